// The metafile reader's element builders: one drawing record's shape as edit elements in
// the drawing state's current group. Point lists, characters and bitmaps come from the
// record's own bytes, counts limited to what the record holds.
#include "wmfread.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_cp.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <vector>

namespace wmf {

namespace {

void SetFill(uint32_t* word, uint32_t style) { *word = (*word & ~0xFu) | (style & 0xFu); }

// The polygon block: the body's fields from the area attributes to the extra-point mode.
void TakePolygonBlock(EEL_POLYGON& to, const EEL_POLYGON& from) {
    // Both ends come from the struct's own layout, so a field declared between them is copied as
    // well, while one moved outside them stops following the drawing state.
    constexpr size_t a = offsetof(EEL_POLYGON, area);
    constexpr size_t b = offsetof(EEL_POLYGON, extraPointMode) + sizeof(uint32_t);
    memcpy(reinterpret_cast<char*>(&to) + a, reinterpret_cast<const char*>(&from) + a, b - a);
}

EEL_OBJECT* NewPolygon(Reader& r) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (e) TakePolygonBlock(e->u.polygon, r.st.polygon);
    return e;
}

// Asks for at least one point even when n is 0, so the callers can take null to mean that memory
// ran out.
EEL_POINT* Points(size_t n) {
    return static_cast<EEL_POINT*>(RMM_CallocName(std::max<size_t>(n, 1), sizeof(EEL_POINT), VX_HERE));
}

// n points of 16 or 32 bits from src, converted; n is already limited to what src holds.
void ReadPoints(const Reader& r, Bytes src, size_t n, bool wide, EEL_POINT* out) {
    for (size_t i = 0; i < n; ++i) {
        const double x = wide ? src.i32(8 * i) : src.i16(4 * i);
        const double y = wide ? src.i32(8 * i + 4) : src.i16(4 * i + 2);
        out[i] = wmf_ToWork(r, x, y);
    }
}

// The count is signed and 64 bits wide so that a negative 16-bit count and a large unsigned one
// both arrive intact. Zero or less gives 0, otherwise the smaller of the count and what src can
// hold: 10 points of 4 bytes in a 24-byte src give 6.
size_t Limit(int64_t count, Bytes src, size_t size) {
    if (count <= 0) return 0;
    return std::min<size_t>(size_t(std::min<int64_t>(count, INT32_MAX)), src.fit(0, size));
}

void Append(Reader& r, EEL_OBJECT* e, const EEL_MER* mer) {
    EEL_AppendObject(r.st.group, e);
    wmf_ExpandGroupMer(r.st.group, mer);
}

// For lines, arcs and ellipses: the bounds are measured from the finished element, so its
// coordinates and line attributes must be set before the call.
void AppendMeasured(Reader& r, EEL_OBJECT* e) {
    EEL_AppendObject(r.st.group, e);
    EEL_MER mer;
    EEL_InitMer(&mer);
    EEL_GetObjectMer(e, &mer, r.map);
    wmf_ExpandGroupMer(r.st.group, &mer);
}

void AppendPolygon(Reader& r, EEL_OBJECT* e) {
    EGF_CalcPolygonMer(e, r.map);
    Append(r, e, &e->u.polygon.mer);
}

} // namespace

// The position is kept in logical units and converted when a line is drawn from it, so a change of
// window or transform between move and line also shifts the line's start.
void wmf_MoveTo(Reader& r, int32_t x, int32_t y) {
    r.st.posX = x;
    r.st.posY = y;
}

int32_t wmf_LineTo(Reader& r, int32_t x, int32_t y) {
    if (x == r.st.posX && y == r.st.posY) return 0;
    if (!r.st.group) return -1;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return -1;
    EEL_LINE& l = e->u.line;
    l.line = r.st.line.line;
    l.penNumber = r.st.line.penNumber;
    l.dashScale = r.st.line.dashScale;
    l.start = wmf_ToWork(r, r.st.posX, r.st.posY);
    l.end = wmf_ToWork(r, x, y);
    AppendMeasured(r, e);
    // Moves only after the line is in the group, so a failed line leaves the old position as the
    // next start.
    wmf_MoveTo(r, x, y);
    return 0;
}

int32_t wmf_AddPolyline(Reader& r, int64_t count, Bytes src) {
    const size_t n = Limit(count, src, 4);
    if (n == 0 || !r.st.group) return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    EEL_POINT* pts = e ? Points(n) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return -1;
    }
    EEL_POLYLINE& p = e->u.polyline;
    const EEL_POLYLINE& t = r.st.polyline;
    p.line = t.line;
    p.penNumber = t.penNumber;
    p.dashScale = t.dashScale;
    p.headSize = t.headSize;
    p.polylineFlags = t.polylineFlags;
    ReadPoints(r, src, n, false, pts);
    p.points = pts;
    p.pointCount = uint32_t(n);
    EGF_CalcPolylineMer(e, r.map);
    Append(r, e, &p.mer);
    return 0;
}

// kind is the record's number and settles both point size and shape: 3 and 4 carry 32-bit points,
// the others 16-bit ones, while 4 and 87 are drawn unfilled. The WMF loop passes 0x0324 and so
// gets 16-bit points and the state's own fill.
int32_t wmf_AddPolygon(Reader& r, int64_t count, uint32_t kind, Bytes src) {
    const bool wide = kind == 3 || kind == 4;
    const size_t n = Limit(count, src, wide ? 8 : 4);
    if (n == 0 || !r.st.group) return 0;
    EEL_OBJECT* e = NewPolygon(r);
    EEL_POINT* pts = e ? Points(n) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return -1;
    }
    ReadPoints(r, src, n, wide, pts);
    e->u.polygon.points = pts;
    e->u.polygon.pointCount = uint32_t(n);
    // These kinds must not pick up the current brush. The change is made on this element alone, so
    // the state keeps its fill for the next polygon.
    if (kind == 4 || kind == 87) {
        SetFill(&e->u.polygon.area.areaFlags, 0);
        e->u.polygon.curveFlags &= ~3u;
    }
    AppendPolygon(r, e);
    return 0;
}

// The record holds an array of part counts followed directly by the points of all parts. A WMF
// record (0x0538) has 16-bit counts and gives no total, so total is replaced by their sum; the
// other kinds have 32-bit counts and bring the total along.
int32_t wmf_AddPolyPolygon(Reader& r, int64_t polygons, int64_t total, uint32_t kind, Bytes src) {
    if (polygons <= 0) return -1;
    const bool isWmf = kind == 0x0538;
    const size_t countSize = isWmf ? 2 : 4;
    const size_t parts = std::min<size_t>(size_t(std::min<int64_t>(polygons, INT32_MAX)), src.fit(0, countSize));
    std::vector<uint16_t> sizes(parts);
    int64_t sum = 0;
    for (size_t i = 0; i < parts; ++i) {
        sizes[i] = isWmf ? src.u16(2 * i) : uint16_t(src.u32(4 * i) & 0xFFFF);
        sum += sizes[i];
    }
    if (isWmf) total = sum;
    const bool wide = kind == 7 || kind == 8;
    const Bytes pointBytes = src.from(parts * countSize);
    size_t n = Limit(total, pointBytes, wide ? 8 : 4);
    // The sub-polygons never claim more points than the element holds.
    size_t kept = 0, used = 0;
    // Takes parts until one is empty or the points run out, and shortens the last. Counts of 5, 4
    // and 6 with 7 points at hand become 5 and 2, with kept at 2 and used at 7.
    for (; kept < parts && used < n && sizes[kept]; ++kept) {
        sizes[kept] = uint16_t(std::min<size_t>(sizes[kept], n - used));
        used += sizes[kept];
    }
    // Drops points that no kept part claims, so the part sizes add up exactly to the point count.
    n = used;
    if (n == 0 || kept == 0 || !r.st.group) return 0;
    EEL_OBJECT* e = NewPolygon(r);
    EEL_POINT* pts = e ? Points(n) : nullptr;
    auto* partSizes = pts ? static_cast<uint16_t*>(RMM_CallocName(kept, sizeof(uint16_t), VX_HERE)) : nullptr;
    // Each allocation is tried only if the one before it succeeded, so a null here stands for any
    // of three failures. The points are not yet tied to the element and are freed separately.
    if (!partSizes) {
        if (pts) RMM_Free(pts);
        if (e) EEL_FreeObject(e);
        return -1;
    }
    memcpy(partSizes, sizes.data(), kept * sizeof(uint16_t));
    ReadPoints(r, pointBytes, n, wide, pts);
    EEL_POLYGON& p = e->u.polygon;
    p.points = pts;
    p.pointCount = uint32_t(n);
    p.partCount = uint32_t(kept);
    p.partSizes = partSizes;
    if (kind == 7 || kind == 90) {
        SetFill(&p.area.areaFlags, 0);
        p.curveFlags &= ~3u;
    }
    AppendPolygon(r, e);
    return 0;
}

// Draws from the current position, so the element has one point more than the record holds, and
// the position ends on the last point read. It is built as an unfilled polygon, which takes its
// pen from the polygon state.
int32_t wmf_AddPolylineTo(Reader& r, int64_t count, uint32_t kind, Bytes src) {
    const bool wide = kind == 5 || kind == 6;
    const size_t n = Limit(count, src, wide ? 8 : 4);
    if (n == 0 || !r.st.group) return 0;
    EEL_OBJECT* e = NewPolygon(r);
    EEL_POINT* pts = e ? Points(n + 1) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return -1;
    }
    pts[0] = wmf_ToWork(r, r.st.posX, r.st.posY);
    ReadPoints(r, src, n, wide, pts + 1);
    EEL_POLYGON& p = e->u.polygon;
    p.points = pts;
    p.pointCount = uint32_t(n + 1);
    SetFill(&p.area.areaFlags, 0);
    p.curveFlags &= ~3u;
    if (kind == 5 || kind == 88) p.curveFlags = (p.curveFlags & ~0xCu) | 0x4u;
    // Stored unconverted, as wmf_MoveTo does. n is at least 1 here, so n - 1 cannot wrap; with 3
    // wide points the last x is at byte 16 and y at byte 20.
    r.st.posX = wide ? src.i32(8 * (n - 1)) : src.i16(4 * (n - 1));
    r.st.posY = wide ? src.i32(8 * (n - 1) + 4) : src.i16(4 * (n - 1) + 2);
    AppendPolygon(r, e);
    return 0;
}

// Returns the polygon unappended and without bounds, because it serves both as a drawn rectangle
// and as the mask of a clip group: the caller computes the bounds and appends it. Each corner is
// mapped by itself, so the shape turns with an EMF transform.
EEL_OBJECT* wmf_MakeRectPolygon(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    EEL_OBJECT* e = NewPolygon(r);
    EEL_POINT* pts = e ? Points(4) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return nullptr;
    }
    pts[0] = wmf_ToWork(r, left, top), pts[1] = wmf_ToWork(r, left, bottom);
    pts[2] = wmf_ToWork(r, right, bottom), pts[3] = wmf_ToWork(r, right, top);
    e->u.polygon.points = pts;
    e->u.polygon.pointCount = 4;
    return e;
}

// Takes work units, not logical ones, and so bypasses the mapping: wmf_OpenReader uses it for the
// frame of an EMF header. The line width is 0 whatever the state's pen.
EEL_OBJECT* wmf_MakeFramePolygon(Reader& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    EEL_OBJECT* e = NewPolygon(r);
    EEL_POINT* pts = e ? Points(4) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return nullptr;
    }
    e->u.polygon.area.width.value = 0.0;
    pts[0] = {x1, y1}, pts[1] = {x1, y2}, pts[2] = {x2, y2}, pts[3] = {x2, y1};
    e->u.polygon.points = pts;
    e->u.polygon.pointCount = 4;
    return e;
}

int32_t wmf_AddRectangle(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!r.st.group) return -1;
    EEL_OBJECT* e = wmf_MakeRectPolygon(r, left, top, right, bottom);
    if (!e) return -1;
    AppendPolygon(r, e);
    return 0;
}

namespace {

// The sum is made in 64 bits so that two large coordinates cannot overflow. The division rounds
// towards zero: 3 and 8 give 5, -3 and 0 give -1.
int32_t Half(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) / 2); }

} // namespace

// An ellipse element is filled in as a centre and a corner, which cannot express rotation or
// shear, so such a transform gets a polygon instead. Both take the current pen and brush, since
// the selectors write polygon and ellipse attributes together.
int32_t wmf_AddEllipse(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!r.st.group) return -1;
    if (wmf_Turned(r)) {
        // A turned or sheared ellipse is no upright one: its outline through the transform.
        constexpr int kSteps = 72;
        EEL_OBJECT* p = NewPolygon(r);
        EEL_POINT* pts = p ? Points(kSteps) : nullptr;
        if (!pts) {
            if (p) EEL_FreeObject(p);
            return -1;
        }
        const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
        const double rx = (double(right) - left) / 2, ry = (double(bottom) - top) / 2;
        for (int i = 0; i < kSteps; ++i) {
            // Steps of 5 degrees from the right-hand end of the box: i = 18 is a quarter turn, at
            // cx and cy + ry. The first point is not repeated at the end.
            const double a = 6.283185307179586 * i / kSteps;
            pts[i] = wmf_ToWork(r, cx + rx * std::cos(a), cy + ry * std::sin(a));
        }
        p->u.polygon.points = pts;
        p->u.polygon.pointCount = kSteps;
        AppendPolygon(r, p);
        return 0;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return -1;
    EEL_ELLIPSE& el = e->u.ellipse;
    const EEL_ELLIPSE& t = r.st.ellipse;
    el.area = t.area;
    el.hatchStyle = t.hatchStyle;
    el.penNumber = t.penNumber;
    el.dashScale = t.dashScale;
    el.centre = EEL_POINT{wmf_XtoWork(r, Half(left, right)), wmf_YtoWork(r, Half(top, bottom))};
    el.corner = EEL_POINT{wmf_XtoWork(r, right), wmf_YtoWork(r, bottom)};
    AppendMeasured(r, e);
    return 0;
}

namespace {

// The arc of a box and two points; not appended.
EEL_OBJECT* MakeArc(Reader& r, const int32_t* b) {
    // b holds the box as left, top, right, bottom, then a point towards the start and one towards
    // the end. These points need not lie on the arc, because only their angle from the centre is
    // used. The caller owns the result.
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
    if (!e) return nullptr;
    EEL_ARC& a = e->u.arc;
    const EEL_ARC& t = r.st.arc;
    a.line = t.line;
    a.penNumber = t.penNumber;
    a.dashScale = t.dashScale;
    a.arcFlags = t.arcFlags;
    a.centre = EEL_POINT{wmf_XtoWork(r, Half(b[0], b[2])), wmf_YtoWork(r, Half(b[1], b[3]))};
    a.radius = EEL_POINT{wmf_WidthToWork(r, double((int64_t(b[2]) - b[0]) / 2)),
                         wmf_HeightToWork(r, double((int64_t(b[3]) - b[1]) / 2))};
    auto angle = [&](int32_t x, int32_t y) {
        // Angles are in millionths of a degree, up to 180000000 either side of zero. The y
        // difference is centre minus point because work y grows downwards: a point straight above
        // the centre gives 90000000.
        const double v = std::atan2(double(a.centre.y) - wmf_YtoWork(r, y), double(wmf_XtoWork(r, x)) - a.centre.x) *
                         57295779.51654373;
        return int32_t(v);
    };
    a.startAngle = angle(b[4], b[5]);
    a.endAngle = angle(b[6], b[7]);
    // Mirroring one axis reverses the sense of rotation, so the ends change places to keep the
    // same piece of the curve; mirroring both leaves the sense as it was.
    if (wmf_IsMirrored(r)) std::swap(a.startAngle, a.endAngle);
    return e;
}

// The arc is flattened to a polyline, which is then turned into a polygon with the current area
// attributes. A chord joins the arc's ends directly, while a pie goes through the centre, added as
// the last point.
int32_t ArcPolygon(Reader& r, const int32_t* box, bool pie) {
    if (!r.st.group) return -1;
    EEL_OBJECT* arc = MakeArc(r, box);
    if (!arc) return -1;
    const EEL_POINT centre = arc->u.arc.centre;
    EEL_OBJECT* line = EEL_XlatArcToPolyline(arc);
    EEL_FreeObject(arc);
    if (!line) return -1;
    if (pie) {
        EEL_POLYLINE& p = line->u.polyline;
        auto* grown = static_cast<EEL_POINT*>(RMM_ReAllocName(p.points, size_t(p.pointCount) + 1, sizeof(EEL_POINT), VX_HERE));
        // If the array cannot grow, the shape goes on without the centre point, as a chord.
        if (grown) {
            grown[p.pointCount] = centre;
            p.points = grown;
            p.pointCount++;
        }
    }
    if (EEL_ConvertPolylineToPolygon(&line, &r.st.polygon.area) != 0) {
        EEL_DestroyObject(line);
        return -1;
    }
    AppendPolygon(r, line);
    return 0;
}

} // namespace

int32_t wmf_AddArc(Reader& r, const int32_t box[8]) {
    if (!r.st.group) return -1;
    EEL_OBJECT* e = MakeArc(r, box);
    if (!e) return -1;
    AppendMeasured(r, e);
    return 0;
}

int32_t wmf_AddChord(Reader& r, const int32_t box[8]) { return ArcPolygon(r, box, false); }

int32_t wmf_AddPie(Reader& r, const int32_t box[8]) { return ArcPolygon(r, box, true); }

int32_t wmf_AddText(Reader& r, int32_t x, int32_t y, int64_t count, uint32_t kind, Bytes chars) {
    if (!r.st.group) return -1;
    const bool wide = kind == 84;
    const size_t n = Limit(count, chars, wide ? 2 : 1);
    const uint8_t cs = r.st.text.charset;
    // For these charsets a converted character may take two bytes, so the buffer is doubled: 5
    // characters get 10 bytes and the terminator.
    const bool dbcs = wide && (cs == 128 || cs == 129 || cs == 130 || cs == 134 || cs == 136);
    const size_t length = dbcs ? 2 * n : n;
    auto* text = static_cast<char*>(RMM_CallocName(length + 1, 1, VX_HERE));
    if (!text) return -1;
    if (wide) {
        std::vector<VXWCHAR> units(n);
        for (size_t i = 0; i < n; ++i) units[i] = VXWCHAR(chars.u16(2 * i));
        if (n) SEL_ToAnsiString(SEL_XlatCharsetToCodepage(cs), units.data(), int32_t(n), text, int32_t(length + 1));
    } else if (n) {
        memcpy(text, chars.p, n);
    }
    text[length] = 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) {
        RMM_Free(text);
        return -1;
    }
    EEL_TEXT& t = e->u.text;
    // A copy of the state's attributes, so the height change below touches this element only and
    // is not applied again to the next string.
    t.parms = r.st.text;
    t.text = text;
    t.anchor = wmf_ToWork(r, x, y);
    const double h = t.parms.height.value;
    const uint8_t c0 = uint8_t(text[0]);
    // A negative height is scaled by 6/7 and made positive; a positive one normally grows by
    // 14/13, so 13 becomes 14. A string of just one of the six listed byte values takes 7/6
    // instead, so 12 becomes 14.
    if (h < 0) t.parms.height.value = h * -0.8571428571428571;
    else if (length == 1 && (c0 == 0xE9 || c0 == 0xEA || c0 == 0xEB || c0 == 0xF9 || c0 == 0xFA || c0 == 0xFB))
        t.parms.height.value = h * 1.1666666666666665;
    else t.parms.height.value = h * 1.076923076923077;
    t.parms.textFlags = (t.parms.textFlags & ~0x7Fu) | (r.st.justify & 0x7F);
    EGF_CalcTextMer(e, r.map);
    Append(r, e, &t.mer);
    return 0;
}

namespace {

// A bitmap file of the record's bitmap header (with its colour table) and its bits, so
// that the raster readers recognise it; empty when the header is not one.
std::vector<uint8_t> BitmapFile(Bytes head, Bytes bits) {
    const uint32_t headerSize = head.u32(0);
    if (headerSize < 12 || !head.has(0, headerSize)) return {};
    // 14 bytes of file header come first, then head with its colour table: a 40-byte header with
    // 256 four-byte colours makes head 1064 bytes long and puts the bits at 1078.
    const size_t offset = 14 + head.n;
    const uint64_t total = uint64_t(offset) + bits.n;
    if (total > 0x7FFFFFFF) return {};
    std::vector<uint8_t> out(static_cast<size_t>(total));
    out[0] = 'B', out[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        out[2 + i] = uint8_t(total >> (8 * i));
        out[10 + i] = uint8_t(offset >> (8 * i));
    }
    memcpy(out.data() + 14, head.p, head.n);
    if (bits.n) memcpy(out.data() + offset, bits.p, bits.n);
    return out;
}

} // namespace

// For a record that keeps header, colours and bits in one run: the colour table's size decides
// where the bits begin. An 8-bit bitmap has 256 entries of 3 bytes after a 12-byte header, so its
// bits start at 780; after a 40-byte header that gives no colour count they have 4 bytes and the
// bits start at 1064.
void SplitDib(Bytes dib, Bytes* head, Bytes* bits) {
    const uint32_t headerSize = dib.u32(0);
    size_t palette = 0;
    if (headerSize == 12) {
        const uint16_t depth = dib.u16(10);
        palette = depth <= 8 ? (size_t(1) << depth) * 3 : 0;
    } else if (headerSize >= 40) {
        const uint16_t depth = dib.u16(14);
        const uint32_t used = dib.u32(32), compression = dib.u32(16);
        palette = used ? size_t(std::min<uint32_t>(used, 256)) * 4 : depth <= 8 ? (size_t(1) << depth) * 4 : 0;
        if (headerSize == 40 && compression == 3) palette += 12;
        if (headerSize == 40 && compression == 6) palette += 16;
    }
    // A header size beyond the data leaves head with everything and bits empty, instead of
    // reaching past the end.
    const size_t length = std::min<size_t>(size_t(headerSize) + palette, dib.n);
    *head = Bytes{dib.p, length};
    *bits = dib.from(length);
}

// A bitmap that cannot be read is skipped with 0, and -1 is left for a missing group or a failed
// allocation. head must hold the header together with its colour table, the way SplitDib cuts
// them.
int32_t wmf_AddBitmap(Reader& r, uint32_t rop, int32_t x, int32_t y, int32_t width, int32_t height, Bytes head,
                      Bytes bits) {
    if (!r.st.group) return -1;
    const std::vector<uint8_t> file = BitmapFile(head, bits);
    if (file.empty()) return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) return -1;
    EEL_PASTE& p = e->u.paste;
    p.colour = 0xFFFFFF;
    const uint32_t low = rop & 0xFFFF;
    // Only the low word of the operation counts: 0x008800C6 and 0x00EE0086 give 1, while
    // 0x00CC0020 gives 0.
    p.rop = (p.rop & ~7u) | (low == 0x0086 || low == 0x00C6 ? 1u : 0u);
    p.orientation = 0;
    p.raster = nullptr;
    p.colourTable = nullptr;
    OBJ_Object* h = nullptr;
    int32_t read = -1;
    if (FLR_OpenMemory(file.data(), FLR_READ, int32_t(file.size()), &h) == 0 && h) {
        read = PIL_PasteV3Read(h, &p);
        FLR_Close(h);
    }
    if (read != 0 || !p.raster) {
        EEL_FreeObject(e);
        return 0;
    }
    int64_t x1 = x, x2 = int64_t(x) + width, y1 = y, y2 = int64_t(y) + height;
    // With a negative width the bitmap runs leftwards from x: the edges are swapped to keep the
    // rectangle in order, and an orientation of 4 or more loses 4, so 5 becomes 1.
    if (width < 0) {
        std::swap(x1, x2);
        if (p.orientation >= 4) p.orientation = uint8_t(p.orientation - 4);
    }
    if (height < 0) {
        std::swap(y1, y2);
        p.orientation = 0;
    } else if (r.st.winExtY < 0) {
        p.orientation = 0;
    }
    p.rect = EEL_MER{wmf_XtoWork(r, double(x1)), wmf_XtoWork(r, double(x2)), wmf_YtoWork(r, double(y1)),
                     wmf_YtoWork(r, double(y2))};
    // A bitmap whose far edges less one equal the viewport extents takes the group's whole bounds:
    // with a viewport of 640 by 480, one that ends at 641 and 481 does.
    if (r.isEmf && double(x2 - 1) == double(r.st.vpExtX) && double(y2 - 1) == double(r.st.vpExtY) &&
        EGF_GetObjectClass(r.st.group) == EEL_CLASS_GROUP)
        p.rect = r.st.group->u.group.mer;
    // Merges the bitmap's colours into the reader's map. The old map is released only once the
    // combined one exists, so a failed merge leaves the reader's map in place.
    if (p.colourTable && r.colours) {
        if (SEL_CLOR* both = SEL_CLOR_Combine(r.colours, static_cast<SEL_CLOR*>(p.colourTable), 256)) {
            SEL_CLOR_Free(r.colours);
            r.colours = both;
        }
    }
    EEL_PutPaste(r.st.group, e, r.map);
    EEL_FreeObject(e);   // its raster and colour map go with it: the put took copies
    return 0;
}

namespace {

// The solid fill of a bitmap operation on the polygon p.
void BlitFill(Reader& r, EEL_POLYGON& p, uint32_t rop, uint32_t c, bool fromBits) {
    auto solid = [&](uint32_t colour) {
        p.area.areaFlags = (p.area.areaFlags & ~0xEu) | 1u;
        p.area.fillColour = colour;
    };
    // Stored colours have black and white exchanged, as Colour does it: 0xFFFFFF here is the
    // file's black and 0 its white. Operation 0x00F00021 takes the current brush, hatch included;
    // c counts only when fromBits is set.
    switch (rop) {
    case 0x00000042: solid(0xFFFFFF); break;
    case 0x00FF0062: solid(0); break;
    case 0x00F00021:
        SetFill(&p.area.areaFlags, r.st.polygon.area.areaFlags & 0xF);
        p.hatchStyle = r.st.polygon.hatchStyle;
        p.area.fillColour = r.st.polygon.area.fillColour;
        break;
    case 0x008800C6:
    case 0x00EE0086:
        if (fromBits) {
            p.area.areaFlags = (p.area.areaFlags & ~0xCu) | 3u;
            p.area.fillColour = c;
            break;
        }
        solid(0xFFFFFF);
        break;
    default: solid(fromBits ? c : 0xFFFFFF); break;
    }
}

// Does not start from the polygon state, so the current pen draws no outline: line style 253 is
// the one wmf_SelectPen gives a pen of style 5. The result is not appended and has no bounds yet.
EEL_OBJECT* BlitRectangle(Reader& r, int32_t x, int32_t y, int32_t w, int32_t h) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    EEL_POINT* pts = e ? Points(4) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return nullptr;
    }
    const int64_t x2 = int64_t(x) + w, y2 = int64_t(y) + h;
    pts[0] = wmf_ToWork(r, x, y);
    pts[1] = wmf_ToWork(r, double(x2), y);
    pts[2] = wmf_ToWork(r, double(x2), double(y2));
    pts[3] = wmf_ToWork(r, x, double(y2));
    EEL_POLYGON& p = e->u.polygon;
    p.points = pts;
    p.pointCount = 4;
    p.area.lineStyle = 253;
    p.area.width.unit = 7;
    p.area.width.value = 0.0;
    p.curveFlags = (p.curveFlags & ~2u) | 1u;
    return e;
}

} // namespace

// Replaces a small bitmap of one single colour by a filled rectangle. Returns 1 only if that
// rectangle was added; 0 covers every refusal and also a failed allocation.
int32_t wmf_AddSolidBitmap(Reader& r, Bytes rec) {
    if (!r.st.group) return 0;
    const int32_t wDest = rec.i32(72), hDest = rec.i32(76);
    if (rec.u32(52) != 40 || wDest > 20 || hDest > 20) return 0;
    const Bytes head = rec.from(rec.u32(48));
    if (!head.has(0, 40)) return 0;
    const uint16_t bpp = head.u16(14);
    const int32_t w = head.i32(4), h = head.i32(8);
    if ((bpp != 24 && bpp != 32) || w <= 0 || h <= 0) return 0;
    const uint64_t step = bpp / 8, count = uint64_t(w) * uint64_t(h);
    const Bytes bits = rec.from(rec.u32(56));
    // Divides instead of multiplying, because a huge width times height times pixel size could
    // wrap.
    if (count > bits.n / step) return 0;
    auto pixel = [&](uint64_t i) { return uint32_t(bits.u8(size_t(i * step))) | uint32_t(bits.u8(size_t(i * step + 1))) << 8 |
                                          uint32_t(bits.u8(size_t(i * step + 2))) << 16; };
    const uint32_t first = pixel(0);
    for (uint64_t i = 1; i < count; ++i)
        if (pixel(i) != first) return 0;
    uint32_t c = first;
    // Exchanges black and white as Colour does, but leaves the byte order alone, since pixel
    // already puts the third byte on top. These two are not added to the colour map.
    if (c == 0) c = 0xFFFFFF;
    else if (c == 0xFFFFFF) c = 0;
    else AddColour(r, c);
    EEL_OBJECT* e = BlitRectangle(r, rec.i32(24), rec.i32(28), wDest, hDest);
    if (!e) return 0;
    BlitFill(r, e->u.polygon, rec.u32(68), c, true);
    AppendPolygon(r, e);
    return 1;
}

// 0x00AA0029 leaves the destination as it is, so nothing is drawn and that is success. With
// fromBits false, BlitFill does not use the colour passed.
int32_t wmf_AddPatBlt(Reader& r, uint32_t rop, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (rop == 0x00AA0029) return 0;
    if (!r.st.group) return -1;
    EEL_OBJECT* e = BlitRectangle(r, x, y, width, height);
    if (!e) return -1;
    BlitFill(r, e->u.polygon, rop, 0xFFFFFF, false);
    AppendPolygon(r, e);
    return 0;
}

} // namespace wmf
