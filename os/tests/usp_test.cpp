// The complex-script module against its peers: glyphs and advances against hb-shape on the
// same face, soft breaks against ICU's line break iterator in Python, the module switch and
// the buffer counts.
#include <gtest/gtest.h>

#include "font_support.h"
#include "os/folders.h"
#include "os/module.h"
#include "os/profile.h"
#include "os/usp.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace os::usp;

// Decodes without os::text. The input must be well-formed UTF-8, because continuation bytes are
// taken as they come, with no check of their form or of the string's end.
std::u16string U16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = static_cast<uint8_t>(utf8[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the lead byte's payload: for three bytes the mask is 0x3F >> 2 = 0x0F, so E6 97 A5
        // starts from 6 and ends as U+65E5.
        if (n > 1) c &= 0x3F >> (n - 1);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            // What is left fits in 20 bits, ten for each surrogate.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Parallel lists: advances[k], in whole pixels, belongs to ids[k]. Both sides of the comparison
// fill them for the whole text.
struct Glyphs {
    std::vector<uint32_t> ids;
    std::vector<int32_t> advances;
};

// hb-shape's glyphs in font units, scaled as the module scales them.
Glyphs HbShape(const std::string& file, const std::string& text, double pxPerUnit) {
    Glyphs g;
    // With names and clusters switched off, an entry reads like "36+1401", or "36@10,0+1401" when
    // the glyph is shifted. The pattern captures the id and the advance and steps over the offset.
    std::string out = fonttest::RunProgram("/usr/bin/hb-shape", {"--no-glyph-names", "--no-clusters", file, text});
    std::regex item(R"((\d+)(?:@-?\d+,-?\d+)?\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), item); it != std::sregex_iterator(); ++it) {
        g.ids.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
        // Rounds to the nearest pixel, halves upward: 1401 units at 32 / 2048 pixels per unit are
        // 21.89, so 22.
        g.advances.push_back(static_cast<int32_t>(std::floor(std::stod((*it)[2]) * pxPerUnit + 0.5)));
    }
    return g;
}

// Items shaped and placed one by one, in the order the items come.
Glyphs Shape(os::gdi::HDC dc, const std::u16string& text, bool* retried = nullptr) {
    Glyphs g;
    // At worst each unit is an item of its own, and one more entry is needed for the closing one
    // that marks the end of the text.
    std::vector<ScriptItem> items(text.size() + 1);
    int n = 0;
    EXPECT_EQ(ScriptItemize(text.data(), int(text.size()), int(items.size()), nullptr, nullptr, items.data(), &n), S_OK);
    // One cache serves all items because they share the context's font. It must start at 0 and is
    // freed once, after the last item.
    ScriptCache cache = 0;
    for (int i = 0; i < n; ++i) {
        // An item has no length of its own: it ends where the next begins, and the last one ends
        // at the closing entry.
        const int at = items[i].charPos, len = items[i + 1].charPos - at;
        // Shaping can give more glyphs than characters, hence the spare room: 19 entries for one
        // unit. The buffer is not grown on E_OUTOFMEMORY; that result would fail the check below.
        // Clusters hold one entry per character.
        std::vector<uint16_t> glyphs(len * 3 + 16), clusters(len);
        std::vector<ScriptVisAttr> vis(glyphs.size());
        int count = 0;
        // A copy, since the retry below changes the script. Placing and measuring must then use
        // the same analysis the glyphs were shaped with.
        ScriptAnalysis a = items[i].a;
        int32_t hr = ScriptShape(dc, &cache, text.data() + at, len, int(glyphs.size()), &a, glyphs.data(),
                                 clusters.data(), vis.data(), &count);
        // The font has no rules for this script, so the item is shaped again as script 0, which
        // asks for none. The flag is only ever set here, so the caller must clear it first.
        if (hr == USP_E_SCRIPT_NOT_IN_FONT) {
            if (retried) *retried = true;
            a.script = 0;
            hr = ScriptShape(dc, &cache, text.data() + at, len, int(glyphs.size()), &a, glyphs.data(), clusters.data(),
                             vis.data(), &count);
        }
        EXPECT_EQ(hr, S_OK);
        std::vector<int32_t> adv(count);
        std::vector<GOffset> off(count);
        Abc abc;
        EXPECT_EQ(ScriptPlace(dc, &cache, glyphs.data(), count, vis.data(), &a, adv.data(), off.data(), &abc), S_OK);
        int64_t sum = 0;
        for (int k = 0; k < count; ++k) {
            g.ids.push_back(glyphs[k]);
            g.advances.push_back(adv[k]);
            sum += adv[k];
        }
        // The item's overall width must equal its glyphs' advances. The cast on the first term
        // makes the whole addition 64-bit.
        EXPECT_EQ(int64_t(abc.a) + abc.b + abc.c, sum);
        std::vector<int32_t> dx(len);
        // Carries the glyph advances back to the characters through the clusters. Single values
        // may differ from any one glyph's advance, but the total must not change.
        EXPECT_EQ(ScriptGetLogicalWidths(&a, len, count, adv.data(), clusters.data(), vis.data(), dx.data()), S_OK);
        int64_t logical = 0;
        for (int32_t w : dx) logical += w;
        EXPECT_EQ(logical, sum);
    }
    EXPECT_EQ(ScriptFreeCache(&cache), S_OK);
    return g;
}

TEST(Usp, GlyphsAndAdvancesEqualHarfBuzz) {
    fonttest::FixFolders();
    struct Case {
        const char* face;
        const char* text;
        // rtl is the direction expected of the first item; lacksScript says whether some item must
        // need the retry with script 0.
        bool rtl, lacksScript;
    };
    // Joined Arabic, Latin with kerning pairs and a combining mark, Devanagari that this face has
    // no rules for, and Japanese in two faces.
    const Case cases[] = {
        {"DejaVu Sans", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85", true, false},
        {"DejaVu Sans", "Hello, AVA Wo\xcc\x88rld", false, false},
        {"DejaVu Sans", "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", false, true},
        {"IPAGothic", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0\xe3\x80\x82", false, false},
        {"IPAPGothic", "\xe3\x81\x8b\xe3\x81\xaa\xe3\x82\xab\xe3\x83\x8a\xef\xbc\x81", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face + std::string(" ") + c.text);
        const int ppem = 32;
        // By the Windows convention a negative height sets the em size, not the cell height, so
        // the font has 32 pixels per em, the figure used below to scale hb-shape's units.
        fonttest::TextCanvas canvas(64, 64, 32, fonttest::Record(c.face, -ppem));
        std::string file;
        // Glyph ids mean something only within one font file, so hb-shape must be given the very
        // file that the canvas font resolved to.
        ASSERT_TRUE(os::font::GetFontFile(canvas.font, &file, nullptr, nullptr));
        fonttest::FtFace ft(file, ppem);
        ASSERT_NE(ft.face, nullptr);
        const std::u16string text = U16(c.text);
        std::vector<ScriptItem> items(text.size() + 1);
        int n = 0;
        ASSERT_EQ(ScriptItemize(text.data(), int(text.size()), int(items.size()), nullptr, nullptr, items.data(), &n), S_OK);
        EXPECT_EQ(items[0].a.rtl, c.rtl ? 1 : 0);
        bool retried = false;
        Glyphs ours = Shape(canvas.dc, text, &retried);
        EXPECT_EQ(retried, c.lacksScript);
        Glyphs peer = HbShape(file, c.text, double(ppem) / ft.face->units_per_EM);
        // Stops here if hb-shape gave nothing to read, so that a missing tool is not reported as a
        // difference in glyphs.
        ASSERT_FALSE(peer.ids.empty());
        // hb-shape takes the text as one run, while Shape joins its items in the order they come.
        // A new case must be one where both orders agree, which needs care with right-to-left text
        // of several items.
        EXPECT_EQ(ours.ids, peer.ids);
        EXPECT_EQ(ours.advances, peer.advances);
    }
}

TEST(Usp, SoftBreaksEqualIcuLineBreaks) {
    const std::string text = "Hello world, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0\xe3\x80\x82"
                             " state-of-the-art \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 (x) 12.50";
    // Prints the boundaries on one line, parted by spaces. ICU counts in UTF-16 units, so the
    // numbers can be compared directly with indexes into the attributes.
    const std::string script =
        "import icu,sys\n"
        "t=sys.argv[1]\n"
        "b=icu.BreakIterator.createLineInstance(icu.Locale.getRoot())\n"
        "b.setText(icu.UnicodeString(t))\n"
        "print(' '.join(str(x) for x in b))\n";
    std::string out = fonttest::RunProgram("/usr/bin/python3", {"-c", script, text});
    ASSERT_FALSE(out.empty()) << "python3-icu";
    std::vector<int> peer;
    // Cuts at spaces and the final newline: "6 13\n" gives 6 and 13. Empty pieces are skipped, so
    // stoi never gets an empty string.
    for (size_t i = 0; i < out.size();) {
        size_t j = out.find_first_of(" \n", i);
        if (j == std::string::npos) j = out.size();
        if (j > i) peer.push_back(std::stoi(out.substr(i, j - i)));
        i = j + 1;
    }
    const std::u16string u = U16(text);
    std::vector<ScriptLogAttr> attrs(u.size());
    ScriptAnalysis a;
    ASSERT_EQ(ScriptBreak(u.data(), int(u.size()), &a, attrs.data()), S_OK);
    std::vector<int> ours;
    // A soft break at i means that a line may break before character i, which is the same offset
    // ICU reports.
    for (size_t i = 0; i < attrs.size(); ++i)
        if (attrs[i].softBreak) ours.push_back(int(i));
    std::vector<int> inner;
    // ICU also reports the end of the text, which has no attribute entry. Our own list is not
    // filtered, so a soft break flagged on character 0 would fail the comparison.
    for (int b : peer)
        if (b > 0 && b < int(u.size())) inner.push_back(b);
    EXPECT_EQ(ours, inner);
    // Index 5 is the space after "Hello" and index 4 its last letter.
    EXPECT_TRUE(attrs[5].whiteSpace);
    EXPECT_FALSE(attrs[4].whiteSpace);
}

TEST(Usp, TheModuleSwitch) {
    ASSERT_TRUE(Available());
    os::Handle m = os::module::LoadLibrary("/windows/system32/usp10.dll");
    ASSERT_NE(m, 0u);
    for (const char* e : {"ScriptItemize", "ScriptShape", "ScriptPlace", "ScriptGetLogicalWidths", "ScriptBreak",
                          "ScriptFreeCache", "ScriptStringAnalyse", "ScriptString_pSize",
                          "ScriptStringGetLogicalWidths", "ScriptStringOut", "ScriptStringFree"})
        EXPECT_NE(os::module::GetProcAddress(m, e), nullptr) << e;
    os::module::FreeLibrary(m);
    SetAvailable(false);
    // Switched off, the module must look absent to a program that loads it by path, not merely
    // fail when called.
    EXPECT_EQ(os::module::LoadLibrary("/windows/system32/usp10.dll"), 0u);
    // The switch holds for the whole process, so it is turned on again for the rest of this test
    // and for those that follow.
    SetAvailable(true);
    m = os::module::LoadLibrary("/windows/system32/usp10.dll");
    EXPECT_NE(m, 0u);
    os::module::FreeLibrary(m);
}

// "os.ini" switches the module off with [Modules] usp10=0.
TEST(Usp, TheConfigurationSwitchesItOff) {
    vxtest::TempDir tmp;
    const std::string ini = tmp / "os.ini";
    ASSERT_TRUE(os::profile::WriteString(ini, "Modules", "usp10", "0"));
    const char* before = getenv("VX_OS_CONFIG");
    // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards that
    // pointer is used only to tell an unset variable from a set one.
    const std::string saved = before ? before : "";
    setenv("VX_OS_CONFIG", ini.c_str(), 1);
    // The variable is set first, so that the reload finds the new file. Available must then be
    // false even if an earlier test left the module on through SetAvailable.
    os::folders::Reload();
    FollowConfiguration();
    EXPECT_FALSE(Available());
    EXPECT_EQ(os::module::LoadLibrary("/windows/system32/usp10.dll"), 0u);
    ASSERT_TRUE(os::profile::WriteString(ini, "Modules", "usp10", "1"));
    const std::string other = tmp / "other.ini";
    setenv("VX_OS_CONFIG", other.c_str(), 1);   // no file: present
    os::folders::Reload();
    // FollowConfiguration is not called a second time: the reload alone must bring the module
    // back.
    EXPECT_TRUE(Available());
    // An unset variable is removed again rather than set to an empty string, which is a different
    // state.
    if (before) setenv("VX_OS_CONFIG", saved.c_str(), 1);
    else unsetenv("VX_OS_CONFIG");
    os::folders::Reload();
    // Leaves the module on for later tests, whatever the restored configuration says.
    SetAvailable(true);
}

TEST(Usp, BuffersAreNeverOverrun) {
    const std::u16string text = U16("abc \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 def \xe6\x97\xa5\xe6\x9c\xac");
    std::vector<ScriptItem> items(8);
    int n = -1;
    // A marker in the first entry beyond the limit of 2 passed below; it must survive the failing
    // call.
    items[2].charPos = 12345;
    EXPECT_EQ(ScriptItemize(text.data(), int(text.size()), 2, nullptr, nullptr, items.data(), &n), E_OUTOFMEMORY);
    EXPECT_EQ(items[2].charPos, 12345);
    // A limit of 1 is refused as an argument, not as a lack of room: even one item needs a second
    // entry to close it.
    EXPECT_EQ(ScriptItemize(text.data(), int(text.size()), 1, nullptr, nullptr, items.data(), &n), E_INVALIDARG);
    ASSERT_EQ(ScriptItemize(text.data(), int(text.size()), 8, nullptr, nullptr, items.data(), &n), S_OK);
    EXPECT_GE(n, 3);
    // The count leaves out the closing entry, so items[n] is valid and holds the text's length.
    EXPECT_EQ(items[n].charPos, int(text.size()));

    fonttest::TextCanvas canvas(64, 64, 32, fonttest::Record("DejaVu Sans", -20));
    ScriptCache cache = 0;
    // Four slots for the three glyphs of "abc", filled with a value that shows whether a call
    // wrote past its limit.
    std::vector<uint16_t> glyphs(4, 0xBEEF), clusters(3);
    std::vector<ScriptVisAttr> vis(4);
    int count = -1;
    ScriptAnalysis a = items[0].a;
    // Room for two glyphs where three are needed: the third slot must keep its marker and count
    // must go from -1 to 0.
    EXPECT_EQ(ScriptShape(canvas.dc, &cache, text.data(), 3, 2, &a, glyphs.data(), clusters.data(), vis.data(), &count),
              E_OUTOFMEMORY);
    EXPECT_EQ(glyphs[2], 0xBEEF);
    EXPECT_EQ(count, 0);
    // A cache that was never filled cannot shape without a context.
    ScriptCache empty = 0;
    EXPECT_EQ(ScriptShape(0, &empty, text.data(), 3, 4, &a, glyphs.data(), clusters.data(), vis.data(), &count),
              E_PENDING);
    // Uses the cache from the failed call again, which must not have spoiled it.
    ASSERT_EQ(ScriptShape(canvas.dc, &cache, text.data(), 3, 4, &a, glyphs.data(), clusters.data(), vis.data(), &count),
              S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(glyphs[3], 0xBEEF);
    // A filled cache serves alone.
    EXPECT_EQ(ScriptShape(0, &cache, text.data(), 3, 4, &a, glyphs.data(), clusters.data(), vis.data(), &count), S_OK);
    EXPECT_EQ(ScriptFreeCache(&cache), S_OK);
    EXPECT_EQ(cache, 0u);
    // The second cache is never freed, so a count of zero also shows that the E_PENDING call left
    // nothing allocated.
    EXPECT_EQ(LiveObjects(), 0);
}

TEST(Usp, AnalysedStringsMeasureAndDrawAsTheFontDoes) {
    // Two equal canvases: one is drawn through the analysed string, the other by the plain font
    // calls, so that their pixels can be compared.
    fonttest::TextCanvas ours(400, 40, 32, fonttest::Record("Liberation Serif", -24));
    fonttest::TextCanvas peer(400, 40, 32, fonttest::Record("Liberation Serif", -24));
    const std::u16string text = u"Measured text, drawn whole.";
    ScriptStringAnalysis ssa = 0;
    // The -1 in place of a character set marks the text as Unicode.
    ASSERT_EQ(ScriptStringAnalyse(ours.dc, text.data(), int(text.size()), 0, -1, SSA_GLYPHS | SSA_FALLBACK, 0, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &ssa),
              S_OK);
    os::gdi::Size want;
    ASSERT_TRUE(os::font::GetTextExtentPoint32W(peer.dc, text.data(), int(text.size()), &want));
    // The size is reached through the analysis, so it is read while that is still alive.
    const os::gdi::Size* size = ScriptString_pSize(ssa);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->cx, want.cx);
    std::vector<int32_t> dx(text.size());
    ASSERT_EQ(ScriptStringGetLogicalWidths(ssa, dx.data()), S_OK);
    int64_t sum = 0;
    for (int32_t w : dx) sum += w;
    EXPECT_EQ(sum, want.cx);
    ASSERT_EQ(ScriptStringOut(ssa, 5, 30, 0, nullptr, 0, 0, false), S_OK);
    ASSERT_TRUE(os::font::ExtTextOutW(peer.dc, 5, 30, 0, nullptr, text.data(), uint32_t(text.size()), nullptr));
    // Equal widths could hide a shifted or different glyph; comparing all the pixels does not.
    EXPECT_EQ(ours.Bits(), peer.Bits());
    EXPECT_EQ(ScriptStringFree(&ssa), S_OK);
    // A second free and a size query must be refused, not act on the released analysis.
    EXPECT_EQ(ScriptStringFree(&ssa), E_INVALIDARG);
    EXPECT_EQ(ScriptString_pSize(ssa), nullptr);
    EXPECT_EQ(LiveObjects(), 0);
}

} // namespace
