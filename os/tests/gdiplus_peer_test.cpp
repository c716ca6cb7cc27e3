// The 2-D drawing interface against two SVG renderers: a table of shapes (curves, fill
// rules, transforms, textures, gradients) drawn through the flat calls, each in a cell of
// one canvas, and the same shapes as SVG rendered by librsvg and by the vector editor.
#include <gtest/gtest.h>

#include "os/gdiplus.h"

#include "gdi_support.h"
#include "test_support.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace gp = os::gdiplus;
using gditest::Canvas;

// The grid holds 4 x 3 cells of 100 units, so the canvas is 400 x 300. Drawing, the SVG layout and
// the comparison all derive a cell's corner from these constants, and ReadPng refuses pictures of
// another size. One more shape than 12 needs another row here.
constexpr int kCell = 100, kColumns = 4, kRows = 3, kW = kCell * kColumns, kH = kCell * kRows;

// Keeps the interface started for one scope. Declared ahead of the drawing objects in the test, it
// is destroyed after them, so graphics, pens and brushes are gone before the shutdown call.
struct Started {
    uintptr_t token = 0;
    Started() {
        gp::GdiplusStartupInput in;
        EXPECT_EQ(gp::GdiplusStartup(&token, &in, nullptr), gp::Ok);
    }
    ~Started() { gp::GdiplusShutdown(token); }
};

// Asks the shell whether the program is on the PATH, with its output discarded; only exit status 0
// counts as present.
bool Have(const char* program) {
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// A PNG as 0xRRGGBB pixels, top-down; empty when it cannot be read.
std::vector<uint32_t> ReadPng(const std::string& file) {
    std::vector<uint32_t> px;
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    // The size is checked along with the status because the loops below read kW x kH pixels
    // whatever the file holds; a smaller picture would be read past its end. Cairo hands back an
    // error surface rather than null, so destroying it on this path is valid.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) != kW ||
        cairo_image_surface_get_height(s) != kH) {
        cairo_surface_destroy(s);
        return px;
    }
    // Cairo requires a flush before the pixels are read directly, so that pending drawing reaches
    // memory.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // Only ARGB32 carries alpha; in RGB24 the top byte is undefined, so such pixels are taken as
    // opaque.
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t v;
            std::memcpy(&v, data + y * stride + 4 * x, 4);
            // Premultiplied over white, for a renderer that leaves the page transparent.
            uint32_t a = alpha ? v >> 24 : 255, out = 0;
            // Each premultiplied channel gains the white that shows through, 255 - a. Black at
            // alpha 128 gives 0 + 127, so the pixel becomes 0x7F7F7F; at alpha 255 nothing is
            // added. The cap keeps a rounded-up channel from spilling into its neighbour.
            for (int sh = 0; sh < 24; sh += 8) out |= std::min<uint32_t>(255, ((v >> sh) & 0xFF) + 255 - a) << sh;
            px.push_back(out);
        }
    cairo_surface_destroy(s);
    return px;
}

struct Shape {
    const char* name;
    // The kind does not affect drawing; it selects the comparison: overlap of dark pixels with one
    // limit for fills and a looser one for strokes, or mean colour difference for gradients.
    enum Kind { Fill, Stroke, Gradient } kind;
    std::function<void(gp::GpGraphics*)> draw;   // in the cell's own units
    std::string svg;                              // the same, in the cell's own units
};

// Cardinal curves as the interface defines them: Béziers whose handles lie a third of the
// tension times the neighbours' chord from each point.
std::string CardinalPath(const std::vector<gp::PointF>& p, float tension, bool closed) {
    int n = int(p.size());
    // Neighbours of the end points need a rule. A closed curve wraps, so at(-1) is the last point;
    // the second modulo is there because % keeps the sign in C++. An open curve repeats its end
    // points. Both forms need at least one point.
    auto at = [&](int i) { return closed ? p[size_t(((i % n) + n) % n)] : p[size_t(std::clamp(i, 0, n - 1))]; };
    std::ostringstream d;
    d << "M " << p[0].X << " " << p[0].Y;
    float k = tension / 3;
    // A closed curve has one segment more than an open one, from the last point back to the first.
    for (int i = 0; i < (closed ? n : n - 1); ++i) {
        gp::PointF a = at(i), b = at(i + 1), before = at(i - 1), after = at(i + 2);
        // The handle at a follows the chord from before to b, the one at b the chord from a to
        // after. For the first segment of the wave at tension 0.5, k is 1/6, and a = (10,70)
        // stands in for its missing neighbour: the handles are (14.17, 61.67) and (26.67, 19.17).
        d << " C " << a.X + k * (b.X - before.X) << " " << a.Y + k * (b.Y - before.Y) << " " << b.X - k * (after.X - a.X)
          << " " << b.Y - k * (after.Y - a.Y) << " " << b.X << " " << b.Y;
    }
    if (closed) d << " Z";
    return d.str();
}

// Opaque black, the colour Dark looks for. The caller owns the brush and must delete it.
gp::GpBrush* Solid() {
    gp::GpSolidFill* b = nullptr;
    EXPECT_EQ(gp::GdipCreateSolidFill(0xFF000000u, &b), gp::Ok);
    return reinterpret_cast<gp::GpBrush*>(b);
}
// The width is in world units, so a world transform scales the stroke as SVG scales its own. The
// caller deletes the pen.
gp::GpPen* Pen(float width) {
    gp::GpPen* p = nullptr;
    EXPECT_EQ(gp::GdipCreatePen1(0xFF000000u, width, gp::UnitWorld, &p), gp::Ok);
    return p;
}

// A 4 x 4 texture, black in its left column and top row, white elsewhere.
gp::GpImage* Texture() {
    uint32_t px[16];
    for (int i = 0; i < 16; ++i) px[i] = (i % 4 == 0 || i < 4) ? 0 : 0xFFFFFF;
    os::bitmap::BitmapInfoHeader h;
    h.width = 4;
    // A negative height marks the rows as top-down, so the first four pixels are the top row.
    h.height = -4;
    h.bitCount = 32;
    os::bitmap::HBITMAP b =
        os::bitmap::CreateDIBitmap(0, &h, os::bitmap::CBM_INIT, px, nullptr, os::bitmap::DIB_RGB_COLORS);
    gp::GpBitmap* out = nullptr;
    EXPECT_EQ(gp::GdipCreateBitmapFromHBITMAP(b, 0, &out), gp::Ok);
    os::gdi::DeleteObject(b);
    return reinterpret_cast<gp::GpImage*>(out);
}

// Takes any brush, cast to GpBrush, and draws the rectangle as a polygon. Callers pass edges on
// halves: pixel centres lie on whole numbers, so an edge at 7.5 falls between pixels 7 and 8 and
// leaves no partly covered border.
void FillRect(gp::GpGraphics* g, gp::GpBrush* b, float x, float y, float w, float h) {
    gp::PointF r[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    EXPECT_EQ(gp::GdipFillPolygon(g, b, r, 4, gp::FillModeAlternate), gp::Ok);
}

std::vector<Shape> Shapes() {
    // These point lists are static because the draw functions refer to them without capturing, and
    // run after Shapes has returned.
    static const std::vector<gp::PointF> wave = {{10, 70}, {35, 20}, {60, 75}, {90, 25}};
    static const std::vector<gp::PointF> blob = {{20, 20}, {80, 30}, {70, 80}, {25, 70}};
    // The order joins every second tip, so the edges cross and wind twice round the middle
    // pentagon. Alternate filling leaves that pentagon white, winding filling paints it; the two
    // star cells differ only there.
    static const gp::PointF star[5] = {{50, 8}, {76, 88}, {8, 38}, {92, 38}, {24, 88}};
    std::ostringstream starSvg;
    for (const gp::PointF& p : star) starSvg << p.X << "," << p.Y << " ";
    const std::string starPoints = starSvg.str();
    return {
        {"bezier", Shape::Stroke,
         [](gp::GpGraphics* g) {
             gp::GpPen* p = Pen(4);
             EXPECT_EQ(gp::GdipDrawBezier(g, p, 10, 80, 20, 5, 80, 5, 90, 80), gp::Ok);
             gp::GdipDeletePen(p);
         },
         "<path d='M 10 80 C 20 5 80 5 90 80' fill='none' stroke='black' stroke-width='4'/>"},
        {"cardinal", Shape::Stroke,
         [](gp::GpGraphics* g) {
             gp::GpPen* p = Pen(3);
             EXPECT_EQ(gp::GdipDrawCurve2(g, p, wave.data(), int(wave.size()), 0.5f), gp::Ok);
             gp::GdipDeletePen(p);
         },
         "<path d='" + CardinalPath(wave, 0.5f, false) + "' fill='none' stroke='black' stroke-width='3'/>"},
        {"closed cardinal", Shape::Fill,
         [](gp::GpGraphics* g) {
             gp::GpBrush* b = Solid();
             EXPECT_EQ(gp::GdipFillClosedCurve2(g, b, blob.data(), int(blob.size()), 0.7f, gp::FillModeAlternate),
                       gp::Ok);
             gp::GdipDeleteBrush(b);
         },
         "<path d='" + CardinalPath(blob, 0.7f, true) + "' fill='black'/>"},
        {"alternate", Shape::Fill,
         [](gp::GpGraphics* g) {
             gp::GpBrush* b = Solid();
             EXPECT_EQ(gp::GdipFillPolygon(g, b, star, 5, gp::FillModeAlternate), gp::Ok);
             gp::GdipDeleteBrush(b);
         },
         "<polygon points='" + starPoints + "' fill='black' fill-rule='evenodd'/>"},
        {"winding", Shape::Fill,
         [](gp::GpGraphics* g) {
             gp::GpBrush* b = Solid();
             EXPECT_EQ(gp::GdipFillPolygon(g, b, star, 5, gp::FillModeWinding), gp::Ok);
             gp::GdipDeleteBrush(b);
         },
         "<polygon points='" + starPoints + "' fill='black' fill-rule='nonzero'/>"},
        {"turned pie", Shape::Fill,
         [](gp::GpGraphics* g) {
             gp::GpBrush* b = Solid();
             // Prepended operations apply to points in reverse order of the calls: move the centre
             // to the origin, turn by 30 degrees, move back, and then the cell's own offset set by
             // the test. This equals SVG's rotate(30 50 50).
             EXPECT_EQ(gp::GdipTranslateWorldTransform(g, 50, 50, gp::MatrixOrderPrepend), gp::Ok);
             EXPECT_EQ(gp::GdipRotateWorldTransform(g, 30, gp::MatrixOrderPrepend), gp::Ok);
             EXPECT_EQ(gp::GdipTranslateWorldTransform(g, -50, -50, gp::MatrixOrderPrepend), gp::Ok);
             // The box gives centre (50,50) and radii 40 and 25. The sweep of -120 degrees is a
             // true angle, not the ellipse's parameter, so the SVG end point uses the radius in
             // that direction: 1000 / sqrt(625 * 0.25 + 1600 * 0.75) = 27.15, which puts it at
             // about (36.42, 26.48).
             EXPECT_EQ(gp::GdipFillPie(g, b, 10, 25, 80, 50, 0, -120), gp::Ok);
             gp::GdipDeleteBrush(b);
         },
         "<g transform='rotate(30 50 50)'><path d='M 50 50 L 90 50 A 40 25 0 0 0 " +
             std::to_string(50 + 40 * 25 / std::sqrt(25.0 * 25 * 0.25 + 40.0 * 40 * 0.75) * -0.5) + " " +
             std::to_string(50 - 40 * 25 / std::sqrt(25.0 * 25 * 0.25 + 40.0 * 40 * 0.75) * std::sqrt(0.75)) +
             " Z' fill='black'/></g>"},
        {"scaled ellipse", Shape::Stroke,
         [](gp::GpGraphics* g) {
             gp::GpPen* p = Pen(3);
             // The scale widens the pen too: the stroke is 6 across where the outline runs
             // vertically and 3 where it runs horizontally. The ellipse spans 10 to 90 in the
             // cell.
             EXPECT_EQ(gp::GdipScaleWorldTransform(g, 2, 1, gp::MatrixOrderPrepend), gp::Ok);
             EXPECT_EQ(gp::GdipDrawEllipse(g, p, 5, 15, 40, 70), gp::Ok);
             gp::GdipDeletePen(p);
         },
         "<g transform='scale(2 1)'><ellipse cx='25' cy='50' rx='20' ry='35' fill='none' stroke='black' "
         "stroke-width='3'/></g>"},
        {"dashed round", Shape::Stroke,
         [](gp::GpGraphics* g) {
             gp::GpPen* p = Pen(6);
             // SVG has a single cap setting for dashes and line ends alike. The peer is given
             // butt, which matches the flat dashes; the round line ends have no counterpart there
             // and count against the overlap.
             EXPECT_EQ(gp::GdipSetPenLineCap197819(p, gp::LineCapRound, gp::LineCapRound, gp::DashCapFlat), gp::Ok);
             EXPECT_EQ(gp::GdipSetPenLineJoin(p, gp::LineJoinRound), gp::Ok);
             // Dash lengths are multiples of the pen width: 3 1 1 1 at width 6 is the 18 6 6 6 of
             // the SVG.
             EXPECT_EQ(gp::GdipSetPenDashStyle(p, gp::DashStyleDashDot), gp::Ok);
             gp::PointF z[4] = {{10, 15}, {90, 15}, {15, 85}, {90, 85}};
             EXPECT_EQ(gp::GdipDrawLines(g, p, z, 4), gp::Ok);
             gp::GdipDeletePen(p);
         },
         "<polyline points='10,15 90,15 15,85 90,85' fill='none' stroke='black' stroke-width='6' "
         "stroke-linecap='butt' stroke-linejoin='round' stroke-dasharray='18 6 6 6'/>"},
        {"tiled texture", Shape::Fill,
         [](gp::GpGraphics* g) {
             gp::GpImage* im = Texture();
             gp::GpTexture* t = nullptr;
             EXPECT_EQ(gp::GdipCreateTexture(im, gp::WrapModeTile, &t), gp::Ok);
             // Texel 0 is centred on coordinate 0 and so spans -0.5 to 0.5, which is why the SVG
             // pattern starts at -0.5.
             FillRect(g, reinterpret_cast<gp::GpBrush*>(t), 7.5f, 7.5f, 80, 80);
             gp::GdipDeleteBrush(reinterpret_cast<gp::GpBrush*>(t));
             gp::GdipDisposeImage(im);
         },
         "<defs><pattern id='tile' patternUnits='userSpaceOnUse' x='-0.5' y='-0.5' width='4' height='4'>"
         "<rect width='4' height='4' fill='white'/><rect width='1' height='4'/><rect width='4' height='1'/>"
         "</pattern></defs><rect x='7.5' y='7.5' width='80' height='80' fill='url(#tile)'/>"},
        {"flipped texture", Shape::Fill,
         [](gp::GpGraphics* g) {
             gp::GpImage* im = Texture();
             gp::GpTexture* t = nullptr;
             // Every other tile is mirrored both ways, so the period doubles to 8 and the texels
             // run 0 1 2 3 3 2 1 0. The black line therefore falls on columns and rows 0 and 7, as
             // the SVG pattern draws it.
             EXPECT_EQ(gp::GdipCreateTexture(im, gp::WrapModeTileFlipXY, &t), gp::Ok);
             FillRect(g, reinterpret_cast<gp::GpBrush*>(t), 7.5f, 7.5f, 80, 80);
             gp::GdipDeleteBrush(reinterpret_cast<gp::GpBrush*>(t));
             gp::GdipDisposeImage(im);
         },
         "<defs><pattern id='flip' patternUnits='userSpaceOnUse' x='-0.5' y='-0.5' width='8' height='8'>"
         "<rect width='8' height='8' fill='white'/><rect width='1' height='8'/><rect x='7' width='1' height='8'/>"
         "<rect width='8' height='1'/><rect y='7' width='8' height='1'/></pattern></defs>"
         "<rect x='7.5' y='7.5' width='80' height='80' fill='url(#flip)'/>"},
        {"linear gradient", Shape::Gradient,
         [](gp::GpGraphics* g) {
             gp::PointF a{10, 0}, b{90, 0};
             gp::GpLineGradient* l = nullptr;
             EXPECT_EQ(gp::GdipCreateLineBrush(&a, &b, 0xFFFF0000u, 0xFF0000FFu, gp::WrapModeTile, &l), gp::Ok);
             gp::ARGB colours[3] = {0xFFFF0000u, 0xFF00C000u, 0xFF0000FFu};
             gp::REAL at[3] = {0, 0.3f, 1};
             // The preset colours replace the two given at creation. Their positions must start at
             // 0 and end at 1; 0.3 lies at x = 10 + 0.3 * 80 = 34.
             EXPECT_EQ(gp::GdipSetLinePresetBlend(l, colours, at, 3), gp::Ok);
             FillRect(g, reinterpret_cast<gp::GpBrush*>(l), 9.5f, 9.5f, 81, 81);
             gp::GdipDeleteBrush(reinterpret_cast<gp::GpBrush*>(l));
         },
         "<defs><linearGradient id='lin' gradientUnits='userSpaceOnUse' x1='10' y1='0' x2='90' y2='0'>"
         "<stop offset='0' stop-color='#ff0000'/><stop offset='0.3' stop-color='#00c000'/>"
         "<stop offset='1' stop-color='#0000ff'/></linearGradient></defs>"
         "<rect x='9.5' y='9.5' width='81' height='81' fill='url(#lin)'/>"},
        {"path gradient", Shape::Gradient,
         [](gp::GpGraphics* g) {
             gp::GpPath* path = nullptr;
             EXPECT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &path), gp::Ok);
             EXPECT_EQ(gp::GdipAddPathEllipse(path, 10, 10, 80, 80), gp::Ok);
             gp::GpPathGradient* pg = nullptr;
             EXPECT_EQ(gp::GdipCreatePathGradientFromPath(path, &pg), gp::Ok);
             gp::PointF c{50, 50};
             EXPECT_EQ(gp::GdipSetPathGradientCenterPoint(pg, &c), gp::Ok);
             EXPECT_EQ(gp::GdipSetPathGradientCenterColor(pg, 0xFFFFFF00u), gp::Ok);
             gp::ARGB around = 0xFF0000FFu;
             int one = 1;
             // The count is passed by pointer. A single colour serves the whole outline, which
             // makes the gradient comparable to a radial one of radius 40.
             EXPECT_EQ(gp::GdipSetPathGradientSurroundColorsWithCount(pg, &around, &one), gp::Ok);
             EXPECT_EQ(gp::GdipFillPath(g, reinterpret_cast<gp::GpBrush*>(pg), path), gp::Ok);
             gp::GdipDeleteBrush(reinterpret_cast<gp::GpBrush*>(pg));
             gp::GdipDeletePath(path);
         },
         "<defs><radialGradient id='rad' gradientUnits='userSpaceOnUse' cx='50' cy='50' r='40'>"
         "<stop offset='0' stop-color='#ffff00'/><stop offset='1' stop-color='#0000ff'/></radialGradient></defs>"
         "<circle cx='50' cy='50' r='40' fill='url(#rad)'/>"},
    };
}

// Mean brightness below 128: a grey of 127 sums to 381 and is dark, 128 sums to 384 and is not. An
// antialiased black edge pixel thus counts once it is about half covered.
bool Dark(uint32_t p) { return ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) < 3 * 128; }

TEST(GdiPlusPeers, ShapesMatchBothSvgRenderers) {
    if (!Have("rsvg-convert")) GTEST_SKIP() << "librsvg2-bin missing";
    Started s;
    std::vector<Shape> shapes = Shapes();
    // The 12 shapes fill the grid exactly. A further one would be placed below the canvas, hence
    // the stop before any drawing.
    ASSERT_LE(shapes.size(), size_t(kColumns * kRows));
    Canvas canvas(kW, kH, 32);
    os::gdi::PatBlt(canvas.dc, 0, 0, kW, kH, os::gdi::WHITENESS);
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kW << "' height='" << kH << "'>"
        << "<rect width='100%' height='100%' fill='white'/>";
    for (size_t i = 0; i < shapes.size(); ++i) {
        // Cells fill row by row: shape 6 gets column 2, row 1, and so the corner (200, 100). The
        // comparison below must use the same formula.
        int ox = int(i % kColumns) * kCell, oy = int(i / kColumns) * kCell;
        gp::GpGraphics* g = nullptr;
        // A new graphics for each shape keeps the transforms that some shapes set from reaching
        // the next cell.
        ASSERT_EQ(gp::GdipCreateFromHDC(canvas.dc, &g), gp::Ok);
        ASSERT_EQ(gp::GdipSetSmoothingMode(g, gp::SmoothingModeAntiAlias), gp::Ok);
        // The offset comes first, so whatever a shape prepends acts within its own cell.
        ASSERT_EQ(gp::GdipTranslateWorldTransform(g, float(ox), float(oy), gp::MatrixOrderPrepend), gp::Ok);
        shapes[i].draw(g);
        gp::GdipDeleteGraphics(g);
        // Pixel centres lie on whole numbers here and on halves in SVG.
        svg << "<svg x='" << ox << "' y='" << oy << "' width='" << kCell << "' height='" << kCell
            << "' overflow='hidden'><g transform='translate(0.5 0.5)'>" << shapes[i].svg << "</g></svg>";
    }
    svg << "</svg>";
    std::vector<uint8_t> bits = canvas.Bits();
    std::vector<uint32_t> ours;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ours.push_back(canvas.Px(bits, x, y) & 0xFFFFFFu);

    vxtest::TempDir dir;
    vxtest::WriteAll(dir / "shapes.svg", svg.str());
    // The name is more than a label: it decides which output file is read and whether the program
    // is looked for first, so it must change together with those tests.
    struct Peer {
        const char* name;
        std::string command;
    } peers[] = {
        {"librsvg", "rsvg-convert -o '" + (dir / "rsvg.png") + "' '" + (dir / "shapes.svg") + "'"},
        {"inkscape", "HOME='" + dir.path() + "' timeout 60 inkscape '" + (dir / "shapes.svg") +
                         "' --export-type=png --export-filename='" + (dir / "inkscape.png") + "'"},
    };
    for (const Peer& p : peers) {
        SCOPED_TRACE(p.name);
        // The second renderer is optional and merely left out, while a missing rsvg-convert skips
        // the whole test.
        if (std::string(p.name) == "inkscape" && !Have("inkscape")) continue;
        std::string out = vxtest::Shell(p.command);
        std::vector<uint32_t> theirs = ReadPng(dir / (std::string(p.name) == "librsvg" ? "rsvg.png" : "inkscape.png"));
        // An unreadable or wrongly sized picture comes back empty and stops here, with the
        // renderer's own output as the message.
        ASSERT_EQ(theirs.size(), ours.size()) << out;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape& sh = shapes[i];
            int ox = int(i % kColumns) * kCell, oy = int(i / kColumns) * kCell;
            size_t both = 0, either = 0;
            double diff = 0;
            size_t n = 0;
            for (int y = oy; y < oy + kCell; ++y)
                for (int x = ox; x < ox + kCell; ++x) {
                    uint32_t a = ours[size_t(y) * kW + x], b = theirs[size_t(y) * kW + x];
                    // Overlap is the pixels dark in both pictures over those dark in either, so
                    // missing and surplus paint both lower it.
                    both += Dark(a) && Dark(b);
                    either += Dark(a) || Dark(b);
                    // Gradients: inside both pictures' painted area, away from its edge.
                    if (sh.kind == Shape::Gradient && x > ox + 12 && x < ox + 88 && y > oy + 12 && y < oy + 88 &&
                        (std::string(sh.name) != "path gradient" || std::hypot(x - ox - 50, y - oy - 50) < 37)) {
                        for (int s2 = 0; s2 < 24; s2 += 8) diff += std::abs(int(a >> s2 & 255) - int(b >> s2 & 255));
                        // One count per channel, to make the mean a per-channel figure. The
                        // sampled columns and rows 13 to 87 lie inside the linear gradient's run
                        // from 10 to 90, clear of the place where tiling would start it again.
                        n += 3;
                    }
                }
            if (sh.kind == Shape::Gradient) {
                // With no pixel sampled the mean becomes 255, which fails the limit instead of
                // passing unmeasured.
                double mean = n ? diff / double(n) : 255;
                std::printf("%s %s mean channel difference %.2f / 255\n", p.name, sh.name, mean);
                EXPECT_LE(mean, 4.0) << sh.name;
                continue;
            }
            // Two cells without a dark pixel score 0, so a shape that neither side drew fails.
            double overlap = either ? double(both) / double(either) : 0;
            std::printf("%s %s overlap %.3f\n", p.name, sh.name, overlap);
            // Strokes get more room because edge pixels, where the renderers may round
            // differently, make up a larger share of a thin line than of a filled area.
            EXPECT_GE(overlap, sh.kind == Shape::Fill ? 0.98 : 0.95) << sh.name;
        }
    }
}

} // namespace
