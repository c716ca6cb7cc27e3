// The drawing of whole generated drawings: our elements against the DXF import of the
// drawing's ezdxf twin, curve samples against a scipy spline, raster tiles against the
// generator's bitmaps, arrowheads, and the entity handlers' own rules.
#include "cdr_test_env.h"
#include "vx/rsl.h"
#include "vx/trl.h"
#include "vx/fnt.h"
#include "vx/mpl.h"
#include "vx/cfg.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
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
            if (e->u.polygon.partCount > 1 && e->u.polygon.partSizes) {
                // An area with islands: each boundary as the twin's polyline of it.
                uint32_t at = 0;
                for (uint32_t k = 0; k < e->u.polygon.partCount; ++k) {
                    Shape part{EEL_TYPE_POLYLINE, e->attribute, {}};
                    for (uint32_t i = 0; i < e->u.polygon.partSizes[k] && at < e->u.polygon.pointCount; ++i, ++at)
                        part.v.push_back(e->u.polygon.points[at].x), part.v.push_back(e->u.polygon.points[at].y);
                    out->push_back(part);
                }
                continue;
            }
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
// cross, arrow, triangle and symbol markers, symbol instance) equals the DXF import of its
// ezdxf twin: the twin's elements are brought to our work units by the extents both share,
// and every number then agrees within one work unit. The twin builds the markers with the
// same truncated offsets and turns, so their rounding is part of what is compared.
TEST(CdrDraw, GeometryEqualsTheDxfImportOfTheTwin) {
    for (const char* form : {"--version 11", "--version 10 --f64", "--version 8", "--version 8 --switch --motorola --f64"}) {
        SCOPED_TRACE(form);
        const std::string dxf = cdrtest::SharedDir() + "/g.dxf";
        std::remove((dxf + ".curve").c_str());
        const std::string path = Make("g.cad", std::string(form) + " --kind geom --dxf '" + dxf + "'");
        ASSERT_FALSE(path.empty());
        Layer ours(path);
        ASSERT_EQ(ours.Read(), 0);
        // The area with its island is one polygon of two boundaries, filled: the outer one (5
        // points) is read first, from the end of the view.
        int islands = 0;
        for (EEL_OBJECT* e = ours.Edit()->root->u.group.first; e; e = e->next)
            if (e->type == EEL_TYPE_POLYGON && e->u.polygon.partCount == 2) {
                ++islands;
                EXPECT_EQ(e->u.polygon.partSizes[0], 5);
                EXPECT_EQ(e->u.polygon.partSizes[1], 4);
                EXPECT_EQ(e->u.polygon.area.areaFlags & 0xF, 1u);
            }
        EXPECT_EQ(islands, 1);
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
        std::vector<bool> used(b.size());
        for (const Shape& s : a) {
            const double tol = 1.0;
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

// A bilevel store of run-table lines (each a length, then its transitions), top down, as a
// PBM file.
bool WritePbm(OBJ_Object* store, const std::string& path) {
    const Rast* s = static_cast<const Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    RSL_Rect whole{0, s->width - 1, 0, s->length - 1};
    RSL_Con* con = RSL_OpenRast(store, &whole, RSL_OPEN_READ);
    if (!con) return false;
    std::string records;
    for (int32_t i = 0; i < con->entryCount; ++i) {
        int32_t length = 0;
        const uint8_t* block = RSL_GetBlock(con, i, &length);
        if (block && length > 0) records.append(reinterpret_cast<const char*>(block), size_t(length));
    }
    RSL_CloseRast(con);
    const size_t stride = size_t((s->width + 7) / 8);
    std::string bits(stride * size_t(s->length), '\0');
    size_t at = 0;
    for (int32_t row = 0; row < s->length; ++row) {
        if (at + 4 > records.size()) return false;
        uint32_t n = 0;
        memcpy(&n, records.data() + at, 4);
        if (at + 4 + n > records.size()) return false;
        std::vector<int32_t> table(n / 4 + 1);
        memcpy(table.data(), records.data() + at + 4, n);
        TRL_TBL_to_MSB(table.data(), reinterpret_cast<uint8_t*>(&bits[stride * size_t(row)]), s->width);
        at += TRL_RECORD_BYTES(n);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P4\n%d %d\n", s->width, s->length);
    fwrite(bits.data(), 1, bits.size(), f);
    fclose(f);
    return true;
}

// Tiles of kinds 2 and 4 and run-coded rows become pastes whose pixels are the generator's
// bitmaps.
TEST(CdrDraw, RasterTilesGiveTheGeneratorsBitmaps) {
    for (const char* form : {"--version 11", "--version 8 --switch", "--version 10 --motorola"}) {
        SCOPED_TRACE(form);
        const std::string prefix = cdrtest::SharedDir() + "/t";
        const std::string path = Make("t.cad", std::string(form) + " --kind tiles --pbm '" + prefix + "'");
        ASSERT_FALSE(path.empty());
        Layer ours(path);
        ASSERT_EQ(ours.Read(), 0);
        std::vector<EEL_OBJECT*> pastes;
        for (EEL_OBJECT* e = ours.Edit()->root->u.group.first; e; e = e->next)
            if (e->type == EEL_TYPE_PASTE) pastes.push_back(e);
        ASSERT_EQ(pastes.size(), 3u);
        // Records are read from the view's end: the last tile comes first.
        for (int n = 0; n < 3; ++n) {
            EEL_OBJECT* p = pastes[2 - n];
            ASSERT_NE(p->u.paste.raster, nullptr);
            const Rast* r = static_cast<const Rast*>(OBJ_PrivateDataTrace(p->u.paste.raster, VX_HERE));
            EXPECT_EQ(r->width, 256);
            EXPECT_EQ(r->length, 256);
            const std::string got = prefix + ".got." + std::to_string(n) + ".pbm";
            ASSERT_TRUE(WritePbm(p->u.paste.raster, got));
            EXPECT_EQ(std::system(("cmp '" + got + "' '" + prefix + "." + std::to_string(n) + ".pbm'").c_str()), 0) << n;
        }
    }
}

// What the arrowheads of one end should be, in work units of a drawing whose scale is one
// inch: T the tip, R the point that aims it.
struct Pt2 {
    double x, y;
};
constexpr double kS = 4915200.0;
double W(double v) { return std::trunc(kS * v); }
Pt2 Along(Pt2 t, double a, double d) { return {t.x + d * std::cos(a), t.y + d * std::sin(a)}; }
Shape LineOf(Pt2 a, Pt2 b) { return {EEL_TYPE_LINE, 0, {W(a.x), W(a.y), W(b.x), W(b.y)}}; }
Shape PolygonOf(std::initializer_list<Pt2> pts) {
    Shape s{EEL_TYPE_POLYGON, 0, {}};
    for (Pt2 p : pts) s.v.push_back(W(p.x)), s.v.push_back(W(p.y));
    return s;
}
void Head(std::vector<Shape>* out, Pt2 T, Pt2 R, double halfDegrees, double L) {
    const double phi = std::atan2(R.y - T.y, R.x - T.x), th = halfDegrees * M_PI / 180;
    out->push_back(PolygonOf({Along(T, phi - th, L), T, Along(T, phi + th, L)}));
}
void Expected(std::vector<Shape>* out, int style, Pt2 T, Pt2 R, bool line) {
    const double phi = std::atan2(R.y - T.y, R.x - T.x), back = phi + M_PI;
    // Sizes of the generator: arrowhead 0.2, second arrowhead 0.3, dot 0.05, box 0.1,
    // slash 0.15, reversed triangle 0.25; end marks 0.312 (the default).
    if (line && (style == 3 || style == 9 || style == 10 || style == 12)) {
        const Pt2 far = Along(T, back, 0.312);
        out->push_back(LineOf(T, far));
        R = far;
    }
    switch (style) {
    case 1: case 3: Head(out, T, R, 11.25, 0.2); break;
    case 4: case 9: Head(out, T, R, 45, 0.2); break;
    case 5: case 10: Head(out, T, R, 60, 0.2); break;
    case 11: case 12: Head(out, T, R, 7.5, 0.2); break;
    case 15: Head(out, T, R, 11.25, 0.3); break;
    case 2: case 6:
        if (style == 6) out->push_back(LineOf(T, Along(T, back, 3 * 0.05)));
        out->push_back({EEL_TYPE_ELLIPSE, 0, {W(T.x), W(T.y), W(T.x + 0.05), W(T.y + 0.05), 0, 360, 0}});
        break;
    case 7: {
        const double h = 0.25 * std::sqrt(3.0) / 2, n = phi + M_PI / 2;
        out->push_back(PolygonOf({Along(T, n, -0.125), Along(T, n, 0.125), Along(T, phi, h)}));
        break;
    }
    case 13: out->push_back(PolygonOf({{T.x + 0.1, T.y + 0.1}, {T.x + 0.1, T.y - 0.1}, {T.x - 0.1, T.y - 0.1}, {T.x - 0.1, T.y + 0.1}})); break;
    case 8: case 14:
        if (style == 8) out->push_back(LineOf(T, Along(T, back, 0.15)));
        out->push_back(LineOf(T, Along(T, back + M_PI / 4, 0.15)));
        out->push_back(LineOf(T, Along(T, back + M_PI / 4, -0.15)));
        break;
    default: break;
    }
}

// Styles 1 to 15 at both ends of lines, arcs (aimed along 10- and 5-degree chords) and
// polylines give the shapes of their style: 45-degree sides for style 4, an axis-parallel
// box for 13, end marks before the heads of 3, 9, 10 and 12 on lines.
TEST(CdrDraw, ArrowheadsTakeTheShapeOfTheirStyle) {
    for (const char* form : {"--version 11", "--version 10 --f64"}) {
        SCOPED_TRACE(form);
        const std::string path = Make("a.cad", std::string(form) + " --kind arrows");
        ASSERT_FALSE(path.empty());
        Layer ours(path);
        ASSERT_EQ(ours.Read(), 0);
        const std::vector<Shape> got = Shapes(ours);
        // In reading order: the polyline, the arc, the lines, polylines and arcs from style 15
        // down; each primitive's element (not compared), then its start's and its end's shapes.
        std::vector<Shape> want;
        want.push_back({EEL_TYPE_POLYLINE, 0, {}});
        const Pt2 q0{20, 0}, q1{23, -1}, q2{25, -4};
        Expected(&want, 1, q0, q1, false);
        Expected(&want, 13, q2, q1, false);
        want.push_back({EEL_TYPE_ARC, 0, {}});
        auto on = [](double a) { return Pt2{10 + 2 * std::cos(a), 2 * std::sin(a)}; };
        Expected(&want, 1, on(0.5), on(0.5 + M_PI / 18), false);
        Expected(&want, 1, on(2.0), on(2.0 - M_PI / 36), false);
        for (int s = 15; s >= 1; --s) {
            want.push_back({EEL_TYPE_LINE, 0, {}});
            const Pt2 a{0, -2.0 * s}, b{4, -2.0 * s - 1};
            Expected(&want, s, a, b, true);
            Expected(&want, s, b, a, true);
        }
        for (int s = 15; s >= 1; --s) {
            want.push_back({EEL_TYPE_POLYLINE, 0, {}});
            const Pt2 p0{60, -6.0 * s}, p1{63, -6.0 * s - 1}, p2{65, -6.0 * s - 4};
            Expected(&want, s, p0, p1, false);
            Expected(&want, s, p2, p1, false);
        }
        for (int s = 15; s >= 1; --s) {
            want.push_back({EEL_TYPE_ARC, 0, {}});
            auto at = [s](double a) { return Pt2{40 + 2 * std::cos(a), -6.0 * s + 2 * std::sin(a)}; };
            Expected(&want, s, at(0.5), at(0.5 + M_PI / 18), false);
            Expected(&want, s, at(2.0), at(2.0 - M_PI / 36), false);
        }
        ASSERT_GE(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].type, want[i].type) << got[i].Text();
            if (want[i].v.empty() || got[i].type != want[i].type) continue;
            ASSERT_EQ(got[i].v.size(), want[i].v.size()) << got[i].Text();
            for (size_t k = 0; k < want[i].v.size(); ++k) EXPECT_NEAR(got[i].v[k], want[i].v[k], 1.0) << got[i].Text();
        }
    }
}

// The generator's drawing of `form` read into a layer of its own; null (with the failure
// noted) when either step fails.
std::unique_ptr<Layer> MadeAndRead(const std::string& name, const std::string& form) {
    const std::string path = Make(name, form);
    if (path.empty()) {
        ADD_FAILURE() << "the generator failed: " << form;
        return nullptr;
    }
    auto l = std::make_unique<Layer>(path);
    if (l->Read() != 0) {
        ADD_FAILURE() << "the read failed: " << form;
        return nullptr;
    }
    return l;
}

std::vector<EEL_OBJECT*> OfType(const Layer& l, uint32_t type) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e = l.Edit()->root->u.group.first; e; e = e->next)
        if (e->type == type) out.push_back(e);
    return out;
}

// The font library's width of a text element's string, in our work units of a drawing of
// one inch units.
double WidthOf(EEL_OBJECT* e) {
    FontSpec spec{};
    EGF_SetupSelAttr(&e->u.text.parms, nullptr, nullptr, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return -1;
    float w = 0;
    FNT_FontGetStringWidth(font, e->u.text.text, int32_t(strlen(e->u.text.text)), e->u.text.parms.charset == 128 ? 128 : 1, &w);
    FNT_FontDestroy(font);
    MPL_Meas src{7, double(w)}, dst{int32_t(e->u.text.parms.height.unit), 0};
    MPL_XlatMEAStoMEAS(&src, &dst, nullptr);
    return dst.value;
}

int32_t WidenBy(void* context, const int32_t* p, int32_t n, const int32_t*, int32_t) {
    auto* b = static_cast<int32_t*>(context);
    for (int32_t i = 0; i < n; ++i) {
        b[0] = std::min(b[0], p[2 * i]), b[1] = std::max(b[1], p[2 * i]);
        b[2] = std::min(b[2], p[2 * i + 1]), b[3] = std::max(b[3], p[2 * i + 1]);
    }
    return 0;
}

// One side of the box of a text element's glyph outlines, through the layer's map.
int32_t OutlineBox(const Layer& l, EEL_OBJECT* e, int side) {
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, l.layer, DOC_VIEW_MAP));
    const double resolution = map ? MPL_GetXres(map) : 0;
    FontSpec spec{};
    EGF_SetupSelAttr(&e->u.text.parms, nullptr, map, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    int32_t b[4] = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    if (!font) return 0;
    FNT_GetStringOutline(font, resolution, e->u.text.anchor.x, e->u.text.anchor.y, e->u.text.text, int32_t(strlen(e->u.text.text)),
                         e->u.text.parms.charset, WidenBy, b);
    FNT_FontDestroy(font);
    return b[side];
}

// A text with a new line, a framed run and a Kanji run: the runs, their fonts, the Shift-JIS
// bytes, the frame, and origins that advance by the font library's widths.
TEST(CdrDraw, TextRunsAdvanceByTheFontsWidths) {
    const std::string path = Make("x.cad", "--version 11 --kind text");
    ASSERT_FALSE(path.empty());
    Layer ours(path);
    ASSERT_EQ(ours.Read(), 0);
    std::vector<EEL_OBJECT*> texts = OfType(ours, EEL_TYPE_TEXT);
    ASSERT_EQ(texts.size(), 7u);
    // The first text entity is read last.
    std::vector<EEL_OBJECT*> runs(texts.begin() + 2, texts.end());
    const char* want[] = {"AB", "CD", "EF", "G", "\x88\x9f"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(runs[i]->u.text.text, want[i]);
        EXPECT_STREQ(runs[i]->u.text.parms.fontName, i == 4 ? "Cadra Font 0 - Kanji" : "Cadra Font 0");
        EXPECT_EQ(runs[i]->u.text.parms.charset, i == 4 ? 128 : 1);  // 1: the defaults' own set
    }
    const double S = 4915200.0;
    // "AB" at the text's origin, "CD" one line pitch below it, "EF" and "G" after the widths
    // of the runs before them on their line; the Kanji run after "G".
    EXPECT_EQ(runs[0]->u.text.anchor.x, int32_t(S * 1.0));
    EXPECT_EQ(runs[0]->u.text.anchor.y, int32_t(S * -1.0));
    EXPECT_EQ(runs[1]->u.text.anchor.x, runs[0]->u.text.anchor.x);
    // One line pitch down: the stored height (0.1 / (2/3 x 0.8)) times the aspect 0.8.
    EXPECT_NEAR(runs[1]->u.text.anchor.y - runs[0]->u.text.anchor.y, S * 0.15, 1.0);
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        const double w = WidthOf(runs[i - 1]);
        ASSERT_GT(w, 0);
        EXPECT_NEAR(runs[i]->u.text.anchor.x - runs[i - 1]->u.text.anchor.x, S * w, 2.0);
        EXPECT_EQ(runs[i]->u.text.anchor.y, runs[1]->u.text.anchor.y);
    }
    // The frame around "EF": a closed 5-point polyline around its box.
    std::vector<EEL_OBJECT*> frames = OfType(ours, EEL_TYPE_POLYLINE);
    ASSERT_EQ(frames.size(), 1u);
    const EEL_POLYLINE& f = frames[0]->u.polyline;
    ASSERT_EQ(f.pointCount, 5u);
    EXPECT_EQ(f.points[0].x, f.points[4].x);
    EXPECT_EQ(f.points[0].y, f.points[4].y);
    // The frame is the box of the outlines of "EF", widened by a quarter of the drawing's
    // default text size (which the generator leaves 0).
    const int32_t ink[4] = {OutlineBox(ours, runs[2], 0), OutlineBox(ours, runs[2], 1), OutlineBox(ours, runs[2], 2),
                           OutlineBox(ours, runs[2], 3)};
    EXPECT_EQ(std::min(f.points[0].x, f.points[2].x), ink[0]);
    EXPECT_EQ(std::max(f.points[0].x, f.points[2].x), ink[1]);
    EXPECT_EQ(std::min(f.points[0].y, f.points[2].y), ink[2]);
    EXPECT_EQ(std::max(f.points[0].y, f.points[2].y), ink[3]);
    EXPECT_NE(ink[1] - ink[0], runs[2]->u.text.mer.x2 - runs[2]->u.text.mer.x1);  // the ink's box, not the cell's
    EXPECT_EQ(cdr_ShiftJis(0x30, 0x21), 0x889F);
    // The faces that drew, recorded: the Cadra faces where their font files are installed,
    // else the library's substitutes; a Kanji run's face is a Japanese one.
    RemapRecord plain{}, kanji{};
    FNT_QueryRemap(runs[0]->u.text.parms.fontName, runs[0]->u.text.parms.charset, nullptr, &plain);
    FNT_QueryRemap(runs[4]->u.text.parms.fontName, runs[4]->u.text.parms.charset, nullptr, &kanji);
    ::testing::Test::RecordProperty("face", plain.target);
    ::testing::Test::RecordProperty("kanjiFace", kanji.target);
    EXPECT_NE(plain.target[0], 0);
    EXPECT_STRNE(kanji.target, plain.target);
}

// Drops and raises by half the character height, a new line one pitch down from the line's
// start, sizes halved, doubled and by quarters, and the text's line drawings placed on its
// direction block after the pen, in both precisions.
TEST(CdrDraw, TextSizeChangesRaisesAndLineDrawingsFollowThePen) {
    struct Case {
        const char* form;
        double d;  // the direction block's y entry: 0.8 x 0.7326 in the float form, 0.8 in the double one
    } cases[] = {{"--version 11 --kind text2", 0.58608}, {"--version 11 --f64 --kind text2", 0.8}};
    const double S = 4915200.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        std::unique_ptr<Layer> read = MadeAndRead("t2.cad", c.form);
        ASSERT_TRUE(read);
        Layer& ours = *read;
        std::vector<EEL_OBJECT*> runs = OfType(ours, EEL_TYPE_TEXT);
        ASSERT_EQ(runs.size(), 8u);
        const char* want[] = {"I", "J", "K", "P", "L", "M", "N", "O"};
        const double size[] = {1, 1, 1, 1, 0.5, 1, 0.75, 1};
        const double H = runs[0]->u.text.parms.height.value;
        ASSERT_GT(H, 0);
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(runs[i]->u.text.text, want[i]);
            EXPECT_NEAR(runs[i]->u.text.parms.height.value, H * size[i], 1e-6);
        }
        auto at = [&](size_t i) { return runs[i]->u.text.anchor; };
        auto after = [&](size_t i) { return double(at(i).x) + S * WidthOf(runs[i]); };
        EXPECT_NEAR(at(1).x, after(0), 2.0);
        EXPECT_NEAR(at(1).y - at(0).y, S * H / 2, 1.0);  // 0x81: half a character down
        EXPECT_NEAR(at(2).x, after(1), 2.0);
        EXPECT_NEAR(at(2).y, at(0).y, 1.0);  // 0x82: back up
        EXPECT_EQ(at(3).x, at(0).x);
        EXPECT_NEAR(at(3).y - at(0).y, S * 0.15, 1.0);
        for (size_t i = 4; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(at(i).x, after(i - 1), 2.0);
            EXPECT_EQ(at(i).y, at(3).y);
        }
        // The four lines from the pen after "O": x by 0.8, y upwards by the block's y entry.
        std::vector<EEL_OBJECT*> lines = OfType(ours, EEL_TYPE_LINE);
        ASSERT_EQ(lines.size(), 5u);  // the fifth is the line of view 1
        const double px = after(7), py = at(7).y;
        const double ends[4][4] = {{0, 0, 0.5, 0.25}, {0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 0}};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const EEL_LINE& l = lines[size_t(k)]->u.line;
            EXPECT_NEAR(l.start.x, px + S * 0.8 * ends[k][0], 3.0);
            EXPECT_NEAR(l.start.y, py - S * c.d * ends[k][1], 3.0);
            EXPECT_NEAR(l.end.x, px + S * 0.8 * ends[k][2], 3.0);
            EXPECT_NEAR(l.end.y, py - S * c.d * ends[k][3], 3.0);
        }
    }
}

// The entity's fill code: a circle is filled only as an entity of type 20; areas hatch with
// the pattern of 45 degrees for code 2 and 135 for code 3, fill solid for 1, stay open for 0.
TEST(CdrDraw, FillCodesHatchCirclesOfType20AndAreas) {
    for (const char* form : {"--version 11 --kind fills", "--version 10 --f64 --kind fills"}) {
        SCOPED_TRACE(form);
        std::unique_ptr<Layer> read = MadeAndRead("f.cad", form);
        ASSERT_TRUE(read);
        Layer& ours = *read;
        std::vector<EEL_OBJECT*> circles = OfType(ours, EEL_TYPE_ELLIPSE), areas = OfType(ours, EEL_TYPE_POLYGON);
        ASSERT_EQ(circles.size(), 2u);
        ASSERT_EQ(areas.size(), 3u);
        auto* table = static_cast<HatchPattern*>(ours.Edit()->hatchTable);
        auto angle = [&](uint32_t number) {
            const HatchPattern* h = EGF_GetHatchPattern(table, nullptr, int32_t(number));
            return h ? h->angle : -1.0;
        };
        // In reading order: the first entity last.
        EXPECT_EQ(circles[1]->u.ellipse.area.areaFlags & 0xFu, 4u);
        EXPECT_EQ(angle(circles[1]->u.ellipse.hatchStyle), 45.0);
        EXPECT_EQ(circles[0]->u.ellipse.area.areaFlags & 0xFu, 0u);
        EXPECT_EQ(areas[2]->u.polygon.area.areaFlags & 0xFu, 4u);
        EXPECT_EQ(angle(areas[2]->u.polygon.hatchStyle), 135.0);
        EXPECT_EQ(areas[1]->u.polygon.area.areaFlags & 0xFu, 1u);
        EXPECT_EQ(areas[0]->u.polygon.area.areaFlags & 0xFu, 0u);
    }
}

// Markers placed at their primitive's point: the symbol outline's 26 points, a triangle of the
// placement's scale (hatched by the entity's fill code), an arrow of a 0.7-unit stem and a
// filled head of 0.35 with 12-degree sides; a line of line font 5 starts 0.06 units in along
// itself, and a line with a width pair takes the pair's width and width unit.
TEST(CdrDraw, MarkersLineFont5AndWidthPairsTakeTheirShapes) {
    std::unique_ptr<Layer> read = MadeAndRead("mk.cad", "--version 11 --kind markers");
    ASSERT_TRUE(read);
    Layer& ours = *read;
    const double S = 4915200.0;
    std::vector<EEL_OBJECT*> top;
    for (EEL_OBJECT* e = ours.Edit()->root->u.group.first; e; e = e->next) top.push_back(e);
    // In reading order: the outline, the triangle, the arrow, the width pair, line font 5 and
    // view 1's line.
    ASSERT_EQ(top.size(), 6u);
    ASSERT_EQ(top[0]->type, uint32_t(EEL_TYPE_POLYLINE));
    const EEL_POLYLINE& outline = top[0]->u.polyline;
    ASSERT_EQ(outline.pointCount, 26u);
    EXPECT_NEAR(outline.points[0].x, 12 * S, 1);
    EXPECT_NEAR(outline.points[0].y, -0.181807475 * S, 1);
    EXPECT_EQ(outline.points[25].x, outline.points[0].x);
    EXPECT_EQ(outline.points[25].y, outline.points[0].y);
    EXPECT_NEAR(outline.points[13].x, -0.153945936 * S + 12 * S, 1);
    EXPECT_NEAR(outline.points[13].y, 0.103754004 * S, 1);

    ASSERT_EQ(top[1]->type, uint32_t(EEL_TYPE_POLYGON));
    const EEL_POLYGON& tri = top[1]->u.polygon;
    ASSERT_EQ(tri.pointCount, 3u);
    const double want[3][2] = {{9, 0}, {9.5, -0.8660254037844386}, {10, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tri.points[i].x, S * want[i][0], 1) << i;
        EXPECT_NEAR(tri.points[i].y, S * want[i][1], 1) << i;
    }
    EXPECT_EQ(tri.area.areaFlags & 0xFu, 4u);
    const HatchPattern* h = EGF_GetHatchPattern(static_cast<HatchPattern*>(ours.Edit()->hatchTable), nullptr, int32_t(tri.hatchStyle));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->angle, 45.0);

    ASSERT_EQ(top[2]->type, uint32_t(EEL_TYPE_GROUP));
    std::vector<Shape> arrow;
    Collect(top[2]->u.group.first, &arrow);
    ASSERT_EQ(arrow.size(), 2u);
    const double tip = 6.7 * S, back = tip - 0.35 * S * std::cos(0.20943951022666668), side = 0.35 * S * std::sin(0.20943951022666668);
    const std::vector<double> stem = {6 * S, 0, tip, 0}, head = {back, -side, tip, 0, back, side};
    ASSERT_EQ(arrow[0].type, uint32_t(EEL_TYPE_LINE));
    ASSERT_EQ(arrow[1].type, uint32_t(EEL_TYPE_POLYGON));
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(arrow[0].v[k], stem[k], 1) << k;
    ASSERT_EQ(arrow[1].v.size(), 6u);
    // The head is turned twice, about its tip and the marker point: a few units of rounding.
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(arrow[1].v[k], head[k], 3) << k;
    EXPECT_EQ(top[2]->u.group.first->next->u.polygon.area.areaFlags & 0xFu, 1u);

    ASSERT_EQ(top[3]->type, uint32_t(EEL_TYPE_LINE));
    EXPECT_EQ(top[3]->u.line.line.width.unit, 1u);
    EXPECT_NEAR(top[3]->u.line.line.width.value, 0.05, 1e-7);
    EXPECT_EQ((top[3]->u.line.line.lineFlags >> 3) & 0xFFu, 1u);
    EXPECT_EQ(top[3]->u.line.end.x, int32_t(2 * S));

    ASSERT_EQ(top[4]->type, uint32_t(EEL_TYPE_LINE));
    EXPECT_NEAR(top[4]->u.line.start.x, 0.036 * S, 1);
    EXPECT_NEAR(top[4]->u.line.start.y, -0.048 * S, 1);
    EXPECT_EQ(top[4]->u.line.end.x, int32_t(3 * S));
    EXPECT_EQ(top[4]->u.line.end.y, int32_t(-4 * S));
    EXPECT_EQ(top[5]->u.line.line.width.value, 0.0);
}

// Offset curves: the curve a type-12 entity or each pair of a type-38 entity refers to is
// drawn again with its control points moved sideways by the offset; a straight curve along x
// gives the same samples moved by the distance, beside the curve itself.
TEST(CdrDraw, OffsetCurvesMoveTheReferredCurveSideways) {
    for (const char* form : {"--version 11 --kind offsets", "--version 10 --f64 --kind offsets"}) {
        SCOPED_TRACE(form);
        std::unique_ptr<Layer> read = MadeAndRead("of.cad", form);
        ASSERT_TRUE(read);
        Layer& ours = *read;
        std::vector<Shape> got;
        Collect(ours.Edit()->root->u.group.first, &got);
        std::vector<Shape> curves;
        for (const Shape& c : got)
            if (c.type == EEL_TYPE_POLYGON) curves.push_back(c);
        // In reading order: the pairs of type 38 (0.25, then 1.0), type 12 (0.5), the curve.
        ASSERT_EQ(curves.size(), 4u);
        const double S = 4915200.0, offsets[] = {0.25, 1.0, 0.5, 0.0};
        const std::vector<double>& base = curves[3].v;
        ASSERT_EQ(base.size(), 40u);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(curves[size_t(k)].v.size(), base.size());
            for (size_t i = 0; i < base.size(); i += 2) {
                EXPECT_NEAR(curves[size_t(k)].v[i], base[i], 1.0);
                EXPECT_NEAR(curves[size_t(k)].v[i + 1], S * offsets[k], 1.0);
            }
        }
        EXPECT_EQ(base[0], 0.0);
        for (size_t i = 2; i < base.size(); i += 2) EXPECT_GT(base[i], base[i - 2]);
    }
}

// Height overrides of a property of subtype 5 hold for the texts of their entity only.
TEST(CdrDraw, TextOverridesEndWithTheirEntity) {
    struct Case {
        const char* form;
        int index;  // in reading order
        double height;
    } cases[] = {
        {"--version 11 --kind text --text1 0.3", 1, 0.3},   // kind 2, 0.2: H = 1.5 x 0.2
        {"--version 11 --kind text --text1 0.3", 0, 0.45},  // the next entity: 1.5 x the first size
        {"--version 10 --f64 --kind text --text1 0.3", 1, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.index));
        const std::string path = Make("o.cad", c.form);
        ASSERT_FALSE(path.empty());
        Layer ours(path);
        ASSERT_EQ(ours.Read(), 0);
        std::vector<EEL_OBJECT*> texts = OfType(ours, EEL_TYPE_TEXT);
        ASSERT_EQ(texts.size(), 7u);
        EXPECT_NEAR(texts[size_t(c.index)]->u.text.parms.height.value, c.height, 1e-6);
    }
}

// The spline's room: 205 knots give 4,080 samples in 4,095 points, 206 do not fit; a segment
// whose knots coincide gives 20 copies of its knot.
TEST(CdrDraw, TheSplineKeepsToItsRoom) {
    for (int k : {2, 205, 206}) {
        SCOPED_TRACE(k);
        std::vector<double> q(size_t(2 * k));
        for (int i = 0; i < k; ++i) q[size_t(2 * i)] = i, q[size_t(2 * i + 1)] = (i % 2) * 0.5;
        if (k == 2) q[2] = q[0], q[3] = q[1];
        std::vector<double> out(2 * 4095, -1);
        const double t0[2] = {1, 0}, t1[2] = {0, 0};
        int32_t n = -1;
        const int32_t rc = cdr_FitSpline(q.data(), k, t0, t1, 4095, out.data(), &n);
        EXPECT_EQ(rc, k == 206 ? -6403 : 0);
        EXPECT_EQ(n, k == 206 ? 0 : 20 * (k - 1));
        if (k == 2)
            for (int i = 0; i < 20; ++i) EXPECT_EQ(out[size_t(2 * i)], 0.0);
        if (k == 205) EXPECT_EQ(out[size_t(2 * 4080)], -1.0);  // nothing written past the samples
    }
}

// A symbol view that places itself is read a bounded number of times, and the read ends.
TEST(CdrDraw, ASymbolInsideItselfEnds) {
    const std::string path = Make("s.cad", "--version 11 --kind selfsym");
    ASSERT_FALSE(path.empty());
    Layer ours(path);
    ASSERT_EQ(ours.Read(), 0);
    // View 0's line, view 1's own line, and one more for each nested read.
    EXPECT_EQ(OfType(ours, EEL_TYPE_LINE).size(), size_t(2 + kCdrMaxDepth));
    EXPECT_EQ(cdr_LiveBlocks(), 0);
}

// Other drawings read into a drawing: the ".RED" companion beside it (all red, on one new
// level), references and overlays (on one new level each), a drawing that refers to itself or
// to a drawing that refers back (each read once), and names that leave the folder (refused).
TEST(CdrDraw, ReferencesOverlaysAndCompanionsGoOnTheirOwnLevels) {
    struct Case {
        const char* name;
        const char* options;
        const char* other;         // a drawing beside it, or ""
        const char* otherOptions;
        size_t lines;              // all lines drawn
        size_t nested;             // of those, on the nested read's level
        bool red;
    } cases[] = {
        {"compa.cad", "", "COMPA.RED", "", 4, 2, true},
        {"refa.cad", "--ref REFB", "refb.cad", "", 4, 2, false},
        {"ova.cad", "--overlay OVB", "ovb.cad", "", 4, 2, false},
        {"self.cad", "--ref SELF", "", "", 2, 0, false},
        {"cyca.cad", "--ref CYCB", "cycb.cad", "--ref CYCA", 4, 2, false},
        {"up.cad", "--ref ../up", "", "", 2, 0, false},
        {"lone.red", "", "", "", 2, 0, false},  // a companion itself has none of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other[0]) ASSERT_FALSE(Make(c.other, std::string("--version 10 --kind ref ") + c.otherOptions).empty());
        const std::string path = Make(c.name, std::string("--version 11 --kind ref ") + c.options);
        ASSERT_FALSE(path.empty());
        Layer ours(path);
        const uint32_t before = ours.Edit()->cadLayerCount;
        ASSERT_EQ(ours.Read(), 0);
        const std::vector<EEL_OBJECT*> lines = OfType(ours, EEL_TYPE_LINE);
        EXPECT_EQ(lines.size(), c.lines);
        size_t nested = 0;
        uint16_t level = 0;
        for (EEL_OBJECT* e : lines) {
            if (e->attribute < std::max<uint32_t>(before, kCdrLevelSlots)) {
                EXPECT_NE(e->u.line.line.colour, 0xFF0000u);
                continue;
            }
            // One new level after all the others, for every element of the nested read.
            if (nested++ == 0) level = e->attribute;
            EXPECT_EQ(e->attribute, level);
            if (c.red) EXPECT_EQ(e->u.line.line.colour, 0xFF0000u);
        }
        EXPECT_EQ(nested, c.nested);
        if (std::string(c.name) == "refa.cad") {
            // The referenced drawing's line (0, 0)-(1, 0.5) turned by the reference's 0.5 radian
            // and moved to its origin (2, 3).
            const double S = 4915200.0, a = 0.5;
            const double x = 2 + std::cos(a) - 0.5 * std::sin(a), y = 3 + std::sin(a) + 0.5 * std::cos(a);
            int found = 0;
            for (EEL_OBJECT* e : lines)
                found += std::fabs(e->u.line.start.x - S * 2) <= 2 && std::fabs(e->u.line.start.y + S * 3) <= 2 &&
                         std::fabs(e->u.line.end.x - S * x) <= 2 && std::fabs(e->u.line.end.y + S * y) <= 2;
            EXPECT_EQ(found, 1);
        }
        EXPECT_EQ(cdr_LiveBlocks(), 0);
    }
}

// Figures from the XRef folder: the index stops at a stray ".CAD" that is no drawing, two
// figures are read at their placements, a third (beyond the stray) draws the placeholder;
// after the library closes, a second read builds the index again. The same files in a memory
// folder of the file layer give the same elements, and a name of another case finds its file
// there too.
TEST(CdrDraw, FiguresComeFromTheIndexOfTheXRefFolder) {
    const std::string xref = cdrtest::SharedDir() + "/xref";
    std::filesystem::create_directories(xref);
    ASSERT_EQ(std::system(("/usr/bin/python3 " CDR_TEST_DIR "/cdrmake.py '" + xref +
                           "/figs.cad' --version 8 --kind figures --views 67 --figures FIGA,FIGB").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/python3 " CDR_TEST_DIR "/cdrmake.py '" + xref +
                           "/zz_late.cad' --version 8 --kind figures --views 67 --figures FIGC").c_str()), 0);
    {
        std::ofstream stray(xref + "/stray.CAD");
        stray << std::string(2048, 'x');
    }
    ASSERT_EQ(CFG_SetXRefPath(kCdrFormat, xref.c_str()), 0);
    const std::string path = Make("placer.cad", "--version 11 --kind placer --figures FIGA,FIGB,FIGC");
    ASSERT_FALSE(path.empty());
    const std::string memory = cdrtest::SharedDir() + "/xref-in-memory";
    std::vector<std::string> drawn[3];
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 2) {
            // Nothing of it on disk: the folder's files, read whole, under the same names.
            ASSERT_FALSE(std::filesystem::exists(memory));
            for (const char* name : {"figs.cad", "stray.CAD", "zz_late.cad"}) {
                std::ifstream f(xref + "/" + name, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
                ASSERT_FALSE(bytes.empty());
                ASSERT_EQ(FLR_AddMemoryFile(memory.c_str(), name, bytes.data(), int32_t(bytes.size())), 0);
            }
            ASSERT_EQ(CFG_SetXRefPath(kCdrFormat, memory.c_str()), 0);
        }
        iCDR_CloseLib();
        Layer ours(path);
        ASSERT_EQ(ours.Read(), 0);
        EXPECT_EQ(cdr_FigureIndexBuilt(), 1);
        // The drawing's two lines, one line from each figure found.
        const std::vector<EEL_OBJECT*> lines = OfType(ours, EEL_TYPE_LINE);
        EXPECT_EQ(lines.size(), 4u);
        // FIGA at (0, 2), FIGB at (5, 2): the figure's line from (0, 0) to (1, 2) placed there.
        int placed = 0;
        for (EEL_OBJECT* e : lines) {
            const double S = 4915200.0;
            for (double x : {0.0, 5.0})
                if (std::fabs(e->u.line.start.x - S * x) <= 1 && std::fabs(e->u.line.start.y + S * 2) <= 1 &&
                    std::fabs(e->u.line.end.x - S * (x + 1)) <= 1 && std::fabs(e->u.line.end.y + S * 4) <= 1)
                {
                    ++placed;
                    EXPECT_EQ(e->attribute, 0);  // a version-8 figure under the nesting flag keeps layer 0
                }
        }
        EXPECT_EQ(placed, 2);
        // FIGC lies beyond the stray file: its name and a crossed square.
        const std::vector<EEL_OBJECT*> texts = OfType(ours, EEL_TYPE_TEXT);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_STREQ(texts[0]->u.text.text, "FIGC");
        EXPECT_STREQ(texts[0]->u.text.parms.fontName, "Cadra Font 0");
        const std::vector<EEL_OBJECT*> squares = OfType(ours, EEL_TYPE_POLYLINE);
        ASSERT_EQ(squares.size(), 1u);
        EXPECT_EQ(squares[0]->u.polyline.pointCount, 8u);
        for (const Shape& e : Shapes(ours)) drawn[pass].push_back(e.Text());
        EXPECT_EQ(cdr_LiveBlocks(), 0);
    }
    EXPECT_EQ(drawn[1], drawn[0]);
    EXPECT_EQ(drawn[2], drawn[0]);
    // A reference found in the memory folder only, its name there in another case.
    const std::string made = cdrtest::SharedDir() + "/memrefb.cad";
    ASSERT_EQ(std::system(("/usr/bin/python3 " CDR_TEST_DIR "/cdrmake.py '" + made + "' --version 10 --kind ref").c_str()), 0);
    {
        std::ifstream f(made, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_EQ(FLR_AddMemoryFile(memory.c_str(), "memrefb.cad", bytes.data(), int32_t(bytes.size())), 0);
    }
    std::filesystem::remove(made);
    const std::string referring = Make("memref.cad", "--version 11 --kind ref --ref MEMREFB");
    ASSERT_FALSE(referring.empty());
    {
        Layer ours(referring);
        ASSERT_EQ(ours.Read(), 0);
        EXPECT_EQ(OfType(ours, EEL_TYPE_LINE).size(), 4u);
    }
    EXPECT_EQ(cdr_LiveBlocks(), 0);
    iCDR_CloseLib();
    EXPECT_EQ(FLR_RemoveMemoryFolder(memory.c_str()), 0);
    CFG_SetXRefPath(kCdrFormat, "");
}

}  // namespace
