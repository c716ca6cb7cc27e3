// The client API server: the call block's header, the table's lookup and report, the
// transports (in process, COM bytes, a client process's sections) and the two-step transfers.
#include "apitest.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/later.h"
#include "raster/tests/raster_testutil.h"
#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/irpt.h"
#include "vx/fmt.h"
#include "vx/lst.h"

VX_BEGIN_DECLS
void API_InstallEngineRecord(void);
VX_END_DECLS

namespace {

namespace win = os::window;
namespace ipc = os::ipc;

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t Get(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}
std::vector<uint8_t> Block(const char* name, uint32_t size, uint32_t version = 0x075DC09E) {
    std::vector<uint8_t> b(size < 60 ? 60 : size, 0);
    Put(b, 0, version, 4);
    Put(b, 4, size, 4);
    Put(b, 8, 1, 2);
    snprintf(reinterpret_cast<char*>(&b[20]), 40, "%s", name);
    return b;
}

std::string Lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class CapiServer : public ApiFileTest {};

TEST_F(CapiServer, TheHeaderDecidesBeforeAnyCommandRuns) {
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    api_->traceLevel = 5;
    auto old = Block("GetVXVersion", 80, 0x05031FFF);
    Put(old, 60, 10, 2);
    const auto sent = old;
    EXPECT_EQ(CallServerFunction(old.data()), VN_ERR_OLD_VERSION);
    EXPECT_EQ(old, sent) << "nothing ran";
    auto ok = Block("getvxversion", 80, 0x05032000);
    Put(ok, 60, 10, 2);
    EXPECT_EQ(CallServerFunction(ok.data()), 0) << "the lowest accepted version, the name without case";
    EXPECT_EQ(Get(ok, 60, 2), 7u);
    EXPECT_EQ(Get(ok, 62, 2), 60u);
    EXPECT_EQ(Get(ok, 64, 2), 158u);
    EXPECT_EQ(Get(ok, 66, 2), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&ok[68]), "7.60GC");
    auto none = Block("GetAPIData", 80);
    EXPECT_EQ(CallServerFunction(none.data()), VN_ERR_UNKNOWN_COMMAND);
    auto empty = Block("", 80);
    EXPECT_EQ(CallServerFunction(empty.data()), VN_ERR_UNKNOWN_COMMAND);
    MSG_Logout();
    const std::string log = Log();
    EXPECT_NE(log.find("Incompatible client library."), std::string::npos);
    EXPECT_NE(log.find("TRACE:1 (CAPI Function) getvxversion"), std::string::npos);
    EXPECT_NE(log.find("TRACE:1 (RETURN CODE: GetVXVersion) 0"), std::string::npos);
    EXPECT_NE(log.find("GetAPIData: not found."), std::string::npos);
}

TEST_F(CapiServer, HostileSizesNamesAndTextsAreRefused) {
    struct Case {
        uint32_t size;
        int32_t result;
    } cases[] = {{0, VN_ERR_INVALID_PARAMETERS}, {59, VN_ERR_INVALID_PARAMETERS},
                 {0x7FFFFFFF, VN_ERR_INVALID_PARAMETERS}, {(16u << 20) + 1, VN_ERR_INVALID_PARAMETERS}, {60, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto b = Block("GetVXVersion", 64);
        Put(b, 4, c.size, 4);
        EXPECT_EQ(CallServerFunction(b.data()), c.result);
    }
    // A name filling its 40 bytes without a NUL is read as 40 characters.
    auto b = Block("", 80);
    memset(&b[20], 'A', 40);
    EXPECT_EQ(CallServerFunction(b.data()), VN_ERR_UNKNOWN_COMMAND);
    // A text that runs to the block's end is no text.
    auto t = Block("GetFileType", 70);
    memset(&t[64], 'x', 6);
    EXPECT_EQ(CallServerFunction(t.data()), VN_ERR_INVALID_PARAMETERS);
    auto cmd = Block("ProcessCmdLine", 64);
    memset(&cmd[60], 'q', 4);
    EXPECT_EQ(CallServerFunction(cmd.data()), VN_ERR_INVALID_PARAMETERS);
    // An id list is capped by the block however large a count the client gives.
    auto ids = Block("GetPageIDs", 70);
    Put(ids, 64, 60000, 2);
    EXPECT_NE(CallServerFunction(ids.data()), 0);
}

TEST_F(CapiServer, CutTextsAnswerTwoAndComBytesChangeWhateverTheResult) {
    auto b = Block("GetVXVersion", 100);
    Put(b, 60, 4, 2);
    EXPECT_EQ(API_OleDispatch(b.data()), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[68]), "7.6");
    EXPECT_EQ(Get(b, 64, 2), 158u);
    EXPECT_EQ(IMPL_GetVXVersion(nullptr, nullptr, nullptr, nullptr, 0, nullptr), VN_WARN_BUFFER_TOO_SMALL);
}

TEST_F(CapiServer, DispatchPostsTheResultToThisThread) {
    auto b = Block("GetVXVersion", 100);
    Put(b, 60, 10, 2);
    win::ClearQueue();
    EXPECT_EQ(API_Dispatch(win::GetCurrentThreadId(), b.data()), 1);
    win::Message m;
    ASSERT_TRUE(win::PeekMessage(&m));
    EXPECT_EQ(m.message, win::RegisterWindowMessage("VN_API:CmdResult"));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, intptr_t(b.data()));
    EXPECT_EQ(API_Dispatch(win::GetCurrentThreadId() + 1, b.data()), 0) << "no other thread has a queue";
}

TEST_F(CapiServer, EngineRowsAnswerWithoutADocument) {
    auto running = Block("IsVexilorRunning", 60);
    EXPECT_EQ(CallServerFunction(running.data()), 0);
    // The message of -6 cut to 5 bytes, then whole.
    char whole[256] = {};
    ASSERT_EQ(IMPL_GetErrorMessage(VN_ERR_UNKNOWN_COMMAND, sizeof whole, whole), 0);
    ASSERT_GT(strlen(whole), 4u);
    auto cut = Block("GetErrorMessage", 100);
    Put(cut, 60, uint16_t(VN_ERR_UNKNOWN_COMMAND), 2);
    Put(cut, 62, 5, 2);
    EXPECT_EQ(API_OleDispatch(cut.data()), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cut[60])), std::string(whole, 4));
    auto full = Block("GetErrorMessage", 400);
    Put(full, 60, uint16_t(VN_ERR_UNKNOWN_COMMAND), 2);
    Put(full, 62, 300, 2);
    EXPECT_EQ(CallServerFunction(full.data()), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&full[60]), whole);
    // A UI switch set and read back through blocks.
    int16_t before = 0;
    ASSERT_EQ(IMPL_GetUIConfiguration(26, &before), 0);
    auto set = Block("SetUIConfiguration", 80);
    Put(set, 60, 26, 2);
    Put(set, 62, before ? 0 : 1, 2);
    ASSERT_EQ(CallServerFunction(set.data()), 0);
    auto get = Block("GetUIConfiguration", 80);
    Put(get, 60, 26, 2);
    ASSERT_EQ(CallServerFunction(get.data()), 0);
    EXPECT_EQ(Get(get, 60, 2), before ? 0u : 1u);
}

std::string Report(const std::string& dir, int32_t* result) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "capi.txt");
    OBJ_Object* storage = IRPT_CreateStorage(&spec, 1647);
    if (!storage) return "";
    *result = API_WriteCAPIFunctionReport(storage, 1);
    IRPT_DestroyStorage(storage);
    const std::string text = Lines(dir + "/capi.txt");
    const size_t from = text.find("\r\n\r\n");
    return from == std::string::npos ? text : text.substr(from + 4);
}

TEST_F(CapiServer, TheReportMatchesItsGoldenFile) {
    int32_t r = 1;
    const std::string report = Report(dir_, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(report, Lines(std::string(VX_TEST_SOURCE_DIR) + "/golden/capi_function_report.txt"));
    EXPECT_NE(report.find("VN_GetAPIData,                          win 4.00,  Obsoleted\r\n"), std::string::npos);
    EXPECT_EQ(API_WriteCAPIFunctionReport(nullptr, 1), -1);
    API_InstallEngineRecord();
    EXPECT_EQ(vx::later::Get().api.writeCAPIFunctionReport, API_WriteCAPIFunctionReport);
}

class CapiTransfer : public ApiFileTest {
protected:
    std::string Tiff(const std::string& name, int w, int h) const {
        std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < (w + 7) / 8; ++x) data.push_back(char((x * 5 + y) % 13 < 3 ? 0xC3 : 0));
        const std::string pbm = Path(name + ".pbm"), out = Path(name + ".tif");
        std::ofstream(pbm, std::ios::binary) << data;
        EXPECT_EQ(rastertest::Run({"convert", pbm, "-units", "PixelsPerInch", "-density", "200", "-compress",
                                   "Group4", out}),
                  0);
        return out;
    }
};

TEST_F(CapiTransfer, AMemorySaveIsFetchedOnceWithTheBytesOfAFileSave) {
    const std::string source = Tiff("doc", 400, 300);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, source.c_str(), &doc), 0);
    OBJ_Object* layer = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    while (layer && OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) layer = OBJ_GetFirstChildTrace(layer, VX_HERE);
    ASSERT_NE(layer, nullptr);
    const uint32_t layerID = OBJ_GetObjectIDTrace(layer, VX_HERE);
    const std::string file = Path("layer.tif");
    ASSERT_EQ(IMPL_SaveObject(0, layerID, 2, 75, file.c_str(), nullptr), 0);
    ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) | DOC_PERM_CREATE);

    auto save = Block("SaveDocObjectToMemory", 80);
    Put(save, 60, layerID, 4);
    Put(save, 64, 75, 2);
    ASSERT_EQ(CallServerFunction(save.data()), 0);
    const uint32_t size = Get(save, 60, 4), handle = Get(save, 64, 4);
    ASSERT_GT(size, 0u);
    auto small = Block("GetDocObjectData", 60 + size - 1);
    Put(small, 60, size, 4);
    Put(small, 64, handle, 4);
    EXPECT_EQ(CallServerFunction(small.data()), VN_ERR_INVALID_PARAMETERS) << "a size beyond the block";
    auto bogus = Block("GetDocObjectData", 60 + size);
    Put(bogus, 60, size, 4);
    Put(bogus, 64, handle + 77, 4);
    EXPECT_EQ(CallServerFunction(bogus.data()), VN_ERR_INVALID_PARAMETERS) << "an invented handle";
    auto fetch = Block("GetDocObjectData", 60 + size);
    Put(fetch, 60, size, 4);
    Put(fetch, 64, handle, 4);
    ASSERT_EQ(CallServerFunction(fetch.data()), 0);
    std::ofstream(Path("fetched.tif"), std::ios::binary).write(reinterpret_cast<const char*>(&fetch[60]), size);
    EXPECT_EQ(rastertest::Run({"cmp", file, Path("fetched.tif")}), 0);
    auto again = Block("GetDocObjectData", 60 + size);
    Put(again, 60, size, 4);
    Put(again, 64, handle, 4);
    EXPECT_EQ(CallServerFunction(again.data()), VN_ERR_INVALID_PARAMETERS) << "a handle is fetched once";
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);
}

TEST_F(CapiTransfer, RowsUnpackTheirFieldsOnARealDocument) {
    // Three pages of one G4 TIFF.
    std::vector<std::string> pages;
    for (int p = 0; p < 3; ++p) pages.push_back(Tiff("p" + std::to_string(p), 300 + 40 * p, 200));
    const std::string file = Path("three.tif");
    std::vector<std::string> cp = {"tiffcp"};
    cp.insert(cp.end(), pages.begin(), pages.end());
    cp.push_back(file);
    ASSERT_EQ(rastertest::Run(cp), 0);

    auto load = Block("LoadDocument", 300);
    snprintf(reinterpret_cast<char*>(&load[72]), 200, "%s", file.c_str());
    ASSERT_EQ(CallServerFunction(load.data()), 0);
    const uint32_t doc = Get(load, 60, 4);
    ASSERT_NE(doc, 0u);

    auto count = Block("GetNumberPages", 80);
    Put(count, 60, doc, 4);
    ASSERT_EQ(CallServerFunction(count.data()), 0);
    EXPECT_EQ(Get(count, 60, 2), 3u);

    // A largest count of 2 gets the first two ids.
    auto ids = Block("GetPageIDs", 100);
    Put(ids, 60, doc, 4);
    Put(ids, 64, 2, 2);
    ASSERT_EQ(CallServerFunction(ids.data()), 0);
    ASSERT_EQ(Get(ids, 60, 2), 2u);
    const uint32_t first = Get(ids, 64, 4), second = Get(ids, 68, 4);
    EXPECT_EQ(Get(ids, 72, 4), 0u) << "nothing past the count";

    auto id = Block("GetPageID", 80);
    Put(id, 60, doc, 4);
    Put(id, 72, 2, 2);
    ASSERT_EQ(CallServerFunction(id.data()), 0);
    EXPECT_EQ(Get(id, 60, 4), second);

    auto number = Block("GetPageNumber", 80);
    Put(number, 64, second, 4);
    ASSERT_EQ(CallServerFunction(number.data()), 0);
    EXPECT_EQ(Get(number, 68, 2), 2u);

    auto parent = Block("GetParentID", 80);
    Put(parent, 68, first, 4);
    ASSERT_EQ(CallServerFunction(parent.data()), 0);
    EXPECT_EQ(Get(parent, 64, 4), doc);

    int16_t type = 0;
    ASSERT_EQ(IMPL_GetObjectType(first, &type), 0);
    auto kind = Block("GetObjectType", 80);
    Put(kind, 60, first, 4);
    ASSERT_EQ(CallServerFunction(kind.data()), 0);
    EXPECT_EQ(Get(kind, 60, 2), uint32_t(uint16_t(type)));

    auto layers = Block("GetNumberLayers", 80);
    Put(layers, 60, 0xFFFFFFFFu, 4);
    EXPECT_EQ(CallServerFunction(layers.data()), VN_ERR_INVALID_PAGE);

    // The file's format, and its name cut to 4 bytes.
    auto ft = Block("GetFileType", 300);
    snprintf(reinterpret_cast<char*>(&ft[64]), 200, "%s", file.c_str());
    ASSERT_EQ(CallServerFunction(ft.data()), 0);
    const uint32_t format = Get(ft, 60, 2);
    auto name = Block("GetFileTypeName", 120);
    Put(name, 60, format, 2);
    Put(name, 62, 4, 2);
    ASSERT_EQ(CallServerFunction(name.data()), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(&name[62])), 3u);
    auto full = Block("GetFileTypeName", 120);
    Put(full, 60, format, 2);
    Put(full, 62, 50, 2);
    ASSERT_EQ(CallServerFunction(full.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full[62])).substr(0, 3),
              std::string(reinterpret_cast<const char*>(&name[62])));

    auto unload = Block("UnloadDocument", 80);
    Put(unload, 64, doc, 4);
    EXPECT_EQ(CallServerFunction(unload.data()), 0);
    auto gone = Block("GetNumberPages", 80);
    Put(gone, 60, doc, 4);
    EXPECT_NE(CallServerFunction(gone.data()), 0) << "the document is gone";
}

// ---- client processes -----------------------------------------------------------------------

class Client {
public:
    bool Start(const std::string& report, uint32_t frame, std::vector<std::string> steps) {
        report_ = report;
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_capi_client";
            std::vector<std::string> args = {exe, report, std::to_string(frame)};
            args.insert(args.end(), steps.begin(), steps.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        if (!f) return false;
        const bool ok = fscanf(f, "%u", &window) == 1;
        fclose(f);
        return ok;
    }
    // Serves the client's calls until it has run its steps.
    std::vector<std::string> Steps() {
        for (int i = 0; i < 3000 && Lines(report_).find("done\n") == std::string::npos; ++i) {
            ipc::Service(10);
            win::PumpMessages();
        }
        std::istringstream in(Lines(report_));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ipc::PostMessage(window, win::WM_CLOSE, 0, 0);
        int status = 0;
        for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) ipc::Service(10);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // Killed at once, its window and sections left as they were.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~Client() { Stop(); }
    uint32_t window = 0;

private:
    pid_t pid_ = -1;
    std::string report_;
};

intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::RegisterWindowMessage("VN_API:FunctionCall")) return CSVR_TransportMemoryMap(uint32_t(wp), 0);
    return win::DefWindowProc(w, m, wp, lp);
}

class CapiProcess : public ApiFileTest {
protected:
    void SetUp() override {
        ApiFileTest::SetUp();
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        API_ResetAdviseRegistry();
        ASSERT_TRUE(ipc::Start());
        win::RegisterClass("Vexilor:Frame", FrameProc);
        frame_ = win::CreateWindow("Vexilor:Frame", "frame", 0, 0, win::Rect{0, 0, 100, 100});
        COM_SetFrameWnd(frame_);
        shared_ = ipc::Publish(frame_);
        ASSERT_NE(shared_, 0u);
    }
    void TearDown() override {
        API_ResetAdviseRegistry();
        COM_SetFrameWnd(0);
        win::DestroyWindow(frame_);
        ipc::Stop();
        win::ClearQueue();
        ApiFileTest::TearDown();
    }
    std::string Report(const char* name) const { return dir_ + "/" + name; }
    win::HWND frame_ = 0;
    uint32_t shared_ = 0;
};

const std::string kUnchanged = "eeee";   // the argument bytes a client sent past maxLen

TEST_F(CapiProcess, AClientCallsThroughItsSectionsAndGetsResultsOnlyOnZero) {
    Client c;
    ASSERT_TRUE(c.Start(Report("a.txt"), shared_, {"version:10", "version:4", "big:10", "big:4", "name:GetAPIData"}));
    const auto lines = c.Steps();
    ASSERT_EQ(lines.size(), 6u);
    // 7, 60, 158, 1 and "7.60GC" at 68.
    EXPECT_EQ(lines[0].substr(0, 4), "R 0 ");
    EXPECT_NE(lines[0].find("07003c009e000100372e3630474300"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].substr(0, 4), "R 2 ");
    EXPECT_NE(lines[1].find("0400eeeeeeeeeeee"), std::string::npos) << "the section keeps the arguments";
    EXPECT_EQ(lines[2].substr(0, 4), "R 0 ");
    EXPECT_NE(lines[2].find("07003c009e000100372e3630474300"), std::string::npos) << "the second section";
    EXPECT_NE(lines[2].find(" last ee"), std::string::npos);
    EXPECT_EQ(lines[3].substr(0, 4), "R 2 ");
    EXPECT_NE(lines[3].find("0400eeeeeeeeeeee"), std::string::npos);
    EXPECT_EQ(lines[4].substr(0, 5), "R -6 ");
}

// A client killed between a memory save and its fetch leaves a transfer the engine holds
// until the next client arrives and the gone window is seen.
TEST_F(CapiProcess, ATransferOfAKilledClientIsReleasedOnceItsWindowIsGone) {
    std::string data = "P4\n400 300\n";
    for (int i = 0; i < 300 * 50; ++i) data.push_back(char(i % 7 == 0 ? 0xF0 : 0));
    std::ofstream(Report("doc.pbm"), std::ios::binary) << data;
    ASSERT_EQ(rastertest::Run({"convert", Report("doc.pbm"), "-compress", "Group4", Report("doc.tif")}), 0);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, Report("doc.tif").c_str(), &doc), 0);
    OBJ_Object* layer = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    while (layer && OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) layer = OBJ_GetFirstChildTrace(layer, VX_HERE);
    ASSERT_NE(layer, nullptr);
    ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) | DOC_PERM_CREATE);
    auto save = Block("SaveDocObjectToMemory", 80);
    Put(save, 60, OBJ_GetObjectIDTrace(layer, VX_HERE), 4);
    Put(save, 64, 75, 2);
    std::ofstream(Report("save.blk"), std::ios::binary).write(reinterpret_cast<const char*>(save.data()), std::streamsize(save.size()));
    int32_t base = 0, active = 0, total, peak, size, peakSize;
    // A first save warms what the engine keeps for later saves.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(IMPL_GetMemoryStats(&base, &total, &peak, &size, &peakSize), 0);
        Client saver;
        ASSERT_TRUE(saver.Start(Report("s.txt"), shared_, {"file:" + Report("save.blk")}));
        const auto lines = saver.Steps();
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines[0], "R 0");
        ASSERT_EQ(IMPL_GetMemoryStats(&active, &total, &peak, &size, &peakSize), 0);
        EXPECT_GT(active, base) << "the saved bytes wait for their fetch";
        saver.Kill();
        Client next;
        ASSERT_TRUE(next.Start(Report("n.txt"), shared_, {"version:10"}));
        ASSERT_EQ(next.Steps()[0].substr(0, 4), "R 0 ");
        next.Stop();
        unlink(Report("s.txt").c_str());
        unlink(Report("n.txt").c_str());
    }
    ASSERT_EQ(IMPL_GetMemoryStats(&active, &total, &peak, &size, &peakSize), 0);
    EXPECT_EQ(active, base) << "the killed client's transfer is released";
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);
}

TEST_F(CapiProcess, AClientCannotNameAnotherClientsWindow) {
    Client a, b;
    ASSERT_TRUE(a.Start(Report("a.txt"), shared_, {}));
    a.Steps();
    ASSERT_TRUE(b.Start(Report("b.txt"), shared_, {"other:" + std::to_string(a.window), "version:10"}));
    const auto lines = b.Steps();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 5), "R -4 ");
    EXPECT_EQ(lines[1].substr(0, 4), "R 0 ") << "its own window is served";
    EXPECT_EQ(CSVR_TransportFromProcess(a.window, uint32_t(getpid())), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(CapiProcess, RegisterAdviseThenAPageChangeReachesTheClient) {
    Client c;
    ASSERT_TRUE(c.Start(Report("c.txt"), shared_, {"advise:10"}));
    auto lines = c.Steps();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 4), "R 0 ");
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* page = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    EXPECT_EQ(API_NotifyChangePage(docwin, page), 0);
    for (int i = 0; i < 300 && Lines(Report("c.txt")).find("N 10") == std::string::npos; ++i) ipc::Service(10);
    EXPECT_NE(Lines(Report("c.txt")).find("N 10\n"), std::string::npos);
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

// Blocks written to files, sent by a client process through its sections, read back.
struct Sent {
    const char* why;
    std::vector<uint8_t> block;
    int32_t result;
    std::function<void(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)> check;
};

double F64At(const std::vector<uint8_t>& b, size_t at) {
    double v = 0;
    memcpy(&v, &b[at], 8);
    return v;
}

TEST_F(CapiProcess, RowsOfEachGroupTravelThroughAClientsSections) {
    auto convert = [](uint32_t size, double inches) {
        auto b = Block("UnitConversion", size);
        Put(b, 64, VN_UNITS_INCH, 4);
        memcpy(&b[72], &inches, 8);
        Put(b, 80, VN_UNITS_MM, 4);
        return b;
    };
    auto watermark = Block("SetWatermarkString", 200);
    Put(watermark, 72, uint32_t(-1), 4);
    Put(watermark, 84, 2, 2);
    snprintf(reinterpret_cast<char*>(&watermark[92]), 40, "DRAFT COPY");
    auto stamp = Block("GetStampString", 200);
    Put(stamp, 72, uint32_t(-1), 4);
    Put(stamp, 84, 2, 2);
    Put(stamp, 86, 100, 2);
    auto cut = stamp;
    Put(cut, 86, 6, 2);
    auto formats = Block("GetFormatList", 200);
    Put(formats, 60, 31, 2);
    Put(formats, 62, 1, 2);
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    FMT_FormatEntry* list = nullptr;
    int32_t def = 0;
    ASSERT_EQ(IMPL_GetFormatList(31, &list, &def), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(LST_Count(list), 1) << "more formats than the one asked for";
    LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    auto importing = Block("ImportLayer", 72);
    memset(&importing[68], 'a', 4);
    char names[4096] = {};
    int32_t count = 0;
    const int32_t available = IMPL_GetAvailableLanguages(sizeof names, names, &count);
    auto languages = Block("GetAvailableLanguages", 70000);
    Put(languages, 68, 4000, 2);
    memset(&languages[226], 0xEE, 100);

    const std::vector<uint8_t> unchanged;
    const Sent sent[] = {
        {"units: a real through its eight bytes", convert(100, 2), 0,
         [](const auto&, const auto& a) { EXPECT_DOUBLE_EQ(F64At(a, 64), 50.8); }},
        {"stamps: a watermark row sets what its stamp twin reads", watermark, 0, nullptr},
        {"stamps: read back", stamp, 0,
         [](const auto&, const auto& a) { EXPECT_STREQ(reinterpret_cast<const char*>(&a[82]), "DRAFT COPY"); }},
        {"stamps: a cut text answers 2 and the section keeps the arguments", cut, VN_WARN_BUFFER_TOO_SMALL,
         [](const auto& b, const auto& a) { EXPECT_EQ(a, b); }},
        {"formats: a list longer than asked answers 2, nothing copied back", formats, VN_WARN_BUFFER_TOO_SMALL,
         [](const auto& b, const auto& a) { EXPECT_EQ(a, b); }},
        {"layers: a text to the block's end", importing, VN_ERR_INVALID_PARAMETERS,
         [](const auto& b, const auto& a) { EXPECT_EQ(a, b); }},
        {"languages: a list through the second section", languages, available,
         [&](const auto& b, const auto& a) {
             if (available == 0) EXPECT_STREQ(reinterpret_cast<const char*>(&a[226]), names);
             else EXPECT_EQ(a, b);
         }},
        {"a second section made anew is read anew", convert(70000, 1), 0,
         [](const auto&, const auto& a) { EXPECT_DOUBLE_EQ(F64At(a, 64), 25.4); }},
        {"and again", convert(70000, 3), 0, [](const auto&, const auto& a) { EXPECT_DOUBLE_EQ(F64At(a, 64), 76.2); }},
    };
    std::vector<std::string> steps;
    for (size_t i = 0; i < std::size(sent); ++i) {
        const std::string file = dir_ + "/block" + std::to_string(i);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(sent[i].block.data()), std::streamsize(sent[i].block.size()));
        steps.push_back("file:" + file);
    }
    steps.push_back("version:10");
    Client c;
    ASSERT_TRUE(c.Start(Report("rows.txt"), shared_, steps));
    const auto lines = c.Steps();
    ASSERT_EQ(lines.size(), std::size(sent) + 2);
    for (size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(sent[i].why);
        EXPECT_EQ(lines[i], "R " + std::to_string(sent[i].result));
        const std::string out = Lines(dir_ + "/block" + std::to_string(i) + ".out");
        const std::vector<uint8_t> after(out.begin(), out.end());
        ASSERT_EQ(after.size(), sent[i].block.size());
        if (sent[i].check) sent[i].check(sent[i].block, after);
    }
    FMT_DestroyFormatList();
}

} // namespace
