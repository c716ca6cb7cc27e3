// Notifications and queries through the advise registry: the registry's rules, the blocks
// clients find in their sections, queries and their waits, text windows and DDE advise items.
#include "apitest.h"

#include <cstdlib>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/controls.h"
#include "os/module.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/stubs.h"

namespace {

namespace win = os::window;

// What the client windows heard and how they answer queries.
struct Client {
    std::vector<std::vector<uint8_t>> blocks;  // the section's bytes at each "VN_API:Notify"
    int queries = 0;
    intptr_t reply = 0;           // the answer to "VN_API:Query"
    std::string answer;           // written to the section before replying
    bool rawAnswer = false;       // the answer fills the section without a NUL
    bool frameDisabledSeen = false;
    win::HWND queryFrame = 0;
};
std::map<win::HWND, Client> g_clients;
[[maybe_unused]] win::HWND g_laterClient = 0;      // answers its pending query when it gets kLater
constexpr uint32_t kLater = win::WM_USER + 77;
constexpr uint32_t kRaise = win::WM_USER + 78;
constexpr uint32_t kDie = win::WM_USER + 79;

std::string SectionOf(win::HWND w) {
    char name[48];
    snprintf(name, sizeof name, "VexilorClient:%#lX", (unsigned long)w);
    return name;
}

void WriteAnswer(win::HWND w, const Client& c) {
    os::shm::Section s;
    if (!os::shm::Open(SectionOf(w), &s)) return;
    if (c.rawAnswer)
        memset(s.data, 'x', s.size);
    else
        memcpy(s.data, c.answer.c_str(), c.answer.size() + 1);
    os::shm::Close(&s);
}

intptr_t ClientProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    Client& c = g_clients[w];
    if (m == win::RegisterWindowMessage("VN_API:Notify")) {
        os::shm::Section s;
        if (os::shm::Open(SectionOf(w), &s)) {
            const auto* p = static_cast<const uint8_t*>(s.data);
            const uint32_t size = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
            c.blocks.emplace_back(p, p + std::min<size_t>(size, s.size));
            os::shm::Close(&s);
        }
        return 0;
    }
    if (m == win::RegisterWindowMessage("VN_API:Query")) {
        ++c.queries;
        c.queryFrame = win::HWND(wp);
        c.frameDisabledSeen = wp && !win::IsWindowEnabled(win::HWND(wp));
        if (c.reply & 0xF0) WriteAnswer(w, c);
        return c.reply;
    }
    if (m == kLater) {
        WriteAnswer(w, c);
        win::PostMessage(c.queryFrame, win::RegisterWindowMessage("VN_API:QueryResult"), 0, 1);
        return 0;
    }
    if (m == kRaise) {
        API_NotifyCloseAll();
        return 0;
    }
    if (m == kDie) {
        win::DestroyWindow(w);
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

class Notify : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        API_ResetAdviseRegistry();
        g_clients.clear();
        win::RegisterClass("VxNotifyClient", ClientProc);
        frame_ = win::CreateWindow("VxNotifyClient", "frame", 0, 0, win::Rect{0, 0, 100, 100});
        COM_SetFrameWnd(frame_);
    }
    void TearDown() override {
        API_ResetAdviseRegistry();
        for (auto& s : sections_) {
            os::shm::Close(&s.second);
            os::shm::Remove(s.first);
        }
        COM_SetFrameWnd(0);
        win::DestroyWindow(frame_);
        win::ClearQueue();
        ApiTest::TearDown();
    }
    // A client with its window and its 64 KB section.
    win::HWND NewClient(size_t section = 65536) {
        const win::HWND w = win::CreateWindow("VxNotifyClient", "client", 0, 0, win::Rect{0, 0, 10, 10});
        os::shm::Section s;
        EXPECT_TRUE(os::shm::Create(SectionOf(w), section, &s));
        sections_[SectionOf(w)] = s;
        return w;
    }
    static VN_AdviseRecord Record(uint16_t code, uint32_t window, uint32_t message, uint32_t object, uint16_t mode) {
        VN_AdviseRecord r{};
        r.window = window, r.message = message, r.objectID = object, r.code = code, r.mode = mode;
        r.clientRef = 0x1234;
        return r;
    }
    static size_t Count(int32_t code) {
        size_t n = 0;
        while (API_GetAdviseRecord(code, int32_t(n), nullptr) == 0) ++n;
        return n;
    }
    static VN_AdviseRecord At(int32_t code, int32_t index) {
        VN_AdviseRecord r{};
        EXPECT_EQ(API_GetAdviseRecord(code, index, &r), 0);
        return r;
    }
    static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
    static uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

    win::HWND frame_ = 0;
    std::map<std::string, os::shm::Section> sections_;
};

TEST_F(Notify, AdviseRecordIsFortyBytesFieldByField) {
    static_assert(sizeof(VN_AdviseRecord) == VN_ADVISE_RECORD_SIZE);
    static_assert(offsetof(VN_AdviseRecord, table) == VN_ADVISE_OFF_TABLE);
    static_assert(offsetof(VN_AdviseRecord, objectID) == VN_ADVISE_OFF_OBJECT);
    static_assert(offsetof(VN_AdviseRecord, code) == VN_ADVISE_OFF_CODE);
    static_assert(offsetof(VN_AdviseRecord, mode) == VN_ADVISE_OFF_MODE);
    static_assert(offsetof(VN_AdviseRecord, ddeLinks) == VN_ADVISE_OFF_DDE_LINKS);
    static_assert(offsetof(VN_AdviseRecord, processID) == VN_ADVISE_OFF_PROCESS);
    static_assert(offsetof(VN_AdviseRecord, transport) == VN_ADVISE_OFF_TRANSPORT);
    SUCCEED();
}

// The registry's rules, one row each.
TEST_F(Notify, RegistryRules) {
    const win::HWND a = NewClient(), b = NewClient();
    // A duplicate is kept once, and both answers are 0.
    EXPECT_EQ(API_RegisterSpecialAdvise(10, 0, a, 0, 0, 7), 0);
    EXPECT_EQ(API_RegisterSpecialAdvise(10, 0, a, 0, 0, 7), 0);
    EXPECT_EQ(Count(10), 1u);
    // Query codes take mode 0 only; mode 1 also needs a notification code.
    EXPECT_EQ(API_RegisterSpecialAdvise(100, 0, a, 0, 1, 7), VN_ERR_INVALID_PARAMETERS);
    VN_AdviseRecord q = Record(100, a, 5, 0, 1);
    EXPECT_EQ(API_RegisterAdviseCommand(&q), VN_ERR_INVALID_PARAMETERS);
    // Codes outside 1..37 and 90..103, an object that does not exist, a mode without its
    // needs, and a record without a window but with a message.
    EXPECT_EQ(API_RegisterSpecialAdvise(38, 0, a, 0, 0, 7), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(API_RegisterSpecialAdvise(95, 0, a, 0, 0, 7), 0);
    EXPECT_EQ(API_RegisterSpecialAdvise(10, 999999, a, 0, 0, 7), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(API_RegisterSpecialAdvise(10, 0, a, 0, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(API_RegisterSpecialAdvise(10, 0, a, 0, 2, 7), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(API_RegisterSpecialAdvise(10, 0, 0, 0, 4, 7), VN_ERR_INVALID_PARAMETERS);
    VN_AdviseRecord nowin = Record(10, 0, 3, 0, 0);
    EXPECT_EQ(API_RegisterAdviseCommand(&nowin), VN_ERR_MUST_SET_HWND);
    EXPECT_EQ(API_UnregisterSpecialAdvise(10, 0, 0, 0, 0, 7), VN_ERR_INVALID_PARAMETERS);

    // Unregistering with object 0 removes that window's registrations whatever their objects.
    OBJ_Object* o1 = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* o2 = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    const uint32_t id1 = OBJ_GetObjectIDTrace(o1, VX_HERE), id2 = OBJ_GetObjectIDTrace(o2, VX_HERE);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, id1, b, 0, 0, 7), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, id2, b, 0, 0, 7), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, a, 0, 0, 7), 0);
    EXPECT_EQ(Count(7), 3u);
    EXPECT_EQ(API_UnregisterSpecialAdvise(7, 0, b, 0, 0, 7), 0);
    EXPECT_EQ(Count(7), 1u);
    EXPECT_EQ(API_UnregisterSpecialAdvise(7, 0, b, 0, 0, 7), VN_ERR_NOTFOUND);

    // The object filter: a registration for id1 hears id1's notifications only.
    ASSERT_EQ(API_RegisterSpecialAdvise(13, id1, b, 0, 0, 7), 0);
    API_NotifyCheckIn(o2);
    EXPECT_TRUE(g_clients[b].blocks.empty());
    API_NotifyCheckIn(o1);
    EXPECT_EQ(g_clients[b].blocks.size(), 1u);

    // The out value of a query nobody registered for is untouched.
    int32_t keep = 55;
    EXPECT_EQ(API_QueryCloseDocwin(o1, &keep), 0);
    EXPECT_EQ(keep, 55);

    // PrintComplete with status -2 carries -13.
    ASSERT_EQ(API_RegisterSpecialAdvise(23, 0, a, 0, 0, 7), 0);
    iAPI_NotifyPrintComplete(o1, -2);
    ASSERT_EQ(g_clients[a].blocks.size(), 1u);
    EXPECT_EQ(int16_t(U16(g_clients[a].blocks[0], 80)), VN_ERR_USER_ABORT);

    // A hotspot notification without an id answers -1 only when somebody listens.
    EXPECT_EQ(API_NotifyHotspotEvent(4, o1, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(4, 0, a, 0, 0, 7), 0);
    EXPECT_EQ(API_NotifyHotspotEvent(4, o1, nullptr, nullptr, nullptr, nullptr, 0, 0), VN_ERR_FAILURE);

    // The key table: ChangePage's key names code 10; a key not in the table names nothing.
    EXPECT_EQ(API_NotifyRequired(32783), 1);
    EXPECT_EQ(API_NotifyRequired(32784), 1) << "CheckIn";
    EXPECT_EQ(API_NotifyRequired(32808), 0) << "ScanComplete";
    EXPECT_EQ(API_NotifyRequired(12345), 0);
    OBJ_DestroyObjectTrace(o1, VX_HERE);
    OBJ_DestroyObjectTrace(o2, VX_HERE);
}

TEST_F(Notify, MenuInterceptsAndApprovals) {
    COM_GUI gui{};
    gui.hwnd = NewClient();
    EXPECT_EQ(API_RegisterMenuIntercept(100, 1, &gui), VN_ERR_INVALID_NOTIFY) << "nobody registered code 19";
    ASSERT_EQ(API_RegisterSpecialAdvise(19, 0, gui.hwnd, 0, 0, 7), 0);
    EXPECT_EQ(API_RegisterMenuIntercept(5120, 1, &gui), VN_ERR_INVALID_MENU_ID);
    EXPECT_EQ(API_RegisterMenuIntercept(5119, 1, &gui), 0);
    EXPECT_EQ(API_RegisterMenuIntercept(5119, 2, &gui), VN_ERR_INVALID_PARAMETERS);
    COM_GUI other{};
    other.hwnd = frame_;
    EXPECT_EQ(API_RegisterMenuIntercept(5119, 1, &other), VN_ERR_FAILURE) << "no registration of that window";
    EXPECT_EQ(API_MenuNotifyRequired(5119), 1);
    EXPECT_EQ(API_MenuNotifyRequired(5118), 0);

    // A command with an API id: intercepted, approved once, intercepted again.
    int32_t command = -1;
    for (int32_t c = 0; c < 5120 && command < 0; ++c)
        if (API_TranslateCommandToAPI(c) > 0) command = c;
    ASSERT_GE(command, 0);
    ASSERT_EQ(API_RegisterMenuIntercept(command, 1, &gui), 0);
    EXPECT_EQ(API_HandleMenuIntercept(&gui, command), 1);
    ASSERT_EQ(g_clients[gui.hwnd].blocks.size(), 1u);
    EXPECT_EQ(U16(g_clients[gui.hwnd].blocks[0], 80), uint32_t(API_TranslateCommandToAPI(command)));
    EXPECT_EQ(API_ApproveMenuAction(command), 0);
    EXPECT_EQ(API_HandleMenuIntercept(&gui, command), 0) << "the approved command passes once";
    EXPECT_EQ(API_HandleMenuIntercept(&gui, command), 1);
    // A command whose entry is off is not intercepted.
    ASSERT_EQ(API_RegisterMenuIntercept(command, 0, &gui), 0);
    EXPECT_EQ(API_HandleMenuIntercept(&gui, command), 0);
    EXPECT_EQ(API_ApproveMenuAction(5121), VN_ERR_INVALID_PARAMETERS);
    win::ClearQueue();
}

TEST_F(Notify, OperationIntercept) {
    EXPECT_EQ(API_OperationInterceptNotifyRequired(1), 0);
    EXPECT_EQ(API_SetOperationIntercept(2, 1), VN_ERR_FAILURE);
    EXPECT_EQ(API_SetOperationIntercept(1, 1), 0);
    EXPECT_EQ(API_OperationInterceptNotifyRequired(1), 1);
    EXPECT_EQ(API_OperationInterceptNotifyRequired(2), 0);
    // Posted even though no client holds an advise loop on the item.
    EXPECT_EQ(API_NotifyPageDeleteIntercept(nullptr, nullptr), 1);
    char text[64];
    DSVR_GetAdviseItemText(0x8024, sizeof text, text);
    EXPECT_STREQ(text, "(HWND:0) (OP:1) (PAGEID:0)");
}

// The blocks a client finds in its section, checked against the bytes of the wire document.
TEST_F(Notify, BlocksHaveTheirWireLayout) {
    const win::HWND w = NewClient();
    ASSERT_EQ(API_RegisterSpecialAdvise(4, 0, w, 0, 0, 0xABCD), 0);
    const char data[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(API_NotifyHotspotEvent(4, nullptr, nullptr, nullptr, "HOTSPOT-001", data, 5, 0), 0);
    ASSERT_EQ(g_clients[w].blocks.size(), 1u);
    const auto& b = g_clients[w].blocks[0];
    ASSERT_EQ(b.size(), 186u);
    EXPECT_EQ(U32(b, 0), 0x075DC09Eu);
    EXPECT_EQ(U32(b, 4), 186u);
    EXPECT_EQ(U16(b, 10), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[20]), "Notify");
    EXPECT_EQ(U16(b, 60), 4u);
    EXPECT_EQ(U32(b, 64), 0xABCDu);
    EXPECT_EQ(U16(b, 84), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[88]), "HOTSPOT-001");
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 100, b.begin() + 105), std::vector<uint8_t>({1, 2, 3, 4, 5}));
    EXPECT_EQ(b[185], 0);

    // A block larger than the section is not copied; the others still get theirs.
    const win::HWND small = NewClient(100);
    ASSERT_EQ(API_RegisterSpecialAdvise(4, 0, small, 0, 0, 1), 0);
    API_NotifyHotspotEvent(4, nullptr, nullptr, nullptr, "H", nullptr, 0, 0);
    EXPECT_TRUE(g_clients[small].blocks.empty());
    EXPECT_EQ(g_clients[w].blocks.size(), 2u);
    EXPECT_EQ(g_clients[w].blocks[1].size(), 168u + 1 + 0 + 2);
}

// A section that is not the user's private file is never written or read.
TEST_F(Notify, ForeignSectionsGetNothing) {
    const win::HWND open = NewClient(), theirs = NewClient();
    const std::string folder = os::shm::RuntimeFolder();
    ASSERT_EQ(chmod((folder + "/" + SectionOf(open)).c_str(), 0644), 0);
    if (geteuid() == 0) ASSERT_EQ(chown((folder + "/" + SectionOf(theirs)).c_str(), 65534, 65534), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, open, 0, 0, 1), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, theirs, 0, 0, 2), 0);
    API_NotifyCloseAll();
    EXPECT_TRUE(g_clients[open].blocks.empty());
    EXPECT_EQ(static_cast<const uint8_t*>(sections_[SectionOf(open)].data)[0], 0);
    if (geteuid() == 0) EXPECT_EQ(static_cast<const uint8_t*>(sections_[SectionOf(theirs)].data)[0], 0);
}

// The core's stubs of library 15 reach the library with their arguments as given.
TEST_F(Notify, CoreStubsReachTheLibrary) {
    const os::Handle module = os::module::LoadLibrary(std::string(VX_ENGINE_DIR) + "/VX2_api.so");
    ASSERT_NE(module, 0u);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(VN_API_LIBRARY_ID, module);
    const win::HWND w = NewClient();
    ASSERT_EQ(API_RegisterSpecialAdvise(4, 0, w, 0, 0, 1), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(18, 0, w, 0, 0, 1), 0);
    const char bytes[] = "abc";
    const VN_HotspotData data{bytes, 3};
    const MPL_Point point{0, 0};
    EXPECT_EQ(API_NotifyHotspotActivated(nullptr, nullptr, &point, "H1", &data), 0);
    EXPECT_EQ(API_NotifyHotspotHighlighted(nullptr, nullptr, &point, "H2", &data, 1), 0);
    ASSERT_EQ(g_clients[w].blocks.size(), 2u);
    EXPECT_EQ(U16(g_clients[w].blocks[0], 60), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&g_clients[w].blocks[0][88]), "H1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g_clients[w].blocks[0][91]), 3), "abc");
    EXPECT_EQ(U16(g_clients[w].blocks[1], 86), 1u) << "highlighted";
    MSG_LanguageRecord lang{};
    snprintf(lang.englishName, sizeof lang.englishName, "French");
    ASSERT_EQ(API_RegisterSpecialAdvise(25, 0, w, 0, 0, 1), 0);
    EXPECT_EQ(API_NotifyLanguageChanged(&lang), 0);
    ASSERT_EQ(g_clients[w].blocks.size(), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&g_clients[w].blocks[2][80]), "French");
    vx::imh::ClearTable();
    os::module::FreeLibrary(module);
}

// A reader written from the wire document alone (python3 mmap and struct) finds the fields.
TEST_F(Notify, PythonReaderFindsThePageChangeBlock) {
    const win::HWND w = NewClient();
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* page = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    ASSERT_EQ(API_RegisterSpecialAdvise(10, 0, w, 0, 0, 0x5151), 0);
    EXPECT_EQ(API_NotifyChangePage(docwin, page), 0);
    ASSERT_EQ(g_clients[w].blocks.size(), 1u);
    const std::string file = os::shm::RuntimeFolder() + "/" + SectionOf(w);
    const std::string script =
        "import mmap,struct,sys\n"
        "f=open(sys.argv[1],'r+b'); m=mmap.mmap(f.fileno(),0)\n"
        "v,size,_,kind=struct.unpack_from('<IIHH',m,0)\n"
        "name=m[20:60].split(b'\\0')[0].decode()\n"
        "code,=struct.unpack_from('<H',m,60); ref,obj=struct.unpack_from('<II',m,64)\n"
        "pid,num=struct.unpack_from('<IH',m,80)\n"
        "print('%#x %d %d %s %d %#x %d %d %d' % (v,size,kind,name,code,ref,obj,pid,num))\n";
    const std::string py = dir_ + "/reader.py", out = dir_ + "/reader.out";
    FILE* f = fopen(py.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(script.c_str(), f);
    fclose(f);
    ASSERT_EQ(system(("/usr/bin/python3 '" + py + "' '" + file + "' > '" + out + "'").c_str()), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    char expect[128];
    snprintf(expect, sizeof expect, "0x75dc09e 168 2 Notify 10 0x5151 %u %u 0", OBJ_GetObjectIDTrace(docwin, VX_HERE),
             OBJ_GetObjectIDTrace(page, VX_HERE));
    EXPECT_EQ(line, expect);
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(Notify, QueriesAnswerAtOnceOrLater) {
    const win::HWND a = NewClient(), b = NewClient();
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    // At once: reply 0x11 with "0" refuses the close.
    ASSERT_EQ(API_RegisterSpecialAdvise(100, 0, a, 0, 0, 1), 0);
    g_clients[a].reply = 0x11;
    g_clients[a].answer = "0";
    int32_t answer = 1;
    EXPECT_EQ(API_QueryCloseDocwin(docwin, &answer), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(g_clients[a].frameDisabledSeen);
    EXPECT_TRUE(win::IsWindowEnabled(frame_));

    // Answer code 2 is no answer: the next registration is asked.
    ASSERT_EQ(API_RegisterSpecialAdvise(100, 0, b, 0, 0, 2), 0);
    g_clients[b].reply = 0x12;
    answer = 1;
    EXPECT_EQ(API_QueryCloseDocwin(docwin, &answer), 0);
    EXPECT_EQ(g_clients[b].queries, 1);
    EXPECT_EQ(g_clients[a].queries, 2);
    EXPECT_EQ(answer, 0);

    // Later: the engine pumps meanwhile and serves another delivery (b hears CloseAll).
    g_clients[b].reply = 0x12;
    g_clients[a].reply = 0;
    g_clients[a].answer = "7";
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, b, 0, 0, 2), 0);
    win::PostMessage(a, kRaise, 0, 0);
    win::PostMessage(a, kLater, 0, 0);
    answer = 1;
    EXPECT_EQ(API_QueryCloseDocwin(docwin, &answer), 0);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(g_clients[b].blocks.size(), 1u) << "the delivery made while waiting";
    EXPECT_TRUE(win::IsWindowEnabled(frame_));
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
}

TEST_F(Notify, AQueryWhoseClientDiesEndsItsWait) {
    const win::HWND a = NewClient();
    ASSERT_EQ(API_RegisterSpecialAdvise(101, 0, a, 0, 0, 1), 0);
    g_clients[a].reply = 0;
    win::PostMessage(a, kDie, 0, 0);
    int32_t answer = 9;
    EXPECT_EQ(API_QueryTerminate(&answer), 0);
    EXPECT_EQ(answer, 9);
    EXPECT_TRUE(win::IsWindowEnabled(frame_));
}

// A name answer is read within the section and cut to the caller's buffer.
TEST_F(Notify, ResolveNameAnswersAreBounded) {
    const win::HWND a = NewClient(4096);
    ASSERT_EQ(API_RegisterSpecialAdvise(102, 0, a, 0, 0, 1), 0);
    g_clients[a].reply = 0x11;
    g_clients[a].rawAnswer = true;  // 4096 bytes of 'x', no NUL
    char result[516];
    EXPECT_EQ(API_QueryResolveName(1, nullptr, "name", result, int32_t(sizeof result)), 0);
    EXPECT_EQ(strlen(result), sizeof result - 1);
    g_clients[a].rawAnswer = false;
    g_clients[a].answer = "C:\\maps\\sheet.tif";
    char small[8];
    EXPECT_EQ(API_QueryResolveName(1, nullptr, "name", small, int32_t(sizeof small)), 0);
    EXPECT_STREQ(small, "C:\\maps");
}

TEST_F(Notify, TextWindowsGetTheLine) {
    const win::HWND list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    const win::HWND combo = win::CreateWindow("COMBOBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    const win::HWND edit = win::CreateWindow("EDIT", "", 0, 0, win::Rect{0, 0, 50, 50});
    const win::HWND user = NewClient(), seven = NewClient();
    ASSERT_TRUE(list && combo && edit);
    static std::string heard;
    win::RegisterClass("VxNotifyText", [](win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m == VN_WIRE_TEXT_MESSAGE) heard = reinterpret_cast<const char*>(lp);
        return win::DefWindowProc(w, m, wp, lp);
    });
    const win::HWND taker = win::CreateWindow("VxNotifyText", "", 0, 0, win::Rect{0, 0, 5, 5});
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, list, 0, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, combo, 1, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, edit, 2, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, taker, 3, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, seven, 7, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(7, 0, user, win::WM_SETTEXT, 1, 0), 0);
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    const uint32_t id = OBJ_GetObjectIDTrace(docwin, VX_HERE);
    EXPECT_EQ(API_NotifyChangeDocwin(docwin, 1), 0);
    const std::string text = "(HWND:" + std::to_string(id) + ") (FOCUS:1)";
    const std::string line = "(NOTIFYID:7) " + text;
    char got[200] = {};
    win::SendMessage(list, win::LB_GETTEXT, 0, intptr_t(got));
    EXPECT_EQ(got, line);
    memset(got, 0, sizeof got);
    win::SendMessage(combo, os::controls::CB_GETLBTEXT, 0, intptr_t(got));
    EXPECT_EQ(got, line);
    EXPECT_EQ(win::GetWindowText(edit), line);
    EXPECT_EQ(heard, line);
    EXPECT_EQ(win::GetWindowText(user), text) << "a WM_SETTEXT registration gets the text, not the block";
    EXPECT_EQ(win::GetWindowText(seven), "client") << "kind 7 receives nothing";
    EXPECT_TRUE(g_clients[user].blocks.empty());

    // A window found gone loses its registration.
    win::DestroyWindow(edit);
    EXPECT_EQ(Count(7), 6u);
    API_NotifyChangeDocwin(docwin, 0);
    EXPECT_EQ(Count(7), 5u);
    win::DestroyWindow(list);
    win::DestroyWindow(combo);
    win::DestroyWindow(taker);
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
}

TEST_F(Notify, TextsOfTheNotifications) {
    const win::HWND list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    auto last = [&]() {
        const intptr_t n = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
        char got[400] = {};
        if (n > 0) win::SendMessage(list, win::LB_GETTEXT, uintptr_t(n - 1), intptr_t(got));
        return std::string(got);
    };
    for (uint16_t code : {1, 2, 5, 12, 16, 17, 23, 25, 28, 30, 36})
        ASSERT_EQ(API_RegisterSpecialAdvise(code, 0, list, 0, 4, 0), 0);
    API_NotifyTerminate();
    EXPECT_EQ(last(), "(NOTIFYID:2) ");
    API_NotifyAPIInUse(VN_TRACE_RESOLVER, "(ERROR:3)");
    EXPECT_EQ(last(), "(NOTIFYID:5) Resolver - (ERROR:3)");
    iAPI_NotifyPrintComplete(nullptr, -5);
    EXPECT_EQ(last(), "(NOTIFYID:23) (HWND:0) (STATE:-1)");
    VN_MeasureRecord two{10.5, 3, 4, 99, 88, 0, 2};
    API_NotifyRelativeMeasure(two);
    EXPECT_EQ(last(), "(NOTIFYID:16) (HWND:0) (DX:3.000) (DY:4.000) (LEN:10.500) (COUNT:2) (AREA:0) (PERIMETER:0)");
    VN_MeasureRecord three{1, 2, 3, 4.25, 5.125, 0, 3};
    API_NotifyRelativeMeasure(three);
    EXPECT_EQ(last(),
              "(NOTIFYID:16) (HWND:0) (DX:2.000) (DY:3.000) (LEN:1.000) (COUNT:3) (AREA:5.125) (PERIMETER:4.250)");
    iAPI_NotifyHSAHotspotActivated("go there");
    EXPECT_EQ(last(), "(NOTIFYID:17) go there");
    MSG_LanguageRecord lang{};
    snprintf(lang.englishName, sizeof lang.englishName, "German");
    iAPI_NotifyLanguageChanged(&lang);
    EXPECT_EQ(last(), "(NOTIFYID:25) (ENGLISH:German)");
    int32_t answer = 1;
    API_NotifyCloseDocwinRequest(&answer, nullptr);
    EXPECT_EQ(answer, 0) << "the registered client takes the decision over";
    EXPECT_EQ(last(), "(NOTIFYID:36) (HWND:0)");
    win::DestroyWindow(list);
}

// Trace line "TRACE:3 (NOTIFY: %d) %s" for each delivered notification but code 5.
TEST_F(Notify, TraceLines) {
    api_->traceLevel = 3;
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    const win::HWND list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, list, 0, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(5, 0, list, 0, 4, 0), 0);
    API_NotifyCloseAll();
    API_NotifyAPIInUse(1, "hidden");
    iAPI_NotifyScanStart();  // nobody listens: no line
    MSG_Logout();
    const std::string log = Log();
    EXPECT_NE(log.find("TRACE:3 (NOTIFY: 12) "), std::string::npos);
    EXPECT_EQ(log.find("(NOTIFY: 5)"), std::string::npos);
    EXPECT_EQ(log.find("(NOTIFY: 30)"), std::string::npos);
    api_->traceLevel = 0;
    win::DestroyWindow(list);
}

// DDE advise loops count on one registration per code.
TEST_F(Notify, DDEAdviseLoops) {
    struct Posts {
        std::vector<std::string> items, texts;
    } posts;
    DSVR_SetPostHook(
        [](const char* item, const char* text, void* user) {
            static_cast<Posts*>(user)->items.push_back(item);
            static_cast<Posts*>(user)->texts.push_back(text);
        },
        &posts);
    EXPECT_EQ(DSVR_AdviseStart("NotifyVX -- ChangePage"), 1);
    EXPECT_EQ(DSVR_AdviseStart("notifyvx -- changepage"), 1) << "item names compare without case";
    ASSERT_EQ(Count(10), 1u);
    EXPECT_EQ(At(10, 0).ddeLinks, 2);
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* page = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    API_NotifyChangePage(docwin, page);
    ASSERT_EQ(posts.items.size(), 1u);
    EXPECT_EQ(posts.items[0], "NotifyVX -- ChangePage");
    const std::string text = "(HWND:" + std::to_string(OBJ_GetObjectIDTrace(docwin, VX_HERE)) +
                             ") (PAGENUM:0) (PAGEID:" + std::to_string(OBJ_GetObjectIDTrace(page, VX_HERE)) + ")";
    EXPECT_EQ(posts.texts[0], text);
    ASSERT_NE(DSVR_AdviseItemData("NotifyVX -- ChangePage"), nullptr);
    EXPECT_EQ(DSVR_AdviseItemData("NotifyVX -- ChangePage"), text);
    char got[100];
    DSVR_GetAdviseItemText(0x800F, sizeof got, got);
    EXPECT_EQ(got, text);
    DSVR_GetAdviseItemText(0x800F, 6, got);
    EXPECT_STREQ(got, "(HWND");

    EXPECT_EQ(DSVR_AdviseStop("NotifyVX -- ChangePage"), 1);
    EXPECT_EQ(Count(10), 1u) << "one loop is still open";
    EXPECT_EQ(DSVR_AdviseStop("NotifyVX -- ChangePage"), 1);
    EXPECT_EQ(Count(10), 0u);
    API_NotifyChangePage(docwin, page);
    EXPECT_EQ(posts.items.size(), 1u);

    // Code 37 has no item; an unknown item is logged.
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    EXPECT_EQ(DSVR_AdviseStart("NotifyVX -- ClickVectorObject"), 0);
    MSG_Logout();
    EXPECT_NE(Log().find("Invalid Advise Topic - NotifyVX -- ClickVectorObject"), std::string::npos);
    EXPECT_EQ(DSVR_NotifyCodeOfItem(0x8030), 36);
    EXPECT_EQ(DSVR_NotifyCodeOfItem(0x8031), 0);
    DSVR_SetPostHook(nullptr, nullptr);
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

} // namespace
