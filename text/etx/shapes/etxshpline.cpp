// Shape outlines: the attributes prepared once per layout (dash styles, colours, widths),
// the four named dash patterns, plain lines, arrow lines and free-form paths.
#include "etxshplay.h"

#include "etxegf.h"
#include "etxlayp.h"
#include "etxoctbl.h"
#include "etxodoc.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace etx {

namespace {

// Both factors use pi rounded to 3.1415926534, so they stay reciprocal: an angle turned to degrees
// by one and back by the other is unchanged but for rounding.
constexpr double kDeg = 57.29577951654373;
constexpr double kRad = 0.01745329251888889;

// Only the first count entries of lengths are used. They alternate in sign, starting with a
// positive one.
struct DashPattern {
    const char* name;
    int32_t count;
    double lengths[6];
};
// Names and counts must agree with the calls in etxshp_PrepareAttributes: a name not found here
// still gets a record, but no lengths are filled in.
constexpr DashPattern kDashes[] = {
    {"DASH_DOT", 4, {4.0, -2.0, 0.2, -2.0}},
    {"LONG_DASH", 2, {8.0, -2.0}},
    {"LONG_DASH_DOT", 4, {8.0, -2.0, 0.2, -2.0}},
    {"LONG_DASH_DOT_DOT", 6, {8.0, -2.0, 0.2, -1.0, 0.2, -2.0}},
};

// Casting an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and the rest
// is clamped first. The lowest result is -2147483647, which can still be negated.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

// A missing output or a resolution of 0 or less counts as factor 1. At that factor 1440 twips
// become 4096 units.
double Scale(const EtxShapeOutput* out) { return (out && out->resolution > 0 ? out->resolution : 1) * kShapeK; }

// Ranges include both ends. This list and the one in DirectFillType do not overlap, and a type in
// neither, such as 75 or 136 to 175, is reduced to a single colour by etxshp_PrepareAttributes.
bool FillPathType(int32_t t) {
    static const int16_t list[][2] = {{2, 3},     {16, 16},   {21, 23},   {53, 54},   {57, 57},   {61, 65},
                                      {73, 74},   {84, 88},   {91, 91},   {93, 99},   {101, 105}, {107, 108},
                                      {112, 116}, {120, 120}, {122, 124}, {126, 126}, {130, 135}, {176, 176},
                                      {183, 186}, {188, 188}};
    for (const auto& r : list)
        if (t >= r[0] && t <= r[1]) return true;
    return false;
}
bool DirectFillType(int32_t t) {
    static const int16_t list[][2] = {{0, 1},     {4, 13},    {15, 15},   {19, 19},   {41, 52},   {55, 56},
                                      {58, 60},   {66, 72},   {76, 83},   {89, 90},   {92, 92},   {109, 110},
                                      {117, 119}, {121, 121}, {125, 125}, {127, 128}, {177, 182}, {187, 187}};
    for (const auto& r : list)
        if (t >= r[0] && t <= r[1]) return true;
    return false;
}

// Into the colour table of the layout's current page setup, where there is one.
void AddColour(const EtxShapeOutput* out, uint32_t colour) {
    // The document's own table wins over the one found through the context. With neither, the
    // colour is not recorded and the caller is not told.
    if (!out) return;
    ColourTable* table = out->document ? out->document->colours : nullptr;
    if (!table && out->context) table = ColourTableOf(etxPageSetupColourTable(out->context->layoutDocument));
    if (table) etxoctbl_AddColour(table, colour);
}

// Expects a line already converted by etxshp_PrepareAttributes: width in twips and lineDashing a
// style id. Without a line the result is white with zero width.
EEL_LineParms LineParms(const ShapeLine* l) {
    EEL_LineParms p{};
    p.width = {MPL_UNIT_TWIPS, 0, double(l ? l->lineWidth : 0)};
    p.colour = l ? l->lineColor : 0xFFFFFF;
    p.lineStyle = l ? uint32_t(l->lineDashing) : 0;
    // Translucence in the raster-operation bits, the cap in bits 3 to 10.
    p.lineFlags = (l && l->translucent ? 2u : 0u) | (l && l->lineEndCapStyle ? 1u << 3 : 0u);
    return p;
}

// Any code but 0 and 2 takes the middle value, and kind 3 has its own row. WidthOf is built the
// same way, and the two together give the head's half-angle.
int32_t LengthOf(int32_t kind, int32_t code) {
    if (kind == 0) return 0;
    const bool diamond = kind == 3;
    if (code == 0) return diamond ? 75 : 130;
    if (code == 2) return diamond ? 170 : 330;
    return diamond ? 120 : 200;
}
int32_t WidthOf(int32_t kind, int32_t code) {
    const bool diamond = kind == 3;
    if (code == 0) return diamond ? 70 : 65;
    if (code == 2) return diamond ? 170 : 150;
    return diamond ? 120 : 90;
}
// The result must fit in three bits, because etxshp_ArrowLine packs two of them side by side. Kind
// 0 and unknown kinds both give 5.
uint32_t KindCode(int32_t kind) {
    switch (kind) {
    case 1: case 2: return 2;
    case 3: return 4;
    case 4: return 3;
    case 5: return 1;
    default: return 5;
    }
}

EEL_POINT Pt(double x, double y) { return EEL_POINT{Trunc(x), Trunc(y)}; }

}  // namespace

CFG_DashRecord** etxshp_DashTable() {
    static CFG_DashRecord* table = nullptr;
    return &table;
}

int32_t etxshp_RegisterDash(CFG_DashRecord** table, const char* name, int32_t segments) {
    if (!table || !name) return 0;
    // A known name returns its existing id and ignores segments. Names must be at most 20
    // characters, since no more is stored and a longer one would not match its own record.
    for (CFG_DashRecord* r = *table; r; r = r->next)
        if (std::strncmp(r->name, name, sizeof r->name) == 0) return r->id;
    CFG_DashRecord* r = EGF_CreateDashRecord();
    if (!r) return 0;
    std::strncpy(r->name, name, 20);
    // strncpy leaves no terminator when the name fills all 20 characters.
    r->name[20] = 0;
    r->count = uint8_t(std::clamp(segments, 0, 40));
    r->unit = 3;
    r->pattern = 1;
    // The copy is bounded by the pattern's count and the record's, so a smaller segments value
    // shortens the pattern.
    for (const DashPattern& d : kDashes)
        if (std::strcmp(d.name, name) == 0)
            for (int32_t i = 0; i < d.count && i < r->count; ++i) r->lengths[i] = d.lengths[i];
    if (*table) {
        EGF_AppendDashRecord(*table, r);
    } else {
        // Ids of the styles the element library names itself stay below the first record's.
        r->id = 3;
        *table = r;
    }
    return r->id;
}

// Converts the shape's line and fill records in place, and the drawing functions below rely on the
// result. Flag 4 makes it run once: a second pass would divide the width by 635 again and read a
// style id as a dash code.
void etxshp_PrepareAttributes(EtxObject* o, const EtxShapeOutput* out) {
    ShapeObject* s = ShapeOf(o);
    if (!s || (s->flags & 4u)) return;
    s->flags |= 4u;
    const int32_t type = s->typeInfo ? s->typeInfo->shapeType : kShapeTypeGroup;
    const bool effect = type >= 136 && type <= 175;
    const bool lined = s->line && s->typeInfo && s->typeInfo->fLine;
    CFG_DashRecord** dashes = out && out->dashes ? out->dashes : etxshp_DashTable();
    if (lined) {
        ShapeLine& l = *s->line;
        int32_t d = l.lineDashing;
        // Types 136 to 175 do not get the named patterns; these dash codes fall back to code 1 and
        // so to style 1.
        if (effect && (d == 3 || d == 4 || d == 7 || d == 8 || d == 9 || d == 10)) d = 1;
        // Codes not listed, such as 2 and 5, end as style 2. A failed registration returns 0, the
        // same style as code 0.
        int32_t style;
        if (d == 0) style = 0;
        else if (d == 1 || d == 6) style = 1;
        else if (d == 3 || d == 8) style = etxshp_RegisterDash(dashes, "DASH_DOT", 4);
        else if (d == 4 || d == 10) style = etxshp_RegisterDash(dashes, "LONG_DASH_DOT_DOT", 6);
        else if (d == 7) style = etxshp_RegisterDash(dashes, "LONG_DASH", 2);
        else if (d == 9) style = etxshp_RegisterDash(dashes, "LONG_DASH_DOT", 4);
        else style = 2;
        l.lineDashing = style;
        l.lineColor = etxoshp_Colour(l.lineColor);
        AddColour(out, l.lineColor);
        // Opacity is 16.16 fixed point with 0x10000 as full, so half or less counts as
        // translucent.
        l.translucent = l.lineOpacity <= 0x8000 ? 1 : 0;
        l.lineEndCapStyle = l.lineEndCapStyle != 0 ? 1 : 0;
        // There are 635 EMU in a twip: a width of 9525 becomes 15. The division drops the
        // remainder, so anything below 635 becomes 0.
        l.lineWidth /= 635;
    }
    // Must come before the fill test below, which then skips the fill of this type.
    if (type == 75 && s->typeInfo) s->typeInfo->fFilled = 0;
    if (s->fill && s->typeInfo && s->typeInfo->fFilled) {
        ShapeFill& f = *s->fill;
        if (!FillPathType(type) && !DirectFillType(type)) {
            if (f.fillType == 0) {
                // Opacity above one half keeps the fill solid as type 1; the rest becomes type 3.
                f.fillType = f.fillOpacity > 0x8000 ? 1 : 3;
                f.fillColor = etxoshp_Colour(f.fillColor);
            } else {
                f.fillType = 1;
                // Any other fill type shrinks to one colour. The foreground is used unless it is
                // black or white, then the background: foreground 0 with background 0x123456 takes
                // the background. If the background is itself black or white, the foreground is
                // used whatever it is.
                if (f.fillBackColor != 0 && f.fillBackColor != 0xFFFFFF) {
                    f.fillColor = f.fillColor != 0 && f.fillColor != 0xFFFFFF ? etxoshp_SwapRB(f.fillColor)
                                                                              : etxoshp_SwapRB(f.fillBackColor);
                } else {
                    f.fillColor = etxoshp_Colour(f.fillColor);
                }
            }
            AddColour(out, f.fillColor);
        } else {
            const int32_t t = f.fillType;
            // Types 4, below 0 and above 7 are turned into type 1.
            if (!((t >= 0 && t <= 3) || (t >= 5 && t <= 7))) f.fillType = 1;
            f.fillColor = etxoshp_Colour(f.fillColor);
            const uint32_t c = f.fillBackColor;
            if (c < 0x08000000u) {
                f.fillBackColor = etxoshp_Colour(c & 0xFFFFFFu);
            } else {
                // A value from 0x08000000 up is not a plain colour. Its second and third lowest
                // bytes form v: 0x10A00200 gives 2 * 256 + 160 = 672, which selects the fill
                // colour. That colour must therefore be converted first, as it is above. A v of
                // 512 gives black, one below 480 white.
                const uint32_t v = ((c >> 8) & 0xFF) * 256 + ((c >> 16) & 0xFF);
                f.fillBackColor = v < 480 ? 0xFFFFFFu : ((v <= 511) || (v >= 672 && v <= 767)) ? f.fillColor : 0u;
            }
            if (f.fillColor != 0 && f.fillColor != 0xFFFFFF) AddColour(out, f.fillColor);
            if (f.fillBackColor != 0 && f.fillBackColor != 0xFFFFFF) AddColour(out, f.fillBackColor);
        }
    }
    if (effect && s->text && s->textEffect) {
        const bool filled = s->typeInfo && s->typeInfo->fFilled;
        // Without a line the mode is 1; with a line it is 3 when filled and 0 when not.
        s->textEffectMode = !lined ? 1 : filled ? 3 : 0;
    }
}

// The size grows with a small power of the line width, with 60 twips as the neutral width. For
// kind 1 with both codes 1, a 60 twip line gives 200 and a 15 twip line about 151; the half-angle
// is atan2(90, 200), about 24.2 degrees, at both widths.
double etxshp_ArrowSize(int32_t kind, int32_t widthCode, int32_t lengthCode, double lw, double* halfAngle) {
    const int32_t L = LengthOf(kind, lengthCode);
    if (halfAngle) *halfAngle = kind == 0 ? 30.0 : std::atan2(double(WidthOf(kind, widthCode)), double(L)) * kDeg;
    if (kind == 0) return 0.0;
    const double r = lw / 60.0;
    if (kind == 5) return std::pow(r, 0.4) * L * 1.5;
    if (kind == 3) {
        // Width code 2 enlarges the head at any length code; width code 1 does so only with length
        // code 0.
        const bool big = (lengthCode == 0 && widthCode == 1) || widthCode == 2;
        return std::pow(r, 0.15) * L * (big ? 1.4 : 1.0);
    }
    double f = 1.0;
    if (widthCode == 0 && lengthCode != 0) f = 0.8;
    else if (widthCode != 0 && lengthCode == 0) f = 1.3;
    return std::pow(r, 0.2) * L * f;
}

// Runs from the origin to (W, H), either of which may be negative. With a NULL group the caller
// owns the returned element.
EEL_OBJECT* etxshp_PlainLine(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return nullptr;
    const double k = Scale(out);
    e->u.line.start = {0, 0};
    e->u.line.end = Pt(W * k, H * k);
    e->u.line.line = LineParms(s->line);
    if (group) EEL_AppendObject(group, e);
    return e;
}

// Draws from the origin along (dx, dy) in twips. Returns NULL without a line record or when the
// vector has no length; with a NULL group the caller owns the element.
EEL_OBJECT* etxshp_ArrowLine(EtxObject* o, const EtxShapeOutput* out, int32_t dx, int32_t dy, EEL_OBJECT* group,
                             int32_t headOnly) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->line) return nullptr;
    const ShapeLine& l = *s->line;
    // A start-only head is drawn as an end head of the reversed line; the record keeps its own.
    int32_t sk = l.startArrowhead, sw = l.startArrowWidth, sl = l.startArrowLength;
    int32_t ek = l.endArrowhead, ew = l.endArrowWidth, el = l.endArrowLength;
    const int32_t odx = dx, ody = dy;
    bool reversed = false;
    // For a start head alone on (1440, 0) the arrow is built towards (-1440, 0), and the move near
    // the end brings its tip back to 0, the original start.
    if (sk != 0 && ek == 0) {
        ek = sk, ew = sw, el = sl;
        sk = 0;
        dx = -dx, dy = -dy;
        reversed = true;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARROW);
    if (!e) return nullptr;
    const double k = Scale(out);
    EEL_ARROW& a = e->u.arrow;
    a.width = {MPL_UNIT_TWIPS, 0, double(l.lineWidth)};
    a.headSize = {MPL_UNIT_TWIPS, 0, 10.0};
    a.colour = l.lineColor;
    a.lineStyle = uint32_t(l.lineDashing);
    // Bit 15 marks heads at both ends. A reversed line never sets it, since its start kind has
    // been cleared.
    a.arrowFlags = (l.translucent ? 2u : 0u) | (l.lineEndCapStyle ? 1u << 3 : 0u) | (sk && ek ? 1u << 15 : 0u);
    a.headStyles = KindCode(sk) | (KindCode(ek) << 3);
    const double lw = double(l.lineWidth);
    double thetaEnd = 30.0, thetaStart = 30.0;
    const double Send = etxshp_ArrowSize(ek, ew, el, lw, &thetaEnd);
    const double Sstart = etxshp_ArrowSize(sk, sw, sl, lw, &thetaStart);
    const int32_t Lend = LengthOf(ek, el);
    // A head of kind 3 pushes the tip out by half its length, 60 twips at code 1, but only along
    // positive components. Direction and length are computed afterwards and include this.
    if (ek == 3) {
        const int32_t h = Trunc(Lend * 0.5);
        if (dx > 0) dx += h;
        if (dy > 0) dy += h;
    }
    int32_t e0 = 0;
    // The tail is moved back by e0 along positive components, and the start wings below are
    // shifted by the same amount to stay with it.
    if (sk == 3 || sk == 4) {
        e0 = ((ek == 3 || ek == 4) && (dx > 0 || dy > 0)) ? Trunc(Lend * 0.5) : 58;
    }
    const double sx0 = dx > 0 ? -e0 : 0, sy0 = dy > 0 ? -e0 : 0;
    const double dir = std::atan2(double(dy), double(dx));
    a.tail = Pt(sx0 * k, sy0 * k);
    a.tip = Pt(dx * k, dy * k);
    // Only the shaft collapses. The wings below still use the full length and direction, so the
    // head sits where it would on the whole line.
    if (headOnly) a.tail = a.tip;
    const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
    // Without length there is no direction for a head. The element is not in a group yet, so it is
    // destroyed here.
    if (len == 0.0) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    if (ek != 0) {
        // The wing is first placed as if the line ran along +x: size 200 at 24.2 degrees gives bx
        // = -182 and by = 82, so on a 1440 twip line X is 1258. The loop then mirrors by for the
        // second wing and turns both points by dir about the origin.
        const double an = (180.0 - thetaEnd) * kRad;
        const int32_t bx = Trunc(std::cos(an) * Send), by = Trunc(std::sin(an) * Send);
        const double X = double(Trunc(len)) + bx;
        const double R = std::sqrt(X * X + double(by) * by);
        for (int i = 0; i < 2; ++i) {
            const double phi = std::atan2(i == 0 ? double(by) : -double(by), X);
            const int32_t px = Trunc(std::cos(phi - dir) * R), py = Trunc(-std::sin(phi - dir) * R);
            a.tipWings[i] = Pt(px * k, py * k);
        }
    } else {
        // With no head the wings coincide with the tip, so the points are still defined.
        a.tipWings[0] = a.tipWings[1] = a.tip;
    }
    if (sk != 0) {
        const double an = thetaStart * kRad;
        const double S = double(Trunc(Sstart));
        for (int i = 0; i < 2; ++i) {
            // The start wings open forward from the origin, one on each side of the line's
            // direction.
            const double t = i == 0 ? an - dir : -an - dir;
            double px = Trunc(std::cos(t) * S), py = Trunc(std::sin(t) * -S);
            if (sk == 3 || sk == 4) {
                if (dx > 0) px -= e0;
                if (dy > 0) py -= e0;
            }
            a.tailWings[i] = Pt(px * k, py * k);
        }
    } else {
        a.tailWings[0] = a.tailWings[1] = a.tail;
    }
    if (reversed) {
        EEL_MoveObject(nullptr, e, Trunc(odx * k), Trunc(ody * k));
        // A kind 3 tip was lengthened above only if the reversed vector was positive, that is odx
        // negative. This shift covers the opposite case, so at length code 1 the tip ends 60 twips
        // past the start either way.
        if (ek == 3 || ek == 4) {
            const int32_t g = ek == 3 ? Trunc(Lend * 0.5) : 58;
            if (odx > 0) EEL_MoveObject(nullptr, e, Trunc(g * k), 0);
            if (ody > 0) EEL_MoveObject(nullptr, e, 0, Trunc(g * k));
        }
    }
    if (group) EEL_AppendObject(group, e);
    return e;
}

// Scales the shape's vertices to W x H, fills and outlines them, then adds arrowheads as separate
// elements. Returns -1 when there are no vertices, the geometry has no extent or the first
// allocations fail.
int32_t etxshp_FreeForm(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->vertices || !s->vertices->count || !s->vertices->points) return -1;
    const ShapePointList& v = *s->vertices;
    // Geometry words may lie at the ends of their range: the extents are taken in 64 bits.
    const int64_t gw = int64_t(s->geometry.right) - s->geometry.left, gh = int64_t(s->geometry.bottom) - s->geometry.top;
    // A geometry without extent has nothing to scale from.
    if (gw == 0 || gh == 0) return -1;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return -1;
    const uint32_t n = v.count;
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(n, sizeof(EEL_POINT), "etxshpline.c", __LINE__));
    if (!pts) {
        EEL_DestroyObject(e);
        return -1;
    }
    const bool lined = s->line && s->typeInfo && s->typeInfo->fLine;
    const bool filled = s->fill && s->typeInfo && s->typeInfo->fFilled;
    EEL_POLYGON& p = e->u.polygon;
    // From here the polygon holds the array, so replacing it later means freeing the old one and
    // setting points and pointCount together.
    p.points = pts;
    p.pointCount = n;
    p.area.width = {MPL_UNIT_TWIPS, 0, lined ? double(s->line->lineWidth) : 0.0};
    p.area.lineStyle = lined ? uint32_t(s->line->lineDashing) : 253u;
    p.area.lineColour = lined ? s->line->lineColor : 0;
    bool curve = false;
    if (s->segments)
        for (uint16_t i = 0; i < s->segments->count; ++i) {
            // The mask removes sign extension, without which a negative 16-bit code would never
            // equal 0xAD00.
            const uint32_t code = uint32_t(s->segments->codes[i]) & 0xFFFFu;
            curve |= code == 0xAD00 || code == 0xAF00;
        }
    const bool closed = v.points[0].x == v.points[n - 1].x && v.points[0].y == v.points[n - 1].y;
    p.curveFlags = (closed ? 1u : 0u) | (curve ? 4u : 0u);
    const double k = Scale(out);
    // A vertex at 10800 in an extent of 21600 with W = 1440 lies at 720 twips, or 2048 units at
    // factor 1.
    for (uint32_t i = 0; i < n; ++i)
        pts[i] = Pt(double(v.points[i].x) * W / double(gw) * k, double(v.points[i].y) * H / double(gh) * k);
    if (filled) {
        p.area.fillColour = s->fill->fillColor;
        p.area.areaFlags = (p.area.areaFlags & ~0xFu) | 1u;
        etxShapeApplyFill(e, nullptr, nullptr, o, 0, 0, W, H, out);
    } else {
        p.area.areaFlags &= ~0xFu;
    }
    // The end segments in twips, for the arrowheads.
    const auto back = [&](uint32_t i) {
        return ShapePoint{Trunc(pts[i].x * kShapeInvK / (out && out->resolution > 0 ? out->resolution : 1)),
                          Trunc(pts[i].y * kShapeInvK / (out && out->resolution > 0 ? out->resolution : 1))};
    };
    ShapePoint first{}, second{}, last{}, beforeLast{};
    // Copied now because the curve expansion below may free pts. A repeated end point would give a
    // segment without direction, so the next point inwards is used instead.
    if (n >= 2) {
        first = back(0), second = back(1), last = back(n - 1), beforeLast = back(n - 2);
        if (first.x == second.x && first.y == second.y && n > 2) second = back(2);
        if (last.x == beforeLast.x && last.y == beforeLast.y && n > 2) beforeLast = back(n - 3);
    }
    if (curve && s->segments) {
        // Curves expand through the element library; what does not fit stays as it is.
        uint32_t capacity = 20000;
        EEL_POINT* outPts = nullptr;
        // Halves the request until it succeeds or is no larger than the input. On failure the
        // original points and the curve flag are kept.
        while (capacity > n && !(outPts = static_cast<EEL_POINT*>(RMM_AllocName(capacity, sizeof(EEL_POINT), "etxshpline.c", __LINE__))))
            capacity /= 2;
        if (outPts) {
            uint32_t written = 0, at = 0;
            outPts[written++] = pts[0];
            const int32_t segs = s->segments->count;
            // Codes are read at every second position from 2: nine codes give three steps, at 2, 4
            // and 6. Meanwhile `at` tracks the current source point, and the loop ends when too
            // few points remain.
            for (int32_t i = 0; i < (segs - 3) / 2; ++i) {
                const int32_t pos = 2 + 2 * i;
                if (pos >= segs) break;
                const uint32_t code = uint32_t(s->segments->codes[pos]) & 0xFFFFu;
                if (code == 0x2001) {
                    // Four points make a curve: the current one and three more.
                    if (at + 3 >= n) break;
                    int32_t m = 0;
                    EEL_POINT* c = EEL_DiscretizeCurve(pts + at, 4, 1, 0, &m);
                    // The curve's first point is the current one, already written, so only m - 1
                    // are copied. A curve that fails or does not fit is left out, yet its three
                    // points are still consumed.
                    if (c && m > 1 && written + uint32_t(m - 1) <= capacity) {
                        std::memcpy(outPts + written, c + 1, sizeof(EEL_POINT) * size_t(m - 1));
                        written += uint32_t(m - 1);
                    }
                    if (c) RMM_Free(c);
                    at += 3;
                } else {
                    if (at + 1 >= n) break;
                    ++at;
                    if (written < capacity) outPts[written++] = pts[at];
                }
            }
            RMM_Free(pts);
            p.points = outPts;
            p.pointCount = written;
            // The points are now expanded, so the curve bit must go or they would be taken as
            // curve points again. The closed bit stays.
            p.curveFlags &= ~0xCu;
        }
    }
    // Has to follow the expansion, which may have replaced the points.
    EGF_CalcPolygonMer(e, nullptr);
    if (group) EEL_AppendObject(group, e);
    if (n >= 2 && lined) {
        ShapeLine& l = *s->line;
        const auto head = [&](ShapePoint from, ShapePoint to) {
            // The head is made without a group so that it can be moved from the origin to the
            // segment's start before it is appended.
            if (EEL_OBJECT* a = etxshp_ArrowLine(o, out, to.x - from.x, to.y - from.y, nullptr, 1)) {
                EEL_MoveObject(nullptr, a, Trunc(from.x * k), Trunc(from.y * k));
                if (group) EEL_AppendObject(group, a);
                else EEL_DestroyObject(a);
            }
        };
        const int32_t sk = l.startArrowhead, ek = l.endArrowhead;
        // A start head is drawn on the first segment (the reversed line puts it at its start),
        // an end head on the last; with both, each is drawn with the other set aside.
        if (sk && !ek) {
            head(first, second);
        } else if (ek && !sk) {
            head(beforeLast, last);
        } else if (sk && ek) {
            // etxshp_ArrowLine reads the kinds from this shared record. With the end kind cleared
            // it takes its reversed path for the first segment, and both kinds must be restored
            // afterwards for later layouts.
            l.endArrowhead = 0;
            head(first, second);
            l.startArrowhead = 0;
            l.endArrowhead = ek;
            head(beforeLast, last);
            l.startArrowhead = sk;
        }
    }
    return 0;
}

}  // namespace etx
