// The remote print options dialog: each option is offered only when the printer record has
// it, and OK only when one is.
#include "remote_print.h"

#include "cdl_supp.h"
#include "os/controls.h"
#include "os/module.h"
#include "vx/com.h"

namespace vx::cdl {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

namespace {
constexpr int32_t kScale = 5049, kScaleLabel = 5050, kBanner = 5047, kBannerLabel = 5051, kStamp = 5048,
                  kFormat = 5076, kFormatLabel = 5078, kHelpId = 1255;

// The API formats a remote print program takes, with their built-in names.
const struct {
    // The ids are the API's. They are converted with EngineFormat before they are compared with
    // the dialog's format, which is an engine id.
    int32_t api, message;
} kFormats[] = {{1, 34237}, {3, 34238}, {6, 34239}, {11, 34240}, {13, 34241}, {14, 34242}, {63, 34243}};

// The engine API converts its ids; without it no format is known.
int32_t EngineFormat(int32_t api) {
    using Convert = int32_t (*)(int32_t);
    // A missing library or entry gives -1, and the test for format >= 0 in OnInitDialog keeps that
    // from matching a format of -1.
    const os::Handle lib = os::module::GetModuleHandle("VX2_api");
    auto f = lib ? reinterpret_cast<Convert>(os::module::GetProcAddress(lib, "API_FFConvertFromAPI")) : nullptr;
    return f ? f(api) : -1;
}
} // namespace

// Fills each control and enables it only if its option is offered. OnOK relies on these enabled
// states to decide what to read back.
bool SRemotePrintDlg::OnInitDialog() {
    SDialog::OnInitDialog();
    SetText(printer);
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDOK, 377);
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDCANCEL, 151);
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDHELP, 314);
    cdl_SetDlgItemTextIdShort(hwnd_, kScaleLabel, 438);
    cdl_SetDlgItemTextIdShort(hwnd_, kBannerLabel, 423);
    cdl_SetDlgItemTextIdShort(hwnd_, kStamp, 442);
    cdl_SetDlgItemTextIdShort(hwnd_, kFormatLabel, 456);
    COM_SetDialogId(kHelpId);
    if (!COM_HelpIDExists(kHelpId)) {
        ow::ShowWindow(Item(od::IDHELP), ow::SW_HIDE);
        ow::EnableWindow(Item(od::IDHELP), false);
    }
    static const uint16_t buttons[] = {od::IDHELP, od::IDCANCEL, od::IDOK, 0};
    cdl_PackButtonsRight(hwnd_, buttons);
    scales_.Attach(Item(kScale));
    formats_.Attach(Item(kFormat));

    const bool haveScales = !scaleChoices.empty();
    if (haveScales) {
        const std::string list = scaleChoices.substr(0, 255);
        intptr_t pos = 0, pick = 0;
        // The bound includes the list's end so the last choice is taken too. For "1:1,1:2" the
        // commas are found at 3 and 7, giving two entries, and at becomes 8. A trailing comma adds
        // an empty entry.
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = std::min(list.find(',', at), list.size());
            const std::string choice = list.substr(at, comma - at);
            // With scale "1:2" in that list pick becomes 1; a scale not in the list leaves the
            // first entry selected.
            if (choice == scale) pick = pos;
            scales_.AddItemA(choice.c_str(), pos++);
            at = comma + 1;
        }
        scales_.Send(oc::CB_SETCURSEL, uintptr_t(pick));
    }
    scales_.Enable(haveScales);
    ow::EnableWindow(Item(kScaleLabel), haveScales);

    bool known = false;
    // The format must be one of the converted ids. Otherwise the box stays empty and disabled,
    // even if the library is loaded.
    for (const auto& f : kFormats)
        if (EngineFormat(f.api) == format && format >= 0) known = true;
    if (known) {
        for (const auto& f : kFormats) formats_.AddItemUtf8(MessageText(f.message, 80), EngineFormat(f.api));
        formats_.SelectByData(format);
    }
    formats_.Enable(known);

    // 0 means offered but not ticked, so only -1 disables the box.
    const bool stamp = timestamp != -1;
    if (stamp) od::CheckDlgButton(hwnd_, kStamp, timestamp ? 1 : 0);
    ow::EnableWindow(Item(kStamp), stamp);

    const bool haveBanner = banner != "none";
    if (haveBanner) ow::SetWindowText(Item(kBanner), FromUiAnsi(banner.substr(0, 80).c_str()));
    ow::EnableWindow(Item(kBanner), haveBanner);
    ow::EnableWindow(Item(kBannerLabel), haveBanner);

    ow::EnableWindow(Item(od::IDOK), haveScales || known || stamp || haveBanner);
    return true;
}

// Options that were not offered keep their members as the caller set them, including the "none" of
// the banner and the -1 of the timestamp.
void SRemotePrintDlg::OnOK() {
    if (scales_.IsEnabled()) {
        // Room for 20 characters and the terminator, the length noted for scale; the banner below
        // has 80 and one likewise.
        char text[21] = {};
        cdl_GetWindowTextA(scales_.Handle(), text, int32_t(sizeof text));
        scale = text;
    }
    if (formats_.IsEnabled()) {
        // Starts from the present format, which stands if the box leaves v alone.
        intptr_t v = format;
        formats_.GetSelData(&v);
        format = int32_t(v);
    }
    if (ow::IsWindowEnabled(Item(kBanner))) {
        char text[81] = {};
        cdl_GetWindowTextA(Item(kBanner), text, int32_t(sizeof text));
        banner = text;
    }
    if (ow::IsWindowEnabled(Item(kStamp))) timestamp = int32_t(od::IsDlgButtonChecked(hwnd_, kStamp));
    EndDialog(od::IDOK);
}

bool SRemotePrintDlg::OnCommand(int32_t id, int32_t code) {
    if (id == od::IDHELP && code == 0) {
        COM_CallHelp(COM_GetFrameWnd(), 1, kHelpId);
        return true;
    }
    return SDialog::OnCommand(id, code);
}

} // namespace vx::cdl
