// The Ghostscript conversion and the job-ticket splitter, reached through the core's stubs
// and checked with Debian's tools on files they make at test time.
#include "os/journal.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using efltest::ReadAll;

// Binary mode and the string's own length carry NUL bytes and line ends through unchanged, which
// the sixteen-bit ticket needs. The stream closes on return, so a tool started next finds the
// whole file.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Only standard output is captured, so callers that also want a tool's warnings add "2>&1". The
// exit status is dropped and a command that cannot start gives an empty text, so tests judge the
// text alone.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    return text;
}

// Segment names and the odd PostScript name contain spaces, which would split into several shell
// words without the quotes. The text itself must hold no single quote.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Base fixture: each test gets a folder of its own in dir_, while settings file, log and spawn
// journal outlive the test. SetUp therefore resets or measures the shared ones, and Log() and
// Spawns() show what came after that.
class Efl : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = getenv("VX_TEST_TMP");
        // An empty VX_TEST_TMP counts as unset.
        std::string root = base && *base ? base : ::testing::TempDir();
        fs::create_directories(root);
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
        // finished name is read back from the same variable.
        std::string tmpl = root + "/efl-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // One settings file, log and temporary folder per process (efl_test_env.h); a test
        // reads the log from where it stood at its start.
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        const std::string ini = shared + "/settings.ini";
        ASSERT_FALSE(ini.empty());
        SEL_SetINIFilename(ini.c_str());
        CFG_FreeIniCache();
        // The settings file is shared, so a program or a two-second timeout set by one test would
        // carry into the next if these keys were not written with a null value first.
        for (const char* key : {"Ghostscript Program", "Ghostscript Timeout"})
            CFG_WriteIniValue("File", key, nullptr, nullptr);
        MSG_InitStringSubsystem();
        MSG_SetLastError(0);
        log_ = shared + "/engine.log";
        ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
        // Measured after the login, so whatever the login itself writes stays out of Log().
        logStart_ = ReadAll(log_).size();
        os::journal::Clear();
    }
    void TearDown() override {
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        // TearDown also runs after a failed or skipped SetUp. With the error code, remove_all
        // reports trouble there instead of throwing.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
    // failure recorded.
    void Setting(const char* key, const std::string& value) {
        ASSERT_EQ(CFG_WriteIniValue("File", key, value.c_str(), nullptr), 1);
    }
    std::string Log() {
        std::string text = ReadAll(log_);
        // The size is compared first because substr throws when its start lies past the end; a log
        // shorter than at the start gives an empty text.
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    // Splits a path into the two fixed-size fields of the spec; snprintf cuts what does not fit
    // and still terminates it. Full() joins them again.
    static FLR_FileSpec Spec(const std::string& path) {
        FLR_FileSpec s{};
        fs::path p(path);
        snprintf(s.name, sizeof s.name, "%s", p.filename().c_str());
        snprintf(s.folder, sizeof s.folder, "%s", p.parent_path().c_str());
        return s;
    }
    static std::string Full(const FLR_FileSpec& s) { return std::string(s.folder) + "/" + s.name; }
    // One line per recorded start, so a test can search all command lines at once; an empty text
    // means nothing was started since the journal was cleared.
    std::string Spawns() {
        std::string all;
        for (const auto& e : os::journal::Of("spawn")) all += e.text + "\n";
        return all;
    }
    std::string dir_, log_;
    size_t logStart_ = 0;
};

// ---- Ghostscript ----

const char* kPage = "%!PS\n/Helvetica findfont 40 scalefont setfont\n72 700 moveto (Vector hub) show\n"
                    "newpath 100 100 moveto 500 400 lineto 8 setlinewidth stroke\nshowpage\n";

class Ghostscript : public Efl {
protected:
    void SetUp() override {
        Efl::SetUp();
        // A skip raised in SetUp keeps the test body from running. The path is fixed because the
        // comparison run calls exactly this program, while the conversion looks up its own.
        if (access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/gs";
    }
    // The folders the conversion made in the temporary folder.
    static std::vector<std::string> Made() {
        std::vector<std::string> out;
        std::error_code ec;
        // rfind with position 0 is a prefix test: it matches only at the start of the name. With
        // the error code, an unreadable folder yields an empty list rather than an exception.
        for (const auto& e : fs::directory_iterator(FLR_GetTempPath(), ec))
            if (e.path().filename().string().rfind("vxgs-", 0) == 0) out.push_back(e.path().string());
        return out;
    }
};

// The raster is fixed in pixels: 1700 by 2200 at 160 dpi is 10.625 by 13.75 inches. Both the tags
// and the pixels are checked, since right tags alone would not show a wrong drawing.
TEST_F(Ghostscript, APageBecomesA160DpiGroup4TiffEqualToAHandRun) {
    const std::string ps = dir_ + "/page.ps";
    WriteAll(ps, kPage);
    FLR_FileSpec in = Spec(ps), out{};
    ASSERT_EQ(EFL_ConvertPSFile(&in, &out, 0x32070000), 0) << Log();
    const std::string tif = Full(out);
    struct stat st{};
    ASSERT_EQ(stat(out.folder, &st), 0);
    // The mask drops the file type bits and leaves the permissions: the folder must be open to its
    // owner and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string info = Output("tiffinfo " + Quoted(tif) + " 2>&1");
    EXPECT_NE(info.find("Image Width: 1700 Image Length: 2200"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 160, 160"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    // Both renderings are turned into PBM because two TIFF files can differ in tags or strips and
    // still hold the same pixels.
    const std::string mine = dir_ + "/mine.pbm", hand = dir_ + "/hand.pbm";
    ASSERT_EQ(std::system(("tifftopnm " + Quoted(tif) + " > " + mine + " 2>/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("cd " + dir_ + " && /usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -r160 -g1700x2200 "
                           "-sDEVICE=pbmraw -sOutputFile=" + hand + " -f page.ps -c quit")
                              .c_str()),
              0);
    // Ghostscript's own PBM carries a comment line: the header is rewritten plain first.
    EXPECT_EQ(std::system(("pamtopnm " + hand + " | cmp -s - " + mine).c_str()), 0);
    const std::string spawn = Spawns();
    // The default program is "gs", taken from a folder of PATH.
    EXPECT_NE(spawn.find("/gs"), std::string::npos) << spawn;
    EXPECT_NE(spawn.find("-dSAFER"), std::string::npos) << spawn;
    EXPECT_NE(spawn.find("-g1700x2200"), std::string::npos) << spawn;
    // The result lies in a folder the conversion made, outside dir_, so TearDown does not reach
    // it. The file goes first, as rmdir removes only an empty folder.
    unlink(tif.c_str());
    rmdir(out.folder);
}

TEST_F(Ghostscript, PdfGetsNoPageSizeAndAnOddNameStaysOneArgument) {
    if (access("/usr/bin/img2pdf", X_OK) != 0) GTEST_SKIP() << "no img2pdf";
    const std::string png = dir_ + "/p.png", pdf = dir_ + "/p.pdf";
    ASSERT_EQ(std::system(("convert -size 200x100 xc:white -fill black -draw 'rectangle 20,20 120,80' " + png +
                           " && img2pdf " + png + " -o " + pdf)
                              .c_str()),
              0);
    // The argument is written as the journal shows it: a name with spaces stands in double quotes,
    // and the leading "./" keeps one that begins with a dash from being read as an option.
    struct Case {
        std::string file;
        int32_t format;
        bool sized;
        std::string argument;
    } cases[] = {
        {pdf, 0x32060000, false, "p.pdf"},
        {dir_ + "/- a b.ps", 0x32070000, true, "\"./- a b.ps\""},
    };
    // Only the PostScript case needs writing; img2pdf has already made the PDF.
    WriteAll(cases[1].file, kPage);
    for (const auto& c : cases) {
        // Without this, the second case would also search the first one's command line.
        os::journal::Clear();
        FLR_FileSpec in = Spec(c.file), out{};
        ASSERT_EQ(EFL_ConvertPSFile(&in, &out, c.format), 0) << c.file << Log();
        const std::string spawn = Spawns();
        // Comparing the two truth values checks both directions: the size must be present for
        // PostScript and absent for the PDF.
        EXPECT_EQ(spawn.find("-g1700x2200") != std::string::npos, c.sized) << spawn;
        // The spaces around the argument demand a whole word: "/p.pdf" at the end of a longer path
        // does not match " p.pdf ".
        EXPECT_NE(spawn.find(" " + c.argument + " "), std::string::npos) << spawn;
        EXPECT_NE(Output("tiffinfo " + Quoted(Full(out)) + " 2>&1").find("CCITT Group 4"), std::string::npos);
        unlink(Full(out).c_str());
        rmdir(out.folder);
    }
}

TEST_F(Ghostscript, AMissingOrRelativeProgramShows933AndStartsNothing) {
    const std::string ps = dir_ + "/page.ps";
    WriteAll(ps, kPage);
    // Missing, a name on no PATH folder, a relative path, a folder.
    for (const std::string& program : {dir_ + "/no-such-gs", std::string("no-such-gs-program"), std::string("./gs"), dir_}) {
        Setting("Ghostscript Program", program);
        os::journal::Clear();
        FLR_FileSpec in = Spec(ps), out{};
        EXPECT_EQ(EFL_ConvertPSFile(&in, &out, 0x32070000), -1) << program;
        // The spec started zeroed, so an empty name shows that no output was announced.
        EXPECT_EQ(out.name[0], 0);
        EXPECT_TRUE(os::journal::Of("spawn").empty()) << program;
    }
    // Read after the loop, so it reflects the last program tried, the folder.
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 933);
    const std::string log = Log();
    // 4294967295 is -1 printed as an unsigned 32-bit number, 2^32 - 1.
    EXPECT_NE(log.find("Routine 4294967295,  Error -1 -- psread #"), std::string::npos) << log;
}

TEST_F(Ghostscript, ALoopingProgramIsKilledAtTheTimeoutAndLeavesNothing) {
    const std::string ps = dir_ + "/loop.ps";
    WriteAll(ps, "%!PS\n{ } loop\n");
    Setting("Ghostscript Timeout", "2");
    // Folders already there are noted first, so only one left behind by this conversion makes the
    // later comparison fail.
    const auto before = Made();
    FLR_FileSpec in = Spec(ps), out{};
    EXPECT_NE(EFL_ConvertPSFile(&in, &out, 0x32070000), 0);
    EXPECT_EQ(out.name[0], 0);
    EXPECT_EQ(Made(), before);
    // A program that started and was stopped gives 932, unlike the 933 of one that could not be
    // started.
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 932);
    EXPECT_NE(Log().find("Error -1 -- psread #"), std::string::npos);
}

TEST_F(Ghostscript, ADocumentReachesNothingOfTheTemporaryFolderAndLeavesItAsItWas) {
    // A ".pdf" that is PostScript, as one the PDF import refuses and hands on, tries to delete,
    // plant and read files of the temporary folder and to write beside itself.
    const std::string tmp = FLR_GetTempPath();
    // The process id keeps runs that share the temporary folder from meeting each other's files.
    const std::string victim = tmp + "/victim-" + std::to_string(getpid()) + ".txt";
    WriteAll(victim, "keep\n");
    const std::string planted = tmp + "/planted-" + std::to_string(getpid());
    // Each attempt stands in "stopped", which catches its error, and "pop" discards the flag. A
    // refused attempt therefore does not end the job: the next one runs, showpage is reached and
    // the conversion can still succeed.
    const std::string doc = "%!PS\n"
                            "{ (" + victim + ") deletefile } stopped pop\n"
                            "{ (" + planted + ") (w) file dup (x) writestring closefile } stopped pop\n"
                            "{ (" + dir_ + "/beside) (w) file dup (x) writestring closefile } stopped pop\n"
                            "{ (" + victim + ") (r) file pop 0 0 moveto 600 600 lineto 80 setlinewidth stroke } stopped pop\n"
                            "{ (" + victim + ") (x.txt) renamefile } stopped pop\n"
                            "showpage\n";
    const std::string pdf = dir_ + "/polyglot.pdf";
    WriteAll(pdf, doc);
    // A sorted set makes the comparison independent of the order in which the folder is read.
    auto listing = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp, ec)) names.insert(e.path().filename().string());
        return names;
    };
    // Taken after the victim is written, so its deletion or renaming shows up as a difference,
    // just as a new file would.
    const auto before = listing();
    FLR_FileSpec in = Spec(pdf), out{};
    ASSERT_EQ(EFL_ConvertPSFile(&in, &out, 0x32060000), 0) << Log();
    const std::string tif = Full(out);
    auto after = listing();
    after.erase(fs::path(out.folder).filename().string());
    EXPECT_EQ(after, before) << "the conversion's own folder is all it leaves";
    EXPECT_EQ(ReadAll(victim), "keep\n");
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_FALSE(fs::exists(dir_ + "/beside"));
    // The page is blank: the victim could not be read.
    const std::string pbm = dir_ + "/page.pbm";
    ASSERT_EQ(std::system(("tifftopnm " + Quoted(tif) + " > " + pbm + " 2>/dev/null").c_str()), 0);
    const std::string bits = ReadAll(pbm);
    // In raw PBM white is 0, so a blank page is a header ending in a newline followed by zero
    // bytes. Had the victim opened, the thick stroke after it would have left black bits here.
    EXPECT_EQ(bits.find_first_not_of('\0', bits.rfind('\n') + 1), std::string::npos) << "the victim was read";
    const std::string spawn = Spawns();
    // The grants name single files, the input for reading and the result for writing, rather than
    // their folders.
    EXPECT_NE(spawn.find("--permit-file-read=" + pdf), std::string::npos) << spawn;
    EXPECT_NE(spawn.find("--permit-file-write=" + tif), std::string::npos) << spawn;
    unlink(tif.c_str());
    rmdir(out.folder);
    unlink(victim.c_str());
}

// ---- Job tickets ----

class JobTicket : public Efl {
protected:
    void SetUp() override {
        Efl::SetUp();
        for (const char* tool : {"/usr/bin/tiffcp", "/usr/bin/img2pdf", "/usr/bin/convert"})
            if (access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
        HEL_OpenHeaderLib();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        const std::string png = dir_ + "/src.png";
        // One drawing becomes a Group 4 TIFF, a PDF and a PNG. The steps are chained with "&&", so
        // any failing tool makes the whole status nonzero.
        ASSERT_EQ(std::system(("convert -size 120x80 xc:white -fill black -draw 'circle 60,40 60,10' " + png +
                               " && convert " + png + " -type bilevel -depth 1 " + dir_ + "/mono.tif && tiffcp -c g4 " +
                               dir_ + "/mono.tif " + dir_ + "/g4.tif && img2pdf " + png + " -o " + dir_ +
                               "/src.pdf")
                                  .c_str()),
                  0);
        tiff_ = ReadAll(dir_ + "/g4.tif");
        pdf_ = ReadAll(dir_ + "/src.pdf");
        png_ = ReadAll(png);
        ASSERT_FALSE(tiff_.empty() || pdf_.empty() || png_.empty());
        // The tickets put a keyword directly after the PDF. Its own final newline is what makes
        // that keyword start a line, and it is why the expected PDF segment gets no added newline.
        ASSERT_EQ(pdf_.back(), '\n');
    }
    // The segments' files, with the list freed as its owner frees it.
    std::vector<std::string> Split(const std::string& ticket, int32_t* result) {
        FLR_FileSpec spec = Spec(ticket);
        // A non-null start value shows that a null afterwards was stored by the call, not left
        // over.
        char** list = reinterpret_cast<char**>(1);
        *result = EFL_GetZJTFnameList(&spec, &list);
        std::vector<std::string> names;
        if (!list) return names;
        // The array ends with a null pointer. Each name is copied before it is freed, and the
        // array itself is freed last, since the loop still reads from it.
        for (char** p = list; *p; ++p) {
            names.push_back(*p);
            RMM_Free(*p);
        }
        RMM_Free(list);
        return names;
    }
    std::string tiff_, pdf_, png_;
};

std::string Wide(const std::string& s) {
    std::string w;
    // Puts a zero byte after each character, which is UTF-16 little-endian for ASCII: "Be" becomes
    // 42 00 65 00.
    for (char c : s) w += std::string{c, '\0'};
    return w;
}

TEST_F(JobTicket, ThreeSegmentsAreCutIntoNumberedFilesInAnyTicketForm) {
    struct Case {
        const char* name;
        std::string header;
        std::string tail;   // after the last segment
    } cases[] = {
        {"eight-bit", "leading junk\r\n*zelJobBegin\nname=x\nBeginTicket\ncopies=1\nEndTicket\n", ""},
        {"sixteen-bit", "*ZELJOBBEGIN\n\xFF\xFE" + Wide("BeginTicket\r\ncopies=1\r\nEndTicket\r\n"), ""},
        {"ended", "*ZELJOBBEGIN\nBeginTicket\nEndTicket\n", "\n*ZelJobEnd\ntrailer\n"},
    };
    for (const auto& c : cases) {
        const std::string ticket = dir_ + "/job " + c.name + ".zjt";
        // The data keyword comes in three letter cases, all of which must be found. The first is
        // followed by a blank line that must not become part of the TIFF.
        WriteAll(ticket, c.header + "*ZelJobData\n\n" + tiff_ + "\n*ZELJOBDATA\n" + pdf_ + "*zeljobdata\n" + png_ +
                             c.tail);
        int32_t r = 0;
        auto names = Split(ticket, &r);
        ASSERT_EQ(r, 0) << c.name;
        ASSERT_EQ(names.size(), 3u) << c.name;
        // A segment ends where its closing keyword's line starts: the line end before the
        // keyword is the segment's.
        const std::string want[3] = {tiff_ + "\n", pdf_, c.tail.empty() ? png_ : png_ + "\n"};
        // No ticket header names a file type, so the extension has to follow from each segment's
        // content.
        const char* ext[3] = {".tif", ".pdf", ".png"};
        for (int i = 0; i < 3; ++i) {
            const std::string base = fs::path(names[i]).filename().string();
            EXPECT_EQ(base.rfind("Segment " + std::to_string(i + 1) + "-", 0), 0u) << base;
            EXPECT_EQ(base.substr(base.size() - 4), ext[i]) << base;
            EXPECT_EQ(ReadAll(names[i]), want[i]) << c.name << " " << base;
        }
        struct stat st{};
        ASSERT_EQ(stat(fs::path(names[0]).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The last segment equals the PNG only when it runs to the end of the file; in the "ended"
        // case the newline before the closing keyword is one byte more.
        EXPECT_EQ(std::system(("cmp -s " + Quoted(names[2]) + " " + dir_ + "/src.png").c_str()) == 0,
                  c.tail.empty());
        for (const auto& n : names) unlink(n.c_str());
        rmdir(fs::path(names[0]).parent_path().c_str());
    }
}

TEST_F(JobTicket, AnIdFromAHiddenFileNameStaysAPlainName) {
    const std::string ticket = dir_ + "/.job.zjt";
    WriteAll(ticket, "*ZELJOBBEGIN\nBeginTicket\nEndTicket\n*ZELJOBDATA\n" + png_);
    int32_t r = 0;
    auto names = Split(ticket, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(names.size(), 1u);
    const std::string base = fs::path(names[0]).filename().string();
    // The id is the ticket's name without its extension, with an underscore set before the leading
    // dot: ".job.zjt" gives "_.job".
    EXPECT_EQ(base.rfind("Segment 1-_.job", 0), 0u) << base;
    EXPECT_NE(fs::path(names[0]).parent_path().string(), dir_);
    EXPECT_EQ(ReadAll(names[0]), png_);
    unlink(names[0].c_str());
    rmdir(fs::path(names[0]).parent_path().c_str());
}

TEST_F(JobTicket, AFileWithoutItsFramingGivesMinusOneAndNoList) {
    // Each text lacks one piece: the job keyword, the ticket block in its exact letter case, the
    // data keyword, the ticket's end, or everything. Unlike the starred keywords, BeginTicket and
    // EndTicket do not match in lower case.
    const char* cases[] = {
        "no job at all\n",
        "*ZELJOBBEGIN\nbeginticket\nendticket\n*ZELJOBDATA\nx\n",
        "*ZELJOBBEGIN\nBeginTicket\nEndTicket\nno data marker\n",
        "*ZELJOBBEGIN\nBeginTicket\n*ZELJOBDATA\nx\n",
        "",
    };
    for (const char* text : cases) {
        const std::string ticket = dir_ + "/bad.zjt";
        WriteAll(ticket, text);
        // Starting from 0 means the -1 can only come from the call.
        int32_t r = 0;
        EXPECT_TRUE(Split(ticket, &r).empty()) << text;
        EXPECT_EQ(r, -1) << text;
    }
    // Called directly because Split() returns the same empty vector for a null list and for an
    // empty one; here the null itself is checked.
    FLR_FileSpec missing = Spec(dir_ + "/missing.zjt");
    char** list = reinterpret_cast<char**>(1);
    EXPECT_EQ(EFL_GetZJTFnameList(&missing, &list), -1);
    EXPECT_EQ(list, nullptr);
}

} // namespace

namespace {

// ---- The vector error log, read back from the engine's log file ----

TEST_F(Efl, TheErrorLogCountsRepeatsAndWritesOneLinePerProblem) {
    // Messages of the two arguments every entry line is formatted with, in the run-time
    // range of the message table (the readers' own ids come from the language files).
    const MSGID problem = 0xF000 + 90, other = 0xF000 + 91;
    // The number is the repeat count and the string is the reported text; the angle brackets keep
    // an empty text visible as "<>".
    ASSERT_EQ(MSG_ReplaceString(problem, "problem %ld x <%s>"), problem);
    ASSERT_EQ(MSG_ReplaceString(other, "other %ld x <%s>"), other);
    struct Report {
        MSGID id;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::string lines;   // what follows the heading; empty: nothing written at all
    } cases[] = {
        {"repeats counted, order kept", {{problem, "LINE"}, {problem, "LINE"}, {problem, "ARC"}},
         "\r\nproblem 2 x <LINE>\r\nproblem 1 x <ARC>"},
        {"NULL is the empty text", {{problem, nullptr}, {problem, ""}}, "\r\nproblem 2 x <>"},
        {"same text under two ids", {{problem, "T"}, {other, "T"}}, "\r\nproblem 1 x <T>\r\nother 1 x <T>"},
        {"empty log", {}, ""},
    };
    for (const auto& c : cases) {
        // The log grows from case to case, so each one looks only at what was added after this
        // point.
        const size_t start = ReadAll(log_).size();
        // Reported before the log is initialized, so it must be forgotten. It would otherwise
        // raise the first case's LINE problems by an extra entry and make the empty case write
        // something.
        EFL_LogError(problem, "left from a failed load");
        EXPECT_EQ(EFL_InitializeErrorLog(), 0);
        for (const auto& r : c.reports) EFL_LogError(r.id, r.text);
        EXPECT_EQ(EFL_TerminateErrorLog("drawing.dxf"), 0);
        const std::string text = ReadAll(log_).substr(start);
        // With no reports even the heading must be missing, so the checks below do not apply.
        if (c.lines.empty()) {
            EXPECT_EQ(text, "") << c.name;
            continue;
        }
        const std::string heading = "Load of file drawing.dxf encountered the following warnings";
        const size_t at = text.find(heading);
        ASSERT_NE(at, std::string::npos) << c.name << text;
        EXPECT_NE(text.find("-- eflerr #"), std::string::npos) << text;
        EXPECT_EQ(text.find("left from a failed load"), std::string::npos) << c.name;
        // The lines are searched as one string, which checks counts, order and adjacency together:
        // LINE, LINE, ARC must give 2 for LINE and then 1 for ARC.
        EXPECT_NE(text.find(c.lines), std::string::npos) << c.name << "\n" << text;
        // Written once: a second end of the same load writes nothing more.
        const size_t written = ReadAll(log_).size();
        EFL_TerminateErrorLog("drawing.dxf");
        EXPECT_EQ(ReadAll(log_).size(), written);
    }
}

} // namespace
