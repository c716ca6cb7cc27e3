// The preset builder: table lookup with the alias types, guides, point values and modifiers,
// path styles resolved from the shape, and the elements each path becomes.
#include "etxshppre.h"

#include "etxegf.h"
#include "etxshpcall.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>

namespace etx {

namespace {

#include "etxshppretbl.inc"

// The row count comes from the array itself, so the binary search in etxPresetFind follows the
// table. The assertion below stops the build when a row is added or dropped without this number
// being changed too.
constexpr int32_t kTableCount = int32_t(sizeof(kPresetTable) / sizeof(kPresetTable[0]));
static_assert(kTableCount == 97, "the preset table holds 97 rows");

// Saturates instead of wrapping, so a 64-bit product that is too large becomes the nearest 32-bit
// limit.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Truncates towards zero. NaN becomes 0 and the range is limited first, because casting an
// out-of-range double to int32_t is undefined.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Sends one shape type to another type's table row. firstGuide, unless it is kPresetNoGuide,
// replaces the value of guide 0, so 111 is drawn as type 7 with 4320 there.
struct Alias {
    int32_t from, to;
    uint32_t firstGuide;
};
// The list is searched once and its result is not looked up again, so a target must not itself be
// a source.
constexpr Alias kAliases[] = {
    {109, 1, kPresetNoGuide}, {47, 1, kPresetNoGuide},  {48, 1, kPresetNoGuide},  {49, 1, kPresetNoGuide},
    {50, 1, kPresetNoGuide},  {51, 1, kPresetNoGuide},  {52, 1, kPresetNoGuide},  {180, 1, kPresetNoGuide},
    {181, 1, kPresetNoGuide}, {202, 1, kPresetNoGuide}, {110, 4, kPresetNoGuide}, {111, 7, 4320},
    {117, 9, 4320},           {119, 8, 4320},           {120, 3, kPresetNoGuide}, {127, 5, kPresetNoGuide},
    {176, 2, 2700},           {41, 179, kPresetNoGuide}, {42, 179, kPresetNoGuide}, {43, 179, kPresetNoGuide},
    {44, 179, kPresetNoGuide}, {45, 179, kPresetNoGuide}, {46, 179, kPresetNoGuide}, {178, 179, kPresetNoGuide},
};

// Both ends of a range are inclusive; a single type is written as a range with equal ends.
bool In(int32_t t, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
    for (const auto& r : ranges)
        if (t >= r.first && t <= r.second) return true;
    return false;
}

// The line, fill kind and fill colour a path takes from its style entry and the shape.
struct Resolved {
    uint32_t lineStyle, lineColour, lineWidth, fillKind, fillColour;
};

// A style entry holds either a fixed value or a marker that means "take the shape's": 0x8000 in
// the 16-bit fields, the top bit in the 32-bit ones. A missing line or fill record gives zeros,
// except that the fill colour then starts from white. The shape pointer itself must not be null.
Resolved Resolve(const EtxPresetPathStyle& st, const ShapeObject* s) {
    Resolved r{};
    const bool lined = s->typeInfo && s->typeInfo->fLine;
    const bool filled = s->typeInfo && s->typeInfo->fFilled;
    if (lined) {
        r.lineStyle = st.lineStyle == 0x8000 ? uint32_t(s->line ? s->line->lineDashing : 0) : st.lineStyle;
        r.lineColour = st.lineColour & 0x80000000u ? (s->line ? s->line->lineColor : 0) : st.lineColour;
        r.lineWidth = st.lineWidth & 0x80000000u ? uint32_t(s->line ? s->line->lineWidth : 0) : st.lineWidth;
    } else {
        // A shape without a line still gets its colour resolved, but style and width are fixed
        // here whatever the entry says.
        r.lineStyle = 253;
        r.lineColour = st.lineColour & 0x80000000u ? (s->line ? s->line->lineColor : 0) : st.lineColour;
        r.lineWidth = 0;
    }
    const uint32_t c = s->fill ? s->fill->fillColor : 0xFFFFFFu;
    if (filled) {
        r.fillKind = st.fillKind == 0x8000 ? uint32_t(s->fill ? s->fill->fillType : 0) : st.fillKind;
        if (st.fillColour & 0x80000000u) {
            r.fillColour = c;
        } else if (st.fillColour & 0x40000000u) {
            // Bit 30 marks a tint: the entry's colour masks the shape's. With 0xE0E0E0 in the
            // entry, a fill of 0x336699 becomes 0x206080. Black and white are OR-ed instead, so
            // black takes the tint itself and white stays white. A mask that leaves nothing falls
            // back to the shape's colour.
            const uint32_t tc = st.fillColour & 0xFFFFFFu;
            r.fillColour = (c == 0 || c == 0xFFFFFFu) ? (tc | c) : (tc & c & 0xFFFFFFu);
            if (r.fillColour == 0) r.fillColour = c;
        } else {
            r.fillColour = st.fillColour & 0xFFFFFFu;
        }
    } else {
        r.fillKind = 0;
        // Only the low 24 bits are kept, so the marker bits do not end up in the colour.
        r.fillColour = st.fillColour & 0xFFFFFFu;
    }
    return r;
}

}  // namespace

const EtxPresetGeometry* etxPresetTable(int32_t* count) {
    if (count) *count = kTableCount;
    return kPresetTable;
}

// Binary search, so the table rows must stay in ascending shapeType order. The result starts at
// row 0 and is replaced only on a match, hence a non-null geometry pointer always receives a row.
// Either output may be null.
void etxPresetFind(int32_t type, const EtxPresetGeometry** geometry, uint32_t* firstGuide) {
    uint32_t first = kPresetNoGuide;
    for (const Alias& a : kAliases)
        if (a.from == type) {
            type = a.to;
            first = a.firstGuide;
            break;
        }
    const EtxPresetGeometry* found = &kPresetTable[0];
    int32_t low = 0, high = kTableCount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        // Widened to 64 bits so that a negative type is compared as signed and not turned into a
        // large unsigned number.
        const int64_t key = kPresetTable[mid].shapeType;
        if (key == type) {
            found = &kPresetTable[mid];
            break;
        }
        if (key < type) low = mid + 1;
        else high = mid - 1;
    }
    if (geometry) *geometry = found;
    if (firstGuide) *firstGuide = first;
}

// The four codes 65531 to 65534 stand for the box diagonal's angle in each quadrant: a square box
// gives 45, 135, 225 and 315. Other values are parts of a turn of 21600, so 5400 gives 90, with
// fractions of a degree cut off.
int32_t etxPresetAngle(uint16_t v, int32_t w, int32_t h) {
    if (v >= 65531 && v <= 65534) {
        const int32_t a = Trunc(std::atan2(double(h), double(w)) * 57.29577951654374);
        switch (v) {
        case 65531: return a;
        case 65532: return 180 - a;
        case 65533: return a + 180;
        default: return 360 - a;
        }
    }
    return int32_t(v) * 360 / 21600;
}

// Codes 65511 to 65520 read guides 0 to 9 directly. Other values are in 21600ths of the dimension:
// 10800 along 1440 twips gives 720.
int32_t etxPresetCoord(uint16_t v, int32_t dimension, const EtxPresetGuide* guides, int32_t isX) {
    if (v >= 65511 && v <= 65520) return isX ? guides[v - 65511].x : guides[v - 65511].y;
    // 64 bits: boxes wider than about 22 inches overflow a 32-bit product.
    return Clamp32(int64_t(v) * dimension / 21600);
}

// Bit 15 switches the modifier on and bit 14 makes it add rather than subtract. Bits 0-3 pick the
// guide, bits 4-7 hold the multiplier less one and bits 8-11 the divisor less one. With a guide of
// 600 and a value of 1000, 0x8102 gives 1000 - 600/2 = 700 and 0xC012 gives 1000 + 600*2 = 2200.
// Multiplying comes first, so the division truncates only once.
int32_t etxPresetModify(int32_t value, uint16_t mod, const EtxPresetGuide* guides, int32_t isX) {
    if (!(mod & 0x8000)) return value;
    const EtxPresetGuide& g = guides[mod & 15];
    int64_t d = isX ? g.x : g.y;
    const int32_t m = (mod >> 4) & 15, q = (mod >> 8) & 15;
    if (m) d *= m + 1;
    if (q) d /= q + 1;
    return Clamp32(mod & 0x4000 ? int64_t(value) + d : int64_t(value) - d);
}

void etxPresetGuides(const EtxPresetGeometry* geo, const ShapeAdjustValues* adjust, uint32_t firstGuide, int32_t w,
                     int32_t h, EtxPresetGuide guides[16]) {
    // A modifier can name any of the 16 guides, so those beyond guideCount must read as zero.
    for (int i = 0; i < 16; ++i) guides[i] = {0, 0};
    if (!geo) return;
    for (int32_t i = 0; i < geo->guideCount && i < 16; ++i) {
        int32_t a = geo->guideDefaults[i];
        // The alias's value wins over the shape's own for guide 0. Otherwise one of the first ten
        // adjust values is used unless it is 0xFFFFFFFF, which leaves the table's default in
        // place.
        if (i == 0 && firstGuide != kPresetNoGuide) a = int32_t(firstGuide);
        else if (adjust && i < 10 && uint32_t(adjust->values[i]) != 0xFFFFFFFFu) a = adjust->values[i];
        const uint16_t flags = geo->guideFlags[i];
        const int32_t kind = flags & 3;
        if (kind == 0) {
            // Flag value 4 measures from the far end, so 5400 becomes 16200. The mask then keeps
            // the result within 0 to 65535.
            const int64_t v = ((flags & 12) == 4 ? int64_t(21600) - a : int64_t(a)) & 0xFFFF;
            const int32_t base = flags & 0xF0;
            if (base == 0x40) {
                guides[i].x = Clamp32(v * w / 21600);
                guides[i].y = Clamp32(v * h / 21600);
            } else {
                // The guide is scaled by one length and stored in both coordinates. With base 0x30
                // in a 2000 x 1000 box, 5400 gives 250 in x and y. Base 0x40 above scales each
                // coordinate by its own side.
                const int64_t b = base == 0x10 ? h : base == 0x20 ? std::max(w, h) : base == 0x30 ? std::min(w, h) : w;
                guides[i].x = guides[i].y = Clamp32(v * b / 21600);
            }
        } else if (kind == 1) {
            // The factor is 1000000 / 65536, so 65536 becomes 1000000. Only x is set; y stays
            // zero.
            guides[i].x = Trunc(double(a) * 15.2587890625);
        }
    }
}

// Takes the shape's own type, before aliasing, which is why 120 and 176 are listed beside 3 and 2.
// A type must not be in this list and in the polygon one below.
int32_t etxShapeUsesFillPath(int32_t t) {
    return In(t, {{2, 3}, {16, 16}, {21, 23}, {53, 54}, {57, 57}, {61, 65}, {73, 74}, {84, 88}, {91, 91}, {93, 99},
                  {101, 105}, {107, 108}, {112, 116}, {120, 120}, {122, 124}, {126, 126}, {130, 135}, {176, 176},
                  {183, 186}, {188, 188}})
               ? 1
               : 0;
}

int32_t etxShapeUsesPolygonFill(int32_t t) {
    return In(t, {{0, 1}, {4, 13}, {15, 15}, {19, 19}, {41, 52}, {55, 56}, {58, 60}, {66, 72}, {76, 83}, {89, 90},
                  {92, 92}, {109, 110}, {117, 119}, {121, 121}, {125, 125}, {127, 128}, {177, 182}, {187, 187}})
               ? 1
               : 0;
}

// Scales exactly as the builder does for its points, so fix-ups land on the same coordinates.
// b.factor must have been set.
int32_t etxPresetStore(const EtxPresetBuild& b, double twips) {
    return Trunc(twips * double(b.factor) * kShapeK);
}

// Counts from zero along the sibling list. Any container other than a group or path yields null.
EEL_OBJECT* etxPresetMember(EEL_OBJECT* c, int32_t k) {
    if (!c || k < 0) return nullptr;
    EEL_OBJECT* e = c->type == EEL_TYPE_GROUP ? c->u.group.first : c->type == EEL_TYPE_PATH ? c->u.path.first : nullptr;
    while (e && k-- > 0) e = e->next;
    return e;
}

void etxShapeBuildPreset(void* render, void* target, EtxObject* shape, const EtxShapeOutput* out, int32_t w,
                         int32_t h, EEL_OBJECT* group) {
    EtxPresetBuild b{};
    b.shape = shape, b.out = out, b.target = target, b.w = w, b.h = h, b.group = group;
    etxPresetBuildShape(b, render);
}

// Collects the pieces first, then runs the fix-ups, then the callout, and inserts the fill paths
// last. A missing shape, type record or group makes it return with nothing drawn.
void etxPresetBuildShape(EtxPresetBuild& b, void* render) {
    (void)render;
    EtxObject* const shape = b.shape;
    const EtxShapeOutput* const out = b.out;
    void* const target = b.target;
    EEL_OBJECT* const group = b.group;
    const int32_t w = b.w, h = b.h;
    ShapeObject* s = ShapeOf(shape);
    if (!s || !s->typeInfo || !group) return;
    b.factor = out && out->resolution > 0 ? out->resolution : 1;
    b.shapeType = s->typeInfo->shapeType;
    const EtxPresetGeometry* geo = nullptr;
    uint32_t first = kPresetNoGuide;
    etxPresetFind(b.shapeType, &geo, &first);
    // The two types differ after an alias: 111 keeps shapeType 111 while geometryType is 7. The
    // fill choice goes by the former, the callout test by the latter.
    b.geometryType = int32_t(geo->shapeType);
    // The flowchart input/output and the text box are in neither set: their polygons take the
    // fill style the shape's attributes give for such types (solid or translucent), a pattern
    // fill applied over it would leave them empty.
    const bool fillPath = etxShapeUsesFillPath(b.shapeType) != 0;
    const bool polygonFill = etxShapeUsesPolygonFill(b.shapeType) != 0;
    etxPresetGuides(geo, s->adjust, first, w, h, b.guides);
    const bool filled = s->typeInfo->fFilled != 0;

    if (fillPath) {
        const int32_t fh = b.geometryType == 95 ? etxPresetBlockArcHeight(b) : h;
        const bool pair = b.shapeType == 185 || b.shapeType == 186;
        const int32_t keep = s->typeInfo->fLine;
        // For 185 and 186 the fill path is created with the shape's line switched off. The saved
        // flag must go back straight afterwards, since Resolve reads it for every piece.
        if (pair) s->typeInfo->fLine = 0;
        b.fill = etxShapeNewFillPath(target, shape, 0, 0, w, fh, out);
        s->typeInfo->fLine = keep;
        etxPresetNoteFill(b, b.fill, 0, pair ? 1 : 0);
    }

    const double k = double(b.factor) * kShapeK;
    int32_t index = -1;
    int32_t pointTotal = 0;
    for (int32_t p = 0; p < geo->pathCount; ++p) {
        const uint16_t info = geo->pathInfo[p];
        // A path without kPathOwnPoint starts on the last point of the path before it, so it adds
        // one point fewer. A path of 4 points followed by a sharing one of 3 makes 6.
        pointTotal += (info & kPathOwnPoint) ? (info & 0xFF) : (info & 0xFF) - 1;
    }
    for (int32_t p = 0; p < geo->pathCount; ++p) {
        const uint16_t info = geo->pathInfo[p];
        const int32_t n = info & 0xFF;
        const Resolved r = Resolve(geo->pathStyles[p], s);
        const bool kept = (info & kPathKept) != 0;
        EEL_OBJECT* e = nullptr;
        EEL_POINT* pts = nullptr;
        const bool isArc = (info & kPathArc) && n != 2;
        if (info & kPathArc) {
            // Two points describe a whole ellipse by centre and corner; otherwise the path is an
            // arc of centre, radius and a pair of angles.
            e = EEL_AllocObject(n == 2 ? EEL_TYPE_ELLIPSE : EEL_TYPE_ARC);
        } else if (fillPath && !(info & kPathClosed)) {
            e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        } else {
            e = EEL_AllocObject(EEL_TYPE_POLYGON);
        }
        // Ends the build before the fix-ups; pieces already appended stay in the group.
        if (!e) return;
        if (e->type == EEL_TYPE_POLYLINE || e->type == EEL_TYPE_POLYGON) {
            pts = static_cast<EEL_POINT*>(RMM_AllocName(std::max(n, 1), sizeof(EEL_POINT), "etxshppre.c", __LINE__));
            if (!pts) {
                EEL_DestroyObject(e);
                return;
            }
        }
        const EEL_MEAS width{MPL_UNIT_TWIPS, 0, double(r.lineWidth)};
        uint32_t fillStyle = r.fillKind & 15;
        // Kept pieces do not go into the fill path and so need a fill of their own: style 1 above
        // half opacity (0x8000), otherwise 3, also when there is no fill record.
        if (filled && fillPath && kept) fillStyle = (s->fill && s->fill->fillOpacity > 0x8000) ? 1 : 3;
        switch (e->type) {
        case EEL_TYPE_ARC: {
            EEL_ARC& a = e->u.arc;
            a.line.width = width, a.line.colour = r.lineColour, a.line.lineStyle = r.lineStyle;
            a.arcFlags = (a.arcFlags & ~0x7F7u) | 8u;
            // Exactly one of bits 4 and 8 ends up set, and reversed paths take 4.
            if (info & kPathReversed) a.arcFlags = (a.arcFlags | 4u) & ~8u;
            break;
        }
        case EEL_TYPE_ELLIPSE: {
            EEL_ELLIPSE& el = e->u.ellipse;
            el.area.width = width, el.area.lineColour = r.lineColour, el.area.lineStyle = r.lineStyle;
            el.area.fillColour = r.fillColour;
            el.area.areaFlags = (el.area.areaFlags & ~0xFu) | fillStyle;
            break;
        }
        case EEL_TYPE_POLYLINE: {
            EEL_POLYLINE& pl = e->u.polyline;
            pl.line.width = width, pl.line.colour = r.lineColour, pl.line.lineStyle = r.lineStyle;
            pl.line.lineFlags &= ~(0xFFu << 11);
            pl.points = pts;
            pl.pointCount = uint32_t(n);
            break;
        }
        default: {
            EEL_POLYGON& pg = e->u.polygon;
            pg.area.width = width, pg.area.lineColour = r.lineColour, pg.area.lineStyle = r.lineStyle;
            pg.area.fillColour = r.fillColour;
            pg.area.areaFlags = (pg.area.areaFlags & ~0xFF0u & ~0xFu) | fillStyle;
            pg.curveFlags = (pg.curveFlags & ~0xFu) | ((info & kPathClosed) ? 1u : 0u) | ((info & kPathCurve) ? 4u : 0u);
            pg.points = pts;
            pg.pointCount = uint32_t(n);
            // The call is given the whole box, as the points are written only further down.
            if (polygonFill && filled) etxShapeApplyFill(e, nullptr, target, shape, 0, 0, w, h, out);
            break;
        }
        }
        // Points.
        if (info & kPathOwnPoint) ++index;
        for (int32_t i = 0; i < n; ++i, ++index) {
            // Clamping keeps the index inside the table even when the first path lacks
            // kPathOwnPoint and starts at -1.
            const int32_t at = std::clamp(index, 0, std::max(pointTotal - 1, 0));
            const EtxPresetPoint& q = geo->points[at];
            const bool angles = isArc && i == 2;
            int32_t x = angles ? etxPresetAngle(q.x, w, h) : etxPresetCoord(q.x, w, b.guides, 1);
            int32_t y = angles ? etxPresetAngle(q.y, w, h) : etxPresetCoord(q.y, h, b.guides, 0);
            x = etxPresetModify(x, q.xModifier, b.guides, 1);
            y = etxPresetModify(y, q.yModifier, b.guides, 0);
            if (angles) {
                // Whole degrees become millionths, so 90 is stored as 90000000.
                e->u.arc.startAngle = Trunc(double(x) * 1000000.0);
                e->u.arc.endAngle = Trunc(double(y) * 1000000.0);
                continue;
            }
            const EEL_POINT v{Trunc(double(int64_t(x) * b.factor) * kShapeK), Trunc(double(int64_t(y) * b.factor) * kShapeK)};
            if (pts) {
                pts[i] = v;
            } else if (e->type == EEL_TYPE_ARC) {
                (i == 0 ? e->u.arc.centre : e->u.arc.radius) = v;
            } else {
                (i == 0 ? e->u.ellipse.centre : e->u.ellipse.corner) = v;
            }
        }
        // Steps back onto the last point used, where a sharing path begins. In the example of 4
        // and 3 points, index returns to 3 and the second path reads 3, 4 and 5.
        --index;
        (void)k;
        // Has to follow the point loop, since the bounds depend on the coordinates.
        EEL_CalcObjectMer(nullptr, e);
        // Pieces not kept are destroyed even when no fill path could be made, so they never reach
        // the group.
        if (fillPath && !kept) {
            if (b.fill) EEL_PutObject(b.fill, e, nullptr);
            EEL_DestroyObject(e);
        } else {
            EEL_AppendObject(group, e);
        }
    }

    // Runs before the fill path is inserted, so the group holds just the kept pieces, in table
    // order, and can be addressed by member number.
    etxPresetFixUp(b);
    if (b.stop) return;
    if (b.geometryType == 179 || b.geometryType == 1) etxShapeCallout(shape, b.geometryType, w, h, out, group);
    if (b.fill) EEL_InsertObject(b.group, b.fill, 0);
    if (b.front) EEL_InsertObject(b.group, b.front, 0);
}

int32_t etxshppre_Geometry(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    const int32_t type = etxoshp_ShapeType(shape);
    // The text effects are drawn by a later module of this library; until it comes, their
    // box stands in.
    if (type >= 136 && type <= 175) return etxshp_DrawBox(shape, out, W, H, group);
    // The one failure reported, as -1. A build that stops early still returns 0.
    if (!ShapeOf(shape) || !group) return -1;
    EtxPresetBuild b{};
    b.shape = shape, b.out = out, b.target = out ? out->document : nullptr, b.w = W, b.h = H, b.group = group;
    etxPresetBuildShape(b, nullptr);
    // Works on the notes gathered in b, so it must follow the build and use the same record.
    etxPresetFlattenFills(b);
    return 0;
}

}  // namespace etx
