// Strings, error texts and the version exchange.
#include <gtest/gtest.h>

#include <cstring>

#include "ctl_about.h"
#include "ctl_support.h"
#include "os/com.h"
#include "os/journal.h"
#include "vx/impl.h"

namespace {

using namespace vx::ctl;
using namespace os::com;

// The buffer starts zeroed, so the result is an empty string if the engine writes nothing.
std::string EngineText(int32_t code) {
    char text[1024] = {};
    IMPL_GetErrorMessage(code, sizeof text, text);
    return text;
}

std::string TextOf(int32_t code) {
    Bstr text;
    EXPECT_EQ(EngineErrorText(code, text.put()), S_OK);
    return text.Utf8();
}

// Only the low 16 bits count, read as a signed number: 0x10001 leaves 1, which is read as -1, and
// 0x1FFF4 leaves 0xFFF4, which is -12.
TEST(SupportValues, ErrorTextCutsTo16BitsAndReadsOneAsFailure) {
    EXPECT_FALSE(EngineText(-1).empty());
    EXPECT_NE(EngineText(-12), EngineText(-1));
    EXPECT_EQ(TextOf(1), EngineText(-1));
    EXPECT_EQ(TextOf(0x10001), EngineText(-1));
    EXPECT_EQ(TextOf(0x1FFF4), EngineText(-12));
    EXPECT_EQ(TextOf(-100), EngineText(-100));
}

TEST(SupportValues, ErrorInfoCarriesTheEngineText) {
    EXPECT_EQ(SetEngineErrorInfo(0), 0);
    // The sign does not matter: 12 and -12 both come back as -12, and 0 stays 0.
    EXPECT_EQ(SetEngineErrorInfo(12), -12);
    EXPECT_EQ(SetEngineErrorInfo(-12), -12);
    Ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr text;
    info->GetDescription(text.put());
    EXPECT_EQ(text.Utf8(), EngineText(-12));
    EXPECT_EQ(SetEngineErrorInfo(-100), -100);
}

TEST(SupportValues, ThrowEngineErrorLeavesTheMemberThroughTheFrame) {
    bool after = false;
    HRESULT hr = MemberFrame([&] {
        // A result of 0 must return normally; if it threw, the frame would give 0 and not the -4
        // expected below.
        ThrowEngineError("Probe", 0);
        // The throw skips the rest of the lambda, and MemberFrame turns it into the HRESULT -4,
        // with the first argument as the error's source.
        ThrowEngineError("Probe", -4);
        after = true;
        return S_OK;
    });
    EXPECT_EQ(hr, -4);
    EXPECT_FALSE(after);
    Ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr source;
    info->GetSource(source.put());
    EXPECT_EQ(source.Utf8(), "Probe");
}

TEST(SupportValues, TextsInTheAnsiCodePageAndFileNamesInUtf8) {
    // Texts use one byte for the accented letter (E9), while file names use UTF-8, where each of
    // the two characters below takes three bytes. The two pairs of routines are therefore not
    // interchangeable.
    EXPECT_EQ(ToNarrow(u"caf\u00e9"), "caf\xE9");
    EXPECT_EQ(ToWide("caf\xE9"), u"caf\u00e9");
    EXPECT_EQ(ToNarrowFileName(u"\u56f3\u9762.tif"), "\xE5\x9B\xB3\xE9\x9D\xA2.tif");
    EXPECT_EQ(ToWideFileName("\xE5\x9B\xB3\xE9\x9D\xA2.tif"), u"\u56f3\u9762.tif");
    EXPECT_EQ(ToNarrow(nullptr), "");
    // Each call owns its result: a later conversion leaves an earlier one alone.
    std::string first = ToNarrow(u"first");
    // A text this long would overrun or replace a shared buffer, if the conversions used one.
    std::string second = ToNarrow(std::u16string(40000, u'x').c_str());
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second.size(), 40000u);
}

TEST(SupportValues, NewStringsOfEmptyTextsCanBeNull) {
    const struct {
        // The three makers have the same signature, so one table can show that only the OrNull
        // forms turn an empty text into no string.
        BSTR (*make)(const char*);
        const char* text;
        const char16_t* wide; // nullptr: no string
    } cases[] = {{NewBstrOrNull, "caf\xE9", u"caf\u00e9"},
                 {NewBstrOrNull, "", nullptr},
                 {NewBstrOrNull, nullptr, nullptr},
                 {NewBstrFileNameOrNull, "\xE5\x9B\xB3.tif", u"\u56f3.tif"},
                 {NewBstrFileNameOrNull, "", nullptr},
                 {NewBstr, "", u""}};
    for (const auto& c : cases) {
        BSTR b = c.make(c.text);
        if (!c.wide) {
            EXPECT_EQ(b, nullptr) << (c.text ? c.text : "(null)");
        } else {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(std::u16string(b), std::u16string(c.wide));
        }
        // Runs for the null results too; SysFreeString accepts null.
        SysFreeString(b);
    }
}

// The size counts the terminator, so 8 bytes hold at most 7 characters. A text that is too long
// gives -4 and leaves the earlier content as it was, not a shortened copy.
TEST(SupportValues, FixedFieldsRefuseWhatDoesNotFit) {
    char field[8];
    std::memset(field, 'z', sizeof field);
    EXPECT_EQ(ToNarrowField(u"1234567", field, sizeof field), 0);
    EXPECT_STREQ(field, "1234567");
    EXPECT_EQ(ToNarrowField(u"12345678", field, sizeof field), -4);
    EXPECT_STREQ(field, "1234567");
    // The limit is in bytes, not characters: two characters of three bytes each need 7 with the
    // terminator and fit, while three need 10 and do not.
    EXPECT_EQ(ToNarrowFileNameField(u"\u56f3\u9762", field, sizeof field), 0);
    EXPECT_EQ(ToNarrowFileNameField(u"\u56f3\u9762\u56f3", field, sizeof field), -4);
}

// Makes a one-dimensional array with lower bound 0; the returned Variant owns it, so the tests do
// not destroy it.
Variant ArrayOf(VARTYPE vt, uint32_t n) {
    return Variant::OwnArray(SafeArrayCreateVector(vt, 0, n), vt);
}

TEST(SupportValues, ControlInfoFillsTheSecondElementOfAUsableArray) {
    Variant strings = ArrayOf(VT_BSTR, 3);
    ASSERT_EQ(ControlInfo(&strings), S_OK);
    int32_t i1 = 1;
    BSTR got = nullptr;
    SafeArrayGetElement(strings.parray, &i1, &got);
    EXPECT_EQ(BstrToUtf8(got), "7.60GC");
    // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
    SysFreeString(got);

    Variant variants = ArrayOf(VT_VARIANT, 2);
    int32_t i0 = 0;
    Variant name = Variant::Str("control");
    // In an array of variants the first element must hold a string; the refusal test puts a number
    // there and gets S_FALSE.
    SafeArrayPutElement(variants.parray, &i0, &name);
    ASSERT_EQ(ControlInfo(&variants), S_OK);
    Variant second;
    SafeArrayGetElement(variants.parray, &i1, &second);
    EXPECT_EQ(second.vt, VT_BSTR);
    EXPECT_EQ(BstrToUtf8(second.bstrVal), "7.60GC");
}

// Refused are two dimensions, fewer than two elements, a first variant that is no string, elements
// of another type, a value that is no array, and null.
TEST(SupportValues, ControlInfoRefusesUnusableArraysAndLeavesThem) {
    SafeArrayBound bounds[2] = {{2, 0}, {2, 0}};
    Variant twoD = Variant::OwnArray(SafeArrayCreate(VT_VARIANT, 2, bounds), VT_VARIANT);
    EXPECT_EQ(ControlInfo(&twoD), S_FALSE);
    Variant one = ArrayOf(VT_BSTR, 1);
    EXPECT_EQ(ControlInfo(&one), S_FALSE);
    Variant notString = ArrayOf(VT_VARIANT, 2);
    int32_t i0 = 0, i1 = 1;
    Variant number = Variant::I4(7);
    SafeArrayPutElement(notString.parray, &i0, &number);
    EXPECT_EQ(ControlInfo(&notString), S_FALSE);
    Variant second;
    SafeArrayGetElement(notString.parray, &i1, &second);
    // The second element is still empty, so a refused array has not been partly filled.
    EXPECT_EQ(second.vt, VT_EMPTY);
    Variant integers = ArrayOf(VT_I4, 2);
    EXPECT_EQ(ControlInfo(&integers), S_FALSE);
    Variant scalar = Variant::Str("x");
    EXPECT_EQ(ControlInfo(&scalar), S_FALSE);
    EXPECT_EQ(ControlInfo(nullptr), S_FALSE);
}

// The first %s takes the name and the second the version. A third %s, or any conversion other than
// %s and %%, makes the whole format come back unchanged, so %n%s does not even get its name filled
// in.
TEST(SupportValues, VersionLineTakesOnlyPlainStringConversions) {
    struct Case {
        const char* format;
        const char* line;
    };
    const Case cases[] = {
        {"%s Version %s", "Viewer Version 7.60GC"},
        {"Version %s", "Version Viewer"},
        {"100%% %s", "100% Viewer"},
        {"no conversions", "no conversions"},
        {"%n%s", "%n%s"},
        {"%d", "%d"},
        {"%5s", "%5s"},
        {"%*s", "%*s"},
        {"%s %s %s", "%s %s %s"},
        {"trailing %", "trailing %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAboutVersion(c.format, "Viewer"), c.line) << c.format;
    // A line of 500 characters is cut to 399.
    EXPECT_EQ(FormatAboutVersion(std::string(500, 'a'), "").size(), 399u);
}

} // namespace

namespace {

TEST(SupportFrame, MakesTheFilesModuleCurrentAndRestoresItOnEveryWayOut) {
    os::activex::ModuleState caller{"caller", nullptr};
    // Makes another module current first, so that the checks after the frame can tell a restored
    // state from one that was never changed.
    os::activex::ModuleGuard outer(&caller);
    os::activex::ModuleState* inside = nullptr;
    EXPECT_EQ(vx::ctl::MemberFrame([&] {
                  inside = os::activex::CurrentModule();
                  return os::com::S_OK;
              }),
              os::com::S_OK);
    EXPECT_EQ(inside, os::activex::ThisModule());
    EXPECT_EQ(os::activex::CurrentModule(), &caller);
    // The exception does not leave the frame: it becomes E_OUTOFMEMORY, and the caller's module
    // must be current again on this way out too.
    EXPECT_EQ(vx::ctl::MemberFrame([&]() -> os::com::HRESULT { throw std::bad_alloc(); }), os::com::E_OUTOFMEMORY);
    EXPECT_EQ(os::activex::CurrentModule(), &caller);
}

} // namespace
