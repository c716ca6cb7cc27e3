// Connection points, safety options, persisted properties and pictures.
#include <cstring>

#include "os/activex.h"
#include "os/bitmap.h"

namespace os::activex {

// ---- connection points ----
ConnectionPoint::~ConnectionPoint() {
    for (Sink& s : sinks_)
        if (s.sink) s.sink->Release();
}

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* out) {
    if (!out) return E_POINTER;
    *out = events_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
    AssertThread();
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IDispatch* d = nullptr;
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&d))) || !d)
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d)
            return CONNECT_E_CANNOTCONNECT;
    if (nextCookie_ == 0) { d->Release(); return CONNECT_E_CANNOTCONNECT; }
    *cookie = nextCookie_++;
    sinks_.push_back({*cookie, d});
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
    AssertThread();
    for (size_t i = 0; i < sinks_.size(); ++i)
        if (sinks_[i].cookie == cookie && sinks_[i].sink) {
            IDispatch* d = std::exchange(sinks_[i].sink, nullptr);
            if (!firing_) sinks_.erase(sinks_.begin() + long(i));
            d->Release(); // a sink being called is held by the round until it returns
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

size_t ConnectionPoint::SinkCount() const {
    size_t n = 0;
    for (const Sink& s : sinks_) n += s.sink != nullptr;
    return n;
}

void ConnectionPoint::Fire(DISPID dispid, std::vector<Variant> args) {
    AssertThread();
    std::vector<Variant> rev(std::make_move_iterator(args.rbegin()), std::make_move_iterator(args.rend()));
    // Keep the owner (and so this point) alive whatever the sinks do.
    Ptr<IUnknown> keep(owner_);
    ++firing_;
    size_t n = sinks_.size(); // sinks advised during the round wait for the next one
    for (size_t i = 0; i < n && i < sinks_.size(); ++i) {
        if (!sinks_[i].sink) continue;
        Ptr<IDispatch> sink(sinks_[i].sink);
        // Each sink gets its own copy: one may change what it is given.
        std::vector<Variant> copy(rev);
        DispParams p{copy.data(), nullptr, uint32_t(copy.size()), 0};
        Variant result;
        sink->Invoke(dispid, GUID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr);
    }
    if (--firing_ == 0)
        std::erase_if(sinks_, [](const Sink& s) { return s.sink == nullptr; });
}

// ---- safety ----
HRESULT ObjectSafety::GetInterfaceSafetyOptions(const IID&, uint32_t* supported, uint32_t* enabled) {
    if (!supported || !enabled) return E_POINTER;
    *supported = options_;
    *enabled = options_;
    return S_OK;
}
HRESULT ObjectSafety::SetInterfaceSafetyOptions(const IID&, uint32_t, uint32_t) { return S_OK; }

// ---- property bag ----
namespace {

bool Storable(VARTYPE vt) {
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_BOOL: case VT_BSTR: case VT_UI1: return true;
    default: return false;
    }
}

void Put16(std::vector<uint8_t>& o, uint16_t v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& o, uint32_t v) { for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i))); }
void Put64(std::vector<uint8_t>& o, uint64_t v) { for (int i = 0; i < 8; ++i) o.push_back(uint8_t(v >> (8 * i))); }

class Reader {
public:
    Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool Bytes(size_t k, const uint8_t** out) {
        if (k > n_ - at_) return false;
        *out = d_ + at_;
        at_ += k;
        return true;
    }
    bool U16(uint16_t* v) { const uint8_t* p; if (!Bytes(2, &p)) return false; *v = uint16_t(p[0] | p[1] << 8); return true; }
    bool U32(uint32_t* v) {
        const uint8_t* p;
        if (!Bytes(4, &p)) return false;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool U64(uint64_t* v) {
        uint32_t lo, hi;
        if (!U32(&lo) || !U32(&hi)) return false;
        *v = uint64_t(hi) << 32 | lo;
        return true;
    }
    bool AtEnd() const { return at_ == n_; }

private:
    const uint8_t* d_;
    size_t n_, at_ = 0;
};

} // namespace

HRESULT PropertyBag::Write(const std::string& name, const Variant& value) {
    if (name.empty() || name.size() > kMaxName) return E_INVALIDARG;
    if (!Storable(value.vt)) return DISP_E_BADVARTYPE;
    if (value.vt == VT_BSTR && SysStringLen(value.bstrVal) > kMaxText) return E_INVALIDARG;
    if (values_.size() >= kMaxCount && !values_.count(name)) return E_OUTOFMEMORY;
    values_[name] = value;
    return S_OK;
}

HRESULT PropertyBag::Read(const std::string& name, VARTYPE vt, Variant* out) const {
    if (!out) return E_POINTER;
    auto it = values_.find(name);
    if (it == values_.end()) return E_INVALIDARG;
    return VariantChangeType(out, &it->second, 0, vt);
}

std::vector<uint8_t> PropertyBag::Save() const {
    std::vector<uint8_t> o = {'V', 'X', 'P', 'B'};
    Put16(o, kVersion);
    Put32(o, uint32_t(values_.size()));
    for (auto& [name, v] : values_) {
        Put16(o, uint16_t(name.size()));
        o.insert(o.end(), name.begin(), name.end());
        Put16(o, v.vt);
        switch (v.vt) {
        case VT_I2: case VT_BOOL: Put16(o, uint16_t(v.iVal)); break;
        case VT_I4: Put32(o, uint32_t(v.lVal)); break;
        case VT_R4: { uint32_t b; memcpy(&b, &v.fltVal, 4); Put32(o, b); break; }
        case VT_R8: { uint64_t b; memcpy(&b, &v.dblVal, 8); Put64(o, b); break; }
        case VT_UI1: o.push_back(v.bVal); break;
        case VT_BSTR: {
            std::string t = BstrToUtf8(v.bstrVal);
            Put32(o, v.bstrVal ? uint32_t(t.size()) : 0xFFFFFFFFu);
            o.insert(o.end(), t.begin(), t.end());
            break;
        }
        }
    }
    return o;
}

HRESULT PropertyBag::Load(const uint8_t* data, size_t size) {
    if (!data && size) return E_INVALIDARG;
    Reader r(data, size);
    const uint8_t* magic;
    uint16_t version;
    uint32_t count;
    if (!r.Bytes(4, &magic) || memcmp(magic, "VXPB", 4) || !r.U16(&version)) return E_FAIL;
    if (version != kVersion) return E_UNEXPECTED;
    if (!r.U32(&count) || count > kMaxCount) return E_FAIL;
    std::map<std::string, Variant> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameLen, vt;
        const uint8_t* name;
        if (!r.U16(&nameLen) || nameLen == 0 || nameLen > kMaxName || !r.Bytes(nameLen, &name) || !r.U16(&vt))
            return E_FAIL;
        Variant v;
        uint16_t u16;
        uint32_t u32;
        uint64_t u64;
        switch (vt) {
        case VT_I2:
        case VT_BOOL:
            if (!r.U16(&u16)) return E_FAIL;
            v.vt = vt;
            v.iVal = int16_t(u16);
            if (vt == VT_BOOL && v.iVal != 0 && v.iVal != VARIANT_TRUE) return E_FAIL;
            break;
        case VT_I4: if (!r.U32(&u32)) return E_FAIL; v = Variant::I4(int32_t(u32)); break;
        case VT_R4: { if (!r.U32(&u32)) return E_FAIL; float f; memcpy(&f, &u32, 4); v = Variant::R4(f); break; }
        case VT_R8: { if (!r.U64(&u64)) return E_FAIL; double d; memcpy(&d, &u64, 8); v = Variant::R8(d); break; }
        case VT_UI1: { const uint8_t* b; if (!r.Bytes(1, &b)) return E_FAIL; v = Variant::UI1(*b); break; }
        case VT_BSTR: {
            if (!r.U32(&u32)) return E_FAIL;
            if (u32 == 0xFFFFFFFFu) { v = Variant::OwnBstr(nullptr); break; }
            const uint8_t* t;
            if (u32 > kMaxText || !r.Bytes(u32, &t)) return E_FAIL;
            v = Variant::Str(std::string_view(reinterpret_cast<const char*>(t), u32));
            break;
        }
        default: return E_FAIL;
        }
        std::string key(reinterpret_cast<const char*>(name), nameLen);
        if (loaded.count(key)) return E_FAIL;
        loaded.emplace(std::move(key), std::move(v));
    }
    if (!r.AtEnd()) return E_FAIL;
    values_ = std::move(loaded);
    return S_OK;
}

// ---- pictures ----
namespace {

class Picture final : public Object, public IPicture, public IDispatch {
public:
    Picture(IUnknown* outer, uint32_t bitmap, uint32_t palette, bool own)
        : Object(outer), bitmap_(bitmap), palette_(palette), own_(own) {}
    ~Picture() override {
        if (own_ && bitmap_) os::bitmap::DeleteObject(bitmap_);
    }
    OS_COM_FORWARD_UNKNOWN
    HRESULT get_Handle(uint32_t* out) override { if (!out) return E_POINTER; *out = bitmap_; return S_OK; }
    HRESULT get_hPal(uint32_t* out) override { if (!out) return E_POINTER; *out = palette_; return S_OK; }
    HRESULT get_Type(int16_t* out) override {
        if (!out) return E_POINTER;
        *out = bitmap_ ? PICTYPE_BITMAP : PICTYPE_NONE;
        return S_OK;
    }
    HRESULT get_Width(int32_t* out) override { return Size(true, out); }
    HRESULT get_Height(int32_t* out) override { return Size(false, out); }

    HRESULT GetTypeInfoCount(uint32_t* n) override { if (!n) return E_POINTER; *n = 0; return S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override { if (out) *out = nullptr; return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, const IID&, LCID, uint16_t flags, DispParams* p, Variant* result, ExcepInfo*,
                   uint32_t*) override {
        if (!(flags & DISPATCH_PROPERTYGET) || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
            return DISP_E_MEMBERNOTFOUND;
        if (p && p->cArgs) return DISP_E_BADPARAMCOUNT;
        Variant v;
        uint32_t u = 0;
        int16_t t = 0;
        int32_t s = 0;
        HRESULT hr;
        switch (id) {
        case 0: hr = get_Handle(&u); v = Variant::I4(int32_t(u)); break;
        case 2: hr = get_hPal(&u); v = Variant::I4(int32_t(u)); break;
        case 3: hr = get_Type(&t); v = Variant::I2(t); break;
        case 4: hr = get_Width(&s); v = Variant::I4(s); break;
        case 5: hr = get_Height(&s); v = Variant::I4(s); break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        if (SUCCEEDED(hr) && result) *result = std::move(v);
        return hr;
    }

private:
    HRESULT Size(bool width, int32_t* out) {
        if (!out) return E_POINTER;
        *out = 0;
        os::bitmap::BitmapObject b;
        if (bitmap_ && !os::bitmap::GetObject(bitmap_, &b)) return E_FAIL;
        int64_t px = bitmap_ ? (width ? b.width : b.height) : 0;
        *out = int32_t((px * 2540 + 48) / 96); // HIMETRIC at 96 pixels an inch
        return S_OK;
    }
    void* Lookup(const IID& iid) override {
        if (iid == IID_IPicture) return static_cast<IPicture*>(this);
        if (iid == IID_IPictureDisp || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
        return nullptr;
    }
    uint32_t bitmap_, palette_;
    bool own_;
};

} // namespace

HRESULT CreatePicture(uint32_t bitmap, uint32_t palette, bool own, const IID& iid, void** out) {
    AssertThread();
    return CreateObject<Picture>(nullptr, iid, out, bitmap, palette, own);
}

} // namespace os::activex
