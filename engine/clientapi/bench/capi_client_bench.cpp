// The flat client library against the engine's host serving client programs: 10,000
// GetVXVersion and 10,000 GetProperty calls through the window-message transport, 2,000
// through COM, beside the bare SOCK_SEQPACKET round trip of a 64-byte packet between two
// processes, the transport's physical limit. Prints commands per second and ours / bare.
//   capi_client_bench [calls]
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/client_c.h"
#include "vnapi.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Round trips of a 64-byte packet with an echoing child process.
double Bare(int n) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        char packet[64];
        for (ssize_t got; (got = read(fds[1], packet, sizeof packet)) > 0;)
            if (write(fds[1], packet, size_t(got)) != got) break;
        _exit(0);
    }
    close(fds[1]);
    char packet[64] = {};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        if (write(fds[0], packet, sizeof packet) != 64 || read(fds[0], packet, sizeof packet) != 64) break;
    const double t = Seconds(start);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return t;
}

template <class F> double Time(int n, int32_t* failures, F call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        if (call() != 0) ++*failures;
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? atoi(argv[1]) : 10000;
    char tmpl[] = "/tmp/vnapi-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    mkdir((dir + "/run").c_str(), 0700);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const pid_t host = fork();
    if (host == 0) {
        execl(VNAPI_ENGINE_DIR "/vxhost", "vxhost", "--serve", static_cast<char*>(nullptr));
        _exit(127);
    }
    uint32_t frame = 0;
    for (int i = 0; i < 400 && !frame; ++i) {
        frame = FindWindowA("Vexilor:Frame", nullptr);
        if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!frame || VN_Startup(0) != 0) {
        fprintf(stderr, "capi_client_bench: no served engine\n");
        kill(host, SIGTERM);
        return 1;
    }
    VN_SetTransportMechanism(2);
    VN_SetServerTransportWindow(frame);
    uint16_t a, b, c;
    char text[16];
    int32_t failures = 0;
    const double version = Time(n, &failures, [&] { return VN_GetVXVersion(&a, &b, &c, sizeof text, text); });
    int16_t state = 0;
    int32_t propertyFailures = 0;
    const double property = Time(n, &propertyFailures, [&] { return VN_GetProperty(-1, 0x11, 1025, &state); });
    VN_SetTransportMechanism(1);
    int32_t comFailures = 0;
    const int comCalls = n / 5;
    const double com = Time(comCalls, &comFailures, [&] { return VN_GetVXVersion(&a, &b, &c, sizeof text, text); });
    const double bare = Bare(n);
    printf("bare SOCK_SEQPACKET round trip: %.0f per second\n", n / bare);
    printf("GetVXVersion, transport 2: %.0f per second, %.2fx bare (target 3x), %d failed\n", n / version, version / bare,
           int(failures));
    printf("GetProperty, transport 2: %.0f per second, %.2fx bare (target 3x), %d answered non-zero\n", n / property,
           property / bare, int(propertyFailures));
    printf("GetVXVersion, COM: %.0f per second, %.2fx bare (target 5x), %d failed\n", comCalls / com,
           com / (bare * comCalls / n), int(comFailures));
    VN_Shutdown();
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    if (system(("rm -rf " + dir).c_str()) != 0) {}
    return 0;
}
