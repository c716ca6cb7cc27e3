/*
 * Collects the elements of one B-spline curve or surface as the read loop hands them over, then
 * evaluates it into polylines on the page. A header opens a group frame (27 for a curve, 24 for a
 * surface) and refills the matching global, and the knot, pole and weight elements that follow add
 * to it. The last pole element starts the evaluation of a plain spline, the last weight element
 * that of a rational one. The evaluation picks a knot vector, samples parameters, blends the poles
 * through dgn_Basis, truncates the points, transforms them and draws them into the group.
 * splineDeliver then takes the group out of its frame and gives it to the enclosing complex or the
 * file's group.
 */
#include "dgnbspline.h"

#include "dgncells.h"
#include "dgndraw.h"
#include "imgdraw.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/rmm.h"

#include <math.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr double kFraction = 4.656612875245797e-10;  // 1 / (2^31 - 1)
// Just below 1, because dgn_Basis looks for a half-open span: at exactly 1 no span of a clamped
// vector holds the parameter, and the end point would come out as the origin.
constexpr double kLastParameter = 0.99999999;
constexpr int64_t kGridPoints = 1000000;

// The stored order is the order less 2; bit 6 announces weights, bit 7 closes the curve.
int32_t splineOrder(uint8_t flags) { return (flags & 15) + 2; }
// Flags 0xC2 read as order 4, rational and closed. The order can be 2 to 17, which the arrays of
// 18 doubles in the basis code rely on.
bool rationalOf(uint8_t flags) { return (flags & 0x40) != 0; }
bool closedOf(uint8_t flags) { return (flags & 0x80) != 0; }

// The curve being collected. `open` holds from its header until it is evaluated, and elements that
// come while it is false are left alone. `announced` is the header's pole count: it sets how
// finely the curve is sampled, not how many poles are kept.
struct Curve {
    bool open = false;
    int32_t order = 2, announced = 0, knotCount = 0, level = 0;
    bool rational = false, closed = false, haveKnots = false, havePoles = false, haveWeights = false;
    std::vector<double> knots, weights;
    std::vector<DgnPoint> poles;
    int32_t words = 0, elements = 0;  // what the curve consumed, for its owners' counts
};

// The surface being collected. Index 0 of the pairs is u and index 1 is v; `rows` holds one row of
// u poles for each v, and `weights` runs parallel to it. knots[0] takes the knots of both
// directions in one run until evaluateSurface splits them.
struct Surface {
    bool open = false;
    int32_t order[2] = {2, 2}, poles[2] = {0, 0}, knotCount[2] = {0, 0}, rules[2] = {0, 0}, level = 0;
    bool rational = false, closed[2] = {};
    std::vector<double> knots[2];
    bool haveKnots = false;
    std::vector<std::vector<DgnPoint>> rows;
    std::vector<std::vector<double>> weights;
    int32_t words = 0, elements = 0;
};

// Kept between calls, as header, knots, poles and weights each arrive in a call of their own.
// There is one of each, so a new header replaces what the one before it left.
Curve g_curve;
Surface g_surface;
bool g_pendingClosed = false, g_pending = false;

// Used for knots and weights alike: 2147483647 becomes 1.0 and 1073741824 about 0.5.
std::vector<double> splineFractions(const std::vector<int32_t>& v) {
    std::vector<double> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i] * kFraction;
    return out;
}

// Cuts toward zero, so -2.7 gives -2. NaN gives 0 and values out of range stop at the limits,
// since casting those to int32_t is undefined.
int32_t splineTruncate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The knot vector of a direction: given knots when they fit what order and poles need, else
// uniform.
std::vector<double> knotVector(const std::vector<double>& given, bool have, int32_t k, int32_t poles, bool closed) {
    const int32_t n = poles + k;
    if (have) {
        // A closed curve carries one clamp knot less at each end, so its file knots must be two
        // more. With order 4 and 7 poles the vector has 11 knots: 3 given ones fit an open curve
        // (3 + 2 * 4), 5 a closed one (5 + 2 * 3).
        const int32_t clamp = closed ? k - 1 : k;
        if (static_cast<int32_t>(given.size()) + 2 * clamp == n) return dgn_GivenKnots(given, k, closed);
    }
    return dgn_UniformKnots(n, k);
}

OBJ_Object* splineView() {
    OBJ_Object* layer = dgn_State().layer;
    return layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
}

// The curve's or surface's group leaves its frame and goes where a finished complex goes; its
// owners count what it consumed.
void splineDeliver(int32_t level, int32_t words, int32_t elements) {
    DgnFileState& s = dgn_State();
    // Detached before anything else, so that the depth and type asked for below are those of the
    // enclosing complex and not of the spline's own frame.
    EEL_OBJECT* g = dgn_DetachComplex();
    if (!g) return;
    const int32_t l = s.levelOverride ? s.levelOverride : level;
    dgn_SetMemberLevels(splineView(), g, l);
    // The level can come straight from the element or the override, so it is checked before it
    // indexes the table.
    if (l >= 0 && l < kDgnLevelIndexes) s.levelUsed[l] = true;
    EEL_CalcGroupMer(nullptr, g);
    if (dgn_ComplexDepth() > 0) {
        const int32_t outer = dgn_ComplexType();
        // These owners count members, the others count words. The group stands for the header, and
        // each further element consumed is then counted by itself: a curve of header, knots and
        // poles adds the group and two more. The loop asks for depth and type again before each
        // count, so it stops once this owner is no longer on top.
        const bool members = outer == 12 || outer == 14 || outer == 18 || outer == 19;
        s.elementWords = members ? 1 : words;
        dgn_AddToComplex(g);
        if (members)
            for (int32_t i = 0; i < elements && dgn_ComplexDepth() > 0 && dgn_ComplexType() == outer; ++i)
                dgn_CountMember();
        s.elementWords = 0;
        return;
    }
    // With no file group to take it the finished group has no owner, so it is destroyed here.
    if (!s.group) {
        dgn_DestroyDrawn(g);
        return;
    }
    EEL_AppendObject(s.group, g);
    EEL_ExpandMer(&s.group->u.group.mer, &g->u.group.mer);
}

// For any routine but the full 3D one, z goes into the transform as 0, whatever the element held.
std::vector<DgnPoint> splinePage(const std::vector<DgnPoint>& p, const DgnDrawContext& c) {
    const bool d3 = c.routine == DgnDrawContext::kFull3D;
    std::vector<DgnPoint> out;
    out.reserve(p.size());
    for (const DgnPoint& q : p) out.push_back(dgn_TransformPoint(c, q.x, q.y, d3 ? q.z : 0));
    return out;
}

void evaluateCurve(DgnDrawContext* c) {
    Curve& v = g_curve;
    if (!v.open || dgn_ComplexType() != 27) return;
    // Cleared before the work, so that a later pole or weight element cannot evaluate the same
    // curve again.
    v.open = false;
    std::vector<DgnPoint> poles = v.poles;
    const int32_t k = std::clamp(v.order, 2, 17);
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    const int32_t m0 = static_cast<int32_t>(poles.size());
    // Outside 3D, a closed curve with few poles gets its first k - 1 poles once more at the end.
    // Order 4 with 5 poles meets 4 >= 4 and grows to 8 poles; with only 2 poles both are repeated,
    // which gives the 4 that the order needs.
    if (!d3 && v.closed && k >= m0 - 1)
        for (int32_t i = 0; i < k - 1 && i < m0; ++i) poles.push_back(poles[static_cast<size_t>(i)]);
    const int32_t m = static_cast<int32_t>(poles.size());
    // No knot span exists with fewer poles than the order, so the frame is closed and no curve is
    // drawn.
    if (m < k) {
        dgn_CloseComplex(false);
        return;
    }
    std::vector<double> weights;
    if (v.rational) {
        weights = v.weights;
        // dgn_CurvePoint reads a weight for every pole without checking, so the list is brought to
        // the pole count, missing ones as 1.
        weights.resize(static_cast<size_t>(m), 1.0);
    }
    const std::vector<double> knots = knotVector(v.knots, v.haveKnots, k, m, v.closed);
    const std::vector<double> t = dgn_CurveParameters(knots, k, m, std::max(v.announced, m0), v.closed);
    std::vector<DgnPoint> points;
    points.reserve(t.size());
    for (double u : t) points.push_back(dgn_CurvePoint(poles, weights, knots, k, u));
    const std::vector<DgnPoint> page = splinePage(points, *c);
    if (!page.empty()) dgn_PlacePoints3D(page.data(), static_cast<int32_t>(page.size()), c);
    splineDeliver(v.level, v.words, v.elements);
}

// Parameters of one surface direction: `count` steps on [0, 1] within the usable knots.
std::vector<double> surfaceParameters(const std::vector<double>& knots, int32_t k, int32_t poles, int32_t count,
                                      bool closed) {
    std::vector<double> out;
    // A count below 2 would divide by zero at count - 1, and the knots read below need the full
    // vector. The empty result leaves no points in this direction.
    if (count < 2 || knots.size() < static_cast<size_t>(poles + k)) return out;
    const double lo = knots[static_cast<size_t>(k - 1)], hi = knots[static_cast<size_t>(poles)];
    int32_t first = -1, last = -1;
    for (int32_t j = 0; j < count; ++j) {
        const double p = static_cast<double>(j) / (count - 1);
        if (first < 0 && p >= lo) first = j;
        if (p <= hi) last = j;
    }
    if (first < 0 || last < first) return out;
    for (int32_t j = first; j < last; ++j) out.push_back(static_cast<double>(j) / (count - 1));
    // The last step is replaced rather than kept. An open direction ends just short of 1; a closed
    // one returns to its first parameter, so the line meets its own start. With 11 steps over the
    // whole of [0, 1] an open direction gives 0, 0.1 up to 0.9, then 0.99999999.
    out.push_back(closed ? static_cast<double>(first) / (count - 1) : kLastParameter);
    return out;
}

// Draws every rs-th row and every cs-th column of the net, where `b` is the wanted number of rows
// and `a` that of columns.
void drawRuleLines(const std::vector<std::vector<DgnPoint>>& grid, int32_t a, int32_t b, DgnDrawContext* c) {
    const int32_t r = static_cast<int32_t>(grid.size());
    if (r == 0) return;
    const int32_t cols = static_cast<int32_t>(grid[0].size());
    // 21 rows and 3 wanted lines give a step of 10: rows 0, 10 and 20. The floor of 1 matters when
    // more lines are wanted than there are rows, as a step of 0 would never end the loop.
    const int32_t rs = b < 2 ? 1 : std::max(1, (r - 1) / (b - 1));
    for (int32_t i = 0; i < r; i += rs)
        dgn_PlacePoints3D(grid[static_cast<size_t>(i)].data(), cols, c);
    if (b <= 0) return;
    const int32_t cs = a < 2 ? 1 : std::max(1, (cols - 1) / (a - 1));
    // A column is not contiguous in the grid, so it is gathered here before it is passed on as an
    // array.
    std::vector<DgnPoint> column(static_cast<size_t>(r));
    for (int32_t j = 0; j < cols; j += cs) {
        for (int32_t i = 0; i < r; ++i) column[static_cast<size_t>(i)] = grid[static_cast<size_t>(i)][static_cast<size_t>(j)];
        dgn_PlacePoints3D(column.data(), r, c);
    }
}

void evaluateSurface(DgnDrawContext* c) {
    Surface& v = g_surface;
    if (!v.open || dgn_ComplexType() != 24) return;
    v.open = false;
    const int32_t ku = std::clamp(v.order[0], 2, 17), kv = std::clamp(v.order[1], 2, 17);
    const int32_t mu = v.rows.empty() ? 0 : static_cast<int32_t>(v.rows[0].size());
    const int32_t mv = static_cast<int32_t>(v.rows.size());
    // The net has to be rectangular: one row of another length drops the whole surface.
    for (const auto& row : v.rows)
        if (static_cast<int32_t>(row.size()) != mu) {
            dgn_CloseComplex(false);
            return;
        }
    if (mu < ku || mv < kv) {
        dgn_CloseComplex(false);
        return;
    }
    // The given knots of both directions share one element: u's first.
    std::vector<double> given[2];
    if (v.haveKnots) {
        // Bounded by what arrived, so the split stays inside the vector. What is left goes to v,
        // and a wrong total then fails the fit in knotVector, which falls back to uniform knots.
        const size_t nu = std::min(v.knots[0].size(), static_cast<size_t>(v.knotCount[0]));
        given[0].assign(v.knots[0].begin(), v.knots[0].begin() + static_cast<std::ptrdiff_t>(nu));
        given[1].assign(v.knots[0].begin() + static_cast<std::ptrdiff_t>(nu), v.knots[0].end());
    }
    const std::vector<double> knotsU = knotVector(given[0], v.haveKnots && v.knotCount[0] > 0, ku, mu, v.closed[0]);
    const std::vector<double> knotsV = knotVector(given[1], v.haveKnots && v.knotCount[1] > 0, kv, mv, v.closed[1]);
    // Ten steps between neighbouring rule lines: 3 rules give 21 points, or 22 when closed. None
    // or one give 11.
    auto count = [](int32_t rules, bool closed) {
        int32_t n = rules <= 1 ? 11 : 10 * rules - 9;
        if (closed && rules >= 2) ++n;
        return std::min(n, kDgnSplinePoints);
    };
    // The counts are crossed on purpose of the drawing: points along u are the grid's columns,
    // whose number drawRuleLines takes from rules[1]. Both places must keep the same pairing, or
    // the step between lines no longer fits the net.
    int32_t nu = count(v.rules[1], v.closed[0]), nv = count(v.rules[0], v.closed[1]);
    // A net of at most a million points, however many rule lines the file asks for.
    while (int64_t{nu} * nv > kGridPoints) (nu > nv ? nu : nv) /= 2;
    const std::vector<double> tu = surfaceParameters(knotsU, ku, mu, nu, v.closed[0]);
    const std::vector<double> tv = surfaceParameters(knotsV, kv, mv, nv, v.closed[1]);
    std::vector<std::vector<DgnPoint>> grid;
    std::vector<double> bu(static_cast<size_t>(ku)), bv(static_cast<size_t>(kv));
    for (double t : tv) {
        // v is fixed along a row, so its basis is computed once here and only u's in the inner
        // loop.
        const int32_t jv = dgn_Basis(knotsV, kv, t, bv.data());
        std::vector<DgnPoint> row;
        for (double s : tu) {
            const int32_t ju = dgn_Basis(knotsU, ku, s, bu.data());
            double x = 0, y = 0, z = 0, w = 0;
            if (ju >= 0 && jv >= 0)
                for (int32_t a = 0; a < kv; ++a)
                    for (int32_t b = 0; b < ku; ++b) {
                        const size_t ri = static_cast<size_t>(jv + a), ci = static_cast<size_t>(ju + b);
                        if (ri >= v.rows.size() || ci >= v.rows[ri].size()) continue;
                        double f = bv[static_cast<size_t>(a)] * bu[static_cast<size_t>(b)];
                        // A row or pole without a stored weight keeps weight 1.
                        if (v.rational && ri < v.weights.size() && ci < v.weights[ri].size()) f *= v.weights[ri][ci];
                        const DgnPoint& p = v.rows[ri][ci];
                        x += f * p.x;
                        y += f * p.y;
                        z += f * p.z;
                        w += f;
                    }
            // Only rational surfaces divide: plain basis values already sum to 1. A weight sum of
            // 0 leaves the point undivided.
            if (v.rational && w != 0) {
                x /= w;
                y /= w;
                z /= w;
            }
            row.push_back({splineTruncate(x), splineTruncate(y), splineTruncate(z)});
        }
        grid.push_back(splinePage(row, *c));
    }
    drawRuleLines(grid, v.rules[1], v.rules[0], c);
    splineDeliver(v.level, v.words, v.elements);
}

// Words and elements the open curve or surface consumed.
void splineConsume(int32_t* words, int32_t* elements) {
    DgnFileState& s = dgn_State();
    *words += s.elementWords;
    ++*elements;
    // The words have moved into the spline's own tally. Left in the shared state they could be
    // counted a second time when splineDeliver reports the total.
    s.elementWords = 0;
}

}  // namespace

std::vector<double> dgn_UniformKnots(int32_t n, int32_t k) {
    std::vector<double> t(static_cast<size_t>(std::max(n, 0)));
    // The number of equal spans between the clamped ends. 11 knots of order 4 have 4: four zeros,
    // then 0.25, 0.5 and 0.75, then four ones.
    const int32_t inner = n - 2 * k + 1;
    for (int32_t i = 0; i < n; ++i) {
        if (i < k) t[static_cast<size_t>(i)] = 0.0;
        else if (i >= n - k) t[static_cast<size_t>(i)] = 1.0;
        else t[static_cast<size_t>(i)] = inner > 0 ? static_cast<double>(i - k + 1) / inner : 0.0;
    }
    return t;
}

std::vector<double> dgn_GivenKnots(const std::vector<double>& inner, int32_t k, bool closed) {
    // One inner knot 0.5 at order 4 becomes four zeros, 0.5 and four ones when open, but three at
    // each end when closed.
    const int32_t clamp = closed ? k - 1 : k;
    std::vector<double> t(static_cast<size_t>(clamp), 0.0);
    t.insert(t.end(), inner.begin(), inner.end());
    t.insert(t.end(), static_cast<size_t>(clamp), 1.0);
    return t;
}

// Fills `values` with the k basis values that are not trivially zero at `u` and returns the index
// of the pole the first one belongs to. It returns -1, with `values` untouched, when no span holds
// u. `values` needs room for k entries, and k must not pass 18, the size of the work row.
int32_t dgn_Basis(const std::vector<double>& t, int32_t k, double u, double* values) {
    const int32_t n = static_cast<int32_t>(t.size());
    const int32_t m = n - k;  // poles
    if (k < 1 || m < 1) return -1;
    // The span [t_mu, t_mu+1) that holds u, within the poles' knots.
    int32_t mu = -1;
    // A binary search over the spans k - 1 to m - 1. Empty spans between repeated knots fail one
    // of the two tests, so the span found has a length above 0. With knots 0, 0, 0, 0, 0.25, 0.5,
    // 0.75, 1, 1, 1, 1 and order 4, u = 0.3 lies in span 4, and the result is pole 1.
    for (int32_t lo = k - 1, hi = m - 1; lo <= hi;) {
        const int32_t mid = (lo + hi) / 2;
        if (u < t[static_cast<size_t>(mid)]) hi = mid - 1;
        else if (u >= t[static_cast<size_t>(mid) + 1]) lo = mid + 1;
        else {
            mu = mid;
            break;
        }
    }
    if (mu < 0) return -1;
    // The triangle: row r holds N_(mu-r+1 .. mu), order r.
    double row[18] = {};
    row[k - 1] = 1.0;  // N_mu of order 1 at slot k - 1
    for (int32_t r = 2; r <= k; ++r) {
        // Upward, because slot s is overwritten in place and still needs slot s + 1 from the order
        // before.
        for (int32_t s = k - r; s < k; ++s) {
            // Since mu lies between k - 1 and m - 1, i never drops below 0 and i + r never passes
            // the last knot.
            const int32_t i = mu - (k - 1) + s;  // basis index of slot s
            double v = 0;
            const double d1 = t[static_cast<size_t>(i + r - 1)] - t[static_cast<size_t>(i)];
            // A zero difference comes from repeated knots, and its term counts as 0 instead of
            // dividing. For knots 0, 0, 1, 1, order 2 and u = 0.25 the row ends as 0.75 and 0.25.
            if (d1 != 0) v += (u - t[static_cast<size_t>(i)]) / d1 * row[s];
            const double d2 = t[static_cast<size_t>(i + r)] - t[static_cast<size_t>(i + 1)];
            if (d2 != 0 && s + 1 < k) v += (t[static_cast<size_t>(i + r)] - u) / d2 * row[s + 1];
            row[s] = v;
        }
    }
    for (int32_t s = 0; s < k; ++s) values[s] = row[s];
    return mu - (k - 1);
}

DgnPoint dgn_CurvePoint(const std::vector<DgnPoint>& poles, const std::vector<double>& weights,
                        const std::vector<double>& knots, int32_t k, double u) {
    double b[18] = {};
    const int32_t first = dgn_Basis(knots, k, u, b);
    // A parameter outside the spans gives the origin, so callers keep to those of
    // dgn_CurveParameters.
    if (first < 0) return {};
    double x = 0, y = 0, z = 0, w = 0;
    for (int32_t s = 0; s < k; ++s) {
        const size_t i = static_cast<size_t>(first + s);
        if (i >= poles.size()) continue;
        // `weights` is either empty, for a plain curve, or at least as long as `poles`.
        const double f = b[s] * (weights.empty() ? 1.0 : weights[i]);
        x += f * poles[i].x;
        y += f * poles[i].y;
        z += f * poles[i].z;
        w += f;
    }
    if (!weights.empty() && w != 0) {
        x /= w;
        y /= w;
        z /= w;
    }
    return {splineTruncate(x), splineTruncate(y), splineTruncate(z)};
}

std::vector<double> dgn_CurveParameters(const std::vector<double>& knots, int32_t k, int32_t m, int32_t announced,
                                        bool closed) {
    std::vector<double> out;
    // Ten samples for each announced pole, at least 2 so that S - 1 below is not zero, and capped
    // however many poles the file claims.
    const int32_t S = std::clamp(announced * 10, 2, kDgnSplinePoints);
    if (knots.size() < static_cast<size_t>(m + 1) || k < 1) return out;
    const double lo = knots[static_cast<size_t>(k - 1)], hi = knots[static_cast<size_t>(m)];
    int32_t first = -1, last = -1;
    for (int32_t j = 0; j < S; ++j) {
        const double p = static_cast<double>(j) / S;
        if (first < 0 && p >= lo) first = j;
        if (p <= hi) last = j;
    }
    // No sample falls between the usable knots: the list stays empty and the curve has no points.
    if (first < 0 || last < first) return out;
    const int32_t used = last - first + 1;
    for (int32_t j = 0; j + 1 < used; ++j) out.push_back(static_cast<double>(first + j) / (S - 1));
    // Takes the place of the last sample. With S at 40 and knots clamped to 0 and 1, an open curve
    // gives 0/39 to 38/39 and then 0.99999999, while a closed one ends on its first parameter
    // again.
    out.push_back(closed ? static_cast<double>(first) / (S - 1) : kLastParameter);
    return out;
}

// Forgets a spline whose elements never all came. The group and frame its header opened are not
// touched here.
void dgn_ResetSplines() {
    g_curve = Curve();
    g_surface = Surface();
    g_pending = g_pendingClosed = false;
}

int32_t dgn_DrawSplineCurveHeader(DgnElement* e, DgnDrawContext*, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e) return 0;
    g_pending = true;
    g_pendingClosed = closedOf(e->flagsU);
    Curve v;
    v.order = splineOrder(e->flagsU);
    v.announced = e->polesU;
    v.knotCount = e->knotsU;
    v.rational = rationalOf(e->flagsU);
    v.closed = closedOf(e->flagsU);
    // An override other than 0 takes the place of the element's own level.
    v.level = s.levelOverride ? s.levelOverride : e->h.level;
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return 0;
    RMM_ChownName(g, __FILE__, __LINE__);
    EEL_SetGroupFlags(g, 14);
    // Its frame ends when the curve is drawn, or early with the next element that is no component.
    if (!dgn_PushComplex(27, g, INT32_MAX, 0, -19)) {
        // The frame did not take the group, so it is still owned here.
        dgn_DestroyDrawn(g);
        return 0;
    }
    // Set only once the frame exists, as the later elements test both this flag and the frame's
    // type.
    v.open = true;
    // The header's words belong to the total that the owner is told at delivery.
    splineConsume(&v.words, &v.elements);
    v.elements = 0;  // the header counts as the owner's member itself
    g_curve = std::move(v);
    return 0;
}

int32_t dgn_DrawSplineSurfaceHeader(DgnElement* e, DgnDrawContext*, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e) return 0;
    g_pending = true;
    g_pendingClosed = closedOf(e->flagsU) || closedOf(e->flagsV);
    Surface v;
    v.order[0] = splineOrder(e->flagsU);
    v.order[1] = splineOrder(e->flagsV);
    // poles[1] is the number of pole rows to wait for: the surface is evaluated when that many
    // have come.
    v.poles[0] = e->polesU;
    v.poles[1] = e->polesV;
    v.knotCount[0] = e->knotsU;
    v.knotCount[1] = e->knotsV;
    v.rules[0] = e->rulesU;
    v.rules[1] = e->rulesV;
    v.rational = rationalOf(e->flagsU);
    v.closed[0] = closedOf(e->flagsU);
    v.closed[1] = closedOf(e->flagsV);
    v.level = s.levelOverride ? s.levelOverride : e->h.level;
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return 0;
    RMM_ChownName(g, __FILE__, __LINE__);
    EEL_SetGroupFlags(g, 14);
    if (!dgn_PushComplex(24, g, INT32_MAX, 0, -19)) {
        dgn_DestroyDrawn(g);
        return 0;
    }
    v.open = true;
    splineConsume(&v.words, &v.elements);
    v.elements = 0;
    g_surface = std::move(v);
    return 0;
}

int32_t dgn_DrawSplineKnots(DgnElement* e, DgnDrawContext*, int32_t) {
    if (!e) return 0;
    // The frame on top decides which spline the knots belong to; under any other they are dropped.
    const int32_t open = dgn_ComplexType();
    if (open == 27 && g_curve.open) {
        g_curve.knots = splineFractions(e->values);
        // Knots beyond the announced number are cut. Too few are kept as they are, and the fit
        // test in knotVector then decides whether they serve.
        if (static_cast<int32_t>(g_curve.knots.size()) > g_curve.knotCount)
            g_curve.knots.resize(static_cast<size_t>(std::max(g_curve.knotCount, 0)));
        g_curve.haveKnots = g_curve.knotCount > 0;
        splineConsume(&g_curve.words, &g_curve.elements);
    } else if (open == 24 && g_surface.open) {
        // A second knot element replaces the first rather than adding to it.
        g_surface.knots[0] = splineFractions(e->values);
        g_surface.haveKnots = true;
        splineConsume(&g_surface.words, &g_surface.elements);
    }
    return 0;
}

int32_t dgn_DrawSplinePoles(DgnElement* e, DgnDrawContext* c, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e || !c) return 0;
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    const int32_t open = dgn_ComplexType();
    if (dgn_ComplexDepth() == 0) {
        // A pole element on its own: its control polygon.
        const std::vector<DgnPoint> page = splinePage(e->points, *c);
        if (!page.empty()) dgn_PlacePolygon(page.data(), static_cast<int32_t>(page.size()), c);
        g_pending = false;
        return 0;
    }
    if (open == 24 && g_surface.open) {
        Surface& v = g_surface;
        // One element is one row. Rows past the announced number are not stored but still count as
        // consumed, and at least one is taken even when 0 is announced.
        if (static_cast<int32_t>(v.rows.size()) < std::max(v.poles[1], 1)) v.rows.push_back(e->points);
        splineConsume(&v.words, &v.elements);
        // A rational surface waits for the weights of its last row, which follow in another
        // element.
        if (!v.rational && static_cast<int32_t>(v.rows.size()) >= v.poles[1]) evaluateSurface(c);
        return 0;
    }
    if (open == 27 && g_curve.open) {
        g_curve.poles = e->points;
        g_curve.havePoles = true;
        splineConsume(&g_curve.words, &g_curve.elements);
        // For a rational curve the weight element starts the drawing instead.
        if (!g_curve.rational) evaluateCurve(c);
        return 0;
    }
    // Poles inside another kind of complex are ignored.
    (void)d3;
    (void)s;
    return 0;
}

int32_t dgn_DrawSplineWeights(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    const int32_t open = dgn_ComplexType();
    if (open == 24 && g_surface.open && !g_surface.rows.empty()) {
        Surface& v = g_surface;
        // Weights belong to the row read last. Sizing the list to the rows first keeps the two
        // aligned, and a row that had no weights stays empty and counts as weight 1.
        v.weights.resize(v.rows.size());
        v.weights.back() = splineFractions(e->values);
        splineConsume(&v.words, &v.elements);
        if (static_cast<int32_t>(v.rows.size()) >= v.poles[1]) evaluateSurface(c);
    } else if (open == 27 && g_curve.open) {
        g_curve.weights = splineFractions(e->values);
        g_curve.haveWeights = true;
        splineConsume(&g_curve.words, &g_curve.elements);
        // Without poles there is nothing to weigh yet, so the weights are only stored.
        if (g_curve.havePoles) evaluateCurve(c);
    }
    return 0;
}

int32_t dgn_DrawSplineBoundary(DgnElement*, DgnDrawContext*, int32_t) {
    // Boundaries are read but take no part: nothing is trimmed.
    if (dgn_ComplexType() == 24 && g_surface.open) splineConsume(&g_surface.words, &g_surface.elements);
    return 0;
}
