// Font definitions and labels: SD/AD/SS/SA, LB's pieces and pen, the Kanji conversion and LO.
#include <gtest/gtest.h>

#include "hpgl_memory.h"
#include "hpglfont.h"
#include "hpgllabel.h"
#include "os/folders.h"
#include "vx/eel.h"
#include "vx/fnt.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Label {
    std::string text;
    EEL_POINT anchor;
    EEL_TextParms parms;
};

std::vector<Label> Labels(const HpglParsed& p) {
    std::vector<Label> out;
    for (EEL_OBJECT* e : p.Elements())
        if (EGF_GetObjectClass(e) == EEL_CLASS_TEXT) out.push_back({e->u.text.text ? e->u.text.text : "", e->u.text.anchor, e->u.text.parms});
    return out;
}

// The advance of a text under these attributes, as the font library measures it at the
// plotter map's 1,016 units an inch.
int32_t Advance(EEL_TextParms parms, uint32_t origin, const std::string& text) {
    parms.textFlags = origin;  // the label attributes, before the element's own bits
    FontSpec spec{};
    EGF_SetupSelAttr(&parms, nullptr, HpglPlotterMap(), nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    EXPECT_NE(font, nullptr);
    float width = 0;
    if (font) {
        EXPECT_EQ(FNT_FontGetStringWidth(font, text.data(), int32_t(text.size()), parms.charset, &width), 0);
        FNT_FontDestroy(font);
    }
    EXPECT_GT(width, 0.0f) << text;
    return int32_t(std::trunc(1016.0 * width / 1440 * 4096));
}

TEST(HpglFont, DefinitionsAndSelectionSetTheLabelFont) {
    struct Row {
        const char* plot;
        const char* font;
        int32_t widthFlag, italic, alternate, standardSet, alternateSet;
    } rows[] = {
        {"SD1,21;", "HPGL Standard Fixed", 1, 0, 0, 0, 0},
        {"SD1,277,2,1;", "HPGL Standard Variable", 1, 0, 0, 0, 0},
        {"SD1,101;", "HPGL Kanji", 0x80, 0, 0, 3, 0},
        {"SD1,39;", "HPGL German ISO 21", 1, 0, 0, 2, 0},
        {"SD1,5;", "HPGL RomanExtensions", 1, 0, 0, 5, 0},
        {"SD2,1;", "HPGL Standard Variable", 0, 0, 0, 0, 0},  // no set given: the flag stays
        {"SD2,1;SS;", "HPGL Standard Fixed", 1, 0, 0, 0, 0},  // SS looks only at the character set
        {"AD1,101;SA;", "HPGL Kanji", 0x80, 0, 1, 0, 3},
        {"AD1,39,2,1;", "HPGL Standard Fixed", 1, 0, 0, 0, 2},  // AD leaves the font name
        {"AD1,39;SA;SS;", "HPGL Standard Fixed", 1, 0, 0, 0, 2},
        {"SD5,1;SS;", "HPGL Standard Fixed", 1, 0x80, 0, 0, 0},
        {"SD5,1;SS;SD5,0;SS;", "HPGL Standard Fixed", 1, 0, 0, 0, 0},
        {"SD9,7,1,39;", "HPGL German ISO 21", 1, 0, 0, 2, 0},  // kind 9's value is dropped
        {"SD1,39;SD;", "HPGL German ISO 21", 1, 0, 0, 0, 0},   // defaults; the name stays
        {"SD1,39,2;", "HPGL German ISO 21", 1, 0, 0, 2, 0},    // a kind without its value ends it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.plot);
        const HpglPageState s = HpglParseBytes(std::string("IN;") + r.plot, true).state;
        EXPECT_STREQ(s.FontName, r.font);
        EXPECT_EQ(s.TextWidthFlag, r.widthFlag);
        EXPECT_EQ(int32_t(s.LabelFlags & 0x80u), r.italic);
        EXPECT_EQ(s.Mode.AlternateFontInUse, r.alternate);
        EXPECT_EQ(s.StandardFont.CharsetIndex, r.standardSet);
        EXPECT_EQ(s.AlternateFont.CharsetIndex, r.alternateSet);
    }
    const HpglPageState d = HpglParseBytes("IN;SD3,12,4,20,5,1,6,9999,7,48;AD4,7;", true).state;
    EXPECT_EQ(d.StandardFont.Pitch, 12.0f);
    EXPECT_EQ(d.StandardFont.Height, 20.0f);
    EXPECT_EQ(d.StandardFont.Posture, 1);
    EXPECT_EQ(d.StandardFont.StrokeWeight, 9999);
    EXPECT_EQ(d.StandardFont.Typeface, 48);
    EXPECT_EQ(d.AlternateFont.Pitch, 9.0f);  // AD's defaults
    EXPECT_EQ(d.AlternateFont.Height, 7.0f);
    EXPECT_EQ(d.AlternateFont.Typeface, 48);
}

TEST(HpglLabel, PiecesPenAndFonts) {
    void* map = HpglPlotterMap();
    ASSERT_NE(map, nullptr);
    // One label: one element at the pen, which moves by the measured width.
    HpglParsed one("IN;SP1;PA100,200;LBABC\003", map);
    ASSERT_EQ(one.Kinds(), "T");
    std::vector<Label> l = Labels(one);
    EXPECT_EQ(l[0].text, "ABC");
    EXPECT_EQ(l[0].anchor.x, 100 * U);
    EXPECT_EQ(l[0].anchor.y, -200 * U);
    EXPECT_STREQ(l[0].parms.fontName, "HPGL Standard Fixed");
    EXPECT_EQ(l[0].parms.textFlags & (3u << 19), 1u << 19);
    EXPECT_EQ(l[0].parms.penNumber, 1);
    EXPECT_EQ(one.o.state.PenX, 100 * U + Advance(l[0].parms, one.o.state.LabelOrigin, "ABC"));
    EXPECT_EQ(one.o.state.PenY, 200 * U);
    EXPECT_EQ(one.o.state.PageHasContent, 1);
    // The face names' targets are not shipped: the fallback face draws, and is it fixed pitch?
    std::printf("\"HPGL Standard Fixed\" draws in the fallback face: \"iiii\" %d units, \"MMMM\" %d units\n",
                Advance(l[0].parms, one.o.state.LabelOrigin, "iiii"), Advance(l[0].parms, one.o.state.LabelOrigin, "MMMM"));
    const EEL_MER& mer = one.Elements()[0]->u.text.mer;
    EXPECT_LT(mer.x1, mer.x2);

    // CR LF: two elements, the second where the first ended; the pen goes back to the start.
    HpglParsed cr("IN;SP1;PA100,200;LBAB\r\nCD\003", map);
    ASSERT_EQ(cr.Kinds(), "TT");
    l = Labels(cr);
    EXPECT_EQ(l[0].text, "AB");
    EXPECT_EQ(l[1].text, "CD");
    EXPECT_EQ(l[1].anchor.x, 100 * U + Advance(l[0].parms, cr.o.state.LabelOrigin, "AB"));
    EXPECT_EQ(cr.o.state.PenX, 100 * U);
    EXPECT_EQ(cr.o.state.PenY, 200 * U);

    // SO and SI switch to the alternate font and back for the rest of the label.
    HpglParsed shift("IN;SP1;AD1,39;LBa\016b\017c\003", map);
    ASSERT_EQ(shift.Kinds(), "TTT");
    l = Labels(shift);
    EXPECT_STREQ(l[0].parms.fontName, "HPGL Standard Fixed");
    EXPECT_STREQ(l[1].parms.fontName, "HPGL German ISO 21");
    EXPECT_STREQ(l[2].parms.fontName, "HPGL Standard Fixed");
    EXPECT_EQ(shift.o.state.Mode.AlternateFontInUse, 0);

    // Stroke weight 9999 with typeface 48: the pen's weight draws the strokes.
    HpglParsed stroke("IN;SP1;PW0.4;SD6,9999,7,48;LBx\003", map);
    l = Labels(stroke);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].parms.outlineWidth.unit, 3u);
    EXPECT_DOUBLE_EQ(l[0].parms.outlineWidth.value, stroke.o.state.PenTable[1].Weight.Value * 0.0625);

    // Counting pages: no element and the pen stays, but the page has content.
    const HpglParseOutcome scan = HpglParseBytes("IN;PA100,200;LBAB\r\nCD\003", false, nullptr, nullptr, map);
    EXPECT_EQ(scan.state.PenX, 100 * U);
    EXPECT_EQ(scan.state.PageHasContent, 1);
}

// On a page that a raster block opened, RO turns the labels after it by quarter turns; on
// any other page the rotation leaves their angle alone.
TEST(HpglLabel, RotationTurnsLabelsOnARasterOpenedPage) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    void* map = HpglPlotterMap();
    ASSERT_NE(map, nullptr);
    const std::string e = "\x1b";
    const std::string raster = e + "%1A" + e + "*r8S" + e + "*r1A" + e + "*b1W\xF0" + e + "*rC" + e + "%0B";
    for (int rotation : {90, 180, 270, 45}) {
        const std::string label = "RO" + std::to_string(rotation) + ";PA100,200;LBAB\003";
        HpglParsed plain("IN;SP1;" + label, map);
        HpglParsed opened("IN;SP1;" + raster + label, map);
        const std::vector<Label> a = Labels(plain), b = Labels(opened);
        ASSERT_EQ(a.size(), 1u) << rotation;
        ASSERT_EQ(b.size(), 1u) << rotation;
        const int32_t turn = rotation % 90 == 0 ? rotation * 10 : 0;
        EXPECT_EQ(b[0].parms.angle, a[0].parms.angle + turn) << rotation;
        EXPECT_EQ(opened.o.state.RasterOpenedPage, 1) << rotation;
        EXPECT_EQ(plain.o.state.RotateVectors, 0) << rotation;
    }
}

TEST(HpglLabel, TerminatorsControlsAndTheLimit) {
    void* map = HpglPlotterMap();
    struct Row {
        std::string plot;
        std::vector<std::string> texts;
        int32_t unknown;  // instructions the scanner did not know after the label
    } rows[] = {
        {"LBa\001\007\033b\003", {"ab"}, 0},        // control characters are dropped
        {"DT#,1;LBab#", {"ab"}, 0},                 // mode 1: the terminator is dropped
        {"DT#,0;LBab#", {"ab#"}, 0},                // mode 0: it is the label's last character
        {"DT#;LBab#", {"ab#"}, 0},                  // DT without a mode gives mode 0
        {"DT\310,1;LBab\310;", {"ab"}, 0},          // 200 ends a label as an unsigned byte
        {"DT\310;LBab\310;", {"ab\310"}, 0},
        {"LBab", {"ab"}, 0},                        // the end of the data ends it
        {"LB\r\n\003", {}, 0},                      // nothing to emit
        {"LBa\rb\rc\003", {"a", "b", "c"}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.plot);
        HpglParsed p("IN;SP1;" + r.plot, map);
        std::vector<std::string> got;
        for (const Label& l : Labels(p)) got.push_back(l.text);
        EXPECT_EQ(got, r.texts);
        EXPECT_EQ(p.o.unknown, r.unknown);
    }
    // 8,001 characters: the label is cut at 8,000 (pieces count together) and the rest is read
    // as instructions.
    HpglParsed cut("IN;SP1;LB" + std::string(4000, 'x') + "\r" + std::string(4001, 'y') + "\003", map);
    const std::vector<Label> l = Labels(cut);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text.size() + l[1].text.size(), 8000u);
    EXPECT_EQ(l[1].text, std::string(4000, 'y'));
    HpglParsed whole("IN;SP1;LB" + std::string(8001, 'x') + "\003", map);
    ASSERT_EQ(Labels(whole).size(), 1u);
    EXPECT_EQ(Labels(whole)[0].text.size(), 8000u);
}

TEST(HpglLabel, KanjiPairsBecomeShiftJis) {
    struct Row {
        std::string in, out;
    } rows[] = {
        {"\x30\x21", "\x88\x9F"},
        {"\x30\x22", "\x88\xA0"},
        {"\x21\x21", "\x81\x40"},                  // odd first byte, low second byte
        {"\x21\x7E", "\x81\x9E"},                  // odd first byte, second above 0x5F
        {"\x5F\x21", "\xE0\x40"},                  // the second row range
        {"\x7E\x7E", "\xEF\xFC"},
        {"\t\x30\x21\n", "\t\x88\x9F\n"},          // TAB and LF step one byte
        {"\x30", "\x30"},                          // a first byte at the end stays
        {std::string("\x7F\x21", 2), std::string("\x7F\x21", 2)},  // outside the rows: kept
    };
    for (const Row& r : rows) {
        std::string t = r.in;
        HpglJisToShiftJis(reinterpret_cast<uint8_t*>(t.data()), int32_t(t.size()));
        EXPECT_EQ(t, r.out) << testing::PrintToString(r.in);
    }
    HpglParsed p("IN;SP1;SD1,101;SS;LB\x30\x21\x30\x22\003", HpglPlotterMap());
    const std::vector<Label> l = Labels(p);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].text, "\x88\x9F\x88\xA0");
    EXPECT_EQ(l[0].parms.charset, 0x80);
}

TEST(HpglLabel, LabelOriginBits) {
    const uint32_t start = HpglParseBytes("IN;", true).state.LabelOrigin;
    struct Row {
        const char* plot;
        uint32_t horizontal, vertical;  // -1u: unchanged
    } rows[] = {{"LO1;", 0, 3}, {"LO11;", 0, 3}, {"LO2;", 0, 2}, {"LO3;", 0, 0}, {"LO5;", 1, 2}, {"LO16;", 1, 0},
                {"LO7;", 2, 3}, {"LO18;", 2, 2}, {"LO19;", 2, 0}, {"LO10;", ~0u, ~0u}, {"LO21;", ~0u, ~0u}, {"LO;", ~0u, ~0u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.plot);
        const uint32_t o = HpglParseBytes(std::string("IN;") + r.plot, true).state.LabelOrigin;
        if (r.horizontal == ~0u) {
            EXPECT_EQ(o, start);
            continue;
        }
        EXPECT_EQ(o & 3u, r.horizontal);
        EXPECT_EQ((o >> 3) & 3u, r.vertical);
        EXPECT_EQ(o & 0x64u, 0u);               // bits 2, 5 and 6 cleared
        EXPECT_EQ(o & ~0x7Fu, start & ~0x7Fu);  // the other bits stay
    }
}

}  // namespace
