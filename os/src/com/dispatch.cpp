// Type libraries from generated tables, name lookup, argument unpacking and the standard
// dispatch object.
#include <algorithm>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include "os/com.h"

namespace os::com {

namespace {

inline char16_t Fold(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// Both overloads must fold and mix alike, since the name table is built from char names and
// searched with OLECHAR ones. s must end in a NUL.
uint32_t HashName(const OLECHAR* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ Fold(*s)) * 16777619u;
    return h;
}
uint32_t HashName(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ Fold(char16_t(uint8_t(*s)))) * 16777619u;
    return h;
}
bool SameName(const OLECHAR* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(char16_t(uint8_t(*b)))) return false;
    return !*a && !*b;
}

// Dense lookup for DISPIDs 0 .. kDense-1; others (stock negatives, large ones) in a list.
constexpr int32_t kDense = 1024;
// Indexes into the interface's member table, -1 for none. A property's get and put share a DISPID
// and so share one Slots.
struct Slots {
    int32_t method = -1, get = -1, put = -1;
};

// Serves name lookup and calls from a generated interface table. The constructor builds the
// indexes once and later calls only read them, so the table behind desc must outlive this object
// and stay unchanged.
class TypeInfo final : public ITypeInfo, public Object {
public:
    TypeInfo(IUnknown* outer, const InterfaceDesc* desc) : Object(outer), desc_(desc) {
        // A power of two, so that size - 1 works as a mask, and at least twice the member count,
        // so probing always reaches an empty entry. Five members give 16, as 8 is below 10.
        uint32_t size = 8;
        while (size < desc->memberCount * 2) size *= 2;
        names_.assign(size, -1);
        int32_t maxDense = -1;
        for (uint32_t i = 0; i < desc->memberCount; ++i) {
            DISPID id = desc->members[i].dispid;
            if (id >= 0 && id < kDense) maxDense = std::max(maxDense, id);
        }
        // Sized by the highest small DISPID: 1, 2 and 5 give six slots, and those for 0, 3 and 4
        // stay at -1. With no small DISPIDs the size is 0.
        dense_.resize(size_t(maxDense + 1));
        for (uint32_t i = 0; i < desc->memberCount; ++i) {
            const MemberDesc& m = desc->members[i];
            Slots* s = nullptr;
            if (m.dispid >= 0 && m.dispid < kDense) {
                s = &dense_[size_t(m.dispid)];
            } else {
                auto it = std::find_if(sparse_.begin(), sparse_.end(), [&](auto& e) { return e.first == m.dispid; });
                if (it == sparse_.end()) { sparse_.push_back({m.dispid, Slots{}}); s = &sparse_.back().second; }
                else s = &it->second;
            }
            int32_t& slot = m.kind == MemberKind::PropGet ? s->get : m.kind == MemberKind::PropPut ? s->put : s->method;
            // The first member of a kind with this DISPID wins, and Invoke does not reach later
            // duplicates.
            if (slot < 0) slot = int32_t(i);
            // The first member of a name answers for it (a property's get and put share it).
            uint32_t h = HashName(m.name) & (size - 1);
            bool seen = false;
            while (names_[h] >= 0) {
                if (SameNameAscii(desc->members[names_[h]].name, m.name)) { seen = true; break; }
                h = (h + 1) & (size - 1);
            }
            if (!seen) names_[h] = int32_t(i);
            // Members whose values need no conversion take the short way.
            uint8_t positional = 0;
            // The return value counts towards kFast but not towards positional, as the caller
            // passes no argument for it. A get with one index and a VT_I4 return value has
            // paramCount 2 and positional 1.
            bool simple = m.paramCount <= kFast;
            for (uint32_t k = 0; k < m.paramCount; ++k) {
                const ParamDesc& pd = m.params[k];
                if (pd.flags & PARAMFLAG_FRETVAL) continue;
                ++positional;
                simple &= pd.flags == PARAMFLAG_FIN && pd.vt != VT_VARIANT && !(pd.vt & VT_ARRAY);
            }
            info_.push_back({positional, simple});
        }
    }
    OS_COM_FORWARD_UNKNOWN
    const InterfaceDesc& Desc() const override { return *desc_; }

    const MemberDesc* FindMember(DISPID id, MemberKind kind) const override {
        const Slots* s = SlotsOf(id);
        if (!s) return nullptr;
        int32_t i = kind == MemberKind::PropGet ? s->get : kind == MemberKind::PropPut ? s->put : s->method;
        return i < 0 ? nullptr : &desc_->members[i];
    }

    HRESULT GetIDsOfNames(const OLECHAR* const* names, uint32_t count, DISPID* ids) override {
        if (!names || !ids || !count) return E_INVALIDARG;
        for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (!names[0]) return DISP_E_UNKNOWNNAME;
        uint32_t mask = uint32_t(names_.size() - 1);
        uint32_t h = HashName(names[0]) & mask;
        const MemberDesc* m = nullptr;
        for (int32_t k; (k = names_[h]) >= 0; h = (h + 1) & mask)
            if (SameName(names[0], desc_->members[k].name)) { m = &desc_->members[k]; break; }
        if (!m) return DISP_E_UNKNOWNNAME;
        ids[0] = m->dispid;
        HRESULT hr = S_OK;
        // Names after the first are parameters of that member, and their id is the position in its
        // parameter table. A miss does not stop the loop, so the remaining names still get their
        // ids.
        for (uint32_t i = 1; i < count; ++i) {
            bool found = false;
            for (uint32_t p = 0; names[i] && p < m->paramCount; ++p)
                if (SameName(names[i], m->params[p].name)) { ids[i] = DISPID(p); found = true; break; }
            if (!found) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(void* object, DISPID id, uint16_t flags, DispParams* params, Variant* result, ExcepInfo* excep,
                   uint32_t* argErr) override;

private:
    static bool SameNameAscii(const char* a, const char* b) {
        for (; *a && *b; ++a, ++b)
            if (Fold(char16_t(uint8_t(*a))) != Fold(char16_t(uint8_t(*b)))) return false;
        return !*a && !*b;
    }
    const Slots* SlotsOf(DISPID id) const {
        // An unused id between used ones yields a slot holding only -1, so callers must check the
        // index as well as the pointer.
        if (id >= 0 && id < int32_t(dense_.size())) return &dense_[size_t(id)];
        for (auto& e : sparse_)
            if (e.first == id) return &e.second;
        return nullptr;
    }
    void* Lookup(const IID& iid) override { return iid == IID_ITypeInfo ? static_cast<ITypeInfo*>(this) : nullptr; }

    static constexpr uint32_t kFast = 4;
    struct MemberInfo {
        uint8_t positional;
        bool simple;
    };
    const InterfaceDesc* desc_;
    std::vector<MemberInfo> info_;
    std::vector<int32_t> names_;
    std::vector<Slots> dense_;
    std::vector<std::pair<DISPID, Slots>> sparse_;
};

// Whether clearing a value of this type frees anything.
inline bool Owns(VARTYPE vt) {
    // A byref value points into someone else's storage and owns nothing; VT_BSTR | VT_BYREF equals
    // none of the three plain types.
    return vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || ((vt & VT_ARRAY) && !(vt & VT_BYREF));
}

// The values of one call, built only for as many parameters as the member has: the
// arguments (borrowed from the caller or converted here) and the storage of outs. The
// per-call path stays free of calls into the library for plain values.
class Frame {
public:
    explicit Frame(uint32_t n) : n_(n) {
        // Two Variants per parameter: the first n are the arguments, the next n the storage for
        // outs. Up to four parameters need no heap.
        v_ = n <= kInline ? reinterpret_cast<Variant*>(inline_) : static_cast<Variant*>(::operator new(sizeof(Variant) * 2 * n));
        for (uint32_t i = 0; i < 2 * n; ++i) {
            v_[i].vt = VT_EMPTY;
            v_[i].raw = 0;
        }
    }
    ~Frame() {
        // The out storage is cleared whatever borrowed_ says. i < n_ is tested first because with
        // 64 parameters i runs to 127, while the shift must stay below 64.
        for (uint32_t i = 0; i < 2 * n_; ++i)
            if (!(i < n_ && (borrowed_ & (1ull << i))) && Owns(v_[i].vt)) VariantClear(&v_[i]);
        if (n_ > kInline) ::operator delete(v_);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    Variant& arg(uint32_t i) { return v_[i]; }
    Variant& store(uint32_t i) { return v_[n_ + i]; }
    // Copies the value without taking a reference or duplicating a string, so the owner of from
    // must keep it until the call is over.
    void Borrow(uint32_t i, const Variant& from) {
        v_[i].vt = from.vt;
        v_[i].raw = from.raw;
        borrowed_ |= 1ull << i;
    }
    Variant* args() { return v_; }

private:
    // Variants here are plain storage: built and cleared by hand, never destroyed.
    static constexpr uint32_t kInline = 4;
    alignas(Variant) unsigned char inline_[sizeof(Variant) * 2 * kInline];
    Variant* v_;
    uint32_t n_;
    uint64_t borrowed_ = 0;
};

// Types that Borrow can pass on by copying vt and raw. Others go through VariantChangeType even
// when the types match.
bool Borrowable(VARTYPE vt) {
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_BOOL: case VT_UI1: case VT_BSTR: case VT_DISPATCH:
    case VT_UNKNOWN: case VT_VARIANT: case VT_ERROR:
        return true;
    default:
        return (vt & VT_ARRAY) && !(vt & VT_BYREF);
    }
}

// Reads a byref argument's value as a (borrowed) plain one.
Variant Deref(const Variant& a) {
    Variant r;
    // a.byref must not be null, which Invoke checks before it calls this. The default case copies
    // a pointer, such as a BSTR, without taking ownership.
    VARTYPE base = VARTYPE(a.vt & ~VT_BYREF);
    if (base == VT_VARIANT) { r.vt = a.pvarVal->vt; r.raw = a.pvarVal->raw; return r; }
    r.vt = base;
    switch (base) {
    case VT_I2: case VT_BOOL: r.iVal = *a.piVal; break;
    case VT_I4: case VT_ERROR: r.lVal = *a.plVal; break;
    case VT_R4: r.fltVal = *a.pfltVal; break;
    case VT_R8: r.dblVal = *a.pdblVal; break;
    case VT_UI1: r.bVal = *a.pbVal; break;
    default: r.byref = *static_cast<void**>(a.byref); break;
    }
    return r;
}

// borrowed_ in Frame has one bit per parameter, so this cannot go above 64.
constexpr uint32_t kMaxParams = 64;

// A member that failed: its result and the thread's error information as the exception.
HRESULT Raised(HRESULT hr, ExcepInfo* excep) {
    // The caller sees DISP_E_EXCEPTION, with the member's own HRESULT in scode. Without an excep
    // that code is not passed on and the error information is not fetched.
    if (excep) {
        excep->Clear();
        excep->scode = hr;
        Ptr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) == S_OK) {
            info->GetSource(&excep->bstrSource);
            info->GetDescription(&excep->bstrDescription);
            info->GetHelpFile(&excep->bstrHelpFile);
            info->GetHelpContext(&excep->dwHelpContext);
        }
    }
    return DISP_E_EXCEPTION;
}

} // namespace

HRESULT TypeInfo::Invoke(void* object, DISPID id, uint16_t flags, DispParams* p, Variant* result, ExcepInfo* excep,
                         uint32_t* argErr) {
    if (!object || !p || (p->cArgs && !p->rgvarg) || (p->cNamedArgs && !p->rgdispidNamedArgs) ||
        p->cNamedArgs > p->cArgs)
        return E_INVALIDARG;
    const Slots* s = SlotsOf(id);
    if (!s) return DISP_E_MEMBERNOTFOUND;
    int32_t index = -1;
    // A put flag decides alone. When method and get are both set, the method wins if the DISPID
    // has one, and otherwise the get is used.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) index = s->put;
    else if ((flags & DISPATCH_METHOD) && s->method >= 0) index = s->method;
    else if (flags & DISPATCH_PROPERTYGET) index = s->get;
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    const MemberDesc& m = desc_->members[index];
    bool put = m.kind == MemberKind::PropPut;
    if (put) {
        // The new value is the single named argument. Named arguments come first in rgvarg, and
        // the array is read from its end, so the value lands in the last parameter: with one
        // index, rgvarg[1] is the index and rgvarg[0] the value.
        if (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
    } else if (p->cNamedArgs) {
        return DISP_E_NONAMEDARGS;
    }
    uint32_t n = m.paramCount;
    if (n > kMaxParams) return E_UNEXPECTED;
    const MemberInfo& mi = info_[size_t(index)];
    if (p->cArgs != mi.positional) return DISP_E_BADPARAMCOUNT;
    if (mi.simple) {
        // Arguments of exactly their parameters' types are borrowed as they are.
        alignas(Variant) unsigned char buf[sizeof(Variant) * (kFast + 1)];
        // Raw bytes, so no Variant destructor runs over the borrowed values. ret sits just past
        // the kFast arguments.
        Variant* v = reinterpret_cast<Variant*>(buf);
        Variant& ret = v[kFast];
        ret.vt = VT_EMPTY;
        ret.raw = 0;
        uint32_t k = p->cArgs;
        bool exact = true;
        for (uint32_t i = 0; i < n && exact; ++i) {
            const ParamDesc& pd = m.params[i];
            if (pd.flags & PARAMFLAG_FRETVAL) {
                // The type is set ahead because the member gets a pointer to the payload only. For
                // VT_VARIANT it gets the whole Variant and can set the type itself.
                ret.vt = pd.vt == VT_VARIANT ? VT_EMPTY : pd.vt;
                v[i].vt = VARTYPE(pd.vt | VT_BYREF);
                v[i].byref = pd.vt == VT_VARIANT ? static_cast<void*>(&ret) : &ret.raw;
                continue;
            }
            // rgvarg is in reverse order: with two arguments the first parameter reads rgvarg[1].
            const Variant& a = p->rgvarg[--k];
            // One mismatch ends the loop and leads to the general path below. Nothing has been
            // converted or owned yet, so there is nothing to undo.
            exact = a.vt == pd.vt;
            v[i].vt = a.vt;
            v[i].raw = a.raw;
        }
        if (exact) {
            CallFrame frame{v};
            HRESULT hr = m.invoke(object, frame);
            if (FAILED(hr)) {
                if (Owns(ret.vt)) VariantClear(&ret);
                return Raised(hr, excep);
            }
            if (result) {
                // result must hold a valid Variant on entry, since its old value is cleared. The
                // contents of ret then move over as they are, so ret must not be cleared
                // afterwards.
                if (Owns(result->vt)) VariantClear(result);
                result->vt = ret.vt;
                result->raw = ret.raw;
            } else if (Owns(ret.vt)) {
                VariantClear(&ret);
            }
            return hr;
        }
    }

    // From here each early return relies on the Frame destructor to free the values converted so
    // far.
    Frame f(n);
    uint32_t k = p->cArgs; // the next argument, counted from the end of rgvarg
    auto fail = [&](HRESULT hr, uint32_t pos) {
        // pos is an index into rgvarg, not a parameter number: with three arguments, a bad first
        // one reports 2.
        if (argErr) *argErr = pos;
        return hr;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const ParamDesc& pd = m.params[i];
        if (pd.flags & PARAMFLAG_FRETVAL) {
            f.store(i).vt = pd.vt == VT_VARIANT ? VT_EMPTY : pd.vt;
            f.arg(i).vt = VARTYPE(pd.vt | VT_BYREF);
            f.arg(i).byref = pd.vt == VT_VARIANT ? static_cast<void*>(&f.store(i)) : &f.store(i).raw;
            continue;
        }
        uint32_t pos = --k;
        Variant& a = p->rgvarg[pos];
        if (pd.flags & PARAMFLAG_FOUT) {
            if (!(a.vt & VT_BYREF)) return fail(DISP_E_TYPEMISMATCH, pos);
            if (!a.byref) return fail(E_POINTER, pos);
            if (a.vt == VARTYPE(pd.vt | VT_BYREF)) {
                // The caller's own storage, as the member's table says.
                f.arg(i).vt = a.vt;
                f.arg(i).byref = a.byref;
                continue;
            }
            // The only other form accepted is a reference to a Variant. The member then writes to
            // st, and the loop after the call moves it to the caller, so a failed call leaves the
            // caller's Variant as it was.
            if (a.vt != (VT_VARIANT | VT_BYREF)) return fail(DISP_E_TYPEMISMATCH, pos);
            Variant& st = f.store(i);
            if (pd.flags & PARAMFLAG_FIN) {
                HRESULT hr = VariantChangeType(&st, a.pvarVal, 0, pd.vt);
                if (FAILED(hr)) return fail(hr, pos);
            } else {
                st.vt = pd.vt;
            }
            f.arg(i).vt = VARTYPE(pd.vt | VT_BYREF);
            f.arg(i).byref = pd.vt == VT_VARIANT ? static_cast<void*>(&st) : &st.raw;
            continue;
        }
        if (pd.vt == VT_VARIANT) {
            // A reference to a Variant is looked through, so the member gets the value itself.
            // Other byref types are passed with VT_BYREF still set.
            if (a.vt == (VT_VARIANT | VT_BYREF)) {
                if (!a.pvarVal) return fail(E_POINTER, pos);
                f.Borrow(i, *a.pvarVal);
            } else {
                f.Borrow(i, a);
            }
            continue;
        }
        if (a.vt == pd.vt && Borrowable(a.vt)) {
            f.Borrow(i, a);
            continue;
        }
        if ((a.vt & VT_BYREF) && !a.byref) return fail(E_POINTER, pos);
        if ((a.vt & VT_BYREF) && VARTYPE(a.vt & ~VT_BYREF) == pd.vt && Borrowable(pd.vt)) {
            Variant d = Deref(a);
            f.Borrow(i, d);
            // The value still belongs to the caller, so d must let go of it before its scope ends.
            d.vt = VT_EMPTY;
            continue;
        }
        // pvarVal shares its storage with byref, so the null check above covers it.
        if (a.vt == (VT_VARIANT | VT_BYREF) && a.pvarVal->vt == pd.vt && Borrowable(pd.vt)) {
            f.Borrow(i, *a.pvarVal);
            continue;
        }
        HRESULT hr = VariantChangeType(&f.arg(i), &a, 0, pd.vt);
        if (FAILED(hr)) return fail(hr, pos);
    }

    CallFrame frame{f.args()};
    HRESULT hr = m.invoke(object, frame);
    // result is untouched on this path, and the Frame destructor clears what the member left in
    // the out storage.
    if (FAILED(hr)) return Raised(hr, excep);
    // Outs that went through the caller's variants, and the return value.
    k = p->cArgs;
    // Walks the arguments as before, so k must step for each parameter except the return value. A
    // VT_VARIANT out is passed over because the member was given the caller's Variant directly.
    for (uint32_t i = 0; i < n; ++i) {
        const ParamDesc& pd = m.params[i];
        if (pd.flags & PARAMFLAG_FRETVAL) {
            if (result) *result = std::move(f.store(i));
            continue;
        }
        Variant& a = p->rgvarg[--k];
        if ((pd.flags & PARAMFLAG_FOUT) && a.vt == (VT_VARIANT | VT_BYREF) && pd.vt != VT_VARIANT)
            *a.pvarVal = std::move(f.store(i));
    }
    return hr;
}

namespace {

class TypeLib final : public Object, public ITypeLib {
public:
    TypeLib(IUnknown* outer, const TypeLibDesc* desc) : Object(outer), desc_(desc) {
        for (uint32_t i = 0; i < desc->interfaceCount; ++i) {
            Ptr<ITypeInfo> info;
            CreateObject<TypeInfo>(nullptr, IID_ITypeInfo, info.put_void(), desc->interfaces[i]);
            infos_.push_back(std::move(info));
        }
    }
    OS_COM_FORWARD_UNKNOWN
    const TypeLibDesc& Desc() const override { return *desc_; }
    HRESULT GetTypeInfoOfGuid(const Guid& iid, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (auto& info : infos_)
            if (info && info->Desc().iid == iid) {
                *out = Ptr<ITypeInfo>(info).Detach();
                return S_OK;
            }
        return TYPE_E_ELEMENTNOTFOUND;
    }

private:
    void* Lookup(const IID& iid) override { return iid == IID_ITypeLib ? static_cast<ITypeLib*>(this) : nullptr; }
    const TypeLibDesc* desc_;
    std::vector<Ptr<ITypeInfo>> infos_;
};

// All four parts must match exactly: a request for version 1.0 does not find 1.1, and another lcid
// is not tried.
struct LibKey {
    Guid libid;
    uint16_t major, minor;
    LCID lcid;
    bool operator==(const LibKey& o) const {
        return libid == o.libid && major == o.major && minor == o.minor && lcid == o.lcid;
    }
};

std::vector<std::pair<LibKey, Ptr<ITypeLib>>>& Libraries() {
    static std::vector<std::pair<LibKey, Ptr<ITypeLib>>> libs;
    return libs;
}

// The standard dispatch object. Aggregated, its IDispatch counts both itself and the outer
// object, so a caller holding only the IDispatch keeps both alive.
class StdDispatch final : public IDispatch {
public:
    // outer and object are raw pointers and are not counted here, while info is held by a Ptr.
    // refs_ is still 0, so the creator must add the first reference.
    StdDispatch(IUnknown* outer, void* object, ITypeInfo* info) : outer_(outer), object_(object), info_(info) {
        inner_.self = this;
    }
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (outer_) return outer_->QueryInterface(iid, out);
        return inner_.QueryInterface(iid, out);
    }
    uint32_t AddRef() override {
        ++refs_;
        // If the outer holds Inner() once, a single IDispatch reference makes refs_ 2 and adds 1
        // to the outer's count.
        if (outer_) outer_->AddRef();
        return refs_;
    }
    uint32_t Release() override {
        // Copied because the delete may end this object. The outer is released last, and as that
        // may destroy the outer and this object with it, only locals are used afterwards.
        IUnknown* outer = outer_;
        uint32_t n = --refs_;
        if (n == 0) delete this;
        if (outer) outer->Release();
        return n;
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        *out = Ptr<ITypeInfo>(info_).Detach();
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
        if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return info_->GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, const IID& riid, LCID, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* argErr) override {
        if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return info_->Invoke(object_, id, flags, params, result, excep, argErr);
    }
    IUnknown* Inner() { return &inner_; }

private:
    // The identity for an outer object to hold. It counts this object alone, because counting the
    // outer too would let the outer keep itself alive, and it answers for IUnknown and IDispatch
    // without asking the outer.
    struct InnerUnknown final : IUnknown {
        StdDispatch* self;
        HRESULT QueryInterface(const IID& iid, void** out) override {
            if (!out) return E_POINTER;
            if (iid == IID_IUnknown) { *out = this; AddRef(); return S_OK; }
            if (iid == IID_IDispatch) { *out = static_cast<IDispatch*>(self); self->AddRef(); return S_OK; }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        uint32_t AddRef() override { return ++self->refs_; }
        uint32_t Release() override {
            uint32_t n = --self->refs_;
            if (n == 0) delete self;
            return n;
        }
    } inner_;
    IUnknown* outer_;
    void* object_;
    Ptr<ITypeInfo> info_;
    uint32_t refs_ = 0;
};

} // namespace

void ExcepInfo::Clear() {
    // Each field is emptied before its string is freed, so a second Clear frees nothing twice.
    SysFreeString(std::exchange(bstrSource, nullptr));
    SysFreeString(std::exchange(bstrDescription, nullptr));
    SysFreeString(std::exchange(bstrHelpFile, nullptr));
    wCode = 0;
    dwHelpContext = 0;
    scode = 0;
}

HRESULT RegisterTypeLib(const TypeLibDesc* lib) {
    AssertThread();
    if (!lib || (lib->interfaceCount && !lib->interfaces)) return E_INVALIDARG;
    LibKey key{lib->libid, lib->major, lib->minor, lib->lcid};
    Ptr<ITypeLib> t;
    // Made before the table is touched, so a failure leaves an earlier registration of the same
    // key in place. lib is kept by pointer and must stay valid as long as the library object.
    HRESULT hr = CreateObject<TypeLib>(nullptr, IID_ITypeLib, t.put_void(), lib);
    if (FAILED(hr)) return hr;
    for (auto& e : Libraries())
        if (e.first == key) { e.second = std::move(t); return S_OK; }
    Libraries().push_back({key, std::move(t)});
    return S_OK;
}

HRESULT UnRegisterTypeLib(const Guid& libid, uint16_t major, uint16_t minor, LCID lcid) {
    AssertThread();
    auto& libs = Libraries();
    LibKey key{libid, major, minor, lcid};
    for (size_t i = 0; i < libs.size(); ++i)
        if (libs[i].first == key) {
            // Drops the table's reference only; callers that got the library from LoadRegTypeLib
            // keep their own.
            libs.erase(libs.begin() + long(i));
            return S_OK;
        }
    return TYPE_E_LIBNOTREGISTERED;
}

HRESULT LoadRegTypeLib(const Guid& libid, uint16_t major, uint16_t minor, LCID lcid, ITypeLib** out) {
    AssertThread();
    if (!out) return E_POINTER;
    *out = nullptr;
    LibKey key{libid, major, minor, lcid};
    for (auto& e : Libraries())
        if (e.first == key) {
            *out = Ptr<ITypeLib>(e.second).Detach();
            return S_OK;
        }
    return TYPE_E_LIBNOTREGISTERED;
}

HRESULT DispGetIDsOfNames(ITypeInfo* info, const OLECHAR* const* names, uint32_t count, DISPID* ids) {
    if (!info) return E_INVALIDARG;
    return info->GetIDsOfNames(names, count, ids);
}

// object must point at the interface that info describes, because it reaches the member's invoke
// as a void* with no check of its type.
HRESULT DispInvoke(void* object, ITypeInfo* info, DISPID dispid, uint16_t flags, DispParams* params,
                   Variant* result, ExcepInfo* excep, uint32_t* argErr) {
    if (!info) return E_INVALIDARG;
    return info->Invoke(object, dispid, flags, params, result, excep, argErr);
}

HRESULT CreateStdDispatch(IUnknown* outer, void* object, ITypeInfo* info, IUnknown** out) {
    AssertThread();
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object || !info) return E_INVALIDARG;
    auto* d = new (std::nothrow) StdDispatch(outer, object, info);
    if (!d) return E_OUTOFMEMORY;
    // Takes refs_ from 0 to 1, and this reference passes to the caller.
    d->Inner()->AddRef();
    *out = d->Inner();
    return S_OK;
}

HRESULT CreateTypeLibDispatch(const TypeLibDesc& lib, const IID& iid, IUnknown* outer, void* object,
                              IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Ptr<ITypeLib> tl;
    HRESULT hr = LoadRegTypeLib(lib.libid, lib.major, lib.minor, lib.lcid, tl.put());
    if (FAILED(hr)) return hr;
    Ptr<ITypeInfo> info;
    hr = tl->GetTypeInfoOfGuid(iid, info.put());
    if (FAILED(hr)) return hr;
    Ptr<IUnknown> unk;
    hr = CreateStdDispatch(outer, object, info.get(), unk.put());
    if (FAILED(hr)) return hr;
    // Asks the inner unknown, so the outer is not consulted. The new IDispatch reference makes
    // refs_ 2 and counts the outer if there is one; releasing unk then leaves refs_ at 1.
    return unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

} // namespace os::com
