// A client process for the cross-process tests: a published window with its 64 KB section,
// and published text windows. It prints their shared handles, then serves messages until its
// window is closed or its parent ends.
//   vx_ipc_client <report file> [now:<text> | later:<text> | never | die | quiet]
// Each "VN_API:Notify" appends "N <size> <hex bytes>" to the report; message WM_USER + 1
// appends the text windows' contents ("L <list> | C <combo> | E <edit> | T <taker>"). In
// "quiet" mode a notification's block is only read, and WM_USER + 1 answers their count.
// The first line also names the serving thread; each "VN_API:CmdResult" posted to it appends
// "R <first parameter> <second parameter>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "os/controls.h"
#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"

namespace {

namespace win = os::window;
namespace ipc = os::ipc;

std::string g_report, g_mode;
ipc::HWND g_shared = 0, g_frame = 0;
win::HWND g_list = 0, g_combo = 0, g_edit = 0, g_taker = 0;
std::string g_taken;
bool g_quit = false;
os::shm::Section g_section;
intptr_t g_read = 0;
uint8_t g_block[65536];
constexpr uint32_t kDump = win::WM_USER + 1, kLater = win::WM_USER + 2, kDie = win::WM_USER + 3;

std::string Section() {
    char name[48];
    snprintf(name, sizeof name, "VexilorClient:%#lX", (unsigned long)g_shared);
    return name;
}

void Report(const std::string& line) {
    FILE* f = fopen(g_report.c_str(), "a");
    if (!f) return;
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

void Answer(const std::string& text) {
    os::shm::Section s;
    if (!os::shm::Open(Section(), &s)) return;
    memcpy(s.data, text.c_str(), std::min(text.size() + 1, s.size));
    os::shm::Close(&s);
}

std::string Items(win::HWND w, uint32_t count, uint32_t get) {
    std::string out;
    const intptr_t n = win::SendMessage(w, count, 0, 0);
    for (intptr_t i = 0; i < n; ++i) {
        char item[512] = {};
        win::SendMessage(w, get, uintptr_t(i), intptr_t(item));
        out += (i ? ";" : "") + std::string(item);
    }
    return out;
}

intptr_t TakerProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == 1029 && lp) g_taken = reinterpret_cast<const char*>(lp);
    return win::DefWindowProc(w, m, wp, lp);
}

intptr_t ClientProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == ipc::RegisterWindowMessage("VN_API:Notify") && g_mode == "quiet") {
        const auto* p = static_cast<const uint8_t*>(g_section.data);
        const uint32_t size = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        memcpy(g_block, p, std::min<size_t>(size, sizeof g_block));
        ++g_read;
        return 0;
    }
    if (m == ipc::RegisterWindowMessage("VN_API:Notify")) {
        os::shm::Section s;
        if (os::shm::Open(Section(), &s)) {
            const auto* p = static_cast<const uint8_t*>(s.data);
            uint32_t size = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
            if (size > s.size) size = uint32_t(s.size);
            std::string line = "N " + std::to_string(size) + " ";
            char hex[3];
            for (uint32_t i = 0; i < size; ++i) snprintf(hex, sizeof hex, "%02x", p[i]), line += hex;
            os::shm::Close(&s);
            Report(line);
        }
        return 0;
    }
    if (m == ipc::RegisterWindowMessage("VN_API:Query")) {
        g_frame = ipc::HWND(wp);
        Report("Q");
        if (g_mode.rfind("now:", 0) == 0) {
            Answer(g_mode.substr(4));
            return 0x11;
        }
        if (g_mode.rfind("later:", 0) == 0) win::PostMessage(w, kLater, 0, 0);
        if (g_mode == "die") win::PostMessage(w, kDie, 0, 0);
        return 0;
    }
    if (m == kLater) {
        Answer(g_mode.substr(6));
        ipc::PostMessage(g_frame, ipc::RegisterWindowMessage("VN_API:QueryResult"), 0, 1);
        return 0;
    }
    if (m == kDie) _exit(0);
    if (m == kDump && g_mode == "quiet") {
        win::PumpMessages();
        return g_read;
    }
    if (m == kDump) {
        win::PumpMessages();  // what was posted before this request
        Report("L " + Items(g_list, win::LB_GETCOUNT, win::LB_GETTEXT) + " | C " +
               Items(g_combo, os::controls::CB_GETCOUNT, os::controls::CB_GETLBTEXT) + " | E " +
               win::GetWindowText(g_edit) + " | T " + g_taken);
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
    if (argc < 2) return 2;
    g_report = argv[1];
    g_mode = argc > 2 ? argv[2] : "";
    if (!ipc::Start()) return 3;
    win::RegisterClass("VxIpcClient", ClientProc);
    win::RegisterClass("VxIpcTaker", TakerProc);
    const win::HWND w = win::CreateWindow("VxIpcClient", "client", 0, 0, win::Rect{0, 0, 10, 10});
    g_list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    g_combo = win::CreateWindow("COMBOBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    g_edit = win::CreateWindow("EDIT", "", 0, 0, win::Rect{0, 0, 50, 50});
    g_taker = win::CreateWindow("VxIpcTaker", "", 0, 0, win::Rect{0, 0, 5, 5});
    g_shared = ipc::Publish(w);
    os::shm::Section& s = g_section;
    if (!g_shared || !os::shm::Create(Section(), 65536, &s)) return 4;
    printf("%u %u %u %u %u %u\n", g_shared, ipc::Publish(g_list), ipc::Publish(g_combo), ipc::Publish(g_edit),
           ipc::Publish(g_taker), win::GetCurrentThreadId());
    fflush(stdout);
    const pid_t parent = getppid();
    while (!g_quit && getppid() == parent) {
        ipc::Service(100);
        // One loop for every message: a result that arrives while others are pumped would
        // otherwise be dispatched to no window and lost.
        const uint32_t result = ipc::RegisterWindowMessage("VN_API:CmdResult");
        win::Message m;
        for (int n = 0; n < 100000 && win::PeekMessage(&m); ++n) {
            if (m.window == 0 && m.message == result)
                Report("R " + std::to_string(m.wParam) + " " + std::to_string(m.lParam));
            else
                win::TranslateMessage(m), win::DispatchMessage(m);
        }
    }
    os::shm::Close(&s);
    os::shm::Remove(Section());
    ipc::Stop();
    return 0;
}
