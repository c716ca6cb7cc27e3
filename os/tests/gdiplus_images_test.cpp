// The 2-D drawing interface on recording contexts, with path geometry read back, and with
// images: parts, quarter turns and mirrors, remapped colours and played metafiles.
#include <gtest/gtest.h>

#include "os/gdiplus.h"
#include "os/metafile.h"

#include "gdi_support.h"

#include <cstring>
#include <vector>

namespace {

namespace gp = os::gdiplus;
namespace gdi = os::gdi;
namespace mf = os::metafile;
using gditest::Canvas;

struct Started {
    uintptr_t token = 0;
    Started() {
        gp::GdiplusStartupInput in;
        EXPECT_EQ(gp::GdiplusStartup(&token, &in, nullptr), gp::Ok);
    }
    ~Started() { gp::GdiplusShutdown(token); }
};

// 0xRRGGBB of a 32-bit canvas, top-down.
uint32_t At(Canvas& c, int x, int y) {
    std::vector<uint8_t> b = c.Bits();
    return c.Px(b, x, y) & 0xFFFFFFu;
}

void White(Canvas& c) { gdi::PatBlt(c.dc, 0, 0, c.w, c.h, gdi::WHITENESS); }

// The record types of EMF bits, in order.
std::vector<uint32_t> RecordTypes(mf::HENHMETAFILE h) {
    std::vector<uint8_t> bits(mf::GetEnhMetaFileBits(h, 0, nullptr));
    mf::GetEnhMetaFileBits(h, uint32_t(bits.size()), bits.data());
    std::vector<uint32_t> types;
    for (size_t at = 0; at + 8 <= bits.size();) {
        uint32_t type, size;
        std::memcpy(&type, &bits[at], 4);
        std::memcpy(&size, &bits[at + 4], 4);
        types.push_back(type);
        if (size < 8) break;
        at += size;
    }
    return types;
}

void DrawCross(gp::GpGraphics* g, float x, float y) {
    gp::GpPen* pen = nullptr;
    ASSERT_EQ(gp::GdipCreatePen1(0xFF000080u, 3, gp::UnitWorld, &pen), gp::Ok);
    EXPECT_EQ(gp::GdipDrawLine(g, pen, x, y - 10, x, y + 10), gp::Ok);
    EXPECT_EQ(gp::GdipDrawLine(g, pen, x - 10, y, x + 10, y), gp::Ok);
    gp::GdipDeletePen(pen);
}

// A recording context keeps each call as bitmap records of the drawn box that leave the
// box's undrawn pixels to what lies under them: played over a red square, the square shows
// around the strokes and the strokes show as they do drawn directly.
TEST(GdiPlusRecording, CallsBecomeMaskedBitmapsOfTheirBox) {
    Started s;
    gdi::HDC rec = mf::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    ASSERT_NE(rec, 0u);
    gp::GpGraphics* g = nullptr;
    ASSERT_EQ(gp::GdipCreateFromHDC(rec, &g), gp::Ok);
    ASSERT_EQ(gp::GdipSetSmoothingMode(g, gp::SmoothingModeNone), gp::Ok);
    DrawCross(g, 30, 30);
    gp::GdipDeleteGraphics(g);
    mf::HENHMETAFILE h = mf::CloseEnhMetaFile(rec);
    ASSERT_NE(h, 0u);
    std::vector<uint32_t> types = RecordTypes(h);
    int blits = 0;
    for (uint32_t t : types) blits += t == 81;   // EMR_STRETCHDIBITS
    EXPECT_EQ(blits, 4) << "a mask and the colours for each of the two lines";

    Canvas direct(64, 64, 32), played(64, 64, 32);
    White(direct);
    White(played);
    gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
    gdi::Rect square{15, 15, 45, 45};
    gdi::FillRect(played.dc, &square, red);
    gdi::FillRect(direct.dc, &square, red);
    gdi::DeleteObject(red);
    ASSERT_EQ(gp::GdipCreateFromHDC(direct.dc, &g), gp::Ok);
    ASSERT_EQ(gp::GdipSetSmoothingMode(g, gp::SmoothingModeNone), gp::Ok);
    DrawCross(g, 30, 30);
    gp::GdipDeleteGraphics(g);
    mf::EnhMetaHeader head;
    ASSERT_NE(mf::GetEnhMetaFileHeader(h, sizeof head, &head), 0u);
    gdi::Rect to{head.bounds.left, head.bounds.top, head.bounds.right + 1, head.bounds.bottom + 1};
    ASSERT_TRUE(mf::PlayEnhMetaFile(played.dc, h, &to));
    EXPECT_EQ(At(played, 30, 25), 0x000080u);   // the stroke
    EXPECT_EQ(At(played, 25, 25), 0xFF0000u);   // the square between the strokes
    EXPECT_EQ(At(played, 21, 39), 0xFF0000u);
    int differ = 0;
    std::vector<uint8_t> a = direct.Bits(), b = played.Bits();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differ += (direct.Px(a, x, y) & 0xFFFFFF) != (played.Px(b, x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
    mf::DeleteEnhMetaFile(h);
}

gp::GpPath* NewPath() {
    gp::GpPath* p = nullptr;
    EXPECT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &p), gp::Ok);
    return p;
}

std::vector<uint8_t> Types(gp::GpPath* p) {
    int n = 0;
    gp::GdipGetPointCount(p, &n);
    std::vector<gp::PointF> pts(size_t(n) + 1);
    std::vector<uint8_t> types(size_t(n) + 1);
    gp::PathData d;
    d.Count = n;
    d.Points = pts.data();
    d.Types = types.data();
    EXPECT_EQ(gp::GdipGetPathData(p, &d), gp::Ok);
    types.resize(size_t(d.Count));
    return types;
}

// Figures as GetPathData lays them out: a start, lines, the closing mark on a closed
// figure's last point; added paths join the open figure only when asked; bounds enclose
// the points in whole units, widened by half a pen.
TEST(GdiPlusPaths, FiguresTypesAndBounds) {
    Started s;
    gp::PointF tri[3] = {{10, 10}, {30, 10}, {20, 25}};
    gp::GpPath* p = NewPath();
    ASSERT_EQ(gp::GdipAddPathPolygon(p, tri, 3), gp::Ok);
    EXPECT_EQ(Types(p), (std::vector<uint8_t>{0, 1, 0x81}));
    gp::Rect r;
    ASSERT_EQ(gp::GdipGetPathWorldBoundsI(p, &r, nullptr, nullptr), gp::Ok);
    EXPECT_EQ(r.X, 10);
    EXPECT_EQ(r.Y, 10);
    EXPECT_EQ(r.Width, 20);
    EXPECT_EQ(r.Height, 15);
    gp::GpPen* pen = nullptr;
    ASSERT_EQ(gp::GdipCreatePen1(0xFF000000u, 4, gp::UnitWorld, &pen), gp::Ok);
    ASSERT_EQ(gp::GdipGetPathWorldBoundsI(p, &r, nullptr, pen), gp::Ok);
    EXPECT_EQ(r.X, 8);
    EXPECT_EQ(r.Width, 24);
    gp::GpMatrix* m = nullptr;
    ASSERT_EQ(gp::GdipCreateMatrix2(2, 0, 0, 2, 5, 0, &m), gp::Ok);
    ASSERT_EQ(gp::GdipGetPathWorldBoundsI(p, &r, m, nullptr), gp::Ok);
    EXPECT_EQ(r.X, 25);
    EXPECT_EQ(r.Width, 40);

    // An open line, then another path connected to it and one not.
    gp::GpPath* q = NewPath();
    ASSERT_EQ(gp::GdipAddPathLine(q, 0, 0, 5, 0), gp::Ok);
    gp::GpPath* more = NewPath();
    ASSERT_EQ(gp::GdipAddPathLine(more, 5, 5, 0, 5), gp::Ok);
    ASSERT_EQ(gp::GdipAddPathPath(q, more, 1), gp::Ok);
    EXPECT_EQ(Types(q), (std::vector<uint8_t>{0, 1, 1, 1}));
    ASSERT_EQ(gp::GdipAddPathPath(q, more, 0), gp::Ok);
    EXPECT_EQ(Types(q), (std::vector<uint8_t>{0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(gp::GdipAddPathPath(q, q, 0), gp::InvalidParameter);

    // Curves are flattened where they are added: a Bézier's chords end on its end points,
    // a closed cardinal curve is one closed figure.
    gp::GpPath* c = NewPath();
    ASSERT_EQ(gp::GdipAddPathBezier(c, 0, 0, 10, 20, 30, 20, 40, 0), gp::Ok);
    gp::PointF odd[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    EXPECT_EQ(gp::GdipAddPathBeziers(c, odd, 5), gp::InvalidParameter);
    ASSERT_EQ(gp::GdipGetPathWorldBoundsI(c, &r, nullptr, nullptr), gp::Ok);
    EXPECT_EQ(r.X, 0);
    EXPECT_EQ(r.Width, 40);
    EXPECT_EQ(r.Height, 15);   // the curve's top lies at three quarters of its handles
    ASSERT_EQ(gp::GdipAddPathClosedCurve2(c, tri, 3, 0.5f), gp::Ok);
    std::vector<uint8_t> t = Types(c);
    int starts = 0, closes = 0;
    for (uint8_t v : t) starts += v == 0, closes += (v & 0x80) != 0;
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(gp::GdipFlattenPath(c, m, 0.25f), gp::Ok);
    ASSERT_EQ(gp::GdipGetPathWorldBoundsI(c, &r, nullptr, nullptr), gp::Ok);
    EXPECT_EQ(r.X, 5);
    EXPECT_EQ(r.Width, 80);

    gp::GdipDeleteMatrix(m);
    gp::GdipDeletePen(pen);
    for (gp::GpPath* x : {p, q, more, c}) gp::GdipDeletePath(x);
}

// A 3 x 2 bitmap of distinct colours, as a GDI+ bitmap.
gp::GpBitmap* SmallBitmap(const uint32_t (&px)[6]) {
    gdi::BitmapInfoHeader h;
    h.width = 3;
    h.height = -2;
    h.bitCount = 32;
    os::bitmap::HBITMAP b =
        os::bitmap::CreateDIBitmap(0, &h, os::bitmap::CBM_INIT, px, nullptr, os::bitmap::DIB_RGB_COLORS);
    gp::GpBitmap* out = nullptr;
    EXPECT_EQ(gp::GdipCreateBitmapFromHBITMAP(b, 0, &out), gp::Ok);
    gdi::DeleteObject(b);
    return out;
}

// Quarter turns go clockwise and the mirror comes after them; parts of an image land in
// their rectangle; a remap table swaps exact colours before the colour key is tested.
TEST(GdiPlusImages, TurnsMirrorsPartsAndRemaps) {
    Started s;
    const uint32_t px[6] = {0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000006};
    struct Case {
        gp::RotateFlipType type;
        int w, h;
        uint32_t rows[6];
    } cases[] = {
        {gp::Rotate90FlipNone, 2, 3, {4, 1, 5, 2, 6, 3}},
        {gp::Rotate180FlipNone, 3, 2, {6, 5, 4, 3, 2, 1}},
        {gp::Rotate270FlipNone, 2, 3, {3, 6, 2, 5, 1, 4}},
        {gp::RotateNoneFlipX, 3, 2, {3, 2, 1, 6, 5, 4}},
        {gp::Rotate90FlipX, 2, 3, {1, 4, 2, 5, 3, 6}},
    };
    for (const Case& k : cases) {
        gp::GpBitmap* b = SmallBitmap(px);
        auto* image = reinterpret_cast<gp::GpImage*>(b);
        ASSERT_EQ(gp::GdipImageRotateFlip(image, k.type), gp::Ok);
        uint32_t w = 0, h = 0;
        gp::GdipGetImageWidth(image, &w);
        gp::GdipGetImageHeight(image, &h);
        EXPECT_EQ(int(w), k.w) << k.type;
        EXPECT_EQ(int(h), k.h) << k.type;
        Canvas c(8, 8, 32);
        White(c);
        gp::GpGraphics* g = nullptr;
        ASSERT_EQ(gp::GdipCreateFromHDC(c.dc, &g), gp::Ok);
        ASSERT_EQ(gp::GdipSetInterpolationMode(g, gp::InterpolationModeNearestNeighbor), gp::Ok);
        ASSERT_EQ(gp::GdipDrawImageRect(g, image, 1, 1, float(w), float(h)), gp::Ok);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(At(c, 1 + i % k.w, 1 + i / k.w), k.rows[i]) << k.type << " " << i;
        gp::GdipDeleteGraphics(g);
        gp::GdipDisposeImage(image);
    }

    gp::GpBitmap* b = SmallBitmap(px);
    auto* image = reinterpret_cast<gp::GpImage*>(b);
    Canvas c(16, 16, 32);
    White(c);
    gp::GpGraphics* g = nullptr;
    ASSERT_EQ(gp::GdipCreateFromHDC(c.dc, &g), gp::Ok);
    ASSERT_EQ(gp::GdipSetInterpolationMode(g, gp::InterpolationModeNearestNeighbor), gp::Ok);
    gp::GpImageAttributes* a = nullptr;
    ASSERT_EQ(gp::GdipCreateImageAttributes(&a), gp::Ok);
    gp::ColorMap map[2] = {{0xFF000002u, 0xFF00FF00u}, {0xFF000005u, 0xFF0000FFu}};
    ASSERT_EQ(gp::GdipSetImageAttributesRemapTable(a, gp::ColorAdjustTypeBitmap, 1, 2, map), gp::Ok);
    // Keyed out: the blue that pixel 5 becomes.
    ASSERT_EQ(gp::GdipSetImageAttributesColorKeys(a, gp::ColorAdjustTypeBitmap, 1, 0xFF0000FFu, 0xFF0000FFu), gp::Ok);
    // Columns 1 and 2 of the image, each twice as wide.
    ASSERT_EQ(gp::GdipDrawImageRectRect(g, image, 4, 4, 4, 2, 1, 0, 2, 2, gp::UnitPixel, a, nullptr, nullptr), gp::Ok);
    EXPECT_EQ(At(c, 4, 4), 0x00FF00u);
    EXPECT_EQ(At(c, 5, 4), 0x00FF00u);
    EXPECT_EQ(At(c, 6, 4), 0x000003u);
    EXPECT_EQ(At(c, 4, 5), 0xFFFFFFu);   // keyed
    EXPECT_EQ(At(c, 6, 5), 0x000006u);
    EXPECT_EQ(At(c, 3, 4), 0xFFFFFFu);
    EXPECT_EQ(At(c, 8, 4), 0xFFFFFFu);
    EXPECT_EQ(gp::GdipDrawImageRectRect(g, image, 0, 0, 4, 4, 2, 0, 2, 2, gp::UnitPixel, a, nullptr, nullptr),
              gp::InvalidParameter);
    EXPECT_EQ(gp::GdipSetImageAttributesRemapTable(a, gp::ColorAdjustTypeBitmap, 1, 0, map), gp::InvalidParameter);
    gp::GdipDisposeImageAttributes(a);
    gp::GdipDeleteGraphics(g);
    gp::GdipDisposeImage(image);
}

// An enhanced metafile as an image plays under the graphics' world transform: moved and
// scaled with it, onto the context's own pixels.
TEST(GdiPlusImages, MetafilesPlayUnderTheWorldTransform) {
    Started s;
    gdi::HDC rec = mf::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    ASSERT_NE(rec, 0u);
    gdi::Rect box{0, 0, 10, 10};
    gdi::FillRect(rec, &box, gdi::GetStockObject(gdi::BLACK_BRUSH));
    mf::HENHMETAFILE h = mf::CloseEnhMetaFile(rec);
    ASSERT_NE(h, 0u);
    gp::GpMetafile* m = nullptr;
    ASSERT_EQ(gp::GdipCreateMetafileFromEmf(h, 1, &m), gp::Ok);
    auto* image = reinterpret_cast<gp::GpImage*>(m);
    uint32_t w = 0, hh = 0;
    gp::GdipGetImageWidth(image, &w);
    gp::GdipGetImageHeight(image, &hh);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(hh, 10u);

    Canvas c(64, 64, 32);
    White(c);
    gp::GpGraphics* g = nullptr;
    ASSERT_EQ(gp::GdipCreateFromHDC(c.dc, &g), gp::Ok);
    ASSERT_EQ(gp::GdipTranslateWorldTransform(g, 20, 10, gp::MatrixOrderPrepend), gp::Ok);
    ASSERT_EQ(gp::GdipScaleWorldTransform(g, 2, 2, gp::MatrixOrderPrepend), gp::Ok);
    ASSERT_EQ(gp::GdipDrawImageRect(g, image, 0, 0, 10, 10), gp::Ok);
    EXPECT_EQ(At(c, 21, 11), 0u);
    EXPECT_EQ(At(c, 38, 28), 0u);
    EXPECT_EQ(At(c, 19, 11), 0xFFFFFFu);
    EXPECT_EQ(At(c, 42, 11), 0xFFFFFFu);
    EXPECT_EQ(At(c, 21, 32), 0xFFFFFFu);
    // Under a clip path (the left half of the picture's place), only the part inside plays.
    White(c);
    ASSERT_EQ(gp::GdipResetWorldTransform(g), gp::Ok);
    gp::GpPath* clip = nullptr;
    ASSERT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &clip), gp::Ok);
    const gp::PointF half[4] = {{0, 0}, {29.5f, 0}, {29.5f, 63}, {0, 63}};
    ASSERT_EQ(gp::GdipAddPathPolygon(clip, half, 4), gp::Ok);
    ASSERT_EQ(gp::GdipSetClipPath(g, clip, gp::CombineModeReplace), gp::Ok);
    ASSERT_EQ(gp::GdipTranslateWorldTransform(g, 20, 10, gp::MatrixOrderPrepend), gp::Ok);
    ASSERT_EQ(gp::GdipScaleWorldTransform(g, 2, 2, gp::MatrixOrderPrepend), gp::Ok);
    ASSERT_EQ(gp::GdipDrawImageRect(g, image, 0, 0, 10, 10), gp::Ok);
    EXPECT_EQ(At(c, 21, 11), 0u);
    EXPECT_EQ(At(c, 29, 28), 0u);
    EXPECT_EQ(At(c, 31, 11), 0xFFFFFFu);
    EXPECT_EQ(At(c, 38, 28), 0xFFFFFFu);
    gp::GdipResetClip(g);
    gp::GdipDeletePath(clip);
    // The context's own mapping is as it was.
    EXPECT_EQ(gdi::GetGraphicsMode(c.dc), gdi::GM_COMPATIBLE);
    EXPECT_EQ(gp::GdipImageRotateFlip(image, gp::Rotate90FlipNone), gp::NotImplemented);
    EXPECT_EQ(gp::GdipCreateMetafileFromEmf(0, 0, &m), gp::InvalidParameter);
    gp::GdipDeleteGraphics(g);
    gp::GdipDisposeImage(image);
}

// A pen made from a brush strokes with that brush: a vertical-hatch pen inks every eighth column.
TEST(GdiPlusPens, PensMadeFromBrushesStrokeWithThem) {
    Started s;
    Canvas c(40, 20, 32);
    White(c);
    gp::GpGraphics* g = nullptr;
    ASSERT_EQ(gp::GdipCreateFromHDC(c.dc, &g), gp::Ok);
    ASSERT_EQ(gp::GdipSetSmoothingMode(g, gp::SmoothingModeNone), gp::Ok);
    gp::GpHatch* h = nullptr;
    ASSERT_EQ(gp::GdipCreateHatchBrush(gp::HatchStyleVertical, 0xFF000000u, 0xFFFFFFFFu, &h), gp::Ok);
    gp::GpPen* pen = nullptr;
    ASSERT_EQ(gp::GdipCreatePen2(reinterpret_cast<gp::GpBrush*>(h), 6, gp::UnitWorld, &pen), gp::Ok);
    gp::GdipDeleteBrush(reinterpret_cast<gp::GpBrush*>(h));
    ASSERT_EQ(gp::GdipDrawLine(g, pen, 0, 10, 39, 10), gp::Ok);
    int dark = 0;
    for (int x = 0; x < 40; ++x) dark += At(c, x, 10) == 0;
    EXPECT_EQ(dark, 5);
    gp::GdipDeletePen(pen);
    gp::GdipDeleteGraphics(g);
}

} // namespace
