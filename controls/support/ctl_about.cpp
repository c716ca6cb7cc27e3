// The about dialog of the controls.
#include "ctl_about.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "ctl_state.h"
#include "ctl_support.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/module.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace vx::ctl {
namespace {

struct Template {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<uint8_t>& AboutTemplate() {
    static const std::vector<Template> table = {
#include "ctl_about.inc"
    };
    return table.front().bytes;
}

constexpr int32_t kVersionItem = 201;
constexpr int32_t kNoId = 0xFFFF;

// The control file this code is linked into.
os::Handle ThisFile() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ThisFile), &info) || !info.dli_fname) return 0;
    std::string path = info.dli_fname;
    return os::module::GetModuleHandle(path.substr(path.find_last_of('/') + 1));
}

// Only "%%" and at most one "%s" per argument are taken; anything else leaves the text as
// it stands, so a language file cannot make the dialog read or write through its format.
bool FormatVersionLine(const std::string& format, const std::string* args, size_t count, std::string* out) {
    std::string line;
    size_t used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            line += format[i];
            continue;
        }
        if (i + 1 >= format.size()) return false;
        char c = format[++i];
        if (c == '%') line += '%';
        else if (c == 's' && used < count) line += args[used++];
        else return false;
    }
    *out = line;
    return true;
}

bool SetNameLine(os::window::HWND child, intptr_t param) {
    if (os::window::GetDlgCtrlID(child) != kNoId) return true;
    if ((os::window::GetWindowLong(child, os::window::GWL_STYLE) & 0x0F) == os::controls::SS_ICON) return true;
    os::window::SetWindowText(child, *reinterpret_cast<const std::string*>(param));
    return false;
}

intptr_t AboutProc(os::window::HWND dialog, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == os::dialog::WM_INITDIALOG) {
        const AboutInfo& about = State().about;
        os::window::SetWindowText(dialog, about.caption);
        os::window::EnumChildWindows(dialog, SetNameLine, reinterpret_cast<intptr_t>(&about.nameLine));
        os::dialog::SetDlgItemText(dialog, os::dialog::IDOK, "OK");
        os::dialog::SetDlgItemText(dialog, kVersionItem, AboutVersionLine());
        return 1; // the focus goes to the default button
    }
    if (message == os::window::WM_COMMAND) {
        int id = int(wParam & 0xFFFF);
        if (id == os::dialog::IDOK || id == os::dialog::IDCANCEL) {
            os::dialog::EndDialog(dialog, id);
            return 1;
        }
    }
    return 0;
}

} // namespace

std::string FormatAboutVersion(const std::string& format, const std::string& name) {
    const std::string args[2] = {name, kControlVersion};
    std::string line;
    if (!FormatVersionLine(format, args, 2, &line)) line = format;
    if (line.size() > 399) line.resize(399);
    return line;
}

std::string AboutVersionLine() {
    char format[400] = {}, name[10] = {};
    MSG_LoadStringEx(0, 112, format, sizeof format);
    MSG_LoadStringEx(0, 111, name, sizeof name);
    return FormatAboutVersion(format, name);
}

void SetAboutInfo(const AboutInfo& info) {
    SupportState& s = State();
    s.about = info;
    if (!s.module) s.module = ThisFile();
    if (s.module)
        os::resource::Register(s.module, os::resource::RT_DIALOG, info.templateId, AboutTemplate());
}

os::com::HRESULT AboutBox() {
    os::activex::ModuleGuard guard(os::activex::ThisModule());
    const SupportState& s = State();
    os::window::HWND owner = s.about.owner == AboutOwner::MainWindow ? os::window::HWND(COM_GetFrameWnd())
                                                                       : os::window::GetActiveWindow();
    std::string name = "#" + std::to_string(s.about.templateId);
    if (s.module) {
        os::dialog::DialogBoxParam(s.module, s.about.templateId, owner, AboutProc, 0);
    } else {
        const std::vector<uint8_t>& bytes = AboutTemplate();
        os::dialog::DialogBoxIndirectParam(bytes.data(), bytes.size(), owner, AboutProc, 0, name);
    }
    return os::com::S_OK;
}

} // namespace vx::ctl
