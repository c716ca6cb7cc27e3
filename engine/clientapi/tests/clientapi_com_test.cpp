// The COM transport across processes against the real host: an activation starts the
// registered `vxhost --serve` when none runs, a lock keeps it, Terminate ends it, and the
// references of a client that goes (released or killed) go with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <sstream>
#include <vector>

#include "files.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using vxtest::Shell;

// A client program with its input and output on pipes, so that a test can hold it at a step
// and read what it says as it says it.
struct Client {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string seen;

    // The next line, waiting at most `ms`; empty when none came.
    std::string Line(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t nl = seen.find('\n');
            if (nl != std::string::npos) {
                std::string line = seen.substr(0, nl);
                seen.erase(0, nl + 1);
                return line;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd p{out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return {};
            char buf[256];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return {};
            seen.append(buf, size_t(n));
        }
    }
    // Ends its input (a held client lets go) and waits for it.
    int Finish() {
        if (in >= 0) close(in);
        in = -1;
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        if (out >= 0) close(out);
        out = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill() {
        if (pid > 0) kill(pid, SIGKILL);
        Finish();
    }
    ~Client() {
        if (pid > 0) Kill();
    }
};

class ComHost : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vxtest::MakeTempDir("vnapi-com-");
        ASSERT_FALSE(dir_.empty());
        mkdir((dir_ + "/run").c_str(), 0700);
        mkdir((dir_ + "/config").c_str(), 0700);
        mkdir((dir_ + "/tmp").c_str(), 0700);
        env_ = {"HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_ + "/run", "XDG_CONFIG_HOME=" + dir_ + "/config",
                "TMPDIR=" + dir_ + "/tmp"};
        // A host served once leaves its registration, which an activation starts again.
        Client first = Start({VNAPI_ENGINE_DIR "/vxhost", "--serve"});
        ASSERT_TRUE(WaitFor(true, 30000)) << "the host did not serve";
        kill(first.pid, SIGTERM);
        first.Finish();
        ASSERT_TRUE(WaitFor(false, 5000));
    }
    void TearDown() override {
        // A host still running ends with its clients' references; SIGTERM ends it otherwise.
        if (const pid_t host = HostPid(); host > 0 && Serving()) kill(host, SIGTERM);
        WaitFor(false, 5000);
        if (system(("rm -rf " + dir_).c_str()) != 0) {}
    }
    Client Start(const std::vector<std::string>& args) {
        int in[2], out[2];
        Client c;
        if (pipe(in) != 0 || pipe(out) != 0) return c;
        c.pid = fork();
        if (c.pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const char* err = getenv("VNAPI_COM_STDERR");   // to see a client's own complaints
            const int null = open(err ? err : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(null, 2);
            for (int fd = 3; fd < 256; ++fd) close(fd);
            for (const std::string& e : env_) putenv(const_cast<char*>(e.c_str()));
            if (chdir(dir_.c_str()) != 0) _exit(126);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        c.in = in[1];
        c.out = out[0];
        return c;
    }
    Client Com(std::vector<std::string> steps) {
        steps.insert(steps.begin(), {VNAPI_TESTS_DIR "/vnapi_example", "--com"});
        return Start(steps);
    }
    // The process serving the engine's class, as its registration names it.
    pid_t HostPid() {
        const std::string folder = dir_ + "/run/rastertovane";
        return pid_t(atol(Shell("f=$(grep -l '^class:{B35B5103' " + folder + "/rot-* 2>/dev/null) && sed -n 1p $f").c_str()));
    }
    // Whether a host answers a client of the window-message transport.
    bool Serving() {
        std::string line;
        for (const std::string& e : env_) line += e + " ";
        return Shell(line + VNAPI_TESTS_DIR "/vnapi_example 2>/dev/null").rfind("version", 0) == 0;
    }
    bool WaitFor(bool serving, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Serving() != serving) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    std::string dir_;
    std::vector<std::string> env_;
};

TEST_F(ComHost, TheStartStartsTheHostTheLockKeepsItAndItsReleaseEndsIt) {
    ASSERT_FALSE(Serving());
    Client holder = Com({"start", "version", "hold"});
    EXPECT_EQ(holder.Line(30000), "start 0");
    EXPECT_EQ(holder.Line(5000), "version 0 7 60 158 7.60GC");
    EXPECT_EQ(holder.Line(5000), "holding");
    // A client that comes and goes leaves the locked host running.
    Client passer = Com({"version"});
    EXPECT_EQ(passer.Line(5000), "version 0 7 60 158 7.60GC");
    EXPECT_EQ(passer.Finish(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Serving()) << "the lock keeps the host past the last other client";
    // The holder's end releases the lock, and the host started for it ends.
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_TRUE(WaitFor(false, 5000)) << "the host outlived its last reference";
}

TEST_F(ComHost, TheLocksReleaseEndsTheStartedHostWhileItsClientStillRuns) {
    Client c = Com({"start", "version", "unlock", "hold"});
    EXPECT_EQ(c.Line(30000), "start 0");
    EXPECT_EQ(c.Line(5000), "version 0 7 60 158 7.60GC");
    EXPECT_EQ(c.Line(5000), "unlock 0");
    ASSERT_EQ(c.Line(5000), "holding");
    // The client says nothing more to the host and waits for nothing from it.
    EXPECT_TRUE(WaitFor(false, 5000)) << "the released lock still held the host";
    EXPECT_EQ(c.Finish(), 0);
}

TEST_F(ComHost, TerminateEndsTheStartedHost) {
    Client c = Com({"start", "lock", "terminate"});
    EXPECT_EQ(c.Line(30000), "start 0");
    EXPECT_EQ(c.Line(5000), "lock 0");
    EXPECT_EQ(c.Line(5000), "terminate 0");
    EXPECT_EQ(c.Finish(), 0);
    EXPECT_TRUE(WaitFor(false, 5000));
}

TEST_F(ComHost, AKilledLockingClientReleasesItsLock) {
    Client killed = Com({"start", "hold"});
    ASSERT_EQ(killed.Line(30000), "start 0");
    ASSERT_EQ(killed.Line(5000), "holding");
    Client other = Com({"lock", "version", "hold"});
    EXPECT_EQ(other.Line(5000), "lock 0");
    EXPECT_EQ(other.Line(5000), "version 0 7 60 158 7.60GC");
    ASSERT_EQ(other.Line(5000), "holding");
    killed.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Serving()) << "the other client's lock still holds the host";
    // Had the killed client's reference stayed, the host would outlive this release.
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(WaitFor(false, 5000)) << "the killed client's lock was not released";
}

TEST_F(ComHost, AHostKilledDuringACallGivesMinus14WithinASecond) {
    Client c = Com({"start", "until-gone"});
    ASSERT_EQ(c.Line(30000), "start 0");
    ASSERT_EQ(c.Line(5000), "calling");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t host = HostPid();
    ASSERT_GT(host, 0);
    const auto killed = Clock::now();
    kill(host, SIGKILL);
    EXPECT_EQ(c.Line(5000), "gone -14");
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(1));
    EXPECT_EQ(c.Finish(), 0);
}

TEST_F(ComHost, AFrameWhoseHostWasKilledGivesMinus14WithinATenthOfASecond) {
    // The client found the frame and holds the lock's interface; the host then dies between
    // commands, its registrations left behind.
    Client c = Com({"start", "version", "hold", "timed-version", "timed-version"});
    ASSERT_EQ(c.Line(30000), "start 0");
    ASSERT_EQ(c.Line(5000), "version 0 7 60 158 7.60GC");
    ASSERT_EQ(c.Line(5000), "holding");
    const pid_t host = HostPid();
    ASSERT_GT(host, 0);
    kill(host, SIGKILL);
    for (int i = 0; i < 100 && kill(host, 0) == 0 && Shell("grep -s State: /proc/" + std::to_string(host) + "/status | grep -c Z") != "1\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(c.in);
    c.in = -1;
    for (int i = 0; i < 2; ++i) {
        const std::string line = c.Line(5000);
        ASSERT_EQ(line.rfind("timed -14 ", 0), 0u) << line;
        EXPECT_LT(atol(line.c_str() + 10), 100) << line;
    }
    EXPECT_EQ(c.Finish(), 0);
}

TEST_F(ComHost, AClientKilledMidNotificationLeavesTheHostServingWithItsLockBack) {
    const std::string made = Shell("cd " + dir_ +
                                   " && convert -size 64x64 xc:white -monochrome -compress Group4 a.tif"
                                   " && convert -size 64x64 xc:black -monochrome -compress Group4 b.tif"
                                   " && tiffcp -c g4 a.tif b.tif two.tif && echo made");
    ASSERT_EQ(made, "made\n");
    const std::string folder = dir_ + "/run/rastertovane";
    // The lock taken through COM, the pages turned by window message, each turn's
    // notification waited for: killed while they come, another client's lock held.
    Client killed = Com({"start", "messages", "notes=" + dir_ + "/two.tif"});
    ASSERT_EQ(killed.Line(30000), "start 0");
    Client other = Com({"lock", "messages", "version", "hold"});
    EXPECT_EQ(other.Line(5000), "lock 0");
    EXPECT_EQ(other.Line(5000), "version 0 7 60 158 7.60GC");
    ASSERT_EQ(other.Line(5000), "holding");
    ASSERT_EQ(killed.Line(10000), "noting");
    const pid_t host = HostPid();
    ASSERT_GT(host, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    killed.Kill();
    // The next client is served.
    Client next = Com({"messages", "version"});
    EXPECT_EQ(next.Line(5000), "version 0 7 60 158 7.60GC");
    EXPECT_EQ(next.Finish(), 0);
    // The host maps no section but the living client's, and the folder holds no other. The
    // host lets an ended client's section go once it has been idle a moment, which a loaded
    // machine may put off: wait for that, but not for ever.
    std::string maps, files;
    for (int i = 0; i < 100; ++i) {
        maps = Shell("grep -o 'VexilorClient:[^ ]*' /proc/" + std::to_string(host) + "/maps | sort -u");
        files = Shell("ls " + folder + " | grep 'VexilorClient\\|^held-'");
        if (std::count(maps.begin(), maps.end(), '\n') <= 1 && std::count(files.begin(), files.end(), '\n') <= 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LE(std::count(files.begin(), files.end(), '\n'), 1) << files;
    EXPECT_LE(std::count(maps.begin(), maps.end(), '\n'), 1) << maps;
    EXPECT_TRUE(Serving());
    // Had the killed client's lock stayed, the host would outlive this release.
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(WaitFor(false, 5000)) << "the killed client's lock was not released";
    // The living client's section goes with it. (The probes of WaitFor are clients too: one
    // caught by the host's end may leave its own, which the next start clears.)
    const std::string left = Shell("ls " + folder + " | grep 'VexilorClient\\|^held-'");
    std::istringstream had(files);
    for (std::string name; std::getline(had, name);)
        EXPECT_EQ(left.find(name + "\n"), std::string::npos) << name << " outlived its client: " << left;
}

// A client whose engine is gone by its first call (a probe that caught the host's end) ends
// on the failure without its shutdown: the names it made in the folder go with it.
TEST_F(ComHost, AClientEndingOnAFailedFirstCallLeavesNoSection) {
    const std::string folder = dir_ + "/run/rastertovane";
    std::string line;
    for (const std::string& e : env_) line += e + " ";
    // A frame id no window has: the call gives -14 and the example returns at once.
    EXPECT_EQ(Shell(line + "VN_FRAME=0x7ffffff0 " VNAPI_TESTS_DIR "/vnapi_example 2>/dev/null; echo $?"),
              "GetVXVersion -14\n3\n");
    EXPECT_EQ(Shell("ls " + folder + " | grep -c 'VexilorClient'"), "0\n") << Shell("ls " + folder);
}

TEST_F(ComHost, NoRegisteredServerGivesMinus14) {
    // Without the registration nothing is started: the program comes from nowhere else.
    ASSERT_EQ(Shell("rm -f $(grep -l '^server:' " + dir_ + "/run/rastertovane/rot-*) && echo gone"), "gone\n");
    Client c = Com({"start", "version"});
    EXPECT_EQ(c.Line(5000), "start -14");
    EXPECT_EQ(c.Line(5000), "version -14 0 0 0 ");
    EXPECT_EQ(c.Finish(), 0);
    EXPECT_FALSE(Serving());
}

#ifndef VNAPI_NO_CTYPES
TEST_F(ComHost, TheCtypesClientStartsAndTerminatesThroughCom) {
    Client c = Start({"/usr/bin/python3", VNAPI_EXAMPLES_DIR "/vnapi_client.py", VNAPI_ENGINE_DIR, "--com", "start", "version",
                      "terminate"});
    EXPECT_EQ(c.Line(30000), "start 0");
    EXPECT_EQ(c.Line(5000), "version 0 7 60 158 7.60GC");
    EXPECT_EQ(c.Line(5000), "terminate 0");
    EXPECT_EQ(c.Finish(), 0);
    EXPECT_TRUE(WaitFor(false, 5000));
}
#endif

} // namespace
