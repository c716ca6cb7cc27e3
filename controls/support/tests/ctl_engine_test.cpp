// The engine's start counted over controls of two control files (this program and the probe
// file), and each file's about dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ctl_about.h"
#include "ctl_state.h"
#include "ctl_support.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/sel.h"

namespace {

using namespace vx::ctl;

// The probe file's entries.
struct Probe {
    os::Handle module = 0;
    int32_t (*create)(int32_t) = nullptr;
    void (*destroy)(int32_t) = nullptr;
    // Returns how many closes the probe file has recorded and copies at most the given number of
    // levels, so the result can be larger than the array that was passed.
    int32_t (*closeLevels)(int32_t*, int32_t) = nullptr;
    void (*clearLevels)() = nullptr;
    void (*setAbout)(const char*, const char*, uint32_t) = nullptr;
    int32_t (*aboutBox)() = nullptr;
};

const Probe& TheProbe() {
    // The static is filled on the first call, so the probe file is loaded once and its state lasts
    // across the tests. The fixture therefore clears the recorded levels before each test.
    static Probe p = [] {
        Probe q;
        q.module = os::module::LoadLibrary(VX_CTLPROBE);
        auto get = [&](const char* n) { return os::module::GetProcAddress(q.module, n); };
        q.create = reinterpret_cast<int32_t (*)(int32_t)>(get("PROBE_Create"));
        q.destroy = reinterpret_cast<void (*)(int32_t)>(get("PROBE_Destroy"));
        q.closeLevels = reinterpret_cast<int32_t (*)(int32_t*, int32_t)>(get("PROBE_CloseLevels"));
        q.clearLevels = reinterpret_cast<void (*)()>(get("PROBE_ClearLevels"));
        q.setAbout = reinterpret_cast<void (*)(const char*, const char*, uint32_t)>(get("PROBE_SetAbout"));
        q.aboutBox = reinterpret_cast<int32_t (*)()>(get("PROBE_AboutBox"));
        return q;
    }();
    return p;
}

// The library's open count, asked without changing it.
int32_t OpenCount() {
    // SEL_OpenLib returns the count including its own open, so one is taken off: with three
    // controls alive it returns 4 and the result is 3. The close on the next line goes straight to
    // the library, not through State().start, so it adds nothing to g_hereLevels.
    int32_t n = SEL_OpenLib(nullptr) - 1;
    SEL_CloseLib(0);
    return n;
}

// Label of the line the memory manager logs when the library really closes; finding it in the log
// tells the last stop from the earlier ones.
constexpr const char* kWalkCount = "Number of non-freed allocations";

std::string LogFile() {
    const char* base = getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    // The process id keeps test programs that run side by side out of each other's log. Within one
    // process the name is the same at each call, so the caller removes the file before using it
    // again.
    return root + "/ctl_engine_" + std::to_string(getpid()) + ".log";
}

std::string ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<int32_t> g_hereLevels;
// Stands in for closeLib in this program's start calls. It notes the level and then passes it on
// to the real close, so the library's count still goes down.
int32_t RecordClose(int32_t level) {
    g_hereLevels.push_back(level);
    return RealStartCalls().closeLib(level);
}

// A control of either file.
struct Control {
    // Chooses which other field counts: a probe control is known by the index in id, a control of
    // this program by its start.
    bool probe;
    int32_t id;
    EngineStart start;
};

class EngineStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheProbe().create) << VX_CTLPROBE;
        // The counts in the tests are absolute, so a test that left the library open makes the
        // next one stop here.
        ASSERT_EQ(OpenCount(), 0);
        // Copy the whole real set first, then replace only the close; assigning in the other order
        // would wipe out the recorder.
        State().start = RealStartCalls();
        State().start.closeLib = RecordClose;
        g_hereLevels.clear();
        TheProbe().clearLevels();
    }
    void TearDown() override { State().start = RealStartCalls(); }
    // The fail flag reaches only probe controls; a control of this program starts normally
    // whatever its value.
    void Create(Control& c, bool fail = false) {
        if (c.probe) c.id = TheProbe().create(fail ? 1 : 0);
        else StartEngine(c.start);
    }
    void Destroy(Control& c) {
        if (c.probe) TheProbe().destroy(c.id);
        else StopEngine(c.start);
    }
    static void SetLevels(int32_t logErrors, int32_t displayLostAllocs) {
        // The returned settings are written in place, with no call to hand them back, so the new
        // values hold for whatever reads them next.
        auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_TRUE(s);
        s->logErrors = logErrors;
        s->displayLostAllocs = displayLostAllocs;
    }
    // The last close's level, of whichever file made it.
    static int32_t ProbeLastLevel() {
        int32_t levels[32];
        int32_t n = TheProbe().closeLevels(levels, 32);
        // -1 means that no close was recorded, which cannot be confused with the levels 2 and 3
        // expected by the tests.
        return n ? levels[std::min(n, 32) - 1] : -1;
    }
};

TEST_F(EngineStartTest, StopsAtTheLastDestructionInEveryOrder) {
    // next_permutation ends when it wraps round to sorted order, so starting sorted is what gives
    // all six orders.
    std::vector<int> order = {0, 1, 2};
    do {
        Control controls[3] = {{false, 0, {}}, {false, 0, {}}, {true, 0, {}}};
        for (Control& c : controls) Create(c);
        ASSERT_EQ(OpenCount(), 3);
        for (size_t k = 0; k < 3; ++k) {
            Destroy(controls[order[k]]);
            // The count must drop by exactly one whichever file the control belongs to: after the
            // first destruction (k = 0) two remain.
            EXPECT_EQ(OpenCount(), int32_t(2 - k)) << "after " << k + 1 << " destructions";
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(EngineStartTest, CloseLevelFollowsTheSystemSettings) {
    for (int32_t lost : {0, 1}) {
        TheProbe().clearLevels();
        g_hereLevels.clear();
        Control here{false, 0, {}}, probe{true, 0, {}};
        Create(here);
        Create(probe);
        // The settings change after both starts, so the levels checked below show that a stop uses
        // the settings in force then, not those at the start.
        SetLevels(3, lost);
        EXPECT_EQ(EngineCloseLevel(), lost ? 3 : 2);
        std::string log = LogFile();
        ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
        Destroy(here);
        // The probe's control still holds the library, so this stop only lowers the count from 2
        // to 1 and must not log the walk.
        EXPECT_EQ(ReadLog(log).find(kWalkCount), std::string::npos);
        Destroy(probe);
        // The last stop closes the library at that level: the memory manager's count ends the log.
        std::string text = ReadLog(log);
        // Search from the end, since only the last occurrence can be the one that closes the log.
        size_t at = text.rfind(kWalkCount);
        ASSERT_NE(at, std::string::npos) << text;
        // Only digits, signs, dots and white space may follow the label; a letter after it would
        // mean that something was logged later than the count.
        EXPECT_EQ(text.find_first_not_of("-0123456789.\r\n ", at + std::strlen(kWalkCount)), std::string::npos);
        std::remove(log.c_str());
        EXPECT_EQ(ProbeLastLevel(), lost ? 3 : 2);
        // Each file records its own closes, so the probe's stop does not appear in this list.
        ASSERT_EQ(g_hereLevels.size(), 1u);
        EXPECT_EQ(g_hereLevels[0], lost ? 3 : 2);
        EXPECT_EQ(OpenCount(), 0);
    }
}

TEST_F(EngineStartTest, AFailedStartLeavesTheOthersStopsIntact) {
    // Put the failed start first, between and after the good ones, to show that its place does not
    // matter.
    for (int failing = 0; failing < 3; ++failing) {
        Control controls[3] = {{false, 0, {}}, {true, 0, {}}, {false, 0, {}}};
        for (int i = 0; i < 3; ++i) {
            if (i == failing) {
                // Only the probe can be made to fail, so a probe control takes this place even
                // where the table has one of this program.
                Control probe{true, 0, {}};
                Create(probe, true);
                TheProbe().destroy(probe.id); // does nothing: its start failed
                controls[i] = {false, 0, {}};
                continue;
            }
            Create(controls[i]);
        }
        int live = 0;
        for (int i = 0; i < 3; ++i)
            if (i != failing) ++live;
        EXPECT_EQ(OpenCount(), live) << "failing " << failing;
        for (int i = 0; i < 3; ++i) {
            if (i == failing) continue;
            Destroy(controls[i]);
            --live;
            EXPECT_EQ(OpenCount(), live);
        }
        // A second stop never takes a count another control holds.
        EngineStart again;
        StopEngine(again);
        EXPECT_EQ(OpenCount(), 0);
    }
}

// What the about dialog showed.
struct Shown {
    std::string caption, nameLine, version, ok;
};
Shown g_shown;

// Takes the place of a user at the dialog: it copies the texts into g_shown. That is a namespace
// variable because the child callback captures nothing.
bool Capture(os::window::HWND dialog) {
    g_shown.caption = os::window::GetWindowText(dialog);
    os::window::EnumChildWindows(
        dialog,
        [](os::window::HWND child, intptr_t) {
            int32_t id = os::window::GetDlgCtrlID(child);
            std::string text = os::window::GetWindowText(child);
            // 201 is the version line and 1 the OK button. Any other child with text counts as the
            // name line, and children without text are skipped so that they cannot overwrite it.
            if (id == 201) g_shown.version = text;
            else if (id == 1) g_shown.ok = text;
            else if (!text.empty()) g_shown.nameLine = text;
            return true;
        },
        0);
    return false;
}

TEST(AboutDialog, EachFileShowsItsOwnCaptionAndTheVersion) {
    ASSERT_TRUE(TheProbe().setAbout);
    // Both files get their texts before either dialog is shown; if they shared one record, the
    // first dialog would come up with the probe's caption.
    SetAboutInfo({"About Quorel Configuration", "Quorel Configuration ActiveX Control", 1, AboutOwner::MainWindow});
    TheProbe().setAbout("About Quorel Measurement Window", "Quorel Measurement Window ActiveX Control", 105);
    os::dialog::SetDialogPresenter(Capture);
    os::journal::Clear();

    // Empty the record so that texts from an earlier dialog cannot satisfy the checks.
    g_shown = {};
    EXPECT_EQ(AboutBox(), os::com::S_OK);
    EXPECT_EQ(g_shown.caption, "About Quorel Configuration");
    EXPECT_EQ(g_shown.nameLine, "Quorel Configuration ActiveX Control");
    EXPECT_EQ(g_shown.ok, "OK");
    // No language file: both messages read "[string not available]".
    EXPECT_EQ(g_shown.version, "[string not available]");

    g_shown = {};
    EXPECT_EQ(TheProbe().aboutBox(), 0);
    EXPECT_EQ(g_shown.caption, "About Quorel Measurement Window");
    EXPECT_EQ(g_shown.nameLine, "Quorel Measurement Window ActiveX Control");
    EXPECT_EQ(g_shown.version, "[string not available]");
    os::dialog::SetDialogPresenter({});

    std::vector<os::journal::Entry> runs = os::journal::Of("dialog");
    ASSERT_EQ(runs.size(), 2u);
    // The closing quote belongs to the search text: without it, #1 would also be found in #105.
    EXPECT_NE(runs[0].text.find("\"#1\""), std::string::npos) << runs[0].text;
    EXPECT_NE(runs[1].text.find("\"#105\""), std::string::npos) << runs[1].text;
    EXPECT_NE(runs[0].text.find("modal"), std::string::npos);
}

} // namespace
