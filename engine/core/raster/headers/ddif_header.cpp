// DDIF: the image part of a BER-coded document with indefinite lengths. The walk takes what
// it knows and stops at the first tag it does not expect; every length is held to the file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

constexpr const char* kModule = "helddif";
constexpr uint8_t kSignature[4] = {0xFF, 0xFF, 0x7F, 0x80};
constexpr HEL_DefaultHeader kDefault = {4, kSignature};
// What the walk reads of the file: the descriptions come before the image data.
constexpr int64_t kMaxScan = 1 << 20;
constexpr int32_t kMaxDepth = 64;

bool Constructed(uint8_t tag) { return (tag >= 0x30 && tag <= 0x7F) || (tag >= 0xA0 && tag <= 0xC7); }

struct Image {
    int32_t photometric = 2, compression = 2;
    int32_t pixelsPerLine = 0, lines = 0, bitsPerPixel = 1, bitsPerLine = 0;
    int64_t dataLength = 0, dataAt = -1;
};

// A cursor over the scanned bytes; every read is checked against them.
struct Ber {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    int64_t base = 0;     // file position of b[0]
    bool ok = true;

    bool Peek(uint8_t* tag) const {
        if (at >= b.size()) return false;
        *tag = b[at];
        return true;
    }
    bool AtEnd() const { return at + 1 < b.size() && b[at] == 0 && b[at + 1] == 0; }
    // A primitive's length (short or long form); false when it cannot be read.
    bool Length(uint64_t* n) {
        if (at >= b.size()) return false;
        const uint8_t first = b[at++];
        if (first < 0x80) {
            *n = first;
            return true;
        }
        const int k = first & 0x7F;
        if (k == 0 || k > 8 || at + size_t(k) > b.size()) return false;
        uint64_t v = 0;
        for (int i = 0; i < k; ++i) v = v << 8 | b[at++];
        *n = v;
        return true;
    }
    // Opens a constructed element: its tag and the indefinite-length byte.
    bool Open(uint8_t tag) {
        if (at + 1 >= b.size() || b[at] != tag || b[at + 1] != 0x80) return false;
        at += 2;
        return true;
    }
    bool Close() {
        if (!AtEnd()) return false;
        at += 2;
        return true;
    }
    // A primitive element whose value lies within the scan: its value's place and size.
    bool Primitive(uint8_t* tag, size_t* value, uint64_t* n) {
        if (at >= b.size() || Constructed(b[at])) return false;
        *tag = b[at++];
        if (!Length(n) || *n > b.size() - at) return false;
        *value = at;
        at += size_t(*n);
        return true;
    }
    int64_t Integer(size_t value, uint64_t n) const {
        int64_t v = 0;
        for (uint64_t i = 0; i < std::min<uint64_t>(n, 8); ++i) v = v << 8 | b[value + i];
        return v;
    }
    // Skips any element, constructed ones to their 00 00.
    bool Skip(int depth = 0) {
        if (depth > kMaxDepth) return false;
        uint8_t tag;
        if (!Peek(&tag)) return false;
        if (Constructed(tag)) {
            if (!Open(tag)) return false;
            while (!AtEnd())
                if (!Skip(depth + 1)) return false;
            return Close();
        }
        size_t v;
        uint64_t n;
        return Primitive(&tag, &v, &n);
    }
    // Skips the members of the constructed element just opened and closes it.
    bool SkipRest() {
        while (!AtEnd())
            if (!Skip(1)) return false;
        return Close();
    }
};

// The 0xA0 group of the data element's integers.
void ReadGroup(Ber& r, Image& im) {
    while (!r.AtEnd()) {
        uint8_t tag;
        if (!r.Peek(&tag)) return;
        if (tag == 0xAA) {
            if (!r.Skip(1)) return;
            continue;
        }
        size_t v;
        uint64_t n;
        if (!r.Primitive(&tag, &v, &n)) return;
        const int64_t x = r.Integer(v, n);
        const int32_t w = int32_t(std::clamp<int64_t>(x, 0, 0x7FFFFFFF));
        switch (tag) {
        case 0x81: im.pixelsPerLine = w; break;
        case 0x82: im.lines = w; break;
        case 0x83: im.compression = w; break;
        case 0x86: im.bitsPerPixel = w; break;
        case 0x87: im.bitsPerLine = w; break;
        default: break;
        }
    }
    r.Close();
}

// An 0x71 image data element; true once the data position is known.
bool ReadData(Ber& r, Image& im) {
    while (!r.AtEnd()) {
        if (!r.Open(0x30)) return false;
        while (!r.AtEnd()) {
            uint8_t tag;
            if (!r.Peek(&tag)) return false;
            if (tag == 0xA0) {
                if (!r.Open(0xA0)) return false;
                ReadGroup(r, im);
                continue;
            }
            if (tag == 0x81) {
                ++r.at;
                uint64_t n;
                if (!r.Length(&n)) return false;
                im.dataLength = int64_t(std::min<uint64_t>(n, uint64_t(INT64_MAX / 2)));
                im.dataAt = r.base + int64_t(r.at);
                return true;
            }
            if (!r.Skip(1)) return false;
        }
        if (!r.Close()) return false;
    }
    return false;
}

void Walk(Ber& r, Image& im) {
    r.at = 4;
    if (!r.Open(0xA0) || !r.SkipRest()) return;
    uint8_t tag;
    if (r.Peek(&tag) && tag == 0xA1 && (!r.Open(0xA1) || !r.SkipRest())) return;
    if (!r.Open(0xA2)) return;
    while (!r.AtEnd() && r.Peek(&tag)) {
        if (tag == 0x62) {
            if (!r.Open(0x62)) return;
            while (!r.AtEnd() && r.Peek(&tag)) {
                if (tag == 0xA3) {
                    if (!r.Open(0xA3)) return;
                    size_t v;
                    uint64_t n;
                    uint8_t t;
                    if (r.Peek(&t) && t == 0x82) {
                        if (!r.Primitive(&t, &v, &n)) return;
                        if (n < 2 || r.b[v] != '$' || r.b[v + 1] != 'I') return;
                    }
                    if (!r.SkipRest()) return;
                } else if (!r.Skip(1)) {
                    return;
                }
            }
            if (!r.Close()) return;
        } else if (tag == 0x71) {
            if (!r.Open(0x71)) return;
            if (ReadData(r, im)) return;
            return;
        } else {
            return;
        }
    }
}

} // namespace

extern "C" {

int32_t ddif_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return -2413;
    const int64_t start = vx::tif::Tell(f);
    const int64_t fileSize = vx::tif::FileSize(f);
    Image im;
    if (start >= 0 && fileSize > start) {
        std::vector<uint8_t> bytes(size_t(std::min(fileSize - start, kMaxScan)));
        if (ReadExact(f, bytes.data(), uint32_t(bytes.size()))) {
            memcpy(raw, bytes.data(), std::min<size_t>(4, bytes.size()));
            Ber r{bytes};
            r.base = start;
            Walk(r, im);
        }
    }
    // The raw header is the 4-byte buffer the registry gave.
    if (size) *size = 4;
    int64_t dataAt = im.dataAt >= 0 ? im.dataAt : start;
    if (dataAt < 0 || dataAt > fileSize) dataAt = std::max<int64_t>(start, 0);
    const int64_t room = std::max<int64_t>(fileSize - dataAt, 0);
    const uint32_t count = uint32_t(std::clamp<int64_t>(im.dataLength, 0, std::min<int64_t>(room, 0xFFFFFFFFll)));
    const int64_t at = std::min<int64_t>(dataAt, 0xFFFFFFFFll);
    if (!OneStrip(h, uint32_t(im.lines), uint32_t(im.pixelsPerLine), at, count)) return -2405;
    h->bytesPerLine = uint32_t(im.bitsPerLine / 8);
    h->format = 15872 | (im.compression == 5 ? 3 : 11);
    const bool colour = im.bitsPerPixel == 24;
    SEL_CLOR* m = NewColours(h, colour ? int64_t(1) << 24 : im.bitsPerPixel == 8 ? 256 : 2);
    if (!m) return -2405;
    m->bits = colour ? 24 : im.bitsPerPixel == 8 ? 8 : 1;
    m->allocBits = m->bits;
    if (im.photometric == 2 && !colour) {
        SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
        m->coloursUsed = m->bits == 8 ? 256 : 2;
        m->greyKind = 1;
    }
    h->xres = h->yres = 200;
    h->rotation = 0;
    h->mirror = 0;
    vx::tif::SeekTo(f, at);
    return 0;
}

int32_t hel_AddDDIFHeader(void) {
    return Register(15872, 1476, 4, 4, ddif_ReadHeader, nullptr, nullptr, &kDefault, kModule);
}

} // extern "C"
