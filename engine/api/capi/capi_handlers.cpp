// The handlers of the command table: each unpacks its row's fields from the block, calls its
// implementation function and writes the results back only when it answered 0 (or 2 where
// the row says so).
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

#include "capi/capi_block.h"

namespace vx::capi {

namespace {

constexpr int32_t kGuiRecord = 102;

} // namespace

// ---- documents, document windows, pages, files ------------------------------------------------

int32_t CAPI_OpenDocumentWindow(Block& b) {
    const char* name = b.Text(64);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name;
    const uint16_t most = ListRoom(b, 64, b.U16(62));
    std::vector<uint32_t> ids(most ? most : 1, 0);
    int16_t count = 0;
    const int32_t r = IMPL_OpenDocumentWindow(b.S16(60), file.c_str(), int16_t(most), &count, ids.data());
    if (r != 0) return r;
    const uint16_t written = uint16_t(count < 0 ? 0 : count > most ? most : count);
    b.Put16(60, written);
    for (uint16_t i = 0; i < written; ++i) b.Put32(64 + 4u * i, ids[i]);
    return r;
}

int32_t CAPI_CloseDocumentWindow(Block& b) { return IMPL_CloseDocumentWindow(b.U32(60), b.S16(64)); }

int32_t CAPI_CloseAllDocumentWindows(Block& b) { return IMPL_CloseAllDocumentWindows(b.S16(60)); }

int32_t CAPI_GetActiveDocumentWindow(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_GetActiveDocumentWindow(&id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_GetNumberPages(Block& b) {
    int16_t count = 0;
    const int32_t r = IMPL_GetNumberPages(b.U32(60), &count);
    if (r == 0) b.Put16(60, uint16_t(count));
    return r;
}

int32_t CAPI_GetPageIDs(Block& b) {
    OBJ_Object* list = nullptr;
    const int32_t r = IMPL_GetPageIDs(b.U32(60), &list);
    if (r != 0) return r;
    const uint16_t most = ListRoom(b, 64, b.U16(64));
    const int32_t n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0;
    uint16_t written = 0;
    for (int32_t i = 0; i < n && written < most; ++i, ++written)
        b.Put32(64 + 4u * written, OBJ_GetObjectIDTrace(OBJ_ListGetObjectTrace(list, i, VX_HERE), VX_HERE));
    b.Put16(60, written);
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return 0;
}

int32_t CAPI_GetDirtyPageIDs(Block& b) {
    OBJ_Object* docwin = API_DocwinFromID(b.U32(60));
    auto* gui = docwin ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord)) : nullptr;
    if (!gui || !gui->hwnd) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* list = nullptr;
    const int32_t r = IMPL_GetPageIDs(OBJ_GetObjectIDTrace(docwin, VX_HERE), &list);
    if (r != 0) return r;
    const uint16_t most = ListRoom(b, 64, b.U16(64));
    const int32_t n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0;
    uint16_t written = 0;
    for (int32_t i = 0; i < n && i < most; ++i) {
        OBJ_Object* page = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        if (DOC_Validate(page, 7, 0, 0) || DOC_Validate(page, 6, 0, 0) || DOC_Validate(page, 8, 0, 0))
            b.Put32(64 + 4u * written++, OBJ_GetObjectIDTrace(page, VX_HERE));
    }
    b.Put16(60, written);
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return 0;
}

int32_t CAPI_GetPageID(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_GetPageID(b.U32(60), b.S16(72), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_GotoPage(Block& b) { return IMPL_GotoPage(b.U32(60), b.S16(68)); }

int32_t CAPI_GetFileType(Block& b) {
    const char* name = b.Text(64);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    int32_t format = 0;
    const int32_t r = IMPL_GetFileType(name, &format);
    if (r == 0) b.Put16(60, uint32_t(format));
    return r;
}

int32_t CAPI_GetFileTypeName(Block& b) {
    const int32_t room = b.Room(62, b.U16(62));
    if (room <= 0) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> text(size_t(room), 0);
    const int32_t r = IMPL_GetFileTypeName(b.S16(60), int16_t(room), text.data());
    if (r == 0 || r == VN_WARN_BUFFER_TOO_SMALL) memcpy(b.Out(62), text.data(), size_t(room));
    return r;
}

// ---- two-step memory transfers ----------------------------------------------------------------

int32_t CAPI_SaveDocObjectToMemory(Block& b) {
    OBJ_Object* memory = FLR_CreateMemoryStorage();
    if (!memory) return VN_ERR_MEMORY;
    OBJ_AddReferenceTrace(memory, VX_HERE);   // the save's, given back by it
    int32_t r = IMPL_SaveDocObjectToMemory(b.U32(60), b.S16(64), memory);
    // A save refused before it took the storage (no such object, no such format) leaves
    // that reference here.
    if (OBJ_GetReferenceTrace(memory, VX_HERE) > 1) OBJ_DestroyObjectTrace(memory, VX_HERE);
    uint32_t size = 0;
    if (r == 0) {
        OBJ_Object* handle = nullptr;
        FLR_StatusRecord status{};
        if (FLR_Open(memory, FLR_READ, &handle) != 0 || !handle) r = VN_ERR_FAILURE;
        else {
            if (FLR_Stat(handle, &status) != 0 || status.size > kMaxBlock) r = VN_ERR_FAILURE;
            size = uint32_t(status.size);
            FLR_Close(handle);
        }
    }
    const uint32_t issued = r == 0 ? IssueTransfer(memory, size) : 0;
    if (!issued) {
        OBJ_DestroyObjectTrace(memory, VX_HERE);
        return r != 0 ? r : VN_ERR_MEMORY;
    }
    b.Put32(60, size);
    b.Put32(64, issued);
    return 0;
}

int32_t CAPI_GetDocObjectData(Block& b) {
    const uint32_t size = b.U32(60);
    if (size > b.size - kHeader) return VN_ERR_INVALID_PARAMETERS;
    uint32_t held = 0;
    OBJ_Object* storage = TakeTransfer(b.U32(64), size, &held);
    if (!storage) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* handle = nullptr;
    int32_t r = 0;
    if (FLR_Open(storage, FLR_READ, &handle) != 0 || !handle) r = VN_ERR_FAILURE;
    else {
        if (FLR_HugeRead(handle, b.p + kHeader, int32_t(size)) != int32_t(size)) r = VN_ERR_FAILURE;
        FLR_Close(handle);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return r;
}

// ---- advise ------------------------------------------------------------------------------------

namespace {
VN_AdviseRecord AdviseOf(const Block& b) {
    VN_AdviseRecord r{};
    r.window = b.U32(60);
    r.clientRef = b.U32(64);
    r.message = b.U32(68);
    r.table = 0;
    r.objectID = b.U32(76);
    r.code = b.U16(80);
    r.mode = b.U16(82);
    r.ddeLinks = b.S16(84);
    r.reserved28 = b.U32(88);
    r.processID = b.U32(92);
    r.transport = b.U16(96);
    return r;
}
} // namespace

int32_t CAPI_RegisterAdvise(Block& b) {
    VN_AdviseRecord r = AdviseOf(b);
    return API_RegisterAdviseCommand(&r);
}

int32_t CAPI_UnregisterAdvise(Block& b) {
    VN_AdviseRecord r = AdviseOf(b);
    return API_UnregisterAdviseCommand(&r);
}

// ---- the engine's frame ---------------------------------------------------------------------

int32_t CAPI_ShowVexilor(Block& b) {
    const uint16_t mode = b.U16(60);
    if (mode != 0) API_ShuttingDown(nullptr);
    return IMPL_ShowVexilor(mode);
}

int32_t CAPI_EndVexilor(Block&) { return IMPL_EndVexilor(); }
int32_t CAPI_Terminate(Block&) { return IMPL_Terminate(); }
int32_t CAPI_ActivateVexilor(Block&) { return IMPL_ActivateVexilor(); }

int32_t CAPI_MoveVXWindow(Block& b) { return IMPL_MoveVXWindow(b.S16(60), b.S16(62), b.S16(64), b.S16(66)); }

int32_t CAPI_ArrangeDocumentWindows(Block& b) { return IMPL_ArrangeDocumentWindows(b.S16(60)); }

int32_t CAPI_GetVXVersion(Block& b) {
    const uint16_t room = uint16_t(b.Room(68, b.U16(60)));
    std::vector<char> text(size_t(room) + 1, 0);
    int16_t major = 0, minor = 0, build = 0, os = 0;
    const int32_t r = IMPL_GetVXVersion(&major, &minor, &build, &os, room, text.data());
    if (r != 0 && r != VN_WARN_BUFFER_TOO_SMALL) return r;
    b.Put16(60, uint16_t(major));
    b.Put16(62, uint16_t(minor));
    b.Put16(64, uint16_t(build));
    b.Put16(66, uint16_t(os));
    if (room) memcpy(b.Out(68), text.data(), room);
    return r;
}

int32_t CAPI_FreezeUI(Block& b) { return IMPL_FreezeUI(b.S16(60)); }

int32_t CAPI_EnableDragDrop(Block& b) { return IMPL_EnableDragDrop(b.S16(60), b.S16(62)); }

int32_t CAPI_EnableSystemMenuCommands(Block& b) { return IMPL_EnableSystemMenuCommands(b.U32(60), b.U32(64)); }

int32_t CAPI_ProcessCmdLine(Block& b) {
    const char* line = b.Text(60);
    return line ? IMPL_ProcessCmdLine(line) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_SetCursorResourceID(Block& b) { return IMPL_SetCursorResourceID(b.S16(60), b.S16(62)); }

} // namespace vx::capi

namespace vx::capi {

// ---- loading, objects and formats -----------------------------------------------------------

int32_t CAPI_LoadDocument(Block& b) {
    const char* name = b.Text(72);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_LoadDocument(b.S16(60), name, &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_UnloadDocument(Block& b) { return IMPL_UnloadDocument(b.U32(64)); }

int32_t CAPI_GetObjectFileSize(Block& b) {
    int32_t size = 0;
    const int32_t r = IMPL_GetObjectFileSize(&size, b.U32(60));
    if (r == 0) b.Put32(60, uint32_t(size));
    return r;
}

int32_t CAPI_GetMailDocumentFormat(Block& b) {
    int32_t format = 0;
    const int32_t r = IMPL_GetMailDocumentFormat(&format);
    if (r == 0) b.Put16(60, uint32_t(format));
    return r;
}

int32_t CAPI_SetMailDocumentFormat(Block& b) { return IMPL_SetMailDocumentFormat(b.S16(60)); }

int32_t CAPI_GetPageNumber(Block& b) {
    int16_t number = 0;
    const int32_t r = IMPL_GetPageNumber(b.U32(64), &number);
    if (r == 0) b.Put16(68, uint16_t(number));
    return r;
}

int32_t CAPI_GetParentID(Block& b) {
    uint32_t parent = 0;
    const int32_t r = IMPL_GetParentID(b.U32(68), &parent);
    if (r == 0) b.Put32(64, parent);
    return r;
}

int32_t CAPI_GotoPageID(Block& b) { return IMPL_GotoPageID(b.U32(60), b.U32(64)); }

int32_t CAPI_GotoPageRelative(Block& b) { return IMPL_GotoPageRelative(b.U32(60), b.S16(70)); }

int32_t CAPI_GetObjectType(Block& b) {
    int16_t type = 0;
    const int32_t r = IMPL_GetObjectType(b.U32(60), &type);
    if (r == 0) b.Put16(60, uint16_t(type));
    return r;
}

int32_t CAPI_GetNumberLayers(Block& b) {
    const uint32_t docwin = b.U32(60), object = b.U32(64);
    if (docwin == 0xFFFFFFFFu && object == 0) return VN_ERR_INVALID_PAGE;
    int16_t count = 0;
    const int32_t r = IMPL_GetNumberLayers(docwin, object, &count);
    if (r == 0) b.Put16(60, uint16_t(count));
    return r;
}

int32_t CAPI_GetDisplayLayer(Block& b) {
    int16_t visible = 0;
    const int32_t r = IMPL_GetDisplayLayer(b.U32(60), b.U32(64), &visible);
    if (r == 0) b.Put16(60, uint16_t(visible));
    return r;
}

int32_t CAPI_SetDisplayLayer(Block& b) { return IMPL_SetDisplayLayer(b.U32(60), b.U32(64), b.S16(68)); }

int32_t CAPI_GetLayerRGBColor(Block& b) {
    int16_t red = 0, green = 0, blue = 0;
    const int32_t r = IMPL_GetLayerRGBColor(b.U32(60), b.U32(64), &red, &green, &blue);
    if (r != 0) return r;
    b.Put16(60, uint16_t(red));
    b.Put16(62, uint16_t(green));
    b.Put16(64, uint16_t(blue));
    return r;
}

int32_t CAPI_GetFormatExtension(Block& b) {
    const int32_t room = b.Room(60, b.S16(62));
    if (room <= 0) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> text(size_t(room), 0);
    const int32_t r = IMPL_GetFormatExtension(text.data(), b.S16(60), room);
    if (r == 0 || r == VN_WARN_BUFFER_TOO_SMALL) memcpy(b.Out(60), text.data(), size_t(room));
    return r;
}

int32_t CAPI_SetEmbeddedPensetting(Block& b) { return IMPL_SetFmtPenSetting(b.S16(60)); }

int32_t CAPI_GetEmbeddedPensetting(Block& b) {
    int16_t flags = 0;
    const int32_t r = IMPL_GetFmtPenSetting(&flags);
    if (r == 0) b.Put16(60, uint16_t(flags));
    return r;
}

} // namespace vx::capi

namespace vx::capi {

// ---- the engine, its messages, settings and format attributes -------------------------------

int32_t CAPI_IsVexilorRunning(Block&) { return 0; }

int32_t CAPI_GetFrameHWnd(Block& b) {
    VXHANDLE frame = 0;
    const int32_t r = IMPL_GetFrameHWnd(&frame);
    if (r == 0) b.Put32(64, uint32_t(frame));
    return r;
}


int32_t CAPI_GetErrorMessage(Block& b) {
    const int16_t error = b.S16(60);
    return TextResult(b, 60, b.U16(62), 1024,
                      [&](int32_t size, char* out) { return IMPL_GetErrorMessage(error, size, out); });
}

int32_t CAPI_GetFormatAttribute(Block& b) {
    const int16_t format = b.S16(60), tag = b.S16(62);
    return TextResult(b, 60, b.U16(64), 1024,
                      [&](int32_t size, char* out) { return IMPL_GetFormatAttribute(format, tag, size, out); });
}

int32_t CAPI_SetFormatAttribute(Block& b) {
    const char* value = b.Text(64);
    return value ? IMPL_SetFormatAttribute(b.S16(60), b.S16(62), value) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_SetUIConfiguration(Block& b) { return IMPL_SetUIConfiguration(b.S16(60), b.S16(62)); }

int32_t CAPI_GetUIConfiguration(Block& b) {
    int16_t state = 0;
    const int32_t r = IMPL_GetUIConfiguration(b.S16(60), &state);
    if (r == 0) b.Put16(60, uint16_t(state));
    return r;
}

} // namespace vx::capi
