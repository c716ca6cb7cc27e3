// The TIFF members of the header library: the in-memory directory copy, file positions
// and the parts shared by the readers and writers.
#pragma once

#include <cstdint>
#include <vector>

#include "hel_internal.h"
#include "vx/flr.h"

namespace vx::tif {

constexpr uint32_t kMaxEntries = 21333;

// 64-bit positions over the file layer.
int64_t Tell(OBJ_Object* f);
bool SeekTo(OBJ_Object* f, int64_t pos);
int64_t FileSize(OBJ_Object* f);   // restores the position; -1 when unknown

// Directory copy in native order: u16 count, 12-byte entries {u16 tag, u16 type, u32
// count, u32 value}, u32 next, then the values of entries whose value field holds their
// place in the copy.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};
const uint8_t* FindTag(const uint8_t* copy, size_t size, uint16_t tag, Entry* e);
// The i-th value of a numeric entry, widened; def when absent or out of range.
uint32_t Value(const uint8_t* copy, size_t size, const Entry& e, uint32_t i, uint32_t def = 0);
bool Rational(const uint8_t* copy, size_t size, const Entry& e, double* v);
uint32_t TypeSize(uint16_t type);
bool OutOfLine(uint16_t type, uint32_t count);

// A directory read from the file: its copy and the offset and byte-count tables.
struct Dir {
    std::vector<uint8_t> copy;
    std::vector<uint32_t> offsets, counts;   // tags 273/324, 279/325
    bool hasOffsets = false, hasCounts = false;
    uint32_t next = 0;
    uint16_t entries = 0;
    bool badType = false;
};
// 0, or -1 for a directory that cannot be read within the file.
int32_t ReadDir(OBJ_Object* f, bool msb, int64_t base, uint32_t offset, int64_t fileSize, Dir* d);

// Fills the header from a directory; prev is the page before (NULL for the first);
// hobj is h's object, which the JPEG header reader fills (NULL: no JPEG header is read).
int32_t InterpretDirectory(Header* h, Dir& d, const Header* prev, int64_t fileSize,
                           OBJ_Object* file, int64_t base, OBJ_Object* hobj = nullptr);

int32_t ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size, bool msb);
int32_t CountPages(OBJ_Object* file, int32_t* kind, int32_t mode, bool msb);

HEL_TiffArea Area(const Header* h);
void SetArea(Header* h, const HEL_TiffArea& a);

} // namespace vx::tif
