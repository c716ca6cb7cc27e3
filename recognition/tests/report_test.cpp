// The recognition report after a fixed corpus: its lines against a golden file with the
// path, date and time lines masked, in the C locale and under another one, and its
// counters and totals against the registry.
#include <clocale>
#include <ctime>
#include <regex>
#include <typeinfo>

#include "../server/services.h"
#include "family.h"

using namespace recogtest;

namespace {


// A one-strip bilevel image of 8 x 1 pixels.
std::string PlanTiff() {
    // Strip offset 110 is the sum of what is written before the pixel: 8 bytes of header, 2 for
    // the entry count, 8 entries of 12 bytes and 4 for the next directory. Adding a tag moves it
    // by 12.
    const uint16_t tags[][2] = {{256, 8}, {257, 1}, {258, 1}, {259, 1}, {262, 0}, {273, 110}, {278, 1}, {279, 1}};
    std::string s = std::string("II*\0", 4) + Le32(8) + Le16(8);
    // The strip offset and strip size are LONG (4), the rest SHORT (3). In little-endian order a
    // SHORT sits in the first two bytes of the value field, so Le32 serves both types.
    for (const auto& t : tags) s += Le16(t[0]) + Le16(t[0] == 273 || t[0] == 279 ? 4 : 3) + Le32(1) + Le32(t[1]);
    // A zero offset says that no further directory follows.
    s += Le32(0);
    s += '\xF0';
    return s;
}

// One file of each family the corpus holds, by name.
std::vector<std::pair<std::string, std::string>> Corpus() {
    std::string iges;
    auto record = [](std::string data, char section, int n) {
        // Pads the data to 72 columns and would also cut anything longer. The section letter and
        // seven digits then fill the line to 80.
        data.resize(72, ' ');
        // Eight characters and the terminator; a sequence number of more than seven digits would
        // be cut by snprintf.
        char tail[9];
        snprintf(tail, sizeof tail, "%c%07d", section, n);
        return data + tail + "\n";
    };
    // The closing T record repeats how many lines each section has: one each for S, G and D, none
    // for P.
    iges = record("", 'S', 1) + record("1H,,1H;,,,,,32,38,6,308,15,,1.,2,2HMM,1,0.01,,0.001,100.,,,11,0;", 'G', 1) +
           record("", 'D', 1) + record("S      1G      1D      1P      0", 'T', 1);
    std::string stl = "solid x\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n  endloop\n endfacet\nendsolid x\n";
    return {
        {"plan.tif", PlanTiff()},
        {"part.igs", iges},
        {"part.stp", "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(());\nFILE_NAME(());\nFILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\nENDSEC;\n" +
                         std::string(100, ' ') + "\n"},
        {"part.stl", stl},
        {"drawing.svg", "<?xml version=\"1.0\"?>\n<svg width=\"1\" height=\"1\"/>\n"},
        {"tool.exe", "MZ" + std::string(10, '\x01') + "\xFF\xFF" + std::string(50, '\x02')},
        {"notes.txt", "Plain notes of the corpus.\nA second line.\n"},
        // Named for the text family but holding a drawing: found by the data pass.
        {"world.txt", "#VRML V2.0 utf8\nShape {}\n"},
    };
}

// Recognises every corpus file once before each test, so each report starts from the same counters
// and can be held against one golden file.
class ReportTest : public FamilyTest {
protected:
    void SetUp() override {
        FamilyTest::SetUp();
        // The counters sit in modules reached through recog::GetModule, not in the server object.
        // Dropping them first keeps matches counted by earlier tests out of the report.
        recog::DestroyModules();
        ASSERT_EQ(recog::CBaseServices().SetApplicationName("QUOREL Recognition Integration Test"), 0);
        ASSERT_EQ(server_.Startup(), 0);
        for (const auto& [name, bytes] : Corpus()) {
            WriteFile(Path(name), bytes);
            int32_t f = 0, w = 0, p = 0;
            // Stops the set-up at the first file that fails, since a missing match would upset the
            // counters everywhere below.
            ASSERT_EQ(server_.RecognizeFile(Path(name).c_str(), 1, &f, &w, &p), 0) << name;
        }
    }
    void TearDown() override {
        // The server goes down first, while the base class still holds the test's folder.
        server_.Shutdown();
        FamilyTest::TearDown();
    }
    // The report's lines, each checked for its CR LF and taken without it.
    std::vector<std::string> Report(const std::string& name) {
        // Filled beforehand so that the empty check below proves the command clears old replies.
        std::vector<std::string> replies = {"left over"};
        int32_t handled = 0;
        EXPECT_EQ(server_.ExecuteCommand("createreport", {"filename=" + Path(name)}, replies, handled), 0);
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(replies.empty());
        std::string text = ReadFile(Path(name));
        std::vector<std::string> lines;
        size_t at = 0;
        // Each round starts just behind the last line feed. At the end the position equals the
        // text size only if the text finished with a line end.
        for (size_t lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
            EXPECT_TRUE(lf > at && text[lf - 1] == '\r') << "line " << lines.size() + 1 << " without CR LF";
            // The CR is taken off only if it is there, so a line that lacks it is reported once
            // above and still compared with its full text.
            lines.push_back(text.substr(at, lf - at - (lf > at && text[lf - 1] == '\r' ? 1 : 0)));
        }
        EXPECT_EQ(at, text.size()) << "text after the last line end";
        return lines;
    }
    // Path, date and time masked.
    std::vector<std::string> Masked(std::vector<std::string> lines) {
        for (auto& l : lines) {
            // Only the folder is removed and the file name stays: with the folder /tmp/recog-abc,
            // "/tmp/recog-abc/report.txt" becomes "/report.txt". A name outside the folder is left
            // as it is.
            if (l.rfind("Filename: ", 0) == 0) l = "Filename: " + l.substr(10 + (l.substr(10).rfind(dir_, 0) == 0 ? dir_.size() : 0));
            if (l.rfind("Date:     ", 0) == 0) l = "Date:     *";
            if (l.rfind("Time:     ", 0) == 0) l = "Time:     *";
        }
        return lines;
    }
    std::vector<std::string> Golden() {
        // The golden file is split at LF alone, which fits the report lines after their CR has
        // been removed.
        std::istringstream in(ReadFile(VX_TEST_SOURCE_DIR "/report_golden.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    recog::CRecognitionServer server_;
};

TEST_F(ReportTest, MatchesTheGoldenFile) {
    auto lines = Report("report.txt");
    auto masked = Masked(lines);
    auto golden = Golden();
    // The sizes have to be equal before the loop, as it indexes both lists with one counter.
    ASSERT_EQ(masked.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(masked[i], golden[i]) << "line " << i + 1;

    // Today's date and time in English, 24-hour clock.
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The names are spelled out because strftime would follow the current locale, and the report
    // has to be English in any.
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    // regex_match needs the whole line to fit, so a trailing AM or PM or a one-digit day would not
    // count.
    std::regex date(std::string("Date:     ") + kMonths[local.tm_mon] + " [0-3][0-9], [0-9]{4}"), clock("Time:     [0-2][0-9]:[0-5][0-9]");
    int dates = 0, times = 0;
    for (const auto& l : lines) {
        dates += std::regex_match(l, date);
        times += std::regex_match(l, clock);
    }
    // The report carries its date and its time twice, and each of them must have the expected
    // form.
    EXPECT_EQ(dates, 2);
    EXPECT_EQ(times, 2);
}

TEST_F(ReportTest, CountersAndTotals) {
    auto lines = Report("report.txt");
    // Returns the number of lines when the text is absent, so the ASSERT_LT checks that follow
    // catch a missing line before it is indexed.
    auto find = [&](const std::string& text, size_t from = 0) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == text) return i;
        return lines.size();
    };
    size_t tiff = find("TIFF - Tag Image File Format Recognition Module");
    ASSERT_LT(tiff + 2, lines.size());
    // Of the corpus only plan.tif belongs to this module. It was recognised once and counted both
    // by its name and by its data.
    EXPECT_EQ(lines[tiff + 1], "   Extension Matches: 1");
    EXPECT_EQ(lines[tiff + 2], "   Data Matches: 1");
    // Every module in order, with its counters as the registry holds them.
    int32_t formats = 0;
    size_t at = 0, modules = 0;
    std::vector<std::string> lockedNames;
    // GetModule answers null past the last module, which ends the loop.
    for (int32_t i = 0; recog::RecognitionModule* m = recog::GetModule(i); ++i, ++modules) {
        // Every position holds its family's test, none the base that recognises nothing.
        EXPECT_NE(typeid(*m), typeid(recog::RecognitionModule)) << m->Name();
        // The search goes on from the previous module's line, so a module printed out of order is
        // not found and the assertion below stops the test.
        at = find(m->Name() + " Recognition Module", at);
        ASSERT_LT(at + 2, lines.size()) << m->Name();
        EXPECT_EQ(lines[at + 1], "   Extension Matches: " + std::to_string(m->extensionMatches)) << m->Name();
        EXPECT_EQ(lines[at + 2], "   Data Matches: " + std::to_string(m->dataMatches)) << m->Name();
        if (lines[at + 4] == "   Additional Info: Position Locked") lockedNames.push_back(m->Name());
        std::vector<uint32_t> numbers;
        // Collected for their count alone, which feeds the total checked at the end.
        m->GetFormats(numbers);
        formats += int32_t(numbers.size());
    }
    EXPECT_EQ(modules, 110u);
    ASSERT_EQ(lockedNames.size(), 6u);
    // The locked modules are the last six of the 110, positions 104 to 109.
    EXPECT_EQ(lockedNames.front(), recog::GetModule(104)->Name());
    EXPECT_EQ(lockedNames.back(), recog::GetModule(109)->Name());
    size_t wrapper = find("File Wrapper Formats Recognition Module");
    ASSERT_LT(wrapper + 2, lines.size());
    // The wrapper block has its own numbering: 262 goes with 562, but 750 with 2500, so the second
    // number cannot be had by adding a constant.
    EXPECT_NE(lines[wrapper + 1].find(", Id: 262, Zorn Id: 562, "), std::string::npos) << lines[wrapper + 1];
    EXPECT_NE(lines[wrapper + 2].find(", Id: 750, Zorn Id: 2500, "), std::string::npos) << lines[wrapper + 2];
    // One more than the 110 registered modules, because the block for file wrappers is counted
    // too. Its two formats are the 2 added to the next total.
    EXPECT_LT(find("Total recognition modules: 111"), lines.size());
    EXPECT_LT(find("Total formats recognized: " + std::to_string(formats + 2)), lines.size());
    // No product version: the application name is no file.
    for (const auto& l : lines) EXPECT_NE(l.rfind("Version:", 0), 0u) << l;
}

TEST_F(ReportTest, EnglishDatesUnderAnotherLocale) {
    // A French time locale compiled here, so the test needs no installed locale.
    std::string locales = Path("locales");
    std::filesystem::create_directories(locales);
    int status = -1;
    Shell("localedef -i fr_FR -f UTF-8 '" + locales + "/fr_FR.UTF-8' >/dev/null 2>&1", &status);
    // Has to be set before setlocale, which looks in this folder for the freshly compiled locale.
    setenv("LOCPATH", locales.c_str(), 1);
    const char* set = setlocale(LC_TIME, "fr_FR.UTF-8");
    if (!set) {
        // The variable belongs to the whole process, so it is removed before the skip leaves the
        // test.
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no fr_FR locale could be made (localedef)";
    }
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char month[64];
    // Taken while the French locale is active, so this is the word the report must not contain.
    strftime(month, sizeof month, "%B", &local);
    auto lines = Report("report-fr.txt");
    // The locale is reset once the report is written, and before any assertion can leave the
    // function, so later tests run in the C locale again.
    setlocale(LC_TIME, "C");
    unsetenv("LOCPATH");
    auto masked = Masked(lines);
    auto golden = Golden();
    for (size_t i = 0; i < golden.size(); ++i) {
        // This report has another file name than the one in the golden file, so that line is bound
        // to differ.
        if (golden[i].rfind("Filename: ", 0) == 0) continue;
        // The sizes are not compared in this test, so the index is checked on every round.
        ASSERT_LT(i, masked.size());
        EXPECT_EQ(masked[i], golden[i]) << "line " << i + 1;
    }
    for (const auto& l : lines)
        if (l.rfind("Date:     ", 0) == 0) {
            EXPECT_EQ(l.find(month), std::string::npos) << l << " holds " << month;
        }
}

TEST_F(ReportTest, Failures) {
    std::vector<std::string> replies;
    int32_t handled = 0;
    // An empty name, a wrong key and no parameter at all are refused alike, with -2.
    EXPECT_EQ(server_.ExecuteCommand("createreport", {"filename="}, replies, handled), -2);
    EXPECT_EQ(server_.ExecuteCommand("createreport", {"name=x"}, replies, handled), -2);
    EXPECT_EQ(server_.ExecuteCommand("createreport", {}, replies, handled), -2);
    EXPECT_EQ(server_.CreateReport(Path("no/such/folder/r.txt").c_str()), -4);
    // The report does not create missing folders on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
    // A report replaces an older file whole.
    WriteFile(Path("old.txt"), std::string(100000, 'o'));
    ASSERT_EQ(server_.CreateReport(Path("old.txt").c_str()), 0);
    // The old file held nothing but this letter, so a run of 21 of them would be a remainder
    // behind the new text.
    EXPECT_EQ(ReadFile(Path("old.txt")).find('o' + std::string(20, 'o')), std::string::npos);
    // Never started, so the call is refused with -6 although the path itself could be written.
    recog::CRecognitionServer stopped;
    EXPECT_EQ(stopped.CreateReport(Path("r.txt").c_str()), -6);
}

} // namespace
