// The resource container of DGN design environments ("5lFr"): a directory of typed
// resources, each a table of items found by id. Fonts and line styles are kept in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::fnt {

// A resource type of four letters, the first in the most significant byte.
constexpr uint32_t DgnResourceType(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

struct DgnResourceItem {
    uint32_t id, offset, size;
};

struct DgnResourceEntry {
    uint32_t type, count, table, kept;
    std::vector<DgnResourceItem> items;
};

struct DgnResourceFile {
    std::vector<uint8_t> bytes;   // the whole file, read at open
    uint32_t count = 0, directory = 0;
    std::vector<DgnResourceEntry> entries;
    // The item the file stands in: reads never pass its end.
    uint64_t position = 0, end = 0;
};

enum { kDgnResourceHeader = 96, kDgnItemsMax = 2000 };

// Opens the file for reading; none when it cannot be read.
DgnResourceFile* DgnResourceOpen(const char* path);
DgnResourceFile* DgnResourceFromBytes(const uint8_t* bytes, size_t length);
// True when the file is a resource file; reads its directory and item tables.
bool DgnResourceCheck(DgnResourceFile* f);
// The size of the first item of that type and id, the file standing at its data; 0 when
// there is none, and then nothing can be read until the next seek.
uint32_t DgnSeekResource(DgnResourceFile* f, uint32_t type, uint32_t id);
// Reads from where the file stands, at most n bytes and never past the item: the count read.
size_t DgnResourceRead(DgnResourceFile* f, void* out, size_t n);
bool DgnResourceSkip(DgnResourceFile* f, uint64_t n);
bool DgnResourceI32(DgnResourceFile* f, int32_t* v);
bool DgnResourceI16(DgnResourceFile* f, int16_t* v);
void DgnResourceClose(DgnResourceFile* f);

} // namespace vx::fnt
