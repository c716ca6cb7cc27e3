// The page layout: section after section into the page's body, passes until the page's floats
// stay where they are, then the page group with the body aligned and shifted for the gutter.
#include "etxlayd.h"
#include "etxfdoc.h"
#include "etxegf.h"
#include "etxodoc.h"
#include "etxofrm.h"
#include "etxoftn.h"
#include "etxohdr.h"
#include "etxoctbl.h"
#include "etxopage.h"
#include "etxorow.h"
#include "etxospc.h"
#include "rtfctlwd.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace etx {

namespace {

uint16_t Word(const char* n) {
    return uint16_t(rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId);
}

constexpr int32_t kMerUndefined = 0x7FFFFFFF;
constexpr uint32_t kOutlineGrey = 0xC0C0C0;

int32_t El(int32_t twips, int32_t resolution) { return EtxToElement(twips, resolution); }

void Destroy(EEL_OBJECT*& g) {
    if (g) EEL_DestroyObject(g);
    g = nullptr;
}

EEL_OBJECT* NewGroup(uint32_t flags) {
    EEL_OBJECT* g = etxegf_NewGroup(flags);
    if (g) EEL_InitMer(&g->u.group.mer);
    return g;
}

// An empty child's rectangle is undefined and would spoil the parent's.
void Append(EEL_OBJECT* parent, EEL_OBJECT* child) {
    EEL_MER m;
    if (EEL_GetObjectMer(child, &m, nullptr) == 0 && m.x1 != kMerUndefined && m.x2 != kMerUndefined)
        EEL_ExpandMer(&parent->u.group.mer, &m);
    EEL_AppendObject(parent, child);
}

void DestroyGroups(EtxPageFrame* f) {
    Destroy(f->behind);
    Destroy(f->body);
    Destroy(f->front);
}

struct FloatKey {
    int32_t l, r, t, b;
    EtxObject* o;
    bool operator==(const FloatKey&) const = default;
};

// Every pass makes its footnote area anew: the area counts as one object whatever its frame.
std::vector<FloatKey> Floats(const EtxLayoutContext* c) {
    std::vector<FloatKey> out;
    for (const EtxFloatRect* f = c->floats; f; f = f->next) {
        const EtxFrame* fr = FrameOf(f->object);
        out.push_back({f->left, f->right, f->top, f->bottom, fr && (fr->flags & 4u) ? nullptr : f->object});
    }
    return out;
}

void EmptyFloats(EtxLayoutContext* c) {
    while (EtxFloatRect* f = c->floats) {
        c->floats = f->next;
        // The frame that placed it keeps no pointer to it past the page.
        if (EtxFrame* fr = FrameOf(f->object); fr && fr->floatRect == f) fr->floatRect = nullptr;
        EtxCtxFreeFloat(f);
    }
    c->floatCount = 0;
}

// The walker over the run of objects after the current section, or kNoWalker at the end.
void NextSection(EtxLayoutContext* c) {
    EtxObject* from = nullptr;
    if (!c->walker) from = c->firstObject;
    else if (c->walker != kNoWalker) {
        EtxObject* end = EtxWalkerEnd(c->walker);
        from = end && end != c->layoutDocument && end->kind != kPageSetup ? etxobj_WalkNext(end) : nullptr;
    }
    const bool emptyBody = !c->walker && from && from->kind == kPageSetup;
    if (c->walker != kNoWalker) EtxWalkerRelease(c->walker);
    c->walker = kNoWalker;
    if (emptyBody) {
        // A body without a paragraph still has its one page: a walker already at its end
        // gives that page the document's section, its margins, headers and footers.
        const EtxPageSetup* doc = PageSetupOf(c->layoutDocument);
        const uint32_t pageFlags = doc ? doc->pageFlags : 0;
        if (EtxSectionWalker* w = EtxWalkerCreate(from, from, &pageFlags, c)) {
            w->range = kNoRange;
            c->walker = w;
        }
        return;
    }
    if (!from || from == c->layoutDocument || from->kind == kPageSetup) return;
    const EtxPageSetup* doc = PageSetupOf(c->layoutDocument);
    const uint32_t pageFlags = doc ? doc->pageFlags : 0;
    EtxSectionWalker* w = EtxWalkerCreate(from, nullptr, &pageFlags, c);
    if (!w) return;
    c->walker = w;
    EtxSectionProps p;
    EtxWalkerProps(w, &p);
    EtxLayoutState& st = c->state;
    const uint16_t previousStart = st.sectionStartPage;
    st.pageNumberFormat = p.pageFormat;
    st.sectionStartPage = st.pageIndex;
    if (p.flags & 8) st.pageNumberBasis = p.firstPage;
    else if (st.pageNumberBasis != kPropUnset)
        st.pageNumberBasis = uint16_t(st.pageNumberBasis + (st.pageIndex - previousStart));
}

}  // namespace

char EtxPageVariant(const EtxLayoutState* st, const EtxSectionProps* p) {
    // By the page index; a section that restarts its numbering goes by the printed number
    // instead, so that its page 2 is a left page whatever its index.
    int32_t n = st->pageIndex;
    if (p && (p->flags & 8) && st->pageNumberBasis != kPropUnset)
        n = int32_t(st->pageNumberBasis) + (st->pageIndex - st->sectionStartPage) - 1;
    const bool right = (n & 1) == 0;
    if (st->pageIndex != st->sectionStartPage) return right ? 'R' : 'L';
    return right ? 'r' : 'l';
}

namespace {

// One pass over the page's body. 0 when it ran, -1 when its groups could not be made.
int32_t Body(EtxLayoutContext* c, EtxPageFrame* f, bool output, EtxSectionProps* pageProps) {
    EtxLayoutState& st = c->state;
    ++st.pass;
    if (!c->walker || (c->walker != kNoWalker && EtxWalkerEnded(c->walker))) NextSection(c);
    c->flags &= ~2u;
    *f = EtxPageFrame{};
    c->prevFloatCount = c->floatCount;
    EmptyFloats(c);
    // Every pass queues the notes its lines meet afresh.
    EtxCtxTruncateFootnotes(c, 0);
    if (output) {
        f->behind = NewGroup(0);
        f->body = NewGroup(0);
        f->front = NewGroup(0);
        if (!f->behind || !f->body || !f->front) {
            DestroyGroups(f);
            return -1;
        }
    }
    EtxSectionProps p{};
    const bool haveSection = c->walker && c->walker != kNoWalker;
    if (haveSection) EtxWalkerProps(c->walker, &p);
    EtxPageFrameSetup(haveSection ? &p : nullptr, EtxPageVariant(&st, &p), haveSection ? EtxWalkerSection(c->walker) : nullptr, f);
    if (pageProps) *pageProps = p;
    // Frames met in the body are placed on this page.
    EtxFramePage& g = c->pageGeometry;
    g.pageWidth = f->pageWidth, g.pageHeight = f->pageHeight;
    g.rightMargin = p.marginRight, g.gutter = p.gutter;
    g.columns = std::max<int32_t>(1, p.columns), g.columnWidth = p.widths[0], g.columnGap = p.gaps[0];
    g.flags = (p.facingPages ? 1u : 0u) | (p.breakKind == Word("sbkeven") ? 2u : 0u) | ((p.flags & 4) ? 4u : 0u) |
              ((p.flags & 16) ? 8u : 0u);
    c->page = &g;
    // The body's text flows around the page's floats.
    c->mode = (c->mode & ~3u) | 2u;
    st.topMargin = f->topMargin;
    st.bottomMargin = f->bottomMargin;
    // The notes of the last pass stand where they stood: the body's text ends above them.
    if (c->footnoteArea) {
        const int32_t* r = c->footnoteRect;
        EtxFloatRect area{r[0], r[1], r[2], r[3], 2u | 4u | 8u, c->footnoteArea, nullptr, 1, nullptr};
        EtxCtxAddFloat(c, &area);
    }
    int32_t available = f->bodyHeight;
    int32_t neededWidth = 0;
    while (available > 0) {
        if (c->walker == kNoWalker || (st.flags & 2u)) break;
        if (EtxWalkerEnded(c->walker)) {
            NextSection(c);
            if (c->walker == kNoWalker) break;
            EtxWalkerProps(c->walker, &p);
        }
        const int32_t used = f->bodyHeight - available;
        st.sectionTop = f->topMargin + used;
        // Lines meet the page's floats, anchors and notes in page coordinates.
        st.currentY = st.sectionTop;
        if (used == 0) st.flags |= 32u;
        const int32_t height = (p.flags & 32) ? 0x7FFFFFFF - used : available;
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        const int32_t r = EtxLayoutSection(c->walker, height, &e, &st, output ? &g : nullptr);
        if (g) {
            etxegf_Shift(g, 0, El(used, st.resolution));
            Append(f->body, g);
        }
        f->usedHeight = std::max(f->usedHeight, used + e.ascent + e.descent);
        available = f->bodyHeight - f->usedHeight;
        if (p.flags & 16) neededWidth = std::max(neededWidth, e.width + p.marginRight);
        // The section stopped short of its end: the page is full.
        if (r != 0 || !EtxWalkerEnded(c->walker)) break;
    }
    EtxCtxRebuildMerged(c);
    if (output) {
        EtxPlaceAnchoredObjects(&c->anchorsSorted, 0, 0, &st, st.resolution, f->front, nullptr);
    }
    // The page's notes, under the body.
    if (c->footnotes || c->continuedNote) {
        const int32_t paraTop = st.paraTop;
        st.paraTop = f->topMargin + f->usedHeight;
        etxoftn_LayoutArea(c, &st, c->page, output ? f->front : nullptr, nullptr);
        st.paraTop = paraTop;
    }
    st.flags &= ~2u;
    if (f->usedHeight > f->bodyHeight) {
        f->pageHeight += f->usedHeight - f->bodyHeight;
        f->outputHeight = f->pageHeight;
        f->bodyHeight = f->usedHeight;
    }
    if (neededWidth > f->pageWidth) f->outputWidth += neededWidth - f->pageWidth;
    return 0;
}

}  // namespace

void EtxPageFrameSetup(const EtxSectionProps* p, char variant, EtxObject* section, EtxPageFrame* f) {
    if (!p) {
        f->flags = 1;
        f->pageWidth = f->outputWidth = 12240;
        f->pageHeight = f->outputHeight = 15840;
        f->topMargin = f->bottomMargin = 1440;
        f->headerDistance = f->footerDistance = 720;
        f->leftMargin = 1800;
        f->outlineInset = 30;
        f->verticalAlign = uint16_t(kPropUnset);
    } else {
        f->pageWidth = f->outputWidth = p->pageWidth;
        f->pageHeight = f->outputHeight = p->pageHeight;
        f->headerDistance = p->headerY;
        f->footerDistance = p->footerY;
        f->leftMargin = p->marginLeft;
        if (!(p->flags & (16 | 32))) f->flags |= 1;
        f->headerA = EtxSectionHeader(section, variant);
        f->headerB = EtxSectionHeader2(section, variant);
        f->footerA = EtxSectionFooter(section, variant);
        f->footerB = EtxSectionFooter2(section, variant);
        // The body starts below the headers and ends above the footers, but a negative top or
        // bottom margin is used exactly, even under a taller header.
        const int32_t textWidth = std::max(1, p->pageWidth - p->marginLeft - p->marginRight);
        for (EtxObject* h : {f->headerA, f->headerB})
            if (h) f->topMargin = std::max(f->topMargin, p->headerY + EtxHdrFtrHeight(h, textWidth));
        for (EtxObject* h : {f->footerA, f->footerB})
            if (h) f->bottomMargin = std::max(f->bottomMargin, p->footerY + EtxHdrFtrHeight(h, textWidth));
        f->topMargin = p->marginTop < 0 ? -p->marginTop : std::max(f->topMargin, p->marginTop);
        f->bottomMargin = p->marginBottom < 0 ? -p->marginBottom : std::max(f->bottomMargin, p->marginBottom);
        f->verticalAlign = p->verticalAlign;
    }
    if (p)
        f->outlineInset = std::min({30, p->headerY + f->topMargin, p->marginLeft, p->footerY + f->bottomMargin,
                                    p->marginRight});
    f->bodyHeight = f->pageHeight - f->topMargin - f->bottomMargin;
}

EtxLayoutContext* EtxPageContextCreate(EtxObject* first, EtxObject* document, EtxObject* document2, int32_t outline,
                                       void* fmtDoc, int16_t resolution) {
    EtxObject* doc = document;
    if (!doc)
        for (EtxObject* o = first; o; o = etxobj_WalkNext(o))
            if (o->kind == kPageSetup) {
                doc = o;
                break;
            }
    if (!doc) return nullptr;
    EtxLayoutContext* c = EtxLayoutContextCreate(first, resolution);
    if (!c) return nullptr;
    c->layoutDocument = doc;
    c->fmtDoc = fmtDoc;
    c->heldDocument = document2 ? document2 : (doc->kind == kPageSetup ? doc : nullptr);
    etxobj_Clone(c->heldDocument);
    const EtxPageSetup* setup = PageSetupOf(doc);
    if (outline) c->flags |= 1;
    if (setup && (setup->noteFlags & 48) == 32) c->footnoteNumber = setup->noteStart;
    return c;
}

void EtxPageReleaseWalk(EtxLayoutContext* c) {
    if (c->walker && c->walker != kNoWalker) EtxWalkerRelease(c->walker);
    c->walker = nullptr;
    etxobj_Release(c->heldDocument);
    c->heldDocument = nullptr;
}

EtxPageSnapshot* EtxPageSnapshotSave(const EtxLayoutContext* c) {
    auto* s = new (std::nothrow) EtxPageSnapshot{};
    if (!s) return nullptr;
    s->document = c->layoutDocument;
    etxobj_Clone(s->document);
    s->walker = c->walker;
    if (s->walker && s->walker != kNoWalker) {
        EtxWalkerAddRef(s->walker);
        EtxWalkerSave(s->walker, &s->walkerState);
    }
    s->state = c->state;
    s->continuedNote = etxobj_Clone(c->continuedNote);
    s->continuedFrom = c->continuedFrom;
    s->continuedOffset = c->continuedOffset;
    s->footnoteNumber = c->footnoteNumber;
    s->endnoteNumber = c->endnoteNumber;
    return s;
}

void EtxPageSnapshotRestore(EtxLayoutContext* c, const EtxPageSnapshot* s, int32_t sheet) {
    if (!s) return;
    if (sheet == 0 || c->sheet + 1 != sheet) {
        if (c->walker != s->walker) {
            if (c->walker && c->walker != kNoWalker) EtxWalkerRelease(c->walker);
            c->walker = s->walker;
            if (c->walker && c->walker != kNoWalker) EtxWalkerAddRef(c->walker);
        }
        if (c->walker && c->walker != kNoWalker) EtxWalkerRestore(c->walker, &s->walkerState);
        c->state = s->state;
    }
    EtxCtxSetContinuedNote(c, etxobj_Clone(s->continuedNote));
    EtxCtxSetContinuedFrom(c, s->continuedFrom, s->continuedOffset);
    // Marks are made once: those an undone pass made keep their numbers, so the count never
    // goes back to hand them out again.
    c->footnoteNumber = std::max(c->footnoteNumber, s->footnoteNumber);
    c->endnoteNumber = std::max(c->endnoteNumber, s->endnoteNumber);
    // The section in force may have changed since the snapshot was taken: its page-number format
    // is read again.
    if (c->walker && c->walker != kNoWalker) {
        EtxSectionProps p;
        EtxWalkerProps(c->walker, &p);
        c->state.pageNumberFormat = p.pageFormat;
    }
}

void EtxPageSnapshotFree(EtxPageSnapshot* s) {
    if (!s) return;
    etxobj_Release(s->document);
    etxobj_Release(s->continuedNote);
    if (s->walker && s->walker != kNoWalker) {
        EtxWalkerFreeState(&s->walkerState);
        EtxWalkerRelease(s->walker);
    }
    delete s;
}

int32_t EtxPageBorderLines(const EtxSectionProps* p, const EtxPageFrame* f, int32_t first, EtxPageBorderLine out[8]) {
    if (!p || !f) return 0;
    const int32_t options = p->borderOptions == int32_t(kPropUnset) ? 0 : p->borderOptions;
    if ((options & 1) && !first) return 0;
    if ((options & 2) && first) return 0;
    auto present = [&](int k) { return !(p->borders[k].flags & 1) && p->borders[k].width > 0; };
    if (!present(0) && !present(1) && !present(2) && !present(3)) return 0;
    auto out_ = [&](int k) { return present(k) ? p->borders[k].space + p->borders[k].width / 2 : 0; };
    const int32_t W = f->pageWidth, H = f->pageHeight;
    int32_t top, bottom, left, right;  // line centres
    if (options & 0x20) {
        top = out_(0), left = out_(1), bottom = H - out_(2), right = W - out_(3);
    } else {
        top = ((p->borderFlags & 1) ? f->headerDistance : f->topMargin) - out_(0);
        bottom = H - ((p->borderFlags & 2) ? f->footerDistance : f->bottomMargin) + out_(2);
        left = p->marginLeft - out_(1);
        right = W - p->marginRight + out_(3);
    }
    const bool inward = options == 0x21 || options == 0x29;
    int32_t n = 0;
    for (int k = 0; k < 4; ++k) {
        if (!present(k)) continue;
        const EtxBorder& b = p->borders[k];
        const bool horizontal = k == 0 || k == 2;
        const int32_t at = k == 0 ? top : k == 1 ? left : k == 2 ? bottom : right;
        const int32_t from = horizontal ? left : top, length = horizontal ? right - left : bottom - top;
        auto put = [&](int32_t side, int32_t pos) {
            EtxPageBorderLine& l = out[n++];
            l.side = side, l.width = b.width, l.horizontal = horizontal ? 1 : 0, l.length = std::max(0, length);
            l.x = horizontal ? from : pos;
            l.y = horizontal ? pos : from;
        };
        put(k, at);
        if (b.flags & 2) {
            // Top and left step by twice the width, bottom and right by that and 4 more.
            const int32_t step = (k == 0 || k == 1) ? 2 * b.width : 2 * b.width + 4;
            const bool towardsCentre = (k == 0 || k == 1) == inward;
            put(k + 4, at + (towardsCentre ? step : -step));
        }
    }
    return n;
}

int32_t EtxPageCurrentNumber() { return EtxCurrentPageNumber(); }

int32_t EtxPageExhausted(const EtxLayoutContext* c) { return c && c->walker == kNoWalker ? 1 : 0; }

namespace {

// Floats that can still move: paragraph-relative frames not yet fixed (shapes come with their
// own module). Every other float counts as fixed from now on (bit 4: bit 1 is "placed").
constexpr uint32_t kFixed = 16u;

bool FixOneFloat(EtxLayoutContext* c) {
    static const uint16_t pvpara = Word("pvpara");
    EtxObject* candidates[50];
    int32_t n = 0;
    for (EtxFloatRect* r = c->floats; r; r = r->next) {
        if (r->flags & kFixed) continue;
        EtxFrame* fr = FrameOf(r->object);
        if (fr && fr->vReference == pvpara && !(fr->fixedFlags & 1u) && !(fr->flags & 4u) && n < 50)
            candidates[n++] = r->object;
        else
            r->flags |= kFixed;
    }
    if (n == 0) return false;
    EtxFrame* fr = FrameOf(candidates[n - 1]);
    for (EtxFloatRect* r = c->floats; r; r = r->next)
        if (r->object == candidates[n - 1]) {
            fr->fixedY = r->top - fr->distanceY + fr->vOffset;
            r->flags |= kFixed;
        }
    fr->fixedFlags |= 1u;
    return true;
}

using Oscillation = EtxOscillation;

void RemoveInsertedBreak(Oscillation& o) {
    if (!o.insertedBreak) return;
    // The tree's reference goes with the link, then ours.
    if (etxobj_IsLinked(o.insertedBreak)) etxobj_Remove(o.insertedBreak);
    etxobj_Release(o.insertedBreak);
    o.insertedBreak = nullptr;
}

}  // namespace

int32_t EtxPageCheckOscillation(EtxLayoutContext* c, EtxOscillation* op, int32_t n) {
    if (!c || !op || n < 7 || n > 9) return -1;
    Oscillation& o = *op;
    const int32_t* h = o.history;
    if (!(h[n] == h[n - 2] && h[n] != h[n - 1] && h[n] > h[n - 1])) return -1;
    const int32_t k = std::min(h[n], h[n - 1]) + 1;
    std::vector<EtxFloatRect*> all;
    for (EtxFloatRect* r = c->floats; r; r = r->next)
        if (r->object && (r->object->kind == kShape || r->object->kind == kFrame)) all.push_back(r);
    if (int32_t(all.size()) < k || all.empty()) return -1;
    EtxObject* taken;
    if (k == 1 && c->floatCount == h[n] && c->floatCount >= 2) {
        o.stop = 1;
        RemoveInsertedBreak(o);
        taken = all.front()->object;
    } else {
        taken = all[all.size() - size_t(k)]->object;
        // Breaks that left the float where it was would be put in front of it pass after pass.
        if (std::find(o.taken, o.taken + o.takenCount, taken) != o.taken + o.takenCount) return -1;
        if (o.takenCount == int32_t(std::size(o.taken))) return -1;
        o.taken[o.takenCount++] = taken;
    }
    // The run of shapes and frames that ends at the one taken leaves the page with it.
    EtxObject* first = taken;
    while (EtxObject* prev = etxobj_Prev(first)) {
        if (!etxobj_IsLinked(first) || etxobj_Parent(first) == prev) break;
        if (prev->kind != kShape && prev->kind != kFrame) break;
        first = prev;
    }
    for (EtxObject* x = first;; x = etxobj_Next(x)) {
        EtxCtxRemoveFloat(c, x);
        if (EtxFrame* fr = FrameOf(x)) fr->floatRect = nullptr;
        if (x == taken || !x) break;
    }
    if (EtxFrame* fr = FrameOf(first); fr && (fr->flags & 16u)) return -1;
    if (!etxobj_IsLinked(first)) return -1;
    EtxObject* brk = EtxSpecialBreakCreate(Word("page"));
    if (!brk) return -1;
    if (etxobj_InsertBefore(first, brk) != 0) {
        etxobj_Release(brk);
        return -1;
    }
    // An earlier break stays where it is; only the last one is remembered.
    etxobj_Release(o.insertedBreak);
    o.insertedBreak = etxobj_Clone(brk);  // the tree holds the other reference
    return 0;
}

namespace {

// The page's header or footer laid out for this page, where the page shows it.
EEL_OBJECT* PlacedHeader(EtxObject* h, int32_t width, int16_t res, int32_t x, int32_t y, bool footer) {
    if (!h || EtxHdrFtrLayout(h, width, res, 1) != 0) return nullptr;
    EEL_OBJECT* e = EtxHdrFtrTakeElements(h);
    if (!e) return nullptr;
    if (footer) y -= etxobj_GetBox(h)->ascent + etxobj_GetBox(h)->descent;
    etxegf_Shift(e, El(x, res), El(y, res));
    return e;
}

// `done`: the body, cleared as it was shifted onto the page.
void ClearModeBytes(EEL_OBJECT* e, const EEL_OBJECT* done) {
    for (; e; e = e->next) {
        if (e == done) continue;
        const int32_t cls = EGF_GetObjectClass(e);
        if (cls == EEL_CLASS_FTEXT) e->u.ftext.fixedPosition = 0;
        else if (cls == EEL_CLASS_GROUP) ClearModeBytes(e->u.group.first, done);
    }
}

}  // namespace

int32_t EtxPageLayout(EtxLayoutContext* c, int32_t* width, int32_t* height, EEL_OBJECT** element, int32_t page) {
    if (element) *element = nullptr;
    if (!c || c->walker == kNoWalker) return -1;
    EtxLayoutState& st = c->state;
    const EtxPageSetup* setup = PageSetupOf(c->layoutDocument);
    st.pageIndex = uint16_t(page);
    st.printedPage = uint16_t(setup ? setup->firstPage + page : page + 1);
    EtxSetCurrentPageNumber(st.printedPage);
    st.flags |= 32u;
    st.flags &= ~(4u | 8u);
    c->mode &= ~3u;
    // Elements of an earlier page are gone: nothing joins their borders.
    st.hasPrevBorders = 0;
    st.prevBottom[0] = st.prevBottom[1] = nullptr;
    st.modeBorderGroup = nullptr;
    EtxCtxDropFootnoteArea(c);
    EmptyFloats(c);
    EtxCtxRebuildMerged(c);
    if (setup && (setup->noteFlags & 48) == 0) c->footnoteNumber = setup->noteStart;

    EtxPageSnapshot* local = EtxPageSnapshotSave(c);
    if (!local) return -1;
    EtxPageFrame f{};
    const auto* doc = static_cast<const EtxFmtDoc*>(c->fmtDoc);
    const bool spreadsheet = doc && (doc->formatFlags & 1);
    Oscillation osc;
    if (!spreadsheet) {
        // Every pass before the last is undone by the snapshot.
        c->passUndone = true;
        Body(c, &f, false, nullptr);
        // Passes while the floats move, at most 10 between checks; then one movable float is
        // fixed where it stands and the passes run again, until none is left. Every restart
        // takes a float off the page or fixes one, so the loop ends; the guard is for safety.
        std::vector<FloatKey> before = Floats(c);
        for (int32_t rounds = 0; rounds < 64; ++rounds) {
            bool changed = !before.empty();
            for (int32_t pass = 0; pass < 10 && changed; ++pass) {
                EtxPageSnapshotRestore(c, local, 0);
                Body(c, &f, false, nullptr);
                std::vector<FloatKey> after = Floats(c);
                changed = after != before;
                before.swap(after);
                osc.history[pass] = c->floatCount;
                if (!osc.stop && changed && EtxPageCheckOscillation(c, &osc, pass) == 0) pass = -1;
            }
            if (before.empty() || !FixOneFloat(c)) break;
        }
        c->passUndone = false;
        EtxPageSnapshotRestore(c, local, 0);
    }
    EtxSectionProps p{};
    const int32_t laid = Body(c, &f, element != nullptr, &p);
    EtxCtxDropFootnoteArea(c);
    if (laid != 0) {
        etxobj_Release(osc.insertedBreak);
        EtxPageSnapshotFree(local);
        return -1;
    }
    etxobj_Release(osc.insertedBreak);
    // A page that places nothing and leaves the walk where it was (a body with no height)
    // would give the same page forever: it ends the document. The first page is kept: a
    // document of only headers and footers (a stamp's) is that one page.
    const bool stuck = (st.flags & 32u) && c->walker == local->walker && c->walker != kNoWalker &&
                       c->walker->range == local->walkerState.range &&
                       (!c->walker->range || c->walker->range == kNoRange ||
                        c->walker->range->pos.current == local->walkerState.pos.current);
    EtxPageSnapshotFree(local);
    if ((c->walker == kNoWalker || stuck) && (st.flags & 32u) && page > 0) {
        DestroyGroups(&f);
        return -1;
    }
    if (width) *width = f.outputWidth;
    if (height) *height = f.outputHeight;
    if (!element) return 0;

    const int32_t res = st.resolution;
    if (f.usedHeight < f.bodyHeight) {
        const int32_t free = f.bodyHeight - f.usedHeight;
        if (f.verticalAlign == Word("vertalc") || f.verticalAlign == Word("vertalj"))
            etxegf_Shift(f.body, 0, El(free / 2, res));
        else if (f.verticalAlign == Word("vertalb"))
            etxegf_Shift(f.body, 0, El(free, res));
    }
    EEL_OBJECT* pageGroup = NewGroup((f.flags & 1) ? 64 : 0);
    if (!pageGroup) {
        DestroyGroups(&f);
        return -1;
    }
    // A page-sized mask first: the page group clips to its page.
    if (f.flags & 1) {
        EEL_OBJECT* rect = etxegf_NewMaskBox(f.outputWidth * res, f.outputHeight * res, 0, nullptr);
        if (!rect) {
            EEL_DestroyObject(pageGroup);
            DestroyGroups(&f);
            return -1;
        }
        Append(pageGroup, rect);
    }
    Append(pageGroup, f.behind);
    f.behind = nullptr;
    // The section in force gives the gutter: every page without facing pages, odd pages with them.
    const int32_t shift = (!p.facingPages || ((page + 1) & 1)) ? p.gutter : 0;
    const int32_t textWidth = std::max(1, f.pageWidth - p.marginLeft - p.marginRight);
    for (EtxObject* h : {f.headerA, f.headerB})
        if (EEL_OBJECT* e = PlacedHeader(h, textWidth, int16_t(res), shift + p.marginLeft, f.headerDistance, false))
            Append(pageGroup, e);
    // Nothing between here and the page's end reads the body's fixed-position bytes: they are
    // cleared in the walk that shifts it, where a page of a million cells was read twice.
    EEL_OBJECT* const body = f.body;
    etxegf_ShiftAndUnfix(body, El(shift, res), El(f.topMargin, res));
    Append(pageGroup, body);
    f.body = nullptr;
    for (EtxObject* h : {f.footerA, f.footerB})
        if (EEL_OBJECT* e = PlacedHeader(h, textWidth, int16_t(res), shift + p.marginLeft,
                                         f.pageHeight - f.footerDistance, true))
            Append(pageGroup, e);
    // The light-grey page outline, as wide as the outline inset, inside the page's edges; the
    // page object keeps it beside the page group.
    EEL_OBJECT* outline = nullptr;
    if ((c->flags & 1) && f.outlineInset > 0) {
        const EtxPageSetup* ps = PageSetupOf(c->layoutDocument);
        if (ps && ColourTableOf(ps->colourTable)) etxoctbl_AddColour(ColourTableOf(ps->colourTable), kOutlineGrey);
        if ((outline = NewGroup(0))) {
            const int32_t w = f.outlineInset, half = w / 2, W = f.outputWidth, H = f.outputHeight;
            const struct {
                int32_t x, y, length, horizontal;
            } edges[4] = {{0, half, W, 1}, {half, 0, H, 0}, {0, H - half, W, 1}, {W - half, 0, H, 0}};
            for (const auto& e : edges)
                if (EEL_OBJECT* l = etxegf_NewLine(e.length * res, w, kOutlineGrey, kOutlineGrey, e.horizontal, nullptr)) {
                    EEL_MoveObject(nullptr, l, El(e.x, res), El(e.y, res));
                    Append(outline, l);
                }
        }
    }
    // Page borders, in one group.
    EtxPageBorderLine lines[8];
    const bool firstOfSection = st.printedPage == 1 || st.pageIndex == st.sectionStartPage;
    if (const int32_t n = EtxPageBorderLines(&p, &f, firstOfSection ? 1 : 0, lines)) {
        if (EEL_OBJECT* borders = NewGroup(0)) {
            for (int32_t i = 0; i < n; ++i) {
                const EtxPageBorderLine& l = lines[i];
                const EtxBorder& b = p.borders[l.side & 3];
                EEL_OBJECT* e = etxegf_NewLine(l.length * res, l.width, b.colour, b.colour, l.horizontal, nullptr);
                if (!e) continue;
                if (b.styleClass != 0) e->u.line.line.lineStyle = uint32_t(b.styleClass);
                EEL_MoveObject(nullptr, e, El(l.x, res), El(l.y, res));
                Append(borders, e);
            }
            Append(pageGroup, borders);
        }
    }
    Append(pageGroup, f.front);
    f.front = nullptr;
    // Spreadsheet pages carry their section's row for the column letters.
    EtxObject* row = nullptr;
    EtxPageColumns columns{};
    if (spreadsheet) {
        EtxObject* section = c->walker != kNoWalker ? EtxWalkerSection(c->walker) : EtxDocSections(c->layoutDocument);
        if (EtxSection* s = SectionOf(section); s && RowOf(s->row) && RowOf(s->row)->cellCount > 0) {
            const EtxRow* r = RowOf(s->row);
            row = s->row;
            columns.spreadsheet = 1;
            columns.left = r->left;
            columns.count = std::min(r->cellCount, kPageColumnsMax);
            for (int32_t i = 0; i < columns.count; ++i) columns.right[i] = int32_t(r->cells[i].words[2]);
        }
    }
    const EtxBox extent{0, f.outputWidth, f.outputWidth, f.outputHeight, 0, 0};
    EtxObject* pageObject = EtxPageCreate(pageGroup, outline, row, row ? &columns : nullptr, f.leftMargin, f.topMargin,
                                          f.bottomMargin, &extent, st.printedPage, nullptr);
    if (!pageObject) return -1;
    EEL_OBJECT* e = etxegf_NewTextElement(pageObject, 0, 0, res, 0);
    if (!e) {
        etxobj_Release(pageObject);
        return -1;
    }
    ClearModeBytes(EtxPageOf(pageObject)->group, body);
    *element = e;
    return 0;
}

}  // namespace etx
