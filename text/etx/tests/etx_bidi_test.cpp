// Display order of right-to-left lines and the code pages of character sets, as tables.
#include "etxbidi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace etx;

TEST(EtxBidi, ReordersLines) {
    struct Case {
        std::string in, out;
        int32_t charset;
    };
    const Case cases[] = {
        {"Latin only", "only Latin", 0},  // a space is a neutral run of its own
        {"abc", "abc", 0},
        {"\xE0\xE1\xE2 123", "123 \xE2\xE1\xE0", 177},
        {"(abc)", "(abc)", 177},
        {"\xE0(\xE1)", "(\xE1)\xE0", 177},
        {"\xE0<x", "x>\xE0", 177},
        {"3.14", "3.14", 177},
        {"-5%", "-5%", 0},
        {"\xE0\xE1\r\n\xE2\xE3\n\xE4 a", "\xE1\xE0\r\n\xE3\xE2\na \xE4", 177},
        {"\r\n\r\n", "\r\n\r\n", 0},
        // A double-byte character starts a left-to-right run; a lead byte at the end is one
        // byte, a neutral run placed before the run that precedes it.
        {"\x82\xA0\x82", "\x82\x82\xA0", 128},
        {"ab\x82", "\x82" "ab", 128},
        {" \x82\xA0" "a", "a\xA0\x82 ", 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        EtxTextReOrderRtoL(s.data(), int32_t(s.size()), c.charset);
        EXPECT_EQ(s, c.out);
    }
    // A line longer than the stack buffer; reordering twice restores a symmetric line.
    std::string longLine(1000, '\xE0');
    longLine += "42";
    EtxReorderLine(longLine.data(), int32_t(longLine.size()), 177);
    EXPECT_EQ(longLine.substr(0, 2), "42");
    EtxTextReOrderRtoL(nullptr, 5, 0);
    std::string empty;
    EtxTextReOrderRtoL(empty.data(), 0, 0);
}

TEST(EtxBidi, CodePages) {
    const int32_t table[][2] = {{0, 1252},    {1, 1252},   {2, 42},     {128, 932},  {129, 949},  {130, 949},
                                {134, 936},   {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                                {181, 1255},  {178, 1256}, {179, 1256}, {180, 1256}, {186, 1257}, {204, 1251},
                                {238, 1250},  {254, 437},  {255, 1252}, {77, 1252}};
    for (const auto& r : table) {
        EXPECT_EQ(EtxCodePageOfCharset(r[0]), r[1]) << r[0];
        EXPECT_EQ(etxCharsetCodePage(uint8_t(r[0])), r[1]) << r[0];
    }
}

}  // namespace
