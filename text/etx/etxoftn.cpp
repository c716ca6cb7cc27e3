// Footnotes: creation with their settings and mark font, the automatic marks and their
// numbering, and the footnote area of a page.
#include "etxoftn.h"

#include "etxegf.h"
#include "etxlabel.h"
#include "etxlayp.h"
#include "etxodoc.h"
#include "etxofrm.h"
#include "etxopgh.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace etx {

namespace {

// Both markers, kPropUnset and kPropNotGiven, mean the property has no value; anything else, 0
// included, counts as given.
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// The first of the six free words: bit 0 the notes stand under the text (\ftntj).
constexpr uint32_t kUnderText = 1;

// Gives back all four pieces and clears each slot. The half-made objects of Copy and
// etxoftn_Create come through here too, so any of the four may still be null.
int32_t Release(EtxObject* o) {
    EtxFootnote* n = FootnoteOf(o);
    for (EtxObject** p : {&n->text, &n->document, &n->markFont, &n->mark}) {
        etxobj_Release(*p);
        *p = nullptr;
    }
    return 0;
}

// The text and the document are deep copies, so laying out or marking the copy leaves the source
// note alone; the mark font and the mark are shared by reference. A piece that cannot be copied
// makes the whole copy fail with null.
EtxObject* Copy(const EtxObject* from) {
    EtxObject* c = etxobj_Create(kFootnote, int32_t(sizeof(EtxFootnote)));
    if (!c) return nullptr;
    EtxFootnote* n = FootnoteOf(c);
    const auto* s = static_cast<const EtxFootnote*>(Body(from));
    *n = *s;
    // The struct assignment has just brought over the source's pointers. They are cleared before
    // anything can fail, or releasing a half-made copy would give back pieces the source still
    // holds.
    n->text = n->document = n->markFont = n->mark = nullptr;
    bool ok = true;
    auto copy = [&](EtxObject* src, EtxObject** to) {
        if (!src) return;
        *to = etxobj_Copy(src);
        if (!*to) ok = false;
    };
    copy(s->text, &n->text);
    copy(s->document, &n->document);
    // The font is shared as it is: descriptions are never changed in place.
    n->markFont = etxobj_Clone(s->markFont);
    if (s->mark) n->mark = etxobj_Clone(s->mark);
    if (!ok) {
        etxobj_Release(c);
        return nullptr;
    }
    return c;
}

// A note shows something only when it is automatic (bit 2) and its mark has been made (bit 4, set
// by etxoftn_MakeMark). Until then the routines below answer with an empty box, no text and
// nothing drawn.
EtxObject* ShownMark(EtxObject* o) {
    const EtxFootnote* n = FootnoteOf(o);
    return n && (n->flags & 2u) && (n->flags & 4u) ? n->mark : nullptr;
}

const EtxBox kNoBox{};
const EtxBox* Box(EtxObject* o) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetBox(m) : &kNoBox;
}
void* StdObj(EtxObject* o, int32_t flag, void* reserved) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetStdObj(m, flag, reserved) : nullptr;
}
int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_Render(m, view, layer, target, context, p) : 0;
}
EtxObject* Font(EtxObject* o) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetFont(m) : nullptr;
}
// Without a shown mark the two lengths are left as they were, so a caller presets them, as
// EtxListJoinText does with its n = 0.
const char* Text(EtxObject* o, int16_t* length, int16_t* second) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetText(m, length, second) : nullptr;
}

}  // namespace

// Writes the number into out in the given numbering style, cut to size with its ending zero. A
// style that matches none of the five words, 0 among them, gives decimal digits.
void etxoftn_NumberText(uint16_t style, int32_t number, char* out, int32_t size) {
    if (!out || size < 1) return;
    out[0] = 0;
    static const uint16_t lc = uint16_t(EtxWordToken("ftnnalc")), uc = uint16_t(EtxWordToken("ftnnauc")), rl = uint16_t(EtxWordToken("ftnnrlc")),
                          ru = uint16_t(EtxWordToken("ftnnruc")), chi = uint16_t(EtxWordToken("ftnnchi"));
    // The label makers take 16 bits, so the number is held in 1 to 32767: 0 becomes 1 and 40000
    // becomes 32767.
    const int16_t n = int16_t(std::clamp(number, 1, 32767));
    char* made = style == lc   ? EtxLabelLowerLetters(n)
                 : style == uc ? EtxLabelUpperLetters(n)
                 : style == rl ? EtxLabelLowerRoman(n)
                 : style == ru ? EtxLabelUpperRoman(n)
                 : style == chi ? EtxLabelSymbols(n)
                               : EtxLabelDecimal(n);
    // The label is allocated for the caller and is freed once it is copied out; when none was
    // made, plain digits stand in so that the mark is never empty.
    if (made) {
        std::snprintf(out, size_t(size), "%s", made);
        RMM_Free(made);
    } else {
        std::snprintf(out, size_t(size), "%d", int(n));
    }
}

// Takes a reference to the given text, or starts an empty group. Without a reader state the note
// gets no document, mark font or closing paragraph, and it cannot become automatic.
EtxObject* etxoftn_Create(EtxReaderState* st, EtxObject* text, int32_t automatic) {
    EtxObject* o = etxobj_Create(kFootnote, int32_t(sizeof(EtxFootnote)));
    if (!o) return nullptr;
    EtxFootnote* n = FootnoteOf(o);
    // The pointers must be null before the first step that can fail, because the release looks at
    // all four of them.
    std::memset(n, 0, sizeof *n);
    n->text = text ? etxobj_Clone(text) : etxgroup_Create();
    n->document = st ? EtxDocumentCreate(st) : nullptr;
    if (!n->text || (st && !n->document)) {
        etxobj_Release(o);
        return nullptr;
    }
    static const int32_t chftn = EtxWordProperty("chftn"), super = EtxWordProperty("super"), superWord = EtxWordToken("super"),
                         placement = EtxWordProperty("ftntj"), ftntj = EtxWordToken("ftntj");
    if (st && EtxGetProperty(st, placement) == uint16_t(ftntj)) n->unused[0] |= kUnderText;
    if (st && (automatic || Given(EtxGetProperty(st, chftn)))) {
        // The property is cleared once it is used, so that the next note does not count as
        // automatic because of this one.
        EtxSetProperty(st, chftn, kPropUnset);
        const uint16_t was = EtxGetProperty(st, super);
        EtxSetProperty(st, super, uint16_t(superWord));
        // The font is taken from the slot while super is in force, which makes the mark
        // superscript; the old value goes back right after, so the text that follows keeps its own
        // setting.
        n->markFont = etxobj_Clone(EtxGetSlot(st, 6));
        EtxSetProperty(st, super, was);
        n->flags |= 2u;
    }
    // The note's paragraph: text after its last paragraph mark ends with it.
    EtxObject* last = st ? etxobj_LastChild(n->text) : nullptr;
    // A note without content, or one that ends in something other than a paragraph, gets a closing
    // paragraph with the reader's current settings. If that fails the note is still returned.
    if (st && (!last || last == n->text || last->kind != kParagraph)) {
        int32_t failed = 0;
        if (EtxObject* para = EtxParaCreate(st, &failed, 0))
            if (etxobj_AppendChild(n->text, para) != 0) etxobj_Release(para);
    }
    return o;
}

// Makes the mark of an automatic note once. Bit 4 turns later calls into no-ops, so laying out a
// page again does not use up numbers: with the counter at 3 the first call makes mark 3 and leaves
// 4, and a second call on that note returns 0 with the counter still at 4.
int32_t etxoftn_MakeMark(EtxObject* o, EtxLayoutContext* c) {
    EtxFootnote* n = FootnoteOf(o);
    if (!n || !(n->flags & 2u) || (n->flags & 4u)) return n ? 0 : -1;
    const EtxPageSetup* doc = PageSetupOf(n->document);
    char number[40];
    etxoftn_NumberText(doc ? doc->noteStyle : 0, c ? c->footnoteNumber : 1, number, sizeof number);
    EtxObject* mark = EtxTextRunCreate(number, int32_t(std::strlen(number)), n->markFont, 0);
    if (!mark) return -1;
    // Counted only after the run exists, so a failed mark leaves no hole in the numbering.
    if (c) ++c->footnoteNumber;
    // The mark also leads the note text; the body shows the footnote as it.
    EtxObject* inText = etxobj_Copy(mark);
    EtxObject* first = inText && n->text ? etxobj_FirstChild(n->text) : nullptr;
    while (first && first->kind == kGroup && etxobj_FirstChild(first)) first = etxobj_FirstChild(first);
    // The mark goes before the first object inside the leading nested groups, or into the list
    // itself when it has no child. If neither works only the copy is dropped; the body still gets
    // its mark.
    if (inText && !(first ? etxobj_InsertBefore(first, inText) == 0 : n->text && etxobj_AppendChild(n->text, inText) == 0))
        etxobj_Release(inText);
    etxobj_Release(n->mark);
    n->mark = mark;
    n->flags |= 4u;
    return 0;
}

int32_t etxoftn_Queued(EtxObject* o) {
    const EtxFootnote* n = FootnoteOf(o);
    return n && (n->flags & 1u) ? 1 : 0;
}

void etxoftn_SetQueued(EtxObject* o, int32_t queued) {
    if (EtxFootnote* n = FootnoteOf(o)) n->flags = queued ? (n->flags | 1u) : (n->flags & ~1u);
}

// Turns the queued notes into one frame at the foot of the page. Returns 0 when the area was laid
// out, 1 when there is nothing to show and -1 on failure. The frame goes to the caller through
// area, or is released here when area is null. Once the loop has started the queue ends up empty,
// whatever the result.
int32_t etxoftn_LayoutArea(EtxLayoutContext* c, EtxLayoutState* st, const EtxFramePage* page, EEL_OBJECT* front,
                           EtxObject** area) {
    if (area) *area = nullptr;
    if (!c || !st || !page) return -1;
    if (!c->footnotes) return 1;
    // The notes in the order they were queued, each behind a separator object.
    EtxObject* content = etxgroup_Create();
    if (!content) return -1;
    int32_t markPosition = 0;
    EtxObject* lastNote = nullptr;
    bool underText = false;
    while (EtxFootnoteEntry* e = c->footnotes) {
        c->footnotes = e->next;
        EtxFootnote* n = FootnoteOf(e->footnote);
        if (n && n->text) {
            // The objects are moved out of a copy, so the note keeps its text for another layout.
            EtxObject* copy = etxobj_Copy(n->text);
            EtxObject* separator = copy ? etxobj_Create(kDocument, 0) : nullptr;
            if (separator && etxobj_PrependChild(copy, separator) != 0) etxobj_Release(separator);
            // The note's paragraphs go into the area's list one by one.
            while (EtxObject* k = copy ? etxobj_FirstChild(copy) : nullptr) {
                if (k == copy) break;
                // Each object leaves the copy before it joins the area, so the loop ends when the
                // copy has no children left.
                etxobj_Unlink(k);
                if (etxobj_AppendChild(content, k) != 0) etxobj_Release(k);
            }
            etxobj_Release(copy);
            // The lowest mark decides how far up the area may reach.
            markPosition = std::max(markPosition, e->position);
            lastNote = e->footnote;
            // The last note with text decides the placement for the whole area.
            underText = (n->unused[0] & kUnderText) != 0;
        }
        etxoftn_SetQueued(e->footnote, 0);
        delete e;
    }
    EtxObject* first = etxobj_FirstChild(content);
    if (!first || first == content || !lastNote) {
        etxobj_Release(content);
        return 1;
    }
    EtxObject* frame = etxofrm_Create();
    EtxFrame* f = FrameOf(frame);
    if (!f) {
        etxobj_Release(content);
        return -1;
    }
    static const uint16_t phpg = uint16_t(EtxWordToken("phpg")), pvmrg = uint16_t(EtxWordToken("pvmrg")), pvpara = uint16_t(EtxWordToken("pvpara")),
                          posyb = uint16_t(EtxWordToken("posyb")), posyt = uint16_t(EtxWordToken("posyt"));
    f->width = std::max(1, page->pageWidth);
    const int32_t markY = st->topMargin + markPosition;
    // The room from the lowest mark to the bottom margin, less a gap of 250. With a page height of
    // 15840, both margins 1440 and the mark at 3000, markY is 4440 and the height 9710. It never
    // goes below 0.
    f->height = std::max(0, page->pageHeight - st->bottomMargin - markY - 250);
    f->hReference = phpg;
    f->hAlignment = kPropUnset;
    f->hOffset = 0;
    f->vReference = underText ? pvpara : pvmrg;
    f->vAlignment = underText ? posyt : posyb;
    f->flags = 2u | 4u | 8u | 16u;
    // From here the frame owns the content, so the failure path below releases the frame alone.
    f->content = content;
    f->last = etxobj_LastChild(content);
    const int32_t savedTop = st->paraTop;
    const uint32_t savedStop = st->flags & 4u;
    st->paraTop += 250;
    st->flags &= ~((1u << 11) | 4u);
    st->separatorPos = 0;
    const int32_t laid = EtxFrameLayout(frame, st, front ? 1 : 0);
    // The top and bit 4 are put back before the result is tested, so a failed layout restores them
    // too, and EtxFramePlace already works with the page's own top. Bit 11 stays cleared.
    st->paraTop = savedTop;
    st->flags = (st->flags & ~4u) | savedStop;
    if (laid != 0 || EtxFramePlace(frame, st, page) != 0) {
        etxobj_Release(frame);
        return -1;
    }
    // The area's own float is no obstacle on this page: the notes stand where they stand.
    EtxCtxRemoveFloat(c, frame);
    f->floatRect = nullptr;
    if (front && f->elements) {
        // The frame keeps its own elements; the page gets a copy, moved from the frame's origin to
        // its place on the page in element units.
        EEL_OBJECT* e = EEL_CopyObject(static_cast<EEL_OBJECT*>(f->elements));
        if (e) {
            etxegf_Shift(e, EtxToElement(f->contentX, st->resolution), EtxToElement(f->contentY, st->resolution));
            EEL_AppendObject(front, e);
        }
    }
    if (area) *area = frame;
    else etxobj_Release(frame);
    return 0;
}

void FillFootnoteRoutines(KindRoutines* t) {
    KindRoutines& k = t[kFootnote];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getStdObj = StdObj;
    k.render = Render;
    k.getFont = Font;
    k.getText = Text;
}

}  // namespace etx
