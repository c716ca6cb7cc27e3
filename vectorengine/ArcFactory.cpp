// Arc elements with an open closure: a GDI+ arc stroked with a pen of the line style record
// or of the raster operation. The angles and the arc's own dash list are shared with pies.
#include "ObjectBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nve {

// Turns an arc element into a pen, a display rectangle, GDI+ angles and optional dash points, then
// strokes it. ObjectBuilder::Prepare must run first: it stores these values in the ArcFactory, and
// Draw works from the stored fields without going back to the element. The angles are held in
// millionths of a degree until they become float degrees. The outline for dashes is computed in
// work units, with the display radii setting how fine it is, and DashPoints then cuts it by the
// selected pattern.
void ArcAngles(const EEL_ARC& a, const MPL_Map* map, float* start, float* sweep, bool* full) {
    int32_t code = MPL_GetRotation(map);
    int32_t s = MPL_XANG_WORKtoDISP(a.startAngle, &code), e = MPL_XANG_WORKtoDISP(a.endAngle, &code);
    // A mirrored map reverses the direction of travel, so start and end trade places to keep the
    // same part of the curve.
    if (MPL_GetMirror(map)) std::swap(s, e);
    *full = std::llabs(int64_t(e) - int64_t(s)) == 360000000;
    // Comes after the whole-turn test, since normalising may bring the two ends of a full turn
    // together.
    MPL_NormalizeStartEndXAngles(&s, &e);
    *start = float(360.0 - s * 1e-6);
    *sweep = float(-(std::llabs(int64_t(e) - int64_t(s)) * 1e-6));
}

// Radii are the distance on each axis between the converted centre and the converted point at
// centre plus radius. With those at (100, 80) and (130, 60), rx is 30 and ry is 20, whichever way
// the map flips the axes.
void ArcRect(const EEL_ARC& a, const MPL_Map* map, float* x, float* y, float* rx, float* ry) {
    MPL_Point c{a.centre.x, a.centre.y};
    MPL_Point d{int32_t(int64_t(a.centre.x) + a.radius.x), int32_t(int64_t(a.centre.y) + a.radius.y)};
    MPL_FPoint fc{}, fd{};
    MPL_PT_XWORKtoDISPF(&c, &fc, map);
    MPL_PT_XWORKtoDISPF(&d, &fd, map);
    *x = float(fc.x);
    *y = float(fc.y);
    *rx = float(std::fabs(fd.x - fc.x));
    *ry = float(std::fabs(fd.y - fc.y));
}

std::vector<EEL_POINT> ArcOutline(const EEL_ARC& a, const MPL_Map* map) {
    float cx, cy, frx, fry;
    ArcRect(a, map, &cx, &cy, &frx, &fry);
    // Display radii below one pixel count as zero here, and the degenerate cases return two equal
    // points.
    double rx = std::trunc(frx), ry = std::trunc(fry);
    if (rx == 0 && ry == 0) return {a.centre, a.centre};
    if (rx == 0 || ry == 0) {
        // The centre through the device grid and back.
        MPL_Point d{int32_t(std::trunc(cx)), int32_t(std::trunc(cy))}, w{};
        MPL_PT_DISPtoXWORK(&d, &w, map);
        return {{w.x, w.y}, {w.x, w.y}};
    }
    double a0 = a.startAngle * 1e-6 * M_PI / 180, a1 = a.endAngle * 1e-6 * M_PI / 180;
    if (a1 == a0 && std::llabs(int64_t(a.endAngle) - a.startAngle) == 360000000) a1 = a0 + 2 * M_PI;
    // An arc that passes the zero direction gets a turn added to its end: 350 to 10 degrees runs
    // from 350 to 370.
    if (a1 < a0) a1 += 2 * M_PI;
    // Step in radians, finer for larger arcs but not below half a degree. Display radii of 20 and
    // 20 give 1/42, so a quarter turn takes 66 steps plus the end point.
    double step = std::max(1.0 / (rx + ry + 2), M_PI / 360);
    // The element's own radii give the points, in extended work units.
    double erx = std::fabs(double(a.radius.x)), ery = std::fabs(double(a.radius.y));
    std::vector<EEL_POINT> out;
    // Angles beyond a turn apart below each other stay so: the end point alone.
    out.reserve(size_t(std::max(0.0, (a1 - a0) / step)) + 3);
    auto at = [&](double t) {
        double c = std::cos(t), s = std::sin(t);
        // Polar form of the ellipse, so t is the true direction from the centre and not the
        // ellipse parameter. Radii 200 and 100 at 90 degrees give q = 200 and r = 100. The test on
        // q avoids dividing by zero.
        double q = std::sqrt(ery * ery * c * c + erx * erx * s * s);
        double r = q > 0 ? erx * ery / q : 0;
        // Far points (huge radii from a file) saturate: a double out of range is no int32_t.
        auto whole = [](double v) {
            return !(v == v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
        };
        out.push_back({whole(a.centre.x + std::trunc(r * c)), whole(a.centre.y - std::trunc(r * s))});
    };
    // The end is left out of the loop and added exactly, because the steps rarely land on it.
    // Equal angles give that one point.
    for (double t = a0; t < a1; t += step) at(t);
    at(a1);
    return out;
}

std::vector<gp::PointF> ArcDashPoints(const EEL_OBJECT* e, CFG_DashRecord* table, const MPL_Map* map,
                                      const SEL_DSP* display) {
    const EEL_ARC& a = e->u.arc;
    std::vector<EEL_POINT> pts = ArcOutline(a, map);
    return DashPoints(pts.data(), uint32_t(pts.size()), EGF_SelectDashPattern(table, a.line.lineStyle), map, display,
                      0, a.dashScale);
}


// The line style record's gradient flags as a stroke record, for the shared gradient steps.
StrokeRecord AsStroke(const LineStyleRecord& r) {
    StrokeRecord s{};
    s.wrap = r.wrap;
    s.styleWord = r.styleWord;
    // Flags are packed two bits apiece from the lowest bit up: 0x45 gives gamma 1, preset 1,
    // noCentre 0, elliptical 1 and angleFlag 0.
    s.gamma = r.bits & 3;
    s.preset = (r.bits >> 2) & 3;
    s.noCentre = (r.bits >> 4) & 3;
    s.elliptical = (r.bits >> 6) & 3;
    s.angleFlag = (r.bits >> 8) & 3;
    s.angle = r.angle;
    s.focusX = r.focusX;
    s.focusY = r.focusY;
    return s;
}

// False for a number of zero or less, a failed query or an unreadable record. The order of the
// tests matters: d and n are used only once QueryStyle has succeeded.
bool GradientOf(const DOC_StyleRecord* styles, int32_t number, GradientRecord* g) {
    const uint8_t* d;
    size_t n;
    return number > 0 && QueryStyle(styles, kGradientList, number, &d, &n) && ReadGradientRecord(d, n, g);
}

// The brush transform of a gradient record, kept unless it is the identity.
void BrushTransform(ShapeObject* o, const GradientRecord& g) {
    const float* m = g.matrix;
    bool identity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
    bool finite = std::all_of(m, m + 6, [](float v) { return std::isfinite(v); });
    // A matrix already on the object is kept, so a second record does not replace it or lose its
    // handle.
    if (!identity && finite && !o->brushTransform)
        gp::GdipCreateMatrix2(m[0], m[1], m[2], m[3], m[4], m[5], &o->brushTransform);
}

namespace {

void PageScale(gp::GpGraphics* g) {
    Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
    Check(gp::GdipSetPageScale(g, 1.0f));
}

} // namespace

// Returns 1 before touching the object when a requested line style record can't be found or read,
// otherwise 0.
int32_t ObjectBuilder::Prepare(ArcFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void*, const void*, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_ARC& a = e->u.arc;
    LineStyleRecord r{};
    bool has = false;
    if (int32_t(a.rendererWord) > 0) {
        const uint8_t* d;
        size_t n;
        if (!QueryStyle(styles, kLineStyleList, int32_t(a.rendererWord), &d, &n) || !ReadLineStyleRecord(d, n, &r))
            return 1;
        has = true;
    }
    GradientRecord g{};
    bool hasGradient = GradientOf(styles, int32_t(a.open2), &g);
    PenSetup s = PrepareWeightAndColour(a.line, pen, map, display);
    o->penWidth = s.width;
    // The cap code sits above the three low bits tested below: lineFlags 17 means cap code 2 and a
    // translucent pen.
    uint32_t cap = (a.line.lineFlags >> 3) & 0xFF;
    o->startCap = LineCapFromCode(cap);
    if (has) {
        o->penColour = ColourToArgbAlpha(s.colour, r.penAlpha, display);
        o->penKind = int32_t(r.penKind);
    } else {
        bool translucent = (a.line.lineFlags & 7) == 1;
        o->penColour = translucent ? ColourToArgbAlpha(s.colour, 128, display) : ColourToArgb(s.colour, display);
        o->penKind = translucent ? 3 : 1;
        o->endCap = o->startCap;
    }
    o->hatchBackColour = ColourToArgb(0, display);
    o->lightColour = ColourToArgb(0xFFFFFF, display);
    o->outline = a.line.lineStyle != 253;
    o->penKindFlag = a.line.lineStyle == 251;
    if (has) {
        o->alignment = (r.alignment & 1) ? 1 : 0;
        o->fillKind = int32_t(r.fillKind);
        if (o->penKind == 4) o->penHatch = HatchStyleFromCode(r.penHatch);
        StrokeRecord sr = AsStroke(r);
        o->gradient.wrap = int32_t(r.wrap);
        o->gradient.gamma = sr.gamma != 0;
        o->gradient.angleFlag = sr.angleFlag != 0;
        if (hasGradient) {
            BrushTransform(o, g);
            o->blendCount = g.blendCount;
            // The linear pen is prepared only with a blend; the path set-up by the fill kind.
            int32_t kind = o->penKind;
            if (g.blendCount > 0 && kind == 9) {
                o->gradient.styleWord = int32_t(r.styleWord);
                PrepareGradient(o, sr, &g, a.extraPoints, a.extraPointCount, pen, map, display);
            } else if (o->fillKind == 10) {
                // The kind is 10 for this call alone; Draw tests penKind later and needs the
                // record's own value.
                o->penKind = 10;
                PrepareGradient(o, sr, &g, a.extraPoints, a.extraPointCount, pen, map, display);
                o->penKind = kind;
            }
        }
    }
    bool full = false;
    ArcAngles(a, map, &o->startAngle, &o->sweepAngle, &full);
    // A full turn whose ends met in normalising has sweep 0 and would vanish without this.
    if (full && o->sweepAngle == 0) o->sweepAngle = 360;
    float cx, cy, rx, ry;
    ArcRect(a, map, &cx, &cy, &rx, &ry);
    o->rectX = cx - rx;
    o->rectY = cy - ry;
    o->rectWidth = 2 * rx;
    o->rectHeight = 2 * ry;
    if (a.line.lineStyle == 253) return 0;
    if (a.line.lineStyle == 0) o->dashStyle = 0;
    else {
        // Styles other than 0 and 253 are drawn as ready-cut segments, so Draw sets no dash style
        // on the pen for them.
        o->dashStyle = 5;
        o->dashes = ArcDashPoints(e, dashes, map, display);
    }
    return 0;
}

// Failures in Check arrive as GpFailure, are reported and become the return value. The handles are
// declared outside the try so that the deletes at the end run on both paths.
int32_t ArcFactory::Draw(gp::GpGraphics* g) {
    if (!outline) return 0;
    gp::GpPen* pen = nullptr;
    gp::GpBrush* brush = nullptr;
    gp::Status last = gp::Ok;
    try {
        PageScale(g);
        Check(gp::GdipCreatePen1(penColour, penWidth, gp::UnitWorld, &pen));
        Check(gp::GdipSetPenMode(pen, static_cast<gp::PenAlignment>(alignment)));
        Check(gp::GdipSetPenStartCap(pen, static_cast<gp::LineCap>(startCap)));
        Check(gp::GdipSetPenEndCap(pen, static_cast<gp::LineCap>(endCap)));
        if (dashStyle != 5) Check(gp::GdipSetPenDashStyle(pen, static_cast<gp::DashStyle>(dashStyle)));
        bool draw = true;
        if (penKindFlag) {
            // A linear pen without a blend has no points: it draws nothing.
            if (penKind == 9 && blendCount <= 0) draw = false;
            else if (penKind == 8) Check(gp::InvalidParameter);   // the arc sets no texture image
            else draw = PenBrush(*this, pen, &brush);
            // Without a brush the pen keeps the plain colour it was created with.
            if (brush) Check(gp::GdipSetPenBrushFill(pen, brush));
        }
        if (draw)
            Check(last = dashStyle == 5 ? DrawDashSegments(g, pen)
                                        : gp::GdipDrawArc(g, pen, rectX, rectY, rectWidth, rectHeight, startAngle,
                                                          sweepAngle));
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    if (brush) gp::GdipDeleteBrush(brush);
    if (pen) gp::GdipDeletePen(pen);
    return last;
}

} // namespace nve
