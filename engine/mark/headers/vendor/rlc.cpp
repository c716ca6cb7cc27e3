// The run-length files RLC, RLC2 and RLCX: big-endian size words, RLC2 a 552-byte block
// with a resolution double behind them, RLCX a 524-byte header.
//
// RLC and RLC2 share one reader, which tells them apart by the block: a file is RLC2 when
// the 8 bytes at 36 hold a whole resolution of 10 to 10000 dpi as a big-endian double,
// else RLC with its data right behind the 4 size bytes.
#include <cmath>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr uint32_t kSizes = 4;
constexpr uint32_t kRlc2 = 556;
constexpr uint32_t kRlcx = 524;

double DoubleBe(const uint8_t* b) {
    const uint64_t v = uint64_t(Be32(b)) << 32 | Be32(b + 4);
    double x;
    memcpy(&x, &v, 8);
    return x;
}
void PutDoubleBe(uint8_t* b, double x) {
    uint64_t v;
    memcpy(&v, &x, 8);
    PutBe32(b, uint32_t(v >> 32));
    PutBe32(b + 4, uint32_t(v));
}

bool Plausible(double dpi) { return std::isfinite(dpi) && dpi >= 10 && dpi <= 10000 && dpi == std::floor(dpi); }

void Sizes(Header* h, uint32_t lines, uint32_t width, uint32_t offset, uint32_t count) {
    OneStrip(h, lines, width, offset, count);
    h->rotation = 0, h->mirror = 0;
}

int32_t WriteSizes(Header* h, OBJ_Object* f, const char* module) {
    uint8_t b[kSizes];
    PutBe16(b, Size(h->length));
    PutBe16(b + 2, Size(h->width));
    return WriteAll(f, b, kSizes, module, __LINE__);
}

} // namespace

extern "C" {

int32_t helrlc_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kSizes)) return kShort;
    const uint32_t lines = Be16(raw), width = Be16(raw + 2);
    if (!lines || !width) return kOutOfRange;
    const bool two = e.From(0) >= kRlc2 && ReadExact(f, raw + kSizes, kRlc2 - kSizes) && Plausible(DoubleBe(raw + 36));
    const uint32_t kept = two ? kRlc2 : kSizes;
    if (!SeekTo(f, e.start + kept)) return kShort;
    *size = uint16_t(kept);
    if (!NewTables(h, 1)) return kShort;
    Sizes(h, lines, width, kept, Bounded(e, kept, UINT32_MAX));
    h->format = (two ? 7936 : 4096) | 14;
    h->xres = h->yres = two ? DoubleBe(raw + 36) : 200;
    return 0;
}

int32_t helrlc_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    return WriteSizes(h, f, "helrlc");
}

int32_t helrlc_WriteHeader2(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint8_t b[kRlc2] = {};
    if (h->rawHeader && RMM_Size(h->rawHeader) >= h->rawSize) memcpy(b, h->rawHeader, std::min<uint32_t>(h->rawSize, kRlc2));
    PutBe16(b, Size(h->length));
    PutBe16(b + 2, Size(h->width));
    PutDoubleBe(b + 36, double(Dots(h->xres)));
    return WriteAll(f, b, kRlc2, "helrlc", __LINE__);
}

int32_t helrlcx_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kRlcx)) return kShort;
    *size = kRlcx;
    const uint32_t lines = Be16(raw + 4), width = Be16(raw + 6), dpi = Be16(raw + 270);
    if (!lines || !width) return kOutOfRange;
    if (!NewTables(h, 1)) return kShort;
    Sizes(h, lines, width, kRlcx, Bounded(e, kRlcx, UINT32_MAX));
    h->format = 8192 | 32;
    h->xres = h->yres = dpi ? dpi : 400;
    return 0;
}

int32_t helrlcx_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    if ((!h->rawHeader || h->rawSize < kRlcx) && !GrowRaw(h, kRlcx)) return kNoMemory;
    PutBe16(h->rawHeader + 4, Size(h->length));
    PutBe16(h->rawHeader + 6, Size(h->width));
    return WriteAll(f, h->rawHeader, h->rawSize, "helrlcx", __LINE__);
}

} // extern "C"
