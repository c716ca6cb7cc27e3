// The control's document shown in engine document windows of a headless frame: closing lets
// every window go of it.
#include "docpane_fixture.h"

#include "os/window.h"
#include "views/viw/viw.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace dptest {
namespace {

namespace win = os::window;

class Windows : public DocpaneTest {
protected:
    void SetUp() override {
        DocpaneTest::SetUp();
        win::RegisterClass("DocpaneTestFrame", nullptr);
        frame_ = win::CreateWindow("DocpaneTestFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        win::ClientCreateStruct ccs;
        client_ = win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 800, 600, frame_, 1, 0,
                                      &ccs);
        COM_SetFrameWnd(frame_);
    }
    void TearDown() override {
        win::DestroyWindow(frame_);
        win::PumpMessages();
        COM_SetFrameWnd(0);
        DocpaneTest::TearDown();
    }
    static OBJ_Object* Window(OBJ_Object* document) {
        OBJ_Object* list = VIW_NewDocumentWindows(document, 0);
        OBJ_Object* w = list && OBJ_ListGetCountTrace(list, __FILE__, __LINE__) == 1
                            ? OBJ_ListGetObjectTrace(list, 0, __FILE__, __LINE__)
                            : nullptr;
        if (list) OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
        return w;
    }
    win::HWND frame_ = 0, client_ = 0;
};

TEST_F(Windows, ClosingLetsEveryWindowGoOfTheDocument) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("shown", 1)).get()), S_OK);
    int32_t rootId = 0;
    doc->get_RootID(&rootId);
    OBJ_Object* root = OBJ_GetObjectFromIDTrace(uint32_t(rootId), __FILE__, __LINE__);
    OBJ_Object* first = Window(root);
    OBJ_Object* second = Window(root);
    ASSERT_TRUE(first && second);
    // The first window belongs to a view control, whose scroll ranges are emptied; the control
    // is reached through the window handle the document window records.
    const win::HWND viewWindow = win::CreateWindow("DocpaneTestFrame", "view", 0, 0, win::Rect{0, 0, 50, 40}, true);
    win::SetScrollRange(viewWindow, win::SB_HORZ, 0, 100, false);
    win::SetScrollRange(viewWindow, win::SB_VERT, 0, 100, false);
    // As the view control names itself: a token in 148 (never a pointer), its window in 109.
    VIW_SetProperty(first, 148, VXLPARAM(0x5E0C0001));
    VIW_SetProperty(first, 109, VXLPARAM(viewWindow));
    win::PumpMessages();
    win::UpdateWindow(viewWindow);
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(win::IsInvalid(viewWindow));
    for (int bar : {win::SB_HORZ, win::SB_VERT}) {
        int32_t lo = -1, hi = -1;
        win::GetScrollRange(viewWindow, bar, &lo, &hi);
        EXPECT_EQ(hi, 0) << bar;
    }
    VIW_SetProperty(first, 148, 0);
    VIW_SetProperty(first, 109, 0);
    win::DestroyWindow(viewWindow);
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(uint32_t(rootId), __FILE__, __LINE__), nullptr) << "no reference left over";
    for (OBJ_Object* w : {first, second}) EXPECT_EQ(VIW_GetProperty(w, 107), 0) << "the window shows nothing";
    win::PumpMessages();
}

} // namespace
} // namespace dptest
