// Clients of this process: the registry, the hidden advise window that is each one's id, its
// 64 KB section, and the messages that reach it.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client.h"
#include "os/ipc.h"
#include "os/ole.h"
#include "os/sysinfo.h"
#include "os/window.h"
#include "vx/apiwire.h"

namespace vn {
namespace {

namespace win = os::window;

// Window bytes: the flag word (its own 32-bit slot) and the held interface.
constexpr int kFlags = 0, kInterface = 8, kWindowBytes = 16;
constexpr int32_t kOleStarted = 1, kLockWanted = 2;

struct ClientRecord {
    std::string className;
    uint32_t instance = 0;
    uint32_t id = 0;       // the advise window's shared handle
    win::HWND local = 0;
    int32_t busy = 0;
    os::shm::Section section;
    ClientRecord* next = nullptr;
};

ClientRecord* g_head = nullptr;
ClientRecord* g_current = nullptr;

std::string ClassName() {
    // Formatted again only in a forked child, whose process id is its own: each command
    // asks for it.
    static unsigned long pid = 0;
    static std::string name;
    const unsigned long now = (unsigned long)os::sysinfo::GetCurrentProcessId();
    if (now != pid || name.empty()) {
        char text[40];
        snprintf(text, sizeof text, "VexilorClient:%08lx", now);
        name = text;
        pid = now;
    }
    return name;
}

uint32_t Message(const char* name) { return os::ipc::RegisterWindowMessage(name); }

ClientRecord* Current() {
    if (g_current) return g_current;
    const std::string mine = ClassName();
    for (ClientRecord* c = g_head; c; c = c->next)
        if (c->className == mine) return c;
    return nullptr;
}

ClientRecord* ByLocal(win::HWND local) {
    for (ClientRecord* c = g_head; c; c = c->next)
        if (c->local == local) return c;
    return nullptr;
}

void RemoveClient(ClientRecord* gone) {
    for (ClientRecord** at = &g_head; *at; at = &(*at)->next) {
        if (*at != gone) continue;
        *at = gone->next;
        break;
    }
    if (gone->section.data) os::shm::Close(&gone->section);
    DropSecondSection(gone->id);
    if (g_current == gone) g_current = nullptr;
    delete gone;
}

std::string SectionName(uint32_t id) {
    char name[48];
    snprintf(name, sizeof name, VN_WIRE_SECTION_FORMAT, (unsigned long)id);
    return name;
}

// Sections a killed client left: each client removes its own at its end, a kill never does.
// Once per process and folder; a live client publishes its window before it makes its
// section and removes the section before its window, so a section without a window is a
// dead client's.
void RemoveDeadClientSections() {
    static std::set<std::string> swept;
    const std::string folder = os::shm::RuntimeFolder();
    if (folder.empty() || !swept.insert(folder).second) return;
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> dead;
    const size_t prefix = strlen(VN_WIRE_SECTION_FORMAT) - strlen("%#lX");
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix, VN_WIRE_SECTION_FORMAT, prefix) != 0) continue;
        char* end = nullptr;
        const unsigned long id = strtoul(name.c_str() + prefix, &end, 16);
        if (end == name.c_str() + prefix || id == 0 || id > 0xFFFFFFFFul) continue;
        // Only the two names a client makes, so nothing else is taken for one.
        if (name != SectionName(uint32_t(id)) && name != SectionName(uint32_t(id)) + "-2") continue;
        if (!os::ipc::IsWindow(uint32_t(id))) dead.push_back(name);
    }
    closedir(d);
    for (const std::string& name : dead) os::shm::Remove(name);
}

// A program that ends without its shutdown (one that gives up when its first call fails,
// its engine gone) takes the names its clients made with it: a section's file outlives the
// process, and only the next client's start would find it. A kill still leaves them to that.
struct NamesAtExit {
    ~NamesAtExit() {
        char mine[40];
        snprintf(mine, sizeof mine, "VexilorClient:%08lx", (unsigned long)getpid());
        for (const ClientRecord* c = g_head; c; c = c->next) {
            // A forked child's exit leaves its parent's clients alone.
            if (c->className != mine || !c->section.data) continue;
            os::shm::Remove(SectionName(c->id));
            os::shm::Remove(SectionName(c->id) + "-2");
            DropSecondSection(c->id);
        }
    }
};

// A block the server left in the section, copied once before anything reads it: its size
// at +4 within the section, else nothing.
os::gmem::HGLOBAL CopyOut(const ClientRecord* c) {
    if (!c->section.data) return 0;
    uint8_t head[8];
    memcpy(head, c->section.data, 8);
    const uint32_t size = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
    if (size < VN_WIRE_OFF_FIELDS || size > VN_WIRE_SECTION_SIZE) return 0;
    return os::gmem::FromBytes(os::gmem::GMEM_FIXED | os::gmem::GMEM_ZEROINIT, c->section.data, size);
}

int32_t DispatchCopy(os::gmem::HGLOBAL copy, char* answer) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    const int32_t r = os::gmem::Read(copy, &data, &size) ? DispatchAdviseBlock(data, size, answer) : 0;
    os::gmem::GlobalFree(copy);
    return r;
}

void PutAnswer(ClientRecord* c, const char* answer) {
    const size_t n = strnlen(answer, kAnswerSize - 1);
    uint8_t* s = static_cast<uint8_t*>(c->section.data);
    memcpy(s, answer, n);
    s[n] = 0;
}

void EndClient(ClientRecord* c);

bool HandleClientMessage(win::HWND local, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    ClientRecord* c = ByLocal(local);
    if (!c) return false;
    *result = 0;
    const bool byMessage = TransportMechanism() == 2;
    if (message == Message(VN_WIRE_MSG_QUERY) && byMessage) {
        ++c->busy;
        char answer[kAnswerSize] = {};
        *result = 0x10;
        if (os::gmem::HGLOBAL copy = CopyOut(c)) {
            *result = DispatchCopy(copy, answer) | 0x10;
            PutAnswer(c, answer);
        }
        --c->busy;
        return true;
    }
    const bool notify = message == Message(VN_WIRE_MSG_NOTIFY);
    if (notify || message == Message(VN_WIRE_MSG_QUERY)) {
        ++c->busy;
        const os::gmem::HGLOBAL copy = CopyOut(c);
        if (!copy || !win::PostMessage(local, Message(notify ? "VN_API:NotifyStage2" : "VN_API:QueryStage2"), wParam, intptr_t(copy))) {
            if (copy) os::gmem::GlobalFree(copy);
            --c->busy;
        }
        return true;
    }
    if (message == Message("VN_API:NotifyStage2")) {
        char answer[kAnswerSize] = {};
        *result = DispatchCopy(os::gmem::HGLOBAL(lParam), answer);
        --c->busy;
        return true;
    }
    if (message == Message("VN_API:QueryStage2")) {
        char answer[kAnswerSize] = {};
        const int32_t r = DispatchCopy(os::gmem::HGLOBAL(lParam), answer);
        if (c->section.data) PutAnswer(c, answer);
        os::ipc::PostMessage(uint32_t(wParam), Message(VN_WIRE_MSG_QUERY_RESULT), 0, r);
        --c->busy;
        return true;
    }
    return false;
}

intptr_t AdviseProc(win::HWND local, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    intptr_t result = 0;
    if (HandleClientMessage(local, message, wParam, lParam, &result)) return result;
    if (message == Message("VN_API:Shutdown")) {
        if (ClientRecord* c = ByLocal(local)) EndClient(c);
        return 0;
    }
    if (message == win::WM_DESTROY)
        if (ClientRecord* c = ByLocal(local)) RemoveClient(c);
    return win::DefWindowProc(local, message, wParam, lParam);
}

int32_t StartClient(uint32_t instance) {
    if (!os::ipc::Start()) return -1;
    const std::string name = ClassName();
    win::WndClass known;
    if (!win::GetClassInfo(name, &known)) {
        win::WndClass cls;
        cls.style = 0x1000;
        cls.proc = AdviseProc;
        cls.windowExtra = kWindowBytes;
        cls.instance = instance;
        cls.background = 6;
        cls.name = name;
        if (!win::RegisterClassEx(cls)) return -17;
    }
    const win::HWND local = win::CreateWindowEx(0, name, name, 0x00CF0000, 0, 0, 100, 100, 0, 0, instance, nullptr);
    if (!local) return -1;
    const uint32_t id = os::ipc::Publish(local);
    if (!id) {
        win::DestroyWindow(local);
        return -1;
    }
    ClientRecord* c = new ClientRecord;
    c->className = name;
    c->instance = instance;
    c->id = id;
    c->local = local;
    c->next = g_head;
    g_head = c;
    win::SetWindowLong(local, kFlags, 0);
    win::SetWindowLongPtr(local, kInterface, 0);
    if (os::ole::OleInitialize(nullptr) == 0) win::SetWindowLong(local, kFlags, kOleStarted);
    RemoveDeadClientSections();
    // A section of a dead process whose window id came round again is replaced.
    const std::string section = SectionName(id);
    if (!os::shm::Create(section, VN_WIRE_SECTION_SIZE, &c->section)) {
        os::shm::Remove(section);
        if (!os::shm::Create(section, VN_WIRE_SECTION_SIZE, &c->section)) return -2;
    }
    static NamesAtExit atExit;
    return 0;
}

void EndClient(ClientRecord* c) {
    g_current = c;
    VN_LockVexilor(0);
    const win::HWND local = c->local;
    if (win::GetWindowLong(local, kFlags) & kOleStarted) os::ole::OleUninitialize();
    if (c->section.data) {
        os::shm::Close(&c->section);
        os::shm::Remove(SectionName(c->id));
    }
    os::ipc::Unpublish(c->id);
    bool others = false;
    for (ClientRecord* o = g_head; o; o = o->next) others |= o != c;
    win::DestroyWindow(local);   // its WM_DESTROY removes the record
    if (others) return;
    win::UnregisterClass(ClassName());
    // The process's socket goes with its last client, so none is left behind at exit.
    os::ipc::Stop();
}

} // namespace

uint32_t CurrentClientId() {
    const ClientRecord* c = Current();
    return c ? c->id : 0;
}

os::shm::Section* CurrentSection() {
    ClientRecord* c = Current();
    return c && c->section.data ? &c->section : nullptr;
}

// The interface a lock holds, for the COM transport.
void* HeldInterface() {
    const ClientRecord* c = Current();
    return c ? reinterpret_cast<void*>(win::GetWindowLongPtr(c->local, kInterface)) : nullptr;
}

bool LockWanted() {
    const ClientRecord* c = Current();
    return c && (win::GetWindowLong(c->local, kFlags) & kLockWanted);
}

void HoldInterface(void* iface) {
    if (const ClientRecord* c = Current()) win::SetWindowLongPtr(c->local, kInterface, intptr_t(iface));
}

void SetLockWanted(bool on) {
    if (const ClientRecord* c = Current()) {
        const int32_t f = win::GetWindowLong(c->local, kFlags);
        win::SetWindowLong(c->local, kFlags, on ? f | kLockWanted : f & ~kLockWanted);
    }
}

bool HasClient() { return Current() != nullptr; }

bool IsAdviseWindow(uint32_t window) {
    for (const ClientRecord* c = g_head; c; c = c->next)
        if (c->id == window) return true;
    return false;
}

} // namespace vn

extern "C" {

VN_API int32_t VN_Startup(VN_HINSTANCE instance) { return vn::StartClient(instance); }
VN_API int32_t VN_StartupExt(VN_HINSTANCE instance) { return vn::StartClient(instance); }

VN_API int32_t VN_Shutdown(void) {
    vn::ClientRecord* c = vn::Current();
    if (!c) return 0;
    if (c->busy == 0) vn::EndClient(c);
    else os::window::PostMessage(c->local, vn::Message("VN_API:Shutdown"), 0, 0);
    return 0;
}

VN_API int32_t VN_GetClientID(VN_DWORD* clientId, VN_HINSTANCE instance) {
    if (!clientId) return vn::kBadArgument;
    for (vn::ClientRecord* c = vn::g_head; c; c = c->next)
        if (instance == 0 || c->instance == instance) {
            *clientId = c->id;
            return 0;
        }
    *clientId = 0;
    return -1;
}

VN_API int32_t VN_SetClientID(VN_DWORD clientId) {
    if (clientId == 0) return vn::kBadArgument;
    for (vn::ClientRecord* c = vn::g_head; c; c = c->next)
        if (c->id == clientId) {
            vn::g_current = c;
            return 0;
        }
    return -1;
}

VN_API intptr_t VN_AdviseWndProc(VN_HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const os::window::HWND local = os::ipc::LocalOf(window) ? os::ipc::LocalOf(window) : window;
    return vn::AdviseProc(local, message, wParam, lParam);
}

VN_API int32_t VN_MessageHook(VN_HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    intptr_t r = 0;
    const os::window::HWND local = os::ipc::LocalOf(window) ? os::ipc::LocalOf(window) : window;
    if (!vn::HandleClientMessage(local, message, wParam, lParam, &r)) return 0;
    if (result) *result = r;
    return 1;
}

} // extern "C"
