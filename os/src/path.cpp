#include "os/path.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "os/folders.h"

namespace os::path {

std::string FromWindows(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
        std::string root = folders::Drive(s[0]);
        std::string rest = s.substr(2);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        return Join(root, rest);
    }
    return s;
}

std::string ToDrivePath(const std::string& p) {
    if (p.empty() || p[0] != '/') return ToWindows(p);
    char best = 0;
    size_t bestLength = 0;
    char rootLetter = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = folders::Drive(letter);
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root == "/") {
            if (!rootLetter || letter == 'C') rootLetter = letter;
            continue;
        }
        bool under = p.compare(0, root.size(), root) == 0 && (p.size() == root.size() || p[root.size()] == '/');
        if (under && root.size() > bestLength) {
            best = letter;
            bestLength = root.size();
        }
    }
    if (!best && !rootLetter) return ToWindows(p);
    std::string rest = best ? p.substr(bestLength) : p;
    if (rest.empty()) rest = "/";
    return std::string(1, best ? best : rootLetter) + ":" + ToWindows(rest);
}

std::string ToWindows(const std::string& p) {
    std::string s = p;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string ResolveCase(const std::string& p) {
    if (p.empty() || Exists(p)) return p;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        if (j > i) parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    std::string cur = p[0] == '/' ? "/" : ".";
    for (const auto& part : parts) {
        std::string exact = Join(cur, part);
        if (Exists(exact)) {
            cur = exact;
            continue;
        }
        DIR* d = opendir(cur.c_str());
        if (!d) return p;
        std::string found;
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, part.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
        if (found.empty()) return p;
        cur = Join(cur, found);
    }
    if (p[0] != '/' && cur.rfind("./", 0) == 0) cur.erase(0, 2);
    return cur;
}

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (b[0] == '/') return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

std::string Dirname(const std::string& p) {
    size_t k = p.find_last_of('/');
    if (k == std::string::npos) return ".";
    if (k == 0) return "/";
    return p.substr(0, k);
}

std::string Basename(const std::string& p) {
    size_t k = p.find_last_of('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}

std::optional<FileTimes> Stat(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    FileTimes ft;
    ft.modifiedNs = ns(st.st_mtim);
    ft.accessedNs = ns(st.st_atim);
    ft.changedNs = ns(st.st_ctim);
    ft.size = static_cast<uint64_t>(st.st_size);
    return ft;
}

// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr uint64_t kEpochDiff = 116444736000000000ull;

uint64_t ToFileTime(int64_t unixNs) {
    // Floor division keeps times before 1970 monotonic.
    int64_t ticks = unixNs >= 0 ? unixNs / 100 : -((-unixNs + 99) / 100);
    return static_cast<uint64_t>(ticks + static_cast<int64_t>(kEpochDiff));
}

int64_t FromFileTime(uint64_t fileTime) {
    return (static_cast<int64_t>(fileTime) - static_cast<int64_t>(kEpochDiff)) * 100;
}

bool MakeDirectories(const std::string& p) {
    if (p.empty()) return false;
    if (IsDirectory(p)) return true;
    std::string parent = Dirname(p);
    if (parent != p && !IsDirectory(parent) && !MakeDirectories(parent)) return false;
    return ::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace os::path
