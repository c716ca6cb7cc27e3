// The text-object base: creation and references, the tree, the per-kind dispatch and the
// measuring of objects.
#include "etxobj.h"

#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/rmm.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

namespace etx {

namespace {

// Gives all kinds of text objects one set of operations. A call finds the kind's row of this table
// through Routines, filling the table on first use, and runs the slot or falls back to a default
// when the slot is NULL. Tree changes work on the raw links and leave the end children to the
// parent's routines, while etxobj_Next and etxobj_Prev may first have a delay object read on.
// Measuring starts from an object's box in layout units, scales it by the resolution and then
// applies the placement.
KindRoutines g_routines[kKindCount];
bool g_filled = false;
// Handed out by pointer to callers of etxobj_GetBox, so it is shared and has to stay zero.
const EtxBox kEmptyBox{};
DelayResolver g_resolver = nullptr;

// The cached sine and cosine of the last rotation used.
int32_t g_cachedRotation = 0;
// The starting values belong to rotation 0, so the cache is valid before the first call.
double g_sin = 0.0, g_cos = 1.0;

// The table filled at the first dispatch; out of line, so that the dispatch itself inlines
// (every tree step and measure asks it, several times an object).
[[gnu::noinline]] void FillRoutines() {
    // The flag goes up before the fillers run, so one that asks for the table through
    // etxobj_Routines gets it instead of starting the filling again.
    g_filled = true;
    // This wipes slots written earlier, which is why etxobj_Routines forces the filling before it
    // hands out the table.
    std::memset(g_routines, 0, sizeof g_routines);
    // The fillers write to one shared table, so if two of them set the same slot, the later call
    // wins. Keep this in mind for kinds that go by two names.
    FillGroupRoutines(g_routines);
    FillStringRoutines(g_routines);
    FillColourTableRoutines(g_routines);
    FillFrameRoutines(g_routines);
    FillStyleRoutines(g_routines);
    FillFontRoutines(g_routines);
    FillTextRunRoutines(g_routines);
    FillSourceRoutines(g_routines);
    FillParagraphRoutines(g_routines);
    FillTabRoutines(g_routines);
    FillSpecialCharRoutines(g_routines);
    FillListRoutines(g_routines);
    FillDocInfoRoutines(g_routines);
    FillDocumentRoutines(g_routines);
    FillSectionRoutines(g_routines);
    FillRowRoutines(g_routines);
    FillAnnotationRoutines(g_routines);
    FillNumberingRoutines(g_routines);
    FillFieldRoutines(g_routines);
    FillHeaderRoutines(g_routines);
    FillPageRoutines(g_routines);
    FillFmtPageRoutines(g_routines);
    FillPictureRoutines(g_routines);
    FillEmbedRoutines(g_routines);
    FillFootnoteRoutines(g_routines);
    FillShapeRoutines(g_routines);
    FillDrawingRoutines(g_routines);
}

inline const KindRoutines* Routines(const EtxObject* o) {
    if (!g_filled) [[unlikely]] FillRoutines();
    // etxobj_Create accepts any kind that fits in a signed byte, so objects outside 0 to 56 can
    // exist; like NULL, they have no routines and get the defaults.
    if (!o || o->kind < 0 || o->kind >= kKindCount) return nullptr;
    return &g_routines[o->kind];
}

// Takes tenths of a degree: 900 becomes about 1.5708 radians, with sine 1 and cosine close to 0.
// Successive calls with the same rotation reuse the stored pair.
void Rotation(int32_t rotation, double* s, double* c) {
    if (rotation != g_cachedRotation) {
        g_cachedRotation = rotation;
        const double r = rotation * 0.001745329251888889;
        g_sin = std::sin(r);
        g_cos = std::cos(r);
    }
    *s = g_sin;
    *c = g_cos;
}

// Reads one link of o, which must not be NULL. For an end child the result is the parent, not
// NULL, so callers have to compare against it.
EtxObject* ReadLink(EtxObject* o, bool forward) {
    EtxObject* link = forward ? o->next : o->prev;
    // A delay object stands where reading stopped: read on, then read the link again.
    while (link && link != o->parent && link->kind == kDelay && g_resolver) {
        // The delay object could not be replaced, so it is returned itself; trying again would
        // loop forever.
        if (g_resolver(link) != 0) break;
        link = forward ? o->next : o->prev;
    }
    return link;
}

constexpr double kTwipsToWork = 2.8444444444444446;

}  // namespace

KindRoutines* etxobj_Routines() {
    Routines(nullptr);
    return g_routines;
}

// Header and body share one zeroed block, so links and body fields start as NULL or 0. A group
// takes 32 + 16 = 48 bytes. The caller gets the single reference.
EtxObject* etxobj_Create(int32_t kind, int32_t bodySize) {
    if (bodySize < 0 || kind < INT8_MIN || kind > INT8_MAX) return nullptr;
    auto* o = static_cast<EtxObject*>(RMM_CallocName(1, sizeof(EtxObject) + size_t(bodySize), "etxobj.c", __LINE__));
    if (!o) return nullptr;
    o->kind = int8_t(kind);
    o->refCount = 1;
    return o;
}

EtxObject* etxobj_Clone(EtxObject* o) {
    // The same object comes back with one more reference; etxobj_Copy is the call that makes a
    // separate one.
    if (o) ++o->refCount;
    return o;
}

void etxobj_Release(EtxObject* o) {
    if (!o) return;
    if (--o->refCount > 0) return;
    const KindRoutines* r = Routines(o);
    // The routine runs while the block is still whole, so it can give up what the body holds.
    // After a non-zero result the block is no longer ours to free.
    if (r && r->release && r->release(o) != 0) return;
    RMM_Free(o);
}

EtxObject* etxobj_Copy(const EtxObject* o) {
    const KindRoutines* r = Routines(o);
    if (!r || !r->copy) return nullptr;
    EtxObject* c = r->copy(o);
    if (c) {
        // Reset whatever the routine left in the header, so that a copy never points at the
        // original's neighbours or shares its count.
        c->next = c->prev = c->parent = nullptr;
        c->refCount = 1;
    }
    return c;
}

void etxobj_SetDelayResolver(DelayResolver resolver) { g_resolver = resolver; }

EtxObject* etxobj_Next(EtxObject* o) { return ReadLink(o, true); }
EtxObject* etxobj_Prev(EtxObject* o) { return ReadLink(o, false); }
EtxObject* etxobj_Parent(const EtxObject* o) { return o ? o->parent : nullptr; }
int32_t etxobj_IsLinked(const EtxObject* o) { return o && (o->next || o->prev || o->parent) ? 1 : 0; }

// Unlike etxobj_Next, this does not call the resolver itself, so a delay object in first place can
// come back as it is.
EtxObject* etxobj_FirstChild(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    return r && r->firstChild ? r->firstChild(o) : nullptr;
}

EtxObject* etxobj_LastChild(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    return r && r->lastChild ? r->lastChild(o) : nullptr;
}

namespace {
// Steps in document order, children before siblings. With G holding A and B, and A holding A1, the
// steps are G, A, A1, B and then whatever follows G: the walk does not stop at the object it
// started from, so the caller has to. With raw set, links are read without resolving delay
// objects.
EtxObject* Walk(EtxObject* o, bool raw) {
    if (!o) return nullptr;
    if (EtxObject* child = etxobj_FirstChild(o)) return child;
    EtxObject* left = o;
    EtxObject* at = raw ? o->next : etxobj_Next(o);
    // Coming back up from a last child: step on to the parent's next.
    while (at && at == left->parent && etxobj_LastChild(at) == left) {
        left = at;
        at = raw ? at->next : etxobj_Next(at);
    }
    return at;
}
}  // namespace

EtxObject* etxobj_WalkNext(EtxObject* o) { return Walk(o, false); }
EtxObject* etxobj_WalkNextRaw(EtxObject* o) { return Walk(o, true); }

int32_t etxobj_InsertBefore(EtxObject* o, EtxObject* added) {
    if (!o || !added) return -1;
    // Before a first child, the parent has to update its own first pointer, so the insertion goes
    // through its routine; that fails with -1 if the kind has none.
    if (o->parent && o->prev == o->parent) return etxobj_PrependChild(o->parent, added);
    added->prev = o->prev;
    added->next = o;
    added->parent = o->parent;
    // The old neighbour is reached through o->prev, so this has to come before that link is
    // overwritten. No count changes: the chain takes over the caller's reference to added.
    if (o->prev) o->prev->next = added;
    o->prev = added;
    return 0;
}

int32_t etxobj_InsertAfter(EtxObject* o, EtxObject* added) {
    if (!o || !added) return -1;
    // The mirror case: behind a last child only the parent's routine can move its last pointer.
    if (o->parent && o->next == o->parent) return etxobj_AppendChild(o->parent, added);
    added->next = o->next;
    added->prev = o;
    added->parent = o->parent;
    if (o->next) o->next->prev = added;
    o->next = added;
    return 0;
}

int32_t etxobj_AppendChild(EtxObject* parent, EtxObject* child) {
    const KindRoutines* r = Routines(parent);
    // On -1 nothing was linked and the child's reference stays with the caller.
    if (!r || !child || child->kind < 0 || child->kind >= kKindCount || !r->appendChild) return -1;
    return r->appendChild(parent, child);
}

int32_t etxobj_PrependChild(EtxObject* parent, EtxObject* child) {
    const KindRoutines* r = Routines(parent);
    if (!r || !child || child->kind < 0 || child->kind >= kKindCount || !r->prependChild) return -1;
    return r->prependChild(parent, child);
}

// Takes o out of its chain without touching its count, so the reference the chain held passes to
// the caller.
int32_t etxobj_Unlink(EtxObject* o) {
    if (!o) return -1;
    EtxObject* parent = o->parent;
    const bool first = parent && o->prev == parent;
    const bool last = parent && o->next == parent;
    if (first || last) {
        const KindRoutines* r = Routines(parent);
        // The routines read o's links to find the new end, so they run before the links are
        // cleared. An only child is both first and last and goes through both.
        if (first && r && r->firstChildRemoved) r->firstChildRemoved(parent, o);
        if (last && r && r->lastChildRemoved) r->lastChildRemoved(parent, o);
    } else {
        if (o->prev) o->prev->next = o->next;
        if (o->next) o->next->prev = o->prev;
    }
    o->next = o->prev = o->parent = nullptr;
    return 0;
}

// Unlinks and gives back the chain's reference; o may be freed by then, so use it afterwards only
// with a reference of your own.
int32_t etxobj_Remove(EtxObject* o) {
    if (etxobj_Unlink(o) != 0) return -1;
    etxobj_Release(o);
    return 0;
}

const EtxBox* etxobj_GetBox(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    // A kind's routine may give NULL, so callers check the result even though the default never
    // is.
    if (r && r->getBox) return r->getBox(o);
    return &kEmptyBox;
}

int32_t etxobj_GetRangeBox(EtxObject* o, int16_t first, int32_t count, EtxBox* prefix, EtxBox* range, int32_t* slant) {
    const KindRoutines* r = Routines(o);
    if (!r) return -1;
    if (r->getRangeBox) return r->getRangeBox(o, first, count, prefix, range, slant);
    // Without a routine the object counts as one indivisible unit: position 0 gives its whole box,
    // any other an empty one, and count plays no part.
    EtxBox cleared{};
    if (prefix) *prefix = cleared;
    if (range) {
        const EtxBox* box = etxobj_GetBox(o);
        *range = first != 0 || !box ? cleared : *box;
    }
    if (slant) *slant = 0;
    return 0;
}

void etxobj_ResetLayout(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    if (r && r->resetLayout) r->resetLayout(o);
}

int32_t etxobj_LayoutClass(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    if (!r) return 0;
    if (r->layoutClass) return r->layoutClass(o);
    switch (o->kind) {
    case kAnnotation: case kBookmark: case kPicture: case kBlock: case kPageBreak: case kTableRow: case kTableCell:
        return 1;
    case kDelay:
        return 8;
    case kPageSetup:
        return 9;
    default:
        return 0;
    }
}

EtxObject* etxobj_GetFont(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    return r && r->getFont ? r->getFont(o) : nullptr;
}

int32_t etxobj_SplitFirstChar(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    return r && r->splitFirstChar ? r->splitFirstChar(o) : -1;
}

int32_t etxobj_Flags(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    return r && r->flags ? r->flags(o) : 0;
}

void* etxobj_GetStdObj(EtxObject* o, int32_t flag, void* reserved) {
    const KindRoutines* r = Routines(o);
    return r && r->getStdObj ? r->getStdObj(o, flag, reserved) : nullptr;
}

const char* etxobj_GetText(EtxObject* o, int16_t* length, int16_t* second) {
    const KindRoutines* r = Routines(o);
    // Without a routine neither out value is written, so callers set them beforehand, as
    // etxobj_GetMer does.
    return r && r->getText ? r->getText(o, length, second) : nullptr;
}

int32_t etxobj_ReplaceText(EtxObject* o, int32_t first, int32_t count, const char* text, int32_t length) {
    const KindRoutines* r = Routines(o);
    // An object without the routine gives 0 here, where etxobj_SplitFirstChar gives -1.
    return r && r->replaceText ? r->replaceText(o, first, count, text, length) : 0;
}

int32_t etxobj_Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* placement) {
    const KindRoutines* r = Routines(o);
    return r && r->render ? r->render(o, view, layer, target, context, placement) : 0;
}

void etxobj_FreeStdText(EtxObject* o) {
    const KindRoutines* r = Routines(o);
    if (r && r->freeStdText) r->freeStdText(o);
}

int32_t etxobj_Is(EtxObject* o, int32_t flags) {
    if (!o || o->kind != kAnnotation) return 0;
    auto* std = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(o, 0, nullptr));
    if (!std) return 0;
    const int32_t cls = EGF_GetObjectClass(std);
    // The class is tested before the group flags are read, because u.group is valid only for a
    // group element.
    if ((flags & 1) && cls == EEL_CLASS_GROUP && EEL_GROUP_HOT(std->u.group.groupFlags) != 0) return 1;
    if ((flags & 2) && cls == EEL_CLASS_ANNOTATION) return 1;
    return 0;
}

void etxobj_BoxToRect(EtxRect* rect, const EtxBox* box, int32_t resolution) {
    const double f = resolution * kTwipsToWork;
    // The larger of the two widths counts, and the maxima are inclusive, hence the - 1. At
    // resolution 1, width 100 and a height of 16 give xMax = 281 and yMax = 42, while an empty box
    // gives maxima of -2, below its minima.
    const int32_t wide = box->width > box->width2 ? box->width : box->width2;
    rect->xMin = int32_t(box->left * f);
    rect->xMax = int32_t((wide - 1) * f);
    rect->yMin = 0;
    rect->yMax = int32_t((box->ascent + box->descent - 1) * f);
}

void etxobj_BoxToRectAt(EtxRect* rect, const EtxBox* box, int32_t x, int32_t y, int32_t resolution) {
    etxobj_BoxToRect(rect, box, resolution);
    rect->xMin += x;
    rect->xMax += x;
    rect->yMin += y;
    rect->yMax += y;
}

void etxobj_PlaceRect(EtxRect* rect, const EtxPlacement* p) {
    // An empty rectangle (text without ink) stays empty wherever it is placed.
    if (rect->xMin == INT32_MAX && rect->xMax == INT32_MAX && rect->yMin == INT32_MAX && rect->yMax == INT32_MAX) return;
    // Width and height are taken before the minima move. The scaled maxima are then measured from
    // the moved minimum: 10 to 110 with x = 5 and extraScaleX = 2 becomes 15 to 215.
    const int32_t w = rect->xMax - rect->xMin;
    const int32_t h = rect->yMax - rect->yMin;
    rect->xMin += p->x;
    rect->yMin += p->y;
    rect->xMax = p->extraScaleX == 1.0f ? rect->xMax + p->x : int32_t(w * p->extraScaleX) + rect->xMin;
    rect->yMax = p->scaleY == 1.0f ? rect->yMax + p->y : int32_t(h * p->scaleY) + rect->yMin;
    if (p->rotation == 0) return;
    double s, c;
    Rotation(p->rotation, &s, &c);
    // The corners are turned about the placement point. At rotation 900, w = 100 and h = 20 reach
    // from x to x + 20 and from y - 100 to y.
    const double cx[4] = {0, h * s, w * c + h * s, w * c};
    const double cy[4] = {0, h * c, h * c - w * s, -w * s};
    for (int i = 0; i < 4; ++i) {
        const int32_t x = int32_t(p->x + cx[i]);
        const int32_t y = int32_t(p->y + cy[i]);
        // The first corner replaces the upright values; otherwise they would widen the turned
        // rectangle.
        if (i == 0 || x < rect->xMin) rect->xMin = x;
        if (i == 0 || x > rect->xMax) rect->xMax = x;
        if (i == 0 || y < rect->yMin) rect->yMin = y;
        if (i == 0 || y > rect->yMax) rect->yMax = y;
    }
}

int32_t etxobj_GetMer(EtxObject* o, const EtxPlacement* placement, EtxRect* mer, int32_t resolution) {
    const EtxBox* box = etxobj_GetBox(o);
    if (!box || !mer || !placement) return -1;
    EtxRect r;
    bool measured = false;
    if (o && o->kind == kAnnotation) {
        // An annotation that shows its standard description measures as that element.
        if (auto* std = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(o, 0, nullptr))) {
            EEL_MER m;
            measured = EEL_GetObjectMer(std, &m, nullptr) == 0;
            // EEL_MER and MPL_Rect are unpacked by name, because EtxRect lists both x values
            // before both y values.
            if (measured) r = {m.x1, m.x2, m.y1, m.y2};
        }
    } else if (o && o->kind == kTextRun) {
        // Single-byte runs measure their glyphs; the double-byte sets keep their box.
        EtxObject* format = etxobj_GetFont(o);
        const KindRoutines* fr = Routines(format);
        int32_t charset = 0;
        FontObject* font = fr && fr->fontObject ? fr->fontObject(format, &charset) : nullptr;
        int16_t length = 0, second = 0;
        const char* text = font ? etxobj_GetText(o, &length, &second) : nullptr;
        if (text && charset != 128 && charset != 129 && charset != 134 && charset != 136) {
            // The anchor lies one ascent below the top, on the baseline, so that the glyph
            // rectangle has the same origin as the box: an ascent of 12 at resolution 1 gives y =
            // 34.
            const MPL_Point anchor{0, int32_t(box->ascent * int16_t(resolution) * kTwipsToWork)};
            MPL_Rect m;
            measured = FNT_FontCalcStringMer(font, double(resolution), &anchor, text, length, uint8_t(second), &m) == 0;
            if (measured) r = {m.x1, m.x2, m.y1, m.y2};
        }
    }
    // Every failed or skipped measurement ends here with the plain box, so a missing font or text
    // is not an error.
    if (!measured) etxobj_BoxToRect(&r, box, resolution);
    etxobj_PlaceRect(&r, placement);
    *mer = r;
    return 0;
}

int32_t etxobj_GetRect(EtxObject* o, int16_t first, int32_t count, const EtxPlacement* p, int32_t corners[8],
                       int32_t resolution) {
    EtxBox prefix{}, range{};
    int32_t slant = 0;
    if (!p || !corners || etxobj_GetRangeBox(o, first, count, &prefix, &range, &slant) != 0) return -1;
    // Only the low 16 bits of the resolution count, so it has to fit in an int16_t.
    const double f = double(int16_t(resolution)) * kTwipsToWork;
    const int32_t wide = range.width > range.width2 ? range.width : range.width2;
    // xs is where the range starts after the text before it, but xe is a length, not an end. With
    // prefix.width2 = 100, range.left = 5 and a width of 60, resolution 1 gives xs = 298 and xe =
    // 156, so the range ends at 454.
    int32_t xs = int32_t((prefix.width2 + range.left) * f);
    int32_t xe = int32_t((wide - range.left) * f);
    const int32_t ys = 0;
    int32_t ye = int32_t((range.ascent + range.descent) * f);
    if (p->extraScaleX != 1.0f) {
        xs = int32_t(xs * p->extraScaleX);
        xe = int32_t(xe * p->extraScaleX);
    }
    if (p->scaleX != 1.0f) {
        xs = int32_t(xs * p->scaleX);
        xe = int32_t(xe * p->scaleX);
    }
    if (p->scaleY != 1.0f) ye = int32_t(ye * p->scaleY);
    // Upright text keeps to integers, so its corners carry no rounding from sine and cosine. The
    // order runs around the rectangle, and the turned case below keeps to it.
    if (p->rotation == 0 && slant == 0) {
        const int32_t x0 = p->x + xs, x1 = x0 + xe, y0 = p->y + ys, y1 = y0 + ye;
        const int32_t v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        std::memcpy(corners, v, sizeof v);
        return 0;
    }
    double s, c;
    Rotation(p->rotation, &s, &c);
    int32_t P[4][2];
    P[0][0] = int32_t(p->x + xs * c + ys * s);
    P[0][1] = int32_t(p->y - xs * s + ys * c);
    // The other corners are built from the first: along the text by (c, -s) and down its height by
    // (s, c). At rotation 900, xe = 156 moves P[1] to y - 156.
    P[1][0] = int32_t(P[0][0] + xe * c);
    P[1][1] = int32_t(P[0][1] - xe * s);
    P[2][0] = int32_t(P[1][0] + ye * s);
    P[2][1] = int32_t(P[1][1] + ye * c);
    P[3][0] = int32_t(P[0][0] + ye * s);
    P[3][1] = int32_t(P[0][1] + ye * c);
    const int32_t height = range.ascent + range.descent;
    // The height test also guards the division below.
    if (slant != 0 && height > 0) {
        const double ss = std::sin(-slant * 0.001745329251888889);
        // The share of the height above the baseline, about which the slant shears: ascent 12 and
        // descent 4 give 0.75 for the top corners and leave 0.25 for the bottom ones.
        const double a = double(range.ascent) / height;
        int32_t dx = P[0][0] - P[3][0], dy = P[0][1] - P[3][1];
        for (int i : {0, 1}) {
            // For upright text with ye = 45 and slant 200, the top corners move left by 11 and the
            // bottom ones right by 3.
            P[i][0] -= int32_t(dy * a * ss);
            P[i][1] -= int32_t(dx * a * ss);
        }
        // The side is measured again, because the top corners have just moved.
        dx = P[0][0] - P[3][0];
        dy = P[0][1] - P[3][1];
        for (int i : {2, 3}) {
            P[i][0] += int32_t(dy * (1 - a) * ss);
            P[i][1] += int32_t(dx * (1 - a) * ss);
        }
    }
    for (int i = 0; i < 4; ++i) {
        corners[2 * i] = P[i][0];
        corners[2 * i + 1] = P[i][1];
    }
    return 0;
}

}  // namespace etx
