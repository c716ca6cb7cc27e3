// Our aliased rasteriser beside cairo's ANTIALIAS_NONE rendering of the same geometry:
// the two may differ only on an edge of cairo's picture, and only in a few pixels.
#include "gdi_support.h"

#include <cairo.h>

#include <cmath>
#include <functional>

using namespace gditest;

namespace {

// Both renderers and the masks share this size, and a mask holds pixel x, y at y * W + x. The
// figures' coordinates are chosen to fit inside it.
constexpr int W = 96, H = 80;

// One shape described twice. The function ours draws it completely, in black, while theirs only
// builds a path that Theirs then strokes or fills. Width, cap and join matter only to strokes, the
// rule only to fills.
struct Figure {
    const char* name;
    std::function<void(HDC)> ours;
    std::function<void(cairo_t*)> theirs;
    bool stroke;        // cairo strokes rather than fills
    double width;       // of the stroke
    cairo_line_cap_t cap;
    cairo_line_join_t join;
    cairo_fill_rule_t rule;
};

// Turns a figure into a mask that is true where the canvas is black. The page starts white, and a
// figure drawn in another colour would count as not covered.
std::vector<bool> Ours(const Figure& f) {
    Canvas c(W, H, 32);
    PatBlt(c.dc, 0, 0, W, H, WHITENESS);
    f.ours(c.dc);
    std::vector<uint8_t> b = c.Bits();
    std::vector<bool> out(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) out[y * W + x] = (c.Px(b, x, y) & 0xFFFFFF) == 0;
    return out;
}

std::vector<bool> Theirs(const Figure& f) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // With antialiasing off a pixel is either fully black or fully white, so the test for black
    // below misses no partly covered pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, f.rule);
    f.theirs(cr);
    if (f.stroke) {
        // These settings are read when the stroke is made, so they can follow the building of the
        // path.
        cairo_set_line_width(cr, f.width);
        cairo_set_line_cap(cr, f.cap);
        cairo_set_line_join(cr, f.join);
        cairo_set_miter_limit(cr, 10);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    // Cairo may hold back drawing, so the surface must be flushed before its memory is read
    // directly.
    cairo_surface_flush(s);
    std::vector<bool> out(W * H);
    const uint8_t* d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t v;
            // Rows are stepped by cairo's stride, which may be more than 4 * W. The copy avoids
            // reading a uint32_t through a byte pointer, and the mask below drops the byte that
            // RGB24 leaves unused.
            memcpy(&v, d + y * stride + 4 * x, 4);
            out[y * W + x] = (v & 0xFFFFFF) == 0;
        }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// A pixel of cairo's picture with a neighbour of the other value.
bool OnEdge(const std::vector<bool>& m, int x, int y) {
    // Diagonal neighbours count too. Places outside the picture are skipped, so a shape that runs
    // up to the border has no edge there.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int u = x + dx, v = y + dy;
            if (u >= 0 && u < W && v >= 0 && v < H && m[v * W + u] != m[y * W + x]) return true;
        }
    return false;
}

HPEN Geometric(int width, uint32_t cap, uint32_t join) {
    LogBrush lb{BS_SOLID, 0, 0};
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | join, static_cast<uint32_t>(width), &lb, 0, nullptr);
}

// Draws with a pen selected for the call only.
std::function<void(HDC)> WithPen(HPEN* keep, std::function<HPEN()> make, std::function<void(HDC)> draw) {
    // The lambda runs long after WithPen has returned, so it captures by value; `keep` is a
    // pointer, and what it points to must outlive the figure. Each call makes its own pen.
    return [=](HDC dc) {
        HPEN p = make();
        *keep = p;
        HPEN old = SelectObject(dc, p);
        // Without the null brush Ellipse would fill its inside, where cairo only strokes the
        // outline.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        draw(dc);
        // The earlier pen is selected again before the delete, so that the pen being deleted is no
        // longer in use.
        SelectObject(dc, old);
        DeleteObject(p);
    };
}

// Draws the inside of a shape alone: the null pen leaves off the outline, which cairo's fill
// doesn't have either. The mode decides how self-crossing shapes are filled and stays set
// afterwards, while pen and brush are put back.
void Filled(HDC dc, std::function<void(HDC)> draw, int mode) {
    HPEN old = SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(dc, mode);
    draw(dc);
    SelectObject(dc, old);
    SelectObject(dc, ob);
}

// The outline crosses itself and winds twice around the middle, so ALTERNATE leaves a hole there
// and WINDING fills it.
const Point kStar[] = {{48, 4}, {60, 70}, {8, 28}, {88, 28}, {36, 70}};
const Point kZig[] = {{8, 10}, {40, 60}, {52, 12}, {88, 66}, {70, 74}};

// Needs at least one point. Leaving the path open matters for strokes, as only open ends get caps.
void CairoPoly(cairo_t* cr, const Point* p, int n, bool close) {
    cairo_move_to(cr, p[0].x, p[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, p[i].x, p[i].y);
    if (close) cairo_close_path(cr);
}

// Maps a unit circle onto the box: 7, 5, 90, 61 gives the centre 48.5, 33 and the radii 41.5 and
// 28.
void CairoEllipse(cairo_t* cr, double l, double t, double r, double b) {
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(cr, (r - l) / 2, (b - t) / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring undoes the scale but keeps the path. A later stroke then has the same width all
    // round instead of being squashed with the circle.
    cairo_restore(cr);
}

} // namespace

TEST_F(GdiTest, AliasedShapesMatchCairo) {
    HPEN scratch = 0;
    // The GDI call and the cairo path of each entry must describe the same geometry. The thin line
    // is given to cairo half a pixel further on, 5,7 as 5.5,7.5, so that it runs through pixel
    // centres.
    std::vector<Figure> figures = {
        {"star alternate", [](HDC dc) { Filled(dc, [](HDC d) { Polygon(d, kStar, 5); }, ALTERNATE); },
         [](cairo_t* cr) { CairoPoly(cr, kStar, 5, true); }, false, 0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER,
         CAIRO_FILL_RULE_EVEN_ODD},
        {"star winding", [](HDC dc) { Filled(dc, [](HDC d) { Polygon(d, kStar, 5); }, WINDING); },
         [](cairo_t* cr) { CairoPoly(cr, kStar, 5, true); }, false, 0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER,
         CAIRO_FILL_RULE_WINDING},
        {"ellipse", [](HDC dc) { Filled(dc, [](HDC d) { Ellipse(d, 7, 5, 90, 61); }, ALTERNATE); },
         [](cairo_t* cr) { CairoEllipse(cr, 7, 5, 90, 61); }, false, 0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER,
         CAIRO_FILL_RULE_WINDING},
        {"pie", [](HDC dc) { Filled(dc, [](HDC d) { Pie(d, 10, 4, 86, 76, 86, 40, 48, 4); }, ALTERNATE); },
         [](cairo_t* cr) {
             // From angle 0 counterclockwise on screen to the top: cairo's negative direction.
             cairo_save(cr);
             // The box 10, 4, 86, 76 has its centre at 48, 40 and radii 38 and 36. The radial
             // points 86,40 and 48,4 are the arc's ends, at angle 0 and at the top.
             cairo_translate(cr, 48, 40);
             cairo_scale(cr, 38, 36);
             cairo_move_to(cr, 0, 0);
             cairo_arc_negative(cr, 0, 0, 1, 0, -M_PI / 2);
             cairo_close_path(cr);
             cairo_restore(cr);
         },
         false, 0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER, CAIRO_FILL_RULE_WINDING},
        {"thin line", WithPen(&scratch, [] { return CreatePen(PS_SOLID, 1, 0); },
                              [](HDC d) { MoveToEx(d, 5, 7, nullptr); LineTo(d, 90, 61); }),
         [](cairo_t* cr) { cairo_move_to(cr, 5.5, 7.5); cairo_line_to(cr, 90.5, 61.5); }, true, 1,
         CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER, CAIRO_FILL_RULE_WINDING},
        {"wide round polyline", WithPen(&scratch, [] { return Geometric(9, PS_ENDCAP_ROUND, PS_JOIN_ROUND); },
                                        [](HDC d) { Polyline(d, kZig, 5); }),
         [](cairo_t* cr) { CairoPoly(cr, kZig, 5, false); }, true, 9, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND,
         CAIRO_FILL_RULE_WINDING},
        {"wide square mitre polyline", WithPen(&scratch, [] { return Geometric(7, PS_ENDCAP_SQUARE, PS_JOIN_MITER); },
                                               [](HDC d) { Polyline(d, kZig, 5); }),
         [](cairo_t* cr) { CairoPoly(cr, kZig, 5, false); }, true, 7, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER,
         CAIRO_FILL_RULE_WINDING},
        {"wide flat bevel polyline", WithPen(&scratch, [] { return Geometric(8, PS_ENDCAP_FLAT, PS_JOIN_BEVEL); },
                                             [](HDC d) { Polyline(d, kZig, 5); }),
         [](cairo_t* cr) { CairoPoly(cr, kZig, 5, false); }, true, 8, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_BEVEL,
         CAIRO_FILL_RULE_WINDING},
        {"wide ellipse outline", WithPen(&scratch, [] { return Geometric(6, PS_ENDCAP_ROUND, PS_JOIN_ROUND); },
                                         [](HDC d) { Ellipse(d, 12, 10, 84, 70); }),
         [](cairo_t* cr) { CairoEllipse(cr, 12, 10, 84, 70); }, true, 6, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND,
         CAIRO_FILL_RULE_WINDING},
    };
    for (const Figure& f : figures) {
        std::vector<bool> a = Ours(f), b = Theirs(f);
        int diff = 0, covered = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Counts cairo's black pixels, the base for the budget below. Requiring more than
                // 20 keeps an empty picture from passing.
                covered += b[y * W + x];
                if (a[y * W + x] == b[y * W + x]) continue;
                ++diff;
                EXPECT_TRUE(OnEdge(b, x, y)) << f.name << ": differs off an edge at " << x << "," << y;
            }
        EXPECT_GT(covered, 20) << f.name;
        // Edge pixels whose centres lie on or next to an outline may round either way; a
        // one-pixel line steps one pixel a column where cairo's band sometimes takes two.
        int budget = f.stroke && f.width == 1 ? covered / 5 : std::max(6, covered / 25);
        EXPECT_LE(diff, budget) << f.name << ": " << diff << " of " << covered;
    }
}
