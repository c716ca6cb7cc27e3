// Reading through the parsed copy: a file written by Python with the awkward cases, read
// with the low-level and typed readers; unit words; writers' value syntaxes.
#include <cstring>

#include "testsupport/cfgtest.h"

using namespace cfgtest;
using namespace vx::cfg;

namespace {

// Checks the text rules of the readers and writers: a test puts known lines in ini_, calls a
// reader and compares the result. Reads go through a parsed copy that lives on between calls, so a
// test that changes the file without the writers has to drop that copy with CFG_FreeIniCache or
// refresh it with CFG_RefreshIniValues before new values show. What the writers store is read back
// as raw text, through the typed reader, or both. The unit word and device entry tests need no
// file and run without the fixture.
class Parse : public Settings {};

TEST_F(Parse, FileWrittenByPythonReadsAsExpected) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_EQ(RunPeer("fixture", ini_), 0);
    // Another process wrote ini_, so the library has not seen the change. The chosen settings path
    // and the parsed copy are both dropped before the first read, or an earlier state could answer
    // it.
    vx::cfg::ResetSettingsFile();
    CFG_FreeIniCache();
    // What each reader gives for a key of the file's mixed-case System section.
    enum class R { String, Int, Long, Colour, Rect, Measure };
    struct Case {
        R reader;
        uint16_t key;
        std::string expect;
    };
    // Timing is empty in the file and shows how the readers differ: the string reader gives its
    // default, the int reader gives 0 and the long reader gives its default 77. Swapping one
    // reader for another changes what an empty key means.
    const Case kCases[] = {
        {R::String, ID_VIEW_MODE, "first"}, // first occurrence wins
        {R::String, ID_OPT_MODE,
         "value with trailing blanks   "}, // key trimmed, value left-trimmed
        {R::String, ID_TIMING, "<def>"},   // empty value: the default
        {R::Int, ID_TIMING, "0"},          // ...except for the int reader
        {R::Long, ID_TIMING, "77"},
        {R::Int, ID_MERGE_TILE_WIDTH, "42"},
        {R::String, ID_USE_ODMA, "only in the repeated section"},   // a repeat continues the section
        {R::String, ID_SPLASH_SCREEN, "still here"},    // the long line's tail planted nothing
        {R::Colour, ID_HIGHLIGHT_BOX_COLOUR, "ff0000"}, // colour index 3
        {R::Colour, ID_MERGE_DPI, "a141e"},             // r,g,b
        {R::Colour, ID_UNLOAD_MAX, "123456"},           // two numbers: the default
        {R::Rect, ID_DPI, "1 3 2 4"},                   // file order x1 y1 x2 y2
        {R::Rect, ID_VECTOR_LAYER_DPI, "-1 -2 -3 -4"},  // too few: the default
        {R::Measure, ID_MINIMUM_OUTPUT_LINE_WIDTH, "3 0.5"},
        {R::Measure, ID_MINIMUM_OUTPUT_TEXT_WIDTH, "5 9"}, // no unit word: the default
    };
    // Each result is printed to text so that one expected column serves all six readers. %x drops
    // leading zeros, so the colour 0x0A141E appears as a141e.
    for (const Case& c : kCases) {
        char text[64] = {0};
        switch (c.reader) {
        case R::String:
            CFG_ReadIniString(ID_SYSTEM, c.key, "<def>", text, sizeof text, nullptr);
            break;
        case R::Int:
            snprintf(text, sizeof text, "%d", CFG_ReadIniInt(ID_SYSTEM, c.key, 77, nullptr));
            break;
        case R::Long:
            snprintf(text, sizeof text, "%d", CFG_ReadIniLong(ID_SYSTEM, c.key, 77, nullptr));
            break;
        case R::Colour:
            snprintf(text, sizeof text, "%x",
                     CFG_ReadIniColour(ID_SYSTEM, c.key, 0x123456, nullptr));
            break;
        case R::Rect: {
            int32_t def[4] = {-1, -2, -3, -4}, r[4];
            CFG_ReadIniRect(ID_SYSTEM, c.key, def, r, nullptr);
            snprintf(text, sizeof text, "%d %d %d %d", r[0], r[1], r[2], r[3]);
            break;
        }
        case R::Measure: {
            CFG_Measure m = CFG_ReadIniMeasure(ID_SYSTEM, c.key, CFG_Measure{5, 9.0}, nullptr);
            snprintf(text, sizeof text, "%d %g", m.unit, m.value);
            break;
        }
        }
        EXPECT_EQ(text, c.expect) << "key " << c.key;
    }
    char buf[64];
    CFG_IniGetString("SECOND", "VIEW MODE", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "other section");

    // The 3,000-character line is cut at 2,047 characters.
    char big[4096];
    ASSERT_EQ(CFG_ReadIniString(ID_SYSTEM, ID_FONT_SEARCH_PATH, "", big, sizeof big, nullptr), 0);
    // The cut counts the whole line, key and equals sign included: "Font Search Path=" takes 17 of
    // the 2,047 characters and leaves 2,030 for the value.
    EXPECT_EQ(strlen(big), kMaxLine - strlen("Font Search Path="));
    EXPECT_EQ(big[0], 'L');
    char keys[4096];
    // A null key asks for the key names instead of a value. They come back to back, each with its
    // own NUL, and n counts those NULs, so a step of strlen + 1 reaches the next name. A repeated
    // key appears twice, and a line without an equals sign counts as a name.
    int32_t n = CFG_IniGetString("system", nullptr, "", keys, sizeof keys, nullptr);
    std::vector<std::string> list;
    for (int32_t i = 0; i < n; i += static_cast<int32_t>(strlen(keys + i)) + 1)
        list.push_back(keys + i);
    EXPECT_EQ(list,
              (std::vector<std::string>{"view mode", "view mode", "opt mode",
                                        "a line without equals", "timing", "highlight box colour",
                                        "merge dpi", "unload max", "dpi", "vector layer dpi",
                                        "minimum output line width", "minimum output text width",
                                        "merge tile width", "font search path", "splash screen",
                                        "use odma"}));
    // A key list cut by a small buffer holds whole names only.
    char small[14];
    // "view mode" with its NUL takes 10 of the 14 bytes. The second name would need 10 more, so it
    // is left out whole and n stays at 10.
    n = CFG_IniGetString("system", nullptr, "", small, sizeof small, nullptr);
    EXPECT_EQ(n, 10);
    EXPECT_STREQ(small, "view mode");
}

TEST_F(Parse, TypedReadersAndTheirSyntaxes) {
    Seed("[System]\nView Mode=\nDPI=  -12x\nHighlight Box Colour=3\nMerge DPI=10,20,30\n"
         "Timing=10 20\nOpt Mode=1 2 3 4\nUnload Max=1,2,3\nMinimum Output Line Width=0.5 MM\n"
         "Minimum Output Text Width=2\nLog Errors=mm\nFast Load Size Thr=2.5e2\n"
         "Merge Tile Width=12,0.50,0.25,cm\nUse ODMA=chain 2.5 ft\n");
    EXPECT_EQ(CFG_ReadIniInt(ID_SYSTEM, ID_VIEW_MODE, 9, nullptr), 0);
    EXPECT_EQ(CFG_ReadIniLong(ID_SYSTEM, ID_VIEW_MODE, 9, nullptr), 9);
    EXPECT_EQ(CFG_ReadIniInt(ID_SYSTEM, ID_DPI, 9, nullptr), -12);

    struct ColourCase {
        uint16_t key;
        uint32_t expect;
    };
    for (ColourCase c :
         {ColourCase{ID_HIGHLIGHT_BOX_COLOUR, 0xFF0000}, ColourCase{ID_MERGE_DPI, 0x0A141E},
          ColourCase{ID_TIMING, 0x123456}, ColourCase{ID_VIEW_MODE, 0x123456}})
        EXPECT_EQ(CFG_ReadIniColour(ID_SYSTEM, c.key, 0x123456, nullptr), c.expect) << c.key;

    int32_t def[4] = {-1, -2, -3, -4}, rect[4];
    // The text order is x1 y1 x2 y2 while the array holds x1 x2 y1 y2, so 1 2 3 4 arrives as 1, 3,
    // 2, 4. Unload Max below has three numbers, and then all four places take the default instead
    // of the first three being kept.
    CFG_ReadIniRect(ID_SYSTEM, ID_OPT_MODE, def, rect, nullptr);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{1, 3, 2, 4}));
    CFG_ReadIniRect(ID_SYSTEM, ID_UNLOAD_MAX, def, rect, nullptr);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{-1, -2, -3, -4}));

    CFG_Measure m =
        CFG_ReadIniMeasure(ID_SYSTEM, ID_MINIMUM_OUTPUT_LINE_WIDTH, CFG_Measure{5, 9.0}, nullptr);
    EXPECT_EQ(m.unit, CFG_UNIT_MM);
    EXPECT_DOUBLE_EQ(m.value, 0.5);
    m = CFG_ReadIniMeasure(ID_SYSTEM, ID_MINIMUM_OUTPUT_TEXT_WIDTH, CFG_Measure{5, 9.0}, nullptr);
    EXPECT_EQ(m.unit, 5); // one token: the default
    EXPECT_EQ(CFG_ReadIniUnit(ID_SYSTEM, ID_LOG_ERRORS, 1, nullptr), CFG_UNIT_MM);
    EXPECT_DOUBLE_EQ(CFG_ReadIniReal(ID_SYSTEM, ID_FAST_LOAD_SIZE_THR, 0, nullptr), 250.0);

    CFG_PageSize ps{};
    ASSERT_EQ(CFG_ReadIniPageSize(ID_SYSTEM, ID_MERGE_TILE_WIDTH, &ps, nullptr), 0);
    EXPECT_EQ(ps.id, 12);
    EXPECT_EQ(ps.unit, CFG_UNIT_CM);
    EXPECT_DOUBLE_EQ(ps.width, 0.5);
    EXPECT_EQ(CFG_ReadIniPageSize(ID_SYSTEM, ID_OPT_MODE, &ps, nullptr),
              -1); // blanks do not separate
    CFG_NamedMeasure nm =
        CFG_ReadIniNamedMeasure(ID_SYSTEM, ID_USE_ODMA, CFG_NamedMeasure{}, nullptr);
    EXPECT_STREQ(nm.name, "chain");
    EXPECT_EQ(nm.unit, CFG_UNIT_FEET);

    // Writers: measure with eight decimals and its unit word; a pen pattern round-trips.
    CFG_Measure half{CFG_UNIT_MM, 0.5};
    ASSERT_EQ(CFG_WriteIniMeasure(ID_SYSTEM, ID_MINIMUM_OUTPUT_LINE_WIDTH, &half, nullptr), 0);
    char buf[64];
    CFG_IniGetString("System", "Minimum Output Line Width", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "0.50000000 mm");
    CFG_PenEntry pen{{CFG_UNIT_INCH, 0.01}, 0x102030, 4, {1.5f, 0.5f, 0.25f, 2.0f}}, back{};
    ASSERT_EQ(CFG_WriteIniPenEntry(ID_SYSTEM, "Pen 7", &pen, nullptr), 0);
    CFG_ReadIniPenEntry(ID_SYSTEM, "Pen 7", nullptr, &back, nullptr);
    EXPECT_EQ(back.colour, 0x102030u);
    EXPECT_EQ(back.patternCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(back.pattern[i], pen.pattern[i]);
    // The writer applies the reader's reordering in the other direction: the array 1, 2, 3, 4 goes
    // out as 1,3,2,4 and comes back unchanged. Changing one side alone would swap the two middle
    // values.
    int32_t r[4] = {1, 2, 3, 4}, r2[4];
    ASSERT_EQ(CFG_WriteIniRect(ID_SYSTEM, ID_OPT_MODE, r, nullptr), 0);
    CFG_IniGetString("System", "Opt Mode", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "1,3,2,4");
    CFG_ReadIniRect(ID_SYSTEM, ID_OPT_MODE, nullptr, r2, nullptr);
    EXPECT_EQ(std::vector<int32_t>(r2, r2 + 4), std::vector<int32_t>(r, r + 4));
}

TEST(UnitWords, ParseAndWrite) {
    struct Case {
        const char* text;
        int32_t code;
    };
    // Code 0 stands for pixels and is also the answer for text that names no unit here, such as
    // "meters", "09" or an empty string. A plain number like 9 is its own code, and neither case
    // nor leading blanks matter.
    const Case kCases[] = {{"pixels", 0}, {"PELS", 0},  {"px", 0}, {"inch", 1},   {" \tIn", 1},
                           {"cm", 2},     {"MM", 3},    {"m", 4},  {"meters", 0}, {"feet", 5},
                           {"pt", 6},     {"twips", 7}, {"%", 12}, {"deg", 16},   {"radians", 17},
                           {"9", 9},      {"09", 0},    {"", 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(CFG_ParseUnitWord(c.text), c.code) << c.text;
    EXPECT_STREQ(CFG_UnitWord(3), "mm");
    // Bit 0x20 does not take part in the lookup, so 0x23 is still mm. A code without a word, such
    // as 11, gives an empty string and not null.
    EXPECT_STREQ(CFG_UnitWord(3 | 0x20), "mm");
    EXPECT_STREQ(CFG_UnitWord(12), "%");
    EXPECT_STREQ(CFG_UnitWord(11), "");
    EXPECT_EQ(CFG_ColourFromIndex(3), 0xFF0000u);
    EXPECT_EQ(CFG_ColourFromIndex(254), 0x8000000u);
    EXPECT_EQ(CFG_ColourFromIndex(16), 0u);
}

TEST(DeviceEntry, SplitsDeviceDriverAndPort) {
    char buf[64];
    const char* port = CFG_ParseDeviceEntry("Laser, winspool, LPT1:", 63, buf);
    EXPECT_STREQ(buf, "Laser");
    // Device and driver share buf: the driver starts right after the device's NUL and may have
    // blanks in front, which the caller skips. The returned port has no blank in front.
    const char* driver = buf + strlen(buf) + 1;
    while (*driver == ' ')
        ++driver;
    EXPECT_STREQ(driver, "winspool");
    EXPECT_STREQ(port, "LPT1:");
    port = CFG_ParseDeviceEntry("Alone", 63, buf);
    EXPECT_EQ(port, buf + 5);
}

} // namespace

namespace {

TEST_F(Parse, PrintSectionRefreshesFromTheFile) {
    EXPECT_EQ(CFG_RefreshIniValues(CFG_PRINT), 0); // no settings file
    Seed("[Print]\nCopies=1\nPort=LPT1\n[Other]\nx=1\n");
    char buf[32];
    CFG_IniGetString("print", "copies", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "1");
    // WriteAll goes past the library's writers, so the parsed copy keeps the old text until the
    // refresh. That copy holds two entries for this section, Copies and Port, which is why Extra
    // finds no place afterwards.
    WriteAll(ini_, "[Print]\nCopies=3\nno equals here\nPort=LPT2\nExtra=9\n[Other]\nx=2\n");
    EXPECT_EQ(CFG_RefreshIniValues(CFG_PRINT), 1);
    CFG_IniGetString("print", "copies", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "3");
    CFG_IniGetString("print", "port", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "LPT2");
    CFG_IniGetString("print", "extra", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, ""); // beyond the cached entries
    CFG_IniGetString("other", "x", "", buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "1"); // other sections keep the copy
}

} // namespace
