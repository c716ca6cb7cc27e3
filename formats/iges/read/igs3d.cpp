// The 3D output of a model with depth, through the medium 3D interface.
#include "igs3d.h"

#include "annorec.h"
#include "drawctx.h"
#include "geomrec.h"
#include "vx/rmm.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace {

// Places geometry from the reader and hands it to the 3D library through the function pointers of
// the context's medium. Each output routine first asks for the medium, which is given only in pass
// 2, and checks the entry it is about to call, so a medium lacking that entry gets nothing.
// Strokes and quad strips go out with their points as stored; the other curves, surfaces and
// points are transformed here first. Coordinates of strokes, strips, points, arcs and ellipses
// must be finite or the whole element is dropped. The row collector pairs neighbouring surface
// rows and feeds them to the quad strip routine.
constexpr const char* kModule = "igesread";

E3D_Medium* Open() {
    const IgsContext& c = igs_Context();
    return c.Pass == 2 ? c.Medium : nullptr;
}

double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// A control point placed and then weighted; a weight that is not positive counts as 1, as
// the sampled curve takes it, and a polynomial curve's weights are all 1.
void Homogeneous(const IgesPoint3& p, double w, double out[4]) {
    double x = p.x, y = p.y, z = p.z;
    drw_TransformPoint(&x, &y, &z);
    // The negated test also catches a NaN weight, which compares false with everything.
    if (!(w > 0) || !std::isfinite(w)) w = 1.0;
    // The coordinates carry the weight: a placed point (1, 2, 3) of weight 2 is stored as (2, 4,
    // 6, 2).
    out[0] = x * w, out[1] = y * w, out[2] = z * w, out[3] = w;
}

// The count n is in doubles, not points, so callers pass three per point.
bool Finite(const double* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(p[i])) return false;
    return true;
}

double* Doubles(size_t n) {
    return n ? static_cast<double*>(RMM_AllocName(int32_t(n), sizeof(double), kModule, __LINE__)) : nullptr;
}

}  // namespace

void igs_Colour3D() {
    E3D_Medium* t = Open();
    if (!t || !t->colour || !t->setCurrent) return;
    if (E3D_AttrValue* v = t->colour(t, int32_t(0xFF000000u | igs_Context().Colour))) t->setCurrent(t, v);
}

void igs_SendStroke3D() {
    IgsContext& c = igs_Context();
    E3D_Medium* t = Open();
    const int32_t n = c.Count3D;
    // Emptied before any check, so a stroke that cannot be sent is dropped and does not run into
    // the next one.
    c.Count3D = 0;
    if (!t || !c.Points3D) return;
    const double* p = c.Points3D[0];
    if (n < 2 || !Finite(p, size_t(n) * 3)) return;
    // A closed boundary of two points sends nothing; it does not fall back to a line.
    if (c.ClosedBoundary) {
        if (n >= 3 && t->polygon) t->polygon(t, p, nullptr, n, nullptr, 2);
    } else if (n == 2 && t->line) {
        t->line(t, c.Points3D[0], c.Points3D[1], 1.0);
    } else if (n > 2 && t->polyline) {
        t->polyline(t, p, n, 0);
    }
}

void igs_Point3DOut(double x, double y, double z) {
    E3D_Medium* t = Open();
    if (!t || !t->point) return;
    igs_Colour3D();
    drw_TransformPoint(&x, &y, &z);
    const double p[3] = {x, y, z};
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) t->point(t, p, 1.0);
}

void igs_ArcOut(double cx, double cy, double z, double radius, double a0, double a1) {
    E3D_Medium* t = Open();
    if (!t || !t->circle) return;
    igs_Colour3D();
    // The frame is an origin, a normal and an x direction. The origin is transformed as a point,
    // the other two as vectors.
    double f[9] = {cx, cy, z, 0, 0, 1, 1, 0, 0};
    drw_TransformPoint(&f[0], &f[1], &f[2]);
    drw_TransformVector(&f[3], &f[4], &f[5]);
    drw_TransformVector(&f[6], &f[7], &f[8]);
    // The placed x direction gives the scale: radius 5 with that vector now (0, 2, 0) becomes 10.
    const double r = radius * Length(f[6], f[7], f[8]);
    for (double v : f)
        if (!std::isfinite(v)) return;
    if (std::isfinite(r)) t->circle(t, r, a0, a1, f);
}

void igs_EllipseOut(double a, double b, double a0, double a1, double z) {
    E3D_Medium* t = Open();
    if (!t || !t->ellipse) return;
    igs_Colour3D();
    double f[9] = {0, 0, z, 0, 0, 1, 1, 0, 0};
    // The frame has no place for the y direction, so it is transformed apart, just to scale the
    // second radius.
    double yx = 0, yy = 1, yz = 0;
    drw_TransformPoint(&f[0], &f[1], &f[2]);
    drw_TransformVector(&f[3], &f[4], &f[5]);
    drw_TransformVector(&f[6], &f[7], &f[8]);
    drw_TransformVector(&yx, &yy, &yz);
    const double rx = a * Length(f[6], f[7], f[8]), ry = b * Length(yx, yy, yz);
    for (double v : f)
        if (!std::isfinite(v)) return;
    if (std::isfinite(rx) && std::isfinite(ry)) t->ellipse(t, rx, ry, a0, a1, f);
}

void igs_BSplineCurveOut(const IgesEntity*, const IgesBSpline126* r) {
    E3D_Medium* t = Open();
    // K is the last point index and M the degree, so there are K + 1 points and K + M + 2 knots: K
    // = 3, M = 3 gives 4 and 8.
    if (!t || !t->nurbsCurve || !r || !r->Knots || !r->Points || r->M < 1 || r->K < r->M) return;
    igs_Colour3D();
    const size_t knots = size_t(r->K) + size_t(r->M) + 2, points = size_t(r->K) + 1;
    double* k = Doubles(knots);
    double* p = k ? Doubles(points * 4) : nullptr;
    if (p) {
        std::memcpy(k, r->Knots, knots * sizeof(double));
        for (size_t i = 0; i < points; i++)
            Homogeneous(r->Points[i], r->Polynomial || !r->Weights ? 1.0 : r->Weights[i], p + 4 * i);
        t->nurbsCurve(t, int32_t(knots), k, p, 4, r->M + 1, 1);
    }
    RMM_Free(p);
    RMM_Free(k);
}

void igs_BSplineSurfaceOut(const IgesEntity*, const IgesBSplineSurface128* r) {
    E3D_Medium* t = Open();
    if (!t || !t->nurbsSurface || !r || !r->Knots1 || !r->Knots2 || !r->Points || r->M1 < 1 || r->M2 < 1 ||
        r->K1 < r->M1 || r->K2 < r->M2)
        return;
    igs_Colour3D();
    const size_t rows = size_t(r->K1) + 1, columns = size_t(r->K2) + 1;
    double* net = Doubles(rows * columns * 4);
    if (!net) return;
    const bool polynomial = r->Flags[2] != 0 || !r->Weights;
    for (size_t i = 0; i < rows; i++)
        for (size_t j = 0; j < columns; j++) {
            // The source runs fastest along the first index, the net along the second. With 3 rows
            // and 4 columns, i = 1, j = 2 reads point 7 and writes from net[24].
            const size_t at = i + j * rows;
            Homogeneous(r->Points[at], polynomial ? 1.0 : r->Weights[at], net + 4 * (i * columns + j));
        }
    // Strides are in doubles: columns * 4 from row to row, 4 from point to point.
    t->nurbsSurface(t, r->K1 + r->M1 + 2, r->K2 + r->M2 + 2, r->Knots1, r->Knots2, net, int32_t(columns * 4), 4,
                    r->M1 + 1, r->M2 + 1, 1);
    RMM_Free(net);
}

void igs_QuadStripOut(const double* points, int32_t count) {
    E3D_Medium* t = Open();
    if (!t || !t->quadStripFN || !points || count < 4 || !Finite(points, size_t(count) * 3)) return;
    igs_Colour3D();
    t->quadStripFN(t, points, count, nullptr);
}

// Decided once, at construction: a collector made outside the drawing pass stays off.
IgsRowStrips::IgsRowStrips() : on_(Open() != nullptr && igs_Context().Model3D) {}

void IgsRowStrips::Add(double x, double y, double z) {
    if (!on_) return;
    current_.push_back(x), current_.push_back(y), current_.push_back(z);
}

void IgsRowStrips::EndRow(bool send) {
    if (!on_) return;
    if (send && !previous_.empty()) {
        // Rows of unequal length are joined up to the shorter: 12 and 9 doubles give 3 pairs, a
        // strip of 6 points.
        const size_t n = std::min(previous_.size(), current_.size()) / 3;
        std::vector<double> strip;
        strip.reserve(6 * n);
        for (size_t k = 0; k < n; k++)
            for (const std::vector<double>* row : {&previous_, &current_}) {
                // Transformed as copies, because a row can serve in two strips and must stay in
                // model space for the second.
                double x = (*row)[3 * k], y = (*row)[3 * k + 1], z = (*row)[3 * k + 2];
                drw_TransformPoint(&x, &y, &z);
                strip.push_back(x), strip.push_back(y), strip.push_back(z);
            }
        igs_QuadStripOut(strip.data(), int32_t(2 * n));
    }
    // Done even when no strip was sent, so the next row joins to this one.
    previous_.swap(current_);
    current_.clear();
}

namespace {

// A double value slot takes the double as its two 32-bit halves, in memory order.
void Halves(double v, int32_t* first, int32_t* second) {
    uint32_t w[2];
    std::memcpy(w, &v, sizeof w);
    *first = int32_t(w[0]), *second = int32_t(w[1]);
}

// A null value leaves the current attribute as it was.
void MakeCurrent(E3D_Medium* t, E3D_AttrValue* v) {
    if (v && t->setCurrent) t->setCurrent(t, v);
}

}  // namespace

void igs_Text3DOut(const IgesNoteText& text, const char* font, const char* string, double height, double width,
                   double slant, double rotation) {
    E3D_Medium* t = Open();
    if (!t || !t->text || !string) return;
    int32_t a = 0, b = 0;
    if (t->fontFace) MakeCurrent(t, t->fontFace(t, font));
    // Height is scaled by the placed y direction, and width below by the placed x direction.
    double x = 0, y = 1, z = 0;
    drw_TransformVector(&x, &y, &z);
    Halves(Length(x, y, z) * height, &a, &b);
    if (t->textHeight && std::isfinite(Length(x, y, z) * height)) MakeCurrent(t, t->textHeight(t, a, b, 3));
    x = 1, y = 0, z = 0;
    drw_TransformVector(&x, &y, &z);
    Halves(Length(x, y, z) * width, &a, &b);
    if (t->words4 && std::isfinite(Length(x, y, z) * width)) MakeCurrent(t, t->words4(t, a, b));
    // Slant is turned into an angle from upright: a slant of 1.5707963267 gives 0.
    Halves(1.5707963267 - slant, &a, &b);
    if (t->rotation) MakeCurrent(t, t->rotation(t, a, b));
    int32_t alignment = 1;
    // The rotate flag wins over the mirror flag, of which only the low three bits count.
    if (text.Rotate == 1) {
        alignment = 3;
    } else if ((text.Mirror & 7) == 1) {
        alignment = 2;
    } else if ((text.Mirror & 7) == 2) {
        alignment = 2;
        // This second mirror case shares alignment 2 but adds half a turn, so it must come before
        // the frame is built from the rotation.
        rotation += 3.1415926534;
    }
    if (t->mirror) MakeCurrent(t, t->mirror(t, alignment));
    if (t->objectColour) MakeCurrent(t, t->objectColour(t, int32_t(igs_Context().Colour)));
    double f[9] = {text.Start.x, text.Start.y, text.Start.z, 0, 0, 1, std::cos(rotation), std::sin(rotation), 0};
    drw_TransformVector(&f[3], &f[4], &f[5]);
    drw_TransformVector(&f[6], &f[7], &f[8]);
    if (Finite(f, 9)) t->text(t, string, 0, f);
}
