// Dimension geometry shared by every kind: the flip test, angles and value texts.
#include "dgn8a.h"
#include "dgn8a_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace dgn8a;

namespace {

// Nine flip cases cover each axis direction. P right of Q flips at 0 and at a full turn, P left of
// Q at plus or minus half a turn, and P above Q at a quarter turn. The match at zero is exact,
// since 1e-12 no longer flips. At three quarters of a turn the angle given is about 3e-10 short
// and still flips. Coinciding points never flip here, even at angle 0.
TEST(Dgn8DimGeometry, FlipAnglesAndIntersections) {
    const struct {
        double P[2], Q[2], angle;
        int32_t flip;
    } flips[] = {{{10, 0}, {0, 0}, 0, 1},       {{10, 0}, {0, 0}, 1e-12, 0},   {{10, 5}, {0, 0}, kTwoPi, 1},
                 {{0, 0}, {10, 0}, kPi, 1},     {{0, 0}, {10, 0}, -kPi, 1},    {{0, 5}, {0, 0}, kHalfPi, 1},
                 {{0, 0}, {0, 5}, 4.7123889801, 1}, {{0, 0}, {0, 5}, kHalfPi, 0}, {{3, 3}, {3, 3}, 0, 0}};
    for (const auto& c : flips) {
        DimGeometry g;
        g.ResetGeometry(0);
        g.DecideFlip(c.P, c.Q, c.angle);
        EXPECT_EQ(g.flip, c.flip) << c.P[0] << "," << c.P[1] << " " << c.angle;
    }
    // The nines show that something is written: lines of equal slope have no single meeting point,
    // and the result is then set to (0, 0) instead of being left as it was.
    double out[2] = {9, 9};
    const double P[2] = {0, 1}, Q[2] = {5, 2};
    DimGeometry::SlopeIntersection(P, 2, Q, 2, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    DimGeometry::SlopeIntersection(P, 1, Q, -1, out);   // y = x + 1 meets y = -(x - 5) + 2
    EXPECT_DOUBLE_EQ(out[0], 3);
    EXPECT_DOUBLE_EQ(out[1], 4);
    // For A and B the angle agrees with the direction from B to A. A and C share their x, and that
    // pair gives plus a quarter turn although C to A points down, so a vertical segment loses its
    // direction.
    const double A[2] = {4, 4}, B[2] = {0, 0}, C[2] = {4, 9};
    EXPECT_DOUBLE_EQ(DimGeometry::SegmentAngle(A, B), std::atan2(4.0, 4.0));
    EXPECT_EQ(DimGeometry::SegmentAngle(A, C), kHalfPi);
    EXPECT_DOUBLE_EQ(DimGeometry::NormaliseAngle(-1), kTwoPi - 1);
    // The expected value repeats the subtraction instead of stating 0.5, because adding and
    // removing three full turns loses low bits and a plain 0.5 would be outside the few units in
    // the last place that the comparison allows.
    EXPECT_DOUBLE_EQ(DimGeometry::NormaliseAngle(3 * kTwoPi + 0.5), 0.5 + 3 * kTwoPi - 3 * kTwoPi);
    // A value that is not a number becomes 0, so it cannot spread into later angle arithmetic.
    EXPECT_EQ(DimGeometry::NormaliseAngle(NAN), 0);
    double pts[9] = {1, 2, 3, 1, 1, 1, 5, 5, 5};
    // Flag 2 marks a point stored as an offset from the one before: (1, 1, 1) added to (1, 2, 3)
    // becomes (2, 3, 4) in place. Flag 0 leaves (5, 5, 5) absolute.
    const uint8_t rel[3] = {0, 2, 0};
    DimGeometry::ResolveRelativePoints(pts, 3, rel);
    EXPECT_EQ(pts[3], 2);
    EXPECT_EQ(pts[5], 4);
    EXPECT_EQ(pts[6], 5);
}

TEST(Dgn8DimGeometry, ValueTexts) {
    // The accuracy code is not itself a count of decimals: 129 gives 1, while the smaller 128
    // gives 8. Callers have to go through this mapping before they format.
    const struct {
        int32_t code, decimals;
    } codes[] = {{0, 0}, {1, 1}, {129, 1}, {136, 4}, {128, 8}, {132, 3}, {144, 5}, {160, 6}, {192, 7}, {200, 2}};
    for (const auto& c : codes) EXPECT_EQ(DimGeometry::DecimalsFromAccuracy(c.code), c.decimals) << c.code;
    // With keep at 0 trailing zeros go, and the point with them when nothing is left behind it, so
    // 10 at two decimals is "10". With keep at 1 the same value stays "10.00".
    const struct {
        double value;
        int32_t d, keep;
        const char* want;
    } values[] = {{12.5, 2, 0, "12.5"}, {0.25, 2, 0, "0.25"}, {-3, 0, 0, "-3"}, {10, 2, 0, "10"},
                  {10, 2, 1, "10.00"},  {2.345, 2, 0, "2.35"}, {-0.5, 1, 0, "-0.5"}};
    for (const auto& c : values) {
        char b[50];
        DimGeometry::FormatValue(b, sizeof b, c.value, c.d, c.keep);
        EXPECT_STREQ(b, c.want) << c.value;
    }
    // The text is edited in place, so it has to be a writable array and not a literal.
    char t[] = "0.25";
    DimGeometry::StripLeadingZeros(t);
    EXPECT_STREQ(t, ".25");
    // The size counts the terminating null: four bytes hold three characters, and the cut may fall
    // inside the whole part of the number.
    char small[4];
    DimGeometry::FormatValue(small, sizeof small, 12345.678, 2, 1);
    EXPECT_STREQ(small, "123");   // writing stops at the buffer's size

    DimGeometry g;
    g.ResetGeometry(0);
    g.measured = 12.5;
    g.mode = 0;
    // Mode 0 prints the measure unscaled and adds a blank. Code 0 means no decimals, so 12.5
    // becomes "13" and then "13 ".
    g.MakeValueText(0, nullptr);
    EXPECT_STREQ(g.text, "13 ");   // a half rounds away from zero
    g.mode = 2;
    g.measured = 2500;   // a quarter of a master unit at scale 1
    // Outside mode 0 the measure is multiplied by the scale and by 0.0001, and a null scale counts
    // as 1: 2500 gives 0.25. Code 200 asks for two decimals, and the leading zero is then dropped.
    g.MakeValueText(200, nullptr);
    EXPECT_STREQ(g.text, ".25");
    // In mode 2 the length is two more than the characters in the text: ".25" has three, so 5.
    // Code that uses textLength must not take it for the string's own length.
    EXPECT_EQ(g.textLength, 5);
}

// Value texts of a table of values (exact halves, values just either side of a half, random
// ones), every accuracy code and the three modes against Python's decimal: the value (mode 0:
// the measure; else the scale times the measure times 0.0001, in the same double arithmetic)
// quantized half up at the accuracy's decimals, cut to the buffer, trailing zeros gone, then
// a blank (mode 0) or the leading zeros gone.
TEST(Dgn8DimGeometry, ValueTextsEqualDecimalHalfUpRounding) {
    dgn8test::Folder dir;
    const std::string script = dir / "texts.py";
    // The seed is fixed, so each run sees the same values. Decimal takes the exact binary value of
    // a double, hence the large precision: 2.675 is stored just below the half and gives 2.67 at
    // two decimals. A small negative that rounds to zero keeps its sign. Leading zeros are removed
    // only from the very start, so "-0.5" keeps its zero, and a lone "0" stays.
    std::ofstream(script) << R"(from decimal import Decimal, ROUND_HALF_UP, getcontext
import random
random.seed(7)
getcontext().prec = 400
decimals = {0: 0, 1: 1, 129: 1, 4: 4, 136: 4, 8: 8, 128: 8, 16: 16, 32: 32, 132: 3, 144: 5, 160: 6, 192: 7, 200: 2, 2: 2}
values = [12.5, 2.5, -2.5, 0.5, 1.5, 0.125, -0.375, 1.0625, 3.03125, 2.25, 0.0625, 2.345, 2.675, 1.005, 0.0, -0.001,
          99.95, 999999.5, 1e-9, 0.1, 7.0, 99.5, -9.5, 0.9375, 1028.6]
values += [round(random.uniform(-2000, 2000), random.randint(0, 6)) for _ in range(40)]
values += [random.uniform(-50, 50) for _ in range(20)]
def text(v, n, size):
    t = format(Decimal(v).quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP), "f")[:size - 1]
    if n > 0 and "." in t:
        t = t.rstrip("0").rstrip(".")
    return t
for code, n in decimals.items():
    for mode in (0, 1, 2):
        for m in values:
            scale = 1.0 if mode == 0 else random.choice((1.0, 2.5, 0.001, 10000.0))
            if mode == 0:
                t = text(m, n, 25) + " "
            else:
                measured = m * 10000.0
                t = text(scale * measured * 0.0001, n, 50)
                k = 0
                while k + 1 < len(t) and t[k] == "0":
                    k += 1
                t = t[k:]
                m = measured
            print(code, mode, repr(scale), repr(m), "|" + t + "|")
)";
    int rc = -1;
    std::istringstream cases(Shell("/usr/bin/python3 '" + script + "'", &rc));
    // A failed interpreter run stops the test here, before its missing output could pass for an
    // empty list of cases.
    ASSERT_EQ(rc, 0);
    int seen = 0, wrong = 0;
    for (std::string line; std::getline(cases, line);) {
        std::istringstream in(line);
        int32_t code = 0, mode = 0;
        double scale = 1, measured = 0;
        in >> code >> mode >> scale >> measured;
        // The bars keep the blank that ends a mode 0 text visible; reading with the stream
        // operator would drop it. The length leaves out the opening and the closing bar.
        const size_t bar = line.find('|');
        const std::string want = line.substr(bar + 1, line.size() - bar - 2);
        DimGeometry g;
        g.ResetGeometry(0);
        g.mode = mode;
        g.measured = measured;
        g.MakeValueText(code, mode == 0 ? nullptr : &scale);
        wrong += want != g.text;
        EXPECT_EQ(g.text, want) << line;
        EXPECT_EQ(g.textLength, int32_t(want.size()) + (mode == 2 ? 2 : 0)) << line;
        ++seen;
    }
    // Fifteen accuracy codes, three modes and 85 values (25 listed, 40 rounded and 20 unrounded
    // random ones) make 3825 cases. The count catches output that ends early.
    EXPECT_EQ(seen, 15 * 3 * 85);
    EXPECT_EQ(wrong, 0);
}

// The terminators either sit inside the line with tips pointing outward, or outside it pointing
// in. The choice follows the kind, the mode and the measured value, not the line's coordinates,
// which stay 10 apart in all cases. Kind 11 goes outward even at 10, where kind 1 does not. In
// mode 0 a measure equal to the needed room of 32 already counts as enough.
TEST(Dgn8DimGeometry, TerminatorsOutwardAndInward) {
    // Arrows 4 long and 2 wide on the line (0, 0)-(10, 0); the text 20 wide, the gap 1: mode 0
    // needs a room of 2 + 30.
    DimFields d;
    d.kind = 1;
    d.terminatorLength = 4;
    d.terminatorWidth = 2;
    d.textWidth = 20;
    d.textHeight = 5;
    // A wing is the slanted side of the arrow: 4 along the line and half the width, 1, across it,
    // so its length is the root of 17. Its cosine and sine parts come back to exactly these 4 and
    // 1.
    const double phi = std::atan2(1.0, 4.0), W = std::sqrt(17.0);
    const struct {
        uint8_t kind, mode;
        double measured;
        int32_t flip;
        bool outward;
    } cases[] = {{1, 0, 10, 0, false}, {1, 0, 32, 0, true}, {11, 0, 10, 0, true}, {1, 2, 40, 0, false},
                 {1, 4, 1, 0, true},   {1, 7, 21, 0, false}, {1, 7, 22, 0, true}, {1, 0, 10, 1, false}};
    for (const auto& c : cases) {
        DimStyleFields style;
        style.terminatorMode = c.mode;
        style.terminatorGap = 1;
        d.kind = c.kind;
        DimGeometry g;
        g.ResetGeometry(0);
        g.flip = c.flip;
        g.measured = c.measured;
        g.lineEnd[0] = 10;
        g.PlaceTerminators(d, style, 0, 2);
        const std::string what = "kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode) + " measured " +
                                 std::to_string(c.measured);
        EXPECT_DOUBLE_EQ(g.wing, W) << what;
        // Terminator 2 sits at the end going outward, at the start going inward; its wings
        // run back along -u1 and -u2 (turned round by the flip).
        const double tip = c.outward ? 10 : 0, k = c.flip ? -1 : 1;
        // Going outward, terminator 2 has its tip at 10 and its wings back at 6, on the line.
        // Going inward the tip is at 0 and the wings at -4, beyond the line. With the flip set
        // they come to +4 instead.
        EXPECT_EQ(g.terminator2[0], tip) << what;
        EXPECT_EQ(g.terminator2[2], tip) << what;
        EXPECT_NEAR(g.terminator2[4], tip - k * W * std::cos(phi), 1e-12) << what;
        EXPECT_NEAR(g.terminator2[5], -k * W * std::sin(phi), 1e-12) << what;
        EXPECT_NEAR(g.terminator2[7], k * W * std::sin(phi), 1e-12) << what;
        EXPECT_EQ(g.terminator1[0], 10 - tip) << what;
        EXPECT_NEAR(g.terminator1[4], 10 - tip + k * W * std::cos(phi), 1e-12) << what;
        EXPECT_EQ(g.terminator1Present, 1);
        EXPECT_EQ(g.terminator2Present, 1);
    }
    // Only terminator 2, and a stroke's six points.
    DimGeometry g;
    // A last argument of 1 builds terminator 2 alone. Had terminator 1 been built as well, its
    // wing would lie at 4 or 14, so the zero left by the reset shows that it was not touched.
    g.ResetGeometry(0);
    g.lineEnd[0] = 10;
    g.measured = 50;
    g.PlaceTerminators(d, DimStyleFields{}, 0, 1);
    EXPECT_EQ(g.terminator1[4], 0);
    // With both wing directions zero only the stroke s matters: the tip twice, tip plus s, tip
    // minus s twice, then tip plus s again. For the tip (1, 1) and s (2, 3) the ends are (3, 4)
    // and (-1, -2).
    const double tip[2] = {1, 1}, u[2] = {0, 0}, s[2] = {2, 3};
    g.TerminatorPoints(tip, u, u, s, 2, 1);
    const double want[12] = {1, 1, 1, 1, 3, 4, -1, -2, -1, -2, 3, 4};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.terminator1[i], want[i]) << i;
}

// The line stays 20 long while the measure varies, since it is the measure that decides whether
// the text has room. Centred text (16) in mode 0 opens 7 to 13: the middle at 10, half the text,
// 2, and the gap, 1, on each side. Modes 2 and 4 open a wider 6 to 14. In mode 6 a fit value of 9
// keeps the line whole where 1 splits it. The flip turns the outer stubs round, from -1 and 21 to
// 1 and 19.
TEST(Dgn8DimGeometry, TheDimensionLineSplitsByModeAndJustification) {
    // The line (0, 0)-(20, 0), its extension upright: text 4 by 2, gap 1, outside margin 0.5.
    DimFields d;
    d.textWidth = 4;
    d.textHeight = 2;
    const struct {
        uint8_t kind, mode, justification, fit;
        double measured;
        int32_t flip, split;
        std::vector<double> want;   // one line, or pieces 1 and 2
    } cases[] = {
        {5, 0, 0, 0, 20, 0, 0, {-1, 0, 0, 0}},
        {1, 0, 0, 0, 20, 0, 0, {0, 0, 20, 0}},
        {1, 0, 16, 0, 20, 0, 1, {0, 0, 7, 0, 13, 0, 20, 0}},
        {1, 0, 0, 0, 4, 0, 1, {-5, 0, 0, 0, 20, 0, 21, 0}},   // no room: the outer end moves back by the text
        {1, 0, 0, 9, 4, 0, 0, {-5, 0, 21, 0}},
        {1, 0, 16, 0, 4, 0, 1, {-1, 0, 0, 0, 20, 0, 21, 0}},   // centred text keeps it
        {1, 2, 0, 0, 20, 0, 0, {-1, 0, 21, 0}},
        {1, 2, 16, 0, 20, 0, 1, {-1, 0, 6, 0, 14, 0, 21, 0}},
        {1, 4, 16, 0, 20, 0, 1, {0, 0, 6, 0, 14, 0, 20, 0}},
        {1, 6, 0, 9, 20, 0, 0, {-1, 0, 21, 0}},
        {1, 6, 0, 1, 20, 0, 1, {-1, 0, 0, 0, 20, 0, 21, 0}},
        {1, 7, 0, 0, 20, 0, 1, {-1, 0, 0, 0, 20, 0, 21, 0}},
        {1, 7, 0, 0, 20, 1, 1, {1, 0, 0, 0, 20, 0, 19, 0}},
    };
    for (const auto& c : cases) {
        DimStyleFields style;
        style.terminatorMode = c.mode;
        style.justification = c.justification;
        style.fitFlags = c.fit;
        style.terminatorGap = 1;
        style.outsideMargin = 0.5;
        d.kind = c.kind;
        DimGeometry g;
        g.ResetGeometry(0);
        g.flip = c.flip;
        g.measured = c.measured;
        g.lineEnd[0] = 20;
        g.SplitDimensionLine(d, style, 0, kHalfPi);
        const std::string what = "kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode) + " just " +
                                 std::to_string(c.justification) + " fit " + std::to_string(c.fit) + " m " +
                                 std::to_string(c.measured) + " flip " + std::to_string(c.flip);
        // The split flag tells which arrays hold the result, either the single line or the two
        // pieces, so it is asserted before they are read.
        ASSERT_EQ(g.lineSplit, c.split) << what;
        std::vector<double> got = c.split ? std::vector<double>(g.piece1, g.piece1 + 4) : std::vector<double>(g.line, g.line + 4);
        if (c.split) got.insert(got.end(), g.piece2, g.piece2 + 4);
        ASSERT_EQ(got.size(), c.want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << what << " " << i;
    }
}

TEST(Dgn8DimGeometry, LinearAngularAndRadialKinds) {
    const double t = kPi / 6, c = std::cos(t), sn = std::sin(t);
    const double rotation[4] = {c, -sn, sn, c}, identity[4] = {1, 0, 0, 1};
    const double points[6] = {0, 0, 0, 7, 3, 0};
    {
        // Turned by 30 degrees: the extension runs at 120, and the point's distance across it is
        // its cross product with that direction.
        LinearDimGeometry g;
        g.ResetGeometry(0);
        g.ResetLinear();
        // The order matters: the orientation is turned into alpha and beta, the slope follows from
        // beta, and the measure is taken across that direction. Here it is 7 sin 120 minus 3 cos
        // 120, about 7.56, not the plain x distance of 7.
        g.SetOrientation(rotation);
        g.OrientLinear();
        EXPECT_DOUBLE_EQ(g.alpha, t);
        EXPECT_DOUBLE_EQ(g.beta, std::atan2(c, -sn));
        EXPECT_DOUBLE_EQ(g.xScale, 1);
        EXPECT_DOUBLE_EQ(g.yProjection, 1);
        g.SetSlope(0);
        EXPECT_EQ(g.vertical, 0);
        EXPECT_DOUBLE_EQ(g.slope, std::tan(g.beta));
        g.Measure(points, 2);
        EXPECT_NEAR(g.measured, std::fabs(7 * std::sin(g.beta) - 3 * std::cos(g.beta)), 1e-12);
        EXPECT_DOUBLE_EQ(g.textAngle, t);
    }
    {
        // Unturned: the extension is vertical (slope 1, flagged) and the measure is along x; a
        // reversed x axis turns the text round.
        LinearDimGeometry g;
        g.ResetGeometry(0);
        g.SetOrientation(identity);
        g.OrientLinear();
        // A vertical direction has no finite tangent, so the vertical flag carries the meaning and
        // the slope of 1 is only a filler. Code that uses the slope has to look at the flag first.
        g.SetSlope(0);
        EXPECT_EQ(g.vertical, 1);
        EXPECT_EQ(g.slope, 1);
        g.Measure(points, 2);
        EXPECT_EQ(g.measured, 7);
        EXPECT_EQ(g.textAngle, 0);
        const double reversed[4] = {-1, 0, 0, 1};
        g.SetOrientation(reversed);
        g.OrientLinear();
        g.Measure(points, 2);
        EXPECT_DOUBLE_EQ(g.textAngle, std::atan2(0.0, -1.0) + kPi);
        // The value -1 cannot come from a distance, so finding it again shows that an index
        // outside the two points returns without writing.
        g.pointIndex = 5;   // past the points: nothing measured
        g.measured = -1;
        g.Measure(points, 2);
        EXPECT_EQ(g.measured, -1);
    }
    {
        AngularDimGeometry a;
        a.ResetAngular();
        // Both angles are moved by a full turn together, so the end stays behind the start and the
        // span stays 1.5. Normalising each by itself would leave the end at 0.5, before the start
        // at about 5.28.
        a.startAngle = -1;
        a.endAngle = 0.5;
        a.NormaliseSpan();
        EXPECT_DOUBLE_EQ(a.startAngle, kTwoPi - 1);
        EXPECT_DOUBLE_EQ(a.endAngle, 0.5 + kTwoPi);
        a.startAngle = 1;
        a.span = 2;
        a.radius = 4;
        // An arc length of 2 at radius 4 covers half a radian. The text start lies that far before
        // the start angle of 1, and the text end is the start plus the span, 3.
        a.ArcTextAngles(2);
        EXPECT_DOUBLE_EQ(a.textStart, 0.5);
        EXPECT_DOUBLE_EQ(a.textStartHalf, 0.5);
        EXPECT_DOUBLE_EQ(a.textEnd, 3);
    }
    {
        RadialDimGeometry r;
        r.ResetRadial();
        const double three[9] = {0, 0, 0, 1, 1, 0, 3, 4, 0};
        // Point 2 lies 5 from point 0. A measure of 6 is longer than that and does not fit, while
        // one of exactly 5 still does.
        r.measured = 6;
        r.TextFits(three, 3);
        EXPECT_EQ(r.doesNotFit, 1);
        r.measured = 5;
        r.TextFits(three, 3);
        EXPECT_EQ(r.doesNotFit, 0);
        // The leader origin right of point 0: the line is turned to run from its far end.
        r.leaderOrigin[0] = 10;
        r.measured = 20;
        // The measured 20 is laid off from the leader origin at x = 10, which puts the far end at
        // 30. The angle comes out as minus half a turn, and the sign is part of what is checked.
        r.DiameterLine(three, 3);
        EXPECT_DOUBLE_EQ(r.lineStart[0], 30);
        EXPECT_DOUBLE_EQ(r.lineEnd[0], 10);
        EXPECT_DOUBLE_EQ(r.leaderAngle, -kPi);
    }
}

TEST(Dgn8DimGeometry, FieldsOfShortBlocksReadAsZero) {
    std::string block(200, '\0');
    const double width = 7.5;
    memcpy(&block[48], &width, 8);
    block[29] = 11;
    EXPECT_EQ(DimFields::From(block.data(), block.size()).textWidth, 7.5);
    EXPECT_EQ(DimFields::From(block.data(), block.size()).kind, 11);
    EXPECT_EQ(DimFields::From(block.data(), 40).textWidth, 0);
    EXPECT_EQ(DimFields::From(nullptr, 200).kind, 0);
    std::string style(744, '\0');
    style[155] = 6;
    EXPECT_EQ(DimStyleFields::From(style.data(), style.size()).terminatorMode, 6);
    EXPECT_EQ(DimStyleFields::From(style.data(), 150).terminatorMode, 0);
}

}  // namespace
