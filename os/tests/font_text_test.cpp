// Text output: the ink of a string stays inside the extent and the reported ascent and
// descent, and every glyph is FreeType's own mono rendering at the same pen position;
// alignments, background modes, given advances, escapement and DrawText.
#include "font_support.h"

#include <cmath>

namespace {

using namespace fonttest;

// Bounds of ink as half-open ranges: r and b are one past the last inked pixel, so a single pixel
// at (3, 5) gives l 3, r 4, t 5, b 6 and r - l is a width. The starting values are an inside-out
// box that the first pixel replaces on all four sides at once, which is why Empty() can test the
// horizontal pair alone.
struct Box {
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    bool Empty() const { return r < l; }
};

// Reads the surface once and then scans every pixel through the canvas's own Ink test. A blank
// canvas returns the starting box, with r at -1, so callers that measure a width check Empty()
// first.
Box InkBox(const TextCanvas& c) {
    std::vector<uint8_t> rows = c.Bits();
    Box box;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.Ink(rows, x, y)) {
                box.l = std::min(box.l, x), box.t = std::min(box.t, y);
                box.r = std::max(box.r, x + 1), box.b = std::max(box.b, y + 1);
            }
    return box;
}

// FreeType's mono glyphs of text placed at pens x0 + sum of advances, on the baseline.
std::vector<uint8_t> Expected(const std::string& path, int ppem, const std::string& text, int x0, int baseline,
                              const std::vector<int32_t>& adv, int w, int h) {
    // The face is opened afresh at the same pixel size as the canvas's font; a height of -24 there
    // must go with ppem 24 here, or no glyph can match.
    FtFace ft(path, ppem);
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 0);
    int pen = x0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast keeps a byte above 127 from turning negative and becoming a huge character
        // code.
        FT_UInt g = FT_Get_Char_Index(ft.face, static_cast<unsigned char>(text[i]));
        // The mono target makes FreeType hint for black and white, and the render mode two lines
        // down must agree with it. The glyph slot is reused by the next load, so the bitmap has to
        // be copied out within this pass.
        EXPECT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_TARGET_MONO), 0);
        EXPECT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& bm = ft.face->glyph->bitmap;
        // Mono rows are packed eight pixels to a byte, leftmost in the highest bit, and start
        // pitch bytes apart. Pixel x = 10 is in byte 1, shifted down by 5.
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned x = 0; x < bm.width; ++x)
                if ((bm.buffer[r * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1) {
                    int px = pen + ft.face->glyph->bitmap_left + static_cast<int>(x);
                    // bitmap_top counts upwards from the baseline while image rows count
                    // downwards, hence the subtraction: baseline 50 and top 17 put the glyph's
                    // first row at y 33.
                    int py = baseline - ft.face->glyph->bitmap_top + static_cast<int>(r);
                    // Pixels off the image are dropped, as a surface would drop them. Setting to 1
                    // rather than adding lets neighbouring glyphs overlap without harm.
                    if (px >= 0 && px < w && py >= 0 && py < h) img[static_cast<size_t>(py) * w + px] = 1;
                }
        // The pen moves by the caller's advance and not by FreeType's, so adv needs an entry for
        // each byte of text and a wrong glyph shape is not mixed up with a different width.
        pen += adv[i];
    }
    return img;
}

TEST(FontText, GlyphsAreFreeTypesMonoRenderingInsideTheExtent) {
    const std::string text = "Hag@Wy";
    for (int bits : {1, 32})
        for (uint32_t align : {os::font::TA_BASELINE | os::font::TA_LEFT, os::font::TA_BASELINE | os::font::TA_RIGHT})
            for (int bk : {os::gdi::TRANSPARENT, os::gdi::OPAQUE}) {
                SCOPED_TRACE(std::to_string(bits) + " bits, align " + std::to_string(align) + ", bk " + std::to_string(bk));
                TextCanvas c(240, 80, bits, Record("Liberation Sans", -24));
                os::gdi::SetBkMode(c.dc, bk);
                // On 32 bits the background is red so that a painted band differs from both the
                // black ink and the untouched surface. On one bit only the ink is compared, and
                // white keeps the band from counting as ink.
                os::gdi::SetBkColor(c.dc, bits == 1 ? 0xFFFFFF : 0x0000FF);
                os::font::SetTextAlign(c.dc, align);
                os::font::TextMetricA tm;
                ASSERT_TRUE(os::font::GetTextMetricsA(c.dc, &tm));
                os::gdi::Size sz;
                ASSERT_TRUE(os::font::GetTextExtentPoint32A(c.dc, text.data(), 6, &sz));
                std::vector<int32_t> adv(text.size());
                // A range whose first and last character are the same yields one width, so the
                // pens can be rebuilt glyph by glyph.
                for (size_t i = 0; i < text.size(); ++i)
                    os::font::GetCharWidth32A(c.dc, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i]), &adv[i]);
                const int refX = 120, baseline = 50;
                ASSERT_TRUE(os::font::TextOutA(c.dc, refX, baseline, text.data(), 6));
                // With right alignment the reference point is the end of the string, so the first
                // pen lies a whole extent before it: an extent of 80 starts the run at 120 - 80 =
                // 40.
                int x0 = align & os::font::TA_RIGHT ? refX - sz.cx : refX;
                std::string path;
                os::font::GetFontFile(c.font, &path, nullptr, nullptr);
                std::vector<uint8_t> want = Expected(path, 24, text, x0, baseline, adv, c.w, c.h);
                std::vector<uint8_t> rows = c.Bits();
                int wrong = 0, background = 0;
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x) {
                        // The cell the text may touch: the extent across, and from ascent rows
                        // above the baseline to descent rows below it, with right and bottom edges
                        // excluded.
                        bool inside = x >= x0 && x < x0 + sz.cx && y >= baseline - tm.ascent && y < baseline + tm.descent;
                        const uint8_t* row = rows.data() + static_cast<size_t>(y) * c.RowBytes();
                        // On one bit a set bit is white, so ink is a clear one. On 32 bits the
                        // three colour bytes must all be zero; the fourth is left out because it
                        // carries no colour.
                        bool ink = bits == 1 ? !((row[x >> 3] >> (7 - (x & 7))) & 1)
                                             : (row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16)) == 0;
                        // One count serves two failures, a pixel that differs from FreeType's and
                        // ink outside the cell. A pixel may count twice, which does not matter
                        // when the only accepted total is zero.
                        if (ink != (want[static_cast<size_t>(y) * c.w + x] != 0)) ++wrong;
                        if (ink && !inside) ++wrong;
                        if (bits == 32 && !ink) {
                            uint32_t px = row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16);
                            bool red = px == 0xFF0000;   // 0x0000FF as BGR bytes
                            // The check works both ways: in opaque mode each pixel of the cell
                            // without ink must be red, and in transparent mode, or outside the
                            // cell, none may be.
                            if (red != (inside && bk == os::gdi::OPAQUE)) ++background;
                        }
                    }
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(background, 0);
            }
}

TEST(FontText, GlyphsDrawnOneByOneKeepEveryClip) {
    // Text drawn a glyph at a time (as the font library draws it) on a 32-bit surface equals
    // FreeType's glyphs inside the clip: none, one rectangle around the text or through it, and
    // two rectangles.
    const std::string text = "Hag@Wy";
    const struct {
        const char* name;
        std::vector<os::gdi::Rect> rects;   // none: no clip
    } clips[] = {
        {"no clip", {}},
        {"rectangle around", {{10, 5, 230, 75}}},
        {"rectangle through", {{40, 30, 130, 75}}},
        {"two rectangles", {{0, 0, 70, 80}, {100, 40, 240, 80}}},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        TextCanvas c(240, 80, 32, Record("Liberation Sans", -24));
        // With no rectangles the clip is left unset; selecting the empty region built below would
        // hide all the text instead.
        if (!clip.rects.empty()) {
            // Starts empty so that the rectangles can be joined to it one after another.
            os::gdi::HRGN region = os::gdi::CreateRectRgn(0, 0, 0, 0);
            for (const os::gdi::Rect& r : clip.rects) {
                os::gdi::HRGN part = os::gdi::CreateRectRgn(r.left, r.top, r.right, r.bottom);
                os::gdi::CombineRgn(region, region, part, os::gdi::RGN_OR);
                os::gdi::DeleteObject(part);
            }
            os::gdi::SelectClipRgn(c.dc, region);
            // The handle goes before any text is drawn, so the comparison also depends on the
            // context keeping its clip without it.
            os::gdi::DeleteObject(region);
        }
        std::vector<int32_t> adv(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            os::font::GetCharWidth32A(c.dc, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i]), &adv[i]);
        const int x0 = 20, baseline = 50;
        int pen = x0;
        for (size_t i = 0; i < text.size(); ++i) {
            // Each call draws one byte at a pen worked out here. No alignment is set, yet Expected
            // takes y 50 as the baseline, so the test leans on the alignment the canvas starts
            // with.
            ASSERT_TRUE(os::font::TextOutA(c.dc, pen, baseline, text.data() + i, 1));
            pen += adv[i];
        }
        std::string path;
        os::font::GetFontFile(c.font, &path, nullptr, nullptr);
        const std::vector<uint8_t> want = Expected(path, 24, text, x0, baseline, adv, c.w, c.h);
        const std::vector<uint8_t> rows = c.Bits();
        int wrong = 0, inked = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // A pixel may show if there is no clip or if it lies in at least one rectangle,
                // edges half-open. With two rectangles x = 80 falls in the gap between 70 and 100,
                // so FreeType's ink there must be missing.
                bool shown = clip.rects.empty();
                for (const os::gdi::Rect& r : clip.rects)
                    shown = shown || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                const bool ink = c.Ink(rows, x, y);
                inked += ink;
                if (ink != (shown && want[static_cast<size_t>(y) * c.w + x] != 0)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        // Keeps two blank images from counting as a match.
        EXPECT_GT(inked, 50);
    }
}

TEST(FontText, ExtTextOutPlacesGlyphsAtTheGivenAdvancesAndClips) {
    TextCanvas c(200, 60, 1, Record("Arial", -20));
    std::vector<int32_t> dx = {30, 30, 30};
    ASSERT_TRUE(os::font::ExtTextOutA(c.dc, 10, 40, 0, nullptr, "III", 3, dx.data()));
    std::vector<uint8_t> rows = c.Bits();
    // Each stem starts 30 pixels after the one before.
    std::vector<int> starts;
    // Row 35 crosses the letters five rows above the baseline. A stem starts where a pixel is
    // inked and its left neighbour is not; column 0 is compared with itself and so never counts as
    // a start.
    for (int x = 0; x < c.w; ++x)
        if (c.Ink(rows, x, 35) && !c.Ink(rows, x - 1 < 0 ? 0 : x - 1, 35)) starts.push_back(x);
    // Has to stop the test on a wrong count, because the next lines index three entries.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], 30);
    EXPECT_EQ(starts[2] - starts[1], 30);

    // Opaque and clipped: the rectangle is filled with the background, ink stays inside it.
    TextCanvas d(200, 60, 32, Record("Arial", -40));
    os::gdi::SetBkColor(d.dc, 0x00FF00);
    os::gdi::Rect r{20, 10, 60, 50};
    // The run begins at x 0, left of the rectangle, so clipping has work to do. The box below must
    // equal r exactly: the green fill counts as ink and reaches all four edges, and no glyph
    // passes them.
    ASSERT_TRUE(os::font::ExtTextOutA(d.dc, 0, 45, os::font::ETO_OPAQUE | os::font::ETO_CLIPPED, &r, "WWWW", 4, nullptr));
    Box box = InkBox(d);
    EXPECT_EQ(box.l, 20);
    EXPECT_EQ(box.t, 10);
    EXPECT_EQ(box.r, 60);
    EXPECT_EQ(box.b, 50);
    // The context's clip holds too.
    TextCanvas e(200, 60, 1, Record("Arial", -40));
    os::gdi::IntersectClipRect(e.dc, 0, 0, 30, 60);
    os::font::TextOutA(e.dc, 5, 45, "WWWW", 4);
    EXPECT_LE(InkBox(e).r, 30);
    // R2_NOT inverts under the glyphs: drawn twice, nothing is left.
    TextCanvas g(100, 60, 1, Record("Arial", -30));
    os::gdi::SetROP2(g.dc, os::gdi::R2_NOT);
    os::font::TextOutA(g.dc, 5, 40, "Ok", 2);
    // Without this check, text that never drew at all would pass the emptiness test after the
    // second call.
    EXPECT_FALSE(InkBox(g).Empty());
    os::font::TextOutA(g.dc, 5, 40, "Ok", 2);
    EXPECT_TRUE(InkBox(g).Empty());
}

TEST(FontText, EscapementTurnsTheStringAQuarter) {
    TextCanvas flat(300, 300, 1, Record("Arial", -30));
    os::font::TextOutA(flat.dc, 100, 150, "Hello", 5);
    Box a = InkBox(flat);
    os::font::LogFontA lf = Record("Arial", -30);
    // Escapement is in tenths of a degree, counterclockwise, so 900 is a quarter turn.
    lf.escapement = 900;
    TextCanvas up(300, 300, 1, lf);
    os::font::TextOutA(up.dc, 150, 200, "Hello", 5);
    Box b = InkBox(up);
    ASSERT_FALSE(a.Empty());
    ASSERT_FALSE(b.Empty());
    // The run goes up from the reference point, the tops of the letters to the left.
    EXPECT_NEAR(b.b - b.t, a.r - a.l, 2);
    EXPECT_NEAR(b.r - b.l, a.b - a.t, 2);
    EXPECT_LE(b.b, 200 + 2);
    EXPECT_LE(b.r, 150 + 1 + 8);   // only what hangs below the baseline lies right of it
    EXPECT_LT(b.l, 150 - 15);
}

TEST(FontText, TurnedTextStretchedPastEveryLengthDrawsNothing) {
    // Advances under a world transform near the largest double: the run's width is infinite,
    // centring puts its origin at infinity, and its background band lies past every device.
    os::font::LogFontA lf = Record("Arial", -30);
    lf.escapement = 450;
    TextCanvas c(64, 64, 32, lf);
    // World transforms are accepted only in the advanced mode, so this comes before
    // SetWorldTransform.
    os::gdi::SetGraphicsMode(c.dc, os::gdi::GM_ADVANCED);
    const os::gdi::XForm big{1e30f, 0, 0, 1e30f, 0, 0};
    ASSERT_TRUE(os::gdi::SetWorldTransform(c.dc, &big));
    // One set and nine multiplications make ten factors of 1e30, a scale of 1e300, which a double
    // still holds. An advance of 1000000000 times that is 1e309 and overflows to infinity, while
    // the two advances together still fit 32 bits.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(os::gdi::ModifyWorldTransform(c.dc, &big, os::gdi::MWT_LEFTMULTIPLY));
    os::gdi::SetBkMode(c.dc, os::gdi::OPAQUE);
    os::font::SetTextAlign(c.dc, os::font::TA_CENTER | os::font::TA_BASELINE);
    const int32_t dx[] = {1000000000, 1000000000};
    // The call has to report success even though nothing can land on the surface.
    EXPECT_TRUE(os::font::ExtTextOutA(c.dc, 0, 0, 0, nullptr, "AB", 2, dx));
    EXPECT_TRUE(InkBox(c).Empty());
}

TEST(FontText, DrawTextAlignsLinesAndShowsPrefixes) {
    TextCanvas c(200, 100, 1, Record("Arial", -16));
    os::font::TextMetricA tm;
    os::font::GetTextMetricsA(c.dc, &tm);
    os::gdi::Rect r{0, 0, 200, 100};
    // Measuring writes its result into the rectangle, so each call gets a fresh copy and r stays
    // whole for the drawing further down.
    os::gdi::Rect calc = r;
    EXPECT_EQ(os::font::DrawTextA(c.dc, "one\ntwo", -1, &calc, os::font::DT_CALCRECT), 2 * tm.height);
    EXPECT_EQ(calc.bottom, 2 * tm.height);
    EXPECT_TRUE(InkBox(c).Empty());   // measuring draws nothing
    os::gdi::Size sz;
    // The extent function takes the ampersand as an ordinary character, which makes it the
    // yardstick for the doubled one.
    os::font::GetTextExtentPoint32A(c.dc, "A&B", 3, &sz);
    os::gdi::Size plain;
    os::font::GetTextExtentPoint32A(c.dc, "AB", 2, &plain);
    calc = r;
    os::font::DrawTextA(c.dc, "A&&B", -1, &calc, os::font::DT_CALCRECT | os::font::DT_SINGLELINE);
    EXPECT_EQ(calc.right, sz.cx);   // a doubled ampersand shows as itself
    calc = r;
    os::font::DrawTextA(c.dc, "A&B", -1, &calc, os::font::DT_CALCRECT | os::font::DT_SINGLELINE);
    EXPECT_EQ(calc.right, plain.cx);   // a single one marks the next letter
    // Vertical centring works only together with the single-line flag.
    int h = os::font::DrawTextA(c.dc, "Mid", -1, &r,
                                os::font::DT_SINGLELINE | os::font::DT_VCENTER | os::font::DT_CENTER);
    EXPECT_GT(h, 0);
    Box box = InkBox(c);
    ASSERT_FALSE(box.Empty());
    EXPECT_NEAR((box.l + box.r) / 2, 100, 3);
    // A line of tm.height rows centred in 100 begins at half of what is left over: a height of 18
    // gives rows 41 to 59, and the ink must stay within them.
    EXPECT_GE(box.t, (100 - tm.height) / 2);
    EXPECT_LE(box.b, (100 - tm.height) / 2 + tm.height);
    // Word breaks keep every line inside the rectangle.
    TextCanvas w(60, 200, 1, Record("Arial", -12));
    os::gdi::Rect narrow{0, 0, 60, 200};
    os::font::DrawTextA(w.dc, "several short words wrap here", -1, &narrow, os::font::DT_WORDBREAK);
    Box wb = InkBox(w);
    EXPECT_LE(wb.r, 60);
    EXPECT_GT(wb.b, 30);   // more than two lines
}

TEST(FontText, SymbolBytesAndSmoothedGlyphs) {
    // A symbol font's bytes name its own glyphs: 'a' is alpha.
    TextCanvas s(80, 60, 1, Record("Symbol", -40, 400, false, 2));
    std::string path;
    ASSERT_TRUE(os::font::GetFontFile(s.font, &path, nullptr, nullptr));
    FtFace ft(path, 40);
    FT_UInt alpha = FT_Get_Char_Index(ft.face, 'a');
    // Starts as an empty string, so a failed name lookup ends in a plain mismatch.
    char name[32] = "";
    FT_Get_Glyph_Name(ft.face, alpha, name, sizeof name);
    EXPECT_STREQ(name, "alpha");
    int32_t w = 0;
    ASSERT_TRUE(os::font::GetCharWidth32A(s.dc, 'a', 'a', &w));
    FT_Load_Glyph(ft.face, alpha, FT_LOAD_NO_HINTING);
    // linearHoriAdvance is the unhinted advance in 16.16 fixed point. Dividing by 65536 gives
    // pixels and adding 0.5 before floor rounds to the nearest: 25.6 becomes 26.
    EXPECT_EQ(w, static_cast<int32_t>(std::floor(ft.face->glyph->linearHoriAdvance / 65536.0 + 0.5)));

    // Smoothing asks for grey edges on a colour surface, and stays black and white on one bit.
    os::font::LogFontA lf = Record("Arial", -30);
    lf.quality = os::font::ANTIALIASED_QUALITY;
    for (int bits : {32, 1}) {
        TextCanvas c(100, 50, bits, lf);
        os::font::TextOutA(c.dc, 5, 40, "Ro", 2);
        std::vector<uint8_t> rows = c.Bits();
        int grey = 0, black = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (bits == 1) {
                    black += c.Ink(rows, x, y);
                    // One-bit rows hold eight pixels to a byte, so the four-bytes-a-pixel reading
                    // below would run past the row.
                    continue;
                }
                const uint8_t* p = rows.data() + static_cast<size_t>(y) * c.RowBytes() + 4 * x;
                // All-zero colour is full ink. Of the rest, a first byte of 0xFF is taken as the
                // white surface and anything else as a smoothed edge.
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++black;
                else if (p[0] != 0xFF) ++grey;
            }
        EXPECT_GT(black, 20) << bits;
        if (bits == 32) {
            EXPECT_GT(grey, 20);
        }
    }
}

} // namespace
