// Whole-file replacement meets names that others may have planted: links at fixed names and
// temporary names, links in shared sticky folders, and what killed savers left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/folders.h"
#include "os/forms.h"
#include "os/safefile.h"
#include "test_support.h"

namespace {

using vxtest::ReadAll;
using vxtest::TempDir;
using vxtest::WriteAll;

constexpr uid_t kStranger = 4242;

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename());
    return out;
}

bool IsLink(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A pid that no longer runs: a child that has ended and been reaped.
pid_t EndedPid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return p;
}

TEST(SafeFile, LinksInSharedStickyFoldersAreFollowedOnlyForTheirOwnerOrTheFolders) {
    struct Case {
        mode_t folder;
        uid_t folderOwner;
        bool link;
        uid_t linkOwner;
        uid_t self;
        bool follow;
    } cases[] = {
        {S_IFDIR | 01777, 0, true, 1001, 1000, false},  // /tmp: another user's link
        {S_IFDIR | 01777, 0, true, 1001, 0, false},     // ... whoever follows it
        {S_IFDIR | 01770, 0, true, 1001, 1000, false},  // a group's shared sticky folder
        {S_IFDIR | 01777, 0, true, 1000, 1000, true},   // the user's own link
        {S_IFDIR | 01777, 0, true, 0, 1000, true},      // the folder owner's
        {S_IFDIR | 01777, 1001, true, 1001, 1000, true},
        {S_IFDIR | 01755, 0, true, 1001, 1000, true},   // sticky, but nobody else may write
        {S_IFDIR | 00777, 0, true, 1001, 1000, true},   // not sticky: anyone may rename anyway
        {S_IFDIR | 00755, 1001, true, 1001, 1000, true},
        {S_IFDIR | 01777, 0, false, 1001, 1000, true},  // no link at all
    };
    for (const Case& c : cases) {
        struct stat folder {}, link {};
        folder.st_mode = c.folder;
        folder.st_uid = c.folderOwner;
        link.st_mode = c.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        link.st_uid = c.linkOwner;
        EXPECT_EQ(os::safefile::MayFollow(folder, link, c.self), c.follow)
            << std::oct << c.folder << std::dec << " folder of " << c.folderOwner << ", link of " << c.linkOwner
            << ", followed by " << c.self;
    }
}

TEST(SafeFile, ALinkPlantedInAStickySharedFolderIsNotWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
    TempDir t;
    const std::string shared = t / "shared", victim = t / "victim.txt", elsewhere = t / "elsewhere";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    WriteAll(victim, "precious");
    // A stranger's links: at the file's name, and at a folder on the way to it.
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/cmdrpt.txt").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/cmdrpt.txt").c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (shared + "/dir").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/dir").c_str(), kStranger, kStranger), 0);
    errno = 0;
    EXPECT_FALSE(os::safefile::WriteWhole(shared + "/cmdrpt.txt", "report"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(os::safefile::WriteWhole(shared + "/dir/victim.txt", "report"));
    EXPECT_EQ(ReadAll(victim), "precious");
    EXPECT_EQ(Names(elsewhere), std::set<std::string>{});
    EXPECT_EQ(Names(shared), (std::set<std::string>{"cmdrpt.txt", "dir"}));
    // The user's own link there is the user's wish.
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/mine.txt").c_str()), 0);
    EXPECT_TRUE(os::safefile::WriteWhole(shared + "/mine.txt", "mine"));
    EXPECT_EQ(ReadAll(victim), "mine");
    EXPECT_TRUE(IsLink(shared + "/mine.txt"));
}

TEST(SafeFile, ALinkAtAFixedOrTemporaryNameIsReplacedNeverWrittenThrough) {
    TempDir t;
    const std::string folder = t / "reports", victim = t / "victim.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteAll(victim, "precious");
    // The same user's link, to a file outside the folder.
    const std::string fixed = folder + "/cmdrpt.txt";
    ASSERT_EQ(symlink(victim.c_str(), fixed.c_str()), 0);
    EXPECT_TRUE(os::safefile::WriteWhole(fixed, "report", os::safefile::kLinkIsTheFile));
    EXPECT_EQ(ReadAll(victim), "precious");
    EXPECT_FALSE(IsLink(fixed));
    EXPECT_EQ(ReadAll(fixed), "report");
    // A name this process uses for its temporaries is never a link it made.
    const std::string temp = folder + "/.doc.smf.~" + std::to_string(getpid()) + ".0badf00d.TMP";
    EXPECT_TRUE(os::safefile::OwnTemporary(temp));
    ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
    EXPECT_TRUE(os::safefile::WriteWhole(temp, "content"));
    EXPECT_EQ(ReadAll(victim), "precious");
    EXPECT_EQ(ReadAll(temp), "content");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"cmdrpt.txt", ".doc.smf.~" + std::to_string(getpid()) + ".0badf00d.TMP"}));
    // Temporaries are made where nothing is: never through a link.
    std::string made;
    int fd = os::safefile::MakeTemp(folder + "/doc.smf", ".TMP", made);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(os::safefile::OwnTemporary(made));
    struct stat st;
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SafeFile, StaleTemporariesOfEndedSaversGoAndEveryOtherFileStays) {
    TempDir t;
    const std::string dead = std::to_string(EndedPid()), live = std::to_string(getppid());
    const std::string folder = t.path();
    const std::vector<std::string> stale = {
        ".doc.smf.~" + dead + ".0123abcd",
        ".doc.smf.~" + dead + ".0123abcd.TMP",
    };
    const std::string nested = "..doc.smf.~" + dead + ".0123abcd.TMP.~" + dead + ".89abcdef";
    const std::string otherTarget = ".notes.txt.~" + dead + ".00000001";
    const std::vector<std::string> kept = {
        "doc.smf",
        ".doc.smf.~" + live + ".0123abcd",         // its saver still runs
        "doc.smf.~" + dead + ".0123abcd",          // not a temporary's name
        ".doc.smf.~" + dead + ".0123abcg",
        ".doc.smf.~" + dead + ".0123abc",
        ".doc.smf.~" + dead + ".0123abcd.toolongsuffix",
        ".doc.smf.~x" + dead + ".0123abcd",
        "0123ABCD.TMP",                             // somebody's own file
    };
    for (const auto& n : stale) WriteAll(folder + "/" + n, "x");
    for (const auto& n : kept) WriteAll(folder + "/" + n, "x");
    WriteAll(folder + "/" + nested, "x");
    WriteAll(folder + "/" + otherTarget, "x");
    const std::string link = ".doc.smf.~" + dead + ".00000002";
    ASSERT_EQ(symlink("doc.smf", (folder + "/" + link).c_str()), 0);
    std::set<std::string> want(kept.begin(), kept.end());
    want.insert(link);
    std::string strangers;
    if (geteuid() == 0) {
        // Another user's temporary, however dead its saver: not ours to remove.
        strangers = ".doc.smf.~" + dead + ".fedcba98";
        WriteAll(folder + "/" + strangers, "x");
        ASSERT_EQ(chown((folder + "/" + strangers).c_str(), kStranger, kStranger), 0);
        want.insert(strangers);
    }
    // The next save of the target removes its own.
    os::safefile::SweepStale(folder + "/doc.smf");
    std::set<std::string> afterSave = want;
    afterSave.insert(nested);
    afterSave.insert(otherTarget);
    EXPECT_EQ(Names(folder), afterSave);
    // A sweep of the folder removes every target's.
    os::safefile::SweepFolder(folder);
    EXPECT_EQ(Names(folder), want);
    // A writer that names its temporary itself (an export) sweeps the target's first.
    for (const auto& n : stale) WriteAll(folder + "/" + n, "");
    std::string made;
    const int fd = os::safefile::MakeTemp(folder + "/doc.smf", "", made);
    ASSERT_GE(fd, 0);
    close(fd);
    std::set<std::string> withMade = want;
    withMade.insert(made.substr(made.rfind('/') + 1));
    EXPECT_EQ(Names(folder), withMade);
    unlink(made.c_str());
}

TEST(SafeFile, KeepingAnExistingTargetLeavesItAndEverythingElseAsItWas) {
    TempDir t;
    const std::string target = t / "image.ini";
    WriteAll(target, "[made by another start]\n");
    EXPECT_FALSE(os::safefile::WriteWhole(target, "[copy]\n", os::safefile::kKeepExisting));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadAll(target), "[made by another start]\n");
    EXPECT_EQ(Names(t.path()), std::set<std::string>{"image.ini"});
    ASSERT_EQ(unlink(target.c_str()), 0);
    EXPECT_TRUE(os::safefile::WriteWhole(target, "[copy]\n", os::safefile::kKeepExisting));
    EXPECT_EQ(ReadAll(target), "[copy]\n");
    EXPECT_EQ(Names(t.path()), std::set<std::string>{"image.ini"});
}

// A move between file systems is a copy: killed halfway (the file size limit ends the process
// at its 100,000th byte), the target is still the old file, or still absent.
TEST(SafeFile, AMoveAcrossFileSystemsKilledHalfwayLeavesTheOldTarget) {
    std::string shm = "/dev/shm/os-move-XXXXXX";
    TempDir t;
    struct stat a, b;
    if (!mkdtemp(shm.data()) || stat(shm.c_str(), &a) != 0 || stat(t.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        if (shm.find('X') == std::string::npos) rmdir(shm.c_str());
        GTEST_SKIP() << "needs a second file system at /dev/shm";
    }
    // Gone however the test ends: a failed assertion returns before the last line.
    struct Gone {
        const std::string& folder;
        ~Gone() { std::filesystem::remove_all(folder); }
    } gone{shm};
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + (i >> 11));
    struct Case {
        const char* name;
        const char* old;  // the target's content before, or none
        std::function<bool(const std::string&, const std::string&)> move;
    } cases[] = {
        {"a converter's output over the old one", "old output\n",
         [](const std::string& f, const std::string& to) { return os::safefile::MoveWhole(f, to); }},
        {"a form's move to a new name", nullptr,
         [](const std::string& f, const std::string& to) {
             try {
                 os::forms::MoveFile(f, to);
                 return true;
             } catch (const os::forms::Error&) {
                 return false;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = shm + "/out.rtf", to = t / "doc.rtf";
        WriteAll(from, bytes);
        unlink(to.c_str());
        if (c.old) WriteAll(to, c.old);
        pid_t pid = fork();
        if (pid == 0) {
            struct rlimit limit{100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
            c.move(from, to);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        if (c.old) EXPECT_EQ(ReadAll(to), c.old);
        else EXPECT_NE(access(to.c_str(), F_OK), 0) << ReadAll(to).size() << " bytes at the target";
        EXPECT_TRUE(ReadAll(from) == bytes) << "the source is whole";
        // Run to its end, the move leaves the whole file and nothing beside it.
        EXPECT_TRUE(c.move(from, to));
        EXPECT_TRUE(ReadAll(to) == bytes) << "the target is whole";
        EXPECT_NE(access(from.c_str(), F_OK), 0);
        EXPECT_EQ(Names(t.path()), std::set<std::string>{"doc.rtf"});
    }
    // A move never replaces a file that keeps its place.
    WriteAll(shm + "/late.rtf", "late\n");
    EXPECT_FALSE(os::safefile::MoveWhole(shm + "/late.rtf", t / "doc.rtf", os::safefile::kKeepExisting));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(ReadAll(t / "doc.rtf") == bytes);
}

// A pipe at the target's name is written, never renamed over: its reader gets the bytes and
// the pipe stays. One that must be kept is refused like any existing target.
TEST(SafeFile, APipeAtTheTargetIsWrittenNeverReplaced) {
    TempDir t;
    const std::string pipe = t / "out.pgm";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t reader = fork();
    if (reader == 0) {
        close(fds[0]);
        std::string got = ReadAll(pipe);
        (void)!write(fds[1], got.data(), got.size());
        _exit(0);
    }
    close(fds[1]);
    EXPECT_TRUE(os::safefile::WriteWhole(pipe, "P5\n1 1\n255\n\x7f"));
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    if (!S_ISFIFO(st.st_mode)) kill(reader, SIGKILL);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fds[0]);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(got, "P5\n1 1\n255\n\x7f");
    EXPECT_FALSE(os::safefile::WriteWhole(pipe, "x", os::safefile::kKeepExisting));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Names(t.path()), std::set<std::string>{"out.pgm"});
}

TEST(Folders, TheUsersOwnTemporaryFolderIsNeverShared) {
    TempDir t;
    const std::string shared = t / "tmp", own = shared + "/vx-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const std::string keepRuntime = runtime ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    os::folders::SetTemp(shared);
    // A shared temporary folder gives a folder of the user's, made once with mode 0700.
    EXPECT_EQ(os::folders::UserTemp(), own);
    struct stat st;
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(os::folders::UserTemp(), own);
    // A private runtime folder comes first.
    const std::string run = t / "run";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_EQ(os::folders::UserTemp(), run);
    ASSERT_EQ(chmod(run.c_str(), 0755), 0);
    EXPECT_EQ(os::folders::UserTemp(), own) << "a runtime folder others may read is not the user's alone";
    unsetenv("XDG_RUNTIME_DIR");
    // A name planted before the folder was made is never used.
    ASSERT_EQ(rmdir(own.c_str()), 0);
    ASSERT_EQ(symlink(t.path().c_str(), own.c_str()), 0);
    EXPECT_EQ(os::folders::UserTemp(), "");
    // A temporary folder that is already the user's alone is used as it is.
    const std::string mine = t / "mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    os::folders::SetTemp(mine);
    EXPECT_EQ(os::folders::UserTemp(), mine);
    os::folders::SetTemp("");
    if (!keepRuntime.empty()) setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
}

} // namespace
