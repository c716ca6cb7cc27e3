/*
 * Exercises the command list through its exported calls, from building it to freeing it. The calls
 * take no list handle, so every test works on one shared list, and a test that needs a known start
 * destroys it first. Built-in rows are compared with the table they come from. The other tests add
 * external commands, change properties or set client flags, then read the result back through the
 * lookup and enabling calls.
 */
#include "viewstest.h"

#include <cstring>

using viewstest::ViewsTest;

namespace {

TEST_F(ViewsTest, StartBuildsTheRowsInTableOrder) {
    // Clears whatever list exists, so the create call is tested from nothing.
    CSL_DestroyCommandList();
    ASSERT_EQ(CSL_CreateCommandList(), 0);
    int32_t count = 0;
    const vx::views::BuiltinCommand* rows = vx::views::BuiltinCommands(&count);
    ASSERT_EQ(count, 427);
    // The row after the last has id 0. It ends the table and is not part of the count.
    EXPECT_EQ(rows[count].id, 0);
    // 1024 is the id of the first row, so this pointer is also the start of the list and can be
    // indexed in table order.
    CommandData* first = CSL_GetCommandData(1024);
    ASSERT_NE(first, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(first[i].id, rows[i].id);
        EXPECT_STREQ(first[i].name, rows[i].name);
        EXPECT_EQ(first[i].flags, CSL_CMD_AVAILABLE | CSL_CMD_ENABLED);
        EXPECT_EQ(first[i].checkedLabel, 0);
    }
    // The next id is one above the highest in the list: the last built-in is 5004, which gives
    // 5005. Without a list the answer falls back to 4096, the lowest external id.
    EXPECT_EQ(CSL_GetNextAvailableExtCommID(), 5005);
    // 1035 lies inside the built-in range but has no row, so the lookup gives null and not a
    // neighbouring row.
    EXPECT_EQ(CSL_GetCommandData(1035), nullptr);
    EXPECT_STREQ(CSL_CommandToString(1026), "FILE_OPEN");
    EXPECT_STREQ(CSL_CommandToString(5002), "5002");
    CSL_DestroyCommandList();
    EXPECT_EQ(CSL_GetNextAvailableExtCommID(), 4096);
    EXPECT_EQ(CSL_CommandToString(1026), nullptr);
}

TEST_F(ViewsTest, ButtonImagesFollowTheButtonNumbers) {
    int32_t count = 0, large = 0, any = 0;
    const vx::views::BuiltinCommand* rows = vx::views::BuiltinCommands(&count);
    for (int32_t i = 0; i < count; ++i) {
        // Each comparison adds 0 or 1, so these are counts of rows. They differ by one because
        // 1542 has a medium image only.
        large += rows[i].largeImage != 0;
        any += rows[i].largeImage || rows[i].mediumImage || rows[i].smallImage;
    }
    EXPECT_EQ(large, 96);
    EXPECT_EQ(any, 97);
    // The three sizes usually share one offset from 2600, 2300 and 2000; 1134 has 19 in all of
    // them. 1073 breaks the pattern with 120, 120 and 119, so one size cannot be worked out from
    // another.
    struct Case {
        int32_t id, large, medium, small;
    } cases[] = {{1025, 2600, 2300, 2000}, {1134, 2619, 2319, 2019}, {1563, 2703, 2403, 2103},
                 {1542, 0, 2404, 0},       {1073, 2720, 2420, 2119}, {1024, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CSL_GetCommandProperty(c.id, 11), c.large);
        EXPECT_EQ(CSL_GetCommandProperty(c.id, 12), c.medium);
        EXPECT_EQ(CSL_GetCommandProperty(c.id, 13), c.small);
    }
}

// Names match in any case, but the IDM_ prefix counts only in capitals. Leading digits are read as
// a number and the rest is dropped, so "4096abc" gives 4096. A number must lie between 4096 and
// INT32_MAX but needs no row in the list. "3D_MODEL_MODE" starts with a digit and must still be
// found as a name.
TEST_F(ViewsTest, NamesBecomeIds) {
    struct Case {
        const char* text;
        int32_t id;
    } cases[] = {
        {"file_open", 1026},      {"IDM_FILE_OPEN", 1026}, {"FiLe_OpEn", 1026},     {"idm_FILE_OPEN", -1},
        {"4096", 4096},           {"70000", 70000},        {"4096abc", 4096},       {"TOOL_SNAP_GRID", 1169},
        {"view_snap_grid", 1169}, {"VIEW_SNAP_ORTHO", 1168}, {"TOOL_SNAP_ORTHO", 1168}, {"UTIL_MERGE", 1364},
        {"", -1},                 {"99999999999", -1},     {"4095", -1},            {"IDM_", -1},
        {"2147483647", INT32_MAX}, {"2147483648", -1},     {"Batch Manager...", 5004}, {"3D_MODEL_MODE", 1526},
    };
    for (const Case& c : cases) EXPECT_EQ(CSL_StrToCommandID(c.text), c.id) << '"' << c.text << '"';
    EXPECT_EQ(CSL_StrToCommandID(nullptr), -1);
}

TEST_F(ViewsTest, ExternalCommandsAndTheirClientFlags) {
    // External ids start at 4096, so 4095 is refused with -15. An id already in the list gives
    // -17.
    EXPECT_EQ(CSL_AddExternalCommand(4095, 0), -15);
    EXPECT_EQ(CSL_AddExternalCommand(4200, 0), 0);
    EXPECT_EQ(CSL_AddExternalCommand(4200, 0), -17);
    EXPECT_STREQ(CSL_CommandToString(4200), "4200");
    EXPECT_STREQ(static_cast<const char*>(reinterpret_cast<void*>(CSL_GetCommandProperty(4200, 18))), "External");
    // Filling the gap at 4200 does not move the next id, because 5004 is still the highest. Adding
    // 6000 does move it.
    EXPECT_EQ(CSL_GetNextAvailableExtCommID(), 5005);
    EXPECT_EQ(CSL_AddExternalCommand(6000, 0), 0);
    EXPECT_EQ(CSL_GetNextAvailableExtCommID(), 6001);

    // A new external command stays off until its client enables it. Bit 0x10 then brings the
    // answer to 1, and 0x40 adds the checked bit 2, which makes 3.
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 4200, 51), 0);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(4200, 0x10, 1), 0);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 4200, 51), 1);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(4200, 0x40, 1), 0);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 4200, 51), 3);
    EXPECT_EQ(CSL_CheckCommandFeasibility(4200, nullptr, nullptr), 3);
    // Checked is a client's only for its own commands; unknown ids and bits fail.
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(1026, 0x40, 1), -1);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(1026, 0x01, 1), -1);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(4201, 0x10, 1), -1);

    // Removed from menus or button bars answers 4 to the menu and button queries.
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(1026, 0x04, 1), 0);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 1026, 4), 4);
    // Each removal bit acts on its own query: with only 0x04 set, query 4 answers 4 and query 8
    // still answers 0.
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 1026, 8), 0);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(1026, 0x02, 1), 0);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 1026, 51), 4);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(1025, 0x10, 0), 0);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 1025, 51), 0);
    EXPECT_EQ(CSL_APIOverrideCommandEnabling(4200, 0x04, 1), 0);
    EXPECT_EQ(CSL_RemoveAPIDisabling(), 0);
    EXPECT_EQ(CSL_GetCommandData(1026)->flags, CSL_CMD_AVAILABLE | CSL_CMD_ENABLED);
    EXPECT_EQ(CSL_GetCommandData(1025)->flags, CSL_CMD_AVAILABLE | CSL_CMD_ENABLED);
    // The reset covers the built-in commands only. The external command keeps all its client bits,
    // including the 0x04 set just before.
    EXPECT_EQ(CSL_GetCommandData(4200)->flags, 0x01 | 0x10 | 0x40 | 0x04);
    CSL_DestroyCommandList();
    EXPECT_EQ(CSL_RemoveAPIDisabling(), -1);
}

TEST_F(ViewsTest, EnablingQueries) {
    // All cases are asked without a window or page. 0xF060 + 1 must still count as a system menu
    // id, since Windows uses the low four bits of those ids itself. The two rows for 1040 show
    // that the answer depends on the query bits as well as on the command.
    struct Case {
        int32_t id, query, answer;
    } cases[] = {
        {0xF060 + 1, 0, 1}, {0xF060 + 1, 51, 1}, {0xF150, 51, 1}, {0xF0A0, 51, 0}, {0xF0F0, 0, 0},
        {-12, 51, 0},       {1040, 51, 1},       {1040, 0x11, 0}, {1375, 0, 1},     {1377, 0x03, 1},
        {1026, 0, 0},       {1035, 51, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, c.id, c.query), c.answer) << c.id << " " << c.query;
}

TEST_F(ViewsTest, PropertiesAndSubMenuRecords) {
    EXPECT_EQ(CSL_GetCommandProperty(1025, 3), 1);
    EXPECT_EQ(CSL_GetCommandProperty(1025, 1), 1025);
    EXPECT_EQ(CSL_GetCommandProperty(1126, 2), 34596);
    EXPECT_STREQ(reinterpret_cast<const char*>(CSL_GetCommandProperty(1169, 18)), "SNAP_GRID");
    EXPECT_EQ(CSL_GetCommandProperty(1025, 5), 0);
    EXPECT_EQ(CSL_GetCommandProperty(1035, 2), 0);
    // A checked-state label with a text.
    CSL_SetCommandProperty(1025, 4, 34596);
    EXPECT_EQ(CSL_GetCommandProperty(1025, 4), 34596);
    // Property 3 follows the labels: it was 1 above and becomes 2 once the checked label is set.
    EXPECT_EQ(CSL_GetCommandProperty(1025, 3), 2);
    // Adding the property number makes each value different, so a write that lands in the wrong
    // field shows up. Property 1 starts as the command's own id, yet changing it leaves the record
    // reachable under 1030.
    for (int32_t what : {1, 2, 6, 8, 11, 12, 13}) {
        CSL_SetCommandProperty(1030, what, 777 + what);
        EXPECT_EQ(CSL_GetCommandProperty(1030, what), 777 + what) << what;
    }
    // Monochrome images and the name are not stored.
    CSL_SetCommandProperty(1030, 14, 5);
    CSL_SetCommandProperty(1030, 18, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(CSL_GetCommandProperty(1030, 18)), "FILE_SCAN");

    // The list is fetched again for every count, because adding a record may move it.
    int32_t before = LST_Count(CSL_GetCommandData(1024));
    CSL_SetCommandProperty(-12, 2, 20001);
    EXPECT_EQ(LST_Count(CSL_GetCommandData(1024)), before + 1);
    // The second write finds the record made by the first, so the count stays at one more.
    CSL_SetCommandProperty(-12, 6, 20002);
    EXPECT_EQ(LST_Count(CSL_GetCommandData(1024)), before + 1);
    CommandData* sub = CSL_GetCommandData(-12);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->name, "sub-menu");
    EXPECT_EQ(sub->flags, CSL_CMD_AVAILABLE);
    EXPECT_EQ(sub->label, 20001);
    EXPECT_EQ(sub->status, 20002);
    // -30 and -10 lie outside the ids accepted for sub-menus, so these writes are dropped and no
    // record appears.
    CSL_SetCommandProperty(-30, 2, 1);
    CSL_SetCommandProperty(-10, 2, 1);
    EXPECT_EQ(LST_Count(CSL_GetCommandData(1024)), before + 1);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, -12, 51), 0);  // a client never enables it
    EXPECT_EQ(CSL_CheckCommandFeasibility(-12, nullptr, nullptr), 1);
}

} // namespace

namespace {

TEST_F(ViewsTest, EngineStartAndStopBuildAndFreeTheTables) {
    // Both tables are emptied first, so whatever is found later was built by the engine start.
    CSU_FreeCommandAccelerators();
    CSL_DestroyCommandList();
    std::ofstream(folders_.dir() + "/engine/image.ini") << "[File]\r\n";
    ISL_InitializeSystem(3);  // a missing recogniser may end the start after the tables
    ASSERT_NE(CSL_GetCommandData(1024), nullptr);
    EXPECT_EQ(LST_Count(CSL_GetCommandData(1024)), 427);
    EXPECT_EQ(CSL_GetNextAvailableExtCommID(), 5005);
    int32_t m = 0, k = 0;
    EXPECT_EQ(CSU_GetCommandAccelerator(&m, &k, 1645), 1);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(k, 'F');
    ISL_ShutdownSystem();
    EXPECT_EQ(CSL_GetCommandData(1024), nullptr);
    // -1 means there is no accelerator list at all; 0 would mean a list without a key for this
    // command.
    EXPECT_EQ(CSU_GetCommandAccelerator(&m, &k, 1645), -1);
}

} // namespace
