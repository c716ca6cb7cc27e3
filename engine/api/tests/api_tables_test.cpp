// The library's tables as data: every error row, format row, command pair and UI pair.
#include <gtest/gtest.h>

#include <string>

#include "vx/api.h"
#include "vx/impl.h"

#include "impl/api_tables.h"

namespace {

// Checks the library's translation tables row by row against the functions that read them: result
// codes and their texts, format ids, command ids, interface numbers and colours. The test
// accessors hand out the raw rows with their count, and the tests assert that count before walking
// the rows, so an added or dropped row fails first. Hand-picked pairs then pin values and
// fallbacks that a walk over the rows would not show. No fixture or window is involved.
TEST(ApiErrorTable, EveryCodeGivesItsOwnMessageTextAndAnUnknownOneFailure) {
    size_t n = 0;
    const vx::api::ErrorRow* rows = API_ErrorRowsForTests(&n);
    ASSERT_EQ(n, 121u);
    EXPECT_STREQ(rows[0].name, "VN_SUCCESS");
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        // Filled beforehand, so a call that returns 0 without writing a text fails the comparison
        // below.
        char text[300] = "untouched";
        EXPECT_EQ(IMPL_GetErrorMessage(rows[i].code, int32_t(sizeof text), text), 0);
        if (rows[i].code == VN_ERR_CMD_ID_NOT_PERMITTED) continue;   // its text is the implementer's
        EXPECT_STREQ(text, rows[i].text);
    }
    char text[64];
    EXPECT_EQ(IMPL_GetErrorMessage(12345, int32_t(sizeof text), text), 0);
    EXPECT_STREQ(text, "Failure.");
    // Cut to the caller's buffer, never past it.
    char small[9] = "xxxxxxxx";
    // Room for 5 holds the four characters of "The " and the terminator at index 4, so small[5] is
    // the first byte that must keep its x.
    EXPECT_EQ(IMPL_GetErrorMessage(VN_ERR_USER_ABORT, 5, small), 0);
    EXPECT_STREQ(small, "The ");
    EXPECT_EQ(small[5], 'x');
}

TEST(ApiErrorTable, EngineResultsBecomeApiCodes) {
    const struct {
        int32_t engine, api;
    } cases[] = {{0, 0}, {-1, -1}, {-2, -13}, {-3, -1}, {-4024, -100}, {-4027, -100}, {-4028, -11},
                 {-7003, -4}, {-7002, -223}, {-6201, -58}, {-5201, -1}, {-5210, -109}, {-5203, -284},
                 {-5238, -285}, {-5251, -288}, {-5274, -283}, {12, -1}};
    // Several engine codes fold into one API code, as -4024 and -4027 both give -100, and a
    // positive result like 12 becomes the general -1. The conversion therefore cannot be reversed.
    for (const auto& c : cases) EXPECT_EQ(IMPL_ConvertResultToAPI(c.engine), c.api) << c.engine;
}

TEST(ApiFormatTable, TheFirstMatchingRowDecidesBothWays) {
    const struct {
        int32_t api;
        int64_t engine;
    } fromApi[] = {{3, 0x304}, {80, 0x8004}, {525, 0x32060000}, {508, 0x80C0000}, {5, 0x40000000},
                   {600, 0x1050000}, {0, -1}, {-1, -1}, {-3, -1}, {9999, -1}, {519, -1}};
    for (const auto& c : fromApi) EXPECT_EQ(API_FFConvertFromAPI(c.api), int32_t(c.engine)) << c.api;
    const struct {
        int64_t engine;
        int32_t api;
    } toApi[] = {{0x304, 3},   {0x10101, 0},  {0x101, 0},   {0x20020000, 0}, {0x202, -3},
                 {0x281B0000, 508}, {0x281A0000, 508}, {0xB04, 5}, {0x40000000, 5}, {0x1050000, 600},
                 {0x10D0000, 607}, {0x3C21, 72},  {0x12345678, -1}};
    // A trip from the engine side need not return to its start: 0x281B0000 gives 508, but 508 goes
    // out as 0x80C0000.
    for (const auto& c : toApi) EXPECT_EQ(API_FFConvertToAPI(int32_t(c.engine)), c.api) << std::hex << c.engine;
    EXPECT_EQ(API_FFConvertToAPI(API_FFConvertFromAPI(523)), 72) << "GIF's engine id is met first as 72";

    size_t n = 0;
    const vx::api::FormatRow* rows = API_FormatRowsForTests(&n);
    ASSERT_EQ(n, 345u);
    for (size_t i = 0; i < n; ++i) {
        const int32_t api = rows[i].api;
        // Ids of 0 and below convert to -1 on the way out, so they have no round trip to check.
        if (api <= 0) continue;
        size_t seen = 0;
        for (size_t j = 0; j < n; ++j) seen += rows[j].api == api;
        // An id held by several rows is resolved by the first of them, so the later rows would
        // fail the comparison through no error of their own.
        if (seen != 1) continue;
        const int32_t back = API_FFConvertToAPI(API_FFConvertFromAPI(api));
        if (api == 9 || api == 54 || api == 59) {
            EXPECT_EQ(back, 5) << "retired id " << api;
            continue;
        }
        size_t shared = 0;   // an engine id of two rows comes back as the first row's id
        for (size_t j = 0; j < n; ++j) shared += rows[j].engine == rows[i].engine;
        if (shared == 1) EXPECT_EQ(back, api) << "row " << i;
    }
}

TEST(ApiCommandTable, PairsTranslateBothWaysAndAddedCommandsPass) {
    size_t n = 0;
    const vx::api::CommandPair* pairs = API_CommandPairsForTests(&n);
    ASSERT_EQ(n, 340u);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(pairs[i].api);
        EXPECT_EQ(API_TranslateCommandFromAPI(pairs[i].api), pairs[i].engine);
        // Engine ids from 4096 up pass back unchanged, so they do not return to their pair: 540
        // goes to 5000, and 5000 stays 5000.
        if (pairs[i].engine < 4096 && pairs[i].api != 522) {
            EXPECT_EQ(API_TranslateCommandToAPI(pairs[i].engine), pairs[i].api);
        }
    }
    const struct {
        int32_t engine, api;
    } toApi[] = {{1024, 100}, {1410, 243}, {5000, 5000}, {4096, 4096}, {1023, -1}, {0, -1}};
    for (const auto& c : toApi) EXPECT_EQ(API_TranslateCommandToAPI(c.engine), c.api) << c.engine;
    EXPECT_EQ(API_TranslateCommandFromAPI(540), 5000);
    EXPECT_EQ(API_TranslateCommandFromAPI(99), -1);
}

TEST(ApiUiConfigTable, PairsGoBothWaysAndTheZeroPairEndsThem) {
    size_t n = 0;
    const vx::api::UiPair* pairs = API_UiPairsForTests(&n);
    ASSERT_EQ(n, 182u);
    // The count leaves out the closing zero pair, so pairs[n] is still a readable element here.
    EXPECT_EQ(pairs[n].engine, 0);
    EXPECT_EQ(pairs[n].api, 0);
    for (size_t i = 0; i < n; ++i) {
        // Both directions can hold for the whole table only while no number is paired with two
        // different partners.
        EXPECT_EQ(API_ConvertCFGNumberToAPI(pairs[i].engine), pairs[i].api);
        EXPECT_EQ(API_ConvertAPINumberToCFG(pairs[i].api), pairs[i].engine);
    }
    const struct {
        int32_t engine, api;
    } cases[] = {{10, 79}, {1082, 1081}, {57, 56}, {81, 194}};
    for (const auto& c : cases) {
        EXPECT_EQ(API_ConvertCFGNumberToAPI(c.engine), c.api);
        EXPECT_EQ(API_ConvertAPINumberToCFG(c.api), c.engine);
    }
    // A number without a pair gives 0, the same answer as 0 itself, so 0 cannot serve as a real
    // number on either side.
    EXPECT_EQ(API_ConvertCFGNumberToAPI(1), 0);
    EXPECT_EQ(API_ConvertCFGNumberToAPI(0), 0);
    EXPECT_EQ(API_ConvertAPINumberToCFG(0), 0);
}

TEST(ApiColours, IndexesOneToFifteenAndEverythingElseBlack) {
    const uint32_t expected[] = {255, 65535, 16711680, 16776960, 65280, 16711935, 12632256, 128,
                                 32896, 8388608, 8421376, 32768, 8388736, 8421504, 16777215};
    // Index i belongs to expected[i - 1]: index 3 gives 16711680, and that colour gives 3 again.
    for (int32_t i = 1; i <= 15; ++i) {
        EXPECT_EQ(API_ColorFromIndex(i), expected[i - 1]);
        EXPECT_EQ(API_IndexFromColor(expected[i - 1]), i);
    }
    EXPECT_EQ(API_ColorFromIndex(0), 0u);
    EXPECT_EQ(API_ColorFromIndex(16), 0u);
    EXPECT_EQ(API_IndexFromColor(0x123456), 0);
    EXPECT_EQ(API_IndexFromColor(0), 0);
}

} // namespace
