// Windows and OS/2 bitmaps: the reader with its chain of bitmaps, the writer and the
// page counter, and the registration of the bitmap families.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

// Turns bitmap headers into Header records and back. The reader takes 54 bytes at the current file
// position and lets the size of the information header choose the OS/2 or the Windows path;
// further Windows bitmaps are linked through next. The page counter walks the same file-size steps
// without building records. Offsets inside a bitmap count from its own start, which need not be
// the start of the file. The registration at the end ties these functions to their format numbers.
constexpr const char* kModule = "helbmp";
constexpr int32_t kBad = -2413;
constexpr int32_t kWindows = 8448, kOS2 = 14592;
constexpr uint32_t kMaxBitmaps = 65536;

// The sum is made in 64 bits so that a value near the top of the range does not wrap; 33 rounded
// to 32 gives 64.
uint32_t RoundUp(uint32_t v, uint32_t m) { return uint32_t((uint64_t(v) + m - 1) / m * m); }

double Resolution(uint32_t perMetre) {
    double dpi = double(int32_t(perMetre)) * 0.0254;
    // Zero, negative and implausible values fall back to 200. Adding 0.49 absorbs the rounding of
    // whole dots per metre: 7874 gives 199.9996, which becomes 200.
    if (dpi < 10 || dpi > 1200) dpi = 200;
    return std::trunc(dpi + 0.49);
}

// The palette after the information header: `entry` bytes per colour, blue, green, red.
bool ReadPalette(OBJ_Object* f, int64_t at, int64_t fileSize, SEL_CLOR* m, int32_t count,
                 int32_t entry) {
    count = std::min(count, 256);
    // A palette cut short is accepted with the entries that fit: 10 bytes of room at 4 per entry
    // load 2 colours, and coloursUsed says so.
    int64_t room = std::max<int64_t>(fileSize - at, 0) / entry;
    count = int32_t(std::min<int64_t>(count, room));
    uint8_t buf[256 * 4];
    if (count > 0 && (!vx::tif::SeekTo(f, at) || !ReadExact(f, buf, uint32_t(count * entry))))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = buf + i * entry;
        m->entries[i] = SEL_CLOR_Entry{e[0], e[1], e[2], 0};
    }
    m->coloursUsed = count;
    SEL_CLOR_Test_Greyscale(m);
    return true;
}

// Information headers of Windows bitmaps: the first 40 bytes of the later versions (108 and
// 124 bytes, which other programs write by default) are the same fields.
bool WindowsInfo(uint32_t size) { return size == 40 || size == 108 || size == 124; }

// One Windows bitmap whose 54 header bytes b start at `start`.
int32_t ReadWindowsImage(Header* h, OBJ_Object* f, const uint8_t* b, int64_t start, int64_t fileSize) {
    const uint32_t info = U32(b + 14);
    if (!WindowsInfo(info)) return kBad;
    int32_t sub;
    const uint32_t comp = U32(b + 30);
    switch (comp) {
    case 0: case 3: sub = 9; break;
    case 1: sub = 42; break;
    case 2: sub = 43; break;
    default: return kBad;
    }
    const int32_t w = int32_t(U32(b + 18));
    const int32_t rawHeight = int32_t(U32(b + 22));
    // INT32_MIN is refused because its negation below would overflow.
    if (w <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return kBad;
    // A negative height is a top-down file: rows in display order.
    const bool topDown = rawHeight < 0;
    const uint32_t lines = uint32_t(topDown ? -rawHeight : rawHeight);
    const int64_t data = start + int64_t(U32(b + 10));
    if (U32(b + 10) < 54 || data >= fileSize) return kBad;
    if (U16(b + 26) != 1) return kBad;
    const uint16_t bpp = U16(b + 28);
    int32_t bits;
    int64_t count;
    // The stored width includes the pixels that pad a row to four bytes: a 1-bit row of 33 pixels
    // gets 64, an 8-bit row of 5 gets 8. The true width goes to OneStrip.
    uint32_t ppl = RoundUp(uint32_t(w), 32), bytesPerLine = 0;
    switch (bpp) {
    case 1: bits = 1; count = 2; break;
    case 4: bits = comp == 2 ? 8 : 4; count = 16; ppl = RoundUp(uint32_t(w), 8); break;
    case 8: bits = 8; count = 256; ppl = RoundUp(uint32_t(w), 4); break;
    case 16: bits = 16; count = 256; ppl = RoundUp(uint32_t(w), 4); break;
    case 24: case 32:
        bits = bpp;
        count = int64_t(1) << 24;
        ppl = uint32_t(w);
        // Each pixel is bpp / 8 bytes; lines are padded to four bytes.
        bytesPerLine = uint32_t((uint64_t(bpp / 8) * uint32_t(w) + 3) & ~uint64_t(3));
        break;
    default: return kBad;
    }
    // The run-length decoders know one depth each.
    if ((comp == 1 && bpp != 8) || (comp == 2 && bpp != 4)) return kBad;
    // A width rounded up to whole words, or its line of 24- or 32-bit pixels, must still fit
    // the header's signed width.
    if (ppl > uint32_t(INT32_MAX) || uint64_t(bpp / 8) * uint32_t(w) + 3 > uint64_t(INT32_MAX))
        return kBad;
    const uint32_t used = U32(b + 46);
    // The file's colour count can only lower the default: at 8 bits, 16 gives 16, while 0 or 300
    // leaves 256.
    if (count <= 256 && used > 0 && used < count) count = used;
    SEL_CLOR* m = NewColours(h, count);
    if (!m) return -2405;
    m->bits = bits;
    m->allocBits = bpp;
    if (!OneStrip(h, lines, uint32_t(w), data, 0)) return -2405;
    h->width = int32_t(ppl);
    h->format = kWindows | sub;
    h->xres = Resolution(U32(b + 38));
    h->yres = Resolution(U32(b + 42));
    // A half turn combined with a mirror is a vertical flip, which puts rows stored bottom-up in
    // display order.
    h->rotation = topDown ? 0 : 180;
    h->mirror = topDown ? 0 : 1;
    h->negative = 1;
    h->bytesPerLine = bytesPerLine;
    if (bpp <= 8) {
        // The palette must end where the pixels begin. With a 40-byte information header, 8 bits
        // and pixel data at 310, the room is 310 - 54 = 256 bytes, so 64 entries are read, not
        // 256.
        if (!ReadPalette(f, start + 14 + info, std::min(data, fileSize), m, int32_t(count), 4)) return kBad;
        // A two-colour image whose entry 0 is bright is not negative. The coloursUsed test makes
        // sure both entries really came from the file.
        if (count == 2 && m->coloursUsed == 2 && m->entries[0].blue > 128) h->negative = 0;
    }
    return 0;
}

int32_t ReadOS2(Header* h, OBJ_Object* f, const uint8_t* b, int64_t start, int64_t fileSize) {
    // This header has 16-bit sizes and ends at byte 26, where a palette of 3-byte entries follows.
    // It carries no resolution, so 200 is assumed below.
    const uint16_t w = U16(b + 18), lines = U16(b + 20);
    const int64_t data = start + int64_t(U32(b + 10));
    if (w == 0 || lines == 0 || U32(b + 10) < 26 || data >= fileSize) return kBad;
    if (U16(b + 22) != 1) return kBad;
    const uint16_t bpp = U16(b + 24);
    int64_t count;
    uint32_t ppl = w;
    switch (bpp) {
    case 24: count = int64_t(1) << 24; ppl = RoundUp(w, 4); break;
    case 8: count = 256; ppl = RoundUp(w, 4); break;
    case 4: count = 16; ppl = RoundUp(w, 8); break;
    case 1: count = 2; break;
    default:
        ShowError(kBad, 1499, VXLPARAM(bpp), 0, kModule);
        return kBad;
    }
    SEL_CLOR* m = NewColours(h, count);
    if (!m) return -2405;
    m->bits = bpp == 4 ? 4 : m->bits;
    m->allocBits = bpp;
    if (!OneStrip(h, lines, w, data, 0)) return -2405;
    h->width = int32_t(ppl);
    h->format = kOS2 | 11;
    h->xres = h->yres = 200;
    h->rotation = 180;
    h->mirror = 1;
    h->negative = 1;
    if (bpp <= 8 && !ReadPalette(f, start + 26, std::min(data, fileSize), m, int32_t(count), 3))
        return kBad;
    return 0;
}

constexpr uint8_t kDefault[54] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0,
                                  0,   0,   0, 0, 0, 0, 0, 0, 1, 0, 8};
constexpr HEL_DefaultHeader kBmpDefault = {54, kDefault};
constexpr uint8_t kWbmpBytes[6] = {};
constexpr HEL_DefaultHeader kWbmpDefault = {6, kWbmpBytes};

} // namespace

extern "C" {

int32_t bmp_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    ModeGuard guard;
    const int64_t start = vx::tif::Tell(f);
    const int64_t fileSize = vx::tif::FileSize(f);
    if (start < 0 || fileSize < start + 54 || !ReadExact(f, raw, 54)) return kBad;
    if (size) *size = 54;
    const uint32_t info = U32(raw + 14);
    int32_t r;
    if (info == 12) {
        r = ReadOS2(h, f, raw, start, fileSize);
    } else if (WindowsInfo(info)) {
        r = ReadWindowsImage(h, f, raw, start, fileSize);
        // Further bitmaps follow file-size bytes after the start of the one before; a walk
        // that does not advance or leaves the file ends the chain.
        Header* last = h;
        int64_t at = start;
        uint32_t step = U32(raw + 2);
        // A step under 54 would land inside the header just read, so it ends the walk. A bad later
        // bitmap only shortens the chain; the first one's result stands.
        for (uint32_t k = 1; r == 0 && k < kMaxBitmaps && step >= 54; ++k) {
            at += step;
            uint8_t b[54];
            if (at + 54 > fileSize || !vx::tif::SeekTo(f, at) || !ReadExact(f, b, 54)) break;
            if (b[0] != 'B' || b[1] != 'M') break;
            OBJ_Object* po = HEL_AllocateHeader();
            Header* p = HEL_Data(po);
            if (!p) break;
            p->dataOffset = h->dataOffset;
            if (ReadWindowsImage(p, f, b, at, fileSize) != 0) {
                // The record is not linked yet, so nothing else would free it; it joins the chain
                // only once it is complete.
                OBJ_DestroyObjectTrace(po, VX_HERE);
                break;
            }
            p->rawHeader = Dup(b, 54);
            p->rawSize = p->rawHeader ? 54 : 0;
            p->pageNumber = int32_t(k);
            last->next = po;
            last = p;
            step = U32(b + 2);
        }
    } else {
        r = kBad;
    }
    if (r != 0) return r;
    // The walk along the chain has moved the file position, so it is set back to the first
    // bitmap's pixels.
    vx::tif::SeekTo(f, h->stripOffsets[0]);
    return 0;
}

int32_t bmp_CountPages(OBJ_Object* f, int32_t* kind, int32_t index) {
    // A caller that passes kind gets the number and 1 at once, without the file being touched.
    if (kind) {
        *kind = 82;
        return 1;
    }
    if (index != -1 || !f) return 1;
    const int64_t start = vx::tif::Tell(f);
    const int64_t fileSize = vx::tif::FileSize(f);
    if (start < 0) return 1;
    int32_t pages = 0;
    int64_t at = start;
    for (uint32_t k = 0; k < kMaxBitmaps; ++k) {
        uint8_t b[54];
        if (at + 54 > fileSize || !vx::tif::SeekTo(f, at) || !ReadExact(f, b, 54)) break;
        if (b[0] != 'B' || b[1] != 'M' || b[5] != 0 || b[6] != 0) break;
        ++pages;
        const uint32_t step = U32(b + 2);
        // The page is counted before its step is checked, so a bitmap with an unusable size field
        // still counts as the last one.
        if (step < 54) break;
        at += step;
    }
    vx::tif::SeekTo(f, start);
    return pages;
}

int32_t bmp_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    const SEL_CLOR* m = h->colours;
    const int32_t tableBits = m ? m->bits : 1;
    int32_t count = 2;
    // Images without a usable table of 2 to 256 colours, deep colour among them, still get a
    // two-entry palette, which puts their pixels at 4 * 2 + 54 = 62.
    if (m && m->coloursUsed >= 2 && m->coloursUsed <= 256 && tableBits >= 2) count = m->coloursUsed;
    const uint32_t bytes = h->stripByteCounts ? h->stripByteCounts[0] : 0;
    uint8_t b[54];
    // Only the signature and the four bytes at offset 6 keep their template values; the other
    // fields are set below.
    memcpy(b, kDefault, 54);
    Put32(b + 2, bytes + 4 * uint32_t(count) + 54);
    Put32(b + 10, 4 * uint32_t(count) + 54);
    Put32(b + 14, 40);
    Put32(b + 18, h->imageWidth);
    // Lines kept in reading order (no half turn with mirror) go top-down: a negative height.
    const bool bottomUp = ((h->rotation % 360 + 360) % 360) == 180 && h->mirror;
    Put32(b + 22, bottomUp ? h->imageLength : uint32_t(-int64_t(h->imageLength)));
    Put16(b + 26, 1);
    Put16(b + 28, uint32_t(tableBits));
    Put32(b + 30, 0);
    Put32(b + 34, bytes);
    // Dots per inch become whole dots per metre: 200 gives 7874, which Resolution turns back into
    // 200.
    Put32(b + 38, uint32_t(int64_t(h->xres * 39.37007874015747 + 0.5)));
    Put32(b + 42, uint32_t(int64_t(h->yres * 39.37007874015747 + 0.5)));
    Put32(b + 46, uint32_t(count));
    Put32(b + 50, uint32_t(count));
    // The copy in memory is updated before the write, so it matches the new header even if writing
    // fails.
    if (h->rawHeader && h->rawSize >= 54) memcpy(h->rawHeader, b, 54);
    if (int32_t r = WriteAll(f, b, 54, kModule)) return r;
    uint8_t pal[256 * 4];
    const bool own = m && tableBits >= 2 && m->coloursUsed == count && m->entries;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = pal + 4 * i;
        if (own && !m->greyKind) {
            e[0] = m->entries[i].blue;
            e[1] = m->entries[i].green;
            e[2] = m->entries[i].red;
        } else if (own) {
            e[0] = e[1] = e[2] = uint8_t(i);
        } else {
            // Without a matching table a grey ramp from 0 to 255 is written: two entries give 0
            // and 255, sixteen rise in steps of 17. count is at least 2, so the divisor is never
            // zero.
            e[0] = e[1] = e[2] = uint8_t(i * 255 / (count - 1));
        }
        e[3] = 0;
    }
    return WriteAll(f, pal, uint32_t(4 * count), kModule);
}

int32_t hel_AddBMPHeader(void) {
    // Both bitmap families share one reader, as it tells them apart by the information header and
    // sets the format itself.
    if (Register(kWindows, 34521, 6, 54, bmp_ReadHeader, bmp_WriteHeader, bmp_CountPages,
                 &kBmpDefault, kModule))
        return -2410;
    hel_AddFormat(kOS2, 34548, 6, 54, bmp_ReadHeader, bmp_WriteHeader, bmp_CountPages, &kBmpDefault);
    return Register(17408, 34595, 6, 6, wbmp_ReadHeader, wbmp_WriteHeader, nullptr, &kWbmpDefault,
                    kModule);
}

} // extern "C"
