// The current symbol file and the symbol folder, placing the current symbol on a page, and
// the selected elements of an edit layer saved as a new symbol file.
#include <cstdint>
#include <cstring>
#include <string>

#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"
#include "impl/api_units.h"

namespace {

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kSymbolFile = 117;
constexpr int32_t kSymbolDir = 23;
constexpr int32_t kEditLayer = 18;
constexpr int32_t kLayerMap = 24;
constexpr int32_t kViewRecord = 35;
// Serves both as the tool command run when no file name is given and as the tool whose permissions
// are checked before a direct save.
constexpr int32_t kSaveSymbolCommand = 1298;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// Success skips the conversion, so 0 stays 0 and only engine errors are translated.
int32_t Mapped(int32_t r) { return r == 0 ? 0 : IMPL_ConvertResultToAPI(r); }

// Accepts a null window, so a caller can chain it after the id lookup and test the page alone.
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
// A null result means that the page has no edit layer in this window; callers report it as no
// active edit.
OBJ_Object* EditLayer(OBJ_Object* docwin, OBJ_Object* page) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, kEditLayer));
}
const COM_GUI* GuiOf(OBJ_Object* docwin) {
    return reinterpret_cast<const COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord));
}

// The window's rectangle and map made fresh before the view's coordinates are read.
void RefreshView(OBJ_Object* docwin, OBJ_Object* page) {
    // Without a GUI record the rectangle is left as it was and only the maps are rebuilt.
    if (const COM_GUI* gui = GuiOf(docwin)) {
        os::window::Rect r{};
        os::window::GetClientRect(gui->hwnd, &r);
        // The order is left, right, top, bottom, with the origin moved to 0: a client area of 800
        // by 600 gives {0, 800, 0, 600}.
        const int32_t rect[4] = {0, r.right - r.left, 0, r.bottom - r.top};
        ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(rect));
    }
    // Comes after the rectangle, so that the maps are built from the new size.
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
}

// Clears spec before splitting, so nothing from earlier use remains in it. False means the name
// could not be split.
bool SplitName(const char* name, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    return FLR_SplitPath(name, spec->folder, spec->name) == 0;
}

// The selection as the vector file hub writes a symbol, collected from a memory storage.
int32_t WriteSymbolToMemory(OBJ_Object* layer, const char* label, std::string* out) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* handle = nullptr;
    if (!storage || FLR_Open(storage, FLR_READWRITE, &handle) != 0 || !handle) {
        // Opening may fail after the storage was created, so the storage is released here; the
        // handle needs no closing on this path.
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        return -1;
    }
    // The label is passed twice, filling both text arguments of the writer.
    int32_t r = EFL_WriteSelectedObjectsAsSymbol(layer, handle, label, label) != 0 ? -1 : 0;
    // Writing leaves the position behind the data, so it must go back to the start, or the loop
    // below would read nothing.
    if (r == 0 && FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET) == 0) {
        char block[4096];
        // Appends just the n bytes read, which may be fewer than a block; 0 or a negative count
        // ends the loop.
        for (int32_t n; (n = FLR_Read(handle, block, int32_t(sizeof block))) > 0;) out->append(block, size_t(n));
    } else {
        r = -1;
    }
    // Both the good and the failed path come through here. The handle is closed before the storage
    // it works on is destroyed.
    FLR_Close(handle);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return r;
}

} // namespace

int32_t IMPL_SetSymbolFilename(const char* pFilename) {
    VN_IMPL_FRAME("SetSymbolFilename", "pFilename=%#lX", Ptr(pFilename));
    // A null or empty name is not an error: control goes to CDL_Options with the frame window as
    // its parent record, and the call returns 0 whatever comes of it.
    if (!pFilename || !*pFilename) {
        COM_GUI gui{};
        gui.hwnd = COM_GetFrameWnd();
        CDL_Options(VXLPARAM(1), &gui, 4, 2);
        return 0;
    }
    // The check returns an API error code itself, so that code is passed on unchanged.
    const int32_t check = API_CheckFileName(pFilename, 1);
    if (call.Check(check == 0, check).Failed()) return call.Result();
    call.Info("pFilename=%s", pFilename);
    FLR_FileSpec spec{};
    if (!SplitName(pFilename, &spec)) return call.Finish(VN_ERR_INVALID_FILENAME);
    // Must stay a named local: it then lives until the function returns and so covers the property
    // call below.
    vx::api::QuietMessages quiet;
    return call.Finish(Mapped(ISL_SetProperty(nullptr, kSymbolFile, VXLPARAM(&spec))));
}

int32_t IMPL_GetSymbolDir(char* pBuffer, int32_t bufSize) {
    VN_IMPL_FRAME("GetSymbolDir", "pBuffer=%#lX, bufSize=%d", Ptr(pBuffer), int(bufSize));
    call.Check(pBuffer != nullptr && bufSize > 0, VN_ERR_INVALID_PARAMETERS);
    const auto* folder = reinterpret_cast<const char*>(ISL_GetProperty(nullptr, kSymbolDir));
    // A null and an empty folder are both reported as a failure, so success means that there was a
    // path to copy.
    call.Check(folder && *folder, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    const int32_t r = API_CopyText(pBuffer, bufSize, folder);
    API_TraceReturnValues(call.Label(), VX_HERE, "pBuffer=%s", pBuffer);
    return call.Finish(r);
}

int32_t IMPL_SetSymbolDir(const char* pDirName) {
    VN_IMPL_FRAME("SetSymbolDir", "pDirName=%#lX", Ptr(pDirName));
    if (call.Check(API_CheckDirectory(pDirName) == 0, VN_ERR_INVALID_DIRECTORY).Failed()) return call.Result();
    // Traced only after the check, because the frame line above shows just the pointer.
    call.Info("pDirName=%s", pDirName);
    return call.Finish(Mapped(ISL_SetProperty(nullptr, kSymbolDir, VXLPARAM(pDirName))));
}

int32_t IMPL_RefreshSymbolPalette(void) {
    VN_IMPL_FRAME("RefreshSymbolPalette", "%s", "void");
    COM_UpdateSymbolWnd();
    return 0;
}

// Turns the caller's x and y into a point of the edit layer and places the current symbol there.
// The page rectangle is carried from page to work to extended work coordinates, and the position
// is then worked out within that rectangle.
int32_t IMPL_PlaceSymbol(uint32_t docwinID, int16_t unitType, int32_t x, int32_t y) {
    VN_IMPL_FRAME("PlaceSymbol", "docwinID=%ld, unitType=%d, x=%ld, y=%ld", long(docwinID), int(unitType), long(x),
                  long(y));
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    // CurrentPage takes a null window, so an unknown id and a window without a page end in the
    // same error below.
    OBJ_Object* page = CurrentPage(docwin);
    call.Check(page && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* layer = call.Failed() ? nullptr : call.Need(EditLayer(docwin, page), VN_ERR_NO_ACTIVE_EDIT);
    const auto* dsp = call.Failed() ? nullptr
                                    : call.Need(reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, kViewRecord)),
                                                VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // Must run before the layer map is fetched, or the point would be worked out with the map of
    // an earlier window size.
    RefreshView(docwin, page);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kLayerMap));
    const MPL_Rect pageRect{dsp->pageRect[0], dsp->pageRect[1], dsp->pageRect[2], dsp->pageRect[3]};
    MPL_Rect work{}, xwork{};
    // The order of the tests matters: the map is needed for the first conversion, whose result
    // feeds the second.
    if (!map || MPL_PAGEtoWORK(&pageRect, &work, map) != 0 || MPL_WORKtoXWORK(&work, &xwork) != 0)
        return call.Finish(VN_ERR_FAILURE);
    int32_t point[2] = {0, 0};
    if (IUTL_ProportionalToXWork(&xwork, unitType, x, y, point) != 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    if (ISL_PlaceSymbol(docwin, layer, point) == 0) return 0;
    // The view is set up again after a failed placement, then the failure is reported.
    RefreshView(docwin, page);
    return call.Finish(VN_ERR_FAILURE);
}

// Saves the selected elements of the window's edit layer as a symbol file. Checks on window,
// layer, label, permission and selection come first, then the symbol is built in memory, and the
// target is opened last.
int32_t IMPL_SaveSymbol(uint32_t objectID, const char* pFilename, const char* pLabel) {
    VN_IMPL_FRAME("SaveSymbol", "objectID=%ld, pFilename=%#lX, pLabel=%#lX", long(objectID), Ptr(pFilename),
                  Ptr(pLabel));
    OBJ_Object* docwin = API_DocwinFromID(objectID);
    OBJ_Object* page = CurrentPage(docwin);
    OBJ_Object* layer = nullptr;
    if (docwin) {
        call.Check(page != nullptr, VN_ERR_INVALID_DOCWIN);
        if (!call.Failed()) layer = call.Need(EditLayer(docwin, page), VN_ERR_NO_ACTIVE_EDIT);
    } else {
        // A layer or page is looked up too, and then has no window.
        call.Check(OBJ_GetObjectFromIDTrace(objectID ? objectID : API_ActiveDocwinID(), VX_HERE) != nullptr,
                   VN_ERR_INVALID_DOCWIN);
    }
    call.Check(pLabel != nullptr, VN_ERR_INVALID_PARAMETERS);
    const COM_GUI* gui = docwin ? GuiOf(docwin) : nullptr;
    // gui is null when the id belongs to a layer or page, so such an object passes the lookup
    // above but is refused here.
    call.Check(gui && os::window::IsWindow(gui->hwnd), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    // Without a file name the save command takes over; the label is still required, since it was
    // checked before this point.
    if (!pFilename || !*pFilename)
        return call.Finish(CSU_ToolCommand(docwin, page, kSaveSymbolCommand) != 0 ? VN_ERR_FAILURE : 0);
    call.Info("pFilename=%s", pFilename);
    // The command checks nothing for this path, so the permission for the same tool is asked here,
    // and an empty selection is refused.
    if (!EDT_CheckPermsByTool(docwin, page, layer, kSaveSymbolCommand, 1) || !EEL_ObjectsSelected(layer))
        return call.Finish(VN_ERR_FAILURE);
    // The symbol is written to memory first: a writer that fails leaves the old file as it was.
    std::string bytes;
    if (WriteSymbolToMemory(layer, pLabel, &bytes) != 0) return call.Finish(VN_ERR_FAILURE);
    FLR_FileSpec spec{};
    OBJ_Object* handle = nullptr;
    // The file handle writes beside the target and takes its name only once closed whole.
    if (!SplitName(pFilename, &spec) || FLR_OpenFile(&spec, FLR_WRITE, &handle) != 0 || !handle)
        return call.Finish(VN_ERR_INVALID_FILENAME);
    // Nothing is written for an empty symbol, which counts as whole; otherwise a short write
    // counts as a failure.
    const bool whole = bytes.empty() || FLR_Write(handle, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
    // Kept as a statement of its own, so the handle is closed even when the write fell short;
    // inside the condition below, && would skip it.
    const bool closed = FLR_Close(handle) == 0;
    return call.Finish(whole && closed ? 0 : VN_ERR_FAILURE);
}
