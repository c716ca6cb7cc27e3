// Control events reach a loaded control file and only while it is loaded.
#include <cstring>
#include <string>
#include <vector>

#include "imh_testutil.h"
#include "os/module.h"
#include "vx/stubs.h"

namespace {
struct ProbeEvent {
    char name[40];
    intptr_t args[6];
    int32_t count;
};

std::vector<std::string> Events(os::Handle view) {
    auto* events = static_cast<ProbeEvent*>(os::module::GetProcAddress(view, "g_events"));
    auto* count = static_cast<int32_t*>(os::module::GetProcAddress(view, "g_eventCount"));
    std::vector<std::string> out;
    for (int i = 0; events && count && i < *count; ++i) {
        std::string text = events[i].name;
        for (int a = 0; a < events[i].count; ++a) text += " " + std::to_string(events[i].args[a]);
        out.push_back(text);
    }
    return out;
}
} // namespace

TEST(ControlEvents, ReachTheLoadedViewControlOnly) {
    EXPECT_EQ(VIEWCTRL_FireChangePage(3, 4), 0);   // no control file loaded
    EXPECT_EQ(DOCPANE_FireNewPage(1), 0);

    os::Handle view = os::module::LoadLibrary(imhtest::PluginDir() + "/VIEW.so");
    ASSERT_NE(view, 0u);
    EXPECT_EQ(VIEWCTRL_FireChangePage(3, 4), 2);
    EXPECT_EQ(VIEWCTRL_FireSelectVectorObject(7, -1, 9), 3);
    EXPECT_EQ(VIEWCTRL_FireClickVectorObject(7, 8, 9), 3);
    EXPECT_EQ(VIEWCTRL_FireHotspotHighlighted(1, 2, 3, 4, 5, 6), 6);
    EXPECT_EQ(VIEWCTRL_FireUserZoom(5), 0);        // not exported: dropped
    EXPECT_EQ(DOCPANE_FireNewPage(1), 0);          // the document control is not loaded
    EXPECT_EQ(Events(view), (std::vector<std::string>{"ChangePage 3 4", "SelectVectorObject 7 -1 9",
                                                      "ClickVectorObject 7 8 9", "HotspotHighlighted 1 2 3 4 5 6"}));

    // Once the control file is gone its events are dropped, not sent into freed code.
    ASSERT_TRUE(os::module::FreeLibrary(view));
    ASSERT_EQ(os::module::GetModuleHandle("View"), 0u);
    EXPECT_EQ(VIEWCTRL_FireChangePage(3, 4), 0);
}
