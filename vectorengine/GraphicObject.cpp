/*
 * Strokes prepared lines and polylines into a GDI+ graphics and logs the status of calls that
 * fail. Both Draw methods hand their geometry to DrawOutline as a callback; it builds the pen from
 * the object's fields, asks PenBrush for a brush, then runs the callback or DrawDashSegments. The
 * object must have been filled by its Prepare, since nothing here goes back to the element. A
 * failed GDI+ call is thrown as GpFailure by Check, caught in DrawOutline and returned as a
 * status.
 */
#include "GraphicObject.h"

#include "vx/cfg.h"
#include "vx/msg.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace nve {

void ReportStatus(int32_t status) {
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Without system settings the level is 0 and the function returns, so sys is not null where
    // its timing is read below.
    int32_t level = sys ? sys->logErrors : 0;
    if (level < 1) return;
    MSG_LogMsg_Named(-1, 34039, 0, 0, "vectorengine/GraphicObject", __LINE__);
    // The renderer's status lines: the developer's level with the timing selector 71.
    if (level >= 3 && sys->timing == 71) {
        char line[64];
        std::snprintf(line, sizeof line, "\r\nStatus returned %ld.", long(status));
        MSG_LogMsgLine(34051, VXLPARAM(line), 0);
    }
}

ShapeObject::~ShapeObject() {
    if (brushTransform) gp::GdipDeleteMatrix(brushTransform);
    if (second) gp::GdipDeleteMatrix(second);
    if (texture) gp::GdipDisposeImage(texture);
    texture = nullptr;
    brushTransform = second = nullptr;
}

gp::Status ShapeObject::DrawDashSegments(gp::GpGraphics* g, gp::GpPen* pen) {
    size_t n = dashes.size();
    if (n < 2) return gp::Ok;
    // The end cap is kept for the last dash; the ones between are flat at both ends.
    gp::LineCap kept = static_cast<gp::LineCap>(endCap);
    // Truncation is towards zero: (10.2, 5.1) and (10.9, 5.8) both give (10, 5), so with a pen
    // width of 2 the start moves up to (10.2, 3.1). The stored list itself is changed, so this
    // must run before the dash's points are read for drawing.
    auto dot = [&](size_t i) {
        gp::PointF& a = dashes[i];
        const gp::PointF& b = dashes[i + 1];
        if (std::trunc(a.X) == std::trunc(b.X) && std::trunc(a.Y) == std::trunc(b.Y)) a.Y -= penWidth;
    };
    // Points are taken in pairs. Eight points give last = 6: dash 0-1 is drawn first, 2-3 and 4-5
    // go through the path, and 6-7 takes the kept cap. With an odd count no dash takes it and the
    // unpaired last point is not drawn.
    size_t last = n >= 3 && n % 2 == 0 ? n - 2 : n;   // the dash that takes the kept end cap, if any
    gp::Status s = gp::GdipSetPenEndCap(pen, gp::LineCapFlat);
    if (s != gp::Ok) return s;
    dot(0);
    s = gp::GdipDrawLine(g, pen, dashes[0].X, dashes[0].Y, dashes[1].X, dashes[1].Y);
    if (s != gp::Ok) return s;
    // Set after the first dash, which still carries the start cap DrawOutline gave the pen.
    if ((s = gp::GdipSetPenStartCap(pen, gp::LineCapFlat)) != gp::Ok) return s;
    // The dashes between share their flat ends and never overlap: one stroke draws them all,
    // each its own figure, as drawing them one by one would.
    if (last > 3) {
        gp::GpPath* path = nullptr;
        if ((s = gp::GdipCreatePath(gp::FillModeAlternate, &path)) != gp::Ok) return s;
        for (size_t i = 2; i + 1 < last && s == gp::Ok; i += 2) {
            dot(i);
            s = gp::GdipStartPathFigure(path);
            if (s == gp::Ok) s = gp::GdipAddPathLine(path, dashes[i].X, dashes[i].Y, dashes[i + 1].X, dashes[i + 1].Y);
        }
        if (s == gp::Ok) s = gp::GdipDrawPath(g, pen, path);
        gp::GdipDeletePath(path);
        if (s != gp::Ok) return s;
    }
    if (last < n) {
        if ((s = gp::GdipSetPenEndCap(pen, kept)) != gp::Ok) return s;
        dot(last);
        s = gp::GdipDrawLine(g, pen, dashes[last].X, dashes[last].Y, dashes[last + 1].X, dashes[last + 1].Y);
    }
    return s;
}

bool PenBrush(const ShapeObject& s, gp::GpPen*, gp::GpBrush** brush) {
    *brush = nullptr;
    switch (s.penKind) {
    case 1:
    // True with a null brush: the pen keeps the colour it was created with.
    case 3: return true;
    case 4: {
        // The caller owns the brush; DrawOutline deletes it after the stroke.
        gp::GpHatch* h = nullptr;
        Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(s.penHatch), s.penColour, s.hatchBackColour, &h));
        *brush = reinterpret_cast<gp::GpBrush*>(h);
        return true;
    }
    // The fill's gradient data: with the angle flag the rectangle of its points at the angle.
    case 9: *brush = LinearBrush(s, s.gradient, true); return true;
    case 10: *brush = PathBrush(s, s.gradient); return true;
    // A texture pen has no image on these classes: no outline rather than an empty brush.
    case 8: return false;
    default: return false;
    }
}

namespace {

// Device pixels are world units.
void PageScale(gp::GpGraphics* g) {
    gp::REAL dpi = 0;
    Check(gp::GdipGetDpiX(g, &dpi));
    Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
    Check(gp::GdipSetPageScale(g, 1.0f));
}

template <class Stroke> int32_t DrawOutline(ShapeObject& o, gp::GpGraphics* g, bool setJoin, Stroke stroke,
                                            Stroke whole) {
    if (!o.outline) return 0;
    gp::GpPen* pen = nullptr;
    gp::GpBrush* brush = nullptr;
    gp::Status last = gp::Ok;
    try {
        PageScale(g);
        Check(gp::GdipCreatePen1(o.penColour, o.penWidth, gp::UnitWorld, &pen));
        Check(gp::GdipSetPenMode(pen, static_cast<gp::PenAlignment>(o.alignment)));
        if (setJoin) {
            Check(gp::GdipSetPenLineJoin(pen, static_cast<gp::LineJoin>(o.join)));
            Check(gp::GdipSetPenMiterLimit(pen, o.miter));
        }
        Check(gp::GdipSetPenStartCap(pen, static_cast<gp::LineCap>(o.startCap)));
        Check(gp::GdipSetPenEndCap(pen, static_cast<gp::LineCap>(o.endCap)));
        // Style 5 sets no GDI+ dash style, because DrawDashSegments draws the dashes as separate
        // strokes of a solid pen.
        if (o.dashStyle != 5) Check(gp::GdipSetPenDashStyle(pen, static_cast<gp::DashStyle>(o.dashStyle)));
        // Kind 2 ignores the pen colour and the dash list: it strokes in opaque white, with style
        // 5 falling back to solid.
        if (o.penKind == 2) {
            Check(gp::GdipSetPenColor(pen, 0xFFFFFFFFu));
            if (o.dashStyle == 5) Check(gp::GdipSetPenDashStyle(pen, gp::DashStyleSolid));
            Check(last = whole(pen));
        } else if (PenBrush(o, pen, &brush)) {
            if (brush) Check(gp::GdipSetPenBrushFill(pen, brush));
            Check(last = o.dashStyle == 5 ? o.DrawDashSegments(g, pen) : stroke(pen));
        }
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    // Reached after success and a caught failure alike, so neither object outlives the call.
    if (brush) gp::GdipDeleteBrush(brush);
    if (pen) gp::GdipDeletePen(pen);
    return last;
}

} // namespace

int32_t LineFactory::Draw(gp::GpGraphics* g) {
    auto line = [&](gp::GpPen* pen) { return gp::GdipDrawLine(g, pen, start.X, start.Y, end.X, end.Y); };
    // A single segment has no corners, so join and miter are not put on the pen.
    return DrawOutline(*this, g, false, std::function<gp::Status(gp::GpPen*)>(line),
                       std::function<gp::Status(gp::GpPen*)>(line));
}

int32_t PolylineFactory::Draw(gp::GpGraphics* g) {
    auto lines = [&](gp::GpPen* pen) {
        // Fewer than two points count as success with nothing drawn. The count is used, not the
        // vector's size, because Prepare adds one spare point.
        return count >= 2 ? gp::GdipDrawLines(g, pen, points.data(), count) : gp::Ok;
    };
    return DrawOutline(*this, g, true, std::function<gp::Status(gp::GpPen*)>(lines),
                       std::function<gp::Status(gp::GpPen*)>(lines));
}

} // namespace nve
