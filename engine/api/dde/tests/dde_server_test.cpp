// The DDE server as client processes see it: start and stop, the System topic's items, wild
// connects, executes and requests on the engine topic, another user's client.
#include "apitest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/dde.h"
#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

namespace ddeml = os::dde;
namespace ipc = os::ipc;

std::vector<std::string> g_calls;

int32_t Record(const char* name, int32_t count, char** args, char* reply, int32_t status) {
    std::string line = name;
    for (int32_t i = 0; i < count; ++i) line += std::string("|") + args[i];
    g_calls.push_back(line);
    if (reply) snprintf(reply, 64000, "%s reply", name);
    return status;
}
int32_t Refresh(int32_t n, char** a, char* r) { return Record("Refresh", n, a, r, 0); }
int32_t GetZoom(int32_t n, char** a, char* r) { return Record("GetZoomFactor", n, a, r, 0); }
int32_t Failing(int32_t n, char** a, char* r) { return Record("SetZoom", n, a, r, -4); }

std::string Hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) snprintf(b, sizeof b, "%02x", c), out += b;
    return out;
}
std::string Data(const std::string& text) { return "data " + std::to_string(text.size() + 1) + " " + Hex(text) + "00"; }

class DdeServer : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        g_calls.clear();
        DSVR_SetHandlerForTests("Refresh", Refresh);
        DSVR_SetHandlerForTests("GetZoomFactor", GetZoom);
        DSVR_SetHandlerForTests("SetZoom", Failing);
    }
    void TearDown() override {
        API_Uninitialize();
        DSVR_SetHandlerForTests("Refresh", nullptr);
        DSVR_SetHandlerForTests("GetZoomFactor", nullptr);
        DSVR_SetHandlerForTests("SetZoom", nullptr);
        ddeml::SetAvailable(true);
        ipc::Stop();
        ApiTest::TearDown();
    }
    // Runs the client program (as `user` when given) while serving its transactions; its lines.
    std::vector<std::string> Client(const std::vector<std::string>& args, const char* user = nullptr) {
        const std::string out = dir_ + "/client.out";
        const pid_t pid = fork();
        if (pid == 0) {
            FILE* f = freopen(out.c_str(), "w", stdout);
            (void)f;
            const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_dde_client";
            std::vector<const char*> argv;
            if (user) {
                for (const char* a : {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}) argv.push_back(a);
                (void)user;
            }
            argv.push_back(exe.c_str());
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execvp(argv[0], const_cast<char**>(argv.data()));
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) ipc::Service(20);
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(DdeServer, TheSystemTopicAnswersItsItemsWithTheirNul) {
    snprintf(api_->ddeTopic, sizeof api_->ddeTopic, "%s", "Plans");
    ASSERT_EQ(API_Initialize(), 0);
    DSVR_SetLastStatus(7);
    const auto lines = Client({"connect", "VEXILOR", "system", "req", "SysItems", "req", "Topics", "req", "Status",
                               "req", "Formats", "req", "Help", "req", "TopicItemList", "req", "Status", "2", "req",
                               "Nothing"});
    const std::vector<std::string> want = {
        "conv 1",
        Data("SysItems\tTopics\tStatus\tFormats\tHelp\tTopicItemList"),
        Data("System\tImaging"),
        Data("Ready"),
        Data("CF_TEXT"),
        Data("Vexilor Help:\r\n\nTopics Supported: System Imaging.\r\n\nCommands supported under the 'Imaging' "
             "topic:\r\n"),
        "nodata",
        "nodata",
        "nodata",
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(DSVR_GetLastStatus(), 7) << "System requests leave the last status";
    EXPECT_EQ(Client({"connect", "vexilor", "plans"}), std::vector<std::string>{"conv 1"});
    EXPECT_EQ(Client({"connect", "vexilor", "Imaging"}), std::vector<std::string>{"conv 0"})
        << "the renamed topic replaces the default";
    EXPECT_EQ(Client({"connect", "Other", "System"}), std::vector<std::string>{"conv 0"});
}

TEST_F(DdeServer, AWildConnectListsBothTopicsAndAZeroPair) {
    ASSERT_EQ(API_Initialize(), 0);
    EXPECT_EQ(Client({"wild", "", ""}),
              (std::vector<std::string>{"pair Vexilor System", "pair Vexilor Imaging", "zero"}));
    // A name keeps the case its process first gave it, as atoms do.
    EXPECT_EQ(Client({"wild", "vexilor", "IMAGING"}), (std::vector<std::string>{"pair vexilor IMAGING", "zero"}));
    EXPECT_EQ(Client({"wild", "Other", ""}), (std::vector<std::string>{"zero"}));
}

TEST_F(DdeServer, ExecutesAndRequestsRunCommandsAndKeepTheLastStatus) {
    ASSERT_EQ(API_Initialize(), 0);
    struct Case {
        std::vector<std::string> script;
        std::vector<std::string> lines;
        int32_t status;
        std::vector<std::string> calls;
    } cases[] = {
        {{"connect", "Vexilor", "System", "exec", "[Refresh][refresh]"}, {"conv 1", "flags 8000"}, 0,
         {"Refresh", "Refresh"}},
        {{"connect", "Vexilor", "Imaging", "exec", "[Refresh][SetZoom(0, 3)][Refresh]"}, {"conv 1", "flags 0"}, -4,
         {"Refresh", "SetZoom|0|3"}},
        {{"connect", "Vexilor", "Imaging", "exec", ""}, {"conv 1", "flags 0"}, -7, {}},
        {{"connect", "Vexilor", "Imaging", "req", "GetZoomFactor(0)"}, {"conv 1", Data("GetZoomFactor reply")}, 0,
         {"GetZoomFactor|0"}},
        {{"connect", "Vexilor", "Imaging", "req", "Refresh"}, {"conv 1", "nodata"}, -80, {}},
        {{"connect", "Vexilor", "Imaging", "req", "NoSuchItem"}, {"conv 1", "nodata"}, -10, {}},
        {{"connect", "Vexilor", "Imaging", "req", "DocWinDesc"}, {"conv 1", "nodata"}, -10, {}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(Client(c.script), c.lines) << c.script.back();
        EXPECT_EQ(DSVR_GetLastStatus(), c.status) << c.script.back();
        EXPECT_EQ(g_calls, c.calls) << c.script.back();
    }
}

// A command that pumps messages lets the next transaction in: it is refused busy.
TEST_F(DdeServer, ANestedExecuteIsAnsweredBusy) {
    ASSERT_EQ(API_Initialize(), 0);
    static pid_t inner = 0;
    static std::string innerOut;
    innerOut = dir_ + "/inner.out";
    DSVR_SetHandlerForTests("Refresh", [](int32_t, char**, char*) -> int32_t {
        g_calls.push_back("outer");
        inner = fork();
        if (inner == 0) {
            FILE* f = freopen(innerOut.c_str(), "w", stdout);
            (void)f;
            const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_dde_client";
            execl(exe.c_str(), exe.c_str(), "connect", "Vexilor", "Imaging", "exec", "[Refresh]", "req", "Anything",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        while (waitpid(inner, &status, WNOHANG) == 0) ipc::Service(20);
        return 0;
    });
    EXPECT_EQ(Client({"connect", "Vexilor", "Imaging", "exec", "[Refresh]"}),
              (std::vector<std::string>{"conv 1", "flags 8000"}));
    std::ifstream in(innerOut);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"conv 1", "flags 4000", "nodata"}));
    EXPECT_EQ(g_calls, std::vector<std::string>{"outer"});
    EXPECT_EQ(DSVR_GetLastStatus(), 0) << "the outer command's status is stored when it ends";
}

TEST_F(DdeServer, StartAndStop) {
    EXPECT_EQ(API_Uninitialize(), 1) << "without a start";
    EXPECT_EQ(API_Initialize(), 0);
    EXPECT_NE(DSVR_Instance(), 0u);
    EXPECT_EQ(Client({"connect", "Vexilor", "System"}), std::vector<std::string>{"conv 1"});
    EXPECT_EQ(API_Uninitialize(), 1);
    EXPECT_EQ(DSVR_Instance(), 0u);
    EXPECT_EQ(Client({"connect", "Vexilor", "System"}), std::vector<std::string>{"conv 0"}) << "the service is gone";
    EXPECT_EQ(API_Uninitialize(), 1);

    ddeml::SetAvailable(false);
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    EXPECT_EQ(API_Initialize(), -1);
    MSG_Logout();
    EXPECT_EQ(DSVR_Instance(), 0u);
    // The message's text lives in the language files: the log holds one entry.
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find("LOG: "); at != std::string::npos; at = log.find("LOG: ", at + 1)) ++n;
    EXPECT_EQ(n, 1u) << log;
}

// While the host shuts down a notification waits for its client's answer, as a query does.
TEST_F(DdeServer, ShuttingDownMakesDeliveriesWait) {
    namespace win = os::window;
    static std::vector<std::string> heard;
    heard.clear();
    win::RegisterClass("VxDdeShutClient", [](win::HWND, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == win::RegisterWindowMessage("VN_API:Notify")) heard.push_back("notify");
        if (m == win::RegisterWindowMessage("VN_API:Query")) return heard.push_back("query"), 0x11;
        return 0;
    });
    const win::HWND client = win::CreateWindow("VxDdeShutClient", "", 0, 0, win::Rect{0, 0, 10, 10});
    char name[48];
    snprintf(name, sizeof name, "VexilorClient:%#lX", (unsigned long)client);
    os::shm::Section section;
    ASSERT_TRUE(os::shm::Create(name, 65536, &section));
    static int token = 0;
    EXPECT_EQ(API_ShuttingDown(&token), &token);
    ASSERT_EQ(API_Initialize(), 0) << "the start keeps the value";
    ASSERT_EQ(API_RegisterSpecialAdvise(2, 0, client, 0, 0, 1), 0);
    API_NotifyTerminate();
    EXPECT_EQ(API_ShuttingDown(nullptr), nullptr);
    API_NotifyTerminate();
    EXPECT_EQ(heard, (std::vector<std::string>{"query", "notify"}));
    API_ResetAdviseRegistry();
    os::shm::Close(&section);
    os::shm::Remove(name);
    win::DestroyWindow(client);
}

// Another user's client cannot reach the runtime folder, so it reaches no conversation.
TEST_F(DdeServer, AClientOfAnotherUserRunsNothing) {
    if (geteuid() != 0 || system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs root and setpriv";
    ASSERT_EQ(API_Initialize(), 0);
    DSVR_SetLastStatus(5);
    const auto lines = Client({"connect", "Vexilor", "Imaging", "exec", "[Refresh]"}, "nobody");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0] == "conv 0" || lines[0] == "noinit") << lines[0];
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(DSVR_GetLastStatus(), 5);
}

// Every packet carries its sender's credentials: one claiming another user (which only a
// privileged sender can forge) is dropped unread and its connection closed, so nothing runs.
TEST_F(DdeServer, APacketOfAnotherUserIsDroppedUnread) {
    if (geteuid() != 0) GTEST_SKIP() << "forging credentials needs root";
    ASSERT_EQ(API_Initialize(), 0);
    const std::string sock = os::shm::RuntimeFolder() + "/ipc-" + std::to_string(getpid());
    const std::string out = dir_ + "/forged.out";
    // A connect with honest credentials, then an execute claiming user 65534.
    const std::string py =
        "import socket,struct,sys,os\n"
        "def pk(kind,serial,conv,n1,n2,data,has):\n"
        " a=n1.encode()+b'\\0' if n1 else b''\n"
        " b=n2.encode()+b'\\0' if n2 else b''\n"
        " return struct.pack('<IHHIIIHHHHI',0x44445856,kind,0,serial,conv,0,has,0,len(a),len(b),len(data))+a+b+data\n"
        "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
        "s.connect(sys.argv[1])\n"
        "s.send(pk(1,1,7,'Vexilor','Imaging',b'',0))\n"
        "r=s.recv(65536)\n"
        "conv=struct.unpack_from('<I',r,16)[0]\n"
        "cred=struct.pack('iII',os.getpid(),65534,65534)\n"
        "s.sendmsg([pk(3,2,conv,'','',b'[Refresh]\\0',1)],[(socket.SOL_SOCKET,socket.SCM_CREDENTIALS,cred)])\n"
        "print('conv',1 if conv else 0)\n"
        "print('closed' if s.recv(65536)==b'' else 'answered')\n";
    std::ofstream(dir_ + "/forge.py") << py;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout)) _exit(126);
        execl("/usr/bin/python3", "python3", (dir_ + "/forge.py").c_str(), sock.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) ipc::Service(20);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"conv 1", "closed"}));
    EXPECT_TRUE(g_calls.empty());
}

// A poke from a client process changes a hotspot's data on the engine topic.
TEST_F(DdeServer, APokeSetsHotspotData) {
    EEL_InstallCoreHooksForTests();
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_TRUE(page && layer);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, layer, VX_HERE), 0);
    EEL_OBJECT* root = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)))->root;
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.end = {100, 50};
    EEL_OBJECT* group = ISL_ConvertObjectToHotspot(line, "h7", "old");
    ASSERT_NE(group, nullptr);
    EEL_AppendObject(root, group);
    ASSERT_EQ(API_Initialize(), 0);
    const std::string lyr = std::to_string(OBJ_GetObjectIDTrace(layer, VX_HERE));
    EXPECT_EQ(Client({"connect", "Vexilor", "Imaging", "poke", "SetHotspotData",
                      "(HWND:0) (LYR:" + lyr + ") (HID:h7) (DATA)fresh", "poke", "SetHotspotData",
                      "(HWND:0) (LYR:" + lyr + ") (HID:h7)", "poke", "Nothing", "x", "connect", "Vexilor", "System",
                      "poke", "SetHotspotData", "(HWND:0) (LYR:" + lyr + ") (HID:h7) (DATA)system"}),
              (std::vector<std::string>{"conv 1", "flags 8000", "flags 0", "flags 0", "conv 1", "flags 0"}));
    const char* data = nullptr;
    ASSERT_EQ(ISL_GetHotspotData(layer, "h7", &data), 0);
    EXPECT_STREQ(data, "fresh");
    API_Uninitialize();
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

} // namespace
