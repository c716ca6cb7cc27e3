// The element factory: formatted-text elements, text pieces, labels, icons, groups, hotspot
// groups, boxes, mask regions, lines and shaded backgrounds with their raster fill cache.
#include "etxegf.h"

#include "etxlayp.h"
#include "etxotext.h"

#include "rtfctlwd.h"

#include "os/gdi.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <climits>
#include <algorithm>
#include <strings.h>
#include <vector>

namespace etx {

namespace {

// 4096 / 1440: an inch of 1,440 twips becomes 4,096 work units at factor 1.
constexpr double kTwipsToWork = 2.8444444444444446;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kFillSolid = 1, kFillHatch = 4, kFillRaster = 8;
constexpr uint32_t kPenNone = 7;

// The attribute records every box, shading and line starts from.
struct Defaults {
    EEL_AreaParms area;
    EEL_LineParms line;
};
// Built once at the first call and shared by reference; the builders copy a record into their
// element before changing it, so the defaults stay as they are.
const Defaults& Attributes() {
    static const Defaults d = [] {
        Defaults r{};
        r.area.lineStyle = kPenNone;
        r.area.width = {MPL_UNIT_TWIPS, 0, 15.0};  // pen widths come in twips
        r.area.lineColour = kWhite;
        r.area.fillColour = 0;
        r.area.areaFlags &= ~0xFF0u;
        r.line.lineStyle = kPenNone;
        r.line.width = {MPL_UNIT_TWIPS, 0, 15.0};
        r.line.colour = kWhite;
        r.line.lineFlags = (r.line.lineFlags & ~0x7F7u) | 0x8u;
        return r;
    }();
    return d;
}

// The map's x factor without its fraction, so 2.75 counts as 2; with no map, or when the factor
// cannot be had, it is 1. Scaled applies it to heights as well as widths.
int32_t Factor(const MPL_Map* map) {
    double f = 1.0;
    if (!map || MPL_GetResXFactor(1, 1, map, &f) != 0) f = 1.0;
    return int16_t(int32_t(f));
}

// Saturates: hostile sizes near the 32-bit limit in twips pass it in work units.
int32_t Scaled(int32_t twips, const MPL_Map* map) {
    // The limits are tested in double because converting an out-of-range double to int32_t is
    // undefined. At factor 1, 1,000,000,000 twips come to about 2,844,444,444 units, so the result
    // is INT32_MAX.
    const double v = double(twips) * Factor(map) * kTwipsToWork;
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
}

// The text need not end in a zero: length bytes are copied and a zero is added. Until the copy is
// linked into an element, the builder that asked for it must free it on failure.
char* CopyText(const char* text, int32_t length) {
    auto* c = static_cast<char*>(RMM_AllocName(size_t(length) + 1, 1, "etxegf.c", __LINE__));
    if (!c) return nullptr;
    std::memcpy(c, text, size_t(length));
    c[length] = 0;
    return c;
}

// Puts 1 into the two-bit field at bits 8 and 9 and keeps the other flags: 0x300 becomes 0x100.
void SetElementMask(EEL_OBJECT* e) { e->flags = (e->flags & ~(3u << 8)) | (1u << 8); }

// A filled four-point polygon over the given corners, from the default attributes.
EEL_OBJECT* Polygon(const EEL_POINT corners[4], double penWidth, uint32_t colour, uint32_t colour2, uint32_t fillMode,
                    const MPL_Map* map) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_BOX);
    if (!e) return nullptr;
    // The corners go into a block of their own, since the element keeps a pointer to them and the
    // callers' arrays are on the stack.
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), "etxegf.c", __LINE__));
    if (!pts) {
        EEL_FreeObject(e);
        return nullptr;
    }
    std::memcpy(pts, corners, 4 * sizeof(EEL_POINT));
    EEL_POLYGON& p = e->u.polygon;
    p.points = pts;
    p.pointCount = 4;
    p.area = Attributes().area;
    p.area.width.value = penWidth;
    p.area.lineColour = colour;
    p.area.fillColour = colour2;
    p.area.areaFlags = (p.area.areaFlags & ~0xFu) | (fillMode & 0xFu);
    // Comes last, when the points and the area attributes are in place.
    EGF_CalcPolygonMer(e, map);
    return e;
}

EEL_OBJECT* Background(int32_t width, int32_t height, uint32_t colour, uint32_t colour2, uint32_t fillMode,
                       const MPL_Map* map) {
    const int32_t w = Scaled(width, map), h = Scaled(height, map);
    const EEL_POINT c[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    return Polygon(c, 0.0, colour, colour2, fillMode, map);
}

EEL_OBJECT* Solid(int32_t width, int32_t height, uint32_t colour, const MPL_Map* map) {
    return Background(width, height, colour, colour, kFillSolid, map);
}

void Note(EtxEgfDocument* doc, uint32_t colour) {
    // Both the document and its colour table are optional, so elements can be built without
    // recording colours.
    if (doc && doc->colours) etxoctbl_AddColour(doc->colours, colour);
}

// Device colour of an element colour: the three bytes reversed, black and white kept.
uint32_t Device(uint32_t c) {
    // For example, 0x112233 becomes 0x332211; a byte above the three colour bytes is dropped.
    if (c == 0 || c == kWhite) return c;
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

uint8_t etxegf_StyleByte(const EtxCharFormat* f) {
    // Annotations may come without a format; they then get no style bits.
    if (!f) return 0;
    uint8_t s = 0;
    if (f->styleFlags & 0x400) s |= 0x80;
    // Every kind of underline sets the same bit. Style flags 0x1400 without underline give 0x80 |
    // 0x20 = 0xA0.
    if (f->underline != 0) s |= 0x40;
    if (f->styleFlags & 0x1000) s |= 0x20;
    if (f->styleFlags & 0x100) s |= 0x01;
    return s;
}

uint32_t etxegf_FlagWord(const EtxCharFormat* f) {
    if (!f) return 0;
    const uint32_t F = f->styleFlags;
    uint32_t w = 0;
    // The result bits 0x4 and 0x8 are the script marks that SetOnBaseline takes off again; flags
    // 0x3 give 0xC.
    if (F & 0x1) w |= 0x4;
    if (F & 0x2) w |= 0x8;
    if (F & 0x200) w |= 0x2;
    if (F & 0x4) w |= 0x1;
    if (F & 0x8000) w |= 0x20;
    if (F & 0x10000) w |= 0x40;
    return w;
}

EEL_OBJECT* etxegf_NewTextElement(EtxObject* object, int32_t x, int32_t y, int32_t resolution, uint8_t flag) {
    if (!object) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_FTEXT);
    if (!e) return nullptr;
    EEL_FTEXT& f = e->u.ftext;
    f.textObject = object;
    f.position = {x, y};
    f.xScale = f.yScale = f.zScale = 1.0f;
    f.angle = 0;
    f.open1 = 31681;
    f.fixedPosition = flag;
    const EtxPlacement p{x, y, 1.0f, 1.0f, 1.0f, 0};
    EtxRect mer{};
    // Measured at scale 1 and angle 0, matching the fields set above; if measuring fails, the
    // element's box stays as allocated.
    if (etxobj_GetMer(object, &p, &mer, resolution) == 0) f.mer = {mer.xMin, mer.xMax, mer.yMin, mer.yMax};
    return e;
}

namespace {
// Takes 64-bit sums, so an offset added to a coordinate near the limit sticks at the limit instead
// of overflowing.
int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
void ShiftMer(EEL_MER& m, int32_t dx, int32_t dy) {
    // Four edges at 0x7fffffff stand for a box that has not been set. Shifting them would make it
    // look like a real rectangle.
    if (m.x1 == 0x7fffffff && m.x2 == 0x7fffffff && m.y1 == 0x7fffffff && m.y2 == 0x7fffffff) return;
    m.x1 = Sat(int64_t(m.x1) + dx), m.x2 = Sat(int64_t(m.x2) + dx);
    m.y1 = Sat(int64_t(m.y1) + dy), m.y2 = Sat(int64_t(m.y2) + dy);
}
}  // namespace

namespace {
// With `clear`, each text's fixed-position byte is cleared once the text is shifted (or kept in
// place). A shift by nothing moves nothing: no element is measured again.
template <bool clear>
void Shift(EEL_OBJECT* e, int32_t dx, int32_t dy) {
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_FTEXT:
        // A fixed text keeps its position and box through this shift. With clear, its mark goes
        // afterwards, so the next shift moves it.
        if (!e->u.ftext.fixedPosition) {
            e->u.ftext.position.x = Sat(int64_t(e->u.ftext.position.x) + dx);
            e->u.ftext.position.y = Sat(int64_t(e->u.ftext.position.y) + dy);
            ShiftMer(e->u.ftext.mer, dx, dy);
        }
        if (clear) e->u.ftext.fixedPosition = 0;
        return;
    case EEL_CLASS_GROUP:
        for (EEL_OBJECT* m = e->u.group.first; m; m = m->next) Shift<clear>(m, dx, dy);
        ShiftMer(e->u.group.mer, dx, dy);
        return;
    default:
        if (dx != 0 || dy != 0) EEL_MoveObject(nullptr, e, dx, dy);
        return;
    }
}
}  // namespace

void etxegf_Shift(EEL_OBJECT* e, int32_t dx, int32_t dy) {
    if (e && (dx != 0 || dy != 0)) Shift<false>(e, dx, dy);
}

void etxegf_ShiftAndUnfix(EEL_OBJECT* e, int32_t dx, int32_t dy) {
    // Runs even for a shift by nothing, because the fixed marks still have to be cleared;
    // etxegf_Shift has no work in that case and returns at once.
    if (e) Shift<true>(e, dx, dy);
}

EEL_OBJECT* etxegf_NewTextPiece(const char* text, int32_t length, const EEL_MEAS* measureA, const EEL_MEAS* measureB,
                                const EtxCharFormat* format, uint32_t colour) {
    if (!text || !format || int16_t(length) <= 0) return nullptr;
    length = int16_t(length);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return nullptr;
    EEL_TEXT& t = e->u.text;
    t.text = CopyText(text, length);
    if (!t.text) {
        EEL_FreeObject(e);
        return nullptr;
    }
    EEL_TextParms& p = t.parms;
    p.colour = colour;
    // The background colour replaces the given one only when flag 0x800 and a highlight are
    // present and it is neither black, white nor unset. It is then byte-reversed by Device,
    // whereas the given colour is stored as passed.
    if ((format->styleFlags & 0x800) && format->highlight && format->backgroundColour != 0 &&
        format->backgroundColour != kWhite && format->backgroundColour != kUnsetColour)
        p.colour = Device(format->backgroundColour);
    p.faceFlags = etxegf_StyleByte(format);
    p.charAttributes = etxegf_FlagWord(format);
    std::snprintf(p.fontName, sizeof p.fontName, "%s", format->faceName);
    p.charset = uint8_t(format->charset);
    // The element's first extra measure is the spacing between characters, as the run's own
    // drawing spaces them; the point size is in the height measure.
    p.extra1 = {MPL_UNIT_TWIPS, 0, double(format->spacingTwips)};
    p.open1 = format->sizeFlags;
    p.open2 = uint32_t(format->pitchFamily);
    p.colour2 = format->fillColour;
    // The element's fill kind: the run's text fill, plain filled glyphs (1) when none is
    // given, as the run draws them; kind 0 would stroke every glyph's outline.
    const int32_t kind = format->fontKind ? format->fontKind : format->fillStyle > 0 ? format->fillStyle : 1;
    p.textFlags = (p.textFlags & ~(7u << 21)) | ((uint32_t(kind) & 7u) << 21);
    p.penNumber = kPenNone;
    // measureA is the height here but the width in etxegf_NewAnnotation, so the two functions take
    // their measures in opposite order.
    if (measureA) p.height = *measureA;
    if (measureB) p.width = *measureB;
    return e;
}

EEL_OBJECT* etxegf_NewAnnotation(const char* text, int32_t length, const EEL_MEAS* measureA,
                                 const EEL_MEAS* measureB, const EtxCharFormat* format) {
    // The upper limit keeps the length within a signed 16-bit count. Unlike for a text piece, the
    // format is optional.
    if (!text || length < 1 || length > 32767) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ANNOTATION);
    if (!e) return nullptr;
    EEL_ANNOTATION& a = e->u.annotation;
    a.text = CopyText(text, length);
    if (!a.text) {
        EEL_FreeObject(e);
        return nullptr;
    }
    a.parms.colour = 0xFF0000;
    a.parms.faceFlags = etxegf_StyleByte(format);
    if (measureB) a.parms.height = *measureB;
    if (measureA) a.parms.width = *measureA;
    a.iconSlot = 0;
    a.parms.charset = 0;
    a.iconSize = 2;  // the note's mode
    // The bits set and the bits cleared do not overlap, so bits 17 to 23 end up the same whatever
    // was there. Bits 21 to 23 come out as 1, the plain fill that text pieces use by default.
    a.parms.textFlags = (a.parms.textFlags | 0x2A0000u) & ~0xD4007Fu;
    if (format) std::snprintf(a.parms.fontName, sizeof a.parms.fontName, "%s", format->faceName);
    return e;
}

EEL_OBJECT* etxegf_NewLabel(const char* text, int32_t length) {
    if (!text || length < 1) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_BOOKMARK);
    if (!e) return nullptr;
    e->u.text.text = CopyText(text, length);
    if (!e->u.text.text) {
        EEL_FreeObject(e);
        return nullptr;
    }
    return e;
}

EEL_OBJECT* etxegf_NewIcon(int32_t icon) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_ICON);
    if (!e) return nullptr;
    e->u.icon.iconValue = uint16_t(int16_t(icon));
    e->u.icon.anchor = {0, 0};
    EGF_CalcIconMer(e, nullptr);
    return e;
}

EEL_OBJECT* etxegf_NewGroup(uint32_t flags) {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return nullptr;
    g->u.group.first = g->u.group.last = nullptr;
    g->u.group.name = nullptr;
    // The low four flag bits are requested for each group made here: 0 becomes 15 and 16 becomes
    // 31. A caller that wants some of them off has to clear them afterwards, as the hotspot group
    // does.
    EEL_SetGroupFlags(g, flags | 15u);
    return g;
}

EEL_OBJECT* etxegf_NewHotspotGroup(EEL_OBJECT* visual, const char* text, int32_t length, int32_t hotspotFlag,
                                   int32_t number) {
    // On every null return the visual still belongs to the caller; on success the group holds it.
    if (!text || length < 1 || !visual) return nullptr;
    EEL_OBJECT* g = etxegf_NewGroup(16);
    if (!g) return nullptr;
    g->u.group.groupFlags &= ~3u;
    EEL_OBJECT* hot = EEL_AllocObject(EEL_CLASS_HOTSPOT);
    char* data = hot ? CopyText(text, length) : nullptr;
    char name[16];
    // Number 42 gives "WHS00000042". Even the smallest 32-bit number, sign included, makes 14
    // characters, which fit with the closing zero.
    std::snprintf(name, sizeof name, "WHS%8.8d", number);
    char* named = data ? CopyText(name, int32_t(std::strlen(name))) : nullptr;
    // Each allocation is tried only if the one before it succeeded, so testing the last covers
    // them all. Nothing is linked into the group yet, which is why the parts are freed one by one.
    if (!named) {
        if (data) RMM_Free(data);
        if (hot) EEL_FreeObject(hot);
        EEL_FreeObject(g);
        return nullptr;
    }
    hot->u.hotspot.data = data;
    hot->u.hotspot.dataSize = uint32_t(length) + 1;
    // Bit 0 is on in every case and bit 1 follows the lowest bit of hotspotFlag, so a flag of 1
    // gives 3.
    hot->u.hotspot.open1 = 1u | (uint32_t(hotspotFlag & 1) << 1);
    EEL_AppendObject(g, hot);
    g->u.group.name = named;
    EEL_AppendObject(g, visual);
    return g;
}

EEL_OBJECT* etxegf_NewBox(int32_t width, int32_t height, int32_t lineWidth, uint32_t fill, uint32_t fill2,
                          uint32_t lineFlags, const MPL_Map* map) {
    // The pen is centred on the path, so the path moves in by half the pen's width: width 1,000
    // and line width 30 put the corners at 15 and 985 twips before scaling.
    const int32_t h = lineWidth / 2;
    // The outline of the given width stays inside the box.
    const EEL_POINT c[4] = {{Scaled(h, map), Scaled(h, map)},
                            {Scaled(h, map), Scaled(height - h, map)},
                            {Scaled(width - h, map), Scaled(height - h, map)},
                            {Scaled(width - h, map), Scaled(h, map)}};
    return Polygon(c, double(lineWidth), fill, fill2, lineFlags, map);
}

EEL_OBJECT* etxegf_NewMaskBox(int32_t width, int32_t height, uint32_t lineFlags, const MPL_Map* map) {
    // With line width 0 the corners are not moved in, so the mask covers the full width and
    // height.
    EEL_OBJECT* e = etxegf_NewBox(width, height, 0, 0, 0, lineFlags, map);
    if (e) SetElementMask(e);
    return e;
}

EEL_OBJECT* etxegf_NewMaskRegion(int32_t width, int32_t height, const MPL_Map* map, uint8_t region) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_REGION);
    if (!e) return nullptr;
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), "etxegf.c", __LINE__));
    if (!pts) {
        EEL_FreeObject(e);
        return nullptr;
    }
    const int32_t w = Scaled(width, map), h = Scaled(height, map);
    pts[0] = {0, 0};
    pts[1] = {0, h};
    pts[2] = {w, h};
    pts[3] = {w, 0};
    EEL_REGION& r = e->u.region;
    r.points = pts;
    r.pointCount = 4;
    r.shape = 3;
    r.partCount = 0;
    r.partSizes = nullptr;
    r.fillMode = region;
    SetElementMask(e);
    EGF_CalcRegionMer(e, map);
    return e;
}

EEL_OBJECT* etxegf_NewLine(int32_t length, int32_t lineWidth, uint32_t colour, uint32_t colour2, int32_t horizontal,
                           const MPL_Map* map) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return nullptr;
    EEL_LINE& l = e->u.line;
    l.start = {0, 0};
    // The line starts at the origin and runs along one axis. Its length is scaled, while the pen
    // width stays in twips, the unit of the default measure.
    l.end = horizontal ? EEL_POINT{Scaled(length, map), 0} : EEL_POINT{0, Scaled(length, map)};
    l.line = Attributes().line;
    l.line.width.value = double(lineWidth);
    l.line.colour = colour;
    (void)colour2;  // lines carry one colour; the second is the callers' for boxes
    return e;
}

int32_t etxegf_HatchOfToken(int32_t token) {
    // Per family: backward diagonal, vertical, horizontal, cross, diagonal cross, forward
    // diagonal, each plain and dark.
    static const char* const kWords[3][12] = {
        {"bgbdiag", "bgdkbdiag", "bgvert", "bgdkvert", "bghoriz", "bgdkhoriz", "bgcross", "bgdkcross", "bgdcross",
         "bgdkdcross", "bgfdiag", "bgdkfdiag"},
        {"chbgbdiag", "chbgdkbdiag", "chbgvert", "chbgdkvert", "chbghoriz", "chbgdkhoriz", "chbgcross", "chbgdkcross",
         "chbgdcross", "chbgdkdcross", "chbgfdiag", "chbgdkfdiag"},
        {"clbgbdiag", "clbgdkbdiag", "clbgvert", "clbgdkvert", "clbghoriz", "clbgdkhor", "clbgcross", "clbgdkcross",
         "clbgdcross", "clbgdkdcross", "clbgfdiag", "clbgdkfdiag"}};
    // The words are turned into token ids once, at the first call. Each must be a word the
    // parser's table knows, since its entry is read straight away.
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> v;
        for (const auto& family : kWords)
            for (const char* w : family) v.push_back(rtfparse_TokenLookupInfoByName(w, int32_t(std::strlen(w)))->tokenId);
        return v;
    }();
    // Plain and dark variants share a number: bgcross at index 6 and bgdkcross at 7 both give 3 +
    // 1 = 4. The remainder by 12 makes the three families agree. 0 means that the token is no
    // hatch.
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == token) return int32_t(i % 12) / 2 + 1;
    return 0;
}

// Returns a 100 by 100 tile of dots on a ground, which the caller then owns, or 0 when none was
// made. An unset background counts as white and an unset pattern as black.
VXHANDLE etxegf_DitherBitmap(uint32_t background, uint32_t pattern, int32_t p) {
    namespace gdi = os::gdi;
    const uint32_t bg = Device(background == kUnsetColour ? kWhite : background);
    const uint32_t fg = Device(pattern == kUnsetColour ? 0 : pattern);
    // Keeps the divisions below away from zero: p is 1 to 99, and so is 100 - p.
    if (p <= 0 || p >= 100) return 0;
    // Dots stand s pixels apart in every s-th column, so s shrinks as p grows: 10 gives 7, 35
    // gives 2.
    int32_t s = int32_t(100.0 / std::sqrt(2.0 * p * p));
    uint32_t dot = fg, ground = bg;
    // From 36 up the spacing would drop below 2, so the roles swap and the background colour is
    // dotted onto the pattern colour. For 80, p becomes 20 and s becomes 5; for 50, s is 2.
    if (s < 2) {
        p = 100 - p;
        s = 100 / p;
        if (s < 2) s = 2;
        dot = bg;
        ground = fg;
    }
    gdi::HDC screen = gdi::GetDC(0);
    gdi::HDC dc = gdi::CreateCompatibleDC(screen);
    gdi::HBITMAP bm = dc ? os::bitmap::CreateCompatibleBitmap(screen, 100, 100) : 0;
    if (bm) {
        const auto old = gdi::SelectObject(dc, bm);
        int32_t dotColumns = 0;
        for (int32_t x = 0; x < 100; ++x) {
            const bool column = x % s == 0;
            // Every second dotted column is moved by half the spacing, which staggers the dots.
            // With s = 7 the offset is 3 and the first dot of such a column is at y = 4.
            const int32_t offset = column ? (dotColumns++ % 2 ? s / 2 : 0) : 0;
            for (int32_t y = 0; y < 100; ++y)
                gdi::SetPixel(dc, x, y, column && (offset + y) % s == 0 ? dot : ground);
        }
        // The bitmap outlives the device context, so it is taken out of it before the context is
        // deleted.
        gdi::SelectObject(dc, old);
    }
    gdi::ReleaseDC(0, screen);
    if (dc) gdi::DeleteDC(dc);
    return VXHANDLE(bm);
}

EEL_OBJECT* etxegf_NewShading(EtxEgfDocument* doc, int32_t width, int32_t height, uint32_t background,
                              uint32_t pattern, int32_t percentage, int32_t patternToken, const MPL_Map* map) {
    // The cases below run from absent values down to the real dither. Their order matters, since
    // the later ones rely on the earlier ones having returned.
    const bool noPercent = uint32_t(percentage) == kUnsetColour;
    const bool noPattern = patternToken <= 0 || uint32_t(patternToken) == kUnsetColour;
    const bool bgUnset = background == kUnsetColour;
    const bool bgGiven = !bgUnset && background != kWhite;
    auto solid = [&](uint32_t colour) {
        Note(doc, colour);
        return Solid(width, height, colour, map);
    };
    // Null here means that there is nothing to draw: no shading was asked for, and an unset or
    // white background gets no element.
    if (noPercent && noPattern) return bgGiven ? solid(etxegf_Exchange(background)) : nullptr;
    if (noPercent) {
        const uint32_t hatchColour = etxegf_Exchange(pattern == kUnsetColour ? 0 : pattern);
        Note(doc, hatchColour);
        EEL_OBJECT* hatch = Background(width, height, 0, hatchColour, kFillHatch, map);
        if (!hatch) return nullptr;
        // For a hatch this field holds the hatch number, 0 to 6; for the raster fill at the end it
        // holds the index in the fill cache.
        hatch->u.polygon.hatchStyle = uint32_t(etxegf_HatchOfToken(patternToken));
        if (!bgGiven) return hatch;
        const uint32_t bg = etxegf_Exchange(background);
        Note(doc, bg);
        EEL_OBJECT* group = etxegf_NewGroup(0);
        EEL_OBJECT* box = group ? etxegf_NewBox(width, height, 0, bg, bg, 1, map) : nullptr;
        if (!box) {
            // The group is still empty at this point, so freeing it alone is enough; the hatch
            // belongs to no group yet and is destroyed separately.
            if (group) EEL_FreeObject(group);
            EEL_DestroyObject(hatch);
            return nullptr;
        }
        EEL_AppendObject(group, box);
        EEL_AppendObject(group, hatch);
        // Both members lie on the same rectangle; the group's takes them both in.
        EEL_InitMer(&group->u.group.mer);
        EEL_ExpandMer(&group->u.group.mer, &box->u.polygon.mer);
        EEL_ExpandMer(&group->u.group.mer, &hatch->u.polygon.mer);
        return group;
    }
    if ((bgUnset || background == kWhite) && (pattern == kUnsetColour || pattern == 0)) {
        // Black on white becomes plain grey: 25 per cent gives 6375 / 100 = 63, then 255 - 63 =
        // 192, so 0xC0C0C0. The product is 64-bit and the clamp catches percentages outside 0 to
        // 100.
        int32_t g = int32_t(int64_t(percentage) * 255 / 100);
        g = g < 0 ? 0 : g > 255 ? 255 : g;
        return solid(etxegf_Exchange(uint32_t(255 - g) * 0x10101u));
    }
    if (percentage == 100 && bgUnset) {
        if (pattern == kWhite) return nullptr;
        return solid(etxegf_Exchange(pattern));
    }
    // A full or empty dither is one colour: solid, instead of dividing by the percentage.
    if (percentage >= 100) return solid(etxegf_Exchange(pattern == kUnsetColour ? 0 : pattern));
    if (percentage <= 0) return solid(etxegf_Exchange(bgUnset ? kWhite : background));
    EEL_OBJECT* e = Background(width, height, 0, bgUnset ? background : etxegf_Exchange(background), kFillRaster, map);
    if (!e) return nullptr;
    char key[40];
    // The key uses the colours and the percentage as passed, in hexadecimal: white, 0xFF and 20
    // give "ffffffff14".
    std::snprintf(key, sizeof key, "%x%x%x", background, pattern, uint32_t(percentage));
    int32_t index = 0;
    // With bitmap 0 the call asks for a bitmap already cached under the key, so a tile is painted
    // only on a miss. Without a document there is no cache and the index stays 0.
    if (doc && !etxegf_AddBitmapFill(0, &index, doc, key)) {
        VXHANDLE bm = etxegf_DitherBitmap(background, pattern, percentage);
        if (bm && !etxegf_AddBitmapFill(bm, &index, doc, key)) os::gdi::DeleteObject(bm);
    }
    if (!bgUnset) Note(doc, etxegf_Exchange(background));
    if (pattern != kUnsetColour) Note(doc, etxegf_Exchange(pattern));
    e->u.polygon.hatchStyle = uint32_t(index);
    e->u.polygon.rop = 0;
    return e;
}

// A miss has an effect too: it appends an entry with the key and no bitmap yet, reports its index
// and still returns null. When the cache is full, null comes back with the index untouched.
EtxFillEntry* etxegf_FindFill(EtxFillEntry** cache, const char* key, int32_t* index) {
    if (!cache || !key) return nullptr;
    int32_t n = 0;
    EtxFillEntry** at = cache;
    for (; *at; at = &(*at)->next, ++n) {
        if (strcasecmp((*at)->name, key) == 0) {
            if (index) *index = n;
            return *at;
        }
    }
    if (n >= kMaxFills) return nullptr;  // the index is a byte
    auto* e = static_cast<EtxFillEntry*>(RMM_CallocName(1, sizeof(EtxFillEntry), "etxegf.c", __LINE__));
    if (!e) return nullptr;
    std::snprintf(e->name, sizeof e->name, "%s", key);
    e->index = uint8_t(n);
    *at = e;
    if (index) *index = n;
    return nullptr;
}

VXHANDLE etxegf_AddBitmapFill(VXHANDLE bitmap, int32_t* index, EtxEgfDocument* doc, const char* key) {
    if (!doc) return 0;
    // Stays -1 when the lookup found no room, which tells a full cache from a fresh entry.
    int32_t at = -1;
    EtxFillEntry* hit = etxegf_FindFill(&doc->fills, key, &at);
    // Without a bitmap this is a lookup. The first one for a key creates the entry and returns 0;
    // the later call with the bitmap then finds that entry and fills it in.
    if (!bitmap) {
        if (hit && index) *index = at;
        return hit ? hit->bitmap : 0;
    }
    if (!hit) {
        // The entry appended by the lookup, if there was room.
        for (EtxFillEntry* e = doc->fills; e; e = e->next)
            if (e->index == at && strcasecmp(e->name, key) == 0) hit = e;
    }
    if (!hit || at < 0) return 0;
    if (index) *index = at;
    hit->bitmap = bitmap;
    // The layer's table gets the bitmap under the same index that the polygon stores.
    if (doc->layerFills) {
        const EGF_RasterFillStyle record{at, bitmap, nullptr};
        if (EGF_AddRasterFillStyle(doc->layerFills, &record) != 0) return 0;
    }
    return bitmap;
}

void etxegf_FreeFillCache(EtxEgfDocument* doc) {
    if (!doc) return;
    for (EtxFillEntry* e = doc->fills; e;) {
        // Read before the entry is freed. Only the entries go here; the bitmap handles in them are
        // not deleted.
        EtxFillEntry* next = e->next;
        RMM_Free(e);
        e = next;
    }
    doc->fills = nullptr;
}

namespace {
// A plain text piece stands where its object draws its text: on the baseline the object's box
// gives (a run's own, moved for its script). Set by its top, the font library's share of
// the ascent put it up to a sixth of an em higher.
void SetOnBaseline(EEL_OBJECT* piece, EtxObject* object, int32_t resolution) {
    const EtxBox* box = etxobj_GetBox(object);
    // An object that is no text run uses its box's ascent, or 0 when it has no box.
    const int32_t base = object->kind == kTextRun ? EtxTextRunBaseline(object) : box ? box->ascent : 0;
    EEL_TEXT& t = piece->u.text;
    t.anchor.y = Sat(int64_t(t.anchor.y) + EtxToElement(base, resolution));
    t.parms.textFlags |= 3u << 3;  // baseline
    // The run's script is in its size and baseline already: the element's own script marks
    // would shrink it and move it a second time.
    t.parms.charAttributes &= ~0xCu;
    EEL_CalcObjectMer(nullptr, piece);
}
}  // namespace

EEL_OBJECT* etxegf_CopyStdObj(EtxObject* object, int32_t resolution) {
    auto* std = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(object, 1, nullptr));
    if (!std) return nullptr;
    EEL_OBJECT* copy = EEL_CopyObject(std);
    if (copy && EGF_GetObjectClass(copy) == EEL_CLASS_TEXT) SetOnBaseline(copy, object, resolution);
    if (!copy || EGF_GetObjectClass(copy) != EEL_CLASS_GROUP) return copy;
    // Formatted texts at any depth, each with the group that holds it.
    std::vector<std::pair<EEL_OBJECT*, EEL_OBJECT*>> formatted;
    // The members are collected first and replaced afterwards, since swapping them during the walk
    // would change the lists being walked.
    EEL_EnumerateObject(
        nullptr, copy, 31039,
        [](void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) -> int32_t {
            if (e && !ctx->beforeCall && EGF_GetObjectClass(e) == EEL_CLASS_FTEXT)
                reinterpret_cast<std::vector<std::pair<EEL_OBJECT*, EEL_OBJECT*>>*>(user)->push_back({e, ctx->container});
            return 0;
        },
        VXLPARAM(&formatted));
    for (auto [member, container] : formatted) {
        EEL_OBJECT* inner = etxegf_CopyStdObj(static_cast<EtxObject*>(member->u.ftext.textObject), resolution);
        // Where and as the formatted text draws it: scaled, moved to its position and turned.
        if (inner) {
            const EEL_FTEXT& f = member->u.ftext;
            const EEL_POINT origin{0, 0};
            // Scaling is done about the origin before the move; the other way round it would scale
            // the offset too, and a position of 100 at scale 2 would end at 200. The turn comes
            // last, about the final position.
            if (f.xScale != 1.0f || f.yScale != 1.0f) EEL_ScaleObject(nullptr, inner, &origin, f.xScale, f.yScale);
            EEL_MoveObject(nullptr, inner, f.position.x, f.position.y);
            if (f.angle) EEL_RotateObject(nullptr, inner, &f.position, f.angle, 0);
            EEL_CalcObjectMer(nullptr, inner);
        }
        // The replacement marks the old member deleted in place; it goes here.
        if (inner) EEL_ReplaceObject(container, member, inner);
        // Without an element to put in its place, the member is removed all the same.
        EEL_RemoveObject(container, member);
        EEL_DestroyObject(member);
    }
    return copy;
}

int32_t etxegf_MergeInto(EEL_OBJECT* parent, EEL_OBJECT* child, uint32_t flags) {
    // All paths return 0, so the result does not show what became of the child. Past this test it
    // is appended, dissolved or destroyed, and the caller must no longer treat it as its own.
    if (!parent || !child || EGF_GetObjectClass(parent) != EEL_CLASS_GROUP) return 0;
    // Done before the child is taken apart, while its extent can still be read from it.
    if (!EEL_GROUP_MSK(parent->u.group.groupFlags)) {
        EEL_MER m;
        if (EEL_GetObjectMer(child, &m, nullptr) == 0) EEL_ExpandMer(&parent->u.group.mer, &m);
    }
    // A hotspot group is kept whole, because dissolving it would part the hotspot from its visual.
    if (EGF_GetObjectClass(child) != EEL_CLASS_GROUP || EEL_GROUP_HOT(child->u.group.groupFlags)) {
        EEL_AppendObject(parent, child);
        return 0;
    }
    if (EEL_GROUP_MSK(child->u.group.groupFlags)) {
        // Such a group is kept only with at least two members; an empty one or one with a single
        // member is destroyed.
        const EEL_OBJECT* first = child->u.group.first;
        if (first && first->next)
            EEL_AppendObject(parent, child);
        else
            EEL_DestroyObject(child);
        return 0;
    }
    while (EEL_OBJECT* m = child->u.group.first) {
        // Unlinked before it is added elsewhere, since a member's next pointer can serve only one
        // list; this also brings the loop to its end. With bit 0 of flags the members are appended
        // as they are, without it each is merged in turn, so nested groups are dissolved too.
        EEL_RemoveObject(child, m);
        if (flags & 1)
            EEL_AppendObject(parent, m);
        else
            etxegf_MergeInto(parent, m, flags);
    }
    // The members have moved on, so only the empty shell is freed.
    EEL_FreeObject(child);
    return 0;
}

}  // namespace etx
