// VARIANT copies, clears and the conversions between the automation types.
#include <charconv>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "os/com.h"

namespace os::com {

// Manages what a variant owns and converts between types. Copy, assignment and destruction go
// through VariantCopy and VariantClear, which alone decide what a type tag owns. VariantChangeType
// has Read reduce the source to a Value, picks ToInteger, ToReal or text formatting by target
// type, and builds the result in a local. That local is moved into dst only on success, so a
// failed conversion leaves dst alone, and dst may be the same variant as src.
Variant::Variant(const Variant& o) { VariantCopy(this, &o); }
Variant& Variant::operator=(const Variant& o) {
    if (this != &o) VariantCopy(this, &o);
    return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        Clear();
        vt = o.vt;
        raw = o.raw;
        // The source gives up its tag and bits; otherwise both variants would release the same
        // string, array or object.
        o.vt = VT_EMPTY;
        o.raw = 0;
    }
    return *this;
}
Variant::~Variant() { Clear(); }
void Variant::Clear() { VariantClear(this); }

// The variant takes over the array itself without copying, so the caller must not destroy it
// afterwards.
Variant Variant::OwnArray(SafeArray* a, VARTYPE elementVt) {
    Variant r;
    r.vt = VARTYPE(VT_ARRAY | elementVt);
    r.parray = a;
    return r;
}

HRESULT VariantClear(Variant* v) {
    if (!v) return E_INVALIDARG;
    // A by-reference variant points at storage owned elsewhere, so only its tag and pointer are
    // reset.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (v->parray) {
                HRESULT hr = SafeArrayDestroy(v->parray);
                // Happens for a locked array. The variant keeps its tag and pointer, so it can be
                // cleared again after unlocking.
                if (FAILED(hr)) return hr;
            }
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    v->vt = VT_EMPTY;
    v->raw = 0;
    return S_OK;
}

HRESULT VariantCopy(Variant* dst, const Variant* src) {
    if (!dst || !src) return E_INVALIDARG;
    if (dst == src) return S_OK;
    // The copy is completed here before dst is cleared. A failure then leaves dst intact, and src
    // may lie inside something dst owns, such as an element of its array.
    Variant tmp;
    tmp.vt = src->vt;
    tmp.raw = src->raw;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            tmp.parray = nullptr;
            if (src->parray) {
                HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
                if (FAILED(hr)) { tmp.vt = VT_EMPTY; return hr; }
            }
        } else if (src->vt == VT_BSTR) {
            tmp.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
            if (src->bstrVal && !tmp.bstrVal) { tmp.vt = VT_EMPTY; return E_OUTOFMEMORY; }
        } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
            // tmp already holds the same pointer from raw; this reference makes it a second owner.
            src->punkVal->AddRef();
        }
    }
    HRESULT hr = VariantClear(dst);
    // If dst refuses to be cleared, tmp still owns the new copy and its destructor releases it.
    if (FAILED(hr)) return hr;
    dst->vt = tmp.vt;
    dst->raw = tmp.raw;
    // dst owns the contents now. Without this reset tmp's destructor would release them as well.
    tmp.vt = VT_EMPTY;
    tmp.raw = 0;
    return S_OK;
}

namespace {

// A source value read through any reference.
struct Value {
    // Same marks types that convert only to themselves, and Bad a variant that cannot be read. Int
    // and Bool use i, Real uses d and Str uses s.
    enum Kind { Empty, Int, Real, Bool, Str, Same, Bad } kind = Bad;
    int64_t i = 0;
    double d = 0;
    // Borrowed from the variant that was read and not freed here, so a Value must not outlive its
    // source.
    BSTR s = nullptr;
};

Value Read(const Variant& v) {
    Value r;
    VARTYPE base = VARTYPE(v.vt & ~VT_BYREF);
    bool ref = v.vt & VT_BYREF;
    // A null reference stays Bad, which VariantChangeType reports as DISP_E_BADVARTYPE.
    if (ref && !v.byref) return r;
    if (base & VT_ARRAY) { r.kind = Value::Same; return r; }
    switch (base) {
    case VT_EMPTY: r.kind = ref ? Value::Bad : Value::Empty; break;
    case VT_I2: r.kind = Value::Int; r.i = ref ? *v.piVal : v.iVal; break;
    case VT_I4: r.kind = Value::Int; r.i = ref ? *v.plVal : v.lVal; break;
    case VT_UI1: r.kind = Value::Int; r.i = ref ? *v.pbVal : v.bVal; break;
    case VT_R4: r.kind = Value::Real; r.d = ref ? *v.pfltVal : v.fltVal; break;
    case VT_R8: r.kind = Value::Real; r.d = ref ? *v.pdblVal : v.dblVal; break;
    // Any nonzero boolean becomes -1. Converting true to VT_I2 therefore gives -1, while VT_UI1
    // overflows because its range starts at 0.
    case VT_BOOL: r.kind = Value::Bool; r.i = (ref ? *v.pboolVal : v.boolVal) ? -1 : 0; break;
    case VT_BSTR: r.kind = Value::Str; r.s = ref ? *v.pbstrVal : v.bstrVal; break;
    case VT_VARIANT: if (ref) return Read(*v.pvarVal); break;
    default: r.kind = Value::Same; break;
    }
    return r;
}

// The whole trimmed text must be a number: " 12 " gives 12, while "12x" fails because parsing
// stops before the end.
bool ParseNumber(BSTR s, double* out) {
    std::string t = BstrToUtf8(s);
    size_t a = 0, b = t.size();
    while (a < b && (t[a] == ' ' || t[a] == '\t')) ++a;
    while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t')) --b;
    if (a == b) return false;
    // Skipped by hand because from_chars does not accept a leading plus.
    if (t[a] == '+') ++a;
    // from_chars reads the C locale's form whatever the process locale is.
    auto res = std::from_chars(t.data() + a, t.data() + b, *out, std::chars_format::general);
    // Text too large for a double, such as "1e999", succeeds as infinity, so that both callers
    // report overflow and not a type mismatch.
    if (res.ec == std::errc::result_out_of_range) { *out = HUGE_VAL; return true; }
    return res.ec == std::errc() && res.ptr == t.data() + b && std::isfinite(*out);
}

// Only s is folded, and only for A to Z, so word must be given in lower case.
bool EqualsIgnoringCase(BSTR s, const char* word) {
    uint32_t n = SysStringLen(s), k = 0;
    for (; k < n && word[k]; ++k) {
        char16_t c = s[k];
        if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
        if (c != char16_t(word[k])) return false;
    }
    // Both must end together: "tru" and "truex" do not match "true".
    return k == n && !word[k];
}

HRESULT ToInteger(const Value& v, int64_t lo, int64_t hi, int64_t* out) {
    double d;
    switch (v.kind) {
    case Value::Empty: *out = 0; return S_OK;
    case Value::Int:
    case Value::Bool:
        if (v.i < lo || v.i > hi) return DISP_E_OVERFLOW;
        *out = v.i;
        return S_OK;
    case Value::Real: d = v.d; break;
    case Value::Str:
        if (!ParseNumber(v.s, &d)) return DISP_E_TYPEMISMATCH;
        break;
    default: return DISP_E_TYPEMISMATCH;
    }
    // Also stops NaN, which would pass both range comparisons below and reach the integer cast.
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    // Half to even, as the platform rounds.
    double r = std::nearbyint(d);
    // An exact half is halved and rounded, then doubled: 2.5 becomes 1.25, 1, then 2, and 3.5
    // becomes 1.75, 2, then 4.
    if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::nearbyint(d / 2.0);
    // The range applies to the rounded value. For VT_I2, 32767.4 rounds to 32767 and fits, while
    // 32767.5 rounds to 32768 and overflows.
    if (r < double(lo) || r > double(hi)) return DISP_E_OVERFLOW;
    *out = int64_t(r);
    return S_OK;
}

HRESULT ToReal(const Value& v, double* out) {
    switch (v.kind) {
    case Value::Empty: *out = 0; return S_OK;
    case Value::Int:
    case Value::Bool: *out = double(v.i); return S_OK;
    case Value::Real: *out = v.d; return S_OK;
    case Value::Str:
        if (!ParseNumber(v.s, out)) return DISP_E_TYPEMISMATCH;
        if (!std::isfinite(*out)) return DISP_E_OVERFLOW;
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

std::string FormatReal(double d, int digits) {
    char buf[64];
    // %G drops trailing zeros and turns to an exponent for large values: with 15 digits 0.5 prints
    // as "0.5" and 1e20 as "1E+20".
    snprintf(buf, sizeof buf, "%.*G", digits, d);
    return buf;
}

} // namespace

HRESULT VariantChangeType(Variant* dst, const Variant* src, uint16_t flags, VARTYPE vt) {
    if (!dst || !src) return E_INVALIDARG;
    if (vt == VT_VARIANT || vt == src->vt) {
        Variant tmp(*src);
        // The copy constructor cannot return an error, but a failed copy leaves tmp empty, so the
        // differing tag reveals it.
        if (tmp.vt != src->vt) return E_OUTOFMEMORY;
        *dst = std::move(tmp);
        return S_OK;
    }
    Value v = Read(*src);
    if (v.kind == Value::Bad) return DISP_E_BADVARTYPE;
    if (v.kind == Value::Same) {
        // Objects, arrays and errors convert only to their own type (read through a reference).
        VARTYPE base = VARTYPE(src->vt & ~VT_BYREF);
        if (base != vt || !(src->vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
        Variant ref;
        ref.vt = base;
        ref.raw = 0;
        memcpy(&ref.raw, src->byref, sizeof(void*));
        // ref only borrows the referenced value and this makes an owned copy. ref is then emptied
        // so that its destructor does not release what belongs to the caller.
        Variant tmp(ref);
        ref.vt = VT_EMPTY;
        *dst = std::move(tmp);
        return S_OK;
    }
    Variant out;
    HRESULT hr = S_OK;
    int64_t i = 0;
    double d = 0;
    switch (vt) {
    case VT_I2:
        hr = ToInteger(v, INT16_MIN, INT16_MAX, &i);
        out.vt = VT_I2; out.iVal = int16_t(i);
        break;
    case VT_I4:
        hr = ToInteger(v, INT32_MIN, INT32_MAX, &i);
        out.vt = VT_I4; out.lVal = int32_t(i);
        break;
    case VT_UI1:
        hr = ToInteger(v, 0, 255, &i);
        out.vt = VT_UI1; out.bVal = uint8_t(i);
        break;
    case VT_R4:
        hr = ToReal(v, &d);
        // Tested while still a double, before the narrowing cast to float.
        if (SUCCEEDED(hr) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
        out.vt = VT_R4; out.fltVal = float(d);
        break;
    case VT_R8:
        hr = ToReal(v, &d);
        out.vt = VT_R8; out.dblVal = d;
        break;
    case VT_BOOL:
        // The two words are tried before numbers. Other text must parse as a number, so "5" is
        // true and "yes" is a type mismatch.
        if (v.kind == Value::Str && EqualsIgnoringCase(v.s, "true")) d = 1;
        else if (v.kind == Value::Str && EqualsIgnoringCase(v.s, "false")) d = 0;
        else hr = ToReal(v, &d);
        out.vt = VT_BOOL; out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_BSTR: {
        std::string text;
        switch (v.kind) {
        case Value::Empty: break;
        case Value::Int: text = std::to_string(v.i); break;
        case Value::Bool:
            text = (flags & VARIANT_ALPHABOOL) ? (v.i ? "True" : "False") : (v.i ? "-1" : "0");
            break;
        // A float widened to double shows noise beyond 7 digits: 0.1f would print as
        // 0.100000001490116 with 15.
        case Value::Real: text = FormatReal(v.d, (src->vt & ~VT_BYREF) == VT_R4 ? 7 : 15); break;
        case Value::Str: text = BstrToUtf8(v.s); break;
        default: hr = DISP_E_TYPEMISMATCH;
        }
        if (SUCCEEDED(hr)) {
            out.vt = VT_BSTR;
            // A string source is copied by its length from the original, not rebuilt from the
            // UTF-8 text.
            out.bstrVal = v.kind == Value::Str ? SysAllocStringLen(v.s, SysStringLen(v.s)) : SysAllocStringUtf8(text);
            if (!out.bstrVal) hr = E_OUTOFMEMORY;
        }
        break;
    }
    case VT_EMPTY:
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_NULL:
        hr = DISP_E_TYPEMISMATCH;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) {
        if (out.vt != VT_BSTR) out.vt = VT_EMPTY;
        return hr;
    }
    *dst = std::move(out);
    return S_OK;
}

} // namespace os::com
