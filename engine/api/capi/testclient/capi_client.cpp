// A client API client process for the server tests: a published window with its 64 KB
// section; it runs the steps of its command line against the engine's frame and appends one
// line per step to the report, then serves notifications until its window is closed.
//   vx_capi_client <report> <frame> step...
// Steps: version:<maxLen>  big:<maxLen> (a 65,537-byte block through the second section)
//        advise:<code>  other:<window> (names another window)  name:<command>
//        repeat:<n> (n GetVXVersion calls)  bigrepeat:<n> (n calls of a 1 MB block): "T <seconds>"
//        file:<path> (the block in the file, through the second section when over 64 KB; the
//        section's bytes after the call are written to <path>.out)
// A step's line: "R <result> <hex of the block's first 80 bytes after the call>"; each
// "VN_API:Notify" appends "N <code>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "os/ipc.h"
#include "os/safefile.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/apiwire.h"

namespace {

namespace win = os::window;
namespace ipc = os::ipc;

std::string g_report;
ipc::HWND g_shared = 0;
bool g_quit = false;
os::shm::Section g_section;
uint32_t g_notify = 0;

std::string Name(ipc::HWND window, bool second) {
    char name[48];
    snprintf(name, sizeof name, second ? VN_WIRE_SECTION2_FORMAT : VN_WIRE_SECTION_FORMAT, (unsigned long)window);
    return name;
}

void Report(const std::string& line) {
    FILE* f = fopen(g_report.c_str(), "a");
    if (!f) return;
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

void Put(uint8_t* b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void Header(uint8_t* b, uint32_t size, const char* command) {
    memset(b, 0, 60);
    Put(b, 0, 0x075DC09E, 4);
    Put(b, 4, size, 4);
    Put(b, 8, 1, 2);
    snprintf(reinterpret_cast<char*>(b + 20), 40, "%s", command);
}

std::string Hex(const uint8_t* b, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) snprintf(two, sizeof two, "%02x", b[i]), out += two;
    return out;
}

intptr_t Call(ipc::HWND frame, ipc::HWND named) {
    static const uint32_t message = ipc::RegisterWindowMessage(VN_WIRE_MSG_FUNCTION_CALL);
    return ipc::SendMessage(frame, message, named, 0);
}

intptr_t Proc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == g_notify) {
        const uint8_t* b = static_cast<const uint8_t*>(g_section.data);
        Report("N " + std::to_string(b[60] | b[61] << 8));
        return 1;
    }
    if (m == win::WM_CLOSE) {
        g_quit = true;
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_report = argv[1];
    const ipc::HWND frame = ipc::HWND(strtoul(argv[2], nullptr, 0));
    if (!ipc::Start()) return 3;
    g_notify = ipc::RegisterWindowMessage(VN_WIRE_MSG_NOTIFY);
    win::RegisterClass("VxCapiClient", Proc);
    win::HWND local = win::CreateWindow("VxCapiClient", "capi client", 0, 0, win::Rect{0, 0, 10, 10});
    g_shared = ipc::Publish(local);
    if (!g_shared || !os::shm::Create(Name(g_shared, false), 65536, &g_section)) return 4;
    uint8_t* s = static_cast<uint8_t*>(g_section.data);
    printf("%u\n", unsigned(g_shared));
    fflush(stdout);
    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        const size_t colon = step.find(':');
        const std::string kind = step.substr(0, colon), arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        intptr_t r = 0;
        if (kind == "version" || kind == "other" || kind == "name") {
            Header(s, 200, kind == "name" ? arg.c_str() : "GetVXVersion");
            memset(s + 60, 0xEE, 140);
            Put(s, 60, kind == "version" ? uint32_t(atoi(arg.c_str())) : 10, 2);
            r = Call(frame, kind == "other" ? ipc::HWND(strtoul(arg.c_str(), nullptr, 0)) : g_shared);
            Report("R " + std::to_string(r) + " " + Hex(s, 80));
        } else if (kind == "big") {
            const uint32_t size = 65537;
            os::shm::Section big;
            if (!os::shm::Create(Name(g_shared, true), size, &big)) return 5;
            uint8_t* b = static_cast<uint8_t*>(big.data);
            Header(b, size, "GetVXVersion");
            memset(b + 60, 0xEE, size - 60);
            Put(b, 60, uint32_t(atoi(arg.c_str())), 2);
            memcpy(s, b, 60);
            r = Call(frame, g_shared);
            Report("R " + std::to_string(r) + " " + Hex(b, 80) + " last " + Hex(b + size - 1, 1));
            os::shm::Close(&big);
            os::shm::Remove(Name(g_shared, true));
        } else if (kind == "repeat" || kind == "bigrepeat") {
            const int n = atoi(arg.c_str());
            const bool big = kind == "bigrepeat";
            const uint32_t size = big ? (1u << 20) : 200;
            os::shm::Section second;
            if (big && !os::shm::Create(Name(g_shared, true), size, &second)) return 5;
            uint8_t* b = big ? static_cast<uint8_t*>(second.data) : s;
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < n; ++k) {
                Header(b, size, "GetVXVersion");
                Put(b, 60, 10, 2);
                if (big) memcpy(s, b, 60);
                r |= Call(frame, g_shared);
            }
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Report("T " + std::to_string(t) + " " + std::to_string(r));
            if (big) {
                os::shm::Close(&second);
                os::shm::Remove(Name(g_shared, true));
            }
        } else if (kind == "file") {
            FILE* f = fopen(arg.c_str(), "rb");
            std::vector<uint8_t> block;
            for (int c; f && (c = fgetc(f)) != EOF;) block.push_back(uint8_t(c));
            if (f) fclose(f);
            if (block.size() < 60) return 6;
            os::shm::Section big;
            uint8_t* b = s;
            if (block.size() > 65536) {
                if (!os::shm::Create(Name(g_shared, true), block.size(), &big)) return 5;
                b = static_cast<uint8_t*>(big.data);
                memcpy(s, block.data(), 60);
            }
            memcpy(b, block.data(), block.size());
            r = Call(frame, g_shared);
            // The answer replaces the file whole or not at all.
            os::safefile::WriteWhole(arg + ".out", std::string(reinterpret_cast<const char*>(b), block.size()));
            if (big.data) {
                os::shm::Close(&big);
                os::shm::Remove(Name(g_shared, true));
            }
            Report("R " + std::to_string(r));
        } else if (kind == "advise") {
            Header(s, 100, "RegisterAdvise");
            Put(s, 60, g_shared, 4);
            Put(s, 80, uint32_t(atoi(arg.c_str())), 2);
            r = Call(frame, g_shared);
            Report("R " + std::to_string(r) + " " + Hex(s, 80));
        }
    }
    Report("done");
    while (!g_quit) {
        win::PumpMessages();
        if (getppid() == 1) break;
        ipc::Service(20);
    }
    os::shm::Close(&g_section);
    os::shm::Remove(Name(g_shared, false));
    ipc::Stop();
    return 0;
}
