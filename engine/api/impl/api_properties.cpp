// The generic property entries: one number names an engine setting or an object attribute,
// whose low 16 bits say which object it needs; most forward to their own family's function.
#include <cinttypes>
#include <cstring>

#include "os/menu.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/viw_floating.h"
#include "vx/viw_layers_window.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/islini.h"
#include "vx/obj.h"
#include "vx/res.h"
#include "vx/sel_os.h"
#include "vx/isi.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kTitle = 100;
constexpr int32_t kPermissions = 27;
constexpr int32_t kFourUp = 160;
constexpr size_t kWindowText = 128;
// The scan services write no more than this into a text block.
constexpr size_t kScanBlock = ISI_PARAMETER_TEXT_SIZE;

// Module state: the menu bar switch (the system settings keep no field for it).
struct PropertyState {
    bool menuOff = false;
} g_properties;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : 0; }
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
bool IsDocumentClass(OBJ_Object* o) { return o && OBJ_GetClassTrace(o, VX_HERE) == OBJ_CLASS_DOCUMENT; }

// ---- Families not in this library yet ------------------------------------------------------
// The raster layer information family (default layer formats, raster information strings)
// joins later; until then its properties answer as unknown ones.
int32_t UnbuiltRasterInfoFamily() { return VN_ERR_INVALID_PROPERTY; }

// The object rule of the low 16 bits: system properties need -1, object properties an object.
int32_t CheckObjectRule(uint32_t objectID, int32_t propertyID) {
    const uint32_t low = uint32_t(propertyID) & 0xFFFF;
    if (low >= 1 && low <= 0xFFF) return objectID == uint32_t(-1) ? 0 : VN_ERR_INVALID_OBJECT;
    if (low >= 0x1000 && low <= 0x1FFF)
        return OBJ_GetObjectFromIDTrace(objectID, VX_HERE) ? 0 : VN_ERR_INVALID_OBJECT;
    return 0;
}

uint32_t ResolveObject(uint32_t objectID) { return objectID == 0 ? API_ActiveDocwinID() : objectID; }

// API permission bits to the core's and back; only print and write change places.
constexpr struct {
    uint32_t api, core;
} kPermissionBits[] = {{0x001, 0x001}, {0x002, 0x004}, {0x004, 0x008}, {0x008, 0x010}, {0x010, 0x020},
                       {0x020, 0x002}, {0x040, 0x040}, {0x080, 0x080}, {0x100, 0x100}, {0x200, 0x200}};
uint32_t PermissionsToCore(uint32_t api) {
    uint32_t core = 0;
    for (auto b : kPermissionBits)
        if (api & b.api) core |= b.core;
    return core;
}
uint32_t PermissionsToAPI(uint32_t core) {
    uint32_t api = 0;
    for (auto b : kPermissionBits)
        if (core & b.core) api |= b.api;
    return api;
}

// Scroll modes: an anchor for the placing modes, else the horizontal and vertical steps (-1 none).
struct ScrollMode {
    int8_t anchor, horizontal, vertical;
};
constexpr ScrollMode kScrollModes[25] = {
    {5, -1, -1}, {7, -1, -1}, {9, -1, -1}, {1, -1, -1}, {3, -1, -1}, {0, -1, 0}, {0, -1, 1}, {0, 1, -1}, {0, 0, -1},
    {0, -1, 2},  {0, -1, 3},  {0, 2, -1},  {0, 3, -1},  {0, 0, 1},   {0, 1, 1},  {0, 0, 0},  {0, 1, 0},  {0, 2, 3},
    {0, 3, 3},   {0, 2, 2},   {0, 3, 2},   {2, -1, -1}, {6, -1, -1}, {4, -1, -1}, {8, -1, -1},
};

const COM_GUI* GuiOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<const COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord)) : nullptr;
}

// After a change of what a window shows: a fresh display over its whole client area.
void RefreshWindowView(OBJ_Object* docwin, OBJ_Object* page, const COM_GUI* gui) {
    os::window::Rect r{};
    os::window::GetClientRect(gui->hwnd, &r);
    const int32_t rect[4] = {0, r.right - r.left, 0, r.bottom - r.top};
    ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(rect));
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 9);
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
}

int32_t ScrollView(uint32_t objectID, uint32_t subID, int32_t mode) {
    OBJ_Object* docwin = API_DocwinFromID(objectID);
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = subID ? OBJ_GetObjectFromIDTrace(subID, VX_HERE) : CurrentPage(docwin);
    if (!IsDocumentClass(page)) return VN_ERR_INVALID_PAGE;
    const COM_GUI* gui = GuiOf(docwin);
    if (!gui) return VN_ERR_INVALID_DOCWIN;
    if (mode < 1 || mode > 25) return VN_ERR_INVALID_PARAMETERS;
    const ScrollMode& m = kScrollModes[mode - 1];
    if (m.anchor) {
        ISL_SetViewProperty(docwin, page, DOC_VIEW_CENTRE_MODE, m.anchor);
    } else {
        const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
        const double scale = dsp ? dsp->scale : 1.0;
        int32_t move[2] = {0, 0};
        const int8_t steps[2] = {m.horizontal, m.vertical};
        for (int bar = 0; bar < 2; ++bar) {
            if (steps[bar] < 0) continue;
            int32_t amount = 0;
            VIW_ScrollBarAdjust(bar, steps[bar], 0, docwin, &amount);
            move[bar] = int32_t(amount * scale);
        }
        VDS_Func(docwin, VDS_MOVE, page, VXLPARAM(move));
    }
    RefreshWindowView(docwin, page, gui);
    IMPL_Refresh(IdOf(docwin));
    return 0;
}

int32_t ViewRotationGet(OBJ_Object* docwin, int32_t* value) {
    OBJ_Object* page = CurrentPage(docwin);
    if (!page) return VN_ERR_INVALID_PAGE;
    const int32_t q = int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION));
    *value = (((4 - q) % 4 + 4) % 4) * 90;
    return 0;
}

int32_t ViewRotationSet(OBJ_Object* docwin, uint32_t subID, int32_t value) {
    OBJ_Object* page = subID ? OBJ_GetObjectFromIDTrace(subID, VX_HERE) : CurrentPage(docwin);
    if (!page) return VN_ERR_INVALID_DOCWIN;
    if (!IsDocumentClass(page)) return VN_ERR_INVALID_PAGE;
    const int32_t q = int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION)) & 3;
    int32_t turns;
    switch (value) {
    case 0: case 90: case 180: case 270: turns = ((-(value / 90)) % 4 + 4) % 4; break;
    case 361: turns = (q + 3) % 4; break;
    case 362: turns = (q + 1) % 4; break;
    default: return VN_ERR_INVALID_PARAMETERS;
    }
    ISL_SetViewProperty(docwin, page, DOC_VIEW_ROTATION, turns);
    VIW_UpdateWindow(docwin, 1035);
    return 0;
}

// A view switch of the window's current page (hairlines, wireframes, monochrome).
int32_t ViewSwitchSet(OBJ_Object* docwin, int32_t property, int32_t value) {
    OBJ_Object* page = CurrentPage(docwin);
    if (!page) return property == 30 ? VN_ERR_INVALID_PAGE : VN_ERR_INVALID_DOCWIN;
    if (value != 0 && value != 1) return VN_ERR_INVALID_PARAMETERS;
    if (property == 31) {
        if (!DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return VN_ERR_FAILURE;
        ISL_SetViewProperty(docwin, page, DOC_VIEW_MONOCHROME, value);
        const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
        ISL_SetViewProperty(docwin, page, DOC_VIEW_COLOUR_MODE, dsp ? COM_GetColourMap(dsp) : 0);
        return 0;
    }
    ISL_SetViewProperty(docwin, page, property, value);
    return 0;
}

bool CommandEnabled(int32_t command) { return (ISL_TestCommand(nullptr, command, 0) & 1) != 0; }

// A floating window shown or hidden by the frame's own command.
int32_t ToggleByCommand(VXHANDLE shown, int32_t command, int32_t value) {
    if (!CommandEnabled(command)) return VN_ERR_FAILURE;
    if ((shown != 0) != (value != 0))
        os::window::SendMessage(COM_GetFrameWnd(), os::window::WM_COMMAND, uintptr_t(command), 0);
    return 0;
}

int32_t ButtonBoxSet(int32_t box, int32_t value) {
    if (value) {
        COM_UI_ButtonBoxOn(box);
        return 0;
    }
    COM_UI_ButtonBoxOff(box);
    // Without tool bars the frame lays its client area out again.
    if (box != 1 && !COM_UI_IsButtonBox(2) && !COM_UI_IsButtonBox(3))
        os::window::SendMessage(COM_GetFrameWnd(), 0x8B0, 40, 0);
    return 0;
}

bool ReferenceWindowShown() {
    auto* initial = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    if (initial && initial->floatingReferenceWindow) return COM_GetReferenceWindow() != 0;
    OBJ_Object* docwin = API_DocwinFromID(0);
    OBJ_Object* page = CurrentPage(docwin);
    return page && ISL_GetViewProperty(docwin, page, DOC_VIEW_REFERENCE_WINDOW) != 0;
}

int32_t StateGet(OBJ_Object* o, uint32_t subID, int32_t* value) {
    const VXLPARAM sub = VXLPARAM(int32_t(subID));
    int32_t v = 0;
    if (DOC_Validate(o, 5, sub, 0)) v |= 1;
    if (DOC_Validate(o, 7, sub, 0)) v |= 2;
    if (DOC_Validate(o, 6, sub, 0)) v |= 8;
    if (DOC_Validate(o, 8, 0, 0)) v |= 4;
    if (DOC_Validate(o, 9, sub, 0)) v |= 16;
    *value = v;
    return 0;
}

int32_t StateSet(OBJ_Object* o, int32_t value) {
    if (value < 0 || value > 15) return VN_ERR_INVALID_PARAMETER_2;
    DOC_Set(o, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    DOC_Set(o, DOC_SET_CLEAR_DELETED, 0, 0);
    if (value & 2) DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
    if (value & 8) DOC_Set(o, DOC_SET_NEW, 0, 0);
    if (value & 4) DOC_Set(o, DOC_SET_DELETED, 0, 0);
    return 0;
}

int32_t LayerFormat(OBJ_Object* layer) {
    const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    if (kind == DOC_LAYER_RASTER) return 6;
    const bool vector = (kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8) || kind == 11 || kind == 12;
    if (!vector) return 0;
    return (uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)) & 0x2000000u) ? 7 : 2;
}

int32_t ObjectType(OBJ_Object* o) {
    switch (TypeOf(o)) {
    case OBJ_TYPE_UNKNOWN: case OBJ_TYPE_PAGESET: case OBJ_TYPE_DOCUMENT: case OBJ_TYPE_PAGE:
        return OBJ_GetParentTrace(o, VX_HERE) ? 3 : 2;
    case OBJ_TYPE_LAYER: return 4;
    case OBJ_TYPE_DOCWIN: return 1;
    default: return -1;
    }
}

OBJ_Object* LayerOfWindow(uint32_t docwinID, uint32_t layerID) { return API_LayerFromIDs(docwinID, 0, layerID); }

int32_t GetInteger(uint32_t objectID, int32_t propertyID, uint32_t subID, int32_t* v) {
    OBJ_Object* object = OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
    switch (propertyID) {
    case 1: {
        const int32_t index = API_IndexFromColor(uint32_t(ISL_GetProperty(nullptr, ISL_PROP_HIGHLIGHT_BOX_COLOUR)));
        if (index == 0) return VN_ERR_INVALID_PROPERTY;
        *v = index;
        return 0;
    }
    case 10: *v = int32_t(COM_GetFrameWnd()); return 0;
    case 15: return UnbuiltRasterInfoFamily();
    case 16: case 17: {
        const int32_t r = IMPL_GetCommandStatus(int32_t(subID), propertyID);
        if (r < 0) return r;
        *v = r;
        return 0;
    }
    case 33: *v = ISLINI_GetMRUMaxFiles(); return 0;
    case 0x1008: {
        if (subID != 0 && subID != 1 && subID != uint32_t(-1)) return VN_ERR_INVALID_PARAMETER_2;
        return StateGet(object, subID, v);
    }
    case 0x100A: {
        OBJ_Object* layer = API_LayerFromID(objectID);
        if (!layer) return VN_ERR_INVALID_LAYER;
        *v = LayerFormat(layer);
        return 0;
    }
    case 0x1012: return IMPL_GetActiveTool(v, objectID, 0);
    case 0x1015: return IMPL_GetFileFormat(object, v);
    case 0x10002: return IMPL_GetHotspotPromptDataFlag(v);
    case 0x10003: *v = ISL_GetProperty(nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED) ? 1 : 0; return 0;
    case 0x10004: *v = COM_GetDetailWnd() != 0; return 0;
    case 0x10005: *v = ReferenceWindowShown(); return 0;
    case 0x10006: *v = COM_GetLayersWnd() != 0; return 0;
    case 0x10007: *v = COM_UI_IsButtonBox(1); return 0;
    case 0x10008: *v = COM_GetStatusWnd() != 0; return 0;
    case 0x10009: *v = COM_UI_IsButtonBox(2); return 0;
    case 0x1000B: *v = CFG_UIconfigured(CFG_UISW_OVERWRITE_RASTER); return 0;
    case 0x1000C: *v = CFG_UIconfigured(CFG_UISW_REMOVE_MERGED_LAYERS); return 0;
    case 0x1001C: *v = g_properties.menuOff ? 0 : 1; return 0;
    case 0x1001E: *v = COM_GetSymbolWnd() != 0; return 0;
    case 0x1001F: return IMPL_GetBatchMessageMode(v);
    case 0x10020: *v = COM_GetThumbnailWnd() != 0; return 0;
    case 0x10025: *v = COM_GetMeasurementWnd() != 0; return 0;
    case 0x10026: *v = COM_UI_IsButtonBox(3); return 0;
    case 0x1100D: case 0x1100E: case 0x1100F: {
        OBJ_Object* docwin = API_DocwinFromID(objectID);
        OBJ_Object* page = CurrentPage(docwin);
        if (!page) return VN_ERR_INVALID_DOCWIN;
        *v = int32_t(ISL_GetViewProperty(docwin, page, 29 + (propertyID - 0x1100D)));
        return 0;
    }
    case 0x10000E: {
        COM_GUI gui{};
        gui.hwnd = VXHANDLE(subID);
        OBJ_Object* docwin = COM_GetDocWinObject(&gui);
        if (TypeOf(docwin) != OBJ_TYPE_DOCWIN) return VN_ERR_INVALID_OBJECT;
        *v = int32_t(IdOf(docwin));
        return 0;
    }
    case 0x11013: {
        OBJ_Object* docwin = API_DocwinFromID(objectID);
        if (!docwin) return VN_ERR_INVALID_DOCWIN;
        return ViewRotationGet(docwin, v);
    }
    case 0x11016:
        if (!IsDocumentClass(object)) return VN_ERR_INVALID_OBJECT;
        *v = int32_t(ISL_GetProperty(object, kFourUp));
        return 0;
    case 0x101000: {
        const int32_t t = ObjectType(object);
        if (t < 0) return VN_ERR_INVALID_PROPERTY;
        *v = t;
        return 0;
    }
    case 0x101001: *v = int32_t(IdOf(OBJ_GetParentTrace(object, VX_HERE))); return 0;
    case 0x101002: *v = int32_t(IdOf(OBJ_GetFirstChildTrace(object, VX_HERE))); return 0;
    case 0x101003: *v = int32_t(IdOf(OBJ_GetNextSiblingTrace(object, VX_HERE))); return 0;
    case 0x101004: *v = int32_t(IdOf(OBJ_GetPrevSiblingTrace(object, VX_HERE))); return 0;
    case 0x101007: {
        OBJ_Object* layer = API_LayerFromID(objectID);
        if (!layer) return VN_ERR_INVALID_LAYER;
        *v = int32_t(PermissionsToAPI(uint32_t(ISL_GetProperty(layer, kPermissions))));
        return 0;
    }
    case 0x101010: {
        if (!API_DocwinFromID(objectID)) return VN_ERR_INVALID_DOCWIN;
        OBJ_Object* layer = LayerOfWindow(objectID, subID);
        if (!layer) return VN_ERR_INVALID_LAYER;
        *v = API_IndexFromColor(uint32_t(ISL_GetViewProperty(API_DocwinFromID(objectID), layer, DOC_VIEW_COLOUR)));
        return 0;
    }
    default: return VN_ERR_INVALID_PROPERTY;
    }
}

int32_t SetInteger(uint32_t objectID, int32_t propertyID, uint32_t subID, int32_t value) {
    OBJ_Object* object = OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
    switch (propertyID) {
    case 1:
        if (value < 1 || value > 15) return VN_ERR_INVALID_PARAMETERS;
        return ISL_SetProperty(nullptr, ISL_PROP_HIGHLIGHT_BOX_COLOUR, VXLPARAM(API_ColorFromIndex(value))) == 0 ? 0 : VN_ERR_FAILURE;
    case 15: return UnbuiltRasterInfoFamily();
    case 16: case 17: return IMPL_SetCommandStatus(int32_t(subID), propertyID, value, 0);
    case 18: case 19: return IMPL_SetCommandStatus(int32_t(subID), propertyID, value, 1);
    case 33:
        if (uint32_t(value) > 10) return VN_ERR_INVALID_PARAMETERS;
        ISLINI_SetMRUMaxFiles(int16_t(value));
        return 0;
    case 0x1008:
        if (subID != 0 && subID != 1 && subID != uint32_t(-1)) return VN_ERR_INVALID_PARAMETER_2;
        return StateSet(object, value);
    case 0x100B: return ScrollView(objectID, subID, value);
    case 0x1011: return IMPL_SetZoom(objectID, subID, value);
    case 0x1012: return IMPL_SetActiveTool(objectID, 0, value);
    case 0x1015: return IMPL_SetFileFormat(object, value);
    case 0x10002: return IMPL_SetHotspotPromptDataFlag(value);
    case 0x10003: return ISL_SetProperty(nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED, value != 0) == 0 ? 0 : VN_ERR_FAILURE;
    case 0x10004:
        if (!CommandEnabled(1387)) return VN_ERR_FAILURE;
        if ((COM_GetDetailWnd() != 0) != (value != 0)) DTL_DetailWin(COM_GetFrameWnd());
        return 0;
    case 0x10005:
        if (ReferenceWindowShown() != (value != 0)) VIW_ReferenceWin();
        return 0;
    case 0x10006:
        if (!CommandEnabled(1400)) return VN_ERR_FAILURE;
        if ((COM_GetLayersWnd() != 0) != (value != 0)) VIW_LayersWin();
        return 0;
    case 0x10007: return ButtonBoxSet(1, value);
    case 0x10008:
        if (value) COM_StatusWndOn();
        else COM_StatusWndOff();
        return 0;
    case 0x10009: return ButtonBoxSet(2, value);
    case 0x1000B: return CFG_UIsetConfigure(CFG_UISW_OVERWRITE_RASTER, uint32_t(int16_t(value))) ? VN_ERR_FAILURE : 0;
    case 0x1000C:
        return CFG_UIsetConfigure(CFG_UISW_REMOVE_MERGED_LAYERS, uint32_t(int16_t(value))) ? VN_ERR_FAILURE : 0;
    case 0x1001C:
        if (g_properties.menuOff == (value == 0)) return 0;
        g_properties.menuOff = value == 0;
        if (g_properties.menuOff) {
            if (os::menu::HMENU old = os::menu::SetFrameMenu(0)) os::menu::DestroyMenu(old);
        } else {
            RES_BuildMenus();
        }
        COM_UI_Refresh(nullptr);
        return 0;
    case 0x1001E: return ToggleByCommand(COM_GetSymbolWnd(), 1401, value);
    case 0x1001F: return IMPL_SetBatchMessageMode(value);
    case 0x10020: return ToggleByCommand(COM_GetThumbnailWnd(), 1445, value);
    case 0x10025: return ToggleByCommand(COM_GetMeasurementWnd(), 1410, value);
    case 0x10026: return ButtonBoxSet(3, value);
    case 0x10027: {
        auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (!sys) return VN_ERR_FAILURE;
        sys->saveEmbeddedFonts = subID != 0;
        if (value) CFG_SetDefaults(CFG_SYSTEM, sys, 1);
        return 0;
    }
    case 0x1100D: case 0x1100E: case 0x1100F: {
        OBJ_Object* docwin = API_DocwinFromID(objectID);
        if (!docwin) return VN_ERR_INVALID_DOCWIN;
        return ViewSwitchSet(docwin, 29 + (propertyID - 0x1100D), value);
    }
    case 0x11013: {
        OBJ_Object* docwin = API_DocwinFromID(objectID);
        if (!docwin) return VN_ERR_INVALID_DOCWIN;
        return ViewRotationSet(docwin, subID, value);
    }
    case 0x11014: return IMPL_SetViewRotate(objectID, 0, value);
    case 0x101007: {
        OBJ_Object* layer = API_LayerFromID(objectID);
        if (!layer) return VN_ERR_INVALID_LAYER;
        if (uint32_t(value) > 0x3FF) return VN_ERR_INVALID_PARAMETERS;
        return ISL_SetProperty(layer, kPermissions, VXLPARAM(PermissionsToCore(uint32_t(value)))) == 0
                   ? 0
                   : VN_ERR_FAILURE;
    }
    case 0x101010: {
        OBJ_Object* docwin = API_DocwinFromID(objectID);
        if (!docwin) return VN_ERR_INVALID_DOCWIN;
        OBJ_Object* layer = LayerOfWindow(objectID, subID);
        if (!layer) return VN_ERR_INVALID_LAYER;
        if (uint32_t(value) > 15) return VN_ERR_INVALID_PARAMETERS;
        ISL_SetViewProperty(docwin, layer, DOC_VIEW_COLOUR, VXLPARAM(API_ColorFromIndex(value)));
        return 0;
    }
    default: return VN_ERR_INVALID_PROPERTY;
    }
}

// A text through the scan services' 4,096-byte block.
int32_t ScanText(int32_t (*get)(int32_t, char*), uint32_t subID, int16_t size, char* buffer) {
    char block[kScanBlock] = {};
    if (get(int32_t(int16_t(subID)), block) != 0) {
        if (buffer && size > 0) buffer[0] = 0;
        return VN_ERR_INVALID_PROPERTY;
    }
    return API_CopyText(buffer, size, block);
}

int32_t GetText(uint32_t objectID, int32_t propertyID, uint32_t subID, int16_t size, char* buffer) {
    OBJ_Object* object = OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
    switch (propertyID) {
    case 0x110012: return IMPL_GetAsciiTemplateFilename(buffer, size);
    case 0x110013: return IMPL_GetSymbolDir(buffer, size);
    case 0x110014: return IMPL_GetDocumentDir(buffer, size);
    case 0x110015: return ScanText(ISI_GetScanParameter, subID, size, buffer);
    case 0x110016: return IMPL_GetXRefPath(int32_t(subID), size, buffer);
    case 0x11001B: return IMPL_GetCFGFilename(buffer, size);
    case 0x110020: return ScanText(ISI_GetScanDlgControlState, subID, size, buffer);
    case 0x110023: return IMPL_GetINIFilename(buffer, size);
    case 0x111005: return IMPL_GetFilename(object, buffer, size);
    case 0x111006: {
        if (TypeOf(object) == OBJ_TYPE_DOCWIN) {
            const COM_GUI* gui = GuiOf(object);
            std::string text = gui ? os::window::GetWindowText(gui->hwnd) : std::string();
            if (text.size() > kWindowText) text.resize(kWindowText);
            return API_CopyText(buffer, size, text.c_str());
        }
        const char* title = object ? reinterpret_cast<const char*>(ISL_GetProperty(object, kTitle)) : nullptr;
        if (!title) {
            if (buffer && size > 0) buffer[0] = 0;
            return VN_ERR_INVALID_OBJECT;
        }
        return API_CopyText(buffer, size, title);
    }
    case 0x11100C: {
        const int32_t r = UnbuiltRasterInfoFamily();
        if (buffer && size > 0) buffer[0] = 0;
        return r;
    }
    default:
        if (buffer && size > 0) buffer[0] = 0;
        return VN_ERR_INVALID_PROPERTY;
    }
}

int32_t SetText(uint32_t objectID, int32_t propertyID, uint32_t subID, const char* value) {
    OBJ_Object* object = OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
    switch (propertyID) {
    case 0x110012: return IMPL_SetAsciiTemplateFilename(value);
    case 0x110013: return IMPL_SetSymbolDir(value);
    case 0x110014: return IMPL_SetDocumentDir(value);
    case 0x110015: return ISI_SetScanParameter(int32_t(int16_t(subID)), value) != 0 ? VN_ERR_FAILURE : 0;
    case 0x110016: {
        // The path setter may cut the caller's text at a failing folder: it works on a copy.
        std::string copy = value ? value : "";
        return IMPL_SetXRefPath(int32_t(subID), value ? copy.data() : nullptr);
    }
    case 0x11001A: return IMPL_SetSymbolFilename(value);
    case 0x11001B: return IMPL_SetCFGFilename(value);
    case 0x110020: return ISI_SetScanDlgControlState(int32_t(subID), value) != 0 ? VN_ERR_FAILURE : 0;
    case 0x110024: return IMPL_LoadResourceLibrary(value);
    case 0x111005: return IMPL_SetFilename(object, value);
    case 0x111006: {
        if (TypeOf(object) == OBJ_TYPE_DOCWIN) {
            const COM_GUI* gui = GuiOf(object);
            if (!gui) return VN_ERR_INVALID_DOCWIN;
            os::window::SetWindowText(gui->hwnd, value ? value : "");
            return 0;
        }
        if (!object || ISL_SetProperty(object, kTitle, VXLPARAM(value ? value : "")) != 0) return VN_ERR_FAILURE;
        if (OBJ_Object* views = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0))) {
            for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; ++i) {
                OBJ_Object* view = OBJ_ListGetObjectTrace(views, i, VX_HERE);
                if (TypeOf(view) == OBJ_TYPE_DOCWIN) VIW_SetWindowText(view);
            }
            OBJ_DestroyObjectTrace(views, VX_HERE);
        }
        return 0;
    }
    case 0x11100C: return UnbuiltRasterInfoFamily();
    default: return VN_ERR_INVALID_PROPERTY;
    }
}

} // namespace

int32_t IMPL_GetProperty(uint32_t objectID, int32_t propertyID, uint32_t subID, int32_t* pValue) {
    VN_IMPL_FRAME("GetProperty", "objectID=%ld, propertyID=%#lX, subID=%ld, pValue=%#lX", long(objectID),
                  (unsigned long)uint32_t(propertyID), long(subID), Ptr(pValue));
    objectID = ResolveObject(objectID);
    call.Check(CheckObjectRule(objectID, propertyID) == 0, VN_ERR_INVALID_OBJECT);
    call.Check(pValue != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    int32_t value = 0;
    const int32_t r = GetInteger(objectID, propertyID, subID, &value);
    if (r != 0) return call.Finish(r);
    call.Out(pValue, value, "*pValue=%ld");
    return 0;
}

int32_t IMPL_SetProperty(uint32_t objectID, int32_t propertyID, uint32_t subID, int32_t value) {
    VN_IMPL_FRAME("SetProperty", "objectID=%ld, propertyID=%#lX, subID=%ld, value=%ld", long(objectID),
                  (unsigned long)uint32_t(propertyID), long(subID), long(value));
    objectID = ResolveObject(objectID);
    if (call.Check(CheckObjectRule(objectID, propertyID) == 0, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    return call.Finish(SetInteger(objectID, propertyID, subID, value));
}

int32_t IMPL_SetPropertyDouble(uint32_t objectID, int32_t propertyID, uint32_t subID, double value) {
    VN_IMPL_FRAME("SetPropertyDouble", "objectID=%ld, propertyID=%#lX, subID=%ld, value=%f", long(objectID),
                  (unsigned long)uint32_t(propertyID), long(subID), value);
    objectID = ResolveObject(objectID);
    if (call.Check(CheckObjectRule(objectID, propertyID) == 0, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    switch (propertyID) {
    case 34: case 35: {
        const int32_t unit = IMPL_ConvertUnitsFromAPI(int32_t(subID), 255);
        if (unit == -1) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        const CFG_Measure m{unit, value};
        return call.Finish(ISL_SetProperty(nullptr, propertyID - 1, VXLPARAM(&m)) == 0 ? 0 : VN_ERR_FAILURE);
    }
    case 0x1009: {
        OBJ_Object* docwin = API_DocwinFromID(objectID);
        if (!docwin) return call.Finish(VN_ERR_INVALID_DOCWIN);
        // The view takes the step by address, as a single-precision real.
        const float step = float(value);
        ISL_SetViewProperty(docwin, CurrentPage(docwin), DOC_VIEW_SCROLL_STEP, VXLPARAM(&step));
        return 0;
    }
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
}

int32_t IMPL_GetPropertyString(uint32_t objectID, int32_t propertyID, uint32_t subID, int16_t bufSize,
                               char* pValue) {
    VN_IMPL_FRAME("GetPropertyString", "objectID=%ld, propertyID=%#lX, subID=%ld, bufSize=%d, pValue=%#lX",
                  long(objectID), (unsigned long)uint32_t(propertyID), long(subID), int(bufSize), Ptr(pValue));
    objectID = ResolveObject(objectID);
    if (call.Check(CheckObjectRule(objectID, propertyID) == 0, VN_ERR_INVALID_OBJECT).Failed()) {
        if (pValue && bufSize > 0) pValue[0] = 0;
        return call.Result();
    }
    const int32_t r = GetText(objectID, propertyID, subID, bufSize, pValue);
    if ((r == 0 || r == VN_WARN_BUFFER_TOO_SMALL) && pValue)
        API_TraceReturnValues(call.Label(), VX_HERE, "pValue=%s", pValue);
    return call.Finish(r);
}

int32_t IMPL_SetPropertyString(uint32_t objectID, int32_t propertyID, uint32_t subID, const char* pValue) {
    VN_IMPL_FRAME("SetPropertyString", "objectID=%ld, propertyID=%#lX, subID=%ld, pValue=%#lX", long(objectID),
                  (unsigned long)uint32_t(propertyID), long(subID), Ptr(pValue));
    objectID = ResolveObject(objectID);
    if (call.Check(CheckObjectRule(objectID, propertyID) == 0, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    return call.Finish(SetText(objectID, propertyID, subID, pValue));
}
