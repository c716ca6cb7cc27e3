// Matching of logical fonts onto faces: the alias names, unknown faces, the symbol
// character set, weights and italics resolve to the files fc-match gives for the targets.
#include "font_support.h"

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
