// The two transports of a call block: the client's section with a window message, and the
// engine's automation object.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include "client.h"
#include "os/ipc.h"
#include "os/os.h"
#include "os/window.h"
#include "vx/apiwire.h"

namespace vn {
namespace {

int16_t g_mechanism = 1;
Transport g_transport = nullptr;
uint32_t g_server = 0;

std::string SectionName(uint32_t client, bool second) {
    char name[48];
    snprintf(name, sizeof name, second ? VN_WIRE_SECTION2_FORMAT : VN_WIRE_SECTION_FORMAT, (unsigned long)client);
    return name;
}

// The server's answer; a server gone during the call (its window with it) is unreachable,
// whatever the socket answered.
// The server window last found in the directory: later calls rely on the send's own mark of
// a gone owner instead of reading the directory each time.
uint32_t g_checked = 0;

int32_t Send(uint32_t window, uint32_t message, uint32_t client) {
    const intptr_t r = os::ipc::SendMessage(window, message, client, 0);
    if (r == 0 && (os::GetLastError() == os::window::ERROR_INVALID_WINDOW_HANDLE || !os::ipc::IsWindow(window))) {
        g_checked = 0;
        return kNoServer;
    }
    return int32_t(r);
}

// The second section lives for one call under its name, but up to kKeptSection bytes its
// file is kept between calls under a held name of this process (one per client): a section
// made, filled, mapped and removed anew each call spent more in the kernel's page work than
// in the call, on both sides; renamed back, the same file keeps its pages and the server's
// mapping of it.
constexpr size_t kKeptSection = size_t(4) << 20;
std::mutex g_keptLock;
std::map<uint32_t, os::shm::Section> g_kept;

std::string HeldName(uint32_t client) {
    char name[64];
    snprintf(name, sizeof name, "held-%ld-%#lX-2", long(getpid()), (unsigned long)client);
    return name;
}

void DropKept(uint32_t client, os::shm::Section* s) {
    os::shm::Close(s);
    os::shm::Remove(HeldName(client));
}

// The client's kept section of `bytes` renamed to `name`, or none (data NULL).
os::shm::Section TakeSecondSection(uint32_t client, size_t bytes, const std::string& name) {
    os::shm::Section s;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        auto it = g_kept.find(client);
        if (it == g_kept.end()) return s;
        s = it->second;
        g_kept.erase(it);
    }
    if (s.size == bytes && os::shm::Rename(HeldName(client), name)) return s;
    DropKept(client, &s);
    return s;
}

// After the call: the section's name removed, its file kept for the next call when it fits.
void GiveSecondSection(uint32_t client, const std::string& name, os::shm::Section* s) {
    if (s->size <= kKeptSection) {
        std::lock_guard<std::mutex> lock(g_keptLock);
        if (!g_kept.count(client) && os::shm::Rename(name, HeldName(client))) {
            g_kept[client] = *s;
            *s = os::shm::Section{};
            return;
        }
    }
    os::shm::Close(s);
    os::shm::Remove(name);
}

// Set while a block with an account or password travels.
thread_local bool g_secret = false;

int32_t SendBlockByMessage(Block& b) {
    const uint32_t window = g_server, client = CurrentClientId();
    os::shm::Section* section = CurrentSection();
    static const uint32_t message = os::ipc::RegisterWindowMessage(VN_WIRE_MSG_FUNCTION_CALL);
    // A client's own window answers every message with 0, which would pass for success.
    if (!window || !client || !section || !section->data || !message || IsAdviseWindow(window)) return kNoServer;
    if (window != g_checked) {
        if (!os::ipc::IsWindow(window)) return kNoServer;
        g_checked = window;
    }
    uint8_t* s = static_cast<uint8_t*>(section->data);
    if (b.size <= VN_WIRE_SECTION_SIZE) {
        memcpy(s, b.p, b.size);
        const int32_t r = Send(window, message, client);
        if (r == 0 || r == 2) memcpy(b.p, s, b.size);
        return r;
    }
    // A second section left by a call of this client that was killed is replaced.
    const std::string name = SectionName(client, true);
    const size_t bytes = size_t(b.size) + b.size % 1024;
    os::shm::Section big = TakeSecondSection(client, bytes, name);
    if (!big.data && !os::shm::Create(name, bytes, &big)) {
        os::shm::Remove(name);
        if (!os::shm::Create(name, bytes, &big)) return kNoServer;
    }
    memcpy(s, b.p, kHeader);
    memcpy(big.data, b.p, b.size);
    // A kept section's tail still holds the end of an earlier call's block.
    memset(static_cast<uint8_t*>(big.data) + b.size, 0, bytes - b.size);
    const int32_t r = Send(window, message, client);
    if (r == 0 || r == 2) memcpy(b.p, big.data, b.size);
    if (g_secret) memset(big.data, 0, b.size);
    GiveSecondSection(client, name, &big);
    return r;
}

} // namespace

void DropSecondSection(uint32_t client) {
    os::shm::Section s;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        auto it = g_kept.find(client);
        if (it == g_kept.end()) return;
        s = it->second;
        g_kept.erase(it);
    }
    DropKept(client, &s);
}

int32_t SendBlockByCom(Block& b);

int16_t TransportMechanism() { return g_mechanism; }
void SetTransport(Transport t) { g_transport = t; }
uint32_t ServerTransportWindow() { return g_server; }

int32_t CallServer(const char* name, Block& b) {
    FillBlockHeader(b.p, name, b.size);
    if (g_transport) return g_transport(b);
    return g_mechanism == 1 ? SendBlockByCom(b) : SendBlockByMessage(b);
}

int32_t CallServerSecret(const char* name, Block& b) {
    g_secret = true;
    const int32_t r = CallServer(name, b);
    g_secret = false;
    os::shm::Section* section = CurrentSection();
    if (section && section->data)
        memset(section->data, 0, b.size < VN_WIRE_SECTION_SIZE ? b.size : VN_WIRE_SECTION_SIZE);
    return r;
}

} // namespace vn

extern "C" {

VN_API int32_t VN_SetTransportMechanism(int16_t mechanism) {
    if (mechanism != 1 && mechanism != 2) return vn::kBadArgument;
    vn::g_mechanism = mechanism;
    return 0;
}

VN_API int32_t VN_SetServerTransportWindow(VN_HWND window) {
    vn::g_server = window;
    return 0;
}

} // extern "C"
