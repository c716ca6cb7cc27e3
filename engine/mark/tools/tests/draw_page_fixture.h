// Drawing on a new edit layer as a person does it: a fax page in an engine document window,
// the layer made by the window's command, tools and views chosen by their command names,
// the mouse posted to the window; stored points read back through the element library and
// mapped through the layer's map of the window.
#pragma once

#include <cmath>
#include <tuple>
#include <vector>

#include "draw_fixture.h"
#include "vx/csl.h"
#include "vx/csu.h"

namespace edttest {

using viwtest::Pixels;

class DrawOnPage : public viwtest::ViewWindowTest {
protected:
    // A G4 fax page with a bar and a ring, white where the window opens on it, so that new
    // ink shows.
    std::string FaxPage() const {
        const std::string tif = dir_ + "/ring.tif";
        rastertest::RunMade({"convert", "-size", "1728x2200", "xc:white", "-fill", "black", "-draw",
                             "rectangle 100,100 1600,140", "-fill", "none", "-stroke", "black", "-strokewidth", "6",
                             "-draw", "circle 864,1100 864,1700", "-monochrome", "-density", "200", "-compress", "Group4",
                             tif});
        return tif;
    }
    void SetUp() override {
        viwtest::ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        std::filesystem::create_directories(dir_);
        doc_ = Open(FaxPage());
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        ClientSize(window_, 400, 300);
        os::window::PumpMessages();
        page_ = PageOf(docwin_);
        ASSERT_NE(page_, nullptr);
        vx::later::Elements e{};
        e.createEditData = [](OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); };
        e.drawLayer = EEL_DrwLayer;
        vx::later::Set(e);
        vx::edt::InstallDrawingTools();
        binder_ = std::make_unique<ClientBinder>();
        gui_ = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        area_ = reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin_, 116));
        ASSERT_NE(area_, nullptr);
    }
    void TearDown() override {
        binder_.reset();
        viwtest::ViewWindowTest::TearDown();
    }

    // A command of the window by its name, as a menu or a script sends it.
    int32_t Command(const char* name) {
        const int32_t id = CSL_StrToCommandID(name);
        EXPECT_GT(id, 0) << name;
        const int32_t r = CSU_DoCommand(id, 0, docwin_, nullptr, 0, VXLPARAM(gui_));
        os::window::PumpMessages();
        return r;
    }
    int32_t Feasibility(const char* name) { return CSL_CheckCommandFeasibility(CSL_StrToCommandID(name), docwin_, nullptr); }
    OBJ_Object* EditLayer() const { return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER)); }
    const MPL_Map* EditMap() const { return vx::edt::LayerMap(docwin_, EditLayer()); }
    // The map the page is shown with: that of its fax layer.
    const MPL_Map* PageMap() const { return vx::edt::LayerMap(docwin_, vx::edt::FirstLayer(page_)); }

    os::window::Point Screen(int32_t x, int32_t y) const {
        os::window::Point p{x, y};
        os::window::ClientToScreen(window_, &p);
        return p;
    }
    void MoveTo(int32_t x, int32_t y) {
        const auto p = Screen(x, y);
        os::window::input::MouseMove(p.x, p.y);
        os::window::PumpMessages();
    }
    void Button(bool down) {
        os::window::input::MouseButton(os::window::input::Button::Left, down);
        os::window::PumpMessages();
    }
    void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        MoveTo(x1, y1);
        Button(true);
        for (int i = 1; i <= 4; i++) MoveTo(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4);
        Button(false);
    }
    void Click(int32_t x, int32_t y) {
        MoveTo(x, y);
        Button(true);
        Button(false);
    }

    // The elements of the edit layer, through the element library.
    std::vector<EEL_OBJECT*> Elements() const {
        std::vector<EEL_OBJECT*> out;
        EEL_EDTDESC* d = vx::edt::EditData(EditLayer());
        if (!d || !d->root) return out;
        EEL_OBJECT* m = nullptr;
        while (EEL_GetNextObject(d->root, &m, EEL_FILTER_OWN_ALL) && m) out.push_back(m);
        return out;
    }
    // The page point under a window point, as the page is shown.
    MPL_FPoint PageAt(int32_t x, int32_t y) const {
        MPL_Rect disp{x, x, y, y}, page{};
        MPL_DISPtoPAGE(&disp, &page, PageMap());
        return {double(page.x1), double(page.y1)};
    }
    // A stored point on the page, through the edit layer's map.
    MPL_FPoint OnPage(const EEL_POINT& p) const {
        const MPL_FRect x{double(p.x), double(p.x), double(p.y), double(p.y)};
        MPL_FRect page{};
        MPL_XWORKtoPAGEF(&x, &page, EditMap());
        return {page.x1, page.y1};
    }
    double PageUnitsPerWorkUnit() const {
        const MPL_FRect w{0, 4096.0 * 1000, 0, 0};
        MPL_FRect page{};
        MPL_XWORKtoPAGEF(&w, &page, EditMap());
        return (page.x2 - page.x1) / 1000.0;
    }
    // Page units per window pixel as shown: one pixel's tolerance.
    double PagePerPixel() const {
        const MPL_FPoint a = PageAt(0, 0), b = PageAt(100, 0);
        return std::fabs(b.x - a.x) / 100.0;
    }
    void ExpectAt(const EEL_POINT& stored, int32_t x, int32_t y, const char* what) const {
        const MPL_FPoint got = OnPage(stored), want = PageAt(x, y);
        const double tol = PagePerPixel() + 1.0;
        EXPECT_NEAR(got.x, want.x, tol) << what << " at window " << x << "," << y;
        EXPECT_NEAR(got.y, want.y, tol) << what << " at window " << x << "," << y;
    }
    // Share of the window points along a segment near which the window took ink (a pixel
    // that is not white and was not so before) within one pixel.
    static double NewInkAlong(const Pixels& before, const Pixels& after, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        int inked = 0, counted = 0;
        // The ends are left out: the sketch cursor sits on the last one.
        for (int i = steps / 10; i <= steps - steps / 10; i++) {
            const int x = x1 + (x2 - x1) * i / steps, y = y1 + (y2 - y1) * i / steps;
            counted++;
            if (NewInkNear(before, after, x, y, 1) > 0) inked++;
        }
        return counted ? double(inked) / counted : 0.0;
    }
    static int NewInkNear(const Pixels& before, const Pixels& after, int32_t cx, int32_t cy, int32_t r) {
        int n = 0;
        for (int y = std::max(0, cy - r); y <= std::min(after.h - 1, cy + r); y++)
            for (int x = std::max(0, cx - r); x <= std::min(after.w - 1, cx + r); x++)
                n += after.At(x, y) != 1 && after.At(x, y) != before.At(x, y);
        return n;
    }
    // Three clicks of the arc tool: every click lies on the stored circle, on the page, and
    // the window takes ink at the clicks. The layer holds `before` elements; the clicks are
    // moved down by dy.
    void ExpectArc(const Pixels& blank, size_t before, int32_t dy) {
        ASSERT_EQ(Command("TOOL_ARC"), 0);
        const int32_t clicks[3][2] = {{80, 200 + dy}, {320, 200 + dy}, {200, 120 + dy}};
        for (auto& k : clicks) Click(k[0], k[1]);
        const auto e = Elements();
        ASSERT_EQ(e.size(), before + 1);
        const EEL_ARC& arc = e[before]->u.arc;
        ASSERT_EQ(e[before]->type, 4u);
        const MPL_FPoint centre = OnPage(arc.centre);
        const MPL_FPoint rim = OnPage(EEL_POINT{arc.centre.x + arc.radius.x, arc.centre.y});
        const double radius = std::fabs(rim.x - centre.x);
        const Pixels shown = Shown();
        for (auto& k : clicks) {
            const MPL_FPoint at = PageAt(k[0], k[1]);
            EXPECT_NEAR(std::hypot(at.x - centre.x, at.y - centre.y), radius, 2 * (PagePerPixel() + 1.0))
                << "click " << k[0] << "," << k[1];
            EXPECT_GT(NewInkNear(blank, shown, k[0], k[1], 2), 0) << "no ink at click " << k[0] << "," << k[1];
        }
    }
    Pixels Shown() {
        os::window::InvalidateRect(window_, nullptr, false);
        os::window::PumpMessages();
        return viwtest::WindowPixels(window_);
    }

    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    VXHANDLE window_ = 0;
    COM_GUI* gui_ = nullptr;
    EDT_BuildArea* area_ = nullptr;
    std::unique_ptr<ClientBinder> binder_;
};

// The window's view for each case, by command names.
struct ViewCase {
    const char* name;
    std::vector<const char*> commands;
    double scale;  // of the 1:1 view
};
inline const ViewCase kViews[] = {
    {"1:1", {"VIEW_1TO1"}, 1.0},
    {"1:4", {"VIEW_1TO1", "VIEW_REDUCE", "VIEW_REDUCE"}, 0.25},
    {"scrolled", {"VIEW_1TO1", "VIEW_SCROLL_DOWN", "VIEW_SCROLL_DOWN", "VIEW_SCROLL_RIGHT"}, 1.0},
};

} // namespace edttest
