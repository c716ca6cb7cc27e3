// The hotspot library through its plug-in: what reaches the engine API's notification for
// each data text, and what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/stubs.h"

namespace {

std::vector<std::string> g_sent;

int32_t Heard(const char* data) {
    // The text is copied because the sender frees its block once this call has returned. A null is
    // recorded as a word of its own, distinct from an empty text.
    g_sent.push_back(data ? data : "(null)");
    return 0;
}

using SendFn = int32_t (*)(void*, const char*);

class Hotspot : public ::testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        os::module::SetSystemEntry("VX_hotapitest.dll", "iAPI_NotifyHSAHotspotActivated", (void*)&Heard);
        os::module::SetSystemModule("VX_hotapitest.dll", true);
        api_ = os::module::LoadLibrary("VX_hotapitest.dll");
        vx::imh::SetRowModule(15, api_);
        vx::imh::ResetStubModules();
        lib_ = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_hot.so");
        ASSERT_NE(lib_, 0u);
        // Fetched by its exported name, so these tests call the library directly and not through
        // the core's stub.
        send_ = reinterpret_cast<SendFn>(os::module::GetProcAddress(lib_, "iHOT_SendHotspotData"));
        ASSERT_NE(send_, nullptr);
    }
    void TearDown() override {
        if (lib_) os::module::FreeLibrary(lib_);
        vx::imh::SetRowModule(15, 0);
        vx::imh::ResetStubModules();
        os::module::FreeLibrary(api_);
        os::module::SetSystemModule("VX_hotapitest.dll", false);
    }
    os::Handle api_ = 0, lib_ = 0;
    SendFn send_ = nullptr;
};

TEST_F(Hotspot, DataTextsBecomeNotifications) {
    const std::string longOption(2100, 'o');
    // In the second case the list gives "a" as first field and "X" as option text, and each "..."
    // after the brace becomes X: "see X and X".
    struct Case {
        std::string data;
        int32_t result;
        const char* sent;   // nullptr: nothing sent
    } cases[] = {
        {"plain text, no braces", 0, "plain text, no braces"},
        {"{a,X,1,single}see ... and ...", 0, "see X and X"},
        {"{a,Option,42,validate remoteDialog}...", 0, "Option"},
        {"{first}no option ...", 0, "no option "},
        {"{,,}", 0, ""},
        {"", 0, ""},
        {"see {a,X,1", 1510, nullptr},
        {"{", 1510, nullptr},
        // The option text is cut at 2,047 characters.
        {"{a," + longOption + ",1}...", 0, nullptr},
    };
    for (const Case& c : cases) {
        g_sent.clear();
        EXPECT_EQ(send_(nullptr, c.data.c_str()), c.result) << c.data;
        // An unclosed list returns before the notification, so nothing may have arrived.
        if (c.result != 0) {
            EXPECT_TRUE(g_sent.empty()) << c.data;
            continue;
        }
        ASSERT_EQ(g_sent.size(), 1u) << c.data;
        // Among the cases with result 0, a null stands for the long option: 2,100 characters go in
        // and 2,047 come out.
        if (c.sent) EXPECT_EQ(g_sent[0], c.sent) << c.data;
        else EXPECT_EQ(g_sent[0], std::string(2047, 'o'));
    }
}

// An expansion past the 6,472-byte block is cut there and terminated; so is a plain text.
TEST_F(Hotspot, LongTextsAreCutAtTheBlock) {
    const std::string option(70, 'x');
    std::string data = "{a," + option + ",1}";
    for (int i = 0; i < 100; ++i) data += "...";   // 7,000 bytes expanded
    ASSERT_EQ(send_(nullptr, data.c_str()), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    // One byte of the block is the terminator, leaving 6,471: 92 whole options make 6,440 and the
    // 93rd is cut after 31 characters.
    EXPECT_EQ(g_sent[0].size(), 6471u);
    EXPECT_EQ(g_sent[0], std::string(6471, 'x'));

    g_sent.clear();
    // Without a brace the text is appended in a single step, which has to stop at the same limit.
    ASSERT_EQ(send_(nullptr, std::string(9000, 'p').c_str()), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], std::string(6471, 'p'));
}

// Through the core's stub, as the edit tools call it.
TEST_F(Hotspot, TheCoreStubReachesThePlugin) {
    // Row 3 leads the HOT_ stub to the library, while row 15 still leads its notification to
    // Heard.
    vx::imh::SetRowModule(3, lib_);
    vx::imh::ResetStubModules();
    EXPECT_EQ(HOT_SendHotspotData(nullptr, "{a,B,2}go ..."), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], "go B");
    EXPECT_EQ(HOT_SendHotspotData(nullptr, "{a"), 1510);
    // TearDown clears only row 15, so this row is emptied here before the library is freed.
    vx::imh::SetRowModule(3, 0);
}

} // namespace
