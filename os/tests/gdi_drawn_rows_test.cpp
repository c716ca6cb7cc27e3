// The rows a bitmap reports drawn: a reader of the pixels that takes only those rows must
// find every change a drawing call made, whatever the call, depth, row order or clip.
#include "font_support.h"
#include "os/gdiplus.h"

#include <functional>
#include <string>

namespace {

using namespace gditest;

// One pixel layout to test. Section turns bottomUp into the sign of the header's height.
struct Surface {
    int bits;
    bool bottomUp;
};

enum class Clip { None, Rect, Region };

// A call drawing on a 64 x 48 surface inside rows [top, bottom) (which it is told).
struct Case {
    // Goes into each failure message, and the test also compares it with "2-D interface" to let
    // that case off the must-draw check, so renaming that one changes what is tested.
    const char* name;
    // Half-open, in surface rows counted from the top whatever the row order in memory. The test
    // fails a call that reports a row outside them, so they must cover what the call may mark, not
    // only what it inks.
    int32_t top, bottom;
    std::function<void(HDC dc, int32_t top, int32_t bottom)> draw;
};

// Owns a bitmap and the DC it is selected in. mem points at the bitmap's own pixels, so it is good
// only as long as the Section lives.
struct Section {
    HDC dc = 0;
    HBITMAP bm = 0, old = 0;
    uint8_t* mem = nullptr;
    size_t bytes = 0;
    Section(const Surface& s, int w, int h) {
        BitmapInfoHeader hdr;
        hdr.width = w;
        // By the DIB convention a positive height stores the bottom row first and a negative one
        // the top row first.
        hdr.height = s.bottomUp ? h : -h;
        hdr.bitCount = static_cast<uint16_t>(s.bits);
        std::vector<RGBQuad> grey(256);
        // Index i is grey i, so at 8 bits the byte 0xFF means white, just as it does at 24 and 32
        // bits.
        for (int i = 0; i < 256; ++i) grey[i] = RGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        void* p = nullptr;
        // White everywhere lets the dark and coloured inks of the cases show up as changed bytes.
        // The colour table goes along only at 8 bits or fewer, where pixels are indices.
        bm = os::bitmap::CreateFilledDIBSection(0, &hdr, s.bits <= 8 ? grey.data() : nullptr, os::bitmap::DIB_RGB_COLORS,
                                                &p, 0xFF);
        mem = static_cast<uint8_t*>(p);
        // Counts the padding of each row as well: 64 pixels at 24 bits take 192 bytes a row, and
        // 48 rows make 9216.
        bytes = size_t(os::bitmap::DibRowBytes(w, uint32_t(s.bits))) * size_t(h);
        dc = CreateCompatibleDC(0);
        old = SelectObject(dc, bm);
    }
    ~Section() {
        // The bitmap must be out of the DC before it is deleted, since GDI does not delete a
        // bitmap that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
};

HBRUSH Solid(COLORREF c) { return CreateSolidBrush(c); }

// Selects a pen and a brush for the call and puts back what they replaced.
void WithPenAndBrush(HDC dc, HPEN pen, HBRUSH brush, const std::function<void()>& draw) {
    // Takes over both handles: they are deleted below, so callers pass freshly made objects and
    // must not use them afterwards. A stock object may be passed too, as GDI lets DeleteObject on
    // one go by without harm.
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
    draw();
    // Both old objects go back before the deletes, so neither new one is deleted while in use.
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Neither the black outline nor the blue fill is white, so both leave a trace on the white
// surface.
void Shape(HDC dc, const std::function<void()>& draw) { WithPenAndBrush(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), Solid(RGB(40, 90, 160)), draw); }

// Builds the list afresh at each call. The lambdas run after this function has returned, so those
// made in loops capture the loop variable by value.
std::vector<Case> Cases() {
    std::vector<Case> v;
    // Lines: the cosmetic pen straight into its rows, a dashed one through spans, a wide one as a polygon.
    v.push_back({"cosmetic line", 12, 30, [](HDC dc, int32_t t, int32_t b) {
                     Shape(dc, [&] {
                         MoveToEx(dc, 3, t, nullptr);
                         // Ends at b - 1, the last row allowed. LineTo leaves the end pixel itself
                         // undrawn, so the line cannot reach row b.
                         LineTo(dc, 60, b - 1);
                     });
                 }});
    v.push_back({"steep line", 5, 45, [](HDC dc, int32_t t, int32_t b) {
                     Shape(dc, [&] {
                         MoveToEx(dc, 30, t, nullptr);
                         // Three columns over 39 rows: the line steps by rows rather than by
                         // columns, unlike the flat one above.
                         LineTo(dc, 33, b - 1);
                     });
                 }});
    v.push_back({"dashed line", 20, 26, [](HDC dc, int32_t t, int32_t b) {
                     // LineTo uses the pen alone; the brush is there only because the helper wants
                     // one.
                     WithPenAndBrush(dc, CreatePen(PS_DASH, 1, RGB(200, 0, 0)), Solid(0), [&] {
                         MoveToEx(dc, 0, t, nullptr);
                         LineTo(dc, 63, b - 1);
                     });
                 }});
    v.push_back({"wide polyline", 14, 34, [](HDC dc, int32_t t, int32_t b) {
                     WithPenAndBrush(dc, CreatePen(PS_SOLID, 5, RGB(0, 120, 0)), Solid(0), [&] {
                         // A pen 5 wide with round ends and joins reaches about 2.5 rows beyond
                         // its points. With rows [14, 34) the points lie at 17 and 30, so the ink
                         // stays between about 14.5 and 32.5.
                         const Point pts[3] = {{5, t + 3}, {30, b - 4}, {58, t + 3}};
                         Polyline(dc, pts, 3);
                     });
                 }});
    // Fills of every shape, with and without their outline.
    v.push_back({"rectangle", 8, 19, [](HDC dc, int32_t t, int32_t b) { Shape(dc, [&] { Rectangle(dc, 4, t, 50, b); }); }});
    // Rectangle, Ellipse, RoundRect and Pie leave out the bottom edge of their box, so b goes in
    // as it is. Calls that take points need b - 1 instead.
    v.push_back({"ellipse", 22, 41, [](HDC dc, int32_t t, int32_t b) { Shape(dc, [&] { Ellipse(dc, 10, t, 44, b); }); }});
    v.push_back({"round rectangle", 3, 17, [](HDC dc, int32_t t, int32_t b) { Shape(dc, [&] { RoundRect(dc, 2, t, 60, b, 6, 6); }); }});
    // The arc runs counterclockwise from the top right corner to the bottom left one, which leaves
    // the upper left half of the ellipse.
    v.push_back({"pie", 16, 40, [](HDC dc, int32_t t, int32_t b) { Shape(dc, [&] { Pie(dc, 8, t, 40, b, 40, t, 8, b); }); }});
    v.push_back({"polygon", 9, 37, [](HDC dc, int32_t t, int32_t b) {
                     Shape(dc, [&] {
                         // The outline passes through the vertices themselves, so the lowest one
                         // is b - 1, row 36.
                         const Point pts[4] = {{6, t}, {50, t + 5}, {40, b - 1}, {12, b - 8}};
                         Polygon(dc, pts, 4);
                     });
                 }});
    // Many small polygons of whole points, as glyph outlines come: the scan and the one-pixel
    // pen write their rows themselves. Filled alone, outlined alone, and both.
    for (int kind = 0; kind < 4; ++kind)
        v.push_back({kind == 0 ? "glyph polygons" : kind == 1 ? "glyph polygons, winding" : kind == 2 ? "glyph outlines" : "outlined glyph polygons",
                     25, 36, [kind](HDC dc, int32_t t, int32_t b) {
                         // Kinds 0 and 1 fill without a pen and differ only in this mode, 2 has a
                         // pen and no fill, and 3 has both.
                         SetPolyFillMode(dc, kind == 1 ? WINDING : ALTERNATE);
                         std::vector<Point> pts;
                         std::vector<int> counts;
                         for (int g = 0; g < 6; ++g) {
                             const int32_t x = 2 + 10 * g;
                             // Each outline is 7 wide on a pitch of 10, so the six stand apart;
                             // the last spans columns 52 to 59 and stays on the surface.
                             for (Point p : {Point{x, t}, Point{x + 7, t + 2}, Point{x + 5, b - 1}, Point{x + 1, b - 3}}) pts.push_back(p);
                             counts.push_back(4);
                         }
                         HPEN pen = CreatePen(kind >= 2 ? PS_SOLID : PS_NULL, 1, RGB(0, 0, 0));
                         // Kind 2 takes the stock empty brush, so only the pen can mark rows.
                         HBRUSH brush = kind == 2 ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : Solid(RGB(0, 0, 0));
                         WithPenAndBrush(dc, pen, brush, [&] { PolyPolygon(dc, pts.data(), counts.data(), int(counts.size())); });
                     }});
    v.push_back({"path", 10, 30, [](HDC dc, int32_t t, int32_t b) {
                     Shape(dc, [&] {
                         // Until EndPath the calls only record the figure; the pixels come with
                         // StrokeAndFillPath. CloseFigure adds the edge back to the first point.
                         BeginPath(dc);
                         MoveToEx(dc, 5, t, nullptr);
                         LineTo(dc, 55, t + 4);
                         LineTo(dc, 30, b - 1);
                         CloseFigure(dc);
                         EndPath(dc);
                         StrokeAndFillPath(dc);
                     });
                 }});
    v.push_back({"filled rows", 31, 35, [](HDC dc, int32_t t, int32_t) {
                     // Two x values for each of the four rows 31 to 34, from nearly the full width
                     // (0 to 63) down to the narrow 30 to 31.
                     const int32_t xs[8] = {2, 20, 5, 40, 0, 63, 30, 31};
                     HGDIOBJ ob = SelectObject(dc, Solid(RGB(0, 0, 0)));
                     FillRows(dc, t, xs, 4);
                     // SelectObject returns the brush it replaces, so this puts the old one back
                     // and deletes the one made above.
                     DeleteObject(SelectObject(dc, ob));
                 }});
    v.push_back({"fill rect", 40, 47, [](HDC dc, int32_t t, int32_t b) {
                     const Rect r{7, t, 33, b};
                     HBRUSH br = Solid(RGB(1, 2, 3));
                     FillRect(dc, &r, br);
                     DeleteObject(br);
                 }});
    v.push_back({"invert rect", 0, 6, [](HDC dc, int32_t t, int32_t b) {
                     // Starts at row 0 and takes the full width, so the surface's edge rows are
                     // covered: the first in memory when top-down, the last when bottom-up.
                     const Rect r{0, t, 64, b};
                     InvertRect(dc, &r);
                 }});
    // Text, on a transparent and on an opaque background.
    for (bool opaque : {false, true})
        v.push_back({opaque ? "text, opaque" : "text", 14, 34, [opaque](HDC dc, int32_t t, int32_t b) {
                         fonttest::FixFolders();
                         // The size is -(34 - 14 - 6) = -14. A negative LOGFONT height asks for
                         // the character height without its leading, and the six spare rows leave
                         // room for that within [14, 34).
                         os::font::LogFontA lf = fonttest::Record("DejaVu Sans", -(b - t - 6));
                         os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
                         HGDIOBJ of = SelectObject(dc, f);
                         // With OPAQUE the background box is painted too, so rows without any ink
                         // of the letters also change.
                         SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
                         SetBkColor(dc, RGB(200, 200, 0));
                         SetTextColor(dc, RGB(0, 0, 0));
                         // Makes y the top of the text cell, so the text begins at row t and hangs
                         // down from there.
                         os::font::SetTextAlign(dc, os::font::TA_TOP);
                         os::font::TextOutA(dc, 1, t, "Wgy", 3);
                         SelectObject(dc, of);
                         DeleteObject(f);
                     }});
    // Blits: from another bitmap, stretched, of a pattern, and of DIB rows.
    v.push_back({"bit blit", 5, 21, [](HDC dc, int32_t t, int32_t b) {
                     Canvas src(20, 16, 24);
                     // A fixed seed gives the same source pixels on each run, so a failure can be
                     // repeated.
                     std::mt19937 rng(7);
                     src.Fill(rng);
                     // b - t is 16, the height of the source, so the rows are copied one to one,
                     // with a change of depth where the surface is not 24 bits.
                     BitBlt(dc, 30, t, 20, b - t, src.dc, 0, 0, SRCCOPY);
                 }});
    v.push_back({"stretch blit", 18, 44, [](HDC dc, int32_t t, int32_t b) {
                     Canvas src(8, 8, 32);
                     std::mt19937 rng(9);
                     src.Fill(rng);
                     // Eight source rows spread over 26, so one source row lands on three or four
                     // surface rows.
                     StretchBlt(dc, 0, t, 64, b - t, src.dc, 0, 0, 8, 8, SRCCOPY);
                 }});
    v.push_back({"pattern blit", 27, 29, [](HDC dc, int32_t t, int32_t b) {
                     HGDIOBJ ob = SelectObject(dc, Solid(RGB(0, 60, 0)));
                     PatBlt(dc, 10, t, 30, b - t, PATCOPY);
                     DeleteObject(SelectObject(dc, ob));
                 }});
    v.push_back({"dib rows", 33, 39, [](HDC dc, int32_t t, int32_t b) {
                     const int32_t w = 16, h = b - t;
                     BitmapInfoHeader hdr;
                     hdr.width = w;
                     // Positive, so the source rows are bottom-up. They hold one value throughout,
                     // so their order does not show in the result.
                     hdr.height = h;
                     hdr.bitCount = 24;
                     uint8_t info[40];
                     os::bitmap::WriteInfoHeader(hdr, info);
                     std::vector<uint8_t> rows(os::bitmap::DibRowBytes(w, 24) * size_t(h), 0x30);
                     // Both calls write the same rows t to b - 1, this one from column 40 and the
                     // next from column 0.
                     StretchDIBits(dc, 40, t, w, h, 0, 0, w, h, rows.data(), rows.size(), info, sizeof info, DIB_RGB_COLORS, SRCCOPY);
                     SetDIBitsToDevice(dc, 0, t, uint32_t(w), uint32_t(h), 0, 0, 0, uint32_t(h), rows.data(), rows.size(), info,
                                       sizeof info, DIB_RGB_COLORS);
                 }});
    // Single pixels.
    v.push_back({"pixels", 2, 47, [](HDC dc, int32_t t, int32_t b) {
                     SetPixel(dc, 0, t, RGB(0, 0, 0));
                     // The far corner of the range, row 46 in the last column. The three pixels
                     // lie in rows 2, 24 and 46, so the rows between them do not change.
                     SetPixel(dc, 63, b - 1, RGB(9, 9, 9));
                     SetPixel(dc, 31, (t + b) / 2, RGB(255, 0, 0));
                 }});
    // Regions painted, framed and inverted.
    v.push_back({"regions", 11, 43, [](HDC dc, int32_t t, int32_t b) {
                     // The ellipse lies in rows 11 to 24 and the rectangle in 31 to 42; the rows
                     // between belong to neither.
                     HRGN a = CreateEllipticRgn(4, t, 30, t + 14), c = CreateRectRgn(34, b - 12, 60, b);
                     HBRUSH br = Solid(RGB(90, 0, 90));
                     FillRgn(dc, a, br);
                     FrameRgn(dc, c, br, 2, 2);
                     InvertRgn(dc, c);
                     HGDIOBJ ob = SelectObject(dc, br);
                     PaintRgn(dc, a);
                     // The brush must leave the DC before it is deleted.
                     SelectObject(dc, ob);
                     DeleteObject(br);
                     DeleteObject(a);
                     DeleteObject(c);
                 }});
    // The 2-D drawing interface draws in place: every row it may reach is marked.
    v.push_back({"2-D interface", 0, 48, [](HDC dc, int32_t, int32_t) {
                     using namespace os::gdiplus;
                     uintptr_t token = 0;
                     GdiplusStartupInput in;
                     if (GdiplusStartup(&token, &in, nullptr) != Ok) return;
                     GpGraphics* g = nullptr;
                     GpSolidFill* br = nullptr;
                     // The colour is alpha first, so 0xFF is fully opaque.
                     if (GdipCreateFromHDC(dc, &g) == Ok && GdipCreateSolidFill(0xFF102030u, &br) == Ok)
                         GdipFillEllipse(g, reinterpret_cast<GpBrush*>(br), 12, 20, 30, 9);
                     // GDI+ objects have to be deleted before GdiplusShutdown, and each is tested
                     // because either creation may have failed.
                     if (br) GdipDeleteBrush(reinterpret_cast<GpBrush*>(br));
                     if (g) GdipDeleteGraphics(g);
                     GdiplusShutdown(token);
                 }});
    return v;
}

// Rows of memory that differ between two copies of a surface's pixels.
std::vector<bool> Changed(const std::vector<uint8_t>& a, const uint8_t* b, size_t rowBytes, int rows) {
    // Indexed by memory row, not surface row. Whole rows are compared, padding included.
    std::vector<bool> out(static_cast<size_t>(rows), false);
    for (int r = 0; r < rows; ++r) out[size_t(r)] = std::memcmp(a.data() + size_t(r) * rowBytes, b + size_t(r) * rowBytes, rowBytes) != 0;
    return out;
}

TEST_F(GdiTest, EveryRowADrawingCallChangesIsReportedDrawn) {
    const int W = 64, H = 48;
    const Surface surfaces[] = {{32, false}, {32, true}, {24, false}, {8, true}};
    for (const Surface& s : surfaces) {
        for (Clip clip : {Clip::None, Clip::Rect, Clip::Region}) {
            for (const Case& c : Cases()) {
                const std::string what = std::string(c.name) + " on " + std::to_string(s.bits) + (s.bottomUp ? " bits bottom-up" : " bits") +
                                         (clip == Clip::None ? "" : clip == Clip::Rect ? ", clipped to a rectangle" : ", clipped to a region");
                // A new surface for each case, so no pixels, marks or clip carry over from the one
                // before.
                Section sec(s, W, H);
                ASSERT_NE(sec.bm, 0u) << what;
                ASSERT_NE(sec.mem, nullptr) << what;
                for (size_t i = 0; i < sec.bytes; ++i) ASSERT_EQ(sec.mem[i], 0xFF) << what << ": made white";
                int32_t rows = 0;
                // One byte for each memory row. The pointer is taken once and read again after the
                // drawing call, so the marks must stay at the same address while the bitmap lives.
                uint8_t* drawn = os::bitmap::DrawnRows(sec.bm, &rows);
                ASSERT_NE(drawn, nullptr) << what;
                ASSERT_EQ(rows, H) << what;
                for (int r = 0; r < H; ++r) ASSERT_EQ(drawn[r], 0) << what << ": a new bitmap has no row drawn";
                // As large as the surface, so it cuts nothing off and the cases still reach their
                // rows, now with a clip set.
                if (clip == Clip::Rect) IntersectClipRect(sec.dc, 0, 0, W, H);
                if (clip == Clip::Region) {
                    // A rectangle over columns 0 to 34 joined to an ellipse running past the
                    // surface. The union is not a rectangle, and it cuts off the two right-hand
                    // corners.
                    HRGN a = CreateRectRgn(0, 0, W / 2 + 3, H), b = CreateEllipticRgn(W / 2 - 10, -4, W + 6, H + 4);
                    CombineRgn(a, a, b, RGN_OR);
                    // The DC keeps a copy of the region, so both handles can be deleted at once.
                    SelectClipRgn(sec.dc, a);
                    DeleteObject(a);
                    DeleteObject(b);
                }
                // Rows drawn before the call are taken and cleared, as a reader does.
                std::memset(drawn, 0, size_t(H));
                const std::vector<uint8_t> before(sec.mem, sec.mem + sec.bytes);
                c.draw(sec.dc, c.top, c.bottom);
                const size_t rowBytes = sec.bytes / size_t(H);
                const std::vector<bool> changed = Changed(before, sec.mem, rowBytes, H);
                int changedRows = 0;
                for (int r = 0; r < H; ++r) {
                    // Memory row r is the surface's row r top-down, or H - 1 - r bottom-up.
                    const int y = s.bottomUp ? H - 1 - r : r;
                    changedRows += changed[size_t(r)];
                    if (changed[size_t(r)]) {
                        // Checked one way only: a row within the call's range may be reported
                        // without having changed.
                        EXPECT_EQ(drawn[r], 1) << what << ": row " << y << " changed unreported";
                    }
                    // A reader gains only if rows the call stayed away from stay unreported.
                    if (y < c.top || y >= c.bottom) {
                        // The marks follow memory order. For "invert rect", rows [0, 6), on a
                        // bottom-up surface, drawn[0] to drawn[41] are surface rows 47 down to 6
                        // and must stay 0.
                        EXPECT_EQ(drawn[r], 0) << what << ": row " << y << " reported, outside the call's rows";
                    }
                }
                if (std::string(c.name) != "2-D interface") {
                    // Without this a call that did nothing would pass both checks above.
                    EXPECT_GT(changedRows, 0) << what << ": the call drew nothing";
                }
            }
        }
    }
}

// A DIB section made with a fill holds that byte everywhere; the plain one stays zero.
TEST_F(GdiTest, FilledDibSectionsHoldTheirByteAndDrawnRowsFollowTheirBitmap) {
    // At 13 pixels the rows need padding to a multiple of 4 bytes at 1, 8 and 24 bits: 2 bytes
    // become 4, 13 become 16, 39 become 40.
    for (int bits : {1, 8, 24, 32}) {
        for (int height : {5, -5}) {
            for (int fill : {0x00, 0x5A, 0xFF}) {
                BitmapInfoHeader h;
                h.width = 13;
                h.height = height;
                h.bitCount = uint16_t(bits);
                void* p = nullptr;
                // A fill of 0 goes through the plain call instead, whose pixels must start at
                // zero.
                HBITMAP b = fill ? os::bitmap::CreateFilledDIBSection(0, &h, nullptr, os::bitmap::DIB_RGB_COLORS, &p, uint8_t(fill))
                                 : os::bitmap::CreateDIBSection(0, &h, nullptr, os::bitmap::DIB_RGB_COLORS, &p);
                ASSERT_NE(b, 0u);
                // Five rows whichever sign the height has. The check runs over the padding as
                // well.
                const size_t n = size_t(os::bitmap::DibRowBytes(13, uint32_t(bits))) * 5;
                for (size_t i = 0; i < n; ++i) ASSERT_EQ(static_cast<uint8_t*>(p)[i], fill) << bits << " " << height;
                // Starts at a value that is no row count, so the 5 below must have been written by
                // the call.
                int32_t rows = -1;
                ASSERT_NE(os::bitmap::DrawnRows(b, &rows), nullptr);
                EXPECT_EQ(rows, 5);
                DeleteObject(b);
                // The handle is stale here on purpose: the lookup must answer null and set the
                // count to 0, not leave the earlier 5.
                EXPECT_EQ(os::bitmap::DrawnRows(b, &rows), nullptr) << "a deleted bitmap has no rows";
                EXPECT_EQ(rows, 0);
            }
        }
    }
    BitmapInfoHeader bad;
    bad.width = 0;
    bad.height = 4;
    bad.bitCount = 32;
    // Starts non-null so that the check below proves the failed call clears it.
    void* p = &bad;
    EXPECT_EQ(os::bitmap::CreateFilledDIBSection(0, &bad, nullptr, os::bitmap::DIB_RGB_COLORS, &p, 0xFF), 0u);
    EXPECT_EQ(p, nullptr);
    // With no bitmap the count pointer may be null as well.
    EXPECT_EQ(os::bitmap::DrawnRows(0, nullptr), nullptr);
}

} // namespace
