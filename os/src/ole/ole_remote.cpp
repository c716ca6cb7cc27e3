// The dispatch channel: GetIDsOfNames and Invoke on an object of the running object table
// held by another process of the user. The holder serves calls from its socket loop (no
// thread of its own); the caller waits for the answer serving what arrives meanwhile.
// os::ipc drops every packet whose kernel credentials name another user.
#include "ole_remote.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <ctime>
#include <map>
#include <new>

#include "ipc_channel.h"
#include "os/never_destroyed.h"
#include "os/ole_wire.h"
#include "os/ipc.h"
#include "os/ole.h"
#include "self_pid.h"

namespace os::ole::remote {
namespace {

using namespace com;

constexpr uint32_t kTimeoutMs = 120000;
// RPC_E_DISCONNECTED: the holder went away or did not answer.
constexpr HRESULT kDisconnected = Hr(0x80010108);

// An instance made for a peer: the reference is the peer's, let go when its channel closes.
struct PeerObject {
    int fd;
    IUnknown* object;
};

// An instance of a shared class this process let go of, its release still waiting to be sent.
struct LetGo {
    uint32_t pid;
    Guid clsid;
    std::vector<IID> has;   // the interfaces the holder said the instance has
    std::string name;
    std::vector<uint8_t> release;
};
// Enough for the few servers a process talks to; an entry dropped only means its release goes.
constexpr size_t kLetGoMax = 8;

struct State {
    pid_t pid = 0;
    uint32_t serial = 0;
    std::map<uint32_t, wire::Message> replies;
    std::map<uint32_t, PeerObject> peers;
    uint32_t nextPeer = 1;
    std::vector<std::pair<IID, DISPID>> blockInterfaces;
    std::vector<Guid> sharedClasses;
    std::vector<LetGo> letGo;
};
os::BuiltAtLoad<State> gStore{};
State& g = gStore.value();

bool SharedClass(const Guid& clsid) {
    return std::find(g.sharedClasses.begin(), g.sharedClasses.end(), clsid) != g.sharedClasses.end();
}

uint64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

void Answer(int fd, wire::Message& reply) {
    std::vector<uint8_t> bytes = wire::Encode(reply);
    if (bytes.empty() || bytes.size() > ipc::kPacketMax) {
        // What the call gave back cannot travel: the caller hears that much.
        wire::Message bare;
        bare.kind = wire::kReply;
        bare.serial = reply.serial;
        bare.hr = DISP_E_TYPEMISMATCH;
        bytes = wire::Encode(bare);
    }
    ipc::channel::Send(fd, bytes);
}

constexpr const char* kPeerPrefix = "obj:";
// Instances one peer may hold at once: a peer asking for more is refused, not served.
constexpr size_t kPeerObjectsMax = 4096;

// The instance made for this very peer under the name, or none.
std::map<uint32_t, PeerObject>::iterator PeerEntry(int fd, const std::string& name) {
    if (name.rfind(kPeerPrefix, 0) != 0) return g.peers.end();
    auto it = g.peers.find(uint32_t(strtoul(name.c_str() + strlen(kPeerPrefix), nullptr, 10)));
    return it != g.peers.end() && it->second.fd == fd ? it : g.peers.end();
}

// The object a request names: an instance made for this very peer, or one of the table.
IUnknown* Lookup(int fd, const std::string& name) {
    if (name.rfind(kPeerPrefix, 0) != 0) return Held(name);
    auto it = PeerEntry(fd, name);
    if (it == g.peers.end()) return nullptr;
    it->second.object->AddRef();
    return it->second.object;
}

void ServeCreate(int fd, wire::Message& in) {
    wire::Message out;
    out.kind = wire::kReply;
    out.serial = in.serial;
    IUnknown* made = nullptr;
    Ptr<IClassFactory> factory;
    size_t held = 0;
    for (const auto& [id, p] : g.peers) held += p.fd == fd;
    // Only classes published for other processes are made for them.
    if (!Published(in.iid)) out.hr = REGDB_E_CLASSNOTREG;
    else if (held >= kPeerObjectsMax) out.hr = E_OUTOFMEMORY;
    else if (SUCCEEDED(out.hr = CoGetClassObject(in.iid, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.put_void())))
        out.hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made));
    if (SUCCEEDED(out.hr) && !made) out.hr = E_FAIL;
    if (FAILED(out.hr)) return Answer(fd, out);
    // Each wanted interface's answer rides on the create; an instance with none of them is
    // of no use to the peer and is not kept.
    std::vector<DISPID> answers;
    bool any = in.wants.empty();
    for (const IID& iid : in.wants) {
        IUnknown* i = nullptr;
        const HRESULT hr = made->QueryInterface(iid, reinterpret_cast<void**>(&i));
        if (SUCCEEDED(hr) && i) i->Release();
        answers.push_back(DISPID(SUCCEEDED(hr) && i ? S_OK : E_NOINTERFACE));
        any = any || answers.back() == S_OK;
    }
    if (!any) {
        made->Release();
        out.hr = E_NOINTERFACE;
        return Answer(fd, out);
    }
    const uint32_t id = g.nextPeer++;
    g.peers[id] = PeerObject{fd, made};
    out.ids.push_back(DISPID(id));
    out.ids.insert(out.ids.end(), answers.begin(), answers.end());
    Answer(fd, out);
}

void ReleasePeer(int fd, const std::string& name) {
    auto it = PeerEntry(fd, name);
    if (it == g.peers.end()) return;
    IUnknown* object = it->second.object;
    g.peers.erase(it);
    object->Release();
}

// A peer gone: every reference held for it goes too.
void OnClosed(int fd) {
    for (auto it = g.peers.begin(); it != g.peers.end();) {
        if (it->second.fd != fd) {
            ++it;
            continue;
        }
        IUnknown* object = it->second.object;
        it = g.peers.erase(it);
        object->Release();
    }
}

// Storage for a by-reference argument of the declared type, and the variant pointing at it.
struct RefCell {
    VARTYPE base = VT_EMPTY;
    int64_t raw = 0;   // the scalar, string or array pointer
    Variant variant;   // for VT_VARIANT
};

void ServeCall(int fd, wire::Message& in) {
    wire::Message out;
    out.kind = wire::kReply;
    out.serial = in.serial;
    Ptr<IUnknown> object = Ptr<IUnknown>::Attach(Lookup(fd, in.object));
    Ptr<IDispatch> d;
    // The interface asked for is a dual one: its pointer is its IDispatch.
    const IID& iid = in.iid == GUID_NULL ? IID_IDispatch : in.iid;
    if (!object || FAILED(object->QueryInterface(iid, d.put_void()))) {
        out.hr = object ? E_NOINTERFACE : MK_E_UNAVAILABLE;
        Answer(fd, out);
        return;
    }
    if (in.kind == wire::kNames) {
        std::vector<const OLECHAR*> names;
        for (const auto& n : in.names) names.push_back(n.c_str());
        out.ids.assign(names.size(), DISPID_UNKNOWN);
        // No names: the caller only asks whether the object has the interface.
        out.hr = names.empty() ? S_OK : d->GetIDsOfNames(GUID_NULL, names.data(), uint32_t(names.size()), 0, out.ids.data());
        Answer(fd, out);
        return;
    }
    // By-reference arguments get storage here and travel back after the call.
    const size_t n = in.args.size();
    std::vector<RefCell> cells(n);
    std::vector<Variant> args(n);
    for (size_t i = 0; i < n; ++i) {
        const VARTYPE declared = in.argTypes[i];
        if (!(declared & VT_BYREF)) {
            args[i] = std::move(in.args[i]);
            continue;
        }
        RefCell& c = cells[i];
        c.base = VARTYPE(declared & ~VT_BYREF);
        Variant& v = in.args[i];
        if (c.base == VT_VARIANT) {
            c.variant = std::move(v);
            args[i] = Variant::Ref(VT_VARIANT, &c.variant);
            continue;
        }
        // The value's own bits move into the cell: a string or array is owned by it now.
        c.raw = v.raw;
        v.vt = VT_EMPTY, v.raw = 0;
        args[i] = Variant::Ref(c.base, &c.raw);
    }
    DispParams params;
    params.rgvarg = args.data();
    params.cArgs = uint32_t(n);
    params.rgdispidNamedArgs = in.named.data();
    params.cNamedArgs = uint32_t(in.named.size());
    ExcepInfo excep;
    out.hr = d->Invoke(in.dispid, GUID_NULL, 0, in.flags, &params, &out.result, &excep, &out.argErr);
    out.outs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        RefCell& c = cells[i];
        if (c.base == VT_EMPTY) continue;
        if (c.base == VT_VARIANT) {
            out.outs[i] = std::move(c.variant);
        } else {
            out.outs[i].vt = c.base;
            out.outs[i].raw = c.raw;
            c.raw = 0;
        }
    }
    out.excepCode = excep.wCode;
    out.excepScode = excep.scode;
    auto text = [](BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); };
    out.excepSource = text(excep.bstrSource);
    out.excepDescription = text(excep.bstrDescription);
    out.excepHelpFile = text(excep.bstrHelpFile);
    out.excepHelpContext = excep.dwHelpContext;
    Answer(fd, out);
}

void OnPacket(int fd, const uint8_t* data, size_t size) {
    wire::Message m;
    if (!wire::Decode(data, size, &m)) return;
    if (m.kind == wire::kReply) {
        g.replies[m.serial] = std::move(m);
        return;
    }
    if (m.kind == wire::kCreate) return ServeCreate(fd, m);
    if (m.kind == wire::kRelease) return ReleasePeer(fd, m.object);
    ServeCall(fd, m);
}

bool Ready() {
    if (g.pid != os::detail::SelfPid()) {
        g.replies.clear();
        g.letGo.clear();   // the parent's
        g.pid = os::detail::SelfPid();
    }
    if (!ipc::Start()) return false;
    ipc::channel::SetHandler(wire::kMagic, OnPacket, OnClosed);
    return true;
}

bool Exchange(uint32_t pid, wire::Message& request, wire::Message* reply) {
    if (!Ready()) return false;
    const int fd = ipc::channel::ConnectToProcess(pid);
    if (fd < 0) return false;
    request.serial = ++g.serial;
    const std::vector<uint8_t> bytes = wire::Encode(request);
    if (bytes.empty() || bytes.size() > ipc::kPacketMax || !ipc::channel::Send(fd, bytes)) return false;
    const uint64_t deadline = NowMs() + kTimeoutMs;
    for (;;) {
        auto it = g.replies.find(request.serial);
        if (it != g.replies.end()) {
            *reply = std::move(it->second);
            g.replies.erase(it);
            return true;
        }
        const uint64_t now = NowMs();
        if (!ipc::channel::IsOpen(fd) || now >= deadline) return false;
        ipc::ServiceRound(int(std::min<uint64_t>(deadline - now, 100)));
    }
}

// Writes an answered value through the caller's reference.
void WriteBack(Variant& target, Variant& value) {
    const VARTYPE base = VARTYPE(target.vt & ~VT_BYREF);
    if (!(target.vt & VT_BYREF) || !target.byref) return;
    if (base == VT_VARIANT) {
        *target.pvarVal = std::move(value);
        return;
    }
    Variant converted;
    if (value.vt != base && FAILED(VariantChangeType(&converted, &value, 0, base))) return;
    Variant& v = value.vt == base ? value : converted;
    switch (base) {
    case VT_I2: *target.piVal = v.iVal; break;
    case VT_I4: *target.plVal = v.lVal; break;
    case VT_R4: *target.pfltVal = v.fltVal; break;
    case VT_R8: *target.pdblVal = v.dblVal; break;
    case VT_BOOL: *target.pboolVal = v.boolVal; break;
    case VT_UI1: *target.pbVal = v.bVal; break;
    case VT_BSTR:
        SysFreeString(*target.pbstrVal);
        *target.pbstrVal = v.bstrVal;
        v.vt = VT_EMPTY, v.raw = 0;
        break;
    case VT_ARRAY | VT_UI1:
        if (*target.pparray) SafeArrayDestroy(*target.pparray);
        *target.pparray = v.parray;
        v.vt = VT_EMPTY, v.raw = 0;
        break;
    default: break;
    }
}

// Answered by proxies alone, never asked of the holder.
constexpr IID kProxyIid{0x56585058, 0x0001, 0x0000, {0x56, 0x58, 0x50, 0x52, 0x4F, 0x58, 0x59, 0x31}};

const DISPID* BlockDispid(const IID& iid) {
    for (const auto& [i, d] : g.blockInterfaces)
        if (i == iid) return &d;
    return nullptr;
}

class Proxy final : public IDispatch {
public:
    // `parent`, when set, is the proxy whose reference keeps the object for this one; `owned`:
    // the holder keeps the object for this process until the last Release says so.
    Proxy(uint32_t pid, std::string name, const IID& iid, IDispatch* parent = nullptr, bool owned = false)
        : pid_(pid), name_(std::move(name)), iid_(iid), parent_(parent), owned_(owned) {
        if (parent_) parent_->AddRef();
    }
    // IUnknown and IDispatch answer here; another interface of the object is a proxy of its
    // own whose calls go to that interface's dispatch, once the holder says it has it.
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_ || iid == kProxyIid) return Known(iid, out);
        wire::Message q, a;
        q.kind = wire::kNames;
        q.object = name_;
        q.iid = iid;
        if (!Exchange(pid_, q, &a)) return kDisconnected;
        if (FAILED(a.hr)) return E_NOINTERFACE;
        return Known(iid, out);
    }
    // An interface the holder has said the object has, without asking again.
    HRESULT Known(const IID& iid, void** out) {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_ || iid == kProxyIid) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        auto* proxy = new (std::nothrow) Proxy(pid_, name_, iid, this);
        if (!proxy) return E_OUTOFMEMORY;
        // The block interface's calls go to that interface's dispatch.
        if (const DISPID* method = BlockDispid(iid)) {
            *out = static_cast<IBlockCall*>(NewBlockProxy(proxy, *method));
            proxy->Release();
        } else {
            *out = static_cast<IDispatch*>(proxy);
        }
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (!left) delete this;
        return left;
    }
    // The instance a class object made: its class and the interfaces its holder has said it has.
    void Made(const Guid& clsid, std::vector<IID> has) {
        class_ = clsid;
        has_ = std::move(has);
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
        if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids || count > wire::kMaxItems) return E_INVALIDARG;
        wire::Message q, a;
        q.kind = wire::kNames;
        q.object = name_;
        q.iid = iid_;
        for (uint32_t i = 0; i < count; ++i) {
            std::u16string s;
            for (size_t k = 0; names[i] && names[i][k] && k < 4096; ++k) s += names[i][k];
            q.names.push_back(std::move(s));
        }
        if (!Exchange(pid_, q, &a)) return kDisconnected;
        for (uint32_t i = 0; i < count; ++i) ids[i] = i < a.ids.size() ? a.ids[i] : DISPID_UNKNOWN;
        return a.hr;
    }
    HRESULT Invoke(DISPID id, const IID& riid, LCID, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* argErr) override {
        if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (params && params->cArgs > wire::kMaxItems) return E_INVALIDARG;
        wire::Message q, a;
        q.kind = wire::kInvoke;
        q.object = name_;
        q.iid = iid_;
        q.dispid = id;
        q.flags = flags;
        const uint32_t n = params ? params->cArgs : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const Variant& v = params->rgvarg[i];
            q.argTypes.push_back(v.vt);
            Variant copy;
            copy.vt = v.vt, copy.raw = v.raw;   // read through, not owned
            q.args.push_back(std::move(copy));
        }
        if (params && params->cNamedArgs)
            q.named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
        const bool sent = Exchange(pid_, q, &a);
        // The copies only pointed at the caller's values.
        for (auto& v : q.args) v.vt = VT_EMPTY, v.raw = 0;
        if (!sent) return kDisconnected;
        for (uint32_t i = 0; i < n && i < a.outs.size(); ++i)
            if (params->rgvarg[i].vt & VT_BYREF) WriteBack(params->rgvarg[i], a.outs[i]);
        if (result) *result = std::move(a.result);
        if (excep) {
            excep->Clear();
            excep->wCode = a.excepCode;
            excep->scode = a.excepScode;
            auto bstr = [](const std::u16string& s) {
                return s.empty() ? nullptr : SysAllocStringLen(s.data(), uint32_t(s.size()));
            };
            excep->bstrSource = bstr(a.excepSource);
            excep->bstrDescription = bstr(a.excepDescription);
            excep->bstrHelpFile = bstr(a.excepHelpFile);
            excep->dwHelpContext = a.excepHelpContext;
        }
        if (argErr) *argErr = a.argErr;
        return a.hr;
    }

private:
    ~Proxy() {
        if (parent_) parent_->Release();
        if (!owned_) return;
        // Told without waiting, with this process's next packet to the holder or before it
        // next waits: a client's command is a create, a call and this release, and the holder
        // then reads the release and the next create in one wake. A holder that has gone lets
        // the reference go with the channel.
        wire::Message m;
        m.kind = wire::kRelease;
        m.object = name_;
        const int fd = ipc::channel::ConnectToProcess(pid_);
        std::vector<uint8_t> bytes = wire::Encode(m);
        if (fd < 0 || !ipc::channel::SendLater(fd, bytes)) return;
        // Until it goes, a create of the same shared class may take the instance back.
        if (class_ == GUID_NULL || !SharedClass(class_)) return;
        if (g.letGo.size() >= kLetGoMax) g.letGo.erase(g.letGo.begin());
        g.letGo.push_back(LetGo{pid_, class_, std::move(has_), name_, std::move(bytes)});
    }
    static IBlockCall* NewBlockProxy(IDispatch* object, DISPID method);
    uint32_t refs_ = 1;
    uint32_t pid_;
    std::string name_;
    IID iid_;
    IDispatch* parent_;
    bool owned_;
    Guid class_ = GUID_NULL;
    std::vector<IID> has_;
};

// An instance of the shared class `clsid` of process `pid` this process let go of, with `iid`,
// whose release had not gone yet: taken back instead (its release unsent, the holder still
// holds it for this process), so a client letting go and making one again between two waits
// asks the holder nothing.
bool TakeBack(uint32_t pid, const Guid& clsid, const IID& iid, LetGo* out) {
    for (size_t i = g.letGo.size(); i-- > 0;) {
        LetGo& e = g.letGo[i];
        if (e.pid != pid || !(e.clsid == clsid)) continue;
        const bool has = iid == IID_IUnknown || iid == IID_IDispatch ||
                         std::find(e.has.begin(), e.has.end(), iid) != e.has.end();
        if (!has) continue;
        const int fd = ipc::channel::ConnectToProcess(pid);
        const bool waiting = fd >= 0 && ipc::channel::TakeBackLater(fd, e.release);
        if (waiting) *out = std::move(e);
        // Taken, or gone with a wait or the connection: no longer to be taken back either way.
        g.letGo.erase(g.letGo.begin() + long(i));
        if (waiting) return true;
    }
    return false;
}

// The block interface's shape over a proxy of the object: the method as Invoke of its
// dispatch id, the array travelling by reference.
class BlockProxy final : public IBlockCall {
public:
    BlockProxy(IDispatch* object, DISPID method) : object_(object), method_(method) { object_->AddRef(); }
    HRESULT QueryInterface(const IID& iid, void** out) override { return object_->QueryInterface(iid, out); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (!left) {
            object_->Release();
            delete this;
        }
        return left;
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override { return object_->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(uint32_t i, LCID l, ITypeInfo** out) override { return object_->GetTypeInfo(i, l, out); }
    HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, uint32_t count, LCID l, DISPID* ids) override {
        return object_->GetIDsOfNames(riid, names, count, l, ids);
    }
    HRESULT Invoke(DISPID id, const IID& riid, LCID l, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* argErr) override {
        return object_->Invoke(id, riid, l, flags, params, result, excep, argErr);
    }
    // No interface travels between processes.
    HRESULT get_Application(IDispatch** r) override {
        if (r) *r = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_Parent(IDispatch** r) override { return get_Application(r); }
    HRESULT CallServer(const Variant& v, int32_t* result) override {
        SafeArray* caller = v.vt == (VT_ARRAY | VT_UI1) ? v.parray
                            : v.vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && v.pparray ? *v.pparray : nullptr;
        if (!caller) return E_INVALIDARG;
        // The block travels as a copy; what comes back is written over the caller's bytes.
        Variant block;
        if (FAILED(SafeArrayCopy(caller, &block.parray)) || !block.parray) return E_OUTOFMEMORY;
        block.vt = VT_ARRAY | VT_UI1;
        int32_t answer = 0;
        Variant args[2] = {Variant::Ref(VT_I4, &answer), Variant::Ref(VT_VARIANT, &block)};
        DispParams params;
        params.rgvarg = args;
        params.cArgs = 2;
        const HRESULT hr = object_->Invoke(method_, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        std::span<uint8_t> back, into;
        if (block.vt == (VT_ARRAY | VT_UI1) && block.parray && block.parray->As(&back) && caller->As(&into))
            memcpy(into.data(), back.data(), std::min(back.size(), into.size()));
        if (result) *result = answer;
        return S_OK;
    }

private:
    ~BlockProxy() = default;
    uint32_t refs_ = 1;
    IDispatch* object_;
    DISPID method_;
};

IBlockCall* Proxy::NewBlockProxy(IDispatch* object, DISPID method) { return new (std::nothrow) BlockProxy(object, method); }

// A class object of another process: each instance it makes is held there for this process.
class ClassProxy final : public ClassFactory<ClassProxy> {
public:
    ClassProxy(uint32_t pid, std::string clsid, const IID& id) : pid_(pid), clsid_(std::move(clsid)), id_(id) {}
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        LetGo back;
        if (SharedClass(id_) && TakeBack(pid_, id_, iid, &back)) {
            auto* root = new (std::nothrow) Proxy(pid_, back.name, GUID_NULL, nullptr, true);
            if (!root) {
                // Let go after all, as it was about to be.
                const int fd = ipc::channel::ConnectToProcess(pid_);
                if (fd >= 0) ipc::channel::SendLater(fd, std::move(back.release));
                return E_OUTOFMEMORY;
            }
            root->Made(id_, std::move(back.has));
            const HRESULT hr = root->Known(iid, out);
            root->Release();
            return hr;
        }
        wire::Message q, a;
        q.kind = wire::kCreate;
        q.object = clsid_;
        q.iid = id_;
        // The interface asked for comes with the instance: one exchange, not two.
        const bool want = !(iid == IID_IUnknown);
        if (want) q.wants.push_back(iid);
        if (!Exchange(pid_, q, &a)) return kDisconnected;
        if (FAILED(a.hr)) return a.hr;
        if (a.ids.size() != 1 + q.wants.size()) return E_FAIL;
        auto* root = new (std::nothrow) Proxy(pid_, kPeerPrefix + std::to_string(uint32_t(a.ids[0])), GUID_NULL, nullptr, true);
        if (!root) return E_OUTOFMEMORY;
        if (want && FAILED(a.ids[1])) {
            root->Release();
            return E_NOINTERFACE;
        }
        root->Made(id_, want ? std::vector<IID>{iid} : std::vector<IID>{});
        const HRESULT hr = root->Known(iid, out);
        root->Release();
        return hr;
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    friend SingleInterface;
    ~ClassProxy() = default;
    uint32_t pid_;
    std::string clsid_;
    IID id_;
};

} // namespace

void Serve() { Ready(); }

int PeerReferences() { return int(g.peers.size()); }

HRESULT ConnectClass(uint32_t pid, const std::string& clsid, const Guid& id, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready() || ipc::channel::ConnectToProcess(pid) < 0) return CO_E_SERVER_EXEC_FAILURE;
    auto* f = new (std::nothrow) ClassProxy(pid, clsid, id);
    if (!f) return E_OUTOFMEMORY;
    const HRESULT hr = f->QueryInterface(iid, out);
    f->Release();
    return hr;
}

} // namespace os::ole::remote

namespace os::ole {

void RegisterBlockInterface(const IID& iid, com::DISPID dispid) {
    for (auto& [i, d] : remote::g.blockInterfaces)
        if (i == iid) {
            d = dispid;
            return;
        }
    remote::g.blockInterfaces.emplace_back(iid, dispid);
}

void RegisterSharedInstanceClass(const com::CLSID& clsid) {
    if (!remote::SharedClass(clsid)) remote::g.sharedClasses.push_back(clsid);
}

int RemoteReferenceCount() { return remote::PeerReferences(); }

bool IsProxy(IUnknown* object) {
    void* p = nullptr;
    if (!object || com::FAILED(object->QueryInterface(remote::kProxyIid, &p)) || !p) return false;
    static_cast<IUnknown*>(p)->Release();
    return true;
}

} // namespace os::ole

namespace os::ole::remote {

HRESULT Connect(uint32_t pid, const std::string& name, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready() || ipc::channel::ConnectToProcess(pid) < 0) return MK_E_UNAVAILABLE;
    *out = new (std::nothrow) Proxy(pid, name, GUID_NULL);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace os::ole::remote
