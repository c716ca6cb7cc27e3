// IN, IP, DF, the label directions and the character sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hpgl_memory.h"

namespace {

const HpglReadRecord& R() { return HpglState().R; }

TEST(HpglDefaults, InitializeAndScalingPoints) {
    // IN: pen 1 at (0, 0) and up, colour white, width value 0, P1 and P2 from the Port settings.
    HpglPageState o = HpglParseBytes("PD;SP3;IN;", true).state;
    EXPECT_EQ(o.Mode.PenDown, 0);
    EXPECT_EQ(o.PenX, 0);
    EXPECT_EQ(o.CurrentPen, 1);
    EXPECT_EQ(o.PenColour, 0xFFFFFFu);
    EXPECT_EQ(o.PenWeight.Value, 0.0);
    EXPECT_EQ(o.Mode.PenWidthMetric, 1);
    EXPECT_EQ(R().P1x, -21072.0 * 4096);
    EXPECT_EQ(R().P2y, 16472.0 * 4096);
    EXPECT_EQ(R().PlotWidth, 2 * 21072.0 * 4096);

    // IP with one point keeps the size; equal points grow by 1; IP; comes from the settings
    // and leaves the plot size alone.
    HpglParseBytes("IN;IP-100,-100,100,100;IP0,0;", true);
    EXPECT_EQ(R().P2x, 200.0 * 4096);
    EXPECT_EQ(R().P2y, 200.0 * 4096);
    HpglParseBytes("IN;IP5,5,5,5;", true);
    EXPECT_EQ(R().P1x, 5.0 * 4096);
    EXPECT_EQ(R().P2x, 5.0 * 4096 + 1);
    EXPECT_EQ(R().P2y, 5.0 * 4096 + 1);
    HpglParseBytes("IN;PS1000;IP0,0,10,10;IP;", true);
    EXPECT_EQ(R().P1x, -21072.0 * 4096);
    EXPECT_EQ(R().PlotWidth, 1000.0 * 4096);
    // Beyond the range: clamped.
    HpglParseBytes("IN;IP-500000,0,500000,10;", true);
    EXPECT_EQ(R().P1x, -1300000000.0);
    EXPECT_EQ(R().P2x, 1300000000.0);
    // The diagonal follows P1 and P2.
    const HpglPageState d = HpglParseBytes("IN;IP0,0,3,4;", true).state;
    EXPECT_EQ(d.P1P2Diagonal, 5.0 * 4096);
}

TEST(HpglDefaults, DirectionsAndCharacterSets) {
    struct Row {
        const char* data;
        int32_t direction;
    } rows[] = {
        {"DI;", 0},          {"DI-1,0;", 1800},   {"DI0,-1;", 2700}, {"DI0,1;", 900},
        {"DI1,1;", 450},     {"DI1,-2;", -634},   {"DI-1,-1;", -1350},
        // DR truncates and has no 1800 or 2700 case; over a square P1-P2 it is the DI angle.
        {"IP0,0,100,100;DR1,-2;", -634}, {"IP0,0,100,100;DR-1,0;", 0}, {"IP0,0,100,100;DR0,-1;", 900},
        {"IP0,0,100,100;DR;", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.data);
        EXPECT_EQ(HpglParseBytes(std::string("IN;") + r.data, true).state.LabelDirection, r.direction);
    }
    // DR stays relative: a later IP turns the label with the plot area.
    const HpglPageState rel = HpglParseBytes("IN;IP0,0,100,100;DR1,1;IP0,0,100,200;", true).state;
    EXPECT_EQ(rel.LabelDirection, int32_t(std::trunc(std::atan2(200.0, 100.0) * 1800 / M_PI)));

    struct Set {
        const char* data;
        int32_t standard, alternate, widthFlag;
    } sets[] = {{"CS277;", 0, 0, 1}, {"CS5;", 5, 0, 1}, {"CS7;", 5, 0, 1}, {"CS39;", 2, 0, 1},
                {"CA101;", 0, 3, 0x80}, {"CA12;", 0, 0, 1}};
    for (const Set& c : sets) {
        SCOPED_TRACE(c.data);
        const HpglPageState s = HpglParseBytes(std::string("IN;") + c.data, true).state;
        EXPECT_EQ(s.StandardFont.CharsetIndex, c.standard);
        EXPECT_EQ(s.AlternateFont.CharsetIndex, c.alternate);
        EXPECT_EQ(s.TextWidthFlag, c.widthFlag);
        EXPECT_EQ(s.FormatFlags & 1u, 1u);
    }
}

TEST(HpglDefaults, DefaultValues) {
    const HpglPageState s = HpglParseBytes("IN;NP4;CR;DI0,1;SL1;DT#;TR0;MC1;PR;SC0,10,0,10;DF;", true).state;
    EXPECT_EQ(s.NumberOfPens, 256);
    EXPECT_EQ(s.ColorRangeSet, 0);
    EXPECT_EQ(s.LabelDirection, 0);
    EXPECT_EQ(s.LabelTerminator, 3);
    EXPECT_EQ(s.LabelTerminatorMode, 1);
    EXPECT_EQ(s.Mode.TransparencyMode, 1);
    EXPECT_EQ(s.Mode.MergeMode, 0);
    EXPECT_EQ(s.Mode.PlotRelative, 0);
    EXPECT_EQ(s.Mode.ScalingActive, 0);
    EXPECT_EQ(R().UserXMax, 0.0);
    EXPECT_EQ(s.CharHeight, 0.285);
    EXPECT_EQ(s.CharWidth, 0.5625);
    EXPECT_EQ(s.CharHeightMode, 2);
    EXPECT_STREQ(s.FontName, "HPGL Standard Fixed");
    EXPECT_EQ(s.LabelOrigin & 0xFFu, 0x18u);
    EXPECT_EQ(s.LabelOrigin >> 21 & 7u, 1u);
    EXPECT_EQ(s.FillType, 1);
    EXPECT_EQ(s.LineEndStyle, 1);
    EXPECT_EQ(s.LinePattern, 100);
    EXPECT_EQ(s.PatternLength, 0.04);
    // Rows 1 to 16 of the default patterns.
    EXPECT_EQ(s.LinePatternTable[1][0], 0.01);
    EXPECT_EQ(s.LinePatternTable[1][1], -100);
    EXPECT_EQ(s.LinePatternTable[8][7], -10);
    EXPECT_EQ(s.LinePatternTable[16][8], 25);
    EXPECT_EQ(s.LinePatternTable[10][2], 25);
    EXPECT_EQ(s.LinePatternTable[0][0], 0);
}

TEST(HpglDefaults, CharacterSizeAndSlant) {
    HpglPageState s = HpglParseBytes("IN;SI0.2,0.3;", true).state;
    EXPECT_DOUBLE_EQ(s.CharWidth, 0.3);
    EXPECT_DOUBLE_EQ(s.CharHeight, 0.3);
    EXPECT_EQ(s.CharWidthMode, 2);
    s = HpglParseBytes("IN;SI0.2,0.3;SI;", true).state;
    EXPECT_DOUBLE_EQ(s.CharWidth, 0.285);
    EXPECT_DOUBLE_EQ(s.CharHeight, 0.3);
    // SR over P1-P2 of 1000 x 1000 plotter units.
    s = HpglParseBytes("IN;IP0,0,1000,1000;SR2,4;", true).state;
    EXPECT_EQ(s.Mode.RelativeSizeMode, 1);
    EXPECT_DOUBLE_EQ(s.CharWidth, 1000 * 4096.0 * 2 * 3.662109375e-06);
    EXPECT_DOUBLE_EQ(s.CharHeight, 1000 * 4096.0 * 4 * 2.44140625e-06);
    EXPECT_EQ(s.CharWidthMode, 0);
    // A later IP keeps relative sizes in step.
    s = HpglParseBytes("IN;IP0,0,1000,1000;SR2,4;IP0,0,2000,2000;", true).state;
    EXPECT_DOUBLE_EQ(s.CharHeight, 2000 * 4096.0 * 4 / 409600.0);
    s = HpglParseBytes("IN;SL1;", true).state;
    EXPECT_EQ(s.CharSlant, int32_t(std::trunc(std::atan(1.0) * -572.9577951654373)));
    EXPECT_EQ(HpglParseBytes("IN;SL1;SL;", true).state.CharSlant, 0);
}

}  // namespace
