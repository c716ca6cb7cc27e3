// Object list operations over the tree, and the horizontal gap and style properties.
#include "etxolist.h"
#include "etxbidi.h"
#include "etxotab.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxostr.h"
#include "etxotext.h"

#include "os/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace etx {

namespace {

// A null pointer counts as not a list, so the functions below need no null test before this one.
bool IsList(EtxObject* o) { return o && o->kind == kGroup; }

// Loop condition for a walk over siblings: the walk ends at null or when the chain leads back to
// the list itself, so a caller may step with c->next in either case.
EtxObject* Child(EtxObject* list, EtxObject* c) { return c && c != list ? c : nullptr; }

struct Gap {
    EtxBox extent;
};

EtxObject* CopyGap(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kLineLayoutRecord, int32_t(sizeof(Gap)));
    if (c) *static_cast<Gap*>(Body(c)) = *static_cast<const Gap*>(Body(o));
    return c;
}
// The address points into the object's own body, so it is good only while that object lives.
const EtxBox* GapBox(EtxObject* o) { return &static_cast<Gap*>(Body(o))->extent; }

// The size here must match the 12 bytes that EtxStylePropsCreate asks for.
EtxObject* CopyStyleProps(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kLineModuleRecord, 3 * 4);
    if (c) std::memcpy(Body(c), Body(o), 3 * 4);
    return c;
}

}  // namespace

// Sets the entries of two kinds and leaves the rest of the table as it was. Style properties get a
// copy routine but no box routine here.
void FillListRoutines(KindRoutines* t) {
    t[kLineLayoutRecord].copy = CopyGap;
    t[kLineLayoutRecord].getBox = GapBox;
    t[kLineModuleRecord].copy = CopyStyleProps;
}

// The child is taken off the list but not released, so it passes to the caller still alive. Null
// means an empty list or an object that is not a list.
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

// Works one level deep: a nested list gets the same call as any other child, and its members are
// not visited from here.
void EtxListInvalidate(EtxObject* list) {
    if (!IsList(list)) return;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) etxobj_ResetLayout(c);
}

// An argument that is not a list still gives a new empty string, so null tells the caller that the
// string could not be created.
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

// The text is added to what out already holds. The walk begins after root, so the text of root
// itself is not included.
void EtxTreeText(EtxObject* root, std::string* out) {
    if (!root || !out) return;
    for (EtxObject* o = etxobj_WalkNext(root); o; o = etxobj_WalkNext(o)) {
        // A group adds nothing of its own; its text comes from the walk reaching its members.
        if (o->kind == kGroup) continue;
        int16_t n = 0;
        const char* t = etxobj_GetText(o, &n, nullptr);
        if (t && n > 0) out->append(t, size_t(uint16_t(n)));
    }
}

// Treats the children as standing side by side: widths add up, ascent and descent take the
// largest. Children of width 100, ascent 200, descent 50 and width 60, ascent 240, descent 40 give
// 160, 240 and 50. For an object that is not a list, out is cleared before -1 is returned.
int32_t EtxListMeasure(EtxObject* list, EtxBox* out) {
    if (!out) return -1;
    *out = EtxBox{};
    if (!IsList(list)) return -1;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) {
        EtxBox b{};
        // A nested list is measured by recursion, so its whole content counts as one item of this
        // row.
        if (c->kind == kGroup) EtxListMeasure(c, &b);
        else b = *etxobj_GetBox(c);
        out->width += b.width;
        out->width2 += b.width2;
        if (b.ascent > out->ascent) out->ascent = b.ascent;
        if (b.descent > out->descent) out->descent = b.descent;
    }
    return 0;
}

// Looks at direct children, not inside nested lists. The paragraph stays in the list and no
// reference is added for the caller.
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

// The font is released on the failure path too, so the caller must not release it after either
// result.
int32_t EtxListSetFont(EtxObject* list, EtxObject* font) {
    if (!IsList(list)) {
        etxobj_Release(font);
        return -1;
    }
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) {
        if (TextRun* r = TextRunOf(c)) {
            EtxObject* old = r->font;
            // The new reference is taken before the old one is dropped, which keeps the object
            // alive when the run already has this same font.
            r->font = etxobj_Clone(font);
            etxobj_Release(old);
            etxobj_ResetLayout(c);
        } else if (c->kind == kParagraph) {
            // The paragraph does not take over our reference, which is why one release after the
            // loop is enough.
            EtxParaSetMarkFormat(c, font);
        }
    }
    etxobj_Release(font);
    return 0;
}

// The copy goes to the front of the list and the original keeps its place, so the paragraph count
// grows by one. -1 means there was no paragraph or the copy failed.
int32_t EtxListDuplicateFirstParagraph(EtxObject* list) {
    EtxObject* p = EtxListFirstParagraph(list);
    EtxObject* copy = p ? etxobj_Copy(p) : nullptr;
    if (!copy) return -1;
    return etxobj_PrependChild(list, copy);
}

int32_t EtxListInsertMark(EtxObject* list, EtxObject* mark) {
    if (!IsList(list) || !mark) return -1;
    EtxObject* first = etxobj_FirstChild(list);
    // With no child to stand beside, the mark becomes the first one.
    if (!first) return etxobj_AppendChild(list, mark);
    // A leading run of list text keeps its place before the mark.
    TextRun* r = TextRunOf(first);
    // Just the first child is tested: list text, run, paragraph becomes list text, mark, run,
    // paragraph.
    if (r && (r->Flags() & 64)) return etxobj_InsertAfter(first, mark);
    return etxobj_InsertBefore(first, mark);
}

int32_t EtxListContentWidth(EtxObject* list, int32_t* width, const EtxBox* frame, int32_t available) {
    if (!IsList(list) || !width) return -1;
    EtxObject* first = etxobj_FirstChild(list);
    const int32_t paragraphs = EtxListParagraphCount(list);
    // One paragraph takes the available width as it is. Several in a frame take the frame's width
    // less its left and flags fields: 5000, 100 and 100 give 4800. In the remaining cases the
    // first child's width2 is used, or 0 for an empty list.
    if (paragraphs == 1) *width = available;
    else if (paragraphs > 1 && frame) *width = frame->width - frame->left - frame->flags;
    else *width = first ? etxobj_GetBox(first)->width2 : 0;
    return 0;
}

int32_t EtxListHasRightToLeft(EtxObject* list) {
    if (!IsList(list)) return 0;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next)
        if (c->kind == kTextRun && (EtxTextRunDirection(c) & 4)) return 1;
    return 0;
}

namespace {

// A description of the format in the table of the run it came from.
EtxObject* Describe(EtxObject* like, const EtxCharFormat& f) {
    // The object passed as like lends its font table and nothing else; the format comes from f.
    FontDesc* d = FontDescOf(like);
    EtxObject* o = d ? etxofont_Create(&f, d->fontTable, nullptr) : nullptr;
    if (FontDesc* n = FontDescOf(o)) n->colour = f.colour;
    return o;
}

// Measures with the given description and not the run's own font, so that runs can be compared at
// one size. Missing text or a failed measurement gives 0, which callers must test before they
// divide by it.
int32_t RunWidth(EtxObject* desc, EtxObject* run) {
    int32_t n = 0, cs = 0;
    const char* t = EtxTextRunText(run, &n, &cs);
    EtxBox b{};
    return t && etxofont_RunExtent(desc, t, n, &b) == 0 ? b.width2 : 0;
}

// The object must be a text run, since the result of TextRunOf is used directly. The run takes its
// own reference and the caller keeps the one it had.
void SetRunFont(EtxObject* run, EtxObject* desc) {
    TextRun* r = TextRunOf(run);
    EtxObject* old = r->font;
    r->font = etxobj_Clone(desc);
    etxobj_Release(old);
    etxobj_ResetLayout(run);
}

}  // namespace

// The font size is derived from the box height and the horizontal scale from its width, in that
// order, because the widths are measured at the final size.
int32_t EtxListFitShapeText(EtxObject* list, EtxShapeText* shape) {
    if (!IsList(list) || !shape) return -1;
    EtxObject* first = etxobj_FirstChild(list);
    if (!first) return -1;
    int32_t lines = EtxListParagraphCount(list);
    EtxObject* last = etxobj_LastChild(list);
    if (last && last->kind != kParagraph && EtxListDuplicateFirstParagraph(list) == 0) lines = 1;
    // The height is divided by this count further down, so it must not be zero.
    if (lines < 1) lines = 1;
    shape->lineCount = uint16_t(lines);
    // Turns the shape's numbering into the paragraph's: centred 1 becomes 2, left 2 becomes 0,
    // right 3 becomes 1 and word-justified 5 becomes 3. Stretched and letter-justified text falls
    // to 2, the same as centred.
    const int32_t alignment = shape->alignment == 1 ? 2 : shape->alignment == 2 ? 0 : shape->alignment == 3 ? 1
                            : shape->alignment == 5 ? 3 : 2;
    for (EtxObject* c = etxobj_FirstChild(list); Child(list, c); c = c->next) {
        EtxParagraph* p = ParagraphOf(c);
        if (!p || !p->format) continue;
        // The alignment is written to a copy, so another holder of the same format object does not
        // see the change.
        EtxObject* copy = etxobj_Copy(p->format);
        if (!copy) continue;
        ParaFormatObjectOf(copy)->format.alignment = alignment;
        etxobj_Release(p->format);
        p->format = copy;
    }
    // Read again because the duplicated paragraph may now stand in front of the earlier first
    // child.
    first = etxobj_FirstChild(list);
    EtxObject* like = etxobj_GetFont(first);
    const EtxCharFormat* from = etxofont_Format(like);
    if (!from) return -1;
    EtxCharFormat f{};
    f.charset = from->charset;
    // The shape's colour in stored form: red and blue exchanged, black and white swapped.
    uint32_t c = shape->filled ? shape->fillColour : shape->lineColour;
    // Green and the top byte stay where they are: 0x112233 becomes 0x332211.
    c = (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
    // The comparison covers the top byte as well, so 0xFF000000 does not count as black.
    c = c == 0 ? 0xFFFFFF : c == 0xFFFFFF ? 0 : c;
    f.colour = c;
    if (shape->fontName && shape->fontNameBytes > 0) {
        const auto* bytes = static_cast<const uint8_t*>(shape->fontName);
        std::string face;
        if (shape->fontNameBytes >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            std::u16string wide;
            // Pairs are read low byte first, so FF FE 41 00 gives "A". A single byte left over at
            // the end is ignored.
            for (int32_t i = 2; i + 1 < shape->fontNameBytes; i += 2) {
                const char16_t u = char16_t(bytes[i] | bytes[i + 1] << 8);
                if (u == 0) break;
                wide += u;
            }
            // The conversion depends on the charset, which therefore has to be set before the name
            // is read.
            face = os::text::FromUtf16(uint32_t(EtxCodePageOfCharset(f.charset)), wide);
        } else {
            face.assign(reinterpret_cast<const char*>(bytes), size_t(shape->fontNameBytes));
            face.resize(std::strlen(face.c_str()));
        }
        if (face.size() > 80) face.resize(80);
        // The format was zeroed at the start, so the last byte of faceName remains 0 and a
        // shortened name is still terminated.
        std::strncpy(f.faceName, face.c_str(), sizeof f.faceName - 1);
    }
    if (shape->bold) f.styleFlags |= 1u << 8;
    if (shape->italic) f.styleFlags |= 1u << 10;
    if (shape->shadow) f.styleFlags |= 1u << 3;
    if (shape->smallCaps) f.styleFlags |= 1u << 2;
    if (shape->strike) f.styleFlags |= 1u << 12;
    f.styleFlags |= 1u << 11;  // outlined
    f.underline = shape->underline;
    f.pitchFamily = 16;
    // A trial size: the metrics are taken at 400 and the real size is worked out from them in
    // proportion.
    f.sizeTwips = 400;
    f.scaleX = 1.0f;
    f.fillStyle = 1;
    f.fillColour = 0xFFFFFF;
    f.fontNumber = f.colourIndex = f.shading = kPropUnset;
    f.patternColour = f.backgroundColour = kPropUnset;
    f.border.flags = 1;
    // Right-to-left runs are drawn in display order in a shape.
    for (EtxObject* o = etxobj_FirstChild(list); Child(list, o); o = o->next) {
        if (o->kind != kTextRun || !(EtxTextRunDirection(o) & 4)) continue;
        int32_t n = 0, cs = 0;
        const char* t = EtxTextRunText(o, &n, &cs);
        if (!t || n <= 0) continue;
        // The reordering works in place, so it is done on a copy and then written back over the
        // same n characters.
        std::string shown(t, size_t(n));
        EtxTextReOrderRtoL(shown.data(), n, cs);
        EtxTextRunReplace(o, 0, n, shown.data(), n);
    }
    if (shape->vertical) {
        // Starting at 1 keeps the division below valid when no run has text. A height of 2400 with
        // runs of 4 and 6 characters gives a size of 400.
        int32_t most = 1;
        for (EtxObject* o = etxobj_FirstChild(list); Child(list, o); o = o->next) {
            int32_t n = 0, cs = 0;
            if (EtxTextRunText(o, &n, &cs) && n > most) most = n;
        }
        f.sizeTwips = shape->height / most;
        EtxObject* d = Describe(like, f);
        if (!d) return -1;
        return EtxListSetFont(list, d);
    }
    EtxObject* d = Describe(like, f);
    const FNT_FontSize* m = d ? etxofont_Metrics(d) : nullptr;
    if (!m) {
        etxobj_Release(d);
        return -1;
    }
    const int32_t lineHeight = m->v[1] + m->v[2] + (lines > 1 ? m->v[3] : 0);
    // With a line height of 500 at the trial size, a box height of 2000 and two lines, the size
    // becomes 400 * 2000 / 500 / 2 = 800. The product is formed in double so that it cannot
    // overflow 32 bits.
    if (lineHeight > 0) f.sizeTwips = int32_t(double(f.sizeTwips) * shape->height / lineHeight / lines);
    // A description does not follow later changes to f, so it is built anew after the size or
    // scale changes.
    etxobj_Release(d);
    d = Describe(like, f);
    if (!d) return -1;
    int32_t widest = 0;
    for (EtxObject* o = etxobj_FirstChild(list); Child(list, o); o = o->next)
        if (o->kind == kTextRun) widest = std::max(widest, RunWidth(d, o));
    if (lines == 1 || (shape->alignment != 0 && shape->alignment != 4)) {
        // One scale serves the whole list, chosen so that the widest run fills the box. With a box
        // of 6000 and a widest run of 4000 it is 1.5, and a run of 2000 takes up 3000.
        if (widest > 0) f.scaleX = float(double(shape->width) / widest);
        etxobj_Release(d);
        d = Describe(like, f);
        return d ? EtxListSetFont(list, d) : -1;
    }
    EtxObject* previous = nullptr;
    for (EtxObject* o = etxobj_FirstChild(list); Child(list, o); o = o->next) {
        // A paragraph mark takes the description of the run before it. One that comes before the
        // first described run keeps its format.
        if (o->kind == kParagraph && previous) {
            EtxParaSetMarkFormat(o, previous);
            continue;
        }
        if (o->kind != kTextRun) continue;
        const int32_t w = RunWidth(d, o);
        int32_t n = 0, cs = 0;
        EtxTextRunText(o, &n, &cs);
        EtxCharFormat own = f;
        if (shape->alignment == 4) {
            own.scaleX = widest > 0 ? float(double(shape->width) / widest) : 1.0f;
            // Letter-justified runs share the scale of the widest, and the space left is spread
            // over the characters. For a box of 6000, a widest run of 4000 and a run of 2000 with
            // 10 characters, the scale is 1.5 and the spacing (6000 - 3000) / 10 = 300.
            own.spacingTwips = n > 0 ? int32_t((shape->width - own.scaleX * w) / n) : 0;
        } else {
            // A stretched run is scaled by itself: 2000 in a box of 6000 gives 3.0.
            own.scaleX = w > 0 ? float(double(shape->width) / w) : 1.0f;
            own.spacingTwips = 0;
        }
        EtxObject* copy = Describe(like, own);
        if (!copy) continue;
        SetRunFont(o, copy);
        etxobj_Release(previous);
        // The reference from Describe moves to previous, and is dropped when the next run replaces
        // it or after the loop.
        previous = copy;
    }
    etxobj_Release(previous);
    etxobj_Release(d);
    return 0;
}

// The width goes into both width fields, so EtxListMeasure counts the gap in both sums. The height
// lies wholly above the baseline, as ascent.
EtxObject* EtxGapCreate(int32_t width, int32_t height) {
    EtxObject* o = etxobj_Create(kLineLayoutRecord, int32_t(sizeof(Gap)));
    if (!o) return nullptr;
    Gap* g = static_cast<Gap*>(Body(o));
    g->extent.width = g->extent.width2 = width;
    g->extent.ascent = height;
    return o;
}

// Without words the object is still created, and its body stays as etxobj_Create left it.
EtxObject* EtxStylePropsCreate(const uint32_t words[3]) {
    EtxObject* o = etxobj_Create(kLineModuleRecord, 3 * 4);
    if (o && words) std::memcpy(Body(o), words, 3 * 4);
    return o;
}

}  // namespace etx
