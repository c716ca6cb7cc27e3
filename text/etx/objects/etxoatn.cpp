// Annotations, bookmarks and blocks: the prefix grammar of annotation texts, the elements
// the three kinds build, and a block's content laid out on its own.
#include "etxoatn.h"
#include "etxegf.h"
#include "etxlayp.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxostr.h"
#include "etxotbl.h"
#include "etxsub.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace etx {

namespace {

// Shared by every annotation: etxoatn_Build reads it while parsing, so a new prefix shows in an
// annotation already built only after its layout is reset.
std::string g_prefix;

// The three accessors give null for any other kind. The slot routines below use the result
// unchecked, since each is registered only for its own kind.
EtxAnnotation* A(EtxObject* o) { return o && o->kind == kAnnotation ? static_cast<EtxAnnotation*>(Body(o)) : nullptr; }
EtxBookmark* Bk(EtxObject* o) { return o && o->kind == kBookmark ? static_cast<EtxBookmark*>(Body(o)) : nullptr; }
EtxBlock* Bl(EtxObject* o) { return o && o->kind == kBlock ? static_cast<EtxBlock*>(Body(o)) : nullptr; }

// Takes the pointer by reference and nulls it, so a rebuild or a second release finds nothing left
// to destroy.
void Destroy(EEL_OBJECT*& e) {
    if (e) EEL_DestroyObject(e);
    e = nullptr;
}

// Clamps before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536.
int16_t Len(int32_t n) { return int16_t(std::clamp(n, 0, 32767)); }

// Starts at the parent, so the content does not count as inside itself.
bool Inside(EtxObject* o, EtxObject* content) {
    for (EtxObject* up = o ? etxobj_Parent(o) : nullptr; up; up = etxobj_Parent(up))
        if (up == content) return true;
    return false;
}

// The content's text in document order and the character format of the last object with one.
std::string Collect(EtxObject* content, EtxObject** format) {
    std::string out;
    *format = nullptr;
    if (!content) return out;
    // The walk does not stop at the end of the content's subtree by itself; the Inside test ends
    // it at the first object beyond.
    for (EtxObject* o = etxobj_FirstChild(content); o && Inside(o, content); o = etxobj_WalkNext(o)) {
        int16_t n = 0, second = 0;
        if (const char* t = etxobj_GetText(o, &n, &second); t && n > 0) out.append(t, size_t(n));
        if (EtxObject* f = etxobj_GetFont(o)) *format = f;
    }
    return out;
}

// --- annotation slots
int32_t AtnRelease(EtxObject* o) {
    EtxAnnotation* a = A(o);
    for (EtxObject*& f : a->formats) etxobj_Release(f);
    etxobj_Release(a->content);
    Destroy(a->element);
    RMM_Free(a->textCopy);
    a->textCopy = nullptr;
    return 0;
}

EtxObject* AtnCopy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kAnnotation, int32_t(sizeof(EtxAnnotation)));
    if (!c) return nullptr;
    EtxAnnotation* a = A(c);
    *a = *static_cast<const EtxAnnotation*>(Body(o));
    // The assignment above left both annotations holding the same pointers. The clones give this
    // one references of its own, so that each side can release what it holds.
    for (EtxObject* f : a->formats) etxobj_Clone(f);
    etxobj_Clone(a->content);
    a->element = a->element ? EEL_CopyObject(a->element) : nullptr;
    // The parsed words point into the source's copy: a copy builds again.
    a->textCopy = nullptr;
    a->parsed = EtxAnnotationText{};
    a->flags &= ~1u;
    Destroy(a->element);
    return c;
}

const EtxBox* AtnBox(EtxObject* o) {
    // Build empties the box and puts nothing in it, so a freshly built annotation measures as
    // empty whatever its element looks like.
    etxoatn_Build(o);
    return &A(o)->box;
}

int32_t AtnRender(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxAnnotation* a = A(o);
    if (!(a->flags & 1)) etxoatn_Build(o);
    if (!a->element) return 0;
    return etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                              static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), a->element, p);
}

void* AtnStdObj(EtxObject* o, int32_t, void*) {
    EtxAnnotation* a = A(o);
    if (!(a->flags & 1)) etxoatn_Build(o);
    // The element still belongs to the annotation, and the next rebuild destroys it.
    return a->element;
}

// Only the built bit goes. The old element and text copy stay until the next Build, which frees
// them before making new ones.
void AtnReset(EtxObject* o) { A(o)->flags &= ~1u; }

// --- bookmark slots
int32_t BkRelease(EtxObject* o) {
    EtxBookmark* b = Bk(o);
    etxobj_Release(b->name);
    Destroy(b->label);
    return 0;
}

EtxObject* BkCopy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kBookmark, int32_t(sizeof(EtxBookmark)));
    if (!c) return nullptr;
    EtxBookmark* b = Bk(c);
    *b = *static_cast<const EtxBookmark*>(Body(o));
    // As with annotations, the name is shared through a new reference but the label is duplicated,
    // because each bookmark destroys its own.
    etxobj_Clone(b->name);
    b->label = b->label ? EEL_CopyObject(b->label) : nullptr;
    return c;
}

EEL_OBJECT* BkLabel(EtxObject* o) {
    EtxBookmark* b = Bk(o);
    // The label is made on first use and kept until release. There is no built bit, so a name that
    // gave no label is tried again on each call.
    if (!b->label && b->name) {
        int16_t n = 0, second = 0;
        const char* t = etxobj_GetText(b->name, &n, &second);
        // The comma keeps both assignments under the if: the fallback text comes without a length,
        // so it is measured here, and n is 0 when there is no text at all.
        if (!t) t = EtxStringText(b->name), n = t ? Len(int32_t(std::strlen(t))) : 0;
        if (t && n > 0) b->label = etxegf_NewLabel(t, n);
    }
    return b->label;
}

int32_t BkRender(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EEL_OBJECT* l = BkLabel(o);
    return l ? etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                                  static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), l, p)
             : 0;
}

void* BkStdObj(EtxObject* o, int32_t, void*) { return BkLabel(o); }

// --- block slots
int32_t BlRelease(EtxObject* o) {
    EtxBlock* b = Bl(o);
    Destroy(b->element);
    etxobj_Release(b->content);
    return 0;
}

EtxObject* BlCopy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kBlock, int32_t(sizeof(EtxBlock)));
    if (!c) return nullptr;
    EtxBlock* b = Bl(c);
    *b = *static_cast<const EtxBlock*>(Body(o));
    etxobj_Clone(b->content);
    // Flags and box came over with the assignment, so a copy of a laid-out block can be drawn
    // without another layout.
    b->element = b->element ? EEL_CopyObject(b->element) : nullptr;
    return c;
}

// Unlike an annotation, a block is not laid out on demand, because the width is known only to the
// caller of etxobloc_Layout. Until that has succeeded the box says nothing about the content.
const EtxBox* BlBox(EtxObject* o) { return &Bl(o)->box; }

int32_t BlRender(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxBlock* b = Bl(o);
    // A block laid out with makeElement 0 has its bit set but no element, so it can be measured
    // yet draws nothing.
    if (!(b->flags & 1) || !b->element) return 0;
    return etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                              static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), b->element, p);
}

void* BlStdObj(EtxObject* o, int32_t, void*) { return Bl(o)->element; }

void BlReset(EtxObject* o) {
    EtxBlock* b = Bl(o);
    // The content's own layouts are dropped too. The block's element stays until the next
    // etxobloc_Layout, but BlRender no longer draws it.
    if (b->content) etxobj_ResetLayout(b->content);
    b->flags &= ~1u;
}

}  // namespace

// Tries the prefixed forms first and falls back to plain text. With prefix "@@", "@@<'Name", a
// line break and "more" give marker 1, form 1, text "Name" of length 4 and rest "more"; "@@#12"
// gives marker 2, form 0 and number 12.
void etxoatn_Parse(const char* t, int32_t n, const char* prefix, int32_t p, EtxAnnotationText* out) {
    *out = EtxAnnotationText{};
    if (!t || n < 0) n = 0;
    if (!prefix) p = 0;
    const char* whole = t;
    const int32_t wholeLength = n;
    bool prefixed = false;
    // The comparison is strict, so a text that is nothing but the prefix counts as plain text. A
    // prefix length of 0 matches every text that is not empty.
    if (n > p && p >= 0 && std::memcmp(t, prefix, size_t(p)) == 0) {
        prefixed = true;
        t += p;
        n -= p;
        out->marker = 2;
        if (n > 0 && (*t == '.' || *t == '<' || *t == '>')) {
            out->marker = *t == '.' ? 0 : *t == '<' ? 1 : 2;
            ++t;
            --n;
        }
    }
    if (prefixed) {
        int32_t line = 0;
        while (line < n && t[line] != 0 && t[line] != '\n' && t[line] != '\r') ++line;
        // All line breaks in a row are skipped, so blank lines between the first line and the rest
        // are lost.
        int32_t rest = line;
        while (rest < n && (t[rest] == '\r' || t[rest] == '\n')) ++rest;
        out->rest = t + rest;
        out->restLength = Len(n - rest);
        // Unsigned on purpose: where char is signed, code 146 would read as -110 and never match.
        const uint8_t first = line > 0 ? uint8_t(t[0]) : 0;
        if (first == 39 || first == 146) {
            out->form = 1;
            out->text = t + 1;
            out->length = Len(line - 1);
            return;
        }
        if (first == '#') {
            out->form = 0;
            // The string copy ends the digits at the line's end, since `t` need not be terminated.
            // Without digits the number is 0.
            out->number = int16_t(std::atoi(std::string(t + 1, size_t(line - 1)).c_str()));
            return;
        }
        // Prefixed, but neither a quoted name nor a number: what was noted is undone, and the text
        // is shown whole, prefix included.
        out->rest = nullptr;
        out->restLength = 0;
        out->marker = 0;
    }
    out->form = 2;
    // Text of nothing but spaces, tabs and line breaks leaves `text` null and the length 0, so
    // Build makes no element for it.
    bool blank = true;
    for (int32_t i = 0; i < wholeLength && blank; ++i)
        blank = whole[i] == '\r' || whole[i] == '\n' || whole[i] == ' ' || whole[i] == '\t';
    if (wholeLength == 0 || blank) return;
    out->text = whole;
    out->length = Len(wholeLength);
}

void etxoatn_SetPrefix(const char* prefix) { g_prefix = prefix ? prefix : ""; }

EtxObject* etxoatn_Create(EtxObject* format0, EtxObject* format1, EtxObject* content, uint16_t number,
                          uint16_t value) {
    EtxObject* o = etxobj_Create(kAnnotation, int32_t(sizeof(EtxAnnotation)));
    // On failure nothing has been taken over, so the caller still holds its reference to
    // `content`.
    if (!o) return nullptr;
    EtxAnnotation* a = A(o);
    a->formats[0] = etxobj_Clone(format0);
    a->formats[1] = etxobj_Clone(format1);
    a->content = content;
    a->number = number;
    a->value = value;
    return o;
}

// Returns 0 even when no element comes out; -1 means only that the object is not an annotation.
// Callers have to test the element itself.
int32_t etxoatn_Build(EtxObject* o) {
    EtxAnnotation* a = A(o);
    if (!a) return -1;
    if (a->flags & 1) return 0;
    a->box = EtxBox{};
    Destroy(a->element);
    RMM_Free(a->textCopy);
    a->textCopy = nullptr;
    EtxObject* format = nullptr;
    const std::string text = Collect(a->content, &format);
    const EtxCharFormat* cf = format ? etxofont_Format(format) : nullptr;
    EEL_MEAS height{}, width{};
    if (cf) {
        // Width is two thirds of the height: 240 twips high gives 160 wide. The inch defaults
        // below keep the same ratio.
        height = {MPL_UNIT_TWIPS, 0, double(cf->sizeTwips)};
        width = {MPL_UNIT_TWIPS, 0, double(cf->sizeTwips * 2 / 3)};
    } else {
        height = {MPL_UNIT_INCH, 0, 0.3};
        width = {MPL_UNIT_INCH, 0, 0.2};
    }
    // The parsed pointers have to outlive the local string, so they point into this copy, which
    // lives as long as the build does.
    a->textCopy = static_cast<char*>(RMM_AllocName(text.size() + 1, 1, "etxoatn.c", __LINE__));
    if (a->textCopy) {
        std::memcpy(a->textCopy, text.data(), text.size());
        a->textCopy[text.size()] = 0;
        etxoatn_Parse(a->textCopy, int32_t(text.size()), g_prefix.c_str(), int32_t(g_prefix.size()), &a->parsed);
    }
    const EtxAnnotationText& t = a->parsed;
    // `parsed` is refreshed only when the copy was made; without one it may still hold pointers
    // from an earlier build, hence the textCopy test in both branches.
    if (a->textCopy && (t.form == 0 || t.form == 1)) {
        EEL_OBJECT* visual = nullptr;
        if (t.form == 0) visual = etxegf_NewIcon(t.number);
        else if (cf && t.length > 0) visual = etxegf_NewTextPiece(t.text, t.length, &height, &width, cf, 0xFFFFFF);
        if (visual) {
            // An empty rest still names the hotspot.
            const char* rest = t.restLength > 0 ? t.rest : "";
            a->element = etxegf_NewHotspotGroup(visual, rest, std::max<int32_t>(1, t.restLength), 0, a->number);
            // The group owns the visual once it exists; only when it could not be made is the
            // visual destroyed here.
            if (!a->element) EEL_DestroyObject(visual);
        }
    } else if (a->textCopy && t.length > 0) {
        a->element = etxegf_NewAnnotation(t.text, t.length, &height, &width, cf);
    }
    // Set even when no element was made, so a blank annotation is not parsed again at each draw.
    a->flags |= 1;
    return 0;
}

EEL_OBJECT* etxoatn_Element(EtxObject* o) {
    EtxAnnotation* a = A(o);
    if (!a) return nullptr;
    etxoatn_Build(o);
    return a->element;
}

EtxObject* etxobkmk_Create(uint16_t value, EtxObject* name) {
    EtxObject* o = etxobj_Create(kBookmark, int32_t(sizeof(EtxBookmark)));
    if (!o) return nullptr;
    // The name's reference is taken over as it is, not cloned, and BkRelease gives it up.
    // etxobloc_Create does the same with its content.
    Bk(o)->value = value;
    Bk(o)->name = name;
    return o;
}

EtxObject* etxobloc_Create(EtxObject* content) {
    EtxObject* o = etxobj_Create(kBlock, int32_t(sizeof(EtxBlock)));
    if (!o) return nullptr;
    Bl(o)->content = content;
    return o;
}

int32_t etxobloc_SetParams(EtxObject* o, const void* params) {
    EtxBlock* b = Bl(o);
    if (!b || !params) return -1;
    // Setting equal parameters keeps the layout. `params` must point to at least kBlockParamBytes
    // readable bytes.
    if (std::memcmp(b->params, params, kBlockParamBytes) != 0) {
        b->flags &= ~1u;
        std::memcpy(b->params, params, kBlockParamBytes);
    }
    return 0;
}

int32_t etxobloc_LaidOut(EtxObject* o) {
    EtxBlock* b = Bl(o);
    return b && (b->flags & 1) ? 1 : 0;
}

namespace {

// A range that stands in a table starts the table, laid out row by row as the body's is.
bool StartsTable(const EtxParaRange* r) {
    return r->end && (r->end->kind == kTableCell || r->end->kind == kTableRow ||
                      (r->end->kind == kParagraph && EtxParaInTable(r->paragraph)));
}

}  // namespace

int32_t etxobloc_Layout(EtxObject* o, int32_t width, int16_t resolution, int32_t makeElement) {
    EtxBlock* b = Bl(o);
    if (!b) return -1;
    // Old results go first, so a layout that fails leaves the block marked as not laid out, with
    // no element and an empty box.
    b->flags &= ~1u;
    Destroy(b->element);
    b->box = EtxBox{};
    EtxObject* first = b->content ? etxobj_FirstChild(b->content) : nullptr;
    if (!first) return -1;
    EtxLayoutContext* c = EtxLayoutContextCreate(first, resolution > 0 ? resolution : 1);
    if (!c) return -1;
    // Without a group the same loop runs and only measures: no elements are asked for, and `place`
    // has nothing to merge.
    EEL_OBJECT* group = makeElement ? etxegf_NewGroup(0) : nullptr;
    if (group) EEL_InitMer(&group->u.group.mer);
    int32_t used = 0, widest = 0, status = 0;
    EtxParaRange* r = EtxParaRangeCreate(first, nullptr, nullptr, 0);
    // The room below: no block is cut, and row and cell arithmetic stays clear of overflow.
    constexpr int32_t kRoom = 0x3FFFFFFF;
    // Moves a piece down by the height used so far, so it has to run before `used` grows by that
    // piece.
    auto place = [&](EEL_OBJECT* g) {
        if (!g) return;
        etxegf_Shift(g, 0, EtxToElement(used, c->state.resolution));
        etxegf_MergeInto(group, g, 0);
    };
    // Ends when the ranges run out or the walk leaves the content.
    for (int32_t guard = 0; r && r != kNoRange && guard < 100000 && Inside(r->first, b->content); ++guard) {
        c->state.currentY = used;
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        if (EtxTableWalker* t = StartsTable(r) ? EtxTableCreate(r->first, c) : nullptr) {
            // Kept apart because `r` is released before the new range is made from this object.
            EtxObject* const start = r->first;
            // Header rows alone are laid out too: the first call places them.
            for (int32_t rows = 0; status == 0; ++rows) {
                c->state.currentY = used;
                e = EtxBox{};
                g = nullptr;
                const int32_t s = EtxTableLayout(t, std::max(1, width), kRoom - used, &e, &c->state, group ? &g : nullptr);
                place(g);
                // A table row takes ascent plus descent, while a paragraph further down adds its
                // ascent alone. Negative heights count as 0.
                used += std::max(0, e.ascent + e.descent);
                widest = std::max(widest, e.width);
                const EtxRowLayout* before = t->current;
                if (s == 0) EtxTableAdvance(t);
                // Tested before the check for a stuck row, so that a finished table is not taken
                // for one.
                if (s == 0 && EtxTableExhausted(t)) break;
                // A row that does not move on would be laid out forever.
                if (s != 0 || t->current == before || rows >= 100000) status = -1;
            }
            // Read before the walker that holds it is released.
            EtxObject* const last = t->lastRow;
            EtxTableRelease(t);
            if (status != 0) break;
            // The walk goes on after the table's last row.
            EtxParaRangeRelease(r);
            r = EtxParaRangeCreate(start, last, nullptr, 0);
            if (!r) break;
            r = EtxParaRangeNext(r, nullptr, nullptr, 0);
            continue;
        }
        const int32_t s = EtxParaLayout(r, std::max(1, width), 0x7FFFFFFF - used, 1, &e, &c->state, group ? &g : nullptr);
        place(g);
        used += std::max(0, e.ascent);
        widest = std::max(widest, e.width);
        // A non-zero result is a failure only while the range still has something left to lay out.
        if (s != 0 && !EtxParaRangeDone(r)) {
            status = -1;
            break;
        }
        r = EtxParaRangeNext(r, nullptr, nullptr, 0);
    }
    // Only a break or leaving the content gets here with a live range; the kNoRange sentinel must
    // not be released.
    if (r && r != kNoRange) EtxParaRangeRelease(r);
    // Objects anchored in the content (a header's picture or frame) stand where their lines
    // put them; the block moves with its page as one.
    if (group && status == 0) {
        // The order matters: anchors are tied to their lines, then sorted, and the placing reads
        // the sorted list. All of it needs the context, which is released just after.
        EtxCtxAnchorsToLine(c);
        EtxCtxSortAnchors(c);
        EtxPlaceAnchoredObjects(&c->anchorsSorted, 0, 0, &c->state, c->state.resolution, group, nullptr);
    }
    EtxLayoutContextRelease(c);
    if (status != 0) {
        // Takes the pieces already merged into the group with it.
        Destroy(group);
        return -1;
    }
    b->element = group;
    b->box = EtxBox{0, widest, widest, used, 0, 0};
    b->flags |= 1;
    return 0;
}

// Bookmarks get no box or reset routine here, so resetting a layout does not drop a bookmark's
// label.
void FillAnnotationRoutines(KindRoutines* t) {
    t[kAnnotation].release = AtnRelease;
    t[kAnnotation].copy = AtnCopy;
    t[kAnnotation].getBox = AtnBox;
    t[kAnnotation].render = AtnRender;
    t[kAnnotation].getStdObj = AtnStdObj;
    t[kAnnotation].resetLayout = AtnReset;
    t[kBookmark].release = BkRelease;
    t[kBookmark].copy = BkCopy;
    t[kBookmark].render = BkRender;
    t[kBookmark].getStdObj = BkStdObj;
    t[kBlock].release = BlRelease;
    t[kBlock].copy = BlCopy;
    t[kBlock].getBox = BlBox;
    t[kBlock].render = BlRender;
    t[kBlock].getStdObj = BlStdObj;
    t[kBlock].resetLayout = BlReset;
}

}  // namespace etx
