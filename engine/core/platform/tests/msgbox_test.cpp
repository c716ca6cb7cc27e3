// Message modes, the log file and the engine's message box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../msg_internal.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/irpt.h"
#include "os/clock.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/sysinfo.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "testsupport/temp_folders.h"

namespace {

constexpr MSGID kAlloc = 34158;    // "Failed trying to allocate %ld bytes."
constexpr MSGID kVisio = 34028;    // "VX did not load Visio \"background\" pages for file %s."
constexpr MSGID kCompany = 34120;  // "Quorel Corporation"

// Binary mode keeps each "\r\n" as written, so tests can compare exact bytes. A file that can't be
// opened reads as an empty string, not as an error.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Display : public ::testing::Test {
protected:
    // The resets undo what an earlier test in the same process left behind: display state,
    // journal, queued answers and presenter.
    void SetUp() override {
        dir_ = vxtest::MakeTempDir("log");
        ASSERT_FALSE(dir_.empty());
        log_ = dir_ + "/engine.log";
        vx::msg::ResetDisplay();
        MSG_InitStringSubsystem();
        os::journal::Clear();
        os::dialog::ClearAnswers();
        os::dialog::SetPresenter({});
        // The second number is Unix time for 2000-01-01 00:00:00 UTC, a Saturday. The log and
        // report tests look for that date, so changing it breaks their expected texts.
        os::clock::UseVirtualClock(0, 946684800);
        MSG_SetProductName("Tovane");
    }
    // The result of the logout is ignored because several tests have already logged out, and a
    // second logout returns -1.
    void TearDown() override {
        MSG_Logout();
        vx::msg::ResetDisplay();
        MSG_TermStringSubsystem();
        os::dialog::SetPresenter({});
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Counts the boxes journalled since the last os::journal::Clear(), not since the start of the
    // test, so a test that clears in between starts again from 0.
    size_t Boxes() { return os::journal::Of("messagebox").size(); }
    std::string dir_, log_;
};

TEST_F(Display, LogLinesFollowTheirFormats) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
    // The log bit is 4 and the file-and-line bit is 8, so the two together read back as 12.
    EXPECT_EQ(MSG_GetCurMode(), 0x0C);
    // Logging in doesn't count as use of the log. The value turns to 1 with the first entries and
    // is a flag: after three entries it is still 1, while LogCount() is 3.
    EXPECT_EQ(MSG_LogUsed(), 0);
    EXPECT_EQ(MSG_DispError_Named(7, -5, kAlloc, 1234, 0, "load.cpp", 81), 0);
    EXPECT_EQ(MSG_DispWarning_Named(8, -6, kVisio, (VXLPARAM) "a.vsd", 0, "save.cpp", 12), 0);
    EXPECT_EQ(MSG_LogMsg_Named(9, kCompany, 0, 0, "main.cpp", 3), 0);
    EXPECT_EQ(MSG_LogUsed(), 1);
    EXPECT_EQ(Boxes(), 0u);

    // The day is padded with a space, not a zero, so "Jan  1" has two spaces. The class [ 123]
    // accepts that space or a tens digit.
    const std::string time = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d \d{4})";
    const std::string pid = std::to_string(os::sysinfo::GetCurrentProcessId());
    // regex_match must cover the whole file, so one stray byte before, between or after the
    // entries fails the test. The " -- load.cpp #81" tail comes from the file-and-line mode bit. A
    // plain log entry has neither an error nor a warning number.
    std::regex expected("\r\nError system Audit file start at Time: " + time + "\n\r\n"
                        "\r\n\r\nERROR: " + time + ",  Task " + pid + ",  Routine 7,  Error -5 -- load.cpp #81"
                        "\r\n   Message is 'Failed trying to allocate 1234 bytes\\.'"
                        "\r\n\r\nWARNING: " + time + ",  Task " + pid + ",  Routine 8,  Warning -6 -- save.cpp #12"
                        "\r\n   Message is 'VX did not load Visio \"background\" pages for file a\\.vsd\\.'"
                        "\r\n\r\nLOG: " + time + ",  Task " + pid + ",  Routine 9 -- main.cpp #3"
                        "\r\n   Message is 'Quorel Corporation'");
    std::string text = ReadAll(log_);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_NE(text.find("Sat Jan  1 00:00:00 2000"), std::string::npos) << text;
    EXPECT_EQ(vx::msg::LogCount(), 3);
}

TEST_F(Display, RawLinesAndTheHeapWalk) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    // Whatever the login itself wrote is taken as the base, so the comparison below covers only
    // what the calls in between append.
    std::string before = ReadAll(log_);
    EXPECT_EQ(MSG_WriteLogLine("raw line"), 0);
    EXPECT_EQ(MSG_LogMsgLine(kAlloc, 5, 0), 0);
    int32_t inUse;
    // The count is taken right before the walk, because an allocation in between would make the
    // two numbers differ.
    RMM_GetRMMStatistics(&inUse, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RMM_HeapWalk(), inUse);
    // WriteLogLine ends its text with "\r\n", but LogMsgLine adds no line end: the walk's own
    // leading "\r\n\r\n" follows "5 bytes." directly.
    EXPECT_EQ(ReadAll(log_), before + "raw line\r\nFailed trying to allocate 5 bytes." +
                                 "\r\n\r\n            *****  STARTING WALK OF RMM'S Alloc table  *****" +
                                 "\r\n\r\n  Number of non-freed allocations " + std::to_string(inUse) + ".");
    // Without the raw bit the text line is not written; without the log bit nothing is.
    MSG_ChangeMode(MSG_MODE_LOG);
    // A line held back by the mode is not an error; the call still returns 0.
    EXPECT_EQ(MSG_WriteLogLine("not written"), 0);
    MSG_ChangeMode(MSG_MODE_RAWLOG);
    EXPECT_EQ(MSG_LogMsgLine(kAlloc, 5, 0), 0);
    EXPECT_EQ(ReadAll(log_).find("not written"), std::string::npos);
}

TEST_F(Display, FailedAllocationsAreLogged) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG), 0);
    // SIZE_MAX / 4 is 2^62 - 1, and times 8 that no longer fits in 64 bits. The log then shows the
    // largest signed 64-bit value, 9223372036854775807, instead of a wrapped product.
    EXPECT_EQ(RMM_Alloc(SIZE_MAX / 4, 8), nullptr);
    // 3 << 30 is 3221225472, past the signed 32-bit range, hence the cast before the shift. The
    // product fits in 64 bits, so the log shows it exactly.
    EXPECT_EQ(RMM_Alloc((size_t)3 << 30, 1), nullptr);
    std::string text = ReadAll(log_);
    EXPECT_NE(text.find("Routine 0\r\n   Message is 'Failed trying to allocate 9223372036854775807 bytes.'"),
              std::string::npos) << text;
    EXPECT_NE(text.find("Failed trying to allocate 3221225472 bytes."), std::string::npos) << text;
}

TEST_F(Display, TheFirstLoginTruncatesTheLogUnlessAnotherProcessLogsToIt) {
    {
        std::ofstream f(log_, std::ios::binary);
        f << "a log of an earlier run\r\n";
    }
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG), 0);
    MSG_LogMsg(1, kCompany, 0, 0);
    std::string text = ReadAll(log_);
    // rfind with position 0 matches only at the very start of the text, which makes this a "starts
    // with" test.
    EXPECT_EQ(text.rfind("\r\nError system Audit file start", 0), 0u) << text;
    EXPECT_EQ(text.find("earlier run"), std::string::npos) << text;
    MSG_Logout();
    vx::msg::ResetDisplay();

    // A process that still logs here keeps its entries.
    int ready[2];
    // The pipe orders the two processes: the parent logs in only after the child has written its
    // entry.
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        MSG_Login(log_.c_str(), MSG_MODE_LOG);
        MSG_LogMsg(2, kCompany, 0, 0);
        (void)!write(ready[1], "x", 1);
        // The child must stay alive and logged in while the parent logs in, since that is the
        // condition under test. It sleeps here until the parent kills it.
        pause();
        _exit(0);
    }
    char c;
    // Blocks until the child's byte arrives, and by then "Routine 2" is in the file.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG), 0);
    MSG_LogMsg(3, kCompany, 0, 0);
    text = ReadAll(log_);
    // SIGKILL ends the child without running its exit handlers or the fixture's TearDown, which
    // would delete the folder the parent still uses. waitpid then reaps it.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    size_t theirs = text.find("Routine 2"), ours = text.find("Routine 3");
    EXPECT_NE(theirs, std::string::npos) << text;
    EXPECT_NE(ours, std::string::npos) << text;
    EXPECT_LT(theirs, ours) << text;
    // In the first header "Audit file start" begins at offset 15: two bytes of "\r\n" and 13 of
    // "Error system ". Searching from 20 skips it, so a hit could only be a second header.
    EXPECT_EQ(text.find("Audit file start", 20), std::string::npos) << "one header only: " << text;
}

TEST_F(Display, FailedLogWriteStillShowsTheBox) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_SHOW | MSG_MODE_LOG), 0);
    // A folder at the log's path makes opening fail whatever the user's rights are; removing write
    // permission would not stop a test run as root.
    ASSERT_EQ(remove(log_.c_str()), 0);
    ASSERT_EQ(mkdir(log_.c_str(), 0700), 0);   // the log's name can no longer be opened as a file
    EXPECT_EQ(MSG_LogMsg(1, kCompany, 0, 0), MSG_ERR_LOGFILE);
    EXPECT_EQ(MSG_LogMsgLine(kCompany, 0, 0), MSG_ERR_LOGFILE);
    // When a box is shown, its answer is the result and the log failure does not appear in it.
    // Only in the log-only mode below, where there is no box, does the same call return
    // MSG_ERR_LOGFILE.
    EXPECT_EQ(MSG_DispError(1, -1, kCompany, 0, 0), MSG_RESULT_OK);
    EXPECT_EQ(Boxes(), 1u);
    MSG_ChangeMode(MSG_MODE_LOG);
    EXPECT_EQ(MSG_DispError(1, -1, kCompany, 0, 0), MSG_ERR_LOGFILE);
    EXPECT_EQ(Boxes(), 1u);
}

// What each mode does with untimed and timed reports and notices.
TEST_F(Display, ModesDecideBoxesAndEntries) {
    // Read as bits, the rows show 2 allowing boxes, 4 allowing entries and 1 holding back untimed
    // boxes while timed ones still appear. Mode 7 thus logs the error and shows timed boxes only.
    // The row for -1 equals the one for 6, the mode reported when nobody is logged in.
    struct Case {
        int32_t mode;   // -1: not registered
        bool errorBox, errorEntry, timedBox, infoBox;
    } cases[] = {
        {-1, true, true, true, true},     {0, false, false, false, false}, {1, false, false, false, false},
        {2, true, false, true, true},     {3, false, false, true, false},  {4, false, true, false, false},
        {6, true, true, true, true},      {7, false, true, true, false},
    };
    for (const Case& c : cases) {
        vx::msg::ResetDisplay();
        remove(log_.c_str());
        // Each case has its own file, m0.log for -1 up to m8.log for 7, so an "ERROR:" from an
        // earlier case can't be mistaken for one of this case.
        std::string log = dir_ + "/m" + std::to_string(c.mode + 1) + ".log";
        // The log is set up by a logging login; then the process takes the mode under test.
        ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
        // Logging out does not detach the log: the row for -1 still expects an error entry in the
        // file that the login set up.
        if (c.mode < 0)
            ASSERT_EQ(MSG_Logout(), 0);
        else
            ASSERT_EQ(MSG_ChangeMode(c.mode), 0);
        EXPECT_EQ(MSG_GetCurMode(), c.mode < 0 ? 6 : c.mode);
        // Cleared before each report, so that Boxes() can only be 0 or 1 for the call that
        // follows.
        os::journal::Clear();
        MSG_DispError(1, -1, kCompany, 0, 0);
        EXPECT_EQ(Boxes(), c.errorBox ? 1u : 0u) << c.mode;
        EXPECT_EQ(ReadAll(log).find("ERROR:") != std::string::npos, c.errorEntry) << c.mode;
        os::journal::Clear();
        MSG_DispTimedWarning(1, -1, kCompany, 2, 0, 0);
        EXPECT_EQ(Boxes(), c.timedBox ? 1u : 0u) << c.mode;
        os::journal::Clear();
        MSG_DispInfo(kCompany, 0, 0, 0);
        EXPECT_EQ(Boxes(), c.infoBox ? 1u : 0u) << c.mode;
        os::journal::Clear();
        MSG_DispTimedInfo(kCompany, 1, 0, 0, 0);
        EXPECT_EQ(Boxes(), c.timedBox ? 1u : 0u) << c.mode;
        MSG_Logout();
    }
}

TEST_F(Display, BoxStylesResultsAndTitles) {
    std::vector<os::dialog::Box> shown;
    int answer = os::dialog::IDOK;
    // The presenter holds references to `shown` and `answer`, so later loops change the reply by
    // assigning `answer`. It must not outlive this test, and TearDown removes it.
    os::dialog::SetPresenter([&](const os::dialog::Box& b) {
        shown.push_back(b);
        return answer;
    });
    // The expected styles are Win32 message box bits, with 0x2000 for task-modal in every row. The
    // rows combine by OR: 0x001 gives 0x10 and 0x004 gives 0x40, so 0x005 gives 0x50. Likewise
    // 0x280 is yes/no (4) with the second button as default (0x100), giving 0x2104.
    struct Style {
        uint32_t flags, style;
    } styles[] = {
        {0x001, 0x10 | 0x2000},           {0x002, 0x30 | 0x2000},  {0x003, 0x30 | 0x2000},
        {0x008, 0x20 | 0x2000},           {0x009, 0x30 | 0x2000},  {0x004, 0x40 | 0x2000},
        {0x005, 0x50 | 0x2000},           {0x040, 0x2001},         {0x080, 0x2004},
        {0x100, 0x2003},                  {0x280, 0x2104},         {0x0C0, 0x2005},
    };
    // Nobody has logged in here, so the mode is the default 6, which shows boxes.
    for (const Style& s : styles) {
        shown.clear();
        MSG_DispInfo(kCompany, s.flags, 0, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].flags, s.style) << std::hex << s.flags;
        EXPECT_EQ(shown[0].caption, "Tovane");
        EXPECT_EQ(shown[0].text, "Quorel Corporation");
        EXPECT_EQ(shown[0].timeoutMs, 0u);
    }
    // Errors and warnings carry their own flags and titles.
    shown.clear();
    MSG_DispError(1, -1, kCompany, 0, 0);
    MSG_DispWarning(1, -1, kCompany, 0, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].flags, 0x2010u);
    // 0x2031 is the warning icon (0x30) with OK and Cancel (1), task-modal. The error box above
    // has the stop icon and OK alone.
    EXPECT_EQ(shown[1].flags, 0x2031u);
    EXPECT_EQ(shown[0].caption, "[string not available]");
    MSG_DispInfoTitled(kCompany, 34051, 0, 0, 0);
    EXPECT_EQ(shown.back().caption, "Tovane");
    // Task-modal boxes belong to the frame window.
    MSG_SetFrameWnd(77);
    MSG_DispInfo(kCompany, 0, 0, 0);
    EXPECT_EQ(shown.back().owner, 77u);
    MSG_SetFrameWnd(0);

    // A cancel counts as OK (1) when the box has only an OK button, and as 4 when it offers
    // Cancel. An unknown button such as 99 gives 6. Retry, Abort and Ignore are translated even
    // though an OK/Cancel box has no such buttons.
    struct Result {
        uint32_t flags;
        int button;
        int32_t result;
    } results[] = {
        {0x040, os::dialog::IDOK, 1},     {0x040, os::dialog::IDCANCEL, 4}, {0x100, os::dialog::IDYES, 7},
        {0x100, os::dialog::IDNO, 8},     {0x100, os::dialog::IDCANCEL, 4}, {0x080, os::dialog::IDYES, 7},
        {0x000, os::dialog::IDCANCEL, 1}, {0x040, os::dialog::IDRETRY, 2},  {0x040, os::dialog::IDABORT, 3},
        {0x040, os::dialog::IDIGNORE, 5}, {0x040, 99, 6},
    };
    for (const Result& r : results) {
        answer = r.button;
        EXPECT_EQ(MSG_DispInfo(kCompany, r.flags, 0, 0), r.result) << r.flags << " " << r.button;
    }
}

TEST_F(Display, EscapeDoesNotCloseABoxWithoutCancel) {
    // A yes/no box has no Cancel button, so the first answer is refused and the box is put up
    // again. The second answer closes it, which is why two boxes are journalled.
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    os::dialog::QueueAnswer(os::dialog::IDNO);
    EXPECT_EQ(MSG_DispInfo(kCompany, MSG_BOX_YESNO, 0, 0), MSG_RESULT_NO);
    EXPECT_EQ(Boxes(), 2u);
}

TEST_F(Display, TimedBoxPressesItsDefaultWhenTheClockPasses) {
    uint64_t start = os::clock::GetTickCount64();
    // The 3 is in seconds and becomes a timeout of 3000 ms. The default button is the second one,
    // No, journalled as answer 7, yet the caller gets MSG_RESULT_OTHER and not MSG_RESULT_NO.
    EXPECT_EQ(MSG_DispTimedInfo(kCompany, 3, MSG_BOX_YESNO | MSG_BOX_DEFBUTTON2, 0, 0), MSG_RESULT_OTHER);
    // Time is measured on the virtual clock that SetUp installed, so the difference is exactly
    // 3000.
    EXPECT_EQ(os::clock::GetTickCount64() - start, 3000u);
    auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("timeout=3000"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("answer=7 (timeout)"), std::string::npos) << boxes[0].text;
    // The timed error shows its box with no owner even when task-modal.
    os::dialog::Box seen;
    os::dialog::SetPresenter([&](const os::dialog::Box& b) {
        seen = b;
        return os::dialog::IDOK;
    });
    MSG_SetFrameWnd(77);
    // The presenter answers OK, but the result is still MSG_RESULT_OTHER: a caller can't learn
    // from it which button was pressed.
    EXPECT_EQ(MSG_DispTimedError(1, -1, kCompany, 2, 0, 0), MSG_RESULT_OTHER);
    EXPECT_EQ(seen.owner, 0u);
    EXPECT_EQ(seen.timeoutMs, 2000u);
    MSG_SetFrameWnd(0);
}

TEST_F(Display, ABoxThatCannotBeShownIsReportedAndTriedWithoutOwner) {
    std::vector<os::dialog::Box> tried;
    os::dialog::SetPresenter([&](const os::dialog::Box& b) {
        tried.push_back(b);
        // A reply of 0 means the box could not be shown. The box is stored before the size is
        // tested, so only the first attempt fails. The report and the retry both get Yes, and the
        // retry's answer becomes the result.
        return tried.size() == 1 ? 0 : os::dialog::IDYES;
    });
    MSG_SetFrameWnd(77);
    EXPECT_EQ(MSG_DispInfo(kCompany, MSG_BOX_YESNO, 0, 0), MSG_RESULT_YES);
    MSG_SetFrameWnd(0);
    // The failed box, the report of the failure, the box again without its owner.
    ASSERT_EQ(tried.size(), 3u);
    EXPECT_EQ(tried[0].owner, 77u);
    EXPECT_EQ(tried[1].flags, 0x2010u);
    EXPECT_EQ(tried[2].owner, 0u);
    EXPECT_EQ(tried[2].text, "Quorel Corporation");
}

TEST_F(Display, LastErrorProductAndFrame) {
    // The last error outlives a test, so it is cleared before the first check.
    MSG_SetLastError(0);
    char buf[8];
    EXPECT_EQ(MSG_GetLastError(sizeof buf, buf), 0);
    // Mode 0 neither shows nor logs, yet the error below is still remembered.
    MSG_Login(log_.c_str(), 0);
    MSG_DispError(1, -1, kCompany, 0, 0);
    EXPECT_EQ(MSG_GetLastError(sizeof buf, buf), kCompany);
    // Eight bytes hold seven characters and the terminator, so the text is cut after "Quorel ".
    EXPECT_STREQ(buf, "Quorel ");
    MSG_DispError(1, -1, 2329, 0, 0);
    // The error with message 2329 has not replaced the remembered one, and neither does the
    // warning below. A null buffer of size 0 asks for the number alone.
    EXPECT_EQ(MSG_GetLastError(0, nullptr), kCompany);
    MSG_DispWarning(1, -1, kAlloc, 0, 0);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), kCompany);
    // Returns the value just set; the previous one was kCompany.
    EXPECT_EQ(MSG_SetLastError(kAlloc), kAlloc);

    std::string longName(200, 'n');
    MSG_SetProductName(longName.c_str());
    // Only 79 of the 200 characters are kept.
    EXPECT_EQ(std::string(MSG_GetProductName()), longName.substr(0, 79));
    MSG_SetFrameWnd(12);
    EXPECT_EQ(MSG_GetFrameWnd(), 12u);
    MSG_SetFrameWnd(0);
}

TEST_F(Display, LoginLogoutAndModes) {
    EXPECT_EQ(MSG_Logout(), -1);
    EXPECT_EQ(MSG_ChangeMode(2), -1);
    EXPECT_EQ(MSG_GetCurMode(), 6);
    EXPECT_EQ(MSG_Login(log_.c_str(), 2), 0);
    EXPECT_EQ(MSG_GetCurMode(), 2);
    // Without a logging bit the log counts as set up but no file is made.
    EXPECT_FALSE(std::ifstream(log_).good());
    // A second login without a logout is accepted and replaces the mode. Logins are not counted:
    // the single logout below ends both and brings back the default mode 6.
    EXPECT_EQ(MSG_Login(log_.c_str(), 4), 0);
    EXPECT_EQ(MSG_GetCurMode(), 4);
    EXPECT_EQ(MSG_LogMsg(1, kCompany, 0, 0), 0);
    EXPECT_NE(ReadAll(log_).find("LOG: "), std::string::npos);
    EXPECT_EQ(MSG_Logout(), 0);
    EXPECT_EQ(MSG_GetCurMode(), 6);
}

} // namespace

namespace {

// The report frame: default files, lines to the log without a file, the closing notices.
TEST_F(Display, ReportFrame) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_SHOW | MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    // Without a given name the report number picks the file. 1643 has a default name, docdump.txt,
    // but 1700 has none, so there is no storage.
    OBJ_Object* none = IRPT_CreateStorage(nullptr, 1700);
    EXPECT_EQ(none, nullptr);
    OBJ_Object* handle = nullptr;
    OBJ_Object* storage = nullptr;
    ASSERT_EQ(IRPT_CreateOpenStorage(&handle, &storage, nullptr, 1643, 1), 0);
    char name[FLR_FULLNAME_SIZE];
    ASSERT_NE(FLR_GetFullFilename(storage, name), nullptr);
    EXPECT_EQ(std::string(name), os::folders::UserTemp() + "/docdump.txt");
    EXPECT_EQ(IRPT_WriteHeader(handle, 1643), 0);
    EXPECT_EQ(IRPT_WriteLine(handle, "body"), 0);
    EXPECT_EQ(IRPT_WriteLine(handle, nullptr), -1);
    EXPECT_EQ(IRPT_WriteFooter(handle), 0);
    // The handle is closed before the file is read back, so no text can still be waiting in a
    // buffer.
    ASSERT_EQ(FLR_Close(handle), 0);
    // The header ends with a blank line and the footer begins with one, since WriteLine adds just
    // a single "\r\n" to "body". The refused null line leaves no trace.
    EXPECT_EQ(ReadAll(name),
              "********** ********** **********  Vexilor Report Start  ********** ********** **********\r\n"
              "Document Dump\r\nVersion: 7.60GC\r\nSat Jan 01 00:00:00 2000\r\n\r\nbody\r\n\r\n"
              "********** ********** **********   Vexilor Report End   ********** ********** **********\r\n\r\n");

    os::journal::Clear();
    EXPECT_EQ(IRPT_PostProcess(storage, IRPT_WRITTEN), 0);
    auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(std::string("The Command Report has been saved to: ") + name + "."),
              std::string::npos) << boxes[0].text;
    // "Launch External Viewers" is off by default: nothing is started.
    EXPECT_TRUE(os::journal::Of("spawn").empty());
    EXPECT_EQ(IRPT_PostProcess(storage, IRPT_WRITE_FAILED), 0);
    EXPECT_EQ(IRPT_PostProcess(storage, IRPT_FAILED), 0);
    // An unknown outcome is accepted but shows nothing: the four calls since the journal was
    // cleared leave three boxes.
    EXPECT_EQ(IRPT_PostProcess(storage, 7), 0);
    boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].text.find(std::string("Failed to open or write to file: ") + name + "."), std::string::npos);
    EXPECT_NE(boxes[2].text.find("Failed to generate a Command Report."), std::string::npos);
    EXPECT_EQ(IRPT_PostProcess(nullptr, IRPT_WRITTEN), -1);
    EXPECT_EQ(IRPT_DestroyStorage(storage), 0);
    EXPECT_EQ(IRPT_DestroyStorage(nullptr), 0);
    // The report went to the user's temporary folder, outside dir_, so TearDown would not remove
    // it.
    unlink(name);

    // Without a file the lines go to the log: the text, then a line end.
    std::string before = ReadAll(log_);
    EXPECT_EQ(IRPT_WriteLine(nullptr, "to the log"), 0);
    EXPECT_EQ(ReadAll(log_), before + "to the log\r\n");
}

// A written report opens only with the switch on, and only in a viewer named by its full
// path: never a program looked up by a fixed name.
TEST_F(Display, AReportOpensOnlyInAConfiguredViewerAndOnlyWithTheSwitchOn) {
    os::folders::SetTemp(dir_);
    OBJ_Object* handle = nullptr;
    OBJ_Object* storage = nullptr;
    ASSERT_EQ(IRPT_CreateOpenStorage(&handle, &storage, nullptr, 1627, 1), 0);
    ASSERT_EQ(FLR_Close(handle), 0);
    char name[FLR_FULLNAME_SIZE];
    ASSERT_NE(FLR_GetFullFilename(storage, name), nullptr);
    os::folders::SetWindows(dir_);
    // This points at the settings the report code reads, so assigning through it turns the switch
    // on and off for each case.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // "^.txt" marks the place of the report's name: "/bin/true -q ^.txt" starts "/bin/true -q
    // <name>". Without the mark the name is added at the end, after a space. "notepad.exe" has no
    // full path and is passed over like an empty entry.
    struct Case {
        int on;
        const char* entry;     // the "Extensions" entry for txt
        const char* started;   // the spawn line, "" for none
    } cases[] = {
        {0, "/bin/true -q ^.txt", ""},
        {1, "/bin/true -q ^.txt", "/bin/true -q "},
        {1, "/bin/true", "/bin/true "},
        {1, "notepad.exe ^.txt", ""},
        {1, "", ""},
    };
    // With no usable viewer in win.ini, the desktop's opener is started if it is installed, so the
    // expected result depends on the machine.
    const bool opener = access("/usr/bin/xdg-open", X_OK) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The temporary stream closes at the end of this statement, so the entry is on disk before
        // IRPT_PostProcess looks for it.
        std::ofstream(dir_ + "/win.ini", std::ios::trunc) << "[Extensions]\r\ntxt=" << c.entry << "\r\n";
        sys->launchExternalViewers = c.on;
        os::journal::Clear();
        EXPECT_EQ(IRPT_PostProcess(storage, IRPT_WRITTEN), 0);
        auto spawns = os::journal::Of("spawn");
        std::string want = c.started;
        if (c.on && want.empty() && opener) want = "/usr/bin/xdg-open ";
        if (want.empty()) {
            // front() is evaluated only if the expectation fails, when the list is not empty.
            EXPECT_TRUE(spawns.empty()) << spawns.front().text;
        } else {
            ASSERT_EQ(spawns.size(), 1u);
            EXPECT_EQ(spawns[0].text, want + name);
        }
    }
    // ReportFrame relies on the switch being off by default, so it must not stay on after this
    // test.
    sys->launchExternalViewers = 0;
    os::folders::SetWindows("");
    os::folders::SetTemp("");
    IRPT_DestroyStorage(storage);
    unlink(name);
}

// The fixed report names live in the user's own temporary folder, and a link planted at
// one is replaced by the report, never written through, nor appended to.
TEST_F(Display, AReportNeverWritesThroughALinkAtItsName) {
    const std::string shared = dir_ + "/shared", victim = dir_ + "/victim.txt";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so chmod sets the bits for certain. 01777 is the usual
    // mode of a shared temporary folder: anyone may create files, but the sticky bit limits who
    // may delete them.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    os::folders::SetTemp(shared);
    // In a shared folder the reports go into a subfolder named after the effective user id, such
    // as vx-1000.
    const std::string own = shared + "/vx-" + std::to_string(geteuid());
    std::ofstream(victim) << "precious";
    for (int replace : {1, 0}) {
        SCOPED_TRACE(replace);
        OBJ_Object* storage = IRPT_CreateStorage(nullptr, 1625);
        ASSERT_NE(storage, nullptr);
        char name[FLR_FULLNAME_SIZE];
        ASSERT_NE(FLR_GetFullFilename(storage, name), nullptr);
        EXPECT_EQ(std::string(name), own + "/heapwalk.txt");
        // symlink fails if the name exists, so a file left there is removed first.
        unlink(name);
        ASSERT_EQ(symlink(victim.c_str(), name), 0);
        // With replace 0 a refused open is the expected outcome and the block is skipped. The
        // check on the victim file below runs either way.
        if (OBJ_Object* handle = IRPT_OpenStorage(storage, replace)) {
            EXPECT_EQ(IRPT_WriteLine(handle, "the report"), 0);
            EXPECT_EQ(FLR_Close(handle), 0);
            EXPECT_EQ(replace, 1) << "appended through the link";
            struct stat st;
            // lstat looks at the name itself; stat would follow a link and report a regular file
            // even if the link were still there.
            ASSERT_EQ(lstat(name, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(ReadAll(name), "the report\r\n");
        }
        EXPECT_EQ(ReadAll(victim), "precious");
        IRPT_DestroyStorage(storage);
        unlink(name);
    }
    os::folders::SetTemp("");
}

} // namespace
