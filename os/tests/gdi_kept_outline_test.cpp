// Polygons drawn again at other places paint kept pixels: whatever the depth, operation, pen,
// brush and clip, the pixels are those of a fresh scan of every polygon, and what is kept stays
// within its bound.
#include "gdi_support.h"

#include <array>

using namespace gditest;

namespace {

// 8 MiB, or 8388608 bytes. Both tests set the limit back to this, because it is shared state that
// outlives a test.
constexpr size_t kDefaultKept = size_t(8) << 20;

// Glyph-like outlines: an outer ring of 3 to 9 points, now and then a hole inside it and a dot
// beside or above it.
struct Glyph {
    // Each inner list is one closed outline, with coordinates relative to the glyph's own origin.
    std::vector<std::vector<Point>> outlines;
};

Glyph MakeGlyph(std::mt19937& rng) {
    Glyph g;
    // Widths run from 3 to 12 and heights from 3 to 14.
    const int w = 3 + int(rng() % 10), h = 3 + int(rng() % 12);
    std::vector<Point> outer;
    const int n = 3 + int(rng() % 7);
    // Points may repeat and edges may cross, which makes the fill mode matter. Braces evaluate x
    // before y, so a seed gives the same glyph with any compiler.
    for (int i = 0; i < n; ++i) outer.push_back({int(rng() % unsigned(w + 1)), int(rng() % unsigned(h + 1))});
    g.outlines.push_back(outer);
    if (rng() % 2) g.outlines.push_back({{1, 1}, {1, h - 1}, {w - 1, h / 2}});
    if (rng() % 3 == 0) {
        // The dot's top is 3 to 5 rows above the origin and it is 2 high, so it ends above row 0;
        // x may carry it past the glyph's right side.
        const int x = int(rng() % unsigned(w + 3)), y = -3 - int(rng() % 3);
        g.outlines.push_back({{x, y}, {x + 2, y}, {x + 2, y + 2}, {x, y + 2}});
    }
    return g;
}

// A line of glyphs from x, y: advances small enough for neighbours to meet, and now and then
// a last outline laid over the first glyph (as an accent drawn after its word).
struct Line {
    // Holds the outlines end to end; counts gives the number of points of each in the same order,
    // as PolyPolygon wants them, so its sum must equal the size of points.
    std::vector<Point> points;
    std::vector<int> counts;
};

Line MakeLine(const std::vector<Glyph>& font, const std::vector<int>& text, int advance, bool accent) {
    Line l;
    int x = 0;
    for (int c : text) {
        for (const auto& o : font[size_t(c)].outlines) {
            for (Point p : o) l.points.push_back({p.x + x, p.y});
            l.counts.push_back(int(o.size()));
        }
        x += advance;
    }
    if (accent) {
        // Begins at the line's start although it comes last, so the outlines no longer run from
        // left to right.
        for (Point p : std::vector<Point>{{1, 2}, {5, 0}, {4, 6}}) l.points.push_back(p);
        l.counts.push_back(3);
    }
    return l;
}

void DrawAt(HDC dc, const Line& l, int x, int y, int far) {
    // Moves a copy, so the line keeps its shape and only the place differs between calls.
    std::vector<Point> p = l.points;
    // far cancels against the window origin the caller sets: with 1 << 21, x = 10 becomes 2097162
    // in logical units and column 10 again on the surface. The caller must set that origin first.
    for (Point& q : p) q = {q.x + x + far, q.y + y + far};
    ASSERT_TRUE(PolyPolygon(dc, p.data(), l.counts.data(), int(l.counts.size())));
}

// A clip of 0 means none was made. The stock pen and brush can stand here too, so the clean-up
// asks for the kind before it deletes.
struct Objects {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HRGN clip = 0;
};

} // namespace

TEST_F(GdiTest, KeptOutlinesPaintWhatAFreshScanPaints) {
    std::mt19937 rng(173);
    std::vector<Glyph> font;
    for (int i = 0; i < 6; ++i) font.push_back(MakeGlyph(rng));
    std::vector<Line> lines;
    for (int i = 0; i < 5; ++i) {
        std::vector<int> text(size_t(1 + rng() % 5));
        for (int& c : text) c = int(rng() % font.size());
        lines.push_back(MakeLine(font, text, 4 + int(rng() % 9), i == 3));
    }
    // Places on and partly off the surface, some far out through the window origin.
    std::vector<std::array<int, 3>> places;
    // Places range over x -14 to 65 and y -12 to 51 on a 64 x 48 surface. Each fourth is far out;
    // as lines are taken in turn by five, each line gets a far place.
    for (int i = 0; i < 24; ++i) places.push_back({int(rng() % 80) - 14, int(rng() % 64) - 12, i % 4 == 3 ? 1 << 21 : 0});
    for (int i = 0; i < 16; ++i) places.push_back({48 + i, 30 + i, 0});   // each pixel of the right and bottom edges

    enum { kNullPen, kSamePen, kOtherPen, kDashedPen };
    enum { kSolid, kHatched, kClearHatch, kNullBrush };
    enum { kNoClip, kRectClip, kEllipseClip, kHoledClip };
    const COLORREF ink = RGB(200, 90, 30);
    for (int bits : {1, 8, 32})
        for (int rop2 : {R2_COPYPEN, R2_XORPEN, R2_MERGEPEN, R2_NOTXORPEN, R2_MASKPEN, R2_NOT})
            for (int penKind : {kNullPen, kSamePen, kOtherPen, kDashedPen})
                for (int brushKind : {kSolid, kHatched, kClearHatch, kNullBrush})
                    for (int clipKind : {kNoClip, kRectClip, kEllipseClip, kHoledClip}) {
                        // With neither pen nor brush nothing is painted, so there would be no
                        // reuse to expect.
                        if (penKind == kNullPen && brushKind == kNullBrush) continue;
                        Canvas kept(64, 48, bits), fresh(64, 48, bits);
                        // Noise rather than a plain ground, because most of these operations mix
                        // the ink with what is already there.
                        std::mt19937 fill(unsigned(bits * 7 + rop2));
                        kept.Fill(fill);
                        // Both canvases must start with equal pixels, or the comparison at the end
                        // says nothing.
                        BitBlt(fresh.dc, 0, 0, 64, 48, kept.dc, 0, 0, SRCCOPY);
                        Objects s;
                        // kSamePen has the brush's colour and kOtherPen a different one, so a
                        // pixel given to the wrong one of the two shows only with the latter.
                        // Width 0 is also one pixel wide in GDI.
                        s.pen = penKind == kNullPen    ? HPEN(GetStockObject(NULL_PEN))
                                : penKind == kSamePen  ? CreatePen(PS_SOLID, 1, ink)
                                : penKind == kOtherPen ? CreatePen(PS_SOLID, 0, RGB(20, 40, 220))
                                                       : CreatePen(PS_DOT, 1, RGB(20, 40, 220));
                        s.brush = brushKind == kSolid       ? CreateSolidBrush(ink)
                                  : brushKind == kNullBrush ? HBRUSH(GetStockObject(NULL_BRUSH))
                                                            : CreateHatchBrush(HS_DIAGCROSS, ink);
                        if (clipKind == kRectClip) s.clip = CreateRectRgn(5, 3, 50, 40);
                        if (clipKind == kEllipseClip) s.clip = CreateEllipticRgn(4, 2, 60, 44);
                        if (clipKind == kHoledClip) {
                            // The whole surface less columns 20 to 40 of rows 10 to 29, so one row
                            // can fall into two pieces.
                            s.clip = CreateRectRgn(0, 0, 64, 48);
                            HRGN hole = CreateRectRgn(20, 10, 41, 30);
                            CombineRgn(s.clip, s.clip, hole, RGN_DIFF);
                            DeleteObject(hole);
                        }
                        for (Canvas* c : {&kept, &fresh}) {
                            SelectObject(c->dc, s.pen);
                            SelectObject(c->dc, s.brush);
                            SetROP2(c->dc, rop2);
                            SetBkColor(c->dc, RGB(90, 200, 120));
                            // Decides whether the gaps of the hatch, and of the dotted pen, take
                            // the background colour or keep the old pixels.
                            SetBkMode(c->dc, brushKind == kClearHatch ? TRANSPARENT : OPAQUE);
                            // The sum varies the mode without another loop: R2_COPYPEN is 13, so 8
                            // bits gives 21 and WINDING, while 1 bit gives 14 and ALTERNATE.
                            SetPolyFillMode(c->dc, (bits + rop2) % 2 ? WINDING : ALTERNATE);
                            if (s.clip) SelectClipRgn(c->dc, s.clip);
                        }
                        const OutlineCacheStats before = GetOutlineCacheStats();
                        for (Canvas* c : {&kept, &fresh}) {
                            // With a limit of 0 nothing is kept, so the second canvas gets a fresh
                            // scan of each polygon and serves as the reference.
                            SetOutlineCacheLimit(c == &kept ? kDefaultKept : 0);
                            for (size_t i = 0; i < places.size(); ++i) {
                                const auto& [x, y, far] = places[i];
                                SetWindowOrgEx(c->dc, far, far, nullptr);
                                DrawAt(c->dc, lines[i % lines.size()], x, y, far);
                            }
                            // Each of the five lines is drawn eight times, so kept pixels must
                            // have been found again. The dashed pen is held only to the pixel
                            // comparison.
                            if (c == &kept && penKind != kDashedPen) {
                                EXPECT_GT(GetOutlineCacheStats().reused, before.reused) << "kept pixels were used";
                            }
                        }
                        // Put back before the comparison, so the next round starts with room to
                        // keep outlines.
                        SetOutlineCacheLimit(kDefaultKept);
                        EXPECT_EQ(kept.Bits(), fresh.Bits())
                            << "bits " << bits << " rop2 " << rop2 << " pen " << penKind << " brush " << brushKind
                            << " clip " << clipKind;
                        for (Canvas* c : {&kept, &fresh}) {
                            // Stock objects take the place of the test's own, which may then be
                            // deleted.
                            SelectObject(c->dc, GetStockObject(BLACK_PEN));
                            SelectObject(c->dc, GetStockObject(WHITE_BRUSH));
                            SelectClipRgn(c->dc, 0);
                        }
                        if (penKind != kNullPen) DeleteObject(s.pen);
                        if (brushKind != kNullBrush) DeleteObject(s.brush);
                        if (s.clip) DeleteObject(s.clip);
                    }
}

// Many different lines under a small bound: what is kept never passes it, a line drawn again
// among them is still found now and then, and every pixel is that of a fresh scan.
TEST_F(GdiTest, KeptOutlinesStayWithinTheirBound) {
    // 24576 bytes, small enough that 400 lines cannot be expected to fit and older ones must give
    // way.
    constexpr size_t kBound = 24 << 10;
    std::mt19937 rng(12);
    std::vector<Glyph> font;
    for (int i = 0; i < 40; ++i) font.push_back(MakeGlyph(rng));
    Canvas kept(96, 64, 32), fresh(96, 64, 32);
    HBRUSH brush = CreateSolidBrush(RGB(10, 10, 10));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(10, 10, 10));
    for (Canvas* c : {&kept, &fresh}) SelectObject(c->dc, brush), SelectObject(c->dc, pen);
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) {
        std::vector<int> text(size_t(1 + rng() % 6));
        for (int& c : text) c = int(rng() % font.size());
        lines.push_back(MakeLine(font, text, 5 + int(rng() % 8), false));
    }
    SetOutlineCacheLimit(kBound);
    const OutlineCacheStats start = GetOutlineCacheStats();
    size_t most = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Places run from -4 to 85 across and -4 to 55 down on a 96 x 64 surface. The fresh loop
        // below repeats these formulas, and the two must stay alike.
        DrawAt(kept.dc, lines[i], int(i * 7 % 90) - 4, int(i * 5 % 60) - 4, 0);
        // The same line after each new one, at a changing place, so it keeps being asked for while
        // others compete for the room.
        DrawAt(kept.dc, lines[0], int(i % 80), int(i % 50), 0);
        const OutlineCacheStats s = GetOutlineCacheStats();
        most = std::max(most, s.bytes);
        // Checked after each pair of draws, not just at the end, so a passing excess is caught
        // too.
        ASSERT_LE(s.bytes, kBound) << "after line " << i;
    }
    const OutlineCacheStats end = GetOutlineCacheStats();
    // The peak must exceed 6144 bytes; otherwise a cache that kept next to nothing would satisfy
    // the bound.
    EXPECT_GT(most, kBound / 4) << "the bound was reached";
    // The counter runs on across tests, hence the difference. More than 200 reuses are wanted over
    // the 400 rounds.
    EXPECT_GT(end.reused - start.reused, lines.size() / 2) << "the line drawn again was found";
    SetOutlineCacheLimit(0);
    // Lowering the limit must drop what is kept at once, without waiting for the next draw.
    EXPECT_EQ(GetOutlineCacheStats().bytes, 0u);
    for (size_t i = 0; i < lines.size(); ++i) {
        DrawAt(fresh.dc, lines[i], int(i * 7 % 90) - 4, int(i * 5 % 60) - 4, 0);
        DrawAt(fresh.dc, lines[0], int(i % 80), int(i % 50), 0);
    }
    SetOutlineCacheLimit(kDefaultKept);
    EXPECT_EQ(kept.Bits(), fresh.Bits());
    for (Canvas* c : {&kept, &fresh})
        SelectObject(c->dc, GetStockObject(BLACK_PEN)), SelectObject(c->dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteObject(pen);
}
