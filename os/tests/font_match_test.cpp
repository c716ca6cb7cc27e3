// Matching of logical fonts onto faces: the alias names, unknown faces, the symbol
// character set, weights and italics resolve to the files fc-match gives for the targets;
// a font folder is read from fontconfig's cache until its time changes.
#include "font_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace {

using namespace fonttest;

TEST(FontMatch, LogicalFontsResolveToTheFilesFcMatchGives) {
    FixFolders();
    struct Case {
        const char* face;
        int32_t weight;
        bool italic;
        uint8_t charSet, pitchAndFamily;
        const char* pattern;   // what fc-match is asked
    } cases[] = {
        {"Arial", 400, false, 0, 0, "Liberation Sans"},
        {"Arial", 700, false, 0, 0, "Liberation Sans:bold"},
        {"arial", 400, true, 0, 0, "Liberation Sans:italic"},
        {"Times New Roman", 400, false, 0, 0, "Liberation Serif"},
        {"Times New Roman", 700, true, 0, 0, "Liberation Serif:bold:italic"},
        {"Courier New", 400, false, 0, 0, "Liberation Mono"},
        {"Courier New", 700, false, 0, 0, "Liberation Mono:bold"},
        {"MS Sans Serif", 400, false, 0, 0, "DejaVu Sans"},
        {"Roman", 400, false, 0, 0, "Nimbus Roman"},
        {"Symbol", 400, false, 2, 0, "Standard Symbols PS"},
        {"Arial Unicode MS", 400, false, 0, 0, "DejaVu Sans"},
        {"DejaVu Sans", 700, false, 0, 0, "DejaVu Sans:bold"},
        {"No Such Face", 400, false, 0, 0, "Liberation Sans"},
        {"No Such Face", 400, false, 2, 0, "Standard Symbols PS"},
        {"No Such Face", 400, false, 0, 0x12, "Liberation Serif"},   // roman family
        {"", 700, false, 0, 0x31, "Liberation Mono:bold"},           // fixed pitch, modern
    };
    for (const Case& c : cases) {
        std::string want = FcMatchFile(c.pattern);
        ASSERT_FALSE(want.empty()) << c.pattern;
        os::font::LogFontA lf = Record(c.face, -20, c.weight, c.italic, c.charSet, c.pitchAndFamily);
        os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
        ASSERT_NE(f, 0u);
        std::string path;
        EXPECT_TRUE(os::font::GetFontFile(f, &path, nullptr, nullptr));
        EXPECT_EQ(path, want) << c.face << " " << c.weight << (c.italic ? " italic" : "");
        EXPECT_TRUE(os::gdi::DeleteObject(f));
    }
}

TEST(FontMatch, FontObjectsLiveInTheObjectTable) {
    FixFolders();
    size_t base = os::gdi::ObjectCount();
    os::font::LogFontA lf = Record("Arial", -12);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    EXPECT_EQ(os::gdi::GetObjectType(f), os::font::OBJ_FONT);
    EXPECT_EQ(os::gdi::ObjectCount(), base + 1);
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    EXPECT_EQ(os::gdi::GetObjectType(os::gdi::GetCurrentObject(dc, os::font::OBJ_FONT)), os::font::OBJ_FONT);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, f);
    EXPECT_NE(old, 0u);
    EXPECT_EQ(os::gdi::GetCurrentObject(dc, os::font::OBJ_FONT), f);
    char name[64];
    EXPECT_GT(os::font::GetTextFaceA(dc, sizeof name, name), 0);
    EXPECT_STREQ(name, "Liberation Sans");
    // Saved states keep the font; deleting a selected font waits for it to be deselected.
    int saved = os::gdi::SaveDC(dc);
    os::gdi::SelectObject(dc, old);
    EXPECT_TRUE(os::gdi::RestoreDC(dc, saved));
    EXPECT_EQ(os::gdi::GetCurrentObject(dc, os::font::OBJ_FONT), f);
    EXPECT_TRUE(os::gdi::DeleteObject(f));
    EXPECT_EQ(os::gdi::GetObjectType(f), os::font::OBJ_FONT);
    os::gdi::SelectObject(dc, old);
    EXPECT_EQ(os::gdi::GetObjectType(f), 0);
    os::gdi::DeleteDC(dc);
    EXPECT_EQ(os::gdi::ObjectCount(), base);

    // The record's stored form.
    uint8_t bytes[os::font::kLogFontBytes];
    lf.escapement = 900;
    lf.charSet = 2;
    os::font::WriteLogFont(lf, bytes);
    EXPECT_EQ(bytes[0], 0xF4);   // -12
    EXPECT_EQ(bytes[8], 0x84);   // 900
    EXPECT_EQ(bytes[9], 0x03);
    EXPECT_EQ(bytes[23], 2);
    EXPECT_EQ(memcmp(bytes + 28, "Arial", 6), 0);
    os::font::LogFontA back = os::font::ReadLogFont(bytes);
    EXPECT_EQ(back.height, -12);
    EXPECT_EQ(back.escapement, 900);
    EXPECT_STREQ(back.faceName, "Arial");
}

} // namespace

namespace {

// The file a new font of the face resolves to, and the font files opened on the way.
std::pair<std::string, int64_t> Matched(const char* face) {
    const int64_t before = os::font::FontFilesOpened();
    os::font::LogFontA lf = fonttest::Record(face, -20);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    std::string path;
    if (f) os::font::GetFontFile(f, &path, nullptr, nullptr);
    if (f) os::gdi::DeleteObject(f);
    return {path, os::font::FontFilesOpened() - before};
}

void SetTime(const std::string& path, time_t seconds) {
    const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// A font folder is scanned once, into fontconfig's cache: a later start opens no font file
// but the one of the face it matches. A font added to the folder is found once the folder's
// time has changed, not before.
TEST(FontMatch, AFolderIsReadFromItsCacheUntilItsTimeChanges) {
    vxtest::TempDir tmp;
    const std::string fonts = tmp / "fonts", cache = tmp / "cache";
    std::filesystem::create_directories(fonts);
    const char* kept = getenv("XDG_CACHE_HOME");
    const std::string keptCache = kept ? kept : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    if (!std::filesystem::exists(dejavu + "DejaVuSerif.ttf")) GTEST_SKIP() << "DejaVu fonts missing";
    std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", fonts + "/a.ttf");
    std::filesystem::copy_file(dejavu + "DejaVuSans-Bold.ttf", fonts + "/b.ttf");
    const time_t then = time(nullptr) - 1000;
    SetTime(fonts, then);
    os::font::SetFontFolders({fonts});
    // The first start scans both files, then opens the matched one.
    EXPECT_EQ(Matched("DejaVu Sans"), std::make_pair(fonts + "/a.ttf", int64_t(3)));
    // Later starts open the matched file alone.
    os::font::SetFontFolders({fonts});
    EXPECT_EQ(Matched("DejaVu Sans"), std::make_pair(fonts + "/a.ttf", int64_t(1)));
    // A face added with the folder's time put back stays unseen; the time moved, it is found.
    std::filesystem::copy_file(dejavu + "DejaVuSerif.ttf", fonts + "/c.ttf");
    SetTime(fonts, then);
    os::font::SetFontFolders({fonts});
    EXPECT_EQ(Matched("DejaVu Serif").first, fonts + "/a.ttf");
    SetTime(fonts, then + 10);
    os::font::SetFontFolders({fonts});
    EXPECT_EQ(Matched("DejaVu Serif"), std::make_pair(fonts + "/c.ttf", int64_t(4)));
    if (kept) setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    os::font::SetFontFolders({"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"});
}

// Every folder below a font folder is read, however deep; a folder reached through a link is
// read too, but what lies below it is not.
TEST(FontMatch, FoldersBelowAFontFolderAreReadButNotThoseBelowALink) {
    vxtest::TempDir tmp;
    const std::string fonts = tmp / "fonts", elsewhere = tmp / "elsewhere", cache = tmp / "cache";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    if (!std::filesystem::exists(dejavu + "DejaVuSerif.ttf") || !std::filesystem::exists(dejavu + "DejaVuSansMono.ttf"))
        GTEST_SKIP() << "DejaVu fonts missing";
    std::filesystem::create_directories(fonts + "/a/b");
    std::filesystem::create_directories(elsewhere + "/deeper");
    std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", fonts + "/a/b/sans.ttf");
    std::filesystem::copy_file(dejavu + "DejaVuSerif.ttf", elsewhere + "/serif.ttf");
    std::filesystem::copy_file(dejavu + "DejaVuSansMono.ttf", elsewhere + "/deeper/mono.ttf");
    std::filesystem::create_directory_symlink(elsewhere, fonts + "/linked");
    const char* kept = getenv("XDG_CACHE_HOME");
    const std::string keptCache = kept ? kept : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    os::font::SetFontFolders({fonts});
    EXPECT_EQ(Matched("DejaVu Sans").first, fonts + "/a/b/sans.ttf");
    EXPECT_EQ(Matched("DejaVu Serif").first, fonts + "/linked/serif.ttf");
    EXPECT_NE(Matched("DejaVu Sans Mono").first, fonts + "/linked/deeper/mono.ttf");
    if (kept) setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    os::font::SetFontFolders({"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"});
}

} // namespace
