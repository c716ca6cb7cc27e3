// SHAPE: the outline of a shape of a shape file, through the shape's own transform, as one
// polygon per view.
#include "acd_annotations.h"
#include "acd_simple.h"
#include "driver/acd_fonts.h"
#include "vx/fnt.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace {

// The font library writes up to this many points whatever room it is told; an outline past
// the converter's own buffers (16,000 words of points, 8,000 of part lengths) is not drawn.
enum { kLibraryPoints = 16384, kMaxPoints = 8000, kMaxParts = 8000 };

} // namespace

extern "C" {

// Fetches the outline once and builds a separate polygon from it for each view that shows the
// layer. A shape whose outline cannot be fetched or exceeds the limits is skipped with 0, not
// reported as an error. If an allocation fails during the view loop, polygons already placed for
// earlier views remain.
int32_t acd_ConvertShape(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    const auto* b = static_cast<const AcdShapeBody*>(body);
    EEL_TextParms resolved;
    const EEL_TextParms* block = acd_ResolveStyleFont(b->styleIndex, &resolved);
    std::vector<int32_t> points, parts;
    // Vector allocation can throw, and the exception must not leave a function with C linkage.
    try {
        points.resize(2 * kLibraryPoints);
        parts.resize(kMaxParts);
    } catch (...) {
        return ACD_ERR_FAILED;
    }
    // The counts go in as the accepted limits and come back as the outline's real sizes, which is
    // why they are checked again after the call.
    int32_t pointCount = kMaxPoints, partCount = kMaxParts;
    if (FNT_GetGlyphOutline(block->fontName, b->shapeNumber, block->charset, points.data(), &pointCount,
                            parts.data(), &partCount, -1) != 0)
        return 0;
    if (pointCount <= 0 || pointCount > kMaxPoints || partCount < 0 || partCount > kMaxParts) return 0;
    AcdTransform shape;
    // An oblique angle that is infinite or not a number has no finite tangent; zero is used so
    // that it does not spoil every point.
    const double k = isfinite(tan(b->oblique)) ? tan(b->oblique) : 0;
    acd_BuildShapeTransform(&shape, b->rotation, k, b->size * b->widthFactor, b->size, b->insert[0], b->insert[1]);
    const AcdLayerSlot* layer = acd::LayerOf(h);
    const int32_t colour = colourWord ? colourWord[0] : h->colour;
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(space, contexts, 64);
    // The outline is flat, so one height serves all its points and can be folded into the plane
    // map's constant column.
    const double z = b->insert[2] + h->elevation;
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd::HiddenIn(c, layer)) continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYGON);
        if (!e) return ACD_ERR_FAILED;
        auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(size_t(pointCount) * sizeof(EEL_POINT), 1));
        // Part sizes are given only for two or more parts; a single outline is described by its
        // point count alone.
        uint16_t* lengths = partCount >= 2 ? static_cast<uint16_t*>(RMM_Alloc(size_t(partCount) * 2, 1)) : nullptr;
        if (!pts || (partCount >= 2 && !lengths)) {
            if (pts) RMM_Free(pts);
            EEL_DestroyObject(e);
            return ACD_ERR_FAILED;
        }
        AcdTransform scratch;
        // Changes the view's own transform in place and keeps what is needed to undo it in
        // scratch. The restore below must run before this view is used again, so no early return
        // belongs in between.
        acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
        // The shape map followed by the view's, as one plane map.
        const double(*v)[4] = c->transform.m;
        AcdTransform plane;
        acd_IdentityTransform(&plane);
        for (int r = 0; r < 2; ++r) {
            // Only the two output rows are needed. If the view scales x by 2 and shifts it by 1,
            // and the shape scales x by 3 and shifts it by 10, the result is scale 6 and shift 2 *
            // 10 + 1 = 21, with no other terms.
            plane.m[r][0] = v[r][0] * shape.m[0][0] + v[r][1] * shape.m[1][0];
            plane.m[r][1] = v[r][0] * shape.m[0][1] + v[r][1] * shape.m[1][1];
            plane.m[r][2] = v[r][0] * shape.m[0][2] + v[r][1] * shape.m[1][2] + v[r][2] * z + v[r][3];
        }
        // Outline coordinates are x, y pairs in units of 1/4096, so a stored 2048 becomes 0.5
        // before the shape's size is applied by the map.
        for (int32_t p = 0; p < pointCount; ++p)
            pts[p] = acd_PointToWorkWhole(&plane, points[2 * p] / 4096.0, points[2 * p + 1] / 4096.0);
        acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
        EEL_POLYGON& g = e->u.polygon;
        // The array is attached, not copied, which is why every view allocates its own.
        g.points = pts;
        g.pointCount = uint32_t(pointCount);
        if (lengths) {
            for (int32_t q = 0; q < partCount; ++q) lengths[q] = uint16_t(parts[q]);
            g.partSizes = lengths;
            g.partCount = uint32_t(partCount);
        }
        g.area.width.unit = 0;
        g.area.width.value = 0;
        g.area.lineStyle = 0;
        const uint32_t col = acd_ResolveColour(colour, layer, s.currentInsert, s.blockColour, s.targetLayer);
        g.area.lineColour = g.area.fillColour = col;
        // Replaces the low twelve bits as a group and leaves the higher flags as they were.
        g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | 3u;
        g.curveFlags &= ~0x3u;
        g.penNumber = uint16_t(acd_ResolveColourNumber(colour, layer, s.blockColour));
        g.dashScale = h->linetypeScale;
        // Called once the points and part sizes are attached, as it works from the finished
        // polygon.
        EGF_CalcPolygonMer(e, acd::TargetMap());
        acd::FinishPlacement(c, e, layer, h->eedList);
    }
    return 0;
}

} // extern "C"
