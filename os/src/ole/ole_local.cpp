// Class objects across processes: a class registered for local servers is published in the
// per-user runtime folder as "class:{CLSID}" (naming the serving process) and
// "server:{CLSID}" (the program and arguments that start it again); an activation in another
// process finds the live server, or starts the registered program and waits for its class.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "ipc_channel.h"
#include "ole_remote.h"
#include "os/never_destroyed.h"
#include "os/ole.h"
#include "self_pid.h"
#include "os/process.h"
#include "os/safefile.h"
#include "os/text.h"

namespace os::ole::remote {
namespace {

using com::HRESULT;

constexpr uint32_t kStartWaitMs = 30000;
constexpr size_t kRegistrationMax = 65536;

struct Local {
    bool startable = false;
    std::vector<std::string> args;
    std::vector<com::Guid> published;
};
constinit os::NeverDestroyed<Local> g_localStore{};
constinit Local& g_local = g_localStore.value;

std::string ClassText(const com::Guid& clsid) {
    // Each activation names its class: the few classes a process asks for keep their text.
    static std::vector<std::pair<com::Guid, std::string>> known;
    for (const auto& [g, text] : known)
        if (g == clsid) return text;
    com::OLECHAR* s = nullptr;
    std::string out;
    if (com::SUCCEEDED(StringFromCLSID(clsid, &s)))
        for (size_t i = 0; s[i]; ++i) out += char(s[i]);   // hex digits, dashes and braces
    CoTaskMemFree(s);
    if (!out.empty() && known.size() < 64) known.emplace_back(clsid, out);
    return out;
}
std::string ClassName(const com::Guid& clsid) { return "class:" + ClassText(clsid); }
std::string ServerName(const com::Guid& clsid) { return "server:" + ClassText(clsid); }

// The registration: the name, the program (this process's own executable), its arguments,
// one a line; written whole beside and renamed over, private to the user.
void WriteServer(const com::Guid& clsid) {
    if (!g_local.startable) return;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = EntryOf(ServerName(clsid));
    if (n <= 0 || path.empty()) return;
    std::string text = ServerName(clsid) + "\n" + std::string(exe, size_t(n)) + "\n";
    for (const std::string& a : g_local.args) {
        if (a.find('\n') != std::string::npos) return;
        text += a + "\n";
    }
    // A temporary of this write alone (0600, made exclusively): two processes registering at
    // once never write into one file, and nothing left at a fixed name is written through.
    std::string temp;
    const int fd = safefile::MakeTemp(path, "", temp);
    if (fd < 0) return;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

// The registered vector; empty unless the entry is a private regular file of this user that
// names the class and an absolute program.
std::vector<std::string> ReadServer(const com::Guid& clsid) {
    const std::string path = EntryOf(ServerName(clsid));
    if (path.empty()) return {};
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st{};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
        size_t(st.st_size) <= kRegistrationMax) {
        text.resize(size_t(st.st_size));
        if (read(fd, text.data(), text.size()) != ssize_t(text.size())) text.clear();
    }
    close(fd);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return {};
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() < 2 || lines[0] != ServerName(clsid) || lines[1].empty() || lines[1][0] != '/') return {};
    lines.erase(lines.begin());
    return lines;
}

// The live server of the class, 0 for none. The entry is read again only when the server's
// connection to this process has gone or the entry is no longer the file it was read from.
struct KnownServer {
    com::Guid clsid;
    pid_t pid;
    std::string path;
    ino_t inode;
    timespec modified;
    uint64_t checked;   // when the entry was last found to be the file (microseconds)
};

uint64_t NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}
// A look at the entry less than a millisecond old stands, as one at the connection does: a
// client without the lock activates the class for each command.
constexpr uint64_t kCheckedUs = 1000;

bool SameFile(const KnownServer& k) {
    // Asked of the kernel once, as the runtime folder's owner is: this runs on every command.
    static const uid_t self = geteuid();
    struct stat st{};
    return lstat(k.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == self &&
           (st.st_mode & 077) == 0 && st.st_ino == k.inode && st.st_mtim.tv_sec == k.modified.tv_sec &&
           st.st_mtim.tv_nsec == k.modified.tv_nsec;
}

pid_t LiveServer(const com::Guid& clsid) {
    static std::vector<KnownServer> known;
    for (auto it = known.begin(); it != known.end(); ++it)
        if (it->clsid == clsid) {
            if (it->pid != os::detail::SelfPid() && ipc::channel::IsUp(uint32_t(it->pid))) {
                const uint64_t now = NowUs();
                if (now - it->checked < kCheckedUs) return it->pid;
                if (SameFile(*it)) {
                    it->checked = now;
                    return it->pid;
                }
            }
            known.erase(it);
            break;
        }
    const std::string name = ClassName(clsid), path = EntryOf(name);
    struct stat before{};
    const bool seen = lstat(path.c_str(), &before) == 0;
    const pid_t holder = Holder(path, name);
    const pid_t live = holder && holder != os::detail::SelfPid() && Alive(holder) ? holder : 0;
    if (live && seen) known.push_back(KnownServer{clsid, live, path, before.st_ino, before.st_mtim, NowUs()});
    return live;
}

uint64_t WallMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Starts the registered program with "-Automation" and waits for its class: its pid, or 0.
pid_t StartServer(const com::Guid& clsid) {
    const std::vector<std::string> vector = ReadServer(clsid);
    if (vector.empty()) return 0;
    process::StartInfo info;
    info.program = vector[0];
    info.args.assign(vector.begin() + 1, vector.end());
    info.args.push_back("-Automation");
    // The client's own output is not the server's (a reader waiting for its end would wait
    // for the server's).
    info.stdoutFile = "/dev/null";
    const Handle started = process::Start(info);
    if (!started) return 0;
    const uint64_t deadline = WallMs() + kStartWaitMs;
    pid_t pid = 0;
    while (!(pid = LiveServer(clsid)) && WallMs() < deadline)
        if (process::Wait(started, 20)) break;   // it ended without serving
    process::Close(started);
    return pid;
}

} // namespace

void Publish(const com::Guid& clsid) {
    if (!Published(clsid)) g_local.published.push_back(clsid);
    Serve();
    Claim(ClassName(clsid));
    WriteServer(clsid);
}

void Unpublish(const com::Guid& clsid) {
    for (size_t i = 0; i < g_local.published.size(); ++i)
        if (g_local.published[i] == clsid) {
            g_local.published.erase(g_local.published.begin() + long(i));
            const std::string name = ClassName(clsid), path = EntryOf(name);
            if (!path.empty() && Holder(path, name) == os::detail::SelfPid()) unlink(path.c_str());
            return;
        }
}

bool Published(const com::Guid& clsid) {
    for (const com::Guid& g : g_local.published)
        if (g == clsid) return true;
    return false;
}

HRESULT LocalClassObject(const com::Guid& clsid, const com::IID& iid, void** out) {
    pid_t pid = LiveServer(clsid);
    if (!pid && ReadServer(clsid).empty()) return com::REGDB_E_CLASSNOTREG;
    if (!pid) pid = StartServer(clsid);
    if (!pid) return CO_E_SERVER_EXEC_FAILURE;
    return ConnectClass(uint32_t(pid), ClassText(clsid), clsid, iid, out);
}

} // namespace os::ole::remote

namespace os::ole {

void SetLocalServerArguments(const std::vector<std::string>& args) {
    remote::g_local.startable = true;
    remote::g_local.args = args;
}

} // namespace os::ole
