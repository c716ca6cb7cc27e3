// Line and polyline elements: the shared preparation of line-like strokes.
#include "ObjectBuilder.h"

namespace nve {
namespace {

// Steps shared by lines and polylines: stroke and gradient records, width, colour, kind,
// caps, grey modes and the dash style. False: nothing is drawn.
bool PrepareStroke(ShapeObject* o, const EEL_LineParms& line, int32_t strokeNo, int32_t gradientNo,
                   const EEL_POINT* gradientPoints, uint16_t gradientCount, const DOC_StyleRecord* styles,
                   const EEL_CADLAYER* pen, const MPL_Map* map, const SEL_DSP* display, bool polyline,
                   StrokeRecord* record, bool* hasRecord) {
    *hasRecord = false;
    // A stroke number whose record cannot be read stops the element, while an unreadable gradient
    // below only leaves hasGradient false and the stroke goes on.
    if (strokeNo > 0) {
        const uint8_t* d;
        size_t n;
        if (!QueryStyle(styles, kStrokeList, strokeNo, &d, &n) || !ReadStrokeRecord(d, n, record)) return false;
        *hasRecord = true;
    }
    GradientRecord gradient{};
    bool hasGradient = false;
    if (gradientNo > 0) {
        const uint8_t* d;
        size_t n;
        hasGradient = QueryStyle(styles, kGradientList, gradientNo, &d, &n) && ReadGradientRecord(d, n, &gradient);
    }
    PenSetup s = PrepareWeightAndColour(line, pen, map, display);
    o->penWidth = s.width;
    o->lightColour = ColourToArgb(0xFFFFFF, display);
    o->hatchBackColour = ColourToArgb(0, display);
    // lineFlags packs several codes: bits 0-2 hold the translucent switch, bits 3-10 the cap and,
    // read for polylines, bits 11-18 the join.
    uint32_t cap = (line.lineFlags >> 3) & 0xFF;
    bool translucent = (line.lineFlags & 7) == 1;
    auto penColour = [&](uint32_t c) {
        // A stroke record's alpha wins over the translucent flag, which stands for half opacity
        // (128).
        if (*hasRecord) return ColourToArgbAlpha(c, record->alpha, display);
        return translucent ? ColourToArgbAlpha(c, 128, display) : ColourToArgb(c, display);
    };
    o->penColour = penColour(s.colour);
    // With capAndKind 0x0902 the kind is 9, and the low byte, 2, is the end cap code used below.
    o->penKind = *hasRecord ? int32_t((record->capAndKind >> 8) & 0xF) : translucent ? 3 : 1;
    o->startCap = o->endCap = LineCapFromCode(cap);
    if (*hasRecord) {
        o->alignment = (record->alignment & 1) ? 1 : 0;
        // Cap code 3 keeps round ends on both sides; with another code the record replaces the end
        // cap and the start cap stays the line's.
        if (cap != 3) o->endCap = LineCapFromCode(record->capAndKind & 0xFF);
        if (o->penKind == 4) o->penHatch = HatchStyleFromCode(record->hatch);
        if (polyline) {
            o->join = LineJoinFromCode((line.lineFlags >> 11) & 0xFF);
            o->miter = record->miter;
        }
        if (o->penKind == 9 || polyline) o->gradient.styleWord = int32_t(record->styleWord);
        // PrepareGradient branches on penKind, so it must run after the kind is set.
        PrepareGradient(o, *record, hasGradient ? &gradient : nullptr, gradientPoints, gradientCount, pen, map,
                        display);
    }
    // Grey display modes: coloured strokes show in the engine's black.
    if (display && (display->colourMode & 8)) o->penColour = penColour(line.colour != 0 ? 0xFFFFFF : s.colour);
    // Style 253 still returns true: the object is prepared, but DrawOutline returns at once.
    o->outline = line.lineStyle != 253;
    return true;
}

// Styles 247 to 250 become GDI+ styles 1 to 4, so 249 gives 3. Another nonzero style becomes 5,
// drawn from the dash list that the caller must then fill.
void DashStyleOf(ShapeObject* o, uint32_t style) {
    if (style == 0) o->dashStyle = 0;
    else if (style >= 247 && style <= 250) o->dashStyle = int32_t(style - 246);
    else o->dashStyle = 5;
}

} // namespace

int32_t ObjectBuilder::Prepare(LineFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void*, const void*, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_LINE& l = e->u.line;
    StrokeRecord r{};
    bool has = false;
    if (!PrepareStroke(o, l.line, int32_t(l.rendererWord), int32_t(l.open1), l.extraPoints, l.extraPointCount, styles,
                       pen, map, display, false, &r, &has))
        return 1;
    o->start = PointToDevice(l.start, map);
    o->end = PointToDevice(l.end, map);
    // Ends that fall on the same device point would make a line of no length; moving one end by a
    // unit gives the stroke an extent.
    if (o->start.X == o->end.X && o->start.Y == o->end.Y) o->end.Y += 1.0f;
    // The outline is already switched off, so expanding dashes would be wasted work.
    if (l.line.lineStyle == 253) return 0;
    DashStyleOf(o, l.line.lineStyle);
    // The dashes are expanded from the element's own points, not from start and end, so the
    // one-unit shift above does not reach them.
    if (o->dashStyle == 5) o->dashes = LineDashPoints(e, dashes, map, display);
    return 0;
}

int32_t ObjectBuilder::Prepare(PolylineFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                               CFG_DashRecord* dashes, const void*, const void*, const EEL_CADLAYER* pen,
                               const MPL_Map* map, const SEL_DSP* display) {
    const EEL_POLYLINE& p = e->u.polyline;
    StrokeRecord r{};
    bool has = false;
    if (!PrepareStroke(o, p.line, int32_t(p.rendererWord), int32_t(p.open3), p.extraPoints, p.extraPointCount,
                       styles, pen, map, display, true, &r, &has))
        return 1;
    uint32_t n = p.points ? p.pointCount : 0;
    // Holds one spare zero point past the count, so Draw must go by count. An element without
    // points still gets a vector with one entry.
    o->points.resize(size_t(n) + 1);
    for (uint32_t i = 0; i < n; ++i) o->points[i] = PointToDevice(p.points[i], map);
    o->count = int32_t(n);
    if (p.line.lineStyle == 253) return 0;
    DashStyleOf(o, p.line.lineStyle);
    if (o->dashStyle == 5)
        o->dashes = DashPoints(p.points, n, EGF_SelectDashPattern(dashes, p.line.lineStyle), map, display, 0, p.dashScale);
    return 0;
}

} // namespace nve
