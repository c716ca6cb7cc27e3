// The support routines' tables: results, availability, units, stamp positions, the UI setting
// map and the shared enumerations as generated.
#include <gtest/gtest.h>

#include <set>

#include "ctl_support.h"
#include "os/com.h"

namespace {

using namespace vx::ctl;

// Two engine results are translated: -2 becomes the out-of-memory HRESULT and -1 becomes S_FALSE.
// The others pass through with their bits unchanged, so -12 reads as 0xFFFFFFF4 when unsigned.
TEST(SupportTables, MapsEngineAndCommandResults) {
    struct Case {
        int32_t engine;
        uint32_t hr;
    };
    for (Case c : {Case{-2, 0x8007000Eu}, Case{-1, 1u}, Case{0, 0u}, Case{-12, 0xFFFFFFF4u}, Case{5, 5u}})
        EXPECT_EQ(uint32_t(MapEngineResult(c.engine)), c.hr) << c.engine;
    // Commands report less: each nonzero result tried, positive or negative, becomes S_FALSE, so
    // the code itself does not reach the caller.
    for (int32_t r : {-1, 1, 7}) EXPECT_EQ(MapCommandResult(r), os::com::S_FALSE) << r;
    EXPECT_EQ(MapCommandResult(0), os::com::S_OK);
}

// Bit 0x04 is tested first and wins over the others (0x05 and 0x07 are removed). Then bit 0x01
// decides between enabled and greyed, and bit 0x02 adds the check mark only when 0x01 is set: 0x03
// is enabled and checked, 0x02 alone is greyed.
TEST(SupportTables, CommandAvailabilityTestsInOrderAndNeverGivesChecked) {
    struct Case {
        uint32_t flags;
        int32_t availability;
    };
    for (Case c : {Case{0x05, VN_UI_REMOVED}, Case{0x02, VN_UI_GREYED}, Case{0x03, VN_UI_ENABLED_CHECKED},
                   Case{0x01, VN_UI_ENABLED}, Case{0x00, VN_UI_GREYED}, Case{0x07, VN_UI_REMOVED}})
        EXPECT_EQ(CommandAvailability(c.flags), c.availability) << c.flags;
    // Covers every combination of the six lowest bits, not just the three that have a meaning
    // above.
    for (uint32_t f = 0; f < 64; ++f) EXPECT_NE(CommandAvailability(f), VN_UI_CHECKED);
}

TEST(SupportTables, UnitTypesBothWays) {
    struct Row {
        int32_t unitType, engine;
    };
    // Every named unit and its engine unit of the same meaning.
    const Row rows[] = {{VN_UNITS_PROPORTIONAL, 13}, {VN_UNITS_INCH, 1}, {VN_UNITS_CM, 2}, {VN_UNITS_PIXEL, 0},
                        {VN_UNITS_FT, 5}, {VN_UNITS_MM, 3}, {VN_UNITS_M, 4}, {VN_UNITS_POINTS, 6},
                        {VN_UNITS_TWIPS, 7}, {VN_UNITS_CUSTOM1, 8}, {VN_UNITS_CUSTOM2, 9}, {VN_UNITS_CUSTOM3, 10},
                        {VN_UNITS_PERCENT, 12}};
    // These rows convert both ways without loss. The values after the loop do not, since several
    // of them share one result.
    for (Row r : rows) {
        EXPECT_EQ(UnitTypeToEngine(r.unitType), r.engine) << r.unitType;
        EXPECT_EQ(UnitTypeFromEngine(r.engine), r.unitType) << r.engine;
    }
    // The default unit goes to the engine as 2, the same as centimetres, so converting back gives
    // VN_UNITS_CM and not the default.
    EXPECT_EQ(UnitTypeToEngine(VN_UNITS_DEFAULT), 2);
    // 14 is lopsided: it goes to the engine as 8, like VN_UNITS_CUSTOM1, but an engine 14 comes
    // back as 14.
    EXPECT_EQ(UnitTypeToEngine(14), 8);
    for (int32_t u : {int32_t(VN_UNITS_DEG), int32_t(VN_UNITS_RAD), 15, -1, 99}) EXPECT_EQ(UnitTypeToEngine(u), 2) << u;
    EXPECT_EQ(UnitTypeFromEngine(14), 14);
    for (int32_t u : {11, 16, 17, -1}) EXPECT_EQ(UnitTypeFromEngine(u), VN_UNITS_DEFAULT) << u;
}

TEST(SupportTables, StampPositions) {
    // Indexed by the public position: 0 to 2 all give 0, and 9 and 10 give 4 and 5, so the order
    // differs from the engine's.
    const int16_t expected[11] = {0, 0, 0, 1, 2, 3, 6, 7, 8, 4, 5};
    for (int32_t p = 0; p <= 10; ++p) EXPECT_EQ(StampPositionToEngine(p), expected[p]) << p;
    // The first value past the table falls back to 0 instead of reading beyond it.
    EXPECT_EQ(StampPositionToEngine(11), 0);
}

TEST(SupportTables, UISettingMapGoesBothWaysOnceEach) {
    size_t rows = 0;
    std::set<int32_t> items, settings;
    // Column 0 is the engine item and column 1 the public value; a row whose item is 0 ends the
    // map.
    for (const auto* row = UISettingMap; row[0][0] != 0; ++row, ++rows) {
        EXPECT_TRUE(items.insert(row[0][0]).second) << "engine item twice: " << row[0][0];
        EXPECT_TRUE(settings.insert(row[0][1]).second) << "public value twice: " << row[0][1];
        EXPECT_EQ(ToEngineUISetting(row[0][1]), row[0][0]);
        EXPECT_EQ(FromEngineUISetting(row[0][0]), row[0][1]);
    }
    EXPECT_EQ(rows, 182u);
    // The 182 rows have indexes 0 to 181, so this is the end row, with 0 in both columns.
    EXPECT_EQ(UISettingMap[182][1], 0);
    struct Pair {
        int32_t setting, item;
    };
    // The two number spaces overlap: 81 is the engine item of setting 194, but as a setting it
    // means item 21. A value must never be passed on without conversion.
    for (Pair p : {Pair{149, 1025}, Pair{194, 81}, Pair{200, 1079}, Pair{1081, 1082}, Pair{11, 11}, Pair{79, 10},
                   Pair{81, 21}, Pair{82, 31}, Pair{124, 119}, Pair{195, 1071}, Pair{142, 1018}, Pair{67, 68}})
        EXPECT_EQ(ToEngineUISetting(p.setting), p.item) << p.setting;
    for (int32_t unknown : {0, 21, 31, 51, 71, 83, 100, 105, 202, 1080, -1}) EXPECT_EQ(ToEngineUISetting(unknown), 0);
    for (int32_t unknown : {0, 1, 1060, 1076, 9999}) EXPECT_EQ(FromEngineUISetting(unknown), 0);
}

// The values are written out as numbers so that a change in the generated enumerations fails here.
TEST(SupportTables, SharedEnumerationsCarryTheirOddValues) {
    EXPECT_EQ(VN_TOGGLE, 30);
    EXPECT_EQ(VN_MEASUREMENT_UNITS_RAD, 32);
    EXPECT_EQ(VN_UNITS_RAD, 17);
    EXPECT_EQ(VN_COLORTYPE_24_BIT_COLOR, 5);
    EXPECT_EQ(VN_ORIENT_PRINT_DRIVER, 5);
    EXPECT_EQ(VN_PROPSCOPE_LAYER, 512);
    EXPECT_EQ(VN_CAD_ENTITY_INDEXING_ALL, 32);
    EXPECT_EQ(VN_CAD_ENTITY_INDEXING_CRITERIA_NOCASE, 8);
    EXPECT_EQ(VN_ROTATION_PORTRAIT, 8);
    EXPECT_EQ(API_FF_PROPRIETARY, -3);
    EXPECT_EQ(API_FF_JP2_RATE4, 100);
    EXPECT_EQ(API_FF_JTOPEN, 572);
    EXPECT_EQ(API_MPAGE_SMF_V30, 622);
    EXPECT_EQ(API_FF_UNICODETEXT_BE, 742);
    EXPECT_EQ(API_FF_POCKET_EXCEL, 851);
    EXPECT_STREQ(COLORTYPE_Help, "Color types");
    EXPECT_STREQ(CAD_ENTITY_INDEXING_Help, CAD_ENTITY_INDEXING_CRITERIA_Help);
}

} // namespace
