// Windows of other processes of the same user: handles unique across the user's processes,
// a directory of addressable top-level windows (class, title, owner), and messages between
// them over one AF_UNIX SOCK_SEQPACKET socket per process in the per-user runtime folder.
// Registered messages travel by name, so each side sees its own number for the same name.
// Arriving packets are read by poll() from os::window's queue reads; there are no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::ipc {

using HWND = uint32_t;
// Shared handles never meet os::window's own.
constexpr HWND kFirstShared = 0x50000000u;

// The process's socket, bound once; false when the runtime folder or socket is unusable.
bool Start();
// The socket and every published window gone.
void Stop();

// A local window made addressable: its shared handle (the same on later calls), 0 on failure.
HWND Publish(window::HWND local);
bool Unpublish(HWND shared);
// The local window of a shared handle this process published; 0 for others.
window::HWND LocalOf(HWND shared);
// The shared handle of a local window this process published; 0 for others.
HWND SharedOf(window::HWND local);

// Local handles are os::window's; shared ones are looked up in the directory, and count
// only while their owner (a process of this user) lives.
bool IsWindow(HWND window);
std::string GetClassName(HWND window);
// The title a shared window was published with (a local one's current title).
std::string GetWindowText(HWND window);
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processID);
HWND FindWindow(const std::string& className, const std::string& title);
uint32_t RegisterWindowMessage(const std::string& name);

// To another process: SendMessage waits for the answer, serving what is sent to this process
// meanwhile (0 when the owner is gone, with GetLastError ERROR_INVALID_WINDOW_HANDLE; 0
// otherwise for any answer); PostMessage and SendNotifyMessage return at once.
// LB_ADDSTRING, CB_ADDSTRING, WM_SETTEXT and message 1029 carry the text their last
// parameter points to; other pointers do not travel.
intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool SendNotifyMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// To a thread of this process or of another process of this user (its queue, window 0); the
// thread must be the one that serves its process's socket. Returns at once.
bool PostThreadMessage(uint32_t threadID, uint32_t message, uintptr_t wParam, intptr_t lParam);

// While a message sent by another process is served: that process's id (from the socket's
// credentials); 0 otherwise.
uint32_t SenderProcess();
// Whether the directory names `pid` as the shared window's owner (the caller knows the
// process lives, e.g. it is the sender of the message being served).
bool OwnedBy(HWND window, uint32_t pid);

// A local window shown in another process's published window: after each paint of it or of
// a child the whole picture (children placed) goes to that window, whose owner's layer puts
// it on the window's surface without its procedure. False for a window of this process.
bool Mirror(window::HWND local, HWND remote);
void Unmirror(window::HWND local);
// The client size of another process's published window, answered by its owner's layer;
// false when it does not answer.
bool RemoteClientSize(HWND remote, int32_t* width, int32_t* height);
// The owner's end of a mirrored picture (a section's bytes: "VXMR", width, height, serial,
// then BGRX rows) onto the window's surface within both sizes; false for bytes that are no
// whole picture.
bool PutMirroredPicture(window::HWND local, const void* data, size_t size);
// Reads what has arrived, waiting up to `timeoutMs` (0: only what is there): posted
// messages join the queue, sent ones are answered. The number of packets handled.
int Service(int timeoutMs);
// One wait and what it brought (a packet from each connection that had one): for a loop
// that looks at its own state after each packet, one look at the sockets fewer than Service.
int ServiceRound(int timeoutMs);

// The packet on the wire (little-endian): 48-byte header, the message name, the text.
enum : uint16_t { kSend = 1, kPost = 2, kNotify = 3, kReply = 4, kThread = 5 };
struct Packet {
    uint16_t kind = 0;
    uint32_t serial = 0;
    HWND target = 0;  // the thread id for kThread
    uint32_t message = 0;
    uint32_t senderPid = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    std::string name;  // the registered message's name, or empty
    bool hasText = false;
    std::string text;
};
constexpr size_t kPacketHeader = 48;
constexpr size_t kPacketMax = 65536;
std::vector<uint8_t> Pack(const Packet& p);
// False for anything that is not a whole, well-formed packet.
bool Parse(const uint8_t* data, size_t size, Packet* out);

} // namespace os::ipc
OS_API_END
