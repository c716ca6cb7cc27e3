// Excel rows and cells as table tokens: every sheet row a table row, every column a cell whose
// right edge is the running sum of the column widths; numbers and cached formula results
// through the cell's number format, texts through its text section, merges as merge words.
#include "excel.h"
#include "excelcht.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

// BIFF5 records are stored under the BIFF8 types, but for their own LABEL and RSTRING.
constexpr uint16_t kLabel5 = 0x0004, kRString5 = 0x00D6;
constexpr uint16_t kRow = 0x0208, kString = 0x0207, kBlank = 0x0201, kMulBlank = 0x00BE, kLabelSst = 0x00FD,
                   kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabel = 0x0204, kBoolErr = 0x0205, kFormula = 0x0006;

void RowWord(ExcelTokenBuffer* t, int32_t id) { XLS_TokAppend(t, id, nullptr, 0, -1); }

// A view of one stored record. `body` points into the record buffer and nothing is copied or
// owned.
struct Entry {
    uint16_t type, length;
    const uint8_t* body;
};

Entry At(BiffRecordBuffer* b, const uint8_t* e) { return {XLS_RecBufType(e), XLS_RecBufLength(e), XLS_RecBufBody(b, e)}; }

// The rows and columns a page writes: the whole sheet outside page-layout mode, else the
// page's row band (or the title rows in their pass) and column band, whose cells are clipped
// to the band's width.
struct Band {
    uint32_t r0, r1;  // rows r0 to r1 - 1
    int32_t c0, c1;   // columns c0 to c1 - 1
    int32_t clip;     // twips; -1 none
};

Band BandOf(const ExcelReader* r, const int16_t* widths) {
    Band b{0, r->rowCount, 0, r->colCount, -1};
    if (!r->viewMode) return b;
    uint32_t rowBand = 0, colBand = 0;
    XLS_PageBandOf(r, r->pageIndex, &rowBand, &colBand);
    // The page extents name their last row and column inclusively, so 1 is added: rows 0 to 49
    // become r0 = 0 and r1 = 50.
    b.r0 = r->pageExtents[rowBand][0], b.r1 = uint32_t(r->pageExtents[rowBand][1]) + 1;
    b.c0 = r->pageExtents[colBand][2], b.c1 = std::min<int32_t>(int32_t(r->pageExtents[colBand][3]) + 1, r->colCount);
    if (r->writingTitleRows) {
        // The sheet number is held to 31, the last row of the title-row table used here.
        const uint32_t s = std::min<uint32_t>(r->pageSheet, 31);
        // The title rows replace the page's row band only; the columns stay those of the page, so
        // titles line up with the cells below them.
        b.r0 = r->titleRows[s][0], b.r1 = uint32_t(r->titleRows[s][1]) + 1;
    }
    int32_t w = 0;
    for (int32_t j = b.c0; j < b.c1 && j < int32_t(kColumns); ++j) w += widths[j];
    // Column widths are in points and the clip is in twips: three columns of 48 make 144 points,
    // or 2880.
    b.clip = w * 20;
    return b;
}

// The state of one row's cells.
struct Cells {
    // Every path that moves past a column must advance `c` and `w` together, since the next cell's
    // column, width and right edge are all worked out from them.
    ExcelReader* r;
    const int16_t* widths;
    const uint16_t* colXfs;
    uint32_t row;
    // 0xFFFF means that the row has no format of its own.
    uint16_t rowXf;
    int32_t c = -1;  // the last column written
    int32_t w = 0;   // running right edge, points
    ExcelScratch* scratch;
    bool biff5 = false;
    Band band{};

    // The BIFF5 formatter takes no edge arguments, so `a` and `b` matter for BIFF8 alone.
    void Xf(uint16_t xf, int32_t mode, int32_t a, int32_t b) const {
        if (biff5) XLS_XfEmitBiff5(r->xfs, xf, mode, r->fonts, r->tokens);
        else XLS_XfEmitBiff8(r->xfs, xf, mode, r->fonts, r->tokens, a, b);
    }

    // Columns outside the width table count as having no width, so callers may ask for the column
    // after the last.
    int32_t Width(int32_t k) const { return k >= 0 && k < int32_t(kColumns) ? widths[k] : 0; }
    uint16_t Code(int32_t k) const { return XLS_MergeCode(r->mergedCellsRecord, row, uint32_t(k), r->hasMergedCells); }
    // The format for a column with no record: the row's own format wins over the column's.
    uint16_t GapXf(int32_t k) const { return rowXf != 0xFFFF ? rowXf : colXfs[std::clamp(k, 0, int32_t(kColumns) - 1)]; }
    // Writes the clip words, when the page has a clip, and then the right edge. Edges are measured
    // from the band's first column, because `w` starts at 0 there.
    void Edge() {
        if (band.clip >= 0) {
            XLS_TokAppendValue(r->tokens, Id("quorelcellclipl"), 0);
            XLS_TokAppendValue(r->tokens, Id("quorelcellclipr"), int16_t(std::min(band.clip, 32767)));
        }
        XLS_TokAppendValue(r->tokens, Id("quorelcellxp"), int16_t(std::clamp(w, 0, 32767)));
    }
    bool Outside(int32_t k) const { return k < band.c0 || k >= band.c1; }
    // `cell`, the next column, its merge word, its right edge.
    void Close(uint16_t code) {
        // The caller looks up `code` for the column being closed, which is still c + 1 at that
        // point; `c` moves on here.
        RowWord(r->tokens, Id("cell"));
        ++c;
        w += Width(c);
        XLS_TokAppendMerge(r->tokens, code);
        // 0x93 is the top left cell of a merge over several rows and columns. Its edge is left to
        // the block's last column, where `w` has reached the full width.
        if (code != 0x93) Edge();
    }
    // Writes the next column as a cell without content. For a merge over B2:D3, row 2 has the
    // codes 0x93, 0x23 and 0xC3: B writes the `cell` word, C just adds its width, and D adds its
    // width and writes the one edge for all three.
    void Blank(uint16_t xf, int32_t mode, int32_t leftEdge, int32_t last, int32_t rightFlag) {
        const uint16_t code = Code(c + 1);
        // The merge code must be fetched before `c` moves on, as it belongs to the column about to
        // be written.
        ++c;
        w += Width(c);
        if ((code & 3) == 3 && !(code & 0x10)) {
            if (code & 0x40) {
                if (!biff5) XLS_XfEmitMergeRight(r->xfs, xf, r->tokens, rightFlag);
                Edge();
            }
            return;
        }
        Xf(xf, mode, leftEdge, last);
        RowWord(r->tokens, Id("cell"));
        XLS_TokAppendMerge(r->tokens, code);
        if ((code & 3) != 3) {
            Edge();
        } else if (code & 0x40) {
            if (!biff5) XLS_XfEmitMergeRight(r->xfs, xf, r->tokens, rightFlag);
            Edge();
        }
    }
    // Columns up to k - 1 as empty cells.
    void Gap(int32_t k) {
        // `j` and `c` advance in step, so afterwards `c` is k - 1, or the band's last column when
        // that comes first. Nothing is written when the next column is already `k`.
        for (int32_t j = c + 1; j < k && j < band.c1; ++j) {
            const uint16_t code = Code(j);
            Xf(GapXf(j), 2, 0, j + 1 == r->colCount);
            RowWord(r->tokens, Id("cell"));
            ++c;
            w += Width(c);
            XLS_TokAppendMerge(r->tokens, code);
            Edge();
        }
    }
    // Writes the format and the number but does not close the cell. It measures column c + 1, so
    // it must be called before Close moves `c`.
    void Number(uint16_t xf, double value, int32_t today) {
        Xf(xf, 1, 0, 0);
        const int32_t width = Width(c + 1);
        r->tokens->cellWidth = uint16_t(std::clamp(width, 0, 0xFFFF));
        // The width in characters tells the formatter how much room there is: 48 points at 6
        // points a character give 8. Without a character width the points stand in, and the result
        // is kept within 1 to 255.
        const int32_t chars = r->charWidth > 0 ? int32_t(float(width) / r->charWidth) : width;
        XLS_FmtNumber(r->formats, XLS_XfFormatIndex(r->xfs, xf), value, std::clamp(chars, 1, 255), scratch, r->tokens, today, 0,
                      nullptr);
        // Tokens point into the scratch, so they are flushed before its space is used again from
        // the start.
        if (scratch->used >= kScratchFlush) {
            XLS_TokFlush(r->tokens);
            scratch->used = 0;
        }
    }
    // 16-bit text from unaligned bytes, copied into the scratch so its tokens stay valid.
    const uint16_t* Wide(const uint8_t* p, int32_t n) {
        if (n <= 0) return nullptr;
        // Rounded up to an even offset so that the bytes can be read as 16-bit units: 7 becomes 8
        // and 8 stays 8.
        scratch->used = (scratch->used + 1) & ~1u;
        // When the text does not fit behind what is already there, the waiting tokens are flushed
        // first and the scratch starts over.
        if (scratch->used + 2 * uint32_t(n) > kScratch) {
            XLS_TokFlush(r->tokens);
            scratch->used = 0;
            n = std::min<int32_t>(n, int32_t(kScratch / 2));
        }
        auto* at = reinterpret_cast<uint16_t*>(scratch->bytes + scratch->used);
        std::memcpy(at, p, 2 * size_t(n));
        scratch->used += 2 * uint32_t(n);
        return at;
    }
};

double Rk(const uint8_t* p) { return XLS_RkToDouble(U32(p)); }

// The value is built from two 32-bit halves, so the bytes in the record need no alignment.
double Double(const uint8_t* p) {
    double v;
    XLS_StoreDouble(&v, U32(p), U32(p + 4));
    return v;
}

void Sst(Cells& k, uint16_t xf, const ExcelString* s) {
    ExcelReader* r = k.r;
    const uint16_t format = XLS_XfFormatIndex(r->xfs, xf);
    // A missing string writes no text; the caller still finishes the cell.
    if (!s || !s->chars) return;
    const int32_t n = s->count;
    // Bit 0 of the flags means 16-bit characters and bit 3 formatting runs. A string marked as
    // having runs but with a run count of 0 is written as plain text.
    if (s->flags & 1) {
        const auto* text = static_cast<const uint16_t*>(s->chars);
        if ((s->flags & 8) && s->runCount) XLS_FmtRichWideText(r->formats, format, text, n, s->runCount, s->runs, r->fonts, r->tokens);
        else XLS_FmtWideText(r->formats, format, text, n, r->tokens);
    } else {
        const auto* text = static_cast<const char*>(s->chars);
        if ((s->flags & 8) && s->runCount) XLS_FmtRichText(r->formats, format, text, n, s->runCount, s->runs, r->fonts, r->tokens);
        else XLS_FmtText(r->formats, format, text, n, r->tokens);
    }
}

// Writes a row that has no cells of its own: each column of the band in its column format, without
// merge words.
void EmptyRow(ExcelReader* r, const int16_t* widths, const uint16_t* colXfs, int32_t height, bool biff8) {
    const Band band = BandOf(r, widths);
    RowWord(r->tokens, Id("trowd"));
    XLS_TokAppendValue(r->tokens, Id("trgaph"), 36);
    // The height goes out positive here, which RTF reads as a minimum, while rows with records get
    // a negative and therefore exact height.
    XLS_TokAppendValue(r->tokens, Id("trrh"), int16_t(std::clamp(height, -32768, 32767)));
    int32_t w = 0;
    for (int32_t j = band.c0; j < band.c1; ++j) {
        if (band.clip >= 0) {
            XLS_TokAppendValue(r->tokens, Id("quorelcellclipl"), 0);
            XLS_TokAppendValue(r->tokens, Id("quorelcellclipr"), int16_t(std::min(band.clip, 32767)));
        }
        if (biff8) XLS_XfEmitBiff8(r->xfs, colXfs[j], 2, r->fonts, r->tokens, 0, 0);
        else XLS_XfEmitBiff5(r->xfs, colXfs[j], 2, r->fonts, r->tokens);
        RowWord(r->tokens, Id("cell"));
        w += widths[j];
        XLS_TokAppendValue(r->tokens, Id("quorelcellxp"), int16_t(std::clamp(w, 0, 32767)));
    }
    RowWord(r->tokens, Id("row"));
}

int32_t RowHeight(const ExcelReader* r, uint32_t row) {
    // The top bit of a stored height marks it as not to be used, so the default height applies, as
    // it does for rows beyond the table.
    if (r->rowHeights && row < r->rowTableSize && !(r->rowHeights[row] & 0x8000)) return r->rowHeights[row];
    return r->defaultRowHeight;
}

}  // namespace

// Tells where a cell lies in a merge. Bit 0 is a merge across, bit 1 a merge down, and both are
// set for a block. One-way merges add 4 for the first cell and 8 for the rest: 5 and 9 across, 6
// and 10 down. 0 means not merged.
uint16_t XLS_MergeCode(const uint8_t* rec, uint32_t row, uint32_t column, int32_t hasMergedCells) {
    if (!hasMergedCells || !rec) return 0;
    const uint32_t count = U16(rec);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = rec + 2 + 8 * i;
        const uint32_t fr = U16(a), lr = U16(a + 2), fc = U16(a + 4), lc = U16(a + 6);
        // A range of four zeros ends the list even when the count promises more.
        if (!fr && !lr && !fc && !lc) break;
        if (row < fr || row > lr || column < fc || column > lc) continue;
        const bool oneRow = fr == lr, oneCol = fc == lc;
        // A merge of one cell is treated as no merge.
        if (oneRow && oneCol) return 0;
        if (oneRow) return column == fc ? 5 : 9;
        if (oneCol) return row == fr ? 6 : 10;
        // In a block, inner columns get 0x23 in every row. The other bits are 0x10 for the first
        // column, 0x40 for the last, 0x80 for the top row, 0x100 for rows between and 0x200 for
        // the bottom row. For B2:D4 this makes B2 0x93, D2 0xC3, B3 0x113 and D4 0x243.
        if (column != fc && column != lc) return 0x23;
        return uint16_t(3 | (column == fc ? 0x10 : 0x40) | (row == fr ? 0x80 : row == lr ? 0x200 : 0x100));
    }
    return 0;
}

// Returns fixed strings, so a token may point at them without a flush, or null for an error code
// not listed; callers test for null before writing.
const char* XLS_BoolErrText(uint8_t value, uint8_t isError) {
    if (!isError) return value ? "TRUE" : "FALSE";
    switch (value) {
    case 0: return "#NULL!";
    case 7: return "#DIV/0!";
    case 15: return "#VALUE!";
    case 23: return "#REF!";
    case 29: return "#NAME?";
    case 36: return "#NUM!";
    case 42: return "#N/A";
    default: return nullptr;
    }
}

namespace {

// The sheet's charts collect the number and text cells their series name.
void ChartNumber(ExcelReader* r, uint32_t row, uint32_t col, double v) {
    // The number is offered both as a value and as a category, since at this point it is not known
    // which of the two a series uses the cell for.
    XLS_ChartCollectValueCell(r, row, col, v);
    XLS_ChartCollectCategoryCell(r, row, col, nullptr, 0, v, 1);
}

void ChartCells(ExcelReader* r, const Entry& x, uint32_t row, uint32_t col, const ExcelSharedStrings* strings) {
    switch (x.type) {
    case kNumber:
        // Row, column and format take 6 bytes and the double 8, so a complete record has at least
        // 14.
        if (x.length >= 14) ChartNumber(r, row, col, Double(x.body + 6));
        break;
    case kRk:
        if (x.length >= 10) ChartNumber(r, row, col, Rk(x.body + 6));
        break;
    case kMulRk:
        // The record holds row and first column, then 6 bytes for each number, then 2 bytes for
        // the last column. A length of 18 gives (18 - 6) / 6 = 2 numbers, with values at offsets 6
        // and 12, each behind its own format index.
        for (int32_t i = 0; i < (x.length - 6) / 6; ++i) ChartNumber(r, row, col + uint32_t(i), Rk(x.body + 6 + 6 * i));
        break;
    case kFormula:
        // 0xFF in both of the top bytes of the result marks a formula whose result is not a
        // number; such cells are not offered.
        if (x.length >= 14 && !(x.body[12] == 0xFF && x.body[13] == 0xFF)) ChartNumber(r, row, col, Double(x.body + 6));
        break;
    case kLabelSst: {
        // A record too short for an index gets the largest value, which the comparison with the
        // table's size then turns away.
        const uint32_t index = x.length >= 10 ? U32(x.body + 6) : 0xFFFFFFFF;
        const ExcelString* e = strings && index < strings->unique ? strings->strings[index] : nullptr;
        if (!e || !e->chars) break;
        // 16-bit text is offered by its low bytes, as the chart keeps its texts.
        char text[256];
        // Texts are cut at 256 characters. The copy has no terminator, so its length goes along
        // with it.
        const int32_t n = std::min<int32_t>(e->count, int32_t(sizeof text));
        for (int32_t i = 0; i < n; ++i)
            text[i] = char((e->flags & 1) ? static_cast<const uint16_t*>(e->chars)[i] : static_cast<const uint8_t*>(e->chars)[i]);
        XLS_ChartCollectCategoryCell(r, row, col, text, n, 0, 0);
        break;
    }
    case kLabel:
        if (x.length >= 9) {
            const bool wide = x.body[8] & 1;
            char text[256];
            // The count is held to three limits: what the record states, what its bytes can hold,
            // and the size of the buffer.
            const int32_t n = std::min<int32_t>({int32_t(U16(x.body + 6)), (x.length - 9) / (wide ? 2 : 1), int32_t(sizeof text)});
            for (int32_t i = 0; i < n; ++i) text[i] = char(wide ? x.body[9 + 2 * i] : x.body[9 + i]);
            XLS_ChartCollectCategoryCell(r, row, col, text, n, 0, 0);
        }
        break;
    default: break;
    }
}

// The cell entries of a block's row, in file order.
struct RowEntries {
    // A half-open range of pointers to entries; it stays valid as long as the array it points into
    // is not changed.
    const uint8_t* const* first = nullptr;
    const uint8_t* const* last = nullptr;
};

// `given`: a scratch the caller keeps for its rows, whose texts stay in it until it fills or
// the caller flushes (a row's end flushes nothing, so the next row's font and alignment words
// in force go unwritten too); else one of the row's own. `entries`: the row's entries when the caller has sorted the block by row;
// else the whole block is walked.
int32_t WriteCells(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, uint32_t row, ExcelSharedStrings* strings,
                   uint16_t rowXf, bool biff5, ExcelScratch* given = nullptr, const RowEntries* entries = nullptr) {
    auto* scratch = given ? given : static_cast<ExcelScratch*>(RMM_Calloc(1, sizeof(ExcelScratch)));
    // Running out of memory is the one failure reported here, and nothing has been written for the
    // row at that point.
    if (!scratch) return -1;
    Cells k{r, colWidths, colXfs, row, rowXf};
    k.scratch = scratch;
    k.biff5 = biff5;
    k.band = BandOf(r, colWidths);
    // Starting one column before the band makes the first gap begin exactly at the band's first
    // column.
    k.c = k.band.c0 - 1;
    BiffRecordBuffer* b = r->records;
    ExcelTokenBuffer* t = r->tokens;
    const uint8_t* const* sorted = entries ? entries->first : nullptr;
    for (const uint8_t* e = sorted ? (sorted != entries->last ? *sorted : nullptr) : XLS_RecBufEnd(b);
         e && XLS_RecBufType(e) != 0xFFFF;
         e = sorted ? (++sorted != entries->last ? *sorted : nullptr) : XLS_RecBufNext(e)) {
        const Entry x = At(b, e);
        // String records are passed over because the formula they belong to reads them itself. The
        // first 6 bytes of a cell entry are row, column and format.
        if (x.type == kRow || x.type == kString || x.length < 6 || U16(x.body) != row) continue;
        const int32_t col = U16(x.body + 2);
        const bool run = x.type == kMulBlank || x.type == kMulRk;
        // Columns must rise from left to right. An entry for a column that is already written is
        // ignored, so the first one in file order stands.
        if (col >= k.band.c1 || col <= k.c || (!run && k.Outside(col))) continue;
        const uint16_t xf = U16(x.body + 4);
        // The pass that repeats the title rows feeds no chart, so repeated cells are not collected
        // in that pass.
        if ((r->charts || r->drawnCharts) && !r->writingTitleRows && !biff5) ChartCells(r, x, uint32_t(row), uint32_t(col), strings);
        // Columns without an entry are written as empty cells first, so that this cell lands in
        // its own column.
        k.Gap(col);
        const int32_t last = col + 1 == r->colCount;
        switch (x.type) {
        case kBlank:
            k.Blank(xf, 0, 0, last, 0);
            break;
        case kMulBlank: {
            // 4 bytes of row and first column, 2 for each format and 2 for the last column: a
            // length of 12 gives 3 blank cells, with their formats at offsets 4, 6 and 8.
            const int32_t n = (x.length - 6) / 2;
            for (int32_t i = 0; i < n && col + i < k.band.c1; ++i) {
                if (col + i <= k.c) continue;
                k.Gap(col + i);
                k.Blank(U16(x.body + 4 + 2 * i), 0, col + i == 0, col + i + 1 == r->colCount, 0);
            }
            break;
        }
        case kLabelSst: {
            // Leaving before `c` moves means that this column counts as not yet written, so it is
            // filled with an empty cell later.
            if (x.length < 10) break;
            const uint32_t index = U32(x.body + 6);
            const uint16_t code = k.Code(col);
            // Here the merge word goes ahead of the text, and `c` and `w` advance before the
            // format is written, so the merge code must be read beforehand.
            XLS_TokAppendMerge(t, code);
            ++k.c;
            k.w += k.Width(k.c);
            k.Xf(xf, 2, 0, 0);
            // The text belongs to the first cell of a merge: 0x93 for a block, 5 or 6 for a merge
            // in one direction. Covered cells keep their format but show no text.
            if (code == 0 || code == 0x93 || (code & 4))
                Sst(k, xf, strings && index < strings->unique ? strings->strings[index] : nullptr);
            // In a block the first column writes the `cell` word and the last column the edge, so
            // the block's columns form one wide cell in the row.
            if ((code & 3) == 3) {
                if (code & 0x10) RowWord(t, Id("cell"));
                if (code & 0x40) k.Edge();
            } else {
                RowWord(t, Id("cell"));
                k.Edge();
            }
            break;
        }
        case kNumber:
            if (x.length < 14) break;
            k.Number(xf, Double(x.body + 6), 0);
            k.Close(k.Code(col));
            break;
        case kRk: {
            if (x.length < 10) break;
            const uint16_t code = k.Code(col);
            // As with texts, a value in a covered cell is not shown; its format is still written.
            if (code == 0 || code == 5 || code == 0x93 || code == 6) k.Number(xf, Rk(x.body + 6), 0);
            else k.Xf(xf, 1, 0, 0);
            RowWord(t, Id("cell"));
            ++k.c;
            k.w += k.Width(k.c);
            XLS_TokAppendMerge(t, code);
            // Within a block the edge waits for the last column; other cells write theirs at once.
            if ((code & 3) != 3 || (code & 0x40)) k.Edge();
            break;
        }
        case kMulRk: {
            const int32_t n = (x.length - 6) / 6;
            for (int32_t i = 0; i < n && col + i < k.band.c1; ++i) {
                if (col + i <= k.c) continue;
                k.Gap(col + i);
                // Each element is a 2-byte format index and a 4-byte number. The second element of
                // a run therefore starts at offset 10, with its value at 12.
                const uint8_t* p = x.body + 4 + 6 * i;
                k.Number(U16(p), Rk(p + 2), 0);
                k.Close(k.Code(col + i));
            }
            break;
        }
        case kLabel: {
            k.Xf(xf, 2, 0, 0);
            // The character count is at offset 6, the flags at 8 and the text at 9. A record too
            // short for these gives a cell with its format and no text.
            if (x.length >= 9) {
                const int32_t n = U16(x.body + 6);
                // The characters are 16-bit when the flags byte says so.
                if (x.body[8] & 1) {
                    const int32_t chars = std::min<int32_t>(n, (x.length - 9) / 2);
                    XLS_FmtWideText(r->formats, XLS_XfFormatIndex(r->xfs, xf), k.Wide(x.body + 9, chars), chars, t);
                } else {
                    const int32_t chars = std::min<int32_t>(n, x.length - 9);
                    XLS_FmtText(r->formats, XLS_XfFormatIndex(r->xfs, xf), reinterpret_cast<const char*>(x.body + 9), chars, t);
                }
            }
            k.Close(k.Code(col));
            break;
        }
        case kLabel5: case kRString5: {
            k.Xf(xf, 2, 0, 0);
            if (x.length >= 8) {
                // BIFF5 texts have no flags byte, so the characters begin at offset 8 and take one
                // byte each.
                const int32_t n = std::min<int32_t>(U16(x.body + 6), x.length - 8);
                const auto* text = reinterpret_cast<const char*>(x.body + 8);
                const uint16_t format = XLS_XfFormatIndex(r->xfs, xf);
                // In an RSTRING the text is followed by a byte with the number of runs and then 2
                // bytes for each run. With 20 bytes and 5 characters the count is at offset 13,
                // and at most (20 - 13 - 1) / 2 = 3 runs are read.
                const int32_t runsAt = 8 + n;
                if (x.type == kRString5 && runsAt < x.length) {
                    const int32_t runs = std::min<int32_t>(x.body[runsAt], (x.length - runsAt - 1) / 2);
                    XLS_FmtRichTextBiff5(r->formats, format, text, n, runs, x.body + runsAt + 1, r->fonts, t);
                } else {
                    XLS_FmtText(r->formats, format, text, n, t);
                }
            }
            k.Close(k.Code(col));
            break;
        }
        case kBoolErr: {
            k.Xf(xf, 2, 0, 0);
            if (x.length >= 8)
                if (const char* text = XLS_BoolErrText(x.body[6], x.body[7])) XLS_TokAppendText(t, text, 0);
            k.Close(k.Code(col));
            break;
        }
        case kFormula: {
            // A formula too short to hold a result still closes its cell, so the row keeps its
            // number of columns.
            if (x.length < 16) {
                k.Close(k.Code(col));
                break;
            }
            // The last two bytes of the result being 0xFF mean that it is no number. Byte 6 then
            // tells the kind: 0 a text in the record that follows, 1 a truth value and 2 an error,
            // both with their value in byte 8. Other kinds leave the cell empty.
            if (x.body[12] == 0xFF && x.body[13] == 0xFF) {
                k.Xf(xf, 2, 0, 0);
                const uint8_t kind = x.body[6];
                if (kind == 0) {
                    // `e` points into the record buffer even when the walk goes through sorted
                    // entries, so the next record is still the one that follows in the file.
                    const uint8_t* n = XLS_RecBufNext(e);
                    if (XLS_RecBufType(n) == kString) {
                        const Entry s = At(b, n);
                        if (s.length >= 3) {
                            const int32_t count = U16(s.body);
                            if (s.body[2] & 1) {
                                const int32_t chars = std::min<int32_t>(count, (s.length - 3) / 2);
                                XLS_TokAppendUnicodeText(k.Wide(s.body + 3, chars), chars, t);
                            } else {
                                const int32_t chars = std::min<int32_t>(count, s.length - 3);
                                if (chars > 0) XLS_TokAppendText(t, reinterpret_cast<const char*>(s.body + 3), chars);
                            }
                        }
                    }
                } else if (kind == 1 || kind == 2) {
                    if (const char* text = XLS_BoolErrText(x.body[8], kind == 2)) XLS_TokAppendText(t, text, 0);
                }
            } else {
                // The two low option bits mark a formula to be calculated always or on loading;
                // either one sets the last argument to 1.
                k.Number(xf, Double(x.body + 6), (x.body[14] & 3) ? 1 : 0);
            }
            k.Close(k.Code(col));
            break;
        }
        default: break;
        }
    }
    while (k.c + 1 < k.band.c1) k.Blank(k.GapXf(k.c + 1), 2, 1, 0, 1);
    // A scratch of the row's own is flushed before it is freed because tokens may point into it.
    // The caller's scratch is left as it is, with its tokens still waiting.
    if (!given) {
        if (scratch->used) XLS_TokFlush(t);
        RMM_Free(scratch);
    }
    // The width set for the last number must not apply to tokens outside the cells.
    r->tokens->cellWidth = 0;
    return 0;
}

// Writes the rows of one block of records, carrying on from `nextRow`, which the next block or the
// trailing rows then continue from. Returns -1 when there is no memory for the scratch.
int32_t RowBlock(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, ExcelSharedStrings* strings, bool biff5) {
    BiffRecordBuffer* b = r->records;
    ExcelTokenBuffer* t = r->tokens;
    // One scratch for the block's rows, flushed when it fills and at the block's end.
    auto* scratch = static_cast<ExcelScratch*>(RMM_Calloc(1, sizeof(ExcelScratch)));
    if (!scratch) return -1;
    // The block's cell entries by row, file order kept within a row: each row then reads
    // its own instead of the whole block.
    std::vector<std::pair<uint16_t, const uint8_t*>> cells;
    // XLS_RecBufEnd gives the entry from which the walk starts, and an entry of type 0xFFFF ends
    // it.
    for (const uint8_t* c = XLS_RecBufEnd(b); XLS_RecBufType(c) != 0xFFFF; c = XLS_RecBufNext(c)) {
        const Entry x = At(b, c);
        if (x.type != kRow && x.type != kString && x.length >= 6) cells.emplace_back(U16(x.body), c);
    }
    // The sort must be stable: WriteCells needs a row's columns in file order, and for a column
    // that appears twice the first entry has to stay first.
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& z) { return a.first < z.first; });
    // The rows are handed out as pointers into this array, so it must not change size while rows
    // are being written.
    std::vector<const uint8_t*> order(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) order[i] = cells[i].second;
    const uint8_t* e = XLS_RecBufEnd(b);
    while (XLS_RecBufType(e) != 0xFFFF && XLS_RecBufType(e) != kRow) e = XLS_RecBufNext(e);
    // The row records are expected one after the other; the first entry of another type ends the
    // loop.
    for (; XLS_RecBufType(e) == kRow; e = XLS_RecBufNext(e)) {
        const Entry x = At(b, e);
        // The options at offset 12 and the format at 14 need 16 bytes.
        if (x.length < 16) continue;
        const uint32_t row = U16(x.body);
        // Rows below `nextRow` are already done, so a repeated or late row record is ignored.
        if (row < r->nextRow) continue;
        // With a limit of 1000 and `nextRow` at 10, a row record for 2000 leaves a gap of 1990 and
        // ends the sheet. A limit of 0 switches this off.
        if (r->maxEmptyRows && row - r->nextRow > r->maxEmptyRows) {
            // A row the measuring already cut off was logged there: one line for the stop.
            if (row < r->rowCount) XLS_LogRemovedRows(uint16_t(r->nextRow), r);
            // Moving to the sheet's end also keeps the trailing rows from being written
            // afterwards.
            r->nextRow = r->rowCount;
            break;
        }
        if (row >= r->rowCount) break;
        const Band band = BandOf(r, colWidths);
        // Rows without a record become empty rows, as far as they lie in the page's band.
        for (uint32_t j = r->nextRow; j < row; ++j)
            if (j >= band.r0 && j < band.r1) EmptyRow(r, colWidths, colXfs, r->defaultRowHeight, !biff5);
        if (row < band.r0 || row >= band.r1) {
            // Rows outside the band write nothing but still count as passed, so they are not
            // filled in later as empty ones.
            r->nextRow = row + 1;
            continue;
        }
        const uint16_t options = U16(x.body + 12);
        // Bit 7 of the options says that the row has its own format, held in the low 12 bits of
        // the next word. Otherwise 0xFFFF makes the gaps fall back to the column formats.
        const uint16_t rowXf = (options & 0x80) ? uint16_t(U16(x.body + 14) & 0xFFF) : 0xFFFF;
        RowWord(t, Id("trowd"));
        XLS_TokAppendValue(t, Id("trgaph"), 36);
        // For BIFF5 the height is stored at this point, and it must be before the height word
        // below, which reads it back from the table.
        if (biff5 && row < r->rowTableSize && r->rowHeights)
            r->rowHeights[row] = (U16(x.body + 6) & 0x8000) ? r->defaultRowHeight : U16(x.body + 6);
        // Limited before the sign is changed, so that the result fits 16 bits; the negative value
        // asks for an exact height.
        XLS_TokAppendValue(t, Id("trrh"), int16_t(-std::min(RowHeight(r, row), 32767)));
        // The two searches find the first entry of the row and the one past its last; they depend
        // on the sort above. A row with no entries gives an empty range.
        const auto from = std::lower_bound(cells.begin(), cells.end(), row, [](const auto& a, uint32_t v) { return a.first < v; });
        const auto to = std::upper_bound(from, cells.end(), row, [](uint32_t v, const auto& a) { return v < a.first; });
        const RowEntries mine{order.data() + (from - cells.begin()), order.data() + (to - cells.begin())};
        WriteCells(r, colWidths, colXfs, row, strings, rowXf, biff5, scratch, &mine);
        RowWord(t, Id("row"));
        r->nextRow = row + 1;
    }
    // The last rows' texts may still be in the scratch, so it is flushed before it is freed.
    XLS_TokFlush(t);
    RMM_Free(scratch);
    return 0;
}

}  // namespace

// Writes the cells of one row and neither the row's opening words nor its closing `row`; the
// caller supplies those. With no sorted entries at hand, it walks the whole block.
int32_t XLS_WriteCellsBiff8(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, uint32_t row,
                            ExcelSharedStrings* strings, uint16_t rowXf) {
    return WriteCells(r, colWidths, colXfs, row, strings, rowXf, false);
}

int32_t XLS_WriteRowBlockBiff8(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, ExcelSharedStrings* strings) {
    return RowBlock(r, colWidths, colXfs, strings, false);
}

// BIFF5 cells carry their texts themselves, so there is no shared string table to pass.
int32_t XLS_WriteRowBlockBiff5(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs) {
    return RowBlock(r, colWidths, colXfs, nullptr, true);
}

void XLS_WriteTrailingRows(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, bool biff8) {
    // The empty rows down to the used range's end are a gap as those between rows are: one
    // stray cell far below (a row of tens of thousands of empty cells each) ends the rows.
    if (r->maxEmptyRows && r->rowCount > r->nextRow && r->rowCount - r->nextRow > r->maxEmptyRows) {
        XLS_LogRemovedRows(uint16_t(r->nextRow), r);
        r->nextRow = r->rowCount;
        XLS_TokFlush(r->tokens);
        return;
    }
    const Band band = BandOf(r, colWidths);
    // Starts where the row blocks stopped, or at the band's first row if that is later, and ends
    // at the band or the used range, whichever comes first.
    for (uint32_t j = std::max(r->nextRow, band.r0); j < std::min(r->rowCount, band.r1); ++j)
        EmptyRow(r, colWidths, colXfs, j + 1 < r->rowTableSize ? RowHeight(r, j) : r->defaultRowHeight, biff8);
    // The rows count as done even when the band ended earlier, so a second call adds none.
    r->nextRow = std::max(r->nextRow, r->rowCount);
    XLS_TokFlush(r->tokens);
}

// 0xFFFF means that no height is known for the row; the caller puts the default in its place.
uint16_t XLS_PocketRowHeight(const ExcelReader* r, uint32_t row) {
    return r->rowHeights && row < r->rowTableSize ? r->rowHeights[row] : 0xFFFF;
}

// Writes all rows of the sheet, whatever the page, with no merges and no charts. The entire record
// block is walked again for each row, so the entries need not be sorted by row.
void XLS_WritePocketRows(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs) {
    ExcelTokenBuffer* t = r->tokens;
    BiffRecordBuffer* b = r->records;
    // From this version number on, texts are read as 16-bit characters.
    const bool wide = r->biffVersion >= 0x0100;
    auto* scratch = static_cast<ExcelScratch*>(RMM_Calloc(1, sizeof(ExcelScratch)));
    if (!scratch) return;
    for (uint32_t row = 0; row < r->rowCount; ++row) {
        const uint16_t height = XLS_PocketRowHeight(r, row);
        RowWord(t, Id("trowd"));
        XLS_TokAppendValue(t, Id("trgaph"), 36);
        XLS_TokAppendValue(t, Id("trrh"), int16_t(-std::min<int32_t>(height == 0xFFFF ? r->defaultRowHeight : height, 32767)));
        Cells k{r, colWidths, colXfs, row, 0xFFFF};
        k.scratch = scratch;
        // The band covers the whole sheet and has no clip, so Edge writes no clip words.
        k.band = Band{0, r->rowCount, 0, r->colCount, -1};
        const auto pocketXf = [&](uint16_t xf, int32_t mode) { XLS_XfEmitPocket(r->xfs, xf, mode, r->fonts, t); };
        // The counterpart of Cells::Close for these sheets: it advances the column and the edge in
        // the same way but writes no merge word.
        const auto close = [&] {
            RowWord(t, Id("cell"));
            ++k.c;
            k.w += k.Width(k.c);
            k.Edge();
        };
        for (const uint8_t* e = XLS_RecBufEnd(b); XLS_RecBufType(e) != 0xFFFF; e = XLS_RecBufNext(e)) {
            const Entry x = At(b, e);
            if (x.type == 7 || x.length < 5 || U16(x.body) != row) continue;
            // The column is a single byte here, so the format index starts at offset 3 and the
            // values at 5.
            const int32_t col = x.body[2];
            // As in WriteCells, the first entry for a column stands and later ones are ignored.
            if (col >= r->colCount || col <= k.c) continue;
            while (k.c + 1 < col) {
                pocketXf(colXfs[k.c + 1], 2);
                close();
            }
            const uint16_t xf = U16(x.body + 3);
            switch (x.type) {
            case 3:
                // 5 bytes of position and format and 8 of the double make 13. A shorter record
                // writes no format or number, but its cell is still closed.
                if (x.length >= 13) {
                    pocketXf(xf, 1);
                    double v;
                    XLS_StoreDouble(&v, U32(x.body + 5), U32(x.body + 9));
                    // `c` has not moved yet, so the width is asked for by the entry's own column.
                    r->tokens->cellWidth = uint16_t(std::clamp<int32_t>(k.Width(col), 0, 0xFFFF));
                    XLS_FmtNumber(r->formats, XLS_XfFormatIndex(r->xfs, xf), v, 255, scratch, t, 0, 0, nullptr);
                }
                break;
            case 4:
                pocketXf(xf, 2);
                // The character count is at offset 5 and the text at 7; the count is cut to what
                // the record's bytes can hold.
                if (x.length >= 7) {
                    const int32_t n = U16(x.body + 5);
                    const uint16_t format = XLS_XfFormatIndex(r->xfs, xf);
                    if (wide) {
                        const int32_t chars = std::min<int32_t>(n, (x.length - 7) / 2);
                        XLS_FmtWideText(r->formats, format, k.Wide(x.body + 7, chars), chars, t);
                    } else {
                        XLS_FmtText(r->formats, format, reinterpret_cast<const char*>(x.body + 7), std::min<int32_t>(n, x.length - 7), t);
                    }
                }
                break;
            case 5:
                pocketXf(xf, 2);
                if (const char* text = XLS_BoolErrText(x.body[5], x.body[6])) XLS_TokAppendText(t, text, 0);
                break;
            case 6:
                if (x.length >= 13) {
                    pocketXf(xf, 1);
                    double v;
                    XLS_StoreDouble(&v, U32(x.body + 5), U32(x.body + 9));
                    // A result that is not a number leaves the cell with its format alone; the
                    // `break` goes to the common close.
                    if (x.body[11] == 0xFF && x.body[12] == 0xFF) break;
                    XLS_FmtNumber(r->formats, XLS_XfFormatIndex(r->xfs, xf), v, 255, scratch, t, 0, 0, nullptr);
                }
                break;
            default:
                pocketXf(xf, 0);
                break;
            }
            // Each entry accepted above produces exactly one cell, with or without content, which
            // keeps the columns in step.
            close();
            if (scratch->used >= kScratchFlush) {
                XLS_TokFlush(t);
                scratch->used = 0;
            }
        }
        // The columns after the last entry are filled up, so that every row has the sheet's full
        // number of cells.
        while (k.c + 1 < r->colCount) {
            pocketXf(colXfs[k.c + 1], 2);
            close();
        }
        RowWord(t, Id("row"));
        r->nextRow = row + 1;
        // Flushed after each row, which lets the scratch start empty for the next one.
        XLS_TokFlush(t);
        scratch->used = 0;
    }
    RMM_Free(scratch);
    r->tokens->cellWidth = 0;
    // The sheet ends its own section here, after the last row.
    RowWord(t, Id("sect"));
    RowWord(t, Id("sbkpage"));
    XLS_TokFlush(t);
}
