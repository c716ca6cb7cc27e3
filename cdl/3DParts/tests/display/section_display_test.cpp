// The explorer and the cross-section window on a display (Xvfb) beside a document window,
// shown by the presenter, with a scripted modelling plug-in under row 59: xdotool drags the
// slider's thumb, the value tip stands at the thumb with its percentage and shows in the
// screenshot, and the position the plug-in was sent is the slider's.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "cross_section.h"
#include "model_explorer.h"
#include "os/controls.h"
#include "os/present.h"
#include "threed_support.h"
#include "viw_fixture.h"
#include "vx/stubs.h"
#include "display_script.h"
#include "xvfb.h"

namespace {

namespace ow = os::window;
namespace oc = os::controls;

// The idle callback takes no context, so the script it plays has to be global; the test assigns a
// fresh one before filling in its steps.
xvfb::Script g_run;

// One turn of the presenter's idle call.
bool Next(intptr_t) { return g_run.Turn(); }

// The position starts at -1, which no slider position equals, so a plug-in that was never told a
// position can be recognised.
struct Sent {
    int32_t position = -1;
} g_sent;

extern "C" int32_t DisplaySolid(int32_t operation, void* address) {
    int32_t w[3] = {};
    // Three words are copied from any non-null address, so each caller must hand over at least
    // twelve bytes. Without an address the words stay zero.
    if (address) std::memcpy(w, address, sizeof w);
    if (operation == 22) g_sent.position = w[0];
    if (operation == 26) return 50;
    // Operations 27 to 31 answer 0 and the remaining ones 1; 26 has already returned its 50, the
    // position the drag must later leave.
    return operation >= 27 && operation <= 31 ? 0 : 1;
}

class SectionOnDisplay : public viwtest::ViewWindowTest {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once but TearDown still runs, so the members used there have
        // to work in their initial, empty state.
        if (!xvfb::Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
        if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(server_, "vxsection");
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(viwtest::InstallElements());
        vx::cdl::SetInstanceForTests(0x0CD1D800u);
        std::filesystem::create_directories(dir_);
        OBJ_Object* doc = Open(viwtest::FaxPage(dir_, "model"));
        ASSERT_NE(doc, nullptr);
        docwin_ = NewWindow(doc);
        ASSERT_NE(docwin_, nullptr);
        ClientSize(WindowOf(docwin_), 480, 360);
        ow::PumpMessages();
        gui_ = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        page_ = PageOf(docwin_);
        // The view mode and the format bits are set before the windows open, since they decide
        // that the solid-model plug-in is asked. The page's other format bits are kept by the OR.
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 1);
        ISL_SetProperty(page_, DOC_PROP_FORMAT, ISL_GetProperty(page_, DOC_PROP_FORMAT) | 0x4800000);
        // The CDL_ stubs find their entries through row 17, so binding it makes them call the
        // functions linked into this test.
        cdl_ = std::make_unique<viwtest::RowBinder>(
            17, "VX_cdl3dshow.dll",
            std::vector<std::pair<const char*, void*>>{
                {"iCDL_CrosSection", reinterpret_cast<void*>(&iCDL_CrosSection)},
                {"iCDL_PartsAndAssemblyExplorer", reinterpret_cast<void*>(&iCDL_PartsAndAssemblyExplorer)}});
        solid_ = std::make_unique<viwtest::RowBinder>(59, "VX_acisshow.dll", std::vector<std::pair<const char*, void*>>{
                                                                                  {"iACIS_Process", reinterpret_cast<void*>(&DisplaySolid)}});
        shot_ = dir_ + "/shot.png";
    }
    void TearDown() override {
        // The windows go while the rows are still bound, so that whatever their destruction asks
        // of the plug-in still reaches the script.
        if (VXHANDLE h = COM_GetCrosSectionWnd()) ow::DestroyWindow(h);
        if (VXHANDLE h = COM_GetModelExplorerWnd()) ow::DestroyWindow(h);
        COM_SetCrosSectionWnd(0), COM_SetModelExplorerWnd(0);
        solid_.reset(), cdl_.reset();
        vx::cdl::SetInstanceForTests(0);
        ViewWindowTest::TearDown();
        std::error_code ec;
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
    }
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        xvfb::Exec(server_.Display(), args);
    }
    // A point of the slider's client area, relative to the section window's display window.
    std::vector<std::string> OnSlider(ow::Point p) const {
        auto* c = vx::cdl::CrossSectionWindow();
        ow::Point base{0, 0};
        ow::ClientToScreen(c->slider.Handle(), &p);
        ow::ClientToScreen(c->Handle(), &base);
        // The difference of two screen points does not depend on where the window stands: a slider
        // point at 130,90 with the window's client origin at 100,40 is sent as 30 and 50.
        return {"mousemove", "--window", sectionId_, std::to_string(p.x - base.x), std::to_string(p.y - base.y)};
    }
    static ow::Rect ThumbOnScreen() {
        auto* c = vx::cdl::CrossSectionWindow();
        ow::Rect t{};
        // The thumb rectangle comes in the slider's client coordinates, so both corners are
        // converted before it can be compared with the tip's window rectangle.
        c->slider.Send(oc::TBM_GETTHUMBRECT, 0, intptr_t(&t));
        ow::Point a{t.left, t.top}, b{t.right, t.bottom};
        ow::ClientToScreen(c->slider.Handle(), &a), ow::ClientToScreen(c->slider.Handle(), &b);
        return ow::Rect{a.x, a.y, b.x, b.y};
    }
    // Pixels of the tip's background in its display window, found by the text it shows (the
    // presenter keeps top-level windows where the display puts them, so the tip's display
    // window is looked up rather than placed from the os/ coordinates).
    int TipPixels(const std::string& text) const {
        const std::string id = xvfb::FindWindow(server_.Display(), text, 500);
        // A tip that cannot be found counts as no pixels, which fails the test's last check
        // without running the crop.
        if (id.empty()) return 0;
        std::string geometry;
        xvfb::Exec(server_.Display(), {"xdotool", "getwindowgeometry", "--shell", id}, &geometry);
        int x = 0, y = 0, w = 0, h = 0;
        auto field = [&](const char* key, int* out) {
            // The output has one KEY=value per line. For WIDTH=64 the number is read after the
            // equals sign and ends with the line; a missing key leaves the 0.
            if (size_t at = geometry.find(key); at != std::string::npos) *out = atoi(geometry.c_str() + at + strlen(key));
        };
        field("X=", &x), field("Y=", &y), field("WIDTH=", &w), field("HEIGHT=", &h);
        char cmd[512];
        // The txt output has one line per pixel with its colour in hexadecimal, so counting the
        // matching lines counts the pixels of the tip's background inside the cropped area.
        std::snprintf(cmd, sizeof cmd,
                      "convert '%s' -crop %dx%d+%d+%d +repage -depth 8 txt:- 2>/dev/null | grep -ci '#FFFFE1'", shot_.c_str(),
                      w, h, x, y);
        FILE* p = popen(cmd, "r");
        int n = 0;
        if (p && fscanf(p, "%d", &n) != 1) n = 0;
        if (p) pclose(p);
        return n;
    }

    xvfb::Server server_;
    std::string runtime_, frameId_, sectionId_, shot_;
    OBJ_Object *docwin_ = nullptr, *page_ = nullptr;
    COM_GUI* gui_ = nullptr;
    std::unique_ptr<viwtest::RowBinder> cdl_, solid_;
};

TEST_F(SectionOnDisplay, TheValueTipFollowsTheDraggedThumb) {
    ow::Point grab{};
    ow::Rect tipAt{}, thumbAt{};
    int pixels = 0, sliderAt = -1, wait = 0;
    bool tipShown = false;
    std::string tipText;
    g_sent = Sent{};
    g_run = xvfb::Script{};
    g_run.limit = 6000;
    g_run.pause = 500;
    g_run.frame = frame_;
    // Each step is an action with an optional condition to wait for before the next one. The steps
    // hold references to the locals above, which is sound because Run finishes within this test
    // body.
    auto& s = g_run.steps;
    s.push_back({[this] { frameId_ = xvfb::FindWindow(server_.Display(), "frame", 100); },
                 [this] { return !frameId_.empty(); }});
    s.push_back({[this] {
                     CDL_PartsAndAssemblyExplorer(gui_, docwin_, page_);
                     CDL_CrosSection(gui_, docwin_, page_);
                     // The display tool finds windows by title, so the section window gets a title
                     // that no other window here has.
                     ow::SetWindowText(COM_GetCrosSectionWnd(), "Section Under Test");
                 },
                 [] { return COM_GetCrosSectionWnd() && COM_GetModelExplorerWnd(); }});
    s.push_back({[this] { sectionId_ = xvfb::FindWindow(server_.Display(), "Section Under Test", 100); },
                 [this] { return !sectionId_.empty(); }});
    s.push_back({[&] {
        auto* c = vx::cdl::CrossSectionWindow();
        ow::Rect t{};
        c->slider.Send(oc::TBM_GETTHUMBRECT, 0, intptr_t(&t));
        grab = ow::Point{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
        auto a = OnSlider(grab);
        // The press is appended to the move, so one command places the pointer on the thumb's
        // centre and then holds the button down.
        a.insert(a.end(), {"mousedown", "1"});
        Xdo(a);
    }});
    // Four moves of 12 pixels each go left from the grabbed point: from x 200 they reach 188, 176,
    // 164 and 152. The condition on the rounds spreads them over several turns of the presenter.
    for (int k = 1; k <= 4; ++k)
        s.push_back({[&, k] { Xdo(OnSlider(ow::Point{grab.x - 12 * k, grab.y})); },
                     [&] { return vx::cdl::CrossSectionWindow()->slider.Pos() < 50 && g_run.rounds % 8 == 0; }});
    // Tip, thumb and slider are read in one step while the button is still down, so the three
    // values belong to the same moment of the drag.
    s.push_back({[&] {
                     auto* c = vx::cdl::CrossSectionWindow();
                     tipShown = c->slider.tip.Visible();
                     ow::GetWindowRect(c->slider.tip.Handle(), &tipAt);
                     thumbAt = ThumbOnScreen();
                     sliderAt = c->slider.Pos();
                     tipText = c->slider.tip.text;
                     wait = g_run.rounds + 300;   // the presenter paints the tip's last text
                 },
                 [&] { return g_run.rounds >= wait; }});
    s.push_back({[&] {
        xvfb::Exec(server_.Display(), {"import", "-window", "root", shot_});
        pixels = TipPixels(tipText);
        if (const char* keep = getenv("VX_KEEP_SHOT")) std::filesystem::copy_file(shot_, keep, std::filesystem::copy_options::overwrite_existing);
    }});
    s.push_back({[this] { Xdo({"mouseup", "1"}); }});
    // The same entries that opened the windows close them when called again.
    s.push_back({[this] {
                     CDL_CrosSection(gui_, docwin_, page_);
                     CDL_PartsAndAssemblyExplorer(gui_, docwin_, page_);
                 },
                 [] { return !COM_GetCrosSectionWnd() && !COM_GetModelExplorerWnd(); }});
    ASSERT_EQ(os::present::Run(Next, 0), 0);
    // This tells an unfinished script from a real result: had it stopped early, the slider value
    // and the sent position would both still be -1 and the next two checks would pass.
    EXPECT_EQ(g_run.at, g_run.steps.size()) << "the script stopped at step " << g_run.at;
    EXPECT_LT(sliderAt, 50) << "the drag moved the thumb";
    EXPECT_EQ(g_sent.position, sliderAt) << "the plug-in was sent the slider's position";
    EXPECT_TRUE(tipShown);
    EXPECT_EQ(tipAt.left, thumbAt.left) << "the tip stands at the thumb";
    EXPECT_EQ(tipText, std::to_string(sliderAt) + " %");
    EXPECT_GT(pixels, 0) << "the tip shows in the screenshot";
}

} // namespace
