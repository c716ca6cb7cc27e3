// Painting of run-table and 8-bit lines into an engine bitmap in any of the eight
// orientations. Every write stays inside the bitmap: lines are cut to the painted width,
// the painted area to the bitmap.
#include "vx/trl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int32_t kMaxEntries = 64000;

// Byte of a row whose pixels change colour at each set bit of the index, starting in the
// colour of bit 8; one table for the first pixel in the top bit, one for the bottom bit.
struct PaintTables {
    uint8_t msb[512], lsb[512];
    PaintTables() {
        for (int32_t m = 0; m < 512; ++m) {
            uint8_t a = 0, b = 0;
            int32_t colourA = m >> 8, colourB = m >> 8;
            for (int32_t k = 7; k >= 0; --k) { // pixel order: top bit first
                if (m & (1 << k)) colourA ^= 1;
                if (colourA) a |= uint8_t(1 << k);
            }
            for (int32_t k = 0; k < 8; ++k) { // pixel order: bottom bit first
                if (m & (1 << k)) colourB ^= 1;
                if (colourB) b |= uint8_t(1 << k);
            }
            msb[m] = a;
            lsb[m] = b;
        }
    }
};

const PaintTables& Tables() {
    static const PaintTables t;
    return t;
}

// Transitions of a run table before its terminator: increasing, at least 1, below `limit`.
int32_t Transitions(const int32_t* t, int64_t entries, int32_t limit) {
    int32_t n = 0, prev = 0;
    if (entries > kMaxEntries) entries = kMaxEntries;
    while (n < entries) {
        int32_t v;
        memcpy(&v, t + n, 4);
        if (v <= prev || v >= limit) break;
        prev = v;
        ++n;
    }
    return n;
}

// One row of `width` pixels from `n` transitions; whole bytes are block fills, only the
// bytes where runs start or end come from the tables.
void PaintRow(const int32_t* t, int32_t n, uint8_t* row, int32_t width, int32_t layout, int32_t whiteIsOne) {
    const uint8_t* table = layout == 2 ? Tables().lsb : Tables().msb;
    const int32_t bytes = (width + 7) / 8;
    int32_t colour = whiteIsOne ? 1 : 0, start = colour, m = 0, b = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t p, v;
        memcpy(&v, t + i, 4);
        p = v - 1;
        if (p < 0 || p >= width) break;
        int32_t pb = p >> 3;
        if (pb != b) {
            row[b] = table[m + (start << 8)];
            if (pb > b + 1) memset(row + b + 1, colour ? 0xFF : 0x00, size_t(pb - b - 1));
            b = pb;
            start = colour;
            m = 0;
        }
        m ^= layout == 2 ? (1 << (p & 7)) : (0x80 >> (p & 7));
        colour ^= 1;
    }
    if (b < bytes) row[b] = table[m + (start << 8)];
    if (bytes > b + 1) memset(row + b + 1, colour ? 0xFF : 0x00, size_t(bytes - b - 1));
}

struct PaintContext {
    SEL_BMAP* bitmap = nullptr;
    int32_t code = 0;        // orientation after the layout adjustment
    int32_t layout = 1;
    int32_t whiteIsOne = 1;
    int32_t W = 0, H = 0;    // painted area, inside the bitmap
    int32_t lines = 0, done = 0;
    // 8-bit painter: start, pixel and line steps in bytes, pixels per line, bytes per pixel.
    int64_t start = 0, pixelStep = 0, lineStep = 0;
    int32_t count = 0, bpp = 1;
    std::vector<int32_t> mirror;
};

uint8_t* Row(PaintContext* c, int32_t r) {
    return c->bitmap->pixels + int64_t(r) * c->bitmap->rowBytes;
}

// One line into a column for the quarter-turn codes: black runs clear (or set) the column's
// bit in the rows they cover.
void PaintColumn(PaintContext* c, const int32_t* t, int32_t n, int32_t column) {
    const int32_t H = c->H;
    const uint8_t bit = uint8_t(c->layout == 2 ? 1 << (column & 7) : 0x80 >> (column & 7));
    const bool up = c->code == 1 || c->code == 7;
    uint8_t* base = c->bitmap->pixels + (column >> 3);
    const int64_t rb = c->bitmap->rowBytes;
    for (int32_t i = 0; i < n; i += 2) {
        int32_t a = t[i] - 1, e = i + 1 < n ? t[i + 1] - 1 : H;
        e = std::min(e, H);
        for (int32_t j = a; j < e; ++j) {
            uint8_t* byte = base + (up ? int64_t(H - 1 - j) : j) * rb;
            if (c->whiteIsOne) *byte &= uint8_t(~bit);
            else *byte |= bit;
        }
    }
}

int32_t PaintTTProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PaintContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        delete c;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return 0;
    if (c->done >= c->lines) return ICL_END;
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    const int32_t* t = in && in->data ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
    const int64_t entries = t ? in->length / 4 : 0;
    const int32_t i = c->done++;
    if (c->code & 1) {
        int32_t n = Transitions(t, entries, c->H + 1);
        int32_t column = c->code == 1 || c->code == 5 ? i : c->W - 1 - i;
        PaintColumn(c, t, n, column);
    } else {
        int32_t n = Transitions(t, entries, c->W + 1);
        const int32_t* row = t;
        if (c->code == 2 || c->code == 4) {
            int32_t* o = c->mirror.data();
            int32_t k = 0;
            if (n & 1) o[k++] = 1;
            for (int32_t j = n - 1; j >= 0; --j) o[k++] = c->W + 2 - t[j];
            row = o;
            n = k;
        }
        int32_t r = c->code == 0 || c->code == 4 ? i : c->H - 1 - i;
        PaintRow(row, n, Row(c, r), c->W, c->layout, c->whiteIsOne);
    }
    return c->done >= c->lines ? ICL_END : 0;
}

void PaintBytes(PaintContext* c, const uint8_t* src, int32_t count) {
    uint8_t* dst = c->bitmap->pixels + c->start;
    if (c->pixelStep == 1) {
        memcpy(dst, src, size_t(count));
        return;
    }
    if (c->bpp == 1) {
        trl_paint_8bits(src, dst, int32_t(c->pixelStep), count);
        return;
    }
    for (int32_t k = 0; k < count; ++k, dst += c->pixelStep) memset(dst, src[k], size_t(c->bpp));
}

int32_t Paint8Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PaintContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        delete c;
        return ICL_SendMsg(p, message);
    }
    if (message == ICL_MSG_END) {
        std::vector<uint8_t> zero(size_t(c->count), 0);
        for (; c->done < c->lines; ++c->done, c->start += c->lineStep) PaintBytes(c, zero.data(), c->count);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    if (c->done >= c->lines) return ICL_END;
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    int32_t n = in && in->data ? int32_t(std::min<uint32_t>(in->length, uint32_t(c->count))) : 0;
    if (n < c->count) { // a short line is completed with 0
        std::vector<uint8_t> line(size_t(c->count), 0);
        if (n) memcpy(line.data(), in->data, size_t(n));
        PaintBytes(c, line.data(), c->count);
    } else {
        PaintBytes(c, in->data, c->count);
    }
    ++c->done;
    c->start += c->lineStep;
    return c->done >= c->lines ? ICL_END : 0;
}

int32_t CurrentForm(PipeLine* p) {
    Trans* t = p ? ICL_GetCurTrans(p) : nullptr;
    return t ? t->outputForm : TRL_NONE;
}

// The orientation in the bitmap's row order: bottom-up rows add a vertical flip.
int32_t Orientation(const SEL_BMAP* b, int32_t code) {
    code &= 7;
    if (b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP) code = MPL_RotAdd(code, (code & 1) ? 4 : 6);
    return code;
}

int32_t Bits(const SEL_BMAP* b) { return int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS)); }

bool Usable(const SEL_BMAP* b, int32_t bits) {
    return b && b->pixels && b->width > 0 && b->height > 0 &&
           uint64_t(b->rowBytes) * 8 >= uint64_t(b->width) * uint64_t(bits) &&
           uint64_t(b->rowBytes) * uint64_t(b->height) <= uint64_t(b->imageBytes ? b->imageBytes : UINT32_MAX);
}

int32_t Add(PipeLine* p, ICL_PROC proc, PaintContext* c) {
    if (ICL_AddTransToPipe(p, proc, c, 0, ICL_KIND_INPLACE, TRL_MSB) != 0) {
        delete c;
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

VX_EXPORT void trl_paint0(const int32_t* table, uint8_t* row, int32_t layout, int32_t whiteIsOne) {
    if (!table || !row) return;
    // The line's own terminator gives its width.
    int32_t n = 0, prev = 0;
    while (n < kMaxEntries && table[n] > prev && table[n] < INT32_MAX) prev = table[n++];
    if (n == 0) return;
    const int32_t width = table[n - 1] - 1; // the terminator is width + 1
    PaintRow(table, n - 1, row, width, layout, whiteIsOne);
}

VX_EXPORT void trl_paint_8bits(const uint8_t* source, uint8_t* target, int32_t step, int32_t count) {
    if (!source || !target || count <= 0) return;
    if (step == 1) {
        memcpy(target, source, size_t(count));
        return;
    }
    for (int32_t k = 0; k < count; ++k, target += step) *target = source[k];
}

VX_EXPORT int32_t TRL_OpenPaintTT(PipeLine* pipeline, const MPL_Rect* update, int32_t orientation,
                                  SEL_BMAP* bitmap) {
    if (!pipeline || !update || CurrentForm(pipeline) != TRL_TBL || !Usable(bitmap, 1) || Bits(bitmap) != 1)
        return -1;
    auto* c = new (std::nothrow) PaintContext;
    if (!c) return -1;
    c->bitmap = bitmap;
    c->layout = bitmap->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? 2 : 1;
    c->code = Orientation(bitmap, orientation);
    c->whiteIsOne = bitmap->kindWord == 0;
    c->W = int32_t(std::clamp<int64_t>(int64_t(update->x2) - update->x1 + 1, 0, bitmap->width));
    c->H = int32_t(std::clamp<int64_t>(int64_t(update->y2) - update->y1 + 1, 0, bitmap->height));
    c->lines = (c->code & 1) ? c->W : c->H;
    try {
        if (c->code == 2 || c->code == 4) c->mirror.assign(size_t(std::min(c->W, kMaxEntries) + 2), 0);
    } catch (...) {
        delete c;
        return -1;
    }
    if (c->code & 1)
        memset(bitmap->pixels, c->whiteIsOne ? 0xFF : 0x00, size_t(bitmap->rowBytes) * size_t(bitmap->height));
    return Add(pipeline, PaintTTProc, c);
}

VX_EXPORT int32_t TRL_OpenPaint8Bit(PipeLine* pipeline, const MPL_Rect* update, int32_t orientation,
                                    SEL_BMAP* bitmap) {
    if (!pipeline || !update || CurrentForm(pipeline) != TRL_8BIT || !bitmap) return -1;
    const int32_t bits = Bits(bitmap);
    if (bits < 8 || !Usable(bitmap, bits)) return -1;
    const int64_t W = int64_t(update->x2) - update->x1 + 1, H = int64_t(update->y2) - update->y1 + 1;
    if (W != bitmap->width || H <= 0 || H > bitmap->height) return -1;
    auto* c = new (std::nothrow) PaintContext;
    if (!c) return -1;
    c->bitmap = bitmap;
    c->code = Orientation(bitmap, orientation);
    c->W = int32_t(W), c->H = int32_t(H);
    c->bpp = bits / 8;
    const int64_t rb = bitmap->rowBytes, px = c->bpp;
    const int64_t right = (W - 1) * px, bottom = (H - 1) * rb;
    // First pixel, pixel step and line step of each orientation.
    struct Path { int64_t start, pixel, line; int32_t count, lines; };
    const Path paths[8] = {
        {0, px, rb, c->W, c->H},                  // top left, rightwards, downwards
        {bottom, -rb, px, c->H, c->W},            // bottom left, upwards, rightwards
        {bottom + right, -px, -rb, c->W, c->H},   // bottom right, leftwards, upwards
        {right, rb, -px, c->H, c->W},             // top right, downwards, leftwards
        {right, -px, rb, c->W, c->H},             // top right, leftwards, downwards
        {0, rb, px, c->H, c->W},                  // top left, downwards, rightwards
        {bottom, px, -rb, c->W, c->H},            // bottom left, rightwards, upwards
        {bottom + right, -rb, -px, c->H, c->W},   // bottom right, upwards, leftwards
    };
    const Path& path = paths[c->code];
    c->start = path.start, c->pixelStep = path.pixel, c->lineStep = path.line;
    c->count = path.count, c->lines = path.lines;
    return Add(pipeline, Paint8Proc, c);
}

} // extern "C"
