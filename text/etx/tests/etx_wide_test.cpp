// 16-bit text through the complex-script module: which runs keep which forms, widths equal
// the module's analysed strings, the Far-East and item break searches, the GDI font cache
// emptied after every call, and the fallback when the module is switched off.
#include "etx_test_util.h"
#include "etxofntt.h"
#include "etxofont.h"
#include "etxotext.h"
#include "etxobj.h"

#include "os/font.h"
#include "os/gdi.h"
#include "os/usp.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace etx;

struct Table {
    EtxObject* o = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    ~Table() { etxobj_Release(o); }
    int32_t Add(int32_t number, const char* face, uint8_t charset = 0) {
        EtxFontRecord r{};
        r.number = number;
        r.charset = charset;
        etxofntt_CopyFace(r.face, face);
        return int32_t(etxofntt_AddFont(o, &r));
    }
};

EtxCharFormat Format(int32_t font, int32_t twips, int32_t charset = 0) {
    EtxCharFormat f{};
    f.fontNumber = font;
    f.sizeTwips = twips;
    f.scaleX = 1.0f;
    f.lowering = f.raising = 60;
    f.colourIndex = f.backIndex = -1;
    f.charset = charset;
    f.border.flags = 1;
    return f;
}

[[maybe_unused]] std::u16string U16(const char16_t* s) { return std::u16string(s); }
const uint16_t* W(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.data()); }

struct Bound {
    Bound() {
        etxofont_UnbindUniscribe();
        etxofont_BindUniscribe();
    }
    ~Bound() { etxofont_UnbindUniscribe(); }
};

// The module's width of a text in the description's logical font, in pixels at 96 per inch.
int32_t PeerPixels(EtxObject* desc, const std::u16string& text) {
    EtxLogicalFont lf;
    etxofont_LogicalFont(desc, 96, &lf);
    os::font::LogFontA rec;
    rec.height = lf.height;
    rec.weight = lf.weight;
    rec.charSet = lf.charSet;
    std::memcpy(rec.faceName, lf.faceName, sizeof rec.faceName);
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::font::HFONT font = os::font::CreateFontIndirectA(&rec);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, font);
    os::gdi::Size size{};
    os::font::GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteObject(font);
    os::gdi::DeleteDC(dc);
    return size.cx;
}

TEST(EtxWide, RunsKeepTheFormsTheirCharacterSetsNeed) {
    Bound bound;
    ASSERT_EQ(etxofont_UniscribeEnabled(), 1);
    Table t;
    t.Add(1, "Liberation Serif");
    t.Add(2, "IPAGothic", 128);
    EtxCharFormat latin = Format(1, 240), japanese = Format(2, 240, 128);
    EtxObject* lf = etxofont_Create(&latin, t.o, nullptr);
    EtxObject* jf = etxofont_Create(&japanese, t.o, nullptr);

    // Latin text in a Latin font keeps only its 8-bit form.
    const std::u16string hello = u"Hello";
    EtxObject* a = EtxTextRunCreateWide(W(hello), int32_t(hello.size()), lf);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(EtxTextRunIsWide(a), 0);
    int32_t length = 0, charset = -1;
    const char* narrow = EtxTextRunText(a, &length, &charset);
    EXPECT_EQ(std::string(narrow, size_t(length)), "Hello");
    EXPECT_EQ(charset, 0);

    // Japanese text keeps both forms; the 8-bit one in code page 932.
    const std::u16string jp = u"日本語の文章";
    EtxObject* b = EtxTextRunCreateWide(W(jp), int32_t(jp.size()), jf);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(EtxTextRunIsWide(b), 1);
    EXPECT_EQ(EtxTextRunHasFarEast(b), 1);
    EXPECT_EQ(EtxTextRunText(b, &length, &charset) != nullptr, true);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(charset, 128);
    EXPECT_EQ(EtxTextRunCharCount(b), 6);
    int32_t count = 0;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(EtxTextRunWideText(b, &count, nullptr))), jp);

    // An 8-bit Far-East run gains the 16-bit form, and its width is the module's.
    const char* bytes = EtxTextRunText(b, &length, nullptr);
    const std::string sjis(bytes, size_t(length));
    EtxObject* c = EtxTextRunCreate(sjis.data(), int32_t(sjis.size()), jf, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(EtxTextRunIsWide(c), 1);
    const EtxBox* x = EtxTextRunExtent(c);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->width, PeerPixels(jf, jp) * 15);
    EXPECT_EQ(x->width2, x->width);
    EXPECT_EQ(etxofont_FontCacheEntries(), 0);

    // Replacing bytes rebuilds the 16-bit form.
    ASSERT_EQ(EtxTextRunReplace(c, 0, 2, "\x93\xfa", 2), 0);  // the same first character
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(EtxTextRunWideText(c, &count, nullptr))), jp);
    ASSERT_EQ(EtxTextRunReplace(c, 0, 4, "ab", 2), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(EtxTextRunWideText(c, &count, nullptr))), u"ab語の文章");
    EXPECT_EQ(EtxTextRunReplace(c, 5, 20, "x", 1), -1);

    // The 16-bit form lies beside the text's block: both stay right as the text grows past the
    // inline length and falls back under it, and dropping the form brings a short text back
    // beside the run.
    const auto wide = [&](EtxObject* o) {
        const uint16_t* w = EtxTextRunWideText(o, &count, nullptr);
        return w ? std::u16string(reinterpret_cast<const char16_t*>(w), size_t(count)) : u"-";
    };
    const std::string twice = sjis + sjis;
    EtxTextRunText(c, &length, nullptr);
    ASSERT_EQ(EtxTextRunReplace(c, 0, length, twice.data(), int32_t(twice.size())), 0);
    EXPECT_EQ(wide(c), jp + jp);
    ASSERT_EQ(EtxTextRunReplace(c, 0, int32_t(twice.size()), sjis.data(), int32_t(sjis.size())), 0);
    EXPECT_EQ(wide(c), jp);
    EtxObject* copy = etxobj_Copy(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(wide(copy), jp);
    EtxTextRunDropWide(c);
    EXPECT_EQ(EtxTextRunIsWide(c), 0);
    EXPECT_EQ(wide(c), u"-");
    EXPECT_EQ(TextRunOf(c)->Flags() & 1u, 0u);
    const char* kept = EtxTextRunText(c, &length, nullptr);
    EXPECT_EQ(std::string(kept, size_t(length)), sjis);
    etxobj_Release(copy);

    for (EtxObject* o : {a, b, c, lf, jf}) etxobj_Release(o);
}

TEST(EtxWide, BreakSearches) {
    Bound bound;
    Table t;
    t.Add(1, "Liberation Serif");
    t.Add(2, "IPAGothic", 128);
    EtxCharFormat latin = Format(1, 240), japanese = Format(2, 240, 128);
    EtxObject* lf = etxofont_Create(&latin, t.o, nullptr);
    EtxObject* jf = etxofont_Create(&japanese, t.o, nullptr);
    // IPAGothic's ideographs are one em wide: 16 pixels at 12 points and 96 per inch, 240 twips.
    struct Case {
        const char16_t* text;
        bool farEast;
        double width;
        int32_t fits;
    };
    const Case cases[] = {
        {u"日本語の文章です", true, 240 * 8, 8},         // fits whole
        {u"日本語の文章です", true, 240 * 3.5, 3},       // three characters fit
        {u"日本語。文章です", true, 240 * 3.5, 2},       // never before "。" (list 1)
        {u"日本「語文章です", true, 240 * 3.5, 2},       // never after "「" (list 0)
        {u"hello world", false, 1e6, 11},
        {u"hello world", false, 700, 6},                 // "hello " fits, "world" does not
        {u"helloworld", false, 100, 1},                  // nothing fits: the first cluster
        {u"state-of-the-art words", false, 1200, 13},    // after the last hyphen that fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.farEast ? "far east " : "latin ") + std::to_string(c.fits));
        const std::u16string s(c.text);
        EXPECT_EQ(etxofont_BreakSearchWide(c.farEast ? jf : lf, W(s), int32_t(s.size()), c.width), c.fits);
        EXPECT_EQ(etxofont_FontCacheEntries(), 0);
    }
    EtxBreakState st{0, 2};
    const std::u16string num = u"12.50";
    EXPECT_EQ(etxofont_DecimalSearchWide(lf, W(num), 5, 1e6, &st), 2);
    EXPECT_EQ(st.decimalFlags, 4u);
    const std::u16string abc = u"abc";
    EXPECT_EQ(etxofont_DecimalSearchWide(lf, W(abc), 3, 1e6, nullptr), 3);

    // Extent flags: a run ending in a space may break after it; one starting with a list-1
    // character may not break before it.
    EtxBox x{};
    const std::u16string closing = u"」日本";
    ASSERT_EQ(etxofont_RunExtentWide(jf, W(closing), 3, &x), 0);
    EXPECT_EQ(x.flags & 2, 2);
    const std::u16string spaced = u"日本 ";
    ASSERT_EQ(etxofont_RunExtentWide(jf, W(spaced), 3, &x), 0);
    EXPECT_EQ(x.flags & 1, 0);
    EXPECT_GT(x.width2, x.width);

    // A 16-bit run splits at its last break; the break character starts the new run.
    EtxObject* list = etxgroup_Create();
    const std::u16string jp = u"日本語の文章";
    EtxObject* run = EtxTextRunCreateWide(W(jp), int32_t(jp.size()), jf);
    ASSERT_NE(run, nullptr);
    etxobj_AppendChild(list, run);
    ASSERT_EQ(EtxTextRunSplitAtBreak(run), 0);
    int32_t n = 0;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(EtxTextRunWideText(run, &n, nullptr))), u"日本語の文");
    EtxObject* rest = etxobj_Next(run);
    ASSERT_EQ(rest->kind, kTextRun);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(EtxTextRunWideText(rest, &n, nullptr))), u"章");
    ASSERT_EQ(EtxTextRunJoinNext(run), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(EtxTextRunWideText(run, &n, nullptr))), jp);
    int32_t length = 0;
    EtxTextRunText(run, &length, nullptr);
    EXPECT_EQ(length, 12);
    etxobj_Release(list);
    for (EtxObject* o : {lf, jf}) etxobj_Release(o);
}

TEST(EtxWide, LogicalFontsCutLongFaces) {
    Table t;
    const std::string longFace(80, 'F');
    t.Add(1, longFace.c_str());
    EtxCharFormat f = Format(1, 300);
    f.styleFlags = 1u << 8;
    EtxObject* d = etxofont_Create(&f, t.o, nullptr);
    EtxLogicalFont lf;
    etxofont_LogicalFont(d, 96, &lf);
    EXPECT_EQ(std::strlen(lf.faceName), 31u);
    EXPECT_EQ(lf.height, -20);
    EXPECT_EQ(lf.weight, 700);
    EXPECT_EQ(lf.outPrecision, 3);
    EXPECT_EQ(lf.clipPrecision, 2);
    EXPECT_EQ(lf.quality, 1);
    EXPECT_EQ(lf.pitchAndFamily, 2);
    FontSpec spec;
    etxofont_BuildSpec(d, &spec);
    EXPECT_LT(std::strlen(spec.faceName), sizeof spec.faceName);
    etxobj_Release(d);
}

TEST(EtxWide, WithTheModuleSwitchedOff) {
    const std::string dir = etxtest::TempDir("etx-wide");
    const std::string log = dir + "/engine.log";
    os::usp::SetAvailable(false);
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
    etxofont_UnbindUniscribe();
    etxofont_BindUniscribe();
    etxofont_BindUniscribe();  // bound once: logged once
    MSG_Logout();
    EXPECT_EQ(etxofont_UniscribeEnabled(), 0);
    const std::string text = etxtest::ReadAll(log);
    const std::string line = "Uniscribe could not be found.";
    size_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    EXPECT_EQ(found, 1u) << text;
    Table t;
    t.Add(1, "Liberation Serif");
    EtxCharFormat f = Format(1, 240);
    EtxObject* d = etxofont_Create(&f, t.o, nullptr);
    const std::u16string hello = u"Hello";
    EXPECT_EQ(EtxTextRunCreateWide(W(hello), 5, d), nullptr);
    // 16-bit measuring falls back to the font library.
    EtxBox wide{}, narrow{};
    ASSERT_EQ(etxofont_RunExtentWide(d, W(hello), 5, &wide), 0);
    ASSERT_EQ(etxofont_RunExtent(d, "Hello", 5, &narrow), 0);
    EXPECT_EQ(wide.width, narrow.width);
    EXPECT_EQ(etxofont_BreakSearchWide(d, W(hello), 5, 1.0), 5);
    etxobj_Release(d);
    etxofont_UnbindUniscribe();
    os::usp::SetAvailable(true);
    std::filesystem::remove_all(dir);
}

}  // namespace
