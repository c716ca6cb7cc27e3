// The File menu's save, save-as and page export: the common save procedure (the road, the
// target and the save mode chosen, the object's save settings rolled back when the save
// does not succeed), the in-place test, and the save, save-as and attribute dialogs.
#include "vx/csu_save.h"

#include <cfenv>
#include <cstdio>
#include <cstring>

#include "vx/alloc_guard.h"
#include "views/csl/csl_internal.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/islini.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/services.h"

namespace vx::views {
namespace {

constexpr int32_t kLayerKindReloads = 12;
constexpr uint32_t kFormatSpecial = 0x20000000, kFormatOverSource = 0x2000000, kFormatSingle = 0x8000000;
constexpr int32_t kPlainSaveFormat = FMT_DOCUMENT_PACKAGE;
constexpr MSGID kMsgSaveFailed = 1146, kMsgSaveAsFailed = 33994, kMsgNotOneLayer = 2550, kMsgLayerKind = 2548;
constexpr int32_t kNotOneLayer = -5120, kLayerKindRefused = -5121;
constexpr int32_t kLoadState = 144;

constexpr SaveServices kSaveDefaults{CSL_SaveDocument};

struct SaveState {
    SaveServices hooks = kSaveDefaults;
};
SaveState g_save;

int32_t Save(OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option) {
    return g_save.hooks.save(window, object, mode, option);
}

OBJ_Object* Prop(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }
int32_t Kind(OBJ_Object* l) { return int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)); }
bool IsLayer(OBJ_Object* o) { return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_LAYER; }
bool IsPage(OBJ_Object* o) { return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_PAGE; }

// The first page of a document, the page itself, or a layer's page.
OBJ_Object* PageConcerned(OBJ_Object* o) {
    if (IsPage(o)) return o;
    if (IsLayer(o)) return OBJ_GetParentTrace(o, VX_HERE);
    return reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_FIRST_PAGE, 0, 0));
}

bool HasReloadLayer(OBJ_Object* page) {
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (Kind(l) == kLayerKindReloads) return true;
    return false;
}

// The object the in-place test looks at: the only layer of a raster-like object.
OBJ_Object* SingleSaveObject(OBJ_Object* o) {
    OBJ_Object* first = OBJ_GetFirstChildTrace(o, VX_HERE);
    if (!IsLayer(first) || OBJ_GetNextSiblingTrace(first, VX_HERE)) return o;
    const uint32_t format = uint32_t(ISL_GetProperty(o, DOC_PROP_FORMAT));
    if (FMT_IsRasterFormat(FMT_FormatId(format)) || (format & kFormatSingle) || (format & kFormatOverSource) ||
        format == uint32_t(kPlainSaveFormat))
        return first;
    return o;
}

// The file spec of a file storage; false when the storage has no file.
bool SpecOf(OBJ_Object* storage, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    if (!storage) return false;
    FLR_GetBaseFilename(storage, spec->name);
    FLR_GetPath(storage, spec->folder);
    spec->vRefNum = int16_t(FLR_GetVRefNum(storage));
    return spec->name[0] != 0;
}

// A storage on a file spec, replacing the object's target; the property takes over the
// storage's one reference.
void TargetOn(OBJ_Object* o, const FLR_FileSpec& spec) {
    if (OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0)) ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(storage));
}

} // namespace

void SetSaveServices(const SaveServices& given, SaveServices* previous) {
    MergeServices(g_save.hooks, given, kSaveDefaults, previous);
}

int32_t NeedsSaveAs(OBJ_Object* object) {
    const uint32_t format = uint32_t(ISL_GetProperty(object, DOC_PROP_FORMAT));
    if (!(format & kFormatSpecial)) {
        OBJ_Object* tested = SingleSaveObject(object);
        const FMT_FormatId save = FMT_FormatId(ISL_GetProperty(tested, DOC_PROP_SAVE_FORMAT));
        if (!FMT_IsFormatPossible(FMT_GetDocumentProperties(tested), save)) return 1;
        return DOC_Validate(tested, 3, 0, 0) != 0 ? 1 : 0;
    }
    if (!(format & kFormatOverSource)) return 1;
    OBJ_Object* page = PageConcerned(object);
    DOC_Set(object, DOC_SET_MODIFIED, 0, 0);
    FLR_FileSpec spec{};
    OBJ_Object* source = Prop(object, DOC_PROP_SOURCE);
    if (!SpecOf(source, &spec)) return 1;
    if (HasReloadLayer(page)) {
        TargetOn(object, spec);
        ISL_SetProperty(object, DOC_PROP_SAVE_FORMAT, VXLPARAM(format));
        return 0;
    }
    // A fresh name of eight hexadecimal digits beside the source, made there exclusively.
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const char* extension = file ? FMT_GetFormatExtension(FMT_FormatId(file->outputDocumentFormat)) : nullptr;
    spec.name[0] = 0;
    if (FLR_GetUniqueFname(&spec, extension ? extension : "") == 0) TargetOn(object, spec);
    return 1;
}

int32_t RunSaveDialog(OBJ_Object* window, const COM_GUI* gui, OBJ_Object* object, OBJ_Object* raster, int32_t title) {
    DLG_SaveDialogRequest request{};
    if (gui) request.gui = *gui;
    else COM_InitGUI(&request.gui);
    request.object = object;
    request.title = title;
    request.readOnly = 0;
    request.help = 1;
    request.one = 1;
    request.dialogId = 1194;
    OBJ_Object* headerObject = raster ? Prop(raster, DOC_PROP_RASTER_HEADER) : nullptr;
    Header* header = HEL_Data(headerObject);
    if (header) request.notes = header->text;
    DOC_Validate(object, 0, 1, 0);
    DOC_Validate(object, 4, 0, 0);
    const int32_t answer = DLG_SaveDialog(&request);
    // The dialog may have replaced the notes: what it names now is the header's.
    if (header) header->text = request.notes;
    if (answer != 0) return -1;
    if (request.cancelled) return -2;
    const bool propagate = ISL_GetProperty(object, DOC_PROP_SAVE_FORMAT) != kPlainSaveFormat;
    if (propagate) PropagateSaveTarget(object);
    DOC_Set(object, DOC_SET_MODIFIED, 0, 0);
    const int32_t r = Save(window, object, 2, 1);
    if (r == 0 && propagate)
        if (OBJ_Object* parent = OBJ_GetParentTrace(object, VX_HERE)) {
            DOC_Set(parent, DOC_SET_CLEAR_MODIFIED, 0, 0);
            if (window && DOC_Get(parent, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0))
                ISL_SetViewProperty(window, parent, DOC_VIEW_CHANGED, 0);
        }
    return r;
}

int32_t RunAttributeSaveDialog(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, int32_t mode) {
    DLG_EntityInfoRequest request{};
    request.layer = layer;
    request.caption = mode == 3 ? 498 : 511;
    request.okButton = mode == 3 ? 377 : 516;
    request.mode = 7;
    request.dialogId = 1185;
    DOC_Validate(layer, 0, 1, 0);
    DOC_Validate(layer, 4, 0, 0);
    DLG_RasterAttributes raster{};
    if (Kind(layer) == DOC_LAYER_RASTER) {
        raster.word = int32_t(ISL_GetProperty(layer, DOC_PROP_TARGET_ORIENTATION));
        if (const auto* text = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_TARGET_INFO))) {
            const size_t n = strlen(text);
            raster.text = static_cast<char*>(RMM_AllocName(n + 1, 1, VX_HERE));
            if (!raster.text) return -1;
            memcpy(raster.text, text, n + 1);
        }
        raster.attribute3 = HEL_TestAttrib(int32_t(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT)), 3) ? 1 : 0;
        request.raster = &raster;
    }
    COM_GUI blank;
    COM_InitGUI(&blank);
    const int32_t answer = DLG_EditEntityInfo(gui ? gui : &blank, &request);
    int32_t r = -2;
    if (answer == 1) {
        if (request.raster) {
            ISL_SetProperty(layer, DOC_PROP_TARGET_ORIENTATION, raster.word);
            ISL_SetProperty(layer, DOC_PROP_TARGET_INFO, VXLPARAM(raster.text));
        }
        // A failing save stays a failure, whatever its code.
        r = Save(window, layer, mode, 1);
    }
    if (raster.text) RMM_Free(raster.text);
    return r;
}

void PropagateSaveTarget(OBJ_Object* object) {
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(object, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        ISL_SetProperty(c, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(object, DOC_PROP_SAVE_FORMAT));
        ISL_SetProperty(c, DOC_PROP_SAVE_NAME, ISL_GetProperty(object, DOC_PROP_SAVE_NAME));
        if (OBJ_Object* target = Prop(object, DOC_PROP_TARGET)) {
            OBJ_AddReferenceTrace(target, VX_HERE);
            ISL_SetProperty(c, DOC_PROP_TARGET, VXLPARAM(target));
        }
        PropagateSaveTarget(c);
    }
}

namespace {

// The object to save from a save-as dialog: down through only children that are not layers.
OBJ_Object* SaveRoot(OBJ_Object* o) {
    if (!OBJ_GetParentTrace(o, VX_HERE)) return o;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c && !IsLayer(c) && !OBJ_GetNextSiblingTrace(c, VX_HERE);
         c = OBJ_GetFirstChildTrace(o, VX_HERE))
        o = c;
    return o;
}

void LoadForSave(OBJ_Object* o) {
    if (!o || IsLayer(o)) return;
    DOC_LoadObject(o);
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) LoadForSave(c);
}

int32_t SaveDocumentAs(const COM_GUI* gui, OBJ_Object* window, OBJ_Object** object, int32_t mode) {
    OBJ_Object* o = *object;
    uint32_t properties = 0;
    if (CFG_UIconfigured(10)) {
        OBJ_Object* page = PageConcerned(o);
        OBJ_Object* first = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
        const auto* pal = first ? reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, first, DOC_VIEW_PALETTE)) : nullptr;
        const int32_t bits = pal ? SEL_CLOR_GetNumBits(pal) : 1;
        properties = bits == 8 ? 0x100002 : bits == 24 ? 0x100004 : 0x100001;
    } else {
        properties = FMT_GetDocumentProperties(o);
    }
    FMT_FormatEntry* formats = FMT_GetPossibleFormats(properties);
    const bool none = !formats || LST_Count(formats) == 0;
    if (formats) LST_DeleteItems(reinterpret_cast<void**>(&formats), sizeof(FMT_FormatEntry), 0, LST_Count(formats));
    if (none) return -1;
    auto* raster = window ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, o, DOC_VIEW_ACTIVE_RASTER_LAYER)) : nullptr;
    if (CFG_UIconfigured(21) || CFG_UIconfigured(10)) return RunSaveDialog(window, gui, o, raster, mode == 1 ? 2209 : 2210);
    if (IsLayer(o)) {
        if (CFG_UIconfigured(1060)) return RunAttributeSaveDialog(gui, window, o, mode);
        return RunSaveDialog(window, gui, o, raster, 498);
    }
    o = SaveRoot(o);
    *object = o;
    DLG_SaveAsRequest request{mode == 3 ? 500 : 509, mode == 3 ? 499 : 516, o, 30};
    LoadForSave(o);
    DOC_Validate(o, 0, 1, 0);
    DOC_Validate(o, 4, 0, 0);
    COM_GUI blank;
    COM_InitGUI(&blank);
    if (DLG_SaveAs(gui ? gui : &blank, &request) != 1) return -2;
    DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
    const int32_t r = Save(window, o, mode == 3 ? 3 : 2, 0);
    if (r == kNotOneLayer || r == kLayerKindRefused) {
        MSG_LogMsg(0, kMsgSaveAsFailed, 0, 0);
        MSG_DispError(-1, r == kNotOneLayer ? kMsgNotOneLayer : kMsgLayerKind, 0, 0, 0);
    }
    return r;
}

// After a save of a document with a layer that reloads: the document read back from the
// file it was written to, on the same page and layer position.
void Reload(OBJ_Object* window, OBJ_Object* document, const FLR_FileSpec& spec) {
    auto* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE));
    const int32_t number = page ? ISL_GetPageNumber(page) : 1;
    auto* current = page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
    int32_t position = 0;
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l && l != current;
         l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        ++position;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return;
    OBJ_Object* root = OBJ_GetRootTrace(document, VX_HERE);
    OBJ_AddReferenceTrace(root, VX_HERE);
    CFG_RemoveDocumentFromWorkspace(root, 0);
    OBJ_DestroyObjectTrace(root, VX_HERE);
    if (OBJ_Object* fresh = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0)) {
        if (CFG_AddToWorkspace(fresh) == 0 && VIW_BindDocToDocwin(window, fresh) == 0) {
            CSL_PageGoto(window, number);
            VIW_SetWindowText(window);
            auto* now = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE));
            if (current && now) {
                OBJ_Object* l = OBJ_GetFirstChildTrace(now, VX_HERE);
                for (int32_t i = 0; l && i < position; ++i) l = OBJ_GetNextSiblingTrace(l, VX_HERE);
                if (l) ISL_SetViewProperty(window, now, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(l));
            }
            VIW_UpdateWindow(window, 1042);
        }
        OBJ_DestroyObjectTrace(fresh, VX_HERE);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
}

} // namespace

int32_t SaveProcedure(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* object, int32_t mode) {
    if (!object) return -1;
    VXHANDLE handle = 0;
    if (window) handle = VXHANDLE(VIW_GetProperty(window, 109));
    else if (gui) handle = gui->hwnd;
    OBJ_Object* copy = nullptr;
    DOCLT_Func(object, 2, 1, VXLPARAM(&copy));
    OBJ_Object* saved = object;
    int32_t r = 0;
    const bool noRaster = !window || !ISL_GetViewProperty(window, object, DOC_VIEW_ACTIVE_RASTER_LAYER);
    if (CFG_UIconfigured(10) && noRaster) {
        if (!ODMA_FileSave(handle, window, 2)) r = SaveDocumentAs(gui, window, &saved, mode);
    } else if (mode == 2 || mode == 3) {
        if (!ODMA_FileSave(handle, window, 1)) r = SaveDocumentAs(gui, window, &saved, mode);
    } else if (NeedsSaveAs(object)) {
        if (!ODMA_FileSave(handle, window, 2)) r = SaveDocumentAs(gui, window, &saved, mode);
    } else {
        r = Save(window, object, 1, 0);
        if (r == 0 && ODMA_IsDocODMA(handle) && !ODMA_FileSave(handle, window, 0)) r = -1;
    }
    if (r == 0) {
        FLR_FileSpec spec{};
        OBJ_Object* target = Prop(saved, DOC_PROP_TARGET);
        const bool haveSpec = SpecOf(target, &spec);
        if (window && mode != 3 && !ODMA_IsDocODMA(handle) && haveSpec) {
            CFG_FileEntry entry{};
            snprintf(entry.name, sizeof entry.name, "%s", spec.name);
            snprintf(entry.folder, sizeof entry.folder, "%s", spec.folder);
            if (ISLINI_AddFilenameToMRU(&entry) == 0) COM_UI_Refresh(window);
            VIW_SetWindowText(window);
            if (HasReloadLayer(PageConcerned(saved))) Reload(window, saved, spec);
        }
    } else if (copy) {
        DOCLT_Func(copy, 3, 1, VXLPARAM(object));
    }
    COM_UpdateLayersWnd();
    if (copy) OBJ_DestroyObjectTrace(copy, VX_HERE);  // a release: the light tree goes with its root
    // The floating-point status is cleared, never left to trap later.
    if (std::fetestexcept(FE_ALL_EXCEPT)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (sys && sys->logErrors > 2) MSG_LogMsg(0, kMsgSaveAsFailed, 0, 0);
    }
    return r;
}

} // namespace vx::views

using namespace vx::views;

namespace {

OBJ_Object* DocumentFor(OBJ_Object* window, OBJ_Object* document) {
    if (document) return document;
    auto* page = window ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE)) : nullptr;
    return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
}

const COM_GUI* GuiFor(const COM_GUI* gui, OBJ_Object* window) {
    if (gui) return gui;
    return window ? reinterpret_cast<const COM_GUI*>(VIW_GetProperty(window, 102)) : nullptr;
}

// Intercept, then the command's enabling on the document: false with the answer.
bool FileGate(int32_t id, OBJ_Object* window, OBJ_Object* document, int32_t* answer) {
    if (CSU_CheckMenuIntercept(id, window) == CSU_INTERCEPTED) return *answer = 0, false;
    if (!(CSL_CheckCommandEnabling(window, document, id, 51) & 1)) return *answer = -1, false;
    return true;
}

} // namespace

int32_t CSU_FileSave(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* document) try {
    if (!window) window = OBJ_GetActiveView(nullptr);
    document = DocumentFor(window, document);
    int32_t answer = 0;
    if (!FileGate(1028, window, document, &answer)) return answer;
    if (!document || OBJ_GetClassTrace(document, VX_HERE) != OBJ_CLASS_DOCUMENT) return -1;
    gui = GuiFor(gui, window);
    const VXHANDLE hwnd = gui ? gui->hwnd : 0;
    if (OLE_IsEmbeddedObject(hwnd)) {
        OLE_Advise(hwnd, 3);
        return 0;
    }
    const int32_t r = SaveProcedure(gui, window, document, 1);
    if (r != 0 && r != -2) {
        MSG_LogMsg(-1, kMsgSaveFailed, 0, 0);
        MSG_DispError(-1, kMsgSaveFailed, 0, 0, 0);
        return -1;
    }
    if (window) VIW_SetWindowText(window);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_FileSaveAs(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* document) try {
    if (!window) window = OBJ_GetActiveView(nullptr);
    document = DocumentFor(window, document);
    int32_t answer = 0;
    if (!FileGate(1029, window, document, &answer)) return answer;
    if (!document || OBJ_GetClassTrace(document, VX_HERE) != OBJ_CLASS_DOCUMENT) return -1;
    const int32_t r = SaveProcedure(GuiFor(gui, window), window, document, 2);
    if (r == 0 || r == -2) return r;
    MSG_LogMsg(-1, kMsgSaveAsFailed, 0, 0);
    MSG_DispError(-1, kMsgSaveFailed, 0, 0, 0);
    return -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageExport(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) try {
    const uint16_t flags = OBJ_PrepareViewCommand(1185, &window, &page);
    if (flags & GATE_INTERCEPTED) return 0;
    if (flags || !window) return -1;
    gui = GuiFor(gui, window);
    const VXLPARAM kept = ISL_GetProperty(page, kLoadState);
    const bool wasNew = DOC_Validate(page, 6, 0, 0) != 0;
    ISL_SetProperty(page, kLoadState, 1);
    DOC_Set(page, DOC_SET_NEW, 0, 0);
    int32_t r = 0;
    if (!ODMA_FileExport(gui ? gui->hwnd : 0, window, 1)) {
        ODMA_Enable(0);
        r = SaveProcedure(gui, window, page, 3);
        ODMA_Enable(1);
    }
    // Whatever the export gave, the page's load state and new mark are as they were.
    ISL_SetProperty(page, kLoadState, kept);
    if (!wasNew) DOC_Set(page, DOC_SET_CLEAR_NEW, 0, 0);
    COM_UI_Refresh(window);
    return r;
} VX_ON_ALLOC_FAILURE(-1)
