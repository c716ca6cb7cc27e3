#include <gtest/gtest.h>

#include "os/folders.h"
#include "os/path.h"
#include "test_support.h"

#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(Folders, EngineFolderIsTheLibraryFolder) {
    os::folders::Reload();
    EXPECT_TRUE(os::path::Exists(os::path::Join(os::folders::Engine(), "VX_OS.so")))
        << os::folders::Engine();
}

// The default application data folder and the folders made in it: a home that does not exist
// is never made; a relative XDG_CONFIG_HOME is ignored; without HOME the user database's home
// stands (not the shared temporary folder). The environment is put back at the end.
TEST(Folders, TheSettingsFolderNeverMakesAMissingHome) {
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "VX_APPDATA_DIR", "VX_OS_CONFIG"};
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i)
        if (const char* v = getenv(names[i])) saved[i] = v;
    vxtest::TempDir dir;
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "base");
    const struct passwd* user = getpwuid(geteuid());
    const std::string database = user && user->pw_dir ? user->pw_dir : "";
    struct Case {
        const char* name;
        std::optional<std::string> home, xdg;
        std::string appData;  // expected
        bool made;            // the folder "Quorel" in it is made
        std::string unmade;   // a folder that must not appear
    };
    const Case kCases[] = {
        {"a home", dir / "home", std::nullopt, dir / "home/.config", true, ""},
        {"a missing home", dir / "missing", std::nullopt, dir / "missing/.config", false, dir / "missing"},
        {"a relative home", std::string("rel"), std::nullopt, database + "/.config", true, ""},
        {"no home", std::nullopt, std::nullopt, database + "/.config", true, ""},
        {"an XDG folder to make", dir / "missing", dir / "base/config", dir / "base/config", true, dir / "missing"},
        {"an XDG folder in a missing folder", dir / "home", dir / "gone/config", dir / "gone/config", false, dir / "gone"},
        {"a relative XDG folder", dir / "home", std::string("relcfg"), dir / "home/.config", true, "relcfg"},
    };
    setenv("VX_OS_CONFIG", (dir / "none.ini").c_str(), 1);
    unsetenv("VX_APPDATA_DIR");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.home ? setenv("HOME", c.home->c_str(), 1) : unsetenv("HOME");
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        os::folders::Reload();
        EXPECT_EQ(os::folders::AppData(), c.appData);
        EXPECT_EQ(os::folders::UserHomeMissing(), !c.made);
        // The user's real home is only looked at, never written.
        if (c.appData.rfind(dir.path(), 0) == 0) {
            const std::string quorel = os::path::Join(os::folders::AppData(), "Quorel");
            EXPECT_EQ(os::folders::MakeUserFolder(quorel), c.made);
            EXPECT_EQ(os::path::IsDirectory(quorel), c.made);
        }
        if (!c.unmade.empty()) EXPECT_FALSE(std::filesystem::exists(c.unmade));
    }
    // A configured folder is made as before.
    setenv("VX_APPDATA_DIR", (dir / "set/deep").c_str(), 1);
    setenv("HOME", (dir / "missing").c_str(), 1);
    os::folders::Reload();
    EXPECT_FALSE(os::folders::UserHomeMissing());
    EXPECT_TRUE(os::folders::MakeUserFolder(dir / "set/deep/Quorel"));
    for (int i = 0; i < 4; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
    os::folders::Reload();
}

// A user with no home at all (HOME unset, no entry in the user database) keeps the settings
// in the private temporary folder, never in ".config" of the shared one, where anyone could
// make that folder first and read or plant what is written there.
TEST(Folders, WithoutAnyHomeTheSettingsStayPrivate) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user the database does not know";
    vxtest::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    const uid_t stranger = 54321;
    ASSERT_EQ(getpwuid(stranger), nullptr);
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("VX_APPDATA_DIR");
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", dir.path().c_str(), 1);
        setenv("VX_OS_CONFIG", (dir / "none.ini").c_str(), 1);
        if (setresgid(stranger, stranger, stranger) != 0 || setresuid(stranger, stranger, stranger) != 0) _exit(2);
        os::folders::Reload();
        const std::string own = os::folders::UserTemp(), data = os::folders::AppData();
        struct stat st {};
        const bool privateFolder = !own.empty() && stat(own.c_str(), &st) == 0 && st.st_uid == stranger &&
                                   (st.st_mode & 077) == 0;
        _exit(privateFolder && data == own + "/.config" && os::folders::Windows().rfind(own + "/", 0) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the settings folder is not the user's private one";
    EXPECT_FALSE(std::filesystem::exists(dir / ".config"));
}

TEST(Path, WindowsNamesMapThroughTheDriveTable) {
    os::folders::SetDrive('c', "/srv/cdrive");
    EXPECT_EQ(os::path::FromWindows("C:\\MAPS\\ROAD.TIF"), "/srv/cdrive/MAPS/ROAD.TIF");
    EXPECT_EQ(os::path::FromWindows("maps\\road.tif"), "maps/road.tif");
    EXPECT_EQ(os::path::FromWindows("/already/posix"), "/already/posix");
    os::folders::SetDrive('c', "");
    EXPECT_EQ(os::path::FromWindows("c:\\x"), "/x");
}

TEST(Path, PosixPathsTakeTheDriveOfTheirClosestMappedRoot) {
    os::folders::SetDrive('d', "/srv/data");
    os::folders::SetDrive('e', "/srv/data/maps/");
    EXPECT_EQ(os::path::ToDrivePath("/srv/data/x/y.tif"), "D:\\x\\y.tif");
    EXPECT_EQ(os::path::ToDrivePath("/srv/data/maps/road.tif"), "E:\\road.tif");
    EXPECT_EQ(os::path::ToDrivePath("/srv/data"), "D:\\");
    EXPECT_EQ(os::path::ToDrivePath("/srv/database/z"), "C:\\srv\\database\\z") << "whole components only";
    EXPECT_EQ(os::path::ToDrivePath("/"), "C:\\");
    EXPECT_EQ(os::path::ToDrivePath("rel/name"), "rel\\name");
    EXPECT_EQ(os::path::FromWindows(os::path::ToDrivePath("/srv/data/x/y.tif")), "/srv/data/x/y.tif");
    // With C mapped elsewhere, the root is the first letter left unmapped.
    os::folders::SetDrive('a', "/mnt/a");
    os::folders::SetDrive('c', "/srv/cdrive");
    EXPECT_EQ(os::path::ToDrivePath("/tmp/q"), "B:\\tmp\\q");
    for (char d : {'a', 'c', 'd', 'e'}) os::folders::SetDrive(d, "");
}

TEST(Path, FileTimeRoundTripsAtFullResolution) {
    const int64_t ns = 1700000000123456700;
    EXPECT_EQ(os::path::FromFileTime(os::path::ToFileTime(ns)), ns);
    EXPECT_EQ(os::path::ToFileTime(0), 116444736000000000ull);
}
