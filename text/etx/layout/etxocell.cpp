// Cell layout records: setting up the cells of one row, and laying a cell's paragraphs out
// in its width, page by page.
#include "etxocell.h"
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxorow.h"
#include "rtfctlwd.h"

#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "vx/fmt.h"

namespace etx {

namespace {

// Turns a row's cell definitions and object chain into counted records, then fills those records
// with text one page at a time. etxocell_SetupRow walks the chain from mark to mark and has
// etxocell_NewRecord make the slots still empty, so records made for an earlier page keep their
// place. etxocell_LayoutContent picks up at a record's continuation, stacks paragraph groups
// downwards and leaves behind either the range to go on from or kCellDone. Save, restore and reset
// of the continuation let a row be tried again. The layout state is shared by the cells of a row,
// so its position and shading are put back after each cell.
uint16_t Tok(const char* n) { return uint16_t(rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId); }

// A cell's content ends at the first of these three; the last cell of a row may have no cell mark
// of its own and end at the row or section object.
bool IsMark(const EtxObject* o) { return o && (o->kind == kTableCell || o->kind == kTableRow || o->kind == kSection); }

// kCellAbsent is an all-ones pointer, not an object, so a null test alone does not allow a slot to
// be dereferenced.
bool Real(const EtxCellRecord* r) { return r && r != kCellAbsent; }

void Destroy(EEL_OBJECT** g) {
    if (g && *g) {
        EEL_DestroyObject(*g);
        *g = nullptr;
    }
}

// The object that carries a mark's format: the cell itself, a row's or section's paragraph.
EtxObject* ContentOf(EtxObject* mark) {
    if (!mark) return nullptr;
    if (mark->kind == kTableCell) return mark;
    return EtxParagraphOfEnd(mark);
}

// Source formats whose cell backgrounds the text does not take.
bool PlainBackground(uint32_t format) {
    switch (format) {
    case FMT_WPERFECTMAC2: case FMT_EXCEL97: case FMT_EXCEL2000: case FMT_EXCEL2002: case FMT_EXCEL2003: case FMT_POCKET_EXCEL:
        return true;
    default: return false;
    }
}

// Looks for a paragraph object before the mark; when there is none, the paragraph is the one the
// mark itself ends.
EtxObject* FirstParagraph(const EtxCellRecord* r) {
    if (!Real(r)) return nullptr;
    for (EtxObject* o = r->first; o; o = etxobj_WalkNext(o)) {
        if (o->kind == kParagraph) return o;
        if (o == r->mark) return EtxParagraphOfEnd(o);
    }
    return nullptr;
}

// The top of an element tree's leaves (element units); INT32_MAX for none.
int32_t TopOf(EEL_OBJECT* e) {
    // INT32_MAX also comes back for an empty group or an element that cannot be measured, so the
    // trimming in etxocell_LayoutContent drops those along with the lines below the cut.
    if (!e) return INT32_MAX;
    if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) {
        int32_t top = INT32_MAX;
        for (EEL_OBJECT* m = e->u.group.first; m; m = m->next) top = std::min(top, TopOf(m));
        return top;
    }
    EEL_MER mer{};
    if (EEL_GetObjectMer(e, &mer, nullptr) != 0) return INT32_MAX;
    // Takes the smaller y, so the answer does not depend on which corner the rectangle lists
    // first.
    return std::min(mer.y1, mer.y2);
}

}  // namespace

EEL_OBJECT* ClipBox(EEL_OBJECT* content, int32_t w, int32_t h, int32_t resolution) {
    EEL_OBJECT* clip = etxegf_NewGroup(0x40);
    // Lengths in element units stay within 32 bits at any resolution.
    const int64_t k = std::max(1, resolution), cap = INT32_MAX / 8;
    // At resolution 20, 1440 twips become 28800 units; a length of 0 or less becomes 1, so the
    // mask keeps an area.
    const auto scaled = [&](int32_t v) { return int32_t(std::clamp<int64_t>(int64_t(v) * k, 1, cap)); };
    EEL_OBJECT* rect = clip ? etxegf_NewMaskBox(scaled(w), scaled(h), 0, nullptr) : nullptr;
    if (!clip || !rect) {
        if (rect) EEL_DestroyObject(rect);
        if (clip) EEL_FreeObject(clip);
        return content;
    }
    // The mask goes in ahead of the content it clips.
    EEL_AppendObject(clip, rect);
    EEL_AppendObject(clip, content);
    // The group's rectangle is set from the mask alone, so content reaching past the clip does not
    // make the group measure larger.
    EEL_InitMer(&clip->u.group.mer);
    EEL_ExpandMer(&clip->u.group.mer, &rect->u.polygon.mer);
    return clip;
}

// Besides making the record this edits the row's definitions: a shape changes the vertical
// alignment, and a span removes entries and lowers *count. The caller has to go on with the count
// it gets back.
EtxCellRecord* etxocell_NewRecord(EtxObject* first, int32_t left, EtxCellDef* defs, int32_t index, int32_t* count,
                                  const void* rowData) {
    if (!first || !defs || !count || *count < 1) return nullptr;
    auto* r = static_cast<EtxCellRecord*>(RMM_CallocName(1, sizeof(EtxCellRecord), "etxocell.c", __LINE__));
    if (!r) return nullptr;
    EtxCellDef& d = defs[index];
    for (EtxObject* o = first; o; o = etxobj_WalkNext(o)) {
        if (IsMark(o)) {
            r->mark = o;
            break;
        }
        if (o->kind == kShape) {
            r->hasShape = 1;
            SetCellVAlign(d, Tok("clvertalt"));
        }
    }
    // Objects that run out before a mark form no cell, so the slot stays nullptr.
    if (!r->mark) {
        RMM_Free(r);
        return nullptr;
    }
    r->content = etxobj_Clone(ContentOf(r->mark));
    if (!r->content) {
        RMM_Free(r);
        return kCellAbsent;
    }
    // A span swallows the following definitions, never more than there are: the cell keeps
    // its own left-edge settings and ends where the last spanned column ends.
    int32_t span = EtxCellSpan(r->mark);
    // The clamp keeps the loop's move length from going negative: span and *count fall together,
    // so *count is at least 2 on each pass. With 4 definitions and a span of 3, two passes leave
    // *count at 2, this cell and one after it.
    span = std::clamp(span, 1, *count);
    for (; span > 1; --span) {
        EtxCellDef& next = defs[index + 1];
        // Words 11 to 15 are the left border. It is carried into the next definition before that
        // one replaces this one, so the right boundary, shading and remaining words come from the
        // last column spanned.
        std::memcpy(&next.words[11], &d.words[11], 5 * sizeof(uint32_t));
        d = next;
        std::memmove(&defs[index + 1], &defs[index + 2], size_t(*count - 2) * sizeof(EtxCellDef));
        --*count;
    }
    r->refCount = 1;
    r->first = first;
    r->left = left;
    r->def = d;
    r->rowData = rowData;
    // A first-of-merged cell reaches over the merged ones after it.
    if (CellFlags(d) & 1)
        for (int32_t k = index + 1; k < index + *count && (CellFlags(defs[k]) & 2); ++k) r->def.words[2] = defs[k].words[2];
    int32_t gap = CellGap(r->def);
    if (gap == int32_t(kPropUnset)) gap = 0;
    // The gap is stored back normalised, so later readers of the record's definition find 0
    // instead of the unset value.
    r->def.words[1] = uint32_t(gap);
    // The gap is taken off both sides: from 0 to 2000 with a gap of 108 leaves 1784.
    r->innerWidth = CellRight(r->def) - left - 2 * gap;
    // Gaps wider than the cell are given up rather than the text: a cell 200 wide with a gap of
    // 108 would have -16, so it drops the gap and uses all 200. A cell with no width at all is
    // marked finished at once and gets no layout.
    if (r->innerWidth <= 0) {
        if (CellRight(r->def) - left <= 0) {
            r->continuation = kCellDone;
            r->innerWidth = 0;
        } else {
            r->def.words[1] = 0;
            r->innerWidth = CellRight(r->def) - left;
        }
    }
    return r;
}

// Slots already filled are kept and only walked past, which is how a row continued on another page
// keeps its records. The definitions are changed in place, and the returned count replaces the one
// passed in.
int32_t etxocell_SetupRow(EtxCellRecord** slots, int32_t n, int32_t rowLeft, EtxCellDef* defs, EtxObject* first,
                          EtxObject* end, const void* rowData, int32_t rtl, EtxRowBorderSpace* space) {
    if (!slots || !defs || n <= 0) return 0;
    n = std::min(n, kMaxCellDefs);
    int32_t left = rowLeft;
    // Mirrors the boundaries. With a row left of 0 and right edges 1000, 3000, 6000 the new edges
    // are 6000, 5000, 3000: the first cell runs from 5000 to 6000 and the last from 0 to 3000. Bit
    // 64 marks a definition as turned, so a second setup of the same row does not turn it back.
    if (rtl) {
        // Boundaries are measured from the row's right end; each definition once.
        const int32_t last = CellRight(defs[n - 1]);
        int32_t before = rowLeft;
        for (int32_t i = 0; i < n; ++i) {
            // The old edge is read before it is overwritten, because the next definition is
            // measured from it.
            const int32_t own = CellRight(defs[i]);
            if (!(defs[i].words[0] & 64u)) {
                defs[i].words[2] = uint32_t(last - before);
                defs[i].words[0] |= 64u;
            }
            before = own;
        }
        left = n > 1 ? CellRight(defs[1]) : 0;
    }
    EtxObject* at = first;
    for (int32_t i = 0; i < n; ++i) {
        if (!slots[i] && at) {
            int32_t remaining = n - i;
            slots[i] = etxocell_NewRecord(at, left, defs, i, &remaining, rowData);
            // Swallowed definitions leave their slots to the cells after them.
            for (int32_t k = i + remaining; k < n; ++k) slots[k] = kCellAbsent;
            // With n at 5, a span of 3 in cell 1 brings remaining from 4 to 2 and n to 3; slot 2
            // then takes the cell after the span.
            n = i + remaining;
        }
        // A cell's left is its neighbour's right. In a mirrored row that neighbour is the
        // definition after it, hence i + 2 for the next cell, and 0 for the last one.
        left = rtl ? (i + 2 < n ? CellRight(defs[i + 2]) : 0) : CellRight(defs[i]);
        if (space) {
            space->top = std::max(space->top, CellBorderSpace(CellBorder(defs[i], 0)));
            space->bottom = std::max(space->bottom, CellBorderSpace(CellBorder(defs[i], 2)));
        }
        EtxCellRecord* r = slots[i];
        EtxObject* next = Real(r) ? etxobj_WalkNext(r->mark) : nullptr;
        // The range may end on the mark itself or on the object after it, so both are compared
        // with end. Slots past the last cell found are released and marked absent, and later
        // passes skip them.
        if (!Real(r) || r->mark == end || next == end || !next) {
            for (int32_t k = i + 1; k < n; ++k) {
                if (Real(slots[k])) etxocell_Release(slots[k]);
                slots[k] = kCellAbsent;
            }
            break;
        }
        at = next;
    }
    return n;
}

void etxocell_AddRef(EtxCellRecord* r) {
    if (Real(r)) ++r->refCount;
}

// The two slot values that are not records come back unchanged. A real copy starts with one
// reference of its own and its own continuation, so laying out the copy does not move the
// original.
EtxCellRecord* etxocell_Copy(const EtxCellRecord* r) {
    if (!Real(r)) return const_cast<EtxCellRecord*>(r);
    auto* c = static_cast<EtxCellRecord*>(RMM_AllocName(1, sizeof(EtxCellRecord), "etxocell.c", __LINE__));
    if (!c) return nullptr;
    *c = *r;
    c->refCount = 1;
    // The copied pointer needs a reference of its own, since etxocell_Release gives one back for
    // each record.
    etxobj_Clone(c->content);
    c->continuation = etxocell_SaveContinuation(r);
    return c;
}

void etxocell_Release(EtxCellRecord* r) {
    if (!Real(r) || --r->refCount > 0) return;
    etxobj_Release(r->content);
    // kCellDone is a marker, not a range, and must not reach the release call.
    if (r->continuation != kCellDone) EtxParaRangeRelease(r->continuation);
    RMM_Free(r);
}

// Dropping first frees the held range but leaves the cell finished; the nullptr after it makes the
// next layout start from the first object. State 2 also clears the laid-out bit.
void etxocell_Reset(EtxCellRecord* r) {
    if (!Real(r)) return;
    etxocell_DropContinuation(r);
    r->continuation = nullptr;
    r->state = 2;
}

int32_t etxocell_Finished(const EtxCellRecord* r) {
    // Empty and absent slots count as finished, so this one test guards etxocell_LayoutContent
    // before it reads the record.
    return !r || r == kCellAbsent || r->continuation == kCellDone ? 1 : 0;
}

void etxocell_DropContinuation(EtxCellRecord* r) {
    if (!Real(r)) return;
    if (r->continuation != kCellDone) EtxParaRangeRelease(r->continuation);
    r->continuation = kCellDone;
}

EtxParaRange* etxocell_SaveContinuation(const EtxCellRecord* r) {
    // nullptr and kCellDone carry their whole meaning in the pointer and are passed through; a
    // real range is copied, because layout advances it in place.
    if (!Real(r) || !r->continuation || r->continuation == kCellDone) return Real(r) ? r->continuation : nullptr;
    return EtxParaRangeCopy(r->continuation);
}

// Ownership of saved passes here in both cases: without a real record to hold it, the range is
// released.
void etxocell_RestoreContinuation(EtxCellRecord* r, EtxParaRange* saved) {
    if (!Real(r)) {
        if (saved != kCellDone) EtxParaRangeRelease(saved);
        return;
    }
    if (r->continuation != kCellDone) EtxParaRangeRelease(r->continuation);
    r->continuation = saved;
}

// Returns 0 for a cell that was cut as well as for one that was completed; the state's bit 3 or
// etxocell_Finished tells them apart. With groupOut null it measures, but the continuation still
// moves on, so a caller that wants to lay out the same content again must save and restore it.
int32_t etxocell_LayoutContent(EtxCellRecord* r, int32_t H, EtxLayoutState* st, int32_t rowHeight, EtxBox* box,
                               EEL_OBJECT** groupOut, uint32_t flags) {
    if (box) *box = EtxBox{};
    if (groupOut) *groupOut = nullptr;
    if (!st || etxocell_Finished(r)) return -1;
    const uint32_t entry = st->flags;
    const EtxCellDef& d = r->def;
    const int32_t mode = int32_t(int16_t(CellFlow(d)));
    // Cells that do not wrap lay their lines out at any width.
    const bool unlimited = !(CellFlags(d) & 16u) && mode != 1;
    (void)flags;
    int32_t width = r->innerWidth;
    if (mode == 2 || mode == 3) {
        // Rotated text runs along the cell's height.
        const double a = CellRotation(d) * 3.14159265358979323846 / 180.0;
        const double s = std::sin(a);
        // An unknown row height, 0 or the largest integer, falls back to the height available. A
        // height of 2000 gives lines of 2000 at 90 degrees and 4000 at 30; near 0 degrees the
        // division is avoided and the inner width is used.
        const int64_t h = rowHeight > 0 && rowHeight != 0x7FFFFFFF ? rowHeight : H;
        // Formed in 64 bits and held to what element units of a page can carry.
        width = std::abs(s) > 1e-9 ? int32_t(std::clamp<int64_t>(std::llabs(int64_t(std::trunc(double(h) / s))), 1,
                                                                  int64_t(1) << 20))
                                   : r->innerWidth;
    } else if (mode == 1) {
        // A limit of one twip still lets a line take its first character, which stacks the text
        // one character to a line.
        width = 1;
    }
    if (width <= 0) width = 1;
    EtxParaRange* range = r->continuation;
    if (!range) range = EtxParaRangeNext(nullptr, r->first, r->mark, 0);
    if (!range || range == kNoRange) {
        r->continuation = kCellDone;
        return -1;
    }
    // The local variable now owns the range. Each way out has to store it back or release it; a
    // failed group allocation stores it back so that the cell can be tried again.
    r->continuation = nullptr;
    EEL_OBJECT* group = nullptr;
    if (groupOut && !(group = etxegf_NewGroup(0))) {
        r->continuation = range;
        return -1;
    }
    const int32_t top = st->currentY;
    int32_t used = 0, minLeft = INT32_MAX, widest = 0;
    bool finished = false, cut = false;
    // The cell's text sits on its background, not the page's.
    const int32_t dark = st->darkShading;
    if (CellHasShading(d)) {
        const auto* doc = st->context ? static_cast<const EtxFmtDoc*>(st->context->fmtDoc) : nullptr;
        const uint32_t format = doc ? doc->format : 0u;
        st->darkShading = PlainBackground(format)
                              ? 0
                              : EtxParaShadeIsDark(etxegf_ShadeRgb(CellBackground(d)), etxegf_ShadeRgb(CellForeground(d)),
                                                   CellShading(d) == kPropUnset ? 0 : CellShading(d));
    }
    EtxLayoutState* pre = group ? new (std::nothrow) EtxLayoutState : nullptr;
    for (int32_t guard = 0; guard < 100000; ++guard) {
        st->currentY = top + used;
        EtxBox X{};
        EEL_OBJECT* g = nullptr;
        // Every cell of a row at a column's top may place its first line.
        st->flags = (st->flags & ~(4u | 8u | 32u)) | (used == 0 ? (entry & 32u) : 0u);
        const EtxLinePos before = range->pos;
        // Laying out moves the range and changes the state, so both are kept as they were in case
        // the paragraph has to be laid out a second time from the same point.
        EtxParaRange* snap = group ? EtxParaRangeCopy(range) : nullptr;
        if (snap) *pre = *st;
        const int32_t lineWidth = unlimited ? -width : width;
        const int32_t res = EtxParaLayout(range, lineWidth, H - used, unlimited ? 2u : 0u, &X, st, group ? &g : nullptr);
        if (res != 0 && snap && X.ascent > 0 &&
            (range->pos.current != before.current || range->pos.spare3 != before.spare3)) {
            // The lines that fitted: the paragraph laid out whole again, shown down to the cut.
            EtxLayoutState* post = new (std::nothrow) EtxLayoutState(*st);
            // The second layout is only for drawing. The state as the first one left it is put
            // aside here and restored afterwards, so its side effects do not carry over.
            if (post) {
                *st = *pre;
                EtxBox all{};
                EEL_OBJECT* whole = nullptr;
                if (EtxParaLayout(snap, lineWidth, INT32_MAX / 4, unlimited ? 2u : 0u, &all, st, &whole) == 0 && whole) {
                    // Lines that start below the cut go; what is left is clipped at it.
                    const int32_t cut = EtxToElement(X.ascent, st->resolution);
                    for (EEL_OBJECT* m = whole->u.group.first; m;) {
                        // The next element is fetched first, because removing this one unlinks it.
                        EEL_OBJECT* next = m->next;
                        if (TopOf(m) >= cut) {
                            EEL_RemoveObject(whole, m);
                            EEL_DestroyObject(m);
                        }
                        m = next;
                    }
                    // The clip is as wide as the widest line when that exceeds the cell, so
                    // unwrapped text is cut at the bottom and not at the side.
                    whole = ClipBox(whole, std::max(r->innerWidth, all.width2), X.ascent, st->resolution);
                    etxegf_Shift(whole, 0, EtxToElement(used, st->resolution));
                    EEL_AppendObject(group, whole);
                    used += X.ascent;
                } else {
                    Destroy(&whole);
                }
                *st = *post;
                delete post;
            }
        }
        EtxParaRangeRelease(snap);
        if (res == 0) {
            if (g) {
                etxegf_Shift(g, 0, EtxToElement(used, st->resolution));
                EEL_AppendObject(group, g);
            }
            used += X.ascent + X.descent;
            minLeft = std::min(minLeft, X.left);
            widest = std::max(widest, unlimited ? X.width : X.width2);
            if (!EtxParaRangeDone(range)) {
                // Stopped inside the paragraph (a break): the rest goes on the next page.
                if (range->pos.current == before.current && range->pos.spare3 == before.spare3) {
                    // No progress since the last pass: stopping here keeps the loop from repeating
                    // the same position.
                    cut = true;
                    break;
                }
                // A range that did move is laid out again straight away, below what was just
                // placed in this cell.
                continue;
            }
            if (range->end == r->mark) {
                finished = true;
                break;
            }
            range = EtxParaRangeNext(range, nullptr, r->mark, 0);
            if (range == kNoRange) {
                // kNoRange is a marker too; it is cleared because the range is released once the
                // loop is over.
                range = nullptr;
                finished = true;
                break;
            }
            continue;
        }
        // Whatever the failed call built is discarded; the lines that fitted were added above as a
        // clipped group.
        Destroy(&g);
        cut = true;
        break;
    }
    delete pre;
    st->darkShading = dark;
    // Starts again from the flags at entry, so flags raised by this cell's paragraphs do not reach
    // the next cell; the cut bit alone reports back.
    st->flags = (entry & ~(4u | 8u)) | (cut ? 8u : 0u);
    if (finished) {
        EtxParaRangeRelease(range);
        r->continuation = kCellDone;
    } else {
        r->continuation = range;
    }
    if (mode == 1 && group) {
        // Stacked text is centred across the cell.
        const int32_t dx = (r->innerWidth - widest) / 2;
        if (dx > 0) etxegf_Shift(group, EtxToElement(dx, st->resolution), 0);
    }
    if (box) {
        box->left = minLeft == INT32_MAX ? 0 : minLeft;
        // An unwrapped line aligned out of the cell's left: the width from its left end.
        box->width = box->width2 = unlimited && box->left < 0 ? widest - box->left : widest;
        box->ascent = used;
        box->descent = 0;
        if (r->hasShape) etxocell_FitShapes(r, box, 0);
    }
    // The next cell of the row has to start at the same height as this one.
    st->currentY = top;
    r->state = uint16_t((r->state | 1u));
    if (groupOut) *groupOut = group;
    return 0;
}

int32_t etxocell_FirstParaKeep(const EtxCellRecord* r, const EtxLayoutState* st) {
    const EtxParaFormat* f = EtxParaFormatOf(FirstParagraph(r));
    if (!f || (f->flags & 4u) == 0) return 0;
    // At the top of a column that holds nothing yet (bit 0x20) the paragraph's keep setting is
    // ignored. Without a state the setting counts as it stands.
    return st && (st->flags & (0x20u | 0x40u)) ? 0 : 1;
}

// This changes the paragraph object itself, so copies of the record see the new value as well.
void etxocell_SetFirstParaKeep(EtxCellRecord* r, int32_t value) {
    EtxObject* p = FirstParagraph(r);
    if (p) EtxParaSetKeepNext(p, value & 1);
}

void etxocell_FitShapes(const EtxCellRecord* r, EtxBox* box, int32_t topSpace) {
    if (!Real(r) || !box) return;
    int32_t tallest = 0;
    for (EtxObject* o = r->first; o && o != r->mark; o = etxobj_WalkNext(o))
        if (o->kind == kShape)
            if (const EtxBox* b = etxobj_GetBox(o)) tallest = std::max(tallest, b->ascent);
    // Raises the height and does not lower it: a shape 1500 high with 100 of top space lifts an
    // ascent of 900 to 1400, while an ascent of 1600 stays.
    if (tallest - topSpace > box->ascent) box->ascent = tallest - topSpace;
}

}  // namespace etx
