// Window input through os::window::input and commands: the engine's mouse flags, the crop
// rectangle and the deskew line the control ends itself, presses a pending mode takes, the
// command table and the keys.
#include <fstream>

#include "view_window_fixture.h"
#include "vx/csl.h"
#include "vx/csl_handlers.h"
#include "vx/isl.h"
#include "vx/mpl.h"

namespace viewtest {

namespace {

using win::input::Button;

struct Calls {
    std::vector<std::vector<int32_t>> crops; // x1, x2, y1, y2
    OBJ_Object* cropPage = nullptr;
    std::vector<int32_t> commands, tools;
    int escapes = 0, modelling = 0, drawing = 0, deskews = 0;
    int32_t accelerator = -1; // what the accelerator lookup answers
};
Calls g_calls;

int32_t RecordCrop(OBJ_Object* page, OBJ_Object* docwin, const int32_t* rect, OBJ_Object** out) {
    g_calls.crops.push_back({rect[0], rect[1], rect[2], rect[3]});
    g_calls.cropPage = page;
    return CSL_UtilCrop(page, docwin, rect, out);
}
int32_t RecordCommand(int32_t id, int32_t, OBJ_Object*, OBJ_Object*, VXLPARAM, VXLPARAM) {
    g_calls.commands.push_back(id);
    return 0;
}
int32_t RecordTool(OBJ_Object*, OBJ_Object*, int32_t id) {
    g_calls.tools.push_back(id);
    return 0;
}
int32_t RecordEscape(OBJ_Object*) { return ++g_calls.escapes, 0; }
int32_t RecordModelling(OBJ_Object*, OBJ_Object*) { return ++g_calls.modelling, 0; }
int32_t RecordDrawing(OBJ_Object*, OBJ_Object*) { return ++g_calls.drawing, 0; }
int32_t Accelerator(int32_t* command, int32_t, int32_t) {
    if (g_calls.accelerator < 0) return -1;
    *command = g_calls.accelerator;
    return 0;
}
int32_t TakePress(OBJ_Object*, int32_t, int32_t, int32_t) { return 0; }
double ZeroAngle() { return 0.0; }
int32_t RecordDeskew(uint32_t, double, OBJ_Object** out) {
    ++g_calls.deskews;
    *out = nullptr;
    return 0;
}

// A raw PBM's size and packed rows.
struct Pbm {
    int width = 0, height = 0;
    std::string rows;
};
Pbm ReadPbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Pbm p;
    in >> magic;
    if (magic != "P4") return {};
    in >> p.width >> p.height;
    in.get();
    p.rows.assign(std::istreambuf_iterator<char>(in), {});
    if (p.rows.size() != size_t((p.width + 7) / 8) * size_t(p.height)) return {};
    return p;
}

class InputTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        g_calls = Calls{};
        Engine().utilCrop = RecordCrop;
        Engine().doCommand = RecordCommand;
        Engine().toolCommand = RecordTool;
        Engine().escapeKey = RecordEscape;
        Engine().modellingMode = RecordModelling;
        Engine().drawingMode = RecordDrawing;
        Engine().translateAccelerator = Accelerator;
    }
    void Press(const Site& s, int32_t x, int32_t y, bool down) {
        const win::Point p = Screen(s, x, y);
        win::input::MouseMove(p.x, p.y);
        win::input::MouseButton(Button::Left, down);
        win::PumpMessages();
    }
    void Key(const Site& s, uint8_t vk) {
        win::SetFocus(s.window);
        win::input::Key(vk, true);
        win::input::Key(vk, false);
        win::PumpMessages();
    }
    static double Scale(const Site& s) {
        double scale = 0;
        int32_t x = 0, y = 0;
        Feature<IScaleScrollRotation>(s.view)->GetZoomFactor(0, &scale, &x, &y);
        return scale;
    }
};

} // namespace

TEST(MouseFlags, WindowKeyFlagsBecomeTheEnginesOwn) {
    const struct {
        uintptr_t keys;
        int32_t engine;
    } cases[] = {{0, 0}, {win::MK_LBUTTON, 1}, {win::MK_MBUTTON, 2}, {win::MK_RBUTTON, 4}, {win::MK_SHIFT, 8},
                 {win::MK_CONTROL, 16}, {win::MK_LBUTTON | win::MK_SHIFT | win::MK_CONTROL, 25},
                 {win::MK_RBUTTON | win::MK_MBUTTON, 6}};
    for (const auto& c : cases) EXPECT_EQ(ToEngineMouseFlags(c.keys), c.engine) << c.keys;
}

TEST_F(InputTest, ACropRectangleCropsOnceAndFiresTheNewPage) {
    const std::string source = Tiff("crop", 1);
    Site& s = Show(source, 0, {IQuorelViewEvents_Id::NewestPageID, os::activex::DISPID_MOUSEDOWN});
    OBJ_Object* docwin = Control(s.view)->Docwin();
    ISL_SetProperty(docwin, ISL_WINPROP_MODE_BITS, 1);
    Press(s, 40, 30, true);
    Press(s, 140, 100, false);
    ASSERT_EQ(g_calls.crops.size(), 1u);
    EXPECT_EQ(ISL_GetProperty(docwin, ISL_WINPROP_MODE_BITS), 0);
    std::vector<int32_t> newest;
    for (const Fired& f : s.fired)
        if (f.dispid == IQuorelViewEvents_Id::NewestPageID) newest.push_back(f.args[0].lVal);
    ASSERT_EQ(newest.size(), 1u);
    ASSERT_NE(newest[0], 0);

    // The cropped page is what pamcut cuts from the page at the converted rectangle.
    OBJ_Object* page = g_calls.cropPage;
    auto* base = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
    ASSERT_NE(base, nullptr);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, base, DOC_VIEW_MAP));
    const std::vector<int32_t>& r = g_calls.crops[0];
    MPL_Rect at{std::min(r[0], r[1]), std::max(r[0], r[1]), std::min(r[2], r[3]), std::max(r[2], r[3])}, work{}, comp{};
    MPL_PAGEtoWORK(&at, &work, map);
    MPL_WORKtoCOMP(&work, &comp, map);
    const int32_t left = std::min(comp.x1, comp.x2), top = std::min(comp.y1, comp.y2);
    const int32_t width = std::abs(comp.x2 - comp.x1) + 1, height = std::abs(comp.y2 - comp.y1) + 1;
    ASSERT_GT(width, 1);
    ASSERT_GT(height, 1);
    const std::string cropped = Path("cropped.tif"), made = Path("made.pbm"), want = Path("want.pbm");
    ASSERT_EQ(As<quoreldoc::IDocSave>(s.doc)->Export(newest[0], VARIANT_FALSE, 25, dptest::B(cropped).get(), nullptr),
              S_OK);
    ASSERT_EQ(dptest::RunProgram({"convert", cropped, made}), 0);
    ASSERT_EQ(dptest::RunProgram({"convert", source, Path("source.pbm")}), 0);
    ASSERT_EQ(dptest::RunProgram({"pamcut", "-left", std::to_string(left), "-top", std::to_string(top), "-width",
                                  std::to_string(width), "-height", std::to_string(height), Path("source.pbm")},
                                 want),
              0);
    const Pbm a = ReadPbm(made), b = ReadPbm(want);
    ASSERT_GT(b.width, 0);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rows == b.rows);

    // The mode ran once: a second press and release crops nothing.
    Press(s, 70, 50, true);
    Press(s, 160, 120, false);
    EXPECT_EQ(g_calls.crops.size(), 1u);
}

TEST_F(InputTest, APressAPendingModeTakesRaisesNoMouseDown) {
    Site& s = Show(Tiff("one", 1), 0, {os::activex::DISPID_MOUSEDOWN});
    OBJ_Object* docwin = Control(s.view)->Docwin();
    Engine().leftMouseDown = TakePress;
    ISL_SetProperty(docwin, ISL_WINPROP_MODE_BITS, 8);
    Press(s, 20, 20, true);
    Press(s, 20, 20, false);
    EXPECT_EQ(Dispids(s), std::vector<int32_t>{});
    // without a pending mode the same press is the host's too
    ISL_SetProperty(docwin, ISL_WINPROP_MODE_BITS, 0);
    Press(s, 120, 90, true);
    Press(s, 120, 90, false);
    EXPECT_EQ(Dispids(s), std::vector<int32_t>{os::activex::DISPID_MOUSEDOWN});
}

TEST_F(InputTest, ADeskewLineOfNoAngleFiresNothing) {
    Site& s = Show(Tiff("one", 1), 0, {IQuorelViewEvents_Id::NewestPageID, os::activex::DISPID_MOUSEDOWN});
    OBJ_Object* docwin = Control(s.view)->Docwin();
    Engine().deskewAngle = ZeroAngle;
    Engine().deskew = RecordDeskew;
    // the engine clears the bit when the line ends
    Engine().leftMouseDown = [](OBJ_Object* w, int32_t, int32_t, int32_t) -> int32_t {
        ISL_SetProperty(w, ISL_WINPROP_MODE_BITS, 0);
        return 0;
    };
    ISL_SetProperty(docwin, ISL_WINPROP_MODE_BITS, 2);
    Press(s, 20, 20, true);
    EXPECT_EQ(g_calls.deskews, 0);
    // the press that ends the line is the host's: the stock event, no new page
    EXPECT_EQ(Dispids(s), std::vector<int32_t>{os::activex::DISPID_MOUSEDOWN});
    Press(s, 20, 20, false);
}

TEST_F(InputTest, ZoomCommandsSetTheZoomLevels) {
    Site& s = Show(Tiff("one", 1));
    win::SendMessage(s.window, win::WM_COMMAND, 1125, 0);
    const double fit = Scale(s);
    win::SendMessage(s.window, win::WM_COMMAND, 1134, 0);
    const double in = Scale(s);
    EXPECT_GT(in, fit);
    win::SendMessage(s.window, win::WM_COMMAND, 1135, 0);
    EXPECT_LT(Scale(s), in);
    win::SendMessage(s.window, win::WM_COMMAND, 1134, 0);
    win::SendMessage(s.window, win::WM_COMMAND, 1125, 0);
    EXPECT_DOUBLE_EQ(Scale(s), fit);
    // none of them went to the dispatcher
    EXPECT_TRUE(g_calls.commands.empty());
}

// The pan and zoom tools of the 3D view control, set on a page shown flat, drag that page: the
// pan moves the view with the pointer, the zoom scales it up for a drag upwards.
TEST_F(InputTest, ThePanAndZoomDragsMoveAndScaleAFlatPage) {
    Site& s = Show(Tiff("flat", 1));
    win::SendMessage(s.window, win::WM_COMMAND, 1134, 0);
    win::SendMessage(s.window, win::WM_COMMAND, 1134, 0);
    OBJ_Object* docwin = Control(s.view)->Docwin();
    OBJ_Object* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    ASSERT_NE(page, nullptr);
    const auto drag = [&](int32_t x, int32_t y, int32_t toX, int32_t toY) {
        Press(s, x, y, true);
        for (int step = 1; step <= 4; ++step) {
            const win::Point p = Screen(s, x + (toX - x) * step / 4, y + (toY - y) * step / 4);
            win::input::MouseMove(p.x, p.y);
            win::PumpMessages();
        }
        Press(s, toX, toY, false);
    };
    const auto shown = [&] {
        const auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT));
        return r ? *r : MPL_Rect{};
    };
    ASSERT_EQ(CSL_SetDocwinTool(docwin, page, 1562), 1);
    const double scale = Scale(s);
    const MPL_Rect before = shown();
    drag(120, 120, 120, 60);
    const MPL_Rect after = shown();
    EXPECT_NE(after.y1, before.y1) << "the pan did not move the page";
    EXPECT_DOUBLE_EQ(Scale(s), scale);

    ASSERT_EQ(CSL_SetDocwinTool(docwin, page, 1563), 1);
    // Away from the pan's press, which a second press there would make a double click.
    drag(200, 160, 200, 100);
    EXPECT_GT(Scale(s), scale) << "the zoom drag upwards did not scale the page up";
}

TEST_F(InputTest, IgnoredCommandsCallNothingAndTheRangesReachTheDispatcher) {
    Site& s = Show(Tiff("one", 1));
    std::vector<uint32_t> ignored = {1527, 1564};
    for (uint32_t id = 1536; id <= 1540; ++id) ignored.push_back(id);
    for (uint32_t id = 1542; id <= 1546; ++id) ignored.push_back(id);
    for (uint32_t id = 1555; id <= 1560; ++id) ignored.push_back(id);
    for (uint32_t id : ignored) win::SendMessage(s.window, win::WM_COMMAND, id, 0);
    EXPECT_TRUE(g_calls.commands.empty());
    EXPECT_TRUE(g_calls.tools.empty());
    // a command of a range without a handler of its own, a tool command, one outside all
    for (uint32_t id : {1130u, 1024u, 1519u, 1078u, 1290u, 1600u}) win::SendMessage(s.window, win::WM_COMMAND, id, 0);
    EXPECT_EQ(g_calls.commands, (std::vector<int32_t>{1130, 1024, 1519, 1290}));
    EXPECT_EQ(g_calls.tools, std::vector<int32_t>{1078});
}

TEST_F(InputTest, F7ActsOnlyWithItsOwnKeyFlags) {
    Site& s = Show(Tiff("one", 1));
    // flags: scan code 0x41 alone; with the repeat bit; with the extended-key bit
    win::SendMessage(s.window, win::WM_KEYDOWN, 118, intptr_t(1 | (0x41 << 16)));
    win::SendMessage(s.window, win::WM_KEYDOWN, 118, intptr_t(1 | (0x4041u << 16)));
    win::SendMessage(s.window, win::WM_KEYDOWN, 118, intptr_t(1 | (0x141 << 16)));
    EXPECT_EQ(g_calls.modelling, 1);
    win::SendMessage(s.window, win::WM_KEYDOWN, 119, intptr_t(1 | (0x42 << 16)));
    win::SendMessage(s.window, win::WM_KEYDOWN, 119, intptr_t(1 | (0x41 << 16)));
    EXPECT_EQ(g_calls.drawing, 1);
    // through the input routing: F7 pressed once
    Key(s, 118);
    EXPECT_EQ(g_calls.modelling, 2);
}

TEST_F(InputTest, EscapeWithoutAnAcceleratorReachesTheEngine) {
    Site& s = Show(Tiff("one", 1));
    Key(s, win::VK_ESCAPE);
    EXPECT_EQ(g_calls.escapes, 1);
    EXPECT_TRUE(g_calls.commands.empty());
    // a key bound to a command goes to the dispatcher instead
    g_calls.accelerator = 1130;
    Key(s, win::VK_ESCAPE);
    EXPECT_EQ(g_calls.escapes, 1);
    EXPECT_EQ(g_calls.commands, std::vector<int32_t>{1130});
}

} // namespace viewtest

namespace viewtest {

TEST_F(InputTest, FocusAndTheToolWindowNoticeMakeTheViewTheFrame) {
    Site& one = Show(Tiff("one", 1));
    Site& two = Show(Tiff("two", 1), kWidth);
    COM_SetFrameWnd(0);
    win::SetFocus(one.window);
    win::PumpMessages();
    EXPECT_EQ(COM_GetFrameWnd(), VXHANDLE(one.window));
    // an engine tool window asks for the frame (20); other codes leave it
    EXPECT_EQ(win::SendMessage(two.window, 2224, 20, 0), 0);
    EXPECT_EQ(COM_GetFrameWnd(), VXHANDLE(two.window));
    EXPECT_EQ(win::SendMessage(one.window, 2224, 21, 0), 0);
    EXPECT_EQ(COM_GetFrameWnd(), VXHANDLE(two.window));
}

} // namespace viewtest
