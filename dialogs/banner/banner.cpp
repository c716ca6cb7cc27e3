// The banner record and its dialog: six margin texts with a font and a size, kept in the
// WATERMARK settings beside the watermark.
#include <cstdio>
#include <cstring>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "stamp_text.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/rmm.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
namespace st = vx::dlg::stamp;

enum : int32_t {
    kHelpId = 1133, kTitle = 397, kSizeSpin = 4779, kSizeEdit = 4780, kSizeUnits = 4781, kFace = 4772,
    kType = 4773, kLanguage = 4774, kCodes = 4784, kInsert = 4783, kHelp = 9, kUnitMask = 31,
};
const int32_t kEdits[] = {4705, 4706, 4707, 4708, 4709, 4710, 0};
const st::FontControls kFont{kFace, 4746, kType, 4747, kLanguage, 4748, kEdits};

struct BannerState {
    BannerInfo* record = nullptr;
    MPL_Meas size{};
    st::FontChoice font{};
    int32_t lastEdit = 0;
} g_banner;

bool IsEdit(int32_t id) {
    for (const int32_t* e = kEdits; *e; ++e)
        if (*e == id) return true;
    return id == kSizeEdit;
}

CFG_WatermarkSettings* Settings() { return static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0)); }

void Open(VXHANDLE d) {
    static const int32_t labels[][2] = {{1, 377}, {2, 151}, {9, 314}, {4778, 673}, {4746, 678}, {4747, 3545},
                                        {4748, 3546}, {4791, 412}, {4740, 405}, {4741, 398}, {4742, 408},
                                        {4792, 396}, {4743, 405}, {4744, 398}, {4745, 408}, {4785, 418},
                                        {4783, 404}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    BannerInfo& r = *g_banner.record;
    st::OpenFont(d, kFont, r.font, &g_banner.font);
    for (int k = 0; k < 6; ++k) st::ShowText(d, kEdits[k], g_banner.font.charset, r.texts[k]);
    st::FillFieldCodes(d, kCodes);
    g_banner.size = {r.units, r.size};
    dlg_FillUnitsCombo(d, kSizeUnits, kUnitMask);
    if (MPL_Map* map = MPL_AllocMap()) {
        dlg_SetMeasureField(d, kSizeEdit, &g_banner.size, map);
        // Showing the size is no edit of it.
        dlg_TrackMeasureEdit(d, kSizeEdit, &g_banner.size, nullptr, nullptr, map, os::controls::EN_SETFOCUS, 0);
        MPL_FreeMap(map);
    }
}

// One event of the size field: the limits follow the unit it has now.
void SizeEvent(VXHANDLE d, int32_t control, int32_t code) {
    MPL_Map* map = MPL_AllocMap();
    if (!map) return;
    MPL_Meas low{}, high{};
    st::SizeLimits(g_banner.size.unit, false, &low, &high);
    if (control == kSizeEdit) dlg_TrackMeasureEdit(d, kSizeEdit, &g_banner.size, &low, &high, map, code, 0);
    else if (control == kSizeUnits) dlg_ReadMeasureUnits(d, kSizeEdit, &g_banner.size, map, code);
    else if (control == kSizeSpin && (code == ow::SB_LINEUP || code == ow::SB_LINEDOWN))
        dlg_StepMeasureField(d, kSizeEdit, &g_banner.size, &low, &high, map, code == ow::SB_LINEUP ? 0 : 1, 0);
    MPL_FreeMap(map);
}

void Accept(VXHANDLE d) {
    BannerInfo& r = *g_banner.record;
    // The size edit may still hold a value typed but not yet taken.
    SizeEvent(d, kSizeEdit, oc::EN_KILLFOCUS);
    r.result = 1;
    st::WriteFont(d, kFont, r.font, int32_t(sizeof r.font));
    const uint8_t set = st::ChosenCharset(d, kFont);
    for (int k = 0; k < 6; ++k) st::ReadText(d, kEdits[k], set, r.texts[k]);
    r.units = g_banner.size.unit;
    r.size = g_banner.size.value;
}

int32_t Command(VXHANDLE d, int32_t id, int32_t code) {
    if (code == oc::EN_KILLFOCUS && IsEdit(id)) g_banner.lastEdit = id;
    switch (id) {
    case kFace: return 1;
    case kType:
        if (code == oc::CBN_SELCHANGE) st::FontTypeStep(d, kFont, &g_banner.font);
        return 1;
    case kLanguage:
        if (code == oc::CBN_SELCHANGE) st::LanguageGroupStep(d, kFont, &g_banner.font);
        return 1;
    case kSizeEdit:
    case kSizeUnits: SizeEvent(d, id, code); return 1;
    case kInsert: st::InsertFieldCode(d, kCodes, g_banner.lastEdit); return 1;
    case vx::dlg::kIdOk:
        Accept(d);
        od::EndDialog(d, 1);
        return 1;
    case vx::dlg::kIdCancel:
        g_banner.record->result = 2;
        od::EndDialog(d, 1);
        return 1;
    case kHelp: ow::PostMessage(COM_GetFrameWnd(), 2224, 60, 0); return 1;
    default: return IsEdit(id) ? 1 : 0;
    }
}

} // namespace

DLG_ENTRY VXLPARAM dlg_BannerDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (m != od::WM_INITDIALOG && dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        g_banner.record = reinterpret_cast<BannerInfo*>(lp);
        if (g_banner.record) Open(d);
        return 1;
    case ow::WM_COMMAND:
        if (!g_banner.record) return 0;
        return Command(d, int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF));
    case ow::WM_VSCROLL:
        if (g_banner.record && lp && ow::GetDlgCtrlID(VXHANDLE(lp)) == kSizeSpin)
            SizeEvent(d, kSizeSpin, int32_t(wp & 0xFFFF));
        return 1;
    default: return 0;
    }
}

DLG_ENTRY int32_t iDLG_InitBannerInfo(BannerInfo* record) {
    if (!record) return -1;
    for (auto& t : record->texts) t[0] = 0;
    record->result = 2;
    std::snprintf(record->font, sizeof record->font, "%s", "Times New Roman");
    record->units = MPL_UNIT_POINTS;
    record->size = 10.0;
    return 0;
}

DLG_ENTRY int32_t iDLG_PrintToBanner(BannerInfo* record) {
    if (!record) return -1;
    const CFG_WatermarkSettings* s = Settings();
    if (!s) return -1;
    record->result = 2;
    for (int k = 0; k < 6; ++k) {
        record->texts[k][0] = 0;
        if (s->banner[k]) std::snprintf(record->texts[k], DLG_EXT_TEXT, "%s", s->banner[k]);
    }
    std::snprintf(record->font, sizeof record->font, "%s", s->bannerFont);
    static_assert(sizeof(CFG_Measure) == 16);
    std::memcpy(&record->units, &s->bannerFontHeight, sizeof(CFG_Measure));
    return 0;
}

DLG_ENTRY int32_t iDLG_BannerToPrint(BannerInfo* record) {
    if (!record) return -1;
    const CFG_WatermarkSettings* s = Settings();
    if (!s) return -1;
    CFG_WatermarkSettings next = *s;
    bool changed = false;
    if (next.bannerFontHeight.unit != record->units || next.bannerFontHeight.value != record->size) {
        std::memcpy(&next.bannerFontHeight, &record->units, sizeof(CFG_Measure));
        changed = true;
    }
    char font[sizeof next.bannerFont];
    std::snprintf(font, sizeof font, "%s", record->font);
    if (std::strcmp(font, next.bannerFont) != 0) {
        std::memcpy(next.bannerFont, font, sizeof font);
        changed = true;
    }
    for (int k = 0; k < 6; ++k) {
        const char* text = record->texts[k];
        const size_t n = strnlen(text, DLG_EXT_TEXT - 1);
        if (next.banner[k] && std::strlen(next.banner[k]) == n && std::memcmp(next.banner[k], text, n) == 0) continue;
        // The store frees the block it held once it takes the new record.
        char* block = static_cast<char*>(RMM_Alloc(n + 1, 1));
        if (block) {
            std::memcpy(block, text, n);
            block[n] = 0;
        }
        next.banner[k] = block;
        changed = true;
    }
    if (changed) CFG_SetDefaults(CFG_WATERMARK, &next, 1);
    return 0;
}

DLG_ENTRY int32_t iDLG_BannerInfo(COM_GUI* gui, BannerInfo* record) {
    if (!gui || !record) return -1;
    // The remembered edit outlives a run, as the dialog's module word does.
    const int32_t lastEdit = g_banner.lastEdit;
    g_banner = BannerState{};
    g_banner.lastEdit = lastEdit;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "BANNER", gui->hwnd, dlg_BannerDialogProc,
                                            VXLPARAM(record));
    g_banner.record = nullptr;
    return r == -1 ? -1 : 0;
}
