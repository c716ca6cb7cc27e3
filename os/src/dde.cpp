#include "os/dde.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "ipc_channel.h"
#include "self_pid.h"
#include "os/ipc.h"
#include "os/never_destroyed.h"
#include "os/shm.h"

namespace os::dde {
namespace {

constexpr uint16_t kHasData = 1;
constexpr uint32_t kConnectTimeoutMs = 5000;

struct Instance {
    Callback callback = nullptr;
    uint32_t commands = 0;
    uint32_t lastError = 0;
    std::vector<std::string> services;
};
struct Str {
    std::string text;
    int refs = 0;
};
struct Data {
    std::vector<uint8_t> bytes;
    uint32_t format = 0;
    HSZ item = 0;
    bool appOwned = false;
};
struct Link {
    std::string item;
    uint32_t format = 0;
    bool noData = false;
};
struct Conv {
    uint32_t instance = 0;
    int fd = -1;
    uint32_t peerConv = 0;
    uint32_t peerUid = 0;
    bool server = false;
    HSZ service = 0, topic = 0;
    std::vector<Link> links;
};

struct State {
    bool available = true;
    pid_t pid = 0;  // whose instances these are: a forked child's are not its parent's
    uint32_t nextInstance = 0, nextString = 0, nextData = 0, nextConv = 0, serial = 0;
    std::map<uint32_t, Instance> instances;
    std::map<HSZ, Str> strings;
    std::map<HDDEDATA, Data> data;
    std::map<HCONV, Conv> convs;
    std::map<uint32_t, Packet> replies;
};
os::BuiltAtLoad<State> gStore{};
State& g = gStore.value();

void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t Get(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string NameOf(HSZ h) {
    auto it = g.strings.find(h);
    return it == g.strings.end() ? std::string() : it->second.text;
}

Instance* InstanceOf(uint32_t id) {
    auto it = g.instances.find(id);
    return it == g.instances.end() ? nullptr : &it->second;
}

// The handle of a name the layer hands a callback; freed again with Release.
HSZ Temporary(const std::string& name) { return name.empty() ? 0 : CreateStringHandle(1, name.c_str(), CP_WINANSI); }
void Release(HSZ h) {
    if (h) FreeStringHandle(1, h);
}

HDDEDATA NewData(std::vector<uint8_t> bytes, uint32_t format, HSZ item, bool appOwned) {
    const HDDEDATA h = ++g.nextData;
    g.data[h] = Data{std::move(bytes), format, item, appOwned};
    return h;
}

// What the callback answered, taken out of the table unless the application owns it.
bool TakeData(HDDEDATA h, std::vector<uint8_t>* bytes) {
    auto it = g.data.find(h);
    if (it == g.data.end()) return false;
    *bytes = it->second.bytes;
    if (!it->second.appOwned) g.data.erase(it);
    return true;
}

std::string Folder() { return shm::RuntimeFolder(); }
std::string ServicesFile(uint32_t pid) { return Folder() + "/dde-" + std::to_string(pid); }

// The registered services of this process, rewritten whole.
void WriteServices() {
    std::string text;
    for (const auto& kv : g.instances)
        for (const std::string& s : kv.second.services) text += s + "\n";
    const std::string path = ServicesFile(uint32_t(os::detail::SelfPid()));
    if (text.empty()) {
        unlink(path.c_str());
        return;
    }
    const std::string tmp = path + ".new";
    unlink(tmp.c_str());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Private from its creation (readers refuse anything else), complete before it is seen.
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

// A private, small file of this user, whole.
bool ReadPrivate(const std::string& path, std::string* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size < 65536;
    if (ok) {
        out->assign(size_t(st.st_size), '\0');
        ok = read(fd, out->data(), out->size()) == ssize_t(out->size());
    }
    close(fd);
    return ok;
}

// Processes whose registered services hold the name (any service for an empty name).
std::vector<uint32_t> Servers(const std::string& service) {
    std::vector<uint32_t> pids;
    DIR* d = opendir(Folder().c_str());
    if (!d) return pids;
    while (dirent* e = readdir(d)) {
        if (strncmp(e->d_name, "dde-", 4) != 0) continue;
        char* end = nullptr;
        const unsigned long pid = strtoul(e->d_name + 4, &end, 10);
        if (!pid || !end || *end) continue;
        std::string text;
        if (!ReadPrivate(Folder() + "/" + e->d_name, &text)) continue;
        bool match = service.empty();
        for (size_t at = 0; !match && at < text.size();) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            match = SameName(text.substr(at, nl - at), service);
            at = nl + 1;
        }
        if (match) pids.push_back(uint32_t(pid));
    }
    closedir(d);
    std::sort(pids.begin(), pids.end());
    return pids;
}

uint64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

// Sends and waits for the reply, serving other packets meanwhile.
bool Exchange(int fd, Packet p, uint32_t timeoutMs, Packet* reply) {
    p.serial = ++g.serial;
    if (!ipc::channel::Send(fd, Pack(p))) return false;
    const uint64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        auto it = g.replies.find(p.serial);
        if (it != g.replies.end()) {
            *reply = std::move(it->second);
            g.replies.erase(it);
            return true;
        }
        const uint64_t now = NowMs();
        if (!ipc::channel::IsOpen(fd) || now >= deadline) return false;
        ipc::Service(int(std::min<uint64_t>(deadline - now, 100)));
    }
}

void Reply(int fd, const Packet& in, uint32_t result, const std::vector<uint8_t>* data = nullptr, uint32_t format = 0) {
    Packet r;
    r.kind = kReply;
    r.serial = in.serial;
    r.conv = in.conv;
    r.result = result;
    r.format = uint16_t(format);
    if (data) {
        r.hasData = true;
        r.data = *data;
        if (r.data.size() > kPacketMax - kPacketHeader - 2 * (kNameMax + 1))
            r.data.resize(kPacketMax - kPacketHeader - 2 * (kNameMax + 1));
    }
    ipc::channel::Send(fd, Pack(r));
}

uintptr_t Call(uint32_t instance, uint32_t type, uint32_t format, HCONV conv, HSZ a, HSZ b, HDDEDATA data,
               uintptr_t d1 = 0, uintptr_t d2 = 0) {
    Instance* in = InstanceOf(instance);
    if (!in || !in->callback) return 0;
    return in->callback(type, format, conv, a, b, data, d1, d2);
}

Conv* ServerConv(int fd, uint32_t id) {
    auto it = g.convs.find(id);
    return it == g.convs.end() || !it->second.server || it->second.fd != fd ? nullptr : &it->second;
}

void ServeConnect(int fd, const Packet& p) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) return Reply(fd, p, 0);
    std::vector<uint32_t> ids;
    for (const auto& kv : g.instances) ids.push_back(kv.first);
    for (uint32_t id : ids) {
        Instance* in = InstanceOf(id);
        if (!in) continue;
        bool registered = false;
        for (const std::string& s : in->services) registered = registered || SameName(s, p.name1);
        if ((in->commands & APPCMD_FILTERINITS) && !registered) continue;
        const HSZ topic = Temporary(p.name2), service = Temporary(p.name1);
        if (Call(id, XTYP_CONNECT, 0, 0, topic, service, 0) != 0 && InstanceOf(id)) {
            const HCONV c = ++g.nextConv;
            g.convs[c] = Conv{id, fd, p.conv, peer.uid, true, service, topic, {}};
            return Reply(fd, p, c);
        }
        Release(topic);
        Release(service);
    }
    Reply(fd, p, 0);
}

void ServeWildConnect(int fd, const Packet& p) {
    std::vector<uint8_t> names;
    std::vector<uint32_t> ids;
    for (const auto& kv : g.instances) ids.push_back(kv.first);
    for (uint32_t id : ids) {
        Instance* in = InstanceOf(id);
        if (!in) continue;
        bool registered = p.name1.empty() && !in->services.empty();
        for (const std::string& s : in->services) registered = registered || SameName(s, p.name1);
        if ((in->commands & APPCMD_FILTERINITS) && !registered) continue;
        const HSZ topic = Temporary(p.name2), service = Temporary(p.name1);
        const HDDEDATA h = HDDEDATA(Call(id, XTYP_WILDCONNECT, 0, 0, topic, service, 0));
        std::vector<uint8_t> pairs;
        if (h && TakeData(h, &pairs))
            for (size_t at = 0; at + 8 <= pairs.size(); at += 8) {
                const HSZ s = Get(&pairs[at], 4), t = Get(&pairs[at + 4], 4);
                if (!s && !t) break;
                const std::string sn = NameOf(s), tn = NameOf(t);
                if (sn.empty() || tn.empty() || sn.size() > kNameMax || tn.size() > kNameMax) continue;
                names.insert(names.end(), sn.begin(), sn.end());
                names.push_back(0);
                names.insert(names.end(), tn.begin(), tn.end());
                names.push_back(0);
            }
        Release(topic);
        Release(service);
    }
    Reply(fd, p, 1, &names);
}

void ServeTransaction(int fd, const Packet& p) {
    Conv* c = ServerConv(fd, p.conv);
    if (!c) return Reply(fd, p, 0);
    const HCONV id = p.conv;
    const uint32_t instance = c->instance;
    const HSZ topic = c->topic;
    const HSZ item = Temporary(p.name1);
    HDDEDATA in = 0;
    if (p.kind == kExecute || p.kind == kPoke) in = NewData(p.data, p.format, item, false);
    uintptr_t answer = 0;
    switch (p.kind) {
    case kExecute: answer = Call(instance, XTYP_EXECUTE, 0, id, topic, 0, in); break;
    case kPoke: answer = Call(instance, XTYP_POKE, p.format, id, topic, item, in); break;
    case kRequest: {
        const HDDEDATA h = HDDEDATA(Call(instance, XTYP_REQUEST, p.format, id, topic, item, 0));
        std::vector<uint8_t> bytes;
        uint32_t format = p.format;
        if (h) {
            auto it = g.data.find(h);
            if (it != g.data.end()) format = it->second.format;
        }
        if (h && TakeData(h, &bytes)) Reply(fd, p, 1, &bytes, format);
        else Reply(fd, p, 0);
        Release(item);
        return;
    }
    case kAdvStart:
        answer = Call(instance, XTYP_ADVSTART, p.format, id, topic, item, 0);
        if (answer)
            if (Conv* again = ServerConv(fd, id)) again->links.push_back(Link{p.name1, p.format, (p.result & XTYPF_NODATA) != 0});
        break;
    case kAdvStop:
        if (Conv* again = ServerConv(fd, id)) {
            auto& l = again->links;
            auto it = std::find_if(l.begin(), l.end(), [&](const Link& k) { return SameName(k.item, p.name1); });
            if (it == l.end()) break;
            l.erase(it);
        }
        answer = 1;
        Call(instance, XTYP_ADVSTOP, p.format, id, topic, item, 0);
        break;
    default: break;
    }
    if (in) g.data.erase(in);
    Release(item);
    Reply(fd, p, uint32_t(answer));
}

void EndConv(HCONV id) {
    auto it = g.convs.find(id);
    if (it == g.convs.end()) return;
    const Conv c = it->second;
    g.convs.erase(it);
    if (c.server) {
        Call(c.instance, XTYP_DISCONNECT, 0, id, 0, 0, 0);
        Release(c.topic);
        Release(c.service);
    }
}

void ServeAdvData(int fd, const Packet& p) {
    auto it = g.convs.find(p.conv);
    if (it == g.convs.end() || it->second.server || it->second.fd != fd) return;
    const uint32_t instance = it->second.instance;
    const HSZ topic = Temporary(p.name1), item = Temporary(p.name2);
    const HDDEDATA h = p.hasData ? NewData(p.data, p.format, item, false) : 0;
    Call(instance, XTYP_ADVDATA, p.format, p.conv, topic, item, h);
    if (h) g.data.erase(h);
    Release(topic);
    Release(item);
}

void OnPacket(int fd, const uint8_t* bytes, size_t size) {
    Packet p;
    if (!Parse(bytes, size, &p)) return;
    switch (p.kind) {
    case kReply: g.replies[p.serial] = std::move(p); break;
    case kConnect: ServeConnect(fd, p); break;
    case kWildConnect: ServeWildConnect(fd, p); break;
    case kExecute:
    case kRequest:
    case kPoke:
    case kAdvStart:
    case kAdvStop: ServeTransaction(fd, p); break;
    case kDisconnect: {
        auto it = g.convs.find(p.conv);
        if (it != g.convs.end() && it->second.fd == fd) EndConv(p.conv);
        break;
    }
    case kAdvData: ServeAdvData(fd, p); break;
    default: break;
    }
}

void OnClosed(int fd) {
    std::vector<HCONV> gone;
    for (const auto& kv : g.convs)
        if (kv.second.fd == fd) gone.push_back(kv.first);
    for (HCONV c : gone) EndConv(c);
}

bool Ready() {
    if (g.pid != os::detail::SelfPid()) {
        // The parent's instances would be registered again under this process's name.
        g.instances.clear();
        g.convs.clear();
        g.replies.clear();
        g.pid = os::detail::SelfPid();
    }
    if (!ipc::Start()) return false;
    ipc::channel::SetHandler(kPacketMagic, OnPacket, OnClosed);
    return true;
}

} // namespace

void SetAvailable(bool on) { g.available = on; }

uint32_t Initialize(uint32_t* instance, Callback callback, uint32_t commands) {
    if (!instance || !callback) return DMLERR_INVALIDPARAMETER;
    if (!g.available || !Ready()) return DMLERR_SYS_ERROR;
    // Instance 1 is the layer's own, for the names it hands callbacks.
    if (g.nextInstance == 0) g.nextInstance = 1;
    *instance = ++g.nextInstance;
    g.instances[*instance] = Instance{callback, commands, 0, {}};
    return DMLERR_NO_ERROR;
}

bool Uninitialize(uint32_t instance) {
    if (!InstanceOf(instance)) return false;
    std::vector<HCONV> mine;
    for (const auto& kv : g.convs)
        if (kv.second.instance == instance) mine.push_back(kv.first);
    for (HCONV c : mine) Disconnect(c);
    g.instances.erase(instance);
    WriteServices();
    return true;
}

uint32_t GetLastError(uint32_t instance) {
    Instance* in = InstanceOf(instance);
    if (!in) return DMLERR_DLL_NOT_INITIALIZED;
    const uint32_t e = in->lastError;
    in->lastError = 0;
    return e;
}

HSZ CreateStringHandle(uint32_t instance, const char* text, int32_t codePage) {
    if (!text || !*text || strlen(text) > kNameMax || (codePage != CP_WINANSI && codePage != 0)) return 0;
    if (instance != 1 && !InstanceOf(instance)) return 0;
    for (auto& kv : g.strings)
        if (SameName(kv.second.text, text)) {
            ++kv.second.refs;
            return kv.first;
        }
    const HSZ h = ++g.nextString;
    g.strings[h] = Str{text, 1};
    return h;
}

bool FreeStringHandle(uint32_t, HSZ hsz) {
    auto it = g.strings.find(hsz);
    if (it == g.strings.end()) return false;
    if (--it->second.refs <= 0) g.strings.erase(it);
    return true;
}

bool KeepStringHandle(uint32_t, HSZ hsz) {
    auto it = g.strings.find(hsz);
    if (it == g.strings.end()) return false;
    ++it->second.refs;
    return true;
}

uint32_t QueryString(uint32_t, HSZ hsz, char* buffer, uint32_t size, int32_t) {
    auto it = g.strings.find(hsz);
    if (it == g.strings.end()) return 0;
    const std::string& t = it->second.text;
    if (buffer && size) {
        const size_t n = std::min<size_t>(t.size(), size - 1);
        memcpy(buffer, t.data(), n);
        buffer[n] = 0;
        return uint32_t(n);
    }
    return uint32_t(t.size());
}

int CmpStringHandles(HSZ a, HSZ b) {
    if (a == b) return 0;
    if (!a || !b) return a ? 1 : -1;
    const int r = strcasecmp(NameOf(a).c_str(), NameOf(b).c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

HDDEDATA CreateDataHandle(uint32_t, const void* data, uint32_t size, uint32_t offset, HSZ item, uint32_t format,
                          uint32_t flags) {
    if (size > kPacketMax || offset > kPacketMax) return 0;
    std::vector<uint8_t> bytes(size_t(offset) + size, 0);
    if (data && size) memcpy(bytes.data() + offset, data, size);
    return NewData(std::move(bytes), format, item, (flags & HDATA_APPOWNED) != 0);
}

HDDEDATA AddData(HDDEDATA h, const void* bytes, uint32_t size, uint32_t offset) {
    auto it = g.data.find(h);
    if (it == g.data.end() || size > kPacketMax || offset > kPacketMax) return 0;
    std::vector<uint8_t>& b = it->second.bytes;
    if (b.size() < size_t(offset) + size) b.resize(size_t(offset) + size, 0);
    if (bytes && size) memcpy(b.data() + offset, bytes, size);
    return h;
}

uint32_t GetData(HDDEDATA h, void* buffer, uint32_t size, uint32_t offset) {
    auto it = g.data.find(h);
    if (it == g.data.end()) return 0;
    const std::vector<uint8_t>& b = it->second.bytes;
    if (!buffer) return uint32_t(b.size());
    if (offset >= b.size()) return 0;
    const size_t n = std::min<size_t>(size, b.size() - offset);
    memcpy(buffer, b.data() + offset, n);
    return uint32_t(n);
}

bool FreeDataHandle(HDDEDATA h) { return g.data.erase(h) != 0; }

HDDEDATA NameService(uint32_t instance, HSZ service, HSZ, uint32_t command) {
    Instance* in = InstanceOf(instance);
    const std::string name = NameOf(service);
    if (!in || (name.empty() && command != DNS_UNREGISTER)) return 0;
    auto& s = in->services;
    if (command == DNS_REGISTER) {
        if (std::none_of(s.begin(), s.end(), [&](const std::string& x) { return SameName(x, name); })) s.push_back(name);
    } else if (command == DNS_UNREGISTER) {
        if (name.empty()) s.clear();
        else s.erase(std::remove_if(s.begin(), s.end(), [&](const std::string& x) { return SameName(x, name); }), s.end());
    } else {
        return 0;
    }
    WriteServices();
    return 1;
}

HCONV Connect(uint32_t instance, HSZ service, HSZ topic) {
    Instance* in = InstanceOf(instance);
    if (!in) return 0;
    const std::string sn = NameOf(service), tn = NameOf(topic);
    for (uint32_t pid : Servers(sn)) {
        const int fd = ipc::channel::ConnectToProcess(pid);
        if (fd < 0) continue;
        const HCONV id = ++g.nextConv;
        g.convs[id] = Conv{instance, fd, 0, uint32_t(geteuid()), false, 0, 0, {}};
        Packet p, r;
        p.kind = kConnect;
        p.conv = id;
        p.name1 = sn;
        p.name2 = tn;
        if (Exchange(fd, p, kConnectTimeoutMs, &r) && r.result && g.convs.count(id)) {
            g.convs[id].peerConv = r.result;
            return id;
        }
        g.convs.erase(id);
    }
    if (Instance* again = InstanceOf(instance)) again->lastError = DMLERR_NO_CONV_ESTABLISHED;
    return 0;
}

bool Disconnect(HCONV conv) {
    auto it = g.convs.find(conv);
    if (it == g.convs.end()) return false;
    Packet p;
    p.kind = kDisconnect;
    p.conv = it->second.peerConv;
    p.serial = ++g.serial;
    const int fd = it->second.fd;
    EndConv(conv);
    ipc::channel::Send(fd, Pack(p));
    return true;
}

std::vector<HSZ> WildConnect(uint32_t instance, HSZ service, HSZ topic) {
    std::vector<HSZ> list;
    if (!InstanceOf(instance)) return list;
    const std::string sn = NameOf(service), tn = NameOf(topic);
    for (uint32_t pid : Servers(sn)) {
        const int fd = ipc::channel::ConnectToProcess(pid);
        Packet p, r;
        p.kind = kWildConnect;
        p.name1 = sn;
        p.name2 = tn;
        if (fd < 0 || !Exchange(fd, p, kConnectTimeoutMs, &r)) continue;
        std::vector<std::string> names;
        for (size_t at = 0; at < r.data.size();) {
            const void* nul = memchr(r.data.data() + at, 0, r.data.size() - at);
            if (!nul) break;
            const size_t end = size_t(static_cast<const uint8_t*>(nul) - r.data.data());
            names.emplace_back(reinterpret_cast<const char*>(r.data.data() + at), end - at);
            at = end + 1;
        }
        for (size_t i = 0; i + 1 < names.size(); i += 2) {
            const HSZ s = CreateStringHandle(instance, names[i].c_str(), CP_WINANSI);
            const HSZ t = CreateStringHandle(instance, names[i + 1].c_str(), CP_WINANSI);
            if (s && t) list.push_back(s), list.push_back(t);
        }
    }
    list.push_back(0);
    list.push_back(0);
    return list;
}

HDDEDATA ClientTransaction(const void* data, uint32_t size, HCONV conv, HSZ item, uint32_t format, uint32_t type,
                           uint32_t timeoutMs, uint32_t* result) {
    if (result) *result = 0;
    auto it = g.convs.find(conv);
    if (it == g.convs.end() || it->second.server) return 0;
    const uint32_t instance = it->second.instance;
    Packet p, r;
    p.conv = it->second.peerConv;
    p.format = uint16_t(format);
    p.name1 = NameOf(item);
    uint32_t timeoutError = DMLERR_DATAACKTIMEOUT;
    switch (type & ~(XTYPF_NODATA | XTYPF_ACKREQ)) {
    case XTYP_EXECUTE: p.kind = kExecute, timeoutError = DMLERR_EXECACKTIMEOUT; break;
    case XTYP_REQUEST: p.kind = kRequest; break;
    case XTYP_POKE: p.kind = kPoke, timeoutError = DMLERR_POKEACKTIMEOUT; break;
    case XTYP_ADVSTART: p.kind = kAdvStart, timeoutError = DMLERR_ADVACKTIMEOUT; break;
    case XTYP_ADVSTOP: p.kind = kAdvStop, timeoutError = DMLERR_ADVACKTIMEOUT; break;
    default: return 0;
    }
    if (p.kind == kAdvStart) p.result = type & XTYPF_NODATA;
    if (p.kind == kExecute || p.kind == kPoke) {
        if (data) {
            const size_t room = kPacketMax - kPacketHeader - 2 * (kNameMax + 1);
            if (size > room) return 0;
            p.hasData = true;
            p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        }
    }
    if (p.kind != kExecute && p.name1.empty()) return 0;
    if (!Exchange(it->second.fd, p, timeoutMs, &r)) {
        if (Instance* in = InstanceOf(instance)) in->lastError = timeoutError;
        return 0;
    }
    if (p.kind == kRequest) {
        if (!r.hasData) {
            if (Instance* in = InstanceOf(instance)) in->lastError = DMLERR_NOTPROCESSED;
            return 0;
        }
        if (result) *result = DDE_FACK;
        return NewData(std::move(r.data), r.format, item, false);
    }
    if (result) *result = r.result;
    const bool ok = p.kind == kAdvStart || p.kind == kAdvStop ? r.result != 0 : (r.result & DDE_FACK) != 0;
    if (!ok)
        if (Instance* in = InstanceOf(instance)) in->lastError = (r.result & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
    return ok ? 1 : 0;
}

bool PostAdvise(uint32_t instance, HSZ topic, HSZ item) {
    if (!InstanceOf(instance)) return false;
    const std::string itemName = NameOf(item);
    std::vector<HCONV> ids;
    for (const auto& kv : g.convs)
        if (kv.second.server && kv.second.instance == instance && CmpStringHandles(kv.second.topic, topic) == 0)
            ids.push_back(kv.first);
    for (HCONV id : ids) {
        auto it = g.convs.find(id);
        if (it == g.convs.end()) continue;
        std::vector<Link> links;
        for (const Link& l : it->second.links)
            if (SameName(l.item, itemName)) links.push_back(l);
        for (const Link& l : links) {
            auto c = g.convs.find(id);
            if (c == g.convs.end()) break;
            const int fd = c->second.fd;
            Packet p;
            p.kind = kAdvData;
            p.conv = c->second.peerConv;
            p.serial = ++g.serial;
            p.format = uint16_t(l.format);
            p.name1 = NameOf(topic);
            p.name2 = l.item;
            if (!l.noData) {
                const HDDEDATA h = HDDEDATA(Call(instance, XTYP_ADVREQ, l.format, id, topic, item, 0));
                if (h) {
                    auto d = g.data.find(h);
                    if (d != g.data.end()) p.format = uint16_t(d->second.format);
                }
                if (!h || !TakeData(h, &p.data)) continue;
                p.hasData = true;
                if (p.data.size() > kPacketMax - kPacketHeader - 2 * (kNameMax + 1)) continue;
            }
            ipc::channel::Send(fd, Pack(p));
        }
    }
    return true;
}

bool ImpersonateClient(HCONV conv) {
    auto it = g.convs.find(conv);
    return it != g.convs.end() && it->second.server && it->second.peerUid == uint32_t(geteuid()) &&
           ipc::channel::IsOpen(it->second.fd);
}

std::vector<uint8_t> Pack(const Packet& p) {
    const size_t n1 = p.name1.empty() ? 0 : p.name1.size() + 1, n2 = p.name2.empty() ? 0 : p.name2.size() + 1;
    if (n1 > kNameMax + 1 || n2 > kNameMax + 1 || (!p.hasData && !p.data.empty())) return {};
    if (p.name1.find('\0') != std::string::npos || p.name2.find('\0') != std::string::npos) return {};
    const size_t total = kPacketHeader + n1 + n2 + p.data.size();
    if (total > kPacketMax || p.kind < kConnect || p.kind > kAdvData) return {};
    std::vector<uint8_t> b(total, 0);
    Put(b, 0, kPacketMagic, 4);
    Put(b, 4, p.kind, 2);
    Put(b, 6, p.format, 2);
    Put(b, 8, p.serial, 4);
    Put(b, 12, p.conv, 4);
    Put(b, 16, p.result, 4);
    Put(b, 20, p.hasData ? kHasData : 0, 2);
    Put(b, 24, n1, 2);
    Put(b, 26, n2, 2);
    Put(b, 28, p.data.size(), 4);
    if (n1) memcpy(&b[kPacketHeader], p.name1.c_str(), n1);
    if (n2) memcpy(&b[kPacketHeader + n1], p.name2.c_str(), n2);
    if (!p.data.empty()) memcpy(&b[kPacketHeader + n1 + n2], p.data.data(), p.data.size());
    return b;
}

bool Parse(const uint8_t* d, size_t size, Packet* out) {
    if (!d || !out || size < kPacketHeader || size > kPacketMax || Get(d, 4) != kPacketMagic) return false;
    Packet p;
    p.kind = uint16_t(Get(d + 4, 2));
    p.format = uint16_t(Get(d + 6, 2));
    const uint32_t flags = Get(d + 20, 2);
    if (p.kind < kConnect || p.kind > kAdvData || (flags & ~uint32_t(kHasData)) || Get(d + 22, 2) != 0) return false;
    p.serial = Get(d + 8, 4);
    p.conv = Get(d + 12, 4);
    p.result = Get(d + 16, 4);
    p.hasData = (flags & kHasData) != 0;
    const size_t n1 = Get(d + 24, 2), n2 = Get(d + 26, 2), dl = Get(d + 28, 4);
    if (n1 > kNameMax + 1 || n2 > kNameMax + 1 || dl > kPacketMax || kPacketHeader + n1 + n2 + dl != size) return false;
    if (!p.hasData && dl) return false;
    const auto* names = reinterpret_cast<const char*>(d + kPacketHeader);
    auto name = [](const char* at, size_t n, std::string* s) {
        if (!n) return true;
        if (n == 1 || memchr(at, 0, n) != at + n - 1) return false;
        s->assign(at, n - 1);
        return true;
    };
    if (!name(names, n1, &p.name1) || !name(names + n1, n2, &p.name2)) return false;
    p.data.assign(d + kPacketHeader + n1 + n2, d + size);
    *out = std::move(p);
    return true;
}

} // namespace os::dde
