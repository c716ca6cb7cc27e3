// Glyph requests: a charstring run into a device path, handed back as points or scan
// converted into a 1-bit image.
#include <cstddef>
#include <cstring>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

namespace {

// Images above this many pixels are refused.
constexpr int64_t kMaxImagePixels = 16 * 1024 * 1024;

// Rejects a memory table lacking one of the callbacks used later, then stops at the first nonzero
// code. The face is read after PrepareGlyph has accepted the request.
int32_t Run(const GlyphRequest* r, const EngineMemoryOps* m, TransformContext* t, DevicePath* path) {
    if (!m || !m->allocate || !m->free || !m->scratchAllocate) return kT1BadFont;
    const CharStringEntry* glyph = nullptr;
    if (const int32_t rc = PrepareGlyph(r, t, &glyph)) return rc;
    return RunCharstring(r->face, t, glyph, r->face->hints, r->face->weights, r->hinting, m, path);
}

} // namespace

// Clears the result first, so a failing call leaves no image and zero advances. A glyph without
// ink returns kT1Ok with the advances set and no image.
int32_t RenderGlyphBitmap(const GlyphRequest* request, const EngineMemoryOps* memory, GlyphBitmap* out) {
    if (!out) return kT1BadFont;
    *out = GlyphBitmap{};
    TransformContext t{};
    DevicePath path{};
    if (const int32_t rc = Run(request, memory, &t, &path)) return rc;
    // For a face of kind 1 an empty path ends here, before the advances are stored, so they stay
    // zero.
    if (request->face->kind == 1 && !path.head) return kT1Ok;
    out->advanceX = float(path.advanceX / 65536.0);
    out->advanceY = float(path.advanceY / 65536.0);
    // The request's offsets move the outline before it meets the pixel grid.
    const double ox = double(request->dx) * 65536.0, oy = double(request->dy) * 65536.0;
    // The path is in 16.16 units, so an offset of 0.5 adds 32768 to the coordinates, control
    // points included. The advances were read above and don't move.
    if (ox || oy)
        for (PathNode* n = path.head; n; n = n->next) {
            n->x = ClampInt(n->x + ox), n->y = ClampInt(n->y + oy);
            n->c1x = ClampInt(n->c1x + ox), n->c1y = ClampInt(n->c1y + oy);
            n->c2x = ClampInt(n->c2x + ox), n->c2y = ClampInt(n->c2y + oy);
        }
    Region* region = nullptr;
    // Rule -2 selects the non-zero winding branch of PathToRegion, and 1 turns its continuity pass
    // on.
    if (const int32_t rc = PathToRegion(&path, -2, 1, memory, &region)) return rc;
    int32_t left, top, right, bottom;
    RegionBox(region, &left, &top, &right, &bottom);
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    if (w < 1 || h < 1) return kT1Ok;
    // Width and height are stored in 16 bits below, and the product is checked in 64 bits before
    // anything is allocated.
    if (w > 65535 || h > 65535 || w * h > kMaxImagePixels) return kT1NoMemory;
    const size_t stride = size_t((w + 7) / 8);
    // The rows follow the header in the same block. A width of 10 takes a stride of 2 bytes, the
    // same rounding FillRegion uses.
    const size_t bytes = offsetof(GlyphImage, rows) + stride * size_t(h);
    auto* image = static_cast<GlyphImage*>(memory->allocate(memory->user, bytes));
    if (!image) return kT1NoMemory;
    // FillRegion just sets bits, so the rows must start at zero.
    memset(image, 0, bytes);
    image->width = uint16_t(w);
    image->height = uint16_t(h);
    FillRegion(image->rows, int32_t(w), region);
    out->left = float(left);
    // Row 0 of the image is the region's smallest y, and that is the value stored as bottom.
    out->bottom = float(top);
    out->image = image;
    return kT1Ok;
}

// Counts points and contours first, then fills one block sized from those counts. A path with
// nothing to draw gives kT1Ok and a null result.
int32_t GetGlyphPath(const GlyphRequest* request, const EngineMemoryOps* memory, GlyphPath** out) {
    if (!out) return kT1BadFont;
    *out = nullptr;
    TransformContext t{};
    DevicePath path{};
    if (const int32_t rc = Run(request, memory, &t, &path)) return rc;
    int32_t points = 0, contours = 0;
    for (const PathNode* n = path.head; n; n = n->next) {
        ++points;
        if (n->kind == kNodeMove) ++contours;
    }
    if (points == 0 || (points == 1 && path.head->kind == kNodeMove)) return kT1Ok;
    // A path that doesn't begin with a move has one contour more than it has moves.
    if (path.head->kind != kNodeMove) ++contours;
    const size_t bytes = sizeof(GlyphPath) + sizeof(GlyphPathPoint) * size_t(points) + sizeof(int32_t) * size_t(contours);
    auto* g = static_cast<GlyphPath*>(memory->allocate(memory->user, bytes));
    if (!g) return kT1NoMemory;
    memset(g, 0, bytes);
    g->advanceX = float(path.advanceX / 65536.0);
    g->advanceY = float(path.advanceY / 65536.0);
    // The points and then the contour ends lie behind the header, so a single free releases all
    // three.
    g->points = reinterpret_cast<GlyphPathPoint*>(g + 1);
    g->contourEnds = reinterpret_cast<int32_t*>(g->points + points);
    const float dx = request->dx, dy = request->dy;
    auto f = [](int32_t v) { return float(v / 65536.0); };
    int32_t i = 0, c = 0;
    for (const PathNode* n = path.head; n; n = n->next, ++i) {
        // A move closes the contour before it. For move, line, line, move, line the ends are 2
        // and, after the loop, 4.
        if (n->kind == kNodeMove && i > 0) g->contourEnds[c++] = i - 1;
        GlyphPathPoint& p = g->points[i];
        p.x = f(n->x) + dx;
        p.y = f(n->y) + dy;
        if (n->kind == kNodeCurve) {
            p.hasControls = 1;
            p.c1x = f(n->c1x) + dx;
            p.c1y = f(n->c1y) + dy;
            p.c2x = f(n->c2x) + dx;
            p.c2y = f(n->c2y) + dy;
        }
    }
    g->contourEnds[c++] = points - 1;
    g->pointCount = points;
    g->contourCount = c;
    *out = g;
    return kT1Ok;
}

// The memory table must be the one the image was allocated with.
void FreeGlyphBitmap(GlyphImage* image, const EngineMemoryOps* memory) {
    if (image && memory) memory->free(memory->user, image);
}

void FreeGlyphPath(GlyphPath* path, const EngineMemoryOps* memory) {
    if (path && memory) memory->free(memory->user, path);
}

} // namespace vx::fnt
