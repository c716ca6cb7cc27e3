// The UI switches by API id, the hotspot prompt field behind id 124 and the ini value, the
// PDF extension library's settings and the batch message mode.
#include "apitest.h"

#include "os/dialog.h"
#include "os/journal.h"
#include "vx/impl.h"
#include "vx/sel.h"

namespace {

// Drives the UI settings, ini values, external library settings and batch message mode through
// their IMPL calls, then checks what was stored. Tools() and CFG_GetDefaults give the live
// settings structs, so a test can set through the API and look at the field behind it, or the
// other way round. Id 124 and the ini value calls meet in one field, hotspotPrompt. The settings
// outlive a single call, so the tests set the value they depend on before they read it.
class UiConfig : public ApiTest {
protected:
    CFG_ToolSettings* Tools() { return static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0)); }
    int16_t Read(int16_t id) {
        // 77 is a value no test expects, so a call that returns 0 without writing the state shows
        // up in the caller's comparison.
        int16_t state = 77;
        EXPECT_EQ(IMPL_GetUIConfiguration(id, &state), 0) << id;
        return state;
    }
};

TEST_F(UiConfig, ThePromptFieldIsTwoSignedBits) {
    struct {
        // Two bits are kept and the upper one is the sign: 2 is binary 10 and reads -2, 3 is 11
        // and reads -1, and 5 is 101, which loses its top bit and reads 1.
        int32_t set, read;
    } cases[] = {{2, -2}, {3, -1}, {5, 1}, {0, 0}, {1, 1}, {-1, -1}};
    for (auto c : cases) {
        ASSERT_EQ(IMPL_SetUIConfiguration(124, c.set), 0) << c.set;
        EXPECT_EQ(Read(124), c.read) << c.set;
    }
    // The other bits of the tool settings' word stay.
    Tools()->hotspotPrompt = 0x30;
    // 0x30 has both field bits clear, so storing 2 must give 0x30 | 0x2 = 0x32.
    ASSERT_EQ(IMPL_SetUIConfiguration(124, 2), 0);
    EXPECT_EQ(Tools()->hotspotPrompt, 0x32u);
}

TEST_F(UiConfig, TheIniValueIsTheSameField) {
    ASSERT_EQ(IMPL_SetUIConfiguration(124, 1), 0);
    double v = -5;
    EXPECT_EQ(IMPL_GetIniValue(7, &v), 0);
    EXPECT_EQ(v, 1.0);
    ASSERT_EQ(IMPL_SetUIConfiguration(124, 2), 0);
    EXPECT_EQ(IMPL_GetIniValue(2, &v), 0);
    EXPECT_EQ(v, -2.0);
    // A fraction is not cut to 0: 0.25 is stored as 1. The field held -2 (binary 10) before, so
    // setting the low bit alone would give 11 and read -1.
    EXPECT_EQ(IMPL_SetIniValue(99, 0, 0.25), 0);
    EXPECT_EQ(Read(124), 1) << "both bits written";
    EXPECT_EQ(IMPL_SetIniValue(2, 0, 0.0), 0);
    EXPECT_EQ(Read(124), 0);
}

TEST_F(UiConfig, OnlyTheWriteFlagReachesTheSettingsFile) {
    const char* name = SEL_GetINIFilename();
    ASSERT_TRUE(name && *name);
    const std::string path = name;
    auto text = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string before = text();
    ASSERT_EQ(IMPL_SetIniValue(2, 0, 1.0), 0);
    ASSERT_EQ(IMPL_SetUIConfiguration(124, 2), 0);
    ASSERT_EQ(IMPL_SetExternalLib(1, 2, 30), 0);
    EXPECT_EQ(text(), before) << "kept in memory";
    // The second argument is what differs from the first call in this test: 0 kept the value in
    // memory, 1 writes it out.
    ASSERT_EQ(IMPL_SetIniValue(2, 1, 1.0), 0);
    EXPECT_NE(text(), before) << "the tool settings written";
}

TEST_F(UiConfig, IdsOutsideTheTablesNeitherSetNorRead) {
    for (int16_t id : {int16_t(149), int16_t(1081)}) {
        EXPECT_EQ(IMPL_SetUIConfiguration(id, 1), VN_ERR_INVALID_PARAMETERS) << id;
        int16_t state = 9;
        // Unlike the set, the read succeeds and stores 0 over the 9, so a 0 here does not prove
        // that the id can be set.
        EXPECT_EQ(IMPL_GetUIConfiguration(id, &state), 0) << id;
        EXPECT_EQ(state, 0) << id;
    }
    // An id without a settings number: refused both ways, the out value untouched.
    int16_t state = 9;
    EXPECT_EQ(IMPL_GetUIConfiguration(-3, &state), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(IMPL_SetUIConfiguration(-3, 0), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(UiConfig, OtherSwitchesReadAsZeroOrOne) {
    // Overwrite raster (API id 26): its stored 2 leaves it to the System setting, and a read
    // gives only 0 or 1.
    const int32_t before = CFG_GetUIOverride(26);
    ASSERT_EQ(IMPL_SetUIConfiguration(26, 1), 0);
    EXPECT_EQ(Read(26), 1);
    ASSERT_EQ(IMPL_SetUIConfiguration(26, 2), 0);
    EXPECT_EQ(Read(26), CFG_UIconfigured(26) != 0 ? 1 : 0);
    ASSERT_EQ(IMPL_SetUIConfiguration(26, 0), 0);
    EXPECT_EQ(Read(26), 0);
    EXPECT_EQ(IMPL_SetUIConfiguration(26, 7), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Read(26), 0);
    CFG_UIsetConfigure(26, uint32_t(before));
}

TEST_F(UiConfig, ExternalLibraryModeAndAttribute) {
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(IMPL_SetExternalLib(1, 0, 50), 0);
    // The stored value is turned round for two states: state 0 stores 1 and state 1 stores 0,
    // while state 2 stays 2.
    EXPECT_EQ(file->pdfLibraryDisable, 1);
    EXPECT_EQ(file->pdfLibraryThreshold, 50);
    ASSERT_EQ(IMPL_SetExternalLib(1, 1, 0), 0);
    EXPECT_EQ(file->pdfLibraryDisable, 0);
    ASSERT_EQ(IMPL_SetExternalLib(1, 2, 100), 0);
    EXPECT_EQ(file->pdfLibraryDisable, 2);
    EXPECT_EQ(file->pdfLibraryThreshold, 100);
    struct {
        // One bad argument per row: a library other than 1, a state outside 0 to 2, an attribute
        // outside 0 to 100. The settings must keep the 2 and 100 stored just before.
        int32_t lib, state, attrib;
    } refused[] = {{2, 1, 0}, {1, 3, 0}, {1, -1, 0}, {1, 1, -1}, {1, 1, 101}};
    for (auto r : refused) {
        EXPECT_EQ(IMPL_SetExternalLib(r.lib, r.state, r.attrib), VN_ERR_INVALID_PARAMETERS)
            << r.lib << " " << r.state << " " << r.attrib;
        EXPECT_EQ(file->pdfLibraryDisable, 2);
        EXPECT_EQ(file->pdfLibraryThreshold, 100);
    }
}

TEST_F(UiConfig, BatchModeKeepsBoxesAway) {
    // The mode is the calling process's, kept from its log-in on.
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_SHOW | MSG_MODE_LOG), 0);
    int32_t v = 7;
    ASSERT_EQ(IMPL_GetBatchMessageMode(&v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(IMPL_SetBatchMessageMode(2), VN_ERR_INVALID_PARAMETERS);
    // -1 is accepted as "on" and reads back as 1, while 2 is refused.
    ASSERT_EQ(IMPL_SetBatchMessageMode(-1), 0);
    EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW | MSG_MODE_LOG | MSG_MODE_QUIET) << "the other bits stay";
    ASSERT_EQ(IMPL_GetBatchMessageMode(&v), 0);
    EXPECT_EQ(v, 1);

    // A load of a file that is no document reports through a box unless the mode is quiet.
    const std::string bad = dir_ + "/bad.tif";
    FILE* f = fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("II*\0garbage", f);
    fclose(f);
    auto boxes = [] { return os::journal::Of("messagebox").size(); };
    os::journal::Clear();
    uint32_t doc = 0;
    EXPECT_NE(IMPL_LoadDocument(0, bad.c_str(), &doc), 0);
    MSG_DispError_Named(-1, -1, 33944, VXLPARAM(bad.c_str()), 0, __FILE__, __LINE__);
    EXPECT_EQ(boxes(), 0u);
    ASSERT_EQ(IMPL_SetBatchMessageMode(0), 0);
    EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW | MSG_MODE_LOG);
    // Repeats the call that stayed silent above. Without this, a count of 0 could also mean that
    // the journal records no boxes.
    MSG_DispError_Named(-1, -1, 33944, VXLPARAM(bad.c_str()), 0, __FILE__, __LINE__);
    EXPECT_EQ(boxes(), 1u) << "the same report shows a box once the mode is not quiet";
}

} // namespace
