// The HATCH reader: boundary paths with their edges or polylines, pattern definition lines
// and the gradient groups. Arrays grow as their items come, never past the count the file
// announced; a count no drawing needs drops the entity.
#include "dxf_reader.h"
#include "driver/acd_driver.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <utility>
#include <vector>

namespace {

// Turns the groups of one HATCH entity into the reader's AcdHatchBody, one group per call.
// dxf_BeginHatch resets the shared progress record g_read, dxf_HatchGroup offers each code to the
// handler of the current phase, then to the gradient handler, then to its own switch, and
// dxf_FinishHatch gives the verdict. A handler that returns true has consumed the value; false
// leaves it unread for the next one. Counts, capacities and error flags live in g_read, while the
// arrays hang from the body until dxf_ReleaseHatch frees them.
const double kRadians = 0.01745329251888889;
// Past these the hatch is refused: each item takes at least one group of the file.
const int32_t kMaxPaths = 1 << 20;
const int32_t kMaxItems = 1 << 22;

// The phase decides what a code means: 10 is a vertex, a line end, a centre or a control point in
// kPaths, but a discarded coordinate in kTop.
enum Phase { kTop, kPaths, kLines };

// Makes room for index count and must succeed before each append. Capacity starts at 4 and
// doubles: with count and capacity both 4 it becomes 8, and elements 4 to 7 are zeroed. On failure
// items and capacity stay as they were, so the old array is still valid and still gets freed. T is
// moved by realloc and cleared by memset, so it has to be plain data.
template <typename T> bool grow(T*& items, int32_t count, int32_t& capacity) {
    if (count < capacity) return true;
    int64_t want = capacity > 0 ? int64_t(capacity) * 2 : 4;
    while (want <= count) want *= 2;
    // Limits one array to 2147483647 bytes, which also keeps want within int32_t.
    if (want > 0x7FFFFFFF / int64_t(sizeof(T))) return false;
    auto* grown = static_cast<T*>(realloc(items, size_t(want) * sizeof(T)));
    if (!grown) return false;
    const int32_t from = capacity > 0 ? capacity : 0;
    memset(grown + from, 0, size_t(want - from) * sizeof(T));
    items = grown;
    capacity = int32_t(want);
    return true;
}

// An announced count is the upper bound for appends. The edge, item, knot, weight and dash
// capacities describe arrays of the newest path, edge or pattern line, so they return to 0 when a
// new owner starts; otherwise grow would take the new owner's null pointer for an array with room.
struct HatchRead {
    int32_t phase = kTop;
    int32_t pathsAnnounced = 0, pathCapacity = 0;
    int32_t edgesAnnounced = 0, edgeCapacity = 0;
    int32_t itemsAnnounced = 0, itemCapacity = 0;   // vertices, control points or knots
    int32_t knotCapacity = 0, weightCapacity = 0, weightsFilled = 0;
    int32_t linesAnnounced = 0, lineCapacity = 0;
    int32_t dashesAnnounced = 0, dashCapacity = 0;
    int32_t colourCapacity = 0;
    // Set by a count out of range. Like failed, which stands for lack of memory, it does not stop
    // the reading: the remaining groups are still consumed and dxf_FinishHatch reports the
    // outcome.
    bool refused = false;
    bool failed = false;
    // True while the last gradient colour came from code 63 and a 421 may still replace it.
    bool colourFromAci = false;
    // The first source object of each path that names one: (path index, handle).
    std::vector<std::pair<int32_t, Handle>> sources;
};

// One record for the whole program, so the groups of two hatches must not be interleaved, not even
// from two readers.
HatchRead g_read;

// Looked up afresh for each group, because growing b.paths can move the array.
AcdHatchPath* currentPath(AcdHatchBody& b) { return b.pathCount > 0 ? &b.paths[b.pathCount - 1] : nullptr; }

AcdHatchEdge* currentEdge(AcdHatchBody& b) {
    AcdHatchPath* p = currentPath(b);
    return p && p->edgeCount > 0 ? &p->edges[p->edgeCount - 1] : nullptr;
}

// Accepts 0 to limit inclusive. Any other count stores 0, so the items that follow are read but
// not kept.
bool announce(int32_t n, int32_t limit, int32_t& into) {
    if (n < 0 || n > limit) {
        g_read.refused = true;
        into = 0;
        return false;
    }
    into = n;
    return true;
}

// Appends the path that code 92 opens, unless the count from 91 is used up. Bit 2 of the flags
// selects a polyline path; other paths wait for 93 and 72 to bring their edges.
void newPath(AcdHatchBody& b, uint32_t flags) {
    HatchRead& h = g_read;
    if (b.pathCount >= h.pathsAnnounced) return;
    if (!grow(b.paths, b.pathCount, h.pathCapacity)) {
        h.failed = true;
        return;
    }
    AcdHatchPath& p = b.paths[b.pathCount++];
    memset(&p, 0, sizeof p);
    p.pathFlags = flags;
    h.edgeCapacity = 0;
    h.edgesAnnounced = 0;
    if (flags & 2) {
        // One record holds the polyline of a polyline path.
        p.edges = static_cast<AcdHatchEdge*>(calloc(1, sizeof(AcdHatchEdge)));
        // The path stays in the list with null edges, a case that polylinePath and
        // dxf_ReleaseHatch both test for.
        if (!p.edges) {
            h.failed = true;
            return;
        }
        p.edgeCount = 1;
        h.edgeCapacity = 1;
        h.itemCapacity = 0;
        h.itemsAnnounced = 0;
    }
}

// Appends an edge to an edge path. Code 93 must have announced it, since edgesAnnounced is 0 after
// each new path. Clearing the record gives null array pointers, which realloc and free both
// accept.
void newEdge(AcdHatchBody& b, int16_t type) {
    HatchRead& h = g_read;
    AcdHatchPath* p = currentPath(b);
    if (!p || (p->pathFlags & 2) || p->edgeCount >= h.edgesAnnounced) return;
    if (!grow(p->edges, p->edgeCount, h.edgeCapacity)) {
        h.failed = true;
        return;
    }
    AcdHatchEdge& e = p->edges[p->edgeCount++];
    memset(&e, 0, sizeof e);
    e.edgeType = type;
    h.itemCapacity = h.knotCapacity = h.weightCapacity = 0;
    h.itemsAnnounced = 0;
    h.weightsFilled = 0;
}

bool polylinePath(AcdHatchBody& b) {
    AcdHatchPath* p = currentPath(b);
    return p && (p->pathFlags & 2) && p->edges;
}

// Codes 92, 97 and 330 mean the same in each kind of path and are tested first. After that the
// kinds differ: 72 is the bulge flag of a polyline but opens a new edge elsewhere, and 93 counts
// vertices in one and edges in the other.
bool pathGroup(DxfReader* r, AcdHatchBody& b, int16_t code) {
    HatchRead& h = g_read;
    if (code == 92) {
        newPath(b, uint32_t(dxf_ReadInt32(r)));
        return true;
    }
    if (code == 97) {
        const int32_t n = dxf_ReadInt32(r);
        if (AcdHatchPath* p = currentPath(b)) p->sourceCount = n;
        return true;
    }
    if (code == 330) {
        Handle source{};
        dxf_ReadHandle(r, &source);
        const int32_t path = b.pathCount - 1;
        // Path indexes only rise during a hatch, so comparing with the last entry is enough to
        // keep one handle per path.
        if (path >= 0 && (h.sources.empty() || h.sources.back().first != path)) {
            try {
                h.sources.emplace_back(path, source);
            } catch (const std::bad_alloc&) {
                h.failed = true;
            }
        }
        return true;
    }
    if (polylinePath(b)) {
        auto& pl = currentPath(b)->edges[0].u.polyline;
        switch (code) {
        case 72: pl.hasBulge = dxf_ReadInt16(r); return true;
        case 73: pl.closed = dxf_ReadInt16(r); return true;
        case 93: announce(dxf_ReadInt32(r), kMaxItems, h.itemsAnnounced); return true;
        case 10: {
            // The value is read before any test: returning true with it unread would make the next
            // group code come from the wrong place.
            const double x = dxf_ReadDouble(r);
            if (pl.vertexCount >= h.itemsAnnounced) return true;
            if (!grow(pl.vertices, pl.vertexCount, h.itemCapacity)) {
                h.failed = true;
                return true;
            }
            AcdHatchVertex& v = pl.vertices[pl.vertexCount++];
            // y and bulge come later in groups 20 and 42; a vertex that gets no 42 starts a
            // straight segment.
            v.x = x, v.y = 0, v.bulge = 0;
            return true;
        }
        case 20: {
            const double y = dxf_ReadDouble(r);
            if (pl.vertexCount > 0) pl.vertices[pl.vertexCount - 1].y = y;
            return true;
        }
        case 42: {
            const double k = dxf_ReadDouble(r);
            if (pl.vertexCount > 0) pl.vertices[pl.vertexCount - 1].bulge = isfinite(k) ? k : 0;
            return true;
        }
        default: return false;
        }
    }
    if (code == 93) {
        announce(dxf_ReadInt32(r), kMaxItems, h.edgesAnnounced);
        return true;
    }
    if (code == 72) {
        newEdge(b, dxf_ReadInt16(r));
        return true;
    }
    AcdHatchEdge* e = currentEdge(b);
    if (!e) return false;
    switch (e->edgeType) {
    case 1: {
        double* f[4] = {&e->u.line.startX, &e->u.line.startY, &e->u.line.endX, &e->u.line.endY};
        // Maps 10, 20, 11 and 21 to slots 0 to 3 of f. The code is checked before reading, so a
        // foreign group keeps its value for the next handler.
        const int k = code == 10 ? 0 : code == 20 ? 1 : code == 11 ? 2 : code == 21 ? 3 : -1;
        if (k < 0) return false;
        *f[k] = dxf_ReadDouble(r);
        return true;
    }
    case 2:
        switch (code) {
        case 10: e->u.arc.centerX = dxf_ReadDouble(r); return true;
        case 20: e->u.arc.centerY = dxf_ReadDouble(r); return true;
        case 40: e->u.arc.radius = dxf_ReadDouble(r); return true;
        // Angles arrive in degrees and are kept in radians, so 90 becomes about 1.5708.
        case 50: e->u.arc.startAngle = dxf_ReadDouble(r) * kRadians; return true;
        case 51: e->u.arc.endAngle = dxf_ReadDouble(r) * kRadians; return true;
        case 73: e->u.arc.counterClockwise = dxf_ReadInt16(r); return true;
        default: return false;
        }
    case 3:
        switch (code) {
        case 10: e->u.ellipse.centerX = dxf_ReadDouble(r); return true;
        case 20: e->u.ellipse.centerY = dxf_ReadDouble(r); return true;
        case 11: e->u.ellipse.majorX = dxf_ReadDouble(r); return true;
        case 21: e->u.ellipse.majorY = dxf_ReadDouble(r); return true;
        case 40: e->u.ellipse.ratio = dxf_ReadDouble(r); return true;
        case 50: e->u.ellipse.startAngle = dxf_ReadDouble(r) * kRadians; return true;
        case 51: e->u.ellipse.endAngle = dxf_ReadDouble(r) * kRadians; return true;
        case 73: e->u.ellipse.counterClockwise = dxf_ReadInt16(r); return true;
        default: return false;
        }
    case 4: {
        auto& s = e->u.spline;
        switch (code) {
        case 94: s.degree = dxf_ReadInt32(r); return true;
        case 73: s.rational = dxf_ReadInt16(r); return true;
        case 74: s.periodic = dxf_ReadInt16(r); return true;
        case 95: {
            int32_t n = 0;
            announce(dxf_ReadInt32(r), kMaxItems, n);
            // A repeated 95 starts the knots over, so the earlier array is released first.
            free(s.knots);
            s.knots = nullptr;
            s.knotCount = 0;
            h.knotCapacity = -n;   // announced knots, as a negative until the first knot
            return true;
        }
        case 96: announce(dxf_ReadInt32(r), kMaxItems, h.itemsAnnounced); return true;
        case 40: {
            const double v = dxf_ReadDouble(r);
            // Unlike the arrays that use grow, the knots are allocated whole at the first value: a
            // 95 of 8 stored -8, so calloc gives 8 zeroed doubles and the capacity turns to 8.
            // After a 95 of 0, or none, the pointer stays null and the values are dropped.
            if (h.knotCapacity < 0) {
                const int32_t n = -h.knotCapacity;
                s.knots = static_cast<double*>(calloc(size_t(n), sizeof(double)));
                if (!s.knots) {
                    h.failed = true;
                    return true;
                }
                h.knotCapacity = n;
            }
            if (s.knots && s.knotCount < h.knotCapacity) s.knots[s.knotCount++] = v;
            return true;
        }
        case 10: {
            const double x = dxf_ReadDouble(r);
            if (s.controlCount >= h.itemsAnnounced) return true;
            // Works on a copy so that itemCapacity rises only when both arrays have grown. If the
            // weights fail, the recorded capacity is too low rather than too high, which costs at
            // most another realloc.
            int32_t cap = h.itemCapacity;
            if (!grow(s.controlPoints, s.controlCount, cap) || !grow(s.weights, s.controlCount, h.weightCapacity)) {
                h.failed = true;
                return true;
            }
            h.itemCapacity = cap;
            s.controlPoints[s.controlCount][0] = x;
            s.controlPoints[s.controlCount][1] = s.controlPoints[s.controlCount][2] = 0;
            // Each point starts with weight 1, so a spline without 42 groups is evenly weighted.
            s.weights[s.controlCount] = 1;
            ++s.controlCount;
            return true;
        }
        case 20: {
            const double y = dxf_ReadDouble(r);
            if (s.controlCount > 0) s.controlPoints[s.controlCount - 1][1] = y;
            return true;
        }
        case 42: {
            // Weights in control point order.
            const double w = dxf_ReadDouble(r);
            // Weights have an index of their own, so they may follow each point or come together
            // after the last one.
            if (s.weights && h.weightsFilled < s.controlCount) s.weights[h.weightsFilled++] = w;
            return true;
        }
        case 11: case 21: case 12: case 22: case 13: case 23:
            dxf_ReadDouble(r);   // fit data: the curve is drawn from its control points
            return true;
        default: return false;
        }
    }
    default: return false;
    }
}

// Code 53 opens a pattern line and the other codes fill the newest one. Its pointer is taken again
// on each call, as growing defLines can move the array.
bool lineGroup(DxfReader* r, AcdHatchBody& b, int16_t code) {
    HatchRead& h = g_read;
    AcdHatchPatternLine* l = b.defLineCount > 0 ? &b.defLines[b.defLineCount - 1] : nullptr;
    switch (code) {
    case 53: {
        const double a = dxf_ReadDouble(r);
        if (b.defLineCount >= h.linesAnnounced) return true;
        if (!grow(b.defLines, b.defLineCount, h.lineCapacity)) {
            h.failed = true;
            return true;
        }
        l = &b.defLines[b.defLineCount++];
        memset(l, 0, sizeof *l);
        l->angle = isfinite(a) ? a * kRadians : 0;
        // The dash state restarts with each line, so a 79 has to come again before the line's 49
        // groups are stored.
        h.dashCapacity = 0;
        h.dashesAnnounced = 0;
        return true;
    }
    case 43: case 44: case 45: case 46: {
        const double v = dxf_ReadDouble(r);
        if (!l) return true;
        // Indexed by code - 43, so 45 picks offsetX.
        double* f[4] = {&l->baseX, &l->baseY, &l->offsetX, &l->offsetY};
        *f[code - 43] = v;
        return true;
    }
    case 79: {
        const int32_t n = dxf_ReadInt16(r);
        // A 16-bit value cannot exceed 32767, so here only a negative count is refused.
        announce(n, 32767, h.dashesAnnounced);
        return true;
    }
    case 49: {
        const double v = dxf_ReadDouble(r);
        if (!l || l->dashCount >= h.dashesAnnounced) return true;
        int32_t count = l->dashCount;
        if (!grow(l->dashes, count, h.dashCapacity)) {
            h.failed = true;
            return true;
        }
        l->dashes[l->dashCount++] = v;
        return true;
    }
    default: return false;
    }
}

// None of these codes is taken by pathGroup or lineGroup, so this handler can run in each phase
// without competing with them.
bool gradientGroup(DxfReader* r, AcdHatchBody& b, int16_t code) {
    HatchRead& h = g_read;
    AcdGradient& g = b.gradient;
    switch (code) {
    case 450: b.gradientFlag = dxf_ReadInt32(r); return true;
    case 451: case 463: dxf_SkipValue(code, r); return true;
    case 452: g.gradSingleColour = dxf_ReadInt32(r); return true;
    case 453: dxf_ReadInt32(r); return true;   // the colours are counted as they come
    case 460: g.gradAngle = dxf_ReadDouble(r); return true;
    case 461: g.gradShift = dxf_ReadDouble(r); return true;
    case 462: g.gradTint = dxf_ReadDouble(r); return true;
    case 470: {
        char text[1025];
        dxf_ReadString(r, text, sizeof text);
        snprintf(g.gradName, sizeof g.gradName, "%s", text);
        return true;
    }
    case 63: {
        // An index colour, replaced by the true colour that follows it.
        const int32_t aci = dxf_ReadInt16(r);
        // At most 16 colours are kept. Neither a full array nor a failed grow marks the hatch as
        // failed; the colour is just left out.
        if (g.gradColourCount >= 16 || !grow(g.gradColours, g.gradColourCount, h.colourCapacity)) return true;
        g.gradColours[g.gradColourCount++] = uint32_t(aci < 1 || aci > 255 ? 7 : aci);
        h.colourFromAci = true;
        return true;
    }
    case 421: {
        // For example, 0xFF8040 in the file has red 0xFF and becomes the word 0xC24080FF.
        const uint32_t rgb = uint32_t(dxf_ReadInt32(r)) & 0xFFFFFF;
        // The file's red, green, blue as a colour word (red in the low byte), flagged true colour.
        const uint32_t word = 0xC2000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
        if (h.colourFromAci && g.gradColourCount > 0) {
            g.gradColours[g.gradColourCount - 1] = word;
        } else if (g.gradColourCount < 16 && grow(g.gradColours, g.gradColourCount, h.colourCapacity)) {
            g.gradColours[g.gradColourCount++] = word;
        }
        h.colourFromAci = false;
        return true;
    }
    default: return false;
    }
}

} // namespace

// Frees the arrays from the inside out. It acts only while hatchHeld is set and clears the flag at
// the end, so a second call returns at once. It also copes with a hatch that stopped half built.
void dxf_ReleaseHatch(DxfReader* r) {
    if (!r->hatchHeld) return;
    AcdHatchBody& b = r->body.hatch;
    for (int32_t i = 0; b.paths && i < b.pathCount; ++i) {
        AcdHatchPath& p = b.paths[i];
        for (int32_t k = 0; p.edges && k < p.edgeCount; ++k) {
            AcdHatchEdge& e = p.edges[k];
            // The path flag is tested before edgeType, because the single record of a polyline
            // path never gets a type.
            if ((p.pathFlags & 2) && k == 0) free(e.u.polyline.vertices);
            else if (e.edgeType == 4) free(e.u.spline.controlPoints), free(e.u.spline.knots), free(e.u.spline.weights);
        }
        free(p.edges);
    }
    free(b.paths);
    for (int32_t i = 0; b.defLines && i < b.defLineCount; ++i) free(b.defLines[i].dashes);
    free(b.defLines);
    free(b.gradient.gradColours);
    memset(&b, 0, sizeof b);
    r->hatchHeld = 0;
}

// Resets the progress record but not r->body.hatch. The body must already hold zero counts and
// null pointers, as dxf_ReleaseHatch leaves it, because grow passes those pointers to realloc.
void dxf_BeginHatch(DxfReader* r) {
    g_read = HatchRead();
    r->hatchHeld = 1;
}

// The phase handlers go first because they share codes with the switch below: 10, 20, 70-range and
// other codes are top-level values only when the handler has declined them.
bool dxf_HatchGroup(DxfReader* r, int16_t code) {
    AcdHatchBody& b = r->body.hatch;
    HatchRead& h = g_read;
    if (h.phase == kPaths && pathGroup(r, b, code)) return true;
    if (h.phase == kLines && lineGroup(r, b, code)) return true;
    if (gradientGroup(r, b, code)) return true;
    switch (code) {
    case 2: {
        char text[1025];
        dxf_ReadString(r, text, sizeof text);
        snprintf(b.patternName, sizeof b.patternName, "%s", text);
        return true;
    }
    case 30: b.elevation = dxf_ReadDouble(r); return true;
    case 10: case 20: dxf_ReadDouble(r); return true;   // the elevation point and the seeds
    case 41: b.patternScale = dxf_ReadDouble(r); return true;
    // 47, 75, 76 and 98 end the paths or pattern lines. Without the return to kTop, the seed
    // points in 10 and 20 would be taken for geometry of the last path.
    case 47: h.phase = kTop; b.pixelSize = dxf_ReadDouble(r); return true;
    case 52: {
        const double a = dxf_ReadDouble(r);
        b.patternAngle = isfinite(a) ? a * kRadians : 0;
        return true;
    }
    case 70: b.solidFill = dxf_ReadInt16(r); return true;
    case 71: b.associative = dxf_ReadInt16(r); return true;
    case 75: h.phase = kTop; b.hatchStyle = dxf_ReadInt16(r); return true;
    case 76: h.phase = kTop; b.patternType = dxf_ReadInt16(r); return true;
    case 77: b.patternDouble = dxf_ReadInt16(r); return true;
    case 78:
        if (announce(dxf_ReadInt16(r), 32767, h.linesAnnounced)) h.phase = kLines;
        return true;
    case 91:
        if (announce(dxf_ReadInt32(r), kMaxPaths, h.pathsAnnounced)) h.phase = kPaths;
        return true;
    case 98: h.phase = kTop; dxf_ReadInt32(r); return true;
    default: return false;
    }
}

// 0 to keep the hatch, DXF_FAILED to drop it, DXF_NO_MEMORY.
int32_t dxf_FinishHatch(DxfReader* r) {
    AcdHatchBody& b = r->body.hatch;
    // Lack of memory is reported ahead of a refused count. Neither exit frees the body; that is
    // left to dxf_ReleaseHatch.
    if (g_read.failed) return DXF_NO_MEMORY;
    if (g_read.refused) return DXF_FAILED;
    if (b.gradient.gradColourCount == 0) b.gradient.gradColours = (free(b.gradient.gradColours), nullptr);
    // A path traced around a text is kept inside the outer path's box.
    if (r->textHandles && b.pathCount > 1)
        for (const auto& [path, source] : g_read.sources)
            if (path > 0 && path < b.pathCount && acd_HandleListContains(r->textHandles, source))
                acd_GetHatchBoundaryBox(&b.paths[0], &b.paths[path]);
    return 0;
}
