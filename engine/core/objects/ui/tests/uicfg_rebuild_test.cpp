// The rebuild decision of the UI configuration on real file times: the compiler runs,
// seen in the process journal, exactly when the compiled file is missing beside its
// source or older than it, times compared to the nanosecond; the engine folder's file
// stands in when the configured one cannot be read.
#include "objects/ui/tests/uicfgtest.h"

using namespace uitest;

namespace {

constexpr char kSource[] = "section switches\n  23 1\nend\n";

void Touch(const std::string& path, const std::string& when) {
    os::process::StartInfo t;
    t.program = "/usr/bin/touch";
    t.args = {"-d", when, path};
    ASSERT_EQ(os::process::Run(t, 10000), 0) << path;
}

std::vector<std::string> CompilerRuns() {
    std::vector<std::string> runs;
    for (const auto& e : os::journal::Of("spawn"))
        if (e.text.find("cfgforge") != std::string::npos) runs.push_back(e.text);
    return runs;
}

struct Case {
    const char* name;
    const char* srcTime;   // nullptr: no source
    const char* cfgTime;   // nullptr: no compiled file
    bool runs;
};

class Rebuild : public UiConfig {};

TEST_F(Rebuild, CompilerRunsOnlyWhenSourceIsNewerOrCompiledFileMissing) {
    const Case cases[] = {
        {"source newer", "2024-03-01 10:00:05", "2024-03-01 10:00:00", true},
        {"source older", "2024-03-01 09:00:00", "2024-03-01 10:00:00", false},
        {"same time", "2024-03-01 10:00:00", "2024-03-01 10:00:00", false},
        // Within one two-second step of a packed date: only full resolution sees it.
        {"source newer by 0.3 s", "2024-03-01 10:00:00.700", "2024-03-01 10:00:00.400", true},
        {"compiled file missing", "2024-03-01 10:00:00", nullptr, true},
        {"no source", nullptr, "2024-03-01 10:00:00", false},
    };
    const std::string src = Path("conf/my.src"), cfg = fake_.configured;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(src);
        std::filesystem::remove(cfg);
        if (c.cfgTime) {
            // A compiled file that reads back with switch 23 off.
            ASSERT_EQ(Compile("section switches\n  23 0\nend\n", Path("old.src"), cfg), 0);
            Touch(cfg, c.cfgTime);
        }
        if (c.srcTime) {
            WriteAll(src, kSource);
            Touch(src, c.srcTime);
        }
        Reset();
        os::journal::Clear();
        EXPECT_EQ(CFG_ReadUIConfig(), 0);
        std::vector<std::string> runs = CompilerRuns();
        if (c.runs) {
            ASSERT_EQ(runs.size(), 1u);
            // By absolute path from the engine folder, with the argument vector of the
            // documented command line.
            EXPECT_EQ(runs[0], fake_.engine + "/cfgforge -s" + src + " -c" + cfg);
            EXPECT_EQ(CFG_GetUIOverride(23), 1) << "the file read is the one just compiled";
        } else {
            EXPECT_TRUE(runs.empty()) << runs[0];
            EXPECT_EQ(CFG_GetUIOverride(23), 0);
        }
    }
}

TEST_F(Rebuild, SourceNameFollowsTheConfiguredName) {
    EXPECT_EQ(vx::ui::SourceFileFor("/x/image.cfg"), "/x/image.src");
    EXPECT_EQ(vx::ui::SourceFileFor("/x/MYUI.CFG"), "/x/MYUI.src");
    EXPECT_EQ(vx::ui::SourceFileFor("/x/a.cf"), "/x/a.cf.src");
    EXPECT_EQ(vx::ui::SourceFileFor("/x/.cfg"), "/x/.cfg.src");
}

TEST_F(Rebuild, FailedCompileIsNoticedAndTheOldFileStillReads) {
    const std::string src = Path("conf/my.src"), cfg = fake_.configured;
    ASSERT_EQ(Compile("section switches\n  23 1\nend\n", Path("old.src"), cfg), 0);
    Touch(cfg, "2024-03-01 10:00:00");
    WriteAll(src, "section switches\n  8 1\nend\n");   // tag 8 is no member
    Touch(src, "2024-03-01 11:00:00");
    Reset();
    os::journal::Clear();
    EXPECT_EQ(CFG_ReadUIConfig(), 0);
    EXPECT_EQ(CompilerRuns().size(), 1u);
    EXPECT_EQ(CFG_GetUIOverride(23), 1);
}

TEST_F(Rebuild, FallbackToTheEngineFoldersFileGivesOne) {
    ASSERT_EQ(Compile("section switches\n  25 1\nend\n", Path("e.src"), fake_.engine + "/image.cfg"), 0);
    os::journal::Clear();
    EXPECT_EQ(CFG_ReadUIConfig(), 1);
    EXPECT_TRUE(CompilerRuns().empty());
    EXPECT_EQ(CFG_GetUIOverride(25), 1);

    // Neither file: the failure of the last read.
    std::filesystem::remove(fake_.engine + "/image.cfg");
    Reset();
    EXPECT_EQ(CFG_ReadUIConfig(), -1);
}

} // namespace
