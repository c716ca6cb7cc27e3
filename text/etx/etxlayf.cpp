// Placing a laid-out frame on its page: its references and alignments give the rectangle the
// page's text flows around, kept in the layout context's float list.
#include "etxlayp.h"

#include "etxofrm.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <cstring>

namespace etx {

namespace {

// Turns a frame's references, offsets and alignments into a rectangle in page coordinates and
// keeps it as the frame's entry in the context's float list. EtxFramePlace works out the vertical
// edges, then the horizontal ones, stores the content origin in the frame and updates or adds the
// entry. EtxFramePosition calls it with the context's page, then tests whether a
// paragraph-anchored frame still fits, and if not takes the entry out again and flags the state.
// Token ids are looked up by name, with -1 for an unknown one, and compared with the frame's
// reference and alignment fields.
int32_t Token(const char* name) {
    const auto* r = rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)));
    return r ? r->tokenId : -1;
}

}  // namespace

int32_t EtxFramePlace(EtxObject* frameObject, EtxLayoutState* st, const EtxFramePage* page) {
    EtxFrame* f = FrameOf(frameObject);
    if (!f || !st || !page) return -1;
    static const int32_t phcol = Token("phcol"), phpg = Token("phpg"), pvmrg = Token("pvmrg"),
                         pvpara = Token("pvpara"), pvpg = Token("pvpg"), posxc = Token("posxc"),
                         posxl = Token("posxl"), posxr = Token("posxr"), posyb = Token("posyb"),
                         posyc = Token("posyc"), posyt = Token("posyt");
    const bool facing = (page->flags & 1) != 0, evenBreak = (page->flags & 2) != 0, rtl = (page->flags & 4) != 0;
    // pageIndex counts from 0, so index 0 is page one and odd.
    const bool oddPage = ((st->pageIndex + 1) & 1) != 0;
    // The gutter lies on the binding side: left of odd pages when the pages face.
    const int32_t shift = !facing || (oddPage && !evenBreak) ? page->gutter : 0;
    // A frame without a height is placed as if it were 0 high, so the sentinel never enters the
    // sums below.
    const int32_t height = f->height == kPropUnset ? 0 : f->height;
    const int32_t width = f->width;
    int32_t dx = f->distanceX;
    const int32_t dy = f->distanceY;
    const int32_t refX = f->hReference == phcol ? st->currentX + shift : f->hReference == phpg ? 0 : st->leftMargin + shift;
    const int32_t refY = f->vReference == pvmrg ? st->topMargin
                         : f->vReference == pvpara ? ((f->fixedFlags & 1) ? f->fixedY : st->blockPos)
                                                   : 0;
    // Vertical.
    int32_t top;
    if (f->vAlignment == kPropUnset) {
        top = f->vOffset - dy + refY;
        // An offset of 1 or less puts the rectangle's top on the paragraph position itself,
        // without going dy above it.
        if (f->vReference == pvpara && f->vOffset <= 1) top = refY;
    } else {
        if (int64_t(height) + st->bottomMargin + st->paraTop > page->pageHeight) {
            // No room below the paragraph: the frame sits on the bottom margin.
            f->vReference = uint16_t(pvmrg);
            // The change is stored in the frame, so later placements keep it, and EtxFramePosition
            // then sees a margin reference and skips its fit test.
            f->vAlignment = uint16_t(posyb);
        }
        int32_t start = 0, areaH = page->pageHeight;
        // A paragraph reference with top, centre or bottom alignment is measured against the
        // margins unless flag 16 is set. Other alignments, or the flag, leave it tied to the
        // paragraph's top.
        const bool marginArea =
            f->vReference == pvmrg ||
            (f->vReference == pvpara && !(f->flags & 16) &&
             (f->vAlignment == posyt || f->vAlignment == posyc || f->vAlignment == posyb));
        if (marginArea) {
            start = st->topMargin, areaH = page->pageHeight - st->bottomMargin - st->topMargin;
        } else if (f->vReference == pvpara) {
            // With an area of 0, bottom alignment ends the frame at the paragraph's top and
            // centring puts its middle there.
            start = st->paraTop, areaH = 0;
        } else if (f->vReference != pvpg) {
            start = st->topMargin, areaH = page->pageHeight - st->bottomMargin - st->topMargin;
        }
        int32_t at = start;
        // On a 15840 page with margins of 1440, start is 1440 and areaH 12960. A 2000 high frame
        // then gets 12400 at the bottom and 6920 in the centre.
        if (f->vAlignment == posyb) at = start + areaH - height;
        else if (f->vAlignment == posyc) at = start + areaH / 2 - height / 2;
        top = at - dy;
    }
    int32_t bottom;
    // The test covers the content and the distance above it; the distance below may pass the page
    // edge. With height 2000, dy 100 and top 14000 the sum is 16100, above 15840, so top becomes
    // 13740 and the content ends exactly at the page edge.
    if (int64_t(top) + height + dy <= page->pageHeight) {
        bottom = top + height + 2 * dy;
    } else {
        bottom = page->pageHeight;
        top = page->pageHeight - height - dy;
    }
    // Horizontal.
    int32_t left;
    bool atLeftEdge = false;
    if (f->hAlignment == kPropUnset) {
        left = f->hOffset - dx + refX;
    } else {
        int32_t start, areaW, extra = 0;
        if (f->hReference == phcol) {
            start = rtl ? page->rightMargin : st->leftMargin;
            areaW = page->columnWidth;
            const int32_t step = page->columnWidth + page->columnGap;
            // Finds the column holding penX by stepping past it and going back one. With start
            // 1440, step 5040, two columns and penX 7000, start runs to 6480 and 11520, then
            // returns to 6480. A penX exactly on a column start stays in that column.
            if (page->columns > 1 && step > 0) {
                int32_t i = 0;
                while (start < st->penX && i < page->columns) start += step, ++i;
                if (i > 0 && (start > st->penX || i == page->columns)) start -= step;
            }
        } else if (f->hReference == phpg) {
            start = 0, areaW = page->pageWidth;
            // extra moves the frame into the page margin beside the text. With a left margin of
            // 1440, width 1000 and dx 100 it is 340, so the content ends at 1340, dx short of the
            // text. A frame too wide for the margin goes to the page edge instead, except a drop
            // cap, which keeps its shift.
            if (f->hAlignment == posxl) extra = st->leftMargin - width - dx;
            else if (f->hAlignment == posxr) extra = width - page->rightMargin + dx;
            if (f->dropCapLines == 0) {
                if (f->hAlignment == posxl) {
                    if (extra < 0) extra = 0;
                    else atLeftEdge = true;
                } else if (f->hAlignment == posxr && extra > 0) {
                    extra = 0;
                }
            }
        } else {
            start = rtl ? page->rightMargin : st->leftMargin;
            areaW = page->pageWidth - st->leftMargin - page->rightMargin;
        }
        int32_t at = start;
        if (f->hAlignment == posxc) at = start + areaW / 2 - width / 2;
        else if (f->hAlignment == posxr) at = start + areaW - width;
        left = at + extra - dx;
    }
    int32_t right = left + width + dx + (atLeftEdge ? 0 : dx);
    // A gap too narrow for text between the frame and a margin is taken into the frame.
    const bool nowrapIn = (f->flags & 1) && right >= st->leftMargin;
    if (left - st->leftMargin < 1441 || nowrapIn) {
        // dx grows by what left loses, so contentX stays the same while the rectangle reaches the
        // page edge: left 2000 and dx 100 become 0 and 2100.
        dx += left;
        left = 0;
    }
    if (nowrapIn || page->pageWidth - page->rightMargin - right < 1441) right = page->pageWidth;
    f->contentX = left + dx;
    f->contentY = top + dy;
    EtxLayoutContext* c = st->context;
    if (c) EtxCtxFixPendingPoints(c, f->contentX, f->contentY);
    if (!c) return 0;
    for (EtxFloatRect* r = c->floats; r; r = r->next) {
        if (r->object != frameObject) continue;
        const bool same = r->left == left && r->right == right && r->top == top && r->bottom == bottom;
        r->left = left, r->right = right, r->top = top, r->bottom = bottom;
        // Bit 0 records that the rectangle equals the one from the previous placement; any moved
        // edge clears it.
        r->flags = same ? (r->flags | 1u) : (r->flags & ~1u);
        f->floatRect = r;
        f->context = c;
        return 0;
    }
    EtxFloatRect fresh{left, right, top, bottom, 0, frameObject, nullptr, 1, nullptr};
    if (EtxCtxAddFloat(c, &fresh) < 0) return -1;
    // fresh is a local, so the frame has to point at the list's own entry, found again through its
    // object.
    for (EtxFloatRect* r = c->floats; r; r = r->next)
        if (r->object == frameObject) f->floatRect = r;
    f->context = c;
    return 0;
}

int32_t EtxFramePosition(EtxObject* frameObject, EtxLayoutState* st) {
    EtxFrame* f = FrameOf(frameObject);
    EtxLayoutContext* c = st ? st->context : nullptr;
    if (!f || !c || !c->page) return 0;
    if (EtxFramePlace(frameObject, st, c->page) != 0) return -1;
    static const int32_t pvpara = Token("pvpara");
    // The reference is read after placing, because EtxFramePlace may have changed it to the
    // margin.
    if ((st->flags & 64u) || f->vReference != pvpara) return 0;
    const int32_t height = f->height == kPropUnset ? 0 : f->height;
    const int32_t bm = st->bottomMargin;
    // For an offset within the bottom margin, the frame may reach that far into it: page 15840,
    // margin 1440 and offset 500 give a limit of 14900. For a larger offset, the frame counts as
    // not fitting when its content lies no further below blockPos than the bottom margin's size.
    const bool over = f->vOffset <= bm
                          ? int64_t(f->contentY) + height > int64_t(c->page->pageHeight) - bm + f->vOffset
                          : int64_t(f->contentY) - st->blockPos <= bm;
    if (!over) return 0;
    // The entry leaves the list and the frame's pointer to it is cleared together, so the frame
    // keeps no pointer to a removed entry. Flag 4 and the -1 tell the caller that the frame was
    // not kept.
    EtxCtxRemoveFloat(c, frameObject);
    f->floatRect = nullptr;
    st->flags |= 4u;
    return -1;
}

}  // namespace etx
