// The table walker and the header rows in front of each column a table goes on in.
#include "etxotbl.h"
#include "etxegf.h"
#include "etxfdoc.h"

#include <algorithm>
#include <new>

namespace etx {

namespace {

bool Real(const EtxRowLayout* r) { return r && r != kNoRowLayout; }

[[maybe_unused]] EtxObject* EndOf(const EtxRowLayout* r) { return Real(r) ? r->end : nullptr; }

void SetNumber(EtxRowLayout* r, int16_t number) {
    if (Real(r) && RowOf(r->row)) RowOf(r->row)->rowNumber = number;
}

void Append(EEL_OBJECT* into, EEL_OBJECT* g, int32_t dy, int32_t res) {
    if (!g) return;
    if (!into) {
        EEL_DestroyObject(g);
        return;
    }
    etxegf_Shift(g, 0, EtxToElement(dy, res));
    EEL_AppendObject(into, g);
}

void ClearCut(EtxRowLayout* r) {
    if (!Real(r)) return;
    r->def.head.state &= ~1u;
    if (EtxRow* o = RowOf(r->row)) o->def.state &= ~1u;
}

bool RowCut(const EtxRowLayout* r) { return Real(r) && (r->def.head.state & 1u); }

}  // namespace

EtxObject* EtxTableLastRow(EtxObject* first) {
    EtxObject* last = nullptr;
    for (EtxObject* o = first; o;) {
        EtxObject* end = nullptr;
        for (EtxObject* p = o; p; p = etxobj_WalkNext(p)) {
            if (p->kind == kTableRow || (p->kind == kSection && p != o) || p->kind == kPageSetup) {
                end = p;
                break;
            }
        }
        if (!end || end->kind != kTableRow) break;
        last = end;
        EtxObject* after = etxobj_WalkNext(end);
        if (!EtxStandsInTable(after)) break;
        o = after;
    }
    return last;
}

EtxRowLayout* EtxTableNextRow(EtxRowLayout* R, EtxLayoutContext* context) {
    if (!Real(R)) return kNoRowLayout;
    EtxRowLayout* next = nullptr;
    EtxObject* after = etxobj_WalkNext(R->end);
    if (!(R->flags & 1u) && after && EtxStandsInTable(after))
        next = EtxRowLayoutCreate(after, R->row, &R->def, context);
    EtxRowLayoutRelease(R);
    return next ? next : kNoRowLayout;
}

EtxTableWalker* EtxTableCreate(EtxObject* first, EtxLayoutContext* context) {
    if (!first) return nullptr;
    auto* T = new (std::nothrow) EtxTableWalker{};
    if (!T) return nullptr;
    T->refCount = 1;
    T->first = first;
    T->context = context;
    T->rowNumber = 1;
    T->lastRow = EtxTableLastRow(first);
    T->merges = new (std::nothrow) EtxMergeList{};
    T->current = EtxRowLayoutCreate(first, nullptr, nullptr, context);
    if (!T->current || !T->lastRow) {
        EtxRowLayoutRelease(T->current);
        T->current = nullptr;
        EtxTableRelease(T);
        return nullptr;
    }
    T->end = T->current->end;
    while (Real(T->current) && (T->current->def.head.flags & 1u) && T->headerRows < 0x7FFF) {
        const bool lastOfTable = T->current->end == T->lastRow;
        T->current = lastOfTable ? (EtxRowLayoutRelease(T->current), kNoRowLayout)
                                 : EtxTableNextRow(T->current, context);
        ++T->headerRows;
        if (Real(T->current)) T->end = T->current->end;
    }
    return T;
}

EtxTableWalker* EtxTableAddRef(EtxTableWalker* T) {
    if (T) ++T->refCount;
    return T;
}

void EtxTableRelease(EtxTableWalker* T) {
    if (!T || --T->refCount > 0) return;
    EtxRowLayoutRelease(T->current);
    EtxRowLayoutRelease(T->cutHeader);
    EtxMergeListClear(T->merges);
    delete T->merges;
    delete T;
}

EtxTableState* EtxTableSave(const EtxTableWalker* T) {
    if (!T) return nullptr;
    auto* s = new (std::nothrow) EtxTableState{};
    if (!s) return nullptr;
    s->started = T->flags & 3u;
    s->rowNumber = T->rowNumber;
    s->current = EtxRowLayoutAddRef(T->current);
    s->save = Real(T->current) ? EtxRowLayoutSave(T->current) : nullptr;
    s->cutHeader = T->cutHeader ? EtxRowLayoutCopy(T->cutHeader) : nullptr;
    if (T->merges && (s->merges = new (std::nothrow) EtxMergeList{})) EtxMergeListCopy(T->merges, s->merges);
    return s;
}

void EtxTableRestore(EtxTableWalker* T, const EtxTableState* s) {
    if (!T || !s) return;
    T->rowNumber = s->rowNumber;
    T->flags = (T->flags & ~3u) | s->started;
    EtxRowLayout* old = T->current;
    T->current = EtxRowLayoutAddRef(s->current);
    EtxRowLayoutRelease(old);
    if (Real(T->current)) {
        if (s->save) EtxRowLayoutRestore(T->current, s->save);
        T->end = T->current->end;
    }
    EtxRowLayoutRelease(T->cutHeader);
    T->cutHeader = s->cutHeader ? EtxRowLayoutCopy(s->cutHeader) : nullptr;
    if (T->merges && s->merges) EtxMergeListCopy(s->merges, T->merges);
}

void EtxTableFreeState(EtxTableState* s) {
    if (!s) return;
    EtxRowLayoutRelease(s->current);
    EtxRowSaveFree(s->save);
    EtxRowLayoutRelease(s->cutHeader);
    EtxMergeListClear(s->merges);
    delete s->merges;
    delete s;
}

// A cut header row still to finish keeps the table going after its last row.
int32_t EtxTableExhausted(const EtxTableWalker* T) { return !T || (!Real(T->current) && !T->cutHeader) ? 1 : 0; }

int32_t EtxTableAdvance(EtxTableWalker* T) {
    if (!T || !(T->flags & 1u)) return 0;
    if (!Real(T->current)) return 1;
    if (!EtxRowLayoutComplete(T->current)) return 0;
    if (T->current->end == T->lastRow) {
        EtxRowLayoutRelease(T->current);
        T->current = kNoRowLayout;
    } else {
        T->current = EtxTableNextRow(T->current, T->context);
    }
    if (Real(T->current)) {
        ++T->rowNumber;
        T->end = T->current->end;
    }
    return EtxRowLayoutComplete(T->current);
}

int32_t EtxTableLayout(EtxTableWalker* T, int32_t W, int32_t H, EtxBox* E, EtxLayoutState* S, EEL_OBJECT** G) {
    if (G) *G = nullptr;
    if (!T || !E || !S) return -1;
    *E = EtxBox{};
    T->flags |= 1u;
    const bool columnEmpty = (S->flags & 32u) != 0;
    // Header rows taller than a whole column are not repeated once their rest is placed:
    // in front of every continuation they would leave the table nothing of the column.
    const bool repeat = T->headerRows > 0 && (!(T->flags & 2u) || T->cutHeader);
    if ((T->rowNumber != 1 && !columnEmpty) || !repeat) {
        // The rest of a cut header row waits for the next column.
        if (!Real(T->current)) return T->cutHeader ? 1 : 0;
        T->current->merges = T->merges;
        SetNumber(T->current, T->rowNumber);
        return EtxRowLayoutRun(T->current, W, H, E, S, G);
    }
    EEL_OBJECT* group = nullptr;
    if (G && !(group = etxegf_NewGroup(0))) return -1;
    const int32_t res = S->resolution, y0 = S->currentY;
    int32_t R = H;
    uint32_t keepFlags = 0;
    bool headerCut = false;
    // One header row laid out into what is left; false when the walk stops.
    auto layHeader = [&](EtxRowLayout* row, EtxRowLayout** remember) {
        EtxBox X{};
        EEL_OBJECT* g = nullptr;
        S->currentY = y0 + (H - R);
        SetNumber(row, T->rowNumber);
        const int32_t r = EtxRowLayoutRun(row, W, R, &X, S, group ? &g : nullptr);
        X.flags &= ~4;
        keepFlags = uint32_t(X.flags);
        if (r == 0) {
            S->flags &= ~32u;
            Append(group, g, H - R, res);
        } else {
            Append(group, g, H - R, res);
        }
        if (r != 0 || (S->flags & 8u) || RowCut(row)) {
            ClearCut(row);
            headerCut = true;
            if (remember && !*remember) *remember = EtxRowLayoutAddRef(row);
        }
        S->flags &= ~8u;
        R -= X.ascent + X.descent;
        return R >= 1;
    };
    if (columnEmpty && T->cutHeader) {
        // The cut header row goes on first, then the header rows after it.
        // Pages laid out without elements move on like the others, so both ways the cut
        // header row becomes the one this pass cut, or none.
        EtxRowLayout* row = EtxRowLayoutAddRef(T->cutHeader);
        EtxRowLayout* remembered = nullptr;
        for (int32_t k = 0; k < T->headerRows && Real(row) && !EtxRowLayoutComplete(row); ++k) {
            if (!layHeader(row, &remembered)) break;
            if (!(row->def.head.flags & 1u) || row->end == T->lastRow) break;
            row = EtxTableNextRow(row, T->context);
            if (Real(row) && !(row->def.head.flags & 1u)) break;
        }
        EtxRowLayoutRelease(row);
        EtxRowLayoutRelease(T->cutHeader);
        T->cutHeader = remembered;
    } else {
        EtxRowLayout* row = EtxRowLayoutCreate(T->first, nullptr, nullptr, T->context);
        EtxRowLayout* remembered = nullptr;
        for (int32_t k = 0; k < T->headerRows && Real(row); ++k) {
            const bool more = layHeader(row, T->cutHeader ? nullptr : &remembered);
            if (!more || row->end == T->lastRow || k + 1 >= T->headerRows) break;
            row = EtxTableNextRow(row, T->context);
        }
        EtxRowLayoutRelease(row);
        if (remembered) T->cutHeader = remembered;
        if (headerCut && columnEmpty) T->flags |= 2u;
    }
    // Then the current row below them.
    int32_t result = 0;
    if (Real(T->current) && !EtxRowLayoutComplete(T->current) && !headerCut) {
        SetNumber(T->current, T->rowNumber);
        T->current->merges = T->merges;
        // A spreadsheet row cut at the top of a fresh page goes on being cut at every page's
        // top: laid out as in an empty column, it is never moved on whole.
        const auto* doc = S->context ? static_cast<const EtxFmtDoc*>(S->context->fmtDoc) : nullptr;
        if (RowCut(T->current) && columnEmpty && doc && (doc->formatFlags & 1)) T->forceCut = 1;
        if (T->forceCut) S->flags |= 32u;
        EtxBox X{};
        EEL_OBJECT* g = nullptr;
        S->currentY = y0 + (H - R);
        result = EtxRowLayoutRun(T->current, W, R, &X, S, group ? &g : nullptr);
        if (result >= 0) Append(group, g, H - R, res);
        else if (g) EEL_DestroyObject(g);
        *E = X;
        // Header rows that leave a continuing row no room for any of its content would do so
        // in every column after: they are not repeated again, as if taller than a column.
        if (result == 1 && columnEmpty && (T->current->flags & 16u)) T->flags |= 2u;
        if (result == -1 && !columnEmpty) {
            // The header rows go with the row that did not fit.
            if (group) EEL_DestroyObject(group);
            S->currentY = y0;
            *E = EtxBox{};
            E->ascent = H;
            return -1;
        }
    } else if (headerCut) {
        result = 1;
    }
    if (result == -1) E->flags = (E->flags & ~4) | int32_t(keepFlags & 4u);
    E->ascent += H - R;
    S->currentY = y0;
    if (G) *G = group;
    return result;
}

}  // namespace etx
