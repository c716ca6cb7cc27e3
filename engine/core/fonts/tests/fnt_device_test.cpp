// Font objects bound to devices: orientation and transforms of the bindings, boxes and
// backgrounds, glyphs drawn beside FreeType's, outlines, and the dialogs' fonts.
#include "fnt_library_testutil.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <unistd.h>

#include "fonts/readers/fnt_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "fnt_canvas_testutil.h"

#ifdef VX_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

using namespace fnttest;
using namespace vx::fnt;

namespace {

namespace gdi = os::gdi;

// Binds fonts to a small monochrome canvas, draws with them, and checks the ink against the glyph
// boxes the library enumerates, against FreeType's bitmaps, or against glyphs drawn singly. A font
// has to be made and bound with FNT_FontSetDC before its drawing leaves ink, and the canvas is
// declared ahead of the font so that it is destroyed after it. Enumerated pen positions come in
// 4096ths of a pixel from the starting point, so the tests scale them back before comparing them
// with pixels. Other tests cover map rotation, string outlines, and the creation and deletion of
// dialog fonts.
struct Canvas : MonoCanvas<240, 80> {
    // x min, x max, y min, y max of the ink; x min > x max when there is none.
    std::vector<int> Box() const {
        // The minimums start past the last pixel and the maximums before the first, so the first
        // ink found sets all four. A single pixel at (5, 7) gives 5, 5, 7, 7.
        std::vector<int> b{kW, -1, kH, -1};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Ink(x, y)) b = {std::min(b[0], x), std::max(b[1], x), std::min(b[2], y), std::max(b[3], y)};
        return b;
    }
};

// Frees the map when a test leaves early through an assertion as well. The holder owns its map and
// must not be copied, or the map would be freed twice.
struct MapHolder {
    MPL_Map* m = MPL_AllocMap();
    ~MapHolder() { MPL_FreeMap(m); }
};

struct Boxes {
    std::vector<GlyphBox> boxes;
    // The context pointer is the Boxes itself. Each box is copied, so the list can be read after
    // the enumeration has returned.
    static int32_t Take(void* c, int32_t, int32_t, const GlyphBox* b) {
        static_cast<Boxes*>(c)->boxes.push_back(*b);
        return 0;
    }
};

struct Device : LibraryFixture {
    // A face at a height, placed by its baseline.
    static FontSpec BaselineSpec(const char* face, float height, uint8_t charset = 0) {
        FontSpec s = Spec(face, height, charset);
        s.vAlign = 24;
        return s;
    }
    // Whether the font was made and bound to the canvas's device at the device's resolution.
    static bool Bound(const Font& f, Canvas& c) { return f.f && FNT_FontSetDC(f, nullptr, &c.gui, nullptr, 1) == 0; }
};

TEST_F(Device, DeviceBindingsTurnTheOrientationEachTime) {
    Canvas c;   // outlives the font bound to it
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    MapHolder map;
    // Rotation 5 stands for a quarter turn here, seen below as 900 tenths of a degree.
    map.m->rotation = 5;
    map.m->compRotation = 0;
    ASSERT_EQ(MPL_GetRotation(map.m), 5);
    EXPECT_EQ(FNT_FontSetDC(f, map.m, &c.gui, nullptr, 1), 0);
    EXPECT_EQ(f->spec.orientation, 900.0f);
    EXPECT_EQ(f->unscaled, 1);
    EXPECT_EQ(FNT_FontQuerySystemFont(f), 1);
    EXPECT_NE(FNT_FontQueryFontHandle(f), 0);
    EXPECT_EQ(FNT_FontGetGui(f), &c.gui);
    // Releasing the device clears the system font but keeps the GUI pointer, as the next two
    // checks show.
    EXPECT_EQ(FNT_FontResetDC(f), 0);
    EXPECT_EQ(FNT_FontQuerySystemFont(f), 0);
    EXPECT_EQ(FNT_FontGetGui(f), &c.gui);
    EXPECT_EQ(FNT_FontSetDC(f, map.m, &c.gui, nullptr, 1), 0);
    // Each binding through the map adds its quarter turn to the orientation already in the spec,
    // and releasing does not take it back: 900 after the first, 1800 after the second.
    EXPECT_EQ(f->spec.orientation, 1800.0f);
    EXPECT_EQ(FNT_FontResetDC(f), 0);
    // Releasing a font that is no longer bound succeeds too.
    EXPECT_EQ(FNT_FontResetDC(f), 0);
}

// The bind callback carries no pointer of the test's own, so the captured matrix and the real
// table are kept at namespace scope. g_real has to be set before the wrapper is installed, because
// CaptureBind calls through it.
GlyphMatrix g_bound;
const FontReaderOps* g_real = nullptr;
void* CaptureBind(void* reader, void* record, const FontSpec* spec, double height, const GlyphMatrix* m, void* gui,
                  void* options) {
    g_bound = *m;
    // The call is passed on to the real reader, so the font is bound as usual and only the matrix
    // is noted on the way.
    return g_real->bindDevice(reader, record, spec, height, m, gui, options);
}

TEST_F(Device, MirroredMapViewsNegateTheFirstRow) {
    Canvas c;   // outlives the font bound to it
    // Static because g_real still points at it after the test has returned.
    static FontReaderOps real = ReaderOps(kSystem);
    g_real = &real;
    FontReaderOps wrapped = real;
    wrapped.bindDevice = CaptureBind;
    const FontReaderOps* before = SetReaderOps(kSystem, &wrapped);
    FontSpec s = Spec("Liberation Sans");
    s.slant = 150.0f;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    MapHolder map;
    GlyphMatrix base{};
    MatrixFromFontSpec(&f->spec, &base);
    // Both codes turn the view by half, and 6 mirrors it as well.
    for (int32_t code : {2, 6}) {
        map.m->rotation = code;
        FNT_FontSetDC(f, map.m, &c.gui, nullptr, 0);
        FNT_FontResetDC(f);
        GlyphMatrix want = base;
        // The mirror is applied before the turn. From a = 1, d = 1 the half turn gives a = -1, d =
        // -1 for code 2, while code 6 ends at a = 1, d = -1.
        if (code == 6) want.a = -want.a, want.b = -want.b;
        // The angle is in degrees as 16.16 fixed point.
        MatrixRotate(180 * 65536, &want);
        EXPECT_EQ(g_bound.a, want.a) << code;
        EXPECT_EQ(g_bound.b, want.b) << code;
        EXPECT_EQ(g_bound.c, want.c) << code;
        EXPECT_EQ(g_bound.d, want.d) << code;
        EXPECT_EQ(f->unscaled, 0);
    }
    // The installed table is a local of this test, so the previous one has to be back in place
    // before the test returns.
    SetReaderOps(kSystem, before);
}

TEST_F(Device, TabsDrawOnlyTheirBox) {
    Canvas c;   // outlives the font bound to it
    FontSpec s = Spec("Liberation Sans", 600.0f);
    s.vAlign = 24;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    ASSERT_EQ(FNT_FontSetDC(f, nullptr, &c.gui, nullptr, 1), 0);
    // The boxes must be enumerated at the canvas's own resolution, or they would not match what is
    // drawn on it.
    const double r = gdi::GetDeviceCaps(c.dc, gdi::LOGPIXELSY);
    Boxes b;
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, r, 40, 60, "\t", 1, 1, Boxes::Take, &b), 0);
    ASSERT_EQ(b.boxes.size(), 1u);
    const GlyphBox& g = b.boxes[0];
    // With a reference of 40, an enumerated value of 40 + 8192 lies two pixels on, at 42.
    auto px = [](double v, double ref) { return ref + (v - ref) / 4096; };
    const double x0 = px(g.penStartX, 40), x1 = px(g.penEndX, 40), adv = x1 - x0;
    // On a very narrow advance the margins checked below would vanish within the tolerance of 1.5
    // pixels.
    ASSERT_GT(adv, 4.0);
    ASSERT_EQ(FNT_FontDrawString(f, 40, 60, "\t", 1, 1), 0);
    const std::vector<int> box = c.Box();
    // The box leaves 15 percent of the advance free on either side, so an advance of 20 pixels has
    // its sides at 3 and 17.
    EXPECT_NEAR(box[0], x0 + 0.15 * adv, 1.5);
    EXPECT_NEAR(box[1], x1 - 0.15 * adv, 1.5);
    EXPECT_NEAR(box[3], 60, 1.5);
    // upY is also in 4096ths of a pixel and negative for upwards. At 20 pixels up the top is
    // expected at 60 - 0.612 * 20 = 47.76.
    EXPECT_NEAR(box[2], 60 + 0.6 * 1.02 * g.upY / 4096, 1.5);
    // Only the outline: the middle stays blank.
    EXPECT_FALSE(c.Ink((box[0] + box[1]) / 2, (box[2] + box[3]) / 2));
}

TEST_F(Device, FarEasternFacesDrawEveryCharacterOfTheirCodePage) {
    const char* ipa = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (access(ipa, R_OK) != 0) GTEST_SKIP() << "missing " << ipa;
    // The face is linked into the fixture's own folder, and the folder list is set again before
    // any font is made from it.
    symlink(ipa, (faces_ + "/ipag.ttf").c_str());
    os::font::SetFontFolders({faces_});
    // Shift-JIS text in a Japanese face: kanji and kana are two-byte codes, half-width katakana
    // single bytes above 127; each glyph leaves ink in its own advance.
    const struct {
        const char* name;
        const char* text;
        // Counts characters, not bytes: the last row has six bytes, two for each kanji and one for
        // each letter, hence four glyphs. Its literal is split because A and B are hex digits and
        // would be swallowed by the escape before them.
        size_t glyphs;
    } rows[] = {
        {"kanji", "\x93\xFA\x96\x7B\x8C\xEA", 3},
        {"hiragana and katakana", "\x82\xA0\x83\x41", 2},
        {"half-width katakana", "\xB1\xB2\xB3", 3},
        {"ASCII between kanji", "\x93\xFA" "AB" "\x96\x7B", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas c;   // outlives the font bound to it
        // Character set 128 is Windows' Shift-JIS set. The height is in 1440ths of an inch, so 480
        // is 32 pixels at 96 dots per inch.
        Font f(BaselineSpec("IPAGothic", 480.0f, 128));
        ASSERT_TRUE(Bound(f, c));
        const double r = gdi::GetDeviceCaps(c.dc, gdi::LOGPIXELSY);
        // The length passed on is in bytes, which for two-byte codes is twice the number of
        // characters.
        const int32_t n = int32_t(strlen(row.text));
        Boxes b;
        ASSERT_EQ(FNT_FontEnumStringGlyphs(f, r, 8, 50, row.text, n, 128, Boxes::Take, &b), 0);
        ASSERT_EQ(b.boxes.size(), row.glyphs);
        ASSERT_EQ(FNT_FontDrawString(f, 8, 50, row.text, n, 128), 0);
        for (size_t i = 0; i < b.boxes.size(); ++i) {
            // The pen's start and end are brought back to pixels from the drawing origin at x = 8.
            // The columns run from x0 up to but not including x1, so neighbours do not share one.
            const int x0 = int(8 + (b.boxes[i].penStartX - 8) / 4096), x1 = int(8 + (b.boxes[i].penEndX - 8) / 4096);
            int ink = 0;
            for (int y = 0; y < Canvas::kH; ++y)
                for (int x = x0; x < x1; ++x) ink += c.Ink(x, y);
            // Demanding ink inside each advance catches a character that was skipped or drawn on
            // top of its neighbour, which a total for the whole string would miss.
            EXPECT_GE(ink, 12) << "glyph " << i;
        }
    }
}

TEST_F(Device, StringsDrawnAsRunsEqualTheirGlyphsDrawnOneByOne) {
    // A system font's plain string goes to the device as one string: every glyph lands where
    // it lands drawn alone at its pen.
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"letters and digits", "Raster 123"},
        {"accented letters", "caf\xe9 na\xefve \xc0\xdf"},
        {"punctuation and the code page's signs", "\"q\" (x) & {y}; \x80 \x99 \x85"},
        {"wide spaces", "W   i   W"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas c;   // outlives the font bound to it
        Font f(BaselineSpec("Liberation Serif", 360.0f));
        ASSERT_TRUE(Bound(f, c));
        const int32_t n = int32_t(strlen(row.text));
        ASSERT_EQ(FNT_FontDrawString(f, 8, 50, row.text, n, 0), 0);
        // The picture has to be saved before Clear, as the second drawing goes into the same
        // bitmap.
        const std::vector<bool> runs = c.InkMap();
        c.Clear();
        const double r = gdi::GetDeviceCaps(c.dc, gdi::LOGPIXELSY);
        Boxes b;
        ASSERT_EQ(FNT_FontEnumStringGlyphs(f, r, 8, 50, row.text, n, 0, Boxes::Take, &b), 0);
        // Every byte in these rows is one character, so there must be one box per byte.
        ASSERT_EQ(b.boxes.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            // A pen at 8 + 8192 lands on pixel 10.
            const int x = Truncate(8 + (b.boxes[size_t(i)].penStartX - 8) / 4096);
            const int y = Truncate(50 + (b.boxes[size_t(i)].penStartY - 50) / 4096);
            // Draws straight to the device with the font that the binding left selected there,
            // past the library's own string drawing.
            ASSERT_TRUE(os::font::TextOutA(c.dc, x, y, &row.text[i], 1));
        }
        // Two empty canvases would compare equal, so the drawing has to have left ink.
        EXPECT_GT(c.InkCount(), 30);
        EXPECT_TRUE(runs == c.InkMap());
    }
}

TEST_F(Device, BackgroundValueOneSkipsSpaces) {
    for (uint32_t value : {1u, 2u, 3u}) {
        Canvas c;   // outlives the font bound to it
        FontSpec s = Spec("Liberation Sans", 600.0f);
        // The background value sits from bit 7 of the flags upwards: 1, 2 and 3 become 0x80, 0x100
        // and 0x180.
        s.flags = value << 7;
        // Colour 0 is black, so a filled background shows as ink on the white canvas.
        s.backColour = 0;
        Font f(s);
        ASSERT_NE(f.f, nullptr);
        ASSERT_EQ(FNT_FontSetDC(f, nullptr, &c.gui, nullptr, 1), 0);
        ASSERT_EQ(FNT_FontDrawString(f, 40, 20, " ", 1, 1), 0);
        const std::vector<int> box = c.Box();
        // A space has no ink of its own, so any ink is the background. The left side is true when
        // the canvas has some, which is expected for 2 and 3 only.
        EXPECT_EQ(box[0] <= box[1], value != 1) << value;
    }
}

TEST_F(Device, UnderlinesRunUnderSpacesToo) {
    Canvas c;   // outlives the font bound to it
    FontSpec s = Spec("Liberation Sans", 600.0f);
    // Bit 4 of the flags turns the underline on.
    s.flags = 1u << 4;
    s.vAlign = 24;
    s.textColour = 0;   // GDI black, as the string drawers fill the font record
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    ASSERT_EQ(FNT_FontSetDC(f, nullptr, &c.gui, nullptr, 1), 0);
    const size_t objects = os::bitmap::ObjectCount();
    ASSERT_EQ(FNT_FontDrawString(f, 40, 40, "   ", 3, 1), 0);
    // The count from before the drawing has to return, so whatever GDI objects the underline needs
    // must be deleted again by the call.
    EXPECT_EQ(os::bitmap::ObjectCount(), objects);
    const std::vector<int> box = c.Box();
    // On an empty canvas the two checks below would compare starting values instead of ink, so the
    // test stops here in that case.
    ASSERT_LE(box[0], box[1]);
    EXPECT_GE(box[2], 40);   // below the baseline
    EXPECT_GT(box[1] - box[0], 10);
}

TEST_F(Device, UnscaledMersAreDisplayPixelsTurnedBack) {
    FontSpec s = Spec("Liberation Sans");
    s.escapement = 0.0f;
    s.orientation = 900.0f;   // vertical writing until the font is unscaled
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    MapHolder map;
    MPL_SetElemMap(300, 300, 0, 0, map.m);
    ASSERT_EQ(MPL_SetMap(1.0, 1.0, 0, 0, map.m), 0);
    // The display rectangle has inclusive bounds, 640 by 480 pixels.
    map.m->dispRect = {0, 639, 0, 479};
    const MPL_Point at{40000, 90000};
    MPL_Rect m{};
    ASSERT_EQ(FNT_FontCalcUnscaledStringMer(f, map.m, &at, "Wide", 0, 1, &m), 0);
    // The calculation leaves the font in its unscaled state, which the enumeration at the end
    // depends on.
    EXPECT_EQ(f->unscaled, 1);
    EXPECT_LE(m.x1, at.x);
    EXPECT_GT(m.x2, at.x);
    EXPECT_LE(m.y1, m.y2);
    // Unscaled, the font writes along its orientation rather than vertically.
    Boxes b;
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, 96, 0, 0, "ab", 2, 1, Boxes::Take, &b), 0);
    ASSERT_EQ(b.boxes.size(), 2u);
    // The second pen starts where the first ends, in both directions, so the writing follows the
    // advance.
    EXPECT_NEAR(b.boxes[1].penStartX, b.boxes[0].penEndX, 1e-9);
    EXPECT_NEAR(b.boxes[1].penStartY, b.boxes[0].penEndY, 1e-9);
}

TEST_F(Device, UnboundFontsDrawNothing) {
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    // Drawing without a device is not an error: it returns 0, and the queries answer zero or null.
    EXPECT_EQ(FNT_FontDrawString(f, 0, 0, "A", 1, 1), 0);
    EXPECT_EQ(FNT_FontQueryPolyRender(f), 0);
    EXPECT_EQ(FNT_FontQueryFontHandle(f), 0);
    EXPECT_EQ(FNT_FontGetGui(f), nullptr);
}

TEST_F(Device, StringOutlinesComeGlyphByGlyph) {
    // 1440 units are one inch, so at a resolution of 72 the font is 72 units high.
    Font f(Spec("Liberation Sans", 1440.0f));
    ASSERT_NE(f.f, nullptr);
    struct Seen {
        std::vector<int32_t> contours;
        int32_t minX = INT32_MAX;
    } seen;
    ASSERT_EQ(FNT_GetStringOutline(f, 72, 1000, 2000, "O I", 3, 1,
                                   [](void* c, const int32_t* p, int32_t n, const int32_t*, int32_t k) {
                                       // The lambda captures nothing, as it has to convert to a
                                       // plain function pointer. Its state arrives through the
                                       // context argument.
                                       auto& s = *static_cast<Seen*>(c);
                                       s.contours.push_back(k);
                                       // Points are stored as x, y pairs, so the x of point i is
                                       // at 2 * i.
                                       for (int32_t i = 0; i < n; ++i) s.minX = std::min(s.minX, p[2 * i]);
                                       return 0;
                                   },
                                   &seen),
              0);
    // The lower bound of two leaves open whether the space between the letters causes a call of
    // its own.
    ASSERT_GE(seen.contours.size(), 2u);
    // The letter O has an outer and an inner contour.
    EXPECT_EQ(seen.contours[0], 2);
    // The points already include the starting position of 1000, so none may lie left of it.
    EXPECT_GE(seen.minX, 1000);
}

#ifdef VX_HAVE_FREETYPE
TEST_F(Device, GlyphsMatchFreeTypeButOnEdges) {
    Canvas c;
    const int32_t P = gdi::GetDeviceCaps(c.dc, gdi::LOGPIXELSY);
    gdi::HDC screen = gdi::GetDC(0);
    const int32_t screenP = gdi::GetDeviceCaps(screen, gdi::LOGPIXELSY);
    gdi::ReleaseDC(0, screen);
    ASSERT_EQ(P, screenP);
    // Chosen to make the font 24 pixels high, the size given to FreeType below: at 96 dots per
    // inch it is 360, and 360 / 1440 * 96 = 24.
    FontSpec s = Spec("Liberation Serif", float(24.0 * 1440 / P));
    s.vAlign = 24;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    ASSERT_EQ(FNT_FontSetDC(f, nullptr, &c.gui, nullptr, 1), 0);
    const char* text = "Raster 123";
    ASSERT_EQ(FNT_FontDrawString(f, 8, 50, text, 10, 1), 0);
    Boxes b;
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, P, 8, 50, text, 10, 1, Boxes::Take, &b), 0);
    ASSERT_EQ(b.boxes.size(), 10u);

    FT_Library lib;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    // This has to be the file behind the face named in the spec, or the two drawings could not
    // agree.
    ASSERT_EQ(FT_New_Face(lib, kFaces[1], 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 24);
    std::vector<bool> want(size_t(Canvas::kW * Canvas::kH));
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(FT_Load_Char(face, uint8_t(text[i]), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int ox = int(8 + (b.boxes[i].penStartX - 8) / 4096) + face->glyph->bitmap_left;
        // FreeType's bitmap_top counts upwards from the baseline and the canvas counts down, so it
        // is subtracted, while bitmap_left is added.
        const int oy = int(50 + (b.boxes[i].penStartY - 50) / 4096) - face->glyph->bitmap_top;
        // Rows are pitch bytes apart and the leftmost pixel is the highest bit: x = 10 is tested
        // in byte 1 with the mask 0x20.
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
                if (bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8))) {
                    const int X = ox + int(x), Y = oy + int(y);
                    // Pixels are only ever set, so glyphs that overlap add up, and anything
                    // outside the canvas is dropped.
                    if (X >= 0 && Y >= 0 && X < Canvas::kW && Y < Canvas::kH) want[size_t(Y * Canvas::kW + X)] = true;
                }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    size_t ink = 0, off = 0;
    for (int y = 0; y < Canvas::kH; ++y)
        for (int x = 0; x < Canvas::kW; ++x) {
            const bool ours = c.Ink(x, y), theirs = want[size_t(y * Canvas::kW + x)];
            ink += theirs;
            if (ours == theirs) continue;
            // An edge pixel has a neighbour of the other colour in our drawing.
            bool edge = false;
            // Beyond the border Ink answers false, so ink at the rim of the canvas counts as an
            // edge.
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) edge = c.Ink(x + dx, y + dy) != ours;
            EXPECT_TRUE(edge) << x << "," << y;
            ++off;
        }
    EXPECT_GT(ink, 300u);
    // Even when every difference lies on an edge, there may be no more of them than a fifth of
    // FreeType's ink.
    EXPECT_LT(off, ink / 5);
}
#endif

TEST_F(Device, DialogFontsAreMadeReplacedAndDeleted) {
    os::font::HFONT source = os::font::CreateFontA(-12, 0, 0, 0, 700, 1, 0, 1, 0, 0, 0, 0, 0, "Liberation Sans");
    ASSERT_NE(source, 0u);
    // Counted after the source font is made, so only the fonts created by the library show up in
    // the later comparisons.
    const size_t baseline = os::bitmap::ObjectCount();
    EXPECT_EQ(FNT_CreateDialogFont(0), 0);
    const VXHANDLE dialog = FNT_CreateDialogFont(VXHANDLE(source));
    ASSERT_NE(dialog, 0);
    EXPECT_EQ(FNT_GetDialogFont(), dialog);
    os::font::LogFontA lf;
    ASSERT_TRUE(os::font::GetFontLogFont(os::font::HFONT(dialog), &lf));
    // The source is bold at 700, yet the dialog font comes out at 400. Its height of -12 is
    // carried over.
    EXPECT_EQ(lf.weight, 400);
    EXPECT_EQ(lf.italic, 0);
    EXPECT_EQ(lf.strikeOut, 0);
    EXPECT_EQ(lf.height, -12);
    // The settings' face and size win; the new font replaces the old one.
    snprintf(sys_->dialogBoxFontFace, sizeof sys_->dialogBoxFontFace, "DejaVu Sans");
    sys_->dialogBoxFontSize = 20;
    const VXHANDLE second = FNT_CreateDialogFont(VXHANDLE(source));
    ASSERT_TRUE(os::font::GetFontLogFont(os::font::HFONT(second), &lf));
    EXPECT_STREQ(lf.faceName, "DejaVu Sans");
    EXPECT_EQ(lf.height, -20);
    // Just one object more than at the start, although two dialog fonts have been made: creating
    // the second deleted the first.
    EXPECT_EQ(os::bitmap::ObjectCount(), baseline + 1);

    ASSERT_NE(FNT_CreateScriptDialogFont(1, VXHANDLE(source)), 0);
    // A font created with 1 is handed out for 0, and 1 itself has none.
    EXPECT_EQ(FNT_GetScriptDialogFont(1), 0);
    EXPECT_NE(FNT_GetScriptDialogFont(0), 0);

    // With a last argument of 0 the source handle itself comes back and nothing is kept for the
    // later query.
    EXPECT_EQ(FNT_CreateEditFont(0, 0, VXHANDLE(source), 0), VXHANDLE(source));
    EXPECT_EQ(FNT_GetEditFont(0, 0), 0);
    // With a last argument of 1 a new font is made in the library's Unicode face and is then
    // returned by the query for the same pair.
    const VXHANDLE edit = FNT_CreateEditFont(1, 0, VXHANDLE(source), 1);
    ASSERT_NE(edit, 0);
    EXPECT_NE(edit, VXHANDLE(source));
    EXPECT_EQ(FNT_GetEditFont(1, 0), edit);
    ASSERT_TRUE(os::font::GetFontLogFont(os::font::HFONT(edit), &lf));
    std::string unicode(vx::fnt::Library().uiUnicodeFace);
    // The face name field is of fixed size with a terminator, so a longer name is compared only as
    // far as it fits.
    EXPECT_EQ(std::string(lf.faceName), unicode.substr(0, sizeof lf.faceName - 1));
    // A first argument of 2 is refused even though the source is valid.
    EXPECT_EQ(FNT_CreateEditFont(2, 0, VXHANDLE(source), 1), 0);

    EXPECT_NE(FNT_DestroyDialogFont(), 0);
    // One call deletes the dialog, script and edit fonts together, which brings the count back to
    // where it began.
    EXPECT_EQ(os::bitmap::ObjectCount(), baseline);
    EXPECT_EQ(FNT_GetEditFont(1, 1), 0);
    EXPECT_EQ(FNT_GetDialogFont(), 0);
    // The second call finds nothing left to delete and says so with 0.
    EXPECT_EQ(FNT_DestroyDialogFont(), 0);
    // The source still belongs to the test, as the library worked from it without taking it over.
    os::bitmap::DeleteObject(source);
}

} // namespace
