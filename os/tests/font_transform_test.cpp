// Text under a context's mapping: a font's height is logical, so map modes and world
// transforms scale and turn the glyphs like every other drawing, while extents stay
// logical; metafiles played larger carry their text along.
#include "font_support.h"
#include "metafile_support.h"

#include <cmath>

namespace {

using namespace fonttest;
using gditest::Canvas;

// The number of inked pixels with their half-open bounds. The count sets the tolerances and guards
// against blank pictures, and r - l and b - t are sizes in pixels once something is inked.
struct Ink {
    int count = 0;
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
};

Ink InkOf(const TextCanvas& c) {
    std::vector<uint8_t> rows = c.Bits();
    Ink k;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.Ink(rows, x, y)) {
                ++k.count;
                k.l = std::min(k.l, x), k.t = std::min(k.t, y), k.r = std::max(k.r, x + 1), k.b = std::max(k.b, y + 1);
            }
    return k;
}

// Counts the pixels inked in just one of the two canvases. It walks a's size and reads b at the
// same places, so both must have the same dimensions.
int Differ(const TextCanvas& a, const TextCanvas& b) {
    std::vector<uint8_t> x = a.Bits(), y = b.Bits();
    int n = 0;
    for (int j = 0; j < a.h; ++j)
        for (int i = 0; i < a.w; ++i) n += a.Ink(x, i, j) != b.Ink(y, i, j);
    return n;
}

// An array and not a pointer, so that sizeof kText - 1 is the length without the terminator, here
// 10.
const char kText[] = "Scaled Hxg";

class FontTransform : public gditest::GdiTest {};

TEST_F(FontTransform, MappedTextEqualsTheScaledFontAtPixelMapping) {
    struct Case {
        const char* name;
        int mode;
        int32_t height;   // logical
        // Window and viewport extents for the anisotropic cases; the fixed modes set their own
        // scale and leave these at zero.
        int32_t wx, wy, vx, vy;
    } cases[] = {
        {"anisotropic 2x", os::gdi::MM_ANISOTROPIC, -16, 1, 1, 2, 2},
        {"anisotropic wide", os::gdi::MM_ANISOTROPIC, -16, 2, 1, 3, 2},
        {"lometric", os::gdi::MM_LOMETRIC, -60, 0, 0, 0, 0},
        {"twips", os::gdi::MM_TWIPS, -300, 0, 0, 0, 0},
    };
    for (const Case& k : cases)
        for (int bits : {1, 32}) {
            SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(bits) + " bits");
            TextCanvas mapped(320, 120, bits, Record("Liberation Sans", k.height));
            os::gdi::SetMapMode(mapped.dc, k.mode);
            if (k.mode == os::gdi::MM_ANISOTROPIC) {
                os::gdi::SetWindowExtEx(mapped.dc, k.wx, k.wy, nullptr);
                os::gdi::SetViewportExtEx(mapped.dc, k.vx, k.vy, nullptr);
            }
            // The scale is measured through the mapping itself: 1000 units across in the wide
            // case, 2 to 3, land on 1500, so kx is 1.5. The absolute value is needed because y
            // runs upwards in the metric and twips modes.
            os::gdi::Point probe[3] = {{0, 0}, {1000, 0}, {0, 1000}};
            os::gdi::LPtoDP(mapped.dc, probe, 3);
            double kx = std::fabs(probe[1].x - probe[0].x) / 1000.0, ky = std::fabs(probe[2].y - probe[0].y) / 1000.0;
            os::gdi::Point at{20, 80};
            os::gdi::DPtoLP(mapped.dc, &at, 1);
            // The logical point is whole numbers, so it may not map back to exactly (20, 80). The
            // plain text is drawn where it really lands, or rounding would show up as a shifted
            // picture.
            os::gdi::Point dev = at;
            os::gdi::LPtoDP(mapped.dc, &dev, 1);
            ASSERT_TRUE(os::font::TextOutA(mapped.dc, at.x, at.y, kText, sizeof kText - 1));

            // The negative sign is kept through the scaling, so both heights measure the em: -16
            // at ky 2 becomes -32.
            TextCanvas plain(320, 120, bits, Record("Liberation Sans", static_cast<int32_t>(std::lround(k.height * ky))));
            if (kx != ky) {   // the same stretch as a width: the face's average widened
                os::font::TextMetricA tm;
                os::font::GetTextMetricsA(plain.dc, &tm);
                os::font::LogFontA lf = Record("Liberation Sans", static_cast<int32_t>(std::lround(k.height * ky)));
                // The average width is taken at the already scaled height, so only the ratio of
                // the two scales remains to be applied: 14 at 1.5 / 2 is 10.5, rounded to 11.
                lf.width = static_cast<int32_t>(std::lround(tm.aveCharWidth * kx / ky));
                os::font::HFONT wide = os::font::CreateFontIndirectA(&lf);
                // The new font goes in before the old one is deleted, since a font must not be
                // deleted while selected; the canvas's field then follows to the live handle.
                os::gdi::SelectObject(plain.dc, wide);
                os::gdi::DeleteObject(plain.font);
                plain.font = wide;
            }
            ASSERT_TRUE(os::font::TextOutA(plain.dc, dev.x, dev.y, kText, sizeof kText - 1));
            Ink want = InkOf(plain), got = InkOf(mapped);
            ASSERT_GT(want.count, 200);
            // Scaling and rounding may move edge pixels, so about one in 25 may differ, plus four:
            // 500 inked pixels allow 24.
            EXPECT_LE(Differ(mapped, plain), want.count / 25 + 4);
            EXPECT_NEAR(got.b - got.t, want.b - want.t, 1);
            EXPECT_NEAR(got.r - got.l, want.r - want.l, 3);

            // Extents and metrics stay in the context's logical units.
            os::gdi::Size logical{}, device{};
            os::font::GetTextExtentPoint32A(mapped.dc, kText, sizeof kText - 1, &logical);
            os::font::GetTextExtentPoint32A(plain.dc, kText, sizeof kText - 1, &device);
            // The logical extent is rounded before it is scaled up, so the slack grows with the
            // length of the text.
            EXPECT_NEAR(logical.cx * kx, device.cx, device.cx * 0.04 + 2);
            EXPECT_NEAR(logical.cy * ky, device.cy, 2);
        }
}

TEST_F(FontTransform, WorldTransformTurnsAndScalesLikeTheFontItself) {
    struct Case {
        double degrees, scale;
    } cases[] = {{30, 1}, {90, 1.5}, {0, 2}, {200, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.degrees) + " degrees, scale " + std::to_string(k.scale));
        const int cx = 160, cy = 130;
        TextCanvas turned(320, 260, 1, Record("Liberation Sans", -16));
        os::gdi::SetGraphicsMode(turned.dc, os::gdi::GM_ADVANCED);
        double a = k.degrees * M_PI / 180.0;
        os::gdi::XForm xf;
        xf.eM11 = static_cast<float>(std::cos(a) * k.scale);
        // Device y runs downwards, so a counterclockwise turn needs the minus sign here. At 90
        // degrees and scale 1.5 the logical point (10, 0) goes to (160, 130 - 15), straight up
        // from the origin.
        xf.eM12 = static_cast<float>(-std::sin(a) * k.scale);
        xf.eM21 = static_cast<float>(std::sin(a) * k.scale);
        xf.eM22 = static_cast<float>(std::cos(a) * k.scale);
        // The translation puts the logical origin at the pivot, so text drawn at (0, 0) turns
        // about the same point the plain font uses as its reference.
        xf.eDx = cx;
        xf.eDy = cy;
        ASSERT_TRUE(os::gdi::SetWorldTransform(turned.dc, &xf));
        ASSERT_TRUE(os::font::TextOutA(turned.dc, 0, 0, kText, sizeof kText - 1));

        os::font::LogFontA lf = Record("Liberation Sans", static_cast<int32_t>(std::lround(-16 * k.scale)));
        // Both angles are in tenths of a degree and are set alike, so the letters turn together
        // with the line they stand on.
        lf.escapement = lf.orientation = static_cast<int32_t>(std::lround(k.degrees * 10));
        TextCanvas plain(320, 260, 1, lf);
        ASSERT_TRUE(os::font::TextOutA(plain.dc, cx, cy, kText, sizeof kText - 1));
        Ink want = InkOf(plain);
        ASSERT_GT(want.count, 150);
        EXPECT_LE(Differ(turned, plain), want.count / 25 + 4);
    }
}

// A picture of one word, 100 x 40 pixels, recorded in either format.
std::vector<uint8_t> WordPicture(bool enhanced) {
    FixFolders();
    using namespace mftest;
    HDC mdc = enhanced ? [] {
        Rect frame = PixelFrame(100, 40);
        // The description is two names with a NUL between them and two at the end; the literal's
        // own terminator supplies the last one.
        return CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0word\0");
    }()
                       : CreateMetaFileA(nullptr);
    EXPECT_NE(mdc, 0u);
    os::font::LogFontA lf = Record("Liberation Sans", -16);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(mdc, f);
    SetBkMode(mdc, TRANSPARENT);
    SetTextColor(mdc, 0);
    os::font::TextOutA(mdc, 6, 8, "Hxgl", 4);
    // The earlier font is selected back so that the new one is free to be deleted.
    SelectObject(mdc, old);
    DeleteObject(f);
    std::vector<uint8_t> b;
    if (enhanced) {
        HENHMETAFILE mf = CloseEnhMetaFile(mdc);
        // The bytes are taken out while the handle is still valid; the caller can then play them
        // at several sizes.
        b = EmfBytes(mf);
        DeleteEnhMetaFile(mf);
    } else {
        HMETAFILE mf = CloseMetaFile(mdc);
        b = WmfBytes(mf);
        DeleteMetaFile(mf);
    }
    return b;
}

Ink PlayedAt(bool enhanced, const std::vector<uint8_t>& bits, int factor) {
    using namespace mftest;
    // Twenty spare pixels each way let text that grows too far show up in the bounds instead of
    // being cut at the edge.
    TextCanvas c(100 * factor + 20, 40 * factor + 20, 32, Record("Liberation Sans", -16));
    if (enhanced) {
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<uint32_t>(bits.size()), bits.data());
        // An enhanced metafile is fitted to a target rectangle. The older format takes none when
        // played, so the other branch stretches the context's mapping from 100 x 40 units to the
        // same number of pixels.
        Rect to{0, 0, 100 * factor, 40 * factor};
        // A null handle fails the expectation before anything is played.
        EXPECT_TRUE(mf && PlayEnhMetaFile(c.dc, mf, &to));
        DeleteEnhMetaFile(mf);
    } else {
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<uint32_t>(bits.size()), bits.data());
        SetMapMode(c.dc, MM_ANISOTROPIC);
        SetWindowExtEx(c.dc, 100, 40, nullptr);
        SetViewportExtEx(c.dc, 100 * factor, 40 * factor, nullptr);
        EXPECT_TRUE(mf && PlayMetaFile(c.dc, mf));
        DeleteMetaFile(mf);
    }
    return InkOf(c);
}

TEST_F(FontTransform, MetafileTextPlayedIntoTwiceTheFrameIsTwiceAsTall) {
    for (bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "EMF" : "WMF");
        std::vector<uint8_t> bits = WordPicture(enhanced);
        Ink one = PlayedAt(enhanced, bits, 1), two = PlayedAt(enhanced, bits, 2);
        // Besides demanding visible text, this makes sure the width and height divided by below
        // are not zero.
        ASSERT_GT(one.count, 30);
        double tall = double(two.b - two.t) / (one.b - one.t), wide = double(two.r - two.l) / (one.r - one.l);
        EXPECT_NEAR(tall, 2.0, 0.15);
        EXPECT_NEAR(wide, 2.0, 0.15);
        EXPECT_NEAR(two.t, 2 * one.t, 3);
        // Twice the size both ways covers four times the area; the wide margin allows for stems
        // that round to whole pixels.
        EXPECT_NEAR(double(two.count) / one.count, 4.0, 0.8);
    }
}

TEST_F(FontTransform, WindowsFormatFontHeightIsInThePagesUnits) {
    using namespace mftest;
    HDC mdc = CreateMetaFileA(nullptr);
    ASSERT_NE(mdc, 0u);
    SetGraphicsMode(mdc, GM_ADVANCED);
    XForm xf;
    // The scale is in force while recording, and the checks below expect it multiplied into the
    // stored numbers: position 4 becomes 12 and height -12 becomes -36.
    xf.eM11 = xf.eM22 = 3;
    SetWorldTransform(mdc, &xf);
    os::font::LogFontA lf = Record("Liberation Sans", -12);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(mdc, f);
    os::font::TextOutA(mdc, 4, 4, "Ab", 2);
    SelectObject(mdc, old);
    DeleteObject(f);
    HMETAFILE mf = CloseMetaFile(mdc);
    std::vector<uint8_t> b = WmfBytes(mf);
    DeleteMetaFile(mf);
    std::vector<int16_t> heights;   // ours, then the stock font selected back
    for (const RecordView& r : WmfRecords(b)) {
        // A record opens with a four-byte size and a two-byte function number, so its parameters
        // start at byte 6. The height is a signed word: -36 is stored as 65500 and needs the cast
        // to come back negative.
        if (r.type == 0x02FB) heights.push_back(static_cast<int16_t>(Le16(b, r.at + 6)));
        if (r.type == 0x0A32) {   // the text at the page's position, with page advances
            EXPECT_EQ(static_cast<int16_t>(Le16(b, r.at + 6)), 12);
            EXPECT_EQ(static_cast<int16_t>(Le16(b, r.at + 8)), 12);
        }
    }
    ASSERT_FALSE(heights.empty());
    // Only the first height belongs to the font made here, so later entries are not compared.
    EXPECT_EQ(heights[0], -36);
}

} // namespace
