#include "viewstest.h"

using viewstest::ViewsTest;

namespace {

constexpr uint32_t WM_KEYDOWN = 0x100, WM_SYSKEYDOWN = 0x104;
constexpr int32_t VK_ADD = 107, VK_SUBTRACT = 109, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_INSERT = 45;

// Holds keys down through the platform's input for the scope's life.
struct Held {
    std::vector<uint8_t> keys;
    explicit Held(std::initializer_list<uint8_t> k) : keys(k) {
        for (uint8_t v : keys) os::window::input::Key(v, true);
    }
    ~Held() {
        for (uint8_t v : keys) os::window::input::Key(v, false);
    }
};

int32_t Translate(uint32_t message, int32_t key) {
    int32_t id = 0;
    return CSU_TranslateWinAccelerator(&id, message, key) == 0 ? id : -1;
}

TEST_F(ViewsTest, KeysHeldOnTheKeyboardTranslate) {
    {
        Held ctrl{os::window::VK_CONTROL};
        EXPECT_EQ(Translate(WM_KEYDOWN, 'C'), 1078);
        EXPECT_EQ(Translate(WM_KEYDOWN, '1'), 1126);
        EXPECT_EQ(Translate(WM_KEYDOWN, os::window::VK_CONTROL), -1);
        // The window manager's own keys, even when bound.
        EXPECT_EQ(CSU_SetCommandAccelerator(1130, 1, VK_F4), 0);
        EXPECT_EQ(CSU_SetCommandAccelerator(1131, 1, VK_F6), 0);
        EXPECT_EQ(Translate(WM_KEYDOWN, VK_F4), -1);
        EXPECT_EQ(Translate(WM_KEYDOWN, VK_F6), -1);
    }
    {
        Held alt{os::window::VK_MENU};
        EXPECT_EQ(CSU_SetCommandAccelerator(1130, 2, VK_F4), 0);
        EXPECT_EQ(Translate(WM_SYSKEYDOWN, VK_F4), -1);
        EXPECT_EQ(Translate(WM_SYSKEYDOWN, os::window::VK_BACK), 1075);
    }
    {
        Held ctrlShift{os::window::VK_CONTROL, os::window::VK_SHIFT};
        EXPECT_EQ(Translate(WM_KEYDOWN, 'H'), 1625);
        EXPECT_EQ(Translate(WM_KEYDOWN, os::window::VK_SHIFT), -1);
    }
    EXPECT_EQ(Translate(WM_KEYDOWN, VK_ADD), 1134);
    EXPECT_EQ(Translate(0x101 /* WM_KEYUP */, VK_ADD), -1);
    EXPECT_EQ(CSU_TranslateWinAccelerator(nullptr, WM_KEYDOWN, VK_ADD), -1);
}

TEST_F(ViewsTest, TheFirstUsableRowWins) {
    int32_t id = 0;
    ASSERT_EQ(CSU_TranslateCommandAccelerator(&id, 0, VK_ADD), 0);
    EXPECT_EQ(id, 1134);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1134, 0x02, 1), 0);
    ASSERT_EQ(CSU_TranslateCommandAccelerator(&id, 0, VK_ADD), 0);
    EXPECT_EQ(id, 1389);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1389, 0x02, 1), 0);
    EXPECT_EQ(CSU_TranslateCommandAccelerator(&id, 0, VK_ADD), -1);
    ASSERT_EQ(CSU_TranslateCommandAccelerator(&id, 0, VK_SUBTRACT), 0);
    EXPECT_EQ(id, 1135);
    EXPECT_EQ(CSU_TranslateCommandAccelerator(&id, -1, VK_ADD), -1);
    // The list outlives a rebuilt command list: its commands are found again.
    CSL_DestroyCommandList();
    EXPECT_EQ(CSU_TranslateCommandAccelerator(&id, 0, VK_SUBTRACT), -1);
    ASSERT_EQ(CSL_CreateCommandList(), 0);
    ASSERT_EQ(CSU_TranslateCommandAccelerator(&id, 0, VK_ADD), 0);
    EXPECT_EQ(id, 1134);
}

TEST_F(ViewsTest, GetRemoveAndSet) {
    int32_t m = 0, k = 0;
    ASSERT_EQ(CSU_GetCommandAccelerator(&m, &k, 1078), 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(k, 'C');
    ASSERT_EQ(CSU_RemoveCommandAccelerator(1078), 0);
    ASSERT_EQ(CSU_GetCommandAccelerator(&m, &k, 1078), 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(k, VK_INSERT);
    ASSERT_EQ(CSU_RemoveCommandAccelerator(1078), 0);
    EXPECT_EQ(CSU_RemoveCommandAccelerator(1078), -1);
    EXPECT_EQ(CSU_GetCommandAccelerator(&m, &k, 1078), 0);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(k, -1);
    EXPECT_EQ(CSU_GetCommandAccelerator(nullptr, &k, 1078), -1);
    EXPECT_EQ(CSU_GetCommandAccelerator(&m, &k, -5), -1);
    EXPECT_EQ(CSU_RemoveCommandAccelerator(-5), -1);

    struct Case {
        int32_t id, modifiers, key, answer;
    } cases[] = {
        {1030, 0, 'Q', -1},  {1030, 4, 'Q', -1},  {1030, 2, 'Q', -1}, {1030, 1, 'Q', 0},   {1030, 2, '7', 0},
        {1031, 0, '7', -1},  {1031, 4, '8', -1},  {1031, 4, VK_F5, 0}, {1026, 1, 'N', -1},  {1026, 8, VK_F5, -1},
        {1026, 0, ';', -1},  {1026, 0, 0xE8, -1}, {1035, 1, 'K', -1}, {-1, 1, 'K', -1},    {1026, 1, -1, -1},
        {4200, 1, 'K', -1},  {1024, 7, 'K', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSU_SetCommandAccelerator(c.id, c.modifiers, c.key), c.answer)
            << c.id << " " << c.modifiers << " " << c.key;
    // A further key of a command is added, not replaced.
    ASSERT_EQ(CSU_GetCommandAccelerator(&m, &k, 1031), 1);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(k, VK_F5);
    CSU_FreeCommandAccelerators();
    EXPECT_EQ(CSU_SetCommandAccelerator(1030, 1, 'Q'), -1);
    EXPECT_EQ(CSU_GetCommandAccelerator(&m, &k, 1026), -1);
    EXPECT_EQ(CSU_RemoveCommandAccelerator(1026), -1);
}

TEST_F(ViewsTest, FreshTablesPassTheirIntegrityReports) {
    OpenLog();
    EXPECT_EQ(CSL_CheckTableIntegrity(), 0);
    EXPECT_EQ(CSU_CheckAccelKeyIntegrity(), 0);
    EXPECT_EQ(LogText(),
              "\r\n\r\nCommand Table Integrity Check Start\r\nCommand Table Integrity Check End\r\n"
              "\r\n\r\nAccelerator Table Integrity Check Start\r\nAccelerator Table Integrity Check End\r\n");
}

TEST_F(ViewsTest, IntegrityReportsNameWhatIsWrong) {
    OpenLog();
    ASSERT_EQ(CSL_AddExternalCommand(4200, 0), 0);
    ASSERT_EQ(CSL_AddExternalCommand(4201, 0), 0);  // two "External" names are fine
    CSL_SetCommandProperty(1030, 2, CSL_GetCommandProperty(1026, 2));
    CSL_GetCommandData(1031)->id = 1026;
    CSL_GetCommandData(1032)->name[0] = 0;
    EXPECT_EQ(CSL_CheckTableIntegrity(), 0);
    std::string log = LogText();
    EXPECT_EQ(Occurrences(log, "Duplicate names found"), 0);
    EXPECT_EQ(Occurrences(log, "Duplicate label ids found: labelID: 20006  command1: 1026, command2: 1030\r\n"), 1);
    EXPECT_EQ(Occurrences(log, "Duplicate IDs found: commandID: 1026  table1: 2, table2: 7\r\n"), 1);
    EXPECT_EQ(Occurrences(log, "Invalid name found: commandID: 1032\r\n"), 1);

    vx::views::State().accelerators[1].key = 'N';  // FILE_OPEN's key turned into FILE_NEW's
    vx::views::State().accelerators[2].modifiers = 0;
    EXPECT_EQ(CSU_CheckAccelKeyIntegrity(), 0);
    log = LogText();
    EXPECT_EQ(Occurrences(log, "Duplicate accelerator keys found: ctrlKeys: 1   virtualKey: 78  command1: 1025, "
                               "command2: 1026\r\n"),
              1);
    EXPECT_EQ(Occurrences(log, "Invalid accelerator key found: command: 1032, ctrlKeys: 0, virtualKey: 80\r\n"), 1);
    CSU_FreeCommandAccelerators();
    CSL_DestroyCommandList();
    EXPECT_EQ(CSL_CheckTableIntegrity(), -1);
    EXPECT_EQ(CSU_CheckAccelKeyIntegrity(), -1);
}

} // namespace
