// Drivers of the geometry slots: every array is as long as the counts the driver hands over
// say (a reader's arrays match its counts); the counts, values, strides and knots themselves
// are the script's, NaN and infinities among them.
#include <algorithm>

#include "../cvt_fuzz.h"
#include "cvt.h"

namespace {

using cvtfuzz::Play;

// Normals or NULL, as the script says. (Each read is its own statement: the order in which a
// call's arguments are read is not fixed.)
const double* Maybe(Play& p, const std::vector<double>& v) { return p.s.Byte() & 1 ? v.data() : nullptr; }

void Point(Play& p) {
    const auto v = p.Points(1);
    p.t->point(p.t, v.data(), p.s.Real());
}
void Triangle48(Play& p) {
    // Three vertices and then one normal: the fourth point starts at double 9. The points are read
    // even when the normal is withheld, so the script advances equally.
    const auto v = p.Points(4);
    p.t->triangleFN(p.t, v.data(), p.s.Byte() & 1 ? v.data() + 9 : nullptr);
}
void Line(Play& p) {
    // The two ends share one array, the second starting at double 3.
    const auto v = p.Points(2);
    p.t->line(p.t, v.data(), v.data() + 3, p.s.Real());
}
void Polyline(Play& p) {
    const int32_t n = p.s.Count(40);
    const auto v = p.Points(size_t(n));
    // An empty polyline is passed as null with a count of 0, which tries the slot's handling of
    // both together.
    p.t->polyline(p.t, n ? v.data() : nullptr, n, p.s.Byte() & 1);
}
void Polygon(Play& p) {
    const int32_t n = p.s.Count(40);
    // One extra point also keeps the array from being empty when n is 0. For n = 5 it holds 18
    // doubles and the face normal is doubles 15 to 17.
    const auto v = p.Points(size_t(n) + 1);   // the face normal last
    const auto normals = p.Points(size_t(n));
    const bool face = p.s.Byte() & 1;
    const double* vn = Maybe(p, normals);
    const int32_t word = p.s.Byte();
    p.t->polygon(p.t, v.data(), vn, n, face ? v.data() + 3 * size_t(n) : nullptr, word);
}
void PolyPolyline(Play& p) {
    const int32_t k = p.s.Count(4);
    // All three vectors get their final size before the loop, because the blocks keep pointers
    // into them and growth would move the elements.
    std::vector<std::vector<double>> pts(static_cast<size_t>(k));
    std::vector<E3D_PolylineBlock> lines(static_cast<size_t>(k));
    std::vector<E3D_PolylineBlock*> ptrs(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) {
        const int32_t n = p.s.Count(12);
        pts[size_t(i)] = p.Points(size_t(n));
        // Braced initialisers are evaluated left to right, and only the last one reads the script.
        lines[size_t(i)] = {uint32_t(n), reinterpret_cast<E3D_Point*>(pts[size_t(i)].data()), p.s.Byte() & 1};
        ptrs[size_t(i)] = &lines[size_t(i)];
    }
    p.t->polyPolyline(p.t, k, ptrs.data());
}
void PolyPolygon(Play& p) {
    const int32_t k = p.s.Count(4);
    std::vector<std::vector<double>> pts(static_cast<size_t>(k));
    std::vector<E3D_PolygonBlock> items(static_cast<size_t>(k));
    std::vector<const E3D_PolygonBlock*> ptrs(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) {
        const int32_t n = p.s.Count(12);
        // Points fill the first half and normals the second. For n = 4 that is 24 doubles, with
        // the normals starting at double 12, which is b.points + 4.
        pts[size_t(i)] = p.Points(2 * size_t(n));
        E3D_PolygonBlock& b = items[size_t(i)];
        b.count = uint32_t(n);
        b.points = reinterpret_cast<E3D_Point*>(pts[size_t(i)].data());
        b.normals = p.s.Byte() & 1 ? b.points + n : nullptr;
        b.word = p.s.Byte();
        ptrs[size_t(i)] = &b;
    }
    p.t->polyPolygon(p.t, k, ptrs.data());
}
void Triangle54(Play& p) {
    // Three vertices, then one normal for each, the normals starting at double 9.
    const auto v = p.Points(6);
    p.t->triangle(p.t, v.data(), p.s.Byte() & 1 ? v.data() + 9 : nullptr);
}

// Slots 57 to 60, 72 and 73: as many normals as points (more than any of them reads).
template <E3D_SlotStrip E3D_Medium::*slot>
void Strip(Play& p) {
    // The slot is a template argument, so one body serves six table members. With n = 0 both
    // arrays are null and the byte that decides on normals is not read.
    const int32_t n = p.s.Count(40);
    const auto v = p.Points(size_t(n));
    const auto normals = p.Points(size_t(n));
    (p.t->*slot)(p.t, n ? v.data() : nullptr, n, n ? Maybe(p, normals) : nullptr);
}
template <E3D_SlotQuad E3D_Medium::*slot>
void Quad(Play& p) {
    // Normals are read before the choice to pass them, so the bytes consumed do not depend on that
    // choice.
    const auto v = p.Points(4);
    const auto normals = p.Points(4);
    const double* n = Maybe(p, normals);
    const int32_t word = p.s.Byte();
    (p.t->*slot)(p.t, v.data(), n, word);
}

void Sphere(Play& p) {
    // Nine doubles serve as the placement argument, here and in the other solids and arcs below.
    // They are read first, in a statement of their own.
    const auto f = p.Points(3);
    p.t->sphere(p.t, p.s.Real(), f.data());
}
void Cone(Play& p) {
    const auto f = p.Points(3);
    // Declarators in one declaration are initialised in order, so r is read before a. Reading both
    // inside the call would leave the order to the compiler and make a seed play differently.
    const double r = p.s.Real(), a = p.s.Real();
    // The count can stay in the call because it is the only argument there that reads the script.
    p.t->cone(p.t, r, a, p.s.Count(7), f.data());
}
void Cylinder(Play& p) {
    const auto f = p.Points(3);
    const double a = p.s.Real(), b = p.s.Real(), h = p.s.Real();
    p.t->cylinder(p.t, a, b, h, p.s.Count(7), f.data());
}
void Torus(Play& p) {
    const auto f = p.Points(3);
    const double a = p.s.Real(), b = p.s.Real();
    p.t->torus(p.t, a, b, f.data());
}
void Circle(Play& p) {
    const auto f = p.Points(3);
    const double r = p.s.Real(), s = p.s.Real(), e = p.s.Real();
    p.t->circle(p.t, r, s, e, f.data());
}
void Ellipse(Play& p) {
    const auto f = p.Points(3);
    const double a = p.s.Real(), b = p.s.Real(), s = p.s.Real(), e = p.s.Real();
    p.t->ellipse(p.t, a, b, s, e, f.data());
}
void Box(Play& p) {
    const auto f = p.Points(3);
    const double x = p.s.Real(), y = p.s.Real(), z = p.s.Real();
    p.t->box(p.t, x, y, z, p.s.Count(63), f.data());
}

// Indices run a little past the vertices, which the slot must refuse.
void TriangleMesh(Play& p) {
    const int32_t n = p.s.Count(20), m = p.s.Count(20);
    const auto v = p.Points(size_t(n));
    std::vector<uint32_t> idx(3 * size_t(m));
    // The modulus n + 2 lets exactly two bad values through: with 5 vertices the indices are 0 to
    // 6, and 5 and 6 are out of range. It also keeps the divisor above zero when n is 0, where
    // every index is bad.
    for (uint32_t& i : idx) i = p.s.Byte() % uint32_t(n + 2);
    std::vector<const uint32_t*> tris(static_cast<size_t>(m));
    // Each triangle is a pointer to its three indices inside idx, which must not be resized from
    // here on.
    for (size_t i = 0; i < tris.size(); ++i) tris[i] = &idx[3 * i];
    // The table holds this slot without a type, so the cast must match the signature the converter
    // declares for it.
    const auto slot = reinterpret_cast<C3D_SlotTriangleMesh>(p.t->slot55);
    slot(p.t, n, n ? v.data() : nullptr, m, m ? tris.data() : nullptr, 0);
}
void Text(Play& p) {
    std::string text(p.s.Count(12), 'x');
    // Setting the low bit rules out a zero byte, so the C string is as long as the script's count
    // says: a byte of 0 becomes 1.
    for (char& c : text) c = char(p.s.Byte() | 1);
    const auto f = p.Points(3);
    p.t->text(p.t, text.c_str(), 0, f.data());
}

// The control points a B-spline of `n` points at `stride` reads: (n - 1) strides and one point.
size_t ControlExtent(int32_t n, int32_t stride) { return n < 1 ? 4 : size_t(n - 1) * size_t(std::max(stride, 0)) + 4; }

void NurbsCurve(Play& p) {
    const int32_t knots = p.s.Count(24), order = p.s.Count(6), stride = p.s.Count(8);
    const auto t = p.s.Reals(size_t(knots));
    // The control point count is knots less order. With 10 knots, order 4 and stride 3 there are 6
    // points, and 5 * 3 + 4 = 19 doubles are read. An order above the knot count gives a negative
    // number of points, for which four doubles are still supplied.
    const auto c = p.s.Reals(ControlExtent(knots - order, stride));
    p.t->nurbsCurve(p.t, knots, t.data(), c.data(), stride, order, p.s.Byte());
}
void NurbsSurface(Play& p) {
    const int32_t ku = p.s.Count(10), kv = p.s.Count(10), ou = p.s.Count(5), ov = p.s.Count(5);
    const int32_t su = p.s.Count(8), sv = p.s.Count(64);
    const auto tu = p.s.Reals(size_t(ku)), tv = p.s.Reals(size_t(kv));
    // The furthest control point lies at the sum of both directions' offsets, so adding the
    // extents covers it. With 4 points each way and strides 4 and 16 the sum is 16 + 52 = 68,
    // while the last point ends at 12 + 48 + 4 = 64.
    const size_t extent = ControlExtent(ku - ou, su) + ControlExtent(kv - ov, sv);
    const auto c = p.s.Reals(extent);
    p.t->nurbsSurface(p.t, ku, kv, tu.data(), tv.data(), c.data(), su, sv, ou, ov, p.s.Byte());
}

}  // namespace

// Each line defines a static whose initialiser registers the driver, so no call from elsewhere is
// needed. The slot number is pasted into the variable's name: it must be a plain literal, and
// repeating it in this file fails to compile.
CVT_FUZZ_DRIVER(47, Point);
CVT_FUZZ_DRIVER(48, Triangle48);
CVT_FUZZ_DRIVER(49, Line);
CVT_FUZZ_DRIVER(50, Polyline);
CVT_FUZZ_DRIVER(51, Polygon);
CVT_FUZZ_DRIVER(52, PolyPolyline);
CVT_FUZZ_DRIVER(53, PolyPolygon);
CVT_FUZZ_DRIVER(54, Triangle54);
CVT_FUZZ_DRIVER(55, TriangleMesh);
// The macro takes two arguments, so a template driver with a comma between its own arguments would
// be split by the preprocessor; these have just one.
CVT_FUZZ_DRIVER(57, Strip<&E3D_Medium::stripFN>);
CVT_FUZZ_DRIVER(58, Strip<&E3D_Medium::fanFN>);
CVT_FUZZ_DRIVER(59, Strip<&E3D_Medium::stripVN>);
CVT_FUZZ_DRIVER(60, Strip<&E3D_Medium::fanVN>);
CVT_FUZZ_DRIVER(70, Quad<&E3D_Medium::quadFN>);
CVT_FUZZ_DRIVER(71, Quad<&E3D_Medium::quadVN>);
CVT_FUZZ_DRIVER(72, Strip<&E3D_Medium::quadStripFN>);
CVT_FUZZ_DRIVER(73, Strip<&E3D_Medium::quadStripVN>);
CVT_FUZZ_DRIVER(74, Sphere);
CVT_FUZZ_DRIVER(75, Cone);
CVT_FUZZ_DRIVER(76, Cylinder);
CVT_FUZZ_DRIVER(77, Text);
CVT_FUZZ_DRIVER(80, Torus);
CVT_FUZZ_DRIVER(81, Circle);
CVT_FUZZ_DRIVER(82, Ellipse);
CVT_FUZZ_DRIVER(83, Box);
CVT_FUZZ_DRIVER(84, NurbsCurve);
CVT_FUZZ_DRIVER(85, NurbsSurface);
