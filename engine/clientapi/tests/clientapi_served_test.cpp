// The C example and the python3 ctypes client against the engine's host serving client
// programs, in a runtime folder of their own; a client of another user finds nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "files.h"

namespace {

#ifdef VNAPI_NO_CTYPES
constexpr int kCtypesClients = 0;
#else
constexpr int kCtypesClients = 2;
#endif

using vxtest::Shell;

class ServedHost : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vnapi-served-XXXXXX";
        dir_ = mkdtemp(tmpl);
        mkdir((dir_ + "/run").c_str(), 0700);
        // The engine's settings file, so that windows a command line opens are announced.
        mkdir((dir_ + "/config").c_str(), 0700);
        mkdir((dir_ + "/config/windows").c_str(), 0700);
        std::ofstream((dir_ + "/config/windows/image.ini").c_str()) << "[API]\r\nDisable New Document Window Notifies=0\r\n";
        env_ = "HOME=" + dir_ + " XDG_RUNTIME_DIR=" + dir_ + "/run XDG_CONFIG_HOME=" + dir_ + "/config ";
        host_ = fork();
        if (host_ == 0) {
            setenv("HOME", dir_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            execl(VNAPI_ENGINE_DIR "/vxhost", "vxhost", "--serve", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Served once the frame answers the example.
        for (int i = 0; i < 600; ++i) {
            if (Shell(env_ + VNAPI_TESTS_DIR "/vnapi_example 2>/dev/null").rfind("version", 0) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "the host did not serve";
    }
    void TearDown() override {
        if (host_ > 0) {
            kill(host_, SIGTERM);
            int status = 0;
            waitpid(host_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM ends the serving host";
        }
        if (system(("rm -rf " + dir_).c_str()) != 0) {}
    }
    // The example running `n` mixed commands in a process of its own.
    pid_t StartMixed(long n) const {
        const std::string line = env_ + "exec " VNAPI_TESTS_DIR "/vnapi_example --mixed " + std::to_string(n) + " > /dev/null";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    std::string dir_, env_;
    pid_t host_ = 0;
};

TEST_F(ServedHost, TheCExampleAndTheCtypesClientReadTheVersion) {
    const std::string c = Shell(env_ + VNAPI_TESTS_DIR "/vnapi_example");
    EXPECT_NE(c.find("version 7 60 158 7.60GC\n"), std::string::npos) << c;
    // The record's fill rule at four sizes: nothing, the numbers, an empty text, the text
    // only when it fits after offset 16.
    EXPECT_NE(c.find("versionex 2 0 0 0 \n"), std::string::npos) << c;
    EXPECT_NE(c.find("versionex 10 0 8 1 \n"), std::string::npos) << c;
    EXPECT_NE(c.find("versionex 17 0 14 1 \n"), std::string::npos) << c;
    EXPECT_NE(c.find("versionex 22 0 14 1 \n"), std::string::npos) << c;
    if (kCtypesClients) {
        const std::string py = Shell(env_ + "/usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR);
        EXPECT_NE(py.find("version 0 7 60 158 7.60GC\n"), std::string::npos) << py;
    }
    // Sections of clients that ended are gone.
    EXPECT_EQ(Shell("ls " + dir_ + "/run/rastertovane | grep -c VexilorClient"), "0\n");
}

TEST_F(ServedHost, ANewDocumentWindowOfACommandLineReachesTheRegisteredCallback) {
    // The notice is raised while the command's own call is in the client's section: the
    // client reads it before the command's answer is copied over it.
    const std::string made = Shell("cd " + dir_ +
                                   " && convert -size 64x64 xc:white -fill black -draw 'rectangle 8,8 40,40' -monochrome"
                                   " -compress Group4 a.tif && convert -size 64x64 xc:white -monochrome -compress Group4 b.tif"
                                   " && tiffcp -c g4 a.tif b.tif two.tif && echo made");
    ASSERT_EQ(made, "made\n");
    const std::string out = Shell(env_ + "timeout 10 " VNAPI_TESTS_DIR "/vnapi_example " + dir_ + "/two.tif");
    const size_t at = out.find("newdocwin ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(atol(out.c_str() + at + 10), 0) << out;
}

TEST_F(ServedHost, ClientSectionsAreTheUsersOnlyInAFolderOfTheUsersOnly) {
    // A client held open while its sections are looked at.
    const pid_t client = StartMixed(100000000);
    const std::string folder = dir_ + "/run/rastertovane";
    std::string names;
    for (int i = 0; i < 200 && names.empty(); ++i) {
        names = Shell("ls " + folder + " | grep '^VexilorClient:'");
        if (names.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::istringstream lines(names);
    int seen = 0;
    for (std::string name; std::getline(lines, name); ++seen) {
        struct stat st;
        ASSERT_EQ(stat((folder + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(st.st_uid, geteuid()) << name;
    }
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    EXPECT_GT(seen, 0);
    struct stat dir;
    ASSERT_EQ(stat(folder.c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
}

TEST_F(ServedHost, AClientOfAnotherUserReachesNothingAndOpensNoSection) {
    if (geteuid() != 0) GTEST_SKIP() << "setpriv needs root";
    // The frame's id, found by this user.
    const std::string frames = Shell("ls " + dir_ + "/run/rastertovane | grep '^win-'");
    ASSERT_FALSE(frames.empty());
    const std::string id = "0x" + frames.substr(4, frames.find('\n') - 4);
    const std::string out = Shell("cd /tmp && " + env_ + "VN_FRAME=" + id +
                                " setpriv --reuid=65534 --regid=65534 --clear-groups " VNAPI_TESTS_DIR "/vnapi_example 2>&1");
    EXPECT_NE(out.find("GetVXVersion -14"), std::string::npos) << out;
    struct stat folder;
    ASSERT_EQ(stat((dir_ + "/run/rastertovane").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(Shell("ls " + dir_ + "/run/rastertovane | grep -c VexilorClient"), "0\n");
}

TEST_F(ServedHost, TenClientsAtOnceGetEveryAnswerRightAndLeaveNothingBehind) {
    const std::string before = Shell("ls " + dir_ + "/run/rastertovane");
    std::string all;
    for (int i = 0; i < 10 - kCtypesClients; ++i) all += env_ + VNAPI_TESTS_DIR "/vnapi_example --mixed 1000 > " + dir_ + "/c" + std::to_string(i) + " & ";
    for (int i = 0; i < kCtypesClients; ++i)
        all += env_ + "/usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR " --mixed 1000 > " + dir_ + "/p" +
               std::to_string(i) + " & ";
    ASSERT_EQ(system(("(" + all + "wait)").c_str()), 0);
    for (const char* kind : {"c", "p"})
        for (int i = 0; i < (kind[0] == 'c' ? 10 - kCtypesClients : kCtypesClients); ++i) {
            const std::string out = Shell(std::string("cat ") + dir_ + "/" + kind + std::to_string(i));
            EXPECT_NE(out.find("mixed 1000 0\n"), std::string::npos) << kind << i << ": " << out;
        }
    // The host's windows, handles and sections are as they were.
    EXPECT_EQ(Shell("ls " + dir_ + "/run/rastertovane"), before);
}

TEST_F(ServedHost, AClientKilledMidCommandLeavesTheHostServingTheNext) {
    const pid_t client = StartMixed(1000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    const std::string out = Shell(env_ + VNAPI_TESTS_DIR "/vnapi_example --mixed 300");
    EXPECT_NE(out.find("mixed 300 0\n"), std::string::npos) << out;
}

} // namespace
