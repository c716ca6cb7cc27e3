// The Type 1 reader over a font pool with a URW base font: the row a face gets only once the
// database describes it, the binding's scaled matrix, glyph outlines whose points lie on
// FreeType's curves, and glyphs drawn into a 1-bit context beside FreeType's mono rendering.
#ifdef VX_HAVE_FREETYPE
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fnt_type1_testutil.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "fonts/type1/fnt_type1_front.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "testsupport/temp_folders.h"
#include "vx/com.h"

using namespace vx::fnt;
using namespace type1test;

namespace {

const std::string kUrw = "/usr/share/fonts/type1/urw-base35";
constexpr const char* kFace = "NimbusSans-Regular";

// FreeType's outline of a glyph, unscaled, y turned down, curves as dense polylines.
std::vector<std::vector<std::pair<double, double>>> FreeTypePolylines(FT_Face face, const char* name) {
    // FreeType calls plain function pointers, so the state travels through the void pointer. The
    // current point is kept because a cubic arrives without its starting point, which is where the
    // previous segment ended.
    struct Sink {
        std::vector<std::vector<std::pair<double, double>>> lines;
        double x = 0, y = 0;
        // Starts a new polyline for each contour. FreeType sends a move before a contour's first
        // segment, which is what lets Line and Cubic append to the last polyline without checking
        // that there is one. The sign of y is turned because FreeType's y grows upwards and the
        // reader's points grow downwards.
        static int Move(const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->x = double(to->x);
            s->y = -double(to->y);
            s->lines.push_back({{s->x, s->y}});
            return 0;
        }
        static int Line(const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->x = double(to->x);
            s->y = -double(to->y);
            s->lines.back().push_back({s->x, s->y});
            return 0;
        }
        // Type 1 charstrings have just lines and cubics, so this fills the slot in FreeType's
        // table; it would draw the chord to the end point.
        static int Conic(const FT_Vector*, const FT_Vector* to, void* u) { return Line(to, u); }
        static int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            const double x0 = s->x, y0 = s->y, x1 = double(a->x), y1 = -double(a->y), x2 = double(b->x),
                         y2 = -double(b->y), x3 = double(to->x), y3 = -double(to->y);
            // Starts at 1 because the curve's first point already ends the polyline. At i = 200, t
            // is 1 and the formula gives exactly (x3, y3), so the next segment joins without a
            // gap.
            for (int i = 1; i <= 200; ++i) {
                const double t = i / 200.0, m = 1 - t;
                s->lines.back().push_back({m * m * m * x0 + 3 * m * m * t * x1 + 3 * m * t * t * x2 + t * t * t * x3,
                                           m * m * m * y0 + 3 * m * m * t * y1 + 3 * m * t * t * y2 + t * t * t * y3});
            }
            s->x = x3;
            s->y = y3;
            return 0;
        }
    } sink;
    const FT_UInt gi = FT_Get_Name_Index(face, const_cast<char*>(name));
    // FT_LOAD_NO_SCALE leaves the points in font units with no hinting, the same units the tests
    // bring the reader's points back to. A failed load gives an empty list, which the caller
    // asserts against.
    if (FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE)) return {};
    FT_Outline_Funcs f{Sink::Move, Sink::Line, Sink::Conic, Sink::Cubic, 0, 0};
    FT_Outline_Decompose(&face->glyph->outline, &f, &sink);
    // Closes every contour, so that points on its last side are measured too. Where the contour
    // already ended at its start this adds a segment of zero length, which Distance treats as a
    // point.
    for (auto& l : sink.lines) l.push_back(l.front());
    return sink.lines;
}

// Shortest distance from a point to any segment of any contour, by brute force. Without a segment
// the result stays 1e300, so an empty outline fails a tolerance check instead of passing it.
double Distance(const std::vector<std::vector<std::pair<double, double>>>& lines, double x, double y) {
    double best = 1e300;
    for (const auto& l : lines)
        for (size_t i = 1; i < l.size(); ++i) {
            const double ax = l[i - 1].first, ay = l[i - 1].second, bx = l[i].first, by = l[i].second;
            const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
            // len is the squared length, which makes t the projection as a fraction of the
            // segment. For (0,0) to (10,0) and the point (12,5), t is 120 / 100 = 1.2, clamped to
            // 1, and the distance is taken to the end point: about 5.39. A segment of zero length
            // takes t = 0 and avoids the division.
            double t = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0;
            t = std::max(0.0, std::min(1.0, t));
            best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
        }
    return best;
}

// The reader and FreeType open the same PFB, so differences come from the code and not from the
// font. Describe is left to the tests, since the first one needs to see the face before the
// database knows it.
class Type1ReaderPeers : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string t1 = kUrw + "/" + kFace + ".t1";
        // A skip leaves SetUp here and the test body does not run, but TearDown still does, with
        // the pointers at null.
        if (!std::filesystem::exists(t1)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
        if (!Have("t1binary")) GTEST_SKIP() << "t1utils is not installed";
        ASSERT_TRUE(folders_.Make("t1peers"));
        pfb_ = folders_.dir() + "/" + kFace + ".pfb";
        ASSERT_EQ(system(("t1binary '" + t1 + "' '" + pfb_ + "' 2>/dev/null").c_str()), 0);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
        snprintf(spec.name, sizeof spec.name, "pool.fdb");
        pool_ = FNT_PoolCreate(&spec);
        ASSERT_NE(pool_, nullptr);
        PoolLoad(pool_);
        ASSERT_NE(pool_->resources, nullptr);
        reader_ = SetReader(pool_->resources, kType1);
        ASSERT_NE(reader_, nullptr);
        FLR_FileSpec file{};
        snprintf(file.folder, sizeof file.folder, "%s", folders_.dir().c_str());
        snprintf(file.name, sizeof file.name, "%s.pfb", kFace);
        // The outcome of adding the file is checked through findFont just below: a record for the
        // face shows that the file was accepted.
        Type1ReaderOps()->addFile(reader_, &file);
        record_ = Type1ReaderOps()->findFont(reader_, kFace, 0);
        ASSERT_NE(record_, nullptr);
        ASSERT_EQ(FT_Init_FreeType(&ft_), 0);
        ASSERT_EQ(FT_New_Face(ft_, pfb_.c_str(), 0, &face_), 0);
    }
    // Runs after a skip or a failed assertion as well, hence the null checks. The face has to go
    // before the library, because FT_Done_FreeType also destroys the faces that are still open.
    void TearDown() override {
        SEL_CloseCurrentFont();
        if (face_) FT_Done_Face(face_);
        if (ft_) FT_Done_FreeType(ft_);
        if (pool_) FNT_PoolDestroy(pool_);
    }
    // The face described to the database: a row of one size, 800 up and 200 down.
    int32_t Describe() {
        FontDescription d{};
        snprintf(d.faceName, sizeof d.faceName, "%s", kFace);
        d.kind = kType1;
        // The height equals ascent plus descent, 800 + 200. The tests rely on this cell of 1000:
        // an outline height of 1000 gives scale 1 and a bound height of 40000 gives 40.
        d.height = 1000;
        d.ascent = 800;
        d.descent = 200;
        d.missingWidth = d.averageWidth = 500;
        return StoreDescription(pool_, &d);
    }
    vxtest::TempFolders folders_;
    std::string pfb_;
    FontPool* pool_ = nullptr;
    void* reader_ = nullptr;
    void* record_ = nullptr;
    FT_Library ft_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST_F(Type1ReaderPeers, RowsOnlyForDescribedFacesAndOutlinesOnFreeTypesCurves) {
    const FontReaderOps& ops = *Type1ReaderOps();
    FontNameTable* names = PoolNames(pool_);
    // Taken before the first query, so that a name added by the failing lookup would show in the
    // count.
    const int32_t before = names->count;
    // Not described: no row, and the name does not stay behind.
    EXPECT_EQ(ops.queryRow(reader_, record_), -1);
    EXPECT_EQ(names->count, before);
    ASSERT_EQ(Describe(), 0);
    const int32_t row = ops.queryRow(reader_, record_);
    ASSERT_GE(row, 0);
    EXPECT_EQ(row, FindName(names, kFace));
    // A second query has to find the same row and not add another.
    EXPECT_EQ(ops.queryRow(reader_, record_), row);

    std::vector<int32_t> xy(2 * kPointCapacity), counts(64);
    int32_t compared = 0;
    for (const char* glyph : {"A", "O", "g", "at", "Aacute"}) {
        SCOPED_TRACE(glyph);
        const auto theirs = FreeTypePolylines(face_, glyph);
        ASSERT_FALSE(theirs.empty());
        // Single letters are their own code. The two longer names need theirs spelled out: the at
        // sign is 0x40 and A with acute is 0xC1 in Latin-1.
        const uint16_t code = strcmp(glyph, "at") == 0 ? '@' : strcmp(glyph, "Aacute") == 0 ? 0xC1 : uint16_t(glyph[0]);
        struct Case {
            const char* what;
            bool matrix;
            double height;
            int32_t dx, dy;
            double scale;
        };
        // The matrix of the third case is the identity, 65536 being 1.0 in 16.16. The factor 2
        // comes from the height, 2000 over the cell of 1000.
        for (const Case& c : {Case{"unscaled", false, 1000, 0, 0, 1}, Case{"offset", false, 1000, 300, -40, 1},
                              Case{"twice through the matrix", true, 2000, 0, 0, 2}}) {
            SCOPED_TRACE(c.what);
            // Set again for every case because the call writes its results over them.
            int32_t points = kPointCapacity, contours = 64, missing = 1;
            GlyphMatrix m{65536, 0, 0, 65536};
            ASSERT_EQ(ops.glyphOutline(reader_, record_, c.matrix ? &m : nullptr, c.dx, c.dy, c.height, code, 0,
                                       xy.data(), &points, counts.data(), &contours, &missing, -1),
                      0);
            EXPECT_EQ(size_t(contours), theirs.size());
            // The contour counts have to add up to the point count, or points would belong to no
            // contour.
            int32_t total = 0;
            for (int32_t k = 0; k < contours; ++k) total += counts[size_t(k)];
            EXPECT_EQ(total, points);
            ASSERT_GT(points, 3);
            double worst = 0;
            for (int32_t i = 0; i < points; ++i) {
                // Fine points carry 12 bits of fraction; the offset is added to them as it comes.
                const double x = (xy[size_t(2 * i)] - c.dx) / 4096.0 / c.scale,
                             y = (xy[size_t(2 * i + 1)] - c.dy) / 4096.0 / c.scale;
                worst = std::max(worst, Distance(theirs, x, y));
            }
            // The tolerance is one font unit, measured after the scale is taken out, so all three
            // cases are held to the same limit.
            EXPECT_LE(worst, 1.0) << "worst " << worst;
            compared += points;
        }
    }
    // Keeps the test from passing on outlines that hold hardly any points.
    EXPECT_GT(compared, 200);
    // A space has no outline and no box.
    int32_t points = kPointCapacity, contours = 64, missing = 1;
    EXPECT_EQ(ops.glyphOutline(reader_, record_, nullptr, 0, 0, 1000, ' ', 0, xy.data(), &points, counts.data(),
                               &contours, &missing, -1),
              0);
    EXPECT_EQ(contours, 0);
}

// The point count is only written: the buffer is the library's point buffer, so a count of
// nothing or too little on the way in still gives the whole outline and its total.
TEST_F(Type1ReaderPeers, OutlinePointCountIsOnlyWritten) {
    ASSERT_EQ(Describe(), 0);
    const FontReaderOps& ops = *Type1ReaderOps();
    std::vector<int32_t> want(2 * kPointCapacity), counts(64);
    int32_t total = kPointCapacity, contours = 64, missing = 1;
    ASSERT_EQ(ops.glyphOutline(reader_, record_, nullptr, 0, 0, 1000, 'O', 0, want.data(), &total, counts.data(),
                               &contours, &missing, -1),
              0);
    ASSERT_GT(total, 3);
    // Cuts the reference down to the points written, two integers each, so that the vectors can be
    // compared whole.
    want.resize(size_t(2 * total));
    struct In {
        const char* what;
        int32_t count;
    };
    for (const In& in : {In{"zero", 0}, In{"too small", 3}, In{"enough", total}, In{"the buffer's room", kPointCapacity}}) {
        SCOPED_TRACE(in.what);
        // The filler makes a point that was counted but not written show up as a difference from
        // the reference.
        std::vector<int32_t> xy(2 * kPointCapacity, 0x55555555);
        // The contour count gets its own variable here, because contours still holds the reference
        // value.
        int32_t points = in.count, c = 64;
        missing = 1;
        ASSERT_EQ(ops.glyphOutline(reader_, record_, nullptr, 0, 0, 1000, 'O', 0, xy.data(), &points, counts.data(),
                                   &c, &missing, -1),
                  0);
        EXPECT_EQ(points, total);
        EXPECT_EQ(c, contours);
        xy.resize(size_t(2 * points));
        EXPECT_TRUE(xy == want);
    }
}

TEST_F(Type1ReaderPeers, BoundGlyphsDrawAsFreeTypeRendersThem) {
    ASSERT_EQ(Describe(), 0);
    const FontReaderOps& ops = *Type1ReaderOps();
    FontSpec spec{};
    snprintf(spec.faceName, sizeof spec.faceName, "%s", kFace);
    // Black text is needed below, where a pixel counts as ours when GetPixel gives 0.
    spec.textColour = 0;
    spec.backColour = 0xFFFFFF;
    // 72 units of the matrix make a pixel per em; the height over the cell of 1000 gives 40.
    const GlyphMatrix m{72 * 65536, 0, 0, 72 * 65536};
    auto* d = static_cast<Type1DeviceFont*>(ops.bindDevice(reader_, record_, &spec, 40000.0, &m, nullptr, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->row, ops.queryRow(reader_, record_));
    EXPECT_EQ(d->own.ascent, 800);
    EXPECT_EQ(d->asked.descent, 200);
    // In numbers: 72 * 65536 is 4718592, 40 * 65536 is 2621440, and their product over 65536 is
    // 188743680, or 2880 in 16.16. The product itself needs 64 bits.
    EXPECT_EQ(d->matrix.a, int32_t(int64_t(72 * 65536) * int32_t(40.0 * 65536) / 65536));
    EXPECT_EQ(d->matrix.b, 0);
    EXPECT_EQ(d->embedded, nullptr);

    const int W = 160, H = 80;
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(W, H, 1, 1, nullptr);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, bm);
    os::gdi::Rect all{0, 0, W, H};
    os::gdi::FillRect(dc, &all, os::gdi::HBRUSH(os::gdi::GetStockObject(os::gdi::WHITE_BRUSH)));
    COM_GUI gui{};
    gui.dc = VXHANDLE(dc);
    GlyphDrawOptions straight{0x4001, 0, 0, nullptr};
    const std::string word = "Raster";
    std::map<std::pair<int, int>, int> theirs;
    // 40 pixels per em, the same size the binding gives.
    FT_Set_Pixel_Sizes(face_, 0, 40);
    int pen = 10;
    for (char ch : word) {
        const std::string name(1, ch);
        ASSERT_EQ(ops.drawGlyph(reader_, d, nullptr, &gui, pen, 60, 0, uint16_t(ch), 0, &straight), 0) << ch;
        const FT_UInt gi = FT_Get_Name_Index(face_, const_cast<char*>(name.c_str()));
        ASSERT_EQ(FT_Load_Glyph(face_, gi, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO), 0);
        ASSERT_EQ(FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& b = face_->glyph->bitmap;
        // Rows are pitch bytes apart and the leftmost pixel is the highest bit: x = 10 is byte 1,
        // shifted right by 5. bitmap_top counts upwards from the baseline, so a top of 29 puts the
        // first row at 60 - 29 = 31.
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x)
                if ((b.buffer[y * unsigned(b.pitch) + x / 8] >> (7 - x % 8)) & 1)
                    theirs[{pen + face_->glyph->bitmap_left + int(x), 60 - face_->glyph->bitmap_top + int(y)}] = 1;
        pen += 30;
    }
    // True where one of the eight neighbours differs from the pixel in FreeType's rendering, which
    // makes it a border pixel of the ink or of the background.
    auto edge = [&](int x, int y) {
        const bool v = theirs.count({x, y}) > 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((theirs.count({x + dx, y + dy}) > 0) != v) return true;
        return false;
    };
    // differ counts all mismatches, inner those away from a border, and ink the black pixels of
    // our own drawing.
    int64_t differ = 0, inner = 0, ink = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool ours = os::gdi::GetPixel(dc, x, y) == 0;
            ink += ours;
            if (ours != (theirs.count({x, y}) > 0)) {
                ++differ;
                inner += !edge(x, y);
            }
        }
    // The two rasterizers may disagree about border pixels, but not inside a stroke or out on the
    // background.
    EXPECT_EQ(inner, 0);
    // A stroke two pixels wide is all border, so its loss would not count as inner. The lower
    // bound on ink catches glyphs that are missing or too thin.
    EXPECT_GT(ink, int64_t(theirs.size()) * 9 / 10);
    // The limit is relative to FreeType's ink and not to the canvas, whose blank area would hide
    // errors: 1000 ink pixels allow 150 differences.
    EXPECT_LE(double(differ), 0.15 * double(theirs.size())) << differ << " of " << theirs.size();
    // The bitmap has to be deselected before it is deleted, and the context goes last.
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteObject(bm);
    os::gdi::DeleteDC(dc);
    // Handed back while the reader and its pool still exist; TearDown destroys the pool.
    EXPECT_EQ(ops.releaseDevice(reader_, d, nullptr), 0);
}

} // namespace
#endif
