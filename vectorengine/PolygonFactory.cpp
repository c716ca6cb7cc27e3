// Polygon elements: thinned point lists or rings of one path, filled by kind (solid, hatch,
// the engine's own hatch lines under the polygon's clip, gradients) and outlined straight,
// as Béziers or as cardinal curves.
#include "ObjectBuilder.h"

#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include "os/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace nve {

// Smallest step worth keeping, in world units. device counts sixteenths of a pixel: 24 stands for
// one and a half pixels, 9 for a little over half. The division comes last, after the conversion,
// so that small values do not vanish in whole-number arithmetic first.
int32_t ThinningTolerance(const MPL_Map* map, const SEL_DSP* display) {
    int32_t device = display && display->more[EGF_DSP_THINNING] == 1 ? 24 : 9;
    double sx = map ? std::fabs(map->xworkToScaleX) : 1, sy = map ? std::fabs(map->xworkToScaleY) : 1;
    double small = std::min(sx, sy);
    // The chain starts at the smallest scale and replaces the display's choice: a scale of 0.0001
    // gives 6, that is 6/16 of a pixel. From 0.0005 upwards the 24 or 9 chosen above stands.
    if (small < 0.00002) device = 1;
    else if (small < 0.00005) device = 3;
    else if (small < 0.0002) device = 6;
    else if (small < 0.0005) device = 7;
    return MPL_SC_DISPtoXWORK(device, map) / 16;
}

namespace {

bool Far(const EEL_POINT& a, const EEL_POINT& b, int32_t tolerance) {
    // Each axis is tested alone, so a step counts when either difference exceeds the tolerance.
    // The subtraction is done in 64 bits because two 32-bit coordinates can lie further apart than
    // 32 bits hold. A tolerance of -1 accepts every point, even a repeated one, as 0 is greater
    // than -1.
    return std::llabs(int64_t(a.x) - b.x) > tolerance || std::llabs(int64_t(a.y) - b.y) > tolerance;
}

} // namespace

// Distances are measured from the last point kept, not from the previous point, so a run of tiny
// steps still leaves a point once it has drifted far enough. With a tolerance of 10, x values 0,
// 6, 12, 18, 24 leave 0, 12, 24. A null list or a count at the limit gives an empty result.
std::vector<gp::PointF> ThinPoints(const EEL_POINT* p, uint32_t n, const MPL_Map* map, const SEL_DSP* display) {
    std::vector<gp::PointF> out;
    if (!p || n >= kPolygonPointLimit) return out;
    int32_t tolerance = n <= 2 ? -1 : ThinningTolerance(map, display);
    EEL_POINT last = p[0];
    out.push_back(PointToDevice(p[0], map));
    for (uint32_t i = 1; i < n; ++i)
        if (Far(p[i], last, tolerance)) {
            last = p[i];
            out.push_back(PointToDevice(p[i], map));
        }
    return out;
}

namespace {

// The rings as figures: first and last point of each always kept.
int32_t BuildPath(PolygonFactory* o, const EEL_POLYGON& p, const MPL_Map* map, const SEL_DSP* display) {
    if (p.pointCount >= kPolygonPointLimit || !p.points) return 1;
    // The path is created with o->fillMode, so Prepare sets that field before it calls here. The
    // new path is owned by the factory and deleted in its destructor.
    if (gp::GdipCreatePath(static_cast<gp::FillMode>(o->fillMode), &o->path) != gp::Ok) return 1;
    int32_t tolerance = p.pointCount <= 2 ? -1 : ThinningTolerance(map, display);
    std::vector<uint32_t> sizes;
    if (p.partCount <= 1 || !p.partSizes) sizes.push_back(p.pointCount);
    else sizes.assign(p.partSizes, p.partSizes + p.partCount);
    uint32_t at = 0;
    int32_t status = 0;
    std::vector<gp::PointF> kept;
    for (uint32_t size : sizes) {
        if (at >= p.pointCount) break;
        // Ring sizes are trimmed to the points really there: sizes 10 and 8 over 14 points give
        // rings of 10 and 4.
        uint32_t n = std::min(size, p.pointCount - at);
        const EEL_POINT* r = p.points + at;
        at += n;
        if (n == 0) continue;
        kept.clear();
        EEL_POINT last = r[0];
        kept.push_back(PointToDevice(r[0], map));
        // The last point is kept whatever its distance; otherwise thinning could pull the ring's
        // end away from where it belongs.
        for (uint32_t i = 1; i < n; ++i)
            if (i == n - 1 || Far(r[i], last, tolerance)) {
                last = r[i];
                kept.push_back(PointToDevice(r[i], map));
            }
        if (kept.size() < 2) continue;
        // A new figure per ring stops GDI+ from joining the end of one ring to the start of the
        // next.
        gp::GdipStartPathFigure(o->path);
        status = kept.size() == 2 ? gp::GdipAddPathLine(o->path, kept[0].X, kept[0].Y, kept[1].X, kept[1].Y)
                                  : gp::GdipAddPathLine2(o->path, kept.data(), int(kept.size()));
    }
    return status;
}

// Each ring's edges dashed, the closing edge left out.
void RingDashes(PolygonFactory* o, const EEL_POLYGON& p, const CFG_DashRecord* record, const MPL_Map* map,
                const SEL_DSP* display) {
    if (!record || !p.points) return;
    std::vector<uint32_t> sizes;
    if (p.partCount <= 1 || !p.partSizes) sizes.push_back(p.pointCount);
    else sizes.assign(p.partSizes, p.partSizes + p.partCount);
    uint32_t at = 0;
    for (uint32_t size : sizes) {
        if (at >= p.pointCount) break;
        uint32_t n = std::min(size, p.pointCount - at);
        const EEL_POINT* r = p.points + at;
        at += n;
        std::vector<gp::PointF> ring;
        // Each edge goes to DashPoints alone, as an open two-point line, and its dashes are added
        // to the ring's single list. A ring of four points gives three edges. kDashCeiling is
        // tested before an edge is added, so the last one may overshoot and is cut back below.
        for (uint32_t i = 0; n >= 2 && i + 1 < n && ring.size() < kDashCeiling; ++i) {
            std::vector<gp::PointF> d = DashPoints(r + i, 2, record, map, display, 0, p.dashScale);
            ring.insert(ring.end(), d.begin(), d.end());
        }
        if (ring.size() > kDashCeiling) ring.resize(kDashCeiling);
        // Draw reads the first two entries of a ring without testing, so lists shorter than that
        // are not stored.
        if (ring.size() > 1) o->ringDashes.push_back(std::move(ring));
    }
}

// The engine's own hatch lines of a pattern without a GDI+ style, each dashed by its family.
void HatchLines(PolygonFactory* o, const EEL_OBJECT* e, const void* hatches, const MPL_Map* map,
                const SEL_DSP* display) {
    const EEL_POLYGON& p = e->u.polygon;
    HatchPattern* head =
        EGF_GetHatchPattern(static_cast<HatchPattern*>(const_cast<void*>(hatches)), nullptr, int32_t(p.hatchStyle));
    for (const HatchPattern* line = head; line; line = line->nextLine) {
        int32_t count = 0;
        uint8_t mode = 0;
        // segs holds end points two by two and has to go back through RMM_Free; count is the
        // number of points, not of lines.
        EEL_POINT* segs = EGF_CalcHatchLines(const_cast<EEL_OBJECT*>(e), nullptr, map, line, &count, &mode);
        if (!segs) continue;
        // The family's dash list is copied into a temporary dash record, forty lengths at most, so
        // that SegmentDashPoints can treat it like an ordinary line style.
        CFG_DashRecord dash{};
        dash.id = 2;
        dash.unit = int32_t(line->offsetUnit);
        dash.pattern = line->mode;
        dash.count = std::min<uint8_t>(line->dashCount, 40);
        for (int i = 0; i < dash.count; ++i) dash.lengths[i] = line->dashes[i];
        // Steps of two take one segment at a time, and an odd last point is ignored. The ceiling
        // counts the stored lines of all families together.
        for (int32_t i = 0; i + 1 < count && o->hatchLines.size() < kDashCeiling; i += 2) {
            std::vector<gp::PointF> d;
            if (dash.count > 0) d = SegmentDashPoints(segs[i], segs[i + 1], &dash, map, display);
            else d = {PointToDevice(segs[i], map), PointToDevice(segs[i + 1], map)};
            if (d.size() >= 2) o->hatchLines.push_back(std::move(d));
        }
        RMM_Free(segs);
    }
}

} // namespace

PolygonFactory::~PolygonFactory() {
    if (path) gp::GdipDeletePath(path);
    path = nullptr;
}

// Resolves the element into plain fields that Draw can use without the style lists. The result is
// 1 when a named record or raster fill cannot be found, otherwise the status of building the path.
int32_t ObjectBuilder::Prepare(PolygonFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void* hatches, const void* fills, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_POLYGON& p = e->u.polygon;
    FillRecord r{};
    bool has = false;
    // No renderer number means defaults, set in the else branch further down; a positive number
    // that cannot be resolved ends the preparation.
    if (int32_t(p.rendererWord) > 0) {
        const uint8_t* d;
        size_t n;
        if (!QueryStyle(styles, kFillList, int32_t(p.rendererWord), &d, &n) || !ReadFillRecord(d, n, &r)) return 1;
        has = true;
    }
    int32_t firstNo = int32_t(p.open5), secondNo = int32_t(p.open6);
    GradientRecord first{}, second{};
    bool hasFirst = GradientOf(styles, firstNo, &first), hasSecond = GradientOf(styles, secondNo, &second);
    EEL_LineParms line{};
    line.width = p.area.width;
    line.colour = p.area.lineColour;
    PenSetup s = PrepareWeightAndColour(line, pen, map, display);
    o->penWidth = s.width;
    uint32_t fill = EGF_ResolveColour(p.area.fillColour, pen);
    // The low four bits hold the fill kind and the next eight the join code: 0x19 gives kind 9 and
    // join code 1.
    o->fillKind = int32_t(p.area.areaFlags & 0xF);
    o->join = LineJoinFromCode((p.area.areaFlags >> 4) & 0xFF);
    o->startCap = o->endCap = 2;
    if (has) {
        o->penColour = ColourToArgbAlpha(s.colour, r.penAlpha, display);
        o->fillColour = ColourToArgbAlpha(fill, r.fillAlpha, display);
        o->hatchBackColour = ColourToArgbAlpha(EGF_ResolveColour(r.hatchBack, pen), r.hatchBackAlpha, display);
        o->penKind = int32_t(r.penKind);
        o->alignment = (r.alignment & 1) ? 1 : 0;
        o->startCap = LineCapFromCode(r.startCap);
        o->endCap = LineCapFromCode(r.endCap);
        // An infinite or NaN limit from the record is replaced by 10, so that no such value
        // reaches GdipSetPenMiterLimit.
        o->miter = std::isfinite(r.miter) ? r.miter : 10.0f;
        if (o->penKind == 4) o->penHatch = HatchStyleFromCode(r.penHatch);
    } else {
        o->penColour = ColourToArgb(s.colour, display);
        o->fillColour = ColourToArgb(fill, display);
        o->hatchBackColour = 0x00FFFFFFu;
        o->penKind = 1;
    }
    o->lightColour = ColourToArgb(0xFFFFFF, display);
    // These overrides come after the record has been applied and win over it: fill kind 3 forces
    // pen kind 3, and fill kind 2 replaces the fill colour by colour 0 as converted for the
    // display.
    if (o->fillKind == 3) o->penKind = 3;
    if (o->fillKind == 2) o->fillColour = ColourToArgb(0, display);
    if (o->fillKind == 4) {
        if (p.hatchStyle == 0) o->fillKind = 0;
        else o->fillHatch = HatchStyleFromCode(p.hatchStyle);
    }
    // Equal numbers, two zeros included, let Draw use one gradient for fill and outline; otherwise
    // the outline reads penGradient.
    o->sameGradient = firstNo == secondNo;
    StrokeRecord sr{};
    if (has) {
        sr.wrap = r.wrap;
        sr.styleWord = r.styleWord;
        sr.gamma = r.gamma & 3;
        sr.preset = r.presetAndShape & 3;
        sr.elliptical = (r.presetAndShape >> 2) & 3;
        sr.noCentre = r.noCentre & 3;
        sr.angleFlag = r.angleFlag;
        sr.angle = r.angle;
        sr.focusX = r.focusX;
        sr.focusY = r.focusY;
    }
    int32_t kind = o->fillKind == 9 || o->fillKind == 10 ? o->fillKind : o->penKind;
    if (kind == 9 || kind == 10 || o->penKind == 9 || o->penKind == 10) {
        // PrepareGradient is told which kind to build through o->penKind, so the fill's kind is
        // lent to that field for the call and the real pen kind is put back at the end.
        int32_t kept = o->penKind;
        if (hasFirst) {
            BrushTransform(o, first);
            o->penKind = o->fillKind == 9 || o->fillKind == 10 ? o->fillKind : kept;
            PrepareGradient(o, sr, &first, p.extraPoints, p.extraPointCount, pen, map, display);
        }
        if (hasSecond && !o->sameGradient && (kept == 9 || kept == 10)) {
            // The outline's gradient is built in o->gradient like the fill's, so the two are
            // exchanged around the call. Afterwards the fill's gradient is back in place and
            // penGradient holds the outline's.
            std::swap(o->gradient, o->penGradient);
            o->penKind = kept;
            PrepareGradient(o, sr, &second, p.extraPoints, p.extraPointCount, pen, map, display);
            std::swap(o->gradient, o->penGradient);
        }
        o->penKind = kept;
    }
    // Style 53 lies one past the last GDI+ hatch style, so the lines are worked out here, and Draw
    // prefers them to a hatch brush whenever the list is not empty.
    if (o->fillKind == 4 && o->fillHatch == 53 && hatches) HatchLines(o, e, hatches, map, display);
    if (o->fillKind == 8 && fills) {
        auto* f = static_cast<const EGF_RasterFillStyle*>(fills);
        while (f && uint32_t(f->style) != p.hatchStyle) f = f->next;
        if (!f) return 1;
        o->textureKind = int32_t(p.rop);
        gp::GpBitmap* bitmap = nullptr;
        if (f->object && gp::GdipCreateBitmapFromHBITMAP(os::bitmap::HBITMAP(f->object), 0, &bitmap) == gp::Ok)
            o->texture = reinterpret_cast<gp::GpImage*>(bitmap);
    }
    o->fillMode = FillModeFromFlag(uint8_t(p.fillRule & 1));
    int32_t closed = int32_t(p.curveFlags & 3);
    // So 1 stays 1, 2 becomes -2 and 3 becomes -1; the tests on closedKind compare with zero, so
    // all three count as closed.
    o->closedKind = closed >= 2 ? closed - 4 : closed;   // the 2-bit field, sign-extended
    o->curveKind = int32_t((p.curveFlags >> 2) & 3);
    if (o->curveKind == 3) o->curveKind = 0;
    // Only the low 16 bits count, in thousandths: 500 gives a tension of 0.5.
    o->tension = float(p.open2 & 0xFFFF) * 0.001f;
    // The texture's rectangle: the element's device extent.
    if (p.points && p.pointCount > 0) {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (uint32_t i = 0; i < p.pointCount && i < kPolygonPointLimit; ++i) {
            gp::PointF q = PointToDevice(p.points[i], map);
            x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y), x1 = std::max(x1, q.X), y1 = std::max(y1, q.Y);
        }
        o->boundsX = x0, o->boundsY = y0, o->boundsWidth = x1 - x0, o->boundsHeight = y1 - y0;
    }
    int32_t status = 0;
    if (p.partCount == 0) {
        o->points = ThinPoints(p.points, p.pointCount, map, display);
        o->count = int32_t(o->points.size());
    } else {
        status = BuildPath(o, p, map, display);
        if (status == 0 && o->path && o->closedKind != 0) gp::GdipClosePathFigure(o->path);
        // The flag is set even if building failed, which is why Draw tests path for null before
        // using it.
        o->pathFlag = 1;
    }
    uint32_t style = p.area.lineStyle;
    o->outline = style != 253;
    if (style == 253) {
    } else if (style == 0) o->dashStyle = 0;
    else if (style >= 247 && style <= 250) o->dashStyle = int32_t(style - 246);
    else {
        // Dashes are worked out from the full point list, not the thinned one. If no pattern
        // matches the style, the dash lists stay empty while dashStyle is still 5.
        o->dashStyle = 5;
        const CFG_DashRecord* rec = EGF_SelectDashPattern(dashes, style);
        if (p.partCount == 0) {
            if (rec && p.points && p.pointCount < kPolygonPointLimit)
                o->dashes = DashPoints(p.points, p.pointCount, rec, map, display, o->closedKind != 0, p.dashScale);
        } else {
            RingDashes(o, p, rec, map, display);
        }
    }
    return status;
}

namespace {

// The caller owns the brush. Null means no fill and is not an error, so Draw goes straight on to
// the outline.
gp::GpBrush* FillBrush(const PolygonFactory& o) {
    switch (o.fillKind) {
    case 1:
    case 2: {
        gp::GpSolidFill* f = nullptr;
        Check(gp::GdipCreateSolidFill(o.fillColour, &f));
        return reinterpret_cast<gp::GpBrush*>(f);
    }
    case 3: {
        gp::GpSolidFill* f = nullptr;
        Check(gp::GdipCreateSolidFill((o.fillColour & 0xFFFFFFu) | 0x80000000u, &f));
        return reinterpret_cast<gp::GpBrush*>(f);
    }
    case 4: {
        gp::GpHatch* h = nullptr;
        Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(o.fillHatch), o.fillColour, o.hatchBackColour, &h));
        return reinterpret_cast<gp::GpBrush*>(h);
    }
    case 8: return TextureBrush(o);
    case 9: return LinearBrush(o, o.gradient, true);
    case 10: return PathBrush(o, o.gradient);
    default: return nullptr;
    }
}

} // namespace

int32_t PolygonFactory::Draw(gp::GpGraphics* g) {
    gp::GpPen* pen = nullptr;
    gp::GpBrush* fill = nullptr;
    gp::GpBrush* stroke = nullptr;
    gp::Status last = gp::Ok;
    try {
        Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
        Check(gp::GdipSetPageScale(g, 1.0f));
        Check(gp::GdipCreatePen1(penColour, penWidth, gp::UnitWorld, &pen));
        Check(gp::GdipSetPenMode(pen, static_cast<gp::PenAlignment>(alignment)));
        if (fillKind == 4 && !hatchLines.empty()) {
            // The engine's hatch lines under the polygon's own outline.
            gp::GpPath* clip = path;
            gp::GpPath* own = nullptr;
            // A polygon without parts has no stored path, so a temporary one is made from its
            // points just for the clip.
            if (!pathFlag) {
                Check(gp::GdipCreatePath(static_cast<gp::FillMode>(fillMode), &own));
                if (count >= 2) gp::GdipAddPathLine2(own, points.data(), count);
                clip = own;
            }
            gp::Status s = clip ? gp::GdipSetClipPath(g, clip, gp::CombineModeReplace) : gp::InvalidParameter;
            // The clip does not need the path once it is set, and deleting it before the status is
            // checked keeps it from leaking when Check throws.
            if (own) gp::GdipDeletePath(own);
            Check(s);
            Check(gp::GdipSetPenEndCap(pen, gp::LineCapFlat));
            for (const auto& l : hatchLines)
                Check(last = l.size() == 2 ? gp::GdipDrawLine(g, pen, l[0].X, l[0].Y, l[1].X, l[1].Y)
                                           : gp::GdipDrawLines(g, pen, l.data(), int(l.size())));
        } else if ((fill = FillBrush(*this))) {
            if (fillKind == 3) Check(gp::GdipSetCompositingMode(g, gp::CompositingModeSourceOver));
            if (curveKind == 2) Check(last = gp::GdipFillClosedCurve2(g, fill, points.data(), count, 0.5f,
                                                                      static_cast<gp::FillMode>(fillMode)));
            else if (pathFlag) {
                if (path) Check(last = gp::GdipFillPath(g, fill, path));
            } else {
                Check(last = gp::GdipFillPolygon(g, fill, points.data(), count, static_cast<gp::FillMode>(fillMode)));
            }
        }
        if (outline) {
            if (closedKind == 0) {
                Check(gp::GdipSetPenStartCap(pen, static_cast<gp::LineCap>(startCap)));
                Check(gp::GdipSetPenEndCap(pen, static_cast<gp::LineCap>(endCap)));
            }
            Check(gp::GdipSetPenLineJoin(pen, static_cast<gp::LineJoin>(join)));
            Check(gp::GdipSetPenMiterLimit(pen, miter));
            if (dashStyle != 5) Check(gp::GdipSetPenDashStyle(pen, static_cast<gp::DashStyle>(dashStyle)));
            if (curveKind == 1) {
                // One Bézier takes four points and each further one three more, so seven points
                // make two curves. Fewer than four draw nothing.
                if (count == 4)
                    Check(last = gp::GdipDrawBezier(g, pen, points[0].X, points[0].Y, points[1].X, points[1].Y,
                                                    points[2].X, points[2].Y, points[3].X, points[3].Y));
                else if (count > 4) Check(last = gp::GdipDrawBeziers(g, pen, points.data(), count));
            } else if (curveKind == 2) {
                Check(last = closedKind != 0 ? gp::GdipDrawClosedCurve2(g, pen, points.data(), count, tension)
                                             : gp::GdipDrawCurve2(g, pen, points.data(), count, tension));
            } else {
                bool draw = true, dashed = dashStyle == 5;
                const Gradient& own = sameGradient ? gradient : penGradient;
                switch (penKind) {
                case 1:
                case 3: break;
                // Kind 2 draws a plain solid line in the fill colour: clearing dashed steers it
                // past both dash branches below.
                case 2:
                    Check(gp::GdipSetPenColor(pen, fillColour));
                    if (dashed) Check(gp::GdipSetPenDashStyle(pen, gp::DashStyleSolid));
                    dashed = false;
                    break;
                case 4: {
                    gp::GpHatch* h = nullptr;
                    Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(penHatch), penColour, hatchBackColour, &h));
                    stroke = reinterpret_cast<gp::GpBrush*>(h);
                    break;
                }
                case 8: stroke = TextureBrush(*this); break;
                case 9: stroke = LinearBrush(*this, own, false); break;
                case 10: stroke = PathBrush(*this, own); break;
                default: draw = false;
                }
                if (stroke) Check(gp::GdipSetPenBrushFill(pen, stroke));
                if (draw && dashed && pathFlag) {
                    gp::LineCap kept = static_cast<gp::LineCap>(endCap);
                    Check(gp::GdipSetPenEndCap(pen, gp::LineCapFlat));
                    for (auto& l : ringDashes) {
                        auto dot = [&](size_t i) {
                            // A dash whose ends fall in the same pixel would have next to no
                            // length, so its start is moved up by the pen width to show as a dot:
                            // (10.2, 5.1) and (10.7, 5.6) both truncate to (10, 5).
                            if (std::trunc(l[i].X) == std::trunc(l[i + 1].X) && std::trunc(l[i].Y) == std::trunc(l[i + 1].Y))
                                l[i].Y -= penWidth;
                        };
                        dot(0);
                        Check(last = gp::GdipDrawLine(g, pen, l[0].X, l[0].Y, l[1].X, l[1].Y));
                        Check(gp::GdipSetPenStartCap(pen, gp::LineCapFlat));
                        size_t i = 2;
                        // Entries pair up as dashes. With six points, 0-1 is drawn above, this
                        // loop draws 2-3 and stops, and 4-5 is left for the step after it, which
                        // puts the end cap back first.
                        for (; i + 3 < l.size(); i += 2) {
                            dot(i);
                            Check(last = gp::GdipDrawLine(g, pen, l[i].X, l[i].Y, l[i + 1].X, l[i + 1].Y));
                        }
                        if (l.size() > 2 && i + 1 < l.size()) {
                            Check(gp::GdipSetPenEndCap(pen, kept));
                            dot(i);
                            Check(last = gp::GdipDrawLine(g, pen, l[i].X, l[i].Y, l[i + 1].X, l[i + 1].Y));
                        }
                    }
                } else if (draw && dashed) {
                    Check(last = DrawDashSegments(g, pen));
                } else if (draw) {
                    if (pathFlag) {
                        if (path) Check(last = gp::GdipDrawPath(g, pen, path));
                    } else if (closedKind != 0) {
                        Check(last = gp::GdipDrawPolygon(g, pen, points.data(), count));
                    } else {
                        Check(last = gp::GdipDrawLines(g, pen, points.data(), count));
                    }
                }
            }
        }
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    if (stroke) gp::GdipDeleteBrush(stroke);
    if (fill) gp::GdipDeleteBrush(fill);
    if (pen) gp::GdipDeletePen(pen);
    return last;
}

} // namespace nve
