// The Banner page: three texts in the top margin and three in the bottom one, one font; the
// banner switch lives in the print state. The settings are written only when the page changed.
#include <cstring>

#include "cdl_app.h"
#include "os/controls.h"
#include "print_pages.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

namespace {
constexpr int32_t kEdits[6] = {1072, 5034, 5035, 1076, 5036, 5037};
constexpr int32_t kOn = 9100, kGroup = 9101, kFontTop = 1075, kFontBottom = 1079, kHelp = 1252;
constexpr int32_t kControls[] = {1069, 1070, 1072, 5034, 5035, 1076, 5036, 5037, 1075, 1079, 1073, 1077, 1074, 1078};

// A memory-manager block with the text's 8-bit form, or none for an empty text.
char* Block(const std::u16string& text, uint32_t charset) {
    if (text.empty()) return nullptr;
    const std::string a = cdl_StampTextToAnsi(charset, text);
    if (a.empty()) return nullptr;
    auto* b = static_cast<char*>(RMM_Alloc(1, a.size() + 1));
    if (b) memcpy(b, a.c_str(), a.size() + 1);
    return b;
}
} // namespace

void SBannerPage::Load(::PrintState* state, CFG_WatermarkSettings* w) {
    on = state->banner ? 1 : 0;
    changed = 0;
    if (!w) return;
    cdl_CopyToWide(font.name, w->bannerFont);
    font.size = MeasureValue{w->bannerFontHeight.unit, w->bannerFontHeight.value};
    font.colour = 0;
    const uint32_t cs = cdl_FontCharset(font.name);
    for (int i = 0; i < 6; ++i) {
        texts[i] = cdl_StampTextToWide(cs, w->banner[i]);
    }
}

void SBannerPage::ShowSamples() {
    const std::string s = cdl_FontSample(font);
    od::SetDlgItemText(hwnd_, 1073, s);
    od::SetDlgItemText(hwnd_, 1077, s);
}

void SBannerPage::EnableControls() {
    for (int32_t id : kControls) ow::EnableWindow(Item(id), on != 0);
}

bool SBannerPage::OnInitDialog() {
    SPropertyPage::OnInitDialog();
    cdl_AttachPagePicture(hwnd_, 1071);
    cdl_SetGroupCheckCaption(Item(kGroup), Item(kOn), 397);
    cdl_SetDlgItemTextId(hwnd_, 1069, 3050);
    cdl_SetDlgItemTextId(hwnd_, 1070, 3051);
    cdl_SetDlgItemTextId(hwnd_, 1071, 3072);
    for (int32_t id : std::initializer_list<int32_t>{5027, 5028}) ow::ShowWindow(Item(id), ow::SW_HIDE);
    cdl_ShowFontButtonIcons(hwnd_, {kFontTop, kFontBottom});
    for (int i = 0; i < 6; ++i) cdl_SetEditTextW(Item(kEdits[i]), texts[i]);
    ShowSamples();
    od::CheckDlgButton(hwnd_, kOn, on ? 1 : 0);
    EnableControls();
    changed = 0;
    return true;
}

bool SBannerPage::OnSetActive() {
    if (const uint32_t cs = cdl_FontCharset(font.name))
        for (int32_t id : kEdits) DLG_InitEditFont(0, cs, Item(id), 0, 0);
    const PrintSheetState& ps = PS();
    if (ps.din == 1 && !ps.centre) {
        if (on) changed = 1;
        on = 0;
        od::CheckDlgButton(hwnd_, kOn, 0);
        ow::EnableWindow(Item(kOn), false);
        EnableControls();
    } else {
        ow::EnableWindow(Item(kOn), true);
    }
    return true;
}

bool SBannerPage::OnCommand(int32_t id, int32_t code) {
    if (id == kOn && code == oc::BN_CLICKED) {
        on = od::IsDlgButtonChecked(hwnd_, kOn) ? 1 : 0;
        changed = 1;
        EnableControls();
        return true;
    }
    if ((id == kFontTop || id == kFontBottom) && code == oc::BN_CLICKED) {
        const uint32_t before = cdl_FontCharset(font.name);
        if (cdl_RunFontDialog(hwnd_, &font, 1, 31)) {
            if (const uint32_t cs = cdl_FontCharset(font.name); cs != before)
                for (int32_t e : kEdits) DLG_InitEditFont(0, cs, Item(e), 0, 0);
            ShowSamples();
            cdl_RedrawPagePicture(hwnd_, 1071);
            changed = 1;
        }
        return true;
    }
    for (int32_t e : kEdits)
        if (id == e) {
            if (code == oc::EN_SETFOCUS) changed = 1;
            return true;
        }
    return false;
}

void SBannerPage::OnHelp() { App().WinHelp(kHelp + 0x20000, 1); }

void SBannerPage::GetData() {
    for (int i = 0; i < 6; ++i) texts[i] = cdl_EditTextW(Item(kEdits[i]), kStampTextChars);
    on = od::IsDlgButtonChecked(hwnd_, kOn) ? 1 : 0;
}

void SBannerPage::Store(::PrintState* state, CFG_WatermarkSettings* w) {
    if (!changed || !w) return;
    cdl_CopyToAnsiSkipTag(w->bannerFont, font.name);
    const uint32_t cs = cdl_FontCharset(font.name);
    for (int i = 0; i < 6; ++i) {
        if (w->banner[i]) RMM_Free(w->banner[i]);
        w->banner[i] = Block(texts[i], cs);
    }
    w->bannerFontHeight.unit = font.size.unit;
    w->bannerFontHeight.value = font.size.value;
    state->banner = on;
    // the print run makes its banners from the state: it gets the same texts and font
    snprintf(state->bannerFont, sizeof state->bannerFont, "%s", w->bannerFont);
    state->bannerFontHeight.unit = font.size.unit;
    state->bannerFontHeight.value = font.size.value;
    for (int i = 0; i < 6; ++i) {
        PRN_BannerText& b = state->bannerTexts[i];
        if (b.text) RMM_Free(b.text);
        b.text = Block(texts[i], cs);
        b.position = i;
    }
    CFG_SetDefaults(CFG_WATERMARK, w, 0);
}

} // namespace vx::cdl
