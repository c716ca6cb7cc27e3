// Excel worksheets: a BIFF8 sheet is measured in a first pass (its used range, row heights,
// column widths and merge areas) and written in a second, one row block at a time; a BIFF5
// sheet in one pass.
#include "excel.h"
#include "excelcht.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

void SheetWord(ExcelTokenBuffer* t, int32_t id) { XLS_TokAppend(t, id, nullptr, 0, -1); }
void SheetValue(ExcelTokenBuffer* t, int32_t id, int16_t v) { XLS_TokAppendValue(t, id, v); }

// Returns null when the table is missing, the index lies past its count, or the record is shorter
// than 20 bytes. The tests below can therefore read up to byte 17 with no length check of their
// own, and a cell with a bad XF index counts as plain.
const uint8_t* XfOf(const ExcelReader* r, uint32_t xf) {
    if (!r->xfs || xf >= r->xfs->count || !r->xfs->entries[xf].body || r->xfs->entries[xf].length < 20) return nullptr;
    return r->xfs->entries[xf].body;
}

// Horizontal alignment of a BIFF8 XF. The value that matters in this file is 6, centre across
// selection: a cell so aligned spreads over the blank cells to its right. A missing XF gives 0,
// the general alignment.
uint32_t Alignment(const ExcelReader* r, uint32_t xf) {
    const uint8_t* b = XfOf(r, xf);
    return b ? b[6] & 7 : 0;
}
// The fill pattern is the top six bits of byte 17; 0 means no fill. A byte of 0x04 gives (4 >> 2)
// & 0x3F = 1, a solid fill.
bool Filled(const ExcelReader* r, uint32_t xf) {
    const uint8_t* b = XfOf(r, xf);
    return b && ((b[17] >> 2) & 0x3F) != 0;
}
// Bytes 10 and 11 hold four line styles of four bits each: left and right in byte 10, top and
// bottom in byte 11. One test of the 16-bit word covers the four sides, while the two functions
// below take the high half of a byte for the right and the bottom side.
bool Bordered(const ExcelReader* r, uint32_t xf) {
    const uint8_t* b = XfOf(r, xf);
    return b && U16(b + 10) != 0;
}
bool RightBorder(const ExcelReader* r, uint32_t xf) {
    const uint8_t* b = XfOf(r, xf);
    return b && (b[10] >> 4) != 0;
}
bool BottomBorder(const ExcelReader* r, uint32_t xf) {
    const uint8_t* b = XfOf(r, xf);
    return b && (b[11] >> 4) != 0;
}

// Once the table is full, a further area replaces the last entry and the count stays at
// kMergeAreas, so no write goes past the table. The area just added is therefore at
// min(mergeCount, kMergeAreas) - 1, which the scan relies on when it extends one.
void AddArea(ExcelReader* r, uint32_t fr, uint32_t lr, uint32_t fc, uint32_t lc) {
    const uint32_t k = std::min(r->mergeCount, kMergeAreas - 1);
    r->mergeAreas[k][0] = uint16_t(fr), r->mergeAreas[k][1] = uint16_t(lr);
    r->mergeAreas[k][2] = uint16_t(fc), r->mergeAreas[k][3] = uint16_t(lc);
    if (r->mergeCount < kMergeAreas) ++r->mergeCount;
}

// Gives the 256 columns one default width. The clamp comes before the cast because converting a
// double outside the int16_t range is undefined.
void Widths(int16_t* colWidths, double width) {
    const int16_t w = int16_t(std::clamp(width, 0.0, 32767.0));
    for (uint32_t j = 0; j < kColumns; ++j) colWidths[j] = w;
}

// A sheet without a name gets no title group. strnlen bounds the read for a name that fills its
// array without a terminator.
void Title(ExcelReader* r, const ExcelSheetEntry* sheet) {
    if (!sheet || !sheet->name[0]) return;
    XLS_TokAppend(r->tokens, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
    SheetWord(r->tokens, Id("title"));
    XLS_TokAppendText(r->tokens, sheet->name, int32_t(strnlen(sheet->name, kSheetName)));
    XLS_TokAppend(r->tokens, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
}

// Leaves the table with a paragraph of line spacing -1, which RTF reads as exactly one twip, so
// that the separator takes almost no height. The last two words put back the table state and
// normal spacing for the rows that follow.
void EndWords(ExcelReader* r, bool page) {
    ExcelTokenBuffer* t = r->tokens;
    SheetWord(t, Id("pard"));
    SheetValue(t, Id("sl"), -1);
    SheetWord(t, page ? Id("page") : Id("par"));
    if (page) SheetWord(t, Id("par"));
    SheetValue(t, Id("intbl"), 1);
    SheetValue(t, Id("sl"), 0);
}

// Ends the section of a sheet that wrote something. The section words that follow make the next
// sheet start on a new page and count its pages from 1 again.
void SheetEnd(ExcelReader* r) {
    EndWords(r, false);
    SheetWord(r->tokens, Id("sect"));
    SheetWord(r->tokens, Id("pgnrestart"));
    SheetValue(r->tokens, Id("pgnstarts"), 1);
    SheetWord(r->tokens, Id("sbkpage"));
    XLS_TokFlush(r->tokens);
}

// The name of the sheet being read, by its index among the workbook's sheets.
const char* PageSheetName(const ExcelReader* r) {
    // Walks the list because pageSheet is a position, not a pointer. An index past the end gives
    // an empty name rather than null, so the result can be passed on as a string.
    uint32_t i = 0;
    for (const ExcelSheetEntry* e = r->sheets; e; e = e->next, ++i)
        if (i == r->pageSheet) return e->name;
    return "";
}

// The four margins, the printed headings and gridlines, the two centring flags and SETUP. Headers
// and footers (0x14 and 0x15) are left out here because the writing pass reads them.
bool IsPageSetupRecord(uint16_t type) {
    return (type >= 0x26 && type <= 0x2B) || type == 0x83 || type == 0x84 || type == 0xA1;
}

// FLR_Seek takes a 32-bit offset, so a larger position is refused instead of being cut to a wrong
// one. Success means that the file really stands at the position asked for.
bool Seek(OBJ_Object* h, int64_t at) {
    return at >= 0 && at <= 0x7FFFFFFF && FLR_Seek(h, int32_t(at), nullptr, FLR_SEEK_SET) == int32_t(at);
}

// Pointers and counts are cleared along with the memory, so a second call does no harm: the scan
// calls this before it starts and the readers call it again when they are done. The entries of
// mergeAreas stay, but a mergeCount of 0 puts them out of use.
void FreeSheet(ExcelReader* r) {
    RMM_Free(r->rowHeights);
    r->rowHeights = nullptr;
    r->rowTableSize = 0;
    RMM_Free(r->mergedCellsRecord);
    r->mergedCellsRecord = nullptr;
    r->hasMergedCells = 0;
    r->mergeCount = 0;
}

}  // namespace

// Reads from the current position through the sheet's EOF and returns the bytes passed, headers
// included. It leaves the row heights, merge areas, row and column counts and page size in r. The
// widths in colWidths are in twentieths of the unit the writers take; XLS_ReadSheetBiff8 divides
// them after the page bands are set.
uint32_t XLS_ScanSheetBiff8(ExcelReader* r, OBJ_Object* h, int16_t* colWidths, uint16_t* colXfs, ExcelSheetEntry* sheet,
                            ExcelSharedStrings* strings) {
    FreeSheet(r);
    uint32_t bytes = 0, maxRow = 0, maxCol = 0, colLimit = 255;
    const char* name = sheet ? sheet->name : "";
    bool stopped = false;
    // Drawing records joined; the OBJ records counted, text boxes found by their ordinal.
    XLS_FreeSheetDrawing(r);
    uint32_t objects = 0;
    uint16_t previous = 0;
    bool inDrawing = false;  // the CONTINUE records after a drawing record are drawing data
    int32_t extending = -1;  // the merge area being extended
    uint16_t type = 0, length = 0;
    uint8_t body[65536];
    while (ReadHeader(h, &type, &length)) {
        bytes += 4u + length;
        if (type == kEof) {
            Skip(h, length);
            break;
        }
        if (LowType(type) == kBof) {
            // An embedded chart: read into the queue, its cells collected as the sheet is written.
            if (!Skip(h, length)) break;
            ++r->chartCount;
            bytes += XLS_ChartRead(r, h);
            continue;
        }
        // Outside view mode these records go on to the switch, which has no case for them, so they
        // are read and dropped.
        if (r->viewMode && IsPageSetupRecord(type)) {
            XLS_ReadPageSetupRecord(r, h, type, length, name);
            continue;
        }
        if (!ReadExact(h, body, length)) break;
        // Clears the bytes behind a short record, so that a read at a fixed offset finds zeros and
        // not the remains of the record before. The minimum keeps this inside the buffer: a record
        // of 65535 bytes leaves a single byte to clear.
        std::memset(body + length, 0, std::min<size_t>(16, sizeof body - length));
        // Row, column and XF index take six bytes, so a shorter record is no cell. After the scan
        // has stopped at a long empty stretch, later cells no longer widen the used range.
        const bool cell = !stopped && length >= 6;
        const uint16_t before = previous;
        // Charts and page setup records have left the loop above, so they do not count as the
        // record before.
        previous = type;
        inDrawing = type == 0xEC || (type == kContinue && inDrawing);
        if (inDrawing) {
            // A drawing record right after an OBJ that opens with type 0xF00D holds a text box.
            // The offset handed on is that of the record's header: with the header at 1000 and a
            // length of 8, the file now stands at 1012, and 1012 - 4 - 8 is 1000 again.
            if (type == 0xEC && before == 0x5D && length >= 4 && U16(body + 2) == 0xF00D)
                XLS_MeasureTextBox(r, objects, uint32_t(Position(h) - 4 - length));
            XLS_MeasureDrawingRecord(r, body, length, type == kContinue);
            continue;
        }
        if (type == 0x5D) {
            XLS_MeasureObject(r, body, length, &objects);
            continue;
        }
        switch (type) {
        case 0x0200:
            if (length >= 14) {
                // At most the rows a BIFF8 sheet can have.
                r->rowTableSize = std::min<uint32_t>(U32(body + 4), kMaxRows);
                RMM_Free(r->rowHeights);
                r->rowHeights = r->rowTableSize ? static_cast<uint16_t*>(RMM_Calloc(r->rowTableSize, 2)) : nullptr;
                if (!r->rowHeights) r->rowTableSize = 0;
                // Rows start at the default height, and a ROW record later replaces it. The
                // default must therefore have been read before DIMENSION, as it stands in the
                // file.
                for (uint32_t j = 0; j < r->rowTableSize; ++j) r->rowHeights[j] = r->defaultRowHeight;
                // DIMENSION gives the last column plus one, so columns below colLimit lie inside
                // the declared range. BLANK cells beyond it do not widen the sheet.
                colLimit = std::min<uint32_t>(U16(body + 10), 255);
            }
            break;
        case 0x0225:
            if (length >= 4) r->defaultRowHeight = U16(body + 2);
            break;
        case 0x0208:
            if (!stopped && length >= 14) {
                const uint32_t row = U16(body), height = U16(body + 6);
                if (row < r->rowTableSize) {
                    // maxRow is the last row found in use so far. With a limit of 100 and row 20
                    // the last used, a ROW record for row 121 leaves a gap of 101 and ends the
                    // measuring; the rows from 21 on are logged as removed. A limit of 0 turns
                    // this off.
                    if (r->maxEmptyRows && row > maxRow && row - maxRow > r->maxEmptyRows) {
                        r->rowCountForMessage = r->rowTableSize;
                        XLS_LogRemovedRows(uint16_t(maxRow + 1), r);
                        stopped = true;
                        break;
                    }
                    r->rowHeights[row] = uint16_t(height);
                    // Bit 0x20 marks a hidden row. It gets height 1, not 0, which keeps it apart
                    // from a row with no height set.
                    if (U16(body + 12) & 0x20) r->rowHeights[row] = 1;
                }
            }
            break;
        case 0x0006: case 0x0203: case 0x0204: case 0x0205: case 0x027E:
            if (cell) {
                const uint32_t row = U16(body), col = U16(body + 2);
                maxRow = std::max(maxRow, row), maxCol = std::max(maxCol, col);
                // Centring across a selection is treated as a merge: the cell opens an area of its
                // own size, and a blank cell with the same alignment, or a run of blanks, later
                // moves its right edge.
                if (Alignment(r, U16(body + 4)) == 6) {
                    AddArea(r, row, row, col, col);
                    // The index is taken after AddArea has counted the area. With a full table it
                    // names the last entry, which is the one AddArea has just overwritten.
                    extending = int32_t(std::min(r->mergeCount, kMergeAreas) - 1);
                }
            }
            break;
        case 0x00FD:
            if (cell && length >= 10) {
                const uint32_t row = U16(body), col = U16(body + 2);
                // Unlike the cells above, a text cell opens an area only when none is still
                // waiting for its right edge.
                if (Alignment(r, U16(body + 4)) == 6 && extending < 0) {
                    AddArea(r, row, row, col, col);
                    extending = int32_t(std::min(r->mergeCount, kMergeAreas) - 1);
                }
                // An index past the table, or a missing table, leaves s null. The loop then does
                // not run and the cell counts as empty.
                const uint32_t index = U32(body + 6);
                const ExcelString* s = strings && index < strings->unique ? strings->strings[index] : nullptr;
                bool visible = false;
                for (uint32_t i = 0; s && s->chars && i < s->count && !visible; ++i) {
                    const uint32_t ch = (s->flags & 1) ? static_cast<const uint16_t*>(s->chars)[i] : static_cast<const uint8_t*>(s->chars)[i];
                    visible = ch != ' ';
                }
                // A text of nothing but spaces does not widen the used range, so stray blanks far
                // out on the sheet add no rows or columns.
                if (visible) maxRow = std::max(maxRow, row), maxCol = std::max(maxCol, col);
            }
            break;
        case 0x0201:
            if (cell) {
                const uint32_t col = U16(body + 2), xf = U16(body + 4);
                if (extending >= 0 && Alignment(r, xf) == 6) {
                    // A value in column 2 centred across the selection, followed by a BLANK in
                    // column 3 with the same alignment, gives an area of columns 2 to 3. That
                    // BLANK also closes the area.
                    r->mergeAreas[extending][3] = uint16_t(col);
                    extending = -1;
                }
                // A blank cell may widen the sheet but does not lengthen it. One with borders and
                // no fill is passed over, and so are the blanks of sheets with 3000 rows or more.
                if (r->rowTableSize < 3000 && col < colLimit && (Filled(r, xf) || !Bordered(r, xf))) maxCol = std::max(maxCol, col);
            }
            break;
        case 0x00BE:
            if (cell) {
                // MULBLANK holds the row, the first column, two bytes for each XF and the last
                // column. For columns 3 to 6 the length is 14, so n = (14 - 6) / 2 = 4 and last =
                // 3 + 4 - 1 = 6.
                const uint32_t row = U16(body), first = U16(body + 2), n = (length - 6) / 2;
                const uint32_t last = first + (n ? n - 1 : 0);
                // A run that starts in the first column is recorded as one area over its whole
                // width. Its row counts as used if one of its cells has a bottom border or a fill.
                if (first == 0) {
                    AddArea(r, row, row, 0, std::min<uint32_t>(last, 255));
                    for (uint32_t i = 0; i < n; ++i)
                        if (BottomBorder(r, U16(body + 4 + 2 * i)) || Filled(r, U16(body + 4 + 2 * i))) maxRow = std::max(maxRow, row);
                } else {
                    for (uint32_t i = 0; i < n; ++i) {
                        const uint32_t col = first + i, xf = U16(body + 4 + 2 * i);
                        // The used range grows by one column at a time, and only from a cell right
                        // beside it. With maxCol at 2 and a run over columns 3 to 5 centred across
                        // the selection, maxCol goes to 3, 4 and 5, and the open area then ends at
                        // column 5. A gap in the run stops this growth.
                        if (col == maxCol + 1 && Alignment(r, xf) == 6) ++maxCol;
                        if (col == maxCol + 1 && Filled(r, xf)) maxCol = col, maxRow = std::max(maxRow, row);
                        if (RightBorder(r, xf)) maxCol = std::max(maxCol, std::min<uint32_t>(col, 255));
                    }
                    if (extending >= 0) {
                        r->mergeAreas[extending][3] = uint16_t(maxCol);
                        extending = -1;
                    }
                }
            }
            break;
        case 0x00BD:
            // MULRK ends with its last column, whatever the number of values between, so it is
            // read from the end of the record.
            if (cell) maxRow = std::max<uint32_t>(maxRow, U16(body)), maxCol = std::max<uint32_t>(maxCol, U16(body + length - 2));
            break;
        case 0x00E5:
            if (!stopped && length >= 2) {
                // The areas the body holds, the count bounded by its bytes.
                const uint32_t count = std::min<uint32_t>(U16(body), (length - 2) / 8u);
                RMM_Free(r->mergedCellsRecord);
                // The copy keeps the record's layout, a two-byte count and then eight bytes for
                // each area, but with the bounded count. Eight zero bytes follow the last area.
                r->mergedCellsRecord = static_cast<uint8_t*>(RMM_Calloc(2 + 8 * size_t(count) + 8, 1));
                if (!r->mergedCellsRecord) break;
                r->mergedCellsRecord[0] = uint8_t(count), r->mergedCellsRecord[1] = uint8_t(count >> 8);
                std::memcpy(r->mergedCellsRecord + 2, body + 2, 8 * size_t(count));
                r->hasMergedCells = count > 0;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* a = body + 2 + 8 * i;
                    AddArea(r, U16(a), U16(a + 2), U16(a + 4), U16(a + 6));
                    maxRow = std::max<uint32_t>(maxRow, U16(a + 2)), maxCol = std::max<uint32_t>(maxCol, std::min<uint32_t>(U16(a + 6), 255));
                }
            }
            break;
        case 0x007D:
            if (length >= 10) {
                // Column numbers are held to 255, the last entry of both tables, so a record that
                // names column 256 as its last does not write past them.
                const uint32_t first = std::min<uint32_t>(U16(body), 255), last = std::min<uint32_t>(U16(body + 2), 255);
                const bool hidden = U16(body + 8) & 1;
                for (uint32_t j = first; j <= last; ++j) {
                    // Widths are stored in 1/256 of a character, and 0.078125 is 20 / 256. With a
                    // charWidth of 6, a width of 2560 (ten characters) gives 2560 * 6 * 0.078125 =
                    // 1200. Hidden columns get width 0.
                    colWidths[j] = hidden ? 0 : int16_t(std::clamp(U16(body + 4) * double(r->charWidth) * 0.078125, 0.0, 32767.0));
                    colXfs[j] = U16(body + 6);
                }
            }
            break;
        case 0x0055:
            // This sets the 256 columns at once, so it must come before the COLINFO records, whose
            // widths it would otherwise replace.
            if (length >= 2) Widths(colWidths, (U16(body) + r->charExtra) * double(r->charWidth) * 20);
            break;
        case 0x007F:
            // A picture of this size runs on in CONTINUE records of 8212 bytes, which are passed
            // over here. The first record that does not match is given back by seeking to its
            // header, so that the outer loop reads it as usual.
            if (length == 8220) {
                uint16_t t2 = 0, l2 = 0;
                for (;;) {
                    const int64_t at = Position(h);
                    if (!ReadHeader(h, &t2, &l2)) break;
                    if (t2 != kContinue || l2 != 8212) {
                        Seek(h, at);
                        break;
                    }
                    bytes += 4u + l2;
                    if (!Skip(h, l2)) break;
                }
            }
            break;
        default: break;
        }
    }
    // The shapes' anchors extend the used range.
    XLS_ReadSheetDrawing(r, &maxRow, &maxCol);
    // The printable page: the paper less its margins.
    ExcelPageSetup plain;
    XLS_PageSetupInit(&plain);
    const ExcelPageSetup* p = r->viewMode ? XLS_PageSetupOf(r, name) : &plain;
    // Margins wider than the paper give a negative size. The clamp only keeps the conversion to
    // int32_t defined; XLS_PageBands raises small or negative sizes to 1440.
    r->pageWidth = int32_t(std::clamp(p->paperWidth - p->leftMargin - p->rightMargin, -1e6, 1e6));
    r->pageHeight = int32_t(std::clamp(p->paperHeight - p->topMargin - p->bottomMargin, -1e6, 1e6));
    r->pageOrder = p->pagesLeftToRight;
    r->rowCountForMessage = maxRow + 1;
    // Columns past the 256-entry tables are not written.
    maxCol = std::min<uint32_t>(maxCol, kColumns - 1);
    maxRow = std::min<uint32_t>(maxRow, kMaxRows - 1);
    // Page-layout mode too counts the last row and column: taken as counts they were lost.
    r->colCount = uint16_t(maxCol + 1);
    r->rowCount = maxRow + 1;
    return bytes;
}

// Turns a page number into its row band and column band. With 3 row bands and 2 column bands, page
// 4 is row band 1, column band 1 when pages run down first (4 % 3 and 4 / 3), and row band 2,
// column band 0 when they run across first (4 / 2 and 4 % 2). The divisors are break counts plus
// one, so they cannot be zero.
void XLS_PageBandOf(const ExcelReader* r, uint32_t page, uint32_t* rowBand, uint32_t* colBand) {
    const uint32_t rows = r->pageBreaksDown + 1u, cols = r->pageBreaksAcross + 1u;
    *rowBand = r->pageOrder ? page / cols : page % rows;
    *colBand = r->pageOrder ? page % cols : page / rows;
    *rowBand = std::min<uint32_t>(*rowBand, kPageBands - 1);
    *colBand = std::min<uint32_t>(*colBand, kPageBands - 1);
}

// Cuts the sheet into bands that fit the page and returns the first row band that repeats the
// title rows, or 0 for none. In pageExtents, entries 0 and 1 are a row band's first and last row,
// 2 and 3 a column band's columns; the two halves share an index but not a meaning. It must run
// while colWidths still has the scan's units, those of pageWidth.
uint32_t XLS_PageBands(ExcelReader* r, const int16_t* colWidths, int32_t pageWidth, int32_t pageHeight) {
    // The print settings have 32 entries; sheets past the last share entry 31.
    const uint32_t s = std::min<uint32_t>(r->pageSheet, 31);
    const uint16_t* area = r->printAreas[s];
    const uint16_t* titles = r->titleRows[s];
    const bool hasArea = area[1] != 0 && area[3] != 0, hasTitles = titles[3] != 0;
    // Rows outside the height table or past the used range count with the default height.
    const auto height = [&](uint32_t row) -> int32_t {
        return r->rowHeights && row < r->rowTableSize && row < r->rowCountForMessage ? r->rowHeights[row] : r->defaultRowHeight;
    };
    int32_t titleHeight = 0;
    if (hasTitles)
        for (uint32_t j = titles[0]; j <= titles[1] && j < kMaxRows; ++j) titleHeight += height(j);
    pageWidth = std::max(pageWidth, 1440), pageHeight = std::max(pageHeight, 1440);
    // Column bands.
    uint32_t first = hasArea ? area[2] : 0;
    if (hasArea) r->colCount = uint16_t(std::min<uint32_t>(area[3] + 1u, kColumns));
    uint32_t bands = 0;
    int32_t sum = 0;
    r->pageExtents[0][2] = uint16_t(first);
    for (uint32_t j = first; j < r->colCount; ++j) {
        // The test on sum lets a column wider than the page stand in a band of its own instead of
        // leaving an empty band before it. For a page of 9000 and columns of 4000, columns 0 and 1
        // fill band 0 (8000) and column 2 opens band 1.
        if (sum + colWidths[j] > pageWidth && sum > 0) {
            // Bands past the last entry join it.
            if (bands + 1 < kPageBands) {
                r->pageExtents[bands][3] = uint16_t(j - 1);
                ++bands;
                r->pageExtents[bands][2] = uint16_t(j);
            }
            sum = 0;
        }
        sum += colWidths[j];
    }
    r->pageExtents[bands][3] = uint16_t(r->colCount ? r->colCount - 1 : 0);
    r->pageBreaksAcross = uint16_t(bands);
    // Row bands.
    uint32_t start = hasArea ? area[0] : 0;
    if (hasArea) r->rowCount = std::min<uint32_t>(area[1] + 1u, kMaxRows);
    // A page with printed headings gives their row its 255 twips.
    const int32_t headings = XLS_PageSetupOf(r, PageSheetName(r))->printHeadings ? 255 : 0;
    sum = headings;
    // With the print area below the title rows, the titles are written above the first band too,
    // so their height is taken from it. XLS_ReadSheetBiff8 makes the same test as areaBelowTitles,
    // and the two must agree.
    if (hasTitles && hasArea && titles[1] < start) sum += titleHeight;
    // A print area that begins inside the title rows is moved up to the first of them, so that the
    // titles are complete on the first page.
    if (hasTitles && hasArea && start >= titles[0] && start <= titles[1]) start = titles[0];
    uint32_t firstTitleBand = 0;
    bands = 0;
    r->pageExtents[0][0] = uint16_t(start);
    for (uint32_t j = start; j < r->rowCount; ++j) {
        const int32_t h = height(j);
        // In the last band there is no further break, and the remaining rows join it.
        if (sum + h > pageHeight && sum > 0 && bands + 1 < kPageBands) {
            uint32_t next = j;
            // A band starting inside the title rows starts after them.
            if (hasTitles && next >= titles[0] && next <= titles[1]) next = titles[1] + 1u;
            r->pageExtents[bands][1] = uint16_t(j - 1);
            ++bands;
            r->pageExtents[bands][0] = uint16_t(next);
            sum = headings;
            // Bands after the title rows start with the titles' height already used. With a page
            // height of 10000, no headings, rows of 500 and row 0 as title, band 0 holds rows 0 to
            // 19, while band 1 has room for 19 rows of its own, 20 to 38.
            if (hasTitles && next > titles[1]) {
                sum += titleHeight;
                if (!firstTitleBand) firstTitleBand = bands;
            }
            j = next;
            if (j >= r->rowCount) break;
        }
        // The height is looked up again because j may have moved past the title rows since h was
        // taken.
        sum += height(j);
    }
    r->pageExtents[bands][1] = uint16_t(r->rowCount ? r->rowCount - 1 : 0);
    r->pageBreaksDown = uint16_t(bands);
    return firstTitleBand;
}

// Scans the sheet once, then rereads it from its start for each page, and twice for a page that
// repeats title rows. The file must stand behind the sheet's BOF, and is left behind its EOF.
// Outside view mode there are no page breaks, so the page loop runs once.
int32_t XLS_ReadSheetBiff8(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet, ExcelSharedStrings* strings) {
    auto* colWidths = static_cast<int16_t*>(RMM_Calloc(kColumns, sizeof(int16_t)));
    auto* colXfs = static_cast<uint16_t*>(RMM_Calloc(kColumns, sizeof(uint16_t)));
    if (!colWidths || !colXfs) {
        RMM_Free(colWidths);
        RMM_Free(colXfs);
        // The sheet is passed over even on failure, so that the caller can go on with what follows
        // it.
        XLS_SkipSubstream(h);
        return -1;
    }
    XLS_RecBufReset(r->records);
    r->defaultRowHeight = 0;
    r->colCount = 0;
    r->nextRow = 0;
    r->pageBreaksAcross = r->pageBreaksDown = 0;
    r->pageIndex = 0;
    r->writingTitleRows = 0;
    r->pageSheet = 0;
    for (const ExcelSheetEntry* e = r->sheets; e && e != sheet; e = e->next) ++r->pageSheet;
    if (!sheet) r->pageSheet = 0;
    const int64_t start = Position(h);
    XLS_ScanSheetBiff8(r, h, colWidths, colXfs, sheet, strings);
    const int64_t end = Position(h);
    const char* name = sheet ? sheet->name : "";
    uint32_t titleBand = 0;
    if (r->viewMode) {
        XLS_EmitPageSetup(r, name);
        titleBand = XLS_PageBands(r, colWidths, r->pageWidth, r->pageHeight);
    }
    // This must wait until the bands are set, since they compare widths with the page in the
    // larger unit. A width of 1200 becomes 60 here.
    for (uint32_t j = 0; j < kColumns; ++j) colWidths[j] = int16_t(colWidths[j] / 20);
    Title(r, sheet);
    bool written = false, firstPass = true;
    const uint32_t rowBands = r->pageBreaksDown + 1u, pages = rowBands * (r->pageBreaksAcross + 1u);
    const uint32_t s = std::min<uint32_t>(r->pageSheet, 31);
    const bool areaBelowTitles = r->printAreas[s][1] && r->printAreas[s][3] && r->titleRows[s][3] &&
                                 r->printAreas[s][0] > r->titleRows[s][1];
    for (uint32_t p = 0; p < pages; ++p) {
    r->pageIndex = uint16_t(p);
    if (r->viewMode) {
        uint32_t rowBand = 0, colBand = 0;
        XLS_PageBandOf(r, p, &rowBand, &colBand);
        // titleBand is 0 when no band repeats the titles, so the first test also keeps them off
        // such sheets. The second adds them to the first page when the print area begins below
        // them.
        r->writingTitleRows = (titleBand && rowBand >= titleBand) || areaBelowTitles;
        XLS_ColumnHeadingRow(r, name, colWidths, r->pageExtents[colBand][2], r->pageExtents[colBand][3]);
    }
    for (;;) {
    // The row counter and the shape counter start over because the sheet is read again from its
    // first record.
    r->nextRow = r->writingTitleRows ? r->titleRows[s][0] : 0;
    r->shapeCounter = 0;
    XLS_RecBufReset(r->records);
    if (Seek(h, start)) {
        bool content = false, sawRow = false, cells = false;
        uint16_t type = 0, length = 0;
        // A block ends at its DBCELL, or where a ROW follows cells (writers that leave
        // DBCELL out still group rows so).
        const auto endBlock = [&] {
            // A block of ROW and BLANK records alone is dropped without being written; those rows
            // are left to a later block or to the trailing rows.
            if (content) {
                XLS_WriteRowBlockBiff8(r, colWidths, colXfs, strings);
                written = true;
            }
            XLS_RecBufReset(r->records);
            content = cells = false;
        };
        while (ReadHeader(h, &type, &length)) {
            if (type == kEof) {
                Skip(h, length);
                break;
            }
            switch (type) {
            case 0x00D7:
                if (!Skip(h, length)) goto done;
                endBlock();
                break;
            case kBof: case 0x0809:
                if (!Skip(h, length)) goto done;
                // The scan has already read the embedded charts, so here their records are passed
                // over.
                XLS_SkipSubstream(h);
                break;
            case 0x005D:
                // The cells before an object in the file are written before it, as a row
                // block's DBCELL would have them: a chart then draws the values it names.
                if (content) {
                    XLS_WriteRowBlockBiff8(r, colWidths, colXfs, strings);
                    written = true;
                    XLS_RecBufReset(r->records);
                    // cells stays set, so a ROW record that comes next still ends the block.
                    content = false;
                }
                XLS_DrawingObject(r, h, length, colWidths);
                break;
            case 0x0014: case 0x0015:
                // Headers and footers once, on the first page.
                if (firstPass) XLS_ReadPageSetupRecord(r, h, type, length, name);
                else if (!Skip(h, length)) goto done;
                break;
            case 0x0006: case 0x00BD: case 0x00BE: case 0x00FD: case 0x0203: case 0x0204: case 0x0205: case 0x0207: case 0x027E:
                if (XLS_RecBufRead(r->records, h, type, length) < 0) goto done;
                // content means that the block has something to write, cells that a following ROW
                // starts a new block. BLANK sets just the second.
                content = cells = true;
                break;
            case 0x0201:
                if (XLS_RecBufRead(r->records, h, type, length) < 0) goto done;
                cells = true;
                break;
            case 0x0208:
                if (cells) endBlock();
                if (XLS_RecBufRead(r->records, h, type, length) < 0) goto done;
                sawRow = true;
                break;
            default:
                if (!Skip(h, length)) goto done;
            }
        }
    done:
        // A last block without its DBCELL is written too.
        if (content && sawRow) {
            XLS_WriteRowBlockBiff8(r, colWidths, colXfs, strings);
            written = true;
        }
        // Fills in the rows after the last one written. The title pass leaves this out, because
        // the page's own rows are still to come.
        if (r->rowCount >= 2 && r->nextRow < r->rowCount && written && !r->writingTitleRows)
            XLS_WriteTrailingRows(r, colWidths, colXfs, true);
    }
    firstPass = false;
    if (!r->writingTitleRows) break;
    // The title rows are written; the same page again for its own rows.
    r->writingTitleRows = 0;
    }
    // The break goes between pages; after the last one SheetEnd closes the section instead.
    if (written && p + 1 < pages) EndWords(r, true);
    }
    // The last page may have stopped early on a failed read, so the file is moved at least to the
    // end the scan found.
    Seek(h, std::max(end, Position(h)));
    if (written) SheetEnd(r);
    XLS_TokFlush(r->tokens);
    XLS_RecBufReset(r->records);
    FreeSheet(r);
    XLS_FreeSheetDrawing(r);
    RMM_Free(colWidths);
    RMM_Free(colXfs);
    return 0;
}

// With a single pass there is no measuring: the row and column counts come from DIMENSION, and
// widths and heights apply from the record that sets them. The widths go straight into the
// writers' unit, with no division by 20 at the end.
int32_t XLS_ReadSheetBiff5(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet) {
    auto* colWidths = static_cast<int16_t*>(RMM_Calloc(kColumns, sizeof(int16_t)));
    auto* colXfs = static_cast<uint16_t*>(RMM_Calloc(kColumns, sizeof(uint16_t)));
    if (!colWidths || !colXfs) {
        RMM_Free(colWidths);
        RMM_Free(colXfs);
        XLS_SkipSubstream(h);
        return -1;
    }
    FreeSheet(r);
    XLS_RecBufReset(r->records);
    r->defaultRowHeight = 0;
    r->colCount = 0;
    r->nextRow = 0;
    r->rowCount = 0;
    Title(r, sheet);
    bool content = false, written = false, objects = false;
    uint32_t* colours = nullptr;
    uint32_t colourCount = 0, objectRow = 0, objectColumn = 0;
    uint16_t type = 0, length = 0;
    uint8_t body[64];
    // BIFF5 cell records go into the block under their BIFF8 types.
    auto store = [&](uint16_t as) { return XLS_RecBufRead(r->records, h, as, length) >= 0; };
    bool cells = false;
    // As in BIFF8: a block ends at its DBCELL or where a ROW follows cells.
    const auto endBlock = [&] {
        if (content) {
            XLS_WriteRowBlockBiff5(r, colWidths, colXfs);
            written = true;
        }
        XLS_RecBufReset(r->records);
        content = cells = false;
    };
    while (ReadHeader(h, &type, &length)) {
        const uint16_t t = LowType(type);
        if (t == kEof) {
            Skip(h, length);
            break;
        }
        bool ok = true;
        switch (t) {
        case 0x00:
            // The BIFF5 record has two-byte row numbers, so eight bytes hold the four limits. The
            // rest of a longer record is skipped to keep the file at a record boundary.
            if (length < 8 || !ReadExact(h, body, 8) || !Skip(h, length - 8)) {
                ok = false;
                break;
            }
            r->rowTableSize = std::min<uint32_t>(U16(body + 2), kMaxRows);
            r->rowCountForMessage = r->rowTableSize;
            RMM_Free(r->rowHeights);
            r->rowHeights = r->rowTableSize ? static_cast<uint16_t*>(RMM_Calloc(r->rowTableSize, 2)) : nullptr;
            if (!r->rowHeights) r->rowTableSize = 0;
            for (uint32_t j = 0; j < r->rowTableSize; ++j) r->rowHeights[j] = r->defaultRowHeight;
            r->colCount = uint16_t(std::min<uint32_t>(U16(body + 6), 255));
            r->rowCount = r->rowTableSize;
            break;
        // Blank cells, here and in 0xBE, mark the block as having cells but give it no content, so
        // a block with nothing else is not written.
        case 0x01: ok = store(0x0201), cells = true; break;
        case 0x03: ok = store(0x0203), content = cells = true; break;
        case 0x04: ok = store(0x0004), content = cells = true; break;
        case 0x05: ok = store(0x0205), content = cells = true; break;
        case 0x06: ok = store(0x0006), content = cells = true; break;
        case 0x07: ok = store(0x0207), content = cells = true; break;
        case 0x7E: ok = store(0x027E), content = cells = true; break;
        case 0xBD: ok = store(0x00BD), content = cells = true; break;
        case 0xD6: ok = store(0x00D6), content = cells = true; break;
        case 0xBE: ok = store(0x00BE), cells = true; break;
        case 0x08:
            if (cells) endBlock();
            ok = store(0x0208);
            break;
        case 0xD7:
            ok = Skip(h, length);
            endBlock();
            break;
        case 0x09:
            ok = Skip(h, length);
            XLS_SkipSubstream(h);
            break;
        case 0x25:
            if (length >= 2 && ReadExact(h, body, 2)) r->defaultRowHeight = U16(body), ok = Skip(h, length - 2);
            else ok = false;
            break;
        case 0x55:
            if (length >= 2 && ReadExact(h, body, 2)) Widths(colWidths, U16(body) * double(r->charWidth)), ok = Skip(h, length - 2);
            else ok = false;
            break;
        case 0x7D:
            if (length >= 10 && ReadExact(h, body, 10)) {
                const uint32_t first = std::min<uint32_t>(U16(body), 255), last = std::min<uint32_t>(U16(body + 2), 255);
                for (uint32_t j = first; j <= last; ++j) {
                    // A width of 2560 with a charWidth of 6 gives 2560 * 6 / 256 = 60, the value
                    // that BIFF8 reaches after its division by 20.
                    colWidths[j] = (U16(body + 8) & 1) ? 0 : int16_t(std::clamp(U16(body + 4) * double(r->charWidth) / 256, 0.0, 32767.0));
                    colXfs[j] = U16(body + 6);
                }
                ok = Skip(h, length - 10);
            } else {
                ok = false;
            }
            break;
        case 0x5D: {
            // Objects take the built-in BIFF5 colours, not the workbook's palette.
            if (!colours) colours = XLS_ColourTableBiff5(nullptr, nullptr, &colourCount);
            if (XLS_DrawingObjectBiff5(r, h, length, colWidths, colours, colourCount, &objectRow, &objectColumn)) objects = true;
            break;
        }
        default: ok = Skip(h, length);
        }
        // A failed read ends the sheet but not the function: the cells gathered so far are still
        // written below.
        if (!ok) break;
    }
    if (content) {
        XLS_WriteRowBlockBiff5(r, colWidths, colXfs);
        written = true;
    }
    RMM_Free(colours);
    // Rows down to the lowest object, so that the objects have a page to stand on.
    if (objects && r->rowCount < objectRow + 1) {
        // Writing goes on after the last row that DIMENSION declared. With 10 rows and the lowest
        // object in row 14, nextRow is 10 and rowCount becomes 15, so rows 10 to 14 are added.
        r->nextRow = r->rowCount;
        r->rowCount = std::min<uint32_t>(objectRow + 1, kMaxRows);
        if (!written) r->colCount = uint16_t(objectColumn);
        XLS_WriteTrailingRows(r, colWidths, colXfs, false);
        EndWords(r, false);
    }
    if (written) {
        EndWords(r, false);
        SheetWord(r->tokens, Id("sect"));
        SheetWord(r->tokens, Id("sbkpage"));
    }
    XLS_TokFlush(r->tokens);
    XLS_RecBufReset(r->records);
    FreeSheet(r);
    RMM_Free(colWidths);
    RMM_Free(colXfs);
    return 0;
}

// Pocket workbooks: one-byte records whose lengths the reader knows; rows by their ROW heights.
namespace {

// Works out the full length of a cell record from its fixed part, which the caller must have read.
// For type 4 the characters follow at one or two bytes each: a count of 5 in the wide form gives 7
// + 5 * 2 = 17. Type 6 adds the byte count held at offset 14. An unknown type returns 0 and leaves
// headLength unset.
uint32_t PocketCellBody(uint8_t type, const uint8_t* head, bool wide, int32_t* headLength) {
    switch (type) {
    case 1: *headLength = 5; return 5;
    case 3: *headLength = 13; return 13;
    case 4: *headLength = 7; return 7u + uint32_t(U16(head + 5)) * (wide ? 2 : 1);
    case 5: *headLength = 7; return 7;
    case 6: *headLength = 16; return 16u + U16(head + 14);
    default: return 0;
    }
}

}  // namespace

void XLS_AddPocketRow(ExcelReader* r, uint32_t row, uint32_t height, uint32_t, uint32_t) {
    if (!r->rowHeights || row >= r->rowTableSize) return;
    // The cap keeps a height apart from 0xFFFF, with which the scan marks the rows that had no
    // height record.
    r->rowHeights[row] = uint16_t(std::min<uint32_t>(height, 0x7FFF));
}

// Gathers the whole sheet in r->records, not block by block, and returns 1 if there is something
// to write. The heights, widths and counts are then complete before XLS_WritePocketRows runs.
int32_t XLS_ScanPocketSheet(ExcelReader* r, OBJ_Object* h, int16_t* colWidths, uint16_t* colXfs) {
    const bool wide = r->biffVersion >= 0x0100;
    XLS_RecBufReset(r->records);
    r->defaultRowHeight = 210;
    // The default column: 1,440 in the 1/256-character unit of COLINFO.
    Widths(colWidths, std::floor(1440 * double(r->charWidth) / 256));
    std::memset(colXfs, 0, kColumns * sizeof(uint16_t));
    RMM_Free(r->rowHeights);
    r->rowTableSize = kMaxRows;
    r->rowHeights = static_cast<uint16_t*>(RMM_Calloc(kMaxRows, 2));
    if (!r->rowHeights) r->rowTableSize = 0;
    for (uint32_t j = 0; j < r->rowTableSize; ++j) r->rowHeights[j] = 0xFFFF;
    uint32_t maxRow = 0, maxCol = 0;
    bool content = false;
    uint8_t type = 0;
    uint8_t b[64];
    // The type byte comes with no length, so a case has to consume exactly its record's body; one
    // byte too few or too many and cell data would be taken for a type.
    while (ReadExact(h, &type, 1) && type != kEof) {
        if (type == 1 || type == 3 || type == 4 || type == 5 || type == 6) {
            // The fixed part first, then the record whole into the block.
            const int64_t at = Position(h);
            if (!ReadExact(h, b, type == 6 ? 16 : type == 1 ? 5 : 7)) break;
            int32_t head = 0;
            const uint32_t n = PocketCellBody(type, b, wide, &head);
            // The length must fit the 16 bits that XLS_RecBufRead takes, so a longer record ends
            // the scan.
            if (!Seek(h, at) || n == 0 || n > 0xFFFF || XLS_RecBufRead(r->records, h, type, uint16_t(n)) < 0) break;
            // Type 1, the blank cell, is kept in the block but neither widens the used range nor
            // makes the sheet worth writing.
            if (type != 1) {
                content = true;
                maxRow = std::max<uint32_t>(maxRow, U16(b)), maxCol = std::max<uint32_t>(maxCol, b[2]);
            }
            continue;
        }
        bool ok = true;
        switch (type) {
        case 7:
            // The count byte is consumed here and the characters alone go into the block, two
            // bytes for each: a count of 5 stores 10 bytes.
            ok = ReadExact(h, b, 1) && XLS_RecBufRead(r->records, h, 7, uint16_t(2 * b[0])) >= 0;
            content = true;
            break;
        case 8:
            ok = ReadExact(h, b, 8);
            // The wide form already has its heights in twentieths, while the older one is
            // multiplied up: 12 becomes 240.
            if (ok) XLS_AddPocketRow(r, U16(b), wide ? U16(b + 2) : U16(b + 2) * 20u, U16(b + 4), U16(b + 6));
            break;
        case 9: XLS_SkipSubstream(h); break;
        case 0x1D: case 0x41: ok = Skip(h, 9); break;
        case 0x25:
            ok = ReadExact(h, b, 4);
            if (ok) r->defaultRowHeight = U16(b + 2);
            break;
        case 0x3E: ok = Skip(h, wide ? 5 : 3); break;
        case 0x55:
            ok = ReadExact(h, b, 6);
            if (ok) Widths(colWidths, U16(b + 2) * double(r->charWidth) / 256);
            break;
        case 0x7D:
            if (!wide) {
                ok = ReadExact(h, b, 6);
                if (ok && b[0] < kColumns) {
                    // The older form sets one column for each record and counts in eighths of a
                    // character: 80 with a charWidth of 6 gives 60. The wide form below sets a
                    // range of columns in 1/256 of a character, where 2560 gives the same 60.
                    colWidths[b[0]] = int16_t(std::clamp(U16(b + 2) * double(r->charWidth) / 8, 0.0, 32767.0));
                    colXfs[b[0]] = U16(b + 4);
                }
            } else {
                ok = ReadExact(h, b, 9);
                if (ok)
                    for (uint32_t j = std::min<uint32_t>(U16(b), 255); j <= std::min<uint32_t>(U16(b + 2), 255); ++j) {
                        colWidths[j] = int16_t(std::clamp(U16(b + 4) * double(r->charWidth) / 256, 0.0, 32767.0));
                        colXfs[j] = U16(b + 6);
                    }
            }
            break;
        default: break;
        }
        if (!ok) break;
    }
    // The last row's index becomes a count, so a sheet with one value in row 0 has one row, while
    // a sheet without content has none.
    r->rowCount = content ? std::min<uint32_t>(maxRow, kMaxRows - 1) + 1 : 0;
    r->colCount = uint16_t(content ? std::min<uint32_t>(maxCol, 255) + 1 : 0);
    return content ? 1 : 0;
}

int32_t XLS_ReadPocketSheet(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet) {
    auto* colWidths = static_cast<int16_t*>(RMM_Calloc(kColumns, sizeof(int16_t)));
    auto* colXfs = static_cast<uint16_t*>(RMM_Calloc(kColumns, sizeof(uint16_t)));
    if (!colWidths || !colXfs) {
        RMM_Free(colWidths);
        RMM_Free(colXfs);
        return -1;
    }
    Title(r, sheet);
    r->nextRow = 0;
    // A sheet without content still keeps its title, which is written before the scan. nextRow is
    // reset first so that the rows start from the top.
    if (XLS_ScanPocketSheet(r, h, colWidths, colXfs)) XLS_WritePocketRows(r, colWidths, colXfs);
    XLS_TokFlush(r->tokens);
    XLS_RecBufReset(r->records);
    FreeSheet(r);
    RMM_Free(colWidths);
    RMM_Free(colXfs);
    return 0;
}
