#include "os/profile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/folders.h"

namespace os::profile {
namespace {

struct Line {
    std::string raw;      // the line as it stands, without its ending
    std::string ending;   // "\n", "\r\n" or "" for a last line without one
};

struct Parsed {
    std::vector<Line> lines;
    std::string newline = "\n";   // used for lines we add
};

bool ReadFile(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

Parsed Parse(const std::string& text) {
    Parsed p;
    size_t i = 0;
    bool sawCrLf = false, sawLf = false;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        Line l;
        if (j == std::string::npos) {
            l.raw = text.substr(i);
            i = text.size();
        } else {
            size_t end = j;
            if (end > i && text[end - 1] == '\r') {
                --end;
                l.ending = "\r\n";
                sawCrLf = true;
            } else {
                l.ending = "\n";
                sawLf = true;
            }
            l.raw = text.substr(i, end - i);
            i = j + 1;
        }
        p.lines.push_back(std::move(l));
    }
    if (sawCrLf && !sawLf) p.newline = "\r\n";
    return p;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Section name when the line is a section header.
bool SectionOf(const std::string& raw, std::string& name) {
    std::string t = Trim(raw);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Key and value when the line is a key line.
bool KeyOf(const std::string& raw, std::string& key, std::string& value) {
    size_t eq = raw.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(raw.substr(0, eq));
    if (key.empty()) return false;
    value = Trim(raw.substr(eq + 1));
    return true;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// Range [begin, end) of the body lines of the first section called `section`; begin is the
// header's index. false when absent.
bool FindSection(const Parsed& p, const std::string& section, size_t& header, size_t& end) {
    std::string name;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (SectionOf(p.lines[i].raw, name) && Same(name, section)) {
            header = i;
            end = i + 1;
            while (end < p.lines.size() && !SectionOf(p.lines[end].raw, name)) ++end;
            return true;
        }
    }
    return false;
}

bool Unsafe(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

bool ValidNames(const std::string& section, const std::string& key) {
    if (Unsafe(section) || section.find(']') != std::string::npos) return false;
    if (Unsafe(key) || key.find('=') != std::string::npos) return false;
    std::string k = Trim(key);
    return !k.empty() && k[0] != '[';
}

bool Save(const std::string& file, const Parsed& p) {
    std::string text;
    for (const auto& l : p.lines) text += l.raw + l.ending;
    // Write beside the file and rename over it, so a failed write never truncates it.
    std::string tmp = file + ".tmp" + std::to_string(::getpid());
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (fclose(f) == 0) && ok;
    struct stat st;
    if (ok && ::stat(file.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

Parsed Load(const std::string& file) {
    std::string text;
    ReadFile(file, text);
    return Parse(text);
}

// Make sure the last line ends before we append after it.
void EndLastLine(Parsed& p) {
    if (!p.lines.empty() && p.lines.back().ending.empty()) p.lines.back().ending = p.newline;
}

} // namespace

std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) {
    std::string text;
    if (!ReadFile(file, text)) return def;
    Parsed p = Parse(text);
    std::string name, k, v;
    bool in = false;
    for (const auto& l : p.lines) {
        if (SectionOf(l.raw, name)) {
            in = Same(name, section);
            continue;
        }
        if (in && KeyOf(l.raw, k, v) && Same(k, key)) return Unquote(v);
    }
    return def;
}

int GetInt(const std::string& file, const std::string& section, const std::string& key, int def) {
    std::string v = GetString(file, section, key, "");
    if (v.empty()) return def;
    // Leading digits count, like the platform's reader.
    char* end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    if (end == v.c_str()) return 0;
    return static_cast<int>(n);
}

std::vector<std::pair<std::string, std::string>> GetSection(const std::string& file,
                                                            const std::string& section) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string text;
    if (!ReadFile(file, text)) return out;
    Parsed p = Parse(text);
    std::string name, k, v;
    bool in = false;
    for (const auto& l : p.lines) {
        if (SectionOf(l.raw, name)) {
            in = Same(name, section);
            continue;
        }
        if (!in || !KeyOf(l.raw, k, v)) continue;
        bool seen = false;
        for (const auto& e : out)
            if (Same(e.first, k)) seen = true;
        if (!seen) out.emplace_back(k, Unquote(v));
    }
    return out;
}

std::vector<std::string> GetSectionNames(const std::string& file) {
    std::vector<std::string> out;
    std::string text;
    if (!ReadFile(file, text)) return out;
    Parsed p = Parse(text);
    std::string name;
    for (const auto& l : p.lines) {
        if (!SectionOf(l.raw, name)) continue;
        bool seen = false;
        for (const auto& e : out)
            if (Same(e, name)) seen = true;
        if (!seen) out.push_back(name);
    }
    return out;
}

bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
    if (!ValidNames(section, key) || Unsafe(value)) return false;
    Parsed p = Load(file);
    size_t header, end;
    std::string k, v;
    if (FindSection(p, section, header, end)) {
        for (size_t i = header + 1; i < end; ++i) {
            if (KeyOf(p.lines[i].raw, k, v) && Same(k, key)) {
                p.lines[i].raw = k + "=" + value;
                return Save(file, p);
            }
        }
        // New key after the section's last non-blank line.
        size_t at = end;
        while (at > header + 1 && Trim(p.lines[at - 1].raw).empty()) --at;
        if (at == p.lines.size()) EndLastLine(p);
        p.lines.insert(p.lines.begin() + at, Line{Trim(key) + "=" + value, p.newline});
        return Save(file, p);
    }
    EndLastLine(p);
    p.lines.push_back(Line{"[" + section + "]", p.newline});
    p.lines.push_back(Line{Trim(key) + "=" + value, p.newline});
    return Save(file, p);
}

bool DeleteKey(const std::string& file, const std::string& section, const std::string& key) {
    if (!ValidNames(section, key)) return false;
    Parsed p = Load(file);
    size_t header, end;
    std::string k, v;
    if (!FindSection(p, section, header, end)) return true;
    for (size_t i = header + 1; i < end; ++i) {
        if (KeyOf(p.lines[i].raw, k, v) && Same(k, key)) {
            p.lines.erase(p.lines.begin() + i);
            return Save(file, p);
        }
    }
    return true;
}

bool DeleteSection(const std::string& file, const std::string& section) {
    if (Unsafe(section) || section.find(']') != std::string::npos) return false;
    Parsed p = Load(file);
    size_t header, end;
    if (!FindSection(p, section, header, end)) return true;
    p.lines.erase(p.lines.begin() + header, p.lines.begin() + end);
    return Save(file, p);
}

bool WriteSection(const std::string& file, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [k, v] : pairs)
        if (!ValidNames(section, k) || Unsafe(v)) return false;
    if (Unsafe(section) || section.find(']') != std::string::npos) return false;
    Parsed p = Load(file);
    std::vector<Line> body;
    for (const auto& [k, v] : pairs) body.push_back(Line{Trim(k) + "=" + v, p.newline});
    size_t header, end;
    if (FindSection(p, section, header, end)) {
        // Keep the blank lines that separate it from the next section.
        size_t keep = end;
        while (keep > header + 1 && Trim(p.lines[keep - 1].raw).empty()) --keep;
        if (keep == p.lines.size() && !body.empty() && header + 1 == keep) EndLastLine(p);
        p.lines.erase(p.lines.begin() + header + 1, p.lines.begin() + keep);
        if (header + 1 == p.lines.size() && p.lines[header].ending.empty())
            p.lines[header].ending = p.newline;
        p.lines.insert(p.lines.begin() + header + 1, body.begin(), body.end());
    } else {
        EndLastLine(p);
        p.lines.push_back(Line{"[" + section + "]", p.newline});
        p.lines.insert(p.lines.end(), body.begin(), body.end());
    }
    return Save(file, p);
}

std::string GetSystemString(const std::string& section, const std::string& key,
                            const std::string& def) {
    return GetString(folders::SystemProfile(), section, key, def);
}

bool WriteSystemString(const std::string& section, const std::string& key, const std::string& value) {
    return WriteString(folders::SystemProfile(), section, key, value);
}

} // namespace os::profile
