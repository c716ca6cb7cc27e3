// A plot saved through the document's save and the write hub: killed part of the way, or
// into a full file system, it leaves the old file or a whole new plot, never a cut one.
#include "hpgl_write_fixture.h"

#include "vx/fmt.h"
#include "vx/sdf.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace {

// The literal is split before E because a hex escape takes every hex digit that follows it:
// "\x1bE" would be read as one escape, not as ESC and the letter E. The text must match what the
// writer's End sends last.
const std::string kSavedPlotEnd = std::string(";PUSP0;PG;\x1b" "E\x1b");

// Both tests run the same steps: put a small old plot at the target path, draw enough lines that a
// save takes time and space, call Target and then Prepare, and save in a forked child. The parent
// then judges only the file on disk, so a child that is killed or fails can't disturb the test
// process.
class HpglSaveTest : public HpglWriteTest {
protected:
    // Returns void because ASSERT_* needs it. The name is fixed, so a plot placed beforehand as
    // target.hpgl in the same folder is the one the save replaces.
    void Target(const std::string& folder) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", "target.hpgl");
        OBJ_Object* target = FLR_CreateFileStorage(&spec, 0, 0);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(ISL_SetProperty(layer_, DOC_PROP_TARGET, VXLPARAM(target)), 0);
    }
    // Call it after the lines are drawn, since the extent computed at its end has to cover them.
    void Prepare() {
        ASSERT_EQ(ISL_SetProperty(layer_, DOC_PROP_SAVE_FORMAT, 0x18150000), 0);
        ISL_SetProperty(layer_, DOC_PROP_DATA_PRESENT, 1);  // a vector layer in memory
        // The format list is built only when the save format isn't yet possible for this document.
        if (!FMT_IsFormatPossible(FMT_GetDocumentProperties(layer_), FMT_FormatId(0x18150000))) FMT_BuildFormatList();
        // The create right is added to the permissions already there, which keep their other bits.
        ISL_SetProperty(layer_, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer_, DOC_PROP_PERMISSIONS) | DOC_PERM_CREATE);
        EEL_CalcObjectMer(Map(), D()->root);
    }
    // A file that can't be opened reads as an empty string. That equals neither the old plot nor
    // the new one, so a target that has vanished fails the tests as well.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(HpglSaveTest, AKilledSaveLeavesTheOldFileOrAWholeNewOne) {
    const std::string old = "\x1b%-1BBP;IN;SP1PU0,0PD100,100;PG;";
    // The temporary stream closes at the end of the statement, so the old plot is written out
    // before any save starts.
    std::ofstream(Path("target.hpgl"), std::ios::binary) << old;
    // Short strokes on a grid of 1000 by 200: i = 2345 runs from (345, 2) to (350, 5). Every third
    // one takes another colour.
    for (int i = 0; i < 200000; ++i)
        Line({X(i % 1000), X(i / 1000)}, {X(i % 1000 + 5), X(i / 1000 + 3)}, i % 3 ? 0xFFFFFF : 0x0000FF, 1);
    Target(dir_);
    Prepare();
    auto run = [&]() {
        const pid_t pid = fork();
        // _exit ends the child without running the parent's test teardown or flushing its copied
        // buffers. Code 3 means that the save returned an error, which differs from death by a
        // signal.
        if (pid == 0) _exit(DOC_SaveDocument(layer_, 0, 0) == 0 ? 0 : 3);
        return pid;
    };
    // One undisturbed save gives both the time that the random kills are scaled to and the bytes
    // that a finished plot must have.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = run();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save itself fails";
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string done = Read(Path("target.hpgl"));
    ASSERT_GT(done.size(), 1000000u);
    EXPECT_EQ(done.substr(done.size() - kSavedPlotEnd.size()), kSavedPlotEnd);
    std::mt19937 random(20270102);
    int oldSeen = 0, newSeen = 0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        std::ofstream(Path("target.hpgl"), std::ios::binary | std::ios::trunc) << old;
        pid = run();
        // The delay runs up to 1.3 times the measured save, so some kills can come after the end:
        // for a save of 2 s it lies between 0 and 2.6 s. The fixed seed repeats the fractions, not
        // the exact moments.
        usleep(useconds_t(std::uniform_real_distribution<double>(0.0, 1.3)(random) * whole * 1e6));
        // A child that has already finished stays a zombie until waitpid, so its pid can't have
        // passed to another process.
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string now = Read(Path("target.hpgl"));
        if (now == old) {
            ++oldSeen;
            continue;
        }
        ++newSeen;
        EXPECT_TRUE(now == done) << now.size() << " bytes of " << done.size();
    }
    RecordProperty("old", oldSeen);
    RecordProperty("new", newSeen);
    ISL_SetProperty(layer_, DOC_PROP_TARGET, 0);
}

// Into a 1 MB file system (where one can be mounted): the save fails with the writer's -1 and
// the plot there stays as it was.
TEST_F(HpglSaveTest, AFullFileSystemKeepsTheOldFile) {
    const std::string small = dir_ + "/small";
    std::filesystem::create_directories(small);
    // The tiny file system makes writes fail for lack of space without filling the real disk.
    // Mounting needs root, so elsewhere the test is skipped.
    const std::string mount = "mount -t tmpfs -o size=1m tmpfs '" + small + "' 2>/dev/null";
    if (geteuid() != 0 || system(mount.c_str()) != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string old = "\x1b%-1BBP;IN;SP1PU0,0PD100,100;PG;";
    std::ofstream(small + "/target.hpgl", std::ios::binary) << old;
    for (int i = 0; i < 200000; ++i) Line({X(i % 1000), X(i / 1000)}, {X(i % 1000 + 5), X(i / 1000 + 3)});
    Target(small);
    Prepare();
    // The writer itself: the first failed write gives -1.
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", small.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "direct.hpgl");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
    EXPECT_EQ(iHPGL_WriteFile(layer_, h), -1);
    FLR_Close(h);
    // The direct attempt must be gone before the save, or the count of files at the end would find
    // two.
    std::filesystem::remove(small + "/direct.hpgl");
    // In a child of its own, as every save here: binding the plug-in stays with the process.
    const pid_t pid = fork();
    if (pid == 0) _exit(DOC_SaveDocument(layer_, 0, 0) == 0 ? 0 : 3);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Asking for exit code 3 tells a save that reported its failure from a child that crashed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the save into a full file system succeeded";
    EXPECT_EQ(Read(small + "/target.hpgl"), old);
    ISL_SetProperty(layer_, DOC_PROP_TARGET, 0);
    // One regular file means that the failed save left no partial or temporary file beside the
    // target.
    size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(small)) files += f.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(system(("umount '" + small + "'").c_str()), 0);
}

}  // namespace
