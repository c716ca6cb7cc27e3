// The about boxes.
#include "app.h"
#include "os/controls.h"

namespace rt {

namespace forms = os::forms;

namespace {
// Builds the about box as a form of static labels and two buttons, and shows it from the main
// window. The constructor creates the controls and then hooks up the form's message and key
// handlers, which both end in Credits or OK. OK only unloads the form, so the AboutBox object
// stays in about_ until ShowAbout finds its form unloaded and replaces it.
void Label(forms::Form& f, const std::string& text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style = 0) {
    // Positions and sizes are in form units and converted to pixels here; only the top also gets
    // the form's inner offset.
    os::window::CreateWindowEx(0, "STATIC", text, os::window::WS_CHILD | os::window::WS_VISIBLE | style, forms::ToPixelsX(x),
                               f.InnerTopPx() + forms::ToPixelsY(y), forms::ToPixelsX(w), forms::ToPixelsY(h), f.hWnd(), 0, 0, nullptr);
}
} // namespace

AboutBox::AboutBox(bool suite) {
    form = std::make_unique<forms::Form>(suite ? "frmMMAbout" : "frmAbout", "About Raster Tovane", suite ? 7080 : 7170,
                                         suite ? 5775 : 5355);
    form->Move(780, 1515, form->Width(), form->Height());
    // Load.
    form->SetCaption(std::string("About ") + kTitle);
    // With the constants 2, 10 and 10 this reads "Version 2.10.10".
    lblVersion = "Version " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                 std::to_string(kVersionRevision);
    lblTitle = suite ? std::string("Yarrow Files ") + kTitle : std::string(kTitle);
    lblDescription = "Raster Tovane is a tool for modifying and enhancing scanned images.";
    Label(*form, lblTitle, 3840, 480, 3030, 480);
    Label(*form, lblVersion, 3840, 1020, 3030, 300);
    Label(*form, lblDescription, 3840, 1500, 3030, 900);
    Label(*form, "Raster Tovane on the web: see the README of your copy", 3840, 2600, 3030, 600, os::controls::SS_CENTER);
    // OK is the default and the cancel button: Enter (unless on Credits) and Escape press it.
    auto button = [&](const char* text, int32_t id, int32_t top, uint32_t style) {
        // Created at a dummy 1 x 1 size, because Place below sets the real position in form units.
        // The id travels in the menu argument, which is how WM_COMMAND and GetDlgItem identify the
        // button later.
        const os::window::HWND b = os::window::CreateWindowEx(0, "BUTTON", text,
                                                              os::window::WS_CHILD | os::window::WS_VISIBLE |
                                                                  os::window::WS_TABSTOP | style,
                                                              0, 0, 1, 1, form->hWnd(), uintptr_t(id), 0, nullptr);
        form->Place(b, 5580, top, 1260, 345);
        return b;
    };
    button("OK", kOK, 3420, os::controls::BS_DEFPUSHBUTTON);
    // The handle is kept so that the key handler can tell whether Credits has the focus.
    credits_ = button("Credits", kCredits, 3840, 0);
    form->onMessage = [this](os::window::HWND, uint32_t m, uintptr_t wp, intptr_t, intptr_t* result) {
        // The high word of wp is the notification code, and 0 is a button click; other
        // notifications are left unhandled.
        if (m != os::window::WM_COMMAND || (wp >> 16) != 0) return false;
        *result = 0;
        if ((wp & 0xFFFF) == kOK) OK();
        else if ((wp & 0xFFFF) == kCredits) Credits();
        else return false;
        return true;
    };
    form->KeyPreview = true;
    form->onKeyDown = [this](uint8_t vk, int shift, bool* handled) {
        // With Shift or another modifier held, handled stays untouched and the key takes its usual
        // course.
        if (shift != 0 || (vk != os::window::VK_RETURN && vk != os::window::VK_ESCAPE)) return;
        *handled = true;
        if (vk == os::window::VK_RETURN && os::window::GetFocus() == credits_) Credits();
        else OK();
    };
    if (suite) {
        // The suite's extra text fills the left column: 120 + 3495 ends at 3615, short of the
        // other labels at 3840.
        Label(*form, "Raster Tovane - view and clean up scanned drawings\nBatch Manager - clean up folders of scans\n"
                     "Document comparison - drawings side by side",
              120, 240, 3495, 1200);
    }
}

void AboutBox::Credits() {
    forms::MsgBox("Raster Tovane\nThe Raster Tovane developers\n\nAll rights reserved.", forms::vbInformation, "Credits");
}

void AboutBox::OK() { form->Unload(); }

// There is no system information program to start on this platform.
void AboutBox::StartSysInfo() { forms::MsgBox("System Information Is Unavailable At This Time", forms::vbOKOnly); }

// A box that is still loaded is shown again instead of a second one being made.
void MainWindow::ShowAbout() {
    // Not modal: it lives until its OK unloads it, or the main window goes.
    if (!about_ || !about_->form->Loaded()) about_ = std::make_unique<AboutBox>(false);
    about_->form->Show();
    // Focus starts on OK, so a first Enter closes the box rather than opening the credits.
    if (os::window::HWND ok = os::window::GetDlgItem(about_->form->hWnd(), AboutBox::kOK)) os::window::SetFocus(ok);
}

} // namespace rt
