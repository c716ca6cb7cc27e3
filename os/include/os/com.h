// The component object model the controls are written against: results, GUIDs, reference
// counted interfaces with aggregation, the automation types (BSTR, VARIANT, SAFEARRAY), type
// libraries described by generated tables, standard dispatch, per-thread error information
// and an in-process class registry. Numbers that travel (results, VTs, DISPIDs, flags) carry
// the platform's values. Everything runs on the os/ thread; a call from another thread aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/export.h"
#include "os/os.h"

OS_API_BEGIN
namespace os::com {

// ---- results ----
using HRESULT = int32_t;
constexpr HRESULT Hr(uint32_t v) { return static_cast<HRESULT>(v); }
inline constexpr HRESULT S_OK = 0, S_FALSE = 1, E_NOTIMPL = Hr(0x80004001), E_NOINTERFACE = Hr(0x80004002),
    E_POINTER = Hr(0x80004003), E_FAIL = Hr(0x80004005), E_UNEXPECTED = Hr(0x8000FFFF),
    E_OUTOFMEMORY = Hr(0x8007000E), E_INVALIDARG = Hr(0x80070057),
    DISP_E_UNKNOWNINTERFACE = Hr(0x80020001), DISP_E_MEMBERNOTFOUND = Hr(0x80020003),
    DISP_E_PARAMNOTFOUND = Hr(0x80020004), DISP_E_TYPEMISMATCH = Hr(0x80020005),
    DISP_E_UNKNOWNNAME = Hr(0x80020006), DISP_E_NONAMEDARGS = Hr(0x80020007), DISP_E_BADVARTYPE = Hr(0x80020008),
    DISP_E_EXCEPTION = Hr(0x80020009), DISP_E_OVERFLOW = Hr(0x8002000A), DISP_E_BADINDEX = Hr(0x8002000B),
    DISP_E_ARRAYISLOCKED = Hr(0x8002000D), DISP_E_BADPARAMCOUNT = Hr(0x8002000E),
    DISP_E_PARAMNOTOPTIONAL = Hr(0x8002000F), TYPE_E_ELEMENTNOTFOUND = Hr(0x8002802B),
    TYPE_E_LIBNOTREGISTERED = Hr(0x8002801D), CLASS_E_NOAGGREGATION = Hr(0x80040110),
    CLASS_E_CLASSNOTAVAILABLE = Hr(0x80040111), REGDB_E_CLASSNOTREG = Hr(0x80040154),
    CONNECT_E_NOCONNECTION = Hr(0x80040200), CONNECT_E_CANNOTCONNECT = Hr(0x80040202);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- GUIDs ----
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
    friend constexpr bool operator==(const Guid& a, const Guid& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i]) return false;
        return true;
    }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
    std::string ToString() const;
    // Braced form, either case; false (and *out untouched) for anything else.
    static bool Parse(std::string_view text, Guid* out);
    size_t Hash() const;
};
using IID = Guid;
using CLSID = Guid;
inline constexpr Guid GUID_NULL{};

inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_ITypeLib{0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr Guid IID_ICreateErrorInfo{0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr Guid IID_ISupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr Guid IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IObjectSafety{0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
inline constexpr Guid IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
inline constexpr Guid IID_IPictureDisp{0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// The one thread every call of this module runs on (the first that called it); any other
// aborts with a message.
void AssertThread();

// ---- reference counted interfaces ----
// Slot order is the platform's: QueryInterface 0, AddRef 1, Release 2. Objects are destroyed
// by their own Release, never through an interface pointer, so the destructor is not virtual.
struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Owns one reference.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    // Adds a reference (use Attach to take one over).
    explicit Ptr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    Ptr(const Ptr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~Ptr() { if (p_) p_->Release(); }
    Ptr& operator=(Ptr o) noexcept { std::swap(p_, o.p_); return *this; }
    static Ptr Attach(T* p) { Ptr r; r.p_ = p; return r; }
    T* Detach() { return std::exchange(p_, nullptr); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held first.
    T** put() { reset(); return &p_; }
    void** put_void() { reset(); return reinterpret_cast<void**>(&p_); }
    void reset() { if (p_) std::exchange(p_, nullptr)->Release(); }
    // QueryInterface for another interface; empty when not answered.
    template <class U>
    Ptr<U> As(const IID& iid) const {
        Ptr<U> r;
        if (p_) p_->QueryInterface(iid, r.put_void());
        return r;
    }

private:
    T* p_ = nullptr;
};

// Base of an object that can be aggregated. The object's interfaces forward their IUnknown
// members to the controlling unknown (the outer object when aggregated, else the object's
// own inner unknown, OS_COM_FORWARD_UNKNOWN); the inner unknown answers IUnknown and asks
// Lookup for the rest. Counts start at 0: creators query the inner unknown for what they
// hand out.
class Object {
public:
    explicit Object(IUnknown* outer = nullptr);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    IUnknown* Controlling() const { return controlling_; }
    IUnknown* Inner() { return &inner_; }
    uint32_t RefCount() const { return refs_; }

protected:
    virtual ~Object();
    // The interface pointer for iid (IUnknown excluded), or nullptr.
    virtual void* Lookup(const IID& iid) = 0;

private:
    struct InnerUnknown final : IUnknown {
        Object* self;
        HRESULT QueryInterface(const IID& iid, void** out) override;
        uint32_t AddRef() override;
        uint32_t Release() override;
    } inner_;
    IUnknown* controlling_;
    uint32_t refs_ = 0;
};

// An interface of a part of an object (a control's feature interface, an interface an
// object holds as a member) that answers its IUnknown members with the object's controlling
// unknown, which controlling(owner) gives. The part class names the owner as owner_.
template <class Owner>
IUnknown* OwnerItself(Owner* owner) {
    return owner;
}
template <class Interface, class Owner, IUnknown* (*controlling)(Owner*) = &OwnerItself<Owner>>
class DelegatingUnknown : public Interface {
public:
    explicit DelegatingUnknown(Owner* owner) : owner_(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override { return controlling(owner_)->QueryInterface(iid, out); }
    uint32_t AddRef() override { return controlling(owner_)->AddRef(); }
    uint32_t Release() override { return controlling(owner_)->Release(); }

protected:
    Owner* owner_;
};

#define OS_COM_FORWARD_UNKNOWN                                                                                       \
    ::os::com::HRESULT QueryInterface(const ::os::com::IID& iid, void** out) override {                              \
        return Controlling()->QueryInterface(iid, out);                                                             \
    }                                                                                                               \
    uint32_t AddRef() override { return Controlling()->AddRef(); }                                                  \
    uint32_t Release() override { return Controlling()->Release(); }

// Makes an object and queries its inner unknown for iid; the object is destroyed when that
// fails. CLASS_E_NOAGGREGATION when an outer unknown asks for anything but IUnknown.
template <class T, class... A>
HRESULT CreateObject(IUnknown* outer, const IID& iid, void** out, A&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    T* obj = new T(outer, std::forward<A>(args)...);
    obj->Inner()->AddRef();
    HRESULT hr = obj->Inner()->QueryInterface(iid, out);
    obj->Inner()->Release();
    return hr;
}

// ---- BSTR: UTF-16, length-prefixed, NUL-terminated; a null BSTR is distinct from "" ----
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length); // text may be null: zeroed
void SysFreeString(BSTR s);
uint32_t SysStringLen(BSTR s); // 0 for null
BSTR SysAllocStringUtf8(std::string_view utf8);
std::string BstrToUtf8(BSTR s);

// Owns one BSTR; a copy of a null one is null, of an empty one empty.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8) : s_(SysAllocStringUtf8(utf8)) {}
    explicit Bstr(std::u16string_view text) : s_(SysAllocStringLen(text.data(), uint32_t(text.size()))) {}
    Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    ~Bstr() { SysFreeString(s_); }
    Bstr& operator=(Bstr o) noexcept { std::swap(s_, o.s_); return *this; }
    static Bstr Attach(BSTR s) { Bstr b; b.s_ = s; return b; }
    BSTR Detach() { return std::exchange(s_, nullptr); }
    BSTR get() const { return s_; }
    BSTR* put() { SysFreeString(std::exchange(s_, nullptr)); return &s_; }
    bool IsNull() const { return s_ == nullptr; }
    uint32_t Length() const { return SysStringLen(s_); }
    std::string Utf8() const { return BstrToUtf8(s_); }

private:
    BSTR s_ = nullptr;
};

// ---- VARIANT ----
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1, VARIANT_FALSE = 0;
inline constexpr VARTYPE VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_BSTR = 8,
    VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_UI1 = 17,
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0x0FFF;
// VariantChangeType flags.
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x1, VARIANT_ALPHABOOL = 0x2;

struct IDispatch;
struct SafeArray;
using DISPID = int32_t;

// A tagged value. Copying copies deeply (strings, arrays) and adds references; the
// destructor clears.
struct Variant {
    VARTYPE vt = VT_EMPTY;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        uint8_t bVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SafeArray* parray;
        int16_t* piVal;
        int32_t* plVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        uint8_t* pbVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SafeArray** pparray;
        Variant* pvarVal;
        void* byref;
        int64_t raw = 0;
    };
    Variant() {}
    Variant(const Variant& o);
    Variant(Variant&& o) noexcept : vt(o.vt), raw(o.raw) { o.vt = VT_EMPTY; o.raw = 0; }
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant();
    static Variant I2(int16_t v) { Variant r; r.vt = VT_I2; r.iVal = v; return r; }
    static Variant I4(int32_t v) { Variant r; r.vt = VT_I4; r.lVal = v; return r; }
    static Variant R4(float v) { Variant r; r.vt = VT_R4; r.fltVal = v; return r; }
    static Variant R8(double v) { Variant r; r.vt = VT_R8; r.dblVal = v; return r; }
    static Variant Bool(bool v) { Variant r; r.vt = VT_BOOL; r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; return r; }
    static Variant UI1(uint8_t v) { Variant r; r.vt = VT_UI1; r.bVal = v; return r; }
    static Variant Str(std::string_view utf8) { Variant r; r.vt = VT_BSTR; r.bstrVal = SysAllocStringUtf8(utf8); return r; }
    // Takes over the BSTR / the array / the reference.
    static Variant OwnBstr(BSTR s) { Variant r; r.vt = VT_BSTR; r.bstrVal = s; return r; }
    static Variant OwnArray(SafeArray* a, VARTYPE elementVt);
    static Variant OwnUnknown(IUnknown* p) { Variant r; r.vt = VT_UNKNOWN; r.punkVal = p; return r; }
    static Variant OwnDispatch(IDispatch* p) { Variant r; r.vt = VT_DISPATCH; r.pdispVal = p; return r; }
    // By reference: points at the caller's storage, owns nothing.
    template <class T>
    static Variant Ref(VARTYPE base, T* p) { Variant r; r.vt = VARTYPE(base | VT_BYREF); r.byref = p; return r; }
    void Clear();
};
HRESULT VariantClear(Variant* v);
HRESULT VariantCopy(Variant* dst, const Variant* src);
// Converts src into dst (they may be the same) to vt, which is one of VT_I2, VT_I4, VT_R4,
// VT_R8, VT_BOOL, VT_BSTR, VT_UI1, VT_VARIANT (a copy) or the source's own type. A BYREF
// source is read through. Numbers in the C locale; float to integer rounds half to even;
// out of range DISP_E_OVERFLOW, unreadable text DISP_E_TYPEMISMATCH, dst unchanged on failure.
HRESULT VariantChangeType(Variant* dst, const Variant* src, uint16_t flags, VARTYPE vt);

// ---- SAFEARRAY ----
struct SafeArrayBound {
    uint32_t elements;
    int32_t lowerBound;
};
// Elements of VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_UI1, VT_BSTR, VT_VARIANT, VT_UNKNOWN or
// VT_DISPATCH, the first index varying fastest.
struct SafeArray {
    VARTYPE vt = VT_EMPTY;
    uint16_t dims = 0;
    uint32_t elementSize = 0;
    uint32_t locks = 0;
    void* data = nullptr;
    std::vector<SafeArrayBound> bounds; // bounds[0] is the first (fastest) index
    size_t Count() const;
    // The elements of a one-dimensional array of T's type; an empty span and false when the
    // array has another element type or another number of dimensions.
    template <class T>
    bool As(std::span<T>* out) const;
};
template <class T> struct VtOf;
template <> struct VtOf<int16_t> { static constexpr VARTYPE vt = VT_I2; };
template <> struct VtOf<int32_t> { static constexpr VARTYPE vt = VT_I4; };
template <> struct VtOf<float> { static constexpr VARTYPE vt = VT_R4; };
template <> struct VtOf<double> { static constexpr VARTYPE vt = VT_R8; };
template <> struct VtOf<uint8_t> { static constexpr VARTYPE vt = VT_UI1; };
template <> struct VtOf<BSTR> { static constexpr VARTYPE vt = VT_BSTR; };
template <> struct VtOf<Variant> { static constexpr VARTYPE vt = VT_VARIANT; };
// VARIANT_BOOL shares int16_t: read booleans through AsBool.
template <class T>
bool SafeArray::As(std::span<T>* out) const {
    *out = {};
    if (vt != VtOf<T>::vt || dims != 1 || elementSize != sizeof(T)) return false;
    *out = std::span<T>(static_cast<T*>(data), bounds[0].elements);
    return true;
}
bool SafeArrayAsBool(const SafeArray* a, std::span<VARIANT_BOOL>* out);

SafeArray* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SafeArrayBound* bounds); // null on a bad type or size
SafeArray* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t elements);
HRESULT SafeArrayDestroy(SafeArray* a); // DISP_E_ARRAYISLOCKED while locked
HRESULT SafeArrayLock(SafeArray* a);
HRESULT SafeArrayUnlock(SafeArray* a); // E_UNEXPECTED when not locked
HRESULT SafeArrayCopy(const SafeArray* a, SafeArray** out);
uint32_t SafeArrayGetDim(const SafeArray* a);
HRESULT SafeArrayGetLBound(const SafeArray* a, uint32_t dim, int32_t* out); // dim counts from 1
HRESULT SafeArrayGetUBound(const SafeArray* a, uint32_t dim, int32_t* out);
HRESULT SafeArrayGetVartype(const SafeArray* a, VARTYPE* out);
// Indices one per dimension, first dimension first. Copies in or out (strings and variants
// deeply); DISP_E_BADINDEX out of bounds.
HRESULT SafeArrayGetElement(const SafeArray* a, const int32_t* indices, void* out);
HRESULT SafeArrayPutElement(SafeArray* a, const int32_t* indices, const void* in);
HRESULT SafeArrayPtrOfIndex(const SafeArray* a, const int32_t* indices, void** out);

// ---- error information (one per thread) ----
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(Guid* out) = 0;
    virtual HRESULT GetSource(BSTR* out) = 0;
    virtual HRESULT GetDescription(BSTR* out) = 0;
    virtual HRESULT GetHelpFile(BSTR* out) = 0;
    virtual HRESULT GetHelpContext(uint32_t* out) = 0;

protected:
    ~IErrorInfo() = default;
};
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(const Guid& g) = 0;
    virtual HRESULT SetSource(const OLECHAR* s) = 0;
    virtual HRESULT SetDescription(const OLECHAR* s) = 0;
    virtual HRESULT SetHelpFile(const OLECHAR* s) = 0;
    virtual HRESULT SetHelpContext(uint32_t c) = 0;

protected:
    ~ICreateErrorInfo() = default;
};
struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Replaces the thread's error information (null clears it); reserved must be 0.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);
// Hands the thread's error information over and clears it: S_FALSE and null when there is none.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** out);
// Creates and installs error information with this description (and source); returns hr.
HRESULT RaiseError(HRESULT hr, std::string_view description, std::string_view source = {}, const Guid& iid = GUID_NULL);

// ---- dispatch ----
inline constexpr uint16_t DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8;
inline constexpr DISPID DISPID_UNKNOWN = -1, DISPID_VALUE = 0, DISPID_PROPERTYPUT = -3;
using LCID = uint32_t;

struct DispParams {
    Variant* rgvarg = nullptr; // arguments in reverse order: the last one first
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};
struct ExcepInfo {
    uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    uint32_t dwHelpContext = 0;
    HRESULT scode = 0;
    ExcepInfo() = default;
    ExcepInfo(const ExcepInfo&) = delete;
    ExcepInfo& operator=(const ExcepInfo&) = delete;
    ~ExcepInfo() { Clear(); }
    void Clear();
};

// Member descriptions, as tools/idlgen writes them from a library's table.
inline constexpr uint8_t PARAMFLAG_FIN = 1, PARAMFLAG_FOUT = 2, PARAMFLAG_FRETVAL = 8;
enum class MemberKind : uint8_t { Method = 1, PropGet = 2, PropPut = 4 };
struct ParamDesc {
    const char* name;
    VARTYPE vt; // the value's type, VT_BYREF not included
    uint8_t flags; // PARAMFLAG_*
};
// The arguments of one call in declared order, each already of its parameter's type: an
// in value held in args[i]; an out one written through args[i].byref (storage of the
// parameter's type), an in/out one both.
struct CallFrame {
    Variant* args;
};
using Invoker = HRESULT (*)(void* object, CallFrame& frame);
struct MemberDesc {
    const char* name;
    DISPID dispid;
    MemberKind kind;
    uint16_t slot; // vtable slot; the first after IDispatch's is 7
    bool hidden;
    uint8_t paramCount;
    const ParamDesc* params;
    Invoker invoke;
};
struct InterfaceDesc {
    const char* name;
    IID iid;
    bool dispatch; // a dual interface (derives from IDispatch)
    uint32_t memberCount;
    const MemberDesc* members;
};
struct CoclassDesc {
    const char* name;
    CLSID clsid;
    const char* progId;
    const IID* defaultInterface;
    const IID* defaultEvents; // may be null
};
struct TypeLibDesc {
    const char* name;
    Guid libid;
    uint16_t major, minor;
    LCID lcid;
    uint32_t interfaceCount;
    const InterfaceDesc* const* interfaces;
    uint32_t coclassCount;
    const CoclassDesc* coclasses;
};

struct ITypeInfo : IUnknown {
    virtual const InterfaceDesc& Desc() const = 0;
    virtual HRESULT GetIDsOfNames(const OLECHAR* const* names, uint32_t count, DISPID* ids) = 0;
    // Calls member dispid of `object` (a pointer to the interface this describes).
    virtual HRESULT Invoke(void* object, DISPID dispid, uint16_t flags, DispParams* params, Variant* result,
                           ExcepInfo* excep, uint32_t* argErr) = 0;
    // The description of a member of that kind, or null.
    virtual const MemberDesc* FindMember(DISPID dispid, MemberKind kind) const = 0;

protected:
    ~ITypeInfo() = default;
};
struct ITypeLib : IUnknown {
    virtual const TypeLibDesc& Desc() const = 0;
    virtual HRESULT GetTypeInfoOfGuid(const Guid& iid, ITypeInfo** out) = 0;

protected:
    ~ITypeLib() = default;
};

// Slots 3 to 6 after IUnknown's.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** out) = 0;
    virtual HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID dispid, const IID& riid, LCID lcid, uint16_t flags, DispParams* params,
                           Variant* result, ExcepInfo* excep, uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

// Type library registry, keyed by (library GUID, major, minor, locale). The descriptions
// must outlive their registration (they are the generated constant tables).
HRESULT RegisterTypeLib(const TypeLibDesc* lib);
HRESULT UnRegisterTypeLib(const Guid& libid, uint16_t major, uint16_t minor, LCID lcid);
// TYPE_E_LIBNOTREGISTERED when no such library is registered.
HRESULT LoadRegTypeLib(const Guid& libid, uint16_t major, uint16_t minor, LCID lcid, ITypeLib** out);

// Names are matched ignoring case; the first is the member, later ones its parameters.
// DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in each slot not found.
HRESULT DispGetIDsOfNames(ITypeInfo* info, const OLECHAR* const* names, uint32_t count, DISPID* ids);
HRESULT DispInvoke(void* object, ITypeInfo* info, DISPID dispid, uint16_t flags, DispParams* params,
                   Variant* result, ExcepInfo* excep, uint32_t* argErr);
// A dispatch object over `object` (the interface `info` describes), aggregated in outer
// (which may be null). *out is its inner unknown.
HRESULT CreateStdDispatch(IUnknown* outer, void* object, ITypeInfo* info, IUnknown** out);

// The standard dispatch over interface iid of a registered library: LoadRegTypeLib, the
// interface's type information, CreateStdDispatch(outer, object) and its IDispatch, which
// holds the one reference handed out. The library's lookup failure is returned as is.
HRESULT CreateTypeLibDispatch(const TypeLibDesc& lib, const IID& iid, IUnknown* outer, void* object, IDispatch** out);

// The IDispatch half of a generated dual interface I (which names its kIid and Library()).
// LibDispatch builds a standard dispatch object for each call and releases it after; when
// the library is not registered each call answers the lookup's failure and touches nothing.
template <class I>
class LibDispatch : public I {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        return With([&](IDispatch* d) { return d->GetTypeInfoCount(count); });
    }
    HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return With([&](IDispatch* d) { return d->GetTypeInfo(index, lcid, out); });
    }
    HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, uint32_t count, LCID lcid, DISPID* ids) override {
        return With([&](IDispatch* d) { return d->GetIDsOfNames(riid, names, count, lcid, ids); });
    }
    HRESULT Invoke(DISPID id, const IID& riid, LCID lcid, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* argErr) override {
        return With([&](IDispatch* d) { return d->Invoke(id, riid, lcid, flags, params, result, excep, argErr); });
    }

private:
    template <class F>
    HRESULT With(F&& call) {
        I* self = this;
        Ptr<IDispatch> d;
        HRESULT hr = CreateTypeLibDispatch(I::Library(), I::kIid, self, self, d.put());
        if (FAILED(hr) || !d) return FAILED(hr) ? hr : E_FAIL;
        return call(d.get());
    }
};

// The IDispatch half of a default interface: the interface's type information, loaded once
// (LoadInfo; again after a failure), DispGetIDsOfNames / DispInvoke over it.
template <class I>
class InfoDispatch : public I {
public:
    HRESULT LoadInfo() {
        if (info_) return S_OK;
        Ptr<ITypeLib> lib;
        const TypeLibDesc& d = I::Library();
        HRESULT hr = LoadRegTypeLib(d.libid, d.major, d.minor, d.lcid, lib.put());
        if (FAILED(hr)) return hr;
        return lib->GetTypeInfoOfGuid(I::kIid, info_.put());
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
        if (!info_) return TYPE_E_LIBNOTREGISTERED;
        *out = Ptr<ITypeInfo>(info_.get()).Detach();
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
        if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!info_) return TYPE_E_LIBNOTREGISTERED;
        return DispGetIDsOfNames(info_.get(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, const IID& riid, LCID, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* argErr) override {
        if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!info_) return TYPE_E_LIBNOTREGISTERED;
        return info_->Invoke(static_cast<I*>(this), id, flags, params, result, excep, argErr);
    }

private:
    Ptr<ITypeInfo> info_;
};

// ---- classes ----
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};
// The IUnknown of an object with one interface of its own: it answers IUnknown and kIid with
// that interface, its count starts at 1 (the maker's) and its last Release deletes it as Self.
template <class Self, class Interface, const IID& kIid>
class SingleInterface : public Interface {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == kIid)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (!left) delete static_cast<Self*>(this);
        return left;
    }

private:
    uint32_t refs_ = 1;
};
// A class factory that is an object of its own; Self gives CreateInstance and LockServer.
template <class Self>
using ClassFactory = SingleInterface<Self, IClassFactory, IID_IClassFactory>;
inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
// The registry holds a reference to the factory until the class is revoked.
HRESULT RegisterClassObject(const CLSID& clsid, const char* progId, IClassFactory* factory);
HRESULT RevokeClassObject(const CLSID& clsid);
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* out); // REGDB_E_CLASSNOTREG
HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, const IID& iid, void** out);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out);

// A control library exports this C entry; loading the library by absolute path calls it
// once, and it registers the library's classes and type libraries.
inline constexpr const char* kRegisterEntry = "VX_ComRegister";
using RegisterEntry = HRESULT (*)();
// Loads a control library (absolute path, never a search path) and runs its registration
// entry. Its module handle, or 0 with the result in *hr. The library stays loaded while its
// classes and type libraries are registered (the registries point into it).
os::Handle LoadControlLibrary(const std::string& absolutePath, HRESULT* hr);

} // namespace os::com
OS_API_END
