// The engine command line over real files in a temporary folder: what each kind lets act,
// words and tokens, quoted and wildcard names, the default folder and the multi-page list.
// What was opened is read from the trace lines the parse writes for each name.
#include "apitest.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/impl.h"

namespace {

// Runs command lines through API_ProcessCommandLine and compares both the result mask and the
// names the parse handed on with a table. The fixture fills the test folder with small files and
// turns tracing up, Run makes one call, and Opened turns the log into a list of names. Opened also
// empties the log, so it has to be called after each Run or the next case would see the names of
// the last one.
class CommandLine : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Without the log and trace level 5 the parse leaves no lines for Opened to read.
        ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
        api_->traceLevel = 5;
        // Some files are named like words of the command line, such as quit, print and 12. If the
        // parse takes such a word for a file name, it exists and shows up in the list.
        for (const char* n : {"plan.tif", "a.tif", "b.tif", "my file.tif", "c.txt", "my", "file.tif", "quit",
                              "print", "12", "Aother"}) std::ofstream(dir_ + "/" + n) << "x";
    }
    void TearDown() override {
        api_->traceLevel = 0;
        ApiTest::TearDown();
    }
    // The names the parse handed on, in order, as "<routine> <name>".
    std::vector<std::string> Opened() {
        // The log is closed before it is read back, and opened again at the end for the next case.
        MSG_Logout();
        std::vector<std::string> out;
        std::istringstream in(Log());
        for (std::string l; std::getline(in, l);) {
            for (const char* r : {"_ProcessFileName", "_CommandLineMatchLoad", "_ProcessMultiPage", "_ProcessBaseDirectory"}) {
                // Both markers are ten characters long, hence the + 10 below. A file name wins
                // over a default folder when a line carries both.
                const size_t at = l.find("pFileName="), dflt = l.find("szDfltDir=");
                if (l.find(r) == std::string::npos) continue;
                std::string name = at != std::string::npos ? l.substr(at + 10) : dflt != std::string::npos ? l.substr(dflt + 10) : "";
                while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
                // Names inside the test folder are shortened, so the table can say plan.tif; the
                // folder itself has no trailing slash and stays whole.
                if (name.rfind(dir_ + "/", 0) == 0) name = name.substr(dir_.size() + 1);
                out.push_back(std::string(r) + " " + name);
            }
        }
        EXPECT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
        // Emptied only after the new login, so the next case starts from a blank log.
        std::ofstream(log_, std::ios::trunc);
        return out;
    }
    int32_t Run(const std::string& text, int32_t kind) {
        // 77 is not a result the table expects, so a call that forgets to store its result shows
        // up.
        int32_t result = 77;
        const std::string copy = text;
        API_ProcessCommandLine(&result, copy.c_str(), kind);
        EXPECT_EQ(copy, text) << "the caller's text is unchanged";
        return result;
    }
};

TEST_F(CommandLine, KindsAndTheirMasks) {
    const std::string b = "-B" + dir_ + " ";
    // The same text appears under several kinds to show what each lets act. "-socketid 12 a.tif"
    // opens only a.tif under kind 7, but under kind 3 the 12 is handed on as a file too. Likewise
    // "-A Automation -q quit" gives 0x18 under kind 7 and 0 under kind 4.
    struct Case {
        std::string text;
        int32_t kind, result;
        std::vector<std::string> opened;
    } cases[] = {
        {b + "plan.tif", 2, 0, {}},
        {"-A Automation -q quit", 4, 0, {}},
        {"-A Automation -q quit", 7, 0x18, {}},
        {"-Automation -quit", 7, 0x18, {}},
        {"-Embedding -COMPILE_ONLY", 1, 0x28, {}},
        {"-Embedding -COMPILE_ONLY", 3, 0, {}},
        {b + "-Q quit", 7, 0, {"_ProcessBaseDirectory " + dir_, "_ProcessFileName quit"}},
        {b + "plan.tif", 3, 0, {"_ProcessBaseDirectory " + dir_, "_ProcessFileName plan.tif"}},
        {b + "plan.tif", 1, 0, {}},
        {b + "\"my file.tif\" my file.tif", 4, 0,
         {"_ProcessBaseDirectory " + dir_, "_ProcessFileName my file.tif", "_ProcessFileName my",
          "_ProcessFileName file.tif"}},
        {b + "\"unclosed.tif", 7, 0, {"_ProcessBaseDirectory " + dir_}},
        {b + "*.tif", 4, 0,
         {"_ProcessBaseDirectory " + dir_, "_CommandLineMatchLoad a.tif", "_CommandLineMatchLoad b.tif",
          "_CommandLineMatchLoad file.tif", "_CommandLineMatchLoad my file.tif", "_CommandLineMatchLoad plan.tif"}},
        {b + "-M a.tif b.tif -P print", 7, 0,
         {"_ProcessBaseDirectory " + dir_, "_ProcessMultiPage a.tif", "_ProcessMultiPage b.tif",
          "_ProcessFileName print"}},
        {b + "-M a.tif b.tif -P print", 3, 0,
         {"_ProcessBaseDirectory " + dir_, "_ProcessMultiPage a.tif", "_ProcessMultiPage b.tif",
          "_ProcessFileName print"}},
        {b + "-a a.tif -Aother", 7, 0, {"_ProcessBaseDirectory " + dir_, "_ProcessFileName a.tif", "_ProcessFileName Aother"}},
        {b + "-socketid 12 a.tif", 3, 0,
         {"_ProcessBaseDirectory " + dir_, "_ProcessFileName 12", "_ProcessFileName a.tif"}},
        {b + "-socketid 12 a.tif", 7, 0, {"_ProcessBaseDirectory " + dir_, "_ProcessFileName a.tif"}},
        {"-B" + std::string(300, 'd') + " " + dir_ + "/a.tif", 4, 0, {"_ProcessFileName a.tif"}},
        {dir_ + "/b.tif /q quit", 7, 0x10, {"_ProcessFileName b.tif"}},
    };
    // Throws away whatever was logged during set-up, so the first case is compared with its own
    // lines only.
    Opened();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " kind " + std::to_string(c.kind));
        EXPECT_EQ(Run(c.text, c.kind), c.result);
        EXPECT_EQ(Opened(), c.opened);
    }
}

TEST_F(CommandLine, NothingHappensWithoutATextOrForAnUnknownKind) {
    int32_t result = 77;
    // A null text and the unknown kind 5 both return without storing anything, so 77 survives.
    API_ProcessCommandLine(&result, nullptr, 7);
    EXPECT_EQ(result, 77);
    API_ProcessCommandLine(&result, "-q quit", 5);
    EXPECT_EQ(result, 77);
    // A null result pointer is allowed even for a text that would yield a mask.
    API_ProcessCommandLine(nullptr, "-q quit", 7);
    EXPECT_EQ(IMPL_ProcessCmdLine("-q quit"), 0);
}

} // namespace
