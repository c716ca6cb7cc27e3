// The 3D view operations on a page of a document window made a 3D page as the views' 3D
// tests make it (a model on its layer, view property 51 for 3D mode); the tool windows of
// the option-dialog library are stand-ins that open and close a window.
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/impl.h"

namespace {

using viwtest::ViewWindowTest;
namespace win = os::window;

int g_crossSectionCalls = 0;
VXHANDLE g_parent = 0;

// Toggles like the window it stands for: a call with the window open closes it and clears the
// stored handle, any other call creates it under the given parent. The caller therefore has to
// check whether it is open before asking to show it.
extern "C" int32_t FakeCrossSection(COM_GUI* gui, OBJ_Object*, OBJ_Object*) {
    g_crossSectionCalls++;
    g_parent = gui->hwnd;
    if (VXHANDLE open = COM_GetCrosSectionWnd()) {
        win::DestroyWindow(open);
        COM_SetCrosSectionWnd(0);
    } else {
        COM_SetCrosSectionWnd(win::CreateWindowEx(0, "STATIC", "cross section", 0, 0, 0, 50, 50, gui->hwnd, 0, 0,
                                                  nullptr));
    }
    return 0;
}

class Api3DViews : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // A skip here leaves out the test body, but TearDown still runs. That is why it tests the
        // layer and the module before using them.
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        tif_ = viwtest::FaxPage(dir_, "model");
        // The counter is a global and outlives the fixture, so each test starts it from 0 again.
        g_crossSectionCalls = 0;
        os::module::SetSystemEntry(kName, "iCDL_CrosSection", reinterpret_cast<void*>(&FakeCrossSection));
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(17, module_);
    }
    void TearDown() override {
        // The property holds the address of a member of this fixture, so it is cleared while the
        // layer and the fixture still exist.
        if (layer_) ISL_SetProperty(layer_, DOC_PROP_3DMODEL, 0);
        if (VXHANDLE open = COM_GetCrosSectionWnd()) win::DestroyWindow(open);
        COM_SetCrosSectionWnd(0);
        // The table is emptied before the library it refers to is freed.
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
        ViewWindowTest::TearDown();
    }
    // A shown page made 3D, in 3D mode.
    OBJ_Object* Model() {
        OBJ_Object* docwin = Show(tif_);
        if (!docwin) return nullptr;
        layer_ = OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE);
        // The address of the member serves as the model: a value other than 0 that marks the page
        // as having 3D data.
        ISL_SetProperty(layer_, DOC_PROP_3DMODEL, VXLPARAM(&layer_));
        ISL_SetViewProperty(docwin, PageOf(docwin), DOC_VIEW_3D_MODE, 1);
        return docwin;
    }
    static uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    static constexpr const char* kName = "VX_cdl3d.dll";
    os::Handle module_ = 0;
    OBJ_Object* layer_ = nullptr;
    std::string tif_;
};

TEST_F(Api3DViews, PagesWithout3DDataAreRefused) {
    // Window 0 means the active one, and none has been opened yet, so this line has to come before
    // Show.
    EXPECT_EQ(IMPL_SetDisplayStyle(0, 0, 1, 0), VN_ERR_FAILURE) << "no active window";
    OBJ_Object* docwin = Show(tif_);
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    EXPECT_EQ(IMPL_SetDisplayStyle(id, 0, 1, 0), -380);
    EXPECT_EQ(IMPL_ShowBoundingBox(id, 0, 30), -380);
    EXPECT_EQ(IMPL_Autospin(id, 0, 30), -380);
    EXPECT_EQ(IMPL_SetViewPosition(id, 0, 1), -380);
    EXPECT_EQ(IMPL_SetSolidPaneMode(id, 0, 1), -380);
    EXPECT_EQ(IMPL_SetViewAction(id, 1), -380);
    // A page's id belongs to an existing object but is refused in the place of a window, just like
    // an unknown id.
    EXPECT_EQ(IMPL_SetDisplayStyle(Id(PageOf(docwin)), 0, 1, 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SetDisplayStyle(0xBEEF, 0, 1, 0), VN_ERR_INVALID_DOCWIN);
    // The style is checked before the page's data.
    EXPECT_EQ(IMPL_SetDisplayStyle(id, 0, 1, 4), VN_ERR_INVALID_PARAMETER_3);
}

TEST_F(Api3DViews, ArgumentsAreCheckedInTheirOrder) {
    OBJ_Object* docwin = Model();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    // Axis 6 is reported as parameter 3 and direction 2 as parameter 2. The pair {6, 2} is wrong
    // in both and returns parameter 2, which shows that the direction is checked first.
    struct Case {
        int32_t axis, direction, code;
    } rotations[] = {{6, 0, VN_ERR_INVALID_PARAMETER_3}, {6, 2, VN_ERR_INVALID_PARAMETER_2},
                     {2, 2, VN_ERR_INVALID_PARAMETER_2}, {2, 0, 0}, {4, 1, 0}, {8, 0, 0}};
    for (const Case& c : rotations) EXPECT_EQ(IMPL_StepRotate(id, 0, c.axis, c.direction), c.code) << c.axis;
    EXPECT_EQ(IMPL_SetDisplayStyle(id, 0, 2, 1), VN_ERR_INVALID_PARAMETER_2);
    EXPECT_EQ(IMPL_SetDisplayStyle(id, 0, 0, 1), 0);
    EXPECT_EQ(IMPL_SetViewAction(id, 4), VN_ERR_INVALID_PARAMETER_2);
    for (int32_t p : {7, -1, 29, 37, 1023, 1026}) EXPECT_EQ(IMPL_SetViewPosition(id, 0, p), VN_ERR_INVALID_PARAMETERS) << p;
    EXPECT_EQ(IMPL_SetViewPosition(id, 0, 5), 0);

    // Out of 3D mode.
    ISL_SetViewProperty(docwin, PageOf(docwin), DOC_VIEW_3D_MODE, 0);
    EXPECT_EQ(IMPL_StepRotate(id, 0, 2, 0), -381);
    EXPECT_EQ(IMPL_SetViewPosition(id, 0, 1), -381);
    EXPECT_EQ(IMPL_SetDisplayStyle(id, 0, 1, 0), -380);
    EXPECT_EQ(IMPL_ShowBoundingBox(id, 0, 1), 0);
}

TEST_F(Api3DViews, PerspectiveChangesOnlyWhenItDiffers) {
    OBJ_Object* docwin = Model();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    // Starts at -1, so a read that writes nothing cannot pass for either state.
    int32_t perspective = -1;
    // In the direct call 1024 turns perspective on and 1025 turns it off. Client blocks use the
    // two the other way round, as the next test shows.
    ASSERT_EQ(IMPL_SetViewPosition(id, 0, 1024), 0);
    ASSERT_EQ(API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective), 0);
    EXPECT_EQ(perspective, 1);
    ASSERT_EQ(IMPL_SetViewPosition(id, 0, 1024), 0);   // already in perspective: nothing changes
    API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
    EXPECT_EQ(perspective, 1);
    ASSERT_EQ(IMPL_SetViewPosition(id, 0, 1025), 0);
    API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
    EXPECT_EQ(perspective, 0);
    ASSERT_EQ(IMPL_SetViewPosition(id, 0, 1054), 0);   // a toggle
    API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
    EXPECT_EQ(perspective, 1);
}

// Clients ask for perspective with 1025 and leave it with 1024, through both row names.
TEST_F(Api3DViews, ClientBlocksTurnPerspectiveOnWith1025) {
    OBJ_Object* docwin = Model();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    auto call = [&](const char* name, uint32_t position) {
        // The block is 68 bytes: its own size at 4, the function name in the 40 bytes from 20, the
        // position at 60 and the window id at 64.
        std::vector<uint8_t> b(68, 0);
        auto put = [&](size_t at, uint32_t x, int n) {
            // Writes the lowest byte first: 68 in four bytes becomes 44 00 00 00 in hex.
            for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(x >> (8 * i));
        };
        put(0, 0x075DC09E, 4);
        put(4, 68, 4);
        put(8, 1, 2);
        snprintf(reinterpret_cast<char*>(&b[20]), 40, "%s", name);
        put(60, position, 4);
        put(64, id, 4);
        return CallServerFunction(b.data());
    };
    // Each name goes through on and off, so the second starts with perspective off and its first
    // check proves a real change.
    for (const char* name : {"PerspectiveView", "SetViewPosition"}) {
        int32_t perspective = -1;
        ASSERT_EQ(call(name, 1025), 0) << name;
        API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
        EXPECT_EQ(perspective, 1) << name;
        ASSERT_EQ(call(name, 1024), 0) << name;
        API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
        EXPECT_EQ(perspective, 0) << name;
    }
    EXPECT_EQ(call("SetViewPosition", 7), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(Api3DViews, TheDdeCommandTurnsPerspectiveOnWithOne) {
    OBJ_Object* docwin = Model();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    auto run = [&](int32_t on) {
        // Gives a text such as [PerspectiveView(12,1)] for window 12. Here the argument is a plain
        // 1 or 0 and not one of the position numbers.
        std::string text = "[PerspectiveView(" + std::to_string(id) + "," + std::to_string(on) + ")]";
        return API_ProcessCommand(1, text.data(), nullptr);
    };
    int32_t perspective = -1;
    ASSERT_EQ(run(1), 0);
    API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
    EXPECT_EQ(perspective, 1);
    ASSERT_EQ(run(0), 0);
    API_View3DForTests(id, 0, nullptr, nullptr, nullptr, &perspective);
    EXPECT_EQ(perspective, 0);
    EXPECT_EQ(run(2), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(Api3DViews, SpinAnglesInRadiansAndTheStepAngle) {
    OBJ_Object* docwin = Model();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    // Unit 17 takes radians, so this is half a turn, and the speed 50 is stored as 1.0.
    ASSERT_EQ(IMPL_SetAutospinAngle(id, 0, 3.14159265, 0, 0, 50, 17), 0);
    double spin[16] = {}, speed = 0;
    ASSERT_EQ(API_View3DForTests(id, 0, spin, &speed, nullptr, nullptr), 0);
    MPL_Matrix3D half;
    MPL_MTX3D_SetRotate(&half, 180, 0, 0);
    // The matrix comes back as 16 values in row order: index 6 is row 1, column 2. It must match a
    // rotation by 180 degrees.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(spin[i], half.m[i / 4][i % 4], 1e-7) << i;
    EXPECT_DOUBLE_EQ(speed, 1.0);
    // Each entry breaks one rule: a speed above 100, a speed below 0, a negative angle, an angle
    // that is not a number, and an unknown unit.
    for (const auto& [angle, speedValue, unit] :
         {std::tuple{1.0, 101, 16}, {1.0, -1, 16}, {-1.0, 5, 16}, {std::nan(""), 5, 16}, {1.0, 5, 18}})
        EXPECT_EQ(IMPL_SetAutospinAngle(id, 0, 0, angle, 0, speedValue, unit), VN_ERR_INVALID_PARAMETERS)
            << angle << " " << speedValue << " " << unit;
    // The refused calls must not have touched the speed set before them.
    API_View3DForTests(id, 0, nullptr, &speed, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(speed, 1.0);

    // The step angle goes into the View settings and the active window's view of the page.
    ASSERT_EQ(COM_GetActiveDocwin(), docwin);
    // Stored in degrees: 0.5 * 180 / pi = 28.6479.
    ASSERT_EQ(IMPL_SetStepRotateAngle(id, 0, 0.5, 17), 0);
    float step = 0;
    API_View3DForTests(id, 0, nullptr, nullptr, &step, nullptr);
    EXPECT_NEAR(step, 28.6479, 1e-3);
    EXPECT_EQ(IMPL_SetStepRotateAngle(id, 0, -0.5, 16), VN_ERR_INVALID_PARAMETERS);
    // A page the active window does not show gets no view record.
    OBJ_Object* other = Open(viwtest::FaxPage(dir_, "other"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(IMPL_SetStepRotateAngle(id, Id(other), 12, 16), VN_ERR_FAILURE);
    EXPECT_EQ(API_View3DForTests(id, Id(other), nullptr, nullptr, nullptr, nullptr), -1);
    // The call for the other page failed, yet its 12 degrees are in the settings. The failure
    // concerns only the view of the page, not the default step.
    const auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    EXPECT_FLOAT_EQ(view->rotateStep3D, 12.0f);
}

TEST_F(Api3DViews, ToolWindowsOpenOnceAndToggle) {
    EXPECT_EQ(IMPL_ShowCrossSectionWindow(1), 0);
    EXPECT_EQ(IMPL_ShowCrossSectionWindow(1), 0);
    EXPECT_EQ(g_crossSectionCalls, 1);
    const VXHANDLE open = COM_GetCrosSectionWnd();
    ASSERT_NE(open, 0u);
    EXPECT_EQ(g_parent, frame_) << "without an active window the frame is the parent";
    // The value 30 toggles: it closes the open window here and opens a new one at the end. Asking
    // for 0 in between finds it closed and makes no call, so the count stays at 2.
    EXPECT_EQ(IMPL_ShowCrossSectionWindow(30), 0);
    EXPECT_EQ(COM_GetCrosSectionWnd(), 0u);
    EXPECT_EQ(IMPL_ShowCrossSectionWindow(0), 0);
    EXPECT_EQ(g_crossSectionCalls, 2);
    EXPECT_EQ(IMPL_ShowCrossSectionWindow(30), 0);
    EXPECT_NE(COM_GetCrosSectionWnd(), 0u);
    EXPECT_EQ(g_crossSectionCalls, 3);
}

TEST_F(Api3DViews, ModellingModeAsksTheKernelOnlyForItsPages) {
    OBJ_Object* docwin = Model();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    // For a page that is not of the kernel's kind both modes succeed without a kernel being
    // present.
    EXPECT_EQ(IMPL_SetSolidPaneMode(id, 0, 0), 0);
    EXPECT_EQ(IMPL_SetSolidPaneMode(id, 0, 1), 0);
    // A page of the kernel's own kind: its pre-processing answers, -1 with no kernel.
    const VXLPARAM kind = ISL_GetProperty(PageOf(docwin), DOC_PROP_FORMAT);
    // Adds two bits to the page's format and keeps the rest, so the same page now counts as the
    // kernel's. The saved value is put back before the window is taken down.
    ISL_SetProperty(PageOf(docwin), DOC_PROP_FORMAT, kind | 0x800000 | 0x4000000);
    EXPECT_EQ(IMPL_SetSolidPaneMode(id, 0, 1), VN_ERR_FAILURE);
    ISL_SetProperty(PageOf(docwin), DOC_PROP_FORMAT, kind);
}

} // namespace
