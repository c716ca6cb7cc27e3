// The path class. Both separators count; a root is "/", "\", "C:\" (or "C:/") or
// "\\server\share"; there is no length limit (POSIX paths are longer than 260 characters).
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "helpers.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/path.h"

namespace rt {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }
bool HasDrive(const std::string& p) { return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])); }
char SepOf(const std::string& p) { return p.find('\\') != std::string::npos || HasDrive(p) ? '\\' : '/'; }
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The root's length: "C:\" 3, "C:" 2, "/" 1, "\\server\share" up to the share's end; 0 for
// a relative path.
size_t RootLength(const std::string& p) {
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        size_t server = p.find_first_of("\\/", 2);
        if (server == std::string::npos) return p.size();
        size_t share = p.find_first_of("\\/", server + 1);
        return share == std::string::npos ? p.size() : share;
    }
    if (HasDrive(p)) return p.size() >= 3 && IsSep(p[2]) ? 3 : 2;
    if (!p.empty() && IsSep(p[0])) return 1;
    return 0;
}

size_t NameStart(const std::string& p) {
    const size_t root = RootLength(p);
    size_t i = p.size();
    while (i > root && !IsSep(p[i - 1])) --i;
    return std::max(i, root);
}

// The dot of the last component's extension, npos when it has none.
size_t ExtensionDot(const std::string& p) {
    const size_t start = NameStart(p);
    const size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot < start) return std::string::npos;
    // A blank ends the extension search as the platform's does: "a.b c" has none.
    if (p.find(' ', dot) != std::string::npos) return std::string::npos;
    return dot;
}

bool Wild(const char* s, const char* p) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            if (!p[1]) return true;
            for (; *s; ++s)
                if (Wild(s, p + 1)) return true;
            return Wild(s, p + 1);
        }
        if (!*s) return false;
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    return !*s;
}

std::string Native(const std::string& p) { return HasDrive(p) || p.find('\\') != std::string::npos ? os::path::FromWindows(p) : p; }

std::vector<std::string> Components(const std::string& p, size_t from) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = from; i < p.size(); ++i) {
        if (IsSep(p[i])) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += p[i];
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

} // namespace

OstrelSYS& OstrelSYS::Instance() {
    static OstrelSYS one;
    return one;
}

bool OstrelSYS::IsValidURL(const std::string& p) const {
    const size_t colon = p.find(':');
    if (colon == std::string::npos || colon < 2 || colon + 1 >= p.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(p[0]))) return false;
    for (size_t i = 1; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(p[i])) && p[i] != '+' && p[i] != '-' && p[i] != '.') return false;
    return true;
}
bool OstrelSYS::IsRoot(const std::string& p) const {
    if (p == "\\" || p == "/") return true;
    if (HasDrive(p)) return p.size() == 3 && IsSep(p[2]);
    if (IsValidUNCServerShare(p)) return true;
    return p.size() >= 2 && p[0] == '\\' && p[1] == '\\' && RootLength(p) + 1 >= p.size() && IsValidUNCServerShare(p.substr(0, RootLength(p)));
}
bool OstrelSYS::IsValidUNCServer(const std::string&) const { return false; }
bool OstrelSYS::IsValidUNCServerShare(const std::string& p) const {
    if (p.size() < 5 || p[0] != '\\' || p[1] != '\\') return false;
    const size_t a = p.find('\\', 2);
    return a != std::string::npos && a > 2 && a + 1 < p.size() && p.find('\\', a + 1) == std::string::npos;
}
bool OstrelSYS::IsRelative(const std::string& p) const { return !(!p.empty() && IsSep(p[0])) && !HasDrive(p); }
bool OstrelSYS::IsValidUNC(const std::string& p) const { return p.size() >= 2 && p[0] == '\\' && p[1] == '\\'; }
bool OstrelSYS::HasPath(const std::string& p) const { return p.find_first_of(":\\/") != std::string::npos; }
bool OstrelSYS::FolderExists(const std::string& p) const { return !p.empty() && os::path::IsDirectory(Native(p)); }
bool OstrelSYS::FileExists(const std::string& p) const { return !p.empty() && os::path::Exists(Native(p)); }
int OstrelSYS::GetDriveNumber(const std::string& p) const {
    return HasDrive(p) ? std::tolower(static_cast<unsigned char>(p[0])) - 'a' : -1;
}
bool OstrelSYS::HasExtension(const std::string& p) const { return !GetExtension(p).empty(); }
bool OstrelSYS::IsContentType(const std::string& file, const std::string& type) const {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"pdf", "application/pdf"}, {"png", "image/png"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"bmp", "image/bmp"},
        {"txt", "text/plain"}, {"htm", "text/html"}, {"html", "text/html"}};
    const std::string ext = GetExtension(file);
    for (const auto& [e, t] : kTypes)
        if (ext == e) return Lower(type) == t;
    return false;
}
bool OstrelSYS::HaveSameRoot(const std::string& a, const std::string& b) const {
    const std::string ra = GetRoot(a), rb = GetRoot(b);
    return !ra.empty() && Lower(ra) == Lower(rb);
}
bool OstrelSYS::MatchSpec(const std::string& file, const std::string& spec) const {
    size_t start = 0;
    while (start <= spec.size()) {
        const size_t semi = spec.find(';', start);
        std::string one = spec.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        if (!one.empty() && Wild(file.c_str(), one.c_str())) return true;
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return false;
}
bool OstrelSYS::CompactPathDlgCrl(const std::string& p, os::Handle dialog, int32_t item) const {
    os::window::HWND w = os::window::GetDlgItem(dialog, item);
    if (!w) return false;
    os::window::Rect r{};
    os::window::GetClientRect(w, &r);
    os::Handle dc = os::gdi::GetDC(w);
    const std::string text = CompactPathByPixels(p, dc, r.right);
    os::gdi::ReleaseDC(w, dc);
    return os::window::SetWindowText(w, text);
}
bool OstrelSYS::HasPrefix(const std::string& prefix, const std::string& p) const {
    if (prefix.empty() || prefix.size() > p.size()) return false;
    if (Lower(p.substr(0, prefix.size())) != Lower(prefix)) return false;
    return p.size() == prefix.size() || IsSep(p[prefix.size()]) || IsSep(prefix.back());
}
std::string OstrelSYS::SkipRoot(const std::string& p) const {
    size_t r = RootLength(p);
    if (r == 0) return {};
    while (r < p.size() && IsSep(p[r])) ++r;
    return p.substr(r);
}
std::string OstrelSYS::GetFile(const std::string& p) const { return p.substr(NameStart(p)); }
std::string OstrelSYS::GetFolder(const std::string& p) const {
    const size_t start = NameStart(p), root = RootLength(p);
    if (start <= root) return p.substr(0, root);
    size_t end = start;
    while (end > root && IsSep(p[end - 1])) --end;
    return p.substr(0, std::max(end, root));
}
std::string OstrelSYS::RemoveExtension(const std::string& p) const {
    const size_t dot = ExtensionDot(p);
    return dot == std::string::npos ? p : p.substr(0, dot);
}
std::string OstrelSYS::StripExtension(const std::string& p) const {
    std::string none;
    return AddRemoveExtension(p, none, -1);
}
std::string OstrelSYS::RemoveBackslash(const std::string& p) const {
    if (p.empty() || !IsSep(p.back()) || IsRoot(p)) return p;
    return p.substr(0, p.size() - 1);
}
std::string OstrelSYS::UnquoteSpaces(const std::string& p) const {
    return p.size() >= 2 && p.front() == '"' && p.back() == '"' ? p.substr(1, p.size() - 2) : p;
}
std::string OstrelSYS::GetRoot(const std::string& p) const { return p.substr(0, RootLength(p)); }
std::string OstrelSYS::CompactPathByPixels(const std::string& p, os::Handle dc, int32_t widthPx) const {
    auto fits = [&](const std::string& s) {
        os::font::Size sz{};
        if (!os::font::GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz)) return s.size() * 7 <= size_t(std::max(widthPx, 0));
        return sz.cx <= int16_t(widthPx);
    };
    if (fits(p)) return p;
    for (int n = int(p.size()) - 1; n > 0; --n) {
        const std::string s = CompactPathByChars(p, n);
        if (fits(s)) return s;
    }
    return {};
}
std::string OstrelSYS::AddBackslash(const std::string& p) const {
    if (!p.empty() && IsSep(p.back())) return p;
    return p + SepOf(p);
}
std::string OstrelSYS::GetTitle(const std::string& p) const { return RemoveExtension(GetFile(p)); }
std::string OstrelSYS::QuoteSpaces(const std::string& p) const {
    if (p.find(' ') == std::string::npos || (p.size() >= 2 && p.front() == '"' && p.back() == '"')) return p;
    return '"' + p + '"';
}
std::string OstrelSYS::BuildPath(const std::string& p, const std::string& file) const {
    if (p.empty()) return file;
    size_t b = 0;
    while (b < file.size() && IsSep(file[b])) ++b;
    std::string base = p;
    while (base.size() > RootLength(base) && IsSep(base.back())) base.pop_back();
    if (b == file.size()) return base;
    if (!base.empty() && IsSep(base.back())) return base + file.substr(b);
    return base + SepOf(p) + file.substr(b);
}
namespace {
void Dotted(std::string& ext) {
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
}
} // namespace
std::string OstrelSYS::RenameExtension(const std::string& p, std::string& ext) const {
    Dotted(ext);
    return RemoveExtension(p) + ext;
}
std::string OstrelSYS::AddExtension(const std::string& p, std::string& ext) const {
    Dotted(ext);
    return ExtensionDot(p) != std::string::npos ? p : p + ext;
}
std::string OstrelSYS::AddRemoveBackslash(const std::string& p, bool add) const { return add ? AddBackslash(p) : RemoveBackslash(p); }
std::string OstrelSYS::RootFromDriveNumber(int n) const {
    if (n < 0 || n > 25) return {};
    return std::string(1, char('A' + n)) + ":\\";
}
std::string OstrelSYS::BuildPath2(const std::string& p, const std::string& file) const {
    const std::string joined = !file.empty() && (IsSep(file[0]) || HasDrive(file)) ? file : BuildPath(p, file);
    const size_t root = RootLength(joined);
    std::vector<std::string> parts;
    for (const std::string& c : Components(joined, root)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    std::string out = joined.substr(0, root);
    const char sep = SepOf(joined);
    if (root > 0 && root < joined.size() && !IsSep(out.back()) && !parts.empty()) out += sep;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, sep) : std::string()) + parts[i];
    return out;
}
std::string OstrelSYS::AddRemoveQuotes(const std::string& p, bool add) const { return add ? QuoteSpaces(p) : UnquoteSpaces(p); }
std::string OstrelSYS::QualifyPath(const std::string& p) const {
    if (p.empty()) return {};
    if (!IsRelative(p)) return BuildPath2(p, "");
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (ec) return {};
    return BuildPath2(cwd, p);
}
std::string OstrelSYS::GetCommonPath(const std::string& a, const std::string& b) const {
    const size_t ra = RootLength(a), rb = RootLength(b);
    if (Lower(a.substr(0, ra)) != Lower(b.substr(0, rb))) return {};
    const auto ca = Components(a, ra), cb = Components(b, rb);
    std::string out = a.substr(0, ra);
    const char sep = SepOf(a);
    bool first = true;
    for (size_t i = 0; i < ca.size() && i < cb.size() && Lower(ca[i]) == Lower(cb[i]); ++i) {
        if (!first || (!out.empty() && !IsSep(out.back()))) out += sep;
        out += ca[i];
        first = false;
    }
    return out;
}
std::string OstrelSYS::CompactPathByChars(const std::string& p, int maxChars) const {
    if (maxChars <= 0) return {};
    const size_t max = size_t(maxChars);
    if (p.size() <= max) return p;
    const std::string name = GetFile(p);
    if (name.size() + 4 > max) return max <= 3 ? std::string(max, '.') : name.substr(0, max - 3) + "...";
    const size_t keep = max - name.size() - 4;
    return p.substr(0, keep) + "..." + SepOf(p) + name;
}
std::string OstrelSYS::GetExtension(const std::string& p) const {
    try {
        const size_t dot = ExtensionDot(p);
        return dot == std::string::npos ? std::string() : Lower(p.substr(dot + 1));
    } catch (...) {
        return {};
    }
}
std::string OstrelSYS::AddRemoveExtension(const std::string& p, std::string& ext, int renameIfExists) const {
    if (ext.empty()) return RemoveExtension(p);
    return renameIfExists == -1 ? RenameExtension(p, ext) : AddExtension(p, ext);
}

} // namespace rt
