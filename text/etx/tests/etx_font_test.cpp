// Font descriptions: sharing by format, widths against the advances python3-fontTools reads
// from the face files, the break searches as one table, the Far-East classes, revision marks
// and the complex-script module when it is missing.
#include "etx_test_util.h"
#include "etxofntt.h"
#include "etxofont.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include "os/usp.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace etx;

struct Table {
    EtxObject* o = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    ~Table() { etxobj_Release(o); }
    int32_t Add(int32_t number, const char* face) {
        EtxFontRecord r{};
        r.number = number;
        etxofntt_CopyFace(r.face, face);
        return int32_t(etxofntt_AddFont(o, &r));
    }
};

EtxCharFormat Format(int32_t font, int32_t twips) {
    EtxCharFormat f{};
    f.fontNumber = font;
    f.sizeTwips = twips;
    f.scaleX = 1.0f;
    f.lowering = f.raising = 60;
    f.colourIndex = f.backIndex = -1;
    return f;
}

TEST(EtxFonts, EqualFormatsShareOneDescription) {
    Table t;
    t.Add(1, "Liberation Serif");
    EtxCharFormat f = Format(1, 240);
    EtxObject* a = etxofont_Create(&f, t.o, nullptr);
    EtxObject* b = etxofont_Create(&f, t.o, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 3);  // two callers and the table
    f.styleFlags |= 1u << 8;
    EtxObject* bold = etxofont_Create(&f, t.o, nullptr);
    EXPECT_NE(bold, a);
    EXPECT_EQ(etxofont_Matches(bold, &f), 1);
    EXPECT_EQ(etxofont_Matches(a, &f), 0);
    FontSpec spec;
    etxofont_BuildSpec(bold, &spec);
    EXPECT_STREQ(spec.faceName, "Liberation Serif");
    EXPECT_EQ(spec.weight, 700);
    EXPECT_EQ(spec.height, 240.0f);
    EXPECT_EQ(spec.vAlign, 24);
    // No colour table: black on white.
    EXPECT_EQ(etxofont_Colour(a), 0xFFFFFFu);
    // A copy shares the table and makes its own font.
    EtxObject* c = etxobj_Copy(a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(FontDescOf(c)->fontTable, t.o);
    EXPECT_NE(etxofont_Font(c), nullptr);
    EXPECT_NE(etxofont_Font(c), etxofont_Font(a));
    for (EtxObject* o : {a, b, bold, c}) etxobj_Release(o);
}

TEST(EtxFonts, ColoursFromTheTable) {
    Table t;
    EtxObject* colours = etxoctbl_Create();
    ColourTable* ct = ColourTableOf(colours);
    etxoctbl_AddRgb(ct, 0, 0, 0);        // 0: black, stored 0xFFFFFF
    etxoctbl_AddRgb(ct, 255, 0, 0);      // 1
    etxoctbl_AddRgb(ct, 255, 255, 255);  // 2: white, stored 0
    struct Case {
        int32_t cf, cb;
        uint32_t style;
        uint32_t colour, background;
    } cases[] = {
        {-1, -1, 0, 0xFFFFFF, 0},
        {1, -1, 0, 0xFF0000, 0},
        {2, 2, 0, 0, 0xFFFFFF},                 // both white: the background turns black-stored
        {2, -1, 1u << 17, 0xE0E0E0, 0},         // embossed white text shows grey
        {0, 1, 0, 0xFFFFFF, 0xFF0000},
    };
    for (const auto& c : cases) {
        EtxCharFormat f = Format(0, 200);
        f.colourIndex = c.cf;
        f.backIndex = c.cb;
        f.styleFlags = c.style;
        EtxObject* d = etxofont_Create(&f, t.o, ct);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(FontDescOf(d)->colour, c.colour) << c.cf << "/" << c.cb;
        EXPECT_EQ(FontDescOf(d)->background, c.background) << c.cf << "/" << c.cb;
        etxobj_Release(d);
    }
    int32_t at = -1;
    EXPECT_EQ(etxoctbl_Find(ct, 0xE0E0E0, &at), 0);
    etxobj_Release(colours);
}

// Advances of each character of the text in font units, and the units per em, from the face
// file fc-match names, read by python3-fontTools.
std::map<std::string, std::vector<int>> Advances(const std::string& face, const std::string& text) {
    const std::string dir = etxtest::TempDir("etx-font");
    etxtest::WriteAll(dir + "/t.txt", text);
    const std::string script =
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "f=TTFont(sys.argv[1]); cmap=f.getBestCmap(); h=f['hmtx']\n"
        "t=open(sys.argv[2],encoding='latin-1').read()\n"
        "print(f['head'].unitsPerEm, ' '.join(str(h[cmap[ord(c)]][0]) for c in t))\n";
    etxtest::WriteAll(dir + "/a.py", script);
    const std::string file = etxtest::Output("fc-match -f '%{file}' '" + face + "'");
    const std::string out = etxtest::Output("/usr/bin/python3 " + dir + "/a.py '" + file + "' " + dir + "/t.txt");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::istringstream in(out);
    std::vector<int> v;
    for (int x; in >> x;) v.push_back(x);
    return {{"all", v}};
}

TEST(EtxFonts, RunWidthsMatchTheFacesAdvances) {
    const std::string text = "Hello, World! The quick brown fox 0123456789 caf\xe9";
    int checked = 0;
    for (const char* face : {"Liberation Serif", "Liberation Sans", "Liberation Mono"}) {
        const std::vector<int> adv = Advances(face, text)["all"];
        if (adv.size() != text.size() + 1) continue;  // fontTools or the face missing
        const double upem = adv[0];
        for (int32_t points : {8, 12, 24}) {
            Table t;
            t.Add(1, face);
            EtxCharFormat f = Format(1, points * 20);
            EtxObject* d = etxofont_Create(&f, t.o, nullptr);
            ASSERT_NE(d, nullptr);
            // Each word as a run, and the whole line.
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find(' ', start);
                end = end == std::string::npos ? text.size() : end + 1;
                double want = 0;
                for (size_t i = start; i < end; ++i) want += adv[i + 1] * points * 20.0 / upem;
                EtxBox x{};
                ASSERT_EQ(etxofont_RunExtent(d, text.data() + start, int32_t(end - start), &x), 0);
                // The font library's width rows hold whole units at their stored size: each
                // character may be off by a fraction of its unit, so a run by up to 1 %.
                EXPECT_NEAR(x.width2, want, std::max(1.0, want * 0.01)) << face << " " << points << " '" << text.substr(start, end - start) << "'";
                ++checked;
                start = end;
            }
            etxobj_Release(d);
        }
    }
    EXPECT_GT(checked, 0) << "fontTools or the Liberation faces are missing";
}

TEST(EtxFonts, RunExtents) {
    Table t;
    t.Add(1, "Liberation Serif");
    EtxCharFormat f = Format(1, 240);
    EtxObject* d = etxofont_Create(&f, t.o, nullptr);
    const FNT_FontSize* m = etxofont_Metrics(d);
    ASSERT_NE(m, nullptr);
    EtxBox x{};
    ASSERT_EQ(etxofont_RunExtent(d, "word  ", 6, &x), 0);
    EXPECT_LT(x.width, x.width2);
    EXPECT_EQ(x.ascent, m->v[1] + m->v[3]);
    EXPECT_EQ(x.descent, m->v[2]);
    EXPECT_EQ(x.flags & 1, 0);  // a break may follow a space
    ASSERT_EQ(etxofont_RunExtent(d, "word", 4, &x), 0);
    EXPECT_EQ(x.width, x.width2);
    EXPECT_EQ(x.flags & 1, 1);
    // Superscript: the normal heights of its smaller font, 1 / 0.65 of them.
    EtxCharFormat sup = f;
    sup.styleFlags |= 2u;
    EtxObject* s = etxofont_Create(&sup, t.o, nullptr);
    const FNT_FontSize* sm = etxofont_Metrics(s);
    ASSERT_NE(sm, nullptr);
    EtxBox y{};
    ASSERT_EQ(etxofont_RunExtent(s, "x", 1, &y), 0);
    EXPECT_EQ(y.ascent, int32_t((sm->v[1] + sm->v[3]) * 1.5384615384615383));
    // Lowered text moves down.
    EtxCharFormat dn = f;
    dn.lowering = 100;
    EtxObject* l = etxofont_Create(&dn, t.o, nullptr);
    ASSERT_EQ(etxofont_RunExtent(l, "x", 1, &y), 0);
    EXPECT_EQ(y.ascent, m->v[1] + m->v[3] - 100);
    EXPECT_EQ(y.descent, m->v[2] + 100);
    EtxCharFormat heb = f;
    heb.charset = 177;
    EtxObject* h = etxofont_Create(&heb, t.o, nullptr);
    ASSERT_EQ(etxofont_RunExtent(h, "x", 1, &y), 0);
    EXPECT_EQ(y.flags & 8, 8);
    EXPECT_EQ(etxofont_RunExtent(h, nullptr, 3, &y), -1);
    for (EtxObject* o : {d, s, l, h}) etxobj_Release(o);
}

TEST(EtxFonts, BreakSearches) {
    Table t;
    t.Add(1, "Liberation Mono");  // every advance the same: widths are character counts
    EtxCharFormat f = Format(1, 240);
    EtxObject* d = etxofont_Create(&f, t.o, nullptr);
    const float* w = etxofont_Widths(d);
    ASSERT_NE(w, nullptr);
    const double c = w[uint8_t('a')];
    ASSERT_GT(c, 0.0);
    EXPECT_EQ(w[uint8_t(' ')], c);
    enum { Break, Decimal, First };
    struct Case {
        int kind;
        std::string text;
        double chars;  // the limit in characters
        int32_t wrap;
        int32_t want;
    } cases[] = {
        {Break, "hello world", 8.5, 0, 6},
        {Break, "hello world", 20, 0, 11},
        {Break, "abc", 1.5, 0, 3},             // no break position: the whole count
        {Break, "", 5, 0, 0},
        {Break, "well-known words", 6.5, 0, 5},  // after the hyphen
        {Break, "ab    cd", 3.5, 0, 6},        // the spaces stay on the line
        {Break, "ab    cd", 3.5, 1, 3},        // wraptrsp: the space that overflows starts the next line
        {Break, "ab    cd", 4.5, 1, 4},
        {Break, "ab cd ef", 6.5, 1, 6},
        {Decimal, "12.50", 10, 0, 2},
        {Decimal, "12,50", 10, 0, 2},          // a non-digit after a digit stops too
        {Decimal, ".5", 10, 0, 1},
        {Decimal, "abc", 10, 0, 3},
        {First, "hello world", 20, 0, 6},
        {First, "hello   world", 20, 0, 8},
        {First, "hello world", 3, 0, 0},
        {First, "hello", 20, 0, 5},
    };
    for (const auto& k : cases) {
        EtxBreakState st{k.wrap, 2u};
        const int32_t n = int32_t(k.text.size());
        int32_t got = k.kind == Break     ? etxofont_BreakSearch(d, k.text.data(), n, k.chars * c, &st)
                      : k.kind == Decimal ? etxofont_DecimalSearch(d, k.text.data(), n, k.chars * c, &st)
                                          : etxofont_FirstWord(d, k.text.data(), n, k.chars * c);
        EXPECT_EQ(got, k.want) << k.kind << " '" << k.text << "' " << k.chars << " wrap " << k.wrap;
        if (k.kind == Decimal && k.want < n) EXPECT_EQ(st.decimalFlags, 4u) << k.text;
    }
    etxobj_Release(d);
}

TEST(EtxFonts, FarEastClasses) {
    struct Case {
        uint16_t before, c;
        int32_t allowed;
    } cases[] = {
        {0x3042, 0x3044, 1},  // between kana
        {0x3042, 0x3001, 0},  // never before an ideographic comma (list 1)
        {0x300C, 0x3042, 0},  // never after an opening bracket (list 0)
        {0x3042, 0x300C, 1},  // before an opening bracket
        {'a', 'b', 0},        // Latin letters below U+2000
        {'a', ' ', 1},        // a space always
        {'-', 'b', 1},        // after a hyphen always
        {0x3042, 0xFF09, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(etxofont_BreakAllowed(k.before, k.c), k.allowed) << std::hex << k.before << " " << k.c;
    EXPECT_EQ(etxofont_BreakClass(0x0024), 1u);
    EXPECT_EQ(etxofont_BreakClass(0x00B7), 3u);  // in both lists
    EXPECT_EQ(etxofont_BreakClass(0xFFE6), 1u);
    EXPECT_EQ(etxofont_BreakClass(0xFFE0), 2u);
    EXPECT_EQ(etxofont_BreakClass('A'), 0u);
}

TEST(EtxFonts, RevisionMarks) {
    Table t;
    // display, inserted (mark, colour), deleted, reformatted
    const int32_t tracked[9] = {1, 1, 0x0000FF, 5, 0xFF0000, 3, 0x00FF00, 0, 0};
    struct Case {
        uint32_t style;
        uint32_t colour;
        uint32_t addedStyle;
        int32_t underline;
    } cases[] = {
        {1u << 4, 0x0000FF, 1u << 8, 0},   // inserted: bold
        {1u << 5, 0xFF0000, 1u << 12, 0},  // deleted: struck out
        {1u << 6, 0x00FF00, 0, 1},         // reformatted: underlined
        {0, 0xFFFFFF, 0, 0},
    };
    for (const auto& k : cases) {
        EtxCharFormat f = Format(0, 200);
        f.styleFlags = k.style;
        EtxObject* d = etxofont_Create(&f, t.o, nullptr);
        etxofont_MarkRevision(d, tracked);
        EXPECT_EQ(etxofont_Colour(d), k.colour);
        EXPECT_EQ(etxofont_Format(d)->styleFlags, k.style | k.addedStyle);
        EXPECT_EQ(etxofont_Format(d)->underline, k.underline);
        etxobj_Release(d);
    }
    // Deleted text under mark 6 shows one sign in Times New Roman.
    const int32_t sign[9] = {1, 0, 0, 6, 0x123456, 0, 0, 0, 0};
    EtxCharFormat f = Format(0, 200);
    f.styleFlags = 1u << 5;
    f.charset = 238;
    EtxObject* d = etxofont_Create(&f, t.o, nullptr);
    etxofont_MarkRevision(d, sign);
    EXPECT_EQ(etxofont_Format(d)->charset, 0);
    EXPECT_STREQ(etxofont_Format(d)->faceName, "Times New Roman");
    etxobj_Release(d);
}

TEST(EtxFonts, TheReaderStateMakesDescriptionsOnDemand) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EtxObject* a = EtxGetSlot(s, 6);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, kCharFormat);
    EXPECT_STREQ(etxofont_Format(a)->faceName, "Times New Roman");
    EXPECT_EQ(EtxGetSlot(s, 6), a);
    EXPECT_NE(EtxGetSlot(s, 7), nullptr);
    // A character property empties the slot; the same format again finds the same description.
    const int32_t b = rtfparse_TokenLookupInfoByName("b", 1)->propertyId;
    EtxSetProperty(s, b, 1);
    EtxObject* bold = EtxGetSlot(s, 6);
    EXPECT_NE(bold, a);
    EXPECT_EQ(etxofont_Format(bold)->styleFlags & (1u << 8), 1u << 8);
    EtxSetProperty(s, b, 0);
    EXPECT_EQ(EtxGetSlot(s, 6), a);
    EtxReaderStateRelease(s);
}

TEST(EtxFonts, WithoutTheComplexScriptModule) {
    os::usp::SetAvailable(false);
    etxofont_UnbindUniscribe();
    etxofont_BindUniscribe();
    EXPECT_EQ(etxofont_UniscribeEnabled(), 0);
    etxofont_BindUniscribe();  // bound once
    EXPECT_EQ(etxofont_UniscribeEnabled(), 0);
    etxofont_UnbindUniscribe();
    // The bound plug-in answers the same through the core's stub.
    EXPECT_EQ(ETX_FontQueryUniscribeEnabled(), 0);
    os::usp::SetAvailable(true);
}

}  // namespace

#include "os/font.h"
#include "os/gdi.h"

namespace {

// Heights in twips match os/font's text metrics of the same face at one pixel a twip.
TEST(EtxFonts, MetricsMatchTheSystemsFonts) {
    int checked = 0;
    for (const char* face : {"Liberation Serif", "Liberation Sans", "Liberation Mono"}) {
        for (int32_t points : {8, 12, 24}) {
            Table t;
            t.Add(1, face);
            EtxCharFormat f = Format(1, points * 20);
            EtxObject* d = etxofont_Create(&f, t.o, nullptr);
            const FNT_FontSize* m = etxofont_Metrics(d);
            ASSERT_NE(m, nullptr);
            os::font::LogFontA lf;
            lf.height = -points * 20;
            lf.weight = 400;
            std::snprintf(lf.faceName, sizeof lf.faceName, "%s", face);
            os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
            auto font = os::font::CreateFontIndirectA(&lf);
            auto old = os::gdi::SelectObject(dc, font);
            os::font::TextMetricA tm;
            ASSERT_TRUE(os::font::GetTextMetricsA(dc, &tm));
            os::gdi::SelectObject(dc, old);
            os::gdi::DeleteObject(font);
            os::gdi::DeleteDC(dc);
            // The font library scales the metrics of its stored size, as its widths: 1 %.
            const double slack = std::max(1.0, tm.ascent * 0.01);
            EXPECT_NEAR(m->v[1], tm.ascent, slack) << face << " " << points;
            EXPECT_NEAR(m->v[2], tm.descent, slack) << face << " " << points;
            EXPECT_NEAR(m->v[3], tm.externalLeading, 1) << face << " " << points;
            ++checked;
            etxobj_Release(d);
        }
    }
    EXPECT_EQ(checked, 9);
}

}  // namespace
