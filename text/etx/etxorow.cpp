// Table rows and cells as the reader makes them.
#include "etxorow.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

// Looks up the property number of a control word. The result is read without a test, so the name
// must be one the table knows; callers keep the number in a static and look it up once.
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
bool IsSet(uint16_t v) { return v != kPropUnset; }

// R and C cast without looking at the kind, so they are only for objects known to be a row or a
// cell; RowOf and CellOf test it first.
EtxRow* R(EtxObject* o) { return static_cast<EtxRow*>(Body(o)); }
EtxCell* C(EtxObject* o) { return static_cast<EtxCell*>(Body(o)); }

int32_t ReleaseRow(EtxObject* o) {
    RMM_Free(R(o)->cells);
    etxobj_Release(R(o)->paragraph);
    R(o)->cells = nullptr;
    R(o)->paragraph = nullptr;
    return 0;
}

// The copy gets its own block of cell definitions, since ReleaseRow frees that block with each
// row; the paragraph is shared by reference.
EtxObject* CopyRow(const EtxObject* o) {
    const auto* r = static_cast<const EtxRow*>(Body(o));
    EtxObject* c = etxobj_Create(kTableRow, int32_t(sizeof(EtxRow)));
    if (!c) return nullptr;
    *R(c) = *r;
    // Cleared before the allocation: if that fails, releasing the copy would otherwise free the
    // source row's block.
    R(c)->cells = nullptr;
    R(c)->paragraph = etxobj_Clone(r->paragraph);
    if (r->cellCount > 0) {
        R(c)->cells = static_cast<EtxCellDef*>(RMM_AllocName(size_t(r->cellCount), sizeof(EtxCellDef), "etxorow.c", __LINE__));
        if (!R(c)->cells) {
            etxobj_Release(c);
            return nullptr;
        }
        std::memcpy(R(c)->cells, r->cells, size_t(r->cellCount) * sizeof(EtxCellDef));
    }
    return c;
}

// With the tab of CellText this makes plain text of a table: two cells holding a and b, then the
// row's end, read as a, tab, b, tab, line end.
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
    // The struct copy already holds the pointer; this call is only for the reference that
    // ReleaseCell will later give back.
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

}  // namespace

void FillRowRoutines(KindRoutines* t) {
    t[kTableRow].release = ReleaseRow;
    t[kTableRow].copy = CopyRow;
    t[kTableRow].getText = RowText;
    t[kTableCell].release = ReleaseCell;
    t[kTableCell].copy = CopyCell;
    t[kTableCell].getText = CellText;
}

// Takes the row as the reader's topmost property set describes it at this moment. The cell
// definitions are copied, so later changes to that set do not reach the row.
EtxObject* EtxRowCreate(EtxReaderState* st) {
    if (!st) return nullptr;
    EtxObject* o = etxobj_Create(kTableRow, int32_t(sizeof(EtxRow)));
    if (!o) return nullptr;
    EtxRow* r = R(o);
    const EtxPropertySet* l = st->top;
    if (l->cellCount > 0) {
        r->cells = static_cast<EtxCellDef*>(RMM_AllocName(size_t(l->cellCount), sizeof(EtxCellDef), "etxorow.c", __LINE__));
        if (!r->cells) {
            etxobj_Release(o);
            return nullptr;
        }
        std::memcpy(r->cells, l->cells, size_t(l->cellCount) * sizeof(EtxCellDef));
        // Set only once the block is filled, so a count above 0 goes with a block of that many
        // definitions.
        r->cellCount = l->cellCount;
    }
    static const int32_t gaph = Prop("trgaph"), left = Prop("trleft"), height = Prop("trrh"), deleted = Prop("deleted");
    // Properties are stored as unsigned 16 bits but these measures may be negative: 0xFF94 reads
    // as -108. An unset one gives 0.
    auto orZero = [&](int32_t p) { return IsSet(EtxGetProperty(st, p)) ? int32_t(int16_t(EtxGetProperty(st, p))) : 0; };
    r->gap = orZero(gaph);
    r->left = orZero(left);
    r->height = orZero(height);
    // The deleted property counts only while the reader tracks changes; otherwise the row is an
    // ordinary one.
    if (EtxGetProperty(st, deleted) == 1 && st->trackedChanges) r->flags |= 1;
    r->paragraph = MarkParagraph(st);
    // EtxParaCreate can hand back an object of another kind. It is dropped, so code that uses the
    // paragraph needs to test only for null.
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
    // Read as signed, so large stored values turn negative and fall under the rule below: 3 stays
    // 3, while 0, 300 and an unset span all give 1.
    int32_t n = IsSet(v) ? int16_t(v) : 1;
    // A span outside 1 to 256 counts as one cell.
    C(o)->span = n < 1 || n > kMaxCellSpan ? 1 : n;
    C(o)->paragraph = MarkParagraph(st);
    if (C(o)->paragraph && C(o)->paragraph->kind != kParagraph) {
        etxobj_Release(C(o)->paragraph);
        C(o)->paragraph = nullptr;
    }
    return o;
}

}  // namespace etx
