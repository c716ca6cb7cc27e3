// Dithering an engine bitmap into a bilevel one through the core's stub: the black share of
// a grey ramp per band, and runs that repeat after the generator is put back.
#include <dlfcn.h>

#include <cstring>

#include "pageops_testutil.h"
#include "vx/sel_bmap.h"
#include "vx/stubs.h"

using namespace marktest;

namespace {

class Dither : public ::testing::Test {
protected:
    EngineWithMark engine;
};

constexpr int32_t kBands = 16, kBandWidth = 40, kLines = 120;

// Grey value of band b: 0 (black) to 255 (white) in even steps.
int32_t GreyOf(int32_t band) { return band * 255 / (kBands - 1); }

SEL_BMAP* GreyRamp() {
    SEL_BMAP* b = SEL_BMAP_Alloc(kBands * kBandWidth, kLines, 32, 1, 1, 256);
    if (!b) return nullptr;
    b->colours->coloursUsed = 256;
    b->colours->greyKind = 1;
    SEL_CLOR_SetDefault(b->colours, SEL_CLOR_DEFAULT_GREY);
    for (int32_t y = 0; y < kLines; ++y)
        for (int32_t x = 0; x < b->width; ++x) b->pixels[size_t(y) * b->rowBytes + size_t(x)] = uint8_t(GreyOf(x / kBandWidth));
    return b;
}

// A 1-bit bitmap; its 1 bits are black unless `whiteIsOne`.
SEL_BMAP* Bilevel(bool whiteIsOne = false) { return SEL_BMAP_Alloc(kBands * kBandWidth, kLines, 32, whiteIsOne ? 0 : 1, 1, 2); }

bool BlackAt(const SEL_BMAP* b, int32_t x, int32_t y) {
    const bool one = (b->pixels[size_t(y) * b->rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
    return b->kindWord ? one : !one;
}

// The plug-in's generator, not this program's copy of the stages.
void ResetPluginRandom() {
    void* h = dlopen(VX_ENGINE_DIR "/VX2_mark.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr) << "the mark plug-in is not loaded";
    auto reset = reinterpret_cast<void (*)()>(dlsym(h, "vxmark_ResetRandomForTest"));
    ASSERT_NE(reset, nullptr);
    reset();
    dlclose(h);
}

std::string Pixels(const SEL_BMAP* b) { return std::string(reinterpret_cast<const char*>(b->pixels), b->imageBytes); }

TEST_F(Dither, GreyRampBandsHaveTheirShareOfBlack) {
    SEL_BMAP* grey = GreyRamp();
    ASSERT_NE(grey, nullptr);
    for (bool whiteIsOne : {false, true}) {
        SEL_BMAP* out = Bilevel(whiteIsOne);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(PIL_DitherBmap(grey, out, 0), 0);
        for (int32_t band = 0; band < kBands; ++band) {
            int32_t black = 0;
            for (int32_t y = 0; y < kLines; ++y)
                for (int32_t x = band * kBandWidth; x < (band + 1) * kBandWidth; ++x) black += BlackAt(out, x, y);
            const double share = double(black) / double(kBandWidth * kLines);
            const double want = double(255 - GreyOf(band)) / 255.0;
            EXPECT_NEAR(share, want, 0.03) << "band " << band << " grey " << GreyOf(band) << " white is one " << whiteIsOne;
        }
        SEL_BMAP_Free(out);
    }
    SEL_BMAP_Free(grey);
}

TEST_F(Dither, RunsAfterTheResetAreByteIdentical) {
    SEL_BMAP* grey = GreyRamp();
    ASSERT_NE(grey, nullptr);
    // The first call loads the plug-in.
    SEL_BMAP* warm = Bilevel();
    ASSERT_EQ(PIL_DitherBmap(grey, warm, 0), 0);
    std::string runs[2];
    for (std::string& r : runs) {
        ResetPluginRandom();
        SEL_BMAP* out = Bilevel();
        ASSERT_EQ(PIL_DitherBmap(grey, out, 0), 0);
        r = Pixels(out);
        SEL_BMAP_Free(out);
    }
    const std::string d = TempDir("dither_reset");
    WriteFile(d + "/a.bin", runs[0]);
    WriteFile(d + "/b.bin", runs[1]);
    int status = -1;
    Shell("cmp -s " + d + "/a.bin " + d + "/b.bin", &status);
    EXPECT_EQ(status, 0);
    // Without the reset the shared sequence has moved on.
    SEL_BMAP* later = Bilevel();
    ASSERT_EQ(PIL_DitherBmap(grey, later, 0), 0);
    EXPECT_TRUE(Pixels(later) != runs[0]);
    SEL_BMAP_Free(later);
    SEL_BMAP_Free(warm);
    // No bitmap: refused.
    EXPECT_NE(PIL_DitherBmap(nullptr, grey, 0), 0);
    EXPECT_NE(PIL_DitherBmap(grey, nullptr, 0), 0);
    SEL_BMAP_Free(grey);
}

} // namespace
