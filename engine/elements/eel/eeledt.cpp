// The edit layer data object: its creation, attachment to a layer, release, defaults, and
// the temporary style lists of a document write.
#include "eelint.h"

#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/eel_search.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <cstring>
#include <initializer_list>
#include "vx/fmt.h"

namespace {

// Only a layer still at this format is given the edit-layer formats when edit data is attached;
// one with any other format keeps it.
constexpr uint32_t kFormatUnknown = 0x10101;
constexpr uint32_t kFormatEditLayer = 0x20010000;
constexpr uint32_t kFormatMarkupFile = FMT_EDT;

struct EelEdtState {
    // The bidi value means nothing until this is true. ForgetBidi clears only the flag, so the old
    // answer stays unread until the next query replaces it.
    bool bidiAsked = false;
    int32_t bidi = 0;
} g_eeledt;

// EEL_GetEdtDesc and the destroy routine both come through here, so a null, an object of another
// type or a block too short for the record gives null instead of a pointer that runs past the
// block.
EEL_EDTDESC* DescOf(OBJ_Object* data) {
    if (!data) return nullptr;
    int32_t t = OBJ_GetTypeTrace(data, VX_HERE);
    if (t != OBJ_TYPE_VECTDATA && t != OBJ_TYPE_EDITDATA) return nullptr;
    // Edit data made while this library was absent holds no record: its block is too short.
    auto* p = static_cast<char*>(OBJ_PrivateDataTrace(data, VX_HERE));
    // The record starts some way into the object's block, so its offset counts against the block
    // size too: a record at offset 100 needs a block of at least 100 + sizeof(EEL_EDTDESC) bytes.
    if (!p || RMM_Size(data) < size_t(p - reinterpret_cast<char*>(data)) + sizeof(EEL_EDTDESC)) return nullptr;
    return reinterpret_cast<EEL_EDTDESC*>(p);
}

VXSTATUS DestroyHook(OBJ_Object* data) { return EEL_DestroyPrivateVectDataObject(data); }

// VX_HERE fills both the file and the line parameter, so edit data made through the hook record is
// traced to this place.
OBJ_Object* CreateForLayer(OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); }


// Only an exact 0 becomes white; 0x000001 stays as it is.
inline void White(uint32_t& c) {
    if (c == 0) c = 0xFFFFFF;
}

// The configured hatch patterns fill a layer's empty table; a table already holding patterns
// keeps their numbers, which elements name.
void CopyHatchStyles(EEL_EDTDESC* d, uint32_t reload) {
    if (d->hatchTable) return;
    auto* styles = static_cast<const HatchPattern*>(CFG_GetDefaults(CFG_HATCHING, reload));
    auto* table = static_cast<HatchPattern*>(d->hatchTable);
    EGF_LoadHatchPatterns(&table, styles);
    d->hatchTable = table;
}

// Unlike the hatch table, a dash table already in place is handed in again on every load. It goes
// in by address, so the pointer that comes back has to be stored.
void CopyDashStyles(EEL_EDTDESC* d, uint32_t reload) {
    auto* styles = static_cast<const CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, reload));
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    EGF_CopyNewDashRecords(&table, styles);
    d->dashTable = table;
}

// The caller's integers are read as an MPL_Rect, whose order is x1, x2, y1, y2 and not corner by
// corner.
int32_t ElementMer(OBJ_Object* view, int32_t* rect) { return EEL_GetElementMer(view, reinterpret_cast<MPL_Rect*>(rect)); }
// A null cursor starts the walk at the beginning of the root group, and each call moves it on one
// element. Without edit data or a root nothing happens.
void MoveElements(OBJ_Object* layer, int32_t dx, int32_t dy) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(layer));
    if (!d || !d->root) return;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(d->root, &cursor, 0x723C)) EEL_MoveObject(layer, cursor, dx, dy);
}

// The whole root group scaled or turned: each of its elements about the one point.
void ScaleElements(OBJ_Object* layer, int32_t x, int32_t y, double sx, double sy) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(layer));
    if (!d || !d->root) return;
    const EEL_POINT origin{x, y};
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(d->root, &cursor, 0x723C)) EEL_ScaleObjectPels(layer, cursor, &origin, sx, sy);
}
// One centre serves for all the elements, so they keep their places relative to one another; the
// angle is passed on unchanged.
void RotateElements(OBJ_Object* layer, int32_t x, int32_t y, int32_t angle) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(layer));
    if (!d || !d->root) return;
    const EEL_POINT centre{x, y};
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(d->root, &cursor, 0x723C)) EEL_RotateObject(layer, cursor, &centre, angle, 0);
}

// Runs when the library is loaded, before main or before dlopen returns, so no caller has to
// install the hooks first.
__attribute__((constructor)) void InstallAtLoad() { eel::InstallCoreHooks(); }

} // namespace

namespace eel {

// Asks WIN_InBidi once and answers from the stored value until ForgetBidi is called.
int32_t InBidi() {
    if (!g_eeledt.bidiAsked) {
        g_eeledt.bidi = WIN_InBidi();
        g_eeledt.bidiAsked = true;
    }
    return g_eeledt.bidi;
}

void ForgetBidi() { g_eeledt.bidiAsked = false; }

void InstallCoreHooks() {
    OBJ_SetDestroyHook(OBJ_TYPE_VECTDATA, DestroyHook);
    // Value-initialised, so an entry that nobody fills below is null and not a stray address.
    vx::later::Elements record{};
    record.createEditData = CreateForLayer;
    record.allocObject = EEL_AllocObject;
    record.putObject = EEL_PutObject;
    record.destroyObject = EEL_DestroyObject;
    AddSettingsMembers(record);
    AddModeMembers(record);
    AddHatchMembers(record);
    AddGuiMembers(record);
    record.drawLayer = EEL_DrwLayer;
    record.createTempStyles = EEL_CreateTempStyleList;
    record.destroyTempStyles = EEL_DestroyTempStyleList;
    // A lambda without captures converts to a plain function pointer; this one and those below
    // supply the fixed arguments that the hook's shorter signature lacks.
    record.drawTransparentBitmap = [](VXHANDLE dest, VXHANDLE src, int32_t x, int32_t y, int32_t w, int32_t h,
                                      const SEL_DSP* d, uint32_t transparent) {
        return EEL_DrawTransparentBitmap(dest, src, x, y, w, h, d, transparent, 0, 0);
    };
    record.fillModeGui = [](COM_GUI* gui, int32_t width, uint32_t line, uint32_t fill, const SEL_DSP* d) -> void* {
        return EGF_SetFillMode(gui, width, line, fill, 0, 1, 0, 0, d, nullptr);
    };
    record.outlineModeGui = [](COM_GUI* gui, int32_t width, uint32_t colour, uint32_t rop, const SEL_DSP* d) -> void* {
        return EGF_SetOutlineMode(gui, width, colour, rop, 0, d);
    };
    record.resetModeGui = [](COM_GUI* gui, void* mode) { EGF_ResetMode(gui, static_cast<EGF_MODE*>(mode)); };
    record.overrideAnnotationStates = EEL_OverrideAnnotationStates;
    record.objectsPresent = EEL_ObjectsPresent;
    record.elementMer = ElementMer;
    record.enumeratePens = EEL_EnumeratePens;
    record.moveElements = MoveElements;
    record.scaleElements = ScaleElements;
    record.rotateElements = RotateElements;
    record.findObjects = EEL_FindObjectByCriteria;
    record.enumerateObject = EEL_EnumerateObject;
    record.appendObject = EEL_AppendObject;
    record.deleteObject = EEL_DeleteObject;
    record.setGroupFlags = EEL_SetGroupFlags;
    record.objectMer = EEL_GetObjectMer;
    record.calcObjectMer = EEL_CalcObjectMer;
    record.storeObject = EEL_StoreObject;
    record.addUndoItem = EEL_AddUndoItem;
    record.elementChanged = [](EEL_OBJECT* e) { eel::Touch(e); };
    record.searchText = EEL_SearchText;
    record.replaceText = EEL_ReplaceText;
    record.calcMatchArea = EEL_CalcMatchArea;
    record.drawMatch = EGF_DrawMatch;
    record.startTimer = EEL_StartTimer;
    record.killTimer = EEL_KillTimer;
    record.scaleObjectPels = EEL_ScaleObjectPels;
    record.evaluateObject = EEL_EvaluateObject;
    record.countSelected = EEL_CountSelectedObjects;
    record.evaluateSelected = EEL_EvaluateSelectedObjects;
    record.getSelectedParms = EEL_GetSelectedObjectsParms;
    record.setSelectedParms = EEL_SetSelectedObjectsParms;
    record.colourName = EGF_XlatCOLOURtoSTR;
    IMH_SetElementsModule(&record);
}

} // namespace eel

EEL_EDTDESC* EEL_GetEdtDesc(OBJ_Object* data) { return DescOf(data); }

// Builds the record in a fixed order: zeroed block, root group, defaults, style tables, then
// attachment. A null layer gives a complete but unattached object. On failure the result is null
// and everything made so far has been destroyed, so the caller has nothing to clean up.
OBJ_Object* EEL_CreateEdtDesc(OBJ_Object* layer, VXLPARAM, const char* file, int line) {
    void* priv = nullptr;
    OBJ_Object* data = OBJ_CreateObjectTrace(OBJ_TYPE_VECTDATA, OBJ_CREATE_COUNTED,
                                             int32_t(sizeof(EEL_EDTDESC)), &priv, file, line);
    if (!data || !priv) {
        if (data) OBJ_DestroyObjectTrace(data, VX_HERE);
        MSG_LogMsg_Named(-1, eel::kMsgNoEdtDesc, 0, 0, VX_HERE);
        return nullptr;
    }
    auto* d = static_cast<EEL_EDTDESC*>(priv);
    // The release code tests these pointers against null, so the block must be zeroed before any
    // failure path can destroy the object.
    memset(d, 0, sizeof *d);
    // Built whole before it is attached: a half-built object never hangs on a layer.
    d->root = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!d->root) {
        MSG_LogMsg_Named(-1, eel::kMsgNoEdtDesc, 0, 0, VX_HERE);
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    EEL_SetGroupFlags(d->root, EEL_GSET_UNB | EEL_GSET_MOV | EEL_GSET_SCL | EEL_GSET_MSTR);
    d->root->u.group.first = d->root->u.group.last = nullptr;
    d->root->u.group.name = nullptr;
    EEL_InitMer(&d->root->u.group.mer);
    d->formatId = kFormatEditLayer;
    d->undoOn = 1;
    // The new record is not on the layer yet, so EEL_LoadDefaults does not recognise it as the
    // layer's own and leaves its tables alone; the two copies that follow fill them.
    EEL_LoadDefaults(layer, &d->defaults, 0);
    CopyDashStyles(d, 0);
    CopyHatchStyles(d, 0);
    if (layer) {
        // Once the object exists with its root and tables, destroying it is enough: the hook set
        // for this type frees them all.
        if (ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, VXLPARAM(data)) != 0) {
            OBJ_DestroyObjectTrace(data, VX_HERE);
            return nullptr;
        }
        if (uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)) == kFormatUnknown) {
            ISL_SetProperty(layer, DOC_PROP_FORMAT, kFormatEditLayer);
            ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, kFormatMarkupFile);
        }
    }
    return data;
}

// Frees what the record owns but not the record, which lies inside the data object's own block.
// Returns -1 when the object holds no record.
int32_t EEL_DestroyPrivateVectDataObject(OBJ_Object* data) {
    EEL_EDTDESC* d = DescOf(data);
    if (!d) return -1;
    // Comes first, while the root and the tables still exist.
    eel::FlushBoth(d);
    if (d->root) EEL_DestroyObject(d->root);
    d->root = nullptr;
    EGF_DestroyDashTable(static_cast<CFG_DashRecord*>(d->dashTable));
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(d->hatchTable));
    EGF_DestroyRasterFillStyles(static_cast<EGF_RasterFillStyle*>(d->brushCache));
    // Cleared after the release so that no freed table can be reached through the record.
    d->dashTable = d->hatchTable = d->brushCache = nullptr;
    if (d->cadLayers) {
        // Slots may be null and are passed over; the array itself goes only after its objects.
        for (uint32_t i = 0; i < d->cadLayerCount; i++)
            if (d->cadLayers[i]) OBJ_DestroyObjectTrace(d->cadLayers[i], VX_HERE);
        RMM_Free(d->cadLayers);
        d->cadLayers = nullptr;
        d->cadLayerCount = 0;
    }
    return 0;
}

// Overwrites the whole settings block, then adapts it to the layer kind. Without a configured tool
// record it returns -1 and leaves the block untouched.
int32_t EEL_LoadDefaults(OBJ_Object* layer, CFG_ToolSettings* defaults, uint32_t reload) {
    if (!defaults) return -1;
    auto* tool = static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, reload));
    // The dash and hatch records are read alongside; until their tables' owners fill them
    // they may be empty, which is not a missing record.
    CFG_GetDefaults(CFG_DASHED_LINES, reload);
    CFG_GetDefaults(CFG_HATCHING, reload);
    if (!tool) return -1;
    memcpy(defaults, tool, sizeof *defaults);
    // Without a layer the kind is taken as 8, which leaves the colours as configured, since only
    // kind 7 changes them.
    int32_t kind = layer ? int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)) : 8;
    EEL_AdjustDefaultsForKind(defaults, kind);
    // The layer's own record gets the configured line styles merged into its table.
    EEL_EDTDESC* d = eel::LayerData(layer);
    // Compares addresses, not contents: settings loaded into a separate block must not alter the
    // layer's tables.
    if (d && &d->defaults == defaults) {
        CopyDashStyles(d, reload);
        CopyHatchStyles(d, reload);
    }
    return 0;
}

// Must run after the configured settings are copied in, since the copy would undo it. Kind 7 turns
// zero colours white and resets some style bits; the bidi change to the text style applies to
// every kind.
void EEL_AdjustDefaultsForKind(CFG_ToolSettings* t, int32_t kind) {
    if (!t) return;
    if (kind == 7) {
        for (CFG_ToolStroke* s : {&t->line, &t->arc, &t->polyline, &t->sketch, &t->rubout,
                                  &t->highlighter})
            White(s->colour);
        White(t->arrowColour);
        for (CFG_ToolShape* s : {&t->circle, &t->ellipse, &t->box, &t->polygon}) {
            White(s->lineColour);
            White(s->fillColour);
            // Clears the low four bits and keeps the rest: 0x13 becomes 0x10.
            s->fill &= ~0xFu;
        }
        for (int32_t* c : {&t->eraseZero[0], &t->eraseZero[1]})
            if (*c == 0) *c = 0xFFFFFF;
        White(t->highlightLineColour);
        White(t->highlightFillColour);
        White(t->pasteColour);
        t->hotspotFill &= ~0xFu;
        // Clears bits 13 and 14 only: 0x6001 becomes 0x0001.
        t->arrowStyle &= ~(3u << 13);
        t->dimStyleWord &= ~(3u << 13);
        // Replaces the low three bits with 1 and keeps the higher ones: 0x0E becomes 0x09.
        t->pasteOperation = (t->pasteOperation & ~7u) | 1u;
    }
    // Clears bits 0 and 2 to 6, sets bit 1 and leaves bit 7 and above: 0x85 becomes 0x82.
    if (eel::InBidi()) t->text.style = (t->text.style & ~0x7Du) | 0x2u;
}

// Gives either a list with every member it needs or null. The block starts zeroed, so the destroy
// routine can also take one that is only partly filled.
EEL_TEMPSTYLES* EEL_CreateTempStyleList(void) {
    auto* l = static_cast<EEL_TEMPSTYLES*>(RMM_CallocName(1, sizeof(EEL_TEMPSTYLES), VX_HERE));
    if (!l) return nullptr;
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    bool ok = true;
    // The && stops creation at the first failure; the slots after it stay null.
    for (int i = 0; i < 7; i++) ok = ok && (l->lists[i] = STYLE_Create());
    // Slot 8 exists only when embedded fonts are to be saved, so a null there is a normal state
    // that users of the list must expect.
    if (ok && sys && sys->saveEmbeddedFonts) ok = (l->lists[8] = STYLE_Create());
    ok = ok && (l->lists[7] = STYLE_Create());
    ok = ok && (l->lists[9] = STYLE_Create());
    if (!ok) {
        // A list without all its members would lose styles silently: give none.
        EEL_DestroyTempStyleList(l);
        return nullptr;
    }
    return l;
}

int32_t EEL_DestroyTempStyleList(EEL_TEMPSTYLES* l) {
    if (!l) return 0;
    // Names all ten slots once; a slot added to the structure has to be added here too, or its
    // list is never destroyed.
    static constexpr int kOrder[] = {8, 7, 0, 1, 2, 3, 4, 5, 6, 9};
    for (int i : kOrder)
        if (l->lists[i]) STYLE_Destroy(static_cast<STYLE_List*>(l->lists[i]));
    RMM_Free(l);
    return 0;
}
