// Item monikers and the running object table: registrations of this process in a table
// of its own, and one private file per registered name in the per-user runtime folder, so
// the user's other processes see who holds a name.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <new>
#include <string>

#include "ole_remote.h"
#include "os/ole.h"
#include "self_pid.h"
#include "os/shm.h"
#include "os/text.h"

namespace os::ole {
using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;

namespace remote {

// The entry file of a name: a hash keeps the file name short and safe whatever the name.
std::string EntryOf(const std::string& name) {
    const std::string folder = shm::RuntimeFolder();
    if (folder.empty()) return {};
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char file[40];
    snprintf(file, sizeof file, "/rot-%016llx", static_cast<unsigned long long>(h));
    return folder + file;
}

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The process holding a name in the folder, 0 for none (or an entry that is not a private
// file of this user naming exactly that name).
pid_t Holder(const std::string& path, const std::string& name) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    char buf[1024] = {};
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
        n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    const std::string text(buf, size_t(n));
    const size_t nl = text.find('\n');
    if (nl == std::string::npos || text.substr(nl + 1) != name + "\n") return 0;
    const long pid = strtol(text.substr(0, nl).c_str(), nullptr, 10);
    return pid > 0 ? pid_t(pid) : 0;
}

// Claims the name for this process; false when a live process of the user holds it.
bool Claim(const std::string& name) {
    const std::string path = EntryOf(name);
    if (path.empty()) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string text = std::to_string(os::detail::SelfPid()) + "\n" + name + "\n";
            const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
            close(fd);
            if (!ok) unlink(path.c_str());
            return ok;
        }
        if (errno != EEXIST) return false;
        const pid_t holder = Holder(path, name);
        if (holder && holder != os::detail::SelfPid() && Alive(holder)) return false;
        // Left by a process that has gone (or unreadable): taken over.
        unlink(path.c_str());
    }
    return false;
}

} // namespace remote

using remote::Alive;
using remote::Claim;
using remote::EntryOf;
using remote::Holder;

namespace {

std::u16string Text(const OLECHAR* s) {
    std::u16string out;
    if (s)
        for (size_t n = 0; s[n] && n < 4096; ++n) out += char16_t(s[n]);
    return out;
}

OLECHAR* Copy(const std::u16string& s) {
    auto* w = static_cast<OLECHAR*>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (!w) return nullptr;
    for (size_t i = 0; i < s.size(); ++i) w[i] = OLECHAR(s[i]);
    w[s.size()] = 0;
    return w;
}

class ItemMoniker final : public com::SingleInterface<ItemMoniker, IMoniker, IID_IMoniker> {
public:
    explicit ItemMoniker(std::u16string name) : name_(std::move(name)) {}
    HRESULT GetDisplayName(OLECHAR** out) override {
        if (!out) return E_POINTER;
        *out = Copy(name_);
        return *out ? S_OK : com::E_OUTOFMEMORY;
    }
    HRESULT IsEqual(IMoniker* other) override {
        if (!other) return E_INVALIDARG;
        OLECHAR* n = nullptr;
        if (com::FAILED(other->GetDisplayName(&n))) return S_FALSE;
        const bool same = Text(n) == name_;
        CoTaskMemFree(n);
        return same ? S_OK : S_FALSE;
    }

private:
    ~ItemMoniker() = default;
    friend SingleInterface;  // its last Release deletes it
    std::u16string name_;
};

struct Registration {
    std::string name;      // display name, UTF-8
    IUnknown* object;      // referenced
    bool ownsFile;         // the runtime folder's entry is this process's
};

std::map<uint32_t, Registration>& Table() {
    static std::map<uint32_t, Registration> table;
    return table;
}
uint32_t g_nextCookie = 1;

std::string NameOf(IMoniker* m) {
    OLECHAR* n = nullptr;
    if (!m || com::FAILED(m->GetDisplayName(&n))) return {};
    const std::string s = text::Utf16ToUtf8(Text(n));
    CoTaskMemFree(n);
    return s;
}

class RunningObjectTable final : public IRunningObjectTable {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == com::IID_IUnknown) && !(iid == IID_IRunningObjectTable)) return E_NOINTERFACE;
        *out = static_cast<IRunningObjectTable*>(this);
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }    // one table for the process
    uint32_t Release() override { return 1; }
    HRESULT Register(uint32_t, IUnknown* object, IMoniker* name, uint32_t* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        const std::string n = NameOf(name);
        if (!object || n.empty()) return E_INVALIDARG;
        bool mine = false;
        for (const auto& [c, r] : Table()) mine = mine || (r.name == n && r.ownsFile);
        // Held already, by this process or another: registered, but the holder answers.
        const bool first = !mine && Claim(n);
        // The holder answers the user's other processes through the dispatch channel.
        if (first) remote::Serve();
        object->AddRef();
        *cookie = g_nextCookie++;
        Table()[*cookie] = Registration{n, object, first};
        return first ? S_OK : MK_S_MONIKERALREADYREGISTERED;
    }
    HRESULT Revoke(uint32_t cookie) override {
        auto it = Table().find(cookie);
        if (it == Table().end()) return E_INVALIDARG;
        Registration r = it->second;
        Table().erase(it);
        if (r.ownsFile) {
            // Another registration of the name in this process takes the entry over.
            bool handed = false;
            for (auto& [c, other] : Table())
                if (other.name == r.name && !handed) other.ownsFile = handed = true;
            if (!handed) {
                const std::string path = EntryOf(r.name);
                if (Holder(path, r.name) == os::detail::SelfPid()) unlink(path.c_str());
            }
        }
        r.object->Release();
        return S_OK;
    }
    HRESULT IsRunning(IMoniker* name) override {
        const std::string n = NameOf(name);
        if (n.empty()) return E_INVALIDARG;
        for (const auto& [c, r] : Table())
            if (r.name == n) return S_OK;
        const pid_t holder = Holder(EntryOf(n), n);
        return holder && Alive(holder) ? S_OK : S_FALSE;
    }
    HRESULT GetObject(IMoniker* name, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const std::string n = NameOf(name);
        if (n.empty()) return E_INVALIDARG;
        // The registration that holds the name answers, else the first of this process.
        IUnknown* found = nullptr;
        for (const auto& [c, r] : Table())
            if (r.name == n && (r.ownsFile || !found)) found = r.object;
        const pid_t holder = Holder(EntryOf(n), n);
        if (holder && holder != os::detail::SelfPid() && Alive(holder)) return remote::Connect(uint32_t(holder), n, out);
        if (!found) return MK_E_UNAVAILABLE;
        found->AddRef();
        *out = found;
        return S_OK;
    }
};

RunningObjectTable g_table;

std::u16string ClassItem(const Guid& clsid) {
    OLECHAR* s = nullptr;
    std::u16string out;
    if (com::SUCCEEDED(StringFromCLSID(clsid, &s))) {
        out = Text(s);
        CoTaskMemFree(s);
    }
    return out;
}

} // namespace

namespace remote {
IUnknown* Held(const std::string& name) {
    for (const auto& [c, r] : Table())
        if (r.name == name && r.ownsFile) {
            r.object->AddRef();
            return r.object;
        }
    return nullptr;
}
} // namespace remote

HRESULT CreateItemMoniker(const OLECHAR* delimiter, const OLECHAR* item, IMoniker** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ItemMoniker(Text(delimiter) + Text(item));
    return *out ? S_OK : com::E_OUTOFMEMORY;
}

HRESULT GetRunningObjectTable(uint32_t, IRunningObjectTable** out) {
    if (!out) return E_POINTER;
    *out = &g_table;
    return S_OK;
}

HRESULT RegisterActiveObject(IUnknown* object, const Guid& clsid, uint32_t flags, uint32_t* cookie) {
    const std::u16string item = ClassItem(clsid);
    com::Ptr<IMoniker> m;
    if (HRESULT hr = CreateItemMoniker(u"!", reinterpret_cast<const OLECHAR*>(item.c_str()), m.put()); com::FAILED(hr))
        return hr;
    return g_table.Register(flags, object, m.get(), cookie);
}

HRESULT RevokeActiveObject(uint32_t cookie, void*) { return g_table.Revoke(cookie); }

HRESULT GetActiveObject(const Guid& clsid, void*, IUnknown** out) {
    const std::u16string item = ClassItem(clsid);
    com::Ptr<IMoniker> m;
    if (HRESULT hr = CreateItemMoniker(u"!", reinterpret_cast<const OLECHAR*>(item.c_str()), m.put()); com::FAILED(hr))
        return hr;
    return g_table.GetObject(m.get(), out);
}

void ResetRunningObjects() {
    while (!Table().empty()) g_table.Revoke(Table().begin()->first);
}

} // namespace os::ole
