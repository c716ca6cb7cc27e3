// The W4W bridge: its table of filters and formats, the table converter over W4W codes, and
// the bridge through scripted filters and through LibreOffice beside wpd2text and xls2csv.
#include "w4wread.h"
#include "w4wtable.h"
#include "txt_script.h"

#include "os/folders.h"
#include "os/journal.h"
#include "os/profile.h"
#include "os/w4w.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <tuple>

namespace {

// Each pair is checked in both directions, so a row whose two lookups disagree fails under its own
// filter number.
TEST(W4wTable, FiltersAndFormatsBothWays) {
    const struct {
        int32_t filter;
        uint32_t format;
    } pairs[] = {
        {2, 0x321F0000},  {7, 0x32080000},  {9, 0x32250000},  {21, 0x322F0000}, {34, 0x32480000},
        {48, 0x32090000}, {49, 0x320A0000}, {56, 0x324D0000}, {58, 0x324F0000}, {60, 0x32470000},
        {62, 0x32500000}, {63, 0x32150000}, {703, 0x321E0000}, {801, 0x321D0000},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.filter);
        EXPECT_EQ(txt::W4wFilterOf(p.format), p.filter);
        EXPECT_EQ(txt::W4wFormatOf(p.filter), p.format);
    }
    // Numbers between filters and formats outside the list.
    for (int32_t filter : {0, 1, 12, 19, 38, 41, 50, 53, 55, 61, 64, 702, 800, -1})
        EXPECT_EQ(txt::W4wFormatOf(filter), 0x10101u) << filter;
    // The two lookups signal failure differently: an unknown filter gives the format 0x10101, an
    // unknown format the filter -1. Because -1 is also in the list of filters above, a failed
    // lookup fed back in is known to give 0x10101 and not an entry of the table.
    for (uint32_t format : {0x72620000u, 0x72670000u, 0x32050000u, 0x320B0000u, 0u})
        EXPECT_EQ(txt::W4wFilterOf(format), -1) << std::hex << format;
}

// The answer decides the route through the bridge. Further down, 0x321D0000 is read as a table
// straight from the W4W file, while 0x32250000 passes through a second filter that makes RTF of
// it.
TEST(W4wTable, SpreadsheetsAreReadAsTables) {
    for (uint32_t format : {0x322F0000u, 0x322E0000u, 0x321D0000u, 0x32150000u})
        EXPECT_TRUE(txt::W4wIsSpreadsheet(format)) << std::hex << format;
    for (uint32_t format : {0x32080000u, 0x32250000u, 0x320A0000u, 0x321E0000u})
        EXPECT_FALSE(txt::W4wIsSpreadsheet(format)) << std::hex << format;
}

}  // namespace

// The table converter over W4W codes, and the bridge through scripted and real filters.
namespace {

using namespace txttest;
namespace fs = std::filesystem;

const std::string kEsc = "\x1b";

// Builds one code: escape and 0x1D, the name, each field behind a 0x1F, then escape and 0x1E.
// CodeOf("BCO", {"1", "0"}) gives 1B 1D, BCO, 1F, 1, 1F, 0, 1B 1E.
std::string CodeOf(const std::string& name, const std::vector<std::string>& fields = {}) {
    std::string s = kEsc + "\x1d" + name;
    for (const std::string& f : fields) s += "\x1f" + f;
    return s + kEsc + "\x1e";
}

// Converts codes held in memory; the tokens are in g.
int32_t Convert(const std::string& codes) {
    OBJ_Object* h = nullptr;
    // A failed open gives -2, which fails the callers' check for 0 just as an error of the
    // converter does. The bytes belong to codes, which outlives the handle because it is closed
    // before the return.
    if (FLR_OpenMemory(codes.data(), FLR_READ, int32_t(codes.size()), &h) != 0 || !h) return -2;
    const int32_t r = txt::W4wConvertTable(&g_source, h);
    FLR_Close(h);
    return r;
}

// Counts over everything in g. Convert does not clear g, so a test that converts more than once
// sets a fresh Script in between, or the counts would add up.
int Count(int32_t id) { return int(std::count(g.ids.begin(), g.ids.end(), id)); }

// The runs come in the order they were written, the font table's included. Where the codes define
// a font, its name and a ";" therefore stand before the first cell's text.
std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Token& t : g.tokens)
        if (t.id == ETX_TOKEN_TEXT) out.push_back(t.text);
    return out;
}

// Token ids of the words the converter writes.
constexpr int32_t kCell = 118, kRow = 587, kSect = 614, kCellX = 663, kIntbl = 364, kSpreadsheet = 710, kB = 52,
                  kI = 360, kQc = 571, kQl = 573, kQr = 574, kAuto = 702, kF = 273, kFs = 319;

class W4wCodes : public ScriptedEtx {};

TEST_F(W4wCodes, SheetsBecomeTablesOfCellsAndRows) {
    const std::string codes = os::w4w::TableCodes({{{"a", "1"}, {"b,c", "x\"y"}}, {{"caf\xc3\xa9"}}});
    ASSERT_EQ(Convert(codes), 0);
    // The cell given as UTF-8 C3 A9 comes out as the single byte E9, and the comma and the quote
    // stay inside their cells.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Arial", ";", "a", "1", "b,c", "x\"y", "caf\xe9"}));
    EXPECT_EQ(Count(kCell), 5);
    EXPECT_EQ(Count(kRow), 3);
    EXPECT_EQ(Count(kSect), 1) << "a new page between the sheets";
    // Right edges are written once for each sheet and not for each row: two for the 2 x 2 sheet
    // and one for the 1 x 1 sheet. Once a row would give 2 + 2 + 1 = 5.
    EXPECT_EQ(Count(kCellX), 3) << "two columns, then one";
    EXPECT_EQ(Count(kSpreadsheet), 1);
    EXPECT_EQ(Count(kQr), 1) << "the number is set to the right";
    ASSERT_GE(g.ids.size(), 4u);
    // The whole output is one group: 814 opens it, 815 closes it, and the last word before the
    // close is kIntbl with parameter 0.
    EXPECT_EQ(std::vector<int32_t>(g.ids.begin(), g.ids.begin() + 2), (std::vector<int32_t>{814, 594}));
    EXPECT_EQ(std::vector<int32_t>(g.ids.end() - 2, g.ids.end()), (std::vector<int32_t>{kIntbl, 815}));
    EXPECT_EQ(g.tokens[g.tokens.size() - 2].number, 0);
    EXPECT_EQ(g.emptyAppends, 1);
    int depth = 0;
    for (int32_t id : g.ids) depth += id == 814 ? 1 : id == 815 ? -1 : 0;
    EXPECT_EQ(depth, 0);
    // A cell's text cannot open a code of its own.
    g = Script{};
    // The cell holds a complete BBT code. Its letters survive as text while the control bytes
    // around them are gone, hence "xBBTy" and no kB. The literal is split after "\x1d" because a
    // hex escape takes in every hex digit that follows, and B is one.
    ASSERT_EQ(Convert(os::w4w::TableCodes({{{"x" + kEsc + "\x1d" + "BBT" + kEsc + "\x1ey"}}})), 0);
    EXPECT_EQ(Count(kB), 0);
    EXPECT_EQ(Texts().back(), "xBBTy");
}

TEST_F(W4wCodes, CodeRulesAsATable) {
    // The pad sets where the later BBT code falls: its escape is byte 19998, its 0x1D byte 19999,
    // and the name starts at byte 20000. If the buffer's size changes, the pad has to move with
    // it, or the case passes without testing the join.
    const std::string pad(19998, 'p');
    // The text member joins font names and cell text alike, so the case that stops inside a font
    // name expects "vTim;": the cell's v, the name as far as it came, and the ";" that ends the
    // entry. The id lists ask only whether a word appears, not where or how often.
    const struct Case {
        const char* what;
        std::string codes;
        std::string text;                 // every text run joined
        std::vector<int32_t> present;     // ids that appear
        std::vector<int32_t> absent;      // ids that do not
    } cases[] = {
        {"header text is skipped", "a" + CodeOf("HF1") + "hidden" + CodeOf("HFX") + "b", "ab", {}, {}},
        {"a code inside a code is ignored", CodeOf("BBT" + CodeOf("ITO")) + "t", "t", {kB}, {kI}},
        {"unknown codes and stray escapes", CodeOf("ZZZ", {"1", "2"}) + "x" + kEsc + "y", "xy", {}, {kB}},
        {"alignments", CodeOf("BCO", {"1", "0", "0", "0", "1"}) + CodeOf("BCO", {"1", "0", "0", "0", "2"}) +
                           CodeOf("BCO", {"1", "0", "0", "0", "3"}) + CodeOf("BCO", {"1", "0", "0", "0", "9"}),
         "", {kAuto, kQc, kQr, kQl}, {}},
        {"point size in tenths of half points", CodeOf("SPF", {"0", "0", "0", "3", "240"}), "", {kF, kFs}, {}},
        {"a code across the buffer's end", pad + CodeOf("BBT") + "z", pad + "z", {kB}, {}},
        {"the file ends inside a field", CodeOf("BRO") + CodeOf("BCO", {"1"}) + "v" + kEsc + "\x1d" + "FDT\x1f" "1\x1f" "2\x1f" "0\x1fTim",
         "vTim;", {kCell, kRow, kF}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g = Script{};
        ASSERT_EQ(Convert(c.codes), 0);
        std::string text;
        bool header = true;
        for (const Token& t : g.tokens)
            if (t.id == ETX_TOKEN_TEXT) text += t.text;
        (void)header;
        EXPECT_EQ(text, c.text);
        for (int32_t id : c.present) EXPECT_GT(Count(id), 0) << id;
        for (int32_t id : c.absent) EXPECT_EQ(Count(id), 0) << id;
        int depth = 0;
        for (int32_t id : g.ids) depth += id == 814 ? 1 : id == 815 ? -1 : 0;
        EXPECT_EQ(depth, 0) << "every group is closed";
    }
    // A font name longer than the buffer is cut to it.
    g = Script{};
    ASSERT_EQ(Convert(CodeOf("FDT", {"1", "2", "0", std::string(30000, 'n')}) + "end"), 0);
    const std::vector<std::string> texts = Texts();
    // The three runs are the cut name, the run that ends the font entry, and the text behind the
    // code. The rest of the 30000 letters must be skipped, for if it leaked out as text there
    // would be more runs or a longer last one.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].size(), size_t(txt::kW4wBufferSize));
    EXPECT_EQ(texts[2], "end");
}

// The bridge with the engine's folders, the user's temporary folder and the system profile
// of the test's own.
class W4wBridge : public ScriptedEtx {
protected:
    void SetUp() override {
        ScriptedEtx::SetUp();
        ASSERT_TRUE(folders_.Make("w4w"));
        temp_ = folders_.dir() + "/tmp";
        fs::create_directories(temp_);
        fs::permissions(temp_, fs::perms::owner_all);
        os::folders::SetTemp(temp_);
        // The journal outlives a single test, and the converter test looks at the first line about
        // w4w, so lines left by earlier tests must go.
        os::journal::Clear();
    }
    void TearDown() override {
        // The entries belong to the process and not to the fixture. Left in place, the fakes would
        // answer for the real filters in later tests.
        for (auto& [module, entry, address] : replaced_) os::module::SetSystemEntry(module, entry, address);
        os::folders::SetTemp("");
        folders_.Release();
        ScriptedEtx::TearDown();
    }
    void Converter(const std::string& program, int timeout = 120) {
        os::profile::WriteSystemString("W4W Filters", "Converter", program);
        os::profile::WriteSystemString("W4W Filters", "Timeout", std::to_string(timeout));
    }
    // Puts a scripted entry in place of a filter module's own until the test ends.
    void Replace(const std::string& module, const char* entry, void* address) {
        // The module is loaded only to learn the entry's present address, which has to be noted
        // before the new one is set, or TearDown would have nothing to put back. A failed ASSERT
        // leaves this helper only; the calling test runs on.
        const os::Handle h = os::module::LoadLibrary(module);
        ASSERT_TRUE(h) << module;
        replaced_.emplace_back(module, entry, os::module::GetProcAddress(h, entry));
        os::module::FreeLibrary(h);
        os::module::SetSystemEntry(module, entry, address);
    }
    // Tokens and text land in g, which is not cleared here, so a test resets g before a read whose
    // output it wants to see alone.
    int32_t Read(const std::string& path, uint32_t format) {
        FLR_FileSpec spec{};
        FLR_SplitPath(path.c_str(), spec.folder, spec.name);
        return iTXT_W4WSrcRead(&g_source, &spec, int32_t(format));
    }
    // What is left in the user's temporary folder.
    std::vector<std::string> Left() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(temp_)) out.push_back(e.path().filename().string());
        return out;
    }
    vxtest::TempFolders folders_;
    std::string temp_;
    std::vector<std::tuple<std::string, std::string, void*>> replaced_;
};

// The filter entries are plain C functions without a context argument, so the fakes share this
// object with the test. The test sets body, which FakeFrom writes as the W4W file, and resets the
// whole before each part. The list named to holds the kind alone, without a source name.
struct Calls {
    std::vector<std::string> from, to;  // "version|source name"
    std::string body;
} calls;

// Only the file name of the source is kept, since its folder is a temporary one that differs
// between runs. An empty body still reports success, which is how the test gets a filter that
// writes nothing.
extern "C" int32_t FakeFrom(const char* source, const char* w4w, const char* version, int32_t, int32_t) {
    calls.from.push_back(std::string(version) + "|" + fs::path(source).filename().string());
    etxtest::WriteAll(w4w, calls.body);
    return 0;
}
// Copies the W4W file unchanged as the RTF, so a test that takes this route must put RTF into
// calls.body. A failed copy is not reported; it shows up as missing text.
extern "C" int32_t FakeTo(const char* w4w, const char* rtf, const char* kind, int32_t, int32_t) {
    calls.to.push_back(kind);
    std::error_code ec;
    fs::copy_file(w4w, rtf, fs::copy_options::overwrite_existing, ec);
    return 0;
}

TEST_F(W4wBridge, EachFormatGoesThroughItsFilterAndLeavesNoTemporary) {
    // The scripted entries do all the converting, so the configured program only has to exist.
    Converter("/bin/true");
    // The module names carry the filter number from the table: 0x32250000 is filter 9 and so
    // W009F32W, 0x321D0000 is 801 and so W801F32W. W019T32W makes the RTF.
    Replace("W009F32W.DLL", "WFWfrom", reinterpret_cast<void*>(&FakeFrom));
    Replace("W801F32W.DLL", "WFWfrom", reinterpret_cast<void*>(&FakeFrom));
    Replace("W019T32W.DLL", "WFWto", reinterpret_cast<void*>(&FakeTo));
    Write("letter.ws", "WordStar 2000 bytes");
    Write("sheet.wq", "Quattro Pro bytes");
    calls = Calls{};
    calls.body = "{\\rtf1 Hello from the filter\\par}";
    EXPECT_EQ(Read(dir_ + "/letter.ws", 0x32250000), 0);
    EXPECT_EQ(g.text, "Hello from the filter");
    EXPECT_EQ(calls.from, (std::vector<std::string>{"0|letter.ws"}));
    EXPECT_EQ(calls.to, (std::vector<std::string>{"2a"}));
    EXPECT_TRUE(Left().empty()) << Left().front();

    g = Script{};
    calls = Calls{};
    calls.body = os::w4w::TableCodes({{{"q1", "q2"}}});
    EXPECT_EQ(Read(dir_ + "/sheet.wq", 0x321D0000), 0);
    EXPECT_EQ(calls.from, (std::vector<std::string>{"0C|sheet.wq"}));
    EXPECT_TRUE(calls.to.empty()) << "a table is read from the W4W file itself";
    EXPECT_EQ(Count(kSpreadsheet), 1);
    EXPECT_EQ(Count(kCell), 2);
    EXPECT_TRUE(Left().empty());

    // A filter that writes nothing gives no document, nor does a format without a filter.
    g = Script{};
    calls = Calls{};
    EXPECT_EQ(Read(dir_ + "/letter.ws", 0x32250000), -1);
    EXPECT_EQ(Read(dir_ + "/sheet.wq", 0x321D0000), -1);
    EXPECT_EQ(Read(dir_ + "/sheet.wq", 0x72620000), -1);
    // Two and not three: the first two reads reached FakeFrom, which wrote an empty body, while
    // 0x72620000 has no filter to call.
    EXPECT_EQ(calls.from.size(), 2u);
    EXPECT_TRUE(Left().empty());
}

TEST_F(W4wBridge, AMissingOrStuckConverterGivesMinusOne) {
    Write("letter.wp", "bytes");
    Converter("/nonexistent/w4w-converter");
    // The log has to start before the first failing read. The message comes once a process, so a
    // test that ran into a missing converter earlier in the same process would use it up and the
    // search below would find nothing.
    ProcessLog::Get().Begin();
    EXPECT_EQ(Read(dir_ + "/letter.wp", 0x32080000), -1);
    // The second read takes the spreadsheet route and the first the text route. Both must fail
    // alike, and together they show that the message is not repeated.
    EXPECT_EQ(Read(dir_ + "/letter.wp", 0x32150000), -1);
    const std::string logged = ProcessLog::Get().End();
    const auto lines = os::journal::Of("w4w");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "w4w: converter /nonexistent/w4w-converter not found");
    EXPECT_TRUE(g.ids.empty());
    // One line a process, naming the setting to look at.
    const std::string said = "\"Converter\" in [W4W Filters]";
    const size_t first = logged.find(said);
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(said, first + 1), std::string::npos) << logged;

    // A converter that never ends is killed at the timeout, with what it started.
    const std::string stuck = Write("stuck.sh", "#!/bin/sh\nsleep 60 &\nwait\n");
    fs::permissions(stuck, fs::perms::owner_all);
    // The limit of one second holds for each of the two reads, far below the script's 60.
    Converter(stuck, 1);
    EXPECT_EQ(Read(dir_ + "/letter.wp", 0x32080000), -1);
    EXPECT_EQ(Read(dir_ + "/letter.wp", 0x32150000), -1);
    EXPECT_TRUE(Left().empty());
}

// The shell's "command -v" prints something only for a program it finds, so empty output means
// missing.
bool HaveProgram(const char* program) { return !etxtest::Output(std::string("command -v ") + program).empty(); }

TEST_F(W4wBridge, WordPerfectThroughLibreOfficeGivesTheWordsOfWpd2text) {
    if (!HaveProgram("soffice") || !HaveProgram("wpd2text")) GTEST_SKIP() << "LibreOffice or wpd2text missing";
    const std::string doc = dir_ + "/letter.wp";
    std::string args;
    for (int i = 0; i < 40; ++i) args += " 'Paragraph " + std::to_string(i) + " of the letter, with words to compare.'";
    etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/wpfmake.py " + doc + args + " \"$(printf '\\f')\" 'The end.'");
    const std::vector<std::string> peer = WordsOf(etxtest::Output("wpd2text " + doc));
    // Each of the 40 paragraphs has nine words and the closing line two, 362 in all. More than 300
    // shows that wpd2text read most of the letter, so the comparison below means something.
    ASSERT_GT(peer.size(), 300u);
    // officecat opens it as the engine does: with "External Loader" set the hub asks the
    // filter first.
    const std::string windows = folders_.dir() + "/windows";
    etxtest::WriteAll(windows + "/image.ini", "[FormattedText]\nExternal Loader=1\n");
    etxtest::WriteAll(windows + "/win.ini", "[W4W Filters]\nConverter=soffice\n");
    // officecat is a process of its own and does not see the folders set in this one. The ini
    // files and the environment give it the same settings, and TMPDIR points at temp_ so that
    // Left() can find what it leaves behind.
    const std::string text = etxtest::Output("VX_WINDOWS_DIR=" + windows + " VX_APPDATA_DIR=" + folders_.dir() +
                                             "/appdata TMPDIR=" + temp_ + " timeout 120 " VX_ENGINE_DIR "/officecat " +
                                             doc + " 2>/dev/null");
    // Only words of the peer that are missing from our text lower the share; extra words of ours
    // do not. With 362 peer words, up to 18 may be missing.
    EXPECT_GE(InOrderShare(peer, WordsOf(text)), 0.95);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << "the hard page break";
    EXPECT_TRUE(Left().empty());
}

TEST_F(W4wBridge, Excel97ThroughLibreOfficeGivesTheCellsOfXls2csv) {
    if (!HaveProgram("soffice") || !HaveProgram("xls2csv")) GTEST_SKIP() << "LibreOffice or xls2csv missing";
    Write("book.csv", "Name,Count,Price\nApples,12,0.5\n\"Pears, green\",7,1.25\nPlums,,3\n");
    // A user profile inside the test's folder keeps this run apart from the user's settings and
    // from a LibreOffice that is already open.
    const std::string profile = "-env:UserInstallation=file://" + dir_ + "/lo";
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice " + profile +
                    " --headless --convert-to 'xls:MS Excel 97' book.csv >/dev/null 2>&1");
    ASSERT_TRUE(fs::exists(dir_ + "/book.xls"));
    // The filled cells of CSV text; xls2csv ends a sheet with a form feed.
    const auto cells = [](const std::string& csv) {
        std::vector<std::string> out;
        for (const auto& row : os::w4w::ParseCsv(csv))
            for (const std::string& cell : row)
                if (!cell.empty() && cell != "\f") out.push_back(cell);
        return out;
    };
    const std::vector<std::string> peer = cells(etxtest::Output("xls2csv " + dir_ + "/book.xls"));
    // Four rows of three make twelve cells, and Plums has no count, which leaves eleven filled.
    // The count of kCell below is still 12, because the empty cell gets its mark too.
    ASSERT_EQ(peer.size(), 11u);
    // A folder of its own keeps the export from overwriting the source book.csv. The export is
    // compared with xls2csv first, so that a difference found afterwards lies in the bridge and
    // not between the two peers.
    fs::create_directories(dir_ + "/lo-csv");
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice " + profile +
                    " --headless --convert-to csv --outdir lo-csv book.xls >/dev/null 2>&1");
    EXPECT_EQ(cells(etxtest::ReadAll(dir_ + "/lo-csv/book.csv")), peer);
    Converter("soffice");
    ASSERT_EQ(Read(dir_ + "/book.xls", 0x32150000), 0);
    std::vector<std::string> ours = Texts();
    ours.erase(ours.begin(), ours.begin() + 2);   // the font table's name and its ";"
    EXPECT_EQ(ours, peer);
    EXPECT_EQ(Count(kCell), 12);
    EXPECT_TRUE(Left().empty());
}

}  // namespace
