// What the drawing interface's files share: the object records, the per-call drawing target
// and the helpers of the core file (gdiplus.cpp).
#pragma once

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

// cairo is opened at the first drawing call (lazy_library.h), not at every start.
namespace lib {
// Code here reaches cairo as lib::name, so a function has to be listed before it can be called
// that way.
OS_LAZY_ENTRY("libcairo.so.2", cairo_arc)
OS_LAZY_ENTRY("libcairo.so.2", cairo_arc_negative)
OS_LAZY_ENTRY("libcairo.so.2", cairo_clip)
OS_LAZY_ENTRY("libcairo.so.2", cairo_clip_preserve)
OS_LAZY_ENTRY("libcairo.so.2", cairo_close_path)
OS_LAZY_ENTRY("libcairo.so.2", cairo_create)
OS_LAZY_ENTRY("libcairo.so.2", cairo_curve_to)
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

// Holds the matrix in cairo's own form, so it can be handed over without conversion: x' = xx*x +
// xy*y + x0 and y' = yx*x + yy*y + y0.
struct GpMatrix {
    cairo_matrix_t m;   // xx=m11 yx=m12 xy=m21 yy=m22 x0=dx y0=dy
};
// Base of the brushes. A derived brush must override Copy, or the base version would slice it down
// to its plain colour, and override Pattern if it is more than one colour. The destructor is
// virtual because brushes may be freed through this type.
struct GpBrush {
    // Copies come from make_shared and bypass Make, so they do not enter State::live and must not
    // be passed to Drop.
    virtual ~GpBrush() = default;
    // A copy for a pen to keep; uncounted.
    virtual std::shared_ptr<GpBrush> Copy() const { return std::make_shared<GpBrush>(*this); }
    // The brush as a cairo source for a context whose user-to-device matrix is `ctm` and
    // whose target is width x height pixels; NULL: the plain colour.
    virtual cairo_pattern_t* Pattern(const cairo_matrix_t&, int, int) const { return nullptr; }
    // Opaque black until set. It is what gets drawn when Pattern returns null.
    ARGB colour = 0xFF000000u;
};
struct GpSolidFill : GpBrush {
    // Adds no data, but keeps the copy's type a solid fill instead of the bare base.
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpSolidFill>(*this); }
};
// The inherited colour is joined by a second one, `back`, opaque white until set.
struct GpHatch : GpBrush {
    HatchStyle style = HatchStyleHorizontal;
    ARGB back = 0xFFFFFFFFu;
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpHatch>(*this); }
    // A pattern returned from here is a new cairo reference for the caller, unlike the base's
    // null, which stands for the plain colour.
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
// A gradient along the line between two points. Its colour lists and positions are vectors held by
// value, so Copy yields a brush that later changes to this one do not reach.
struct GpLineGradient : GpBrush {
    PointF from, to;
    ARGB end = 0xFF000000u;
    WrapMode wrap = WrapModeTile;
    int32_t gamma = 0;
    std::vector<ARGB> presetColours;
    std::vector<REAL> presetPositions, blendFactors, blendPositions;
    // The identity, in cairo's field order xx, yx, xy, yy, x0, y0. TransformOf gives the shared
    // transform entries access to this member, so its name has to stay `transform`.
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpLineGradient>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
// Its defaults describe a solid black line one unit wide with flat caps and mitred joins.
struct GpPen {
    ARGB colour = 0xFF000000u;
    REAL width = 1;
    LineCap start = LineCapFlat, end = LineCapFlat;
    DashCap dashCap = DashCapFlat;
    LineJoin join = LineJoinMiter;
    PenAlignment alignment = PenAlignmentCenter;
    REAL miter = 10;
    DashStyle dash = DashStyleSolid;
    // Lengths are relative to the line: an entry of 3 on a pen of width 2 means 6 units, so
    // changing the width rescales the dashes.
    std::vector<REAL> dashes;   // custom lengths, in widths
    REAL dashOffset = 0;
    // Empty for a pen of plain colour. It is meant to hold the result of GpBrush::Copy, so the
    // caller may change or dispose of its own brush while the pen lives. Copying a pen shares this
    // brush.
    std::shared_ptr<GpBrush> fill;   // a brush the pen is filled with
};
// A gradient around a centre point, bounded by `points`. The surround list starts with one opaque
// white entry and so is not empty on a new brush.
struct GpPathGradient : GpBrush {
    std::vector<PointF> points;
    PointF centre;
    std::vector<ARGB> surround{0xFFFFFFFFu};
    std::vector<ARGB> presetColours;
    std::vector<REAL> presetPositions;
    REAL focusX = 0, focusY = 0;
    WrapMode wrap = WrapModeClamp;
    int32_t gamma = 0;
    // Identity to begin with; reached through TransformOf, as in the line gradient.
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpPathGradient>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
// Owns its pixels, in the same layout as GpImage, so pixel (x, y) is pixels[y * width + x] and the
// brush can outlive the image it was taken from.
struct GpTexture : GpBrush {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, top-down
    WrapMode wrap = WrapModeTile;
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};
    std::shared_ptr<GpBrush> Copy() const override { return std::make_shared<GpTexture>(*this); }
    cairo_pattern_t* Pattern(const cairo_matrix_t& ctm, int width, int height) const override;
};
// One connected run of points. A figure may also describe itself as an arc; then both forms are
// present and have to agree.
struct Figure {
    std::vector<PointF> points;
    bool closed = false;
    // An elliptic arc (a pie's after its centre) that cairo draws as a curve; the points
    // stay for ends, bounds and path data. Off once the points alone are true.
    struct Curve {
        // Code that moves or adds points has to clear `on`, otherwise the old arc would be drawn
        // in place of the new points.
        bool on = false, pie = false;
        // The point at angle t is (cx + rx*cos t, cy + ry*sin t). With rx = 20 and ry = 10, t =
        // pi/4 gives about (14.1, 7.1) from the centre, which is seen at 27 degrees, not 45. t0 is
        // the start and dt the sweep.
        double cx = 0, cy = 0, rx = 0, ry = 0, t0 = 0, dt = 0;   // parametric angles, radians
    } curve;
};
struct GpPath {
    FillMode mode = FillModeAlternate;
    std::vector<Figure> figures;
    bool startNew = true;
};
// The file path and face index have the form of the key in State::faces. The size is not part of
// that key, so fonts of different sizes can use one face.
struct GpFont {
    std::string path;
    int index = 0;
    double em = 12;
};
struct GpStringFormat {
    int flags = 0;
    StringAlignment align = StringAlignmentNear, line = StringAlignmentNear;
};
// For a bitmap, pixels holds exactly width * height words without row padding, and code that
// changes one must change the others, as GdipImageRotateFlip does. The top byte carries no alpha;
// drawing replaces it with 0xFF.
struct GpImage {
    virtual ~GpImage() = default;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, top-down
};
struct GpBitmap : GpImage {};
// Width and height come from the metafile's bounds while pixels stays empty. Code that reads
// pixels has to sort out this type first, as the image entries do with dynamic_cast.
struct GpMetafile : GpImage {
    std::vector<uint8_t> bits;   // an enhanced metafile
};
// The defaults leave a picture unchanged. DrawImagePart applies the remap table first and then
// tests the keys on the remapped colour; pixels outside the keys get their opacity scaled by
// alpha.
struct GpImageAttributes {
    std::vector<ColorMap> remap;
    bool keys = false;
    ARGB low = 0, high = 0;
    float alpha = 1;
};
// A snapshot of the settings and world transform of a GpGraphics. The context and the clip paths
// are not part of it. The members have no initial values, so whoever makes one must fill them all.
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
// The drawing state callers set between calls. It holds no cairo objects: those live in a Target
// for the length of one call, and `dc` names the context drawn on.
struct GpGraphics {
    HDC dc = 0;
    SmoothingMode smoothing = SmoothingModeNone;
    Unit pageUnit = UnitDisplay;
    REAL pageScale = 1;
    CompositingMode compositing = CompositingModeSourceOver;
    CompositingQuality quality = CompositingQualityDefault;
    TextRenderingHint hint = TextRenderingHintSystemDefault;
    InterpolationMode interpolation = InterpolationModeDefault;
    // Without an initialiser, Make leaves it all zero, a matrix that maps every point to the
    // origin. It has to be set, normally to the identity, before anything is drawn.
    cairo_matrix_t world;
    std::vector<GraphicsState> containers;
    // Device units; each path intersects the ones before it.
    struct ClipPath {
        // Points are already in device units, so a later change of the world or page transform
        // does not move the clip. Whole coordinates mean pixel centres, which is why PlayMetafile
        // adds half a pixel.
        std::vector<Figure> figures;
        FillMode mode = FillModeAlternate;
    };
    std::vector<ClipPath> clip;
    bool clipped = false;
};

struct State {
    std::set<uintptr_t> tokens;
    uintptr_t nextToken = 0x6470;
    int failures = 0;
    // Objects made with Make and not yet given to Drop.
    int live = 0;
    FT_Library ft = nullptr;
    // Keyed by font file and face index.
    std::map<std::pair<std::string, int>, FT_Face> faces;   // kept for the process: cairo holds them
};
// Declared here because the Make and Drop templates, which are expanded in each file that uses
// them, change its live count.
extern State g;

// The string's glyphs along one line: indices, pen positions from 0, and the line's size.
struct Line {
    // Positions are relative to the line's own start, so a line can be measured first and placed
    // in its rectangle afterwards.
    std::vector<cairo_glyph_t> glyphs;
    double width = 0, ascent = 0, height = 0;
};

// The context's pixels and clip for one call. A 32-bit bitmap is drawn in place; any
// other depth through a 32-bit copy whose changed box goes back with StretchDIBits, so
// the bitmap module converts the colours and a recorder sees one bitmap. A recording
// context has no pixels to start from: a clear copy of its device's size, whose drawn box
// goes back as a mask (SRCAND) and its colours (SRCPAINT), so what lies under the box's
// undrawn pixels stays when the metafile is played.
struct Target {
    // The surface and cr are owned and released by the destructor, while dc is the caller's. A
    // Target must not be copied, since both copies would release the same objects; it is passed by
    // pointer, as to Open.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    HDC dc = 0;
    int32_t width = 0, height = 0;
    bool recording = false;
    std::vector<uint32_t> scratch, before;
    // The order matters: the drawing context goes first, then the flush brings pending drawing
    // into the pixels, and only then may WriteBack read them.
    ~Target() {
        if (cr) lib::cairo_destroy(cr);
        if (surface) {
            lib::cairo_surface_flush(surface);
            lib::cairo_surface_destroy(surface);
        }
        // An empty scratch means the bitmap was drawn in place or Open set nothing up; either way
        // nothing needs to go back.
        if (!scratch.empty()) WriteBack();
    }
    // A recording starts clear, so any alpha marks a drawn pixel. Otherwise the pixel is compared
    // with its earlier value; one painted in the colour it already had counts as unchanged, which
    // costs nothing.
    bool Changed(size_t i) const { return recording ? (scratch[i] >> 24) != 0 : scratch[i] != before[i]; }
    // Sends a bw x bh box of 32-bit pixels to (x0, y0) at its own size, so nothing is resampled.
    // The negative height says that the rows run top-down. box must hold bw * bh words.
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
        // The box starts inside out, so the first changed pixel sets all four edges; if none
        // changes, x1 stays -1 and nothing is sent. Changes at (3,2) and (7,5) give a box from
        // (3,2), 5 wide and 4 high.
        int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (!Changed(static_cast<size_t>(y) * width + x)) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        if (x1 < 0) return;
        int32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        std::vector<uint32_t> box(static_cast<size_t>(bw) * bh), mask;
        // Rows are gathered from the full-width scratch into a tight box. Unchanged pixels inside
        // it come along with the values they had.
        for (int32_t y = 0; y < bh; ++y)
            std::memcpy(&box[static_cast<size_t>(y) * bw], &scratch[static_cast<size_t>(y0 + y) * width + x0],
                        static_cast<size_t>(bw) * 4);
        if (recording) {
            // Premultiplied pixels over white paper; undrawn ones black under a white mask.
            mask.resize(box.size());
            for (size_t i = 0; i < box.size(); ++i) {
                uint32_t p = box[i], a = p >> 24;
                if (!a) {
                    // White in the mask keeps the pixel under SRCAND, and black in the colours
                    // keeps it under SRCPAINT, so what lies beneath survives both steps.
                    mask[i] = 0xFFFFFFu;
                    box[i] = 0;
                    continue;
                }
                mask[i] = 0;
                uint32_t out = 0;
                // Adding 255 - a to a premultiplied channel is blending over white.
                // Half-transparent red 0x80800000 has a = 128, so red becomes 128 + 127 = 255 and
                // green and blue 127: 0xFF7F7F. The min guards against a channel larger than its
                // alpha.
                for (int sh = 0; sh < 24; sh += 8) out |= std::min<uint32_t>(255, ((p >> sh) & 0xFF) + 255 - a) << sh;
                box[i] = out;
            }
        }
        // Device pixels, whatever mapping the caller set.
        int saved = os::gdi::SaveDC(dc);
        os::gdi::SetMapMode(dc, os::gdi::MM_TEXT);
        // Resetting the world transform needs advanced mode, so this comes first. Without these
        // resets the box, which is in device pixels, would be moved or scaled by the caller's
        // mapping.
        os::gdi::SetGraphicsMode(dc, os::gdi::GM_ADVANCED);
        os::gdi::ModifyWorldTransform(dc, nullptr, os::gdi::MWT_IDENTITY);
        os::gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
        os::gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
        if (recording) {
            // The mask must go first: it blackens the drawn pixels, into which the colours are
            // then ORed. The other way round it would wipe them out.
            Put(x0, y0, bw, bh, mask, os::gdi::SRCAND);
            Put(x0, y0, bw, bh, box, os::gdi::SRCPAINT);
        } else {
            Put(x0, y0, bw, bh, box, os::gdi::SRCCOPY);
        }
        if (saved) os::gdi::RestoreDC(dc, saved);
    }
};

// Creates an object handed out through the interface and counts it. A failed allocation gives null
// and leaves the count alone, so callers can turn it into OutOfMemory.
template <class T, class... A> T* Make(A&&... a) {
    T* t = new (std::nothrow) T(std::forward<A>(a)...);
    if (t) ++g.live;
    return t;
}
// The counterpart of Make, for objects that came from it. Callers test for null first: delete
// would accept it, but the count would still fall. A base pointer needs a virtual destructor, as
// GpImage and GpBrush have.
template <class T> void Drop(T* t) {
    delete t;
    --g.live;
}

// Selects what Transform builds from its two numbers: offsets for Translate, factors for Scale,
// and for Rotate the angle in the first, with the second left at 0.
enum class Step { Translate, Scale, Rotate };

// Null stays null, so the transform entries can pass any pointer on and leave the refusal to
// Transform instead of testing it in each entry.
template <class T> cairo_matrix_t* WorldOf(T* t) { return t ? &t->world : nullptr; }
template <class T> cairo_matrix_t* TransformOf(T* t) { return t ? &t->transform : nullptr; }

FT_Face FaceOf(const GpFont* f);
bool LayOut(const GpFont* f, const char16_t* text, int length, Line* out);
RectF Place(const Line& l, const RectF& r, const GpStringFormat* fmt);
bool Started();
void ToCairo(cairo_t* cr, ARGB c);
bool Finite(REAL v);
void SetSource(cairo_t* cr, const GpBrush* brush, ARGB colour);
// Turns a straight ARGB colour into the form cairo's ARGB32 surfaces hold, with the channels
// scaled by alpha: 0x80FF0000 becomes 0x80800000.
uint32_t Premultiplied(ARGB c);
void AddStop(cairo_pattern_t* p, double at, ARGB c);
ARGB Mix(ARGB a, ARGB b, double t);
double Dpi(const GpGraphics* gr);
// The factor from page units to device pixels. PlayMetafile applies it after the world transform,
// equally in both directions.
double PagePixels(const GpGraphics* gr);
bool ToScratch(const os::bitmap::detail::SurfaceRef& s, std::vector<uint32_t>* out);
// Where this is true, DrawImagePart draws nothing and still reports Ok, and it asks before opening
// a target.
bool Flattened(const GpGraphics* gr);
// Fills the Target; its cr may be used only after Ok. The Target should live just as long as the
// drawing, because its end is what writes the pixels back.
Status Open(GpGraphics* gr, Target* t);
bool HugeOnDevice(cairo_t* cr, double rx, double ry);
void AddFigure(cairo_t* cr, const Figure& f);
cairo_line_cap_t CapOf(int cap);
std::vector<double> DashesOf(const GpPen& p);
void TriangleCap(cairo_t* cr, PointF end, PointF from, double half);
double DeviceLength(const cairo_matrix_t& m, const std::vector<Figure>& figures);
bool WithinClipRange(const cairo_matrix_t& m, const Figure& f);
Status Stroke(GpGraphics* gr, GpPen* pen, const std::vector<Figure>& figures);
void Multiply(cairo_matrix_t* target, const cairo_matrix_t& by, MatrixOrder order);
bool OrderOk(MatrixOrder o);
// Two forms stand behind the transform entries: this one builds the matrix from a Step and its
// numbers, the next takes a ready matrix. Both get their target from WorldOf or TransformOf and so
// may be handed null.
Status Transform(cairo_matrix_t* target, MatrixOrder order, Step step, double a, double b = 0);
Status Transform(cairo_matrix_t* target, MatrixOrder order, const GpMatrix* by);
cairo_matrix_t* MatrixOf(GpMatrix* m);
// A transform holder's multiply, translate, scale and rotate entries: each is one Transform.
#define VX_GDIP_TRANSFORM_ENTRIES(Type, Of, MultiplyName, TranslateName, ScaleName, RotateName)                 \
    Status MultiplyName(Type* t, const GpMatrix* by, MatrixOrder order) { return Transform(Of(t), order, by); } \
    Status TranslateName(Type* t, REAL dx, REAL dy, MatrixOrder order) {                                        \
        return Transform(Of(t), order, Step::Translate, dx, dy);                                                \
    }                                                                                                           \
    Status ScaleName(Type* t, REAL sx, REAL sy, MatrixOrder order) {                                            \
        return Transform(Of(t), order, Step::Scale, sx, sy);                                                    \
    }                                                                                                           \
    Status RotateName(Type* t, REAL angle, MatrixOrder order) {                                                 \
        return Transform(Of(t), order, Step::Rotate, angle);                                                    \
    }

} // namespace os::gdiplus
