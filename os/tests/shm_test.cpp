// Named sections: made in the user's own runtime folder, opened only when they are private
// files of the same user, and shared between processes.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/shm.h"
#include "test_support.h"

namespace {

// Each test runs in its own temporary directory, with the runtime folder expected directly beneath
// it, so names made by one test can't collide with another's. A fatal assertion in SetUp keeps the
// test body from running, so the bodies may rely on folder_ being that path.
class Shm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        folder_ = os::shm::RuntimeFolder();
        ASSERT_EQ(folder_, tmp_ / "rastertovane");
    }
    vxtest::TempDir tmp_;
    // Must stay declared after tmp_: members are initialised in declaration order and this one
    // reads tmp_.path(). They are destroyed in reverse, so the directory outlives this setting.
    const vxtest::RuntimeFolderSet runtime_{tmp_.path()};
    std::string folder_;
};

TEST_F(Shm, ASectionIsSharedWithAnotherProcess) {
    struct stat st{};
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    os::shm::Section s;
    ASSERT_TRUE(os::shm::Create("VexilorClient:0X1F", 65536, &s));
    EXPECT_EQ(s.size, 65536u);
    // The refused call gets the s that is still in use. The read through s.data and the Close
    // further down rely on a failed Create leaving it as it was.
    EXPECT_FALSE(os::shm::Create("VexilorClient:0X1F", 10, &s)) << "a name is taken once";
    ASSERT_EQ(stat((folder_ + "/VexilorClient:0X1F").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const pid_t child = fork();
    // The child reports by exit status, because a failed expectation recorded here would stay in
    // its copy of the process. _exit also keeps it from running on into the rest of the tests.
    if (child == 0) {
        os::shm::Section o;
        if (!os::shm::Open("VexilorClient:0X1F", &o) || o.size != 65536) _exit(1);
        // 15 bytes are the 14 characters and the terminating zero, which EXPECT_STREQ needs in the
        // parent.
        memcpy(o.data, "from the child", 15);
        os::shm::Close(&o);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Read through the mapping made before the fork, so the child's write by way of its own Open
    // must reach the same pages.
    EXPECT_STREQ(static_cast<const char*>(s.data), "from the child");
    os::shm::Close(&s);
    EXPECT_TRUE(os::shm::Remove("VexilorClient:0X1F"));
    EXPECT_FALSE(os::shm::Open("VexilorClient:0X1F", &s));
}

// A section renamed keeps its pages and its mappings, and a peer opening the new name meets
// them; a rename onto a name a killed run left replaces that file.
TEST_F(Shm, ARenamedSectionKeepsItsPagesAndReplacesALeftOne) {
    os::shm::Section s, left;
    ASSERT_TRUE(os::shm::Create("held-1-0X1F-2", 70000, &s));
    // Closed but not removed, this stands for the leftover file. Its 100 bytes against 70000 let
    // the size check below tell which file holds the name after the rename.
    ASSERT_TRUE(os::shm::Create("VexilorClient:0X1F-2", 100, &left));
    os::shm::Close(&left);
    // The first round renames over the leftover, the second onto a free name, since each round
    // ends by moving the section back. s stays mapped throughout.
    for (const char* text : {"first call", "second call"}) {
        SCOPED_TRACE(text);
        strcpy(static_cast<char*>(s.data), text);
        ASSERT_TRUE(os::shm::Rename("held-1-0X1F-2", "VexilorClient:0X1F-2"));
        struct stat st{};
        ASSERT_EQ(stat((folder_ + "/VexilorClient:0X1F-2").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 70000);
        const pid_t child = fork();
        if (child == 0) {
            os::shm::Section c;
            if (!os::shm::Open("VexilorClient:0X1F-2", &c) || c.size != 70000 || strcmp(static_cast<char*>(c.data), text))
                _exit(1);
            // Offset 65536 lies past the first 64 KiB, so the reply also checks that the tail of
            // the 70000 bytes is shared; with its zero it ends at 65545.
            strcpy(static_cast<char*>(c.data) + 65536, "answered");
            os::shm::Close(&c);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_STREQ(static_cast<const char*>(s.data) + 65536, "answered");
        // Gives the next round its source name again, and leaves the other name without a file,
        // which the failing Open here and the failing Rename after the loop depend on.
        ASSERT_TRUE(os::shm::Rename("VexilorClient:0X1F-2", "held-1-0X1F-2"));
        EXPECT_FALSE(os::shm::Open("VexilorClient:0X1F-2", &left));
    }
    EXPECT_FALSE(os::shm::Rename("VexilorClient:0X1F-2", "held-1-0X1F-2")) << "no such name";
    EXPECT_FALSE(os::shm::Rename("held-1-0X1F-2", "")) << "no file name";
    os::shm::Close(&s);
    EXPECT_TRUE(os::shm::Remove("held-1-0X1F-2"));
}

// Sections that are not the user's private files are refused without being read.
TEST_F(Shm, ForeignSectionsAreRefused) {
    // Makes a 4096-byte file, so a refusal can't be blamed on emptiness. The mode is set by fchmod
    // because open applies the umask: under 022, a requested 0660 would become 0640.
    const auto make = [&](const std::string& name, mode_t mode) {
        const std::string path = folder_ + "/" + name;
        const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, 4096), 0);
        EXPECT_EQ(fchmod(fd, mode), 0);
        close(fd);
        return path;
    };
    os::shm::Section s;
    make("open-to-all", 0644);
    EXPECT_FALSE(os::shm::Open("open-to-all", &s));
    make("group", 0660);
    EXPECT_FALSE(os::shm::Open("group", &s));
    const std::string theirs = make("theirs", 0600);
    // Giving a file away takes root, so other users skip this one check.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(os::shm::Open("theirs", &s));
    }
    // This file is acceptable in itself, as the successful Open below shows, so the refusal of the
    // link comes from the link alone.
    const std::string target = make("target", 0600);
    ASSERT_EQ(symlink(target.c_str(), (folder_ + "/link").c_str()), 0);
    EXPECT_FALSE(os::shm::Open("link", &s)) << "never through a link";
    ASSERT_EQ(mkdir((folder_ + "/folder").c_str(), 0700), 0);
    EXPECT_FALSE(os::shm::Open("folder", &s));
    make("empty", 0600);
    ASSERT_EQ(truncate((folder_ + "/empty").c_str(), 0), 0);
    EXPECT_FALSE(os::shm::Open("empty", &s));
    EXPECT_TRUE(os::shm::Open("target", &s));
    os::shm::Close(&s);
    // Names stay inside the folder.
    EXPECT_TRUE(os::shm::Create("../escape", 16, &s));
    // From folder_, "../escape" would land directly in tmp_, so that is where nothing may appear.
    EXPECT_EQ(access((tmp_ / "escape").c_str(), F_OK), -1);
    os::shm::Close(&s);
}

// A runtime folder another user could write is not used.
TEST_F(Shm, AnOpenRuntimeFolderIsNotUsed) {
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const std::string base = tmp_ / "tmp";
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    setenv("TMPDIR", base.c_str(), 1);
    EXPECT_EQ(os::shm::RuntimeFolder(), base + "/rastertovane-" + std::to_string(geteuid()));
    unsetenv("TMPDIR");
}

// A start clears what a run ended by a kill left in the folder (its socket, its service
// list, its window and object records); a live process's entries and the sections stay.
TEST_F(Shm, AStartClearsWhatADeadRunLeft) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Reaping matters: until it is waited for, an ended child keeps its process entry and its pid
    // still exists.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), live = std::to_string(getpid());
    unsetenv("XDG_RUNTIME_DIR");
    const std::string base = tmp_ / "shared";
    const std::string dir = base + "/rastertovane-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // A failed ASSERT returns from this lambda only, not from the test, and requires it to return
    // void.
    auto put = [&](const std::string& name, const std::string& text) {
        const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
    };
    // The owner's pid is in the name of the ipc, dde and held entries, but on the first line of
    // the win and rot records.
    const std::vector<std::string> gone = {"ipc-" + dead, "dde-" + dead, "dde-" + dead + ".new", "win-50000001",
                                           "rot-0000000000000001", "held-" + dead + "-0X1F-2"};
    // Besides live entries, these are near misses: a character after the pid, a held name with
    // nothing after it, a win file without a pid line, and a section whose content happens to
    // start with the dead pid.
    const std::vector<std::string> kept = {"ipc-" + live, "dde-" + live, "win-50000002", "VexilorClient:0X1F", "handles",
                                           "dde-" + dead + "x", "win-50000003", "held-" + live + "-0X1F-2",
                                           "held-" + dead};
    put("ipc-" + dead, ""), put("dde-" + dead, "Vexilor\n"), put("dde-" + dead + ".new", "Vexilor\n");
    put("win-50000001", dead + "\nVexilor:Frame\nVexilor\n"), put("rot-0000000000000001", dead + "\n!Doc\n");
    put("ipc-" + live, ""), put("dde-" + live, "Vexilor\n"), put("win-50000002", live + "\nVexilor:Frame\nVexilor\n");
    put("VexilorClient:0X1F", dead + "\n"), put("handles", "\x02\0\0\0"), put("dde-" + dead + "x", "");
    put("win-50000003", "not a record");
    put("held-" + dead + "-0X1F-2", ""), put("held-" + live + "-0X1F-2", ""), put("held-" + dead, "");
    // Set only once the folder is filled, so the RuntimeFolder call below is the one that meets
    // these entries.
    setenv("TMPDIR", base.c_str(), 1);
    EXPECT_EQ(os::shm::RuntimeFolder(), dir);
    unsetenv("TMPDIR");
    for (const std::string& n : gone) EXPECT_NE(access((dir + "/" + n).c_str(), F_OK), 0) << n << " was left";
    for (const std::string& n : kept) EXPECT_EQ(access((dir + "/" + n).c_str(), F_OK), 0) << n << " was taken";
}

} // namespace
