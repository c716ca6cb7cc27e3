// The per-user registry file: keys in file order, lines it cannot read kept in place.
#include "os/registry.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "os/never_destroyed.h"
#include "os/safefile.h"

namespace os::registry {
namespace {

// Either a key or a kept line: Load fills path or raw, not both, and Write tells them apart by
// whether path is empty.
struct Line {
    std::string raw;     // as read, for a line that is not a key
    std::string path;    // the key's full path; empty for a kept line
    // Keeps a key without a value apart from one with an empty value: the first is written without
    // a tab, the second with a tab and nothing after it.
    bool hasValue = false;
    std::string value;
};

// Lines are appended and not removed or reordered, which keeps the positions held in index right.
struct RegistryState {
    bool loaded = false;
    // Set by Make and RegSetValueA, and cleared only after a successful Write, so a failed write
    // can be tried again.
    bool dirty = false;
    bool unreadable = false;   // the file is there but could not be read
    std::vector<Line> lines;
    std::map<std::string, size_t> index;   // lower-case path -> line
    std::map<HKEY, std::string> open;      // handle -> full path
    // Starts at 1 because 0 is what callers get in place of a handle on failure.
    HKEY next = 1;
    int32_t failure = 0;
};
os::BuiltAtLoad<RegistryState> gStore{};
RegistryState& g = gStore.value();

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reverses Escape. A lone backslash at the end or an unknown escape sets *ok to false; success
// does not set it to true, so the caller must do that first.
std::string Unescape(const std::string& s, bool* ok) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= s.size()) return *ok = false, std::string();
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        default: return *ok = false, std::string();
        }
    }
    return out;
}

// A raw newline in a value would end its line early. Escaping the backslash too lets Unescape tell
// a real newline from a backslash followed by the letter n.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

bool KnownRoot(const std::string& path) {
    const std::string l = Lower(path);
    for (const char* root : {"hkey_classes_root", "hkey_current_user"}) {
        const size_t n = strlen(root);
        // The root must be the whole path or be followed by a backslash, so hkey_current_user2\App
        // is not taken for a known root.
        if (l.compare(0, n, root) == 0 && (l.size() == n || l[n] == '\\')) return true;
    }
    return false;
}

// The file's bytes; true also when there is no file.
bool ReadWhole(const std::string& file, std::string& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buf, size_t(n));
    }
}

void Load() {
    if (g.loaded) return;
    // Set before reading, so a failed read is not tried again until ResetAll.
    g.loaded = true;
    std::string all;
    // A file there that cannot be read whole is never replaced: its keys were never seen.
    g.unreadable = !ReadWhole(FilePath(), all);
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\n', at);
        // A last line without a newline is still read; Write will then add one.
        if (end == std::string::npos) end = all.size();
        const std::string text = all.substr(at, end - at);
        Line line;
        const size_t tab = text.find('\t');
        const std::string path = text.substr(0, tab);
        // The first line for a key wins. A later one that differs only in case fails the index
        // test and is kept as raw text, so it is written back but not looked up.
        bool ok = !path.empty() && KnownRoot(path) && !g.index.count(Lower(path)) && path.back() != '\\';
        if (ok && tab != std::string::npos) {
            line.value = Unescape(text.substr(tab + 1), &ok);
            line.hasValue = true;
        }
        if (ok) {
            line.path = path;
            g.index[Lower(path)] = g.lines.size();
        } else {
            // Clears a value or hasValue set before Unescape failed, leaving only the raw text.
            line = Line{};
            line.raw = text;
        }
        g.lines.push_back(line);
    }
}

bool Write() {
    if (g.unreadable) return false;
    std::string out;
    // A key App under HKEY_CURRENT_USER with value a\b becomes HKEY_CURRENT_USER\App, a tab, then
    // a\\b.
    for (const Line& l : g.lines) {
        if (l.path.empty()) out += l.raw;
        else out += l.path + (l.hasValue ? "\t" + Escape(l.value) : "");
        out += '\n';
    }
    return safefile::WriteWhole(FilePath(), out);
}

std::string RootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    return {};
}

// The full path of key\subKey; empty for a handle that is not open or a bad name.
std::string PathOf(HKEY key, const std::string& subKey) {
    std::string base = RootName(key);
    if (base.empty()) {
        auto it = g.open.find(key);
        if (it == g.open.end()) return {};
        base = it->second;
    }
    if (subKey.empty()) return base;
    // Refuses empty path parts, as well as tabs and line breaks, which would break the file's one
    // line per key since paths are not escaped.
    if (subKey.front() == '\\' || subKey.back() == '\\' || subKey.find("\\\\") != std::string::npos ||
        subKey.find_first_of("\t\n\r") != std::string::npos)
        return {};
    return base + "\\" + subKey;
}

bool IsRoot(const std::string& path) { return path.find('\\') == std::string::npos; }

// The pointer goes into g.lines, so it holds only until the next line is appended.
Line* Find(const std::string& path) {
    auto it = g.index.find(Lower(path));
    return it == g.index.end() ? nullptr : &g.lines[it->second];
}

// Creates the key and its missing parents; true when the key itself was new.
bool Make(const std::string& path) {
    if (IsRoot(path) || Find(path)) return false;
    const size_t cut = path.rfind('\\');
    // Parents come first: for HKEY_CURRENT_USER\A\B, this adds HKEY_CURRENT_USER\A, then the full
    // path. The recursion ends at the root or at a key that exists.
    Make(path.substr(0, cut));
    Line l;
    l.path = path;
    g.index[Lower(path)] = g.lines.size();
    g.lines.push_back(l);
    g.dirty = true;
    return true;
}

HKEY Open(const std::string& path) {
    // Opening the same key twice gives two handles, and each has to be closed.
    const HKEY h = g.next++;
    g.open[h] = path;
    return h;
}

} // namespace

std::string FilePath() { return folders::AppData() + "/registry"; }

int32_t RegCreateKeyExA(HKEY parent, const std::string& subKey, HKEY* out, uint32_t* disposition) {
    if (out) *out = 0;
    if (g.failure) return g.failure;
    if (!out) return ERROR_INVALID_HANDLE;
    Load();
    const std::string path = PathOf(parent, subKey);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    const bool made = Make(path);
    if (disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *out = Open(path);
    return ERROR_SUCCESS;
}

int32_t RegOpenKeyExA(HKEY parent, const std::string& subKey, HKEY* out) {
    if (out) *out = 0;
    if (g.failure) return g.failure;
    if (!out) return ERROR_INVALID_HANDLE;
    Load();
    const std::string path = PathOf(parent, subKey);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    // Roots can be opened although Make adds no line for them.
    if (!IsRoot(path) && !Find(path)) return ERROR_FILE_NOT_FOUND;
    *out = Open(path);
    return ERROR_SUCCESS;
}

int32_t RegSetValueA(HKEY key, const std::string& subKey, uint32_t type, const std::string& text) {
    if (g.failure) return g.failure;
    if (type != REG_SZ) return ERROR_ACCESS_DENIED;
    Load();
    const std::string path = PathOf(key, subKey);
    if (path.empty() || IsRoot(path)) return ERROR_INVALID_HANDLE;
    Make(path);
    // Cannot be null, as Make has just ensured the key exists. It is looked up after Make because
    // appending may move the lines.
    Line* l = Find(path);
    if (!l->hasValue || l->value != text) g.dirty = true;
    l->hasValue = true;
    // Keeps the text up to its first null character; without one, find gives npos and the whole
    // text is kept.
    l->value = text.substr(0, text.find('\0'));
    // Set outside any open key: written at once.
    if (g.open.empty() && g.dirty) {
        if (!Write()) return ERROR_ACCESS_DENIED;
        g.dirty = false;
    }
    return ERROR_SUCCESS;
}

int32_t RegQueryValueA(HKEY key, const std::string& subKey, char* out, int32_t* size) {
    if (g.failure) return g.failure;
    Load();
    const std::string path = PathOf(key, subKey);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    const Line* l = Find(path);
    if (!l) return ERROR_FILE_NOT_FOUND;
    // A key that exists without a value reads as an empty string, needing a size of 1.
    const std::string value = l->hasValue ? l->value : std::string();
    const int32_t need = int32_t(value.size() + 1);
    if (!size) return ERROR_INVALID_HANDLE;
    // With no buffer this is a size query and succeeds; with one too small it fails, and both
    // report the size needed. The value abc needs 4, counting the null.
    if (!out || *size < need) {
        *size = need;
        return out ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
    memcpy(out, value.c_str(), size_t(need));
    *size = need;
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
    // Root handles are not in g.open, so closing one neither fails nor triggers a write.
    if (RootName(key).size()) return ERROR_SUCCESS;
    if (!g.open.erase(key)) return ERROR_INVALID_HANDLE;
    // Changes made while keys are open are saved together when the last handle closes. If the
    // write fails the handle is gone all the same, but dirty stays set for a later attempt.
    if (g.open.empty() && g.dirty) {
        if (g.failure || !Write()) return ERROR_ACCESS_DENIED;
        g.dirty = false;
    }
    return ERROR_SUCCESS;
}

void SetFailure(int32_t code) { g.failure = code; }

// Drops open handles and unsaved changes without writing; the next call that needs the lines reads
// the file again.
void ResetAll() { g = RegistryState{}; }

} // namespace os::registry
