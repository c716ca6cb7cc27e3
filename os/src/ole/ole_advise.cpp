// The advise holders and external locks of the OLE layer.
#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "ole_remote.h"
#include "os/ole.h"

namespace os::ole {
using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_OUTOFMEMORY;
using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;

namespace {

// Keeps lists of advise sinks and calls them on rename, save, close or data change, and also
// tracks class registrations and external locks. Both holders share Holder for reference counting
// and Connections for the list, and add only their own notifications; EnumAdvise hands out a
// StatEnum over a copy of that list. Class cookies and lock counts live in function-local maps
// shared by the whole process. Sinks and locked objects may call back in when called or released,
// so entries are taken out of their list or map before the matching Release.
class StatEnum final : public com::SingleInterface<StatEnum, IEnumSTATDATA, IID_IEnumSTATDATA> {
public:
    // The list is taken by value and each sink gets a reference of its own, so later Advise and
    // Unadvise calls neither show in the enumeration nor leave it with a dead sink.
    explicit StatEnum(std::vector<STATDATA> items, size_t at = 0) : items_(std::move(items)), at_(at) {
        for (STATDATA& s : items_)
            if (s.sink) s.sink->AddRef();
    }
    HRESULT Next(uint32_t count, STATDATA* out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        uint32_t n = 0;
        while (n < count && at_ < items_.size()) {
            out[n] = items_[at_++];
            // The caller gets its own reference for each entry and has to release it.
            if (out[n].sink) out[n].sink->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        // With three items, Next(2) gives two and S_OK; a second Next(2) gives one and S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override {
        // at_ never passes the size, so the subtraction cannot wrap. With five items and at_ at 3,
        // Skip(2) reaches the end with S_OK; Skip(3) stops there too, but with S_FALSE.
        if (items_.size() - at_ < count) {
            at_ = items_.size();
            return S_FALSE;
        }
        at_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATDATA** out) override {
        if (!out) return E_POINTER;
        *out = new StatEnum(items_, at_);
        return S_OK;
    }

private:
    ~StatEnum() {
        for (STATDATA& s : items_)
            if (s.sink) s.sink->Release();
    }
    friend SingleInterface;  // its last Release deletes it
    std::vector<STATDATA> items_;
    size_t at_;
};

// The connections of a holder; a round calls each connection present when it starts and
// still present when its turn comes.
struct Connections {
    // Each entry owns one reference to its sink, taken in Add and given back in Remove or the
    // destructor.
    std::vector<STATDATA> list;
    // Starts at 1 because the Advise methods use 0 for no connection; a removed number is not
    // handed out again at once.
    uint32_t next = 1;

    uint32_t Add(IAdviseSink* sink, const FORMATETC* format, uint32_t advf) {
        STATDATA s;
        if (format) s.format = *format;
        s.advf = advf;
        s.sink = sink;
        s.connection = next++;
        sink->AddRef();
        list.push_back(s);
        return s.connection;
    }
    bool Remove(uint32_t connection) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->connection == connection) {
                // The sink is copied out first, as erasing makes the iterator invalid and the
                // Release may re-enter this holder.
                IAdviseSink* sink = it->sink;
                list.erase(it);
                sink->Release();
                return true;
            }
        return false;
    }
    template <class F>
    void Round(F call) {
        // Numbers are kept rather than iterators, since a sink may change the list during its
        // call. If 1, 2 and 3 are present and sink 1 removes 2 and adds 4, the round goes on to 3
        // and calls neither 2 nor 4.
        std::vector<uint32_t> ids;
        for (const STATDATA& s : list) ids.push_back(s.connection);
        for (uint32_t id : ids) {
            auto it = std::find_if(list.begin(), list.end(), [&](const STATDATA& s) { return s.connection == id; });
            if (it == list.end()) continue;
            // The copy and the extra reference keep the entry usable even if the sink unadvises
            // itself while it is being called.
            STATDATA s = *it;
            s.sink->AddRef();
            call(s);
            s.sink->Release();
        }
    }
    ~Connections() {
        for (STATDATA& s : list) s.sink->Release();
    }
};

template <class I>
class Holder : public I {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == com::IID_IUnknown) && !(iid == Iid())) return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT Unadvise(uint32_t connection) override {
        return connections_.Remove(connection) ? S_OK : OLE_E_NOCONNECTION;
    }
    HRESULT EnumAdvise(IEnumSTATDATA** out) override {
        if (!out) return E_POINTER;
        *out = new StatEnum(connections_.list);
        return S_OK;
    }

protected:
    virtual ~Holder() = default;
    // Specialised below for each interface; a holder for another interface needs its own
    // specialisation.
    static const IID& Iid();
    // The first reference belongs to the creator, so the Create functions return the object
    // without another AddRef.
    uint32_t refs_ = 1;
    Connections connections_;
};

template <>
const IID& Holder<IOleAdviseHolder>::Iid() { return IID_IOleAdviseHolder; }
template <>
const IID& Holder<IDataAdviseHolder>::Iid() { return IID_IDataAdviseHolder; }

class OleHolder final : public Holder<IOleAdviseHolder> {
public:
    HRESULT Advise(IAdviseSink* sink, uint32_t* connection) override {
        if (!connection) return E_POINTER;
        *connection = 0;
        if (!sink) return E_INVALIDARG;
        *connection = connections_.Add(sink, nullptr, 0);
        return S_OK;
    }
    HRESULT SendOnRename(IMoniker* moniker) override {
        connections_.Round([&](const STATDATA& s) { s.sink->OnRename(moniker); });
        return S_OK;
    }
    HRESULT SendOnSave() override {
        connections_.Round([](const STATDATA& s) { s.sink->OnSave(); });
        return S_OK;
    }
    HRESULT SendOnClose() override {
        connections_.Round([](const STATDATA& s) { s.sink->OnClose(); });
        return S_OK;
    }
};

class DataHolder final : public Holder<IDataAdviseHolder> {
public:
    HRESULT Advise(IDataObject* data, const FORMATETC* format, uint32_t advf, IAdviseSink* sink,
                   uint32_t* connection) override {
        if (!connection) return E_POINTER;
        *connection = 0;
        if (!sink || !format) return E_INVALIDARG;
        *connection = connections_.Add(sink, format, advf);
        // Priming sends the current data at once, before Advise returns. Together with
        // ADVF_ONLYONCE that was the single notification, so the connection is already gone when
        // the caller gets its number, and Unadvise on it gives OLE_E_NOCONNECTION.
        if ((advf & ADVF_PRIMEFIRST) && data) {
            Send(data, connections_.list.back());
            if (advf & ADVF_ONLYONCE) connections_.Remove(*connection);
        }
        return S_OK;
    }
    HRESULT SendOnDataChange(IDataObject* data, uint32_t, uint32_t) override {
        std::vector<uint32_t> once;
        connections_.Round([&](const STATDATA& s) {
            Send(data, s);
            if (s.advf & ADVF_ONLYONCE) once.push_back(s.connection);
        });
        // Removal waits until the round is over; a connection its sink has already removed is
        // simply not found.
        for (uint32_t id : once) connections_.Remove(id);
        return S_OK;
    }

private:
    // With ADVF_NODATA or no data object the sink gets an empty medium. The medium is released
    // right after the call, so a sink must copy what it wants to keep.
    static void Send(IDataObject* data, const STATDATA& s) {
        STGMEDIUM m;
        if (!(s.advf & ADVF_NODATA) && data) {
            FORMATETC f = s.format;
            // A failed GetData may leave the medium half filled, and releasing that would act on
            // stray values.
            if (com::FAILED(data->GetData(&f, &m))) m = STGMEDIUM{};
        }
        s.sink->OnDataChange(&s.format, &m);
        ReleaseStgMedium(&m);
    }
};

// Maps each object to the number of references held on it by external locks.
std::map<IUnknown*, int>& Locks() {
    static std::map<IUnknown*, int> locks;
    return locks;
}

} // namespace

HRESULT CreateOleAdviseHolder(IOleAdviseHolder** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) OleHolder;
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) DataHolder;
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {
std::map<uint32_t, Guid>& Cookies() {
    static std::map<uint32_t, Guid> cookies;
    return cookies;
}
} // namespace

HRESULT CoRegisterClassObject(const Guid& clsid, IUnknown* factory, uint32_t context, uint32_t, uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!factory) return E_INVALIDARG;
    com::Ptr<com::IClassFactory> f;
    // An object without IClassFactory is turned away before anything is registered.
    if (com::FAILED(factory->QueryInterface(com::IID_IClassFactory, f.put_void()))) return E_INVALIDARG;
    const HRESULT hr = com::RegisterClassObject(clsid, nullptr, f.get());
    if (com::FAILED(hr)) return hr;
    static uint32_t next = 1;
    *cookie = next++;
    Cookies()[*cookie] = clsid;
    // Only a class registered for local servers is announced to other processes.
    if (context & CLSCTX_LOCAL_SERVER) remote::Publish(clsid);
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
    auto it = Cookies().find(cookie);
    if (it == Cookies().end()) return E_INVALIDARG;
    // Copied because the erase destroys the entry it comes from. Unpublish does nothing for a
    // class that was never published.
    const Guid clsid = it->second;
    Cookies().erase(it);
    remote::Unpublish(clsid);
    return com::RevokeClassObject(clsid);
}

HRESULT CoLockObjectExternal(IUnknown* object, bool lock, bool) {
    if (!object) return E_INVALIDARG;
    auto& locks = Locks();
    if (lock) {
        object->AddRef();
        ++locks[object];
        return S_OK;
    }
    auto it = locks.find(object);
    // Unlocking an object that has no lock succeeds without a Release, so it cannot take away a
    // reference someone else holds.
    if (it == locks.end()) return S_OK;
    if (--it->second == 0) locks.erase(it);
    object->Release();
    return S_OK;
}

HRESULT CoDisconnectObject(IUnknown* object, uint32_t) {
    if (!object) return E_INVALIDARG;
    auto& locks = Locks();
    auto it = locks.find(object);
    if (it == locks.end()) return S_OK;
    // Drops all the locks at once: an object locked three times gets three Releases. The count is
    // saved because the entry goes first.
    int n = it->second;
    locks.erase(it);
    while (n-- > 0) object->Release();
    return S_OK;
}

int ExternalLockCount(IUnknown* object) {
    // Looks up with find, since indexing would add an entry for every object asked about.
    auto it = Locks().find(object);
    return it == Locks().end() ? 0 : it->second;
}

} // namespace os::ole
