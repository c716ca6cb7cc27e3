// The document window functions over a headless frame: real TIFF pages made by ImageMagick
// opened through the API, the frame's MDI children listed, activated, moved, shown, closed.
#include <functional>
#include <string>
#include <vector>

#include "vx/later.h"
#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

namespace win = os::window;
namespace dlg = os::dialog;
using viwtest::ViewWindowTest;

// Fixture for every test here. Windows are opened through the API itself, so the ids the tests
// hold are the ones the engine gave out, in opening order. The frame, its MDI client and the
// working directory are inherited.
class ApiDocwins : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running. It comes after the
        // base SetUp, so the base fixture is complete by the time the test is skipped.
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
    }
    std::string Page(const std::string& name) { return viwtest::FaxPage(dir_, name); }
    // n windows, each over its own file; their ids.
    std::vector<uint32_t> OpenWindows(int n) {
        // The result has n entries even after a failed open, where id keeps its initial 0 if
        // nothing was written. The checks are EXPECT because ASSERT does a bare return, which a
        // function returning a vector can't have. Files are named p0, p1 and so on, so a second
        // call in one test uses the same names again.
        std::vector<uint32_t> ids;
        for (int i = 0; i < n; i++) {
            // Starting at -1 makes an untouched count fail the check below.
            int16_t count = -1;
            uint32_t id = 0;
            EXPECT_EQ(IMPL_OpenDocumentWindow(0, Page("p" + std::to_string(i)).c_str(), 1, &count, &id), 0);
            EXPECT_EQ(count, 1);
            ids.push_back(id);
        }
        return ids;
    }
    // The return code is dropped; id starts at 0, so 0 comes back if the call writes nothing.
    static uint32_t Active() {
        uint32_t id = 0;
        IMPL_GetActiveDocumentWindow(&id);
        return id;
    }
};

// Runs `during` inside a modal box owned by the frame, as the engine's dialogs are.
std::function<void()> g_during;
// 0x0400 is WM_USER, the start of the private message range, so this number can't be taken for a
// system message.
constexpr uint32_t kRunNow = 0x0400 + 7;
// Works in two steps: WM_INITDIALOG only posts kRunNow, and the callback runs when the box's own
// loop delivers that message. Returning 0 leaves other messages to the default dialog handling.
intptr_t RunDuring(win::HWND box, uint32_t message, uintptr_t, intptr_t) {
    // The owner is disabled once the box runs its loop, after WM_INITDIALOG.
    if (message == dlg::WM_INITDIALOG) return win::PostMessage(box, kRunNow, 0, 0), 1;
    if (message != kRunNow) return 0;
    // The callback runs before EndDialog, so the box is still up and its owner still disabled for
    // every call made in it.
    g_during();
    dlg::EndDialog(box, 1);
    return 1;
}
// Returns only after the box has ended, so a lambda may capture the test's locals by reference.
// The callback travels through a global because the dialog procedure is a plain function. There is
// one slot, so calls must not be nested.
void DuringModalBox(win::HWND owner, std::function<void()> during) {
    g_during = std::move(during);
    dlg::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | dlg::DS_MODALFRAME;
    t.cx = 100, t.cy = 50;
    t.caption = "busy";
    const std::vector<uint8_t> bytes = dlg::BuildTemplate(t);
    // The 1 is the value RunDuring gives to EndDialog. Seeing it here proves that the box was
    // created and the callback ran to its end.
    EXPECT_EQ(dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), owner, RunDuring, 0), 1);
}

TEST_F(ApiDocwins, ListsReportEveryWindowAndCopyAtMostTheCount) {
    const std::vector<uint32_t> ids = OpenWindows(5);
    // The 7s are markers: an element still holding 7 after a call was not written.
    uint32_t got[5] = {7, 7, 7, 7, 7};
    int16_t count = 0;
    // With room for 2 and five windows open, the count is still 5. A caller can therefore compare
    // it with its capacity to learn that ids were left out.
    ASSERT_EQ(IMPL_GetDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(got[2], 7u) << "only two ids copied";
    // Only membership is checked, so the order in which the list reports windows is left open.
    for (int i = 0; i < 2; i++) EXPECT_NE(std::find(ids.begin(), ids.end(), got[i]), ids.end());
    ASSERT_EQ(IMPL_GetDocumentWindows(5, &count, got), 0);
    EXPECT_EQ(std::vector<uint32_t>(got, got + 5).size(), 5u);
    for (uint32_t id : ids) EXPECT_NE(std::find(got, got + 5, id), got + 5) << id;

    // Nothing changed yet; then every document changed, and the changed count is cut.
    ASSERT_EQ(IMPL_GetDirtyDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 0);
    for (uint32_t id : ids) {
        uint32_t doc = 0;
        // The modified flag belongs to the document and not to the window, so each window id is
        // first turned into its document's id.
        ASSERT_EQ(IMPL_GetDocumentID(id, &doc), 0);
        DOC_Set(OBJ_GetObjectFromIDTrace(doc, VX_HERE), DOC_SET_MODIFIED, 0, 0);
    }
    // Five documents are changed but the count is 2, the capacity passed in. Unlike the full list,
    // this call doesn't tell how many were left out.
    ASSERT_EQ(IMPL_GetDirtyDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(ApiDocwins, HandlesIdsDocumentsAndViews) {
    const std::vector<uint32_t> ids = OpenWindows(2);
    VXHANDLE h = 0;
    ASSERT_EQ(IMPL_GetHWndFromDocwinID(ids[1], &h), 0);
    EXPECT_EQ(win::GetClassName(h), VIW_VIEW_CLASS);
    uint32_t back = 0;
    ASSERT_EQ(IMPL_GetDocwinIDFromHWnd(h, &back), 0);
    EXPECT_EQ(back, ids[1]);
    // The frame is a live window but not a document window, so a valid handle alone is not enough.
    EXPECT_EQ(IMPL_GetDocwinIDFromHWnd(frame_, &back), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_GetHWndFromDocwinID(12345678, &h), VN_ERR_INVALID_DOCWIN);
    ASSERT_EQ(IMPL_GetFrameHWnd(&h), 0);
    EXPECT_EQ(h, frame_);

    uint32_t doc = 0;
    // A null output pointer is refused even for a good id. The next check gives
    // VN_ERR_INVALID_OBJECT for an unknown id, where the handle lookup above gives
    // VN_ERR_INVALID_DOCWIN; callers must not expect one code from both.
    EXPECT_EQ(IMPL_GetDocumentID(ids[0], nullptr), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetDocumentID(12345678, &doc), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GetDocumentID(ids[0], &doc), 0);
    OBJ_Object* root = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    ASSERT_NE(root, nullptr);
    // An object that is its own root shows that the document id names the top of its tree.
    EXPECT_EQ(OBJ_GetRootTrace(root, VX_HERE), root);

    // The window check: -1 accepts anything, the window must show the object otherwise.
    OBJ_Object* other = OBJ_GetObjectFromIDTrace(ids[1], VX_HERE);
    EXPECT_EQ(API_CheckDocwinShows(uint32_t(-1), other), 0);
    EXPECT_EQ(API_CheckDocwinShows(ids[0], root), 0);
    // Each window was opened on its own file, so the root that passes for ids[0] is refused for
    // ids[1].
    EXPECT_EQ(API_CheckDocwinShows(ids[1], root), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* target = nullptr;
    EXPECT_EQ(API_CheckTargetObject(ids[0], &target), 0);
    EXPECT_NE(target, nullptr);
    EXPECT_EQ(API_CheckTargetObject(ids[0] + 1000000, &target), VN_ERR_INVALID_OBJECT);

    // A view count only, then the windows showing the document.
    int16_t views = 0;
    uint32_t got[2] = {};
    // Capacity 0 asks for the number alone: views is filled while got keeps its zeros.
    ASSERT_EQ(IMPL_GetDocumentViewDocwins(ids[0], 0, &views, got), 0);
    EXPECT_GE(views, 1);
    EXPECT_EQ(got[0], 0u);
    ASSERT_EQ(IMPL_GetDocumentViewDocwins(ids[0], 2, &views, got), 0);
    EXPECT_EQ(got[0], ids[0]);
}

TEST_F(ApiDocwins, ActionThreeActivatesTheNextChild) {
    const std::vector<uint32_t> ids = OpenWindows(3);
    uint32_t now = 0;
    ASSERT_EQ(IMPL_SetActiveDocumentWindow(ids[0], 0, &now), 0);
    EXPECT_EQ(now, ids[0]);
    EXPECT_EQ(Active(), ids[0]);
    VXHANDLE first = 0;
    IMPL_GetHWndFromDocwinID(ids[0], &first);
    // Asks the MDI client itself which child is active. Despite its name, the variable holds the
    // current child, and matching it with ids[0] fixes the starting point before the move.
    const auto next = VXHANDLE(win::SendMessage(client_, win::WM_MDIGETACTIVE, 0, 0));
    ASSERT_EQ(next, first);
    // now is filled before the posted move is delivered, so it still names ids[0]. The new active
    // window can be read only after PumpMessages.
    ASSERT_EQ(IMPL_SetActiveDocumentWindow(ids[0], 3, &now), 0);
    EXPECT_EQ(now, ids[0]) << "the move on is posted";
    win::PumpMessages();
    EXPECT_NE(Active(), ids[0]);
    // Without this check, a frame left with no active child would also pass as "not ids[0]".
    EXPECT_NE(Active(), 0u);
    // Another action: activated, then refused.
    EXPECT_EQ(IMPL_SetActiveDocumentWindow(ids[2], 4, &now), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(now, ids[2]);
    EXPECT_EQ(IMPL_SetActiveDocumentWindow(999999, 0, &now), VN_ERR_INVALID_DOCWIN);
}

TEST_F(ApiDocwins, ModalBoxHoldsClosingBeforeTheIdIsLookedAt) {
    const std::vector<uint32_t> ids = OpenWindows(2);
    DuringModalBox(frame_, [&] {
        // The same unknown id gives busy here and VN_ERR_INVALID_DOCWIN once the box is gone,
        // which shows that the modal state is tested first.
        EXPECT_EQ(IMPL_CloseDocumentWindow(999999, 0), VN_ERR_SYSTEM_BUSY);
        EXPECT_EQ(IMPL_CloseDocumentWindow(ids[0], 0), VN_ERR_SYSTEM_BUSY);
        // The two calls that act on all windows answer VN_ERR_FAILURE under the box, not the busy
        // code that closing a single window gives.
        EXPECT_EQ(IMPL_CloseAllDocumentWindows(0), VN_ERR_FAILURE);
        EXPECT_EQ(IMPL_FlushWorklist(0), VN_ERR_FAILURE);
    });
    int16_t count = 0;
    uint32_t got[2];
    ASSERT_EQ(IMPL_GetDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 2) << "nothing closed under the box";
    EXPECT_EQ(IMPL_CloseDocumentWindow(999999, 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_CloseDocumentWindow(ids[0], 0), 0);
    // The queue is emptied before the list is read again, so the count reflects the finished
    // close.
    win::PumpMessages();
    ASSERT_EQ(IMPL_GetDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(got[0], ids[1]);
    EXPECT_EQ(IMPL_CloseAllDocumentWindows(2), VN_ERR_INVALID_PARAMETER_1);
    EXPECT_EQ(IMPL_CloseAllDocumentWindows(0), 0);
    win::PumpMessages();
    ASSERT_EQ(IMPL_GetDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(ApiDocwins, CloseWithTheSaveCheckAsksTheWindow) {
    const std::vector<uint32_t> ids = OpenWindows(2);
    ASSERT_EQ(IMPL_CloseDocumentWindow(ids[1], 1), 0);
    win::PumpMessages();
    int16_t count = 0;
    uint32_t got[2] = {};
    ASSERT_EQ(IMPL_GetDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 1) << "an unchanged document closes without a question";
    EXPECT_EQ(got[0], ids[0]);
    // Flushing closes the window that is still open as well as emptying the workspace, so no
    // separate close is needed before it.
    EXPECT_EQ(IMPL_FlushWorklist(0), 0);
    ASSERT_EQ(IMPL_GetDocumentWindows(2, &count, got), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), 0) << "the workspace is emptied";
}

TEST_F(ApiDocwins, MoveAndShowCheckTheirRanges) {
    const uint32_t id = OpenWindows(1)[0];
    VXHANDLE h = 0;
    ASSERT_EQ(IMPL_GetHWndFromDocwinID(id, &h), 0);
    // Width and height are checked separately: 99 is refused in either place although the other
    // value, 300, is acceptable.
    EXPECT_EQ(IMPL_MoveDocumentWindow(id, 10, 10, 99, 300), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_MoveDocumentWindow(id, 10, 10, 300, 99), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_MoveDocumentWindow(999999, 10, 10, 300, 300), VN_ERR_INVALID_DOCWIN);
    ASSERT_EQ(IMPL_MoveDocumentWindow(id, 20, 30, 400, 300), 0);
    win::Rect r{}, c{};
    win::GetWindowRect(h, &r);
    win::GetWindowRect(client_, &c);
    // GetWindowRect gives screen coordinates while the move is relative to the MDI client, so the
    // client's origin is subtracted before comparing with 20 and 30.
    EXPECT_EQ(r.left - c.left, 20);
    EXPECT_EQ(r.top - c.top, 30);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);

    // 11 and -1 lie just outside the accepted show codes; 0 and 10, the two ends, are both used
    // below.
    EXPECT_EQ(IMPL_ShowDocumentWindow(id, 11), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ShowDocumentWindow(id, -1), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_ShowDocumentWindow(id, 10), 0);
    win::PumpMessages();
    EXPECT_FALSE(win::IsIconic(h));
    EXPECT_FALSE(win::IsZoomed(h));
    win::GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 400) << "10 leaves a normal window as it is";
    // The codes match the Win32 show commands: 6 minimises, 0 hides and 5 shows.
    ASSERT_EQ(IMPL_ShowDocumentWindow(id, 6), 0);
    EXPECT_TRUE(win::IsIconic(h));
    ASSERT_EQ(IMPL_ShowDocumentWindow(id, 10), 0);
    win::PumpMessages();
    EXPECT_FALSE(win::IsIconic(h)) << "10 restores a minimised window";
    ASSERT_EQ(IMPL_ShowDocumentWindow(id, 0), 0);
    EXPECT_FALSE(win::IsWindowVisible(h));
    ASSERT_EQ(IMPL_ShowDocumentWindow(id, 5), 0);
    EXPECT_TRUE(win::IsWindowVisible(h));
}

// A frame without an MDI client can make no window: the open fails, with no count and nothing
// left in the workspace's hands, where it used to answer 0 with no window.
TEST_F(ApiDocwins, NoWindowMadeIsAFailure) {
    win::HWND bare = win::CreateWindow("VxTestFrame", "bare", 0, 0, win::Rect{0, 0, 400, 300}, true);
    ASSERT_TRUE(bare);
    COM_SetFrameWnd(bare);
    // Starts at 9 so that the 0 expected below must have been written by the failing call.
    int16_t count = 9;
    uint32_t id = 0;
    // Any negative code will do. The check is EXPECT so that a failure still reaches the lines
    // that put the real frame back.
    EXPECT_LT(IMPL_OpenDocumentWindow(0, Page("bare").c_str(), 1, &count, &id), 0);
    EXPECT_EQ(count, 0);
    // The real frame is set again before the bare one is destroyed, so the engine is not left with
    // a dead handle. The open that follows shows the engine works again.
    COM_SetFrameWnd(frame_);
    win::DestroyWindow(bare);
    EXPECT_EQ(OpenWindows(1).size(), 1u);
}

TEST_F(ApiDocwins, OpenChecksLocationAndNameFirst) {
    int16_t count = 9;
    uint32_t id = 0;
    // Both the location and the name are bad here. The answer names the location, so that is
    // checked first.
    EXPECT_EQ(IMPL_OpenDocumentWindow(5, "", 1, &count, &id), VN_ERR_INVALID_LOCATION);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(IMPL_OpenDocumentWindow(0, (dir_ + "/none.tif").c_str(), 1, &count, &id), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_OpenDocumentWindow(0, "", 1, &count, &id), VN_ERR_INVALID_FILENAME);
    // No document-management plug-in: nothing to connect to, whatever the id.
    id = 7;
    EXPECT_EQ(IMPL_OpenODMADocument("DOCS-1234", &id), VN_ERR_CANT_CONNECT);
    EXPECT_EQ(IMPL_OpenODMADocument(nullptr, &id), VN_ERR_CANT_CONNECT);
    EXPECT_EQ(id, 7u);
    // A window beyond maxDocwins stays open: with 0 the file opens and no id comes back.
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, Page("zero").c_str(), 0, &count, &id), 0);
    EXPECT_EQ(count, 0);
    uint32_t got[1];
    ASSERT_EQ(IMPL_GetDocumentWindows(1, &count, got), 0);
    // The single window is the one opened with maxDocwins 0, which also shows that the refused
    // opens above left none behind.
    EXPECT_EQ(count, 1);
}

std::string g_resolved;  // what the test resolver answers; empty: it fails with 7

// A resolver's location: the placeholder is resolved into the file, or the resolver's answer
// comes back in the first id with -112.
TEST_F(ApiDocwins, OpenAtAResolverLocationOpensTheResolvedFile) {
    // The engine table is shared beyond this test, so a copy is kept and set again at the end;
    // only the resolver entry is replaced.
    const vx::later::EngineApi kept = vx::later::Get().api;
    vx::later::EngineApi api = kept;
    api.queryResolveName = [](int32_t, OBJ_Object*, const char*, char* result) {
        if (g_resolved.empty()) return 7;
        // At most 516 bytes are written, terminator included, so a longer answer would be cut.
        snprintf(result, 516, "%s", g_resolved.c_str());
        return 0;
    };
    vx::later::Set(api);
    uint16_t location = 0;
    ASSERT_EQ(IMPL_AllocateLocationID(&location), 0);
    const std::string file = Page("resolved");
    // Swaps the last slash for a backslash, so "dir/a.tif" becomes "dir\a.tif". The open then
    // succeeds only if a resolved name with mixed separators is accepted.
    g_resolved = file.substr(0, file.rfind('/')) + "\\" + file.substr(file.rfind('/') + 1);
    int16_t count = 0;
    uint32_t ids[2] = {};
    EXPECT_EQ(IMPL_OpenDocumentWindow(int16_t(location), "symbolic-name", 2, &count, ids), 0);
    EXPECT_EQ(count, 1);
    uint32_t active = 0;
    ASSERT_EQ(IMPL_GetActiveDocumentWindow(&active), 0);
    EXPECT_EQ(active, ids[0]);
    g_resolved.clear();
    // The resolver now returns 7, and that 7 replaces the window id left in ids[0] by the first
    // open. After -112 the first element is therefore an error code and not a window, as the count
    // of 0 confirms.
    EXPECT_EQ(IMPL_OpenDocumentWindow(int16_t(location), "symbolic-name", 2, &count, ids), -112);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids[0], 7u);
    char text[64] = {};
    IMPL_GetErrorMessage(-112, int32_t(sizeof text), text);
    EXPECT_STREQ(text, "Failure.");
    IMPL_FreeLocationID(location);
    vx::later::Set(kept);
}

TEST_F(ApiDocwins, CreateGivesAnEmptyPageItsTitle) {
    uint32_t id = 0;
    ASSERT_EQ(IMPL_CreateDocumentWindow("Fresh", &id), 0);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id, VX_HERE);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    ASSERT_NE(page, nullptr);
    // The title is read from the page inside the new window and not from the window object.
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(page, DOC_PROP_NAME)), "Fresh");
    EXPECT_EQ(IMPL_UpdateThumbnailWin(id), 0);
    EXPECT_EQ(IMPL_UpdateThumbnailWin(999999), VN_ERR_INVALID_OBJECT);
}

TEST_F(ApiDocwins, DebugInfoWritesTheDocumentReport) {
    const uint32_t id = OpenWindows(1)[0];
    const std::string report = dir_ + "/dump.txt";
    EXPECT_EQ(IMPL_DocumentDebugInfo(id, "", 0), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(IMPL_DocumentDebugInfo(999999, report.c_str(), 0), VN_ERR_INVALID_DOCWIN);
    ASSERT_EQ(IMPL_DocumentDebugInfo(id, report.c_str(), 0), 0);
    // The size of one report is the yardstick for the next two runs. The final equality relies on
    // an unchanged document giving a report of the same length each time.
    const auto once = std::filesystem::file_size(report);
    EXPECT_GT(once, 0u);
    ASSERT_EQ(IMPL_DocumentDebugInfo(id, report.c_str(), 0x8000), 0);
    EXPECT_GT(std::filesystem::file_size(report), once) << "bit 15 appends";
    ASSERT_EQ(IMPL_DocumentDebugInfo(id, report.c_str(), 0), 0);
    EXPECT_EQ(std::filesystem::file_size(report), once) << "without it the file is replaced";
}

TEST_F(ApiDocwins, MultiPageOpensTheFirst199Names) {
    const std::string tif = Page("one");
    EXPECT_EQ(IMPL_OpenMultiPageDocument(nullptr, ""), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(IMPL_OpenMultiPageDocument(nullptr, nullptr), VN_ERR_INVALID_FILENAME);
    std::string buffer;
    // Each name ends in a null and one more null ends the list. The same file is named 250 times;
    // repeats are not merged, and the 51 names past 199 are dropped while the call still returns
    // 0.
    for (int i = 0; i < 250; i++) buffer += tif + '\0';
    buffer += '\0';
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenMultiPageDocument(&id, buffer.data()), 0);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_GetDocumentID(id, &doc), 0);
    OBJ_Object* root = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    EXPECT_EQ(int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0)), 199);
}

TEST_F(ApiDocwins, ReplaceLoadsAnotherFileIntoTheSameWindow) {
    const uint32_t id = OpenWindows(1)[0];
    uint32_t before = 0, after = 0, same = 0;
    IMPL_GetDocumentID(id, &before);
    // The file exists, so it is the 1 that is refused; the same call with 0 succeeds below.
    EXPECT_EQ(IMPL_ReplaceDocument(id, 0, 1, Page("b").c_str(), &same), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ReplaceDocument(id, 0, 0, (dir_ + "/none.tif").c_str(), &same), VN_ERR_FILE_NO_EXIST);
    ASSERT_EQ(IMPL_ReplaceDocument(id, 0, 0, Page("b").c_str(), &same), 0);
    EXPECT_EQ(same, id);
    IMPL_GetDocumentID(id, &after);
    // The window keeps its id but the document gets a new one, so a document id fetched before the
    // replacement must be fetched again.
    EXPECT_NE(after, before);
}

} // namespace

namespace {

TEST_F(ApiDocwins, ViewRotationScrollBarsAndSecondViews) {
    const std::vector<uint32_t> ids = OpenWindows(2);
    EXPECT_EQ(IMPL_SetViewRotate(ids[0], 0, 7), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetViewRotate(999999, 0, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SetViewRotate(ids[0], ids[1], 1), VN_ERR_INVALID_PAGE) << "a window is no page";
    // Codes 0 to 6 are the whole accepted range, with 7 refused above. Page 0 is accepted where a
    // page id could stand.
    for (int32_t code = 0; code <= 6; code++) EXPECT_EQ(IMPL_SetViewRotate(ids[0], 0, code), 0) << code;

    for (int32_t bad : {4, -1}) EXPECT_EQ(IMPL_SetDocumentScrollBars(ids[0], bad), VN_ERR_INVALID_PARAMETERS) << bad;
    EXPECT_EQ(IMPL_SetDocumentScrollBars(999999, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SetPageScrollBars(ids[0], 0, 4), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ChangeDetailLevel(ids[0], 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ChangeDetailLevel(999999, 6), VN_ERR_INVALID_PARAMETERS) << "the level is looked at first";
    // Level 2 passes the range check, so the refusal comes from the document's format.
    EXPECT_EQ(IMPL_ChangeDetailLevel(ids[0], 2), VN_ERR_INVALID_FORMAT) << "a TIFF has no levels of detail";

    // The target must be another existing window: the source itself and 0 are both refused. In the
    // third call the target is good, and the 2 is what fails.
    EXPECT_EQ(IMPL_NewExternalView(ids[0], 0, ids[0], 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_NewExternalView(ids[0], 0, 0, 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_NewExternalView(ids[0], 2, ids[1], 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_NewView(ids[0], 2, nullptr), VN_ERR_INVALID_PARAMETERS);
    uint32_t fresh = 0;
    ASSERT_EQ(IMPL_NewView(ids[0], 0, &fresh), 0);
    EXPECT_NE(fresh, 0u);
    EXPECT_NE(fresh, ids[0]);
    int16_t views = 0;
    // With capacity 0 the array may be null, since no ids are copied.
    ASSERT_EQ(IMPL_GetDocumentViewDocwins(ids[0], 0, &views, nullptr), 0);
    EXPECT_GE(views, 2) << "the second window holds the document too";
}

} // namespace

namespace {

// A window's surface as a PGM (black 0, white 255, anything else 128).
void WritePgm(const viwtest::Pixels& p, const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT leaves only this helper; the calling test goes on after a failed open.
    ASSERT_NE(f, nullptr);
    fprintf(f, "P5\n%d %d\n255\n", p.w, p.h);
    // The header promises w times h bytes, one per pixel, so ink must hold exactly that many for
    // the image to be readable. Binary mode keeps the bytes from being translated.
    for (uint8_t v : p.ink) fputc(v == 0 ? 0 : v == 1 ? 255 : 128, f);
    fclose(f);
}

TEST_F(ApiDocwins, AQuarterTurnPaintsTheUnturnedPaintRotated) {
    if (!rastertest::Have("/usr/bin/compare")) GTEST_SKIP() << "ImageMagick compare missing";
    // A square page in a square window, fitted: the turned view is the same picture turned.
    const std::string tif = dir_ + "/square.tif";
    // Two bars share a corner and have unequal lengths, about 600 and 400 pixels. No turn or
    // mirror image of the shape matches another, so a wrong direction can't pass.
    rastertest::Run({"convert", "-size", "800x800", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 700,160",
                     "-draw", "rectangle 100,100 160,500", "-monochrome", "-density", "100", "-compress", "Group4", tif});
    int16_t count = 0;
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id, VX_HERE);
    const VXHANDLE w = WindowOf(docwin);
    ClientSize(w, 400, 400);
    win::InvalidateRect(w, nullptr, false);
    // Painting happens while messages are pumped, so the pixels must be read after this and not
    // straight after the invalidation.
    win::PumpMessages();
    const viwtest::Pixels before = viwtest::WindowPixels(w);
    ASSERT_EQ(IMPL_SetViewRotate(id, 0, 1), 0);
    win::InvalidateRect(w, nullptr, false);
    win::PumpMessages();
    const viwtest::Pixels after = viwtest::WindowPixels(w);
    ASSERT_EQ(before.w, 400);
    // Guards the comparison below: a rotation that changed nothing is reported here as such.
    ASSERT_FALSE(before == after) << "the view turned";
    const std::string a = dir_ + "/before.pgm", b = dir_ + "/after.pgm", turned = dir_ + "/turned.pgm";
    WritePgm(before, a);
    WritePgm(after, b);
    // Inside the page's outline, which the views draw apart from the page's content.
    const std::string inner = dir_ + "/inner.pgm";
    // Code 1 is expected to match a 270 degree clockwise turn, that is, a quarter turn
    // anticlockwise. The crop drops 3 pixels on each side, 3 + 394 + 3 = 400, and +repage clears
    // the crop offset so both images line up.
    ASSERT_EQ(rastertest::Run({"convert", a, "-rotate", "270", "-crop", "394x394+3+3", "+repage", turned}), 0);
    ASSERT_EQ(rastertest::Run({"convert", b, "-crop", "394x394+3+3", "+repage", inner}), 0);
    const std::string metric = dir_ + "/metric.txt";
    // compare writes the metric on its error output.
    rastertest::Run({"sh", "-c", "compare -metric AE '" + turned + "' '" + inner + "' null: 2>'" + metric + "'"});
    std::ifstream in(metric);
    // Stays empty if the file can't be read, so a compare that never ran fails the check for "0".
    std::string ae;
    in >> ae;
    EXPECT_EQ(ae, "0") << "pixels that differ";
}

} // namespace
