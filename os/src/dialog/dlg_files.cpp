// The common file dialogs: open (one name or many, in the Explorer and the old form), save
// and the folder browser. The dialog is a real dialog with a name field, a type list and
// OK and Cancel; a caller's hook and template join it as a child dialog, under the standard
// controls. Headless it takes the answer queued for it (else it is cancelled); a host may
// show the desktop's own. A hook that refuses a confirmation keeps the dialog open for the
// next answer; a close message (WM_CLOSE) ends it as a cancel.
#include <algorithm>
#include <cstring>
#include <deque>

#include "dlg_internal.h"
#include "os/controls.h"
#include "os/never_destroyed.h"
#include "os/resource.h"
#include "os/text.h"
#include "os/journal.h"
#include "../controls/ctl_internal.h"

namespace os::dialog {
namespace {

using namespace os::window;
namespace c = os::controls;

constexpr int32_t kNameEdit = 1152, kTypeCombo = 1136, kNameLabel = 1090, kTypeLabel = 1089;
constexpr uint32_t CDERR_INITIALIZATION = 0x0002;

struct FileState {
    std::deque<FileAnswer> answers;
    std::function<bool(const OpenFileName&, bool, FileAnswer*)> presenter;
    uint32_t error = 0;
    std::string folder, spec;   // of the dialog running, for CDM_ requests
    bool closed = false;        // the running dialog was told to close
};
os::BuiltAtLoad<FileState> g_filesStore{};
FileState& g_files = g_filesStore.value();

// The record a hook's WM_NOTIFY carries.
struct OfNotify {
    NmHdr hdr;
    OpenFileName* ofn = nullptr;
    const char* file = nullptr;
};

std::vector<std::pair<std::string, std::string>> Filters(const char* list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!list) return out;
    // Pairs of texts up to an empty one; at most 256 pairs of at most 4 KiB each are read.
    const char* p = list;
    while (*p && out.size() < 256) {
        std::string name(p, strnlen(p, 4096));
        p += name.size() + 1;
        std::string pattern(p, strnlen(p, 4096));
        p += pattern.size() + 1;
        out.emplace_back(name, pattern);
        if (pattern.empty()) break;
    }
    return out;
}

intptr_t CopyPath(const std::string& s, uintptr_t size, intptr_t buffer) {
    if (buffer && size > 0 && s.size() + 1 <= size) {
        std::memcpy(reinterpret_cast<char*>(buffer), s.c_str(), s.size() + 1);
    }
    return intptr_t(s.size() + 1);
}

// A close message posted to the dialog (its hook ending it) is taken from the queue; the
// rest of the queue is the caller's loop's to run.
void TakeClose(HWND dlg) {
    Message msg;
    while (PeekMessage(&msg, dlg, WM_CLOSE, WM_CLOSE, PM_REMOVE)) g_files.closed = true;
}

intptr_t FileProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case WM_INITDIALOG: return 1;
    case WM_CLOSE:
        g_files.closed = true;
        return 1;
    case WM_COMMAND:
        if ((wp & 0xFFFF) == IDOK || (wp & 0xFFFF) == IDCANCEL) {
            EndDialog(h, intptr_t(wp & 0xFFFF) == IDOK ? 1 : 0);
            return 1;
        }
        return 0;
    case CDM_GETFOLDERPATH:
        SetWindowLongPtr(h, DWLP_MSGRESULT, CopyPath(g_files.folder, wp, lp));
        return 1;
    case CDM_GETSPEC:
        SetWindowLongPtr(h, DWLP_MSGRESULT, CopyPath(g_files.spec, wp, lp));
        return 1;
    case CDM_GETFILEPATH:
        SetWindowLongPtr(h, DWLP_MSGRESULT, CopyPath(g_files.folder + "/" + g_files.spec, wp, lp));
        return 1;
    case CDM_SETCONTROLTEXT:
        SetDlgItemText(h, int32_t(wp), lp ? reinterpret_cast<const char*>(lp) : "");
        return 1;
    case CDM_HIDECONTROL:
        if (HWND ctl = GetDlgItem(h, int32_t(wp))) ShowWindow(ctl, SW_HIDE);
        return 1;
    default: return 0;
    }
}

std::vector<uint8_t> FileTemplate(const OpenFileName& ofn, bool save) {
    Template t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 280;
    t.cy = 64;
    t.caption = ofn.title ? ofn.title : save ? "Save As" : "Open";
    auto item = [&](const char* cls, uint32_t id, uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                    const char* text) {
        Item i;
        i.className = cls;
        i.id = id;
        i.style = style | WS_VISIBLE;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        i.text = text;
        t.items.push_back(i);
    };
    item(c::kStatic, uint32_t(kNameLabel), 0, 6, 8, 60, 8, "File &name:");
    item(c::kEdit, uint32_t(kNameEdit), uint32_t(WS_TABSTOP | WS_BORDER) | c::ES_AUTOHSCROLL, 70, 6, 150, 12, "");
    item(c::kStatic, uint32_t(kTypeLabel), 0, 6, 26, 60, 8, "Files of &type:");
    item(c::kComboBox, uint32_t(kTypeCombo), uint32_t(WS_TABSTOP | WS_VSCROLL) | c::CBS_DROPDOWNLIST, 70, 24, 150, 80, "");
    item(c::kButton, IDOK, uint32_t(WS_TABSTOP) | c::BS_DEFPUSHBUTTON, 226, 6, 50, 14, save ? "&Save" : "&Open");
    item(c::kButton, IDCANCEL, WS_TABSTOP, 226, 24, 50, 14, "Cancel");
    return BuildTemplate(t);
}

std::string Leaf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the result into the caller's buffer; false (FNERR_BUFFERTOOSMALL, the size needed
// in the first two bytes) when it does not fit.
bool Deliver(OpenFileName* ofn, const FileAnswer& a, bool save) {
    bool explorer = ofn->flags & OFN_EXPLORER;
    std::vector<std::string> names = a.names;
    bool multi = !save && (ofn->flags & OFN_ALLOWMULTISELECT) && names.size() > 1;
    if (!multi) names.resize(1);
    std::string out;
    uint16_t offset = 0, extension = 0;
    std::string title;
    if (!multi) {
        std::string path = names[0];
        if (path.empty() || (path[0] != '/' && !a.folder.empty()))
            path = a.folder + (a.folder.empty() || a.folder.back() == '/' ? "" : "/") + path;
        std::string leaf = Leaf(path);
        if (leaf.find('.') == std::string::npos && ofn->defExt && *ofn->defExt) {
            path += std::string(".") + ofn->defExt;
            leaf = Leaf(path);
        }
        size_t at = path.size() - leaf.size();
        offset = uint16_t(std::min<size_t>(at, 0xFFFF));
        size_t dot = leaf.rfind('.');
        extension = dot == std::string::npos ? 0 : uint16_t(std::min<size_t>(at + dot + 1, 0xFFFF));
        title = leaf;
        out = path;
        out.push_back('\0');
    } else if (explorer) {
        out = a.folder;
        out.push_back('\0');
        offset = uint16_t(std::min<size_t>(out.size(), 0xFFFF));
        for (const std::string& n : names) {
            out += n;
            out.push_back('\0');
        }
        out.push_back('\0');
    } else {
        out = a.folder;
        offset = uint16_t(std::min<size_t>(out.size() + 1, 0xFFFF));
        for (const std::string& n : names) out += " " + n;
        out.push_back('\0');
    }
    if (out.size() > ofn->fileSize || out.size() > 0xFFFF) {
        g_files.error = FNERR_BUFFERTOOSMALL;
        if (ofn->fileSize >= 2) {
            uint16_t need = uint16_t(std::min<size_t>(out.size(), 0xFFFF));
            ofn->file[0] = char(need & 0xFF);
            ofn->file[1] = char(need >> 8);
        }
        return false;
    }
    std::memcpy(ofn->file, out.data(), out.size());
    // A single Explorer name also ends as a list when there is room.
    if (!multi && explorer && out.size() < ofn->fileSize) ofn->file[out.size()] = 0;
    ofn->fileOffset = offset;
    ofn->extensionOffset = extension;
    if (ofn->fileTitle && ofn->fileTitleSize > 0) c::detail::CopyOut(title, ofn->fileTitle, ofn->fileTitleSize);
    return true;
}

bool Run(OpenFileName* ofn, bool save, intptr_t hookRecord) {
    g_files.error = 0;
    if (!ofn || !ofn->file || ofn->fileSize == 0) {
        g_files.error = CDERR_INITIALIZATION;
        return false;
    }
    std::vector<std::pair<std::string, std::string>> filters = Filters(ofn->filter);
    std::vector<uint8_t> bytes = FileTemplate(*ofn, save);
    HWND owner = ofn->owner;
    HWND dlg = CreateDialogIndirectParam(bytes.data(), bytes.size(), owner, FileProc, 0,
                                         save ? "SaveFileDialog" : "OpenFileDialog");
    if (!dlg) {
        g_files.error = CDERR_DIALOGFAILURE;
        return false;
    }
    g_files.closed = false;
    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, false);
    for (size_t i = 0; i < filters.size(); ++i) {
        intptr_t at = SendDlgItemMessage(dlg, kTypeCombo, c::CB_ADDSTRING, 0, intptr_t(filters[i].first.c_str()));
        SendDlgItemMessage(dlg, kTypeCombo, c::CB_SETITEMDATA, uintptr_t(at), intptr_t(i + 1));
    }
    if (ofn->filterIndex > 0 && ofn->filterIndex <= filters.size())
        SendDlgItemMessage(dlg, kTypeCombo, c::CB_SETCURSEL, ofn->filterIndex - 1, 0);
    std::string initial(ofn->file, strnlen(ofn->file, ofn->fileSize));
    SetDlgItemText(dlg, kNameEdit, initial);
    g_files.folder = ofn->initialDir ? ofn->initialDir : "";
    g_files.spec = initial;

    // The caller's hook and template: a child dialog of ours, as the Explorer form has it.
    HWND child = 0;
    std::string templ;
    bool failed = false;
    if (ofn->flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) {
        DlgProc hook = (ofn->flags & OFN_ENABLEHOOK) ? ofn->hook : nullptr;
        auto proc = hook ? hook : [](HWND, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
        if ((ofn->flags & OFN_ENABLETEMPLATE) && ofn->templateName) {
            templ = ofn->templateName;
            Template t;
            Handle res = os::resource::Find(ofn->instance, os::resource::RT_DIALOG, templ);
            size_t size = 0;
            const uint8_t* data = res ? os::resource::Lock(res, &size) : nullptr;
            if (data && ParseTemplate(data, size, &t)) {
                t.style = (t.style & ~uint32_t(WS_POPUP)) | WS_CHILD | WS_VISIBLE;
                std::vector<uint8_t> b = BuildTemplate(t);
                child = CreateDialogIndirectParam(b.data(), b.size(), dlg, proc, hookRecord, templ);
            }
            if (res) os::resource::Free(res);
            failed = !child;
            if (child) {
                // the caller's controls go under ours; the dialog grows to hold them
                Rect ours, theirs, outer;
                GetClientRect(dlg, &ours);
                GetClientRect(child, &theirs);
                GetWindowRect(dlg, &outer);
                SetWindowPos(child, 0, 0, ours.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                const int32_t w = std::max(ours.right, theirs.right) + (outer.right - outer.left - ours.right);
                const int32_t hgt = ours.bottom + theirs.bottom + (outer.bottom - outer.top - ours.bottom);
                SetWindowPos(dlg, 0, 0, 0, w, hgt, SWP_NOMOVE | SWP_NOZORDER);
            }
        } else {
            Template t;
            t.style = WS_CHILD | WS_VISIBLE;
            std::vector<uint8_t> b = BuildTemplate(t);
            child = CreateDialogIndirectParam(b.data(), b.size(), dlg, proc, hookRecord, "");
            failed = !child;
        }
    }
    auto notify = [&](uint32_t code) -> bool {
        if (!child || !IsWindow(child)) return false;
        OfNotify n;
        n.hdr.from = dlg;
        n.hdr.id = 0;
        n.hdr.code = int32_t(code);
        n.ofn = ofn;
        n.file = ofn->file;
        SendMessage(child, WM_NOTIFY, 0, intptr_t(&n));
        return IsWindow(child) && GetWindowLongPtr(child, DWLP_MSGRESULT) != 0;
    };
    FileAnswer answer;
    bool have = false, ok = false;
    const char* how = "cancelled";
    size_t refused = 0;
    if (!failed) {
        notify(CDN_INITDONE);
        // What the user does on the caller's template (its check boxes and buttons) comes
        // first, from the answer queued under the template's name; only that name counts,
        // so an answer for any dialog stays for the dialogs it was meant for.
        if (child && !templ.empty() && detail::HasAnswer(templ, true)) detail::Answer(child, templ, true);
        TakeClose(dlg);
    }
    // One confirmation after another while the hook refuses them, until one is taken, the
    // dialog is cancelled or told to close.
    while (!failed && !g_files.closed && IsWindow(dlg)) {
        have = false;
        if (g_files.presenter && g_files.presenter(*ofn, save, &answer)) {
            have = true;
            how = "presenter";
        } else if (!g_files.answers.empty()) {
            answer = g_files.answers.front();
            g_files.answers.pop_front();
            have = true;
            how = "queued";
        } else {
            how = refused ? "refused" : "cancelled";
        }
        TakeClose(dlg);
        if (g_files.closed || !IsWindow(dlg)) {
            how = "closed";
            break;
        }
        ok = have && answer.ok && !answer.names.empty();
        if (!ok) break;
        // The clicks, one selection change each: the newest name first, the others as listed.
        for (size_t k = 0; k < answer.selected.size(); ++k) {
            std::string shown = "\"" + answer.selected[k] + "\"";
            for (const std::string& n : answer.names)
                if (std::find(answer.selected.begin(), answer.selected.begin() + ptrdiff_t(k), n) !=
                    answer.selected.begin() + ptrdiff_t(k))
                    shown += " \"" + n + "\"";
            SetDlgItemText(dlg, kNameEdit, k == 0 ? answer.selected[0] : shown);
            notify(CDN_SELCHANGE);
        }
        std::string shown;
        for (const std::string& n : answer.names) shown += (shown.empty() ? "" : " ") + ("\"" + n + "\"");
        SetDlgItemText(dlg, kNameEdit, answer.names.size() == 1 ? answer.names[0] : shown);
        g_files.folder = answer.folder;
        g_files.spec = answer.names[0];
        if (answer.filterIndex > 0 && answer.filterIndex <= filters.size()) {
            const uint32_t before = ofn->filterIndex;
            SendDlgItemMessage(dlg, kTypeCombo, c::CB_SETCURSEL, answer.filterIndex - 1, 0);
            ofn->filterIndex = answer.filterIndex;
            notify(CDN_TYPECHANGE);
            // A save's one name is what the name edit holds once the hook has seen the new
            // type: the name it gave the type's extension, not the bare name typed, which
            // the old type's default extension would turn into another file (the source).
            if (save && answer.names.size() == 1 && answer.filterIndex != before) {
                const std::string edited = GetDlgItemText(dlg, kNameEdit);
                if (!edited.empty() && edited.find('"') == std::string::npos) answer.names[0] = edited;
            }
        }
        // The buffer holds the names when the hook checks them; it may refuse them (a
        // non-zero result word), and the dialog then stays for the next confirmation.
        ok = Deliver(ofn, answer, save);
        if (!ok) break;
        if (!notify(CDN_FILEOK)) break;
        ok = false;
        ++refused;
        TakeClose(dlg);
    }
    if (!ok) answer.names.clear();
    if (child && IsWindow(child)) DestroyWindow(child);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (disabledOwner) EnableWindow(owner, true);
    journal::Record("filedialog", std::string(save ? "save" : "open") +
                                      ((ofn->flags & OFN_EXPLORER) ? " explorer" : " old-style") +
                                      ((ofn->flags & OFN_ALLOWMULTISELECT) ? " multi" : "") +
                                      " template=" + journal::Quote(templ) + " hook=" +
                                      ((ofn->flags & OFN_ENABLEHOOK) && ofn->hook ? "1" : "0") +
                                      " names=" + std::to_string(ok ? answer.names.size() : 0) + " result=" +
                                      (ok ? "1" : "0") + " (" + (failed ? "failed" : how) + ")");
    if (failed) g_files.error = CDERR_DIALOGFAILURE;
    return ok;
}

} // namespace

bool GetOpenFileName(OpenFileName* ofn) { return Run(ofn, false, intptr_t(ofn)); }
bool GetSaveFileName(OpenFileName* ofn) { return Run(ofn, true, intptr_t(ofn)); }

namespace {

std::string Narrow(const char16_t* s) { return s ? os::text::Utf16ToUtf8(s) : std::string(); }

// A list of NUL-terminated texts ending with an empty one, at most 64 Ki units read.
std::string NarrowList(const char16_t* s) {
    std::string out;
    if (!s) return out;
    size_t i = 0;
    while (i < 65536 && s[i]) {
        size_t n = 0;
        while (i + n < 65536 && s[i + n]) ++n;
        out += os::text::Utf16ToUtf8(std::u16string_view(s + i, n));
        out.push_back('\0');
        i += n + 1;
    }
    out.push_back('\0');
    return out;
}

bool RunWide(OpenFileNameW* w, bool save) {
    g_files.error = 0;
    if (!w || !w->file || w->fileSize == 0) {
        g_files.error = CDERR_INITIALIZATION;
        return false;
    }
    std::string filter = NarrowList(w->filter), dir = Narrow(w->initialDir), title = Narrow(w->title);
    std::string ext = Narrow(w->defExt), templ = Narrow(w->templateName);
    std::u16string initial(w->file, std::find(w->file, w->file + w->fileSize, u'\0'));
    // Room for every unit as the longest UTF-8 form.
    std::vector<char> file(size_t(w->fileSize) * 3 + 4, '\0');
    std::string first = os::text::Utf16ToUtf8(initial);
    std::copy(first.begin(), first.begin() + ptrdiff_t(std::min(first.size(), file.size() - 1)), file.begin());
    OpenFileName n;
    n.owner = w->owner;
    n.instance = w->instance;
    n.filter = w->filter ? filter.c_str() : nullptr;
    n.filterIndex = w->filterIndex;
    n.file = file.data();
    n.fileSize = uint32_t(file.size());
    n.initialDir = w->initialDir ? dir.c_str() : nullptr;
    n.title = w->title ? title.c_str() : nullptr;
    n.flags = w->flags;
    n.defExt = w->defExt ? ext.c_str() : nullptr;
    n.custData = w->custData;
    n.hook = w->hook;
    n.templateName = w->templateName ? templ.c_str() : nullptr;
    if (!Run(&n, save, intptr_t(w))) return false;
    // The result back as UTF-16: the texts up to the list's end, the offsets in units.
    size_t end = 0;
    bool list = (w->flags & OFN_EXPLORER) && !save && (w->flags & OFN_ALLOWMULTISELECT);
    while (end < file.size() && file[end]) ++end;
    if (list && end + 1 < file.size() && file[end + 1]) {
        while (end + 1 < file.size() && !(file[end] == 0 && file[end + 1] == 0)) ++end;
        ++end;
    }
    std::u16string out = os::text::Utf8ToUtf16(std::string_view(file.data(), end));
    out.push_back(0);
    if (out.size() > w->fileSize) {
        g_files.error = FNERR_BUFFERTOOSMALL;
        if (w->fileSize >= 1) w->file[0] = char16_t(std::min<size_t>(out.size(), 0xFFFF));
        return false;
    }
    std::copy(out.begin(), out.end(), w->file);
    auto units = [&](uint16_t bytes) {
        return uint16_t(os::text::Utf8ToUtf16(std::string_view(file.data(), std::min<size_t>(bytes, end))).size());
    };
    w->fileOffset = units(n.fileOffset);
    w->extensionOffset = n.extensionOffset ? units(n.extensionOffset) : 0;
    w->filterIndex = n.filterIndex;
    bool many = end > std::strlen(file.data());
    if (!many && w->fileTitle && w->fileTitleSize > 0) {
        std::u16string leaf = os::text::Utf8ToUtf16(std::string_view(file.data() + n.fileOffset, end - std::min<size_t>(n.fileOffset, end)));
        size_t k = std::min<size_t>(leaf.size(), w->fileTitleSize - 1);
        std::copy(leaf.begin(), leaf.begin() + ptrdiff_t(k), w->fileTitle);
        w->fileTitle[k] = 0;
    }
    return true;
}

} // namespace

bool GetOpenFileNameW(OpenFileNameW* ofn) { return RunWide(ofn, false); }
bool GetSaveFileNameW(OpenFileNameW* ofn) { return RunWide(ofn, true); }
uint32_t CommDlgExtendedError() { return g_files.error; }

std::string BrowseForFolder(HWND owner, const std::string& title, const std::string& initialDir) {
    FileAnswer answer;
    bool have = false;
    const char* how = "cancelled";
    if (g_files.presenter) {
        OpenFileName req;
        req.owner = owner;
        req.title = title.c_str();
        req.initialDir = initialDir.c_str();
        have = g_files.presenter(req, false, &answer);
        if (have) how = "presenter";
    }
    if (!have && !g_files.answers.empty()) {
        answer = g_files.answers.front();
        g_files.answers.pop_front();
        have = true;
        how = "queued";
    }
    std::string folder = have && answer.ok ? answer.folder : std::string();
    journal::Record("filedialog", "folder title=" + journal::Quote(title) + " result=" + journal::Quote(folder) + " (" +
                                      how + ")");
    return folder;
}

void QueueFileAnswer(const FileAnswer& answer) { g_files.answers.push_back(answer); }
void ClearFileAnswers() { g_files.answers.clear(); }
void SetFilePresenter(std::function<bool(const OpenFileName&, bool, FileAnswer*)> presenter) {
    g_files.presenter = std::move(presenter);
}

} // namespace os::dialog
