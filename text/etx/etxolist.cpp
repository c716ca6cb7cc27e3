// Object list operations over the tree, and the horizontal gap and style properties.
#include "etxolist.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxostr.h"
#include "etxotext.h"

#include <cstring>
#include <string>

namespace etx {

namespace {

bool IsList(EtxObject* o) { return o && o->kind == kGroup; }

// Siblings form a ring that ends at the list itself, so a walk stops at null or at the list. The
// loops below use this as their condition.
EtxObject* Child(EtxObject* list, EtxObject* c) { return c && c != list ? c : nullptr; }

struct Gap {
    EtxBox extent;
};

EtxObject* CopyGap(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kLineLayoutRecord, int32_t(sizeof(Gap)));
    if (c) *static_cast<Gap*>(Body(c)) = *static_cast<const Gap*>(Body(o));
    return c;
}
// Points into the gap's own body, so it is valid only as long as the gap lives.
const EtxBox* GapBox(EtxObject* o) { return &static_cast<Gap*>(Body(o))->extent; }

EtxObject* CopyStyleProps(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kLineModuleRecord, 3 * 4);
    if (c) std::memcpy(Body(c), Body(o), 3 * 4);
    return c;
}

}  // namespace

void FillListRoutines(KindRoutines* t) {
    t[kLineLayoutRecord].copy = CopyGap;
    t[kLineLayoutRecord].getBox = GapBox;
    t[kLineModuleRecord].copy = CopyStyleProps;
}

// Takes the first child out of the list without releasing it: the caller now holds it. Null when
// the object is not a group or has no child.
EtxObject* EtxListDetachFirst(EtxObject* list) {
    EtxObject* c = IsList(list) ? etxobj_FirstChild(list) : nullptr;
    if (c) etxobj_Unlink(c);
    return c;
}

EtxObject* EtxListDetachLast(EtxObject* list) {
    EtxObject* c = IsList(list) ? etxobj_LastChild(list) : nullptr;
    if (c) etxobj_Unlink(c);
    return c;
}

// Resets the direct children only; what lies deeper is left to each child's own reset.
void EtxListInvalidate(EtxObject* list) {
    if (!IsList(list)) return;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) etxobj_ResetLayout(c);
}

// Returns a new string that the caller owns. It is empty when the object is not a group, and null
// only when the string itself could not be made.
EtxObject* EtxListJoinText(EtxObject* list) {
    EtxObject* s = EtxStringCreateText(nullptr, 0);
    if (!s || !IsList(list)) return s;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) {
        int16_t n = 0;
        const char* t = etxobj_GetText(c, &n, nullptr);
        // At the 16-bit limit the text so far is the answer.
        if (t && n > 0 && EtxStringAppend(s, t, n) != 0) break;
    }
    return s;
}

// Appends to what out already holds, in the order of the tree walk. Groups are passed over because
// the walk reaches their contents by itself.
void EtxTreeText(EtxObject* root, std::string* out) {
    if (!root || !out) return;
    for (EtxObject* o = etxobj_WalkNext(root); o; o = etxobj_WalkNext(o)) {
        if (o->kind == kGroup) continue;
        int16_t n = 0;
        const char* t = etxobj_GetText(o, &n, nullptr);
        if (t && n > 0) out->append(t, size_t(uint16_t(n)));
    }
}

// Lays the children side by side: widths add up, while ascent and descent take the largest.
// Children of width 100, ascent 20, descent 5 and width 50, ascent 12, descent 8 give width 150,
// ascent 20 and descent 8. Both heights start at 0, so a negative one has no effect.
int32_t EtxListMeasure(EtxObject* list, EtxBox* out) {
    if (!out) return -1;
    *out = EtxBox{};
    if (!IsList(list)) return -1;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) {
        EtxBox b{};
        // A nested group is measured through its own children; an empty one adds nothing.
        if (c->kind == kGroup) EtxListMeasure(c, &b);
        else b = *etxobj_GetBox(c);
        out->width += b.width;
        out->width2 += b.width2;
        if (b.ascent > out->ascent) out->ascent = b.ascent;
        if (b.descent > out->descent) out->descent = b.descent;
    }
    return 0;
}

// Looks at direct children only, so a paragraph inside a nested group is not found.
// EtxListParagraphCount counts by the same rule.
EtxObject* EtxListFirstParagraph(EtxObject* list) {
    if (!IsList(list)) return nullptr;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next)
        if (c->kind == kParagraph) return c;
    return nullptr;
}

int32_t EtxListParagraphCount(EtxObject* list) {
    int32_t n = 0;
    if (!IsList(list)) return 0;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next)
        if (c->kind == kParagraph) ++n;
    return n;
}

// Uses up the caller's reference to font on both paths, also when the object is not a group. Only
// direct runs and paragraph marks change; nested groups keep their fonts.
int32_t EtxListSetFont(EtxObject* list, EtxObject* font) {
    if (!IsList(list)) {
        etxobj_Release(font);
        return -1;
    }
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) {
        if (TextRun* r = TextRunOf(c)) {
            EtxObject* old = r->font;
            // The new reference is taken before the old one is given back, so a run that already
            // has this very font does not lose it in between.
            r->font = etxobj_Clone(font);
            etxobj_Release(old);
            // The run was measured with the old font, so its stored layout no longer holds.
            etxobj_ResetLayout(c);
        } else if (c->kind == kParagraph) {
            EtxParaSetMarkFormat(c, font);
        }
    }
    etxobj_Release(font);
    return 0;
}

// The copy goes to the very front of the list, ahead of anything before the first paragraph.
// Returns -1 when there is no direct paragraph or it cannot be copied.
int32_t EtxListDuplicateFirstParagraph(EtxObject* list) {
    EtxObject* p = EtxListFirstParagraph(list);
    EtxObject* copy = p ? etxobj_Copy(p) : nullptr;
    if (!copy) return -1;
    return etxobj_PrependChild(list, copy);
}

int32_t EtxListInsertMark(EtxObject* list, EtxObject* mark) {
    if (!IsList(list) || !mark) return -1;
    EtxObject* first = etxobj_FirstChild(list);
    if (!first) return etxobj_AppendChild(list, mark);
    // A leading run of list text keeps its place before the mark.
    TextRun* r = TextRunOf(first);
    if (r && (r->flags & 64)) return etxobj_InsertAfter(first, mark);
    return etxobj_InsertBefore(first, mark);
}

// The number of direct paragraphs chooses the width: exactly one takes the available width,
// several take what the frame box leaves, and otherwise, as with several but no frame, the first
// child's width2 counts, or 0 for an empty list.
int32_t EtxListContentWidth(EtxObject* list, int32_t* width, const EtxBox* frame, int32_t available) {
    if (!IsList(list) || !width) return -1;
    EtxObject* first = etxobj_FirstChild(list);
    const int32_t paragraphs = EtxListParagraphCount(list);
    if (paragraphs == 1) *width = available;
    else if (paragraphs > 1 && frame) *width = frame->width - frame->left - frame->flags;
    else *width = first ? etxobj_GetBox(first)->width2 : 0;
    return 0;
}

// One direct text run with bit 4 in its direction is enough; runs inside nested groups are not
// looked at.
int32_t EtxListHasRightToLeft(EtxObject* list) {
    if (!IsList(list)) return 0;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next)
        if (c->kind == kTextRun && (EtxTextRunDirection(c) & 4)) return 1;
    return 0;
}

// A gap takes up space and draws nothing of its own. The whole height goes into the ascent, so it
// stands on the baseline, and both widths are equal.
EtxObject* EtxGapCreate(int32_t width, int32_t height) {
    EtxObject* o = etxobj_Create(kLineLayoutRecord, int32_t(sizeof(Gap)));
    if (!o) return nullptr;
    Gap* g = static_cast<Gap*>(Body(o));
    g->extent.width = g->extent.width2 = width;
    g->extent.ascent = height;
    return o;
}

EtxObject* EtxStylePropsCreate(const uint32_t words[3]) {
    EtxObject* o = etxobj_Create(kLineModuleRecord, 3 * 4);
    if (o && words) std::memcpy(Body(o), words, 3 * 4);
    return o;
}

}  // namespace etx
