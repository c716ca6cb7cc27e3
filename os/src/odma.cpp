// The connection manager over our own document store: registrations, the open documents of
// each, the store's index and files, and the three dialogs.
#include "os/odma.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/never_destroyed.h"
#include "os/safefile.h"
#include "os/window.h"

namespace os::odma {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;

constexpr const char* kModule = "ODMA32.DLL";
constexpr const char* kIdPrefix = "::ODMA\\VXDMS\\";
constexpr const char* kIndexHeader = "VXDMS 1";
constexpr size_t kFieldLimit = kNameBytes - 1;
constexpr uint32_t kMaxNumber = 999999999;
constexpr int32_t kList = 100, kNameEdit = 101;
constexpr size_t kIndexLimit = 16u << 20;   // an index past this is not read

struct Registration {
    std::string appId;
    win::HWND window = 0;
    std::set<uint32_t> open;   // documents open in this session
};

struct State {
    uint32_t nextHandle = 1;
    std::map<uint32_t, Registration> apps;
    std::map<uint16_t, int32_t> forced;
    // The dialogs' data while one runs.
    const std::vector<Document>* listed = nullptr;
    std::string typed;
};
os::BuiltAtLoad<State> g_dmStore{};
State& g_dm = g_dmStore.value();

void Note(const std::string& text) { os::journal::Record("odma", text); }

// A result set by a test for this entry, once.
bool Forced(uint16_t ordinal, int32_t* out) {
    auto it = g_dm.forced.find(ordinal);
    if (it == g_dm.forced.end()) return false;
    *out = it->second;
    g_dm.forced.erase(it);
    return true;
}

// Copies a text into a caller's buffer of `size` bytes, cut and terminated.
void Put(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// A caller's text read no further than `limit` bytes; false when it does not end there.
bool Text(const char* s, size_t limit, std::string* out) {
    if (!s) return false;
    const size_t n = strnlen(s, limit);
    if (n == limit) return false;
    out->assign(s, n);
    return true;
}

bool Printable(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

// Control characters (tabs and line ends included) become spaces, and the text is cut to
// what a field holds, so a name can never break the index's lines.
std::string FieldOf(const std::string& s) {
    std::string out = s.substr(0, kFieldLimit);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

bool Number(const std::string& s, uint32_t* out) {
    if (s.empty() || s.size() > 9 || (s.size() > 1 && s[0] == '0')) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v == 0) return false;
    *out = v;
    return true;
}

bool Extension(const std::string& s) {
    return !s.empty() && s.size() <= 4 &&
           std::all_of(s.begin(), s.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    return fields;
}

// ---- the store ------------------------------------------------------------------------------

std::string Folder() {
    const std::string dir = StoreFolder();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // Our own folder only: one planted by someone else (or a link) is not used.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    return dir;
}

std::string IndexPath(const std::string& dir) { return dir + "/index"; }
std::string PathOf(const std::string& dir, const Document& d) {
    return dir + "/" + std::to_string(d.number) + "." + d.extension;
}

bool ReadFile(const std::string& path, std::string* out, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    out->clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || out->size() + size_t(n) > limit) {
            ::close(fd);
            return n == 0;
        }
        out->append(buf, size_t(n));
    }
}

struct Store {
    std::string dir;
    std::vector<Document> documents;
    std::vector<std::string> unread;

    bool Load() {
        dir = Folder();
        if (dir.empty()) return false;
        std::string text;
        documents.clear();
        unread.clear();
        if (!ReadFile(IndexPath(dir), &text, kIndexLimit)) return errno == ENOENT;
        ParseIndex(text, &documents, &unread);
        return true;
    }
    bool Save() const { return os::safefile::WriteWhole(IndexPath(dir), FormatIndex(documents, unread)); }
    Document* Find(uint32_t number) {
        for (Document& d : documents)
            if (d.number == number) return &d;
        return nullptr;
    }
    Document* Find(const char* docId) {
        uint32_t n = 0;
        return ParseDocId(docId, kIdBytes, &n) ? Find(n) : nullptr;
    }
    uint32_t Next() const {
        uint32_t top = 0;
        for (const Document& d : documents) top = std::max(top, d.number);
        return top < kMaxNumber ? top + 1 : 0;
    }
};

// Copies a file into the store's file of a document (a synced temporary renamed in).
bool CopyInto(const std::string& from, const std::string& to) {
    std::string bytes;
    if (!ReadFile(from, &bytes, size_t(1) << 31)) return false;
    return os::safefile::WriteWhole(to, bytes);
}

Registration* App(uint32_t handle) {
    auto it = g_dm.apps.find(handle);
    return it == g_dm.apps.end() ? nullptr : &it->second;
}

std::string Label(const Document& d) { return d.name + " (" + std::to_string(d.version) + ")"; }

// ---- dialogs --------------------------------------------------------------------------------

dlg::Template Frame(const char* caption) {
    dlg::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | dlg::DS_MODALFRAME | dlg::DS_SETFONT | dlg::DS_CENTER;
    t.cx = 220, t.cy = 120;
    t.face = "DejaVu Sans";
    t.caption = caption;
    return t;
}

void Buttons(dlg::Template* t, const char* ok) {
    const uint32_t child = win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP;
    t->items.push_back({child | os::controls::BS_DEFPUSHBUTTON, 0, 108, 98, 50, 14, uint32_t(dlg::IDOK), "BUTTON", ok});
    t->items.push_back(
        {child | os::controls::BS_PUSHBUTTON, 0, 163, 98, 50, 14, uint32_t(dlg::IDCANCEL), "BUTTON", "Cancel"});
}

intptr_t SelectProc(win::HWND dialog, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == dlg::WM_INITDIALOG) {
        for (const Document& d : *g_dm.listed) {
            const std::string label = Label(d);
            dlg::SendDlgItemMessage(dialog, kList, win::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(label.c_str()));
        }
        dlg::SendDlgItemMessage(dialog, kList, win::LB_SETCURSEL, 0, 0);
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDOK) {
        const intptr_t at = dlg::SendDlgItemMessage(dialog, kList, win::LB_GETCURSEL, 0, 0);
        dlg::EndDialog(dialog, at < 0 ? -1 : at + 16);
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDCANCEL) {
        dlg::EndDialog(dialog, dlg::IDCANCEL);
        return 1;
    }
    return 0;
}

intptr_t NameProc(win::HWND dialog, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == dlg::WM_INITDIALOG) {
        dlg::SetDlgItemText(dialog, kNameEdit, g_dm.typed);
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDOK) {
        g_dm.typed = dlg::GetDlgItemText(dialog, kNameEdit);
        dlg::EndDialog(dialog, dlg::IDOK);
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDCANCEL) {
        dlg::EndDialog(dialog, dlg::IDCANCEL);
        return 1;
    }
    return 0;
}

// The chosen document's index in `documents`, -1 cancelled, -2 nothing chosen.
int32_t RunSelect(win::HWND owner, const std::vector<Document>& documents) {
    dlg::Template t = Frame("Select Document");
    const uint32_t child = win::WS_CHILD | win::WS_VISIBLE;
    t.items.push_back({child | win::WS_BORDER | win::WS_VSCROLL | win::WS_TABSTOP | win::LBS_NOTIFY, 0, 7, 7, 206, 84,
                       uint32_t(kList), "LISTBOX", ""});
    Buttons(&t, "Open");
    const std::vector<uint8_t> bytes = dlg::BuildTemplate(t);
    g_dm.listed = &documents;
    const intptr_t r = dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), owner, SelectProc, 0, "OdmaSelect");
    g_dm.listed = nullptr;
    if (r == dlg::IDCANCEL) return -1;
    if (r < 16 || size_t(r - 16) >= documents.size()) return -2;
    return int32_t(r - 16);
}

// A name typed into a dialog of the template's name; false when cancelled.
bool RunName(win::HWND owner, const char* name, const char* caption, std::string* typed) {
    dlg::Template t = Frame(caption);
    const uint32_t child = win::WS_CHILD | win::WS_VISIBLE;
    t.items.push_back({child, 0, 7, 9, 40, 10, 0xFFFF, "STATIC", "Name:"});
    t.items.push_back({child | win::WS_BORDER | win::WS_TABSTOP | os::controls::ES_AUTOHSCROLL, 0, 50, 7, 163, 14,
                       uint32_t(kNameEdit), "EDIT", ""});
    Buttons(&t, "OK");
    const std::vector<uint8_t> bytes = dlg::BuildTemplate(t);
    g_dm.typed = *typed;
    const intptr_t r = dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), owner, NameProc, 0, name);
    if (r != dlg::IDOK) return false;
    *typed = FieldOf(g_dm.typed);
    return true;
}

std::string ExtensionFor(const std::string& format) {
    return strcasecmp(format.c_str(), "Tiff") == 0 ? "tif" : "dat";
}

// ---- the entries ----------------------------------------------------------------------------

int32_t RegisterAppEntry(uint32_t* handle, uint16_t version, const char* appId, uintptr_t environment, void*) {
    int32_t r = 0;
    std::string app;
    const bool named = Text(appId, 256, &app) && !app.empty() && Printable(app);
    if (handle) *handle = 0;
    if (Forced(kOrdRegisterApp, &r)) {
    } else if (!handle || !named) {
        r = kFail;
    } else if (version < kLowestVersion) {
        r = kVersion;
    } else if (Folder().empty()) {
        r = kCantInit;
    } else {
        const uint32_t h = g_dm.nextHandle++;
        if (g_dm.nextHandle == 0) g_dm.nextHandle = 1;
        g_dm.apps[h] = Registration{app, win::HWND(environment), {}};
        *handle = h;
    }
    Note("register " + os::journal::Quote(named ? app : "") + " " + std::to_string(version) + " -> " +
         std::to_string(r));
    return r;
}

int32_t UnRegisterAppEntry(uint32_t handle) {
    int32_t r = 0;
    if (!Forced(kOrdUnRegisterApp, &r)) r = g_dm.apps.erase(handle) ? kSuccess : kHandle;
    Note("unregister " + std::to_string(handle) + " -> " + std::to_string(r));
    return r;
}

int32_t SelectDocEntry(uint32_t handle, char* docId, uint32_t* flags) {
    int32_t r = 0;
    std::string chosen;
    Put(docId, kIdBytes, "");
    if (flags) *flags = 0;
    Store store;
    Registration* app = App(handle);
    if (Forced(kOrdSelectDoc, &r)) {
    } else if (!app) {
        r = kHandle;
    } else if (!docId || !store.Load()) {
        r = kFail;
    } else {
        const int32_t at = RunSelect(app->window, store.documents);
        if (at == -1) r = kCancel;
        else if (at < 0) r = kFail;
        else chosen = DocIdOf(store.documents[size_t(at)].number);
    }
    Put(docId, kIdBytes, chosen);
    Note("select -> " + std::to_string(r) + (chosen.empty() ? "" : " " + os::journal::Quote(chosen)));
    return r;
}

int32_t OpenDocEntry(uint32_t handle, uint32_t flags, const char* docId, char* fileName) {
    int32_t r = 0;
    std::string file;
    Put(fileName, kIdBytes, "");
    Store store;
    Registration* app = App(handle);
    Document* d = nullptr;
    if (Forced(kOrdOpenDoc, &r)) {
    } else if (!app) {
        r = kHandle;
    } else if (!fileName || (flags != kModify && flags != kView)) {
        r = kFail;
    } else if (!store.Load() || !(d = store.Find(docId))) {
        r = kDocId;
    } else {
        file = PathOf(store.dir, *d);
        if (file.size() >= kIdBytes) {
            r = kFail, file.clear();
        } else {
            app->open.insert(d->number);
        }
    }
    Put(fileName, kIdBytes, file);
    Note("open " + std::string(d ? DocIdOf(d->number) : "?") + " mode " + std::to_string(flags) + " -> " +
         std::to_string(r));
    return r;
}

int32_t SaveDocEntry(uint32_t handle, const char* docId, char* newDocId) {
    int32_t r = 0;
    std::string made, from = "?";
    Put(newDocId, kIdBytes, "");
    Store store;
    Registration* app = App(handle);
    Document* d = nullptr;
    if (Forced(kOrdSaveDoc, &r)) {
    } else if (!app) {
        r = kHandle;
    } else if (!newDocId) {
        r = kFail;
    } else if (!store.Load() || !(d = store.Find(docId))) {
        r = kDocId;
    } else if (!app->open.count(d->number)) {
        r = kAccess;
    } else {
        from = DocIdOf(d->number);
        // The saved content becomes the next version, a document of its own; the one saved
        // from stays as it was.
        Document next = *d;
        next.number = store.Next();
        next.version = d->version + 1;
        if (next.number == 0 || !CopyInto(PathOf(store.dir, *d), PathOf(store.dir, next))) {
            r = kFail;
        } else {
            store.documents.push_back(next);   // `d` points nowhere from here on
            if (!store.Save()) {
                ::unlink(PathOf(store.dir, next).c_str());
                r = kFail;
            } else {
                made = DocIdOf(next.number);
            }
        }
    }
    Put(newDocId, kIdBytes, made);
    Note("save " + from + " -> " + std::to_string(r) +
         (made.empty() ? "" : " " + made));
    return r;
}

int32_t CloseDocEntry(uint32_t handle, const char* docId, uint32_t, uint32_t, void*, uint16_t) {
    int32_t r = 0;
    Registration* app = App(handle);
    uint32_t n = 0;
    const bool named = ParseDocId(docId, kIdBytes, &n);
    if (Forced(kOrdCloseDoc, &r)) {
    } else if (!app) {
        r = kHandle;
    } else if (!named || !app->open.erase(n)) {
        r = kDocId;
    }
    Note("close " + std::string(named ? DocIdOf(n) : "?") + " -> " + std::to_string(r));
    return r;
}

int32_t NewDocEntry(uint32_t handle, char* docId, uint32_t, const char* format, const char*) {
    int32_t r = 0;
    std::string made, label;
    Text(format, kNameBytes, &label);
    label = FieldOf(label);
    Put(docId, kIdBytes, "");
    Store store;
    Registration* app = App(handle);
    std::string name = "Untitled";
    if (Forced(kOrdNewDoc, &r)) {
    } else if (!app) {
        r = kHandle;
    } else if (!docId || !store.Load()) {
        r = kFail;
    } else if (!RunName(app->window, "OdmaNewDoc", "New Document", &name)) {
        r = kCancel;
    } else {
        Document d;
        d.number = store.Next();
        d.extension = ExtensionFor(label);
        d.format = label;
        d.name = name;
        if (d.number == 0) {
            r = kFail;
        } else {
            store.documents.push_back(d);
            if (store.Save()) made = DocIdOf(d.number);
            else r = kFail;
        }
    }
    Put(docId, kIdBytes, made);
    Note("new " + os::journal::Quote(label) + " -> " + std::to_string(r) + (made.empty() ? "" : " " + made));
    return r;
}

int32_t SaveAsEntry(uint32_t handle, const char* docId, char* newDocId, const char* format, void*, void*) {
    int32_t r = 0;
    std::string made, label, from = "?";
    Text(format, kNameBytes, &label);
    label = FieldOf(label);
    Put(newDocId, kIdBytes, "");
    Store store;
    Registration* app = App(handle);
    Document* d = nullptr;
    if (Forced(kOrdSaveAs, &r)) {
    } else if (!app) {
        r = kHandle;
    } else if (!newDocId) {
        r = kFail;
    } else if (!store.Load() || !(d = store.Find(docId))) {
        r = kDocId;
    } else {
        from = DocIdOf(d->number);
        std::string name = d->name;
        if (!RunName(app->window, "OdmaSaveAs", "Save As", &name)) {
            r = kCancel;
        } else if (name.empty() || name == d->name) {
            // The same name keeps the document: the save goes back into it.
            made = from;
        } else {
            Document n;
            n.number = store.Next();
            n.extension = ExtensionFor(label);
            n.format = label;
            n.name = name;
            store.documents.push_back(n);
            if (n.number != 0 && store.Save()) made = DocIdOf(n.number);
            else r = kFail;
        }
    }
    Put(newDocId, kIdBytes, made);
    Note("save as " + from + " " + os::journal::Quote(label) + " -> " + std::to_string(r) +
         (made.empty() ? "" : " " + made));
    return r;
}

int32_t GetDocInfoEntry(uint32_t handle, const char* docId, uint16_t item, char* data, uint16_t dataLength) {
    int32_t r = 0;
    std::string value;
    if (data && dataLength) data[0] = 0;
    Store store;
    Document* d = nullptr;
    if (Forced(kOrdGetDocInfo, &r)) {
    } else if (!App(handle)) {
        r = kHandle;
    } else if (!data || dataLength == 0) {
        r = kFail;
    } else if (!store.Load() || !(d = store.Find(docId))) {
        r = kDocId;
    } else {
        switch (item) {
        case kItemName: value = d->name; break;
        case kItemTitle: value = d->title; break;
        case kItemType:
        case kItemFormat: value = d->format; break;
        case kItemAuthor: break;
        default: r = kFail;
        }
    }
    if (r == 0) Put(data, dataLength, value);
    Note("info " + std::string(d ? DocIdOf(d->number) : "?") + " item " + std::to_string(item) + " -> " +
         std::to_string(r));
    return r;
}

const os::module::OrdinalEntry kOrdinals[] = {
    {kOrdRegisterApp, reinterpret_cast<void*>(&RegisterAppEntry)},
    {kOrdUnRegisterApp, reinterpret_cast<void*>(&UnRegisterAppEntry)},
    {kOrdSelectDoc, reinterpret_cast<void*>(&SelectDocEntry)},
    {kOrdOpenDoc, reinterpret_cast<void*>(&OpenDocEntry)},
    {kOrdSaveDoc, reinterpret_cast<void*>(&SaveDocEntry)},
    {kOrdCloseDoc, reinterpret_cast<void*>(&CloseDocEntry)},
    {kOrdNewDoc, reinterpret_cast<void*>(&NewDocEntry)},
    {kOrdSaveAs, reinterpret_cast<void*>(&SaveAsEntry)},
    {kOrdGetDocInfo, reinterpret_cast<void*>(&GetDocInfoEntry)},
    {0, nullptr},
};

} // namespace

// ---- the readers ------------------------------------------------------------------------------

bool ParseDocId(const char* docId, size_t limit, uint32_t* number) {
    std::string id;
    if (!Text(docId, std::min(limit, kIdBytes), &id)) return false;
    const size_t prefix = strlen(kIdPrefix);
    if (id.size() <= prefix || strncasecmp(id.c_str(), kIdPrefix, prefix) != 0) return false;
    uint32_t n = 0;
    if (!Number(id.substr(prefix), &n)) return false;
    if (number) *number = n;
    return true;
}

std::string DocIdOf(uint32_t number) { return kIdPrefix + std::to_string(number); }

bool ParseIndex(const std::string& text, std::vector<Document>* documents, std::vector<std::string>* unread) {
    documents->clear();
    unread->clear();
    size_t at = 0;
    bool first = true, headed = false;
    std::set<uint32_t> seen;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            if (line == kIndexHeader) {
                headed = true;
                continue;
            }
        }
        if (line.empty()) continue;
        const std::vector<std::string> f = SplitTabs(line);
        Document d;
        const bool ok = f.size() == 6 && Number(f[0], &d.number) && Number(f[1], &d.version) && Extension(f[2]) &&
                        f[3].size() <= kFieldLimit && f[4].size() <= kFieldLimit && f[5].size() <= kFieldLimit &&
                        Printable(f[3]) && Printable(f[4]) && Printable(f[5]) && !seen.count(d.number);
        if (!ok) {
            unread->push_back(line);
            continue;
        }
        d.extension = f[2], d.format = f[3], d.name = f[4], d.title = f[5];
        seen.insert(d.number);
        documents->push_back(std::move(d));
    }
    return headed;
}

std::string FormatIndex(const std::vector<Document>& documents, const std::vector<std::string>& unread) {
    std::string out = std::string(kIndexHeader) + "\n";
    for (const Document& d : documents)
        out += std::to_string(d.number) + "\t" + std::to_string(d.version) + "\t" + d.extension + "\t" +
               FieldOf(d.format) + "\t" + FieldOf(d.name) + "\t" + FieldOf(d.title) + "\n";
    for (const std::string& line : unread) out += line + "\n";
    return out;
}

// ---- the store, for hosts and tests ---------------------------------------------------------

std::string StoreFolder() { return os::folders::AppData() + "/VXDMS"; }

std::string AddDocument(const std::string& file, const std::string& name, const std::string& title) {
    Store store;
    if (!store.Load()) return {};
    Document d;
    d.number = store.Next();
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of('/');
    const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : file.substr(dot + 1);
    d.extension = Extension(ext) ? ext : "dat";
    d.format = strcasecmp(d.extension.c_str(), "tif") == 0 || strcasecmp(d.extension.c_str(), "tiff") == 0 ? "Tiff" : "";
    d.name = FieldOf(name);
    d.title = FieldOf(title);
    if (d.number == 0 || !CopyInto(file, PathOf(store.dir, d))) return {};
    store.documents.push_back(d);
    if (!store.Save()) return {};
    return DocIdOf(d.number);
}

std::vector<Document> Documents() {
    Store store;
    store.Load();
    return store.documents;
}

std::string FileOf(const std::string& docId) {
    Store store;
    if (!store.Load()) return {};
    const Document* d = store.Find(docId.c_str());
    return d ? PathOf(store.dir, *d) : std::string();
}

void SetNextResult(uint16_t ordinal, int32_t status) { g_dm.forced[ordinal] = status; }

void Reset() {
    g_dm.apps.clear();
    g_dm.forced.clear();
    g_dm.nextHandle = 1;
}

namespace detail {
void SeedModule();   // called by os::module when it seeds the system modules
void SeedModule() {
    os::module::SetSystemEntry(kModule, os::module::kOrdinalTable, const_cast<os::module::OrdinalEntry*>(kOrdinals));
    os::module::SetSystemModule(kModule, true);
}
} // namespace detail

} // namespace os::odma
