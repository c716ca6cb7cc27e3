// The Stamp page: the watermark's three top texts, one text across the page in one of two
// directions, three bottom texts, font, colour and whether it is drawn over the content.
// The settings are written only when the page changed.
#include <cstring>

#include "cdl_app.h"
#include "os/controls.h"
#include "print_pages.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

namespace {
// top left, centre, right, bottom left, centre, right; the across text is edit 1011
constexpr int32_t kEdits[6] = {1003, 5039, 5040, 1007, 5041, 5042};
constexpr int32_t kAcross = 1011, kTopToBottom = 1010, kBottomToTop = 1009, kUnder = 5172, kOver = 5173;
constexpr int32_t kOn = 9102, kGroup = 9103, kHelp = 1253;
// All three buttons edit the page's single font, and the three samples below show the same string.
constexpr int32_t kFonts[3] = {1004, 1012, 1008};
constexpr int32_t kSamples[3] = {1097, 1099, 1101};
// The controls that follow the on switch. kOn itself is not among them; otherwise, once cleared,
// it could not be set again.
constexpr int32_t kControls[] = {1094, 1095, 1096, 1003, 5039, 5040, 1011, 1007, 5041, 5042, 1004, 1012, 1008,
                                 1097, 1099, 1101, 1098, 1100, 1102, 1010, 1009, 5172, 5173, 5235};
} // namespace

// Runs before the sheet opens, whether or not the page is ever shown. Without settings the members
// keep their defaults, and changed stays 0.
void SStampPage::Load(CFG_WatermarkSettings* w) {
    changed = 0;
    if (!w) return;
    cdl_CopyToWide(font.name, w->font);
    font.size = MeasureValue{w->fontSize.unit, w->fontSize.value};
    font.colour = w->colour;
    on = w->print ? 1 : 0;
    onTop = w->topmost ? 1 : 0;
    // The texts are stored in the font's code page, so the font name has to be loaded before they
    // can be decoded.
    const uint32_t cs = cdl_FontCharset(font.name);
    for (int i = 0; i < 8; ++i) {
        texts[i] = cdl_StampTextToWide(cs, w->messages[i]);
    }
}

void SStampPage::ShowSamples() {
    const std::string s = cdl_FontSample(font);
    for (int32_t id : kSamples) od::SetDlgItemText(hwnd_, id, s);
}

void SStampPage::EnableControls() {
    for (int32_t id : kControls) ow::EnableWindow(Item(id), on != 0);
}

bool SStampPage::OnInitDialog() {
    SPropertyPage::OnInitDialog();
    cdl_AttachPagePicture(hwnd_, 1050);
    cdl_SetGroupCheckCaption(Item(kGroup), Item(kOn), 2796);
    for (auto [id, msg] : {std::pair{1094, 412}, {1095, 770}, {1096, 396}, {5172, 3135}, {5173, 3136}, {1050, 3072}})
        cdl_SetDlgItemTextId(hwnd_, id, msg);
    for (int32_t id : std::initializer_list<int32_t>{5029, 5030, 5031}) ow::ShowWindow(Item(id), ow::SW_HIDE);
    // The directions across the page (top left down, bottom left up) and the placements
    // (under, over the page content).
    cdl_ShowLibraryIcons(hwnd_, {5362, 5363, 5233, 5234});
    cdl_ShowFontButtonIcons(hwnd_, {kFonts[0], kFonts[1], kFonts[2]});
    for (int i = 0; i < 6; ++i) cdl_SetEditTextW(Item(kEdits[i]), texts[i]);
    // Only one across text can be shown. A text in slot 7 selects bottom to top and wins over slot
    // 6; with both empty the page starts as top to bottom.
    const bool up = !texts[7].empty();
    cdl_SetEditTextW(Item(kAcross), up ? texts[7] : texts[6]);
    od::CheckDlgButton(hwnd_, kBottomToTop, up ? 1 : 0);
    od::CheckDlgButton(hwnd_, kTopToBottom, up ? 0 : 1);
    od::CheckDlgButton(hwnd_, kOn, on ? 1 : 0);
    ShowSamples();
    od::CheckDlgButton(hwnd_, kOver, onTop ? 1 : 0);
    od::CheckDlgButton(hwnd_, kUnder, onTop ? 0 : 1);
    EnableControls();
    // Filling the controls is not an edit: the page starts unmarked, and Store leaves the settings
    // alone until a command marks it.
    changed = 0;
    return true;
}

// With character set 0 the edits keep the font they already have.
bool SStampPage::OnSetActive() {
    if (const uint32_t cs = cdl_FontCharset(font.name)) {
        for (int32_t id : kEdits) DLG_InitEditFont(1, cs, Item(id), 0, 0);
        DLG_InitEditFont(1, cs, Item(kAcross), 0, 0);
    }
    return true;
}

bool SStampPage::OnCommand(int32_t id, int32_t code) {
    if (code == oc::BN_CLICKED) {
        // Checks one radio, clears its partner and marks the page, so exactly one of the two stays
        // checked however often it is clicked.
        auto pair = [&](int32_t a, int32_t b) {
            od::CheckDlgButton(hwnd_, a, 1);
            od::CheckDlgButton(hwnd_, b, 0);
            changed = 1;
        };
        switch (id) {
        case kOn:
            on = od::IsDlgButtonChecked(hwnd_, kOn) ? 1 : 0;
            changed = 1;
            EnableControls();
            return true;
        case kTopToBottom: pair(kTopToBottom, kBottomToTop); return true;
        case kBottomToTop: pair(kBottomToTop, kTopToBottom); return true;
        case kUnder: pair(kUnder, kOver); return true;
        case kOver: pair(kOver, kUnder); return true;
        default: break;
        }
        for (int32_t f : kFonts)
            if (id == f) {
                // Taken before the dialog, which overwrites font on OK. Comparing the two sets
                // limits the work on the seven edits to a real change, and a change to 0 is passed
                // on too, unlike in OnSetActive.
                const uint32_t before = cdl_FontCharset(font.name);
                if (cdl_RunFontDialog(hwnd_, &font, 3, 287)) {
                    if (const uint32_t cs = cdl_FontCharset(font.name); cs != before) {
                        for (int32_t e : kEdits) DLG_InitEditFont(1, cs, Item(e), 0, 0);
                        DLG_InitEditFont(1, cs, Item(kAcross), 0, 0);
                    }
                    ShowSamples();
                    cdl_RedrawPagePicture(hwnd_, 1050);
                    changed = 1;
                }
                return true;
            }
    }
    // Entering an edit already counts as a change, even if nothing is typed, so Store then
    // rewrites all eight texts.
    if (code == oc::EN_SETFOCUS) {
        for (int32_t e : kEdits)
            if (id == e) changed = 1;
        if (id == kAcross) changed = 1;
    }
    return false;
}

// The help number is 1253 + 131072 = 132325.
void SStampPage::OnHelp() { App().WinHelp(kHelp + 0x20000, 1); }

// Reads the controls back into the members, so it needs the page's window; Store works from the
// members alone and also runs for a page that was never shown.
void SStampPage::GetData() {
    for (int i = 0; i < 6; ++i) texts[i] = cdl_EditTextW(Item(kEdits[i]), kStampTextChars);
    const std::u16string across = cdl_EditTextW(Item(kAcross), kStampTextChars);
    const bool down = od::IsDlgButtonChecked(hwnd_, kTopToBottom) != 0;
    // The across text goes into the slot of the checked direction and the other slot is emptied,
    // which keeps at most one of slots 6 and 7 filled.
    texts[6] = down ? across : std::u16string();
    texts[7] = down ? std::u16string() : across;
    on = od::IsDlgButtonChecked(hwnd_, kOn) ? 1 : 0;
    onTop = od::IsDlgButtonChecked(hwnd_, kOver) ? 1 : 0;
}

void SStampPage::Store(::PrintState*, CFG_WatermarkSettings* w) {
    if (!changed || !w) return;
    // Has to come before the loop, which overwrites the message pointers.
    CFG_DeleteWatermarkInfo(w);
    cdl_CopyToAnsiSkipTag(w->font, font.name);
    const uint32_t cs = cdl_FontCharset(font.name);
    for (int i = 0; i < 8; ++i) {
        // Each slot starts as null, so an empty text or a failed allocation leaves no stale
        // pointer behind.
        w->messages[i] = nullptr;
        const std::string a = cdl_StampTextToAnsi(cs, texts[i]);
        if (a.empty()) continue;
        // The extra byte holds the terminator that the copy takes along. The block is not freed
        // here; the settings record keeps the pointer.
        auto* b = static_cast<char*>(RMM_Alloc(1, a.size() + 1));
        if (!b) continue;
        memcpy(b, a.c_str(), a.size() + 1);
        w->messages[i] = b;
        w->hasMessages = 1;
    }
    w->fontSize.unit = font.size.unit;
    w->fontSize.value = font.size.value;
    w->colour = font.colour;
    w->print = on;
    w->topmost = onTop;
    // StoreAll sets only the print defaults, so the page must save the watermark record itself,
    // and does so before the documents' watermarks are updated.
    CFG_SetDefaults(CFG_WATERMARK, w, 0);
    DOC_UpdateAllWatermarks();
}

} // namespace vx::cdl
