// Native outlines: the points of FreeType's outline in 16.16, on-curve points as line ends
// and spline ends, controls between them; record lengths summing to the size answered; a
// short buffer fails unwritten; cubic faces come out as quadratic splines.
#include "font_support.h"

#include FT_OUTLINE_H

namespace {

using namespace fonttest;

// Bytes are put together low first, with no alignment needed. The top byte is widened before its
// shift, since as a promoted int a value of 0x80 or more would reach the sign bit. The bytes 00 00
// FF FF give 0xFFFF0000, which cast to int32_t is -65536, or -1.0 in 16.16.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct P {
    int32_t x, y;
    bool on;
    bool operator==(const P& o) const { return x == o.x && y == o.y && on == o.on; }
};

// Our buffer as contours of points: the start, then every record's points.
std::vector<std::vector<P>> Parse(const std::vector<uint8_t>& buf, std::vector<uint16_t>* kinds) {
    // A contour is a header (its length with the header at 0, its kind at 4, the start point at 8
    // and 12) and then curve records, each a 16-bit kind, a 16-bit point count and the points.
    // kinds collects the record kinds across the contours.
    std::vector<std::vector<P>> out;
    size_t at = 0;
    while (at + os::font::kOutlineContourHeaderBytes <= buf.size()) {
        uint32_t len = U32(&buf[at]);
        EXPECT_EQ(U32(&buf[at + 4]), os::font::kOutlineContourKind);
        EXPECT_GE(len, os::font::kOutlineContourHeaderBytes);
        // The checks above only record a failure, so the walk has to stop here: a length of 0
        // would leave the position where it is and loop forever, and one too long would read past
        // the buffer.
        if (len < os::font::kOutlineContourHeaderBytes || at + len > buf.size()) {
            ADD_FAILURE() << "contour overruns";
            return out;
        }
        std::vector<P> c{{static_cast<int32_t>(U32(&buf[at + 8])), static_cast<int32_t>(U32(&buf[at + 12])), true}};
        size_t p = at + os::font::kOutlineContourHeaderBytes;
        while (p < at + len) {
            uint16_t kind = U16(&buf[p]), n = U16(&buf[p + 2]);
            kinds->push_back(kind);
            p += os::font::kOutlineCurveHeaderBytes;
            for (uint16_t i = 0; i < n; ++i, p += os::font::kOutlinePointBytes) {
                // In a spline record only the last point is on the curve. With three points the
                // first two are controls, and the end implied midway between them isn't stored.
                bool on = kind == os::font::kOutlineCurveLine || i + 1 == n;
                c.push_back({static_cast<int32_t>(U32(&buf[p])), static_cast<int32_t>(U32(&buf[p + 4])), on});
            }
        }
        EXPECT_EQ(p, at + len);
        out.push_back(c);
        at += len;
    }
    EXPECT_EQ(at, buf.size());
    return out;
}

// Both faces hold quadratic curves, so FreeType's points and ours can be compared one for one,
// contour by contour, once the two agree on where a contour starts.
TEST(FontOutline, NativeOutlinesHaveFreeTypesPoints) {
    FixFolders();
    for (const char* face : {"Liberation Sans", "DejaVu Sans"})
        for (char ch : {'A', 'O', 'g', '@'}) {
            SCOPED_TRACE(std::string(face) + " " + ch);
            TextCanvas c(4, 4, 1, Record(face, -100));
            os::font::Mat2 identity;
            os::font::GlyphMetrics gm;
            uint32_t need = os::font::GetGlyphOutlineA(c.dc, static_cast<uint8_t>(ch), os::font::GGO_NATIVE, &gm, 0,
                                                       nullptr, &identity);
            ASSERT_NE(need, os::font::GDI_ERROR);
            ASSERT_GT(need, 0u);
            // The extra 64 bytes are there to show a write past the end; they are cut off again
            // before Parse, which expects the contours to fill the buffer exactly.
            std::vector<uint8_t> buf(need + 64, 0xAB);
            // Too short: failure, and not one byte written.
            EXPECT_EQ(os::font::GetGlyphOutlineA(c.dc, static_cast<uint8_t>(ch), os::font::GGO_NATIVE, &gm, need - 1,
                                                 buf.data(), &identity),
                      os::font::GDI_ERROR);
            EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0xAB; }));
            ASSERT_EQ(os::font::GetGlyphOutlineA(c.dc, static_cast<uint8_t>(ch), os::font::GGO_NATIVE, &gm, need,
                                                 buf.data(), &identity),
                      need);
            EXPECT_EQ(buf[need], 0xAB);
            buf.resize(need);
            std::vector<uint16_t> kinds;
            std::vector<std::vector<P>> ours = Parse(buf, &kinds);

            std::string path;
            os::font::GetFontFile(c.font, &path, nullptr, nullptr);
            FtFace ft(path, 100);
            ASSERT_EQ(FT_Load_Char(ft.face, static_cast<uint8_t>(ch), FT_LOAD_NO_BITMAP), 0);
            const FT_Outline& o = ft.face->glyph->outline;
            ASSERT_EQ(static_cast<int>(ours.size()), o.n_contours);
            int first = 0;
            for (int k = 0; k < o.n_contours; ++k) {
                // Multiplying by 1024 takes FreeType's 26.6 units to 16.16: one pixel is 64 there
                // and 65536 here. contours[k] is the index of the contour's last point, hence the
                // inclusive bound.
                std::vector<P> theirs;
                for (int i = first; i <= o.contours[k]; ++i)
                    theirs.push_back({static_cast<int32_t>(o.points[i].x * 1024), static_cast<int32_t>(o.points[i].y * 1024),
                                      FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON});
                first = o.contours[k] + 1;
                std::vector<P> mine = ours[static_cast<size_t>(k)];
                // FreeType's contours close by themselves and don't repeat the first point.
                if (mine.size() > 1 && mine.back() == mine.front()) mine.pop_back();   // a spline closing the contour
                // With controls at both ends our start is a midpoint that FreeType doesn't list,
                // so it is dropped. With only the first a control, we start at FreeType's last
                // point, so its order c, a, b is turned to b, c, a.
                if (!theirs.front().on && !theirs.back().on) {
                    mine.erase(mine.begin());   // the implied midpoint we start from
                } else if (!theirs.front().on) {
                    std::rotate(theirs.begin(), theirs.end() - 1, theirs.end());
                }
                EXPECT_EQ(mine, theirs) << "contour " << k;
            }
            for (uint16_t kind : kinds)
                EXPECT_TRUE(kind == os::font::kOutlineCurveLine || kind == os::font::kOutlineCurveQSpline);
            // The metrics agree with the outline's box.
            FT_BBox box;
            FT_Outline_Get_CBox(&o, &box);
            // The box is widened to whole pixels, down for the left and up for the top: an xMin of
            // -70 becomes -128, or -2 pixels, and a yMax of 70 becomes 128, or 2. Masking first
            // matters, as plain division would take -70 to -1.
            EXPECT_EQ(gm.glyphOrigin.x, static_cast<int32_t>((box.xMin & ~63) / 64));
            EXPECT_EQ(gm.glyphOrigin.y, static_cast<int32_t>(((box.yMax + 63) & ~63) / 64));
        }
}

// An outline asked for again (kept by the font) answers as its first asking did, a turned one
// between them is turned, and another size of the face is its own.
TEST(FontOutline, OutlinesAskedAgainAnswerAsTheFirstTime) {
    FixFolders();
    // The size answered by the first call sets the buffer's length, and the second call must
    // return the same number.
    auto ask = [](os::gdi::HDC dc, const os::font::Mat2& m, os::font::GlyphMetrics* gm) {
        std::vector<uint8_t> buf(os::font::GetGlyphOutlineA(dc, 'g', os::font::GGO_NATIVE, gm, 0, nullptr, &m));
        EXPECT_EQ(os::font::GetGlyphOutlineA(dc, 'g', os::font::GGO_NATIVE, gm, uint32_t(buf.size()), buf.data(), &m),
                  buf.size());
        return buf;
    };
    TextCanvas c(4, 4, 1, Record("DejaVu Sans", -100));
    TextCanvas big(4, 4, 1, Record("DejaVu Sans", -140));
    os::font::Mat2 identity, turn;
    // A quarter turn: only the whole parts need setting, as its terms are 0, 1 and -1.
    turn.eM11.value = 0, turn.eM12.value = -1, turn.eM21.value = 1, turn.eM22.value = 0;
    os::font::GlyphMetrics first, turned, again, larger;
    const std::vector<uint8_t> a = ask(c.dc, identity, &first);
    ASSERT_FALSE(a.empty());
    const std::vector<uint8_t> t = ask(c.dc, turn, &turned);
    const std::vector<uint8_t> b = ask(c.dc, identity, &again);
    const std::vector<uint8_t> l = ask(big.dc, identity, &larger);
    EXPECT_EQ(b, a);
    EXPECT_EQ(std::memcmp(&again, &first, sizeof first), 0);
    EXPECT_NE(t, a);
    EXPECT_NE(turned.blackBoxX, first.blackBoxX) << "a tall glyph turned is wide";
    EXPECT_NE(l, a);
    EXPECT_GT(larger.blackBoxY, first.blackBoxY);
}

TEST(FontOutline, CubicFacesBecomeQuadraticSplinesAndEmptyGlyphsAreEmpty) {
    TextCanvas c(4, 4, 1, Record("Nimbus Roman", -200));
    os::font::Mat2 identity;
    os::font::GlyphMetrics gm;
    uint32_t need = os::font::GetGlyphOutlineA(c.dc, 'S', os::font::GGO_NATIVE, &gm, 0, nullptr, &identity);
    ASSERT_NE(need, os::font::GDI_ERROR);
    std::vector<uint8_t> buf(need);
    ASSERT_EQ(os::font::GetGlyphOutlineA(c.dc, 'S', os::font::GGO_NATIVE, &gm, need, buf.data(), &identity), need);
    std::vector<uint16_t> kinds;
    std::vector<std::vector<P>> ours = Parse(buf, &kinds);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_TRUE(std::count(kinds.begin(), kinds.end(), os::font::kOutlineCurveQSpline) > 0);
    // The spline ends lie on FreeType's cubic outline: each of its on-curve points is one.
    std::string path;
    os::font::GetFontFile(c.font, &path, nullptr, nullptr);
    FtFace ft(path, 200);
    ASSERT_EQ(FT_Load_Char(ft.face, 'S', FT_LOAD_NO_BITMAP), 0);
    const FT_Outline& o = ft.face->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
        if (FT_CURVE_TAG(o.tags[i]) != FT_CURVE_TAG_ON) continue;
        // Equality includes the on flag, so the point must be an end of a line or spline, not a
        // control. The reverse isn't asked, as splitting a cubic adds ends of its own.
        P on{static_cast<int32_t>(o.points[i].x * 1024), static_cast<int32_t>(o.points[i].y * 1024), true};
        EXPECT_NE(std::find(ours[0].begin(), ours[0].end(), on), ours[0].end()) << i;
    }
    // A space has no contours: size 0, a one-pixel box and its advance.
    EXPECT_EQ(os::font::GetGlyphOutlineA(c.dc, ' ', os::font::GGO_NATIVE, &gm, 0, nullptr, &identity), 0u);
    EXPECT_EQ(gm.blackBoxX, 1u);
    EXPECT_GT(gm.cellIncX, 0);
    // Bitmaps: rows padded to four bytes; no matrix is a failure.
    uint32_t bits = os::font::GetGlyphOutlineA(c.dc, 'S', os::font::GGO_BITMAP, &gm, 0, nullptr, &identity);
    // Rows take whole 32-bit words at one bit a pixel: a box 33 wide needs 2 words, so 8 bytes a
    // row.
    EXPECT_EQ(bits, ((gm.blackBoxX + 31) / 32) * 4 * gm.blackBoxY);
    EXPECT_EQ(os::font::GetGlyphOutlineA(c.dc, 'S', os::font::GGO_NATIVE, &gm, 0, nullptr, nullptr), os::font::GDI_ERROR);
}

} // namespace
