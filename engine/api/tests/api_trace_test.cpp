// Trace lines: written only while both the trace level and the raw log lines ask for them,
// split into log lines of 200 characters, secrets masked.
#include "apitest.h"

#include <sstream>
#include <vector>

#include "vx/api.h"
#include "vx/impl.h"
#include "vx/irpt.h"
#include "vx/flr.h"

#include "impl/api_frame.h"

namespace {

// Writes trace lines to a log file and reads them back, then covers the call frame, the conversion
// of the core's last error and the error report. Each test logs in with a mode, sets
// api_->traceLevel where lines are wanted, makes its calls and compares the text of the file.
// Lines reduces that text to the trace output. Log file, trace level and last error outlive a
// single call, so the tests reset them between cases.
class Trace : public ApiTest {
protected:
    // The log lines written after the log's own opening lines.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        const std::string text = Log();
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // rfind with position 0 is a test for the line's beginning. Everything before the
            // first trace line is dropped; after it, non-empty lines without the prefix count too,
            // because the later pieces of a split line do not repeat it.
            if (line.rfind("TRACE:", 0) == 0 || (!out.empty() && !line.empty())) out.push_back(line);
            at = end + 2;
        }
        return out;
    }
    // The calls come in order of rising level, so what a given level lets through is always the
    // first part of this sequence.
    void WriteOneOfEach() {
        API_TraceActivity("Open", VN_TRACE_EXECUTE, VX_HERE);
        API_TraceResult("Open", -4, VX_HERE);
        API_TraceReply("Get", "abc", VX_HERE);
        API_TraceNotify(12, "text", VX_HERE);
        API_TraceQuery(101, VX_HERE);
        API_TraceParameters("Close", VX_HERE, "docwinID=%d", 5);
        API_TraceReturnValues("Close", VX_HERE, "*p=%d", 6);
        API_TraceInfo("Cmd", VX_HERE, "filename=%s", "a.tif");
        API_TraceMessage("WndProc", VX_HERE, "msg=%d", 15);
    }
};

TEST_F(Trace, EachKindOfLineHasItsLowestLevel) {
    // In the order of WriteOneOfEach; the number after TRACE: is the lowest level that writes the
    // line. Level 4 gives the first 7 lines, and level 9 gives 8 because the message line needs
    // 10.
    const std::vector<std::string> all = {"TRACE:1 (Execute) Open", "TRACE:1 (RETURN CODE: Open) -4",
                                          "TRACE:2 (REPLY: Get) abc", "TRACE:3 (NOTIFY: 12) text",
                                          "TRACE:3 (QUERY: 101)", "TRACE:4 (PARAMETERS: Close)  docwinID=5",
                                          "TRACE:4 (RETURN VALUES: Close)  *p=6", "TRACE:5 (INFO: Cmd)  filename=a.tif",
                                          "TRACE:10 (MSG: WndProc)  msg=15"};
    const struct {
        int32_t level, mode;
        size_t lines;   // the first lines of `all`
    } cases[] = {{0, MSG_MODE_LOG | MSG_MODE_RAWLOG, 0}, {1, MSG_MODE_LOG | MSG_MODE_RAWLOG, 2},
                 {2, MSG_MODE_LOG | MSG_MODE_RAWLOG, 3}, {3, MSG_MODE_LOG | MSG_MODE_RAWLOG, 5},
                 {4, MSG_MODE_LOG | MSG_MODE_RAWLOG, 7}, {9, MSG_MODE_LOG | MSG_MODE_RAWLOG, 8},
                 {10, MSG_MODE_LOG | MSG_MODE_RAWLOG, 9}, {10, MSG_MODE_LOG, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode);
        // A fresh file for each case, or the lines of the previous level would be counted again.
        std::filesystem::remove(log_);
        ASSERT_EQ(MSG_Login(log_.c_str(), c.mode), 0);
        api_->traceLevel = c.level;
        WriteOneOfEach();
        EXPECT_EQ(Lines(), std::vector<std::string>(all.begin(), all.begin() + long(c.lines)));
        MSG_Logout();
    }
}

TEST_F(Trace, LongLinesGoInPiecesOf200AndCallerFormatsStopAt4095) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    api_->traceLevel = 5;
    const std::string prefix = "TRACE:3 (NOTIFY: 7) ";
    // The prefix counts towards the length: the text is sized so that both make 471 characters,
    // which split into 200, 200 and 71.
    API_TraceNotify(7, std::string(471 - prefix.size(), 'n').c_str(), VX_HERE);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 200u);
    EXPECT_EQ(lines[1].size(), 200u);
    EXPECT_EQ(lines[2].size(), 71u);
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u);

    // Removing the file and logging in again keeps the lines above out of the next count.
    std::filesystem::remove(log_);
    MSG_Logout();
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    // The whole line is cut to 4095 characters, prefix included. That makes 20 pieces of 200 and a
    // last one of 95, so 21 lines.
    API_TraceInfo("Big", VX_HERE, "%s", std::string(5000, 'i').c_str());
    lines = Lines();
    size_t total = 0;
    for (const std::string& l : lines) total += l.size();
    EXPECT_EQ(total, 4095u);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.back().size(), 95u);
    // An unknown activity kind has its word too.
    std::filesystem::remove(log_);
    MSG_Logout();
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    API_TraceActivity("x", 9, VX_HERE);
    EXPECT_EQ(Lines(), std::vector<std::string>{"TRACE:1 (Unknown) x"});
}

TEST_F(Trace, TheFrameWritesItsParametersAndMasksSecrets) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    api_->traceLevel = 5;
    const char* secret = "hunter2";
    {
        // The frame brings in the object call and writes the parameter line. Masked stands in the
        // argument list in place of the plain text; the eight stars do not give away that the
        // secret has seven characters. The inner block ends the frame before the log is read.
        VN_IMPL_FRAME("OpenSecured", "user=%s, password=%s", "me", vx::api::Masked(secret));
        // A check that holds changes nothing, the first that does not sets -100, and the -4 after
        // it is ignored.
        call.Check(true, -4).Check(false, -100).Check(false, -4);
        EXPECT_EQ(call.Result(), -100) << "the first failing check decides";
        int32_t out = 7;
        call.Out(&out, 3, "*pOut=%d");
        EXPECT_EQ(out, 7) << "nothing written after a failure";
    }
    char text[64];
    EXPECT_EQ(IMPL_GetErrorMessage(-13, int32_t(sizeof text), text), 0);
    const std::string log = Log();
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    // Finding the masked line as well shows that the parameters were really traced, since the
    // secret would also be absent from an empty log.
    EXPECT_NE(log.find("TRACE:4 (PARAMETERS: OpenSecured)  user=me, password=********"), std::string::npos) << log;
    // The comparison stops after 0X because the address of the buffer differs from run to run.
    EXPECT_NE(log.find("TRACE:4 (PARAMETERS: GetErrorMessage)  error=-13, bufferSize=64, pBuffer=0X"), std::string::npos)
        << log;
}

TEST_F(Trace, TheLastErrorOfTheCoreBecomesAnApiCode) {
    const struct {
        int32_t id, code;
    } cases[] = {{0, -1}, {1273, -2}, {1319, -11}, {2969, -1}};
    for (const auto& c : cases) {
        MSG_SetLastError(c.id);
        // With a null buffer the code alone is asked for. An id of 0, meaning no error in the
        // core, still gives -1, the same as an id without a code of its own.
        EXPECT_EQ(IMPL_GetLastError(1, nullptr), c.code) << c.id;
        EXPECT_EQ(MSG_GetLastError(0, nullptr), c.id) << "the core's last error stays";
    }
    MSG_SetLastError(1273);
    char text[256] = "untouched";
    EXPECT_EQ(IMPL_GetLastError(int32_t(sizeof text), text), -2);
    EXPECT_STRNE(text, "untouched") << "the message text is copied first";
    // The last error outlives this test, so it is cleared for whatever runs next.
    MSG_SetLastError(0);
}

TEST_F(Trace, TheErrorReportMatchesItsGoldenFile) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "apierr.txt");
    OBJ_Object* storage = IRPT_CreateStorage(&spec, 1646);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(API_WriteApiErrorMessagesReport(storage, 1), 0);
    // The storage is closed before the file is read, so the report is complete on disk.
    IRPT_DestroyStorage(storage);
    std::ifstream in(dir_ + "/apierr.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The header carries the date: compare from the legend on.
    const size_t from = text.find("MESSAGE ID               The name");
    // Without this check a missing legend would make substr throw instead of showing the report's
    // text.
    ASSERT_NE(from, std::string::npos) << text;
    std::ifstream g(std::string(VX_TEST_SOURCE_DIR) + "/golden/apierr.txt", std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(g)), {});
    EXPECT_EQ(text.substr(from), golden);
    std::istringstream rows(text.substr(text.find("MESSAGE ID                    , VALUE")));
    std::string line;
    size_t n = 0;
    while (std::getline(rows, line))
        if (line.find(", ") == 30) ++n;
    EXPECT_EQ(n, 122u) << "the column line and 121 rows";
    EXPECT_NE(text.find("VN_SUCCESS                    ,     0, Successful operation."), std::string::npos);
}

} // namespace
