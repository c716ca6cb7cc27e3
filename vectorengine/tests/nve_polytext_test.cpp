// Outline text: the glyph outlines of a DejaVu Sans string, flattened into figures and
// filled by the renderer, cover what FreeType itself renders of it.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/module.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/stubs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 1000, kH = 220, kBaseline = 180, kPixels = 160;

using PolyText = int32_t (*)(const void*, const int32_t*, const int32_t*, int32_t, NVE_TextRecord, const SEL_DSP*);

struct Figures {
    std::vector<int32_t> points, counts;
    std::vector<double> exact;   // the same points before they are made whole
    double penX = 0, penY = 0, ox = 0;
    void Start(double x, double y) {
        counts.push_back(0);
        Add(x, y);
    }
    void Add(double x, double y) {
        // 26.6 units, y up, to whole pixels (the renderer fills integer points).
        exact.push_back(ox + x / 64.0);
        exact.push_back(kBaseline - y / 64.0);
        points.push_back(int32_t(std::lround(ox + x / 64.0)));
        points.push_back(int32_t(std::lround(kBaseline - y / 64.0)));
        ++counts.back();
        penX = x, penY = y;
    }
};

int MoveTo(const FT_Vector* to, void* u) {
    static_cast<Figures*>(u)->Start(to->x, to->y);
    return 0;
}
int LineTo(const FT_Vector* to, void* u) {
    static_cast<Figures*>(u)->Add(to->x, to->y);
    return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* f = static_cast<Figures*>(u);
    double x0 = f->penX, y0 = f->penY;
    for (int i = 1; i <= 16; ++i) {
        double t = i / 16.0, a = (1 - t) * (1 - t), b = 2 * t * (1 - t), d = t * t;
        f->Add(a * x0 + b * c->x + d * to->x, a * y0 + b * c->y + d * to->y);
    }
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* f = static_cast<Figures*>(u);
    double x0 = f->penX, y0 = f->penY;
    for (int i = 1; i <= 16; ++i) {
        double t = i / 16.0, s = 1 - t;
        f->Add(s * s * s * x0 + 3 * s * s * t * c1->x + 3 * s * t * t * c2->x + t * t * t * to->x,
               s * s * s * y0 + 3 * s * s * t * c1->y + 3 * s * t * t * c2->y + t * t * t * to->y);
    }
    return 0;
}

// FreeType's coverage of the very figures handed to the renderer (whole-number points are
// pixel centres), filled even-odd and, when `stroke`, also stroked one pixel wide with round
// joins, as the thinnest pen outlines them.
std::vector<uint8_t> FreeTypeFigures(FT_Library ft, const Figures& f, bool stroke, bool whole = true) {
    std::vector<FT_Vector> pts;
    std::vector<char> tags;
    std::vector<short> ends;
    size_t at = 0;
    for (int32_t n : f.counts) {
        for (int32_t i = 0; i < n; ++i, ++at) {
            const double x = whole ? f.points[2 * at] : f.exact[2 * at], y = whole ? f.points[2 * at + 1] : f.exact[2 * at + 1];
            pts.push_back({FT_Pos(std::lround(x * 64 + 32)), FT_Pos(std::lround((kH - y) * 64 - 32))});
            tags.push_back(FT_CURVE_TAG_ON);
        }
        ends.push_back(short(pts.size() - 1));
    }
    FT_Outline o{};
    o.n_points = short(pts.size());
    o.n_contours = short(ends.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = FT_OUTLINE_EVEN_ODD_FILL;
    auto render = [&](FT_Outline* outline) {
        std::vector<uint8_t> cover(kW * kH, 0);
        FT_Bitmap b{};
        b.rows = kH, b.width = kW, b.pitch = kW, b.buffer = cover.data();
        b.pixel_mode = FT_PIXEL_MODE_GRAY, b.num_grays = 256;
        FT_Raster_Params p{};
        p.target = &b, p.source = outline, p.flags = FT_RASTER_FLAG_AA;
        EXPECT_EQ(FT_Outline_Render(ft, outline, &p), 0);
        return cover;
    };
    std::vector<uint8_t> cover = render(&o);
    if (!stroke) return cover;
    FT_Stroker st = nullptr;
    EXPECT_EQ(FT_Stroker_New(ft, &st), 0);
    FT_Stroker_Set(st, 32, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    EXPECT_EQ(FT_Stroker_ParseOutline(st, &o, 0), 0);
    FT_UInt np = 0, nc = 0;
    FT_Stroker_GetCounts(st, &np, &nc);
    std::vector<FT_Vector> sp(np);
    std::vector<char> stags(np);
    std::vector<short> sends(nc);
    FT_Outline so{};
    so.points = sp.data(), so.tags = stags.data(), so.contours = sends.data();
    FT_Stroker_Export(st, &so);
    FT_Stroker_Done(st);
    const std::vector<uint8_t> rim = render(&so);
    for (size_t i = 0; i < cover.size(); ++i) cover[i] = uint8_t(std::min(255, cover[i] + rim[i]));
    return cover;
}

double Overlap(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& cover) {
    int both = 0, either = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const bool b = cover[i] > 135;
        both += ours[i] && b, either += ours[i] || b;
    }
    return either ? double(both) / either : 0;
}

TEST(PolyText, OutlinesCoverFreeTypesRendering) {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_EQ(sys->vectorRendererStarted = NVE_Startup(), 1);
    os::Handle lib = os::module::LoadLibrary(std::string(VX_ENGINE_DIR) + "/VX_nve.so");
    ASSERT_NE(lib, 0u);
    auto draw = reinterpret_cast<PolyText>(os::module::GetProcAddress(lib, "iNVE_DrawPolyText"));
    ASSERT_NE(draw, nullptr);

    FT_Library ft;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(ft, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, kPixels), 0);
    Figures f;
    std::vector<uint8_t> theirs(kW * kH, 0);
    FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    double pen = 8;
    for (char ch : std::string("Raster")) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        f.ox = pen;
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &f);
        // The renderer's whole coordinates are pixel centres, FreeType's pixel corners.
        FT_Outline_Translate(&face->glyph->outline, 32, -32);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& b = face->glyph->bitmap;
        int left = int(pen) + face->glyph->bitmap_left, top = kBaseline - face->glyph->bitmap_top;
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x) {
                int X = left + int(x), Y = top + int(y);
                if (X >= 0 && X < kW && Y >= 0 && Y < kH) theirs[Y * kW + X] = std::max(theirs[Y * kW + X], b.buffer[y * b.pitch + x]);
            }
        pen += std::round(face->glyph->advance.x / 64.0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);

    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    COM_GUI gui{};
    gui.dc = VXHANDLE(dc);
    SEL_DSP dsp{};
    dsp.more[nve::kDspSmoothImages] = 1;
    NVE_TextRecord r{};
    r.words[35] = r.words[36] = 0;   // black
    r.words[39] = 1;                 // solid
    ASSERT_EQ(draw(&gui, f.points.data(), f.counts.data(), int32_t(f.counts.size()), r, &dsp), 1);
    std::vector<uint8_t> ours(kW * kH, 0);
    int both = 0, either = 0, theirCount = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Whole-number edges half cover their pixels in both: more than half counts.
            bool a = (gdi::GetPixel(dc, x, y) & 0xFF) < 120, b = theirs[y * kW + x] > 135;
            ours[y * kW + x] = a;
            both += a && b;
            either += a || b;
            theirCount += b;
        }
    ASSERT_GT(either, 500);
    // Every pixel FreeType inks is ours too: the fill covers its rendering.
    EXPECT_GE(double(both) / theirCount, 0.97);
    // What ours adds is a rim along FreeType's edges, never ink of its own away from them: the
    // polygon class strokes the path with its thinnest pen, half a pixel each side (8 % more
    // ink), and the figures' whole-pixel points move each edge by up to half a pixel (0.927
    // measured, 0.97 not reachable: see below).
    int strays = 0;
    for (int y = 1; y + 1 < kH; ++y)
        for (int x = 1; x + 1 < kW; ++x) {
            if (!ours[y * kW + x] || theirs[y * kW + x] > 135) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = theirs[(y + dy) * kW + x + dx] > 0;
            strays += !near;
        }
    EXPECT_EQ(strays, 0);
    EXPECT_GE(double(both) / either, 0.91);
    // The drawing is the fill and the polygon class's hairline, centred on the figures: against
    // FreeType filling and stroking the same figures one pixel wide it is the same picture
    // (1.000 measured). The whole-pixel points alone cost FreeType's own fill 0.947 against
    // its rendering of the curves.
    FT_Library peer;
    ASSERT_EQ(FT_Init_FreeType(&peer), 0);
    EXPECT_GE(Overlap(ours, FreeTypeFigures(peer, f, true)), 0.97);
    EXPECT_LT(Overlap(ours, FreeTypeFigures(peer, f, false)), 0.95) << "the hairline draws beside the fill";
    // Where the rest goes: FreeType filling the figures with every sub-pixel position kept is
    // its own rendering (0.998), so the flattening and the measure lose nothing; stroked one
    // pixel wide as well it falls to 0.929, so the hairline alone keeps any drawing of the
    // outline rule under 0.97 whatever points it is given, and the whole-pixel points cost
    // 0.002 more.
    auto againstCurves = [&](bool stroke, bool whole) {
        std::vector<uint8_t> cover = FreeTypeFigures(peer, f, stroke, whole);
        for (uint8_t& c : cover) c = c > 135;
        return Overlap(cover, theirs);
    };
    EXPECT_GE(againstCurves(false, false), 0.99);
    EXPECT_LT(againstCurves(true, false), 0.94);
    EXPECT_NEAR(againstCurves(true, true), double(both) / either, 0.003);
    FT_Done_FreeType(peer);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    os::module::FreeLibrary(lib);
    NVE_Shutdown();
    sys->vectorRendererStarted = 0;
}

} // namespace
