// Pasted rasters as RTL raster graphics inside the plot: the placement in HP-GL/2, the
// switch to RTL and back, the raster header, and the rows of bilevel run tables (modes 0
// and 1), 8-bit indexes (mode 0) and 24-bit planes (modes 0 and 3), read straight from the
// store's blocks into buffers reused row by row.
#include "hpglwrite.h"

#include "vx/obj.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace hpgl_rtl_out {

// Every RTL command below ends by sending the ESC that opens the next one, so the format strings
// start at "*" and an ESC must already be pending when these functions are called.
constexpr char kEscape = 0x1B;
// Equal to none of the modes sent (0, 1, 3), so the next Transfer has to name its mode.
enum { kNoMode = -1 };

// Bytes a row of an 8-bit plane takes in a block.
int32_t RowStride(int32_t tileWidth) { return (tileWidth + 7) & ~3; }

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// The shifts are done unsigned, so a top byte of 0x80 or more does not overflow a signed int.
int32_t Le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Sends the six bytes of kind, then the raster's size in pixels and its size on the page, and
// starts the raster. Relies on an ESC already sent and leaves one pending.
void RasterHeader(HpglWriteContext* c, const uint8_t kind[6], int32_t width, int32_t length, int32_t dw, int32_t dh,
            int32_t transparency) {
    HpglEmit(c, "*v6W");
    HpglEmitBytes(c, kind, 1);
    // Only five of these six bytes are data: with the one sent above they make the six that "*v6W"
    // announces. The sixth is the ESC of the next command.
    const uint8_t rest[6] = {kind[1], kind[2], kind[3], kind[4], kind[5], uint8_t(kEscape)};
    HpglEmitBytes(c, rest, 6);
    HpglEmitf(c, "*v%ldN%c*l240O%c", long(transparency), kEscape, kEscape);
    HpglEmitf(c, "*r%lds%ldT%c", long(width), long(length), kEscape);
    HpglEmitf(c, "*t%ldh%ldV%c", long(dw), long(dh), kEscape);
    HpglEmitf(c, "*r3A%c", kEscape);
}

// One row's transfer: the announcement (with the mode when it changes), the bytes, ESC.
void Transfer(HpglWriteContext* c, int32_t* mode, int32_t want, const uint8_t* bytes, int32_t n) {
    // The reader keeps a mode until another is named. Sixteen bytes in mode 0 go out as "*b0m16W"
    // the first time and as "*b16W" for the next row in the same mode.
    if (*mode != want) {
        HpglEmitf(c, "*b%dm%ldW", want, long(n));
        *mode = want;
    } else {
        HpglEmitf(c, "*b%ldW", long(n));
    }
    // Exactly n bytes must follow the announcement, because the reader takes them raw and a data
    // byte may equal ESC. With n = 0 the transfer still counts as a row.
    HpglEmitBytes(c, bytes, n);
    const char esc = kEscape;
    HpglEmitBytes(c, &esc, 1);
}

} // namespace hpgl_rtl_out

using namespace hpgl_rtl_out;

// Turns ascending toggle positions (0 to 7, from the left) into a byte that starts with clear
// pixels. Each term is the mask from its position to the right end, added and subtracted in turn:
// {2, 5} gives 63 - 7 = 56, pixels 2 to 4. An odd count leaves the run open to the byte's end, so
// {2} gives 63.
uint8_t RtlPartialByte(const int32_t* positions, int32_t count) {
    int32_t v = 0;
    for (int32_t j = 0; j < count; ++j) v += (j % 2 ? -1 : 1) * ((1 << (8 - positions[j])) - 1);
    return uint8_t(v);
}

// Writes pairs of repeat count less one and value. A row without equal neighbours doubles, so out
// must hold 2 * length bytes.
int32_t RtlRunLengthEncode(const uint8_t* row, uint8_t* out, int32_t length) {
    int32_t n = 0;
    for (int32_t i = 0; i < length;) {
        int32_t run = 1;
        while (i + run < length && row[i + run] == row[i]) ++run;
        // A pair covers at most 256 bytes. A run of 300 gives 299 / 256 = 1 full pair (255) and
        // then a pair with 43, that is 256 + 44 bytes.
        for (int32_t k = 0; k < (run - 1) / 256; ++k) out[n++] = 255, out[n++] = row[i];
        out[n++] = uint8_t((run - 1) % 256), out[n++] = row[i];
        i += run;
    }
    return n;
}

// Encodes only the bytes that differ from seed, in groups of up to eight, each with its distance
// from the end of the previous group. Equal bytes at the row's end are not written, so an
// identical row returns 0. A result equal to length means no gain: out is then incomplete and the
// caller sends the row raw.
int32_t RtlDeltaRowEncode(const uint8_t* row, const uint8_t* seed, uint8_t* out, int32_t length) {
    int32_t n = 0, offset = 0;
    for (int32_t i = 0; i < length;) {
        if (row[i] == seed[i]) {
            ++offset, ++i;
            continue;
        }
        int32_t k = 0;
        while (k < 8 && i + k < length && row[i + k] != seed[i + k]) ++k;
        const int32_t q = offset >= 31 ? (offset - 31) / 255 : 0;
        // Tested before the group is written, so out never needs more than length bytes. The 2
        // stands for the command byte and the closing offset byte.
        if (q + k + 2 + n >= length) return length;
        if (offset < 31) {
            // The upper three bits hold the group's size less one and the lower five the offset:
            // three bytes after five equal ones give 2 * 32 + 5 = 69.
            out[n++] = uint8_t((k - 1) * 32 + offset);
        } else {
            // An offset field of 31 says that more offset bytes follow, up to and including the
            // first one that is not 255. An offset of 300 becomes 31, 255, 14; an offset of
            // exactly 31 still needs a closing 0.
            out[n++] = uint8_t((k - 1) * 32 + 31);
            for (int32_t j = 0; j < q; ++j) out[n++] = 255;
            out[n++] = uint8_t((offset - 31) % 255);
        }
        memcpy(out + n, row + i, size_t(k));
        n += k, i += k, offset = 0;
    }
    return n;
}

// Rebuilds each row's bits from a record listing the pixels where the colour changes, and sends it
// plain or run-length encoded. The records of a block follow one another, each with a four-byte
// head.
void RtlWriteBilevelRaster(SpanContext* span, const RSL_Slot* slots, int32_t width, int32_t length, int32_t dw,
                           int32_t dh, int32_t transparency) {
    HpglWriteContext* c = HpglContextOf(span);
    static const uint8_t kind[6] = {0, 1, 1, 8, 8, 8};
    RasterHeader(c, kind, width, length, dw, dh, transparency);
    const int32_t size = RowStride(slots[0].stripWidth) + 1;
    // Mode 1 may double a row: its output buffer takes the worst case.
    std::vector<uint8_t> row(static_cast<size_t>(size)), out(static_cast<size_t>(size) * 2);
    int32_t mode = kNoMode;
    for (const RSL_Block* b = slots[0].first; b; b = b->next) {
        const uint8_t* p = b->data;
        const int32_t used = p ? b->length : 0;
        for (int32_t at = 0; at + 4 <= used;) {
            const int32_t n = int32_t(Le16(p + at));
            // The head's 16-bit count gives the entries: 20 gives 20 / 4 - 3 = 2. Counts under 12
            // give none.
            const int32_t entries = std::max(n / 4 - 3, 0);
            // Nothing past the block's used bytes.
            const int32_t have = std::min(entries, (used - at - 4) / 4);
            // made counts the finished bytes of the row, colour is the state carried into the next
            // byte, and pending holds the toggles of byte current that are not yet written.
            int32_t made = 0, current = -1, colour = 0, pending[8], count = 0;
            auto finish = [&]() {
                // A byte entered in the set colour is the complement of one entered clear. Entries
                // 3 and 14 are pixels 2 and 13: byte 0 becomes 63 and carries the colour over,
                // byte 1 becomes ~7 = 248, so pixels 2 to 12 are set.
                const uint8_t v = RtlPartialByte(pending, count);
                row[size_t(current)] = colour ? uint8_t(~v) : v;
                if (count % 2) colour ^= 1;
                made = current + 1;
                count = 0;
            };
            for (int32_t e = 0; e < have; ++e) {
                const int32_t pixel = Le32(p + at + 4 + 4 * e);
                // Entries count pixels from 1; a smaller value marks no pixel.
                if (pixel < 1) continue;
                const int32_t index = pixel - 1, byte = index / 8;
                // Toggles beyond the buffer are cut; a toggle going back is no toggle.
                if (byte >= size || byte < made) continue;
                if (count > 0 && byte != current) finish();
                // Bytes between two toggles hold one colour throughout, the one carried out of the
                // last finished byte.
                for (; made < byte; ++made) row[size_t(made)] = colour ? 0xFF : 0x00;
                current = byte;
                if (count < 8) pending[count++] = index % 8;
            }
            // The loop writes a byte only when a toggle in a later byte arrives, so the row's last
            // one is still pending here.
            if (count > 0) finish();
            if (made < 10) {
                Transfer(c, &mode, 0, row.data(), made);
            } else {
                const int32_t encoded = RtlRunLengthEncode(row.data(), out.data(), made);
                Transfer(c, &mode, 1, out.data(), encoded);
            }
            // Steps by the entries the head claims, not those read, so a record cut off by the
            // block's end also ends the loop. The step is at least 16 bytes, so the loop always
            // advances.
            at += 4 * (entries + 4);
        }
    }
}

// Sends the three components of each entry and then its index, which stores them. An 8-bit index
// reaches no more than 256 entries.
void RtlWritePalette(SpanContext* span, const SEL_CLOR* colours) {
    HpglWriteContext* c = HpglContextOf(span);
    if (!colours || !colours->entries) return;
    for (int32_t i = 0; i < std::min(colours->coloursUsed, 256); ++i) {
        const SEL_CLOR_Entry& e = colours->entries[i];
        HpglEmitf(c, "*v%lda%ldb%ldc%ldI%c", long(e.red), long(e.green), long(e.blue), long(i), kEscape);
    }
}

void RtlWriteIndexedRaster(SpanContext* span, const RSL_Slot* slots, int32_t width, int32_t length, int32_t dw,
                           int32_t dh, int32_t transparency, const SEL_CLOR* colours) {
    HpglWriteContext* c = HpglContextOf(span);
    static const uint8_t kind[6] = {0, 1, 8, 8, 8, 8};
    RasterHeader(c, kind, width, length, dw, dh, transparency);
    if (colours && colours->defaultPalette) RtlWritePalette(span, colours);
    const int32_t tile = slots[0].stripWidth, s = RowStride(tile);
    std::vector<uint8_t> row(size_t(s) + 1);
    for (const RSL_Block* b = slots[0].first; b; b = b->next) {
        // s divides the block's length below, so it must be positive.
        if (!b->data || s <= 0) continue;
        int32_t mode = kNoMode;
        for (int32_t r = 0; r < b->length / s; ++r) {
            const uint8_t* p = b->data + size_t(r) * size_t(s);
            // A stored row is a four-byte head, starting with its 16-bit byte count, and data
            // padded to four: a tile of 10 gives a stride of 16. The count is held to the tile and
            // to the stride, so the copy stays inside this row.
            const int32_t m = std::min<int32_t>(int32_t(Le16(p)), std::min(tile, s - 4));
            memcpy(row.data(), p + 4, size_t(std::max(m, 0)));
            Transfer(c, &mode, 0, row.data(), std::max(m, 0));
        }
    }
}

// Walks the three planes' block lists in step, interleaves each row into pixels, and sends it as a
// delta against the row before or raw when that is no longer. The first plane decides how many
// rows there are.
void RtlWriteRgbRaster(SpanContext* span, const RSL_Slot* slots, int32_t width, int32_t length, int32_t dw,
                       int32_t dh, int32_t transparency) {
    HpglWriteContext* c = HpglContextOf(span);
    static const uint8_t kind[6] = {0, 3, 8, 8, 8, 8};
    RasterHeader(c, kind, width, length, dw, dh, transparency);
    const int32_t w = slots[0].stripWidth, s = RowStride(w), n = 3 * w;
    if (w <= 0) return;
    std::vector<uint8_t> row(size_t(n) + 4), seed(size_t(n) + 4), out(size_t(n) + 4);
    const RSL_Block* b[3] = {slots[0].first, slots[1].first, slots[2].first};
    int32_t mode = kNoMode;
    bool first = true;
    for (; b[0]; b[0] = b[0]->next, b[1] = b[1] ? b[1]->next : nullptr, b[2] = b[2] ? b[2]->next : nullptr) {
        if (!b[0]->data) continue;
        for (int32_t r = 0; r < b[0]->length / s; ++r) {
            // After the swap below this buffer holds an older row, whose bytes would show wherever
            // a plane is short.
            std::fill(row.begin(), row.end(), 0);
            for (int k = 0; k < 3; ++k) {
                // A plane whose blocks run short gives its part of the row as 0.
                if (!b[k] || !b[k]->data || (r + 1) * s > b[k]->length) continue;
                const uint8_t* p = b[k]->data + size_t(r) * size_t(s);
                const int32_t m = std::min<int32_t>(int32_t(Le16(p)), std::min(w, s - 4));
                // Plane k supplies byte k of each pixel: pixel 1 of plane 2 lands at 3 * 1 + 2 =
                // 5.
                for (int32_t x = 0; x < m; ++x) row[size_t(3 * x + k)] = p[4 + x];
            }
            const int32_t e = first ? n : RtlDeltaRowEncode(row.data(), seed.data(), out.data(), n);
            first = false;
            if (e < n) {
                Transfer(c, &mode, 3, out.data(), e);
            } else {
                // A raw row always names its mode.
                mode = kNoMode;
                Transfer(c, &mode, 0, row.data(), n);
            }
            // The row just sent becomes the seed of the next, whether it went raw or as a delta,
            // because the reader's seed is also its last row.
            std::swap(row, seed);
        }
    }
}

// Places the raster with a pen move, switches to RTL, sends header and rows by data type (4
// bilevel, 5 indexed, 8 in three planes) and switches back. A missing raster, another object type
// or another data type returns 0 before anything is written.
int32_t HpglWritePaste(SpanContext* span, EEL_OBJECT* element) {
    HpglWriteContext* c = HpglContextOf(span);
    const EEL_PASTE& paste = element->u.paste;
    int64_t w = 0, h = 0;
    HpglPageExtent(span, &w, &h);
    OBJ_Object* raster = paste.raster;
    Rast* store = raster && OBJ_GetTypeTrace(raster, __FILE__, __LINE__) == OBJ_TYPE_RASTSTORE
                      ? static_cast<Rast*>(OBJ_PrivateDataTrace(raster, __FILE__, __LINE__))
                      : nullptr;
    const int32_t d = store ? store->dataType : -1;
    if (d != 4 && d != 5 && d != 8) return 0;
    int32_t r = 0;
    if (!paste.orientation) {
        // The condition groups as (d == 5 || w >= h), so an indexed raster turns by 90 on a page
        // of either shape.
        if (paste.rotation == 0) r = d == 5 || w >= h ? 90 : 180;
        else if (paste.rotation == 1800) r = d != 8 && w >= h ? 270 : 0;
    }
    const int32_t t = (paste.rop & 7) == 1 ? 0 : 1;
    const HpglPoint at = HpglToPlotter(span, paste.rect.x1, paste.rect.y1);
    HpglEmitf(c, "%c%%1BPU%ld,%ld;RO%ld;", kEscape, long(at.x), long(at.y), long(r));
    // Enters RTL at the pen position set by the PU above, which is how the raster gets its place.
    // The last ESC opens the raster header.
    HpglEmitf(c, "%c%%1A%c", kEscape, kEscape);
    // Adding 0.5 before the truncation rounds a positive size to the nearest unit: a width of
    // 1,000,000 gives 173.013 + 0.5, so 173.
    const int32_t dw = HpglTrunc((double(paste.rect.x2) - paste.rect.x1) * 0.00017301304133858267 + 0.5);
    const int32_t dh = HpglTrunc((double(paste.rect.y2) - paste.rect.y1) * 0.00017301304133858267 + 0.5);
    // The 24-bit writer reads slots 0 to 2, so the store must have at least three.
    const int32_t slotsNeeded = d == 8 ? 3 : 1;
    if (store->kind == RSL_KIND_MEMORY && store->slots && store->stripsAcross * store->planes >= slotsNeeded) {
        const SEL_CLOR* colours = static_cast<const SEL_CLOR*>(paste.colourTable);
        // Without memory for its row buffers a raster has its header and no rows.
        try {
            if (d == 4) RtlWriteBilevelRaster(span, store->slots, store->width, store->length, dw, dh, t);
            else if (d == 5) RtlWriteIndexedRaster(span, store->slots, store->width, store->length, dw, dh, t, colours);
            else RtlWriteRgbRaster(span, store->slots, store->width, store->length, dw, dh, t);
        } catch (const std::bad_alloc&) {
        }
    }
    // Sent for a raster without rows too, since the plot must be back in HP-GL/2 for the next
    // element. It uses the pending ESC, left by the switch above or by the last raster command.
    HpglEmitf(c, "*rC%c%%0BPU;", kEscape);
    return 0;
}
