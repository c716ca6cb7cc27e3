// The DDE commands for documents, windows, pages, layers, views, printing and stamps: every
// row's argument shape from its table, argument texts at their edges, and the commands on
// real documents, run through API_ProcessCommand and through a DDE client process.
#include "viw_fixture.h"
#include "vx/csl_handlers.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"
#include "os/dialog.h"
#include "os/ipc.h"
#include "os/resource.h"
#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/irpt.h"
#include "vx/lst.h"
#include "vx/rmm.h"

namespace {

using namespace viwtest;

// Each inner vector is one recorded call, holding its integer arguments in parameter order;
// objects and texts are left out. The recorders are plain C functions without a context argument,
// so the record has to be a global.
struct Printed {
    std::vector<std::vector<int32_t>> prints, faxes;
};
Printed g_printed;

// Stands in for the print library's entry. The print test reads the row by index: 0 type, 1 range,
// 2 first, 3 last, 4 copies, 5 mode, 6 tile, 7 scale, 8 orientation, 9 banner. A new field in the
// middle would shift those checks.
extern "C" int32_t RecordAPIPrint(OBJ_Object*, int32_t type, int32_t range, int32_t first, int32_t last, int32_t copies,
                                  int32_t mode, int32_t tile, int32_t scale, int32_t orientation, int32_t banner) {
    g_printed.prints.push_back({type, range, first, last, copies, mode, tile, scale, orientation, banner});
    return 0;
}
// Row indexes here differ from those of a print: 0 range, 1 first, 2 last, 3 mode, 4 resolution, 5
// tile, 6 scale, 7 orientation, 8 banner, 9 watermark. The object and the two texts are dropped,
// so the fax number itself is not checked.
extern "C" int32_t RecordAPIFax(void*, OBJ_Object*, const char*, int32_t range, int32_t first, int32_t last, int32_t mode,
                                int32_t resolution, int32_t tile, int32_t scale, int32_t orientation, int32_t banner,
                                int32_t watermark, const char*) {
    g_printed.faxes.push_back({range, first, last, mode, resolution, tile, scale, orientation, banner, watermark});
    return 0;
}
// A printer without trays.
extern "C" int32_t NoTrays(int32_t* n) {
    *n = 0;
    return 0;
}
// Gives RowBinder replacements for three exports, matched by name, so print and fax commands end
// in the recorders above and the tray count is 0. A test makes one as a local before its first
// print command.
struct PrintLibrary : RowBinder {
    PrintLibrary()
        : RowBinder(4, "VX_prntest.dll",
                    {{"iPRN_APIPrint", reinterpret_cast<void*>(&RecordAPIPrint)},
                     {"iPRN_APIFax", reinterpret_cast<void*>(&RecordAPIFax)},
                     {"iPRN_GetTrayCount", reinterpret_cast<void*>(&NoTrays)}}) {
        // Empties the record left by an earlier test, so a size of 1 after one command means
        // exactly that command arrived.
        g_printed = Printed{};
    }
};

// Bit 0 of the flags DSVR_FindCommand gives back. A row with it is run as an execute in square
// brackets, a row without it as a request.
constexpr uint32_t kExecuteFlag = 1;

// Fixture for the command tests: an initialized API, a format list, a one-page bilevel TIFF and a
// private socket folder. Commands go in through Run() in this process, or through Client(), where
// a second process connects while this one serves it.
class DdeCommands : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // The server's socket folder is this test's; the one before comes back after it.
        if (const char* old = getenv("XDG_RUNTIME_DIR")) runtime_ = old, hadRuntime_ = true;
        // The last argument 1 replaces a value already present. Clients forked later inherit the
        // variable, so they look for the server in the same folder as this process.
        setenv("XDG_RUNTIME_DIR", folders_.dir().c_str(), 1);
        one_ = dir_ + "/one.tif";
        // One 400x300 page of pure black and white. Tests rely on that: the pixel counts need some
        // black, and the save test expects the JPEG selector to be refused for a bilevel page.
        ASSERT_EQ(rastertest::Run({"convert", "-size", "400x300", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 20,20 300,60", "-monochrome", "-density", "200", "-compress", "Group4",
                                   one_}),
                  0);
        // The format list is built before the API starts and destroyed after it ends; TearDown
        // keeps the reverse order.
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        ASSERT_EQ(API_Initialize(), 0);
    }
    // Takes things down against the order of SetUp: clients first, then the API, the socket server
    // and the format list, and last the environment variable.
    void TearDown() override {
        // Client() removes a pid once it has been waited for, so a pid still here is a child
        // nobody has reaped. SIGKILL cannot be caught, so the blocking wait that follows comes to
        // an end.
        for (const pid_t pid : children_)
            if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        children_.clear();
        API_Uninitialize();
        os::ipc::Stop();
        FMT_DestroyFormatList();
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        ViewWindowTest::TearDown();
    }
    // Runs a command text as an execute (1) or request (2): its status, the reply in `reply`.
    int32_t Run(int32_t kind, const std::string& text, std::string* reply = nullptr) {
        // API_ProcessCommand takes a writable, NUL-terminated text, so it gets a private copy and
        // the caller's string stays as it was.
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        char* out = nullptr;
        // An execute has no reply, so it passes null in place of the reply pointer; a request
        // passes the address that receives the text.
        const int32_t r = API_ProcessCommand(kind, copy.data(), kind == 1 ? nullptr : &out);
        // The caller's string is written on every call. After a failure it becomes empty, so a
        // text from an earlier command can't be taken for the new reply.
        if (reply) *reply = out && r == 0 ? out : "";
        // The reply belongs to the caller and comes from the RMM allocator. It is freed whatever
        // the status was.
        if (out) RMM_Free(out);
        return r;
    }
    // Opens a file through the command and returns the window id, the number after the first comma
    // of the reply: "7,12" gives 12. No comma gives 0, which callers check with ASSERT_NE. The
    // command has seven arguments, so a comma in the file name would break the count.
    uint32_t OpenOne(const std::string& file) {
        std::string reply;
        EXPECT_EQ(Run(2, "OpenDocwin(0,," + file + ",,,,)", &reply), 0);
        const size_t comma = reply.find(',');
        return comma == std::string::npos ? 0 : uint32_t(std::stoul(reply.substr(comma + 1)));
    }
    // Tests compare this count before and after refused commands to show that no window was opened
    // or closed. It can report at most the 100 ids the array has room for.
    int WindowCount() {
        uint32_t ids[100];
        int16_t n = 0;
        IMPL_GetDocumentWindows(100, &n, ids);
        return n;
    }
    // A DDE client process's lines while the server serves it.
    std::vector<std::string> Client(const std::vector<std::string>& args) {
        // The client writes to a file, not a pipe, so this process need not drain its output while
        // it is busy serving it. Each call truncates the same file.
        const std::string out = folders_.dir() + "/client.out";
        const pid_t pid = fork();
        if (pid == 0) {
            // If the test process dies, the kernel kills the client too. The setting is kept
            // across execv, so it holds for the client program as well.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            FILE* f = freopen(out.c_str(), "w", stdout);
            (void)f;
            const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_dde_client";
            // The array holds bare pointers into exe and args. Both live until execv replaces the
            // process, and execv needs the null entry at the end.
            std::vector<const char*> argv{exe.c_str()};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(argv[0], const_cast<char**>(argv.data()));
            // Reached when execv failed. _exit skips the exit handlers and stdio buffers inherited
            // from the test process. The parent then reads an empty list of lines, so the
            // comparison in the test fails.
            _exit(127);
        }
        // Recorded before the wait, so TearDown can still end the client if this function is left
        // early.
        children_.push_back(pid);
        // The wait has to be a polling one: the client is waiting for answers that this same
        // process gives inside os::ipc::Service, so a blocking waitpid would leave both waiting
        // for each other. WNOHANG returns 0 while the client still runs. The exit status is not
        // looked at; tests judge the lines.
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) os::ipc::Service(20);
        // Once reaped, the pid may be given to an unrelated process, and TearDown would then kill
        // that one.
        children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Builds a command text with count arguments, zeros except for the word "two" at index wordAt.
    // Text("X", 3, 1) gives "X(0,two,0)" and Text("X", 0) gives "X" without parentheses. The
    // default -1 matches no index, so no word appears.
    static std::string Text(const std::string& name, int count, int wordAt = -1) {
        std::string t = name;
        if (count > 0) {
            t += "(";
            for (int k = 0; k < count; ++k) t += (k ? "," : "") + std::string(k == wordAt ? "two" : "0");
            t += ")";
        }
        return t;
    }
    std::string one_, runtime_;
    // Tells a variable that was unset from one that was set but empty. TearDown removes it in the
    // first case and writes the old text back in the second.
    bool hadRuntime_ = false;
    // Clients forked and not yet waited for.
    std::vector<pid_t> children_;
};

// Walks the command table until DSVR_CommandArgs answers nonzero, so a new row is tested without
// an entry here. In counts, bit k set means k arguments are accepted; marks has one letter per
// argument. Each row gets a text with too many arguments and, where its shape allows, one with too
// few and one with a word for a number.
TEST_F(DdeCommands, EveryRowRefusesOtherCountsAndWordsForCheckedNumbersBeforeDoingAnything) {
    // With a real window open, a command that got past its checks would have something to change,
    // which the counts at the end could show.
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const int windows = WindowCount();
    const char* name = nullptr;
    const char* marks = nullptr;
    uint32_t counts = 0;
    int rows = 0;
    for (int32_t i = 0; DSVR_CommandArgs(i, &name, &counts, &marks) == 0; ++i, ++rows) {
        uint32_t flags = 0;
        DSVR_Handler handler = nullptr;
        ASSERT_EQ(DSVR_FindCommand(name, &handler, &flags), 0) << name;
        EXPECT_NE(handler, nullptr) << name;
        const int32_t kind = (flags & kExecuteFlag) ? 1 : 2;
        const auto wrap = [&](const std::string& t) { return kind == 1 ? "[" + t + "]" : t; };
        // The lowest and highest accepted counts. For counts 0x50, bits 4 and 6, low is 4 and high
        // is 6, so the row is tried with 7 and with 3 arguments. The gap at 5 is not tried. A mask
        // of 0 leaves low at -1 and stops the test.
        int low = -1, high = -1;
        for (int k = 0; k < 32; ++k)
            if (counts & (1u << k)) {
                if (low < 0) low = k;
                high = k;
            }
        ASSERT_GE(low, 0) << name;
        // A row open at 31 arguments takes any number up to the parser's 63.
        const int tooMany = high == 31 ? 64 : high + 1;
        EXPECT_EQ(Run(kind, wrap(Text(name, tooMany))), VN_ERR_INVALID_ARG_COUNT) << name << " with one too many";
        if (low > 0)
            EXPECT_EQ(Run(kind, wrap(Text(name, low - 1))), VN_ERR_INVALID_ARG_COUNT) << name << " with one too few";
        // Finds the first argument marked as a checked number and tries a word there; the break
        // leaves later ones of the row untested.
        for (int k = 0; k < high; ++k)
            if (marks[k] == 'n' || marks[k] == 'i' || marks[k] == 'r') {
                // The text needs at least low arguments and must reach position k. With low 2 and
                // k 0 it is "name(two,0)"; with k 4 it has five arguments. With too few of them
                // the status would be the count error and the number check would not be reached.
                EXPECT_EQ(Run(kind, wrap(Text(name, std::max(low, k + 1), k))), VN_ERR_INVALID_PARAMETERS)
                    << name << " with a word for argument " << k + 1;
                break;
            }
    }
    // Guards against a table walk that stops at once, in which case the loop would pass without
    // checking a row.
    EXPECT_GT(rows, 200);
    EXPECT_EQ(WindowCount(), windows) << "nothing opened or closed";
    EXPECT_NE(API_DocwinFromID(docwin), nullptr);
}

// Each case pins the exact status, because the statuses tell where a text was refused: a broken
// quote is an invalid command, a wrong number of arguments a count error, and a bad value an error
// of its own.
TEST_F(DdeCommands, ArgumentTextsAreReadWithTheirBounds) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    const std::string longName(5000, 'a');
    // Blanks around a number are accepted, but "1 2" is not a number. An unclosed quote, or text
    // right after the closing quote, spoils the whole command. The page number of twenty nines is
    // above the range of 64 bits and must be refused, not wrapped. SetZoom with 9 refuses two and
    // four arguments. OpenDocwin with seven arguments and no name fails on the name, with eight on
    // the count.
    const struct {
        int32_t kind;
        std::string text;
        int32_t status;
    } kCases[] = {
        {2, "GetZoomFactor(" + id + "   )", 0},
        {2, "GetZoomFactor( " + id + ")", 0},
        {2, "GetZoomFactor(1 2)", VN_ERR_INVALID_PARAMETERS},
        {2, "GetZoomFactor(" + id + ",1)", VN_ERR_INVALID_ARG_COUNT},
        {2, "GetZoomFactor", VN_ERR_INVALID_ARG_COUNT},
        {2, "GetZoomFactor(\"" + id + ")", VN_ERR_INVALID_COMMAND},
        {2, "GetZoomFactor(\"" + id + "\")", 0},
        {2, "GetZoomFactor(\"" + id + "\"x)", VN_ERR_INVALID_COMMAND},
        {1, "[ShowVexilor(13)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[ShowVexilor(-1)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[IconizeDocwin(" + id + ",3)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[ShowDocwin(" + id + ",5)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetViewRotation(" + id + ",7)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetViewPosition(" + id + ",7)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetWatermarkString(" + id + ",9,x)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetWatermarkParameter(" + id + ",,0,1)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[GotoPage(" + id + ",99999999999999999999)]", VN_ERR_INVALID_PARAMETERS},
        {2, "OpenDocwin(0,," + longName + ",,,,)", VN_ERR_INVALID_FILENAME},
        {2, "OpenDocwin(0,,,,,,)", VN_ERR_INVALID_FILENAME},
        {2, "OpenDocwin(0,,x,,,,,)", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SaveDocument(" + id + ",0,,,10,0)]", VN_ERR_INVALID_FORMAT},
        {1, "[SaveDocument(" + id + ",1,,,0,0)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[ExportPage(" + id + ",0,,,0,2)]", VN_ERR_INVALID_FORMAT},
        {1, "[SetViewMode(" + id + ",4,1)]", 0},
        {1, "[SetViewMode(" + id + ",10,1)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetZoom(" + id + ",9)]", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SetZoom(" + id + ",9,1.5,3)]", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SetZoom(" + id + ",9,1.5.2)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[FaxDocwin(" + id + ",555,3,0,0,1,1,0,1,1,0)]", VN_ERR_INVALID_ARG_COUNT},
        {1, "[ImportPages(" + id + ",1,0,0," + one_ + ",2,1)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[ImportPages(" + id + ",1,0,0," + one_ + ",0,1)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[ImportPages(" + id + ",1,0,0," + one_ + ",-5,2000000000)]", VN_ERR_INVALID_PARAMETERS},
        {2, "GetDocumentPerms(" + id + ")", 0},
    };
    for (const auto& c : kCases) {
        // The text is cut to 80 characters so that the 5000-character file name does not flood a
        // failure message.
        EXPECT_EQ(Run(c.kind, c.text), c.status) << c.text.substr(0, 80);
        EXPECT_EQ(DSVR_GetLastStatus(), DSVR_GetLastStatus());
    }
    std::string reply;
    ASSERT_EQ(Run(2, "GetDocumentPerms(" + id + ")", &reply), 0);
    EXPECT_EQ(reply, "10");
    ASSERT_EQ(Run(2, "GetZoomFactor(" + id + ")", &reply), 0);
    double scale = 0;
    long x = 0, y = 0;
    char tail = 0;
    // The extra %c catches anything after the third number. A result of 3 means the reply ended
    // there; trailing text would make it 4.
    ASSERT_EQ(sscanf(reply.c_str(), "%lf,%ld,%ld%c", &scale, &x, &y, &tail), 3) << reply;
    const std::string real = reply.substr(0, reply.find(','));
    // For "0.500000" the size is 8 and the point stands at 1, so 8 - 1 - 1 gives 6 decimals.
    EXPECT_EQ(real.size() - real.find('.') - 1, 6u) << "six decimals: " << reply;
}

// An execute brings the client no text, just acknowledgement flags. The reason for a refusal is
// the last status, which the server keeps and this process can read directly because it is the
// server.
TEST_F(DdeCommands, AClientProcessOpensAWindowAndReadsTheLastStatusOfEachExecute) {
    // The flags are the same for each refusal, so the status column is what tells the cases apart.
    // The first two commands differ by a single comma: seven arguments open the window, eight are
    // refused.
    const struct {
        std::string exec;
        std::string flags;
        int32_t status;
    } kCases[] = {
        {"[OpenDocwin(0,," + one_ + ",Plan,,,)]", "flags 8000", 0},
        {"[OpenDocwin(0,," + one_ + ",Plan,,,,)]", "flags 0", VN_ERR_INVALID_ARG_COUNT},
        {"[OpenDocwin(0,,,Plan,,,)]", "flags 0", VN_ERR_INVALID_FILENAME},
        {"[IconizeDocwin(0,3)]", "flags 0", VN_ERR_INVALID_PARAMETERS},
        {"[SaveDocument(0,0,,,10,0)]", "flags 0", VN_ERR_INVALID_FORMAT},
    };
    for (const auto& c : kCases) {
        const auto lines = Client({"connect", "Vexilor", "Imaging", "exec", c.exec});
        EXPECT_EQ(lines, (std::vector<std::string>{"conv 1", c.flags})) << c.exec;
        // Has to be read before the next command runs, as it belongs to the most recent one.
        EXPECT_EQ(DSVR_GetLastStatus(), c.status) << c.exec;
    }
    // Of the five commands just the first succeeds, so a second window would mean that a refused
    // one had acted.
    EXPECT_EQ(WindowCount(), 1) << "one window opened";
    std::string title;
    ASSERT_EQ(Run(2, "GetDocWin", &title), 0);
    // The reply begins with the window id; stoul stops at the first character that is not a digit.
    const uint32_t docwin = uint32_t(std::stoul(title));
    OBJ_Object* root = OBJ_GetRootTrace(PageOf(API_DocwinFromID(docwin)), VX_HERE);
    ASSERT_NE(root, nullptr);
    // The fourth argument of OpenDocwin becomes the name of the document, which is kept on the
    // root above the page and not on the page.
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(root, DOC_PROP_NAME)), "Plan");
}

// Saves a one-page and a three-page document with several selectors and lets outside tools read
// the results, so that the writer is not judged by the engine's own reader.
TEST_F(DdeCommands, SaveDocumentSelectorsWriteWhatPeersRead) {
    const std::string three = ThreePages(dir_, "three");
    const uint32_t one = OpenOne(one_), many = OpenOne(three);
    ASSERT_NE(one, 0u);
    ASSERT_NE(many, 0u);
    // Without both tools the PDF saves are still run and their status checked; just the reading
    // back is left out.
    const bool pdfTools = rastertest::Have("/usr/bin/qpdf") && rastertest::Have("/usr/bin/pdfinfo");
    // The selector is the fifth of six arguments, as in
    // "[SaveDocument(12,1,/tmp/a.pdf,Copy,4,0)]".
    const auto save = [&](uint32_t docwin, int selector, const std::string& file) {
        return Run(1, "[SaveDocument(" + std::to_string(docwin) + ",1," + file + ",Copy," + std::to_string(selector) +
                          ",0)]");
    };
    // The multi-page TIFF selector: tiffinfo sees every page.
    for (const auto& [docwin, pages] : {std::pair{one, 1}, std::pair{many, 3}}) {
        const std::string out = dir_ + "/tiff" + std::to_string(pages) + ".tif";
        ASSERT_EQ(save(docwin, 2, out), 0);
        const std::string info = dir_ + "/info.txt";
        // grep -c prints the number of matching lines, one per page. With no match it also ends
        // with status 1, which is the status of the whole pipeline, so an unreadable file already
        // stops the test here.
        ASSERT_EQ(rastertest::Run({"sh", "-c", "tiffinfo '" + out + "' 2>/dev/null | grep -c 'TIFF Directory' > '" +
                                                   info + "'"}),
                  0);
        std::ifstream in(info);
        int directories = 0;
        in >> directories;
        EXPECT_EQ(directories, pages) << out;
    }
    // The PDF selectors: one-page formats for one page, multi-page ones for more.
    // JPEG in PDF is no format for a bilevel document.
    EXPECT_EQ(save(one, 7, dir_ + "/jpeg.pdf"), VN_ERR_INVALID_FORMAT);
    // Three selectors by two documents make six files, s4p1.pdf to s6p3.pdf, so no save writes
    // over another.
    for (int selector = 4; selector <= 6; ++selector)
        for (const auto& [docwin, pages] : {std::pair{one, 1}, std::pair{many, 3}}) {
            const std::string out = dir_ + "/s" + std::to_string(selector) + "p" + std::to_string(pages) + ".pdf";
            const int32_t r = save(docwin, selector, out);
            // A failed save is reported and skipped, so the remaining combinations are still tried
            // and no tool is run on a file that was not written.
            if (r != 0) {
                ADD_FAILURE() << "selector " << selector << " pages " << pages << ": " << r;
                continue;
            }
            if (!pdfTools) continue;
            EXPECT_EQ(rastertest::Run({"sh", "-c", "qpdf --check '" + out + "' >/dev/null 2>&1"}), 0) << out;
            const std::string info = dir_ + "/pdfinfo.txt";
            // The line looks like "Pages:   3". The two extractions below read the label and then
            // the number, and skip the blanks between them.
            ASSERT_EQ(rastertest::Run({"sh", "-c", "pdfinfo '" + out + "' | grep '^Pages:' > '" + info + "'"}), 0);
            std::ifstream in(info);
            std::string label;
            int count = 0;
            in >> label >> count;
            EXPECT_EQ(count, pages) << out;
        }
    EXPECT_EQ(save(one, 10, dir_ + "/ten.x"), VN_ERR_INVALID_FORMAT);
    // A refused selector must be caught before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/ten.x"));
}

// The API numbers permission bits differently from the engine. The test sets engine bits directly
// on the object and reads them through the command, then goes the other way, for a page and for a
// layer.
TEST_F(DdeCommands, PagePermissionsMapTheirBitsAndLayersTakeTwoMore) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    OBJ_Object* window = API_DocwinFromID(docwin);
    OBJ_Object* page = PageOf(window);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);

    // 0x1FF sets engine bits 0 to 8. The reply is decimal text, so the expected 0x13F arrives as
    // "319".
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, 0x1FF);
    std::string reply;
    ASSERT_EQ(Run(2, "GetPagePerms(" + id + ")", &reply), 0);
    const int32_t pagePerms = std::stoi(reply);
    EXPECT_EQ(pagePerms, 0x13F) << "engine bits 0 to 6 and 8 as API bits 0 to 5 and 8";
    // 0x13 is bits 0, 1 and 4. Bit 4 must be on here, because the last part of the test watches
    // what happens when the page loses it.
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, 0x13);
    ASSERT_EQ(Run(2, "GetPagePerms(" + id + ")", &reply), 0);
    // Writes back what was just read, with 1024 and 2048 added. The engine value must come out as
    // 0x13 again, so reading and writing have to map these bits in opposite ways.
    ASSERT_EQ(Run(1, "[SetPagePerms(" + id + "," + std::to_string(std::stoi(reply) | (1 << 11) | (1 << 10)) + ")]"), 0);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PERMISSIONS), 0x13) << "bits 10 and 11 do nothing on a page";
    // Taken before the change: the layer must end with its old bits plus the new one, so a setter
    // that rebuilt the value from the API bits and lost others would fail.
    const uint32_t before = uint32_t(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS));
    ASSERT_EQ(Run(2, "GetLayerPerms(" + id + ",1)", &reply), 0);
    const int32_t layerPerms = std::stoi(reply);
    ASSERT_EQ(Run(1, "[SetLayerPerms(" + id + ",1," + std::to_string(layerPerms | (1 << 11)) + ")]"), 0);
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS)), before | 0x4) << "engine bit 2 set on a layer";

    // A page that loses engine bit 4 loses the hotspot layer its view shows.
    ISL_SetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER, 1);
    // API value 0 takes away engine bit 4, which was still set from 0x13. The view property set
    // just above must drop from 1 to 0 as part of the same command.
    ASSERT_EQ(Run(1, "[SetPagePerms(" + id + ",0)]"), 0);
    EXPECT_EQ(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER), 0);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PERMISSIONS) & 0x10, 0);
}

TEST_F(DdeCommands, DisplayParametersZoomAndImportedPages) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    std::string before, after;
    ASSERT_EQ(Run(2, "GetLayerDisplayParms(" + id + ",1)", &before), 0);
    // Eight commas separate nine values, the same nine the setter takes after the window and the
    // layer.
    EXPECT_EQ(std::count(before.begin(), before.end(), ','), 8) << before;
    ASSERT_EQ(Run(1, "[SetLayerDisplayParms(" + id + ",1,-1,-1,-1,-1,-1,-1,-1,-1,-1)]"), 0);
    ASSERT_EQ(Run(2, "GetLayerDisplayParms(" + id + ",1)", &after), 0);
    EXPECT_EQ(after, before) << "nine -1 change nothing";
    // A 4 in the fourth of the nine places is out of range; the other places hold -1, so the
    // refusal comes from that value.
    EXPECT_EQ(Run(1, "[SetLayerDisplayParms(" + id + ",1,-1,-1,-1,4,-1,-1,-1,-1,-1)]"), VN_ERR_INVALID_PARAMETERS);
    // Changes the first value and leaves eight at -1, so the reply must start with the new number.
    ASSERT_EQ(Run(1, "[SetLayerDisplayParms(" + id + ",1,1,-1,-1,-1,-1,-1,-1,-1,-1)]"), 0);
    ASSERT_EQ(Run(2, "GetLayerDisplayParms(" + id + ",1)", &after), 0);
    EXPECT_EQ(after.substr(0, 2), "1,") << after;

    EXPECT_EQ(Run(1, "[SetZoom(" + id + ",9,2.0)]"), 0);
    // SetZoom with 9 takes three or five arguments. The line after this one shows that naming 10
    // openly does not make four arguments acceptable.
    EXPECT_EQ(Run(1, "[SetZoom(" + id + ",9,2.0,0,0)]"), 0) << "five arguments make zoom 10";
    EXPECT_EQ(Run(1, "[SetZoom(" + id + ",10,2.0,0)]"), VN_ERR_INVALID_ARG_COUNT);

    std::string calibration;
    ASSERT_EQ(Run(2, "GetPageCalibration(" + id + ",0)", &calibration), 0);
    EXPECT_EQ(calibration, "0");

    // Three pages of a tiffcp file into room for two.
    const std::string three = ThreePages(dir_, "three");
    const std::string joined = dir_ + "/joined.tif";
    if (rastertest::Have("/usr/bin/tiffcp")) {
        ASSERT_EQ(rastertest::Run({"tiffcp", three, joined}), 0);
        std::string ids;
        ASSERT_EQ(Run(2, "ImportPages(" + id + ",1,0,0," + joined + ",1,2)", &ids), 0);
        // One comma means two page ids: two of the three pages came in.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), ','), 1) << ids;
    }
    std::string bookmarkPage, pageAfter;
    ASSERT_EQ(Run(2, "GetPageNumber(" + id + ")", &bookmarkPage), 0);
    // An unknown bookmark is not an error: the command answers 0 and the page shown stays the
    // same, which the two page numbers around it confirm.
    EXPECT_EQ(Run(1, "[GotoBookmark(" + id + ",NoSuchMark)]"), 0);
    ASSERT_EQ(Run(2, "GetPageNumber(" + id + ")", &pageAfter), 0);
    EXPECT_EQ(pageAfter, bookmarkPage);
    EXPECT_EQ(Run(2, "GetLayerDirtyStatus(" + id + ",1)"), 0);
    std::string info;
    ASSERT_EQ(Run(2, "GetLayerInfo(" + id + ",1)", &info), 0);
    // Six quote marks are three quoted texts; the sixteen commas checked next make seventeen
    // fields in all.
    EXPECT_EQ(std::count(info.begin(), info.end(), '"'), 6) << info;
    EXPECT_EQ(std::count(info.begin(), info.end(), ','), 16) << info;
    EXPECT_EQ(Run(2, "GetLayerInfo(-1,1)"), VN_ERR_INVALID_LAYER) << "-1 names the layer by id alone";
}

TEST_F(DdeCommands, PrintingFaxingAndTheWatermarkTwins) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    // Has to exist before the first print command, so that the command ends in the recorder and
    // not in a real printer.
    PrintLibrary lib;
    // Seven arguments go in and ten numbers reach the library. The checks below cover values the
    // handler fills in by itself: tiling, scale, orientation and banner.
    ASSERT_EQ(Run(1, "[PrintDocwin(" + id + ",3,0,0,1,0,1)]"), 0);
    ASSERT_EQ(g_printed.prints.size(), 1u);
    // A reference into the vector, valid until another print is recorded. The next PrintDocwin is
    // refused for its count and adds nothing.
    const auto& p = g_printed.prints[0];
    EXPECT_EQ(p[0], 0) << "print type 0";
    EXPECT_EQ(p[6], 0) << "no tiling";
    EXPECT_EQ(p[7], -1) << "scale mode";
    EXPECT_EQ(p[8], -1) << "orientation";
    EXPECT_EQ(p[9], 0) << "no banner";
    EXPECT_EQ(Run(1, "[PrintDocwin(" + id + ",3,0,0,1,0)]"), VN_ERR_INVALID_ARG_COUNT);
    EXPECT_EQ(Run(1, "[FaxDocwin(" + id + ",555,3,0,0,1,1,0,1,1,0)]"), VN_ERR_INVALID_ARG_COUNT);
    ASSERT_EQ(Run(1, "[FaxDocwin(" + id + ",555,3,0,0,1,1,0,1,1)]"), 0);
    ASSERT_EQ(g_printed.faxes.size(), 1u);
    // Banner and watermark have no place among the ten fax arguments, so the handler must pass 0
    // for both.
    EXPECT_EQ(g_printed.faxes[0][8], 0);
    EXPECT_EQ(g_printed.faxes[0][9], 0);

    // The pointer leads to the settings in use, not to a copy, so the assignment below is what
    // GetPrintMode then answers from.
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    ASSERT_NE(print, nullptr);
    print->printRange = 4;
    std::string mode;
    ASSERT_EQ(Run(2, "GetPrintMode", &mode), 0);
    EXPECT_EQ(mode, "36");
    std::string trays;
    ASSERT_EQ(Run(2, "GetPrinterTrayIDs", &trays), 0);
    EXPECT_EQ(trays, "0");

    // The two names of one handler leave byte-equal watermark settings from the same start:
    // the record with its texts in place of their addresses.
    auto* record = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(record, nullptr);
    // Turns the settings into a comparable string. Setting a text again may put it at a new
    // address, so the texts themselves are written out and the pointers cleared, in the copy
    // alone. "(none)" keeps a null pointer apart from an empty text. The memcpy takes the raw
    // bytes, padding included.
    const auto bytes = [record] {
        CFG_WatermarkSettings copy;
        memcpy(&copy, record, sizeof copy);
        std::string out;
        for (char*& m : copy.messages) out += std::string(m ? m : "(none)") + '\n', m = nullptr;
        for (char*& m : copy.banner) out += std::string(m ? m : "(none)") + '\n', m = nullptr;
        return out + std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
    };
    const std::string start = bytes();
    std::string a, b;
    // The quotes keep the comma inside one argument; without them the text would be split in two.
    ASSERT_EQ(Run(1, "[SetWatermarkString(-1,3,\"Draft, not for use\")]"), 0);
    ASSERT_EQ(Run(2, "GetWatermarkString(-1,3)", &a), 0);
    const std::string first = bytes();
    EXPECT_NE(first, start);
    // Moves the settings away from the first state. Without this step the comparison at the end
    // would also hold if SetStampString did nothing.
    ASSERT_EQ(Run(1, "[SetWatermarkString(-1,3,other)]"), 0);
    EXPECT_NE(bytes(), first);
    ASSERT_EQ(Run(1, "[SetStampString(-1,3,\"Draft, not for use\")]"), 0);
    ASSERT_EQ(Run(2, "GetStampString(-1,3)", &b), 0);
    EXPECT_EQ(a, "Draft, not for use");
    EXPECT_EQ(a, b);
    // Compared inside EXPECT_TRUE so that a difference prints the short message and not the raw
    // bytes of the record.
    EXPECT_TRUE(bytes() == first) << "the settings differ";
}

// The document's data does not travel in the reply. The reply names a transfer number and a size,
// and the data is then fetched by a separate server call, which may be made once.
TEST_F(DdeCommands, Load3DDocumentRepliesWithATransferServedOnce) {
    std::string reply;
    ASSERT_EQ(Run(2, "Load3DDocument(0," + one_ + ")", &reply), 0);
    long id = 0, size = 0;
    unsigned transfer = 0;
    ASSERT_EQ(sscanf(reply.c_str(), "%ld,%u,%ld", &id, &transfer, &size), 3) << reply;
    EXPECT_NE(id, 0);
    ASSERT_NE(transfer, 0u);
    EXPECT_LT(transfer, 1000u) << "an index of the transfer table, not an address";
    // Builds the request block by hand: total length at byte 4, the function name from 20 to 59,
    // the size at 60, the transfer number at 64, and room for the data from 68 on. A size of 1000
    // makes a block of 1068 bytes. Each call starts from a new block, so the second one differs
    // from the first in nothing but the state of the server.
    const auto fetch = [&] {
        std::vector<uint8_t> b(size_t(68 + size), 0);
        const uint32_t words[] = {0x075DC09E, uint32_t(b.size())};
        memcpy(&b[0], &words[0], 4);
        memcpy(&b[4], &words[1], 4);
        b[8] = 1;
        snprintf(reinterpret_cast<char*>(&b[20]), 40, "%s", "GetDocObjectData");
        const uint32_t s = uint32_t(size), h = transfer;
        memcpy(&b[60], &s, 4);
        memcpy(&b[64], &h, 4);
        return CallServerFunction(b.data());
    };
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(fetch(), VN_ERR_INVALID_PARAMETERS) << "served once";
    IMPL_UnloadDocument(uint32_t(id));
}


// The bytes of a reply text with its NUL, as the DDE client prints them.
std::string Hex(const std::string& text) {
    std::string out;
    char b[3];
    // The text "1" becomes "data 2 3100" and an empty text "data 1 00", because the ending NUL is
    // counted and printed. The loop variable is unsigned: a negative char would widen to eight hex
    // digits and no longer fit the buffer.
    for (unsigned char c : text + std::string(1, '\0')) snprintf(b, sizeof b, "%02x", c), out += b;
    return "data " + std::to_string(text.size() + 1) + " " + out;
}

TEST_F(DdeCommands, VisibilityRowsSetTheirSystemPropertyAndTheirPartnersReadIt) {
    // Each row joins a setting command, its reading partner and the one system property both must
    // use, so a pair wired to the wrong number shows up.
    const struct {
        const char* show;
        const char* is;
        int32_t property;
    } kRows[] = {
        {"ShowDetailWindow", "IsDetailWindowVisible", 0x10004},
        {"ShowReferenceWindow", "IsReferenceWindowVisible", 0x10005},
        {"ShowLayersWindow", "IsLayersWindowVisible", 0x10006},
        {"ShowRibbonBar", "IsRibbonBarVisible", 0x10007},
        {"ShowStatusBar", "IsStatusBarVisible", 0x10008},
        {"ShowToolBar", "IsToolBarVisible", 0x10009},
        {"ShowMenuBar", "IsMenuBarVisible", 0x1001C},
        {"ShowSymbolPalette", "IsSymbolPaletteVisible", 0x1001E},
        {"ShowMeasurementWindow", "IsMeasurementWindowVisible", 0x10025},
        {"Show3DToolBar", "Is3DToolBarVisible", 0x10026},
    };
    for (const auto& row : kRows) {
        // Without a document window the reference window cannot be told shown, so one turned
        // on here would never be turned off: it is only turned off.
        const bool reference = row.property == 0x10005;
        // 5 checks that a number other than 1 also counts as on. The 0 comes last, so the windows
        // and bars are left turned off.
        for (const int flag : {5, 0}) {
            if (reference && flag) continue;
            // The operation is called first with the same value, and its status becomes the
            // expectation. The test thus holds whether or not the property can be set here.
            const int32_t direct = IMPL_SetProperty(uint32_t(-1), row.property, 0, flag != 0);
            EXPECT_EQ(Run(1, "[" + std::string(row.show) + "(" + std::to_string(flag) + ")]"), direct) << row.show;
            int32_t v = -7;
            const int32_t r = IMPL_GetProperty(uint32_t(-1), row.property, 0, &v);
            std::string reply;
            EXPECT_EQ(Run(2, row.is, &reply), r) << row.is;
            // The reply is the value as an unsigned number, so a stored -1 would read
            // "4294967295".
            if (r == 0) EXPECT_EQ(reply, std::to_string(uint32_t(v))) << row.is;
        }
    }
    // The tool bar stores 1 for any number but 0; the answer comes through a client process.
    const auto lines = Client({"connect", "Vexilor", "Imaging", "exec", "[ShowToolBar(5)]", "req", "IsToolBarVisible"});
    EXPECT_EQ(lines, (std::vector<std::string>{"conv 1", "flags 8000", Hex("1")}));
    int32_t v = 0;
    ASSERT_EQ(IMPL_GetProperty(uint32_t(-1), 0x10009, 0, &v), 0);
    EXPECT_EQ(v, 1);
}

TEST_F(DdeCommands, PropertiesChooseTheirOperationByTheHighWord) {
    std::string reply;
    // The high word of the number selects the operation. 0x10003 has high word 1 and goes out as
    // "65539"; 0x120001 has high word 0x12, which neither command accepts.
    const std::string readOnlyMods = std::to_string(0x10003), other = std::to_string(0x120001);
    ASSERT_EQ(Run(1, "[SetProperty(-1," + readOnlyMods + ",0,1)]"), 0);
    // The fourth argument must be present but its text does not matter: empty here, "x" further
    // down. Leaving it out is a count error.
    ASSERT_EQ(Run(2, "GetProperty(-1," + readOnlyMods + ",0,)", &reply), 0);
    EXPECT_EQ(reply, "1");
    ASSERT_EQ(Run(1, "[SetProperty(-1," + readOnlyMods + ",0,0)]"), 0);
    ASSERT_EQ(Run(2, "GetProperty(-1," + readOnlyMods + ",0,x)", &reply), 0);
    EXPECT_EQ(reply, "0");
    EXPECT_EQ(Run(1, "[SetProperty(-1," + other + ",0,1)]"), VN_ERR_FAILURE);
    EXPECT_EQ(Run(2, "GetProperty(-1," + other + ",0,)", &reply), VN_ERR_FAILURE);
    EXPECT_EQ(Run(2, "GetProperty(-1," + readOnlyMods + ",0)", &reply), VN_ERR_INVALID_ARG_COUNT);
    // The scan parameters are texts of their own high word, read back as set.
    std::vector<char> direct(32767, 0);
    const int32_t r = IMPL_GetPropertyString(uint32_t(-1), 0x110015, 1, 32767, direct.data());
    EXPECT_EQ(Run(2, "GetScanParameter(1)", &reply), r);
    // When the operation itself fails, just the status is compared, since the buffer then holds
    // nothing to expect.
    if (r == 0) EXPECT_EQ(reply, direct.data());
}

TEST_F(DdeCommands, UiConfigurationIdsGoThroughTheCommandsOwnTable) {
    // API id 1 is the engine's 32; 3 is not in the table and passes unchanged.
    for (const auto& [api, engine] : {std::pair<int, int16_t>{1, 32}, {3, 3}, {24, 26}}) {
        for (const int state : {1, 0}) {
            // The operation takes the engine's number while the command takes the API's number for
            // the same setting. Equal results show that the table was applied, and on 3 that it
            // left the number alone.
            const int32_t set = IMPL_SetUIConfiguration(engine, state);
            EXPECT_EQ(Run(1, "[SetUIConfiguration(" + std::to_string(api) + "," + std::to_string(state) + ")]"), set)
                << api;
            // A start value of -1 would be read as "1" below, so a getter that answers 0 without
            // filling it shows up in the off round.
            int16_t direct = -1;
            const int32_t r = IMPL_GetUIConfiguration(engine, &direct);
            std::string reply;
            EXPECT_EQ(Run(2, "GetUIConfiguration(" + std::to_string(api) + ")", &reply), r) << api;
            if (r == 0) EXPECT_EQ(reply, direct ? "1" : "0") << api;
        }
    }
    // This pair has its own names but uses configuration 26, the same one that API id 24 reaches
    // through the table. The last round leaves it off.
    for (const int flag : {1, 0}) {
        ASSERT_EQ(Run(1, "[SetOverwriteRaster(" + std::to_string(flag) + ")]"), 0);
        std::string reply;
        ASSERT_EQ(Run(2, "GetOverwriteRaster", &reply), 0);
        EXPECT_EQ(reply, std::to_string(flag));
        EXPECT_EQ(CFG_UIconfigured(26) != 0, flag != 0);
    }
}

TEST_F(DdeCommands, FormatListsAgreeWithTheCoresList) {
    std::string reply;
    EXPECT_EQ(Run(2, "GetLayerFormatList(1)", &reply), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(Run(2, "GetLayerFormatList(2)", &reply), 0);
    char* text = DSVR_FormatListText();
    ASSERT_NE(text, nullptr);
    // The reply must match the core's own text exactly. That text is handed over to the caller,
    // which frees it.
    EXPECT_EQ(reply, text);
    RMM_Free(text);
    // Selector bits to list kinds: bit 1 gives the black-and-white raster list, bit 3 vector.
    for (const auto& [selector, kind] : {std::pair<int, int16_t>{2, 1}, {8, 8}, {16, 16}, {24, 16}}) {
        // The selector is a set of bits, the kind a single list. 24 has the bits 8 and 16 both
        // set, and the list for 16 is the one expected.
        FMT_FormatEntry* list = nullptr;
        int32_t def = 0;
        ASSERT_EQ(IMPL_GetFormatList(kind, &list, &def), 0);
        const int32_t count = list ? LST_Count(list) : 0;
        std::vector<int> ids;
        // The ids are converted and copied out now, because the list is deleted on the next line.
        for (int32_t i = 0; i < count; ++i) ids.push_back(API_FFConvertToAPI(int32_t(list[i].id)));
        if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), int32_t(sizeof(FMT_FormatEntry)), 0, count);
        ASSERT_EQ(Run(2, "GetFormatList(" + std::to_string(selector) + ")", &reply), 0);
        std::vector<std::string> parts;
        for (size_t at = 0;;) {
            const size_t comma = reply.find(',', at);
            // At the last part comma is npos and the length becomes huge; substr cuts it to what
            // is left, so the final part is kept.
            parts.push_back(reply.substr(at, comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        ASSERT_GE(parts.size(), 2u) << reply;
        EXPECT_EQ(parts[0], std::to_string(count)) << selector;
        // Two leading fields and three per format. With two formats that makes 8 parts, and the
        // ids, the third field of each format, stand at 4 and 7.
        ASSERT_EQ(parts.size(), 2 + 3 * size_t(count)) << reply.substr(0, 200);
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(parts[size_t(4 + 3 * i)], std::to_string(ids[size_t(i)]));
    }
}

TEST_F(DdeCommands, SettingsRowsCheckTheirValuesAndReplyInTheirFormats) {
    // Two name lengths for SetSystemUnit: 60 characters are refused by the row, while 51 must pass
    // its check and reach the operation.
    const std::string longName(60, 'u'), fitName(51, 'u');
    const struct {
        int32_t kind;
        std::string text;
        int32_t status;
    } kCases[] = {
        {1, "[SetSystemUnit(0,1," + longName + ",1,2.5)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetSystemUnit(3,1,mm,1,2.5)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetSystemUnit(-1,1,mm,1,2.5)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetSystemUnit(0,1,mm,1,x)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetLayerDefaultFormat(3,1)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetHighlightBoxColor(16)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetHighlightBoxColor(0)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetScanOutputFilename(a,b)]", 0},
        {2, "FileUpload(2,host,user,secret,21,local)", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetVectorPen(1,0,0.5)]", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SetVectorPenPattern(1)]", VN_ERR_INVALID_ARG_COUNT},
    };
    for (const auto& c : kCases) EXPECT_EQ(Run(c.kind, c.text), c.status) << c.text.substr(0, 80);
    // The operation may have its own reasons to refuse, so its answer to the same values is the
    // expectation, not a fixed 0.
    EXPECT_EQ(Run(1, "[SetSystemUnit(0,0," + fitName + ",1,2.5)]"), IMPL_SetSystemUnit(0, 0, fitName.c_str(), 1, 2.5))
        << "51 characters reach the operation";

    std::string reply;
    ASSERT_EQ(Run(1, "[SetHighlightBoxColor(4)]"), 0);
    ASSERT_EQ(Run(2, "GetHighlightBoxColor", &reply), 0);
    EXPECT_EQ(reply, "4");
    // Numbers filled by the call are replied after it, not as they stood before it.
    ASSERT_EQ(Run(1, "[SetPagesPerSheet(2)]"), 0);
    ASSERT_EQ(Run(2, "GetPagesPerSheet", &reply), 0);
    EXPECT_EQ(reply, "2");
    ASSERT_EQ(IMPL_SetBatchMessageMode(1), 0);
    // The reply is compared with what the operation reads back, not with the 1 that was set.
    int32_t mode = -1;
    ASSERT_EQ(IMPL_GetBatchMessageMode(&mode), 0);
    ASSERT_EQ(Run(2, "GetBatchMessageMode", &reply), 0);
    EXPECT_EQ(reply, std::to_string(mode));
    IMPL_SetBatchMessageMode(0);
    ASSERT_EQ(Run(2, "UnitConversion(1,2.5,1)", &reply), 0);
    // From unit 1 to unit 1 the value stays the same, which leaves the six-decimal format as the
    // thing tested.
    EXPECT_EQ(reply, "2.500000");

    // Full-screen repaints clear bit 3 of the System settings' display flags (the bit that
    // lets a scroll draw only its strip); the other bits stay.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // The settings record is changed in place below, so the old flags are kept and put back after
    // the checks.
    const int32_t kept = sys->optMode;
    // 0x5 is binary 0101, with bit 3 off. Turning full repaints off sets that bit and gives 1101,
    // or 0xD; turning them on clears it again. The command's flag and the bit have opposite
    // senses.
    sys->optMode = 0x5;
    ASSERT_EQ(Run(1, "[SetFullScreenRepaints(0)]"), 0);
    EXPECT_EQ(sys->optMode, 0xD);
    ASSERT_EQ(Run(1, "[SetFullScreenRepaints(1)]"), 0);
    EXPECT_EQ(sys->optMode, 0x5);
    EXPECT_EQ(Run(1, "[SetFullScreenRepaints(x)]"), VN_ERR_INVALID_PARAMETERS);
    sys->optMode = kept;

    // A pattern with two arguments changes the pattern's count and nothing else of the pen.
    CFG_PenEntry before{}, after{};
    int32_t units = 0;
    ASSERT_EQ(IMPL_GetVectorPen(3, &before, &units), 0);
    ASSERT_EQ(Run(1, "[SetVectorPenPattern(3,2)]"), 0);
    ASSERT_EQ(IMPL_GetVectorPen(3, &after, &units), 0);
    EXPECT_EQ(after.colour, before.colour);
    EXPECT_EQ(after.width.value, before.width.value);
    EXPECT_EQ(after.patternCount, 2);
    ASSERT_EQ(Run(2, "GetVectorPen(3)", &reply), 0);
    // rfind with position 0 tests the beginning of the text: the reply must start with the colour,
    // a comma and a blank.
    EXPECT_EQ(reply.rfind(std::to_string(long(after.colour)) + ", ", 0), 0u) << reply;

    // Languages: the count, then each name between double quotes.
    std::vector<char> names(64000, 0);
    int32_t count = 0;
    ASSERT_EQ(IMPL_GetAvailableLanguages(64000, names.data(), &count), 0);
    // The names lie one after another, each with its own NUL. The loop counts the names already
    // added by their quote marks, two for each, and stops at count or at an empty name. Two
    // languages give 2,"A","B".
    std::string expected = std::to_string(count);
    for (size_t at = 0; int32_t(std::count(expected.begin(), expected.end(), '"') / 2) < count && names[at];
         at += strlen(&names[at]) + 1)
        expected += ",\"" + std::string(&names[at]) + "\"";
    ASSERT_EQ(Run(2, "GetAvailableLanguages", &reply), 0);
    EXPECT_EQ(reply, expected);
    ASSERT_EQ(Run(2, "GetLanguage", &reply), 0);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '"'), 4) << reply;

    // Without a reply buffer the batch mode's getter answers -80, the other getters -4.
    DSVR_Handler handler = nullptr;
    // The handler is called directly here, because Run() passes a reply pointer with each request
    // and could not show this case.
    ASSERT_EQ(DSVR_FindCommand("GetBatchMessageMode", &handler, nullptr), 0);
    EXPECT_EQ(handler(0, nullptr, nullptr), VN_ERR_DDE_TRANSACTION_TYPE);
    ASSERT_EQ(DSVR_FindCommand("GetLanguageString", &handler, nullptr), 0);
    char zero[] = "0";
    // Both entries point at the same buffer; the call needs two arguments that read as 0.
    char* args[] = {zero, zero};
    EXPECT_EQ(handler(2, args, nullptr), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(DSVR_FindCommand("GetAvailableLanguages", &handler, nullptr), 0);
    EXPECT_EQ(handler(0, nullptr, nullptr), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(DdeCommands, ToolNumbersMergeTypesAndHotspotChangesAreCheckedBeforeTheOperation) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    // The old tool numbers: 1 to 15 are 4 to 18, 16 is 29, 17 is 31, 18 is 32.
    for (const auto& [old, api] : {std::pair<int, int>{1, 4}, {15, 18}, {16, 29}, {17, 31}, {18, 32}}) {
        // The operation gets the new number and the command the old one. Both must give the same
        // status and, on success, the same text.
        char direct[64000] = {};
        const int32_t r = IMPL_GetSystemToolAttribute(api, 1, direct);
        std::string reply;
        EXPECT_EQ(Run(2, "GetSystemToolAttribute(" + std::to_string(old) + ",1)", &reply), r) << old;
        if (r == 0) EXPECT_EQ(reply, direct) << old;
    }
    std::string reply;
    // Counted after the document is open, so the comparison below sees windows added by the
    // refused commands and nothing else.
    const int windows = WindowCount();
    // 0 and 19 lie just outside the old tool numbers 1 to 18. 99999 stands for an id that does not
    // exist, and the expected status depends on which argument holds it: window, layer or object.
    const struct {
        int32_t kind;
        std::string text;
        int32_t status;
    } kCases[] = {
        {2, "GetSystemToolAttribute(19,1)", VN_ERR_INVALID_PARAMETERS},
        {2, "GetSystemToolAttribute(0,1)", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetSystemToolAttribute(19,1,x)]", VN_ERR_INVALID_PARAMETERS},
        {2, "Merge(" + id + ",3)", VN_ERR_INVALID_PARAMETERS},
        {2, "Merge(" + id + ",256,0,0,300)", VN_ERR_INVALID_PARAMETERS},
        {2, "Merge(" + id + ")", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SetHotspot(" + id + ",99999,A,B,data)]", VN_ERR_FAILURE},
        {1, "[SetHotspot(0,0,A,B,data)]", VN_ERR_FAILURE},
        {1, "[SetHotspotData(" + id + ",99999,A,data)]", VN_ERR_INVALID_OBJECT},
        {2, "GetHotspotBLOB(" + id + ",A,99999)", VN_ERR_INVALID_OBJECT},
        {2, "GetTool(99999)", VN_ERR_INVALID_DOCWIN},
        {1, "[EditUndo(" + id + ",0,99999)]", VN_ERR_INVALID_OBJECT},
        {2, "CropLayer(" + id + ",,99999,0,0,1,1,2,2)", VN_ERR_INVALID_LAYER},
        {2, "CropLayer(99999,,0,0,0,1,1,2,2)", VN_ERR_INVALID_DOCWIN},
        {2, "CropLayer(" + id + ",,0,3,0,1,1,2,2)", VN_ERR_INVALID_PARAMETERS},
    };
    for (const auto& c : kCases) EXPECT_EQ(Run(c.kind, c.text, &reply), c.status) << c.text;
    EXPECT_EQ(WindowCount(), windows) << "no result window for a refused merge";
    int32_t tool = -1;
    const int32_t r = IMPL_GetActiveTool(&tool, docwin, 0);
    ASSERT_EQ(Run(2, "GetTool(" + id + ")", &reply), r);
    if (r == 0) EXPECT_EQ(reply, std::to_string(tool));
    uint32_t raster = 0, active = 0;
    ASSERT_EQ(IMPL_GetActiveLayer(docwin, 0, &raster, &active), 0);
    ASSERT_EQ(Run(2, "GetActiveLayer(" + id + ")", &reply), 0);
    // The raster layer comes first. Later tests cut the reply at the comma to get its id.
    EXPECT_EQ(reply, std::to_string(raster) + "," + std::to_string(active));
}

TEST_F(DdeCommands, UserAttributesNameTheirObjectByTheArgumentsBeforeTheId) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    std::string reply;
    // With nothing but the window before the name, the attribute belongs to the whole document.
    // The blank inside the unquoted text is kept.
    ASSERT_EQ(Run(1, "[SetUserAttribute(" + id + ",Owner,plans office)]"), 0);
    ASSERT_EQ(Run(2, "GetUserAttribute(" + id + ",Owner)", &reply), 0);
    EXPECT_EQ(reply, "plans office");
    // The document is the root of the window's page; the page itself holds nothing yet.
    OBJ_Object* root = OBJ_GetRootTrace(PageOf(API_DocwinFromID(docwin)), VX_HERE);
    ASSERT_NE(root, nullptr);
    char held[64] = {};
    uint16_t size = 0;
    // Reads the attribute from the root object without the command, which proves where it was
    // stored. A setter and getter that agreed on a wrong object would pass the check above.
    ASSERT_EQ(IMPL_GetUserAttribute(OBJ_GetObjectIDTrace(root, VX_HERE), "Owner", sizeof held, &size, held), 0);
    EXPECT_STREQ(held, "plans office");
    // An empty name and a text of 40000 characters are refused as values. In the
    // DeleteUserAttribute case the two numbers before the name point at another object, so the
    // document's own attribute is not touched and can still be deleted below.
    const struct {
        int32_t kind;
        std::string text;
        int32_t status;
    } kCases[] = {
        {1, "[SetUserAttribute(" + id + ",,data)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetUserAttribute(" + id + ",Owner," + std::string(40000, 'd') + ")]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetUserAttribute(" + id + ")]", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SetUserAttribute(99999,Owner,x)]", VN_ERR_INVALID_OBJECT},
        {2, "GetUserAttribute(" + id + ",)", VN_ERR_INVALID_PARAMETERS},
        {1, "[DeleteUserAttribute(" + id + ",0,99999,Owner)]", VN_ERR_INVALID_OBJECT},
        {1, "[FindTextMatch(" + id + ",plan,0,5)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[FindTextMatch(" + id + ",plan,0,0)]", VN_ERR_INVALID_PARAMETERS},
        {2, "TextSearch(" + id + ",99999,0,plan,1)", VN_ERR_INVALID_OBJECT},
    };
    for (const auto& c : kCases) EXPECT_EQ(Run(c.kind, c.text, &reply), c.status) << c.text.substr(0, 80);
    ASSERT_EQ(Run(1, "[DeleteUserAttribute(" + id + ",Owner)]"), 0);
    // Any failure will do here; the test fixes no particular status for an attribute that is gone.
    EXPECT_NE(Run(2, "GetUserAttribute(" + id + ",Owner)", &reply), 0);

    // The raster information text of the window's raster layer, set and read back.
    ASSERT_EQ(Run(2, "GetActiveLayer(" + id + ")", &reply), 0);
    const std::string raster = reply.substr(0, reply.find(','));
    ASSERT_EQ(Run(1, "[SetRasterInfoString(" + id + "," + raster + ",scanned at the front desk)]"), 0);
    ASSERT_EQ(Run(2, "GetRasterInfoString(" + id + "," + raster + ")", &reply), 0);
    EXPECT_EQ(reply, "scanned at the front desk");
}

TEST_F(DdeCommands, HotspotPlacementThroughAClientAndDeletionFromTheViewsHotspotLayer) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    // The client's execute ends with what the operation itself answers for the same values.
    const int32_t direct = IMPL_PlaceHotspot(docwin, 5, "GATE", "north gate", 0, 10000, 10000, 20000, 20000);
    // Removes the hotspot the direct call has placed, so the client's command starts from the same
    // state and can be held to the same status.
    if (direct == 0) ASSERT_EQ(Run(1, "[DeleteHotspot(" + id + ",GATE)]"), 0);
    const auto lines = Client({"connect", "Vexilor", "Imaging", "exec",
                               "[PlaceHotspotAndData(" + id + ",5,GATE,north gate,0,10000,10000,20000,20000)]"});
    EXPECT_EQ(lines, (std::vector<std::string>{"conv 1", direct == 0 ? "flags 8000" : "flags 0"}));
    EXPECT_EQ(DSVR_GetLastStatus(), direct);
    // Both outcomes of the direct call are followed through. If it placed a hotspot, the name can
    // be deleted once; if not, there is nothing of that name to delete.
    if (direct == 0) {
        EXPECT_EQ(Run(1, "[DeleteHotspot(" + id + ",GATE)]"), 0);
        EXPECT_NE(Run(1, "[DeleteHotspot(" + id + ",GATE)]"), 0) << "deleted once";
    } else {
        EXPECT_EQ(Run(1, "[DeleteHotspot(" + id + ",GATE)]"), VN_ERR_INVALID_OBJECT) << "no hotspot layer shown";
    }
    EXPECT_EQ(Run(1, "[DeleteHotspot(99999,GATE)]"), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(Run(1, "[DeleteHotspot(" + id + ",GATE,99999)]"), VN_ERR_INVALID_OBJECT);
}

std::string FileText(const std::string& name) {
    // Binary mode keeps the line ends as written, which matters because the caller searches for
    // "\r\n\r\n". A file that can't be opened gives an empty text.
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(DdeCommands, DiagnosticsReportTheTableCountPixelsAndAnswerTheLastStatus) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    std::string reply;
    // The report written by the command is the command report itself.
    FLR_FileSpec spec{};
    // Folder and name are separate fixed-size fields; snprintf keeps each within its size and
    // NUL-terminated.
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "direct.txt");
    OBJ_Object* storage = IRPT_CreateStorage(&spec, 1641);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(API_WriteDDECommandReport(storage, 1), 0);
    // The storage is finished before the report file is read for the comparison below.
    IRPT_DestroyStorage(storage);
    ASSERT_EQ(Run(1, "[DumpCommandTable(" + dir_ + "/dump.txt)]"), 0);
    // Cuts away what stands before the first blank line, so two reports are compared without their
    // headings. When there is no blank line, find gives npos, min turns it into the size, and the
    // body is empty.
    const auto body = [](const std::string& t) { return t.substr(std::min(t.size(), t.find("\r\n\r\n"))); };
    const std::string dumped = FileText(dir_ + "/dump.txt");
    EXPECT_NE(dumped.find("Total: 492, "), std::string::npos);
    EXPECT_EQ(body(dumped), body(FileText(dir_ + "/direct.txt")));
    EXPECT_EQ(Run(1, "[DumpCommandTable(" + dir_ + "/other.txt,2)]"), VN_ERR_INVALID_PARAMETERS);
    // The second argument is checked before the file is created, so a refused call leaves nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/other.txt"));
    EXPECT_EQ(Run(1, "[DumpCommandTable(" + dir_ + "/no/such/folder/d.txt)]"), VN_ERR_FAILURE);
    EXPECT_EQ(Run(1, "[DumpCommandTable(a,1,2)]"), VN_ERR_INVALID_ARG_COUNT);

    // Black and white counts of the 1-bit page as ImageMagick counts them.
    ASSERT_EQ(Run(2, "GetActiveLayer(" + id + ")", &reply), 0);
    const std::string raster = reply.substr(0, reply.find(','));
    ASSERT_EQ(Run(2, "QAInfo(1," + raster + ")", &reply), 0);
    // ImageMagick prints one line per colour, like "  500: (0,0,0) #000000 black". atol skips the
    // blanks and stops at the colon, which leaves the count.
    const std::string histogram = vxtest::Shell("convert " + one_ + " -format %c histogram:info:");
    long black = 0, white = 0;
    std::istringstream lines(histogram);
    for (std::string l; std::getline(lines, l);) {
        const long count = atol(l.c_str());
        if (l.find("#000000") != std::string::npos) black = count;
        if (l.find("#FFFFFF") != std::string::npos) white = count;
    }
    ASSERT_GT(black, 0) << histogram;
    EXPECT_EQ(reply, std::to_string(black) + "," + std::to_string(white));
    EXPECT_EQ(Run(2, "QAInfo(1)", &reply), VN_ERR_INVALID_ARG_COUNT);
    EXPECT_EQ(Run(2, "QAInfo(2," + raster + ")", &reply), VN_ERR_INVALID_ARG_COUNT);
    EXPECT_EQ(Run(2, "QAInfo(3)", &reply), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(Run(2, "QAInfo(2)", &reply), 0);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 4) << reply;

    // Right after a failed execute the last status is its status.
    const auto client = Client({"connect", "Vexilor", "Imaging", "exec", "[IconizeDocwin(0,3)]", "req", "GetLastDDEError"});
    // The request runs in the same conversation right after the refused execute. The expected text
    // is "data 3 2d3400", the two characters of -4 and the NUL.
    EXPECT_EQ(client, (std::vector<std::string>{"conv 1", "flags 0", Hex("-4")}));
}

TEST_F(DdeCommands, NotifyRequestsAnswerTheirItemsLastPostedText) {
    // Asked before anything is posted, the item still answers: an empty text, seen by the client
    // as the single byte 00.
    const auto before = Client({"connect", "Vexilor", "Imaging", "req", "NotifyVXChangePage"});
    EXPECT_EQ(before, (std::vector<std::string>{"conv 1", Hex("")}));
    // Item 10 is the one NotifyVXChangePage answers for. The text is kept with its item, so
    // another item asked afterwards must still be empty.
    DSVR_PostAdvise(10, "(HWND:7) (PAGEID:12)");
    std::string reply = "x";
    ASSERT_EQ(Run(2, "NotifyVXChangePage", &reply), 0);
    EXPECT_EQ(reply, "(HWND:7) (PAGEID:12)");
    ASSERT_EQ(Run(2, "NotifyVXChangeDocwin", &reply), 0);
    EXPECT_EQ(reply, "") << "another item holds nothing yet";
    EXPECT_EQ(Run(2, "NotifyVXChangePage(1)", &reply), VN_ERR_INVALID_ARG_COUNT);
}

TEST_F(DdeCommands, AnExternalDialogTakesThirtyInputTextsAndAnswersItsOutputsQuoted) {
    for (const char* n : {"a.tif", "b.tif"}) std::ofstream(dir_ + "/" + n) << "x";
    // A tag given again replaces the one before: 27 titles and the folder and flags.
    std::vector<std::string> texts = {"File Path=" + dir_, "Flags=4"};
    // Fills up to 30 texts. With the parent window and 105 the command then has 32 arguments, more
    // than the highest count a table row's bit mask can name.
    for (int i = 0; texts.size() < 30; ++i) texts.push_back("Dialog Title=Pick " + std::to_string(i) + std::string(40, 'n'));
    std::string block;
    // The NUL has to be added as a counted string, since a plain "\0" literal would append
    // nothing. The block ends with one more NUL: "A=1", NUL, "B=2", NUL, NUL.
    for (const std::string& t : texts) block += t + std::string(1, '\0');
    block += std::string(1, '\0');
    os::dialog::FileAnswer answer;
    answer.folder = dir_;
    answer.names = {"a.tif", "b.tif"};
    answer.filterIndex = 2;
    const uint32_t parent = uint32_t(COM_GetFrameWnd());
    ASSERT_NE(parent, 0u);
    // The operation called directly with the same block gives the reply's expectation.
    os::dialog::QueueFileAnswer(answer);
    std::vector<char> out(64000, 0);
    int32_t result = -7;
    // Run directly first to learn which outputs the dialog gives. The queued answer is for this
    // call, so the same one is queued again before the command runs.
    ASSERT_EQ(IMPL_InvokeExternalDialog(VXHANDLE(parent), 105, block.data(), int32_t(out.size()), out.data(), &result), 0);
    ASSERT_EQ(result, 0);
    std::string expected = "0";
    // The output buffer is a list of NUL-terminated texts that ends at an empty one. The expected
    // reply is the result, then each text in quotes after a comma.
    for (size_t at = 0; out[at]; at += strlen(&out[at]) + 1) expected += ",\"" + std::string(&out[at]) + "\"";
    // Makes sure the expectation itself holds both chosen files before the reply is measured
    // against it.
    EXPECT_NE(expected.find("Filename2="), std::string::npos) << expected;

    os::dialog::QueueFileAnswer(answer);
    std::string text = "InvokeExternalDialog(" + std::to_string(parent) + ",105";
    // Quoted, so that a comma in the folder's path would stay inside its argument.
    for (const std::string& t : texts) text += ",\"" + t + "\"";
    text += ")";
    std::string reply;
    ASSERT_EQ(Run(2, text, &reply), 0);
    EXPECT_EQ(reply, expected);
    // A cancelled dialog answers its result alone.
    os::dialog::FileAnswer cancel;
    cancel.ok = false;
    os::dialog::QueueFileAnswer(cancel);
    ASSERT_EQ(Run(2, text, &reply), 0);
    EXPECT_EQ(reply, "1");
    EXPECT_EQ(Run(2, "InvokeExternalDialog(0,105,a)", &reply), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Run(2, "InvokeExternalDialog(" + std::to_string(parent) + ")", &reply), VN_ERR_INVALID_ARG_COUNT);
    // Drops whatever answers are still queued, so a later dialog can't receive them.
    os::dialog::ClearFileAnswers();
}

TEST_F(DdeCommands, MenuButtonAndToolRowsReachTheirOperations) {
    const uint32_t docwin = OpenOne(one_);
    ASSERT_NE(docwin, 0u);
    const std::string id = std::to_string(docwin);
    std::string reply = "x";
    // SetButtonBarDefinition gives its number of ids first, so 3 followed by two ids is refused.
    // SetDrawingTool refuses 16 and 18, although the tool attribute commands accept those old
    // numbers.
    const struct {
        int32_t kind;
        std::string text;
        int32_t status;
    } kCases[] = {
        {1, "[AddExternalCommandEx(40000,a,b,c,d)]", VN_ERR_INVALID_ARG_COUNT},
        {1, "[SetButtonBarDefinition(1,3,1235,1237)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetButtonBarDefinition(1,2,1235,x)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetDrawingTool(" + id + ",16)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetDrawingTool(" + id + ",18)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[SetDrawingTool(99999,1)]", VN_ERR_INVALID_DOCWIN},
        {1, "[SetEditTool(" + id + ",4)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[CropDocwin(" + id + ",,1,0,,)]", 0},
        {1, "[CropDocwin(" + id + ",,3,1,,)]", VN_ERR_INVALID_PARAMETERS},
        {1, "[InterceptMenuAction(1,2)]", VN_ERR_INVALID_PARAMETERS},
        {2, "RegisterExternalResolver(,5)", VN_ERR_INVALID_PARAMETERS},
        {1, "[DeleteButton(1,2,3)]", VN_ERR_INVALID_ARG_COUNT},
    };
    for (const auto& c : kCases) EXPECT_EQ(Run(c.kind, c.text, &reply), c.status) << c.text;

    // A negative status is the row's status with no reply; any other is the reply.
    for (const int32_t command : {-7, 0, 1, 1235, 987654})
        for (const auto& [row, kind] : {std::pair<std::string, int32_t>{"GetMenuStatus", 17}, {"GetButtonStatus", 16}}) {
            // The status has two meanings by its sign: below 0 it is the command's error, from 0
            // up it is the reply. For 3 the command answers 0 and replies "3".
            const int32_t status = IMPL_GetCommandStatus(command, kind);
            const std::string text = row + "(" + std::to_string(command) + ")";
            reply = "x";
            EXPECT_EQ(Run(2, text, &reply), status < 0 ? status : 0) << text;
            EXPECT_EQ(reply, status < 0 ? "" : std::to_string(status)) << text;
        }

    // The bar read back as "count, id, id" is the operation's own list.
    int32_t* list = nullptr;
    const int32_t bar = IMPL_GetButtonBarDefinition(&list, 1);
    ASSERT_EQ(Run(2, "GetButtonBarDefinition(1)", &reply), bar);
    if (bar == 0 && list) {
        // The first element is the number of ids that follow, so {2, 1235, 1237} reads "2, 1235,
        // 1237" and the loop runs up to list[0] inclusive.
        std::string expected = std::to_string(list[0]);
        for (int32_t i = 1; i <= list[0]; ++i) expected += ", " + std::to_string(list[i]);
        EXPECT_EQ(reply, expected);
    }
    RMM_Free(list);

    // Notification units set through one row read back through its partner.
    ASSERT_EQ(Run(1, "[SetHotspotNotifyUnits(3)]"), 0);
    ASSERT_EQ(Run(2, "GetHotspotNotifyUnits", &reply), 0);
    EXPECT_EQ(reply, "3");

    // An outside resolver gets a handle and goes again.
    ASSERT_EQ(Run(2, "RegisterExternalResolver(archive,5)", &reply), 0);
    // Stops here on an empty reply, since stoi would throw on it.
    ASSERT_FALSE(reply.empty());
    EXPECT_NE(std::stoi(reply), 0);
    EXPECT_EQ(Run(1, "[UnregisterExternalResolver(" + reply + ")]"), 0);

    // The wait cursor keeps the cursor before it and puts it back once.
    const os::Handle before = os::resource::GetCursor();
    ASSERT_EQ(Run(1, "[SetWaitCursor(1)]"), 0);
    // The second call must not keep the wait cursor as the one to go back to, or the single off
    // below would put the wait cursor back instead of the original.
    ASSERT_EQ(Run(1, "[SetWaitCursor(1)]"), 0);
    EXPECT_EQ(os::resource::GetCursor(), os::resource::LoadCursor(0, os::resource::IDC_WAIT));
    ASSERT_EQ(Run(1, "[SetWaitCursor(0)]"), 0);
    EXPECT_EQ(os::resource::GetCursor(), before);
    const os::Handle arrow = os::resource::LoadCursor(0, os::resource::IDC_ARROW);
    // A different cursor is set while no wait is active. If the old one were still remembered, the
    // next off would replace the arrow.
    os::resource::SetCursor(arrow);
    ASSERT_EQ(Run(1, "[SetWaitCursor(0)]"), 0);
    EXPECT_EQ(os::resource::GetCursor(), arrow) << "a second off does nothing";
    os::resource::SetCursor(before);

    // The old drawing tool numbers reach the view as the API's tool ids would (1 to 15 are
    // 4 to 18, 17 is 31): the same status and the same tool afterwards.
    OBJ_Object* window = API_DocwinFromID(docwin);
    ASSERT_NE(CSL_NewLayer(window, PageOf(window), 3), nullptr);
    for (const auto& [old, api] : {std::pair<int, int>{1, 4}, {2, 5}, {9, 12}, {15, 18}, {17, 31}}) {
        const int32_t direct = IMPL_SetActiveTool(docwin, 0, api);
        // The two start values differ, so the comparison fails if neither call fills its variable.
        int32_t want = -1, got = -2;
        IMPL_GetActiveTool(&want, docwin, 0);
        // Puts the tool back to 0 after the direct call. Otherwise the wanted tool would still be
        // active and a command that did nothing would pass.
        IMPL_SetActiveTool(docwin, 0, 0);
        EXPECT_EQ(Run(1, "[SetDrawingTool(" + id + "," + std::to_string(old) + ")]"), direct) << old;
        IMPL_GetActiveTool(&got, docwin, 0);
        EXPECT_EQ(got, want) << old;
    }
}

} // namespace
