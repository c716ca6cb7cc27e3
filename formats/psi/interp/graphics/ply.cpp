// The polygon map: closed polygons split at every crossing into a planar map of edges,
// traced into faces (outer boundaries with their holes) and filtered by a fill rule or by
// another map. Double precision, one tolerance of 0.001.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "gfx.h"

namespace {
// The comparison is strict and made on x and y separately, so points match within a small square,
// not a circle. classify also uses the value as an angle bound, in radians.
constexpr double kEps = 0.001;
constexpr double kPi = 3.14159265358979323846;

struct PlyVertex {
    double x, y;
    // Number of edge ends attached here. vertexAt adds one per lookup and deleteEdge takes one
    // back; the pruning in PS_PolyMapSplit relies on the two staying paired.
    int32_t references;
};
// The angle is the direction from v0 to v1. Faces refer to edges by index, so the edge array must
// not be reordered or compacted once faces exist.
struct PlyEdge {
    double x0, y0, x1, y1;
    double angle;
    int32_t v0, v1;
    int32_t flags;  // bit 0 left traced, bit 1 right traced, bits 2.. visit counter
    bool deleted;
};
struct PlyFace {
    // An outer loop of four edges with one hole of three gives {0, 4, 7}.
    std::vector<int32_t> loopStarts;  // 0, end of loop 1, end of loop 2, ...
    std::vector<int32_t> edges;       // traversal order
    std::vector<uint8_t> backward;    // per entry: walked from v1 to v0
    int32_t flags;                    // bit 0 hole, bit 1 orientation, bit 2 mark
    // Minimum x, minimum y, maximum x, maximum y.
    double box[4];
    // A point just off the first edge, on the traced side. It stands for the whole face in the
    // fill rule and intersection tests.
    double sample[2];
    bool deleted;
};
}  // namespace

struct PsPointList {
    std::vector<double> xy;
    PsPointList* next = nullptr;
};

struct PsPolyMap {
    // 0 while polygons are added, 1 after splitting, 2 after tracing. Steps called in the wrong
    // state return 1 and change nothing.
    int32_t state = 0;
    int32_t holesMerged = 0;
    std::vector<PlyVertex> vertices;
    // Vertices by cell of the tolerance, so that finding one does not walk them all.
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    std::vector<PlyEdge> edges;
    std::vector<PlyFace> faces;
};

PsPointList* PS_NewPointList() { return new PsPointList; }
int PS_PointListAdd(PsPointList* l, double x, double y) {
    l->xy.push_back(x);
    l->xy.push_back(y);
    return 0;
}
int32_t PS_PointListCount(const PsPointList* l) { return l ? int32_t(l->xy.size() / 2) : 0; }
// The pointer stays valid until the next PS_PointListAdd, which may reallocate the array. Unlike
// the count, this needs a list that is not null.
const double* PS_PointListXY(const PsPointList* l) { return l->xy.data(); }
PsPointList* PS_PointListNext(const PsPointList* l) { return l ? l->next : nullptr; }
// Frees the whole chain from l onwards, so lists reached through PS_PointListNext must not be
// freed separately. Null is accepted.
void PS_FreePointList(PsPointList* l) {
    while (l) {
        PsPointList* n = l->next;
        delete l;
        l = n;
    }
}

PsPolyMap* PS_NewPolyMap() {
    auto* m = new PsPolyMap;
    m->vertices.reserve(256);
    m->edges.reserve(256);
    return m;
}
// A plain member copy is a full, independent copy, because faces, edges and vertices refer to each
// other by index and not by pointer.
PsPolyMap* PS_CopyPolyMap(const PsPolyMap* m) { return m ? new PsPolyMap(*m) : nullptr; }
void PS_FreePolyMap(PsPolyMap* m) { delete m; }
int32_t PS_PolyMapEdgeCount(const PsPolyMap* m) { return int32_t(m->edges.size()); }

namespace {
bool near(double a, double b) { return std::fabs(a - b) < kEps; }

// Different cells may share a key. That costs time but not correctness, since vertexAt compares
// the coordinates of whatever it finds.
uint64_t cellKey(int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); }
// The clamp keeps the cast to int64_t within range for huge coordinates and leaves room for the
// one-cell steps in vertexAt. NaN would pass through it, so callers must supply finite values.
int64_t cellOf(double v) {
    const double c = std::floor(v / kEps);
    return c > 4e18 ? int64_t(4e18) : c < -4e18 ? int64_t(-4e18) : int64_t(c);
}

// Finds or creates the vertex for a point and adds one reference either way. Points within
// tolerance can lie in adjoining cells, such as x = 0.0009 in cell 0 and 0.0011 in cell 1, hence
// the nine cells searched. The first match wins and keeps its own coordinates.
int32_t vertexAt(PsPolyMap* m, double x, double y) {
    const int64_t cx = cellOf(x), cy = cellOf(y);
    for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy) {
            const auto it = m->cells.find(cellKey(cx + dx, cy + dy));
            if (it == m->cells.end()) continue;
            for (int32_t i : it->second) {
                PlyVertex& v = m->vertices[size_t(i)];
                if (near(v.x, x) && near(v.y, y)) {
                    ++v.references;
                    return i;
                }
            }
        }
    m->vertices.push_back(PlyVertex{x, y, 1});
    const int32_t i = int32_t(m->vertices.size() - 1);
    m->cells[cellKey(cx, cy)].push_back(i);
    return i;
}

void addEdge(PsPolyMap* m, double x0, double y0, double x1, double y1) {
    PlyEdge e{x0, y0, x1, y1, std::atan2(y1 - y0, x1 - x0), 0, 0, 0, false};
    e.v0 = vertexAt(m, x0, y0);
    e.v1 = vertexAt(m, x1, y1);
    m->edges.push_back(e);
}

// The edge is only marked, so indices stay valid during loops. The early return keeps a second
// call from taking the references back twice.
void deleteEdge(PsPolyMap* m, PlyEdge& e) {
    if (e.deleted) return;
    e.deleted = true;
    --m->vertices[size_t(e.v0)].references;
    --m->vertices[size_t(e.v1)].references;
}

bool isEnd(const PlyEdge& e, double x, double y) {
    return (near(e.x0, x) && near(e.y0, y)) || (near(e.x1, x) && near(e.y1, y));
}

// Signed distance of (x, y) from the line of e.
double sideOf(const PlyEdge& e, double x, double y) {
    // Cross product divided by length: positive means left of the edge's direction when y points
    // up. For the edge (0,0) to (10,0) and the point (3,2) it gives 20 / 10 = 2.
    const double dx = e.x1 - e.x0, dy = e.y1 - e.y0, l = std::hypot(dx, dy);
    if (l == 0) return 0;
    return (dx * (y - e.y0) - dy * (x - e.x0)) / l;
}

// The points where edge a must be cut because of edge b (classified on the edges as loaded):
// crossings, and the ends of a collinear overlap. Identical edges mark b deleted.
struct Cut {
    // t is the distance from the edge's start, not a fraction, and serves to sort the cuts of one
    // edge.
    double t, x, y;
};

void classify(PsPolyMap* m, size_t ia, size_t ib, std::vector<std::vector<Cut>>& cuts) {
    const PlyEdge& a = m->edges[ia];
    const PlyEdge& b = m->edges[ib];
    if (a.deleted || b.deleted) return;
    const double d1 = sideOf(a, b.x0, b.y0), d2 = sideOf(a, b.x1, b.y1);
    // Both ends of b lie clearly on one side of a's line, so they cannot meet. The same test with
    // the roles swapped follows; together they stand in for a range check on the crossing computed
    // below.
    if ((d1 > kEps && d2 > kEps) || (d1 < -kEps && d2 < -kEps)) return;
    const double e1 = sideOf(b, a.x0, a.y0), e2 = sideOf(b, a.x1, a.y1);
    if ((e1 > kEps && e2 > kEps) || (e1 < -kEps && e2 < -kEps)) return;
    auto along = [](const PlyEdge& e, double x, double y) {
        const double ux = e.x1 - e.x0, uy = e.y1 - e.y0, l = std::hypot(ux, uy);
        return l > 0 ? ((x - e.x0) * ux + (y - e.y0) * uy) / l : 0.0;
    };
    auto length = [](const PlyEdge& e) { return std::hypot(e.x1 - e.x0, e.y1 - e.y0); };
    // Taken modulo pi so that opposite directions also count as parallel. A remainder just below
    // pi means nearly parallel too, hence the two comparisons.
    double diff = std::fmod(std::fabs(a.angle - b.angle), kPi);
    const bool parallel = diff < kEps || kPi - diff < kEps;
    if (parallel) {
        if (std::fabs(d1) > kEps || std::fabs(d2) > kEps) return;
        const bool same = (near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1)) ||
                          (near(a.x0, b.x1) && near(a.y0, b.y1) && near(a.x1, b.x0) && near(a.y1, b.y0));
        if (same) {
            // Set directly, without deleteEdge, so the vertex references are not reduced here.
            // PS_PolyMapSplit rebuilds the vertices afterwards, which makes the counts right
            // again.
            m->edges[ib].deleted = true;
            return;
        }
        // Each edge is cut where an end of the other falls strictly inside it. With a from 0 to 10
        // and b from 6 to 14 on one line, a is cut at 6 and b at its own distance 4, leaving the
        // shared stretch 6 to 10 as two identical pieces that collapse later.
        const double la = length(a), lb = length(b);
        const double tb0 = along(a, b.x0, b.y0), tb1 = along(a, b.x1, b.y1);
        const double lo = std::max(0.0, std::min(tb0, tb1)), hi = std::min(la, std::max(tb0, tb1));
        if (hi - lo <= kEps) return;  // touching at an end
        for (int k = 0; k < 2; ++k) {
            const double t = k ? tb1 : tb0;
            if (t > kEps && t < la - kEps) cuts[ia].push_back(Cut{t, k ? b.x1 : b.x0, k ? b.y1 : b.y0});
            const double x = k ? a.x1 : a.x0, y = k ? a.y1 : a.y0, u = along(b, x, y);
            if (u > kEps && u < lb - kEps) cuts[ib].push_back(Cut{u, x, y});
        }
        return;
    }
    const double rx = a.x1 - a.x0, ry = a.y1 - a.y0, sx = b.x1 - b.x0, sy = b.y1 - b.y0;
    const double den = rx * sy - ry * sx;
    if (den == 0) return;
    // Here t is a fraction of a. For a from (0,0) to (10,0) and b from (4,-3) to (4,3), den is 60
    // and t is 24 / 60 = 0.4, so the crossing is (4,0).
    const double t = ((b.x0 - a.x0) * sy - (b.y0 - a.y0) * sx) / den;
    double x = a.x0 + t * rx, y = a.y0 + t * ry;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const bool endA = isEnd(a, x, y), endB = isEnd(b, x, y);
    // The edges meet at a common corner, where neither needs a cut.
    if (endA && endB) return;
    // The crossing touches an end of one edge: use that end's exact coordinates and cut just the
    // other edge. Both then share the same point instead of two that differ by rounding.
    if (endA) {
        if (near(a.x0, x) && near(a.y0, y)) x = a.x0, y = a.y0;
        else x = a.x1, y = a.y1;
    } else if (endB) {
        if (near(b.x0, x) && near(b.y0, y)) x = b.x0, y = b.y0;
        else x = b.x1, y = b.y1;
    }
    if (!endA) cuts[ia].push_back(Cut{along(a, x, y), x, y});
    if (!endB) cuts[ib].push_back(Cut{along(b, x, y), x, y});
}

// Brings an angle difference to about -pi to pi, so that turns can be compared. A heading of 3
// followed by an edge at -3 gives -6, which becomes a left turn of about 0.283.
double normalise(double t) {
    while (t > kPi) t -= 6.283185308;
    while (t < -kPi) t += 6.283185308;
    return t;
}

// Shoelace sum over entries from up to but excluding to, negated: with y up, a clockwise loop is
// positive and a counter-clockwise one negative. The unit square walked counter-clockwise gives
// -1.
double signedArea(const PsPolyMap* m, const PlyFace& f, int32_t from, int32_t to) {
    double s = 0;
    for (int32_t k = from; k < to; ++k) {
        const PlyEdge& e = m->edges[size_t(f.edges[size_t(k)])];
        const bool back = f.backward[size_t(k)];
        const double x0 = back ? e.x1 : e.x0, y0 = back ? e.y1 : e.y0, x1 = back ? e.x0 : e.x1,
                     y1 = back ? e.y0 : e.y1;
        s += x0 * y1 - x1 * y0;
    }
    return -0.5 * s;
}

// Even-odd test of a point against the loops of a face.
bool insideFace(const PsPolyMap* m, const PlyFace& f, double px, double py) {
    if (px < f.box[0] || px > f.box[2] || py < f.box[1] || py > f.box[3]) return false;
    bool in = false;
    for (size_t k = 0; k < f.edges.size(); ++k) {
        const PlyEdge& e = m->edges[size_t(f.edges[k])];
        // Strict on both ends, so a corner exactly at py is counted once where the outline passes
        // through it, and horizontal edges are skipped before the division. Edge direction does
        // not matter here.
        const bool a = e.y0 > py, b = e.y1 > py;
        if (a == b) continue;
        const double x = e.x0 + (py - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
        if (x > px) in = !in;
    }
    return in;
}
}  // namespace

// Joins consecutive points and adds no closing edge, so the list must repeat its first point at
// the end: five points make a square. Several polygons may be added before the split.
int PS_PolyMapAddPolygon(PsPolyMap* m, const PsPointList* points) {
    if (m->state != 0) return 1;
    const int32_t n = PS_PointListCount(points);
    const double* p = points->xy.data();
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double x0 = p[2 * i], y0 = p[2 * i + 1], x1 = p[2 * i + 2], y1 = p[2 * i + 3];
        // Drops both edges that touch a non-finite point, which keeps NaN out of the cell lookup.
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) continue;
        if (near(x0, x1) && near(y0, y1)) continue;
        addEdge(m, x0, y0, x1, y1);
    }
    return 0;
}

// Returns 2 when the cuts would exceed the edge limit. The state is then still 0 and no edge has
// been cut, though duplicates may already be marked deleted.
int PS_PolyMapSplit(PsPolyMap* m) {
    if (m->state != 0) return 1;
    const size_t n = m->edges.size();
    // Every pair whose boxes meet, swept by left end: each edge collects its cut points on the
    // edges as loaded; then each edge is cut once, its first piece in place and the others
    // after all edges.
    struct Box {
        double x0, x1, y0, y1;
        size_t i;
    };
    std::vector<Box> boxes;
    boxes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const PlyEdge& e = m->edges[i];
        boxes.push_back(Box{std::min(e.x0, e.x1), std::max(e.x0, e.x1), std::min(e.y0, e.y1), std::max(e.y0, e.y1), i});
    }
    // Ties are broken by index so that the order, and with it the result, does not depend on the
    // sort implementation.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0 || (a.x0 == b.x0 && a.i < b.i); });
    std::vector<std::vector<Cut>> cuts(n);
    size_t pieces = n;
    for (size_t oi = 0; oi < n; ++oi) {
        const Box& u = boxes[oi];
        // Boxes are sorted by left end, so the first one starting beyond u's right end rules out
        // the rest.
        for (size_t oj = oi + 1; oj < n && boxes[oj].x0 <= u.x1 + kEps; ++oj) {
            const Box& v = boxes[oj];
            if (v.y0 > u.y1 + kEps || v.y1 < u.y0 - kEps) continue;
            // The lower index goes first because classify deletes its second edge when the two are
            // identical; the earlier edge survives.
            const size_t ia = std::min(u.i, v.i), ib = std::max(u.i, v.i);
            const size_t before = cuts[ia].size() + cuts[ib].size();
            classify(m, ia, ib, cuts);
            // Each cut adds at most one piece, so this is an upper bound, checked before the
            // pieces are built.
            pieces += cuts[ia].size() + cuts[ib].size() - before;
            if (pieces > size_t(PS_POLYMAP_EDGE_LIMIT)) return 2;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (m->edges[i].deleted || cuts[i].empty()) continue;
        std::vector<Cut>& c = cuts[i];
        std::sort(c.begin(), c.end(), [](const Cut& a, const Cut& b) { return a.t < b.t; });
        // A copy is needed: the slot is overwritten by the first piece, and push_back below may
        // move the array.
        const PlyEdge whole = m->edges[i];
        // The piece boundaries in order, with cuts closer than the tolerance merged. An edge of
        // length 10 with cuts at 4, 4.0004 and 7 gives 0, 4, 7, 10 and so three pieces.
        std::vector<std::pair<double, double>> at{{whole.x0, whole.y0}};
        for (const Cut& k : c)
            if (!(near(k.x, at.back().first) && near(k.y, at.back().second))) at.push_back({k.x, k.y});
        // A cut that falls on the far end is replaced by the end itself, which avoids a tiny last
        // piece.
        if (near(whole.x1, at.back().first) && near(whole.y1, at.back().second)) at.back() = {whole.x1, whole.y1};
        else at.push_back({whole.x1, whole.y1});
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            PlyEdge piece = whole;
            piece.x0 = at[k].first;
            piece.y0 = at[k].second;
            piece.x1 = at[k + 1].first;
            piece.y1 = at[k + 1].second;
            if (k == 0) m->edges[i] = piece;
            else m->edges.push_back(piece);
        }
    }
    // Vertices again from the pieces' ends; identical pieces collapse into the first.
    m->vertices.clear();
    // The old counts belong to uncut edges and include duplicates marked by classify, so counting
    // restarts from the live pieces.
    m->cells.clear();
    std::unordered_map<uint64_t, int32_t> seen;
    for (PlyEdge& e : m->edges) {
        if (e.deleted) continue;
        e.v0 = vertexAt(m, e.x0, e.y0);
        e.v1 = vertexAt(m, e.x1, e.y1);
        // Both ends merged into one vertex, so the piece has no direction and cannot bound a face.
        if (e.v0 == e.v1) {
            deleteEdge(m, e);
            continue;
        }
        // The smaller vertex goes into the upper half, so 3 to 7 and 7 to 3 give the same key and
        // count as one edge.
        const uint64_t key = uint64_t(uint32_t(std::min(e.v0, e.v1))) << 32 | uint32_t(std::max(e.v0, e.v1));
        if (!seen.emplace(key, 1).second) deleteEdge(m, e);
    }
    // An end that no other edge shares cannot be part of a closed loop. Removing such an edge may
    // expose its neighbour, as in a tail of two edges hanging from a square, so passes repeat
    // until nothing changes.
    for (bool again = true; again;) {
        again = false;
        for (PlyEdge& e : m->edges) {
            if (e.deleted) continue;
            if (m->vertices[size_t(e.v0)].references < 2 || m->vertices[size_t(e.v1)].references < 2) {
                deleteEdge(m, e);
                again = true;
            }
        }
    }
    // Deleted edges go before tracing, because faces will store indices into this array.
    std::vector<PlyEdge> live;
    live.reserve(m->edges.size());
    for (const PlyEdge& e : m->edges)
        if (!e.deleted) live.push_back(e);
    m->edges.swap(live);
    for (PlyEdge& e : m->edges) {
        // The vertices' own coordinates, so that a merged end is one point.
        e.x0 = m->vertices[size_t(e.v0)].x;
        e.y0 = m->vertices[size_t(e.v0)].y;
        e.x1 = m->vertices[size_t(e.v1)].x;
        e.y1 = m->vertices[size_t(e.v1)].y;
        // Pieces inherited the angle of the whole edge and their ends may have moved, while
        // tracing picks turns by angle.
        e.angle = std::atan2(e.y1 - e.y0, e.x1 - e.x0);
    }
    m->state = 1;
    return 0;
}

// Walks from each edge side not yet covered, taking the sharpest turn towards that side at each
// vertex until the start vertex is reached. A lone square yields two faces: its inside, and its
// outline seen from outside, which is flagged as a hole.
int PS_PolyMapTraceFaces(PsPolyMap* m) {
    if (m->state != 1) return 1;
    std::vector<std::vector<int32_t>> at(m->vertices.size());
    for (size_t i = 0; i < m->edges.size(); ++i) {
        at[size_t(m->edges[i].v0)].push_back(int32_t(i));
        if (m->edges[i].v1 != m->edges[i].v0) at[size_t(m->edges[i].v1)].push_back(int32_t(i));
    }
    // Bounds a walk that fails to return to its start vertex.
    const size_t limit = m->edges.size() * 4 + 8;
    for (size_t start = 0; start < m->edges.size(); ++start) {
        for (int side = 0; side < 2; ++side) {
            if (m->edges[start].flags & (1 << side)) continue;
            const bool left = side == 0;
            PlyFace f;
            f.flags = 0;
            f.deleted = false;
            m->edges[start].flags |= 1 << side;
            f.edges.push_back(int32_t(start));
            f.backward.push_back(0);
            const int32_t startVertex = m->edges[start].v0;
            int32_t cur = int32_t(start);
            bool back = false;
            bool closed = false;
            while (f.edges.size() < limit) {
                const PlyEdge& ce = m->edges[size_t(cur)];
                const int32_t v = back ? ce.v0 : ce.v1;
                if (v == startVertex) {
                    closed = true;
                    break;
                }
                // Direction of travel on arrival at v; an edge walked from v1 to v0 is turned by
                // half a circle.
                const double dir = back ? ce.angle + kPi : ce.angle;
                int32_t best = -1;
                bool bestBack = false;
                double bestTurn = 0;
                for (int32_t k : at[size_t(v)]) {
                    if (k == cur) continue;
                    const PlyEdge& e = m->edges[size_t(k)];
                    // An edge already chosen three times, counted over all walks, is no longer
                    // offered. The edge a walk starts on is not counted for that walk.
                    if ((e.flags >> 2) >= 3) continue;
                    const bool kb = e.v0 != v;
                    const double turn = normalise((kb ? e.angle + kPi : e.angle) - dir);
                    if (best < 0 || (left ? turn > bestTurn : turn < bestTurn)) {
                        best = k;
                        bestBack = kb;
                        bestTurn = turn;
                    }
                }
                if (best < 0) break;
                PlyEdge& be = m->edges[size_t(best)];
                be.flags += 4;
                // The side of the chosen edge that lies on the walk's face.
                const int bit = (left != bestBack) ? 0 : 1;
                // A left walk going backward along an edge has its face on that edge's right, so
                // it sets bit 1; a right walk going backward sets bit 0. The marked side will not
                // start another walk.
                be.flags |= 1 << bit;
                f.edges.push_back(best);
                f.backward.push_back(bestBack ? 1 : 0);
                cur = best;
                back = bestBack;
            }
            // A dead end or an overlong walk gives no face, but the sides it marked stay marked.
            if (!closed) continue;
            f.loopStarts = {0, int32_t(f.edges.size())};
            const double area = signedArea(m, f, 0, int32_t(f.edges.size()));
            // A left walk encloses its face when it runs counter-clockwise, which is a negative
            // area here, and a right walk when it runs clockwise. Otherwise the face lies outside
            // the loop, making it a hole.
            const bool outer = left ? area < 0 : area >= 0;
            if (!outer) f.flags |= 1;
            if (area >= 0) f.flags |= 2;
            const PlyEdge& e0 = m->edges[start];
            // The walk starts forward along this edge, so a quarter turn to the traced side points
            // into the face. From (0,0) to (10,0) on the left, the sample is (5, 0.01).
            const double mx = (e0.x0 + e0.x1) / 2, my = (e0.y0 + e0.y1) / 2;
            const double ang = e0.angle + (left ? kPi / 2 : -kPi / 2);
            f.sample[0] = mx + 0.01 * std::cos(ang);
            f.sample[1] = my + 0.01 * std::sin(ang);
            f.box[0] = f.box[1] = 999999999;
            f.box[2] = f.box[3] = -999999999;
            for (int32_t k : f.edges) {
                const PlyEdge& e = m->edges[size_t(k)];
                f.box[0] = std::min({f.box[0], e.x0, e.x1});
                f.box[1] = std::min({f.box[1], e.y0, e.y1});
                f.box[2] = std::max({f.box[2], e.x0, e.x1});
                f.box[3] = std::max({f.box[3], e.y0, e.y1});
            }
            m->faces.push_back(std::move(f));
        }
    }
    m->state = 2;
    return 0;
}

// Appends hole loops to the outer faces that directly contain them. The hole faces remain in the
// list until PS_PolyMapDropHoles, which must therefore run afterwards. A second call returns 1,
// since it would append the loops again.
int PS_PolyMapMergeHoles(PsPolyMap* m) {
    if (m->state != 2 || m->holesMerged) return 1;
    const size_t n = m->faces.size();
    // Sorted copies taken before any loop is appended, so sharesEdge can compare two faces in one
    // linear pass and is unaffected by the merging.
    std::vector<std::vector<int32_t>> holeEdges(n);
    for (size_t i = 0; i < n; ++i) {
        holeEdges[i] = m->faces[i].edges;
        std::sort(holeEdges[i].begin(), holeEdges[i].end());
    }
    auto sharesEdge = [&](size_t a, size_t b) {
        const auto& x = holeEdges[a];
        const auto& y = holeEdges[b];
        size_t i = 0, j = 0;
        while (i < x.size() && j < y.size()) {
            if (x[i] == y[j]) return true;
            if (x[i] < y[j]) ++i;
            else ++j;
        }
        return false;
    };
    auto midOfFirst = [&](const PlyFace& h, double* x, double* y) {
        const PlyEdge& e = m->edges[size_t(h.edges[0])];
        *x = (e.x0 + e.x1) / 2;
        *y = (e.y0 + e.y1) / 2;
    };
    for (size_t fi = 0; fi < n; ++fi) {
        if (m->faces[fi].flags & 1) continue;
        std::vector<size_t> holes;
        for (size_t hi = 0; hi < n; ++hi) {
            const PlyFace& h = m->faces[hi];
            // The outside outline of a shape shares edges with the shape's own faces and is not a
            // hole in them.
            if (!(h.flags & 1) || sharesEdge(fi, hi)) continue;
            double x, y;
            midOfFirst(h, &x, &y);
            if (insideFace(m, m->faces[fi], x, y)) holes.push_back(hi);
        }
        // Keeps just the outermost holes. With square C inside B inside A, the outlines of both B
        // and C lie in A, but C's lies within B's and belongs to B alone.
        std::vector<size_t> keep;
        for (size_t a : holes) {
            bool nested = false;
            double x, y;
            midOfFirst(m->faces[a], &x, &y);
            for (size_t b : holes)
                if (b != a && !sharesEdge(a, b) && insideFace(m, m->faces[b], x, y)) nested = true;
            if (!nested) keep.push_back(a);
        }
        PlyFace& f = m->faces[fi];
        for (size_t hi : keep) {
            const PlyFace& h = m->faces[hi];
            // Holes must run against the outer loop. If both run the same way, the hole is
            // appended in reverse order with its direction flags flipped: forward edges 5, 6, 7
            // become backward 7, 6, 5.
            const bool sameOrientation = (h.flags & 2) == (f.flags & 2);
            const int32_t from = h.loopStarts[0], to = h.loopStarts[1];
            if (!sameOrientation) {
                for (int32_t k = from; k < to; ++k) {
                    f.edges.push_back(h.edges[size_t(k)]);
                    f.backward.push_back(h.backward[size_t(k)]);
                }
            } else {
                for (int32_t k = to - 1; k >= from; --k) {
                    f.edges.push_back(h.edges[size_t(k)]);
                    f.backward.push_back(h.backward[size_t(k)] ? 0 : 1);
                }
            }
            f.loopStarts.push_back(int32_t(f.edges.size()));
        }
    }
    m->holesMerged = 1;
    return 0;
}

int PS_PolyMapDropHoles(PsPolyMap* m) {
    if (m->state != 2) return 1;
    std::vector<PlyFace> kept;
    for (PlyFace& f : m->faces)
        if (!(f.flags & 1)) kept.push_back(std::move(f));
    m->faces.swap(kept);
    return 0;
}

// Casts a ray to the right from each face's sample and counts the map's edges it crosses. Hole
// faces are tested by their own samples too.
int PS_PolyMapKeepInside(PsPolyMap* m, int nonzero) {
    if (m->state != 2) return 1;
    std::vector<PlyFace> kept;
    for (PlyFace& f : m->faces) {
        const double px = f.sample[0], py = f.sample[1];
        int winding = 0, crossings = 0;
        for (const PlyEdge& e : m->edges) {
            double y0 = e.y0, y1 = e.y1;
            // An end level with the ray is ambiguous, so the whole edge is lifted by the
            // tolerance.
            if (near(y0, py) || near(y1, py)) {
                y0 += kEps;
                y1 += kEps;
            }
            if (near(y0, y1)) continue;
            if ((y0 > py) == (y1 > py)) continue;
            const double x = e.x0 + (py - y0) * (e.x1 - e.x0) / (y1 - y0);
            if (x <= px) continue;
            ++crossings;
            // Rising edges count +1 and falling ones -1. Inside two nested squares, both
            // counter-clockwise, winding is 2 and crossings is 2: kept by the nonzero rule,
            // dropped by even-odd.
            winding += y1 > y0 ? 1 : -1;
        }
        const bool inside = nonzero ? winding != 0 : (crossings & 1) != 0;
        if (inside) kept.push_back(std::move(f));
    }
    m->faces.swap(kept);
    return 0;
}

// Keeps a face when its sample lies in some face of other. The other map must already be traced,
// or it has no faces and everything is dropped. Its hole faces, while present, match as the area
// inside their loops.
int PS_PolyMapIntersect(PsPolyMap* m, const PsPolyMap* other) {
    if (m->state != 2) return 1;
    std::vector<PlyFace> kept;
    for (PlyFace& f : m->faces) {
        bool in = false;
        for (const PlyFace& o : other->faces)
            if (insideFace(other, o, f.sample[0], f.sample[1])) {
                in = true;
                break;
            }
        if (in) kept.push_back(std::move(f));
    }
    m->faces.swap(kept);
    return 0;
}

// Estimates the pairwise work of the filter and merge steps, in double so the products cannot
// overflow. 2000 faces with 60000 edges give 1.2e8 and count as too heavy.
int PS_PolyMapTooHeavy(const PsPolyMap* m) {
    const double f = double(m->faces.size()), e = double(m->edges.size());
    return f * e > 1e8 || f * f > 1e8 ? 1 : 0;
}

// Before tracing the answer is 1, although PS_PolyMapFaceLoops returns null in that state.
int32_t PS_PolyMapFaceCount(const PsPolyMap* m) { return m->state == 2 ? int32_t(m->faces.size()) : 1; }

// Returns one list per loop, outer boundary first and merged holes after it. The caller owns the
// chain and releases it with PS_FreePointList.
PsPointList* PS_PolyMapFaceLoops(const PsPolyMap* m, int32_t face) {
    if (m->state != 2 || face < 0 || size_t(face) >= m->faces.size()) return nullptr;
    const PlyFace& f = m->faces[size_t(face)];
    PsPointList* head = nullptr;
    PsPointList* tail = nullptr;
    for (size_t l = 0; l + 1 < f.loopStarts.size(); ++l) {
        auto* pl = new PsPointList;
        for (int32_t k = f.loopStarts[l]; k < f.loopStarts[l + 1]; ++k) {
            const PlyEdge& e = m->edges[size_t(f.edges[size_t(k)])];
            const bool back = f.backward[size_t(k)];
            // The first edge supplies its start as well as its end, so four edges give five
            // points, the last repeating the first, as PS_PolyMapAddPolygon expects.
            if (k == f.loopStarts[l]) PS_PointListAdd(pl, back ? e.x1 : e.x0, back ? e.y1 : e.y0);
            PS_PointListAdd(pl, back ? e.x0 : e.x1, back ? e.y0 : e.y1);
        }
        if (tail) tail->next = pl;
        else head = pl;
        tail = pl;
    }
    return head;
}
