// Arc elements with no closure bits: the wedge closed through the centre, filled and
// outlined inside a saved graphics state.
#include "ObjectBuilder.h"

#include <cmath>

namespace nve {

// A result of 1 comes before any field of o is written. A result of 0 means the factory is ready,
// also for line style 253, which returns early because neither dash style nor dash points are
// needed without an outline.
int32_t ObjectBuilder::Prepare(PieFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void*, const void*, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_ARC& a = e->u.arc;
    // Every kind, alpha and cap of a pie comes from its record: without one nothing is drawn.
    LineStyleRecord r{};
    const uint8_t* d;
    size_t n;
    if (int32_t(a.rendererWord) <= 0 || !QueryStyle(styles, kLineStyleList, int32_t(a.rendererWord), &d, &n) ||
        !ReadLineStyleRecord(d, n, &r))
        return 1;
    // A gradient is optional, unlike the line record: if none is found, the transform, blend and
    // angle steps are skipped and preparation goes on.
    GradientRecord g{};
    bool hasGradient = GradientOf(styles, int32_t(a.open2), &g);
    PenSetup s = PrepareWeightAndColour(a.line, pen, map, display);
    o->penWidth = s.width;
    o->penKind = int32_t(r.penKind);
    o->fillKind = int32_t(r.fillKind);
    o->alignment = (r.alignment & 1) ? 1 : 0;
    StrokeRecord sr = AsStroke(r);
    o->gradient.wrap = int32_t(r.wrap);
    o->gradient.angleFlag = sr.angleFlag != 0;
    if (hasGradient) {
        BrushTransform(o, g);
        if (o->penKind == 9)
            for (int i = 0; i < g.blendCount; ++i) {
                // Blend values are stored in thousandths, so 250 becomes 0.25. Factors and
                // positions are pushed in pairs because PieLinear passes the length of the first
                // list for both.
                o->gradient.blendFactors.push_back(g.blendFactors[i] / 1000.0f);
                o->gradient.blendPositions.push_back(g.blendPositions[i] / 1000.0f);
            }
        if (r.angle != 0) {
            int32_t code = MPL_GetRotation(map);
            o->gradient.angleDegrees = float(MPL_XANG_WORKtoDISP(r.angle, &code) * 1e-6);
        }
    }
    // Pen and fill both start from the line's resolved colour and differ only in alpha.
    o->penColour = ColourToArgbAlpha(s.colour, r.penAlpha, display);
    o->fillColour = ColourToArgbAlpha(s.colour, r.fillAlpha, display);
    o->hatchBackColour = ColourToArgb(0, display);
    o->lightColour = ColourToArgb(0xFFFFFF, display);
    if (o->fillKind == 4) {
        // Kind 4 without a hatch code falls back to kind 0, for which Draw makes no fill brush.
        if (r.fillHatch == 0) o->fillKind = 0;
        else o->fillHatch = HatchStyleFromCode(r.fillHatch);
    }
    if (o->penKind == 4) o->penHatch = HatchStyleFromCode(r.penHatch);
    o->outline = a.line.lineStyle != 253;
    o->penKindFlag = a.line.lineStyle == 251;
    // The start cap sits in bits 3 to 10 of the flags: flags of 0x10 give code 2. An end cap code
    // of 3 in the record means the same cap as at the start.
    uint32_t cap = (a.line.lineFlags >> 3) & 0xFF;
    o->startCap = LineCapFromCode(cap);
    o->endCap = LineCapFromCode(r.endCap == 3 ? cap : r.endCap);
    bool full = false;   // a pie has no full-circle rule
    ArcAngles(a, map, &o->startAngle, &o->sweepAngle, &full);
    float cx, cy, rx, ry;
    ArcRect(a, map, &cx, &cy, &rx, &ry);
    // Rectangle from centre and radii, one pixel wider and higher than the diameter: cx 100 and rx
    // 40 give a left edge of 60 and a width of 81.
    o->rectX = cx - rx;
    o->rectY = cy - ry;
    o->rectWidth = 2 * rx + 1;
    o->rectHeight = 2 * ry + 1;
    uint32_t style = a.line.lineStyle;
    if (style == 253) return 0;
    if (style == 0) o->dashStyle = 0;
    else if (style >= 247 && style <= 250) o->dashStyle = int32_t(style - 246);
    else {
        // Any other style, 251 included, is drawn as ready-made dash segments. Styles 247 to 250
        // became GDI+ dash styles 1 to 4 above, so 248 gives 2.
        o->dashStyle = 5;
        o->dashes = ArcDashPoints(e, dashes, map, display);
    }
    return 0;
}

namespace {

// A pie's texture brush: 1 tile, 2 stretched over the rectangle, 3-5 flips.
gp::GpBrush* PieTexture(const PieFactory& o) {
    if (!o.texture) Check(gp::InvalidParameter);   // the pie's preparation sets no image
    return nullptr;
}

// The brush belongs to the caller. Draw asks for the element's transform when filling and leaves
// it out for the pen.
gp::GpBrush* PieLinear(const PieFactory& o, bool transform) {
    const Gradient& d = o.gradient;
    gp::GpLineGradient* l = nullptr;
    Check(gp::GdipCreateLineBrush(&d.from, &d.to, d.start, d.end, gp::WrapModeTile, &l));
    auto* b = reinterpret_cast<gp::GpBrush*>(l);
    try {
        Check(gp::GdipSetLineWrapMode(l, static_cast<gp::WrapMode>(d.wrap >= 0 && d.wrap <= 4 ? d.wrap : 0)));
        if (!d.blendFactors.empty())
            Check(gp::GdipSetLineBlend(l, d.blendFactors.data(), d.blendPositions.data(), int(d.blendFactors.size())));
        if (transform && o.brushTransform)
            Check(gp::GdipMultiplyLineTransform(l, o.brushTransform, gp::MatrixOrderPrepend));
    } catch (...) {
        // Draw has not received the pointer yet and could not delete it, so the brush is released
        // here before the error travels on.
        gp::GdipDeleteBrush(b);
        throw;
    }
    return b;
}

} // namespace

int32_t PieFactory::Draw(gp::GpGraphics* g) {
    // Once this succeeds, the drawing runs inside a graphics container, so page unit and scale
    // changes end with it; every later exit has to close it again.
    uint32_t state = 0;
    gp::Status last = gp::GdipBeginContainer2(g, &state);
    if (last != gp::Ok) return last;
    if ((last = gp::GdipSetPageUnit(g, gp::UnitPixel)) != gp::Ok || (last = gp::GdipSetPageScale(g, 1.0f)) != gp::Ok) {
        gp::GdipEndContainer(g, state);
        return last;
    }
    gp::GpPen* pen = nullptr;
    gp::GpBrush* fill = nullptr;
    gp::GpBrush* brush = nullptr;
    // Without an outline nothing is drawn, the fill included, since both live in this block.
    if (outline) try {
            Check(gp::GdipCreatePen1(penColour, penWidth, gp::UnitWorld, &pen));
            Check(gp::GdipSetPenMode(pen, static_cast<gp::PenAlignment>(alignment)));
            Check(gp::GdipSetPenStartCap(pen, static_cast<gp::LineCap>(startCap)));
            Check(gp::GdipSetPenEndCap(pen, static_cast<gp::LineCap>(endCap)));
            if (dashStyle != 5) Check(gp::GdipSetPenDashStyle(pen, static_cast<gp::DashStyle>(dashStyle)));
            switch (fillKind) {
            case 1:
            case 3: {
                gp::GpSolidFill* f = nullptr;
                // Kind 3 keeps the red, green and blue bits and forces the alpha to half:
                // 0xFF204060 becomes 0x80204060.
                gp::ARGB c = fillKind == 1 ? fillColour : (fillColour & 0xFFFFFFu) | 0x80000000u;
                Check(gp::GdipCreateSolidFill(c, &f));
                fill = reinterpret_cast<gp::GpBrush*>(f);
                break;
            }
            case 4: {
                gp::GpHatch* h = nullptr;
                Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(fillHatch), fillColour, hatchBackColour, &h));
                fill = reinterpret_cast<gp::GpBrush*>(h);
                break;
            }
            case 8: fill = PieTexture(*this); break;
            case 9: fill = PieLinear(*this, true); break;
            default: break;   // 2, 10 and others: no fill, the area never grown
            }
            if (fill) Check(last = gp::GdipFillPie(g, fill, rectX, rectY, rectWidth, rectHeight, startAngle, sweepAngle));
            bool draw = true;
            // Without the flag the pen keeps its plain colour whatever penKind says. With it, an
            // unknown kind suppresses the outline, while the fill stays drawn.
            if (penKindFlag) switch (penKind) {
                case 1:
                case 3: break;
                case 4: {
                    gp::GpHatch* h = nullptr;
                    Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(penHatch), penColour, hatchBackColour, &h));
                    brush = reinterpret_cast<gp::GpBrush*>(h);
                    break;
                }
                case 8: brush = PieTexture(*this); break;
                case 9: brush = PieLinear(*this, false); break;
                case 10: Check(gp::InvalidParameter); break;   // no surround or shape prepared
                default: draw = false;
                }
            if (brush) Check(gp::GdipSetPenBrushFill(pen, brush));
            if (draw)
                Check(last = dashStyle == 5 ? DrawDashSegments(g, pen)
                                            : gp::GdipDrawPie(g, pen, rectX, rectY, rectWidth, rectHeight, startAngle,
                                                              sweepAngle));
        } catch (const GpFailure& f) {
            ReportStatus(f.status);
            last = f.status;
        }
    // Reached after success and failure alike; the pointers start as null, so only what was
    // created is deleted.
    if (brush) gp::GdipDeleteBrush(brush);
    if (fill) gp::GdipDeleteBrush(fill);
    if (pen) gp::GdipDeletePen(pen);
    gp::GdipEndContainer(g, state);
    return last;
}

} // namespace nve
