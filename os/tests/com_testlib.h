// The test library's class: every member of the generator's test library, a default
// interface answering through its kept type information and a feature interface through a
// standard dispatch built for each call.
#pragma once

#include <string>

#include "os/com.h"
#include "vxtestlib.h"

namespace vxtest {

using namespace os::com;
using namespace vxtestlib;

// Serves calls on two interfaces from a few fields held in the object, so callers can check
// values, strings, variants and arrays going both ways. MakeTestControl raises the shared live
// count, then creates the object, and the destructor lowers the count again. Queries arrive at
// Lookup, which picks the base subobject for the interface asked for. TestLibRegistered keeps the
// type library registered for the length of a scope.
class TestControl final : public Object,
                          public ITestDefault_Forwarders<InfoDispatch<ITestDefault>>,
                          public LibDispatch<ITestFeature>,
                          public ISupportErrorInfo {
public:
    explicit TestControl(IUnknown* outer) : Object(outer) { LoadInfo(); }
    OS_COM_FORWARD_UNKNOWN
    static int live;
    // The matching increment sits in MakeTestControl, not in the constructor, so an object created
    // another way must raise live itself or the count ends too low.
    ~TestControl() override { --live; }

    // ITestDefault
    HRESULT get_Value(int32_t* v) override { *v = value_; return S_OK; }
    HRESULT put_Value(int32_t v) override { value_ = v; return S_OK; }
    // Detach gives up the temporary copy's string; otherwise its destructor would free what the
    // caller receives.
    HRESULT get_Name(BSTR* out) override { *out = Bstr(name_).Detach(); return S_OK; }
    HRESULT put_Name(BSTR name) override {
        // The length comes from the BSTR, not from a terminator, so embedded NULs are kept; a null
        // name is stored as null, not as empty.
        name_ = name ? Bstr(std::u16string_view(name, SysStringLen(name))) : Bstr();
        return S_OK;
    }
    // Unsigned arithmetic makes overflow wrap: 20 gives 41, and 0x7FFFFFFF gives -1.
    HRESULT Secret(int32_t x, int32_t* r) override { *r = int32_t(uint32_t(x) * 2 + 1); return S_OK; }
    HRESULT Scale(double a, float b, VARIANT_BOOL flag, double* r) override {
        *r = a * b * (flag ? -1 : 1);
        return S_OK;
    }
    HRESULT Swap(int16_t* a, BSTR* b) override {
        *a = int16_t(-int32_t(*a));
        std::u16string s(*b ? *b : u"", SysStringLen(*b));
        std::u16string rev(s.rbegin(), s.rend());
        // The old string is freed only after its reversed copy exists, and the caller then owns
        // just the replacement.
        SysFreeString(*b);
        *b = SysAllocStringLen(rev.data(), uint32_t(rev.size()));
        return S_OK;
    }
    // Gives the type number, a colon and the value as text: an I4 of 5 (VT_I4 is 3) becomes "3:5".
    // If the conversion fails, r is not written.
    HRESULT Describe(const Variant& v, BSTR* r) override {
        Variant s;
        HRESULT hr = VariantChangeType(&s, &v, VARIANT_ALPHABOOL, VT_BSTR);
        if (FAILED(hr)) return hr;
        *r = SysAllocStringUtf8(std::to_string(v.vt) + ":" + BstrToUtf8(s.bstrVal));
        return S_OK;
    }
    HRESULT Sum(SafeArray* values, int32_t* r) override {
        std::span<int32_t> e;
        if (!values || !values->As(&e)) return DISP_E_TYPEMISMATCH;
        // Summed unsigned so that a total past the int32 range wraps instead of being undefined.
        uint32_t sum = 0;
        for (int32_t x : e) sum += uint32_t(x);
        *r = int32_t(sum);
        return S_OK;
    }
    HRESULT Fail(int32_t code) override {
        return RaiseError(code, "failed with " + std::to_string(code), "TestControl", IID_ITestDefault);
    }
    // Only spaces separate words. "  ab cd" gives first "ab", count 2 and VARIANT_TRUE; a text of
    // spaces alone gives an empty first word, 0 and VARIANT_FALSE.
    HRESULT Split(BSTR text, BSTR* first, int32_t* count, VARIANT_BOOL* r) override {
        std::string t = BstrToUtf8(text), w;
        int32_t n = 0;
        size_t i = 0;
        while (i < t.size()) {
            while (i < t.size() && t[i] == ' ') ++i;
            // Without this, trailing spaces would count as one more, empty word.
            if (i == t.size()) break;
            size_t j = t.find(' ', i);
            if (j == std::string::npos) j = t.size();
            if (!n) w = t.substr(i, j - i);
            ++n;
            i = j;
        }
        *first = SysAllocStringUtf8(w);
        *count = n;
        *r = n ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Mode(int32_t* r) override { *r = TM_ON; return S_OK; }

    // ITestFeature
    HRESULT Add(int32_t a, int32_t b, int32_t* r) override { *r = int32_t(uint32_t(a) + uint32_t(b)); return S_OK; }
    HRESULT Reserved() override { return S_FALSE; }
    HRESULT get_Count(int32_t* r) override { *r = ++countCalls_; return S_OK; }
    HRESULT Range(int32_t lo, int32_t hi, SafeArray** r) override {
        // The difference is taken in 64 bits because hi - lo could overflow in 32. Up to 1001
        // elements pass, and 3 to 5 yields {3, 4, 5}.
        if (hi < lo || int64_t(hi) - lo > 1000) return E_INVALIDARG;
        *r = SafeArrayCreateVector(VT_I4, 0, uint32_t(hi - lo + 1));
        std::span<int32_t> e;
        (*r)->As(&e);
        for (int32_t i = lo; i <= hi; ++i) e[size_t(i - lo)] = i;
        return S_OK;
    }
    HRESULT get_Flag(VARIANT_BOOL* r) override { *r = flag_; return S_OK; }
    // Any nonzero value is stored as VARIANT_TRUE, so get_Flag returns one of the two standard
    // values.
    HRESULT put_Flag(VARIANT_BOOL v) override { flag_ = v ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
    HRESULT Echo(Variant* v) override {
        if (v->vt == VT_I4) v->lVal = int32_t(uint32_t(v->lVal) + 1);
        else if (v->vt == VT_BSTR) *v = Variant::Str(BstrToUtf8(v->bstrVal) + "!");
        else return DISP_E_TYPEMISMATCH;
        return S_OK;
    }

    HRESULT Pick(int32_t index, Variant* r) override {
        if (index == 0) *r = Variant::Str("zero");
        else if (index == 1) *r = Variant::R8(1.5);
        else if (index != 2) return DISP_E_BADINDEX; // 2: left empty
        return S_OK;
    }
    HRESULT Internal(int32_t* r) override { *r = 77; return S_OK; }

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(const IID& iid) override { return iid == IID_ITestDefault ? S_OK : S_FALSE; }

    ITestDefault* Default() { return this; }
    ITestFeature* Feature() { return this; }

protected:
    ITestFeature* Serving_ITestFeature() override { return this; }
    HRESULT CommandAvailability(int32_t command, int32_t* out) override { *out = int32_t(uint32_t(command) + 1); return S_OK; }

private:
    void* Lookup(const IID& iid) override {
        // Plain IDispatch goes to the default interface. The casts matter because, with several
        // bases, each interface pointer may have a different address.
        if (iid == IID_IDispatch || iid == IID_ITestDefault) return static_cast<ITestDefault*>(this);
        if (iid == IID_ITestFeature) return static_cast<ITestFeature*>(this);
        if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
        return nullptr;
    }
    int32_t value_ = 0, countCalls_ = 0;
    VARIANT_BOOL flag_ = VARIANT_FALSE;
    Bstr name_;
};
inline int TestControl::live = 0;

// Makes one, answering its default interface.
inline Ptr<ITestDefault> MakeTestControl() {
    Ptr<ITestDefault> p;
    ++TestControl::live;
    CreateObject<TestControl>(nullptr, IID_ITestDefault, p.put_void());
    return p;
}

// Registers the test library for the life of a test.
struct TestLibRegistered {
    TestLibRegistered() { RegisterTypeLib(&VXTESTLib_Library()); }
    ~TestLibRegistered() {
        // Unregistering goes by the same descriptor's id, version and locale. As a destructor it
        // also runs when a failed ASSERT leaves the test early.
        const TypeLibDesc& d = VXTESTLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    }
};

} // namespace vxtest
