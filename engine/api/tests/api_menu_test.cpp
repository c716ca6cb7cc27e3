// Menu definitions and edits through the API over a UI configuration compiled by the real
// compiler and read by the core, with the core's own command table.
#include "apitest.h"

#include <filesystem>
#include <fstream>

#include "os/process.h"
#include "vx/api.h"
#include "vx/csl.h"
#include "vx/impl.h"

namespace {

// The menu bar: FILE (1024) with FILE_OPEN, a separator and FILE_NEW; VIEW (1124) with
// VIEW_ACTUAL. Their API ids: 100, 102, 101; 200, 205.
constexpr char kMenus[] = R"(
section menubar
  90 "Open"
  92 1026
  90 "New"
  92 1025
  90 "Actual"
  92 1129
  100 "File"
  103 1024
  101 1
  102 1026
  102 -2
  102 1025
  100 "View"
  103 1124
  101 1
  102 1129
end
)";

class Menus : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(CSL_CreateCommandList(), 0);
        const std::string src = dir_ + "/menus.src", cfg = dir_ + "/menus.cfg";
        std::ofstream(src) << kMenus;
        os::process::StartInfo info;
        info.program = std::string(VX_ENGINE_DIR) + "/cfgforge";
        info.args = {"-s" + src, "-c" + cfg};
        info.stdoutFile = dir_ + "/cfgforge.out";
        ASSERT_EQ(os::process::Run(info, 10000), 0);
        auto s = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        snprintf(s.interfaceProfileFile, sizeof s.interfaceProfileFile, "%s", cfg.c_str());
        ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &s, 1), 0);
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
    }
    void TearDown() override {
        CFG_DestroyUIConfig();
        CSL_DestroyCommandList();
        ApiTest::TearDown();
    }
    static std::string Definition(int32_t size, int32_t* result) {
        std::string b(size_t(size) + 4, 'x');
        *result = IMPL_GetMenuDefinition(b.data(), size, 1);
        EXPECT_EQ(b.substr(size_t(size)), "xxxx") << "nothing past the caller's buffer";
        return b.c_str();
    }
};

TEST_F(Menus, TheBarsDefinitionComesInApiIdsWithItsCount) {
    int32_t result = -99;
    EXPECT_EQ(Definition(512, &result), "6,100,100.102,100.1,100.101,200,200.205");
    EXPECT_EQ(result, 0);
}

TEST_F(Menus, ADefinitionThatDoesNotFitCountsWhatTheCoreWroteAndWarns) {
    // The core writes no item of a definition that does not fit whole: nothing to count.
    for (int32_t size : {47, 24, 3}) {
        SCOPED_TRACE(size);
        int32_t result = -99;
        EXPECT_EQ(Definition(size, &result), "0,");
        EXPECT_EQ(result, VN_WARN_BUFFER_TOO_SMALL);
    }
    int32_t result = -99;
    EXPECT_EQ(Definition(48, &result), "6,100,100.102,100.1,100.101,200,200.205") << "the core's text and its end";
    EXPECT_EQ(result, 0);
}

TEST_F(Menus, ItemsAddedAndDeletedByApiPathShowInTheDefinition) {
    // FILE_SAVE (API 104) as a command item (type 6) after FILE_NEW (relative position 4).
    ASSERT_EQ(IMPL_AddMenuItem(1, 104, 6, "100.101", 4), 0);
    int32_t result = -99;
    EXPECT_EQ(Definition(512, &result), "7,100,100.102,100.1,100.101,100.104,200,200.205");
    ASSERT_EQ(IMPL_DeleteMenuItem(1, "100.102"), 0);
    // The separator now opens its popup: the core leaves it out of the definition.
    EXPECT_EQ(Definition(512, &result), "5,100,100.101,100.104,200,200.205");
    EXPECT_EQ(IMPL_DeleteMenuItem(1, "100.999"), VN_ERR_INVALID_MENU_ID) << "no engine id";
}

} // namespace
