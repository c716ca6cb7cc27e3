// Brushes and pens: the brushes' cairo patterns (hatches, gradients, textures), the brush and pen objects.
#include "gdiplus_internal.h"

namespace os::gdiplus {

namespace {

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

} // namespace

// Hatches lie on the device grid, whatever the transform.
cairo_pattern_t* GpHatch::Pattern(const cairo_matrix_t& ctm, int, int) const {
    // A fresh cell is built on every call. cairo reports a failed surface through its status and
    // not through a null pointer, and even the failed one is handed back with destroy.
    cairo_surface_t* cell = lib::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    if (lib::cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
        lib::cairo_surface_destroy(cell);
        return nullptr;
    }
    // Flush comes before the pixels are written by hand and mark_dirty after. Without the pair
    // cairo may overlook the direct writes or work from a stale copy of the surface.
    lib::cairo_surface_flush(cell);
    unsigned char* data = lib::cairo_image_surface_get_data(cell);
    int stride = lib::cairo_image_surface_get_stride(cell);
    // An index outside the table's 53 rows falls back to the horizontal hatch, so the read stays
    // within kHatch whatever the field holds.
    const uint8_t* rows = kHatch[style >= 0 && style < 53 ? style : 0];
    // ARGB32 surfaces hold premultiplied colour. Both colours are converted once here, and the
    // loop then only picks one of the two.
    uint32_t fore = Premultiplied(colour), bg = Premultiplied(back);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        // The mask 0x80 >> x walks from the leftmost pixel to the right: a row of 0x88 gives the
        // foreground at x = 0 and x = 4 and the background at the other six.
        for (int x = 0; x < 8; ++x) row[x] = (rows[y] & (0x80 >> x)) ? fore : bg;
    }
    lib::cairo_surface_mark_dirty(cell);
    cairo_pattern_t* p = lib::cairo_pattern_create_for_surface(cell);
    // The pattern keeps its own reference to the surface, so dropping this one leaves the pattern
    // as the only owner and the cell goes away with it.
    lib::cairo_surface_destroy(cell);
    lib::cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    // Nearest sampling keeps the cell's pixels at their two exact colours, where a smoothing
    // filter could blend neighbours.
    lib::cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    // A pattern matrix maps user space to pattern space. Given the context's own matrix, it makes
    // pattern space equal device space: under a scale of 2 the user point x = 5 falls on device x
    // = 10 and reads cell column 10 mod 8 = 2.
    lib::cairo_pattern_set_matrix(p, &ctm);
    return p;
}

// The stops come from the first source that is filled: preset colours, then blend factors, then
// the plain pair of end colours. Setters that should show a lower source therefore have to clear
// the higher ones.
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
    // Outside the line, clamp carries the end colours on and tile starts over. The remaining flip
    // modes all reflect, because a gradient that varies along one direction has only one way to be
    // mirrored.
    lib::cairo_pattern_set_extend(p, wrap == WrapModeClamp ? CAIRO_EXTEND_PAD
                                : wrap == WrapModeTile ? CAIRO_EXTEND_REPEAT
                                                       : CAIRO_EXTEND_REFLECT);
    // The pattern's matrix maps user space to the gradient's own.
    cairo_matrix_t inverse = transform;
    // A transform with no inverse leaves the pattern's matrix at identity, so the gradient then
    // runs between its end points as if untransformed.
    if (lib::cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) lib::cairo_pattern_set_matrix(p, &inverse);
    return p;
}

namespace {

// One patch of a mesh: corners 0 to 3 in the pattern's space and their colours (r, g, b,
// a); its sides are straight, so any part of it is the same bilinear patch of its corners.
struct MeshPatch {
    // Corners go round the patch in order, so its sides are 0-1, 1-2, 2-3 and 3-0. In c the first
    // index is the corner and the second the channel.
    double x[4], y[4];
    double c[4][4];
};

// Splits a colour into channels from 0 to 1 without premultiplying, which is how cairo takes mesh
// corner colours: 0x80FF0000 gives 1, 0, 0 and an alpha of 128 / 255, about 0.5.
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
    // An empty target counts as one pixel, so the limits stay positive. The largest part allowed
    // is twice the target's longer side plus 64: for 800 x 600 that is 1664 device units in either
    // direction.
    MeshBound(cairo_pattern_t* p, const cairo_matrix_t& toDevice, int width, int height)
        : p_(p), m_(toDevice), w_(std::max(width, 1)), h_(std::max(height, 1)),
          largest_(2.0 * std::max(w_, h_) + 64) {}

    // False once the bound is passed.
    bool Add(const MeshPatch& whole) {
        std::vector<MeshPatch> work{whole};
        while (!work.empty()) {
            // Steps are counted apart from emitted patches because cutting and discarding parts
            // takes work too, even when little or nothing of the patch reaches the target.
            if (++steps_ > kSteps) return false;
            const MeshPatch q = work.back();
            work.pop_back();
            double x[4], y[4];
            for (int k = 0; k < 4; ++k) {
                // Only these copies go to device space, for measuring. The patch itself stays in
                // pattern space, since that is what the mesh is built from.
                x[k] = q.x[k], y[k] = q.y[k];
                lib::cairo_matrix_transform_point(&m_, &x[k], &y[k]);
                // A NaN would fail every comparison below, so the patch would be neither left out
                // nor small enough to emit and would be halved until the steps ran out. Refusing
                // it here ends that at once.
                if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return false;
            }
            const double x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
            const double y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
            // The test uses the bounding box with one pixel to spare, so it errs towards keeping:
            // a slanted patch whose box touches the target is kept even if the patch itself misses
            // it.
            if (x1 < -1 || y1 < -1 || x0 > w_ + 1 || y0 > h_ + 1) continue;   // wholly outside
            if (x1 - x0 <= largest_ && y1 - y0 <= largest_) {
                if (++patches_ > kPatches) return false;
                Emit(q);
                continue;
            }
            // Sides are measured on the device but cut in pattern space. The two agree because an
            // affine matrix maps the midpoint of a side to the midpoint of its image.
            auto length = [&](int a, int b) { return std::hypot(x[a] - x[b], y[a] - y[b]); };
            // Writes the middle of side a-b into corner k of the new patch, position and colour
            // alike. The plain mean is right for the colour because it varies linearly along a
            // straight side.
            auto mid = [&](int a, int b, MeshPatch& to, int k) {
                to.x[k] = (q.x[a] + q.x[b]) / 2, to.y[k] = (q.y[a] + q.y[b]) / 2;
                for (int j = 0; j < 4; ++j) to.c[k][j] = (q.c[a][j] + q.c[b][j]) / 2;
            };
            // Both halves start as the whole patch and then have two corners moved to the cut,
            // which keeps the corner order and so the match of colours to corners. For a fan patch
            // with its centre at (0, 0) and its edge from (10000, 0) to (10000, 100), sides 0-1
            // and 3-2 are the long ones: the first half becomes the triangle up to x = 5000, the
            // second the four-sided rest.
            MeshPatch first = q, second = q;
            if (length(0, 1) + length(3, 2) >= length(0, 3) + length(1, 2)) {
                // Sides 0-1 and 3-2 halved.
                mid(0, 1, first, 1), mid(3, 2, first, 2);
                // The second half keeps corners 1 and 2 and starts at the cut, which is the first
                // half's far side, so the two parts meet without a gap or an overlap.
                mid(0, 1, second, 0), mid(3, 2, second, 3);
            } else {
                // Sides 0-3 and 1-2 halved.
                mid(0, 3, first, 3), mid(1, 2, first, 2);
                // Here the first half keeps side 0-1 and the second keeps side 3-2, with the cut
                // running between them.
                mid(0, 3, second, 0), mid(1, 2, second, 1);
            }
            work.push_back(first);
            work.push_back(second);
        }
        return true;
    }

private:
    // The limits are 262144 steps and 16384 patches for one gradient.
    static constexpr int kSteps = 1 << 18, kPatches = 1 << 14;

    // cairo wants the sides and corner colours between begin and end. Three lines are enough, as
    // ending the patch closes it back to corner 0, and cairo numbers the corners in the order they
    // were drawn, so k fits both arrays.
    void Emit(const MeshPatch& q) {
        lib::cairo_mesh_pattern_begin_patch(p_);
        lib::cairo_mesh_pattern_move_to(p_, q.x[0], q.y[0]);
        for (int k = 1; k < 4; ++k) lib::cairo_mesh_pattern_line_to(p_, q.x[k], q.y[k]);
        for (int k = 0; k < 4; ++k) lib::cairo_mesh_pattern_set_corner_color_rgba(p_, k, q.c[k][0], q.c[k][1], q.c[k][2], q.c[k][3]);
        lib::cairo_mesh_pattern_end_patch(p_);
    }

    // Borrowed: the function that made the pattern returns it or destroys it, and this class does
    // neither.
    cairo_pattern_t* p_;
    // Takes pattern space straight to the device, gradient transform and context matrix together.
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
    // A single point has no edge to build a patch on, so there is no pattern.
    if (points.size() < 2) return nullptr;
    cairo_pattern_t* p = lib::cairo_pattern_create_mesh();
    // The pattern's matrix maps user space to the gradient's own; its points reach the
    // device through the transform and then the context's matrix.
    cairo_matrix_t inverse = transform, toDevice = transform;
    const bool invertible = lib::cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
    // With no inverse the pattern's matrix stays at identity below, and the points are drawn
    // untransformed. The measuring matrix has to drop the transform as well, or the bound would
    // judge sizes and positions that are not the ones drawn.
    if (!invertible) lib::cairo_matrix_init_identity(&toDevice);
    // cairo applies the first operand first: gradient transform, then context matrix. Swapping
    // them would measure the patches in the wrong place.
    lib::cairo_matrix_multiply(&toDevice, &toDevice, &ctm);
    MeshBound bound(p, toDevice, width, height);
    size_t n = points.size();
    // When there are fewer surround colours than points, the last one serves the rest: two colours
    // on four points are used as 0, 1, 1, 1. With none at all the centre colour is used, which
    // gives an even fill.
    auto surroundAt = [&](size_t i) { return surround.empty() ? colour : surround[std::min(i, surround.size() - 1)]; };
    for (size_t i = 0; i < n; ++i) {
        const PointF& a = points[i];
        // The remainder joins the last point to the first, so the boundary is closed without the
        // first point being repeated.
        const PointF& b = points[(i + 1) % n];
        MeshPatch q{};
        if (!presetColours.empty()) {
            // Each neighbouring pair of preset colours makes one ring segment per edge. Writing k
            // + 1 < size avoids subtracting from an unsigned size, and each colour needs the
            // position of the same index.
            for (size_t k = 0; k + 1 < presetColours.size(); ++k) {
                double t0 = presetPositions[k], t1 = presetPositions[k + 1];
                // Moves a boundary point the share t of the way to the centre, so 0 is the
                // boundary and 1 the centre: from (0, 0) towards (10, 20), t = 0.25 gives (2.5,
                // 5).
                auto ring = [&](const PointF& r, double t, double* x, double* y) {
                    *x = r.X + (centre.X - r.X) * t;
                    *y = r.Y + (centre.Y - r.Y) * t;
                };
                // Corners 0 and 1 lie on the outer line at t0, corners 2 and 3 come back along the
                // inner one at t1. Taking b before a on the way back keeps the patch from crossing
                // itself. At t1 = 1 the inner corners both fall on the centre.
                ring(a, t0, &q.x[0], &q.y[0]);
                ring(b, t0, &q.x[1], &q.y[1]);
                ring(b, t1, &q.x[2], &q.y[2]);
                ring(a, t1, &q.x[3], &q.y[3]);
                // Both corners of a line share its colour, so the colour changes only from the
                // boundary inwards and not along the edge.
                Rgba(presetColours[k], q.c[0]);
                Rgba(presetColours[k], q.c[1]);
                Rgba(presetColours[k + 1], q.c[2]);
                Rgba(presetColours[k + 1], q.c[3]);
                // The bound may give out after earlier segments were added. The half-built mesh is
                // destroyed here, as nothing else owns it, and null tells the caller that there is
                // no pattern.
                if (!bound.Add(q)) {
                    lib::cairo_pattern_destroy(p);
                    return nullptr;
                }
            }
            continue;
        }
        // Corners 0 and 3 coincide on the centre, which turns the four-cornered patch into the
        // triangle from the centre to edge a-b.
        q.x[0] = q.x[3] = centre.X, q.y[0] = q.y[3] = centre.Y;
        q.x[1] = a.X, q.y[1] = a.Y, q.x[2] = b.X, q.y[2] = b.Y;
        Rgba(colour, q.c[0]);
        Rgba(surroundAt(i), q.c[1]);
        // This index wraps like the point b does, so neighbouring patches have the same colour on
        // the side they share and no seam shows.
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
    // The cell doubles only in the directions that flip: a 10 x 6 image flipped in x alone makes a
    // 20 x 6 cell.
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
            // The second half counts backwards from the last pixel. With a width of 10, x = 9 and
            // x = 10 both read column 9 and x = 19 reads column 0, so the edges meet when the cell
            // repeats.
            int sx = x < width ? x : 2 * width - 1 - x, sy = y < height ? y : 2 * height - 1 - y;
            // The row offset is computed in size_t, so a large image does not overflow int. The
            // RGB24 cell ignores the top byte, so the texture is drawn opaque.
            uint32_t v = pixels[size_t(sy) * width + sx] | 0xFF000000u;
            std::memcpy(data + y * stride + 4 * x, &v, 4);
        }
    lib::cairo_surface_mark_dirty(cell);
    cairo_pattern_t* p = lib::cairo_pattern_create_for_surface(cell);
    lib::cairo_surface_destroy(cell);
    // Clamp paints the image once and leaves the surroundings transparent. The other modes repeat
    // the cell, in which any mirrored copies are already laid out.
    lib::cairo_pattern_set_extend(p, wrap == WrapModeClamp ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_REPEAT);
    lib::cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t inverse = transform, half;
    if (lib::cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
        lib::cairo_matrix_init_translate(&half, 0.5, 0.5);
        cairo_matrix_t m;
        // The inverse acts first and the half step second, so the shift is half a texel whatever
        // the scale: the point that maps to the image's origin reads at (0.5, 0.5), the middle of
        // the first texel and not its corner.
        lib::cairo_matrix_multiply(&m, &inverse, &half);
        lib::cairo_pattern_set_matrix(p, &m);
    }
    return p;
}

// ---- brushes ----
Status GdipCreateSolidFill(ARGB colour, GpSolidFill** brush) {
    if (!brush) return InvalidParameter;
    *brush = Make<GpSolidFill>();
    // The result of Make is stored before it is tested, so on failure the caller's pointer is null
    // and not left at an old value.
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
    // The accepted range matches the rows of kHatch, so a new style would need a new row at the
    // same index.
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
    // Checked before the comparison below, since NaN compares unequal to itself and would pass as
    // a line of some length.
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
    // Half the length of the rectangle's projection on the gradient direction, so that the end
    // colours fall exactly on the outermost corners. For 100 x 50 at the origin and 90 degrees it
    // is 25, giving a line from (50, 0) to (50, 50); at 45 degrees it is about 53, from (12.5,
    // -12.5) to (87.5, 62.5). The absolute values keep it positive for any quadrant.
    double half = (std::fabs(rect->Width * dx) + std::fabs(rect->Height * dy)) / 2;
    double cx = rect->X + rect->Width / 2.0, cy = rect->Y + rect->Height / 2.0;
    PointF from{REAL(cx - dx * half), REAL(cy - dy * half)}, to{REAL(cx + dx * half), REAL(cy + dy * half)};
    // The wrap mode is not tested above, as this call does it.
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
    // The stops have to span the whole line: {0, 0.3, 1} passes, {0.1, 1} does not. A NaN at
    // either end is refused too, since it is unequal to everything.
    if (positions[0] != 0 || positions[count - 1] != 1) return InvalidParameter;
    // Both lists get the same length, which Pattern relies on when it reads positions by the index
    // of the colours.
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
    // Pattern prefers preset colours, so the new factors would have no effect while any were left.
    // The old positions may stay, because only the colours are tested.
    brush->presetColours.clear();
    return Ok;
}
Status GdipMultiplyLineTransform(GpLineGradient* brush, const GpMatrix* matrix, MatrixOrder order) {
    return Transform(TransformOf(brush), order, matrix);
}
Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    // The pixel count is multiplied in size_t to avoid overflow. Pattern later reads width x
    // height pixels without a check of its own and depends on this one.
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
    if (!Finite(dx) || !Finite(dy)) return InvalidParameter;
    return Transform(TransformOf(brush), order, Step::Translate, dx, dy);
}
Status GdipScaleTextureTransform(GpTexture* brush, REAL sx, REAL sy, MatrixOrder order) {
    // A zero scale would leave the matrix without an inverse, and Pattern could then not place the
    // texture.
    if (!Finite(sx) || !Finite(sy) || sx == 0 || sy == 0) return InvalidParameter;
    return Transform(TransformOf(brush), order, Step::Scale, sx, sy);
}
Status GdipMultiplyTextureTransform(GpTexture* brush, const GpMatrix* matrix, MatrixOrder order) {
    return Transform(TransformOf(brush), order, matrix);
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
    // A width of zero is accepted and only negative or non-finite ones are refused.
    if (!Finite(width) || width < 0 || (unit != UnitWorld && unit != UnitPixel)) return InvalidParameter;
    *pen = Make<GpPen>();
    if (!*pen) return OutOfMemory;
    (*pen)->colour = colour;
    (*pen)->width = width;
    return Ok;
}
Status GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen) {
    // Tested here because the brush's colour is read before GdipCreatePen1 runs. The pen pointer
    // is left to that call, and it is followed only after Ok.
    if (!brush) return InvalidParameter;
    Status s = GdipCreatePen1(brush->colour, width, unit, pen);
    // The pen holds what Copy returns and not the caller's brush, which remains the caller's to
    // delete.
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
    // The pen's plain colour follows the brush too: the foreground of a hatch, the start colour of
    // a line gradient, the centre colour of a path gradient.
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
    // The caps form two separate runs of values, the plain ones and the anchors. Two ranges are
    // tested so that the values between them, and the custom cap beyond, are refused.
    return (c >= LineCapFlat && c <= LineCapTriangle) || (c >= LineCapNoAnchor && c <= LineCapArrowAnchor);
}
// The dash caps are listed singly because their values are not consecutive, and a range test would
// let the gap through.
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
    // All three are tested before the first is stored, so a refused call leaves the pen as it was.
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
    // Limits below 1 are raised, not refused: 0.5 or -3 is stored as 1.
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
    // A custom style needs a pattern to draw. If no array was ever set it gets one entry of 1,
    // while an array set earlier is kept and comes back into use.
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
    // The sum catches arrays such as {0, 0}, whose entries pass singly but make a pattern with no
    // length. Single zeros are fine as long as another entry is positive.
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        if (!Finite(dashes[i]) || dashes[i] < 0) return InvalidParameter;
        sum += dashes[i];
    }
    if (sum <= 0) return InvalidParameter;
    pen->dashes.assign(dashes, dashes + count);
    // Giving an array switches the pen to it at once, without a separate call for the style.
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
    // The count must equal the number of dashes exactly, so a caller asks GdipGetPenDashCount
    // first. Both read DashesOf and therefore agree. A pen with no dashes is refused even for a
    // count of 0.
    if (count != static_cast<int>(d.size()) || d.empty()) return InvalidParameter;
    for (int i = 0; i < count; ++i) dashes[i] = static_cast<REAL>(d[i]);
    return Ok;
}
Status GdipSetPenDashOffset(GpPen* pen, REAL offset) {
    if (!pen || !Finite(offset)) return InvalidParameter;
    pen->dashOffset = offset;
    return Ok;
}

Status GdipCreatePathGradient(const PointF* points, int count, WrapMode wrap, GpPathGradient** brush) {
    if (!brush) return InvalidParameter;
    *brush = nullptr;
    if (!points || count < 2 || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
    // Summed in double, so that many or large coordinates lose less precision than in REAL. The
    // mean becomes the starting centre: the corners of a 10 x 10 square at the origin give (5, 5).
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
    // The points of all figures are strung into one list, so the gradient sees a single boundary
    // that runs from the end of one figure to the start of the next.
    for (const Figure& f : path->figures) pts.insert(pts.end(), f.points.begin(), f.points.end());
    if (pts.size() < 2) return OutOfMemory;   // as the platform answers an empty path
    return GdipCreatePathGradient(pts.data(), int(pts.size()), WrapModeClamp, brush);
}
Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB colour) {
    if (!brush) return InvalidParameter;
    // This field also stands in for the boundary when no surround colours are set.
    brush->colour = colour;
    return Ok;
}
Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const PointF* point) {
    if (!brush || !point || !Finite(point->X) || !Finite(point->Y)) return InvalidParameter;
    brush->centre = *point;
    return Ok;
}
Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colours, int* count) {
    // There may be fewer colours than points, as Pattern repeats the last, but not more. The count
    // is only read through its pointer and not written back.
    if (!brush || !colours || !count || *count < 1 || size_t(*count) > brush->points.size()) return InvalidParameter;
    brush->surround.assign(colours, colours + *count);
    // While preset colours exist Pattern builds rings and does not look at the surround colours,
    // so they have to go for the new ones to show.
    brush->presetColours.clear();
    return Ok;
}
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* colours, const REAL* positions, int count) {
    if (!brush || !colours || !positions || count < 2) return InvalidParameter;
    // All positions are tested before anything is stored, so a bad one leaves the earlier blend in
    // place. They run from the boundary at 0 to the centre at 1.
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
    return Transform(TransformOf(brush), order, matrix);
}

} // namespace os::gdiplus
