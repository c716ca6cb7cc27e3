#include "os/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/folders.h"
#include "os/safefile.h"

namespace os::profile {
namespace {

struct Parsed {
    std::vector<ProfileLine> lines;
    std::string newline = "\n";   // used for lines we add
    bool unreadable = false;      // a file is there that could not be read: never replaced
};

enum class Read { kOk, kMissing, kFailed };

// The file's bytes; kMissing when there is no file, kFailed when one is there but could not
// be read whole (a writer must then leave it alone rather than replace what it never saw).
Read ReadBytes(const std::string& file, std::string& out) {
    out.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Read::kMissing : Read::kFailed;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return Read::kFailed;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return Read::kOk;
}

bool ReadFile(const std::string& file, std::string& out) { return ReadBytes(file, out) == Read::kOk; }

Parsed Parse(const std::string& text) {
    Parsed p;
    p.lines = ParseLines(text);
    // Added lines end like the file's lines when they all end alike.
    std::string seen;
    bool mixed = false;
    for (const auto& l : p.lines) {
        if (l.ending.empty()) continue;
        if (seen.empty()) seen = l.ending;
        else if (seen != l.ending) mixed = true;
    }
    if (!seen.empty() && !mixed) p.newline = seen;
    return p;
}

std::string_view TrimView(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// Names match ignoring case and surrounding blanks, as the reader trims what it finds.
bool Same(std::string_view a, std::string_view b) {
    a = TrimView(a);
    b = TrimView(b);
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Section name when the line is a section header.
bool SectionOf(const ProfileLine& l, std::string& name) {
    if (l.kind != ProfileLine::kSection) return false;
    name = l.name;
    return true;
}

// Key and value (without surrounding blanks) when the line is a key line.
bool KeyOf(const ProfileLine& l, std::string& key, std::string& value) {
    if (l.kind != ProfileLine::kKey) return false;
    key = l.name;
    value = TrimView(l.value);
    return true;
}

// Kind, name and value of a line without its ending; name and value are views into it.
void ClassifyView(std::string_view r, ProfileLineView& l) {
    l.raw = r;
    l.kind = ProfileLine::kBlank;
    l.name = l.value = {};
    std::string_view t = TrimView(r);
    if (t.empty()) return;
    l.kind = ProfileLine::kOther;
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close != std::string_view::npos) {
            l.kind = ProfileLine::kSection;
            l.name = TrimView(t.substr(1, close - 1));
            return;
        }
    }
    size_t eq = r.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view k = TrimView(r.substr(0, eq));
    if (k.empty()) return;
    l.kind = ProfileLine::kKey;
    l.name = k;
    size_t v = eq + 1;
    while (v < r.size() && (r[v] == ' ' || r[v] == '\t')) ++v;
    l.value = r.substr(v);
}

ProfileLine Classify(std::string raw, std::string ending) {
    ProfileLine l;
    l.raw = std::move(raw);
    l.ending = std::move(ending);
    ProfileLineView v;
    ClassifyView(l.raw, v);
    l.kind = v.kind;
    l.name = v.name;
    l.value = v.value;
    return l;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// Every section called `section`, in file order, as [header, end) line ranges: readers merge
// repeated sections (first key wins), so writers must see all of them.
struct Range {
    size_t header, end;
};
std::vector<Range> FindSections(const Parsed& p, const std::string& section) {
    std::vector<Range> out;
    std::string name;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (!SectionOf(p.lines[i], name)) continue;
        if (!out.empty() && out.back().end == 0) out.back().end = i;
        if (Same(name, section)) out.push_back({i, 0});
    }
    if (!out.empty() && out.back().end == 0) out.back().end = p.lines.size();
    return out;
}

// Drop the marked lines in one pass: erasing one by one is quadratic on a hostile file.
void EraseMarked(Parsed& p, const std::vector<bool>& drop) {
    size_t out = 0;
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (!drop[i]) {
            if (out != i) p.lines[out] = std::move(p.lines[i]);
            ++out;
        }
    p.lines.resize(out);
}

void MarkRange(std::vector<bool>& drop, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) drop[i] = true;
}

bool Unsafe(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

bool ValidSection(const std::string& section) {
    return !Unsafe(section) && section.find(']') == std::string::npos;
}

bool ValidNames(const std::string& section, const std::string& key) {
    if (!ValidSection(section)) return false;
    if (Unsafe(key) || key.find('=') != std::string::npos) return false;
    std::string k = Trim(key);
    return !k.empty() && k[0] != '[';
}

// Files being written in a batch: their text as the batch first read it or as its writes
// left it, read once for all of the batch's writes, and whether the file may be replaced.
struct Batch {
    int depth = 0;
    bool dirty = false;
    bool read = false;
    int writable = -1; // not asked yet
    Parsed parsed;
};
std::map<std::string, Batch>& Batches() {
    static std::map<std::string, Batch> batches;
    return batches;
}

bool SaveNow(const std::string& name, const Parsed& p);

// Where a write of `name` lands: a linked profile is written where the link points. False
// for a read-only one, which is not replaced behind its owner's back.
bool WritableTarget(const std::string& name, std::string& file) {
    file = name;
    if (char* real = realpath(name.c_str(), nullptr)) {
        file = real;
        free(real);
        if (::access(file.c_str(), W_OK) != 0) return false;
    }
    return true;
}

// WritableTarget's answer, asked once in a batch.
bool Writable(const std::string& name) {
    std::string file;
    auto it = Batches().find(name);
    if (it == Batches().end()) return WritableTarget(name, file);
    if (it->second.writable < 0) it->second.writable = WritableTarget(name, file) ? 1 : 0;
    return it->second.writable == 1;
}

bool Save(const std::string& name, const Parsed& p) {
    if (p.unreadable) return false;
    auto it = Batches().find(name);
    if (it == Batches().end()) return SaveNow(name, p);
    // Refused now what the file would refuse later: a read-only or unwritable profile.
    if (!Writable(name)) return false;
    it->second.parsed = p;
    it->second.dirty = true;
    return true;
}

bool SaveNow(const std::string& name, const Parsed& p) {
    if (p.unreadable) return false;
    std::string text;
    for (const auto& l : p.lines) text += l.raw + l.ending;
    std::string file;
    if (!WritableTarget(name, file)) return false;
    // Text the file holds already is not written again: a replacement costs a sync, and an
    // untouched file keeps its time for those who watch it.
    std::string now;
    const Read had = ReadBytes(file, now);
    if (had == Read::kFailed) return false;
    if (had == Read::kOk && now == text) return true;
    // A new file beside it, synced and renamed over it: a crash never leaves half a profile.
    return safefile::WriteWhole(file, text);
}

Parsed Load(const std::string& file) {
    auto it = Batches().find(file);
    if (it != Batches().end() && (it->second.dirty || it->second.read)) return it->second.parsed;
    std::string text;
    const Read r = ReadBytes(file, text);
    Parsed p = Parse(text);
    p.unreadable = r == Read::kFailed;
    if (it != Batches().end()) {
        it->second.parsed = p;
        it->second.read = true;
    }
    return p;
}

// Make sure the last line ends before we append after it.
void EndLastLine(Parsed& p) {
    if (!p.lines.empty() && p.lines.back().ending.empty()) p.lines.back().ending = p.newline;
}

} // namespace

void BeginBatch(const std::string& file) { ++Batches()[file].depth; }

bool EndBatch(const std::string& file) {
    auto it = Batches().find(file);
    if (it == Batches().end()) return true;
    if (--it->second.depth > 0) return true;
    Batch b = std::move(it->second);
    Batches().erase(it);
    return !b.dirty || SaveNow(file, b.parsed);
}

bool NextLine(std::string_view text, size_t& at, size_t maxLine, ProfileLineView& line) {
    if (at >= text.size()) return false;
    const size_t i = at;
    size_t j = i;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
    std::string_view raw;
    if (j == text.size()) {
        raw = text.substr(i);
        line.ending = {};
        at = text.size();
    } else {
        raw = text.substr(i, j - i);
        const size_t n = text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n' ? 2 : 1;
        line.ending = text.substr(j, n);
        at = j + n;
    }
    if (maxLine && raw.size() > maxLine) raw = raw.substr(0, maxLine);
    ClassifyView(raw, line);
    return true;
}

std::vector<ProfileLine> ParseLines(const std::string& text, size_t maxLine) {
    std::vector<ProfileLine> lines;
    size_t at = 0;
    ProfileLineView v;
    while (NextLine(text, at, maxLine, v)) {
        ProfileLine l;
        l.kind = v.kind;
        l.raw = v.raw;
        l.ending = v.ending;
        l.name = v.name;
        l.value = v.value;
        lines.push_back(std::move(l));
    }
    return lines;
}

// The file's lines as a reader sees them (a batch's copy while one is under way); false
// when there is no file.
bool ReadParsed(const std::string& file, Parsed& p) {
    auto it = Batches().find(file);
    if (it != Batches().end() && it->second.dirty) {
        p = it->second.parsed;
        return true;
    }
    std::string text;
    if (!ReadFile(file, text)) return false;
    p = Parse(text);
    return true;
}

std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) {
    Parsed p;
    if (!ReadParsed(file, p)) return def;
    std::string k, v;
    for (const auto& r : FindSections(p, section))
        for (size_t i = r.header + 1; i < r.end; ++i)
            if (KeyOf(p.lines[i], k, v) && Same(k, key)) return Unquote(v);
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
    Parsed p;
    if (!ReadParsed(file, p)) return out;
    std::string k, v;
    std::set<std::string> seen;
    for (const auto& r : FindSections(p, section))
        for (size_t i = r.header + 1; i < r.end; ++i)
            if (KeyOf(p.lines[i], k, v) && seen.insert(Lower(k)).second)
                out.emplace_back(k, Unquote(v));
    return out;
}

std::vector<std::string> GetSectionNames(const std::string& file) {
    std::vector<std::string> out;
    Parsed p;
    if (!ReadParsed(file, p)) return out;
    std::string name;
    std::set<std::string> seen;
    for (const auto& l : p.lines) {
        if (!SectionOf(l, name)) continue;
        if (seen.insert(Lower(name)).second) out.push_back(name);
    }
    return out;
}

bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
    if (!ValidNames(section, key) || Unsafe(value)) return false;
    Parsed p = Load(file);
    std::string k, v;
    auto sections = FindSections(p, section);
    // The key line that reads wins is the one to change.
    for (const auto& r : sections)
        for (size_t i = r.header + 1; i < r.end; ++i)
            if (KeyOf(p.lines[i], k, v) && Same(k, key)) {
                // The value there already reads as this one's would: the file stays as it is.
                if (v == TrimView(value)) return !p.unreadable && Writable(file);
                p.lines[i] = Classify(k + "=" + value, p.lines[i].ending);
                return Save(file, p);
            }
    const ProfileLine added = Classify(Trim(key) + "=" + value, p.newline);
    if (!sections.empty()) {
        // New key after the first section's last non-blank line.
        size_t header = sections[0].header, at = sections[0].end;
        while (at > header + 1 && TrimView(p.lines[at - 1].raw).empty()) --at;
        if (at == p.lines.size()) EndLastLine(p);
        p.lines.insert(p.lines.begin() + static_cast<long>(at), added);
        return Save(file, p);
    }
    EndLastLine(p);
    p.lines.push_back(Classify("[" + section + "]", p.newline));
    p.lines.push_back(added);
    return Save(file, p);
}

bool DeleteKey(const std::string& file, const std::string& section, const std::string& key) {
    if (!ValidNames(section, key)) return false;
    Parsed p = Load(file);
    std::string k, v;
    // Every line of the key goes, else an older one would read in its place.
    bool changed = false;
    std::vector<bool> drop(p.lines.size());
    for (const auto& r : FindSections(p, section))
        for (size_t i = r.header + 1; i < r.end; ++i)
            if (KeyOf(p.lines[i], k, v) && Same(k, key)) drop[i] = changed = true;
    if (!changed) return true;
    EraseMarked(p, drop);
    return Save(file, p);
}

bool DeleteSection(const std::string& file, const std::string& section) {
    if (!ValidSection(section)) return false;
    Parsed p = Load(file);
    auto sections = FindSections(p, section);
    if (sections.empty()) return true;
    std::vector<bool> drop(p.lines.size());
    for (const auto& r : sections) MarkRange(drop, r.header, r.end);
    EraseMarked(p, drop);
    return Save(file, p);
}

bool WriteSection(const std::string& file, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (!ValidSection(section)) return false;
    for (const auto& [k, v] : pairs)
        if (!ValidNames(section, k) || Unsafe(v)) return false;
    Parsed p = Load(file);
    std::vector<ProfileLine> body;
    for (const auto& [k, v] : pairs) body.push_back(Classify(Trim(k) + "=" + v, p.newline));
    auto sections = FindSections(p, section);
    if (sections.empty()) {
        EndLastLine(p);
        p.lines.push_back(Classify("[" + section + "]", p.newline));
        p.lines.insert(p.lines.end(), body.begin(), body.end());
        return Save(file, p);
    }
    // Later repeats of the section would still read: they go.
    std::vector<bool> drop(p.lines.size());
    for (size_t s = 1; s < sections.size(); ++s) MarkRange(drop, sections[s].header, sections[s].end);
    size_t header = sections[0].header;
    // Keep the blank lines that separate it from the next section.
    size_t keep = sections[0].end;
    while (keep > header + 1 && TrimView(p.lines[keep - 1].raw).empty()) --keep;
    MarkRange(drop, header + 1, keep);
    EraseMarked(p, drop);
    if (p.lines[header].ending.empty()) p.lines[header].ending = p.newline;
    p.lines.insert(p.lines.begin() + static_cast<long>(header + 1), body.begin(), body.end());
    return Save(file, p);
}

std::string GetSystemString(const std::string& section, const std::string& key,
                            const std::string& def) {
    return GetString(folders::SystemProfile(), section, key, def);
}

bool WriteSystemString(const std::string& section, const std::string& key, const std::string& value) {
    return WriteString(folders::SystemProfile(), section, key, value);
}

namespace {
const char kUserFile[] = "user.ini";
const char kIntlSection[] = "Control Panel\\International";
std::string UserFile() { return folders::AppData() + "/" + kUserFile; }
} // namespace

std::string GetShortDateFormat() { return GetString(UserFile(), kIntlSection, "sShortDate", "M/d/yy"); }

bool SetShortDateFormat(const std::string& picture) {
    return WriteString(UserFile(), kIntlSection, "sShortDate", picture);
}

} // namespace os::profile
