// Results, GUIDs, references and aggregation, BSTRs, VARIANT conversions and safe arrays.
#include <gtest/gtest.h>

#include <cmath>

#include "os/com.h"

using namespace os::com;

namespace {

// Checks the COM base layer from the bottom up: constants and GUID text, string ownership, variant
// conversion, array access and aggregation. The conversion test runs a table of Change rows
// through VariantChangeType and compares the results as text made by AsText. The aggregation test
// uses the two small classes InnerThing and OuterThing, whose constructors and destructors share
// the g_alive count, so that count must be back at zero before another test relies on it.
TEST(ComTypes, ResultsAndGuidsCarryThePlatformsNumbers) {
    EXPECT_EQ(uint32_t(E_NOINTERFACE), 0x80004002u);
    EXPECT_EQ(uint32_t(DISP_E_OVERFLOW), 0x8002000Au);
    EXPECT_EQ(uint32_t(TYPE_E_LIBNOTREGISTERED), 0x8002801Du);
    EXPECT_EQ(IID_IDispatch.ToString(), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(IID_IObjectSafety.ToString(), "{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
    Guid g;
    // Lower-case digits are accepted, though ToString writes upper case.
    ASSERT_TRUE(Guid::Parse("{1cf2b120-547d-101b-8e65-08002b2bd119}", &g));
    EXPECT_EQ(g, IID_IErrorInfo);
    // In order: nothing at all, no braces, one digit short, a plus where a hyphen belongs, and a
    // digit that is not hexadecimal.
    for (const char* bad : {"", "1CF2B120-547D-101B-8E65-08002B2BD119", "{1CF2B120-547D-101B-8E65-08002B2BD11}",
                            "{1CF2B120+547D-101B-8E65-08002B2BD119}", "{1CF2B120-547D-101B-8E65-08002B2BD11G}"})
        EXPECT_FALSE(Guid::Parse(bad, &g)) << bad;
}

TEST(ComTypes, BstrKeepsNullApartFromEmptyThroughCopies) {
    Bstr null, empty(std::string_view(""));
    EXPECT_TRUE(null.IsNull());
    ASSERT_FALSE(empty.IsNull());
    Bstr nullCopy(null), emptyCopy(empty);
    EXPECT_TRUE(nullCopy.IsNull());
    EXPECT_FALSE(emptyCopy.IsNull());
    EXPECT_EQ(emptyCopy.Length(), 0u);
    // OwnBstr takes the string over, so the variant gets a detached copy and empty keeps its own.
    Variant vn = Variant::OwnBstr(nullptr), ve = Variant::OwnBstr(Bstr(empty).Detach());
    Variant vnc(vn), vec(ve);
    EXPECT_EQ(vnc.bstrVal, nullptr);
    ASSERT_NE(vec.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(vec.bstrVal), 0u);
    // Embedded NULs and characters beyond the basic plane survive.
    const char16_t text[] = {u'a', 0, 0xD83D, 0xDE00};
    Bstr b(std::u16string_view(text, 4));
    // Length counts UTF-16 units: the letter, the NUL and the two halves of a surrogate pair make
    // 4. A terminator-based length would stop at 1.
    EXPECT_EQ(b.Length(), 4u);
    EXPECT_EQ(Bstr(b.Utf8()).Length(), 4u);
    EXPECT_EQ(Bstr(std::string_view("h\xC3\xA9")).Utf8(), "h\xC3\xA9");
}

struct Change {
    Variant from;
    VARTYPE to;
    HRESULT hr;
    const char* text; // the result as a string (via the same conversion), for successes
};

// Puts the type before the value, so a right number of the wrong type still fails. Booleans print
// their raw number, which makes true -1.
std::string AsText(const Variant& v) {
    switch (v.vt) {
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_R4: { char b[32]; snprintf(b, sizeof b, "R4 %g", double(v.fltVal)); return b; }
    case VT_R8: { char b[32]; snprintf(b, sizeof b, "R8 %.17g", v.dblVal); return b; }
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    case VT_BSTR: return "BSTR " + BstrToUtf8(v.bstrVal);
    default: return "vt " + std::to_string(v.vt);
    }
}

TEST(ComTypes, VariantChangeTypeBetweenTheAutomationTypes) {
    std::vector<Change> rows;
    auto row = [&](Variant v, VARTYPE to, HRESULT hr, const char* text) { rows.push_back({std::move(v), to, hr, text}); };
    row(Variant::I2(-7), VT_I4, S_OK, "I4 -7");
    row(Variant::I4(40000), VT_I2, DISP_E_OVERFLOW, "");
    row(Variant::I4(-32768), VT_I2, S_OK, "I2 -32768");
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    row(Variant::R8(2.5), VT_I4, S_OK, "I4 2");
    row(Variant::R8(3.5), VT_I4, S_OK, "I4 4");
    row(Variant::R8(-2.5), VT_I2, S_OK, "I2 -2");
    // One more than the largest int32.
    row(Variant::R8(2147483648.0), VT_I4, DISP_E_OVERFLOW, "");
    row(Variant::R8(1e300), VT_R4, DISP_E_OVERFLOW, "");
    row(Variant::R4(0.5f), VT_R8, S_OK, "R8 0.5");
    row(Variant::Bool(true), VT_I4, S_OK, "I4 -1");
    row(Variant::I4(5), VT_BOOL, S_OK, "BOOL -1");
    row(Variant::R8(0), VT_BOOL, S_OK, "BOOL 0");
    row(Variant::Str("abc"), VT_I4, DISP_E_TYPEMISMATCH, "");
    row(Variant::Str(" 42 "), VT_I4, S_OK, "I4 42");
    row(Variant::Str("1.5"), VT_I2, S_OK, "I2 2");
    row(Variant::Str("99999"), VT_I2, DISP_E_OVERFLOW, "");
    // Well-formed but beyond a double's range, hence overflow and not a type mismatch.
    row(Variant::Str("1e400"), VT_R8, DISP_E_OVERFLOW, "");
    row(Variant::Str("-0.25"), VT_R4, S_OK, "R4 -0.25");
    // An empty string is no number, whereas the empty variant further down converts to 0.
    row(Variant::Str(""), VT_R8, DISP_E_TYPEMISMATCH, "");
    row(Variant::Str("1,5"), VT_R8, DISP_E_TYPEMISMATCH, "");
    row(Variant::Str("TRUE"), VT_BOOL, S_OK, "BOOL -1");
    row(Variant::Str("0"), VT_BOOL, S_OK, "BOOL 0");
    row(Variant::I4(-12), VT_BSTR, S_OK, "BSTR -12");
    row(Variant::R8(0.1), VT_BSTR, S_OK, "BSTR 0.1");
    row(Variant::R8(1e20), VT_BSTR, S_OK, "BSTR 1E+20");
    // The text is made at float precision; widened to double first, 0.1f would show as
    // 0.10000000149.
    row(Variant::R4(0.1f), VT_BSTR, S_OK, "BSTR 0.1");
    row(Variant::Bool(true), VT_BSTR, S_OK, "BSTR -1");
    row(Variant(), VT_I4, S_OK, "I4 0");
    row(Variant(), VT_BSTR, S_OK, "BSTR ");
    for (auto& r : rows) {
        // A recognisable starting value, so that a failed conversion that writes to its output
        // shows up.
        Variant out = Variant::I4(777);
        HRESULT hr = VariantChangeType(&out, &r.from, 0, r.to);
        SCOPED_TRACE(AsText(r.from) + " -> " + std::to_string(r.to));
        EXPECT_EQ(hr, r.hr);
        if (SUCCEEDED(hr)) EXPECT_EQ(AsText(out), r.text);
        else EXPECT_EQ(AsText(out), "I4 777"); // untouched on failure
    }
    // The alphabetic form of booleans, and in place.
    Variant b = Variant::Bool(false);
    // Source and destination are the same variant, so the old value must be read before it is
    // replaced.
    ASSERT_EQ(VariantChangeType(&b, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(AsText(b), "BSTR False");
    // Through references.
    int32_t x = 70000;
    // The variant holds x's address, not its value, so setting x to 9 below changes what the next
    // conversion reads.
    Variant ref = Variant::Ref(VT_I4, &x), out;
    EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_I2), DISP_E_OVERFLOW);
    x = 9;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(AsText(out), "R8 9");
    Variant nul;
    nul.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&out, &nul, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &out, 0, 99), DISP_E_BADVARTYPE);
}

TEST(ComTypes, SafeArrayElementAccessIsTypedAndChecked) {
    // Each bound is a count and a lower index: the first dimension runs 0 to 2, the second 1 to 2.
    SafeArrayBound two[2] = {{3, 0}, {2, 1}};
    SafeArray* m = SafeArrayCreate(VT_I4, 2, two);
    ASSERT_NE(m, nullptr);
    std::span<int32_t> e;
    EXPECT_FALSE(m->As(&e)); // two dimensions read as one
    EXPECT_TRUE(e.empty());
    int32_t idx[2] = {2, 2}, v = 5, got = 0;
    EXPECT_EQ(SafeArrayPutElement(m, idx, &v), S_OK);
    EXPECT_EQ(SafeArrayGetElement(m, idx, &got), S_OK);
    EXPECT_EQ(got, 5);
    // Offset (2 - 0) + (2 - 1) * 3 = 5.
    EXPECT_EQ(static_cast<int32_t*>(m->data)[5], 5); // the first index varies fastest
    // The first goes past the upper end of dimension one, the second falls below the lower bound
    // of dimension two.
    int32_t out1[2] = {3, 1}, out2[2] = {0, 0};
    EXPECT_EQ(SafeArrayGetElement(m, out1, &got), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(m, out2, &got), DISP_E_BADINDEX);
    int32_t lb = 0, ub = 0;
    // Dimensions are numbered from 1, so 2 is the last one here and 3 is refused.
    EXPECT_EQ(SafeArrayGetLBound(m, 2, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(m, 2, &ub), S_OK);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 2);
    EXPECT_EQ(SafeArrayGetLBound(m, 3, &lb), DISP_E_BADINDEX);
    // Locked arrays stay.
    ASSERT_EQ(SafeArrayLock(m), S_OK);
    EXPECT_EQ(SafeArrayDestroy(m), DISP_E_ARRAYISLOCKED);
    // The variant now owns the array. The refused clear must leave it in place, since the clear
    // after unlocking is what frees it.
    Variant holder = Variant::OwnArray(m, VT_I4);
    EXPECT_EQ(VariantClear(&holder), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(m), S_OK);
    EXPECT_EQ(SafeArrayUnlock(m), E_UNEXPECTED);
    EXPECT_EQ(VariantClear(&holder), S_OK);

    SafeArray* s = SafeArrayCreateVector(VT_I2, 0, 4);
    std::span<int32_t> wrong;
    std::span<int16_t> right;
    EXPECT_FALSE(s->As(&wrong)); // I2 elements are not read as I4
    EXPECT_TRUE(s->As(&right));
    EXPECT_EQ(right.size(), 4u);
    EXPECT_EQ(SafeArrayDestroy(s), S_OK);
    EXPECT_EQ(SafeArrayCreate(VT_DISPATCH | VT_BYREF, 1, two), nullptr);
    // 2^31 * 2^31 elements of 8 bytes is 2^65, which wraps to 0 in 64 bits; creation must notice
    // that and not allocate a tiny block.
    SafeArrayBound huge[2] = {{0x80000000u, 0}, {0x80000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);

    // Strings and variants copy deeply.
    SafeArray* strs = SafeArrayCreateVector(VT_BSTR, 1, 2);
    int32_t i1 = 1;
    Bstr hello(std::string_view("hello"));
    // For BSTR elements the string itself is passed, not its address; reading one back takes the
    // address of a BSTR and yields a copy the caller frees.
    ASSERT_EQ(SafeArrayPutElement(strs, &i1, hello.get()), S_OK);
    Variant a = Variant::OwnArray(strs, VT_BSTR), b(a);
    ASSERT_NE(b.parray, a.parray);
    BSTR got1 = nullptr;
    ASSERT_EQ(SafeArrayGetElement(b.parray, &i1, &got1), S_OK);
    EXPECT_EQ(BstrToUtf8(got1), "hello");
    EXPECT_NE(got1, static_cast<BSTR*>(a.parray->data)[0]);
    SysFreeString(got1);
}

// An outer object that aggregates an inner one: the inner's interfaces answer for the outer.
struct IInnerThing : IUnknown {
    virtual int Twice(int x) = 0;

protected:
    // Protected and not virtual, so nobody can delete through the interface; lifetime ends through
    // Release.
    ~IInnerThing() = default;
};
constexpr IID IID_IInnerThing{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID IID_IOuterThing{0x12345678, 0x1, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}};
int g_alive = 0;

class InnerThing final : public Object, public IInnerThing {
public:
    explicit InnerThing(IUnknown* outer) : Object(outer) { ++g_alive; }
    ~InnerThing() override { --g_alive; }
    OS_COM_FORWARD_UNKNOWN
    int Twice(int x) override { return 2 * x; }

private:
    // IUnknown is not listed, yet creation through IID_IUnknown is expected to work: the Object
    // base answers that one.
    void* Lookup(const IID& iid) override { return iid == IID_IInnerThing ? static_cast<IInnerThing*>(this) : nullptr; }
};

class OuterThing final : public Object, public IDispatch {
public:
    explicit OuterThing(IUnknown* outer) : Object(outer) {
        ++g_alive;
        // An aggregated object may only be asked for IUnknown at creation; the outer keeps that
        // pointer to reach the inner's other interfaces later.
        EXPECT_EQ(CreateObject<InnerThing>(Controlling(), IID_IUnknown, inner_.put_void()), S_OK);
    }
    ~OuterThing() override { --g_alive; }
    OS_COM_FORWARD_UNKNOWN
    HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DispParams*, Variant*, ExcepInfo*, uint32_t*) override {
        return E_NOTIMPL;
    }

private:
    void* Lookup(const IID& iid) override {
        // IID_IOuterThing has no type of its own here; it is answered with the IDispatch pointer.
        if (iid == IID_IOuterThing || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
        void* p = nullptr;
        // The inner answers its own interfaces (adding a reference to us through the outer).
        if (inner_ && SUCCEEDED(inner_->QueryInterface(iid, &p))) {
            // Lookup returns a bare pointer without a reference of its own, so the one
            // QueryInterface added is given back; kept, it would stop the outer from ever being
            // destroyed.
            static_cast<IUnknown*>(p)->Release();
            return p;
        }
        return nullptr;
    }
    Ptr<IUnknown> inner_;
};

TEST(ComTypes, AggregatedObjectsShareTheOutersIdentityAndCount) {
    {
        Ptr<IUnknown> outer;
        ASSERT_EQ(CreateObject<OuterThing>(nullptr, IID_IUnknown, outer.put_void()), S_OK);
        // One outer and the inner it created.
        EXPECT_EQ(g_alive, 2);
        Ptr<IInnerThing> thing = outer.As<IInnerThing>(IID_IInnerThing);
        ASSERT_TRUE(thing);
        EXPECT_EQ(thing->Twice(21), 42);
        // Back from the inner interface to the outer's, and the same identity.
        Ptr<IDispatch> d = thing.As<IDispatch>(IID_IOuterThing);
        EXPECT_TRUE(d);
        Ptr<IUnknown> id1 = thing.As<IUnknown>(IID_IUnknown);
        // COM identity: asking any interface of an object for IUnknown must give the same pointer,
        // even when starting from the inner.
        EXPECT_EQ(id1.get(), outer.get());
        outer.reset();
        d.reset();
        id1.reset();
        EXPECT_EQ(g_alive, 2); // the inner interface keeps the whole object
        // Neither object knows this interface, so the query runs through both lookups and ends
        // empty.
        EXPECT_EQ(thing.As<IUnknown>(IID_IClassFactory).get(), nullptr);
    }
    // Leaving the block released thing, the last reference, which takes the outer and then its
    // inner with it.
    EXPECT_EQ(g_alive, 0);
    // An outer that asks an aggregable class for anything but IUnknown is refused.
    Ptr<IUnknown> dummyOuter;
    ASSERT_EQ(CreateObject<OuterThing>(nullptr, IID_IUnknown, dummyOuter.put_void()), S_OK);
    // Starts non-null so that the check below proves the refusal clears it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateObject<InnerThing>(dummyOuter.get(), IID_IInnerThing, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
}

} // namespace
