// Drawing text runs: the stretch spread over spaces or characters, the second stretch widening
// the face when spaces are not to be inserted, right-to-left text put into display order once,
// and runs painted into a memory context.
#include "etxofntt.h"
#include "etxofont.h"
#include "etxotext.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/com.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace etx;

// Holds a font table with one face, registered as number 1, and a description that points at it.
// The table keeps a reference to the description too, so each release gives up only the fixture's
// own hold. Runs made from `desc` are released by the tests themselves.
struct Fixture {
    EtxObject* table = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    EtxObject* desc = nullptr;
    explicit Fixture(const char* face, uint32_t style = 0, int32_t charset = 0) {
        EtxFontRecord r{};
        r.number = 1;
        r.charset = uint8_t(charset);
        etxofntt_CopyFace(r.face, face);
        etxofntt_AddFont(table, &r);
        EtxCharFormat f{};
        f.fontNumber = 1;
        // Twips are twentieths of a point, so 480 is a 24 point face: 32 pixels at 96 dots per
        // inch and 100 at 300.
        f.sizeTwips = 480;
        f.scaleX = 1.0f;
        // With 60 in both fields a run without raised or lowered style sits on its baseline, with
        // offset 0.
        f.lowering = f.raising = 60;
        f.colourIndex = f.backIndex = -1;
        f.styleFlags = style;
        f.charset = charset;
        // Bit 0 means no character border, so the glyphs alone leave ink to compare.
        f.border.flags = 1;
        desc = etxofont_Create(&f, table, nullptr);
    }
    ~Fixture() {
        etxobj_Release(desc);
        etxobj_Release(table);
    }
};

// A one-bit memory context to paint into and read back. With only black and white pixels, two
// drawings can be compared exactly, with no shades of grey between.
struct Canvas {
    int kW = 400, kH = 80;
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::Handle bm;
    os::Handle old;
    COM_GUI gui{};
    explicit Canvas(int w = 400, int h = 80) : kW(w), kH(h) {
        bm = os::bitmap::CreateBitmap(kW, kH, 1, 1, nullptr);
        // The earlier bitmap is kept because ours must be selected out again before it can be
        // deleted.
        old = os::gdi::SelectObject(dc, bm);
        gui.dc = VXHANDLE(dc);
        // The bitmap was created without initial bits, so its content is undefined until it is
        // painted white.
        os::gdi::PatBlt(dc, 0, 0, kW, kH, os::gdi::WHITENESS);
    }
    ~Canvas() {
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
    }
    std::vector<bool> Ink() const {
        std::vector<bool> v(size_t(kW * kH));
        // Row by row, pixel (x, y) at y * kW + x; the mask drops the top byte of the colour, and
        // only pure black counts as ink.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y * kW + x)] = (os::gdi::GetPixel(dc, x, y) & 0xFFFFFF) == 0;
        return v;
    }
    // The columns from the first to the last inked one, 0 for none.
    int InkWidth() const {
        // Starting values that cross: if no pixel is inked, `last` stays below `first` and the
        // width is 0. Ink in columns 12 to 14 gives 14 - 12 + 1 = 3, and gaps between letters
        // count as width.
        int first = kW, last = -1;
        const std::vector<bool> v = Ink();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (v[size_t(y * kW + x)]) first = std::min(first, x), last = std::max(last, x);
        return last < first ? 0 : last - first + 1;
    }
};

EtxPlacement At(float first = 1.0f, float size = 1.0f, float second = 1.0f, int32_t rotation = 0) {
    return EtxPlacement{10, 10, first, size, second, rotation};
}

TEST(EtxRender, StretchIsSpreadOverSpacesOrCharacters) {
    struct Case {
        const char* text;
        double extra;
        float word, character;
    };
    const Case cases[] = {
        {"a b c", 20, 10, 0},   // two spaces share it
        {"abc", 20, 0, 10},     // two characters before the last
        {"ab c  ", 30, 30, 0},  // trailing spaces do not count
        {"a", 20, 0, 0},        // one character gets nothing
        {"   ", 20, 0, 0},      // spaces only get nothing
    };
    for (const Case& c : cases) {
        // A fresh specification for each case, so that a spacing the function leaves alone reads
        // as 0.
        FontSpec spec{};
        // Inner spaces come before characters: "ab c  " puts all 30 on its single inner space.
        // Without any, "abc" shares 20 over its 3 - 1 gaps, 10 each; "a" has no gap to divide by.
        EtxSpreadStretch(&spec, c.text, int32_t(std::strlen(c.text)), c.extra);
        EXPECT_FLOAT_EQ(spec.wordSpacing, c.word) << c.text;
        EXPECT_FLOAT_EQ(spec.charSpacing, c.character) << c.text;
    }
}

TEST(EtxRender, TheSecondStretchWidensTheFaceWithoutInsertedSpaces) {
    Fixture fx("Liberation Serif");
    EtxObject* run = EtxTextRunCreate("Hello world", 11, fx.desc, 0);
    ASSERT_NE(run, nullptr);
    const EtxPlacement wide = At(1.0f, 1.0f, 1.2f);
    FontSpec plain{}, spaced{}, widened{}, sized{};
    const EtxPlacement same = At();
    ASSERT_EQ(EtxTextRunRenderSpec(run, &same, 1.0, 0, &plain), 0);
    // This call and the next differ only in the fourth argument: 0 widens the face, 1 puts the
    // same stretch into the spaces.
    ASSERT_EQ(EtxTextRunRenderSpec(run, &wide, 1.0, 0, &widened), 0);
    ASSERT_EQ(EtxTextRunRenderSpec(run, &wide, 1.0, 1, &spaced), 0);
    EXPECT_FLOAT_EQ(widened.widthFactor, plain.widthFactor * 1.2f);
    EXPECT_FLOAT_EQ(widened.wordSpacing, plain.wordSpacing);
    EXPECT_FLOAT_EQ(spaced.widthFactor, plain.widthFactor);
    // A stretch of 1.2 adds 0.2 of the run's width, and "Hello world" has one space to take all of
    // it.
    EXPECT_NEAR(spaced.wordSpacing, 0.2 * EtxTextRunExtent(run)->width, 0.01);
    const EtxPlacement turned = At(1.0f, 2.0f, 1.0f, 900);
    ASSERT_EQ(EtxTextRunRenderSpec(run, &turned, 1.0, 0, &sized), 0);
    // The half in the height is not scaled: a plain height of 20.5 would become 40.5 at size 2,
    // not 41.
    EXPECT_FLOAT_EQ(sized.height, float(plain.height - 0.5f) * 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(sized.escapement, 900.0f);
    EXPECT_FLOAT_EQ(sized.orientation, 900.0f);

    // Painted without a view (no map: device units); the widened specification above is what
    // the font library is given.
    Canvas normal, stretched;
    // The ascent is in twips and the factor turns it into placement units. Rendering adds this
    // distance to the placement's y, so y = 60 - base puts the baseline on row 60 of the 80.
    const int32_t base = int32_t(EtxTextRunExtent(run)->ascent * 2.8444444444444446);
    EtxPlacement p = At();
    p.y = 60 - base;
    EtxPlacement wideAt = wide;
    wideAt.y = p.y;
    ASSERT_EQ(etxobj_Render(run, nullptr, nullptr, &normal.gui, nullptr, &p), 0);
    const int w = normal.InkWidth();
    // Rules out an empty or nearly empty drawing before the width is used as a divisor.
    ASSERT_GT(w, 20);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    const int32_t setting = sys->insertSpacesWhenStretchingText;
    // Painting takes the choice from the system defaults, not from an argument; 0 selects the
    // widened face, as in the `widened` specification above.
    sys->insertSpacesWhenStretchingText = 0;
    ASSERT_EQ(etxobj_Render(run, nullptr, nullptr, &stretched.gui, nullptr, &wideAt), 0);
    sys->insertSpacesWhenStretchingText = setting;
    EXPECT_NEAR(double(stretched.InkWidth()) / w, 1.2, 0.05) << "1.2 times as wide";
    etxobj_Release(run);
}

TEST(EtxRender, RightToLeftRunsAreReorderedOnce) {
    Fixture fx("DejaVu Sans", 1u << 13, 177);
    const std::string logical = "\xe0\xe1\xe2 123";
    EtxObject* run = EtxTextRunCreate(logical.data(), int32_t(logical.size()), fx.desc, 0);
    ASSERT_NE(run, nullptr);
    Canvas first, second;
    const EtxPlacement p = At();
    ASSERT_EQ(etxobj_Render(run, nullptr, nullptr, &first.gui, nullptr, &p), 0);
    int32_t length = 0;
    const char* t = EtxTextRunText(run, &length, nullptr);
    // A copy, since rendering rewrites the run's own text and the pointer belongs to the run.
    const std::string shown(t, size_t(length));
    // The letters are reversed, while the digits keep their left-to-right order and move to the
    // front.
    EXPECT_EQ(shown, "123 \xe2\xe1\xe0");
    // Flag 8 records that the text is already in display order. Without it the second rendering
    // would turn the letters round again.
    EXPECT_EQ(TextRunOf(run)->Flags() & 8u, 8u);
    ASSERT_EQ(etxobj_Render(run, nullptr, nullptr, &second.gui, nullptr, &p), 0);
    t = EtxTextRunText(run, &length, nullptr);
    EXPECT_EQ(std::string(t, size_t(length)), shown);
    EXPECT_EQ(first.Ink(), second.Ink());
    etxobj_Release(run);
}

}  // namespace

#include "os/font.h"

namespace {

// A 16-bit run is drawn by the complex-script module: pixel for pixel what os/font draws of the
// same text in the description's logical font at the context's resolution, on screen and at a
// printer's 300 dots per inch.
TEST(EtxRender, WideRunsDrawAsTheSystemFontDoes) {
    // Unbinding first makes the bind start from a known state; wide runs can be created only while
    // the module is bound.
    etxofont_UnbindUniscribe();
    etxofont_BindUniscribe();
    ASSERT_EQ(etxofont_UniscribeEnabled(), 1);
    Fixture fx("IPAGothic", 0, 128);
    const std::u16string text = u"日本語の文章";
    EtxObject* run = EtxTextRunCreateWide(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), fx.desc);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(EtxTextRunIsWide(run), 1);
    for (const int dpi : {96, 300}) {
        SCOPED_TRACE(dpi);
        // Set before the canvases exist, because their contexts take their resolution from the
        // screen.
        os::gdi::SetScreenDpi(dpi);
        // Integer division: 96 gives 2 and 300 gives 3 + 1 = 4, so the canvases are 800 by 160 and
        // 1600 by 320, with baselines at rows 120 and 240.
        const int scale = dpi / 96 + 1;
        Canvas ours(400 * scale, 80 * scale), peer(400 * scale, 80 * scale);
        ASSERT_EQ(os::gdi::GetDeviceCaps(ours.dc, os::gdi::LOGPIXELSY), dpi);
        const int32_t base = int32_t(EtxTextRunExtent(run)->ascent * 2.8444444444444446);
        const int32_t baseline = 60 * scale;
        EtxPlacement p = At();
        p.y = baseline - base;
        ASSERT_EQ(etxobj_Render(run, nullptr, nullptr, &ours.gui, nullptr, &p), 0);
        // Drawing a wide run leaves no entry in the font cache.
        EXPECT_EQ(etxofont_FontCacheEntries(), 0);

        EtxLogicalFont lf;
        etxofont_LogicalFont(fx.desc, os::gdi::GetDeviceCaps(peer.dc, os::gdi::LOGPIXELSY), &lf);
        os::font::LogFontA rec;
        rec.height = lf.height;
        rec.weight = lf.weight;
        rec.charSet = lf.charSet;
        rec.outPrecision = lf.outPrecision;
        rec.clipPrecision = lf.clipPrecision;
        rec.quality = lf.quality;
        rec.pitchAndFamily = lf.pitchAndFamily;
        // Copies the whole fixed array, terminator included, so both face name arrays must have
        // the same size.
        std::memcpy(rec.faceName, lf.faceName, sizeof rec.faceName);
        os::font::HFONT font = os::font::CreateFontIndirectA(&rec);
        os::gdi::HGDIOBJ old = os::gdi::SelectObject(peer.dc, font);
        // Makes y the baseline instead of the top of the cell, so `baseline` can be passed
        // directly; our run reaches the same row as p.y + base.
        os::font::SetTextAlign(peer.dc, os::font::TA_BASELINE);
        ASSERT_TRUE(
            os::font::ExtTextOutW(peer.dc, p.x, baseline, 0, nullptr, text.data(), uint32_t(text.size()), nullptr));
        // The font must be out of the context before it is deleted.
        os::gdi::SelectObject(peer.dc, old);
        os::gdi::DeleteObject(font);
        const std::vector<bool> a = ours.Ink(), b = peer.Ink();
        int inked = 0;
        for (bool v : b) inked += v;
        // Two blank canvases would also be equal, so enough ink is required first: more than 400
        // pixels at scale 2 and 1600 at scale 4.
        EXPECT_GT(inked, 100 * scale * scale);
        EXPECT_EQ(a, b);
    }
    os::gdi::SetScreenDpi(96);
    etxobj_Release(run);
    etxofont_UnbindUniscribe();
}

// Printer output on a recent platform draws the symbol faces in the printer's own faces; the
// screen, an older platform and every other face keep theirs.
TEST(EtxRender, SymbolFacesTakeThePrintersFacesOnPrinterOutput) {
    // The rows vary one condition at a time. Bit 0x2000 of the mode must be set and the platform
    // must be at least 5; "symbol" and "Symbol MT" show that the name has to match whole and in
    // case.
    struct Case {
        const char* face;
        int32_t mode, platform;
        const char* drawn;
    } cases[] = {
        {"Symbol", 0x2002, 5, "Symbol - PS"},          {"Symbol", 0x2002, 6, "Symbol - PS"},
        {"Wingdings", 0x2001, 5, "ZapfDingbats - PS"},  {"Monotype Sorts", 0x2002, 6, "ZapfDingbats - PS"},
        {"Symbol", 0x0002, 5, "Symbol"},               {"Symbol", 0x2002, 4, "Symbol"},
        {"symbol", 0x2002, 5, "symbol"},               {"Symbol MT", 0x2002, 5, "Symbol MT"},
        {"Arial", 0x2002, 5, "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        FontSpec spec{};
        std::snprintf(spec.faceName, sizeof spec.faceName, "%s", c.face);
        // The answer is 1 exactly when the name was replaced, so the expected value follows from
        // whether `face` and `drawn` differ.
        EXPECT_EQ(EtxTextRunPrinterFace(&spec, c.mode, c.platform), std::strcmp(c.face, c.drawn) != 0 ? 1 : 0);
        EXPECT_STREQ(spec.faceName, c.drawn);
    }
}

}  // namespace
