// Ellipse elements: whole or partial, possibly rotated about their centre; filled by the
// fill type and the fill style record, outlined by the pen kind or a custom dash list.
#include "ObjectBuilder.h"

#include "vx/msg.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace nve {
namespace {

// Prepares and draws ellipse elements through GDI+. Prepare resolves colours, gradients, angles,
// dashes and the display rectangle into the EllipseFactory, and Draw then turns the world about
// the centre, fills, and strokes on top. Fill and pen can have separate gradient data, unless both
// name the same gradient number, in which case the pen uses the fill's. LinearBrush, PathBrush and
// TextureBrush build a brush that the caller must delete, and throw on failure after releasing
// what they had made.
constexpr int32_t kWholeTurn = 360000000;

// Two fields are unpacked from presetAndShape: a value of 5 gives preset 1 and elliptical 1. Gamma
// isn't taken from this record and stays 0.
StrokeRecord AsStroke(const FillRecord& r) {
    StrokeRecord s{};
    s.wrap = r.wrap;
    s.styleWord = r.styleWord;
    s.preset = r.presetAndShape & 3;
    s.elliptical = (r.presetAndShape >> 2) & 3;
    s.noCentre = r.noCentre & 3;
    s.angleFlag = r.angleFlag;
    s.angle = r.angle;
    s.focusX = r.focusX;
    s.focusY = r.focusY;
    return s;
}

// The gradient steps for `kind` into `into` (the fill's or the pen's data).
void GradientInto(ShapeObject* o, Gradient* into, int32_t kind, const StrokeRecord& s, const GradientRecord& g,
                  const EEL_ELLIPSE& el, const EEL_CADLAYER* pen, const MPL_Map* map, const SEL_DSP* display) {
    int32_t keptKind = o->penKind;
    // PrepareGradient works on the object, so the target data is swapped into o->gradient for the
    // call and swapped out afterwards. For the fill, into is o->gradient itself and the swaps
    // change nothing. penKind is lent in the same way and must be put back, because Draw chooses
    // the outline by it.
    std::swap(o->gradient, *into);
    o->penKind = kind;
    PrepareGradient(o, s, &g, el.extraPoints, el.extraPointCount, pen, map, display);
    o->penKind = keptKind;
    std::swap(o->gradient, *into);
}

void TakeAlpha(Gradient* d, uint8_t alpha) {
    // Replaces the top byte and keeps red, green and blue: 0xFF102030 with alpha 0x80 becomes
    // 0x80102030.
    auto set = [alpha](gp::ARGB& c) { c = (c & 0xFFFFFFu) | gp::ARGB(alpha) << 24; };
    set(d->start);
    set(d->end);
    for (gp::ARGB& c : d->colours) set(c);
    for (gp::ARGB& c : d->surround) set(c);
}

// The colour a mask table gives (the width it gives is the line's alone).
uint32_t Masked(uint32_t colour, const MPL_Map* map, const SEL_DSP* display) {
    // Without a display or a mask table the colour comes back unchanged.
    if (OBJ_Object* masks = display ? EGF_GetDisplayMaskTable(display) : nullptr) {
        int32_t width = 0;
        EGF_ApplyColourMask(masks, map, &colour, &width);
    }
    return colour;
}

} // namespace

// The count grows with the square root of the larger radius and is even, between 40 and 250.
// Radius 400 gives 62.8, so 62; radius 100 gives 31, rounded up to 32 and then raised to 40. Zero,
// negative and NaN radii get 40.
int32_t EllipseSegments(double larger) {
    if (!(larger > 0)) return 40;
    double v = M_PI * std::sqrt(larger);
    // Capped before the cast, since a double too large for int32_t has no defined conversion.
    int32_t n = v >= 1000 ? 1000 : int32_t(v);
    if (n & 1) ++n;
    return std::clamp(n, 40, 250);
}

// An unturned whole ellipse is sampled here directly; portions and turned ellipses go through a
// polygon of the element. The result is empty when there is no pattern, no memory or no polygon,
// and the points already include any rotation, which Draw has to allow for.
std::vector<gp::PointF> EllipseDashPoints(const EEL_OBJECT* e, CFG_DashRecord* table, const MPL_Map* map,
                                          const SEL_DSP* display) {
    const EEL_ELLIPSE& el = e->u.ellipse;
    const CFG_DashRecord* record = EGF_SelectDashPattern(table, el.area.lineStyle);
    if (!record) return {};
    // Start 0 with end 0 also counts as a whole ellipse, not as an empty portion. Prepare uses the
    // same test for partial, and the two must agree.
    bool whole = el.startAngle == 0 && (el.endAngle == 0 || el.endAngle == kWholeTurn);
    if (whole && el.rotation == 0) {
        double rx = std::fabs(double(el.corner.x) - el.centre.x), ry = std::fabs(double(el.corner.y) - el.centre.y);
        int32_t n = EllipseSegments(std::max(rx, ry));
        EEL_POINT* pts = new (std::nothrow) EEL_POINT[size_t(n) + 2];
        if (!pts) {
            MSG_LogMsg_Named(-1, 33982, 0, 0, "vectorengine/EllipseFactory", __LINE__);
            return {};
        }
        // Runs to n inclusive, so the last point repeats the first and closes the curve: 62
        // segments take 63 points.
        for (int32_t i = 0; i <= n; ++i) {
            // Here t is the ellipse parameter, not the polar angle that ArcOutline uses, so the
            // points are not evenly spaced in direction.
            double t = 2 * M_PI * i / n;
            pts[i] = {int32_t(el.centre.x + std::trunc(rx * std::cos(t))),
                      int32_t(el.centre.y - std::trunc(ry * std::sin(t)))};
        }
        std::vector<gp::PointF> out = DashPoints(pts, uint32_t(n) + 1, record, map, display, 0, el.dashScale);
        delete[] pts;
        return out;
    }
    // Portions and turned ellipses: the engine's own polygon of the element.
    EEL_OBJECT* poly = EEL_XlatEllipseToPolygon(const_cast<EEL_OBJECT*>(e));
    if (!poly) return {};
    const EEL_POLYGON& p = poly->u.polygon;
    std::vector<gp::PointF> out;
    if (p.points && p.pointCount > 0)
        out = DashPoints(p.points, p.pointCount, record, map, display, whole ? 1 : 0, el.dashScale);
    // The polygon belongs to this function and is freed after DashPoints has read its points.
    EEL_FreeObject(poly);
    return out;
}

// Returns 1, with the object untouched, when a requested fill record can't be found or read. Later
// steps rely on earlier ones: the fill and pen kinds must be settled before the gradients are
// chosen, and partial before the angles and dashes.
int32_t ObjectBuilder::Prepare(EllipseFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void*, const void*, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_ELLIPSE& el = e->u.ellipse;
    FillRecord r{};
    bool has = false;
    if (int32_t(el.rendererWord) > 0) {
        const uint8_t* d;
        size_t n;
        if (!QueryStyle(styles, kFillList, int32_t(el.rendererWord), &d, &n) || !ReadFillRecord(d, n, &r)) return 1;
        has = true;
    }
    int32_t fillNo = int32_t(el.open1), penNo = int32_t(el.open2);
    GradientRecord fillG{}, penG{};
    bool hasFillG = GradientOf(styles, fillNo, &fillG), hasPenG = GradientOf(styles, penNo, &penG);
    uint32_t fill = EGF_ResolveColour(el.area.fillColour, pen);
    uint32_t back = has ? EGF_ResolveColour(r.hatchBack, pen) : (pen && pen->colour != 0x8000000 ? pen->colour : 0);
    // The area's width and line colour are wrapped as line parameters so that ellipses share the
    // pen set-up used for arcs.
    EEL_LineParms line{};
    line.width = el.area.width;
    line.colour = el.area.lineColour;
    PenSetup s = PrepareWeightAndColour(line, pen, map, display);
    o->penWidth = s.width;
    uint32_t lineColour = s.colour;
    fill = Masked(fill, map, display);
    back = Masked(back, map, display);
    o->partial = !(el.startAngle == 0 && (el.endAngle == 0 || el.endAngle == kWholeTurn));
    if (has) {
        o->penColour = ColourToArgbAlpha(lineColour, r.penAlpha, display);
        o->fillColour = ColourToArgbAlpha(fill, r.fillAlpha, display);
        o->hatchBackColour = ColourToArgbAlpha(back, r.hatchBackAlpha, display);
        o->penKind = int32_t(r.penKind);
    } else {
        o->penColour = ColourToArgb(lineColour, display);
        o->fillColour = ColourToArgb(fill, display);
        // Alpha 0: without a record the gaps of a hatch let the background show through.
        o->hatchBackColour = 0x00FFFFFFu;
        o->penKind = 1;
    }
    o->lightColour = ColourToArgb(0xFFFFFF, display);
    o->fillKind = int32_t(el.area.areaFlags & 0xF);
    o->outline = el.area.lineStyle != 253;
    if (o->fillKind == 4) {
        // A hatch fill with no hatch style becomes kind 0, for which Draw makes no brush.
        if (el.hatchStyle == 0) o->fillKind = 0;
        else o->fillHatch = HatchStyleFromCode(el.hatchStyle);
    } else if (o->fillKind == 2) {
        // Kind 2 fills with colour 0, whatever fill colour and alpha were set above.
        o->fillColour = ColourToArgb(0, display);
    } else if (o->fillKind == 3) {
        // Overrides the record's pen kind. Equal fill and line colours give kind 0: Draw then
        // strokes nothing and widens the fill by the pen width instead.
        o->penKind = el.area.fillColour != el.area.lineColour ? 3 : 0;
    }
    StrokeRecord sr{};
    if (has) {
        sr = AsStroke(r);
        o->alignment = (r.alignment & 1) ? 1 : 0;
        o->gradient.wrap = o->penGradient.wrap = int32_t(r.wrap);
        o->gradient.angleFlag = o->penGradient.angleFlag = r.angleFlag != 0;
        // Also true when both numbers are 0. Draw then takes the fill's gradient for the pen, so
        // penGradient is not prepared below.
        o->sameGradient = penNo == fillNo;
        if (hasFillG) BrushTransform(o, fillG);
    } else {
        o->sameGradient = penNo == fillNo;
    }
    // Either user of a linear gradient triggers the set-up, because a linear pen may share the
    // fill's data even when the fill is of another kind.
    bool linear = o->fillKind == 9 || (has && o->penKind == 9);
    if (linear && hasFillG) GradientInto(o, &o->gradient, 9, sr, fillG, el, pen, map, display);
    if (linear && hasPenG && !o->sameGradient) GradientInto(o, &o->penGradient, 9, sr, penG, el, pen, map, display);
    bool path = o->fillKind == 10 || (has && o->penKind == 10);
    if (path && hasFillG) {
        GradientInto(o, &o->gradient, 10, sr, fillG, el, pen, map, display);
        // The path gradient's colours take the record's fill alpha, or become opaque without a
        // record.
        TakeAlpha(&o->gradient, has ? r.fillAlpha : 255);
    }
    if (path && hasPenG && !o->sameGradient) {
        GradientInto(o, &o->penGradient, 10, sr, penG, el, pen, map, display);
        TakeAlpha(&o->penGradient, has ? r.fillAlpha : 255);
    }
    if (has) {
        o->gradient.styleWord = int32_t(r.styleWord);
        if (r.angle != 0) {
            int32_t code = MPL_GetRotation(map);
            // Goes through the map's rotation and then from millionths to degrees: a converted
            // 45000000 becomes 45.
            o->gradient.angleDegrees = float(MPL_XANG_WORKtoDISP(r.angle, &code) * 1e-6);
        }
        if (o->penKind == 4) o->penHatch = HatchStyleFromCode(r.penHatch);
    }
    // Negated because GDI+ turns clockwise for positive angles: a rotation of 30000000 gives -30.
    float turn = float(-(el.rotation * 1e-6));
    uint32_t style = el.area.lineStyle;
    if (!o->partial) {
        o->angle = turn;
        // Style 253 has no outline, so no dash work is done. Styles 247 to 250 map to the GDI+
        // dash styles 1 to 4, and the remaining non-zero styles get their own dash points.
        if (style == 253) {
        } else if (style == 0) o->dashStyle = 0;
        else if (style >= 247 && style <= 250) o->dashStyle = int32_t(style - 246);
        else {
            o->dashStyle = 5;
            o->dashes = EllipseDashPoints(e, dashes, map, display);
        }
    } else if (el.rotation == 0) {
        int32_t code = MPL_GetRotation(map);
        int32_t a = MPL_XANG_WORKtoDISP(el.startAngle, &code), b = MPL_XANG_WORKtoDISP(el.endAngle, &code);
        if (MPL_GetMirror(map)) std::swap(a, b);
        MPL_NormalizeStartEndXAngles(&a, &b);
        // GDI+ angles run clockwise, hence the subtraction and the negative sweep: normalised
        // angles of 30 and 90 degrees give start 330 and sweep -60.
        o->startAngle = float(360.0 - a * 1e-6);
        o->sweepAngle = float(-(std::llabs(int64_t(b) - int64_t(a)) * 1e-6));
    } else {
        // A turned portion is outlined through its dash list alone.
        o->dashStyle = 5;
        if (style != 253) o->dashes = EllipseDashPoints(e, dashes, map, display);
    }
    MPL_Point c{el.centre.x, el.centre.y}, k{el.corner.x, el.corner.y};
    MPL_FPoint fc{}, fk{};
    MPL_PT_XWORKtoDISPF(&c, &fc, map);
    MPL_PT_XWORKtoDISPF(&k, &fk, map);
    // The corner's distance from the centre on each axis gives the radii. Absolute values keep the
    // rectangle's size positive when the map flips an axis.
    float rx = float(std::fabs(fc.x - fk.x)), ry = float(std::fabs(fc.y - fk.y));
    o->rectX = float(fc.x) - rx;
    o->rectY = float(fc.y) - ry;
    o->rectWidth = 2 * rx;
    o->rectHeight = 2 * ry;
    // Draw turns the world about this point, so it must be in the same display units as the
    // rectangle.
    o->centreX = float(fc.x);
    o->centreY = float(fc.y);
    return 0;
}

// Two points define the gradient, or with angleFlag the rectangle they span and an angle. The
// matrix of the object is applied only if transform is set.
gp::GpBrush* LinearBrush(const ShapeObject& o, const Gradient& d, bool transform) {
    gp::GpLineGradient* l = nullptr;
    if (d.angleFlag) {
        // The rectangle of the two points, at the gradient's angle.
        gp::RectF r{d.from.X, d.from.Y, std::fabs(d.to.X - d.from.X), std::fabs(d.to.Y - d.from.Y)};
        Check(gp::GdipCreateLineBrushFromRectWithAngle(&r, d.start, d.end, d.angleDegrees, 1, gp::WrapModeTile, &l));
    } else {
        Check(gp::GdipCreateLineBrush(&d.from, &d.to, d.start, d.end, gp::WrapModeTile, &l));
    }
    auto* b = reinterpret_cast<gp::GpBrush*>(l);
    try {
        Check(gp::GdipSetLineGammaCorrection(l, d.gamma));
        // A wrap value outside 0 to 4 falls back to 0, plain tiling.
        Check(gp::GdipSetLineWrapMode(l, static_cast<gp::WrapMode>(d.wrap >= 0 && d.wrap <= 4 ? d.wrap : 0)));
        // With two colours or fewer, the start and end given at creation are enough.
        if (d.colours.size() > 2)
            Check(gp::GdipSetLinePresetBlend(l, d.colours.data(), d.positions.data(), int(d.colours.size())));
        if (!d.blendFactors.empty())
            Check(gp::GdipSetLineBlend(l, d.blendFactors.data(), d.blendPositions.data(), int(d.blendFactors.size())));
        if (transform && o.brushTransform)
            Check(gp::GdipMultiplyLineTransform(l, o.brushTransform, gp::MatrixOrderPrepend));
    } catch (...) {
        // The caller never receives the handle when a step throws, so it has to be deleted here.
        gp::GdipDeleteBrush(b);
        throw;
    }
    return b;
}

// The boundary is either an ellipse or the polygon in d.shape. With elliptical set, shape[0] is
// the centre and shape[1] holds the radii: (50, 40) and (20, 10) give a rectangle at (30, 30), 40
// wide and 20 high.
gp::GpBrush* PathBrush(const ShapeObject& o, const Gradient& d) {
    gp::GpPathGradient* p = nullptr;
    if (d.elliptical && d.shape.size() >= 2) {
        gp::GpPath* path = nullptr;
        Check(gp::GdipCreatePath(gp::FillModeAlternate, &path));
        const gp::PointF &c = d.shape[0], &r = d.shape[1];
        gp::Status s = gp::GdipAddPathEllipse(path, c.X - r.X, c.Y - r.Y, 2 * r.X, 2 * r.Y);
        if (s == gp::Ok) s = gp::GdipCreatePathGradientFromPath(path, &p);
        // The path is deleted before the status is checked, as Check may throw.
        gp::GdipDeletePath(path);
        Check(s);
    } else {
        Check(gp::GdipCreatePathGradient(d.shape.data(), int(d.shape.size()), gp::WrapModeClamp, &p));
    }
    auto* b = reinterpret_cast<gp::GpBrush*>(p);
    try {
        Check(gp::GdipSetPathGradientGammaCorrection(p, d.gamma));
        Check(gp::GdipSetPathGradientWrapMode(p, static_cast<gp::WrapMode>(d.wrap >= 0 && d.wrap <= 4 ? d.wrap : 0)));
        if (!d.noCentre) Check(gp::GdipSetPathGradientCenterPoint(p, &d.from));
        if (d.preset) {
            // Preset colours can't be set from an empty list, so that case is refused before
            // data() is passed on.
            if (d.surround.empty()) Check(gp::InvalidParameter);
            Check(gp::GdipSetPathGradientPresetBlend(p, d.surround.data(), d.surroundPositions.data(),
                                                     int(d.surround.size())));
        } else {
            Check(gp::GdipSetPathGradientCenterColor(p, d.start));
            // GDI+ takes the count through a pointer and may write back the number it used, hence
            // a local variable.
            int n = int(d.surround.size());
            Check(gp::GdipSetPathGradientSurroundColorsWithCount(p, d.surround.data(), &n));
            Check(gp::GdipSetPathGradientFocusScales(p, d.focusX, d.focusY));
        }
        if (o.brushTransform) Check(gp::GdipMultiplyPathGradientTransform(p, o.brushTransform, gp::MatrixOrderPrepend));
    } catch (...) {
        gp::GdipDeleteBrush(b);
        throw;
    }
    return b;
}

gp::GpBrush* TextureBrush(const ShapeObject& o) {
    gp::GpTexture* t = nullptr;
    Check(gp::GdipCreateTexture(o.texture, gp::WrapModeTile, &t));   // no image: refused
    auto* b = reinterpret_cast<gp::GpBrush*>(t);
    try {
        switch (o.textureKind) {
        case 2: {
            uint32_t w = 0, h = 0;
            Check(gp::GdipGetImageWidth(o.texture, &w));
            Check(gp::GdipGetImageHeight(o.texture, &h));
            // Stretches one tile over the whole-pixel bounds: a 64 by 32 image in bounds of 128.7
            // by 96 is scaled by 2 and 3. Empty images and bounds under one pixel are left
            // unscaled, which also avoids a division by zero.
            if (w && h && std::trunc(o.boundsWidth) > 0 && std::trunc(o.boundsHeight) > 0)
                Check(gp::GdipScaleTextureTransform(t, std::trunc(o.boundsWidth) / float(w),
                                                    std::trunc(o.boundsHeight) / float(h), gp::MatrixOrderAppend));
            break;
        }
        case 4: Check(gp::GdipSetTextureWrapMode(t, gp::WrapModeTileFlipX)); break;
        case 5: Check(gp::GdipSetTextureWrapMode(t, gp::WrapModeTileFlipY)); break;
        case 6: Check(gp::GdipSetTextureWrapMode(t, gp::WrapModeTileFlipXY)); break;
        default: break;   // 1 and the others: tiled
        }
        // Prepended, so the record's matrix acts before the scaling, while the offset below is
        // appended and acts last. That way the offset to the bounds' corner is not itself scaled.
        if (o.brushTransform) Check(gp::GdipMultiplyTextureTransform(t, o.brushTransform, gp::MatrixOrderPrepend));
        Check(gp::GdipTranslateTextureTransform(t, o.boundsX, o.boundsY, gp::MatrixOrderAppend));
    } catch (...) {
        gp::GdipDeleteBrush(b);
        throw;
    }
    return b;
}

namespace {

gp::GpBrush* Solid(gp::ARGB c) {
    gp::GpSolidFill* f = nullptr;
    Check(gp::GdipCreateSolidFill(c, &f));
    return reinterpret_cast<gp::GpBrush*>(f);
}

gp::GpBrush* Hatch(int32_t style, gp::ARGB fore, gp::ARGB back) {
    gp::GpHatch* h = nullptr;
    Check(gp::GdipCreateHatchBrush(static_cast<gp::HatchStyle>(style), fore, back, &h));
    return reinterpret_cast<gp::GpBrush*>(h);
}

// Deletes its brush when Draw ends, on success and on failure. It must not be copied, or the same
// handle would be deleted twice.
struct BrushGuard {
    gp::GpBrush* b = nullptr;
    ~BrushGuard() {
        if (b) gp::GdipDeleteBrush(b);
    }
};

} // namespace

int32_t EllipseFactory::Draw(gp::GpGraphics* g) {
    gp::GpPen* pen = nullptr;
    BrushGuard fill, stroke;
    gp::Status last = gp::Ok;
    try {
        Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
        Check(gp::GdipSetPageScale(g, 1.0f));
        // With prepended transforms the last call acts first on a point: it is moved so that the
        // centre is at the origin, turned, then moved back.
        Check(gp::GdipTranslateWorldTransform(g, centreX, centreY, gp::MatrixOrderPrepend));
        Check(gp::GdipRotateWorldTransform(g, angle, gp::MatrixOrderPrepend));
        Check(gp::GdipTranslateWorldTransform(g, -centreX, -centreY, gp::MatrixOrderPrepend));
        float x = rectX, y = rectY, w = rectWidth, h = rectHeight;
        // These fills have no separate edge to cover the pen's width, so they grow by it on each
        // side: x 10 and width 100 with a pen of 2 become 8 and 104. The outline below still uses
        // the stored rectangle.
        if (fillKind == 2 || (fillKind == 3 && penKind == 0)) {
            x -= penWidth, y -= penWidth, w += 2 * penWidth, h += 2 * penWidth;
        }
        switch (fillKind) {
        case 1:
        case 2: fill.b = Solid(fillColour); break;
        case 3:
            // The half-transparent fill needs blending with what is already drawn; source-copy
            // mode would overwrite it.
            Check(gp::GdipSetCompositingMode(g, gp::CompositingModeSourceOver));
            fill.b = Solid((fillColour & 0xFFFFFFu) | 0x80000000u);
            break;
        case 4: fill.b = Hatch(fillHatch, fillColour, hatchBackColour); break;
        case 8: Check(gp::InvalidParameter); break;   // the ellipse sets no texture image
        case 9: fill.b = LinearBrush(*this, gradient, true); break;
        case 10: fill.b = PathBrush(*this, gradient); break;
        default: break;
        }
        if (fill.b && fillKind == 10) {
            gp::GpPath* path = nullptr;
            Check(gp::GdipCreatePath(gp::FillModeAlternate, &path));
            gp::Status s = partial ? gp::GdipAddPathPie(path, x, y, w, h, startAngle, sweepAngle)
                                   : gp::GdipAddPathEllipse(path, x, y, w, h);
            if (s == gp::Ok) s = gp::GdipFillPath(g, fill.b, path);
            // Deleted before the check, so a failed fill doesn't leave the path behind.
            gp::GdipDeletePath(path);
            Check(last = s);
        } else if (fill.b) {
            // A failed fill throws, and the outline is then not attempted.
            Check(last = partial ? gp::GdipFillPie(g, fill.b, x, y, w, h, startAngle, sweepAngle)
                                 : gp::GdipFillEllipse(g, fill.b, x, y, w, h));
        }
        if (outline) {
            Check(gp::GdipCreatePen1(penColour, penWidth, gp::UnitWorld, &pen));
            Check(gp::GdipSetPenMode(pen, static_cast<gp::PenAlignment>(alignment)));
            if (dashStyle != 5) Check(gp::GdipSetPenDashStyle(pen, static_cast<gp::DashStyle>(dashStyle)));
            const Gradient& own = sameGradient ? gradient : penGradient;
            bool draw = true;
            // Kind 1 needs no brush and strokes with the pen's colour. Kinds not listed, among
            // them the 0 set for equal colours, draw no outline.
            switch (penKind) {
            case 1: break;
            case 3: stroke.b = Solid((penColour & 0xFFFFFFu) | 0x80000000u); break;
            case 4: stroke.b = Hatch(penHatch, penColour, hatchBackColour); break;
            case 8: Check(gp::InvalidParameter); break;
            case 9: stroke.b = LinearBrush(*this, own, true); break;
            case 10: stroke.b = PathBrush(*this, own); break;
            default: draw = false;
            }
            if (stroke.b) Check(gp::GdipSetPenBrushFill(pen, stroke.b));
            if (draw && dashStyle == 5) {
                // The dash points are turned already: undo the turn about the centre.
                if (angle != 0) {
                    Check(gp::GdipTranslateWorldTransform(g, centreX, centreY, gp::MatrixOrderPrepend));
                    Check(gp::GdipRotateWorldTransform(g, -angle, gp::MatrixOrderPrepend));
                    Check(gp::GdipTranslateWorldTransform(g, -centreX, -centreY, gp::MatrixOrderPrepend));
                }
                Check(last = DrawDashSegments(g, pen));
            } else if (draw) {
                // A portion is filled as a pie but stroked as an arc, so its straight sides get no
                // line.
                Check(last = partial ? gp::GdipDrawArc(g, pen, rectX, rectY, rectWidth, rectHeight, startAngle,
                                                       sweepAngle)
                                     : gp::GdipDrawEllipse(g, pen, rectX, rectY, rectWidth, rectHeight));
            }
        }
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    // Runs after a failure too. The guards release their brushes later, on leaving the function,
    // so the pen goes first.
    if (pen) gp::GdipDeletePen(pen);
    return last;
}

} // namespace nve
