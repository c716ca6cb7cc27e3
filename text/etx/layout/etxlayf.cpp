// Placing a laid-out frame on its page: its references and alignments give the rectangle the
// page's text flows around, kept in the layout context's float list.
#include "etxlayp.h"

#include "etxegf.h"
#include "etxodoc.h"
#include "etxodraw.h"
#include "etxofld.h"
#include "etxohdr.h"
#include "etxosect.h"
#include "etxofrm.h"
#include "etxoshp.h"
#include "etxopgh.h"
#include "etxrdest.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace etx {

namespace {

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
    const bool oddPage = ((st->pageIndex + 1) & 1) != 0;
    // The gutter lies on the binding side: left of odd pages when the pages face.
    const int32_t shift = !facing || (oddPage && !evenBreak) ? page->gutter : 0;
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
        if (f->vReference == pvpara && f->vOffset <= 1) top = refY;
    } else {
        if (int64_t(height) + st->bottomMargin + st->paraTop > page->pageHeight) {
            // No room below the paragraph: the frame sits on the bottom margin.
            f->vReference = uint16_t(pvmrg);
            f->vAlignment = uint16_t(posyb);
        }
        int32_t start = 0, areaH = page->pageHeight;
        const bool marginArea =
            f->vReference == pvmrg ||
            (f->vReference == pvpara && !(f->flags & 16) &&
             (f->vAlignment == posyt || f->vAlignment == posyc || f->vAlignment == posyb));
        if (marginArea) {
            start = st->topMargin, areaH = page->pageHeight - st->bottomMargin - st->topMargin;
        } else if (f->vReference == pvpara) {
            start = st->paraTop, areaH = 0;
        } else if (f->vReference != pvpg) {
            start = st->topMargin, areaH = page->pageHeight - st->bottomMargin - st->topMargin;
        }
        int32_t at = start;
        if (f->vAlignment == posyb) at = start + areaH - height;
        else if (f->vAlignment == posyc) at = start + areaH / 2 - height / 2;
        top = at - dy;
    }
    int32_t bottom;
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
            if (page->columns > 1 && step > 0) {
                int32_t i = 0;
                while (start < st->penX && i < page->columns) start += step, ++i;
                if (i > 0 && (start > st->penX || i == page->columns)) start -= step;
            }
        } else if (f->hReference == phpg) {
            start = 0, areaW = page->pageWidth;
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
        dx += left;
        left = 0;
    }
    if (nowrapIn || page->pageWidth - page->rightMargin - right < 1441) right = page->pageWidth;
    f->contentX = left + dx;
    f->contentY = top + dy;
    EtxLayoutContext* c = st->context;
    if (c) EtxCtxFixPendingPoints(c, f->contentX, f->contentY);
    if (!c) return 0;
    // The frame's float, or its copies' (one float for them all), moves with it.
    EtxFrameShare* share = f->share;
    for (EtxFloatRect* r = c->floats; r; r = r->next) {
        if (!EtxCtxFloatIsOf(r, frameObject)) continue;
        const bool same = r->left == left && r->right == right && r->top == top && r->bottom == bottom;
        r->left = left, r->right = right, r->top = top, r->bottom = bottom;
        r->flags = (same ? (r->flags | 1u) : (r->flags & ~1u)) | 2u;
        f->floatRect = r;
        f->context = c;
        return 0;
    }
    // Placed: the text of the page flows around it. The float a frame kept from a layout whose
    // context is gone is no float of this one: an equal rectangle already there adds none, and
    // the frame then has none here.
    EtxFloatRect fresh{left, right, top, bottom, 2u, frameObject, nullptr, 1, nullptr, share};
    f->floatRect = nullptr;
    if (EtxCtxAddFloat(c, &fresh) < 0) return -1;
    for (EtxFloatRect* r = c->floats; r; r = r->next)
        if (r->object == frameObject && r->share == share) f->floatRect = r;
    if (share && f->floatRect) share->rect = static_cast<EtxFloatRect*>(f->floatRect), share->context = c;
    f->context = c;
    return 0;
}

int32_t EtxFrameLayout(EtxObject* frameObject, EtxLayoutState* st, int32_t output) {
    EtxFrame* f = FrameOf(frameObject);
    EtxLayoutContext* c = st ? st->context : nullptr;
    if (!f || !c) return -1;
    EtxObject* first = f->content ? etxobj_FirstChild(f->content) : nullptr;
    if (!first || first == f->content) return -1;
    const EtxLayoutState saved = *st;
    const uint32_t savedMode = c->mode;
    st->topMargin = -1;
    st->sectionTop = 0;
    st->frame = frameObject;
    EtxCtxSetMode(c, (c->mode & ~3u) | 1u, frameObject);
    const EtxFramePage* page = c->page;
    const int32_t textWidth =
        page ? std::max(1, page->pageWidth - saved.leftMargin - page->rightMargin) : 8640;
    const bool noteArea = (f->flags & 4u) != 0;
    // The notes stand in the page's text width, from the left margin, inside the page-wide area.
    const int32_t width = noteArea ? textWidth : f->width > 0 ? f->width : textWidth;
    const int32_t limit = (f->flags & 2u) && f->height != kPropUnset ? f->height : 0x7FFFFFFF;
    EEL_OBJECT* group = output ? etxegf_NewGroup(0) : nullptr;
    if (group) EEL_InitMer(&group->u.group.mer);
    int32_t used = 0, widest = 0, status = 0;
    EtxParaRange* r = EtxParaRangeCreate(first, nullptr, nullptr, 0);
    auto inside = [&](EtxObject* o) {
        for (EtxObject* up = o ? etxobj_Parent(o) : nullptr; up; up = etxobj_Parent(up))
            if (up == f->content) return true;
        return false;
    };
    // The last paragraph's borders are the frame's: drawn at the frame's size below.
    EtxObject* lastParagraph = nullptr;
    for (EtxObject* o = etxobj_LastChild(f->content); o && o != f->content; o = etxobj_Prev(o))
        if (o->kind == kParagraph) {
            lastParagraph = o;
            break;
        }
    int32_t lastBlock = -1;
    bool lastJoined = false;
    int32_t lastLeft = 0, lastRight = 0;
    for (int32_t guard = 0; r && r != kNoRange && guard < 100000 && inside(r->first) && used < limit; ++guard) {
        st->currentY = used;
        st->blockPos = used;
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        const bool last = !noteArea && r->paragraph == lastParagraph;
        if (last) st->flags2 |= 16u;
        const int32_t answer = EtxParaLayout(r, width, limit - used, 1, &e, st, group ? &g : nullptr);
        st->flags2 &= ~16u;
        if (last) {
            lastBlock = used;
            lastJoined = (st->flags & (1u << 13)) != 0;
            lastLeft = st->prevLeft, lastRight = st->prevRight;
        }
        if (g) {
            etxegf_Shift(g, 0, EtxToElement(used, st->resolution));
            etxegf_MergeInto(group, g, 0);
        }
        used += std::max(0, e.ascent + e.descent);
        widest = std::max(widest, e.width);
        // A paragraph cut by the frame's height (its lines kept) stops the frame too.
        if ((answer != 0 || (st->flags & 4u)) && !EtxParaRangeDone(r)) {
            // The notes' area keeps what fitted; the rest goes on on the next page.
            if (!noteArea) status = -1;
            break;
        }
        r = EtxParaRangeNext(r, nullptr, nullptr, 0);
    }
    // The footnote area's text that did not fit goes on on the next page from here.
    f->resume = nullptr;
    f->resumeOffset = 0;
    if (noteArea && r && r != kNoRange && !EtxParaRangeDone(r) && inside(r->pos.current)) {
        f->resume = r->pos.current;
        f->resumeOffset = int32_t(r->pos.spare3);
    }
    if (r && r != kNoRange) EtxParaRangeRelease(r);
    const uint32_t keptFlag = st->flags & (1u << 12);
    const int32_t keptSeparator = st->separatorPos;
    *st = saved;
    st->flags = (st->flags & ~(1u << 12)) | keptFlag;
    st->separatorPos = keptSeparator;
    c->mode = savedMode;
    if (status != 0) {
        if (group) EEL_DestroyObject(group);
        return -1;
    }
    int32_t height = f->height == kPropUnset ? 0 : f->height;
    // The footnote area keeps 250 twips above its notes for the separator.
    if (noteArea && used <= height) height = used + 250;
    f->height = std::max(height, used);
    if (!(f->flags & 8u)) f->width = std::min(width, std::max(1, widest));
    // The last paragraph's borders from where it began to the frame's foot, across the frame.
    if (group && lastBlock >= 0 && EtxParaFormatOf(lastParagraph)) {
        EtxParaFormat boxed = *EtxParaFormatOf(lastParagraph);
        if (lastJoined) boxed.borders[0].flags |= 1u;
        boxed.borders[0].space = boxed.borders[2].space = 0;
        EEL_OBJECT* box = nullptr;
        if (EtxParaDrawFrame(nullptr, 0, lastLeft, lastRight, std::max(0, f->height - lastBlock), f->width, &boxed, nullptr,
                             nullptr, st->resolution, &box, nullptr, 0, 0, 0, 0, 0) == 0 &&
            box) {
            etxegf_Shift(box, 0, EtxToElement(lastBlock, st->resolution));
            EEL_AppendObject(group, box);
        }
    }
    // The last paragraph's shading lies under the whole frame, as the frame's own background.
    if (group && f->last && f->last->kind == kParagraph && EtxParaFormatOf(f->last)) {
        EtxParaFormat shade = *EtxParaFormatOf(f->last);
        for (EtxBorder& b : shade.borders) b.width = 0, b.flags |= 1u;
        EEL_OBJECT* under = nullptr;
        if (EtxParaDrawFrame(nullptr, 0, 0, 0, f->height, f->width, &shade, nullptr, nullptr, st->resolution, &under,
                             nullptr, 0, 0, 0, 0, 1) == 0 &&
            under)
            EEL_InsertObject(group, under, 0);
    }
    if (group && noteArea)
        etxegf_Shift(group, EtxToElement(saved.leftMargin, st->resolution), EtxToElement(250, st->resolution));
    // A frame made for a given content (notes) gets its separator line, across the text when
    // the notes go on from the page before.
    if (group && (f->flags & 16u)) {
        const int32_t length = c->continuedNote && page ? textWidth : 2880;
        if (EEL_OBJECT* line = etxegf_NewLine(length * st->resolution, 15, 0xFFFFFF, 0xFFFFFF, 1, nullptr)) {
            EEL_MoveObject(nullptr, line, EtxToElement(st->leftMargin, st->resolution), EtxToElement(50, st->resolution));
            EEL_AppendObject(group, line);
        }
    }
    if (f->elements) EEL_DestroyObject(static_cast<EEL_OBJECT*>(f->elements));
    f->elements = group;
    f->extent = EtxBox{0, f->width, f->width, f->height, 0, 0};
    return 0;
}

int32_t EtxFramePosition(EtxObject* frameObject, EtxLayoutState* st) {
    EtxFrame* f = FrameOf(frameObject);
    EtxLayoutContext* c = st ? st->context : nullptr;
    if (!f || !c || !c->page) return 0;
    // A frame's content is laid out where it is met, with the elements when the page is drawn.
    if (f->content && EtxFrameLayout(frameObject, st, 1) != 0) return -1;
    if (EtxFramePlace(frameObject, st, c->page) != 0) return -1;
    static const int32_t pvpara = Token("pvpara");
    if (f->vReference != pvpara) return 0;
    if (!(st->flags & 64u)) {
        const int32_t height = f->height == kPropUnset ? 0 : f->height;
        const int32_t bm = st->bottomMargin;
        const bool over = f->vOffset <= bm
                              ? int64_t(f->contentY) + height > int64_t(c->page->pageHeight) - bm + f->vOffset
                              : int64_t(f->contentY) - st->blockPos <= bm;
        if (over) {
            EtxCtxRemoveFloat(c, frameObject);
            f->floatRect = nullptr;
            st->flags |= 4u;
            return -1;
        }
    }
    EtxFrameJoinFloatAbove(frameObject, st);
    return 0;
}

void EtxFrameJoinFloatAbove(EtxObject* frameObject, EtxLayoutState* st) {
    EtxFrame* f = FrameOf(frameObject);
    EtxLayoutContext* c = st ? st->context : nullptr;
    static const int32_t pvpara = Token("pvpara"), shpbypara = Token("shpbypara");
    if (!f || !c || f->vReference != pvpara || !f->content) return;
    const auto* own = static_cast<const EtxFloatRect*>(f->floatRect);
    if (!own || own->top <= st->blockPos) return;
    EtxObject* prev = etxobj_Prev(frameObject);
    EtxObject* next = frameObject->next;
    if (!prev || prev->kind != kFrame || !next || etxoshp_VAnchor(next) != shpbypara) return;
    const auto inside = [&](EtxObject* o) {
        for (EtxObject* up = o ? etxobj_Parent(o) : nullptr; up; up = etxobj_Parent(up))
            if (up == f->content) return true;
        return false;
    };
    bool table = false;
    int32_t guard = 0;
    for (EtxObject* o = etxobj_FirstChild(f->content); o && inside(o) && !table && guard < 100000;
         o = etxobj_WalkNext(o), ++guard)
        table = o->kind == kTableRow || o->kind == kTableCell;
    if (!table) return;
    // A float in the band just above the frame's own closes the gap: the block starts at it.
    for (const EtxFloatRect* g = c->floats; g; g = g->next)
        if (g != own && g->left < own->right && g->right > own->left && g->top < own->top &&
            int64_t(g->bottom) > int64_t(own->top) - 201) {
            st->blockPos = own->top;
            return;
        }
}

namespace {
// The paragraphs of a note or of an embedded object's result among what a frame took go on
// with the frame's words when they set none of their own, and name the frame: through them the
// frame would hold itself and never be freed. No paragraph inside the frame's content names it.
void ForgetFrameInside(EtxObject* content, EtxObject* frameObject) {
    const intptr_t word = reinterpret_cast<intptr_t>(frameObject);
    std::vector<EtxObject*> groups{content};
    auto visit = [&](EtxObject* o) {
        // Cells, rows and sections end in paragraphs of their own.
        if (EtxObject* p = EtxParagraphOfEnd(o); p && EtxParaGetCallerWord(p) == word) EtxParaSetCallerWord(p, 0);
        if (etxobj_FirstChild(o)) groups.push_back(o);
    };
    // A header's paragraph the reader gave the frame to names it as well.
    auto visitHeaders = [&](const EtxSection* s) {
        if (s)
            for (EtxObject* h : s->headers)
                if (EtxObject* text = EtxHdrFtrContent(h)) visit(text);
    };
    // Bounded, however deep hostile notes nest.
    for (size_t k = 0; k < groups.size() && k < 100000; ++k) {
        EtxObject* top = groups[k];
        for (EtxObject* o = etxobj_FirstChild(top); o; o = o == etxobj_LastChild(top) ? nullptr : etxobj_Next(o)) {
            visit(o);
            // A section break inside a note ends the section whose headers were read before it.
            visitHeaders(SectionOf(o));
            // So does the document's end read inside a shape's text: the page it leaves there
            // holds the last section.
            if (const EtxPageSetup* d = PageSetupOf(o)) visitHeaders(SectionOf(d->section));
            // What a text box, a shape or an annotation holds beside the tree is read in the
            // frame's level too: a section break in it ends the section whose headers came before.
            const EtxDrawing* box = DrawingOf(o);
            const ShapeObject* shape = ShapeOf(o);
            for (EtxObject* held : {box ? box->content : nullptr, shape ? shape->text : nullptr,
                                    shape ? shape->members : nullptr, EtxAnnotationContent(o)})
                if (held) visit(held);
            EtxFootnote* n = FootnoteOf(o);
            if (!n || !n->text) continue;
            visit(n->text);
            // The note's page holds its section's headers and footers.
            const EtxPageSetup* d = PageSetupOf(n->document);
            visitHeaders(d ? SectionOf(d->section) : nullptr);
        }
    }
}
}  // namespace

EtxObject* EtxFrameGather(EtxObject* first, EtxObject* frameObject) {
    EtxFrame* f = FrameOf(frameObject);
    if (!f || !first || !f->last || f->content || !etxobj_IsLinked(first)) return nullptr;
    EtxObject* content = etxgroup_Create();
    if (!content) return nullptr;
    // The tree holds the frame where its paragraphs stood.
    if (etxobj_InsertBefore(first, etxobj_Clone(frameObject)) != 0) {
        etxobj_Release(frameObject);
        etxobj_Release(content);
        return nullptr;
    }
    EtxObject* parent = etxobj_Parent(first);
    for (EtxObject* o = first; o && o != parent;) {
        // Sections and documents end what a frame may take.
        if (o->kind == kSection || o->kind == kPageSetup) break;
        EtxObject* next = o->next;
        const bool last = o == f->last;
        etxobj_Unlink(o);
        etxobj_AppendChild(content, o);
        if (EtxObject* p = EtxParagraphOfEnd(o); p && EtxParaGetCallerWord(p)) EtxParaSetCallerWord(p, 0);
        if (last) break;
        o = next;
    }
    // The frame's ends are what it took, which its content holds: the paragraph the reader
    // named last may lie elsewhere (a header's text, say) and go before the frame is laid out.
    f->last = etxobj_LastChild(content);
    // The content ends in the page the frame is laid out in.
    if (f->document) {
        if (etxobj_AppendChild(content, etxobj_Clone(f->document)) == 0) f->end = etxobj_Clone(f->document);
        else etxobj_Release(f->document);
    }
    f->content = content;
    f->first = etxobj_FirstChild(content);
    ForgetFrameInside(content, frameObject);
    return frameObject;
}

}  // namespace etx
