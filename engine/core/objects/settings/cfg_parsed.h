// The parsed copy of a settings file: sections and entries in file order, names lower-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::cfg {

// Longest line taken from the file; the rest of a longer line is dropped so that its tail
// can never read as a key of its own.
constexpr size_t kMaxLine = 2047;
constexpr size_t kMaxLineBuf = kMaxLine + 1;

struct IniEntry {
    bool hasKey = false;
    std::string key;   // lower case; empty for a line without '='
    std::string spelled; // the key as the file spells it
    std::string value; // the value, or the whole line when there is no key
};

struct IniSection {
    std::string name; // lower case
    std::vector<IniEntry> entries;
};

struct IniCopy {
    std::vector<IniSection> sections;
    size_t lastFound = SIZE_MAX; // the section of the last lookup

    void Parse(const char* data, size_t size);
    const IniSection* FindSection(const char* name);
    // The first entry of a section with this key, or nullptr.
    const IniEntry* Find(const char* section, const char* key);
    void Clear() {
        sections.clear();
        lastFound = SIZE_MAX;
    }
};

// A-Z to a-z; the engine runs without a locale of its own here.
std::string Lower(const char* text, size_t n);

// The parsed copy of one file, made on demand and dropped by every write.
IniCopy* CachedCopy(const std::string& path);
void DropCachedCopy();

// Key list of a section: each key (or whole line) with its NUL, as far as the buffer holds,
// then one more NUL when there is room. Gives the bytes used before the final NUL.
int32_t SectionKeyList(const IniSection* section, char* buffer, int32_t size);

} // namespace vx::cfg

namespace vx::cfg {
// Re-reads the key=value lines of one section of the file into the cached entries of that
// section, in order; false when the cached copy has no such section.
bool RefreshSection(const std::string& path, const char* section);
} // namespace vx::cfg
