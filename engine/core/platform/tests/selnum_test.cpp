#include <gtest/gtest.h>

#include "vx/sel_num.h"

#include "../sel_session.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Conv {
    const char* decimal;
    const char* thousand;
    int16_t leadingZero;
};
Conv g_conv = {".", ",", 0};

void ReadConventions(vx::selnum::Conventions* c) {
    snprintf(c->decimal, sizeof c->decimal, "%s", g_conv.decimal);
    snprintf(c->thousand, sizeof c->thousand, "%s", g_conv.thousand);
    c->leadingZero = g_conv.leadingZero;
}

class NumberText : public ::testing::Test {
protected:
    void SetUp() override {
        g_conv = {".", ",", 0};
        vx::selnum::SessionServices h;
        h.conventions = ReadConventions;
        vx::selnum::SetSessionServices(h, &saved_);
    }
    void TearDown() override { vx::selnum::SetSessionServices(saved_); }
    vx::selnum::SessionServices saved_;
};

std::string Intl(double v, int32_t decimals, int32_t size = 64) {
    char buf[256];
    memset(buf, 'X', sizeof buf);
    const char* r = SEL_OS_ftoa_intl(buf, size, v, decimals);
    EXPECT_EQ(buf[size], 'X') << "wrote past the buffer";
    return r ? r : "(null)";
}

} // namespace

TEST_F(NumberText, FormatsWithTheUserConventions) {
    struct Case {
        Conv conv;
        double value;
        int32_t decimals;
        const char* want;
    } cases[] = {
        {{".", ",", 0}, 1234567.891, -2, "1,234,567.89"},
        {{".", ",", 0}, 1234567.891, 2, "1,234,567.89"},
        {{".", ",", 0}, 1234567.891, 4, "1,234,567.891"},
        {{".", ",", 0}, 2.5, 3, "2.5"},
        {{".", ",", 0}, 2.5, -3, "2.500"},
        {{".", ",", 0}, 0.25, -1, ".3"},
        {{".", ",", 1}, 0.25, -1, "0.3"},
        {{".", ",", 0}, 0.004, -2, ".00"},
        {{".", ",", 0}, 0.006, -2, ".01"},
        {{".", ",", 0}, 0.004, 2, "0"},
        {{".", ",", 0}, 1234, 0, "1,234"},
        {{".", "", 0}, 1234, 0, "1234"},
        {{".", ",", 0}, 123, -2, "123.00"},
        {{".", ",", 0}, -1234.5, -1, "-1,234.5"},
        {{".", ",", 0}, 999.96, -1, "1,000.0"},
        {{".", ",", 0}, 0.0, -2, "0.00"},
        {{".", ",", 1}, 0.3, 0, "0"},
        {{".", ",", 0}, 0.7, 0, "1"},
        {{".", ",", 0}, 0.05, 0, "0"},
        {{",", ".", 0}, 1234567.25, -2, "1.234.567,25"},
        {{" dec ", "'", 1}, 12345.5, 1, "12'345 dec 5"},
    };
    for (const Case& c : cases) {
        g_conv = c.conv;
        EXPECT_EQ(Intl(c.value, c.decimals), c.want) << c.value << " " << c.decimals;
    }
    // Cut to the buffer, then trimmed; invalid arguments.
    g_conv = {".", ",", 0};
    EXPECT_EQ(Intl(1234567.891, -2, 6), "1,234");
    EXPECT_EQ(Intl(12.5, 3, 4), "12");
    char b[8];
    EXPECT_EQ(SEL_OS_ftoa_intl(nullptr, 8, 1.0, 2), nullptr);
    EXPECT_EQ(SEL_OS_ftoa_intl(b, 0, 1.0, 2), nullptr);
    EXPECT_EQ(SEL_OS_ftoa_intl(b, 8, 1.0, INT32_MIN), nullptr);
    // Huge decimal counts and magnitudes stay inside the buffer.
    EXPECT_EQ(Intl(1.0, INT32_MAX, 10), "1");
    EXPECT_EQ(Intl(1.0, -INT32_MAX, 10), "1.0000000");
    EXPECT_EQ(Intl(1e300, -2, 8), "1,000,0");
}

TEST_F(NumberText, PlainFormsAndSignificantDecimals) {
    char b[64];
    EXPECT_STREQ(SEL_OS_ftoa(b, sizeof b, -0.5, -1), "-0.5");
    EXPECT_STREQ(SEL_OS_ftoa(b, sizeof b, 1234567.125, -3), "1234567.125");
    EXPECT_STREQ(SEL_OS_ftoa(b, sizeof b, 0.5, 8), "0.5");
    g_conv = {",", ".", 1};   // the user's conventions never reach the plain form
    EXPECT_STREQ(SEL_OS_ftoa(b, sizeof b, 1234.5, -2), "1234.50");
    EXPECT_STREQ(SEL_OS_ftoa_floating(b, 32, 0.000123, 2), "0,00012");
    g_conv = {".", ",", 1};
    EXPECT_STREQ(SEL_OS_ftoa_floating(b, 32, 0.000123, 2), "0.00012");
    EXPECT_STREQ(SEL_OS_ftoa_floating(b, 32, 0.000123, -4), "0.0001230");
    EXPECT_STREQ(SEL_OS_ftoa_floating(b, 8, 0.000123, 2), "0.0001");
}

TEST_F(NumberText, GroupedAndPlainIntegers) {
    char b[64];
    EXPECT_STREQ(SEL_OS_ltoa_intl(-1234567, b, 10), "-1,234,567");
    EXPECT_STREQ(SEL_OS_ltoa_intl(-123, b, 10), "-123");
    EXPECT_STREQ(SEL_OS_itoa_intl(INT32_MIN, b, 10), "-2,147,483,648");
    EXPECT_STREQ(SEL_OS_i64toa_intl(INT64_MIN, b, 10), "-9,223,372,036,854,775,808");
    EXPECT_STREQ(SEL_OS_ltoa_intl(-1, b, 16), "ff,fff,fff");
    g_conv = {".", "", 0};
    EXPECT_STREQ(SEL_OS_ltoa_intl(1234567, b, 10), "1234567");
    EXPECT_STREQ(SEL_OS_ltoa(-255, b, 10), "-255");
    EXPECT_STREQ(SEL_OS_ltoa(-1, b, 16), "ffffffff");
    EXPECT_STREQ(SEL_OS_ultoa(4294967295u, b, 36), "1z141z3");
    EXPECT_STREQ(SEL_OS_itoa(0, b, 2), "0");
}

TEST_F(NumberText, Parsing) {
    struct Case {
        const char* text;
        int32_t want;
    } longs[] = {
        {"  -42abc", -42}, {"- 42", 0}, {"\t+17", 17}, {"", 0},
        // 32-bit arithmetic wraps without a signed overflow.
        {"2147483648", INT32_MIN}, {"4294967297", 1}, {"99999999999999999999", 1661992959},
    };
    for (const Case& c : longs) {
        EXPECT_EQ(SEL_OS_atol(c.text), c.want) << c.text;
        EXPECT_EQ(SEL_OS_atoi(c.text), c.want) << c.text;
    }
    double d = -1;
    SEL_OS_atof("  -1.25e2x", &d);
    EXPECT_DOUBLE_EQ(d, -125.0);
    SEL_OS_atof("3.5D-1", &d);
    EXPECT_DOUBLE_EQ(d, 0.35);
    // The nearest double to the text, to the last bit.
    for (const char* exact : {"0.734923227", "-0.02349858921", "0.014767647740", "-0.0031125580"}) {
        SEL_OS_atof(exact, &d);
        EXPECT_EQ(d, std::strtod(exact, nullptr)) << exact;
    }
    SEL_OS_atof("1e99999999999", &d);
    EXPECT_TRUE(std::isinf(d) || std::isfinite(d));

    g_conv = {",", ".", 0};
    EXPECT_EQ(SEL_OS_atof_intl("1.234,5", &d), 1);
    EXPECT_DOUBLE_EQ(d, 1234.5);
    EXPECT_EQ(SEL_OS_atol_intl("1.234.567"), 1234567);
    EXPECT_EQ(SEL_OS_atoi_intl("99.999.999.999"), INT32_MAX);
    g_conv = {".", ",", 0};
    struct FCase {
        const char* text;
        int32_t exact;
        double value;
    } floats[] = {{"2.5", 1, 2.5}, {"2.50", 0, 2.5}, {"2.5x", 0, 2.5}, {"1,000.25", 1, 1000.25},
                  {"", 0, 0.0}, {",,,", 0, 0.0}, {"-0.125", 1, -0.125}, {".5", 0, 0.5}};
    for (const FCase& c : floats) {
        d = 99;
        EXPECT_EQ(SEL_OS_atof_intl(c.text, &d), c.exact) << c.text;
        EXPECT_DOUBLE_EQ(d, c.value) << c.text;
    }
    std::string longText(5000, '7');
    EXPECT_EQ(SEL_OS_atof_intl(longText.c_str(), &d), 0);
    EXPECT_TRUE(std::isinf(d));
}

TEST_F(NumberText, TypedValuesAndMemmem) {
    char out[32];
    SEL_GenericValue v{};
    v.type = SEL_GENERIC_INT16;
    v.value.i16 = -12345;
    SEL_OS_GENERICtoSTR(&v, out, sizeof out);
    EXPECT_STREQ(out, "-12,345");
    v.type = SEL_GENERIC_DOUBLE;
    v.value.d = 1234.56789;
    SEL_OS_GENERICtoSTR(&v, out, sizeof out);
    EXPECT_STREQ(out, "1,234.568");   // the measurement window's 3 decimals
    v.type = SEL_GENERIC_UINT32;
    v.value.u32 = 4000000000u;
    SEL_OS_GENERICtoSTR(&v, out, sizeof out);
    EXPECT_STREQ(out, "4000000000");
    strcpy(out, "keep");
    v.type = 13;
    SEL_OS_GENERICtoSTR(&v, out, sizeof out);
    EXPECT_STREQ(out, "keep");

    const char block[] = "abcabd";
    EXPECT_EQ(SEL_OS_memmem(block, 6, "abd", 3), block + 3);
    EXPECT_EQ(SEL_OS_memmem(block, 6, "bde", 3), nullptr);
    EXPECT_EQ(SEL_OS_memmem(block, 0, "a", 1), nullptr);
}

namespace {
std::string g_inner;
void ReenteringConventions(vx::selnum::Conventions* c) {
    // As a message pump inside the settings read would: a formatter called while one runs.
    static int depth = 0;
    if (depth++ == 0) {
        char inner[64];
        g_inner = SEL_OS_ltoa_intl(-987654, inner, 10);
        double d = 0;
        SEL_OS_atof_intl("5,555.5", &d);
        g_inner += " " + std::string(SEL_OS_ftoa_intl(inner, sizeof inner, d, -1));
    }
    --depth;
    snprintf(c->decimal, sizeof c->decimal, ".");
    snprintf(c->thousand, sizeof c->thousand, ",");
}
} // namespace

TEST(NumberTextReentry, AFormatterCalledInsideAnotherLeavesItsTextAlone) {
    vx::selnum::SessionServices h, saved;
    h.conventions = ReenteringConventions;
    vx::selnum::SetSessionServices(h, &saved);
    char out[64];
    EXPECT_STREQ(SEL_OS_ltoa_intl(1234567, out, 10), "1,234,567");
    EXPECT_EQ(g_inner, "-987,654 5,555.5");
    EXPECT_STREQ(SEL_OS_ftoa_intl(out, sizeof out, 1234.25, -2), "1,234.25");
    vx::selnum::SetSessionServices(saved);
}

// The plain text of random doubles, read back by the peer's float(), lies within half a
// unit of the last printed digit.
TEST(NumberTextPeer, PlainTextReadsBackWithinHalfAUnit) {
    const char* base = getenv("VX_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "selnum_peer";
    std::filesystem::create_directories(dir);
    std::string file = (dir / "values.txt").string();
    {
        std::ofstream out(file);
        std::mt19937_64 rng(20261216);
        std::uniform_real_distribution<double> mant(-1.0, 1.0);
        std::uniform_int_distribution<int> exp10(-8, 15), dec(0, 9);
        char buf[128], hex[64];
        for (int i = 0; i < 10000; ++i) {
            double v = mant(rng) * std::pow(10.0, exp10(rng));
            int d = dec(rng);
            ASSERT_NE(SEL_OS_ftoa(buf, sizeof buf, v, -d), nullptr);
            snprintf(hex, sizeof hex, "%a", v);
            out << hex << ' ' << d << ' ' << buf << '\n';
        }
    }
    std::string script = R"PY(
import sys
bad = 0
for line in open(sys.argv[1]):
    h, d, text = line.split()
    v = float.fromhex(h); d = int(d); got = float(text)
    decimals = len(text.split('.')[1]) if '.' in text else 0
    tol = 0.5 * 10.0 ** -d * (1 + 1e-9) + abs(v) * 4e-16
    if decimals != d or abs(got - v) > tol:
        bad += 1
        if bad < 5: print('mismatch', h, d, text)
sys.exit(1 if bad else 0)
)PY";
    std::vector<std::string> all = {"/usr/bin/python3", "-c", script, file};
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
