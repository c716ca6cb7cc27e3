// System preferences: view mode, display options, saving document preferences, preview
// size and the user-interface language, on a copy of the System settings written back with
// the Locale settings when the user confirms.
#include <cstdio>
#include <cstring>
#include <vector>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

enum : int32_t {
    kHelpId = 1120, kTitle = 580, kSave = 3000, kReload = 3001, kModeOne = 3002, kModeTwo = 3003,
    kSaveDocPrefs = 3004, kPreviewLabel = 3005, kPreview = 3006, kModeLabel = 3007, kOptionsLabel = 3008,
    kLanguageLabel = 3732, kLanguage = 3733,
    kMsgBadNumber = 60, kMsgLanguageLabel = 2615, kLanguageRowHeight = 25,
    kSaveFeature = 49, kWriteFeature = 1013, kMostPreviewChars = 15,
};
constexpr uint32_t kBadNumberBox = 20;
// Each option check and its bit of "Opt Mode".
constexpr int32_t kOptions[][2] = {{3012, 0x2}, {3009, 0x4}, {3010, 0x8}, {3011, 0x10}, {3013, 0x20}};
constexpr int32_t kSampleOption = 0x20;

struct SystemState {
    CFG_SystemSettings* copy = nullptr;
    std::vector<unsigned char> atOpening;
    CFG_LocaleSettings* locale = nullptr;
    bool changed = false;
    int32_t language = 0;   // the current language's number at opening
    char preview[kMostPreviewChars + 1] = {};
} g_sys;

bool Checked(VXHANDLE d, int32_t id) { return od::IsDlgButtonChecked(d, id) == oc::BST_CHECKED; }
void Check(VXHANDLE d, int32_t id, bool on) { od::CheckDlgButton(d, id, on ? oc::BST_CHECKED : oc::BST_UNCHECKED); }

int32_t AddLanguage(const MSG_LanguageRecord* l, VXLPARAM dialog) {
    char name[sizeof l->localName + 1] = {};
    std::memcpy(name, l->localName, sizeof l->localName);
    if (name[0]) dlg_AddComboTextData(VXHANDLE(dialog), kLanguage, name, l->languageNumber);
    return 0;
}

void Fill(VXHANDLE d) {
    CFG_SystemSettings& s = *g_sys.copy;
    std::snprintf(g_sys.preview, sizeof g_sys.preview, "%d", s.previewImageSize);
    od::SetDlgItemText(d, kPreview, g_sys.preview);
    if (s.viewMode == 0) s.viewMode = 1;
    Check(d, kModeOne, s.viewMode == 1);
    Check(d, kModeTwo, s.viewMode == 2);
    for (const auto& o : kOptions) Check(d, o[0], (s.optMode & o[1]) != 0);
    Check(d, kSaveDocPrefs, s.saveDocPrefs != 0);
    g_sys.language = MSG_QueryCurrentLanguageInt(16);
    const int32_t at = dlg_FindComboData(d, kLanguage, g_sys.language);
    od::SendDlgItemMessage(d, kLanguage, oc::CB_SETCURSEL, uintptr_t(at >= 0 ? at : -1), 0);
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{kSave, 516},     {kReload, 490},      {kModeLabel, 583},  {kModeOne, 2837},
                                        {kModeTwo, 2838}, {kOptionsLabel, 576}, {3009, 573},        {3010, 574},
                                        {3013, 572},      {3011, 577},          {3012, 575},        {kSaveDocPrefs, 579},
                                        {kPreviewLabel, 578}, {0, 0}};
    // Switched off by the configuration: hidden or disabled with their labels.
    static const int32_t options[][2] = {{11, kPreview}, {11, kPreviewLabel}, {12, kModeOne}, {12, kModeTwo},
                                         {12, kModeLabel}, {13, 3009},        {13, 3010},     {13, 3011},
                                         {13, 3012},       {13, 3013},         {13, kOptionsLabel},
                                         {14, kSaveDocPrefs}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, options, nullptr, nullptr};
    dlg_StartDialog(d, start);
    if (!CFG_UIconfigured(kSaveFeature))
        for (int32_t id : {kSave, kReload}) ow::ShowWindow(ow::GetDlgItem(d, id), ow::SW_HIDE);
    od::SendDlgItemMessage(d, kLanguage, oc::CB_RESETCONTENT, 0, 0);
    MSG_EnumerateLanguages(0, 0, AddLanguage, VXLPARAM(d));
    if (od::SendDlgItemMessage(d, kLanguage, oc::CB_GETCOUNT, 0, 0) > 1) {
        dlg_SetControlTextId(d, kLanguageLabel, kMsgLanguageLabel);
    } else {
        for (int32_t id : {kLanguageLabel, kLanguage}) ow::ShowWindow(ow::GetDlgItem(d, id), ow::SW_HIDE);
        ow::Rect r{};
        ow::GetWindowRect(d, &r);
        ow::SetWindowPos(d, 0, 0, 0, r.right - r.left, r.bottom - r.top - kLanguageRowHeight,
                         ow::SWP_NOMOVE | ow::SWP_NOZORDER);
    }
    Fill(d);
    g_sys.changed = false;
}

// The preview size must be a whole decimal number; an empty text is 0.
bool Validate(VXHANDLE d) {
    char text[kMostPreviewChars + 1] = {};
    od::GetDlgItemText(d, kPreview, text, int32_t(sizeof text));
    long value = 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    bool digits = false, ok = true;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9' || value > 214748364L) {
            ok = false;
            break;
        }
        value = value * 10 + (*p - '0');
        digits = true;
    }
    if (!ok || (text[0] && !digits)) {
        MSG_DispInfo(MSGID(kMsgBadNumber), kBadNumberBox, VXLPARAM(text), 0);
        ow::SetFocus(ow::GetDlgItem(d, kPreview));
        return false;
    }
    CFG_SystemSettings& s = *g_sys.copy;
    s.previewImageSize = int32_t(negative ? -value : value);
    s.viewMode = Checked(d, kModeTwo) ? 2 : 1;
    int32_t opt = 0;
    for (const auto& o : kOptions)
        if (Checked(d, o[0])) opt |= o[1];
    s.optMode = opt;
    s.saveDocPrefs = Checked(d, kSaveDocPrefs) ? 1 : 0;
    const intptr_t at = od::SendDlgItemMessage(d, kLanguage, oc::CB_GETCURSEL, 0, 0);
    if (at >= 0 && g_sys.locale &&
        od::SendDlgItemMessage(d, kLanguage, oc::CB_GETLBTEXTLEN, uintptr_t(at), 0) < intptr_t(sizeof g_sys.locale->language))
        od::SendDlgItemMessage(d, kLanguage, oc::CB_GETLBTEXT, uintptr_t(at), intptr_t(g_sys.locale->language));
    return true;
}

// The View settings' sample follows option 0x20 when it was switched.
void FollowSample(bool alwaysWrite) {
    const bool was = (reinterpret_cast<const CFG_SystemSettings*>(g_sys.atOpening.data())->optMode & kSampleOption) != 0;
    const bool now = (g_sys.copy->optMode & kSampleOption) != 0;
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    if (!view || was == now) return;
    if (now && view->sample == 0) {
        CFG_ViewSettings next = *view;
        next.sample = 1;
        CFG_SetDefaults(CFG_VIEW, &next, alwaysWrite ? 1 : 0);
    } else if (!now && view->sample != 0) {
        CFG_ViewSettings next = *view;
        next.sample = 0;
        CFG_SetDefaults(CFG_VIEW, &next, 1);
    }
}

// A language other than the one at opening is loaded before the settings are stored.
void SwitchLanguage(VXHANDLE d) {
    const int32_t chosen = dlg_GetComboSelData(d, kLanguage);
    if (od::SendDlgItemMessage(d, kLanguage, oc::CB_GETCURSEL, 0, 0) < 0 || chosen == g_sys.language) return;
    MSG_LoadLanguageInt(chosen, 0);
    if (g_sys.locale) {
        std::snprintf(g_sys.locale->language, sizeof g_sys.locale->language, "%s", MSG_QueryCurrentLanguageStr(0));
    }
    COM_UI_Reset();
    g_sys.language = chosen;
}

void Store(uint32_t write) {
    os::Handle old = write ? os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT)) : 0;
    CFG_SetDefaults(CFG_SYSTEM, g_sys.copy, write);
    if (g_sys.locale) CFG_SetDefaults(CFG_LOCALE, g_sys.locale, write);
    if (write) os::resource::SetCursor(old);
}

bool Command(VXHANDLE d, int32_t id, int32_t code) {
    switch (id) {
    case vx::dlg::kIdOk:
        if (g_sys.changed) {
            if (!Validate(d)) return true;
            FollowSample(false);
            SwitchLanguage(d);
            Store(CFG_UIconfigured(kWriteFeature) ? 1 : 0);
        }
        od::EndDialog(d, 1);
        return true;
    case vx::dlg::kIdCancel: od::EndDialog(d, 0); return true;
    case kSave:
        if (!Validate(d)) return true;
        FollowSample(true);
        SwitchLanguage(d);
        Store(1);
        g_sys.changed = false;
        return true;
    case kReload: {
        if (const void* s = CFG_GetDefaults(CFG_SYSTEM, 1)) std::memcpy(g_sys.copy, s, sizeof *g_sys.copy);
        g_sys.locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 1));
        Fill(d);
        return true;
    }
    case kPreview:
        if (code == oc::EN_CHANGE) g_sys.changed = true;
        return true;
    case kLanguage:
        if (code == oc::CBN_SELCHANGE) g_sys.changed = true;
        return true;
    default:
        if (code == oc::BN_CLICKED && id >= kModeOne && id <= 3013) g_sys.changed = true;
        return false;
    }
}

} // namespace

DLG_ENTRY VXLPARAM DLG_SystemPrefsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: {
        g_sys.copy = reinterpret_cast<CFG_SystemSettings*>(lp);
        if (!g_sys.copy) return 1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(g_sys.copy);
        g_sys.atOpening.assign(bytes, bytes + sizeof *g_sys.copy);
        g_sys.locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        Init(d);
        return 1;
    }
    case ow::WM_COMMAND:
        if (!g_sys.copy) {
            od::EndDialog(d, 0);
            return 1;
        }
        return Command(d, int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) ? 1 : 0;
    default: return 0;
    }
}

DLG_ENTRY int32_t iDLG_SystemPrefs(const COM_GUI* gui) {
    const auto* live = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!live) return 0;
    CFG_SystemSettings copy = *live;
    g_sys = SystemState{};
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "SystemPrefs", DLG_SystemPrefsProc, VXLPARAM(&copy));
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    g_sys = SystemState{};
    return r == -1 ? vx::dlg::kMsgTemplateFailed : 0;
}
