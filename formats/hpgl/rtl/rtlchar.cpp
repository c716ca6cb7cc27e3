// Downloaded bitmap characters: linking, descriptors and continuation blocks, look-up and
// placement.
#include "rtlchar.h"

#include <string.h>

#include <cmath>

#include "hpgl_parse.h"
#include "rtlread.h"
#include "vx/rmm.h"

// The store is a list of lists. Characters of one font hang together through nextChar, and the
// first character of each font points to the next font's first through nextFont. A code for a
// known font id goes to the end of that font's chain; a new id goes to the end of the font chain.
void RtlNewChar(RtlCharState& s, int32_t code) {
    // Codes that come before any font descriptor have no store to go to.
    if (!s.store) return;
    auto* c = static_cast<RtlChar*>(RMM_CallocName(1, sizeof(RtlChar), VX_HERE));
    if (!c) return;
    c->fontId = s.fontId;
    c->code = code;
    SoftFontList& f = *s.store;
    if (!f.head) {
        f.head = c;
    } else {
        RtlChar* font = f.head;
        RtlChar* lastFont = font;
        for (; font && font->fontId != c->fontId; font = font->nextFont) lastFont = font;
        if (!font) {
            lastFont->nextFont = c;
        } else {
            RtlChar* t = font;
            while (t->nextChar) t = t->nextChar;
            t->nextChar = c;
        }
    }
    // RtlCharDescriptor() fills last and RtlPrintChar() draws current, so both move to the new
    // character, and the write position starts again for its bitmap.
    f.current = f.last = c;
    s.stored = 0;
}

namespace {
int32_t be16(const uint8_t* p) { return p[0] << 8 | p[1]; }
}  // namespace

void RtlCharDescriptor(RtlCharState& s, const uint8_t* d, int32_t n) {
    if (!s.store || !s.store->last || n < 2) return;
    RtlChar& c = *s.store->last;
    // s.stored outlives the call, so a continuation block goes on writing where the block before
    // it stopped.
    auto put = [&](const uint8_t* src, int64_t k) {
        // Never past the bitmap: the write position returns to its start when it is full.
        const int64_t whole = int64_t(c.width) * int64_t(c.height) / 8;
        for (int64_t i = 0; i < k && c.bitmap && whole > 0; i++) {
            if (s.stored >= whole || s.stored >= c.bitmapSize) s.stored = 0;
            c.bitmap[s.stored++] = src[i];
        }
    };
    // A zero second byte starts a character with a 16-byte header; any other value marks a
    // continuation whose data begins at byte 2.
    if (d[1] == 0) {
        if (n < 16) return;
        // The offsets are signed 16-bit numbers, so 0xFFFE reads as -2, while the sizes below are
        // read unsigned.
        c.left = int16_t(be16(d + 6));
        c.top = int16_t(be16(d + 8));
        int32_t w = be16(d + 10);
        const int32_t h = be16(d + 12);
        // Rows are whole bytes: 13 dots become 16, two bytes a row.
        w = (w + 7) / 8 * 8;
        // A character larger than any page's glyph is refused.
        if (w > kRtlMaxCharSide || h > kRtlMaxCharSide) {
            // With a zero size put() has nowhere to write, so later continuation blocks are
            // dropped, and RtlPrintChar() passes the character over.
            c.width = c.height = 0;
            return;
        }
        c.width = w;
        c.height = h;
        if (w > 0 && h > 0) {
            RMM_Free(c.bitmap);
            c.bitmapSize = int64_t(w) / 8 * h;
            c.bitmap = static_cast<uint8_t*>(RMM_CallocName(size_t(c.bitmapSize), 1, VX_HERE));
            s.stored = 0;
            put(d + 16, n - 16);
            if (n > 16 && d[16] == 0 && int64_t(w) * h / 8 == 1) c.width = s.textWidth / 4.0;
        }
    } else {
        put(d + 2, n - 2);
    }
}

// The store is made once; later descriptors only change the text width, and only when bytes 34 and
// 35 are present.
void RtlFontDescriptor(RtlCharState& s, const uint8_t* d, int32_t n) {
    if (!s.store) s.store = static_cast<SoftFontList*>(RMM_CallocName(1, sizeof(SoftFontList), VX_HERE));
    if (n >= 36) s.textWidth = be16(d + 34);
}

// A failed look-up leaves current null, so a RtlPrintChar() after it draws nothing.
int32_t RtlFindChar(void* store, int32_t fontId, int32_t code) {
    auto* f = static_cast<SoftFontList*>(store);
    if (!f) return -1;
    f->current = nullptr;
    RtlChar* font = f->head;
    while (font && font->fontId != fontId) font = font->nextFont;
    for (RtlChar* c = font; c; c = c->nextChar)
        if (c->code == code) {
            f->current = c;
            return 0;
        }
    return -1;
}

void RtlPrintChar(RtlCharState& s, int32_t resolution) {
    if (!s.store || !s.store->current) return;
    const RtlChar& c = *s.store->current;
    if (!c.bitmap || c.width < 8 || c.height <= 0) return;
    // Dots become units of 1/1016 inch: 24 dots at 300 to the inch are 81.28 units.
    RtlCharRaster(c, c.width * 1016.0 / resolution, c.height * 1016.0 / resolution);
}

void RtlPlaceChar(EEL_PASTE* p, const RtlCharState& s, const HpglReadRecord& st, int32_t res) {
    if (!s.store || !s.store->current) return;
    const RtlChar& c = *s.store->current;
    int64_t r0 = p->rect.x1, r1 = p->rect.x2, r2 = p->rect.y1, r3 = p->rect.y2;
    // Top 20 and height 24 at 300 dots to the inch give -4 dots, which is -55488 after rounding
    // down.
    const int64_t k = c.top != c.height ? HpglLow32(std::floor((c.top - c.height) * 1016.0 / res * 4096.0)) : 0;
    auto corners = [&] {
        r2 = -r2;
        r1 = r1 + r0;
        r3 = r3 + r2;
    };
    const int64_t P1x = HpglLow32(st.P1x), P1y = HpglLow32(st.P1y);
    if (st.PlotWidth >= st.PlotHeight && st.Rotation == 0) {
        corners();
        // r3 needs the old r2 after r2 is overwritten. With r2 = -100, r3 = -60 and P1y = 10 the
        // box becomes 90 to 130, still 40 high.
        const int64_t old2 = r2;
        r2 = -r2 - P1y;
        r3 -= P1y + 2 * old2;
        r0 += P1x, r1 += P1x;
        r2 -= k, r3 -= k;
        const int64_t h = r3 - r2;
        r2 -= h, r3 -= h;
    } else if ((st.PlotWidth >= st.PlotHeight && st.Rotation == 90) || (st.PlotWidth < st.PlotHeight && st.Rotation == 180)) {
        corners();
        const int64_t d = HpglLow32(std::floor(-c.height * 1016.0 / res * 4096.0));
        r2 += d, r3 += d;
        r2 -= k, r3 -= k;
    }
    p->rect = {HpglLow32(double(r0)), HpglLow32(double(r1)), HpglLow32(double(r2)), HpglLow32(double(r3))};
}

// Both links are read before their character is freed. The state is reset at the end, so a second
// call finds no store.
void RtlCharFree(RtlCharState& s) {
    if (s.store) {
        for (RtlChar* font = s.store->head; font;) {
            RtlChar* nextFont = font->nextFont;
            for (RtlChar* c = font; c;) {
                RtlChar* next = c->nextChar;
                RMM_Free(c->bitmap);
                RMM_Free(c);
                c = next;
            }
            font = nextFont;
        }
        RMM_Free(s.store);
    }
    s = RtlCharState{};
}
