// The B-spline curve evaluation against an independent one: every 126 entity of the
// installed samples and hand-made curves (clamped, unclamped, repeated interior and
// all-equal weights, weights 0.5 to 4) evaluated at 33 parameters and compared with numpy's
// homogeneous de Boor (scipy's BSpline for polynomial curves) within 1e-9 of the curve's size.
#include <gtest/gtest.h>

#include "bspline.h"
#include "files.h"
#include "geomrec.h"
#include "getlib.h"
#include "iges_made.h"
#include "iges_peer.h"
#include "utillib.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line of the peer's input for the curve.
void WriteCurve(std::ostream& out, const IgesEntity& e) {
    const auto* r = static_cast<const IgesBSpline126*>(e.Params);
    if (!r || !r->Knots || !r->Weights || !r->Points || r->M < 1 || r->K < r->M) return;
    std::ostringstream line;
    line.precision(17);
    line << r->K << ' ' << r->M << ' ' << (r->Polynomial ? 1 : 0) << ' ' << r->Range.x << ' ' << r->Range.y << " |";
    for (int32_t i = 0; i < r->K + r->M + 2; i++) line << ' ' << r->Knots[i];
    line << " |";
    for (int32_t i = 0; i <= r->K; i++) line << ' ' << r->Weights[i];
    line << " |";
    for (int32_t i = 0; i <= r->K; i++) line << ' ' << r->Points[i].x << ' ' << r->Points[i].y << ' ' << r->Points[i].z;
    std::ostringstream ts, ours;
    ts.precision(17), ours.precision(17);
    for (int k = 0; k <= 32; k++) {
        const double t = k / 32.0;
        double p[3];
        if (drw_EvalRationalBSpline(&e, t, p) != 0) return;
        ts << ' ' << t;
        ours << ' ' << p[0] << ' ' << p[1] << ' ' << p[2];
    }
    out << line.str() << " |" << ts.str() << " |" << ours.str() << '\n';
}

// Every 126 entity of the file: how many were written.
int WriteFile(std::ostream& out, OBJ_Object* handle) {
    const int32_t last = utl_ReadSections(handle);
    int n = 0;
    if (last > 0 && gtl_BuildDirectory(last) == 0) {
        for (int32_t seq = 1; seq <= last; seq += 2) {
            IgesEntity e{};
            gtl_ReadEntity(seq, &e);
            if (e.Type == 126 && e.Params) WriteCurve(out, e), n++;
            gtl_ReleaseEntity(&e);
        }
    }
    gtl_FreeDirectory(last);
    utl_EndRead();
    return n;
}

// occt-draw's IGES of every edge of the installed BREP samples, written into dir; empty
// without occt-draw.
std::string OcctEdges(const fs::path& dir) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) return "";
    const std::string edges = (dir / "edges.igs").string();
    std::ofstream(dir / "e.tcl") << "pload MODELING DATAEXCHANGE\nset all {}\nset i 0\n"
                                    "foreach f [lsort [glob /usr/share/opencascade/data/occ/*.brep]] {\n"
                                    "  restore $f s$i\n  eval compound [explode s$i e] c$i\n"
                                    "  lappend all c$i\n  incr i\n}\n"
                                    "eval compound $all w\nparam write.iges.brep.mode 0\nbrepiges w "
                                 << edges << "\n";
    vxtest::Shell("cd '" + dir.string() + "' && timeout 300 occt-draw -b -f e.tcl >/dev/null 2>&1");
    return fs::exists(edges) ? edges : "";
}

TEST(IgesBSplinePeer, CurvesEqualAnIndependentDeBoor) {
    if (!fs::exists("/usr/bin/python3") ||
        vxtest::Shell("/usr/bin/python3 -c 'import numpy, scipy' 2>&1 && echo ok").find("ok") == std::string::npos)
        GTEST_SKIP() << "no numpy or scipy";
    const fs::path dir = igestest::Folder("iges_bspline");
    const std::string data = (dir / "curves.txt").string();
    std::ofstream out(data);
    int curves = 0;
    for (const std::string& f : igestest::InstalledSamples()) {
        igestest::Memory m(igestest::Bytes(f));
        curves += WriteFile(out, m.handle);
    }
    // occt-draw's curves of every edge of the installed BREP samples (B-splines where the
    // samples hold them).
    if (const std::string edges = OcctEdges(dir); !edges.empty()) {
        igestest::Memory m(igestest::Bytes(edges));
        const int n = WriteFile(out, m.handle);
        EXPECT_GT(n, 100) << "occt-draw's curves";
        curves += n;
    }
    // Hand-made: clamped cubic, unclamped quadratic, a repeated interior knot, all-equal
    // weights of 2, weights 0.5 to 4 and a polynomial cubic over part of its range.
    const char* made[] = {
        "3,3,0,0,0,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,2.,0.,2.,-1.,1.,3.,0.,0.,0.,1.,0.,0.,1.;",
        "3,2,0,0,0,0,0.,1.,2.,3.,4.,5.,6.,0.5,1.,4.,2.,0.,0.,0.,1.,2.,0.,3.,0.,1.,4.,2.,0.,2.,4.,0.,0.,1.;",
        "4,2,0,0,0,0,0.,0.,0.,1.,1.,2.,2.,2.,1.,3.,0.5,2.,1.,0.,0.,0.,1.,1.,0.,2.,0.,1.,3.,1.,0.,4.,0.,0.,0.,2.,0.,0.,1.;",
        "2,2,0,0,0,0,0.,0.,0.,1.,1.,1.,2.,2.,2.,0.,0.,0.,1.,1.,1.,2.,0.,0.,0.,1.,0.,0.,1.;",
        "3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,3.,0.,2.,-2.,1.,3.,0.,0.,0.2,0.9,0.,0.,1.;",
    };
    for (const char* text : made) {
        std::vector<igestest::MadeEntity> one = {{126, 0, 0, text}};
        igestest::Memory m(igestest::MadeFile(one));
        curves += WriteFile(out, m.handle);
    }
    out.close();
    EXPECT_GT(curves, 200);
    const std::string peer = (fs::path(__FILE__).parent_path() / "bspline_peer.py").string();
    const std::string answer = vxtest::Shell("/usr/bin/python3 '" + peer + "' '" + data + "' 2>&1");
    double worst = 1;
    int points = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf %d", &worst, &points), 2) << answer;
    RecordProperty("peer", answer);
    EXPECT_EQ(points, 33 * curves);
    EXPECT_LT(worst, 1e-9) << answer;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

namespace {

// Rational circles occt-draw writes (a circle converted to a B-spline curve, whole and in
// part, tilted): every evaluated point lies on its circle within 1e-9 of the radius.
TEST(IgesBSplinePeer, RationalCirclesLieOnTheirCircle) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    const fs::path dir = igestest::Folder("iges_circles");
    const std::string file = (dir / "circles.igs").string();
    std::ofstream(dir / "c.tcl") << "pload MODELING DATAEXCHANGE\n"
                                    "circle c1 0 0 0 5\nconvert b1 c1\nmkedge e1 b1\n"
                                    "circle c2 0 0 0 0 0 1 5\nconvert b2 c2\nmkedge e2 b2 0.3 2.5\n"
                                    "compound e1 e2 c\nparam write.iges.brep.mode 0\nbrepiges c "
                                 << file << "\n";
    vxtest::Shell("cd '" + dir.string() + "' && timeout 120 occt-draw -b -f c.tcl >/dev/null 2>&1");
    igestest::Memory m(igestest::Bytes(file));
    const int32_t last = utl_ReadSections(m.handle);
    ASSERT_GT(last, 0);
    ASSERT_EQ(gtl_BuildDirectory(last), 0);
    int circles = 0;
    double worst = 0;
    for (int32_t seq = 1; seq <= last; seq += 2) {
        IgesEntity e{};
        gtl_ReadEntity(seq, &e);
        const auto* r = static_cast<const IgesBSpline126*>(e.Params);
        if (e.Type == 126 && r && !r->Polynomial) {
            circles++;
            for (int k = 0; k <= 32; k++) {
                double p[3];
                ASSERT_EQ(drw_EvalRationalBSpline(&e, k / 32.0, p), 0);
                worst = std::max(worst, std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 5) / 5);
            }
        }
        gtl_ReleaseEntity(&e);
    }
    gtl_FreeDirectory(last);
    EXPECT_EQ(circles, 2);
    EXPECT_LT(worst, 1e-9);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

namespace {

// The record of a curve as parameter text, every value exact.
std::string Text126(const IgesBSpline126& r) {
    std::ostringstream s;
    s.precision(17);
    s << r.K << ',' << r.M << ',' << r.Planar << ',' << r.Closed << ',' << r.Polynomial << ',' << r.Periodic;
    for (int32_t i = 0; i < r.K + r.M + 2; i++) s << ',' << r.Knots[i];
    for (int32_t i = 0; i <= r.K; i++) s << ',' << r.Weights[i];
    for (int32_t i = 0; i <= r.K; i++) s << ',' << r.Points[i].x << ',' << r.Points[i].y << ',' << r.Points[i].z;
    s << ',' << r.Range.x << ',' << r.Range.y << ",0.,0.,1.;";
    return s.str();
}

// A second peer: each 126 curve of the installed samples and of occt-draw's IGES of the BREP
// samples' edges, written alone, is read back by occt-draw, and the distance from each of our
// 33 points to the edge it made is below 1e-7 of the curve's size.
TEST(IgesBSplinePeer, OcctDrawFindsTheSamplesOnItsCurves) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    const fs::path dir = igestest::Folder("iges_proj");
    // The curves go to occt-draw a hundred a run: one run's time grows with the curves it
    // has read (about three times as long for all of them at once).
    std::ofstream tcl;
    int scripts = 0;
    std::vector<double> sizes;
    std::vector<std::string> files = igestest::InstalledSamples();
    const std::string edges = OcctEdges(dir);
    ASSERT_FALSE(edges.empty()) << "occt-draw wrote no IGES of the samples' edges";
    files.push_back(edges);
    for (const std::string& f : files) {
        igestest::Memory m(igestest::Bytes(f));
        const int32_t last = utl_ReadSections(m.handle);
        if (last <= 0 || gtl_BuildDirectory(last) != 0) continue;
        for (int32_t seq = 1; seq <= last; seq += 2) {
            IgesEntity e{};
            gtl_ReadEntity(seq, &e);
            const auto* r = static_cast<const IgesBSpline126*>(e.Params);
            if (e.Type == 126 && r && r->Knots && r->Weights && r->Points && r->M >= 1 && r->K >= r->M &&
                r->Range.x < r->Range.y) {
                const size_t k = sizes.size();
                if (k % 100 == 0) {
                    tcl.close();
                    tcl.open(dir / ("p" + std::to_string(scripts++) + ".tcl"));
                    tcl.precision(17);
                    // Curves as written: no rebuilding to a higher continuity.
                    tcl << "pload MODELING DATAEXCHANGE\nparam read.iges.bspline.continuity 0\n";
                }
                const std::string file = (dir / ("c" + std::to_string(k) + ".igs")).string();
                std::vector<igestest::MadeEntity> one = {{126, 0, 0, Text126(*r)}};
                std::ofstream(file, std::ios::binary) << igestest::MadeFile(one, true);
                tcl << "igesread " << file << " r" << k << " *\nmkcurve c" << k << " r" << k << "\n";
                double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
                for (int32_t i = 0; i <= r->K; i++) {
                    const double p[3] = {r->Points[i].x, r->Points[i].y, r->Points[i].z};
                    for (int c = 0; c < 3; c++) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
                }
                sizes.push_back(std::max(1.0, std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2])));
                for (int j = 0; j <= 32; j++) {
                    double p[3];
                    if (drw_EvalRationalBSpline(&e, j / 32.0, p) != 0) continue;
                    // The nearest of the edge's minimal distance and the curve's projections
                    // (the first alone takes an end of a very short edge for its nearest point).
                    tcl << "vertex v " << p[0] << ' ' << p[1] << ' ' << p[2] << "\ndistmini d v r" << k
                        << "\nset best [dval d_val]\nforeach {a q} [regexp -all -inline {= ([-+0-9.eE]+)} [proj c"
                        << k << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << "]] {\n  cvalue c" << k
                        << " $q px py pz\n  set dd [expr {sqrt(pow([dval px] - (" << p[0] << "), 2) + pow([dval py] - ("
                        << p[1] << "), 2) + pow([dval pz] - (" << p[2] << "), 2))}]\n"
                        << "  if {$dd < $best} { set best $dd }\n}\nputs \"C " << k << " $best\"\n";
                }
            }
            gtl_ReleaseEntity(&e);
        }
        gtl_FreeDirectory(last);
    }
    tcl.close();
    ASSERT_GT(sizes.size(), 10u);
    const std::string log = vxtest::Shell("cd '" + dir.string() +
                                          "' && for f in p*.tcl; do timeout 600 occt-draw -b -f \"$f\"; done 2>&1");
    std::istringstream lines(log);
    std::string line;
    size_t measured = 0;
    double worst = 0;
    while (std::getline(lines, line)) {
        size_t k = 0;
        double d = 0;
        if (std::sscanf(line.c_str(), "C %zu %lf", &k, &d) == 2 && k < sizes.size()) {
            worst = std::max(worst, d / sizes[k]);
            measured++;
        }
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.3g", worst);
    RecordProperty("worst", shown);
    EXPECT_EQ(measured, 33 * sizes.size()) << log.substr(0, 2000);
    EXPECT_LT(worst, 1e-7);
    std::printf("%zu curves, worst %s of the size\n", sizes.size(), shown);
    std::error_code ec;
    if (!getenv("VX_KEEP")) fs::remove_all(dir, ec);
}

}  // namespace
