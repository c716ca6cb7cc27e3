// SHAPE through the DXF reader: a shape of a shape file found by the font library becomes one
// polygon along its outline through the shape's transform; a name no shape file has draws
// nothing and the read goes on.
#include "acd_test_env.h"
#include "fonts/readers/tests/fnt_shape_fixtures.h"
#include "os/font.h"
#include "temp_dir.h"
#include "vx/cfg.h"
#include "vx/fnt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Compares the polygon that the DXF reader draws for a SHAPE entity with the outline that
// FNT_GetGlyphOutline gives for the same shape. SetUp writes a compiled shape file to a temporary
// folder, points the process-wide font settings at it and closes the font library, so that its
// next use starts from them. The test then reads a small drawing and uses its first LINE, whose
// ends are known, to turn layer coordinates back into drawing coordinates. TearDown closes the
// library before it restores the settings and removes the folder.
class Shapes : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dir_ = vxtest::MakeTempDir("acdshapes-");
        ASSERT_FALSE(dir_.empty());
        using namespace shapetest;
        std::vector<Shape> shapes{Zero("shapes", 10, 2),
                                        {130, "BOX", Program({{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}}, 12)},
                                        {131, "TICK", Program({{{0, 0}, {3, 6}}}, 4)}};
        std::vector<Shape> all = shapes;
        // Filler shapes: the font library sniffs a file's first bytes for its kind.
        for (uint32_t code = 140; code < 200; ++code)
            all.push_back({code, "F" + std::to_string(code), Program({{{0, 0}, {int32_t(code % 7), 3}}}, 5)});
        const Bytes b = Compiled(all, true);
        mkdir((dir_ + "/cad").c_str(), 0755);
        std::ofstream(dir_ + "/cad/shapes.shx", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys_, nullptr);
        // The settings belong to the whole process, so the structure is copied before the first
        // change and TearDown can put all of it back.
        saved_ = *sys_;
        snprintf(sys_->fontDatabase, sizeof sys_->fontDatabase, "%s/fonts.fdb", dir_.c_str());
        sys_->fontDatabaseImport[0] = 0;
        snprintf(sys_->fontSearchPath, sizeof sys_->fontSearchPath, "%s/cad", dir_.c_str());
        sys_->useWindowsFonts = 1;
        mkdir((dir_ + "/faces").c_str(), 0755);
        // The font library opens with a system face at hand.
        const char* ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
        // A skip here leaves SetUp with the settings already changed; gtest still runs TearDown,
        // which restores them.
        if (access(ttf, R_OK) != 0) GTEST_SKIP() << "no Liberation fonts";
        symlink(ttf, (dir_ + "/faces/LiberationSans-Regular.ttf").c_str());
        os::font::SetFontFolders({dir_ + "/faces"});
        FNT_CloseLib();
    }
    void TearDown() override {
        FNT_CloseLib();
        // sys_ is still null when SetUp stopped at the temporary folder; nothing was changed then.
        if (sys_) *sys_ = saved_;
        os::font::ResetFontFolders();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        Engine::TearDown();
    }
    std::string dir_;
    CFG_SystemSettings* sys_ = nullptr;
    CFG_SystemSettings saved_{};
};

TEST_F(Shapes, AShapeIsItsOutlineThroughTheShapeTransform) {
    std::vector<int32_t> outline(2 * 16384), parts(64);
    // Two coordinates a point, hence twice 16384. n goes in as the room in points and comes back
    // as the number of points, which the polygon has to match.
    int32_t n = 16384, c = 64;
    int32_t type = -5;
    const int32_t known = FNT_GetFontType("shapes.shx", 0, &type);
    ASSERT_EQ(known, 0) << type;
    ASSERT_EQ(FNT_GetGlyphOutline("shapes.shx", 130, 0, outline.data(), &n, parts.data(), &c, -1), 0);
    ASSERT_GT(n, 3);
    const std::string dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n2\n"
        "0\nSTYLE\n2\nSTANDARD\n70\n0\n40\n0\n41\n1\n3\ntxt\n"
        "0\nSTYLE\n2\n\n70\n1\n40\n0\n41\n1\n3\nshapes.shx\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n200\n21\n100\n"
        "0\nSHAPE\n8\n0\n2\nBOX\n10\n50\n20\n40\n40\n8\n50\n30\n"
        "0\nSHAPE\n8\n0\n2\nNOSUCHSHAPE\n10\n10\n20\n10\n40\n8\n"
        "0\nLINE\n8\n0\n10\n5\n20\n5\n11\n25\n21\n5\n0\nENDSEC\n0\nEOF\n";
    const std::string path = dir_ + "/shapes.dxf";
    std::ofstream(path, std::ios::binary) << dxf;
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    std::vector<EEL_OBJECT*> polygons, lines;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) {
        if (EGF_GetObjectClass(e) == EEL_CLASS_POLYGON) polygons.push_back(e);
        if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) lines.push_back(e);
    }
    // The unknown shape drew nothing and the line after it is there.
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(polygons.size(), 1u);
    const MPL_Point a = lines[0]->u.line.start, b = lines[0]->u.line.end;
    // The first LINE runs from (0, 0) to (200, 100) in the drawing, so its ends give the offset
    // and the layer units per drawing unit. An axis may be flipped, so the tolerances below take
    // fabs of the scale.
    const double kx = (double(b.x) - a.x) / 200.0, ky = (double(b.y) - a.y) / 100.0;
    const EEL_POLYGON& g = polygons[0]->u.polygon;
    ASSERT_EQ(int32_t(g.pointCount), n);
    const double r = 30 * 3.14159265358979 / 180, size = 8;
    for (int32_t i = 0; i < n; ++i) {
        // Outline coordinates are divided by 4096 and scaled by the SHAPE's size, then turned by
        // 30 degrees and moved to (50, 40). An outline point (4096, 0) gives u = 8, v = 0 and so
        // lands at about (56.93, 44).
        const double u = outline[size_t(2 * i)] / 4096.0 * size, v = outline[size_t(2 * i + 1)] / 4096.0 * size;
        const double x = 50 + u * cos(r) - v * sin(r), y = 40 + u * sin(r) + v * cos(r);
        // Points land on whole units of the view before the work units: within one of them.
        EXPECT_NEAR((double(g.points[i].x) - a.x) / kx, x, 4096.0 / fabs(kx) + 1e-6) << i;
        EXPECT_NEAR((double(g.points[i].y) - a.y) / ky, y, 4096.0 / fabs(ky) + 1e-6) << i;
    }
}

} // namespace
