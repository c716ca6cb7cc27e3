/*
 * Draws a dimension element as a group of lines, arrows, arcs and texts. The entry point checks
 * the kind, the number of points and the axes, makes the group and hands a DimFrame to the builder
 * for that kind. A builder measures a distance or angle, formats it, then places terminators,
 * dimension line, witness lines and texts, mapping design points to work points as it emits them.
 * Formatting has to come before placing, because it fills in the text widths and tolerance texts
 * that the room tests and offsets read. Results go through addMember into the group, which is
 * appended to the layer at the end.
 */
#include "dgndim.h"

#include "dgncells.h"
#include "dgndraw.h"
#include "dgngeom.h"
#include "imgdraw.h"

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

using Dim = DgnElement::Dimension;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr size_t kTextMax = 127;

// Kept off INT32_MIN, so that a rounded value can always be negated. Inside the range the
// general rounding's tests all fall through (the builders round a few hundred thousand
// coordinates a read).
[[gnu::always_inline]] inline int32_t rnd(double v) {
    // The comparison is false for a NaN too, so that case also goes to the general rounding.
    return fabs(v) < 2147483647.0 ? dgn_RoundSaturated(v) : std::max(dgn_RoundNearest(v), -INT32_MAX);
}

int32_t sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// Sums in 64 bits and clamps each coordinate, so a far offset sticks at the int32_t limit instead
// of wrapping. The z of `p` is carried over unchanged.
DgnPoint add(const DgnPoint& p, int64_t dx, int64_t dy) {
    return dgn_Point(sat(int64_t{p.x} + dx), sat(int64_t{p.y} + dy), p.z);
}
// The cosine and sine of the last directions asked for, by the direction's bits: a dimension
// steps along a few directions many times (its axis, its witness lines, its terminators'
// sides), and a drawing's dimensions share most of theirs.
struct Turn {
    // The starting values are the right answer for an angle of +0.0, whose bits are all zero, so
    // an untouched slot can be used like a filled one.
    uint64_t bits = 0;
    double c = 1, s = 0;
};
const Turn& turnOf(double a) {
    static Turn kept[64];
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    // The top six bits of the product pick one of the 64 slots. Two directions that share a slot
    // merely push each other out, since the full bits are compared below. The returned reference
    // holds its values only until another direction takes the slot, so callers use it at once.
    Turn& t = kept[(bits * 0x9E3779B97F4A7C15ull) >> 58];
    if (t.bits != bits) t = {bits, cos(a), sin(a)};
    return t;
}
// p + rnd(k (cos a, sin a)), each coordinate rounded apart.
DgnPoint along(const DgnPoint& p, double k, double a) {
    const Turn& t = turnOf(a);
    return add(p, rnd(k * t.c), rnd(k * t.s));
}
// Rounds first and negates afterwards, so the step back is the exact mirror of the step `along`
// makes, also where a value lies halfway between two integers. This negation is why rnd keeps off
// INT32_MIN.
DgnPoint minus(const DgnPoint& p, double k, double a) {
    const Turn& t = turnOf(a);
    return add(p, -rnd(k * t.c), -rnd(k * t.s));
}

int sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The fields of the flag words the builders read.
struct Flags {
    explicit Flags(const Dim& d) : w108(d.flagWords[0]), w110(d.flagWords[1]), w112(d.flagWords[2]), w114(d.flagWords[3]) {}
    uint16_t w108, w110, w112, w114;
    int alignment() const { return (w108 >> 12) & 3; }
    int placement() const { return (w110 >> 5) & 3; }
    bool join() const { return w108 & 1; }
    bool frame() const { return w108 & 2; }
    bool leadingZero() const { return w108 & 8; }
    bool trailingZeros() const { return w108 & 0x10; }
    bool secondary() const { return w108 & 0x20; }
    bool tolerance() const { return w108 & 0x80; }
    // The limits bit counts only together with the tolerance bit: 0x180 in the first word means
    // limits, 0x100 alone means neither.
    bool limits() const { return tolerance() && (w108 & 0x100); }
    bool embedded() const { return w108 & 0x200; }
    bool horizontal() const { return w108 & 0x400; }
    bool masterSub() const { return w108 & 0x800; }
    int fill() const { return (w108 >> 14) & 3; }
    int prefix() const { return (w112 >> 12) & 15; }
    int suffix() const { return w114 & 15; }
    // Two three-bit fields side by side: a word of 0x48 gives type 1 for both ends.
    int terminator(int end) const { return end == 0 ? (w112 >> 3) & 7 : (w112 >> 6) & 7; }
    bool firstArm() const { return w114 & 0x40; }
    bool secondArm() const { return w114 & 0x80; }
};

// Reads a 32-bit value from two 16-bit words with the low word first: 0x5678 followed by 0x1234
// gives 0x12345678. `byte` is an even offset into the block's words.
int32_t blockLong(const Dim& d, int block, int byte) {
    const uint16_t* w = d.blockWords[block];
    const int i = byte / 2;
    return static_cast<int32_t>(uint32_t(w[i]) | (uint32_t(w[i + 1]) << 16));
}
// The longs at bytes 16 and 12 are the upper and the lower tolerance. When they are equal a single
// plus-minus text stands for both.
bool tolerancesDiffer(const Dim& d) { return blockLong(d, 1, 12) != blockLong(d, 1, 16); }

// What every builder shares: the element, its context and the group being filled.
struct DimFrame {
    DgnElement* e;
    // A reference into the element, so what a builder changes here (tolerance texts, absolute
    // points, font) stays in the element. The flags beside it are a copy taken when the frame is
    // made.
    Dim& d;
    DgnDrawContext* c;
    Flags f;
    EEL_OBJECT* group = nullptr;
    bool threeD;
    int32_t z = 0;
    DimFrame(DgnElement* el, DgnDrawContext* cx)
        : e(el), d(el->dim), c(cx), f(el->dim), threeD(cx->routine == DgnDrawContext::kFull3D) {
        if (threeD && !d.xyz.empty()) z = d.xyz[0].z;
    }
    int32_t level() const { return e->h.level; }
    // In 3D the points are mapped with the z of the first point, whatever z they carry themselves,
    // so the whole dimension lies in one plane.
    DgnPoint work(const DgnPoint& p) const { return dgn_TransformPoint(*c, p.x, p.y, threeD ? z : 0); }
    uint32_t colour(int32_t index) const { return dgn_ElementColour(index, e->h.level, c->reference); }
};

EEL_MEAS lineWidth(const DimFrame& f) {
    const DgnFileState& s = dgn_State();
    EEL_MEAS w{};
    const uint16_t flags = s.reader ? s.reader->views[std::clamp(f.c->view, 0, 8)].flags : 0;
    w.unit = (flags & 0x08) ? 14 : 1;
    // With the view's flag set the width is one more than the weight, so weight 0 still gives 1;
    // without the flag the width is 0. The view index is clamped to 0 to 8 before it is used.
    w.value = (flags & 0x08) ? f.d.weight + 1.0 : 0.0;
    return w;
}

uint32_t lineStyle(const DimFrame& f) {
    return f.c->lineStyleOverride ? f.c->lineStyleOverride : static_cast<uint32_t>(dgn_State().lineCodeStyle[f.d.style & 7]);
}

// A member goes straight into the dimension's group (never into an open complex element).
void addMember(DimFrame& f, EEL_OBJECT* e) {
    // Takes over the element: it ends up in the dimension's group, or is destroyed if measuring it
    // throws. A null element is ignored, so a caller needs no test of its own.
    DgnFileState& s = dgn_State();
    if (!e) return;
    int32_t level = s.levelOverride ? s.levelOverride : f.level();
    if (level >= 0 && level < kDgnLevelIndexes) {
        s.levelUsed[level] = true;
        e->attribute = static_cast<uint16_t>(level);
    }
    EEL_SetObjectFlags(e, 1);
    // Measuring a text can run out of memory and throw: the element is no one's yet.
    try {
        // No union takes in a dimension's texts before the fit (its group's rectangle is the
        // element's range), so their measures can wait, outside complexes and cell
        // definitions, which are copied or measured whole.
        if (e->type != EEL_TYPE_TEXT) EEL_CalcObjectMer(dgn_LayerMap(), e);
        else if (s.textsWait && dgn_ComplexDepth() == 0 && !dgn_InSharedCellDefinition()) dgn_CalcTextMerLater(e);
        else dgn_CalcTextMer(e);
    } catch (...) {
        dgn_DestroyDrawn(e);
        throw;
    }
    // Linked only after the measuring has succeeded, so the group never holds an element that the
    // handler above has destroyed.
    EEL_AppendObject(f.group, e);
}

// A line between two work points.
void dgn_DimEmitLine(DimFrame& f, const DgnPoint& a, const DgnPoint& b, int32_t colourIndex) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    // Out of memory, this one line is left out and the rest of the dimension is still drawn. The
    // other emitters do the same.
    if (!e) return;
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_LINE& l = e->u.line;
    l.start = {a.x, a.y};
    l.end = {b.x, b.y};
    l.line.colour = f.colour(colourIndex);
    l.line.width = lineWidth(f);
    l.line.lineStyle = lineStyle(f);
    l.line.lineFlags = (l.line.lineFlags & ~(0x7Fu << 4)) | (1u << 3);
    addMember(f, e);
}

// A line between two design points.
void designLine(DimFrame& f, const DgnPoint& a, const DgnPoint& b, int32_t colourIndex) {
    dgn_DimEmitLine(f, f.work(a), f.work(b), colourIndex);
}

// A text at a design point, `angle` in radians; `height` and `width` in design units.
void emitText(DimFrame& f, const std::string& chars, const DgnPoint& at, double angle, double height, double width,
              int32_t font, uint32_t justification, uint32_t colour, double extraTenths = 0) {
    // Works out the text's angle on the page in tenths of a degree, by mapping two points in 3D
    // and from the transform's turn in 2D, then fills in a text element. An empty text, such as
    // the unused upper tolerance, makes no element.
    if (chars.empty()) return;
    const DgnPoint o = f.work(at);
    double tenths = 0, scale = fabs(f.c->t[0]);
    int32_t slant = 0;
    bool mirrored = false;
    if (f.threeD) {
        // The direction the text runs in, seen on the page.
        const DgnPoint far = f.work(along(at, 1000.0, angle));
        // The turn is measured between two mapped points 1000 units apart, because the view can
        // change the angle. The page's y runs downwards, hence the sign change on the y
        // difference.
        tenths = atan2(-(double(far.y) - o.y), double(far.x) - o.x) * 1800.0 / kPi;
        // The text's x and y axes in its plane through the page mapping, the page's y turned up:
        // the y axis's lean from the upright is the slant, a y axis turned down a mirror image.
        const double* t = f.c->t;
        const double ca = cos(angle), sa = sin(angle);
        const double px = t[0] * ca + t[1] * sa, py = -(t[4] * ca + t[5] * sa);
        const double qx = -t[0] * sa + t[1] * ca, qy = -(-t[4] * sa + t[5] * ca);
        // Seen edge-on, one of the text's axes shrinks to nothing and its direction means nothing;
        // the text then stays without slant or mirror.
        if (hypot(px, py) > 1e-12 && hypot(qx, qy) > 1e-12) {
            const double run = atan2(py, px);
            // Turns the text's y axis back by the run, so that an upright text has ux = 0 and a
            // slant of 0. With ux = uy = 1 the lean is 45 degrees and the slant -450.
            const double ux = qx * cos(-run) - qy * sin(-run), uy = qx * sin(-run) + qy * cos(-run);
            mirrored = uy < 0;
            const double lean = atan2(ux, fabs(uy)) * 180.0 / kPi;
            slant = static_cast<int32_t>(-lean * 10);
        }
    } else {
        // The page's turn, the same for every text of a drawing: kept for the last terms (by
        // their bits, so that -0 is not taken for 0).
        static thread_local struct {
            uint64_t key[2] = {};
            double t = 0;
            bool set = false;
        } page;
        uint64_t key[2];
        memcpy(key, &f.c->t[3], sizeof key);
        if (!page.set || key[0] != page.key[0] || key[1] != page.key[1]) {
            page.t = atan2(f.c->t[3], f.c->t[4]) * 180.0 / kPi;
            memcpy(page.key, key, sizeof key);
            page.set = true;
        }
        // For a transform that merely flips y, t[3] = 0 and t[4] = -1, page.t is 180; a text at
        // angle 0 comes to 3600 tenths, which the wrap below brings to 0.
        tenths = (angle * 180.0 / kPi + page.t + 180.0) * 10.0;
    }
    tenths += extraTenths;
    // A NaN or a huge angle becomes 0, because the conversion to an integer further down is
    // undefined for values that do not fit.
    if (!(tenths == tenths) || fabs(tenths) > 1e9) tenths = 0;
    tenths = fmod(tenths, 3600.0);
    // fmod keeps the sign of its argument: -900 tenths become 2700. The result lies from 0 up to
    // 3600.
    if (tenths < 0) tenths += 3600.0;
    const double h = fabs(height * scale) / 4096.0, w = fabs(width * scale) / 4096.0;
    if (f.threeD && h == 0) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return;
    auto* copy = static_cast<char*>(RMM_Alloc(chars.size() + 1, 1));
    if (!copy) {
        // The element does not own a text buffer yet, so freeing it alone is enough. From the
        // assignment to tx.text on, the buffer belongs to the element.
        EEL_FreeObject(e);
        return;
    }
    memcpy(copy, chars.c_str(), chars.size() + 1);
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_TEXT& tx = e->u.text;
    tx.text = copy;
    tx.anchor = {o.x, o.y};
    tx.parms.colour = colour;
    tx.parms.angle = static_cast<int32_t>(tenths);
    tx.parms.slant = slant;
    dgn_FontName(tx.parms.fontName, sizeof tx.parms.fontName, font);
    if (font == 23) tx.parms.faceFlags |= 0x80u;
    tx.parms.textFlags = (tx.parms.textFlags & ~0x7Fu) | (justification & 0x7Fu);
    if (mirrored) tx.parms.textFlags = (tx.parms.textFlags & ~0x380u) | 0x100u;
    tx.parms.height.value = h;
    tx.parms.width.value = w;
    addMember(f, e);
}

// An arrow element of six work points.
void dgn_DimArrowElement(DimFrame& f, const DgnPoint p[6]) {
    // Both callers pass the same point as tail and tip, so the shape comes from the four wing
    // points alone.
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARROW);
    if (!e) return;
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_ARROW& a = e->u.arrow;
    a.tail = {p[0].x, p[0].y};
    a.tip = {p[1].x, p[1].y};
    a.tipWings[0] = {p[2].x, p[2].y};
    a.tipWings[1] = {p[3].x, p[3].y};
    a.tailWings[0] = {p[4].x, p[4].y};
    a.tailWings[1] = {p[5].x, p[5].y};
    a.headSize.unit = 0;
    a.headSize.value = 10.0;
    // The element's colour: the library's white default vanishes on a white sheet.
    a.colour = f.colour(f.d.colour);
    a.arrowFlags = (0x2000u) & ~7u;
    a.width = lineWidth(f);
    a.lineStyle = lineStyle(f);
    addMember(f, e);
}

// The texts of one value, measured in the dimension's font.
double extentWidth(const std::string& text, int32_t font, double height, double width, const DgnDrawContext* c,
                   double* outHeight = nullptr) {
    // The extent comes back as width, then height. An empty text is not measured and counts as 0
    // by 0.
    double out[2] = {0, 0};
    if (!text.empty()) dgn_TextExtent(text, font, height, width, out, c);
    if (outHeight) *outHeight = out[1];
    return out[0];
}

std::string fmt(double v, int32_t decimals, int32_t keep) {
    // A read's dimensions format a few dozen values over and over: the last forms kept by
    // the value's bits and the rule, the form being theirs alone.
    struct Formed {
        uint64_t bits = 0;
        int32_t decimals = 0, keep = 0;
        bool used = false;
        std::string text;
    };
    static Formed formed[64];
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    const uint64_t mixed = (bits ^ (uint64_t(uint32_t(decimals)) << 32 ^ uint32_t(keep))) * 0x9E3779B97F4A7C15ull;
    Formed& f = formed[mixed >> 58];
    // The whole key is compared, so two values that fall into the same slot cost a new formatting
    // but cannot be taken for each other.
    if (f.used && f.bits == bits && f.decimals == decimals && f.keep == keep) return f.text;
    char b[80];
    dgn_FormatNumber(b, sizeof b, v, decimals, keep);
    // Marked unused while the text is replaced: if the assignment throws, the slot must not answer
    // for a key it no longer matches.
    f.used = false;
    f.text = b;
    f.bits = bits, f.decimals = decimals, f.keep = keep, f.used = true;
    return f.text;
}

// A text cut to what a dimension text holds, in place.
void cut(std::string& s) {
    if (s.size() > kTextMax) s.resize(kTextMax);
}

// Falls back to 1 without a reader or with a count of 0 or less, as `resolution` does, so the
// product of the two can be divided by.
double subUnits() {
    const DgnReader* r = dgn_State().reader;
    return r && r->subPerMaster > 0 ? r->subPerMaster : 1;
}
double resolution() {
    const DgnReader* r = dgn_State().reader;
    return r && r->uorPerSub > 0 ? r->uorPerSub : 1;
}

}  // namespace

// ---- Shared geometry ----

void dgn_DimAxes(DgnDimAxes* s, const double m[9], bool threeD) {
    // The matrix's first column is the direction of the dimension line (alpha), its second that of
    // the witness lines (beta); the identity gives 0 and 90 degrees. A 3D matrix has rows of
    // three, so its second row starts at index 3 instead of 2. The derived values are the length
    // of the first column and the part of the second that stands square to it.
    s->m00 = m[0];
    s->m01 = m[1];
    s->m10 = threeD ? m[3] : m[2];
    s->m11 = threeD ? m[4] : m[3];
    s->alpha = s->alphaCopy = atan2(s->m10, s->m00);
    s->beta = atan2(s->m11, s->m01);
    s->derived[0] = s->m00 * cos(s->alpha) + s->m10 * sin(s->alpha);
    s->derived[1] = cos(s->alpha) * s->m11 - sin(s->alpha) * s->m01;
}

void dgn_DimWitnessSlope(DgnDimAxes* s, int32_t alignment) {
    // Upright witness lines have no usable slope. `vertical` marks them and the slope is set to 1
    // as a filler, so code that uses the slope has to look at `vertical` or at the line's
    // direction first.
    s->vertical = false;
    const bool slanted = alignment == 3 ? fabs(s->m01) > 0.0001 : fabs(1 - fabs(sin(s->beta))) > 0.0001;
    if (slanted) {
        s->witnessSlope = tan(s->beta);
    } else {
        s->witnessSlope = 1.0;
        s->vertical = true;
    }
    s->lineSlope = tan(s->alpha);
}

void dgn_DimReversedAxis(DgnDimAxes* s, const DgnPoint& p, const DgnPoint& q) {
    // Tells whether the axis points away from the second point, as for p = (0, 0), q = (10, 0) and
    // an alpha of pi. The angle is compared exactly with the quarter turns, so an axis even
    // slightly off them does not count as reversed.
    double a = s->alpha;
    if (a < 0) a += 6.283185307179586;
    bool r = false;
    if (p.x == q.x && p.y < q.y && a == 4.71238898038469) r = true;
    if (p.x == q.x && p.y > q.y && a == 1.5707963267948966) r = true;
    if (p.x < q.x && a == 3.141592653589793) r = true;
    if (p.x > q.x && (a == 0 || (p.y > q.y && a == 6.283185307179586))) r = true;
    s->reversed = r;
}

DgnPoint dgn_DimIntersect(const DgnPoint& p1, const DgnPoint& p2, double a, double b) {
    // Parallel lines give (0, 0), which a caller cannot tell from a real crossing there. Otherwise
    // the line through p1 with slope a meets the one through p2 with slope b: p1 = (0, 0), a = 0,
    // p2 = (10, 5), b = 1 meet at (5, 0).
    if (b - a == 0) return {0, 0, 0};
    const double x = (p1.y + (b * p2.x - a * p1.x) - p2.y) / (b - a);
    const double y = p1.y + (a * x - a * p1.x);
    return {rnd(x), rnd(y), 0};
}

double dgn_NormaliseAngle(double a) {
    // Brings an angle into 0 up to 2 pi. A NaN or anything beyond 1e12 becomes 0, because for a
    // huge value taking off one turn changes nothing and the loop would not end.
    if (!(a == a) || fabs(a) > 1e12) return 0;
    while (a < 0) a += 2 * kPi;
    while (a >= 2 * kPi) a -= 2 * kPi;
    return a;
}

void dgn_DimNormaliseSweep(double* start, double* end) {
    *start = dgn_NormaliseAngle(*start);
    *end = dgn_NormaliseAngle(*end);
    // Keeps the sweep counter-clockwise and not negative: a start of 350 and an end of 10 degrees
    // become 350 and 370, a sweep of 20. Equal angles give a sweep of 0.
    if (*end < *start) *end += 2 * kPi;
}

double dgn_DimSegmentAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The segment is taken from its left end to its right end, so a text set at this angle does
    // not stand on its head. From (10, 0) to (0, 10) the result is -45 degrees, the same as for
    // the two points swapped; an upright segment gives 90 degrees either way.
    if (x1 == x2) return kPi / 2;
    if (x2 < x1) return atan2(double(y1) - y2, double(x1) - x2);
    return atan2(double(y2) - y1, double(x2) - x1);
}

void dgn_DimApplyTemplate(const std::string& templ, std::string* text) {
    // The first star in the template stands for the formatted value: `<*>` makes 25 into `<25>`. A
    // template without a star replaces the value altogether, and an empty one leaves it as it is.
    if (!text || templ.empty()) return;
    const size_t star = templ.find('*');
    std::string out(templ, 0, star);
    if (star != std::string::npos) out.append(*text).append(templ, star + 1, std::string::npos);
    cut(out);
    *text = std::move(out);
}

// The length the whole value takes along its line. It reads the widths that dgn_DimFormatValue
// stores in the placement and the element, so that has to run first. A width of 40 with tolerance
// widths 10 and 15, prefix code 1 and a character width of 5 gives 40 + 15 + 5 = 60. With limits
// the wider limit takes the place of the value.
double dgn_DimTextRunLength(const DgnDimTextPlacement& p, const Dim& d) {
    const Flags f(d);
    double run = p.width;
    if (f.tolerance()) {
        const double t = std::max(d.toleranceWidth[0], d.toleranceWidth[1]);
        run = f.limits() ? t : run + t;
    }
    for (int code : {f.prefix(), f.suffix()}) {
        if (code >= 1 && code <= 3) run += d.textWidth;
        else if (code == 4 || code == 5) run += 2.0 * d.textWidth;
    }
    return run;
}

// ---- Value texts ----

int32_t dgn_DimDecimals(const Dim& d) {
    // The high byte of the accuracy word decides when the secondary flag is set, the low byte
    // otherwise: 0x8400 with the flag is code 132, three decimals. A code that is not listed gives
    // none.
    const Flags f(d);
    if (f.secondary()) {
        switch (d.accuracy >> 8) {
        case 128: return 8;
        case 129: return 1;
        case 130: return 2;
        case 132: return 3;
        case 136: return 4;
        case 144: return 5;
        case 160: return 6;
        case 192: return 7;
        default: return 0;
        }
    }
    switch (d.accuracy & 0xFF) {
    case 1: case 129: return 1;
    case 2: case 130: return 2;
    case 4: case 136: return 4;
    case 8: case 128: return 8;
    case 16: return 16;
    case 32: return 32;
    case 132: return 3;
    case 144: return 5;
    case 160: return 6;
    case 192: return 7;
    default: return 0;
    }
}

int32_t dgn_FractionGlyph(int32_t n, int32_t k) {
    // Fractions in lowest terms with a denominator of 2, 4, 8 up to 64 have consecutive codes: 1/2
    // is 129, 1/4 is 130, 3/4 is 131, 1/8 is 132 and 63/64 is 191. Anything else, such as an
    // unreduced 2/4, gets 193.
    if (k < 2 || k > 64 || (k & (k - 1)) || n <= 0 || n >= k || !(n & 1)) return 193;
    return 129 + k / 2 - 1 + (n - 1) / 2;
}

void dgn_StripLeadingZeros(std::string* t) {
    // Takes off the whole run of zeros, so 0.5 becomes .5 and a lone 0 becomes an empty text.
    size_t i = 0;
    while (i < t->size() && (*t)[i] == '0') ++i;
    t->erase(0, i);
}

namespace {

bool isFractionCode(int c) { return c == 1 || c == 2 || c == 4 || c == 8 || c == 16 || c == 32; }

// The whole part of a value; a NaN or a value too large for a 64-bit integer counts as 0.
double truncated(double v) { return v == v && fabs(v) < 9e18 ? trunc(v) : 0; }

void stripUnless(bool keep, std::string* t) {
    if (!keep) dgn_StripLeadingZeros(t);
}

void dgn_DimFormatDecimal(double v, Dim* d, std::string* main, std::string* second) {
    const Flags f(*d);
    const int32_t dec = dgn_DimDecimals(*d), keep = f.trailingZeros();
    // `v` comes in master units. With separate sub-units 2.5 at 12 per master unit becomes 2 and
    // 6; modes 0 and 4 give the split up again and write 2.5.
    const double w = truncated(v), S = subUnits(), U = resolution();
    const int mode = (d->angleFormat >> 4) & 15;
    if (f.masterSub()) {
        *main = fmt(w, 0, keep);
        *second = fmt((v - w) * S, dec, keep);
        if (mode == 0 || mode == 4) {
            second->clear();
            *main = fmt(v, dec, keep);
            stripUnless(f.leadingZero(), main);
        }
    } else {
        *main = fmt(v, dec, keep);
        stripUnless(f.leadingZero(), main);
    }
    // The stored tolerances are design units; dividing by sub-units per master times units per
    // sub-unit brings them to the scale of `v`.
    const double u = blockLong(*d, 1, 16) / (S * U), l = blockLong(*d, 1, 12) / (S * U);
    if (f.tolerance() && !f.limits()) {
        d->tolerance[0].clear();
        d->tolerance[1].clear();
        // Equal tolerances leave the upper text empty. The lower one gets its minus sign here,
        // which dgn_DimFormatValue later overwrites with the plus-minus character.
        if (u != l) {
            std::string t = fmt(u, dec, keep);
            stripUnless(f.leadingZero(), &t);
            d->tolerance[0] = "+" + t;
        }
        std::string t = fmt(l, dec, keep);
        stripUnless(f.leadingZero(), &t);
        d->tolerance[1] = "-" + t;
        if (!f.leadingZero() && w == 0) dgn_StripLeadingZeros(main);
    } else if (f.limits()) {
        // Limits replace the value by its two bounds: 10 with tolerances 0.2 and 0.1 gives 10.2
        // and 9.9, and no main text.
        d->tolerance[0] = fmt(v + u, dec, keep);
        d->tolerance[1] = fmt(v - l, dec, keep);
        main->clear();
        stripUnless(f.leadingZero(), &d->tolerance[0]);
        stripUnless(f.leadingZero(), &d->tolerance[1]);
    }
}

// w and the reduced fraction of (v - w) in steps of 1 / (2c); `glyph` tells whether one was put.
std::string fractionOf(double v, int c, bool* glyph) {
    const double w = truncated(v);
    // Counts steps of 1 / (2c). For 3.25 and c = 4 that is 2 of 8, reduced to 1/4, so the text is
    // 3 and the glyph 130. For 2.99 it rounds to 8 of 8 and the whole number goes up to 3 without
    // a glyph.
    int64_t n = llround((v - w) * 2 * c);
    int64_t k = 2 * c;
    *glyph = false;
    if (n == k) return fmt(w + 1, 0, 0);
    if (n == 0) return fmt(w, 0, 0);
    while (n % 2 == 0 && k > 1) n /= 2, k /= 2;
    *glyph = true;
    return fmt(w, 0, 0) + char(dgn_FractionGlyph(int32_t(n), int32_t(k)));
}

void dgn_DimFormatFraction(double v, int c, Dim* d, std::string* text, int32_t* extra) {
    text->clear();
    if (!isFractionCode(c)) return;
    bool glyph = false;
    *text = fractionOf(v, c, &glyph);
    // The glyph is a single character in the text but is counted as two, which the builders that
    // estimate a width from the character count rely on.
    if (glyph) ++*extra;
    const Flags f(*d);
    if (f.tolerance() && !f.limits()) {
        const double t = blockLong(*d, 1, 16) / (subUnits() * resolution());
        *text += char(200);
        *text += fractionOf(t, c, &glyph);
    }
    cut(*text);
}

void dgn_DimFormatDMS(DgnDimTextPlacement* p, const Dim& d) {
    const Flags f(d);
    const int32_t dec = dgn_DimDecimals(d);
    // Splits degrees into whole degrees, whole minutes and the remaining seconds: 12.5075 gives
    // 12, 30 and 27.
    const double v = p->value, D = truncated(v), M = truncated((v - D) * 60);
    double s = ((v - D) * 60 - M) * 60;
    if (fabs(s - truncated(s)) > 0.1) s += (s < 0 ? -0.5 : 0.5) * pow(10.0, -dec);
    p->text = fmt(D, 0, 0) + "^" + fmt(M, 0, 0) + "'" + fmt(s, dec, f.trailingZeros()) + "\"";
}

void dgn_DimUnitLabels(const Dim& d, std::string* main, const std::string& second) {
    const Flags f(d);
    const DgnReader* r = dgn_State().reader;
    const std::string mu = r ? r->masterUnit : std::string(), su = r ? r->subUnit : std::string();
    const int mode = (d.angleFormat >> 4) & 15;
    // The text itself is read back to see whether the master part is zero, so a part that was
    // formatted to 0 or stripped to nothing counts as zero. Modes 6 and 14 then show the sub-units
    // alone. With units ft and in, 2 and 6 become `2ft 6in` in mode 6, `2-6` in mode 10 and
    // `2ft-6in` in mode 14.
    const double x = atof(main->c_str());
    std::string out;
    if (x != 0) {
        switch (mode) {
        case 0: out = *main + second; break;
        case 4: out = *main + mu; break;
        case 6: out = *main + mu + " " + second + su; break;
        case 10: out = *main + "-" + second; break;
        case 14: out = *main + mu + "-" + second + su; break;
        default: out = *main; break;
        }
    } else {
        stripUnless(f.leadingZero(), main);
        switch (mode) {
        case 0: case 10: out = second; break;
        case 4: out = *main + mu; break;
        case 6: case 14: out = second + su; break;
        default: out = *main; break;
        }
    }
    cut(out);
    *main = std::move(out);
}

// Master units and sub-units as a whole number and a fraction of sub-units.
void compositeFraction(double v, int c, Dim* d, std::string* main, std::string* second, int32_t* extra) {
    const double S = subUnits(), w = truncated(v);
    // Counts steps of 1 / (2c) of a sub-unit. With 12 sub-units and c = 4, 5.5 gives 48 of 8,
    // reduced to 6 of 1: the texts are 5 and 6.
    int64_t n = llround((v - w) * S * 2 * c), k = 2 * c;
    const int mode = (d->angleFormat >> 4) & 15;
    if (n == 0) {
        *main = fmt(w, 0, 0);
        *second = "0";
    } else {
        while (n % 2 == 0 && k > 1) n /= 2, k /= 2;
        *main = fmt(w, 0, 0);
        if (k == 1) {
            // Rounding can fill up the master unit: 5.999 comes to 96 steps, that is 12 whole
            // sub-units, and is written as 6 and 0.
            if (n >= S) {
                *main = fmt(w + 1, 0, 0);
                n -= int64_t(S);
            }
            *second = fmt(double(n), 0, 0);
        } else if (n >= k) {
            *second = fmt(double(n / k), 0, 0);
            if (n % k) *second += char(dgn_FractionGlyph(int32_t(n % k), int32_t(k)));
        } else {
            *second = fmt(double(n), 0, 0) + "/" + fmt(double(k), 0, 0) + " ";
        }
    }
    // These modes show no separate sub-units, so the split is thrown away and the value is written
    // as one fraction of master units.
    if (mode == 0 || mode == 4) {
        second->clear();
        dgn_DimFormatFraction(v, c, d, main, extra);
    }
}

}  // namespace

void dgn_DimFormatValue(DgnDimTextPlacement* p, Dim* d, int32_t index, const DgnDrawContext* c) {
    // Turns the placement's value into its text and stores what placing needs: character count,
    // width and height in the placement, tolerance texts and sizes in the element. The order is
    // number, templates, affixes, plus-minus sign, then measuring, so that the widths belong to
    // the final texts. The element's tolerance texts are overwritten by each call, so a value has
    // to be placed before the next one is formatted.
    const Flags f(*d);
    p->chars = 0;
    int32_t extra = 0;
    d->tolerance[0].clear();
    d->tolerance[1].clear();
    // Kind 0 does not use this: angles arrive in degrees and are formatted unscaled. For the other
    // kinds design units become master units times the dimension's scale.
    double v = d->scale * p->value / (subUnits() * resolution());
    const bool percent = d->blockWords[9][0] == 0x0908 && (d->blockWords[9][1] & 1) && !d->flag0;
    if (percent) v *= 100;
    const int primary = d->accuracy & 0xFF;
    if (p->kind == 0) {
        const int32_t dec = dgn_DimDecimals(*d);
        if (!(d->angleFormat & 1)) p->text = fmt(p->value, dec, 0);
        else if (!(d->angleFormat & 2)) p->text = fmt(p->value, dec, f.trailingZeros());
        else dgn_DimFormatDMS(p, *d);
        if (d->angleFormat & 2) p->text += ' ';
        else p->text += d->textFont == 32 ? char(176) : '^';
    } else {
        std::string main, second;
        const bool decimal = f.secondary() || !isFractionCode(primary);
        if (!f.masterSub()) {
            if (decimal) dgn_DimFormatDecimal(v, d, &main, &second);
            else {
                dgn_DimFormatFraction(v, primary, d, &main, &extra);
                if (p->kind == 1) p->chars = 2;
            }
        } else {
            if (decimal) dgn_DimFormatDecimal(v, d, &main, &second);
            else compositeFraction(v, primary, d, &main, &second, &extra);
            dgn_DimUnitLabels(*d, &main, second);
        }
        p->text = std::move(main);
    }
    cut(p->text);
    const std::string plain = p->text;
    // Three templates belong to each point: value, upper and lower tolerance. Index 2 reads
    // entries 6 to 8; if the list is too short, the texts stay as formatted. A negative index
    // counts as 0.
    const size_t i = static_cast<size_t>(std::max(index, 0));
    if (3 * i + 2 < d->texts.size()) {
        dgn_DimApplyTemplate(d->texts[3 * i], &p->text);
        dgn_DimApplyTemplate(d->texts[3 * i + 1], &d->tolerance[0]);
        dgn_DimApplyTemplate(d->texts[3 * i + 2], &d->tolerance[1]);
    }
    // Affixes: the prefix and the enclosing characters go round the plain value.
    auto ch = [](uint16_t w, bool high) { return char(high ? w >> 8 : w & 0xFF); };
    const char pre = d->blockPresent[3] ? ch(d->blockWords[3][1], false) : 0;
    const char suf = d->blockPresent[4] ? ch(d->blockWords[4][1], false) : 0;
    const char before = d->blockPresent[8] ? ch(d->blockWords[8][3], false) : 0;
    const char after = d->blockPresent[8] ? ch(d->blockWords[8][3], true) : 0;
    auto put = [](std::string* s, char k) {
        if (k) *s += k;
    };
    // Here the text is built anew from the plain value, so a template applied above has no effect
    // on it. The order is prefix, opening character, value, closing character, suffix.
    if (pre || d->blockPresent[8]) {
        std::string t;
        put(&t, pre);
        put(&t, before);
        t += plain;
        put(&t, after);
        put(&t, suf);
        p->text = t;
    } else {
        put(&p->text, suf);
    }
    cut(p->text);
    // Kind 2 counts two characters more for the letter R that dgn_DimPlaceValueText adds when it
    // draws the text.
    p->chars += static_cast<int32_t>(p->text.size()) + extra + (p->kind == 2 ? 2 : 0);
    // The plus-minus form: limits keep their lower value whole.
    if (f.tolerance() && !f.limits() && !tolerancesDiffer(*d)) {
        std::string& lower = d->tolerance[1];
        if (lower.empty()) lower = std::string(1, char(200));
        else lower[0] = char(200);
    }
    // The tolerance has a character size of its own, height at byte 8 and width at byte 4 of block
    // 1.
    const double th = blockLong(*d, 1, 8), tw = blockLong(*d, 1, 4);
    for (int k = 0; k < 2; ++k) {
        cut(d->tolerance[k]);
        d->toleranceWidth[k] = extentWidth(d->tolerance[k], d->textFont, th, tw, c, &d->toleranceHeight[k]);
    }
    double h = 0;
    p->width = rnd(extentWidth(p->text, d->textFont, d->textHeight, d->textWidth, c, &h));
    p->height = rnd(h);
}

namespace {

// ---- Texts into the group ----

void dgn_DimPlaceValueText(DimFrame& f, DgnDimTextPlacement& p) {
    // Makes room for the diameter glyph in front. This moves the placement's own origin, so
    // tolerances and symbols placed afterwards follow the moved text.
    if (p.kind == 1 && p.backwards == 0) p.origin = along(p.origin, f.d.textWidth, p.angle);
    const uint32_t just = p.backwards == 1 ? 18 : p.kind == 0 ? 20 : 16;
    std::string text = p.text;
    // A radius reads `R 25` with a prefix code and `25R` without one.
    if (p.kind == 2) text = Flags(f.d).prefix() != 0 ? "R " + text : text + "R";
    emitText(f, text, p.origin, p.angle, f.d.textHeight, f.d.textWidth, f.d.textFont, just, f.colour(f.d.textColour));
    if (p.kind == 1) {
        // The diameter glyph before the value.
        DgnDimTextPlacement glyph = p;
        const double w = f.d.textWidth;
        // A text that runs backwards ends at its origin, so the glyph has to go back over the
        // whole run and half a character more; otherwise one and a half characters are enough.
        const double off = p.backwards == 1 ? -(dgn_DimTextRunLength(p, f.d) + 0.5 * w) : -1.5 * w;
        glyph.origin = along(p.origin, off, p.angle);
        emitText(f, "n", glyph.origin, p.angle, f.d.textHeight, w, 100, 0x10, f.colour(f.d.textColour));
    }
}

void dgn_DimPlaceTolerance(DimFrame& f, const DgnDimTextPlacement& p, int which) {
    const Flags fl(f.d);
    const double h = blockLong(f.d, 1, 8), w = blockLong(f.d, 1, 4), th = p.angle;
    const DgnPoint& o = p.origin;
    DgnPoint at;
    const bool equal = !tolerancesDiffer(f.d);
    // Limits stand one above the other at the value's place, 0.8 of their height up and 0.6 down.
    // A single plus-minus text follows the value on its line. Two different tolerances follow it
    // as a pair: at angle 0 with a height of 100, the upper is 75 up and the lower 50 down.
    if (fl.limits()) {
        at = which == 0 ? add(o, -rnd(sin(th) * 0.8 * h), rnd(cos(th) * 0.8 * h))
                        : add(o, rnd(sin(th) * 0.6 * h), -rnd(cos(th) * 0.6 * h));
    } else if (equal) {
        at = along(o, p.width, th);
    } else {
        at = along(o, p.width, th);
        at = which == 0 ? add(at, -rnd(sin(th) * 0.75 * h), rnd(cos(th) * 0.75 * h))
                        : add(at, rnd(sin(th) * 0.5 * h), -rnd(cos(th) * 0.5 * h));
    }
    const uint32_t just = p.backwards == 1 ? 18 : 16;
    emitText(f, f.d.tolerance[which], at, th, h, w, f.d.textFont, just, f.colour(f.d.textColour));
}

// The value and tolerance texts of one placed value.
void placeTexts(DimFrame& f, DgnDimTextPlacement& p) {
    const Flags fl(f.d);
    // With limits the value text is empty and the two bounds stand in its place. With equal
    // tolerances only the lower text is placed, as it holds the plus-minus form.
    if (!fl.limits()) dgn_DimPlaceValueText(f, p);
    if (fl.tolerance()) {
        if (fl.limits() || tolerancesDiffer(f.d)) dgn_DimPlaceTolerance(f, p, 0);
        dgn_DimPlaceTolerance(f, p, 1);
    }
}

// One glyph of the prefix and suffix symbols, moved along the text from the origin.
void symbol(DimFrame& f, DgnDimTextPlacement& p, char glyph, double offset) {
    // The origin stays where the symbol was put, so the offset of a following symbol counts from
    // this one and not from the value.
    p.origin = along(p.origin, offset, p.angle);
    emitText(f, std::string(1, glyph), p.origin, p.angle, f.d.textHeight, f.d.textWidth, 100, 0x10,
             f.colour(f.d.textColour));
}

void dgn_DimSymbols(DimFrame& f, DgnDimTextPlacement& p) {
    const Flags fl(f.d);
    const double w = f.d.textWidth, C = dgn_DimTextRunLength(p, f.d), L = p.chars;
    const bool back = p.backwards == 1;
    // The characters for each prefix or suffix code, drawn in font 100. Codes 4 and 5 stand for
    // two symbols, which is why dgn_DimTextRunLength adds two widths for them.
    auto glyphs = [](int code) -> std::string {
        switch (code) {
        case 1: return "n";
        case 2: return "R";
        case 3: return "x";
        case 4: return "RS";
        case 5: return "nS";
        default: return "";
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        const int code = pass == 0 ? fl.prefix() : fl.suffix();
        for (char g : glyphs(code)) {
            // Whether a symbol goes in front is decided by its letter and by both codes together,
            // not by which of the two passes it came from.
            bool asPrefix = false;
            switch (g) {
            case 'n': asPrefix = fl.prefix() == 1 || fl.prefix() == 5 || (fl.suffix() != 1 && fl.suffix() != 5); break;
            case 'R': asPrefix = fl.prefix() == 2 || fl.prefix() == 4; break;
            case 'x': asPrefix = fl.prefix() == 3; break;
            default: asPrefix = true; break;
            }
            double off = 0;
            if (asPrefix) {
                if (g == 'S') off = back ? -(L + 0.5) * w : -w;
                else if (g == 'n') off = back ? -(C + 0.5 * w) : -1.5 * w;
                else off = back ? -(L + 0.5) * w : -1.5 * w;
            } else if (!back) {
                off = fl.prefix() != 0 ? C - w : C - 1.5 * w;
            } else {
                off = g == 'n' ? 0 : -(L + 0.5) * w;
            }
            symbol(f, p, g, off);
        }
    }
}

// The frame polygon round a value text.
void dgn_DimTextFrame(DimFrame& f, const DgnPoint& o, double h, double w, double th, int code) {
    // l and m shift the frame by the justification code. For code 16 at angle 0, a height of 100
    // and a width of 300, the corners are (0, 100), (300, 100), (300, -100) and (0, -100) from the
    // origin; code 17 centres it, from -150 to 150. The corners are laid out in design units and
    // mapped one by one, so the frame turns with the view.
    const double l = (code & 0x18) == 0 ? -0.5 : (code & 0x18) == 16 ? 0 : 0.5;
    const double m = ((code & 7) == 1 || (code & 7) == 4) ? 0.5 : 1;
    const double ux = cos(th), uy = sin(th), vx = -sin(th), vy = cos(th);
    const double a[4] = {1 - l, 1 - l, -(1 + l), -(1 + l)}, b[4] = {-(1 - m), m, m, -(1 - m)};
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return;
    auto* pts = static_cast<EEL_POINT*>(RMM_Calloc(4, sizeof(EEL_POINT)));
    if (!pts) {
        EEL_FreeObject(e);
        return;
    }
    RMM_ChownName(e, __FILE__, __LINE__);
    for (int i = 0; i < 4; ++i) {
        const DgnPoint p = add(o, rnd(a[i] * h * vx + b[i] * w * ux), rnd(a[i] * h * vy + b[i] * w * uy));
        const DgnPoint q = f.work(p);
        pts[i] = {q.x, q.y};
    }
    EEL_POLYGON& g = e->u.polygon;
    g.points = pts;
    g.pointCount = 4;
    g.area.lineColour = f.colour(f.d.colour);
    g.area.width = lineWidth(f);
    g.area.lineStyle = lineStyle(f);
    g.area.areaFlags &= ~0xFu;
    g.area.fillColour = 0;
    addMember(f, e);
}

// ---- Terminators ----

struct EndRecord {
    DgnPoint p;
    double a[2] = {}, b[2] = {}, s[2] = {};
};

// Computes the wing vectors for a terminator pointing along theta: A and B reach the full length
// with half the height to either side, S half the length. At theta 0, length 200 and height 100
// give A = (200, 50), B = (200, -50) and S = (100, 50).
void wings(const Dim& d, double theta, double A[2], double B[2], double S[2]) {
    const int32_t h = d.terminatorHeight / 2;
    const double L = d.terminatorLength;
    // The wings' angles and lengths hang on the terminator's size alone, which a drawing
    // mostly keeps: the last size's are kept (the same values, without four library calls).
    struct Size {
        int32_t h = 0, length = 0;
        double a1 = 0, r1 = 0, a2 = 0, r2 = 0;
        bool set = false;
    };
    static thread_local Size last;
    if (!last.set || last.h != h || last.length != d.terminatorLength)
        last = {h, d.terminatorLength, atan2(double(h), L), sqrt(L * L + double(h) * h), atan2(double(h), L / 2),
                sqrt(L * L / 4 + double(h) * h), true};
    // A drawing's terminators point along few directions, both ends of each dimension among
    // them: the wings of the last directions are kept by the direction's bits, for that size.
    struct Wings {
        double theta = 0;
        double w[6] = {};
        uint64_t size = 0;
        bool set = false;
    };
    static thread_local Wings kept[64];
    uint64_t bits;
    memcpy(&bits, &theta, sizeof bits);
    const uint64_t size = uint64_t(uint32_t(h)) << 32 | uint32_t(d.terminatorLength);
    Wings& k = kept[((bits ^ size) * 0x9E3779B97F4A7C15ull) >> 58];
    uint64_t keptBits;
    memcpy(&keptBits, &k.theta, sizeof keptBits);
    // The slot is chosen by a mix of angle and size and both are compared in full, so sharing a
    // slot costs a recomputation but cannot give the wings of another direction or size.
    if (!k.set || k.size != size || keptBits != bits) {
        const double a1 = last.a1, r1 = last.r1, a2 = last.a2, r2 = last.r2;
        k.w[0] = r1 * cos(theta + a1), k.w[1] = r1 * sin(theta + a1);
        k.w[2] = r1 * cos(theta - a1), k.w[3] = r1 * sin(theta - a1);
        k.w[4] = r2 * cos(theta + a2), k.w[5] = r2 * sin(theta + a2);
        k.theta = theta, k.size = size, k.set = true;
    }
    A[0] = k.w[0], A[1] = k.w[1];
    B[0] = k.w[2], B[1] = k.w[3];
    S[0] = k.w[4], S[1] = k.w[5];
}

DgnPoint plus(const DgnPoint& p, const double v[2], double k = 1) { return add(p, rnd(k * v[0]), rnd(k * v[1])); }

// With k = 1 the wings lie ahead of the tip along theta, with k = -1 behind it. The second makes
// an arrow that points along theta.
void arrowAt(DimFrame& f, const DgnPoint& P, const double w1[2], const double w2[2], double k) {
    // Three corners, each taken twice: each is carried to work units once.
    const DgnPoint tip = f.work(P), one = f.work(plus(P, w1, k)), two = f.work(plus(P, w2, k));
    DgnPoint pts[6] = {tip, tip, one, two, two, one};
    dgn_DimArrowElement(f, pts);
}

void dgn_DimGlyphTerminator(DimFrame& f, const DgnPoint& P, double theta, bool first, bool inside) {
    const Dim& d = f.d;
    const uint16_t flags = d.blockWords[2][1];
    // The first flag that is set picks the word. Its low byte is the font and its high byte the
    // character, so 0x4103 is an A in font 3; a character of 0 draws nothing.
    uint16_t word = 0;
    if (flags & 1) word = d.blockWords[2][2];
    else if (flags & 8) word = d.blockWords[2][4];
    else if (flags & 0x200) word = d.blockWords[2][8];
    else if (flags & 0x40) word = d.blockWords[2][6];
    const int32_t font = word & 0xFF;
    const char glyph = char(word >> 8);
    if (!glyph) return;
    // The angle is rounded to whole degrees before it becomes tenths, and the first end's glyph is
    // turned by 180 degrees.
    double tenths = rnd(theta * 57.29577951308232) * 10.0;
    if (first) tenths += 1800;
    const double h = d.textHeight / 2.0;
    const double w = extentWidth(std::string(1, glyph), font, h, d.textWidth, f.c);
    const double l = d.textLift / 2.0, ux = cos(theta), uy = sin(theta), nx = -sin(theta), ny = cos(theta);
    DgnPoint at;
    // Half the text lift moves the glyph across the line, to opposite sides for the two ends.
    // Outside the witness lines it also moves out by its own width.
    if (inside && first) at = add(P, rnd(l * nx), rnd(l * ny));
    else if (inside) at = add(P, -rnd(l * nx), -rnd(l * ny));
    else if (first) at = add(P, rnd(-w * ux + l * nx), rnd(-w * uy + l * ny));
    else at = add(P, rnd(w * ux - l * nx), rnd(w * uy - l * ny));
    // The glyph's angle is theta turned over for the first end: given apart from the text angle.
    emitText(f, std::string(1, glyph), at, 0, h, d.textWidth, font, 18, f.colour(d.textColour),
             tenths);
}

void terminator(DimFrame& f, const EndRecord& r, int type, double theta, bool first, bool inside) {
    const Dim& d = f.d;
    if (type == 0) return;
    // A glyph block takes precedence over the type, though type 0 has already left without
    // drawing.
    if (d.blockPresent[2]) {
        dgn_DimGlyphTerminator(f, r.p, theta, first, inside);
        return;
    }
    const double neg[2] = {-r.s[0], -r.s[1]};
    switch (type) {
    case 1: arrowAt(f, r.p, r.a, r.b, 1); break;
    case 2: {
        // A stroke through the end point, from minus to plus the stroke vector, drawn as an arrow
        // whose wings lie on one straight line.
        DgnPoint pts[6] = {r.p, r.p, plus(r.p, r.s), plus(r.p, neg), plus(r.p, neg), plus(r.p, r.s)};
        for (DgnPoint& q : pts) q = f.work(q);
        dgn_DimArrowElement(f, pts);
        break;
    }
    case 3: case 4: {
        double radius = r.s[1];
        // Type 4 is the small dot, a quarter of the circle's radius, and the only one that can be
        // filled. The radius is a signed part of the stroke vector, hence the absolute values
        // below.
        if (type == 4) radius *= 0.25;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        if (!e) return;
        RMM_ChownName(e, __FILE__, __LINE__);
        const DgnPoint c = f.work(r.p);
        const double sx = f.c->t[0], sy = f.threeD ? f.c->t[5] : f.c->t[4];
        EEL_ELLIPSE& el = e->u.ellipse;
        el.centre = {c.x, c.y};
        el.corner = {sat(int64_t{c.x} + rnd(fabs(radius * sx))), sat(int64_t{c.y} + rnd(fabs(radius * sy)))};
        el.startAngle = el.endAngle = 0;
        el.rotation = 0;
        el.area.lineColour = f.colour(d.colour);
        el.area.width = lineWidth(f);
        el.area.lineStyle = lineStyle(f);
        const bool filled = type == 4 && (Flags(d).fill() & 1);
        el.area.areaFlags = (el.area.areaFlags & ~0xFu) | (filled ? 1u : 0u);
        el.area.fillColour = filled ? el.area.lineColour : 0;
        addMember(f, e);
        break;
    }
    default: break;
    }
}

bool alwaysInside(int kind) {
    return (kind >= 5 && kind <= 9) || kind == 11 || kind == 12 || kind == 17 || kind == 18 || kind == 50 ||
           kind == 51 || kind == 53;
}

void dgn_DimTerminators(DimFrame& f, const DgnPoint& p1, const DgnPoint& p2, double theta, int count,
                    const DgnDimTextPlacement& p, bool reversed) {
    // Puts the end signs on a line from p1 to p2, or with count 1 a single one at p2. `p.value`
    // has to hold the length of the line, because the room test compares it with the text. Both
    // ends use the same wing vectors, negated for the second; `reversed` swaps them for an axis
    // that runs against its points.
    const Dim& d = f.d;
    const Flags fl(d);
    EndRecord first, second;
    first.p = p1;
    second.p = p2;
    wings(d, theta, first.a, first.b, first.s);
    for (int i = 0; i < 2; ++i) second.a[i] = -first.a[i], second.b[i] = -first.b[i], second.s[i] = -first.s[i];
    if (reversed) {
        std::swap(first.a, second.a);
        std::swap(first.b, second.b);
        std::swap(first.s, second.s);
    }
    const double C = dgn_DimTextRunLength(p, d);
    double E = 0;
    if (p1.y != p2.y) {
        const double st = fabs(sin(theta));
        // The stretch of a slanted line that a level text covers: a height of 50 on a line at 30
        // degrees covers 100. If the text's own diagonal is shorter than that, its run length is
        // used instead.
        E = st > 0 ? rnd(d.textHeight / st) : 0;
        if (hypot(double(d.textHeight), C) < E) E = C;
    }
    bool inside = true;
    if (!alwaysInside(d.kind)) {
        switch (fl.placement()) {
        case 0: {
            // The signs fit between the ends if the text, half a character and two margins do. A
            // run of 70, a character width of 20 and a margin of 10 need 100, so a line of 99 gets
            // its signs outside.
            const double need = fl.horizontal() && p1.y != p2.y ? 2.0 * d.textMargin + E
                                                                : d.textWidth * 0.5 + 2.0 * d.textMargin + C;
            inside = need <= p.value;
            break;
        }
        case 2: inside = true; break;
        default: inside = false; break;
        }
    }
    if (!inside) {
        // Outside, the two ends exchange their wings but keep their points, so the arrows point at
        // the witness lines from without.
        EndRecord a = second, b = first;
        a.p = p1;
        b.p = p2;
        terminator(f, a, fl.terminator(0), theta, false, false);
        terminator(f, b, fl.terminator(1), theta, true, false);
        return;
    }
    if (count == 1) {
        terminator(f, second, fl.terminator(1), theta, false, true);
        return;
    }
    terminator(f, first, fl.terminator(0), theta, true, true);
    for (int i = 1; i < count; ++i) terminator(f, second, fl.terminator(1), theta, false, true);
}

// ---- The dimension line ----

struct Piece {
    DgnPoint a, b;
};

DgnPoint at(const DgnPoint& p, double k, double ux, double uy) { return add(p, rnd(k * ux), rnd(k * uy)); }

void dgn_DimStretchToText(DimFrame& f, const DgnPoint& p1, const DgnPoint& p2, Piece& A, Piece& B, Piece& W, double alpha,
                   const DgnDimTextPlacement& p, bool two, bool outside, bool reversed) {
    // Lengthens or cuts the line so that it reaches a text with a position of its own. `t` is that
    // position, the last height, measured along the line from p1; T and T2 are the text's start
    // and end. A and B are the two parts of a broken line, W the unbroken one. The cases go by the
    // direction the line runs in, compared by x first and by y for an upright line.
    const Dim& d = f.d;
    const Flags fl(d);
    const double ux = cos(alpha), uy = sin(alpha), M = d.textMargin, C = dgn_DimTextRunLength(p, d);
    const double t = d.heights.empty() ? 0 : d.heights.back(), w = d.textWidth, th = d.textHeight;
    const DgnPoint Sx = reversed ? at(p1, M, ux, uy) : at(p1, -M, ux, uy);
    const DgnPoint Ex = reversed ? at(p2, -M, ux, uy) : at(p2, M, ux, uy);
    const DgnPoint T = at(p1, t, ux, uy), T2 = at(p1, t + C, ux, uy);
    const bool emb = fl.embedded(), in = !outside;
    if (!two) {
        // For W from x = 0 to 100 with a margin of 10, a text at 150 with a run of 40 moves the
        // line's end to 190, so that the line runs under the whole text. A text within the line
        // and its margins leaves it from p1 to p2 unless the join flag is set.
        if (W.a.x < W.b.x) {
            if (T.x < Sx.x) W.a = T;
            else if (T.x > Ex.x) W.b = at(T, C, ux, uy);
            else if (!fl.join()) W = {p1, p2};
        } else if (W.a.x > W.b.x) {
            if (T2.x < Ex.x) W.b = T2;
            else if (T2.x > Sx.x) W.a = at(T2, -C, ux, uy);
        } else if (W.a.y > W.b.y) {
            if (T.y > W.a.y) {
                W.a.y = T.y;
                W.b = Ex;
            } else if (T.y < W.b.y) {
                W.b.y = sat(int64_t{T.y} - rnd(C * cos(alpha)));
            }
        } else {
            if (T.y < W.a.y) W.a.y = T.y;
            else if (T.y > W.b.y) W.b.y = T.y;
        }
        return;
    }
    if (A.a.x < B.b.x) {
        if (T.x < A.a.x) {
            if (emb && in) {
                A.b = B.a;
                B.b = p2;
                A.a = at(T, C, ux, uy);
            } else if (emb) {
                B.b = Ex;
                A.a = at(T, C, ux, uy);
            } else {
                A.a = T;
                B.b = Ex;
            }
        } else if (T.x > B.b.x) {
            if (emb && in) {
                A = {p1, B.a};
                B.b = T;
            } else if (emb) {
                A.a = Sx;
                B.b = T;
            } else {
                A.a = Sx;
                B.b = at(T, C, ux, uy);
            }
        } else if (emb && in) {
            // The text sits in the line: the first part stops a quarter character short of it and
            // the second starts where its run ends. On a reversed axis the offsets change sign, as
            // the line's direction is the other way round.
            if (reversed) {
                A.b = at(T, 0.25 * w, ux, uy);
                B.a = at(T, -C, ux, uy);
            } else {
                A.b = at(T, -0.25 * w, ux, uy);
                B.a = at(T, C, ux, uy);
            }
        }
    } else if (A.a.x > B.b.x) {
        if (T2.x < B.b.x) {
            if (emb) {
                if (in) A = {p1, B.a};
                else A.a = Sx;
                B.b = at(T2, -C, ux, uy);
            } else {
                B.b = T2;
                A.a = Sx;
            }
        } else if (T2.x > A.a.x) {
            if (emb) {
                if (in) A.b = B.a;
                A.a = T2;
            } else {
                A.a = at(T2, -(C + 0.25 * w), ux, uy);
            }
        } else if (emb && in) {
            B.a = T2;
            A.b = at(T2, -(0.25 * w + C), ux, uy);
        }
    } else {
        // An upright line: only y can tell where the text lies, and on a reversed axis its
        // position counts the other way from p1.
        const DgnPoint Tv = reversed ? at(p1, -t, ux, uy) : T;
        if (A.a.y > B.b.y) {
            if (Tv.y > A.a.y) {
                if (emb) {
                    if (in) {
                        A.b = B.a;
                        B.b = p2;
                    }
                    A.a.y = sat(int64_t{Tv.y} - rnd(C));
                }
            } else if (Tv.y < B.b.y) {
                if (emb) {
                    if (in) A = {p1, B.a};
                    else A.a = Sx;
                    B.b.y = Tv.y;
                } else {
                    B.b.y = sat(int64_t{Tv.y} - rnd(C));
                    A.a = Sx;
                }
            } else if (emb && in) {
                A.b = Tv;
                // A level text breaks an upright line by its height, a text along the line by its
                // run.
                if (fl.horizontal()) {
                    A.b.y = sat(int64_t{A.b.y} + rnd(0.25 * w));
                    B.a.y = sat(int64_t{Tv.y} - rnd(0.25 * w + th));
                } else {
                    B.a.y = sat(int64_t{Tv.y} - rnd(0.25 * w + C));
                }
            }
        } else {
            if (Tv.y < A.a.y) {
                if (!emb) {
                    A.a.y = Tv.y;
                    B.b = Ex;
                } else if (!in) {
                    A.a.y = sat(int64_t{Tv.y} - rnd(C));
                    B.b = Ex;
                } else {
                    A.a.y = sat(int64_t{Tv.y} + rnd(fl.horizontal() ? th : C));
                    A.b = B.a;
                    B.b = p2;
                }
            } else if (Tv.y > B.b.y) {
                if (emb) {
                    B.b.y = Tv.y;
                    if (in) A = {p1, B.a};
                    else A.a = Sx;
                } else {
                    B.b.y = sat(int64_t{Tv.y} + rnd(C));
                    A.a = Sx;
                }
            } else {
                const bool between = (p1.y < Tv.y && Tv.y < p2.y) || (p2.y < Tv.y && Tv.y < p1.y);
                if (between) {
                    if (p1.y < Tv.y) A.a = p1, B.b = p2;
                    else A.a = p2, B.b = p1;
                    if (fl.horizontal()) {
                        A.b = at(Tv, -1.25 * th, ux, uy);
                        B.a = at(Tv, th, ux, uy);
                    }
                } else {
                    A.a = Sx;
                    B.b = Ex;
                }
            }
        }
    }
}

void dgn_DimLineWithGap(DimFrame& f, const DgnPoint& p1, const DgnPoint& p2, double alpha, double beta,
                 const DgnDimTextPlacement& p, bool reversed, int32_t index) {
    // Chooses between one line W and two parts A and B by the placement, the embedded flag and the
    // room, lets dgn_DimStretchToText adjust them, and draws them. p.value is the line's length
    // and has to be set before the call.
    const Dim& d = f.d;
    const Flags fl(d);
    const double ux = cos(alpha), uy = sin(alpha), M = d.textMargin, L = d.terminatorLength, w = d.textWidth,
                 th = d.textHeight, v = p.value, C = dgn_DimTextRunLength(p, d);
    // With slanted witness lines the room between them is their distance measured square to them,
    // which is smaller than the length along the dimension line.
    const double D = fl.alignment() == 3 ? sin(fabs(alpha - beta)) * v : v;
    double X = 0, Y = 0, E = 0;
    if (p1.y != p2.y) {
        const double ta = tan(alpha), sa = fabs(sin(alpha));
        X = ta != 0 ? fabs(double(rnd(th / ta))) : 0;
        Y = th;
        E = sa > 0 ? rnd(th / sa) : 0;
        if (hypot(th, C) < E) {
            E = C;
            const double c = rnd((w * 0.5 + C) * 0.5);
            X = c;
            Y = ta * c;
        }
    }
    const DgnPoint Sx = reversed ? at(p1, M, ux, uy) : at(p1, -M, ux, uy);
    const DgnPoint Ex = reversed ? at(p2, -M, ux, uy) : at(p2, M, ux, uy);
    // The starting state is the outside form: two stubs of one margin beyond either end with
    // nothing between. The cases below replace what they need.
    Piece A{Sx, p1}, B{p2, Ex}, W{p1, p2};
    bool two = true, inside = true;
    const bool emb = fl.embedded();
    switch (fl.placement()) {
    case 0: {
        double need = 2 * M + 0.5 * w + C;
        if (fl.horizontal() && p1.y != p2.y) need = 2 * M + E;
        else if (fl.horizontal() && p1.x == p2.x) need = 2 * M + 1.5 * th;
        if (need <= D && !emb) {
            two = false;
        } else if (need <= D && fl.horizontal() && p1.y != p2.y) {
            // A level text on a slanted line: each part stops short of the middle by the text's
            // half extents X and Y, so the gap lies round the text.
            const double a = v * ux * 0.5 - X, b = uy < 0 ? v * uy * 0.5 + Y : v * uy * 0.5 - Y;
            A = {p1, add(p1, rnd(a), rnd(b))};
            B = {add(p2, -rnd(a), -rnd(b)), p2};
        } else if (need <= D) {
            // The gap is the run plus half a character. A length of 400, a run of 100 and a
            // character width of 20 give two parts of 145 with 110 between them.
            const double g = (v - C) * 0.5 - 0.25 * w;
            A = {p1, at(p1, g, ux, uy)};
            B = {at(p2, -g, ux, uy), p2};
        } else {
            inside = false;
            // If there is no room for the text and one and a half terminators, the first stub is
            // drawn out by the text's run, so that the text placed outside has a line under it.
            if (1.5 * L + C > D && !emb) A.a = reversed ? at(Sx, 0.5 * C, ux, uy) : at(Sx, -C, ux, uy);
            if (fl.join()) {
                const int code = index >= 0 && size_t(index) < d.pointFlags.size() ? (d.pointFlags[index] >> 4) & 15 : 0;
                W = {code != 0 && code != 2 ? Sx : A.a, Ex};
                two = false;
            }
        }
        break;
    }
    case 1:
        if (!emb) {
            W = {Sx, Ex};
            two = false;
        } else {
            // The room beside the text is length minus run. If not even one character width is
            // left, the line is not continued between the ends and just the tails of two
            // terminator lengths are drawn.
            const double G = v - C;
            if (G - w < 0) {
                A = {at(p1, -2 * L, ux, uy), p1};
                B = {at(p2, 2 * L, ux, uy), p2};
            } else {
                A = {at(p1, -2 * L, ux, uy), at(p1, (G - w) / 2, ux, uy)};
                B = {at(p2, 2 * L, ux, uy), at(p2, -(G - w) / 2, ux, uy)};
            }
        }
        break;
    case 2:
        if (!emb) {
            two = false;
        } else if (fl.horizontal() && tan(alpha) != 0) {
            const double K = v - X;
            A = {p1, at(p1, K / 2, ux, uy)};
            B = {at(p2, -K / 2, ux, uy), p2};
        } else {
            const double G = v - C;
            if (G - w < 0) {
                A = {p1, p1};
                B = {p2, p2};
            } else {
                A = {p1, at(p1, (G - w) / 2, ux, uy)};
                B = {at(p2, -(G - w) / 2, ux, uy), p2};
            }
        }
        break;
    default:
        if (fl.join()) {
            W = {Sx, Ex};
            two = false;
        }
        break;
    }
    // Bits 4 to 7 of the point's flags tell whether the text has a position of its own, codes 0
    // and 2. Without flags for the point the code is -1 and the line stays as built.
    const int code = index >= 0 && size_t(index) < d.pointFlags.size() ? (d.pointFlags[index] >> 4) & 15 : -1;
    if (code == 0 || code == 2) dgn_DimStretchToText(f, p1, p2, A, B, W, alpha, p, two, !inside, reversed);
    if (two) {
        designLine(f, A.a, A.b, d.colour);
        designLine(f, B.a, B.b, d.colour);
    } else {
        designLine(f, W.a, W.b, d.colour);
    }
}

// ---- Linear kinds ----

struct Linear {
    DgnDimAxes ax;
    DgnPoint onWitness, start, end, witness, baseline;
    int32_t index = 1;
    bool chainReversed = false;
};

int32_t witnessColour(const Dim& d, size_t i) {
    // Bit 0x20 of a point's flags gives its witness line the colour of the element's symbology,
    // the high byte, instead of the dimension's own.
    return i < d.pointFlags.size() && (d.pointFlags[i] & 0x20) ? (d.symbology >> 8) : d.colour;
}
bool suppressed(const Dim& d, size_t i) { return i < d.pointFlags.size() && (d.pointFlags[i] & 0x10); }

void dgn_DimMeasure(const Linear& s, const Dim& d, const DgnPoint& p, int alignment, double* dist, double* textAngle,
             bool horizontal, DgnPoint* onWitness) {
    // Finds the length of the segment from the start to the witness line through `p`. In general
    // that is the distance of the start from a line of the witness slope: start (0, 0), p = (30,
    // 40) and slope 0 give 40. Along a level axis it is the x difference, 30. With slanted witness
    // lines it is divided by the sine of the angle between the two directions. The result has no
    // sign; dgn_DimChainReversed works out the side.
    const DgnPoint& S = s.start;
    const double a = s.ax.witnessSlope, l = s.ax.lineSlope, alpha = s.ax.alpha, beta = s.ax.beta;
    (void)d;
    double dd = 0;
    if (alignment == 3) {
        if (s.ax.vertical) {
            *onWitness = {p.x, rnd(p.x * l - S.x * l + S.y), 0};
            dd = hypot(double(onWitness->x) - S.x, double(onWitness->y) - S.y);
        } else {
            const double sb = sin(beta - alpha);
            dd = sb != 0 ? fabs(fabs(S.y - double(p.y) + (double(p.x) - S.x) * a) / sqrt(a * a + 1) / sb) : 0;
        }
    } else if (1 - fabs(cos(alpha)) > 0.0001) {
        dd = fabs(S.y - double(p.y) + (double(p.x) - S.x) * a) / sqrt(a * a + 1);
    } else {
        dd = fabs(double(p.x) - S.x);
    }
    // A NaN or a length no drawing can hold becomes 0, so that it does not reach the rounding of
    // coordinates.
    if (!(dd == dd) || dd > 4e9) dd = 0;
    *dist = dd;
    double t = alpha;
    // A segment that runs left, or straight down, gets its text turned by 180 degrees so that it
    // can be read from left to right. The test uses rounded steps, so that a tiny cosine error on
    // an upright line does not count as running left.
    const int32_t dx = rnd(cos(alpha) * dd), dy = rnd(sin(alpha) * dd);
    if (dx < 0 || (dx == 0 && dy < 0)) t = alpha + kPi;
    *textAngle = horizontal ? 0 : t;
}

// The witness line of point i up to the segment end.
void dgn_DimWitnessLine(const Linear& s, const Dim& d, const DgnPoint& p, DgnPoint* inner, DgnPoint* outer) {
    // Needs the segment's end and the first witness line's vector, so both have to be set before
    // the call. The line starts the offset away from the point and ends the extension past the
    // dimension line: p = (50, 0), an end at (50, 100), offset 10 and extension 20 give (50, 10)
    // to (50, 120).
    const DgnPoint& v = s.end;
    const double beta = s.ax.beta, off = d.witnessOffset, ext = d.witnessExtension;
    const double h0 = d.heights.empty() ? 0 : d.heights[0];
    if (p.x == v.x && p.y == v.y) {
        *inner = minus(v, h0 - off, beta);
        *outer = along(v, ext, beta);
        return;
    }
    // A point on the other side of the dimension line than the first has a line running the
    // opposite way, so offset and extension change sign.
    const bool same = sign(int64_t{v.x} - p.x) == sign(s.witness.x) && sign(int64_t{v.y} - p.y) == sign(s.witness.y);
    const double k = same ? 1 : -1;
    *inner = along(p, k * off, beta);
    *outer = along(v, k * ext, beta);
}

void dgn_DimPlaceHorizontalText(const Linear& s, const Dim& d, DgnDimTextPlacement& p, double dist, double w) {
    const DgnPoint &S = s.start, &E = s.end;
    const double sa = fabs(sin(s.ax.alpha)), h = d.textHeight, m = d.textMargin, alpha = s.ax.alpha;
    // v is the stretch of the line that a level text hides: the height divided by the sine of the
    // slope, or the width if that exceeds the text's diagonal.
    double v = w;
    if (S.y != E.y && sa > 0) {
        const double hh = rnd(h / sa);
        v = hypot(h, w) >= hh ? hh : w;
    }
    if (S.x == E.x) {
        // On an upright line the text goes to the middle if 1.3 times its height and two gaps fit,
        // and otherwise before the start. In x it is centred on the line either way.
        if (1.3 * (2.0 * d.textGap + h) > dist) p.origin.y = sat(int64_t{S.y} - rnd(sin(alpha) * m) - rnd(sin(alpha) * h));
        else p.origin.y = sat(int64_t{S.y} + rnd(0.5 * dist * sin(alpha)));
        p.origin.x = sat(int64_t{S.x} - rnd(w / 2));
    } else if (dist > 2.0 * d.textLift + v) {
        p.origin = {sat((int64_t{S.x} + E.x) / 2 - rnd(w / 2)), sat((int64_t{S.y} + E.y) / 2), 0};
    } else {
        p.origin.x = sat(int64_t{S.x} - rnd(cos(alpha) * w) - rnd(cos(alpha) * m));
        p.origin.y = sat(int64_t{S.y} - rnd(sin(alpha) * 2 * h) - rnd(sin(alpha) * m));
    }
}

void dgn_DimPlaceTextOutside(const Linear& s, const Dim& d, DgnDimTextPlacement& p, double w) {
    // Used when the text does not fit between the witness lines. On a line that runs right or up
    // the text begins its own length and a margin before the start, so that it ends a margin away
    // from it. On a line that runs down it begins a margin above the start.
    const DgnPoint &S = s.start, &E = s.end;
    const double m = d.textMargin, alpha = s.ax.alpha;
    if (S.x == E.x) {
        if (S.y < E.y) p.origin.y = sat(int64_t{S.y} - rnd(w) - rnd(m));
        else p.origin.y = sat(int64_t{S.y} + rnd(m));
    } else if (S.x < E.x) {
        p.origin = add(minus(S, w, alpha), -rnd(m * cos(alpha)), -rnd(m * sin(alpha)));
    } else if (!Flags(d).embedded()) {
        p.origin = minus(S, d.terminatorLength / 2.0 + m, alpha);
    } else {
        p.origin = along(S, m, alpha);
    }
}

void dgn_DimPrefixShift(const Dim& d, DgnDimTextPlacement& p) {
    const int code = Flags(d).prefix();
    // Moves the text forward to leave room for the symbols, which dgn_DimSymbols sets back from
    // the moved origin.
    if (code >= 1 && code <= 3) p.origin = along(p.origin, 1.75 * d.textWidth, p.angle);
    else if (code == 4 || code == 5) p.origin = along(p.origin, 3.0 * d.textWidth, p.angle);
}

void dgn_DimPlaceText(const Linear& s, const Dim& d, DgnDimTextPlacement& p, int32_t i) {
    // Works in steps that build on each other: centre the text, move it out or level it, let a
    // position of its own replace that, make room for symbols, and finally lift it off the line or
    // centre it on the line. It needs the measured distance, the angle and the text widths in `p`.
    const Flags fl(d);
    const DgnPoint &S = s.start, &E = s.end;
    const double alpha = s.ax.alpha, beta = s.ax.beta, theta = p.angle, w = dgn_DimTextRunLength(p, d), dist = p.value;
    const double b = fl.alignment() == 3 ? dist * sin(fabs(alpha - beta)) : dist;
    // For kind 3 the value is counted from the baseline, so the segment's real length is taken
    // from its ends. A length of 400 and a run of 100 start the text 150 along; when the text's
    // direction is not the line's, that is counted from the far end.
    const double a = d.kind == 3 ? hypot(double(E.x) - S.x, double(E.y) - S.y) : dist;
    const double c = a / 2 - w / 2;
    p.origin = S.x <= E.x && theta == alpha ? along(S, c, theta) : along(E, c, theta);
    if (fl.horizontal()) dgn_DimPlaceHorizontalText(s, d, p, dist, w);
    else if (fl.placement() == 0 && b < w + 1.5 * d.terminatorLength) dgn_DimPlaceTextOutside(s, d, p, w);
    const int code = size_t(i) < d.pointFlags.size() ? (d.pointFlags[size_t(i)] >> 4) & 15 : 1;
    const double t = d.heights.empty() ? 0 : d.heights.back();
    const int32_t h2 = d.textHeight / 2;
    if (code == 0 || code == 2) {
        if (S.x < E.x) {
            p.origin = along(S, t, alpha);
        } else if (S.x > E.x) {
            // On a line that runs left the text reads against the axis, so its origin is the far
            // end of its run, t + w.
            p.origin = along(S, t + w, alpha);
        } else if (fl.horizontal()) {
            p.origin.x = sat(int64_t{S.x} + rnd(t * cos(alpha) - 0.5 * w * cos(theta)));
            p.origin.y = sat(int64_t{S.y} + rnd((h2 + t) * sin(alpha) + 0.5 * w * sin(theta)));
            if (fl.embedded() && fl.tolerance() && (fl.limits() || tolerancesDiffer(d)))
                p.origin = add(p.origin, rnd((double(h2) + d.textLift) * sin(theta)), -rnd((double(h2) + d.textLift) * cos(theta)));
        } else if (S.y > E.y) {
            p.origin.y = s.ax.reversed ? sat(int64_t{S.y} + rnd(sin(alpha) * (d.textMargin - w / 2)))
                                       : sat(int64_t{S.y} + rnd(sin(alpha) * (t + w)));
        } else {
            p.origin.y = sat(int64_t{S.y} + rnd(sin(alpha) * (d.terminatorLength / 2.0 + t)));
        }
    }
    if (fl.prefix() || fl.suffix()) dgn_DimPrefixShift(d, p);
    if (fl.embedded()) {
        // An embedded text moves down by half its height, so that its middle lies on the line. The
        // others are lifted off it, by half a height more if two stacked tolerances need room
        // below.
        p.origin = add(p.origin, rnd(sin(theta) * h2), -rnd(cos(theta) * h2));
        return;
    }
    if (fl.tolerance() && (fl.limits() || tolerancesDiffer(d)))
        p.origin = add(p.origin, -rnd(sin(theta) * h2), rnd(cos(theta) * h2));
    p.origin = add(p.origin, -rnd(sin(theta) * d.textLift), rnd(cos(theta) * d.textLift));
}

bool dgn_DimChainReversed(const Linear& s, const std::vector<DgnPoint>& pts, size_t i) {
    // The measured length has no sign, so this tells whether the next point lies on the other side
    // of the start than the second point lies of the first. For x values 0, 100, 60 the steps are
    // 100 and -40, so the third segment runs back. With slanted witness lines it checks whether
    // the end misses the true crossing by more than 3 units, which needs s.end laid out along the
    // unturned axis.
    const int64_t b = pts.size() > 1 ? int64_t{pts[1].x} - pts[0].x : 0;
    if (s.ax.vertical) {
        const int64_t c = int64_t{pts[i].x} - s.start.x;
        return c != 0 && b != 0 && sign(c) != sign(b);
    }
    if (fabs(fabs(cos(s.ax.beta)) - 1) > 0.0001)
        return llabs(int64_t{s.onWitness.x} - s.end.x) > 3 || llabs(int64_t{s.onWitness.y} - s.end.y) > 3;
    const int64_t c = int64_t{pts[i].y} - s.start.y, by = pts.size() > 1 ? int64_t{pts[1].y} - pts[0].y : 0;
    return c != 0 && by != 0 && sign(c) != sign(by);
}

void dgn_DimCustomAxis(Linear& s, const Dim& d) {
    // For kind 15 the direction comes from the points instead of the rotation: level for upright
    // witness lines, upright for level ones, and otherwise from the start to the point where the
    // line meets the second point's witness line. The witness slope has to be known before, and
    // the slope and derived values that hang on alpha are renewed at the end.
    const DgnPoint &p0 = d.xyz[0], &p1 = d.xyz[1];
    double& alpha = s.ax.alpha;
    if (s.ax.vertical) {
        alpha = p1.x > p0.x ? 0 : kPi;
    } else if (fabs(s.ax.witnessSlope) <= 0.0001) {
        alpha = p1.y > p0.y ? kPi / 2 : -kPi / 2;
    } else {
        const DgnPoint start = along(p0, d.heights[0], s.ax.beta);
        const DgnPoint e = dgn_DimIntersect(start, d.xyz[size_t(s.index)], tan(alpha), s.ax.witnessSlope);
        const double dx = double(e.x) - start.x, dy = double(e.y) - start.y, len = sqrt(dx * dx + dy * dy);
        if (len > 0) {
            // Rounding can push the ratio just past 1, where acos has no result. acos gives no
            // sign, so that is taken from dy.
            alpha = acos(std::clamp(dx / len, -1.0, 1.0));
            if (dy <= 0.0001) alpha = -alpha;
        }
    }
    s.ax.alphaCopy = alpha;
    s.ax.lineSlope = tan(alpha);
    s.ax.derived[0] = s.ax.m00 * cos(alpha) + s.ax.m10 * sin(alpha);
    s.ax.derived[1] = cos(alpha) * s.ax.m11 - sin(alpha) * s.ax.m01;
}

void segmentTexts(DimFrame& f, DgnDimTextPlacement& p, bool frame, bool symbols) {
    const Flags fl(f.d);
    // The frame goes first, because dgn_DimSymbols moves the placement's origin.
    if (frame && fl.frame())
        dgn_DimTextFrame(f, p.origin, f.d.textHeight, dgn_DimTextRunLength(p, f.d), p.angle, p.backwards == 1 ? 18 : 16);
    placeTexts(f, p);
    if (symbols && (fl.prefix() || fl.suffix())) dgn_DimSymbols(f, p);
}

void dimLinear(DimFrame& f, bool stacked) {
    // Draws a row of distances. A chain starts each segment where the last one ended; a stacked
    // dimension measures from the first point again and moves the line out by the stack offset
    // each time. The first segment is drawn before the loop because it fixes the witness direction
    // and the baseline that the others use.
    Dim& d = f.d;
    const Flags fl(d);
    const std::vector<DgnPoint>& pts = d.xyz;
    const size_t n = pts.size();
    Linear s;
    DgnDimTextPlacement P;
    P.kind = 4;
    double fr[4];
    // The rotation is stored as four 32-bit integers, with 2147483647 standing for 1.
    for (int i = 0; i < 4; ++i) fr[i] = d.rotation[i] / 2147483647.0;
    const DgnRotation R = dgn_RotationFromQuaternion(fr, f.threeD);
    dgn_DimAxes(&s.ax, R.r, f.threeD);
    P.m[0] = s.ax.m00, P.m[1] = s.ax.m01, P.m[2] = s.ax.m10, P.m[3] = s.ax.m11;
    if (!stacked && !f.threeD && s.ax.m00 < 0 && pts[0].x < pts[1].x && !d.heights.empty())
        d.heights.back() = sat(-int64_t{d.heights.back()});
    dgn_DimReversedAxis(&s.ax, pts[0], pts[1]);
    // The order matters: the witness slope is read by the axis correction for kind 15, which in
    // turn changes alpha before the first segment uses it.
    dgn_DimWitnessSlope(&s.ax, fl.alignment());
    if (!stacked && d.kind == 15) dgn_DimCustomAxis(s, d);
    const double beta = s.ax.beta, off = d.witnessOffset, ext = d.witnessExtension, h0 = d.heights[0];
    // First witness line.
    const DgnPoint inner0 = along(pts[0], off, beta), outer0 = along(pts[0], ext + h0, beta);
    const bool drawFirst = stacked ? fl.firstArm() : !suppressed(d, 0);
    if (drawFirst) designLine(f, inner0, outer0, witnessColour(d, 0));
    s.witness = {sat(int64_t{outer0.x} - inner0.x), sat(int64_t{outer0.y} - inner0.y), 0};
    // First segment.
    s.start = minus(outer0, ext, beta);
    s.baseline = s.start;
    double dist = 0, theta = 0;
    s.onWitness = dgn_DimIntersect(s.start, pts[1], s.ax.lineSlope, s.ax.witnessSlope);
    dgn_DimMeasure(s, d, pts[1], fl.alignment(), &dist, &theta, fl.horizontal(), &s.onWitness);
    // The end follows from the measured length, and the second witness line from the end, so
    // neither can be computed earlier. On a reversed axis the segment runs against alpha.
    s.end = (s.ax.reversed && !stacked) ? minus(s.start, dist, s.ax.alpha) : along(s.start, dist, s.ax.alpha);
    DgnPoint in, out;
    dgn_DimWitnessLine(s, d, pts[1], &in, &out);
    if (stacked ? fl.secondArm() : !suppressed(d, 1)) designLine(f, in, out, witnessColour(d, 1));
    DgnPoint extFrom = outer0, extTo = along(s.start, ext + d.stackOffset, beta);
    P.value = dist;
    P.angle = theta;
    dgn_DimFormatValue(&P, &d, 1, f.c);
    dgn_DimPlaceText(s, d, P, 1);
    segmentTexts(f, P, !stacked, true);
    dgn_DimTerminators(f, s.start, s.end, s.ax.alpha, 2, P, s.ax.reversed);
    dgn_DimLineWithGap(f, s.start, s.end, s.ax.alpha, beta, P, s.ax.reversed, 1);
    if (stacked) s.start = along(s.start, d.stackOffset, beta);
    for (size_t i = 2; i < n; ++i) {
        s.index = static_cast<int32_t>(i);
        // Kept because a segment that runs back turns alpha by half a circle; it is put back at
        // the end of the round so that the next segment starts from the common axis.
        const double alpha0 = s.ax.alpha;
        if (!stacked) s.start = s.end;
        s.onWitness = dgn_DimIntersect(s.start, pts[i], tan(s.ax.alpha), s.ax.witnessSlope);
        dgn_DimMeasure(s, d, pts[i], fl.alignment(), &dist, &theta, fl.horizontal(), &s.onWitness);
        // Prolongs the first witness line to this level. The target was set in the previous round,
        // so no piece is drawn past the last level.
        if (stacked && fl.firstArm()) designLine(f, extFrom, extTo, witnessColour(d, i));
        s.end = along(s.start, dist, s.ax.alpha);
        s.chainReversed = dgn_DimChainReversed(s, pts, i);
        if (s.chainReversed) {
            s.ax.alpha += kPi;
            s.end = along(s.start, dist, s.ax.alpha);
        }
        P.value = dist;
        P.angle = theta;
        dgn_DimFormatValue(&P, &d, s.index, f.c);
        const double w = dgn_DimTextRunLength(P, d);
        bool moved = false;
        // With terminators of 50 and a text of 120 a segment needs 220; one of 200 is moved.
        if (!stacked && 2.0 * d.terminatorLength + w > dist) {
            // The text does not fit: this segment moves out and the previous witness line follows.
            const DgnPoint before = s.start;
            const int32_t mx = rnd(cos(beta) * d.textMargin), my = rnd(sin(beta) * 2.0 * d.textHeight);
            s.start = add(s.start, mx, my);
            s.end = add(s.end, mx, my);
            const DgnPoint to = add(before, rnd(cos(beta) * (ext + d.textMargin)), rnd(sin(beta) * (ext + 2.0 * d.textHeight)));
            // `out` still holds the outer end of the previous point's witness line. This has to
            // come before the next call overwrites it.
            if (!suppressed(d, i - 1)) designLine(f, out, to, witnessColour(d, i - 1));
            moved = true;
        }
        dgn_DimWitnessLine(s, d, pts[i], &in, &out);
        if (stacked ? fl.secondArm() : !suppressed(d, i)) designLine(f, in, out, witnessColour(d, i));
        if (stacked) {
            extFrom = outer0;
            extTo = along(s.start, ext + d.stackOffset, beta);
            dgn_DimPlaceText(s, d, P, s.index);
            segmentTexts(f, P, false, true);
            dgn_DimTerminators(f, s.start, s.end, s.ax.alpha, 2, P, s.ax.reversed);
            dgn_DimLineWithGap(f, s.start, s.end, s.ax.alpha, beta, P, s.ax.reversed, s.index);
        } else {
            // The terminators and the line judge their room by the segment's own length. For kind
            // 3 the value then becomes the distance from the baseline and is formatted again, so
            // this order has to stay.
            dgn_DimTerminators(f, s.start, s.end, s.ax.alpha, 2, P, s.ax.reversed);
            dgn_DimLineWithGap(f, s.start, s.end, s.ax.alpha, beta, P, s.ax.reversed, s.index);
            if (d.kind == 3) P.value = hypot(double(s.end.x) - s.baseline.x, double(s.end.y) - s.baseline.y);
            if (d.kind == 3) dgn_DimFormatValue(&P, &d, s.index, f.c);
            dgn_DimPlaceText(s, d, P, s.index);
            segmentTexts(f, P, true, false);
        }
        s.ax.alpha = alpha0;
        s.chainReversed = false;
        P.backwards = 0;
        if (stacked) {
            s.start = along(s.start, d.stackOffset, beta);
        } else if (moved) {
            // Back onto the first segment's dimension line.
            const int32_t mx = rnd(cos(beta) * d.textMargin), my = rnd(sin(beta) * 2.0 * d.textHeight);
            // Undoes the shift, because this end is the start of the next segment.
            s.end = add(s.end, -mx, -my);
        }
    }
}

// ---- Angular kinds ----

struct Angular {
    DgnPoint e1, e2, first;  // the arc's ends; the first arc's start
    double cx = 0, cy = 0, r = 0, a0 = 0, sweep = 0;
    int32_t index = 1;
    bool outside = false;
};

void emitPolyline(DimFrame& f, const std::vector<DgnPoint>& work) {
    // One point makes no line. The point array passes to the element with the assignment to
    // l.points.
    if (work.size() < 2) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return;
    auto* pts = static_cast<EEL_POINT*>(RMM_Calloc(work.size(), sizeof(EEL_POINT)));
    if (!pts) {
        EEL_FreeObject(e);
        return;
    }
    RMM_ChownName(e, __FILE__, __LINE__);
    for (size_t i = 0; i < work.size(); ++i) pts[i] = {work[i].x, work[i].y};
    EEL_POLYLINE& l = e->u.polyline;
    l.points = pts;
    l.pointCount = static_cast<uint32_t>(work.size());
    l.line.colour = f.colour(f.d.colour);
    l.line.width = lineWidth(f);
    l.line.lineStyle = lineStyle(f);
    l.line.lineFlags &= ~(0xFFFFu << 3);
    addMember(f, e);
}

// One arc about (cx, cy): an arc element in 2D, stroked through the view in 3D.
void dgn_DimEmitArc(DimFrame& f, double cx, double cy, double r, double start, double sweep) {
    // The comparisons are written so that a NaN fails them too; a radius of 0 draws nothing.
    if (!(r > 0) || !(r < 4e9) || !(fabs(start) < 1e6) || !(fabs(sweep) < 1e6)) return;
    if (f.threeD) {
        std::vector<DgnPoint> work;
        // 32 equal steps, so 33 points with both ends included. The view can turn a circle into an
        // ellipse, which the mapped points follow.
        for (int i = 0; i <= 32; ++i) {
            const double a = start + sweep * i / 32.0;
            work.push_back(dgn_TransformPoint(*f.c, cx + r * cos(a), cy + r * sin(a), f.z));
        }
        emitPolyline(f, work);
        return;
    }
    // In a reference its attachment turns the arc: the points through the transform, the angles
    // by the attachment's rotation.
    const DgnReader* reader = dgn_State().reader;
    const int ref = f.c->reference;
    if (reader && ref >= 0 && ref < 255) start += atan2(reader->refs[ref].transform[3], reader->refs[ref].transform[0]);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
    if (!e) return;
    RMM_ChownName(e, __FILE__, __LINE__);
    const DgnPoint c = dgn_TransformPoint(*f.c, cx, cy, 0), q = dgn_TransformPoint(*f.c, cx + r, cy, 0);
    // The radius is measured between the mapped centre and a mapped point on the circle, so it
    // takes in the transform's scale.
    const int32_t radius = rnd(hypot(double(q.x) - c.x, double(q.y) - c.y));
    EEL_ARC& a = e->u.arc;
    a.centre = {c.x, c.y};
    a.radius = {radius, radius};
    // Angles go out in millionths of a degree: a quarter turn is 90000000.
    a.startAngle = rnd(start * 57295779.513082325);
    a.endAngle = rnd((start + sweep) * 57295779.513082325);
    a.line.colour = f.colour(f.d.colour);
    a.line.width = lineWidth(f);
    a.line.lineStyle = lineStyle(f);
    addMember(f, e);
}

void dgn_DimLeaderTerminator(DimFrame& f, const DgnPoint& P, double theta) {
    double A[2], B[2], S[2];
    // Negative wings lie behind the tip, so the arrow touches P and points along theta.
    wings(f.d, theta, A, B, S);
    arrowAt(f, P, A, B, -1);
}

// Where a circle about the arc's centre crosses the text box round its middle.
bool horizontalGap(const Angular& s, const Dim& d, double w, double* U) {
    // Lays a box round the text at the arc's middle, a quarter character wider on either side, and
    // finds where the circle crosses its edges. The angle between the first two crossings is the
    // gap. With fewer than two the result is false and `U` is left alone.
    const double mid = s.a0 + s.sweep / 2, mx = s.cx + s.r * cos(mid), my = s.cy + s.r * sin(mid);
    const int32_t h2 = d.textHeight / 2;
    const double hx = w / 2 + d.textWidth / 4.0, hy = h2 + d.textHeight / 4.0;
    const double x1 = mx - hx, x2 = mx + hx, y1 = my - hy, y2 = my + hy;
    std::vector<std::pair<double, double>> cuts;
    for (double x : {x1, x2}) {
        const double k = s.r * s.r - (x - s.cx) * (x - s.cx);
        if (k < 0) continue;
        for (double y : {s.cy + sqrt(k), s.cy - sqrt(k)})
            if (y > y1 && y < y2 && cuts.size() < 4) cuts.push_back({x, y});
    }
    for (double y : {y2, y1}) {
        const double k = s.r * s.r - (y - s.cy) * (y - s.cy);
        if (k < 0) continue;
        for (double x : {s.cx + sqrt(k), s.cx - sqrt(k)})
            if (x > x1 && x < x2 && cuts.size() < 4) cuts.push_back({x, y});
    }
    if (cuts.size() < 2) return false;  // no gap: the whole arc
    const double b0 = atan2(cuts[0].second - s.cy, cuts[0].first - s.cx);
    const double b1 = atan2(cuts[1].second - s.cy, cuts[1].first - s.cx);
    *U = fabs(b1 - b0);
    return true;
}

void dgn_DimAngularArc(DimFrame& f, Angular& s, const DgnDimTextPlacement& p) {
    const Dim& d = f.d;
    const Flags fl(d);
    // Compares the text's width with the arc's length: a radius of 1000 and a sweep of 0.2 give
    // 200, too short for a text of 250. It also sets s.outside, which dgn_DimAngularText reads, so
    // the arc has to come before the text.
    const double w = p.width, length = s.r * s.sweep;
    std::vector<std::pair<double, double>> pieces;
    if (w > length) {
        s.outside = fl.horizontal() ? length < d.textHeight : true;
        // The angle that a margin's length takes on this radius. Two stubs of that size lie
        // outside the ends, and the arrows point into the arc from them.
        const double x = d.textMargin / s.r;
        dgn_DimLeaderTerminator(f, s.e1, s.a0 + kPi / 2);
        pieces.push_back({s.a0 - x, x});
        dgn_DimLeaderTerminator(f, s.e2, s.a0 + s.sweep - kPi / 2);
        pieces.push_back({s.a0 + s.sweep, x});
    } else {
        s.outside = false;
        // Both end points are the same because with a count of 1 just the second one gets a sign.
        dgn_DimTerminators(f, s.e1, s.e1, s.a0 - kPi / 2, 1, p, false);
        dgn_DimTerminators(f, s.e2, s.e2, s.a0 + s.sweep + kPi / 2, 1, p, false);
        double U = 0;
        if (fl.embedded() && w > 0 && fl.horizontal() && horizontalGap(s, d, w, &U)) {
            const double V = U / 2;
            // The gap lies in the middle: a sweep of 1.0 and a gap of 0.4 give 0.3 from the start
            // and 0.3 from 0.7 on.
            pieces.push_back({s.a0, s.sweep / 2 - V});
            pieces.push_back({s.a0 + (U + s.sweep) / 2, s.sweep / 2 - V});
        } else if (fl.embedded() && w > 0 && !fl.horizontal()) {
            // A text along the arc hides the angle its width takes at this radius; the two parts
            // share the rest equally.
            const double c = (s.sweep - w / s.r) / 2;
            pieces.push_back({s.a0, c});
            pieces.push_back({s.a0 + s.sweep - c, c});
        } else {
            pieces.push_back({s.a0, s.sweep});
        }
    }
    for (const auto& piece : pieces) dgn_DimEmitArc(f, s.cx, s.cy, s.r, piece.first, piece.second);
}

void dgn_DimAngularText(DimFrame& f, const Angular& s, DgnDimTextPlacement& p) {
    const Dim& d = f.d;
    const Flags fl(d);
    const DgnPoint &p0 = d.xyz[0], &p1 = d.xyz[1];
    // Here the width is the character count times the character width, not the measured one, so
    // fraction glyphs count double.
    const double w = double(p.chars) * d.textWidth;
    // The arc's radius worked out anew from the points. For kinds 7 and 8 one stack offset is
    // added for each arc after the first, which has index 2.
    double h = hypot(double(p1.x) - p0.x, double(p1.y) - p0.y) + d.heights[1];
    if (d.kind == 7 || d.kind == 8) h += double(s.index - 2) * d.stackOffset;
    // The text sits at the middle of the arc, or before its start when the arc was too short. Its
    // angle is that of the tangent there, turned to read from left to right.
    const double gamma = s.outside && h != 0 ? s.a0 - (d.textMargin / 2 + w / 2) / h : s.a0 + s.sweep / 2;
    const DgnPoint P = along(p0, h, gamma), Q = along(P, w, gamma + kPi / 2);
    const double theta = fl.horizontal() ? 0 : dgn_DimSegmentAngle(P.x, P.y, Q.x, Q.y);
    const int32_t h2 = d.textHeight / 2;
    p.angle = theta;
    if (fl.embedded()) {
        p.origin = along(P, h2, theta - kPi / 2);
    } else if (P.y < p0.y) {
        p.origin = add(P, -rnd(sin(theta) * h2), rnd(cos(theta) * h2));
    } else {
        p.origin = add(P, -rnd(sin(theta) * d.textLift), rnd(cos(theta) * d.textLift));
    }
}

void dgn_DimAngularWitness(DimFrame& f, const Angular& s, int32_t k, bool draw, int32_t colour) {
    const Dim& d = f.d;
    double phi = k == 1 ? s.a0 : s.a0 + s.sweep;
    const DgnPoint& A = k == 1 ? s.e1 : s.e2;
    const DgnPoint& p = d.xyz[size_t(k)];
    // A point within the square round the circle gets a line that runs outwards; for one beyond it
    // the direction turns back towards the centre.
    const bool inside = p.x > rnd(s.cx - s.r) && p.x < rnd(s.cx + s.r) && p.y > rnd(s.cy - s.r) && p.y < rnd(s.cy + s.r);
    if (!inside) phi += kPi;
    if (draw) designLine(f, along(p, d.witnessOffset, phi), along(A, d.witnessOffset, phi), colour);
}

void arcEnds(Angular& s) {
    // Both ends are derived from the centre, radius, start and sweep, so this has to run again
    // after a change to one of them.
    s.e1 = {rnd(cos(s.a0) * s.r + s.cx), rnd(sin(s.a0) * s.r + s.cy), 0};
    s.e2 = {rnd(cos(s.a0 + s.sweep) * s.r + s.cx), rnd(sin(s.a0 + s.sweep) * s.r + s.cy), 0};
}

double armAngle(const Dim& d, size_t k) { return atan2(double(d.xyz[k].y) - d.xyz[0].y, double(d.xyz[k].x) - d.xyz[0].x); }

void angularValue(DimFrame& f, Angular& s, DgnDimTextPlacement& p, int32_t k) {
    // The sequence is fixed: formatting gives the width, the arc decides whether the text fits,
    // the text position depends on that, and the last step draws it.
    p.value = s.sweep * 57.29577951308232;
    s.index = k;
    dgn_DimFormatValue(&p, &f.d, k, f.c);
    dgn_DimAngularArc(f, s, p);
    dgn_DimAngularText(f, s, p);
    dgn_DimPlaceValueText(f, p);
}

void dimAngular(DimFrame& f, bool location) {
    Dim& d = f.d;
    const Flags fl(d);
    const std::vector<DgnPoint>& pts = d.xyz;
    const size_t n = pts.size();
    if (pts[0].x == pts[1].x && pts[0].y == pts[1].y) return;  // no arc, witness line or text; no frame
    Angular s;
    DgnDimTextPlacement P;
    P.kind = 0;
    s.cx = pts[0].x, s.cy = pts[0].y;
    s.r = hypot(double(pts[1].x) - pts[0].x, double(pts[1].y) - pts[0].y) + d.heights[1];
    double a0 = armAngle(d, 1), a1 = armAngle(d, 2);
    // Makes the sweep run counter-clockwise from the first arm to the second, so arms at 350 and
    // 10 degrees enclose 20 and not 340.
    dgn_DimNormaliseSweep(&a0, &a1);
    s.a0 = a0, s.sweep = a1 - a0;
    arcEnds(s);
    s.first = s.e1;
    const int32_t dimColour = d.symbology >> 8;
    angularValue(f, s, P, 2);
    if (!location) {
        dgn_DimAngularWitness(f, s, 1, fl.firstArm(), witnessColour(d, 0));
        dgn_DimAngularWitness(f, s, 2, fl.secondArm(), witnessColour(d, 1));
    } else {
        // With more than three points this line is left to the end, where it can reach past the
        // last and largest arc.
        if (n <= 3) dgn_DimAngularWitness(f, s, 1, true, dimColour);
        dgn_DimAngularWitness(f, s, 2, fl.secondArm(), dimColour);
    }
    for (size_t k = 3; k < n; ++k) {
        // In the location form each arc begins at the first arm again and lies one stack offset
        // further out. Otherwise it goes on from where the last one ended, on the same radius.
        if (location) {
            double b0 = armAngle(d, 1), b1 = armAngle(d, k);
            dgn_DimNormaliseSweep(&b0, &b1);
            s.a0 = b0, s.sweep = b1 - b0;
            s.r += d.stackOffset;
            arcEnds(s);
        } else {
            double b0 = s.a0 + s.sweep, b1 = armAngle(d, k);
            dgn_DimNormaliseSweep(&b0, &b1);
            s.a0 = b0, s.sweep = b1 - b0;
            arcEnds(s);
        }
        angularValue(f, s, P, int32_t(k));
        dgn_DimAngularWitness(f, s, int32_t(k), location || fl.secondArm(), dimColour);
    }
    if (location && n > 3 && fl.firstArm()) {
        // The first arm's long witness line past every arc.
        const double off = d.witnessOffset, a = hypot(double(pts[1].x) - pts[0].x, double(pts[1].y) - pts[0].y);
        const double first = armAngle(d, 1);
        const double b = hypot(double(s.first.x) - pts[0].x, double(s.first.y) - pts[0].y);
        const DgnPoint outer = {rnd(cos(first) * s.r + s.cx), rnd(sin(first) * s.r + s.cy), 0};
        if (b > a) {
            designLine(f, along(pts[1], off, first), along(outer, off, first), dimColour);
        } else {
            const double c = hypot(double(pts[1].x) - s.first.x, double(pts[1].y) - s.first.y);
            const DgnPoint from = c >= off + double(n - 3) * d.stackOffset ? along(pts[1], off, first + kPi)
                                                                          : along(outer, off, first);
            designLine(f, from, along(s.first, off, first + kPi), dimColour);
        }
    }
    // Only the last value is framed, since the placement holds that one by now.
    if (!location && fl.frame())
        dgn_DimTextFrame(f, P.origin, d.textHeight, dgn_DimTextRunLength(P, d), P.angle, P.backwards == 1 ? 18 : 17);
}

// ---- Radius and diameter kinds ----

struct Radial {
    DgnPoint c;  // where the line from the centre towards the third point crosses the circle
    double r = 0, theta = 0;
    bool inside = false;
    DgnPoint seg[2];
    double segAngle = 0;
};

bool dgn_DimInsideCircle(const DgnPoint& p, const DgnPoint& centre, double r) {
    // Both sides are rounded first, so a point on the circle counts as outside despite small
    // errors in the square root.
    return rnd(hypot(double(p.x) - centre.x, double(p.y) - centre.y)) < rnd(r);
}

// Points after the first stored relative to it.
void dgn_DimRelativePoints(Dim& d) {
    if (d.pointFlags.size() < 2 || !(d.pointFlags[1] & 2)) return;
    // With a first point of (100, 100) a stored (20, 0) becomes (120, 100). The flag cleared below
    // keeps a second drawing of the same element from adding the first point again.
    for (size_t i = 1; i < d.xyz.size(); ++i) {
        d.xyz[i].x = sat(int64_t{d.xyz[i].x} + d.xyz[0].x);
        d.xyz[i].y = sat(int64_t{d.xyz[i].y} + d.xyz[0].y);
        d.xyz[i].z = d.xyz[0].z;
    }
    d.pointFlags[1] &= ~2;  // made absolute once
}

Radial radialSetUp(const Dim& d, double radius) {
    Radial s;
    const DgnPoint &p0 = d.xyz[0], &p2 = d.xyz[2];
    s.r = radius;
    // The direction from the centre to the third point, which is where the leader or the text
    // lies.
    s.theta = atan2(double(p2.y) - p0.y, double(p2.x) - p0.x);
    s.c = along(p0, s.r, s.theta);
    s.inside = dgn_DimInsideCircle(p2, p0, s.r);
    return s;
}

void shoulder(DimFrame& f) {
    const DgnPoint &p1 = f.d.xyz[1], &p2 = f.d.xyz[2];
    // A short level piece at the third point, 0.9 of a margin long, on the side away from the
    // second point.
    const double m = 0.9 * f.d.textMargin;
    const int32_t x = sat(static_cast<int64_t>(p2.x < p1.x ? p2.x - m : p2.x + m));
    designLine(f, p2, {x, p2.y, p2.z}, f.d.colour);
}

void continuation(DimFrame& f) {
    for (size_t k = 3; k < f.d.xyz.size(); ++k) designLine(f, f.d.xyz[k - 1], f.d.xyz[k], f.d.colour);
}

void dgn_DimRadiusText(DimFrame& f, const Radial& s, DgnDimTextPlacement& p) {
    const Dim& d = f.d;
    const Flags fl(d);
    const size_t n = d.xyz.size();
    const double w = double(p.chars) * d.textWidth, m = d.textMargin, h = d.textHeight;
    const int32_t h2 = d.textHeight / 2;
    DgnPoint R, E;
    p.backwards = 0;
    // With three points the text stands at the third; with more, at the last point of the leader.
    // `backwards` makes it end there, so that it lies over the leader instead of beyond it.
    if (n == 3) {
        R = d.xyz[2], E = s.c;
        p.origin = d.xyz[2];
        p.backwards = s.c.x < R.x || (s.c.x == R.x && s.c.y < R.y);
    } else {
        R = d.xyz[n - 2], E = d.xyz[n - 1];
        p.origin = E;
        p.backwards = E.x > R.x || (E.x == R.x && E.y > R.y);
    }
    double theta = dgn_DimSegmentAngle(R.x, R.y, E.x, E.y);
    if (!fl.horizontal()) {
        p.origin = add(p.origin, -rnd(sin(theta) * d.textLift), rnd(cos(theta) * d.textLift));
    } else {
        theta = 0;
        if (s.inside && E.x < R.x) {
            p.origin = {rnd(R.x + m + w), rnd(double(R.y) + h2), 0};
            if (p.backwards) p.origin = add(p.origin, rnd(m), -rnd(h));
        } else if (s.inside) {
            p.origin = {rnd(R.x - (m + w)), rnd(double(R.y) - h2), 0};
        } else {
            p.origin = {E.x <= R.x ? rnd(R.x + m + w) : rnd(R.x - (m + w)), rnd(R.y - 0.5 * h), 0};
        }
    }
    p.angle = theta;
}

// The diameter from the circle point through the centre (θ is already turned towards it).
void dgn_DimDiameterSegment(Radial& s, double D, const DgnPoint& centre) {
    s.seg[0] = s.c;
    s.seg[1] = along(s.c, D, s.theta);
    s.segAngle = s.theta;
    // Puts the left end first, or the lower one on an upright line, and turns the angle with it,
    // so that the segment keeps pointing from seg[0] to seg[1].
    if (s.seg[0].x > centre.x || (s.seg[0].x == centre.x && s.seg[0].y > centre.y)) {
        std::swap(s.seg[0], s.seg[1]);
        s.segAngle -= kPi;
    }
}

void dgn_DimDiameterText(DimFrame& f, const Radial& s, DgnDimTextPlacement& p, double D) {
    const Dim& d = f.d;
    const Flags fl(d);
    const size_t n = d.xyz.size();
    const double w = p.width, m = d.textMargin, h = d.textHeight;
    p.backwards = 0;
    DgnPoint S, E;
    double theta = 0;
    // Inside the circle the text is centred on the diameter, half the diameter minus half the
    // width from its left end. Outside it stands at the end of the leader and runs back over it if
    // that leads to the right.
    if (s.inside) {
        S = s.seg[0], E = s.seg[1];
        theta = dgn_DimSegmentAngle(S.x, S.y, E.x, E.y);
        const DgnPoint& left = (S.x < E.x || (S.x == E.x && S.y < E.y)) ? S : E;
        p.origin = along(left, D / 2 - w / 2, theta);
    } else {
        S = n == 3 ? s.c : d.xyz[n - 2];
        E = n == 3 ? d.xyz[2] : d.xyz[n - 1];
        theta = dgn_DimSegmentAngle(S.x, S.y, E.x, E.y);
        p.origin = E;
        p.backwards = E.x > S.x || (E.x == S.x && E.y > S.y);
    }
    if (!fl.horizontal()) {
        p.origin = add(p.origin, -rnd(sin(theta) * d.textLift), rnd(cos(theta) * d.textLift));
    } else {
        theta = 0;
        if (s.inside) {
            p.origin = {rnd(d.xyz[0].x - w / 2), d.xyz[0].y, 0};
        } else if (S.x < E.x) {
            p.origin = {rnd(E.x + m + w + (fl.prefix() ? 1.5 * d.textWidth : 0)), rnd(E.y - 0.5 * h), 0};
        } else {
            p.origin = {rnd(E.x - (w + 0.75 * d.textWidth + m)), rnd(E.y - 0.5 * h), 0};
        }
    }
    p.angle = theta;
}

void dimRadius(DimFrame& f, bool extended) {
    Dim& d = f.d;
    const Flags fl(d);
    const DgnPoint &p0 = d.xyz[0], &p1 = d.xyz[1], &p2 = d.xyz[2];
    Radial s = radialSetUp(d, hypot(double(p1.x) - p0.x, double(p1.y) - p0.y));
    // Points the arrow from the side the leader comes from: outwards for a leader inside the
    // circle, back to the centre for one outside.
    if (!extended && !s.inside) s.theta += kPi;
    dgn_DimLeaderTerminator(f, p1, s.theta);
    if (!extended) designLine(f, p2, p1, d.colour);
    else designLine(f, s.c, s.inside ? p1 : p2, d.colour);
    if (extended || fl.horizontal()) shoulder(f);
    continuation(f);
    DgnDimTextPlacement P;
    P.kind = 2;
    P.value = s.r;
    dgn_DimFormatValue(&P, &d, 0, f.c);
    dgn_DimRadiusText(f, s, P);
    dgn_DimPlaceValueText(f, P);
}

void dimDiameter(DimFrame& f, bool extended) {
    Dim& d = f.d;
    const Flags fl(d);
    const DgnPoint &p0 = d.xyz[0], &p1 = d.xyz[1], &p2 = d.xyz[2];
    const double D = 2 * hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
    DgnDimTextPlacement P;
    P.kind = 1;
    P.value = D;
    // Formatted before anything is placed, because the terminators and the text position read the
    // text's width.
    dgn_DimFormatValue(&P, &d, 0, f.c);
    Radial s = radialSetUp(d, D / 2);
    s.theta += kPi;
    // theta now points from the circle point through the centre; taking the half turn off again
    // leaves the circle point itself on the third point's side.
    s.c = along(p0, D / 2, s.theta - kPi);
    if (extended || s.inside) {
        dgn_DimDiameterSegment(s, D, p0);
        if (extended) {
            double A[2], B[2], S[2];
            wings(d, s.segAngle, A, B, S);
            arrowAt(f, s.seg[0], A, B, 1);
            arrowAt(f, s.seg[1], A, B, -1);
        } else {
            dgn_DimTerminators(f, s.seg[0], s.seg[1], s.segAngle, 2, P, false);
        }
        if (!extended) designLine(f, s.seg[0], s.seg[1], d.colour);
        dgn_DimDiameterText(f, s, P, D);
        dgn_DimPlaceValueText(f, P);
        if (extended) designLine(f, s.seg[0], s.seg[1], d.colour);
    }
    if (!s.inside) {
        if (!extended) {
            const double dir = atan2(double(s.c.y) - p2.y, double(s.c.x) - p2.x);
            dgn_DimTerminators(f, p2, s.c, dir, 1, P, false);
        }
        designLine(f, extended ? s.c : p2, extended ? p2 : s.c, d.colour);
        if (fl.horizontal()) shoulder(f);
        continuation(f);
        if (!extended) {
            dgn_DimDiameterText(f, s, P, D);
            dgn_DimPlaceValueText(f, P);
        }
    }
    if (fl.frame()) dgn_DimTextFrame(f, P.origin, d.textHeight, dgn_DimTextRunLength(P, d), P.angle, P.backwards == 1 ? 18 : 16);
}

void dgn_DimDiameterParallel(DimFrame& f) {
    Dim& d = f.d;
    const Flags fl(d);
    const DgnPoint &p0 = d.xyz[0], &p1 = d.xyz[1], &p2 = d.xyz[2];
    // With the third point on the centre there is no direction in which to set the line off.
    if (p0.x == p2.x && p0.y == p2.y) return;
    const double D = 2 * hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
    DgnDimTextPlacement P;
    P.kind = 1;
    P.value = D;
    dgn_DimFormatValue(&P, &d, 0, f.c);
    const double theta = atan2(double(p2.y) - p0.y, double(p2.x) - p0.x), off = d.witnessOffset;
    const int32_t half = rnd(D / 2);
    double alpha = 0;
    DgnPoint a, b, w1[2], w2[2];
    // A third point lying more sideways than up or down gives an upright dimension line, otherwise
    // a level one. For a centre at (0, 0), a diameter of 200 and a third point at (300, 50) it
    // runs from (300, -100) to (300, 100), with witness lines from the circle's lowest and highest
    // points.
    if (fabs(cos(theta)) >= 1 / sqrt(2.0)) {
        alpha = kPi / 2;
        const double beta = p2.x > p0.x ? 0 : kPi;
        a = {p2.x, sat(int64_t{p0.y} - half), 0};
        b = {p2.x, sat(int64_t{p0.y} + half), 0};
        const int32_t dx = rnd(off * cos(beta));
        w1[0] = {sat(int64_t{p0.x} + dx), a.y, 0}, w1[1] = {sat(int64_t{p2.x} + dx), a.y, 0};
        w2[0] = {sat(int64_t{p0.x} + dx), b.y, 0}, w2[1] = {sat(int64_t{p2.x} + dx), b.y, 0};
    } else {
        const double beta = p2.y > p0.y ? kPi / 2 : -kPi / 2;
        a = {sat(int64_t{p0.x} - half), p2.y, 0};
        b = {sat(int64_t{p0.x} + half), p2.y, 0};
        const int32_t dy = rnd(off * sin(beta));
        w1[0] = {a.x, sat(int64_t{p0.y} + dy), 0}, w1[1] = {a.x, sat(int64_t{p2.y} + dy), 0};
        w2[0] = {b.x, sat(int64_t{p0.y} + dy), 0}, w2[1] = {b.x, sat(int64_t{p2.y} + dy), 0};
    }
    dgn_DimTerminators(f, a, b, alpha, 2, P, false);
    dgn_DimLineWithGap(f, a, b, alpha, 0, P, false, 0);
    const double w = double(P.chars) * d.textWidth;
    double tau = alpha;
    P.origin = along(a, D / 2 - w / 2, alpha);
    if (fl.horizontal() && alpha != 0) {
        tau = 0;
        P.origin = {rnd(a.x - w / 2), sat((int64_t{a.y} + b.y) / 2), 0};
    }
    P.angle = tau;
    const int32_t h2 = d.textHeight / 2;
    if (!fl.embedded()) P.origin = add(P.origin, -rnd(sin(tau) * d.textLift), rnd(cos(tau) * d.textLift));
    else P.origin = add(P.origin, rnd(sin(tau) * h2), -rnd(cos(tau) * h2));
    dgn_DimPlaceValueText(f, P);
    if (fl.firstArm()) designLine(f, w1[0], w1[1], d.colour);
    if (fl.secondArm()) designLine(f, w2[0], w2[1], d.colour);
}

// ---- Ordinate, centre mark, label line and note ----

void dgn_DimOrdinate(DimFrame& f) {
    Dim& d = f.d;
    const std::vector<DgnPoint>& pts = d.xyz;
    double fr[4];
    for (int i = 0; i < 4; ++i) fr[i] = d.rotation[i] / 2147483647.0;
    DgnDimAxes ax;
    dgn_DimAxes(&ax, dgn_RotationFromQuaternion(fr, f.threeD).r, f.threeD);
    const double alpha = ax.alpha, ca = cos(alpha), sa = sin(alpha), off = d.witnessOffset, gap = d.textGap;
    const double h0 = d.heights[0];
    // 0 is a level axis, 1 an upright one, 2 a slanted one. The first two avoid the slopes that
    // dgn_DimIntersect needs, as one of them would be endless.
    const int orientation = 1 - fabs(ca) <= 0.0001 ? 0 : fabs(ca) <= 0.0001 ? 1 : 2;
    const DgnPoint origin = ((orientation == 1 && sa < 0) || ca < -0.0001) ? along(pts[0], gap + h0, alpha)
                                                                           : along(pts[0], h0, alpha);
    if (h0 > off + gap) designLine(f, along(pts[0], off, alpha), minus(origin, gap, alpha), d.colour);
    else designLine(f, pts[0], pts[0], d.colour);
    const double theta = orientation == 1 ? kPi / 2 : orientation == 0 ? 0 : (ca < -0.0001 ? alpha + kPi : alpha);
    DgnDimTextPlacement P;
    P.kind = 4;
    P.angle = theta;
    auto text = [&](const DgnPoint& E, bool reversed, int32_t index) {
        const double a = reversed ? -1 : 1;
        P.origin = {sat(int64_t{E.x} + rnd(a * gap * ca) - rnd(sin(theta) * d.textLift)),
                    sat(int64_t{E.y} + rnd(a * gap * sa) - rnd(cos(theta) * 0.5 * d.textHeight)), 0};
        const bool positive = orientation == 1 ? sa > 0 : orientation == 2 ? ca > 0 : ca >= 0;
        P.backwards = positive == reversed ? 1 : 0;
        dgn_DimFormatValue(&P, &d, index, f.c);
        dgn_DimPlaceValueText(f, P);
        P.backwards = 0;
    };
    P.value = 0;
    text(origin, false, 0);
    for (size_t i = 1; i < pts.size(); ++i) {
        const DgnPoint& q = pts[i];
        DgnPoint Pj;
        // Carries the point onto the line through the origin square to the axis; the value is the
        // distance from the origin along it. For an origin at (50, 0) and a point (20, 30) on a
        // level axis that is (50, 30) and a value of 30.
        if (orientation == 0) Pj = {origin.x, q.y, 0};
        else if (orientation == 1) Pj = {q.x, origin.y, 0};
        else Pj = dgn_DimIntersect(origin, q, tan(alpha + kPi / 2), tan(alpha));
        P.value = orientation == 1 ? fabs(double(origin.x) - Pj.x) : hypot(double(origin.x) - Pj.x, double(origin.y) - Pj.y);
        const double dist = orientation == 1 ? fabs(double(q.y) - Pj.y) : hypot(double(q.x) - Pj.x, double(q.y) - Pj.y);
        const double b = orientation == 1 ? fabs(sa * off + q.y - Pj.y)
                                          : hypot(q.x + off * ca - Pj.x, q.y + off * sa - Pj.y);
        // If a step of the offset along the axis leads away from that line, the point lies beyond
        // it, and its line and text are turned round. At a distance of 30 with an offset of 5 the
        // step gives 35 instead of 25.
        const bool reversed = rnd(b) > rnd(dist);
        const double e = reversed ? rnd(dist) - off : rnd(dist) - gap - off;
        // If 2 units or less are left for the line, it starts at the projected point instead of
        // the offset one.
        const DgnPoint start = e > 2 ? along(q, (reversed ? -1 : 1) * off, alpha) : Pj;
        const DgnPoint end = reversed ? Pj : minus(Pj, gap, alpha);
        designLine(f, start, end, d.colour);
        text(end, reversed, int32_t(i));
    }
}

void dgn_DimCentreMark(DimFrame& f) {
    const Dim& d = f.d;
    const DgnPoint& p = d.xyz[0];
    const int64_t s = d.centreSize, off = d.witnessOffset, E = llabs(int64_t{d.witnessExtension});
    auto line = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        designLine(f, {sat(p.x + x1), sat(p.y + y1), p.z}, {sat(p.x + x2), sat(p.y + y2), p.z}, d.colour);
    };
    auto cross = [&](int64_t k) {
        line(-k, 0, k, 0);
        line(0, -k, 0, k);
    };
    // A positive size is a plain cross and needs one point; just the forms below read the second
    // point, which pointsNeeded allows for.
    if (s > 0) {
        cross(s);
        return;
    }
    const int64_t R = rnd(hypot(double(d.xyz[1].x) - p.x, double(d.xyz[1].y) - p.y));
    if (off <= 0) {
        cross(E + R);
    } else if (off >= R) {
        line(-E - R, 0, -R, 0);
        line(R, 0, R + E, 0);
        line(0, -R, 0, -R - E);
        line(0, R, 0, R + E);
    } else {
        // Leaves a gap between a small cross and four outer lines: a size of -10, an offset of 5,
        // a radius of 100 and an extension of 20 give a cross of 10 and lines from 15 to 120.
        const int64_t a = llabs(s) + llabs(off);
        line(-a, 0, -E - R, 0);
        line(a, 0, E + R, 0);
        line(0, -a, 0, -E - R);
        line(0, a, 0, E + R);
        cross(llabs(s));
    }
}

void dgn_DimLabelLine(DimFrame& f) {
    Dim& d = f.d;
    const DgnPoint &p0 = d.xyz[0], &p1 = d.xyz[1];
    const double L = hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
    d.textFont = 3;
    d.textColour = d.colour;
    DgnDimTextPlacement P;
    P.kind = 4;
    P.value = L;
    dgn_DimFormatValue(&P, &d, 0, f.c);
    const double w = double(P.chars) * d.textWidth;
    // The text runs from the left point to the right one, but the bearing further down keeps the
    // order of the stored points.
    const bool firstLeft = p0.x < p1.x || (p0.x == p1.x && p0.y <= p1.y);
    const DgnPoint &A = firstLeft ? p0 : p1, &B = firstLeft ? p1 : p0;
    const double v = atan2(double(B.y) - A.y, double(B.x) - A.x);
    P.angle = v;
    P.origin = add(along(A, L / 2 - w / 2, v), -rnd(sin(v) * d.textLift), rnd(cos(v) * d.textLift));
    dgn_DimPlaceValueText(f, P);
    const double J = atan2(double(p1.y) - p0.y, double(p1.x) - p0.x) * 57.29577951308232;
    double a = 0;
    const char* letters = "NE";
    // Turns the angle from the x axis into a bearing from north or south: a line at 30 degrees is
    // 60 between N and E, one at 150 degrees 60 between N and W.
    switch (dgn_Quadrant(p0, p1)) {
    case 1: a = 90 - J; letters = "NE"; break;
    case 2: a = 90 - (180 - fabs(J)); letters = "NW"; break;
    case 3: a = 90 - (180 - fabs(J)); letters = "SW"; break;
    default: a = 90 - fabs(J); letters = "SE"; break;
    }
    char number[20];
    dgn_FormatNumber(number, sizeof number, a, 2, 0);
    DgnDimTextPlacement B2;
    B2.kind = 3;
    B2.text = std::string(1, letters[0]) + number + "^" + letters[1];
    B2.chars = static_cast<int32_t>(B2.text.size());
    B2.angle = v;
    const double w2 = double(B2.chars) * d.textWidth;
    // The bearing goes below the line, one text height and the lift away, centred by its character
    // count like the length above.
    B2.origin = along(along(A, L / 2 - w2 / 2, v), double(d.textHeight) + d.textLift, v - kPi / 2);
    dgn_DimPlaceValueText(f, B2);
}

void dgn_DimNote(DimFrame& f) {
    Dim& d = f.d;
    const std::vector<DgnPoint>& pts = d.xyz;
    const size_t n = pts.size();
    // Each point has three texts; the note is the first one of the last point. With too short a
    // list just the leader is drawn.
    const std::string& note = d.texts.size() >= 3 * n ? d.texts[3 * (n - 1)] : std::string();
    if (!note.empty()) {
        DgnDimTextPlacement P;
        P.kind = 3;
        P.text = note;
        cut(P.text);
        P.chars = static_cast<int32_t>(P.text.size());
        P.origin = pts[n - 1];
        // Reads as one number, capped at 6, the four bits that other kinds use as separate flags.
        const int mode = std::min((Flags(d).w108 >> 8) & 15, 6);
        const DgnPoint &a = pts[n - 2], &b = pts[n - 1];
        if (mode == 6) {
            P.angle = 0;
            P.backwards = a.x >= b.x;
        } else {
            P.angle = dgn_DimSegmentAngle(a.x, a.y, b.x, b.y);
            // In mode 0 the text lies over the last leg and is lifted off it, so it ends at the
            // last point when the leg runs right. In the other modes it goes on beyond that point.
            P.backwards = mode == 0 ? b.x >= a.x : b.x < a.x;
            if (mode == 0) P.origin = add(P.origin, -rnd(sin(P.angle) * d.textLift), rnd(cos(P.angle) * d.textLift));
        }
        dgn_DimPlaceValueText(f, P);
    }
    dgn_DimLeaderTerminator(f, pts[0], atan2(double(pts[0].y) - pts[1].y, double(pts[0].x) - pts[1].x));
    designLine(f, pts[1], pts[0], d.colour);
    for (size_t k = 1; k + 1 < n; ++k) designLine(f, pts[k], pts[k + 1], d.colour);
}

// The builders by the kinds they serve.
void dgn_DimLinear(DimFrame& f) { dimLinear(f, false); }
void dgn_DimStackedLinear(DimFrame& f) { dimLinear(f, true); }
void dgn_DimAngular(DimFrame& f) { dimAngular(f, false); }
void dgn_DimAngularLocation(DimFrame& f) { dimAngular(f, true); }
void dgn_DimRadius(DimFrame& f) { dimRadius(f, false); }
void dgn_DimRadiusExtended(DimFrame& f) { dimRadius(f, true); }
void dgn_DimDiameter(DimFrame& f) { dimDiameter(f, false); }
void dgn_DimDiameterExtended(DimFrame& f) { dimDiameter(f, true); }

// ---- Dispatch ----

// How many points a kind's builder reads.
int32_t pointsNeeded(const Dim& d) {
    // The builders index the points without testing, so a kind whose builder reads more points
    // needs a higher number here.
    switch (d.kind) {
    case 16: return 1;
    case 19: return d.centreSize > 0 ? 1 : 2;
    case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 17: case 18: case 50: case 51: return 3;
    default: return 2;
    }
}

void notDrawn(const DgnElement& e, const char* why) {
    char text[96];
    snprintf(text, sizeof text, "Dimension -- Kind %d, Level %d: %s", e.dim.kind, e.h.level, why);
    EFL_LogError(kDgnErrElementNotDrawn, text);
}

// The group's rectangle: the dimension element's own range in work coordinates.
void groupRectangle(DimFrame& f) {
    const int32_t* r = f.e->h.range;
    EEL_MER m{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    // A 2D range's far corners are its near ones again (z is 0 for all eight).
    for (int i = 0, corners = f.threeD ? 8 : 4; i < corners; ++i) {
        // The bits of i pick the near or far value for x, y and z: i = 3 takes range entries 3 and
        // 4, the far x and y. Mapping the corners instead of two points keeps the rectangle right
        // when the transform turns it.
        const DgnPoint q = dgn_TransformPoint(*f.c, r[(i & 1) ? 3 : 0], r[(i & 2) ? 4 : 1], f.threeD ? r[(i & 4) ? 5 : 2] : 0);
        m.x1 = std::min(m.x1, q.x), m.x2 = std::max(m.x2, q.x);
        m.y1 = std::min(m.y1, q.y), m.y2 = std::max(m.y2, q.y);
    }
    f.group->u.group.mer = m;
}

}  // namespace

int32_t dgn_DrawDimension(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!file || file->enableDgnDimensions == 0) return 0;
    const int kind = e->dim.kind;
    if (kind == 10 || kind == 14) return 0;
    const bool known = (kind >= 1 && kind <= 9) || (kind >= 11 && kind <= 19) || (kind >= 50 && kind <= 53);
    if (!known) return 0;
    // Heights are needed for as many points as there are, since the builders read the first,
    // second and last of them directly.
    if (static_cast<int32_t>(e->dim.xyz.size()) < pointsNeeded(e->dim) || e->dim.heights.size() < e->dim.xyz.size()) {
        notDrawn(*e, "too few points");
        return 0;
    }
    if (e->dim.notDrawn) {
        notDrawn(*e, "an associated point found no target");
        return 0;
    }
    const DgnMapHold hold;
    DimFrame f(e, c);
    // Equal slopes of the dimension line and the witness lines meet nowhere.
    if ((kind >= 1 && kind <= 4) || kind == 15) {
        // The same axes that dimLinear works out, tested before the group exists, so that a
        // refusal has nothing to free. The negated comparisons also refuse a NaN.
        DgnDimAxes ax;
        double fr[4];
        for (int i = 0; i < 4; ++i) fr[i] = e->dim.rotation[i] / 2147483647.0;
        dgn_DimAxes(&ax, dgn_RotationFromQuaternion(fr, f.threeD).r, f.threeD);
        dgn_DimWitnessSlope(&ax, f.f.alignment());
        const double along = fabs(ax.m00) + fabs(ax.m10), across = fabs(ax.m01) + fabs(ax.m11);
        if (!(along > 1e-9) || !(across > 1e-9) || fabs(sin(ax.beta - ax.alpha)) < 1e-9) {
            notDrawn(*e, "degenerate rotation");
            return 0;
        }
    }
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return 0;  // no memory: this dimension goes, the read goes on
    RMM_ChownName(g, __FILE__, __LINE__);
    EEL_SetGroupFlags(g, 14);
    f.group = g;
    // A builder that runs out of memory throws: the group and what it holds go with it.
    struct Unfinished {
        EEL_OBJECT* g;
        ~Unfinished() { if (g) dgn_DestroyDrawn(g); }
    } unfinished{g};
    switch (kind) {
    case 5: case 6: case 9: case 50: case 51: dgn_DimAngular(f); break;
    case 7: case 8: dgn_DimAngularLocation(f); break;
    case 11: dgn_DimRelativePoints(f.d); dgn_DimRadius(f); break;
    case 17: dgn_DimRelativePoints(f.d); dgn_DimRadiusExtended(f); break;
    case 12: dgn_DimRelativePoints(f.d); dgn_DimDiameter(f); break;
    case 18: dgn_DimRelativePoints(f.d); dgn_DimDiameterExtended(f); break;
    case 13: dgn_DimRelativePoints(f.d); dgn_DimDiameterParallel(f); break;
    case 16: dgn_DimOrdinate(f); break;
    case 19: dgn_DimCentreMark(f); break;
    case 52: dgn_DimLabelLine(f); break;
    case 53: dgn_DimNote(f); break;
    case 4: dgn_DimStackedLinear(f); break;
    // Kinds 1, 2, 3 and 15 end up here; the other kinds let through above have a case of their
    // own.
    default: dgn_DimLinear(f); break;
    }
    groupRectangle(f);
    EEL_SetObjectFlags(g, 1);
    DgnFileState& s = dgn_State();
    const int32_t level = s.levelOverride ? s.levelOverride : e->h.level;
    // Released before the group is handed on, so that the guard does not destroy a group that
    // belongs to the layer.
    unfinished.g = nullptr;
    dgn_AppendElement(s.group, g, level);
    return 0;
}
