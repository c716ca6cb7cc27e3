// Written pages read back by our own reader: the same elements, pens, colours, widths,
// points, line types and hatches.
#include "hpgl_write_fixture.h"

#include "../bench/hpgl_draw.h"
#include "vx/egf_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace {

// One element as the comparison sees it.
struct Seen {
    int type = 0;
    int pen = 0;
    uint32_t lineColour = 0, fillColour = 0;
    uint32_t fill = 0;
    double widthMm = 0;
    std::vector<double> dashPercent;   // the line type's values in percent of its length
    double dashLengthMm = 0;
    int adaptive = 0;   // the dash record's adaptive bit
    std::vector<std::pair<double, double>> hatch;   // angle, spacing in plotter units
    std::vector<EEL_POINT> points;
    std::vector<uint16_t> parts;
    std::string Text() const {
        std::ostringstream o;
        o << "type " << type << " pen " << pen << " line " << std::hex << lineColour << " fill " << fillColour << std::dec
          << " style " << fill << " width " << widthMm << " dash";
        for (double d : dashPercent) o << " " << d;
        o << " /" << dashLengthMm << (adaptive ? " adaptive" : "") << " hatch";
        for (auto& h : hatch) o << " " << h.first << "@" << h.second;
        o << " parts";
        for (auto p : parts) o << " " << p;
        o << " pts";
        for (auto& p : points) o << " " << p.x / 4096.0 << "," << p.y / 4096.0;
        return o.str();
    }
};

std::vector<double> Percent(const CFG_DashRecord* r, double* total) {
    std::vector<double> out;
    *total = 0;
    if (!r) return out;
    for (int i = 0; i < r->count; ++i) *total += std::fabs(HpglMeasureToMm(uint32_t(r->unit), r->lengths[i], 1016));
    for (int i = 0; i < r->count; ++i)
        out.push_back(HpglMeasureToMm(uint32_t(r->unit), r->lengths[i], 1016) / *total * 100);
    return out;
}

Seen Describe(EEL_OBJECT* e, EEL_EDTDESC* d, int32_t res) {
    Seen s;
    s.type = e->type;
    s.pen = e->attribute;
    auto line = [&](const EEL_LineParms& l) {
        s.lineColour = l.colour;
        s.widthMm = HpglMeasureToMm(l.width.unit, l.width.value, res);
        if (l.lineStyle) {
            const CFG_DashRecord* r = EGF_GetDashRecordByStyle(static_cast<CFG_DashRecord*>(d->dashTable), int32_t(l.lineStyle));
            s.dashPercent = Percent(r, &s.dashLengthMm);
            s.adaptive = r ? r->pattern & 1 : 0;
        }
    };
    auto area = [&](const EEL_AreaParms& a, uint32_t hatch) {
        s.lineColour = a.lineColour;
        s.fillColour = a.fillColour;
        s.fill = a.areaFlags & 0xF;
        s.widthMm = HpglMeasureToMm(a.width.unit, a.width.value, res);
        if (a.lineStyle) {
            const CFG_DashRecord* r = EGF_GetDashRecordByStyle(static_cast<CFG_DashRecord*>(d->dashTable), int32_t(a.lineStyle));
            s.dashPercent = Percent(r, &s.dashLengthMm);
            s.adaptive = r ? r->pattern & 1 : 0;
        }
        if (s.fill == 4)
            for (HatchPattern* p = EGF_GetHatchPattern(static_cast<HatchPattern*>(d->hatchTable), nullptr, int32_t(hatch)); p;
                 p = p->nextLine)
                s.hatch.push_back({p->angle, HpglMeasureToMm(p->offsetUnit, p->spacing, res) * 40});
    };
    switch (e->type) {
    case EEL_TYPE_LINE:
        line(e->u.line.line);
        s.points = {e->u.line.start, e->u.line.end};
        break;
    case EEL_TYPE_POLYLINE:
        line(e->u.polyline.line);
        s.points.assign(e->u.polyline.points, e->u.polyline.points + e->u.polyline.pointCount);
        break;
    case EEL_TYPE_POLYGON:
        area(e->u.polygon.area, e->u.polygon.hatchStyle);
        s.points.assign(e->u.polygon.points, e->u.polygon.points + e->u.polygon.pointCount);
        if (e->u.polygon.partSizes) s.parts.assign(e->u.polygon.partSizes, e->u.polygon.partSizes + e->u.polygon.partCount);
        break;
    case EEL_TYPE_ELLIPSE:
    case EEL_TYPE_CIRCLE:
        area(e->u.ellipse.area, e->u.ellipse.hatchStyle);
        s.points = {e->u.ellipse.centre, e->u.ellipse.corner};
        break;
    case EEL_TYPE_ARC:
        line(e->u.arc.line);
        s.points = {e->u.arc.centre, e->u.arc.radius, {e->u.arc.startAngle, e->u.arc.endAngle}};
        break;
    default: break;
    }
    return s;
}

void Collect(EEL_OBJECT* g, EEL_EDTDESC* d, int32_t res, std::vector<Seen>* out) {
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
        if (e->type == EEL_TYPE_GROUP) Collect(e, d, res, out);
        else out->push_back(Describe(e, d, res));
    }
}

// The elements of page 0 of a plot as our reader makes them.
std::vector<Seen> ReadBack(const std::string& plot) {
    std::vector<Seen> out;
    HpglWithFirstPage(plot, 0, 0, [&](OBJ_Object*, OBJ_Object* data, MPL_Map*) {
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(data); d && d->root) Collect(d->root, d, 1016, &out);
        return 0;
    });
    return out;
}

std::vector<Seen> Ours(EEL_EDTDESC* d, int32_t res) {
    std::vector<Seen> out;
    Collect(d->root, d, res, &out);
    return out;
}

// Rings as lists of distinct points: the reader repeats a ring's first point at its end and
// after a pen-up move into polygon mode.
std::vector<std::vector<EEL_POINT>> Rings(const Seen& s) {
    std::vector<std::vector<EEL_POINT>> out;
    std::vector<uint16_t> parts = s.parts.empty() ? std::vector<uint16_t>{uint16_t(s.points.size())} : s.parts;
    size_t at = 0;
    for (uint16_t n : parts) {
        std::vector<EEL_POINT> r;
        for (size_t i = at; i < at + n && i < s.points.size(); ++i)
            if (r.empty() || r.back().x != s.points[i].x || r.back().y != s.points[i].y) r.push_back(s.points[i]);
        if (r.size() > 1 && r.back().x == r.front().x && r.back().y == r.front().y) r.pop_back();
        out.push_back(r);
        at += n;
    }
    return out;
}

// Within one plotter unit.
bool Near(const EEL_POINT& a, const EEL_POINT& b, double units = 1) {
    return std::abs(a.x - b.x) <= units * 4096 && std::abs(a.y - b.y) <= units * 4096;
}

void ExpectSamePoints(const std::vector<EEL_POINT>& a, const std::vector<EEL_POINT>& b, const std::string& what,
                      double units = 1) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(Near(a[i], b[i], units)) << what << " point " << i;
}

void ExpectSameLine(const Seen& ours, const Seen& back) {
    const std::string what = ours.Text() + "\n  read back as " + back.Text();
    // A path of two points reads back as a line.
    const bool twoPoints = ours.type == EEL_TYPE_POLYLINE && ours.points.size() == 2;
    EXPECT_EQ(back.type, twoPoints ? int(EEL_TYPE_LINE) : ours.type) << what;
    EXPECT_EQ(back.pen, ours.pen) << what;
    EXPECT_EQ(back.lineColour, ours.lineColour) << what;
    EXPECT_NEAR(back.widthMm, ours.widthMm, 0.01) << what;
    ASSERT_EQ(back.dashPercent.size(), ours.dashPercent.size()) << what;
    // The same pattern, perhaps started further on: the plot's begins with a drawn stretch.
    bool rotation = ours.dashPercent.empty();
    for (size_t r = 0; r < ours.dashPercent.size() && !rotation; ++r) {
        rotation = true;
        for (size_t i = 0; i < ours.dashPercent.size(); ++i)
            rotation = rotation && std::fabs(back.dashPercent[i] - ours.dashPercent[(i + r) % ours.dashPercent.size()]) < 0.001;
    }
    EXPECT_TRUE(rotation) << what;
    EXPECT_NEAR(back.dashLengthMm, ours.dashLengthMm, 0.001) << what;
    EXPECT_EQ(back.adaptive, ours.adaptive) << what;
    if (ours.type == EEL_TYPE_ARC) {
        // Centre, start and end: the plot carries the start point in whole plotter units and
        // the reader takes the radius from it, so the ends may move by up to a unit's diagonal.
        auto ends = [](const Seen& a) {
            std::vector<EEL_POINT> p = {a.points[0]};
            for (int32_t angle : {a.points[2].x, a.points[2].y}) {
                const double t = angle * 1e-6 * M_PI / 180;
                p.push_back({int32_t(a.points[0].x + std::cos(t) * a.points[1].x),
                             int32_t(a.points[0].y - std::sin(t) * a.points[1].x)});
            }
            return p;
        };
        ExpectSamePoints(ends(ours), ends(back), what, M_SQRT2);
    } else {
        ExpectSamePoints(ours.points, back.points, what);
    }
}

// The page each kind of element reads back as: lines, polylines, arcs and circles as they
// are; a filled shape as its fill (one per hatch line family) and, unless it is drawn in the
// fill's colour, its edge.
void ExpectSamePage(const std::vector<Seen>& ours, const std::vector<Seen>& back) {
    size_t at = 0;
    for (const Seen& o : ours) {
        SCOPED_TRACE(o.Text());
        ASSERT_LT(at, back.size());
        const bool area = o.type == EEL_TYPE_POLYGON || ((o.type == EEL_TYPE_ELLIPSE || o.type == EEL_TYPE_CIRCLE) && o.fill);
        if (!area) {
            ExpectSameLine(o, back[at++]);
            continue;
        }
        // The shape's outline as points: a circle's lie on it.
        auto sameShape = [&](const Seen& b) {
            if (o.type == EEL_TYPE_POLYGON) {
                const auto a = Rings(o), r = Rings(b);
                ASSERT_EQ(a.size(), r.size()) << b.Text();
                for (size_t i = 0; i < a.size(); ++i) ExpectSamePoints(a[i], r[i], b.Text());
                return;
            }
            const double radius = std::fabs(double(o.points[1].x) - o.points[0].x) / 4096;
            EXPECT_GT(b.points.size(), 8u) << b.Text();
            for (const EEL_POINT& p : b.points)
                EXPECT_NEAR(std::hypot(p.x - double(o.points[0].x), p.y - double(o.points[0].y)) / 4096, radius, 1.0);
        };
        std::vector<std::pair<double, double>> families = o.hatch;
        const size_t fills = o.fill == 4 ? families.size() : o.fill == 0 ? 0 : 1;
        for (size_t k = 0; k < fills; ++k) {
            ASSERT_LT(at, back.size());
            const Seen& f = back[at++];
            EXPECT_EQ(f.pen, o.pen) << f.Text();
            EXPECT_EQ(f.fill, o.fill) << f.Text();
            if (o.fill == 4) {
                ASSERT_EQ(f.hatch.size(), 1u) << f.Text();
                EXPECT_NEAR(f.hatch[0].first, families[k].first, 1e-9) << f.Text();
                EXPECT_NEAR(f.hatch[0].second, families[k].second, 0.5) << f.Text();
            } else {
                EXPECT_EQ(f.fillColour, o.fillColour) << f.Text();
            }
            sameShape(f);
        }
        if (o.fill != 0 && o.fill != 4 && o.fillColour == o.lineColour) continue;
        ASSERT_LT(at, back.size());
        const Seen& edge = back[at++];
        EXPECT_EQ(edge.fill, 0u) << edge.Text();
        EXPECT_EQ(edge.pen, o.pen) << edge.Text();
        EXPECT_EQ(edge.lineColour, o.lineColour) << edge.Text();
        EXPECT_NEAR(edge.widthMm, o.widthMm, 0.01) << edge.Text();
        sameShape(edge);
    }
    EXPECT_EQ(at, back.size());
}

// Every kind the writer draws, on a layer of 1,016 dots an inch (a pixel a plotter unit).
TEST_F(HpglWriteTest, OurReaderGivesThePageBack) {
    Resolution(1016);
    const int32_t U = 4096;
    Line({0, 0}, {100 * U, -50 * U}, 0xFF0000, 2, {3, 0, 0.5});
    Polyline({{0, -100 * U}, {50 * U, -150 * U}, {100 * U, -100 * U}}, 0x00FF00, 3);
    Polygon({{200 * U, 0}, {300 * U, 0}, {300 * U, -100 * U}, {200 * U, -100 * U}}, 1, 0x0000FF, 0xFFFFFF);
    Polygon({{400 * U, 0}, {500 * U, 0}, {500 * U, -100 * U}, {400 * U, -100 * U}, {420 * U, -20 * U},
             {480 * U, -20 * U}, {480 * U, -80 * U}, {420 * U, -80 * U}},
            1, 0x808080, 0xFFFFFF, {4, 4});
    Polygon({{200 * U, -200 * U}, {300 * U, -200 * U}, {300 * U, -300 * U}}, 3, 0xFF00FF, 0xFFFFFF, {}, 0, 7);
    Polygon({{600 * U, -200 * U}, {700 * U, -200 * U}, {700 * U, -300 * U}}, 1, 0x00FF00, 0x00FF00);
    Polygon({{600 * U, -400 * U}, {700 * U, -400 * U}, {650 * U, -500 * U}}, 0, 0, 0x804000);
    Circle({600 * U, -50 * U}, 40 * U, 0, 0, 0xFFFFFF);
    Circle({600 * U, -150 * U}, 40 * U, 1, 0x00FFFF, 0xFFFFFF);
    Arc({700 * U, -50 * U}, 40 * U, 30000000, 300000000);
    Line({0, -300 * U}, {100 * U, -300 * U}, 0xFFFFFF, 1, {0, 0, 0}, DashStyle({2, -1}));
    Polyline({{0, -320 * U}, {100 * U, -330 * U}}, 0xFFFFFF, 1, DashStyle({-1, 2, -1, 1}));
    Line({0, -340 * U}, {100 * U, -340 * U}, 0xFFFFFF, 1, {0, 0, 0}, DashStyle({2, -1}, 3));
    const int32_t cross = HatchStyle({45, 135}, 8, 0x0000FF);
    Polygon({{400 * U, -200 * U}, {500 * U, -200 * U}, {500 * U, -300 * U}}, 4, 0xFF00FF, 0xFFFFFF, {}, uint32_t(cross));
    const int32_t single = HatchStyle({30}, 12, 0xFF0000);
    Polygon({{400 * U, -400 * U}, {500 * U, -400 * U}, {500 * U, -500 * U}, {400 * U, -500 * U}, {420 * U, -420 * U},
             {480 * U, -420 * U}, {480 * U, -480 * U}},
            4, 0xFF00FF, 0xFFFFFF, {4, 3}, uint32_t(single));
    ASSERT_EQ(Save("round.hpgl"), 0);
    ExpectSamePage(Ours(D(), 1016), ReadBack(Path("round.hpgl")));
}

}  // namespace

namespace {

// Line ends and joins are written with their kind and value, since a bare LA gives the
// plotter its defaults back: a flat-ended line, a round-ended one, a polyline with flat ends
// and no joins.
TEST_F(HpglWriteTest, LineEndsAndJoinsAreWrittenWithTheirValues) {
    Resolution(1016);
    const int32_t U = 4096;
    Line({0, 0}, {100 * U, 0})->u.line.line.lineFlags = 1u << 3;
    Line({0, -50 * U}, {100 * U, -50 * U});
    Polyline({{0, -100 * U}, {50 * U, -150 * U}, {100 * U, -100 * U}})->u.polyline.line.lineFlags = (1u << 3) | (1u << 11);
    ASSERT_EQ(Save("ends.hpgl"), 0);
    const std::string body = Body(Bytes("ends.hpgl"));
    const size_t flat = body.find("LA1,1"), round = body.find("LA1,4"), none = body.find("LA1,1LA2,6");
    EXPECT_NE(flat, std::string::npos) << body;
    EXPECT_NE(none, std::string::npos) << body;
    EXPECT_TRUE(flat < round && round < none) << body;
}

// Plots of negative (adaptive) line types in relative lengths: the reader keeps them adaptive,
// and so does our plot of its page read back.
TEST_F(HpglWriteTest, AdaptiveLineTypesInRelativeLengthsStayAdaptive) {
    const std::string plot = Path("adaptive.hp");
    {
        std::ofstream p(plot);
        p << "IN;SP1;PA0,0;LT-6,20;PD4000,0;PU;LT6,20;PA0,500;PD4000,500;PU;LT-2,5;PA0,1000;PD2000,1000,2000,3000;PU;"
             "LT-2,5;PA0,1500;PD3000,1500;PU;SP0;";
    }
    const std::vector<int> adaptive = {1, 0, 1, 1};
    const std::vector<Seen> read = ReadBack(plot);
    ASSERT_EQ(read.size(), adaptive.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].adaptive, adaptive[i]) << read[i].Text();
    ASSERT_EQ(HpglWriteFirstPage(plot, Path("adaptive.hpgl"), iHPGL_WriteFile), 0);
    const std::vector<Seen> back = ReadBack(Path("adaptive.hpgl"));
    ASSERT_EQ(back.size(), adaptive.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].adaptive, adaptive[i]) << back[i].Text();
}

}  // namespace

namespace {

// The clip windows of a plot's page: each group's mask polygon, as the box of its points.
std::vector<std::array<int32_t, 4>> Windows(const std::string& plot) {
    std::vector<std::array<int32_t, 4>> out;
    HpglWithFirstPage(plot, 1016, 0, [&](OBJ_Object*, OBJ_Object* data, MPL_Map*) {
        EEL_EDTDESC* d = EEL_GetEdtDesc(data);
        for (EEL_OBJECT* g = d && d->root ? d->root->u.group.first : nullptr; g; g = g->next) {
            const EEL_OBJECT* clip = g->type == EEL_TYPE_GROUP ? g->u.group.first : nullptr;
            if (!clip || clip->type != EEL_TYPE_POLYGON || !EEL_FLAG_MSK(clip->flags)) continue;
            std::array<int32_t, 4> box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (uint32_t i = 0; i < clip->u.polygon.pointCount; ++i) {
                const EEL_POINT& p = clip->u.polygon.points[i];
                if (p.x == EEL_MER_EMPTY) continue;
                box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x), std::max(box[3], p.y)};
            }
            if (box[0] <= box[2]) out.push_back(box);
        }
        return 0;
    });
    return out;
}

// A window clips what is drawn after it: our plot of the page keeps each window around the
// elements it clipped, and our reader finds the same windows in it.
TEST_F(HpglWriteTest, ClipWindowsAreWrittenAroundTheirElements) {
    const std::string plot = Path("window.hp");
    {
        std::ofstream p(plot);
        p << "IN;SP1;IW1000,1000,3000,3000;PA0,0;PD4000,4000;PU;IW2000,500,5000,2500;PA0,2000;PD6000,2000;PU;IW;"
             "PA0,4000;PD4000,4000;PU;SP0;";
    }
    // The reader closes each group's clip polygon to the box of what it clipped, the group
    // after "IW;" included.
    const auto windows = Windows(plot);
    ASSERT_EQ(windows.size(), 3u);
    ASSERT_EQ(HpglWriteFirstPage(plot, Path("window.hpgl"), iHPGL_WriteFile), 0);
    const std::string written = Bytes("window.hpgl");
    size_t at = 0;
    for (const auto& w : windows) {
        char iw[64];
        std::snprintf(iw, sizeof iw, "IW%d,%d,%d,%d;", w[0] / 4096, -w[3] / 4096, w[2] / 4096, -w[1] / 4096);
        at = written.find(iw, at);
        ASSERT_NE(at, std::string::npos) << iw << " in " << written;
        // Closed before the next group's elements.
        at = written.find("IW;", at);
        ASSERT_NE(at, std::string::npos) << written;
    }
    const auto back = Windows(Path("window.hpgl"));
    ASSERT_EQ(back.size(), windows.size());
    for (size_t i = 0; i < back.size(); ++i)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[i][k], windows[i][k], 4096) << "window " << i << " value " << k;
}

}  // namespace
