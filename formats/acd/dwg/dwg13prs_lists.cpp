// The R13 to R2000 entity decoders whose data holds lists or embedded data: HATCH,
// LWPOLYLINE, SPLINE, LEADER, MLINE, MTEXT, IMAGE and WIPEOUT, OLE2FRAME, XRECORD and the ACIS
// bodies. Every count that sizes an array is held to the bits left in the object before
// anything is allocated: one the object cannot hold drops the entity (-1). A list that cannot
// be allocated is an empty list, its values read past (the hatch's path array, the light-weight
// polyline's vertices and the MTEXT text end the decoder instead).
#include "dwg13prs_entities.h"
#include "dwg13prs_registry.h"
#include "driver/acd_driver.h"
#include "entities/acd_bodies.h"
#include "entities/acd_hatches.h"
#include "entities/acd_images.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

using dwg13::Bits;
using dwg13::common;
using dwg13::tail;
using dwg13::R2004;

// Null means either that n was zero or that memory ran out. Callers that must tell the two apart
// test n as well, or ask for one element more than they need.
template <typename T> T* zeroed(uint64_t n) {
    return n ? static_cast<T*>(acd_Calloc(size_t(n), sizeof(T))) : nullptr;
}

// ---- HATCH ----

bool readEdge(const Bits& x, AcdHatchEdge& g) {
    // Types 1 to 4 pick the member of the union that is filled. For another type no more bits are
    // read, and the edge keeps its type with cleared data.
    g.edgeType = int16_t(x.rc());
    switch (g.edgeType) {
    case 1: {
        auto& l = g.u.line;
        l.startX = x.rd(), l.startY = x.rd(), l.endX = x.rd(), l.endY = x.rd();
        return true;
    }
    case 2: {
        auto& a = g.u.arc;
        a.centerX = x.rd(), a.centerY = x.rd();
        a.radius = x.bd(), a.startAngle = x.bd(), a.endAngle = x.bd();
        a.counterClockwise = int16_t(x.b(1));
        return true;
    }
    case 3: {
        auto& e = g.u.ellipse;
        e.centerX = x.rd(), e.centerY = x.rd(), e.majorX = x.rd(), e.majorY = x.rd();
        e.ratio = x.bd(), e.startAngle = x.bd(), e.endAngle = x.bd();
        e.counterClockwise = int16_t(x.b(1));
        return true;
    }
    case 4: {
        auto& sp = g.u.spline;
        sp.degree = int32_t(x.bl());
        sp.rational = int16_t(x.b(1));
        sp.periodic = int16_t(x.b(1));
        const uint32_t knots = x.bl(), controls = x.bl();
        // The least the spline can take: a BD is at least 2 bits, and a control point is two RD of
        // 64 bits. With 8 knots and 4 control points that is 16 + 512 = 528 bits. The sum is made
        // in 64 bits so that large counts cannot wrap.
        if (knots > 0x7FFFFFFF || controls > 0x7FFFFFFF || !x.fits(uint64_t(knots) * 2 + uint64_t(controls) * 128, 1))
            return false;
        // Three slots are allocated per knot; the loop below fills the first third.
        sp.knots = zeroed<double>(uint64_t(knots) * 3);
        sp.controlPoints = zeroed<double[3]>(controls);
        sp.weights = zeroed<double>(controls);
        // Points and weights are kept together or dropped together, so the single test of
        // controlPoints in the loop below also covers the write to weights.
        if (!sp.controlPoints || !sp.weights) {
            acd_Free(sp.controlPoints), acd_Free(sp.weights);
            sp.controlPoints = nullptr, sp.weights = nullptr;
        }
        sp.knotCount = sp.knots ? int32_t(knots) : 0;
        sp.controlCount = sp.controlPoints ? int32_t(controls) : 0;
        // The loops run on the stored counts, not on knotCount and controlCount, because the
        // values must be read past even without an array. Otherwise the next edge would start at
        // the wrong bit.
        for (uint32_t k = 0; k < knots; ++k) {
            const double v = x.bd();
            if (sp.knots) sp.knots[k] = v;
        }
        for (uint32_t k = 0; k < controls; ++k) {
            // A braced list is evaluated left to right, so x is read before y. The third slot of p
            // carries the weight, not a z; the control point's own third value is not written.
            double p[3] = {x.rd(), x.rd(), 0};
            p[2] = sp.rational ? x.bd() : 1.0;
            if (sp.controlPoints) sp.controlPoints[k][0] = p[0], sp.controlPoints[k][1] = p[1], sp.weights[k] = p[2];
        }
        return true;
    }
    default: return true;
    }
}

// A false return leaves the arrays already attached to the path. The counts are set right after
// the allocation, before the elements are read, so a half-read path still describes its arrays
// correctly.
bool readPath(const Bits& x, AcdHatchPath& p, bool& derived) {
    p.pathFlags = x.bl();
    // Bit 4 on one path is enough: decodeHatch then reads one extra BD after the pattern data,
    // however many paths carry the bit.
    if (p.pathFlags & 4) derived = true;
    // A polyline boundary becomes a path with a single edge of type 0, whose union holds the whole
    // vertex list.
    if (p.pathFlags & 2) {
        p.edges = zeroed<AcdHatchEdge>(1);
        if (!p.edges) return false;
        p.edgeCount = 1;
        auto& pl = p.edges[0].u.polyline;
        p.edges[0].edgeType = 0;
        pl.hasBulge = int16_t(x.b(1));
        pl.closed = int16_t(x.b(1));
        const uint32_t n = x.bl();
        // 128 bits are the two RD of a vertex. The optional bulge is not counted, so this is a
        // lower bound.
        if (n > 0x7FFFFFFF || !x.fits(n, 128)) return false;
        pl.vertices = zeroed<AcdHatchVertex>(n);
        pl.vertexCount = pl.vertices ? int32_t(n) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            AcdHatchVertex v;
            v.x = x.rd();
            v.y = x.rd();
            v.bulge = pl.hasBulge ? x.bd() : 0.0;
            if (pl.vertices) pl.vertices[i] = v;
        }
    } else {
        const uint32_t n = x.bl();
        if (n > 0x7FFFFFFF || !x.fits(n, 8)) return false;
        p.edges = zeroed<AcdHatchEdge>(n);
        // A path with no edges is valid and also gives a null array, so null is a failure just
        // when n is not zero.
        if (n && !p.edges) return false;
        p.edgeCount = int32_t(n);
        for (uint32_t i = 0; i < n; ++i)
            if (!readEdge(x, p.edges[i])) return false;
    }
    const uint32_t sources = x.bl();
    // sourceCount is signed, so a larger stored value is cut to the highest int32_t rather than
    // turning negative, which would break the sum in decodeHatch and the index in clipToTexts.
    p.sourceCount = int32_t(sources > 0x7FFFFFFF ? 0x7FFFFFFF : sources);
    return true;
}

// The boundary objects' soft pointers (R13/R14): a path bounded by a text, an MTEXT or a
// tolerance is clipped to the first path's box.
void clipToTexts(Dwg13State& s, AcdHatchBody& b, uint64_t sources) {
    // The filled handle slots end at the first one with code 0xFF, or at the end of the array.
    // Code 4 marks the soft pointers, and their stored order is kept because the boundary objects
    // are found by position.
    std::vector<Handle> soft;
    for (int32_t i = 0; i < DWG13_HANDLE_SLOTS && s.context.handleRefs[i].code != 0xFF; ++i)
        if (s.context.handleRefs[i].code == 4) soft.push_back(s.context.handleRefs[i].handle);
    // The boundary objects are the last of the soft pointers, so those in front are passed over,
    // and then the first path's own. With 5 pointers and 4 sources, front is 1; if the first path
    // has 2 sources it becomes 3, and the second path takes entries 3 and 4.
    size_t front = soft.size() > sources ? soft.size() - size_t(sources) : 0;
    front += size_t(b.paths[0].sourceCount);
    for (int32_t i = 1; i < b.pathCount; ++i)
        for (int32_t k = 0; k < b.paths[i].sourceCount && front < soft.size(); ++k) {
            int32_t kind = 0;
            dwg13_LookupObject(soft[front++], &kind);
            if (kind == dwg13::kText || kind == dwg13::kMText || kind == dwg13::kTolerance) acd_GetHatchBoundaryBox(&b.paths[0], &b.paths[i]);
        }
}

// R2004's gradient block; a colour count the object cannot hold (each colour takes 37 bits
// at least) fails before anything is allocated.
bool readGradient(const Bits& x, AcdHatchBody& b) {
    AcdGradient& g = b.gradient;
    b.gradientFlag = int32_t(x.bl());
    x.bl();
    g.gradAngle = x.bd();
    g.gradShift = x.bd();
    g.gradSingleColour = int32_t(x.bl());
    g.gradTint = x.bd();
    const uint32_t n = x.bl();
    if (n > 0x7FFFFFFF || !x.fits(n, 37)) return false;
    if (n) {
        g.gradColours = zeroed<uint32_t>(n);
        if (!g.gradColours) return false;
        g.gradColourCount = int32_t(n);
    }
    // No null test is needed here: with a count of zero the loop does not run, and a failed
    // allocation has already returned.
    for (uint32_t i = 0; i < n; ++i) {
        x.bd(), x.bs();
        g.gradColours[i] = x.bl();
        x.rc();
    }
    // The limit is one below the array's size, which leaves room for the closing zero byte in the
    // body decodeHatch has cleared.
    x.t(g.gradName, sizeof g.gradName - 1);
    return true;
}

int32_t decodeHatch(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdHatchBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    // Cleared before anything can fail, so that at every early return the pointers are either null
    // or arrays allocated by this call.
    memset(b, 0, sizeof *b);
    common(x.r2000);
    if (R2004(x) && !readGradient(x, *b)) return -1;
    e.elevation = x.bd();
    x.bds(e.extrusion, 3);
    x.t(b->patternName, sizeof b->patternName - 1);
    b->solidFill = int16_t(x.b(1));
    b->associative = int16_t(x.b(1));
    const uint32_t paths = x.bl();
    // A hatch without paths succeeds at once: its style, its pattern and the handle tail are not
    // read.
    if (paths == 0) return 0;
    // A path takes at least three BL of 2 bits: its flags, its edge count and its source count.
    if (paths > 0x7FFFFFFF || !x.fits(paths, 6)) return -1;
    b->paths = zeroed<AcdHatchPath>(paths);
    if (!b->paths) return -1;
    b->pathCount = int32_t(paths);
    bool derived = false;
    uint64_t sources = 0;
    for (uint32_t i = 0; i < paths; ++i) {
        if (!readPath(x, b->paths[i], derived)) return -1;
        // Summed in 64 bits, since several clamped counts together can pass 32 bits.
        sources += uint32_t(b->paths[i].sourceCount);
    }
    b->hatchStyle = int16_t(x.bs() & 3);
    b->patternType = int16_t(x.bs());
    // A solid fill stores no angle, scale or pattern lines; reading them anyway would shift all
    // that follows.
    if (!b->solidFill) {
        b->patternAngle = x.bd();
        b->patternScale = x.bd();
        b->patternDouble = int16_t(x.b(1));
        const uint16_t lines = x.bs();
        // A pattern line is at least five BD and one BS, 12 bits in all. The second limit is there
        // because defLineCount is 16 bits and signed.
        if (!x.fits(lines, 12) || lines > 0x7FFF) return -1;
        b->defLines = zeroed<AcdHatchPatternLine>(lines);
        b->defLineCount = int16_t(b->defLines ? lines : 0);
        for (uint16_t i = 0; i < lines; ++i) {
            // Without an array the line is read into scratch, so the same statements keep the bit
            // position right in both cases.
            AcdHatchPatternLine scratch{};
            AcdHatchPatternLine& l = b->defLines ? b->defLines[i] : scratch;
            l.angle = x.bd(), l.baseX = x.bd(), l.baseY = x.bd(), l.offsetX = x.bd(), l.offsetY = x.bd();
            const uint16_t dashes = x.bs();
            if (!x.fits(dashes, 2) || dashes > 0x7FFF) return -1;
            l.dashes = b->defLines ? zeroed<double>(dashes) : nullptr;
            l.dashCount = int16_t(l.dashes ? dashes : 0);
            for (uint16_t k = 0; k < dashes; ++k) {
                const double v = x.bd();
                if (l.dashes) l.dashes[k] = v;
            }
        }
    }
    if (derived) x.bd();
    const uint32_t seeds = x.bl();
    // The check also bounds the loop below: a seed point is two RD, and the points are read past,
    // not kept.
    if (!x.fits(seeds, 128)) return -1;
    for (uint32_t i = 0; i < seeds; ++i) x.rd(), x.rd();
    // The references through the handle tail: the owner by its rule, the layer, and the soft
    // pointers to the boundary objects in the order stored.
    tail(x.r2000);
    // This has to follow tail, because it works on the handle references that belong to this
    // object.
    if (!x.r2000) clipToTexts(s, *b, sources);
    return 0;
}

// ---- LWPOLYLINE ----

int32_t decodeLwPolyline(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdLwPolylineBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    common(x.r2000);
    uint16_t flags = x.bs();
    // 0xFFFF is taken as no flags at all, so none of the optional fields below is read.
    if (flags == 0xFFFF) flags = 0;
    b->flags = int16_t(flags & 0x200 ? 1 : 0);
    // The optional fields are not stored in the order of their bits: width (4), elevation (8),
    // thickness (2), then extrusion (1). Flags of 0x204, for example, give one width and set
    // b->flags to 1.
    const double width = flags & 4 ? x.bd() : 0.0;
    if (flags & 8) e.elevation = x.bd();
    if (flags & 2) e.thickness = x.bd();
    if (flags & 1) x.bds(e.extrusion, 3);
    else e.extrusion[0] = e.extrusion[1] = 0, e.extrusion[2] = 1;
    const uint32_t n = x.bl();
    // The separate counts for bulges and widths are read past; both loops further down run once
    // per vertex.
    if (flags & 16) x.bl(), b->hasBulges = 1;
    if (flags & 32) x.bl(), b->widthsVary = 1;
    // The fewest bits a vertex can take: two RD in R13/R14, two 2-bit codes for coordinates with a
    // default in R2000, 2 more for a bulge and 4 for a pair of widths. An R2000 vertex with both
    // takes at least 4 + 2 + 4 = 10. The first R2000 vertex has no predecessor and is stored in
    // full, which the second test covers.
    const uint32_t each = (x.r2000 ? 4 : 128) + (b->hasBulges ? 2 : 0) + (b->widthsVary ? 4 : 0);
    if (n > 0 && (!x.fits(n, each) || (x.r2000 && !x.fits(1, 128 + each)))) return -1;
    // A longer polyline is accepted but left without vertices, and its handle tail is not read.
    if (n > 65535) return 0;
    // The additional element also makes the size nonzero when n is 0, so null here can mean
    // nothing but a failed allocation.
    b->vertices = zeroed<AcdPolylineVertex>(uint64_t(n) + 1);
    if (!b->vertices) return -1;
    b->count = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        AcdPolylineVertex& v = b->vertices[i];
        if (!x.r2000 || i == 0) {
            v.x = x.rd();
            v.y = x.rd();
        } else {
            // The previous vertex supplies the default for each coordinate. The vertices must
            // therefore be read in order and kept, which is why this decoder cannot go on without
            // its array.
            v.x = dwg15_ReadBitDoubleDefault(b->vertices[i - 1].x);
            v.y = dwg15_ReadBitDoubleDefault(b->vertices[i - 1].y);
        }
        // The constant width goes to both ends first; when the widths vary, the last loop
        // overwrites it.
        v.startWidth = v.endWidth = float(width);
    }
    // The bulges are stored together after the last point, and the width pairs after the last
    // bulge, so these loops cannot be merged with the one above.
    if (b->hasBulges)
        for (uint32_t i = 0; i < n; ++i) b->vertices[i].bulge = float(x.bd());
    if (b->widthsVary)
        for (uint32_t i = 0; i < n; ++i) {
            b->vertices[i].startWidth = float(x.bd());
            b->vertices[i].endWidth = float(x.bd());
        }
    tail(x.r2000);
    return 0;
}

// ---- SPLINE ----

int32_t decodeSpline(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdSplineBody*>(s.body);
    memset(b, 0, sizeof *b);
    common(x.r2000);
    const uint16_t scenario = x.bs();
    b->degree = int16_t(x.bs());
    // Scenario 2 stores fit points and end tangents, scenario 1 knots and control points. With
    // another value no geometry is read and the spline keeps its degree alone.
    if (scenario == 2) {
        x.bd();
        x.bds(b->startTangent, 3);
        x.bds(b->endTangent, 3);
        const uint16_t n = x.bs();
        // Three BD need at least 6 bits, and fitCount is a signed 16-bit field.
        if (n > 0x7FFF || !x.fits(n, 6)) return -1;
        b->fitPoints = zeroed<double[3]>(n);
        for (uint16_t i = 0; i < n; ++i) x.bds(b->fitPoints ? b->fitPoints[i] : nullptr, 3);
        // A nonzero fitCount proves that the array exists, which the comparison below relies on.
        // Only x and y are compared, and exactly: 5 points whose last two agree become 4.
        b->fitCount = int16_t(b->fitPoints ? n : 0);
        // The closing point stored twice is one point.
        if (b->fitCount >= 2 && b->fitPoints[n - 1][0] == b->fitPoints[n - 2][0] && b->fitPoints[n - 1][1] == b->fitPoints[n - 2][1])
            --b->fitCount;
    } else if (scenario == 1) {
        const uint32_t rational = x.b(1);
        x.b(1), x.b(1);
        x.bd(), x.bd();
        const uint32_t knots = x.bl(), controls = x.bl();
        const uint32_t weighted = x.b(1);
        (void)rational;
        // At least 2 bits a knot, and 6 a control point or 8 with its weight: 10 knots and 6
        // weighted points need 20 + 48 = 68 bits.
        if (knots > 0x7FFF || controls > 0x7FFF || !x.fits(uint64_t(knots) * 2 + uint64_t(controls) * (weighted ? 8 : 6), 1))
            return -1;
        b->knots = zeroed<double>(knots);
        b->controlPoints = zeroed<double[3]>(controls);
        b->weights = zeroed<double>(controls);
        // As in the hatch's spline edge, controlCount speaks for both arrays, so one without the
        // other is released.
        if (!b->controlPoints || !b->weights) {
            acd_Free(b->controlPoints), acd_Free(b->weights);
            b->controlPoints = nullptr, b->weights = nullptr;
        }
        b->knotCount = int16_t(b->knots ? knots : 0), b->controlCount = int16_t(b->controlPoints ? controls : 0);
        for (uint32_t i = 0; i < knots; ++i) {
            const double v = x.bd();
            if (b->knots) b->knots[i] = v;
        }
        for (uint32_t i = 0; i < controls; ++i) {
            x.bds(b->controlPoints ? b->controlPoints[i] : nullptr, 3);
            const double w = weighted ? x.bd() : 1.0;
            if (b->weights) b->weights[i] = w;
        }
    }
    tail(x.r2000);
    return 0;
}

// ---- LEADER ----

// The hook line: the last point moves along the x direction by the arrow size, and a copy of
// it at the old place ends the leader.
void addHookLine(AcdLeaderBody& b, double xDirection, double arrow, bool add) {
    // The caller must have allocated one vertex beyond vertexCount, since the copy is written at
    // index n.
    const int32_t n = b.vertexCount;
    if (n < 2 || !b.vertices) return;
    double(*p)[3] = b.vertices;
    const double dx = p[n - 2][0] - p[n - 1][0];
    // Steepness without sign. A vertical last segment, or two equal last points, counts as 1.0,
    // which avoids the division by zero and passes the test below. A flatter segment gets no hook
    // line.
    const double slope = dx == 0 ? 1.0 : fabs((p[n - 2][1] - p[n - 1][1]) / dx);
    if (slope <= 0.2749999) return;
    // The copy must be made before the point moves. With points (0,0) and (2,2), xDirection 1,
    // arrow 0.18 and add set, the leader becomes (0,0), (2.18,2), (2,2).
    p[n][0] = p[n - 1][0], p[n][1] = p[n - 1][1], p[n][2] = p[n - 1][2];
    p[n - 1][0] += (add ? 1 : -1) * xDirection * arrow;
    b.vertexCount = int16_t(n + 1);
}

int32_t decodeLeader(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdLeaderBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    // Taken before memset clears the body and put back after it: in R13/R14 the body may already
    // carry overrides. From R2000 on it starts as null.
    AcdDimStyleOverride* overrides = x.r2000 ? nullptr : b->overrides;
    memset(b, 0, sizeof *b);
    b->overrides = overrides;
    // 0xFFFF stands for no dimension style. It is set before common and tail so that the test
    // after them can tell whether they found one.
    b->dimStyleIndex = 0xFFFF;
    common(x.r2000);
    x.b(1);
    const uint16_t annotation = x.bs();
    b->pathType = x.bs();
    const uint16_t n = x.bs();
    // One less than the highest int16_t, because the hook line can still add a vertex to
    // vertexCount.
    if (n > 0x7FFE || !x.fits(n, 6)) return -1;
    b->vertices = zeroed<double[3]>(uint64_t(n) + 1);
    for (uint16_t i = 0; i < n; ++i) x.bds(b->vertices ? b->vertices[i] : nullptr, 3);
    b->vertexCount = int16_t(b->vertices ? n : 0);
    x.bds(nullptr, 3);
    x.bds(e.extrusion, 3);
    const double xDirection = x.bd();
    x.bd(), x.bd();
    uint32_t hookDirection = 0;
    double arrow = 0.18;
    bool hook = false;
    if (!x.r2000) {
        // Version code 6 stores three BD fewer than nine would suggest for the others: it has all
        // nine, the other releases six.
        x.bds(nullptr, s.info.versionCode == 6 ? 9 : 6);
        hookDirection = x.b(1);
        b->arrowheadFlag = uint16_t(x.b(1));
        const uint16_t arrowType = x.bs();
        arrow = x.bd();
        x.b(1), x.b(1), x.bs(), x.bs(), x.b(1), x.b(1);
        // In R13/R14 an arrow type of 0 asks for the hook line and the direction bit chooses its
        // side. From R2000 on the bit itself asks for it, and the shift is always added.
        hook = arrowType == 0;
        tail(false);
    } else {
        x.bds(nullptr, 8);
        hookDirection = x.b(1);
        b->arrowheadFlag = uint16_t(x.b(1));
        x.bs(), x.b(1), x.b(1);
        hook = hookDirection == 1;
        tail(true);
        double size = 0;
        AcdDimStyle* style = nullptr;
        // The arrow size comes from the entity's own override (41) first, then from the dimension
        // style, but that only in phase 3; failing both, 0.18 stays. The lookup follows tail
        // because nothing in this function sets the style index or the later releases' overrides.
        if (b->overrides && acd_GetDimVarByCode(41, &size, b->overrides)) arrow = size;
        else if (s.context.phase == 3 && b->dimStyleIndex != 0xFFFF && acd_GetDimStyle(b->dimStyleIndex, &style) == 0 && style)
            arrow = style->dimAsz;
    }
    // Straight leaders alone (path type 0) get the hook line, and not those with annotation type 2
    // or 3.
    if (hook && annotation != 2 && annotation != 3 && b->pathType == 0)
        addHookLine(*b, xDirection, arrow, x.r2000 || hookDirection == 1);
    return 0;
}

// ---- MLINE ----

int32_t decodeMline(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdMlineBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    b->styleIndex = -1;
    common(x.r2000);
    x.bd(), x.rc();
    x.bds(nullptr, 3);
    x.bds(e.extrusion, 3);
    const bool closed = x.bs() == 3;
    const uint8_t lines = x.rc();
    const uint32_t vertices = x.bl();
    // A closed multiline gets one more point per element, for the repeated start.
    const uint64_t perLine = uint64_t(vertices) + (closed ? 1 : 0);
    if (!x.fits(vertices, 18 + 6u * lines) || perLine * lines > 0x7FFF || perLine > 0x7FFF) return -1;
    // The points are grouped by element, with element k starting at k * perLine. A closed one with
    // 4 vertices and 3 elements has 5 points per element and 15 in all.
    b->points = zeroed<double[3]>(perLine * lines);
    b->vertexCount = int16_t(b->points ? perLine : 0);
    b->elementCount = b->points ? lines : 0;
    for (uint32_t j = 0; j < vertices; ++j) {
        double v[3], miter[3];
        x.bds(v, 3);
        x.bds(nullptr, 3);
        x.bds(miter, 3);
        for (uint8_t k = 0; k < lines; ++k) {
            const uint16_t parameters = x.bs();
            if (!x.fits(parameters, 2)) return -1;
            double first = 0;
            for (uint16_t i = 0; i < parameters; ++i) {
                const double p = x.bd();
                if (i == 0) first = p;
            }
            // The area-fill parameters are read and dropped.
            const uint16_t fills = x.bs();
            if (!x.fits(fills, 2)) return -1;
            for (uint16_t i = 0; i < fills; ++i) x.bd();
            // The first parameter is the element's distance along the miter direction; later ones
            // are dropped. Vertex (10,0,0) with miter (0,1,0) and a first parameter of 0.5 gives
            // (10,0.5,0).
            if (b->points)
                for (int i = 0; i < 3; ++i) b->points[k * perLine + j][i] = v[i] + first * miter[i];
        }
    }
    // This waits until every vertex is read, then repeats each element's first point in the slot
    // kept at its end.
    if (closed && b->points)
        for (uint8_t k = 0; k < lines; ++k) memcpy(b->points[k * perLine + vertices], b->points[k * perLine], sizeof(double[3]));
    tail(x.r2000);
    return 0;
}

// ---- MTEXT ----

// R2004's background fill: flags, then for a fill its scale and colour; a colour with bits 31
// and 30 is an index (bits 25 and 24 too) or a true colour, followed by two fields dropped.
void readBackground(const Bits& x, AcdTextBody& b) {
    b.backgroundFill = x.bl();
    // With flags of 0 no further background field is stored.
    if (b.backgroundFill == 0) return;
    b.backgroundScale = x.bd();
    x.bd();
    uint32_t v = x.bl();
    if ((v & 0xC0000000u) == 0xC0000000u) {
        // As worked values, 0xC3000005 becomes index 5, and 0xC2112233 becomes 0x80112233, where
        // bit 31 still marks a true colour.
        v = (v & 0x03000000u) == 0x03000000u ? v & 0xFFFFu : v & 0x80FFFFFFu;
        x.bl(), x.rc();
    }
    b.backgroundColour = v;
}

// The attachment and the drawing direction are read as the two BS the format stores them as;
// for their usual 8-bit forms this is what a BD and a BS over the same bits give, the width
// factor slot keeping 1.0.
int32_t decodeMText(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdTextBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    // In the later releases -1 means that no style has been found yet; what is still -1 after tail
    // falls back to style 0.
    b->styleIndex = int16_t(x.r2000 ? -1 : 0);
    b->isMText = 1;
    b->spacingFactor = 1.0;
    common(x.r2000);
    x.bds(b->insert, 3);
    b->align[0] = b->insert[0], b->align[1] = b->insert[1];
    x.bds(e.extrusion, 3);
    double direction[3];
    x.bds(direction, 3);
    // The angle of the stored x direction in radians: (0,1,0) gives half of pi. A zero vector
    // gives 0.
    b->rotation = atan2(direction[1], direction[0]);
    b->rectWidth = x.bd();
    b->height = x.bd();
    b->widthFactor = 1.0;
    b->hJustify = uint8_t(x.bs());
    b->direction = uint8_t(x.bs());
    x.bd(), x.bd();
    const uint16_t n = x.bs();
    if (!x.fits(n, 8)) return -1;
    // The extra byte ends the text and keeps the size above zero for an empty text, so null means
    // no memory.
    b->mtext = static_cast<char*>(acd_Calloc(size_t(n) + 1, 1));
    if (!b->mtext) return -1;
    for (uint16_t i = 0; i < n; ++i) b->mtext[i] = char(x.rc());
    // The length stops at the first zero byte, so it can be less than the n characters read.
    b->mtextLength = uint32_t(strlen(b->mtext));
    if (!x.r2000) {
        if (e.extrusion[0] == 0 && e.extrusion[1] == 0 && e.extrusion[2] == -1) b->generationFlags = 4;
    } else {
        x.bs();
        b->spacingFactor = x.bd();
        x.b(1);
        if (R2004(x)) readBackground(x, *b);
    }
    tail(x.r2000);
    if (b->styleIndex == -1) b->styleIndex = 0;
    return 0;
}

// ---- IMAGE and WIPEOUT ----

// The frame: 16 bytes of head (its kind word second), a point count when the kind is 1 (else
// 4 points), the points as three RD each; what the byte count holds beyond them is skipped.
// Points past the byte count, or a graphic past the object, drop the entity.
int32_t readImageGraphic(const Bits& x, AcdImageBody& b, uint32_t bytes) {
    if (!x.fits(bytes, 8)) return -1;
    x.rl();
    const uint32_t kind = x.rl();
    x.rl(), x.rl();
    uint32_t used = 16, n = 4;
    if (kind == 1) n = x.rl(), used = 20;
    // A point is 24 bytes. Dividing the room left, instead of multiplying n, cannot overflow, and
    // a byte count no larger than the head leaves room for none. Kind 1 with 120 bytes allows (120
    // - 20) / 24 = 4 points, and the last 4 bytes are skipped.
    if (n > (bytes > used ? (bytes - used) / 24 : 0)) return -1;
    b.outline = zeroed<AcdPolylineVertex>(n);
    b.outlineCount = b.outline ? int32_t(n) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        AcdPolylineVertex v{};
        v.x = x.rd(), v.y = x.rd(), v.z = x.rd();
        if (b.outline) b.outline[i] = v;
    }
    x.skip(int32_t(bytes - used - 24 * n));   // within the graphic, checked above
    return 0;
}

// Used where an image is given up after its extended data was read. The pointer is cleared so that
// nothing reaches the freed list through the entity.
void freeEed(Dwg13State& s) {
    acd_FreeEedList(s.entity.eedList);
    s.entity.eedList = nullptr;
}

// R2004's start of IMAGE and WIPEOUT, up to the class version: extended data, the frame (a
// byte count of 16 holds none; one below 16, or points needing more bytes than it gives, end
// the decoder with the reads kept), then the entity's own common data.
int32_t imageStart2004(Dwg13State& s, const Bits& x, AcdImageBody& b) {
    AcdEntityHeader& e = s.entity;
    const int16_t size = int16_t(x.bs());
    if (size > 0 && dwg2004_ReadEed(size, s.context.phase) != 0) return -1;
    if (x.b(1)) {
        const uint32_t bytes = x.rl();
        if (bytes < 16) return -1;
        if (bytes == 16) {
            if (!x.fits(16, 8)) return -1;
            x.skip(16);
        } else if (readImageGraphic(x, b, bytes) != 0) {
            return -1;
        }
    }
    const uint32_t mode = x.b(2);
    // Modes 2 and 3 leave entityMode at the 5 that decodeImage set beforehand.
    if (mode < 2) e.entityMode = uint8_t(mode == 0 ? 1 : 3);
    x.bs();
    x.b(1);
    dwg13::ReadCommonTail2004(s, false);
    return 0;
}

int32_t decodeImage(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdImageBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    b->imageDefIndex = -1;
    e.extrusion[0] = e.extrusion[1] = 0, e.extrusion[2] = 1;
    if (x.r2000) e.paperSpace = 0, e.linetypeIndex = 2, e.entityMode = 5;
    if (R2004(x) && imageStart2004(s, x, *b) != 0) {
        freeEed(s);
        return -1;
    }
    // R2004's extended data and frame were read by imageStart2004, so code 2 and a graphic of 0
    // keep the steps below from reading them again.
    const uint32_t code = R2004(x) ? 2 : x.b(2);
    s.context.eedSizeCode = uint8_t(code);
    if (code < 2) dwg13::ReadEed(s, x.r2000, !x.r2000 && dwg13_MayCarryEed(e.kind) == 0);
    const uint32_t graphic = R2004(x) ? 0 : x.b(1);
    if (R2004(x)) {
    } else if (!x.r2000) {
        const uint32_t bytes = graphic ? x.rl() : 0;
        // R13/R14 drops an image without a frame, or with one of no more than its 16-byte head.
        // R2000 accepts an image without a frame.
        if (!graphic || bytes <= 16 || readImageGraphic(x, *b, bytes) != 0) {
            freeEed(s);
            return -1;
        }
        common(false);
    } else {
        if (graphic) {
            const uint32_t bytes = x.rl();
            // A frame this short ends the decoder with success: the image keeps its defaults and
            // loses its extended data.
            if (bytes < 17) {
                freeEed(s);
                return 0;
            }
            if (readImageGraphic(x, *b, bytes) != 0) {
                freeEed(s);
                return -1;
            }
        }
        const uint32_t mode = x.b(2);
        e.entityMode = uint8_t(mode == 0 ? 1 : mode == 1 ? 3 : 5);
        x.bl();
        x.b(1);
        dwg13::ReadCommonTail2000(s);
    }
    x.bs();
    x.bds(b->insertion, 3);
    x.bds(b->uVector, 3);
    x.bds(b->vVector, 3);
    b->pixelWidth = x.rd();
    b->pixelHeight = x.rd();
    b->displayFlags = x.bs();
    b->clipping = uint8_t(x.b(1));
    b->brightness = x.rc();
    b->contrast = x.rc();
    b->fade = x.rc();
    b->clipBoundaryType = uint8_t(x.bs());
    // Boundary type 1 is a rectangle given by two corners with no count before them; for other
    // types the count is stored.
    uint32_t n = b->clipBoundaryType == 1 ? 2 : x.bs();
    if (x.r2000 && n >= 7 && !(b->pixelWidth == floor(b->pixelWidth) && b->pixelHeight == floor(b->pixelHeight))) n = 2;
    if (!x.fits(n, 128)) return -1;
    b->clipVertices = zeroed<double[2]>(n);
    b->clipVertexCount = b->clipVertices ? int32_t(n) : 0;
    for (uint32_t i = 0; i < n; ++i) x.rds(b->clipVertices ? b->clipVertices[i] : nullptr, 2);
    tail(x.r2000);
    return 0;
}

// ---- OLE2FRAME ----

int32_t decodeOleFrame(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdOleFrameBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    if (!x.r2000) {
        if (x.b(1)) {
            const uint32_t n = x.rl();
            if (!x.fits(n, 8)) return -1;
            x.skip(int32_t(n));
        }
        x.rl();
        static const uint8_t kModes[4] = {1, 3, 5, 3};
        // Two bits give 0 to 3, so the index stays inside the table.
        e.entityMode = kModes[x.b(2)];
        x.bl(), x.b(1), x.b(1);
        const uint16_t colour = x.bs();
        e.colour = colour == 0xFFFF ? 256 : colour == 0 ? 257 : colour;
        e.linetypeScale = x.bd();
        e.invisible = x.bs();
        x.bs();
    } else {
        b->version = 2;
        common(true);
        b->objectType = x.bs();
        b->tileMode = x.bs();
    }
    const uint32_t length = x.bl();
    x.rc(), x.rc();
    for (auto& c : b->corners) x.rds(c, 3);
    x.skip(30);
    // The stored length includes a head of 128 bytes, already read or skipped above: a length of
    // 1128 leaves 1000 bytes of data. Testing for less than 128 first keeps the unsigned
    // subtraction from wrapping.
    if (length < 128 || !x.fits(length - 128, 8)) return -1;
    // At least one byte is requested, so a frame with no data still has a pointer and null means a
    // failed allocation.
    b->data = static_cast<uint8_t*>(acd_Calloc(length - 128 ? length - 128 : 1, 1));
    b->dataLength = b->data ? int32_t(length - 128) : 0;
    for (uint32_t i = 0; i < length - 128; ++i) {
        const uint8_t c = x.rc();
        if (b->data) b->data[i] = c;
    }
    if (x.r2000) x.rc();
    tail(x.r2000);
    return 0;
}

// ---- XRECORD ----

// One item; its size comes off the remaining byte count. False for a code outside the table.
bool readXrecordItem(const Bits& x, OBJ_Object* out, uint32_t& collected, int32_t& remaining, uint16_t& code) {
    code = x.rs();
    // Sizes include the 2 bytes of the code itself. A string adds a length byte, 2 more bytes and
    // its characters, so 10 characters count as 15; three RD make 24 + 2 = 26.
    int32_t size = 2;
    if (code <= 9 || code == 100 || code == 102 || (code >= 1000 && code <= 1009)) {
        const uint8_t n = x.rc();
        x.rs();
        x.chars(n, nullptr, 0);
        size = n + 5;
    } else if ((code >= 270 && code <= 275) || code == 280 || code == 289) {
        x.rc();
        size = 3;
    } else if ((code >= 60 && code <= 79) || (code >= 170 && code <= 178) || (code >= 1060 && code <= 1070)) {
        x.rs();
        size = 4;
    } else if ((code >= 90 && code <= 99) || code == 1071) {
        x.rl();
        size = 6;
    } else if (code >= 10 && code <= 59) {
        x.rds(nullptr, 3);
        size = 26;
    } else if (code >= 140 && code <= 147) {
        x.rd();
        size = 10;
    } else if (code >= 310 && code <= 319) {
        const uint8_t n = x.rc();
        // The length is a single byte, at most 255, so a chunk fits. Its bytes are read even
        // without an output, and collected grows only by what was fully written.
        uint8_t chunk[256];
        for (uint8_t i = 0; i < n; ++i) chunk[i] = x.rc();
        if (out && FLR_Write(out, chunk, n) == n) collected += n;
        size = n + 3;
    } else {
        // The length of an unknown code's value cannot be known, so the next item cannot be found
        // and reading has to stop.
        remaining -= size;
        return false;
    }
    remaining -= size;
    return true;
}

int32_t decodeXrecord(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdXrecordBody*>(s.body);
    memset(b, 0, sizeof *b);
    if (R2004(x)) {
        const int16_t size = int16_t(x.bs());
        if (size > 0 && dwg2004_ReadEed(size, s.context.phase) != 0) return -1;
        x.bl();
        x.b(1);
    } else if (!x.r2000) {
        x.reader().objectDataSize = x.rl();
        x.bl();
    } else {
        dwg15_ReadObjectStart();
        x.bl();
    }
    const uint32_t bytes = x.bl();
    int32_t remaining = int32_t(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes);
    b->storage = FLR_CreateMemoryStorage();
    OBJ_Object* out = nullptr;
    // Without an output the items are still read, but their binary chunks are not kept.
    if (b->storage && (FLR_Open(b->storage, FLR_WRITE, &out) != 0)) out = nullptr;
    uint16_t code = 0;
    bool stopped = false;
    // Two limits end the loop: the record's byte count and the bits left in the object. remaining
    // can fall below zero when the last item is longer than the count allows.
    while (remaining > 0 && x.left() > 0) {
        if (!readXrecordItem(x, out, b->word, remaining, code)) {
            stopped = true;
            break;
        }
    }
    // The output is closed before its storage may be destroyed below.
    if (out) FLR_Close(out);
    if (stopped) {
        char text[96];
        snprintf(text, sizeof text, "had remainder of XRecord ignored: XRecords with code '%u'", unsigned(code));
        EFL_LogError(948, text);
        // An unknown code costs R2000 and later the whole collected storage, while R13/R14 keeps
        // the chunks before it. Either way the record itself counts as read.
        if (x.r2000 && b->storage) {
            OBJ_DestroyObjectTrace(b->storage, VX_HERE);
            b->storage = nullptr;
            b->word = 0;
        }
    }
    return 0;
}

// ---- REGION, 3DSOLID and BODY ----

int32_t decodeAcis(Dwg13State& s, const Bits& x) {
    auto* list = reinterpret_cast<AcdChunkList*>(s.body);
    acd_InitList(list);
    if (!x.r2000) s.entity.layerIndex = -1;
    common(x.r2000);
    AcdChunk chunk{};
    const uint16_t version = x.bs();
    chunk.kind = version;
    std::vector<uint8_t> data;
    // Another version leaves the chunk without bytes, but its kind is still recorded in the list.
    if (version == 64) {
        x.bd();
        for (;;) {
            const uint32_t size = x.bl();
            if (size == 0) break;
            // A block past the object, or blocks that never end, drop the body.
            if (!x.fits(size, 8) || x.left() == 0) return -1;
            const size_t at = data.size();
            data.resize(at + size);
            // The blocks are joined into one run of bytes, so their borders are lost; each byte is
            // converted by SatByte on the way.
            for (uint32_t i = 0; i < size; ++i) data[at + i] = dwg13::SatByte(x.rc());
        }
    }
    if (x.b(1)) {
        x.b(1);
        x.bds(chunk.anchor, 3);
        chunk.anchorSet = 1;
    }
    chunk.byteCount = uint32_t(data.size());
    // The pointer leads into the local vector, which ends with this function. The vector must not
    // change between here and the append.
    chunk.bytes = data.empty() ? nullptr : data.data();
    if (acd_AppendList48(list, &chunk) != 0) return -1;
    tail(x.r2000);
    return 0;
}

} // namespace

namespace dwg13 {

// A kind from the class table (0xFFxx) and the fixed number beside it share one decoder and one
// body type. A kind added here whose body owns memory needs its case in FreeListBody too.
int32_t DecodeListKind(Dwg13State& s, const Bits& x, uint16_t kind) {
    switch (kind) {
    case 0xFFFD: case 78: return decodeHatch(s, x);
    case 0xFFFE: case 77: return decodeLwPolyline(s, x);
    case 36: return decodeSpline(s, x);
    case 45: return decodeLeader(s, x);
    case 47: return decodeMline(s, x);
    case 44: return decodeMText(s, x);
    case 0xFFF9: case 0xFFF5: return decodeImage(s, x);
    case 0xFFF8: case 74: return decodeOleFrame(s, x);
    case 0xFFF6: case 79: return decodeXrecord(s, x);
    // R2004's result is not the entity's: a body whose data failed keeps the blocks read.
    case 37: case 38: case 39: return R2004(x) ? (dwg2004_DecodeAcis(), 0) : decodeAcis(s, x);
    case 0xFFF0: return R2004(x) ? dwg2004_DecodeAcadTable() : -1;
    default: return -1;
    }
}

// The body is cast by s.entity.kind, so the kind must still be the one it was decoded with.
// Outside the table case the freed pointers are not cleared here, so a body is to be released
// once, before s.body is used again.
void FreeListBody(Dwg13State& s) {
    void* body = s.body;
    switch (s.entity.kind) {
    case 0xFFFD: case 78: acd_FreeHatchBody(static_cast<AcdHatchBody*>(body)); break;
    case 0xFFFE: case 77: acd_Free(static_cast<AcdLwPolylineBody*>(body)->vertices); break;
    case 36: {
        auto* b = static_cast<AcdSplineBody*>(body);
        acd_Free(b->knots), acd_Free(b->weights), acd_Free(b->controlPoints), acd_Free(b->fitPoints);
        break;
    }
    case 45: acd_Free(static_cast<AcdLeaderBody*>(body)->vertices); break;
    case 47: acd_Free(static_cast<AcdMlineBody*>(body)->points); break;
    case 44: acd_Free(static_cast<AcdTextBody*>(body)->mtext); break;
    case 0xFFF9: case 0xFFF5: {
        auto* b = static_cast<AcdImageBody*>(body);
        acd_Free(b->outline), acd_Free(b->clipVertices);
        break;
    }
    case 0xFFF8: case 74: acd_Free(static_cast<AcdOleFrameBody*>(body)->data); break;
    case 0xFFF6: case 79: {
        auto* b = static_cast<AcdXrecordBody*>(body);
        if (b->storage) OBJ_DestroyObjectTrace(b->storage, VX_HERE);
        break;
    }
    case 37: case 38: case 39: acd_FreeList48(static_cast<AcdChunkList*>(body)); break;
    case 0xFFF0: {
        auto* t = static_cast<AcdTableBody*>(body);
        // The product is made in 64 bits so that large row and column counts cannot overflow the
        // loop's bound.
        for (int64_t i = 0; t->cells && i < int64_t(t->rowCount) * t->columnCount; ++i) acd_Free(t->cells[i].text);
        acd_Free(t->cells), acd_Free(t->rowHeights), acd_Free(t->columnWidths);
        t->cells = nullptr, t->rowHeights = t->columnWidths = nullptr;
        t->rowCount = t->columnCount = 0;
        break;
    }
    // Proxy records are released here although DecodeListKind has no case for them.
    case 0xFFFF: acd_FreePathList(static_cast<AcdProxyRecord*>(body)); break;
    default: break;
    }
}

} // namespace dwg13
