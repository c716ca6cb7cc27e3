// A worksheet's printed page in page-layout mode: its page setup kept in the sheet's entry and
// written as section properties, its header and footer as one-row tables of three cells, and
// the row of column letters that heads a page when headings are printed.
#include "excel.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

void PgWord(ExcelTokenBuffer* t, int32_t id) { XLS_TokAppend(t, id, nullptr, 0, -1); }
// Parameters travel as 16-bit numbers, so larger values saturate instead of wrapping round: 40000
// is written as 32767.
void PgValue(ExcelTokenBuffer* t, int32_t id, int32_t v) { XLS_TokAppendValue(t, id, int16_t(std::clamp(v, -32768, 32767))); }
void PgOpen(ExcelTokenBuffer* t) { XLS_TokAppend(t, ETX_TOKEN_GROUP_START, nullptr, 0, 0); }
void PgClose(ExcelTokenBuffer* t) { XLS_TokAppend(t, ETX_TOKEN_GROUP_END, nullptr, 0, 0); }

// Paper sizes of the SETUP codes, millimetres.
constexpr double kPgPaper[69][2] = {
    {215.9, 279.4}, {215.9, 279.4}, {215.9, 279.4}, {279.4, 431.8}, {431.8, 279.4}, {215.9, 355.6}, {139.7, 215.9},
    {184.15, 266.7}, {297, 420}, {210, 297}, {210, 297}, {148, 210}, {250, 354}, {182, 257}, {215.9, 330.2},
    {215, 275}, {254, 355.6}, {279.4, 431.8}, {215.9, 279.4}, {98.43, 225.43}, {104.78, 241.3}, {114.3, 263.53},
    {120.65, 279.4}, {127, 292.1}, {431.8, 558.8}, {558.8, 863.6}, {863.8, 1117.6}, {110, 220}, {162, 229},
    {324, 458}, {229, 324}, {114, 162}, {114, 229}, {250, 353}, {176, 250}, {176, 125}, {110, 230}, {98.43, 190.5},
    {92.08, 165.1}, {377.83, 279.4}, {215.9, 304.8}, {215.9, 330.2}, {250, 353}, {100, 148}, {228.6, 279.4},
    {254, 279.4}, {381, 279.4}, {220, 220}, {0, 0}, {0, 0}, {241.3, 304.8}, {239.71, 381}, {296.93, 457.2},
    {235.46, 322.33}, {210.19, 279.4}, {210, 297}, {235.59, 304.8}, {227, 356}, {305, 487}, {215.9, 322.33},
    {210, 330}, {148, 210}, {182, 257}, {322, 445}, {174, 235}, {201, 276}, {420, 594}, {297, 420}, {322, 445}};

constexpr uint16_t kPgLetterWidth = 12240, kPgLetterHeight = 15840;

// 1440 twips to the inch and 25.4 mm to the inch, rounded down: 210 mm gives 11905 and 297 mm
// gives 16837. The small addend keeps a product that should be whole, such as 215.9 mm = 12240,
// from losing a twip to floating-point error.
uint16_t PgTwips(double mm) { return uint16_t(std::min(65535.0, std::floor(mm * 1440 / 25.4 + 1e-6))); }

// An inch value of a margin record; values that are no length keep what was there.
void PgInches(const uint8_t* p, double* out) {
    // The eight bytes are a double, handed over as two 32-bit halves. The bound of 22 inches keeps
    // the result below 31680 twips, which still fits a 16-bit parameter; 0.75 becomes 1080.
    const double v = XLS_ReadNumber(0, U32(p), U32(p + 4));
    if (std::isfinite(v) && v >= 0 && v < 22) *out = v * 1440;
}

// The clamp comes before the cast because converting a double outside the integer's range is
// undefined. Fractions are cut towards zero.
int32_t PgWhole(double v) { return int32_t(std::clamp(v, -32768.0, 32767.0)); }

// A header or footer text as 16-bit units.
struct PgHeaderText {
    // Allocated by PgDecode with one zero unit beyond the count; whoever called PgDecode frees it.
    uint16_t* units;
    uint32_t count;
    bool wide;  // 16-bit in the record
};

// The record's string, its count bounded by the bytes there.
PgHeaderText PgDecode(const uint8_t* body, uint16_t length) {
    // Bytes 0 and 1 hold the character count, byte 2 the flags, and the characters start at byte
    // 3. A record shorter than that gives an empty text with no allocation.
    PgHeaderText h{nullptr, 0, false};
    if (length < 3) return h;
    const uint32_t count = U16(body);
    h.wide = body[2] & 1;
    // A wide record of 11 bytes has room for (11 - 3) / 2 = 4 units, so a stated count of 10 is
    // cut to 4.
    const uint32_t room = h.wide ? (length - 3u) / 2u : length - 3u;
    h.count = std::min(count, room);
    h.units = static_cast<uint16_t*>(RMM_Calloc(h.count + 1, sizeof(uint16_t)));
    // Without memory the count goes to 0 as well, so loops over the text do not touch the null
    // pointer.
    if (!h.units) {
        h.count = 0;
        return h;
    }
    // 8-bit characters are widened here, so the scan for codes works on one form of text for both
    // kinds of record.
    for (uint32_t i = 0; i < h.count; ++i) h.units[i] = h.wide ? U16(body + 3 + 2 * i) : body[3 + i];
    return h;
}

// A half-open range of unit indices: `from` is in the span, `to` is not.
struct PgSpan {
    uint32_t from, to;
};

// The spans of the three sections in file order; a section named again appends to its own cell.
constexpr uint32_t kPgSpans = 64;
struct PgSections {
    PgSpan spans[3][kPgSpans];
    uint32_t count[3];
    bool opened[3];  // a section code or text for the cell
};

// Returns the cell index 0, 1 or 2, or -1 when the letter names no section. Lower-case letters do
// not count.
int32_t PgSectionOf(uint16_t letter) { return letter == 'L' ? 0 : letter == 'C' ? 1 : letter == 'R' ? 2 : -1; }

// Cuts the text at its section codes. "&LA&CB&LC" gives the left cell the spans 2 to 3 and 8 to 9,
// and the centre cell the span 5 to 6; the codes themselves belong to no span.
void PgSplit(const PgHeaderText& h, PgSections* s) {
    std::memset(s, 0, sizeof *s);
    int32_t cell = 1;  // text before any section code goes to the centre
    uint32_t start = 0;
    // Files the range from `start` to `end` under the current cell. An empty range does not open
    // the cell, and spans beyond the table's size are dropped.
    auto add = [&](uint32_t end) {
        if (end <= start) return;
        s->opened[cell] = true;
        if (s->count[cell] < kPgSpans) s->spans[cell][s->count[cell]++] = PgSpan{start, end};
    };
    for (uint32_t i = 0; i < h.count;) {
        // Codes go in pairs, so "&&L" is no section code.
        if (h.units[i] != '&' || i + 1 >= h.count) {
            ++i;
            continue;
        }
        const int32_t k = PgSectionOf(h.units[i + 1]);
        if (k >= 0) {
            // The span so far must be filed before `cell` and `start` change, since `add` reads
            // both.
            add(i);
            cell = k, start = i + 2;
            // A section code opens its cell even when no text follows it, so PgSectionCell then
            // writes the cell with its full formatting.
            s->opened[k] = true;
        }
        i += 2;
    }
    add(h.count);
}

struct PgHeaderWriter {
    ExcelReader* r;
    // A reference, so the decoded text has to outlive the writer.
    const PgHeaderText& h;
    const char* sheetName;
    char* narrow;  // the 8-bit copy of the text the runs point into
};

bool PgContains(const char* s, const char* word) { return std::strstr(s, word) != nullptr; }

// Reads a font code such as &"Arial,Bold Italic". On entry `*i` stands just after the opening
// quote; on return it is past the closing quote, or at `to` when the quote is missing.
void PgFont(PgHeaderWriter& w, uint32_t* i, uint32_t to) {
    ExcelTokenBuffer* t = w.r->tokens;
    char name[30] = {}, style[30] = {};
    uint32_t n = 0;
    while (*i < to && w.h.units[*i] != ',' && w.h.units[*i] != '"') {
        // Characters beyond the 29th are read but not stored, so the zero-filled buffers stay
        // terminated. Units above 0xFF become the byte 0xFF.
        if (n < 29) name[n++] = char(std::min<uint16_t>(w.h.units[*i], 0xFF));
        ++*i;
    }
    n = 0;
    if (*i < to && w.h.units[*i] == ',') {
        ++*i;
        while (*i < to && w.h.units[*i] != '"') {
            if (n < 29) style[n++] = char(std::min<uint16_t>(w.h.units[*i], 0xFF));
            ++*i;
        }
    }
    if (*i < to) ++*i;  // the closing quote
    const uint16_t font = XLS_FontFind(w.r->fonts, name);
    // A font the table does not have leaves the font in force unchanged; the style words below
    // still apply.
    if (font != 0xFFFF) PgValue(t, Id("f"), font);
    const bool bold = PgContains(style, "Bold"), italic = PgContains(style, "Italic");
    // One style word alone also switches the other off, so "Bold" after "Bold Italic" ends the
    // italics. A style with none of the known words writes nothing.
    if (bold && italic) PgValue(t, Id("i"), 1), PgValue(t, Id("b"), 1);
    else if (bold) PgValue(t, Id("b"), 1), PgValue(t, Id("i"), 0);
    else if (italic) PgValue(t, Id("i"), 1), PgValue(t, Id("b"), 0);
    if (PgContains(style, "Regular")) PgValue(t, Id("b"), 0), PgValue(t, Id("i"), 0);
}

void PgField(ExcelTokenBuffer* t, const char* instruction) {
    PgOpen(t);
    PgWord(t, Id("field"));
    PgWord(t, Id("fldinst"));
    XLS_TokAppendText(t, instruction, 0);
    PgClose(t);
}

void PgCharacters(PgHeaderWriter& w, uint32_t from, uint32_t to) {
    // Empty runs stop here, so the counted calls below do not pass a length of 0, the value this
    // file gives with its zero-terminated strings.
    if (to <= from) return;
    if (w.h.wide) XLS_TokAppendUnicodeText(w.h.units + from, int32_t(to - from), w.r->tokens);
    else XLS_TokAppendText(w.r->tokens, w.narrow + from, int32_t(to - from));
}

// One span of a section: its codes and characters; the toggles start off.
void PgSpanContent(PgHeaderWriter& w, PgSpan span) {
    ExcelTokenBuffer* t = w.r->tokens;
    bool strike = false, underline = false, super = false, sub = false;
    // `i` is the reading position and `run` the start of the characters not yet written. "Page &P
    // of &N" comes out as the text "Page ", the page field, the text " of " and the page count.
    uint32_t run = span.from, i = span.from;
    while (i < span.to) {
        const uint16_t u = w.h.units[i];
        if (u != '&' && u != 10) {
            ++i;
            continue;
        }
        // The pending characters go out before the code that ends them, so a format change does
        // not reach back over earlier text.
        PgCharacters(w, run, i);
        if (u == 10) {
            PgWord(t, Id("par"));
            run = ++i;
            continue;
        }
        // A lone '&' at the span's end is dropped: with `run` at the end too, the final write has
        // nothing left.
        if (i + 1 >= span.to) {
            run = i = span.to;
            break;
        }
        const uint16_t c = w.h.units[i + 1];
        i += 2;
        if (c == '"') {
            PgFont(w, &i, span.to);
        } else if (c >= '0' && c <= '9') {
            int32_t size = c - '0';
            // At most two digits follow the first, so "&1234" sets size 123 and leaves "4" as
            // text. `fs` counts half points, hence "&12" gives 24.
            for (int32_t k = 0; k < 2 && i < span.to && w.h.units[i] >= '0' && w.h.units[i] <= '9'; ++k) size = size * 10 + (w.h.units[i++] - '0');
            PgValue(t, Id("fs"), 2 * size);
        } else {
            switch (c) {
            // The length is bounded by the name field's size, so a name filling it without a
            // terminator is not read past its end.
            case 'A': XLS_TokAppendText(t, w.sheetName, int32_t(strnlen(w.sheetName, kSheetName))); break;
            case 'D': PgWord(t, Id("chdate")); break;
            case 'T': PgWord(t, Id("chtime")); break;
            case 'F': PgField(t, "FILENAME"); break;
            case 'P': PgField(t, "PAGE"); break;
            // The count is computed here and written as plain text: 2 breaks across and 3 down
            // make 3 * 4 = 12 pages.
            case 'N': XLS_EmitNumberText(w.r, (w.r->pageBreaksAcross + 1) * (w.r->pageBreaksDown + 1)); break;
            // Each appearance of the code flips the state, so the first &S of a span writes 1 and
            // the second 0.
            case 'S': PgValue(t, Id("strike"), (strike = !strike) ? 1 : 0); break;
            case 'U': PgValue(t, Id("ul"), (underline = !underline) ? 1 : 0); break;
            case 'X': PgWord(t, (super = !super) ? Id("super") : Id("nosupersub")); break;
            case 'Y': PgWord(t, (sub = !sub) ? Id("sub") : Id("nosupersub")); break;
            default: break;  // && and codes not known write nothing
            }
        }
        run = i;
    }
    PgCharacters(w, run, std::min(i, span.to));
}

// Writes one cell of the three, 0 left, 1 centre, 2 right. It ends in a `cell` word on both paths,
// because the row definition has already announced three cells.
void PgSectionCell(PgHeaderWriter& w, int32_t cell, const PgSections& s) {
    ExcelTokenBuffer* t = w.r->tokens;
    if (!s.opened[cell]) {
        XLS_EmptyCell(w.r);
        return;
    }
    // Paragraph and character formatting are reset first, so nothing set by the codes of the
    // previous cell carries over. The text then starts in font 0 at 10 points.
    PgWord(t, Id("pard"));
    PgWord(t, Id("plain"));
    PgWord(t, cell == 0 ? Id("ql") : cell == 1 ? Id("qc") : Id("qr"));
    PgValue(t, Id("intbl"), 1);
    PgValue(t, Id("f"), 0);
    PgValue(t, Id("fs"), 20);
    for (uint32_t k = 0; k < s.count[cell]; ++k) PgSpanContent(w, s.spans[cell][k]);
    PgWord(t, Id("cell"));
}

}  // namespace

// Returns 0 both for the first sheet and for a name that is not found, so a caller cannot tell the
// two apart. A null reader or name also gives 0.
uint32_t XLS_SheetIndexByName(const ExcelReader* r, const char* name) {
    uint32_t index = 0;
    for (const ExcelSheetEntry* e = r && name ? r->sheets : nullptr; e && index < 256; e = e->next, ++index)
        if (std::strncmp(e->name, name, kSheetName) == 0) return index;
    return 0;
}

// Starting values in twips: Letter paper upright, header and footer half an inch from the edge,
// side margins 0.75 inch, top and bottom one inch. Everything else is zero, so headings and
// gridlines are off.
void XLS_PageSetupInit(ExcelPageSetup* p) {
    std::memset(p, 0, sizeof *p);
    p->paperWidth = kPgLetterWidth, p->paperHeight = kPgLetterHeight;
    p->portrait = 1;
    p->headerDistance = p->footerDistance = 720;
    p->leftMargin = p->rightMargin = 1080;
    p->topMargin = p->bottomMargin = 1440;
}

// An index past the end of the sheet list changes nothing.
void XLS_PageSetupDefaults(ExcelReader* r, uint32_t index) {
    ExcelSheetEntry* e = r ? r->sheets : nullptr;
    for (uint32_t i = 0; e && i < index; ++i) e = e->next;
    if (e) XLS_PageSetupInit(&e->pageSetup);
}

// Does not return null. An unknown name falls to the first sheet, so the spare setup is handed out
// when the sheet list is empty. `r` itself must not be null.
ExcelPageSetup* XLS_PageSetupOf(ExcelReader* r, const char* sheetName) {
    const uint32_t index = XLS_SheetIndexByName(r, sheetName ? sheetName : "");
    ExcelSheetEntry* e = r->sheets;
    for (uint32_t i = 0; e && i < index; ++i) e = e->next;
    return e ? &e->pageSetup : &r->spareSetup;
}

// Returns 1 when the record was one of its own and has been dealt with, and 0 with the stream
// untouched for other types, so the caller can still read those.
int32_t XLS_ReadPageSetupRecord(ExcelReader* r, OBJ_Object* h, uint16_t recordType, uint16_t recordLength, const char* sheetName) {
    ExcelPageSetup* p = XLS_PageSetupOf(r, sheetName);
    if (recordType == 0x14 || recordType == 0x15) {
        if (r->viewMode) XLS_HeaderFooter(r, h, recordType, recordLength, sheetName);
        else Skip(h, recordLength);
        return 1;
    }
    switch (recordType) {
    case 0x26: case 0x27: case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x83: case 0x84: case 0xA1: break;
    default: return 0;
    }
    uint8_t b[64] = {};
    // No more than 64 bytes are kept and the remainder is skipped, which leaves the stream at the
    // next record however long this one is.
    const uint16_t n = std::min<uint16_t>(recordLength, sizeof b);
    if (!ReadExact(h, b, n) || !Skip(h, recordLength - n)) return 1;
    switch (recordType) {
    case 0x26: if (n >= 8) PgInches(b, &p->leftMargin); break;
    case 0x27: if (n >= 8) PgInches(b, &p->rightMargin); break;
    case 0x28: if (n >= 8) PgInches(b, &p->topMargin); break;
    case 0x29: if (n >= 8) PgInches(b, &p->bottomMargin); break;
    case 0x2A: if (n >= 2) p->printHeadings = U16(b); break;
    case 0x2B: if (n >= 2) p->printGridlines = U16(b); break;
    case 0x83: if (n >= 2) p->centreHorizontally = U16(b); break;
    case 0x84: if (n >= 2) p->centreVertically = U16(b); break;
    case 0xA1: {
        // The option bits sit in bytes 10 and 11, so a shorter record cannot be interpreted.
        if (n < 12) break;
        const uint16_t code = U16(b), options = U16(b + 10);
        p->pagesLeftToRight = options & 1;
        p->noPrinterData = options & 4;
        // Without printer data (bit 2) the paper, scale and orientation fields are not set;
        // bit 6 says the same of the orientation alone.
        if (!(options & 4)) {
            p->scale = U16(b + 2);
            // When bit 6 is set, the orientation from before this record stays and also decides
            // the swap of width and height below.
            if (!(options & 0x40)) p->portrait = (options >> 1) & 1;
            uint16_t w = kPgLetterWidth, ht = kPgLetterHeight;
            // Codes past the table and those of no size keep the default paper.
            if (code < 69 && kPgPaper[code][0] > 0) w = PgTwips(kPgPaper[code][0]), ht = PgTwips(kPgPaper[code][1]);
            // The table holds upright sizes for most codes. Code 9 gives 11905 by 16837 in
            // portrait and 16837 by 11905 in landscape.
            p->paperWidth = p->portrait ? w : ht;
            p->paperHeight = p->portrait ? ht : w;
        }
        if (n >= 32) PgInches(b + 16, &p->headerDistance), PgInches(b + 24, &p->footerDistance);
        break;
    }
    default: break;
    }
    return 1;
}

void XLS_EmitPageSetup(ExcelReader* r, const char* sheetName) {
    const ExcelPageSetup* p = XLS_PageSetupOf(r, sheetName);
    ExcelTokenBuffer* t = r->tokens;
    PgValue(t, Id("quorelpgexpandx"), 31681);
    PgValue(t, Id("quorelpgexpandy"), 31681);
    PgValue(t, Id("pgwsxn"), p->paperWidth);
    PgValue(t, Id("pghsxn"), p->paperHeight);
    PgValue(t, Id("marglsxn"), PgWhole(p->leftMargin));
    PgValue(t, Id("margrsxn"), PgWhole(p->rightMargin));
    PgValue(t, Id("margtsxn"), PgWhole(p->topMargin));
    PgValue(t, Id("margbsxn"), PgWhole(p->bottomMargin));
    PgValue(t, Id("headery"), PgWhole(p->headerDistance));
    PgValue(t, Id("footery"), PgWhole(p->footerDistance));
    // Gridlines add 8 and headings add 4 to a base of 2: neither gives 2, headings alone 6,
    // gridlines alone 10, both 14.
    PgValue(t, Id("quorelspreadsht"), ((p->printGridlines ? 1 : 0) * 2 + (p->printHeadings ? 1 : 0)) * 4 + 2);
    PgValue(t, Id("quorelgridlines"), p->printGridlines);
}

void XLS_HeaderFooterBody(ExcelReader* r, const uint8_t* body, uint16_t recordType, uint16_t recordLength, const char* sheetName) {
    const ExcelPageSetup* p = XLS_PageSetupOf(r, sheetName);
    ExcelTokenBuffer* t = r->tokens;
    const bool header = recordType == 0x14;
    // The table starts 1080 twips from the paper's edge whatever the margin is, and is 2160
    // narrower than the paper. Letter with a margin of 1440 gives left = -360 and width = 10080.
    const int32_t width = int32_t(p->paperWidth) - 2160, left = 1080 - PgWhole(p->leftMargin);
    // The row fills the space between the header or footer distance and the margin: 1440 - 720 =
    // 720 twips. It is written negated below, which in RTF means an exact height.
    const int32_t height = header ? PgWhole(p->topMargin - p->headerDistance) : PgWhole(p->bottomMargin - p->footerDistance);
    const int32_t vertical = header ? Id("clvertalt") : Id("clvertalb");
    PgOpen(t);
    PgWord(t, header ? Id("header") : Id("footer"));
    // With no text or no room, the header or footer group is still written, but empty.
    if (recordLength == 0 || height < 1 || !body) {
        PgClose(t);
        XLS_TokFlush(t);
        return;
    }
    PgHeaderText text = PgDecode(body, recordLength);
    char* narrow = static_cast<char*>(RMM_Calloc(text.count + 1, 1));
    for (uint32_t i = 0; narrow && i < text.count; ++i) narrow[i] = char(text.units[i]);
    // Without the 8-bit copy the text counts as empty, so the row still gets its three cells.
    if (!narrow) text.count = 0;
    PgOpen(t);
    PgWord(t, Id("trowd"));
    PgValue(t, Id("trgaph"), 0);
    PgValue(t, Id("trleft"), left);
    PgValue(t, Id("trrh"), -height);
    // Multiplying before dividing makes the third edge exactly left + width. For left = 0 and
    // width = 10080 the edges are 3360, 6720 and 10080.
    for (int32_t k = 1; k <= 3; ++k) {
        PgWord(t, vertical);
        PgValue(t, Id("quorelclforcedspread"), 1);
        PgValue(t, Id("cellx"), left + width * k / 3);
    }
    PgSections s;
    PgSplit(text, &s);
    PgHeaderWriter w{r, text, sheetName ? sheetName : "", narrow};
    for (int32_t cell = 0; cell < 3; ++cell) PgSectionCell(w, cell, s);
    PgValue(t, Id("intbl"), 1);
    PgWord(t, Id("row"));
    PgClose(t);
    PgClose(t);
    // Text tokens may still point into `narrow` and `text.units`, so the flush must come before
    // both are freed.
    XLS_TokFlush(t);
    RMM_Free(narrow);
    RMM_Free(text.units);
}

void XLS_HeaderFooter(ExcelReader* r, OBJ_Object* h, uint16_t recordType, uint16_t recordLength, const char* sheetName) {
    uint8_t* body = recordLength ? ReadBody(h, recordLength) : nullptr;
    // When no body could be read the length is passed as 0, which leads to the empty group.
    XLS_HeaderFooterBody(r, body, recordType, body ? recordLength : 0, sheetName);
    RMM_Free(body);
}

void XLS_ColumnHeadingRow(ExcelReader* r, const char* sheetName, const int16_t* columnWidths, uint32_t firstColumn,
                          uint32_t lastColumn) {
    const ExcelPageSetup* p = XLS_PageSetupOf(r, sheetName);
    if (!p->printHeadings || firstColumn > lastColumn || !columnWidths) return;
    lastColumn = std::min<uint32_t>(lastColumn, kColumns - 1);
    ExcelTokenBuffer* t = r->tokens;
    PgOpen(t);
    PgWord(t, Id("trowd"));
    PgValue(t, Id("trgaph"), 36);
    PgValue(t, Id("trleft"), 0);
    PgValue(t, Id("trrh"), -255);
    int32_t edge = 0;
    for (uint32_t c = firstColumn; c <= lastColumn; ++c) {
        PgWord(t, Id("clvertalc"));
        PgWord(t, Id("qc"));
        PgValue(t, Id("f"), 0);
        PgValue(t, Id("fs"), 20);
        for (int32_t side : {Id("clbrdrt"), Id("clbrdrl"), Id("clbrdrb"), Id("clbrdrr")}) {
            PgWord(t, side);
            PgWord(t, Id("brdrs"));
            PgValue(t, Id("brdrw"), 1);
        }
        // Each cell states its right edge, not its width: widths of 48, 48 and 60 give 48, 96 and
        // 156.
        edge += columnWidths[c];
        PgValue(t, Id("quorelcellxp"), edge);
        char letters[3] = {};
        // Column 25 is "Z", 26 is "AA" (26 / 26 = 1, remainder 0) and 255 is "IV". The array
        // starts zeroed, so one or two letters are terminated.
        if (c < 26) letters[0] = char('A' + c);
        else letters[0] = char('A' + c / 26 - 1), letters[1] = char('A' + c % 26);
        XLS_TokAppendText(t, letters, 0);
        PgWord(t, Id("cell"));
        // `letters` lives for one turn of the loop, so its token has to be flushed before the turn
        // ends.
        XLS_TokFlush(t);
    }
    PgWord(t, Id("row"));
    PgClose(t);
    XLS_TokFlush(t);
}

void XLS_EmptyCell(ExcelReader* r) {
    PgWord(r->tokens, Id("pard"));
    PgValue(r->tokens, Id("intbl"), 1);
    PgWord(r->tokens, Id("cell"));
}

// The digits are in a local buffer, so the flush must happen before returning. 16 bytes hold the
// longest 32-bit number, "-2147483648", with its terminator.
void XLS_EmitNumberText(ExcelReader* r, int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    XLS_TokAppendText(r->tokens, text, 0);
    XLS_TokFlush(r->tokens);
}
