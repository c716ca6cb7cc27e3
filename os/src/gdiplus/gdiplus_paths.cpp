// Paths and the drawing calls: figures, lines, curves and shapes stroked and filled, and the clip.
#include "gdiplus_internal.h"

namespace os::gdiplus {

// The points of an arc on the ellipse of a rectangle; false for
// a rectangle or angles that are not finite.
static bool ArcPoints(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep, std::vector<PointF>* out,
                      Figure::Curve* curve = nullptr) {
    // Checked before anything is written, so a false return leaves out and curve as they were.
    if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h) || !Finite(start) || !Finite(sweep)) return false;
    // A negative size spans the same ellipse from the other side: x = 10 with w = -4 gives the
    // centre 8 and the radius 2.
    double rx = std::fabs(w) / 2, ry = std::fabs(h) / 2, cx = double(x) + w / 2.0, cy = double(y) + h / 2.0;
    // More than one turn would only retrace the ellipse, so a sweep of 450 becomes 360; the sign,
    // and with it the direction, is kept.
    double turn = std::clamp(double(sweep), -360.0, 360.0);
    if (curve && rx > 0 && ry > 0) {
        // The angles are polar, on the ellipse; cairo's arc of the unit circle scaled by
        // the radii takes parametric ones, the same number of turns round.
        auto param = [&](double degrees) {
            double a = degrees * M_PI / 180;
            return std::atan2(rx * std::sin(a), ry * std::cos(a));
        };
        // The start is reduced to within one turn first, so that a huge angle does not lose
        // precision in the sine and cosine.
        double from = std::fmod(double(start), 360.0), t0 = param(from), t1 = param(from + turn);
        double want = turn * M_PI / 180, dt = t1 - t0;
        // atan2 yields angles within one turn only, so t1 - t0 can be whole turns short. The
        // nearest number of turns is added back: a full ellipse has dt near 0 and want = 2π, which
        // rounds to one turn and makes dt 2π.
        dt += 2 * M_PI * std::round((want - dt) / (2 * M_PI));
        *curve = Figure::Curve{true, !out->empty(), cx, cy, rx, ry, t0, dt};
    }
    // Chords that stray at most a fiftieth of a unit from the curve.
    double r = std::max(rx, ry), step = r > 0.01 ? 2 * std::acos(std::max(-1.0, 1 - 0.02 / r)) : M_PI / 2;
    // So large a radius that no angle is small enough: the most chords.
    const double chords = step > 0 ? std::ceil(std::fabs(turn) * M_PI / 180 / step) : turn != 0 ? 8192.0 : 1.0;
    // A chord of angle step lies r * (1 - cos(step / 2)) from the arc, which the acos above sets
    // to 0.02. With r = 100 the step is about 0.04 radians, and a full turn takes 158 chords. The
    // clamp also comes before the cast, so that int never receives a value out of its range.
    int n = int(std::clamp(chords, 1.0, 8192.0));
    // At least one chord for 45 degrees, so that a tiny ellipse stays round: a full turn has 8
    // chords or more, even where the step of a quarter turn asks for 4.
    n = std::max(n, int(std::ceil(std::fabs(turn) / 45)));
    double first = std::fmod(double(start), 360.0);
    out->reserve(out->size() + size_t(n) + 1);
    // Both ends are included, giving n + 1 points; on a full turn the last point falls on the
    // first again.
    for (int i = 0; i <= n; ++i) {
        double t = (first + turn * i / n) * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
        double px, py;
        if (rx > 0 && ry > 0) {
            // The point where the ray at angle t meets the ellipse.
            double r = rx * ry / std::sqrt(ry * ry * c * c + rx * rx * s * s);
            px = cx + r * c;
            py = cy + r * s;
        } else {
            // With a zero radius the formula above gives 0, or 0/0 where the ray runs along the
            // flat axis. This form traces the line, or the single point, that the ellipse has
            // shrunk to.
            px = cx + rx * c;
            py = cy + ry * s;
        }
        out->push_back({REAL(px), REAL(py)});
    }
    return true;
}

// ---- paths ----
Status GdipCreatePath(FillMode mode, GpPath** path) {
    if (!path || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
    *path = Make<GpPath>();
    if (!*path) return OutOfMemory;
    (*path)->mode = mode;
    return Ok;
}
Status GdipDeletePath(GpPath* path) {
    if (!path) return InvalidParameter;
    Drop(path);
    return Ok;
}
Status GdipSetPathFillMode(GpPath* path, FillMode mode) {
    if (!path || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
    path->mode = mode;
    return Ok;
}
Status GdipGetPathFillMode(GpPath* path, FillMode* mode) {
    if (!path || !mode) return InvalidParameter;
    *mode = path->mode;
    return Ok;
}
Status GdipStartPathFigure(GpPath* path) {
    if (!path) return InvalidParameter;
    // Only a flag is set; the figure itself is made when points arrive, so repeated calls leave no
    // empty figures behind.
    path->startNew = true;
    return Ok;
}
Status GdipClosePathFigure(GpPath* path) {
    if (!path) return InvalidParameter;
    // With startNew set the last figure has already been ended, so a second close, or a close
    // straight after GdipStartPathFigure, leaves it as it is.
    if (!path->figures.empty() && !path->startNew) path->figures.back().closed = true;
    path->startNew = true;
    return Ok;
}
Status GdipAddPathLine2(GpPath* path, const PointF* points, int count) {
    if (!path || !points || count <= 0) return InvalidParameter;
    // The points are all checked before the path is touched, so a rejected call does not leave
    // half a line or an empty figure.
    for (int i = 0; i < count; ++i)
        if (!Finite(points[i].X) || !Finite(points[i].Y)) return InvalidParameter;
    // The back() below needs a figure to exist, so startNew has to be true for as long as the path
    // has none. Code that empties or replaces the figures must keep to this.
    if (path->startNew) {
        path->figures.emplace_back();
        path->startNew = false;
    }
    auto& pts = path->figures.back().points;
    // A line continues its figure; a start on the last point is not repeated.
    int from = !pts.empty() && pts.back().X == points[0].X && pts.back().Y == points[0].Y ? 1 : 0;
    // Adding (0,0)-(5,0) and then (5,0)-(5,5) leaves three points, not four. A single point equal
    // to the last one adds nothing.
    pts.insert(pts.end(), points + from, points + count);
    return Ok;
}
Status GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
    PointF p[2] = {{x1, y1}, {x2, y2}};
    return GdipAddPathLine2(path, p, 2);
}
Status GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep) {
    std::vector<PointF> pts;
    if (!path || !ArcPoints(x, y, width, height, start, sweep, &pts)) return InvalidParameter;
    // An arc is added as a run of chords, so it joins the open figure with a straight line from
    // that figure's last point. No curve is requested from ArcPoints, since the figure may hold
    // other points besides the arc.
    return GdipAddPathLine2(path, pts.data(), int(pts.size()));
}
Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height) {
    std::vector<PointF> pts;
    Figure::Curve curve;
    if (!path || !ArcPoints(x, y, width, height, 0, 360, &pts, &curve)) return InvalidParameter;
    // An ellipse is a figure of its own: it does not continue an open one, and startNew is set
    // afterwards so that later lines do not run on from it.
    path->figures.emplace_back();
    path->figures.back().points = std::move(pts);
    path->figures.back().closed = true;
    path->figures.back().curve = curve;
    path->startNew = true;
    return Ok;
}
Status GdipAddPathPie(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep) {
    // The centre goes in first, and the closing edge returns to it, which makes the two straight
    // sides. ArcPoints sees that the list is not empty and records this in the curve.
    std::vector<PointF> pts{{x + width / 2, y + height / 2}};
    Figure::Curve curve;
    if (!path || !ArcPoints(x, y, width, height, start, sweep, &pts, &curve)) return InvalidParameter;
    // An empty pie succeeds without adding a figure, but only after its other arguments have
    // passed the checks.
    if (sweep == 0) return Ok;
    path->figures.emplace_back();
    path->figures.back().points = std::move(pts);
    path->figures.back().closed = true;
    path->figures.back().curve = curve;
    path->startNew = true;
    return Ok;
}
Status GdipGetPointCount(GpPath* path, int* count) {
    if (!path || !count) return InvalidParameter;
    // These are the stored chord points, so an ellipse counts for as many points as ArcPoints
    // made. GdipGetPathData relies on this same count for its buffer check.
    size_t n = 0;
    for (const Figure& f : path->figures) n += f.points.size();
    *count = static_cast<int>(n);
    return Ok;
}

namespace {

// The open figure that added points continue, made when there is none.
[[maybe_unused]] std::vector<PointF>& OpenFigure(GpPath* path) {
    if (path->startNew) {
        path->figures.emplace_back();
        path->startNew = false;
    }
    return path->figures.back().points;
}

// Adds a finished figure. The points are taken by value, so a caller can move its list in, and
// startNew keeps later lines out of the closed figure.
void AddClosed(GpPath* path, std::vector<PointF> pts) {
    path->figures.emplace_back();
    path->figures.back().points = std::move(pts);
    path->figures.back().closed = true;
    path->startNew = true;
}

// Declared ahead for the path calls below; the definitions stand in a later unnamed namespace,
// which within one source file is the same namespace.
void AddCubic(std::vector<PointF>* out, PointF a, PointF b, PointF c, PointF d);
std::vector<PointF> Cardinal(const PointF* p, int n, REAL tension, bool closed);
bool FinitePoints(const PointF* p, int n);

} // namespace

Status GdipAddPathPolygon(GpPath* path, const PointF* points, int count) {
    if (!path || !points || count < 3 || !FinitePoints(points, count)) return InvalidParameter;
    AddClosed(path, std::vector<PointF>(points, points + count));
    return Ok;
}
Status GdipAddPathBeziers(GpPath* path, const PointF* points, int count) {
    // One start point and three more for each cubic: 4, 7 or 10 points are accepted, 5 or 6 are
    // not.
    if (!path || !points || count < 4 || (count - 1) % 3 != 0 || !FinitePoints(points, count)) return InvalidParameter;
    std::vector<PointF> pts;
    // Neighbouring cubics share a point, hence the step of 3. AddCubic writes its start point only
    // into an empty list, so the shared point is stored once.
    for (int i = 0; i + 3 < count; i += 3) AddCubic(&pts, points[i], points[i + 1], points[i + 2], points[i + 3]);
    return GdipAddPathLine2(path, pts.data(), int(pts.size()));
}
Status GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4) {
    PointF p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return GdipAddPathBeziers(path, p, 4);
}
Status GdipAddPathCurve2(GpPath* path, const PointF* points, int count, REAL tension) {
    if (!path || !points || count < 2 || !Finite(tension) || !FinitePoints(points, count)) return InvalidParameter;
    std::vector<PointF> pts = Cardinal(points, count, tension, false);
    // Valid input gives at least one segment, so an empty list means that a control point left the
    // float range. The path has not been changed yet.
    if (pts.empty()) return InvalidParameter;
    return GdipAddPathLine2(path, pts.data(), int(pts.size()));
}
Status GdipAddPathClosedCurve2(GpPath* path, const PointF* points, int count, REAL tension) {
    if (!path || !points || count < 3 || !Finite(tension) || !FinitePoints(points, count)) return InvalidParameter;
    std::vector<PointF> pts = Cardinal(points, count, tension, true);
    if (pts.empty()) return InvalidParameter;
    // A closed curve becomes a figure of its own, unlike the open curve above, which continues the
    // current figure.
    AddClosed(path, std::move(pts));
    return Ok;
}
Status GdipAddPathPath(GpPath* path, const GpPath* added, int32_t connect) {
    // Adding a path to itself is refused, because the loop would grow the very vector it is
    // walking and invalidate its iterators.
    if (!path || !added || path == added) return InvalidParameter;
    bool any = false;
    for (const Figure& f : added->figures) {
        if (f.points.empty()) continue;
        // Only the first figure that has points can be joined on, and only to a last figure that
        // is still open. The figures after it stay separate, whatever connect says.
        bool join = !any && connect && !path->startNew && !path->figures.empty() && !path->figures.back().closed;
        if (join) {
            std::vector<PointF>& pts = path->figures.back().points;
            pts.insert(pts.end(), f.points.begin(), f.points.end());
            // The joined figure takes over whether the added one was closed. Its curve is not
            // copied, since that describes the added points alone and not the combined figure.
            path->figures.back().closed = f.closed;
        } else {
            path->figures.push_back(f);
        }
        any = true;
    }
    // Lines go on in the added path's open last figure, as they would have there.
    if (any) path->startNew = added->startNew || path->figures.back().closed;
    return Ok;
}
Status GdipFlattenPath(GpPath* path, const GpMatrix* matrix, REAL flatness) {
    if (!path || !Finite(flatness)) return InvalidParameter;
    // The points are chords already, so flattening only has to switch off the exact curve kept
    // beside them. This must happen before a matrix moves the points, as the stored centre and
    // radii would no longer match.
    for (Figure& f : path->figures) f.curve.on = false;
    if (!matrix) return Ok;
    for (Figure& f : path->figures)
        for (PointF& q : f.points) {
            double x = q.X, y = q.Y;
            lib::cairo_matrix_transform_point(&matrix->m, &x, &y);
            q = {REAL(x), REAL(y)};
        }
    return Ok;
}
Status GdipGetPathData(GpPath* path, PathData* data) {
    if (!path || !data || !data->Points || !data->Types) return InvalidParameter;
    int n = 0;
    GdipGetPointCount(path, &n);
    // Count is the room in both arrays on entry and the number of points written on return. When
    // the room is too small, neither the arrays nor Count are touched.
    if (data->Count < n) return InsufficientBuffer;
    int at = 0;
    for (const Figure& f : path->figures)
        for (size_t i = 0; i < f.points.size(); ++i, ++at) {
            data->Points[at] = f.points[i];
            // 0 starts a figure, 1 is the end of a line, and 0x80 is added on the last point of a
            // closed figure. A closed triangle therefore reads 0, 1, 0x81.
            uint8_t type = i == 0 ? 0 : 1;
            if (f.closed && i + 1 == f.points.size()) type |= 0x80;
            data->Types[at] = type;
        }
    data->Count = n;
    return Ok;
}
Status GdipGetPathWorldBoundsI(GpPath* path, Rect* bounds, const GpMatrix* matrix, const GpPen* pen) {
    if (!path || !bounds) return InvalidParameter;
    *bounds = Rect{};
    // The limits start inside out, so the first point sets all four of them.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const Figure& f : path->figures)
        for (const PointF& q : f.points) {
            double x = q.X, y = q.Y;
            if (matrix) lib::cairo_matrix_transform_point(&matrix->m, &x, &y);
            // The bounds were zeroed beforehand, so the caller finds an empty rectangle after this
            // failure.
            if (!std::isfinite(x) || !std::isfinite(y)) return InvalidParameter;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    // Still inside out means that there were no points: the answer is the empty rectangle, and the
    // pen does not widen it.
    if (x1 < x0) return Ok;
    // A stroke reaches half its width to either side of the line. It is added after the matrix has
    // been applied, so it counts in the units of the result.
    double half = pen && std::isfinite(pen->width) ? pen->width / 2.0 : 0;
    x0 -= half, y0 -= half, x1 += half, y1 += half;
    // Within half the integer range each way, so the sizes cannot overflow either.
    auto clampInt = [](double v) { return int32_t(std::clamp(v, -1073741823.0, 1073741823.0)); };
    // Rounded outwards so that the rectangle covers the shape: x from 1.2 to 3.5 gives X = 1 and
    // Width = 4 - 1 = 3.
    bounds->X = clampInt(std::floor(x0));
    bounds->Y = clampInt(std::floor(y0));
    bounds->Width = clampInt(std::ceil(x1)) - bounds->X;
    bounds->Height = clampInt(std::ceil(y1)) - bounds->Y;
    return Ok;
}

// ---- drawing ----
Status GdipDrawLines(GpGraphics* graphics, GpPen* pen, const PointF* points, int count) {
    if (!graphics || !pen || !points || count < 2) return InvalidParameter;
    Figure f;
    f.points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Nothing is drawn until every point has passed, so a bad point never leaves part of the
        // line on the surface.
        if (!Finite(points[i].X) || !Finite(points[i].Y)) return InvalidParameter;
        f.points.push_back(points[i]);
    }
    return Stroke(graphics, pen, {f});
}
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    PointF p[2] = {{x1, y1}, {x2, y2}};
    return GdipDrawLines(graphics, pen, p, 2);
}
Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
    if (!graphics || !pen || !path) return InvalidParameter;
    return Stroke(graphics, pen, path->figures);
}
Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
    if (!graphics || !brush || !path) return InvalidParameter;
    Target t;
    if (Flattened(graphics)) return Ok;
    if (Status s = Open(graphics, &t); s != Ok) return s;
    for (const Figure& f : path->figures) {
        // Filling treats each figure as closed. A copy is changed, so an open figure of the
        // caller's path is still open when it is stroked later.
        Figure closed = f;
        closed.closed = true;
        AddFigure(t.cr, closed);
    }
    // The figures are gathered into one cairo path and filled once, so the rule can act between
    // them. A square inside another, drawn in the same direction, is a hole under the even-odd
    // rule and is filled under the winding rule.
    lib::cairo_set_fill_rule(t.cr, path->mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    SetSource(t.cr, brush, brush->colour);
    lib::cairo_fill(t.cr);
    return Ok;
}

namespace {

// Wraps the figures in a temporary path so that shapes are filled by the same code as paths, with
// the fill mode a new GpPath has.
Status FillFigures(GpGraphics* graphics, GpBrush* brush, const std::vector<Figure>& figures) {
    GpPath p;
    p.figures = figures;
    return GdipFillPath(graphics, brush, &p);
}

} // namespace

Status GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep) {
    Figure f;
    // The pointers are tested first and the arc is built in the same condition. The figure stays
    // open, so no edge joins the two ends of the arc.
    if (!graphics || !pen || !ArcPoints(x, y, width, height, start, sweep, &f.points, &f.curve)) return InvalidParameter;
    return Stroke(graphics, pen, {f});
}
Status GdipDrawPie(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep) {
    Figure f;
    f.points.push_back({x + width / 2, y + height / 2});
    f.closed = true;
    if (!graphics || !pen || !ArcPoints(x, y, width, height, start, sweep, &f.points, &f.curve)) return InvalidParameter;
    // A zero sweep has nothing to draw and counts as success, though only after the arguments were
    // found valid.
    return sweep == 0 ? Ok : Stroke(graphics, pen, {f});
}
Status GdipFillPie(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep) {
    Figure f;
    // As in GdipAddPathPie, the centre must be in the list before ArcPoints runs: it becomes the
    // tip of the slice, and the curve notes that it is there.
    f.points.push_back({x + width / 2, y + height / 2});
    f.closed = true;
    if (!graphics || !brush || !ArcPoints(x, y, width, height, start, sweep, &f.points, &f.curve)) return InvalidParameter;
    return sweep == 0 ? Ok : FillFigures(graphics, brush, {f});
}
Status GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
    Figure f;
    f.closed = true;
    // The figure has no points before the call, so the curve is recorded without a centre point,
    // as a plain outline.
    if (!graphics || !pen || !ArcPoints(x, y, width, height, 0, 360, &f.points, &f.curve)) return InvalidParameter;
    return Stroke(graphics, pen, {f});
}
Status GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
    Figure f;
    f.closed = true;
    if (!graphics || !brush || !ArcPoints(x, y, width, height, 0, 360, &f.points, &f.curve)) return InvalidParameter;
    return FillFigures(graphics, brush, {f});
}

// Saves the drawing state on a stack and returns the new depth as its handle. The first container
// is therefore 1, and 0 is never a valid handle.
Status GdipBeginContainer2(GpGraphics* graphics, uint32_t* state) {
    if (!graphics || !state) return InvalidParameter;
    // The values are matched to the fields of GraphicsState by position, so a field added or moved
    // there has to be added or moved here, and restored in GdipEndContainer too.
    graphics->containers.push_back({graphics->smoothing, graphics->pageUnit, graphics->pageScale,
                                    graphics->compositing, graphics->quality, graphics->hint,
                                    graphics->interpolation, graphics->world});
    *state = uint32_t(graphics->containers.size());
    return Ok;
}
Status GdipEndContainer(GpGraphics* graphics, uint32_t state) {
    if (!graphics || state == 0 || state > graphics->containers.size()) return InvalidParameter;
    // A reference into the stack, valid only until the resize below; the values must all be copied
    // back before that.
    const GraphicsState& s = graphics->containers[state - 1];
    graphics->smoothing = s.smoothing;
    graphics->pageUnit = s.pageUnit;
    graphics->pageScale = s.pageScale;
    graphics->compositing = s.compositing;
    graphics->quality = s.quality;
    graphics->hint = s.hint;
    graphics->interpolation = s.interpolation;
    graphics->world = s.world;
    // Drops this container and those begun after it: ending 1 while three are open empties the
    // stack, and the handles 2 and 3 are then refused.
    graphics->containers.resize(state - 1);
    return Ok;
}

namespace {

bool FinitePoints(const PointF* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!Finite(p[i].X) || !Finite(p[i].Y)) return false;
    return true;
}

// One cubic flattened into chords about a pixel long (at most 256).
void AddCubic(std::vector<PointF>* out, PointF a, PointF b, PointF c, PointF d) {
    double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y) + std::hypot(double(c.X) - b.X, double(c.Y) - b.Y) +
                 std::hypot(double(d.X) - c.X, double(d.Y) - c.Y);
    // One chord for two units of the control polygon's length, which is never shorter than the
    // curve: a length of 100 gives 50 chords. NaN is handled apart because clamp would let it
    // through, and its conversion to int is undefined.
    int n = std::isnan(len) ? 4 : int(std::clamp(std::ceil(len / 2), 4.0, 256.0));
    // The start is written only for the first cubic of a run; for the next ones it is already
    // there as the end of the one before.
    if (out->empty()) out->push_back(a);
    for (int i = 1; i <= n; ++i) {
        double t = double(i) / n, u = 1 - t;
        // The Bernstein weights, which add up to 1: 1/8, 3/8, 3/8 and 1/8 at the middle. At i = n
        // they are exactly 0, 0, 0 and 1, so the last point is d itself and joints do not drift.
        double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out->push_back({REAL(w0 * a.X + w1 * b.X + w2 * c.X + w3 * d.X), REAL(w0 * a.Y + w1 * b.Y + w2 * c.Y + w3 * d.Y)});
    }
}

// A cardinal spline as Béziers: the control points a third of the tangent from each end.
// Empty when a control point falls outside the float range (far points, a large tension).
std::vector<PointF> Cardinal(const PointF* p, int n, REAL tension, bool closed) {
    std::vector<PointF> out;
    auto at = [&](int i) {
        // A closed curve wraps round. The n is added because % keeps the sign in C++: with n = 4,
        // index -1 becomes 3 and index 5 becomes 1.
        if (closed) return p[((i % n) + n) % n];
        // An open curve has no neighbours beyond its ends, so the end point stands in for the
        // missing one.
        return p[std::clamp(i, 0, n - 1)];
    };
    // Converting a double beyond the float range to REAL is undefined, so the control points are
    // tested while they are still doubles.
    auto inRange = [](double v) { return std::fabs(v) <= double(std::numeric_limits<REAL>::max()); };
    // A closed curve has one segment more, from the last point back to the first.
    int segments = closed ? n : n - 1;
    // A tension of 0 puts the control points on the end points, which gives straight lines. For x
    // = 0, 10, 20 and a tension of 0.5, k is 1/6, and the first segment has its control points at
    // 1.67 and 6.67.
    double k = tension / 3.0;
    for (int i = 0; i < segments; ++i) {
        PointF a = at(i), d = at(i + 1), before = at(i - 1), after = at(i + 2);
        const double bx = a.X + k * (double(d.X) - before.X), by = a.Y + k * (double(d.Y) - before.Y);
        const double cx = d.X - k * (double(after.X) - a.X), cy = d.Y - k * (double(after.Y) - a.Y);
        // The segments made so far are thrown away as well, so callers need only test for an empty
        // list.
        if (!inRange(bx) || !inRange(by) || !inRange(cx) || !inRange(cy)) return {};
        AddCubic(&out, a, PointF{REAL(bx), REAL(by)}, PointF{REAL(cx), REAL(cy)}, d);
    }
    return out;
}

} // namespace

Status GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const PointF* points, int count) {
    if (!graphics || !pen || !points || count < 2 || !FinitePoints(points, count)) return InvalidParameter;
    Figure f;
    f.points.assign(points, points + count);
    f.closed = true;
    return Stroke(graphics, pen, {f});
}
Status GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const PointF* points, int count, FillMode mode) {
    if (!graphics || !brush || !points || count < 2 || !FinitePoints(points, count)) return InvalidParameter;
    GpPath p;
    p.mode = mode;
    // The figure need not be marked closed here, because GdipFillPath closes its own copy.
    p.figures.emplace_back();
    p.figures.back().points.assign(points, points + count);
    return GdipFillPath(graphics, brush, &p);
}
Status GdipDrawBeziers(GpGraphics* graphics, GpPen* pen, const PointF* points, int count) {
    if (!graphics || !pen || !points || count < 4 || !FinitePoints(points, count)) return InvalidParameter;
    Figure f;
    for (int i = 0; i + 3 < count; i += 3) AddCubic(&f.points, points[i], points[i + 1], points[i + 2], points[i + 3]);
    return Stroke(graphics, pen, {f});
}
Status GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                      REAL x4, REAL y4) {
    PointF p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return GdipDrawBeziers(graphics, pen, p, 4);
}
Status GdipDrawCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, int count, REAL tension) {
    if (!graphics || !pen || !points || count < 2 || !Finite(tension) || !FinitePoints(points, count))
        return InvalidParameter;
    Figure f;
    f.points = Cardinal(points, count, tension, false);
    // Cardinal reports a control point out of range this way, and the call fails before anything
    // is stroked.
    if (f.points.empty()) return InvalidParameter;
    return Stroke(graphics, pen, {f});
}
Status GdipDrawClosedCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, int count, REAL tension) {
    if (!graphics || !pen || !points || count < 3 || !Finite(tension) || !FinitePoints(points, count))
        return InvalidParameter;
    Figure f;
    f.points = Cardinal(points, count, tension, true);
    if (f.points.empty()) return InvalidParameter;
    // The spline already ends on its first point; closing the figure marks that point as a join
    // rather than two loose ends.
    f.closed = true;
    return Stroke(graphics, pen, {f});
}
Status GdipFillClosedCurve2(GpGraphics* graphics, GpBrush* brush, const PointF* points, int count, REAL tension,
                            FillMode mode) {
    if (!graphics || !brush || !points || count < 3 || !Finite(tension) || !FinitePoints(points, count))
        return InvalidParameter;
    GpPath p;
    p.mode = mode;
    p.figures.emplace_back();
    p.figures.back().points = Cardinal(points, count, tension, true);
    // The local path is dropped on failure, and nothing has been drawn by then.
    if (p.figures.back().points.empty()) return InvalidParameter;
    return GdipFillPath(graphics, brush, &p);
}

Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode) {
    if (!graphics || !path || (mode != CombineModeReplace && mode != CombineModeIntersect)) return InvalidParameter;
    // Kept in device units: the world and page transforms of this moment.
    cairo_matrix_t page, m;
    double scale = PagePixels(graphics);
    lib::cairo_matrix_init_scale(&page, scale, scale);
    // cairo applies the first operand first: a point goes through the world transform and then the
    // page scale. Swapping them would scale the world's translation wrongly.
    lib::cairo_matrix_multiply(&m, &graphics->world, &page);
    // The caller's path stays in its own units; only this copy is moved to device units, and later
    // changes to the path do not reach the clip.
    std::vector<Figure> device = path->figures;
    // Each curve holds a centre and radii in the path's units, which no longer fit once the points
    // are transformed, so the clip uses the chords.
    for (Figure& f : device) f.curve.on = false;
    for (Figure& f : device)
        for (PointF& q : f.points) {
            double x = q.X, y = q.Y;
            lib::cairo_matrix_transform_point(&m, &x, &y);
            q = {REAL(x), REAL(y)};
        }
    // Intersecting with no clip is the path alone.
    if (mode == CombineModeReplace || !graphics->clipped) graphics->clip.clear();
    // An intersection is kept as a list of paths, each with its own fill mode, rather than worked
    // out as one shape here.
    graphics->clip.push_back({std::move(device), path->mode});
    graphics->clipped = true;
    return Ok;
}
Status GdipResetClip(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    // The list and the flag are reset together, since GdipSetClipPath reads the flag to decide
    // whether there is a clip to intersect with.
    graphics->clip.clear();
    graphics->clipped = false;
    return Ok;
}

} // namespace os::gdiplus
