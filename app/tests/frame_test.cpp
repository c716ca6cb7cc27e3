// The engine's frame in the program (the view's window): the host's answers to what the
// engine's libraries send it, and a posted close that takes the program's own way out.
#include "app_fixture.h"
#include "os/window.h"
#include "vx/com.h"

namespace rttest {
namespace {

namespace win = os::window;

class FrameTest : public AppTest {};

TEST_F(FrameTest, TheViewsFrameAnswersTheLibrariesAndAPostedCloseEndsTheProgram) {
    const std::string file = Copy("one.tif", "frame/one.tif"), other = Copy("scan.tif", "frame/other.tif");
    rt::MainWindow& w = Start(file);
    const auto frame = win::HWND(COM_GetFrameWnd());
    ASSERT_NE(frame, win::HWND(0));
    ASSERT_NE(frame, w.Form().hWnd()) << "the view makes itself the frame";
    os::journal::Clear();
    const auto opened = win::SendMessage(frame, 1037, 0, reinterpret_cast<intptr_t>(other.c_str()));
    ASSERT_NE(opened, 0);
    EXPECT_EQ(win::GetWindowText(win::HWND(opened)), "other.tif");
    const auto empty = win::SendMessage(frame, 1035, 0, 0);
    EXPECT_NE(empty, 0);
    EXPECT_NE(empty, opened);
    std::string scan = other;
    EXPECT_NE(win::SendMessage(frame, 2224, 110, reinterpret_cast<intptr_t>(scan.data())), 0);
    EXPECT_EQ(win::SendMessage(frame, 1037, 0, reinterpret_cast<intptr_t>("/no/such/file.tif")), 0);
    EXPECT_EQ(w.FrameWindows().size(), 3u);
    const auto lines = Journal("frame");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("1037 file=\"" + other + "\" window=0x", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("1035 window=0x", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("2224 110 file=", 0), 0u) << lines[2];
    // The program's own document stays what it was.
    EXPECT_EQ(w.CurrentDocument.Path, file);
    EXPECT_EQ(w.Form().Caption(), "Raster Tovane - one.tif");

    // A posted close with changes pending asks first; Cancel keeps the program.
    w.ChangesPending = true;
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    win::PostMessage(frame, win::WM_CLOSE, 1, 0);
    win::PumpMessages();
    EXPECT_EQ(Journal("frame").back(), "close wParam=1");
    ASSERT_FALSE(Journal("messagebox").empty());
    EXPECT_TRUE(w.Form().Loaded());
    // Without changes it ends the program, and the windows it opened go before the engine.
    w.ChangesPending = false;
    win::PostMessage(frame, win::WM_CLOSE, 1, 0);
    win::PumpMessages();
    EXPECT_FALSE(w.Form().Loaded());
    window.reset();
    EXPECT_FALSE(win::IsWindow(win::HWND(opened)));
    EXPECT_FALSE(win::IsWindow(win::HWND(empty)));
}

// The same numbers sent to another window of the program are that window's own messages.
TEST_F(FrameTest, OtherWindowsKeepTheirMessages) {
    const std::string file = Copy("one.tif", "frame2/one.tif");
    rt::MainWindow& w = Start(file);
    os::journal::Clear();
    win::SendMessage(w.Form().hWnd(), 1035, 0, 0);
    win::PostMessage(w.Form().hWnd(), win::WM_CLOSE, 0, 0);
    win::PumpMessages();
    EXPECT_TRUE(Journal("frame").empty());
    EXPECT_FALSE(w.Form().Loaded()) << "the form's own close is its unload";
}

} // namespace
} // namespace rttest
