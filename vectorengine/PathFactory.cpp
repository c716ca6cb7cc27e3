// Path elements: the members' figures filled and outlined with the attributes of the path
// style record the element names, the outline dashed member by member on a dash pattern.
#include "ObjectBuilder.h"

#include "vx/egf_shapes.h"

#include "os/bitmap.h"

#include <algorithm>
#include <cmath>

namespace nve {

// Resolves a path element and its style records into a GDI+ path with brush and pen settings, then
// paints it. Prepare has to run first: it leaves colours, width, gradients and texture in the
// PathFactory and has BuildPathGeometry fill the path and return its dash points. Draw works from
// that state, creating its brushes and pen for the one call and freeing them again. The path
// itself belongs to the PathFactory and is deleted with it.
PathFactory::~PathFactory() {
    if (path) gp::GdipDeletePath(path);
    path = nullptr;
}

// Returns 0, or 1 when the path style, a named fill style or the raster fill can't be found or
// read. Those exits come before the GDI+ path is created, but fields set up to that point keep
// their new values.
int32_t ObjectBuilder::Prepare(PathFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void*, const void* fills, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_PATH& p = e->u.path;
    const uint8_t* d;
    size_t n;
    PathStyleRecord ps;
    if (!QueryStyle(styles, kPathList, int32_t(p.styleNumber), &d, &n) || !ReadPathStyleRecord(d, n, &ps)) return 1;
    FillRecord r{};
    bool has = false;
    if (int32_t(p.rendererWord) > 0) {
        if (!QueryStyle(styles, kFillList, int32_t(p.rendererWord), &d, &n) || !ReadFillRecord(d, n, &r)) return 1;
        has = true;
    }
    int32_t firstNo = int32_t(p.open3), secondNo = int32_t(p.open4);
    GradientRecord first{}, second{};
    bool hasFirst = GradientOf(styles, firstNo, &first), hasSecond = GradientOf(styles, secondNo, &second);

    o->fillKind = int32_t(ps.fillWord & 0xF);
    // Weight and hairline; a filled path in the grey modes keeps its own weight.
    int32_t xwork = WeightToXWork(ps.weight, map);
    double device = MPL_SC_XWORKtoDISPF(xwork, map);
    if (!std::isfinite(device)) device = 1.0;
    // Hairline display and widths under one display unit both end at one unit. xwork drops to 1 as
    // well, so the minimum width below is compared with the thin line: 0.4 becomes 1.0.
    if ((display && display->more[kDspHairline]) || device < 1.0) xwork = 1, device = 1.0;
    if (display && !(o->fillKind != 0 && (display->more[EGF_DSP_MODE] & 8))) {
        int32_t minimum = MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(display->more[EGF_DSP_MIN_LINE_WIDTH], map));
        if (minimum > xwork) {
            xwork = minimum;
            device = std::max(device, MPL_SC_XWORKtoDISPF(minimum, map));
        }
    }
    uint32_t line = EGF_ResolveColour(ps.colour, pen);
    if (ps.colour == 0) line = 0;
    uint32_t fill = o->fillKind == 2 ? 0 : EGF_ResolveColour(ps.secondColour, pen);
    uint32_t back = has ? EGF_ResolveColour(r.hatchBack, pen) : 0;
    if (OBJ_Object* masks = display ? EGF_GetDisplayMaskTable(display) : nullptr) {
        int32_t work = int32_t(xwork / 4096), width = work;
        EGF_ApplyColourMask(masks, map, &line, &width);
        if (width != work && width > 0) device = width;
    }
    if (has) {
        o->penColour = ColourToArgbAlpha(line, r.penAlpha, display);
        o->fillColour = ColourToArgbAlpha(fill, r.fillAlpha, display);
        o->hatchBackColour = ColourToArgbAlpha(back, r.hatchBackAlpha, display);
        o->penKind = int32_t(r.penKind);
    } else {
        o->penColour = ColourToArgb(line, display);
        o->fillColour = ColourToArgb(fill, display);
        o->hatchBackColour = ColourToArgb(back, display);
        o->penKind = 1;
    }
    o->lightColour = ColourToArgb(0xFFFFFF, display);
    o->outline = ps.lineStyle != 253;
    // With line style 251 penKind chooses the outline's brush in Draw; with other styles the pen
    // keeps its plain colour.
    o->penKindFlag = ps.lineStyle == 251;
    if (o->fillKind == 4) {
        if (ps.hatch == 0) o->fillKind = 0;
        else o->fillHatch = HatchStyleFromCode(ps.hatch);
    }
    o->startCap = o->endCap = 0;
    if (has) {
        o->alignment = (r.alignment & 1) ? 1 : 0;
        if (o->penKind == 4) {
            // Hatch code 0 clears the flag, so Draw passes over its switch on penKind and strokes
            // in penColour.
            if (r.penHatch == 0) o->penKindFlag = 0;
            else o->penHatch = HatchStyleFromCode(r.penHatch);
        }
        o->sameGradient = firstNo == secondNo;
        // The fill word packs two values: bits 0 to 3 hold the fill kind, bits 4 to 11 the join
        // code. A word of 0x21 gives kind 1 and join code 2.
        o->join = LineJoinFromCode((ps.fillWord >> 4) & 0xFF);
        o->miter = std::isfinite(r.miter) ? r.miter : 10.0f;
        StrokeRecord sr{};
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
        if (hasFirst) BrushTransform(o, first);
        // One gradient set-up per path, the linear one first.
        int32_t kept = o->penKind;
        int32_t kind = (o->fillKind == 9 || kept == 9) ? 9 : (o->fillKind == 10 || kept == 10) ? 10 : 0;
        if (kind && hasFirst) {
            o->penKind = kind;
            PrepareGradient(o, sr, &first, p.points, p.pointCount, pen, map, display);
            // The path's gradient colours take the fill style's fill alpha.
            auto alpha = [&](gp::ARGB c) { return (c & 0xFFFFFFu) | gp::ARGB(r.fillAlpha) << 24; };
            // Keeps the red, green and blue bytes and replaces the top one: 0xFF102030 with fill
            // alpha 0x80 becomes 0x80102030.
            o->gradient.start = alpha(o->gradient.start);
            o->gradient.end = alpha(o->gradient.end);
            for (gp::ARGB& c : o->gradient.colours) c = alpha(c);
            if (kind == 10 && hasSecond && firstNo != secondNo) {
                // PrepareGradient writes to o->gradient, so the swaps lend it the pen's slot: the
                // first gradient is parked in penGradient, the second is built, and the swap back
                // leaves first for the fill and second for the outline.
                std::swap(o->gradient, o->penGradient);
                PrepareGradient(o, sr, &second, p.points, p.pointCount, pen, map, display);
                std::swap(o->gradient, o->penGradient);
            }
            o->penKind = kept;
        }
    } else {
        o->alignment = 0;
        o->join = 2;
        o->miter = 10;
    }
    o->penWidth = float(device);
    o->fillMode = FillModeFromFlag(uint8_t(ps.flags & 1));
    if (o->fillKind == 8 && fills) {
        o->textureKind = int32_t(ps.textureKind);
        auto* f = static_cast<const EGF_RasterFillStyle*>(fills);
        while (f && uint32_t(f->style) != ps.rasterFill) f = f->next;
        if (!f) return 1;
        gp::GpBitmap* bitmap = nullptr;
        // A bitmap that can't be made doesn't fail the element; with texture null, Fill gives no
        // brush and the interior stays unpainted.
        if (f->object && gp::GdipCreateBitmapFromHBITMAP(os::bitmap::HBITMAP(f->object), 0, &bitmap) == gp::Ok)
            o->texture = reinterpret_cast<gp::GpImage*>(bitmap);
    }
    // 0 stays solid, 247 to 250 become the GDI+ dash styles 1 to 4 (249 gives 3), and other codes
    // become 5, which Draw strokes from the dash list. 253 sets nothing, as it has no outline.
    if (ps.lineStyle == 0) o->dashStyle = 0;
    else if (ps.lineStyle >= 247 && ps.lineStyle <= 250) o->dashStyle = int32_t(ps.lineStyle - 246);
    else if (ps.lineStyle != 253) o->dashStyle = 5;
    if (gp::GdipCreatePath(static_cast<gp::FillMode>(o->fillMode), &o->path) != gp::Ok) o->path = nullptr;
    if (o->path) o->dashes = BuildPathGeometry(o->path, e, o->fillMode, map, display, dashes, &ps);
    return 0;
}

namespace {

// The caller must delete the brush. Null means the interior is left unpainted, as for kinds 0 and
// 2 or kind 8 without a texture; a failing GDI+ call leaves through Check instead.
gp::GpBrush* Fill(const PathFactory& o) {
    switch (o.fillKind) {
    case 1:
    case 3: {
        gp::GpSolidFill* f = nullptr;
        Check(gp::GdipCreateSolidFill(o.fillColour, &f));
        return reinterpret_cast<gp::GpBrush*>(f);
    }
    case 4: {
        gp::GpHatch* h = nullptr;
        Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(o.fillHatch), o.fillColour, o.hatchBackColour, &h));
        return reinterpret_cast<gp::GpBrush*>(h);
    }
    case 8: return o.texture ? TextureBrush(o) : nullptr;
    case 9: return LinearBrush(o, o.gradient, true);
    case 10: return PathBrush(o, o.gradient);
    default: return nullptr;
    }
}

} // namespace

// Paints the interior first so that the outline lies on top. Returns 2 without a path, otherwise
// the status of the last painting call or of the call that failed.
int32_t PathFactory::Draw(gp::GpGraphics* g) {
    if (!path) return 2;
    gp::GpPen* pen = nullptr;
    gp::GpBrush* fill = nullptr;
    gp::GpBrush* stroke = nullptr;
    gp::Status last = gp::Ok;
    try {
        // The path is already in display units, so a page scale left on the graphics would be
        // applied on top of the mapping.
        Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
        Check(gp::GdipSetPageScale(g, 1.0f));
        Check(gp::GdipSetPathFillMode(path, static_cast<gp::FillMode>(fillMode)));
        if ((fill = Fill(*this))) Check(last = gp::GdipFillPath(g, fill, path));
        if (outline) {
            Check(gp::GdipCreatePen1(penColour, penWidth, gp::UnitWorld, &pen));
            Check(gp::GdipSetPenMode(pen, static_cast<gp::PenAlignment>(alignment)));
            Check(gp::GdipSetPenStartCap(pen, static_cast<gp::LineCap>(startCap)));
            Check(gp::GdipSetPenEndCap(pen, static_cast<gp::LineCap>(endCap)));
            Check(gp::GdipSetPenLineJoin(pen, static_cast<gp::LineJoin>(join)));
            Check(gp::GdipSetPenMiterLimit(pen, miter));
            // Style 5 is kept off the pen: its dashes are already cut into separate pieces, and a
            // dashed pen would break them up again.
            if (dashStyle != 5) Check(gp::GdipSetPenDashStyle(pen, static_cast<gp::DashStyle>(dashStyle)));
            bool draw = true, whole = false;
            if (penKindFlag) {
                const Gradient& own = sameGradient ? gradient : penGradient;
                switch (penKind) {
                case 1: break;
                case 2:
                    Check(gp::GdipSetPenColor(pen, 0xFFFFFFFFu));
                    // Kind 2 strokes the full outline solid, whatever dashStyle says, and leaves
                    // the dash list unused.
                    whole = true;
                    break;
                case 3: Check(gp::GdipSetPenColor(pen, penColour)); break;
                case 4: {
                    gp::GpHatch* h = nullptr;
                    Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(penHatch), penColour, hatchBackColour, &h));
                    stroke = reinterpret_cast<gp::GpBrush*>(h);
                    break;
                }
                case 8:
                    stroke = texture ? TextureBrush(*this) : nullptr;
                    draw = stroke != nullptr;
                    break;
                case 9: stroke = LinearBrush(*this, own, false); break;
                case 10: stroke = PathBrush(*this, own); break;
                default: draw = false;
                }
                if (stroke) Check(gp::GdipSetPenBrushFill(pen, stroke));
            }
            if (draw) {
                if (whole) {
                    Check(gp::GdipSetPenDashStyle(pen, gp::DashStyleSolid));
                    Check(last = gp::GdipDrawPath(g, pen, path));
                } else if (dashStyle == 5) {
                    Check(last = DrawDashSegments(g, pen));
                } else {
                    Check(last = gp::GdipDrawPath(g, pen, path));
                }
            }
        }
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    // Reached after success and failure alike; handles that are still null were not created.
    if (stroke) gp::GdipDeleteBrush(stroke);
    if (fill) gp::GdipDeleteBrush(fill);
    if (pen) gp::GdipDeletePen(pen);
    return last;
}

} // namespace nve
