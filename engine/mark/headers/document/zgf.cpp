// ZGF: a 40-byte little-endian file header and a run of page records, each page a header
// of its own chained behind the first; the page query walks the same records.
#include <algorithm>
#include <cmath>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

[[maybe_unused]] constexpr const char kZgfModule[] = "helzgf";
constexpr int32_t kZgfFamily = 13824;
constexpr uint32_t kHead = 40;
constexpr uint32_t kRecordUsed = 68;     // the fields read end at 68
constexpr uint32_t kRecordSpace = 256;   // the reader's room for one record
constexpr uint32_t kZgfMagic = 0x789ABCDEu;

struct ZgfLayout {
    uint32_t pages = 0, recordSize = 0, first = 0;
};

// Reads the file header from the current position into `b`, which must hold 40 bytes. Any result
// but 0 means the layout must not be used; with no pages the record size goes unchecked.
int32_t ReadLayout(OBJ_Object* f, uint8_t* b, ZgfLayout* l) {
    if (!ReadExact(f, b, kHead)) return -1;
    if (Le32(b) != kZgfMagic) return -1;
    l->pages = Le32(b + 14);
    l->recordSize = Le32(b + 22);
    l->first = Le32(b + 26);
    // Records shorter than their fields or longer than the room are refused.
    if (l->pages && (l->recordSize < kRecordUsed || l->recordSize > kRecordSpace)) return kShort;
    return 0;
}

// Whether the record is a page the reader makes a header of.
bool IsPage(const uint8_t* r, int32_t* error) {
    *error = 0;
    // False with a zero error means skip this record and go on. Types 0, 2, 3 and 5 to 8 are
    // passed over like that, while a type above 8 sets the error and ends the walk.
    if (Le32(r + 4) != 0) return false;
    const uint32_t type = Le32(r + 32);
    if (type != 1 && type != 4) {
        if (type > 8) *error = -1;
        return false;
    }
    return Le16(r + 30) == 1 && Le32(r + 44) == 0;
}

// The factor is 1 / 39.37, inches per metre in the older definition. With it 11811 dots per metre
// give exactly 300; a plain 0.0254 would give 299.99 and be cut to 299.
double Dpi(uint32_t perMetre) { return std::trunc(perMetre * 0.0254000508001016); }

int32_t FillPage(Header* h, OBJ_Object* f, const uint8_t* r, int64_t fileSize) {
    const uint32_t width = Le32(r + 20), lines = Le32(r + 24);
    // The width limit is itself a multiple of 32, so the rounding below cannot carry a width past
    // the signed range.
    if (width == 0 || lines == 0 || width > 0x7FFFFFE0u || lines > 0x7FFFFFFFu) return -1;
    if (!SetColours(h, 1, false)) return -1;
    const uint32_t data = Le32(r + 64);
    if (int64_t(data) > fileSize) return -1;
    // Rows are stored in whole 32-bit words: a width of 1000 is set up as 1024, and the image
    // width then keeps the real 1000.
    if (!OneStrip(h, lines, (width + 31) & ~31u, data, 0)) return -1;
    h->imageWidth = width, h->tileWidth = width;
    h->format = kZgfFamily | 20;
    h->rotation = 0, h->negative = 0, h->mirror = 0;
    const int32_t words[3] = {0, int32_t(Le32(r + 8)), int32_t(Le32(r + 12))};
    const int32_t further = int32_t(Le32(r + 16));
    // Record bytes 8 to 19 are kept in the format area from byte 4 on; its first four bytes are
    // left alone.
    memcpy(h->formatArea + 4, &words[1], 8);
    memcpy(h->formatArea + 12, &further, 4);
    h->xres = Dpi(Le32(r + 36));
    h->yres = Dpi(Le32(r + 40));
    // One unusable resolution replaces both, so the two axes never mix a read value with the
    // default.
    if (h->xres < 1 || h->yres < 1) h->xres = h->yres = 200;
    h->colours->word9 = int32_t(Le32(r + 48));
    h->colours->allocBits = 1;
    // Offset 0 means no palette, and the table from SetColours stands. Otherwise two colours of
    // three bytes each are read, their byte order reversed into the entry, and the file position
    // put back.
    const uint32_t palette = Le32(r + 56);
    if (palette) {
        const int64_t back = Tell(f);
        uint8_t p[6];
        if (int64_t(palette) + 6 > fileSize || !SeekTo(f, palette) || !ReadExact(f, p, 6) || !SeekTo(f, back))
            return -1;
        for (int i = 0; i < 2; ++i) h->colours->entries[i] = SEL_CLOR_Entry{p[3 * i + 2], p[3 * i + 1], p[3 * i], 0};
    }
    return 0;
}

} // namespace

extern "C" {

int32_t helzgf_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < kHead) return -1;
    const int64_t fileSize = FileSize(f);
    ZgfLayout l;
    if (fileSize < 0) return -1;
    if (int32_t e = ReadLayout(f, raw, &l)) return e;
    uint32_t made = 0;
    OBJ_Object* lastObj = header;
    for (uint32_t i = 0; i < l.pages; ++i) {
        // Worked out in 64 bits, since the product of two 32-bit fields could wrap and pass the
        // size check.
        const int64_t at = int64_t(l.first) + int64_t(i) * l.recordSize;
        if (at + l.recordSize > fileSize) return -1;
        uint8_t r[kRecordSpace];
        if (!SeekTo(f, at) || !ReadExact(f, r, l.recordSize)) return -1;
        int32_t error = 0;
        if (!IsPage(r, &error)) {
            if (error) return error;
            continue;
        }
        Header* page = h;
        OBJ_Object* obj = header;
        if (made) {
            obj = HEL_AllocateHeader();
            // A page that cannot be held fails the read: a shorter document is not this one.
            if (!obj) return -1;
            page = HEL_Data(obj);
            // The page is linked before it is filled, so if filling fails it already hangs on the
            // caller's chain and is not lost.
            HEL_SetNext(lastObj, obj);
        }
        if (FillPage(page, f, r, fileSize) != 0) return -1;
        lastObj = obj;
        ++made;
    }
    // A file whose records were all skipped has no page to show and fails.
    if (!made) return -1;
    if (!SeekTo(f, kHead)) return -1;
    *size = uint16_t(std::min<uint32_t>(l.first, kHead));
    return 0;
}

int32_t helzgf_WriteHeader(Header*, OBJ_Object*) { return -1; }

int32_t helzgf_QueryPages(OBJ_Object* f, int32_t* kind, int32_t selector) {
    // Asked for the kind, it answers without touching the file. Pages are counted for selector -1
    // alone.
    if (kind) {
        *kind = 'R';
        return 1;
    }
    if (selector != -1 || !f) return 1;
    const int64_t back = Tell(f), fileSize = FileSize(f);
    uint8_t b[kHead];
    ZgfLayout l;
    int32_t count = 0;
    if (back >= 0 && fileSize >= 0 && ReadLayout(f, b, &l) == 0) {
        for (uint32_t i = 0; i < l.pages; ++i) {
            const int64_t at = int64_t(l.first) + int64_t(i) * l.recordSize;
            uint8_t r[kRecordSpace];
            // A record that runs past the file ends the count and keeps the pages found so far,
            // where the reader would fail.
            if (at + l.recordSize > fileSize || !SeekTo(f, at) || !ReadExact(f, r, l.recordSize)) break;
            int32_t error = 0;
            if (IsPage(r, &error)) ++count;
            if (error) break;
        }
    }
    // The caller's file position is restored however the walk ended.
    if (back >= 0) SeekTo(f, back);
    return count;
}

} // extern "C"
