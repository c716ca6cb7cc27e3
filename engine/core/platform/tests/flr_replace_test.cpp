// Whole-file writers replace their target in one step: a process killed at any point of a
// save leaves the old file byte for byte or the new one complete, and no temporary file.
#include "flr_testutil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vx/cfg.h"
#include "vx/tfl.h"

namespace {
// While set, this program's data syncs fail as a disk that lost a write does.
std::atomic<bool> g_failSyncs{false};
std::atomic<int> g_failedSyncs{0};
} // namespace

// Stands in front of the system's data sync for the whole program.
extern "C" int fdatasync(int fd) {
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fdatasync"));
    if (g_failSyncs) {
        ++g_failedSyncs;
        errno = EIO;
        return -1;
    }
    return real ? real(fd) : -1;
}

namespace {

std::string Folder(const std::string& name) {
    std::string d = flrtest::ScratchDir() + "/" + name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

FLR_FileSpec SpecOf(const std::string& folder, const std::string& name) {
    FLR_FileSpec s{};
    snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    snprintf(s.name, sizeof s.name, "%s", name.c_str());
    return s;
}

// A tagged file of some megabytes whose every byte depends on the version.
bool SaveTagged(const FLR_FileSpec& spec, char version) {
    OBJ_Object* stg = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* h = nullptr;
    if (!stg || FLR_Open(stg, FLR_WRITE, &h) != 0) return false;
    bool ok = TFL_WriteFileType(h, 6, 32) == 0;
    std::string block(60000, version);
    for (int i = 0; ok && i < 80; ++i) {
        block[0] = char(i);
        ok = TFL_WriteTag(h, 100 + i, TFL_HUGE, int32_t(block.size()), block.data()) == 0;
    }
    ok = FLR_Close(h) == 0 && ok;
    OBJ_DestroyObjectTrace(stg, VX_HERE);
    return ok;
}

bool SaveSetting(const FLR_FileSpec& spec, char version) {
    return CFG_WriteIniValue("Saved", "generation", std::string(20000, version).c_str(), &spec) == 1;
}

bool Same(const std::string& a, const std::string& b) {
    std::string cmd = "cmp -s '" + a + "' '" + b + "'";
    return system(cmd.c_str()) == 0;
}

std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename());
    return out;
}

// Runs `save` over and over in a child, alternating two versions, and kills it at random
// moments; after each kill the target must be exactly one of the two versions.
void KillDuringSaves(const std::string& folder, const std::string& target, const std::string& imageA,
                     const std::string& imageB, bool (*save)(const FLR_FileSpec&, char)) {
    FLR_FileSpec spec = SpecOf(folder, target);
    std::mt19937 rng(12345);
    int hitsA = 0, hitsB = 0, stale = 0;
    for (int round = 0; round < 16; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (unsigned n = 0;; ++n) {
                save(spec, n % 2 ? 'B' : 'A');
                if (n == 0) (void)!write(ready[1], "x", 1);
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string file = folder + "/" + target;
        bool a = Same(file, imageA), b = !a && Same(file, imageB);
        EXPECT_TRUE(a || b) << "round " << round << ": neither version";
        hitsA += a;
        hitsB += b;
        // A kill in the instant between naming the new content and the rename can leave
        // that one name; the next save of the file removes it.
        std::set<std::string> left = Files(folder);
        std::string prefix = "." + target + ".~" + std::to_string(child) + ".";
        for (auto it = left.begin(); it != left.end();)
            it = it->rfind(prefix, 0) == 0 ? (++stale, left.erase(it)) : std::next(it);
        EXPECT_EQ(left, (std::set<std::string>{target, "a.img", "b.img"})) << "round " << round;
    }
    EXPECT_EQ(hitsA + hitsB, 16);
    ASSERT_TRUE(save(spec, 'A'));
    EXPECT_TRUE(Same(folder + "/" + target, imageA));
    EXPECT_EQ(Files(folder), (std::set<std::string>{target, "a.img", "b.img"}));
    ::testing::Test::RecordProperty("stale_names", stale);
}

TEST(FlrReplace, AKilledSaveLeavesTheOldTaggedFileOrTheNewOne) {
    std::string folder = Folder("tagged");
    ASSERT_TRUE(SaveTagged(SpecOf(folder, "a.img"), 'A'));
    ASSERT_TRUE(SaveTagged(SpecOf(folder, "b.img"), 'B'));
    ASSERT_TRUE(SaveTagged(SpecOf(folder, "doc.vx"), 'A'));
    ASSERT_TRUE(Same(folder + "/doc.vx", folder + "/a.img"));
    KillDuringSaves(folder, "doc.vx", folder + "/a.img", folder + "/b.img", SaveTagged);
}

TEST(FlrReplace, AKilledSaveLeavesTheOldSettingsOrTheNewOnes) {
    std::string folder = Folder("settings");
    std::string body = "[Other]\n";
    for (int i = 0; i < 3000; ++i) body += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    flrtest::WriteBytes(folder + "/a.img", body);
    flrtest::WriteBytes(folder + "/b.img", body);
    ASSERT_TRUE(SaveSetting(SpecOf(folder, "a.img"), 'A'));
    ASSERT_TRUE(SaveSetting(SpecOf(folder, "b.img"), 'B'));
    flrtest::WriteBytes(folder + "/image.ini", body);
    ASSERT_TRUE(SaveSetting(SpecOf(folder, "image.ini"), 'A'));
    KillDuringSaves(folder, "image.ini", folder + "/a.img", folder + "/b.img", SaveSetting);
}

TEST(FlrReplace, TheOldFileStaysUntilTheNewOneIsComplete) {
    std::string folder = Folder("failed");
    flrtest::WriteBytes(folder + "/keep.bin", "old contents");
    chmod((folder + "/keep.bin").c_str(), 0640);
    FLR_FileSpec spec = SpecOf(folder, "keep.bin");
    OBJ_Object* stg = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(stg, FLR_WRITE, &h), 0);
    ASSERT_EQ(FLR_Write(h, "new", 3), 3);
    // Until the close the old file is what every reader sees.
    EXPECT_EQ(flrtest::ReadBytes(folder + "/keep.bin"), "old contents");
    ASSERT_EQ(FLR_Close(h), 0);
    EXPECT_EQ(flrtest::ReadBytes(folder + "/keep.bin"), "new");
    struct stat st;
    ASSERT_EQ(stat((folder + "/keep.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);   // the old file's permissions
    OBJ_DestroyObjectTrace(stg, VX_HERE);
    EXPECT_EQ(Files(folder), (std::set<std::string>{"keep.bin"}));
}

TEST(FlrReplace, AWriterThatAbandonsItsFileLeavesTheOldOne) {
    std::string folder = Folder("abandoned");
    flrtest::WriteBytes(folder + "/keep.bin", "old contents");
    FLR_FileSpec spec = SpecOf(folder, "keep.bin");
    OBJ_Object* stg = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(stg, FLR_WRITE, &h), 0);
    ASSERT_EQ(FLR_Write(h, "half a new file", 15), 15);
    EXPECT_EQ(FLR_AbandonWrite(h), 0);
    EXPECT_EQ(FLR_Write(h, "more", 4), -1);   // nothing more goes in
    FLR_Close(h);
    EXPECT_EQ(flrtest::ReadBytes(folder + "/keep.bin"), "old contents");
    OBJ_DestroyObjectTrace(stg, VX_HERE);
    EXPECT_EQ(Files(folder), (std::set<std::string>{"keep.bin"}));
    EXPECT_EQ(FLR_AbandonWrite(nullptr), -1);
}

// A handle that writes big.bin of the folder over its "old contents"; its storage in `stg`.
OBJ_Object* OpenOverOld(const std::string& folder, OBJ_Object*& stg) {
    flrtest::WriteBytes(folder + "/big.bin", "old contents");
    FLR_FileSpec spec = SpecOf(folder, "big.bin");
    stg = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* h = nullptr;
    return stg && FLR_Open(stg, FLR_WRITE, &h) == 0 ? h : nullptr;
}

// A save of some megabytes, written in pieces of odd sizes (some gathered, some not) and
// its first bytes written again at the end, as a header with the offsets is: the disk
// writes started and synced while the file grows leave the file exactly as written, and
// the old file in its place until the close.
TEST(FlrReplace, ALargeSaveWithItsHeaderWrittenLastReadsBackExactly) {
    std::string folder = Folder("large");
    OBJ_Object* stg = nullptr;
    OBJ_Object* h = OpenOverOld(folder, stg);
    ASSERT_NE(h, nullptr);
    std::mt19937 rng(5);
    std::string expect(16, '\0');
    ASSERT_EQ(FLR_Write(h, expect.data(), 16), 16);
    while (expect.size() < (size_t(6) << 20)) {
        std::string piece(rng() % 3 ? 1 + rng() % 3000 : 100000 + rng() % 400000, '\0');
        for (char& c : piece) c = char(rng());
        ASSERT_EQ(FLR_Write(h, piece.data(), int32_t(piece.size())), int32_t(piece.size()));
        expect += piece;
    }
    int32_t high = 0;
    ASSERT_EQ(FLR_Seek(h, 0, &high, FLR_SEEK_SET), 0);
    ASSERT_EQ(FLR_Write(h, "HEADER-WRITTEN-L", 16), 16);
    expect.replace(0, 16, "HEADER-WRITTEN-L");
    EXPECT_TRUE(flrtest::ReadBytes(folder + "/big.bin") == "old contents");
    ASSERT_EQ(FLR_Close(h), 0);
    OBJ_DestroyObjectTrace(stg, VX_HERE);
    EXPECT_TRUE(flrtest::ReadBytes(folder + "/big.bin") == expect);
    EXPECT_EQ(Files(folder), (std::set<std::string>{"big.bin"}));
}

// A save forked in the middle, its disk writes under way: the child that goes on with it
// and closes it neither waits for the parent's writer thread nor takes its lock, and the
// file is the whole content.
TEST(FlrReplace, ASaveGoneOnWithInAForkedChildCompletes) {
    std::string folder = Folder("forked");
    OBJ_Object* stg = nullptr;
    OBJ_Object* h = OpenOverOld(folder, stg);
    ASSERT_NE(h, nullptr);
    std::string piece(300000, '\0'), expect;
    auto write = [&](int pieces) {
        for (int i = 0; i < pieces; ++i) {
            for (size_t k = 0; k < piece.size(); ++k) piece[k] = char(expect.size() + k);
            if (FLR_Write(h, piece.data(), int32_t(piece.size())) != int32_t(piece.size())) return false;
            expect += piece;
        }
        return true;
    };
    ASSERT_TRUE(write(10));
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(write(10) && FLR_Close(h) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect.resize(expect.size() * 2);   // the child's pieces, the same function of the offset
    for (size_t i = expect.size() / 2; i < expect.size(); ++i) expect[i] = char(i);
    const std::string got = flrtest::ReadBytes(folder + "/big.bin");
    EXPECT_EQ(got.size(), expect.size());
    EXPECT_TRUE(got == expect);
    EXPECT_EQ(Files(folder), (std::set<std::string>{"big.bin"}));
    // The parent's copy of the handle ends its own writer thread.
    FLR_Close(h);
    OBJ_DestroyObjectTrace(stg, VX_HERE);
}

// A sync made while the file grows that fails is the save's failure, though the system
// tells only that sync of the lost write and the closing sync would succeed: the close
// says so and the old file stays.
TEST(FlrReplace, ASyncThatFailsWhileTheFileGrowsFailsTheSave) {
    std::string folder = Folder("lost");
    OBJ_Object* stg = nullptr;
    OBJ_Object* h = OpenOverOld(folder, stg);
    ASSERT_NE(h, nullptr);
    g_failedSyncs = 0;
    g_failSyncs = true;
    std::string piece(300000, 'n');
    for (int i = 0; i < 10; ++i) ASSERT_EQ(FLR_Write(h, piece.data(), int32_t(piece.size())), int32_t(piece.size()));
    // The syncs run beside the writer: the close comes once one has been made.
    for (int i = 0; i < 2000 && g_failedSyncs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(g_failedSyncs.load(), 0);
    EXPECT_EQ(FLR_Close(h), -1);
    g_failSyncs = false;
    OBJ_DestroyObjectTrace(stg, VX_HERE);
    EXPECT_TRUE(flrtest::ReadBytes(folder + "/big.bin") == "old contents");
    EXPECT_EQ(Files(folder), (std::set<std::string>{"big.bin"}));
}

// A file storage whose name is a stranger's link in a shared sticky folder is not opened to
// write at all: neither replaced where the link points nor written in place through it.
TEST(FlrReplace, AStrangersLinkInAStickyFolderIsNeitherReplacedNorWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
    std::string folder = Folder("sticky");
    std::string shared = folder + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    flrtest::WriteBytes(folder + "/victim", "precious");
    const std::string link = shared + "/report.txt";
    ASSERT_EQ(symlink((folder + "/victim").c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
    FLR_FileSpec spec = SpecOf(shared, "report.txt");
    for (int32_t mode : {FLR_WRITE, FLR_CREATE}) {
        OBJ_Object* stg = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* h = nullptr;
        EXPECT_NE(FLR_Open(stg, mode, &h), 0) << mode;
        if (h) FLR_Close(h);
        OBJ_DestroyObjectTrace(stg, VX_HERE);
    }
    EXPECT_EQ(flrtest::ReadBytes(folder + "/victim"), "precious");
    EXPECT_EQ(Files(shared), (std::set<std::string>{"report.txt"}));
}

} // namespace
