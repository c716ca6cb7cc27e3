// Chart substreams read into chart models: the records of each group land in what the
// group describes (chart area, series, axes, texts, plot area, chart group, legend, title);
// worksheet cells named by the series' formulas are collected while the sheet is written.
#include "excelcht.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace txt::xls;

namespace {

// A record body with room past its end: fields read past the length are zero.
constexpr uint32_t kChtPad = 64;

// Reads a record's fields in order and moves on even when a field lies past length, so a short
// body yields zeros and later fields keep their offsets. With length 3 and at 2, U16v gives 0 and
// leaves at on 4.
struct ChtCursor {
    const uint8_t* b;
    uint32_t at, length;
    uint8_t U8() { return at < length ? b[at++] : (at++, 0); }
    uint16_t U16v() {
        const uint16_t v = at + 2 <= length ? U16(b + at) : 0;
        at += 2;
        return v;
    }
    uint32_t U32v() {
        const uint32_t v = at + 4 <= length ? U32(b + at) : 0;
        at += 4;
        return v;
    }
    double F64() {
        // Declarators in one declaration are evaluated left to right, so low takes the first four
        // bytes and high the next four; two calls in one argument list would have no such order.
        const uint32_t low = U32v(), high = U32v();
        return XLS_ReadNumber(0, low, high);
    }
    // No check against length here: a position past the end just makes the reads that follow
    // return zero.
    void SkipN(uint32_t n) { at += n; }
};

// Any version but 0x0500 counts as having the longer record layouts; their extra fields come last
// in the format helpers below, so the common part is parsed alike.
bool ChtBiff8(const ExcelReader* r) { return r->biffVersion != 0x0500; }

// The longer layout takes 4 + 2 + 2 + 2 + 2 = 12 bytes, the size XLS_ChartReadLineFormat asks of
// ChtFromStream. A field added here needs that number raised too.
void ChtLine(const ExcelReader* r, ChtCursor& c, ChartLineFormat* f) {
    f->present = 1;
    f->colour = c.U32v();
    f->pattern = c.U16v();
    // Signed on purpose: a stored 0xFFFF becomes -1.
    f->weight = int16_t(c.U16v());
    f->flags = c.U16v();
    if (ChtBiff8(r)) f->colourIndex = c.U16v();
}
// Takes 12 bytes, or 16 with the two colour indexes.
void ChtArea(const ExcelReader* r, ChtCursor& c, ChartAreaFormat* f) {
    f->foreground = c.U32v();
    f->background = c.U32v();
    f->pattern = c.U16v();
    f->flags = c.U16v();
    if (ChtBiff8(r)) f->foregroundIndex = c.U16v(), f->backgroundIndex = c.U16v();
}
void ChtData(ChtCursor& c, ChartDataFormat* f) {
    f->pointIndex = c.U16v(), f->seriesIndex = c.U16v(), f->seriesNumber = c.U16v(), f->flags = c.U16v();
}
// Takes 12 bytes, or 20 with the two colour indexes and the size. The present mark is set even
// when every field reads as zero.
void ChtMarker(const ExcelReader* r, ChtCursor& c, ChartMarkerFormat* f) {
    f->present = 1;
    f->foreground = c.U32v();
    f->background = c.U32v();
    f->kind = c.U16v();
    f->flags = c.U16v();
    if (ChtBiff8(r)) f->foregroundIndex = c.U16v(), f->backgroundIndex = c.U16v(), f->size = c.U32v();
}
// Takes 26 bytes, or 32 with the three fields of the longer layout.
void ChtTextFormat(const ExcelReader* r, ChtCursor& c, ChartTextFormat* f) {
    f->horizontal = c.U8(), f->vertical = c.U8();
    f->backgroundMode = c.U16v();
    f->colour = c.U32v();
    f->x = c.U32v(), f->y = c.U32v(), f->width = c.U32v(), f->height = c.U32v();
    f->flags = c.U16v();
    if (ChtBiff8(r)) f->colourIndex = c.U16v(), f->flags2 = c.U16v(), f->rotation = c.U16v();
}
void ChtPos(ChtCursor& c, ChartPosition* f) {
    f->topLeftMode = c.U16v(), f->bottomRightMode = c.U16v();
    f->x1 = c.U32v(), f->y1 = c.U32v(), f->x2 = c.U32v(), f->y2 = c.U32v();
}

// Characters of a LABEL or SERIESTEXT, zero-terminated in a new block; 16-bit ones keep
// their low byte.
char* ChtChars(ChtCursor& c, uint32_t count, bool wide, uint16_t* length) {
    // Whole characters left in the body, so a count that claims more is cut down before anything
    // is allocated: with 5 bytes left, 16-bit text has room for 2.
    const uint32_t room = c.at < c.length ? (c.length - c.at) / (wide ? 2u : 1u) : 0;
    count = std::min(count, room);
    auto* text = static_cast<char*>(RMM_Calloc(count + 1, 1));
    if (!text) return nullptr;
    for (uint32_t i = 0; i < count; ++i) text[i] = char(wide ? c.U16v() & 0xFF : c.U8());
    // The length is the one after cutting, without the terminator; it stays as it was when no
    // block could be had.
    if (length) *length = uint16_t(count);
    return text;
}

// Takes over text and frees what the slot held, so a repeated record does not leak the earlier
// string. A null text, as from a failed ChtChars, empties the slot.
void ChtReplace(char** slot, char* text) {
    RMM_Free(*slot);
    *slot = text;
}

// A cell of the cached data inside the rectangle, else null; a column's arrays (row limit
// entries each) are made when its first cell comes.
ChartSeries* ChtCachedColumn(ChartModel* m, uint32_t row, uint32_t col) {
    // The column number is also the series slot: column 2 of the cached data fills series[2],
    // whether or not a series record has come for it. The row indexes the arrays directly, so it
    // must stay below rowLimit.
    if (row < m->firstRow || row >= m->rowLimit || col < m->firstColumn || col >= m->columnLimit || col >= kChartSeries) return nullptr;
    ChartSeries* s = &m->series[col];
    // Each array is made only if missing, so one that failed is tried again at the next cell;
    // until all three exist the caller gets null and drops the cell.
    if (!s->cachedValues) s->cachedValues = static_cast<double*>(RMM_Calloc(m->rowLimit, sizeof(double)));
    if (!s->cachedCategoryNumbers) s->cachedCategoryNumbers = static_cast<double*>(RMM_Calloc(m->rowLimit, sizeof(double)));
    if (!s->cachedCategoryTexts) s->cachedCategoryTexts = static_cast<char**>(RMM_Calloc(m->rowLimit, sizeof(char*)));
    return s->cachedValues && s->cachedCategoryTexts && s->cachedCategoryNumbers ? s : nullptr;
}

// Writes a number as a whole number, cut towards zero: 3.9 gives 3, -3.9 gives -3, 1e12 gives
// 2147483647, and an infinity or NaN gives 0. The longest result is 11 characters, which the
// callers' 16-byte buffers hold.
void ChtNumberText(double v, char* out, size_t size) {
    const double t = std::trunc(v);
    // The finite test and the clamp come before the cast, since converting a double outside the
    // int32_t range is undefined.
    std::snprintf(out, size, "%d", std::isfinite(t) ? int32_t(std::clamp(t, -2147483648.0, 2147483647.0)) : 0);
}

// The text that the reading state of XLS_ChartRead points at: state 4 is one of the two attached
// texts, 10 the title, 11 the second text. Null in other states and once both attached texts are
// used up, and callers then drop the data.
ChartText* ChtTextOf(ChartModel* m, uint32_t state, uint32_t attached) {
    if (state == 4) return attached < 2 ? &m->attached[attached] : nullptr;
    if (state == 10) return &m->title;
    if (state == 11) return &m->second;
    return nullptr;
}

void ChtFreeText(ChartText* t) {
    RMM_Free(t->text);
    t->text = nullptr;
}

// Frees what a series owns but leaves its pointers as they are, so the series must not be used
// afterwards. With cached set, rowLimit must still be the value the cached arrays were made with,
// as it bounds the walk over their texts.
void ChtFreeSeries(ChartModel* m, ChartSeries& s, bool cached) {
    RMM_Free(s.name);
    RMM_Free(s.values.bytes);
    RMM_Free(s.categories.bytes);
    for (uint32_t k = 0; s.collectedCategoryTexts && k < s.collectedCategoryCount; ++k) RMM_Free(s.collectedCategoryTexts[k]);
    RMM_Free(s.collectedCategoryTexts);
    RMM_Free(s.collectedCategoryNumbers);
    RMM_Free(s.collectedValues);
    if (cached) {
        for (uint32_t k = 0; s.cachedCategoryTexts && k < m->rowLimit; ++k) RMM_Free(s.cachedCategoryTexts[k]);
        RMM_Free(s.cachedCategoryTexts);
        RMM_Free(s.cachedCategoryNumbers);
        RMM_Free(s.cachedValues);
    }
}

// Whether a series formula names the cell: 3-D references and areas (the sheet not compared).
bool ChtNames(const ChartFormula& f, uint32_t row, uint32_t col, uint32_t* hits) {
    *hits = 0;
    // Walks the formula from its start and counts each reference that covers the cell. A reference
    // cut off by the formula's end fails its length test and is stepped through byte by byte, so
    // nothing is read past the end.
    for (uint32_t i = 0; f.bytes && i < f.length;) {
        const uint8_t op = f.bytes[i];
        if (op == 0x29) {
            // Only these three bytes are passed, so references that follow them are still seen and
            // counted.
            i += 3;
        } else if (op == 0x3A && i + 7 <= f.length) {
            *hits += U16(f.bytes + i + 3) == row && (U16(f.bytes + i + 5) & 0xFF) == col;
            i += 7;
        } else if (op == 0x3B && i + 11 <= f.length) {
            // Both ends are included: rows 1 to 4 in column 2 cover the cell at row 3, column 2,
            // and add one hit.
            const uint32_t r0 = U16(f.bytes + i + 3), r1 = U16(f.bytes + i + 5);
            // Only the low byte is the column; the mask drops the upper bits, which would spoil
            // the comparison.
            const uint32_t c0 = U16(f.bytes + i + 7) & 0xFF, c1 = U16(f.bytes + i + 9) & 0xFF;
            *hits += row >= r0 && row <= r1 && col >= c0 && col <= c1;
            i += 11;
        } else {
            ++i;
        }
    }
    // The count matters beyond yes or no: the collectors add the cell once for each hit, so a cell
    // named twice is collected twice.
    return *hits > 0;
}

// The collected arrays hold at most column limit x row limit cells, the rows bounded by the
// sheet's used range; a chart without cached data (no rectangle) collects what its formulas
// name, up to the count a series can hold. They grow as cells come.
uint32_t ChtCollectLimit(const ChartModel* m) {
    // Without a rectangle there is nothing to derive a bound from, so only the largest count
    // applies.
    if (!m->rowLimit || !m->columnLimit) return 0xFFFF;
    // A sheetRows of zero means the used range is unknown, and rowLimit stands alone. With 3
    // columns, rowLimit 100 and sheetRows 40 the limit is 3 x 40 = 120.
    const uint64_t rows = m->sheetRows ? std::min<uint32_t>(m->rowLimit, m->sheetRows) : m->rowLimit;
    // Multiplied in 64 bits, so the product cannot wrap before it is capped.
    return uint32_t(std::min<uint64_t>(uint64_t(m->columnLimit) * rows, 0xFFFF));
}

// Room for one more entry of count: the arrays double.
template <typename T>
bool ChtRoom(T** array, uint32_t count) {
    // The capacity is not stored but follows from count: 4 entries at 0, 8 at 4, 16 at 8. Counts
    // in between, such as 5 to 7, have room already. This holds only while entries are added one
    // at a time and the function is asked before each one.
    if (count >= 4 && (count & (count - 1)) != 0) return true;
    const uint32_t want = count < 4 ? 4 : count * 2;
    if (count != 0 && count < 4) return true;
    // At count 0 this makes the first block. On failure the old array stays in place and owned by
    // the series. Asking again at the same count only reallocates to the same size, so two arrays
    // that share a count may fail apart.
    auto* grown = static_cast<T*>(RMM_ReAlloc(*array, want, sizeof(T)));
    if (!grown) return false;
    *array = grown;
    return true;
}

}  // namespace

// Expects a model fresh from a zeroing allocation, since fields not set here are left alone. It
// must run before the records are parsed, because they overwrite these values.
void XLS_ChartInitDefaults(ChartModel* m) {
    constexpr uint32_t white = 0xFFFFFF;
    // None of the chart group records in XLS_ChartRead sets 16, so it remains when no such record
    // was met.
    m->chartType = 16;
    m->chartLine.colour = white, m->chartArea.foreground = white;
    m->plotLine.colour = white, m->plotArea.foreground = white;
    m->legend.area.foreground = white;
    m->title.line.colour = white, m->title.area.foreground = white;
    for (ChartText& t : m->attached) t.format.colour = white, t.line.colour = white, t.area.foreground = white;
    // Only the first two axes get these defaults; the third keeps its zeros.
    for (int k = 0; k < 2; ++k) {
        m->axes[k].numberFormat = 0xFFFF;
        m->axes[k].lines[0].colour = 0;
        for (int j = 1; j < 4; ++j) m->axes[k].lines[j].colour = white;
    }
    // The palette of the series slots (0xRRGGBB here, GDI order in the model); 0 marks no
    // marker colour.
    struct Slot {
        uint32_t fill, foreground, background;
        uint16_t kind;
    };
    static const Slot kSlots[16] = {{0x9999FF, 0x000080, 0x000080, 2}, {0x993366, 0xFF00FF, 0xFF00FF, 1}, {0xFFFFCC, 0xFFFF00, 0xFFFF00, 3},
                                    {0xCCFFFF, 0x00FFFF, 0xFFFFFF, 4}, {0x660066, 0x800080, 0xFFFFFF, 5}, {0xFF8080, 0x800000, 0x800000, 8},
                                    {0x0066CC, 0x008080, 0xFFFFFF, 9}, {0xCCCCFF, 0x0000FF, 0xFFFFFF, 7}, {0x000080, 0x00CCFF, 0xFFFFFF, 6},
                                    {0xFF00FF, 0x00FFFF, 0xCCFFFF, 2}, {0xFFFF00, 0xCCFFCC, 0xCCFFCC, 1}, {0x00FFFF, 0, 0, 3},
                                    {0x800080, 0, 0, 4},               {0x800000, 0, 0, 5},               {0x008080, 0, 0, 8},
                                    {0x0000FF, 0, 0, 9}};
    // Swaps the red and blue bytes: 0x9999FF becomes 0xFF9999.
    const auto gdi = [](uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); };
    for (uint32_t k = 0; k < kChartSeries; ++k) {
        m->series[k].line.colour = 0;
        // Slots past the sixteenth keep a zeroed area and marker.
        if (k < 16) {
            m->series[k].area.foreground = gdi(kSlots[k].fill);
            m->series[k].marker.foreground = gdi(kSlots[k].foreground);
            m->series[k].marker.background = gdi(kSlots[k].background);
            m->series[k].marker.kind = kSlots[k].kind;
        }
    }
}

namespace {

// A format block read straight from the stream: its fixed bytes, zero when they are short.
template <uint32_t N, typename Parse>
void ChtFromStream(OBJ_Object* h, Parse parse) {
    // All or nothing: when the N bytes cannot all be read the cursor gets length 0, so parse still
    // runs but stores zeros and never sees a partly filled block. N has to be the size of the
    // longest layout that parse reads.
    uint8_t b[N + kChtPad] = {};
    ChtCursor c{b, 0, ReadExact(h, b, N) ? N : 0u};
    parse(c);
}

}  // namespace

void XLS_ChartReadLineFormat(ExcelReader* r, OBJ_Object* h, ChartLineFormat* f) { ChtFromStream<12>(h, [&](ChtCursor& c) { ChtLine(r, c, f); }); }
void XLS_ChartReadAreaFormat(ExcelReader* r, OBJ_Object* h, ChartAreaFormat* f) { ChtFromStream<16>(h, [&](ChtCursor& c) { ChtArea(r, c, f); }); }
void XLS_ChartReadDataFormat(ExcelReader*, OBJ_Object* h, ChartDataFormat* f) { ChtFromStream<8>(h, [&](ChtCursor& c) { ChtData(c, f); }); }
void XLS_ChartReadMarkerFormat(ExcelReader* r, OBJ_Object* h, ChartMarkerFormat* f) {
    ChtFromStream<20>(h, [&](ChtCursor& c) { ChtMarker(r, c, f); });
}
void XLS_ChartReadText(ExcelReader* r, OBJ_Object* h, ChartTextFormat* f) { ChtFromStream<32>(h, [&](ChtCursor& c) { ChtTextFormat(r, c, f); }); }
void XLS_ChartReadPos(ExcelReader*, OBJ_Object* h, ChartPosition* f) { ChtFromStream<20>(h, [&](ChtCursor& c) { ChtPos(c, f); }); }

// Reads one substream up to its matching end record, appends the model to the reader's charts
// queue, which then owns it, and returns the bytes consumed, headers included. A stream that ends
// early still gives a model, built from the records read so far.
uint32_t XLS_ChartRead(ExcelReader* r, OBJ_Object* h) {
    auto* m = static_cast<ChartModel*>(RMM_Calloc(1, sizeof(ChartModel)));
    // A record length is 16 bits, so any body fits with its padding and one block serves the whole
    // loop.
    auto* body = static_cast<uint8_t*>(RMM_Calloc(65536 + kChtPad, 1));
    if (!m || !body) {
        RMM_Free(m);
        RMM_Free(body);
        // Without memory the substream is still passed over and its size taken from the positions,
        // so the caller goes on at the right place; no model is queued.
        const int64_t at = Position(h);
        XLS_SkipSubstream(h);
        return uint32_t(std::max<int64_t>(0, Position(h) - at));
    }
    XLS_ChartInitDefaults(m);
    // The state says what the next format records describe: 0 chart area, 1 series, 2 default
    // texts, 3 axes, 4 attached texts, 5 plot area, 6 chart group, 7 legend, 8 legend text, 9
    // legend entry, 10 title, 11 second text. bofDepth starts at 1 for the substream's own opening
    // record.
    uint32_t state = 0, beginDepth = 0, bofDepth = 1, dataKind = 0, titles = 0;
    int32_t series = -1;
    uint32_t defaultText = 0, attached = 0, axis = 0, lineSlot = 0;
    // cacheRows keeps the row count the cached arrays were made with, because rowLimit is
    // overwritten before they are freed.
    uint32_t consumed = 0, cacheRows = 0;
    // The stream may stand at the BOF itself: it is taken as the substream's own.
    {
        const int64_t at = Position(h);
        uint16_t t0 = 0, l0 = 0;
        if (ReadHeader(h, &t0, &l0) && t0 == kBof) {
            consumed += 4u + l0;
            Skip(h, l0);
        } else {
            // Whatever was there was not the opening record, so the position goes back and the
            // loop reads that header again.
            FLR_Seek(h, int32_t(at), nullptr, FLR_SEEK_SET);
        }
    }
    uint16_t type = 0, length = 0;
    while (ReadHeader(h, &type, &length)) {
        // Counted from the header before the body is read, so a record whose body is cut short is
        // still counted in full.
        consumed += 4u + length;
        if (!ReadExact(h, body, length)) break;
        // The block is reused, so bytes of a longer earlier record are cleared from the padding.
        std::memset(body + length, 0, kChtPad);
        ChtCursor c{body, 0, length};
        // Null before the first series and after the table is full, which lets the cases below
        // drop records that belong to no slot.
        ChartSeries* s = series >= 0 && series < int32_t(kChartSeries) ? &m->series[series] : nullptr;
        // The index is held at 2 so the pointer stays inside the table when axis is 3; the tick,
        // range and number format cases test axis itself before they write.
        ChartAxis* ax = &m->axes[std::min<uint32_t>(axis, 2)];
        switch (type) {
        case 0x0000: case 0x0200: {
            // The two types differ only in the width of the row fields, 32 bits against 16.
            if (type == 0x0200) m->firstRow = c.U32v(), m->rowLimit = c.U32v();
            else m->firstRow = c.U16v(), m->rowLimit = c.U16v();
            m->firstColumn = c.U16v(), m->columnLimit = c.U16v();
            // The rectangle is bounded by what a sheet holds and by the series table.
            m->rowLimit = std::min(m->rowLimit, kChartRows);
            // The first row is bounded after the limit, so it never exceeds it and an odd
            // rectangle is merely empty; the columns follow the same order.
            m->firstRow = std::min(m->firstRow, m->rowLimit);
            m->columnLimit = uint16_t(std::min<uint32_t>(m->columnLimit, kChartSeries));
            m->firstColumn = std::min(m->firstColumn, m->columnLimit);
            // A second DIMENSIONS starts the cache again.
            for (ChartSeries& sr : m->series) {
                for (uint32_t k = 0; sr.cachedCategoryTexts && k < cacheRows; ++k) RMM_Free(sr.cachedCategoryTexts[k]);
                RMM_Free(sr.cachedCategoryTexts), RMM_Free(sr.cachedCategoryNumbers), RMM_Free(sr.cachedValues);
                // Cleared pointers make ChtCachedColumn allocate again with the new row limit.
                sr.cachedCategoryTexts = nullptr, sr.cachedCategoryNumbers = nullptr, sr.cachedValues = nullptr;
            }
            cacheRows = m->rowLimit;
            break;
        }
        case 0x0203: {
            const uint16_t row = c.U16v(), col = c.U16v();
            c.U16v();
            const double v = c.F64();
            ChartSeries* cell = ChtCachedColumn(m, row, col);
            // Leaves only the switch, so the end-of-substream test after it still runs.
            if (!cell) break;
            // The last 0x1065 record decides where numbers go: kind 2 fills the categories, any
            // other kind the values. A category 12.7 is kept as the text 12 and the number 12.7.
            if (dataKind == 2) {
                char text[16];
                ChtNumberText(v, text, sizeof text);
                const size_t n = std::strlen(text);
                if (char* copy = static_cast<char*>(RMM_Calloc(n + 1, 1))) {
                    std::memcpy(copy, text, n);
                    ChtReplace(&cell->cachedCategoryTexts[row], copy);
                }
                cell->cachedCategoryNumbers[row] = v;
            } else {
                cell->cachedValues[row] = v;
            }
            break;
        }
        case 0x0204: {
            const uint16_t row = c.U16v(), col = c.U16v();
            c.U16v();
            const uint16_t n = c.U16v();
            const bool wide = c.U8() == 1;
            ChartSeries* cell = ChtCachedColumn(m, row, col);
            // Texts go to the categories whatever dataKind says; a later cell at the same place
            // replaces the earlier text.
            if (cell) ChtReplace(&cell->cachedCategoryTexts[row], ChtChars(c, n, wide, nullptr));
            break;
        }
        case 0x1002:
            state = 0;
            c.SkipN(8);
            {
                const uint32_t w = c.U32v(), ht = c.U32v();
                // Fixed point with 16 fraction bits: 0x00018000 is 1 + 32768 / 65536 = 1.5.
                m->width = float(w >> 16) + float(w & 0xFFFF) / 65536.0f;
                m->height = float(ht >> 16) + float(ht & 0xFFFF) / 65536.0f;
            }
            break;
        case 0x1003:
            // A 33rd series is not read: the table holds 32.
            if (series + 1 >= int32_t(kChartSeries)) {
                state = 1;
                // One past the last slot makes s null for the records that follow, so they do not
                // overwrite the 32nd series.
                series = int32_t(kChartSeries);
                break;
            }
            ++series;
            state = 1;
            // s was taken before the switch and still points at the previous series, so it has to
            // be set again.
            s = &m->series[series];
            s->categoryKind = c.U16v(), s->valueKind = c.U16v(), s->categoryCount = c.U16v(), s->valueCount = c.U16v();
            if (ChtBiff8(r)) s->bubbleKind = c.U16v(), s->bubbleCount = c.U16v();
            break;
        case 0x1006:
            if (state == 1 && s) ChtData(c, &s->data);
            else if (state == 7 || state == 8) ChtData(c, &m->legendEntry.data), state = 9;
            break;
        case 0x1007: {
            ChartLineFormat* f = nullptr;
            switch (state) {
            case 0: f = &m->chartLine; break;
            case 1: f = s ? &s->line : nullptr; break;
            // The slot comes from the latest 0x1021 record and is held to the four lines an axis
            // has.
            case 3: f = &ax->lines[std::min<uint32_t>(lineSlot, 3)]; break;
            case 5: f = &m->plotLine; break;
            case 7: f = &m->legend.line; break;
            case 9: f = &m->legendEntry.line; break;
            default:
                if (ChartText* t = ChtTextOf(m, state, attached)) f = &t->line;
            }
            if (f) ChtLine(r, c, f);
            break;
        }
        case 0x1009:
            if (state == 1 && s) ChtMarker(r, c, &s->marker);
            else if (state == 9) ChtMarker(r, c, &m->legendEntry.marker);
            break;
        case 0x100A: {
            ChartAreaFormat* f = nullptr;
            switch (state) {
            case 0: f = &m->chartArea; break;
            case 1: f = s ? &s->area : nullptr; break;
            case 5: f = &m->plotArea; break;
            case 7: f = &m->legend.area; break;
            case 9: f = &m->legendEntry.area; break;
            default:
                if (ChartText* t = ChtTextOf(m, state, attached)) f = &t->area;
            }
            if (f) ChtArea(r, c, f);
            break;
        }
        case 0x100B: m->pieExplosion = int16_t(c.U16v()); break;
        case 0x100C:
            if (state == 1 && s) s->labelFlags = c.U16v();
            else if (state == 9) m->legendEntry.labelFlags = c.U16v();
            break;
        case 0x100D: {
            c.U16v();
            const uint8_t n = c.U8();
            // The flag byte is there only in the longer layout. The version is tested first, so in
            // the other one no byte is consumed and the characters start right after the count.
            const bool wide = ChtBiff8(r) && c.U8() == 1;
            if (state == 1 && s) {
                ChtReplace(&s->name, ChtChars(c, n, wide, &s->nameLength));
            } else if (ChartText* t = ChtTextOf(m, state, attached)) {
                ChtReplace(&t->text, ChtChars(c, n, wide, &t->length));
            }
            break;
        }
        case 0x1014: state = 6; break;
        case 0x1015:
            state = 7;
            m->legend.x = c.U32v(), m->legend.y = c.U32v(), m->legend.width = c.U32v(), m->legend.height = c.U32v();
            m->legend.kind = c.U8();
            c.SkipN(1);
            m->legend.flags = c.U16v();
            break;
        case 0x1017:
            m->barOverlap = int16_t(c.U16v()), m->barGap = int16_t(c.U16v()), m->barFlags = c.U16v();
            // Bit 0 of the flags chooses between types 1 and 0.
            m->chartType = (m->barFlags & 1) ? 1 : 0;
            break;
        case 0x1018: m->chartType = 2, m->lineFlags = c.U16v(); break;
        case 0x1019:
            m->pieAngle = int16_t(c.U16v()), m->pieHole = int16_t(c.U16v());
            // A nonzero hole size makes it type 4, otherwise it is type 3.
            m->chartType = m->pieHole ? 4 : 3;
            break;
        case 0x101A: m->chartType = 5, m->areaFlags = c.U16v(); break;
        case 0x101B:
            m->chartType = 6;
            if (ChtBiff8(r)) m->bubbleRatio = c.U16v(), m->bubbleKind = c.U16v(), m->scatterFlags = c.U16v();
            break;
        case 0x101D: {
            const uint16_t kind = c.U16v();
            // An axis kind past the three slots is not read.
            axis = kind <= 2 ? kind : 3;
            if (kind <= 2) m->axes[kind].kind = kind;
            break;
        }
        case 0x101E:
            if (axis <= 2) {
                ChartTickFormat& t = ax->tick;
                t.major = c.U8(), t.minor = c.U8(), t.labelPosition = c.U8(), t.backgroundMode = c.U8();
                t.labelColour = c.U32v();
                c.SkipN(16);
                t.flags = c.U16v();
                if (ChtBiff8(r)) t.colourIndex = c.U16v(), t.rotation = c.U16v();
            }
            break;
        case 0x101F:
            if (axis <= 2) {
                ax->minimum = c.F64(), ax->maximum = c.F64(), ax->majorUnit = c.F64(), ax->minorUnit = c.F64();
                // The fifth number is not kept but must be read to reach the flags behind it.
                c.F64();
                ax->rangeFlags = c.U16v();
                // Written as negated comparisons so that NaN counts as unset too. A range of 0 to
                // 0 becomes 1e11 to -1e11, a minimum above the maximum that holds no value, while
                // 0 to 10 stays as read.
                if (!(ax->minimum >= 0.00001) && !(ax->maximum >= 0.00001)) ax->minimum = 1e11, ax->maximum = -1e11;
            }
            break;
        case 0x1021:
            lineSlot = c.U16v();
            if (lineSlot == 1 && axis <= 2) ax->majorGridlines = 1;
            break;
        case 0x1024: defaultText = c.U16v(); break;
        case 0x1025: {
            // These steps run in order before the target is picked. A text met among the axes is
            // an attached one; after the legend, the nesting depth tells the legend's own text
            // from the title.
            if (state == 3) state = 4;
            if (state == 7) state = beginDepth == 1 ? 10 : 8;
            else if ((state == 6 || state == 8 || state == 9) && beginDepth == 1) state = 10;
            // Only the first text to arrive in state 10 is the title; the next one moves on to the
            // second text, so the title is not overwritten.
            if (state == 10 && titles > 0) state = 11;
            ChartTextFormat* f = nullptr;
            if (state == 2) f = defaultText < 4 ? &m->defaultTexts[defaultText].format : nullptr;
            else if (state == 8) f = &m->legend.text;
            else if (ChartText* t = ChtTextOf(m, state, attached)) f = &t->format;
            if (state == 10) ++titles;
            if (f) ChtTextFormat(r, c, f);
            break;
        }
        case 0x1026: {
            const uint16_t font = c.U16v();
            switch (state) {
            case 2:
                if (defaultText < 4) m->defaultTexts[defaultText].font = font;
                // Default text 3 also gives its font to the first two axes, the attached texts,
                // the legend and the title. Font records that come later for one of these replace
                // it.
                if (defaultText == 3) {
                    m->axes[0].font = m->axes[1].font = font;
                    m->attached[0].font = m->attached[1].font = font;
                    m->legend.font = m->title.font = font;
                }
                break;
            case 3: if (axis <= 2) ax->font = font; break;
            case 8: m->legend.font = font; break;
            default:
                if (ChartText* t = ChtTextOf(m, state, attached)) t->font = font;
            }
            break;
        }
        case 0x1027: {
            // The braces matter: their initializers are evaluated left to right, so the three
            // fields are read in stream order.
            const ChartLink link{c.U16v(), c.U16v(), c.U16v()};
            if (ChartText* t = ChtTextOf(m, state, attached)) t->link = link;
            // The link is stored first, then the slot is given up, so the next attached text goes
            // to the other one. After two, ChtTextOf returns null for state 4.
            if (state == 4 && attached < 2) ++attached;
            break;
        }
        case 0x1032: if (state == 8) state = 7; break;
        case 0x1033: ++beginDepth; break;
        // The depth is unsigned, so an unmatched end must not take it below zero.
        case 0x1034: if (beginDepth) --beginDepth; break;
        case 0x1035: state = 5; break;
        case 0x103A: m->chartType = 9; break;
        case 0x103E: m->chartType = 7, m->radarFlags = c.U16v(); break;
        case 0x103F: m->chartType = 8; break;
        case 0x1040: m->chartType = 10; break;
        case 0x1041:
            c.U16v();
            m->plotX = c.U32v(), m->plotY = c.U32v(), m->plotWidth = c.U32v(), m->plotHeight = c.U32v();
            break;
        case 0x1044:
            state = 2;
            m->sheetFlags = c.U16v();
            // A BIFF5 body of 3 bytes is read as it stands: the blank mode is its third byte.
            m->blankMode = ChtBiff8(r) || length >= 4 ? c.U16v() : c.U8();
            break;
        case 0x1046: state = 3; break;
        case 0x104E: if (axis <= 2) ax->numberFormat = c.U16v(); break;
        case 0x104F: {
            ChartPosition* f = nullptr;
            switch (state) {
            case 2: f = defaultText < 4 ? &m->defaultTexts[defaultText].position : nullptr; break;
            case 3: f = axis <= 2 ? &ax->position : nullptr; break;
            case 7: f = &m->legend.positions[0]; break;
            case 8: f = &m->legend.positions[1]; break;
            default:
                if (ChartText* t = ChtTextOf(m, state, attached)) f = &t->position;
            }
            if (f) ChtPos(c, f);
            break;
        }
        case 0x1051: {
            const uint8_t id = c.U8();
            c.U8();
            c.U16v();
            // The formula starts at byte 8, and its stated size is cut to what the body holds: in
            // a 20-byte record a size of 50 becomes 12.
            const uint16_t format = c.U16v(), n = uint16_t(std::min<uint32_t>(c.U16v(), length > 8 ? length - 8u : 0u));
            // An AI before the first series, or past the 32nd, belongs to no series.
            if (!s || n == 0) break;
            if (id == 0) {
                // Passes the token byte and the two bytes after it, the same offsets ChtNames
                // uses, so row and column are read from a single cell reference.
                c.SkipN(3);
                s->titleRow = c.U16v(), s->titleColumn = c.U16v();
            } else if (id == 1 || id == 2) {
                ChartFormula& f = id == 1 ? s->values : s->categories;
                RMM_Free(f.bytes);
                f.bytes = static_cast<uint8_t*>(RMM_Calloc(n, 1));
                f.format = format;
                // A length of zero goes with a failed allocation, so the bytes and length always
                // agree.
                f.length = f.bytes ? n : 0;
                if (f.bytes) std::memcpy(f.bytes, body + 8, n);
            }
            break;
        }
        case 0x1065: dataKind = c.U16v(); break;
        default: break;
        }
        // Outside the switch, so this break ends the loop. Nested substreams raise the depth, and
        // only the end record that brings it to zero stops the reading.
        if (type == kEof && --bofDepth == 0) break;
        if (type == kBof) ++bofDepth;
    }
    // series may be one past the last slot when extra series were met, hence the cap.
    m->seriesCount = uint32_t(std::min<int32_t>(series + 1, int32_t(kChartSeries)));
    m->sheetRows = r->rowTableSize;
    for (uint32_t k = 0; k < m->seriesCount; ++k) {
        ChartSeries& sr = m->series[k];
        // Series left without a name get one from their place, counted from 1: Series1, Series2.
        if (sr.name) continue;
        char name[16];
        std::snprintf(name, sizeof name, "Series%u", k + 1);
        sr.nameLength = uint16_t(std::strlen(name));
        sr.name = static_cast<char*>(RMM_Calloc(sr.nameLength + 1u, 1));
        if (sr.name) std::memcpy(sr.name, name, sr.nameLength);
        else sr.nameLength = 0;
    }
    RMM_Free(body);
    // Appended at the tail, so the queue keeps the order in which the charts were read.
    if (r->chartTail) r->chartTail->next = m;
    else r->charts = m;
    r->chartTail = m;
    return consumed;
}

void XLS_ChartCollectCategoryCell(ExcelReader* r, uint32_t row, uint32_t column, const char* text, int32_t length, double number,
                                  int32_t isNumber) {
    char digits[16];
    if (isNumber) {
        ChtNumberText(number, digits, sizeof digits);
        // text now points into digits, which lives until the function returns; each entry below
        // gets its own copy.
        text = digits;
        length = int32_t(std::strlen(digits));
    }
    if (!text || length < 0) return;
    // Charts already drawn are served as well as waiting ones. A null reader gives two empty
    // lists, so nothing happens.
    for (ChartModel* list : {r ? r->drawnCharts : nullptr, r ? r->charts : nullptr})
    for (ChartModel* m = list; m; m = m->next)
        for (uint32_t k = 0; k < m->seriesCount; ++k) {
            ChartSeries& s = m->series[k];
            uint32_t hits = 0;
            if (!ChtNames(s.categories, row, column, &hits)) continue;
            const uint32_t limit = ChtCollectLimit(m);
            for (uint32_t i = 0; i < hits; ++i) {
                const uint32_t n = s.collectedCategoryCount;
                // Both arrays grow by the same count and must both have room before anything is
                // written, so text and number of an entry keep the same index.
                if (n >= limit || !ChtRoom(&s.collectedCategoryTexts, n) || !ChtRoom(&s.collectedCategoryNumbers, n)) break;
                char* copy = static_cast<char*>(RMM_Calloc(size_t(length) + 1, 1));
                if (copy) std::memcpy(copy, text, size_t(length));
                // A failed copy is stored as null and still counted, so the later entries keep
                // their places; whoever reads the texts must expect null.
                s.collectedCategoryTexts[s.collectedCategoryCount] = copy;
                s.collectedCategoryNumbers[s.collectedCategoryCount] = isNumber ? number : 0;
                ++s.collectedCategoryCount;
            }
        }
}

void XLS_ChartCollectValueCell(ExcelReader* r, uint32_t row, uint32_t column, double number) {
    // A chart drawn before its cells were met keeps collecting them: the model stays whole,
    // though its picture was made from the cached values alone.
    for (ChartModel* list : {r ? r->drawnCharts : nullptr, r ? r->charts : nullptr})
    for (ChartModel* m = list; m; m = m->next)
        for (uint32_t k = 0; k < m->seriesCount; ++k) {
            ChartSeries& s = m->series[k];
            uint32_t hits = 0;
            if (!ChtNames(s.values, row, column, &hits)) continue;
            const uint32_t limit = ChtCollectLimit(m);
            for (uint32_t i = 0; i < hits; ++i) {
                // At the limit, or when memory runs out, the remaining hits of this cell are
                // dropped and the values collected so far stay valid.
                if (s.collectedValueCount >= limit || !ChtRoom(&s.collectedValues, s.collectedValueCount)) break;
                s.collectedValues[s.collectedValueCount++] = number;
            }
        }
}

// Frees one model and all it owns but does not unlink it, so a caller must take it out of its
// queue or drop the whole queue, as XLS_ChartFreeQueue does.
void XLS_ChartFree(ChartModel* m) {
    if (!m) return;
    ChtFreeText(&m->title);
    ChtFreeText(&m->second);
    for (ChartText& t : m->attached) ChtFreeText(&t);
    // Walks the whole table, not just seriesCount: cached cells fill slots by column number, so a
    // slot with no series record may own arrays.
    for (uint32_t k = 0; k < kChartSeries; ++k) ChtFreeSeries(m, m->series[k], true);
    RMM_Free(m);
}

void XLS_ChartFreeQueue(ExcelReader* r) {
    for (ChartModel* list : {r->drawnCharts, r->charts}) {
        for (ChartModel* m = list; m;) {
            // Read before the free, since the link lives in the model itself.
            ChartModel* next = m->next;
            XLS_ChartFree(m);
            m = next;
        }
    }
    // The tails are cleared with the heads; a tail left behind would make the next XLS_ChartRead
    // link its model to a freed one.
    r->charts = r->chartTail = nullptr;
    r->drawnCharts = r->drawnTail = nullptr;
}
