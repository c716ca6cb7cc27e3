// Models with depth that occt-draw writes from the installed BREP samples, loaded as 3D
// documents: the engine answers a compressed XGL document whose meshes assimp reads, and the
// box of its STL export is the box occt-draw gives the BREP.
#include <gtest/gtest.h>

#include "files.h"
#include "row_binder.h"
#include "temp_dir.h"
#include "os/folders.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kSamples = "/usr/share/opencascade/data/occ";

class IgesXgl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(fs::path(VX_ENGINE_DIR) / "VX2_cvt.so") || !fs::exists(fs::path(VX_ENGINE_DIR) / "CADPP.so"))
            GTEST_SKIP() << "the conversion library or the CAD stand-in is not built";
        if (std::system("command -v occt-draw >/dev/null && command -v assimp >/dev/null") != 0)
            GTEST_SKIP() << "occt-draw or assimp is not installed";
        dir_ = vxtest::MakeTempDir("iges_xgl_");
        ASSERT_FALSE(dir_.empty());
        os::folders::SetEngine(VX_ENGINE_DIR);
        DOC_InstallObjectHooks();   // documents made by the load go through the document model
        HEL_OpenHeaderLib();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
    }
    void TearDown() override {
        if (dir_.empty()) return;
        FMT_DestroyFormatList();
        HEL_CloseHeaderLib();
        std::error_code ec;
        if (!std::getenv("VX_KEEP")) fs::remove_all(dir_, ec);
    }
    // occt-draw's IGES form of an installed BREP sample, in the test's folder; empty when the
    // sample is not installed.
    fs::path WriteIges(const std::string& sample) {
        const fs::path brep = fs::path(kSamples) / (sample + ".brep"), igs = dir_ / (sample + ".igs");
        if (!fs::exists(brep)) return {};
        std::ofstream(dir_ / "w.tcl") << "pload MODELING DATAEXCHANGE\nrestore " << brep << " s\nbrepiges s " << igs << "\n";
        vxtest::Shell("cd '" + dir_.string() + "' && timeout 120 occt-draw -b -f w.tcl 2>&1");
        return igs;
    }
    fs::path dir_;
};

// The whole of a zlib stream, or "" when it does not inflate to its end.
std::string Inflate(const void* data, size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "";
    std::string out;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = uInt(size);
    char buf[65536];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : "";
}

// The box of an ASCII STL file's vertices (x0 y0 z0 x1 y1 z1), the area of its triangles and
// the vertices' count.
size_t StlBox(const fs::path& stl, double box[6], double* area) {
    for (int i = 0; i < 3; i++) box[i] = std::numeric_limits<double>::infinity(), box[i + 3] = -box[i];
    *area = 0;
    std::ifstream in(stl);
    std::string word;
    size_t n = 0;
    double t[3][3];
    while (in >> word)
        if (word == "vertex") {
            double* p = t[n % 3];
            if (!(in >> p[0] >> p[1] >> p[2])) break;
            for (int i = 0; i < 3; i++) box[i] = std::min(box[i], p[i]), box[i + 3] = std::max(box[i + 3], p[i]);
            if (++n % 3) continue;
            double u[3], v[3];
            for (int i = 0; i < 3; i++) u[i] = t[1][i] - t[0][i], v[i] = t[2][i] - t[0][i];
            *area += 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
        }
    return n;
}

// The file loaded as a 3D document: its inflated XGL, or "" when the load or the stream failed.
std::string Load3D(const fs::path& igs) {
    uint32_t id = 0;
    void* block = nullptr;
    int32_t bytes = 0;
    const int32_t r = IMPL_Load3DDocument(0, igs.c_str(), &id, &block, &bytes);
    EXPECT_EQ(r, 0);
    if (r != 0 || !block) return "";
    const std::string xgl = Inflate(block, size_t(bytes));
    RMM_Free(block);
    EXPECT_EQ(IMPL_UnloadDocument(id), 0);
    EXPECT_FALSE(xgl.empty()) << bytes << " bytes that are no whole zlib stream";
    return xgl;
}

// The trimmed surfaces (144) of the file's directory.
int TrimmedSurfaces(const fs::path& igs) {
    std::ifstream in(igs);
    std::string line;
    int n = 0;
    for (bool first = true; std::getline(in, line);)
        if (line.size() >= 73 && line[72] == 'D') {
            if (first && std::atoi(line.substr(0, 8).c_str()) == 144) n++;
            first = !first;
        }
    return n;
}

TEST_F(IgesXgl, OcctDrawModelsLoadAsXglMeshesWithTheirBox) {
    // occt-draw's default IGES form: faces as trimmed surfaces over planes, B-splines and
    // surfaces of revolution, the shapes' own placement folded into the points; the ball's
    // sphere faces run through both poles, where their parameter curves jump a whole turn, and
    // the fused sphere's zones are bounded clockwise in their parameters. The bottle's fillets,
    // Top's and the bearing axis's revolutions lie under mirroring matrices (form 1); the
    // nut's flats are bounded by hyperbola arcs opening along y; Bottom's slotted cylinder is a
    // revolution through a hair more than a turn. The box is the surfaces' own:
    // shell1's and the hammer's B-spline control nets reach well beyond them, and the nut's
    // stored triangulation beyond its faces.
    for (const char* sample : {"Room", "mal_ecrou", "MODERN_MVCooker_1", "Ball", "fuse", "Axis_of_bearing", "bottle", "Top",
                               "shell1", "hammer", "Pump_Nut", "Bottom"}) {
        SCOPED_TRACE(sample);
        const fs::path brep = fs::path(kSamples) / (std::string(sample) + ".brep");
        if (!fs::exists(brep)) GTEST_SKIP() << brep << " is not installed (occt-misc)";
        const std::string base = sample;
        const fs::path igs = dir_ / (base + ".igs");
        std::ofstream(dir_ / "w.tcl") << "pload MODELING DATAEXCHANGE\nrestore " << brep << " s\n"
                                      << "puts \"BOX [bounding -optimal -noTriangulation s]\"\nputs \"AREA [lindex [sprops s] 2]\"\nbrepiges s " << igs << "\n";
        const std::string log = vxtest::Shell("cd '" + dir_.string() + "' && timeout 120 occt-draw -b -f w.tcl 2>&1");
        double peer[6], peerArea = 0;
        const size_t at = log.find("BOX "), areaAt = log.find("AREA ");
        ASSERT_TRUE(fs::exists(igs) && at != std::string::npos && areaAt != std::string::npos &&
                    std::sscanf(log.c_str() + at + 4, "%lf %lf %lf %lf %lf %lf", &peer[0], &peer[1], &peer[2], &peer[3],
                                &peer[4], &peer[5]) == 6 &&
                    std::sscanf(log.c_str() + areaAt + 5, "%lf", &peerArea) == 1)
            << log;

        const std::string xgl = Load3D(igs);
        ASSERT_FALSE(xgl.empty());
        std::ofstream(dir_ / (base + ".xgl"), std::ios::binary) << xgl;

        const std::string xml = vxtest::Shell("/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; "
                                              "r = E.parse(sys.argv[1]).getroot(); print(r.tag, len(r.findall(\".//MESH\")))' '" +
                                              (dir_ / (base + ".xgl")).string() + "' 2>&1");
        EXPECT_EQ(xml.rfind("WORLD ", 0), 0u) << xml;
        EXPECT_EQ(xml.substr(xml.find(' ') + 1), std::to_string(TrimmedSurfaces(igs)) + "\n") << "a mesh a face";
        const std::string info = vxtest::Shell("cd '" + dir_.string() + "' && assimp info " + base + ".xgl 2>&1");
        int meshes = 0;
        const size_t m = info.find("Meshes:");
        ASSERT_TRUE(m != std::string::npos && std::sscanf(info.c_str() + m + 7, "%d", &meshes) == 1) << info;
        EXPECT_GT(meshes, 0) << info;
        vxtest::Shell("cd '" + dir_.string() + "' && assimp export " + base + ".xgl " + base + ".stl -fstl 2>&1");
        double box[6], area = 0;
        ASSERT_GT(StlBox(dir_ / (base + ".stl"), box, &area), 0u);
        const double size = std::hypot(peer[3] - peer[0], peer[4] - peer[1], peer[5] - peer[2]);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(box[i], peer[i], 0.01 * size) << "bound " << i;
        // A face built from part of its boundary keeps the box but not the area.
        EXPECT_NEAR(area, peerArea, 0.005 * peerArea) << "the triangles' area against sprops";
    }
}

// The data of a model loaded as a plain document comes through the same writer as the 3D
// load's: the same XGL, the document and its page left as they were, nothing left behind.
TEST_F(IgesXgl, TheDataOfALoadedModelIsTheXglOfItsLoad) {
    const fs::path igs = WriteIges("Room");
    if (igs.empty()) GTEST_SKIP() << "occt-misc's Room.brep is not installed";
    ASSERT_TRUE(fs::exists(igs));
    const std::string loaded = Load3D(igs);
    ASSERT_NE(loaded.find("<MESH"), std::string::npos);
    auto inUse = [] {
        int32_t n = 0, allocations = 0, peak = 0, a = 0, b = 0;
        RMM_GetRMMStatistics(&n, &allocations, &peak, &a, &b);
        return n;
    };
    const int32_t baseline = inUse();
    uint32_t id = 0, pageId = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, igs.c_str(), &id), 0);
    ASSERT_EQ(IMPL_GetPageID(id, 1, &pageId), 0);
    OBJ_Object* page = OBJ_GetObjectFromIDTrace(pageId, VX_HERE);
    ASSERT_NE(page, nullptr);
    const VXLPARAM state = ISL_GetProperty(page, DOC_PROP_STATE);
    const int32_t children = OBJ_CountChildrenTrace(page, VX_HERE);
    void* block = nullptr;
    int32_t bytes = 0;
    ASSERT_EQ(IMPl_GetDocument3DData(id, &block, &bytes), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Inflate(block, size_t(bytes)), loaded);
    RMM_Free(block);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_3D_DATA), 0);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_STATE), state) << "the page is not marked changed";
    EXPECT_EQ(OBJ_CountChildrenTrace(page, VX_HERE), children);
    EXPECT_EQ(IMPL_UnloadDocument(id), 0);
    EXPECT_EQ(inUse(), baseline);
}

// Without the CAD stand-in (its row bound to a library without entries) the faces give nothing
// and the load still answers a whole, empty document.
TEST_F(IgesXgl, WithoutTheCadLibraryTheModelLoadsEmpty) {
    const fs::path igs = WriteIges("Room");
    if (igs.empty()) GTEST_SKIP() << "occt-misc's Room.brep is not installed";
    ASSERT_TRUE(fs::exists(igs));
    vxtest::RowBinder none(49, "VX_cadpp_none.dll", {});
    const std::string xgl = Load3D(igs);
    EXPECT_EQ(xgl.rfind("<WORLD>", 0), 0u) << xgl;
    EXPECT_NE(xgl.find("</WORLD>"), std::string::npos) << xgl;
    EXPECT_EQ(xgl.find("<MESH"), std::string::npos) << xgl;
}

}  // namespace
