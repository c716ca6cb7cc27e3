// The 2-D drawing interface on cairo. A graphics keeps no cairo state between calls: each
// drawing call looks up its context's surface again (the selected bitmap may change or go)
// and wraps the 32-bit rows in an image surface for the call, so pixels are drawn in place
// and the output depends only on the calls. Coordinates follow the platform: pixel centres
// lie on whole numbers, so the device transform moves by half a pixel onto cairo's grid.
#include "os/gdiplus.h"

#include "os/gdi.h"
#include "os/metafile.h"
#include "../gdi/gdi_internal.h"

#include "../freetype_entries.h"
#include "../lazy_library.h"
#include <cairo.h>
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstring>
#include <new>
#include <memory>
#include <set>
#include <vector>

namespace os::gdiplus {

// cairo is opened at the first drawing or PDF call (lazy_library.h), not at every start.
namespace lib {
OS_LAZY_ENTRY("libcairo.so.2", cairo_arc)
OS_LAZY_ENTRY("libcairo.so.2", cairo_arc_negative)
OS_LAZY_ENTRY("libcairo.so.2", cairo_clip)
OS_LAZY_ENTRY("libcairo.so.2", cairo_clip_preserve)
OS_LAZY_ENTRY("libcairo.so.2", cairo_close_path)
OS_LAZY_ENTRY("libcairo.so.2", cairo_create)
OS_LAZY_ENTRY("libcairo.so.2", cairo_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_fill)
OS_LAZY_ENTRY("libcairo.so.2", cairo_font_face_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_font_options_create)
OS_LAZY_ENTRY("libcairo.so.2", cairo_font_options_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_font_options_set_antialias)
OS_LAZY_ENTRY("libcairo.so.2", cairo_font_options_set_hint_style)
OS_LAZY_ENTRY("libcairo.so.2", cairo_ft_font_face_create_for_ft_face)
OS_LAZY_ENTRY("libcairo.so.2", cairo_get_matrix)
OS_LAZY_ENTRY("libcairo.so.2", cairo_get_source)
OS_LAZY_ENTRY("libcairo.so.2", cairo_get_target)
OS_LAZY_ENTRY("libcairo.so.2", cairo_identity_matrix)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_create)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_create_for_data)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_get_data)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_get_height)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_get_stride)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_get_width)
OS_LAZY_ENTRY("libcairo.so.2", cairo_line_to)
OS_LAZY_ENTRY("libcairo.so.2", cairo_mask)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_init)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_init_identity)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_init_rotate)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_init_scale)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_init_translate)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_invert)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_multiply)
OS_LAZY_ENTRY("libcairo.so.2", cairo_matrix_transform_point)
OS_LAZY_ENTRY("libcairo.so.2", cairo_mesh_pattern_begin_patch)
OS_LAZY_ENTRY("libcairo.so.2", cairo_mesh_pattern_end_patch)
OS_LAZY_ENTRY("libcairo.so.2", cairo_mesh_pattern_line_to)
OS_LAZY_ENTRY("libcairo.so.2", cairo_mesh_pattern_move_to)
OS_LAZY_ENTRY("libcairo.so.2", cairo_mesh_pattern_set_corner_color_rgba)
OS_LAZY_ENTRY("libcairo.so.2", cairo_move_to)
OS_LAZY_ENTRY("libcairo.so.2", cairo_new_path)
OS_LAZY_ENTRY("libcairo.so.2", cairo_new_sub_path)
OS_LAZY_ENTRY("libcairo.so.2", cairo_paint)
OS_LAZY_ENTRY("libcairo.so.2", cairo_path_extents)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_add_color_stop_rgba)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_create_for_surface)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_create_linear)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_create_mesh)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_set_extend)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_set_filter)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_set_matrix)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pop_group)
OS_LAZY_ENTRY("libcairo.so.2", cairo_push_group)
OS_LAZY_ENTRY("libcairo.so.2", cairo_rectangle)
OS_LAZY_ENTRY("libcairo.so.2", cairo_restore)
OS_LAZY_ENTRY("libcairo.so.2", cairo_rotate)
OS_LAZY_ENTRY("libcairo.so.2", cairo_save)
OS_LAZY_ENTRY("libcairo.so.2", cairo_scale)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_antialias)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_dash)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_fill_rule)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_font_face)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_font_options)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_font_size)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_line_cap)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_line_join)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_line_width)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_matrix)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_miter_limit)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_operator)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_source)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_source_rgb)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_source_rgba)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_source_surface)
OS_LAZY_ENTRY("libcairo.so.2", cairo_show_glyphs)
OS_LAZY_ENTRY("libcairo.so.2", cairo_status)
OS_LAZY_ENTRY("libcairo.so.2", cairo_stroke)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_flush)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_mark_dirty)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_status)
OS_LAZY_ENTRY("libcairo.so.2", cairo_translate)
OS_LAZY_ENTRY("libcairo.so.2", cairo_user_to_device)
OS_LAZY_ENTRY("libcairo.so.2", cairo_user_to_device_distance)
} // namespace lib

struct GpMatrix {
    cairo_matrix_t m;   // xx=m11 yx=m12 xy=m21 yy=m22 x0=dx y0=dy
};
struct GpBrush {
    virtual ~GpBrush() = default;
    // A copy for a pen to keep; uncounted.
    virtual std::shared_ptr<GpBrush> Copy() const { return std::make_shared<GpBrush>(*this); }
    // The brush as a cairo source for a context whose user-to-device matrix is `ctm` and
    // whose target is width x height pixels; NULL: the plain colour.
    virtual cairo_pattern_t* Pattern(const cairo_matrix_t&, int, int) const { return nullptr; }
    ARGB colour = 0xFF000000u;
};
struct GpSolidFill : GpBrush {
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpSolidFill>(*this); }
};
struct GpHatch : GpBrush {
    HatchStyle style = HatchStyleHorizontal;
    ARGB back = 0xFFFFFFFFu;
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpHatch>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
struct GpLineGradient : GpBrush {
    PointF from, to;
    ARGB end = 0xFF000000u;
    WrapMode wrap = WrapModeTile;
    int32_t gamma = 0;
    std::vector<ARGB> presetColours;
    std::vector<REAL> presetPositions, blendFactors, blendPositions;
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpLineGradient>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
struct GpPen {
    ARGB colour = 0xFF000000u;
    REAL width = 1;
    LineCap start = LineCapFlat, end = LineCapFlat;
    DashCap dashCap = DashCapFlat;
    LineJoin join = LineJoinMiter;
    PenAlignment alignment = PenAlignmentCenter;
    REAL miter = 10;
    DashStyle dash = DashStyleSolid;
    std::vector<REAL> dashes;   // custom lengths, in widths
    REAL dashOffset = 0;
    std::shared_ptr<GpBrush> fill;   // a brush the pen is filled with
};
struct GpPathGradient : GpBrush {
    std::vector<PointF> points;
    PointF centre;
    std::vector<ARGB> surround{0xFFFFFFFFu};
    std::vector<ARGB> presetColours;
    std::vector<REAL> presetPositions;
    REAL focusX = 0, focusY = 0;
    WrapMode wrap = WrapModeClamp;
    int32_t gamma = 0;
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpPathGradient>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
struct GpTexture : GpBrush {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, top-down
    WrapMode wrap = WrapModeTile;
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpTexture>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
struct Figure {
    std::vector<PointF> points;
    bool closed = false;
    // An elliptic arc (a pie's after its centre) that cairo draws as a curve; the points
    // stay for ends, bounds and path data. Off once the points alone are true.
    struct Curve {
        bool on = false, pie = false;
        double cx = 0, cy = 0, rx = 0, ry = 0, t0 = 0, dt = 0;   // parametric angles, radians
    } curve;
};
struct GpPath {
    FillMode mode = FillModeAlternate;
    std::vector<Figure> figures;
    bool startNew = true;
};
struct GpFont {
    std::string path;
    int index = 0;
    double em = 12;
};
struct GpStringFormat {
    int flags = 0;
    StringAlignment align = StringAlignmentNear, line = StringAlignmentNear;
};
struct GpImage {
    virtual ~GpImage() = default;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, top-down
};
struct GpBitmap : GpImage {};
struct GpMetafile : GpImage {
    std::vector<uint8_t> bits;   // an enhanced metafile
};
struct GpImageAttributes {
    std::vector<ColorMap> remap;
    bool keys = false;
    ARGB low = 0, high = 0;
    float alpha = 1;
};
struct GraphicsState {
    SmoothingMode smoothing;
    Unit pageUnit;
    REAL pageScale;
    CompositingMode compositing;
    CompositingQuality quality;
    TextRenderingHint hint;
    InterpolationMode interpolation;
    cairo_matrix_t world;
};
struct GpGraphics {
    HDC dc = 0;
    SmoothingMode smoothing = SmoothingModeNone;
    Unit pageUnit = UnitDisplay;
    REAL pageScale = 1;
    CompositingMode compositing = CompositingModeSourceOver;
    CompositingQuality quality = CompositingQualityDefault;
    TextRenderingHint hint = TextRenderingHintSystemDefault;
    InterpolationMode interpolation = InterpolationModeDefault;
    cairo_matrix_t world;
    std::vector<GraphicsState> containers;
    // Device units; each path intersects the ones before it.
    struct ClipPath {
        std::vector<Figure> figures;
        FillMode mode = FillModeAlternate;
    };
    std::vector<ClipPath> clip;
    bool clipped = false;
};

namespace {

struct State {
    std::set<uintptr_t> tokens;
    uintptr_t nextToken = 0x6470;
    int failures = 0;
    int live = 0;
    FT_Library ft = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces;   // kept for the process: cairo holds them
} g;

FT_Face FaceOf(const GpFont* f) {
    if (!g.ft && ftlib::FT_Init_FreeType(&g.ft) != 0) return nullptr;
    auto key = std::make_pair(f->path, f->index);
    if (auto it = g.faces.find(key); it != g.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (ftlib::FT_New_Face(g.ft, f->path.c_str(), f->index < 0 ? 0 : f->index, &face) != 0) return nullptr;
    g.faces[key] = face;
    return face;
}

// The string's glyphs along one line: indices, pen positions from 0, and the line's size.
struct Line {
    std::vector<cairo_glyph_t> glyphs;
    double width = 0, ascent = 0, height = 0;
};
bool LayOut(const GpFont* f, const char16_t* text, int length, Line* out) {
    FT_Face face = FaceOf(f);
    if (!face || ftlib::FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(f->em, 1.0, 4096.0))) != 0) return false;
    // The face is shared with cairo, which leaves its own transform on it after drawing turned
    // text: the advances are measured untransformed.
    ftlib::FT_Set_Transform(face, nullptr, nullptr);
    double scale = f->em / std::max<double>(1, face->size->metrics.y_ppem);
    out->ascent = face->size->metrics.ascender / 64.0 * scale;
    out->height = (face->size->metrics.ascender - face->size->metrics.descender) / 64.0 * scale;
    double x = 0;
    for (int i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        FT_UInt index = ftlib::FT_Get_Char_Index(face, c);
        if (ftlib::FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        out->glyphs.push_back({index, x, 0});
        x += face->glyph->advance.x / 64.0 * scale;
    }
    out->width = x;
    return true;
}

// The line's box for a layout rectangle and format.
RectF Place(const Line& l, const RectF& r, const GpStringFormat* fmt) {
    StringAlignment a = fmt ? fmt->align : StringAlignmentNear, v = fmt ? fmt->line : StringAlignmentNear;
    bool rtl = fmt && (fmt->flags & StringFormatFlagsDirectionRightToLeft);
    if (rtl && a != StringAlignmentCenter) a = a == StringAlignmentNear ? StringAlignmentFar : StringAlignmentNear;
    auto at = [](StringAlignment k, double origin, double span, double size) {
        return k == StringAlignmentNear ? origin : k == StringAlignmentCenter ? origin + (span - size) / 2 : origin + span - size;
    };
    RectF box;
    box.X = float(at(a, r.X, r.Width, l.width));
    box.Y = float(at(v, r.Y, r.Height, l.height));
    box.Width = float(l.width);
    box.Height = float(l.height);
    return box;
}

template <class T, class... A> T* Make(A&&... a) {
    T* t = new (std::nothrow) T(std::forward<A>(a)...);
    if (t) ++g.live;
    return t;
}
template <class T> void Drop(T* t) {
    delete t;
    --g.live;
}

bool Started() { return !g.tokens.empty(); }

void ToCairo(cairo_t* cr, ARGB c) {
    lib::cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

bool Finite(REAL v) { return std::isfinite(v); }

// The source of a pen or brush: its pattern, or its colour.
void SetSource(cairo_t* cr, const GpBrush* brush, ARGB colour) {
    cairo_matrix_t ctm;
    lib::cairo_get_matrix(cr, &ctm);
    cairo_surface_t* target = lib::cairo_get_target(cr);
    cairo_pattern_t* p = brush ? brush->Pattern(ctm, lib::cairo_image_surface_get_width(target),
                                                lib::cairo_image_surface_get_height(target))
                               : nullptr;
    if (!p) {
        ToCairo(cr, colour);
        return;
    }
    lib::cairo_set_source(cr, p);
    lib::cairo_pattern_destroy(p);
}

// The hatch styles as 8 x 8 cells, top row first, bit 7 the leftmost pixel.
const uint8_t kHatch[53][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0},                               // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},          // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},          // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},          // backward diagonal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},          // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},          // diagonal cross
    {0x80, 0, 0, 0, 0x08, 0, 0, 0},                            // 5 %
    {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0},                      // 10 %
    {0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0},                      // 20 %
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},          // 25 %
    {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},          // 30 %
    {0xAA, 0x55, 0xAA, 0x54, 0xAA, 0x55, 0xAA, 0x45},          // 40 %
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},          // 50 %
    {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55},          // 60 %
    {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA},          // 70 %
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},          // 75 %
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},          // 80 %
    {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF},          // 90 %
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},          // light downward diagonal
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},          // light upward diagonal
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99},          // dark downward diagonal
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},          // dark upward diagonal
    {0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83},          // wide downward diagonal
    {0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1},          // wide upward diagonal
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},          // light vertical
    {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},                            // light horizontal
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},          // narrow vertical
    {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0},                      // narrow horizontal
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},          // dark vertical
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},                      // dark horizontal
    {0x88, 0x44, 0x22, 0x11, 0, 0, 0, 0},                      // dashed downward diagonal
    {0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0},                      // dashed upward diagonal
    {0xF0, 0, 0, 0, 0x0F, 0, 0, 0},                            // dashed horizontal
    {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08},          // dashed vertical
    {0x80, 0x10, 0x02, 0x20, 0x01, 0x08, 0x40, 0x04},          // small confetti
    {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D},          // large confetti
    {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18},          // zig-zag
    {0x00, 0x18, 0xA4, 0x03, 0x00, 0x18, 0xA4, 0x03},          // wave
    {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81},          // diagonal brick
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},          // horizontal brick
    {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51},          // weave
    {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0},          // plaid
    {0x00, 0x10, 0x08, 0x10, 0x00, 0x01, 0x80, 0x01},          // divot
    {0xAA, 0, 0x80, 0, 0x80, 0, 0x80, 0},                      // dotted grid
    {0x80, 0, 0x22, 0, 0x08, 0, 0x22, 0},                      // dotted diamond
    {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01},          // shingle
    {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99},          // trellis
    {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8},          // sphere
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},          // small grid
    {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},          // small checker board
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},          // large checker board
    {0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01},          // outlined diamond
    {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00},          // solid diamond
};

uint32_t Premultiplied(ARGB c) {
    uint32_t a = c >> 24;
    auto ch = [a](uint32_t v) { return (v * a + 127) / 255; };
    return a << 24 | ch((c >> 16) & 0xFF) << 16 | ch((c >> 8) & 0xFF) << 8 | ch(c & 0xFF);
}

void AddStop(cairo_pattern_t* p, double at, ARGB c) {
    lib::cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      (c >> 24) / 255.0);
}

ARGB Mix(ARGB a, ARGB b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    ARGB out = 0;
    for (int s = 0; s < 32; s += 8) {
        double v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
        out |= ARGB(std::lround(v)) << s;
    }
    return out;
}

// The context's pixels and clip for one call. A 32-bit bitmap is drawn in place; any
// other depth through a 32-bit copy whose changed box goes back with StretchDIBits, so
// the bitmap module converts the colours and a recorder sees one bitmap. A recording
// context has no pixels to start from: a clear copy of its device's size, whose drawn box
// goes back as a mask (SRCAND) and its colours (SRCPAINT), so what lies under the box's
// undrawn pixels stays when the metafile is played.
struct Target {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    HDC dc = 0;
    int32_t width = 0, height = 0;
    bool recording = false;
    std::vector<uint32_t> scratch, before;
    ~Target() {
        if (cr) lib::cairo_destroy(cr);
        if (surface) {
            lib::cairo_surface_flush(surface);
            lib::cairo_surface_destroy(surface);
        }
        if (!scratch.empty()) WriteBack();
    }
    bool Changed(size_t i) const { return recording ? (scratch[i] >> 24) != 0 : scratch[i] != before[i]; }
    void Put(int32_t x0, int32_t y0, int32_t bw, int32_t bh, const std::vector<uint32_t>& box, uint32_t rop) {
        os::bitmap::BitmapInfoHeader hdr;
        hdr.width = bw;
        hdr.height = -bh;
        hdr.bitCount = 32;
        uint8_t info[os::bitmap::kInfoHeaderSize];
        os::bitmap::WriteInfoHeader(hdr, info);
        os::gdi::StretchDIBits(dc, x0, y0, bw, bh, 0, 0, bw, bh, box.data(), box.size() * 4, info, sizeof info,
                               os::gdi::DIB_RGB_COLORS, rop);
    }
    void WriteBack() {
        int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (!Changed(static_cast<size_t>(y) * width + x)) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        if (x1 < 0) return;
        int32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        std::vector<uint32_t> box(static_cast<size_t>(bw) * bh), mask;
        for (int32_t y = 0; y < bh; ++y)
            std::memcpy(&box[static_cast<size_t>(y) * bw], &scratch[static_cast<size_t>(y0 + y) * width + x0],
                        static_cast<size_t>(bw) * 4);
        if (recording) {
            // Premultiplied pixels over white paper; undrawn ones black under a white mask.
            mask.resize(box.size());
            for (size_t i = 0; i < box.size(); ++i) {
                uint32_t p = box[i], a = p >> 24;
                if (!a) {
                    mask[i] = 0xFFFFFFu;
                    box[i] = 0;
                    continue;
                }
                mask[i] = 0;
                uint32_t out = 0;
                for (int sh = 0; sh < 24; sh += 8) out |= std::min<uint32_t>(255, ((p >> sh) & 0xFF) + 255 - a) << sh;
                box[i] = out;
            }
        }
        // Device pixels, whatever mapping the caller set.
        int saved = os::gdi::SaveDC(dc);
        os::gdi::SetMapMode(dc, os::gdi::MM_TEXT);
        os::gdi::SetGraphicsMode(dc, os::gdi::GM_ADVANCED);
        os::gdi::ModifyWorldTransform(dc, nullptr, os::gdi::MWT_IDENTITY);
        os::gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
        os::gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
        if (recording) {
            Put(x0, y0, bw, bh, mask, os::gdi::SRCAND);
            Put(x0, y0, bw, bh, box, os::gdi::SRCPAINT);
        } else {
            Put(x0, y0, bw, bh, box, os::gdi::SRCCOPY);
        }
        if (saved) os::gdi::RestoreDC(dc, saved);
    }
};

double Dpi(const GpGraphics* gr) { return os::gdi::GetDeviceCaps(gr->dc, os::gdi::LOGPIXELSX); }

// Device pixels per page unit, the page scale included.
double PagePixels(const GpGraphics* gr) {
    double dpi = Dpi(gr), per = 1;
    switch (gr->pageUnit) {
    case UnitPoint: per = dpi / 72; break;
    case UnitInch: per = dpi; break;
    case UnitDocument: per = dpi / 300; break;
    case UnitMillimeter: per = dpi / 25.4; break;
    default: break;
    }
    return per * gr->pageScale;
}

// A bitmap's rows of 1 to 24 bits as 0x00RRGGBB, top-down; 16 bits are 5-5-5.
bool ToScratch(const os::bitmap::detail::SurfaceRef& s, std::vector<uint32_t>* out) {
    auto quad = [&](uint32_t i) -> uint32_t {
        if (s.colours && i < s.colourCount)
            return uint32_t(s.colours[i].red) << 16 | uint32_t(s.colours[i].green) << 8 | s.colours[i].blue;
        return s.bits == 1 && !s.colours ? (i ? 0xFFFFFFu : 0) : 0;
    };
    for (int32_t y = 0; y < s.height; ++y) {
        const uint8_t* row = s.Row(y);
        uint32_t* o = out->data() + static_cast<size_t>(y) * s.width;
        for (int32_t x = 0; x < s.width; ++x) {
            switch (s.bits) {
            case 1: o[x] = quad((row[x / 8] >> (7 - x % 8)) & 1); break;
            case 4: o[x] = quad((row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
            case 8: o[x] = quad(row[x]); break;
            case 16: {
                uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
                uint32_t r = v >> 10 & 31, g5 = v >> 5 & 31, b = v & 31;
                o[x] = (r << 3 | r >> 2) << 16 | (g5 << 3 | g5 >> 2) << 8 | (b << 3 | b >> 2);
                break;
            }
            case 24: o[x] = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
            default: return false;
            }
        }
    }
    return true;
}

// A world transform that flattens the plane to a line or a point (its smaller scale under a
// millionth of a millionth of its larger): what it draws covers nothing, and cairo, working
// through its inverse, would take minutes over a single stroke.
bool Flattened(const GpGraphics* gr) {
    const cairo_matrix_t& w = gr->world;
    const double det = w.xx * w.yy - w.xy * w.yx;
    const double norm = std::max({std::fabs(w.xx), std::fabs(w.xy), std::fabs(w.yx), std::fabs(w.yy)});
    return !(std::fabs(det) > 1e-12 * norm * norm);
}

Status Open(GpGraphics* gr, Target* t) {
    os::bitmap::detail::DcRef ref;
    if (!os::bitmap::detail::DcInfo(gr->dc, &ref)) return Win32Error;
    os::bitmap::detail::SurfaceRef s;
    if (os::gdi::GetDeviceCaps(gr->dc, os::gdi::TECHNOLOGY) == os::gdi::DT_METAFILE) {
        s.width = os::gdi::GetDeviceCaps(gr->dc, os::gdi::HORZRES);
        s.height = os::gdi::GetDeviceCaps(gr->dc, os::gdi::VERTRES);
        if (s.width <= 0 || s.height <= 0 || int64_t(s.width) * s.height > (int64_t(1) << 26)) return NotImplemented;
        t->recording = true;
    } else if (ref.screen || !ref.selected || !os::bitmap::detail::BitmapSurface(ref.selected, &s) || !s.pixels) {
        return NotImplemented;
    }
    if (s.width <= 0 || s.height <= 0) return NotImplemented;
    s.Mark(0, s.height);   // drawn through the 2-D library, anywhere on it
    if (t->recording) {
        t->dc = gr->dc;
        t->width = s.width;
        t->height = s.height;
        t->scratch.assign(static_cast<size_t>(s.width) * s.height, 0);
        t->surface = lib::cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(t->scratch.data()),
                                                         CAIRO_FORMAT_ARGB32, s.width, s.height, s.width * 4);
    } else if (s.bits == 32) {
        // Bottom-up rows are drawn as they lie in memory, through a flip of the device space.
        t->surface = lib::cairo_image_surface_create_for_data(s.pixels, CAIRO_FORMAT_RGB24, s.width, s.height,
                                                         static_cast<int>(s.rowBytes));
    } else {
        t->dc = gr->dc;
        t->width = s.width;
        t->height = s.height;
        t->scratch.assign(static_cast<size_t>(s.width) * s.height, 0);
        if (!ToScratch(s, &t->scratch)) {
            t->scratch.clear();
            return NotImplemented;
        }
        t->before = t->scratch;
        s.bottomUp = false;
        t->surface = lib::cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(t->scratch.data()),
                                                         CAIRO_FORMAT_RGB24, s.width, s.height, s.width * 4);
    }
    if (lib::cairo_surface_status(t->surface) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
    t->cr = lib::cairo_create(t->surface);
    if (lib::cairo_status(t->cr) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
    cairo_t* cr = t->cr;
    cairo_matrix_t device;
    if (s.bottomUp)
        lib::cairo_matrix_init(&device, 1, 0, 0, -1, 0.5, s.height - 0.5);
    else
        lib::cairo_matrix_init_translate(&device, 0.5, 0.5);
    // The context's clip, in device pixels.
    os::gdi::HRGN rgn = os::gdi::CreateRectRgn(0, 0, 0, 0);
    if (rgn && os::gdi::GetClipRgn(gr->dc, rgn) == 1) {
        uint32_t n = os::gdi::GetRegionData(rgn, 0, nullptr);
        std::vector<uint8_t> data(n);
        if (n >= 32 && os::gdi::GetRegionData(rgn, n, data.data()) == n) {
            uint32_t count;
            std::memcpy(&count, data.data() + 8, 4);
            for (uint32_t i = 0; i < count && 32 + (i + 1) * 16 <= n; ++i) {
                int32_t r[4];
                std::memcpy(r, data.data() + 32 + i * 16, 16);
                double y0 = s.bottomUp ? s.height - r[3] : r[1], y1 = s.bottomUp ? s.height - r[1] : r[3];
                lib::cairo_rectangle(cr, r[0], y0, r[2] - r[0], y1 - y0);
            }
        }
        lib::cairo_clip(cr);
    }
    if (rgn) os::gdi::DeleteObject(rgn);
    if (gr->clipped) {
        lib::cairo_set_matrix(cr, &device);
        for (const GpGraphics::ClipPath& c : gr->clip) {
            for (const Figure& f : c.figures) {
                if (f.points.empty()) continue;
                lib::cairo_move_to(cr, f.points[0].X, f.points[0].Y);
                for (size_t i = 1; i < f.points.size(); ++i) lib::cairo_line_to(cr, f.points[i].X, f.points[i].Y);
                lib::cairo_close_path(cr);
            }
            lib::cairo_set_fill_rule(cr, c.mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            lib::cairo_clip(cr);
        }
        lib::cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    double page = PagePixels(gr);
    cairo_matrix_t pageM, wp, m;
    lib::cairo_matrix_init_scale(&pageM, page, page);
    lib::cairo_matrix_multiply(&wp, &gr->world, &pageM);
    lib::cairo_matrix_multiply(&m, &wp, &device);
    lib::cairo_set_matrix(cr, &m);
    if (gr->compositing == CompositingModeSourceCopy) lib::cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    bool smooth = gr->smoothing == SmoothingModeAntiAlias || gr->smoothing == SmoothingModeHighQuality ||
                  gr->smoothing == SmoothingModeAntiAlias8x8;
    lib::cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    return Ok;
}

// Whether an arc of radii (rx, ry) spans more device pixels than cairo should split into
// segments: the number it makes grows with the size, so a huge one would hold the caller
// for minutes. Such an arc is drawn by its chords.
bool HugeOnDevice(cairo_t* cr, double rx, double ry) {
    constexpr double kMaxPixels = 1 << 16;
    double ax = rx, ay = 0, bx = 0, by = ry;
    lib::cairo_user_to_device_distance(cr, &ax, &ay);
    lib::cairo_user_to_device_distance(cr, &bx, &by);
    const double major = std::max(std::hypot(ax, ay), std::hypot(bx, by));
    return !(major <= kMaxPixels);
}

void AddFigure(cairo_t* cr, const Figure& f) {
    if (f.points.empty()) return;
    if (f.curve.on && !HugeOnDevice(cr, f.curve.rx, f.curve.ry)) {
        const Figure::Curve& c = f.curve;
        if (c.pie) lib::cairo_move_to(cr, c.cx, c.cy);
        else lib::cairo_new_sub_path(cr);
        lib::cairo_save(cr);
        lib::cairo_translate(cr, c.cx, c.cy);
        lib::cairo_scale(cr, c.rx, c.ry);
        if (c.dt >= 0) lib::cairo_arc(cr, 0, 0, 1, c.t0, c.t0 + c.dt);
        else lib::cairo_arc_negative(cr, 0, 0, 1, c.t0, c.t0 + c.dt);
        lib::cairo_restore(cr);
        if (f.closed) lib::cairo_close_path(cr);
        return;
    }
    lib::cairo_move_to(cr, f.points[0].X, f.points[0].Y);
    for (size_t i = 1; i < f.points.size(); ++i) lib::cairo_line_to(cr, f.points[i].X, f.points[i].Y);
    if (f.closed) lib::cairo_close_path(cr);
}

cairo_line_cap_t CapOf(int cap) {
    switch (cap) {
    case LineCapSquare: case LineCapSquareAnchor: return CAIRO_LINE_CAP_SQUARE;
    case LineCapRound: case LineCapRoundAnchor: return CAIRO_LINE_CAP_ROUND;
    default: return CAIRO_LINE_CAP_BUTT;
    }
}

// The pattern of a dash style in pen widths.
std::vector<double> DashesOf(const GpPen& p) {
    switch (p.dash) {
    case DashStyleDash: return {3, 1};
    case DashStyleDot: return {1, 1};
    case DashStyleDashDot: return {3, 1, 1, 1};
    case DashStyleDashDotDot: return {3, 1, 1, 1, 1, 1};
    case DashStyleCustom: return {p.dashes.begin(), p.dashes.end()};
    default: return {};
    }
}

// A triangle cap's point, half a width beyond the end, drawn as a fill with the stroke.
void TriangleCap(cairo_t* cr, PointF end, PointF from, double half) {
    double dx = end.X - from.X, dy = end.Y - from.Y, len = std::hypot(dx, dy);
    if (len <= 0) return;
    dx /= len;
    dy /= len;
    lib::cairo_move_to(cr, end.X - dy * half, end.Y + dx * half);
    lib::cairo_line_to(cr, end.X + dx * half, end.Y + dy * half);
    lib::cairo_line_to(cr, end.X + dy * half, end.Y - dx * half);
    lib::cairo_close_path(cr);
}

// A dashed stroke with more dashes than a target could show apart (a path far larger than
// the target): cairo would lay every one of them, for minutes. Only the parts of the
// figures' chords near the target are stroked then, in device units, each run from the
// phase its dashes have there. `m` takes the figures' points to the device; width, dashes
// and offset are in device units.
constexpr double kMaxDashes = 1 << 20;

double DeviceLength(const cairo_matrix_t& m, const std::vector<Figure>& figures) {
    double length = 0;
    for (const Figure& f : figures)
        for (size_t i = 1; i < f.points.size(); ++i) {
            const double dx = f.points[i].X - double(f.points[i - 1].X), dy = f.points[i].Y - double(f.points[i - 1].Y);
            length += std::hypot(m.xx * dx + m.xy * dy, m.yx * dx + m.yy * dy);
        }
    return length;
}

// Whether every point of the figure lies within 2^22 device pixels of the origin.
bool WithinClipRange(const cairo_matrix_t& m, const Figure& f) {
    constexpr double kRange = 1 << 22;
    for (const PointF& p : f.points) {
        const double x = m.xx * p.X + m.xy * p.Y + m.x0, y = m.yx * p.X + m.yy * p.Y + m.y0;
        if (!(std::fabs(x) <= kRange && std::fabs(y) <= kRange)) return false;
    }
    return true;
}

void StrokeDashesNearTarget(cairo_t* cr, const Target& t, const cairo_matrix_t& m, const std::vector<Figure>& figures,
                            const std::vector<double>& dashes, double offset, double width) {
    double period = 0;
    for (double d : dashes) period += d;
    const double margin = width + period + 2;
    int32_t w = lib::cairo_image_surface_get_width(t.surface), h = lib::cairo_image_surface_get_height(t.surface);
    if (w <= 0 || h <= 0) w = t.width, h = t.height;
    const double lo[2] = {-margin, -margin}, hi[2] = {w + margin, h + margin};
    cairo_matrix_t identity;
    lib::cairo_matrix_init_identity(&identity);
    lib::cairo_set_matrix(cr, &identity);
    lib::cairo_set_line_width(cr, width);
    lib::cairo_new_path(cr);
    double runOffset = 0;
    bool open = false;
    auto finish = [&] {
        if (!open) return;
        lib::cairo_set_dash(cr, dashes.data(), int(dashes.size()), std::fmod(runOffset, period));
        lib::cairo_stroke(cr);
        open = false;
    };
    for (const Figure& f : figures) {
        std::vector<std::array<double, 2>> pts;
        for (const PointF& p : f.points) pts.push_back({m.xx * p.X + m.xy * p.Y + m.x0, m.yx * p.X + m.yy * p.Y + m.y0});
        if (f.closed && !pts.empty()) pts.push_back(pts.front());
        double along = offset;
        for (size_t i = 1; i < pts.size(); ++i) {
            const auto& a = pts[i - 1];
            const auto& b = pts[i];
            const double d[2] = {b[0] - a[0], b[1] - a[1]}, length = std::hypot(d[0], d[1]);
            // The part of the segment inside the box (Liang and Barsky).
            double t0 = 0, t1 = 1;
            bool inside = std::isfinite(length);
            for (int k = 0; inside && k < 2; ++k) {
                if (d[k] == 0) {
                    inside = a[k] >= lo[k] && a[k] <= hi[k];
                    continue;
                }
                double ta = (lo[k] - a[k]) / d[k], tb = (hi[k] - a[k]) / d[k];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                inside = t0 <= t1;
            }
            if (!inside) {
                finish();
                along += length;
                continue;
            }
            if (open && t0 > 0) finish();
            if (!open) {
                lib::cairo_move_to(cr, a[0] + t0 * d[0], a[1] + t0 * d[1]);
                runOffset = along + t0 * length;
                open = true;
            }
            lib::cairo_line_to(cr, a[0] + t1 * d[0], a[1] + t1 * d[1]);
            if (t1 < 1) finish();
            along += length;
        }
        finish();
    }
}

Status Stroke(GpGraphics* gr, GpPen* pen, const std::vector<Figure>& figures) {
    Target t;
    if (Flattened(gr)) return Ok;
    if (Status s = Open(gr, &t); s != Ok) return s;
    cairo_t* cr = t.cr;
    SetSource(cr, pen->fill.get(), pen->colour);
    // A pen thinner than a device pixel draws one pixel wide, dashes scaled alike.
    double wx = pen->width, wy = 0;
    lib::cairo_user_to_device_distance(cr, &wx, &wy);
    double deviceWidth = std::hypot(wx, wy);
    double width = pen->width, unit = pen->width;
    bool hairline = pen->width == 0 || deviceWidth < 1;
    cairo_matrix_t userMatrix;
    lib::cairo_get_matrix(cr, &userMatrix);
    for (const Figure& f : figures) AddFigure(cr, f);
    if (hairline) {
        cairo_matrix_t device;
        lib::cairo_matrix_init_identity(&device);
        lib::cairo_set_matrix(cr, &device);
        width = 1;
        unit = 1;
    }
    lib::cairo_set_line_width(cr, width);
    lib::cairo_set_miter_limit(cr, pen->miter < 1 ? 1 : pen->miter);
    lib::cairo_set_line_join(cr, pen->join == LineJoinBevel  ? CAIRO_LINE_JOIN_BEVEL
                            : pen->join == LineJoinRound ? CAIRO_LINE_JOIN_ROUND
                                                         : CAIRO_LINE_JOIN_MITER);
    std::vector<Figure> figuresOpen;
    const std::vector<Figure>* strokeFigures = &figures;
    std::vector<double> dashes = DashesOf(*pen);
    bool dashed = !dashes.empty();
    for (double& d : dashes) d *= unit;
    if (dashed) lib::cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), pen->dashOffset * unit);
    // Device units per unit of the dashes: the pen's own scale, or 1 for a hairline.
    const double scale = hairline ? 1 : deviceWidth / width;
    double period = 0;
    for (double d : dashes) period += d;
    const bool nearOnly =
        dashed && period * scale > 0 && !(DeviceLength(userMatrix, figures) / (period * scale) <= kMaxDashes);
    std::vector<double> deviceDashes = dashes;
    for (double& d : deviceDashes) d *= scale;
    const double deviceOffset = pen->dashOffset * unit * scale;
    if (pen->alignment == PenAlignmentInset && !hairline) {
        // Closed figures: twice the width, clipped to the figure; open ones stay centred.
        std::vector<Figure> open;
        lib::cairo_new_path(cr);
        for (const Figure& f : figures) {
            // A figure past the range cairo's clipping holds (it faults on such a clip) is
            // stroked centred, as an open one is.
            if (!f.closed || !WithinClipRange(userMatrix, f)) {
                open.push_back(f);
                continue;
            }
            lib::cairo_save(cr);
            AddFigure(cr, f);
            lib::cairo_clip_preserve(cr);
            if (nearOnly) {
                lib::cairo_new_path(cr);
                StrokeDashesNearTarget(cr, t, userMatrix, {f}, deviceDashes, deviceOffset, 2 * width * scale);
            } else {
                lib::cairo_set_line_width(cr, 2 * width);
                lib::cairo_stroke(cr);
            }
            lib::cairo_restore(cr);
        }
        if (open.empty()) return Ok;
        for (const Figure& f : open) AddFigure(cr, f);
        figuresOpen = std::move(open);
        strokeFigures = &figuresOpen;
    }
    if (dashed) {
        lib::cairo_set_line_cap(cr, pen->dashCap == DashCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        if (nearOnly) {
            StrokeDashesNearTarget(cr, t, userMatrix, *strokeFigures, deviceDashes, deviceOffset, width * scale);
            return Ok;
        }
        lib::cairo_stroke(cr);
        return Ok;
    }
    // One cairo cap serves both ends when they agree; otherwise the ends are drawn in a
    // group beside a flat-ended stroke, so a translucent pen covers their overlap once.
    cairo_line_cap_t start = CapOf(pen->start), end = CapOf(pen->end);
    bool triangles = pen->start == LineCapTriangle || pen->end == LineCapTriangle;
    if (start == end && !triangles) {
        lib::cairo_set_line_cap(cr, start);
        lib::cairo_stroke(cr);
        return Ok;
    }
    // The group holds only the stroke's own pixels: unbounded, it would clear and blend the
    // whole target for every such stroke (each dash of a pattern drawn dash by dash). The
    // box is whole device pixels with room for the ends, joins and smoothing, so the mask
    // inside it is what a whole-surface group holds and outside it is empty; the path is
    // laid again as it was, in the caller's space.
    {
        double x0, y0, x1, y1;
        lib::cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        double dx0 = HUGE_VAL, dy0 = HUGE_VAL, dx1 = -HUGE_VAL, dy1 = -HUGE_VAL;
        for (int k = 0; k < 4; ++k) {
            lib::cairo_user_to_device(cr, &xs[k], &ys[k]);
            dx0 = std::min(dx0, xs[k]), dx1 = std::max(dx1, xs[k]);
            dy0 = std::min(dy0, ys[k]), dy1 = std::max(dy1, ys[k]);
        }
        double across = 1;
        if (!hairline) {
            double ax = width, ay = 0, bx = 0, by = width;
            lib::cairo_user_to_device_distance(cr, &ax, &ay);
            lib::cairo_user_to_device_distance(cr, &bx, &by);
            across = std::max({1.0, std::hypot(ax, ay), std::hypot(bx, by)});
        }
        const double pad = across * std::max(1.0, double(pen->miter)) + 2;
        if (std::isfinite(dx0) && std::isfinite(dy0) && std::isfinite(dx1) && std::isfinite(dy1) &&
            dx1 - dx0 < 1e7 && dy1 - dy0 < 1e7) {
            cairo_matrix_t now;
            lib::cairo_get_matrix(cr, &now);
            lib::cairo_new_path(cr);
            lib::cairo_identity_matrix(cr);
            const double left = std::floor(dx0 - pad), top = std::floor(dy0 - pad);
            lib::cairo_rectangle(cr, left, top, std::ceil(dx1 + pad) - left, std::ceil(dy1 + pad) - top);
            lib::cairo_clip(cr);
            lib::cairo_set_matrix(cr, &userMatrix);
            for (const Figure& f : *strokeFigures) AddFigure(cr, f);
            lib::cairo_set_matrix(cr, &now);
        }
    }
    lib::cairo_push_group(cr);
    lib::cairo_set_source_rgb(cr, 0, 0, 0);
    lib::cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    lib::cairo_stroke(cr);
    double half = width / 2;
    const std::vector<Figure> none;   // a hairline's ends are its stroke's own
    for (const Figure& f : hairline ? none : *strokeFigures) {
        if (f.closed || f.points.size() < 2) continue;
        struct End {
            int cap;
            PointF at, from;
        } ends[2] = {{pen->start, f.points.front(), f.points[1]},
                     {pen->end, f.points.back(), f.points[f.points.size() - 2]}};
        for (const End& e : ends) {
            cairo_line_cap_t c = CapOf(e.cap);
            if (e.cap == LineCapTriangle) {
                TriangleCap(cr, e.at, e.from, half);
                lib::cairo_fill(cr);
            } else if (c != CAIRO_LINE_CAP_BUTT) {
                // The cap alone: a zero-length stroke's cap would be a dot, so a short
                // stroke from the end backwards along the line, capped at its far end only.
                double dx = e.at.X - e.from.X, dy = e.at.Y - e.from.Y, len = std::hypot(dx, dy);
                if (len <= 0) continue;
                double k = std::min(half, len) / len;
                lib::cairo_set_line_cap(cr, c);
                lib::cairo_move_to(cr, e.at.X - dx * k, e.at.Y - dy * k);
                lib::cairo_line_to(cr, e.at.X, e.at.Y);
                lib::cairo_stroke(cr);
            }
        }
    }
    lib::cairo_set_matrix(cr, &userMatrix);
    cairo_pattern_t* mask = lib::cairo_pop_group(cr);
    SetSource(cr, pen->fill.get(), pen->colour);
    lib::cairo_mask(cr, mask);
    lib::cairo_pattern_destroy(mask);
    return Ok;
}

void Multiply(cairo_matrix_t* target, const cairo_matrix_t& by, MatrixOrder order) {
    cairo_matrix_t r;
    // Points are rows: prepend applies `by` first.
    if (order == MatrixOrderPrepend)
        lib::cairo_matrix_multiply(&r, &by, target);
    else
        lib::cairo_matrix_multiply(&r, target, &by);
    *target = r;
}

bool OrderOk(MatrixOrder o) { return o == MatrixOrderPrepend || o == MatrixOrderAppend; }

} // namespace

// ---- start-up ----
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    *token = 0;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    // Output is only for callers who run the background thread themselves.
    if (input->SuppressBackgroundThread && !output) return InvalidParameter;
    if (g.failures & kFailStartup) return GenericError;
    if (output) *output = GdiplusStartupOutput{};
    *token = g.nextToken++;
    g.tokens.insert(*token);
    return Ok;
}
void GdiplusShutdown(uintptr_t token) { g.tokens.erase(token); }
void SetFailures(int kinds) { g.failures = kinds; }
int LiveObjects() { return g.live; }

// ---- graphics ----
Status GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
    if (!graphics) return InvalidParameter;
    *graphics = nullptr;
    if (!Started()) return GdiplusNotInitialized;
    os::bitmap::detail::DcRef ref;
    if (!dc || !os::bitmap::detail::DcInfo(dc, &ref)) return OutOfMemory;   // the platform's answer
    if (g.failures & kFailGraphics) return GenericError;
    GpGraphics* gr = Make<GpGraphics>();
    if (!gr) return OutOfMemory;
    gr->dc = dc;
    lib::cairo_matrix_init_identity(&gr->world);
    *graphics = gr;
    return Ok;
}
Status GdipDeleteGraphics(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    Drop(graphics);
    return Ok;
}
Status GdipGetDC(GpGraphics* graphics, HDC* dc) {
    if (!graphics || !dc) return InvalidParameter;
    *dc = graphics->dc;
    return Ok;
}
Status GdipReleaseDC(GpGraphics* graphics, HDC dc) {
    if (!graphics || dc != graphics->dc) return InvalidParameter;
    return Ok;
}
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
    if (!graphics || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return InvalidParameter;
    // Default and high speed draw aliased, high quality anti-aliased, as the platform does.
    graphics->smoothing = mode == SmoothingModeDefault || mode == SmoothingModeHighSpeed ? SmoothingModeNone
                          : mode == SmoothingModeHighQuality                             ? SmoothingModeAntiAlias
                                                                                         : mode;
    return Ok;
}
Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode) {
    if (!graphics || !mode) return InvalidParameter;
    *mode = graphics->smoothing;
    return Ok;
}
Status GdipSetWorldTransform(GpGraphics* graphics, const GpMatrix* matrix) {
    if (!graphics || !matrix) return InvalidParameter;
    graphics->world = matrix->m;
    return Ok;
}
Status GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
    if (!graphics || !matrix) return InvalidParameter;
    matrix->m = graphics->world;
    return Ok;
}
Status GdipResetWorldTransform(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    lib::cairo_matrix_init_identity(&graphics->world);
    return Ok;
}
Status GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, MatrixOrder order) {
    if (!graphics || !matrix || !OrderOk(order)) return InvalidParameter;
    Multiply(&graphics->world, matrix->m, order);
    return Ok;
}
Status GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order) {
    if (!graphics || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    lib::cairo_matrix_init_translate(&m, dx, dy);
    Multiply(&graphics->world, m, order);
    return Ok;
}
Status GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order) {
    if (!graphics || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    lib::cairo_matrix_init_scale(&m, sx, sy);
    Multiply(&graphics->world, m, order);
    return Ok;
}
Status GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order) {
    if (!graphics || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    lib::cairo_matrix_init_rotate(&m, angle * M_PI / 180.0);
    Multiply(&graphics->world, m, order);
    return Ok;
}
Status GdipGraphicsClear(GpGraphics* graphics, ARGB colour) {
    if (!graphics) return InvalidParameter;
    Target t;
    if (Status s = Open(graphics, &t); s != Ok) return s;
    lib::cairo_set_operator(t.cr, CAIRO_OPERATOR_SOURCE);
    ToCairo(t.cr, colour | 0xFF000000u);
    lib::cairo_paint(t.cr);
    return Ok;
}

Status GdipSetPageUnit(GpGraphics* graphics, Unit unit) {
    if (!graphics || unit < UnitWorld || unit > UnitMillimeter || unit == UnitWorld) return InvalidParameter;
    graphics->pageUnit = unit;
    return Ok;
}
Status GdipGetPageUnit(GpGraphics* graphics, Unit* unit) {
    if (!graphics || !unit) return InvalidParameter;
    *unit = graphics->pageUnit;
    return Ok;
}
Status GdipSetPageScale(GpGraphics* graphics, REAL scale) {
    if (!graphics || !Finite(scale) || scale <= 0 || scale > 1e9f) return InvalidParameter;
    graphics->pageScale = scale;
    return Ok;
}
Status GdipGetPageScale(GpGraphics* graphics, REAL* scale) {
    if (!graphics || !scale) return InvalidParameter;
    *scale = graphics->pageScale;
    return Ok;
}
Status GdipGetDpiX(GpGraphics* graphics, REAL* dpi) {
    if (!graphics || !dpi) return InvalidParameter;
    *dpi = static_cast<REAL>(Dpi(graphics));
    return Ok;
}
Status GdipGetDpiY(GpGraphics* graphics, REAL* dpi) {
    if (!graphics || !dpi) return InvalidParameter;
    *dpi = static_cast<REAL>(os::gdi::GetDeviceCaps(graphics->dc, os::gdi::LOGPIXELSY));
    return Ok;
}
Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode) {
    if (!graphics || (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy))
        return InvalidParameter;
    graphics->compositing = mode;
    return Ok;
}
Status GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode) {
    if (!graphics || !mode) return InvalidParameter;
    *mode = graphics->compositing;
    return Ok;
}
Status GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality quality) {
    if (!graphics || quality < CompositingQualityDefault || quality > CompositingQualityAssumeLinear)
        return InvalidParameter;
    graphics->quality = quality;
    return Ok;
}
Status GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* quality) {
    if (!graphics || !quality) return InvalidParameter;
    *quality = graphics->quality;
    return Ok;
}

// ---- matrices ----
Status GdipCreateMatrix(GpMatrix** matrix) { return GdipCreateMatrix2(1, 0, 0, 1, 0, 0, matrix); }
Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix) {
    if (!matrix) return InvalidParameter;
    *matrix = Make<GpMatrix>();
    if (!*matrix) return OutOfMemory;
    lib::cairo_matrix_init(&(*matrix)->m, m11, m12, m21, m22, dx, dy);
    return Ok;
}
Status GdipCloneMatrix(const GpMatrix* matrix, GpMatrix** clone) {
    if (!matrix || !clone) return InvalidParameter;
    *clone = Make<GpMatrix>(*matrix);
    return *clone ? Ok : OutOfMemory;
}
Status GdipDeleteMatrix(GpMatrix* matrix) {
    if (!matrix) return InvalidParameter;
    Drop(matrix);
    return Ok;
}
Status GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
    if (!matrix) return InvalidParameter;
    lib::cairo_matrix_init(&matrix->m, m11, m12, m21, m22, dx, dy);
    return Ok;
}
Status GdipGetMatrixElements(const GpMatrix* matrix, REAL* six) {
    if (!matrix || !six) return InvalidParameter;
    const cairo_matrix_t& m = matrix->m;
    REAL v[6] = {REAL(m.xx), REAL(m.yx), REAL(m.xy), REAL(m.yy), REAL(m.x0), REAL(m.y0)};
    std::copy(v, v + 6, six);
    return Ok;
}
Status GdipMultiplyMatrix(GpMatrix* matrix, const GpMatrix* other, MatrixOrder order) {
    if (!matrix || !other || !OrderOk(order)) return InvalidParameter;
    Multiply(&matrix->m, other->m, order);
    return Ok;
}
Status GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, MatrixOrder order) {
    if (!matrix || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    lib::cairo_matrix_init_translate(&m, dx, dy);
    Multiply(&matrix->m, m, order);
    return Ok;
}
Status GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, MatrixOrder order) {
    if (!matrix || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    lib::cairo_matrix_init_scale(&m, sx, sy);
    Multiply(&matrix->m, m, order);
    return Ok;
}
Status GdipRotateMatrix(GpMatrix* matrix, REAL angle, MatrixOrder order) {
    if (!matrix || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    lib::cairo_matrix_init_rotate(&m, angle * M_PI / 180.0);
    Multiply(&matrix->m, m, order);
    return Ok;
}
Status GdipInvertMatrix(GpMatrix* matrix) {
    if (!matrix) return InvalidParameter;
    cairo_matrix_t m = matrix->m;
    if (lib::cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return InvalidParameter;
    matrix->m = m;
    return Ok;
}
Status GdipTransformMatrixPoints(const GpMatrix* matrix, PointF* points, int count) {
    if (!matrix || !points || count <= 0) return InvalidParameter;
    for (int i = 0; i < count; ++i) {
        double x = points[i].X, y = points[i].Y;
        lib::cairo_matrix_transform_point(&matrix->m, &x, &y);
        points[i] = {REAL(x), REAL(y)};
    }
    return Ok;
}


// Hatches lie on the device grid, whatever the transform.
cairo_pattern_t* GpHatch::Pattern(const cairo_matrix_t& ctm, int, int) const {
    cairo_surface_t* cell = lib::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    if (lib::cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
        lib::cairo_surface_destroy(cell);
        return nullptr;
    }
    lib::cairo_surface_flush(cell);
    unsigned char* data = lib::cairo_image_surface_get_data(cell);
    int stride = lib::cairo_image_surface_get_stride(cell);
    const uint8_t* rows = kHatch[style >= 0 && style < 53 ? style : 0];
    uint32_t fore = Premultiplied(colour), bg = Premultiplied(back);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) row[x] = (rows[y] & (0x80 >> x)) ? fore : bg;
    }
    lib::cairo_surface_mark_dirty(cell);
    cairo_pattern_t* p = lib::cairo_pattern_create_for_surface(cell);
    lib::cairo_surface_destroy(cell);
    lib::cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    lib::cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    lib::cairo_pattern_set_matrix(p, &ctm);
    return p;
}

cairo_pattern_t* GpLineGradient::Pattern(const cairo_matrix_t&, int, int) const {
    cairo_pattern_t* p = lib::cairo_pattern_create_linear(from.X, from.Y, to.X, to.Y);
    if (!presetColours.empty()) {
        for (size_t i = 0; i < presetColours.size(); ++i) AddStop(p, presetPositions[i], presetColours[i]);
    } else if (!blendFactors.empty()) {
        for (size_t i = 0; i < blendFactors.size(); ++i) AddStop(p, blendPositions[i], Mix(colour, end, blendFactors[i]));
    } else {
        AddStop(p, 0, colour);
        AddStop(p, 1, end);
    }
    lib::cairo_pattern_set_extend(p, wrap == WrapModeClamp ? CAIRO_EXTEND_PAD
                                : wrap == WrapModeTile ? CAIRO_EXTEND_REPEAT
                                                       : CAIRO_EXTEND_REFLECT);
    // The pattern's matrix maps user space to the gradient's own.
    cairo_matrix_t inverse = transform;
    if (lib::cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) lib::cairo_pattern_set_matrix(p, &inverse);
    return p;
}

namespace {

// One patch of a mesh: corners 0 to 3 in the pattern's space and their colours (r, g, b,
// a); its sides are straight, so any part of it is the same bilinear patch of its corners.
struct MeshPatch {
    double x[4], y[4];
    double c[4][4];
};

void Rgba(ARGB v, double out[4]) {
    out[0] = ((v >> 16) & 0xFF) / 255.0, out[1] = ((v >> 8) & 0xFF) / 255.0, out[2] = (v & 0xFF) / 255.0;
    out[3] = (v >> 24) / 255.0;
}

// cairo rasterises a patch at a cost that grows with its size on the device, visible or not,
// and recurses once per halving: a gradient whose corners lie far outside the target (a huge
// or nearly flat transform) would take minutes or overflow the stack. A patch much larger
// than the target is halved across its longer side until its parts are about the target's
// size, and the parts clear of the target are left out; what is drawn inside the target is
// unchanged. A gradient that would need more parts than a bound (one the transform flattens
// to a line) is refused, and its centre colour fills instead.
class MeshBound {
public:
    MeshBound(cairo_pattern_t* p, const cairo_matrix_t& toDevice, int width, int height)
        : p_(p), m_(toDevice), w_(std::max(width, 1)), h_(std::max(height, 1)),
          largest_(2.0 * std::max(w_, h_) + 64) {}

    // False once the bound is passed.
    bool Add(const MeshPatch& whole) {
        std::vector<MeshPatch> work{whole};
        while (!work.empty()) {
            if (++steps_ > kSteps) return false;
            const MeshPatch q = work.back();
            work.pop_back();
            double x[4], y[4];
            for (int k = 0; k < 4; ++k) {
                x[k] = q.x[k], y[k] = q.y[k];
                lib::cairo_matrix_transform_point(&m_, &x[k], &y[k]);
                if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return false;
            }
            const double x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
            const double y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
            if (x1 < -1 || y1 < -1 || x0 > w_ + 1 || y0 > h_ + 1) continue;   // wholly outside
            if (x1 - x0 <= largest_ && y1 - y0 <= largest_) {
                if (++patches_ > kPatches) return false;
                Emit(q);
                continue;
            }
            auto length = [&](int a, int b) { return std::hypot(x[a] - x[b], y[a] - y[b]); };
            auto mid = [&](int a, int b, MeshPatch& to, int k) {
                to.x[k] = (q.x[a] + q.x[b]) / 2, to.y[k] = (q.y[a] + q.y[b]) / 2;
                for (int j = 0; j < 4; ++j) to.c[k][j] = (q.c[a][j] + q.c[b][j]) / 2;
            };
            MeshPatch first = q, second = q;
            if (length(0, 1) + length(3, 2) >= length(0, 3) + length(1, 2)) {
                // Sides 0-1 and 3-2 halved.
                mid(0, 1, first, 1), mid(3, 2, first, 2);
                mid(0, 1, second, 0), mid(3, 2, second, 3);
            } else {
                // Sides 0-3 and 1-2 halved.
                mid(0, 3, first, 3), mid(1, 2, first, 2);
                mid(0, 3, second, 0), mid(1, 2, second, 1);
            }
            work.push_back(first);
            work.push_back(second);
        }
        return true;
    }

private:
    static constexpr int kSteps = 1 << 18, kPatches = 1 << 14;

    void Emit(const MeshPatch& q) {
        lib::cairo_mesh_pattern_begin_patch(p_);
        lib::cairo_mesh_pattern_move_to(p_, q.x[0], q.y[0]);
        for (int k = 1; k < 4; ++k) lib::cairo_mesh_pattern_line_to(p_, q.x[k], q.y[k]);
        for (int k = 0; k < 4; ++k) lib::cairo_mesh_pattern_set_corner_color_rgba(p_, k, q.c[k][0], q.c[k][1], q.c[k][2], q.c[k][3]);
        lib::cairo_mesh_pattern_end_patch(p_);
    }

    cairo_pattern_t* p_;
    cairo_matrix_t m_;
    int w_, h_;
    double largest_;
    int steps_ = 0, patches_ = 0;
};

} // namespace

// A fan of patches from every boundary edge to the centre; preset colours make rings. A fan
// patch has three sides: cairo closes it back to the centre, whose colour its fourth corner
// takes.
cairo_pattern_t* GpPathGradient::Pattern(const cairo_matrix_t& ctm, int width, int height) const {
    if (points.size() < 2) return nullptr;
    cairo_pattern_t* p = lib::cairo_pattern_create_mesh();
    // The pattern's matrix maps user space to the gradient's own; its points reach the
    // device through the transform and then the context's matrix.
    cairo_matrix_t inverse = transform, toDevice = transform;
    const bool invertible = lib::cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
    if (!invertible) lib::cairo_matrix_init_identity(&toDevice);
    lib::cairo_matrix_multiply(&toDevice, &toDevice, &ctm);
    MeshBound bound(p, toDevice, width, height);
    size_t n = points.size();
    auto surroundAt = [&](size_t i) { return surround.empty() ? colour : surround[std::min(i, surround.size() - 1)]; };
    for (size_t i = 0; i < n; ++i) {
        const PointF& a = points[i];
        const PointF& b = points[(i + 1) % n];
        MeshPatch q{};
        if (!presetColours.empty()) {
            for (size_t k = 0; k + 1 < presetColours.size(); ++k) {
                double t0 = presetPositions[k], t1 = presetPositions[k + 1];
                auto ring = [&](const PointF& r, double t, double* x, double* y) {
                    *x = r.X + (centre.X - r.X) * t;
                    *y = r.Y + (centre.Y - r.Y) * t;
                };
                ring(a, t0, &q.x[0], &q.y[0]);
                ring(b, t0, &q.x[1], &q.y[1]);
                ring(b, t1, &q.x[2], &q.y[2]);
                ring(a, t1, &q.x[3], &q.y[3]);
                Rgba(presetColours[k], q.c[0]);
                Rgba(presetColours[k], q.c[1]);
                Rgba(presetColours[k + 1], q.c[2]);
                Rgba(presetColours[k + 1], q.c[3]);
                if (!bound.Add(q)) {
                    lib::cairo_pattern_destroy(p);
                    return nullptr;
                }
            }
            continue;
        }
        q.x[0] = q.x[3] = centre.X, q.y[0] = q.y[3] = centre.Y;
        q.x[1] = a.X, q.y[1] = a.Y, q.x[2] = b.X, q.y[2] = b.Y;
        Rgba(colour, q.c[0]);
        Rgba(surroundAt(i), q.c[1]);
        Rgba(surroundAt((i + 1) % n), q.c[2]);
        Rgba(colour, q.c[3]);
        if (!bound.Add(q)) {
            lib::cairo_pattern_destroy(p);
            return nullptr;
        }
    }
    if (invertible) lib::cairo_pattern_set_matrix(p, &inverse);
    return p;
}

// Flipping wraps lay the mirrored copies into one cell that repeats.
cairo_pattern_t* GpTexture::Pattern(const cairo_matrix_t&, int, int) const {
    bool fx = wrap == WrapModeTileFlipX || wrap == WrapModeTileFlipXY;
    bool fy = wrap == WrapModeTileFlipY || wrap == WrapModeTileFlipXY;
    int cw = width * (fx ? 2 : 1), ch = height * (fy ? 2 : 1);
    cairo_surface_t* cell = lib::cairo_image_surface_create(CAIRO_FORMAT_RGB24, cw, ch);
    if (lib::cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
        lib::cairo_surface_destroy(cell);
        return nullptr;
    }
    lib::cairo_surface_flush(cell);
    unsigned char* data = lib::cairo_image_surface_get_data(cell);
    int stride = lib::cairo_image_surface_get_stride(cell);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            int sx = x < width ? x : 2 * width - 1 - x, sy = y < height ? y : 2 * height - 1 - y;
            uint32_t v = pixels[size_t(sy) * width + sx] | 0xFF000000u;
            std::memcpy(data + y * stride + 4 * x, &v, 4);
        }
    lib::cairo_surface_mark_dirty(cell);
    cairo_pattern_t* p = lib::cairo_pattern_create_for_surface(cell);
    lib::cairo_surface_destroy(cell);
    lib::cairo_pattern_set_extend(p, wrap == WrapModeClamp ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_REPEAT);
    lib::cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t inverse = transform, half;
    if (lib::cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
        lib::cairo_matrix_init_translate(&half, 0.5, 0.5);
        cairo_matrix_t m;
        lib::cairo_matrix_multiply(&m, &inverse, &half);
        lib::cairo_pattern_set_matrix(p, &m);
    }
    return p;
}

// ---- brushes ----
Status GdipCreateSolidFill(ARGB colour, GpSolidFill** brush) {
    if (!brush) return InvalidParameter;
    *brush = Make<GpSolidFill>();
    if (!*brush) return OutOfMemory;
    (*brush)->colour = colour;
    return Ok;
}
Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB colour) {
    if (!brush) return InvalidParameter;
    brush->colour = colour;
    return Ok;
}
Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* colour) {
    if (!brush || !colour) return InvalidParameter;
    *colour = brush->colour;
    return Ok;
}
Status GdipCreateHatchBrush(HatchStyle style, ARGB fore, ARGB back, GpHatch** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    if (style < HatchStyleHorizontal || style > HatchStyleSolidDiamond) return InvalidParameter;
    *brush = Make<GpHatch>();
    if (!*brush) return OutOfMemory;
    (*brush)->style = style;
    (*brush)->colour = fore;
    (*brush)->back = back;
    return Ok;
}
Status GdipGetHatchStyle(GpHatch* brush, HatchStyle* style) {
    if (!brush || !style) return InvalidParameter;
    *style = brush->style;
    return Ok;
}
Status GdipCreateLineBrush(const PointF* from, const PointF* to, ARGB c1, ARGB c2, WrapMode wrap,
                           GpLineGradient** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    if (!from || !to || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
    if (!Finite(from->X) || !Finite(from->Y) || !Finite(to->X) || !Finite(to->Y)) return InvalidParameter;
    if (from->X == to->X && from->Y == to->Y) return OutOfMemory;   // as the platform answers
    *brush = Make<GpLineGradient>();
    if (!*brush) return OutOfMemory;
    (*brush)->from = *from;
    (*brush)->to = *to;
    (*brush)->colour = c1;
    (*brush)->end = c2;
    (*brush)->wrap = wrap;
    return Ok;
}
Status GdipCreateLineBrushFromRectWithAngle(const RectF* rect, ARGB c1, ARGB c2, REAL angle, int32_t,
                                            WrapMode wrap, GpLineGradient** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    if (!rect || !Finite(rect->X) || !Finite(rect->Y) || !Finite(rect->Width) || !Finite(rect->Height) ||
        !Finite(angle))
        return InvalidParameter;
    if (rect->Width == 0 || rect->Height == 0) return OutOfMemory;   // as the platform answers
    double t = double(angle) * M_PI / 180, dx = std::cos(t), dy = std::sin(t);
    double half = (std::fabs(rect->Width * dx) + std::fabs(rect->Height * dy)) / 2;
    double cx = rect->X + rect->Width / 2.0, cy = rect->Y + rect->Height / 2.0;
    PointF from{REAL(cx - dx * half), REAL(cy - dy * half)}, to{REAL(cx + dx * half), REAL(cy + dy * half)};
    return GdipCreateLineBrush(&from, &to, c1, c2, wrap, brush);
}
Status GdipSetLineGammaCorrection(GpLineGradient* brush, int32_t gamma) {
    if (!brush) return InvalidParameter;
    brush->gamma = gamma;
    return Ok;
}
Status GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrap) {
    if (!brush || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
    brush->wrap = wrap;
    return Ok;
}
Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colours, const REAL* positions, int count) {
    if (!brush || !colours || !positions || count < 2) return InvalidParameter;
    if (positions[0] != 0 || positions[count - 1] != 1) return InvalidParameter;
    brush->presetColours.assign(colours, colours + count);
    brush->presetPositions.assign(positions, positions + count);
    return Ok;
}
Status GdipSetLineColors(GpLineGradient* brush, ARGB c1, ARGB c2) {
    if (!brush) return InvalidParameter;
    brush->colour = c1;
    brush->end = c2;
    return Ok;
}
Status GdipSetLineBlend(GpLineGradient* brush, const REAL* factors, const REAL* positions, int count) {
    if (!brush || !factors || !positions || count < 1) return InvalidParameter;
    brush->blendFactors.assign(factors, factors + count);
    brush->blendPositions.assign(positions, positions + count);
    brush->presetColours.clear();
    return Ok;
}
Status GdipMultiplyLineTransform(GpLineGradient* brush, const GpMatrix* matrix, MatrixOrder order) {
    if (!brush || !matrix || !OrderOk(order)) return InvalidParameter;
    Multiply(&brush->transform, matrix->m, order);
    return Ok;
}
Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    if (!image || image->width <= 0 || image->height <= 0 || wrap < WrapModeTile || wrap > WrapModeClamp ||
        image->pixels.size() < size_t(image->width) * size_t(image->height))
        return InvalidParameter;
    *brush = Make<GpTexture>();
    if (!*brush) return OutOfMemory;
    (*brush)->width = image->width;
    (*brush)->height = image->height;
    (*brush)->pixels = image->pixels;
    (*brush)->wrap = wrap;
    return Ok;
}
Status GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrap) {
    if (!brush || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
    brush->wrap = wrap;
    return Ok;
}
Status GdipTranslateTextureTransform(GpTexture* brush, REAL dx, REAL dy, MatrixOrder order) {
    if (!brush || !Finite(dx) || !Finite(dy) || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t t;
    lib::cairo_matrix_init_translate(&t, dx, dy);
    Multiply(&brush->transform, t, order);
    return Ok;
}
Status GdipScaleTextureTransform(GpTexture* brush, REAL sx, REAL sy, MatrixOrder order) {
    if (!brush || !Finite(sx) || !Finite(sy) || sx == 0 || sy == 0 || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t t;
    lib::cairo_matrix_init_scale(&t, sx, sy);
    Multiply(&brush->transform, t, order);
    return Ok;
}
Status GdipMultiplyTextureTransform(GpTexture* brush, const GpMatrix* matrix, MatrixOrder order) {
    if (!brush || !matrix || !OrderOk(order)) return InvalidParameter;
    Multiply(&brush->transform, matrix->m, order);
    return Ok;
}
Status GdipDeleteBrush(GpBrush* brush) {
    if (!brush) return InvalidParameter;
    Drop(brush);
    return Ok;
}

// ---- pens ----
Status GdipCreatePen1(ARGB colour, REAL width, Unit unit, GpPen** pen) {
    if (!pen) return InvalidParameter;
    *pen = nullptr;
    if (!Finite(width) || width < 0 || (unit != UnitWorld && unit != UnitPixel)) return InvalidParameter;
    *pen = Make<GpPen>();
    if (!*pen) return OutOfMemory;
    (*pen)->colour = colour;
    (*pen)->width = width;
    return Ok;
}
Status GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen) {
    if (!brush) return InvalidParameter;
    Status s = GdipCreatePen1(brush->colour, width, unit, pen);
    if (s == Ok) (*pen)->fill = brush->Copy();
    return s;
}
Status GdipDeletePen(GpPen* pen) {
    if (!pen) return InvalidParameter;
    Drop(pen);
    return Ok;
}
Status GdipSetPenWidth(GpPen* pen, REAL width) {
    if (!pen || !Finite(width) || width < 0) return InvalidParameter;
    pen->width = width;
    return Ok;
}
Status GdipGetPenWidth(GpPen* pen, REAL* width) {
    if (!pen || !width) return InvalidParameter;
    *width = pen->width;
    return Ok;
}
Status GdipSetPenColor(GpPen* pen, ARGB colour) {
    if (!pen) return InvalidParameter;
    pen->colour = colour;
    return Ok;
}
Status GdipGetPenColor(GpPen* pen, ARGB* colour) {
    if (!pen || !colour) return InvalidParameter;
    *colour = pen->colour;
    return Ok;
}
Status GdipSetPenBrushFill(GpPen* pen, GpBrush* brush) {
    if (!pen || !brush) return InvalidParameter;
    pen->colour = brush->colour;
    pen->fill = brush->Copy();
    return Ok;
}
Status GdipSetPenMode(GpPen* pen, PenAlignment alignment) {
    if (!pen || (alignment != PenAlignmentCenter && alignment != PenAlignmentInset)) return InvalidParameter;
    pen->alignment = alignment;
    return Ok;
}
Status GdipGetPenMode(GpPen* pen, PenAlignment* alignment) {
    if (!pen || !alignment) return InvalidParameter;
    *alignment = pen->alignment;
    return Ok;
}
namespace {
bool CapOk(LineCap c) {
    return (c >= LineCapFlat && c <= LineCapTriangle) || (c >= LineCapNoAnchor && c <= LineCapArrowAnchor);
}
bool DashCapOk(DashCap c) { return c == DashCapFlat || c == DashCapRound || c == DashCapTriangle; }
} // namespace
Status GdipSetPenStartCap(GpPen* pen, LineCap cap) {
    if (!pen || !CapOk(cap)) return InvalidParameter;
    pen->start = cap;
    return Ok;
}
Status GdipSetPenEndCap(GpPen* pen, LineCap cap) {
    if (!pen || !CapOk(cap)) return InvalidParameter;
    pen->end = cap;
    return Ok;
}
Status GdipSetPenDashCap197819(GpPen* pen, DashCap cap) {
    if (!pen || !DashCapOk(cap)) return InvalidParameter;
    pen->dashCap = cap;
    return Ok;
}
Status GdipSetPenLineCap197819(GpPen* pen, LineCap start, LineCap end, DashCap dash) {
    if (!pen || !CapOk(start) || !CapOk(end) || !DashCapOk(dash)) return InvalidParameter;
    pen->start = start;
    pen->end = end;
    pen->dashCap = dash;
    return Ok;
}
Status GdipSetPenLineJoin(GpPen* pen, LineJoin join) {
    if (!pen || join < LineJoinMiter || join > LineJoinMiterClipped) return InvalidParameter;
    pen->join = join;
    return Ok;
}
Status GdipGetPenLineJoin(GpPen* pen, LineJoin* join) {
    if (!pen || !join) return InvalidParameter;
    *join = pen->join;
    return Ok;
}
Status GdipSetPenMiterLimit(GpPen* pen, REAL limit) {
    if (!pen || !Finite(limit)) return InvalidParameter;
    pen->miter = limit < 1 ? 1 : limit;
    return Ok;
}
Status GdipGetPenMiterLimit(GpPen* pen, REAL* limit) {
    if (!pen || !limit) return InvalidParameter;
    *limit = pen->miter;
    return Ok;
}
Status GdipSetPenDashStyle(GpPen* pen, DashStyle style) {
    if (!pen || style < DashStyleSolid || style > DashStyleCustom) return InvalidParameter;
    if (style == DashStyleCustom && pen->dashes.empty()) pen->dashes = {1};
    pen->dash = style;
    return Ok;
}
Status GdipGetPenDashStyle(GpPen* pen, DashStyle* style) {
    if (!pen || !style) return InvalidParameter;
    *style = pen->dash;
    return Ok;
}
Status GdipSetPenDashArray(GpPen* pen, const REAL* dashes, int count) {
    if (!pen || !dashes || count <= 0) return InvalidParameter;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        if (!Finite(dashes[i]) || dashes[i] < 0) return InvalidParameter;
        sum += dashes[i];
    }
    if (sum <= 0) return InvalidParameter;
    pen->dashes.assign(dashes, dashes + count);
    pen->dash = DashStyleCustom;
    return Ok;
}
Status GdipGetPenDashCount(GpPen* pen, int* count) {
    if (!pen || !count) return InvalidParameter;
    *count = static_cast<int>(DashesOf(*pen).size());
    return Ok;
}
Status GdipGetPenDashArray(GpPen* pen, REAL* dashes, int count) {
    if (!pen || !dashes) return InvalidParameter;
    std::vector<double> d = DashesOf(*pen);
    if (count != static_cast<int>(d.size()) || d.empty()) return InvalidParameter;
    for (int i = 0; i < count; ++i) dashes[i] = static_cast<REAL>(d[i]);
    return Ok;
}
Status GdipSetPenDashOffset(GpPen* pen, REAL offset) {
    if (!pen || !Finite(offset)) return InvalidParameter;
    pen->dashOffset = offset;
    return Ok;
}

// The points of an arc on the ellipse of a rectangle; false for
// a rectangle or angles that are not finite.
static bool ArcPoints(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep, std::vector<PointF>* out,
                      Figure::Curve* curve = nullptr) {
    if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h) || !Finite(start) || !Finite(sweep)) return false;
    double rx = std::fabs(w) / 2, ry = std::fabs(h) / 2, cx = double(x) + w / 2.0, cy = double(y) + h / 2.0;
    double turn = std::clamp(double(sweep), -360.0, 360.0);
    if (curve && rx > 0 && ry > 0) {
        // The angles are polar, on the ellipse; cairo's arc of the unit circle scaled by
        // the radii takes parametric ones, the same number of turns round.
        auto param = [&](double degrees) {
            double a = degrees * M_PI / 180;
            return std::atan2(rx * std::sin(a), ry * std::cos(a));
        };
        double from = std::fmod(double(start), 360.0), t0 = param(from), t1 = param(from + turn);
        double want = turn * M_PI / 180, dt = t1 - t0;
        dt += 2 * M_PI * std::round((want - dt) / (2 * M_PI));
        *curve = Figure::Curve{true, !out->empty(), cx, cy, rx, ry, t0, dt};
    }
    // Chords that stray at most a fiftieth of a unit from the curve.
    double r = std::max(rx, ry), step = r > 0.01 ? 2 * std::acos(std::max(-1.0, 1 - 0.02 / r)) : M_PI / 2;
    // So large a radius that no angle is small enough: the most chords.
    const double chords = step > 0 ? std::ceil(std::fabs(turn) * M_PI / 180 / step) : turn != 0 ? 8192.0 : 1.0;
    int n = int(std::clamp(chords, 1.0, 8192.0));
    n = std::max(n, int(std::ceil(std::fabs(turn) / 45)));
    double first = std::fmod(double(start), 360.0);
    out->reserve(out->size() + size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double t = (first + turn * i / n) * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
        double px, py;
        if (rx > 0 && ry > 0) {
            // The point where the ray at angle t meets the ellipse.
            double r = rx * ry / std::sqrt(ry * ry * c * c + rx * rx * s * s);
            px = cx + r * c;
            py = cy + r * s;
        } else {
            px = cx + rx * c;
            py = cy + ry * s;
        }
        out->push_back({REAL(px), REAL(py)});
    }
    return true;
}

Status GdipCreatePathGradient(const PointF* points, int count, WrapMode wrap, GpPathGradient** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    if (!points || count < 2 || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
    double sx = 0, sy = 0;
    for (int i = 0; i < count; ++i) {
        if (!Finite(points[i].X) || !Finite(points[i].Y)) return InvalidParameter;
        sx += points[i].X;
        sy += points[i].Y;
    }
    *brush = Make<GpPathGradient>();
    if (!*brush) return OutOfMemory;
    (*brush)->points.assign(points, points + count);
    (*brush)->centre = {REAL(sx / count), REAL(sy / count)};
    (*brush)->wrap = wrap;
    return Ok;
}
Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush) {
    if (!path || !brush) return InvalidParameter;
    std::vector<PointF> pts;
    for (const Figure& f : path->figures) pts.insert(pts.end(), f.points.begin(), f.points.end());
    if (pts.size() < 2) return OutOfMemory;   // as the platform answers an empty path
    return GdipCreatePathGradient(pts.data(), int(pts.size()), WrapModeClamp, brush);
}
Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB colour) {
    if (!brush) return InvalidParameter;
    brush->colour = colour;
    return Ok;
}
Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const PointF* point) {
    if (!brush || !point || !Finite(point->X) || !Finite(point->Y)) return InvalidParameter;
    brush->centre = *point;
    return Ok;
}
Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colours, int* count) {
    if (!brush || !colours || !count || *count < 1 || size_t(*count) > brush->points.size()) return InvalidParameter;
    brush->surround.assign(colours, colours + *count);
    brush->presetColours.clear();
    return Ok;
}
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* colours, const REAL* positions, int count) {
    if (!brush || !colours || !positions || count < 2) return InvalidParameter;
    for (int i = 0; i < count; ++i)
        if (!Finite(positions[i])) return InvalidParameter;
    brush->presetColours.assign(colours, colours + count);
    brush->presetPositions.assign(positions, positions + count);
    return Ok;
}
Status GdipSetPathGradientFocusScales(GpPathGradient* brush, REAL x, REAL y) {
    if (!brush || !Finite(x) || !Finite(y)) return InvalidParameter;
    brush->focusX = x;
    brush->focusY = y;
    return Ok;
}
Status GdipSetPathGradientGammaCorrection(GpPathGradient* brush, int32_t gamma) {
    if (!brush) return InvalidParameter;
    brush->gamma = gamma;
    return Ok;
}
Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap) {
    if (!brush || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
    brush->wrap = wrap;
    return Ok;
}
Status GdipGetPathGradientPointCount(GpPathGradient* brush, int* count) {
    if (!brush || !count) return InvalidParameter;
    *count = int(brush->points.size());
    return Ok;
}
Status GdipMultiplyPathGradientTransform(GpPathGradient* brush, const GpMatrix* matrix, MatrixOrder order) {
    if (!brush || !matrix || !OrderOk(order)) return InvalidParameter;
    Multiply(&brush->transform, matrix->m, order);
    return Ok;
}

// ---- paths ----
Status GdipCreatePath(FillMode mode, GpPath** path) {
    if (!path || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
    *path = Make<GpPath>();
    if (!*path) return OutOfMemory;
    (*path)->mode = mode;
    return Ok;
}
Status GdipDeletePath(GpPath* path) {
    if (!path) return InvalidParameter;
    Drop(path);
    return Ok;
}
Status GdipSetPathFillMode(GpPath* path, FillMode mode) {
    if (!path || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
    path->mode = mode;
    return Ok;
}
Status GdipGetPathFillMode(GpPath* path, FillMode* mode) {
    if (!path || !mode) return InvalidParameter;
    *mode = path->mode;
    return Ok;
}
Status GdipStartPathFigure(GpPath* path) {
    if (!path) return InvalidParameter;
    path->startNew = true;
    return Ok;
}
Status GdipClosePathFigure(GpPath* path) {
    if (!path) return InvalidParameter;
    if (!path->figures.empty() && !path->startNew) path->figures.back().closed = true;
    path->startNew = true;
    return Ok;
}
Status GdipAddPathLine2(GpPath* path, const PointF* points, int count) {
    if (!path || !points || count <= 0) return InvalidParameter;
    for (int i = 0; i < count; ++i)
        if (!Finite(points[i].X) || !Finite(points[i].Y)) return InvalidParameter;
    if (path->startNew) {
        path->figures.emplace_back();
        path->startNew = false;
    }
    auto& pts = path->figures.back().points;
    // A line continues its figure; a start on the last point is not repeated.
    int from = !pts.empty() && pts.back().X == points[0].X && pts.back().Y == points[0].Y ? 1 : 0;
    pts.insert(pts.end(), points + from, points + count);
    return Ok;
}
Status GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
    PointF p[2] = {{x1, y1}, {x2, y2}};
    return GdipAddPathLine2(path, p, 2);
}
Status GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep) {
    std::vector<PointF> pts;
    if (!path || !ArcPoints(x, y, width, height, start, sweep, &pts)) return InvalidParameter;
    return GdipAddPathLine2(path, pts.data(), int(pts.size()));
}
Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height) {
    std::vector<PointF> pts;
    Figure::Curve curve;
    if (!path || !ArcPoints(x, y, width, height, 0, 360, &pts, &curve)) return InvalidParameter;
    path->figures.emplace_back();
    path->figures.back().points = std::move(pts);
    path->figures.back().closed = true;
    path->figures.back().curve = curve;
    path->startNew = true;
    return Ok;
}
Status GdipAddPathPie(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep) {
    std::vector<PointF> pts{{x + width / 2, y + height / 2}};
    Figure::Curve curve;
    if (!path || !ArcPoints(x, y, width, height, start, sweep, &pts, &curve)) return InvalidParameter;
    if (sweep == 0) return Ok;
    path->figures.emplace_back();
    path->figures.back().points = std::move(pts);
    path->figures.back().closed = true;
    path->figures.back().curve = curve;
    path->startNew = true;
    return Ok;
}
Status GdipGetPointCount(GpPath* path, int* count) {
    if (!path || !count) return InvalidParameter;
    size_t n = 0;
    for (const Figure& f : path->figures) n += f.points.size();
    *count = static_cast<int>(n);
    return Ok;
}

namespace {

// The open figure that added points continue, made when there is none.
[[maybe_unused]] std::vector<PointF>& OpenFigure(GpPath* path) {
    if (path->startNew) {
        path->figures.emplace_back();
        path->startNew = false;
    }
    return path->figures.back().points;
}

void AddClosed(GpPath* path, std::vector<PointF> pts) {
    path->figures.emplace_back();
    path->figures.back().points = std::move(pts);
    path->figures.back().closed = true;
    path->startNew = true;
}

void AddCubic(std::vector<PointF>* out, PointF a, PointF b, PointF c, PointF d);
std::vector<PointF> Cardinal(const PointF* p, int n, REAL tension, bool closed);
bool FinitePoints(const PointF* p, int n);

} // namespace

Status GdipAddPathPolygon(GpPath* path, const PointF* points, int count) {
    if (!path || !points || count < 3 || !FinitePoints(points, count)) return InvalidParameter;
    AddClosed(path, std::vector<PointF>(points, points + count));
    return Ok;
}
Status GdipAddPathBeziers(GpPath* path, const PointF* points, int count) {
    if (!path || !points || count < 4 || (count - 1) % 3 != 0 || !FinitePoints(points, count)) return InvalidParameter;
    std::vector<PointF> pts;
    for (int i = 0; i + 3 < count; i += 3) AddCubic(&pts, points[i], points[i + 1], points[i + 2], points[i + 3]);
    return GdipAddPathLine2(path, pts.data(), int(pts.size()));
}
Status GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4) {
    PointF p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return GdipAddPathBeziers(path, p, 4);
}
Status GdipAddPathCurve2(GpPath* path, const PointF* points, int count, REAL tension) {
    if (!path || !points || count < 2 || !Finite(tension) || !FinitePoints(points, count)) return InvalidParameter;
    std::vector<PointF> pts = Cardinal(points, count, tension, false);
    if (pts.empty()) return InvalidParameter;
    return GdipAddPathLine2(path, pts.data(), int(pts.size()));
}
Status GdipAddPathClosedCurve2(GpPath* path, const PointF* points, int count, REAL tension) {
    if (!path || !points || count < 3 || !Finite(tension) || !FinitePoints(points, count)) return InvalidParameter;
    std::vector<PointF> pts = Cardinal(points, count, tension, true);
    if (pts.empty()) return InvalidParameter;
    AddClosed(path, std::move(pts));
    return Ok;
}
Status GdipAddPathPath(GpPath* path, const GpPath* added, int32_t connect) {
    if (!path || !added || path == added) return InvalidParameter;
    bool any = false;
    for (const Figure& f : added->figures) {
        if (f.points.empty()) continue;
        bool join = !any && connect && !path->startNew && !path->figures.empty() && !path->figures.back().closed;
        if (join) {
            std::vector<PointF>& pts = path->figures.back().points;
            pts.insert(pts.end(), f.points.begin(), f.points.end());
            path->figures.back().closed = f.closed;
        } else {
            path->figures.push_back(f);
        }
        any = true;
    }
    // Lines go on in the added path's open last figure, as they would have there.
    if (any) path->startNew = added->startNew || path->figures.back().closed;
    return Ok;
}
Status GdipFlattenPath(GpPath* path, const GpMatrix* matrix, REAL flatness) {
    if (!path || !Finite(flatness)) return InvalidParameter;
    for (Figure& f : path->figures) f.curve.on = false;
    if (!matrix) return Ok;
    for (Figure& f : path->figures)
        for (PointF& q : f.points) {
            double x = q.X, y = q.Y;
            lib::cairo_matrix_transform_point(&matrix->m, &x, &y);
            q = {REAL(x), REAL(y)};
        }
    return Ok;
}
Status GdipGetPathData(GpPath* path, PathData* data) {
    if (!path || !data || !data->Points || !data->Types) return InvalidParameter;
    int n = 0;
    GdipGetPointCount(path, &n);
    if (data->Count < n) return InsufficientBuffer;
    int at = 0;
    for (const Figure& f : path->figures)
        for (size_t i = 0; i < f.points.size(); ++i, ++at) {
            data->Points[at] = f.points[i];
            uint8_t type = i == 0 ? 0 : 1;
            if (f.closed && i + 1 == f.points.size()) type |= 0x80;
            data->Types[at] = type;
        }
    data->Count = n;
    return Ok;
}
Status GdipGetPathWorldBoundsI(GpPath* path, Rect* bounds, const GpMatrix* matrix, const GpPen* pen) {
    if (!path || !bounds) return InvalidParameter;
    *bounds = Rect{};
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const Figure& f : path->figures)
        for (const PointF& q : f.points) {
            double x = q.X, y = q.Y;
            if (matrix) lib::cairo_matrix_transform_point(&matrix->m, &x, &y);
            if (!std::isfinite(x) || !std::isfinite(y)) return InvalidParameter;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < x0) return Ok;
    double half = pen && std::isfinite(pen->width) ? pen->width / 2.0 : 0;
    x0 -= half, y0 -= half, x1 += half, y1 += half;
    // Within half the integer range each way, so the sizes cannot overflow either.
    auto clampInt = [](double v) { return int32_t(std::clamp(v, -1073741823.0, 1073741823.0)); };
    bounds->X = clampInt(std::floor(x0));
    bounds->Y = clampInt(std::floor(y0));
    bounds->Width = clampInt(std::ceil(x1)) - bounds->X;
    bounds->Height = clampInt(std::ceil(y1)) - bounds->Y;
    return Ok;
}

// ---- text ----
Status GdipCreateFontFromLogfontA(HDC dc, const os::font::LogFontA* lf, GpFont** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    if (!lf) return InvalidParameter;
    (void)dc;
    os::font::HFONT h = os::font::CreateFontIndirectA(lf);
    std::string path, family;
    int index = 0;
    bool found = h && os::font::GetFontFile(h, &path, &index, &family);
    if (h) os::gdi::DeleteObject(h);
    if (!found) return FontFamilyNotFound;
    *out = Make<GpFont>();
    if (!*out) return OutOfMemory;
    (*out)->path = path;
    (*out)->index = index;
    (*out)->em = lf->height == 0 ? 12.0 : std::abs(double(lf->height));
    return Ok;
}
Status GdipCreateFontFromDC(HDC dc, GpFont** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    os::font::LogFontA lf;
    auto h = static_cast<os::font::HFONT>(os::gdi::GetCurrentObject(dc, os::font::OBJ_FONT));
    if (!h || !os::font::GetFontLogFont(h, &lf)) return InvalidParameter;
    return GdipCreateFontFromLogfontA(dc, &lf, out);
}
Status GdipDeleteFont(GpFont* font) {
    if (!font) return InvalidParameter;
    Drop(font);
    return Ok;
}
Status GdipCreateStringFormat(int flags, uint16_t, GpStringFormat** out) {
    if (!out) return InvalidParameter;
    *out = Make<GpStringFormat>();
    if (!*out) return OutOfMemory;
    (*out)->flags = flags;
    return Ok;
}
Status GdipDeleteStringFormat(GpStringFormat* format) {
    if (!format) return InvalidParameter;
    Drop(format);
    return Ok;
}
Status GdipSetStringFormatFlags(GpStringFormat* format, int flags) {
    if (!format) return InvalidParameter;
    format->flags = flags;
    return Ok;
}
Status GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align) {
    if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
    format->align = align;
    return Ok;
}
Status GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align) {
    if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
    format->line = align;
    return Ok;
}
Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint) {
    if (!graphics || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return InvalidParameter;
    graphics->hint = hint;
    return Ok;
}
namespace {
int LengthOf(const char16_t* text, int length) {
    if (length >= 0) return length;
    int n = 0;
    while (text[n]) ++n;
    return n;
}
} // namespace
Status GdipMeasureString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                         const RectF* layout, const GpStringFormat* format, RectF* box, int* codepoints, int* lines) {
    if (!graphics || !text || !font || !layout || !box) return InvalidParameter;
    int n = LengthOf(text, length);
    Line l;
    if (!LayOut(font, text, n, &l)) return FontFamilyNotFound;
    *box = Place(l, *layout, format);
    if (codepoints) *codepoints = n;
    if (lines) *lines = 1;
    return Ok;
}
Status GdipDrawString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                      const RectF* layout, const GpStringFormat* format, const GpBrush* brush) {
    if (!graphics || !text || !font || !layout || !brush) return InvalidParameter;
    int n = LengthOf(text, length);
    Line l;
    if (!LayOut(font, text, n, &l)) return FontFamilyNotFound;
    Target t;
    if (Flattened(graphics)) return Ok;
    if (Status s = Open(graphics, &t); s != Ok) return s;
    cairo_t* cr = t.cr;
    bool vertical = format && (format->flags & StringFormatFlagsDirectionVertical);
    RectF box = Place(l, *layout, format);
    if (vertical) {
        // Top to bottom: the line turned a quarter about the layout corner.
        lib::cairo_translate(cr, layout->X, layout->Y);
        lib::cairo_rotate(cr, M_PI / 2);
        lib::cairo_translate(cr, -layout->X, -layout->Y);
    }
    cairo_font_face_t* cf = lib::cairo_ft_font_face_create_for_ft_face(FaceOf(font), 0);
    lib::cairo_set_font_face(cr, cf);
    lib::cairo_set_font_size(cr, font->em);
    cairo_font_options_t* o = lib::cairo_font_options_create();
    bool aa = graphics->hint == TextRenderingHintAntiAlias || graphics->hint == TextRenderingHintAntiAliasGridFit ||
              graphics->hint == TextRenderingHintClearTypeGridFit;
    lib::cairo_font_options_set_antialias(o, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    lib::cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    lib::cairo_set_font_options(cr, o);
    lib::cairo_font_options_destroy(o);
    for (cairo_glyph_t& gl : l.glyphs) {
        gl.x += box.X - 0.5;   // glyph outlines sit on pixel corners
        gl.y = box.Y + l.ascent - 0.5;
    }
    SetSource(cr, brush, brush->colour);
    lib::cairo_show_glyphs(cr, l.glyphs.data(), int(l.glyphs.size()));
    lib::cairo_set_font_face(cr, nullptr);
    lib::cairo_font_face_destroy(cf);
    return Ok;
}

// ---- images ----
Status GdipCreateBitmapFromHBITMAP(os::bitmap::HBITMAP bitmap, os::bitmap::HPALETTE, GpBitmap** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    os::bitmap::BitmapObject info;
    if (!bitmap || !os::bitmap::GetObject(bitmap, &info) || info.width <= 0 || info.height <= 0) return InvalidParameter;
    if (int64_t(info.width) * info.height > (int64_t(1) << 26)) return OutOfMemory;
    // Any depth to 32 bits through the bitmap module's own blit.
    os::bitmap::BitmapInfoHeader h;
    h.width = info.width;
    h.height = -info.height;
    h.bitCount = 32;
    void* bits = nullptr;
    HDC src = os::gdi::CreateCompatibleDC(0), dst = os::gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP copy = os::bitmap::CreateDIBSection(dst, &h, nullptr, os::gdi::DIB_RGB_COLORS, &bits);
    Status st = Ok;
    if (!src || !dst || !copy || !bits) {
        st = OutOfMemory;
    } else {
        auto oldSrc = os::gdi::SelectObject(src, bitmap);
        auto oldDst = os::gdi::SelectObject(dst, copy);
        if (!oldSrc) {
            st = InvalidParameter;   // selected elsewhere
        } else {
            os::gdi::BitBlt(dst, 0, 0, info.width, info.height, src, 0, 0, os::gdi::SRCCOPY);
            GpBitmap* b = Make<GpBitmap>();
            if (!b) {
                st = OutOfMemory;
            } else {
                b->width = info.width;
                b->height = info.height;
                const auto* p = static_cast<const uint32_t*>(bits);
                b->pixels.assign(p, p + size_t(info.width) * info.height);
                *out = b;
            }
            os::gdi::SelectObject(src, oldSrc);
        }
        if (oldDst) os::gdi::SelectObject(dst, oldDst);
    }
    if (copy) os::gdi::DeleteObject(copy);
    if (src) os::gdi::DeleteDC(src);
    if (dst) os::gdi::DeleteDC(dst);
    return st;
}
Status GdipDisposeImage(GpImage* image) {
    if (!image) return InvalidParameter;
    Drop(image);
    return Ok;
}
Status GdipGetImageWidth(GpImage* image, uint32_t* width) {
    if (!image || !width) return InvalidParameter;
    *width = uint32_t(image->width);
    return Ok;
}
Status GdipGetImageHeight(GpImage* image, uint32_t* height) {
    if (!image || !height) return InvalidParameter;
    *height = uint32_t(image->height);
    return Ok;
}
Status GdipCreateImageAttributes(GpImageAttributes** out) {
    if (!out) return InvalidParameter;
    *out = Make<GpImageAttributes>();
    return *out ? Ok : OutOfMemory;
}
Status GdipDisposeImageAttributes(GpImageAttributes* attributes) {
    if (!attributes) return InvalidParameter;
    Drop(attributes);
    return Ok;
}
Status GdipSetImageAttributesColorKeys(GpImageAttributes* a, ColorAdjustType type, int32_t enable, ARGB low,
                                       ARGB high) {
    if (!a || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) return InvalidParameter;
    a->keys = enable != 0;
    a->low = low;
    a->high = high;
    return Ok;
}
Status GdipSetImageAttributesColorMatrix(GpImageAttributes* a, ColorAdjustType type, int32_t enable,
                                         const ColorMatrix* matrix, const ColorMatrix*, int) {
    if (!a || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) return InvalidParameter;
    if (enable && !matrix) return InvalidParameter;
    a->alpha = enable ? std::clamp(matrix->m[3][3], 0.0f, 1.0f) : 1.0f;
    if (!std::isfinite(a->alpha)) a->alpha = 1;
    return Ok;
}
Status GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode) {
    if (!graphics || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
    graphics->interpolation = mode;
    return Ok;
}
Status GdipSetImageAttributesRemapTable(GpImageAttributes* a, ColorAdjustType type, int32_t enable, uint32_t count,
                                        const ColorMap* map) {
    if (!a || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) return InvalidParameter;
    if (!enable) {
        a->remap.clear();
        return Ok;
    }
    if (!map || count == 0 || count > 65536) return InvalidParameter;
    a->remap.assign(map, map + count);
    return Ok;
}

Status GdipImageRotateFlip(GpImage* image, RotateFlipType type) {
    if (!image || type < RotateNoneFlipNone || type > Rotate270FlipX) return InvalidParameter;
    if (dynamic_cast<GpMetafile*>(image)) return NotImplemented;
    int32_t w = image->width, h = image->height, turn = type & 3;
    bool swap = turn == 1 || turn == 3;
    int32_t nw = swap ? h : w, nh = swap ? w : h;
    std::vector<uint32_t> out(image->pixels.size());
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x) {
            int32_t dx = type >= RotateNoneFlipX ? nw - 1 - x : x, sx = 0, sy = 0;
            // Quarter turns clockwise, then the mirror.
            switch (turn) {
            case 0: sx = dx, sy = y; break;
            case 1: sx = y, sy = h - 1 - dx; break;
            case 2: sx = w - 1 - dx, sy = h - 1 - y; break;
            default: sx = w - 1 - y, sy = dx; break;
            }
            out[size_t(y) * nw + x] = image->pixels[size_t(sy) * w + sx];
        }
    image->pixels = std::move(out);
    image->width = nw;
    image->height = nh;
    return Ok;
}

Status GdipCreateMetafileFromEmf(uintptr_t emf, int32_t deleteEmf, GpMetafile** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    auto h = os::metafile::HENHMETAFILE(emf);
    uint32_t size = h ? os::metafile::GetEnhMetaFileBits(h, 0, nullptr) : 0;
    os::metafile::EnhMetaHeader head;
    if (!size || !os::metafile::GetEnhMetaFileHeader(h, sizeof head, &head)) return InvalidParameter;
    GpMetafile* m = Make<GpMetafile>();
    if (!m) return OutOfMemory;
    m->bits.resize(size);
    os::metafile::GetEnhMetaFileBits(h, size, m->bits.data());
    m->width = std::max(0, head.bounds.right - head.bounds.left + 1);
    m->height = std::max(0, head.bounds.bottom - head.bounds.top + 1);
    if (deleteEmf) os::metafile::DeleteEnhMetaFile(h);
    *out = m;
    return Ok;
}

namespace {

// The metafile's records onto the graphics' context: the world and page transforms
// become the context's world transform for the play, the context's state as before after.
Status PlayMetafile(GpGraphics* gr, const GpMetafile* m, REAL x, REAL y, REAL w, REAL h) {
    if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h)) return InvalidParameter;
    if (w == 0 || h == 0) return Ok;
    auto mf = os::metafile::SetEnhMetaFileBits(uint32_t(m->bits.size()), m->bits.data());
    if (!mf) return GenericError;
    double page = PagePixels(gr);
    cairo_matrix_t pageM, wp;
    lib::cairo_matrix_init_scale(&pageM, page, page);
    lib::cairo_matrix_multiply(&wp, &gr->world, &pageM);
    HDC dc = gr->dc;
    int saved = os::gdi::SaveDC(dc);
    // The graphics' clip paths hold the picture too: each as a region of the context, whose
    // pixel corners lie half a pixel before the paths' whole coordinates.
    for (const GpGraphics::ClipPath& c : gr->clip) {
        std::vector<os::gdi::Point> pts;
        std::vector<int> counts;
        for (const Figure& f : c.figures) {
            if (f.points.size() < 3) continue;
            for (const PointF& q : f.points)
                pts.push_back({int32_t(std::lround(std::clamp(double(q.X) + 0.5, -1e9, 1e9))),
                               int32_t(std::lround(std::clamp(double(q.Y) + 0.5, -1e9, 1e9)))});
            counts.push_back(int(f.points.size()));
        }
        os::gdi::HRGN region =
            counts.empty() ? os::gdi::CreateRectRgn(0, 0, 0, 0)
                           : os::gdi::CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()),
                                                           c.mode == FillModeWinding ? os::gdi::WINDING : os::gdi::ALTERNATE);
        if (!region) {
            if (saved) os::gdi::RestoreDC(dc, saved);
            os::metafile::DeleteEnhMetaFile(mf);
            return OutOfMemory;
        }
        os::gdi::ExtSelectClipRgn(dc, region, os::gdi::RGN_AND);
        os::gdi::DeleteObject(region);
    }
    os::gdi::SetMapMode(dc, os::gdi::MM_TEXT);
    os::gdi::SetGraphicsMode(dc, os::gdi::GM_ADVANCED);
    os::gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
    os::gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
    os::gdi::XForm xf{float(wp.xx), float(wp.yx), float(wp.xy), float(wp.yy), float(wp.x0), float(wp.y0)};
    os::gdi::SetWorldTransform(dc, &xf);
    auto whole = [](double v) { return int32_t(std::lround(std::clamp(v, -1e9, 1e9))); };
    os::gdi::Rect r{whole(x), whole(y), whole(double(x) + w), whole(double(y) + h)};
    bool played = os::metafile::PlayEnhMetaFile(dc, mf, &r);
    if (saved) os::gdi::RestoreDC(dc, saved);
    os::metafile::DeleteEnhMetaFile(mf);
    return played ? Ok : GenericError;
}

Status DrawImagePart(GpGraphics* graphics, GpImage* image, double dx, double dy, double dw, double dh, double sx,
                     double sy, double sw, double sh, const GpImageAttributes* a) {
    if (!(sw > 0) || !(sh > 0) || !std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dw) ||
        !std::isfinite(dh) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh))
        return InvalidParameter;
    if (sx < 0 || sy < 0 || sx + sw > image->width || sy + sh > image->height) return InvalidParameter;
    if (dw == 0 || dh == 0) return Ok;
    int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
    int32_t cw = std::min<int32_t>(image->width - x0, int32_t(std::ceil(sx + sw)) - x0);
    int32_t ch = std::min<int32_t>(image->height - y0, int32_t(std::ceil(sy + sh)) - y0);
    if (cw <= 0 || ch <= 0) return Ok;
    cairo_surface_t* src = lib::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
    if (lib::cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
        lib::cairo_surface_destroy(src);
        return OutOfMemory;
    }
    lib::cairo_surface_flush(src);
    unsigned char* data = lib::cairo_image_surface_get_data(src);
    int stride = lib::cairo_image_surface_get_stride(src);
    float alpha = a ? a->alpha : 1.0f;
    auto inKey = [a](uint32_t p) {
        if (!a || !a->keys) return false;
        for (int s = 0; s < 24; s += 8) {
            uint32_t v = (p >> s) & 0xFF, lo = (a->low >> s) & 0xFF, hi = (a->high >> s) & 0xFF;
            if (v < lo || v > hi) return false;
        }
        return true;
    };
    for (int y = 0; y < ch; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < cw; ++x) {
            ARGB p = 0xFF000000u | (image->pixels[size_t(y0 + y) * image->width + x0 + x] & 0xFFFFFFu);
            if (a)
                for (const ColorMap& c : a->remap)
                    if (c.oldColor == p) {
                        p = c.newColor;
                        break;
                    }
            uint32_t opacity = uint32_t(std::lround(alpha * double(p >> 24)));
            row[x] = inKey(p) ? 0 : Premultiplied(opacity << 24 | (p & 0xFFFFFFu));
        }
    }
    lib::cairo_surface_mark_dirty(src);
    Target t;
    if (Flattened(graphics)) {
        lib::cairo_surface_destroy(src);
        return Ok;
    }
    if (Status s = Open(graphics, &t); s != Ok) {
        lib::cairo_surface_destroy(src);
        return s;
    }
    cairo_t* cr = t.cr;
    // Whole coordinates are pixel centres: the image's corner lies half a pixel before.
    lib::cairo_translate(cr, dx - 0.5, dy - 0.5);
    lib::cairo_scale(cr, dw / sw, dh / sh);
    lib::cairo_translate(cr, x0 - sx, y0 - sy);
    lib::cairo_set_source_surface(cr, src, 0, 0);
    lib::cairo_pattern_set_filter(lib::cairo_get_source(cr), graphics->interpolation == InterpolationModeNearestNeighbor
                                                       ? CAIRO_FILTER_NEAREST
                                                       : CAIRO_FILTER_GOOD);
    lib::cairo_pattern_set_extend(lib::cairo_get_source(cr), CAIRO_EXTEND_PAD);
    lib::cairo_rectangle(cr, sx - x0, sy - y0, sw, sh);
    lib::cairo_fill(cr);
    lib::cairo_surface_destroy(src);
    return Ok;
}

} // namespace

Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx,
                             REAL sy, REAL sw, REAL sh, Unit unit, const GpImageAttributes* a, void*, void*) {
    if (!graphics || !image || unit != UnitPixel) return InvalidParameter;
    if (auto* m = dynamic_cast<GpMetafile*>(image)) {
        // Only the whole picture plays.
        if (sx != 0 || sy != 0 || sw != REAL(m->width) || sh != REAL(m->height)) return NotImplemented;
        return PlayMetafile(graphics, m, dx, dy, dw, dh);
    }
    return DrawImagePart(graphics, image, dx, dy, dw, dh, sx, sy, sw, sh, a);
}
Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
    if (!graphics || !image) return InvalidParameter;
    if (auto* m = dynamic_cast<GpMetafile*>(image)) return PlayMetafile(graphics, m, x, y, width, height);
    return DrawImagePart(graphics, image, x, y, width, height, 0, 0, image->width, image->height, nullptr);
}
Status GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                              int sw, int sh, Unit unit, const GpImageAttributes* a, void* cb, void* data) {
    return GdipDrawImageRectRect(graphics, image, REAL(dx), REAL(dy), REAL(dw), REAL(dh), REAL(sx), REAL(sy), REAL(sw),
                                 REAL(sh), unit, a, cb, data);
}

// ---- drawing ----
Status GdipDrawLines(GpGraphics* graphics, GpPen* pen, const PointF* points, int count) {
    if (!graphics || !pen || !points || count < 2) return InvalidParameter;
    Figure f;
    f.points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!Finite(points[i].X) || !Finite(points[i].Y)) return InvalidParameter;
        f.points.push_back(points[i]);
    }
    return Stroke(graphics, pen, {f});
}
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    PointF p[2] = {{x1, y1}, {x2, y2}};
    return GdipDrawLines(graphics, pen, p, 2);
}
Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
    if (!graphics || !pen || !path) return InvalidParameter;
    return Stroke(graphics, pen, path->figures);
}
Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
    if (!graphics || !brush || !path) return InvalidParameter;
    Target t;
    if (Flattened(graphics)) return Ok;
    if (Status s = Open(graphics, &t); s != Ok) return s;
    for (const Figure& f : path->figures) {
        Figure closed = f;
        closed.closed = true;
        AddFigure(t.cr, closed);
    }
    lib::cairo_set_fill_rule(t.cr, path->mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    SetSource(t.cr, brush, brush->colour);
    lib::cairo_fill(t.cr);
    return Ok;
}

namespace {

Status FillFigures(GpGraphics* graphics, GpBrush* brush, const std::vector<Figure>& figures) {
    GpPath p;
    p.figures = figures;
    return GdipFillPath(graphics, brush, &p);
}

} // namespace

Status GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep) {
    Figure f;
    if (!graphics || !pen || !ArcPoints(x, y, width, height, start, sweep, &f.points, &f.curve)) return InvalidParameter;
    return Stroke(graphics, pen, {f});
}
Status GdipDrawPie(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep) {
    Figure f;
    f.points.push_back({x + width / 2, y + height / 2});
    f.closed = true;
    if (!graphics || !pen || !ArcPoints(x, y, width, height, start, sweep, &f.points, &f.curve)) return InvalidParameter;
    return sweep == 0 ? Ok : Stroke(graphics, pen, {f});
}
Status GdipFillPie(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep) {
    Figure f;
    f.points.push_back({x + width / 2, y + height / 2});
    f.closed = true;
    if (!graphics || !brush || !ArcPoints(x, y, width, height, start, sweep, &f.points, &f.curve)) return InvalidParameter;
    return sweep == 0 ? Ok : FillFigures(graphics, brush, {f});
}
Status GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
    Figure f;
    f.closed = true;
    if (!graphics || !pen || !ArcPoints(x, y, width, height, 0, 360, &f.points, &f.curve)) return InvalidParameter;
    return Stroke(graphics, pen, {f});
}
Status GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
    Figure f;
    f.closed = true;
    if (!graphics || !brush || !ArcPoints(x, y, width, height, 0, 360, &f.points, &f.curve)) return InvalidParameter;
    return FillFigures(graphics, brush, {f});
}

Status GdipBeginContainer2(GpGraphics* graphics, uint32_t* state) {
    if (!graphics || !state) return InvalidParameter;
    graphics->containers.push_back({graphics->smoothing, graphics->pageUnit, graphics->pageScale,
                                    graphics->compositing, graphics->quality, graphics->hint,
                                    graphics->interpolation, graphics->world});
    *state = uint32_t(graphics->containers.size());
    return Ok;
}
Status GdipEndContainer(GpGraphics* graphics, uint32_t state) {
    if (!graphics || state == 0 || state > graphics->containers.size()) return InvalidParameter;
    const GraphicsState& s = graphics->containers[state - 1];
    graphics->smoothing = s.smoothing;
    graphics->pageUnit = s.pageUnit;
    graphics->pageScale = s.pageScale;
    graphics->compositing = s.compositing;
    graphics->quality = s.quality;
    graphics->hint = s.hint;
    graphics->interpolation = s.interpolation;
    graphics->world = s.world;
    graphics->containers.resize(state - 1);
    return Ok;
}

namespace {

bool FinitePoints(const PointF* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!Finite(p[i].X) || !Finite(p[i].Y)) return false;
    return true;
}

// One cubic flattened into chords about a pixel long (at most 256).
void AddCubic(std::vector<PointF>* out, PointF a, PointF b, PointF c, PointF d) {
    double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y) + std::hypot(double(c.X) - b.X, double(c.Y) - b.Y) +
                 std::hypot(double(d.X) - c.X, double(d.Y) - c.Y);
    int n = std::isnan(len) ? 4 : int(std::clamp(std::ceil(len / 2), 4.0, 256.0));
    if (out->empty()) out->push_back(a);
    for (int i = 1; i <= n; ++i) {
        double t = double(i) / n, u = 1 - t;
        double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out->push_back({REAL(w0 * a.X + w1 * b.X + w2 * c.X + w3 * d.X), REAL(w0 * a.Y + w1 * b.Y + w2 * c.Y + w3 * d.Y)});
    }
}

// A cardinal spline as Béziers: the control points a third of the tangent from each end.
// Empty when a control point falls outside the float range (far points, a large tension).
std::vector<PointF> Cardinal(const PointF* p, int n, REAL tension, bool closed) {
    std::vector<PointF> out;
    auto at = [&](int i) {
        if (closed) return p[((i % n) + n) % n];
        return p[std::clamp(i, 0, n - 1)];
    };
    auto inRange = [](double v) { return std::fabs(v) <= double(std::numeric_limits<REAL>::max()); };
    int segments = closed ? n : n - 1;
    double k = tension / 3.0;
    for (int i = 0; i < segments; ++i) {
        PointF a = at(i), d = at(i + 1), before = at(i - 1), after = at(i + 2);
        const double bx = a.X + k * (double(d.X) - before.X), by = a.Y + k * (double(d.Y) - before.Y);
        const double cx = d.X - k * (double(after.X) - a.X), cy = d.Y - k * (double(after.Y) - a.Y);
        if (!inRange(bx) || !inRange(by) || !inRange(cx) || !inRange(cy)) return {};
        AddCubic(&out, a, PointF{REAL(bx), REAL(by)}, PointF{REAL(cx), REAL(cy)}, d);
    }
    return out;
}

} // namespace

Status GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const PointF* points, int count) {
    if (!graphics || !pen || !points || count < 2 || !FinitePoints(points, count)) return InvalidParameter;
    Figure f;
    f.points.assign(points, points + count);
    f.closed = true;
    return Stroke(graphics, pen, {f});
}
Status GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const PointF* points, int count, FillMode mode) {
    if (!graphics || !brush || !points || count < 2 || !FinitePoints(points, count)) return InvalidParameter;
    GpPath p;
    p.mode = mode;
    p.figures.emplace_back();
    p.figures.back().points.assign(points, points + count);
    return GdipFillPath(graphics, brush, &p);
}
Status GdipDrawBeziers(GpGraphics* graphics, GpPen* pen, const PointF* points, int count) {
    if (!graphics || !pen || !points || count < 4 || !FinitePoints(points, count)) return InvalidParameter;
    Figure f;
    for (int i = 0; i + 3 < count; i += 3) AddCubic(&f.points, points[i], points[i + 1], points[i + 2], points[i + 3]);
    return Stroke(graphics, pen, {f});
}
Status GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                      REAL x4, REAL y4) {
    PointF p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return GdipDrawBeziers(graphics, pen, p, 4);
}
Status GdipDrawCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, int count, REAL tension) {
    if (!graphics || !pen || !points || count < 2 || !Finite(tension) || !FinitePoints(points, count))
        return InvalidParameter;
    Figure f;
    f.points = Cardinal(points, count, tension, false);
    if (f.points.empty()) return InvalidParameter;
    return Stroke(graphics, pen, {f});
}
Status GdipDrawClosedCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, int count, REAL tension) {
    if (!graphics || !pen || !points || count < 3 || !Finite(tension) || !FinitePoints(points, count))
        return InvalidParameter;
    Figure f;
    f.points = Cardinal(points, count, tension, true);
    if (f.points.empty()) return InvalidParameter;
    f.closed = true;
    return Stroke(graphics, pen, {f});
}
Status GdipFillClosedCurve2(GpGraphics* graphics, GpBrush* brush, const PointF* points, int count, REAL tension,
                            FillMode mode) {
    if (!graphics || !brush || !points || count < 3 || !Finite(tension) || !FinitePoints(points, count))
        return InvalidParameter;
    GpPath p;
    p.mode = mode;
    p.figures.emplace_back();
    p.figures.back().points = Cardinal(points, count, tension, true);
    if (p.figures.back().points.empty()) return InvalidParameter;
    return GdipFillPath(graphics, brush, &p);
}

Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode) {
    if (!graphics || !path || (mode != CombineModeReplace && mode != CombineModeIntersect)) return InvalidParameter;
    // Kept in device units: the world and page transforms of this moment.
    cairo_matrix_t page, m;
    double scale = PagePixels(graphics);
    lib::cairo_matrix_init_scale(&page, scale, scale);
    lib::cairo_matrix_multiply(&m, &graphics->world, &page);
    std::vector<Figure> device = path->figures;
    for (Figure& f : device) f.curve.on = false;
    for (Figure& f : device)
        for (PointF& q : f.points) {
            double x = q.X, y = q.Y;
            lib::cairo_matrix_transform_point(&m, &x, &y);
            q = {REAL(x), REAL(y)};
        }
    // Intersecting with no clip is the path alone.
    if (mode == CombineModeReplace || !graphics->clipped) graphics->clip.clear();
    graphics->clip.push_back({std::move(device), path->mode});
    graphics->clipped = true;
    return Ok;
}
Status GdipResetClip(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    graphics->clip.clear();
    graphics->clipped = false;
    return Ok;
}

} // namespace os::gdiplus
