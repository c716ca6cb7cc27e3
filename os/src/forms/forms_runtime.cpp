// The runtime's small services: errors, units, late binding, boxes, the common dialog,
// the folder browser, the file-system subset and the per-user settings store.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/forms.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/path.h"
#include "os/print.h"
#include "os/printer.h"
#include "os/profile.h"
#include "os/safefile.h"
#include "os/sysinfo.h"

namespace os::forms {

using namespace os::com;
namespace dlg = os::dialog;

namespace {
// One process-wide record with no lock around it. MsgBox and InputBox fall back to its title when
// the caller passes an empty one, so until SetAppTitle runs they show the default given here.
struct RuntimeState {
    std::string appTitle = "Project1";
} g_rt;
} // namespace

// Throws, so control does not come back to the caller. Anything that must be released, such as a
// global memory handle, has to be released before this is called.
[[noreturn]] void Raise(int32_t number, const std::string& description, const std::string& source) {
    throw Error(number, description, source);
}

// Turns a failed COM result into a thrown Error and lets success codes, including S_FALSE, pass.
// GetErrorInfo hands over the thread's pending error object and clears it, so the description can
// be fetched once. The HRESULT itself becomes the error number.
void Check(HRESULT hr, const std::string& source) {
    if (SUCCEEDED(hr)) return;
    std::string text;
    Ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        Bstr d;
        if (SUCCEEDED(info->GetDescription(d.put()))) text = d.Utf8();
    }
    // Covers both a missing error object and one whose description is empty, so the thrown text is
    // not blank.
    if (text.empty()) text = "Method '" + source + "' failed";
    Raise(int32_t(hr), text, source);
}

// A twip is 1/1440 inch, so 96 dpi gives 15 twips per pixel and 120 dpi gives 12. The max keeps a
// reported dpi of zero from dividing by zero. Integer division drops any remainder.
int32_t TwipsPerPixelX() { return 1440 / std::max(1, os::sysinfo::GetScreenDpi().x); }
int32_t TwipsPerPixelY() { return 1440 / std::max(1, os::sysinfo::GetScreenDpi().y); }
// Truncates toward zero, so a round trip can lose twips: at 96 dpi, 100 twips become 6 pixels, and
// ToTwipsX turns those back into 90.
int32_t ToPixelsX(int32_t twips) { return twips / TwipsPerPixelX(); }
int32_t ToPixelsY(int32_t twips) { return twips / TwipsPerPixelY(); }
int32_t ToTwipsX(int32_t pixels) { return pixels * TwipsPerPixelX(); }
int32_t ToTwipsY(int32_t pixels) { return pixels * TwipsPerPixelY(); }

// ---- late binding ----
namespace {
// Shared path behind CallByName, GetByName and LetByName: resolve the name to a DISPID, pack the
// arguments, call, and convert any failure into a thrown Error. A null object raises 91 before
// anything is dereferenced, and an unknown name raises 438.
Variant Invoke(IDispatch* object, const std::string& name, std::vector<Variant>& args, uint16_t flags) {
    if (!object) Raise(91, "Object variable or With block variable not set", name);
    // Widens one byte to one UTF-16 unit, which carries ASCII member names over unchanged.
    std::u16string wide(name.begin(), name.end());
    const OLECHAR* names[] = {wide.c_str()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id)))
        Raise(438, "Object doesn't support this property or method", name);
    // IDispatch expects arguments last first, so {a, b, c} is passed as {c, b, a}. DispParams
    // holds a bare pointer into this vector, which therefore has to stay alive and unchanged until
    // the call returns.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DispParams p;
    p.rgvarg = reversed.data();
    p.cArgs = uint32_t(reversed.size());
    // A property put must name its value argument with DISPID_PROPERTYPUT. Named arguments sit at
    // the front of rgvarg, and after the reversal the front element is the caller's last argument,
    // the new value.
    DISPID put = DISPID_PROPERTYPUT;
    if (flags == DISPATCH_PROPERTYPUT) {
        p.rgdispidNamedArgs = &put;
        p.cNamedArgs = 1;
    }
    Variant result;
    ExcepInfo excep;
    uint32_t argErr = 0;
    // Drops any error object left by an earlier call, so that the fallback lookup after a failure
    // cannot pick up a stale description.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = object->Invoke(id, GUID_NULL, 0, flags, &p, flags == DISPATCH_PROPERTYPUT ? nullptr : &result,
                                      &excep, &argErr);
    if (FAILED(hr)) {
        // The text is taken from the first source that has one: the exception record, then the
        // thread's error object, then a generic sentence. The number prefers the record's scode,
        // since the HRESULT may say no more than that an exception occurred.
        std::string text = excep.bstrDescription ? BstrToUtf8(excep.bstrDescription) : std::string();
        int32_t number = excep.scode ? int32_t(excep.scode) : int32_t(hr);
        if (text.empty()) {
            Ptr<IErrorInfo> info;
            if (GetErrorInfo(0, info.put()) == S_OK && info) {
                Bstr d;
                if (SUCCEEDED(info->GetDescription(d.put()))) text = d.Utf8();
            }
        }
        if (text.empty()) text = "Method '" + name + "' of object failed";
        Raise(number, text, name);
    }
    return result;
}
} // namespace

Variant CallByName(IDispatch* object, const std::string& name, std::vector<Variant> args) {
    // Both flags are passed because a call by name may land on a method or on a property read with
    // arguments; the object decides which applies.
    return Invoke(object, name, args, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
}
Variant GetByName(IDispatch* object, const std::string& name, std::vector<Variant> args) {
    return Invoke(object, name, args, DISPATCH_PROPERTYGET);
}
void LetByName(IDispatch* object, const std::string& name, std::vector<Variant> args) {
    // The value to assign must be the last element of args, with any index arguments before it. No
    // result is requested for a put, so the returned Variant is ignored.
    Invoke(object, name, args, DISPATCH_PROPERTYPUT);
}
void RecordCall(const std::string& control, const std::string& member) {
    os::journal::Record("control", control + "." + member);
}

// ---- boxes ----
void SetAppTitle(const std::string& title) { g_rt.appTitle = title; }

int MsgBox(const std::string& prompt, uint32_t buttons, const std::string& title) {
    return dlg::MessageBox(0, prompt, title.empty() ? g_rt.appTitle : title, buttons);
}

namespace {
// Carries data both ways: value holds the default text when the dialog opens and the typed text
// after OK. Cancel leaves it as it was.
struct InputState {
    std::string prompt, value;
};
constexpr int32_t kInputEdit = 101;

intptr_t TextDialogProc(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The state pointer lives in the dialog's DWLP_USER slot. Messages that arrive before
    // WM_INITDIALOG find it null, which is why the command branch below also tests s.
    auto* s = reinterpret_cast<InputState*>(os::window::GetWindowLongPtr(dialog, dlg::DWLP_USER));
    if (message == dlg::WM_INITDIALOG) {
        s = reinterpret_cast<InputState*>(lParam);
        os::window::SetWindowLongPtr(dialog, dlg::DWLP_USER, lParam);
        dlg::SetDlgItemText(dialog, 100, s->prompt);
        dlg::SetDlgItemText(dialog, kInputEdit, s->value);
        return 1;
    }
    if (message == os::window::WM_COMMAND && s) {
        // The low 16 bits of wParam hold the control's id; the high bits hold a notification code
        // and must be masked off before comparing.
        const int id = int(wParam & 0xFFFF);
        if (id == dlg::IDOK) {
            // The text is copied out before EndDialog, while the edit control can still be
            // queried.
            s->value = dlg::GetDlgItemText(dialog, kInputEdit);
            dlg::EndDialog(dialog, 1);
            return 1;
        }
        if (id == dlg::IDCANCEL) {
            dlg::EndDialog(dialog, 0);
            return 1;
        }
    }
    return 0;
}

// A prompt, an edit line, OK and Cancel; true with the text when OK was pressed.
bool RunTextDialog(const std::string& templateName, const std::string& title, InputState* s) {
    using namespace os::controls;
    namespace w = os::window;
    // Builds the template in memory, measured in dialog units. The dialog is 240 wide with margins
    // of 7, so the prompt and edit end at 7 + 226 = 233, as does Cancel at 183 + 50. The ids given
    // here must match those used in TextDialogProc.
    dlg::Template t;
    t.style = w::WS_POPUP | w::WS_CAPTION | w::WS_SYSMENU | dlg::DS_MODALFRAME | dlg::DS_SETFONT | dlg::DS_CENTER;
    t.cx = 240, t.cy = 70;
    t.face = "DejaVu Sans";
    t.caption = title;
    const uint32_t child = w::WS_CHILD | w::WS_VISIBLE;
    t.items.push_back({child | SS_LEFT, 0, 7, 7, 226, 20, 100, "STATIC", s->prompt});
    t.items.push_back({child | w::WS_BORDER | w::WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 30, 226, 12, uint32_t(kInputEdit),
                       "EDIT", ""});
    t.items.push_back({child | w::WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 128, 50, 50, 14, uint32_t(dlg::IDOK), "BUTTON", "OK"});
    t.items.push_back({child | w::WS_TABSTOP | BS_PUSHBUTTON, 0, 183, 50, 50, 14, uint32_t(dlg::IDCANCEL), "BUTTON",
                       "Cancel"});
    const std::vector<uint8_t> bytes = dlg::BuildTemplate(t);
    // The state travels as the init parameter and belongs to the caller, so it has to outlive the
    // dialog. Comparing with 1 makes OK the one success; Cancel's 0 and any other result count as
    // no answer.
    return dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), 0, TextDialogProc, reinterpret_cast<intptr_t>(s),
                                       templateName) == 1;
}
} // namespace

std::string InputBox(const std::string& prompt, const std::string& title, const std::string& def) {
    InputState s{prompt, def};
    // Cancel yields an empty string, the same as pressing OK on an empty line, so callers cannot
    // tell the two apart.
    return RunTextDialog("InputBox", title.empty() ? g_rt.appTitle : title, &s) ? s.value : std::string();
}

void Beep() { os::window::MessageBeep(0); }
void DoEvents() { os::window::PumpMessages(); }

// ---- the common dialog ----
namespace {
std::string Trim(const std::string& s) {
    // Strips spaces alone, not tabs. For "  ab " the first kept index is 2 and the last is 3, so
    // the length is 3 - 2 + 1 = 2. A blank string returns early because there is no first index to
    // work from.
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
} // namespace

// Splits "description|patterns|..." into pairs and normalises each pattern list. "Images|*.rle,
// *.rlc;*.bmp|" gives one pair, "Images" with "*.rle;*.rlc;*.bmp".
std::vector<std::pair<std::string, std::string>> CommonDialog::ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is <= so that a filter ending in a bar still yields its last, empty part; the loop
    // then leaves through the break.
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Removes the empty part made by a closing bar, or by an empty filter, which then gives no
    // pairs.
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    std::vector<std::pair<std::string, std::string>> out;
    // Steps by two and needs both halves, so a trailing description without patterns is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns, piece;
        size_t s = 0;
        const std::string& p = parts[i + 1];
        while (true) {
            const size_t semi = p.find(';', s);
            piece = Trim(p.substr(s, semi == std::string::npos ? std::string::npos : semi - s));
            // "*.rle, *.rlc": a comma inside a pattern list is a separator too.
            size_t c = 0;
            while (true) {
                const size_t comma = piece.find(',', c);
                const std::string one = Trim(piece.substr(c, comma == std::string::npos ? std::string::npos : comma - c));
                // Skipping empty pieces keeps stray separators out of the result: "*.a;;*.b"
                // becomes "*.a;*.b".
                if (!one.empty()) patterns += (patterns.empty() ? "" : ";") + one;
                if (comma == std::string::npos) break;
                c = comma + 1;
            }
            if (semi == std::string::npos) break;
            s = semi + 1;
        }
        out.emplace_back(parts[i], patterns);
    }
    return out;
}

namespace {
// The platform's common dialogs, which a display's host shows and the headless service
// answers.
void RunFileDialog(CommonDialog* cd, bool save) {
    // The dialog wants description and patterns each ended by a NUL, with one more NUL closing the
    // list. The string therefore holds embedded NULs and must be built by appending, not from a C
    // string.
    std::string filter;
    for (const auto& [d, p] : CommonDialog::ParseFilter(cd->Filter)) filter += d + '\0' + p + '\0';
    filter += '\0';
    // Used for input and output: it carries the suggested name in and the chosen path out. Copying
    // at most size - 1 characters into a zeroed buffer guarantees a terminator.
    std::vector<char> file(32768, '\0');
    cd->FileName.copy(file.data(), std::min(cd->FileName.size(), file.size() - 1));
    dlg::OpenFileName ofn;
    ofn.owner = cd->owner;
    // The record borrows its pointers from cd and from the locals above, so none of those strings
    // may change before the dialog returns. Empty settings are passed as null.
    ofn.filter = cd->Filter.empty() ? nullptr : filter.c_str();
    // Filter indexes count from 1, so zero or a negative value selects the first entry.
    ofn.filterIndex = uint32_t(std::max(cd->FilterIndex, 1));
    ofn.file = file.data();
    ofn.fileSize = uint32_t(file.size());
    ofn.initialDir = cd->InitDir.empty() ? nullptr : cd->InitDir.c_str();
    ofn.title = cd->DialogTitle.empty() ? nullptr : cd->DialogTitle.c_str();
    ofn.flags = cd->Flags | dlg::OFN_EXPLORER;
    ofn.defExt = cd->DefaultExt.empty() ? nullptr : cd->DefaultExt.c_str();
    if (!(save ? dlg::GetSaveFileName(&ofn) : dlg::GetOpenFileName(&ofn))) {
        // Cleared before the possible throw, so the old name is gone either way. With CancelError
        // off, the empty FileName is how a caller learns that nothing was chosen.
        cd->FileName.clear();
        if (cd->CancelError) Raise(kCancelError, "Cancel was selected.", "CommonDialog");
        return;
    }
    cd->FileName = file.data();
    cd->FilterIndex = int(ofn.filterIndex);
}
} // namespace

void CommonDialog::ShowOpen() { RunFileDialog(this, false); }
void CommonDialog::ShowSave() { RunFileDialog(this, true); }

bool CommonDialog::ShowPrinter() {
    // The printer set-up common dialog over the printer list, starting at the device
    // profile's printer; the one chosen becomes the profile's "name,driver,port".
    namespace pr = os::print;
    pr::PrintDlgRecord rec;
    rec.owner = owner;
    rec.flags = pr::PD_PRINTSETUP;
    const std::string device = os::profile::GetSystemString("windows", "device", "");
    os::printer::Printer current;
    // The profile value is "name,driver,port", so the part before the first comma is the printer's
    // name; without a comma the whole value is used. If no such printer is found, the dialog opens
    // with no preset device.
    if (os::printer::Find(device.substr(0, device.find(',')), &current)) {
        pr::DevMode dm;
        dm.deviceName = current.name;
        rec.devMode = os::gmem::GlobalAlloc(os::gmem::GHND, pr::kDevModeWSize);
        // The handle must be locked to get a writable address, and it is unlocked again before the
        // dialog receives it.
        if (void* block = os::gmem::GlobalLock(rec.devMode)) {
            pr::WriteDevModeW(dm, static_cast<uint8_t*>(block), pr::kDevModeWSize);
            os::gmem::GlobalUnlock(rec.devMode);
        }
    }
    const bool ok = pr::PrintDlgW(&rec);
    if (ok) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        pr::DevMode chosen;
        os::printer::Printer p;
        // The profile is written when the record can be read, decoded and matched to a listed
        // printer. If any of these steps fails, the old default stays, though the method still
        // returns true.
        if (os::gmem::Read(rec.devMode, &data, &size) && pr::ReadDevModeW(data, size, &chosen) &&
            os::printer::Find(chosen.deviceName, &p))
            os::profile::WriteSystemString("windows", "device", p.name + "," + p.driver + "," + p.port);
    }
    // Freed before the cancel error is raised, because the throw would otherwise skip it. The
    // handle is taken from rec, not from a saved copy, so whatever the record holds after the
    // dialog is what gets released.
    if (rec.devMode) os::gmem::GlobalFree(rec.devMode);
    if (!ok && CancelError) Raise(kCancelError, "Cancel was selected.", "CommonDialog");
    return ok;
}

// ---- the folder browser ----
std::string BrowseForFolder(HWND owner, const std::string& title, const std::string& start,
                            const std::function<void(uint32_t, BrowseState&)>& callback) {
    // The callback runs at two points around the dialog. On BFFM_INITIALIZED it may change
    // state.selection to move the starting folder; leaving it empty falls back to start.
    BrowseState state;
    state.selection = start;
    if (callback) callback(BFFM_INITIALIZED, state);
    const std::string chosen = dlg::BrowseForFolder(owner, title, state.selection.empty() ? start : state.selection);
    if (chosen.empty()) return {};
    state.selection = chosen;
    // Set before the callback so that a chosen folder is accepted unless the callback clears the
    // flag. A refused folder returns an empty string, as a cancelled dialog does, but leaves a
    // journal entry.
    state.okEnabled = true;
    if (callback) callback(BFFM_SELCHANGED, state);
    if (!state.okEnabled) {
        os::journal::Record("forms", "browse: OK disabled for " + os::journal::Quote(chosen));
        return {};
    }
    return chosen;
}

// ---- the file system ----
bool FileExists(const std::string& path) {
    // The error_code overload reports failures such as an unreadable parent as false instead of
    // throwing. Links are followed, and a directory is not a file here.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
bool FolderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}
void MoveFile(const std::string& from, const std::string& to) {
    if (FileExists(to)) Raise(58, "File already exists", "MoveFile");
    // Across file systems the copy appears whole or not at all, and never over a file made
    // since the check.
    if (!os::safefile::MoveWhole(from, to, os::safefile::kKeepExisting)) {
        // Catches a target that appeared after the first check. errno has to be read straight
        // after MoveWhole, before another call can overwrite it.
        if (errno == EEXIST) Raise(58, "File already exists", "MoveFile");
        Raise(53, "File not found: " + from, "MoveFile");
    }
}
// Works on the text without touching the disk: "/a/b.txt" gives "/a", a bare "b.txt" gives an
// empty string, and "/a/b/" gives "/a/b" because of its closing slash.
std::string GetParentFolderName(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// ---- per-user settings ----
std::string SettingsFile() {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, since it would make the file depend on the current
    // directory. An empty result means no place was found, and SaveSetting turns that into error
    // 75.
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x == '/') base = x;
    else if (const char* h = getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    // Without either, the folders' own settings folder (the user database's home): a fixed
    // name in the shared temporary folder would let anyone plant or read the settings.
    else if (!os::folders::UserHomeMissing()) base = os::folders::AppData();
    else return {};
    return base + "/rastertovane/settings.ini";
}
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& def) {
    // Applications share one file and are kept apart by section name: app "Viewer" with section
    // "Window" reads "Viewer\Window". The three settings functions must build this name alike, or
    // saved values will not be found.
    return os::profile::GetString(SettingsFile(), app + "\\" + section, key, def);
}
void SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value) {
    const std::string file = SettingsFile();
    // The folder may not exist on first use, so it is made before the write. Its result is not
    // checked here; a folder that could not be made shows up as a failed write below.
    if (!file.empty()) os::path::MakeDirectories(std::filesystem::path(file).parent_path().string());
    if (file.empty() || !os::profile::WriteString(file, app + "\\" + section, key, value))
        Raise(75, "Path/File access error", "SaveSetting");
}
std::vector<std::pair<std::string, std::string>> GetAllSettings(const std::string& app, const std::string& section) {
    return os::profile::GetSection(SettingsFile(), app + "\\" + section);
}

} // namespace os::forms
