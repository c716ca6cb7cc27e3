// The path class, the file and text helpers, the recent-file list and the settings file.
#include <sys/stat.h>
#include <unistd.h>

#include "app_fixture.h"
#include "os/forms.h"

namespace rttest {
namespace {

using rt::OstrelSYS;

// The table holds pointers to const member functions, so one loop can run helpers that share a
// signature. Windows and POSIX paths go through the same functions on one host: the separator has
// to be judged from the text of the path, not from the platform. Helpers with other signatures are
// checked one by one after the loop.
TEST(PathHelpers, AnswersForWindowsAndPosixPaths) {
    const OstrelSYS& s = OstrelSYS::Instance();
    struct Case {
        std::string (OstrelSYS::*f)(const std::string&) const;
        const char* in;
        const char* out;
    } cases[] = {
        {&OstrelSYS::GetExtension, "C:\\a.b\\file", ""},
        {&OstrelSYS::GetExtension, "/home/u/scan.TIF", "tif"},
        {&OstrelSYS::GetExtension, "C:\\a.b\\SCAN.TIF", "tif"},
        {&OstrelSYS::GetExtension, "file.TIFF", "tiff"},
        {&OstrelSYS::GetExtension, "file.", ""},
        {&OstrelSYS::GetExtension, "/a.b/file", ""},
        {&OstrelSYS::GetTitle, "page.01.tif", "page.01"},
        {&OstrelSYS::GetTitle, "C:\\scans\\page.01.tif", "page.01"},
        {&OstrelSYS::GetFolder, "C:\\file.tif", "C:\\"},
        {&OstrelSYS::GetFolder, "C:\\a\\b.tif", "C:\\a"},
        {&OstrelSYS::GetFolder, "/file.tif", "/"},
        {&OstrelSYS::GetFolder, "/home/u/x.tif", "/home/u"},
        {&OstrelSYS::GetFile, "C:\\a\\b.tif", "b.tif"},
        {&OstrelSYS::GetFile, "/a/b.tif", "b.tif"},
        {&OstrelSYS::GetRoot, "C:\\a\\b", "C:\\"},
        {&OstrelSYS::GetRoot, "/a/b", "/"},
        {&OstrelSYS::GetRoot, "\\\\srv\\share\\x", "\\\\srv\\share"},
        {&OstrelSYS::SkipRoot, "C:\\a\\b", "a\\b"},
        {&OstrelSYS::SkipRoot, "/a/b", "a/b"},
        {&OstrelSYS::RemoveBackslash, "C:\\a\\", "C:\\a"},
        {&OstrelSYS::RemoveBackslash, "C:\\", "C:\\"},
        {&OstrelSYS::RemoveBackslash, "/", "/"},
        {&OstrelSYS::AddBackslash, "C:\\a", "C:\\a\\"},
        {&OstrelSYS::AddBackslash, "/a", "/a/"},
        {&OstrelSYS::QuoteSpaces, "/a b/c", "\"/a b/c\""},
        {&OstrelSYS::QuoteSpaces, "/ab/c", "/ab/c"},
        {&OstrelSYS::UnquoteSpaces, "\"/a b\"", "/a b"},
        {&OstrelSYS::RemoveExtension, "/a/b.tif", "/a/b"},
        {&OstrelSYS::StripExtension, "C:\\a\\b.tif", "C:\\a\\b"},
    };
    // The failure message prints the input only. "C:\\a\\b.tif" appears for GetFolder, GetFile and
    // StripExtension, so the expected value in the output is what tells which row failed.
    for (const Case& c : cases) EXPECT_EQ((s.*c.f)(c.in), c.out) << c.in;
    // A named string is needed here because RenameExtension writes back to its argument: "pdf"
    // goes in without a dot and holds ".pdf" afterwards. A caller that reuses the variable gets
    // the dotted form.
    std::string pdf = "pdf";
    EXPECT_EQ(s.RenameExtension("C:\\a\\b.tif", pdf), "C:\\a\\b.pdf");
    EXPECT_EQ(pdf, ".pdf");
    std::string dotted = ".pdf";
    // A path that already has an extension comes back unchanged, so the result is not b.tif.pdf;
    // only /a/b, which has none, takes the new one.
    EXPECT_EQ(s.AddExtension("C:\\a\\b.tif", dotted), "C:\\a\\b.tif");
    EXPECT_EQ(s.AddExtension("/a/b", dotted), "/a/b.pdf");
    // The join leaves exactly one separator, whether both sides bring one, as here, or neither
    // does, as in the next check. The kind of separator follows the folder.
    EXPECT_EQ(s.BuildPath("C:\\a\\", "\\b.tif"), "C:\\a\\b.tif");
    EXPECT_EQ(s.BuildPath("/a", "b.tif"), "/a/b.tif");
    EXPECT_EQ(s.BuildPath2("/a/b", "../c/./d.tif"), "/a/c/d.tif");
    // Climbing stops at the root: the first ".." takes C:\a to C:\, the second has nowhere to go,
    // and x is added to give C:\x.
    EXPECT_EQ(s.BuildPath2("C:\\a", "..\\..\\x"), "C:\\x");
    EXPECT_EQ(s.GetCommonPath("C:\\a\\b", "C:\\a\\c"), "C:\\a");
    EXPECT_EQ(s.GetCommonPath("/srv/a/b", "/srv/a/c"), "/srv/a");
    EXPECT_EQ(s.RootFromDriveNumber(0), "A:\\");
    EXPECT_EQ(s.RootFromDriveNumber(25), "Z:\\");
    // Drive numbers run from 0 for A to 25 for Z. A number past the end gives an empty string, not
    // an error, so callers have to test for it.
    EXPECT_EQ(s.RootFromDriveNumber(26), "");
    EXPECT_EQ(s.GetDriveNumber("c:\\x"), 2);
    EXPECT_EQ(s.GetDriveNumber("/x"), -1);
    const std::string forty = "/home/user/drawings/plans/section/a1.tif";
    // The two limits below depend on this length: 20 forces a cut with dots, while 40 is the
    // boundary where the path just fits and must come back whole.
    ASSERT_EQ(forty.size(), 40u);
    const std::string compact = s.CompactPathByChars(forty, 20);
    EXPECT_LE(compact.size(), 20u);
    EXPECT_NE(compact.find("..."), std::string::npos);
    EXPECT_EQ(s.CompactPathByChars(forty, 40), forty);
    // No 260-character limit on POSIX paths.
    const std::string longPath = "/" + std::string(300, 'a') + "/b.TIF";
    EXPECT_EQ(s.GetExtension(longPath), "tif");
    EXPECT_EQ(s.GetTitle(longPath), "b");
}

TEST(PathHelpers, Predicates) {
    const OstrelSYS& s = OstrelSYS::Instance();
    EXPECT_TRUE(s.IsRoot("C:\\"));
    EXPECT_TRUE(s.IsRoot("/"));
    EXPECT_TRUE(s.IsRoot("\\\\srv\\share"));
    EXPECT_FALSE(s.IsRoot("C:\\a"));
    EXPECT_TRUE(s.IsValidUNCServerShare("\\\\srv\\share"));
    EXPECT_FALSE(s.IsValidUNCServerShare("\\\\srv\\share\\x"));
    EXPECT_FALSE(s.IsValidUNCServer("\\\\srv"));
    EXPECT_TRUE(s.IsRelative("a\\b"));
    EXPECT_FALSE(s.IsRelative("/a"));
    EXPECT_FALSE(s.IsRelative("C:\\a"));
    EXPECT_TRUE(s.IsValidURL("https://example.org/x"));
    EXPECT_FALSE(s.IsValidURL("C:\\x"));
    EXPECT_TRUE(s.HasPath("a/b"));
    EXPECT_FALSE(s.HasPath("ab.tif"));
    // Masks ignore case, so B.TIF matches *.tif. In a list separated by semicolons one matching
    // mask is enough.
    EXPECT_TRUE(s.MatchSpec("C:\\a\\B.TIF", "*.tif"));
    EXPECT_TRUE(s.MatchSpec("x.cal", "*.tif;*.cal"));
    EXPECT_FALSE(s.MatchSpec("x.png", "*.tif;*.cal"));
    EXPECT_TRUE(s.HasPrefix("C:\\a", "C:\\a\\b"));
    // The prefix is compared by whole folder names. C:\a is a prefix of C:\ab by characters, but
    // not as a folder.
    EXPECT_FALSE(s.HasPrefix("C:\\a", "C:\\ab"));
    EXPECT_TRUE(s.HaveSameRoot("C:\\a", "c:\\b"));
    EXPECT_TRUE(s.IsContentType("x.TIF", "image/tiff"));
}

// Empty pieces are dropped, not returned as empty strings: "a|b||c|" gives a, b and c, and "||"
// gives nothing. The returned count must agree with the size of the vector.
TEST(TextHelpers, SplitStringAndTokens) {
    struct Case {
        const char* text;
        int count;
    } cases[] = {{"a|b||c|", 3}, {"||", 0}, {"", 0}, {"file.tif", 1}, {"C:\\a.tif|C:\\a.edt", 2}, {"|x", 1}};
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(rt::SplitString(c.text, parts, "|"), c.count) << c.text;
        EXPECT_EQ(parts.size(), size_t(c.count)) << c.text;
    }
    std::vector<std::string> parts;
    rt::SplitString("a|b||c|", parts, "|");
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
    // More than 51 tokens grow the array.
    std::string many;
    // Every token is followed by a space, the last one too, so the text ends in a delimiter. The
    // count is still 120, because the empty piece after t119 does not count.
    for (int i = 0; i < 120; ++i) many += "t" + std::to_string(i) + " ";
    EXPECT_EQ(rt::SplitString(many, parts, " "), 120);
    EXPECT_EQ(parts.back(), "t119");
    // Delimiters compare ignoring case.
    EXPECT_EQ(rt::FirstDelimiterPos("abXcd", "x"), 3);
    // Positions count from 1: the letter in "  a" is at 3. That leaves 0 free to mean that nothing
    // was found, as the next check shows.
    EXPECT_EQ(rt::FirstNonDelimiterPos("  a", " "), 3);
    EXPECT_EQ(rt::FirstNonDelimiterPos("   ", " "), 0);
    EXPECT_EQ(rt::KWGetDrive("C:\\a\\b"), "C:\\");
    EXPECT_EQ(rt::KWStripDrive("C:\\a\\b"), "\\a\\b");
    EXPECT_EQ(rt::ExtensionAfterDot("C:\\a.b\\file"), "b\\file");   // a dot in a folder counts here
    EXPECT_EQ(rt::NameBeforeDot("page.01.tif"), "page.01");
    rt::DocumentRecord d;
    d.Path = "C:\\scans\\page.01.tif";
    EXPECT_EQ(rt::DocumentTitle(d), "page.01");
}

// The single argument may carry a document and its markup file. The markup stays empty unless the
// bar splits off a second path, and quotes come off only as a pair.
TEST(TextHelpers, CommandLineQuotesAndMarkup) {
    struct Case {
        const char* arg;
        const char* file;
        const char* markup;
    } cases[] = {
        {"\"/d/a b.tif\"", "/d/a b.tif", ""},
        {"\"/d/a.tif", "\"/d/a.tif", ""},            // a quote at the start only stays
        {"/d/a.tif|/d/a.edt", "/d/a.tif", "/d/a.edt"},
        {"/d/a|b.tif", "/d/a|b.tif", ""},            // a bar in a file name is the name's
        {"/d/a.tif", "/d/a.tif", ""},
    };
    for (const Case& c : cases) {
        const rt::CommandLine cl = rt::ParseCommandLine(c.arg);
        EXPECT_EQ(cl.file, c.file) << c.arg;
        EXPECT_EQ(cl.markup, c.markup) << c.arg;
    }
}

class FileHelpers : public AppTest {};

TEST_F(FileHelpers, PresenceHiddenReadOnlyAndTheDebugLog) {
    const std::string d = AppEnvironment::dir + "/fh";
    fs::create_directories(d);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file. The one byte is therefore on disk before FileLength looks for it.
    std::ofstream(d + "/seen.tif") << "x";
    std::ofstream(d + "/.hidden.tif") << "x";
    EXPECT_TRUE(rt::FileIsPresent(d + "/seen.tif"));
    // A name that starts with a dot counts as hidden, and FileIsPresent answers false although the
    // file exists. An empty name and a folder are refused as well.
    EXPECT_FALSE(rt::FileIsPresent(d + "/.hidden.tif"));
    EXPECT_FALSE(rt::FileIsPresent(""));
    EXPECT_FALSE(rt::FileIsPresent(d));
    EXPECT_EQ(rt::FileLength(d + "/seen.tif"), 1);
    // A missing file has length 0, the same as an empty one, so the length alone cannot show that
    // a file exists.
    EXPECT_EQ(rt::FileLength(d + "/none"), 0);
    EXPECT_TRUE(rt::IsDirectoryEntry(d));
    EXPECT_GT(rt::FileStamp(d + "/seen.tif"), 40000.0);
    chmod((d + "/seen.tif").c_str(), 0444);
    // Root may write in spite of the 0444 mode, so the read-only answer is only expected for other
    // users.
    if (geteuid() != 0) EXPECT_TRUE(rt::IsReadOnlyEntry(d + "/seen.tif"));
    chmod((d + "/seen.tif").c_str(), 0644);
    EXPECT_FALSE(rt::IsReadOnlyEntry(d + "/seen.tif"));
    // Unlike FileLength, this call throws for a missing file, so a caller must be ready to catch
    // the error or check for the file first.
    EXPECT_THROW(rt::IsReadOnlyEntry(d + "/none"), os::forms::Error);
    std::string folder = d + "/made/deep";
    // The string is passed by reference and comes back with a slash at its end. The parent folder
    // "made" is created along with "deep".
    rt::MakeFolder(folder);
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::is_directory(d + "/made/deep"));
    rt::WriteDebug("first");
    rt::WriteDebug("second");
    std::ifstream log(rt::DebugLogPath());
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The whole log is compared, so text left in it by an earlier WriteDebug would fail this
    // check. Each entry ends with three spaces and a line feed.
    EXPECT_EQ(all, "first   \nsecond   \n");
    // A command runs from an argument vector only.
    os::journal::Clear();
    // The semicolon and the spaces reach /bin/true as plain characters of one argument. Through a
    // shell, the same text would have started a second command.
    EXPECT_TRUE(rt::RunProgram({"/bin/true", "a b;rm -rf x"}));
    ASSERT_EQ(Journal("spawn").size(), 1u);
    EXPECT_FALSE(rt::RunProgram({}));
    EXPECT_TRUE(rt::BrowseSelectionAllowed(d, true));
    // With the flag set, the root and plain files are refused and a real folder is accepted.
    // Without it the root is allowed.
    EXPECT_FALSE(rt::BrowseSelectionAllowed("/", true));
    EXPECT_FALSE(rt::BrowseSelectionAllowed(d + "/seen.tif", true));
    EXPECT_TRUE(rt::BrowseSelectionAllowed("/", false));
}

// Gives each test a program folder of its own, named after the test, so that settings files do not
// leak from one test to the next. The program folder is state of the whole process, which is why
// TearDown has to put it back.
class Settings : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        prog = AppEnvironment::dir + "/prog-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A folder left by an earlier run could still hold a settings file, which would change
        // what the test reads.
        fs::remove_all(prog);
        fs::create_directories(prog);
        rt::SetProgramFolder(prog);
        // The tests write settings files with std::ofstream, which does not create missing
        // folders.
        fs::create_directories(rt::UserFolder());
    }
    void TearDown() override {
        // One test leaves the folder at 0555. Without write permission its entries could not be
        // deleted, and remove_all in a later SetUp would fail.
        chmod(prog.c_str(), 0755);
        rt::SetProgramFolder(VX_ENGINE_DIR);
        AppTest::TearDown();
    }
    std::string prog;
};

TEST_F(Settings, ReadsTheFileWithItsRules) {
    std::ofstream(rt::SettingsFilePath()) << "[Batch]\nSourceDir=/in\nDestDir=/out\nRotation=2\nCropImage=True\n"
                                             "DeskewImage=true\nContinueBatch=True\n[Symbols]\nDirectory=/sym\n"
                                             "[Tools]\nWidth=0.5\n";
    rt::Settings s;
    rt::ReadSettingsFile(&s);
    EXPECT_EQ(s.SourceDir, "/in");
    EXPECT_EQ(s.DestDir, "/out");
    EXPECT_EQ(s.SymbolsDir, "/sym");
    EXPECT_EQ(s.Rotation, 2);
    EXPECT_TRUE(s.CropImage);
    EXPECT_FALSE(s.DeskewImage);   // "True" exactly
    EXPECT_TRUE(s.ContinueBatch);
    EXPECT_DOUBLE_EQ(s.ToolWidth, 0.5);
    // A good file is read without a word to the user; DeskewImage=true is simply taken as off and
    // raises no warning.
    EXPECT_TRUE(Journal("messagebox").empty());
    // Values are cut at 254 characters.
    std::ofstream(rt::SettingsFilePath()) << "[Batch]\nSourceDir=" << std::string(400, 'd') << "\n";
    rt::Settings t;
    rt::ReadSettingsFile(&t);
    EXPECT_EQ(t.SourceDir.size(), 254u);
}

// The settings are read in turn until the bad Rotation. SourceDir comes before it and is kept;
// CropImage and Width come after it and stay at their defaults of false and 0, although the file
// gives True and 2.
TEST_F(Settings, AnInvalidRotationWarnsAndStopsTheRead) {
    std::ofstream(rt::SettingsFilePath()) << "[Batch]\nSourceDir=/in\nRotation=x\nCropImage=True\n[Tools]\nWidth=2\n";
    rt::Settings s;
    rt::ReadSettingsFile(&s);
    const auto boxes = Journal("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Warning, invalid value in the ini file"), std::string::npos);
    EXPECT_EQ(s.SourceDir, "/in");
    EXPECT_FALSE(s.CropImage);
    EXPECT_EQ(s.ToolWidth, 0);
}

TEST_F(Settings, TheOldFileIsMovedOnTheFirstStart) {
    std::ofstream(rt::UserFolder() + "/ostovane.ini") << "[Batch]\nSourceDir=/old\n";
    rt::Settings s;
    rt::ReadSettingsFile(&s);
    // The value is there after a single call, so the move has to happen before the read. The old
    // name is gone afterwards, so the next start has nothing to move.
    EXPECT_EQ(s.SourceDir, "/old");
    EXPECT_TRUE(fs::exists(rt::SettingsFilePath()));
    EXPECT_FALSE(fs::exists(rt::UserFolder() + "/ostovane.ini"));
}

// Two layers are at work: the file in the program folder supplies the starting values, and what
// the user saves goes to a second file whose values win on the next read.
TEST_F(Settings, AReadOnlyProgramFolderGivesDefaultsAndTheUserFolderTakesTheWrites) {
    std::ofstream(rt::ProgramSettingsFilePath()) << "[Batch]\nSourceDir=/site\nDestDir=/site-out\n[Tools]\nWidth=3\n";
    // The mode stops new files from being made in the folder but leaves the mode of the ini file
    // itself alone, so the check of its content at the end still has something to prove.
    chmod(prog.c_str(), 0555);
    rt::Settings s;
    rt::ReadSettingsFile(&s);
    EXPECT_EQ(s.SourceDir, "/site");
    s.SourceDir = "/mine";
    rt::SaveBatchSettings(s);
    // Only the width is handed over, so s still holds the 3 from the program folder's file. The
    // new value shows up in a fresh read.
    rt::SaveToolWidth(0.25);
    rt::Settings again;
    rt::ReadSettingsFile(&again);
    EXPECT_EQ(again.SourceDir, "/mine");
    EXPECT_EQ(again.DestDir, "/site-out");
    EXPECT_DOUBLE_EQ(again.ToolWidth, 0.25);
    std::ifstream f(rt::SettingsFilePath());
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Width=0.25"), std::string::npos);
    // Flags must be written with a capital letter, since the reader takes only the exact word
    // "True" as on; a flag saved as "true" would come back off.
    EXPECT_NE(all.find("DeskewImage=False"), std::string::npos);
    // The program folder's file is as it was.
    std::ifstream p(rt::ProgramSettingsFilePath());
    std::string site((std::istreambuf_iterator<char>(p)), std::istreambuf_iterator<char>());
    EXPECT_EQ(site.find("/mine"), std::string::npos);
}

} // namespace
} // namespace rttest
