// Platform number, program start, timing log, progress box, font cache and small services.
#include <cmath>
#include <fstream>
#include <regex>

#include "platform/sel_font_cache.h"
#include "platform/sel_progress.h"
#include "imh_testutil.h"
#include "os/clock.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/sysinfo.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

using imhtest::Journal;

// Exercises the platform layer through its exported calls and reads the effects back from a
// version that can be set, a clock moved by hand, a journal of what was started or shown, and the
// count of drawing objects. Each test first puts the state it relies on into a known condition and
// then makes its calls in a fixed order. Version, clock, journal, timers, progress box and font
// cache belong to the whole process, so what one test leaves behind is what the next one finds.
TEST(Platform, NumberFollowsTheEmulatedVersion) {
    // The number does not simply grow with the version: NT 5.2 gives 5 like NT 5.0, and NT 6.0 and
    // 10.0 give 4 like NT 4.0.
    struct Case {
        os::sysinfo::Version v;
        int32_t platform;
    } cases[] = {
        {{4, 0, false, 950}, 1},  {{4, 10, false, 1998}, 2}, {{4, 90, false, 3000}, 3},
        {{3, 0, false, 0}, 0},    {{4, 0, true, 1381}, 4},   {{5, 0, true, 2195}, 5},
        {{5, 1, true, 2600}, 6},  {{5, 2, true, 3790}, 5},   {{6, 0, true, 6000}, 4},
        {{10, 0, true, 19045}, 4},
    };
    for (const Case& c : cases) {
        os::sysinfo::SetVersion(c.v);
        // Reset after each change of version, so that no number kept from the row before can
        // answer for this one.
        vx::imh::ResetPlatform();
        EXPECT_EQ(SEL_OS_GetPlatform(), c.platform) << c.v.major << "." << c.v.minor << " nt " << c.v.nt;
    }
    // The default version gives 6, the same number as NT 5.1, and is what later tests start from.
    os::sysinfo::SetVersion(os::sysinfo::Version{});
    vx::imh::ResetPlatform();
    EXPECT_EQ(SEL_OS_GetPlatform(), 6);
}

TEST(ProgramStart, RunsAnArgumentVectorAndReportsTheOutcome) {
    os::journal::Clear();
    EXPECT_EQ(SEL_OS_SpawnWait("/bin/true", 1, 0), 0);
    EXPECT_NE(SEL_OS_SpawnWait("/bin/false", 1, 0), 0);
    // The quoted part has to reach sh as one argument. Split at its blank, sh would run a bare
    // exit and take the 7 as a parameter, which gives 0.
    EXPECT_EQ(SEL_OS_SpawnWait("/bin/sh -c \"exit 7\"", 5, 0), 7);
    EXPECT_EQ(SEL_OS_SpawnWait("/no/such/program", 1, 0), -1);
    // Counted after the starts above, so that an equal count at the end shows that neither refused
    // call reached the journal.
    size_t started = Journal("spawn").size();
    EXPECT_EQ(SEL_OS_SpawnWait("/bin/true", 10, 0), -1);   // no such show state: nothing starts
    EXPECT_EQ(SEL_OS_SpawnWait("/bin/true", -1, 0), -1);
    EXPECT_EQ(Journal("spawn").size(), started);
}

TEST(ProgramStart, CommandLinesSplitLikeProgramsSplitThem) {
    // Backslashes not followed by a quote stay, as in the path. A backslash before a quote makes
    // it a literal quote, two before a quote give one backslash and the quote still opens a quoted
    // part, and a doubled quote inside quotes gives one quote without ending them. A semicolon is
    // plain text, since no shell reads the line, and a line of blanks gives no arguments at all.
    struct Case {
        const char* line;
        std::vector<std::string> argv;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" -f", {"C:\\Program Files\\x.exe", "-f"}},
        {"a \"b \"\" c\" d", {"a", "b \" c", "d"}},
        {"a\\\"b c\\\\\"d e\"", {"a\"b", "c\\d e"}},
        {"x; rm -rf /", {"x;", "rm", "-rf", "/"}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::imh::SplitCommandLine(c.line), c.argv) << c.line;
}

TEST(TimingLog, WritesLinesThatParse) {
    std::string dir = imhtest::MakeTempDir();
    std::string log = dir + "/image.log";
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    os::clock::UseVirtualClock(1000);
    EXPECT_EQ(SEL_TIME_Start(1, "x"), -1);   // timing off
    // No call below starts a timer called System, yet its total is read back as 52 with one start:
    // Init starts it, and Close ends it after 40 + 2 + 10 ms.
    SEL_TIME_Init(0x8001);
    SEL_TIME_Start(0x0003, "open");          // bit 1 is not in the mask
    os::clock::Advance(40);
    SEL_TIME_Stop(0x0003);
    SEL_TIME_Start(0x0001, "again");
    SEL_TIME_Start(0x0001, "ignored");       // already running: counted only
    os::clock::Advance(2);
    SEL_TIME_Stop(0x0001);
    // Writes the time gathered over both runs, 40 + 2 = 42, and not just that of the last run.
    SEL_TIME_Write(0x0001);
    os::clock::Advance(10);
    SEL_TIME_Close();
    // Logged out before the file is read back, so that the log is complete on disk.
    MSG_Logout();
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    // The search gives the first match, so a TIMING line written by the earlier Stop, under the
    // name open, would be found here instead.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(TIME LOG: TIMING ,\s*(\S+),\s*(\S+),\s*(\d+))")));
    EXPECT_EQ(m[1], "again");   // a timer started anew takes the new name
    EXPECT_EQ(m[2], "LoadTime");
    EXPECT_EQ(m[3], "42");
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(TIMING ,\s*System,\s*System,\s*(\d+))")));
    EXPECT_EQ(m[1], "52");
    // Three starts are counted for two runs: open, again and the ignored one.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(TOTAL Timer,\s*LoadTime, time\s*(\d+), Num Starts (\d+))")));
    EXPECT_EQ(m[1], "42");
    EXPECT_EQ(m[2], "3");
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(TOTAL Timer,\s*System, time\s*52, Num Starts 1)")));
    // The comma keeps this search from matching LoadTime, which has to be in the log.
    EXPECT_EQ(text.find("Load,"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(ProgressBox, DelayedBoxOfQuickWorkIsNeverShown) {
    os::clock::UseVirtualClock(0);
    os::journal::Clear();
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(10, "quick", 0, 1, 1);
    ASSERT_NE(box, nullptr);
    // While one box is open a second start is turned away, and the first box stays in use.
    EXPECT_EQ(SEL_UPDATE_Start(11, "second", 0, 1, 0), SEL_UPDATE_BUSY);
    SEL_UPDATE_Level* level = SEL_UPDATE_StartLevel(nullptr, 10, 1);
    os::clock::Advance(100);
    // 30 % in 100 ms points to about 333 ms for the whole work.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SEL_UPDATE_Hit(level), 0);   // 30 % seen at 100 ms
    // 1100 ms have now passed, and the hits that follow bring the level to 7 of 10, yet the box
    // must stay hidden: elapsed time alone does not bring it up.
    os::clock::Advance(1000);
    for (int i = 0; i < 3; ++i) SEL_UPDATE_Hit(nullptr);
    EXPECT_EQ(SEL_UPDATE_End(level), 0);
    EXPECT_EQ(SEL_UPDATE_End(box), 0);
    EXPECT_TRUE(Journal("progress").empty());
}

TEST(ProgressBox, LevelsShareTheRangeAndCancelReachesTheCaller) {
    // The clock is not moved in this test, so what the box shows depends on the hits alone.
    os::clock::UseVirtualClock(0);
    os::journal::Clear();
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(10, "slow", 1, 1, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(SEL_UPDATE_GetStart(), box);
    SEL_UPDATE_Level* top = SEL_UPDATE_StartLevel(box, 4, 1);
    SEL_UPDATE_Hit(top);   // 25 %
    SEL_UPDATE_Level* inner = SEL_UPDATE_StartLevel(top, 2, 1);   // 25 % to 50 %
    EXPECT_EQ(SEL_UPDATE_GetStartLevel(), inner);
    SEL_UPDATE_Hit(inner);   // 37.5 % shows as 38
    SEL_UPDATE_Level* fresh = SEL_UPDATE_StartLevel(SEL_UPDATE_StartLevel(inner, 1, 0), 2, 1);
    SEL_UPDATE_Hit(fresh);   // a level under a kind-0 level spans 0 to 100 %: 50
    EXPECT_EQ(Journal("progress"),
              (std::vector<std::string>{"10 show slow", "10 0%", "10 25%", "10 38%", "10 50%"}));
    // After the press the next Hit gives -2, and each End from here on gives 254 where the test
    // above got 0. The caller can therefore learn of the cancel at either place.
    vx::update::PressCancel();
    EXPECT_EQ(SEL_UPDATE_Hit(fresh), -2);
    EXPECT_EQ(SEL_UPDATE_End(top), 254);   // ends every level under it
    EXPECT_EQ(SEL_UPDATE_GetStartLevel(), fresh);   // a top level of its own
    EXPECT_EQ(SEL_UPDATE_End(fresh), 254);
    EXPECT_EQ(SEL_UPDATE_GetStartLevel(), nullptr);
    EXPECT_EQ(SEL_UPDATE_End(box), 254);
    // With no box open, progress calls answer 0, so work that reports its progress without a box
    // is not told to stop.
    EXPECT_EQ(SEL_UPDATE_Hit(nullptr), 0);
    EXPECT_EQ(SEL_UPDATE_End(nullptr), 0);
}

TEST(FontCache, SharesFontsAndKeepsTenIdleOnes) {
    // Emptied first, so that the count taken next holds no fonts left by other tests.
    vx::fnt::EmptyCache();
    size_t objects = os::gdi::ObjectCount();
    SEL_LOGFONT base{};
    base.height = 20;
    base.weight = 400;
    strcpy(base.faceName, "Arial");
    VXHANDLE a = SEL_CreateFontIndirect(&base, 2);
    SEL_LOGFONT same = base;
    // "Arial" ends at index 5, so index 7 lies behind its end. Records must be compared field by
    // field, with the name as a string, and not as raw memory.
    same.faceName[7] = 'z';   // bytes after the name's end do not count
    EXPECT_EQ(SEL_CreateFontIndirect(&same, 2), a);
    // Two creations gave this one handle, so it takes two deletions to make the font idle.
    EXPECT_EQ(SEL_DeleteFont(a), 1);
    EXPECT_EQ(SEL_DeleteFont(a), 1);

    // Twelve idle fonts: the two oldest go, the ten newest stay.
    std::vector<VXHANDLE> fonts;
    for (int i = 0; i < 12; ++i) {
        SEL_LOGFONT f = base;
        f.height = 100 + i;
        fonts.push_back(SEL_CreateFontIndirect(&f, 2));
        SEL_DeleteFont(fonts.back());
    }
    for (int i = 0; i < 12; ++i) {
        SEL_LOGFONT f = base;
        f.height = 100 + i;
        // Nothing is deleted in this loop, so making the two missing fonts anew adds no idle font
        // that could push out one still to be looked up.
        VXHANDLE again = SEL_CreateFontIndirect(&f, 2);
        if (i >= 2) {
            EXPECT_EQ(again, fonts[i]) << i;
        } else {
            EXPECT_NE(again, fonts[i]) << i;
        }
    }

    // A tiny font becomes the 2-unit "Roman" font.
    SEL_LOGFONT roman{};
    roman.height = 2;
    roman.weight = 400;
    roman.quality = 2;
    roman.charSet = 1;
    strcpy(roman.faceName, "Roman");
    VXHANDLE tiny = SEL_CreateFont(1, 5, 0, 0, 400, 0, 0, 0, 0, 3, 0, 0, 34, "Courier", 0);
    EXPECT_EQ(SEL_CreateFontIndirect(&roman, 2), tiny);

    // The cache's fonts are the drawing layer's font objects, made from the same record.
    EXPECT_EQ(os::gdi::GetObjectType(fonts[5]), os::font::OBJ_FONT);
    os::font::LogFontA lf;
    ASSERT_TRUE(os::font::GetFontLogFont(tiny, &lf));
    EXPECT_EQ(lf.height, 2);
    EXPECT_EQ(lf.quality, 2);
    EXPECT_STREQ(lf.faceName, "Roman");
    EXPECT_GT(os::gdi::ObjectCount(), objects);
    // fonts[5] and the tiny font were never deleted after their last creation, yet emptying the
    // cache destroys them too. A handle kept across this call is dead.
    vx::fnt::EmptyCache();
    EXPECT_EQ(os::gdi::GetObjectType(fonts[5]), 0);
    EXPECT_EQ(os::gdi::ObjectCount(), objects);
}

TEST(SmallServices, RationalsDistancesAndDisplayDefaults) {
    // A fraction has to keep within the limit: pi stops at 22/7, because the next good one,
    // 333/106, exceeds 100. If no such fraction is taken, the whole part is left, as with 100.99
    // and -2.7. A whole part above the limit gives 1/0, so callers must be ready for a zero
    // denominator.
    struct Rational {
        double x;
        int32_t limit, n, d;
    } rationals[] = {{0.333333, 100, 1, 3}, {3.14159265, 100, 22, 7}, {250.5, 100, 1, 0},
                     {0.5, 100, 1, 2},      {-2.7, 100, -2, 1},      {0.0102, 100, 1, 98},
                     {2.0, 100, 2, 1},      {100.5, 100, 100, 1},    {100.99, 100, 100, 1},
                     {101.0, 100, 1, 0}};
    for (const Rational& r : rationals) {
        int32_t n = 0, d = 0;
        SEL_MATH_DoubleToRational(r.x, &n, &d, r.limit);
        EXPECT_EQ(n, r.n) << r.x;
        EXPECT_EQ(d, r.d) << r.x;
    }
    EXPECT_DOUBLE_EQ(SEL_MATH_DistancePointLine(0, 0, 10, 0, 5, 5), 5.0);
    // The point lies past the end of the segment, so the distance runs to (10, 0). Measured to the
    // endless line it would be 0.
    EXPECT_DOUBLE_EQ(SEL_MATH_DistancePointLine(0, 0, 10, 0, 15, 0), 5.0);
    // Both ends coincide, so the segment has no length to divide by, and the distance to the
    // single point counts: 3, 4, 5.
    EXPECT_DOUBLE_EQ(SEL_MATH_DistancePointLine(3, 4, 3, 4, 0, 0), 5.0);

    SEL_DSP* dsp = SEL_AllocDSP();
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(dsp->scale, 1.0);
    EXPECT_EQ(dsp->colourMode, 2);
    EXPECT_EQ(dsp->overrideColour, 0x8000000u);
    EXPECT_EQ(dsp->greyThreshold, 128);
    EXPECT_EQ(dsp->gridColour, 0xFFFF);
    SEL_DSP copy;
    SEL_CopyDSP(&copy, dsp);
    // memcmp looks at padding as well, so the copy has to be made byte for byte.
    EXPECT_EQ(memcmp(&copy, dsp, sizeof copy), 0);
    SEL_InitDSP(nullptr);
    // The caller owns the record and gives it back through RMM_Free.
    RMM_Free(dsp);

    // Unequal values on the two axes, 120 / 96 = 1.25, show which one is divided by which.
    os::sysinfo::SetScreenDpi({120, 96});
    double aspect = 0;
    SEL_SCRN_GetAspect(&aspect);
    EXPECT_DOUBLE_EQ(aspect, 1.25);
    EXPECT_EQ(SEL_SCRN_GetColours(), 32768);
    os::sysinfo::SetScreenDpi({});

    EXPECT_EQ(SEL_LOG(0) & 0x3F, 0x3Fu);
    os::journal::Clear();
    // Queued before the call, because the box takes its answer from the queue. With IDIGNORE the
    // test runs on after the failed assertion.
    os::dialog::QueueAnswer(os::dialog::IDIGNORE);
    SEL_Assert(0, "x > 0", 42, "f.cpp");
    auto boxes = Journal("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Vexilor Assert"), std::string::npos);
}
