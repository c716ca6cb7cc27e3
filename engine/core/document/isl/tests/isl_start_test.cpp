// Counted engine start-up and shut-down: the order of the steps, the message modes, the
// settings repaired and written, failures and a restart in one process.
#include "fmttest.h"

#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include <algorithm>
#include <map>

using fmttest::FmtTest;

namespace {

struct Steps {
    static inline std::vector<std::string> log;
    static inline int32_t uiConfigAnswer = 0, settingsAnswer = 0, headerAnswer = 0;
    static inline VXSTATUS (*settingsStart)() = nullptr;
};

void Note(const char* step) { Steps::log.push_back(step); }

const std::vector<std::string> kStartSteps = {"res",      "cfgsection7", "fonts",    "resolvers0", "headers",
                                              "commands", "accelerators", "uiconfig", "clipboard"};
const std::vector<std::string> kStopSteps = {"ui",         "accelerators-close", "commands-close", "headers-close",
                                             "resolvers1", "fonts-close",        "res-close"};
// The stop that undoes each noted start.
const std::map<std::string, std::string> kStopOf = {
    {"res", "res-close"},           {"fonts", "fonts-close"},
    {"resolvers0", "resolvers1"},   {"headers", "headers-close"},
    {"commands", "commands-close"}, {"accelerators", "accelerators-close"},
    {"uiconfig", "ui"}};

// The stops the given starts call for, last start first.
std::vector<std::string> Undo(const std::vector<std::string>& starts) {
    std::vector<std::string> stops;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        if (auto s = kStopOf.find(*it); s != kStopOf.end()) stops.push_back(s->second);
    return stops;
}

} // namespace

class IslStartTest : public FmtTest {
protected:
    void SetUp() override {
        FmtTest::SetUp();
        Steps::log.clear();
        Steps::uiConfigAnswer = 0;
        Steps::settingsAnswer = 0;
        Steps::headerAnswer = 0;
        vx::later::Resources res{};
        res.openLib = [] { Note("res"); return 0; };
        res.closeLib = [] { Note("res-close"); };
        vx::later::Set(res);
        vx::later::Elements elements{};
        elements.registerClipboardFormat = [] { Note("clipboard"); };
        vx::later::Set(elements);
        // The rows of modules inside the core are replaced for the test.
        table_ = vx::fmt::StartupSteps(&rows_);
        saved_.assign(table_, table_ + rows_);
        Row("settings, language and log").start = [] {
            return Steps::settingsAnswer ? Steps::settingsAnswer : Steps::settingsStart();
        };
        Steps::settingsStart = saved_[Index("settings, language and log")].start;
        Row("resolvers").start = [] { Note("resolvers0"); return 0; };
        Row("resolvers").stop = [] { Note("resolvers1"); };
        Row("raster headers").start = [] { Note("headers"); return Steps::headerAnswer; };
        Row("raster headers").stop = [] { Note("headers-close"); };
        Row("command list").start = [] { Note("commands"); return 0; };
        Row("command list").stop = [] { Note("commands-close"); };
        Row("command accelerators").start = [] { Note("accelerators"); return 0; };
        Row("command accelerators").stop = [] { Note("accelerators-close"); };
        Row("UI names").start = [] { Note("cfgsection7"); return 0; };
        Row("fonts").start = [] { Note("fonts"); return 0; };
        Row("fonts").stop = [] { Note("fonts-close"); };
        Row("UI configuration").start = [] { Note("uiconfig"); return vx::fmt::AfterUIConfig(Steps::uiConfigAnswer); };
        Row("UI configuration").stop = [] { Note("ui"); };
    }
    void TearDown() override {
        while (vx::fmt::StartCount() > 0) ISL_ShutdownSystem();
        std::copy(saved_.begin(), saved_.end(), table_);
        FmtTest::TearDown();
    }
    size_t Index(const char* name) const {
        for (size_t i = 0; i < rows_; ++i)
            if (std::string(saved_[i].name) == name) return i;
        ADD_FAILURE() << "no start-up row " << name;
        return 0;
    }
    vx::fmt::StartupStep& Row(const char* name) { return table_[Index(name)]; }
    vx::fmt::StartupStep* table_ = nullptr;
    size_t rows_ = 0;
    std::vector<vx::fmt::StartupStep> saved_;
    void Ini(const std::string& text) const { fmttest::WriteText(engine_ + "/image.ini", text); }
    int32_t Resources() const {
        int32_t* r = Probe<int32_t>("g_recogResources");
        return r ? *r : -1;
    }
};

TEST_F(IslStartTest, OnlyTheFirstStartAndTheLastStopDoTheWork) {
    AddRecogniser();
    Ini("[File]\r\n");
    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_EQ(Steps::log, kStartSteps);
    EXPECT_EQ(LST_Count(vx::fmt::MasterList()), 108);
    EXPECT_EQ(Resources(), 1);

    Steps::log.clear();
    EXPECT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_TRUE(Steps::log.empty());
    EXPECT_EQ(ISL_ShutdownSystem(), 0);
    EXPECT_TRUE(Steps::log.empty());
    EXPECT_EQ(LST_Count(vx::fmt::MasterList()), 108);
    EXPECT_EQ(Resources(), 1);
    EXPECT_EQ(fmttest::ReadText(engine_ + "/image.ini").find("Output Raster Extensions"), std::string::npos);

    EXPECT_EQ(ISL_ShutdownSystem(), 0);
    EXPECT_EQ(Steps::log, kStopSteps);
    EXPECT_EQ(vx::fmt::MasterList(), nullptr);
    EXPECT_EQ(Resources(), 0);
    EXPECT_NE(fmttest::ReadText(engine_ + "/image.ini").find("Output Raster Extensions"), std::string::npos);
}

TEST_F(IslStartTest, MessageModesFollowLogErrorsAndTraceLevel) {
    struct Case {
        int32_t logErrors, trace, mode;
    } cases[] = {{0, 0, 0x02}, {1, 0, 0x06}, {5, 0, 0x0E}, {0, 1, 0x12}, {1, 1, 0x16}, {5, 1, 0x1E}, {-3, 0, 0x02}};
    for (const Case& c : cases) {
        // Values above 1 need the developer's log switch.
        Ini("[System]\r\nQuorel Dev Log=7\r\nLog Errors=" + std::to_string(c.logErrors) + "\r\n[API]\r\nTrace Level=" +
            std::to_string(c.trace) + "\r\n");
        ASSERT_EQ(ISL_InitializeSystem(3), 0);
        EXPECT_EQ(MSG_GetCurMode(), c.mode) << c.logErrors << " " << c.trace;
        ISL_ShutdownSystem();
    }
}

TEST_F(IslStartTest, FallbackUiConfigurationWarnsOnce) {
    Ini("[System]\r\nLog Errors=0\r\n");
    for (int32_t answer : {-1, 0, 1}) {
        os::journal::Clear();
        Steps::uiConfigAnswer = answer;
        ASSERT_EQ(ISL_InitializeSystem(3), 0);
        EXPECT_EQ(os::journal::Of("messagebox").size(), answer == 1 ? 1u : 0u) << answer;
        ISL_ShutdownSystem();
    }
}

// Bytes of a language file: the header, then records of id, length and text.
std::string LanguageFile(const std::vector<std::pair<uint16_t, std::string>>& records) {
    std::string b("|>$$'Q\x01", 7);
    for (const auto& [id, text] : records) {
        b += char(id & 0xFF);
        b += char(id >> 8);
        b += char(text.size() & 0xFF);
        b += char(text.size() >> 8);
        b += text;
    }
    return b;
}

TEST_F(IslStartTest, AnUnknownLanguageEndsWithUsEnglishAndTheWarningNamesTheProfile) {
    fmttest::WriteText(engine_ + "/langenu.lng",
                       LanguageFile({{0xFFFF, "QLEngUS"}, {0xFFFE, "English"}, {0xFFFD, "English (US)"},
                                     {0xFFF9, std::string(1, '\0')}, {0xFFF6, std::string("\x09\x04", 2)},
                                     {2969, "The UI configuration %s could not be used."}}));
    Ini("[Locale]\r\nLanguage=Klingon\r\n[System]\r\nLog Errors=0\r\nInterface Profile File=/cfg/ui.cfg\r\n");
    MSG_InitStringSubsystem();
    ASSERT_GE(MSG_AddStringFamily(0, engine_.c_str(), "lang*.lng"), 0);
    Steps::uiConfigAnswer = 1;
    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(0), "QLEngUS");
    auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("The UI configuration /cfg/ui.cfg could not be used."), std::string::npos)
        << boxes[0].text;
    ISL_ShutdownSystem();
}

TEST_F(IslStartTest, AFailedStepEndsTheStartAndTheLastStopStillReleases) {
    Steps::settingsAnswer = -7;
    EXPECT_EQ(ISL_InitializeSystem(3), -7);
    EXPECT_EQ(Steps::log, std::vector<std::string>{"res"});
    EXPECT_EQ(ISL_InitializeSystem(3), 0);   // a former start counts as running
    EXPECT_EQ(Steps::log.size(), 1u);
    EXPECT_EQ(ISL_ShutdownSystem(), 0);
    EXPECT_EQ(Steps::log.size(), 1u);
    EXPECT_EQ(ISL_ShutdownSystem(), 0);
    std::vector<std::string> expected = {"res"};
    expected.insert(expected.end(), kStopSteps.begin(), kStopSteps.end());
    EXPECT_EQ(Steps::log, expected);

    // The header library's failure is returned too, after the steps before it.
    Steps::log.clear();
    Steps::settingsAnswer = 0;
    Steps::headerAnswer = -2400;
    EXPECT_EQ(ISL_InitializeSystem(3), -2400);
    EXPECT_EQ(Steps::log.back(), "headers");
    EXPECT_EQ(vx::fmt::MasterList(), nullptr);
    ISL_ShutdownSystem();

    // A recognition library that cannot create its resource.
    AddRecogniser();
    vx::imh::ClearTable();   // the library was missing when last looked for
    Steps::headerAnswer = 0;
    RECOG_Description();   // binds the library
    ASSERT_NE(Probe<int32_t>("g_recogCreateAnswer"), nullptr);
    *Probe<int32_t>("g_recogCreateAnswer") = -1;
    EXPECT_EQ(ISL_InitializeSystem(3), -1);
    EXPECT_NE(vx::fmt::MasterList(), nullptr);
    ISL_ShutdownSystem();
    EXPECT_EQ(vx::fmt::MasterList(), nullptr);
}

TEST_F(IslStartTest, AFullStopThenStartInOneProcess) {
    AddRecogniser();
    for (int round = 0; round < 2; ++round) {
        Steps::log.clear();
        ASSERT_EQ(ISL_InitializeSystem(3), 0);
        EXPECT_EQ(Steps::log, kStartSteps);
        EXPECT_EQ(LST_Count(vx::fmt::MasterList()), 108);
        EXPECT_EQ(Resources(), 1);
        EXPECT_STREQ(FMT_GetFormatLabel(0x342E), "PNG");
        EXPECT_EQ(ISL_ShutdownSystem(), 0);
        EXPECT_EQ(Resources(), 0);
        EXPECT_EQ(vx::fmt::StartCount(), 0);
    }
    // An unbalanced stop drives the count below zero and releases nothing.
    Steps::log.clear();
    EXPECT_EQ(ISL_ShutdownSystem(), 0);
    EXPECT_TRUE(Steps::log.empty());
    EXPECT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_TRUE(Steps::log.empty());
    EXPECT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_EQ(Steps::log, kStartSteps);
    ISL_ShutdownSystem();
}

TEST_F(IslStartTest, TheLastStopWalksTheStartTableBackwards) {
    size_t rows = 0;
    const vx::fmt::StartupStep* table = vx::fmt::StartupSteps(&rows);
    ASSERT_GT(rows, 0u);
    EXPECT_STREQ(table[0].name, "resources");
    EXPECT_STREQ(table[rows - 1].name, "recognition");

    AddRecogniser();
    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    ASSERT_EQ(Steps::log, kStartSteps);
    Steps::log.clear();
    ASSERT_EQ(ISL_ShutdownSystem(), 0);
    EXPECT_EQ(Steps::log, Undo(kStartSteps));

    // A step that fails ends the start at once with its error: no later step starts.
    Steps::log.clear();
    Steps::headerAnswer = -2400;
    EXPECT_EQ(ISL_InitializeSystem(3), -2400);
    const std::vector<std::string> started = {"res", "cfgsection7", "fonts", "resolvers0", "headers"};
    EXPECT_EQ(Steps::log, started);
    EXPECT_EQ(vx::fmt::MasterList(), nullptr);
    EXPECT_EQ(Resources(), 0);
    // The stop still walks every row, backwards.
    Steps::log.clear();
    EXPECT_EQ(ISL_ShutdownSystem(), 0);
    EXPECT_EQ(Steps::log, Undo(kStartSteps));
}

namespace {
int g_rendererStops = 0;
int32_t CountRendererStop() {
    ++g_rendererStops;
    return 1;
}
} // namespace

// The last stop shuts a started renderer down once and clears the system settings' word; a
// run that never started it calls nothing.
TEST_F(IslStartTest, TheLastStopShutsTheStartedRendererDownOnce) {
    Ini("[File]\r\n");
    os::module::SetSystemEntry("VX_nvestop.dll", "iNVE_Shutdown", reinterpret_cast<void*>(&CountRendererStop));
    os::module::SetSystemModule("VX_nvestop.dll", true);
    VXHANDLE lib = os::module::LoadLibrary("VX_nvestop.dll");
    ASSERT_NE(lib, 0u);
    vx::imh::SetRowModule(vx::imh::kNve, lib);
    vx::imh::ResetStubModules();
    g_rendererStops = 0;
    for (int32_t started : {1, 0}) {
        ASSERT_EQ(ISL_InitializeSystem(3), 0);
        auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys, nullptr);
        sys->vectorRendererStarted = started;
        EXPECT_EQ(ISL_ShutdownSystem(), 0);
        EXPECT_EQ(g_rendererStops, 1) << started;
        if (auto* after = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)))
            EXPECT_EQ(after->vectorRendererStarted, 0);
    }
    vx::imh::SetRowModule(vx::imh::kNve, 0);
    vx::imh::ResetStubModules();
    os::module::FreeLibrary(lib);
    os::module::SetSystemModule("VX_nvestop.dll", false);
}
