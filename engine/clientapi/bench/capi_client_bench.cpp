// The flat client library against the engine's host serving client programs: 10,000
// GetVXVersion and 10,000 GetProperty calls through the window-message transport, 2,000
// through COM (each making and letting go of its interface, then with the lock holding one),
// beside the bare SOCK_SEQPACKET round trip of a 64-byte packet between two processes, the transport's
// physical limit; the best of three runs of each. Prints commands per second and ours / bare.
// Then the large block: GetLayerProperties with a result buffer of 1,048,575 bytes beside
// four 1 MB copies and one bare round trip, and SaveDocObjectToMemory of a 10,000 x 14,000
// G4 page beside the engine's own memory save of the same page in a process of its own.
// Then the formats: 1,000 GetFileType of a TIFF and 1,000 GetFormatList beside the bare round
// trip of blocks of their sizes plus the engine's own time for the same calls, measured in a
// process with an engine of its own.
// Then the outlines: VN_GetCharInfo for the 256 characters of DejaVu Sans (one temporary
// font, 256 characters, its release) beside the engine's own calls for the same characters
// in a process with an engine of its own plus the bare round trips of the 80,096-byte block.
//   capi_client_bench [calls | --formats | --outlines]   (a flag: that row alone)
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
#include <array>
#include <cstring>
#include <vector>

#include "host.h"
#include "os/client_c.h"
#include "vnapi.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/lst.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Round trips of a `size`-byte packet with an echoing child process.
double Bare(int n, size_t size = 64) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::vector<char> packet(size);
        for (ssize_t got; (got = read(fds[1], packet.data(), size)) > 0;)
            if (write(fds[1], packet.data(), size_t(got)) != got) break;
        _exit(0);
    }
    close(fds[1]);
    std::vector<char> packet(size);
    const ssize_t whole = ssize_t(size);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        if (write(fds[0], packet.data(), size) != whole || read(fds[0], packet.data(), size) != whole) break;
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

// `measure(out)` in a child that starts an engine of its own, filling `count` figures (-1 each
// when the engine does not start or the child fails).
template <size_t count, class F> std::array<double, count> InEngineChild(F measure) {
    std::array<double, count> in;
    in.fill(-1);
    int fds[2];
    if (pipe(fds) != 0) return in;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::array<double, count> out;
        out.fill(-1);
        if (vxhost::StartEngine() == 0) measure(out);
        if (write(fds[1], out.data(), sizeof out) != sizeof out) {}
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], in.data(), sizeof in) != sizeof in) in.fill(-1);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return in;
}

// The engine's own GetFileType and GetFormatList, `n` of each: their seconds; negative when
// they failed.
void InProcessFormats(const std::string& file, int n, double* type, double* list) {
    const auto got = InEngineChild<2>([&](std::array<double, 2>& out) {
        int32_t format = 0, bad = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) bad += IMPL_GetFileType(file.c_str(), &format) != 0;
        out[0] = bad ? -1 : Seconds(start);
        bad = 0;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            FMT_FormatEntry* entries = nullptr;
            int32_t def = 0;
            bad += IMPL_GetFormatList(1, &entries, &def) != 0;
            if (entries) LST_DeleteItems(reinterpret_cast<void**>(&entries), sizeof(FMT_FormatEntry), 0, LST_Count(entries));
        }
        out[1] = bad ? -1 : Seconds(start);
    });
    *type = got[0], *list = got[1];
}

// The formats row: both calls beside the bare round trip of their block sizes and the
// engine's own time, printed.
void Formats(const std::string& dir) {
    constexpr int kCalls = 1000;
    const std::string tif = dir + "/formats.tif";
    const std::string make = "convert -size 640x480 xc:white -fill black -draw 'rectangle 20,20 300,200' -monochrome"
                             " -compress Group4 " + tif;
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "capi_client_bench: the TIFF could not be made\n");
        return;
    }
    // The best of three runs on each side: one scheduling hiccup weighs on neither.
    int32_t failures = 0;
    int16_t format = 0, count = 0, ids[200];
    double type = 1e9, list = 1e9, typeHere = 1e9, listHere = 1e9, typeBare = 1e9, listBare = 1e9;
    for (int run = 0; run < 3; ++run) {
        type = std::min(type, Time(kCalls, &failures, [&] { return VN_GetFileType(tif.c_str(), &format); }));
        list = std::min(list, Time(kCalls, &failures, [&] {
                            const int32_t r = VN_GetFormatList(1, 200, &count, ids);
                            return r == 2 ? 0 : r;
                        }));
        double t = -1, l = -1;
        InProcessFormats(tif, kCalls, &t, &l);
        if (t < 0 || l < 0) ++failures;
        typeHere = std::min(typeHere, t), listHere = std::min(listHere, l);
        typeBare = std::min(typeBare, Bare(kCalls, tif.size() + 68));
        listBare = std::min(listBare, Bare(kCalls, 200 * 2 + 64));
    }
    if (failures) {
        fprintf(stderr, "capi_client_bench: the format calls failed (%d)\n", int(failures));
        return;
    }
    printf("GetFileType of a TIFF, transport 2: %.1f us each, %.2fx the bare %zu-byte round trip (%.1f us) and the engine's"
           " own %.1f us (target 3x)\n",
           1e6 * type / kCalls, type / (typeBare + typeHere), tif.size() + 68, 1e6 * typeBare / kCalls, 1e6 * typeHere / kCalls);
    printf("GetFormatList of 200, transport 2: %.1f us each, %.2fx the bare 464-byte round trip (%.1f us) and the engine's"
           " own %.1f us (target 3x)\n",
           1e6 * list / kCalls, list / (listBare + listHere), 1e6 * listBare / kCalls, 1e6 * listHere / kCalls);
}

// The engine's own temporary font and 256 characters, `runs` times: the best run's seconds;
// negative when it failed.
double InProcessOutlines(int runs) {
    return InEngineChild<1>([&](std::array<double, 1>& best) {
        std::vector<int32_t> points(10000), counts(1000);
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            uint32_t font = 0;
            if (IMPL_CreateTempFont(&font, "DejaVu Sans", 0, 1000.0, 0.0) != 0) return;
            for (int32_t c = 0; c < 256; ++c) {
                int32_t n = 0, m = 0;
                double advance = 0;
                IMPL_GetGlyphInfo(font, 0, c, points.data(), 5000, &n, counts.data(), 1000, &m, &advance);
            }
            IMPL_DestroyTempFont(font);
            const double t = Seconds(start);
            best[0] = best[0] < 0 ? t : std::min(best[0], t);
        }
    })[0];
}

// The outlines row, printed: the best of five runs on each side.
void Outlines() {
    constexpr int kRuns = 5;
    std::vector<uint16_t> codes(257);
    for (uint16_t c = 0; c < 256; ++c) codes[c] = c;
    codes[256] = 0xFFFF;
    std::vector<VN_CharInfo*> infos(256);
    double ours = 1e9, bare = 1e9;
    int32_t failures = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::fill(infos.begin(), infos.end(), nullptr);
        const auto start = std::chrono::steady_clock::now();
        const int32_t r = VN_GetCharInfo("DejaVu Sans", 0, 1000.0, 0.0, codes.data(), infos.data());
        ours = std::min(ours, Seconds(start));
        // Codes without a glyph answer non-zero; a font that was not made leaves no record.
        if (r != 0 && !infos[65]) ++failures;
        VN_FreeCharInfo(infos.data(), 256);
        bare = std::min(bare, Bare(258, 80096));
    }
    const double engine = InProcessOutlines(kRuns);
    if (failures || engine < 0) {
        fprintf(stderr, "capi_client_bench: the outlines failed (%d)\n", int(failures));
        return;
    }
    printf("GetCharInfo of 256 DejaVu Sans characters, transport 2: %.2f ms, %.2fx the engine's own %.2f ms and 258 bare"
           " 80,096-byte round trips %.2f ms (target 1.5x)\n",
           1e3 * ours, ours / (engine + bare), 1e3 * engine, 1e3 * bare);
}

// The small commands through both transports beside the bare round trip, then the large
// blocks, printed.
void Transports(const std::string& dir, int n) {
    uint16_t a, b, c;
    char text[16];
    int16_t state = 0;
    int32_t failures = 0, propertyFailures = 0, comFailures = 0, lockedFailures = 0;
    const int comCalls = n / 5;
    // The best of three runs on each side, the bare round trip among them: one scheduling
    // hiccup on a shared machine weighs on no row alone.
    double version = 1e9, property = 1e9, com = 1e9, locked = 1e9, bare = 1e9;
    for (int run = 0; run < 3; ++run) {
        version = std::min(version, Time(n, &failures, [&] { return VN_GetVXVersion(&a, &b, &c, sizeof text, text); }));
        // File New's menu state by its client command id (101; 1025 is the engine's own number).
        property = std::min(property, Time(n, &propertyFailures, [&] { return VN_GetProperty(-1, 0x11, 101, &state); }));
        VN_SetTransportMechanism(1);
        com = std::min(com, Time(comCalls, &comFailures, [&] { return VN_GetVXVersion(&a, &b, &c, sizeof text, text); }));
        // Locked, the interface is made once; unlocked, each command takes back the one the
        // command before let go of, its release not sent yet: one round trip either way.
        lockedFailures += VN_LockVexilor(1) != 0;
        locked = std::min(locked, Time(comCalls, &lockedFailures, [&] { return VN_GetVXVersion(&a, &b, &c, sizeof text, text); }));
        VN_LockVexilor(0);
        VN_SetTransportMechanism(2);
        bare = std::min(bare, Bare(n));
    }
    printf("bare SOCK_SEQPACKET round trip: %.0f per second\n", n / bare);
    printf("GetVXVersion, transport 2: %.0f per second, %.2fx bare (target 3x), %d failed\n", n / version, version / bare,
           int(failures));
    printf("GetProperty, transport 2: %.0f per second, %.2fx bare (target 3x), %d answered non-zero\n", n / property,
           property / bare, int(propertyFailures));
    printf("GetVXVersion, COM: %.0f per second, %.2fx bare (target 5x), %d failed\n", comCalls / com,
           com / (bare * comCalls / n), int(comFailures));
    printf("GetVXVersion, COM with the lock held: %.0f per second, %.2fx bare (target 5x), %d failed\n",
           comCalls / locked, locked / (bare * comCalls / n), int(lockedFailures));
    LargeBlocks(dir, bare, n);
}

} // namespace

int main(int argc, char** argv) {
    const bool formatsOnly = argc > 1 && strcmp(argv[1], "--formats") == 0;
    const bool outlinesOnly = argc > 1 && strcmp(argv[1], "--outlines") == 0;
    const int n = argc > 1 && !formatsOnly && !outlinesOnly ? atoi(argv[1]) : 10000;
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
    if (!formatsOnly && !outlinesOnly) Transports(dir, n);
    if (!outlinesOnly) Formats(dir);
    if (!formatsOnly) Outlines();
    VN_Shutdown();
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    if (system(("rm -rf " + dir + " " + run).c_str()) != 0) {}
    return 0;
}
