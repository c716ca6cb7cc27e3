// Parsed copy of the settings file: readers look values up here instead of opening the
// file for every key.
#include "objects/settings/cfg_parsed.h"

#include "os/never_destroyed.h"
#include "os/profile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace vx::cfg {
namespace {

struct ParserState {
    bool valid = false;
    std::string path;
    IniCopy copy;
};
os::BuiltAtLoad<ParserState> g_parserStore{};
ParserState& g_parser = g_parserStore.value();

} // namespace

std::string Lower(const char* text, size_t n) {
    std::string out(text, n);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The lines are split and classified by the profile writer's own parser (as views, nothing
// copied but what is kept), so that what it wrote reads back here as written. A section
// that appears again continues the first one of its name, as the writer treats repeats.
void IniCopy::Parse(const char* data, size_t size) {
    Clear();
    try {
        const std::string_view text(data, size);
        std::unordered_map<std::string, size_t> byName;   // no quadratic search on a hostile file
        IniSection* current = nullptr;
        size_t at = 0;
        os::profile::ProfileLineView l;
        while (os::profile::NextLine(text, at, kMaxLine, l)) {
            if (l.kind == os::profile::ProfileLine::kBlank) continue;
            if (l.kind == os::profile::ProfileLine::kSection) {
                std::string name = Lower(l.name.data(), l.name.size());
                auto [found, added] = byName.emplace(name, sections.size());
                if (added) sections.push_back(IniSection{std::move(name), {}});
                current = &sections[found->second];
                continue;
            }
            if (!current) continue;   // lines before the first section
            IniEntry& e = current->entries.emplace_back();
            if (l.kind == os::profile::ProfileLine::kKey) {
                e.hasKey = true;
                e.key = Lower(l.name.data(), l.name.size());
                e.spelled = l.name;
                e.value = l.value;
            } else {
                e.value = l.raw;
            }
        }
    } catch (const std::bad_alloc&) {
        // Keep what was parsed so far.
    }
}

const IniSection* IniCopy::FindSection(const char* name) {
    if (!name) return nullptr;
    std::string lower = Lower(name, strlen(name));
    if (lastFound < sections.size() && sections[lastFound].name == lower)
        return &sections[lastFound];
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].name == lower) {
            lastFound = i;
            return &sections[i];
        }
    }
    return nullptr;
}

const IniEntry* IniCopy::Find(const char* section, const char* key) {
    const IniSection* sec = FindSection(section);
    if (!sec || !key) return nullptr;
    std::string lower = Lower(key, strlen(key));
    for (const IniEntry& e : sec->entries)
        if (e.hasKey && e.key == lower) return &e;
    return nullptr;
}

int32_t SectionKeyList(const IniSection* section, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    int32_t used = 0;
    if (section) {
        for (const IniEntry& e : section->entries) {
            const std::string& t = e.hasKey ? e.key : e.value;
            // The name and its NUL must fit, with room left for the closing NUL.
            if (static_cast<int64_t>(used) + static_cast<int64_t>(t.size()) + 1 >= size) break;
            memcpy(buffer + used, t.data(), t.size());
            used += static_cast<int32_t>(t.size());
            buffer[used++] = 0;
        }
    }
    buffer[used] = 0;
    return used;
}

IniCopy* CachedCopy(const std::string& path) {
    if (g_parser.valid && g_parser.path == path) return &g_parser.copy;
    g_parser.copy.Clear();
    g_parser.path = path;
    g_parser.valid = true;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return &g_parser.copy;
    std::string data;
    try {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
    } catch (const std::bad_alloc&) {
    }
    fclose(f);
    g_parser.copy.Parse(data.data(), data.size());
    return &g_parser.copy;
}

void DropCachedCopy() {
    g_parser.valid = false;
    g_parser.path.clear();
    g_parser.copy.Clear();
}

} // namespace vx::cfg

namespace vx::cfg {

bool RefreshSection(const std::string& path, const char* section) {
    IniCopy* copy = CachedCopy(path);
    IniSection* sec = const_cast<IniSection*>(copy->FindSection(section));
    if (!sec) return false;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return true;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    fclose(f);
    IniCopy fresh;
    fresh.Parse(data.data(), data.size());
    const IniSection* src = fresh.FindSection(section);
    if (!src) return true;
    size_t at = 0;
    for (const IniEntry& e : src->entries) {
        if (!e.hasKey) continue;
        if (at >= sec->entries.size()) break;
        sec->entries[at++] = e;
    }
    return true;
}

} // namespace vx::cfg
