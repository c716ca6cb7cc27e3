// The control's document shown in engine document windows of a headless frame: closing lets
// every window go of it.
#include "docpane_fixture.h"

#include <filesystem>

#include "os/dialog.h"
#include "os/journal.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace dptest {
namespace {

namespace win = os::window;

// The engine opens document windows inside an MDI frame, so each test gets a frame with a client
// window and the engine is told of it. Window() then opens one document window in that frame.
class Windows : public DocpaneTest {
protected:
    void SetUp() override {
        DocpaneTest::SetUp();
        win::RegisterClass("DocpaneTestFrame", nullptr);
        frame_ = win::CreateWindow("DocpaneTestFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        // An MDICLIENT window takes this structure as its creation parameter.
        win::ClientCreateStruct ccs;
        client_ = win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 800, 600, frame_, 1, 0,
                                      &ccs);
        COM_SetFrameWnd(frame_);
    }
    void TearDown() override {
        win::DestroyWindow(frame_);
        // Messages left by the destruction are handled while the engine still knows the frame.
        // After that the handle is cleared, so the next test does not start with a dead one.
        win::PumpMessages();
        COM_SetFrameWnd(0);
        DocpaneTest::TearDown();
    }
    static OBJ_Object* Window(OBJ_Object* document) {
        // The list is only a carrier: the window is read from it before the list is destroyed and
        // stays usable afterwards. No list, or a count other than one, gives null.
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
    // The id is kept because the pointer must not be used after the close, while an id can still
    // be looked up and gives null once the object is gone.
    OBJ_Object* root = OBJ_GetObjectFromIDTrace(uint32_t(rootId), __FILE__, __LINE__);
    OBJ_Object* first = Window(root);
    OBJ_Object* second = Window(root);
    ASSERT_TRUE(first && second);
    // The first window belongs to a view control (its owner property holds the view's token),
    // which draws into the window the document window names: its scroll ranges are emptied.
    const auto viewWindow = win::HWND(VIW_GetProperty(first, 109));
    ASSERT_NE(viewWindow, win::HWND{});
    // The ranges start at 0 to 100, so an upper end of 0 after the close can only come from the
    // close.
    win::SetScrollRange(viewWindow, win::SB_HORZ, 0, 100, false);
    win::SetScrollRange(viewWindow, win::SB_VERT, 0, 100, false);
    VIW_SetProperty(first, 148, 0x5E0C0001);
    // Pending messages and paints are used up first; otherwise the window could be invalid before
    // the close and the check would prove nothing.
    win::PumpMessages();
    win::UpdateWindow(viewWindow);
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(win::IsInvalid(viewWindow));
    for (int bar : {win::SB_HORZ, win::SB_VERT}) {
        // Starting at -1 makes the check fail if the call writes nothing.
        int32_t lo = -1, hi = -1;
        win::GetScrollRange(viewWindow, bar, &lo, &hi);
        EXPECT_EQ(hi, 0) << bar;
    }
    VIW_SetProperty(first, 148, 0);
    // One reference held by either window would keep the root alive and this lookup would find it.
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(uint32_t(rootId), __FILE__, __LINE__), nullptr) << "no reference left over";
    for (OBJ_Object* w : {first, second}) EXPECT_EQ(VIW_GetProperty(w, 107), 0) << "the window shows nothing";
    win::PumpMessages();
}

TEST_F(Windows, ClosingReleasesTheWindowsTextSearch) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("searched", 1)).get()), S_OK);
    int32_t rootId = 0;
    doc->get_RootID(&rootId);
    OBJ_Object* window = Window(OBJ_GetObjectFromIDTrace(uint32_t(rootId), __FILE__, __LINE__));
    ASSERT_NE(window, nullptr);
    // Any engine object stands for the search the window holds a reference on.
    OBJ_Object* search = DOC_CreateNewLayer(1, 0);
    ASSERT_NE(search, nullptr);
    // The id is taken while the object lives. The test never releases the search itself, so it can
    // only disappear if the close gives up the window's reference.
    const uint32_t searchId = OBJ_GetObjectIDTrace(search, __FILE__, __LINE__);
    ISL_SetProperty(window, ISL_WINPROP_TEXT_SEARCH, VXLPARAM(search));
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_EQ(VIW_GetProperty(window, 110), 0);
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(searchId, __FILE__, __LINE__), nullptr) << "the search went with the document";
    win::PumpMessages();
}

TEST_F(Windows, ASaveThatGetsNoNewNameKeepsTheDocumentAndItsFile) {
    Ptr<IQuorelDoc> doc = Make();
    const std::string tif = Tiff("unsaved", 1);
    ASSERT_EQ(doc->OpenFile(B(tif).get()), S_OK);
    // The size before the close is compared with the size after it, to show that the source was
    // not rewritten.
    const auto size = std::filesystem::file_size(tif);
    int32_t root = 0;
    doc->get_RootID(&root);
    OBJ_Object* page = OBJ_GetObjectFromIDTrace(uint32_t(root), __FILE__, __LINE__);
    ASSERT_NE(Window(page), nullptr) << "the page shown, so the save has its window";
    win::PumpMessages();
    // Changed, and kept in a format no writer has: the save asks for a new name in the
    // save-as dialog, and the answer is Cancel (and Cancel for a file dialog behind it).
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, 0x7FEE0000);
    // The layers carry a save format of their own, so each gets the unknown one as well as the
    // page.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__); l; l = OBJ_GetNextSiblingTrace(l, __FILE__, __LINE__))
        ISL_SetProperty(l, DOC_PROP_SAVE_FORMAT, 0x7FEE0000);
    // The journal is emptied so that any progress entry found later belongs to this close.
    os::journal::Clear();
    // Answers left from earlier would be taken before the Cancel queued here.
    os::dialog::ClearFileAnswers();
    os::dialog::FileAnswer cancel;
    cancel.ok = false;
    os::dialog::QueueFileAnswer(cancel);
    // The presenter answers every dialog shown through it with false, which stands for Cancel.
    os::dialog::SetDialogPresenter([](os::window::HWND) { return false; });
    EXPECT_EQ(doc->CloseDocument(VARIANT_TRUE), -1);
    // Presenter and answers are global to the process, so they are reset before the checks and do
    // not reach later tests.
    os::dialog::SetDialogPresenter({});
    os::dialog::ClearFileAnswers();
    EXPECT_TRUE(os::journal::Of("progress").empty()) << "nothing was written";
    EXPECT_EQ(std::filesystem::file_size(tif), size);
    int32_t still = 0;
    EXPECT_EQ(doc->get_RootID(&still), S_OK);
    EXPECT_EQ(still, root) << "the document is kept";
    // With VARIANT_FALSE the changes are dropped without a question, so the same document now
    // closes.
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    win::PumpMessages();
}

} // namespace
} // namespace dptest
