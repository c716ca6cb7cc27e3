// What the readers that hand over their own glyph outlines share: the font row and its
// unit-height size, the metrics tags, the outline turned into points and drawn, and the
// binding they keep for a device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "vx/fnt.h"

namespace vx::fnt {

// A glyph given to the callback of FNT_EnumGlyphs.
using EnumGlyph = FNT_EnumGlyph;
enum { kEnumGlyphWords = 12500, kEnumOutlineBytes = 50000 };

// The row of a face name, built from the record's metrics on first need; -1 on failure.
int32_t ReaderQueryRow(FontPool* pool, const char* name, void* record, EnumMetricsFn metrics, int32_t* cached);
// The row's size at unit height (its first); false when the row has none.
bool ReaderUnitSize(FontPool* pool, int32_t row, SizeRecord* out);
// A matrix scaled by height / (ascent + descent), the identity when none is given.
GlyphMatrix ReaderScaledMatrix(const GlyphMatrix* m, double height, const SizeRecord& size, bool given = true);

// The tail of a reader's glyph outline: an optional transform (moved by dx, dy after
// flattening), the fine flattening into points (at most 64 contours) of a buffer of
// pointRoom points; the point count is only written (the total, or 0 without sumTotal).
// 0, or -1 when nothing came out.
int32_t ReaderOutlinePoints(uint8_t* outline, int32_t length, const GlyphMatrix* m, int32_t dx, int32_t dy,
                            int32_t* points, int32_t pointRoom, int32_t* pointCount, int32_t* counts,
                            int32_t* contourCount, bool sumTotal);
// The device drawing: transformed, moved to (x, y), flattened (2000 contours) and stroked
// (fill false) or filled.
int32_t ReaderDrawOutline(void* gui, uint8_t* outline, int32_t length, const GlyphMatrix& m, int32_t x, int32_t y,
                          bool fill);

void PutTag(MetricsProc proc, void* c, int32_t tag);
void PutTag8(MetricsProc proc, void* c, int32_t tag, uint8_t v);
void PutTag16(MetricsProc proc, void* c, int32_t tag, int32_t v);
// A character code (first and last of a group): 16 bits unsigned, never clamped.
void PutTagCode(MetricsProc proc, void* c, int32_t tag, uint32_t code);
void PutTagText(MetricsProc proc, void* c, int32_t tag, const char* text);
void PutMatchTag(MetricsProc proc, void* c);
// The 60-byte logical font of a family callback: face name at 28, character set at 23.
void ReaderLogFont(uint8_t* out, const char* face, uint8_t charset);

// One stroke of n points as an open contour: its first point starts it, one line record
// holds the others (a single point is drawn as a dot). The new length; at when it does
// not fit in capacity.
int32_t ReaderPutStroke(uint8_t* out, int32_t capacity, int32_t at, const int32_t* xy, int32_t n);
// The full path of a file spec; false when it cannot be made.
bool ReaderFilePath(const FLR_FileSpec* spec, char (&out)[FLR_FULLNAME_SIZE + 4]);
// The codes that are never drawn as the missing-glyph box.
inline bool ReaderSilentCode(uint32_t code) { return code <= 13 || code == 32 || code == 0x8140; }

// The binding of a font to a device.
struct ReaderBinding {
    void* record;
    GlyphMatrix matrix;
    int32_t row;
    SizeRecord size;
};

// A new binding of the record at the given size and matrix (row still to set); null when out of memory.
ReaderBinding* ReaderNewBinding(void* record, const SizeRecord& size, const GlyphMatrix& matrix);
// The releaseDevice entry of the readers whose device is a ReaderBinding.
int32_t ReaderReleaseBinding(void* reader, void* device, void* gui);

// The reader-contract steps of readers that keep their faces as a vector of owned records
// with a display name and its hash, newest last.

// Each record's family, newest first; true when the callback asked to stop.
template <class Records>
bool ReaderEnumFamilies(const Records& records, FamilyProc proc, void* context, uint32_t typeBits) {
    for (size_t i = records.size(); i-- > 0;) {
        uint8_t lf[60];
        ReaderLogFont(lf, records[i]->display, 0);
        if (proc(lf, typeBits, context) != 0) return true;
    }
    return false;
}

// The enumFamilies entry of a reader whose families are its records alone.
template <class Reader, uint32_t TypeBits>
int32_t ReaderEnumRecordFamilies(void* reader, FamilyProc proc, void* context) {
    auto* r = static_cast<Reader*>(reader);
    if (r && proc) ReaderEnumFamilies(r->records, proc, context, TypeBits);
    return 0;
}

template <class Reader>
int32_t ReaderIsEmpty(void* reader) {
    auto* r = static_cast<Reader*>(reader);
    return !r || r->records.empty() ? 1 : 0;
}

// The newest record whose display name is the name, letter case aside; null when none.
template <class Records>
auto ReaderFindRecord(const Records& records, const char* name) -> decltype(records[0].get()) {
    const uint32_t h = FontNameHash(name);
    for (size_t i = records.size(); i-- > 0;) {
        auto* f = records[i].get();
        if (f->hash == h && strcasecmp(f->display, name) == 0) return f;
    }
    return nullptr;
}

// The findFont entry of a reader whose faces are its records alone.
template <class Reader>
void* ReaderFindFont(void* reader, const char* name, uint8_t) {
    auto* r = static_cast<Reader*>(reader);
    return r && name ? ReaderFindRecord(r->records, name) : nullptr;
}

// The record's row, and its unit-height size kept on the record the first time.
template <class Reader, class Record>
int32_t ReaderRecordRow(void* reader, void* record, EnumMetricsFn metrics) {
    auto* r = static_cast<Reader*>(reader);
    auto* f = static_cast<Record*>(record);
    if (!f || !r) return -1;
    const int32_t row = ReaderQueryRow(r->pool, f->display, f, metrics, &f->row);
    if (row >= 0 && !f->haveSize) f->haveSize = ReaderUnitSize(r->pool, row, &f->size);
    return row;
}

// The bindDevice step of a reader whose records carry their unit-height size: the record's
// row first (which sets that size), then a binding scaled to the height; null when out of memory.
template <class Reader, class Record>
ReaderBinding* ReaderBindRecord(void* reader, void* record, double height, const GlyphMatrix* matrix,
                                int32_t (*queryRow)(void* reader, void* record)) {
    auto* r = static_cast<Reader*>(reader);
    auto* f = static_cast<Record*>(record);
    if (!r || !f) return nullptr;
    const int32_t row = queryRow(r, f);
    ReaderBinding* b = ReaderNewBinding(f, f->size, ReaderScaledMatrix(matrix, height, f->size, matrix != nullptr));
    if (b) b->row = row;
    return b;
}

// The binding's row moved to the one the display name resolves to for the requested character set.
void ReaderResolveRow(FontPool* pool, const char* display, const FontSpec* spec, ReaderBinding* b);

// The glyph-outline tail: the matrix scaled to the height when one is given, then the points.
int32_t ReaderScaledOutlinePoints(uint8_t* outline, int32_t length, const GlyphMatrix* matrix, double height,
                                  const SizeRecord& size, int32_t dx, int32_t dy, int32_t* points,
                                  int32_t* pointCount, int32_t* counts, int32_t* contourCount);

// The buffers and matrix of FNT_EnumGlyphs: each outline built into outline is flattened and
// handed to the callback.
struct ReaderGlyphEnum {
    std::vector<uint8_t> outline = std::vector<uint8_t>(kEnumOutlineBytes);
    std::vector<int32_t> points = std::vector<int32_t>(kEnumGlyphWords), counts = std::vector<int32_t>(kEnumGlyphWords);
    GlyphMatrix matrix{};
    int32_t fill = 0;   // what the glyphs are: FNT_EnumGlyph's fill

    // Scaled to the height alone.
    explicit ReaderGlyphEnum(double height);
    ReaderGlyphEnum(const GlyphMatrix& m) : matrix(m) {}
    // The n outline bytes of code flattened (at most maxContours) and given to proc; true when
    // proc asked to stop. A glyph that flattens to nothing is skipped, and one of no points
    // too when skipPointless.
    bool Give(int32_t n, int32_t code, int32_t maxContours, FNT_GlyphProc proc, void* context,
              bool skipPointless = false);
};

// FNT_EnumGlyphs over code pages of 256 (a base and the offsets of its codes, 0 for none):
// each code from first to last that has an offset, built by outline(code, offset) and given
// to the callback until it asks to stop. The pages are a copy: building may load more.
template <class Pages, class OutlineFn>
void ReaderEnumPages(const Pages pages, int32_t first, int32_t last, ReaderGlyphEnum& e, FNT_GlyphProc proc,
                     void* context, OutlineFn outline) {
    for (const auto& p : pages) {
        for (int32_t code = std::max<int32_t>(int32_t(p.base) + 1, first);
             code <= std::min<int32_t>(int32_t(p.base) + 255, last); ++code) {
            const uint32_t o = p.offsets[code & 0xFF];
            if (o == 0) continue;
            if (e.Give(outline(uint32_t(code), o), code, 64, proc, context)) return;
        }
    }
}

} // namespace vx::fnt
