#include "viewstest.h"

using viewstest::g_windows;
using viewstest::ViewsTest;

namespace {

constexpr uint32_t kModelBits = 0x04000000u | 0x00800000u;

TEST_F(ViewsTest, TheDoorSendsIdsToHandlersOrTheClient) {
    EXPECT_EQ(CSU_DoCommand(1000, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(CSU_DoCommand(1023, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(CSU_DoCommand(1648, 0, nullptr, nullptr, 0, 0), CSU_NOT_HANDLED);
    // An id no handler takes is the client's to intercept.
    EXPECT_EQ(CSU_DoCommand(1027, 0, nullptr, nullptr, 0, 0), CSU_NOT_HANDLED);
    EXPECT_EQ(CSU_DoCommand(1632, 0, nullptr, nullptr, 0, 0), 0);
    EXPECT_TRUE(g_windows.interceptCalls.size() == 2u);

    ASSERT_EQ(CSL_AddExternalCommand(4300, 0), 0);
    EXPECT_EQ(CSU_DoCommand(4300, 0, nullptr, nullptr, 0, 0), CSU_NOT_HANDLED);
    g_windows.intercepts = {4300, 1027};
    g_windows.interceptCalls.clear();
    EXPECT_EQ(CSU_DoCommand(4300, 0, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(g_windows.interceptCalls, std::vector<int32_t>{4300});
    EXPECT_EQ(CSU_DoCommand(1027, 0, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(CSU_CheckMenuIntercept(1027, nullptr), CSU_INTERCEPTED);
    EXPECT_EQ(CSU_CheckMenuIntercept(1163, nullptr), CSU_NOT_INTERCEPTED);
}

TEST_F(ViewsTest, WithoutAClientNothingIsIntercepted) {
    vx::views::ResetNeighbours();
    ASSERT_EQ(CSL_AddExternalCommand(4300, 0), 0);
    EXPECT_EQ(CSU_DoCommand(4300, 0, nullptr, nullptr, 0, 0), CSU_NOT_HANDLED);
    EXPECT_EQ(CSU_CheckMenuIntercept(1125, nullptr), CSU_NOT_INTERCEPTED);
}

TEST_F(ViewsTest, TheGateResolvesWindowAndPage) {
    using namespace vx::views;
    OBJ_Object* window = nullptr;
    OBJ_Object* page = nullptr;
    EXPECT_EQ(OBJ_PrepareViewCommand(1125, &window, &page), 0x0D);

    OBJ_Object* doc = Document(1);
    OBJ_Object* p = PageOf(doc, 0);
    AddLayer(p, DOC_LAYER_RASTER);
    OBJ_Object* w = Window();
    Show(w, p);
    g_windows.active = w;
    EXPECT_EQ(OBJ_PrepareViewCommand(1125, &window, &page), 0);
    EXPECT_EQ(window, w);
    EXPECT_EQ(page, p);
    g_windows.intercepts = {1125};
    window = page = nullptr;
    g_windows.view[{w, p, 6}] = 2;
    EXPECT_EQ(OBJ_PrepareViewCommand(1125, &window, &page), GATE_INTERCEPTED);
    EXPECT_EQ((g_windows.view[{w, p, 6}]), 2);
    // A page that is not a page, and a window that is not a window.
    EXPECT_EQ(OBJ_GetViewPage(w, doc), nullptr);
    EXPECT_EQ(OBJ_GetActiveView(doc), nullptr);
    EXPECT_EQ(OBJ_CheckViewPageCommand(1125, w, p), 0);
    EXPECT_EQ(OBJ_CheckViewPageCommand(1125, doc, doc), 0x01 | 0x02 | 0x04);
    EXPECT_EQ(OBJ_CheckViewPageCommand(1255, w, p), 0x04);
    EXPECT_EQ(OBJ_CheckDocument(doc), 0);
    EXPECT_EQ(OBJ_CheckDocument(p), -1);
    EXPECT_EQ(OBJ_CheckPage(p), 0);
    EXPECT_EQ(OBJ_CheckLayer(OBJ_GetFirstChildTrace(p, VX_HERE)), 0);
    EXPECT_EQ(OBJ_CheckView(w), 0);
    // The active edit layer, and the fall-back GUI record.
    OBJ_Object* edit = AddLayer(p, 3, 0xFF, true);
    g_windows.view[{w, p, 18}] = VXLPARAM(edit);
    EXPECT_EQ(OBJ_GetViewLayer(nullptr, nullptr, nullptr), edit);
    COM_GUI* gui = OBJ_GetViewGui(nullptr, w);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->hwnd, 0u);
    COM_GUI own{};
    EXPECT_EQ(OBJ_GetViewGui(&own, w), &own);
    // Nothing to repaint for a window that is not on the screen.
    EXPECT_EQ(OBJ_InvalidateObjectInView(w, p), 0);
}

TEST_F(ViewsTest, ThreeDModelPagesWithoutTheKernelGoOn) {
    OBJ_Object* doc = Document(1);
    OBJ_Object* p = PageOf(doc, 0);
    AddLayer(p, DOC_LAYER_RASTER);
    ISL_SetProperty(p, DOC_PROP_FORMAT, VXLPARAM(kModelBits));
    OBJ_Object* w = Window();
    Show(w, p);
    EXPECT_EQ(vx::views::OBJ_Check3DCommand(1130, 0, w, p, 0, 0), -1);
    // The gate sets the mode and the command goes on to its handler, which refuses: no 3D
    // view counts the page as 3D.
    g_windows.view[{w, p, 51}] = 0;
    EXPECT_EQ(CSU_DoCommand(1526, 0, w, p, 0, 0), -1);
    EXPECT_EQ((g_windows.view[{w, p, 51}]), 1);
    EXPECT_EQ(CSU_DoCommand(1525, 0, w, p, 0, 0), -1);
    EXPECT_EQ((g_windows.view[{w, p, 51}]), 0);
    // Not a model page: the view stays as it is.
    ISL_SetProperty(p, DOC_PROP_FORMAT, VXLPARAM(0x04000000u));
    EXPECT_EQ(CSU_DoCommand(1526, 0, w, p, 0, 0), -1);
    EXPECT_EQ((g_windows.view[{w, p, 51}]), 0);
}

} // namespace

namespace {

namespace w = os::window;
intptr_t PlainProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) { return w::DefWindowProc(h, m, wp, lp); }

TEST_F(ViewsTest, OnlyTheShownPageOfAVisibleWindowIsRepainted) {
    ASSERT_TRUE(w::RegisterClass("Plain", PlainProc));
    w::HWND hwnd = w::CreateWindowEx(0, "Plain", "view", w::WS_OVERLAPPEDWINDOW | w::WS_VISIBLE, 0, 0, 300, 200, 0, 0,
                                     0, nullptr);
    ASSERT_NE(hwnd, 0u);
    OBJ_Object* doc = Document(2);
    OBJ_Object* win = Window();
    Show(win, PageOf(doc, 0));
    COM_GUI gui{};
    gui.hwnd = hwnd;
    g_windows.window[{win, 102}] = VXLPARAM(&gui);
    EXPECT_EQ(vx::views::OBJ_InvalidateObjectInView(win, PageOf(doc, 0)), 1);
    EXPECT_EQ(vx::views::OBJ_InvalidateObjectInView(win, PageOf(doc, 1)), 0);
    EXPECT_EQ(vx::views::OBJ_InvalidateObjectInView(doc, PageOf(doc, 0)), 0);
    w::ShowWindow(hwnd, w::SW_MINIMIZE);
    EXPECT_EQ(vx::views::OBJ_InvalidateObjectInView(win, PageOf(doc, 0)), 0);
    w::ShowWindow(hwnd, w::SW_RESTORE);
    w::ShowWindow(hwnd, w::SW_HIDE);
    EXPECT_EQ(vx::views::OBJ_InvalidateObjectInView(win, PageOf(doc, 0)), 0);
}

} // namespace
