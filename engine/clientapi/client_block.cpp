// Call blocks and the helpers every command shares.
#include <cmath>
#include <cfloat>
#include <algorithm>

#include "client.h"

namespace vn {

Block::Block(uint32_t bytes) {
    handle = os::gmem::GlobalAlloc(os::gmem::GMEM_FIXED | os::gmem::GMEM_ZEROINIT | os::gmem::GMEM_DDESHARE, bytes);
    if (handle) p = static_cast<uint8_t*>(os::gmem::GlobalLock(handle));
    // With size 0 after a failed allocation, the bounds tests in the accessors fail and the null
    // `p` is not touched.
    size = p ? bytes : 0;
}

Block::~Block() {
    // Tests the handle, not `p`, so memory that was allocated but could not be locked is still
    // freed.
    if (!handle) return;
    os::gmem::GlobalUnlock(handle);
    os::gmem::GlobalFree(handle);
}

void Block::PutText(uint32_t at, const char* text) {
    if (!text || at >= size) return;
    // One byte is kept for the NUL: at offset 96 of a 100-byte block, three characters fit.
    const size_t n = strnlen(text, size - at - 1);
    memcpy(p + at, text, n);
    p[at + n] = 0;
}

void Block::PutTextField(uint32_t at, const char* text, uint32_t width) {
    if (!text || !width || at >= size) return;
    const size_t n = strnlen(text, std::min<size_t>(width - 1, size - at - 1));
    memcpy(p + at, text, n);
    p[at + n] = 0;
}

void Block::FieldText(const Block& b, uint32_t at, uint32_t width, char* out, size_t capacity) {
    if (!out || !capacity) return;
    size_t n = 0;
    // The field needs no NUL of its own; a full field is read to its width.
    if (at < b.size) n = strnlen(reinterpret_cast<const char*>(b.p + at), std::min<size_t>(width, b.size - at));
    n = std::min(n, capacity - 1);
    if (n) memcpy(out, b.p + at, n);
    out[n] = 0;
}

double Block::F64(uint32_t at) const { return at + 8 <= size ? ReadBlockDouble(p + at) : 0.0; }

void Block::CopyText(uint32_t at, char* out, int32_t capacity) const {
    if (!out || capacity < 1) return;
    size_t n = 0;
    if (at < size) n = strnlen(reinterpret_cast<const char*>(p + at), size - at);
    if (n > size_t(capacity) - 1) n = size_t(capacity) - 1;
    if (n) memcpy(out, p + at, n);
    out[n] = 0;
}

int32_t CopyEntries(const Block& b, uint32_t at, uint32_t width, int32_t count, int32_t capacity, void* out) {
    // Counts whole entries only: 10 bytes left at width 4 hold 2. A null `out` still gets the
    // count, with nothing copied.
    const int32_t held = b.size > at ? int32_t((b.size - at) / width) : 0;
    const int32_t n = std::max(0, std::min({count, capacity, held}));
    if (out && n) memcpy(out, b.p + at, size_t(n) * width);
    return n;
}

void FillBlockHeader(uint8_t* block, const char* name, uint32_t size) {
    memset(block, 0, kHeader);
    const uint32_t version = 0x075DC09Eu;
    for (int i = 0; i < 4; ++i) block[i] = uint8_t(version >> (8 * i)), block[4 + i] = uint8_t(size >> (8 * i));
    block[8] = 1;
    // At most 39 bytes from offset 20 end at 58, so byte 59 keeps the zero set above and the name
    // is always terminated.
    strncpy(reinterpret_cast<char*>(block + 20), name, 39);
}

void FixSubnormal(uint8_t* eight) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | eight[i];
    const uint64_t exponent = bits >> 52 & 0x7FF, mantissa = bits & ((uint64_t(1) << 52) - 1);
    // Normal numbers, infinities, NaNs and both zeros pass unchanged. The bit pattern 1, about
    // 4.9e-324, becomes about 2.2e-308.
    if (exponent != 0 || mantissa == 0) return;
    bits = (bits & (uint64_t(1) << 63)) | uint64_t(1) << 52;
    for (int i = 0; i < 8; ++i) eight[i] = uint8_t(bits >> (8 * i));
}

// Works on a copy, so the source bytes stay as they are and need no alignment.
double ReadBlockDouble(const uint8_t* source) {
    uint8_t eight[8];
    memcpy(eight, source, 8);
    FixSubnormal(eight);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | eight[i];
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

// Counts each string's NUL: "ab" and "c" give 5. A null list gives 0.
size_t StringListLength(const char* const* list) {
    size_t n = 0;
    for (; list && *list; ++list) n += strlen(*list) + 1;
    return n;
}

uint32_t CopyStringList(const char* const* list, Block& b, uint32_t at) {
    for (; list && *list && at < b.size; ++list) {
        b.PutText(at, *list);
        // Advances by the full length even when the text was cut, so the result can pass the
        // block's end: "abcd" at 98 of 100 stores "a" and returns 103.
        at += uint32_t(strlen(*list)) + 1;
    }
    return at;
}

size_t DoubleNulListLength(const char* list) {
    if (!list) return 0;
    // An empty list, two NULs at once, gives 2; "ab" and its two NULs give 4.
    for (size_t i = 0; i + 1 < 65535; ++i)
        if (list[i] == 0 && list[i + 1] == 0) return i + 2;
    return 0;
}

} // namespace vn
