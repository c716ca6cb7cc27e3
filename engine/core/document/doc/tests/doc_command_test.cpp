// Command tests and the engine API's command overrides.
#include "docfixture.h"

#include <map>
#include <utility>

namespace {

// A command layer: per command, the override bits that are on.
struct Commands {
    // An absent command reads as 0, since operator[] inserts it, so it starts with no override on.
    std::map<int32_t, int32_t> overrides;
    // Kept in call order, which the first test compares.
    std::vector<std::pair<int32_t, int32_t>> queries; // command, query
};
Commands g_commands;

// Results: 4 hidden, 0 disabled by bit 2, otherwise 1. The hiding bits count only for their own
// query, so with override 8 on, query 8 gives 4 while query 0x33 still gives 1.
int32_t check(OBJ_Object*, OBJ_Object*, int32_t command, int32_t query) {
    g_commands.queries.emplace_back(command, query);
    int32_t o = g_commands.overrides[command];
    // Override 8 hides a command from kind-2 tests, 4 from kind-1 tests.
    if ((query == 8 && (o & 8)) || (query == 4 && (o & 4))) return 4;
    return (o & 2) ? 0 : 1;
}

int32_t override(int32_t command, int32_t what, int32_t on) {
    int32_t& o = g_commands.overrides[command];
    // Other bits stay as they were, so successive calls add up: 16, 64 and 4 leave 84.
    o = on ? o | what : o & ~what;
    return 0;
}

class CommandTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The recorder is global, so overrides and queries left by an earlier test must go.
        g_commands = Commands{};
        saved_ = vx::doc::Commands();
        vx::doc::Commands() = {check, override};
    }
    void TearDown() override {
        vx::doc::Commands() = saved_;
        DocTest::TearDown();
    }
    vx::doc::CommandCalls saved_{};
};

TEST_F(CommandTest, TestsAskTheirQueryThenTheGeneralOne) {
    EXPECT_EQ(ISL_TestCommand(nullptr, 1200, 1), 1);
    EXPECT_EQ(g_commands.queries,
              (std::vector<std::pair<int32_t, int32_t>>{{1200, 4}, {1200, 0x33}}));
    g_commands.queries.clear();
    EXPECT_EQ(ISL_TestCommand(nullptr, 1200, 7), 1);
    EXPECT_EQ(g_commands.queries, (std::vector<std::pair<int32_t, int32_t>>{{1200, 0x33}}));
    // Kind 2 is answered 4 by this bit; kind 1 asks with query 4, which ignores it.
    g_commands.overrides[1200] = 8;
    EXPECT_EQ(ISL_TestCommand(nullptr, 1200, 2), 4);
    EXPECT_EQ(ISL_TestCommand(nullptr, 1200, 1), 1);
}

TEST_F(CommandTest, OverridesByKind) {
    // Bits 1 and 2 give overrides 16 and 64 for the kinds that pass them; bit 4 gives 4, 8 or 2
    // for kinds 1, 2 and 8.
    struct Case {
        int32_t kind, bits, expected;
    } cases[] = {
        {1, 0x7, 16 | 64 | 4},
        {2, 0x4, 8},
        {8, 0x5, 16 | 2},
        {3, 0x7, 16 | 64}, // other kinds only take the first two
    };
    for (const Case& c : cases) {
        g_commands.overrides.clear();
        int32_t r = ISL_APIOverrideCommandEnabling(1300, c.kind, c.bits);
        EXPECT_EQ(g_commands.overrides[1300], c.expected) << c.kind;
        // Kind 3 returns -5 although its first two overrides have been applied.
        EXPECT_EQ(r, c.kind == 3 ? -5 : 0) << c.kind;
    }
}

TEST_F(CommandTest, ExtensionEntriesReportWhetherTheHiddenBitChanged) {
    EXPECT_EQ(ISL_GetPropertyX(0, 20, 1400), 1);
    EXPECT_EQ(ISL_SetPropertyX(0, 20, 1400, 0x4), 1);
    EXPECT_EQ(ISL_GetPropertyX(0, 20, 1400), 4);
    EXPECT_EQ(ISL_SetPropertyX(0, 20, 1400, 0x4), 0); // already hidden
    EXPECT_EQ(ISL_GetPropertyX(0, 21, 1400), 1);      // kind 1 is a separate override
    EXPECT_EQ(ISL_SetPropertyX(0, 21, 1400, 0x4), 1);
    // Clearing one entry counts as a change even while the other stays hidden.
    EXPECT_EQ(ISL_SetPropertyX(0, 20, 1400, 0), 1);
    // A nonzero first argument reads as 0 and cannot be set; command 0 and entry 22 are refused
    // too.
    EXPECT_EQ(ISL_GetPropertyX(1, 20, 1400), 0);
    EXPECT_EQ(ISL_SetPropertyX(1, 20, 1400, 0), -1);
    EXPECT_EQ(ISL_SetPropertyX(0, 20, 0, 0), -1);
    EXPECT_EQ(ISL_SetPropertyX(0, 22, 1400, 0), -1);
}

} // namespace
