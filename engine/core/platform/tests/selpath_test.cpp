// Engine folder, per-user folder and the settings and log file names.
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "imh_testutil.h"
#include "os/profile.h"
#include "os/sysinfo.h"
#include "vx/sel.h"
#include "testsupport/kill_points.h"

namespace {

// Builds a temporary tree of engine, Windows and application-data folders and checks which path
// the engine picks there for its settings, log and help files. The constructor of Folders points
// the process-wide folder settings at the tree, sets the version and drops names chosen earlier;
// the destructor undoes this, so a test must do its work while its Folders object lives. Asking
// for the settings name is not a plain query: it can make the per-user folder, copy the engine's
// file into it and decide where the log goes. The order of the calls in a test is therefore part
// of what it checks.
struct Folders {
    std::string root = imhtest::MakeTempDir();
    // These initialisers read root, so root has to stay declared before them: members are
    // initialised in the order of their declaration.
    std::string engine = root + "/engine", windows = root + "/windows", appData = root + "/appdata";
    std::string perUser = appData + "/Quorel";
    explicit Folders(os::sysinfo::Version v) {
        // perUser is left out, so that a test can see whether the engine makes it.
        for (const std::string& d : {engine, windows, appData}) std::filesystem::create_directories(d);
        os::folders::SetEngine(engine);
        os::folders::SetWindows(windows);
        os::folders::SetAppData(appData);
        os::sysinfo::SetVersion(v);
        // Comes after the folders and the version are set, so that the next lookup works from
        // them.
        vx::imh::ResetPlatform();
        vx::imh::ResetFileNames();
    }
    ~Folders() {
        os::folders::SetEngine("");
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        os::sysinfo::SetVersion(os::sysinfo::Version{});
        vx::imh::ResetPlatform();
        vx::imh::ResetFileNames();
        std::error_code ec;
        // The form with an error code does not throw. An exception leaving a destructor would end
        // the whole test program.
        std::filesystem::remove_all(root, ec);
    }
    // The default text has no "from" key, which marks the engine folder's file in the precedence
    // test.
    static void Touch(const std::string& path, const char* text = "[System]\n") { std::ofstream(path) << text; }
};

// Under kXP the settings belong in a per-user folder; under k98 the engine folder plays that part.
const os::sysinfo::Version kXP{5, 1, true, 2600};
const os::sysinfo::Version k98{4, 10, false, 1998};

} // namespace

TEST(EngineFolder, IsTheFolderOfTheLibrariesWithoutATrailingSeparator) {
    Folders f(kXP);
    EXPECT_EQ(std::string(SEL_GetSystemPath()), f.engine);
    os::folders::SetEngine(f.engine + "/");
    EXPECT_EQ(std::string(SEL_GetSystemPath()), f.engine);
}

TEST(SettingsFileName, FollowsThePrecedence) {
    // Single bits, so that one row can place several files: kWindows | kEngine is 6.
    enum Where { kNone = 0, kPerUser = 1, kWindows = 2, kEngine = 4, kWinIni = 8 };
    // Under XP the order is WIN.INI entry, per-user file, Windows-folder file, engine-folder file.
    // The first three are used where they are; only the last is copied, and the copy's name is
    // returned. Under 98 the engine folder comes before the Windows folder and nothing is copied.
    struct Case {
        const char* what;
        os::sysinfo::Version version;
        int present;
        const char* expect;   // "user", "windows", "engine", "winini"
        bool copied;
    } cases[] = {
        {"XP, a Windows-folder file", kXP, kWindows | kEngine, "windows", false},
        {"XP, only the engine folder's file", kXP, kEngine, "user", true},
        {"XP, a per-user file wins over the others", kXP, kPerUser | kWindows | kEngine, "user", false},
        {"XP, nothing anywhere", kXP, kNone, "user", false},
        {"XP, WIN.INI names the file", kXP, kWinIni | kPerUser, "winini", false},
        {"98, the engine folder is the per-user folder", k98, kEngine, "engine", false},
        {"98, a Windows-folder file", k98, kWindows, "windows", false},
        {"98, the engine folder's file is found first", k98, kEngine | kWindows, "engine", false},
    };
    for (const Case& c : cases) {
        // Each row gets a tree of its own, so neither files nor a chosen name carry over from the
        // row before.
        Folders f(c.version);
        std::filesystem::create_directories(f.perUser);
        if (c.present & kPerUser) Folders::Touch(f.perUser + "/image.ini");
        if (c.present & kWindows) Folders::Touch(f.windows + "/image.ini");
        if (c.present & kEngine) Folders::Touch(f.engine + "/image.ini", "[System]\nfrom=engine\n");
        std::string winIni = f.root + "/named.ini";
        if (c.present & kWinIni) {
            // The named file is never created: the entry alone decides.
            ASSERT_TRUE(os::profile::WriteSystemString("Vexilor", "INI Filename", winIni));
        }
        std::string expect = !strcmp(c.expect, "windows") ? f.windows + "/image.ini"
                             : !strcmp(c.expect, "engine") ? f.engine + "/image.ini"
                             : !strcmp(c.expect, "winini") ? winIni
                                                           : f.perUser + "/image.ini";
        EXPECT_EQ(std::string(SEL_GetINIFilename()), expect) << c.what;
        // Read after the name was asked for, since that call makes the copy. Only the engine's
        // file holds from=engine, so finding it in the per-user file proves the copy.
        bool copied = os::profile::GetString(f.perUser + "/image.ini", "System", "from", "") == "engine";
        EXPECT_EQ(copied, c.copied) << c.what;
    }
}

// The first start's copy of the engine's settings into the per-user folder, killed at eight
// points, leaves no settings file or the whole one; the next start ends with the whole copy
// and nothing else in the folder.
TEST(SettingsFileName, AFirstStartKilledAtEightPointsLeavesNoPartOfTheCopy) {
    Folders f(kXP);
    std::string body = "[System]\nfrom=engine\n";
    // Brings the body to about 123 KB, so that a copy cut off midway clearly differs from the
    // whole.
    for (int i = 0; i < 4000; ++i) body += "key" + std::to_string(i) + "=a value of some length\n";
    Folders::Touch(f.engine + "/image.ini", body.c_str());
    const std::string user = f.perUser + "/image.ini";
    // Forgetting the names makes the next lookup choose and copy again, as a newly started program
    // would.
    auto start = [] {
        vx::imh::ResetFileNames();
        SEL_GetINIFilename();
    };
    auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(f.perUser)) out.insert(e.path().filename());
        return out;
    };
    // What a process does once (its folders, its log) is done before the count, as it is
    // before each later run, which follows a start of this process.
    start();
    // Removes what the warm-up start made, so that the counted run is a first start again and
    // makes the same file calls as the killed ones.
    std::filesystem::remove_all(f.perUser);
    std::vector<vxtest::FileCall> calls;
    // Point 0 lets the run go to its end while its file calls are listed; the kill points are
    // picked from that list.
    ASSERT_TRUE(vxtest::RunTraced(start, 0, &calls));
    ASSERT_EQ(read(user), body);
    const std::vector<size_t> points = vxtest::EightPoints(calls);
    // Fewer than eight points are accepted, but not fewer than six.
    EXPECT_GE(points.size(), 6u);
    for (size_t point : points) {
        SCOPED_TRACE(point);
        // Each time a first start: no per-user folder yet, as for the run that was counted.
        std::filesystem::remove_all(f.perUser);
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced(start, point, nullptr, &killed));
        // A run that reached its end would prove nothing about this point.
        EXPECT_TRUE(killed);
        // Having no file yet is allowed here; having one with other contents is not.
        if (std::filesystem::exists(user)) EXPECT_EQ(read(user), body) << "a part of the settings";
        start();
        EXPECT_EQ(std::string(SEL_GetINIFilename()), user);
        EXPECT_EQ(read(user), body);
        // A working file left behind by the killed run would show up here as a second name.
        EXPECT_EQ(names(), std::set<std::string>{"image.ini"});
    }
}

TEST(SettingsFileName, ANameSetFromOutsideWins) {
    Folders f(kXP);
    Folders::Touch(f.windows + "/image.ini");
    // Without this call the Windows folder's file would be chosen, as in the table above.
    SEL_SetINIFilename("/some/where/my.ini");
    EXPECT_STREQ(SEL_GetINIFilename(), "/some/where/my.ini");
    std::string tooLong(600, 'x');
    SEL_SetINIFilename(tooLong.c_str());   // does not fit: the name stays
    EXPECT_STREQ(SEL_GetINIFilename(), "/some/where/my.ini");
}

TEST(LogFileName, UsesTheFolderChosenFirst) {
    {
        Folders f(kXP);
        SEL_GetINIFilename();   // chooses the per-user folder
        EXPECT_EQ(std::string(SEL_GetLOGFilename(0)), f.perUser + "/image.log");
    }
    {
        // The same call with no settings lookup before it: no per-user folder has been chosen, so
        // the log goes to the engine folder.
        Folders f(kXP);
        EXPECT_EQ(std::string(SEL_GetLOGFilename(0)), f.engine + "/image.log");
    }
    {
        Folders f(kXP);
        ASSERT_TRUE(os::profile::WriteSystemString("Vexilor", "LOG Filename", f.root + "/x.log"));
        EXPECT_EQ(std::string(SEL_GetLOGFilename(1)), f.root + "/x.log");
    }
}

TEST(HelpFileName, IsInTheEngineFolder) {
    Folders f(kXP);
    SEL_SetHLPFilename("/elsewhere/x.hlp");
    std::string help = SEL_GetHLPFilename();
    // rfind from position 0 can match only at the very start, so this tests for a prefix. The
    // folder given to SEL_SetHLPFilename must not appear.
    EXPECT_EQ(help.rfind(f.engine + "/", 0), 0u) << help;
}

TEST(SettingsFileName, PerUserFolderFollowsXdgConfigHome) {
    Folders f(kXP);
    std::string xdg = f.root + "/xdg";
    const char* saved = getenv("XDG_CONFIG_HOME");
    // Copied, because setenv may invalidate the pointer from getenv. After that, saved only tells
    // whether the variable existed.
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    os::folders::SetAppData("");
    // Has the folders worked out again from the environment just changed.
    os::folders::Reload();
    // With VX_APPDATA_DIR set, the per-user folder need not follow XDG_CONFIG_HOME, so the checks
    // are left out.
    if (!getenv("VX_APPDATA_DIR")) {
        EXPECT_EQ(std::string(SEL_GetINIFilename()), xdg + "/Quorel/image.ini");
        // The test never made the xdg folder, so the lookup created both levels. Compare the
        // missing home below, which is not created.
        EXPECT_TRUE(std::filesystem::is_directory(xdg + "/Quorel"));
    }
    if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    os::folders::Reload();
}

// A home that does not exist is not made for the settings: the per-user name stays, in no
// folder, so nothing is saved; the engine folder's file is neither taken over nor copied.
TEST(SettingsFileName, AMissingHomeIsNotMade) {
    Folders f(kXP);
    Folders::Touch(f.engine + "/image.ini", "[System]\nKey=engine\n");
    const char* names[] = {"HOME", "XDG_CONFIG_HOME"};
    // An optional keeps a variable that was unset apart from one that was set but empty.
    std::optional<std::string> saved[2];
    for (int i = 0; i < 2; ++i)
        if (const char* v = getenv(names[i])) saved[i] = v;
    const std::string home = f.root + "/missing";
    setenv("HOME", home.c_str(), 1);
    // Has to be unset, or it would decide the folder instead of HOME.
    unsetenv("XDG_CONFIG_HOME");
    os::folders::SetAppData("");
    os::folders::Reload();
    if (!getenv("VX_APPDATA_DIR")) {
        EXPECT_EQ(std::string(SEL_GetINIFilename()), home + "/.config/Quorel/image.ini");
        EXPECT_EQ(std::string(SEL_GetLOGFilename(1)), home + "/.config/Quorel/image.log");
        // Checked after both lookups, so neither of them may have made the folder.
        EXPECT_FALSE(std::filesystem::exists(home));
        std::ifstream in(f.engine + "/image.ini");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[System]\nKey=engine\n");
    }
    for (int i = 0; i < 2; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
    os::folders::Reload();
}

TEST(EngineFolder, TheRootKeepsItsSeparator) {
    Folders f(kXP);
    // Here the separator is the whole path, and cutting it off would leave nothing.
    os::folders::SetEngine("/");
    EXPECT_STREQ(SEL_GetSystemPath(), "/");
    vx::imh::ResetFileNames();
    SEL_SetHLPFilename("");
    EXPECT_EQ(std::string(SEL_GetHLPFilename()).rfind("/", 0), 0u);
    // Joining the root and a file name with another separator would give "//".
    EXPECT_EQ(std::string(SEL_GetHLPFilename()).find("//"), std::string::npos);
}
