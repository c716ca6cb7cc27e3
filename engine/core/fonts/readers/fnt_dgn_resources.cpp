// The DGN resource container: the directory, the item tables and bounded reads of one item.
#include "fonts/readers/fnt_dgn_resources.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace vx::fnt {

namespace {

// A resource file larger than this is no font or line-style file.
constexpr long kLargest = 256L << 20;

// Reads a little-endian value: bytes 10 02 00 00 (hex) give 528. A read that would pass the end
// gives 0. The 64-bit offset keeps sums of 32-bit file values from wrapping before the bounds
// test.
uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
    if (at + 4 > b.size()) return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

DgnResourceFile* DgnResourceOpen(const char* path) {
    if (!path) return nullptr;
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    auto* f = new (std::nothrow) DgnResourceFile;
    // Stays -1 when seeking or ftell fails, so the single test below covers those cases together
    // with a failed allocation.
    long size = -1;
    if (f && fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (!f || size < 0 || size > kLargest || fseek(file, 0, SEEK_SET) != 0) {
        delete f;
        fclose(file);
        return nullptr;
    }
    f->bytes.resize(size_t(size));
    const size_t n = size ? fread(f->bytes.data(), 1, size_t(size), file) : 0;
    fclose(file);
    // A short read keeps just the bytes that arrived, so later bounds tests never count zero
    // filler as file data.
    f->bytes.resize(n);
    return f;
}

// Copies the bytes, so the caller may free its own. Null or empty input still gives an object, one
// that DgnResourceCheck refuses.
DgnResourceFile* DgnResourceFromBytes(const uint8_t* bytes, size_t length) {
    auto* f = new (std::nothrow) DgnResourceFile;
    if (f && bytes && length) f->bytes.assign(bytes, bytes + length);
    return f;
}

bool DgnResourceCheck(DgnResourceFile* f) {
    // The length test must come first: the signature at 72 and the fields at 76 and 80 all lie
    // within the 96 header bytes.
    if (!f || f->bytes.size() < kDgnResourceHeader || memcmp(f->bytes.data() + 72, "5lFr", 4) != 0) return false;
    f->directory = U32(f->bytes, 76);
    f->count = U32(f->bytes, 80);
    if (f->count == 0) return false;
    // Every directory entry and every item table lies inside the file.
    const uint64_t size = f->bytes.size();
    // Three entries at directory 96 need 96 + 72 = 168 bytes. Passing this also bounds the reserve
    // below by the file's size.
    if (uint64_t(f->directory) + 24 * uint64_t(f->count) > size) return false;
    f->entries.clear();
    f->entries.reserve(f->count);
    for (uint32_t i = 0; i < f->count; ++i) {
        const uint64_t e = f->directory + 24 * uint64_t(i);
        DgnResourceEntry d{U32(f->bytes, e + 4), U32(f->bytes, e + 8), U32(f->bytes, e + 12), U32(f->bytes, e + 16), {}};
        if (d.count > kDgnItemsMax) return false;
        f->entries.push_back(std::move(d));
    }
    for (DgnResourceEntry& d : f->entries) {
        // A table of 2000 items takes 64000 bytes; the 64-bit sum cannot wrap.
        if (uint64_t(d.table) + 32 * uint64_t(d.count) > size) return false;
        d.items.reserve(d.count);
        for (uint32_t k = 0; k < d.count; ++k) {
            const uint64_t t = d.table + 32 * uint64_t(k);
            d.items.push_back({U32(f->bytes, t + 4), U32(f->bytes, t + 8), U32(f->bytes, t + 12)});
        }
    }
    return true;
}

// Needs the entries filled by DgnResourceCheck. The search goes on through later entries of the
// same type when the first lacks the id.
uint32_t DgnSeekResource(DgnResourceFile* f, uint32_t type, uint32_t id) {
    if (!f) return 0;
    for (const DgnResourceEntry& d : f->entries) {
        if (d.type != type) continue;
        for (const DgnResourceItem& it : d.items) {
            if (it.id != id) continue;
            f->position = it.offset;
            const uint64_t end = uint64_t(it.offset) + it.size;
            // For an item at 900 of size 200 in a file of 1000 bytes, end becomes 1000: the stored
            // size 200 is returned, but reads deliver 100.
            f->end = end < f->bytes.size() ? end : f->bytes.size();
            // An offset beyond the file would leave position above end, and the unsigned
            // subtraction in DgnResourceSkip would wrap.
            if (f->position > f->end) f->position = f->end;
            return it.size;
        }
    }
    f->position = f->end = 0;
    return 0;
}

size_t DgnResourceRead(DgnResourceFile* f, void* out, size_t n) {
    if (!f || f->position >= f->end) return 0;
    const uint64_t left = f->end - f->position;
    if (n > left) n = size_t(left);
    memcpy(out, f->bytes.data() + f->position, n);
    f->position += n;
    return n;
}

// All or nothing: a skip past the item fails and leaves the position alone. Skipping exactly to
// the end succeeds.
bool DgnResourceSkip(DgnResourceFile* f, uint64_t n) {
    if (!f || f->end - f->position < n) return false;
    f->position += n;
    return true;
}

// On failure *v is untouched, but the one to three bytes that were left have been consumed.
bool DgnResourceI32(DgnResourceFile* f, int32_t* v) {
    uint8_t b[4];
    if (DgnResourceRead(f, b, 4) != 4) return false;
    *v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

// Bytes FE FF (hex) give -2.
bool DgnResourceI16(DgnResourceFile* f, int16_t* v) {
    uint8_t b[2];
    if (DgnResourceRead(f, b, 2) != 2) return false;
    *v = int16_t(uint16_t(b[0] | b[1] << 8));
    return true;
}

void DgnResourceClose(DgnResourceFile* f) { delete f; }

} // namespace vx::fnt
