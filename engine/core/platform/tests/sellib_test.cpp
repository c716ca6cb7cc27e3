// Library start and stop, and the extension libraries.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "imh_testutil.h"
#include "os/profile.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

using imhtest::EngineFolder;
using imhtest::Journal;

namespace {
std::string Name(int i) {
    char n[16];
    snprintf(n, sizeof n, "a%02d.ext", i);
    return n;
}
} // namespace

TEST(LibraryStartStop, CountedOpenAndCloseStartAndStopOnce) {
    EngineFolder engine;
    engine.Add("probe.ext", "a.ext");
    EXPECT_EQ(SEL_OpenLib(nullptr), 1);
    EXPECT_EQ(SEL_OpenLib(""), 2);
    EXPECT_EQ(Journal("ext"), (std::vector<std::string>{"a.ext loaded"}));
    // Missing at this open: the stub answers its default, and a library that turns up
    // later is not looked for again while the engine runs.
    EXPECT_EQ(GZX_Zip_Init(), -1);
    engine.Add("VX_gzx.so");
    EXPECT_EQ(GZX_Zip_Init(), -1);
    EXPECT_EQ(SEL_CloseLib(1), 1);
    EXPECT_EQ(Journal("ext"), (std::vector<std::string>{"a.ext loaded"}));
    EXPECT_EQ(SEL_CloseLib(1), 0);
    EXPECT_EQ(Journal("ext"), (std::vector<std::string>{"a.ext loaded", "a.ext unloaded"}));
    // An unmatched close does not make the next open miss its start.
    EXPECT_EQ(SEL_CloseLib(1), 0);
    EXPECT_EQ(SEL_OpenLib(nullptr), 1);
    EXPECT_EQ(GZX_Zip_Init(), 42);   // present after the restart: loads
    EXPECT_EQ(SELEXT_AreAnyUsed(), 1);
    EXPECT_EQ(SEL_CloseLib(1), 0);
}

TEST(ExtensionLibraries, SixteenRowsFilledInOrder) {
    EngineFolder engine;
    {
        std::ofstream bad(engine.dir + "/a00.ext");
        bad << "not a library";
    }
    for (int i = 1; i <= 17; ++i) engine.Add("probe.ext", Name(i));
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    std::vector<std::string> loaded;
    for (int i = 1; i <= 16; ++i) loaded.push_back(Name(i) + " loaded");
    EXPECT_EQ(Journal("ext"), loaded);   // the bad file took no row, the 17th found none
    for (int row = 21; row <= 36; ++row) EXPECT_NE(vx::imh::RowModule(row), 0u) << row;

    os::journal::Clear();
    SEL_ExtStartup record{7, 5};
    SELEXT_Startup(&record);
    SELEXT_ProcessCmdLine(0x12345, "open x");
    SELEXT_ProcessInitialCmdLine(2048, "first");
    SELEXT_Shutdown();
    std::vector<std::string> want;
    for (const char* what : {"startup 5", "cmdline 9029 open x", "initial 2048 first", "shutdown"})
        for (int i = 1; i <= 16; ++i) want.push_back(Name(i) + " " + what);
    EXPECT_EQ(Journal("ext"), want);

    // One library per idle call, wrapping from row 36 back to row 21.
    os::journal::Clear();
    for (int i = 0; i < 17; ++i) SELEXT_Idle(0);
    want.clear();
    for (int i = 1; i <= 16; ++i) want.push_back(Name(i) + " idle");
    want.push_back(Name(1) + " idle");
    EXPECT_EQ(Journal("ext"), want);
    SEL_CloseLib(1);
}

TEST(ExtensionLibraries, IdleCursorRestartsAtTheFirstEmptyRow) {
    EngineFolder engine;
    for (int i = 1; i <= 3; ++i) engine.Add("probe.ext", Name(i));
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    // Walk the cursor to the empty row 24, whose call calls nobody and restarts at 21.
    for (int i = 0; i < 17; ++i) {
        os::journal::Clear();
        SELEXT_Idle(0);
        if (Journal("ext").empty()) break;
    }
    os::journal::Clear();
    for (int i = 0; i < 5; ++i) SELEXT_Idle(0);
    EXPECT_EQ(Journal("ext"), (std::vector<std::string>{"a01.ext idle", "a02.ext idle", "a03.ext idle",
                                                        "a01.ext idle"}));
    os::journal::Clear();
    SELEXT_Idle(1);
    EXPECT_EQ(Journal("ext"), (std::vector<std::string>{"a01.ext idle", "a02.ext idle", "a03.ext idle"}));
    // A restart's round begins at the first row, not where the last one stopped.
    SELEXT_Idle(0);
    SEL_CloseLib(1);
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    os::journal::Clear();
    SELEXT_Idle(0);
    EXPECT_EQ(Journal("ext"), (std::vector<std::string>{"a01.ext idle"}));
    SEL_CloseLib(1);
}

// Code from a folder that other users can write to is not run.
TEST(ExtensionLibraries, NotLoadedFromAFolderOthersCanWrite) {
    EngineFolder engine;
    engine.Add("probe.ext", "a.ext");
    ASSERT_EQ(chmod(engine.dir.c_str(), 0777), 0);
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    EXPECT_EQ(SELEXT_AreAnyUsed(), 0);
    EXPECT_TRUE(Journal("ext").empty());
    SEL_CloseLib(1);
    chmod(engine.dir.c_str(), 0700);
}

// The start-up programs of the settings start from an argument vector: what would be
// shell syntax reaches the program as plain arguments.
TEST(ExtensionLibraries, StartupProgramsRunWithoutAShell) {
    EngineFolder engine;
    std::string ini = engine.dir + "/image.ini";
    SEL_SetINIFilename(ini.c_str());
    ASSERT_TRUE(os::profile::WriteString(ini, "System", "AutoExecute1", "/usr/bin/touch \"" + engine.dir + "/a b\""));
    ASSERT_TRUE(os::profile::WriteString(ini, "System", "AutoExecute3",
                                         "/bin/echo x; /usr/bin/touch " + engine.dir + "/evil"));
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    EXPECT_EQ(SEL_StartExtensions(nullptr), 0);
    EXPECT_EQ(Journal("spawn").size(), 2u);
    for (int i = 0; i < 200 && !std::filesystem::exists(engine.dir + "/a b"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(engine.dir + "/a b"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(engine.dir + "/evil"));
    EXPECT_EQ(SEL_StopExtensions(), 0);
    SEL_CloseLib(1);
    SEL_SetINIFilename("");
}

// The last close reports the heap walk from level 2 on, and nothing below.
TEST(LibraryStartStop, LastCloseReportsByLevel) {
    EngineFolder engine;
    std::string log = engine.dir + "/image.log";
    auto size = [&] { return std::filesystem::file_size(log); };
    for (int level : {1, 2}) {
        ASSERT_EQ(SEL_OpenLib(nullptr), 1);
        ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
        auto before = size();
        SEL_CloseLib(level);
        if (level == 1) {
            EXPECT_EQ(size(), before);
        } else {
            EXPECT_GT(size(), before);
        }
        MSG_Logout();
    }
}

// The formatted-text library is opened right after its load and closed before the
// unload; the Cadra reader is told at the last close.
TEST(LibraryStartStop, OutsideLibrariesAreOpenedAndClosed) {
    EngineFolder engine;
    engine.Add("VX_gzx.so", "VX2_etx.so");
    engine.Add("VX_gzx.so", "VX2_cdr.so");
    std::string log = engine.dir + "/probe.log";
    setenv("IMH_PROBE_LOG", log.c_str(), 1);
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    char date[32] = {};
    EXPECT_EQ(ETX_CurrentDate(date, "M/d/yy"), 6);
    EXPECT_STREQ(date, "M/d/yy");
    EXPECT_NE(SEL_IMH_GetLibraryInstance(41, nullptr), 0u);
    SEL_CloseLib(1);
    unsetenv("IMH_PROBE_LOG");
    std::ifstream in(log);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    EXPECT_EQ(calls, (std::vector<std::string>{"iETX_OpenLib", "iETX_CurrentDate", "iCDR_CloseLib", "iETX_CloseLib"}));
}

// Level 3 with a showing message mode reports the log and the blocks still in use in the
// dialog library's box.
TEST(LibraryStartStop, LevelThreeShowsTheLeakReport) {
    EngineFolder engine;
    engine.Add("VX_gzx.so", "VX2_dlg.so");
    std::string log = engine.dir + "/probe.log";
    setenv("IMH_PROBE_LOG", log.c_str(), 1);
    ASSERT_EQ(SEL_OpenLib(nullptr), 1);
    SEL_CloseLib(3);
    unsetenv("IMH_PROBE_LOG");
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("box 0 [MSG reports ", 0), 0u) << line;
    EXPECT_NE(line.find(" messages logged.|HEAPWALK reports "), std::string::npos) << line;
    EXPECT_NE(line.find(" allocations not freed.] ["), std::string::npos) << line;
    EXPECT_NE(line.find("] 0x2000"), std::string::npos) << line;
}
