// The number forms and the element header, as byte strings of a design file.
#include "dgn_common.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Feeds hand-made bytes and numbers to the decoders, encoders and number formatters and compares
// what comes back, exactly except for the scaled fractions. Tables pair an input with its expected
// value, and round trips check that an encoder and its decoder undo each other. The header test
// writes its ranges with dgn_EncodeRange, so it leans on the pair that the range test checks. The
// formatting tests take snprintf and fcvt_r of the C library as their measure where a table would
// be too small.
struct LongCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // A plain function pointer, so one table can run the four decoders that share this signature.
    int32_t (*decode)(const uint8_t*);
    int32_t expected;
};

// A sweep is sign and magnitude, not two's complement: the bytes EE 81 80 62 read high word first
// as 0x81EE6280, and without bit 31 that is 0x01EE6280 = 32,400,000 = 90 * 360000, hence -90
// degrees. A magnitude of 0 stands for the full turn.
TEST(DgnNumberForms, LongsAsStored) {
    const LongCase cases[] = {
        {"long high word first", {0x34, 0x12, 0x78, 0x56}, dgn_Long, 0x12345678},
        {"long negative", {0xFF, 0xFF, 0xFE, 0xFF}, dgn_Long, -2},
        {"native long low word first", {0x78, 0x56, 0x34, 0x12}, dgn_NativeLong, 0x12345678},
        {"biased 0x80000000 is zero", {0x00, 0x80, 0x00, 0x00}, dgn_BiasedLong, 0},
        {"biased 0 is the least", {0x00, 0x00, 0x00, 0x00}, dgn_BiasedLong, INT32_MIN},
        {"biased 0x7FFFFFFB is -5", {0xFF, 0x7F, 0xFB, 0xFF}, dgn_BiasedLong, -5},
        {"sweep 0 is a full turn", {0, 0, 0, 0}, dgn_Sweep, 360 * 360000},
        {"sweep with bit 31 is negative", {0xEE, 0x81, 0x80, 0x62}, dgn_Sweep, -90 * 360000},
        {"sweep positive", {0xEE, 0x01, 0x80, 0x62}, dgn_Sweep, 90 * 360000},
    };
    for (const LongCase& c : cases) EXPECT_EQ(c.decode(c.bytes.data()), c.expected) << c.name;
}

TEST(DgnNumberForms, EncodeRangeIsTheInverseOfTheBiasedLong) {
    // The stored form is the value plus 2^31, so INT32_MIN becomes 0 and INT32_MAX becomes
    // 0xFFFFFFFF; the two ends show an addition that overflows.
    const int32_t values[] = {0, -5, 5, INT32_MIN, INT32_MAX, 123456789, -987654321};
    for (int32_t v : values) {
        uint8_t b[4];
        dgn_EncodeRange(v, b);
        EXPECT_EQ(dgn_BiasedLong(b), v) << v;
    }
    // A round trip also passes when both sides share a wrong word order, so the bytes are pinned
    // once: -5 + 2^31 = 0x7FFFFFFB, high word first, low byte first within each word.
    uint8_t b[4];
    dgn_EncodeRange(-5, b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0xFF, 0x7F, 0xFB, 0xFF}));
}

// The divisor is 2^31 - 1, not 2^31: 0x7FFFFFFF must give 1.0 and 0x80000001 must give -1.0,
// closer than a division by 2^31 would come.
TEST(DgnNumberForms, ScaledFractions) {
    const uint8_t one[4] = {0xFF, 0x7F, 0xFF, 0xFF};
    const uint8_t minusOne[4] = {0x00, 0x80, 0x01, 0x00};
    const uint8_t zero[4] = {};
    EXPECT_DOUBLE_EQ(dgn_Fraction(one), 1.0);
    EXPECT_DOUBLE_EQ(dgn_Fraction(minusOne), -1.0);
    EXPECT_DOUBLE_EQ(dgn_Fraction(zero), 0.0);
}

// Copies the bytes, since reading a double through an integer pointer is undefined behaviour.
uint64_t bitsOf(double d) {
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}

// The first word holds the sign, eight exponent bits and the top seven fraction bits. For 1.0 it
// is 0x4080: the exponent field is 129, and 0.5 * 2^(129 - 128) = 1. Bit 6 is the first fraction
// bit, so 0x40C0 gives 1.5.
TEST(DgnNumberForms, VaxDoublesByTheBitRule) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        double expected;
    } cases[] = {
        {"one", {0x80, 0x40, 0, 0, 0, 0, 0, 0}, 1.0},
        {"two", {0x00, 0x41, 0, 0, 0, 0, 0, 0}, 2.0},
        {"minus one", {0x80, 0xC0, 0, 0, 0, 0, 0, 0}, -1.0},
        {"half", {0x00, 0x40, 0, 0, 0, 0, 0, 0}, 0.5},
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {"1.5 from the first fraction bit", {0xC0, 0x40, 0, 0, 0, 0, 0, 0}, 1.5},
    };
    for (const Case& c : cases) EXPECT_EQ(dgn_VaxToDouble(c.bytes.data()), c.expected) << c.name;

    // A zero exponent field never becomes a small normal number.
    const uint8_t tiny[8] = {0x01, 0x00, 0x00, 0x00, 0x34, 0x12, 0x78, 0x56};
    // The shift and mask leave the eleven exponent bits of the result; 0 there admits zero or a
    // subnormal, whatever the fraction bits of the input were.
    EXPECT_EQ((bitsOf(dgn_VaxToDouble(tiny)) >> 52) & 0x7FF, 0u);

    // The lowest three fraction bits of the VAX form are dropped, not rounded.
    const uint8_t low[8] = {0x80, 0x40, 0, 0, 0, 0, 0x07, 0x00};
    // The last word holds 7, the three bits a double has no room for; rounding to nearest would
    // give 1 + 2^-52 instead.
    EXPECT_EQ(dgn_VaxToDouble(low), 1.0);
}

TEST(DgnNumberForms, DoublesRoundTripThroughTheVaxForm) {
    // Equality can be exact because the VAX form has 55 fraction bits against 52, but its exponent
    // range is narrower, so the values stay well inside about 1e-38 to 1e38.
    const double values[] = {1.0, -1.0, 0.1, 3.141592653589793, 1e-30, 1e30, 4096.0, -123456.789, 0.0};
    for (double v : values) {
        uint8_t b[8];
        dgn_DoubleToVax(v, b);
        EXPECT_EQ(dgn_VaxToDouble(b), v) << v;
    }
}

TEST(DgnHeader, FieldsOfTheCommonPart) {
    uint8_t e[40] = {};
    e[0] = 0x85;  // level 5, complex
    e[1] = 0x83;  // type 3, deleted
    e[2] = 18;    // words to follow
    // Six longs fill bytes 4 to 27; a different value in each shows a swapped or shifted field.
    for (int i = 0; i < 6; ++i) dgn_EncodeRange(-100 * (i + 1), e + 4 + 4 * i);
    e[28] = 7;
    e[30] = 12;
    e[32] = 0x05;
    e[33] = 0x88;  // class 5, attributes, hole
    // Low three bits style, next five weight, high byte colour: 0x030A gives 2, 1 and 3.
    e[34] = 0x0A;  // style 2, weight 1
    e[35] = 0x03;  // colour 3
    DgnHeader h;
    ASSERT_TRUE(dgn_DecodeHeader(e, sizeof e, &h));
    EXPECT_EQ(h.level, 5);
    EXPECT_EQ(h.complex, 1);
    EXPECT_EQ(h.type, 3);
    EXPECT_EQ(h.deleted, 1);
    EXPECT_EQ(h.wordsToFollow, 18);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.range[i], -100 * (i + 1));
    EXPECT_EQ(h.graphicGroup, 7);
    EXPECT_EQ(h.attributeIndex, 12);
    EXPECT_EQ(h.properties.cls, 5);
    EXPECT_TRUE(h.properties.attributes);
    EXPECT_TRUE(h.properties.hole);
    EXPECT_FALSE(h.properties.locked);
    EXPECT_EQ(h.symbology & 7, 2);
    EXPECT_EQ((h.symbology >> 3) & 31, 1);
    EXPECT_EQ(h.symbology >> 8, 3);

    // Twenty bytes end in the middle of the ranges, so the decode is refused, and the type from
    // the call before is still in h.
    EXPECT_FALSE(dgn_DecodeHeader(e, 20, &h));
    EXPECT_EQ(h.type, 3);
}

}  // namespace

namespace {

TEST(DgnFormatNumber, DigitsZerosAndTheBuffer) {
    const struct {
        double value;
        int32_t decimals, keep, length;
        const char* expected;
    } cases[] = {
        {0.05, 2, 0, 20, "0.05"},
        {1.5, 2, 0, 20, "1.5"},
        {1.5, 2, 1, 20, "1.50"},
        {-12.25, 2, 0, 20, "-12.25"},
        {3.0, 2, 0, 20, "3"},
        {0.0, 2, 0, 20, "0"},
        {1234.5678, -2, 0, 20, "1234.57"},  // negative decimals keep their zeros
        {0.999, 2, 0, 20, "1"},             // the fraction above a half moves it up
        {123456.0, 0, 0, 20, "123456"},
        {0.125, 3, 0, 20, "0.125"},
        {98.7654, 4, 0, 5, "98.8"},         // cut at the buffer, the last digit rounded
    };
    for (const auto& c : cases) {
        char buf[32];
        // The table lists value, decimals, keep and length, while the call takes the length before
        // the value.
        ASSERT_NE(dgn_FormatNumber(buf, c.length, c.value, c.decimals, c.keep), nullptr) << c.value;
        EXPECT_STREQ(buf, c.expected) << c.value << " " << c.decimals;
    }
    // Buffers of one and two bytes: what fits and the end, nothing past them.
    for (const auto& [length, value, expected] : {std::tuple{1, -1.5, ""}, {1, 2.0, ""}, {2, -1.5, "0"}, {2, 7.0, "7"}}) {
        // The bytes after the given length are guards, so a terminator written one too far shows
        // up at small[length]. With two bytes there is no room for a sign and a digit, and -1.5
        // comes out as 0.
        char small[4] = {'x', 'x', 'x', 'x'};
        ASSERT_NE(dgn_FormatNumber(small, length, value, 2, 0), nullptr);
        EXPECT_STREQ(small, expected) << length << " " << value;
        EXPECT_EQ(small[length], 'x') << length << " " << value;
    }
    char buf[4];
    EXPECT_EQ(dgn_FormatNumber(nullptr, 4, 1.0, 2, 0), nullptr);
    EXPECT_EQ(dgn_FormatNumber(buf, 0, 1.0, 2, 0), nullptr);
}

TEST(DgnFormatNumber, FontNamesAsAFormattedPrintWritesThem) {
    // The sizes cut at different places: 12 bytes keep two digits, so font 255 reads "DGN Font
    // 25", 10 bytes keep only the prefix, and 1 byte holds just the terminator.
    for (int32_t font : {0, 7, 100, 255, -3, INT32_MIN, INT32_MAX})
        for (size_t size : {size_t(32), size_t(12), size_t(10), size_t(1)}) {
            char ours[32], theirs[32];
            memset(ours, 'x', sizeof ours);
            dgn_FontName(ours, size, font);
            snprintf(theirs, size, "DGN Font %d", font);
            EXPECT_STREQ(ours, theirs) << font << " " << size;
        }
}

// The digits equal the C library's fixed conversion's, ties, halves, zeros of either sign and
// the very large and small included, and scaled values either side of 2^63 and 2^64 (where the
// exact integer form gives way to the general conversion).
TEST(DgnFormatNumber, DigitsEqualTheCLibrarys) {
    // The seed is fixed, so a failing value turns up again on the next run.
    std::mt19937_64 g(216);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-12, 12), places(0, 9);
    std::vector<std::pair<double, int>> values;
    for (double v : {0.0, -0.0, 0.5, -0.5, 2.5, 0.05, 0.995, 9.995, 1e-7, 1e300, -1e300, 5e-324, 1e22, 0.125,
                     9.2233720368547758e18, 1.8446744073709552e19, 9.2233720368547758e16, 4503599627370495.5, 1e-30,
                     2.2250738585072014e-308, 0.3})
        for (int d = 0; d <= 20; ++d) values.emplace_back(v, d);
    for (int k = 0; k < 20000; ++k) {
        double v = unit(g) * pow(10.0, exponent(g));
        if (k % 3 == 0) v = round(v * 1000) / 1000;
        // Multiples of an eighth are exact in binary and so give true ties: 0.1 becomes 0.125 +
        // 0.5 = 0.625, halfway between 0.62 and 0.63 at two places.
        if (k % 5 == 0) v = round(v * 8) / 8 + 0.5;
        values.emplace_back(v, places(g));
    }
    for (const auto& [v, d] : values) {
        // 1e300 has 301 digits before the point, and with twenty decimals it still fits in 400.
        char ours[400], theirs[400];
        int32_t point = 0, negative = 0;
        int p = 0, n = 0;
        const int r = fcvt_r(v, d, &p, &n, theirs, sizeof theirs);
        ASSERT_EQ(dgn_FixedDigits(v, d, &point, &negative, ours, sizeof ours), r) << v << " " << d;
        // After a failure, which both must report alike, the buffers hold nothing to compare.
        if (r != 0) continue;
        EXPECT_STREQ(ours, theirs) << v << " " << d;
        EXPECT_EQ(point, p) << v << " " << d;
        EXPECT_EQ(negative, n) << v << " " << d;
    }
}

}  // namespace
