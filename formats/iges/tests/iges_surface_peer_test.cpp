// The iso-lines of B-spline surfaces against an independent evaluation: every 128 entity of
// the installed samples and hand-made surfaces (closed both ways, weights all 2) drawn as in
// the 3D pass of a model, their points caught in model space as the 3D strokes they become,
// equal numpy's tensor-product de Boor within 1e-9 of the surface's size.
#include <gtest/gtest.h>

#include "files.h"
#include "geomrec.h"
#include "getlib.h"
#include "iges_made.h"
#include "iges_pass.h"
#include "iges_peer.h"
#include "surfaces.h"
#include "vx/en3d.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<double> g_caught;

int32_t CatchPolygon(E3D_Medium*, const double* p, const double*, int32_t n, const double*, int32_t) {
    g_caught.insert(g_caught.end(), p, p + 3 * size_t(n));
    return 0;
}
int32_t CatchPolyline(E3D_Medium*, const double* p, int32_t n, int32_t) {
    g_caught.insert(g_caught.end(), p, p + 3 * size_t(n));
    return 0;
}

// The surface drawn in a 3D pass whose strokes all become closed boundaries, so that every
// point reaches the interface: the peer's input line, or nothing.
std::string Line(IgesEntity* e) {
    const auto* r = static_cast<const IgesBSplineSurface128*>(e->Params);
    if (!r || !r->Knots1 || !r->Knots2 || !r->Weights || !r->Points || r->M1 < 1 || r->M2 < 1 || r->K1 < r->M1 ||
        r->K2 < r->M2 || !(r->URange.x < r->URange.y) || !(r->VRange.x < r->VRange.y))
        return {};
    E3D_Medium medium{};
    medium.polygon = &CatchPolygon;
    medium.polyline = &CatchPolyline;
    std::vector<double> buffer(size_t(IGS_POINTS_3D) * 3);
    g_caught.clear();
    {
        igestest::Pass pass;
        IgsContext& c = igs_Context();
        c.Model3D = 1;
        c.ClosedBoundary = 1;
        c.Medium = &medium;
        c.Points3D = reinterpret_cast<double(*)[3]>(buffer.data());
        drw_RationalBSplineSurface(e);
        drw_EndOfStroke();
        c.Medium = nullptr;
    }
    std::ostringstream s;
    s.precision(17);
    s << r->K1 << ' ' << r->K2 << ' ' << r->M1 << ' ' << r->M2 << ' ' << (r->Flags[2] ? 1 : 0) << ' '
      << (r->Flags[0] == 1 ? 1 : 0) << ' ' << (r->Flags[1] == 1 ? 1 : 0) << ' ' << r->URange.x << ' ' << r->URange.y
      << ' ' << r->VRange.x << ' ' << r->VRange.y << " |";
    for (int32_t i = 0; i < r->K1 + r->M1 + 2; i++) s << ' ' << r->Knots1[i];
    s << " |";
    for (int32_t i = 0; i < r->K2 + r->M2 + 2; i++) s << ' ' << r->Knots2[i];
    s << " |";
    const size_t n = (size_t(r->K1) + 1) * (size_t(r->K2) + 1);
    for (size_t i = 0; i < n; i++) s << ' ' << r->Weights[i];
    s << " |";
    for (size_t i = 0; i < n; i++) s << ' ' << r->Points[i].x << ' ' << r->Points[i].y << ' ' << r->Points[i].z;
    s << " |";
    // A million points a run: each written as its shortest exact text.
    std::string out = s.str();
    char text[32];
    for (double v : g_caught) {
        const auto end = std::to_chars(text, text + sizeof text, v).ptr;
        out += ' ';
        out.append(text, end);
    }
    return out + "\n";
}

int WriteFile(std::ostream& out, const std::string& bytes) {
    igestest::Memory m(bytes);
    const int32_t last = utl_ReadSections(m.handle);
    int n = 0;
    if (last > 0 && gtl_BuildDirectory(last) == 0) {
        for (int32_t seq = 1; seq <= last; seq += 2) {
            IgesEntity e{};
            gtl_ReadEntity(seq, &e);
            if (e.Type == 128) {
                const std::string line = Line(&e);
                if (!line.empty()) out << line, n++;
            }
            gtl_ReleaseEntity(&e);
        }
    }
    gtl_FreeDirectory(last);
    return n;
}

TEST(IgesSurfacePeer, IsoLinesEqualAnIndependentDeBoor) {
    if (vxtest::Shell("/usr/bin/python3 -c 'import numpy' 2>&1 && echo ok").find("ok") == std::string::npos)
        GTEST_SKIP() << "no numpy";
    const fs::path dir = igestest::Folder("iges_surfaces");
    const std::string data = (dir / "surfaces.txt").string();
    std::ofstream out(data);
    int surfaces = 0;
    for (const std::string& f : igestest::InstalledSamples()) surfaces += WriteFile(out, igestest::Bytes(f));
    // Hand-made: a biquadratic patch closed both ways (PROP1, PROP2) with weights 0.5 to 3,
    // the same with every weight 2, and a polynomial one over a range of 10.
    std::string net;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) net += std::to_string(i) + ".," + std::to_string(j) + ".," + std::to_string((i * j) % 3) + ".,";
    const std::string knots = "0.,0.,0.,1.,1.,1.,0.,0.,0.,1.,1.,1.,";
    const std::vector<std::string> made = {
        "2,2,2,2,1,1,0,0,0," + knots + "1.,2.,0.5,3.,1.,1.,2.,0.5,1.," + net + "0.,1.,0.,1.;",
        "2,2,2,2,0,0,0,0,0," + knots + "2.,2.,2.,2.,2.,2.,2.,2.,2.," + net + "0.,1.,0.,1.;",
        "2,2,2,2,0,0,1,0,0,0.,0.,0.,10.,10.,10.,0.,0.,0.,10.,10.,10.,1.,1.,1.,1.,1.,1.,1.,1.,1.," + net +
            "0.,10.,0.,10.;",
    };
    for (const std::string& text : made) surfaces += WriteFile(out, igestest::MadeFile({{128, 0, 0, text}}));
    out.close();
    EXPECT_GE(surfaces, 3);
    const std::string peer = (fs::path(__FILE__).parent_path() / "surface_peer.py").string();
    const std::string answer = vxtest::Shell("/usr/bin/python3 '" + peer + "' '" + data + "' 2>&1");
    double worst = 1;
    int points = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf %d", &worst, &points), 2) << answer;
    RecordProperty("peer", answer + " surfaces " + std::to_string(surfaces));
    EXPECT_GT(points, 0);
    EXPECT_LT(worst, 1e-9) << answer;
    std::error_code ec;
    if (!getenv("VX_KEEP")) fs::remove_all(dir, ec);
}

}  // namespace
