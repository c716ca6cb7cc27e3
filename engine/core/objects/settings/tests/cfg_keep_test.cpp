// Writers keep what they cannot interpret, and what the profile writer writes reads back
// through the parsed copy whatever shape the file has.
#include <cstring>

#include "objects/settings/cfg_neighbours.h"
#include "testsupport/cfgtest.h"

using namespace cfgtest;

namespace {

// No font library bound: nothing interprets remap entries or script names.
class Keep : public Settings {
  protected:
    void SetUp() override {
        Settings::SetUp();
        vx::later::Reset();
    }
    void TearDown() override {
        Settings::TearDown();
        vx::later::Reset();
    }
};

TEST_F(Keep, RemapEntriesAndScriptSuffixesSurviveStoreAndReload) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    const std::string original =
        "[FormattedText]\r\n"
        "Helvetica=\"Arial\", \"bold italic \", 1000, 850\r\n"
        "FontNameXlat001=\"Courier New\" \"Courier\", \"strkout \", 1000, 1000\r\n"
        "Odd Entry=\"unclosed, 12\r\n"
        "PagePresentation=1\r\n"
        "[Tool]\r\n"
        "Text Font=Arial <Greek>\r\n"
        "Annotation Text Font=Times New Roman <Cyrillic>\r\n";
    Seed(original);
    const std::string before = dir_ + "/before.ini";
    WriteAll(before, original);

    for (int round = 0; round < 2; ++round) {
        auto* tool = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 1));
        ASSERT_NE(tool, nullptr);
        EXPECT_STREQ(tool->text.font, "Arial");   // the name without its script
        CFG_GetDefaults(CFG_FORMATTED_TEXT, 1);
        ASSERT_EQ(CFG_SetDefaults(CFG_FORMATTED_TEXT, nullptr, 1), 0);
        ASSERT_EQ(CFG_SetDefaults(CFG_TOOL, nullptr, 1), 0);
        CFG_FreeIniCache();
    }

    Seen was = Peer(before), now = Peer(ini_);
    for (const char* key : {"helvetica", "fontnamexlat001", "odd entry"})
        EXPECT_EQ(now["FormattedText"][key], was["FormattedText"][key]) << key;
    for (const char* key : {"text font", "annotation text font"})
        EXPECT_EQ(now["Tool"][key], was["Tool"][key]) << key;
    // The file itself spells them as they were.
    std::string text = ReadAll(ini_);
    EXPECT_NE(text.find("Helvetica=\"Arial\", \"bold italic \", 1000, 850\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Text Font=Arial <Greek>\r\n"), std::string::npos) << text;

    // A font the user changed no longer carries the old script.
    auto* tool = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 1));
    CFG_ToolSettings changed = *tool;
    snprintf(changed.text.font, sizeof changed.text.font, "%s", "Courier");
    ASSERT_EQ(CFG_SetDefaults(CFG_TOOL, &changed, 1), 0);
    EXPECT_EQ(Peer(ini_)["Tool"]["text font"], "Courier");
    EXPECT_EQ(Peer(ini_)["Tool"]["annotation text font"], "Times New Roman <Cyrillic>");
}

TEST_F(Keep, WhatIsWrittenReadsBackInEveryFileShape) {
    struct Shape {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
    } shapes[] = {
        {"key in a repeated section", "[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n", "A", "z"},
        {"new key of a repeated section", "[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n", "A", "w"},
        {"lone CR line ends", "[A]\rx=1\ry=2\r", "A", "y"},
        {"lone CR, new key", "[A]\rx=1\r", "A", "n"},
        {"blank before the section", "  [S]\nk=1\n", "S", "k"},
        {"blanks inside the brackets", "[ S ]\nk=1\n", "S", "k"},
        {"mixed line ends", "[A]\r\nx=1\ry=2\nz=3", "A", "y"},
    };
    for (const Shape& s : shapes) {
        Seed(s.text);
        char buf[64];
        ASSERT_EQ(CFG_WriteIniValue(s.section, s.key, "written", nullptr), 1) << s.name;
        CFG_IniGetString(s.section, s.key, "<none>", buf, sizeof buf, nullptr);
        EXPECT_STREQ(buf, "written") << s.name;
        EXPECT_EQ(os::profile::GetString(ini_, s.section, s.key, "<none>"), "written") << s.name;
        // The keys around it still read as they did.
        if (s.text.find("x=1") != std::string::npos) {
            CFG_IniGetString(s.section, "x", "<none>", buf, sizeof buf, nullptr);
            EXPECT_STREQ(buf, "1") << s.name;
        }
        // A second write changes the same line, not a shadowed copy.
        ASSERT_EQ(CFG_WriteIniValue(s.section, s.key, "again", nullptr), 1) << s.name;
        CFG_IniGetString(s.section, s.key, "<none>", buf, sizeof buf, nullptr);
        EXPECT_STREQ(buf, "again") << s.name;
    }
}

} // namespace
