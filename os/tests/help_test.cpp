/*
 * Calls WinHelp under different viewer settings and reads the journal to tell what was recorded
 * from what was started. The journal is cleared only once, so the spawn count carries over from
 * step to step.
 */
#include <gtest/gtest.h>

#include "os/help.h"
#include "os/journal.h"

TEST(HelpViewer, RecordsAndStartsTheViewerWithAnArgumentVector) {
    os::journal::Clear();
    os::help::SetViewer("");
    EXPECT_TRUE(os::help::WinHelp(5, "/e/image.hlp", os::help::HELP_CONTEXT, 42));
    ASSERT_EQ(os::journal::Of("help").size(), 1u);
    // The entry gives file, command, data and window, in that order.
    EXPECT_EQ(os::journal::Of("help")[0].text, "/e/image.hlp 1 42 window 5");
    EXPECT_TRUE(os::journal::Of("spawn").empty()) << "headless: nothing starts";

    os::help::SetViewer("/bin/true");
    EXPECT_TRUE(os::help::WinHelp(5, "/e/a b;rm -rf x.hlp", os::help::HELP_CONTEXT, 7));
    auto spawn = os::journal::Of("spawn");
    ASSERT_EQ(spawn.size(), 1u);
    // The file name travels as one argument, never through a shell.
    EXPECT_NE(spawn[0].text.find("/bin/true"), std::string::npos);
    EXPECT_NE(spawn[0].text.find("a b;rm -rf x.hlp"), std::string::npos);
    EXPECT_TRUE(os::help::WinHelp(5, "/e/image.hlp", os::help::HELP_QUIT, 0));
    EXPECT_EQ(os::journal::Of("spawn").size(), 1u) << "quitting starts nothing";
    os::help::SetViewer("/nonexistent/viewer");
    EXPECT_FALSE(os::help::WinHelp(5, "/e/image.hlp", os::help::HELP_CONTEXT, 1));
    // The setting outlives the test, so it is put back.
    os::help::SetViewer("");
}
