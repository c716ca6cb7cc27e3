// The dispatch channel: GetIDsOfNames and Invoke on an object of the running object table
// held by another process of the user. The holder serves calls from its socket loop (no
// thread of its own); the caller waits for the answer serving what arrives meanwhile.
// os::ipc drops every packet whose kernel credentials name another user.
#include "ole_remote.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <new>

#include "ipc_channel.h"
#include "os/ole_wire.h"
#include "os/ipc.h"
#include "os/ole.h"

namespace os::ole::remote {
namespace {

using namespace com;

constexpr uint32_t kTimeoutMs = 120000;
// RPC_E_DISCONNECTED: the holder went away or did not answer.
constexpr HRESULT kDisconnected = Hr(0x80010108);

struct State {
    pid_t pid = 0;
    uint32_t serial = 0;
    std::map<uint32_t, wire::Message> replies;
} g;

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
    Ptr<IUnknown> object = Ptr<IUnknown>::Attach(Held(in.object));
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
    ServeCall(fd, m);
}

bool Ready() {
    if (g.pid != getpid()) {
        g.replies.clear();
        g.pid = getpid();
    }
    if (!ipc::Start()) return false;
    ipc::channel::SetHandler(wire::kMagic, OnPacket, nullptr);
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
        ipc::Service(int(std::min<uint64_t>(deadline - now, 100)));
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

class Proxy final : public IDispatch {
public:
    Proxy(uint32_t pid, std::string name, const IID& iid) : pid_(pid), name_(std::move(name)), iid_(iid) {}
    // IUnknown and IDispatch answer here; another interface of the object is a proxy of its
    // own whose calls go to that interface's dispatch, once the holder says it has it.
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        wire::Message q, a;
        q.kind = wire::kNames;
        q.object = name_;
        q.iid = iid;
        if (!Exchange(pid_, q, &a)) return kDisconnected;
        if (FAILED(a.hr)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(new (std::nothrow) Proxy(pid_, name_, iid));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (!left) delete this;
        return left;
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
    ~Proxy() = default;
    uint32_t refs_ = 1;
    uint32_t pid_;
    std::string name_;
    IID iid_;
};

} // namespace

void Serve() { Ready(); }

HRESULT Connect(uint32_t pid, const std::string& name, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready() || ipc::channel::ConnectToProcess(pid) < 0) return MK_E_UNAVAILABLE;
    *out = new (std::nothrow) Proxy(pid, name, GUID_NULL);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace os::ole::remote
