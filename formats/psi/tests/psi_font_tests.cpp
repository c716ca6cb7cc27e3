// Font selection: what setfont copies into the graphics state, the device's font requests,
// restore selecting the font again, and the matrix measures.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "gfx.h"
#include "psfont.h"
#include "pstext.h"
#include "psi_ops_util.h"
#include "recording_device.h"

namespace {
std::vector<PsFontRequest> g_requests;
std::vector<std::string> g_requestNames;
int g_answer = 0;
std::vector<std::string> g_texts;
std::vector<PsTextRequest> g_textRequests;
float g_deviceAdvance = 0;
int fontDevice(int32_t code, void* data) {
    if (code == 8) {
        auto* t = static_cast<PsTextRequest*>(data);
        g_texts.emplace_back(reinterpret_cast<const char*>(t->bytes), size_t(t->length));
        g_textRequests.push_back(*t);
        t->advance[0] = g_deviceAdvance;
        return 0;
    }
    if (code != 7) return 0;
    auto* r = static_cast<PsFontRequest*>(data);
    g_requests.push_back(*r);
    g_requestNames.push_back(r->name ? r->name : "");
    return g_answer;
}

class PsiFont : public PsiOpsTest {
protected:
    void SetUp() override {
        PsiOpsTest::SetUp();
        g_requests.clear();
        g_requestNames.clear();
        g_answer = 0;
        clearStacks();
    }
    void TearDown() override {
        ctx->deviceCall = nullptr;
        PsiOpsTest::TearDown();
    }
    const PsFontState& font() { return PS_GS()->font; }
    std::string glyph(int code) {
        const PsFontState& f = font();
        return f.glyphNames[code] ? std::string(f.glyphNames[code], size_t(f.glyphNameLengths[code])) : "";
    }
};

// A Type 1 font dictionary with the given Private entries, registered as /F1.
const char kFont[] =
    "/F1 10 dict dup begin /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def "
    "/Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for dup 65 /A put def "
    "/CharStrings 1 dict def /Private 4 dict dup begin %s end def end definefont ";

std::string fontWith(const char* priv) {
    char text[600];
    std::snprintf(text, sizeof text, kFont, priv);
    return text;
}

TEST_F(PsiFont, SetFontCopiesTheFontIntoTheState) {
    const struct {
        const char* what;
        std::string program;
        int32_t typeCode, lenIV;
        const char* glyph65;
    } cases[] = {
        {"no lenIV: 4", fontWith("") + "setfont", 1, 4, "A"},
        {"lenIV -1", fontWith("/lenIV -1 def") + "setfont", 1, -1, "A"},
        {"the _Encoding key first", fontWith("") + "/F1_Encoding 256 array dup 65 /B put def F1_Encoding pop setfont",
         1, 4, "B"},
        {"an encoding by name",
         "<< /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] /Encoding /StandardEncoding /@name /G >> setfont", 1, 4,
         "A"},
    };
    for (const auto& c : cases) {
        clearStacks();
        ASSERT_EQ(run(c.program), "") << c.what;
        EXPECT_EQ(font().typeCode, c.typeCode) << c.what;
        EXPECT_EQ(font().lenIV, c.lenIV) << c.what;
        EXPECT_EQ(glyph(65), c.glyph65) << c.what;
        EXPECT_FLOAT_EQ(font().fontMatrix[0], 0.001f) << c.what;
        EXPECT_EQ(run("currentfont /@name get"), c.what[0] == 'a' ? "/G\n" : "/F1\n") << c.what;
    }
}

// A show takes the encoding as it is at the show: a program that changes the current font's
// Encoding in place between two shows is seen by the second, and a restored state's font is
// selected again with the array as it is then.
TEST_F(PsiFont, EachShowTakesTheEncodingAsItIsThen) {
    ASSERT_EQ(run(fontWith("") + "setfont 0 0 moveto (A) show"), "");
    EXPECT_EQ(glyph(65), "A");
    ASSERT_EQ(run("currentfont /Encoding get 65 /C put 0 0 moveto (A) show"), "");
    EXPECT_EQ(glyph(65), "C");
    ASSERT_EQ(run("gsave 0 0 moveto (A) show currentfont /Encoding get 65 /D put grestore"), "");
    EXPECT_EQ(glyph(65), "D");
    ASSERT_EQ(run("currentfont /Encoding get 65 /E put 0 0 moveto (AA) show"), "");
    EXPECT_EQ(glyph(65), "E");
}

TEST_F(PsiFont, FontsThatCannotBeCurrentLeaveThePreviousOne) {
    ASSERT_EQ(run(fontWith("") + "setfont"), "");
    const struct {
        const char* what;
        const char* program;
        const char* result;
    } cases[] = {
        {"an integer", "5 setfont", "ERR /typecheck\n"},
        {"no FontMatrix", "<< /FontType 1 >> setfont", ""},
        {"a short FontMatrix", "<< /FontType 1 /FontMatrix [1 0 0 1] >> setfont", ""},
        {"Type 3 without BuildGlyph or BuildChar", "<< /FontType 3 /FontMatrix [1 0 0 1 0 0] >> setfont", ""},
    };
    for (const auto& c : cases) {
        clearStacks();
        EXPECT_EQ(run(c.program), c.result) << c.what;
        clearStacks();
        EXPECT_EQ(run("currentfont /@name get"), "/F1\n") << c.what;
        clearStacks();
    }
    ASSERT_EQ(run("<< /FontType 3 /FontMatrix [1 0 0 1 0 0] /BuildChar {} >> setfont"), "");
    EXPECT_EQ(font().typeCode, 3);
    EXPECT_EQ(font().procKind, 0);
}

TEST_F(PsiFont, DeviceFontsAreSelectedOnTheDevice) {
    ctx->deviceCall = fontDevice;
    ASSERT_EQ(run("/D 6 dict dup begin /FontType 1 def /FontMatrix [12 0 0 12 0 0] def /Device true def "
                  "/UniqID 7 def /Encoding StandardEncoding def end definefont setfont"),
              "");
    EXPECT_EQ(font().typeCode, 101);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].kind, 2);
    EXPECT_EQ(g_requests[0].slot, 7);
    EXPECT_EQ(g_requestNames[0], "D");
    EXPECT_EQ(run("currentfont /@name get"), "/D\n");
    // A device that refuses: unregistered, the font stays.
    g_answer = 1;
    clearStacks();
    ASSERT_EQ(run("/E 6 dict dup begin /FontType 1 def /FontMatrix [1 0 0 1 0 0] def /Device true def "
                  "end definefont setfont"),
              "ERR /unregistered\n");
    clearStacks();
    EXPECT_EQ(run("currentfont /@name get"), "/D\n");
}

TEST_F(PsiFont, RestoreSelectsTheSavedFontAgain) {
    ctx->deviceCall = fontDevice;
    ASSERT_EQ(run("/D 6 dict dup begin /FontType 1 def /FontMatrix [1 0 0 1 0 0] def /Device true def "
                  "/UniqID 3 def end definefont setfont save " +
                  fontWith("") + "setfont currentfont /@name get exch restore currentfont /@name get"),
              "/F1\n/D\n");
    ASSERT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[1].slot, 3) << "the restored device font is selected on the device again";
}

TEST_F(PsiFont, FontloadNamesTheDeviceFontAndMakesADeviceFont) {
    ctx->deviceCall = fontDevice;
    ctx->device.flags |= PS_DEV_FONTS;
    const struct {
        const char* name;
        const char* deviceName;
    } cases[] = {{"Abcdefghij", "Abcdefghij - PS"},
                 {"Abcdefghijklmnopqrstuvwxyza", "Abcdefghijklmnopqrstuvwxyza-PS"},
                 {"Abcdefghijklmnopqrstuvwxyzabcd", "Abcdefghijklmnopqrstuvwxyzabcd"}};
    for (const auto& c : cases) {
        g_requests.clear();
        g_requestNames.clear();
        clearStacks();
        EXPECT_EQ(run(std::string("/") + c.name + " fontload setfont currentfont /FontName get"),
                  std::string("/") + c.name + "\n");
        ASSERT_GE(g_requests.size(), 1u) << c.name;
        EXPECT_EQ(g_requests[0].kind, 1);
        EXPECT_EQ(g_requestNames[0], c.deviceName);
        EXPECT_EQ(font().typeCode, 101) << "made by @fakefont, with a Device key";
    }
    // Its glyph dictionary: every name of the list, in the order definitions by forall give
    // (so forall over it walks the same), each the one shared empty procedure.
    clearStacks();
    EXPECT_EQ(run("/Abcdefghij fontload /CharStrings get /CS exch def "
                  "/OLD 240 dict def OLD begin @fakenames { {} def } forall end "
                  "CS length OLD length eq "
                  "/K1 [ CS { pop } forall ] def /K2 [ OLD { pop } forall ] def "
                  "true 0 1 K1 length 1 sub { dup K1 exch get exch K2 exch get eq and } for "
                  "true CS { exch pop dup type /arraytype eq exch length 0 eq and and } forall "
                  "CS /fi get CS /A get eq CS /fi get xcheck"),
              "true\ntrue\ntrue\ntrue\ntrue\n");
    ctx->device.flags &= ~uint32_t(PS_DEV_FONTS);
}

// efontcheck and efontload ask a device that supplies fonts and shows text for an embedded
// font, carrying its dictionary; efontload marks the dictionary with the device's answer.
TEST_F(PsiFont, EmbeddedFontOperatorsAskTheDevice) {
    ctx->deviceCall = fontDevice;
    const struct {
        uint32_t flags;
        int32_t answer;
        const char* program;
        const char* out;
        int32_t kind;  // of the request made; -1 none
    } cases[] = {
        {0, 0, "(E) 1 dict efontcheck", "false\n", -1},
        {PS_DEV_FONTS, 0, "/E 1 dict efontcheck", "false\n", -1},
        {0, 0, "/E 1 dict efontload", "ERR /invalidfont\n", -1},
        {PS_DEV_FONTS | PS_DEV_TEXT, 0, "/E 1 dict efontcheck", "true\n", 0},
        {PS_DEV_FONTS | PS_DEV_TEXT, 1, "(E) 1 dict efontcheck", "false\n", 0},
        {PS_DEV_FONTS | PS_DEV_TEXT, 0,
         "/E 1 dict efontload dup /Embed get exch dup /UniqID get exch /FontMatrix_ get length", "true\n0\n6\n", 1},
        {PS_DEV_FONTS | PS_DEV_TEXT, 1, "/E 1 dict efontload dup type exch /Embed known", "dicttype\nfalse\n", 1},
    };
    for (const auto& c : cases) {
        ctx->device.flags = (ctx->device.flags & ~uint32_t(PS_DEV_FONTS | PS_DEV_TEXT)) | c.flags;
        g_answer = c.answer;
        g_requests.clear();
        g_requestNames.clear();
        clearStacks();
        EXPECT_EQ(run(c.program), c.out) << c.program;
        if (c.kind < 0) {
            EXPECT_TRUE(g_requests.empty()) << c.program;
            continue;
        }
        ASSERT_EQ(g_requests.size(), 1u) << c.program;
        EXPECT_EQ(g_requests[0].kind, c.kind);
        EXPECT_EQ(g_requestNames[0], "E");
        EXPECT_NE(g_requests[0].fontDict, nullptr) << "the dictionary goes with the request";
    }
    ctx->device.flags &= ~uint32_t(PS_DEV_FONTS | PS_DEV_TEXT);
}

TEST_F(PsiFont, DeviceFontsShowWholeStringsOnTheDevice) {
    ctx->deviceCall = fontDevice;
    ctx->device.flags |= PS_DEV_FONTS | PS_DEV_TEXT;
    g_texts.clear();
    g_textRequests.clear();
    g_deviceAdvance = 300;
    ASSERT_EQ(run("/Dev fontload setfont 10 20 moveto (Hello world) show currentpoint"), "310.\n20.\n");
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0], "Hello world");
    EXPECT_EQ(g_textRequests[0].x, 10);
    EXPECT_EQ(g_textRequests[0].spacing, 0);
    // Spacing goes to the device in character space (the fake font's matrix is the device's: zero
    // here, so it cannot be inverted and stays zero); the device did not apply it: we add it.
    clearStacks();
    EXPECT_EQ(run("0 0 moveto 5 0 32 (a b) widthshow currentpoint pop"), "305.\n");
    ASSERT_EQ(g_textRequests.size(), 2u);
    EXPECT_EQ(g_textRequests[1].spacingCode, 32);
    // glyphshow sends the code of the name's slot.
    clearStacks();
    EXPECT_EQ(run("0 0 moveto /A glyphshow"), "");
    ASSERT_EQ(g_texts.size(), 3u);
    EXPECT_EQ(g_texts[2], "A");
    ctx->device.flags &= ~uint32_t(PS_DEV_FONTS | PS_DEV_TEXT);
}

TEST_F(PsiFont, MatrixMeasures) {
    const struct {
        PsMatrix m;
        float xs, ys, angle, skew;
    } cases[] = {
        {{{0, 0, 0, 0, 0, 0}}, 1e-6f, 1e-6f, 0, 0},
        {{{0, 1, -1, 0, 0, 0}}, 1, 1, float(M_PI / 2), float(M_PI / 2)},
        {{{2, 0, 0, 3, 5, 5}}, 2, 3, 0, float(M_PI / 2)},
    };
    for (const auto& c : cases) {
        float xs, ys, angle, skew;
        PS_MatrixScale(&c.m, &ys, &xs, &angle);
        PS_MatrixAngle(&c.m, &skew);
        EXPECT_FLOAT_EQ(xs, c.xs);
        EXPECT_FLOAT_EQ(ys, c.ys);
        EXPECT_NEAR(angle, c.angle, 1e-6);
        EXPECT_NEAR(skew, c.skew, 1e-6);
    }
}
}  // namespace

namespace {
class PsiShow : public PsiOpsTest {
protected:
    void SetUp() override {
        PsiOpsTest::SetUp();
        clearStacks();
        if (!std::ifstream(std::string(kUrwFolder) + "/NimbusRoman-Regular.t1")) GTEST_SKIP() << "fonts-urw-base35 missing";
        PS_SetFileFolders((std::string(kUrwFolder) + "/doc.ps").c_str(), nullptr);
        ctx->deviceCall = psi_rec::device;
        g_psDevice = &ctx->device;
        ctx->device = PsDevice{};
        ASSERT_EQ(PS_LoadDeviceDefaults((std::string(VX_TEST_SOURCE_DIR) + "/data/dvrdef_all.dat").c_str()), 0);
        ctx->device.flags &= ~uint32_t(PS_DEV_TEXT | PS_DEV_FONTS);
        ctx->polyResolution = 1;
        ctx->polyPointLimit = 0;
        PS_InitGState(PS_GS());
        psi_rec::requests().clear();
    }
    void TearDown() override {
        PS_SetFileFolders(nullptr, nullptr);
        ctx->deviceCall = nullptr;
        PsiOpsTest::TearDown();
    }
    int polygons() {
        int n = 0;
        for (const auto& r : psi_rec::requests()) n += r.code == 6;
        return n;
    }
    static constexpr const char* kUrwFolder = "/usr/share/fonts/type1/urw-base35";
    const std::string load = "(/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1) run "
                             "/NimbusRoman-Regular findfont 24 scalefont setfont ";
};

TEST_F(PsiShow, OneFilledGlyphPerVisibleCharacter) {
    auto numbers = [&](const std::string& program) {
        clearStacks();
        std::istringstream out(run(program));
        std::vector<double> v;
        double d;
        while (out >> d) v.push_back(d);
        return v;
    };
    auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::fabs(got[i] - want[i]) > 1e-3) return false;
        return true;
    };
    EXPECT_TRUE(near(numbers(load + "72 700 moveto (Hi there) show currentpoint"), {149.976, 700}));
    EXPECT_EQ(polygons(), 7) << "none for the space";
    // Each filled glyph follows with its outline, one device unit wide, in the glyph's colour.
    int outlines = 0;
    for (size_t i = 0; i < psi_rec::requests().size(); ++i) {
        const psi_rec::Request& r = psi_rec::requests()[i];
        if (r.code != 5) continue;
        ++outlines;
        EXPECT_FLOAT_EQ(r.width, 1.0f);
        ASSERT_GT(i, 0u);
        EXPECT_EQ(psi_rec::requests()[i - 1].code, 6) << "after its fill";
        EXPECT_EQ(std::memcmp(r.color, psi_rec::requests()[i - 1].color, sizeof r.color), 0);
    }
    EXPECT_EQ(outlines, 7);
    // The width in user space: the metrics' 3249 units at 24 points.
    EXPECT_TRUE(near(numbers("(Hi there) stringwidth"), {77.976, 0}));
    EXPECT_TRUE(near(numbers("() stringwidth"), {0, 0}));
    // widthshow adds its spacing after spaces only; awidthshow after every character as well.
    EXPECT_TRUE(near(numbers("0 0 moveto 10 0 32 (a a) widthshow currentpoint pop"), {37.312}));
    EXPECT_TRUE(near(numbers("0 0 moveto 10 0 32 1 0 (a a) awidthshow currentpoint pop"), {40.312}));
    clearStacks();
    EXPECT_EQ(run("newpath (x) show"), "ERR /nocurrentpoint\n");
    // glyphshow of a name the font lacks draws .notdef, which has no outline here, and advances.
    psi_rec::requests().clear();
    EXPECT_TRUE(near(numbers("0 0 moveto /A glyphshow /nosuchglyph glyphshow currentpoint pop"), {23.328}));
    EXPECT_EQ(polygons(), 1);
    // charpath: the outlines join the path, spaces only advance.
    EXPECT_TRUE(near(numbers("newpath 0 0 moveto (l l) false charpath pathbbox pop exch pop exch pop"), {18.84}));
    EXPECT_TRUE(near(numbers("newpath 0 0 moveto (l l) false charpath currentpoint pop"), {19.344}));
    // xshow and xyshow take their displacements from arrays; a short array shows nothing.
    psi_rec::requests().clear();
    EXPECT_TRUE(near(numbers("0 0 moveto (ab) [10 20] xshow currentpoint"), {30, 0}));
    EXPECT_EQ(polygons(), 2);
    EXPECT_TRUE(near(numbers("0 0 moveto (ab) [10 1 20 2] xyshow currentpoint"), {30, 3}));
    EXPECT_TRUE(near(numbers("0 0 moveto (ab) [5 6] yshow currentpoint"), {0, 11}));
    psi_rec::requests().clear();
    clearStacks();
    EXPECT_EQ(run("0 0 moveto (abc) [10 20] xshow"), "ERR /rangecheck\n");
    EXPECT_EQ(polygons(), 0);
    clearStacks();
    EXPECT_EQ(run("0 0 moveto () [10 20] xshow count"), "()\n[10 20]\n2\n");
    // Or from encoded number strings: 16-bit integers both ways round, 32-bit fixed with 16
    // fraction bits; too few numbers, or a string that is not one, fail before anything shows.
    EXPECT_TRUE(near(numbers("0 0 moveto (ab) <9520 0002 000A 0014> xshow currentpoint"), {30, 0}));
    EXPECT_TRUE(near(numbers("0 0 moveto (ab) <95A0 0200 0A00 1400> xshow currentpoint"), {30, 0}));
    EXPECT_TRUE(near(numbers("0 0 moveto (ab) <9510 0004 000A8000 00010000 00140000 00020000> xyshow currentpoint"),
                     {30.5, 3}));
    psi_rec::requests().clear();
    clearStacks();
    EXPECT_EQ(run("0 0 moveto (ab) <9520 0001 000A> xshow"), "ERR /rangecheck\n");
    clearStacks();
    EXPECT_EQ(run("0 0 moveto (ab) (plain) xshow"), "ERR /unregistered\n");
    clearStacks();
    EXPECT_EQ(run("0 0 moveto (ab) <9520 0009 000A> xshow"), "ERR /unregistered\n");
    EXPECT_EQ(polygons(), 0);
    // RenderingMode 7: the text's outlines clip, nothing is drawn.
    clearStacks();
    psi_rec::requests().clear();
    EXPECT_TRUE(near(numbers("/RenderingMode 7 def 0 0 moveto 0 0 32 0 0 (Hi) awidthshow count"), {0}));
    EXPECT_EQ(polygons(), 0);
    int clips = 0;
    for (const auto& r : psi_rec::requests()) clips += r.code == 4 && r.recordCount > 0;
    EXPECT_GE(clips, 1);
    // cshow hands each code and width to the procedure and draws nothing itself.
    clearStacks();
    psi_rec::requests().clear();
    EXPECT_EQ(run("/RenderingMode 0 def 0 0 moveto { 3 array astore } (aA) cshow"),
              "[97 10.656 0.]\n[65 17.328001 0.]\n");
    EXPECT_EQ(polygons(), 0);
    // kshow: the procedure between pairs moves the point; every glyph is filled.
    clearStacks();
    EXPECT_TRUE(near(numbers("0 0 moveto { pop pop 5 0 rmoveto } (aA) kshow currentpoint pop"), {32.984}));
    EXPECT_EQ(polygons(), 2);
}

// A paragraph of outlines painted at 200 dpi against Ghostscript's picture of it.
TEST_F(PsiShow, OutlinesMatchGhostscript) {
    const std::string program = load.substr(0, load.find(" run ") + 5) +
                                "/NimbusRoman-Regular findfont 17 scalefont setfont "
                                "8 170 moveto (The quick brown fox jumps) show 8 145 moveto (over the lazy dog; ) show "
                                "(0123456789) show 8 120 moveto (Sphinx of black quartz,) show 8 95 moveto "
                                "(judge my vow! @&%$#) show 8 70 moveto 1 0 (W a v e s) ashow";
    const auto gs = psi_rec::ghostscriptPages({program}, 200, 200);
    if (gs.size() != 1u) GTEST_SKIP() << "gs did not answer";
    psi_rec::requests().clear();
    ASSERT_EQ(exec("gsave " + program + " grestore"), "");
    const psi_rec::Picture ours = psi_rec::paint(psi_rec::requests(), 200, 200, 200);
    const double overlap = psi_rec::inkOverlap(ours, gs[0]);
    EXPECT_GE(overlap, 0.97);
}

// A Type 3 font: its BuildChar paints each glyph at the glyph origin and gives its width.
TEST_F(PsiShow, Type3GlyphsPaintThemselves) {
    auto numbers = [&](const std::string& program) {
        clearStacks();
        std::istringstream out(run(program));
        std::vector<double> v;
        double d;
        while (out >> d) v.push_back(d);
        return v;
    };
    const std::string font =
        "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
        "/Encoding StandardEncoding /BuildChar { exch pop 32 eq { 250 0 setcharwidth } "
        "{ 600 0 0 0 500 500 setcachedevice 0 0 moveto 500 0 rlineto 0 500 rlineto closepath fill } ifelse } "
        ">> definefont 100 scalefont setfont ";
    psi_rec::requests().clear();
    const auto v = numbers(font + "10 10 moveto (A B) show currentpoint");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], 10 + 60 + 25 + 60, 1e-3);
    EXPECT_NEAR(v[1], 10, 1e-3);
    EXPECT_EQ(polygons(), 2);
    const auto w = numbers("(A B) stringwidth");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0], 145, 1e-3);
    EXPECT_EQ(polygons(), 2) << "measuring paints nothing";
    // charpath of a Type 3 font: the procedures' paths, not painted, join the current path at
    // each origin (Ghostscript gives the same box and current point).
    const auto p = numbers("newpath 10 10 moveto (AA) false charpath pathbbox currentpoint");
    ASSERT_EQ(p.size(), 6u);
    const double want[6] = {10, 10, 120, 60, 130, 10};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[size_t(i)], want[i], 0.05) << i;
    EXPECT_EQ(polygons(), 2) << "charpath paints nothing";
}

// A glyph shown again at the same size and matrix comes from the kept outlines: it must still be
// the program's glyph after the program changed in place, scaled anew at another size, and a
// glyph whose program does more than draw (an OtherSubrs procedure, the seac text) is run
// every time it is shown.
TEST_F(PsiFont, KeptGlyphsFollowTheirProgramSizeAndSideEffects) {
    // hsbw 0 600; 100 100 rmoveto; 200 0 rlineto; 0 300 rlineto; closepath; endchar. The
    // second program calls OtherSubrs 4 first (a procedure that builds a glyph of its own, at a
    // size not kept yet), the third is a seac.
    const std::string font =
        "/calls 0 def "
        "/K 10 dict dup begin /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def "
        "/Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for dup 65 /A put dup 66 /B put "
        "dup 67 /C put def "
        "/CharStrings 3 dict dup begin /A <8BF8EC0DEFEF15F75C8B058BF7C005090E> def "
        "/B <8BF8EC0D8B8F0C10EFEF15F75C8B058BF7C005090E> def /C <8BF8EC0D8B8B8BCCCC0C060E> def end def "
        "/Private 3 dict dup begin /lenIV -1 def "
        "/OtherSubrs [ {} {} {} {} { /calls calls 1 add store gsave /K findfont calls scalefont setfont "
        "newpath 0 0 moveto (A) false charpath grestore } ] "
        "def end def end definefont pop ";
    ASSERT_EQ(run(font + "/K findfont 10 scalefont setfont"), "");
    const std::string box = "clear newpath 0 0 moveto (A) false charpath pathbbox 4 array astore { cvi } forall ";
    EXPECT_EQ(run(box), "1\n1\n3\n4\n");
    EXPECT_EQ(run(box), "1\n1\n3\n4\n") << "kept";
    // 200 0 rlineto becomes 300 0 rlineto in the same string.
    ASSERT_EQ(run("clear currentfont /CharStrings get /A get 8 <C0> putinterval"), "");
    EXPECT_EQ(run(box), "1\n1\n4\n4\n") << "the program changed in place";
    ASSERT_EQ(run("clear /K findfont 20 scalefont setfont"), "");
    EXPECT_EQ(run(box), "2\n2\n8\n8\n") << "another size";
    ASSERT_EQ(run("clear /K findfont 10 scalefont setfont"), "");
    EXPECT_EQ(run(box), "1\n1\n4\n4\n") << "the first size again";
    EXPECT_EQ(run("clear newpath 0 0 moveto (BBB) false charpath calls"), "3\n") << "a procedure runs for every glyph, the glyph it builds kept or not";
    const std::string seac = run("clear newpath 0 0 moveto (CC) false charpath");
    size_t texts = 0;
    for (size_t at = seac.find("seac"); at != std::string::npos; at = seac.find("seac", at + 1)) ++texts;
    EXPECT_EQ(texts, 2u) << seac;
}
}  // namespace
