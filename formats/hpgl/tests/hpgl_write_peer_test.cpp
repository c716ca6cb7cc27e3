// Written plots beside hp2xx: hp2xx's picture of our plot against its picture of the plot we
// read, and hp2xx's DXF of our plot against the layer we wrote.
#include "hpgl_write_fixture.h"

#include "../bench/hpgl_draw.h"
#include "files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <sstream>

namespace {

bool HaveHp2xx() {
    return system("command -v hp2xx >/dev/null 2>&1") == 0 &&
           system("/usr/bin/python3 -c 'import numpy, scipy' >/dev/null 2>&1") == 0;
}

int32_t Rewrite(const std::string& plot, const std::string& out) { return HpglWriteFirstPage(plot, out, iHPGL_WriteFile); }

bool Hp2xxPbm(const std::string& plot, const std::string& pbm) {
    return system(("hp2xx -q -t -m pbm -d 150 -f '" + pbm + "' '" + plot + "' >/dev/null 2>&1").c_str()) == 0;
}

// Our picture turned back by the rotation our plot asks for (RO90 or RO180 in its header).
std::pair<double, double> Match(const std::string& a, const std::string& b, int rotation) {
    std::istringstream got(vxtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/pbm_match.py '" + a + "' '" + b + "' rot" +
                                    std::to_string(rotation)));
    double ours = 0, theirs = 0;
    got >> ours >> theirs;
    return {ours, theirs};
}

// Plots whose pages our reader already makes unlike hp2xx's (its own comparison lists them), or
// whose differences come from how the engine keeps what the plot said.
const std::map<std::string, const char*> kRewriteShort = {
    {"arcs.hp", "the chords of the angles the plot gives: hp2xx draws the original's, while our plot holds the "
                "true arcs the reader made"},
    {"pw.hpg", "the reader's dash patterns of the relative line types: lengths cut to whole plotter units, so "
               "the phase drifts along each line"},
    {"miter.hp", "the reader skips LA, so the page holds the default ends and joins; its round-ended strokes "
                 "are also one path of several runs, an unfilled polygon, which keeps no line ends"},
    {"fill.plt", "the reader's labels (small, above the stars); hp2xx: after a hatch at 270 to 345 degrees "
                 "(FT4's second family) it fills nothing more, so our solid stars stay empty, and it drops a fill "
                 "crossing a window's side in x where it clips one crossing in y"},
    {"iw.hp", "the reader keeps the square beyond the plot size that hp2xx clips away"},
    {"ul.hp", "its labels: glyph outlines left of the plot's origin (the reader maps user 0 to P1 under SC "
              "and the plain form writes layer coordinates as they are), which hp2xx leaves unfilled; the "
              "reader's LT0 drawn solid where hp2xx dots the points, relative UL lengths not scaled to their "
              "sum, LT-1 keeping its default row after UL1, relative lengths cut to whole plotter units; and "
              "hp2xx scaling fractional UL values by the sum of their whole parts"},
    {"fwedges.plt", "the square hp2xx fills from RA's second pair"},
};

TEST_F(HpglWriteTest, Hp2xxDrawsOurPlotsOfItsTestPlotsAsTheOriginals) {
    if (!HaveHp2xx()) GTEST_SKIP() << "no hp2xx or numpy";
    HpglUseHp2xxPlotArea();
    const std::string tests = "/usr/share/doc/hp2xx/hp-tests/";
    // The plots the reader reads as hp2xx does, and four with dash patterns; HPGLW_ALL_PLOTS=1
    // takes every one the list below names too.
    std::vector<std::string> plots = {"bz.hp",     "ci.hp", "lt.hp",   "lt-abs.hp", "mycolors.hp", "acad.hp.gz",
                                      "colors.hp", "ul.hp", "thick.hp", "window-wide.hp", "window-tall.hp", "ew.hpg"};
    // lt.hp with its pattern lengths in millimetres (20 % of its diagonal): adaptive types stay
    // adaptive there.
    const std::map<std::string, std::string> derived = {
        {"lt-abs.hp", "sed -e 's/LT6,20;/LT6,28.284,1;/' -e 's/LT-6,20;/LT-6,28.284,1;/' '" + tests + "lt.hp'"},
        // Clip windows on a wide and a tall page (RO90 and RO180 in our plots): lines and a
        // filled square cut by them, and lines drawn after the window is closed.
        {"window-wide.hp", "printf 'IN;SP1;IW1000,1000,5000,3000;PA0,0;PD6000,4000;PU0,2000;PD6000,2000;PU;PA2000,500;"
                           "PM0;PD4000,500,4000,3500,2000,3500,2000,500;PM2;FP;PU;IW;PU0,4000;PD6000,4000,6000,0;PU;SP0;'"},
        {"window-tall.hp", "printf 'IN;SP1;IW1000,1000,3000,5000;PA0,0;PD4000,6000;PU2000,0;PD2000,6000;PU;PA500,2000;"
                           "PM0;PD3500,2000,3500,4000,500,4000,500,2000;PM2;FP;PU;IW;PU0,6000;PD4000,6000,4000,0;PU;SP0;'"}};
    if (getenv("HPGLW_ALL_PLOTS"))
        for (const char* more : {"arcs.hp", "pw.hpg", "miter.hp", "fill.plt", "fwedges.plt", "iw.hp"})
            plots.push_back(more);
    for (const std::string& f : plots) {
        std::string name = f;
        const auto made = derived.find(name);
        if (!std::filesystem::exists(made == derived.end() ? tests + name : tests + "lt.hp")) continue;
        const bool gz = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
        if (gz) name.resize(name.size() - 3);
        const std::string plot = Path(name);
        const std::string copy = made != derived.end() ? made->second : (gz ? "gzip -dc '" : "cat '") + tests + f + "'";
        ASSERT_EQ(system((copy + " > '" + plot + "'").c_str()), 0);
        const int32_t r = Rewrite(plot, plot + ".ours.hpgl");
        EXPECT_TRUE(r == 0 || r == 0x8000) << name << " " << r;
        ASSERT_TRUE(Hp2xxPbm(plot, plot + ".ref.pbm")) << name;
        ASSERT_TRUE(Hp2xxPbm(plot + ".ours.hpgl", plot + ".ours.pbm")) << name;
        std::ifstream in(plot + ".ours.hpgl", std::ios::binary);
        std::string head(200, '\0');
        in.read(head.data(), long(head.size()));
        const int rotation = head.find("RO180") != std::string::npos ? 180 : 90;
        const auto m = Match(plot + ".ours.pbm", plot + ".ref.pbm", rotation);
        std::printf("%-14s ink within 2 pixels: ours %.4f, the original's %.4f\n", name.c_str(), m.first, m.second);
        if (kRewriteShort.count(name)) continue;
        EXPECT_GE(m.first, 0.98) << name;
        EXPECT_GE(m.second, 0.98) << name;
    }
}

// Our layer's geometry in millimetres: segments, and circles (arcs as their whole circles).
struct Shapes {
    std::vector<std::array<double, 4>> segments;
    std::vector<std::array<double, 3>> circles;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    void Point(double x, double y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    void Segment(EEL_POINT a, EEL_POINT b) {
        // Plotter units (a pixel at 1,016 dpi) of 0.025 mm, y up.
        const double k = 1.0 / 4096 / 40;
        segments.push_back({a.x * k, -a.y * k, b.x * k, -b.y * k});
        Point(a.x * k, -a.y * k), Point(b.x * k, -b.y * k);
    }
    double Distance(double x, double y) const {
        double best = 1e300;
        for (const auto& s : segments) {
            const double dx = s[2] - s[0], dy = s[3] - s[1], l = dx * dx + dy * dy;
            const double t = l > 0 ? std::clamp(((x - s[0]) * dx + (y - s[1]) * dy) / l, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(x - s[0] - t * dx, y - s[1] - t * dy));
        }
        for (const auto& c : circles) best = std::min(best, std::fabs(std::hypot(x - c[0], y - c[1]) - c[2]));
        return best;
    }
};

// Every line of hp2xx's DXF of our plot, turned by each quarter turn and laid on our layer's
// box: the largest distance of a line's end from our geometry for the best turn.
TEST_F(HpglWriteTest, Hp2xxReadsOurLayersGeometry) {
    if (system("command -v hp2xx >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hp2xx";
    Resolution(1016);
    const int32_t U = 4096;
    Shapes want;
    auto ring = [&](const std::vector<EEL_POINT>& p) {
        for (size_t i = 0; i < p.size(); ++i) want.Segment(p[i], p[(i + 1) % p.size()]);
    };
    const std::vector<EEL_POINT> frame = {{0, 0}, {2000 * U, 0}, {2000 * U, -1200 * U}, {0, -1200 * U}};
    Polygon(frame, 0, 0, 0xFFFFFF);
    ring(frame);
    Line({100 * U, -100 * U}, {700 * U, -400 * U});
    want.Segment({100 * U, -100 * U}, {700 * U, -400 * U});
    const std::vector<EEL_POINT> path = {{100 * U, -500 * U}, {300 * U, -700 * U}, {500 * U, -520 * U}, {700 * U, -800 * U}};
    Polyline(path, 0x0000FF, 2);
    for (size_t i = 0; i + 1 < path.size(); ++i) want.Segment(path[i], path[i + 1]);
    Line({100 * U, -900 * U}, {700 * U, -900 * U}, 0xFFFFFF, 1, {3, 0, 0}, DashStyle({3, -1.5}));
    want.Segment({100 * U, -900 * U}, {700 * U, -900 * U});
    const std::vector<EEL_POINT> holes = {{900 * U, -100 * U}, {1300 * U, -100 * U}, {1300 * U, -500 * U}, {900 * U, -500 * U},
                                          {1000 * U, -200 * U}, {1200 * U, -200 * U}, {1200 * U, -400 * U}, {1000 * U, -400 * U}};
    Polygon(holes, 1, 0x00FF00, 0xFFFFFF, {4, 4});
    ring({holes.begin(), holes.begin() + 4});
    ring({holes.begin() + 4, holes.end()});
    const std::vector<EEL_POINT> tri = {{900 * U, -700 * U}, {1300 * U, -700 * U}, {1100 * U, -1100 * U}};
    Polygon(tri, 3, 0xFF0000, 0xFFFFFF);
    ring(tri);
    const std::vector<EEL_POINT> box = {{1400 * U, -700 * U}, {1900 * U, -700 * U}, {1900 * U, -1100 * U}, {1400 * U, -1100 * U}};
    Polygon(box, 4, 0xFF00FF, 0xFFFFFF, {}, uint32_t(HatchStyle({45, 135}, 40, 0x0000FF)));
    ring(box);
    Circle({1600 * U, -300 * U}, 150 * U, 0, 0, 0xFFFFFF);
    Circle({1600 * U, -300 * U}, 60 * U, 1, 0x808080, 0xFFFFFF);
    Arc({400 * U, -1050 * U}, 100 * U, 0, 135000000);
    for (double r : {150.0, 60.0}) want.circles.push_back({1600.0 / 40, 300.0 / 40, r / 40});
    const std::vector<std::pair<double, double>> filledCentres = {{1600.0 / 40, 300.0 / 40}};
    want.circles.push_back({400.0 / 40, 1050.0 / 40, 100.0 / 40});
    ASSERT_EQ(Save("shapes.hpgl"), 0);
    const std::string plot = Path("shapes.hpgl");
    ASSERT_EQ(system(("hp2xx -q -t -m dxf -f '" + plot + ".dxf' '" + plot + "' >/dev/null 2>&1").c_str()), 0);
    std::istringstream dxf(vxtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/hp2xx_dxf.py '" + plot + ".dxf'"));
    std::vector<std::array<double, 4>> lines;
    for (std::string tag; dxf >> tag;) {
        std::array<double, 4> v{};
        for (double& d : v) dxf >> d;
        if (tag == "L") lines.push_back(v);
    }
    ASSERT_GT(lines.size(), 100u);
    double best = 1e300;
    int bestTurn = -1;
    for (int turn = 0; turn < 4; ++turn) {
        auto rotate = [&](double x, double y) {
            for (int k = 0; k < turn; ++k) std::tie(x, y) = std::make_pair(-y, x);
            return std::make_pair(x, y);
        };
        double minX = 1e300, minY = 1e300;
        for (const auto& l : lines)
            for (int e = 0; e < 2; ++e) {
                const auto p = rotate(l[2 * e], l[2 * e + 1]);
                minX = std::min(minX, p.first), minY = std::min(minY, p.second);
            }
        double worst = 0;
        for (const auto& l : lines)
            for (int e = 0; e < 2; ++e) {
                const auto p = rotate(l[2 * e], l[2 * e + 1]);
                const double x = p.first - minX + want.minX, y = p.second - minY + want.minY;
                double d = want.Distance(x, y);
                // A filled circle's plot puts the pen down at its centre before CI: the dot
                // there lies under the fill.
                if (std::hypot(l[2] - l[0], l[3] - l[1]) < 0.01)
                    for (const auto& c : filledCentres) d = std::min(d, std::hypot(x - c.first, y - c.second));
                worst = std::max(worst, d);
            }
        if (worst < best) best = worst, bestTurn = turn;
    }
    std::printf("%zu lines of hp2xx's DXF: the farthest end %.4f mm from our geometry (a quarter turn x %d)\n", lines.size(),
                best, bestTurn);
    EXPECT_LE(best, 0.05);
}

}  // namespace
