// The library in the engine: it fills the core's engine API record when loaded, the start-up
// asks the library table for it, and without it the stand-ins answer.
#include "apitest.h"

#include <filesystem>
#include <fstream>

#include "document/fmt/fmt_internal.h"
#include "vx/later.h"
#include "vx/api.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/sel.h"

namespace {

// The library is linked: its load filled the core's record. Other fixtures of the program give
// the core its stand-ins back (vx::later::Reset), so each case starts from the loaded state.
class Module : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        API_InstallEngineRecord();
    }
};

TEST_F(Module, TheCoresRecordAnswersThroughTheLibrary) {
    const vx::later::EngineApi& api = vx::later::Get().api;
    EXPECT_EQ(api.formatToApi(0x304), 3);
    EXPECT_EQ(api.formatFromApi(3), 0x304);
    EXPECT_EQ(api.translateCommandToApi(1024), 100);
    EXPECT_TRUE(VX_LATER_FILLED(api, writeApiErrorMessagesReport));
    // Given back, the stand-ins answer; filled again, the library.
    IMH_SetEngineApiModule(nullptr);
    EXPECT_EQ(vx::later::Get().api.formatToApi(0x304), 0x304);
    EXPECT_FALSE(VX_LATER_FILLED(api, writeApiErrorMessagesReport));
    API_InstallEngineRecord();
    EXPECT_EQ(vx::later::Get().api.formatToApi(0x304), 3);
}

TEST_F(Module, TheLibraryTableFindsItInTheEngineFolderOrAnswersWithout) {
    const std::string engine = dir_ + "/engine";
    // The start-up's row asks the table for the library; absent, the start goes on.
    size_t rows = 0;
    const vx::fmt::StartupStep* table = vx::fmt::StartupSteps(&rows);
    const vx::fmt::StartupStep* row = nullptr;
    for (size_t i = 0; i < rows; ++i)
        if (std::string(table[i].name) == "engine API") row = &table[i];
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->start, nullptr);
    EXPECT_EQ(row->start(), 0);
    EXPECT_EQ(vx::imh::RowModule(VN_API_LIBRARY_ID), 0u);
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(VN_API_LIBRARY_ID, nullptr), 0u) << "absent: nothing, no message";
    vx::imh::ClearTable();
    std::string built = VX_ENGINE_DIR;
    built += "/VX2_api.so";
    std::string link = engine;
    link += "/VX2_api.so";
    std::filesystem::create_symlink(built, link);
    EXPECT_EQ(row->start(), 0);
    EXPECT_NE(vx::imh::RowModule(VN_API_LIBRARY_ID), 0u) << "loaded by the start-up's row";
    SEL_IMH_Free();
    EXPECT_EQ(vx::later::Get().api.formatToApi(0x304), 3) << "still linked here: the record stays";
}

TEST_F(Module, TheCoresFormatReportShowsApiIds) {
    FMT_BuildFormatList();
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "formats.txt");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(FMT_WriteFormatReport(storage, 1), 0);
    FLR_Close(storage);
    FMT_DestroyFormatList();
    std::ifstream in(dir_ + "/formats.txt", std::ios::binary);
    std::string tiffLine, line;
    while (std::getline(in, line))
        if (line.rfind("TIFF LSB - CCITT G4 MSB ", 0) == 0) tiffLine = line;
    ASSERT_FALSE(tiffLine.empty());
    EXPECT_NE(tiffLine.find(",      3,  "), std::string::npos) << tiffLine << " (engine id 0x304 is API id 3)";
}

} // namespace
