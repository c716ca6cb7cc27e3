// The section walker, the header choice and the column layout of a section, with keep
// chains undone to their safe point and columns balanced by bisection.
#include "etxlays.h"
#include "etxegf.h"
#include "etxodoc.h"
#include "etxofrm.h"
#include "etxlayp.h"
#include "etxopgh.h"
#include "etxospc.h"
#include "rtfctlwd.h"

#include "vx/eel.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace etx {

namespace {

// Break kinds are kept and compared as the token ids of their RTF control words. The lookup result
// is used directly, so the name must be one the control word table holds.
uint16_t Word(const char* n) {
    return uint16_t(rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId);
}

// entry index: base + 0 first page, + 1 left, + 2 right
EtxObject* Pick(EtxObject* sectionObject, int32_t base, char variant) {
    EtxSection* s = SectionOf(sectionObject);
    if (!s) return nullptr;
    // Capital variants name the left or right entry outright. Small ones give way to the
    // first-page entry when the section has bit 64 set: with base 3, 'r' picks entry 5 without the
    // bit and entry 3 with it.
    const bool title = (s->props.flags & 64) != 0;
    switch (variant) {
    case 'L': return s->headers[base + 1];
    case 'R': return s->headers[base + 2];
    case 'l': return s->headers[base + (title ? 0 : 1)];
    case 'r': return s->headers[base + (title ? 0 : 2)];
    default: return nullptr;
    }
}

// Content runs up to the object that closes its section, or up to the page setup object when no
// section object closes it.
bool IsEnd(const EtxObject* o) { return o && (o->kind == kSection || o->kind == kPageSetup); }

// Clears the caller's pointer, so error paths and later clean-up may both call it on the same
// group.
void Destroy(EEL_OBJECT** g) {
    if (g && *g) {
        EEL_DestroyObject(*g);
        *g = nullptr;
    }
}

int32_t El(int32_t twips, const EtxLayoutState* st) { return EtxToElement(twips, st->resolution); }

// Hidden members under a laid-out group, moved as the group was: the move's walk passes over
// them, and a paragraph's bottom line hidden by the paragraph joined after it would stay where
// its column stood before being placed.
void MoveHidden(EEL_OBJECT* g, int32_t dx, int32_t dy) {
    for (EEL_OBJECT* m = g->u.group.first; m; m = m->next) {
        // A hidden member is moved whole by its own call. A visible group has already moved with
        // its parent, so it is only searched for hidden members further down.
        if (!EEL_FLAG_VIS(m->flags)) EEL_MoveObject(nullptr, m, dx, dy);
        else if (EGF_GetObjectClass(m) == EEL_CLASS_GROUP) MoveHidden(m, dx, dy);
    }
}

// A column placed on its page: what it holds, hidden or not, goes along. `hidden` is the count
// of hidden frame lines before the column was laid out: with none hidden since, none is in it.
void PlaceColumn(EEL_OBJECT* column, int32_t dx, uint64_t hidden) {
    EEL_MoveObject(nullptr, column, dx, 0);
    if (EtxHiddenFrameLines() != hidden && EGF_GetObjectClass(column) == EEL_CLASS_GROUP) MoveHidden(column, dx, 0);
}

// A block that stands in a table becomes the table: its range reaches to the table's last
// row, and the table walker lays it out.
bool StartTable(EtxSectionWalker* w) {
    // On success the walker owns the new range and the table walker, and the old range is
    // released. On false the walker is unchanged and the block is treated as ordinary paragraphs.
    EtxParaRange* r = w->range;
    if (!r || r == kNoRange || !r->end) return false;
    const bool inTable = r->end->kind == kTableCell || r->end->kind == kTableRow ||
                         (r->end->kind == kParagraph && EtxParaInTable(r->paragraph));
    if (!inTable) return false;
    EtxTableWalker* t = EtxTableCreate(r->first, w->context);
    if (!t) return false;
    EtxParaRange* whole = EtxParaRangeCreate(r->first, t->lastRow, nullptr, 0);
    if (!whole) {
        EtxTableRelease(t);
        return false;
    }
    // A page break waiting before the block has to survive the change of range, because
    // `EtxWalkerLayoutNextBlock` looks for it on the range before it lays out the first row.
    whole->pageBreakPending = r->pageBreakPending;
    EtxParaRangeRelease(r);
    w->range = whole;
    w->table = t;
    return true;
}

}  // namespace

// The four getters differ only in their base. Each owns three neighbouring entries, so the bases
// 0, 3, 6 and 9 cover entries 0 to 11.
EtxObject* EtxSectionHeader(EtxObject* s, char v) { return Pick(s, 0, v); }
EtxObject* EtxSectionFooter(EtxObject* s, char v) { return Pick(s, 3, v); }
EtxObject* EtxSectionHeader2(EtxObject* s, char v) { return Pick(s, 6, v); }
EtxObject* EtxSectionFooter2(EtxObject* s, char v) { return Pick(s, 9, v); }

// Returns a walker with one reference, or null when no end is given and none is found from `first`
// onward. Only bit 0 of the page flags is kept; `EtxLayoutSection` reads it to leave columns
// unbalanced.
EtxSectionWalker* EtxWalkerCreate(EtxObject* first, EtxObject* end, const uint32_t* pageFlags, EtxLayoutContext* c) {
    if (!first) return nullptr;
    if (!end) {
        // The test includes `first` itself, so a section without content gives a walker whose
        // first and end are the same object. `EtxWalkerNextBlock` has a branch for that.
        for (EtxObject* o = first; o; o = etxobj_WalkNext(o))
            if (IsEnd(o)) {
                end = o;
                break;
            }
    }
    if (!end) return nullptr;
    // A null range means the walk has not started, while `kNoRange` means it has ended. The two
    // must not be confused, since a null range makes the layout fetch the first block.
    auto* w = new (std::nothrow) EtxSectionWalker{};
    if (!w) return nullptr;
    w->flags = pageFlags ? (*pageFlags & 1u) : 0;
    w->refCount = 1;
    w->first = first;
    w->end = end;
    w->context = c;
    return w;
}

EtxSectionWalker* EtxWalkerAddRef(EtxSectionWalker* w) {
    if (w && w != kNoWalker) ++w->refCount;
    return w;
}

void EtxWalkerRelease(EtxSectionWalker* w) {
    // The count drops only after null and the `kNoWalker` sentinel are ruled out, because the
    // sentinel must not be written to.
    if (!w || w == kNoWalker || --w->refCount > 0) return;
    if (w->range != kNoRange) EtxParaRangeRelease(w->range);
    EtxTableRelease(w->table);
    delete w;
}

EtxObject* EtxWalkerEnd(const EtxSectionWalker* w) { return w && w != kNoWalker ? w->end : nullptr; }
EtxLayoutContext* EtxWalkerContext(const EtxSectionWalker* w) { return w && w != kNoWalker ? w->context : nullptr; }

EtxObject* EtxWalkerSection(const EtxSectionWalker* w) {
    EtxObject* e = EtxWalkerEnd(w);
    if (e && e->kind == kPageSetup) return EtxDocSections(e);
    return e;
}

// A missing walker counts as ended, but one that has not started does not.
int32_t EtxWalkerEnded(const EtxSectionWalker* w) {
    return !w || w == kNoWalker || w->range == kNoRange ? 1 : 0;
}

void EtxWalkerProps(const EtxSectionWalker* w, EtxSectionProps* out) {
    if (const EtxSectionProps* p = EtxSectionPropsOf(EtxWalkerSection(w))) {
        *out = *p;
        return;
    }
    // A document without a section object lays out on the default letter page.
    std::memset(out, 0, sizeof *out);
    out->breakKind = Word("sbkpage");
    out->pageWidth = 12240, out->pageHeight = 15840;
    out->marginLeft = out->marginRight = 1800;
    out->marginTop = out->marginBottom = 1440;
    out->headerY = out->footerY = 720;
    out->firstPage = 1;
    out->pageFormat = out->verticalAlign = kPropUnset;
    out->columns = 1;
    // The single column fills the space between the margins: 12240 - 1800 - 1800 = 8640 twips.
    out->widths[0] = 8640;
    out->gaps[0] = 720;
    out->borderOptions = kPropUnset;
    for (EtxBorder& b : out->borders) b.flags = 1;
}

// The state takes its own references to the range and the table walker, so it must be given back
// with `EtxWalkerFreeState`. It overwrites `out` without releasing anything, so a state in use has
// to be freed before it is saved into again.
void EtxWalkerSave(const EtxSectionWalker* w, EtxWalkerState* out) {
    *out = EtxWalkerState{};
    out->range = w->range;
    if (w->range && w->range != kNoRange) {
        ++w->range->refCount;
        // The position is copied by value because the range object is shared: further layout moves
        // the position inside that same object.
        out->pos = w->range->pos;
        out->pageBreakPending = w->range->pageBreakPending;
    }
    out->tableWalker = EtxTableAddRef(w->table);
    out->table = w->table ? EtxTableSave(w->table) : nullptr;
}

// The saved state is not used up. The walker takes references of its own, so one state can be
// restored many times, as the column balancing does before every probe.
void EtxWalkerRestore(EtxSectionWalker* w, const EtxWalkerState* in) {
    if (w->range != in->range) {
        if (w->range && w->range != kNoRange) EtxParaRangeRelease(w->range);
        w->range = in->range;
        if (w->range && w->range != kNoRange) ++w->range->refCount;
    }
    // The position is written after the range has been swapped, so that it lands in the saved
    // range and not in the one being left.
    if (w->range && w->range != kNoRange) {
        w->range->pos = in->pos;
        w->range->pageBreakPending = in->pageBreakPending;
    }
    if (w->table != in->tableWalker) {
        EtxTableRelease(w->table);
        w->table = EtxTableAddRef(in->tableWalker);
    }
    if (w->table && in->table) EtxTableRestore(w->table, in->table);
}

// This also runs on a state that was never saved into, as at the first safe point of a column.
// Clearing the pointers leaves the state ready for the next save.
void EtxWalkerFreeState(EtxWalkerState* s) {
    if (s && s->range && s->range != kNoRange) EtxParaRangeRelease(s->range);
    if (s) s->range = nullptr;
    if (s) {
        EtxTableFreeState(s->table);
        EtxTableRelease(s->tableWalker);
        s->table = nullptr;
        s->tableWalker = nullptr;
    }
}

// Returns 0 with `range` on the next block, or -1 with `range` set to `kNoRange` once nothing is
// left or a range could not be made.
int32_t EtxWalkerNextBlock(EtxSectionWalker* w) {
    if (EtxWalkerEnded(w)) return -1;
    EtxParaRange* r;
    if (w->range) {
        // The range that follows stops at the walker's end.
        r = EtxParaRangeNext(w->range, nullptr, w->end, 0);
    } else {
        r = w->first == w->end ? EtxParaRangeCreate(w->first, nullptr, nullptr, 0)
                               : EtxParaRangeNext(nullptr, w->first, w->end, 0);
        if (!r) r = kNoRange;
    }
    w->range = r ? r : kNoRange;
    // A table walker belongs to the block just left. It goes before `StartTable` decides whether
    // the new block needs one.
    EtxTableRelease(w->table);
    w->table = nullptr;
    if (w->range == kNoRange) return -1;
    if (StartTable(w)) return 0;
    // A block of positioned-frame paragraphs goes into its frame, and the walk goes on with
    // the block that starts at the frame; frames inside a frame's own content stay as they are.
    if (w->context && (w->context->mode & 3u) == 1u) return 0;
    EtxObject* start = nullptr;
    EtxObject* at = w->range->first;
    // Read from the first range, because each gathered frame replaces the range and the pending
    // break has to be put on the new one.
    const int32_t pageBreak = w->range->pageBreakPending;
    for (int32_t guard = 0; guard < 10000; ++guard) {
        EtxObject* para = EtxParagraphOfEnd(w->range->end);
        EtxObject* frame = para ? reinterpret_cast<EtxObject*>(EtxParaGetCallerWord(para)) : nullptr;
        // Gathering stops at a paragraph without a frame, at a frame that already has content, or
        // when no sibling follows the last frame.
        if (!FrameOf(frame) || FrameOf(frame)->content || !at) break;
        const bool walkerFirst = at == w->first;
        if (!EtxFrameGather(at, frame)) break;
        // The gathered block now lives inside the frame, so the walker and the context must start
        // from the frame if they started from that block.
        if (walkerFirst) w->first = frame;
        if (w->context && w->context->firstObject == at) w->context->firstObject = frame;
        // Stays on the first frame gathered, so that the rebuilt range still covers that frame
        // when several frames follow one another.
        if (!start) start = frame;
        // The next paragraph may carry a frame of its own.
        EtxParaRangeRelease(w->range);
        w->range = EtxParaRangeCreate(start, nullptr, nullptr, 0);
        if (!w->range) {
            w->range = kNoRange;
            return -1;
        }
        w->range->pageBreakPending = pageBreak;
        at = etxobj_Next(frame);
        // Getting the parent back as the next object means the frame was the last child, so there
        // is no further block to gather.
        if (at == etxobj_Parent(frame)) at = nullptr;
    }
    return 0;
}

int32_t EtxWalkerLayoutNextBlock(EtxSectionWalker* w, int32_t width, int32_t height, int32_t, EtxBox* extent,
                                 EtxLayoutState* st, EEL_OBJECT** group) {
    // A finished range is left only if its layout has started. One that counts as done before any
    // layout still gets its turn.
    if (!w->range || (w->range != kNoRange && EtxParaRangeDone(w->range) && w->range->pos.started))
        EtxWalkerNextBlock(w);
    if (EtxWalkerEnded(w)) return -1;
    if (w->table) {
        // A table is one block laid out a row at a time; the block is done with its last row.
        if (w->range->pageBreakPending) {
            // The pending break is used up here without laying out a row. Bit 4 ends the column
            // and bit 2 the page, and the next call, finding the break cleared, goes on to the
            // rows.
            w->range->pageBreakPending = 0;
            st->flags &= ~32u;
            st->flags |= 7u;
            return -1;
        }
        const int32_t r = EtxTableLayout(w->table, width, height, extent, st, group);
        if (EtxTableAdvance(w->table) && EtxTableExhausted(w->table)) {
            // Moving the position to the end of the range is what marks the table as finished, now
            // that its walker is gone.
            w->range->pos.current = w->range->end;
            EtxTableRelease(w->table);
            w->table = nullptr;
        } else if (w->table->current && w->table->current != kNoRowLayout &&
                   w->table->current->first != w->range->end) {
            // The position shows the row the table goes on with.
            w->range->pos.current = w->table->current->first;
            w->range->pos.spare3 = 0;
        }
        if (r == 0) return 0;
        // Any result but 0 ends the column with bits 4 and 8. A positive one still counts as a
        // laid-out block, while a negative one reports that nothing was placed.
        st->flags |= 12u;
        return r > 0 ? 0 : -1;
    }
    return EtxParaLayout(w->range, width, height, 0, extent, st, group);
}

// Fills one column of height H and returns 0 if at least one block was placed, otherwise -1. `R`
// is the height still free. The early returns leave `*out` alone, so callers pass in a pointer
// that is already null.
int32_t EtxLayoutColumn(EtxSectionWalker* w, int32_t width, int32_t H, int32_t lastColumn, EtxBox* E,
                        EtxLayoutState* st, EEL_OBJECT** out, uint32_t* sectionFlags) {
    *E = EtxBox{};
    if (EtxWalkerEnded(w)) return -1;
    EEL_OBJECT* column = nullptr;
    if (out) {
        column = etxegf_NewGroup(0);
        if (!column) return -1;
    }
    if (!w->range) EtxWalkerNextBlock(w);
    // Bit 32 stays set until the first block has been placed, so it tells the block layout that it
    // is still at the column's top.
    st->flags |= 32u;
    // Frames join only within a column; the groups of an earlier column or page may be gone.
    st->prevBottom[0] = st->prevBottom[1] = nullptr;
    st->hasPrevBorders = 0;
    const int32_t top = st->currentY;
    int32_t R = H, result = -1, widest1 = 0, widest2 = 0;
    // The safe point: where the last block without keep-with-next ended.
    bool safe = false, chain = false;
    EtxWalkerState safeWalker{};
    EtxLayoutState* safeState = new (std::nothrow) EtxLayoutState;
    int32_t safeR = 0;
    EEL_OBJECT* keep = nullptr;
    if (!safeState) {
        Destroy(&column);
        return -1;
    }
    // The column ends when its height is used up, when the walk ends, or when a block has set bit
    // 4.
    while (R > 0 && !EtxWalkerEnded(w) && !(st->flags & 4u)) {
        // With a top of 1440, H of 12960 and 12000 still free, the next block starts at 1440 + 960
        // = 2400.
        st->currentY = top + (H - R);
        // Frames placed by their paragraph stand where the block begins.
        st->blockPos = st->currentY;
        EtxBox X{};
        EEL_OBJECT* block = nullptr;
        const int32_t used = H - R;
        const int32_t r = EtxWalkerLayoutNextBlock(w, width, R, lastColumn, &X, st, out ? &block : nullptr);
        if (r == 0) {
            st->flags &= ~32u;
            R -= X.ascent + X.descent;
            result = 0;
            widest1 = std::max(widest1, X.width);
            widest2 = std::max(widest2, X.width2);
            // A block at the column's top stays where it was made: a move by nothing only
            // measures it again, which placing the column (`PlaceColumn`) does to all of it, and
            // nothing before that reads its rectangles. A sheet is one block of a million cells.
            if (block && El(used, st) != 0) EEL_MoveObject(nullptr, block, 0, El(used, st));
            if (!(X.flags & 4)) {
                // This block ends the chain, so the kept blocks go into the column ahead of it and
                // the safe point moves past them all.
                if (keep) {
                    EEL_AppendObject(column, keep);
                    keep = nullptr;
                }
                if (block) EEL_AppendObject(column, block);
                EtxWalkerFreeState(&safeWalker);
                EtxWalkerSave(w, &safeWalker);
                *safeState = *st;
                safeR = R;
                safe = true;
                chain = false;
                if (st->context) EtxCtxSortAnchors(st->context);
            } else {
                chain = true;
                // Kept blocks wait in a group of their own, so undoing the chain means dropping
                // that group while the column stays as it is.
                if (out && !keep) keep = etxegf_NewGroup(0);
                if (block) {
                    if (keep) EEL_AppendObject(keep, block);
                    else EEL_DestroyObject(block);
                }
            }
        } else {
            Destroy(&block);
            if (st->context) EtxCtxFreeAnchors(&st->context->anchorsNew);
            R -= X.ascent + X.descent;
        }
        if (R >= 0 && w->range && w->range != kNoRange && EtxParaRangeDone(w->range)) {
            if (EtxWalkerNextBlock(w) != 0) break;
            // Only a column filled exactly, with R at 0, gets here. The next block's pending break
            // is cleared, and a height reported by the tidy step becomes the new free height,
            // which lets the loop go on.
            if (R <= 0) {
                int32_t brk = 0;
                w->range->pageBreakPending = 0;
                EtxParaRangeTidy(w->range, &brk);
                if (brk) R = brk;
            }
        }
        // The test comes after the walk has moved on, so a block that failed but is finished is
        // not met again in the next column.
        if (r != 0) break;
    }
    uint32_t marks = 0;
    // Say H is 1000, a plain block takes 400, a kept heading 300, and the next block does not fit.
    // R goes back from 300 to 600, the column ends at 400, and the heading opens the next one. If
    // the whole column is one chain there is no safe point, and it is kept as it stands, since
    // moving it on would never make progress.
    if (chain && safe && !(st->flags & 2u)) {
        Destroy(&keep);
        // Asked before the walker is put back, because afterwards it would stand at the chain
        // again and could not tell whether the walk had ended.
        if (!EtxWalkerEnded(w)) marks |= 1;
        EtxWalkerRestore(w, &safeWalker);
        *st = *safeState;
        R = safeR;
    } else if (keep) {
        EEL_AppendObject(column, keep);
        keep = nullptr;
    }
    // A block wider than the column (a table past a page that grows to its contents) widens it.
    E->width = std::max(width, widest1);
    E->width2 = std::max(width, widest2);
    E->ascent = H - R;
    // With bit 8 the column claims its unused height as well, so ascent and descent add up to H.
    E->descent = (st->flags & 8u) ? R : 0;
    // A column break in the last column has no column to go on in, so it becomes a page end. In an
    // earlier column it ends only that column.
    if (lastColumn && (st->flags & 4u) && !(st->flags & 8u)) st->flags |= 2u;
    if (marks && sectionFlags) *sectionFlags |= 1;
    // These bits concern this column alone. Left set, bit 4 would keep the next column's loop from
    // starting.
    st->flags &= ~(4u | 8u);
    if (result == -1) Destroy(&column);
    if (out) *out = column;
    EtxWalkerFreeState(&safeWalker);
    delete safeState;
    return result;
}

// Lays out columns side by side from the same top until the page ends, the walk ends or a column
// takes nothing. It returns 0 if at least one column was laid out, otherwise -1 with a null group.
int32_t EtxLayoutColumns(EtxSectionWalker* w, const EtxSectionProps* p, int32_t H, EtxBox* E, EtxLayoutState* st,
                         EEL_OBJECT** out, int32_t* heightUsed, int32_t* heights) {
    const bool rtl = (p->flags & 4) != 0;
    // A count of zero is laid out as one column, and a larger count is cut to `kMaxColumns`.
    const int32_t n = std::clamp<int32_t>(p->columns, 1, kMaxColumns);
    int32_t x = rtl ? p->marginRight : p->marginLeft;
    const int32_t top = st->currentY;
    int32_t lowest = H, laid = 0, tallest = 0;
    EEL_OBJECT* all = nullptr;
    if (out) {
        all = etxegf_NewGroup(0);
        if (!all) return -1;
    }
    if (heights) std::fill(heights, heights + n, 0);
    for (int32_t i = 0; i < n; ++i) {
        st->currentX = x;
        st->currentY = top;
        EtxBox ce{};
        EEL_OBJECT* col = nullptr;
        const int32_t wi = std::max(1, p->widths[i]);
        // Taken before the layout, because `PlaceColumn` compares against it to see whether this
        // column hid any frame lines.
        const uint64_t hidden = EtxHiddenFrameLines();
        const int32_t r = EtxLayoutColumn(w, wi, H, i == n - 1, &ce, st, out ? &col : nullptr, nullptr);
        if (r != 0) break;
        if (heights) heights[i] = ce.ascent;
        ++laid;
        lowest = std::min(lowest, H - ce.ascent);
        tallest = std::max(tallest, ce.ascent);
        if (col) {
            // Right to left, `x` is measured from the right edge of the page. With a page of
            // 12240, a right margin of 1800 and a width of 4000, the first column's left edge is
            // at 12240 - 4000 - 1800 = 6440.
            PlaceColumn(col, El(rtl ? p->pageWidth - wi - x : x, st), hidden);
            EEL_AppendObject(all, col);
        }
        const bool pageBreak = (st->flags & 2u) != 0;
        if (i < n - 1 && !pageBreak) x += wi + std::max(0, p->gaps[i]);
        if (pageBreak || EtxWalkerEnded(w)) break;
    }
    if (all && (p->flags & 1) && laid >= 2) {
        // Each line stands in the middle of a gap. With a margin of 1800, widths of 4000 and gaps
        // of 640, the first is at 1800 + 4000 + 320 = 6120 and the second at 6120 + 320 + 4000 +
        // 320 = 10760.
        int32_t lx = p->marginLeft + std::max(1, p->widths[0]) + p->gaps[0] / 2;
        for (int32_t i = 1; i < n; ++i) {
            if (EEL_OBJECT* line = etxegf_NewLine(tallest * st->resolution, 0, 0xFFFFFF, 0xFFFFFF, 0, nullptr)) {
                EEL_MoveObject(nullptr, line, El(rtl ? p->pageWidth - lx : lx, st), 0);
                EEL_AppendObject(all, line);
            }
            if (i + 1 < n) lx += p->gaps[i - 1] / 2 + std::max(1, p->widths[i]) + p->gaps[i] / 2;
        }
    }
    E->width = E->width2 = p->pageWidth;
    E->ascent = H - lowest;
    if (heightUsed) *heightUsed = H - lowest;
    st->currentY = top;
    if (laid == 0) Destroy(&all);
    if (out) *out = all;
    return laid ? 0 : -1;
}

int32_t EtxLayoutSection(EtxSectionWalker* w, int32_t H, EtxBox* E, EtxLayoutState* st, EEL_OBJECT** out) {
    if (!E || !st) return -1;
    *E = EtxBox{};
    if (EtxWalkerEnded(w)) return -1;
    EtxSectionProps p;
    EtxWalkerProps(w, &p);
    if (st->pageNumberBasis != kPropUnset) {
        // With a basis of 5 and a section that started at page index 3, page index 4 prints as 5 +
        // (4 - 3) = 6.
        st->printedPage = uint16_t(st->pageNumberBasis + (st->pageIndex - st->sectionStartPage));
        EtxSetCurrentPageNumber(st->printedPage);
    }
    if (const char* t = EtxSectionTitle(EtxWalkerSection(w))) {
        std::strncpy(st->pageLabel, t, sizeof st->pageLabel - 1);
        // `strncpy` writes no terminator when the title fills the space, so the last byte is set
        // by hand.
        st->pageLabel[sizeof st->pageLabel - 1] = 0;
    }
    st->docFlags = (st->docFlags & ~3u) | (p.facingPages ? 1u : 0u) | (p.breakKind == Word("sbkeven") ? 2u : 0u);
    st->leftMargin = p.marginLeft;
    // A negative top margin means that none has been set yet; one already in the state is kept.
    if (st->topMargin < 0) st->topMargin = p.marginTop;
    int32_t result;
    if (p.columns <= 1) {
        st->currentX = (p.flags & 4) ? p.marginRight : p.marginLeft;
        EEL_OBJECT* g = nullptr;
        const uint64_t hidden = EtxHiddenFrameLines();
        // A single column is also the last one, so a column break in it ends the page.
        result = EtxLayoutColumn(w, std::max(1, p.widths[0]), H, 1, E, st, out ? &g : nullptr, nullptr);
        if (g) PlaceColumn(g, El(p.marginLeft, st), hidden);
        if (out) *out = g;
        E->width += p.marginRight;
        E->width2 += p.marginRight;
    } else {
        EtxWalkerState before{};
        // Balancing lays out the same content several times, so the walker and the layout state
        // are both recorded before the first pass.
        EtxWalkerSave(w, &before);
        auto* stBefore = new (std::nothrow) EtxLayoutState(*st);
        auto* stAfter = new (std::nothrow) EtxLayoutState;
        if (!stBefore || !stAfter) {
            delete stBefore;
            delete stAfter;
            EtxWalkerFreeState(&before);
            return -1;
        }
        const EtxObject* end = EtxWalkerEnd(w);
        // Columns are evened out only when the section's break kind is `sbknone` and a section
        // object closes it. A section that runs up to the page setup object stays unbalanced.
        const bool balance = !(w->flags & 1) && p.breakKind == Word("sbknone") && end && end->kind == kSection;
        int32_t used = 0;
        EEL_OBJECT* g = nullptr;
        result = EtxLayoutColumns(w, &p, H, E, st, out ? &g : nullptr, &used);
        // Balancing needs the whole section to have fitted in this pass. If content is left over,
        // the columns stay filled to the full height.
        if (balance && used > 0 && result == 0 && EtxWalkerEnded(w)) {
            EtxWalkerState after{};
            EtxWalkerSave(w, &after);
            *stAfter = *st;
            const EtxBox firstExtent = *E;
            // The number of halvings grows with the height used. For 6400 it is floor(log2(320)) =
            // 8, which narrows an H of 12800 to 12800 / 256 = 50. Below 40 there are no probes and
            // the first layout stands.
            const int32_t k = int32_t(std::floor(std::log2(std::max(1.0, used * 0.05))));
            // Throughout the search `hi` is a height known to hold the whole section and `lo` is
            // one not known to. The first pass has already proved H.
            int32_t lo = 0, hi = H;
            for (int32_t i = 0; i < k; ++i) {
                const int32_t m = (lo + hi) / 2;
                EtxWalkerRestore(w, &before);
                *st = *stBefore;
                EtxBox probe{};
                // The probe builds no objects. Its return value is not needed, because whether the
                // walk reached its end tells if the content fitted.
                EtxLayoutColumns(w, &p, m, &probe, st, nullptr, nullptr);
                if (EtxWalkerEnded(w)) hi = m;
                else lo = m;
            }
            if (hi < H) {
                EtxWalkerRestore(w, &before);
                *st = *stBefore;
                Destroy(&g);
                // The last probe may have been one that failed, so the layout is run once more
                // from the start at the smallest height that held everything, this time building
                // the objects.
                result = EtxLayoutColumns(w, &p, hi, E, st, out ? &g : nullptr, &used);
            } else {
                // No smaller height worked, so the first group is kept, and the walker and state
                // moved by the probes must go back to match it.
                EtxWalkerRestore(w, &after);
                *st = *stAfter;
                *E = firstExtent;
            }
            EtxWalkerFreeState(&after);
        }
        if (out) *out = g;
        EtxWalkerFreeState(&before);
        delete stBefore;
        delete stAfter;
    }
    // The break takes effect only once the section is used up. `sbknone` sets no flag, so what
    // follows can continue on the same page.
    if (EtxWalkerEnded(w)) {
        const uint16_t k = p.breakKind;
        if (k == Word("sbkcol")) {
            // Set after the column layout has cleared its own bits, so it is still in the state
            // when this call returns.
            st->flags |= 4u;
        } else if (k != Word("sbknone")) {
            st->flags |= 2u;
            // Numbering carries on from this page: after printed page 6 the new basis is 7.
            st->pageNumberBasis = uint16_t(st->printedPage + 1);
        }
    }
    return result;
}

}  // namespace etx
