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
#include "utillib.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(IgesBSplinePeer, CurvesEqualAnIndependentDeBoor) {
    if (!fs::exists("/usr/bin/python3") ||
        vxtest::Shell("/usr/bin/python3 -c 'import numpy, scipy' 2>&1 && echo ok").find("ok") == std::string::npos)
        GTEST_SKIP() << "no numpy or scipy";
    const fs::path dir = fs::temp_directory_path() / ("iges_bspline_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string data = (dir / "curves.txt").string();
    std::ofstream out(data);
    int curves = 0;
    for (const char* f : {"/usr/share/opencascade/data/iges/bearing.iges", "/usr/share/opencascade/data/iges/hammer.iges",
                          "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"}) {
        if (!fs::exists(f)) continue;
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        igestest::Memory m(bytes);
        curves += WriteFile(out, m.handle);
    }
    // occt-draw's curves of every edge of the installed BREP samples (B-splines where the
    // samples hold them).
    if (std::system("command -v occt-draw >/dev/null 2>&1") == 0) {
        const std::string edges = (dir / "edges.igs").string();
        std::ofstream(dir / "e.tcl") << "pload MODELING DATAEXCHANGE\nset all {}\nset i 0\n"
                                        "foreach f [lsort [glob /usr/share/opencascade/data/occ/*.brep]] {\n"
                                        "  restore $f s$i\n  eval compound [explode s$i e] c$i\n"
                                        "  lappend all c$i\n  incr i\n}\n"
                                        "eval compound $all w\nparam write.iges.brep.mode 0\nbrepiges w "
                                     << edges << "\n";
        vxtest::Shell("cd '" + dir.string() + "' && timeout 300 occt-draw -b -f e.tcl >/dev/null 2>&1");
        std::ifstream in(edges, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        igestest::Memory m(bytes);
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
    const fs::path dir = fs::temp_directory_path() / ("iges_circles_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "circles.igs").string();
    std::ofstream(dir / "c.tcl") << "pload MODELING DATAEXCHANGE\n"
                                    "circle c1 0 0 0 5\nconvert b1 c1\nmkedge e1 b1\n"
                                    "circle c2 0 0 0 0 0 1 5\nconvert b2 c2\nmkedge e2 b2 0.3 2.5\n"
                                    "compound e1 e2 c\nparam write.iges.brep.mode 0\nbrepiges c "
                                 << file << "\n";
    vxtest::Shell("cd '" + dir.string() + "' && timeout 120 occt-draw -b -f c.tcl >/dev/null 2>&1");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    igestest::Memory m(bytes);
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
