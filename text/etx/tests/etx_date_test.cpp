// Date and time formats: the picture, digit-code and code-pair languages against python3's
// strftime at a fixed moment on the engine's clock, with the names from a language file; the
// current-date export; the date words of the reader.
#include "etx_reader_util.h"
#include "etx_test_util.h"
#include "etxodate.h"
#include "etxotext.h"
#include "etxsrc.h"

#include "os/clock.h"
#include "os/folders.h"
#include "os/profile.h"
#include "vx/msg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace etx;

// 3 February 2026, 13:05:09, broken down in UTC.
constexpr int64_t kMoment = 1770123909;

// English names in a language file of the ids the date formats read, times in UTC; undone
// when the test ends.
struct EnglishNames {
    std::string dir;
    std::string oldTz;
    bool hadTz = false;
    // Sets the time zone first, then writes the language file, points the folders at it and loads
    // the language. The date code's names are dropped last, so that none read under another
    // language stay in use.
    EnglishNames() {
        // The old value is copied into a string at once, since setenv may change the storage that
        // getenv points to. hadTz tells an unset variable from an empty one.
        if (const char* tz = std::getenv("TZ")) hadTz = true, oldTz = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        dir = etxtest::TempDir("etx-date-lang");
        // Message ids in calendar order, January first; the numbers themselves follow no such
        // order. January is 999 in full and 998 in short, and the loop below pairs each id with
        // its name.
        const uint16_t monthLong[12] = {999, 995, 1005, 989, 1006, 1003, 1001, 991, 1019, 1013, 1011, 993};
        const uint16_t monthShort[12] = {998, 994, 1004, 988, 1009, 1002, 1000, 990, 1018, 1012, 1010, 992};
        // The week starts on Sunday here, matching the days array below.
        const uint16_t dayLong[7] = {1021, 1008, 1025, 1027, 1023, 997, 1017};
        const uint16_t dayShort[7] = {1020, 1007, 1024, 1026, 1022, 996, 1016};
        const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
        const char* days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        std::vector<std::pair<uint16_t, std::string>> texts{{986, "AM"}, {1014, "PM"}};
        for (int i = 0; i < 12; ++i) {
            texts.push_back({monthLong[i], months[i]});
            // The short names are the first three letters of the full ones, so "February" gives
            // "Feb".
            texts.push_back({monthShort[i], std::string(months[i], 3)});
        }
        for (int i = 0; i < 7; ++i) {
            texts.push_back({dayLong[i], days[i]});
            texts.push_back({dayShort[i], std::string(days[i], 3)});
        }
        etxtest::WriteLanguageFile(dir, texts);
        os::folders::SetEngine(dir);
        os::folders::SetWindows(dir);
        os::folders::SetAppData(dir);
        MSG_InitStringSubsystem();
        MSG_AddStringFamily(0, dir.c_str(), "lang*.lng");
        MSG_LoadLanguage("English (US)", MSG_LANG_ENGLISHNAME);
        EtxDateForgetNames();
    }
    ~EnglishNames() {
        // Ending and starting the string subsystem again drops the test's language but leaves the
        // subsystem ready for the tests that follow.
        MSG_TermStringSubsystem();
        MSG_InitStringSubsystem();
        os::folders::SetEngine(VX_ENGINE_DIR);
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        EtxDateForgetNames();
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        // The C library takes up the restored TZ only at this call.
        tzset();
        // With an error code, a failed removal does not throw, which inside a destructor would end
        // the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// python3's strftime of the moment in UTC, one line per format.
std::vector<std::string> Python(const std::vector<std::string>& formats) {
    // The script formats the same fixed moment with gmtime, so the machine's own time zone plays
    // no part in the expected text.
    std::string script = "import time,sys\nt=time.gmtime(" + std::to_string(kMoment) + ")\n";
    for (const std::string& f : formats) {
        std::string quoted;
        // Apostrophes alone are escaped, so a format passed in must not hold a backslash or a line
        // break.
        for (char c : f) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
        // Each result ends with the byte 1, which none of the formats produce, so results can hold
        // blanks and punctuation and still be split.
        script += "sys.stdout.write(time.strftime('" + quoted + "',t)+'\\x01')\n";
    }
    const std::string dir = etxtest::TempDir("etx-date-py");
    etxtest::WriteAll(dir + "/f.py", script);
    const std::string out = etxtest::Output("/usr/bin/python3 " + dir + "/f.py");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::vector<std::string> lines;
    size_t at = 0;
    // Text after the last separator is dropped. Without a working python3 the list comes back
    // empty, and the caller sees that from its size.
    for (size_t end; (end = out.find('\x01', at)) != std::string::npos; at = end + 1) lines.push_back(out.substr(at, end - at));
    return lines;
}

// The buffer gets eight bytes more than the formatter is told about, filled with 0x7f. The
// returned length must not count the terminator, and the first byte past the stated size must stay
// untouched.
std::string Format(uint16_t style, const std::string& format, int32_t size = kCurrentDateBuffer) {
    std::vector<char> out(size_t(size) + 8, '\x7f');
    const int32_t n = EtxDateFormat(kMoment, style, format.data(), int32_t(format.size()), out.data(), size);
    EXPECT_EQ(out[size_t(n)], '\0') << format.substr(0, 40) << ": terminated";
    EXPECT_EQ(out[size_t(size)], '\x7f') << "nothing past the buffer";
    return std::string(out.data(), size_t(n));
}

TEST(EtxDates, PicturesAndDigitCodesAgreeWithStrftime) {
    EnglishNames names;
    struct Case {
        uint16_t style;
        std::string format, strftime;
    };
    // The format is 8000 characters long and its result for February 16000, far more than the
    // buffer holds, so this case tests the cut.
    const std::string longPicture = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "MMMM";
        return s;
    }();
    const std::string longStrftime = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "%B";
        return s;
    }();
    // Each case pairs a format with the strftime text of the same meaning. A letter run that is no
    // code, such as a single y, m, s or t, is written as it stands. The expected text for $2 holds
    // a fixed blank and 2, because strftime has no blank-padded month, so that case holds for
    // February only.
    const std::vector<Case> cases = {
        {kDatePicture, "MM/dd/yyyy h:mm AM/PM", "%m/%d/%Y %-I:%M %p"},
        {kDatePicture, "HH:mm tt", "%H:%M "},  // a 24-hour picture writes no designator
        {kDatePicture, "h:mm tt", "%-I:%M %p"},
        {kDatePicture, "dddd", "%A"},
        {kDatePicture, "ddd", "%d%-d"},  // two digits, then one or two
        {kDatePicture, "MMMM MMM MM M", "%B %b %m %-m"},
        {kDatePicture, "yy yyyy y", "%y %Y y"},
        {kDatePicture, "hh:mm:ss H m s t", "%I:%M:%S %-H m s t"},
        {kDatePicture, "am/pm a/p A/P", "%p %p %p"},
        {kDatePicture, "d. MMMM yyyy", "%-d. %B %Y"},
        {kDateDigitCodes, "%1/%2/%4", "%d/%m/%Y"},
        {kDateDigitCodes, "1.2.4 5 %5", "%-d.%-m.%Y %-y %y"},
        {kDateDigitCodes, "$1|$2|$4", "%e| 2|%Y"},
        {kDateDigitCodes, "3 $3 6 $6", "%B %b %A %a"},
        {kDateDigitCodes, "7:9 8 %8 %9 0", "%-H:%-M %-I %I %M %p"},
        {kDatePicture, longPicture, longStrftime},
    };
    std::vector<std::string> formats;
    for (const Case& c : cases) formats.push_back(c.strftime);
    const std::vector<std::string> expected = Python(formats);
    if (expected.size() != cases.size()) GTEST_SKIP() << "no python3";
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string want = expected[i];
        // python3 does not cut its text, so the expected string is shortened to what fits beside
        // the terminator.
        if (want.size() > size_t(kCurrentDateBuffer - 1)) want.resize(size_t(kCurrentDateBuffer - 1));
        EXPECT_EQ(Format(cases[i].style, cases[i].format), want) << i << ": " << cases[i].format.substr(0, 40);
    }
    EXPECT_EQ(Format(kDatePicture, "MM/dd/yyyy h:mm AM/PM"), "02/03/2026 1:05 PM");
    // A small buffer cuts in the same way.
    EXPECT_EQ(Format(kDatePicture, "MMMM", 4), "Feb");
    // One byte leaves room for the terminator and nothing else.
    EXPECT_EQ(Format(kDatePicture, "MMMM", 1), "");
}

TEST(EtxDates, CodePairs) {
    EnglishNames names;
    // Bytes are read in twos, a code followed by 0xFA. In the third case 5 writes "03", the pair
    // x, y writes nothing, 19 writes "26" and the lone "!" is copied. In the fourth, 19 is never
    // reached.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{5, 0xFA, 4, 0xFA, 9, 0xFA, 12, 0xFA, 19, 0xFA, 18, 0xFA}, "033Feb22626"},
        {{23, 0xFA, 27, 0xFA, 33, 0xFA, 36, 0xFA, 38, 0xFA}, "1130509PM"},
        {{5, 0xFA, 'x', 'y', 19, 0xFA, '!'}, "0326!"},  // an odd final byte ends the format
        {{5, 0xFA, '.', 0, 19, 0xFA}, "03."},           // a pair with a zero writes its byte and ends
        {{99, 0xFA, 1, 0xFB}, ""},
    };
    for (const Case& c : cases) {
        // Built from iterators, so the zero byte in the fourth case stays inside the string.
        const std::string f(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(Format(kDateCodePairs, f), c.text);
    }
}

TEST(EtxDates, TimeDesignatorFromTheInternationalSettings) {
    EnglishNames names;
    EXPECT_EQ(Format(kDatePicture, "h:mm tt"), "1:05 PM") << "the language file's designator";
    // The s2359 setting replaces the afternoon text for tt alone.
    ASSERT_TRUE(os::profile::WriteSystemString("intl", "s2359", "nachm."));
    EXPECT_EQ(Format(kDatePicture, "h:mm tt"), "1:05 nachm.");
    // The blank before tt is ordinary text and stays, although the 24-hour picture leaves out the
    // designator.
    EXPECT_EQ(Format(kDatePicture, "HH:mm tt"), "13:05 ");
    EXPECT_EQ(Format(kDatePicture, "h:mm AM/PM"), "1:05 PM") << "AM/PM keeps the language file's";
}

TEST(EtxDates, CurrentDateExportFormatsTheEnginesClock) {
    EnglishNames names;
    // The export takes no time argument, so the engine's clock is set to the moment instead; it is
    // put back at the end because other tests share it.
    os::clock::UseVirtualClock(0, kMoment);
    char out[kCurrentDateBuffer + 8];
    std::memset(out, 0x7f, sizeof out);
    EXPECT_EQ(EtxCurrentDate(out, "dddd d MMMM yyyy HH:mm"), 29);
    EXPECT_STREQ(out, "Tuesday 3 February 2026 13:05");
    std::string many;
    // A hundred times "February" makes 800 bytes, more than the buffer holds.
    for (int i = 0; i < 100; ++i) many += "MMMM";
    EXPECT_EQ(EtxCurrentDate(out, many.c_str()), kCurrentDateBuffer - 1) << "cut to the core's 512 bytes";
    EXPECT_EQ(out[kCurrentDateBuffer - 1], '\0');
    EXPECT_EQ(out[kCurrentDateBuffer], '\x7f');
    os::clock::UseVirtualClock();
}

TEST(EtxDates, DateWordsAndDateFieldsInTheTree) {
    EnglishNames names;
    os::clock::UseVirtualClock(0, kMoment);
    // The letters a to e stand between the date words, so the expected string shows which word
    // wrote which text.
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}}\\pard\\plain "
                            "a\\chdate b\\chdpa c\\chdpl d\\chtime e\\par}";
    EtxSource* s = etxtest::ReadRtf(rtf);
    ASSERT_TRUE(s);
    EXPECT_EQ(etxtest::Normalised(etxtest::TreeText(s)), "a2/3/26b2/3/26cTuesday, February 03, 2026d1:05:09 PMe")
        << "the default pictures";
    EtxSrcDestroy(s);
    os::profile::SetShortDateFormat("dd.MM.yy");
    os::profile::WriteSystemString("intl", "sLongDate", "d. MMMM yyyy");
    // With iTime and iTLZero at 1 and a full stop as separator, the time changes from 1:05:09 PM
    // to 13.05.09.
    os::profile::WriteSystemString("intl", "iTime", "1");
    os::profile::WriteSystemString("intl", "iTLZero", "1");
    os::profile::WriteSystemString("intl", "sTime", ".");
    s = etxtest::ReadRtf(rtf);
    ASSERT_TRUE(s);
    EXPECT_EQ(etxtest::Normalised(etxtest::TreeText(s)), "a03.02.26b03.02.26c3. February 2026d13.05.09e")
        << "the international settings";
    // A copy builds its own text.
    for (EtxObject* o = etxobj_WalkNextRaw(s->root); o; o = etxobj_WalkNextRaw(o)) {
        if (o->kind != kDateField) continue;
        EtxObject* copy = etxobj_Copy(o);
        ASSERT_TRUE(copy);
        // The null result is checked before etxobj_FirstChild, since asking for the child may
        // build the text.
        EXPECT_EQ(DateFieldOf(copy)->result, nullptr);
        EXPECT_EQ(DateFieldOf(copy)->time, kMoment);
        EXPECT_EQ(etxobj_FirstChild(copy)->parent, copy);
        etxobj_Release(copy);
        break;
    }
    EtxSrcDestroy(s);
    os::clock::UseVirtualClock();
}

}  // namespace
