// The tool page table, the page masks of the three kinds of run and the run's page list.
#include <cstring>

#include "parmsdlg.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

// In list order (Cut/copy before Paste). Polyline needs its own feature and Line's.
const ToolPageRow kToolPages[22] = {
    {"DLG_GLOBALPARMS_DLG", nullptr, 510, 636, kKindGlobal, 31, 1014, 0, 1176},
    {"DLG_LINEPARMS_DLG", nullptr, 515, 641, 5, 0, 1035, 0, 1123},
    {"DLG_ARCPARMS_DLG", nullptr, 501, 627, 4, 1, 1034, 0, 1154},
    {"DLG_ARROWPARMS_DLG", "DLG_ARROWPARMS_NOFILL_DLG", 502, 628, 7, 2, 1033, 0, 1155},
    {"DLG_BOXPARMS_DLG", "DLG_BOXPARMS_NOFILL_DLG", 503, 629, 3, 3, 1032, 0, 1156},
    {"DLG_CIRCLEPARMS_DLG", "DLG_CIRCLEPARMS_NOFILL_DLG", 504, 630, 14, 4, 1031, 0, 1157},
    {"DLG_ELLIPSEPARMS_DLG", "DLG_ELLIPSEPARMS_NOFILL_DLG", 507, 633, 6, 5, 1030, 0, 1158},
    {"DLG_SKETCHPARMS_DLG", nullptr, 521, 645, 17, 6, 1029, 0, 1159},
    {"DLG_POLYLINEPARMS_DLG", nullptr, 519, 644, 8, 7, 1028, 1035, 1160},
    {"DLG_POLYGONPARMS_DLG", "DLG_POLYGONPARMS_NOFILL_DLG", 518, 643, 9, 8, 1027, 0, 1161},
    {"DLG_HIGHLIGHTPENPARMS_DLG", nullptr, 512, 639, 19, 9, 1026, 0, 1162},
    {"DLG_HIGHLIGHTAREAPARMS_DLG", nullptr, 511, 638, kKindHighlightArea, 10, 1025, 0, 1163},
    {"DLG_DIMENSIONPARMS_DLG", "DLG_DIMENSIONPARMS_NOFILL_DLG", 506, 632, 13, 11, 1024, 0, 1129},
    {"DLG_TEXTPARMS_DLG", nullptr, 527, 648, 10, 12, 1023, 0, 1140},
    {"DLG_ANNOPARMS_DLG", nullptr, 500, 626, 11, 13, 1022, 0, 1164},
    {"DLG_SYMBOLPARMS_DLG", nullptr, 523, 646, 2, 14, 1020, 0, 1165},
    {"DLG_HOTSPOTPARMS_DLG", "DLG_HOTSPOTPARMS_NOFILL_DLG", 513, 640, 96, 15, 1017, 0, 1166},
    {"DLG_ICONPARMS_DLG", nullptr, 513, 315, 24, 16, 1017, 0, 1220},
    {"DLG_ERASEPENPARMS_DLG", nullptr, 520, 635, 18, 17, 1021, 0, 1174},
    {"DLG_ERASEAREAPARMS_DLG", nullptr, 508, 634, kKindEraseArea, 18, 1019, 0, 1175},
    {"DLG_CUTCOPYPARMS_DLG", nullptr, 505, 631, kKindCutCopy, 20, 1015, 0, 1143},
    {"DLG_PASTEPARMS_DLG", "DLG_PASTEPARMS_NOFILL_DLG", 517, 642, 12, 19, 1016, 0, 1138},
};

namespace {

constexpr int32_t kFillFeature = 1018;
// Index of the arrow row in kToolPages, counted from 0; it has to follow if rows are moved.
constexpr int32_t kArrowRow = 3;
// More than the table's 22 rows, so at least one zeroed entry is left to end the list.
constexpr int32_t kMaxPages = 32;

// The page (by its mask bit) that each bit of a selection's kind mask asks for; -1 none.
constexpr int8_t kKindPage[32] = {
    0, 1, 2, 7, 6, 17, 9, 4,      // line, arc, arrow, polyline, sketch, rubout, highlighter, circle
    5, 3, 8, 18, 10, 19, 12, 13,  // ellipse, box, polygon, erase area, highlight area, paste, text, annotation
    -1, -1, -1, -1, -1, 16, -1, 5,  // 21 icon, 23 ellipse
    -1, -1, 3, 8, 4, -1, -1, -1,    // 26 box variant, 27 polygon variant, 28 circle variants
};

} // namespace

// Bits 0 and 9 ask for pages 0 and 3, which gives 0x9. With two pages the Global bit is added, for
// 0x80000009, while counted stays at 2.
uint32_t dlg_KindMaskToPageMask(uint32_t kindMask, int32_t* counted) {
    uint32_t pages = 0;
    int32_t n = 0;
    for (int bit = 0; bit < 32; ++bit) {
        // Bits without a page are dropped here, before their -1 could be used as a shift count.
        if (!(kindMask & (1u << bit)) || kKindPage[bit] < 0) continue;
        const uint32_t page = 1u << kKindPage[bit];
        // Several kinds can share a page: bits 9 and 26 both mean page 3, which counts once.
        if (pages & page) continue;
        pages |= page;
        ++n;
    }
    // Bit 31 is the Global page, offered only if there are at least two pages for it to act on.
    if (n > 1) pages |= 1u << 31;
    if (counted) *counted = n;
    return pages;
}

uint32_t dlg_LayerPageMask(int32_t command, int32_t layerKind) {
    // Bits 17 to 20: erase pen, erase area, paste and cut/copy. The 0x4000 below is bit 14, the
    // symbol page alone.
    if (command == kCmdEditPrefs) return 0x1E0000;
    if (command != kCmdToolPrefs) return 0x4000;
    switch (layerKind) {
    case 3:
    // Global plus bits 0 to 12 and 14, so without annotation and hotspot.
    case 11: return 0x80005FFF;
    // Global, arrow, highlight pen, highlight area, text and annotation.
    case 4: return 0x80003604;
    // Global, line, arc, arrow, sketch, polyline and hotspot.
    case 6: return 0x800080C7;
    // The same as 0x80005FFF but without bit 10, the highlight area.
    case 7: return 0x80005BFF;
    // Global and bits 0 to 15. The Icon page, bit 16, is in none of these masks and comes only
    // from a selection's kind mask.
    default: return 0x8000FFFF;
    }
}

// The fallback differs from the layer's: an unlisted command gets the erase, paste and cut/copy
// pages here, not the symbol page.
uint32_t dlg_GlobalPageMask(int32_t command) {
    switch (command) {
    case kCmdCutCopyOnly: return 0x100000;
    case kCmdLoadSymbol: return 0x4000;
    case kCmdToolPrefs: return 0x8000FFFF;
    default: return 0x1E0000;
    }
}

const ToolPageRow* dlg_ToolPageRow(const ToolPageEntry* e) {
    if (!e || !e->templateName) return nullptr;
    for (const ToolPageRow& r : kToolPages)
        if (r.kind == e->host[0] && r.icon == e->iconId && r.name == e->title) return &r;
    return nullptr;
}

// Returns 0 if at least one page was listed, and -1 if the allocation failed or no page passed the
// mask and feature tests. In the latter case q still owns the list, so callers free it either way.
int32_t dlg_BuildToolPageList(ToolParmsRequest* q, uint32_t mask) {
    auto* list = static_cast<ToolPageEntry*>(RMM_AllocName(kMaxPages, sizeof(ToolPageEntry), __FILE__, __LINE__));
    q->pages = list;
    if (!list) return -1;
    std::memset(list, 0, kMaxPages * sizeof(ToolPageEntry));
    const bool fill = CFG_UIconfigured(kFillFeature) != 0;
    int32_t n = 0;
    for (int32_t i = 0; i < 22; ++i) {
        const ToolPageRow& r = kToolPages[i];
        if (!(mask & (1u << r.maskBit)) || !CFG_UIconfigured(r.feature)) continue;
        if (r.feature2 && !CFG_UIconfigured(r.feature2)) continue;
        // The no-fill template is used only if fill is not configured and the row has one.
        const char* name = fill || !r.noFill ? r.fill : r.noFill;
        // Arrow is the one page with templates of its own for a selection; they replace the name
        // chosen above.
        if (i == kArrowRow && q->mode == kModeObject)
            name = fill ? "DLG_ARROWPARMS_OBJECT_DLG" : "DLG_ARROWPARMS_NOFILL_OBJECT_DLG";
        list[n++] = ToolPageEntry{name, r.icon, r.name, {r.kind, 0}, {}};
    }
    if (!n) return -1;
    // The row after the last is all zero already: the list's end.
    q->current = 0;
    if (q->mode == kModeLayer) {
        int32_t code = q->toolCode;
        // Clears the low three bits of codes 65 to 239, so that variants find their base page: 99
        // becomes 96, the hotspot page.
        if (code > 64 && code < 240) code &= ~7;
        // If no page matches the tool, the dialog opens at the first one.
        for (int32_t i = 0; i < n; ++i)
            if (list[i].host[0] == code) {
                q->current = i;
                break;
            }
    }
    return 0;
}

void dlg_FreeToolPageList(ToolParmsRequest* q) {
    if (q->pages) RMM_Free(q->pages);
    // Clearing the pointer makes a second call harmless.
    q->pages = nullptr;
}
