// The library against a recording server in another process: the blocks it sends, what it
// copies back, its own refusals, notifications and queries by token, and absent or dead peers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/gmem.h"
#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "recording_server.h"
#include "vnapi.h"
#include "vx/apiwire.h"

namespace {

using vntest::Hex;

vntest::RecordingServer g_server;
std::string g_dir;

struct Call {
    uint32_t size = 0;
    std::string rest;      // after the size: "second N ..." or the block's hex
    std::vector<uint8_t> block;
};


std::vector<Call> AllCalls();
Call LastCall() {
    const std::vector<Call> all = AllCalls();
    return all.empty() ? Call{} : all.back();
}

// Every call recorded, oldest first.
std::vector<Call> AllCalls() {
    std::vector<Call> all;
    for (const auto& l : g_server.Records()) {
        if (l.rfind("C ", 0) != 0) continue;
        Call c;
        const size_t sp = l.find(' ', 2);
        c.size = uint32_t(strtoul(l.substr(2, sp - 2).c_str(), nullptr, 10));
        c.rest = l.substr(sp + 1);
        c.block = vntest::Unhex(c.rest.substr(c.rest.rfind(' ') + 1));
        all.push_back(c);
    }
    return all;
}

std::string CommandOf(const Call& c) {
    return c.block.size() >= 60 ? std::string(reinterpret_cast<const char*>(c.block.data() + 20), strnlen(reinterpret_cast<const char*>(c.block.data() + 20), 40)) : "";
}

size_t Calls() {
    size_t n = 0;
    for (const auto& l : g_server.Records()) n += l.rfind("C ", 0) == 0;
    return n;
}

std::string Field(const Call& c, size_t at, size_t n) { return at + n <= c.block.size() ? Hex(c.block.data() + at, n) : "short"; }

std::string Le(uint32_t v, int n) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
    return Hex(b, size_t(n));
}

// A command's name, block size and fields at their offsets after a call answered 0.
struct PackCase {
    const char* name;
    uint32_t size;
    std::vector<std::pair<size_t, std::string>> fields;
    std::function<int32_t()> call;
};

void ExpectPacked(const std::vector<PackCase>& cases) {
    for (const PackCase& k : cases) {
        g_server.Script({"0"});
        EXPECT_EQ(k.call(), 0) << k.name;
        const Call c = LastCall();
        EXPECT_EQ(c.size, k.size) << k.name;
        EXPECT_EQ(CommandOf(c), k.name);
        for (const auto& [at, hex] : k.fields) EXPECT_EQ(Field(c, at, hex.size() / 2), hex) << k.name << " +" << at;
    }
}

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        os::window::PumpMessages();
        os::ipc::Service(5);
    }
}

class ClientApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/vnapi-test-XXXXXX";
        g_dir = mkdtemp(tmpl);
        const std::string run = g_dir + "/run";
        mkdir(run.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ASSERT_TRUE(g_server.Start(g_dir));
        ASSERT_EQ(VN_Startup(1), 0);
        VN_SetTransportMechanism(2);
        VN_SetServerTransportWindow(g_server.frame);
    }
    static void TearDownTestSuite() {
        VN_Shutdown();
        g_server.Stop();
        std::string rm = "rm -rf " + g_dir;
        if (system(rm.c_str()) != 0) {}
    }
    void SetUp() override {
        VN_SetTransportMechanism(2);
        VN_SetServerTransportWindow(g_server.frame);
    }
};

TEST_F(ClientApi, VersionBlockHasTheGoldenHeaderAndCopiesResultsOut) {
    g_server.Script({"0 @60=07003c009e00 @66=0100 @68=372e363047430000"});
    uint16_t major = 0, minor = 0, build = 0;
    char text[10] = "unset";
    ASSERT_EQ(VN_GetVXVersion(&major, &minor, &build, 10, text), 0);
    const Call c = LastCall();
    ASSERT_EQ(c.size, 82u);
    std::string header = "9ec05d07" "52000000" "0100" "0000" "00000000" "00000000" + Hex(reinterpret_cast<const uint8_t*>("GetVXVersion"), 12);
    header += std::string(2 * (40 - 12), '0');
    EXPECT_EQ(Field(c, 0, 60), header);
    EXPECT_EQ(Field(c, 60, 2), "0a00");
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 60);
    EXPECT_EQ(build, 158);
    EXPECT_STREQ(text, "7.60GC");
}

TEST_F(ClientApi, BlocksOverTheSectionTravelInASecondSectionThatIsRemovedAfter) {
    // A second section left by a killed call of this client is replaced.
    {
        uint32_t id = 0;
        ASSERT_EQ(VN_GetClientID(&id, 0), 0);
        char name[48];
        snprintf(name, sizeof name, VN_WIRE_SECTION2_FORMAT, (unsigned long)id);
        os::shm::Section left;
        ASSERT_TRUE(os::shm::Create(name, 100, &left));
        os::shm::Close(&left);
    }
    for (const uint32_t size : {65537u, 65536u, 65537u}) {
        const std::string text(size - 96, 'x');
        g_server.Script({"0"});
        ASSERT_EQ(VN_SetPropertyString(-1, 0x110016, 0, text.c_str()), 0);
        const Call c = LastCall();
        EXPECT_EQ(c.size, size);
        if (size == 65536) EXPECT_EQ(c.rest.rfind("second", 0), std::string::npos);
        else EXPECT_EQ(c.rest.rfind("second 65538 ", 0), 0u) << c.rest.substr(0, 40);
        uint32_t id = 0;
        ASSERT_EQ(VN_GetClientID(&id, 0), 0);
        char name[48];
        snprintf(name, sizeof name, VN_WIRE_SECTION2_FORMAT, (unsigned long)id);
        os::shm::Section s;
        EXPECT_FALSE(os::shm::Open(name, &s));
    }
}

int32_t Noop() { return 0; }

// The library's refusals send nothing.
TEST_F(ClientApi, RefusedArgumentsSendNothing) {
    char buf[8];
    uint32_t id;
    VN_VersionRecord rec;
    const auto cb = reinterpret_cast<VN_ADVISEPROC>(Noop);
    struct Case {
        const char* what;
        int32_t (*call)(char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC);
        int32_t want;
    };
    const Case cases[] = {
        {"transport 3", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_SetTransportMechanism(3); }, -4},
        {"client id NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GetClientID(nullptr, 0); }, -4},
        {"set client 0", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_SetClientID(0); }, -4},
        {"set unknown client", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_SetClientID(12345); }, -1},
        {"advise NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_RegisterAdvise(8, 0, nullptr); }, -4},
        {"unadvise NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_UnregisterSpecialAdvise(8, 0, 0, 0, 0, nullptr); }, -4},
        {"mode 1 code 38", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC c) { return VN_RegisterSpecialAdvise(38, 0, 0, 0, 1, c); }, -4},
        {"mode 2", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC c) { return VN_RegisterSpecialAdvise(8, 0, 0, 0, 2, c); }, -4},
        {"mode 0 no callback", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_RegisterSpecialAdvise(8, 0, 0, 0, 0, nullptr); }, -4},
        {"property string 0", [](char* b, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GetPropertyString(-1, 0x110016, 0, 0, b); }, -4},
        {"system 3", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_SetSystemUnit(3, 0, "u", 1, 1.0); }, -4},
        {"custom 4", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_SetSystemUnit(0, 4, "u", 1, 1.0); }, -4},
        {"version 0", [](char* b, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { uint16_t a, c, d; return VN_GetVXVersion(&a, &c, &d, 0, b); }, -4},
        {"version ex 1", [](char*, uint32_t*, VN_VersionRecord* r, VN_ADVISEPROC) { return VN_GetVersionEx(r, 1, nullptr); }, -4},
        {"menu definition 0", [](char* b, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GetMenuDefinition(1, 0, b); }, -4},
        {"delete empty", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_DeleteMenuItem(1, ""); }, -4},
        {"cursor 0", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_SetCursorResourceID(0, 1); }, -4},
        {"error 0", [](char* b, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GetErrorMessage(1, 0, b); }, -4},
        {"command line empty", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_ProcessCmdLine(""); }, -4},
        {"operations NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { uint16_t s; return VN_ProcessOperations(1, 1, nullptr, nullptr, nullptr, &s); }, -4},
        {"report NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GenerateCommandReport(nullptr); }, -100},
        {"mouse units NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GetMouseNotifyUnits(nullptr); }, -4},
        {"hotspot units NULL", [](char*, uint32_t*, VN_VersionRecord*, VN_ADVISEPROC) { return VN_GetHotspotNotifyUnits(nullptr); }, -4},
    };
    const size_t before = Calls();
    for (const Case& c : cases) EXPECT_EQ(c.call(buf, &id, &rec, cb), c.want) << c.what;
    EXPECT_EQ(Calls(), before);
    // The refused transport left the window-message one in force.
    g_server.Script({"0"});
    EXPECT_EQ(VN_RefreshMenus(), 0);
    EXPECT_EQ(Calls(), before + 1);
}

// What each command packs: its name, its size and the fields at their offsets.
TEST_F(ClientApi, CommandsPackTheirFields) {
    uint32_t client = 0;
    ASSERT_EQ(VN_GetClientID(&client, 0), 0);
    const uint32_t advise = os::ipc::RegisterWindowMessage(VN_WIRE_MSG_ADVISE);
    const auto cb = reinterpret_cast<VN_ADVISEPROC>(Noop);
    const std::vector<PackCase> cases = {
        {"SetProperty", 96, {{72, "ffffffff"}, {76, "11000000"}, {80, "fbffffff"}, {84, "01000000"}}, [] { return VN_SetMenuStatus(-5, 1); }},
        {"SetProperty", 96, {{76, "13000000"}}, [] { return VN_BatchSetMenuStatus(2, 1); }},
        {"SetPropertyString", 96, {{90, "00"}}, [] { return VN_SetPropertyString(-1, 0x110016, 0, nullptr); }},
        {"SetPropertyDouble", 96, {{64, "000000000000f03f"}, {76, "09100000"}}, [] { return VN_SetPropertyDouble(-1, 0x1009, 0, 1.0); }},
        {"GetPropertyString", 106, {{88, "0a00"}}, [] { char t[10]; return VN_GetPropertyString(-1, 0x110016, 0, 10, t); }},
        {"AddMenuItem", 72, {{60, "0100"}, {64, "0200"}, {66, "0300"}, {68, "0400"}, {70, "0000"}}, [] { return VN_AddMenuItem(1, 2, 3, "", 4); }},
        {"InterceptMenuAction", 72, {{60, Le(uint32_t(getpid()), 4)}, {64, Le(client, 4)}, {68, "0500"}, {70, "0100"}}, [] { return VN_InterceptMenuAction(5, 1); }},
        {"FreeLocationID", 64, {{60, "0700"}}, [] { return VN_FreeLocationID(7); }},
        {"SetHotspotNotifyUnits", 64, {{60, "0400"}, {62, "0900"}}, [] { return VN_SetHotspotNotifyUnits(9); }},
        {"SetMouseNotifyUnits", 64, {{60, "0b00"}, {62, "0200"}}, [] { return VN_SetMouseNotifyUnits(2); }},
        {"ProcessCmdLine", 66, {{60, "616200"}}, [] { return VN_ProcessCmdLine("ab"); }},
        {"UnitConversion", 98, {{64, "02000000"}, {72, "0000000000000840"}, {80, "05000000"}}, [] { double r; return VN_UnitConversion(2, 3.0, 5, &r); }},
        {"SetSystemUnit", 99, {{64, "0200"}, {66, "0300"}, {68, "0400"}, {80, "7500"}}, [] { return VN_SetSystemUnit(2, 3, "u", 4, 1.0); }},
        {"RegisterAdvise", 100, {{60, "2a000000"}, {68, "0c000000"}, {80, "0b00"}, {82, "0100"}, {92, Le(uint32_t(getpid()), 4)}, {96, "0200"}},
         [] { return VN_RegisterSpecialAdvise(11, 0, 42, 12, 1, nullptr); }},
        {"UnregisterAdvise", 100, {{60, Le(client, 4)}, {82, "0500"}}, [cb] { return VN_UnregisterSpecialAdvise(8, 0, 0, 0, 5, cb); }},
        {"RegisterAdvise", 100, {{60, Le(client, 4)}, {68, Le(advise, 4)}, {80, "0800"}, {82, "0000"}}, [cb] { return VN_RegisterQuery(8, 0, cb); }},
        {"Terminate", 60, {}, [] { return VN_Terminate(); }},
    };
    ExpectPacked(cases);
    EXPECT_EQ(reinterpret_cast<void*>(&VN_RegisterNotify), reinterpret_cast<void*>(&VN_RegisterQuery));
}

TEST_F(ClientApi, RepliesAreCopiedByTheRulesOfEachCommand) {
    // Property values: two bytes, four bytes, or none for a string property.
    uint8_t v[8];
    memset(v, 0xEE, sizeof v);
    g_server.Script({"0 @72=11223344"});
    ASSERT_EQ(VN_GetProperty(-1, 0x11, 0, v), 0);
    EXPECT_EQ(Hex(v, 8), "1122eeeeeeeeeeee");
    memset(v, 0xEE, sizeof v);
    g_server.Script({"0 @72=11223344"});
    ASSERT_EQ(VN_GetProperty(1, 0x101010, 0, v), 0);
    EXPECT_EQ(Hex(v, 8), "11223344eeeeeeee");
    memset(v, 0xEE, sizeof v);
    g_server.Script({"0 @72=11223344"});
    ASSERT_EQ(VN_GetProperty(-1, 0x110016, 0, v), 0);
    EXPECT_EQ(Hex(v, 8), "eeeeeeeeeeeeeeee");
    // The bad-object rewrite applies to the document window calls only.
    g_server.Script({"-8", "-8", "-8"});
    EXPECT_EQ(VN_SetZoom(99, 100), -102);
    EXPECT_EQ(VN_SetMenuStatus(1, 1), -8);
    int32_t colour = 5;
    EXPECT_EQ(VN_GetLayerColor(99, 1, &colour), -102);
    EXPECT_EQ(colour, 5);
    // A cut text (2) is copied; an error text only on 0; a text without its NUL is cut and
    // terminated within the caller's size.
    char text[8] = "unset";
    uint16_t a, b, c;
    g_server.Script({"2 @68=4142434445464748"});
    EXPECT_EQ(VN_GetVXVersion(&a, &b, &c, 4, text), 2);
    EXPECT_STREQ(text, "ABC");
    strcpy(text, "unset");
    g_server.Script({"2 @60=414243440000"});
    EXPECT_EQ(VN_GetErrorMessage(1, 8, text), 2);
    EXPECT_STREQ(text, "unset");
    g_server.Script({"-3 @60=0500"});
    uint16_t units = 9;
    EXPECT_EQ(VN_GetMouseNotifyUnits(&units), -3);
    EXPECT_EQ(units, 9);
    // Subnormal doubles come back as the smallest normal of their sign; zero stays.
    struct D {
        const char* bytes;
        double want;
    };
    for (const D& d : {D{"0100000000000000", DBL_MIN}, D{"0100000000000080", -DBL_MIN}, D{"0000000000000000", 0.0},
                       D{"000000000000f03f", 1.0}}) {
        g_server.Script({std::string("0 @64=") + d.bytes});
        double r = 7;
        ASSERT_EQ(VN_UnitConversion(1, 1.0, 2, &r), 0);
        EXPECT_EQ(r, d.want) << d.bytes;
    }
}

TEST_F(ClientApi, VersionRecordIsFilledAsFarAsTheBufferHolds) {
    struct Case {
        uint16_t size;
        const char* text;  // hex at +68
        uint16_t count;
        const char* filled;
    };
    const Case cases[] = {
        {2, "372e363047430000", 0, ""},
        {10, "372e363047430000", 8, ""},
        {17, "372e363047000000", 14, ""},
        {22, "372e363047000000", 20, "7.60G"},
        {22, "372e363047430000", 14, ""},
        {23, "372e363047430000", 21, "7.60GC"},
    };
    for (const Case& k : cases) {
        g_server.Script({std::string("0 @60=07003c009e000100 @68=") + k.text});
        uint8_t buf[32];
        memset(buf, 0xEE, sizeof buf);
        uint16_t count = 99;
        ASSERT_EQ(VN_GetVersionEx(reinterpret_cast<VN_VersionRecord*>(buf), k.size, &count), 0);
        EXPECT_EQ(count, k.count) << k.size;
        EXPECT_EQ(buf[0] | buf[1] << 8, k.count);
        if (k.size >= 10) EXPECT_EQ(Hex(buf + 2, 8), "07003c009e000100");
        if (k.size < 4) EXPECT_EQ(buf[2], 0xEE);
        if (k.size >= 17) EXPECT_STREQ(reinterpret_cast<const char*>(buf + 16), k.filled) << k.size;
        EXPECT_EQ(buf[k.size], 0xEE) << "written past " << k.size;
    }
}

int32_t g_newWindow = 0, g_hits = 0;
int32_t OnNewDocwin(int32_t docwin) {
    g_newWindow = docwin;
    ++g_hits;
    return 0;
}
int32_t OnCloseQuery(int32_t, int16_t* answer) {
    *answer = -5;
    return 1;
}

std::string NotifyBlock(uint16_t code, uint32_t token, uint32_t context, uint16_t kind = VN_WIRE_KIND_NOTIFY) {
    std::vector<uint8_t> b(VN_WIRE_BLOCK_SIZE, 0);
    auto put = [&](size_t at, uint32_t v, int n) { for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i)); };
    put(0, VN_WIRE_VERSION, 4), put(4, VN_WIRE_BLOCK_SIZE, 4), put(10, kind, 2);
    put(60, code, 2), put(64, token, 4), put(68, context, 4);
    return Hex(b.data(), b.size());
}

TEST_F(ClientApi, NotificationsAndQueriesReachOnlyTheCallbackOfTheirToken) {
    g_server.Script({"0"});
    ASSERT_EQ(VN_RegisterNotify(8, 0, reinterpret_cast<VN_ADVISEPROC>(OnNewDocwin)), 0);
    const uint32_t token = LastCall().block[64] | LastCall().block[65] << 8;
    ASSERT_NE(token, 0u);
    // The right token and code; a foreign token; the token under another code; code 22.
    g_hits = 0;
    // One at a time: a notification is not waited for, so the next may overwrite the section.
    for (const std::string& block : {NotifyBlock(8, token + 100, 78), NotifyBlock(9, token, 79), NotifyBlock(22, token, 80),
                                     NotifyBlock(8, token, 77)}) {
        g_server.Script({"0 notify=" + block});
        ASSERT_EQ(VN_ProcessCmdLine("x"), 0);
        Pump(100);
    }
    EXPECT_EQ(g_hits, 1);
    EXPECT_EQ(g_newWindow, 77);
    // A close query answered -5 through the section, the answer code with 0x10.
    g_server.Script({"0"});
    ASSERT_EQ(VN_RegisterQuery(100, 0, reinterpret_cast<VN_ADVISEPROC>(OnCloseQuery)), 0);
    const uint32_t q = LastCall().block[64] | LastCall().block[65] << 8;
    g_server.Script({"0 query=" + NotifyBlock(100, q, 5, VN_WIRE_KIND_QUERY)});
    ASSERT_EQ(VN_ProcessCmdLine("y"), 0);
    Pump(300);
    bool answered = false;
    for (const auto& l : g_server.Records()) answered |= l == "Q 17 -5";
    EXPECT_TRUE(answered);
    g_server.Script({"0", "0"});
    EXPECT_EQ(VN_UnregisterNotify(8, 0, reinterpret_cast<VN_ADVISEPROC>(OnNewDocwin)), 0);
    EXPECT_EQ(Field(LastCall(), 64, 4), Le(token, 4));
    EXPECT_EQ(VN_UnregisterQuery(100, 0, reinterpret_cast<VN_ADVISEPROC>(OnCloseQuery)), 0);
}

TEST_F(ClientApi, TheNewestClientIsCurrentUntilAnotherIsChosen) {
    uint32_t first = 0, second = 0;
    ASSERT_EQ(VN_GetClientID(&first, 0), 0);
    ASSERT_EQ(VN_Startup(2), 0);
    ASSERT_EQ(VN_GetClientID(&second, 0), 0);
    EXPECT_NE(first, second);
    g_server.Script({"0"});
    VN_InterceptMenuAction(1, 1);
    EXPECT_EQ(Field(LastCall(), 64, 4), Le(second, 4));
    ASSERT_EQ(VN_SetClientID(first), 0);
    g_server.Script({"0"});
    VN_InterceptMenuAction(1, 1);
    EXPECT_EQ(Field(LastCall(), 64, 4), Le(first, 4));
    ASSERT_EQ(VN_SetClientID(second), 0);
    VN_Shutdown();
    uint32_t now = 0;
    ASSERT_EQ(VN_GetClientID(&now, 0), 0);
    EXPECT_EQ(now, first);
    uint32_t none = 5;
    EXPECT_EQ(VN_GetClientID(&none, 2), -1);
    EXPECT_EQ(none, 0u);
}

TEST_F(ClientApi, AShutdownWhileANotificationWaitsRunsItsCallbackFirst) {
    uint32_t first = 0;
    ASSERT_EQ(VN_GetClientID(&first, 0), 0);
    ASSERT_EQ(VN_Startup(3), 0);
    g_server.Script({"0"});
    ASSERT_EQ(VN_RegisterNotify(8, 0, reinterpret_cast<VN_ADVISEPROC>(OnNewDocwin)), 0);
    const uint32_t token = LastCall().block[64] | LastCall().block[65] << 8;
    g_hits = 0;
    g_server.Script({"0 notify=" + NotifyBlock(8, token, 91)});
    ASSERT_EQ(VN_ProcessCmdLine("x"), 0);
    // The notification is taken from the section as it arrives; its second stage is queued
    // but has not run.
    const uint32_t stage2 = os::ipc::RegisterWindowMessage("VN_API:NotifyStage2");
    os::window::Message m;
    bool queued = false;
    for (int i = 0; i < 50 && !queued; ++i)
        if (!(queued = os::window::PeekMessage(&m, 0, stage2, stage2, os::window::PM_NOREMOVE))) os::ipc::Service(10);
    ASSERT_TRUE(queued);
    EXPECT_EQ(g_hits, 0);
    EXPECT_EQ(VN_Shutdown(), 0);
    uint32_t id = 0;
    EXPECT_EQ(VN_GetClientID(&id, 3), 0) << "the client waits for its callback";
    os::window::PumpMessages();
    EXPECT_EQ(g_hits, 1);
    EXPECT_EQ(g_newWindow, 91);
    EXPECT_EQ(VN_GetClientID(&id, 3), -1);
    ASSERT_EQ(VN_SetClientID(first), 0);
}

double Millis(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

TEST_F(ClientApi, AbsentAndDeadServersGiveMinus14) {
    uint16_t a, b, c;
    char t[8];
    // No window set; a window id whose owner is gone.
    VN_SetServerTransportWindow(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VN_GetVXVersion(&a, &b, &c, 8, t), -14);
    EXPECT_LT(Millis(start), 100);
    vntest::RecordingServer other;
    const std::string dir = g_dir + "/other";
    mkdir(dir.c_str(), 0700);
    ASSERT_TRUE(other.Start(dir));
    const uint32_t stale = other.frame;
    other.Stop();
    VN_SetServerTransportWindow(stale);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(VN_GetVXVersion(&a, &b, &c, 8, t), -14);
    EXPECT_LT(Millis(start), 100);
    // A server that dies during the call, reaped at once as a host's parent would.
    ASSERT_TRUE(other.Start(dir));
    other.Script({"die"});
    VN_SetServerTransportWindow(other.frame);
    signal(SIGCHLD, SIG_IGN);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(VN_GetVXVersion(&a, &b, &c, 8, t), -14);
    EXPECT_LT(Millis(start), 1000);
    signal(SIGCHLD, SIG_DFL);
    other.pid = 0;
}


// A client that never chose a transport goes through COM, which needs the engine's frame: in
// a process of its own whose runtime folder holds none, every command answers -14 at once.
TEST_F(ClientApi, WithNoTransportChosenCommandsGoThroughComAndNeedTheFrame) {
#ifdef VNAPI_NO_CTYPES
    GTEST_SKIP() << "a fresh client process is made with python3's ctypes";
#endif
    const std::string empty = g_dir + "/noframe";
    mkdir(empty.c_str(), 0700);
    const std::string command = "cd " + empty + " && HOME=" + empty + " XDG_RUNTIME_DIR=" + empty +
                                " /usr/bin/python3 -c \"import ctypes, sys, time\n"
                                "ctypes.CDLL(sys.argv[1] + '/VX_OS.so', mode=ctypes.RTLD_GLOBAL)\n"
                                "vn = ctypes.CDLL(sys.argv[1] + '/VNAPID32.so')\n"
                                "n = ctypes.c_uint16()\n"
                                "t = ctypes.create_string_buffer(8)\n"
                                "print(vn.VN_Startup(0))\n"
                                "start = time.monotonic()\n"
                                "print(vn.VN_GetVXVersion(ctypes.byref(n), ctypes.byref(n), ctypes.byref(n), 8, t))\n"
                                "print(vn.VN_RefreshMenus())\n"
                                "print(time.monotonic() - start < 0.2)\n"
                                "print(vn.VN_Shutdown())\" " VNAPI_ENGINE_DIR " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    EXPECT_EQ(out, "0\n-14\n-14\nTrue\n0\n");
}

// Every export of the table's client column: its command, its size, each field at its offset
// and each result copied from its offset; the NULL refusals, the zero on failure and the -8
// rewrites where a row gives them; the obsolete entries send nothing.
TEST_F(ClientApi, EveryRowOfTheTablePacksItsFieldsAndCopiesItsResults) {
#include "client_rows_cases.inc"
}

// Counts the engine answers copy at most what the caller's array holds: each array here is
// exactly its capacity, so a write past it is an error under the sanitizers.
TEST_F(ClientApi, HostileCountsNeverWritePastTheCallersArray) {
    const std::string count500 = "@60=f401";
    struct Case {
        const char* what;
        std::function<int32_t(int32_t* ids, int16_t* n)> call;
        int16_t want;
    };
    const std::vector<Case> cases = {
        {"OpenDocumentWindow", [](int32_t* ids, int16_t* n) { return VN_OpenDocumentWindow(0, "a.tif", 4, n, ids); }, 4},
        {"OpenPages", [](int32_t* ids, int16_t* n) { return VN_OpenPages(0, "a.tif", 1, 2, 4, n, ids); }, 4},
        {"GetPageIDs", [](int32_t* ids, int16_t* n) { return VN_GetPageIDs(1, 4, n, ids); }, 4},
        {"GetDirtyPageIDs", [](int32_t* ids, int16_t* n) { return VN_GetDirtyPageIDs(1, 4, n, ids); }, 4},
        {"GetLayerIDs", [](int32_t* ids, int16_t* n) { return VN_GetLayerIDs(1, 4, n, ids); }, 4},
        // The window lists keep the engine's count and copy the smaller.
        {"GetDocumentWindows", [](int32_t* ids, int16_t* n) { return VN_GetDocumentWindows(4, n, ids); }, 500},
        {"GetDirtyDocumentWindows", [](int32_t* ids, int16_t* n) { return VN_GetDirtyDocumentWindows(4, n, ids); }, 500},
        {"GetObjectPalette", [](int32_t* ids, int16_t* n) { return VN_GetObjectPalette(1, 0, n, reinterpret_cast<uint32_t*>(ids)); }, 256},
    };
    for (const Case& k : cases) {
        const size_t room = k.want == 256 ? 256 : 4;
        std::unique_ptr<int32_t[]> ids(new int32_t[room]);
        int16_t n = -1;
        g_server.Script({"0 " + count500 + " @64=" + std::string(8 * 4, 'a') + " @62=f401"});
        EXPECT_EQ(k.call(ids.get(), &n), 0) << k.what;
        EXPECT_EQ(n, k.want) << k.what;
        if (k.want != 256) EXPECT_EQ(uint32_t(ids[3]), 0xaaaaaaaau) << k.what;
    }
    int16_t n = 7;
    g_server.Script({"0 @62=0500 @64=0100000002000000"});
    int32_t two[2];
    EXPECT_EQ(VN_GetDocumentViewDocwins(9, 2, &n, two), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(two[1], 2);
    // A tile longer than maxSize and a palette longer than 256 colours are cut.
    std::unique_ptr<uint8_t[]> tile(new uint8_t[3]);
    uint32_t bytes = 0;
    g_server.Script({"0 @64=ffffff7f @68=0102030405"});
    EXPECT_EQ(VN_GetRasterTile(1, 0, 0, 8, 8, 1.0, 1, 0, 3, tile.get(), &bytes), 0);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(Hex(tile.get(), 3), "010203");
    EXPECT_EQ(LastCall().size, 107u);
    // ImportPages copies the ids the block holds for its count, whatever number comes back.
    std::unique_ptr<int32_t[]> pages(new int32_t[3]);
    g_server.Script({"0 @60=f401 @68=010000000200000003000000"});
    EXPECT_EQ(VN_ImportPages(1, 1, 0, 0, 0, "a.tif", 1, 3, pages.get()), 0);
    EXPECT_EQ(pages[2], 3);
}

TEST_F(ClientApi, ListAndRecordRowsFollowTheirOwnRules) {
    // ImportPages: the count from the page numbers, the larger block, the -1 terminator after
    // the last id or over it when the array is full.
    int32_t ids[3] = {9, 9, 9};
    g_server.Script({"0 @60=0300 @68=0a0000000b0000000c000000"});
    ASSERT_EQ(VN_ImportPages(5, 2, 1, 6, 3, "pages.tif", -1, 3, ids), 0);
    Call c = LastCall();
    EXPECT_EQ(c.size, 96u);
    EXPECT_EQ(Field(c, 60, 22), "0500000006000000" "020001000300" "0000" "ffff0300" "0300");
    EXPECT_EQ(Field(c, 82, 10), "70616765732e74696600");
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 11);
    EXPECT_EQ(ids[2], -1);
    int32_t ids2[3] = {9, 9, 9};
    g_server.Script({"2 @60=0200 @68=0a0000000b000000"});
    ASSERT_EQ(VN_ImportPages(5, 2, 1, 6, 3, "a", -1, 3, ids2), 2);
    EXPECT_EQ(LastCall().size, 96u);
    EXPECT_EQ(ids2[2], -1);
    const size_t before = Calls();
    EXPECT_EQ(VN_ImportPages(5, 2, 1, 6, 3, "a", 5, 4, ids), -4);
    EXPECT_EQ(VN_ImportPages(5, 2, 1, 6, 3, nullptr, 1, 4, ids), -100);
    EXPECT_EQ(Calls(), before);
    // OpenDocumentWindow: the count zeroed first, the block sized by the name or the ids.
    int16_t n = 5;
    int32_t many[100];
    g_server.Script({"-3"});
    EXPECT_EQ(VN_OpenDocumentWindow(1, "a.tif", 100, &n, many), -3);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LastCall().size, 468u);
    const std::string longName(300, 'n');
    g_server.Script({"0 @60=0100 @64=07000000"});
    EXPECT_EQ(VN_OpenDocumentWindow(1, longName.c_str(), 1, &n, many), 0);
    EXPECT_EQ(LastCall().size, 368u);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(many[0], 7);
    // GetDocumentWindows with 0 and NULL learns the number only, in 68 bytes.
    g_server.Script({"0 @60=0300"});
    EXPECT_EQ(VN_GetDocumentWindows(0, &n, nullptr), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(LastCall().size, 68u);
    EXPECT_EQ(VN_GetDocumentWindows(-1, &n, nullptr), -4);
    EXPECT_EQ(VN_GetDocumentWindows(0, &n, many), -4);
    EXPECT_EQ(VN_GetDirtyDocumentWindows(0, &n, nullptr), -4);
    // IsVexilorRunning: 1 on the server's 0, 0 on anything else; a header-only block.
    g_server.Script({"0", "-3"});
    EXPECT_EQ(VN_IsVexilorRunning(), 1);
    EXPECT_EQ(LastCall().size, 60u);
    EXPECT_EQ(VN_IsVexilorRunning(), 0);
    // SaveObject's title field of 84 bytes: empty for NULL, cut and terminated when long.
    g_server.Script({"0", "0"});
    EXPECT_EQ(VN_SaveObject(1, 2, 3, "f.tif", nullptr, 4), 0);
    EXPECT_EQ(Field(LastCall(), 72, 1), "00");
    const std::string title(200, 'T');
    EXPECT_EQ(VN_SaveObject(1, 2, 3, "f.tif", title.c_str(), 4), 0);
    c = LastCall();
    EXPECT_EQ(Field(c, 72 + 82, 2), "5400");
    EXPECT_EQ(Field(c, 156, 6), "662e74696600");
    // MoveDocumentWindow leaves +64 zero and puts x1 at +66.
    g_server.Script({"0"});
    EXPECT_EQ(VN_MoveDocumentWindow(-1, -2, 3, 4, 5), 0);
    EXPECT_EQ(Field(LastCall(), 60, 14), "ffffffff" "0000" "feff030004000500");
    // Merge is Merge2 with lighten 32767.
    g_server.Script({"0 @60=2a000000"});
    int32_t page = 0;
    EXPECT_EQ(VN_Merge(3, 1, 2, 3, 4, 5, &page), 0);
    c = LastCall();
    EXPECT_EQ(CommandOf(c), "Merge");
    EXPECT_EQ(Field(c, 64, 12), "010002000300040005" "00ff7f");
    EXPECT_EQ(page, 42);
    // ImportLayerToRegion: the label one byte after the name's NUL.
    g_server.Script({"0", "0 @64=05000000"});
    EXPECT_EQ(VN_ImportLayerToRegion(1, 2, 3, "ab.tif", nullptr, 1, 2, 3, 4, 5, 6, 7, &page), 0);
    EXPECT_EQ(LastCall().size, 126u);
    EXPECT_EQ(VN_ImportLayerToRegion(1, 2, 3, "ab.tif", "A", 1, 2, 3, 4, 5, 6, 7, &page), 0);
    c = LastCall();
    EXPECT_EQ(c.size, 129u);
    EXPECT_EQ(Field(c, 112, 10), "61622e74696600" "4100" "00");
    EXPECT_EQ(Field(c, 104, 8), "0300050006000700");
    EXPECT_EQ(page, 5);
    // The two rectangle calls share one packer and differ in +64 and +74 only.
    double r[4];
    g_server.Script({"0 @64=0100000000000000", "0"});
    EXPECT_EQ(VN_GetObjectMER(8, 2, &r[0], &r[1], &r[2], &r[3]), 0);
    const Call whole = LastCall();
    EXPECT_EQ(r[0], DBL_MIN);
    EXPECT_EQ(VN_GetVisibleObjectMER(9, 8, 2, &r[0], &r[1], &r[2], &r[3]), 0);
    const Call visible = LastCall();
    EXPECT_EQ(CommandOf(visible), "GetObjectMER");
    EXPECT_EQ(Field(whole, 64, 12), "00000000" "08000000" "0200" "0000");
    EXPECT_EQ(Field(visible, 64, 12), "09000000" "08000000" "0200" "0100");
    EXPECT_EQ(VN_GetObjectMER(8, 2, &r[0], nullptr, &r[2], &r[3]), -4);
}

TEST_F(ClientApi, LayerInformationAndPropertiesStayWithinTheirFields) {
    // Texts without a NUL anywhere: each is cut within its own field and terminated.
    std::string reply = "0 @60=0100020003000000 @68=40000000 @72=50000000 @76=c800 @80=2c01 @100=0400 @102=0500";
    reply += " @104=" + std::string(200, '4') + " @204=" + std::string(200, '5') + " @304=" + std::string(1028, '6') +
             " @818=5a00";
    g_server.Script({reply});
    std::unique_ptr<VN_LayerInfo> info(new VN_LayerInfo);
    ASSERT_EQ(VN_GetLayerInfo(3, 4, info.get()), 0);
    const Call c = LastCall();
    EXPECT_EQ(c.size, 820u);
    EXPECT_EQ(Field(c, 60, 8), "0300000004000000");
    EXPECT_EQ(info->layerType, 1);
    EXPECT_EQ(info->tileCount, 2);
    EXPECT_EQ(info->colorCount, 3u);
    EXPECT_EQ(info->sizePixelX, 64u);
    EXPECT_EQ(info->sizePixelY, 80u);
    EXPECT_EQ(info->resolutionX, 200);
    EXPECT_EQ(info->resolutionY, 300);
    EXPECT_EQ(info->apiFormatID, 4);
    EXPECT_EQ(info->subPageNum, 5);
    EXPECT_EQ(std::string(info->headerString), std::string(99, 'D'));
    EXPECT_EQ(std::string(info->dataString), std::string(99, 'U'));
    EXPECT_EQ(std::string(info->fileName), std::string(255, 'f'));
    EXPECT_EQ(info->headerRotation, 90);
    // GetLayerProperties: the block by the result size, its low 16 bits zero-extended, the
    // result copied on 0 or 2, a request over 2,047 characters refused.
    char out[4];
    g_server.Script({"2 @60=41424344454647"});
    std::vector<char> large(0x10004);
    EXPECT_EQ(VN_GetLayerProperties(7, 0x10004, "Width", large.data()), 2);
    EXPECT_STREQ(large.data(), "ABCDEFG");
    const Call p = LastCall();
    EXPECT_EQ(p.size, 0x10004u + 2116);
    EXPECT_EQ(p.rest.rfind("second", 0), 0u);
    EXPECT_EQ(Field(p, 64, 4), "04000000");
    EXPECT_EQ(Field(p, 68, 6), "576964746800");
    g_server.Script({"2 @60=41424344454647"});
    EXPECT_EQ(VN_GetLayerProperties(7, 4, "Width", out), 2);
    EXPECT_STREQ(out, "ABC");
    const size_t before = Calls();
    const std::string names(2048, 'n');
    EXPECT_EQ(VN_GetLayerProperties(7, 4, names.c_str(), out), -4);
    EXPECT_EQ(VN_GetLayerProperties(7, 0, "Width", out), -4);
    EXPECT_EQ(Calls(), before);
}

TEST_F(ClientApi, DocumentDataComesBackInMemoryOfItsLengthAndTen) {
    void* mem = reinterpret_cast<void*>(1);
    uint32_t bytes = 9;
    g_server.Script({"0 @60=05000000 @64=2a000000", "0 @60=68656c6c6f"});
    ASSERT_EQ(VN_SaveDocObjectToMemory(3, 7, &mem, &bytes), 0);
    const auto calls = AllCalls();
    ASSERT_GE(calls.size(), 2u);
    const Call& first = calls[calls.size() - 2];
    const Call& second = calls.back();
    EXPECT_EQ(CommandOf(first), "SaveDocObjectToMemory");
    EXPECT_EQ(first.size, 68u);
    EXPECT_EQ(Field(first, 60, 6), "030000000700");
    EXPECT_EQ(CommandOf(second), "GetDocObjectData");
    EXPECT_EQ(second.size, 83u);
    EXPECT_EQ(Field(second, 60, 8), "050000002a000000");
    EXPECT_EQ(bytes, 5u);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(Hex(static_cast<uint8_t*>(mem), 15), "68656c6c6f" + std::string(20, '0'));
    EXPECT_EQ(os::gmem::GlobalSize(os::gmem::GlobalHandle(mem)), 15u);
    EXPECT_EQ(VN_FreeDocObjectMemory(mem), 0);
    EXPECT_EQ(VN_FreeDocObjectMemory(nullptr), 0);
    // A length whose second block would wrap 32 bits is refused before the second exchange;
    // a failed second exchange leaves the buffer untouched and the length stored.
    size_t n = Calls();
    g_server.Script({"0 @60=f0ffffff @64=01000000"});
    EXPECT_EQ(VN_SaveDocObjectToMemory(3, 7, &mem, &bytes), -2);
    EXPECT_EQ(Calls(), n + 1);
    EXPECT_EQ(mem, nullptr);
    g_server.Script({"0 @60=04000000 @64=01000000", "-3"});
    EXPECT_EQ(VN_GetDocument3DData(3, &mem, &bytes), -3);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(mem, nullptr);
    // Load3DDocument: the name from +62, the document id at +60 and the fetch from +64 and +68.
    int32_t model = 0;
    g_server.Script({"0 @60=0c000000 @64=03000000 @68=09000000", "0 @60=789c01"});
    ASSERT_EQ(VN_Load3DDocument(4, "m.igs", &model, &mem, &bytes), 0);
    {
        const auto both = AllCalls();
        const Call& load = both[both.size() - 2];
        EXPECT_EQ(load.size, 77u);
        EXPECT_EQ(Field(load, 60, 8), "04006d2e69677300");
        EXPECT_EQ(Field(both.back(), 60, 8), "0300000009000000");
    }
    EXPECT_EQ(model, 12);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(Hex(static_cast<uint8_t*>(mem), 13), "789c01" + std::string(20, '0'));
    VN_FreeDocObjectMemory(mem);
    // LoadMemoryDocument carries the bytes at +72.
    g_server.Script({"0 @60=0b000000"});
    int32_t doc = 0;
    EXPECT_EQ(VN_LoadMemoryDocument("PNGS", 4, &doc), 0);
    EXPECT_EQ(Field(LastCall(), 68, 8), "04000000" "504e4753");
    EXPECT_EQ(LastCall().size, 80u);
    EXPECT_EQ(doc, 11);
    n = Calls();
    EXPECT_EQ(VN_LoadMemoryDocument("PNGS", 0, &doc), -4);
    EXPECT_EQ(VN_SaveDocObjectToMemory(3, 7, nullptr, &bytes), -4);
    int16_t colours = 3;
    uint32_t palette[1];
    EXPECT_EQ(Calls(), n);
    g_server.Script({"0 @60=0000"});
    EXPECT_EQ(VN_GetObjectPalette(1, 0, &colours, palette), 0);
    EXPECT_EQ(colours, 0);
    EXPECT_EQ(LastCall().size, 1088u);
}

TEST_F(ClientApi, RasterizeSettingsAreCorrectedAndSentByTheirTable) {
    VN_RasterizeSettings s;
    memset(&s, 0, sizeof s);
    s.documentID = 5;
    s.setting2[2] = 0x12345;
    s.formatID = 0x10007;
    s.setting24 = 16;
    s.setting25 = 0;
    s.textSetting23 = 99;
    strcpy(s.fontName, "Sans");
    void* mem = nullptr;
    uint32_t bytes = 0;
    g_server.Script({"0 @60=03000000 @64=01000000", "0 @60=494949"});
    ASSERT_EQ(VN_RasterizeFileToMemory(&s, &mem, &bytes), 0);
    const auto calls = AllCalls();
    const Call& c = calls[calls.size() - 2];
    EXPECT_EQ(c.size, 436u);
    EXPECT_EQ(Field(c, 60, 4), "05000000");
    EXPECT_EQ(Field(c, 72, 4), "45230000");
    EXPECT_EQ(Field(c, 84, 4), "07000000");
    EXPECT_EQ(Field(c, 408, 2), "0100");
    EXPECT_EQ(Field(c, 404, 2), "0200");
    EXPECT_EQ(s.setting24, 1);
    EXPECT_EQ(s.setting25, 2);
    // No text: the font and the text's settings stay zero.
    EXPECT_EQ(Field(c, 272, 4), "00000000");
    EXPECT_EQ(Field(c, 400, 4), "00000000");
    EXPECT_EQ(bytes, 3u);
    VN_FreeDocObjectMemory(mem);
    strcpy(s.text, "Hi");
    g_server.Script({"0 @60=03000000 @64=01000000", "0 @60=494949"});
    ASSERT_EQ(VN_RasterizeFileToMemory(&s, &mem, &bytes), 0);
    const auto again = AllCalls();
    const Call& t = again[again.size() - 2];
    EXPECT_EQ(Field(t, 140, 3), "486900");
    EXPECT_EQ(Field(t, 272, 5), "53616e7300");
    EXPECT_EQ(Field(t, 400, 4), "63000000");
    VN_FreeDocObjectMemory(mem);
    // To a file: the bytes land in the named file, replaced whole; a name of 100 characters
    // or more is refused.
    s.toFile = 1;
    std::string file = g_dir + "/out.tif";
    mem = const_cast<char*>(file.c_str());
    g_server.Script({"0 @60=03000000 @64=01000000", "0 @60=494949"});
    ASSERT_EQ(VN_RasterizeFileToMemory(&s, &mem, &bytes), 0);
    FILE* f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char got[8] = {};
    EXPECT_EQ(fread(got, 1, sizeof got, f), 3u);
    fclose(f);
    EXPECT_STREQ(got, "III");
    VN_FreeDocObjectMemory(mem);
    const std::string longName = "/tmp/" + std::string(95, 'x');
    mem = const_cast<char*>(longName.c_str());
    const size_t n = Calls();
    EXPECT_EQ(VN_RasterizeFileToMemory(&s, &mem, &bytes), -4);
    EXPECT_EQ(Calls(), n);
}

std::string HexText(const std::string& text) { return Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

TEST_F(ClientApi, PrintOptionsAndFaxAreTheirPackersBlocks) {
    // The short form maps its switches onto the colour type and three flag bits, version 1.
    const struct {
        int16_t s[8];
        const char* want;  // colorType .. version as ten 16-bit values
    } forms[] = {
        {{1, 1, 0, 0, 1, 6, 7, 8}, "0100000000000600070000000000500008000100"},
        {{0, 0, 1, 1, 1, 0, 0, 0}, "0400000000000000000000000000080000000100"},
        {{1, 0, 0, 1, 0, 2, 1, 1}, "0000000000000200010000000000100001000100"},
    };
    for (const auto& f : forms) {
        g_server.Script({"0"});
        ASSERT_EQ(VN_SetPrintOptions(f.s[0], f.s[1], f.s[2], f.s[3], f.s[4], f.s[5], f.s[6], f.s[7]), 0);
        const Call c = LastCall();
        EXPECT_EQ(CommandOf(c), "SetPrintOptions");
        EXPECT_EQ(c.size, 84u);
        EXPECT_EQ(Field(c, 60, 20), f.want);
        EXPECT_EQ(Field(c, 80, 1), "00");
    }
    g_server.Script({"0"});
    ASSERT_EQ(VN_SetPrintOptionsEx(4, 128, 50, 3, 2, 1, 1, 0x48, "out.pdf", 1), 0);
    Call c = LastCall();
    EXPECT_EQ(c.size, 91u);
    EXPECT_EQ(Field(c, 60, 28), "040080003200030002000100010048000100020" "06f75742e70646600");

    // Fax: a 59-character number is sent in its field, 60 refused before anything is sent.
    const std::string phone59(59, '5');
    char job[8] = "unset";
    g_server.Script({"0 @60=" + HexText("job1234") + "00"});
    ASSERT_EQ(VN_FaxDocumentWindow(7, phone59.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 8, job), 0);
    c = LastCall();
    EXPECT_EQ(CommandOf(c), "FaxDocumentWindow");
    EXPECT_EQ(c.size, 152u);
    EXPECT_EQ(Field(c, 60, 4), "07000000");
    EXPECT_EQ(Field(c, 64, 60), HexText(phone59) + "00");
    EXPECT_EQ(Field(c, 124, 20), "0100020003000400050006000700080000000000");
    EXPECT_STREQ(job, "job1234");
    size_t n = Calls();
    EXPECT_EQ(VN_FaxDocumentWindow(7, std::string(60, '5').c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 8, job), -4);
    EXPECT_EQ(VN_FaxDocumentWindow(7, "1", 0, 0, 0, 0, 0, 0, 0, 0, 8, nullptr), -100);
    EXPECT_EQ(Calls(), n);
    // A job name of jobNameSize characters does not fit: -223 and the buffer untouched.
    g_server.Script({"0 @60=" + HexText("job12345") + "00"});
    EXPECT_EQ(VN_FaxDocumentWindow(7, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 8, job), -223);
    EXPECT_STREQ(job, "job1234");
    g_server.Script({"0 fill=41"});
    EXPECT_EQ(VN_FaxDocumentWindow(7, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 8, job), -223);

    // The record form: its banner and watermark, its size checked first.
    VN_FaxRecord rec = {};
    rec.recordSize = 88, rec.docwinID = 9, rec.bBanner = 1, rec.bWatermark = 1, rec.pageRange = 2;
    memcpy(rec.phoneNumber, "0123", 5);
    g_server.Script({"0 @60=6a00"});
    ASSERT_EQ(VN_FaxDocumentWindowEx(&rec, 8, job), 0);
    c = LastCall();
    EXPECT_EQ(Field(c, 60, 9), "09000000" "3031323300");
    EXPECT_EQ(Field(c, 124, 2), "0200");
    EXPECT_EQ(Field(c, 140, 4), "01000100");
    EXPECT_STREQ(job, "j");
    n = Calls();
    memset(rec.phoneNumber, '7', sizeof rec.phoneNumber);
    EXPECT_EQ(VN_FaxDocumentWindowEx(&rec, 8, job), -4);
    rec.recordSize = 87;
    EXPECT_EQ(VN_FaxDocumentWindowEx(&rec, 8, job), -60);
    EXPECT_EQ(VN_FaxDocumentWindowEx(nullptr, 8, job), -4);
    EXPECT_EQ(Calls(), n);

    // The print mode 4 reads as 36, any other as it is, on 0 and on 2.
    for (const auto& [reply, want] : std::vector<std::pair<std::string, int32_t>>{
             {"0 @60=04000000", 36}, {"2 @60=04000000", 36}, {"0 @60=05000000", 5}, {"0 @60=24000000", 36}}) {
        int32_t mode = -1;
        g_server.Script({reply});
        VN_GetPrintMode(&mode);
        EXPECT_EQ(mode, want) << reply;
    }
    EXPECT_EQ(LastCall().size, 68u);

    // The printer's three names one after another; any NULL refused.
    g_server.Script({"0"});
    ASSERT_EQ(VN_SetPrinterName("PDF", "drv", "dev"), 0);
    c = LastCall();
    EXPECT_EQ(c.size, 75u);
    EXPECT_EQ(Field(c, 62, 12), HexText(std::string("PDF\0drv\0dev\0", 12)));
    n = Calls();
    EXPECT_EQ(VN_SetPrinterName("PDF", nullptr, "dev"), -4);
    EXPECT_EQ(Calls(), n);

    // The banner's font, then its text after the font's NUL.
    g_server.Script({"0"});
    ASSERT_EQ(VN_SetBannerPrintOptions(2, 12.5, 3, "Mono", "Draft", 1), 0);
    c = LastCall();
    EXPECT_EQ(c.size, 90u);
    EXPECT_EQ(Field(c, 64, 8), "0000000000002940");
    EXPECT_EQ(Field(c, 72, 17), "020003000100" + HexText(std::string("Mono\0Draft\0", 11)));
}

// Every text, list and record a reply can outrun, into caller memory of exactly the size the
// caller gave: a write past it is an error under the sanitizers.
TEST_F(ClientApi, HostileRepliesStayWithinExactSizeBuffers) {
    struct TextCase {
        const char* what;
        int16_t size;
        std::function<int32_t(char* buf, int16_t size)> call;
    };
    double d = 0;
    int16_t s16 = 0;
    int32_t s32 = 0;
    const std::vector<TextCase> texts = {
        {"GetStampFont", 5, [&](char* b, int16_t n) { return VN_GetStampFont(1, 1, n, b, &d, &s16, &s32); }},
        {"GetStampString", 5, [&](char* b, int16_t n) { return VN_GetStampString(1, 1, n, b); }},
        {"GetPrintToFileName", 5, [&](char* b, int16_t n) { return VN_GetPrintToFileName(uint16_t(n), b); }},
        {"GetPrinterName", 3, [&](char* b, int16_t n) { return VN_GetPrinterName(uint16_t(n), b); }},
        {"GetPrinterTrayNames", 3, [&](char* b, int16_t n) { return VN_GetPrinterTrayNames(n, b); }},
        {"GetPrinterTrayIDNames", 3, [&](char* b, int16_t n) { return VN_GetPrinterTrayIDNames(n, b); }},
        {"GetSystemToolAttribute", 1, [&](char* b, int16_t n) { return VN_GetSystemToolAttribute(1, 1, n, b); }},
        {"GetLayerToolAttribute", 4, [&](char* b, int16_t n) { return VN_GetLayerToolAttribute(1, 1, 1, n, b); }},
        {"GetToolAttribute", 4, [&](char* b, int16_t n) { return VN_GetToolAttribute(1, 1, 1, n, b); }},
        {"GetObjectAttribute", 4, [&](char* b, int16_t n) { return VN_GetObjectAttribute(1, 1, 1, n, b); }},
        {"GetMaskTableLabel", 2, [&](char* b, int16_t n) { return VN_GetMaskTableLabel(1, n, b); }},
        {"GetRasterHeaderTag", 2, [&](char* b, int16_t n) { return VN_GetRasterHeaderTag(1, 256, n, b); }},
        {"GetFormatAttribute", 2, [&](char* b, int16_t n) { return VN_GetFormatAttribute(1, 1, n, b); }},
        {"GetFormatExtension", 2, [&](char* b, int16_t n) { return VN_GetFormatExtension(1, n, b); }},
        {"GetFileTypeName", 2, [&](char* b, int16_t n) { return VN_GetFileTypeName(1, n, b); }},
        {"GetASCII85TagBlob", 2, [&](char* b, int16_t n) { return VN_GetASCII85TagBlob(1, n, b); }},
        {"GetLanguageString", 2, [&](char* b, int16_t n) { return VN_GetLanguageString(1, 1, uint16_t(n), b); }},
        {"GetStandardPaperSizes", 2, [&](char* b, int16_t n) { return VN_GetStandardPaperSizes(n, b); }},
    };
    for (const TextCase& k : texts) {
        for (const char* result : {"0", "2"}) {
            std::unique_ptr<char[]> buf(new char[size_t(k.size)]());
            g_server.Script({std::string(result) + " fill=41"});
            const int32_t r = k.call(buf.get(), k.size);
            ASSERT_EQ(r, atoi(result)) << k.what;
            // Copied (always on 0, on 2 where the row says): cut and terminated within the size.
            const size_t len = strnlen(buf.get(), size_t(k.size));
            if (r == 0 || len) EXPECT_EQ(len, size_t(k.size - 1)) << k.what << " " << result;
        }
    }
    // The print options' file name is cut to its field of the record.
    std::unique_ptr<VN_PrintOptions> options(new VN_PrintOptions);
    g_server.Script({"0 fill=41 @60=01000200030004000500060007000800"});
    ASSERT_EQ(VN_GetPrintOptions(options.get()), 0);
    EXPECT_EQ(options->ColorType, 1);
    EXPECT_EQ(options->fileinfo, 8);
    EXPECT_EQ(strnlen(options->fileName, 516), 515u);
    EXPECT_EQ(LastCall().size, 592u);
    // The language names, each cut to 80 characters of its 81 bytes.
    std::unique_ptr<char[]> english(new char[81]), local(new char[81]);
    g_server.Script({"0 fill=42"});
    ASSERT_EQ(VN_GetLanguage(english.get(), local.get()), 0);
    EXPECT_EQ(strnlen(english.get(), 81), 80u);
    EXPECT_EQ(strnlen(local.get(), 81), 80u);
    // The file information stays within the block the name sized.
    std::unique_ptr<char[]> info(new char[2 * 5 + 8]);
    g_server.Script({"0 fill=43"});
    ASSERT_EQ(VN_GetFileInfo("a.tif", 1, info.get()), 0);
    EXPECT_EQ(strnlen(info.get(), 18), 17u);
    EXPECT_EQ(LastCall().size, 78u);

    // Counts beyond maxCount copy at most maxCount entries.
    struct CountCase {
        const char* what;
        std::function<int32_t(void* out, int16_t* n)> call;
        size_t width;
        int16_t want;
    };
    const std::vector<CountCase> counts = {
        {"LoadMaskTableFile", [](void* o, int16_t* n) { return VN_LoadMaskTableFile("m.tbl", 3, static_cast<int32_t*>(o), n); }, 4, 3},
        {"GetAvailableMaskTables", [](void* o, int16_t* n) { return VN_GetAvailableMaskTables(3, static_cast<int32_t*>(o), n); }, 4, 3},
        {"GetPrinterTrayIDs", [](void* o, int16_t* n) { return VN_GetPrinterTrayIDs(3, n, static_cast<int16_t*>(o)); }, 2, 3},
        {"EnumerateDocumentPens", [](void* o, int16_t* n) { return VN_EnumerateDocumentPens(1, 3, n, static_cast<int16_t*>(o)); }, 2, 3},
        {"GetFormatList", [](void* o, int16_t* n) { return VN_GetFormatList(1, 3, n, static_cast<int16_t*>(o)); }, 2, 3},
        // The bar keeps its own count and copies at most maxCount ids.
        {"GetButtonBarDefinition", [](void* o, int16_t* n) { return VN_GetButtonBarDefinition(1, 3, static_cast<uint16_t*>(o), n); }, 2, 500},
    };
    for (const CountCase& k : counts) {
        for (const char* result : {"0", "2"}) {
            std::unique_ptr<uint8_t[]> out(new uint8_t[3 * k.width]);
            int16_t n = -1;
            g_server.Script({std::string(result) + " fill=aa @60=f401 @64=f401"});
            const int32_t r = k.call(out.get(), &n);
            if (r != 0 && r != 2) continue;
            if (n == -1) continue;  // this result copies nothing
            EXPECT_EQ(n, k.want) << k.what << " " << result;
            EXPECT_EQ(out[3 * k.width - 1], 0xaa) << k.what;
        }
    }
    // The dialog's output list: at most cbOutputInfoSize bytes, ended by two NULs in them.
    std::unique_ptr<char[]> list(new char[6]);
    int16_t result = 0;
    g_server.Script({"0 fill=44 @60=0700"});
    ASSERT_EQ(VN_InvokeExternalDialog(1, 2, "a\0b\0", 6, list.get(), &result), 0);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(Hex(reinterpret_cast<uint8_t*>(list.get()), 6), "444444440000");
    // The languages come back byte for byte, exactly cbBuffer of them.
    std::unique_ptr<char[]> langs(new char[7]);
    g_server.Script({"0 fill=45 @226=" + HexText(std::string("en\0de\0\0", 7))});
    ASSERT_EQ(VN_GetAvailableLanguages(7, langs.get()), 0);
    EXPECT_EQ(Hex(reinterpret_cast<uint8_t*>(langs.get()), 7), HexText(std::string("en\0de\0\0", 7)));
    EXPECT_EQ(LastCall().size, 235u);
    EXPECT_EQ(Field(LastCall(), 68, 2), "0700");
}

TEST_F(ClientApi, FormatMaskAndInterfaceRowsFollowTheirOwnRules) {
    // The mask table's block is the larger of the ids and the name.
    int32_t ids[100];
    int16_t n = 0;
    g_server.Script({"0 @60=0200 @64=0b0000000c000000"});
    ASSERT_EQ(VN_LoadMaskTableFile(std::string(20, 'm').c_str(), 100, ids, &n), 0);
    Call c = LastCall();
    EXPECT_EQ(c.size, 472u);
    EXPECT_EQ(Field(c, 68, 3), "64006d");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[1], 12);
    g_server.Script({"0"});
    VN_LoadMaskTableFile(std::string(200, 'm').c_str(), 1, ids, &n);
    EXPECT_EQ(LastCall().size, 272u);

    // The file type: 513 characters are sent, 514, empty and NULL are -100 unsent.
    int16_t format = 0;
    g_server.Script({"0 @60=0e00"});
    ASSERT_EQ(VN_GetFileType(std::string(513, 'f').c_str(), &format), 0);
    EXPECT_EQ(LastCall().size, 581u);
    EXPECT_EQ(format, 14);
    size_t before = Calls();
    EXPECT_EQ(VN_GetFileType(std::string(514, 'f').c_str(), &format), -100);
    EXPECT_EQ(VN_GetFileType("", &format), -100);
    EXPECT_EQ(VN_GetFileType(nullptr, &format), -100);
    EXPECT_EQ(VN_SetFormatAttribute(1, 2, ""), -4);
    EXPECT_EQ(Calls(), before);
    // The format list zeroes the count first and keeps it at 0 when the call fails.
    int16_t formats[4] = {9, 9, 9, 9};
    n = 5;
    g_server.Script({"-14"});
    EXPECT_EQ(VN_GetFormatList(1, 4, &n, formats), -14);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(formats[0], 9);
    g_server.Script({"2 @60=0200 @62=0e000f00"});
    EXPECT_EQ(VN_GetFormatList(1, 4, &n, formats), 2);
    EXPECT_EQ(LastCall().size, 72u);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(formats[1], 15);
    char info[28];
    g_server.Script({"0"});
    VN_GetFileInfo("0123456789", 3, info);
    EXPECT_EQ(LastCall().size, 88u);
    before = Calls();
    EXPECT_EQ(VN_GetFileInfo("a", 3, nullptr), -4);
    EXPECT_EQ(Calls(), before);

    // External commands: all texts NULL is one block; a refused tool tip sends no status tip.
    before = Calls();
    g_server.Script({"0"});
    ASSERT_EQ(VN_AddExternalCommandEx(300, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Calls(), before + 1);
    g_server.Script({"0", "0", "-9", "0"});
    EXPECT_EQ(VN_AddExternalCommandEx(300, "Label", "Tip", "Status"), -9);
    const std::vector<Call> all = AllCalls();
    ASSERT_EQ(all.size(), before + 4);
    EXPECT_EQ(CommandOf(all[before + 1]), "AddExternalCommand");
    EXPECT_EQ(CommandOf(all[before + 2]), "SetCommandMenuLabel");
    EXPECT_EQ(all[before + 2].size, 75u);
    EXPECT_EQ(Field(all[before + 2], 60, 12), "2c0101000000" + HexText("Label") + "00");
    EXPECT_EQ(CommandOf(all[before + 3]), "SetCommandToolTip");
    EXPECT_EQ(Field(all[before + 3], 62, 2), "0200");
    g_server.Script({"0"});
    VN_SetCommandMenuLabel(5, "L", 1);
    EXPECT_EQ(Field(LastCall(), 60, 8), "0500010001004c00");
    g_server.Script({"0"});
    VN_SetCommandStatusTip(5, "S");
    EXPECT_EQ(Field(LastCall(), 62, 2), "0300");

    // The dialog: the input list as DoubleNulListLength measures it, the result 1 first.
    char out[100];
    int16_t result = 0;
    g_server.Script({"0 @60=0000 @62=" + HexText(std::string("x\0\0", 3))});
    ASSERT_EQ(VN_InvokeExternalDialog(0x1234, 3, "a\0b\0", 100, out, &result), 0);
    c = LastCall();
    EXPECT_EQ(c.size, 177u);
    EXPECT_EQ(Field(c, 60, 13), "34120000" "0300" "6400" + HexText(std::string("a\0b\0\0", 5)));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Hex(reinterpret_cast<uint8_t*>(out), 3), "780000");
    result = 0;
    g_server.Script({"-7"});
    EXPECT_EQ(VN_InvokeExternalDialog(0, 3, "a\0\0", 100, out, &result), -7);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(VN_InvokeExternalDialog(0, 3, "a\0\0", 0, out, &result), -4);

    // The button bar with maxCount 0: the bar's count, no ids.
    uint16_t cmds[1] = {77};
    g_server.Script({"0 @60=0500"});
    ASSERT_EQ(VN_GetButtonBarDefinition(2, 0, cmds, &n), 0);
    EXPECT_EQ(LastCall().size, 72u);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(cmds[0], 77);
    const uint16_t set[3] = {1, 2, 3};
    g_server.Script({"0"});
    VN_SetButtonBarDefinition(4, set, 3);
    EXPECT_EQ(LastCall().size, 74u);
    EXPECT_EQ(Field(LastCall(), 60, 10), "04000300010002000300");

    // Languages: the mask at +71, the path after its NUL.
    int32_t table = 0;
    g_server.Script({"0 @60=21000000"});
    ASSERT_EQ(VN_RegisterLanguageTable("/l", "*.lng", &table), 0);
    c = LastCall();
    EXPECT_EQ(c.size, 237u);
    EXPECT_EQ(Field(c, 71, 9), HexText(std::string("*.lng\0/l\0", 9)));
    EXPECT_EQ(table, 33);
    before = Calls();
    EXPECT_EQ(VN_RegisterLanguageTable("", "*.lng", &table), -4);
    EXPECT_EQ(VN_GetLanguage(nullptr, out), -4);
    EXPECT_EQ(Calls(), before);
}

TEST_F(ClientApi, ScalesAndMarginsComeBackAsStoredWhileOtherDoublesAreRaised) {
    const double tiny = DBL_MIN / 4;  // subnormal
    uint8_t eight[8];
    memcpy(eight, &tiny, 8);
    const std::string hex = Hex(eight, 8);
    double scale = 0, w = 0, l = 0;
    uint16_t units = 0, active = 0;
    g_server.Script({"0 @64=" + hex + " @72=1000 @76=0100"});
    ASSERT_EQ(VN_GetFormatInputScaleFactor(14, &scale, &units, &active), 0);
    EXPECT_EQ(CommandOf(LastCall()), "GETFormatInputScaleFactor");
    EXPECT_EQ(memcmp(&scale, &tiny, 8), 0);
    EXPECT_EQ(units, 16);
    EXPECT_EQ(active, 1);
    g_server.Script({"0 @64=" + hex + " @72=" + hex});
    ASSERT_EQ(VN_GetFormatInputScaleToFit(14, &w, &l, &units, &active), 0);
    EXPECT_EQ(CommandOf(LastCall()), "GETFormatInputScaleToFit");
    EXPECT_EQ(memcmp(&l, &tiny, 8), 0);
    double top = 0, bottom = 0, left = 0, right = 0;
    int16_t munits = 0;
    g_server.Script({"2 @64=" + hex + " @96=0300"});
    ASSERT_EQ(VN_GetPrintMargins(&top, &bottom, &left, &right, &munits), 2);
    EXPECT_EQ(memcmp(&top, &tiny, 8), 0);
    EXPECT_EQ(munits, 3);
    // A pen's width goes through the block reader, which raises a subnormal to DBL_MIN.
    double width = 0;
    g_server.Script({"0 @64=" + hex});
    ASSERT_EQ(VN_GetVectorPen(1, nullptr, &width, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(width, DBL_MIN);
    g_server.Script({"0"});
    VN_SetEmbeddedPensetting(1);
    EXPECT_EQ(CommandOf(LastCall()), "SetEmbeddedPenSetting");
}

} // namespace

// Strings after strings, the flag word, the text room and the font name of the object and
// text commands.
TEST_F(ClientApi, ObjectAndTextCommandsPackStringsAfterStrings) {
    char buf[16];
    int32_t n32 = 0;
    uint16_t n16 = 0;
    const std::vector<PackCase> cases = {
        {"SetHotspotData", 78, {{60, "00000000"}, {64, "03000000"}, {70, "61620063646500"}}, [] { return VN_SetHotspotData(3, "ab", "cde"); }},
        {"SetHotspotID", 78, {{70, "61620078797a00"}}, [] { return VN_SetHotspotID(3, "ab", "xyz"); }},
        {"GetHotspotBLOB", 84, {{60, "05000000"}, {64, "0a00"}, {68, "616200"}}, [&] { return VN_GetHotspotBLOB(5, "ab", 10, &n16, buf); }},
        {"PlaceVectorObject", 79, {{60, "05000000"}, {68, "0300"}, {72, "010203"}}, [] { return VN_PlaceVectorObject(5, "\x01\x02\x03", 3); }},
        {"GetVectorObjectDescription", 86, {{60, "01000000"}, {64, "02000000"}, {70, "0a00"}}, [&] { int16_t s; return VN_GetVectorObjectDescription(1, 2, 10, buf, &s); }},
        {"PlaceHotspotBLOB", 71, {{60, "05000000"}, {64, "0300"}, {66, "010203"}}, [] { return VN_PlaceHotspotBLOB(5, 3, "\x01\x02\x03"); }},
        {"SetUserAttribute", 78, {{60, "09000000"}, {64, "0000"}, {66, "0300"}, {68, "69640078797a"}}, [] { return VN_SetUserAttribute(9, "id", 3, "xyz"); }},
        {"GetUserAttribute", 79, {{60, "09000000"}, {64, "0500"}, {68, "696400"}}, [&] { return VN_GetUserAttribute(9, "id", 5, buf); }},
        {"SaveSymbol", 76, {{60, "04000000"}, {64, "662e73796d006c6200"}}, [] { return VN_SaveSymbol(4, "f.sym", "lb"); }},
        {"SaveSymbol", 69, {{64, "0000"}}, [] { return VN_SaveSymbol(4, nullptr, nullptr); }},
        {"FindTextMatch", 72, {{60, "07000000"}, {64, "0100"}, {66, "0300"}, {70, "00"}}, [] { return VN_FindTextMatch(7, nullptr, 0, 3); }},
        {"TextSearch", 0x20 + 84, {{60, "01000000"}, {64, "02000000"}, {68, "03000000"}, {72, "04000000"}, {76, "20000100"}, {80, "616200"}},
         [&] { int16_t t; int32_t a, b, c, d; return VN_TextSearch(1, 2, 3, "ab", 4, 0x10020, &n32, &t, &a, &b, &c, &d, buf); }},
        {"TextSearch", 40 + 84, {{76, "08000000"}}, [&] { int16_t t; int32_t a, b, c, d; return VN_TextSearch(1, 2, 3, std::string(40, 's').c_str(), 4, 8, &n32, &t, &a, &b, &c, &d, buf); }},
        {"TextReplace", 90, {{72, "04000000"}, {80, "61620078797a00"}}, [&] { return VN_TextReplace(1, 2, 3, "ab", "xyz", 4, &n32); }},
        {"PlaceText", 106, {{64, "0000000000002840"}, {72, "01000000"}, {76, "0a000000"}, {80, "14000000"}, {84, "ff000000"}, {88, "0200"}, {90, "0300"}, {92, "0400"}, {94, "2d00"}, {96, "ffff"}, {98, "68690000"}},
         [] { return VN_PlaceText(1, 2, 10, 20, "hi", 0xff, 3, 12.0, 4, nullptr, 45); }},
        {"PlaceText", 111, {{96, "0500"}, {98, "68690053616e7300"}}, [] { return VN_PlaceTextFillStyle(1, 2, 10, 20, "hi", 0, 3, 12.0, 4, "Sans", 45, 5); }},
    };
    ExpectPacked(cases);
    // The caller's flags become the engine's word: bit 0 inverted, bit 1 kept, the rest clear.
    for (const auto& [flags, sent] : std::vector<std::pair<int32_t, std::string>>{
             {0, "0100"}, {1, "0000"}, {2, "0300"}, {3, "0200"}, {0x100, "0100"}, {-1, "0200"}}) {
        g_server.Script({"0"});
        ASSERT_EQ(VN_FindTextMatch(1, "t", flags, 0), 0);
        EXPECT_EQ(Field(LastCall(), 64, 2), sent) << flags;
    }
}

TEST_F(ClientApi, ObjectAndTextRefusalsSendNothing) {
    char buf[8];
    int16_t s16;
    uint16_t u16;
    int32_t a, b, c, e;
    const std::string id(65000, 'i'), data462(462, 'd');
    const std::vector<uint8_t> blob(65468, 7);
    const struct {
        const char* what;
        std::function<int32_t()> call;
        int32_t want;
    } cases[] = {
        {"description size 0", [] { return VN_PlaceVectorObject(1, "x", 0); }, -303},
        {"description NULL", [] { return VN_PlaceVectorObject(1, nullptr, 4); }, -4},
        {"max description 0", [&] { return VN_GetVectorObjectDescription(1, 1, 0, buf, &s16); }, -4},
        {"hotspot data NULL", [] { return VN_SetHotspotData(1, "a", nullptr); }, -4},
        {"hotspot id NULL", [] { return VN_SetHotspotID(1, nullptr, "b"); }, -4},
        {"two strings of 65,463", [&] { return VN_SetHotspotData(1, id.c_str(), (data462 + "d").c_str()); }, -4},
        {"BLOB of 65,468", [&] { return VN_PlaceHotspotBLOB(1, uint16_t(blob.size()), blob.data()); }, -4},
        {"BLOB of 0", [&] { return VN_PlaceHotspotBLOB(1, 0, blob.data()); }, -4},
        {"BLOB id NULL", [&] { return VN_GetHotspotBLOB(1, nullptr, 4, &u16, buf); }, -4},
        {"BLOB length 0", [&] { return VN_GetHotspotBLOB(1, "a", 0, &u16, buf); }, -4},
        {"activate NULL", [] { return VN_ActivateHotspot(1, 1, nullptr); }, -4},
        {"delete NULL", [] { return VN_DeleteHotspot(1, nullptr); }, -4},
        {"icon NULL", [] { return VN_SetHotspotIcon(1, nullptr, 2); }, -4},
        {"attribute id NULL", [&] { return VN_GetUserAttribute(1, nullptr, 4, buf); }, -4},
        {"attribute size 0", [&] { return VN_SetUserAttribute(1, "a", 0, buf); }, -4},
        {"attribute data NULL", [] { return VN_SetUserAttribute(1, "a", 2, nullptr); }, -4},
        {"delete attribute NULL", [] { return VN_DeleteUserAttribute(1, nullptr); }, -4},
        {"OCR file NULL", [] { return VN_OCRRegion(1, nullptr, 1, 1, 0, 0, 1, 1); }, -100},
        {"extract file NULL", [&] { return VN_ExtractText(1, nullptr, 0, &a); }, -100},
        {"place text NULL", [] { return VN_PlaceText(1, 1, 0, 0, nullptr, 0, 0, 10.0, 0, nullptr, 0); }, -4},
        {"pixel count NULL", [&] { return VN_GetRasterPixelCount(1, &a, nullptr); }, -4},
        {"memory stats NULL", [&] { return VN_GetMemoryStats(&a, &b, &c, nullptr, &e); }, -4},
    };
    const size_t before = Calls();
    for (const auto& k : cases) EXPECT_EQ(k.call(), k.want) << k.what;
    EXPECT_EQ(Calls(), before);
    // At the limits the blocks are 65,535 bytes and go out.
    g_server.Script({"0", "0"});
    EXPECT_EQ(VN_SetHotspotData(1, id.c_str(), data462.c_str()), 0);
    EXPECT_EQ(LastCall().size, 65535u);
    EXPECT_EQ(VN_PlaceHotspotBLOB(1, 65467, blob.data()), 0);
    EXPECT_EQ(LastCall().size, 65535u);
}

TEST_F(ClientApi, ObjectAndTextRepliesStayWithinExactSizeBuffers) {
    // A description longer than the caller's room: the room is filled, the size says so.
    std::unique_ptr<uint8_t[]> desc(new uint8_t[10]);
    int16_t descSize = 0;
    g_server.Script({"0 fill=41 @68=ffff"});
    ASSERT_EQ(VN_GetVectorObjectDescription(1, 2, 10, desc.get(), &descSize), 0);
    EXPECT_EQ(descSize, 10);
    EXPECT_EQ(Hex(desc.get(), 10), "41414141414141414141");
    // The BLOB starts after the id's NUL (+71 for a two-character id), at most dataLen bytes.
    std::unique_ptr<uint8_t[]> blob(new uint8_t[4]);
    uint16_t got = 0;
    g_server.Script({"0 @66=ffff @71=0102030405"});
    ASSERT_EQ(VN_GetHotspotBLOB(1, "ab", 4, &got, blob.get()), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(Hex(blob.get(), 4), "01020304");
    g_server.Script({"0 @66=0200 @71=0908"});
    ASSERT_EQ(VN_GetHotspotBLOB(1, "ab", 4, &got, blob.get()), 0);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(Hex(blob.get(), 2), "0908");
    // User attributes: cut on 0 and 2, empty on a refusal.
    std::unique_ptr<char[]> attr(new char[5]);
    for (const auto& [answer, want] : std::vector<std::pair<std::string, std::string>>{
             {"0 fill=41", "AAAA"}, {"2 @62=424300", "BC"}, {"-1 fill=41", ""}}) {
        strcpy(attr.get(), "zzzz");
        g_server.Script({answer});
        EXPECT_EQ(VN_GetUserAttribute(1, "a", 5, attr.get()), atoi(answer.c_str())) << answer;
        EXPECT_EQ(std::string(attr.get()), want) << answer;
    }
    // Text search: the match text at +82 within the low 16 bits of matchStringLen; an answer
    // of 2 leaves every output as it was.
    std::unique_ptr<char[]> match(new char[6]);
    int32_t count = -5, x1 = -5, y1 = -5, x2 = -5, y2 = -5;
    int16_t type = -5;
    g_server.Script({"0 fill=41 @60=03000000 @64=0a000000 @68=0b000000 @72=0c000000 @76=0d000000 @80=0700"});
    ASSERT_EQ(VN_TextSearch(1, 2, 0, "A", 1, 0x70006, &count, &type, &x1, &y1, &x2, &y2, match.get()), 0);
    EXPECT_EQ(std::string(match.get()), "AAAAA");
    EXPECT_EQ(std::vector<int32_t>({count, type, x1, y1, x2, y2}), std::vector<int32_t>({3, 7, 10, 11, 12, 13}));
    count = x1 = -5;
    strcpy(match.get(), "keep");
    g_server.Script({"2 fill=41"});
    ASSERT_EQ(VN_TextSearch(1, 2, 0, "A", 1, 6, &count, &type, &x1, &y1, &x2, &y2, match.get()), 2);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(std::string(match.get()), "keep");
    // The measures' output orders: the pixel counts as the engine writes them (black at +60).
    int32_t black = 0, white = 0, s[5] = {};
    g_server.Script({"0 @60=0a000000 @64=14000000"});
    ASSERT_EQ(VN_GetRasterPixelCount(1, &black, &white), 0);
    EXPECT_EQ(black, 10);
    EXPECT_EQ(white, 20);
    g_server.Script({"0 @68=0100000002000000030000000400000005000000"});
    ASSERT_EQ(VN_GetMemoryStats(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_EQ(std::vector<int32_t>(s, s + 5), std::vector<int32_t>({1, 2, 3, 4, 5}));
}

TEST_F(ClientApi, ViewCommandsRefuseValuesOutOfRangeBeforeSending) {
    const double nan = std::nan("");
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } refused[] = {
        {"position 7", [] { return VN_SetViewPosition(1, 7); }},
        {"position -1", [] { return VN_SetViewPosition(1, -1); }},
        {"angle 360.5", [] { return VN_SetAutospinAngle(1, 360.5, 0, 0, 50, 16); }},
        {"angle -0.1", [] { return VN_SetAutospinAngle(1, 0, -0.1, 0, 50, 16); }},
        {"angle NaN", [nan] { return VN_SetAutospinAngle(1, 0, 0, nan, 50, 16); }},
        {"speed 101", [] { return VN_SetAutospinAngle(1, 0, 0, 0, 101, 16); }},
        {"speed -1", [] { return VN_SetAutospinAngle(1, 0, 0, 0, -1, 16); }},
    };
    const size_t before = Calls();
    for (const auto& k : refused) EXPECT_EQ(k.call(), -4) << k.what;
    EXPECT_EQ(Calls(), before);
    const std::vector<PackCase> cases = {
        {"PerspectiveView", 68, {{60, "01040000"}, {64, "09000000"}}, [] { return VN_PerspectiveView(9, 5); }},
        {"PerspectiveView", 68, {{60, "00040000"}}, [] { return VN_PerspectiveView(9, 0); }},
        {"SetViewPosition", 68, {{60, "06000000"}, {64, "09000000"}}, [] { return VN_SetViewPosition(9, 6); }},
        {"SetAutospinAngle", 104, {{64, "09000000"}, {72, "0000000000000000"}, {80, "0000000000807640"}, {88, "0000000000806640"}, {96, "00000000"}, {100, "10000000"}},
         [] { return VN_SetAutospinAngle(9, 0, 360, 180, 100, 16); }},
        {"SetAutospinAngle", 104, {{96, "64000000"}}, [] { return VN_SetAutospinAngle(9, 1, 2, 3, 0, 17); }},
    };
    ExpectPacked(cases);
}

// A reply of GetCharInfo: the counts at +76 and +80, the advance at +64, the words from +84.
std::string Glyph(int32_t points, int32_t counts, const std::string& words = "") {
    return "0 @64=0000000000002440 @76=" + Le(uint32_t(points), 4) + " @80=" + Le(uint32_t(counts), 4) +
           (words.empty() ? "" : " @84=" + words);
}

TEST_F(ClientApi, CharacterOutlinesTakeOneFontAndARecordPerCode) {
    auto commands = [&](size_t from) {
        std::vector<std::string> all;
        const std::vector<Call> calls = AllCalls();
        for (size_t i = from; i < calls.size(); ++i) all.push_back(CommandOf(calls[i]));
        return all;
    };
    // An empty list still opens and closes the font.
    VN_CharInfo* infos[4] = {};
    const uint16_t none[] = {0xFFFF};
    size_t before = Calls();
    g_server.Script({"0 @72=07000000", "0"});
    ASSERT_EQ(VN_GetCharInfo("DejaVu Sans", 0, 12, 0, none, infos), 0);
    EXPECT_EQ(commands(before), std::vector<std::string>({"CreateTempFont", "DestroyTempFont"}));
    EXPECT_EQ(infos[0], nullptr);
    const Call create = AllCalls()[before];
    EXPECT_EQ(create.size, 80096u);
    EXPECT_EQ(Field(create, 64, 8), "0000000000002840");
    EXPECT_EQ(Field(create, 88, 12), "44656a6156752053616e7300");
    EXPECT_EQ(Field(AllCalls().back(), 80, 4), "07000000");
    // 10 points in 2 polygons, then a character the engine could not read (the first error
    // is kept, the loop goes on), then hostile counts: records without arrays.
    std::string words;
    for (int i = 0; i < 20; ++i) words += Le(uint32_t(i + 1), 4);
    words += Le(6, 4) + Le(4, 4);
    const uint16_t codes[] = {'A', 'B', 'C', 'D', 0xFFFF};
    before = Calls();
    g_server.Script({"0 @72=07000000", Glyph(10, 2, words), "-3 @76=0000000000000000", Glyph(6000, 1), Glyph(-1, 1), "0"});
    EXPECT_EQ(VN_GetCharInfo("DejaVu Sans", 0, 12, 0, codes, infos), -3);
    EXPECT_EQ(commands(before), std::vector<std::string>({"CreateTempFont", "GetCharInfo", "GetCharInfo", "GetCharInfo",
                                                          "GetCharInfo", "DestroyTempFont"}));
    const Call second = AllCalls()[before + 2];
    EXPECT_EQ(Field(second, 80, 8), "0700000000004200");
    ASSERT_NE(infos[0], nullptr);
    EXPECT_EQ(infos[0]->charID, 'A');
    EXPECT_EQ(infos[0]->advancedWidth, 10.0);
    ASSERT_EQ(infos[0]->polyPtCnt, 10);
    ASSERT_EQ(infos[0]->verticeCnt, 2);
    EXPECT_EQ(infos[0]->polyPts[19], 20);
    EXPECT_EQ(infos[0]->polyPts[20], 0);  // the spare word
    EXPECT_EQ(infos[0]->vertices[0], 6);
    EXPECT_EQ(infos[0]->vertices[1], 4);
    EXPECT_EQ(infos[0]->vertices[2], 0);
    for (int i = 1; i < 4; ++i) {
        ASSERT_NE(infos[i], nullptr);
        EXPECT_EQ(infos[i]->polyPts, nullptr) << i;
        EXPECT_EQ(infos[i]->vertices, nullptr) << i;
    }
    EXPECT_EQ(infos[3]->polyPtCnt, 0);
    EXPECT_EQ(VN_FreeCharInfo(infos, 4), 0);
    // Hostile counts alone give -1; a failed close is the result when nothing failed before.
    const uint16_t one[] = {'A', 0xFFFF};
    g_server.Script({"0 @72=07000000", Glyph(10, 1001), "0"});
    EXPECT_EQ(VN_GetCharInfo("DejaVu Sans", 0, 12, 0, one, infos), -1);
    VN_FreeCharInfo(infos, 1);
    g_server.Script({"0 @72=07000000", Glyph(0, 0), "-4"});
    EXPECT_EQ(VN_GetCharInfo("DejaVu Sans", 0, 12, 0, one, infos), -4);
    VN_FreeCharInfo(infos, 1);
    // A refused font: nothing more is sent.
    before = Calls();
    g_server.Script({"-1"});
    EXPECT_EQ(VN_GetCharInfo("Nothing", 0, 12, 0, one, infos), -1);
    EXPECT_EQ(Calls(), before + 1);
    EXPECT_EQ(VN_GetCharInfo("", 0, 12, 0, one, infos), -4);
    EXPECT_EQ(VN_GetCharInfo(nullptr, 0, 12, 0, one, infos), -4);
    EXPECT_EQ(Calls(), before + 1);
    // Freeing stops at the first NULL entry.
    VN_CharInfo* kept = static_cast<VN_CharInfo*>(calloc(1, sizeof(VN_CharInfo)));
    VN_CharInfo* first = static_cast<VN_CharInfo*>(calloc(1, sizeof(VN_CharInfo)));
    VN_CharInfo* list[3] = {first, nullptr, kept};
    EXPECT_EQ(VN_FreeCharInfo(list, 3), 0);
    EXPECT_EQ(list[2], kept);
    free(kept);
    EXPECT_EQ(VN_FreeCharInfo(list, 0), 0);
}

TEST_F(ClientApi, ExternalWindowsSendTheirClassAndTextAndOlderNamesForward) {
    os::window::RegisterClass("ClientOwnFrame", nullptr);
    const os::window::HWND bare = os::window::CreateWindow("ClientOwnFrame", "", 0, 0, os::window::Rect{0, 0, 10, 10});
    const os::window::HWND titled = os::window::CreateWindow("ClientOwnFrame", std::string(200, 't'), 0, 0, os::window::Rect{0, 0, 10, 10});
    const uint32_t a = os::ipc::Publish(bare), b = os::ipc::Publish(titled);
    ASSERT_TRUE(a && b);
    int32_t ext = -1;
    g_server.Script({"0 @60=2a000000"});
    ASSERT_EQ(VN_RegisterExternalWindow(a, 3, &ext), 0);
    EXPECT_EQ(ext, 42);
    Call c = LastCall();
    EXPECT_EQ(CommandOf(c), "RegisterExternalWindow");
    EXPECT_EQ(c.size, 14u + 78u);
    EXPECT_EQ(Field(c, 68, 4), Le(a, 4));
    EXPECT_EQ(Field(c, 72, 2), "0300");
    EXPECT_EQ(Field(c, 74, 16), Hex(reinterpret_cast<const uint8_t*>("ClientOwnFrame"), 14) + "0000");
    // A text longer than the buffer travels as its first 127 characters; the older name sends
    // type 0; a refusal leaves the id 0.
    g_server.Script({"-5 @60=2a000000"});
    EXPECT_EQ(VN_RegisterExternalDocumentWindow(b, &ext), -5);
    EXPECT_EQ(ext, 0);
    c = LastCall();
    EXPECT_EQ(c.size, 14u + 127u + 78u);
    EXPECT_EQ(Field(c, 72, 2), "0000");
    EXPECT_EQ(Field(c, 89 + 126, 2), "7400");
    const size_t before = Calls();
    EXPECT_EQ(VN_RegisterExternalWindow(0, 0, &ext), -4);
    EXPECT_EQ(VN_RegisterExternalWindow(0x7ffffff0u, 0, &ext), -4);
    EXPECT_EQ(VN_OpenExternalDocumentWindow(1, 0, nullptr, "t", 0), -100);
    EXPECT_EQ(Calls(), before);
    // The document's file name and an absent title: two NULs.
    g_server.Script({"0"});
    ASSERT_EQ(VN_OpenExternalDocumentWindow(7, 2, "a.tif", nullptr, 5), 0);
    c = LastCall();
    EXPECT_EQ(c.size, 72u + 7u);
    EXPECT_EQ(Field(c, 60, 15), "07000000" "0200" "0500" "612e7469660000");
    // The mode comes back widened: all 32 bits, the high half 0.
    int32_t mode = -1;
    g_server.Script({"0 @60=ffffffff"});
    ASSERT_EQ(VN_GetExtDocumentWindowMode(7, &mode), 0);
    EXPECT_EQ(mode, 0xffff);
    // The forwarders send the current commands.
    g_server.Script({"0", "0", "0"});
    EXPECT_EQ(VN_HandleExternalDocumentWindow(9, 4), 0);
    EXPECT_EQ(CommandOf(LastCall()), "HandleExternalWindow");
    EXPECT_EQ(VN_ResetExternalDocumentWindowSize(9), 0);
    EXPECT_EQ(CommandOf(LastCall()), "ResetExternalWindowSize");
    EXPECT_EQ(VN_UnregisterExternalDocumentWindow(9), 0);
    EXPECT_EQ(CommandOf(LastCall()), "UnregisterExternalWindow");
    // No engine API library in this process: 0, nothing sent.
    const size_t sent = Calls();
    EXPECT_EQ(VN_ProcessExternalWindowMessage(a, 15, 0, 0), 0);
    EXPECT_EQ(Calls(), sent);
    os::ipc::Unpublish(a);
    os::ipc::Unpublish(b);
    os::window::DestroyWindow(bare);
    os::window::DestroyWindow(titled);
}

TEST_F(ClientApi, TransfersPackTheirStringListsAndLeaveNoPasswordBehind) {
    char local[260] = "unchanged";
    g_server.Script({"0 @60=2f646c2f6600"});
    ASSERT_EQ(VN_FtpFileDownload("srv", nullptr, nullptr, 21, "r.tif", 3, local), 0);
    Call c = LastCall();
    EXPECT_EQ(CommandOf(c), "InternetFileDownload");
    EXPECT_EQ(c.size, 68u + 4u + 1u + 1u + 6u);
    EXPECT_EQ(Field(c, 60, 18), "1500" "0300" "0000" "73727600" "0000" "722e74696600");
    EXPECT_STREQ(local, "/dl/f");
    strcpy(local, "unchanged");
    g_server.Script({"-6"});
    EXPECT_EQ(VN_HttpFileDownload("srv", "me", "pw", 80, "r.tif", 0, local), -6);
    EXPECT_EQ(Field(LastCall(), 64, 2), "0100");
    EXPECT_STREQ(local, "unchanged");
    // Upload: five strings and 78 bytes; the command by useHttp; a NULL remote file empty.
    g_server.Script({"0", "0"});
    ASSERT_EQ(VN_FileUpload(1, "h", "u", "s3cret-pw", 8080, "/f", nullptr), 0);
    c = LastCall();
    EXPECT_EQ(CommandOf(c), "InternetFileHTTPUpload");
    EXPECT_EQ(c.size, 1u + 1u + 9u + 2u + 78u);
    EXPECT_EQ(Field(c, 60, 2), "901f");
    EXPECT_EQ(Field(c, 66, 18), "6800" "7500" "7333637265742d707700" "2f6600" "00");
    ASSERT_EQ(VN_FileUpload(0, "h", "u", "s3cret-pw", 21, "/f", "r"), 0);
    EXPECT_EQ(CommandOf(LastCall()), "InternetFileUpload");
    const size_t before = Calls();
    EXPECT_EQ(VN_FileUpload(2, "h", "u", "p", 0, "/f", "r"), -4);
    EXPECT_EQ(VN_FileUpload(1, "h", nullptr, "p", 0, "/f", "r"), -4);
    EXPECT_EQ(VN_FtpFileDownload(nullptr, "u", "p", 0, "r", 0, local), -4);
    EXPECT_EQ(VN_FtpFileDownload("s", "u", "p", 0, nullptr, 0, local), -4);
    EXPECT_EQ(Calls(), before);
    // The section holds nothing of the account afterwards.
    uint32_t id = 0;
    ASSERT_EQ(VN_GetClientID(&id, 0), 0);
    char name[48];
    snprintf(name, sizeof name, VN_WIRE_SECTION_FORMAT, (unsigned long)id);
    os::shm::Section s;
    ASSERT_TRUE(os::shm::Open(name, &s));
    const std::string bytes(static_cast<const char*>(s.data), s.size);
    EXPECT_EQ(bytes.find("s3cret-pw"), std::string::npos);
    os::shm::Close(&s);
}
