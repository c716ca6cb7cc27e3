#include "recording_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "files.h"
#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/apiwire.h"

extern char** environ;

namespace vntest {

std::string Hex(const uint8_t* p, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) snprintf(two, sizeof two, "%02x", p[i]), out += two;
    return out;
}

std::vector<uint8_t> Unhex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

namespace {

namespace win = os::window;
namespace ipc = os::ipc;

std::string g_folder;
ipc::HWND g_frame = 0;
constexpr uint32_t kDeliver = win::WM_APP + 1;
struct Pending {
    uint32_t client = 0;
    std::vector<uint8_t> block;
    bool query = false;
};
std::vector<Pending> g_pending;

void Append(const std::string& line) {
    std::ofstream(g_folder + "/record", std::ios::app) << line << "\n";
}

std::string TakeScriptLine() {
    std::ifstream in(g_folder + "/script");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (lines.empty()) return "0";
    std::string rest;
    for (size_t i = 1; i < lines.size(); ++i) rest += lines[i] + "\n";
    vxtest::WriteAll(g_folder + "/script", rest);
    return lines[0];
}

std::string Name(uint32_t client, bool second) {
    char name[48];
    snprintf(name, sizeof name, second ? VN_WIRE_SECTION2_FORMAT : VN_WIRE_SECTION_FORMAT, (unsigned long)client);
    return name;
}

intptr_t Call(uint32_t client) {
    os::shm::Section s;
    if (!os::shm::Open(Name(client, false), &s)) {
        Append("no section");
        return -14;
    }
    const uint8_t* head = static_cast<uint8_t*>(s.data);
    const uint32_t size = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
    os::shm::Section big;
    uint8_t* b = static_cast<uint8_t*>(s.data);
    std::string line = "C " + std::to_string(size);
    if (size > VN_WIRE_SECTION_SIZE) {
        if (!os::shm::Open(Name(client, true), &big)) {
            Append(line + " no second section");
            os::shm::Close(&s);
            return -14;
        }
        b = static_cast<uint8_t*>(big.data);
        line += " second " + std::to_string(big.size);
    }
    Append(line + " " + Hex(b, size < 4096 ? size : 4096));
    std::istringstream script(TakeScriptLine());
    std::string word;
    intptr_t result = 0;
    script >> word;
    if (word == "die") _exit(9);
    result = strtol(word.c_str(), nullptr, 10);
    while (script >> word) {
        if (word[0] == '@') {
            const size_t eq = word.find('=');
            const size_t at = strtoul(word.substr(1, eq - 1).c_str(), nullptr, 10);
            const std::vector<uint8_t> bytes = Unhex(word.substr(eq + 1));
            if (at + bytes.size() <= size) memcpy(b + at, bytes.data(), bytes.size());
        } else if (word.rfind("fill=", 0) == 0 && size > 60) {
            memset(b + 60, int(strtoul(word.substr(5).c_str(), nullptr, 16)), size - 60);
        } else if (word.rfind("notify=", 0) == 0 || word.rfind("query=", 0) == 0) {
            const bool query = word[0] == 'q';
            g_pending.push_back({client, Unhex(word.substr(word.find('=') + 1)), query});
            win::PostMessage(ipc::LocalOf(g_frame), kDeliver, 0, 0);
        }
    }
    if (big.data) os::shm::Close(&big);
    os::shm::Close(&s);
    return result;
}

void Deliver() {
    std::vector<Pending> all;
    all.swap(g_pending);
    for (const Pending& p : all) {
        os::shm::Section s;
        if (!os::shm::Open(Name(p.client, false), &s)) continue;
        memcpy(s.data, p.block.data(), p.block.size() < s.size ? p.block.size() : s.size);
        if (p.query) {
            const intptr_t r = ipc::SendMessage(p.client, ipc::RegisterWindowMessage(VN_WIRE_MSG_QUERY), g_frame, 0);
            const char* text = static_cast<const char*>(s.data);
            Append("Q " + std::to_string(r) + " " + std::string(text, strnlen(text, 600)));
        } else {
            ipc::SendNotifyMessage(p.client, ipc::RegisterWindowMessage(VN_WIRE_MSG_NOTIFY), 0, 0);
        }
        os::shm::Close(&s);
    }
}

intptr_t Proc(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == ipc::RegisterWindowMessage(VN_WIRE_MSG_FUNCTION_CALL)) return Call(uint32_t(wp));
    if (m == kDeliver) {
        Deliver();
        return 0;
    }
    return win::DefWindowProc(h, m, wp, lp);
}

// Started again with VN_RECORDING_SERVER set, the program serves instead of testing.
struct ServeFirst {
    ServeFirst() {
        const char* folder = getenv("VN_RECORDING_SERVER");
        if (!folder) return;
        g_folder = folder;
        if (!ipc::Start()) _exit(3);
        win::RegisterClass(VN_WIRE_FRAME_CLASS, Proc);
        g_frame = ipc::Publish(win::CreateWindow(VN_WIRE_FRAME_CLASS, "recording", 0, 0, win::Rect{0, 0, 10, 10}));
        vxtest::WriteAll(g_folder + "/frame", std::to_string(g_frame) + "\n");
        for (;;) {
            win::PumpMessages();
            ipc::Service(20);
            if (getppid() == 1) _exit(0);
        }
    }
} g_serveFirst;

} // namespace

bool RecordingServer::Start(const std::string& dir) {
    folder = dir;
    unlink((folder + "/frame").c_str());
    unlink((folder + "/record").c_str());
    unlink((folder + "/script").c_str());
    const std::string env = "VN_RECORDING_SERVER=" + folder;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return false;
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(folder + "/frame");
        if (in >> frame && frame) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void RecordingServer::Stop() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = 0;
}

void RecordingServer::Script(const std::vector<std::string>& lines) const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    vxtest::WriteAll(folder + "/script", all);
}

std::vector<std::string> RecordingServer::Records() const {
    std::ifstream in(folder + "/record");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

} // namespace vntest
