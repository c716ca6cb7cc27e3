// The C example and the python3 ctypes client against the engine's host serving client
// programs, in a runtime folder of their own; a client of another user finds nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "files.h"
#include "t6_tiff.h"
#include "http_receiver.h"
#include "process_release.h"
#include "xvfb.h"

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
        // A 3D document's window draws through Mesa, whose own allocations the sanitizer
        // build's leak check would blame on the host.
        std::ofstream(dir_ + "/lsan.supp") << "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n";
        std::vector<std::string> args = {"vxhost", "--serve"};
        Prepare(&args);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        host_ = fork();
        if (host_ == 0) {
            setenv("HOME", dir_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            // What the host makes for itself (scans) stays in the test's folder.
            setenv("TMPDIR", dir_.c_str(), 1);
            setenv("LSAN_OPTIONS", ("suppressions=" + dir_ + "/lsan.supp").c_str(), 1);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            execv(VNAPI_ENGINE_DIR "/vxhost", argv.data());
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
    // The host's own options beyond --serve, and what the fixture makes before it starts.
    virtual void Prepare(std::vector<std::string>*) {}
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
    // Writes room.igs in the test's folder with occt-draw from an installed BREP sample, for the
    // served host to load as a 3D document; or says why it cannot.
    std::string MakeRoom() const {
        const std::string brep = "/usr/share/opencascade/data/occ/Room.brep";
        if (access((std::string(VNAPI_ENGINE_DIR) + "/CADPP.so").c_str(), R_OK) != 0 ||
            access((std::string(VNAPI_ENGINE_DIR) + "/VX2_cvt.so").c_str(), R_OK) != 0)
            return "the conversion library or the CAD stand-in is not built";
        if (Shell("command -v occt-draw >/dev/null && test -f " + brep + " && echo yes") != "yes\n")
            return "occt-draw or the occt-misc samples are not installed";
        std::ofstream(dir_ + "/w.tcl") << "pload MODELING DATAEXCHANGE\nrestore " << brep << " s\nbrepiges s " << dir_
                                       << "/room.igs\n";
        Shell("cd " + dir_ + " && timeout 120 occt-draw -b -f w.tcl >/dev/null 2>&1");
        return "";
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
    // A menu state by the command's client id is answered (File New, enabled); the engine's
    // own number of the command is refused.
    EXPECT_NE(c.find("menustatus 0 1\n"), std::string::npos) << c;
    EXPECT_NE(c.find("menustatus engine id -253\n"), std::string::npos) << c;
    if (kCtypesClients) {
        const std::string py = Shell(env_ + "/usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR);
        EXPECT_NE(py.find("version 0 7 60 158 7.60GC\n"), std::string::npos) << py;
    }
    // Sections of clients that ended are gone.
    EXPECT_EQ(Shell("ls " + dir_ + "/run/rastertovane | grep -c VexilorClient"), "0\n");
}

std::string TwoPages(const std::string& dir);

TEST_F(ServedHost, ANewDocumentWindowOfACommandLineReachesTheRegisteredCallback) {
    // The notice is raised while the command's own call is in the client's section: the
    // client reads it before the command's answer is copied over it.
    const std::string file = TwoPages(dir_);
    ASSERT_FALSE(file.empty());
    const std::string out = Shell(env_ + "timeout 10 " VNAPI_TESTS_DIR "/vnapi_example " + file);
    const size_t at = out.find("newdocwin ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(atol(out.c_str() + at + 10), 0) << out;
}

TEST_F(ServedHost, TheCloseQuerysAnswerDecidesWhetherTheWindowCloses) {
    // Asked during the client's own close command: 0 keeps the window, -5 (as "-5") lets it go.
    const std::string file = TwoPages(dir_);
    ASSERT_FALSE(file.empty());
    const std::string out = Shell(env_ + "timeout 20 " VNAPI_TESTS_DIR "/vnapi_example --closequery " + file);
    EXPECT_NE(out.find("closequery 1 0 1\n"), std::string::npos) << out;
}

TEST_F(ServedHost, ClientSectionsAreTheUsersOnlyInAFolderOfTheUsersOnly) {
    // A client held open while its sections, the second one held between calls among them,
    // are looked at.
    const pid_t client = StartMixed(100000000);
    const std::string folder = dir_ + "/run/rastertovane";
    std::string names;
    for (int i = 0; i < 200 && names.empty(); ++i) {
        names = Shell("ls " + folder + " | grep '^VexilorClient:\\|^held-'");
        if (names.find("held-") == std::string::npos) names.clear();
        if (names.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::istringstream lines(names);
    int seen = 0;
    for (std::string name; std::getline(lines, name); ++seen) {
        struct stat st;
        // The second section changes name at each call: it may have moved since the listing.
        const bool moving = name.rfind("held-", 0) == 0 || name.compare(name.size() - 2, 2, "-2") == 0;
        const int got = stat((folder + "/" + name).c_str(), &st);
        if (moving && got != 0) continue;
        ASSERT_EQ(got, 0) << name;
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

// A two-page G4 TIFF made by Debian's tools, or empty.
std::string TwoPages(const std::string& dir) {
    const std::string made = Shell("cd " + dir +
                                   " && convert -size 64x64 xc:white -fill black -draw 'rectangle 8,8 40,40' -monochrome"
                                   " -compress Group4 a.tif && convert -size 64x64 xc:white -monochrome -compress Group4 b.tif"
                                   " && tiffcp -c g4 a.tif b.tif two.tif && echo made");
    return made == "made\n" ? dir + "/two.tif" : "";
}

TEST_F(ServedHost, TenClientsAtOnceGetEveryAnswerRightAndLeaveNothingBehind) {
    const std::string file = TwoPages(dir_);
    ASSERT_FALSE(file.empty());
    const std::string before = Shell("ls " + dir_ + "/run/rastertovane");
    const std::string handles = vxtest::Descriptors(host_);
    // Each client turns the pages of a window of its own among its commands: every page
    // notification must come for its own window, one a turn, none for the others' windows.
    std::string all;
    for (int i = 0; i < 10 - kCtypesClients; ++i)
        all += env_ + VNAPI_TESTS_DIR "/vnapi_example --mixed 1000 " + file + " > " + dir_ + "/c" + std::to_string(i) + " & ";
    for (int i = 0; i < kCtypesClients; ++i)
        all += env_ + "/usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR " --mixed 1000 " + file + " > " +
               dir_ + "/p" + std::to_string(i) + " & ";
    ASSERT_EQ(system(("(" + all + "wait)").c_str()), 0);
    for (const char* kind : {"c", "p"})
        for (int i = 0; i < (kind[0] == 'c' ? 10 - kCtypesClients : kCtypesClients); ++i) {
            const std::string out = Shell(std::string("cat ") + dir_ + "/" + kind + std::to_string(i));
            EXPECT_NE(out.find("mixed 1000 0\n"), std::string::npos) << kind << i << ": " << out;
            // 125 turns each: the C client's every other command of its fourth kind, the
            // ctypes client's every eighth.
            EXPECT_NE(out.find("notes 125 125 0\n"), std::string::npos) << kind << i << ": " << out;
        }
    // The host's windows, handles and sections are as they were: in the folder, among its
    // descriptors and in its mappings, once it has been quiet a moment.
    EXPECT_EQ(Shell("ls " + dir_ + "/run/rastertovane"), before);
    std::string mapped, open;
    vxtest::WaitForRelease(host_, "VexilorClient", handles, &mapped, &open);
    EXPECT_EQ(mapped, "0\n");
    EXPECT_EQ(open, handles);
}

TEST_F(ServedHost, AClientKilledMidCommandLeavesTheHostServingTheNext) {
    const pid_t client = StartMixed(1000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    const std::string held = "ls " + dir_ + "/run/rastertovane | grep -c '^held-" + std::to_string(client) + "-'";
    // Killed between calls it held its second section, within one it left the named one.
    EXPECT_NE(Shell("ls " + dir_ + "/run/rastertovane | grep -c '^held-" + std::to_string(client) + "-\\|-2$'"), "0\n");
    const std::string out = Shell(env_ + VNAPI_TESTS_DIR "/vnapi_example --mixed 300");
    EXPECT_NE(out.find("mixed 300 0\n"), std::string::npos) << out;
    // The second section the killed client held between its calls went with the next start.
    EXPECT_EQ(Shell(held), "0\n");
}

// The value after "<key> " on the line that starts so; empty when there is none.
std::string After(const std::string& out, const std::string& key) {
    const size_t at = out.find("\n" + key + " ");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return out.substr(from, out.find('\n', from) - from);
}

// A three-page G4 TIFF made by Debian's tools, the page size and resolution as tiffinfo reads them.
std::string ThreePages(const std::string& dir, std::string* infoLine) {
    std::string made = Shell("cd " + dir + " && for i in 1 2 3; do convert -size 800x600 xc:white -fill black"
                             " -draw \"rectangle $((i*50)),50 400,300\" -density 200 -units PixelsPerInch -monochrome"
                             " -compress Group4 p$i.tif || exit 1; done && tiffcp -c g4 p1.tif p2.tif p3.tif three.tif && echo made");
    if (made != "made\n") return "";
    const std::string info = Shell("tiffinfo -0 " + dir + "/three.tif 2>/dev/null | "
                                   "sed -n 's/.*Image Width: \\([0-9]*\\) Image Length: \\([0-9]*\\).*/\\1 \\2/p;"
                                   " s/.*Resolution: \\([0-9]*\\), \\([0-9]*\\).*/\\1 \\2/p' | tr '\\n' ' '");
    *infoLine = "0 " + info.substr(0, info.size() - 1);
    return dir + "/three.tif";
}

TEST_F(ServedHost, TheCAndCtypesClientsWalkAThreePageG4Document) {
    std::string info;
    const std::string file = ThreePages(dir_, &info);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(info, "0 800 600 200 200");
    std::vector<std::string> runs = {Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --document " + file)};
    if (kCtypesClients)
        runs.push_back(Shell(env_ + "timeout 30 /usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR
                             " --document " + file));
    for (const std::string& out : runs) {
        EXPECT_EQ(After(out, "open"), "0 1") << out;
        EXPECT_EQ(After(out, "pages"), "0 3") << out;
        EXPECT_EQ(After(out, "pageids"), "0 3") << out;
        // The page number arrives in the client's ChangePage callback.
        EXPECT_EQ(After(out, "goto"), "0 changepage 2") << out;
        EXPECT_EQ(After(out, "layer"), info) << out;
        EXPECT_EQ(After(out, "setzoom"), "0") << out;
        // Zoomed four times the fitting scale, a quarter of the page's limiting side is in view.
        const double fit = atof(After(out, "fitzoom").c_str() + 2), zoom = atof(After(out, "zoom").c_str() + 2);
        EXPECT_NEAR(zoom, 4 * fit, 1e-5) << out;
        EXPECT_EQ(After(out, "fitarea"), "0 0 0 0 100000 100000") << out;
        int r = -1, units = -1, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_EQ(sscanf(After(out, "area").c_str(), "%d %d %d %d %d %d", &r, &units, &x1, &y1, &x2, &y2), 6) << out;
        EXPECT_EQ(r, 0);
        EXPECT_NEAR(std::min(x2 - x1, y2 - y1), 25000, 500) << out;
        EXPECT_EQ(After(out, "title").rfind("0 three", 0), 0u) << out;
        EXPECT_EQ(After(out, "newview"), "0 1") << out;
        EXPECT_EQ(After(out, "closeview"), "0") << out;
        EXPECT_EQ(After(out, "close"), "0") << out;
        EXPECT_EQ(After(out, "windows"), "0 0") << out;
    }
    // Asked with no room, the count is the number of windows open (the page's two views).
    EXPECT_EQ(After(runs[0], "openwindows"), "0 2") << runs[0];
    EXPECT_EQ(After(runs[0], "views"), "0 2") << runs[0];
    EXPECT_EQ(After(runs[0], "ownviews"), "1") << runs[0];
    EXPECT_EQ(After(runs[0], "pagewindow"), "1") << runs[0];
    EXPECT_EQ(After(runs[0], "settitle"), "0 Client title") << runs[0];
}

// Two clients at once, each with its own document: every id in their answers and callbacks
// is their own.
TEST_F(ServedHost, TwoClientsAtOnceSeeOnlyTheirOwnWindows) {
    std::string info;
    const std::string file = ThreePages(dir_, &info);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(Shell("cp " + file + " " + dir_ + "/other.tif && echo ok"), "ok\n");
    for (int round = 0; round < 3; ++round) {
        const std::string both = "(" + env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --document " + file + " > " + dir_ +
                                 "/a.out & " + env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --document " + dir_ +
                                 "/other.tif > " + dir_ + "/b.out & wait)";
        ASSERT_EQ(system(both.c_str()), 0);
        for (const char* name : {"/a.out", "/b.out"}) {
            const std::string out = vxtest::ReadAll(dir_ + name);
            EXPECT_EQ(After(out, "open"), "0 1") << out;
            EXPECT_EQ(After(out, "goto"), "0 changepage 2") << out;
            EXPECT_EQ(After(out, "pagewindow"), "1") << out;
            EXPECT_EQ(After(out, "layer"), info) << out;
            const double fit = atof(After(out, "fitzoom").c_str() + 2), zoom = atof(After(out, "zoom").c_str() + 2);
            EXPECT_NEAR(zoom, 4 * fit, 1e-5) << out;
            EXPECT_EQ(After(out, "ownviews"), "1") << out;
            EXPECT_EQ(After(out, "close"), "0") << out;
        }
    }
    EXPECT_EQ(Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --document " + file + " | grep '^windows'"),
              "windows 0 0\n");
}

TEST_F(ServedHost, ARasterizedFileIsWholeInMemoryAndOnDiskWhenTheClientIsKilled) {
    std::string info;
    const std::string file = ThreePages(dir_, &info);
    ASSERT_FALSE(file.empty());
    const std::string out = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --rasterize " + file + " " + dir_);
    EXPECT_EQ(After(out, "rastermemory").rfind("0 ", 0), 0u) << out;
    EXPECT_EQ(After(out, "rasterfile").rfind("0 ", 0), 0u) << out;
    for (const char* name : {"/raster.tif", "/rfile.tif"})
        EXPECT_EQ(Shell("tiffinfo " + dir_ + name + " 2>/dev/null | grep -o 'Image Width: [0-9]* Image Length: [0-9]*'"),
                  "Image Width: 400 Image Length: 300\n")
            << name;
    const std::string fresh = vxtest::ReadAll(dir_ + "/raster.tif");
    ASSERT_EQ(vxtest::ReadAll(dir_ + "/rfile.tif"), fresh);
    // Killed while it writes the file over and over: the old file or the new one, whole.
    int old = 0;
    for (int delay : {0, 3, 7, 12, 20, 35, 60, 90}) {
        ASSERT_TRUE(vxtest::WriteAll(dir_ + "/rfile.tif", "old"));
        const pid_t client = fork();
        if (client == 0) {
            const std::string line = env_ + "exec " VNAPI_TESTS_DIR "/vnapi_example --rasterize " + file + " " + dir_ +
                                     " 100000 > /dev/null";
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + delay));
        kill(client, SIGKILL);
        waitpid(client, nullptr, 0);
        const std::string now = vxtest::ReadAll(dir_ + "/rfile.tif");
        EXPECT_TRUE(now == "old" || now == fresh) << delay << ": " << now.size() << " bytes";
        old += now == "old";
    }
    EXPECT_LT(old, 8) << "some kill came after a file was written";
    // The host may still be writing the last killed client's file: only a temporary that
    // outlives that write is left behind.
    std::string temporaries;
    for (int wait = 0; wait < 100; ++wait) {
        temporaries = Shell("ls -a " + dir_ + " | grep -c '^\\.rfile'");
        if (temporaries == "0\n") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(temporaries, "0\n") << "no temporary is left with a name";
}

TEST_F(ServedHost, MemoryDataMatchesTheEnginesFileSaveAndThePeers) {
    std::string info;
    const std::string file = ThreePages(dir_, &info);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(Shell("cd " + dir_ + " && convert -size 123x45 xc:red -fill blue -draw 'circle 20,20 30,30' pic.png && "
                    "identify -format '%w %h' pic.png"),
              "123 45");
    const std::string out = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --memory " + file + " " + dir_ +
                                  "/pic.png " + dir_);
    EXPECT_EQ(After(out, "load"), "0 1") << out;
    EXPECT_EQ(After(out, "savefile"), "0") << out;
    EXPECT_EQ(After(out, "savememory").rfind("0 ", 0), 0u) << out;
    // The returned memory is the length and ten zero bytes.
    EXPECT_EQ(After(out, "tail"), "1") << out;
    EXPECT_EQ(Shell("cmp " + dir_ + "/file.tif " + dir_ + "/memory.tif && echo same"), "same\n");
    EXPECT_EQ(Shell("cd " + dir_ + " && tiffcp three.tif,0 first.tif && tiffcmp first.tif memory.tif >/dev/null && echo equal"),
              "equal\n");
    EXPECT_EQ(After(out, "png"), "0 123 45") << out;
    // The tile's T.6 bytes, wrapped as a TIFF of their size, are the page region pamcut cuts.
    ASSERT_EQ(After(out, "tile").rfind("0 ", 0), 0u) << out;
    vxtest::WriteAll(dir_ + "/wrap.py", vxtest::kWrapT6Script);
    EXPECT_EQ(Shell("cd " + dir_ + " && /usr/bin/python3 wrap.py tile.g4 320 300 tile.tif && tiffcp -c none tile.tif plain.tif"
                    " && convert plain.tif ours.pbm && convert first.tif page.pbm"
                    " && pamcut -left 32 -top 16 -width 320 -height 300 page.pbm > theirs.pbm"
                    " && compare -metric AE ours.pbm theirs.pbm null: 2>&1"),
              "0");
    EXPECT_EQ(After(out, "unload"), "0 0") << out;
}

// Files that Debian's tools made: the engine's format id for each, in the family the file
// tool names; the name, extension and class lists agree; a header tag gives tiffinfo's width.
TEST_F(ServedHost, FileTypesOfPeerFilesAgreeWithTheFileToolAndWithEachOther) {
    const std::string made = Shell(
        "cd " + dir_ + " && convert -size 640x480 xc:white -fill black -draw 'rectangle 20,20 300,200' -monochrome"
        " -compress Group4 a.tif && convert -size 64x48 xc:red a.png && convert -size 64x48 xc:blue a.jpg"
        " && gs -q -sDEVICE=pdfwrite -o a.pdf -c showpage && /usr/bin/python3 -c \"import ezdxf; d = ezdxf.new();"
        " d.modelspace().add_line((0, 0), (10, 10)); d.saveas('a.dxf')\" && echo made");
    ASSERT_EQ(made, "made\n");
    const std::string out = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --formats " + dir_ + "/a.tif " + dir_ +
                                  "/a.png " + dir_ + "/a.jpg " + dir_ + "/a.pdf " + dir_ + "/a.dxf");
    // Each class: its result, its count, then as many ids.
    std::map<int, std::vector<int>> lists;
    for (int c : {1, 2, 4, 8, 16}) {
        std::istringstream in(After(out, "list " + std::to_string(c)));
        int r = -1, n = -1;
        in >> r >> n;
        EXPECT_EQ(r, 0) << c;
        for (int id; in >> id;) lists[c].push_back(id);
        EXPECT_EQ(int(lists[c].size()), n) << c;
        EXPECT_EQ(After(out, "unnamed " + std::to_string(c)), "0") << "every listed id has a name and an extension";
    }
    const auto listedIn = [&](int id) {
        std::string in;
        for (const auto& [c, list] : lists)
            if (std::find(list.begin(), list.end(), id) != list.end()) in += std::to_string(c) + ",";
        return in;
    };
    const struct {
        const char* ext;
        const char* mime;
        int id;
        const char* classes;  // the lists that hold it
    } want[] = {{"tif", "image/tiff", 3, "1,"},           {"png", "image/png", 63, "1,2,4,"},
                {"jpg", "image/jpeg", 50, "2,4,"},         {"pdf", "application/pdf", 525, ""},
                {"dxf", "image/vnd.dxf", 502, "8,"}};
    for (const auto& w : want) {
        const std::string file = dir_ + "/a." + w.ext;
        EXPECT_EQ(Shell("file -b --mime-type " + file), std::string(w.mime) + "\n");
        int r = -1, id = -1;
        char ext[32] = "";
        const std::string line = After(out, "type " + file);
        ASSERT_EQ(sscanf(line.c_str(), "%d %d", &r, &id), 2) << out;
        EXPECT_EQ(r, 0) << line;
        EXPECT_EQ(id, w.id) << line;
        const size_t bar = line.rfind('|');
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_GT(bar, line.find('|') + 1) << "a name: " << line;
        ASSERT_EQ(sscanf(line.c_str() + bar + 1, "%31s", ext), 1) << line;
        EXPECT_STREQ(ext, w.ext) << line;
        EXPECT_EQ(listedIn(id), w.classes) << w.ext;
    }
    // The raster names its family; the engine's own header tag 112 is the image width.
    EXPECT_NE(After(out, "type " + dir_ + "/a.tif").find("TIFF"), std::string::npos) << out;
    EXPECT_NE(After(out, "type " + dir_ + "/a.pdf").find("PDF"), std::string::npos) << out;
    EXPECT_NE(After(out, "type " + dir_ + "/a.dxf").find("|DXF - Drawing Exchange Format|"), std::string::npos) << out;
    EXPECT_EQ(Shell("tiffinfo " + dir_ + "/a.tif | sed -n 's/.*Image Width: \\([0-9]*\\).*/\\1/p'"), "640\n");
    EXPECT_EQ(After(out, "tag 112"), "0 640") << out;
    // Tag 256 is no tag of the engine's header table.
    EXPECT_EQ(After(out, "tag 256"), "-4 ") << out;
}

// Two letter-size G4 pages at 200 dpi (a box on the first, a disc on the second) and the A4
// page-file printer "PDF" of printers.ini.
std::string TwoPagesAndAPdfPrinter(const std::string& dir) {
    vxtest::WriteAll(dir + "/config/windows/printers.ini",
                     "[PDF]\nDriver=PDF Writer\nPort=FILE:\nDefault=1\nPapers=9,A4,2100,2970\nOrientation=1\nPaperSize=9\n");
    const std::string made = Shell("cd " + dir +
                                   " && convert -size 1700x2200 xc:white -fill black -draw 'rectangle 100,100 800,600'"
                                   " -monochrome -density 200 -compress Group4 p1.tif"
                                   " && convert -size 1700x2200 xc:white -fill black -draw 'circle 850,1100 850,1500'"
                                   " -monochrome -density 200 -compress Group4 p2.tif && tiffcp -c g4 p1.tif p2.tif two.tif"
                                   " && echo made");
    return made == "made\n" ? dir + "/two.tif" : "";
}

// The ink's bounding box of a rendered page, "w h x y", thresholded at half.
std::string InkBox(const std::string& pgm) {
    return Shell("convert " + pgm + " -threshold 50% -trim -format '%w %h %X %Y' info: 2>/dev/null");
}

// pdfinfo's text of a printed PDF that passes qpdf's check, each page rendered in gray at 100
// dpi (the A4 sheet 827 x 1170 pixels) as DIR/PREFIX-N.pgm; empty when the check or the render fails.
std::string CheckedAndRendered(const std::string& dir, const std::string& pdf, const std::string& prefix) {
    if (Shell("qpdf --check " + pdf + " > /dev/null && cd " + dir + " && rm -f " + prefix + "-*.pgm && pdftoppm -r 100 -gray " +
              pdf + " " + prefix + " && echo ok") != "ok\n")
        return "";
    return Shell("pdfinfo " + pdf);
}

// Printed to a page-file PDF printer: qpdf and pdfinfo accept two A4 pages; each page renders
// as its TIFF page scaled and placed the same way; PrintComplete reports 0; the options and
// margins read back as set; an area prints alone.
TEST_F(ServedHost, APrintToAPdfPrinterGivesTheDocumentsPagesAndItsArea) {
    const std::string file = TwoPagesAndAPdfPrinter(dir_);
    ASSERT_FALSE(file.empty());
    std::vector<std::string> runs = {Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --print " + file + " PDF " +
                                           dir_ + "/c.pdf")};
    if (kCtypesClients)
        runs.push_back(Shell(env_ + "timeout 60 /usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR
                             " --print " + file + " PDF " + dir_ + "/py.pdf"));
    const char* outs[] = {"/c.prn", "/py.prn"};
    for (size_t k = 0; k < runs.size(); ++k) {
        const std::string& out = runs[k];
        const std::string pdf = dir_ + outs[k];
        EXPECT_EQ(After(out, "open"), "0 1") << out;
        EXPECT_EQ(After(out, "printer"), "0") << out;
        EXPECT_EQ(After(out, "setoptions"), "0") << out;
        EXPECT_EQ(After(out, "print"), "0 0") << "printed, and PrintComplete with state 0: " << out;
        // Monochrome, threshold 128, fitted, portrait, with annotations, hotspots and the file flag.
        EXPECT_EQ(After(out, "options"), "0 0 128 0 1 1 1 1 1 " + pdf) << out;
        EXPECT_EQ(After(out, "margins"), "0 0.50 0.25 0.75 1.00 1") << out;
        const std::string info = CheckedAndRendered(dir_, pdf, "pg");
        ASSERT_FALSE(info.empty()) << out;
        EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
        EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
        // The first page's box gives the scale and the origin: the page's margins of 0.75 inch
        // left and 0.5 inch top, fitted to the width between the side margins.
        int w = 0, h = 0, x = 0, y = 0;
        ASSERT_EQ(sscanf(InkBox(dir_ + "/pg-1.pgm").c_str(), "%d %d %d %d", &w, &h, &x, &y), 4);
        const double scale = w / 701.0;
        EXPECT_NEAR(scale, (827 - 75 - 100) / 1700.0, 0.005);
        EXPECT_NEAR(x - 100 * scale, 75, 2);
        EXPECT_NEAR(y - 100 * scale, 50, 2);
        const int pw = int(1700 * scale + 0.5), ph = int(2200 * scale + 0.5);
        for (int p : {1, 2}) {
            const std::string n = std::to_string(p);
            const std::string ae = Shell("cd " + dir_ + " && convert -size 827x1170 xc:white \\( p" + n + ".tif -filter point -resize " +
                                         std::to_string(pw) + "x" + std::to_string(ph) + "! \\) -geometry +75+50 -composite"
                                         " -threshold 50% want.pbm && convert pg-" + n + ".pgm -threshold 50% got.pbm"
                                         " && compare -metric AE got.pbm want.pbm null: 2>&1");
            // Within the pixels along the shapes' edges: under 1% of their ink.
            EXPECT_LT(atol(ae.c_str()), p == 1 ? 520 : 730) << "page " << p << ": " << ae;
        }
    }
    // An area of the first page, 30% by 20% from its corner, prints alone from either client:
    // the box cut at the area's edges, fitted onto a landscape sheet, and nothing outside it.
    // Only a document's print raises PrintComplete (99: none came).
    const std::string corners = " 0 0 30000 20000";
    std::vector<std::string> areas = {Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --print " + file + " PDF " +
                                            dir_ + "/carea.pdf" + corners)};
    if (kCtypesClients)
        areas.push_back(Shell(env_ + "timeout 60 /usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR
                              " --print " + file + " PDF " + dir_ + "/pyarea.pdf" + corners));
    const char* areaOuts[] = {"/carea.prn", "/pyarea.prn"};
    for (size_t k = 0; k < areas.size(); ++k) {
        const std::string& area = areas[k];
        const std::string pdf = dir_ + areaOuts[k];
        EXPECT_EQ(After(area, "print"), "0 99") << area;
        const std::string info = CheckedAndRendered(dir_, pdf, "ar");
        ASSERT_FALSE(info.empty()) << area;
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        EXPECT_NE(info.find("841.89 x 595.276 pts (A4)"), std::string::npos) << info;
        int w = 0, h = 0, x = 0, y = 0;
        ASSERT_EQ(sscanf(InkBox(dir_ + "/ar-1.pgm").c_str(), "%d %d %d %d", &w, &h, &x, &y), 4) << area;
        // The area is 510 x 440 pixels of the page, the box inside it 410 x 340 from (100, 100).
        const double s = (827 - 50 - 25) / 440.0;
        EXPECT_NEAR(w, 410 * s, 3) << area;
        EXPECT_NEAR(h, 340 * s, 3) << area;
        EXPECT_NEAR(x + w, 75 + 510 * s, 3) << "the box ends at the area's right edge: " << area;
        EXPECT_NEAR(y + h, 50 + 440 * s, 3) << "and at its bottom edge: " << area;
        // All the ink is that box and the box is solid, so nothing of the page beyond the
        // area was drawn.
        EXPECT_EQ(Shell("cd " + dir_ + " && convert ar-1.pgm -threshold 50% -crop " + std::to_string(w) + "x" +
                        std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                        " -format '%[fx:mean < 0.01]' info:"),
                  "1")
            << area;
    }
}

// A pen's colour set alone leaves its width, units and dashes as they were; a stamped page
// comes back in a window of its own, which prints.
TEST_F(ServedHost, APenColourSetAloneAndAStampedPageReachTheEngine) {
    const std::string pen = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --pen 3 16711935");
    const size_t first = pen.find("\npen ");
    ASSERT_NE(first, std::string::npos) << pen;
    const std::string before = After(pen, "pen");
    const std::string after = After(pen.substr(pen.find("\nsetcolor")), "pen");
    EXPECT_EQ(After(pen, "setcolor"), "0") << pen;
    ASSERT_EQ(before.rfind("0 ", 0), 0u) << pen;
    EXPECT_EQ(after.rfind("0 16711935 ", 0), 0u) << pen;
    // Everything after the colour is the pen as it was.
    const auto rest = [](const std::string& line) { return line.substr(line.find(' ', 2)); };
    EXPECT_EQ(rest(after), rest(before)) << pen;

    const std::string file = TwoPagesAndAPdfPrinter(dir_);
    ASSERT_FALSE(file.empty());
    const std::string out = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --stamp " + file + " PDF " + dir_ +
                                  "/stamped.pdf APPROVED");
    for (const char* step : {"stampstring", "stampfont", "stampview", "stampprint"}) EXPECT_EQ(After(out, step), "0") << out;
    EXPECT_EQ(After(out, "stamp"), "0 1") << "a new window: " << out;
    EXPECT_EQ(After(out, "print"), "0 0") << out;
    EXPECT_NE(Shell("pdfinfo " + dir_ + "/stamped.prn").find("Pages:           1\n"), std::string::npos);
    // The same page printed without the stamp on the sheet: the page keeps the stamp burnt in.
    const std::string plain = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --stamp " + file + " PDF " + dir_ +
                                    "/plain.pdf APPROVED unprinted");
    EXPECT_EQ(After(plain, "stampprint"), "0") << plain;
    EXPECT_EQ(After(plain, "print"), "0 0") << plain;
    // The sheets are page images, so the stamps are looked for as ink, at 100 dpi.
    ASSERT_EQ(Shell("cd " + dir_ + " && pdftoppm -r 100 -gray -f 1 -l 1 stamped.prn st && pdftoppm -r 100 -gray -f 1 -l 1"
                                   " plain.prn pl && echo ok"),
              "ok\n");
    const auto box = [](const std::string& text) {
        std::array<int, 4> b{};
        return sscanf(text.c_str(), "%d %d %d %d", &b[0], &b[1], &b[2], &b[3]) == 4 ? b : std::array<int, 4>{};
    };
    // The page's black box (3.5 in wide) gives the scale it printed at, and where its corner is.
    const std::array<int, 4> page = box(Shell("cd " + dir_ + " && convert pl-1.pgm -crop 827x1000+0+80 +repage"
                                              " -threshold 50% -trim -format '%w %h %X %Y' info: 2>/dev/null"));
    ASSERT_GT(page[0], 0);
    const double scale = page[0] / 350.0, left = page[2] - 50 * scale;
    // What the sheet's stamp adds: a word of 24 pt capitals (0.72 of the size) at the page's
    // scale, starting at the page's corner inside the margins, where the burnt-in one is.
    const std::array<int, 4> burnt = box(Shell("cd " + dir_ + " && convert pl-1.pgm -crop 827x80+0+0 +repage"
                                               " -threshold 50% -trim -format '%w %h %X %Y' info: 2>/dev/null"));
    const std::array<int, 4> sheet = box(Shell("cd " + dir_ + " && convert st-1.pgm pl-1.pgm -compose difference -composite"
                                               " -threshold 10% -trim -format '%w %h %X %Y' info: 2>/dev/null"));
    const double capitals = 24 * 0.72 * scale * 100 / 72;
    EXPECT_GT(sheet[0], 100) << "a word, not a speck";
    EXPECT_NEAR(sheet[1], capitals, 3);
    EXPECT_NEAR(burnt[1], capitals, 3);
    EXPECT_GE(sheet[2], left - 2);
    EXPECT_GE(sheet[2], 50) << "inside the sheet's half-inch margin";
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(sheet[k], burnt[k], 3) << k;
}

// A host whose page feeder holds a two-page G4 TIFF made by ImageMagick and tiffcp, chosen in
// the engine's `Scan` settings.
class ServedScanner : public ServedHost {
protected:
    // The feed, dir_/feed.tif; false when it could not be made.
    virtual bool MakeFeed() {
        return Shell("cd " + dir_ + " && convert -size 320x200 xc:white -fill black -draw 'rectangle 20,30 120,90' -monochrome"
                     " -compress Group4 a.tif && convert -size 300x240 xc:white -fill black -draw 'circle 150,120 150,60'"
                     " -monochrome -compress Group4 b.tif && tiffcp -c g4 a.tif b.tif feed.tif && echo made") == "made\n";
    }
    void Prepare(std::vector<std::string>* args) override {
        made_ = MakeFeed();
        std::ofstream((dir_ + "/config/windows/image.ini").c_str(), std::ios::app)
            << "[Scan]\r\nScannerType=feeder\r\nScanDriver=feed.isd\r\n";
        args->push_back("--scanner-feed");
        args->push_back(dir_ + "/feed.tif");
    }
    bool made_ = false;
};

// A scan started by the client comes back as ScanComplete with the feed's two pages, in a new
// window of two pages at the feed's sizes, whose file holds the feed's pages pixel for pixel.
TEST_F(ServedScanner, AStartedScanOfTheFeedersTwoPagesReachesTheClient) {
    ASSERT_TRUE(made_) << "ImageMagick or tiffcp missing";
    std::vector<std::string> runs = {Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --scan")};
    if (kCtypesClients)
        runs.push_back(Shell(env_ + "timeout 30 /usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR " --scan"));
    std::vector<std::string> files;
    for (const std::string& out : runs) {
        const std::string scan = After(out, "scan");
        ASSERT_EQ(scan.rfind("0 2 1 ", 0), 0u) << "started, two pages, status 1: " << out;
        EXPECT_EQ(After(out, "scanwindow"), "0 2") << out;
        // The engine reads the pages at the feed's sizes (the C client asks).
        if (&out == &runs.front()) {
            EXPECT_NE(out.find("\nscanpage 1 0 320 200\n"), std::string::npos) << out;
            EXPECT_NE(out.find("\nscanpage 2 0 300 240\n"), std::string::npos) << out;
        }
        const std::string file = scan.substr(6);
        files.push_back(file);
        EXPECT_EQ(file.rfind(dir_ + "/vx-feed-", 0), 0u) << file;
        struct stat folder {};
        ASSERT_EQ(stat(file.substr(0, file.rfind('/')).c_str(), &folder), 0) << file;
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the scans are the user's alone";
        for (int p : {0, 1}) {
            const std::string n = std::to_string(p);
            EXPECT_EQ(Shell("compare -metric AE " + dir_ + "/feed.tif[" + n + "] '" + file + "[" + n + "]' null: 2>&1"), "0")
                << "page " << p << " of " << file;
        }
        EXPECT_EQ(Shell("identify '" + file + "' | wc -l"), "2\n") << file;
    }
    if (files.size() == 2) EXPECT_NE(files[0], files[1]) << "each scan a file of its own";
}

// A feeder whose data are no TIFF pages: the start fails, no ScanComplete, no file left.
class ServedJunkScanner : public ServedScanner {
protected:
    bool MakeFeed() override {
        std::ofstream((dir_ + "/feed.tif").c_str()) << "II*\0 these bytes are not a TIFF file";
        return true;
    }
};

TEST_F(ServedJunkScanner, AFeedOfNoPagesFailsTheStartAndLeavesNothing) {
    const std::string out = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --scan");
    EXPECT_EQ(After(out, "scan"), "-1 0 0 ") << out;
    EXPECT_EQ(After(out, "scanwindow"), "-1 0") << out;
    EXPECT_EQ(Shell("find " + dir_ + " -path '*vx-feed-*' -type f | wc -l"), "0\n");
}

} // namespace

// Outlines against fontTools reading the same file: a polygon per contour, and the advance
// the scaled advance of the font's metrics (the font library rounds widths to half units of
// its own raster, within 0.6 % of the height).
TEST_F(ServedHost, CharacterOutlinesAgreeWithFontToolsReadingTheSameFont) {
    const std::string file = Shell("fc-match -f '%{file}' 'DejaVu Sans'");
    if (Shell("/usr/bin/python3 -c 'import fontTools' 2>&1; echo $?") != "0\n" || file.empty())
        GTEST_SKIP() << "python3-fonttools or the DejaVu fonts are not installed";
    const std::string peer = Shell("/usr/bin/python3 -c \"\nfrom fontTools.ttLib import TTFont\nf = TTFont('" + file +
                                   "')\nm = f.getBestCmap()\nfor c in 'AIO8':\n    g = m[ord(c)]\n    print(ord(c), "
                                   "f['glyf'][g].numberOfContours, f['hmtx'][g][0] * 1000.0 / f['head'].unitsPerEm)\n\"");
    const std::string ours = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --outlines 'DejaVu Sans' AIO8 1000");
    ASSERT_NE(ours.find("outlines 0\n"), std::string::npos) << ours;
    std::istringstream want(peer);
    int seen = 0;
    for (unsigned code = 0, contours = 0; want >> code >> contours;) {
        double advance = 0;
        want >> advance;
        const size_t at = ours.find("char " + std::to_string(code) + " ");
        ASSERT_NE(at, std::string::npos) << code << "\n" << ours;
        double got = 0;
        int points = 0, polygons = 0;
        ASSERT_EQ(sscanf(ours.c_str() + at, "char %*u %lf %d %d", &got, &points, &polygons), 3);
        EXPECT_EQ(unsigned(polygons), contours) << code;
        EXPECT_GT(points, 0) << code;
        EXPECT_NEAR(got, advance, 6.0) << code;
        ++seen;
    }
    EXPECT_EQ(seen, 4) << peer;
}

// Raster measures and cleaning against ImageMagick's pages: a text page rotated by 2 degrees
// and a page of a block and 30 planted isolated dots, counted by numpy.
TEST_F(ServedHost, RasterMeasuresAndCleaningAgreeWithThePeersPages) {
    std::string dots;
    for (int i = 0; i < 30; ++i)
        dots += " -draw 'point " + std::to_string(200 + (i % 6) * 25) + "," + std::to_string(150 + (i / 6) * 25) + "'";
    std::string lines;
    for (int i = 0; i < 14; ++i) lines += "The quick brown fox jumps over the lazy dog\\n";
    ASSERT_EQ(Shell("cd " + dir_ + " && convert -size 1200x900 xc:white -fill black -pointsize 28 -annotate +80+80 '" + lines +
                    "' -monochrome page.tif && convert page.tif -background white -rotate 2 -monochrome -compress Group4 "
                    "rot.tif && convert -size 400x300 xc:white -fill black -draw 'rectangle 50,50 149,99'" + dots +
                    " -monochrome -compress Group4 dots.tif && echo made"),
              "made\n");
    auto numpyBlack = [&](const std::string& file) {
        return Shell("/usr/bin/python3 -c \"\nimport subprocess, numpy\nd = subprocess.run(['convert', '" + dir_ + "/" + file +
                     "', 'pbm:-'], capture_output=True).stdout.split(b'\\n', 2)\nw, h = map(int, d[1].split())\n"
                     "b = numpy.unpackbits(numpy.frombuffer(d[2], dtype=numpy.uint8)).reshape(h, -1)[:, :w]\n"
                     "print(int(b.sum()), w * h - int(b.sum()))\n\"");
    };
    const std::string rot = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --raster " + dir_ + "/rot.tif 1");
    EXPECT_NE(rot.find("pixels 0 " + numpyBlack("rot.tif")), std::string::npos) << rot;
    double skew = 0;
    const size_t at = rot.find("skew 0 ");
    ASSERT_NE(at, std::string::npos) << rot;
    ASSERT_EQ(sscanf(rot.c_str() + at, "skew 0 %lf", &skew), 1);
    EXPECT_NEAR(std::fabs(skew), 2.0, 0.1) << rot;
    EXPECT_NE(rot.find("deskew 0 1\n"), std::string::npos) << rot;
    // The planted dots go; the block stays.
    const std::string clean = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --raster " + dir_ + "/dots.tif 1");
    EXPECT_NE(clean.find("pixels 0 " + numpyBlack("dots.tif")), std::string::npos) << clean;
    EXPECT_NE(clean.find("pixels 0 5030 "), std::string::npos) << clean;
    EXPECT_NE(clean.find("cleanpixels 0 5000 "), std::string::npos) << clean;
}

// A drawing written by ezdxf: as many vector objects, counted and walked, as it has entities;
// a description comes back whole and places back as an equal object; the TEXT entities' texts are what search, extraction and
// replace find.
TEST_F(ServedHost, VectorObjectsAndTextsOfAnEzdxfDrawingAgreeWithEzdxf) {
    if (Shell("/usr/bin/python3 -c 'import ezdxf' 2>&1; echo $?") != "0\n") GTEST_SKIP() << "python3-ezdxf is not installed";
    std::istringstream peer(Shell("/usr/bin/python3 " VNAPI_TESTS_SRC "/dxf_entities.py " + dir_ + "/a.dxf"));
    int entities = 0;
    peer >> entities;
    std::string text, texts;
    for (std::getline(peer, text); std::getline(peer, text);) texts += (texts.empty() ? "" : " ") + text;
    ASSERT_EQ(entities, 9);
    const std::string out = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --vector " + dir_ + "/a.dxf HELLO " +
                                  dir_ + "/text.txt");
    EXPECT_NE(out.find("layer 0 count 9 walked 9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("describe 0 80 80\n"), std::string::npos) << out;
    // Placed back (the drawing's line type is a dash style of its layer): one more object,
    // described as the first was.
    EXPECT_NE(out.find("place 0 1\nplaced 0 1 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("search 0 1 HELLO WORLD\n"), std::string::npos) << out;
    EXPECT_NE(out.find("extract 0 2\n"), std::string::npos) << out;
    // The extracted file holds each text with its NUL.
    std::string bytes((std::istreambuf_iterator<char>(std::ifstream(dir_ + "/text.txt").rdbuf())), std::istreambuf_iterator<char>());
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    std::istringstream file(bytes);
    std::string word, words;
    while (file >> word) words += (words.empty() ? "" : " ") + word;
    EXPECT_EQ(words, texts);
    EXPECT_NE(out.find("replace 0 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("searchnew 0 1 REPLACED WORLD\n"), std::string::npos) << out;
}

// A hotspot placed on an edit layer of the ezdxf drawing, given data and activated: the
// client's HotspotActivated callback receives its id and data.
TEST_F(ServedHost, AnActivatedHotspotReachesTheClientWithItsIdAndData) {
    if (Shell("/usr/bin/python3 -c 'import ezdxf' 2>&1; echo $?") != "0\n") GTEST_SKIP() << "python3-ezdxf is not installed";
    Shell("/usr/bin/python3 " VNAPI_TESTS_SRC "/dxf_entities.py " + dir_ + "/a.dxf");
    const std::string out = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --hotspot " + dir_ + "/a.dxf");
    EXPECT_NE(out.find("editlayer 0\nnotify 0\nplacehotspot 0\nhotspotdata 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("activate 0 1 HS1 payload\n"), std::string::npos) << out;
}

// The 3D view commands on a raster page's window: no 3D model there (-380), in 3D modelling
// mode or not. The two angle setters answer 0: the engine keeps their angles for any window.
TEST_F(ServedHost, ViewCommandsOnARasterWindowFindNoModel) {
    ASSERT_EQ(Shell("cd " + dir_ + " && convert -size 200x100 xc:white -monochrome -compress Group4 a.tif && echo made"), "made\n");
    const std::string out = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --views " + dir_ + "/a.tif");
    EXPECT_EQ(After(out, "views"), "-380 -380 -380 -380 -380 -380 -380 -380 0 0") << out;
    EXPECT_EQ(After(out, "modes"), "-380 -380 -380 -380") << out;
}

// The same commands on the window of an IGES model's 3D document: each answers 0 once the view
// is in 3D modelling mode; in drawing mode a step rotation needs 3D mode (-381), and back in
// 3D modelling mode it turns again.
TEST_F(ServedHost, ViewCommandsOnA3DDocumentsWindowAnswer) {
    if (const std::string why = MakeRoom(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(Shell("test -s " + dir_ + "/room.igs && echo made"), "made\n");
    const std::string out = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --views " + dir_ + "/room.igs");
    EXPECT_EQ(After(out, "views"), "0 0 0 0 0 0 0 0 0 0") << out;
    EXPECT_EQ(After(out, "modes"), "0 -381 0 0") << out;
}

// An IGES model occt-draw writes from an installed BREP sample, loaded as a 3D document by a
// client: the loaded data is a whole zlib stream whose XGL assimp reads. The document's data
// asked of that document, and of the file loaded as a plain document (whose layers stay as
// they were), is the same XGL; a ctypes client's two calls give it too.
TEST_F(ServedHost, AnIgesModelLoadsAsA3DDocumentWhoseDataAssimpReads) {
    if (Shell("command -v assimp >/dev/null && echo yes") != "yes\n") GTEST_SKIP() << "assimp is not installed";
    if (const std::string why = MakeRoom(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(Shell("test -s " + dir_ + "/room.igs && echo made"), "made\n");
    const std::string out = Shell(env_ + "timeout 60 " VNAPI_TESTS_DIR "/vnapi_example --3d " + dir_ + "/room.igs " + dir_);
    // The memory is the length and ten zero bytes.
    EXPECT_EQ(After(out, "load3d"), "0 1 1") << out;
    // The document's data asked again: the same model, through the same writer.
    EXPECT_EQ(After(out, "data3d"), "0 1") << out;
    EXPECT_EQ(After(out, "unload"), "0") << out;
    EXPECT_EQ(After(out, "plain3d"), "0 1") << out;
    EXPECT_EQ(After(out, "layers"), "1 1") << out;
    EXPECT_EQ(After(out, "unloadplain"), "0") << out;
    std::string xgl[3];
    const char* streams[3] = {"load", "page", "plain"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(streams[i]);
        const std::string inflated = Shell("/usr/bin/python3 -c 'import sys, zlib; d = zlib.decompressobj(); "
                                           "x = d.decompress(open(sys.argv[1], \"rb\").read()); "
                                           "assert x and d.eof and not d.unused_data; open(sys.argv[2], \"wb\").write(x)' " +
                                           dir_ + "/" + streams[i] + ".z " + dir_ + "/" + streams[i] + ".xgl && echo whole");
        ASSERT_EQ(inflated, "whole\n") << "the data is one whole zlib stream";
        const std::string info = Shell("cd " + dir_ + " && assimp info " + streams[i] + ".xgl 2>&1");
        int meshes = 0;
        const size_t m = info.find("Meshes:");
        ASSERT_TRUE(m != std::string::npos && std::sscanf(info.c_str() + m + 7, "%d", &meshes) == 1) << info;
        EXPECT_GT(meshes, 0) << info;
        std::ifstream in(dir_ + "/" + streams[i] + ".xgl", std::ios::binary);
        xgl[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(xgl[0], xgl[1]) << "the loaded model and the document's data differ";
    EXPECT_EQ(xgl[0], xgl[2]) << "the loaded model and the plain document's data differ";
    if (kCtypesClients == 0) return;
    // The same two calls from python3's ctypes, the streams inflated by its zlib.
    const std::string py = Shell(env_ + "timeout 60 /usr/bin/python3 " VNAPI_EXAMPLES_DIR "/vnapi_client.py " VNAPI_ENGINE_DIR
                                 " --3d " + dir_ + "/room.igs " + dir_ + "/py.xgl 2>&1");
    EXPECT_EQ(After(py, "load3d"), "0 True") << py;
    EXPECT_EQ(After(py, "data3d"), "0 True True") << py;
    EXPECT_EQ(After(py, "unload"), "0") << py;
    const std::string info = Shell("cd " + dir_ + " && assimp info py.xgl 2>&1");
    EXPECT_NE(info.find("Meshes:"), std::string::npos) << info;
}

// Transfers with the engine's trace on, so that its log is written and can be searched.
class ServedTransfer : public ServedHost {
protected:
    void Prepare(std::vector<std::string>*) override {
        std::ofstream((dir_ + "/config/windows/image.ini").c_str(), std::ios::app)
            << "Trace Level=5\r\n[System]\r\nUser Profile Path=1\r\nLog Errors=2\r\n";
    }
    void TearDown() override {
        receiver_.Stop();
        if (!received_.empty() && system(("rm -rf " + received_).c_str()) != 0) {}
        ServedHost::TearDown();
    }
    // The receiver, storing what is PUT under received_ when the request carries exactly
    // `auth`; its port.
    int StartReceiver(const std::string& auth) {
        char tmpl[] = "/tmp/vnapi-received-XXXXXX";
        received_ = mkdtemp(tmpl);
        return receiver_.Start(VNAPI_RECEIVER, received_, auth.c_str());
    }
    std::string received_;
    inettest::Receiver receiver_;
};

// The engine has no download handler: -6, the local name left. An HTTP upload through the
// served engine reaches the receiver byte for byte, with the account as its authorization
// only: neither the password nor the account name is in any file the host or the client left
// (the engine's log with its trace lines, settings, sections), nor in the section the client
// still holds. useHttp 2 is refused before anything is sent.
TEST_F(ServedTransfer, AnHttpUploadArrivesWholeAndLeavesTheAccountNowhere) {
    const std::string user = "acct-5d1e9", password = "Pw-7f3c9e-secret";
    // "acct-5d1e9:Pw-7f3c9e-secret" in base64.
    const int port = StartReceiver("Basic YWNjdC01ZDFlOTpQdy03ZjNjOWUtc2VjcmV0");
    ASSERT_GT(port, 0);
    ASSERT_EQ(Shell("head -c 300000 /dev/urandom > " + dir_ + "/up.bin && echo made"), "made\n");
    const std::string download = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --download 127.0.0.1 r.tif");
    EXPECT_NE(download.find("download -6 unchanged\n"), std::string::npos) << download;
    const std::string upload = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --upload 1 127.0.0.1 " +
                                     std::to_string(port) + " " + user + " " + password + " " + dir_ + "/up.bin in/up.bin");
    // Read back: the client's sections (more than none), none holding the password.
    EXPECT_NE(upload.find("upload 0 "), std::string::npos) << upload;
    EXPECT_EQ(upload.find("upload 0 0 "), std::string::npos) << upload;
    EXPECT_EQ(upload.substr(upload.rfind(' ')), " 0\n") << "a section still holds the password: " << upload;
    EXPECT_EQ(Shell("cmp " + dir_ + "/up.bin " + received_ + "/in/up.bin && echo same"), "same\n");
    const std::string refused = Shell(env_ + "timeout 30 " VNAPI_TESTS_DIR "/vnapi_example --upload 2 127.0.0.1 " +
                                      std::to_string(port) + " " + user + " " + password + " " + dir_ + "/up.bin other.bin");
    EXPECT_NE(refused.find("upload -4 "), std::string::npos) << refused;
    EXPECT_EQ(Shell("cat " + received_ + "/.requests"), "PUT /in/up.bin 300000\n");
    // The trace was written, with the upload's lines in it; the account is nowhere.
    EXPECT_NE(Shell("grep -rla 'INFO: InternetFileHTTPUpload)  pServer=127.0.0.1, pUserID=\\*\\{8\\}, pPassword=\\*\\{8\\}' " + dir_ +
                    " | grep -c image.log"), "0\n");
    EXPECT_EQ(Shell("grep -rlaF -e " + password + " -e " + user + " " + dir_ + " " + received_), "");
}

// Turned pages are shown as the first: fitted, scaled to grey, no scroll bars.
class ServedExternal : public ServedHost {
protected:
    void Prepare(std::vector<std::string>*) override {
        std::ofstream((dir_ + "/config/windows/image.ini").c_str(), std::ios::app)
            << "[View]\r\nHorzBar=0\r\nVertBar=0\r\nScale To Gray=1\r\n";
    }
    // The client's window on the display, as `import` takes it, against a picture: the
    // differing pixels, once the two agree or after a few seconds.
    long Differing(const std::string& display, const std::string& window, const std::string& picture) {
        long ae = -1;
        for (int i = 0; i < 50; ++i) {
            const std::string shot = dir_ + "/shot.png";
            if (xvfb::Exec(display, {"import", "-window", window, shot}) == 0) {
                const std::string out = Shell("compare -metric AE " + shot + " " + picture + " null: 2>&1");
                ae = out.empty() || !isdigit(static_cast<unsigned char>(out[0])) ? -1 : atol(out.c_str());
                if (ae == 0) return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ae;
    }
    static bool Printed(const std::string& file, const std::string& line) {
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(file);
            std::stringstream s;
            s << in.rdbuf();
            if (s.str().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

// A client program makes its own top-level window on the display, registers it and opens a
// two-page G4 TIFF into it: the window shows the first page exactly as the headless host
// draws it at the window's size, and after VN_GotoPage the second.
TEST_F(ServedExternal, AClientsOwnWindowShowsTheDocumentAsTheHeadlessRender) {
    const std::string presenter = VNAPI_ENGINE_DIR "/vxhost_present.so";
    if (access(presenter.c_str(), R_OK) != 0) GTEST_SKIP() << "no presenter in this build";
    xvfb::Server x;
    if (!x.Start(1024, 768)) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(Shell("cd " + dir_ +
                    " && convert -size 640x480 xc:white -fill black -draw 'rectangle 40,40 300,200' -draw 'circle 450,300 450,200'"
                    " -monochrome -compress Group4 a.tif && convert -size 640x480 xc:white -fill black"
                    " -draw 'rectangle 300,300 600,450' -monochrome -compress Group4 b.tif && tiffcp -c g4 a.tif b.tif two.tif"
                    " && echo made"),
              "made\n");
    for (const char* page : {"a", "b"})
        ASSERT_EQ(Shell(env_ + "DISPLAY= " VNAPI_ENGINE_DIR "/vxhost --png " + dir_ + "/" + page + ".png --size 480x360 " + dir_ +
                        "/" + page + ".tif && echo drawn"),
                  "drawn\n");
    const std::string out = dir_ + "/external.txt";
    // No session bus (the private display has none; Qt would try to start one), no Wayland.
    const std::string line = "unset QT_QPA_PLATFORM WAYLAND_DISPLAY; " + env_ + "DBUS_SESSION_BUS_ADDRESS=disabled: DISPLAY=" +
                             x.Display() + " exec " VNAPI_TESTS_DIR "/vnapi_example --external " + dir_ +
                             "/two.tif " + presenter + " 480 360 > " + out + " 2>&1";
    const pid_t client = fork();
    if (client == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(client, 0);
    const std::string window = xvfb::FindWindow(x.Display(), "External pages", 20000);
    EXPECT_TRUE(Printed(out, "extregister 0\nextopen 0\nextpages 0 2\n")) << Shell("cat " + out);
    if (!window.empty()) {
        EXPECT_EQ(Differing(x.Display(), window, dir_ + "/a.png"), 0) << "the first page";
        kill(client, SIGUSR1);
        EXPECT_TRUE(Printed(out, "extpage 0 2\n")) << Shell("cat " + out);
        EXPECT_EQ(Differing(x.Display(), window, dir_ + "/b.png"), 0) << "the second page";
    } else {
        ADD_FAILURE() << "the client's window did not show: " << Shell("cat " + out);
    }
    kill(client, SIGUSR2);
    int status = 0;
    waitpid(client, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Shell("cat " + out);
    EXPECT_TRUE(Printed(out, "extunregister 0\n")) << Shell("cat " + out);
    // The engine's picture of the window went with the registration.
    EXPECT_EQ(Shell("ls " + dir_ + "/run/rastertovane | grep -c VexilorMirror"), "0\n");
}
