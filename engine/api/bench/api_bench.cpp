// Notification delivery to client processes beside the bare transport: 1,000 notifications
// (168-byte blocks, code 12) to 3 client processes registered as client API clients, each
// reading its block, against 1,000 rounds of a 168-byte copy into a shared mapping plus a
// SOCK_SEQPACKET packet to the same 3 processes, each reading the block on arrival. Both
// end when every process has confirmed all it got. Prints ours / bare and µs per delivery.
// "api_bench dde": 10,000 requests of Status and of DocWinDesc from a DDE client process
// beside the bare SOCK_SEQPACKET round trip of the same sizes, and the command parser alone.
// "api_bench capi": 10,000 GetVXVersion calls from a client API client process through
// "VN_API:FunctionCall" beside the bare round trip, and 100 calls of a 1 MB block through the
// second section beside a pair of 1 MB copies each.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "os/ipc.h"
#include "os/window.h"
#include "os/dde.h"
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/rmm.h"
#include "vx/com.h"

namespace {

namespace win = os::window;
namespace ipc = os::ipc;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 1000, kClients = 3;
// Asks a client process for the number of notifications it has counted so far.
constexpr uint32_t kDump = win::WM_USER + 1;

// A window of 0 means that the client did not start or did not report; main stops on it.
struct Child {
    pid_t pid = -1;
    uint32_t window = 0;
};

// Starts a client with its standard output on a pipe and waits until it prints five numbers, the
// first being its window. When this returns with a window, the client is ready to be registered.
Child Spawn(const std::string& exe, const std::string& report) {
    int out[2];
    Child c;
    if (pipe(out) != 0) return c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(exe.c_str(), exe.c_str(), report.c_str(), "quiet", static_cast<char*>(nullptr));
        // _exit rather than exit, so a failed exec does not flush the stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // The parent's copy of the write end has to go, or fscanf would wait forever on a client that
    // died without printing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    unsigned w = 0, a, b, d, e;
    if (f && fscanf(f, "%u %u %u %u %u", &w, &a, &b, &d, &e) == 5) c.window = w;
    if (f) fclose(f);
    return c;
}

double Ours(const std::vector<Child>& children) {
    std::vector<intptr_t> before;
    for (const Child& c : children) {
        API_RegisterSpecialAdvise(12, 0, c.window, 0, 0, 1);
        // Clients keep counting from run to run, so the count before the run is subtracted.
        // Registration and this first query lie outside the timed part.
        before.push_back(ipc::SendMessage(c.window, kDump, 0, 0));
    }
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) API_NotifyCloseAll();
    // The reply to this message marks the end of the run for a client, so the time covers the
    // handling of the notifications and not just their sending. Each count must have grown by
    // exactly kRounds.
    for (size_t k = 0; k < children.size(); ++k)
        if (ipc::SendMessage(children[k].window, kDump, 0, 0) - before[k] != kRounds)
            fprintf(stderr, "a client missed notifications\n");
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // The next run registers the same windows again and must start from an empty registry.
    API_ResetAdviseRegistry();
    return s;
}

// The bare transport: the same copy and one packet per process, read on arrival.
double Bare() {
    std::vector<int> socks;
    std::vector<pid_t> pids;
    std::vector<uint8_t*> maps;
    for (int k = 0; k < kClients; ++k) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return 0;
        // Shared and mapped before the fork, so parent and child see the same pages without a name
        // or a descriptor.
        auto* map = static_cast<uint8_t*>(mmap(nullptr, 65536, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        const pid_t pid = fork();
        if (pid == 0) {
            close(sv[0]);
            for (int fd : socks) close(fd);  // the others' ends would keep them from their end
            uint8_t packet[64], block[168];
            int got = 0;
            for (;;) {
                const ssize_t n = recv(sv[1], packet, sizeof packet, 0);
                if (n <= 0) _exit(0);
                // A 'D' packet asks for the count; any other packet announces a block.
                if (packet[0] == 'D') {
                    send(sv[1], &got, sizeof got, 0);
                    continue;
                }
                memcpy(block, map, sizeof block);
                // Counts the block only if it starts with the byte the parent writes. Later rounds
                // may overwrite a block before it is read, which does not matter because they all
                // hold the same bytes.
                got += block[0] == 0x9E;
            }
        }
        // Closed before the next fork, so that later children do not inherit this child's end.
        close(sv[1]);
        socks.push_back(sv[0]);
        pids.push_back(pid);
        maps.push_back(map);
    }
    uint8_t block[168] = {0x9E, 0xC0, 0x5D, 0x07};
    uint8_t packet[48] = {'N'};
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        for (int k = 0; k < kClients; ++k) {
            memcpy(maps[size_t(k)], block, sizeof block);
            // With MSG_NOSIGNAL a child that has died gives a send error instead of a SIGPIPE that
            // would end the benchmark.
            send(socks[size_t(k)], packet, sizeof packet, MSG_NOSIGNAL);
        }
    // The socket keeps its order, so each child answers 'D' only after it has read all its earlier
    // packets. That puts the whole backlog inside the measured time.
    for (int k = 0; k < kClients; ++k) {
        const uint8_t d[1] = {'D'};
        int got = 0;
        send(socks[size_t(k)], d, 1, MSG_NOSIGNAL);
        if (recv(socks[size_t(k)], &got, sizeof got, 0) != ssize_t(sizeof got)) got = -1;
        (void)got;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (size_t k = 0; k < socks.size(); ++k) {
        // Closing the last open copy of this end makes the child's recv return 0 and the child
        // exit; without it waitpid would not return.
        close(socks[k]);
        waitpid(pids[k], nullptr, 0);
        munmap(maps[k], 65536);
    }
    return s;
}

constexpr int kRequests = 10000;

// The client process's whole run of requests, served here.
double DdeRun(const char* topic, const char* item) {
    const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_dde_client";
    fflush(stdout);  // the child must not print this process's buffer again
    // The clock starts before the fork, so the client's start-up and its connecting count as part
    // of our time.
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execl(exe.c_str(), exe.c_str(), "connect", "Vexilor", topic, "repeat", std::to_string(kRequests).c_str(), item,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The server runs in this process. A blocking waitpid would leave the client waiting for
    // answers forever, so the loop below polls for its end and serves requests in between.
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) ipc::Service(5);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same number of round trips of the same sizes over a bare socket pair.
double BareRun(size_t ask, size_t answer) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return 0;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        std::vector<uint8_t> in(65536), out(answer, 1);
        // Strict ping-pong: one request is under way at a time, and SOCK_SEQPACKET keeps message
        // boundaries, so one recv takes one whole message. Both sides count to kRequests and need
        // no closing message.
        for (int i = 0; i < kRequests; ++i) {
            if (recv(sv[1], in.data(), in.size(), 0) <= 0) _exit(1);
            send(sv[1], out.data(), out.size(), 0);
        }
        _exit(0);
    }
    close(sv[1]);
    std::vector<uint8_t> q(ask, 2), r(65536);
    for (int i = 0; i < kRequests; ++i) {
        send(sv[0], q.data(), q.size(), 0);
        recv(sv[0], r.data(), r.size(), 0);
    }
    waitpid(pid, nullptr, 0);
    close(sv[0]);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Stands in for the real command handlers, so that the parser benchmark times the parsing and
// dispatch alone.
int32_t Quiet(int32_t, char**, char*) { return 0; }

int DdeBench() {
    char dir[] = "/tmp/vx-api-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // Set before the server starts. The clients inherit the environment and so find the same
    // private folder.
    setenv("XDG_RUNTIME_DIR", dir, 1);
    if (API_Initialize() != 0) return fprintf(stderr, "no DDE server\n"), 1;
    // The sizes for the bare round trip: the item name with its zero on top of a fixed 32 bytes,
    // so "Status" asks with 32 + 7 and "DocWinDesc" with 32 + 11.
    struct {
        const char *topic, *item;
        size_t ask, answer;
    } runs[] = {{"System", "Status", 32 + 7, 32 + 6}, {"Imaging", "DocWinDesc", 32 + 11, 32}};
    for (const auto& r : runs) {
        // An unmeasured first run, so that the three timed ones start warm.
        DdeRun(r.topic, r.item);
        // Each side keeps its fastest run, which leaves out most disturbance from the rest of the
        // system. The start value only has to be larger than any real time.
        double ours = 1e9, bare = 1e9;
        for (int k = 0; k < 3; ++k) {
            ours = std::min(ours, DdeRun(r.topic, r.item));
            bare = std::min(bare, BareRun(r.ask, r.answer));
        }
        printf("dde %d requests of %s: ours %.2f ms, bare round trip %.2f ms, ratio %.2f (target <= 3)\n", kRequests,
               r.item, ours * 1e3, bare * 1e3, ours / bare);
    }
    API_Uninitialize();
    DSVR_SetHandlerForTests("SetZoom", Quiet);
    DSVR_SetHandlerForTests("Refresh", Quiet);
    const char text[] = "[SetZoom(0, 3)][Refresh]";
    constexpr int kTexts = 100000;
    const auto start = Clock::now();
    for (int i = 0; i < kTexts; ++i) {
        // ProcessCommand takes a writable string, so each round gets a fresh copy; sizeof includes
        // the closing zero.
        char copy[sizeof text];
        memcpy(copy, text, sizeof text);
        ProcessCommand(1, copy, nullptr);
    }
    // Each text holds two commands: 0.2 s for 100,000 texts is 1 us per command.
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    printf("parser: %d texts of two commands, %.3f us per command (target <= 2)\n", kTexts, t / (2.0 * kTexts) * 1e6);
    ipc::Stop();
    std::string rm = std::string("rm -rf '") + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 0;
}

intptr_t CapiFrame(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    // The message number is assigned at run time from the name, so it can't be a case label. A
    // client that registers the same name gets the same number.
    if (m == win::RegisterWindowMessage("VN_API:FunctionCall")) return CSVR_TransportMemoryMap(uint32_t(wp), 0);
    return win::DefWindowProc(w, m, wp, lp);
}

// The client's own time for its steps, served here until it reports them.
double CapiRun(const std::string& dir, uint32_t frame, const std::string& step) {
    const std::string report = dir + "/capi-report", exe = std::string(VX_BINARY_DIR) + "/tests/vx_capi_client";
    // A report left by the previous run would end the loop below at once with the old time.
    remove(report.c_str());
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execl(exe.c_str(), exe.c_str(), report.c_str(), std::to_string(frame).c_str(), step.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    double t = 0;
    for (;;) {
        // The report is looked at only while no call is waiting.
        if (ipc::Service(5) > 0) continue;
        FILE* f = fopen(report.c_str(), "r");
        char line[128] = {};
        // The client reports a line starting with 'T', with the seconds from the third character
        // on. A file that is missing or still empty just means another round of serving.
        const bool got = f && fgets(line, sizeof line, f) && line[0] == 'T';
        if (f) fclose(f);
        if (got) {
            t = atof(line + 2);
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return 0;
    }
    // The report can arrive while the client is still running, so it is ended and reaped before
    // the next run.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return t;
}

int CapiBench() {
    char dir[] = "/tmp/vx-api-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("XDG_RUNTIME_DIR", dir, 1);
    if (!ipc::Start()) return 1;
    win::RegisterClass("Vexilor:Frame", CapiFrame);
    const win::HWND frame = win::CreateWindow("Vexilor:Frame", "frame", 0, 0, win::Rect{0, 0, 10, 10});
    // Gives the frame an id that another process can address; the client receives it as an
    // argument.
    const uint32_t shared = ipc::Publish(frame);
    constexpr int kCalls = 10000, kBig = 100;
    double ours = 1e9, bare = 1e9, big = 1e9, copies = 1e9;
    std::vector<uint8_t> a(1u << 20, 1), b(1u << 20, 2);
    for (int k = 0; k < 3; ++k) {
        ours = std::min(ours, CapiRun(dir, shared, "repeat:" + std::to_string(kCalls)));
        // BareRun always makes kRequests round trips, so its time is scaled to kCalls. Both are
        // 10,000 now, and the factor is 1.
        bare = std::min(bare, BareRun(200, 200) * kCalls / kRequests);
        big = std::min(big, CapiRun(dir, shared, "bigrepeat:" + std::to_string(kBig)));
        const auto start = Clock::now();
        for (int i = 0; i < kBig; ++i) {
            memcpy(b.data(), a.data(), a.size());
            // Changes one byte from the result of the first copy, so every round depends on the
            // one before and neither copy can be optimised away.
            a[i] ^= b[a.size() - 1 - size_t(i)];
            memcpy(a.data(), b.data(), b.size());
        }
        copies = std::min(copies, std::chrono::duration<double>(Clock::now() - start).count());
    }
    printf("capi %d GetVXVersion calls: ours %.2f ms, bare round trip %.2f ms, ratio %.2f (target <= 3)\n", kCalls,
           ours * 1e3, bare * 1e3, ours / bare);
    printf("capi %d calls of a 1 MB block: ours %.2f ms, 1 MB copy pairs %.2f ms, ratio %.2f (target <= 3)\n", kBig,
           big * 1e3, copies * 1e3, big / copies);
    win::DestroyWindow(frame);
    ipc::Stop();
    std::string rm = std::string("rm -rf '") + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 0;
}

} // namespace

int VectorBench(int count);

int main(int argc, char** argv) {
    // "vector [count]": the vector object walk; "dde": the DDE server; else the notification delivery.
    if (argc > 1 && strcmp(argv[1], "vector") == 0) return VectorBench(argc > 2 ? atoi(argv[2]) : 20000);
    if (argc > 1 && strcmp(argv[1], "dde") == 0) return DdeBench();
    if (argc > 1 && strcmp(argv[1], "capi") == 0) return CapiBench();
    char dir[] = "/tmp/vx-api-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("XDG_RUNTIME_DIR", dir, 1);
    if (!ipc::Start()) return 1;
    win::RegisterClass("VxBenchFrame", win::DefWindowProc);
    COM_SetFrameWnd(win::CreateWindow("VxBenchFrame", "frame", 0, 0, win::Rect{0, 0, 10, 10}));
    const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_ipc_client";
    std::vector<Child> children;
    for (int k = 0; k < kClients; ++k) children.push_back(Spawn(exe, std::string(dir) + "/report"));
    for (const Child& c : children)
        if (!c.window) return fprintf(stderr, "no client\n"), 1;
    Ours(children);  // both sides warm
    Bare();
    double ours = 1e9, bare = 1e9;
    for (int run = 0; run < 5; ++run) {
        ours = std::min(ours, Ours(children));
        bare = std::min(bare, Bare());
    }
    // The clients are asked to close and get up to 50 rounds of 10 ms to do so; SIGTERM then ends
    // those still running. Signalling a client that has already exited is harmless, because its
    // pid stays reserved until waitpid.
    for (const Child& c : children) ipc::PostMessage(c.window, win::WM_CLOSE, 0, 0);
    for (int i = 0; i < 50; ++i) ipc::Service(10);
    for (const Child& c : children) {
        kill(c.pid, SIGTERM);
        waitpid(c.pid, nullptr, 0);
    }
    ipc::Stop();
    // A run makes 1000 x 3 = 3000 deliveries, so 30 ms in all is 10 us each.
    const double perDelivery = ours / (kRounds * kClients) * 1e6;
    printf("notify to %d client processes: ours %.2f ms, bare transport %.2f ms, ratio %.2f (target <= 3), %.1f us per "
           "delivery (target <= 50)\n",
           kClients, ours * 1e3, bare * 1e3, ours / bare, perDelivery);
    std::string rm = std::string("rm -rf '") + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 0;
}
