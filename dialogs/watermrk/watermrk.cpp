// The watermark record and its two dialogs: a colour watermark, or a stamp in a grey of
// chosen intensity; both with six margin texts and one text across the page.
#include <cstdio>
#include <cstring>

#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "stamp_text.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
namespace st = vx::dlg::stamp;

enum : int32_t {
    kHelpId = 1221, kTitleWatermark = 774, kTitleStamp = 2796, kFace = 6202, kType = 6237, kLanguage = 6239,
    kColour = 6204, kSwatch = 6205, kLowLabel = 6233, kHighLabel = 6234, kSlider = 6235, kSizeSpin = 6207,
    kSizeEdit = 6208, kSizeUnits = 6209, kAcross = 6225, kDownward = 6226, kUpward = 6227, kCodes = 6230,
    kInsert = 6231, kHelp = 9, kUnitMask = 287, kColourKind = 1, kStampKind = 2, kUiColourWatermark = 1053,
};
enum : uint32_t { kTextsOf = 6 };
// The order matches record->texts: entry k shows and reads texts[k], so 6216 holds texts[2]. The
// closing 0 ends the walk in IsEdit, and no real control may have that id.
const int32_t kMargins[] = {6212, 6214, 6216, 6219, 6221, 6223, 0};
const int32_t kAllEdits[] = {6212, 6214, 6216, 6219, 6221, 6223, kAcross, 0};
const st::FontControls kFont{kFace, 6201, kType, 6236, kLanguage, 6238, kAllEdits};

// One global state serves both dialogs, so only one can be open at a time. The record is borrowed
// from the caller for the length of the call. The size is edited here and reaches the record in
// Accept.
struct WatermarkState {
    WatermarkInfo* record = nullptr;
    MPL_Meas size{};
    st::FontChoice font{};
    bool changed = false;
    int32_t lastEdit = 0;
} g_watermark;

bool IsEdit(int32_t id) {
    for (const int32_t* e = kAllEdits; *e; ++e)
        if (*e == id) return true;
    return id == kSizeEdit;
}

// Any style but kColourKind counts as a stamp, the same test that picks the template in
// iDLG_WatermarkDialog; the two must agree or Open would fill controls the template lacks. The
// record must be set before this is called.
bool IsStamp() { return g_watermark.record->style != kColourKind; }

CFG_WatermarkSettings* Settings() { return static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0)); }

// The slide bar in the gap between its two end labels.
void MakeSlider(VXHANDLE d, uint32_t colour) {
    ow::Rect low{}, high{};
    ow::HWND a = ow::GetDlgItem(d, kLowLabel), b = ow::GetDlgItem(d, kHighLabel);
    if (!a || !b || !ow::GetWindowRect(a, &low) || !ow::GetWindowRect(b, &high)) return;
    ow::Point lowTL{low.left, low.top}, lowBR{low.right, low.bottom}, highTL{high.left, high.top},
        highBR{high.right, high.bottom};
    // Window rectangles come in screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    ow::ScreenToClient(d, &lowTL);
    ow::ScreenToClient(d, &lowBR);
    ow::ScreenToClient(d, &highTL);
    ow::ScreenToClient(d, &highBR);
    // Three pixels stay free at each end: with the low label ending at 60 and the high one
    // starting at 200, the bar starts at 63 and is 134 wide, so it ends at 197.
    ow::HWND s = ow::CreateWindowEx(0, oc::kTrackbar, "", ow::WS_CHILD | ow::WS_VISIBLE | ow::WS_TABSTOP | oc::TBS_NOTICKS,
                                    lowBR.x + 3, lowTL.y - 1, highTL.x - lowBR.x - 6, highBR.y - lowTL.y + 7, d,
                                    uintptr_t(kSlider), dlg_GetInstance(), nullptr);
    if (!s) return;
    // The low word is the minimum and the high word the maximum, so positions run from 5 to 100.
    // Black opens at 100 and white at 5.
    ow::SendMessage(s, oc::TBM_SETRANGE, 1, intptr_t((100 << 16) | 5));
    ow::SendMessage(s, oc::TBM_SETPAGESIZE, 0, 5);
    ow::SendMessage(s, oc::TBM_SETPOS, 1, st::IntensityOf(colour));
}

// Gives -1 when there is no slide bar, as in the colour watermark or when MakeSlider gave up. No
// real position is negative, so Accept takes that as leaving the colour alone.
int32_t SliderPosition(VXHANDLE d) {
    ow::HWND s = ow::GetDlgItem(d, kSlider);
    return s ? int32_t(ow::SendMessage(s, oc::TBM_GETPOS, 0, 0)) : -1;
}

void Open(VXHANDLE d) {
    static const int32_t labels[][2] = {{1, 377}, {2, 151}, {9, 314}, {6200, 2792}, {6201, 678}, {6236, 3545},
                                        {6238, 3546}, {6206, 673}, {6210, 412}, {6211, 405}, {6213, 398},
                                        {6215, 408}, {6217, 396}, {6218, 405}, {6220, 398}, {6222, 408},
                                        {6224, 770}, {6226, 2711}, {6227, 2712}, {6228, 780}, {6231, 404},
                                        {0, 0}};
    DLG_DialogStart start{kHelpId, 0, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    WatermarkInfo& r = *g_watermark.record;
    // The font comes first because the character set it yields is needed below to show the texts.
    st::OpenFont(d, kFont, r.font, &g_watermark.font);
    g_watermark.size = {r.units, r.size};
    dlg_FillUnitsCombo(d, kSizeUnits, kUnitMask);
    if (MPL_Map* map = MPL_AllocMap()) {
        dlg_SetMeasureField(d, kSizeEdit, &g_watermark.size, map);
        // Showing the size is no edit of it.
        dlg_TrackMeasureEdit(d, kSizeEdit, &g_watermark.size, nullptr, nullptr, map, os::controls::EN_SETFOCUS, 0);
        MPL_FreeMap(map);
    }
    if (!IsStamp()) {
        dlg_SetWindowTextId(d, kTitleWatermark);
        dlg_SetControlTextId(d, 6203, 649);
        dlg_FillColourCombo(d, kColour, nullptr);
        dlg_SetColourCombo(d, kColour, uint32_t(r.colour));
        dlg_DrawColourSwatch(d, kSwatch, uint32_t(r.colour), nullptr);
    } else {
        dlg_SetWindowTextId(d, kTitleStamp);
        dlg_SetControlTextId(d, 6232, 2772);
        dlg_SetControlTextId(d, kLowLabel, 2773);
        dlg_SetControlTextId(d, kHighLabel, 2774);
        MakeSlider(d, uint32_t(r.colour));
    }
    od::SetDlgItemText(d, kAcross, "");
    od::CheckRadioButton(d, kDownward, kUpward, kDownward);
    const uint8_t set = g_watermark.font.charset;
    for (int k = 0; k < 6; ++k) st::ShowText(d, kMargins[k], set, r.texts[k]);
    // The downward text is shown first and the upward one replaces it, so a record with both, say
    // "DOWN" and "UP", opens with "UP" and the upward radio checked.
    if (r.texts[6][0]) st::ShowText(d, kAcross, set, r.texts[6]);
    if (r.texts[7][0]) {
        st::ShowText(d, kAcross, set, r.texts[7]);
        od::CheckRadioButton(d, kDownward, kUpward, kUpward);
    }
    st::FillFieldCodes(d, kCodes);
    // This must stay last: filling the edits can send EN_CHANGE, which Command counts as a change,
    // and OK would then rewrite a record the user never touched.
    g_watermark.changed = false;
}

// One event of the size field; true when the size changed.
bool SizeEvent(VXHANDLE d, int32_t control, int32_t code) {
    MPL_Map* map = MPL_AllocMap();
    if (!map) return false;
    MPL_Meas low{}, high{};
    // The limits depend on the unit now chosen, so they are worked out anew for each event. In
    // unit 12, for example, a typed 25 ends as 20.
    st::SizeLimits(g_watermark.size.unit, true, &low, &high);
    int32_t r = 0;
    if (control == kSizeEdit) r = dlg_TrackMeasureEdit(d, kSizeEdit, &g_watermark.size, &low, &high, map, code, 0);
    else if (control == kSizeUnits) r = dlg_ReadMeasureUnits(d, kSizeEdit, &g_watermark.size, map, code);
    else if (code == ow::SB_LINEUP || code == ow::SB_LINEDOWN)
        r = dlg_StepMeasureField(d, kSizeEdit, &g_watermark.size, &low, &high, map, code == ow::SB_LINEUP ? 0 : 1, 0);
    MPL_FreeMap(map);
    return r != 0;
}

void Accept(VXHANDLE d) {
    WatermarkInfo& r = *g_watermark.record;
    // OK can arrive while the size edit still has the focus, so its loss of focus is played here
    // to take in and limit the typed number before the size is stored.
    if (SizeEvent(d, kSizeEdit, oc::EN_KILLFOCUS)) g_watermark.changed = true;
    // Slider positions are compared, not colours, because the conversion does not round-trip:
    // 0x808080 opens at 49, though position 50 is what gives 0x808080. Comparing colours would see
    // a move where there was none.
    const bool slid = IsStamp() && SliderPosition(d) >= 0 && SliderPosition(d) != st::IntensityOf(uint32_t(r.colour));
    // Without a change the record keeps every byte except the result, including two across texts
    // that the dialog can't show together.
    if (g_watermark.changed || slid) {
        st::WriteFont(d, kFont, r.font, int32_t(sizeof r.font));
        if (IsStamp() && SliderPosition(d) >= 0) r.colour = int32_t(st::ColourOf(SliderPosition(d)));
        const uint8_t set = st::ChosenCharset(d, kFont);
        for (int k = 0; k < 6; ++k) st::ReadText(d, kMargins[k], set, r.texts[k]);
        // Both across texts are emptied before one is read back, so at most one survives. With the
        // upward radio checked, texts[7] gets the edit's text and texts[6] stays empty.
        r.texts[6][0] = r.texts[7][0] = 0;
        if (od::IsDlgButtonChecked(d, kDownward) == oc::BST_CHECKED) st::ReadText(d, kAcross, set, r.texts[6]);
        else if (od::IsDlgButtonChecked(d, kUpward) == oc::BST_CHECKED) st::ReadText(d, kAcross, set, r.texts[7]);
        r.units = g_watermark.size.unit;
        r.size = g_watermark.size.value;
    }
    r.result = 1;
}

void Command(VXHANDLE d, int32_t id, int32_t code) {
    WatermarkInfo& r = *g_watermark.record;
    // Clicking Insert moves the focus to the button first. Leaving 6212 therefore stores 6212
    // here, and the click that follows finds it as the target. It stands before the switch so that
    // it holds for edits with a case of their own too.
    if (code == oc::EN_KILLFOCUS && IsEdit(id)) g_watermark.lastEdit = id;
    switch (id) {
    case kFace:
        if (code == oc::CBN_SELCHANGE) g_watermark.changed = true;
        return;
    case kType:
        if (code == oc::CBN_SELCHANGE) {
            st::FontTypeStep(d, kFont, &g_watermark.font);
            g_watermark.changed = true;
        }
        return;
    case kLanguage:
        if (code == oc::CBN_SELCHANGE) {
            st::LanguageGroupStep(d, kFont, &g_watermark.font);
            g_watermark.changed = true;
        }
        return;
    case kColour: {
        uint32_t colour = uint32_t(r.colour);
        if (code == oc::CBN_SELCHANGE && dlg_ReadColour(d, kColour, kSwatch, &colour, nullptr, 1) && colour != uint32_t(r.colour)) {
            // The colour goes into the record at once, not in Accept, because WM_PAINT redraws the
            // swatch from the record.
            r.colour = int32_t(colour);
            dlg_DrawColourSwatch(d, kSwatch, colour, nullptr);
            g_watermark.changed = true;
        }
        return;
    }
    case kSizeEdit:
    case kSizeUnits:
        if (SizeEvent(d, id, code)) g_watermark.changed = true;
        return;
    case kDownward:
    // Any notification from a radio counts, even for the one already checked; Accept then keeps
    // only the checked direction's text.
    case kUpward: g_watermark.changed = true; return;
    case kInsert:
        // While no edit has lost the focus yet, lastEdit is 0 and no edit's text changes.
        st::InsertFieldCode(d, kCodes, g_watermark.lastEdit);
        g_watermark.changed = true;
        return;
    case vx::dlg::kIdOk:
        Accept(d);
        od::EndDialog(d, 1);
        return;
    case vx::dlg::kIdCancel:
        r.result = 2;
        // OK and Cancel both end with 1, so the dialog's return value can't tell them apart; the
        // record's result does, 1 for OK and 2 for Cancel.
        od::EndDialog(d, 1);
        return;
    case kHelp: ow::PostMessage(COM_GetFrameWnd(), 2224, 60, 0); return;
    default:
        if (code == oc::EN_CHANGE && IsEdit(id)) g_watermark.changed = true;
        return;
    }
}

char* CopyText(const char* text) {
    // The copy is cut to DLG_EXT_TEXT - 1 characters, and the bounded length keeps the read inside
    // a text field that has no terminator.
    const size_t n = strnlen(text, DLG_EXT_TEXT - 1);
    char* block = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (!block) return nullptr;
    std::memcpy(block, text, n);
    block[n] = 0;
    return block;
}

} // namespace

DLG_ENTRY VXLPARAM dlg_WatermarkDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    // WM_INITDIALOG bypasses the help handling so that the record is always taken over before
    // anything else needs it.
    if (m != od::WM_INITDIALOG && dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        g_watermark.record = reinterpret_cast<WatermarkInfo*>(lp);
        if (g_watermark.record) Open(d);
        return 1;
    case ow::WM_PAINT:
        if (g_watermark.record && !IsStamp())
            dlg_DrawColourSwatch(d, kSwatch, uint32_t(g_watermark.record->colour), nullptr);
        return 0;
    // Moving the slide bar needs no work here, since Accept reads its final position.
    case ow::WM_HSCROLL: return 1;
    case ow::WM_VSCROLL:
        if (g_watermark.record && lp && ow::GetDlgCtrlID(VXHANDLE(lp)) == kSizeSpin &&
            SizeEvent(d, kSizeSpin, int32_t(wp & 0xFFFF)))
            g_watermark.changed = true;
        return 1;
    case ow::WM_COMMAND:
        // Controls can send commands before WM_INITDIALOG has set the record; Command would
        // dereference a null pointer.
        if (!g_watermark.record) return 0;
        Command(d, int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF));
        return 1;
    default: return 0;
    }
}

DLG_ENTRY int32_t iDLG_InitWatermarkInfo(WatermarkInfo* record) {
    if (!record) return -1;
    for (auto& t : record->texts) t[0] = 0;
    // The result starts as cancelled, so a record that never went through OK doesn't read as
    // accepted.
    record->result = 2;
    record->style = kColourKind;
    std::snprintf(record->font, sizeof record->font, "%s", "Times New Roman");
    record->units = MPL_UNIT_POINTS;
    record->size = 10.0;
    record->colour = 0x008080;
    return 0;
}

DLG_ENTRY int32_t iDLG_CfgToWatermark(WatermarkInfo* record) {
    if (!record) return -1;
    // The settings are fetched before the record is cleared, so a failure leaves the caller's
    // record as it was.
    const CFG_WatermarkSettings* s = Settings();
    if (!s) return -1;
    std::memset(record, 0, sizeof *record);
    record->style = CFG_UIconfigured(kUiColourWatermark) ? kColourKind : kStampKind;
    std::snprintf(record->font, sizeof record->font, "%s", s->font);
    // One copy fills both units and size, so these two fields must stay adjacent and laid out like
    // CFG_Measure. iDLG_WatermarkToCfg relies on the same layout.
    std::memcpy(&record->units, &s->fontSize, sizeof(CFG_Measure));
    record->colour = int32_t(s->colour);
    // At most one text across the page comes out of the settings: a set seventh (top to
    // bottom) drops the eighth.
    for (int k = 0; k < 8; ++k)
        if (s->messages[k] && !(k == 7 && s->messages[6]))
            std::snprintf(record->texts[k], DLG_EXT_TEXT, "%s", s->messages[k]);
    return 0;
}

DLG_ENTRY int32_t iDLG_WatermarkToCfg(WatermarkInfo* record) {
    if (!record) return -1;
    CFG_WatermarkSettings* s = Settings();
    if (!s) return -1;
    CFG_WatermarkSettings next = *s;
    CFG_DeleteWatermarkInfo(&next);
    std::snprintf(next.font, sizeof next.font, "%s", record->font);
    std::memcpy(&next.fontSize, &record->units, sizeof(CFG_Measure));
    next.colour = uint32_t(record->colour);
    // Empty texts get no block, and hasMessages is set only once a copy has succeeded.
    for (int k = 0; k < 8; ++k)
        if (record->texts[k][0] && (next.messages[k] = CopyText(record->texts[k]))) next.hasMessages = 1;
    CFG_SetDefaults(CFG_WATERMARK, &next, 0);
    return 0;
}

DLG_ENTRY int32_t iDLG_WatermarkDialog(COM_GUI* gui, WatermarkInfo* record) {
    if (!gui || !record) return -1;
    // The last edit outlives the reset, so Insert in a newly opened dialog can go to the edit left
    // last in the previous one.
    const int32_t lastEdit = g_watermark.lastEdit;
    g_watermark = WatermarkState{};
    g_watermark.lastEdit = lastEdit;
    const char* name = record->style == kColourKind ? "WATERMARK" : "WATERMARK_STAMP";
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), name, gui->hwnd, dlg_WatermarkDialogProc,
                                            VXLPARAM(record));
    // The record belongs to the caller, so the pointer is dropped as soon as the modal call
    // returns; a late message then finds null and does nothing.
    g_watermark.record = nullptr;
    if (r == -1) {
        MSG_DispError_Named(-1, -1, vx::dlg::kMsgTemplateFailed, VXLPARAM(name), 0, __FILE__, __LINE__);
        return -1;
    }
    return 0;
}
