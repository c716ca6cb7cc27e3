// Polylines through the DXF reader: drawings that ezdxf writes (R12 POLYLINE and R2000
// LWPOLYLINE) against ezdxf's own arcs, meshes, polyface faces and the vertex limit, and the
// bulge expansion and outline builder on their own.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "entities/acd_polylines.h"
#include "vx/flr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

using acdtest::HaveEzdxf;

using acdtest::Shell;

struct Element {
    int cls;
    std::vector<MPL_Point> points;
    double width = 0;
};

void Collect(EEL_OBJECT* first, std::vector<Element>& out) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        Element x{int(EGF_GetObjectClass(e)), {}};
        switch (x.cls) {
        case EEL_CLASS_LINE: x.points = {e->u.line.start, e->u.line.end}; break;
        case EEL_CLASS_POLYLINE:
            for (uint32_t i = 0; i < e->u.polyline.pointCount; ++i) x.points.push_back(e->u.polyline.points[i]);
            x.width = e->u.polyline.line.width.value;
            break;
        case EEL_CLASS_POLYGON:
            for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) x.points.push_back(e->u.polygon.points[i]);
            break;
        default: break;
        }
        out.push_back(x);
        if (x.cls == EEL_CLASS_GROUP) Collect(e->u.group.first, out);
    }
}

std::vector<Element> OfClass(const std::vector<Element>& all, int cls) {
    std::vector<Element> out;
    for (const Element& e : all)
        if (e.cls == cls) out.push_back(e);
    return out;
}

// Drawing units to extended work units, from the reference line (0, 0) - (200, 100) that
// every drawing here starts with.
struct Mapping {
    double ox = 0, oy = 0, kx = 1, ky = 1;
    MPL_Point operator()(double x, double y) const {
        return MPL_Point{int32_t(lround(ox + x * kx)), int32_t(lround(oy + y * ky))};
    }
    double X(const MPL_Point& p) const { return (p.x - ox) / kx; }
    double Y(const MPL_Point& p) const { return (p.y - oy) / ky; }
};

std::string Pairs(std::initializer_list<std::pair<int, std::string>> groups) {
    std::string s;
    for (const auto& g : groups) s += std::to_string(g.first) + "\n" + g.second + "\n";
    return s;
}

const std::string kReference = Pairs({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "200"}, {21, "100"}});

std::string Entities(const std::string& body) {
    return Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + kReference + body + Pairs({{0, "ENDSEC"}, {0, "EOF"}});
}

std::string Vertex(double x, double y, int flags = 0) {
    std::ostringstream s;
    s << "0\nVERTEX\n8\n0\n10\n" << x << "\n20\n" << y << "\n30\n0\n70\n" << flags << "\n";
    return s.str();
}

class Polylines : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dir_ = acdtest::SharedDir();
    }
    int32_t Read(const std::string& path) {
        layer_ = NewLayer();
        if (!layer_) return -9999;
        const int32_t r = acdtest::ReadDxfFile(layer_, path);
        all_.clear();
        EEL_EDTDESC* d = Edit(layer_);
        if (d && d->root) Collect(d->root->u.group.first, all_);
        if (!all_.empty() && all_[0].cls == EEL_CLASS_LINE) {
            const MPL_Point a = all_[0].points[0], b = all_[0].points[1];
            map_ = Mapping{double(a.x), double(a.y), (b.x - a.x) / 200.0, (b.y - a.y) / 100.0};
        }
        return r;
    }
    int32_t ReadText(const std::string& bytes) {
        const std::string path = dir_ + "/polyline-case.dxf";
        std::ofstream(path, std::ios::binary) << bytes;
        return Read(path);
    }
    std::vector<Element> Of(int cls) const { return OfClass(all_, cls); }
    std::string dir_;
    OBJ_Object* layer_ = nullptr;
    std::vector<Element> all_;
    Mapping map_;
};

TEST_F(Polylines, EzdxfDrawingsAgainstEzdxfsArcs) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = dir_ + "/ezdxf-polylines";
    std::filesystem::create_directories(folder);
    std::istringstream arcs(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_polylines.py write " + folder));
    struct Arc {
        double cx, cy, r;
    };
    std::map<std::string, Arc> arc;
    std::string tag, name;
    Arc a{};
    while (arcs >> tag >> name >> a.cx >> a.cy >> a.r)
        if (tag == "ARC") arc[name] = a;
    ASSERT_EQ(arc.size(), 4u);
    const std::map<std::string, size_t> chords = {{"b05", 8}, {"b1", 16}, {"b2", 32}, {"bm1", 16}};

    for (const char* version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        // A closed square of width 0: one polyline of 5 points ending where it began.
        ASSERT_EQ(Read(folder + "/square-" + version + ".dxf"), 0) << Log();
        auto lines = Of(EEL_CLASS_POLYLINE);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].points.size(), 5u);
        EXPECT_EQ(lines[0].points[4].x, lines[0].points[0].x);
        EXPECT_EQ(lines[0].points[4].y, lines[0].points[0].y);
        EXPECT_NEAR(lines[0].points[2].x, map_(10, 10).x, 1);
        EXPECT_EQ(lines[0].width, 0);

        // Constant width 2: one polyline of that width, scaled; no outline.
        ASSERT_EQ(Read(folder + "/wide-" + version + ".dxf"), 0) << Log();
        lines = Of(EEL_CLASS_POLYLINE);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].points.size(), 4u);
        EXPECT_GT(lines[0].width, 0);   // in the page's measure; its proportion is checked below
        EXPECT_TRUE(Of(EEL_CLASS_POLYGON).empty());

        // Bulged segments: the outline's points lie on ezdxf's arc, chord counts by the angle.
        for (const auto& [b, want] : chords) {
            SCOPED_TRACE(b);
            ASSERT_EQ(Read(folder + "/" + b + "-" + version + ".dxf"), 0) << Log();
            auto bands = Of(EEL_CLASS_POLYGON);
            ASSERT_EQ(bands.size(), 1u);
            // An open band: a pair at each chord end, first points then second points reversed.
            ASSERT_EQ(bands[0].points.size(), 2 * (want + 1));
            const Arc& c = arc[b];
            const double unit = 1.0 / fabs(map_.kx);   // one work unit in drawing units
            for (const MPL_Point& p : bands[0].points) {
                const double r = hypot(map_.X(p) - c.cx, map_.Y(p) - c.cy);
                EXPECT_NEAR(r, c.r, 1.5 * unit);
            }
            EXPECT_NEAR(bands[0].points[0].x, map_(20, 30).x, 1);
            EXPECT_NEAR(bands[0].points[want].x, map_(60, 30).x, 1);
        }

        // A single bulged segment of widths 1 and 1: the bulge alone makes it an outline.
        ASSERT_EQ(Read(folder + "/bulgewide-" + version + ".dxf"), 0) << Log();
        auto bands = Of(EEL_CLASS_POLYGON);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0].points.size(), 2u * 9);
        EXPECT_TRUE(Of(EEL_CLASS_POLYLINE).empty());
        // The band is one wide: the pair at the arc's middle straddles it by half a unit each side.
        const MPL_Point in = bands[0].points[4], out = bands[0].points[2 * 9 - 1 - 4];
        EXPECT_NEAR(hypot(map_.X(in) - map_.X(out), map_.Y(in) - map_.Y(out)), 1.0, 0.02);
    }

    // A 3 x 4 mesh: 17 segments open, 3 more closed in N, 4 more closed in M.
    for (const auto& [name, want] : std::map<std::string, size_t>{{"open", 17}, {"closedn", 20}, {"closedm", 21}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Read(folder + "/mesh-" + name + ".dxf"), 0) << Log();
        EXPECT_EQ(Of(EEL_CLASS_LINE).size(), want + 1);   // and the reference line
        EXPECT_EQ(Of(EEL_CLASS_GROUP).size(), 1u);
    }
}

TEST_F(Polylines, MeshesFacesAndLimits) {
    struct Case {
        const char* name;
        std::string body;
        size_t lines;                       // besides the reference line
        std::vector<size_t> polylinePoints;
    };
    std::string mesh11 = Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "16"}, {71, "3"}, {72, "4"}});
    for (int i = 0; i < 11; ++i) mesh11 += Vertex(10 * (i % 4), 10 * (i / 4), 64);
    mesh11 += Pairs({{0, "SEQEND"}});
    std::string noEnd = Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}}) + Vertex(0, 0) + Vertex(5, 5);
    noEnd += Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}}) + Vertex(1, 1) + Vertex(2, 2) + Vertex(3, 1) +
             Pairs({{0, "SEQEND"}});
    std::string defaults = Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}, {40, "3"}, {41, "3"}}) +
                           Vertex(0, 0) + Vertex(5, 0) + Pairs({{0, "SEQEND"}});
    const std::vector<Case> cases = {
        // M x N = 12 with 11 vertices: M is lowered to 2 (3 + 3 along, 4 across).
        {"a short mesh is drawn with M lowered", mesh11, 2 * 3 + 4, {}},
        {"a polyline without SEQEND is replaced by the next", noEnd, 0, {3}},
        {"vertices without widths take the defaults", defaults, 0, {2}},
        // Thick circles and arcs: top chords from the bulge expansion and the verticals.
        {"a thick circle has 32 chords and 33 sides",
         Pairs({{0, "CIRCLE"}, {8, "0"}, {10, "50"}, {20, "50"}, {40, "10"}, {39, "2"}}), 32 + 33, {}},
        {"a thick quarter arc has 8 chords and 9 sides",
         Pairs({{0, "ARC"}, {8, "0"}, {10, "50"}, {20, "50"}, {40, "10"}, {50, "0"}, {51, "90"}, {39, "2"}}), 8 + 9, {}},
        {"a constant width after the vertices sets them all: no outline",
         Pairs({{0, "LWPOLYLINE"}, {90, "3"}, {10, "0"}, {20, "0"}, {40, "1"}, {10, "5"}, {20, "0"}, {10, "5"},
                {20, "5"}, {43, "0.5"}}),
         0, {3}},
        {"a lone vertex draws nothing", Pairs({{0, "LWPOLYLINE"}, {90, "1"}, {10, "1"}, {20, "1"}}), 0, {}},
        // Ended, it leaves no polyline pending for stray VERTEX records to go on (into its
        // own vertices, past their end).
        {"VERTEX records after a lone light-weight vertex draw nothing",
         Pairs({{0, "LWPOLYLINE"}, {90, "1"}, {10, "1"}, {20, "1"}}) + Vertex(0, 0) + Vertex(5, 0) + Vertex(5, 5) +
             Pairs({{0, "SEQEND"}}),
         0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Light-weight polylines come in R2000 drawings.
        const std::string header =
            c.body.find("LWPOLYLINE") == std::string::npos
                ? std::string()
                : Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}});
        ASSERT_EQ(ReadText(header + Entities(c.body)), 0) << Log();
        EXPECT_EQ(Of(EEL_CLASS_LINE).size(), c.lines + 1);
        std::vector<size_t> got;
        for (const Element& e : Of(EEL_CLASS_POLYLINE)) got.push_back(e.points.size());
        EXPECT_EQ(got, c.polylinePoints);
    }
    // Widths scale with the drawing: half the width, half the measure.
    const std::string half = Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}, {40, "1.5"}, {41, "1.5"}}) +
                             Vertex(0, 9) + Vertex(5, 9) + Pairs({{0, "SEQEND"}});
    ASSERT_EQ(ReadText(Entities(defaults + half)), 0);
    auto two = Of(EEL_CLASS_POLYLINE);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_GT(two[1].width, 0);
    EXPECT_NEAR(two[0].width, 2 * two[1].width, 1e-9 * two[0].width);

    // The polyface face 1, -2, 3, 4 draws 1-2 and 3-4-1.
    std::string face = Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "64"}, {71, "4"}, {72, "1"}});
    face += Vertex(0, 0, 192) + Vertex(10, 0, 192) + Vertex(10, 10, 192) + Vertex(0, 10, 192);
    face += Pairs({{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {70, "128"}, {71, "1"}, {72, "-2"}, {73, "3"},
                   {74, "4"}, {0, "SEQEND"}});
    ASSERT_EQ(ReadText(Entities(face)), 0) << Log();
    auto runs = Of(EEL_CLASS_POLYLINE);
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<std::vector<MPL_Point>> want = {{map_(0, 0), map_(10, 0)},
                                                      {map_(10, 10), map_(0, 10), map_(0, 0)}};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(runs[i].points.size(), want[i].size());
        for (size_t k = 0; k < want[i].size(); ++k) {
            EXPECT_NEAR(runs[i].points[k].x, want[i][k].x, 1) << i << " " << k;
            EXPECT_NEAR(runs[i].points[k].y, want[i][k].y, 1) << i << " " << k;
        }
    }

    // Past 13,652 vertices further ones are dropped and logged (in the load's warnings).
    std::string big = Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}});
    for (int i = 0; i < 13653; ++i) big += Vertex(i % 100, i / 100);
    big += Pairs({{0, "SEQEND"}});
    ASSERT_EQ(ReadText(Entities(big)), 0);
    runs = Of(EEL_CLASS_POLYLINE);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].points.size(), 13652u);
    EXPECT_NE(Log().find("encountered the following warnings"), std::string::npos) << Log();
}

AcdPolylineVertex V(double x, double y, double bulge = 0, float w0 = 0, float w1 = 0) {
    AcdPolylineVertex v{};
    v.x = x, v.y = y, v.bulge = float(bulge), v.startWidth = w0, v.endWidth = w1;
    return v;
}

class PolylineGeometry : public acdtest::Engine {};

TEST_F(PolylineGeometry, BulgeExpansionChordsAndCapacity) {
    // Included angle under 120 degrees: 8 chords; 120 to 240: 16; beyond: 32.
    const struct {
        double bulge;
        int32_t chords;
    } kCases[] = {{0.1, 8}, {0.5, 8}, {0.577, 8}, {1.0, 16}, {-1.0, 16}, {1.7, 16}, {2.0, 32}, {50.0, 32}};
    std::vector<AcdPolylineVertex> out(ACD_POLYLINE_CAPACITY);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bulge);
        const AcdPolylineVertex in[2] = {V(0, 0, c.bulge, 1, 3), V(10, 0)};
        int32_t counts[2] = {-1, -1};
        const int32_t m = acd_ExpandBulges(in, 2, out.data(), ACD_POLYLINE_CAPACITY, counts);
        ASSERT_EQ(m, c.chords + 1);
        EXPECT_EQ(counts[0], c.chords - 1);
        EXPECT_EQ(out[m - 1].x, 10);
        // Widths run linearly from 1 to 3 over the chords.
        EXPECT_FLOAT_EQ(out[0].startWidth, 1);
        EXPECT_FLOAT_EQ(out[c.chords - 1].endWidth, 3);
        // Every point lies on the arc of the bulge.
        const double theta = 4 * atan(double(float(c.bulge)));
        const double r = 5 / sin(fabs(theta) / 2);
        const double cy = 5 / tan(theta / 2);
        for (int32_t i = 0; i < m; ++i) EXPECT_NEAR(hypot(out[i].x - 5, out[i].y - cy), r, 1e-9 * r) << i;
    }
    // A segment that does not fit is split in two chords, then dropped, with the log entry.
    AcdPolylineVertex small[8];
    const AcdPolylineVertex in[2] = {V(0, 0, 1), V(10, 0)};
    EXPECT_EQ(acd_ExpandBulges(in, 2, small, 8, nullptr), 3);
    EXPECT_EQ(acd_ExpandBulges(in, 2, small, 3, nullptr), 1);
}

TEST_F(PolylineGeometry, JoinsCapsAndStrips) {
    double q[4][3];
    // A straight run: one pair across the path, right of the travel first.
    const double p0[3] = {0, 0, 0}, n0[3] = {20, 0, 0};
    AcdPolylineVertex v = V(10, 0);
    ASSERT_EQ(acd_JoinSegments(p0, n0, &v, 2, q), 1);
    EXPECT_NEAR(q[0][1], -1, 1e-12);
    EXPECT_NEAR(q[1][1], 1, 1e-12);
    // A right angle: the mitre corners on the bisector.
    const double n1[3] = {10, 10, 0};
    ASSERT_EQ(acd_JoinSegments(p0, n1, &v, 2, q), 1);
    EXPECT_NEAR(q[0][0], 11, 1e-12);
    EXPECT_NEAR(q[0][1], -1, 1e-12);
    EXPECT_NEAR(q[1][0], 9, 1e-12);
    EXPECT_NEAR(q[1][1], 1, 1e-12);
    // A corner sharper than 30 degrees is bevelled: two pairs.
    const double n2[3] = {0, 2, 0};
    EXPECT_EQ(acd_JoinSegments(p0, n2, &v, 2, q), 2);
    // The path turning back: the pair and the pair swapped.
    const double n3[3] = {0, 0, 0};
    const double p3[3] = {0, 0, 0};
    AcdPolylineVertex back = V(10, 0);
    ASSERT_EQ(acd_JoinSegments(p3, n3, &back, 2, q), 2);
    EXPECT_EQ(q[0][1], q[3][1]);
    EXPECT_EQ(q[1][1], q[2][1]);
    // Equal neighbours: no join.
    const double same[3] = {10, 0, 0};
    EXPECT_EQ(acd_JoinSegments(same, same, &v, 2, q), 0);
    // Caps of a semicircle's start and end turn to the tangent: across the chord's normal.
    const AcdPolylineVertex s = V(0, 0, 1, 2, 2), e = V(10, 0);
    acd_SegmentStartCap(&s, &e, q);
    EXPECT_NEAR(q[0][1], 0, 1e-12);
    EXPECT_NEAR(fabs(q[0][0] - q[1][0]), 2, 1e-12);
    acd_SegmentEndCap(&s, &e, q);
    EXPECT_NEAR(q[0][1], 0, 1e-12);
    EXPECT_NEAR(fabs(q[0][0] - q[1][0]), 2, 1e-12);
    // A full strip starts the next with its last pair; the last strip drops what is left.
    AcdOutlineStrips strips{};
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    for (int i = 0; i < 9; ++i) acd_AppendOutlinePair(&strips, a, b, 4, 3);
    EXPECT_EQ(strips.current, 2);
    EXPECT_EQ(strips.strips[0].pairs, 3);
    EXPECT_EQ(strips.strips[1].pairs, 3);
    EXPECT_EQ(strips.strips[2].pairs, 3);
    for (auto& st : strips.strips) acd_Free(st.first), acd_Free(st.second);
}

} // namespace
