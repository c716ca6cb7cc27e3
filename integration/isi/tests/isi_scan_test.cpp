// Scanning through the scanner library and our SANE driver with SANE's test backend: the
// scanner chosen by name writes the `Scan` section, a scanned page opens in a document window
// through the host's frame and equals scanimage's frame, line art is a one-bit G4 page, and
// the engine API hears the scan start before its completion.
#include "isi_test_support.h"

// SANE's test backend's own leak (see SaneDir).
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace {

using namespace isitest;

const auto* g_sane = ::testing::AddGlobalTestEnvironment(new SaneEnvironment);

class SaneScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveSane() || !HaveConvert()) GTEST_SKIP() << "SANE's test backend or ImageMagick missing";
    }
};

TEST_F(SaneScan, ScannerChosenByNameInOtherCaseWritesTheScanSection) {
    Session s({"sane.isd"});
    ASSERT_TRUE(s.Started());
    EXPECT_EQ(Param(ISI_PARAM_SCANNERS), "test:0,test:1,");
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "TEST:1"), 0);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), "test:1") << "as the driver spells it";
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScanDriver"), "sane.isd");
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "SystemDir"), s.Engine() + "/");
    EXPECT_EQ(Param(ISI_PARAM_SCANNER), "test:1");
    EXPECT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "test:9"), -1) << "no such scanner";
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), "test:1");
}

TEST_F(SaneScan, ScannedPageOpensInADocumentWindowAndEqualsScanimagesFrame) {
    Session s({"sane.isd"}, true);
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "Test:0"), 0);
    ASSERT_EQ(ISI_SetScanParameter(1001, "Gray"), 0);
    ASSERT_EQ(ISI_SetScanParameter(1002, "100"), 0);
    os::journal::Clear();
    ASSERT_EQ(ISI_ScanOnePage(nullptr), 0);
    const std::string file = ScannedFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(vxhost::DocumentWindowCount(), 1);
    bool shown = false;
    for (const auto& e : os::journal::Of("frame")) shown |= e.text.find("window=0x") != std::string::npos;
    EXPECT_TRUE(shown) << "the frame answered a window";
    EXPECT_EQ(ISI_ISScanUIVisible(), 0) << "the scan window closes after the page";
    const std::string ref = ScanImage(s.Dir(), "grid", {"--mode", "Gray", "--resolution", "100", "--test-picture", "Grid"});
    EXPECT_EQ(Differing(s.Dir(), file, ref), 0);
    // The engine API heard the start, then the driver's completion and the library's own.
    const std::string record = ReadAll(s.Record());
    const size_t start = record.find("start"), complete = record.find("complete pages=1 status=1 page");
    EXPECT_NE(start, std::string::npos) << record;
    EXPECT_NE(complete, std::string::npos) << record;
    EXPECT_LT(start, complete) << record;
    // Line art: one bit, Group 4.
    ASSERT_EQ(ISI_SetScanParameter(1001, "Lineart"), 0);
    ASSERT_EQ(ISI_ScanOnePage(nullptr), 0);
    const std::string lineart = ScannedFile();
    ASSERT_NE(lineart, file);
    const std::string info = s.Dir().Path("tiffinfo.txt");
    ASSERT_EQ(Exec({"tiffinfo", lineart}, {}, info), 0);
    const std::string text = ReadAll(info);
    EXPECT_NE(text.find("Bits/Sample: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("CCITT Group 4"), std::string::npos) << text;
    const std::string bw = ScanImage(s.Dir(), "bw", {"--mode", "Gray", "--depth", "1", "--resolution", "100", "--test-picture", "Grid"});
    EXPECT_EQ(Differing(s.Dir(), lineart, bw), 0);
}

// The engine's own page command asks for the file in its request and imports it itself.
TEST_F(SaneScan, ARequestGetsTheFileNameAndNoWindow) {
    Session s({"sane.isd"});
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "test:0"), 0);
    struct {
        char file[512];
        int32_t spare[16];
    } request{};
    os::journal::Clear();
    ASSERT_EQ(ISI_ScanOnePage(&request), 0);
    EXPECT_TRUE(std::filesystem::exists(request.file)) << request.file;
    EXPECT_TRUE(ScannedFile().empty());
    EXPECT_EQ(vxhost::DocumentWindowCount(), 0);
    // The scans stay in a folder of the process that only this user reads.
    struct stat st {};
    const std::filesystem::path folder = std::filesystem::path(request.file).parent_path();
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder removed since (a temporary-file cleaner) is made anew for the next scan.
    std::filesystem::remove_all(folder);
    request = {};
    ASSERT_EQ(ISI_ScanOnePage(&request), 0);
    EXPECT_TRUE(std::filesystem::exists(request.file)) << request.file;
    ASSERT_EQ(stat(std::filesystem::path(request.file).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The frame's scan command toggles the scan window, and the window's Close goes back through it.
TEST_F(SaneScan, PostedScanCommandTogglesTheScanWindow) {
    Session s({"sane.isd"});
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "test:0"), 0);
    os::window::PostMessage(s.Frame(), os::window::WM_COMMAND, 1030, 0);
    os::window::PumpMessages();
    EXPECT_EQ(ISI_ISScanUIVisible(), 1);
    EXPECT_EQ(Param(300), "VISIBLE");
    os::window::PostMessage(s.Frame(), os::window::WM_COMMAND, 1030, 0);
    os::window::PumpMessages();
    EXPECT_EQ(ISI_ISScanUIVisible(), 0);
    // The driver's exit posts the command to the frame.
    ASSERT_EQ(ISI_ShowScanUI(1), 0);
    if (auto exit = reinterpret_cast<int32_t (*)()>(
            os::module::GetProcAddress(os::module::GetModuleHandle("VX2_isi"), "ISI_ScanExit")))
        exit();
    os::window::PumpMessages();
    EXPECT_EQ(ISI_ISScanUIVisible(), 0);
    EXPECT_EQ(os::journal::Of("frame").size(), 3u);
}

} // namespace

namespace {

using namespace isitest;

// A driver that shows its page itself: alone, the page opens in a new document window; with a
// document, it joins that document after its last page.
TEST_F(SaneScan, DisplayLayerOpensAWindowOrJoinsTheDocument) {
    Session s({"sane.isd"});
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "test:0"), 0);
    struct {
        char file[512];
        int32_t spare[16];
    } request{};
    ASSERT_EQ(ISI_ScanOnePage(&request), 0);
    using Display = void* (*)(OBJ_Object*, OBJ_Object*, int32_t, const char*, int32_t);
    auto display = reinterpret_cast<Display>(
        os::module::GetProcAddress(os::module::GetModuleHandle("VX2_isi"), "ISI_DisplayLayer"));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display(nullptr, nullptr, 0, "", 0), nullptr);
    EXPECT_EQ(display(nullptr, nullptr, 0, (s.Dir().dir + "/missing.tif").c_str(), 0), nullptr);
    auto* page = static_cast<OBJ_Object*>(display(nullptr, nullptr, 0, request.file, 0));
    ASSERT_NE(page, nullptr);
    OBJ_Object* docwin = COM_GetActiveDocwin();
    ASSERT_NE(docwin, nullptr) << "a document window shows the page";
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    EXPECT_EQ(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0), 1);
    auto* joined = static_cast<OBJ_Object*>(display(page, nullptr, 0, request.file, 0));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(DOC_Get(OBJ_GetRootTrace(joined, VX_HERE), DOC_GET_PAGE_COUNT, 0, 0), 2);
}

} // namespace
