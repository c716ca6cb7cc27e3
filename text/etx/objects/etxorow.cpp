// Table rows and cells as the reader makes them.
#include "etxorow.h"
#include "etxegf.h"
#include "etxoshp.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxosect.h"
#include "etxrdr.h"
#include "etxsub.h"
#include "rtfctlwd.h"

#include "vx/com.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace etx {

namespace {

int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
uint16_t Tok(const char* n) { return uint16_t(rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId); }
bool IsSet(uint16_t v) { return v != kPropUnset; }

EtxRow* R(EtxObject* o) { return static_cast<EtxRow*>(Body(o)); }

// A row's cell definitions live in a counted block: the rows of a sheet mostly repeat the
// row above, and each would otherwise hold a copy of its own (1.5 KB a row of 12 cells).
struct CellBlock {
    int32_t refs;
    int32_t count;
};
static_assert(sizeof(CellBlock) % alignof(EtxCellDef) == 0);
CellBlock* BlockOf(EtxCellDef* cells) { return reinterpret_cast<CellBlock*>(cells) - 1; }

EtxCellDef* NewCells(int32_t count) {
    auto* b = static_cast<CellBlock*>(
        RMM_AllocName(1, sizeof(CellBlock) + size_t(count) * sizeof(EtxCellDef), "etxorow.c", __LINE__));
    if (!b) return nullptr;
    b->refs = 1;
    b->count = count;
    return reinterpret_cast<EtxCellDef*>(b + 1);
}

EtxCellDef* ShareCells(EtxCellDef* cells) {
    if (cells) ++BlockOf(cells)->refs;
    return cells;
}

// The level's definitions as a block: the one the last row made when they are equal.
EtxCellDef* RowCells(EtxReaderState* st, const EtxPropertySet* l) {
    const size_t bytes = size_t(l->cellCount) * sizeof(EtxCellDef);
    EtxCellDef*& last = st->rowCells;
    if (last && BlockOf(last)->count == l->cellCount && std::memcmp(last, l->cells, bytes) == 0) return ShareCells(last);
    EtxCellDef* cells = NewCells(l->cellCount);
    if (!cells) return nullptr;
    std::memcpy(cells, l->cells, bytes);
    EtxRowCellsRelease(last);
    last = ShareCells(cells);
    return cells;
}
EtxCell* C(EtxObject* o) { return static_cast<EtxCell*>(Body(o)); }

int32_t ReleaseRow(EtxObject* o) {
    EtxRowCellsRelease(R(o)->cells);
    etxobj_Release(R(o)->paragraph);
    R(o)->cells = nullptr;
    R(o)->paragraph = nullptr;
    return 0;
}

EtxObject* CopyRow(const EtxObject* o) {
    const auto* r = static_cast<const EtxRow*>(Body(o));
    EtxObject* c = etxobj_Create(kTableRow, int32_t(sizeof(EtxRow)));
    if (!c) return nullptr;
    *R(c) = *r;
    // The definitions are never changed once made: the copy shares them.
    R(c)->cells = ShareCells(r->cells);
    R(c)->paragraph = etxobj_Clone(r->paragraph);
    return c;
}

const char* RowText(EtxObject*, int16_t* length, int16_t* second) {
    if (length) *length = 2;
    if (second) *second = 0;
    return "\r\n";
}

int32_t ReleaseCell(EtxObject* o) {
    etxobj_Release(C(o)->paragraph);
    C(o)->paragraph = nullptr;
    return 0;
}

EtxObject* CopyCell(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kTableCell, int32_t(sizeof(EtxCell)));
    if (!c) return nullptr;
    *C(c) = *static_cast<const EtxCell*>(Body(o));
    c->small16 = o->small16;
    etxobj_Clone(C(c)->paragraph);
    return c;
}

const char* CellText(EtxObject*, int16_t* length, int16_t* second) {
    if (length) *length = 1;
    if (second) *second = 0;
    return "\t";
}

// The paragraph that the row or cell mark carries; a deleted mark keeps its paragraph.
EtxObject* MarkParagraph(EtxReaderState* st) {
    int32_t failed = 0;
    return EtxParaCreate(st, &failed, 1);
}

const EtxBox* RowBox(EtxObject* o) { return &R(o)->extent; }

// Spreadsheet rows show their number left of the row when the view shows rows and columns.
int32_t RenderRow(EtxObject* o, void* view, void* layer, void* target, void*, const EtxPlacement* at) {
    const EtxRow* r = R(o);
    auto* v = static_cast<OBJ_Object*>(view);
    auto* l = static_cast<OBJ_Object*>(layer);
    auto* gui = static_cast<COM_GUI*>(target);
    if (r->def.spreadsheet != 1 || !gui || !ISL_GetViewProperty(v, l, DOC_VIEW_ROWS_AND_COLUMNS)) return 0;
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(v, l, DOC_VIEW_MAP));
    if (!map) return 0;
    double fx = 1.0, fy = 1.0;
    if (MPL_GetResXFactor(1, 1, map, &fx) != 0) fx = 1.0;
    if (MPL_GetResYFactor(1, 1, map, &fy) != 0) fy = 1.0;
    const int32_t x0 = at ? at->x : 0, y0 = at ? at->y : 0;
    const int32_t band = 512 * int32_t(fx);
    const int32_t h = int32_t(r->extent.ascent * fy * 4096.0 / 1440.0);
    MPL_Rect src{x0 - band, x0, y0, y0 + h};
    MPL_Rect px{};
    MPL_XWORKtoDISP(&src, &px, map);
    char label[12];
    std::snprintf(label, sizeof label, "%d", int(r->rowNumber));
    const EtxSubRect rect{std::min(px.x1, px.x2), std::min(px.y1, px.y2), std::max(px.x1, px.x2), std::max(px.y1, px.y2)};
    etxsub_DrawTab(uintptr_t(gui->dc), std::max(1, rect.bottom - rect.top), &rect, label);
    return 0;
}

}  // namespace

void EtxRowCellsRelease(EtxCellDef* cells) {
    if (cells && --BlockOf(cells)->refs == 0) RMM_Free(BlockOf(cells));
}

void EtxRowHeightRule(int32_t n, EtxRowDef* d) {
    d->minHeight = 0;
    d->maxHeight = kRowUnlimited;
    d->height = kRowUnlimited;
    if (n > 0) {
        d->minHeight = n;
    } else if (n < 0) {
        d->minHeight = d->maxHeight = d->height = -n;
    }
}

void FillRowRoutines(KindRoutines* t) {
    t[kTableRow].getBox = RowBox;
    t[kTableRow].render = RenderRow;
    t[kTableRow].release = ReleaseRow;
    t[kTableRow].copy = CopyRow;
    t[kTableRow].getText = RowText;
    t[kTableCell].release = ReleaseCell;
    t[kTableCell].copy = CopyCell;
    t[kTableCell].getText = CellText;
}

EtxObject* EtxRowCreate(EtxReaderState* st) {
    if (!st) return nullptr;
    EtxObject* o = etxobj_Create(kTableRow, int32_t(sizeof(EtxRow)));
    if (!o) return nullptr;
    EtxRow* r = R(o);
    const EtxPropertySet* l = st->top;
    if (l->cellCount > 0) {
        r->cells = RowCells(st, l);
        if (!r->cells) {
            etxobj_Release(o);
            return nullptr;
        }
        r->cellCount = l->cellCount;
    }
    [[maybe_unused]] static const int32_t gaph = Prop("trgaph"), left = Prop("trleft"), height = Prop("trrh"), deleted = Prop("deleted");
    auto orZero = [&](int32_t p) { return IsSet(EtxGetProperty(st, p)) ? int32_t(int16_t(EtxGetProperty(st, p))) : 0; };
    r->gap = orZero(gaph);
    r->left = orZero(left);
    r->height = orZero(height);
    // A deleted row is hidden as deleted text is: tracked changes configured and not shown.
    if (EtxDeletedHidden(st)) r->flags |= 1;
    static const int32_t hdr = Prop("trhdr"), keep = Prop("trkeep"), dir = Prop("rtlrow"), sheet = Prop("quorelspreadsht"),
                         align = Prop("trqc");
    static const uint16_t rtlWord = Tok("rtlrow"), qlWord = Tok("trql");
    EtxRowDef& d = r->def;
    if (EtxGetProperty(st, hdr) == 1) d.flags |= 1;
    if (IsSet(EtxGetProperty(st, keep))) d.flags |= 2;
    if (EtxGetProperty(st, dir) == rtlWord) d.flags |= 4;
    if (r->flags & 1) d.flags |= 8;
    const uint16_t sv = EtxGetProperty(st, sheet);
    d.spreadsheet = IsSet(sv) && !EtxInHeaderFooter(st) ? sv : 0;
    const uint16_t av = EtxGetProperty(st, align);
    d.alignment = IsSet(av) ? av : qlWord;
    EtxRowHeightRule(r->height, &d);
    d.cellCount = uint16_t(r->cellCount);
    d.left = r->left;
    r->paragraph = MarkParagraph(st);
    if (r->paragraph && r->paragraph->kind != kParagraph) {
        etxobj_Release(r->paragraph);
        r->paragraph = nullptr;
    }
    return o;
}

EtxObject* etxocell_Create(EtxReaderState* st) {
    if (!st) return nullptr;
    EtxObject* o = etxobj_Create(kTableCell, int32_t(sizeof(EtxCell)));
    if (!o) return nullptr;
    static const int32_t span = Prop("quorelcellspan");
    const uint16_t v = EtxGetProperty(st, span);
    int32_t n = IsSet(v) ? int16_t(v) : 1;
    // A span outside 1 to 256 counts as one cell.
    o->small16 = uint16_t(n < 1 || n > kMaxCellSpan ? 1 : n);
    // A sheet's cells (its word given, or a row of a spreadsheet ended) share their paragraph
    // while it stays the same: each would otherwise hold one of its own.
    static const int32_t sheet = Prop("quorelspreadsht");
    const bool shared = (IsSet(EtxGetProperty(st, sheet)) || (st->top->flags & 8)) && !EtxInHeaderFooter(st);
    C(o)->paragraph = shared ? EtxParaCreateShared(st, st->cellParagraphs, int32_t(std::size(st->cellParagraphs)),
                                                   &st->nextCellParagraph)
                             : MarkParagraph(st);
    if (C(o)->paragraph && C(o)->paragraph->kind != kParagraph) {
        etxobj_Release(C(o)->paragraph);
        C(o)->paragraph = nullptr;
    }
    return o;
}

}  // namespace etx

// The row layout: cells side by side, the height from the trrh rules and the borders, cells
// that go on on the next page, vertical merges, alignment, borders and shading.
namespace etx {

namespace {

bool RealCell(const EtxCellRecord* r) { return r && r != kCellAbsent; }

void DestroyGroup(EEL_OBJECT** g) {
    if (g && *g) {
        EEL_DestroyObject(*g);
        *g = nullptr;
    }
}

int32_t Elem(int32_t twips, int32_t res) { return EtxToElement(twips, res); }

// The end of the row that starts at `first`: its row object, or a section other than `first`.
EtxObject* RowEnd(EtxObject* first) {
    for (EtxObject* o = first; o; o = etxobj_WalkNext(o)) {
        if (o->kind == kTableRow) return o;
        if ((o->kind == kSection && o != first) || o->kind == kPageSetup) return o->kind == kSection ? o : nullptr;
    }
    return nullptr;
}

EtxObject* RowObjectOf(EtxObject* end) {
    if (!end) return nullptr;
    if (end->kind == kTableRow) return end;
    if (end->kind == kSection) return SectionOf(end) ? SectionOf(end)->row : nullptr;
    return nullptr;
}

void Place(EEL_OBJECT* group, EEL_OBJECT* e, int32_t x, int32_t y, int32_t res) {
    if (!e) return;
    EEL_MoveObject(nullptr, e, Elem(x, res), Elem(y, res));
    EEL_AppendObject(group, e);
}

void AddLine(EEL_OBJECT* group, int32_t x, int32_t y, int32_t length, int32_t pen, uint32_t colour, int32_t style,
             bool horizontal, int32_t res) {
    if (length <= 0 || pen <= 0) return;
    EEL_OBJECT* e = etxegf_NewLine(int32_t(std::min<int64_t>(int64_t(length) * std::max(1, res), INT32_MAX / 2)), pen,
                                   colour, colour, horizontal ? 1 : 0, nullptr);
    if (e && style != 0) e->u.line.line.lineStyle = uint32_t(style);
    Place(group, e, x, y, res);
}

int32_t PageTextHeight(const EtxLayoutState* s) {
    const int32_t page = s->context && s->context->page ? s->context->page->pageHeight : 15840;
    const int32_t top = s->topMargin > 0 ? s->topMargin : 0, bottom = s->bottomMargin > 0 ? s->bottomMargin : 0;
    return std::max(1, page - top - bottom);
}

// Whether cell i of `def` continues vertically into a row whose definition is `next`: a
// merged continuation whose edges lie within 4 twips of this cell's.
bool ContinuesBelow(const EtxRowDefFull& def, int32_t i, const EtxRowDefFull& next) {
    const int32_t right = CellRight(def.cells[i]);
    const int32_t left = i > 0 ? CellRight(def.cells[i - 1]) : def.head.left;
    for (int32_t k = 0; k < next.head.cellCount && k < kMaxCellDefs; ++k) {
        const int32_t r = CellRight(next.cells[k]);
        const int32_t l = k > 0 ? CellRight(next.cells[k - 1]) : next.head.left;
        if (std::abs(r - right) < 4 && std::abs(l - left) < 4) return (CellFlags(next.cells[k]) & 8u) != 0;
    }
    return false;
}

// Whether the row above had a merged cell ending within 4 twips of `right`.
bool OpenAbove(const EtxRowLayout* R, int32_t right) {
    if (!R->hasPrev) return false;
    for (int32_t k = 0; k < R->prevDef.head.cellCount && k < kMaxCellDefs; ++k)
        if ((CellFlags(R->prevDef.cells[k]) & 12u) && std::abs(CellRight(R->prevDef.cells[k]) - right) < 4) return true;
    return false;
}

// The white middles of a cell's double borders (present sides `on`, their widths `w`), which
// split the borders' triple-width lines in two.
void AddMiddles(EEL_OBJECT* g, const EtxBorder b[4], const bool on[4], const int32_t w[4], int32_t left, int32_t right,
                int32_t h, int32_t res) {
    auto middle = [&](int side, int32_t x, int32_t y, int32_t length, bool horizontal) {
        if (!on[side] || !(b[side].flags & 2)) return;
        AddLine(g, x, y, length, w[side] / 3, 0, b[side].styleClass, horizontal, res);
    };
    // Hostile heights and edges reach the 32-bit limits: the sums saturate.
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int32_t down = fit(int64_t(h) + w[2]), across = fit(int64_t(right) - left);
    middle(1, left, 0, down, false);
    middle(3, right, 0, down, false);
    middle(0, left, (w[0] + 1) / 2, across, true);
    middle(2, left, fit((w[2] + 1) / 2 + int64_t(h)), across, true);
}

// The borders and shading of one cell, in a group of their own; nullptr when it draws nothing.
EEL_OBJECT* CellBorders(const EtxRowDefFull& def, int32_t i, int32_t left, int32_t h, int32_t code, bool nextRow,
                        bool rtl, uint32_t coverMask, EtxEgfDocument* doc, int32_t res) {
    const EtxCellDef& d = def.cells[i];
    EtxBorder b[4] = {CellBorder(d, 0), CellBorder(d, 1), CellBorder(d, 2), CellBorder(d, 3)};
    bool on[4];
    for (int k = 0; k < 4; ++k) on[k] = !(b[k].flags & 1) && b[k].width > 0 && b[k].width != int32_t(kPropUnset);
    if (h < 1) on[0] = on[1] = on[3] = false;
    const uint32_t f = CellFlags(d);
    if (f & 1u && i + 1 < def.head.cellCount && (CellFlags(def.cells[i + 1]) & 2u)) on[3] = false;
    if (code == 10) on[2] = false;
    if (code == 11 || code == 15) on[0] = false;
    if (code == 12) on[0] = false, on[2] = nextRow ? false : on[2];
    if (code == 14) on[2] = false;
    // Text spreading over this cell from its left, or from this cell to its right.
    if (coverMask & 1u) on[1] = false;
    if (coverMask & 2u) on[3] = false;
    if (rtl) {
        std::swap(on[1], on[3]);
        std::swap(b[1], b[3]);
    }
    const bool shade = CellHasShading(d) && h >= 1;
    if (!on[0] && !on[1] && !on[2] && !on[3] && !shade) return nullptr;
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return nullptr;
    const int32_t right = CellRight(d);
    int32_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = on[k] ? CellBorderSpace(b[k]) : 0;
    if (shade) {
        const int32_t k = std::max(1, res);
        const int32_t pattern = CellPattern(d) == 0 ? int32_t(kPropUnset) : CellPattern(d);
        Place(g,
              etxegf_NewShading(doc, std::max(1, right - left) * k, h * k, etxegf_ShadeRgb(CellBackground(d)),
                                etxegf_ShadeRgb(CellForeground(d)),
                                CellShading(d) == kPropUnset ? int32_t(kPropUnset) : CellShading(d), pattern, nullptr),
              left, w[0], res);
    }
    auto line = [&](int side, int32_t x, int32_t y, int32_t length, bool horizontal) {
        const EtxBorder& e = b[side];
        AddLine(g, x, y, length, w[side], e.colour, e.styleClass, horizontal, res);
        if (e.flags & 2) {
            const int32_t t = w[side] / 3;
            AddLine(g, horizontal ? x : x - t, horizontal ? y - t : y, length, t, e.colour, e.styleClass, horizontal, res);
            AddLine(g, horizontal ? x : x + t, horizontal ? y + t : y, length, t, e.colour, e.styleClass, horizontal, res);
        }
    };
    if (on[1]) line(1, left, 0, h + w[2], false);
    if (on[3]) line(3, right, 0, h + w[2], false);
    if (on[0]) line(0, left, (w[0] + 1) / 2, right - left, true);
    if (on[2]) line(2, left, (w[2] + 1) / 2 + h, right - left, true);
    AddMiddles(g, b, on, w, left, right, h, res);
    return g;
}

// The white middles of a cell's double borders alone, as its borders draw them, for the row
// below to lay over its own top borders again; nullptr when the cell has none.
EEL_OBJECT* CellMiddles(const EtxRowDefFull& def, int32_t i, int32_t left, int32_t h, int32_t res) {
    const EtxCellDef& d = def.cells[i];
    EtxBorder b[4] = {CellBorder(d, 0), CellBorder(d, 1), CellBorder(d, 2), CellBorder(d, 3)};
    bool on[4];
    int32_t w[4];
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        on[k] = !(b[k].flags & 1) && b[k].width > 0 && b[k].width != int32_t(kPropUnset) && h >= 1;
        w[k] = on[k] ? CellBorderSpace(b[k]) : 0;
        any = any || (on[k] && (b[k].flags & 2));
    }
    if (!any) return nullptr;
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return nullptr;
    AddMiddles(g, b, on, w, left, CellRight(d), h, res);
    return g;
}

// Empty cells: nothing but their mark.
bool CellEmpty(const EtxCellRecord* r) { return !RealCell(r) || r->first == r->mark; }

int32_t MaxTopBorder(const EtxRowDefFull& d) {
    int32_t t = 0;
    for (int32_t i = 0; i < d.head.cellCount && i < kMaxCellDefs; ++i) t = std::max(t, CellBorderSpace(CellBorder(d.cells[i], 0)));
    return t;
}

int32_t MaxBottomBorder(const EtxRowDefFull& d) {
    int32_t t = 0;
    for (int32_t i = 0; i < d.head.cellCount && i < kMaxCellDefs; ++i) t = std::max(t, CellBorderSpace(CellBorder(d.cells[i], 2)));
    return t;
}

// Clears a new row layout but for the cell arrays of its two definitions, and the first
// `cells` of its own definition's cells, as a cleared block had them before the row's cells
// were copied in.
void ClearRowLayout(EtxRowLayout* R, int32_t cells) {
    char* at = reinterpret_cast<char*>(R);
    std::memset(at, 0, offsetof(EtxRowLayout, def.cells));
    std::memset(&R->def.cells[0], 0, size_t(std::clamp(cells, 0, kMaxCellDefs)) * sizeof(EtxCellDef));
    std::memset(&R->prevDef.head, 0, sizeof R->prevDef.head);
    std::memset(&R->codes[0], 0, sizeof(EtxRowLayout) - offsetof(EtxRowLayout, codes));
}

// A definition's head and the cells it counts.
void CopyDefinition(const EtxRowDefFull& from, EtxRowDefFull* to) {
    to->head = from.head;
    const int32_t n = std::clamp(int32_t(from.head.cellCount), 0, kMaxCellDefs);
    std::memcpy(to->cells, from.cells, size_t(n) * sizeof(EtxCellDef));
}

EtxMergeEntry* FindEntry(EtxMergeList* M, int32_t right) {
    for (int32_t k = 0; k < M->count; ++k)
        if (!M->entries[k].finished && std::abs(M->entries[k].right - right) < 4) return &M->entries[k];
    return nullptr;
}

}  // namespace

void EtxMergeListClear(EtxMergeList* M) {
    if (!M) return;
    for (int32_t k = 0; k < M->count; ++k) etxocell_Release(M->entries[k].cell);
    M->count = 0;
}

void EtxMergeListCopy(const EtxMergeList* from, EtxMergeList* to) {
    if (!from || !to || from == to) return;
    EtxMergeListClear(to);
    to->count = std::clamp(from->count, 0, kMaxMerges);
    for (int32_t k = 0; k < to->count; ++k) {
        to->entries[k] = from->entries[k];
        etxocell_AddRef(to->entries[k].cell);
    }
}

int32_t EtxRowDefinition(EtxObject* row, EtxRowDefFull* out) {
    EtxRow* r = RowOf(row);
    if (!r || !out) return -1;
    out->head = r->def;
    const int32_t n = std::clamp(r->cellCount, 0, kMaxCellDefs);
    out->head.cellCount = uint16_t(n);
    if (n > 0 && r->cells) std::memcpy(out->cells, r->cells, size_t(n) * sizeof(EtxCellDef));
    return 0;
}

int32_t EtxStandsInTable(EtxObject* o) {
    if (!o) return 0;
    EtxParaRange* r = EtxParaRangeCreate(o, nullptr, nullptr, 0);
    if (!r) return 0;
    const int32_t in = r->end && (r->end->kind == kTableCell || r->end->kind == kTableRow ||
                                  (r->end->kind == kParagraph && EtxParaInTable(r->paragraph)))
                           ? 1
                           : 0;
    EtxParaRangeRelease(r);
    return in;
}

EtxRowLayout* EtxRowLayoutCreate(EtxObject* first, EtxObject* above, const EtxRowDefFull* aboveDef,
                                 EtxLayoutContext* context) {
    if (!first) return nullptr;
    EtxObject* end = RowEnd(first);
    EtxObject* row = RowObjectOf(end);
    if (!end || !RowOf(row)) return nullptr;
    // Some 68 KB, most of it the two definitions' 256 cells each, of which every reader looks
    // only at the first head.cellCount: the rest is left as it comes (clearing and copying
    // all of it cost more than laying a spreadsheet row out).
    auto* R = static_cast<EtxRowLayout*>(RMM_AllocName(1, sizeof(EtxRowLayout), "etxorow.c", __LINE__));
    if (!R) return nullptr;
    ClearRowLayout(R, RowOf(row)->cellCount);
    R->refCount = 1;
    R->first = first;
    R->end = end;
    R->context = context;
    R->row = etxobj_Clone(row);
    EtxObject* after = etxobj_WalkNext(end);
    if (!EtxStandsInTable(after)) {
        R->flags |= 1;
    } else {
        R->nextRow = etxobj_Clone(RowObjectOf(RowEnd(after)));
    }
    EtxRowDefinition(R->row, &R->def);
    if (above && aboveDef) {
        R->prevRow = etxobj_Clone(above);
        CopyDefinition(*aboveDef, &R->prevDef);
        R->hasPrev = 1;
    }
    R->cellCount = R->def.head.cellCount;
    if (R->cellCount == 0) R->flags |= 2;
    // The last floating shape of the row is the row's: the row does not move below what its
    // own content places.
    if (end->kind == kTableRow) {
        EtxObject* drawing = nullptr;
        int32_t guard = 0;
        for (EtxObject* o = first; o && o != end && guard < 100000; o = etxobj_WalkNext(o), ++guard)
            if (ShapeOf(o) && etxoshp_WrapType(o) != 3) drawing = o;
        if (drawing) {
            R->def.head.anchoredDrawing = drawing;
            if (EtxRow* r = RowOf(R->row)) r->def.anchoredDrawing = drawing;
        }
    }
    return R;
}

EtxRowLayout* EtxRowLayoutAddRef(EtxRowLayout* R) {
    if (R && R != kNoRowLayout) ++R->refCount;
    return R;
}

void EtxRowLayoutRelease(EtxRowLayout* R) {
    if (!R || R == kNoRowLayout || --R->refCount > 0) return;
    for (EtxCellRecord*& c : R->cells)
        if (c) etxocell_Release(c);
    etxobj_Release(R->row);
    etxobj_Release(R->prevRow);
    etxobj_Release(R->nextRow);
    RMM_Free(R);
}

EtxRowLayout* EtxRowLayoutCopy(const EtxRowLayout* R) {
    if (!R || R == kNoRowLayout) return nullptr;
    auto* c = static_cast<EtxRowLayout*>(RMM_AllocName(1, sizeof(EtxRowLayout), "etxorow.c", __LINE__));
    if (!c) return nullptr;
    std::memcpy(static_cast<void*>(c), R, sizeof *c);
    c->refCount = 1;
    c->flags = R->flags & 3u;
    etxobj_Clone(c->row);
    etxobj_Clone(c->prevRow);
    etxobj_Clone(c->nextRow);
    for (int32_t i = 0; i < kMaxCellDefs; ++i) {
        c->cells[i] = etxocell_Copy(R->cells[i]);
        if (RealCell(R->cells[i]) && !c->cells[i]) c->cells[i] = kCellAbsent;
    }
    return c;
}

int32_t EtxRowLayoutFinished(const EtxRowLayout* R) {
    if (!R || R == kNoRowLayout) return 1;
    if (R->flags & 8u) return 1;
    for (int32_t i = 0; i < R->cellCount; ++i)
        if (!R->cells[i] || !etxocell_Finished(R->cells[i])) return 0;
    return 1;
}

int32_t EtxRowLayoutComplete(const EtxRowLayout* R) {
    if (!R || R == kNoRowLayout) return 1;
    return (R->flags & 8u) || ((R->flags & 4u) && EtxRowLayoutFinished(R)) ? 1 : 0;
}

EtxRowDefFull* EtxRowLayoutDefinition(EtxRowLayout* R) {
    return R && R != kNoRowLayout && R->row ? &R->def : nullptr;
}

EtxRowSave* EtxRowLayoutSave(const EtxRowLayout* R) {
    if (!R || R == kNoRowLayout) return nullptr;
    // The slots after the last one in use are empty: the save holds up to it alone.
    int32_t count = kMaxCellDefs;
    while (count > 0 && !R->cells[count - 1]) --count;
    auto* s = static_cast<EtxRowSave*>(RMM_AllocName(1, sizeof(EtxRowSave), "etxorow.c", __LINE__));
    if (!s) return nullptr;
    s->flags = (R->flags >> 2) & 1u;
    s->count = count;
    for (int32_t i = 0; i < count; ++i) {
        s->cells[i] = R->cells[i];
        etxocell_AddRef(R->cells[i]);
        s->positions[i] = etxocell_SaveContinuation(R->cells[i]);
    }
    return s;
}

void EtxRowLayoutRestore(EtxRowLayout* R, const EtxRowSave* s) {
    if (!R || R == kNoRowLayout || !s) return;
    R->flags = (R->flags & ~4u) | ((s->flags & 1u) << 2);
    const int32_t count = std::clamp(s->count, 0, kMaxCellDefs);
    for (int32_t i = 0; i < count; ++i) {
        EtxCellRecord* old = R->cells[i];
        R->cells[i] = s->cells[i];
        etxocell_AddRef(R->cells[i]);
        EtxParaRange* p = s->positions[i];
        etxocell_RestoreContinuation(R->cells[i], p && p != kCellDone ? EtxParaRangeCopy(p) : p);
        etxocell_Release(old);
    }
    for (int32_t i = count; i < kMaxCellDefs; ++i) {
        // Empty when saved: emptied again.
        if (!R->cells[i]) continue;
        etxocell_Release(R->cells[i]);
        R->cells[i] = nullptr;
    }
}

void EtxRowSaveFree(EtxRowSave* s) {
    if (!s) return;
    for (int32_t i = 0; i < std::clamp(s->count, 0, kMaxCellDefs); ++i) {
        etxocell_Release(s->cells[i]);
        if (s->positions[i] != kCellDone) EtxParaRangeRelease(s->positions[i]);
    }
    RMM_Free(s);
}

namespace {
struct FloatPlace {
    const EtxFloatRect* record;
    int32_t left, right, top, bottom;
};

int32_t RowLayoutRun(EtxRowLayout* R, int32_t W, int32_t H, EtxBox* E, EtxLayoutState* S, EEL_OBJECT** G) {
    if (G) *G = nullptr;
    if (!R || R == kNoRowLayout || !E || !S) return -1;
    *E = EtxBox{};
    EtxRowDefFull& D = R->def;
    EtxRowDef& head = D.head;
    EtxRow* rowObject = RowOf(R->row);
    auto setCut = [&](bool on) {
        if (on) head.state |= 1u;
        else head.state &= ~1u;
        if (rowObject) rowObject->def.state = head.state;
    };
    std::fill(std::begin(R->codes), std::end(R->codes), 0);
    // A deleted row is invisible and done at once.
    if (head.flags & 8u) {
        R->flags |= 8u | 4u;
        return 0;
    }
    const int32_t res = S->resolution;
    const bool columnEmpty = (S->flags & 32u) != 0;
    const bool rtl = (head.flags & 4u) != 0;
    const int32_t T0 = MaxTopBorder(D);
    int32_t minH = std::max(0, head.minHeight);
    const int32_t maxH = head.maxHeight <= 0 ? kRowUnlimited : head.maxHeight;
    if (head.spreadsheet == 0) {
        // A row never asks for more than one page.
        const int32_t P = PageTextHeight(S);
        if (minH > P) minH = std::max(0, P - T0 - MaxBottomBorder(D) - 1);
    }
    if (EtxRowLayoutComplete(R)) return -1;
    if (H <= minH) {
        if (columnEmpty) minH = std::max(0, H - T0 - 1);
        if (H <= minH || H <= T0) {
            E->descent = H;
            setCut(true);
            return -1;
        }
    }
    R->flags |= 4u;
    EEL_OBJECT* rowGroup = nullptr;
    if (G && !(rowGroup = etxegf_NewGroup(0))) return -1;
    // Cells: made once, spans applied.
    EtxRowBorderSpace space{};
    if (R->cellCount > 0)
        R->cellCount = etxocell_SetupRow(R->cells, R->cellCount, rtl ? 0 : head.left, D.cells, R->first, R->end, R,
                                         rtl ? 1 : 0, &space);
    const int32_t n = R->cellCount;
    // The row above's bottom border lies in this row's top, unless this row starts the column.
    const int32_t T = std::max(space.top, !columnEmpty && R->hasPrev ? MaxBottomBorder(R->prevDef) : 0);
    E->left = head.left;
    if (EtxRowLayoutFinished(R) && n == 0) {
        // A row without cells is as high as its minimum.
        int32_t h = minH;
        if (h > H) {
            R->flags &= ~4u;
            E->ascent = H;
            DestroyGroup(&rowGroup);
            return 0;
        }
        E->ascent = h;
        head.height = h;
        if (rowObject) rowObject->def.height = h;
        R->flags |= 8u;
        if (G) *G = rowGroup;
        return 0;
    }
    // What the row undoes when it moves to the next page.
    EtxRowSave* save = head.spreadsheet == 0 ? EtxRowLayoutSave(R) : nullptr;
    auto* savedState = new (std::nothrow) EtxLayoutState(*S);
    if (!savedState) {
        EtxRowSaveFree(save);
        DestroyGroup(&rowGroup);
        return -1;
    }
    EEL_OBJECT* cellGroups[kMaxCellDefs] = {};
    EtxBox boxes[kMaxCellDefs] = {};
    int32_t height = T;
    bool cut = false, moved = false;
    const int32_t x0 = S->currentX, y0 = S->currentY;
    const bool exact = maxH != kRowUnlimited;
    const int32_t avail = exact ? std::min(H, maxH + 1) : H;
    S->flags2 &= ~1u;
    S->rowTracked = nullptr;
    EtxRowDefFull* nextDef = nullptr;
    if (!(R->flags & 1u) && R->nextRow) {
        nextDef = static_cast<EtxRowDefFull*>(RMM_AllocName(1, sizeof(EtxRowDefFull), "etxorow.c", __LINE__));
        if (nextDef && EtxRowDefinition(R->nextRow, nextDef) != 0) {
            RMM_Free(nextDef);
            nextDef = nullptr;
        }
    }
    EtxMergeList* M = R->merges;
    // A merge open from an earlier page starts again at this column's top.
    if (M && columnEmpty)
        for (int32_t k = 0; k < M->count; ++k) M->entries[k].collected = 0;
    EtxCellRecord* startCopy[kMaxCellDefs] = {};
    int32_t startHeight[kMaxCellDefs] = {};
    // The page's floats as they stand before the cells are laid out.
    std::vector<FloatPlace> floatsBefore;
    if (S->context && EtxCtxMode(S->context) == 2) {
        for (const EtxFloatRect* f = S->context->floats; f; f = f->next)
            floatsBefore.push_back({f, f->left, f->right, f->top, f->bottom});
        std::sort(floatsBefore.begin(), floatsBefore.end(),
                  [](const FloatPlace& a, const FloatPlace& b) { return a.record < b.record; });
    }
    int32_t openCount = M ? M->count : 0;
    for (int32_t i = 0; i < n && !moved; ++i) {
        EtxCellRecord* c = R->cells[i];
        if (!RealCell(c) || etxocell_Finished(c)) continue;
        if (i == 0 && !columnEmpty && etxocell_FirstParaKeep(c, S)) {
            moved = true;
            break;
        }
        S->currentX = x0 + c->left + CellGap(c->def);
        S->currentY = y0 + T;
        S->flags &= ~8u;
        S->inCell = 1;
        S->cellLeft = x0 + c->left;
        S->cellRight = S->cellLeft + std::max(0, c->innerWidth) + 2 * std::max(0, CellGap(c->def));
        EtxCellRecord* startRecord = M && (CellFlags(c->def) & 4u) ? etxocell_Copy(c) : nullptr;
        etxocell_LayoutContent(c, avail - T, S, exact ? maxH : kRowUnlimited, &boxes[i], G ? &cellGroups[i] : nullptr, 0);
        // The cell's group may go below, or be merged or undone: no later frame hides lines in it.
        S->prevBottom[0] = S->prevBottom[1] = nullptr;
        int32_t ch = boxes[i].ascent + boxes[i].descent;
        if (!exact && (CellFlow(c->def) == 2 || CellFlow(c->def) == 3)) ch = std::min(ch, minH + 1);
        if (S->flags & 8u) {
            if (!columnEmpty && ((head.flags & 3u) || (S->flags & 4u))) {
                etxocell_Release(startRecord);
                moved = true;
                break;
            }
            if (exact && maxH < H) {
                // Content taller than an exact height is cut at it.
                etxocell_DropContinuation(c);
                ch = maxH + 1;
                S->flags &= ~(4u | 8u);
            } else {
                cut = true;
                ch = avail - T;
            }
        }
        // A merge start that goes on below keeps its content for the row where the merge ends.
        if (M && (CellFlags(c->def) & 4u) && nextDef && ContinuesBelow(D, i, *nextDef) && openCount < kMaxMerges &&
            !cut) {
            startCopy[i] = startRecord;
            startRecord = nullptr;
            startHeight[i] = T + ch;
            ++openCount;
            DestroyGroup(&cellGroups[i]);
            continue;
        }
        etxocell_Release(startRecord);
        if (!(CellFlags(c->def) & 8u) || i == n - 1) height = std::max(height, T + ch);
    }
    S->currentX = x0;
    S->currentY = y0;
    S->inCell = savedState->inCell, S->cellLeft = savedState->cellLeft, S->cellRight = savedState->cellRight;
    auto undo = [&]() {
        for (EEL_OBJECT*& g : cellGroups) DestroyGroup(&g);
        DestroyGroup(&rowGroup);
        if (save) EtxRowLayoutRestore(R, save);
        *S = *savedState;
        R->flags &= ~4u;
        E->ascent = H;
        S->flags |= 8u;
        setCut(true);
    };
    auto dropMerges = [&]() {
        for (EtxCellRecord*& r : startCopy) {
            etxocell_Release(r);
            r = nullptr;
        }
        RMM_Free(nextDef);
        nextDef = nullptr;
    };
    if (moved) {
        undo();
        dropMerges();
        EtxRowSaveFree(save);
        delete savedState;
        return -1;
    }
    if (height - T < minH) height = T + minH;
    if (height > maxH) height = maxH;
    // Vertical merges: which cells go on below and which end here.
    EtxMergeEntry* entryOf[kMaxCellDefs] = {};
    int32_t mergeExtra = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t f = CellFlags(D.cells[i]);
        const bool below = nextDef && ContinuesBelow(D, i, *nextDef);
        if (f & 4u) {
            R->codes[i] = below && (startCopy[i] || !M) ? 10 : 13;
        } else if (f & 8u) {
            EtxMergeEntry* e = M ? FindEntry(M, CellRight(D.cells[i])) : nullptr;
            // One cell of a row continues an entry, however close other edges lie.
            for (int32_t k = 0; k < i && e; ++k)
                if (entryOf[k] == e) e = nullptr;
            const bool open = M ? e != nullptr : OpenAbove(R, CellRight(D.cells[i]));
            if (!open) R->codes[i] = columnEmpty ? 16 : 14;
            else R->codes[i] = below ? 12 : 11;
            entryOf[i] = e;
            if (e && !below) mergeExtra = std::max(mergeExtra, e->start - (e->collected + height));
        }
    }
    // Merged content taller than the rows it spans makes the last of them taller.
    if (mergeExtra > 0 && height + mergeExtra <= maxH) height += mergeExtra;
    if (cut || height > H) {
        if (height > H) {
            // Not even the row's least height fits.
            undo();
            dropMerges();
            EtxRowSaveFree(save);
            delete savedState;
            return -1;
        }
        height = H;
    }
    // A row that would run into a float of the page goes below it: nothing is placed and the
    // height down to the float's bottom is used, so that the next call lays the row out there
    // (or, with no room left below the float, on the next page).
    if (S->context && EtxCtxMode(S->context) == 2 && height > 0) {
        const int32_t right = n > 0 ? CellRight(D.cells[n - 1]) : head.left;
        const int32_t left = x0 + std::min(head.left, right), rightX = x0 + std::max(head.left, right);
        int32_t below = 0;
        EtxObject* drawing = head.anchoredDrawing;
        const ShapeAnchor* A = ShapeOf(drawing) ? ShapeOf(drawing)->anchor : nullptr;
        // The row's own shape, once on the page, or one that text runs through, moves nothing;
        // a shape wrapped on its sides tests the row without its wrap distances.
        const bool own = drawing && EtxCtxHasFloat(S->context, drawing);
        const bool through = A && A->wrapType == 4;
        const bool sides = A && A->wrapType == 2;
        const int32_t inL = sides ? std::max(0, A->dxWrapDistLeft / 635) : 0;
        const int32_t inR = sides ? std::max(0, A->dxWrapDistRight / 635) : 0;
        const int32_t inT = sides ? std::max(0, A->dyWrapDistTop / 635) : 0;
        const int32_t inB = sides ? std::max(0, A->dyWrapDistBottom / 635) : 0;
        // A float that the row's own content moved in this run (a frame in a cell, placed by
        // its paragraph) goes down with the row: going below it again would push the row on
        // down the page a little at each call.
        const auto movedWithRow = [&](const EtxFloatRect* f) {
            const auto at = std::lower_bound(floatsBefore.begin(), floatsBefore.end(), f,
                                             [](const FloatPlace& a, const EtxFloatRect* b) { return a.record < b; });
            return at != floatsBefore.end() && at->record == f &&
                   (at->left != f->left || at->right != f->right || at->top != f->top || at->bottom != f->bottom);
        };
        for (const EtxFloatRect* f = S->context->floats; f && !through && !own; f = f->next) {
            const auto hits = [&](int32_t l, int32_t r, int32_t t, int32_t b) {
                return f->left < r && f->right > l && f->top < b && f->bottom > t;
            };
            if (!(f->flags & 2u) || !hits(left, rightX, y0, y0 + height)) continue;
            if (sides && !hits(left + inL, rightX - inR, y0 + inT, y0 + height - inB)) continue;
            if (movedWithRow(f)) continue;
            below = std::max(below, f->bottom - y0);
        }
        // A float filling what is left of an empty column is run into rather than lose the row.
        if (below >= H && columnEmpty) below = 0;
        if (below > 0) {
            if (below >= H) {
                undo();
                dropMerges();
                EtxRowSaveFree(save);
                delete savedState;
                return -1;
            }
            for (EEL_OBJECT*& g : cellGroups) DestroyGroup(&g);
            DestroyGroup(&rowGroup);
            if (save) EtxRowLayoutRestore(R, save);
            *S = *savedState;
            R->flags &= ~4u;
            dropMerges();
            EtxRowSaveFree(save);
            delete savedState;
            *E = EtxBox{};
            E->ascent = below;
            return 0;
        }
    }
    // The row is placed: merges it opens join the list, those it continues grow by its height,
    // those that end here (or on this page) are laid out over their whole height.
    std::vector<std::pair<EtxMergeEntry, int32_t>> ending;  // entry, cell
    if (M) {
        const bool nextFits = nextDef && !(nextDef->head.state & 1u) && nextDef->head.minHeight <= H - height;
        for (int32_t i = 0; i < n; ++i) {
            EtxMergeEntry* e = entryOf[i];
            if (e) {
                e->collected += height;
                if (R->codes[i] == 12 && !nextFits) R->codes[i] = 15;
                if (R->codes[i] == 11 || R->codes[i] == 15) {
                    ending.emplace_back(*e, i);
                    e->finished = 1;
                }
            }
            if (startCopy[i] && M->count < kMaxMerges) {
                EtxMergeEntry& ne = M->entries[M->count++];
                ne = EtxMergeEntry{CellRight(D.cells[i]), height, startHeight[i], 0, startCopy[i]};
                startCopy[i] = nullptr;
                if (!nextFits) {
                    R->codes[i] = 13;
                    ending.emplace_back(ne, i);
                    ne.finished = 1;
                }
            }
        }
        // Finished entries leave the list (their records go with `ending`); the last row empties it.
        int32_t k = 0;
        for (int32_t j = 0; j < M->count; ++j) {
            EtxMergeEntry& e = M->entries[j];
            const bool stays = !e.finished && !(R->flags & 1u);
            if (stays) M->entries[k++] = e;
            else if (!e.finished) etxocell_Release(e.cell);
        }
        M->count = k;
    }
    dropMerges();
    // Placing the cells: alignment inside the cell, clipping and spreading.
    int32_t widest = 0;
    static const uint16_t kBottom = Tok("clvertalb"), kCentre = Tok("clvertalc"), kSheetBottom = Tok("quorelclvertalb"),
                          kJustify = Tok("quorelclvertalj");
    uint32_t cover[kMaxCellDefs] = {};
    EEL_OBJECT* content = G ? etxegf_NewGroup(0) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        EtxCellRecord* c = R->cells[i];
        if (!RealCell(c)) continue;
        widest = std::max(widest, boxes[i].width2);
        EEL_OBJECT*& g = cellGroups[i];
        if (!g) continue;
        const EtxCellDef& d = c->def;
        const int32_t ch = boxes[i].ascent + boxes[i].descent, h = height - T;
        int32_t dy = 0;
        const uint16_t va = CellVAlign(d);
        if (va == kBottom && h - ch > 0) dy = h - ch;
        else if (va == kSheetBottom && h != ch) dy = h - ch;
        else if ((va == kCentre || va == kJustify) && h - ch > 0) dy = (h - ch) / 2;
        const int32_t flow = CellFlow(d);
        if ((flow == 2 || flow == 3) && CellRotation(d) != 0) {
            const EEL_POINT origin{0, 0};
            EEL_RotateObject(nullptr, g, &origin, CellRotation(d) * 10, 0);
            // The alignment goes across the cell: from the side the text's top faces (left
            // for upward text, right for downward text) towards the other.
            const int32_t room = std::max(0, c->innerWidth - ch);
            const int32_t across = va == kBottom || va == kSheetBottom ? room : va == kCentre || va == kJustify ? room / 2 : 0;
            if (flow == 2) etxegf_Shift(g, Elem(across, res), Elem(h, res));
            else etxegf_Shift(g, Elem(c->innerWidth - across, res), 0);
            dy = 0;
        }
        const int32_t cellLeft = c->left, cellRight = CellRight(d);
        const int32_t contentLeft = cellLeft + CellGap(d) + boxes[i].left;
        const int32_t contentRight = contentLeft + boxes[i].width2;
        const bool spreads = contentRight > cellRight || contentLeft < cellLeft || ch > maxH ||
                             contentRight > CellClipRight(d) || cellLeft < CellClipLeft(d) || CellFillStyle(d) == 1;
        etxegf_Shift(g, Elem(cellLeft + CellGap(d), res), Elem(T + dy, res));
        if (spreads) {
            // Over empty cells to either side (any with forced spreading), never past the first
            // cell with content, nor the cell's visible range.
            const auto leftOf = [&](int32_t k) {
                return RealCell(R->cells[k]) ? R->cells[k]->left : (k > 0 ? CellRight(D.cells[k - 1]) : head.left);
            };
            int32_t first = i, last = i;
            if (!rtl) {
                while (last + 1 < n && contentRight > CellRight(D.cells[last]) &&
                       (CellEmpty(R->cells[last + 1]) || (CellFlags(d) & 128u)))
                    ++last;
                while (first > 0 && contentLeft < leftOf(first) && (CellEmpty(R->cells[first - 1]) || (CellFlags(d) & 128u)))
                    --first;
            }
            int32_t right = last == i ? cellRight : std::max(CellRight(D.cells[last]), cellRight);
            for (int32_t k = first; k < last; ++k) cover[k] |= 2u, cover[k + 1] |= 1u;
            int32_t left = std::max(first == i ? cellLeft : std::min(leftOf(first), cellLeft), CellClipLeft(d));
            right = std::min(right, CellClipRight(d));
            const int32_t clipH = exact ? maxH : std::max(1, height);
            EEL_OBJECT* clip = etxegf_NewGroup(0x40);
            const int64_t k = std::max(1, res);
            EEL_OBJECT* rect = clip ? etxegf_NewMaskBox(int32_t(std::clamp<int64_t>(int64_t(right - left) * k, 1, INT32_MAX / 8)),
                                                        int32_t(std::clamp<int64_t>(int64_t(clipH) * k, 1, INT32_MAX / 8)),
                                                        0, nullptr)
                                    : nullptr;
            if (clip && rect) {
                EEL_MoveObject(nullptr, rect, Elem(left, res), 0);
                EEL_AppendObject(clip, rect);
                EEL_AppendObject(clip, g);
                EEL_InitMer(&clip->u.group.mer);
                EEL_ExpandMer(&clip->u.group.mer, &rect->u.polygon.mer);
                g = clip;
            } else {
                if (rect) EEL_DestroyObject(rect);
                if (clip) EEL_FreeObject(clip);
            }
        }
    }
    for (auto& [e, i] : ending) {
        EEL_OBJECT* g = nullptr;
        EtxBox box{};
        if (content && RealCell(e.cell) && !etxocell_Finished(e.cell)) {
            S->currentX = x0 + e.cell->left + CellGap(e.cell->def);
            S->currentY = y0;
            etxocell_LayoutContent(e.cell, INT32_MAX / 4, S, kRowUnlimited, &box, &g, 0);
            S->flags &= ~(4u | 8u);
            S->currentX = x0;
            S->currentY = y0;
        }
        if (g) {
            // Over the merged height, from the top of the row where the merge began.
            const int32_t merged = std::max(1, e.collected - T), ch = box.ascent + box.descent;
            const uint16_t va = CellVAlign(e.cell->def);
            int32_t dy = 0;
            if (va == kBottom && merged > ch) dy = merged - ch;
            else if (va == kCentre && merged > ch) dy = (merged - ch) / 2;
            if (ch > merged) g = ClipBox(g, std::max(1, CellRight(e.cell->def) - e.cell->left), merged, res);
            etxegf_Shift(g, Elem(e.cell->left + CellGap(e.cell->def), res), Elem(height - e.collected + T + dy, res));
            EEL_AppendObject(content, g);
        }
        etxocell_Release(e.cell);
    }
    E->width = E->width2 = std::max(widest, n > 0 ? CellRight(D.cells[n - 1]) : 0);
    head.height = height;
    if (rowObject) rowObject->def.height = height;
    if (height <= T || height < 2) {
        height = 0;
        for (EEL_OBJECT*& g : cellGroups) DestroyGroup(&g);
        DestroyGroup(&content);
    }
    const bool finished = EtxRowLayoutFinished(R) != 0;
    // A cut that placed nothing of any cell leaves the row where it was.
    bool placed = finished;
    for (int32_t i = 0; i < n && !placed; ++i) placed = boxes[i].ascent + boxes[i].descent > 0;
    if (placed) R->flags &= ~16u;
    else R->flags |= 16u;
    if (rowGroup && height >= 1) {
        EtxEgfDocument* doc = nullptr;
        EEL_OBJECT* borders = etxegf_NewGroup(0);
        if (borders) {
            for (int32_t j = 0; j < n; ++j) {
                const int32_t i = rtl ? n - 1 - j : j;
                const int32_t left = RealCell(R->cells[i]) ? R->cells[i]->left : (i > 0 ? CellRight(D.cells[i - 1]) : head.left);
                const EtxCellDef& d = D.cells[i];
                if (CellRight(d) <= CellClipLeft(d)) continue;
                if (left >= CellClipRight(d)) break;
                if (EEL_OBJECT* b = CellBorders(D, i, left, height, R->codes[i], !(R->flags & 1u), rtl, cover[i], doc, res))
                    EEL_AppendObject(borders, b);
            }
            // This row's top borders lie over the bottom borders of the row above: the white
            // middles of that row's double borders go over them again.
            const EtxRowDefFull& above = R->prevDef;
            const int32_t aboveH = above.head.height;
            if (R->hasPrev && !columnEmpty && aboveH > 0 && !(above.head.flags & 4u))
                for (int32_t k = 0; k < above.head.cellCount && k < kMaxCellDefs; ++k) {
                    const int32_t left = k > 0 ? CellRight(above.cells[k - 1]) : above.head.left;
                    if (EEL_OBJECT* m = CellMiddles(above, k, left, aboveH, res)) {
                        etxegf_Shift(m, 0, Elem(-aboveH, res));
                        EEL_AppendObject(borders, m);
                    }
                }
            EEL_AppendObject(rowGroup, borders);
        }
        // The revision bar of changed text in the row.
        if ((S->flags2 & 1u) && S->rowTracked) {
            const int32_t* t = S->rowTracked;
            const int32_t position = t[7];
            int32_t x = 0;
            bool draw = position != 0;
            if (position == 8) x = -250;
            else if (position == 9) x = (n > 0 ? CellRight(D.cells[n - 1]) : 0) + 300;
            else if (position == 10) {
                const bool odd = (S->printedPage & 1) != 0;
                x = !(S->docFlags & 1) ? -250 : (odd != ((S->docFlags & 2) != 0)) ? (n > 0 ? CellRight(D.cells[n - 1]) : 0) + 300 : -250;
            }
            if (draw) AddLine(rowGroup, x, 0, height, 15, uint32_t(t[8]), 0, false, res);
        }
        if (content) {
            for (EEL_OBJECT*& g : cellGroups)
                if (g) {
                    EEL_AppendObject(content, g);
                    g = nullptr;
                }
            EEL_AppendObject(rowGroup, content);
            content = nullptr;
        }
        if (finished) {
            if (EEL_OBJECT* e = etxegf_NewTextElement(etxobj_Clone(R->row), 0, 0, res, 0)) EEL_AppendObject(rowGroup, e);
            if (rowObject) {
                rowObject->extent = *E;
                rowObject->extent.ascent = height;
            }
        }
    }
    for (EEL_OBJECT*& g : cellGroups) DestroyGroup(&g);
    DestroyGroup(&content);
    // Horizontal alignment in the available width.
    if (rowGroup) {
        static const uint16_t kQc = Tok("trqc"), kQr = Tok("trqr");
        const int32_t right = rtl ? E->width2 : (n > 0 ? CellRight(D.cells[n - 1]) : 0);
        int32_t dx = 0;
        if (head.alignment == kQc) dx = (W - right - E->left) / 2;
        else if (head.alignment == kQr) dx = W - right;
        if (rtl && finished) dx -= head.left;
        // The first cell's text lines up with the row's left edge: its border stands out by
        // the cell's gap, as the word processors show tables.
        if (!rtl && n > 0) dx -= std::max(0, CellGap(D.cells[0]) == int32_t(kPropUnset) ? 0 : CellGap(D.cells[0]));
        if (dx != 0) etxegf_Shift(rowGroup, Elem(dx, res), 0);
    }
    if (height == 0) DestroyGroup(&rowGroup);
    E->ascent = height;
    // The last row's bottom border lies below it.
    if ((R->flags & 1u) && finished && height > 0) E->ascent = std::min(H, height + MaxBottomBorder(D));
    setCut(!finished);
    if (!finished) S->flags |= 8u;
    EtxRowSaveFree(save);
    delete savedState;
    if (G) *G = rowGroup;
    else DestroyGroup(&rowGroup);
    return finished ? 0 : 1;
}
}  // namespace

int32_t EtxRowLayoutRun(EtxRowLayout* R, int32_t W, int32_t H, EtxBox* E, EtxLayoutState* S, EEL_OBJECT** G) {
    const int32_t r = RowLayoutRun(R, W, H, E, S, G);
    // The row's groups go to the caller, which may free them before the next paragraph: a
    // frame after the row hides no line of it.
    if (S) S->prevBottom[0] = S->prevBottom[1] = nullptr;
    return r;
}

}  // namespace etx
