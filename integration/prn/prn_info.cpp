// The module record, the print state's life, and the state filled from and written back
// to the Print (4) and WATERMARK (24) settings.
#include <cstdio>
#include <cstring>

#include "prn_module.h"

#include "os/journal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::prn {

// Keeps the one module record and carries print settings between the settings store and a print
// state. A state is an object of type OBJ_TYPE_PRINTSTATE with a PrintState as its private data.
// iPRN_GetPrintInfo fills that data, and iPRN_SetPrintInfo compares it with the settings and
// stores them again when something differs. The banner texts are heap copies owned by the state,
// made in LoadBanner and freed by DestroyState or iPRN_DeleteBannerInfo.
Module& M() {
    static Module m;
    return m;
}

// Takes the busy flag, or leaves it alone and sets refused_ when a run already holds it. Nothing
// is thrown, so the entry point has to look at the refusal itself.
Guard::Guard(const char* entry) {
    if (M().busy) {
        refused_ = true;
        os::journal::Record("print", std::string("refused ") + entry + ": a print run is active");
        return;
    }
    M().busy = 1;
}
// Only the guard that set the flag clears it. A refused one would otherwise end the protection of
// the run still active.
Guard::~Guard() {
    if (!refused_) M().busy = 0;
}

// The type is checked before the cast, so a null or an object of another type gives null instead
// of foreign data read as a PrintState.
PrintState* StateOf(OBJ_Object* state) {
    if (!state || OBJ_GetTypeTrace(state, VX_HERE) != OBJ_TYPE_PRINTSTATE) return nullptr;
    return static_cast<PrintState*>(OBJ_PrivateDataTrace(state, VX_HERE));
}

OBJ_Object* NewState(PrintState** out) {
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(PrintState)), &priv, VX_HERE);
    if (!o || !priv) return nullptr;
    auto* s = static_cast<PrintState*>(priv);
    *s = PrintState{};
    // These follow the assignment of a fresh PrintState, which would overwrite whatever they set
    // up.
    COM_InitGUI(&s->windowGui);
    COM_InitGUI(&s->printerGui);
    s->outputKind = 1;
    *out = s;
    return o;
}

// The texts are freed first because only the private data points to them, and it cannot be reached
// once the object is destroyed.
void DestroyState(OBJ_Object* state) {
    if (!state) return;
    if (PrintState* s = StateOf(state)) {
        for (auto& b : s->bannerTexts) {
            if (b.text) RMM_Free(b.text);
            b.text = nullptr;
        }
    }
    DOC_DestroyViewDescriptors(state, 0);
    OBJ_DestroyObjectTrace(state, VX_HERE);
}

// A null name becomes an empty one. Of a 100-character name the first 83 characters stay, followed
// by the terminator.
void SetDocumentName(PrintState* s, const char* name) {
    // the field is 84 characters: a longer name is cut, never copied past it
    snprintf(s->documentName, sizeof s->documentName, "%s", name ? name : "");
}

} // namespace vx::prn

using namespace vx::prn;

namespace {

void Copy(char* to, size_t n, const char* from) { snprintf(to, n, "%s", from ? from : ""); }

// Returns -1 only when memory runs out; missing watermark settings count as success. Text pointers
// are overwritten without being freed, so the slots have to be empty on entry.
int32_t LoadBanner(PrintState* s, const CFG_WatermarkSettings* w) {
    if (!w) return 0;
    Copy(s->bannerFont, sizeof s->bannerFont, w->bannerFont);
    s->bannerFontHeight.unit = w->bannerFontHeight.unit;
    s->bannerFontHeight.value = w->bannerFontHeight.value;
    for (int k = 0; k < 6; ++k) {
        s->bannerTexts[k].position = k;
        if (!w->banner[k] || !*w->banner[k]) continue;
        // One byte more for the terminator: "DRAFT" takes six.
        const size_t n = strlen(w->banner[k]) + 1;
        auto* t = static_cast<char*>(RMM_Alloc(1, n));
        if (!t) return -1;
        memcpy(t, w->banner[k], n);
        s->bannerTexts[k].text = t;
    }
    return 0;
}

// Null and the empty string count as equal, so a text that is merely unset is not taken for a
// change.
bool Differs(const char* a, const char* b) { return strcmp(a ? a : "", b ? b : "") != 0; }

} // namespace

VX_BEGIN_DECLS

VX_EXPORT void* iPRN_GetMiscGlobalVars(void) { return &M().run; }

// Returns 1 on success and -1 on failure. Without given settings it reads the stored ones. An
// unknown device kind is noticed last, when the other fields are already filled.
VX_EXPORT int32_t iPRN_GetPrintInfo(PrintState* s, const CFG_PrintSettings* p) {
    if (!s) return -1;
    if (!p) p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p) return -1;
    // The old pointers are dropped here, not freed: a state that still holds texts has to go
    // through iPRN_DeleteBannerInfo first.
    for (auto& b : s->bannerTexts) b = PRN_BannerText{nullptr, 0};
    // With no current printer the kind is 0, which ends in the default case below and returns -1.
    s->deviceKind = p->current ? p->current->kind : 0;
    s->scaleType = p->scaleType;
    s->orientationMode = p->mode;
    s->tile = p->tile;
    s->largeFormatTiling = p->tiling;
    s->centre = p->center;
    s->banner = p->banner;
    s->landscapeRequested = s->printerLandscape = s->failed = 0;
    s->bannerLayer = nullptr;
    s->marginTop = s->marginBottom = s->marginLeft = s->marginRight = 0;
    s->scaleCorrection = p->scaleCorrection;
    s->aspectCorrection = p->aspectCorrection;
    s->colourManagement = p->colorManagement;
    Copy(s->colourProfile, sizeof s->colourProfile, p->selectedColorProfile);
    s->copies = int16_t(p->copies[0] > 0 ? p->copies[0] : 1);
    if (LoadBanner(s, static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))) != 0) return -1;
    s->merge = p->merge;
    s->colourMode = p->bilevel;
    s->ditherValue = p->ditherValue;
    s->thresholdValue = p->thresholdValue;
    switch (s->deviceKind) {
    // All three names are needed here, because OpenPrinter passes them to CreateDCA.
    case 1:
        Copy(s->deviceName, sizeof s->deviceName, p->current->name);
        Copy(s->driverName, sizeof s->driverName, p->current->driver);
        Copy(s->portName, sizeof s->portName, p->current->port);
        s->extraRotation = 0;
        COM_InitGUI(&s->printerGui);
        break;
    case 2:
    case 3:
        Copy(s->deviceName, sizeof s->deviceName, p->current->driver);
        break;
    default:
        return -1;
    }
    return 1;
}

// Edits the given settings, or the stored ones in place when none are given; the watermark always
// comes from the store. Returns 1 even when nothing changed.
VX_EXPORT int32_t iPRN_SetPrintInfo(const PrintState* s, CFG_PrintSettings* given) {
    if (!s) return -1;
    auto* live = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    auto* p = given ? given : live;
    auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!p || !w) return -1;
    bool changed = false;
    // The printer is looked up by name in the settings' own list, as current must point to one of
    // its entries. If no name matches, the current printer stays.
    if (s->deviceKind == 1 && (!p->current || Differs(p->current->name, s->deviceName)))
        for (CFG_PrinterEntry* e = p->printers; e; e = e->next)
            if (!strcmp(e->name, s->deviceName)) {
                p->current = e;
                changed = true;
                break;
            }
    // Writes only on a difference, so changed tells at the end whether the store has to be called.
    auto set = [&](int32_t& field, int32_t v) {
        if (field != v) field = v, changed = true;
    };
    set(p->scaleType, s->scaleType);
    set(p->mode, s->orientationMode);
    set(p->tile, s->tile);
    set(p->tiling, s->largeFormatTiling);
    set(p->center, s->centre);
    set(p->merge, s->merge);
    set(p->bilevel, s->colourMode);
    set(p->ditherValue, s->ditherValue);
    set(p->thresholdValue, s->thresholdValue);
    set(p->banner, s->banner);
    set(p->colorManagement, s->colourManagement);
    if (Differs(p->selectedColorProfile, s->colourProfile)) {
        Copy(p->selectedColorProfile, sizeof p->selectedColorProfile, s->colourProfile);
        changed = true;
    }
    // The work is done on a copy, so the stored watermark is untouched if an allocation below
    // fails. The copy shares its text pointers with the store until they are replaced.
    CFG_WatermarkSettings copy = *w;
    bool wChanged = false;
    if (copy.bannerFontHeight.unit != s->bannerFontHeight.unit || copy.bannerFontHeight.value != s->bannerFontHeight.value) {
        copy.bannerFontHeight.unit = s->bannerFontHeight.unit;
        copy.bannerFontHeight.value = s->bannerFontHeight.value;
        wChanged = true;
    }
    if (Differs(copy.bannerFont, s->bannerFont)) {
        Copy(copy.bannerFont, sizeof copy.bannerFont, s->bannerFont);
        wChanged = true;
    }
    // Texts are sorted by their position field, not by slot, and are only borrowed from the state.
    char* texts[6] = {};
    for (const auto& b : s->bannerTexts)
        if (b.position >= 0 && b.position < 6 && b.text) texts[b.position] = b.text;
    for (int k = 0; k < 6; ++k)
        if (Differs(copy.banner[k], texts[k])) {
            // the store adopts the record's texts: it gets its own copy, the state keeps its
            char* own = nullptr;
            // A text removed from the state leaves own null, which clears that position.
            if (texts[k]) {
                const size_t n = strlen(texts[k]) + 1;
                own = static_cast<char*>(RMM_Alloc(1, n));
                if (!own) return -1;
                memcpy(own, texts[k], n);
            }
            copy.banner[k] = own;
            wChanged = true;
        }
    // Both records are stored together even if only one of them changed.
    if (changed || wChanged) {
        CFG_PrintSettings pcopy = *p;
        CFG_SetDefaults(CFG_PRINT, &pcopy, 1);
        CFG_SetDefaults(CFG_WATERMARK, &copy, 1);
    }
    return 1;
}

// Clearing each pointer lets this be called twice, or before DestroyState, without a double free.
VX_EXPORT int32_t iPRN_DeleteBannerInfo(PrintState* s) {
    if (!s) return 1;
    for (auto& b : s->bannerTexts) {
        if (b.text) RMM_Free(b.text);
        b.text = nullptr;
    }
    return 1;
}

// Zero means no state, an unknown id or an empty value. For 102 the result points into the state
// and lasts only as long as it does.
VX_EXPORT VXLPARAM iPRN_GetPrintDocwinProperty(OBJ_Object* state, int32_t id) {
    PrintState* s = StateOf(state);
    if (!s) return 0;
    switch (id) {
    case 30: return VXLPARAM(s->bannerLayer);
    case 102: return VXLPARAM(&s->windowGui);
    case 109: return VXLPARAM(s->windowGui.hwnd);
    case 111: return VXLPARAM(s->windowGui.dc);
    default: return 0;
    }
}


VX_END_DECLS
