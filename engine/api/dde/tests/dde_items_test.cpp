// The engine topic's special items on a real document window, asked by a client process.
#include "apitest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "os/ipc.h"
#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/lst.h"
#include "vx/rmm.h"

namespace {

namespace win = os::window;
namespace ipc = os::ipc;

intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return win::DefFrameProc(w, win::GetFirstChild(w), m, wp, lp);
}

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

class DdeItems : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        os::folders::SetEngine(VX_ENGINE_DIR);
        MSG_ChangeMode(MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        ASSERT_EQ(CSL_CreateCommandList(), 0);
        win::SetScreenRect(win::Rect{0, 0, 1600, 1200});
        win::RegisterClass("VxDdeFrame", FrameProc);
        frame_ = win::CreateWindow("VxDdeFrame", "frame", 0, 0, win::Rect{0, 0, 1200, 900}, true);
        win::ClientCreateStruct ccs;
        win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 1200, 900, frame_, 1, 0, &ccs);
        COM_SetFrameWnd(frame_);
        ASSERT_EQ(API_Initialize(), 0);
    }
    void TearDown() override {
        // A client left by a failed step is not left running.
        for (const pid_t pid : children_)
            if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        children_.clear();
        API_Uninitialize();
        ipc::Stop();
        if (frame_) win::DestroyWindow(frame_);
        win::PumpMessages();
        if (document_) OBJ_DestroyObjectTrace(document_, VX_HERE);
        COM_SetFrameWnd(0);
        CSL_DestroyCommandList();
        FMT_DestroyFormatList();
        HEL_CloseHeaderLib();
        win::ClearQueue();
        ApiTest::TearDown();
    }
    OBJ_Object* ShowTwoPages() {
        const std::string tif = dir_ + "/docs/two.tif";
        const std::string cmd = "convert -size 300x200 xc:white -size 300x200 xc:white -monochrome -density 200 "
                                "-compress Group4 '" + tif + "'";
        if (system(cmd.c_str()) != 0) return ADD_FAILURE() << "convert", nullptr;
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", (dir_ + "/docs").c_str());
        snprintf(spec.name, sizeof spec.name, "two.tif");
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        if (!storage) return nullptr;
        document_ = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (!document_) return nullptr;
        OBJ_Object* list = VIW_NewDocumentWindows(document_, 0);
        OBJ_Object* docwin = list && OBJ_ListGetCountTrace(list, VX_HERE) == 1 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE)
                                                                               : nullptr;
        if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
        win::PumpMessages();
        return docwin;
    }
    std::vector<std::string> Client(const std::vector<std::string>& args) { return Wait(Start(args, "client")); }
    struct Running {
        pid_t pid;
        std::string out;
    };
    Running Start(const std::vector<std::string>& args, const std::string& name) {
        const std::string out = dir_ + "/" + name + ".out";
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that stopped early
            FILE* f = freopen(out.c_str(), "w", stdout);
            (void)f;
            const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_dde_client";
            std::vector<const char*> argv{exe.c_str()};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(argv[0], const_cast<char**>(argv.data()));
            _exit(127);
        }
        if (pid > 0) children_.push_back(pid);
        return Running{pid, out};
    }
    std::vector<std::string> Wait(const Running& r) {
        int status = 0;
        while (waitpid(r.pid, &status, WNOHANG) == 0) ipc::Service(20);
        children_.erase(std::remove(children_.begin(), children_.end(), r.pid), children_.end());
        std::ifstream in(r.out);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    win::HWND frame_ = 0;
    OBJ_Object* document_ = nullptr;
    std::vector<pid_t> children_;
};

TEST_F(DdeItems, SpecialItemsAnswerForTheActiveWindow) {
    EXPECT_EQ(Client({"connect", "Vexilor", "Imaging", "req", "DocWinDesc"}),
              (std::vector<std::string>{"conv 1", "nodata"}))
        << "no active window";
    OBJ_Object* docwin = ShowTwoPages();
    ASSERT_NE(docwin, nullptr);
    const std::string id = std::to_string(OBJ_GetObjectIDTrace(docwin, VX_HERE));
    const auto lines = Client({"connect", "Vexilor", "Imaging", "req", "DocWinDesc", "req", "_GetLayerCount", "req",
                               "Session", "req", "RasterFormatList", "req", "RasterFormatList", "512", "req",
                               "RasterFormatList", "2"});
    ASSERT_EQ(lines.size(), 7u);
    std::string hex;
    char b[3];
    for (unsigned char c : id) snprintf(b, sizeof b, "%02x", c), hex += b;
    EXPECT_EQ(lines[1], "data " + std::to_string(id.size() + 1) + " " + hex + "00");
    EXPECT_EQ(DSVR_GetLastStatus(), VN_ERR_UNKNOWN) << "the last request gave no data";
    EXPECT_EQ(lines[2].rfind("data 2 ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "nodata") << "Session";
    EXPECT_EQ(lines[6], "nodata") << "another format";

    // The text agrees with the core's format list.
    ASSERT_EQ(lines[4].rfind("data ", 0), 0u);
    const std::string text = Unhex(lines[4].substr(lines[4].find(' ', 5) + 1));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    FMT_FormatEntry* formats = FMT_GetPossibleFormats(0x100001);
    ASSERT_NE(formats, nullptr);
    const int32_t n = LST_Count(formats);
    std::string want = std::to_string(n) + ",";
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    int32_t def = 0;
    for (int32_t i = 0; i < n; ++i)
        if (int32_t(formats[i].id) == file->outputRasterFormat) def = i;
    want += std::to_string(def);
    for (int32_t i = 0; i < n; ++i)
        want += std::string(",") + formats[i].extension + "," + formats[i].label + "," +
                std::to_string(API_FFConvertToAPI(int32_t(formats[i].id)));
    EXPECT_EQ(text.substr(0, text.size() - 1), want);

    // The record form, read by a reader of the documented layout.
    const std::string record = Unhex(lines[5].substr(lines[5].find(' ', 5) + 1));
    const std::string bin = dir_ + "/formats.bin";
    std::ofstream(bin, std::ios::binary) << record;
    const std::string py = "/usr/bin/python3 -c \"import struct,sys\n"
                           "b=open(sys.argv[1],'rb').read()\n"
                           "m,r,one,n,d,h=struct.unpack_from('<6I',b,0)\n"
                           "assert (m,r,one,h)==(0x411,0,1,0) and len(b)==264+52*n, (m,r,one,h,len(b))\n"
                           "out=['%d,%d'%(n,d)]\n"
                           "for i in range(n):\n"
                           " lab,ext,api=struct.unpack_from('<41s7si',b,264+52*i)\n"
                           " out.append('%s,%s,%d'%(ext.split(b'\\\\0')[0].decode(),lab.split(b'\\\\0')[0].decode(),api))\n"
                           "print(','.join(out))\" '" + bin + "' > '" + dir_ + "/formats.txt'";
    ASSERT_EQ(system(py.c_str()), 0) << py;
    std::ifstream in(dir_ + "/formats.txt");
    std::string parsed;
    std::getline(in, parsed);
    // Labels longer than 40 characters are cut in the record.
    std::string wantCut = std::to_string(n) + "," + std::to_string(def);
    for (int32_t i = 0; i < n; ++i)
        wantCut += std::string(",") + formats[i].extension + "," + std::string(formats[i].label).substr(0, 40) + "," +
                   std::to_string(API_FFConvertToAPI(int32_t(formats[i].id)));
    EXPECT_EQ(parsed, wantCut);
    LST_DeleteItems(reinterpret_cast<void**>(&formats), int32_t(sizeof(FMT_FormatEntry)), 0, n);
    EXPECT_EQ(Client({"connect", "Vexilor", "Imaging", "req", "DocWinDesc"}).back().rfind("data", 0), 0u);
    EXPECT_EQ(DSVR_GetLastStatus(), 0) << "a special item with data";
}

// Two clients hold advise loops on the page change: a page change in the real window posts
// its text to both; the first stop keeps the registration, the second removes it; an item
// that names no notification is refused.
TEST_F(DdeItems, AdviseLoopsFollowPageChanges) {
    OBJ_Object* docwin = ShowTwoPages();
    ASSERT_NE(docwin, nullptr);
    const std::string item = "NotifyVX -- ChangePage";
    const auto script = [&](const char* advises) {
        return std::vector<std::string>{"connect", "Vexilor", "Imaging", "advstart", item, "wait", advises, "advstop", item};
    };
    const Running a = Start(script("1"), "a"), b = Start(script("2"), "b");
    // Both loops are up once the registration counts two links.
    VN_AdviseRecord r{};
    for (int i = 0; i < 500; ++i) {
        ipc::Service(20);
        if (API_GetAdviseRecord(10, 0, &r) == 0 && r.ddeLinks == 2) break;
    }
    ASSERT_EQ(r.ddeLinks, 2);
    ASSERT_EQ(CSU_PageGotoNext(docwin), 0);
    const auto la = Wait(a);
    ASSERT_NE(DSVR_AdviseItemData(item.c_str()), nullptr);
    const std::string first = DSVR_AdviseItemData(item.c_str());
    ASSERT_EQ(API_GetAdviseRecord(10, 0, &r), 0) << "one stop keeps the registration";
    EXPECT_EQ(r.ddeLinks, 1);
    ASSERT_EQ(CSU_PageGotoPrevious(docwin), 0);
    const auto lb = Wait(b);
    const std::string second = DSVR_AdviseItemData(item.c_str());
    EXPECT_NE(first, second) << "the page number differs";
    // The advise may arrive while a client still waits for its start's answer: order aside.
    auto sorted = [](std::vector<std::string> v) { return std::sort(v.begin(), v.end()), v; };
    EXPECT_EQ(sorted(la), sorted({"conv 1", "ok 1", "adv " + item + " " + first, "ok 1"}));
    EXPECT_EQ(sorted(lb), sorted({"conv 1", "ok 1", "adv " + item + " " + first, "adv " + item + " " + second, "ok 1"}));
    EXPECT_EQ(first.rfind("(HWND:" + std::to_string(OBJ_GetObjectIDTrace(docwin, VX_HERE)) + ")", 0), 0u) << first;
    EXPECT_EQ(API_GetAdviseRecord(10, 0, &r), -9) << "the second stop removed the registration";
    EXPECT_EQ(Client({"connect", "Vexilor", "Imaging", "advstart", "NotifyVX -- Nothing"}),
              (std::vector<std::string>{"conv 1", "ok 0"}));
}

} // namespace
