// What the edit tools' fuzz targets share: the engine started quietly with the element
// library's hooks, and a document window over a new page with one edit layer.
#pragma once

#include <cstdint>

#include "edt_tools.h"
#include "os/folders.h"
#include "os/window.h"
#include "vx/later.h"
#include "temp_folders.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace edtfuzz {

struct EditWorld {
    vxtest::TempFolders folders;
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    OBJ_Object* edit = nullptr;
    COM_GUI* gui = nullptr;
};

// The run folder under prefix, the engine's folder, a quiet message log, the document hooks,
// the command list and the element library's entries (with objectsPresent when given);
// false when the folder cannot be made.
inline bool StartEngine(EditWorld* w, const char* prefix,
                        decltype(vx::later::Elements::objectsPresent) objectsPresent = nullptr) {
    if (!w->folders.Make(prefix)) return false;
    os::folders::SetEngine(VX_ENGINE_DIR);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    DOC_InstallObjectHooks();
    CSL_CreateCommandList();
    vx::later::Elements e{};
    e.createEditData = [](OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); };
    e.objectsPresent = objectsPresent;
    vx::later::Set(e);
    return true;
}

// A new document's page with an editable edit layer, shown in a document window made in a
// plain 400 x 300 window of windowClass, the layer the window's edit layer; false on failure.
inline bool OpenEditPage(EditWorld* w, const char* windowClass) {
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    w->page = DOC_CreateNewPage();
    if (!doc || !w->page || OBJ_InsertObjectTrace(doc, doc, w->page, VX_HERE) != 0) return false;
    w->edit = DOC_CreateNewLayer(3, 0);
    if (!w->edit || OBJ_InsertObjectTrace(w->page, w->page, w->edit, VX_HERE) != 0) return false;
    ISL_SetProperty(w->edit, DOC_PROP_PERMISSIONS, 0xFF);
    if (!vx::edt::EditData(w->edit)) EEL_CreateEdtDesc(w->edit, 0, VX_HERE);
    os::window::RegisterClass(windowClass, nullptr);
    const VXHANDLE plain = os::window::CreateWindow(windowClass, "", 0, 0, os::window::Rect{0, 0, 400, 300});
    if (VIW_CreateDocwin(plain, &w->docwin) != 0) return false;
    OBJ_AddReferenceTrace(OBJ_GetRootTrace(w->page, VX_HERE), VX_HERE);
    VIW_BindDocToDocwin(w->docwin, w->page);
    VIW_DisplayComponent(w->docwin);
    ISL_SetViewProperty(w->docwin, w->page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(w->edit));
    w->gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(w->docwin, 102));
    return true;
}

// The next `bytes` bytes of the input, little-endian; missing bytes read as 0.
inline int32_t Word(const uint8_t*& p, const uint8_t* end, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && p < end; i++) v |= uint32_t(*p++) << (8 * i);
    return int32_t(v);
}

} // namespace edtfuzz
