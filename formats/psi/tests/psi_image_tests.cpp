// The image painter: rows delivered to a device that takes images, painted by a small row
// painter here, and rectangles on one that does not, both against Ghostscript's pictures of
// the same programs; the edge cases of sample unpacking, sources, limits and Lab.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "psimage.h"
#include "os/folders.h"
#include "psi_peer_util.h"
#include "psi_ops_util.h"
#include "recording_device.h"

namespace {
std::string dataPath(const char* name) { return std::string(VX_TEST_SOURCE_DIR) + "/data/" + name; }

// One delivered image: its begin record and the bytes of each row.
struct Delivered {
    PsImageBegin begin{};
    std::vector<float> decode;
    std::vector<std::vector<uint8_t>> rows;
    int ended = 0;
};
std::vector<Delivered>& images() {
    static std::vector<Delivered> d;
    return d;
}
int& refuseBegin() {
    static int r = 0;
    return r;
}
int32_t& deviceComponents() {
    static int32_t k = 3;
    return k;
}

int imageDevice(int32_t code, void* data) {
    if (code == 11) {
        if (refuseBegin()) return 1;
        Delivered d;
        d.begin = *static_cast<PsImageBegin*>(data);
        if (const PsObject* a = d.begin.decode)
            for (int32_t i = 0; i < a->length; ++i) {
                PsObject e;
                PS_ArrayGet(a, i, &e);
                d.decode.push_back(e.type == PS_TINT ? float(e.v.i) : e.v.r);
            }
        d.begin.decode = nullptr;
        images().push_back(d);
        return 0;
    }
    if (code == 13) {
        auto* r = static_cast<PsImageRow*>(data);
        const PsImageBegin& b = images().back().begin;
        const size_t n = b.mode <= 0 ? size_t(r->count + 7) / 8 : b.mode == 1 ? size_t(r->count) * size_t(deviceComponents())
                                                                               : size_t(r->count) * 2;
        images().back().rows.emplace_back(r->row, r->row + n);
        return 0;
    }
    if (code == 12) {
        ++images().back().ended;
        return 0;
    }
    return psi_rec::device(code, data);
}

// Paints the delivered images of an RGB device at 400 dpi into a colour picture of a square
// page of sizePt points at 72 dpi, sampling each pixel's centre as a device would.
psi_rec::Picture paintImages(int32_t sizePt) {
    psi_rec::Picture pic;
    pic.width = pic.height = sizePt;
    pic.channels = 3;
    pic.grey.assign(size_t(sizePt) * size_t(sizePt) * 3, 255);
    const double scale = 400.0 / 72;
    for (const Delivered& d : images()) {
        const PsImageBegin& b = d.begin;
        const double ox = b.corners[0][0], oy = b.corners[0][1];
        const double ux = (b.corners[1][0] - ox) / b.width, uy = (b.corners[1][1] - oy) / b.width;
        const double vx = (b.corners[2][0] - ox) / b.height, vy = (b.corners[2][1] - oy) / b.height;
        const double det = ux * vy - uy * vx;
        if (std::fabs(det) < 1e-12) continue;
        for (int32_t py = 0; py < pic.height; ++py)
            for (int32_t px = 0; px < pic.width; ++px) {
                const double x = (px + 0.5) * scale - ox, y = (sizePt - (py + 0.5)) * scale - oy;
                const double u = (x * vy - y * vx) / det, v = (ux * y - uy * x) / det;
                if (u < 0 || v < 0 || u >= b.width || v >= b.height) continue;
                const int32_t col = int32_t(u), row = int32_t(v);
                if (row >= int32_t(d.rows.size())) continue;
                const uint8_t* r = d.rows[size_t(row)].data();
                uint8_t* out = &pic.grey[(size_t(py) * size_t(pic.width) + size_t(px)) * 3];
                if (b.mode == 0) {
                    if (!((r[col >> 3] >> (7 - (col & 7))) & 1)) continue;
                    for (int c = 0; c < 3; ++c) out[c] = uint8_t(b.maskColor[c]);
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    double s = r[col * 3 + c] / 255.0;
                    // A grey image's one Decode pair serves all three channels.
                    const size_t pair = std::min<size_t>(size_t(c), d.decode.size() / 2 - (d.decode.size() >= 2 ? 1 : 0));
                    if (d.decode.size() >= 2 && d.decode.size() <= 6)
                        s = d.decode[2 * pair] + s * (d.decode[2 * pair + 1] - d.decode[2 * pair]);
                    out[c] = uint8_t(std::lround(std::fmin(1.0, std::fmax(0.0, s)) * 255));
                }
            }
    }
    return pic;
}

// Share of pixels whose channels differ by more than `tolerance`, leaving out the pixels next
// to an edge of either picture (sampling there differs by half a pixel).
double mismatch(const psi_rec::Picture& a, const psi_rec::Picture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return 1;
    const int ch = a.channels;
    auto at = [&](const psi_rec::Picture& p, int x, int y, int c) { return int(p.grey[(size_t(y) * p.width + x) * ch + c]); };
    auto edge = [&](const psi_rec::Picture& p, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
                for (int c = 0; c < ch; ++c)
                    if (std::abs(at(p, nx, ny, c) - at(p, x, y, c)) > 24) return true;
            }
        return false;
    };
    int64_t bad = 0, counted = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (edge(a, x, y) || edge(b, x, y)) continue;
            ++counted;
            for (int c = 0; c < ch; ++c)
                if (std::abs(at(a, x, y, c) - at(b, x, y, c)) > tolerance) {
                    ++bad;
                    break;
                }
        }
    return counted ? double(bad) / double(counted) : 1;
}

// Hex of a deterministic sample pattern of `bytes` bytes.
std::string pattern(int32_t bytes, int32_t seed) {
    static const char* hex = "0123456789abcdef";
    std::string s = "<";
    uint32_t v = uint32_t(seed) * 2654435761u + 12345;
    for (int32_t i = 0; i < bytes; ++i) {
        v = v * 1103515245u + 12345;
        const uint8_t b = uint8_t(v >> 16);
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s + ">";
}
}  // namespace

class PsiImageTest : public PsiOpsTest {
protected:
    void SetUp() override {
        PsiOpsTest::SetUp();
        useDevice(true, 2);
    }
    void TearDown() override {
        images().clear();
        refuseBegin() = 0;
        PsiOpsTest::TearDown();
    }
    // The painting tests' device; with `takesImages` it takes colour images and masks as
    // 8-bit components, in the given model (2 RGB, 3 CMYK, 4 gray).
    void useDevice(bool takesImages, int32_t model) {
        ctx->deviceCall = imageDevice;
        g_psDevice = &ctx->device;
        ctx->device = PsDevice{};
        ASSERT_EQ(PS_LoadDeviceDefaults(dataPath("dvrdef_all.dat").c_str()), 0);
        if (takesImages) ctx->device.flags |= 0x0080 | 0x4000 | 0x8000;
        ctx->device.paintColorModel = ctx->device.imageColorModel = model;
        deviceComponents() = model == 2 ? 3 : model == 3 ? 4 : 1;
        ctx->polyResolution = 1;
        ctx->polyPointLimit = 0;
        PS_InitGState(PS_GS());
        psi_rec::requests().clear();
        psi_rec::answer() = 0;
        images().clear();
    }
};

namespace {
struct Page {
    const char* what;
    std::string program;
};
// Images in each colour space and depth, rotated and skewed, and masks of both polarities.
std::vector<Page> imagePages() {
    const std::string place = "10 10 translate 80 80 scale ";
    std::vector<Page> p;
    for (int bits : {1, 2, 4, 8, 12}) {
        const int32_t w = 16, h = 12, rowBytes = (w * bits + 7) / 8;
        p.push_back({"grey", place + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(bits) + " [" +
                                 std::to_string(w) + " 0 0 -" + std::to_string(h) + " 0 " + std::to_string(h) + "] " +
                                 pattern(rowBytes * h, bits) + " image"});
    }
    p.push_back({"rgb colorimage", place + "12 10 8 [12 0 0 10 0 0] " + pattern(360, 7) + " false 3 colorimage"});
    p.push_back({"rgb sources", place + "12 10 8 [12 0 0 10 0 0] " + pattern(120, 8) + " " + pattern(120, 9) + " " +
                                    pattern(120, 10) + " true 3 colorimage"});
    p.push_back({"cmyk", place + "10 10 8 [10 0 0 10 0 0] " + pattern(400, 11) + " false 4 colorimage"});
    p.push_back({"rgb 4-bit dictionary", place + "/DeviceRGB setcolorspace << /ImageType 1 /Width 8 /Height 8 "
                                                 "/BitsPerComponent 4 /ImageMatrix [8 0 0 8 0 0] /Decode [0 1 0 1 0 1] "
                                                 "/DataSource " + pattern(96, 12) + " >> image"});
    p.push_back({"indexed", place + "[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>] setcolorspace << /ImageType 1 "
                                    "/Width 8 /Height 8 /BitsPerComponent 2 /ImageMatrix [8 0 0 8 0 0] /Decode [0 3] "
                                    "/DataSource " + pattern(16, 13) + " >> image"});
    p.push_back({"grey decode inverted", place + "/DeviceGray setcolorspace << /ImageType 1 /Width 8 /Height 8 "
                                                 "/BitsPerComponent 8 /ImageMatrix [8 0 0 8 0 0] /Decode [1 0] "
                                                 "/DataSource " + pattern(64, 14) + " >> image"});
    p.push_back({"rotated", "50 50 translate 30 rotate -35 -30 translate 70 60 scale 10 8 8 [10 0 0 8 0 0] " +
                                pattern(80, 15) + " image"});
    p.push_back({"skewed", "15 15 translate [60 10 20 70 0 0] concat 10 10 8 [10 0 0 10 0 0] " + pattern(300, 16) +
                               " false 3 colorimage"});
    p.push_back({"mask true", place + "1 0 0 setrgbcolor 16 16 true [16 0 0 16 0 0] " + pattern(32, 17) + " imagemask"});
    p.push_back({"mask false", place + "0 0 1 setrgbcolor 16 16 false [16 0 0 16 0 0] " + pattern(32, 18) + " imagemask"});
    p.push_back({"mask rotated", "50 50 translate -20 rotate -30 -30 translate 60 60 scale 16 16 false [16 0 0 16 0 0] " +
                                     pattern(32, 19) + " imagemask"});
    return p;
}
}  // namespace

TEST_F(PsiImageTest, DeliveredRowsMatchGhostscript) {
    const std::vector<Page> pages = imagePages();
    std::vector<std::string> programs;
    for (const Page& p : pages) programs.push_back(p.program);
    // Ghostscript's plain conversions: CMYK to RGB by the same formula as ours.
    const auto gs = psi_rec::ghostscriptColourPages(programs, 100, 72, "-dUseFastColor");
    ASSERT_EQ(gs.size(), pages.size()) << "gs did not answer";
    for (size_t i = 0; i < pages.size(); ++i) {
        images().clear();
        clearStacks();
        ASSERT_EQ(run("gsave " + pages[i].program + " grestore 1"), "1\n") << pages[i].what;
        ASSERT_EQ(images().size(), 1u) << pages[i].what;
        EXPECT_EQ(images()[0].ended, 1) << pages[i].what;
        const psi_rec::Picture ours = paintImages(100);
        if (std::getenv("PSI_DEBUG_IMAGES")) {
            const PsImageBegin& b = images()[0].begin;
            std::printf("mode %d %dx%d corners %g %g %g %g %g %g rows %zu\n", b.mode, b.width, b.height, b.corners[0][0],
                        b.corners[0][1], b.corners[1][0], b.corners[1][1], b.corners[2][0], b.corners[2][1],
                        images()[0].rows.size());
        }
        const double bad = mismatch(ours, gs[i], 6);
        std::printf("%s: %.4f of the pixels differ from Ghostscript\n", pages[i].what, bad);
        EXPECT_LE(bad, 0.01) << pages[i].what;
        if (bad > 0.01 || std::getenv("PSI_KEEP_PICTURES")) {
            const std::string base = "/tmp/psi_image_" + std::to_string(getpid()) + "_" + std::to_string(i);
            psi_rec::Picture a = ours, b = gs[i];
            FILE* f = std::fopen((base + "_ours.ppm").c_str(), "wb");
            if (f) std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height), std::fwrite(a.grey.data(), 1, a.grey.size(), f), std::fclose(f);
            f = std::fopen((base + "_gs.ppm").c_str(), "wb");
            if (f) std::fprintf(f, "P6\n%d %d\n255\n", b.width, b.height), std::fwrite(b.grey.data(), 1, b.grey.size(), f), std::fclose(f);
        }
    }
}

namespace {
// CIE L*a*b* of an sRGB colour (D65), for colour differences.
void srgbToLab(const uint8_t* rgb, double lab[3]) {
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255.0;
        v[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    const double x = (0.4124 * v[0] + 0.3576 * v[1] + 0.1805 * v[2]) / 0.95047;
    const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    const double z = (0.0193 * v[0] + 0.1192 * v[1] + 0.9505 * v[2]) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    lab[0] = 116 * f(y) - 16;
    lab[1] = 500 * (f(x) - f(y));
    lab[2] = 200 * (f(y) - f(z));
}
double deltaE(const uint8_t* a, const uint8_t* b) {
    double p[3], q[3];
    srgbToLab(a, p);
    srgbToLab(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}
}  // namespace

// With colour management on, 8-bit CMYK rows go to the device through the document's CMYK
// profile, as Ghostscript draws them through the same profile to sRGB; the plain formula
// stays far from that.
TEST_F(PsiImageTest, ColourManagedCmykRowsMatchGhostscriptsProfiles) {
    const std::string cmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    const std::string srgbProfile = "/usr/share/color/icc/colord/sRGB.icc";
    if (PIL_IsColorMgtAvailable() != 1 || !std::ifstream(cmykProfile) || !std::ifstream(srgbProfile))
        GTEST_SKIP() << "no colour management or profiles";
    void* output = PIL_OpenColorProfileFromFile(const_cast<char*>(srgbProfile.c_str()));
    ASSERT_NE(output, nullptr);
    void* input = PIL_GetInputColorSpace(2, const_cast<char*>(cmykProfile.c_str()), nullptr, 0, nullptr, nullptr, 4, nullptr);
    ASSERT_NE(input, nullptr);
    void* transform = PIL_CreateColorTransform(input, output, 0);
    RMM_Free(input);
    ASSERT_NE(transform, nullptr);
    // One source of interleaved samples and four separate ones, each sample 10 pixels wide.
    const std::string place = "100 100 scale 10 10 8 [10 0 0 10 0 0] ";
    const std::vector<std::string> programs = {
        place + pattern(400, 21) + " false 4 colorimage",
        place + pattern(100, 22) + " " + pattern(100, 23) + " " + pattern(100, 24) + " " + pattern(100, 25) +
            " true 4 colorimage"};
    const auto gs = psi_rec::ghostscriptColourPages(programs, 100, 72);
    ASSERT_EQ(gs.size(), programs.size()) << "gs did not answer";
    for (size_t i = 0; i < programs.size(); ++i) {
        double managedSum = 0, managedMax = 0, plainSum = 0;
        for (int managed = 1; managed >= 0; --managed) {
            ctx->colorManaged = managed;
            ctx->cmykTransform = managed ? transform : nullptr;
            images().clear();
            clearStacks();
            ASSERT_EQ(run("gsave " + programs[i] + " grestore 1"), "1\n");
            ASSERT_EQ(images().size(), 1u);
            ASSERT_EQ(images()[0].rows.size(), 10u);
            for (int r = 0; r < 10; ++r)
                for (int x = 0; x < 10; ++x) {
                    // Row 0 is the bottom one; Ghostscript's picture starts at the top.
                    const int py = 100 - (r * 10 + 5), px = x * 10 + 5;
                    const uint8_t* theirs = &gs[i].grey[(size_t(py) * 100 + size_t(px)) * 3];
                    const double e = deltaE(&images()[0].rows[size_t(r)][size_t(x) * 3], theirs);
                    if (managed) managedSum += e, managedMax = std::max(managedMax, e);
                    else plainSum += e;
                }
        }
        std::printf("CMYK image %zu: mean colour difference %.2f (largest %.2f), %.2f by the plain formula\n", i,
                    managedSum / 100, managedMax, plainSum / 100);
        // The settings' default intent is perceptual; Ghostscript's is relative colorimetric with
        // black point compensation: the two renderings of one profile differ by about 4.
        EXPECT_LE(managedSum / 100, 4.5) << programs[i];
        EXPECT_LE(managedMax, 12.0) << programs[i];
        EXPECT_GT(plainSum / 100, 5.0) << "the plain formula is no such rendering";
    }
    ctx->colorManaged = 0;
    ctx->cmykTransform = nullptr;
    PIL_DestroyColorTransform(transform);
    PIL_CloseColorProfile(output);
}

TEST_F(PsiImageTest, RectanglesOnADeviceWithoutImagesMatchGhostscript) {
    // Grey images and black masks (the request painter paints grey).
    std::vector<Page> pages;
    for (const Page& p : imagePages()) {
        const std::string what = p.what;
        if (what == "grey" || what == "rotated" || what == "grey decode inverted" || what == "mask rotated")
            pages.push_back(p);
    }
    pages.push_back({"black mask true", "10 10 translate 80 80 scale 16 16 true [16 0 0 16 0 0] " + pattern(32, 21) + " imagemask"});
    // White masks over grey: each polarity paints its own samples white.
    for (const char* polarity : {"true", "false"})
        pages.push_back({"white mask", std::string("0.5 setgray 0 0 100 100 rectfill 1 setgray 10 10 translate 80 80 scale "
                                                   "16 16 ") + polarity + " [16 0 0 16 0 0] " + pattern(32, 22) + " imagemask"});
    std::vector<std::string> programs;
    for (const Page& p : pages) programs.push_back(p.program);
    const auto gs = psi_rec::ghostscriptPages(programs, 100, 72);
    ASSERT_EQ(gs.size(), pages.size()) << "gs did not answer";
    useDevice(false, 2);
    for (size_t i = 0; i < pages.size(); ++i) {
        psi_rec::requests().clear();
        clearStacks();
        ASSERT_EQ(run("gsave " + pages[i].program + " grestore 1"), "1\n") << pages[i].what;
        EXPECT_TRUE(images().empty());
        const psi_rec::Picture ours = psi_rec::paint(psi_rec::requests(), 100, 100, 72, 400);
        const double bad = mismatch(ours, gs[i], 6);
        std::printf("%s as rectangles: %.4f of the pixels differ from Ghostscript\n", pages[i].what, bad);
        EXPECT_LE(bad, 0.01) << pages[i].what;
        if (bad > 0.01) {
            psi_rec::writePgm(ours, "/tmp/psi_imrect_ours_" + std::to_string(getpid()) + ".pgm");
            psi_rec::writePgm(gs[i], "/tmp/psi_imrect_gs_" + std::to_string(getpid()) + ".pgm");
        }
    }
}

TEST_F(PsiImageTest, EdgeCases) {
    // 10 x 10 grey samples from a procedure: one begin, ten rows of 10 bytes (grey device) or
    // 30 (RGB device), one end.
    for (int32_t model : {4, 2}) {
        useDevice(true, model);
        clearStacks();
        EXPECT_EQ(run("/s 10 string def 10 10 8 [10 0 0 -10 0 10] {s} image 1"), "1\n");
        ASSERT_EQ(images().size(), 1u);
        EXPECT_EQ(images()[0].begin.mode, 1);
        EXPECT_EQ(images()[0].rows.size(), 10u);
        EXPECT_EQ(images()[0].rows[0].size(), size_t(model == 4 ? 10 : 30));
        EXPECT_EQ(images()[0].ended, 1);
    }
    struct Case {
        const char* program;
        const char* result;
        int32_t images, rows;
        std::vector<uint8_t> firstRow;
    } cases[] = {
        // imagemask: polarity false inverts the bits, true with black keeps them.
        {"8 1 false [8 0 0 1 0 0] <c3> imagemask 1", "1\n", 1, 1, {0x3c}},
        {"8 1 true [8 0 0 1 0 0] <c3> imagemask 1", "1\n", 1, 1, {0xc3}},
        // 4-bit 15 and 2-bit 1 and 12-bit 4095.
        {"2 1 4 [2 0 0 1 0 0] <f0> image 1", "1\n", 1, 1, {255, 255, 255, 0, 0, 0}},
        {"1 1 2 [1 0 0 1 0 0] <40> image 1", "1\n", 1, 1, {85, 85, 85}},
        {"1 1 12 [1 0 0 1 0 0] <fff0> image 1", "1\n", 1, 1, {255, 255, 255}},
        {"1 1 8 [1 0 0 1 0 0] <00> <00> false 2 colorimage", "ERR /rangecheck\n", 0, 0, {}},
        {"1 1 8 [1 0 0 1 0 0] <ff> <00> <80> true 3 colorimage count", "0\n", 1, 1, {255, 0, 128}},
        {"1 1 8 [1 0 0 1 0 0] <ff00> false 3 colorimage", "", 1, 0, {}},
        // Zero height: popped, nothing painted.
        {"4 0 8 [1 0 0 1 0 0] (abcd) image count", "0\n", 0, 0, {}},
        // A string of one and a half rows: one row.
        {"2 3 8 [1 0 0 1 0 0] <112233> image 1", "1\n", 1, 1, {0x11, 0x11, 0x11, 0x22, 0x22, 0x22}},
        {"2 2 16 [1 0 0 1 0 0] <00> image", "ERR /rangecheck\n", 0, 0, {}},
        {"-1 2 8 [1 0 0 1 0 0] <00> image", "ERR /rangecheck\n", 0, 0, {}},
        {"2 2 8 {1 0 0 1 0 0} <00> image", "ERR /typecheck\n", 0, 0, {}},
        {"2 2 8 [1 0 0 1 0 0] [1 2] image", "ERR /typecheck\n", 0, 0, {}},
        {"/Pattern setcolorspace << /Width 1 >> image", "ERR /unregistered\n", 0, 0, {}},
        {"/DeviceGray setcolorspace << /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] "
         "/DataSource <00> /Decode [0] >> image",
         "ERR /rangecheck\n", 0, 0, {}},
        {"<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 2 /ImageMatrix [1 0 0 1 0 0] /DataSource <00> "
         "/Decode [0 1] >> imagemask",
         "ERR /rangecheck\n", 0, 0, {}},
        // Sizes past the limits: nothing allocated.
        {"16777217 1 8 [1 0 0 1 0 0] <00> image", "ERR /limitcheck\n", 0, 0, {}},
        {"16777216 16 12 [1 0 0 1 0 0] <00> false 4 colorimage", "ERR /limitcheck\n", 0, 0, {}},
        // A procedure that leaves a number.
        {"1 1 8 [1 0 0 1 0 0] {5} image", "ERR /typecheck\n", 1, 0, {}},
        // An empty string from the procedure: the row is zeros.
        {"2 1 8 [1 0 0 1 0 0] {()} image 1", "1\n", 1, 1, {0, 0, 0, 0, 0, 0}},
    };
    useDevice(true, 2);
    for (const Case& c : cases) {
        images().clear();
        clearStacks();
        const std::string got = run(c.program);
        if (c.result[0]) EXPECT_EQ(got, c.result) << c.program;
        ASSERT_EQ(int32_t(images().size()), c.images) << c.program;
        if (c.images) {
            EXPECT_EQ(int32_t(images()[0].rows.size()), c.rows) << c.program;
            if (c.rows) EXPECT_EQ(images()[0].rows[0], c.firstRow) << c.program;
            EXPECT_EQ(images()[0].ended, 1) << c.program;
        }
    }
    // The device refusing the begin call: one row 0 0 255 255 gives two rectangles.
    refuseBegin() = 1;
    psi_rec::requests().clear();
    clearStacks();
    EXPECT_EQ(run("4 1 8 [4 0 0 1 0 0] <0000ffff> image 1"), "1\n");
    EXPECT_EQ(psi_rec::byCode(6).size(), 2u);
    refuseBegin() = 0;
}

// An image's rows spend the page's budget: once its steps are gone the image ends, as its data
// procedure does, rather than painting the rest of a huge image from empty rows.
TEST_F(PsiImageTest, RowsSpendThePagesBudget) {
    for (const char* program : {"4000 2000 8 [1 0 0 1 0 0] {()} image", "4000 2000 true [1 0 0 1 0 0] {()} imagemask"}) {
        useDevice(true, 2);
        clearStacks();
        ctx->stepLimit = ctx->totalSteps + 5000;
        const std::string got = run(program);
        ctx->stepLimit = 0;
        EXPECT_NE(got.find("timeout"), std::string::npos) << program << ": " << got;
        ASSERT_EQ(images().size(), 1u) << program;
        EXPECT_LT(images()[0].rows.size(), 200u) << program;
    }
}

// Whole CMYK rows convert as each pixel alone does, at every length around the four-pixel
// step, with the sums that saturate, and write nothing past the row.
TEST_F(PsiImageTest, CmykRowsConvertAsEachPixel) {
    ASSERT_FALSE(g_ps->colorManaged && g_ps->cmykTransform);
    std::mt19937 rng(11);
    std::vector<uint8_t> cmyk;
    const uint8_t edges[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {200, 55, 56, 0}, {1, 128, 254, 127}, {0, 0, 0, 255}};
    for (const auto& e : edges) cmyk.insert(cmyk.end(), e, e + 4);
    while (cmyk.size() < 4 * 13) cmyk.push_back(uint8_t(rng()));
    for (int32_t count = 0; count <= 13; ++count) {
        std::vector<uint8_t> rgb(3 * size_t(count) + 3, 0xA5);
        PS_CmykRowToRgb8(cmyk.data(), count, rgb.data());
        for (int32_t x = 0; x < count; ++x) {
            int32_t c[PS_CS_CELLS] = {};
            for (int i = 0; i < 4; ++i) c[i] = cmyk[4 * size_t(x) + size_t(i)];
            PS_CmykToRgb8(c);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[3 * size_t(x) + size_t(i)], c[i]) << count << " " << x;
        }
        for (size_t i = 3 * size_t(count); i < rgb.size(); ++i) EXPECT_EQ(rgb[i], 0xA5) << count;
    }
}

TEST_F(PsiImageTest, SampleUnpackingAndLab) {
    struct U {
        int32_t bits;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> values;
    } unpack[] = {
        {1, {0xa0}, {255, 0, 255, 0}},
        {2, {0x1b}, {0, 85, 170, 255}},
        {4, {0xf7}, {255, 119}},
        {8, {0x80}, {128}},
        {12, {0xff, 0xf0, 0x08}, {255, 0}},
        // Runs crossing bytes: the cursor moves on at each byte's end.
        {1, {0x80, 0x80}, {255, 0, 0, 0, 0, 0, 0, 0, 255}},
        {2, {0xc0, 0x40}, {255, 0, 0, 0, 85}},
        {4, {0x12, 0x3f}, {17, 34, 51, 255}},
        {8, {0x80, 0x01, 0xff}, {128, 1, 255}},
        {16, {0x12, 0x34}, {0x1234}},
    };
    for (const U& u : unpack) {
        const uint8_t* c = u.bytes.data();
        int32_t bit = 0;
        for (int32_t want : u.values) EXPECT_EQ(PS_UnpackSample(PS_CS_GRAY, &c, &bit, u.bits, nullptr, 1), want) << u.bits;
        EXPECT_EQ((c - u.bytes.data()) * 8 + bit, int64_t(u.values.size()) * u.bits) << u.bits;
    }
    const uint8_t two[1] = {0xe4};
    const uint8_t* c = two;
    int32_t bit = 0;
    EXPECT_EQ(PS_UnpackSample(PS_CS_INDEXED, &c, &bit, 2, nullptr, 1), 3);  // indexes stay
    struct L {
        uint8_t lab[3];
        uint8_t rgb[3];
    } labs[] = {{{255, 128, 128}, {255, 255, 255}}, {{0, 128, 128}, {35, 35, 35}}};
    for (const L& l : labs) {
        uint8_t rgb[3];
        EXPECT_EQ(PS_LabToRgb8(l.lab, rgb, 1), 0);
        EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(l.rgb, l.rgb + 3));
    }
    uint8_t rgb[3];
    ctx->labSet = 0;
    EXPECT_EQ(PS_LabToRgbRange(labs[0].lab, rgb, 1), -1);
    const float white[3] = {1, 2, 3};
    float out[3];
    EXPECT_EQ(PS_LabToRgbFloat(white, out), -1);
    // With D65 and the sRGB matrix, L* 100 is white and L* 0 black.
    ctx->labSet = 1;
    const float d65[3] = {0.9505f, 1.0f, 1.089f};
    std::memcpy(ctx->labWhite, d65, sizeof d65);
    const float range[4] = {-100, 100, -100, 100};
    std::memcpy(ctx->labRange, range, sizeof range);
    const double m[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
    std::memcpy(ctx->labMatrix, m, sizeof m);
    EXPECT_EQ(PS_LabToRgbRange(labs[0].lab, rgb, 1), 0);
    for (uint8_t v : rgb) EXPECT_GE(v, 250);
    EXPECT_EQ(PS_LabToRgbRange(labs[1].lab, rgb, 1), 0);
    for (uint8_t v : rgb) EXPECT_LE(v, 5);
    const float lab[3] = {100, 0, 0};
    EXPECT_EQ(PS_LabToRgbFloat(lab, out), 0);
    // Z is clamped to 1 before the matrix: a little less blue.
    for (float v : out) EXPECT_GT(v, 0.9);
    float f[3];
    PS_LabToCieF(lab, f);
    EXPECT_NEAR(f[1], 1.0, 1e-3);
    EXPECT_DOUBLE_EQ(PS_CieInverseF(0.1), 0);
    EXPECT_NEAR(PS_CieInverseF(0.5), 0.125, 1e-12);
    EXPECT_DOUBLE_EQ(PS_SrgbEncode(2), 1);
    EXPECT_DOUBLE_EQ(PS_SrgbEncode(-1), 0);
    EXPECT_NEAR(PS_SrgbEncode(0.001), 0.01292, 1e-9);
    ctx->labSet = 0;
}

namespace {
int opPdfImage(int) { return PS_PaintImage(3, 0); }
}  // namespace

TEST_F(PsiImageTest, PdfImagesByNameAndByDictionary) {
    PS_RegisterOperator(694, "@pdfimage", opPdfImage);
    struct Case {
        const char* program;
        const char* result;
        int32_t images, rows;
        std::vector<uint8_t> firstRow;
    } cases[] = {
        {"<< /Subtype /Image /W 2 /H 1 /BPC 8 /CS /RGB >> <ff000000ff00> @pdfimage count", "0\n", 1, 1,
         {255, 0, 0, 0, 255, 0}},
        // By name: the data and the "_Stream" dictionary on the dictionary stack.
        {"/im <80> def /im_Stream << /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >> def /im @pdfimage "
         "count",
         "0\n", 1, 1, {128, 128, 128}},
        // Through its filter, with an Indexed space installed for the image and put back.
        {"<< /W 2 /H 1 /BPC 8 /CS [/Indexed /DeviceRGB 255 <0000ff> ] /F /AHx >> (00ff>) @pdfimage "
         "currentcolorspace 0 get",
         "/DeviceGray\n", 1, 1, {0, 0, 255, 0, 0, 0}},
        // A mask without Decode: [1 0].
        {"<< /W 2 /H 1 /IM true >> <c0> @pdfimage count", "0\n", 1, 1, {0xc0}},
        // Not an image: refused without an error of its own; data over a non-dictionary.
        {"<< /Subtype /Form >> (x) @pdfimage count", "", 0, 0, {}},
        {"<< /W 1 >> (x) @pdfimage", "ERR /typecheck\n", 0, 0, {}},
        {"(x) << /W 1 >> @pdfimage", "ERR /typecheck\n", 0, 0, {}},
    };
    for (const Case& c : cases) {
        images().clear();
        clearStacks();
        const std::string got = run(std::string("gsave ") + c.program);
        if (c.result[0]) EXPECT_EQ(got, std::string(c.result)) << c.program;
        ASSERT_EQ(int32_t(images().size()), c.images) << c.program;
        if (c.images && c.rows) EXPECT_EQ(images()[0].rows[0], c.firstRow) << c.program;
        clearStacks();
        run("grestore");
    }
}

namespace {
// A deterministic picture of w x h pixels with `channels` bytes each (1 bit a pixel, packed,
// for channels 0).
std::vector<uint8_t> noise(int32_t w, int32_t h, int channels, uint32_t seed) {
    const size_t n = channels ? size_t(w) * size_t(h) * size_t(channels) : size_t((w + 7) / 8) * size_t(h);
    std::vector<uint8_t> out(n);
    uint32_t v = seed * 2654435761u + 7;
    for (uint8_t& b : out) {
        v = v * 1103515245u + 12345;
        b = uint8_t(v >> 16);
    }
    return out;
}

// A smooth picture, for the lossy coder: gradients with a soft ripple.
std::vector<uint8_t> smooth(int32_t w, int32_t h, int channels) {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(channels));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                out[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)] =
                    uint8_t(std::lround(127.5 + 100 * std::sin((x + 2 * c) / 9.0) * std::cos((y - c) / 7.0)));
    return out;
}

// The delivered image as RGB pixels, top row first, Decode applied.
std::vector<uint8_t> deliveredRgb(const Delivered& d) {
    const PsImageBegin& b = d.begin;
    std::vector<uint8_t> out;
    for (int32_t row = 0; row < b.height && row < int32_t(d.rows.size()); ++row) {
        // The image matrix of the files below maps image row 0 to the top.
        const std::vector<uint8_t>& r = d.rows[size_t(row)];
        for (int32_t col = 0; col < b.width; ++col)
            for (int c = 0; c < 3; ++c) {
                if (size_t(col * 3 + c) >= r.size()) return out;
                double s = r[size_t(col * 3 + c)] / 255.0;
                const size_t pair = d.decode.size() == 2 ? 0 : size_t(c);
                if (d.decode.size() >= 2 * (pair + 1)) s = d.decode[2 * pair] + s * (d.decode[2 * pair + 1] - d.decode[2 * pair]);
                out.push_back(uint8_t(std::lround(std::fmin(1.0, std::fmax(0.0, s)) * 255)));
            }
    }
    return out;
}
}  // namespace

// Pictures written as PostScript by GraphicsMagick (ImageMagick's installed policy refuses to
// write PostScript; its fork writes the same programs): grey, RGB, bilevel, 2- and 4-bit grey,
// palette and CMYK as ps2, eps2 and ps3 with its compressions. Every program reads its header
// lines from the current file, runs to its end and gives one image whose rows are the
// picture's pixels (the lossless ones exactly, CMYK within a level of Ghostscript's reading of
// the same file, JPEG within 40 dB of it).
TEST_F(PsiImageTest, ProgramsWrittenByGraphicsMagickGiveTheirPixels) {
    if (access("/usr/bin/gm", X_OK) != 0 || access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "gm or gs missing";
    psi_peer::PeerTempDir dir("psi_gm");
    // Zip data inflate through the mark library, when it is built.
    os::folders::SetEngine(VX_ENGINE_DIR);
    const bool inflate = access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) == 0;
    const int32_t w = 24, h = 16;
    struct Source {
        const char* name;
        const char* magic;   // netpbm header
        int channels;        // 0: bilevel
        const char* gmOptions;
        // What the lossless pictures are held against: the source pixels, or Ghostscript's
        // reading of the file (palettes, which GraphicsMagick reduces its own way for each
        // level, exactly; CMYK, whose conversion back to RGB may round, within a level).
        enum Peer { Pixels, Ghostscript } peer;
        int tolerance;
    };
    const Source sources[] = {
        {"grey", "P5", 1, "", Source::Pixels, 0},
        {"rgb", "P6", 3, "", Source::Pixels, 0},
        {"bilevel", "P4", 0, "", Source::Pixels, 0},
        {"grey4", "P5", 1, "-depth 4", Source::Pixels, 0},
        {"grey2", "P5", 1, "-depth 2", Source::Pixels, 0},
        // Indexed images with Decode [0 255].
        {"palette", "P6", 3, "-colors 7 -type Palette", Source::Ghostscript, 0},
        // DeviceCMYK images with Decode [1 0 1 0 1 0 1 0] (JPEG) or [0 1 0 1 0 1 0 1].
        {"cmyk", "P6", 3, "-colorspace CMYK", Source::Ghostscript, 1},
    };
    int checked = 0;
    for (const Source& s : sources)
        for (bool lossy : {false, true}) {
            if (lossy && s.channels == 0) continue;
            std::vector<uint8_t> px = lossy ? smooth(w, h, s.channels) : noise(w, h, s.channels, uint32_t(checked + 3));
            // Fewer levels where the picture's depth is cut, so the source is what the file holds.
            if (std::string(s.name) == "grey4")
                for (uint8_t& b : px) b = uint8_t((b >> 4) * 17);
            if (std::string(s.name) == "grey2")
                for (uint8_t& b : px) b = uint8_t((b >> 6) * 85);
            const std::string src = dir.path + "/" + s.name + (s.channels == 0 ? ".pbm" : s.channels == 1 ? ".pgm" : ".ppm");
            {
                FILE* f = std::fopen(src.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fprintf(f, "%s\n%d %d\n%s", s.magic, w, h, s.channels ? "255\n" : "");
                std::fwrite(px.data(), 1, px.size(), f);
                std::fclose(f);
            }
            std::vector<const char*> compressions;
            if (lossy) compressions = {"JPEG"};
            else if (s.channels == 0) compressions = {"None", "RLE", "LZW", "Zip", "Group4", "Fax"};
            else compressions = {"None", "RLE", "LZW", "Zip"};
            for (const char* format : {"ps2", "eps2", "ps3"})
                for (const char* compression : compressions) {
                    if (!inflate && std::string(compression) == "Zip") continue;
                    const std::string what = std::string(s.name) + " " + format + " " + compression;
                    const std::string ps = dir.path + "/" + s.name + "_" + format + "_" + compression + ".ps";
                    psi_peer::shell(std::string("/usr/bin/gm convert '") + src + "' " + s.gmOptions + " -compress " +
                                    compression + " " + format + ":'" + ps + "' 2>&1");
                    std::string program;
                    if (FILE* f = std::fopen(ps.c_str(), "rb")) {
                        char buf[65536];
                        size_t n;
                        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) program.append(buf, n);
                        std::fclose(f);
                    }
                    if (program.empty()) continue;   // a combination gm does not write
                    images().clear();
                    clearStacks();
                    {
                        const std::string got = run("/showpage {} def " + program + " 1");
                        // Some programs leave a line they read on the stack, as they do in
                        // Ghostscript.
                        const bool ran = got.size() >= 2 && got.compare(got.size() - 2, 2, "1\n") == 0 &&
                                         got.find("ERR") == std::string::npos;
                        EXPECT_TRUE(ran) << what << ": " << got;
                        if (!ran) continue;
                    }
                    ASSERT_EQ(images().size(), 1u) << what;
                    const Delivered& d = images()[0];
                    EXPECT_EQ(d.ended, 1) << what;
                    ASSERT_EQ(d.begin.width, w) << what;
                    ASSERT_EQ(d.begin.height, h) << what;
                    const std::vector<uint8_t> ours = deliveredRgb(d);
                    ASSERT_EQ(ours.size(), size_t(w) * size_t(h) * 3) << what;
                    std::vector<uint8_t> want;
                    if (lossy || s.peer == Source::Ghostscript) {
                        // Ghostscript's reading of the same file, one pixel a sample at 72 dpi.
                        const std::string out = psi_peer::shell("/usr/bin/gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r72 -g" +
                                                                std::to_string(w) + "x" + std::to_string(h) +
                                                                " -dUseFastColor -sOutputFile=- '" + ps + "'");
                        ASSERT_GE(out.size(), ours.size()) << what;
                        want.assign(out.end() - std::ptrdiff_t(ours.size()), out.end());
                    } else {
                        for (int32_t y = 0; y < h; ++y)
                            for (int32_t x = 0; x < w; ++x)
                                for (int c = 0; c < 3; ++c) {
                                    uint8_t v;
                                    if (s.channels == 0) v = ((px[size_t(y) * size_t((w + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1) ? 0 : 255;
                                    else v = px[(size_t(y) * size_t(w) + size_t(x)) * size_t(s.channels) + size_t(s.channels == 3 ? c : 0)];
                                    want.push_back(v);
                                }
                    }
                    double se = 0;
                    int worst = 0;
                    for (size_t i = 0; i < ours.size(); ++i) {
                        const int e = int(ours[i]) - int(want[i]);
                        se += double(e) * e;
                        worst = std::max(worst, std::abs(e));
                    }
                    const double psnr = se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(ours.size()) / se);
                    if (lossy) EXPECT_GE(psnr, 40) << what;
                    else EXPECT_LE(worst, s.tolerance) << what;
                    ++checked;
                }
        }
    EXPECT_GE(checked, 50);
}

// Image data read through filters over the current file: the program goes on right after
// each filter's end mark, and a filter stored under a name is data, not program text.
TEST_F(PsiImageTest, FiltersOverTheCurrentFileStopAtTheirEndMarks) {
    const struct {
        const char* program;
        const char* result;
    } cases[] = {
        // The run-length end mark right after the last run.
        {"{3 1 8 [3 0 0 1 0 0] currentfile /RunLengthDecode filter image} exec\n\002abc\200\n(after)", "(after)\n"},
        {"{3 1 8 [3 0 0 1 0 0] currentfile /RunLengthDecode filter image} exec\n\376a\200 (after)", "(after)\n"},
        // ASCII85's end after a group of zeros and after five digits.
        {"{currentfile /ASCII85Decode filter 4 string readstring pop length} exec\nz~>(after)", "4\n(after)\n"},
        {"{currentfile /ASCII85Decode filter 4 string readstring pop} exec\n87cUR~> (after)", "(Hell)\n(after)\n"},
        {"{currentfile /ASCIIHexDecode filter /f exch def f xcheck f read pop} exec\n41>", "false\n65\n"},
    };
    for (const auto& c : cases) {
        clearStacks();
        images().clear();
        EXPECT_EQ(run(c.program), c.result) << c.program;
    }
}

// Rows converted to other colours carry decoded samples and no Decode array; rows of the
// image's own components keep the array beside them. One-bit rows of a one-bit palette of
// white and black carry white as 1; colour rows take the index as it is.
TEST_F(PsiImageTest, DecodeBeforeConversionAndOneBitPalettes) {
    const std::string indexed1 = "/ImageType 1 /Width 8 /Height 1 /BitsPerComponent 1 /ImageMatrix [8 0 0 1 0 0] "
                                 "/Decode [0 1] /DataSource <f0> >> image 1";
    const struct {
        bool oneBit;     // the device takes one-bit images as they are
        int32_t model;   // 2 RGB, 3 CMYK
        std::string program;
        std::vector<uint8_t> firstRow;
        size_t decodeBeside;
    } cases[] = {
        {true, 2, "[/Indexed /DeviceRGB 1 <ffffff000000>] setcolorspace << " + indexed1, {0x0f}, 0},
        {true, 2, "[/Indexed /DeviceGray 1 <00ff>] setcolorspace << " + indexed1, {0xf0}, 0},
        {true, 2, "[/Indexed /DeviceRGB 1 <ff00000000ff>] setcolorspace << " + indexed1, {0xf0}, 0},
        // A grey one-bit image stays as given, its Decode beside it.
        {true, 2, "/DeviceGray setcolorspace << " + indexed1, {0xf0}, 2},
        {false, 2, "[/Indexed /DeviceRGB 1 <ffffff000000>] setcolorspace << /ImageType 1 /Width 2 /Height 1 "
                   "/BitsPerComponent 1 /ImageMatrix [2 0 0 1 0 0] /Decode [0 1] /DataSource <80> >> image 1",
         {0, 0, 0, 255, 255, 255}, 0},
        // GraphicsMagick's inverted CMYK and its palettes' Decode [0 255].
        {false, 2, "/DeviceCMYK setcolorspace << /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 "
                   "/ImageMatrix [2 0 0 1 0 0] /Decode [1 0 1 0 1 0 1 0] /DataSource <00000000ffffffff> >> image 1",
         {0, 0, 0, 255, 255, 255}, 0},
        {false, 2, "[/Indexed /DeviceRGB 1 <000000ff8000>] setcolorspace << /ImageType 1 /Width 2 /Height 1 "
                   "/BitsPerComponent 8 /ImageMatrix [2 0 0 1 0 0] /Decode [0 255] /DataSource <0100> >> image 1",
         {255, 128, 0, 0, 0, 0}, 0},
        {false, 2, "[/Indexed /DeviceRGB 1 <000000ff8000>] setcolorspace << /ImageType 1 /Width 2 /Height 1 "
                   "/BitsPerComponent 1 /ImageMatrix [2 0 0 1 0 0] /Decode [1 0] /DataSource <80> >> image 1",
         {0, 0, 0, 255, 128, 0}, 0},
        // Grey on RGB rows is replicated: the array stays beside the raw samples.
        {false, 2, "/DeviceGray setcolorspace << /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 "
                   "/ImageMatrix [1 0 0 1 0 0] /Decode [1 0] /DataSource <00> >> image 1",
         {0, 0, 0}, 2},
        // Grey on CMYK rows is converted: decoded first.
        {false, 3, "/DeviceGray setcolorspace << /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 "
                   "/ImageMatrix [1 0 0 1 0 0] /Decode [1 0] /DataSource <00> >> image 1",
         {0, 0, 0, 0}, 0},
        {false, 3, "/DeviceCMYK setcolorspace << /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 "
                   "/ImageMatrix [1 0 0 1 0 0] /Decode [1 0 1 0 1 0 1 0] /DataSource <00000000> >> image 1",
         {0, 0, 0, 0}, 8},
    };
    for (const auto& c : cases) {
        useDevice(true, c.model);
        if (c.oneBit) ctx->device.flags |= 0x10000;
        clearStacks();
        EXPECT_EQ(run("gsave " + c.program + " grestore"), "1\n") << c.program;
        ASSERT_EQ(images().size(), 1u) << c.program;
        ASSERT_EQ(images()[0].rows.size(), 1u) << c.program;
        EXPECT_EQ(images()[0].begin.mode, c.oneBit ? -1 : 1) << c.program;
        EXPECT_EQ(images()[0].rows[0], c.firstRow) << c.program;
        EXPECT_EQ(images()[0].decode.size(), c.decodeBeside) << c.program;
    }
}

// Device-colour images of 8 bits a pixel or more ask the driver to widen the colour map it
// made for them; grey images, masks, PDF images and refused begins do not.
TEST_F(PsiImageTest, WideDeviceColourImagesWidenTheDriversColourMap) {
    static std::vector<int32_t> asked;
    psdrv_WidenImageColours = [](int32_t bits) { asked.push_back(bits); };
    const struct {
        const char* program;
        bool refuse;
        std::vector<int32_t> asked;
    } cases[] = {
        {"1 1 8 [1 0 0 1 0 0] <ff0000> false 3 colorimage", false, {24}},
        {"1 1 2 [1 0 0 1 0 0] <ff> false 4 colorimage", false, {8}},
        {"1 1 1 [1 0 0 1 0 0] <ff> false 3 colorimage", false, {}},
        {"1 1 8 [1 0 0 1 0 0] <ff> image", false, {}},
        {"1 1 true [1 0 0 1 0 0] <ff> imagemask", false, {}},
        {"<< /Subtype /Image /W 1 /H 1 /BPC 8 /CS /RGB >> <ff0000> @pdfimage", false, {}},
        {"1 1 8 [1 0 0 1 0 0] <ff0000> false 3 colorimage", true, {}},
    };
    for (const auto& c : cases) {
        asked.clear();
        clearStacks();
        refuseBegin() = c.refuse;
        run(std::string("gsave ") + c.program + " grestore");
        EXPECT_EQ(asked, c.asked) << c.program;
    }
    refuseBegin() = 0;
    psdrv_WidenImageColours = nullptr;
}

namespace {
PsDriver* g_driver = nullptr;
std::vector<uint32_t> g_rowColours;  // the probed colours the driver's image map holds at the close
int driverDevice(int32_t code, void* r) {
    if (code == 11) return psdrv_ImageBegin(g_driver, static_cast<PsImageBegin*>(r));
    if (code == 13) return psdrv_ImageRow(g_driver, static_cast<const PsImageRow*>(r));
    if (code == 12) {
        for (uint32_t c : {0xFFFFFFu, 0xBFBFBFu, 0x7F7F7Fu, 0x404040u, 0x000000u, 0xFF0000u, 0x0000FFu, 0x000080u, 0xFF00FFu})
            if (g_driver->page.pasteColours && SEL_CLOR_IsColourPresent(g_driver->page.pasteColours, c) > 0)
                g_rowColours.push_back(c);
        return psdrv_ImageEnd(g_driver);
    }
    return 0;
}
}  // namespace

// The driver's colour rows keep the image's own samples with the Decode array beside them:
// it maps them before they reach the palette and the paste. A device whose image model is
// grey (4) or CMYK (3) hands it one or four bytes a pixel: the paste still gets each pixel's
// own colour, and no row is read as three bytes a pixel.
TEST_F(PsiImageTest, TheDriverDecodesColourRows) {
    const struct {
        const char* program;
        std::vector<uint32_t> colours;
        int32_t model;  // 0: the fixture's device
    } cases[] = {
        {"4 1 8 [4 0 0 1 0 0] <004080ff> image", {0xFFFFFF, 0x404040, 0x000000}, 0},
        {"<< /ImageType 1 /Width 4 /Height 1 /BitsPerComponent 8 /Decode [1 0] /ImageMatrix [4 0 0 1 0 0] "
         "/DataSource <004080ff> >> image",
         {0xFFFFFF, 0xBFBFBF, 0x7F7F7F, 0x000000}, 0},
        {"/DeviceRGB setcolorspace << /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /Decode [1 0 0 1 0.5 1] "
         "/ImageMatrix [2 0 0 1 0 0] /DataSource <ff00000000ff> >> image",
         {0x000080, 0xFF00FF}, 0},
        {"/DeviceRGB setcolorspace << /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
         "/ImageMatrix [2 0 0 1 0 0] /DataSource <ff00000000ff> >> image",
         {0xFF0000, 0x0000FF}, 0},
        {"4 1 8 [4 0 0 1 0 0] <004080ff> image", {0xFFFFFF, 0x404040, 0x000000}, 2},
        {"4 1 8 [4 0 0 1 0 0] <004080ff> image", {0xFFFFFF, 0x404040, 0x000000}, 4},
        {"4 1 8 [4 0 0 1 0 0] <004080ff> image", {0xFFFFFF, 0x404040, 0x000000}, 3},
        {"2 1 8 [2 0 0 1 0 0] <ff00000000ff> false 3 colorimage", {0xFF0000, 0x0000FF}, 3},
        {"1 1 8 [1 0 0 1 0 0] <000000> false 3 colorimage", {0x000000}, 4},
    };
    // The driver's paste builder is the mark library's.
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    PsDriver d{};
    d.page.root = d.page.target = EEL_AllocObject(EEL_TYPE_GROUP);
    ASSERT_NE(d.page.root, nullptr);
    g_driver = &d;
    ctx->deviceCall = driverDevice;
    for (const auto& c : cases) {
        if (c.model) {
            useDevice(true, c.model);
            ctx->deviceCall = driverDevice;
        }
        g_rowColours.clear();
        clearStacks();
        run(std::string("gsave ") + c.program + " grestore");
        std::vector<uint32_t> want = c.colours;
        std::sort(want.begin(), want.end());
        std::sort(g_rowColours.begin(), g_rowColours.end());
        EXPECT_EQ(g_rowColours, want) << c.model << " " << c.program;
    }
    ctx->deviceCall = imageDevice;
    EEL_DestroyObject(d.page.root);
}

