// The drawing of whole generated drawings: our elements against the DXF import of the
// drawing's ezdxf twin, curve samples against a scipy spline, raster tiles against the
// generator's bitmaps, arrowheads, and the entity handlers' own rules.
#include "cdr_test_env.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cdrtest::Layer;
using cdrtest::Make;

// One element flattened: its kind and its numbers in work units.
struct Shape {
    uint32_t type = 0;
    uint16_t level = 0;
    std::vector<double> v;
    std::string Text() const {
        std::ostringstream o;
        o << type << " L" << level << ":";
        for (double x : v) o << " " << x;
        return o.str();
    }
};

void Collect(EEL_OBJECT* first, std::vector<Shape>* out) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        Shape s;
        s.type = e->type;
        s.level = e->attribute;
        switch (e->type) {
        case EEL_TYPE_GROUP: Collect(e->u.group.first, out); continue;
        case EEL_TYPE_LINE: s.v = {double(e->u.line.start.x), double(e->u.line.start.y), double(e->u.line.end.x), double(e->u.line.end.y)}; break;
        case EEL_TYPE_ARC:
            s.v = {double(e->u.arc.centre.x), double(e->u.arc.centre.y), double(e->u.arc.radius.x), e->u.arc.startAngle / 1e6, e->u.arc.endAngle / 1e6};
            break;
        case EEL_TYPE_ELLIPSE:
            s.v = {double(e->u.ellipse.centre.x), double(e->u.ellipse.centre.y), double(e->u.ellipse.corner.x), double(e->u.ellipse.corner.y),
                   e->u.ellipse.startAngle / 1e6, e->u.ellipse.endAngle / 1e6, e->u.ellipse.rotation / 1e6};
            break;
        case EEL_TYPE_POLYLINE:
            for (uint32_t i = 0; i < e->u.polyline.pointCount; ++i) s.v.push_back(e->u.polyline.points[i].x), s.v.push_back(e->u.polyline.points[i].y);
            break;
        case EEL_TYPE_POLYGON:
            for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) s.v.push_back(e->u.polygon.points[i].x), s.v.push_back(e->u.polygon.points[i].y);
            break;
        default: break;
        }
        out->push_back(s);
    }
}

std::vector<Shape> Shapes(const Layer& l) {
    std::vector<Shape> out;
    EEL_EDTDESC* d = l.Edit();
    if (d && d->root) Collect(d->root->u.group.first, &out);
    return out;
}

int32_t ReadDxf(Layer& l, const std::string& path) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
    return ACD_ReadDXFFile(l.layer, &spec, l.handle);
}

// The points (not radii or angles) of a shape, for the extents.
void Points(const Shape& s, std::vector<double>* xs, std::vector<double>* ys) {
    size_t n = s.type == EEL_TYPE_ARC ? 2 : s.type == EEL_TYPE_ELLIPSE ? 4 : s.v.size();
    for (size_t i = 0; i + 1 < n; i += 2) xs->push_back(s.v[i]), ys->push_back(s.v[i + 1]);
}

// The geometry drawing of every kind (line, point, circle, arc, ellipse, polyline, area,
// cross marker, symbol instance) equals the DXF import of its ezdxf twin: the twin's
// elements are brought to our work units by the extents both share, and every number then
// agrees within one work unit.
TEST(CdrDraw, GeometryEqualsTheDxfImportOfTheTwin) {
    for (const char* form : {"--version 11", "--version 10 --f64", "--version 8", "--version 8 --switch --motorola --f64"}) {
        SCOPED_TRACE(form);
        const std::string dxf = cdrtest::SharedDir() + "/g.dxf";
        std::remove((dxf + ".curve").c_str());
        const std::string path = Make("g.cad", std::string(form) + " --kind geom --dxf '" + dxf + "'");
        ASSERT_FALSE(path.empty());
        Layer ours(path);
        ASSERT_EQ(ours.Read(), 0);
        std::vector<Shape> a = Shapes(ours);
        // The curve is checked against its spline below; the twin has no curve.
        a.erase(std::remove_if(a.begin(), a.end(), [](const Shape& s) { return s.type == EEL_TYPE_POLYGON && s.v.size() > 40; }), a.end());
        Layer twin(dxf);
        ASSERT_EQ(ReadDxf(twin, dxf), 0);
        std::vector<Shape> b = Shapes(twin);
        ASSERT_EQ(a.size(), b.size());
        std::vector<double> ax, ay, bx, by;
        for (const Shape& s : a) Points(s, &ax, &ay);
        for (const Shape& s : b) Points(s, &bx, &by);
        auto span = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()); };
        const double kx = span(ax) / span(bx), ky = span(ay) / span(by);
        const double ox = *std::min_element(ax.begin(), ax.end()) - kx * *std::min_element(bx.begin(), bx.end());
        const double oy = *std::min_element(ay.begin(), ay.end()) - ky * *std::min_element(by.begin(), by.end());
        const double tol = 1.0;
        std::vector<bool> used(b.size());
        for (const Shape& s : a) {
            bool found = false;
            for (size_t j = 0; j < b.size() && !found; ++j) {
                const Shape& t = b[j];
                // A closed area is a polygon here and a closed polyline in the twin.
                const bool closed = s.type == EEL_TYPE_POLYGON && t.type == EEL_TYPE_POLYLINE && t.v.size() == s.v.size() + 2;
                if (used[j] || (t.type != s.type && !closed) || (t.v.size() != s.v.size() && !closed)) continue;
                bool same = true;
                for (size_t i = 0; i < s.v.size() && same; ++i) {
                    double want = t.v[i];
                    const bool angle = (s.type == EEL_TYPE_ARC && i >= 3) || (s.type == EEL_TYPE_ELLIPSE && i >= 4);
                    if (angle) {
                        double x = s.v[i];
                        if (s.type == EEL_TYPE_ELLIPSE && i == 6) want = -want;  // the twin turns the other way
                        if (s.type == EEL_TYPE_ELLIPSE && i == 5 && s.v[4] == s.v[5]) x = s.v[4] + 360;  // equal angles: the full turn
                        same = std::fabs(x - want) < 1e-3;
                    } else if (s.type == EEL_TYPE_ARC && i == 2) {
                        same = std::fabs(s.v[i] - kx * want) <= tol;
                    } else {
                        same = std::fabs(s.v[i] - (i % 2 ? ky * want + oy : kx * want + ox)) <= tol;
                    }
                }
                if (same) used[j] = found = true;
            }
            EXPECT_TRUE(found) << "ours: " << s.Text();
        }
    }
}

// The curve's samples equal a scipy spline of the same knots, end tangents and parameters.
TEST(CdrDraw, CurveSamplesEqualTheSplinePeer) {
    const std::string dxf = cdrtest::SharedDir() + "/c.dxf";
    std::remove((dxf + ".curve").c_str());
    const std::string path = Make("c.cad", "--version 11 --f64 --kind geom --dxf '" + dxf + "'");
    ASSERT_FALSE(path.empty());
    Layer ours(path);
    ASSERT_EQ(ours.Read(), 0);
    std::vector<Shape> a = Shapes(ours);
    auto curve = std::find_if(a.begin(), a.end(), [](const Shape& s) { return s.type == EEL_TYPE_POLYGON && s.v.size() > 40; });
    ASSERT_NE(curve, a.end());
    const std::string knots = cdrtest::ReadAll(dxf + ".curve");
    FILE* p = popen(("/usr/bin/python3 " CDR_TEST_DIR "/cdrspline.py " + knots).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> want;
    double x, y;
    while (fscanf(p, "%lf %lf", &x, &y) == 2) want.push_back(x), want.push_back(y);
    pclose(p);
    ASSERT_EQ(want.size(), curve->v.size());
    const double S = 4915200.0;
    for (size_t i = 0; i < want.size(); i += 2) {
        // Our y grows downwards; the peer's in drawing space upwards.
        EXPECT_NEAR(curve->v[i], S * want[i], 1.0) << i / 2;
        EXPECT_NEAR(curve->v[i + 1], -S * want[i + 1], 1.0) << i / 2;
    }
}

}  // namespace
