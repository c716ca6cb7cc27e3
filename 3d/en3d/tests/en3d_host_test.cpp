// A 3D layer as the host paints it: an IGES wireframe written by occt-draw, opened by vxhost
// and painted headless through the frame render, measured in its PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/temp_folders.h"

namespace {

bool HaveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Read(const std::string& ppm) {
        std::ifstream f(ppm, std::ios::binary);
        std::string magic;
        int max = 0;
        f >> magic >> width >> height >> max;
        f.get();
        if (magic != "P6" || width <= 0 || height <= 0 || max != 255) return false;
        rgb.resize(size_t(width) * height * 3);
        f.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        return bool(f);
    }
    bool Dark(int32_t x, int32_t y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return p[0] < 160 && p[1] < 160 && p[2] < 160;
    }
};

TEST(HostPicture, AnIgesWireframeDrawsThroughTheFrameRenderAtItsProjectedSize) {
    if (!HaveTool("occt-draw") || !HaveTool("convert")) GTEST_SKIP() << "occt-draw or ImageMagick missing";
    vxtest::TempFolders folders;
    ASSERT_TRUE(folders.Make("en3d-host"));
    const std::string dir = folders.dir();
    // A box of 10 x 20 x 5 as its twelve edges and a circle of radius 4 on its top face.
    {
        std::ofstream tcl(dir + "/wire.tcl");
        tcl << "pload MODELING DATAEXCHANGE\nbox b 10 20 5\nexplode b E\ncircle cc 5 10 5 4\nmkedge ce cc\n"
               "compound b_1 b_2 b_3 b_4 b_5 b_6 b_7 b_8 b_9 b_10 b_11 b_12 ce w\nbrepiges w "
            << dir << "/wire.igs\nexit\n";
    }
    ASSERT_EQ(std::system(("cd " + dir + " && occt-draw -b -f wire.tcl >/dev/null 2>&1").c_str()), 0);
    const std::string home = dir + "/home";
    ASSERT_EQ(std::system(("mkdir -p " + home).c_str()), 0);
    // Mesa keeps state of its own until the host ends: the leak checker leaves it alone.
    std::ofstream(dir + "/lsan.supp") << "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n";
    const std::string run = "cd " + dir + " && HOME=" + home + " XDG_CONFIG_HOME=" + home + " LSAN_OPTIONS=suppressions=" +
                            dir + "/lsan.supp " VX_ENGINE_DIR
                            "/vxhost --png wire.png --size 1280x1024 wire.igs >/dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    ASSERT_EQ(std::system(("convert " + dir + "/wire.png " + dir + "/wire.ppm").c_str()), 0);
    Picture p;
    ASSERT_TRUE(p.Read(dir + "/wire.ppm"));
    // The outline's extent, the axis triad's corner left out.
    int32_t x0 = p.width, x1 = -1, y0 = p.height, y1 = -1;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            if (x < 90 && y >= p.height - 90) continue;
            if (!p.Dark(x, y)) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    ASSERT_GT(x1, x0);
    // Seen along z: the orthographic box is 0.6 x the box's diagonal above and below the
    // centre, the frame wider than high.
    const double r = 0.6 * std::sqrt(10.0 * 10 + 20 * 20 + 5 * 5);
    const double ppu = p.height / (2 * r);
    EXPECT_NEAR(x1 - x0, 10 * ppu, 0.01 * 10 * ppu + 2);
    EXPECT_NEAR(y1 - y0, 20 * ppu, 0.01 * 20 * ppu + 2);
    EXPECT_NEAR((x0 + x1) / 2.0, p.width / 2.0, 3);
    EXPECT_NEAR((y0 + y1) / 2.0, p.height / 2.0, 3);
    // The circle crosses the centre row 4 units either side of the centre.
    const int32_t cy = (y0 + y1) / 2, cx = (x0 + x1) / 2;
    int32_t left = -1;
    for (int32_t x = cx; x > x0 + 2 && left < 0; --x)
        if (p.Dark(x, cy)) left = x;
    EXPECT_NEAR(cx - left, 4 * ppu, 0.02 * 4 * ppu + 2);
    // The axis triad's red X arrow lies in its corner.
    int32_t red = 0;
    for (int32_t y = p.height - 70; y < p.height; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
            red += q[0] > 200 && q[1] < 60 && q[2] < 60;
        }
    EXPECT_GT(red, 10);
}

// IGES models of trimmed surfaces and solids: the host paints each through the frame render,
// every model pixel inside the projection of the box occt-draw gives its shape (2 pixels to
// spare) and a shade of the reader's grey part colour. A model of surfaces alone has no flat
// extents; it is drawn all the same.
TEST(HostPicture, IgesSurfaceModelsPaintInsideTheirBoxInTheirPartColour) {
    if (!HaveTool("occt-draw") || !HaveTool("convert")) GTEST_SKIP() << "occt-draw or ImageMagick missing";
    if (!std::ifstream(VX_ENGINE_DIR "/CADPP.so")) GTEST_SKIP() << "the CAD stand-in is not built";
    vxtest::TempFolders folders;
    ASSERT_TRUE(folders.Make("en3d-host-models"));
    const std::string dir = folders.dir(), home = dir + "/home";
    ASSERT_EQ(std::system(("mkdir -p " + home).c_str()), 0);
    std::ofstream(dir + "/lsan.supp") << "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\nleak:libTK\n";
    int checked = 0;
    for (const char* model : {"/usr/share/opencascade/data/iges/bearing.iges", "/usr/share/opencascade/data/iges/hammer.iges",
                              "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"}) {
        if (!std::ifstream(model)) continue;
        SCOPED_TRACE(model);
        std::ofstream(dir + "/box.tcl") << "pload MODELING DATAEXCHANGE\nigesread " << model << " s *\nputs \"BOX [bounding s]\"\nexit\n";
        FILE* pipe = popen(("cd " + dir + " && occt-draw -b -f box.tcl 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        bool box = false;
        for (char line[512]; std::fgets(line, sizeof line, pipe);)
            box |= std::sscanf(line, "BOX %lf %lf %lf %lf %lf %lf", &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]) == 6;
        pclose(pipe);
        ASSERT_TRUE(box) << "occt-draw gave no box";
        const std::string run = "cd " + dir + " && HOME=" + home + " XDG_CONFIG_HOME=" + home + " LSAN_OPTIONS=suppressions=" + dir +
                                "/lsan.supp " VX_ENGINE_DIR "/vxhost --png m.png --size 640x512 " + model + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0);
        ASSERT_EQ(std::system(("convert " + dir + "/m.png " + dir + "/m.ppm").c_str()), 0);
        Picture p;
        ASSERT_TRUE(p.Read(dir + "/m.ppm"));
        // Seen along z, the orthographic frame 0.6 of the box's diagonal about its centre.
        const double r = 0.6 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                         (hi[2] - lo[2]) * (hi[2] - lo[2]));
        const double ppu = p.height / (2 * r);
        const double halfW = (hi[0] - lo[0]) / 2 * ppu + 2, halfH = (hi[1] - lo[1]) / 2 * ppu + 2;
        int64_t model_ = 0, outside = 0, tinted = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                if (x < 90 && y >= p.height - 90) continue;   // the axis triad
                const uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
                if (q[0] == 255 && q[1] == 255 && q[2] == 255) continue;
                ++model_;
                if (std::fabs(x + 0.5 - p.width / 2.0) > halfW || std::fabs(y + 0.5 - p.height / 2.0) > halfH) ++outside;
                if (std::max({q[0], q[1], q[2]}) - std::min({q[0], q[1], q[2]}) > 8) ++tinted;
            }
        EXPECT_GT(model_, 2000) << "the frame holds the model";
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(tinted, 0) << "shades of the grey part colour";
        ++checked;
    }
    if (!checked) GTEST_SKIP() << "no IGES samples installed";
}

}  // namespace
