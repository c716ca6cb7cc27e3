// Strings through the renderer: the alignment table about the origin, and a rotation that
// adds up to 360 degrees drawing as none.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/module.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 400, kH = 160;
using DrawText = int32_t (*)(const void*, int32_t, int32_t, const char16_t*, int32_t, uintptr_t, NVE_TextRecord,
                             const SEL_DSP*);

struct Ink {
    int left = kW, right = -1, top = kH, bottom = -1, count = 0;
};

class Strings : public ::testing::Test {
protected:
    void SetUp() override {
        sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_EQ(sys->vectorRendererStarted = NVE_Startup(), 1);
        lib = os::module::LoadLibrary(std::string(VX_ENGINE_DIR) + "/VX_nve.so");
        ASSERT_NE(lib, 0u);
        draw = reinterpret_cast<DrawText>(os::module::GetProcAddress(lib, "iNVE_DrawText"));
        ASSERT_NE(draw, nullptr);
        dc = gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
        old = gdi::SelectObject(dc, bm);
        gui.dc = VXHANDLE(dc);
        font = os::font::CreateFontA(-40, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
        ASSERT_NE(font, 0u);
    }
    void TearDown() override {
        gdi::DeleteObject(font);
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
        os::module::FreeLibrary(lib);
        NVE_Shutdown();
        sys->vectorRendererStarted = 0;
    }
    Ink Draw(uint32_t horizontal, uint32_t vertical, float angle, uint32_t flags = 0, int32_t direction = 0) {
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        NVE_TextRecord r{};
        r.words[23] = flags;
        r.words[24] = horizontal << 16 | vertical;
        std::memcpy(&r.words[32], &angle, 4);
        r.words[39] = 1;
        SEL_DSP dsp{};
        dsp.more[nve::kDspTextDirection] = direction;
        EXPECT_EQ(draw(&gui, 200, 80, u"Hello", -1, uintptr_t(font), r, &dsp), 1);
        Ink k;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((gdi::GetPixel(dc, x, y) & 0xFF) < 128) {
                    k.left = std::min(k.left, x), k.right = std::max(k.right, x);
                    k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
                    ++k.count;
                }
        return k;
    }
    CFG_SystemSettings* sys = nullptr;
    os::Handle lib = 0;
    DrawText draw = nullptr;
    gdi::HDC dc = 0;
    os::bitmap::HBITMAP bm = 0;
    gdi::HGDIOBJ old = 0;
    COM_GUI gui{};
    os::font::HFONT font = 0;
};

TEST_F(Strings, AlignmentsPlaceTheStringAboutItsOrigin) {
    Ink nearLeft = Draw(0, 8, 0), farRight = Draw(2, 8, 0), centred = Draw(6, 8, 0);
    ASSERT_GT(nearLeft.count, 100);
    EXPECT_GE(nearLeft.left, 185);     // starts at the origin, less its 0.15 h lead
    EXPECT_LE(farRight.right, 200);    // ends at it
    EXPECT_LT(centred.left, 200);
    EXPECT_GT(centred.right, 200);
    EXPECT_GE(nearLeft.top, 80);       // vertical code 8: the top at the origin
    Ink base = Draw(0, 0, 0);          // code 0: far, a third of the height lower
    EXPECT_LT(base.bottom, 80 + 40);
    EXPECT_LT(base.top, nearLeft.top);
}

// The reversed flag exchanges near and far and reads right to left, which exchanges them
// again: the string lies where it lay. Direction modes 1 and 2 turn it half round about its
// origin, 1 and 3 run it vertically.
TEST_F(Strings, DirectionsAndTheReversedFlag) {
    Ink nearLeft = Draw(0, 8, 0), reversed = Draw(0, 8, 0, 0x200), reversedFar = Draw(2, 8, 0, 0x200);
    EXPECT_EQ(reversed.left, nearLeft.left);
    EXPECT_EQ(reversed.count, nearLeft.count);
    EXPECT_LE(reversedFar.right, 200);
    Ink turned = Draw(0, 8, 0, 0, 2);   // left of the origin and above it, upside down
    EXPECT_LE(turned.right, 200);
    EXPECT_LE(turned.bottom, 80);
    EXPECT_NEAR(turned.count, nearLeft.count, nearLeft.count / 50);
    Ink vertical = Draw(0, 8, 0, 0, 3);
    ASSERT_GT(vertical.count, 100);
    EXPECT_GT(vertical.bottom - vertical.top, 2 * (vertical.right - vertical.left));
    Ink both = Draw(0, 8, 0, 0, 1);     // vertical and turned: up from the origin, to its right
    ASSERT_GT(both.count, 100);
    EXPECT_GE(both.left, 190);
    EXPECT_LE(both.bottom, 80);
}

TEST_F(Strings, ThreeHundredAndThirtyDegreesAddUpToNone) {
    Ink flat = Draw(0, 8, 0), full = Draw(0, 8, 330.0f), turned = Draw(0, 8, 10.0f);
    EXPECT_EQ(full.count, flat.count);
    EXPECT_EQ(full.left, flat.left);
    EXPECT_EQ(full.bottom, flat.bottom);
    EXPECT_NE(turned.bottom, flat.bottom);   // 10 draws turned by 40 degrees
}

} // namespace

namespace {

using DrawImage = int32_t (*)(const void*, uintptr_t, uintptr_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t,
                              const SEL_DSP*);

// A bitmap drawn stretched into its rectangle, its transparent colour keyed out; with the
// inversion word a white key is black.
TEST_F(Strings, ImagesKeyOutTheirTransparentColour) {
    auto drawImage = reinterpret_cast<DrawImage>(os::module::GetProcAddress(lib, "iNVE_DrawImage"));
    ASSERT_NE(drawImage, nullptr);
    gdi::HDC src = gdi::CreateCompatibleDC(0);
    auto pic = os::bitmap::CreateBitmap(4, 4, 1, 32, nullptr);
    auto was = gdi::SelectObject(src, pic);
    gdi::PatBlt(src, 0, 0, 4, 4, gdi::WHITENESS);
    gdi::PatBlt(src, 0, 0, 2, 4, gdi::BLACKNESS);
    gdi::SelectObject(src, was);
    gdi::DeleteDC(src);
    SEL_DSP dsp{};
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::BLACKNESS);
    gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
    auto oldBrush = gdi::SelectObject(dc, red);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::PATCOPY);
    EXPECT_EQ(drawImage(&gui, uintptr_t(pic), 0, 10, 10, 40, 40, 0xFFFFFF, 0, &dsp), 1);
    EXPECT_EQ(gdi::GetPixel(dc, 15, 30), 0u);          // black half drawn
    EXPECT_EQ(gdi::GetPixel(dc, 45, 30), 0x0000FFu);   // white half keyed out
    EXPECT_EQ(gdi::GetPixel(dc, 60, 30), 0x0000FFu);   // outside untouched
    dsp.invert = 1;
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::PATCOPY);
    EXPECT_EQ(drawImage(&gui, uintptr_t(pic), 0, 10, 10, 40, 40, 0xFFFFFF, 0, &dsp), 1);
    EXPECT_EQ(gdi::GetPixel(dc, 15, 30), 0x0000FFu);   // now black is the key
    EXPECT_EQ(gdi::GetPixel(dc, 45, 30), 0xFFFFFFu);
    EXPECT_EQ(drawImage(&gui, 0, 0, 10, 10, 40, 40, 0xFFFFFF, 0, &dsp), 0);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(red);
    gdi::DeleteObject(pic);
}

} // namespace
