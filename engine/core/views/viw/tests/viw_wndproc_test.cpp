// The window procedure: close checks with a client's veto and a save that fails, system
// commands during a mode, the key-state word, the wheel's notches and dropped files.
#include "viw_fixture.h"
#include "platform/flr/flr_internal.h"
#include "platform/msg_internal.h"
#include "os/menu.h"
#include "os/resource.h"
#include "os/text.h"
#include "viw_marktool.h"
#include "vx/viw_floating.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <regex>
#include <tuple>

namespace {

using namespace viwtest;

// ShowPage puts a file on screen and LetGo hands its lifetime to the window. The tests build on
// these two and on the state inherited from ViewWindowTest, such as dir_, held_ and frame_.
class WndProcTest : public ViewWindowTest {
protected:
    // The page comes back through the out parameter and the window as the result. Null means that
    // either the open or the window failed, so callers need to check only the result. The client
    // area is set to 800 by 600 and the queue is pumped before returning, so points such as (400,
    // 300) lie inside the window and the paints are done.
    OBJ_Object* ShowPage(const std::string& name, OBJ_Object** page) {
        std::filesystem::create_directories(dir_);
        *page = Open(FaxPage(dir_, name));
        if (!*page) return nullptr;
        OBJ_Object* docwin = NewWindow(*page);
        if (docwin) {
            ClientSize(WindowOf(docwin), 800, 600);
            win::PumpMessages();
        }
        return docwin;
    }
    // The window holds the document alone.
    void LetGo(OBJ_Object* page) {
        // The pointer leaves held_ before the reference is dropped, so no later walk over held_
        // can meet an object this test has given up. Afterwards the page lives only as long as
        // something else, here the window, refers to it.
        held_.erase(std::remove(held_.begin(), held_.end(), page), held_.end());
        OBJ_DestroyObjectTrace(page, VX_HERE);
    }
};

// Both values are read from g_record at the moment of the call, so a test can change the client's
// mind between two closes without installing the callback again.
int32_t Veto(OBJ_Object*, int32_t* answer) {
    *answer = g_record.closeAnswer;
    return g_record.closeResult;
}
int32_t FailedSave(OBJ_Object*, OBJ_Object*, int32_t, int32_t) {
    g_record.saves++;
    return g_record.saveResult;
}

TEST_F(WndProcTest, CloseChecks) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    // A document of pages, and a file of one page, which opens as a page alone: either file
    // can be saved, so a change is saved before the window closes.
    std::filesystem::create_directories(dir_);
    ListWritableFormats();
    struct File {
        std::string path;
        int32_t type;
    };
    // Both files are written while the braced list is built, before the first round starts.
    for (const File& f : {File{ThreePages(dir_, "close"), OBJ_TYPE_DOCUMENT}, File{FaxPage(dir_, "single"), OBJ_TYPE_PAGE}}) {
        SCOPED_TRACE(f.path);
        // The first round ends with saveResult at 0 and saves above 0. Without a fresh record the
        // second file would start with a save that succeeds and a count that already passes.
        g_record = Record{};
        OBJ_Object* page = Open(f.path);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(OBJ_GetTypeTrace(page, VX_HERE), f.type);
        // The window shows a page, never the document itself, so for a document the page to
        // compare with property 107 is its first child.
        OBJ_Object* shown = f.type == OBJ_TYPE_PAGE ? page : OBJ_GetFirstChildTrace(page, VX_HERE);
        OBJ_Object* docwin = NewWindow(page);
        ASSERT_NE(docwin, nullptr);
        win::PumpMessages();
        const VXHANDLE window = WindowOf(docwin);
        vx::later::EngineApi api{};
        api.queryCloseDocwin = Veto;
        vx::later::Set(api);
        vx::views::SetSaveServices({FailedSave});

        // A callback result of 0 with the answer 0 is the veto; the answer 1 lets the close go on
        // to the save. WM_CLOSE returns 1 after a veto and 0 after a failed save, so the two
        // refusals can be told apart.
        g_record.closeResult = 0, g_record.closeAnswer = 0;
        EXPECT_EQ(win::SendMessage(window, win::WM_CLOSE, 0, 0), 1);
        EXPECT_TRUE(win::IsWindow(window)) << "the client vetoed";
        g_record.closeResult = 0, g_record.closeAnswer = 1;

        // Changed, and the save fails: window and document stay.
        LetGo(page);
        // The test's own reference is gone here, but the window still holds the document, which is
        // why page may still be used. This holds only until the window closes at the end of the
        // round.
        DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
        ASSERT_NE(DOC_Validate(page, 7, 0, 0), 0);
        MSG_ChangeMode(MSG_MODE_QUIET);
        EXPECT_EQ(win::SendMessage(window, win::WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(win::IsWindow(window));
        // A refused close must not have taken the page off the window on its way to the save.
        EXPECT_EQ(VIW_GetProperty(docwin, 107), VXLPARAM(shown));
        // Zero is the answer that refuses the end of the session, so a change that cannot be saved
        // holds that up too.
        EXPECT_EQ(win::SendMessage(window, 0x0011 /* WM_QUERYENDSESSION */, 0, 0), 0);
        // Both the close and the end-of-session query may reach the save, so only a lower bound is
        // checked.
        EXPECT_GE(g_record.saves, 1);

        // The save succeeds: the window closes.
        g_record.saveResult = 0;
        // Only saveResult has changed since the refused close, so the window going now can be put
        // down to the save. The queue is pumped before the handle is tested.
        win::SendMessage(window, win::WM_CLOSE, 0, 0);
        win::PumpMessages();
        EXPECT_FALSE(win::IsWindow(window));
    }
}

TEST_F(WndProcTest, UnchangedDocumentCloses) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("unchanged", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    LetGo(page);
    win::SendMessage(window, win::WM_CLOSE, 0, 0);
    win::PumpMessages();
    EXPECT_FALSE(win::IsWindow(window));
    // LetGo left the window with the last reference to the page, so closing must release the page
    // along with the window. A count above baseline_ means that something still holds an object.
    EXPECT_EQ(HeldObjects(), baseline_);
}

TEST_F(WndProcTest, SystemCommandsModesAndKeyState) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("syscmd", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    // Property 120 is the window's mode word; writing 0 to it further down ends the crop.
    VIW_SetProperty(docwin, 120, VIW_MODE_CROP);
    EXPECT_EQ(win::SendMessage(window, win::WM_SYSCOMMAND, win::SC_MOVE, 0), 0);
    win::SendMessage(window, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    EXPECT_FALSE(win::IsZoomed(window)) << "no system command during a crop";
    VIW_SetProperty(docwin, 120, 0);
    // The mask becomes 0xFFEF: bit 0x10 stands for maximise and the other commands stay allowed.
    // The crop mode is already off, so the refusal that follows can come only from the mask.
    win::SendMessage(window, VIW_PRIVATE_MESSAGE, VIW_CODE_SYSTEM_MENU, 0xFFFF & ~0x10);
    win::SendMessage(window, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    EXPECT_FALSE(win::IsZoomed(window)) << "the mask refuses maximise";
    // The same command is sent again under the full mask. Its success shows that the window could
    // be maximised all along and that the two refusals were real.
    win::SendMessage(window, VIW_PRIVATE_MESSAGE, VIW_CODE_SYSTEM_MENU, 0xFFFF);
    win::SendMessage(window, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    EXPECT_TRUE(win::IsZoomed(window));

    // The key-state word of a press reaches the edit tool's message: left 1, shift 2, right 4,
    // middle 8, control 16.
    MarkToolBinder tool;
    // With no bound tool nothing would be recorded, and the checks on g_tool below would fail for
    // the wrong reason.
    ASSERT_TRUE(tool.Bound());
    VIW_SetCurrentTool(docwin, 1235);
    OBJ_Object* shown = PageOf(docwin);
    // The tool works on a layer, so the page's first child is made the active edit layer before
    // the edit mode is switched on.
    ISL_SetViewProperty(docwin, shown, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(OBJ_GetFirstChildTrace(shown, VX_HERE)));
    VIW_SetProperty(docwin, 120, VIW_MODE_EDIT_TOOL);
    // Choosing the tool and entering the mode may leave entries of their own. Clearing here makes
    // the two entries counted below the work of the two mouse messages.
    g_tool.messages.clear();
    // The point is packed with y in the high half and x in the low half, so (20 << 16) | 10 has to
    // reach the tool as x 10, y 20.
    win::SendMessage(window, win::WM_LBUTTONDOWN, win::MK_LBUTTON | win::MK_SHIFT | win::MK_MBUTTON, (20 << 16) | 10);
    win::SendMessage(window, win::WM_RBUTTONUP, win::MK_RBUTTON | win::MK_CONTROL, (40 << 16) | 30);
    ASSERT_EQ(g_tool.messages.size(), 2u);
    // An entry holds the message, a zero, the key word and then x and y. Left, shift and middle
    // give 1 + 2 + 8 = 11, and the right button with control gives 4 + 16 = 20 in the next entry.
    EXPECT_EQ(g_tool.messages[0], (std::array<int32_t, 5>{2025, 0, 1 | 2 | 8, 10, 20}));
    EXPECT_EQ(g_tool.messages[1], (std::array<int32_t, 5>{2030, 0, 4 | 16, 30, 40}));
    // The edit mode ends while the tool is still bound; the binder goes out of scope right after
    // this line.
    VIW_SetProperty(docwin, 120, 0);
}

TEST_F(WndProcTest, WheelScrollsPerWholeNotch) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("wheel", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    // One to one and some lines down, so that the page can go either way; a notch then shows
    // what three lines of the scroll bar show.
    VIW_ChangeScale(docwin, 0, 0, nullptr);
    // Pumping after each message lets the repaint finish, so that WindowPixels reads the new
    // position and not the one before it.
    auto send = [&](uint32_t message, uintptr_t wp) {
        win::SendMessage(window, message, wp, 0);
        win::PumpMessages();
    };
    auto lines = [&](int n, uint32_t code) {
        for (int i = 0; i < n; i++) send(win::WM_VSCROLL, code);
    };
    // Six lines down leave room for the three lines up that one notch covers, with three to spare
    // before the top of the page.
    lines(6, win::SB_LINEDOWN);
    const Pixels start = WindowPixels(window);
    lines(3, win::SB_LINEUP);
    const Pixels threeUp = WindowPixels(window);
    // If the page did not move, start and threeUp would be the same picture and every comparison
    // below would pass without proving anything.
    ASSERT_NE(threeUp, start) << "the page moved";
    lines(3, win::SB_LINEDOWN);
    ASSERT_EQ(WindowPixels(window), start);
    // The wheel's distance travels in the high word. A positive 120 is one notch up and must match
    // three SB_LINEUP steps exactly.
    send(win::WM_MOUSEWHEEL, uintptr_t(120) << 16);
    EXPECT_EQ(WindowPixels(window), threeUp);
    // The cast to uint16_t keeps -120 as 0xFF88 in the high word. Shifting the negative number
    // directly would spread its sign over the upper bits of a 64-bit value.
    send(win::WM_MOUSEWHEEL, uintptr_t(uint16_t(-120)) << 16);
    EXPECT_EQ(WindowPixels(window), start);
    // Quarter notches move nothing until they make a whole one.
    for (int i = 0; i < 3; i++) send(win::WM_MOUSEWHEEL, uintptr_t(30) << 16);
    // Three times 30 is 90, short of 120, so the page stays. The fourth message makes 120 and
    // moves it one full notch, which shows that the window carries the remainder from one message
    // to the next.
    EXPECT_EQ(WindowPixels(window), start);
    send(win::WM_MOUSEWHEEL, uintptr_t(30) << 16);
    EXPECT_EQ(WindowPixels(window), threeUp);
    // Every wheel message, a whole notch or not, moves the detail window to the pointer: it
    // then shows what it shows when the pointer itself moves there.
    ASSERT_EQ(DTL_DetailWin(frame_), 1);
    const VXHANDLE detailWindow = COM_GetDetailWnd();
    ASSERT_NE(detailWindow, VXHANDLE(0));
    ClientSize(detailWindow, 120, 90);
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = detailWindow;
    OBJ_Object* detail = COM_GetDocWinObject(&g);
    ASSERT_NE(detail, nullptr);
    // Property 151 names the detail window linked to this one. The link is made only if opening
    // the detail window has not made it already.
    if (VIW_GetProperty(docwin, 151) != VXLPARAM(detail)) ASSERT_EQ(VIW_LinkToDocwin(docwin, detail), 0);
    // Gives the detail window's picture after the pointer has moved to a client point. The move is
    // posted, so it goes through the queue as real mouse input does.
    auto pointer = [&](int32_t x, int32_t y) {
        win::PostMessage(window, win::WM_MOUSEMOVE, 0, VXLPARAM((y << 16) | x));
        win::PumpMessages();
        return WindowPixels(detailWindow);
    };
    const Pixels there = pointer(40, 30);
    const Pixels elsewhere = pointer(400, 300);
    ASSERT_NE(there, elsewhere) << "the detail window follows the pointer";
    const win::Rect area = win::ClientAreaOf(window);
    // A mouse move counts its point from the client corner, but the wheel message does not. The
    // client area's left and top are therefore added to make both mean the client point (40, 30).
    const VXLPARAM at = VXLPARAM(((area.top + 30) << 16) | (area.left + 40));
    auto wheel = [&](int16_t delta) {
        win::SendMessage(window, win::WM_MOUSEWHEEL, uintptr_t(uint16_t(delta)) << 16, at);
        win::PumpMessages();
        return WindowPixels(detailWindow);
    };
    // A quarter notch does not scroll, so the page is where it was when there was taken and the
    // two pictures can be compared directly.
    EXPECT_EQ(wheel(30), there);
    pointer(400, 300);
    // With the 30 left over from the last message this makes 150: one whole notch and 30 carried
    // on. The page has now scrolled, so there no longer fits and a new picture is needed.
    const Pixels afterNotch = wheel(120);
    // The pointer goes elsewhere first, so the next move has to bring the detail window back;
    // otherwise it could match merely by having stayed put.
    pointer(400, 300);
    EXPECT_EQ(pointer(40, 30), afterNotch);
    DTL_DetailWin(frame_);
}

TEST_F(WndProcTest, DroppedNamesReachTheImportWholeOrTheFrame) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    CFG_UIsetConfigure(74, 1);
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("drops", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    // A picture whose name has 300 characters, in a folder of its own: only the whole name
    // finds the file, which becomes a new layer of the page.
    std::string folder = dir_ + "/" + std::string(120, 'f');
    // The right side is worked out before the append, so the folder always ends up 251 characters
    // long: the old length, a slash, and 250 less the old length. dir_ must stay below 130
    // characters, or the unsigned subtraction wraps round.
    folder += "/" + std::string(250 - folder.size(), 'g');
    std::filesystem::create_directories(folder);
    // The 5 stands for the slash and ".tif". With a folder of 251 characters the name gets 300 -
    // 251 - 5 = 44 letters, and 251 + 1 + 44 + 4 = 300. Each part of the path stays short enough
    // for a file system; only the whole is long.
    const std::string path = FaxPage(folder, std::string(300 - folder.size() - 5, 'n'));
    ASSERT_EQ(path.size(), 300u);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Counts the page's direct children afresh on each call, so it can be used before and after a
    // drop.
    auto layers = [&] {
        size_t n = 0;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) ++n;
        return n;
    };
    const size_t before = layers();
    win::Rect r{};
    win::GetWindowRect(window, &r);
    const win::Rect area = win::ClientAreaOf(window);
    // The drop takes a screen point: the window's corner, plus the offset of its client area, plus
    // 50 each way.
    ASSERT_TRUE(win::input::DropFiles(r.left + area.left + 50, r.top + area.top + 50, {path}));
    win::PumpMessages();
    EXPECT_EQ(layers(), before + 1);
    EXPECT_TRUE(g_record.frameDrops.empty());
    // With these two settings on, the same drop at the same point goes to the frame, and the page
    // gains no second layer.
    CFG_UIsetConfigure(1039, 1);
    CFG_UIsetConfigure(79, 1);
    ASSERT_TRUE(win::input::DropFiles(r.left + area.left + 50, r.top + area.top + 50, {path}));
    win::PumpMessages();
    EXPECT_EQ(layers(), before + 1) << "the frame takes the second drop";
    // Comparing the whole vector checks both that the frame heard of one drop only and that all
    // 300 characters of the name arrived.
    EXPECT_EQ(g_record.frameDrops, std::vector<std::string>{path});
}

} // namespace

namespace {

using namespace viwtest;

TEST_F(WndProcTest, DoubleByteCharactersAndActivation) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* first = ShowPage("dbcs", &page);
    ASSERT_NE(first, nullptr);
    const VXHANDLE window = WindowOf(first);
    // An edit tool on the page's edit layer hears the characters the window takes.
    MarkToolBinder tool;
    ASSERT_TRUE(tool.Bound());
    OBJ_Object* shown = PageOf(first);
    VIW_SetCurrentTool(first, 1235);
    ISL_SetViewProperty(first, shown, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(OBJ_GetFirstChildTrace(shown, VX_HERE)));
    VIW_SetProperty(first, 120, VIW_MODE_EDIT_TOOL);
    g_tool.answer = 0;
    // Picks the 2035 messages out of everything the tool heard; the character is in the slot after
    // the message number.
    auto chars = [] {
        std::vector<int32_t> out;
        for (const auto& m : g_tool.messages)
            if (m[0] == 2035) out.push_back(m[1]);
        return out;
    };
    const uint32_t acp = os::text::GetACP();
    // Code page 932 is Shift-JIS, where 0x82 is a lead byte and 0x82 0xA0 is one character. The
    // old page is put back below before the result is checked, so a failed expectation does not
    // leave 932 set.
    ASSERT_TRUE(os::text::SetACP(932));
    // A lead byte takes its trail off the queue; a single byte reaches the character entry.
    win::PostMessage(window, win::WM_CHAR, 0xA0, 0);
    // SendMessage goes past the queue, so the trail byte had to be posted first: the handler for
    // the lead byte then finds it waiting. Sent the other way round, there would be nothing to
    // take.
    EXPECT_EQ(win::SendMessage(window, win::WM_CHAR, 0x82, 0), 0);
    win::Message m;
    // PM_NOREMOVE only looks. An empty queue proves that the window itself took the trail byte.
    EXPECT_FALSE(win::PeekMessage(&m, window, win::WM_CHAR, win::WM_CHAR, win::PM_NOREMOVE));
    win::SendMessage(window, win::WM_CHAR, 'a', 0);
    os::text::SetACP(acp);
    // Only the single byte may show up. Neither half of the pair may reach the tool as a character
    // of its own.
    EXPECT_EQ(chars(), std::vector<int32_t>{'a'});
    VIW_SetProperty(first, 120, 0);

    // A window that loses activation lets its floating windows go.
    // A window that gains it links the floating reference window.
    const auto* windows = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(windows, nullptr);
    // The defaults are copied and one field is changed, so the other window settings stay as they
    // were. The same copy, with the field back at 0, is written again at the end.
    CFG_InitialWindowSettings floating = *windows;
    floating.floatingReferenceWindow = 1;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &floating, 0);
    ASSERT_EQ(VIW_ReferenceWin(), 1) << "the floating reference window opens";
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = vx::views::FloatingReferenceWindow();
    OBJ_Object* ref = COM_GetDocWinObject(&g);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(VIW_LinkRefToDocwin(first), 0);
    EXPECT_EQ(VIW_GetProperty(first, 123), VXLPARAM(ref));
    // Taken while first holds the link, so this count includes the link's own reference. The two
    // counts below are measured against it.
    const int32_t held = OBJ_GetReferenceTrace(ref, VX_HERE);
    // Creating a window also activates it. This single step therefore takes activation from first
    // and gives it to second, and property 123 must move along.
    OBJ_Object* second = NewWindow(page);
    ASSERT_NE(second, nullptr);
    win::PumpMessages();
    EXPECT_EQ(VIW_GetProperty(first, 123), 0);
    EXPECT_EQ(VIW_GetProperty(second, 123), VXLPARAM(ref));
    // One reference was dropped and one taken, so the count is level. If the old window kept its
    // link, the count would be one higher.
    EXPECT_EQ(OBJ_GetReferenceTrace(ref, VX_HERE), held) << "the link moved";
    VIW_DetachFromDocwin(second, 1);
    // Detaching gives back exactly the reference that the link held.
    EXPECT_EQ(OBJ_GetReferenceTrace(ref, VX_HERE), held - 1);
    EXPECT_EQ(COM_GetActiveDocwin(), second);
    EXPECT_FALSE(vx::views::WindowState().allInactive);
    // The same call that opened the floating window closes it when it is already open, and its
    // handle then reads 0.
    ASSERT_EQ(VIW_ReferenceWin(), 1) << "and closes";
    EXPECT_EQ(vx::views::FloatingReferenceWindow(), VXHANDLE(0));
    floating.floatingReferenceWindow = 0;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &floating, 0);
}

} // namespace

namespace {

using namespace viwtest;

TEST_F(WndProcTest, SmallMessages) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("small", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    // While the frame is being resized the window answers the erase message with 0. The flag is
    // cleared straight afterwards so that it does not affect the messages below.
    VIW_SetFrameResizing(1);
    EXPECT_EQ(VIW_GetFrameResizing(), 1);
    EXPECT_EQ(win::SendMessage(window, win::WM_ERASEBKGND, 0, 0), 0);
    VIW_SetFrameResizing(0);
    win::MinMaxInfo mm;
    // The structure's address travels in the second parameter and the window fills it in place: no
    // window can be dragged smaller than 50 by 50.
    win::SendMessage(window, win::WM_GETMINMAXINFO, 0, intptr_t(&mm));
    EXPECT_EQ(mm.minTrackSize.x, 50);
    EXPECT_EQ(mm.minTrackSize.y, 50);
    // A page on its own is saved like a document; unchanged, closing asks nothing and
    // ending the session goes on.
    EXPECT_EQ(vx::views::QueryCloseDocwin(docwin), 4502);
    // The close check's own number is passed on as the answer. Being non-zero it lets the session
    // end, unlike the 0 that a failed save gives.
    EXPECT_EQ(win::SendMessage(window, 0x0011 /* WM_QUERYENDSESSION */, 0, 0), 4502);
    win::SendMessage(window, win::WM_KEYDOWN, win::VK_HOME, 0);
    EXPECT_EQ(vx::views::Docwin(docwin)->lastKey, win::VK_HOME);
    win::SendMessage(window, 0x0015 /* WM_SYSCOLORCHANGE */, 0, 0);
    EXPECT_EQ(VIW_GetProperty(docwin, 108), 1);
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    COM_EnableRefWnd(&g, 0);
    EXPECT_EQ(vx::views::Docwin(docwin)->referenceEnabled, 0) << "the common UI writes the window's record";
    EXPECT_EQ(VIW_UnbindDocFromDocwin(docwin), 4502);
    EXPECT_EQ(VIW_GetProperty(docwin, 107), VXLPARAM(page)) << "only a check-in unbinds";
}

// The OLE server and the document-management system as test libraries under their ids.
std::vector<std::string> g_calls;
int32_t g_embedded = 0;
// The digits are decimal. Recorded and expected strings are both built here, so they agree
// whatever the base.
std::string Hex(VXLPARAM v) { return std::to_string(uintptr_t(v)); }
extern "C" int32_t OleUp(VXHANDLE, const char*, int32_t) { return 1; }
extern "C" int32_t SeenUnlink(VXHANDLE w) { return g_calls.push_back("unlink " + Hex(VXLPARAM(w))), 0; }
extern "C" int32_t SeenMenus(VXHANDLE w) { return g_calls.push_back("menus " + Hex(VXLPARAM(w))), 0; }
extern "C" int32_t SeenAdvise(VXHANDLE w, int32_t code) {
    return g_calls.push_back("advise " + Hex(VXLPARAM(w)) + " " + std::to_string(code)), 0;
}
extern "C" int32_t SeenDrag(VXHANDLE w) { return g_calls.push_back("drag " + Hex(VXLPARAM(w))), 0; }
extern "C" int32_t Embedded(VXHANDLE) { return g_embedded; }
extern "C" int32_t SeenCloseDoc(VXHANDLE window) { return g_calls.push_back("closedoc " + Hex(VXLPARAM(window))), 0; }

TEST_F(WndProcTest, OleAndDocumentManagementHearOfTheWindow) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* doc = Open(ThreePages(dir_, "ole"));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    ClientSize(window, 800, 600);
    win::PumpMessages();
    RowBinder ole(19, "VX_oleview.dll",
                  {{"iOLE_Initialize", reinterpret_cast<void*>(&OleUp)},
                   {"iOLE_UnlinkWindow", reinterpret_cast<void*>(&SeenUnlink)},
                   {"iOLE_UpdateMenus", reinterpret_cast<void*>(&SeenMenus)},
                   {"iOLE_Advise", reinterpret_cast<void*>(&SeenAdvise)},
                   {"iOLE_InitiateDrag", reinterpret_cast<void*>(&SeenDrag)},
                   {"iOLE_IsEmbeddedObject", reinterpret_cast<void*>(&Embedded)}});
    RowBinder odma(16, "VX_odmaview.dll", {{"iODMA_CloseDoc", reinterpret_cast<void*>(&SeenCloseDoc)}});
    OLE_Initialize(0, "", 0);
    const std::string w = Hex(VXLPARAM(window));
    // Starting the server may already have recorded calls; they are dropped so that the lists
    // below begin with the resize.
    g_calls.clear();
    // The container hears of a resize and of a paint that rendered, not of a plain repaint.
    win::SendMessage(window, win::WM_SIZE, win::SIZE_RESTORED, (500 << 16) | 700);
    win::UpdateWindow(window);
    // The resize gives one advise and the paint that follows it gives another. This invalidate and
    // update paint again without rendering, so the list must stay at two entries.
    win::InvalidateRect(window, nullptr, false);
    win::UpdateWindow(window);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"advise " + w + " 4", "advise " + w + " 4"}));
    // An embedded object is never asked to save on close.
    const int32_t plain = vx::views::QueryCloseDocwin(docwin);
    // The answer without embedding must differ from 4503, or the check below could pass without
    // g_embedded having any effect.
    EXPECT_NE(plain, 4503);
    g_embedded = 1;
    EXPECT_EQ(vx::views::QueryCloseDocwin(docwin), 4503);
    g_embedded = 0;
    // Control and a press on the caption drag the document; without Control nothing starts.
    g_calls.clear();
    win::SendMessage(window, win::WM_NCLBUTTONDOWN, win::HTCAPTION, 0);
    // The caption message carries a hit-test code and no key flags, so Control has to be down in
    // the input state itself. It is released again before the checks.
    win::input::Key(win::VK_CONTROL, true);
    EXPECT_EQ(win::SendMessage(window, win::WM_NCLBUTTONDOWN, win::HTCAPTION, 0), 0);
    win::input::Key(win::VK_CONTROL, false);
    EXPECT_EQ(g_calls, std::vector<std::string>{"drag " + w});
    // The window goes: unlinked from the server, its managed document closed.
    auto* sys = const_cast<CFG_SystemSettings*>(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)));
    ASSERT_NE(sys, nullptr);
    const int32_t kept = sys->useOdma;
    sys->useOdma = 1;
    g_calls.clear();
    // The order is part of the check: the menus are cleared for window 0, the window is unlinked,
    // the menus are cleared once more, and only then is the managed document closed.
    win::SendMessage(client_, win::WM_MDIDESTROY, window, 0);
    sys->useOdma = kept;
    // Losing activation to no window clears the server's menus first.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"menus 0", "unlink " + w, "menus 0", "closedoc " + w}));
}

TEST_F(WndProcTest, PaintsAreTimedUnderTheFileName) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("timed", &page);
    ASSERT_NE(docwin, nullptr);
    const std::string log = folders_.dir() + "/timing.log";
    // The earlier login and its display state are dropped first, so that the next login writes to
    // this test's own file.
    MSG_Logout();
    vx::msg::ResetDisplay();
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    SEL_TIME_Init(SEL_TIME_PAINT);
    // The property is set to 1 before the invalidate; a system colour change leaves the same value
    // in it.
    VIW_SetProperty(docwin, 108, 1);
    win::InvalidateRect(WindowOf(docwin), nullptr, false);
    win::UpdateWindow(WindowOf(docwin));
    // Timing is switched off and the log is logged out before the file is read back.
    SEL_TIME_Init(0);
    MSG_Logout();
    // The test's own log goes with it: a later login names its own file again.
    vx::msg::ResetDisplay();
    MSG_ChangeMode(MSG_MODE_QUIET);
    std::ifstream in(log);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    // The line must carry the bare file name, timed.tif, without its folder, then the word Paint
    // and a number. The number itself depends on the machine, so any digits will do.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(TIMING ,\s*timed\.tif,\s*Paint,\s*\d+)"))) << text;
    EXPECT_EQ(text.find("still active"), std::string::npos) << text;
}

// The edit tools and the measurement window as stand-ins: the window's tool, each tool set,
// and the measurement window's remembered tool.
struct ToolSeen {
    int32_t current = 0, remembered = 0;
    std::vector<int32_t> set;
} g_tools;
int32_t ToolOf(OBJ_Object*) { return g_tools.current; }
// Besides recording the call this updates current, so a later question to ToolOf sees the tool
// just set, as it would with the real tools.
int32_t SetTool(OBJ_Object*, int32_t tool) {
    g_tools.set.push_back(tool);
    g_tools.current = tool;
    return 0;
}
// A non-zero first argument stores the tool; with 0 the call only asks. Both ways return what is
// remembered now.
int32_t MeasurementTool(int32_t set, int32_t tool) {
    if (set) g_tools.remembered = tool;
    return g_tools.remembered;
}

TEST_F(WndProcTest, ActivationGivesTheWindowItsToolBack) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("tools", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    vx::later::Views v{};
    v.currentTool = ToolOf;
    v.setDocwinTool = SetTool;
    vx::later::Set(v);
    vx::views::ViewServices svc{};
    svc.measurementTool = MeasurementTool;
    vx::views::SetViewServices(svc);
    auto* m = const_cast<CFG_MeasurementWindowSettings*>(
        static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0)));
    ASSERT_NE(m, nullptr);
    const int32_t keptTool = m->tool;
    // Only the fourth case falls back on this value, because there neither the window nor the
    // measurement window has a tool to offer.
    m->tool = 1401;
    win::RegisterClass("VxMeasure", nullptr);
    const VXHANDLE measure = win::CreateWindow("VxMeasure", "", 0, 0, win::Rect{0, 0, 100, 100});
    EDT_BuildArea* area = vx::views::Docwin(docwin)->buildArea;
    ASSERT_NE(area, nullptr);
    // The first three fields are the state before activation: whether a measurement window exists,
    // the window's tool and the remembered tool. The rest is expected afterwards. Each set list
    // starts with 0, so the tool is cleared before it is chosen; in the third case 0 and 1300 give
    // the calls 0, 1300.
    struct Case {
        bool measuring;
        int32_t tool, remembered;
        std::vector<int32_t> set;
        int32_t flag, rememberedAfter;
    } cases[] = {
        {false, 1250, 0, {0, 1250}, 0, 0},     // no measurement window: the tool comes back
        {true, 1250, 7, {0, 1250}, 1, 1250},   // shared with the measurement window
        {true, 0, 1300, {0, 1300}, 1, 1300},   // the measurement window's tool
        {true, 0, 0, {0, 1401}, 1, 0},         // else its settings' first word
        {true, 1078, 7, {0, 1078}, 0, 7},      // the copy tool stays the window's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        COM_SetMeasurementWnd(c.measuring ? measure : 0);
        // The flag would otherwise carry over: the last case expects 0 right after a case that
        // leaves 1.
        area->measurementMode = 0;
        g_tools = ToolSeen{};
        g_tools.current = c.tool, g_tools.remembered = c.remembered;
        // The first parameter is the window losing activation, here none, and the second the one
        // gaining it. Since the latter is the receiver itself, it takes the path for being
        // activated.
        win::SendMessage(window, win::WM_MDIACTIVATE, 0, VXLPARAM(window));
        EXPECT_EQ(g_tools.set, c.set);
        EXPECT_EQ(area->measurementMode, c.flag);
        EXPECT_EQ(g_tools.remembered, c.rememberedAfter);
    }
    // The common UI forgets the handle before the window is destroyed, so it never holds a dead
    // one.
    COM_SetMeasurementWnd(0);
    m->tool = keptTool;
    win::DestroyWindow(measure);
}

std::vector<std::pair<uint32_t, uintptr_t>> g_toolMessages;
// Only the private message is recorded, with its code; everything goes on to the default
// procedure. Both tool windows share this procedure and one list, which does not say which window
// heard a message.
intptr_t ToolWindowProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == VIW_PRIVATE_MESSAGE) g_toolMessages.emplace_back(m, wp);
    return win::DefWindowProc(w, m, wp, lp);
}

TEST_F(WndProcTest, TheLastWindowGoneTellsTheToolWindows) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    win::RegisterClass("VxToolSeen", ToolWindowProc);
    const VXHANDLE measure = win::CreateWindow("VxToolSeen", "", 0, 0, win::Rect{0, 0, 100, 100});
    const VXHANDLE section = win::CreateWindow("VxToolSeen", "", 0, 0, win::Rect{0, 0, 100, 100});
    COM_SetMeasurementWnd(measure);
    COM_SetCrosSectionWnd(section);
    OBJ_Object* page = nullptr;
    OBJ_Object* first = ShowPage("last", &page);
    ASSERT_NE(first, nullptr);
    OBJ_Object* second = NewWindow(page);
    ASSERT_NE(second, nullptr);
    win::PumpMessages();
    // Opening the windows may have sent notices too. From here on only the two closings can add to
    // the list.
    g_toolMessages.clear();
    win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(second), 0);
    win::PumpMessages();
    EXPECT_TRUE(g_toolMessages.empty()) << "a window is left";
    win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(first), 0);
    win::PumpMessages();
    using Seen = std::vector<std::pair<uint32_t, uintptr_t>>;
    // Two equal entries are expected, one for each tool window registered above, and only after
    // the second document window has gone.
    EXPECT_EQ(g_toolMessages, (Seen{{VIW_PRIVATE_MESSAGE, VIW_CODE_NO_DOCWIN}, {VIW_PRIVATE_MESSAGE, VIW_CODE_NO_DOCWIN}}));
    COM_SetMeasurementWnd(0);
    COM_SetCrosSectionWnd(0);
    win::DestroyWindow(measure);
    win::DestroyWindow(section);
}

TEST_F(WndProcTest, CursorsHelpAndTheSystemMenu) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = ShowPage("cursors", &page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    // Gives the resource id of the cursor now set, or 0 if there is none to describe.
    auto cursorId = [] {
        os::resource::Info info;
        return os::resource::Describe(os::resource::GetCursor(), &info) ? info.id : 0u;
    };
    // Layer and grid moves show the cross; every mode answers for itself.
    for (uint32_t bits : {0x4u, 0x8u}) {
        // The cursor is cleared in each round, so a cross found afterwards was set by this round's
        // message and not left by the one before.
        os::resource::SetCursor(0);
        VIW_SetProperty(docwin, 120, bits);
        EXPECT_EQ(win::SendMessage(window, win::WM_SETCURSOR, window, win::HTCLIENT), 0);
        EXPECT_EQ(cursorId(), uint32_t(os::resource::IDC_CROSS)) << bits;
    }
    VIW_SetProperty(docwin, 120, 0x2);
    EXPECT_EQ(win::SendMessage(window, win::WM_SETCURSOR, window, win::HTCLIENT), 0);
    VIW_SetProperty(docwin, 120, 0);
    // Context help: the frame answers with the query cursor, a click on the caption ends the mode.
    COM_SetHelpMode(1, 0);
    // Zero is the window's answer here, given even though the hit is on the caption and not in the
    // client area.
    EXPECT_EQ(win::SendMessage(window, win::WM_SETCURSOR, window, win::HTCAPTION), 0);
    EXPECT_EQ(win::SendMessage(window, win::WM_NCLBUTTONDOWN, win::HTCAPTION, 0), 0);
    EXPECT_EQ(COM_GetHelpMode(), 0);
    // The system menu greys what the mask forbids and what the window's state rules out.
    const os::menu::HMENU menu = os::menu::GetSystemMenu(window);
    ASSERT_NE(menu, os::menu::HMENU(0));
    // A command missing from greyed must be enabled, since the loop compares both ways. In the
    // second case 0xFFFF & ~0x22 is 0xFFDD, which forbids move and close; restore is grey there
    // only because the window is not maximised. In the last case the empty mask greys restore too,
    // although the window's state would allow it.
    struct Case {
        uint32_t mask;
        bool maximised;
        std::vector<uint32_t> greyed;
    } cases[] = {
        {0xFFFF, false, {win::SC_RESTORE}},
        {0xFFFF & ~0x22u, false, {win::SC_RESTORE, win::SC_MOVE, win::SC_CLOSE}},
        {0xFFFF, true, {win::SC_MOVE, win::SC_SIZE, win::SC_MAXIMIZE}},
        {0x0, true, {win::SC_RESTORE, win::SC_MOVE, win::SC_SIZE, win::SC_MINIMIZE, win::SC_MAXIMIZE, win::SC_CLOSE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " " << c.maximised);
        // The window's state and the mask must both be in place before the popup message, as the
        // greying is worked out when the menu is about to open.
        win::ShowWindow(window, c.maximised ? win::SW_MAXIMIZE : win::SW_RESTORE);
        win::SendMessage(window, VIW_PRIVATE_MESSAGE, VIW_CODE_SYSTEM_MENU, VXLPARAM(c.mask));
        // The 1 in the high word marks the popup as the system menu, as opposed to a menu of the
        // application.
        EXPECT_EQ(win::SendMessage(window, 0x0117 /* WM_INITMENUPOPUP */, VXWPARAM(menu), 1 << 16), 0);
        for (uint32_t command : {win::SC_RESTORE, win::SC_MOVE, win::SC_SIZE, win::SC_MINIMIZE, win::SC_MAXIMIZE,
                                 win::SC_CLOSE}) {
            const bool grey = std::find(c.greyed.begin(), c.greyed.end(), command) != c.greyed.end();
            EXPECT_EQ((os::menu::GetMenuState(menu, command, os::menu::MF_BYCOMMAND) & os::menu::MF_GRAYED) != 0, grey)
                << std::hex << command;
        }
    }
    win::ShowWindow(window, win::SW_RESTORE);
}

} // namespace
