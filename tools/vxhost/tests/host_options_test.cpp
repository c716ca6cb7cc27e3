// The host's command line: file names are taken as given, --png and --serve make the run headless,
// --size is checked against what a surface can be; the rest is the engine command line.
#include "host_program.h"

#include <gtest/gtest.h>

namespace {

// Each row is parsed into fresh options and checked field by field. The calls after the loop check
// how a line is divided between the host and the engine.
TEST(HostOptions, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::vector<std::string> files;
        std::string png;
        // Compared only for accepted rows, so the zeros in refused rows are placeholders. Accepted
        // rows without --size expect 1280 by 1024.
        int w, h;
    } cases[] = {
        {{"plan.tif"}, true, {"plan.tif"}, "", 1280, 1024},
        {{"--png", "out.png", "--size", "640x480", "a.tif", "b *.tif"}, true, {"a.tif", "b *.tif"}, "out.png", 640, 480},
        {{"--", "--png", "-x.tif"}, true, {"--png", "-x.tif"}, "", 1280, 1024},
        {{"--size", "0x480", "a.tif"}, false, {}, "", 0, 0},
        {{"--size", "40000x10", "a.tif"}, false, {}, "", 0, 0},
        {{"--size", "64x"}, false, {}, "", 0, 0},
        {{"--size", "-5x7"}, false, {}, "", 0, 0},
        {{"--size", "99999999999x1"}, false, {}, "", 0, 0},
        {{"--png"}, false, {}, "", 0, 0},
        {{"--frobnicate", "a.tif"}, false, {}, "", 0, 0},
        {{"a.tif", "-q", "quit"}, true, {"a.tif"}, "", 1280, 1024},
        {{"-M", "a.tif", "my b.tif", "--png", "out.png"}, true, {}, "out.png", 1280, 1024},
        {{"--serve"}, true, {}, "", 1280, 1024},
        {{"--scanner-feed"}, false, {}, "", 0, 0},
        {{"--pdf", "out.pdf", "a.xls"}, true, {"a.xls"}, "", 1280, 1024},
        {{"--pdf"}, false, {}, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        vxhost::Options o;
        std::string error;
        // An assertion, so the first row with the wrong verdict ends the test and later rows are
        // not run.
        ASSERT_EQ(vxhost::ParseOptions(c.args, &o, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            // A refused row must give a reason; what the parse left in the options is not checked.
            continue;
        }
        EXPECT_EQ(o.files, c.files);
        EXPECT_EQ(o.png, c.png);
        const bool serve = c.args.size() == 1 && c.args[0] == "--serve";
        EXPECT_EQ(o.serve, serve);
        // Looks at the first argument only, so a --pdf row must begin with it. Reading args[1] is
        // in range because the bare --pdf row is refused and has left the loop by now.
        const bool pdf = c.args[0] == "--pdf";
        EXPECT_EQ(o.pdf, pdf ? c.args[1] : "");
        EXPECT_EQ(o.headless, !c.png.empty() || serve || pdf);
        EXPECT_EQ(o.width, c.w);
        EXPECT_EQ(o.height, c.h);
    }
    // What is not the host's goes to the engine, names with blanks quoted.
    vxhost::Options o;
    std::string error;
    ASSERT_TRUE(vxhost::ParseOptions({"--serve", "--scanner-feed", "two.tif"}, &o, &error));
    EXPECT_EQ(o.scannerFeed, "two.tif");
    EXPECT_TRUE(o.files.empty() && o.engineLine.empty());
    // The same options object is parsed into again: the exact match below also shows that no text
    // of an earlier line stays in engineLine.
    ASSERT_TRUE(vxhost::ParseOptions({"a.tif", "-q", "quit"}, &o, &error));
    EXPECT_EQ(o.engineLine, "a.tif -q quit");
    // The leading file name is in engineLine but not in later.
    EXPECT_EQ(o.later, "-q quit");
    ASSERT_TRUE(vxhost::ParseOptions({"-M", "a.tif", "my b.tif", "--png", "out.png"}, &o, &error));
    EXPECT_EQ(o.engineLine, "-M a.tif \"my b.tif\"");
    // With -M in front the names belong to the option: files is empty in the table's row, and
    // later keeps the whole line.
    EXPECT_EQ(o.later, o.engineLine);
}

} // namespace
