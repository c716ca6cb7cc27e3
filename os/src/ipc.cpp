#include "os/ipc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/controls.h"
#include "os/never_destroyed.h"
#include "os/shm.h"
#include "ipc_channel.h"
#include "ipc_mirror.h"
#include "process_alive.h"
#include "self_pid.h"

namespace os::ipc {
namespace {

constexpr uint32_t kMagic = 0x50495856u;  // "VXIP"
constexpr uint16_t kHasText = 1;
constexpr uint32_t kTextMessage = 1029;

struct Conn {
    int fd = -1;
    uint32_t pid = 0;      // the peer, for outgoing connections
    uint64_t seenUp = 0;   // when a look last found the peer there (microseconds, monotonic)
    std::vector<std::vector<uint8_t>> later;   // packets that go with the next one sent
};

uint64_t NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}

// Whether the peer of an open connection has not hung up. A look less than a millisecond
// old stands: a client asks before each command it sends, and a peer gone since then is
// found by the send itself or by the wait for its answer.
constexpr uint64_t kSeenUpUs = 1000;
bool PeerUp(Conn& c) {
    const uint64_t now = NowUs();
    if (c.seenUp && now - c.seenUp < kSeenUpUs) return true;
    pollfd p{c.fd, 0, 0};
    if (poll(&p, 1, 0) != 0) return false;
    c.seenUp = now;
    return true;
}

struct State {
    int listen = -1;
    pid_t pid = 0;  // the process that bound `listen`: a forked child has its own endpoint
    uid_t uid = 0;  // whose endpoint it is: every packet's sender must be that user
    std::string folder;
    std::vector<Conn> conns;
    std::map<HWND, window::HWND> published;  // shared -> local
    std::map<window::HWND, HWND> sharedOf;
    std::map<uint32_t, std::string> names;  // local registered numbers -> names
    std::map<uint32_t, int64_t> replies;     // serial -> result
    std::map<HWND, uint32_t> owners;         // shared handles of others -> their process
    uint32_t serial = 0;
    struct Family {
        uint32_t magic;
        channel::Handler handler;
        channel::Closed closed;
    };
    std::vector<Family> families;   // packet families beside the window messages
};
os::BuiltAtLoad<State> gStore{};
State& g = gStore.value();

std::string SocketOf(uint32_t pid) { return g.folder + "/ipc-" + std::to_string(pid); }
std::string EntryOf(HWND h) {
    char name[32];
    snprintf(name, sizeof name, "/win-%08X", unsigned(h));
    return g.folder + name;
}

void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint64_t Get(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

bool TextMessage(uint32_t m) {
    return m == window::LB_ADDSTRING || m == controls::CB_ADDSTRING || m == window::WM_SETTEXT || m == kTextMessage;
}

// A private file of this user in the folder, read whole (small files only).
bool ReadPrivate(const std::string& path, std::string* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size < 4096;
    if (ok) {
        out->assign(size_t(st.st_size), '\0');
        ok = read(fd, out->data(), out->size()) == ssize_t(out->size());
    }
    close(fd);
    return ok;
}

struct Entry {
    uint32_t pid = 0;
    std::string cls, title;
};
bool ReadEntry(HWND h, Entry* e) {
    std::string text;
    if (h < kFirstShared || !ReadPrivate(EntryOf(h), &text)) return false;
    const size_t a = text.find('\n'), b = a == std::string::npos ? a : text.find('\n', a + 1);
    if (b == std::string::npos) return false;
    e->pid = uint32_t(strtoul(text.substr(0, a).c_str(), nullptr, 10));
    e->cls = text.substr(a + 1, b - a - 1);
    const size_t c = text.find('\n', b + 1);
    e->title = text.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    return e->pid != 0;
}

bool Alive(uint32_t pid) { return os::detail::ProcessAlive(pid); }

HWND NextHandle() {
    const std::string path = g.folder + "/handles";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    HWND h = 0;
    struct stat st{};
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid()) {
        uint32_t n = 0;
        if (pread(fd, &n, sizeof n, 0) != ssize_t(sizeof n)) n = 0;
        ++n;
        if (pwrite(fd, &n, sizeof n, 0) == ssize_t(sizeof n) && n < 0x10000000u) h = kFirstShared + n;
        flock(fd, LOCK_UN);
    }
    close(fd);
    return h;
}

void SetPassCred(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
}

bool Address(const std::string& path, sockaddr_un* a) {
    memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof a->sun_path) return false;
    memcpy(a->sun_path, path.c_str(), path.size());
    return true;
}

// A forked child inherits the parent's socket and connections: it must not serve the
// parent's peers nor unlink the parent's files, so it lets them go and starts afresh.
void LeaveParentsEndpoint() {
    if (g.listen < 0 || g.pid == os::detail::SelfPid()) return;
    close(g.listen);
    for (const Conn& c : g.conns) close(c.fd);
    g.listen = -1;
    g.conns.clear();
    g.published.clear();
    g.sharedOf.clear();
    g.replies.clear();
    g.owners.clear();
    g.folder.clear();
}

void CloseConn(size_t i) {
    for (const auto& f : g.families)
        if (f.closed) f.closed(g.conns[i].fd);
    close(g.conns[i].fd);
    g.conns.erase(g.conns.begin() + std::ptrdiff_t(i));
}

int ConnectTo(uint32_t pid) {
    LeaveParentsEndpoint();
    for (const Conn& c : g.conns)
        if (c.pid == pid) return c.fd;
    sockaddr_un a;
    if (!Address(SocketOf(pid), &a)) return -1;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    SetPassCred(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) {
        close(fd);
        return -1;
    }
    g.conns.push_back(Conn{fd, pid});
    return fd;
}

Conn* ConnOf(int fd) {
    for (Conn& c : g.conns)
        if (c.fd == fd) return &c;
    return nullptr;
}

// What waited on the connection, then `size` bytes (none: only what waited), in one system
// call: a peer woken by the first packet reads the rest without being woken again, and the
// sender goes on without the peer running in between.
bool SendWithLater(int fd, const uint8_t* data, size_t size) {
    Conn* c = ConnOf(fd);
    std::vector<std::vector<uint8_t>> later;
    if (c) later.swap(c->later);
    if (later.empty()) return size && send(fd, data, size, MSG_NOSIGNAL) == ssize_t(size);
    std::vector<iovec> parts;
    for (auto& b : later) parts.push_back(iovec{b.data(), b.size()});
    if (size) parts.push_back(iovec{const_cast<uint8_t*>(data), size});
    std::vector<mmsghdr> messages(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    size_t sent = 0;
    while (sent < messages.size()) {
        const int n = sendmmsg(fd, messages.data() + sent, unsigned(messages.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (int i = 0; i < n; ++i)
            if (messages[sent + size_t(i)].msg_len != parts[sent + size_t(i)].iov_len) return false;
        sent += size_t(n);
    }
    return true;
}

bool SendPacket(int fd, const Packet& p) {
    const std::vector<uint8_t> b = Pack(p);
    return !b.empty() && SendWithLater(fd, b.data(), b.size());
}

uint32_t LocalNumber(const Packet& p) {
    return p.name.empty() ? p.message : window::RegisterWindowMessage(p.name);
}

// One packet from a connection of this user; false when the connection is done.
uint32_t g_sender = 0;

bool Handle(int fd) {
    // Parsing copies out what it keeps, so a nested read may reuse the buffer.
    static std::vector<uint8_t> buf(kPacketMax);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{buf.data(), buf.size()};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    // Every packet carries its sender's credentials; another user's is dropped unread.
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) cred = reinterpret_cast<ucred*>(CMSG_DATA(c));
    if (!cred || cred->uid != g.uid || (m.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return false;
    if (n >= 4)
        for (const auto& f : g.families)
            if (f.handler && uint32_t(Get(buf.data(), 4)) == f.magic) {
                f.handler(fd, buf.data(), size_t(n));
                return true;
            }
    Packet p;
    if (!Parse(buf.data(), size_t(n), &p)) return true;
    if (p.kind == kReply) {
        g.replies[p.serial] = p.lParam;
        return true;
    }
    if (p.kind == kThread) {
        // Only the thread that serves this socket has a queue; a text does not outlive the packet.
        window::PostThreadMessage(p.target, LocalNumber(p), uintptr_t(p.wParam), p.hasText ? 0 : intptr_t(p.lParam));
        return true;
    }
    const window::HWND local = LocalOf(p.target);
    intptr_t builtIn = 0;
    if (local && !p.name.empty() && p.kind != kPost &&
        detail::ServeBuiltIn(p.name, local, p.wParam, p.lParam, &builtIn)) {
        if (p.kind == kSend) {
            Packet r;
            r.kind = kReply;
            r.serial = p.serial;
            r.lParam = builtIn;
            r.senderPid = uint32_t(os::detail::SelfPid());
            SendPacket(fd, r);
        }
        return true;
    }
    intptr_t lp = intptr_t(p.lParam);
    if (p.hasText) lp = intptr_t(p.text.c_str());
    if (p.kind == kSend) {
        Packet r;
        r.kind = kReply;
        r.serial = p.serial;
        // The kernel's word on the sender, not the packet's, while its message is served.
        const uint32_t outer = g_sender;
        g_sender = uint32_t(cred->pid);
        r.lParam = local ? window::SendMessage(local, LocalNumber(p), uintptr_t(p.wParam), lp) : 0;
        g_sender = outer;
        r.senderPid = uint32_t(os::detail::SelfPid());
        SendPacket(fd, r);
    } else if (p.kind == kNotify && local) {
        // Served as it arrives, like a sent message without an answer: its receiver reads
        // what the sender left for it before a later packet of the sender replaces that.
        const uint32_t outer = g_sender;
        g_sender = uint32_t(cred->pid);
        window::SendMessage(local, LocalNumber(p), uintptr_t(p.wParam), lp);
        g_sender = outer;
    } else if (local) {
        // Posted messages join the queue; a text does not outlive the packet.
        window::PostMessage(local, LocalNumber(p), uintptr_t(p.wParam), p.hasText ? 0 : lp);
    }
    return true;
}

void QueueSource() { Service(0); }

Packet Make(uint16_t kind, HWND target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Packet p;
    p.kind = kind;
    p.serial = ++g.serial;
    p.target = target;
    p.message = message;
    p.senderPid = uint32_t(os::detail::SelfPid());
    p.wParam = wParam;
    p.lParam = lParam;
    auto it = g.names.find(message);
    if (it != g.names.end()) p.name = it->second;
    if (TextMessage(message) && lParam) {
        p.hasText = true;
        p.text = reinterpret_cast<const char*>(lParam);
        if (p.text.size() > kPacketMax - kPacketHeader - 300) p.text.resize(kPacketMax - kPacketHeader - 300);
        p.lParam = 0;
    }
    return p;
}

// The connection to a shared handle's owner, -1 when it is not a live window of this user.
int OwnerConn(HWND window, uint32_t* pid) {
    auto known = g.owners.find(window);
    if (known != g.owners.end())
        for (const Conn& c : g.conns)
            if (c.pid == known->second) {
                if (pid) *pid = c.pid;
                return c.fd;
            }
    Entry e;
    if (!ReadEntry(window, &e) || !Alive(e.pid)) return -1;
    if (pid) *pid = e.pid;
    // Known from now on while the connection lasts: handles are never reused, so the owner
    // stays the owner, and a window it has destroyed meanwhile gets 0 from it.
    const int fd = ConnectTo(e.pid);
    if (fd >= 0) g.owners[window] = e.pid;
    return fd;
}

} // namespace

namespace channel {
void SetHandler(uint32_t magic, Handler handler, Closed closed) {
    for (auto& f : g.families)
        if (f.magic == magic) {
            f.handler = handler, f.closed = closed;
            return;
        }
    g.families.push_back({magic, handler, closed});
}
int ConnectToProcess(uint32_t pid) {
    if (!Start()) return -1;
    // An open channel needs no look at the process: one that went away closes it.
    for (const Conn& c : g.conns)
        if (c.pid == pid) return c.fd;
    return Alive(pid) ? ConnectTo(pid) : -1;
}
bool Send(int fd, const std::vector<uint8_t>& bytes) {
    return !bytes.empty() && IsOpen(fd) && SendWithLater(fd, bytes.data(), bytes.size());
}
bool SendLater(int fd, std::vector<uint8_t> bytes) {
    LeaveParentsEndpoint();
    Conn* c = ConnOf(fd);
    if (bytes.empty() || bytes.size() > kPacketMax || !c) return false;
    c->later.push_back(std::move(bytes));
    return true;
}
bool TakeBackLater(int fd, const std::vector<uint8_t>& bytes) {
    LeaveParentsEndpoint();
    Conn* c = ConnOf(fd);
    if (!c) return false;
    auto it = std::find(c->later.begin(), c->later.end(), bytes);
    if (it == c->later.end()) return false;
    c->later.erase(it);
    return true;
}
bool IsOpen(int fd) {
    LeaveParentsEndpoint();
    for (const Conn& c : g.conns)
        if (c.fd == fd) return true;
    return false;
}
bool IsUp(uint32_t pid) {
    LeaveParentsEndpoint();
    for (Conn& c : g.conns)
        if (c.pid == pid) return PeerUp(c);
    return false;
}
} // namespace channel

bool Start() {
    LeaveParentsEndpoint();
    if (g.listen >= 0) return true;
    g.folder = shm::RuntimeFolder();
    if (g.folder.empty()) return false;
    sockaddr_un a;
    const std::string path = SocketOf(uint32_t(os::detail::SelfPid()));
    if (!Address(path, &a)) return false;
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    SetPassCred(fd);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return false;
    }
    g.listen = fd;
    g.pid = os::detail::SelfPid();
    // Asked once: a system call on every packet costs as much as a tenth of a round trip.
    g.uid = geteuid();
    window::SetQueueSource(QueueSource);
    return true;
}

void Stop() {
    LeaveParentsEndpoint();
    for (auto& kv : g.published) unlink(EntryOf(kv.first).c_str());
    g.published.clear();
    g.sharedOf.clear();
    while (!g.conns.empty()) CloseConn(g.conns.size() - 1);
    if (g.listen >= 0) {
        close(g.listen);
        unlink(SocketOf(uint32_t(os::detail::SelfPid())).c_str());
        window::SetQueueSource(nullptr);
    }
    g.listen = -1;
    g.replies.clear();
    g.owners.clear();
    // The runtime folder is found again on the next use: it may have changed meanwhile.
    g.folder.clear();
}

HWND Publish(window::HWND local) {
    if (!window::IsWindow(local) || !Start()) return 0;
    auto it = g.sharedOf.find(local);
    if (it != g.sharedOf.end()) return it->second;
    const HWND h = NextHandle();
    if (!h) return 0;
    const std::string text = std::to_string(os::detail::SelfPid()) + "\n" + window::GetClassName(local) + "\n" +
                             window::GetWindowText(local) + "\n";
    const int fd = open(EntryOf(h).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!ok) return 0;
    g.published[h] = local;
    g.sharedOf[local] = h;
    return h;
}

bool Unpublish(HWND shared) {
    auto it = g.published.find(shared);
    if (it == g.published.end()) return false;
    g.sharedOf.erase(it->second);
    g.published.erase(it);
    unlink(EntryOf(shared).c_str());
    return true;
}

window::HWND LocalOf(HWND shared) {
    auto it = g.published.find(shared);
    return it == g.published.end() || !window::IsWindow(it->second) ? 0 : it->second;
}

HWND SharedOf(window::HWND local) {
    auto it = g.sharedOf.find(local);
    return it == g.sharedOf.end() || !window::IsWindow(local) ? 0 : it->second;
}

bool IsWindow(HWND h) {
    if (h < kFirstShared) return window::IsWindow(h);
    LeaveParentsEndpoint();
    if (g.published.count(h)) return LocalOf(h) != 0;
    if (g.folder.empty()) g.folder = shm::RuntimeFolder();
    // A window seen before counts while its entry is there and the connection to its owner
    // is up: a process that ends closes its end.
    auto known = g.owners.find(h);
    if (known != g.owners.end()) {
        for (Conn& c : g.conns)
            if (c.pid == known->second) {
                if (PeerUp(c) && access(EntryOf(h).c_str(), F_OK) == 0) return true;
                break;
            }
        g.owners.erase(known);
    }
    Entry e;
    if (!ReadEntry(h, &e) || !Alive(e.pid) || e.pid == uint32_t(os::detail::SelfPid())) return false;
    if (ConnectTo(e.pid) >= 0) g.owners[h] = e.pid;
    return true;
}

std::string GetClassName(HWND h) {
    if (h < kFirstShared) return window::GetClassName(h);
    if (window::HWND l = LocalOf(h)) return window::GetClassName(l);
    Entry e;
    return ReadEntry(h, &e) && Alive(e.pid) ? e.cls : std::string();
}

std::string GetWindowText(HWND h) {
    if (h < kFirstShared) return window::GetWindowText(h);
    if (window::HWND l = LocalOf(h)) return window::GetWindowText(l);
    Entry e;
    return ReadEntry(h, &e) && Alive(e.pid) ? e.title : std::string();
}

uint32_t GetWindowThreadProcessId(HWND h, uint32_t* processID) {
    uint32_t pid = 0;
    if (h < kFirstShared ? window::IsWindow(h) : LocalOf(h) != 0) {
        pid = uint32_t(os::detail::SelfPid());
    } else {
        Entry e;
        if (ReadEntry(h, &e) && Alive(e.pid)) pid = e.pid;
    }
    if (processID) *processID = pid;
    return pid;
}

HWND FindWindow(const std::string& className, const std::string& title) {
    if (g.folder.empty()) g.folder = shm::RuntimeFolder();
    // The directory's entries, lowest handle first: probing every possible handle's file
    // costs a tenth of a second when no window is there.
    std::vector<HWND> present;
    if (DIR* d = opendir(g.folder.c_str())) {
        while (const dirent* f = readdir(d)) {
            unsigned h = 0;
            char tail = 0;
            if (strlen(f->d_name) == 12 && sscanf(f->d_name, "win-%8X%c", &h, &tail) == 1 && h > kFirstShared &&
                h < kFirstShared + 0x10000)
                present.push_back(HWND(h));
        }
        closedir(d);
    }
    std::sort(present.begin(), present.end());
    for (const HWND h : present) {
        Entry e;
        if (!ReadEntry(h, &e) || !Alive(e.pid)) continue;
        // A window of ours that is gone leaves the directory instead of being found.
        if (g.published.count(h) && !LocalOf(h)) {
            Unpublish(h);
            continue;
        }
        if ((className.empty() || strcasecmp(className.c_str(), e.cls.c_str()) == 0) &&
            (title.empty() || strcasecmp(title.c_str(), e.title.c_str()) == 0))
            return h;
    }
    return 0;
}

uint32_t RegisterWindowMessage(const std::string& name) {
    const uint32_t n = window::RegisterWindowMessage(name);
    if (n) g.names[n] = name;
    return n;
}

intptr_t SendMessage(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (h < kFirstShared) return window::SendMessage(h, message, wParam, lParam);
    if (window::HWND l = LocalOf(h)) return window::SendMessage(l, message, wParam, lParam);
    // A gone owner answers 0 with ERROR_INVALID_WINDOW_HANDLE, which a real 0 never has.
    const auto gone = [] {
        SetLastError(window::ERROR_INVALID_WINDOW_HANDLE);
        return intptr_t(0);
    };
    SetLastError(0);
    uint32_t pid = 0;
    const int fd = OwnerConn(h, &pid);
    if (fd < 0) return gone();
    const Packet p = Make(kSend, h, message, wParam, lParam);
    if (!SendPacket(fd, p)) return gone();
    // Serve what is sent to this process while the answer is awaited; a gone owner ends it.
    for (;;) {
        auto it = g.replies.find(p.serial);
        if (it != g.replies.end()) {
            const int64_t r = it->second;
            g.replies.erase(it);
            SetLastError(0);
            return intptr_t(r);
        }
        bool open = false;
        for (const Conn& c : g.conns) open = open || c.fd == fd;
        if (!open) return gone();
        // The owner's liveness is asked only when nothing arrived for a while.
        if (ServiceRound(100) == 0 && !Alive(pid)) return gone();
    }
}

bool PostMessage(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (h < kFirstShared) return window::PostMessage(h, message, wParam, lParam);
    if (window::HWND l = LocalOf(h)) return window::PostMessage(l, message, wParam, lParam);
    const int fd = OwnerConn(h, nullptr);
    return fd >= 0 && SendPacket(fd, Make(kPost, h, message, wParam, lParam));
}

bool SendNotifyMessage(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (h < kFirstShared) return window::SendMessage(h, message, wParam, lParam), true;
    if (window::HWND l = LocalOf(h)) return window::SendMessage(l, message, wParam, lParam), true;
    const int fd = OwnerConn(h, nullptr);
    return fd >= 0 && SendPacket(fd, Make(kNotify, h, message, wParam, lParam));
}

// The process of a thread of this user, 0 for another user's or none.
static uint32_t ProcessOfThread(uint32_t threadID) {
    char path[48];
    snprintf(path, sizeof path, "/proc/%u/status", unsigned(threadID));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    char text[1024] = {};
    const bool mine = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    const ssize_t n = mine ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    if (n <= 0) return 0;
    const char* tgid = strstr(text, "\nTgid:");
    return tgid ? uint32_t(strtoul(tgid + 6, nullptr, 10)) : 0;
}

bool PostThreadMessage(uint32_t threadID, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (threadID == window::GetCurrentThreadId()) return window::PostThreadMessage(threadID, message, wParam, lParam);
    const uint32_t pid = threadID ? ProcessOfThread(threadID) : 0;
    if (!pid || pid == uint32_t(os::detail::SelfPid())) return false;
    if (g.folder.empty()) g.folder = shm::RuntimeFolder();
    if (g.folder.empty() || !Alive(pid)) return false;
    const int fd = ConnectTo(pid);
    return fd >= 0 && SendPacket(fd, Make(kThread, threadID, message, wParam, lParam));
}

int ServiceRound(int timeoutMs) {
    LeaveParentsEndpoint();
    if (g.listen < 0) return 0;
    // Nothing waits for a later packet while this process waits itself.
    for (size_t i = 0; i < g.conns.size(); ++i)
        if (!g.conns[i].later.empty()) SendWithLater(g.conns[i].fd, nullptr, 0);
    std::vector<pollfd> fds;
    fds.reserve(g.conns.size() + 1);
    fds.push_back(pollfd{g.listen, POLLIN, 0});
    for (const Conn& c : g.conns) fds.push_back(pollfd{c.fd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) return 0;
    // Every connection without a hang-up was there just now.
    const uint64_t now = NowUs();
    for (size_t i = 1; i < fds.size(); ++i)
        if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) g.conns[i - 1].seenUp = now;
    if (ready == 0) return 0;
    int handled = 0;
    if (fds[0].revents & POLLIN) {
        const int fd = accept4(g.listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            ucred peer{};
            socklen_t len = sizeof peer;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == g.uid) {
                SetPassCred(fd);
                g.conns.push_back(Conn{fd, 0});
            } else {
                close(fd);
            }
        }
    }
    // Handling may add or drop connections: go by descriptor.
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        bool keep = !(fds[i].revents & (POLLERR | POLLNVAL));
        if (keep && (fds[i].revents & POLLIN)) keep = Handle(fds[i].fd);
        else if (fds[i].revents & POLLHUP) keep = false;
        ++handled;
        if (!keep)
            for (size_t j = 0; j < g.conns.size(); ++j)
                if (g.conns[j].fd == fds[i].fd) {
                    CloseConn(j);
                    break;
                }
    }
    return handled;
}

int Service(int timeoutMs) {
    int handled = 0;
    for (int got; (got = ServiceRound(handled ? 0 : timeoutMs)) > 0;) {
        handled += got;
        if (handled > 1000) break;
    }
    return handled;
}

std::vector<uint8_t> Pack(const Packet& p) {
    const size_t nameLength = p.name.empty() ? 0 : p.name.size() + 1;
    const size_t textLength = p.hasText ? p.text.size() + 1 : 0;
    if (nameLength > 256 || kPacketHeader + nameLength + textLength > kPacketMax) return {};
    std::vector<uint8_t> b(kPacketHeader + nameLength + textLength, 0);
    Put(b, 0, kMagic, 4);
    Put(b, 4, p.kind, 2);
    Put(b, 6, p.hasText ? kHasText : 0, 2);
    Put(b, 8, p.serial, 4);
    Put(b, 12, p.target, 4);
    Put(b, 16, p.message, 4);
    Put(b, 20, p.senderPid, 4);
    Put(b, 24, p.wParam, 8);
    Put(b, 32, uint64_t(p.lParam), 8);
    Put(b, 40, nameLength, 2);
    Put(b, 44, textLength, 4);
    if (nameLength) memcpy(&b[kPacketHeader], p.name.c_str(), nameLength);
    if (textLength) memcpy(&b[kPacketHeader + nameLength], p.text.c_str(), textLength);
    return b;
}

bool Parse(const uint8_t* d, size_t size, Packet* out) {
    if (!d || !out || size < kPacketHeader || size > kPacketMax || Get(d, 4) != kMagic) return false;
    Packet p;
    p.kind = uint16_t(Get(d + 4, 2));
    const uint16_t flags = uint16_t(Get(d + 6, 2));
    if (p.kind < kSend || p.kind > kThread || (flags & ~kHasText)) return false;
    p.serial = uint32_t(Get(d + 8, 4));
    p.target = uint32_t(Get(d + 12, 4));
    p.message = uint32_t(Get(d + 16, 4));
    p.senderPid = uint32_t(Get(d + 20, 4));
    p.wParam = Get(d + 24, 8);
    p.lParam = int64_t(Get(d + 32, 8));
    const size_t nameLength = size_t(Get(d + 40, 2)), textLength = size_t(Get(d + 44, 4));
    if (nameLength > 256 || textLength > size || kPacketHeader + nameLength + textLength != size) return false;
    if (bool(flags & kHasText) != (textLength > 0)) return false;
    const auto* name = reinterpret_cast<const char*>(d + kPacketHeader);
    if (nameLength) {
        if (name[nameLength - 1] != 0 || memchr(name, 0, nameLength) != name + nameLength - 1 || nameLength == 1)
            return false;
        p.name.assign(name, nameLength - 1);
    }
    if (textLength) {
        const char* text = name + nameLength;
        if (text[textLength - 1] != 0) return false;
        p.hasText = true;
        p.text.assign(text, strnlen(text, textLength));
    }
    *out = p;
    return true;
}

uint32_t SenderProcess() { return g_sender; }

bool OwnedBy(HWND window, uint32_t pid) {
    if (!pid || window < kFirstShared) return false;
    if (pid == uint32_t(os::detail::SelfPid())) return LocalOf(window) != 0;
    // Shared handles are never reused, so a known owner stays the owner.
    auto known = g.owners.find(window);
    if (known != g.owners.end()) return known->second == pid;
    if (g.folder.empty()) g.folder = shm::RuntimeFolder();
    Entry e;
    if (!ReadEntry(window, &e) || e.pid != pid) return false;
    g.owners[window] = pid;
    return true;
}

} // namespace os::ipc
