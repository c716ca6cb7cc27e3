// Colour spaces, tint functions, lookups, device colour and the palette: the current-colour
// queries against Ghostscript, and the device side against hand-worked tables.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cspace.h"
#include "psi_ops_util.h"
#include "recording_device.h"
#include "vx/stubs.h"

namespace {
std::string dataPath(const char* name) { return std::string(VX_TEST_SOURCE_DIR) + "/data/" + name; }

// Splits on white space and keeps a token only if strtod consumes it to its end. Output such as
// "ERR /rangecheck" therefore gives no numbers, and callers notice a failed program by the size of
// the vector, not by an exception.
std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    std::string t;
    while (in >> t) {
        // After a full conversion `end` rests on the terminator. For "0.5]" it rests on the
        // bracket, so the token is dropped and not read as 0.5.
        char* end = nullptr;
        const double x = std::strtod(t.c_str(), &end);
        if (end && *end == 0) v.push_back(x);
    }
    return v;
}

// Spaces and colours whose queries Ghostscript answers the same way.
const char* const kQueries[] = {
    "0.3 setgray currentgray", "0.3 setgray currentrgbcolor", "0.3 setgray currentcmykcolor",
    "0.3 setgray currenthsbcolor", "1.5 setgray currentgray", "-2 setgray currentgray",
    "1 0.5 0.25 setrgbcolor currentgray", "1 0.5 0.25 setrgbcolor currentrgbcolor",
    "1 0.5 0.25 setrgbcolor currentcmykcolor", "1 0.5 0.25 setrgbcolor currenthsbcolor",
    "0.2 0.4 0.6 setrgbcolor currenthsbcolor", "0.6 0.2 0.4 setrgbcolor currenthsbcolor",
    "0.1 0.2 0.3 0.4 setcmykcolor currentrgbcolor", "0.1 0.2 0.3 0.4 setcmykcolor currentgray",
    "0.1 0.2 0.3 0.4 setcmykcolor currentcmykcolor", "0.1 0.2 0.3 0.4 setcmykcolor currenthsbcolor",
    "0.6 0.9 0.2 0.7 setcmykcolor currentrgbcolor",
    "0.6 0.5 0.9 sethsbcolor currentrgbcolor", "0.05 1 1 sethsbcolor currentrgbcolor",
    "0.99 0.3 0.8 sethsbcolor currentrgbcolor", "0.5 0 0.4 sethsbcolor currentrgbcolor",
    "0.3 0.7 0.5 sethsbcolor currenthsbcolor",
    "{0.5 mul} setblackgeneration {0.25 mul} setundercolorremoval 0.2 0.4 0.6 setrgbcolor currentcmykcolor",
    "{} setblackgeneration {pop 0} setundercolorremoval 0.9 0.4 0.6 setrgbcolor currentcmykcolor",
    "[/Separation /Spot /DeviceCMYK {dup 0.5 mul exch 0 exch 0}] setcolorspace 0.4 setcolor currentrgbcolor",
    "[/Separation /Spot /DeviceCMYK {dup 0.5 mul exch 0 exch 0}] setcolorspace 0.4 setcolor currentgray",
    "[/Separation /Spot /DeviceCMYK {dup 0.5 mul exch 0 exch 0}] setcolorspace 0.4 setcolor currentcmykcolor",
    "[/Separation (Ink) /DeviceRGB {dup 1 exch sub exch 0.5 mul 0.25}] setcolorspace 0.8 setcolor currentrgbcolor",
    "[/Separation /Ink /DeviceGray {1 exch sub}] setcolorspace 0.3 setcolor currentgray",
    "[/Separation /Ink /DeviceGray {1 exch sub}] setcolorspace currentgray",
    "[/DeviceN [/A /B] /DeviceRGB {0 3 1 roll}] setcolorspace 0.2 0.7 setcolor currentrgbcolor",
    "[/DeviceN [/A /B /C] /DeviceCMYK {0}] setcolorspace 0.2 0.7 0.1 setcolor currentcmykcolor",
    "[/DeviceN [/A /B /C] /DeviceCMYK {0}] setcolorspace 0.2 0.7 0.1 setcolor currenthsbcolor",
    "[/Indexed /DeviceRGB 2 <ff000000ff000000ff>] setcolorspace 1 setcolor currentrgbcolor",
    "[/Indexed /DeviceRGB 2 <ff000000ff000000ff>] setcolorspace 2 setcolor currentgray",
    "[/Indexed /DeviceRGB 2 <ff000000ff80402010>] setcolorspace 2 setcolor currentcmykcolor",
    "[/Indexed /DeviceGray 3 <00557fff>] setcolorspace 2 setcolor currentgray",
    "[/Indexed /DeviceCMYK 1 <00000000ff804020>] setcolorspace 1 setcolor currentrgbcolor",
    "[/Indexed /DeviceGray 3 {3 div}] setcolorspace 2 setcolor currentrgbcolor",
    "[/Indexed /DeviceRGB 1 <102030405060>] setcolorspace currentrgbcolor",
    "[/Separation /S /DeviceRGB {pop 0.1 0.2 0.3}] setcolorspace 0.5 setcolor currenthsbcolor",
    "/DeviceCMYK setcolorspace currentcmykcolor", "/DeviceRGB setcolorspace 0.5 0.25 1 setcolor currentrgbcolor",
    "/DeviceCMYK setcolorspace currentcolor", "/DeviceGray setcolorspace 0.25 setcolor currentcolor",
    "[/Separation /S /DeviceGray {}] setcolorspace currentcolor",
    "[/DeviceN [/A /B] /DeviceGray {pop}] setcolorspace currentcolor",
    "0.2 0.4 0.6 setrgbcolor gsave 1 setgray grestore currentrgbcolor",
};
}  // namespace

// Fixture for colour and painting programs run against the recording device. The cases share
// interpreter state through ctx and the recorder's state through psi_rec, so a table-driven test
// calls fresh() between rows; otherwise definitions, colours or transfer functions of one row
// would reach the next.
class PsiColorTest : public PsiOpsTest {
protected:
    // The base set-up has to come first, because useDevice writes through ctx and initialises the
    // graphics state that PS_GS() returns.
    void SetUp() override {
        PsiOpsTest::SetUp();
        useDevice();
    }
    // A fresh context over the painting tests' device.
    void fresh() {
        // The restart precedes useDevice so that the device settings land in the new context and
        // not in the one being given up. Anything a test sets on ctx, such as colorManaged or a
        // colour model, must follow fresh().
        restart();
        useDevice();
    }
    // Order matters here: clear the device record, load its defaults, set the two polygon fields,
    // initialise the graphics state over that device, and only then empty the recorder. It returns
    // void because ASSERT_EQ needs that.
    void useDevice() {
        ctx->deviceCall = psi_rec::device;
        // The global points into ctx, so it is set again after a restart along with the device
        // callback.
        g_psDevice = &ctx->device;
        // Clearing first keeps values written by an earlier case, such as another paintColorModel,
        // from surviving the load.
        ctx->device = PsDevice{};
        ASSERT_EQ(PS_LoadDeviceDefaults(dataPath("dvrdef_all.dat").c_str()), 0);
        ctx->polyResolution = 1;
        ctx->polyPointLimit = 0;
        // Follows the device load so that the state starts from the loaded device. Tests that
        // change paintColorModel afterwards repeat this call for the same reason.
        PS_InitGState(PS_GS());
        // Requests sent while the state was being initialised are dropped here, so that later
        // counts cover the test's own program only. An answer of 0 lets requests succeed; a test
        // of refusal sets it to 1.
        psi_rec::requests().clear();
        psi_rec::answer() = 0;
    }
    // Runs a program on empty stacks and returns the numbers it printed, leaving the stacks empty
    // again. The context is kept, so two calls in a row run under the same colour management
    // settings; an error comes back as too few numbers.
    std::vector<double> numbersOf(const std::string& program) {
        clearStacks();
        const std::string out = run(program);
        clearStacks();
        return numbersIn(out);
    }
};

// Ghostscript answers the whole table in one process, while our side runs each query in a fresh
// context. The answers are paired by index and compared as numbers, so "1." and "1" count as equal
// here.
TEST_F(PsiColorTest, CurrentColourQueriesAgreeWithGhostscript) {
    std::vector<std::string> lines;
    // The "@@@" line marks where an answer begins. `count array astore {==} forall` prints the
    // operands bottom first, one to a line, which is also the order in which run() gives them;
    // clear, gsave and grestore keep one query's operands and colour from the next.
    for (const char* q : kQueries)
        lines.push_back(std::string("(@@@\\n) print flush clear gsave ") + q + " count array astore {==} forall grestore");
    const auto theirs = psi_ops::ghostscriptRuns(lines, "", "2>/dev/null");
    // Answers are matched to queries by position alone, so a missing one would shift those after
    // it. The count is checked before any comparison.
    ASSERT_EQ(theirs.size(), sizeof kQueries / sizeof kQueries[0]) << "gs did not answer";
    for (size_t i = 0; i < theirs.size(); ++i) {
        fresh();
        const std::string ours = run(kQueries[i]);
        const auto a = numbersIn(ours), b = numbersIn(theirs[i]);
        // Equal sizes are asserted before the loop below indexes both vectors with one counter.
        ASSERT_EQ(a.size(), b.size()) << kQueries[i] << "\n ours: " << ours << " gs: " << theirs[i];
        // Without this, a query that failed on both sides would print no numbers twice and pass
        // with nothing compared.
        ASSERT_FALSE(b.empty()) << kQueries[i];
        // The tolerance is one step of an 8-bit component, about 0.0039.
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], b[k], 1.0 / 255) << kQueries[i] << " component " << k << "\n ours: " << ours;
    }
}

// Compares exact output, so the kind of number counts too: "1" and "1." are different answers. An
// error appears as "ERR /name" in place of the stack.
TEST_F(PsiColorTest, SpacesTheirArraysAndTheirErrors) {
    struct Case {
        const char* program;
        const char* want;
    };
    // Some rows worked out: an Indexed RGB space with highest index 1 needs 2 * 3 = 6 lookup
    // bytes, so a 5-byte string comes back with length 6. Index 300 in a space ending at 255 is
    // cut to 255, whose byte is 255, hence grey 1. A name such as /Foo is looked up as Foo_CSPACE,
    // while /NoSuchSpace has no such definition and gives a typecheck. DeviceGray cuts 1.5 to 1,
    // but CalGray keeps it for currentcolor.
    const Case cases[] = {
        {"/DeviceRGB setcolorspace currentcolorspace", "[/DeviceRGB]\n"},
        {"[/CalGray << /WhitePoint [1 1 1] >>] setcolorspace currentcolorspace length", "2\n"},
        {"[/Lab << /WhitePoint [1 1 1] >>] setcolorspace currentcolorspace 0 get", "/Lab\n"},
        {"[/Indexed /DeviceRGB 4096 <00>] setcolorspace", "ERR /rangecheck\n"},
        {"[/Indexed /DeviceRGB -1 <00>] setcolorspace", "ERR /rangecheck\n"},
        {"[/Indexed /DeviceRGB 1 5] setcolorspace", "ERR /typecheck\n"},
        {"[/Separation /S /DeviceRGB] setcolorspace", "ERR /rangecheck\n"},
        {"[/Indexed /DeviceRGB 1 <0102030405>] setcolorspace currentcolorspace 3 get length", "6\n"},
        {"/NoSuchSpace setcolorspace", "ERR /typecheck\n"},
        {"5 setcolorspace", "ERR /typecheck\n"},
        {"/Foo_CSPACE /DeviceCMYK def /Foo setcolorspace currentcolorspace", "[/DeviceCMYK]\n"},
        {"/Foo_CSPACE [/Indexed /DeviceGray 1 <00ff>] def /Foo setcolorspace 1 setcolor currentgray", "1.\n"},
        {"/G setcolorspace currentcolorspace", "[/DeviceGray]\n"},
        {"[/CalGray << >>] setcolorspace 1.5 setcolor currentcolor", "1.5\n"},
        {"/DeviceGray setcolorspace 1.5 setcolor currentcolor", "1\n"},
        {"/DeviceRGB setcolorspace 1 2 setcolor", "ERR /stackunderflow\n"},
        {"/DeviceRGB setcolorspace 1 (a) 0 setcolor", "ERR /typecheck\n"},
        {"1 (a) 0 setrgbcolor", "ERR /typecheck\n"},
        {"[/Separation /S /DeviceGray {pop}] setcolorspace 0.5 setcolor currentgray", "ERR /stackunderflow\n"},
        {"/Pattern setcolorspace << /PaintType 3 >> setcolor", "ERR /rangecheck\n"},
        {"/Pattern setcolorspace << /PaintType 1 >> setcolor currentcolor /PaintType get", "1\n"},
        {"[/Pattern /DeviceRGB] setcolorspace currentcolorspace 1 get", "[/DeviceRGB]\n"},
        {"[/Indexed /DeviceGray 255 256 string dup 255 255 put] setcolorspace 300 setcolor currentgray", "1.\n"},
    };
    for (const Case& c : cases) {
        fresh();
        PS_InitGState(PS_GS());
        EXPECT_EQ(run(c.program), c.want) << c.program;
        clearStacks();
    }
    // The same family by name keeps its record.
    fresh();
    ASSERT_EQ(exec("/DeviceRGB setcolorspace"), "");
    // The address is what counts: the second setcolorspace must leave the record in place, not
    // build an equal one elsewhere.
    void* before = PS_GS()->fillColorSpace;
    ASSERT_EQ(exec("/DeviceRGB setcolorspace"), "");
    EXPECT_EQ(PS_GS()->fillColorSpace, before);
}

// setcolorspace of a Lab space under colour management takes its white point and Range, as
// PDF pages do: D50's (55, 40, 25) is pdftoppm's (201, 101, 91), D65's L* 100 white, a* cut
// to a narrow Range; without colour management, or without a usable WhitePoint, every Lab
// space converts as D65 without a Range (D65 itself inside its Range, managed or not).
TEST_F(PsiColorTest, LabSpacesTakeTheirWhitePointUnderColourManagement) {
    // Both prefixes end in a space, since the colour operands are appended directly to them.
    const std::string d50 = "[/Lab << /WhitePoint [0.9642 1 0.8249] >>] setcolorspace ",
                      d65 = "[/Lab << /WhitePoint [0.9505 1 1.089] >>] setcolorspace ";
    // Serves as the reference for managed and unmanaged rows alike, because D65 with a colour
    // inside its Range converts the same way in both modes.
    const std::string plain = d65 + "55 40 25 setcolor currentrgbcolor";
    struct Case {
        const char* what;
        int managed;
        std::string program, like;  // `like`: a program whose answer it equals; empty: `want`
        std::vector<double> want;
    };
    // In the narrow Range row a* 40 is cut to 20, so the answer must equal that of the D50 space
    // given a* 20. The last row checks that grestore brings the D50 conversion back after a D65
    // space was set inside gsave.
    const Case cases[] = {
        {"D50", 1, d50 + "55 40 25 setcolor currentrgbcolor", "", {201 / 255.0, 101 / 255.0, 91 / 255.0}},
        {"D65 white", 1, d65 + "100 0 0 setcolor currentrgbcolor", "", {1, 1, 1}},
        {"narrow Range", 1, "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-20 20 -100 100] >>] setcolorspace 55 40 25 setcolor currentrgbcolor",
         d50 + "55 20 25 setcolor currentrgbcolor", {}},
        {"unmanaged D50", 0, d50 + "55 40 25 setcolor currentrgbcolor", plain, {}},
        {"no WhitePoint", 1, "[/Lab << /Range [-20 20 -20 20] >>] setcolorspace 55 40 25 setcolor currentrgbcolor", plain, {}},
        {"WhitePoint not numbers", 1, "[/Lab << /WhitePoint [1 /x 1] >>] setcolorspace 55 40 25 setcolor currentrgbcolor", plain, {}},
        {"D50 after gsave D65 grestore", 1, d50 + "gsave " + d65 + "grestore 55 40 25 setcolor currentrgbcolor",
         d50 + "55 40 25 setcolor currentrgbcolor", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        // Set after fresh() and before either program runs, so that the case and its `like`
        // program convert under the same mode.
        ctx->colorManaged = k.managed;
        const std::vector<double> got = numbersOf(k.program);
        // The reference program runs in the same context as the case; it sets its own colour space
        // first, so it does not depend on the space left behind.
        const std::vector<double> want = k.like.empty() ? k.want : numbersOf(k.like);
        // Switched off before the assertions, because a failing ASSERT returns from the test at
        // once and would leave it on.
        ctx->colorManaged = 0;
        ASSERT_EQ(got.size(), 3u);
        ASSERT_EQ(want.size(), 3u);
        // Two 8-bit steps, about 0.0078, are allowed because part of the expected values are
        // another renderer's rounded bytes.
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2.0 / 255) << i;
    }
}

// setcolorspace of a CalRGB space under colour management converts through a transform of its
// gamma and matrix to the output profile, as PDF pages do (a wide-gamut space's (0.8, 0.2,
// 0.1) is pdftoppm's (237, 48, 16)), also after gsave ... grestore of another space; without
// colour management, without an output profile, or without a WhitePoint it is its numbers.
TEST_F(PsiColorTest, CalRgbSpacesConvertUnderColourManagement) {
    const std::string srgb = "/usr/share/color/icc/colord/sRGB.icc";
    // Both the colour management library and the profile file belong to the machine, so their
    // absence skips the test and does not fail it.
    if (PIL_IsColorMgtAvailable() != 1 || !std::ifstream(srgb)) GTEST_SKIP() << "no colour management or profile";
    // Owns the profile handle for the whole test. The destructor also runs when an ASSERT returns
    // early, and the null check covers a profile that did not open.
    struct Profile {
        void* handle = PIL_OpenColorProfileFromFile("/usr/share/color/icc/colord/sRGB.icc");
        ~Profile() {
            if (handle) PIL_CloseColorProfile(handle);
        }
    } output;
    ASSERT_NE(output.handle, nullptr);
    // The space before the closing quote of the first literal keeps 0.2974 and 0.027 apart once
    // the compiler joins the two pieces.
    const std::string wide = "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.5767 0.2974 "
                             "0.027 0.1856 0.6273 0.0707 0.1882 0.0753 0.9911] >>] setcolorspace ";
    const std::string set = "0.8 0.2 0.1 setcolor currentrgbcolor";
    struct Case {
        const char* what;
        int managed, profile;
        std::string program;
        std::vector<double> want;
    };
    // `numbers` is the input colour itself: where no transform applies, currentrgbcolor must give
    // back the components that setcolor took.
    const std::vector<double> poppler = {237 / 255.0, 48 / 255.0, 16 / 255.0}, numbers = {0.8, 0.2, 0.1};
    // The grey row sets another CalRGB space inside gsave, one without a WhitePoint and so without
    // a transform. After grestore the wide space's transform has to be in force again, not the
    // absence of one.
    const Case cases[] = {
        {"wide", 1, 1, wide + set, poppler},
        {"wide after gsave grey grestore", 1, 1, wide + "gsave [/CalRGB << /Gamma [1 1 1] >>] setcolorspace grestore " + set,
         poppler},
        {"unmanaged", 0, 1, wide + set, numbers},
        {"no output profile", 1, 0, wide + set, numbers},
        {"no WhitePoint", 1, 1, "[/CalRGB << /Gamma [2.2 2.2 2.2] >>] setcolorspace " + set, numbers},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        ctx->colorManaged = k.managed;
        // The context only borrows the handle; `output` keeps ownership and closes it when the
        // test ends.
        ctx->calOutputProfile = k.profile ? output.handle : nullptr;
        const std::vector<double> got = numbersOf(k.program);
        ctx->colorManaged = 0;
        // Taken back before the assertions, so that no exit path leaves the context pointing to a
        // profile that `output` has closed.
        ctx->calOutputProfile = nullptr;
        ASSERT_EQ(got.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], k.want[i], 1.5 / 255) << i;
    }
}

TEST_F(PsiColorTest, PdfFunctionsAsTintTransforms) {
    struct Case {
        std::string program;
        std::vector<double> want;
    };
    const std::string exp = "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]";
    // With N 2 the input 0.5 becomes 0.25, and each output is C0 + 0.25 * (C1 - C0): 0.25 for red,
    // 0.125 for green and 1 - 0.25 = 0.75 for blue.
    const std::string exp2 =
        "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0.5 0] /N 2 >>]";
    // Four 8-bit RGB samples: black, red, green, white.
    const std::string smp = "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8 "
                            "/DataSource <000000ff000000ff00ffffff> >>";
    // Samples are packed high nibble first: 0, 15, 5, 10. Input 0.4 lands at 1.2 and reads 15/15 =
    // 1; input 0.7 lands at 2.1 and reads 5/15.
    const std::string smp4 = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 4 "
                             "/DataSource <0f5a> >>";
    // The byte a5 is 10100101, read from its high bit. With Size 8 the input is scaled by 7: 0.3
    // gives 2.1 and reads bit 2, a 1, while 0.2 gives 1.4 and reads bit 1, a 0.
    const std::string smp1 = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [8] /BitsPerSample 1 "
                             "/DataSource <a5> >>";
    const Case cases[] = {
        {exp + " setcolorspace 0.25 setcolor currentgray", {0.25}},
        {exp2 + " setcolorspace 0.5 setcolor currentrgbcolor", {0.25, 0.125, 0.75}},
        {"[/Separation /S /DeviceRGB " + smp + "] setcolorspace 0.5 setcolor currentrgbcolor", {1, 0, 0}},
        {"[/Separation /S /DeviceRGB " + smp + "] setcolorspace 0.7 setcolor currentrgbcolor", {0, 1, 0}},
        {"[/Separation /S /DeviceRGB " + smp + "] setcolorspace 1 setcolor currentrgbcolor", {1, 1, 1}},
        {"[/Separation /S /DeviceGray " + smp4 + "] setcolorspace 0.4 setcolor currentgray", {1}},
        {"[/Separation /S /DeviceGray " + smp4 + "] setcolorspace 0.7 setcolor currentgray", {5 / 15.0}},
        {"[/Separation /S /DeviceGray " + smp1 + "] setcolorspace 0.3 setcolor currentgray", {1}},
        {"[/Separation /S /DeviceGray " + smp1 + "] setcolorspace 0.2 setcolor currentgray", {0}},
        // A DeviceN of three colorants with one function giving four outputs fills a CMYK alternate.
        {"[/DeviceN [/A /B /C] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0.5 0.25 0] /N 1 >>]"
         " setcolorspace 0.8 0 0 setcolor currentcmykcolor",
         {0.8, 0.4, 0.2, 0}},
    };
    for (const Case& c : cases) {
        fresh();
        const auto got = numbersOf(c.program);
        // The message runs the program once more, which happens only on failure, because numbersOf
        // drops the error text that explains a wrong count.
        ASSERT_EQ(got.size(), c.want.size()) << c.program << ": " << run(c.program);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.want[k], 1e-5) << c.program;
    }
}

// Every program has to come back to the caller, with an error or without one. Where a value is
// defined as well, a second run checks it.
TEST_F(PsiColorTest, HostileFunctionsAndLookupsEndSafely) {
    const char* const programs[] = {
        // A Size past any data: samples beyond it read 0.
        "[/Separation /S /DeviceGray << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4294967295] "
        "/BitsPerSample 8 /DataSource <ff> >>] setcolorspace 0.9 setcolor currentgray",
        // Range shorter than the outputs: the evaluation fails, no read past it.
        "[/Separation /S /DeviceRGB << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 "
        "/DataSource <ffff> >>] setcolorspace 0.9 setcolor currentgray",
        "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0] /N 1 >>] setcolorspace 0.5 setcolor currentgray",
        "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0] /N 1 >>] setcolorspace 0.5 setcolor "
        "currentgray",
        "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /N -1 >>] setcolorspace 0 setcolor currentgray",
        "[/Separation /S /DeviceGray << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 7 "
        "/DataSource <ff> >>] setcolorspace 0.9 setcolor currentgray",
        "[/Separation /S /DeviceGray << /FunctionType 4 /Domain [0 1] /Range [0 1] >>] setcolorspace 0.5 setcolor "
        "currentgray",
        // An Indexed space with a 3-byte lookup for 256 RGB entries.
        "[/Indexed /DeviceRGB 255 <ff8040>] setcolorspace 200 setcolor currentrgbcolor",
        "/Foo_CSPACE [/Indexed /Foo 1 <00>] def /Foo setcolorspace",
        "[/Separation /S /DeviceGray {{} loop}] setcolorspace 0.5 setcolor currentgray",
        // Procedures asking for the colour they compute end with an error, not without end.
        "[/Separation /S /DeviceRGB {pop currentrgbcolor}] setcolorspace 0.5 setcolor currentrgbcolor",
        "{currentgray} dup dup dup setcolortransfer 0.5 setgray currentgray",
    };
    // Rows go with `programs` by index. An empty row, or an index past the end of this shorter
    // list, means that only the return of control is tested. In the last row entry 200 starts at
    // byte 200 * 3 = 600, far past the 3 bytes given, and reads as black.
    const std::vector<std::vector<double>> want = {{0}, {}, {}, {}, {}, {}, {}, {0, 0, 0}};
    for (size_t i = 0; i < sizeof programs / sizeof programs[0]; ++i) {
        fresh();
        clearStacks();
        const std::string out = [&] {
            // The captured text is emptied first so that output does not pile up from one program
            // to the next.
            RecordingStream::text().clear();
            const std::string err = exec(programs[i], 500);
            return err;
        }();
        (void)out;
        clearStacks();
        // The bound is tested first because `programs` is longer than `want`.
        if (i < want.size() && !want[i].empty()) {
            // The value comes from a new context, so that nothing the first run left behind can
            // influence it.
            fresh();
            const auto got = numbersOf(programs[i]);
            ASSERT_EQ(got.size(), want[i].size()) << programs[i];
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[i][k], 1e-6) << programs[i];
        }
    }
}

// Follows a colour from the operators through transfer functions to the integers given to the
// device. Components are scaled by 255 and cut, not rounded: 0.5 gives 127 and 0.25 gives 63.
TEST_F(PsiColorTest, DeviceColourByModelAndTransfer) {
    struct Case {
        int32_t model;
        const char* program;
        int16_t want[4];
    };
    // In the setcolortransfer row 0.2 becomes 0.8, which is 204; applying the earlier settransfer
    // as well would give 51, so the later operator replaces the earlier one. In the CMYK rows,
    // white is no ink at all: four zeros.
    const Case cases[] = {
        {2, "1 0.5 0 setrgbcolor", {255, 127, 0, 0}},
        {2, "0.5 setgray", {127, 127, 127, 0}},
        {4, "0.5 setgray", {127, 127, 127, 0}},
        {4, "{1 exch sub} settransfer {1 exch sub} dup dup dup setcolortransfer 0.2 setgray",
         {204, 204, 204, 0}},
        {3, "0 0 0 1 setcmykcolor", {0, 0, 0, 255}},
        {3, "0.5 0.25 0 0 setcmykcolor", {127, 63, 0, 0}},
        {3, "1 setgray", {0, 0, 0, 0}},
        {2, "{1 exch sub} settransfer 0.2 0.4 1 setrgbcolor", {204, 153, 0, 0}},
        {2, "[/Separation /S /DeviceRGB {dup dup}] setcolorspace 0.5 setcolor", {127, 127, 127, 0}},
    };
    for (const Case& c : cases) {
        fresh();
        // fresh() has just reloaded the device defaults, so the model is set after it, and the
        // graphics state is initialised again to match.
        ctx->device.paintColorModel = c.model;
        PS_InitGState(PS_GS());
        ASSERT_EQ(exec(c.program), "") << c.program;
        int16_t got[4];
        PS_CurrentDeviceColor(got);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.want[k]) << c.program << " component " << k;
        clearStacks();
    }
    // ColorSpaceMode 1 sends setcolor to the stroking colour and leaves the fill.
    fresh();
    ctx->device.paintColorModel = 2;
    PS_InitGState(PS_GS());
    // The setgray comes before ColorSpaceMode is defined and so reaches the fill colour. The red
    // that follows goes to the stroking colour only, and the fill must still hold 0.2 * 255 = 51.
    ASSERT_EQ(exec("0.2 setgray /ColorSpaceMode 1 def /DeviceRGB setcolorspace 1 0 0 setcolor"), "");
    EXPECT_EQ(PS_GS()->strokeDeviceColor[0], 255);
    EXPECT_EQ(PS_GS()->strokeDeviceColor[1], 0);
    EXPECT_EQ(PS_GS()->fillDeviceColor[0], 51);
    // Transfer queries: settransfer clears the grey slot.
    fresh();
    // The first 2 is the length of the procedure from currenttransfer. The next four are the red,
    // green, blue and grey procedures in PostScript's order, and the closing 0 is the emptied grey
    // one.
    EXPECT_EQ(run("{0.5 mul} settransfer currenttransfer length [currentcolortransfer] {length} forall"),
              "0\n2\n2\n2\n0\n");
}

// Builds palettes for three colour models in one table and maps colours back to pixels. The table
// belongs to the test and the device record only points to it, so each reset of `d` has to set the
// pointer again.
TEST_F(PsiColorTest, PaletteCubesRampsAndPixels) {
    uint16_t table[PS_PALETTE_MAX][4];
    PsDevice d{};
    PsGState g{};
    d.palette = table;
    // An RGB device asking for 256 entries: e = 7, 6 levels, a 216-entry cube.
    d.paintColorModel = 2;
    d.paletteCount = 256;
    // 7 is the smallest e whose cube reaches 256, since 6 * 6 * 6 = 216 falls short. One less
    // gives 6 levels per component, and paletteCount is lowered from the 256 asked for to the 216
    // entries filled.
    ASSERT_EQ(PS_BuildDevicePalette(&d, &g, 256), 0);
    EXPECT_EQ(g.cubeLevels, 6);
    EXPECT_EQ(g.cubeSize, 216);
    EXPECT_EQ(d.paletteCount, 216);
    // Levels are 255 / 5 = 51 apart. Red varies fastest, so entry 1 is one red step, entry 6 one
    // green step, and entry 215 is white.
    EXPECT_EQ(table[1][0], 51);
    EXPECT_EQ(table[6][1], 51);
    EXPECT_EQ(table[215][2], 255);
    d.flags = 0x0100;
    const int16_t red[4] = {255, 0, 0, 0}, white[4] = {255, 255, 255, 0};
    // A pixel is red + 6 * green + 36 * blue in levels: full red is 5, and white is 5 + 30 + 180 =
    // 215.
    EXPECT_EQ(PS_ColorToPixel(&d, &g, red), 5);
    EXPECT_EQ(PS_ColorToPixel(&d, &g, white), 215);
    d.flags = 0;
    // This colour is not in the table; entry 5, which is (255, 0, 0), is the closest, off by 5 in
    // red and 10 in green.
    const int16_t nearRed[4] = {250, 10, 0, 0};
    EXPECT_EQ(PS_ColorToPixel(&d, &g, nearRed), 5);

    // CMYK: e(e² + 1) ≥ 100 gives e = 5, a 64-entry cube and a black ramp after it.
    d = PsDevice{};
    d.palette = table;
    d.paintColorModel = 3;
    d.paletteCount = 100;
    d.flags = 0x0100;
    // With e = 4 the sum 4 * 17 = 68 is too small, and 5 * 26 = 130 is enough. Four levels per ink
    // make 4 * 4 * 4 = 64 entries, which leaves 100 - 64 = 36 for the black ramp at 64 to 99.
    ASSERT_EQ(PS_BuildDevicePalette(&d, &g, 100), 0);
    EXPECT_EQ(g.cubeSize, 64);
    EXPECT_EQ(g.grayRampSize, 36);
    EXPECT_EQ(table[64][3], 0);
    // The end of the ramp may miss 255 by one through rounding.
    EXPECT_GE(table[99][3], 254);
    const int16_t black[4] = {0, 0, 0, 255};
    // Pure black has to come out as the last ramp entry, both with the 0x0100 flag and, below,
    // without it.
    EXPECT_EQ(PS_ColorToPixel(&d, &g, black), 99);
    d.flags = 0;
    EXPECT_EQ(PS_ColorToPixel(&d, &g, black), 99);

    // Grey: a ramp of N levels.
    d = PsDevice{};
    d.palette = table;
    d.paintColorModel = 4;
    d.paletteCount = 16;
    ASSERT_EQ(PS_BuildDevicePalette(&d, &g, 16), 0);
    // Sixteen levels are 255 / 15 = 17 apart, so entry 1 is 17 and entry 15 is 255.
    EXPECT_EQ(g.grayRampSize, 16);
    EXPECT_EQ(table[1][0], 17);
    EXPECT_EQ(table[15][0], 255);
    d.flags = 0x0100;
    const int16_t mid[4] = {128, 0, 0, 0};
    // 128 / 17 is about 7.5 and is cut to 7, although level 8, at 136, is nearer than level 7, at
    // 119.
    EXPECT_EQ(PS_ColorToPixel(&d, &g, mid), 7);
    // Below the minimum there is no palette.
    EXPECT_EQ(PS_BuildDevicePalette(&d, &g, 3), 1);
    // The minimum depends on the colour model: 3 entries are refused for grey and 9 for RGB, with
    // a return of 1 where success gives 0.
    d.paintColorModel = 2;
    EXPECT_EQ(PS_BuildDevicePalette(&d, &g, 9), 1);
}

// Converts to RGB and back, and expects the starting values within rounding.
TEST_F(PsiColorTest, HsbConversionsBothWays) {
    const float rows[][3] = {{0, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.999f, 0.2f, 0.9f}, {0.25f, 0, 0.7f}, {1, 1, 1}};
    for (const auto& r : rows) {
        float red, green, blue, h, s, b;
        PS_HSBToRGB(r[0], r[1], r[2], &red, &green, &blue);
        PS_RGBToHSB(red, green, blue, &h, &s, &b);
        EXPECT_NEAR(b, r[2], 1e-5);
        // With no saturation red, green and blue are equal and the hue is lost, so the row with
        // saturation 0 can check brightness only.
        if (r[1] != 0) {
            EXPECT_NEAR(s, r[1], 1e-5);
            // Hue is an angle, and 1 is the same red as 0. Taking both sides modulo 1 lets the
            // last row pass when it comes back as 0.
            EXPECT_NEAR(std::fmod(h, 1.0f), std::fmod(r[0], 1.0f), 1e-4);
        }
    }
}

TEST_F(PsiColorTest, FilledColourReachesTheDevice) {
    ctx->device.paintColorModel = 2;
    PS_InitGState(PS_GS());
    // Emptied after the state is initialised, so that the final check sees requests made by the
    // fill itself.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("1 0.5 0 setrgbcolor 10 10 moveto 50 10 lineto 50 50 lineto closepath fill"), "");
    int16_t got[4];
    PS_CurrentDeviceColor(got);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 127);
    EXPECT_FALSE(psi_rec::requests().empty());
}

// Mixes page device, state, screen and path operators, compared as exact text with the stack
// printed bottom first.
TEST_F(PsiColorTest, PageDeviceAndStateOperators) {
    struct Case {
        const char* program;
        const char* want;
    };
    // In the encoded path <01 23 03>, 1 is a moveto and 3 a lineto; 0x23 is 35, which is above 32
    // and so repeats the next operator 35 - 32 = 3 times. That uses up the points (1,1), (2,2) and
    // (3,3), and the counter ends at 3. The arcto row rounds the corner at (10,0) with radius 5,
    // so its tangent points lie 5 before and 5 after it: (5,0) and (10,5). The screen angle 405
    // comes back as 405 - 360 = 45.
    const Case cases[] = {
        {"<< /PageSize [612 792] >> setpagedevice currentpagedevice /PageSize get", "[792 792]\n"},
        {"currentpagedevice /HWResolution get", "[400 400]\n"},
        {"currentpagedevice /EndPage get", "{pop pop true}\n"},
        {"currentpagedevice /NumCopies get", "null\n"},
        {"currentpagedevice length", "28\n"},
        {"nulldevice currentpagedevice length", "0\n"},
        {"5 setpagedevice count", "ERR /typecheck\n"},
        {"setpagedevice", "ERR /stackunderflow\n"},
        {"<< >> setpagedevice count", "0\n"},
        {"0.01 setflat currentflat", "0.2\n"},
        {"500 setflat currentflat", "100.\n"},
        {"[0 0] 0 setdash", "ERR /rangecheck\n"},
        {"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] 0 setdash", "ERR /limitcheck\n"},
        {"[3 1] 2 setdash [] 0 setdash currentdash", "[]\n0.\n"},
        {"3 vmreclaim", "ERR /rangecheck\n"},
        {"1 vmreclaim 100 setvmthreshold count", "0\n"},
        {"vmstatus exch sub 30000 ge exch", "true\n0\n"},
        {"3 4 sethalftonephase currenthalftonephase", "3\n4\n"},
        {"<< /HalftoneType 1 >> sethalftone currenthalftone /HalftoneType get", "1\n"},
        {"60 45 {} 61 46 {} 62 47 {} 63 48 {dup} setcolorscreen currentcolorscreen 12 array astore dup 0 get exch 11 get",
         "60.\n{dup}\n"},
        {"60 405 {} 61 1e30 {} 62 -50 {} 63 48 {} setcolorscreen currentcolorscreen 12 array astore dup 1 get "
         "exch 4 get dup -360 gt exch 360 lt and",
         "45.\ntrue\n"},
        {"matrix currentmatrix 90 rotate matrix currentmatrix 1 get exch 0 get div abs 0.999 gt", "true\n"},
        {"clipsave 0 0 10 10 rectclip cliprestore clippath pathbbox", "0.\n0.\n"},
        {"newpath [[0 0 1 1 2 2 3 3] <01 23 03>] uappendencoded /n 0 def {pop pop} {pop pop /n n 1 add def} {} {} "
         "pathforall n",
         "3\n"},
        {"newpath [[0 0] <01 0c>] uappendencoded", "ERR /typecheck\n"},
        {"newpath [[0 0 1] <01 03>] uappendencoded", "ERR /rangecheck\n"},
        {"newpath [[0 0 1 1] (\\033)] uappendencoded", "ERR /typecheck\n"},
        {"newpath [[0 0 1] (a) 3] uappendencoded", "ERR /typecheck\n"},
        {"newpath 0 0 moveto 10 0 lineto 10 10 lineto closepath /m 0 def /l 0 def "
         "{pop pop /m m 1 add def} {pop pop /l l 1 add def} {6 {pop} repeat} {/c true def} pathforall m l "
         "/c where",
         "1\n3\nfalse\n"},
        {"newpath 0 0 moveto 10 0 10 10 5 arcto", "5.\n0.\n10.\n5.\n"},
        {"newpath 0 0 moveto 5 0 10 0 5 arcto", "5.\n0.\n5.\n0.\n"},
        // Without a current font charpath has no outlines to add.
        {"newpath (abc) true charpath count", "ERR /invalidfont\n"},
        {"[0 0 1 1 2 2 3] rectfill", "ERR /rangecheck\n"},
    };
    for (const Case& c : cases) {
        fresh();
        ctx->deviceCall = psi_rec::device;
        PS_InitGState(PS_GS());
        const std::string got = run(c.program);
        // The six characters "0.\n0.\n" are the lower left corner of the restored clip. The upper
        // right corner follows from the device's page and is not compared.
        if (std::string(c.program).find("cliprestore") != std::string::npos) {
            EXPECT_EQ(got.substr(0, 6), c.want) << c.program;
        } else {
            EXPECT_EQ(got, c.want) << c.program;
        }
        clearStacks();
    }
}

// Checks which page requests reach the device and in what order. For example, showpage sends its
// page with one copy and then an erase, while the null device receives neither.
TEST_F(PsiColorTest, PagesReachTheDeviceWithTheirCopies) {
    struct Case {
        const char* program;
        std::vector<std::pair<int32_t, int32_t>> pages;  // kind, copies
    };
    const Case cases[] = {
        {"copypage", {{1, 1}}},
        {"/#copies 3 def copypage", {{1, 3}}},
        {"erasepage", {{0, 0}}},
        {"showpage", {{1, 1}, {0, 0}}},
        {"nulldevice copypage erasepage", {}},
    };
    for (const Case& c : cases) {
        fresh();
        ctx->deviceCall = psi_rec::device;
        PS_InitGState(PS_GS());
        psi_rec::requests().clear();
        ASSERT_EQ(exec(c.program), "") << c.program;
        std::vector<std::pair<int32_t, int32_t>> got;
        // Requests with code 1 are the page requests; they carry the kind in `rule` and the number
        // of copies in `recordCount`.
        for (const auto& r : psi_rec::requests())
            if (r.code == 1) got.emplace_back(r.rule, r.recordCount);
        EXPECT_EQ(got, c.pages) << c.program;
    }
    // A device that refuses the page.
    fresh();
    ctx->deviceCall = psi_rec::device;
    psi_rec::answer() = 1;
    // The device's nonzero answer has to surface as a PostScript error from copypage and not be
    // dropped.
    EXPECT_EQ(exec("copypage"), "unregistered");
    // The answer is shared by every user of the recorder, so it is put back before the next
    // program runs.
    psi_rec::answer() = 0;
    // setcolor with the image-fill switch tells the device, except on the null device.
    fresh();
    ctx->deviceCall = psi_rec::device;
    ctx->imageFill = 1;
    psi_rec::requests().clear();
    ASSERT_EQ(exec("0.5 setcolor nulldevice 0.5 setcolor"), "");
    int fills = 0;
    // The comparison adds 1 for each request with code 20. Two setcolor calls ran, but the second
    // came after nulldevice, so the total must be 1.
    for (const auto& r : psi_rec::requests()) fills += r.code == 20;
    EXPECT_EQ(fills, 1);
}

// Debian's pstoedit examples and an hp2xx page run to their end and paint as Ghostscript does.
TEST_F(PsiColorTest, PstoeditExamplesRunToTheirEnd) {
    const std::string pstoedit = "/usr/share/doc/pstoedit/examples/";
    const std::vector<std::string> names = {
        pstoedit + "cliptst2.ps", pstoedit + "closepathtest.ps", pstoedit + "colrtest.ps", pstoedit + "eofill.ps",
        pstoedit + "eschertr.ps", pstoedit + "figtext.ps", pstoedit + "illusion.ps", pstoedit + "imagetest_1.ps",
        pstoedit + "imagetest_2.ps", pstoedit + "imagetest_3.ps", pstoedit + "largetextspace.ps",
        pstoedit + "letters.ps", pstoedit + "oneimg.ps", pstoedit + "pathtest.ps", pstoedit + "spiral.ps",
        pstoedit + "textmat.ps", pstoedit + "twopages.ps", pstoedit + "woglim.ps",
        "/usr/share/doc/hp2xx/hp-tests/pages.2.eps",
    };
    // Text comes with the text engine and image pictures with the image painter: both sides
    // draw none (images read their data on the null device).
    const std::string prelude =
        "/findfont {pop 0} def /scalefont {pop} def /makefont {pop} def /setfont {pop} def /show {pop} def "
        "/ashow {pop pop pop} def /widthshow {pop pop pop pop} def /awidthshow {6 {pop} repeat} def "
        "/kshow {pop pop} def /stringwidth {pop 0 0} def /charpath {pop pop} def "
        "/image {gsave nulldevice systemdict /image get exec grestore} def "
        "/imagemask {gsave nulldevice systemdict /imagemask get exec grestore} def "
        "/colorimage {gsave nulldevice systemdict /colorimage get exec grestore} def\n";
    // The process number in the name keeps test programs running at the same time from overwriting
    // each other's prelude.
    const char* d = std::getenv("VX_TEST_TMP");
    const std::string preludePath = std::string(d ? d : "/tmp") + "/psi_color_prelude_" + std::to_string(getpid()) + ".ps";
    // Ghostscript reads these definitions from the file, while our side gets the same text in
    // front of each example, so both replace the same operators.
    std::ofstream(preludePath) << prelude;
    // Pages whose pictures differ for reasons outside colour and painting, each with its reason.
    const std::map<std::string, const char*> known = {
        {"colrtest.ps", "Ghostscript's grey device converts RGB through its colour profiles, not by luminance"},
        {"eofill.ps", "an arc whose angles are equal modulo 360 is a full circle here, empty in Ghostscript"},
    };
    // `ran` counts the examples found on this machine and `clean` those that ended without an
    // error. The closing comparison therefore tolerates missing files but not failing ones.
    int ran = 0, clean = 0;
    for (const std::string& path : names) {
        std::ifstream f(path, std::ios::binary);
        if (!f) continue;
        const std::string n = path.substr(path.rfind('/') + 1);
        std::stringstream text;
        text << f.rdbuf();
        fresh();
        // A grey device: the recorder paints the first component, as luminance like Ghostscript's.
        ctx->device.paintColorModel = 4;
        PS_InitGState(PS_GS());
        psi_rec::requests().clear();
        const std::string err = exec(prelude + text.str(), 5000);
        std::printf("%s: %s\n", n.c_str(), err.empty() ? "ran to its end" : err.c_str());
        ++ran;
        if (!err.empty()) continue;
        ++clean;
        // The first page's painting against Ghostscript's at 100 dpi.
        std::vector<psi_rec::Request> page;
        // Painting up to the first page request makes up page one; what a longer document paints
        // afterwards is left out, to match Ghostscript's -dLastPage=1.
        for (const auto& r : psi_rec::requests()) {
            if (r.code == 1) break;
            page.push_back(r);
        }
        const psi_rec::Picture ours = psi_rec::paint(page, 612, 792, 100);
        // Ghostscript gets the same 612 by 792 point page and 100 dpi as our picture, and writes a
        // grey map to its standard output. The showpage after the file makes it put out a page
        // even for an example that has none of its own.
        const std::string cmd = std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r100 -dFirstPage=1 "
                                            "-dLastPage=1 -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 "
                                            "-dFIXEDMEDIA -sOutputFile=- ") + preludePath + " " + path + " -c showpage 2>/dev/null";
        FILE* gs = ::popen(cmd.c_str(), "r");
        ASSERT_NE(gs, nullptr);
        std::string all;
        char buf[65536];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, gs)) > 0) all.append(buf, got);
        ::pclose(gs);
        psi_rec::Picture theirs;
        size_t at = 0;
        ASSERT_TRUE(psi_rec::readPgm(all, &theirs, 0, &at)) << n;
        const double overlap = psi_rec::inkOverlap(ours, theirs);
        std::printf("  ink overlap with Ghostscript: %.4f\n", overlap);
        // Looked up only after both pictures were compared, so the overlap is still printed for
        // these examples though it is not judged.
        if (const auto k = known.find(n); k != known.end()) {
            std::printf("  not compared: %s\n", k->second);
            continue;
        }
        EXPECT_GE(overlap, 0.97) << n;
        clearStacks();
    }
    // Comes before the skip below, which returns from the test and would otherwise leave the file
    // behind.
    std::remove(preludePath.c_str());
    if (ran == 0) GTEST_SKIP() << "pstoedit's examples are not installed";
    EXPECT_EQ(clean, ran);
}

// The procedures add different amounts (1, 100, 10 or 1000), so the sums in `e` and `b` tell whose
// procedure ran and how often.
TEST_F(PsiColorTest, GrestoreallEndsOnlyTheFirstChangedPage) {
    run("/b 0 def /e 0 def "
        "/pa << /BeginPage {pop /b b 1 add def} /EndPage {pop pop /e e 1 add def true} >> def "
        "/pb << /BeginPage {pop /b b 100 add def} /EndPage {pop pop /e e 100 add def true} >> def "
        "/pc << /BeginPage {pop /b b 1000 add def} /EndPage {/r exch def pop /e e 10 add def true} >> def");
    // These hold the three dictionaries so that they can be written straight into graphics states
    // below. Going round setpagedevice keeps page procedures from running while the stack of
    // states is built, and the counters are still 0 at grestoreall.
    PsObject pa, pb, pc;
    ASSERT_EQ(PS_LoadStr("pa", &pa), 0);
    ASSERT_EQ(PS_LoadStr("pb", &pb), 0);
    ASSERT_EQ(PS_LoadStr("pc", &pc), 0);
    // From the bottom: pa, pb, pb, pc, pc. Only the top device ends its page (reason 2) and
    // only the bottom one begins a page; the states between run nothing.
    PS_CurrentGStateObject()->pageDevice = pa;
    run("gsave");
    PS_CurrentGStateObject()->pageDevice = pb;
    run("gsave gsave");
    PS_CurrentGStateObject()->pageDevice = pc;
    run("gsave grestoreall");
    // An `e` of 10 means that only pc's EndPage ran, and once, though two states carried pc. A `b`
    // of 1 means that pa alone began a page, and `r` holds the reason 2 that EndPage received.
    EXPECT_EQ(run("e b r"), "10\n1\n2\n");
    EXPECT_TRUE(PS_SameObject(&PS_CurrentGStateObject()->pageDevice, &pa));
    // One state left: nothing to restore, nothing run.
    clearStacks();
    // The counters have to keep the values of the first grestoreall.
    EXPECT_EQ(run("grestoreall e b"), "10\n1\n");
}

namespace {
int g_fontSelections = 0;
// The hook is a plain function pointer and cannot carry state of its own, so the count lives in a
// variable of this file.
void countFontSelection(PsGState*) { ++g_fontSelections; }
}  // namespace

// As Ghostscript does: a restore whose states kept the page device runs no page procedure; one
// that drops a changed device ends its page (reason 2) and begins the restored one's. The
// restored state's clip goes to the device and its font is selected again unless locked.
TEST_F(PsiColorTest, RestoreEndsTheDroppedPageDeviceAndResendsTheState) {
    run("/b 0 def /e 0 def /r 0 def "
        "/pa << /BeginPage {pop /b b 1 add def} /EndPage {pop pop /e e 1 add def true} >> def "
        "/pb << /BeginPage {pop /b b 100 add def} /EndPage {/r exch def pop /e e 100 add def true} >> def");
    PsObject pa, pb;
    ASSERT_EQ(PS_LoadStr("pa", &pa), 0);
    ASSERT_EQ(PS_LoadStr("pb", &pb), 0);
    PS_CurrentGStateObject()->pageDevice = pa;
    PS_SelectGStateFontHook = countFontSelection;
    g_fontSelections = 0;
    // From here on the recorder holds only what the first save and restore send.
    psi_rec::requests().clear();
    // Both states still carry pa, so no procedure runs and both counters stay 0. The line width,
    // set to 3 after the save, is back at 1.
    EXPECT_EQ(run("save gsave 3 setlinewidth gsave restore e b currentlinewidth"), "0\n0\n1.\n");
    // Code 4 is the clip request; the restore drops several states but sends the clip once.
    EXPECT_EQ(psi_rec::byCode(4).size(), 1u);
    EXPECT_EQ(g_fontSelections, 1);
    clearStacks();
    // The save object stays on the operand stack between the two run() calls; the restore in the
    // next program takes it from there.
    run("save gsave");
    PS_CurrentGStateObject()->pageDevice = pb;
    // The restore drops two states that carry pb, yet pb's EndPage runs once and adds 100, with
    // reason 2. Then pa's BeginPage adds 1.
    EXPECT_EQ(run("gsave restore e b r"), "100\n1\n2\n");
    EXPECT_TRUE(PS_SameObject(&PS_CurrentGStateObject()->pageDevice, &pa));
    clearStacks();
    ctx->fontLock = 1;
    run("save restore");
    // The count is 1 from the first restore and 1 from the second. The third ran with the font
    // locked and must not add to it.
    EXPECT_EQ(g_fontSelections, 2);
    // The hook is global, so it is cleared to keep later tests from calling the counter.
    PS_SelectGStateFontHook = nullptr;
}

namespace {
std::vector<int32_t>& cellFlags() {
    static std::vector<int32_t> v;
    return v;
}
// Stands in front of the recorder: it notes whether a pattern cell is being painted at each
// polygon request, code 6, and then passes the request on. The flags therefore line up one to one
// with the recorder's polygons.
int cellNotingDevice(int32_t code, void* data) {
    if (code == 6) cellFlags().push_back(g_ps->patternCell);
    return psi_rec::device(code, data);
}
}  // namespace

TEST_F(PsiColorTest, TilingPatternPaintsOneCellThenTheArea) {
    ctx->deviceCall = cellNotingDevice;
    PS_InitGState(PS_GS());
    const std::string area = "newpath 25 5 moveto 57 5 lineto 57 25 lineto 25 25 lineto closepath fill";
    // Builds a 10 by 10 pattern whose procedure drops the dictionary it is given, runs `paint` and
    // fills the cell. For PaintType 2 `paint` is empty, since the colour comes from the operands
    // of setcolor.
    const auto pattern = [](const char* paintType, const char* paint) {
        return std::string("<< /PaintType ") + paintType +
               " /PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /PaintProc { pop " + paint +
               " 0 0 10 10 rectfill } >> matrix makepattern";
    };
    // Steps of 10 over x 25..57: cells start at x 20 and four columns are asked for (rows 0..25: 3).
    struct Case {
        std::string setup;
        int16_t cellColor[3];
    } cases[] = {
        {pattern("1", "0 1 0 setrgbcolor") + " setpattern", {0, 255, 0}},
        {"[/Pattern /DeviceRGB] setcolorspace 1 0 0 " + pattern("2", "") + " setcolor", {255, 0, 0}},
    };
    for (const Case& c : cases) {
        psi_rec::requests().clear();
        cellFlags().clear();
        // Cleared so that a case that never sets the counts cannot pass on those of the case
        // before it.
        g_ps->patternCounts[0] = g_ps->patternCounts[1] = 0;
        ASSERT_EQ(exec(c.setup + " " + area), "") << c.setup;
        // The first count is rows and the second columns: cells starting at y 0, 10 and 20 cover
        // the area up to 25, and cells at x 20, 30, 40 and 50 cover it up to 57.
        EXPECT_EQ(g_ps->patternCounts[0], 3) << c.setup;
        EXPECT_EQ(g_ps->patternCounts[1], 4) << c.setup;
        // The flag must be down again after the fill, or later painting would count as part of a
        // cell.
        EXPECT_EQ(g_ps->patternCell, 0);
        const auto polys = psi_rec::byCode(6);
        ASSERT_GE(polys.size(), 2u) << c.setup;
        // Checked first, so that the first and last flags are known to belong to the first and
        // last polygons.
        ASSERT_EQ(cellFlags().size(), polys.size());
        // The cell first, flagged and in its colour; then the area itself, unflagged.
        EXPECT_EQ(cellFlags().front(), 1);
        EXPECT_EQ(cellFlags().back(), 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(polys.front()->color[k], c.cellColor[k]) << c.setup << " " << k;
    }
    // A zero step and a missing procedure are the document's errors, not a hang or a crash.
    clearStacks();
    // The step is a divisor when cells are counted, so zero is refused with a rangecheck before
    // anything is tiled.
    EXPECT_EQ(exec("<< /PaintType 1 /PatternType 1 /BBox [0 0 1 1] /XStep 0 /YStep 1 /PaintProc {pop} >> matrix "
                   "makepattern setpattern " + area),
              "rangecheck");
    clearStacks();
    EXPECT_EQ(exec("<< /PaintType 1 /PatternType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 >> matrix makepattern setpattern " +
                   area),
              "undefined");
    // Steps of 0.001 over the area: the counts stay within 10,000 cells.
    clearStacks();
    ASSERT_EQ(exec("<< /PaintType 1 /PatternType 1 /BBox [0 0 1 1] /XStep 0.001 /YStep 0.001 /PaintProc {pop} >> "
                   "matrix makepattern setpattern " + area),
              "");
    // The area is 32 by 20 units, which at this step would be 32,000 by 20,000 cells. The product
    // is taken in 64 bits so that counts that large could not overflow the check itself.
    EXPECT_LE(int64_t(g_ps->patternCounts[0]) * g_ps->patternCounts[1], 10000);
    EXPECT_GE(g_ps->patternCounts[1], 1);
    // A cell procedure that restores past its own states leaves the filled path intact.
    clearStacks();
    EXPECT_EQ(exec("gsave << /PaintType 1 /PatternType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                   "/PaintProc { pop grestore grestore grestore grestore 0 0 1 1 rectfill } >> matrix makepattern "
                   "setpattern " + area + " grestore"),
              "");
    ctx->deviceCall = psi_rec::device;
}
