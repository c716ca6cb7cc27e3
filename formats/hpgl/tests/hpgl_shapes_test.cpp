// Polygon mode and EP, arcs, circles, edge rectangles and encoded polylines.
#include <gtest/gtest.h>

#include "hpgl_memory.h"
#include "hpglpath.h"
#include "os/sysinfo.h"
#include "vx/eel.h"

#include <cmath>
#include <string>
#include <vector>

namespace {


int32_t penX(const HpglParsed& p) { return p.o.state.PenX; }
int32_t penY(const HpglParsed& p) { return p.o.state.PenY; }

TEST(HpglPolygon, PolygonModeFillsTheBufferThatEpOutlines) {
    struct Row {
        const char* plot;
        const char* kinds;
        uint32_t points, parts;  // of the first element when it is a polygon
    } rows[] = {
        // PM followed by the terminator is PM 0; the pen-up start is no part of the outline and
        // PM 2 closes the ring with its first point.
        {"IN;SP1;PA0,0;PM;PD100,0,100,100,0,100;PM2;EP;", "G", 5, 0},
        {"IN;SP1;PA0,0;PM0;PD100,0,100,100,0,0;PM2;EP;", "G", 4, 0},  // closed already
        {"IN;SP1;PA0,0;PD;PM0;PA100,0;PM1;PM2;EP;", "L", 0, 0},        // two points make a line
        // A pen-up point splits the outline and is left out of it.
        {"IN;SP1;PA0,0;PD;PM0;PA100,0,100,100;PU200,200;PD300,200,300,300;PM2;EP;", "G", 7, 2},
        {"IN;SP1;PA0,0;PD;PM0;PA100,0,100,100;PM1;PA300,0,300,300;PM2;EP;EP;", "GG", 6, 2},  // EP keeps the buffer
        {"IN;SP1;PA0,0;PD;PM0;PA100,0,100,100;PM2;", "", 0, 0},  // nothing without EP
    };
    for (const Row& r : rows) {
        HpglParsed p(r.plot);
        ASSERT_EQ(p.Kinds(), r.kinds) << r.plot;
        if (r.points == 0) continue;
        const EEL_POLYGON& g = p.Elements()[0]->u.polygon;
        EXPECT_EQ(g.pointCount, r.points) << r.plot;
        EXPECT_EQ(g.partCount, r.parts) << r.plot;
        EXPECT_EQ(g.partSizes == nullptr, r.parts == 0) << r.plot;
        EXPECT_EQ(g.hatchStyle, 303u);
        EXPECT_EQ(g.open3, 1000u);
        EXPECT_EQ(g.area.areaFlags & 0xFu, 0u);  // an outline, not filled
    }
    HpglParsed split("IN;SP1;PA0,0;PD;PM0;PA100,0,100,100;PU200,200;PD300,200,300,300;PM2;EP;");
    const EEL_POLYGON& g = split.Elements()[0]->u.polygon;
    EXPECT_EQ(g.partSizes[0], 3);
    EXPECT_EQ(g.partSizes[1], 4);
    EXPECT_EQ(g.points[3].x, 200 * U);  // PD's pen position starts the second ring
    EXPECT_EQ(g.points[3].y, -200 * U);

    // PM followed by 3 is PM 0 and leaves the 3 to the scanner as junk.
    const HpglParseOutcome three = HpglParseBytes("IN;PM3;", true);
    EXPECT_EQ(three.state.Mode.PolygonMode, 1);
    EXPECT_EQ(three.unknown, 1);
    // Counting pages, EP makes nothing but the page has content.
    EXPECT_EQ(HpglParseBytes("IN;PA0,0;PD;PM0;PA10,0,10,10;PM2;EP;").state.PageHasContent, 1);
    // SP inside a polygon counts as unidentified.
    EXPECT_EQ(HpglParseBytes("IN;PM0;SP2;PM2;", true).unknown, 1);
}

TEST(HpglPolygon, CirclesInAPolygonAndTheBufferLimits) {
    // After CI, PM 2 leaves the pen where it was; without CI the pen goes back to the start.
    HpglParsed plain("IN;SP1;PA100,100;PD;PM0;PA100,150;PM2;");
    EXPECT_EQ(penY(plain), 100 * U);
    HpglParsed circled("IN;SP1;PA100,100;PD;PM0;PA100,150;CI10;PM2;EP;");
    EXPECT_EQ(penY(circled), 150 * U);
    ASSERT_EQ(circled.Kinds(), "G");
    const EEL_POLYGON& g = circled.Elements()[0]->u.polygon;
    ASSERT_EQ(g.partCount, 2u);
    EXPECT_EQ(g.partSizes[0], 2);
    // The circle is its own ring around the open ring's first point.
    for (uint32_t i = 2; i < g.pointCount; i++)
        EXPECT_NEAR(std::hypot(g.points[i].x - 100.0 * U, g.points[i].y + 100.0 * U), 10.0 * U, 2.0);

    // 10,000 circles in one polygon: rings past the 500th are dropped, and EP copies at most
    // 19,999 points.
    std::string many = "IN;SP1;PA0,0;PD;PM0;";
    for (int i = 0; i < 10000; i++) many += "CI5;";
    HpglParsed full(many + "PM2;EP;");
    ASSERT_EQ(full.Kinds(), "G");
    EXPECT_LE(full.Elements()[0]->u.polygon.partCount, 500u);
    EXPECT_LE(full.Elements()[0]->u.polygon.pointCount, 19999u);
    EXPECT_EQ(full.o.state.SubPolygonIndex, 500);

    // More than 450 closed rings make PM 1 edge the buffer and start it again.
    std::string rings = "IN;SP1;PA0,0;PD;PM0;";
    for (int i = 0; i < 1000; i++) rings += "PA" + std::to_string(i) + ",0," + std::to_string(i) + ",10;PM1;";
    HpglParsed edged(rings + "PM2;");
    EXPECT_EQ(edged.Kinds(), "GG");
}

TEST(HpglArcs, ArcsCirclesAndEdgeRectangles) {
    HpglParsed ccw("IN;SP1;PU200,100;AA100,100,90;");
    ASSERT_EQ(ccw.Kinds(), "A");
    const EEL_ARC& a = ccw.Elements()[0]->u.arc;
    EXPECT_EQ(a.centre.x, 100 * U);
    EXPECT_EQ(a.centre.y, -100 * U);
    EXPECT_EQ(a.radius.x, 100 * U);
    EXPECT_EQ(a.startAngle, 0);
    EXPECT_EQ(a.endAngle, 90000000);
    EXPECT_EQ(penX(ccw), 100 * U);
    EXPECT_EQ(penY(ccw), 200 * U);
    HpglParsed cw("IN;SP1;PU200,100;AA100,100,-90;");
    EXPECT_EQ(cw.Elements()[0]->u.arc.startAngle, -90000000);
    EXPECT_EQ(cw.Elements()[0]->u.arc.endAngle, 0);
    EXPECT_EQ(penX(cw), 100 * U);
    EXPECT_EQ(penY(cw), 0);
    HpglParsed rel("IN;SP1;PU200,100;AR-100,0,90;");
    EXPECT_EQ(rel.Elements()[0]->u.arc.centre.x, 100 * U);
    EXPECT_EQ(penY(rel), 200 * U);

    // A mirrored X axis turns the sweep the other way: the pen ends above, as unmirrored.
    HpglParsed mirrored("IN;SP1;IP0,0,1000,1000;SC0,-1000,0,1000;PU200,100;AA100,100,90;");
    EXPECT_EQ(penX(mirrored), -100 * U);
    EXPECT_EQ(penY(mirrored), 200 * U);
    EXPECT_GT(mirrored.Elements()[0]->u.arc.radius.x, 0);

    // Axes scaled apart: the arc is a quarter ellipse and the pen ends on its end.
    HpglParsed apart("IN;SP1;IP0,0,2000,1000;SC0,100,0,100;PU100,50;AA50,50,90;");
    EXPECT_NEAR(penX(apart), 1000.0 * U, 2.0);
    EXPECT_NEAR(penY(apart), 1000.0 * U, 2.0);
    ASSERT_EQ(apart.Kinds(), "A");
    EXPECT_EQ(apart.Elements()[0]->u.arc.radius.x, 1000 * U);
    EXPECT_EQ(apart.Elements()[0]->u.arc.radius.y, 500 * U);
    EXPECT_EQ(apart.Elements()[0]->u.arc.startAngle, 0);
    EXPECT_EQ(apart.Elements()[0]->u.arc.endAngle, 90000000);

    // SC maps each axis's minimum to P1, so user (0, 0) lies where the minimum says; isotropic
    // scaling takes one factor for both axes (the smaller, keeping each axis's direction) and
    // puts the range into the room left on the longer axis by its shares (the centre unless
    // given). P1 and P2 moved later keep it so. Origin: where PU0,0 puts the pen.
    struct Iso {
        const char* plot;
        double x, y;    // the scale factors
        double ox, oy;  // user (0, 0) in plotter units
    } iso[] = {{"IN;IP0,0,2000,1000;SC0,100,0,100,1;", 10, 10, 500, 0},
               {"IN;IP0,0,2000,1000;SC0,100,0,100,0;", 20, 10, 0, 0},
               {"IN;IP0,0,2000,1000;SC100,0,0,100,1;", -10, 10, 1500, 0},
               {"IN;IP0,0,1000,3000;SC0,100,100,0,1;", 10, -10, 0, 2000},
               {"IN;SC0,100,0,100,1;IP0,0,3000,1000;", 10, 10, 1000, 0},
               {"IN;IP0,0,2000,1000;SC0,100,0,100,1,0,0;", 10, 10, 0, 0},
               {"IN;IP0,0,2000,1000;SC0,100,0,100,1,100,100;", 10, 10, 1000, 0},
               {"IN;IP0,0,1000,1000;SC-100,100,-100,100;", 5, 5, 500, 500},
               {"IN;IP100,100,1100,1100;SC-100,100,-100,100;", 5, 5, 600, 600}};
    for (const Iso& i : iso) {
        HpglParsed p(std::string(i.plot) + "PU0,0;");
        EXPECT_DOUBLE_EQ(p.o.state.ScaleX, i.x) << i.plot;
        EXPECT_DOUBLE_EQ(p.o.state.ScaleY, i.y) << i.plot;
        EXPECT_EQ(penX(p), i.ox * U) << i.plot;
        EXPECT_EQ(penY(p), i.oy * U) << i.plot;
    }
    // A frame drawn in plotter units and a circle at user (0, 0) of SC-10,10,-10,10 over it: the
    // circle is at the frame's centre.
    HpglParsed framed("IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;PU;IP0,0,1000,1000;SC-10,10,-10,10;PU0,0;CI5;");
    ASSERT_EQ(framed.Kinds(), "PE");
    EXPECT_EQ(framed.Elements()[1]->u.ellipse.centre.x, 500 * U);
    EXPECT_EQ(framed.Elements()[1]->u.ellipse.centre.y, -500 * U);
    // The arc of an isotropic plot is a quarter circle: from user (100, 50), plotter (1500, 500),
    // about (1000, 500) to (1000, 1000); a circle has the one radius and a square stays square.
    HpglParsed round("IN;SP1;IP0,0,2000,1000;SC0,100,0,100,1;PU100,50;AA50,50,90;");
    ASSERT_EQ(round.Kinds(), "A");
    EXPECT_EQ(round.Elements()[0]->u.arc.radius.x, 500 * U);
    EXPECT_EQ(round.Elements()[0]->u.arc.radius.y, 500 * U);
    EXPECT_EQ(round.Elements()[0]->u.arc.centre.x, 1000 * U);
    EXPECT_NEAR(penX(round), 1000.0 * U, 2.0);
    EXPECT_NEAR(penY(round), 1000.0 * U, 2.0);
    HpglParsed isoCircle("IN;SP1;IP0,0,2000,1000;SC0,100,0,100,1;PU50,50;CI20;");
    ASSERT_EQ(isoCircle.Kinds(), "E");
    EXPECT_EQ(isoCircle.Elements()[0]->u.ellipse.corner.x - isoCircle.Elements()[0]->u.ellipse.centre.x, 200 * U);
    // Under axes scaled apart a circle of user units is an ellipse, 20 and 10 plotter units to
    // the user unit.
    HpglParsed apartCircle("IN;SP1;IP0,0,2000,1000;SC0,100,0,100;PU50,50;CI10;");
    ASSERT_EQ(apartCircle.Kinds(), "E");
    EXPECT_EQ(apartCircle.Elements()[0]->u.ellipse.corner.x - apartCircle.Elements()[0]->u.ellipse.centre.x, 200 * U);
    EXPECT_EQ(apartCircle.Elements()[0]->u.ellipse.corner.y - apartCircle.Elements()[0]->u.ellipse.centre.y, 100 * U);
    HpglParsed square("IN;SP1;IP0,0,2000,1000;SC0,100,0,100,1;PU0,0;ER40,40;");
    ASSERT_EQ(square.Kinds(), "G");
    const EEL_POINT* sq = square.Elements()[0]->u.polygon.points;
    EXPECT_EQ(sq[2].x - sq[0].x, 400 * U);
    EXPECT_EQ(sq[0].y - sq[2].y, 400 * U);

    // No sweep: a zero-length line at the pen, which stays.
    HpglParsed none("IN;SP1;PU30,40;AA0,0,0;");
    ASSERT_EQ(none.Kinds(), "L");
    EXPECT_EQ(none.Elements()[0]->u.line.start.x, none.Elements()[0]->u.line.end.x);
    EXPECT_EQ(penX(none), 30 * U);

    // A centre beyond the integer range: a polyline of 5-degree steps; 370 degrees is 10.
    struct Far {
        const char* plot;
        uint32_t points;
    } far[] = {{"IN;SP1;PU0,0;AA600000,0,12;", 4}, {"IN;SP1;PU0,0;AA600000,0,370;", 3}, {"IN;SP1;PU0,0;AA600000,0,4;", 2}};
    for (const Far& f : far) {
        HpglParsed p(f.plot);
        ASSERT_EQ(p.Kinds(), "P") << f.plot;
        EXPECT_EQ(p.Elements()[0]->u.polyline.pointCount, f.points) << f.plot;
    }

    HpglParsed circle("IN;SP1;PU10,20;CI50;");
    ASSERT_EQ(circle.Kinds(), "E");
    const EEL_ELLIPSE& e = circle.Elements()[0]->u.ellipse;
    EXPECT_EQ(e.centre.x, 10 * U);
    EXPECT_EQ(e.centre.y, -20 * U);
    EXPECT_EQ(e.corner.x - e.centre.x, 50 * U);
    EXPECT_EQ(e.corner.y - e.centre.y, 50 * U);
    EXPECT_EQ(penX(circle), 10 * U);

    HpglParsed rect("IN;SP1;PU0,0;ER100,50;");
    ASSERT_EQ(rect.Kinds(), "G");
    const EEL_POLYGON& r = rect.Elements()[0]->u.polygon;
    ASSERT_EQ(r.pointCount, 4u);
    const EEL_POINT want[4] = {{0, 0}, {0, -50 * U}, {100 * U, -50 * U}, {100 * U, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r.points[i].x, want[i].x);
        EXPECT_EQ(r.points[i].y, want[i].y);
    }
    EXPECT_EQ(penX(rect), 0);
    EXPECT_EQ(HpglParsed("IN;SP1;PU10,10;EA30,40;").Elements()[0]->u.polygon.points[2].x, 30 * U);
    EXPECT_EQ(HpglParsed("IN;SP1;ER;").Kinds(), "");

    // In polygon mode an arc adds its points from the pen onwards, in order either way.
    for (const char* sweep : {"90", "-90"}) {
        HpglParsed poly(std::string("IN;SP1;PU200,100;PD;PM0;AA100,100,") + sweep + ";PM2;EP;");
        ASSERT_EQ(poly.Kinds(), "G") << sweep;
        const EEL_POLYGON& pg = poly.Elements()[0]->u.polygon;
        ASSERT_GE(pg.pointCount, 3u);
        EXPECT_NEAR(pg.points[1].x, 200.0 * U, 2.0) << sweep;  // after the PM 0 point, the arc's start
        EXPECT_NEAR(pg.points[1].y, -100.0 * U, 2.0) << sweep;
        EXPECT_NEAR(pg.points[pg.pointCount - 2].y, (sweep[0] == '-' ? 0.0 : -200.0) * U, 2.0) << sweep;
    }
}

TEST(HpglShapes, WedgeOutlines) {
    // A whole turn is the disc's edge; the other way round it starts at the centre.
    HpglParsed disc("IN;SP1;PU10,20;EW100,0,360;");
    ASSERT_EQ(disc.Kinds(), "G");
    const EEL_POLYGON& d = disc.Elements()[0]->u.polygon;
    EXPECT_NEAR(std::hypot(d.points[0].x - 10.0 * U, d.points[0].y + 20.0 * U), 100.0 * U, 2.0);
    EXPECT_EQ(d.area.areaFlags & 0xFu, 0u);  // an outline
    HpglParsed centred("IN;SP1;PU10,20;EW100,0,-360;");
    const EEL_POLYGON& c = centred.Elements()[0]->u.polygon;
    EXPECT_EQ(c.points[0].x, 10 * U);
    EXPECT_EQ(c.points[0].y, -20 * U);
    EXPECT_EQ(penX(centred), 10 * U);  // the pen stays at the centre
    EXPECT_EQ(penY(centred), 20 * U);
    // Radius 0 is one extended unit; a negative radius starts half a turn on: the quarter lies
    // below and left of the centre.
    HpglParsed tiny("IN;SP1;PU0,0;EW0,0,90;");
    ASSERT_EQ(tiny.Kinds(), "G");
    EXPECT_EQ(tiny.Elements()[0]->u.polygon.points[1].x, 1);
    HpglParsed negative("IN;SP1;PU0,0;EW-100,0,90;");
    const EEL_POLYGON& n = negative.Elements()[0]->u.polygon;
    for (uint32_t i = 1; i < n.pointCount; i++) {
        EXPECT_LE(n.points[i].x, 2);  // x of 180 to 270 degrees
        EXPECT_GE(n.points[i].y, -2);  // plotter y below: element y above
    }
}

// PE numbers: zigzag signs, base 64 (8-bit) or 32 (7-bit), the last digit marked.
std::string peNumber(int64_t v, bool eight = true) {
    uint64_t n = v >= 0 ? uint64_t(v) * 2 : uint64_t(-v) * 2 + 1;
    const uint64_t base = eight ? 64 : 32;
    std::string out;
    while (n >= base) {
        out += char(63 + (n % base));
        n /= base;
    }
    out += char((eight ? 191 : 95) + n);
    return out;
}
std::string pePair(int64_t x, int64_t y, bool eight = true) { return peNumber(x, eight) + peNumber(y, eight); }

TEST(HpglPe, EncodedPolylines) {
    // Relative pairs from the pen, drawn.
    HpglParsed drawn("IN;SP1;PU10,10;PE" + pePair(20, 0) + pePair(0, 30) + ";");
    ASSERT_EQ(drawn.Kinds(), "P");
    EXPECT_EQ(drawn.Elements()[0]->u.polyline.points[0].x, 10 * U);
    EXPECT_EQ(penX(drawn), 30 * U);
    EXPECT_EQ(penY(drawn), 40 * U);
    EXPECT_EQ(HpglParsed("IN;SP1;PU10,10;PE;").Kinds(), "");  // the pen position alone

    struct Row {
        std::string plot;
        const char* kinds;
        int32_t x, y;  // the pen afterwards, plotter units
    } rows[] = {
        {"PE<" + pePair(5, 5) + pePair(10, 0) + ";", "L", 15, 5},          // "<" lasts one pair
        {"PE=" + pePair(50, 50) + pePair(10, 0) + ";", "P", 60, 50},       // "=" lasts one pair
        {"PE>" + peNumber(12) + pePair(4096 * 3, 4096) + ";", "L", 3, 1},  // 12 fraction bits: as they are
        {"PE>" + peNumber(14) + pePair(4096 * 8, 0) + ";", "L", 2, 0},     // 14: shifted right by 2
        {"PE>" + peNumber(60) + pePair(1, 1) + ";", "L", 0, 0},            // shift counts clamped
        {"PE>" + peNumber(INT32_MIN) + pePair(1, 1) + ";", "L", INT32_MAX / U, INT32_MAX / U},
        {"PE7" + pePair(-7, 9, false) + ";", "L", -7, 9},
        {"PE" + peNumber(1) + "?????????????????????" + peNumber(1) + ";", "L", 1, INT32_MAX / U},  // saturates
    };
    for (const Row& r : rows) {
        HpglParsed p("IN;SP1;PU0,0;" + r.plot);
        EXPECT_EQ(p.Kinds(), r.kinds) << r.plot;
        EXPECT_EQ(penX(p) / U, r.x) << r.plot;
        EXPECT_EQ(penY(p) / U, r.y) << r.plot;
    }
    // In 7-bit mode a byte with its high bit set reads as the same byte without it.
    std::string high = pePair(300, -200, false);
    for (char& c : high) c = char(uint8_t(c) | 0x80);
    HpglParsed seven("IN;SP1;PU0,0;PE7" + high + ";");
    EXPECT_EQ(penX(seven), 300 * U);
    EXPECT_EQ(penY(seven), -200 * U);

    // "9": rectangles between pair corners, the pen back at the first, pen up, until "<".
    HpglParsed boxes("IN;SP1;PU0,0;PE9" + pePair(10, 10) + pePair(20, 5) + pePair(30, 0) + pePair(5, 5) + ";");
    ASSERT_EQ(boxes.Kinds(), "GG");
    const EEL_POLYGON& b = boxes.Elements()[0]->u.polygon;
    ASSERT_EQ(b.pointCount, 4u);
    EXPECT_EQ(b.points[0].x, 30 * U);
    EXPECT_EQ(b.points[0].y, -15 * U);
    EXPECT_EQ(b.points[2].x, 10 * U);
    EXPECT_NE(b.area.areaFlags & 0xFu, 0u);  // filled
    EXPECT_EQ(penX(boxes), 40 * U);
    EXPECT_EQ(boxes.o.state.Mode.PenDown, 0);

    // A stray comma is ignored with "PE Correction" on and breaks PE off without it.
    HpglReaderSettings& cfg = HpglState().Settings;
    const std::string stray = "IN;SP1;PU0,0;PE" + peNumber(10) + "," + peNumber(10) + pePair(5, 5) + ";PU1,1;";
    EXPECT_EQ(penX(HpglParsed(stray)), 1 * U);
    HpglParsed tolerant("IN;SP1;PU0,0;PE" + peNumber(10) + "," + peNumber(10) + pePair(5, 5) + ";");
    EXPECT_EQ(penX(tolerant), 15 * U);
    cfg.PeCorrection = 0;
    HpglParsed strict("IN;SP1;PU0,0;PE" + peNumber(10) + "," + peNumber(10) + pePair(5, 5) + ";");
    EXPECT_EQ(strict.Kinds(), "");
    EXPECT_EQ(penX(strict), 0);
    cfg.PeCorrection = 1;

    // ":" selects a pen; above 256 ends PE.
    HpglParsed pens("IN;PU0,0;PE:" + peNumber(3) + pePair(10, 0) + ";");
    EXPECT_EQ(pens.o.state.CurrentPen, 3);
    EXPECT_EQ(HpglParsed("IN;PU0,0;PE:" + peNumber(300) + pePair(10, 0) + ";").o.state.CurrentPen, 1);
}

TEST(HpglPath, BelowPlatformFourThePathIsCutAt16380) {
    // The core keeps the platform it first gave: the case runs in a fresh process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            os::sysinfo::SetVersion(os::sysinfo::Version{4, 10, false, 2222});
            std::string plot = "IN;SP1;PU0,0;PD";
            for (int i = 1; i < 17000; i++) plot += std::to_string(i % 100) + "," + std::to_string(i / 100) + (i + 1 < 17000 ? "," : ";");
            HpglParsed cut(plot);
            std::exit(cut.Kinds() == "PP" && cut.Elements()[0]->u.polyline.pointCount == 16380u ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
