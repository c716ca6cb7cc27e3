// Word 97 tables: the row descriptor that the table modifiers of a row-end paragraph fill,
// and the cell mark that writes `cell`, or at a row's end the row's definition after its
// cells, then `row` and `trowd`.
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace txt::w97 {
namespace {

using ids::Id;

constexpr int32_t kMaxCells = 255;

RowDesc* NewRow() { return static_cast<RowDesc*>(RMM_Calloc(1, sizeof(RowDesc))); }

// Cell range operands: (first, limit) with limit taken as at most the count.
bool Range(const RowDesc* row, const uint8_t* op, int32_t size, int32_t* first, int32_t* limit) {
    if (size < 2) return false;
    *first = op[0];
    *limit = std::min<int32_t>(op[1], row->count);
    return *first < row->count;
}

// The colour-table number of three colour bytes: 1-based, 0 when not in the table.
int32_t ColourNumber(const Reader* r, const uint8_t* rgb) {
    // The automatic colour (0xFF000000) names no entry, black's bytes though it has.
    if (rgb[3] == 0xFF) return 0;
    for (int32_t i = 0; i < r->colourCount; ++i)
        if (std::memcmp(r->colours[i], rgb, 3) == 0) return i + 1;
    return 0;
}

bool Zero(const uint8_t* b) { return U32(b) == 0; }

void RowDefinition(Reader* r, RowDesc* row, const uint8_t* op, int32_t size) {
    if (size < 3) return;
    const int32_t length = U16(op);
    // The boundaries the operand holds bound the cell count.
    const int32_t c = std::min<int32_t>({op[2], kMaxCells, (size - 3) / 2 - 1});
    if (c < 0) return;
    auto* cells = static_cast<Cell*>(RMM_Calloc(size_t(std::max(c, 1)), sizeof(Cell)));
    if (!cells) return;
    RMM_Free(row->cells);
    row->cells = cells;
    row->count = c;
    const uint8_t* bounds = op + 3;
    row->left = S16(bounds);
    Value(r, Id("trleft"), row->left);
    const uint8_t* descriptors = bounds + 2 * (c + 1);
    const int32_t stated = std::max(0, (length - 2 * c - 4) / 20);
    const int32_t present = std::min<int32_t>(stated, int32_t(op + size - descriptors) / 20);
    const Story* s = r->story;
    const bool firstRow = s && s->inTable == 1, lastParagraph = s && s->tableState == 3;
    for (int32_t i = 0; i < c; ++i) {
        Cell& cell = cells[i];
        const uint8_t* d = i < present ? descriptors + 20 * i : nullptr;
        if (d) {
            const uint16_t f = U16(d);
            static const int kMap[][2] = {{0, 2}, {1, 3}, {5, 5}, {6, 4}, {2, 0}, {3, 1}};
            for (const auto& m : kMap)
                if (f & (1u << m[0])) cell.flags |= 1u << m[1];
            cell.valign = (f >> 7) & 3;
        }
        const uint8_t* defaults[4] = {row->defaults[firstRow ? 0 : 4], row->defaults[i == 0 ? 1 : 5],
                                      row->defaults[lastParagraph ? 2 : 4], row->defaults[i == c - 1 ? 3 : 5]};
        for (int32_t k = 0; k < 4; ++k) {
            const uint8_t* given = d ? d + 4 + 4 * k : nullptr;
            if (given && U32(given) == 0xFFFFFFFFu) continue;
            const uint8_t* from = given && !Zero(given) ? given : defaults[k];
            if (from) std::memcpy(cell.borders[k], from, 4);
        }
        cell.right = S16(bounds + 2 * (i + 1));
    }
}

}  // namespace

void FreeRow(RowDesc* row) {
    if (!row) return;
    RMM_Free(row->cells);
    RMM_Free(row);
}

void W97_TableModifier(Reader* r, uint16_t code, const uint8_t* op, int32_t size) {
    if (!r->row && !(r->row = NewRow())) return;
    RowDesc* row = r->row;
    const bool complex = r->fib.Complex();
    const int32_t b = op[0];
    const int32_t v = size >= 2 ? S16(op) : b;
    int32_t first = 0, limit = 0;
    switch (code) {
    case 0x3403: Word(r, Id("trkeep")); break;
    case 0x3404: Value(r, Id("trhdr"), 1); break;
    case 0x5400: {
        static const int32_t k[] = {Id("trql"), Id("trqc"), Id("trqr")};
        if (v >= 0 && v < 3) Word(r, k[v]);
        break;
    }
    case 0x560B: Value(r, b == 0 ? Id("ltrrow") : Id("rtlrow"), 1); break;
    case 0x5622:
        if (!complex || size < 2) break;
        first = op[0], limit = op[1];
        if (first < row->count && limit <= row->count && first < limit) {
            std::memmove(row->cells + first, row->cells + limit, sizeof(Cell) * size_t(row->count - limit));
            row->count -= limit - first;
        }
        break;
    case 0x5624:
        if (!complex || !Range(row, op, size, &first, &limit)) break;
        row->cells[first].flags |= 4;
        for (int32_t i = first; i < limit; ++i) row->cells[i].flags |= 8;
        break;
    case 0x5625:
        if (!complex || !Range(row, op, size, &first, &limit)) break;
        for (int32_t i = first; i < limit; ++i) row->cells[i].flags &= ~12u;
        break;
    case 0x7623:
        if (!complex || size < 4 || row->count < 1) break;
        first = op[0];
        if (first == 0) row->cells[0].right = int16_t(row->left + S16(op + 2));
        else if (first < row->count) row->cells[first].right = int16_t(row->cells[first - 1].right + S16(op + 2));
        break;
    case 0x7627:
        if (!complex || size < 4 || (U16(op + 2) >> 10) >= 13 || !Range(row, op, size, &first, &limit)) break;
        for (int32_t i = first; i < limit; ++i) row->cells[i].shading = U16(op + 2);
        break;
    case 0x9407: Value(r, Id("trrh"), v); break;
    case 0x9601: Value(r, Id("trleft"), v); break;
    case 0x9602: Value(r, Id("trgaph"), v); break;
    case 0xD605: {
        static const int32_t k[] = {Id("trbrdrt"), Id("trbrdrl"), Id("trbrdrb"), Id("trbrdrr"), Id("trbrdrh"), Id("trbrdrv")};
        for (int32_t i = 0; i < 6 && 1 + 4 * i + 4 <= size; ++i) {
            Word(r, k[i]);
            W97_WriteBorder(r, op + 1 + 4 * i);
            row->defaults[i] = op + 1 + 4 * i;
        }
        break;
    }
    case 0xD608: RowDefinition(r, row, op, size); break;
    case 0xD609:
        for (int32_t i = 0; i < row->count; ++i) row->cells[i].shading = 0;
        if (b >= 2)
            for (int32_t i = 0; i < b / 2 && i < row->count && 1 + 2 * i + 2 <= size; ++i) row->cells[i].shading = U16(op + 1 + 2 * i);
        break;
    case 0xD612:
        if (b > 10 * row->count) break;
        for (int32_t i = 0; i < b / 10 && 1 + 10 * i + 10 <= size; ++i) {
            const uint8_t* e = op + 1 + 10 * i;
            uint16_t& shading = row->cells[i].shading;
            const int32_t fore = ColourNumber(r, e), back = ColourNumber(r, e + 4);
            if (fore) shading = uint16_t((shading & ~31u) | uint32_t(fore));
            if (back) shading = uint16_t((shading & ~(31u << 5)) | uint32_t(back) << 5);
        }
        break;
    case 0xD62B:
        if (!complex || size < 3 || op[1] >= row->count) break;
        switch (op[2]) {
        case 0: row->cells[op[1]].flags &= ~48u; break;
        case 1: row->cells[op[1]].flags = (row->cells[op[1]].flags & ~16u) | 32u; break;
        case 3: row->cells[op[1]].flags |= 48u; break;
        default: break;
        }
        break;
    default: break;
    }
}

void W97_CellMark(Reader* r, Story* s) {
    if (s->special && !r->fib.Complex()) return;
    if (r->lists) r->lists->written = false;
    s->listTried = false;
    Word(r, Id("sectd"));
    W97_ParagraphReset(r, &s->para);
    W97_CharacterReset(r, &s->chars);
    W97_ApplyGroup(r, &s->section, 4);
    W97_ApplyGroup(r, &s->piece, 4);
    FreeRow(r->row);
    r->row = NewRow();
    PendingListText(r, false);
    W97_ApplyGroup(r, &s->para, 1);
    W97_ApplyGroup(r, &s->piece, 1);
    W97_ApplyGroup(r, &s->chars, 2);
    W97_ApplyGroup(r, &s->piece, 2);
    if (s->para.rowEnd && s->para.inTable) {
        W97_ApplyGroup(r, &s->para, 5);
        W97_ApplyGroup(r, &s->piece, 5);
        const RowDesc* row = r->row;
        if (row) {
            Value(r, Id("trleft"), row->left);
            static const int32_t kSides[] = {Id("clbrdrt"), Id("clbrdrl"), Id("clbrdrb"), Id("clbrdrr")};
            for (int32_t i = 0; i < row->count; ++i) {
                const Cell& c = row->cells[i];
                for (int32_t k = 0; k < 4; ++k) Word(r, kSides[k]), W97_WriteBorder(r, c.borders[k]);
                W97_WriteShading(r, c.shading, Id("clshdng"));
                if (c.flags & 4) Value(r, Id("clmgf"), 1);
                if ((c.flags & 12) == 8) Value(r, Id("clmrg"), 1);
                if (c.flags & 16) Value(r, Id("clvmgf"), 1);
                if ((c.flags & 48) == 32) Value(r, Id("clvmrg"), 1);
                Word(r, (c.flags & 3) == 3 ? Id("cltxbtlr") : (c.flags & 1) ? Id("cltxtbrl") : Id("cltxlrtb"));
                Word(r, c.valign == 1 ? Id("clvertalc") : c.valign == 2 ? Id("clvertalb") : Id("clvertalt"));
                Value(r, Id("cellx"), c.right);
            }
        }
        Flush(r);
        Word(r, Id("row"));
        Word(r, Id("trowd"));
        s->inTable = 2;
    } else if (s->para.inTable) {
        Word(r, Id("cell"));
    }
    s->para.rowEnd = 0;
}

}  // namespace txt::w97
