/*
 * These tests check the conversion between Windows character sets, code pages and UTF-16, the
 * splitting of text into runs for fonts without Unicode, and the choice of interface fonts by
 * language. Each test calls the SEL_, UNICODE_ or vx::selfnt functions directly and compares
 * results and buffers with literal bytes. Buffers are often made too small on purpose, so the
 * expected counts also fix where a cut falls. The last test replaces the process-wide language
 * services with its own and has to put the old ones back before it ends.
 */
#include <gtest/gtest.h>

#include "vx/sel_cp.h"

#include "../sel_font_charsets.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// An owned copy of one run, so the library's list can be freed before anything is compared. The
// defaulted comparison covers page, bytes and font together.
struct CpRun {
    uint16_t codePage;
    std::string bytes;
    std::string font;
    bool operator==(const CpRun&) const = default;
};

// Turns the library's list into values and frees it. A null list, as empty text gives, becomes an
// empty vector. The text is copied up to its first NUL.
std::vector<CpRun> Split(const std::u16string& text) {
    std::vector<CpRun> out;
    UNICODE_CodepageMultiString* list = UNICODE_StringToCodepageMultiString(text.c_str(), 0);
    if (!list) return out;
    for (uint16_t i = 0; i < list->count; ++i) {
        const UNICODE_CodepageRun& r = list->runs[i];
        // A run without a special font has a null fontName, which would be undefined behaviour in
        // a std::string, so it becomes "".
        out.push_back({r.codePage, r.text, r.fontName ? r.fontName : ""});
    }
    UNICODE_FreeCodepageMultiString(list);
    return out;
}

// Lets gtest print a run when a comparison fails. Bytes go through unsigned char so that 0xC1
// prints as c1 and not as a negative int, and std::dec is set back after each one so later page
// numbers stay decimal.
std::ostream& operator<<(std::ostream& o, const CpRun& r) {
    o << "{" << r.codePage << ",";
    for (unsigned char c : r.bytes) o << std::hex << int(c) << " " << std::dec;
    return o << r.font << "}";
}

} // namespace

TEST(CharacterSets, CodePagesOfCharacterSetsAndBack) {
    const uint32_t pairs[][2] = {{2, 42},     {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                                 {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                                 {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
    for (auto& p : pairs) {
        EXPECT_EQ(SEL_XlatCharsetToCodepage(p[0]), p[1]);
        // The extra bits lie above the low byte: 204 | 0x1200 is 0x12CC, whose low byte 0xCC is
        // 204 again.
        EXPECT_EQ(SEL_XlatCharsetToCodepage(p[0] | 0x1200), p[1]) << "only the low byte counts";
        EXPECT_EQ(SEL_XlatCodepageToCharset(p[1]), p[0]);
    }
    EXPECT_EQ(SEL_XlatCharsetToCodepage(0), 1252u);
    // Character sets 0 and 77 both give 1252, and in the other direction 1252 and 437 both give 0,
    // so these values don't survive a round trip as the pairs above do.
    EXPECT_EQ(SEL_XlatCharsetToCodepage(77), 1252u);
    EXPECT_EQ(SEL_XlatCodepageToCharset(1252), 0u);
    EXPECT_EQ(SEL_XlatCodepageToCharset(437), 0u);
    EXPECT_EQ(SEL_QueryOSCharset(), 0u);
    EXPECT_EQ(SEL_QueryOSCodepage(), 1252u);
}

TEST(CharacterSets, WideAndAnsiConversionsStayInTheirBuffers) {
    VXWCHAR w[16];
    // The line end at the tail is dropped: four bytes go in, two characters come out.
    EXPECT_EQ(SEL_ToWideString(1252, "ab\r\n", 4, w, 16), 2);
    EXPECT_EQ(std::u16string(w), u"ab");
    // A destination of 4 holds three characters and the NUL, and the result counts the characters
    // without the NUL.
    EXPECT_EQ(SEL_ToWideString(1252, "abcdef", -1, w, 4), 3);
    EXPECT_EQ(std::u16string(w), u"abc");
    EXPECT_EQ(SEL_ToWideString(42, "\x80", 1, w, 4), 1);   // symbol text reads as 1252
    EXPECT_EQ(w[0], 0x20AC);
    EXPECT_EQ(SEL_ToWideString(1251, "\xC0\xE1", 2, w, 4), 2);
    EXPECT_EQ(std::u16string(w), u"\x0410\x0431");
    // The marker shows that a destination of one element still gets its NUL although no character
    // fits.
    w[0] = 'x';
    EXPECT_EQ(SEL_ToWideString(1252, "abc", 3, w, 1), 0);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(SEL_ToWideString(1252, nullptr, 3, w, 4), 0);
    EXPECT_EQ(SEL_ToWideString(1252, "abc", 3, nullptr, 4), 0);

    char a[16];
    // A private-use character of a symbol font gives its low byte, U+F0A3 to 0xA3. The literal is
    // split because "A" would otherwise be read as a further hex digit.
    EXPECT_EQ(SEL_ToAnsiString(42, u"\xF0A3" "A", 2, a, 16), 2);
    EXPECT_STREQ(a, "\xA3" "A");
    // Each kana takes two bytes in 932. Both with the NUL need 5 bytes and there are 4, so the
    // second is left out whole instead of leaving half a character behind.
    EXPECT_EQ(SEL_ToAnsiString(932, u"\x3042\x3044", 2, a, 4), 2);   // the second would be cut
    EXPECT_STREQ(a, "\x82\xA0");
    EXPECT_EQ(SEL_ToAnsiString(1252, u"\x4E00z", -1, a, 16), 2);
    EXPECT_STREQ(a, "?z");

    // In place: the buffer holds length + 1 wide characters.
    alignas(2) char buf[64] = "\xC1\xE2\xE3";
    // Three bytes grow to (3 + 1) * 2 = 8 bytes in the same array, well within 64. The array is
    // aligned to 2 because it is then read as 16-bit characters.
    VXWCHAR* wide = SEL_ToWideStringInPlace(1251, buf);
    EXPECT_EQ(std::u16string(wide), u"\x0411\x0432\x0433");
    EXPECT_STREQ(SEL_ToAnsiStringInPlace(1251, buf), "\xC1\xE2\xE3");
    EXPECT_EQ(SEL_ToWideStringInPlace(1251, nullptr), nullptr);

    // Lists: each string with its NUL, one more at the end, never past the destination.
    VXWCHAR wl[16];
    // The result counts strings, not characters. "ab" and "cd" take 3 elements each, and the NUL
    // that ends the list is element 6.
    EXPECT_EQ(SEL_ToWideStringTable(1252, "ab\0cd\0\0", wl, 16), 2);
    EXPECT_EQ(std::u16string(wl, 6), std::u16string(u"ab\0cd\0", 6));
    EXPECT_EQ(wl[6], 0);
    // "abcd" with its NUL takes 5 of the 7 elements. "efgh" would need 5 more, so it is dropped
    // whole and the list ends at element 5.
    EXPECT_EQ(SEL_ToWideStringTable(1252, "abcd\0efgh\0\0", wl, 7), 1);
    EXPECT_EQ(std::u16string(wl, 6), std::u16string(u"abcd\0\0", 6));
    char al[8];
    memset(al, 'X', sizeof al);
    // "abc", its NUL and the list's NUL take 5 of the 6 bytes and "def" doesn't fit. The expected
    // result is 0 although the first string is in the buffer, unlike the wide call above, which
    // counts it.
    EXPECT_EQ(SEL_ToAnsiStringTable(1252, u"abc\0def\0", al, 6), 0);
    EXPECT_EQ(std::string(al, 5), std::string("abc\0\0", 5));
    // The fill byte just after the list's end has to survive, which shows that nothing is written
    // beyond it.
    EXPECT_EQ(al[5], 'X');
}

TEST(CharacterSets, RunsForAnsiOnlyFonts) {
    // A run goes on as long as its page has the next character. In the first case "B" stays in the
    // 1251 run that U+0411 opened, since 1251 has it too, and there is no return to 1252.
    struct Case {
        std::u16string text;
        std::vector<CpRun> want;
    } cases[] = {
        {u"A\x0411" "B", {{1252, "A", ""}, {1251, "\xC1" "B", ""}}},
        {u"\x015Eu", {{1254, "\xDE" "u", ""}}},
        {u"\x2264", {{42, "\xA3", "Symbol"}}},
        {u"x\x263Ay", {{1252, "x", ""}, {42, "\x4A", "Wingdings"}, {1252, "y", ""}}},
        {u"\x03B1\x03B2 1", {{1253, "\xE1\xE2 1", ""}}},
        {u"\x05D0 \x2116", {{1255, "\xE0 ", ""}, {1251, "\xB9", ""}}},
        {u"\x20AC\x2013\x201C\x201D\x2026 \x2500\x2502\x253C\x3000", {{1252, "\x80\x96\x93\x94\x85 -\xA6+ ", ""}}},
        {u"\x0141\xF3" "d\x017A", {{1257, "\xD9\xF3" "d", ""}, {1252, "z", ""}}},
        {u"\x0150z", {{1250, "\xD5z", ""}}},
        // A character of U+2000 to U+2FFF that no font has gives its low byte.
        {u"a\x2100" "b", {{1252, "a", ""}, {1252, "\x00" "b", ""}}},
        // The Turkish run stops at the letters Windows-1254 lacks.
        {u"\x011F\xE7\xF0", {{1254, "\xF0\xE7", ""}, {1252, "\xF0", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.want);
    // Empty text gives a null pointer and not a list of zero runs, so callers have to test the
    // pointer before reading count.
    EXPECT_EQ(UNICODE_StringToCodepageMultiString(u"", 0), nullptr);
    EXPECT_EQ(Split(u"abc").size(), 1u);
    // The second argument limits the characters taken: 2 of "abcdef" gives "ab". The 0 used
    // elsewhere takes the whole string.
    UNICODE_CodepageMultiString* l = UNICODE_StringToCodepageMultiString(u"abcdef", 2);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->runs[0].text, "ab");
    UNICODE_FreeCodepageMultiString(l);
    UNICODE_FreeCodepageMultiString(nullptr);
    // Many runs: the list grows past its steps of four.
    std::u16string many;
    for (int i = 0; i < 50; ++i) many += u"a\x0411";
    // A hundred characters give just two runs: the first "a" in 1252, then everything from the
    // first U+0411 on in 1251, which also has "a".
    EXPECT_EQ(Split(many).size(), 2u);
    many.clear();
    for (int i = 0; i < 50; ++i) many += u"\x2264";
    // Symbol characters aren't joined, so each of the 50 opens a run of its own. This is the case
    // that makes the list grow.
    EXPECT_EQ(Split(many).size(), 50u);
}

TEST(CharacterSets, SymbolFonts) {
    char b[8];
    uint32_t cp = 0;
    char font[UNICODE_FONTNAME_SIZE];
    EXPECT_EQ(UNICODE_StringConvertToASymbolString(u"\x2264", 1, b, &cp, font), 1);
    EXPECT_EQ(cp, 42u);
    EXPECT_STREQ(font, "Symbol");
    EXPECT_STREQ(b, "\xA3");
    // The first and last pairs of each table are found.
    EXPECT_EQ(UNICODE_StringConvertToASymbolString(u" \x2666\x03B1", 3, b, &cp, font), 3);
    EXPECT_STREQ(b, "\x20\xA8\x61");
    EXPECT_EQ(UNICODE_StringConvertToASymbolString(u"\x2196\x263A", 2, b, &cp, font), 2);
    EXPECT_STREQ(font, "Wingdings");
    EXPECT_STREQ(b, "\xEB\x4A");
    // U+2264 is found in Symbol and U+263A in Wingdings. The whole string has to fit one font, so
    // the mixed text gives 0.
    EXPECT_EQ(UNICODE_StringConvertToASymbolString(u"\x2264\x263A", 2, b, &cp, font), 0);
    EXPECT_EQ(UNICODE_CharDetermineSymbolFont(0x25A0, b, &cp, font), 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x6E);
    // Symbol does have U+03B1, as the string conversion above shows, but the call for single
    // characters takes a narrower range. U+2100 below is within the range and fails because
    // neither font has it.
    EXPECT_EQ(UNICODE_CharDetermineSymbolFont(0x03B1, b, &cp, font), 0);   // outside U+2000..2FFF
    EXPECT_EQ(UNICODE_CharDetermineSymbolFont(0x2100, b, &cp, font), 0);
}

TEST(CharacterSets, BestCodePage) {
    // The preferred page matters where several pages hold the text: U+4E2D U+6587 gives 936 or 950
    // as preferred, and 936 when the preference is 1252.
    struct Case {
        std::u16string text;
        uint32_t preferred;
        uint32_t want;
    } cases[] = {
        {u"\xD55C\xAE00", 1252, 949},
        {u"\x4E2D\x6587", 936, 936},
        {u"\x4E2D\x6587", 950, 950},
        {u"\x4E2D\x6587", 1252, 936},
        {u"\x4E2D\x3042", 936, 932},     // kana decides at once
        {u"abc\x03B1", 1252, 1253},
        {u"\x0411\x05D0", 1252, 1255},   // the last one seen wins
        {u"\x0627", 1252, 1256},
        {u"\x4E2D\x0411", 936, 936},     // after a Far-East character scripts no longer count
        {u"\x20AC", 1252, 1252},
        // No code page has the whole text: the most bytes wins, the earlier on a tie.
        {u"\x4E2D\x0E01", 1252, 936},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UNICODE_StringDetermineCodepage(c.text.c_str(), static_cast<int32_t>(c.text.size()), c.preferred),
                  c.want)
            << c.preferred;
    // With length 0 nothing is examined and the preferred page comes back as given. With -1 the
    // plain "x" gives 1252 even though 949 is preferred.
    EXPECT_EQ(UNICODE_StringDetermineCodepage(u"x", 0, 949), 949u);
    EXPECT_EQ(UNICODE_StringDetermineCodepage(u"x", -1, 949), 1252u);
}

namespace {
// The services installed by the test below read these at every call, so a new language or platform
// takes effect without installing the services again.
int32_t g_charset = 0;
const char* g_english = "English";
int32_t g_platform = 6;
}  // namespace

TEST(CharacterSets, LanguageFontsStayWithTheEngineWindows) {
    // `saved` receives the services in force before the test, and the last line of the test
    // installs them again for whatever runs later in the process.
    vx::selfnt::CharsetServices h, saved;
    h.languageCharset = [] { return g_charset; };
    h.languageEnglishName = [] { return g_english; };
    h.platformNumber = [] { return g_platform; };
    vx::selfnt::SetCharsetServices(h, &saved);
    vx::selfnt::SetUnicodeFaceName("Arial Unicode MS");

    g_charset = 204;
    g_english = "Russian";
    g_platform = 3;   // older platforms keep their fonts
    // Character set and code page follow the language on the old platform too. Just the fonts stay
    // as they were.
    SEL_UpdateUIUnicodeFont();
    EXPECT_EQ(SEL_QueryUICharset(), 204u);
    EXPECT_EQ(SEL_QueryUICodepage(), 1251u);
    EXPECT_FALSE(vx::selfnt::UIFontsChanged());

    g_platform = 6;
    // Nothing but the platform number differs from the call before, so the font change checked
    // next comes from that alone.
    SEL_UpdateUIUnicodeFont();
    ASSERT_TRUE(vx::selfnt::UIFontsChanged());
    EXPECT_EQ(vx::selfnt::CurrentUIFonts().menu.charset, 204);
    EXPECT_STREQ(vx::selfnt::CurrentUIFonts().message.face, "Arial Unicode MS");
    SEL_RestoreOSFont();
    EXPECT_FALSE(vx::selfnt::UIFontsChanged());

    // Character set 238 moves the code page to 1250, yet the fonts stay, because the language is
    // still a form of English.
    g_charset = 238;
    g_english = "English (Central European)";
    SEL_UpdateUIUnicodeFont();
    EXPECT_EQ(SEL_QueryUICodepage(), 1250u);
    EXPECT_FALSE(vx::selfnt::UIFontsChanged());

    // Plain English is applied while the test's services are still installed, so the Central
    // European state isn't left behind for later tests.
    g_charset = 0;
    g_english = "English";
    SEL_UpdateUIUnicodeFont();
    vx::selfnt::SetCharsetServices(saved);
}
