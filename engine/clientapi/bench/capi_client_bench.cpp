// The flat client library against the engine's host serving client programs: 10,000
// GetVXVersion and 10,000 GetProperty calls through the window-message transport, 2,000
// through COM, beside the bare SOCK_SEQPACKET round trip of a 64-byte packet between two
// processes, the transport's physical limit. Prints commands per second and ours / bare.
// Then the large block: GetLayerProperties with a result buffer of 1,048,575 bytes beside
// four 1 MB copies and one bare round trip, and SaveDocObjectToMemory of a 10,000 x 14,000
// G4 page beside the engine's own memory save of the same page in a process of its own.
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

#include <algorithm>
#include <cstring>
#include <vector>

#include "host.h"
#include "os/client_c.h"
#include "vnapi.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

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

// A 10,000 x 14,000 page of text-like bands, written uncompressed and coded G4 by tiffcp.
bool MakeLargePage(const std::string& dir) {
    const std::string script = dir + "/page.py";
    FILE* f = fopen(script.c_str(), "w");
    if (!f) return false;
    fputs("import struct, sys\n"
          "w, h = 10000, 14000\n"
          "row = (w + 7) // 8\n"
          "data = bytearray(row * h)\n"
          "for y in range(h):\n"
          "    if (y // 24) % 3 == 0:\n"
          "        seed = (y // 24) * 7919\n"
          "        for x in range(40, row - 40):\n"
          "            if ((x * 31 + seed) >> 3) % 5 != 0:\n"
          "                data[y * row + x] = (0x3C + x + (y // 24)) & 0xFF\n"
          "tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 8),\n"
          "        (277, 3, 1), (278, 4, h), (279, 4, len(data)), (282, 5, 0), (283, 5, 0), (296, 3, 2)]\n"
          "rational = 8 + len(data) + 2 + 12 * len(tags) + 4\n"
          "ifd = b''\n"
          "for t, k, v in tags:\n"
          "    ifd += struct.pack('<HHII', t, k, 1, rational if k == 5 else v)\n"
          "out = b'II*\\0' + struct.pack('<I', 8 + len(data)) + bytes(data) + struct.pack('<H', len(tags)) + ifd\n"
          "out += struct.pack('<I', 0) + struct.pack('<II', 400, 1)\n"
          "open(sys.argv[1], 'wb').write(out)\n",
          f);
    fclose(f);
    const std::string make = "/usr/bin/python3 " + script + " " + dir + "/plain.tif && tiffcp -c g4 " + dir + "/plain.tif " +
                             dir + "/large.tif && rm " + dir + "/plain.tif";
    return system(make.c_str()) == 0;
}

// The first layer of a document the engine loaded in this process.
OBJ_Object* FirstLayerHere(uint32_t doc) {
    OBJ_Object* o = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    while (o && OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_LAYER) o = OBJ_GetFirstChildTrace(o, VX_HERE);
    return o;
}

// The engine's own memory save of the page, in a child that starts an engine of its own:
// the best of `n` saves in seconds, and the bytes of each; negative when it failed.
double InProcessSave(const std::string& file, int n, uint32_t* bytes) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        double best = -1;
        uint32_t size = 0;
        uint32_t doc = 0;
        if (vxhost::StartEngine() == 0 && IMPL_LoadDocument(0, file.c_str(), &doc) == 0) {
            OBJ_Object* layer = FirstLayerHere(doc);
            if (layer) ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) | DOC_PERM_CREATE);
            for (int i = 0; layer && i < n; ++i) {
                OBJ_Object* memory = FLR_CreateMemoryStorage();
                OBJ_AddReferenceTrace(memory, VX_HERE);
                const auto start = std::chrono::steady_clock::now();
                const int32_t r = IMPL_SaveDocObjectToMemory(OBJ_GetObjectIDTrace(layer, VX_HERE), 75, memory);
                const double t = Seconds(start);
                if (r == 0) {
                    OBJ_Object* h = nullptr;
                    FLR_StatusRecord status{};
                    if (FLR_Open(memory, FLR_READ, &h) == 0 && h && FLR_Stat(h, &status) == 0) size = uint32_t(status.size);
                    if (h) FLR_Close(h);
                    best = best < 0 ? t : std::min(best, t);
                }
                OBJ_DestroyObjectTrace(memory, VX_HERE);
            }
        }
        double out[2] = {best, double(size)};
        if (write(fds[1], out, sizeof out) != sizeof out) {}
        _exit(0);
    }
    close(fds[1]);
    double in[2] = {-1, 0};
    if (read(fds[0], in, sizeof in) != sizeof in) in[0] = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    *bytes = uint32_t(in[1]);
    return in[0];
}

int32_t ClientFirstLayer(int32_t doc) {
    int16_t count = 0;
    int32_t page = 0, layer = 0;
    if (VN_GetPageIDs(doc, 1, &count, &page) != 0 || count < 1) return 0;
    if (VN_GetLayerIDs(page, 1, &count, &layer) != 0 || count < 1) return 0;
    return layer;
}

// The large block: both benches of it, printed.
void LargeBlocks(const std::string& dir, double bare, int n) {
    if (!MakeLargePage(dir)) {
        fprintf(stderr, "capi_client_bench: the large page could not be made\n");
        return;
    }
    const std::string file = dir + "/large.tif";
    int32_t doc = 0;
    if (VN_LoadDocument(0, file.c_str(), &doc) != 0) {
        fprintf(stderr, "capi_client_bench: the host did not load the large page\n");
        return;
    }
    const int32_t layer = ClientFirstLayer(doc);
    const int k = 100;
    std::vector<char> result(1048575);
    int32_t failures = 0;
    const double properties = Time(k, &failures, [&] {
        const int32_t r = VN_GetLayerProperties(layer, int32_t(result.size()), "Width", result.data());
        return r == 2 ? 0 : r;
    });
    std::vector<char> from(1 << 20, 'a'), to(1 << 20);
    const auto copyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 4 * k; ++i) {
        from[size_t(i) % from.size()] = char(i);
        memcpy(to.data(), from.data(), from.size());
    }
    const double copies = Seconds(copyStart) + bare / n * k;
    printf("GetLayerProperties, 1,048,575-byte result: %.3f ms each, %.2fx four 1 MB copies and a bare round trip "
           "(target 3x), %d failed\n", properties / k * 1e3, properties / copies, int(failures));
    // The memory save: the client's two exchanges against the engine's own save.
    const int saves = 3;
    double best = -1;
    uint32_t bytes = 0;
    for (int i = 0; i < saves; ++i) {
        void* data = nullptr;
        const auto start = std::chrono::steady_clock::now();
        const int32_t r = VN_SaveDocObjectToMemory(layer, 75, &data, &bytes);
        const double t = Seconds(start);
        if (r != 0) {
            fprintf(stderr, "capi_client_bench: SaveDocObjectToMemory answered %d\n", int(r));
            break;
        }
        VN_FreeDocObjectMemory(data);
        best = best < 0 ? t : std::min(best, t);
    }
    uint32_t engineBytes = 0;
    const double engine = InProcessSave(file, saves, &engineBytes);
    if (best > 0 && engine > 0)
        printf("SaveDocObjectToMemory, 10,000 x 14,000 G4 page (%u bytes): %.1f ms, the engine's own save %.1f ms "
               "(%u bytes), %.2fx (target 1.2x)\n", unsigned(bytes), best * 1e3, engine * 1e3, unsigned(engineBytes),
               best / engine);
    VN_UnloadDocument(doc);
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? atoi(argv[1]) : 10000;
    char tmpl[] = "/tmp/vnapi-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    mkdir((dir + "/run").c_str(), 0700);
    setenv("HOME", dir.c_str(), 1);
    // The sections live where a session's runtime folder does, in memory: on a disk's file
    // system every first write of a page of a large section would allocate its block.
    char runTmpl[] = "/dev/shm/vnapi-bench-run-XXXXXX";
    struct stat shm{};
    const std::string run = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && mkdtemp(runTmpl) ? runTmpl : dir + "/run";
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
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
    VN_SetTransportMechanism(2);
    LargeBlocks(dir, bare, n);
    VN_Shutdown();
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    if (system(("rm -rf " + dir + " " + run).c_str()) != 0) {}
    return 0;
}
