#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <vector>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/clock.h"
#include "os/journal.h"
#include "os/path.h"
#include "os/process.h"
#include "os/sysinfo.h"
#include "test_support.h"

using os::process::StartInfo;

namespace {
std::string Real(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}
} // namespace

// The id is kept once asked: a forked child must not go on with its parent's.
TEST(Process, AForkedChildKnowsItsOwnId) {
    ASSERT_EQ(os::sysinfo::GetCurrentProcessId(), uint32_t(getpid()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(os::sysinfo::GetCurrentProcessId() == uint32_t(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(os::sysinfo::GetCurrentProcessId(), uint32_t(getpid()));
}

TEST(Process, ArgumentsReachTheProgramUninterpreted) {
    vxtest::TempDir tmp;
    const std::string hostile = "two words; touch pwned | cat $(touch pwned) `touch pwned` * 'q' \"dq\" > x";
    os::journal::Clear();

    StartInfo echo;
    echo.program = "/bin/echo";
    echo.args = {hostile};
    echo.workingDir = tmp.path();
    echo.stdoutFile = tmp / "echo.txt";
    EXPECT_EQ(os::process::Run(echo, 10000), 0);
    EXPECT_EQ(vxtest::ReadAll(tmp / "echo.txt"), hostile + "\n");

    // printf shows where each argument starts and ends, empty ones included.
    StartInfo pf;
    pf.program = "/usr/bin/printf";
    pf.args = {"[%s]\n", "", "a b", "x;y", "|", "$(id)", "*", "\\n", "\t", "ü"};
    pf.workingDir = tmp.path();
    pf.stdoutFile = tmp / "printf.txt";
    EXPECT_EQ(os::process::Run(pf, 10000), 0);
    EXPECT_EQ(vxtest::ReadAll(tmp / "printf.txt"), "[]\n[a b]\n[x;y]\n[|]\n[$(id)]\n[*]\n[\\n]\n[\t]\n[ü]\n");

    EXPECT_FALSE(os::path::Exists(tmp / "pwned"));
    EXPECT_FALSE(os::path::Exists(tmp / "x"));

    // Each start is journalled as one line, arguments quoted where they need it.
    auto spawns = os::journal::Of("spawn");
    ASSERT_EQ(spawns.size(), 2u);
    std::string quoted;
    for (char c : hostile) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_EQ(spawns[0].text, "/bin/echo \"" + quoted + "\"");
    EXPECT_EQ(spawns[1].text.find('\n'), std::string::npos);
    EXPECT_NE(spawns[1].text.find(" \"\" \"a b\" x;y | $(id) * \"\\\\n\" \"\\t\""), std::string::npos)
        << spawns[1].text;
}

TEST(Process, ExitCodesAndStartFailures) {
    vxtest::TempDir tmp;
    const struct {
        std::string program;
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {"/bin/true", {}, 0},
        {"/bin/false", {}, 1},
        {"/bin/sh", {"-c", "exit 42"}, 42},
        {"/bin/sh", {"-c", "kill -TERM $$"}, 128 + 15},
        {"true", {}, 0},                                  // a bare name is looked up on PATH
        {"/nonexistent/program", {}, -1},
        {"notepad.exe", {}, -1},
        {tmp.path(), {}, -1},                             // a folder
    };
    os::journal::Clear();
    for (const auto& c : cases) {
        StartInfo si;
        si.program = c.program;
        si.args = c.args;
        EXPECT_EQ(os::process::Run(si, 10000), c.code) << c.program;
    }
    // Failed starts are journalled too: the host sees what the engine tried to start.
    EXPECT_EQ(os::journal::Of("spawn").size(), std::size(cases));
    EXPECT_EQ(os::journal::Of("spawn")[6].text, "notepad.exe");

    StartInfo missing;
    missing.program = "/nonexistent/program";
    EXPECT_EQ(os::process::Start(missing), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);

    StartInfo badDir;
    badDir.program = "/bin/true";
    badDir.workingDir = tmp / "no-such-folder";
    EXPECT_EQ(os::process::Start(badDir), 0u);

    EXPECT_FALSE(os::process::Wait(12345, 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_EQ(os::process::ExitCode(12345), -1);
}

TEST(Process, WorkingFolderAndRelativeProgram) {
    vxtest::TempDir tmp;
    StartInfo si;
    si.program = "/bin/pwd";
    si.workingDir = tmp.path();
    si.stdoutFile = tmp / "pwd.txt";
    ASSERT_EQ(os::process::Run(si, 10000), 0);
    EXPECT_EQ(vxtest::ReadAll(tmp / "pwd.txt"), Real(tmp.path()) + "\n");
}

TEST(Process, WaitWithTimeoutReturnsOnTime) {
    os::clock::UseVirtualClock(1000);
    StartInfo si;
    si.program = "/bin/sleep";
    si.args = {"5"};
    os::Handle h = os::process::Start(si);
    ASSERT_NE(h, 0u);

    using steady = std::chrono::steady_clock;
    auto t0 = steady::now();
    EXPECT_FALSE(os::process::Wait(h, 300));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - t0).count();
    EXPECT_EQ(os::GetLastError(), os::WAIT_TIMEOUT);
    // Only the lower bound is the wait's promise; how late a loaded machine wakes it is not.
    EXPECT_GE(ms, 290);
    EXPECT_EQ(os::process::ExitCode(h), -1);
    EXPECT_FALSE(os::process::Wait(h, 0));
    // A real program runs in real time: the driven clock is not moved by waiting for it.
    EXPECT_EQ(os::clock::GetTickCount64(), 1000u);

    EXPECT_TRUE(os::process::Kill(h));
    EXPECT_TRUE(os::process::Wait(h, 5000));
    EXPECT_EQ(os::process::ExitCode(h), 128 + 9);
    EXPECT_FALSE(os::process::Kill(h)) << "an ended program is never signalled";
    os::process::Close(h);
    EXPECT_EQ(os::process::ExitCode(h), -1);

    // Run gives -2 on timeout and does not leave the program behind.
    EXPECT_EQ(os::process::Run(si, 200), -2);
}

// A program in a group of its own is killed with what it started: nothing of it runs on.
TEST(Process, AKilledGroupTakesItsHelpersAlong) {
    vxtest::TempDir tmp;
    const std::string pidFile = tmp.path() + "/helper.pid";
    StartInfo si;
    si.program = "/bin/sh";
    si.args = {"-c", "sleep 60 & echo $! > '" + pidFile + "'; wait"};
    for (bool group : {false, true}) {
        SCOPED_TRACE(group);
        si.ownGroup = group;
        EXPECT_EQ(os::process::Run(si, 500), -2);
        const pid_t helper = pid_t(std::atoi(vxtest::ReadAll(pidFile).c_str()));
        ASSERT_GT(helper, 0);
        // A killed helper is a zombie at most, until its new parent reaps it.
        std::string state = "gone";
        for (int i = 0; i < 200; ++i) {
            const std::string stat = vxtest::ReadAll("/proc/" + std::to_string(helper) + "/stat");
            const size_t close = stat.rfind(')');
            state = close == std::string::npos || close + 2 >= stat.size() ? "gone" : stat.substr(close + 2, 1);
            if (state == "gone" || state == "Z" || !group) break;
            usleep(10000);
        }
        if (group) EXPECT_TRUE(state == "gone" || state == "Z") << state;
        else EXPECT_TRUE(state != "gone" && state != "Z") << "without a group the helper runs on";
        if (!group) kill(helper, SIGKILL);
    }
}

// Whether malloc is the C library's (the sanitizers bring a heap of their own).
#if defined(__SANITIZE_ADDRESS__)
#define VX_TEST_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_TEST_OWN_HEAP 1
#endif
#endif

// The reserved heap keeps what is written to it: what was there before the reserve (a
// program's static objects) and what comes after, across the large pages the reserve sets up.
// The first block after the reserve begins on the first large page, not in the small pages
// below it (checked where the heap's end lay far enough below a 2 MB boundary). A fresh
// process (a forked child) reserves it as a program does.
TEST(Process, AReservedHeapKeepsWhatIsWrittenToIt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<std::vector<unsigned char>> blocks;
        auto fill = [&](int from, int to) {
            for (int i = from; i < to; ++i) blocks.emplace_back(size_t(40000) + size_t(i) * 97, static_cast<unsigned char>(i * 7 + 1));
        };
        blocks.reserve(200);
        fill(0, 40);
        // A heap as a program's start has it: its free top small, so the reserve grows it.
        const bool fresh = mallinfo2().keepcost < (size_t(1) << 20);
        const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)), huge = uintptr_t(2) << 20;
        const uintptr_t firstLarge = (end + huge - 1) & ~(huge - 1);
        os::process::ReserveHeap();
        fill(40, 200);
        int bad = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
            for (unsigned char c : blocks[i]) bad += c != static_cast<unsigned char>(i * 7 + 1);
#if !defined(VX_TEST_OWN_HEAP)
        const uintptr_t at = reinterpret_cast<uintptr_t>(blocks[40].data());
        if (fresh && firstLarge - end >= (uintptr_t(128) << 10) && at < firstLarge) _exit(2);
#endif
        _exit(bad == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "a block after the reserve came from the small pages below its large pages";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
