// The W4W bridge's table: filters and formats both ways, and the formats read as tables.
#include "w4wread.h"

#include <gtest/gtest.h>

namespace {

TEST(W4wTable, FiltersAndFormatsBothWays) {
    const struct {
        int32_t filter;
        uint32_t format;
    } pairs[] = {
        {2, 0x321F0000},  {7, 0x32080000},  {9, 0x32250000},  {21, 0x322F0000}, {34, 0x32480000},
        {48, 0x32090000}, {49, 0x320A0000}, {56, 0x324D0000}, {58, 0x324F0000}, {60, 0x32470000},
        {62, 0x32500000}, {63, 0x32150000}, {703, 0x321E0000}, {801, 0x321D0000},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.filter);
        EXPECT_EQ(txt::W4wFilterOf(p.format), p.filter);
        EXPECT_EQ(txt::W4wFormatOf(p.filter), p.format);
    }
    // Numbers between filters and formats outside the list.
    for (int32_t filter : {0, 1, 12, 19, 38, 41, 50, 53, 55, 61, 64, 702, 800, -1})
        EXPECT_EQ(txt::W4wFormatOf(filter), 0x10101u) << filter;
    for (uint32_t format : {0x72620000u, 0x72670000u, 0x32050000u, 0x320B0000u, 0u})
        EXPECT_EQ(txt::W4wFilterOf(format), -1) << std::hex << format;
}

TEST(W4wTable, SpreadsheetsAreReadAsTables) {
    for (uint32_t format : {0x322F0000u, 0x322E0000u, 0x321D0000u, 0x32150000u})
        EXPECT_TRUE(txt::W4wIsSpreadsheet(format)) << std::hex << format;
    for (uint32_t format : {0x32080000u, 0x32250000u, 0x320A0000u, 0x321E0000u})
        EXPECT_FALSE(txt::W4wIsSpreadsheet(format)) << std::hex << format;
}

}  // namespace
