// Undo and redo as a person meets them: a fax page in a document window, a new edit layer
// and the tools chosen through the command list, the mouse posted to the window's queue.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tools_fixture.h"
#include "vx/csl.h"
#include "vx/csu.h"

namespace edttest {
namespace {

using viwtest::Pixels;
namespace win = os::window;

// What a layer holds, for comparing states: each live element's kind, its points, its
// rectangle in work coordinates and on the window.
struct Held {
    uint32_t type;
    std::vector<MPL_Point> points;
    EEL_MER mer;
    MPL_Rect shown;
    bool operator==(const Held& o) const {
        return type == o.type && points.size() == o.points.size() &&
               std::equal(points.begin(), points.end(), o.points.begin(),
                          [](const MPL_Point& a, const MPL_Point& b) { return a.x == b.x && a.y == b.y; }) &&
               memcmp(&mer, &o.mer, sizeof mer) == 0 && memcmp(&shown, &o.shown, sizeof shown) == 0;
    }
};

std::vector<MPL_Point> PointsOf(const EEL_OBJECT* e) {
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_LINE: return {e->u.line.start, e->u.line.end};
    case EEL_CLASS_POLYGON: return {e->u.polygon.points, e->u.polygon.points + e->u.polygon.pointCount};
    case EEL_CLASS_ELLIPSE: return {e->u.ellipse.centre, e->u.ellipse.corner};
    default: ADD_FAILURE() << "no points of class " << EGF_GetObjectClass(e); return {};
    }
}

class UndoInWindow : public viwtest::ViewWindowTest {
protected:
    void SetUp() override {
        viwtest::ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(viwtest::InstallElements());
        std::filesystem::create_directories(dir_);
        docwin_ = Show(viwtest::FaxPage(dir_, "fax"));
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        page_ = PageOf(docwin_);
        ASSERT_EQ(Run("NEW_EDIT"), 0);
        win::PumpMessages();
        edit_ = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER));
        ASSERT_NE(edit_, nullptr) << "the new layer is the window's edit layer";
        ASSERT_NE(vx::edt::EditData(edit_), nullptr);
    }
    int32_t Run(const char* name) {
        const int32_t id = CSL_StrToCommandID(name);
        EXPECT_GT(id, 0) << name;
        const int32_t r = CSU_DoCommand(id, 0, docwin_, nullptr, 0, 0);
        win::PumpMessages();
        return r;
    }
    bool Enabled(const char* name) {
        return CSL_CheckCommandEnabling(docwin_, nullptr, CSL_StrToCommandID(name), 0x21) & 1;
    }

    // A person's mouse, in client points of the window.
    void Mouse(int32_t x, int32_t y, int button) {
        win::Point p{x, y};
        win::ClientToScreen(window_, &p);
        win::input::MouseMove(p.x, p.y);
        win::PumpMessages();
        if (button) {
            win::input::MouseButton(win::input::Button::Left, button > 0);
            win::PumpMessages();
        }
    }
    void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Mouse(x1, y1, 1);
        Mouse((x1 + x2) / 2, (y1 + y2) / 2, 0);
        Mouse(x2, y2, -1);
    }
    void Click(int32_t x, int32_t y) {
        Mouse(x, y, 1);
        Mouse(x, y, -1);
    }
    // The window moved off the drawing and repainted as a whole, so that the sketch cursor
    // is in a corner the comparisons leave out.
    Pixels Shown() {
        Mouse(495, 395, 0);
        win::InvalidateRect(window_, nullptr, false);
        win::PumpMessages();
        return viwtest::WindowPixels(window_);
    }
    std::vector<Held> Layer() const {
        std::vector<Held> out;
        EEL_EDTDESC* d = vx::edt::EditData(edit_);
        if (!d || !d->root) return out;
        const MPL_Map* map = vx::edt::LayerMap(docwin_, edit_);
        EEL_OBJECT* e = nullptr;
        while (EEL_GetNextObject(d->root, &e, EEL_FILTER_OWN_LIVE) && e) {
            Held h{e->type, PointsOf(e), {}, {}};
            EXPECT_EQ(EEL_GetObjectMer(e, &h.mer, map), 0);
            EXPECT_NE(EEL_GetObjectMerInDSP(e, &h.shown, map), -1);
            out.push_back(h);
        }
        return out;
    }
    // Outside a box round the sketch cursor's corner, the pixels that differ.
    static int Differences(const Pixels& a, const Pixels& b) {
        if (a.w != b.w || a.h != b.h) return -1;
        int n = 0;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++)
                if (a.At(x, y) != b.At(x, y) && (x < a.w - 30 || y < a.h - 30)) n++;
        return n;
    }

    // Undo gives the state before, redo the state after, on the layer and on the window.
    void UndoRedo(const std::vector<Held>& layerBefore, const Pixels& shownBefore) {
        const std::vector<Held> layerAfter = Layer();
        const Pixels shownAfter = Shown();
        EXPECT_GT(Differences(shownAfter, shownBefore), 10) << "the step shows";
        ASSERT_TRUE(Enabled("EDIT_UNDO"));
        EXPECT_EQ(Run("EDIT_UNDO"), 0);
        EXPECT_EQ(Layer().size(), layerBefore.size());
        EXPECT_TRUE(Layer() == layerBefore) << "undone";
        EXPECT_EQ(Differences(viwtest::WindowPixels(window_), shownBefore), 0) << "the undo repaints";
        EXPECT_EQ(Differences(Shown(), shownBefore), 0);
        EXPECT_EQ(Run("EDIT_REDO"), 0);
        EXPECT_EQ(Layer().size(), layerAfter.size());
        EXPECT_TRUE(Layer() == layerAfter) << "redone";
        EXPECT_EQ(Differences(viwtest::WindowPixels(window_), shownAfter), 0) << "the redo repaints";
        EXPECT_EQ(Differences(Shown(), shownAfter), 0);
    }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* edit_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(UndoInWindow, LineIsTakenOffAndPutBack) {
    ASSERT_EQ(Run("TOOL_LINE"), 0);
    const auto layer = Layer();
    const Pixels shown = Shown();
    // On the page: the fitted page spans about x 93 to 407 of the window, and a line that
    // reaches past it widens the page's area, which undo leaves as it is.
    Drag(120, 50, 300, 220);
    ASSERT_EQ(Layer().size(), 1u);
    UndoRedo(layer, shown);
    // The undone line is off the layer's live elements but stays in its list, marked
    // deleted, for redo, until the list is compacted: a count of every element has it.
    EXPECT_EQ(Run("EDIT_UNDO"), 0);
    EXPECT_EQ(EEL_CountObjects(edit_), 0);
    EXPECT_EQ(EEL_CountAllObjects(edit_), 1);
}

// The layer's extent follows what it holds: undoing its only element gives back the
// extent it had before the draw, redoing gives the drawn one again.
TEST_F(UndoInWindow, UndoingTheOnlyElementGivesBackTheLayersExtent) {
    auto extent = [&] {
        std::array<int32_t, 4> e{};
        if (auto* p = reinterpret_cast<const int32_t*>(ISL_GetProperty(edit_, DOC_PROP_EXTENT))) std::copy(p, p + 4, e.begin());
        return e;
    };
    ASSERT_EQ(Run("TOOL_BOX"), 0);
    const auto before = extent();
    Drag(150, 80, 260, 200);
    ASSERT_EQ(Layer().size(), 1u);
    const auto drawn = extent();
    ASSERT_NE(drawn, before);
    EXPECT_EQ(Run("EDIT_UNDO"), 0);
    EXPECT_EQ(Layer().size(), 0u);
    EXPECT_EQ(extent(), before);
    EXPECT_EQ(Run("EDIT_REDO"), 0);
    EXPECT_EQ(extent(), drawn);
}

TEST_F(UndoInWindow, BoxIsTakenOffAndPutBack) {
    ASSERT_EQ(Run("TOOL_LINE"), 0);
    Drag(40, 300, 400, 320);
    ASSERT_EQ(Run("TOOL_BOX"), 0);
    const auto layer = Layer();
    const Pixels shown = Shown();
    Drag(80, 60, 260, 200);
    ASSERT_EQ(Layer().size(), 2u);
    UndoRedo(layer, shown);
}

TEST_F(UndoInWindow, DeletedSelectionComesBack) {
    ASSERT_EQ(Run("TOOL_LINE"), 0);
    Drag(60, 50, 300, 220);
    Drag(40, 300, 400, 320);
    ASSERT_EQ(Layer().size(), 2u);
    EXPECT_EQ(Run("GROUP_SELECT"), 0) << "the tool is chosen";
    ASSERT_EQ(VIW_GetCurrentGroupTool(docwin_), EDT_GROUP_SELECT);
    // A click on the middle of the second line, where the window shows it.
    const MPL_Rect at = Layer()[1].shown;
    Click((at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2);
    ASSERT_EQ(EEL_ObjectsSelected(edit_), 1);
    const auto layer = Layer();
    const Pixels shown = Shown();
    ASSERT_EQ(Run("GROUP_DELETE"), 0);
    ASSERT_EQ(Layer().size(), 1u);
    UndoRedo(layer, shown);
}

} // namespace
} // namespace edttest
