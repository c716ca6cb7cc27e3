// The generated test library: members called through the vtable and by DISPID agree,
// slots keep their places, the registry's lookups and failures, names, argument unpacking,
// error information and the class registry.
#include <gtest/gtest.h>

#include <cstring>

#include "com_testlib.h"

using namespace vxtest;

namespace {

// The vtable slot of a virtual member function (the Itanium C++ ABI's pointer form).
template <class F>
size_t SlotOf(F f) {
    // In this ABI a pointer to a virtual member holds one plus the byte offset of its vtable
    // entry, followed by the adjustment of `this`.
    struct Rep {
        uintptr_t ptr;
        ptrdiff_t adj;
    } r;
    static_assert(sizeof(F) == sizeof(Rep));
    memcpy(&r, &f, sizeof r);
    EXPECT_EQ(r.ptr & 1, 1u) << "not virtual";
    // With 8-byte pointers, slot 12 is stored as 12 * 8 + 1 = 97, and (97 - 1) / 8 gives 12 back.
    return (r.ptr - 1) / sizeof(void*);
}

// A property has one entry for get and one for put under the same name, so the kind is part of the
// key. The name must match in case. Null means there is no such entry, and callers that expect one
// use the result unchecked.
const MemberDesc* Member(const InterfaceDesc& d, const char* name, MemberKind kind) {
    for (uint32_t i = 0; i < d.memberCount; ++i)
        if (!strcmp(d.members[i].name, name) && d.members[i].kind == kind) return &d.members[i];
    return nullptr;
}

// Calls by DISPID with arguments in declared order (reversed into DISPPARAMS here).
HRESULT Call(IDispatch* d, DISPID id, uint16_t flags, std::vector<Variant> args, Variant* result = nullptr,
             ExcepInfo* excep = nullptr, uint32_t* argErr = nullptr) {
    // DISPPARAMS wants the last argument first, so the positions reported in argErr count from the
    // end: of three arguments, the first declared one is number 2.
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    // Only a call whose flags are exactly DISPATCH_PROPERTYPUT passes a named argument, the new
    // value. Other calls hand over the same pointer with a count of zero. `p` points into `rev`
    // and `put`, which must outlive the Invoke.
    DispParams p{rev.data(), &put, uint32_t(rev.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return d->Invoke(id, GUID_NULL, 9, flags, &p, result, excep, argErr);
}

// Members are built in this order and destroyed in reverse, so the library is registered before
// the control is made and until both references are gone. `ctl` and `feature` are two interfaces
// of one object, each with its own reference.
class ComDispatch : public ::testing::Test {
protected:
    TestLibRegistered lib;
    Ptr<ITestDefault> ctl = MakeTestControl();
    Ptr<ITestFeature> feature = ctl.As<ITestFeature>(IID_ITestFeature);
};

// Compares the slots the compiler gave the C++ interfaces with those in the type library's table.
// A member added, dropped or moved on one side only makes them differ, and calls would then land
// in the wrong function.
TEST_F(ComDispatch, HiddenSlotsKeepTheirPlaces) {
    const TypeLibDesc& lib = VXTESTLib_Library();
    ASSERT_EQ(lib.interfaceCount, 3u);
    const InterfaceDesc& def = *lib.interfaces[0];
    // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so an interface's own members begin at 7.
    EXPECT_EQ(SlotOf(&ITestDefault::QueryInterface), 0u);
    EXPECT_EQ(SlotOf(&ITestDefault::Invoke), 6u);
    EXPECT_EQ(SlotOf(&ITestDefault::get_Value), Member(def, "Value", MemberKind::PropGet)->slot);
    EXPECT_EQ(SlotOf(&ITestDefault::put_Value), Member(def, "Value", MemberKind::PropPut)->slot);
    // A hidden member keeps its slot; leaving it out would move each member after it up by one.
    EXPECT_EQ(SlotOf(&ITestDefault::Secret), Member(def, "Secret", MemberKind::Method)->slot);
    EXPECT_TRUE(Member(def, "Secret", MemberKind::Method)->hidden);
    // A literal number, unlike a comparison with the table, also catches a shift made on both
    // sides at once.
    EXPECT_EQ(SlotOf(&ITestDefault::Scale), 12u);
    EXPECT_EQ(SlotOf(&ITestDefault::get_Mode), Member(def, "Mode", MemberKind::PropGet)->slot);
    const InterfaceDesc& feat = *lib.interfaces[1];
    EXPECT_EQ(SlotOf(&ITestFeature::Reserved), Member(feat, "Reserved", MemberKind::Method)->slot);
    EXPECT_TRUE(Member(feat, "Reserved", MemberKind::Method)->hidden);
    EXPECT_EQ(SlotOf(&ITestFeature::get_Count), 9u);
    EXPECT_EQ(SlotOf(&ITestFeature::Echo), Member(feat, "Echo", MemberKind::Method)->slot);
    EXPECT_FALSE(lib.interfaces[2]->dispatch);
    // A slot beyond the type library: in the table, not in the library.
    EXPECT_EQ(SlotOf(&ITestFeature::Internal), 15u);
    // Eight members after the seven inherited slots fill 7 to 14, which is why Internal comes at
    // 15.
    EXPECT_EQ(feat.memberCount, 8u);
    EXPECT_EQ(Member(feat, "Internal", MemberKind::Method), nullptr);
}

// Makes each call twice, directly and by DISPID, and compares the outcomes. `r` is reused
// throughout and the control keeps its state between steps, so the order of the steps matters.
TEST_F(ComDispatch, EveryMemberAgreesThroughVtableAndInvoke) {
    ITestDefault* d = ctl.get();
    // Value: put by DISPID, read both ways.
    Variant r;
    ASSERT_EQ(Call(d, ITestDefault_Id::Value, DISPATCH_PROPERTYPUT, {Variant::I4(17)}), S_OK);
    int32_t v = 0;
    ASSERT_EQ(d->get_Value(&v), S_OK);
    EXPECT_EQ(v, 17);
    ASSERT_EQ(Call(d, ITestDefault_Id::Value, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 17);
    // Coerced: a string put, a method-or-get call.
    ASSERT_EQ(Call(d, ITestDefault_Id::Value, DISPATCH_PROPERTYPUT, {Variant::Str("23")}), S_OK);
    // A caller that cannot tell a method from a property sends both flags; the property's get
    // entry must answer. The string "23" was stored as a number, so it reads back as one.
    ASSERT_EQ(Call(d, ITestDefault_Id::Value, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.lVal, 23);
    // Name: null stays null, empty stays empty.
    for (bool null : {true, false}) {
        // A null BSTR and an empty one are different values, and both ways of reading must keep
        // them apart.
        Variant s = null ? Variant::OwnBstr(nullptr) : Variant::Str("");
        ASSERT_EQ(Call(d, ITestDefault_Id::Name, DISPATCH_PROPERTYPUT, {s}), S_OK);
        Bstr viaTable;
        ASSERT_EQ(d->get_Name(viaTable.put()), S_OK);
        ASSERT_EQ(Call(d, ITestDefault_Id::Name, DISPATCH_PROPERTYGET, {}, &r), S_OK);
        EXPECT_EQ(r.vt, VT_BSTR);
        EXPECT_EQ(viaTable.IsNull(), null);
        EXPECT_EQ(r.bstrVal == nullptr, null);
    }
    // Hidden Secret.
    int32_t sv = 0;
    ASSERT_EQ(d->Secret(20, &sv), S_OK);
    // The I2 argument is widened to the I4 the member takes, so both calls work on 20.
    ASSERT_EQ(Call(d, ITestDefault_Id::Secret, DISPATCH_METHOD, {Variant::I2(20)}, &r), S_OK);
    EXPECT_EQ(r.lVal, sv);
    // Scale: R8, R4 and BOOL ins, coerced from other types.
    double dv = 0;
    ASSERT_EQ(d->Scale(1.5, 4.0f, VARIANT_TRUE, &dv), S_OK);
    ASSERT_EQ(Call(d, ITestDefault_Id::Scale, DISPATCH_METHOD, {Variant::Str("1.5"), Variant::I4(4), Variant::I2(1)}, &r),
              S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    // Exact comparison of doubles is right here: both calls run the same member on equal inputs,
    // as 1.5 and 4 have exact binary forms and any non-zero number becomes VARIANT_TRUE.
    EXPECT_EQ(r.dblVal, dv);
    // Swap: in/out I2 and BSTR by reference.
    int16_t a1 = 5, a2 = 5;
    BSTR raw1 = SysAllocStringUtf8("abc"), raw2 = SysAllocStringUtf8("abc");
    ASSERT_EQ(d->Swap(&a1, &raw1), S_OK);
    // Ownership is taken only after the call, because the member may have put another string in
    // place of the one passed in.
    Bstr b1 = Bstr::Attach(raw1), b2;
    ASSERT_EQ(Call(d, ITestDefault_Id::Swap, DISPATCH_METHOD, {Variant::Ref(VT_I2, &a2), Variant::Ref(VT_BSTR, &raw2)}),
              S_OK);
    b2 = Bstr::Attach(raw2);
    EXPECT_EQ(a1, -5);
    EXPECT_EQ(a2, a1);
    EXPECT_EQ(b2.Utf8(), "cba");
    EXPECT_EQ(b1.Utf8(), b2.Utf8());
    // In/out through a VARIANT reference.
    Variant va = Variant::I4(9), vb = Variant::Str("xy");
    ASSERT_EQ(Call(d, ITestDefault_Id::Swap, DISPATCH_METHOD, {Variant::Ref(VT_VARIANT, &va), Variant::Ref(VT_VARIANT, &vb)}),
              S_OK);
    // The I4 was converted to the member's I2 and the result stored back with the member's type,
    // so the caller's VARIANT changes type from I4 to I2.
    EXPECT_EQ(va.vt, VT_I2);
    EXPECT_EQ(va.iVal, -9);
    EXPECT_EQ(BstrToUtf8(vb.bstrVal), "yx");
    // Describe takes any VARIANT as it is.
    Bstr desc;
    ASSERT_EQ(d->Describe(Variant::Bool(true), desc.put()), S_OK);
    ASSERT_EQ(Call(d, ITestDefault_Id::Describe, DISPATCH_METHOD, {Variant::Bool(true)}, &r), S_OK);
    // The number before the colon is the VARIANT's type, and VT_BOOL is 11. A coerced argument
    // would show another number.
    EXPECT_EQ(desc.Utf8(), "11:True");
    EXPECT_EQ(BstrToUtf8(r.bstrVal), desc.Utf8());
    // Sum over an I4 array; another element type is refused by the member.
    SafeArray* arr = SafeArrayCreateVector(VT_I4, 0, 3);
    std::span<int32_t> e;
    ASSERT_TRUE(arr->As(&e));
    e[0] = 1; e[1] = 2; e[2] = 39;
    // The VARIANT owns the array from here on. `arr` stays usable for the direct call because `av`
    // lives to the end of the test.
    Variant av = Variant::OwnArray(arr, VT_I4);
    int32_t sum = 0;
    ASSERT_EQ(d->Sum(arr, &sum), S_OK);
    ASSERT_EQ(Call(d, ITestDefault_Id::Sum, DISPATCH_METHOD, {av}, &r), S_OK);
    EXPECT_EQ(r.lVal, sum);
    EXPECT_EQ(sum, 42);
    // Starts at a position no call here can report, so a 0 read later proves that Invoke wrote it.
    uint32_t argErr = 99;
    Variant i2arr = Variant::OwnArray(SafeArrayCreateVector(VT_I2, 0, 3), VT_I2);
    EXPECT_EQ(Call(d, ITestDefault_Id::Sum, DISPATCH_METHOD, {i2arr}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Forwarded members.
    int32_t added = 0, avail = 0;
    ASSERT_EQ(d->Add(2, 3, &added), S_OK);
    ASSERT_EQ(Call(d, ITestDefault_Id::Add, DISPATCH_METHOD, {Variant::I4(2), Variant::I4(3)}, &r), S_OK);
    EXPECT_EQ(r.lVal, added);
    ASSERT_EQ(d->get_AddAvailability(&avail), S_OK);
    EXPECT_EQ(avail, 0x124);
    ASSERT_EQ(Call(d, ITestDefault_Id::AddAvailability, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.lVal, avail);
    // Split: BSTR and I4 outs, exact references and VARIANT references.
    Bstr first;
    int32_t count = 0;
    VARIANT_BOOL any = 0;
    // The leading space does not count as a word, hence 3 and not 4.
    ASSERT_EQ(d->Split(Bstr(std::string_view(" one two three")).get(), first.put(), &count, &any), S_OK);
    BSTR f2 = nullptr;
    Variant c2;
    ASSERT_EQ(Call(d, ITestDefault_Id::Split, DISPATCH_METHOD,
                   {Variant::Str(" one two three"), Variant::Ref(VT_BSTR, &f2), Variant::Ref(VT_VARIANT, &c2)}, &r),
              S_OK);
    // A BSTR given out through a reference belongs to the caller, so it is freed by hand after the
    // comparison.
    EXPECT_EQ(BstrToUtf8(f2), first.Utf8());
    SysFreeString(f2);
    // An empty VARIANT passed by reference takes the type of the member's out parameter.
    EXPECT_EQ(c2.vt, VT_I4);
    EXPECT_EQ(c2.lVal, count);
    EXPECT_EQ(count, 3);
    // The last out parameter is the return value: it arrives in `r` and is not among the
    // arguments.
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, any);
    // An out given by value, or by reference of another type, is refused.
    int16_t wrongRef = 0;
    EXPECT_EQ(Call(d, ITestDefault_Id::Split, DISPATCH_METHOD,
                   {Variant::Str("a"), Variant::Ref(VT_BSTR, &f2), Variant::Ref(VT_I2, &wrongRef)}, &r, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u); // rgvarg position: the last argument comes first
    EXPECT_EQ(Call(d, ITestDefault_Id::Split, DISPATCH_METHOD, {Variant::Str("a"), Variant::I4(1), Variant::I4(1)}, &r,
                   nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    // Both outs are wrong this time, and the one reported is position 1, the first of them in
    // declared order. Checking therefore runs in declared order although positions count from the
    // end.
    EXPECT_EQ(argErr, 1u);

    // The feature interface, through a standard dispatch made for each call.
    ITestFeature* fe = feature.get();
    ASSERT_EQ(Call(fe, ITestFeature_Id::Add, DISPATCH_METHOD, {Variant::I4(40), Variant::I4(2)}, &r), S_OK);
    EXPECT_EQ(r.lVal, 42);
    // A success code other than S_OK passes through Invoke unchanged.
    EXPECT_EQ(Call(fe, ITestFeature_Id::Reserved, DISPATCH_METHOD, {}), S_FALSE);
    int32_t n1 = 0;
    ASSERT_EQ(fe->get_Count(&n1), S_OK);
    ASSERT_EQ(Call(fe, ITestFeature_Id::Count, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    // Each reading of Count adds one, so the reading through Invoke is one more than the direct
    // reading before it.
    EXPECT_EQ(r.lVal, n1 + 1);
    ASSERT_EQ(Call(fe, ITestFeature_Id::Range, DISPATCH_METHOD, {Variant::I4(3), Variant::I4(6)}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_I4);
    ASSERT_TRUE(r.parray->As(&e));
    // Both ends belong to the range: 3 to 6 gives four elements. `e` now looks into the array held
    // by `r` and is valid only until `r` is overwritten.
    EXPECT_EQ(std::vector<int32_t>(e.begin(), e.end()), (std::vector<int32_t>{3, 4, 5, 6}));
    ASSERT_EQ(Call(fe, ITestFeature_Id::Flag, DISPATCH_PROPERTYPUT, {Variant::Str("true")}), S_OK);
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(fe->get_Flag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    Variant echo = Variant::Str("hi");
    ASSERT_EQ(Call(fe, ITestFeature_Id::Echo, DISPATCH_METHOD, {Variant::Ref(VT_VARIANT, &echo)}), S_OK);
    // Echo changes the VARIANT in place according to its type: text gains an exclamation mark, and
    // an I4 goes up by one, as at the end of this test.
    EXPECT_EQ(BstrToUtf8(echo.bstrVal), "hi!");
    // A VARIANT return value reaches the caller as the member left it.
    for (int32_t index : {0, 1, 2}) {
        Variant viaTable = Variant::I4(-1);
        viaTable.Clear();
        ASSERT_EQ(fe->Pick(index, &viaTable), S_OK);
        ASSERT_EQ(Call(fe, ITestFeature_Id::Pick, DISPATCH_METHOD, {Variant::I4(index)}, &r), S_OK);
        // Only the types are compared, since Pick gives a different type of value for different
        // indexes.
        EXPECT_EQ(r.vt, viaTable.vt) << index;
    }
    // This is the result for index 2. `r` held the previous value before that call, so an empty
    // result must overwrite it too.
    EXPECT_EQ(r.vt, VT_EMPTY);
    ASSERT_EQ(Call(fe, ITestFeature_Id::Pick, DISPATCH_METHOD, {Variant::I4(0)}, &r), S_OK);
    EXPECT_EQ(BstrToUtf8(r.bstrVal), "zero");
    Variant echo2 = Variant::I4(1);
    ASSERT_EQ(fe->Echo(&echo2), S_OK);
    EXPECT_EQ(echo2.lVal, 2);
}

// Each call here must be turned down with its own error code. Where argErr is checked, it must
// name the argument at fault, counted from the last.
TEST_F(ComDispatch, CallsThatDoNotFitTheTableAreRefused) {
    ITestDefault* d = ctl.get();
    Variant r;
    uint32_t argErr = 99;
    EXPECT_EQ(Call(d, 999, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(d, -5000, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    // Mode exists but has no put entry, and that gives the same error as an unknown DISPID: id and
    // kind are looked up together.
    EXPECT_EQ(Call(d, ITestDefault_Id::Mode, DISPATCH_PROPERTYPUT, {Variant::I4(1)}), DISP_E_MEMBERNOTFOUND);
    // One argument too few and one too many are refused alike; there are no optional parameters to
    // fill in.
    EXPECT_EQ(Call(d, ITestDefault_Id::Secret, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(d, ITestDefault_Id::Secret, DISPATCH_METHOD, {Variant::I4(1), Variant::I4(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(d, ITestDefault_Id::Secret, DISPATCH_METHOD, {Variant::Str("abc")}, &r, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // 1e300 fits a double but not the R4 that the second parameter takes. The middle one of three
    // arguments is position 1 from either end.
    EXPECT_EQ(Call(d, ITestDefault_Id::Scale, DISPATCH_METHOD, {Variant::I4(1), Variant::R8(1e300), Variant::I4(1)}, &r,
                   nullptr, &argErr),
              DISP_E_OVERFLOW);
    EXPECT_EQ(argErr, 1u);
    // A put without the named DISPID_PROPERTYPUT argument; named arguments to a method.
    Variant one = Variant::I4(1);
    // One argument and a named count of zero, so nothing marks it as the value to be put.
    DispParams noName{&one, nullptr, 1, 0};
    EXPECT_EQ(d->Invoke(ITestDefault_Id::Value, GUID_NULL, 9, DISPATCH_PROPERTYPUT, &noName, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    DISPID named = 0;
    DispParams withName{&one, &named, 1, 1};
    EXPECT_EQ(d->Invoke(ITestDefault_Id::Secret, GUID_NULL, 9, DISPATCH_METHOD, &withName, &r, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // Claims two arguments but has no array, and must be refused before any argument is read.
    DispParams broken{nullptr, nullptr, 2, 0};
    EXPECT_EQ(d->Invoke(ITestDefault_Id::Secret, GUID_NULL, 9, DISPATCH_METHOD, &broken, &r, nullptr, nullptr),
              E_INVALIDARG);
    // The interface parameter of Invoke is reserved and must be GUID_NULL, whatever the arguments
    // are.
    EXPECT_EQ(d->Invoke(ITestDefault_Id::Secret, IID_IDispatch, 9, DISPATCH_METHOD, &noName, &r, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // A null reference is not followed.
    Variant nullRef = Variant::Ref<int16_t>(VT_I2, nullptr);
    BSTR s = nullptr;
    // The null reference is declared first of two, so it is reported at position 1. The BSTR
    // reference is valid although the string behind it is null.
    EXPECT_EQ(Call(d, ITestDefault_Id::Swap, DISPATCH_METHOD, {nullRef, Variant::Ref(VT_BSTR, &s)}, &r, nullptr, &argErr),
              E_POINTER);
    EXPECT_EQ(argErr, 1u);
}

TEST_F(ComDispatch, NamesAreFoundIgnoringCase) {
    const OLECHAR* names[] = {u"sPLIT", u"COUNT", u"first", u"nothing"};
    DISPID ids[4];
    // The first name is looked up as a member and the others as that member's parameters.
    // Parameter ids are declared positions from zero, so `first` is 1 and COUNT is 2, in whatever
    // order they are asked for.
    EXPECT_EQ(ctl->GetIDsOfNames(GUID_NULL, names, 3, 9, ids), S_OK);
    EXPECT_EQ(ids[0], ITestDefault_Id::Split);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 1);
    EXPECT_EQ(ctl->GetIDsOfNames(GUID_NULL, names, 4, 9, ids), DISP_E_UNKNOWNNAME);
    // One unknown name fails the whole call, and its own entry is marked as unknown.
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);
    const OLECHAR* internal[] = {u"Internal"};
    // Internal has a vtable slot but no entry in the type library, so it cannot be found by name.
    EXPECT_EQ(feature->GetIDsOfNames(GUID_NULL, internal, 1, 9, ids), DISP_E_UNKNOWNNAME);
    // A leading part of a name must not match: Split is not found as "Spli".
    const OLECHAR* unknown[] = {u"Spli"};
    EXPECT_EQ(ctl->GetIDsOfNames(GUID_NULL, unknown, 1, 9, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    const OLECHAR* both[] = {u"value", u"FLAG"};
    EXPECT_EQ(ctl->GetIDsOfNames(GUID_NULL, both, 1, 9, ids), S_OK);
    EXPECT_EQ(ids[0], ITestDefault_Id::Value);
    EXPECT_EQ(feature->GetIDsOfNames(GUID_NULL, both + 1, 1, 9, ids), S_OK);
    EXPECT_EQ(ids[0], ITestFeature_Id::Flag);
    // Every member of the table by its own name.
    const InterfaceDesc& def = *VXTESTLib_Library().interfaces[0];
    // The get and put entries of a property share a name, so this also requires them to share one
    // DISPID.
    for (uint32_t i = 0; i < def.memberCount; ++i) {
        Bstr n(std::string_view(def.members[i].name));
        // `one` borrows the text of `n`, which therefore has to live until the call returns.
        const OLECHAR* one[] = {n.get()};
        ASSERT_EQ(ctl->GetIDsOfNames(GUID_NULL, one, 1, 9, ids), S_OK) << def.members[i].name;
        EXPECT_EQ(ids[0], def.members[i].dispid);
    }
}

TEST_F(ComDispatch, TypeInformationAndTheRegistry) {
    uint32_t n = 0;
    ASSERT_EQ(ctl->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 1u);
    Ptr<ITypeInfo> info;
    ASSERT_EQ(ctl->GetTypeInfo(0, 9, info.put()), S_OK);
    EXPECT_EQ(info->Desc().iid, IID_ITestDefault);
    EXPECT_EQ(ctl->GetTypeInfo(1, 9, info.put()), DISP_E_BADINDEX);
    // A failed call clears the out pointer, so the information fetched just before is not left
    // behind.
    EXPECT_FALSE(info);
    EXPECT_EQ(feature->GetTypeInfo(1, 9, info.put()), DISP_E_BADINDEX);
    ASSERT_EQ(feature->GetTypeInfo(0, 9, info.put()), S_OK);
    EXPECT_EQ(info->Desc().iid, IID_ITestFeature);
    const TypeLibDesc& d = VXTESTLib_Library();
    Ptr<ITypeLib> tl;
    // The library is registered as version 8.0 with locale 9; asking for a newer minor version or
    // for another locale finds nothing.
    EXPECT_EQ(LoadRegTypeLib(d.libid, 8, 1, 9, tl.put()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(LoadRegTypeLib(d.libid, 8, 0, 7, tl.put()), TYPE_E_LIBNOTREGISTERED);
    ASSERT_EQ(LoadRegTypeLib(d.libid, 8, 0, 9, tl.put()), S_OK);
    EXPECT_EQ(tl->GetTypeInfoOfGuid(IID_ITestEvents, info.put()), S_OK);
    // IDispatch is a base of the library's interfaces but is not described in the library itself.
    EXPECT_EQ(tl->GetTypeInfoOfGuid(IID_IDispatch, info.put()), TYPE_E_ELEMENTNOTFOUND);

    // Unregistered: the lookup fails, and so does the feature's dispatch half, touching nothing.
    ASSERT_EQ(UnRegisterTypeLib(d.libid, 8, 0, 9), S_OK);
    EXPECT_EQ(UnRegisterTypeLib(d.libid, 8, 0, 9), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(LoadRegTypeLib(d.libid, 8, 0, 9, tl.put()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_FALSE(tl);
    Variant r;
    int32_t before = 0;
    // Reading Count changes it, which makes it a probe: if the refused Invoke below still ran the
    // member, the later reading would be two higher and not one.
    feature->get_Count(&before);
    EXPECT_EQ(Call(feature.get(), ITestFeature_Id::Count, DISPATCH_PROPERTYGET, {}, &r), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(r.vt, VT_EMPTY);
    EXPECT_EQ(feature->GetTypeInfoCount(&n), TYPE_E_LIBNOTREGISTERED);
    // A pointer that is neither null nor usable shows that the failing call itself stores null. It
    // is only compared and never followed.
    ITypeInfo* untouched = reinterpret_cast<ITypeInfo*>(8);
    EXPECT_EQ(feature->GetTypeInfo(0, 9, &untouched), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(untouched, nullptr);
    int32_t after = 0;
    feature->get_Count(&after);
    EXPECT_EQ(after, before + 1);
    // A control made while unregistered has no type information until it loads again.
    Ptr<ITestDefault> late = MakeTestControl();
    // The control was made with nothing registered, so even its default interface has no
    // information to dispatch by.
    EXPECT_EQ(Call(late.get(), ITestDefault_Id::Value, DISPATCH_PROPERTYGET, {}, &r), TYPE_E_LIBNOTREGISTERED);
    // The default interface kept its information.
    EXPECT_EQ(Call(ctl.get(), ITestDefault_Id::Value, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    ASSERT_EQ(RegisterTypeLib(&d), S_OK);
    // The feature interface looks the library up again on each call, so an existing object works
    // as soon as the registration is back.
    EXPECT_EQ(Call(feature.get(), ITestFeature_Id::Count, DISPATCH_PROPERTYGET, {}, &r), S_OK);
}

TEST_F(ComDispatch, ErrorInformationReachesTheCaller) {
    // Through the vtable: the thread's error information.
    EXPECT_EQ(ctl->Fail(int32_t(E_INVALIDARG)), E_INVALIDARG);
    Ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr desc, src;
    info->GetDescription(desc.put());
    info->GetSource(src.put());
    // The decimal number is E_INVALIDARG, 0x80070057, read as a signed 32-bit value.
    EXPECT_EQ(desc.Utf8(), "failed with -2147024809");
    EXPECT_EQ(src.Utf8(), "TestControl");
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE); // handed over once
    Ptr<ISupportErrorInfo> sei = ctl.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    ASSERT_TRUE(sei);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_ITestDefault), S_OK);
    // Only interfaces for which this answers S_OK promise that the thread's error information
    // belongs to their call.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_ITestFeature), S_FALSE);
    // Through Invoke: an exception with the member's result and text.
    ExcepInfo ex;
    EXPECT_EQ(Call(ctl.get(), ITestDefault_Id::Fail, DISPATCH_METHOD, {Variant::I4(-12)}, nullptr, &ex), DISP_E_EXCEPTION);
    // Any negative value is a failing HRESULT, so -12 counts as an error. Invoke itself returns
    // DISP_E_EXCEPTION and passes the member's own code on in scode.
    EXPECT_EQ(ex.scode, -12);
    EXPECT_EQ(BstrToUtf8(ex.bstrDescription), "failed with -12");
    EXPECT_EQ(BstrToUtf8(ex.bstrSource), "TestControl");
    // Invoke moved the error information into the ExcepInfo, so none is left on the thread to be
    // taken for a later failure.
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
    // SetErrorInfo replaces and clears.
    RaiseError(E_FAIL, "one");
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
    // The first parameter is reserved and must be zero.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

// A minimal class factory for the class registry tests: it makes one TestControl per call and
// refuses to be aggregated.
class TestFactory final : public Object, public IClassFactory {
public:
    explicit TestFactory(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        // The out pointer is cleared on refusal too, so a caller that looks only at the pointer
        // does not use an old value.
        if (outer) { *out = nullptr; return CLASS_E_NOAGGREGATION; }
        // Counts the new control. The tests below expect the count to fall by one when the last
        // reference to a control goes.
        ++TestControl::live;
        HRESULT hr = CreateObject<TestControl>(nullptr, iid, out);
        return hr;
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    // The cast picks the IClassFactory base. Turning `this` straight into a void pointer would
    // give the address of the whole object, which has another base first.
    void* Lookup(const IID& iid) override { return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr; }
};

TEST_F(ComDispatch, ClassesAreMadeByClsidAndProgId) {
    Ptr<IClassFactory> f;
    ASSERT_EQ(CreateObject<TestFactory>(nullptr, IID_IClassFactory, f.put_void()), S_OK);
    const CoclassDesc& cc = VXTESTLib_Library().coclasses[0];
    ASSERT_EQ(RegisterClassObject(cc.clsid, cc.progId, f.get()), S_OK);
    CLSID found;
    // The ProgID is found although its case differs from the registered one.
    ASSERT_EQ(CLSIDFromProgID("vxtest.testcontrol.1", &found), S_OK);
    EXPECT_EQ(found, CLSID_TestControl);
    EXPECT_EQ(CLSIDFromProgID("VXTEST.Other.1", &found), REGDB_E_CLASSNOTREG);
    Ptr<ITestFeature> made;
    ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER, IID_ITestFeature, made.put_void()), S_OK);
    int32_t r = 0;
    made->Add(1, 2, &r);
    EXPECT_EQ(r, 3);
    Ptr<IUnknown> none;
    // An interface id serves as a class id that nobody has registered.
    EXPECT_EQ(CoCreateInstance(IID_IDispatch, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.put_void()),
              REGDB_E_CLASSNOTREG);
    // A non-null outer object reaches the factory, and its refusal comes back through
    // CoCreateInstance unchanged.
    EXPECT_EQ(CoCreateInstance(found, made.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, none.put_void()),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(RevokeClassObject(found), S_OK);
    EXPECT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.put_void()), REGDB_E_CLASSNOTREG);
    // The factory's control is released before the count is read, so the drop of one below comes
    // from the fixture's control alone. Releasing both `ctl` and `feature` lowers it once, as they
    // are one object.
    made.reset();
    int live = TestControl::live;
    ctl.reset();
    feature.reset();
    EXPECT_EQ(TestControl::live, live - 1);
}

TEST_F(ComDispatch, StandardDispatchAggregatedInItsObject) {
    const TypeLibDesc& d = VXTESTLib_Library();
    Ptr<IDispatch> disp;
    int live = TestControl::live;
    // The feature pointer is passed twice, as the outer object the dispatch answers for and as the
    // interface it calls.
    ASSERT_EQ(CreateTypeLibDispatch(d, IID_ITestFeature, feature.get(), feature.get(), disp.put()), S_OK);
    // It answers for the object, and keeps it alive on its own.
    Ptr<ITestDefault> back = disp.As<ITestDefault>(IID_ITestDefault);
    // Asking the dispatch for another interface leads to the object itself, so the pointer is the
    // very one the fixture holds.
    EXPECT_EQ(back.get(), ctl.get());
    back.reset();
    ctl.reset();
    feature.reset();
    // With the fixture's references gone only the dispatch holds the object, which must still be
    // there for the call below; it goes when the dispatch is released.
    EXPECT_EQ(TestControl::live, live);
    Variant r;
    EXPECT_EQ(Call(disp.get(), ITestFeature_Id::Add, DISPATCH_METHOD, {Variant::I4(1), Variant::I4(1)}, &r), S_OK);
    EXPECT_EQ(r.lVal, 2);
    disp.reset();
    EXPECT_EQ(TestControl::live, live - 1);
    Ptr<IDispatch> none;
    EXPECT_EQ(CreateTypeLibDispatch(d, IID_IDispatch, nullptr, &r, none.put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_FALSE(none);
}

} // namespace

namespace {

// Runs without the fixture, so the class and the type library are known only because loading the
// control library registered them.
TEST(ComClasses, AControlLibraryRegistersItsClassesWhenLoaded) {
    HRESULT hr = S_OK;
    EXPECT_EQ(LoadControlLibrary("vx_testctl.so", &hr), 0u); // never through a search path
    EXPECT_EQ(LoadControlLibrary(std::string(VX_ENGINE_DIR) + "/vx_testmod.so", &hr), 0u); // no registration entry
    // The result belongs to the second attempt: that module was found but offers no way to
    // register its classes.
    EXPECT_EQ(hr, CLASS_E_CLASSNOTAVAILABLE);
    os::Handle h = LoadControlLibrary(VX_TESTCTL, &hr);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(hr, S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("VXTEST.TestControl.1", &clsid), S_OK);
    Ptr<ITestDefault> made;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestDefault, made.put_void()), S_OK);
    // Late-bound through the library's own registration.
    Variant r;
    // This array is already in DISPPARAMS order, so the call adds 40 and 2. The sum is 42 in
    // either order.
    std::vector<Variant> args{Variant::I4(2), Variant::I4(40)};
    DispParams p{args.data(), nullptr, 2, 0};
    ASSERT_EQ(made->Invoke(ITestDefault_Id::Add, GUID_NULL, 9, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.lVal, 42);
    // The control is released before its class is revoked and its type library unregistered, and
    // both registrations are removed so that later tests do not find them.
    made.reset();
    EXPECT_EQ(RevokeClassObject(clsid), S_OK);
    const TypeLibDesc& d = VXTESTLib_Library();
    UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
}

} // namespace
