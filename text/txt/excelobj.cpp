// Drawing objects of BIFF8 worksheets: the sheet's drawing records are joined while the sheet
// is measured and read as one drawing; each OBJ record of the write pass then places its
// shape in twips from its cell anchor and writes its properties, pictures and text box.
#include "excel.h"
#include "excelcht.h"
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace txt::xls;
using txt::EscherShape;
using txt::ShapeTokenWriter;
using txt::w97::ids::Id;

namespace {

// Twips are written as remainder and quotient by this value, since ObjValue can carry 16 bits
// only: a remainder is at most 31680 and fits.
constexpr int32_t kSplit = 31681;
// 67,108,864 bytes, the most that the joined drawing of a sheet may take.
constexpr uint32_t kMaxDrawingBytes = 64u << 20;
// Bounds the recursion of ObjShapeGroupAt, whose nesting comes from the file.
constexpr int32_t kMaxGroupDepth = 64;

// Texts the shape writers hand over live here until the tokens are flushed.
struct ObjWriter {
    ExcelReader* r;
    // Bytes of the arena in use. It may go back to 0 only after a token flush, because queued
    // tokens point into the arena.
    uint32_t used;
    char arena[16384];
};

// Copies bytes into the arena so that a queued token can point at them after the caller's buffer
// is gone. Gives null for an empty text or one larger than the whole arena. When the rest is too
// small, the queue is flushed first and the arena starts over: with 16000 bytes used, a text of
// 500 does not fit in 16384, so it lands at offset 0.
const char* ObjKeep(ObjWriter* o, const void* bytes, int32_t n) {
    if (n <= 0) return nullptr;
    if (uint32_t(n) > sizeof o->arena) return nullptr;
    if (o->used + uint32_t(n) > sizeof o->arena) {
        XLS_TokFlush(o->r->tokens);
        o->used = 0;
    }
    char* at = o->arena + o->used;
    std::memcpy(at, bytes, size_t(n));
    o->used += uint32_t(n);
    return at;
}

ObjWriter* ObjOf(void* c) { return static_cast<ObjWriter*>(c); }
void ObjPutValue(void* c, int32_t id, int16_t v) { XLS_TokAppendValue(ObjOf(c)->r->tokens, id, v); }
void ObjPutId(void* c, int32_t id) {
    const bool group = id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END;
    XLS_TokAppend(ObjOf(c)->r->tokens, id, nullptr, 0, group ? 0 : -1);
}
void ObjPutText(void* c, const void* bytes, int32_t n) {
    if (const char* kept = ObjKeep(ObjOf(c), bytes, n)) XLS_TokAppendText(ObjOf(c)->r->tokens, kept, n);
}
// Here n counts 16-bit units while ObjKeep counts bytes, hence the doubling.
void ObjPutWide(void* c, const void* units, int32_t n) {
    if (const char* kept = n > 0 ? ObjKeep(ObjOf(c), units, 2 * n) : nullptr)
        XLS_TokAppendWideText(ObjOf(c)->r->tokens, reinterpret_cast<const uint16_t*>(kept), n);
}
// Binary data is not copied into the arena. The flush writes it out before the return, so the
// caller may free its buffer at once, as XLS_PictureBlip does.
void ObjPutBin(void* c, const void* bytes, int32_t n) {
    XLS_TokAppendBinary(ObjOf(c)->r->tokens, bytes, n);
    XLS_TokFlush(ObjOf(c)->r->tokens);
}
// The flush must come before the reset: the next text would otherwise overwrite bytes that queued
// tokens still point to.
void ObjEnd(void* c) {
    XLS_TokFlush(ObjOf(c)->r->tokens);
    ObjOf(c)->used = 0;
}

ShapeTokenWriter ObjMakeWriter(ObjWriter* o) {
    return ShapeTokenWriter{o, 0, &ObjPutValue, &ObjPutId, &ObjPutText, &ObjPutWide, &ObjPutBin, &ObjEnd};
}

void ObjWord(ShapeTokenWriter* w, int32_t id) { w->putId(w->context, id); }
// Values outside 16 bits are clamped rather than wrapped: 40000 is written as 32767, not as a
// negative number.
void ObjValue(ShapeTokenWriter* w, int32_t id, int32_t v) { w->putValue(w->context, id, int16_t(std::clamp(v, -32768, 32767))); }
void ObjFlush(ShapeTokenWriter* w) { ObjEnd(w->context); }

// Writes a named shape property with its value as decimal text. The buffer holds the longest
// 64-bit number, 20 characters with its sign, and the terminator. The name's length is passed in
// one byte, so names must stay below 256 characters.
void ObjNamed(ShapeTokenWriter* w, const char* name, int64_t value) {
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    txt::Escher_PutShapeProperty(w, name, uint8_t(std::strlen(name)), text, uint16_t(n));
}

int32_t ObjS32(const uint8_t* p) { return int32_t(U32(p)); }

// The sheet being read always uses the first drawing of the document. Null means that there is no
// drawing; a non-null result may still have no shapes, so callers test that as well.
txt::EscherDrawing* SheetDrawing(const ExcelReader* r) {
    return r->drawing && r->drawing->drawings && r->drawing->drawingCount ? &r->drawing->drawings[0] : nullptr;
}

// A shape's cell anchor: eight u16 after the flags word; all zero without anchor data.
void ObjAnchor(const EscherShape& s, uint16_t* anchor) {
    // The order is left column and offset, top row and offset, right column and offset, bottom row
    // and offset. A full anchor takes 18 bytes, 2 of flags and 16 of values; a shorter one counts
    // as missing. The right column, anchor[4], is read from byte 10.
    for (int i = 0; i < 8; ++i) anchor[i] = s.clientAnchor && s.clientAnchorLength >= 18 ? U16(s.clientAnchor + 2 + 2 * i) : 0;
}

// The row's height in twips, or the sheet's default where the table has no entry. A height of 0
// from either source counts as 230.
int32_t ObjRowHeight(const ExcelReader* r, uint32_t row) {
    const int32_t h = r->rowHeights && row < r->rowTableSize ? r->rowHeights[row] : r->defaultRowHeight;
    return h == 0 ? 230 : h;
}

// Opens a read-only object over bytes that stay the caller's, who must keep them until FLR_Close.
// The length is passed on as a signed 32-bit number, so larger blocks are refused like empty ones,
// with null.
OBJ_Object* ObjMemory(const uint8_t* bytes, uint32_t length) {
    OBJ_Object* m = nullptr;
    if (!bytes || !length || length > 0x7FFFFFFF) return nullptr;
    return FLR_OpenMemory(bytes, FLR_READ, int32_t(length), &m) == 0 ? m : nullptr;
}

// Places a shape by its four edges in twips. Control words take the remainders and named
// properties the quotients: a bottom edge of 70000 gives shpbottom 6638 and quorelShapeBottom 2,
// as 2 * 31681 + 6638 = 70000. A negative z leaves out the stacking order.
void ObjPlacement(ShapeTokenWriter* w, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t z) {
    ObjValue(w, Id("shpleft"), left % kSplit);
    ObjValue(w, Id("shptop"), top % kSplit);
    ObjValue(w, Id("shpright"), right % kSplit);
    ObjValue(w, Id("shpbottom"), bottom % kSplit);
    ObjWord(w, Id("shpbxmargin"));
    ObjWord(w, Id("shpbymargin"));
    if (z >= 0) ObjValue(w, Id("shpz"), z);
    ObjNamed(w, "quorelShapeTop", top / kSplit);
    ObjNamed(w, "quorelShapeBottom", bottom / kSplit);
    ObjNamed(w, "quorelShapeLeft", left / kSplit);
    ObjNamed(w, "quorelShapeRight", right / kSplit);
}

void ObjShapeGroupAt(ExcelReader* r, OBJ_Object* h, ShapeTokenWriter* w, uint32_t* cursor, int32_t width, int32_t height, int32_t depth);

}  // namespace

// Appends n bytes to a growing block. Returns 0, or -1 when the limit or memory is reached; in
// that case block, length and capacity keep their values. Appending nothing succeeds without
// touching them.
int32_t XLS_AppendDrawingBytes(uint8_t** block, uint32_t* length, uint32_t* capacity, const uint8_t* bytes, uint32_t n) {
    if (!n) return 0;
    // The sum is taken in 64 bits so that it cannot wrap below the limit.
    if (*length + uint64_t(n) > kMaxDrawingBytes) return -1;
    if (*length + n > *capacity) {
        // The capacity doubles, from 8192 up to the limit, but is never less than what is needed
        // now. With 8000 of 8192 bytes used, 1000 more give max(9000, 16384) = 16384.
        const uint32_t want = std::max<uint32_t>(*length + n, std::min<uint32_t>(kMaxDrawingBytes, std::max<uint32_t>(*capacity * 2, 8192)));
        auto* grown = static_cast<uint8_t*>(RMM_ReAlloc(*block, want, 1));
        if (!grown) return -1;
        *block = grown, *capacity = want;
    }
    std::memcpy(*block + *length, bytes, n);
    *length += n;
    return 0;
}

// Reads the workbook's drawing group once: a drawing that exists already ends the call. The group
// bytes are kept afterwards, because XLS_PictureBlip takes the pictures straight from them.
void XLS_ReadDrawingGroup(ExcelReader* r) {
    if (r->drawing || !r->groupBytes || !r->groupLength) return;
    if (OBJ_Object* m = ObjMemory(r->groupBytes, r->groupLength)) {
        r->drawing = txt::Escher_Read(m, nullptr, 0, int32_t(r->groupLength), 0);
        FLR_Close(m);
    }
}

void XLS_MeasureDrawingRecord(ExcelReader* r, const uint8_t* body, uint16_t length, bool) {
    uint32_t capacity = r->sheetDrawingCapacity;
    XLS_AppendDrawingBytes(&r->sheetDrawing, &r->sheetDrawingLength, &capacity, body, length);
    r->sheetDrawingCapacity = capacity;
}

// Walks the subrecords of an OBJ record, each a type and a length word followed by its data, and
// counts the object at its first 0x15 subrecord. The ordinal goes up by at most one for each
// record; type 0 ends the list.
void XLS_MeasureObject(ExcelReader*, const uint8_t* body, uint16_t length, uint32_t* ordinal) {
    // Only the four header bytes need to lie inside the body, as the data is not read here. A
    // length that points past the end simply ends the loop.
    for (uint32_t at = 0; at + 4 <= length;) {
        const uint16_t type = U16(body + at), n = U16(body + at + 2);
        if (type == 0x15) {
            ++*ordinal;
            return;
        }
        if (type == 0) return;
        at += 4u + n;
    }
}

// Notes where the text box of an object stands in the stream, so that ObjShapeGroupAt can read the
// text of a group's child later. Ordinal 0 means that no object has been counted yet. A second
// text box for the same ordinal replaces the first.
void XLS_MeasureTextBox(ExcelReader* r, uint32_t ordinal, uint32_t recordOffset) {
    if (ordinal == 0 || ordinal > 65536) return;
    if (ordinal >= r->textPositionCount) {
        // The table starts at 64 entries and doubles up to 65537, enough for the highest ordinal
        // accepted. With 64 entries, ordinal 64 asks for max(65, 128) = 128.
        const uint32_t want = std::max<uint32_t>(ordinal + 1, std::min<uint32_t>(65537, std::max<uint32_t>(64, r->textPositionCount * 2)));
        auto* grown = static_cast<uint32_t*>(RMM_ReAlloc(r->textPositions, want, sizeof(uint32_t)));
        if (!grown) return;
        // New entries must be 0, since readers take 0 for a shape without text.
        std::memset(grown + r->textPositionCount, 0, size_t(want - r->textPositionCount) * sizeof(uint32_t));
        r->textPositions = grown, r->textPositionCount = want;
    }
    r->textPositions[ordinal] = recordOffset;
}

// Reads the joined drawing of the sheet and widens the used range so that rows and columns reached
// only by shapes are counted too. It needs the document from XLS_ReadDrawingGroup; without it
// nothing is read.
void XLS_ReadSheetDrawing(ExcelReader* r, uint32_t* maxRow, uint32_t* maxCol) {
    // The shapes of the sheet before go first, even if this sheet has no drawing; otherwise they
    // would be found again by SheetDrawing.
    XLS_FreeSheetShapes(r->drawing);
    if (!r->drawing || !r->sheetDrawingLength) return;
    if (OBJ_Object* m = ObjMemory(r->sheetDrawing, r->sheetDrawingLength)) {
        txt::Escher_Read(m, r->drawing, 0, int32_t(r->sheetDrawingLength), 2);
        FLR_Close(m);
    }
    const txt::EscherDrawing* g = SheetDrawing(r);
    // Both counts bound the loop, as they do wherever this code indexes the shapes.
    for (uint32_t i = 0; g && g->shapes && i < g->shapesRead && i < g->shapeCount; ++i) {
        uint16_t a[8];
        ObjAnchor(g->shapes[i], a);
        // Shapes without a cell anchor, such as the children of a group, say nothing about the
        // used range.
        if (!g->shapes[i].clientAnchor) continue;
        *maxCol = std::max<uint32_t>(*maxCol, std::min<uint32_t>(a[4], kColumns - 1));
        *maxRow = std::max<uint32_t>(*maxRow, std::min<uint32_t>(a[6], kMaxRows - 1));
    }
}

// Turns a cell anchor into twips measured from the origin cell. The origin is the first cell of
// the page, or 0, 0 for positions from the sheet's corner. Edges before the origin come out as 0
// plus their offset within the cell.
void XLS_AnchorToTwips(const ExcelReader* r, const int16_t* colWidths, uint32_t originColumn, uint32_t originRow,
                       const uint16_t* anchor, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) {
    // Columns past the 256-entry width table count as the last one.
    const auto x = [&](uint32_t col, uint32_t offset) {
        // Clamping the column keeps the index into colWidths valid for whatever the file's anchor
        // says.
        col = std::min<uint32_t>(col, kColumns - 1);
        int64_t sum = 0;
        for (uint32_t c = std::min<uint32_t>(originColumn, kColumns); c < col; ++c) sum += 20 * int64_t(colWidths[c]);
        // The offset counts 1024ths of the column, and 20 turns the width into twips: width 48
        // with offset 512 gives 48 * 512 * 20 / 1024 = 480. Larger offsets stop at the column's
        // right edge.
        sum += int64_t(colWidths[col]) * std::min<uint32_t>(offset, 1024) * 20 / 1024;
        return int32_t(std::clamp<int64_t>(sum, 0, INT32_MAX));
    };
    const auto y = [&](uint32_t row, uint32_t offset) {
        row = std::min<uint32_t>(row, kMaxRows - 1);
        int64_t sum = 0;
        for (uint32_t k = originRow; k < row; ++k) sum += ObjRowHeight(r, k);
        // Row offsets count 256ths of the row, and heights are in twips already: 230 with offset
        // 128 gives 115.
        sum += int64_t(ObjRowHeight(r, row)) * std::min<uint32_t>(offset, 256) / 256;
        return int32_t(std::clamp<int64_t>(sum, 0, INT32_MAX));
    };
    *left = x(anchor[0], anchor[1]), *right = x(anchor[4], anchor[5]);
    *top = y(anchor[2], anchor[3]), *bottom = y(anchor[6], anchor[7]);
}

// Tells whether the shape's top left cell lies on the current page and, if so, hands back the
// page's first row and column as origin. A shape that starts before the page and only reaches into
// it is not on it.
int32_t XLS_AnchorOnPage(const ExcelReader* r, const uint16_t* anchor, uint32_t, uint32_t* originRow, uint32_t* originColumn) {
    uint32_t rowBand = 0, colBand = 0;
    XLS_PageBandOf(r, r->pageIndex, &rowBand, &colBand);
    // An extent holds first row, last row, first column and last column, all inclusive. The rows
    // are taken from the entry of the row band and the columns from that of the column band.
    const uint16_t* rows = r->pageExtents[rowBand];
    const uint16_t* cols = r->pageExtents[colBand];
    const bool on = anchor[2] >= rows[0] && anchor[2] <= rows[1] && anchor[0] >= cols[2] && anchor[0] <= cols[3];
    *originRow = on ? rows[0] : 0;
    *originColumn = on ? cols[2] : 0;
    return on ? 1 : 0;
}

// Writes the shape type and then the property table of a shape, in the table's order. Width and
// height serve only as the size of pictures among the properties. Groups, with flag 1, get no
// shape type.
void XLS_ShapeProperties(ExcelReader* r, OBJ_Object* h, int32_t width, int32_t height, ShapeTokenWriter* w,
                         const EscherShape* shape, uint16_t objectType) {
    if (!(shape->spFlags & 1)) {
        uint32_t type = shape->shapeType;
        // Charts and check boxes are drawn as pictures.
        if ((objectType == 5 || objectType == 11) && type == 201) type = 75;
        ObjNamed(w, "shapeType", type);
    }
    const uint8_t* opt = shape->opt;
    const int32_t length = opt ? int32_t(shape->optLength) : 0;
    int32_t complexUsed = 0;
    // The fixed entries stand before the complex entries' data.
    int32_t entries = 0;
    // Counts the six-byte entries that fit together with the complex data they announce. In 28
    // bytes whose first entry announces 10 bytes of data, three entries fit, as 18 + 10 = 28; a
    // fourth would need 34. The sum is 64-bit because each announced length may be any 32-bit
    // value.
    for (int64_t data = 0; opt && 6 * (entries + 1) + data <= length; ++entries)
        if (U16(opt + 6 * entries) & 0x8000) data += U32(opt + 6 * entries + 2);
    for (int32_t at = 0; at < 6 * entries; at += 6) {
        const uint16_t word = U16(opt + at);
        // The low 14 bits are the property's number; bit 15 marks an entry whose value is the
        // length of data after the table.
        const int32_t id = word & 0x3FFF;
        // These two properties hold the number of a picture in the drawing group, so they are
        // written as a name group and a value group with the picture inside it, not as a number.
        if (id == 0x104 || id == 0x186) {
            ObjWord(w, ETX_TOKEN_GROUP_START);
            ObjWord(w, Id("sp"));
            ObjWord(w, ETX_TOKEN_GROUP_START);
            ObjWord(w, Id("sn"));
            w->putText(w->context, id == 0x104 ? "pib" : "fillBlip", id == 0x104 ? 3 : 8);
            ObjWord(w, ETX_TOKEN_GROUP_END);
            ObjWord(w, ETX_TOKEN_GROUP_START);
            ObjWord(w, Id("sv"));
            // The stream is optional here: with null, -1 marks that there is no position to
            // restore.
            const int64_t saved = h ? Position(h) : -1;
            XLS_PictureBlip(r, w, U32(opt + at + 2), width, height);
            if (saved >= 0) FLR_Seek(h, int32_t(saved), nullptr, FLR_SEEK_SET);
            ObjWord(w, ETX_TOKEN_GROUP_END);
            ObjWord(w, ETX_TOKEN_GROUP_END);
            continue;
        }
        const int32_t used = txt::Escher_PutProperty(w, opt + at, length - at, complexUsed, r->colourTable, int32_t(r->colourCount));
        // The result counts the entry's own 6 bytes too. Only the rest is complex data, and it
        // moves the start of the next complex value: 16 adds 10. The floor of 0 keeps a smaller
        // result from moving it back.
        if (word & 0x8000) complexUsed += std::max(used - 6, 0);
    }
}

namespace {

// Reads a text box elsewhere in the stream and returns to the old position on every path, so that
// the caller's walk through the records goes on where it was.
void ObjTextAt(ExcelReader* r, OBJ_Object* h, ShapeTokenWriter* w, uint32_t at) {
    const int64_t saved = Position(h);
    if (at && FLR_Seek(h, int32_t(at), nullptr, FLR_SEEK_SET) == int32_t(at)) XLS_TextBoxText(r, h, w);
    FLR_Seek(h, int32_t(saved), nullptr, FLR_SEEK_SET);
}

// One shape of a group at the cursor and, for a group, its children.
void ObjShapeGroupAt(ExcelReader* r, OBJ_Object* h, ShapeTokenWriter* w, uint32_t* cursor, int32_t width, int32_t height, int32_t depth) {
    const txt::EscherDrawing* g = SheetDrawing(r);
    if (!g || !g->shapes || *cursor >= g->shapesRead || *cursor >= g->shapeCount) return;
    // The cursor moves on before anything is written. Each call thus uses up at least one shape,
    // which is what makes the child loop of the calling group end.
    const uint32_t index = (*cursor)++;
    const EscherShape& s = g->shapes[index];
    // Flag 2 marks a child of a group. Its anchor is four signed 32-bit numbers in the coordinates
    // of the group's rectangle, not cells. Bits 6 and 7 are the flips: flags 0x42 mean a child
    // flipped horizontally only.
    if (s.spFlags & 2) {
        ObjNamed(w, "relLeft", ObjS32(s.childAnchor));
        ObjNamed(w, "relTop", ObjS32(s.childAnchor + 4));
        ObjNamed(w, "relRight", ObjS32(s.childAnchor + 8));
        ObjNamed(w, "relBottom", ObjS32(s.childAnchor + 12));
        ObjNamed(w, "fRelFlipH", (s.spFlags >> 6) & 1);
        ObjNamed(w, "fRelFlipV", (s.spFlags >> 7) & 1);
    }
    if (s.spFlags & 1) {
        // The rectangle that the children's relLeft to relBottom values are measured in.
        ObjNamed(w, "groupLeft", ObjS32(s.groupRect));
        ObjNamed(w, "groupTop", ObjS32(s.groupRect + 4));
        ObjNamed(w, "groupRight", ObjS32(s.groupRect + 8));
        ObjNamed(w, "groupBottom", ObjS32(s.groupRect + 12));
        XLS_ShapeProperties(r, h, width, height, w, &s, 0);
        // At the depth limit a group still writes its own properties but opens no children.
        if (depth >= kMaxGroupDepth) return;
        // The child count takes in the shapes of nested groups: the group ends where they end.
        const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(index) + 1 + s.childCount, std::min(g->shapesRead, g->shapeCount)));
        while (*cursor < end) {
            const EscherShape& child = g->shapes[*cursor];
            if (child.spFlags & 0x100) {
                // A connector is not drawn; a group's connector takes its children along.
                ++*cursor;
                continue;
            }
            // The file's child anchor may be anything: its size is taken in 64 bits and bounded.
            const auto span = [&](int k) {
                return int32_t(std::clamp<int64_t>(int64_t(ObjS32(child.childAnchor + k + 8)) - ObjS32(child.childAnchor + k), INT32_MIN, INT32_MAX));
            };
            const int32_t cw = span(0), ch = span(4);
            ObjWord(w, ETX_TOKEN_GROUP_START);
            ObjWord(w, (child.spFlags & 1) ? Id("shpgrp") : Id("shp"));
            ObjWord(w, ETX_TOKEN_GROUP_START);
            ObjWord(w, Id("shpinst"));
            ObjShapeGroupAt(r, h, w, cursor, cw, ch, depth + 1);
            // Closes the shpinst group and the shp or shpgrp group opened around the child.
            ObjWord(w, ETX_TOKEN_GROUP_END);
            ObjWord(w, ETX_TOKEN_GROUP_END);
        }
        return;
    }
    XLS_ShapeProperties(r, h, width, height, w, &s, 0);
    // A child's text is read from the position noted while measuring, because XLS_DrawingObject
    // writes nothing when it meets the child's own OBJ record. Position 0 means no text.
    if (index < r->textPositionCount && r->textPositions[index]) ObjTextAt(r, h, w, r->textPositions[index]);
}

}  // namespace

// On entry the cursor is the index of the group's own shape; on return it stands after the last
// shape visited.
void XLS_ShapeGroup(ExcelReader* r, OBJ_Object* h, ShapeTokenWriter* w, uint32_t* cursor, int32_t width, int32_t height) {
    ObjShapeGroupAt(r, h, w, cursor, width, height, 0);
}

// Writes one picture of the drawing group as a pict group. The index counts from 1. Returns -1,
// with nothing written, when the index, the stored offset or the picture's header is unusable.
int32_t XLS_PictureBlip(ExcelReader* r, ShapeTokenWriter* w, uint32_t blipIndex, int32_t width, int32_t height) {
    const txt::EscherDggInfo* dgg = r->drawing ? r->drawing->dgg : nullptr;
    if (!dgg || !dgg->blips || blipIndex < 1 || blipIndex > dgg->blipsUsed || !r->groupBytes) return -1;
    const txt::EscherBlipEntry& e = dgg->blips[blipIndex - 1];
    OBJ_Object* m = ObjMemory(r->groupBytes, r->groupLength);
    if (!m) return -1;
    const uint32_t at = e.delayOffset;
    int32_t result = -1;
    uint8_t head[8];
    // The second test catches a sum that wraps: offset 0xFFFFFFFC plus 8 is 4, which would pass
    // the first test alone.
    if (at + 8u <= r->groupLength && at + 8u > at) {
        std::memcpy(head, r->groupBytes + at, 8);
        // The record's stated length is cut to the bytes there are. In a group of 1000 bytes, a
        // record at 900 that claims 500 gets min(500, 92) and ends at 1000.
        const uint32_t end = at + 8 + std::min<uint32_t>(U32(head + 4), r->groupLength - at - 8);
        uint32_t uncompressed = 0, stored = 0;
        uint8_t compression = 0xFE;
        const uint32_t dataAt = txt::w97::BlipHeader(m, at, end, e.btWin32, &uncompressed, &stored, &compression);
        if (dataAt) {
            ObjWord(w, ETX_TOKEN_GROUP_START);
            ObjWord(w, Id("pict"));
            ObjValue(w, Id("picscalex"), 100);
            ObjValue(w, Id("picscaley"), 100);
            for (int32_t word : {Id("piccropl"), Id("piccropr"), Id("piccropt"), Id("piccropb")}) ObjValue(w, word, 0);
            ObjValue(w, Id("picw"), width);
            ObjValue(w, Id("pich"), height);
            ObjValue(w, Id("picwgoal"), width);
            ObjValue(w, Id("pichgoal"), height);
            // Only types 2 to 4 can be compressed; 0xFE is the mark for data stored as it is.
            const bool metafile = e.btWin32 >= 2 && e.btWin32 <= 4;
            switch (e.btWin32) {
            case 2: ObjWord(w, Id("emfblip")); break;
            case 3: ObjValue(w, Id("wmetafile"), 8); break;
            case 4: ObjWord(w, Id("macpict")); break;
            case 5: ObjWord(w, Id("jpegblip")); break;
            case 6: ObjWord(w, Id("pngblip")); break;
            case 7: ObjWord(w, Id("dibitmap")); break;
            default: break;
            }
            uint8_t* bytes = nullptr;
            int32_t count = 0;
            const uint32_t available = end - dataAt;
            if (metafile && compression != 0xFE) {
                // Inflated sizes are bounded (64 MB, 1,000 times the stored bytes).
                bytes = txt::w97::InflateBlip(m, dataAt, std::min(stored ? stored : available, available), uncompressed, &count);
            } else {
                // A plain metafile takes its stored length where one is given, cut to the record.
                // Other pictures take all bytes up to the record's end.
                const uint32_t n = metafile && stored ? std::min(stored, available) : available;
                bytes = n ? static_cast<uint8_t*>(RMM_Alloc(n, 1)) : nullptr;
                // Offsets in m are offsets in groupBytes too, as m was opened over the same block.
                if (bytes) std::memcpy(bytes, r->groupBytes + dataAt, n), count = int32_t(n);
            }
            if (bytes && count > 0) w->putBin(w->context, bytes, count);
            RMM_Free(bytes);
            ObjWord(w, ETX_TOKEN_GROUP_END);
            ObjFlush(w);
            result = 0;
        }
    }
    FLR_Close(m);
    return result;
}

// Expects the stream at the drawing record that precedes the TXO. Reads the TXO, its text and its
// formatting runs from the records that follow, then writes one shptxt group and the vertical
// alignment. Returns -1, with nothing written, if no valid TXO follows.
int32_t XLS_TextBoxText(ExcelReader* r, OBJ_Object* h, ShapeTokenWriter* w) {
    uint16_t type = 0, length = 0;
    // The drawing record of the text box, then its TXO.
    if (!ReadHeader(h, &type, &length) || !Skip(h, length)) return -1;
    const int64_t at = Position(h);
    uint8_t txo[18];
    if (!ReadHeader(h, &type, &length) || type != 0x01B6 || length != 18 || !ReadExact(h, txo, 18)) {
        // Goes back to the record's header, so that a record which is not a TXO is left for the
        // next reader.
        FLR_Seek(h, int32_t(at), nullptr, FLR_SEEK_SET);
        return -1;
    }
    const uint16_t options = U16(txo);
    // Bits 1 to 3 hold the horizontal and bits 4 to 6 the vertical alignment: options 0x24 give 2
    // for both, and horizontal 2 is written as qc.
    const uint32_t horizontal = (options >> 1) & 7, vertical = (options >> 4) & 7;
    const uint32_t textLength = U16(txo + 10), runBytes = U16(txo + 12);
    // The text from the CONTINUE records there are, at most the length the TXO gives.
    auto* units = static_cast<uint16_t*>(RMM_Calloc(textLength + 1, sizeof(uint16_t)));
    uint32_t got = 0;
    bool wide = false;
    while (units && got < textLength) {
        const int64_t before = Position(h);
        // A missing or different record ends the text early; what has been collected so far is
        // still written.
        if (!ReadHeader(h, &type, &length) || type != kContinue || length < 1) {
            FLR_Seek(h, int32_t(before), nullptr, FLR_SEEK_SET);
            break;
        }
        uint8_t* body = ReadBody(h, length);
        if (!body) break;
        // Each CONTINUE record starts with its own flag byte, so a text may change between 8-bit
        // and 16-bit characters from one record to the next.
        const bool sixteen = body[0] & 1;
        wide = wide || sixteen;
        // The flag byte does not count as text: a record of 21 bytes holds 20 narrow or 10 wide
        // characters.
        const uint32_t n = std::min<uint32_t>(textLength - got, sixteen ? (length - 1u) / 2u : length - 1u);
        for (uint32_t i = 0; i < n; ++i) units[got + i] = sixteen ? U16(body + 1 + 2 * i) : body[1 + i];
        got += n;
        RMM_Free(body);
    }
    // The runs: {first character, font, 4 bytes}, bounded by the bytes of their record.
    uint8_t* runs = nullptr;
    uint32_t runCount = 0;
    if (runBytes >= 8) {
        const int64_t before = Position(h);
        if (ReadHeader(h, &type, &length) && type == kContinue) {
            runs = ReadBody(h, length);
            // Each run takes 8 bytes, and a partial one is dropped: 16 bytes announced but only 12
            // present give one run.
            runCount = runs ? std::min<uint32_t>(runBytes, length) / 8u : 0;
        } else {
            FLR_Seek(h, int32_t(before), nullptr, FLR_SEEK_SET);
        }
    }
    ObjWriter* o = ObjOf(w->context);
    ExcelTokenBuffer* t = r->tokens;
    ObjWord(w, ETX_TOKEN_GROUP_START);
    ObjWord(w, Id("shptxt"));
    ObjWord(w, Id("pard"));
    if (horizontal >= 1 && horizontal <= 4) ObjWord(w, horizontal == 1 ? Id("ql") : horizontal == 2 ? Id("qc") : horizontal == 3 ? Id("qr") : Id("qj"));
    ObjWord(w, Id("widctlpar"));
    // Writes a range of characters, split at line ends. A 10 becomes a line word and a 13 is
    // dropped, so the pair 13, 10 makes one break, not two.
    const auto characters = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to;) {
            if (units[i] == 10 || units[i] == 13) {
                if (units[i] == 10) ObjWord(w, Id("line"));
                ++i;
                continue;
            }
            uint32_t j = i;
            while (j < to && units[j] != 10 && units[j] != 13) ++j;
            // One wide record makes the whole text go out as Unicode; narrow characters were
            // widened into units, so both kinds fit.
            if (wide) {
                const char* kept = ObjKeep(o, units + i, int32_t(2 * (j - i)));
                if (kept) XLS_TokAppendUnicodeText(reinterpret_cast<const uint16_t*>(kept), int32_t(j - i), t);
            } else {
                // All units come from single bytes here, so the cast loses nothing. Long stretches
                // go out in pieces: 1200 characters as 512, 512 and 176.
                char narrow[512];
                for (uint32_t k = i; k < j; k += sizeof narrow) {
                    const uint32_t n = std::min<uint32_t>(j - k, sizeof narrow);
                    for (uint32_t q = 0; q < n; ++q) narrow[q] = char(units[k + q]);
                    w->putText(w->context, narrow, int32_t(n));
                }
            }
            i = j;
        }
    };
    if (units && got > 0) {
        if (runCount == 0) {
            characters(0, got);
        } else {
            for (uint32_t k = 0; k < runCount; ++k) {
                const uint32_t from = std::min<uint32_t>(U16(runs + 8 * k), got);
                // A run reaches to the start of the next one, the last run to the end of the text.
                // Starts 0, 5 and 12 in 12 characters give 0 to 5, 5 to 12 and an empty third run.
                const uint32_t to = k + 1 < runCount ? std::min<uint32_t>(U16(runs + 8 * (k + 1)), got) : got;
                // Characters before the first run have no font of their own and are written
                // outside a run group.
                if (k == 0 && from > 0) characters(0, from);
                // Skips empty runs, and runs whose successor starts before them.
                if (to <= from) continue;
                // The group confines the font selection to this run.
                ObjWord(w, ETX_TOKEN_GROUP_START);
                XLS_FontSelect(r->fonts, U16(runs + 8 * k + 2), t);
                characters(from, to);
                ObjWord(w, ETX_TOKEN_GROUP_END);
            }
        }
    }
    ObjWord(w, Id("par"));
    ObjWord(w, ETX_TOKEN_GROUP_END);
    ObjFlush(w);
    ObjNamed(w, "quorelTxtVertAlign", vertical);
    ObjNamed(w, "anchorText", vertical == 2 ? 1 : vertical == 3 ? 2 : vertical);
    RMM_Free(units);
    RMM_Free(runs);
    return 0;
}

// Writes the shape that belongs to one OBJ record, with its picture and the text box that may
// follow. The sheet's drawing must have been read, and OBJ records must come in sheet order,
// because the shape is found by counting. The stream must stand at the record's body.
void XLS_DrawingObject(ExcelReader* r, OBJ_Object* h, uint16_t length, const int16_t* colWidths) {
    uint8_t* body = ReadBody(h, length);
    if (!body) return;
    // Allocated because of its 16 KB arena; the zeroed memory also sets the used count to 0.
    ObjWriter* o = static_cast<ObjWriter*>(RMM_Calloc(1, sizeof(ObjWriter)));
    if (!o) {
        RMM_Free(body);
        return;
    }
    o->r = r;
    ShapeTokenWriter w = ObjMakeWriter(o);
    // Stays 0 until the shape's groups are open. It decides below whether a text box may be
    // written and whether groups must be closed.
    r->shapeOpened = 0;
    const txt::EscherDrawing* g = SheetDrawing(r);
    uint16_t objectType = 0;
    ExcelControl control{};
    bool checkBox = false;
    for (uint32_t at = 0; at + 4 <= length;) {
        const uint16_t type = U16(body + at);
        // Cut to what is left of the body, so that the subrecord and the step to the next one stay
        // inside it.
        const uint32_t n = std::min<uint32_t>(U16(body + at + 2), length - at - 4);
        const uint8_t* sub = body + at + 4;
        at += 4 + n;
        if (type != 0x15 || n < 18) continue;
        objectType = U16(sub);
        // Counts before the kind is checked, since objects that are not written have a shape too;
        // skipping them would shift all later objects. From a counter of 0 the first object gets
        // shape 1, and shape 0 is passed over.
        if (g && r->shapeCounter < g->shapeCount) ++r->shapeCounter;
        if (!(objectType <= 9 || objectType == 11 || objectType == 30)) continue;
        if (!g || !g->shapes) break;
        uint32_t index = r->shapeCounter;
        if (index < g->shapeCount && (g->shapes[index].spFlags & 2)) index = g->shapeCount;  // the group writes its children
        if (index >= g->shapesRead || index >= g->shapeCount) break;
        const EscherShape& s = g->shapes[index];
        uint16_t anchor[8];
        ObjAnchor(s, anchor);
        uint32_t originRow = 0, originColumn = 0;
        // In view mode a shape is written only on the page that holds its top left cell, and not
        // while title rows are written. Otherwise the origins stay 0 and positions count from the
        // sheet's corner.
        if (r->viewMode && (r->writingTitleRows || !XLS_AnchorOnPage(r, anchor, r->pageOrder, &originRow, &originColumn))) break;
        int32_t left = 0, right = 0, top = 0, bottom = 0;
        XLS_AnchorToTwips(r, colWidths, originColumn, originRow, anchor, &left, &right, &top, &bottom);
        // Only a shape without any extent is left out; a level or upright line has one equal pair
        // and is kept.
        if (left == right && top == bottom) break;
        ObjWord(&w, ETX_TOKEN_GROUP_START);
        ObjWord(&w, (s.spFlags & 1) ? Id("shpgrp") : Id("shp"));
        ObjWord(&w, ETX_TOKEN_GROUP_START);
        ObjWord(&w, Id("shpinst"));
        // The shape's index serves as its stacking order, so later shapes lie above earlier ones.
        ObjPlacement(&w, left, top, right, bottom, int32_t(index));
        ObjNamed(&w, "fFlipH", (s.spFlags >> 6) & 1);
        ObjNamed(&w, "fFlipV", (s.spFlags >> 7) & 1);
        if (s.spFlags & 1) {
            // A copy, so that shapeCounter does not move with the children: their own OBJ records
            // count them.
            uint32_t cursor = index;
            XLS_ShapeGroup(r, h, &w, &cursor, right - left, bottom - top);
        } else {
            XLS_ShapeProperties(r, h, right - left, bottom - top, &w, &s, objectType);
        }
        r->shapeOpened = 1;
        if (objectType == 5) {
            // The chart is drawn at the object's size from the head of the chart queue.
            ObjNamed(&w, "fLine", 0);
            ObjFlush(&w);
            const uint32_t size = XLS_ChartRender(r, right - left, bottom - top);
            XLS_ChartEmitPicture(right - left, r, bottom - top, size);
            break;
        }
        if (objectType == 11) {
            // The check-box state is the next subrecord's first byte.
            checkBox = true;
            control.kind = 11;
            // The loop has already moved at to the following subrecord. The last test makes sure
            // that its first data byte exists, since a header alone may end the body.
            if (at + 4 <= length && U16(body + at) == 0x0A && U16(body + at + 2) >= 1 && at + 4 < length)
                control.checkState = body[at + 4] & 1;
            ObjFlush(&w);
            if (const uint32_t size = XLS_CheckBoxPicture(r, right - left, bottom - top, &control))
                XLS_ChartEmitPicture(right - left, r, bottom - top, size);
            break;
        }
    }
    // A client text box follows as the next drawing record.
    const int64_t next = Position(h);
    uint16_t type = 0, n = 0;
    uint8_t peek[4] = {};
    const bool textBox = ReadHeader(h, &type, &n) && type == 0xEC && n >= 4 && ReadExact(h, peek, 4) && U16(peek + 2) == 0xF00D;
    FLR_Seek(h, int32_t(next), nullptr, FLR_SEEK_SET);
    if (textBox && r->shapeOpened) {
        if (checkBox) {
            // The label clears the box: the margins in EMU (635 to the twip).
            ObjNamed(&w, "fAutoTextMargin", 0);
            const char* names[4] = {"dxTextLeft", "dyTextTop", "dxTextRight", "dyTextBottom"};
            // A margin of 100 twips becomes 63500 EMU.
            for (int k = 0; k < 4; ++k) ObjNamed(&w, names[k], int64_t(control.margins[k]) * 635);
        }
        XLS_TextBoxText(r, h, &w);
    }
    // The two groups have stayed open until here so that the picture and the text box lie inside
    // the shape.
    if (r->shapeOpened) {
        ObjWord(&w, ETX_TOKEN_GROUP_END);
        ObjWord(&w, ETX_TOKEN_GROUP_END);
    }
    // Must come before the writer is freed, as queued tokens may point into its arena.
    ObjFlush(&w);
    RMM_Free(o);
    RMM_Free(body);
}

// Frees the shapes of the sheet's drawing and leaves the rest of the document, with its picture
// table, for the next sheets.
void XLS_FreeSheetShapes(txt::EscherDocument* drawing) {
    if (!drawing || !drawing->drawings || !drawing->drawingCount) return;
    txt::EscherDrawing& g = drawing->drawings[0];
    for (uint32_t k = 0; g.shapes && k < g.shapeCount; ++k) {
        EscherShape& s = g.shapes[k];
        RMM_Free(s.opt);
        RMM_Free(s.tertiaryOpt);
        RMM_Free(s.textbox);
        RMM_Free(s.clientAnchor);
    }
    RMM_Free(g.shapes);
    RMM_Free(g.opt);
    RMM_Free(g.textbox);
    RMM_Free(g.clientAnchor);
    // Cleared pointers and counts make a second call find nothing to free, which matters because
    // both XLS_FreeSheetDrawing and XLS_ReadSheetDrawing call this.
    g.shapes = nullptr, g.opt = g.textbox = g.clientAnchor = nullptr;
    g.shapeCount = g.shapesRead = 0;
    g.optLength = g.textboxLength = g.clientAnchorLength = 0;
}

// Drops all that belongs to one sheet. The counter must go back to 0 with it, or the next sheet's
// objects would be matched with the wrong shapes.
void XLS_FreeSheetDrawing(ExcelReader* r) {
    XLS_FreeSheetShapes(r->drawing);
    RMM_Free(r->sheetDrawing);
    r->sheetDrawing = nullptr;
    r->sheetDrawingLength = r->sheetDrawingCapacity = 0;
    RMM_Free(r->textPositions);
    r->textPositions = nullptr;
    r->textPositionCount = 0;
    r->shapeCounter = 0;
}

// BIFF5 drawing objects: the OBJ record alone describes a line, an oval or a text box.
void XLS_SkipObjectBytes(OBJ_Object* h, uint32_t n) { Skip(h, n); }

// The formula of a macro or a linked text: its length word, then the bytes (even-padded).
void XLS_SkipObjectText(OBJ_Object* h, uint16_t flags) {
    uint8_t b[2];
    if (!ReadExact(h, b, 2)) return;
    const uint32_t n = U16(b);
    // With bit 0 of the flags set, an odd length is padded: 7 bytes of formula skip 8, without the
    // flag 7.
    Skip(h, (flags & 1) ? n + (n & 1) : n);
}

// Reads the part of the record that depends on the type, which the caller must have set. Lines
// have 8 bytes, text boxes 12 and others 10. Returns the bytes read, or -1 with the object
// unchanged.
int32_t XLS_ReadObjectBiff5(Biff5Object* o, OBJ_Object* h, uint16_t length) {
    uint8_t b[16] = {};
    const uint32_t fixed = o->type == 1 ? 8 : o->type == 6 ? 12 : 10;
    if (length < fixed || !ReadExact(h, b, int32_t(fixed))) return -1;
    uint32_t at = 0;
    // All but lines start with four bytes of fill, which moves the line fields from offset 0 to 4.
    if (o->type != 1) o->back = b[0], o->fore = b[1], o->pattern = b[2], o->autoFill = b[3], at = 4;
    o->lineColour = b[at], o->lineStyle = b[at + 1], o->lineWeight = b[at + 2], o->autoLine = b[at + 3];
    at += 4;
    if (o->type == 1) o->arrow = U16(b + at), o->direction = b[at + 2];
    else o->fillFlags = U16(b + at);
    if (o->type == 6) o->alignment = U16(b + at + 2);
    return int32_t(fixed);
}

void XLS_ObjectPropertiesBiff5(ExcelReader*, ShapeTokenWriter* w, const Biff5Object* o, const uint32_t* colours, uint32_t colourCount) {
    const auto colour = [&](uint8_t index, const char* name) {
        // A colour index outside the table writes no property at all.
        if (colours && index < colourCount) ObjNamed(w, name, colours[index]);
    };
    if (o->type != 1) {
        ObjNamed(w, "fFilled", o->pattern == 0 ? 0 : 1);
        if (o->pattern == 1) colour(o->fore, "fillColor");
    }
    if (o->lineStyle == 5) {
        ObjNamed(w, "fLine", 0);
    } else {
        ObjNamed(w, "fLine", 1);
        colour(o->lineColour, "lineColor");
        if (o->lineStyle >= 1 && o->lineStyle <= 4) ObjNamed(w, "lineDashing", o->lineStyle);
        // One unit of weight is 304800 / 20 = 15240, so weight 3 gives 45720.
        ObjNamed(w, "lineWidth", int64_t(o->lineWeight) * 304800 / 20);
        if (o->type == 1 && (o->arrow & 0xF)) {
            const uint32_t kind = o->arrow & 0xF, width = (o->arrow >> 4) & 0xF, arrowLength = (o->arrow >> 4) & 0xF0;
            // From kind 3 on, both ends get a head: kind 3 writes 6 at each end, kind 4 writes 1.
            const bool start = kind >= 3;
            ObjNamed(w, "lineEndArrowhead", kind == 1 ? 6 : kind == 2 ? 1 : kind == 3 ? 6 : 1);
            if (start) ObjNamed(w, "lineStartArrowhead", kind == 3 ? 6 : 1);
            if (width != 1) {
                ObjNamed(w, "lineEndArrowWidth", width);
                if (start) ObjNamed(w, "lineStartArrowWidth", width);
            }
            if (arrowLength != 1) {
                ObjNamed(w, "lineEndArrowLength", arrowLength);
                if (start) ObjNamed(w, "lineStartArrowLength", arrowLength);
            }
        }
        // The anchor gives only the line's box, so the flips say which diagonal it takes:
        // direction 1 flips horizontally, 2 both ways, 3 vertically.
        if (o->type == 1 && (o->direction == 1 || o->direction == 2)) ObjNamed(w, "fFlipH", 1);
        if (o->type == 1 && (o->direction == 2 || o->direction == 3)) ObjNamed(w, "fFlipV", 1);
    }
    if (o->type == 6) {
        ObjNamed(w, "fFitShapeToText", 0);
        const uint32_t vertical = (o->alignment >> 4) & 7;
        ObjNamed(w, "quorelTxtVertAlign", vertical);
        ObjNamed(w, "anchorText", vertical == 2 ? 1 : vertical == 3 ? 2 : vertical);
    }
}

// Writes one BIFF5 object and returns 1, or returns 0 if it is not drawn. The used range grows
// only for an object that was written. On every path the stream ends up after the record.
int32_t XLS_DrawingObjectBiff5(ExcelReader* r, OBJ_Object* h, uint16_t length, const int16_t* colWidths, const uint32_t* colours,
                               uint32_t colourCount, uint32_t* lowestRow, uint32_t* rightColumn) {
    // Taken before anything is read, so that each exit can seek to it however much was consumed.
    const int64_t end = Position(h) + length;
    uint8_t head[34];
    int32_t result = 0;
    if (length < 34 || !ReadExact(h, head, 34)) {
        FLR_Seek(h, int32_t(end), nullptr, FLR_SEEK_SET);
        return 0;
    }
    Biff5Object o{};
    o.type = U16(head + 4);
    const uint16_t options = U16(head + 8);
    uint16_t anchor[8];
    for (int i = 0; i < 8; ++i) anchor[i] = U16(head + 10 + 2 * i);
    // Lines, ovals and text boxes that are shown and move with their cells.
    const bool placed = (o.type == 1 || o.type == 3 || o.type == 6) && !(options & 0x100) && (options & 0x200);
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    XLS_AnchorToTwips(r, colWidths, 0, 0, anchor, &left, &right, &top, &bottom);
    // A line may have no width or no height, the other kinds need both. The type's own bytes are
    // read last, only for an object that will be drawn.
    if (placed && ((left < right && top < bottom) || o.type == 1) && XLS_ReadObjectBiff5(&o, h, uint16_t(length - 34)) > 0) {
        ObjWriter* ow = static_cast<ObjWriter*>(RMM_Calloc(1, sizeof(ObjWriter)));
        if (ow) {
            ow->r = r;
            ShapeTokenWriter w = ObjMakeWriter(ow);
            ObjWord(&w, ETX_TOKEN_GROUP_START);
            ObjWord(&w, Id("shp"));
            ObjWord(&w, ETX_TOKEN_GROUP_START);
            ObjWord(&w, Id("shpinst"));
            const char* q[4] = {"quorelShapeLeft", "quorelShapeTop", "quorelShapeRight", "quorelShapeBottom"};
            const int32_t c[4] = {left, top, right, bottom};
            // Quotients are written only where they are not 0: an edge at 31680 needs none, one at
            // 31681 gives quotient 1 and remainder 0.
            for (int k = 0; k < 4; ++k)
                if (c[k] > kSplit - 1) ObjNamed(&w, q[k], c[k] / kSplit);
            ObjValue(&w, Id("shpleft"), left % kSplit);
            ObjValue(&w, Id("shptop"), top % kSplit);
            ObjValue(&w, Id("shpright"), right % kSplit);
            ObjValue(&w, Id("shpbottom"), bottom % kSplit);
            ObjWord(&w, Id("shpbxmargin"));
            ObjWord(&w, Id("shpbymargin"));
            // Indexed by object type. The types that get here are 1, 3 and 6, which give 20 for a
            // line, 3 for an oval and 202 for a text box.
            static const uint16_t kTypes[10] = {1, 20, 1, 3, 19, 1, 202, 189, 75, 0};
            ObjNamed(&w, "shapeType", o.type < 10 ? kTypes[o.type] : 1);
            XLS_ObjectPropertiesBiff5(r, &w, &o, colours, colourCount);
            ObjWord(&w, ETX_TOKEN_GROUP_END);
            ObjWord(&w, ETX_TOKEN_GROUP_END);
            ObjFlush(&w);
            RMM_Free(ow);
            *lowestRow = std::max<uint32_t>(*lowestRow, anchor[6]);
            *rightColumn = std::max<uint32_t>(*rightColumn, std::min<uint32_t>(anchor[4], kColumns - 1));
            result = 1;
        }
    }
    FLR_Seek(h, int32_t(end), nullptr, FLR_SEEK_SET);
    return result;
}
