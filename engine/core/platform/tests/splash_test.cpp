// The splash screen headless: shown as a window of the bitmap's size centred on the
// screen, its palette from the bitmap's colour table, closed by its timer on the driven
// clock; turned off by switch 71; a bitmap from an external bundle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "objects/ui/uicfg_internal.h"
#include "os/bitmap.h"
#include "os/clock.h"
#include "os/journal.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/res.h"
#include "vx/sel_splash.h"
#include "testsupport/temp_folders.h"

namespace {

namespace ow = os::window;

// Shows, times out and hides the splash window through its public calls, and reads the outcome
// from the journal's window entries and from os::window. The Splash fixture gives each test a
// folder of its own, an empty journal, the virtual clock and switch 71 at 0, and puts the former
// configuration services back at the end. ExternalSplash writes a bundle and a configuration
// naming it, then has both loaded. g_dir is global because Configured and Engine are handed over
// as free functions, which have no fixture to read it from.
std::string g_dir;
std::string Configured() { return g_dir + "/ui.cfg"; }
std::string Engine() { return g_dir; }

// Builds header, colour table and, if asked for, rows. The table has 2^bits entries of 4 bytes:
// 1024 bytes for 8 bits, 8 bytes for 1 bit. Without rows the header promises pixels that the data
// does not hold.
std::vector<uint8_t> Dib(int32_t w, int32_t h, uint16_t bits, bool withRows) {
    os::bitmap::BitmapInfoHeader hdr;
    hdr.width = w;
    hdr.height = h;
    hdr.bitCount = bits;
    uint32_t colours = 1u << bits;
    std::vector<uint8_t> out(os::bitmap::kInfoHeaderSize + colours * 4);
    os::bitmap::WriteInfoHeader(hdr, out.data());
    if (withRows) out.resize(out.size() + os::bitmap::DibRowBytes(w, bits) * uint32_t(h), 0x55);
    return out;
}

class Splash : public ::testing::Test {
protected:
    void SetUp() override {
        g_dir = vxtest::MakeTempDir("splash-");
        ASSERT_FALSE(g_dir.empty());
        vx::ui::UiConfigServices s{};
        s.configuredPath = Configured;
        s.engineFolder = Engine;
        vx::ui::SetUiConfigServices(s, &saved_);
        os::clock::UseVirtualClock();
        os::journal::Clear();
        CFG_UIsetConfigure(71, 0);
    }
    void TearDown() override {
        // Hidden first, while the configuration and resource slots are still there; the folder
        // goes last.
        SEL_HideSplashScreen();
        CFG_UIsetConfigure(71, 2);
        CFG_DestroyUIConfig();
        vx::ui::ResetResourceSlots();
        vx::ui::SetUiConfigServices(saved_);
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
    static std::vector<std::string> Window() {
        std::vector<std::string> v;
        for (const auto& e : os::journal::Of("window")) v.push_back(e.text);
        return v;
    }
    // Only entries that start with "draw " count, so other window entries with the same text do
    // not match.
    static bool Drawn(const std::string& what) {
        for (const auto& t : Window())
            if (t.rfind("draw ", 0) == 0 && t.find(what) != std::string::npos) return true;
        return false;
    }
    // A configuration whose splash slot names bitmap 5000 of a bundle holding `dib`.
    static void ExternalSplash(const std::vector<uint8_t>& dib) {
        auto bundle = os::resource::BuildBundle({{{os::resource::RT_BITMAP, 5000}, dib}});
        std::ofstream(g_dir + "/skin.vxr", std::ios::binary).write(reinterpret_cast<const char*>(bundle.data()),
                                                                  std::streamsize(bundle.size()));
        // The literal is split before C because a hex escape takes in every hex digit that
        // follows, and C is one.
        std::string cfg("\x7C\x3E\x24\x24\x27" "C\x01", 7);
        // 0xF8 is -8 as a signed byte, the length of "skin.vxr" negated. Another file name needs
        // another value here.
        cfg += std::string("\x50\xF8", 2) + "skin.vxr";
        // The length is passed because the bytes include zeros, at which a plain C string would
        // end.
        cfg += std::string("\x75\x00\x1C\x02\x88\x13\x08\x00", 8);   // section 117, tag 28 = 5000
        std::ofstream(Configured(), std::ios::binary) << cfg;
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(CFG_GetBitmapID(808), 5000);
    }
    vx::ui::UiConfigServices saved_{};
};

TEST_F(Splash, SwitchSeventyOneKeepsItHidden) {
    CFG_UIsetConfigure(71, 1);
    // The answer is 1 although no window exists, so not every nonzero answer is a window handle.
    EXPECT_EQ(SEL_ShowSplashScreen(0), 1u);
    EXPECT_TRUE(Window().empty());
    EXPECT_EQ(SEL_StartSplashTimer(), 0);
}

TEST_F(Splash, ShownCentredWithItsPaletteAndClosedByItsTimer) {
    VXHANDLE w = SEL_ShowSplashScreen(0);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(SEL_ShowSplashScreen(0), w) << "a second show gives the visible one";
    EXPECT_TRUE(Drawn("96x48 palette=256")) << "8 bits and no colour count: 256 entries";
    ow::Rect r;
    ASSERT_TRUE(ow::GetWindowRect(w, &r));
    ow::Rect screen = ow::GetScreenRect();
    EXPECT_EQ(r.right - r.left, 96);
    EXPECT_EQ(r.bottom - r.top, 48);
    // The extra 1 decides the rounding: on a screen 1024 wide, (1024 - 96 - 1) / 2 gives 463, not
    // 464.
    EXPECT_EQ(r.left, (screen.right - screen.left - 96 - 1) / 2);
    EXPECT_EQ(r.top, (screen.bottom - screen.top - 48 - 1) / 2);
    EXPECT_EQ(ow::GetProp(w, "TopMost"), 1);
    EXPECT_TRUE(ow::IsWindowVisible(w));

    EXPECT_EQ(SEL_StartSplashTimer(), 1);
    // The timer runs 1000 ms: after 999 the window must outlive a pump, and one more millisecond
    // closes it.
    os::clock::Advance(999);
    ow::PumpMessages();
    EXPECT_TRUE(ow::IsWindow(w));
    os::clock::Advance(1);
    ow::PumpMessages();
    EXPECT_FALSE(ow::IsWindow(w));
    EXPECT_EQ(SEL_HideSplashScreen(), 0);
}

TEST_F(Splash, HiddenByTheHostOnceAndByItsOwnersEnd) {
    // With no splash shown there is nothing to time, so no timer starts.
    EXPECT_EQ(SEL_StartSplashTimer(), 0);
    ASSERT_NE(SEL_ShowSplashScreen(0), 0u);
    EXPECT_EQ(SEL_HideSplashScreen(), 1);
    EXPECT_EQ(SEL_HideSplashScreen(), 0);

    ow::RegisterClass("SplashOwner", nullptr);
    ow::HWND owner = ow::CreateWindow("SplashOwner", "", 0, 0, ow::Rect{0, 0, 10, 10});
    VXHANDLE w = SEL_ShowSplashScreen(owner);
    ASSERT_NE(w, 0u);
    ow::DestroyWindow(owner);
    // The splash goes down with its owner. The kept handle must be dropped too, or the next show
    // would return the dead window.
    EXPECT_FALSE(ow::IsWindow(w));
    EXPECT_EQ(SEL_HideSplashScreen(), 0);
    EXPECT_NE(SEL_ShowSplashScreen(0), w);
}

TEST_F(Splash, BitmapOfTheExternalBundle) {
    ExternalSplash(Dib(40, 20, 1, true));
    int32_t external = -1;
    VXHANDLE r = RES_LoadSplashScreen(&external);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(external, 1);
    os::resource::Free(r);
    ASSERT_NE(SEL_ShowSplashScreen(0), 0u);
    EXPECT_TRUE(Drawn("40x20 palette=2"));
}

TEST_F(Splash, BitmapShorterThanItsHeaderShowsNothing) {
    // 400 x 300 at 8 bits promises 120000 bytes of rows, and none follow.
    ExternalSplash(Dib(400, 300, 8, false));
    VXHANDLE w = SEL_ShowSplashScreen(0);
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(Drawn("palette"));
    ow::Rect r;
    ASSERT_TRUE(ow::GetWindowRect(w, &r));
    EXPECT_EQ(r.right - r.left, 320) << "the template's shape";
}

} // namespace
