// The Tools, Edit and measurement pages through the core's stub: records stored back with
// only the page's own bits changed, the Global page's propagation, the hotspot and symbol
// rules, and the measurement page with its snap settings dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/com.h"
// after the records it names
#include "option_pages_fixture.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

namespace {

using namespace optpagetest;

// Texts by number, handed to the stub library as its language. The tests pass these same words to
// Pick, so a page renamed here must be renamed in each test that opens it. The list sits at
// namespace scope, where its backing array lives as long as the list itself.
const std::initializer_list<std::pair<int, const char*>> kTexts = {
    {3772, "Options"}, {3775, "Edit"},    {3776, "View"},      {3777, "Tools"},     {377, "OK"},
    {636, "Global"},   {641, "Line"},     {628, "Arrow"},      {645, "Sketch"},     {644, "Polyline"},
    {627, "Arc"},      {639, "Pen"},      {629, "Box"},        {630, "Circle"},     {633, "Ellipse"},
    {643, "Polygon"},  {638, "Area"},     {648, "Text"},       {626, "Annotation"}, {632, "Dimension"},
    {646, "Symbol"},   {640, "Hotspot"},  {631, "CutCopy"},    {642, "Paste"},      {635, "Rubout"},
    {634, "Erase"},    {2248, "Measure"}, {963, "Red"},        {975, "Yellow"},     {1073, "Blue"},
    {1067, "Solid"},   {1033, "Cross"},   {1046, "Hatched"},   {681, "Transparent"}, {1084, "None"},
    {965, "BoxKind"},  {1071, "PolyKind"}, {970, "CircleKind"}, {1032, "EllipseKind"}, {1080, "SymbolKind"},
    {1050, "IconKind"}, {3790, "Hatch300"}};

class ToolPages : public OptionPages {
protected:
    // The base fixture is set up first, then the library starts with the numbers of the features
    // that are on. A test that needs one off calls Feature(id, 0) after this and before Run, as
    // the CutCopy test does with 1074.
    void SetUp() override {
        OptionPages::SetUp();
        StartLibrary(Language(kTexts), {1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1086, 1087, 1088, 1059, 1018, 1074});
    }
    // Opens the options on the page groups in the mask and plays the steps in order: 4 brings the
    // drawing tool pages, 16 Paste and CutCopy, 32 Measure. A Pick usually ends its step, and the
    // controls of the page it opens are used in the next one. The lambdas may capture locals by
    // reference, because the results are read only after Run returns.
    int32_t Run(uint32_t groups, std::vector<Step> steps) {
        return RunOptions(VXLPARAM(1), nullptr, groups, 0, std::move(steps));
    }
    // Gives the live record, so writing through the pointer sets up a test directly. The tests
    // fetch it again after Run instead of relying on a pointer taken before.
    CFG_ToolSettings* Tool() { return static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0)); }
    // A record whose words carry distinct patterns, so a stray write shows.
    void Patterned() {
        CFG_ToolSettings& t = *Tool();
        // The low three bits of each of these four style words hold 1, so a click that sets them
        // to 0 is a visible change: 0xA5A5A501 becomes 0xA5A5A500. The bits above are filler that
        // a save has to leave alone.
        t.line = {{MPL_UNIT_MM, 0.5}, 0xFF0000, 1, 0xA5A5A501u};
        t.arc = {{MPL_UNIT_MM, 0.25}, 0x00FF00, 2, 0x5A5A5A01u};
        t.sketch = {{MPL_UNIT_INCH, 0.125}, kNoColour(), 255, 0xC3C3C301u};
        t.polyline = {{MPL_UNIT_MM, 1.0}, 0x0000FF, 1, 0x3C3C3C01u};
        // The two-bit fields start at bits 11, 13 and 15. The word comes to 0xF0F19001, and a save
        // that loads the set switches as 1 turns it into 0xF0F08801.
        t.arrowStyle = 0xF0F09001u | (3u << 15);   // proportional 2, solid 0, dual 3
        // The low six bits are two three-bit head fields, and 0x9 puts 1 in both.
        t.arrowHeads = 0xABCDE000 | 0x9;
        t.arrowColour = 0x00FFFF;
        t.box = {{MPL_UNIT_MM, 0.5}, 0xFF0000, 0x00FF00, 1, 0x12345670u, 300, 0};
        t.pasteOperation = 0xDEAD0001;
        // The whole record is compared byte by byte later, so the bytes behind the terminator must
        // be known as well.
        std::memset(t.text.font, 0, sizeof t.text.font);
        std::strcpy(t.text.font, "Arial <Cyrillic>");
        t.text.charset = 204;
        t.text.height = {MPL_UNIT_INCH, 0.25};
        // Half the height, the same proportion the Text page writes when the height is edited.
        t.text.width = {MPL_UNIT_INCH, 0.125};
        t.text.style = 0x0F0F0000;
        t.text.fontAttributes = 0x60;
        std::memset(t.dimTextFont, 0, sizeof t.dimTextFont);
        std::strcpy(t.dimTextFont, "Arial <Greek>");
    }
    // Lies above 0xFFFFFF, outside the range of the 24-bit colours used elsewhere in the record.
    // Patterned can call it before its declaration because member function bodies see the whole
    // class.
    static uint32_t kNoColour() { return 0x8100000; }
};

// Replaces a field of count bits at shift and keeps the rest of the word. Bits(0xA5A5A501, 1, 3,
// 8) clears the mask 0x7F8, giving 0xA5A5A001, then sets bit 3, giving 0xA5A5A009.
uint32_t Bits(uint32_t word, uint32_t value, uint32_t shift, uint32_t count) {
    // count has to stay below 32, since shifting a 32-bit one by 32 is undefined.
    const uint32_t mask = ((1u << count) - 1u) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}

// Each case makes one change on one page, saves, and compares the entire record with a copy to
// which the same change was applied by hand. A page that writes a neighbour's bits fails even if
// its own field is right.
TEST_F(ToolPages, EachPageStoresOnlyItsOwnBits) {
    struct Case {
        const char* page;
        Step change;
        std::function<void(CFG_ToolSettings&)> expect;
    } cases[] = {
        {"Line", [](ow::HWND d) { Click(d, 1024); }, [](CFG_ToolSettings& t) { t.line.style = Bits(t.line.style, 0, 0, 3); }},
        {"Line", [](ow::HWND d) { Click(d, 1026); }, [](CFG_ToolSettings& t) { t.line.style = Bits(t.line.style, 1, 3, 8); }},
        {"Arc", [](ow::HWND d) { Click(d, 1083); }, [](CFG_ToolSettings& t) { t.arc.style = Bits(t.arc.style, 0, 0, 3); }},
        {"Sketch", [](ow::HWND d) { Click(d, 1061); }, [](CFG_ToolSettings& t) { t.sketch.style = Bits(t.sketch.style, 0, 0, 3); }},
        {"Polyline", [](ow::HWND d) { Click(d, 1072); },
         [](CFG_ToolSettings& t) { t.polyline.style = Bits(t.polyline.style, 0, 0, 3); }},
        // Solid heads: the three switches load as 1 when set, both head fields become 2.
        {"Arrow", [](ow::HWND d) { Click(d, 1050); },
         [](CFG_ToolSettings& t) {
             t.arrowStyle = Bits(t.arrowStyle, 1, 13, 2);
             // Both head fields go from 1 to 2, so the low six bits become 0x12 and the word
             // 0xABCDE012.
             t.arrowHeads = (t.arrowHeads & ~0x3Fu) | 2 | (2 << 3);
         }},
        {"Box", [](ow::HWND d) { Choose(d, 1097, 4); }, [](CFG_ToolSettings& t) { t.box.fill = Bits(t.box.fill, 4, 0, 4); }},
        {"Paste", [](ow::HWND d) { Click(d, 1516); },
         [](CFG_ToolSettings& t) { t.pasteOperation = Bits(t.pasteOperation, 0, 0, 3); }},
        // A text height of 1.5 inches writes a width of 0.75; the font name comes back as it was.
        {"Text", [](ow::HWND d) { SetText(d, 1160, "1.5"); },
         [](CFG_ToolSettings& t) {
             t.text.height.value = 1.5;
             t.text.width.value = 0.75;
         }},
    };
    for (const Case& c : cases) {
        Patterned();
        // Copied after Patterned, so fields that Patterned does not set carry the same leftovers
        // from the previous case on both sides.
        CFG_ToolSettings expected = *Tool();
        // Every save stores the arrow page too: its switches load as 1 when set, and its
        // hollow heads give 1 in both head fields.
        expected.arrowStyle = Bits(Bits(expected.arrowStyle, 1, 11, 2), 1, 15, 2);
        expected.arrowHeads = (expected.arrowHeads & ~0x3Fu) | 1 | (1 << 3);
        // Runs after the common arrow changes, because the Arrow case must overwrite the 1 they
        // put in the head fields with 2.
        c.expect(expected);
        // Both groups are opened for each case, since the table mixes the drawing tool pages with
        // Paste.
        Run(4 | 16, {[&](ow::HWND d) { Pick(d, c.page); },
                     [&](ow::HWND d) {
                         c.change(d);
                         Press(d, 1);
                     }});
        const CFG_ToolSettings& got = *Tool();
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << c.page;
        const auto* a = reinterpret_cast<const uint32_t*>(&got);
        const auto* b = reinterpret_cast<const uint32_t*>(&expected);
        // Names the words that differ, which memcmp cannot do. The index is printed before
        // std::hex takes effect, so it is decimal and the two values are hexadecimal.
        for (size_t w = 0; w < sizeof got / 4; ++w)
            if (a[w] != b[w]) ADD_FAILURE() << c.page << ": word " << w << " is " << std::hex << a[w] << ", not " << b[w];
        EXPECT_EQ(got.line.style, expected.line.style) << c.page;
        EXPECT_EQ(got.arrowStyle, expected.arrowStyle) << c.page;
        EXPECT_EQ(got.arrowHeads, expected.arrowHeads) << c.page;
        EXPECT_EQ(got.pasteOperation, expected.pasteOperation) << c.page;
        EXPECT_EQ(got.box.fill, expected.box.fill) << c.page;
        EXPECT_EQ(std::string(got.text.font), std::string(expected.text.font)) << c.page;
        EXPECT_EQ(got.text.charset, expected.text.charset) << c.page;
        // Compared with the literal, as no case edits the dimension font: its script suffix must
        // survive saves made from other pages.
        EXPECT_STREQ(got.dimTextFont, "Arial <Greek>") << c.page;
        EXPECT_DOUBLE_EQ(got.text.width.value, expected.text.width.value) << c.page;
        EXPECT_EQ(got.text.height.unit, expected.text.height.unit) << c.page;
        EXPECT_DOUBLE_EQ(got.text.height.value, expected.text.height.value) << c.page;
    }
}

TEST_F(ToolPages, TheTextPageShowsTheFaceAndItsRules) {
    Patterned();
    std::string face, script;
    // Each flag starts as the opposite of what is expected, so a step that never ran cannot pass.
    bool fillOn = false, fillOff = true, super = true, smallCaps = true;
    Run(4, {[](ow::HWND d) { Pick(d, "Text"); },
            [&](ow::HWND d) {
                face = Text(d, 1158);
                script = Text(d, 1171);
                fillOn = Enabled(d, 1518);
                // Ticking 1520 disables the fill control 1518, which was enabled before.
                SetCheck(d, 1520, true);
                fillOff = Enabled(d, 1518);
                SetCheck(d, 1521, true);
                // 1521 and 1522 exclude each other: ticking the second clears the first. The next
                // lines check the same for 1524 and 1523.
                SetCheck(d, 1522, true);
                super = IsChecked(d, 1521);
                SetCheck(d, 1524, true);
                SetCheck(d, 1523, true);
                smallCaps = IsChecked(d, 1524);
                Press(d, 2);
            }});
    EXPECT_EQ(face, "Arial");
    EXPECT_EQ(script, "Cyrillic");
    EXPECT_TRUE(fillOn);
    EXPECT_FALSE(fillOff);
    EXPECT_FALSE(super);
    EXPECT_FALSE(smallCaps);
}

TEST_F(ToolPages, HatchesOnlyForHatchedFills) {
    Patterned();
    std::vector<bool> enabled;
    Run(4, {[](ow::HWND d) { Pick(d, "Box"); },
            [&](ow::HWND d) {
                // Sampled three times: as loaded, with fill kind 4 and with kind 3. Going back to
                // 3 shows that the hatch control is disabled again and not merely enabled once.
                enabled.push_back(Enabled(d, 1106));
                Choose(d, 1097, 4);
                enabled.push_back(Enabled(d, 1106));
                Choose(d, 1097, 3);
                enabled.push_back(Enabled(d, 1106));
                Press(d, 2);
            }});
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
}

TEST_F(ToolPages, TheGlobalColourReachesLineAndBoxUntilALinePageChangesIt) {
    Patterned();
    // The start values differ from the expected ones, -1 for the two pages and 0 for the Global
    // page, whose expected answer is itself -1.
    intptr_t lineShows = -1, boxShows = -1, globalAfter = 0;
    Run(4, {[](ow::HWND d) { Pick(d, "Global"); },
            [](ow::HWND d) { Choose(d, 1001, 0xFFFF00); },
            [](ow::HWND d) { Pick(d, "Box"); },
            [&](ow::HWND d) {
                boxShows = Chosen(d, 1095);
                Pick(d, "Line");
            },
            [&](ow::HWND d) {
                lineShows = Chosen(d, 1015);
                // A colour of its own on the Line page ends the common colour, so the Global page
                // then reports -1, no choice.
                Choose(d, 1015, 0x00FF00);
                Pick(d, "Global");
            },
            [&](ow::HWND d) {
                globalAfter = Chosen(d, 1001);
                Press(d, 1);
            }});
    EXPECT_EQ(lineShows, 0xFFFF00);
    EXPECT_EQ(boxShows, 0xFFFF00);
    EXPECT_EQ(globalAfter, -1);
    EXPECT_EQ(Tool()->line.colour, 0x00FF00u);
    EXPECT_EQ(Tool()->box.lineColour, 0xFFFF00u);
    // The Arc and Text pages were never opened, so the global colour reaches the records without a
    // visit to each page.
    EXPECT_EQ(Tool()->arc.colour, 0xFFFF00u);
    EXPECT_EQ(Tool()->text.colour, 0xFFFF00u);
}

TEST_F(ToolPages, WithOnlyTextPagesTheGlobalPageShowsTheColourRowAlone) {
    for (int32_t id = 1024; id <= 1035; ++id) Feature(id, 0);
    // 1018 stays on. Its absence hides row 1010 in the fill feature test below, so here the row
    // must disappear for another reason: the pages left have no use for it.
    for (int32_t id : {1017, 1020, 1025}) Feature(id, 0);
    bool colour = false, width = true, fill = true;
    Run(4, {[](ow::HWND d) { Pick(d, "Global"); },
            [&](ow::HWND d) {
                colour = Visible(d, 1001);
                width = Visible(d, 1004);
                fill = Visible(d, 1010);
                Press(d, 2);
            }});
    EXPECT_TRUE(colour);
    EXPECT_FALSE(width);
    EXPECT_FALSE(fill);
}

TEST_F(ToolPages, HotspotKindsEnableTheirRowsAndTheIconStopsAtItsEnds) {
    Tool()->hotspotTool = 2;
    // One below the upper end, so the three spins up go 129, 130, 130, 130.
    Tool()->hotspotIconIndex = 129;
    bool symbol = false, area = true, icon = true;
    std::string top, bottom;
    Run(4, {[](ow::HWND d) { Pick(d, "Hotspot"); },
            [&](ow::HWND d) {
                symbol = Enabled(d, 1251) && Enabled(d, 1254);
                area = Enabled(d, 1235) || Enabled(d, 1232);
                icon = Enabled(d, 1248);
                // Under kind 2 the icon spinner is disabled, so kind 24 is chosen before spinning.
                Choose(d, 1229, 24);
                Spin(d, 1248, 1);
                Spin(d, 1248, 1);
                Spin(d, 1248, 1);
                top = Text(d, 1247);
                // More steps than the 129 needed to get from 130 to 1, so the surplus ones test
                // the lower stop.
                for (int i = 0; i < 140; ++i) Spin(d, 1248, -1);
                bottom = Text(d, 1247);
                Press(d, 1);
            }});
    EXPECT_TRUE(symbol);
    EXPECT_FALSE(area);
    EXPECT_FALSE(icon);
    EXPECT_EQ(top, "130");
    EXPECT_EQ(bottom, "1");
    EXPECT_EQ(Tool()->hotspotIconIndex, 1);
    EXPECT_EQ(Tool()->hotspotTool, 24);
}

TEST_F(ToolPages, ASymbolFileThatDoesNotLoadIsNeitherShownNorStored) {
    std::strcpy(Tool()->symbolFile, "");
    std::string symbolPage = "x";
    Run(4, {[](ow::HWND d) { Pick(d, "Hotspot"); },
            [](ow::HWND d) {
                SetText(d, 1251, (std::filesystem::temp_directory_path() / "no-such-symbols.sym").string());
                // Leaving the edit makes the page take up the name. Only then is the Symbol page
                // opened, to see whether the name was passed on.
                LeaveEdit(d, 1251);
                Pick(d, "Symbol");
            },
            [&](ow::HWND d) {
                symbolPage = Text(d, 1224);
                // Saves instead of cancelling: after a cancel the record would be unchanged anyway
                // and prove nothing.
                Press(d, 1);
            }});
    EXPECT_EQ(symbolPage, "");
    EXPECT_STREQ(Tool()->symbolFile, "");
}

TEST_F(ToolPages, CutAndCopyOffersItsBoxOnlyWithItsFeature) {
    Feature(1074, 0);
    bool enabled = true;
    Run(16, {[](ow::HWND d) { Pick(d, "CutCopy"); },
             [&](ow::HWND d) {
                 // The page can still be opened without the feature; only its box is disabled.
                 enabled = Enabled(d, 5169);
                 Press(d, 2);
             }});
    EXPECT_FALSE(enabled);
}

class Measurement : public ToolPages {
protected:
    CFG_MeasurementWindowSettings* Record() {
        return static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    }
    void SetShow(std::vector<int16_t> v) {
        CFG_MeasurementWindowSettings* m = Record();
        // The list calls take the address of an untyped pointer and may replace the array, so they
        // work on a local that is put back into the record before the items are written.
        void* a = m->show;
        if (LST_Count(a)) LST_DeleteItems(&a, sizeof(int16_t), 0, LST_Count(a));
        LST_InsertItems(&a, sizeof(int16_t), 0, int32_t(v.size()));
        m->show = static_cast<int16_t*>(a);
        for (size_t i = 0; i < v.size(); ++i) m->show[i] = v[i];
    }
    std::vector<int16_t> Show() {
        const CFG_MeasurementWindowSettings* m = Record();
        // The array does not carry its length in its type, so LST_Count supplies the end. The copy
        // lets the tests compare whole lists.
        return std::vector<int16_t>(m->show, m->show + LST_Count(m->show));
    }
    std::string Ini(const std::string& key) { return IniValue(ini_, "Measurement Window", key); }
};

TEST_F(Measurement, TheShowListRoundTripsAndKeepsNumbersWithoutABox) {
    SetShow({1, 3, 15, 12});
    bool one = false, three = false, four = true;
    Run(32, {[](ow::HWND d) { Pick(d, "Measure"); },
             [&](ow::HWND d) {
                 one = IsChecked(d, 2518);
                 three = IsChecked(d, 2505);
                 four = IsChecked(d, 2506);
                 SetCheck(d, 2505, false);
                 SetCheck(d, 2506, true);
                 Press(d, 1);
             }});
    EXPECT_TRUE(one && three);
    EXPECT_FALSE(four);
    // 3 was unticked and 4 ticked, while 12 and 15 were left alone and survive. The saved list is
    // ascending, although 15 stood before 12 in the input.
    EXPECT_EQ(Show(), (std::vector<int16_t>{1, 4, 12, 15}));
}

TEST_F(Measurement, SnapSettingsKeepOneKindAndHoldTheMarkerSize) {
    for (int32_t write : {0, 1}) {
        Feature(1013, uint32_t(write));
        Record()->snapOn = 1;
        bool endpoint = false;
        std::string low, high;
        Run(32, {[](ow::HWND d) { Pick(d, "Measure"); },
                 [](ow::HWND d) { Click(d, 9177); },
                 [&](ow::HWND s) {
                     // Tries to clear all the snap kinds. 9313 is cleared first and still ends up
                     // ticked, so at least one kind remains.
                     for (int32_t id : {9313, 9314, 9304, 9305, 9306, 9308}) SetCheck(s, id, false);
                     endpoint = IsChecked(s, 9313);
                     SetText(s, 9324, "0");
                     LeaveEdit(s, 9324);
                     low = Text(s, 9324);
                     SetText(s, 9324, "100");
                     // The limits apply on leaving the edit: 0 is raised to 1 and 100 lowered to
                     // 80.
                     LeaveEdit(s, 9324);
                     high = Text(s, 9324);
                     // Confirms the snap dialog only. The last step cancels the options dialog,
                     // yet the record keeps 80, so these settings are stored by their own dialog.
                     Press(s, 1);
                 },
                 [](ow::HWND d) { Press(d, 2); }});
        EXPECT_TRUE(endpoint);
        EXPECT_EQ(low, "1");
        EXPECT_EQ(high, "80");
        EXPECT_EQ(Record()->markerSize, 80);
        EXPECT_EQ(Record()->snapEndpoint, 1);
        EXPECT_EQ(Record()->snapMidpoint, 0);
        EXPECT_EQ(Ini("SnapTo Marker Size"), write ? "80" : "<none>") << write;
    }
}

} // namespace

namespace {

os::window::Rect RectOf(os::window::HWND d, int32_t id) {
    os::window::Rect r{};
    os::window::GetWindowRect(Item(d, id), &r);
    return r;
}

TEST_F(ToolPages, WithoutFillFeatureTheRowsBelowMoveIntoTheFillRows) {
    // The first run measures the Box page with the fill feature on. The second, with 1018 off,
    // must find the width row 1099 where 1092 was and the style row 1103 where 1097 was.
    os::window::Rect fill{}, kind{}, widthBefore{}, widthAfter{}, styleAfter{};
    Run(4, {[](ow::HWND d) { Pick(d, "Box"); },
            [&](ow::HWND d) {
                fill = RectOf(d, 1092);
                kind = RectOf(d, 1097);
                widthBefore = RectOf(d, 1099);
                Press(d, 2);
            }});
    Feature(1018, 0);
    bool fillShown = true, globalFill = true;
    Run(4, {[](ow::HWND d) { Pick(d, "Box"); },
            [&](ow::HWND d) {
                fillShown = Visible(d, 1092) || Visible(d, 1097);
                widthAfter = RectOf(d, 1099);
                styleAfter = RectOf(d, 1103);
                Pick(d, "Global");
            },
            [&](ow::HWND d) {
                globalFill = Visible(d, 1010) || Visible(d, 1013);
                Press(d, 2);
            }});
    EXPECT_FALSE(fillShown);
    EXPECT_FALSE(globalFill);
    EXPECT_EQ(widthAfter.top, fill.top);
    EXPECT_EQ(styleAfter.top, kind.top);
    EXPECT_EQ(widthAfter.left, widthBefore.left);
    // Guards against a trivial pass: the width row must really have moved up, and the check before
    // it shows that it moved only vertically.
    EXPECT_GT(widthBefore.top, widthAfter.top);
}

} // namespace

namespace {

// The script travels in the name: it comes back as it was, and the width is half the height.
TEST_F(ToolPages, TheDimensionPageWritesItsNameAndHalfItsHeightBack) {
    CFG_ToolSettings& t = *Tool();
    std::memset(t.dimTextFont, 0, sizeof t.dimTextFont);
    std::strcpy(t.dimTextFont, "Arial <Greek>");
    // Differs from the 0.5 typed below, so the stored height must come from the edit.
    t.dimTextHeight = {MPL_UNIT_INCH, 0.25};
    Run(4, {[](ow::HWND d) { Pick(d, "Dimension"); },
            [](ow::HWND d) {
                SetText(d, 1205, "0.5");
                Press(d, 1);
            }});
    EXPECT_STREQ(Tool()->dimTextFont, "Arial <Greek>");
    EXPECT_DOUBLE_EQ(Tool()->dimTextHeight.value, 0.5);
    EXPECT_DOUBLE_EQ(Tool()->dimTextWidth.value, 0.25);
}

// A face whose script suffix does not fit the field keeps the face alone.
TEST_F(ToolPages, AFaceTooLongForItsScriptIsStoredAlone) {
    CFG_ToolSettings& t = *Tool();
    // Charset 204 goes with the suffix " <Cyrillic>", as in Patterned. Those 11 characters would
    // bring the 76 of the face to 87, before the terminator.
    const std::string face(76, 'F');
    std::memset(t.text.font, 0, sizeof t.text.font);
    std::memcpy(t.text.font, face.data(), face.size());
    t.text.charset = 204;
    Run(4, {[](ow::HWND d) { Pick(d, "Text"); },
            [](ow::HWND d) {
                // Changes something other than the font, so the long name passes through a save
                // without being edited.
                SetCheck(d, 1517, true);
                Press(d, 1);
            }});
    // strnlen stops at the field's size, so a name that filled the field without a terminator
    // would not be read past its end.
    EXPECT_EQ(std::string(Tool()->text.font, strnlen(Tool()->text.font, sizeof Tool()->text.font)), face);
    EXPECT_EQ(Tool()->text.charset, 204);
}

} // namespace
