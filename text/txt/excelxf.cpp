// Excel cell formats: the XF records of the globals in file order, written as the cell-level
// words of a table cell when a row writer opens the cell.
#include "excel.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

// The body of an XF index, when it holds at least `need` bytes.
const uint8_t* XfBody(const ExcelXfTable* t, uint32_t xf, uint16_t need) {
    // A null table, an index past the end, an entry whose body could not be read and a short
    // record all give null. Callers test one pointer and may then read any offset below `need`.
    if (!t || xf >= t->count || !t->entries[xf].body || t->entries[xf].length < need) return nullptr;
    return t->entries[xf].body;
}

void Word(ExcelTokenBuffer* tokens, int32_t id) { XLS_TokAppend(tokens, id, nullptr, 0, -1); }

// Steps 2 and 3: the alignment words of a cell.
void Alignment(ExcelTokenBuffer* tokens, uint16_t word, int32_t mode, bool biff8, int32_t mergedFlag, int32_t mergeStartDone) {
    // The low three bits pick the alignment. In mode 0 just the value 6 writes anything, and with
    // biff8 set it also needs mergedFlag to be 0.
    const uint32_t horizontal = word & 7;
    if (mode == 0) {
        if (horizontal == 6 && (!biff8 || mergedFlag == 0)) Word(tokens, Id("clmrg"));
        return;
    }
    switch (horizontal) {
    // Value 0 names no side, so the mode decides: 1 gives right, any other nonzero mode gives
    // left.
    case 0: Word(tokens, mode == 1 ? Id("qr") : Id("ql")); break;
    case 1: Word(tokens, Id("ql")); break;
    case 2: Word(tokens, Id("qc")); break;
    case 3: Word(tokens, Id("qr")); break;
    case 4: Word(tokens, Id("quorelqa")); break;
    case 5: Word(tokens, Id("qj")); break;
    case 6:
        // With biff8 set, a nonzero mergeStartDone holds back the merge start, but the cell is
        // still centred.
        if (!biff8 || mergeStartDone == 0) Word(tokens, Id("clmgf"));
        Word(tokens, Id("qc"));
        break;
    default: break;
    }
    // Bit 3 is independent of the alignment value, so wrapping can follow any case above, even 7,
    // which writes no alignment word. Mode 0 has already returned.
    if (word & 8) XLS_TokAppendValue(tokens, Id("quorelcellwrap"), 1);
}

void Vertical(ExcelTokenBuffer* tokens, uint32_t vertical, int variant) {
    switch (vertical) {
    case 0: Word(tokens, Id("clvertalt")); break;
    case 1: Word(tokens, Id("clvertalc")); break;
    // Variant 0, which the BIFF5 writer passes, writes no word for this value; BIFF8 passes 1 and
    // Pocket passes 2.
    case 2:
        if (variant == 1) Word(tokens, Id("quorelclvertalb"));
        else if (variant == 2) Word(tokens, Id("clvertalb"));
        break;
    case 3: Word(tokens, Id("quorelclvertalj")); break;
    default: break;
    }
}

// `systemWindow` is the caller's own index for the background that becomes 6. BIFF8 passes 0x41;
// BIFF5, whose field has six bits, passes 1, which is what those bits keep of 0x41.
void Fill(ExcelTokenBuffer* tokens, uint32_t pattern, uint32_t colour, uint32_t background, uint32_t systemWindow) {
    if (pattern == 0) return;
    if (pattern == 1) {
        // A solid fill shows one colour, so the pattern's colour goes out as the cell background.
        // Indexes from 64 up write nothing.
        if (colour < 64) XLS_TokAppendValue(tokens, Id("clcbpat"), int16_t(colour));
        return;
    }
    XLS_TokAppendValue(tokens, Id("clcfpat"), int16_t(colour == 64 ? 0 : colour));
    XLS_TokAppendValue(tokens, Id("clcbpat"), int16_t(background == systemWindow ? 6 : background));
    XLS_XfShading(tokens, pattern);
}

// Words that leave a cell's alignment words as they set them: what a sheet writes between one
// cell's alignment and the next one's (texts, font words, the cell's end, edge, vertical
// alignment and merges, a row's end and the next row's definition), 1; and groups, whose words
// are undone at their end: 2 opens, 3 closes.
const std::array<uint8_t, ETX_TOKEN_COUNT>& KeepsAlignment() {
    static const auto table = [] {
        std::array<uint8_t, ETX_TOKEN_COUNT> t{};
        static constexpr int32_t kWords[] = {
            ETX_TOKEN_TEXT, ETX_TOKEN_UNICODE, Id("cell"), Id("quorelcellxp"), Id("quorelcellclipl"), Id("quorelcellclipr"),
            Id("clvertalt"), Id("clvertalc"), Id("clvertalb"), Id("quorelclvertalb"), Id("quorelclvertalj"), Id("clmrg"),
            Id("clvmgf"), Id("clvmrg"), Id("_"), Id("plain"), Id("f"), Id("fs"), Id("i"), Id("strike"), Id("b"), Id("cf"),
            Id("ul"), Id("uldb"), Id("row"), Id("trowd"), Id("trgaph"), Id("trrh")};
        // Words not listed stay 0, and AlignmentInForce gives up at the first of them. A new word
        // written between cells costs repeated alignment words until it is listed, but listing one
        // that changes alignment would drop words the reader needs.
        for (int32_t w : kWords) t[size_t(w)] = 1;
        t[ETX_TOKEN_GROUP_START] = 2;
        t[ETX_TOKEN_GROUP_END] = 3;
        return t;
    }();
    return table;
}

// For each word, the value of the reader's that it sets among those the alignment words set
// (the alignment words share one), or -1.
const std::array<int8_t, ETX_TOKEN_COUNT>& AlignSlots() {
    static const auto table = [] {
        std::array<int8_t, ETX_TOKEN_COUNT> t;
        // 0 is a real slot, so absence needs -1. A slot number is both a bit in alignKnown and an
        // index into alignValues.
        t.fill(-1);
        for (int32_t w : {Id("ql"), Id("qr"), Id("qc"), Id("qj"), Id("quorelqa")}) t[size_t(w)] = 0;
        t[size_t(Id("quorelcellwrap"))] = 1;
        t[size_t(Id("quorelcellshrinktofit"))] = 2;
        t[size_t(Id("quorelclorient"))] = 3;
        t[size_t(Id("li"))] = 4;
        t[size_t(Id("ri"))] = 5;
        return t;
    }();
    return table;
}

// Whether nothing written since the last alignment words changed what they set: no flush
// between, only keeping words, groups closed as opened.
bool AlignmentInForce(const ExcelTokenBuffer* t, int32_t start, int32_t flushes) {
    // alignEnd is a position in the buffer, so it can be compared with `start` only while the
    // flush count is unchanged.
    if (!t->alignKnown || t->alignFlushes != flushes || t->alignEnd > start) return false;
    const auto& keeps = KeepsAlignment();
    int32_t depth = 0;
    for (int32_t i = t->alignEnd; i < start; ++i) {
        const int32_t id = t->tokens[i].id;
        // An id outside the table counts as a word that may change the alignment.
        const uint8_t k = id >= 0 && id < ETX_TOKEN_COUNT ? keeps[size_t(id)] : 0;
        if (k == 0) return false;
        // Falling below zero means a group opened before the alignment words has closed, which
        // undoes them. Close then open balances to 0 but fails here at -1.
        if (k != 1 && (depth += k == 2 ? 1 : -1) < 0) return false;
    }
    // A group still open will undo at its end whatever is set inside it, so its start also ends
    // the known state.
    return depth == 0;
}

// The alignment words just written from `start`, less those that set a value to what it
// already is (the reader would set it again to the same); the rest become the values known.
void KeepOrDropAlignment(ExcelTokenBuffer* t, int32_t start, int32_t flushes) {
    // A flush while the words were being written makes `start` useless as a position. The words
    // stay as they are and the next cell starts with nothing known.
    if (t->flushes != flushes) {
        t->alignKnown = 0;
        return;
    }
    // With nothing known no earlier value can match, so the loop keeps the words and records their
    // values for the next cell.
    if (!AlignmentInForce(t, start, flushes)) t->alignKnown = 0;
    const auto& slots = AlignSlots();
    int32_t kept = start;
    // Compacts in place. If ql and orientation 0 are known and a cell writes ql, orientation 90,
    // then ql is dropped, 90 moves into its place and becomes the known value. Words without a
    // slot, such as clmgf, are kept.
    for (int32_t i = start; i < t->count; ++i) {
        const EtxToken& word = t->tokens[i];
        const int32_t slot = word.id >= 0 && word.id < ETX_TOKEN_COUNT ? slots[size_t(word.id)] : -1;
        if (slot >= 0) {
            // The words of slot 0 differ by id, those of the other slots by their number.
            const int32_t value = slot == 0 ? word.id : word.number;
            if ((t->alignKnown >> slot & 1) && t->alignValues[slot] == value) continue;
            t->alignKnown |= 1u << slot;
            t->alignValues[slot] = value;
        }
        if (kept != i) t->tokens[kept] = word;
        ++kept;
    }
    t->count = kept;
    t->alignFlushes = flushes;
    // The next check scans from here, so it sees just what is written after this cell's alignment.
    t->alignEnd = kept;
}

}  // namespace

ExcelXfTable* XLS_XfTableCreate() {
    auto* t = static_cast<ExcelXfTable*>(RMM_Calloc(1, sizeof(ExcelXfTable)));
    if (!t) return nullptr;
    t->entries = static_cast<ExcelXfEntry*>(RMM_Calloc(256, sizeof(ExcelXfEntry)));
    if (!t->entries) {
        RMM_Free(t);
        return nullptr;
    }
    t->capacity = 256;
    return t;
}

void XLS_XfTableFree(ExcelXfTable* t) {
    if (!t) return;
    for (uint32_t i = 0; i < t->count; ++i) RMM_Free(t->entries[i].body);
    RMM_Free(t->entries);
    RMM_Free(t);
}

// The table takes ownership of the body that is read; XLS_XfTableFree releases it.
void XLS_XfAdd(ExcelXfTable* t, OBJ_Object* h, uint16_t length) {
    if (!t) {
        Skip(h, length);
        return;
    }
    if (t->count == t->capacity) {
        auto* grown = static_cast<ExcelXfEntry*>(RMM_Calloc(size_t(t->capacity) + 256, sizeof(ExcelXfEntry)));
        if (!grown) {
            Skip(h, length);
            return;
        }
        // The old array is freed only after the copy, so a failed allocation leaves the table
        // intact. Growth moves the entries: don't hold a pointer to one across a call.
        std::memcpy(grown, t->entries, sizeof(ExcelXfEntry) * t->capacity);
        RMM_Free(t->entries);
        t->entries = grown;
        t->capacity += 256;
    }
    // The entry is counted before its body is read. A failed read still takes up its index, so
    // later records keep their file order numbers, and XfBody answers null for this one.
    ExcelXfEntry& e = t->entries[t->count++];
    e = ExcelXfEntry{};
    uint8_t* body = ReadBody(h, length);
    if (!body) return;
    e.body = body;
    e.length = length;
}

uint16_t XLS_XfFormatIndex(const ExcelXfTable* t, uint32_t xf) {
    const uint8_t* b = XfBody(t, xf, 4);
    return b ? U16(b + 2) : 0;  // no record: the general format
}

// The side word goes first and the colour, width and line words after it describe that side. Style
// 5 gives width 72 and no line word; style 7 gives width 24 and dots. A style outside 1 to 7 gets
// neither.
void XLS_XfBorder(int32_t sideToken, uint32_t style, uint32_t colour, ExcelTokenBuffer* tokens) {
    Word(tokens, sideToken);
    if (colour < 64) XLS_TokAppendValue(tokens, Id("brdrcf"), int16_t(colour));
    static constexpr int16_t kWidth[8] = {0, 24, 48, 24, 24, 72, 24, 24};
    if (style >= 1 && style <= 7) XLS_TokAppendValue(tokens, Id("brdrw"), kWidth[style]);
    if (style == 3) Word(tokens, Id("brdrdash"));
    else if (style == 4 || style == 7) Word(tokens, Id("brdrdot"));
    else if (style == 6) Word(tokens, Id("brdrdb"));
}

void XLS_XfShading(ExcelTokenBuffer* tokens, uint32_t pattern) {
    // Indexed by pattern. The zeros at 5 to 16 are never read, because those patterns take a word
    // of their own: 7 picks kWords[2], clbgdkfdiag, while 17 writes 1250.
    static constexpr int16_t kShading[19] = {0, 10000, 5000, 7500, 2500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1250, 625};
    static constexpr int32_t kWords[] = {Id("clbgdkhor"), Id("clbgdkvert"), Id("clbgdkfdiag"), Id("clbgdkbdiag"),
                                         Id("clbgdkcross"), Id("clbgdkdcross"), Id("clbghoriz"), Id("clbgvert"),
                                         Id("clbgfdiag"), Id("clbgbdiag"), Id("clbgcross"), Id("clbgdcross")};
    if (pattern >= 5 && pattern <= 16) Word(tokens, kWords[pattern - 5]);
    else if (pattern >= 1 && pattern <= 18) XLS_TokAppendValue(tokens, Id("clshdng"), kShading[pattern]);
}

// The fields read end at byte 15, hence the 16 asked for. Font, fill and borders are written in
// every mode; orientation and vertical alignment need a nonzero one.
void XLS_XfEmitBiff5(const ExcelXfTable* t, uint32_t xf, int32_t mode, ExcelFontTable* fonts, ExcelTokenBuffer* tokens) {
    const uint8_t* b = XfBody(t, xf, 16);
    if (!b) return;
    XLS_FontSelect(fonts, U16(b), tokens);
    const uint16_t align = U16(b + 6);
    Alignment(tokens, align, mode, false, 0, 0);
    if (mode != 0) {
        static constexpr int16_t kOrient[4] = {0, 255, 90, -90};
        XLS_TokAppendValue(tokens, Id("quorelclorient"), kOrient[(align >> 8) & 3]);
        Vertical(tokens, (align >> 4) & 7, 0);
    }
    const uint16_t w8 = U16(b + 8), w10 = U16(b + 10), w12 = U16(b + 12), w14 = U16(b + 14);
    Fill(tokens, w10 & 0x3F, w8 & 0x7F, (w8 >> 7) & 0x3F, 1);
    // The three arrays run in the same order: bottom, top, left, right. The bottom edge shares w10
    // with the pattern, the others sit in w12 and w14. For w12 = 0x0209, top has style 1 and
    // colour 1, left has style 1 and right has none.
    const uint32_t styles[4] = {uint32_t(w10 >> 6) & 7, uint32_t(w12) & 7, uint32_t(w12 >> 3) & 7, uint32_t(w12 >> 6) & 7};
    const uint32_t colours[4] = {uint32_t(w10 >> 9) & 0x7F, uint32_t(w12 >> 9) & 0x7F, uint32_t(w14) & 0x7F, uint32_t(w14 >> 7) & 0x7F};
    const int32_t sides[4] = {Id("clbrdrb"), Id("clbrdrt"), Id("clbrdrl"), Id("clbrdrr")};
    for (int i = 0; i < 4; ++i)
        if (styles[i]) XLS_XfBorder(sides[i], styles[i], colours[i], tokens);
}

void XLS_XfEmitBiff8(const ExcelXfTable* t, uint32_t xf, int32_t mode, ExcelFontTable* fonts, ExcelTokenBuffer* tokens,
                     int32_t mergedFlag, int32_t mergeStartDone) {
    const uint8_t* b = XfBody(t, xf, 20);
    if (!b) return;
    XLS_FontSelect(fonts, U16(b), tokens);
    const uint16_t align = U16(b + 6);
    // Taken after the font words and before the alignment, so that KeepOrDropAlignment handles the
    // alignment words alone and can tell whether a flush came between.
    const int32_t start = tokens ? tokens->count : 0, flushes = tokens ? tokens->flushes : 0;
    Alignment(tokens, align, mode, true, mergedFlag, mergeStartDone);
    if (mode != 0) {
        if (U16(b + 8) & 0x10) XLS_TokAppendValue(tokens, Id("quorelcellshrinktofit"), 1);
        const uint32_t rotation = align >> 8;
        // 0 to 90 pass unchanged and 91 to 180 turn negative: 135 gives -45, 180 gives -90. 255 is
        // kept, and 181 to 254 fall back to 0.
        const int16_t orient = rotation <= 90 ? int16_t(rotation) : rotation <= 180 ? int16_t(90 - int32_t(rotation))
                             : rotation == 255 ? 255 : 0;
        XLS_TokAppendValue(tokens, Id("quorelclorient"), orient);
        const uint32_t vertical = (align >> 4) & 7;
        if (vertical == 2 && orient == 90) XLS_TokAppendValue(tokens, Id("li"), 36);
        if (vertical == 2 && orient == -90) XLS_TokAppendValue(tokens, Id("ri"), 36);
        // Must run before Vertical, since it takes everything from `start` to the end of the
        // buffer as alignment words.
        if (tokens) KeepOrDropAlignment(tokens, start, flushes);
        Vertical(tokens, vertical, 1);
    }
    const uint16_t w10 = U16(b + 10), w12 = U16(b + 12), w14 = U16(b + 14), w18 = U16(b + 18);
    Fill(tokens, U16(b + 16) >> 10, w18 & 0x7F, (w18 >> 7) & 0x7F, 0x41);
    // Most cells have no border: all four styles are zero.
    if (w10 == 0) return;
    const int32_t sides[4] = {Id("clbrdrl"), Id("clbrdrr"), Id("clbrdrt"), Id("clbrdrb")};
    const uint32_t colours[4] = {uint32_t(w12) & 0x7F, uint32_t(w12 >> 7) & 0x7F, uint32_t(w14) & 0x7F, uint32_t(w14 >> 7) & 0x7F};
    for (int i = 0; i < 4; ++i) {
        // Four bits a side, in the order of `sides`: w10 = 0x0021 gives left style 1 and right
        // style 2. Styles 8 to 15 have no words in XLS_XfBorder and are drawn as 1.
        uint32_t style = (w10 >> (4 * i)) & 0xF;
        if (style > 7) style = 1;
        if (style) XLS_XfBorder(sides[i], style, colours[i], tokens);
    }
}

// This layout keeps its alignment word at offset 10, and the high byte of that word holds the
// border bits.
void XLS_XfEmitPocket(const ExcelXfTable* t, uint32_t xf, int32_t mode, ExcelFontTable* fonts, ExcelTokenBuffer* tokens) {
    const uint8_t* b = XfBody(t, xf, 16);
    if (!b) return;
    XLS_FontSelect(fonts, U16(b), tokens);
    const uint16_t align = U16(b + 10);
    Alignment(tokens, align, mode, false, 0, 0);
    if (mode != 0) Vertical(tokens, (align >> 4) & 7, 2);
    const uint32_t high = align >> 8;
    const std::pair<uint32_t, int32_t> sides[4] = {{0x02, Id("clbrdrl")}, {0x01, Id("clbrdrt")}, {0x08, Id("clbrdrr")}, {0x04, Id("clbrdrb")}};
    // A bit says only that the edge exists, so style 1 and colour 0 are fixed. A high byte of 0x05
    // draws top and bottom.
    for (auto [bit, side] : sides)
        if (high & bit) XLS_XfBorder(side, 1, 0, tokens);
    const uint16_t colour = U16(b + 14);
    if (colour < 64) {
        XLS_TokAppendValue(tokens, Id("cb"), int16_t(colour));
        XLS_TokAppendValue(tokens, Id("clcbpat"), int16_t(colour));
    }
}

// Writes just the merge word and the right edge, with no font, fill or other sides. Bit positions
// and the folding of styles above 7 must match XLS_XfEmitBiff8: a second nibble of 3 in the word
// at offset 10 gives a dashed right edge.
void XLS_XfEmitMergeRight(const ExcelXfTable* t, uint32_t xf, ExcelTokenBuffer* tokens, int32_t mergedFlag) {
    const uint8_t* b = XfBody(t, xf, 20);
    if (!b) return;
    if ((U16(b + 6) & 7) == 6 && mergedFlag == 0) Word(tokens, Id("clmrg"));
    uint32_t style = (U16(b + 10) >> 4) & 0xF;
    if (style > 7) style = 1;
    if (style) XLS_XfBorder(Id("clbrdrr"), style, (U16(b + 12) >> 7) & 0x7F, tokens);
}
