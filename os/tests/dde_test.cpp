// DDE within one process (a client and a server instance over the process's own socket):
// string and data handles, the name service, the transactions and their answers, and the
// packet reader's refusals.
#include <fstream>
#include <sys/prctl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/dde.h"
#include "os/ipc.h"
#include "test_support.h"

namespace {

namespace dde = os::dde;

// The callback has no parameter that leads back to a test, so what it hears and what it needs
// lives in this one global. SetUp replaces it whole, which keeps lines from one test out of the
// next.
struct Heard {
    std::vector<std::string> lines;
    uint32_t server = 0;
    dde::HSZ service = 0, topic = 0;
    std::string posted = "first";
} g;

// Resolves a handle through the server's instance, even one the client made. The buffer starts
// zeroed, so a query that writes nothing gives an empty string.
std::string Name(dde::HSZ h) {
    char b[256] = {};
    dde::QueryString(g.server, h, b, sizeof b, dde::CP_WINANSI);
    return b;
}

// Asks for the size first with a null buffer, then copies that many bytes. A terminating NUL sent
// with the data stays in the string: "ok" sent as 3 bytes comes back with size 3, so comparisons
// must use std::string("ok", 3).
std::string Text(dde::HDDEDATA h) {
    std::string s(dde::GetData(h, nullptr, 0, 0), '\0');
    dde::GetData(h, s.data(), uint32_t(s.size()), 0);
    return s;
}

// What the return value means depends on the type: yes or no for a connect or advise start, status
// flags for execute and poke, a data handle for request and advise data. On a connect a is the
// topic and b the service; in the item transactions b is the item.
uintptr_t Server(uint32_t type, uint32_t format, dde::HCONV, dde::HSZ a, dde::HSZ b, dde::HDDEDATA data, uintptr_t,
                 uintptr_t) {
    switch (type) {
    // A comparison of 0 means equal whatever the case, so "PLANS" and "sheets" are accepted while
    // the topic "other" is turned down.
    case dde::XTYP_CONNECT: return dde::CmpStringHandles(b, g.service) == 0 && dde::CmpStringHandles(a, g.topic) == 0;
    case dde::XTYP_EXECUTE:
        g.lines.push_back("execute " + Text(data));
        return Text(data) == std::string("ok", 3) ? dde::DDE_FACK : dde::DDE_FNOTPROCESSED;
    case dde::XTYP_REQUEST:
        g.lines.push_back("request " + Name(b) + " " + std::to_string(format));
        // Returning 0 in place of a handle tells the client there is no data. The 7 bytes are
        // "answer" with its NUL.
        return Name(b) == "empty" ? 0 : dde::CreateDataHandle(g.server, "answer", 7, 0, b, dde::CF_TEXT, 0);
    case dde::XTYP_POKE: g.lines.push_back("poke " + Name(b) + " " + Text(data)); return dde::DDE_FACK;
    case dde::XTYP_ADVSTART: g.lines.push_back("advstart " + Name(b)); return 1;
    case dde::XTYP_ADVSTOP: g.lines.push_back("advstop " + Name(b)); return 0;
    case dde::XTYP_ADVREQ:
        // Reads posted at the moment the data is asked for, so a test can change the value between
        // two posts.
        return dde::CreateDataHandle(g.server, g.posted.c_str(), uint32_t(g.posted.size() + 1), 0, b, dde::CF_TEXT, 0);
    case dde::XTYP_DISCONNECT: g.lines.push_back("disconnect"); return 0;
    default: return 0;
    }
}

uintptr_t Client(uint32_t type, uint32_t, dde::HCONV, dde::HSZ, dde::HSZ b, dde::HDDEDATA data, uintptr_t, uintptr_t) {
    // A client answers nothing but its advise data (it would accept connects otherwise).
    if (type != dde::XTYP_ADVDATA) return 0;
    // c_str() cuts the text at its NUL, so the advdata lines, unlike execute and poke, are
    // expected without one.
    g.lines.push_back("advdata " + Name(b) + " " + Text(data).c_str());
    return dde::DDE_FACK;
}

class Dde : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before Initialize, which writes the server's instance id into g.
        g = Heard{};
        ASSERT_EQ(dde::Initialize(&g.server, Server, dde::APPCMD_FILTERINITS), 0u);
        ASSERT_EQ(dde::Initialize(&client_, Client, 0), 0u);
        g.service = dde::CreateStringHandle(g.server, "Plans", dde::CP_WINANSI);
        g.topic = dde::CreateStringHandle(g.server, "Sheets", dde::CP_WINANSI);
        // Connect finds a service only once it is registered, so this completes the setup the
        // tests rely on.
        ASSERT_EQ(dde::NameService(g.server, g.service, 0, dde::DNS_REGISTER), 1u);
    }
    // Both instances are closed before the socket service they run over is stopped.
    void TearDown() override {
        dde::Uninitialize(client_);
        dde::Uninitialize(g.server);
        os::ipc::Stop();
    }
    // Each call takes another count on the name's handle, even when the name already has one.
    dde::HSZ H(const char* s) { return dde::CreateStringHandle(client_, s, dde::CP_WINANSI); }
    vxtest::TempDir tmp_;
    // Built from tmp_'s path, so it must stay declared after tmp_; it is also destroyed before
    // that folder goes.
    const vxtest::RuntimeFolderSet runtime_{tmp_.path()};
    uint32_t client_ = 0;
};

TEST_F(Dde, StringAndDataHandles) {
    const dde::HSZ a = H("Mixed Case"), b = H("MIXED case");
    EXPECT_EQ(a, b) << "one handle per name whatever its case";
    EXPECT_EQ(dde::CmpStringHandles(a, b), 0);
    // Order ignores case too: by raw bytes 'a' (97) would sort after 'B' (66) and the answer would
    // be 1.
    EXPECT_EQ(dde::CmpStringHandles(H("alpha"), H("Beta")), -1);
    char small[4];
    // A null buffer asks for the length alone, without the NUL: "Mixed Case" is 10.
    EXPECT_EQ(dde::QueryString(client_, a, nullptr, 0, dde::CP_WINANSI), 10u);
    // Four bytes hold three characters and the NUL, and the count returned leaves out the NUL.
    EXPECT_EQ(dde::QueryString(client_, a, small, sizeof small, dde::CP_WINANSI), 3u);
    EXPECT_STREQ(small, "Mix");
    // Neither an empty name nor one of 256 characters gets a handle.
    EXPECT_EQ(H(""), 0u);
    EXPECT_EQ(dde::CreateStringHandle(client_, std::string(256, 'x').c_str(), dde::CP_WINANSI), 0u);
    // a and b are the same handle created twice, so one free leaves it valid for the query through
    // b.
    EXPECT_TRUE(dde::FreeStringHandle(client_, a));
    EXPECT_EQ(dde::QueryString(client_, b, small, sizeof small, dde::CP_WINANSI), 3u) << "counted: one left";

    // The offset of 2 reserves two bytes in front of the 3 copied, so the object's size is 2 + 3 =
    // 5.
    const dde::HDDEDATA d = dde::CreateDataHandle(client_, "abc", 3, 2, 0, dde::CF_TEXT, 0);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(dde::GetData(d, nullptr, 0, 0), 5u);
    char got[8] = {};
    // Reading from offset 2 returns the 3 bytes that are left, not the 8 the buffer could take.
    // The NUL that STREQ needs comes from the zeroed array.
    EXPECT_EQ(dde::GetData(d, got, sizeof got, 2), 3u);
    EXPECT_STREQ(got, "abc");
    // Offset 9 lies past the 5 bytes, so nothing is copied.
    EXPECT_EQ(dde::GetData(d, got, sizeof got, 9), 0u);
    EXPECT_TRUE(dde::FreeDataHandle(d));
    EXPECT_FALSE(dde::FreeDataHandle(d));
}

TEST_F(Dde, TransactionsReachTheServerAndComeBack) {
    // The service matches but the topic does not, so the server's callback says no and no
    // conversation begins.
    EXPECT_EQ(dde::Connect(client_, H("plans"), H("other")), 0u);
    EXPECT_EQ(dde::GetLastError(client_), dde::DMLERR_NO_CONV_ESTABLISHED);
    const dde::HCONV c = dde::Connect(client_, H("PLANS"), H("sheets"));
    ASSERT_NE(c, 0u);
    uint32_t flags = 0;
    // The server's DDE_FACK arrives in flags, and the call itself returns 1 for an execute that
    // was accepted.
    EXPECT_EQ(dde::ClientTransaction("ok", 3, c, 0, 0, dde::XTYP_EXECUTE, 2000, &flags), 1u);
    EXPECT_EQ(flags, dde::DDE_FACK);
    EXPECT_EQ(dde::ClientTransaction("no", 3, c, 0, 0, dde::XTYP_EXECUTE, 2000, &flags), 0u);
    EXPECT_EQ(flags, dde::DDE_FNOTPROCESSED);
    EXPECT_EQ(dde::GetLastError(client_), dde::DMLERR_NOTPROCESSED);
    // The format 512 is passed through unchanged and shows up in the server's "request Item 512"
    // line. The returned handle belongs to the client, which frees it below.
    const dde::HDDEDATA r = dde::ClientTransaction(nullptr, 0, c, H("Item"), 512, dde::XTYP_REQUEST, 2000, nullptr);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(Text(r), std::string("answer", 7));
    dde::FreeDataHandle(r);
    EXPECT_EQ(dde::ClientTransaction(nullptr, 0, c, H("empty"), 1, dde::XTYP_REQUEST, 2000, nullptr), 0u);
    EXPECT_EQ(dde::ClientTransaction("v", 2, c, H("Spot"), 1, dde::XTYP_POKE, 2000, &flags), 1u);
    EXPECT_EQ(dde::ClientTransaction(nullptr, 0, c, H("Loop"), 1, dde::XTYP_ADVSTART, 2000, nullptr), 1u);
    // The server is asked for the data during the post, while posted is still "first"; asked
    // later, both updates would carry "second". "loop" also finds the advise loop started as
    // "Loop".
    EXPECT_TRUE(dde::PostAdvise(g.server, g.topic, H("loop")));
    g.posted = "second";
    // Nobody advises on this item: the post still succeeds, but no advdata line follows.
    EXPECT_TRUE(dde::PostAdvise(g.server, g.topic, H("Other")));
    EXPECT_TRUE(dde::PostAdvise(g.server, g.topic, H("Loop")));
    // Handles what is pending without waiting, so both updates are logged ahead of the advstop
    // line.
    os::ipc::Service(0);
    EXPECT_EQ(dde::ClientTransaction(nullptr, 0, c, H("Loop"), 1, dde::XTYP_ADVSTOP, 2000, nullptr), 1u);
    EXPECT_TRUE(dde::Disconnect(c));
    // Gives the server its turn to hear of the disconnect before the log is compared.
    os::ipc::Service(0);
    // The whole exchange in order. The second string argument 3 or 2 counts the NUL that was sent
    // with the text.
    const std::vector<std::string> want = {
        "execute " + std::string("ok", 3), "execute " + std::string("no", 3), "request Item 512", "request empty 1",
        "poke Spot " + std::string("v", 2), "advstart Loop", "advdata Loop " + std::string("first"),
        "advdata Loop " + std::string("second"), "advstop Loop", "disconnect"};
    EXPECT_EQ(g.lines, want);
    EXPECT_EQ(dde::ClientTransaction("ok", 3, c, 0, 0, dde::XTYP_EXECUTE, 2000, &flags), 0u) << "gone";
}

TEST_F(Dde, TheNameServiceListsOnlyRegisteredServices) {
    EXPECT_EQ(dde::WildConnect(client_, H("plans"), 0).size(), 2u) << "the server answers no wild connect: a zero pair";
    ASSERT_EQ(dde::NameService(g.server, g.service, 0, dde::DNS_UNREGISTER), 1u);
    // The names still match what the callback would accept, so the refusal comes from the missing
    // registration.
    EXPECT_EQ(dde::Connect(client_, H("Plans"), H("Sheets")), 0u);
    EXPECT_EQ(dde::NameService(client_, 0, 0, dde::DNS_REGISTER), 0u);
    dde::SetAvailable(false);
    uint32_t other = 0;
    // Must stay an EXPECT: an ASSERT would leave the test before availability is switched back on,
    // and later tests could not initialize.
    EXPECT_EQ(dde::Initialize(&other, Client, 0), dde::DMLERR_SYS_ERROR);
    dde::SetAvailable(true);
}

// Takes any service and topic. DDE_FACK is nonzero, so it serves as the yes to a connect as well
// as the execute's answer.
uintptr_t Accepting(uint32_t type, uint32_t, dde::HCONV, dde::HSZ, dde::HSZ, dde::HDDEDATA, uintptr_t, uintptr_t) {
    return type == dde::XTYP_CONNECT || type == dde::XTYP_EXECUTE ? dde::DDE_FACK : 0;
}

// A server that stops answering: the transaction ends at its timeout, and once the server
// is gone at once.
TEST(DdeTimeout, AnUnansweredTransactionEndsAtItsTimeout) {
    vxtest::TempDir tmp;
    const vxtest::RuntimeFolderSet runtime(tmp.path());
    // The child never returns from this lambda: it exits or loops until it is killed, so only the
    // parent runs the rest of the test.
    auto startServer = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that stopped early
            uint32_t inst = 0;
            // _exit skips the exit handlers and buffered output the child inherited from the test
            // process.
            if (dde::Initialize(&inst, Accepting, 0) != 0) _exit(1);
            dde::NameService(inst, dde::CreateStringHandle(inst, "Sleepy", dde::CP_WINANSI), 0, dde::DNS_REGISTER);
            for (;;) os::ipc::Service(100);
        }
        return pid;
    };
    // The client's endpoint is up before the fork: the server must make its own, not serve
    // the one it inherits.
    uint32_t client = 0;
    ASSERT_EQ(dde::Initialize(&client, Client, 0), 0u);
    pid_t server = startServer();
    // Holds a pointer to the pid variable, not a copy, so it ends whichever server was started
    // last, also when an ASSERT leaves the test early.
    struct Reaper {
        pid_t* pid;
        ~Reaper() {
            // The check for a positive pid matters: kill(0) would signal the test's own process
            // group, and kill(-1), after a failed fork, nearly every process of the user.
            if (*pid > 0 && kill(*pid, SIGKILL) == 0) waitpid(*pid, nullptr, 0);
        }
    } reaper{&server};
    const dde::HSZ service = dde::CreateStringHandle(client, "sleepy", dde::CP_WINANSI);
    const dde::HSZ topic = dde::CreateStringHandle(client, "any", dde::CP_WINANSI);
    dde::HCONV c = 0;
    int restarts = 0, status = 0;
    // Up to 3000 rounds with a 10 ms wait after each failed connect, roughly 30 s in all.
    for (int i = 0; i < 3000 && !c; ++i) {
        if (!(c = dde::Connect(client, service, topic))) os::ipc::Service(10);
        // A server that died before it registered (the suite runs many processes at once)
        // is started again, and said.
        if (!c && waitpid(server, &status, WNOHANG) == server && restarts < 3) {
            std::fprintf(stderr, "the server process ended before registering (status %d); started again\n", status);
            // waitpid has already reaped the old child, so its pid can be overwritten.
            server = startServer();
            ++restarts;
        } else if (!c && i % 500 == 499 && restarts < 3) {
            // Alive but silent for 5 s: a forked child that stalls (seen under a loaded
            // sanitizer run) is shown where it waits, then replaced.
            std::ifstream wchan("/proc/" + std::to_string(server) + "/wchan"), sys("/proc/" + std::to_string(server) + "/syscall");
            // Both stay empty if the /proc files cannot be read, and the message then shows empty
            // quotes.
            std::string where, call;
            std::getline(wchan, where);
            std::getline(sys, call);
            std::fprintf(stderr, "the server process has not registered in 5 s (waits in '%s', syscall '%s'); started again\n",
                         where.c_str(), call.c_str());
            kill(server, SIGKILL);
            // Reaped before server is overwritten, since Reaper knows only the latest pid and this
            // child would stay a zombie.
            waitpid(server, nullptr, 0);
            server = startServer();
            ++restarts;
        }
    }
    ASSERT_NE(c, 0u) << "the server process registered its service";
    uint32_t flags = 0;
    // Shows that the conversation works before the server is stopped, so the next failure can only
    // come from the silence.
    EXPECT_EQ(dde::ClientTransaction("x", 2, c, 0, 0, dde::XTYP_EXECUTE, 5000, &flags), 1u);
    // A stopped process keeps its socket open but answers nothing, which leaves the timeout as the
    // only way out.
    kill(server, SIGSTOP);
    EXPECT_EQ(dde::ClientTransaction("x", 2, c, 0, 0, dde::XTYP_EXECUTE, 50, &flags), 0u);
    EXPECT_EQ(dde::GetLastError(client), dde::DMLERR_EXECACKTIMEOUT);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    // Keeps Reaper from signalling a pid the system may since have given to another process.
    server = 0;
    EXPECT_EQ(dde::ClientTransaction("x", 2, c, 0, 0, dde::XTYP_EXECUTE, 60000, &flags), 0u) << "gone: no wait";
    dde::Uninitialize(client);
    os::ipc::Stop();
}

TEST(DdePacket, TheReaderRefusesMalformedPackets) {
    dde::Packet p;
    p.kind = dde::kRequest;
    p.format = 1;
    p.serial = 9;
    p.conv = 3;
    p.name1 = "Item";
    p.hasData = true;
    p.data = {1, 2, 3};
    const std::vector<uint8_t> good = dde::Pack(p);
    // The header, then "Item" with its NUL (5 bytes), then 3 data bytes.
    ASSERT_EQ(good.size(), dde::kPacketHeader + 5 + 3);
    dde::Packet q;
    ASSERT_TRUE(dde::Parse(good.data(), good.size(), &q));
    EXPECT_EQ(q.name1, "Item");
    EXPECT_EQ(q.data, p.data);
    // One damaged byte per case: the offset to overwrite and the value put there. Byte 36 is the
    // NUL after "Item".
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {{"magic", 0, 0},         {"kind 0", 4, 0},        {"kind 11", 4, 11},      {"flag bits", 20, 3},
                 {"reserved", 22, 1},     {"name too long", 24, 9}, {"name length past", 25, 1},
                 {"data length", 28, 9},  {"name without NUL", 36, 'x'}};
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of the good packet, so a refusal can only be due to
        // its one byte.
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(dde::Parse(bad.data(), bad.size(), &q)) << c.what;
    }
    std::vector<uint8_t> noFlag = good;
    // Clears the data flag while the packet still carries its 3 bytes.
    noFlag[20] = 0;
    EXPECT_FALSE(dde::Parse(noFlag.data(), noFlag.size(), &q)) << "data without its flag";
    EXPECT_FALSE(dde::Parse(good.data(), good.size() - 1, &q)) << "cut short";
    EXPECT_FALSE(dde::Parse(good.data(), 10, &q));
    dde::Packet big = p;
    // The data alone fills the maximum, so the header and the name push the packet over it; Pack
    // reports that with an empty result.
    big.data.assign(dde::kPacketMax, 0);
    EXPECT_TRUE(dde::Pack(big).empty());
    dde::Packet inner = p;
    // The explicit length keeps the NUL inside the name; built from the bare literal it would be
    // just "a".
    inner.name1 = std::string("a\0b", 3);
    EXPECT_TRUE(dde::Pack(inner).empty());
}

} // namespace
