// Word 97 drawn objects: the shape anchor and text-box tables, and each anchored shape
// written as a shape group with its anchor, its properties, its pictures and its text box.
#include "escher.h"
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace txt::w97 {
namespace {

// An anchor's width or height from the file's edges, held in 32 bits whatever they are.
int32_t Extent(int32_t from, int32_t to) {
    return int32_t(std::clamp<int64_t>(int64_t(to) - from, INT32_MIN, INT32_MAX));
}

using ids::Id;

constexpr uint32_t kDrawingPair = 0x022A;
constexpr uint32_t kAnchorPairs[2] = {0x01DA, 0x01E2};
constexpr uint32_t kTextBoxPairs[2] = {0x025A, 0x026A};
constexpr int32_t kGroupNesting = 64;

int32_t S32(const uint8_t* p) { return int32_t(U32(p)); }

// The shape writer's token operations: text is copied, as a property's value dies with the call.
void PutValue(void* c, int32_t id, int16_t value) { Value(static_cast<Reader*>(c), id, value); }
void PutId(void* c, int32_t id) {
    auto* r = static_cast<Reader*>(c);
    if (id == ETX_TOKEN_GROUP_START) GroupStart(r);
    else if (id == ETX_TOKEN_GROUP_END) GroupEnd(r);
    else Word(r, id);
}
void PutText(void* c, const void* bytes, int32_t count) {
    auto* r = static_cast<Reader*>(c);
    if (count < 1) return;
    if (char* copy = ArenaText(r, count)) {
        std::memcpy(copy, bytes, size_t(count));
        Text(r, copy, count);
    }
}
void PutWide(void* c, const void* units, int32_t count) {
    auto* r = static_cast<Reader*>(c);
    if (count < 1) return;
    if (char* copy = ArenaText(r, 2 * count)) {
        std::memcpy(copy, units, size_t(2 * count));
        Wide(r, copy, count);
    }
}
void PutBin(void* c, const void* bytes, int32_t count) {
    auto* r = static_cast<Reader*>(c);
    if (count < 1) return;
    if (char* copy = ArenaText(r, count)) {
        std::memcpy(copy, bytes, size_t(count));
        Binary(r, reinterpret_cast<const uint8_t*>(copy), count);
    }
}
void EndProperty(void*) {}

// The fixed 6-byte entries of a property table: those before the complex entries' data.
int32_t FixedEntries(const uint8_t* table, int32_t length) {
    int32_t entries = 0;
    int64_t data = 0;
    while (table && 6 * (entries + 1) + data <= length) {
        if (U16(table + 6 * entries) & 0x8000) data += U32(table + 6 * entries + 2);
        ++entries;
    }
    return entries;
}

ShapeTokenWriter MakeWriter(Reader* r) { return ShapeTokenWriter{r, 0, &PutValue, &PutId, &PutText, &PutWide, &PutBin, &EndProperty}; }

void Named(ShapeTokenWriter* w, const char* name, int32_t value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", int(value));
    Escher_PutShapeProperty(w, name, uint8_t(std::strlen(name)), text, uint16_t(n));
}

// The layout properties: in-cell placement and the position rules.
void Layout(Reader* r, ShapeTokenWriter* w, const EscherShape* shape) {
    if (!shape->opt || shape->optLength < 6) {
        if (r->drawing->hasTertiary && r->inTable) Named(w, "fLayoutInCell", 1);
        return;
    }
    bool inCell = false;
    for (uint32_t at = 0; at + 6 <= shape->optLength; at += 6) {
        const uint16_t id = U16(shape->opt + at) & 0x3FFF;
        const uint32_t v = U32(shape->opt + at + 2);
        switch (id) {
        case 959:
            Named(w, "fLayoutInCell", (v & 0xFFFF) == 0 && (v >> 16) == 0x8000 ? 0 : 1);
            inCell = true;
            break;
        case 911: Named(w, "posh", int32_t(v)); break;
        case 913: Named(w, "posv", int32_t(v)); break;
        case 912: Named(w, "posrelh", int32_t(v)); break;
        case 914: Named(w, "posrelv", int32_t(v)); break;
        default: break;
        }
    }
    if (!inCell && r->inTable) Named(w, "fLayoutInCell", 1);
}

// The picture of a picture-store entry (1-based) as a pict group of this size.
void W97_BlipPicture(Reader* r, int32_t number, int32_t width, int32_t height) {
    const EscherDggInfo* dgg = r->drawing ? r->drawing->dgg : nullptr;
    if (!dgg || number < 1 || uint32_t(number) > dgg->blipsUsed || !dgg->blips) return;
    const EscherBlipEntry& e = dgg->blips[number - 1];
    OBJ_Object* s = e.delayOffset != 0 ? r->document : r->data;
    const uint32_t at = e.delayOffset;
    uint8_t h[8];
    if (!s || ReadAt(s, at, h, 8) != 8) return;
    const uint32_t end = at + 8 + Within(s, at + 8, U32(h + 4));
    uint32_t uncompressed = 0, stored = 0;
    uint8_t compression = 0xFE;
    const uint32_t dataAt = BlipHeader(s, at, end, e.btWin32, &uncompressed, &stored, &compression);
    if (dataAt == 0) return;
    GroupStart(r);
    Word(r, Id("pict"));
    Value(r, Id("picscalex"), 100);
    Value(r, Id("picscaley"), 100);
    for (int32_t word : {Id("piccropl"), Id("piccropr"), Id("piccropt"), Id("piccropb")}) Value(r, word, 0);
    Value(r, Id("picw"), width);
    Value(r, Id("picwgoal"), width);
    Value(r, Id("pich"), height);
    Value(r, Id("pichgoal"), height);
    if (const int32_t word = BlipWord(e.btWin32); word >= 0) {
        if (e.btWin32 == 3) Value(r, word, 8);
        else Word(r, word);
        BlipData(r, s, e.btWin32, dataAt, end, uncompressed, stored, compression);
    }
    GroupEnd(r);
    Flush(r);
}

// The text-box story: the story pushed on its first step, the group closed after it.
struct TextBoxStory {
    bool started;
    uint32_t start, limit;
};

int32_t TextBoxStep(Reader* r) {
    auto* t = reinterpret_cast<TextBoxStory*>(CurrentContext(r));
    if (!t->started) {
        t->started = true;
        if (t->start < t->limit) PushStory(r, t->start, t->limit);
        return 0;
    }
    GroupEnd(r);
    return -1;
}

void TextBoxPop(Reader* r) { RMM_Free(reinterpret_cast<TextBoxStory*>(CurrentContext(r))); }

int32_t W97_PushTextBoxStory(Reader* r, uint32_t number, uint32_t base, bool main) {
    const TextBoxTable* boxes = r->textBoxes[main ? 0 : 1];
    if (!boxes || boxes->count < 1 || number < 1) return -1;
    // A number beyond the table takes its last entry.
    const int32_t i = int32_t(std::min<uint32_t>(number, uint32_t(boxes->count))) - 1;
    auto* t = static_cast<TextBoxStory*>(RMM_Calloc(1, sizeof(TextBoxStory)));
    if (!t) return -1;
    t->start = boxes->starts[i] + base;
    t->limit = t->start + (boxes->lengths[i] > 0 ? boxes->lengths[i] - 1 : 0);
    if (Push(r, &TextBoxStep, &TextBoxPop, reinterpret_cast<intptr_t>(t)) != 0) {
        RMM_Free(t);
        return -1;
    }
    return 0;
}

// One shape's properties and its text box.
void W97_ShapeProperties(Reader* r, bool main, ShapeTokenWriter* w, const EscherShape* shape, int32_t width, int32_t height) {
    Named(w, "shapeType", int32_t(shape->shapeType));
    Layout(r, w, shape);
    const uint8_t* opt = shape->opt;
    const int32_t length = opt ? int32_t(shape->optLength) : 0;
    int32_t previous = -1, complexUsed = 0;
    const int32_t entries = FixedEntries(opt, length);
    for (int32_t at = 0; at < 6 * entries; at += 6) {
        const uint16_t word = U16(opt + at);
        const int32_t id = word & 0x3FFF;
        const uint32_t value = U32(opt + at + 2);
        if ((id == 260 || id == 390) && value >= 1) {
            GroupStart(r);
            Word(r, Id("sp"));
            GroupStart(r);
            Word(r, Id("sn"));
            Text(r, id == 260 ? "pib" : "fillBlip", id == 260 ? 3 : 8);
            GroupEnd(r);
            GroupStart(r);
            Word(r, Id("sv"));
            W97_BlipPicture(r, int32_t(std::min<uint32_t>(value, 0x7FFFFFFF)), width, height);
            GroupEnd(r);
            GroupEnd(r);
        } else if (id >= previous || (word & 0x8000)) {
            const int32_t used = Escher_PutProperty(w, opt + at, length - at, complexUsed, nullptr, 0);
            if (word & 0x8000) complexUsed += std::max(used - 6, 0);
        }
        previous = id;
    }
    if (w->textId == 0) return;
    GroupStart(r);
    Word(r, Id("shptxt"));
    Word(r, Id("pard"));
    Word(r, Id("plain"));
    r->inTextBox = true;
    uint32_t base = MainLength(r) + FootnoteLength(r) + HeaderLength(r) + MacroLength(r) + AnnotationLength(r) + EndnoteLength(r);
    if (!main) base += TextBoxLength(r);
    Flush(r);
    const int32_t depth = r->depth;
    if (W97_PushTextBoxStory(r, w->textId, base, main) == 0) ReadInPlace(r, depth);
    else GroupEnd(r);
    r->inTextBox = false;
    w->textId = 0;
}

// A shape of a group and, for a group, its children in turn; the cursor steps over every
// shape written.
void W97_ShapeGroup(Reader* r, bool main, ShapeTokenWriter* w, const EscherDrawing* drawing, uint32_t* cursor,
                    int32_t width, int32_t height, int32_t nesting) {
    if (*cursor >= drawing->shapesRead) return;
    const EscherShape& shape = drawing->shapes[(*cursor)++];
    const uint32_t flags = shape.spFlags;
    if (flags & 1) {
        Named(w, "groupLeft", S32(shape.groupRect));
        Named(w, "groupTop", S32(shape.groupRect + 4));
        Named(w, "groupRight", S32(shape.groupRect + 8));
        Named(w, "groupBottom", S32(shape.groupRect + 12));
        for (uint32_t at = 0; shape.opt && at + 6 <= shape.optLength; at += 6) {
            const uint16_t id = U16(shape.opt + at) & 0x3FFF;
            if (id >= 953 && id <= 959 && (U32(shape.opt + at + 2) & 0x20)) Named(w, "fBehindDocument", 1);
        }
        Layout(r, w, &shape);
    }
    if (flags & 2) {
        const uint8_t* c = shape.childAnchor;
        Named(w, "relLeft", S32(c));
        Named(w, "relTop", S32(c + 4));
        Named(w, "relRight", S32(c + 8));
        Named(w, "relBottom", S32(c + 12));
        Named(w, "fRelFlipH", (flags & 0x40) ? 1 : 0);
        Named(w, "fRelFlipV", (flags & 0x80) ? 1 : 0);
        if (!(flags & 1)) {
            const int32_t childWidth = Extent(S32(c), S32(c + 8)), childHeight = Extent(S32(c + 4), S32(c + 12));
            if (childWidth > width && height < childHeight) W97_ShapeProperties(r, main, w, &shape, width, height);
            else W97_ShapeProperties(r, main, w, &shape, childWidth, childHeight);
        }
    }
    if (!(flags & 1)) return;
    // No deeper than the nesting bound, and never more children than the drawing holds.
    const uint32_t children = std::min(shape.childCount, drawing->shapesRead - *cursor);
    for (uint32_t k = 0; k < children && *cursor < drawing->shapesRead; ++k) {
        const bool group = drawing->shapes[*cursor].spFlags & 1;
        GroupStart(r);
        Word(r, group ? Id("shpgrp") : Id("shp"));
        GroupStart(r);
        Word(r, Id("shpinst"));
        if (nesting + 1 < kGroupNesting) W97_ShapeGroup(r, main, w, drawing, cursor, width, height, nesting + 1);
        else ++*cursor;
        GroupEnd(r);
        GroupEnd(r);
    }
}

}  // namespace

AnchorTable* W97_ReadAnchorTable(OBJ_Object* table, uint32_t offset, uint32_t length) {
    if (length < 4 + 30) return nullptr;
    const int32_t n = int32_t(std::min<uint32_t>((length - 4) / 30, 0x00FFFFFF));
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(size_t(n) * 30 + 4, 1));
    auto* t = static_cast<AnchorTable*>(RMM_Calloc(1, sizeof(AnchorTable)));
    if (t) {
        t->cps = static_cast<uint32_t*>(RMM_Alloc(size_t(n) + 1, sizeof(uint32_t)));
        t->anchors = static_cast<Anchor*>(RMM_Calloc(size_t(n), sizeof(Anchor)));
    }
    if (!bytes || !t || !t->cps || !t->anchors || ReadAt(table, offset, bytes, n * 30 + 4) != n * 30 + 4) {
        RMM_Free(bytes);
        W97_FreeAnchorTable(t);
        return nullptr;
    }
    for (int32_t i = 0; i <= n; ++i) t->cps[i] = U32(bytes + 4 * i);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* a = bytes + 4 * (n + 1) + 26 * i;
        Anchor& x = t->anchors[i];
        x.spid = U32(a);
        x.left = S32(a + 4), x.top = S32(a + 8), x.right = S32(a + 12), x.bottom = S32(a + 16);
        const uint16_t f = U16(a + 20);
        x.header = f & 1, x.baseX = (f >> 1) & 3, x.baseY = (f >> 3) & 3, x.wrap = (f >> 5) & 15;
        x.wrapKind = (f >> 9) & 15, x.simple = (f >> 13) & 1, x.belowText = (f >> 14) & 1, x.locked = (f >> 15) & 1;
        x.textBoxes = U32(a + 22);
    }
    t->count = n;
    RMM_Free(bytes);
    return t;
}

void W97_FreeAnchorTable(AnchorTable* t) {
    if (!t) return;
    RMM_Free(t->cps);
    RMM_Free(t->anchors);
    RMM_Free(t);
}

TextBoxTable* W97_ReadTextBoxTable(OBJ_Object* table, uint32_t offset, uint32_t length) {
    // The positions are followed by a 22-byte record per box, not by more positions.
    if (length < 4 + 26) return nullptr;
    const int32_t n = int32_t(std::min<uint32_t>((length - 4) / 26, 0x00FFFFFF));
    auto* cps = static_cast<uint32_t*>(RMM_Alloc(size_t(n) + 1, sizeof(uint32_t)));
    auto* t = static_cast<TextBoxTable*>(RMM_Calloc(1, sizeof(TextBoxTable)));
    if (t) {
        t->starts = static_cast<uint32_t*>(RMM_Alloc(size_t(n), sizeof(uint32_t)));
        t->lengths = static_cast<uint32_t*>(RMM_Alloc(size_t(n), sizeof(uint32_t)));
    }
    const int32_t want = (n + 1) * 4;
    if (!cps || !t || !t->starts || !t->lengths || ReadAt(table, offset, cps, want) != want) {
        RMM_Free(cps);
        W97_FreeTextBoxTable(t);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t a = U32(reinterpret_cast<uint8_t*>(cps + i)), b = U32(reinterpret_cast<uint8_t*>(cps + i + 1));
        t->starts[i] = a;
        t->lengths[i] = b > a ? b - a : 0;
    }
    t->count = n;
    RMM_Free(cps);
    return t;
}

void W97_FreeTextBoxTable(TextBoxTable* t) {
    if (!t) return;
    RMM_Free(t->starts);
    RMM_Free(t->lengths);
    RMM_Free(t);
}

void W97_ReadDrawing(Reader* r) {
    uint32_t at = 0, length = 0;
    if (r->fib.Pair(kDrawingPair, &at, &length) && at < 0x7FFFFFFF) {
        length = Within(r->table, at, length);
        if (length > 0) r->drawing = Escher_Read(r->table, nullptr, int32_t(at), int32_t(std::min<uint32_t>(length, 0x7FFFFFFF)), 0);
    }
    for (int32_t k = 0; k < 2; ++k) {
        if (r->fib.Pair(kAnchorPairs[k], &at, &length)) r->anchors[k] = W97_ReadAnchorTable(r->table, at, Within(r->table, at, length));
        if (r->fib.Pair(kTextBoxPairs[k], &at, &length)) r->textBoxes[k] = W97_ReadTextBoxTable(r->table, at, Within(r->table, at, length));
    }
}

void W97_FreeDrawing(Reader* r) {
    Escher_Free(r->drawing);
    r->drawing = nullptr;
    for (int32_t k = 0; k < 2; ++k) {
        W97_FreeAnchorTable(r->anchors[k]);
        W97_FreeTextBoxTable(r->textBoxes[k]);
        r->anchors[k] = nullptr;
        r->textBoxes[k] = nullptr;
    }
}

int32_t W97_DrawnObject(Reader* r) {
    if (!r->drawing) return -1;
    uint32_t cp = uint32_t(r->drawnCp);
    bool main = true;
    const uint32_t headers = MainLength(r) + FootnoteLength(r);
    if (cp >= headers) {
        cp -= headers;
        main = false;
    }
    r->drawing->limit = int32_t(cp);
    const AnchorTable* t = r->anchors[main ? 0 : 1];
    if (!t) return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < t->count && found < 0; ++i)
        if (t->cps[i] == cp) found = i;
    for (int32_t i = 0; i < t->count && found < 0; ++i)
        if (t->cps[i] <= cp && cp < t->cps[i + 1]) found = i;
    if (found < 0) return -1;
    const Anchor& a = t->anchors[found];
    const EscherDrawing* drawing = nullptr;
    uint32_t index = 0;
    for (uint32_t d = 0; d < r->drawing->drawingCount && !drawing; ++d) {
        const EscherDrawing& g = r->drawing->drawings[d];
        for (uint32_t k = 0; k < g.shapesRead && g.shapes; ++k)
            if (g.shapes[k].spid == a.spid) {
                drawing = &g, index = k;
                break;
            }
    }
    if (!drawing) return -1;
    const EscherShape& shape = drawing->shapes[index];
    if (shape.spFlags & 8) return 0;
    const bool group = shape.spFlags & 1;
    GroupStart(r);
    Word(r, group ? Id("shpgrp") : Id("shp"));
    GroupStart(r);
    Word(r, Id("shpinst"));
    Value(r, Id("shpleft"), a.left);
    Value(r, Id("shptop"), a.top);
    Value(r, Id("shpright"), a.right);
    Value(r, Id("shpbottom"), a.bottom);
    Value(r, Id("shpfhdr"), a.header);
    static const int32_t kBaseX[] = {Id("shpbxmargin"), Id("shpbxpage"), Id("shpbxcolumn")};
    static const int32_t kBaseY[] = {Id("shpbymargin"), Id("shpbypage"), Id("shpbypara")};
    if (a.baseX < 3) Word(r, kBaseX[a.baseX]);
    Word(r, Id("shpbxignore"));
    if (a.baseY < 3) Word(r, kBaseY[a.baseY]);
    Word(r, Id("shpbyignore"));
    Value(r, Id("shpwr"), a.wrap);
    Value(r, Id("shpwrk"), a.wrapKind);
    Value(r, Id("shpfblwtxt"), a.belowText);
    if (a.locked) Word(r, Id("shplockanchor"));
    Value(r, Id("shpz"), int32_t(index));
    ShapeTokenWriter w = MakeWriter(r);
    Named(&w, "fFlipH", (shape.spFlags & 0x40) ? 1 : 0);
    Named(&w, "fFlipV", (shape.spFlags & 0x80) ? 1 : 0);
    if (group) {
        uint32_t cursor = index;
        W97_ShapeGroup(r, main, &w, drawing, &cursor, Extent(a.left, a.right), Extent(a.top, a.bottom), 0);
    } else if (r->savedPage[0] == 0 || a.left < r->savedPage[0]) {
        W97_ShapeProperties(r, main, &w, &shape, Extent(a.left, a.right), Extent(a.top, a.bottom));
    }
    GroupEnd(r);
    GroupEnd(r);
    Flush(r);
    return 0;
}

void W97_PictureShapeProperties(Reader* r, const uint8_t* table, int32_t length) {
    ShapeTokenWriter w = MakeWriter(r);
    int32_t complexUsed = 0;
    const int32_t entries = FixedEntries(table, length);
    for (int32_t at = 0; at < 6 * entries; at += 6) {
        const int32_t used = Escher_PutProperty(&w, table + at, length - at, complexUsed, nullptr, 0);
        if (U16(table + at) & 0x8000) complexUsed += std::max(used - 6, 0);
    }
}

}  // namespace txt::w97
