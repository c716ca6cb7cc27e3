// Invoke's argument unpacking against the generator's test library: a member of either
// interface, flags, named arguments and up to six arguments of any type, by value, by
// reference (null references too) and as arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/com_testlib.h"

using namespace vxtest;

namespace {

struct Input {
    const uint8_t* d;
    size_t n, at = 0;
    uint8_t Byte() { return at < n ? d[at++] : 0; }
    void Bytes(uint8_t* out, size_t k) {
        for (size_t i = 0; i < k; ++i) out[i] = Byte();
    }
};

constexpr VARTYPE kTypes[16] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DISPATCH,
                                VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_UI1, 99, VT_I4, VT_BSTR};

// Up to seven characters from the bytes after the first, which gives the length.
BSTR MakeString(const uint8_t* v) {
    char16_t text[7];
    uint32_t len = v[0] % 8;
    for (uint32_t i = 0; i < len; ++i) text[i] = char16_t(v[1 + i] < 0x80 ? v[1 + i] : v[1 + i] + 0x100);
    return SysAllocStringLen(text, len);
}

// A plain value of type vt from eight bytes, owning what it holds.
void Fill(Variant* out, VARTYPE vt, const uint8_t* v, IDispatch* self) {
    out->Clear();
    out->vt = vt;
    switch (vt) {
    case VT_BSTR: out->bstrVal = MakeString(v); break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        out->pdispVal = (v[0] & 1) ? nullptr : self;
        if (out->pdispVal) self->AddRef();
        break;
    case VT_VARIANT: out->vt = VT_I4; out->lVal = 5; break; // a VARIANT holds a value, not a VARIANT
    default: memcpy(&out->raw, v, 8); break;
    }
    if (vt == VT_BOOL) out->boolVal = (v[0] & 1) ? VARIANT_TRUE : (v[0] & 2) ? int16_t(v[1]) : VARIANT_FALSE;
}

SafeArray* MakeArray(VARTYPE vt, const uint8_t* v, IDispatch* self) {
    SafeArrayBound b[2] = {{uint32_t(v[1] % 5), int8_t(v[2])}, {uint32_t(v[3] % 3), int8_t(v[4])}};
    SafeArray* a = SafeArrayCreate(vt, 1 + (v[0] & 1), b);
    if (!a) return nullptr;
    size_t n = a->Count();
    for (size_t i = 0; i < n; ++i) {
        uint8_t e[8] = {uint8_t(i), uint8_t(v[5] + i), v[6], v[7], 0, 0, 0, 0};
        if (vt == VT_BSTR) static_cast<BSTR*>(a->data)[i] = MakeString(e);
        else if (vt == VT_VARIANT) Fill(&static_cast<Variant*>(a->data)[i], VT_I4, e, self);
        else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            if ((static_cast<IDispatch**>(a->data)[i] = (e[0] & 1) ? self : nullptr)) self->AddRef();
        } else memcpy(static_cast<uint8_t*>(a->data) + i * a->elementSize, e, a->elementSize);
    }
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TestLibRegistered lib;
    static Ptr<ITestDefault> ctl = MakeTestControl();
    static Ptr<ITestFeature> feature = ctl.As<ITestFeature>(IID_ITestFeature);
    Input in{data, size};
    uint8_t which = in.Byte(), member = in.Byte(), flagByte = in.Byte(), count = in.Byte() % 7, named = in.Byte();
    IDispatch* target = (which & 1) ? static_cast<IDispatch*>(feature.get()) : static_cast<IDispatch*>(ctl.get());
    const InterfaceDesc& desc = *VXTESTLib_Library().interfaces[which & 1];
    const MemberDesc& m = desc.members[member % desc.memberCount];
    uint16_t flags = m.kind == MemberKind::PropGet ? DISPATCH_PROPERTYGET
                   : m.kind == MemberKind::PropPut ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD;
    if (flagByte & 0x80) flags = flagByte & 0x0F;
    DISPID id = (which & 2) ? DISPID(int8_t(in.Byte())) : m.dispid;

    // The values references point at, and the arguments.
    std::vector<Variant> store(count), args(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t sel = in.Byte(), v[8];
        in.Bytes(v, 8);
        VARTYPE base = kTypes[sel & 15];
        bool byref = sel & 0x10, array = sel & 0x20, nullRef = sel & 0x40;
        Variant& s = store[i];
        if (array) {
            if (base == 99 || base == VT_EMPTY || base == VT_NULL) base = VT_I4;
            s.vt = VARTYPE(VT_ARRAY | base);
            // Referenced strings, arrays and objects start out empty, as an [out] parameter's
            // caller leaves them (the member overwrites them without freeing).
            s.parray = byref ? nullptr : MakeArray(base, v, target);
            if (byref) {
                args[i].vt = VARTYPE(VT_ARRAY | base | VT_BYREF);
                args[i].byref = nullRef ? nullptr : &s.parray;
            } else {
                args[i] = s; // its own copy
            }
            continue;
        }
        if (!byref) {
            if (base == VT_VARIANT || base == 99) { args[i].vt = base; continue; } // malformed by value: no payload
            Fill(&args[i], base, v, target);
            continue;
        }
        if (base == VT_EMPTY || base == VT_NULL || base == 99) base = VT_I4;
        if (base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN) s.vt = base;
        else Fill(&s, base, v, target);
        args[i].vt = VARTYPE(base | VT_BYREF);
        if (nullRef) args[i].byref = nullptr;
        else if (base == VT_VARIANT) {
            // The referenced VARIANT holds a value of another type.
            VARTYPE inner = kTypes[v[7] & 15];
            Fill(&s, inner == 99 || inner == VT_VARIANT ? VT_I2 : inner, v, target);
            args[i].pvarVal = &s;
        } else {
            args[i].byref = &s.raw;
        }
    }
    DISPID namedIds[2] = {DISPID_PROPERTYPUT, DISPID(int8_t(named))};
    DispParams p{count ? args.data() : nullptr, namedIds, count, 0};
    if ((named & 3) == 1 && count) p.cNamedArgs = 1;
    else if ((named & 3) == 2 && count) { p.cNamedArgs = 1; p.rgdispidNamedArgs = namedIds + 1; }
    Variant result;
    ExcepInfo excep;
    uint32_t argErr = 0;
    target->Invoke(id, GUID_NULL, 9, flags, &p, (named & 4) ? nullptr : &result, (named & 8) ? nullptr : &excep,
                   &argErr);
    // An element read back the typed way, whatever the array became.
    for (Variant& s : store)
        if ((s.vt & VT_ARRAY) && s.parray) {
            std::span<int32_t> e;
            if (s.parray->As(&e))
                for (int32_t x : e) (void)x;
        }
    SetErrorInfo(0, nullptr);
    return 0;
}
