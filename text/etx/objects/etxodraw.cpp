// Drawing objects: properties from the reader state, the elements of each primitive, the
// anchor origin on the page, and the reader of \do groups.
#include "etxodraw.h"

#include "etxegf.h"
#include "etxlayp.h"
#include "etxopgh.h"
#include "etxsub.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace etx {

namespace {

int32_t Tok(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId; }
int32_t Prop(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->propertyId; }

// The unset marker as it looks in the signed props array; comparing a prop with the unsigned
// constant could miss it.
constexpr int16_t kUnset = int16_t(kPropUnset);

struct PropInfo {
    const char* word;
    int32_t initial;  // a word's token (-1 - index into kInitialWords), a number, or unset
};

// Listed in the order of the kDraw indexes, since PropIds pairs them by position. The fill colours
// run red, blue, green, unlike the line colours, so the words must not be sorted.
const char* const kPropWords[kDrawPropCount] = {
    "dpgroup",     "dpline",      "dobxmargin",  "dobymargin", "dodhgt",       "dpx",          "dpy",
    "dpxsize",     "dpysize",     "dplinew",     "dplinesolid", "quorellinecapround", "dplinegray", "dplinecor",
    "dplinecog",   "dplinecob",   "dpfillpat",   "dpfillfggray", "dpfillfgcr", "dpfillfgcb",   "dpfillfgcg",
    "dpfillbggray", "dpfillbgcr", "dpfillbgcb",  "dpfillbgcg", "dpshadx",      "dpshady",      "dproundr",
    "dptxbxmar"};

const int32_t* PropIds() {
    static int32_t ids[kDrawPropCount];
    // The initialiser of the static runs once, so the words are looked up on the first call and
    // later calls return the filled array.
    static const bool done = [] {
        for (int32_t i = 0; i < kDrawPropCount; ++i) ids[i] = Prop(kPropWords[i]);
        return true;
    }();
    (void)done;
    return ids;
}

// The value a property has when no word gave it. The colour parts stay unset on purpose, which
// makes etxodraw_Colour use the grey value.
int16_t Initial(int32_t i) {
    switch (i) {
    case kDrawPrimitive: return int16_t(Tok("dpline"));
    case kDrawXAnchor: return int16_t(Tok("dobxmargin"));
    case kDrawYAnchor: return int16_t(Tok("dobymargin"));
    case kDrawZ: return 8192;
    case kDrawLineWidth: return 15;
    case kDrawLineStyle: return int16_t(Tok("dplinesolid"));
    case kDrawLineCap: return int16_t(Tok("quorellinecapround"));
    case kDrawLineGrey: case kDrawBgGrey: return 199;
    case kDrawGroup: case kDrawLineR: case kDrawLineG: case kDrawLineB: case kDrawBgR: case kDrawBgB: case kDrawBgG:
    case kDrawRound: return kUnset;
    default: return 0;
    }
}

int32_t Trunc(double v) {
    // True for NaN alone. The clamp below is needed because converting a double outside the 32-bit
    // range is undefined.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

EEL_POINT Pt(double x, double y) { return EEL_POINT{Trunc(x), Trunc(y)}; }

// 253 stands for no visible line: callers set the line colour to 0 for it, and a text box gets no
// frame. A value that is none of these words is drawn solid, style 0.
uint32_t LineStyleOf(int16_t v) {
    static const int32_t dado = Tok("dplinedado"), dash = Tok("dplinedash"), dot = Tok("dplinedot"),
                         hollow = Tok("dplinehollow");
    if (v == dado || v == dash) return 1;
    if (v == dot) return 2;
    if (v == hollow) return 253;
    return 0;
}

uint32_t FillModeOf(int16_t pattern) {
    if (pattern <= 0) return 0;
    return pattern <= 14 ? 1 : 4;
}

// Takes over pts, freeing them when no object can be made, so callers must not free them in either
// case.
EEL_OBJECT* NewPolygon(EEL_POINT* pts, uint32_t n, bool closed, const EtxDrawing& d, double k) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) {
        RMM_Free(pts);
        return nullptr;
    }
    EEL_POLYGON& p = e->u.polygon;
    p.points = pts;
    p.pointCount = n;
    p.curveFlags = closed ? 1u : 0u;
    const uint32_t style = LineStyleOf(d.props[kDrawLineStyle]);
    // The width is given in twips with its unit, so unlike the points it is not multiplied by k.
    p.area.width = {MPL_UNIT_TWIPS, 0, double(d.props[kDrawLineWidth]) };
    p.area.lineStyle = style;
    const bool hollow = style == 253;
    p.area.lineColour = hollow ? 0 : etxodraw_Colour(d.props[kDrawLineR], d.props[kDrawLineG], d.props[kDrawLineB],
                                                     d.props[kDrawLineGrey]);
    p.area.fillColour = etxodraw_Colour(d.props[kDrawBgR], d.props[kDrawBgG], d.props[kDrawBgB], d.props[kDrawBgGrey]);
    // The low four bits hold the fill mode and are replaced as a whole; an open line gets 0
    // whatever its pattern.
    p.area.areaFlags = (p.area.areaFlags & ~0xFu) | (closed ? FillModeOf(d.props[kDrawFillPattern]) : 0u);
    (void)k;
    // Comes last, when the points and the line are in place.
    EGF_CalcPolygonMer(e, nullptr);
    return e;
}

EEL_OBJECT* Rectangle(const EtxDrawing& d, double k) {
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), "etxodraw.c", __LINE__));
    if (!pts) return nullptr;
    const double w = d.props[kDrawXSize] * k, h = d.props[kDrawYSize] * k;
    // Four corners are enough, as the closed flag supplies the edge back to the first.
    pts[0] = {0, 0}, pts[1] = Pt(w, 0), pts[2] = Pt(w, h), pts[3] = Pt(0, h);
    return NewPolygon(pts, 4, true, d, k);
}

void SetStroke(EEL_LineParms& l, const EtxDrawing& d) {
    const uint32_t style = LineStyleOf(d.props[kDrawLineStyle]);
    l.width = {MPL_UNIT_TWIPS, 0, double(d.props[kDrawLineWidth])};
    l.lineStyle = style;
    l.colour = style == 253 ? 0
                            : etxodraw_Colour(d.props[kDrawLineR], d.props[kDrawLineG], d.props[kDrawLineB],
                                              d.props[kDrawLineGrey]);
}

// A text box's content laid out as wide as the box, down to its height.
EEL_OBJECT* LayoutContent(EtxDrawing& d, int32_t resolution, EtxLayoutContext* ctx) {
    const int32_t margin = std::max<int32_t>(0, d.props[kDrawTextMargin]);
    // The margin is taken off on both sides: a box 2880 wide with margin 72 leaves 2736. Margins
    // larger than the box leave 1, so the layout gets a positive width.
    const int32_t width = std::max(1, d.props[kDrawXSize] - 2 * margin);
    const int32_t limit = std::max(1, d.props[kDrawYSize] - 2 * margin);
    EEL_OBJECT* group = etxodraw_LayoutText(d.content, nullptr, resolution, ctx, width, limit, nullptr);
    // The text was laid out from 0, 0; this moves it inside the frame by the left and top margin.
    if (group && margin) etxegf_Shift(group, EtxToElement(margin, resolution), EtxToElement(margin, resolution));
    return group;
}

int32_t Release(EtxObject* o) {
    EtxDrawing* d = DrawingOf(o);
    if (d->element) EEL_DestroyObject(d->element);
    if (d->second) EEL_DestroyObject(d->second);
    etxobj_Release(d->content);
    delete[] d->points;
    d->element = d->second = nullptr;
    d->content = nullptr;
    d->points = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* from) {
    const auto* s = static_cast<const EtxDrawing*>(Body(from));
    EtxObject* o = etxobj_Create(kDrawingObject, int32_t(sizeof(EtxDrawing)));
    if (!o) return nullptr;
    EtxDrawing* d = DrawingOf(o);
    for (int32_t i = 0; i < kDrawPropCount; ++i) d->props[i] = s->props[i];
    d->flags = s->flags;
    d->box = s->box;
    // Copied and not shared, because Release destroys the elements without counting references.
    d->element = s->element ? EEL_CopyObject(s->element) : nullptr;
    d->second = s->second ? EEL_CopyObject(s->second) : nullptr;
    d->content = etxobj_Clone(s->content);
    return o;
}

// Points into the drawing's own body, so it is valid as long as the drawing is.
const EtxBox* Box(EtxObject* o) { return &DrawingOf(o)->box; }

void* StdObj(EtxObject* o, int32_t, void*) {
    EtxDrawing* d = DrawingOf(o);
    // Nothing was laid out yet, so the elements are made at resolution 1; elements built earlier
    // keep their resolution.
    if (!d->element && !d->second) etxodraw_Build(o, 1, nullptr);
    if (!d->second) return d->element;
    // A text box draws its frame under the text: both in one group.
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return d->element;
    EEL_InitMer(&g->u.group.mer);
    EEL_AppendObject(g, d->second);
    if (d->element) EEL_AppendObject(g, d->element);
    EEL_CalcObjectMer(nullptr, g);
    // The group now holds both parts and takes the place of element, while second is cleared. A
    // repeated call returns the same group, and Release destroys the parts once, through it.
    d->element = g;
    d->second = nullptr;
    return g;
}

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* pl) {
    EtxDrawing* d = DrawingOf(o);
    if (!d->element && !d->second) etxodraw_Build(o, 1, nullptr);
    // The frame goes first so that the text is drawn over it.
    if (d->second)
        etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                           static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), d->second, pl);
    if (d->element)
        etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                           static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), d->element, pl);
    return 0;
}

}  // namespace

// Lays paragraphs one below the other into a new group until the limit is reached or the content
// ends. The caller owns the group. A given first starts in the middle of the content, and height
// receives the space used.
EEL_OBJECT* etxodraw_LayoutText(EtxObject* content, EtxObject* first, int32_t resolution, EtxLayoutContext* ctx,
                                int32_t width, int32_t limit, int32_t* height) {
    if (height) *height = 0;
    if (!first) first = content ? etxobj_FirstChild(content) : nullptr;
    if (!first || first == content) return nullptr;
    EtxLayoutContext* c = ctx ? ctx : EtxLayoutContextCreate(first, int16_t(resolution));
    if (!c) return nullptr;
    // A copy, so the position and margins of the caller's layout are not disturbed.
    EtxLayoutState st = c->state;
    st.resolution = int16_t(resolution);
    st.context = c;
    // The group has coordinates of its own that start at 0, so the page's margin must not count.
    st.topMargin = 0;
    width = std::max(1, width);
    limit = std::max(1, limit);
    EEL_OBJECT* group = etxegf_NewGroup(0);
    if (group) EEL_InitMer(&group->u.group.mer);
    int32_t used = 0;
    EtxParaRange* r = EtxParaRangeCreate(first, nullptr, nullptr, 0);
    // The next range may lie beyond the content, so its parents are climbed to see whether content
    // is among them; without this the text after the box would be laid out inside it.
    const auto inside = [&](EtxObject* o) {
        for (EtxObject* up = o ? etxobj_Parent(o) : nullptr; up; up = etxobj_Parent(up))
            if (up == content) return true;
        return false;
    };
    // Besides the limit, the count of 10000 ends the loop when paragraphs without height would let
    // used stand still.
    for (int32_t guard = 0; group && r && r != kNoRange && guard < 10000 && inside(r->first) && used < limit; ++guard) {
        st.currentY = used;
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        // The paragraph gets the height that is left: with limit 1000 and 600 used, 400.
        const int32_t answer = EtxParaLayout(r, width, limit - used, 1, &e, &st, &g);
        if (g) {
            etxegf_Shift(g, 0, EtxToElement(used, st.resolution));
            etxegf_MergeInto(group, g, 0);
        }
        // Added in 64 bits and capped at half the 32-bit range, so the sum cannot overflow; a
        // negative height counts as 0.
        used = int32_t(std::min<int64_t>(int64_t(used) + std::max(0, e.ascent + e.descent), INT32_MAX / 2));
        // The paragraph stopped before its end, so what follows has no room either.
        if (answer != 0 && !EtxParaRangeDone(r)) break;
        r = EtxParaRangeNext(r, nullptr, nullptr, 0);
    }
    // The loop can end with the kNoRange marker, which is not a range to release.
    if (r && r != kNoRange) EtxParaRangeRelease(r);
    // A context passed in belongs to the caller; only one made here is released.
    if (!ctx) EtxLayoutContextRelease(c);
    if (height) *height = used;
    return group;
}

// Gives engine colours, where black is 0xFFFFFF and white is 0. Three zeros or three unset parts
// mean that grey decides: 199 and above gives 0xFFFFFF, 100 gives 128 and so 0x808080.
uint32_t etxodraw_Colour(int32_t r, int32_t g, int32_t b, int32_t grey) {
    const bool ur = r == kUnset, ug = g == kUnset, ub = b == kUnset;
    if ((r == 0 && g == 0 && b == 0) || (ur && ug && ub)) {
        if (grey == kUnset || grey >= 199) return 0xFFFFFFu;
        const uint32_t v = uint32_t(grey * 256 / 200) & 0xFF;
        return v * 0x10101u;
    }
    // With at least one part given, the unset ones count as 0: red 255 alone gives 0xFF0000.
    const uint32_t R = ur ? 0 : uint32_t(r) & 0xFF, G = ug ? 0 : uint32_t(g) & 0xFF, B = ub ? 0 : uint32_t(b) & 0xFF;
    if (R == 255 && G == 255 && B == 255) return 0;
    return R * 65536 + G * 256 + B;
}

void etxodraw_ResetProps(EtxReaderState* st) {
    if (!st) return;
    const int32_t* ids = PropIds();
    // Stops before the last entry, so \dptxbxmar keeps its value.
    for (int32_t i = 0; i < kDrawPropCount - 1; ++i) EtxSetProperty(st, ids[i], uint16_t(Initial(i)));
    // The flips are not among the drawing's props, so the loop does not reach them; left set, they
    // would turn the next arc too.
    EtxSetProperty(st, Prop("dparcflipx"), kPropUnset);
    EtxSetProperty(st, Prop("dparcflipy"), kPropUnset);
}

// Turns the box into a small page for its text: the box size becomes the page size and the box
// margin all four page margins. Only the values of the top state change.
void etxodraw_PrepareTextBox(EtxReaderState* st) {
    if (!st || !st->top) return;
    uint16_t* values = st->top->values;
    uint16_t spare = 0;
    // A word without a property writes nowhere that matters.
    const auto v = [&](int32_t id) -> uint16_t& { return id >= 0 && id < kPropertyCount ? values[id] : spare; };
    const auto size = [&](const char* word) {
        const uint16_t n = EtxGetProperty(st, Prop(word));
        // Unset and negative sizes become 0, which the tests below take as not given.
        return n == kPropUnset ? uint16_t(0) : uint16_t(std::clamp<int32_t>(int16_t(n), 0, 32767));
    };
    const uint16_t w = size("dpxsize"), h = size("dpysize"), margin = size("dptxbxmar");
    // The size usually follows the text: without one the page stays as it was.
    if (w > 0) v(Prop("pgwsxn")) = w;
    if (h > 0) v(Prop("pghsxn")) = h;
    for (const char* m : {"marglsxn", "margrsxn", "margtsxn", "margbsxn"}) v(Prop(m)) = margin;
    // Gutter, header, footer and page number would take space or numbering from the surrounding
    // section, so they are zeroed; the column and break words below become unset.
    for (const char* z : {"guttersxn", "gutter", "headery", "footery", "pgnstarts"}) v(Prop(z)) = 0;
    for (const char* u : {"cols", "quorelpgexpandx", "quorelpgexpandy", "sbkpage", "pgnrestart"}) v(Prop(u)) = kPropUnset;
}

// Takes over content in every case: it is stored on success and released on each failure. Without
// a state the props have their initial values.
EtxObject* etxodraw_Create(EtxReaderState* st, const int32_t* points, int32_t count, EtxObject* content) {
    EtxObject* o = etxobj_Create(kDrawingObject, int32_t(sizeof(EtxDrawing)));
    if (!o) {
        etxobj_Release(content);
        return nullptr;
    }
    EtxDrawing* d = DrawingOf(o);
    const int32_t* ids = PropIds();
    for (int32_t i = 0; i < kDrawPropCount; ++i) d->props[i] = st ? int16_t(EtxGetProperty(st, ids[i])) : Initial(i);
    for (int32_t i = 0; i < kDrawPropCount; ++i)
        if (uint16_t(d->props[i]) == kPropNotGiven) d->props[i] = Initial(i);
    // A position, size, width or margin no word gave is its default: read as the unset
    // marker's number a text box without "dptxbxmar" had margins of 31681 twips and kept
    // only its first letter.
    for (int32_t i : {kDrawX, kDrawY, kDrawXSize, kDrawYSize, kDrawLineWidth, kDrawShadowX, kDrawShadowY, kDrawTextMargin})
        if (d->props[i] == kUnset) d->props[i] = Initial(i);
    if (count > 0 && points) {
        d->points = new (std::nothrow) int32_t[size_t(count) * 2];
        if (!d->points) {
            etxobj_Release(o);
            etxobj_Release(content);
            return nullptr;
        }
        std::memcpy(d->points, points, sizeof(int32_t) * 2 * size_t(count));
        d->pointCount = uint16_t(count);
    }
    static const int32_t flipx = Tok("dparcflipx"), flipy = Tok("dparcflipy"), pFlipX = Prop("dparcflipx"),
                         pFlipY = Prop("dparcflipy"), dpline = Tok("dpline");
    if (count == 2 && points) {
        const int64_t dy = int64_t(points[3]) - points[1], dx = int64_t(points[2]) - points[0];
        // Set when the line rises to the right: from 0,100 to 200,0 gives dx 200 and dy -100, a
        // negative quotient. The differences are 64-bit so they cannot overflow, and a horizontal
        // line is kept from the division.
        if (dy != 0 && double(dx) / double(dy) < 0) d->flags |= 1u;
    }
    // The property holds the word's own token when the flip was given, so it is compared with that
    // and not with 1.
    if (st && int16_t(EtxGetProperty(st, pFlipX)) == flipx) d->flags |= 2u;
    if (st && int16_t(EtxGetProperty(st, pFlipY)) == flipy) d->flags |= 4u;
    const int32_t xs = d->props[kDrawXSize], ys = d->props[kDrawYSize];
    // A line's size may be 0 in one direction, so its thickness is added to the height.
    d->box = EtxBox{0, xs, xs, ys + (d->props[kDrawPrimitive] == dpline ? d->props[kDrawLineWidth] : 0), 0, 0};
    d->content = content;
    return o;
}

int32_t etxodraw_Build(EtxObject* o, int32_t resolution, EtxLayoutContext* ctx) {
    EtxDrawing* d = DrawingOf(o);
    if (!d) return -1;
    // The first build counts: a later call with another resolution or context keeps the existing
    // elements.
    if (d->element || d->second) return 0;
    static const int32_t dpline = Tok("dpline"), dprect = Tok("dprect"), dpellipse = Tok("dpellipse"),
                         dparc = Tok("dparc"), dppolygon = Tok("dppolygon"), dppolyline = Tok("dppolyline"),
                         dptxbx = Tok("dptxbx"), capRound = Tok("quorellinecapround");
    // Element units per twip: at resolution 1, 1440 twips become 4096 units.
    const double k = std::max(1, resolution) * 2.8444444444444446;
    const int16_t prim = d->props[kDrawPrimitive];
    const int32_t xs = d->props[kDrawXSize], ys = d->props[kDrawYSize];
    if (prim == dpline) {
        const double len = std::sqrt(double(xs) * xs + double(ys) * ys);
        // Without length there is no direction, and the next lines would divide by 0.
        if (len == 0.0) return -1;
        const double w = d->props[kDrawLineWidth];
        // Half the thickness, at right angles to the line, keeps the stroke within the box. For
        // 1440 by 0 and width 20 the length is 1440, so dx is 0 and dy is 1440 * 20 / 2880 = 10.
        const int32_t dx = Trunc(ys * w / (2 * len)), dy = Trunc(xs * w / (2 * len));
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        if (!e) return -1;
        e->u.line.start = Pt(dx * k, dy * k);
        e->u.line.end = Pt((xs + dx) * k, (ys + dy) * k);
        SetStroke(e->u.line.line, *d);
        // Bits 3 to 10 are cleared first, so that the round cap is 0 there and another cap is 1.
        e->u.line.line.lineFlags &= ~0x7F8u;
        if (d->props[kDrawLineCap] != capRound) e->u.line.line.lineFlags |= 1u << 3;
        // The size has no direction, so the slope noted by etxodraw_Create is put back here by
        // exchanging the x ends.
        if (d->flags & 1u) std::swap(e->u.line.start.x, e->u.line.end.x);
        d->element = e;
    } else if (prim == dparc) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
        if (!e) return -1;
        const bool fx = (d->flags & 2u) != 0, fy = (d->flags & 4u) != 0;
        // A quarter of an ellipse, so its centre lies on a corner of the box and the radii are the
        // full width and height. The flips choose another corner and quarter.
        int32_t cx = xs, cy = 0, a0 = 180, a1 = 270;
        if (fx && fy) cx = 0, cy = ys, a0 = 0, a1 = 90;
        else if (fx) cx = xs, cy = ys, a0 = 90, a1 = 180;
        else if (fy) cx = 0, cy = 0, a0 = 270, a1 = 360;
        e->u.arc.centre = Pt(cx * k, cy * k);
        e->u.arc.radius = Pt(xs * k, ys * k);
        // Angles are in millionths of a degree; the largest, 360000000, still fits in 32 bits.
        e->u.arc.startAngle = a0 * 1000000;
        e->u.arc.endAngle = a1 * 1000000;
        SetStroke(e->u.arc.line, *d);
        d->element = e;
    } else if (prim == dpellipse) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        if (!e) return -1;
        e->u.ellipse.centre = Pt(xs * k / 2, ys * k / 2);
        // The lower right corner of the box, twice as far out as the centre.
        e->u.ellipse.corner = Pt(xs * k, ys * k);
        const uint32_t style = LineStyleOf(d->props[kDrawLineStyle]);
        e->u.ellipse.area.width = {MPL_UNIT_TWIPS, 0, double(d->props[kDrawLineWidth])};
        e->u.ellipse.area.lineStyle = style;
        e->u.ellipse.area.lineColour =
            style == 253 ? 0 : etxodraw_Colour(d->props[kDrawLineR], d->props[kDrawLineG], d->props[kDrawLineB], d->props[kDrawLineGrey]);
        e->u.ellipse.area.fillColour =
            etxodraw_Colour(d->props[kDrawBgR], d->props[kDrawBgG], d->props[kDrawBgB], d->props[kDrawBgGrey]);
        e->u.ellipse.area.areaFlags = (e->u.ellipse.area.areaFlags & ~0xFu) | FillModeOf(d->props[kDrawFillPattern]);
        d->element = e;
    } else if (prim == dppolygon || prim == dppolyline) {
        if (!d->points || d->pointCount == 0) return -1;
        auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(d->pointCount, sizeof(EEL_POINT), "etxodraw.c", __LINE__));
        if (!pts) return -1;
        for (uint16_t i = 0; i < d->pointCount; ++i) pts[i] = Pt(d->points[2 * i] * k, d->points[2 * i + 1] * k);
        // The points are handed over here, even when this fails, so the return below does not free
        // them.
        d->element = NewPolygon(pts, d->pointCount, prim == dppolygon, *d, k);
        if (!d->element) return -1;
    } else if (prim == dprect) {
        d->element = Rectangle(*d, k);
        if (!d->element) return -1;
    } else if (prim == dptxbx) {
        EEL_OBJECT* text = LayoutContent(*d, std::max(1, resolution), ctx);
        // No text is an error only when there was content; an empty box may still have its frame.
        if (!text && d->content) return -1;
        d->element = text;
        // The text is in element and the frame in second, the order that Render and StdObj rely
        // on.
        if (LineStyleOf(d->props[kDrawLineStyle]) != 253) d->second = Rectangle(*d, k);
        if (!d->element && !d->second) return -1;
    } else {
        return -1;
    }
    return 0;
}

// Gives the point that the drawing's own offset is counted from. An unknown horizontal anchor
// leaves both values 0, even if the vertical one is known.
void etxodraw_AnchorOrigin(EtxObject* o, const EtxLayoutState* st, int32_t* x, int32_t* y) {
    EtxDrawing* d = DrawingOf(o);
    int32_t ox = 0, oy = 0;
    static const int32_t column = Tok("dobxcolumn"), margin = Tok("dobxmargin"), page = Tok("dobxpage"),
                         ymargin = Tok("dobymargin"), ypage = Tok("dobypage"), para = Tok("dobypara"),
                         baseline = Tok("quorelwpbaseline");
    if (d && st) {
        const EtxFramePage* pg = st->context ? st->context->page : nullptr;
        const bool facing = pg && (pg->flags & 1), even = pg && (pg->flags & 2);
        const int32_t gutter = pg ? pg->gutter : 0;
        const bool odd = ((st->pageIndex + 1) & 1) != 0;
        // Without facing pages the gutter always counts. With them it counts on every other page:
        // with the second flag clear, page index 0 is odd and gets it, index 1 does not; with the
        // flag set it is the other way round.
        const int32_t g = !facing ? gutter : (odd != even) ? gutter : 0;
        const int16_t xa = d->props[kDrawXAnchor], ya = d->props[kDrawYAnchor];
        bool known = true;
        if (xa == column) ox = st->currentX + g;
        else if (xa == margin) ox = st->leftMargin + g;
        else if (xa == page) ox = 0;
        else known = false;
        if (known) {
            const int32_t top = std::max(0, st->topMargin);
            if (ya == ymargin) oy = top;
            else if (ya == ypage) oy = 0;
            else if (ya == para) oy = st->paraTop;   // already a page coordinate
            else if (ya == baseline) oy = 0;
        }
    }
    if (x) *x = ox;
    if (y) *y = oy;
}

int32_t etxodraw_XAnchor(EtxObject* o) { return DrawingOf(o) ? DrawingOf(o)->props[kDrawXAnchor] : 0; }
int32_t etxodraw_YAnchor(EtxObject* o) { return DrawingOf(o) ? DrawingOf(o)->props[kDrawYAnchor] : 0; }
// The offset from the anchor as the words gave it, in twips; etxodraw_Place adds the origin.
void etxodraw_Position(EtxObject* o, int32_t* x, int32_t* y) {
    EtxDrawing* d = DrawingOf(o);
    if (x) *x = d ? d->props[kDrawX] : 0;
    if (y) *y = d ? d->props[kDrawY] : 0;
}

int32_t etxodraw_Place(EtxObject* o, EtxLayoutState* st, int32_t output) {
    EtxDrawing* d = DrawingOf(o);
    // With output 0 the call leaves no anchor, so a pass that just measures does not record the
    // drawing.
    if (!d || !st || !st->context || !output) return 0;
    // A drawing that cannot be built is left out, and the layout goes on with 0 as after a
    // success.
    if (etxodraw_Build(o, st->resolution, st->context) != 0) return 0;
    int32_t ox = 0, oy = 0, px = 0, py = 0;
    etxodraw_AnchorOrigin(o, st, &ox, &oy);
    etxodraw_Position(o, &px, &py);
    // Origin and offset are added in twips and converted once, so the rounding happens a single
    // time.
    EtxCtxPushAnchor(st->context, o, nullptr, EtxToElement(ox + px, st->resolution),
                     EtxToElement(oy + py, st->resolution), 0);
    return 0;
}

void FillDrawingRoutines(KindRoutines* t) {
    KindRoutines& k = t[kDrawingObject];
    k.release = Release;
    k.copy = Copy;
    // There is no slot for children here: the text of a box is reached through the elements.
    k.getBox = Box;
    k.getStdObj = StdObj;
    k.render = Render;
}

}  // namespace etx
