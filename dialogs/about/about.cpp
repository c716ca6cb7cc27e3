// The about box: product name, version line, copyright year, the application icon, and
// the buttons that open the legal notices and the file versions boxes.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dlg_supp.h"
#include "info_boxes.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_cp.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
namespace of = os::font;

enum : int32_t {
    kNotices = 5714, kVersions = 5715, kIcon = 5705, kProduct = 5703, kVersionLine = 5702, kYear = 5708,
    kText = 5712,
    kMsgTitle = 101, kMsgYear = 103, kMsgText = 104, kMsgBuild = 111, kMsgVersion = 112,
    kMsgNoticesLabel = 2914, kMsgVersionsLabel = 2915,
    kUiFrameTimer = 90, kFrameTimer = 20, kFrameTimerMs = 2500,
};

#define VX_STR2(x) #x
#define VX_STR(x) VX_STR2(x)
// The build's own version text: the project version the build stamps into the libraries.
#if defined(VX_VERSION_MAJOR)
constexpr const char* kBuildVersion =
    VX_STR(VX_VERSION_MAJOR) "." VX_STR(VX_VERSION_MINOR) "." VX_STR(VX_VERSION_PATCH) "." VX_STR(VX_VERSION_TWEAK);
#else
constexpr const char* kBuildVersion = "1.0.0.0";
#endif
constexpr const char* kProductVersion = "2.0";

struct AboutState {
    of::HFONT font = 0;
} g_about;

void StopFrameTimer() {
    if (CFG_UIconfigured(kUiFrameTimer)) ow::KillTimer(COM_GetFrameWnd(), kFrameTimer);
}

void StartFrameTimer() {
    if (CFG_UIconfigured(kUiFrameTimer)) ow::SetTimer(COM_GetFrameWnd(), kFrameTimer, kFrameTimerMs);
}

bool WideCjkText() {
    if (!dlg_WidePlatform()) return false;
    of::LogFontA system;
    if (!of::GetFontLogFont(of::HFONT(os::gdi::GetStockObject(of::SYSTEM_FONT)), &system)) return false;
    for (uint8_t c : {128, 129, 130, 134, 136})
        if (system.charSet == c) return false;
    const uint32_t ui = SEL_QueryUICharset();
    return ui == 128 || ui == 134 || ui == 136;
}

void FillText(VXHANDLE d) {
    char text[vx::dlg::kMessageBuffer];
    MSG_LoadStringEx(0, kMsgText, text, sizeof text);
    if (!WideCjkText()) {
        dlg_SetDlgItemTextInCharset(SEL_QueryUICharset(), d, kText, text);
        return;
    }
    char16_t wide[kAboutWrapChars + 1];
    dlg_WrapAboutText(os::text::ToUtf16(SEL_QueryUICodepage(), text), wide);
    od::SetDlgItemTextW(ow::HWND(d), kText, wide);
}

void Init(VXHANDLE d) {
    StopFrameTimer();
    static const int32_t labels[][2] = {{kNotices, kMsgNoticesLabel}, {kVersions, kMsgVersionsLabel}, {0, 0}};
    DLG_DialogStart start{1100, 0, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);

    const char* product = CFG_GetWindowName(1);
    if (!product) product = "";
    char format[vx::dlg::kMessageBuffer], line[vx::dlg::kMessageBuffer * 2];
    MSG_LoadStringEx(0, kMsgTitle, format, sizeof format);
    snprintf(line, sizeof line, format, product);
    dlg_SetWindowTextUI(d, line);
    dlg_SetDlgItemTextInCharset(SEL_QueryUICharset(), d, kProduct, product);

    char build[vx::dlg::kMessageBuffer];
    MSG_LoadStringEx(0, kMsgVersion, format, sizeof format);
    MSG_LoadStringEx(0, kMsgBuild, build, sizeof build);
    snprintf(line, sizeof line, format, kProductVersion, build, kBuildVersion);
    dlg_SetDlgItemTextInCharset(SEL_QueryUICharset(), d, kVersionLine, line);

    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    MSG_LoadStringEx(0, kMsgYear, format, sizeof format);
    snprintf(line, sizeof line, format, local.tm_year + 1900);
    dlg_SetDlgItemTextInCharset(SEL_QueryUICharset(), d, kYear, line);

    of::LogFontA lf;
    lf.height = 12;
    lf.weight = 400;
    lf.charSet = uint8_t(SEL_QueryUICharset());
    lf.outPrecision = 4;            // TrueType
    lf.pitchAndFamily = 2 | 0x20;   // variable pitch, Swiss
    if (auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)))
        // A face name longer than the record's field names no face: the system's then.
        if (strnlen(sys->dialogBoxFontFace, sizeof sys->dialogBoxFontFace) < sizeof lf.faceName)
            memcpy(lf.faceName, sys->dialogBoxFontFace, strnlen(sys->dialogBoxFontFace, sizeof lf.faceName));
    if (g_about.font) os::gdi::DeleteObject(g_about.font);
    g_about.font = of::CreateFontIndirectA(&lf);
    if (ow::HWND text = ow::GetDlgItem(d, kText)) ow::SendMessage(text, oc::WM_SETFONT, g_about.font, 0);
    FillText(d);

    if (ow::HWND icon = ow::GetDlgItem(d, kIcon)) ow::SendMessage(icon, oc::STM_SETICON, RES_LoadApplicationIcon(), 0);
    StartFrameTimer();
}

void DropFont() {
    if (g_about.font) os::gdi::DeleteObject(g_about.font);
    g_about.font = 0;
}

} // namespace

void dlg_WrapAboutText(const std::u16string& text, char16_t out[kAboutWrapChars + 1]) {
    size_t used = 0;
    for (size_t i = 0; i < text.size() && used < kAboutWrapChars; ++i) {
        if (i && i % 28 == 0) {
            out[used++] = u'\r';
            if (used == kAboutWrapChars) break;
        }
        out[used++] = text[i];
    }
    // A surrogate pair cut at the end leaves no half character.
    if (used && out[used - 1] >= 0xD800 && out[used - 1] < 0xDC00) --used;
    out[used] = 0;
}

VXLPARAM DLG_AboutBoxProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM) {
    switch (m) {
    case od::WM_INITDIALOG: Init(d); return 1;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF);
        if (id == vx::dlg::kIdOk || id == vx::dlg::kIdCancel) {
            od::EndDialog(d, 1);
        } else if (id == kNotices || id == kVersions) {
            COM_GUI gui;
            COM_InitGUI(&gui);
            gui.hwnd = d;
            if (id == kNotices) DLG_CopyrightInfoBox(&gui);
            else DLG_VersionInfoBox(&gui);
        }
        return 1;
    }
    case ow::WM_CLOSE:
        od::EndDialog(d, 1);
        DropFont();
        return 1;
    case ow::WM_DESTROY:
        // Ended by OK the box gets no WM_CLOSE: the font goes with the window.
        DropFont();
        return 0;
    default: return 0;
    }
}

int32_t iDLG_AboutBox(COM_GUI* gui) {
    return DLG_RUN(gui, "AboutBox", DLG_AboutBoxProc, 0) == -1 ? -1 : 0;
}
