// The Excel workbook reader's records: the reader, its sheet list, the shared strings, the
// record buffer of one row block and the token buffer.
//
// Ownership: the reader owns every table, the shared strings and the token buffer, and holds
// its own reference on the workbook stream. The state of a read across CONTINUE records is the
// reader's, so two readers never share it.
#pragma once

#include "escher.h"

#include "os/gdi.h"
#include "vx/etx_token.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>

namespace txt::xls {

inline constexpr uint32_t kPocketFormat = 0x32190000;
inline constexpr int32_t kTokens = 2000;
inline constexpr int32_t kSheetName = 32;
inline constexpr uint32_t kRecEntry = 8;
inline constexpr uint16_t kBof = 9, kEof = 10, kContinue = 0x3C, kFilePass = 0x2F, kBoundSheet = 0x85, kSst = 0xFC,
                           kFont = 0x31, kPalette = 0x92, kXf = 0xE0, kFormat5 = 0x1E, kFormat8 = 0x041E,
                           kName = 0x18, kGridlines = 0x2B, kCountry = 0x8C;

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
// The type of the BIFF5 and Pocket loops: the low byte, with 0x1000 when the high byte is 0x10.
inline uint16_t LowType(uint16_t t) { return uint16_t((t & 0xFF) + ((t >> 8) == 0x10 ? 0x1000 : 0)); }

// The pointers first: an entry takes 24 bytes, not 32 (a sheet's table holds 100,000 of them).
struct ExcelString {
    void* chars;
    uint16_t* runs;  // runCount pairs {first character, font}
    uint16_t count;  // characters
    uint8_t flags;   // bit 0 16-bit characters, bit 2 phonetic data, bit 3 rich runs
    uint8_t ownChars;  // 1: chars is a block of its own, else it lies in the table's text blocks
                       // or in the stream held in memory
    uint16_t runCount;
};
static_assert(sizeof(ExcelString) == 24);

// The entries lie in one block behind the pointers, and short texts in shared text blocks:
// a sheet's 100,000 strings would otherwise be 200,000 small blocks. An 8-bit text inside its
// record is not copied when the stream is held in memory.
struct ExcelSharedStrings {
    uint32_t total, unique;
    ExcelString** strings;
    void* texts;        // the text blocks, linked through their first bytes
    uint32_t textUsed;  // bytes taken of the newest block
};

// One row block's records: bodies from offset 4 upward, an index of {type, offset, length}
// growing downward from the end (10,000 entries at first). The block grows when a row block does not fit.
struct BiffRecordBuffer {
    uint8_t* block;
    uint32_t size;   // bytes of block
    uint32_t slots;  // index entries the block has room for
    uint32_t slot;   // the last entry written; slots when none
    uint32_t used;   // bytes of bodies stored
};

// A read that may run across CONTINUE records.
struct Continued {
    int64_t end;  // stream offset where the record being read ends
    bool inRecord;
};

struct ExcelTokenBuffer {
    void* source;
    int32_t count;
    int32_t unicodeText;
    int32_t flushes;
    uint16_t currentFont;
    uint16_t fontCount;
    uint8_t* fontCharsets;
    uint16_t cellWidth;  // the cell being written, in points; 0 when not known
    // The font words written last: the font index + 1 (0 none), the flush they went out
    // in and the count after them. A cell of the font in force needs no words of its own.
    int32_t selectedFont;
    int32_t selectedFlushes;
    int32_t selectedEnd;
    // Likewise what a cell's alignment words set (alignment, wrap, shrink, orientation,
    // indents): the flush and count after the last of them, a bit for each value known.
    int32_t alignFlushes;
    int32_t alignEnd;
    uint32_t alignKnown;
    int32_t alignValues[6];
    EtxToken tokens[kTokens];
};

inline constexpr int32_t kFonts = 512;

// Entry i holds font index i's FONT body as read; BIFF has no index 4, which holds a built-in
// 10-point Arial unless the workbook is a Pocket one.
struct ExcelFontEntry {
    uint16_t length;
    bool flagged;   // a BIFF8 body: a flags byte stands before the name
    bool narrowed;  // a 16-bit name made 8-bit in place when the table was written
    uint8_t* body;
    char* variants[6];  // the names written for the charset variants
};

struct ExcelFontTable {
    uint32_t count;
    bool pocket, pocketWide;  // pocketWide: 16-bit names (version 0x0100 on)
    ExcelFontEntry entries[kFonts];
};

struct ExcelXfEntry {
    uint16_t length;
    uint8_t* body;
};

// XF index k is the k-th XF record of the globals.
struct ExcelXfTable {
    uint32_t count;
    uint32_t capacity;
    ExcelXfEntry* entries;
};

// Number formats: a compiled section holds codes of one byte each (0x80 + n starts a literal
// run of n bytes; placeholders, the point, `@`, `*` and `_` with their byte, `e`, and the date
// and time codes 1 to 24 and A, P, a, p).
struct ExcelFormatSection {
    ExcelFormatSection* next;
    uint32_t hasExponent, isFraction, isDate, isPercent;
    uint16_t intDigits, fracDigits;
    uint16_t colour;  // 0xFFFF: none
    double threshold;
    uint8_t condition;  // 0 always, 1 never (text), then pairs <, >, =, >=, <=, <> (even: written)
    int16_t codeLength;
    uint8_t code[256];
    uint8_t scaleCommas;
    uint8_t denominatorDigits;  // placeholders after the "/" of a fraction
    // What the rendering asks of the codes, worked out once when the section is compiled:
    // every value of a sheet goes through the same few sections.
    uint8_t hasAmPm;          // an AM/PM or A/P code
    uint8_t zeroMode;         // digits laid out from the left (no `#`, a leading `0`, "0.0" or `%`)
    uint8_t accounting;       // the codes open with the accounting form `_(` "$" `* `
    uint8_t groupingCodes;    // a literal comma before a `#`
    uint8_t fixedSlash;       // a "/" followed by 1, 2, 4, 6 or 8
    uint8_t elapsedHourCodes; // [h] or [hh]
    uint8_t hourCode;         // h (elapsed in built-in 46)
    uint8_t elapsedMinuteCodes;  // [m] or [mm]
    uint8_t fractionWhole;    // the fraction's shape: a whole part stands first,
    int32_t fractionNumerator, fractionDenominator;  // the placeholders before and after "/",
    long long fractionFixed;  // and the written denominator (0: none)
};

struct ExcelFormatEntry {
    uint32_t flags;  // bit 0 compiled
    uint16_t length;
    uint8_t* text;  // length bytes, no terminator
    ExcelFormatSection* sections;
    ExcelFormatSection* textSection;
};

struct ExcelFormatTable {
    uint16_t count;
    uint16_t capacity;
    ExcelFormatEntry* entries;
    bool pocket;  // the Pocket built-in set
};

// Where rendered text goes in token mode: runs point into the block until the tokens are
// flushed, so a text that does not fit what is left flushes first.
inline constexpr uint32_t kScratch = 6024, kScratchFlush = 5000;
struct ExcelScratch {
    uint32_t used;
    char bytes[kScratch];
};

inline constexpr uint32_t kMergeAreas = 1024, kPageBands = 64, kMaxRows = 65536, kColumns = 256;

// A sheet's printed page; lengths in twips.
struct ExcelPageSetup {
    uint16_t paperWidth, paperHeight;  // as laid out: landscape already swapped
    uint16_t scale;                    // percent, kept
    uint8_t portrait;
    uint16_t centreHorizontally, centreVertically;  // kept
    uint8_t pagesLeftToRight;  // 1: across, then down
    uint8_t noPrinterData;     // 4 when the SETUP record says its printer fields are not set
    double headerDistance, footerDistance;
    double leftMargin, rightMargin, topMargin, bottomMargin;
    uint16_t printHeadings, printGridlines;
};

struct ExcelSheetEntry {
    char name[kSheetName];
    uint32_t offset;
    uint8_t visibility;
    ExcelPageSetup pageSetup;
    ExcelSheetEntry* next;
};

struct ChartModel;

struct ExcelReader {
    uint16_t substreamType;
    uint32_t rowCount;
    uint32_t rowCountForMessage;
    BiffRecordBuffer* records;
    ExcelTokenBuffer* tokens;
    ExcelSheetEntry* sheets;
    ExcelSheetEntry* lastSheet;
    ExcelSharedStrings strings;
    Continued continued;
    ExcelFontTable* fonts;
    ExcelXfTable* xfs;
    ExcelFormatTable* formats;
    uint8_t* palette;          // the PALETTE body: u16 count, then count {r, g, b, reserved}
    uint32_t* colourTable;     // 0x00BBGGRR by colour index
    uint32_t colourCount;
    float charWidth, charExtra;
    uint16_t printAreas[32][4];  // by sheet: first row, last row, first column, last column
    uint16_t titleRows[32][4];
    uint16_t titleCols[32][4];
    // The worksheet being read.
    uint16_t colCount;
    uint16_t defaultRowHeight;  // twips
    uint32_t rowTableSize;
    uint16_t* rowHeights;         // rowTableSize entries; 1 marks a hidden row
    uint8_t* mergedCellsRecord;   // u16 count (bounded by the body), then the areas
    int32_t hasMergedCells;
    uint16_t mergeAreas[kMergeAreas][4];
    uint32_t mergeCount;
    uint16_t pageExtents[kPageBands][4];  // row band k in words 0-1, column band k in words 2-3
    uint16_t pageBreaksAcross, pageBreaksDown, pageIndex;
    int32_t writingTitleRows;
    uint16_t pageSheet;  // the sheet's index among the workbook's sheets, for its print names
    int32_t pageWidth, pageHeight;  // the printable page of the sheet, twips
    uint32_t nextRow;
    uint8_t pageOrder;  // the sheet's page order: 1 across, then down
    // Drawing objects: the workbook's drawing group (its records joined, for the pictures),
    // and the sheet's drawing records joined, read into drawing 0 of the group's document.
    txt::EscherDocument* drawing;
    uint8_t* groupBytes;
    uint32_t groupLength;
    uint8_t* sheetDrawing;
    uint32_t sheetDrawingLength, sheetDrawingCapacity;
    uint32_t* textPositions;  // by shape index: the stream offset of its text-box record, 0 none
    uint32_t textPositionCount;
    uint32_t shapeCounter;  // the OBJ records met in this page pass
    uint8_t* pictureBytes;  // a drawn picture's metafile until it is written
    ChartModel* charts;     // the sheet's charts in reading order
    ChartModel* chartTail;
    // Charts already drawn, in drawing order: freed with the queue when the sheet is done.
    ChartModel* drawnCharts;
    ChartModel* drawnTail;
    int32_t shapeOpened;
    ExcelPageSetup spareSetup;  // the page setup of a sheet read without a sheet list
    uint32_t chartCount;
    OBJ_Object* file;
    FLR_FileSpec* fileSpec;
    uint16_t sheetCount;
    uint16_t viewMode;
    uint32_t maxEmptyRows;
    uint32_t isPocket;
    uint16_t biffVersion;
    uint8_t pocketSheet;   // the next sheet entry of a Pocket workbook
    bool sawBof;
    bool encrypted;        // FILEPASS among the globals
    bool pocketStopped;    // a Pocket worksheet ends what can be read for now
};

// Stream helpers: a short read or seek gives false.
// A reader's stream read whole into memory is read from the block in place while the reader
// holds it (one reader at a time; any other reads through the handle).
void StreamViewOpen(OBJ_Object* h);
void StreamViewClose(OBJ_Object* h);
bool ReadExact(OBJ_Object* h, void* buffer, int32_t count);
bool ReadHeader(OBJ_Object* h, uint16_t* type, uint16_t* length);
bool Skip(OBJ_Object* h, int64_t count);
int64_t Position(OBJ_Object* h);
int64_t StreamSize(OBJ_Object* h);
// A record body of length bytes in a new zero-padded block; NULL when it cannot be had (the
// body is skipped when the block cannot be allocated).
uint8_t* ReadBody(OBJ_Object* h, uint16_t length);

}  // namespace txt::xls

using txt::xls::BiffRecordBuffer;
using txt::xls::Continued;
using txt::xls::ExcelReader;
using txt::xls::ExcelSharedStrings;
using txt::xls::ExcelSheetEntry;
using txt::xls::ExcelTokenBuffer;
using txt::xls::ExcelFontTable;
using txt::xls::ExcelXfTable;

// Record buffer.
BiffRecordBuffer* XLS_RecBufCreate();
void XLS_RecBufFree(BiffRecordBuffer* b);
void XLS_RecBufReset(BiffRecordBuffer* b);
int32_t XLS_RecBufRead(BiffRecordBuffer* b, OBJ_Object* h, uint16_t type, uint16_t length);  // -1 short read
uint8_t* XLS_RecBufEnd(BiffRecordBuffer* b);
uint8_t* XLS_RecBufTail(BiffRecordBuffer* b);
void XLS_RecBufAdvance(BiffRecordBuffer* b, uint32_t n);
// An index entry: {u16 type, u32 body offset, u16 length}; the next in file order lies below.
inline uint16_t XLS_RecBufType(const uint8_t* entry) { return txt::xls::U16(entry); }
inline uint16_t XLS_RecBufLength(const uint8_t* entry) { return txt::xls::U16(entry + 6); }
inline const uint8_t* XLS_RecBufBody(const BiffRecordBuffer* b, const uint8_t* entry) {
    return b->block + 4 + txt::xls::U32(entry + 2);
}
inline const uint8_t* XLS_RecBufNext(const uint8_t* entry) { return entry - txt::xls::kRecEntry; }

// Reads count bytes at the stream's position across CONTINUE records; a string's 8-bit part
// is widened when a later part is 16-bit (*stringFlags bit 0 then set, and the buffer returned
// is a new one the caller frees with RMM_Free). NULL on a short read or a missing CONTINUE.
void* XLS_ReadContinued(Continued* st, OBJ_Object* h, void* buffer, int32_t count, uint8_t* stringFlags, bool start,
                        bool isString);
// The stream stands after the SST header. 1 when every string was read.
int32_t XLS_ReadSharedStrings(Continued* st, OBJ_Object* h, ExcelSharedStrings* strings, int32_t unicodeText);
void XLS_FreeSharedStrings(ExcelSharedStrings* strings);

// Token buffer.
ExcelTokenBuffer* XLS_TokCreate(void* source);
void XLS_TokFree(ExcelTokenBuffer* t);
void XLS_TokFlush(ExcelTokenBuffer* t);
// Inline: a sheet appends a dozen tokens for every cell.
inline void XLS_TokAppend(ExcelTokenBuffer* t, int32_t id, const void* text, int32_t length, int16_t number) {
    if (!t) return;
    if (t->count == txt::xls::kTokens) XLS_TokFlush(t);
    t->tokens[t->count++] = EtxToken{id, text, length, number, 0};
}
inline void XLS_TokAppendValue(ExcelTokenBuffer* t, int32_t id, int16_t value) { XLS_TokAppend(t, id, nullptr, 0, value); }
// Runs point at the caller's text, which must stay until the next flush. A length of 0 means
// up to the text's terminator.
void XLS_TokAppendText(ExcelTokenBuffer* t, const char* text, int32_t length);
void XLS_TokAppendWideText(ExcelTokenBuffer* t, const uint16_t* text, int32_t length);
void XLS_TokAppendBinary(ExcelTokenBuffer* t, const void* data, int32_t length);
void XLS_TokAppendTextBreaks(const char* text, int32_t length, ExcelTokenBuffer* t);
// 16-bit text: a 16-bit run with unicodeText 1, else code-page runs in the current font's
// charset variants; flushed before it returns.
void XLS_TokAppendUnicodeText(const uint16_t* text, int32_t length, ExcelTokenBuffer* t);
void XLS_TokAppendMerge(ExcelTokenBuffer* t, uint32_t code);

// Fonts, colours, widths.
ExcelFontTable* XLS_FontTableCreate(bool isPocket);
void XLS_FontTableFree(ExcelFontTable* t, bool isPocket);
void XLS_FontAddBiff5(ExcelFontTable* t, OBJ_Object* h, uint16_t length);
void XLS_FontAddBiff8(ExcelFontTable* t, OBJ_Object* h, uint16_t length, ExcelTokenBuffer* tokens);
void XLS_FontAddPocket(ExcelFontTable* t, OBJ_Object* h, uint16_t length);
void XLS_FontTableEmit(ExcelFontTable* t, ExcelTokenBuffer* tokens);
void XLS_FontTableEmitPocket(ExcelFontTable* t, ExcelTokenBuffer* tokens, uint16_t biffVersion);
void XLS_FontSelect(ExcelFontTable* t, uint32_t index, ExcelTokenBuffer* tokens);
uint16_t XLS_FontFind(const ExcelFontTable* t, const char* name);
uint16_t XLS_FontHeight(const ExcelFontTable* t, uint32_t index);
uint16_t XLS_FontWeight(const ExcelFontTable* t, uint32_t index);
int32_t XLS_FontItalic(const ExcelFontTable* t, uint32_t index);
void XLS_FontName(const ExcelFontTable* t, uint32_t index, char* out, int32_t size);
uint32_t* XLS_ColourTableBiff5(const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count);
uint32_t* XLS_ColourTableBiff8(const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count);
uint32_t* XLS_ColourTablePocket(const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count);
float XLS_CharWidth(const char* fontName, uint16_t height, float* extra);

// Cell formats. mode: 0 an empty cell, 1 a number, 2 text.
ExcelXfTable* XLS_XfTableCreate();
void XLS_XfTableFree(ExcelXfTable* t);
void XLS_XfAdd(ExcelXfTable* t, OBJ_Object* h, uint16_t length);
uint16_t XLS_XfFormatIndex(const ExcelXfTable* t, uint32_t xf);
void XLS_XfEmitBiff5(const ExcelXfTable* t, uint32_t xf, int32_t mode, ExcelFontTable* fonts, ExcelTokenBuffer* tokens);
void XLS_XfEmitBiff8(const ExcelXfTable* t, uint32_t xf, int32_t mode, ExcelFontTable* fonts, ExcelTokenBuffer* tokens,
                     int32_t mergedFlag, int32_t mergeStartDone);
void XLS_XfEmitPocket(const ExcelXfTable* t, uint32_t xf, int32_t mode, ExcelFontTable* fonts, ExcelTokenBuffer* tokens);
void XLS_XfEmitMergeRight(const ExcelXfTable* t, uint32_t xf, ExcelTokenBuffer* tokens, int32_t mergedFlag);
void XLS_XfBorder(int32_t sideToken, uint32_t style, uint32_t colour, ExcelTokenBuffer* tokens);
void XLS_XfShading(ExcelTokenBuffer* tokens, uint32_t pattern);

// Number formats.
using txt::xls::ExcelFormatTable;
using txt::xls::ExcelFormatEntry;
using txt::xls::ExcelFormatSection;
using txt::xls::ExcelScratch;
ExcelFormatTable* XLS_FmtTableCreate(int32_t pocket);
void XLS_FmtTableFree(ExcelFormatTable* t);
void XLS_FmtAddBiff5(ExcelFormatTable* t, OBJ_Object* h, uint16_t recordLength);
void XLS_FmtAddBiff8(ExcelFormatTable* t, OBJ_Object* h, uint16_t recordLength);
void XLS_FmtAddPocket(ExcelFormatTable* t, OBJ_Object* h, uint8_t charCount);
void XLS_FmtSetText(ExcelFormatTable* t, uint16_t index, const char* text);
void XLS_FmtEntryClear(ExcelFormatEntry* e);
void XLS_FmtCompileEntry(ExcelFormatTable* t, ExcelFormatEntry* e, uint16_t index);
ExcelFormatSection* XLS_FmtCompile(const uint8_t* text, int32_t length, uint16_t index);
void XLS_FmtFreeSections(ExcelFormatSection* s);
int32_t XLS_FmtBuiltin(uint16_t index, const char** text, bool pocket = false);
void XLS_FmtLoadNames();
// Renders a number: into the tokens (text runs in the scratch), or, with no tokens, into
// *textPointer (which advances, never past textEnd). Returns a length estimate.
uint16_t XLS_FmtNumber(ExcelFormatTable* t, uint16_t formatIndex, double value, int32_t width, ExcelScratch* scratch,
                       ExcelTokenBuffer* tokens, int32_t todayFlag, int32_t fractionSelector, char** textPointer,
                       char* textEnd = nullptr);
uint16_t XLS_FmtCellNumber(ExcelFormatTable* t, uint16_t formatIndex, uint32_t rkWord, uint32_t valueLow, uint32_t valueHigh,
                           int32_t width, ExcelScratch* scratch, ExcelTokenBuffer* tokens, int32_t isRk, int32_t todayFlag,
                           int32_t fractionSelector, double* outValue);
int32_t XLS_FmtNumberToText(ExcelFormatTable* t, uint16_t formatIndex, double value, int32_t size, char* dest);
void XLS_FmtText(ExcelFormatTable* t, uint16_t formatIndex, const char* text, int32_t length, ExcelTokenBuffer* tokens);
void XLS_FmtWideText(ExcelFormatTable* t, uint16_t formatIndex, const uint16_t* text, int32_t length, ExcelTokenBuffer* tokens);
void XLS_FmtRichTextBiff5(ExcelFormatTable* t, uint16_t formatIndex, const char* text, int32_t length, int32_t runCount,
                          const uint8_t* runs, ExcelFontTable* fonts, ExcelTokenBuffer* tokens);
void XLS_FmtRichText(ExcelFormatTable* t, uint16_t formatIndex, const char* text, int32_t length, int32_t runCount,
                     const uint16_t* runs, ExcelFontTable* fonts, ExcelTokenBuffer* tokens);
void XLS_FmtRichWideText(ExcelFormatTable* t, uint16_t formatIndex, const uint16_t* text, int32_t length, int32_t runCount,
                         const uint16_t* runs, ExcelFontTable* fonts, ExcelTokenBuffer* tokens);
double XLS_RkToDouble(uint32_t rk);
double XLS_ReadNumber(int32_t isRk, uint32_t low, uint32_t high);
void XLS_StoreDouble(double* dest, uint32_t low, uint32_t high);
inline void XLS_FmtStoreDouble(double* dest, uint32_t low, uint32_t high) { XLS_StoreDouble(dest, low, high); }

// Reader.
ExcelReader* XLS_CreateReader(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec);
void XLS_FreeReader(ExcelReader* r);
void XLS_SkipSubstream(OBJ_Object* h);
int32_t XLS_AddSheet(ExcelReader* r, uint32_t offset, uint8_t visibility, const char* name);
ExcelSheetEntry* XLS_FindSheetByOffset(ExcelReader* r, uint32_t offset);
void XLS_LogRemovedRows(uint16_t row, ExcelReader* r);
int32_t XLS_ReadWorkbook(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec);
int32_t XLS_ReadPocketWorkbook(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec);
int32_t XlsSrc_NextBatch(void* state, const EtxToken** tokens, int16_t* count);
void XlsSrc_Close(void* state);

// Globals (each starts after the BOF record, ends after the EOF record or at a short read).
int32_t XLS_ReadGlobalsBiff5(ExcelReader* r, OBJ_Object* h);
int32_t XLS_ReadGlobalsBiff8(ExcelReader* r, OBJ_Object* h, ExcelSharedStrings* strings);
int32_t XLS_ReadPocketGlobals(ExcelReader* r, OBJ_Object* h);
// The language id of a COUNTRY code; 0x0400 for a code not known.
uint16_t XLS_LanguageFromCountry(uint16_t country);

// Worksheets: measured, then written one row block at a time as table rows.
int32_t XLS_ReadSheetBiff8(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet, ExcelSharedStrings* strings);
// Page-layout mode: the row and column bands of the printed pages from the page size and
// margins, the print area and the print titles; the first band that repeats the title rows.
uint32_t XLS_PageBands(ExcelReader* r, const int16_t* colWidths, int32_t pageWidth, int32_t pageHeight);
uint32_t XLS_ScanSheetBiff8(ExcelReader* r, OBJ_Object* h, int16_t* colWidths, uint16_t* colXfs, ExcelSheetEntry* sheet,
                            ExcelSharedStrings* strings);
int32_t XLS_ReadSheetBiff5(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet);
int32_t XLS_ReadPocketSheet(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet);
int32_t XLS_ScanPocketSheet(ExcelReader* r, OBJ_Object* h, int16_t* colWidths, uint16_t* colXfs);
void XLS_AddPocketRow(ExcelReader* r, uint32_t row, uint32_t height, uint32_t a, uint32_t b);
void XLS_WritePocketRows(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs);
uint16_t XLS_PocketRowHeight(const ExcelReader* r, uint32_t row);
int32_t XLS_WriteRowBlockBiff8(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, ExcelSharedStrings* strings);
int32_t XLS_WriteCellsBiff8(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, uint32_t row,
                            ExcelSharedStrings* strings, uint16_t rowXf);
int32_t XLS_WriteRowBlockBiff5(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs);
void XLS_WriteTrailingRows(ExcelReader* r, const int16_t* colWidths, const uint16_t* colXfs, bool biff8);
uint16_t XLS_MergeCode(const uint8_t* mergedCellsRecord, uint32_t row, uint32_t column, int32_t hasMergedCells);
const char* XLS_BoolErrText(uint8_t value, uint8_t isError);
// The row and column bands of the page being written, by the sheet's page order.
void XLS_PageBandOf(const ExcelReader* r, uint32_t page, uint32_t* rowBand, uint32_t* colBand);

// Drawing objects.
// The drawing group's records (MSODRAWINGGROUP and its CONTINUE records) joined, read at the
// end of the globals.
void XLS_ReadDrawingGroup(ExcelReader* r);
int32_t XLS_AppendDrawingBytes(uint8_t** block, uint32_t* length, uint32_t* capacity, const uint8_t* bytes, uint32_t n);
// The measuring pass: a drawing record's body; an OBJ body (ordinal counted); the end.
void XLS_MeasureDrawingRecord(ExcelReader* r, const uint8_t* body, uint16_t length, bool continued);
void XLS_MeasureObject(ExcelReader* r, const uint8_t* body, uint16_t length, uint32_t* ordinal);
void XLS_MeasureTextBox(ExcelReader* r, uint32_t ordinal, uint32_t recordOffset);
void XLS_ReadSheetDrawing(ExcelReader* r, uint32_t* maxRow, uint32_t* maxCol);
void XLS_AnchorToTwips(const ExcelReader* r, const int16_t* colWidths, uint32_t originColumn, uint32_t originRow,
                       const uint16_t* anchor, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom);
int32_t XLS_AnchorOnPage(const ExcelReader* r, const uint16_t* anchor, uint32_t pageOrder, uint32_t* originRow,
                         uint32_t* originColumn);
// The BIFF8 OBJ record of the write pass; the stream stands after its header.
void XLS_DrawingObject(ExcelReader* r, OBJ_Object* h, uint16_t length, const int16_t* colWidths);
void XLS_ShapeProperties(ExcelReader* r, OBJ_Object* h, int32_t width, int32_t height, txt::ShapeTokenWriter* w,
                         const txt::EscherShape* shape, uint16_t objectType);
void XLS_ShapeGroup(ExcelReader* r, OBJ_Object* h, txt::ShapeTokenWriter* w, uint32_t* cursor, int32_t width, int32_t height);
int32_t XLS_PictureBlip(ExcelReader* r, txt::ShapeTokenWriter* w, uint32_t blipIndex, int32_t width, int32_t height);
int32_t XLS_TextBoxText(ExcelReader* r, OBJ_Object* h, txt::ShapeTokenWriter* w);
void XLS_FreeSheetShapes(txt::EscherDocument* drawing);
// BIFF5 objects: the body after the 34-byte head; properties in the built-in BIFF5 colours.
struct Biff5Object {
    uint16_t type;
    uint8_t back, fore, pattern, autoFill;
    uint8_t lineColour, lineStyle, lineWeight, autoLine;
    uint16_t arrow;
    uint8_t direction;
    uint16_t fillFlags, alignment;
};
int32_t XLS_ReadObjectBiff5(Biff5Object* o, OBJ_Object* h, uint16_t length);
void XLS_ObjectPropertiesBiff5(ExcelReader* r, txt::ShapeTokenWriter* w, const Biff5Object* o, const uint32_t* colours,
                               uint32_t colourCount);
void XLS_SkipObjectText(OBJ_Object* h, uint16_t flags);
void XLS_SkipObjectBytes(OBJ_Object* h, uint32_t n);
// 1 when the object was placed.
int32_t XLS_DrawingObjectBiff5(ExcelReader* r, OBJ_Object* h, uint16_t length, const int16_t* colWidths, const uint32_t* colours,
                               uint32_t colourCount, uint32_t* lowestRow, uint32_t* rightColumn);
void XLS_FreeSheetDrawing(ExcelReader* r);

// Chart pictures: the metafile and its primitives (device contexts of os/gdi), the picture
// group that writes and frees the reader's picture bytes.
os::gdi::HDC XLS_ChartMetafileCreate(float unitsPerInch, float width, float height);
void XLS_ChartDrawRect(os::gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penStyle,
                       int32_t penWidth, uint32_t penColour, uint32_t fillColour);
void XLS_ChartDrawLine(os::gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t penStyle, int32_t penWidth,
                       uint32_t penColour);
int32_t XLS_ChartEmitPicture(int32_t width, ExcelReader* r, int32_t height, uint32_t size);
void XLS_ChartDrawPolygon(os::gdi::HDC dc, const os::gdi::Point* points, int32_t count, uint32_t penStyle, int32_t penWidth,
                          uint32_t penColour, uint32_t fillColour);
void XLS_ChartDrawPieSlice(os::gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2, uint32_t penStyle, int32_t penWidth, uint32_t penColour, uint32_t fillColour);
// Height in points, rotation in degrees; nothing for a null text.
void XLS_ChartDrawText(os::gdi::HDC dc, const char* text, int32_t x, int32_t y, int32_t height, int32_t weight, int32_t rotation,
                       int32_t italic, const char* face, uint32_t colour);
// Kinds 1 square, 2 diamond, 3 triangle, 4 cross, 5 star, 6 short bar, 7 long bar, 8 circle, 9 plus;
// flags bit 4 no fill, bit 5 no border.
void XLS_ChartDrawMarker(os::gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penStyle,
                         int32_t penWidth, uint32_t fillColour, uint32_t penColour, uint32_t kind, uint32_t flags);

// Check boxes of form controls, as pictures. The control record the drawing object fills.
struct ExcelControl {
    uint16_t kind;       // 11: check box
    uint8_t checkState;  // bit 0: checked
    int32_t margins[4];  // text margins, twips: left, top, right, bottom
};
uint32_t XLS_CheckBoxPicture(ExcelReader* r, int32_t width, int32_t height, ExcelControl* control);
void XLS_DrawCheckBox(os::gdi::HDC dc, int32_t width, int32_t height, ExcelControl* control);

// Page setup, headers and footers (page-layout mode).
using txt::xls::ExcelPageSetup;
uint32_t XLS_SheetIndexByName(const ExcelReader* r, const char* name);
void XLS_PageSetupDefaults(ExcelReader* r, uint32_t index);
void XLS_PageSetupInit(ExcelPageSetup* p);
// The page setup of the sheet of that name (the first sheet's when none has it).
ExcelPageSetup* XLS_PageSetupOf(ExcelReader* r, const char* sheetName);
// 1 when the record's type is one it reads (the stream then stands after the record).
int32_t XLS_ReadPageSetupRecord(ExcelReader* r, OBJ_Object* h, uint16_t recordType, uint16_t recordLength, const char* sheetName);
void XLS_EmitPageSetup(ExcelReader* r, const char* sheetName);
// The record's body already read: body holds recordLength bytes.
void XLS_HeaderFooterBody(ExcelReader* r, const uint8_t* body, uint16_t recordType, uint16_t recordLength, const char* sheetName);
void XLS_HeaderFooter(ExcelReader* r, OBJ_Object* h, uint16_t recordType, uint16_t recordLength, const char* sheetName);
void XLS_ColumnHeadingRow(ExcelReader* r, const char* sheetName, const int16_t* columnWidths, uint32_t firstColumn,
                          uint32_t lastColumn);
void XLS_EmptyCell(ExcelReader* r);
void XLS_EmitNumberText(ExcelReader* r, int32_t number);



extern "C" VX_EXPORT int32_t iTXT_ExcelSrcRead(void* source, FLR_FileSpec* fileSpec, OBJ_Object* handle);
extern "C" VX_EXPORT int32_t iTXT_isProtectedExcelFile(OBJ_Object* handle);
