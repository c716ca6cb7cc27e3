// Shape fills: solid colours, the named hatch patterns, picture and texture bitmaps, linear
// and path gradients, written into a polygon or a fill path element.
#include "etxshplay.h"

#include "etxegf.h"
#include "etxopict.h"
#include "rtfctlwd.h"

#include "vx/pil_paint.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace etx {

namespace {

// Turns a shape's fill settings into style bits on an element and a record of attributes, gradient
// stops and gradient points. etxShapeApplyFill starts from a template, picks a style by fill type,
// works out the colours, hatch or bitmap that type needs, and writes the style into a polygon, a
// box or the caller's path style block. Gradient data does not go into the element: it is left in
// g_last, which etxshp_LastFill exposes and the next successful call overwrites, so it must be
// read before another fill is applied. etxShapeNewFillPath allocates an empty path and runs the
// same routine on it.
constexpr const char* kPatterns[48] = {
    "5%", "10%", "20%", "25%", "30%", "40%", "50%", "60%", "70%", "75%", "80%", "90%",
    "Light downward diagonal", "Light upward diagonal", "Dark downward diagonal", "Dark upward diagonal",
    "Wide downward diagonal", "Wide upward diagonal", "Light vertical", "Light horizontal", "Narrow vertical",
    "Narrow horizontal", "Dark vertical", "Dark horizontal", "Dashed downward diagonal", "Dashed upward diagonal",
    "Dashed horizontal", "Dashed vertical", "Small confetti", "Large confetti", "Zig zag", "Wave", "Diagonal brick",
    "Horizontal brick", "Weave", "Plaid", "Divot", "Dotted grid", "Dotted diamond", "Shingle", "Trellis", "Sphere",
    "Small grid", "Large grid", "Small checker board", "Large checker board", "Outlined diamond", "Solid diamond"};

// Start values as sixteen 32-bit words, where word i lands at byte 4 * i. The patches at bytes 28,
// 36, 44, 48 and 56 therefore change words 7, 9, 11, 12 and 14.
constexpr uint32_t kAttrTemplate[16] = {0x303, 0, 1, 0, 0, 0, 90000000, 0, 0xFFFF, 1, 0, 0, 0, 0x41200000, 0, 0xFF};
constexpr uint32_t kPathTemplate[16] = {0, 0, 0, 0, 0xFFFFFF, 0, 0, 3, 0, 0, 0, 0, 0, 0xFFFF, 0, 0};

// Shared by the whole process and replaced as one block at the end of etxShapeApplyFill; a call
// that fails leaves the previous records here.
EtxShapeFillRecords g_last{};

// Copying through memcpy allows any byte offset, aligned or not, and stores the value in the
// machine's own byte order.
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint32_t Get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
void PutDouble(uint8_t* at, double v) { std::memcpy(at, &v, 8); }

// The record is addressed by byte: six floats of an identity matrix from 0, the stop count at 25,
// one 0xFF byte per stop from 27, colours from 44 and 16-bit positions from 108. Sixteen stops
// fill each of these runs exactly.
struct Gradient {
    uint8_t bytes[204]{};
    int32_t count = 0;
    Gradient() {
        const float m[6] = {1, 0, 0, 1, 0, 0};
        std::memcpy(bytes, m, sizeof m);
    }
    void Add(uint32_t colour, int32_t position) {
        if (count >= 16) return;
        Set(count, colour, position);
        ++count;
    }
    // Slots may be written in any order, because the count becomes the highest slot plus one; a
    // skipped slot would count as a stop of zeros. Positions are clamped to thousandths from 0 to
    // 1000, and slots outside 0 to 15 are ignored.
    void Set(int32_t i, uint32_t colour, int32_t position) {
        if (i < 0 || i >= 16) return;
        bytes[27 + i] = 0xFF;
        Put32(bytes + 44 + 4 * i, colour);
        const uint16_t p = uint16_t(std::clamp(position, 0, 1000));
        std::memcpy(bytes + 108 + 2 * i, &p, 2);
        count = std::max(count, i + 1);
    }
    // The count reaches the byte record only here, so this has to run after the last Set and
    // before the bytes are copied out.
    void Finish() { bytes[25] = uint8_t(std::min(count, 16)); }
};

// Clamping happens in double because converting an out-of-range double to int32_t is undefined.
int32_t Conv(double f, int32_t v) { return int32_t(std::clamp(f * v * kShapeK, -2147483647.0, 2147483647.0)); }

// The shade colours as given, converted, and their 16.16 positions; at most `limit`.
int32_t Shades(const ShapeFill& f, uint32_t* colours, int32_t* positions, int32_t limit) {
    // A missing point list gives 0, which sends the callers to their plain fore and back colour
    // branch. Each point carries the colour in x and the position in y.
    const int32_t n = std::min<int32_t>(f.shadeColors.points ? f.shadeColors.count : 0, limit);
    for (int32_t i = 0; i < n; ++i) {
        colours[i] = etxoshp_Colour(uint32_t(f.shadeColors.points[i].x));
        positions[i] = f.shadeColors.points[i].y;
    }
    return n;
}

}  // namespace

const EtxShapeFillRecords& etxshp_LastFill() { return g_last; }

// Maps a pattern name to its hatch number by table position, with an exact, case-sensitive match.
// Positions 0 to 42 give 306 to 348, "Large grid" at 43 gives 304, and the last four give 349 to
// 352. Reordering the table would change the numbers; null or an unknown name gives -1.
int32_t etxshp_PatternHatch(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < 48; ++i)
        if (std::strcmp(name, kPatterns[i]) == 0) return i < 43 ? 306 + i : i == 43 ? 304 : 349 + (i - 44);
    return -1;
}

// Returns -1 just for a null element. A shape without an active fill still replaces the last
// records, with template attributes and no gradient, so a previous shape's gradient does not
// linger.
int32_t etxShapeApplyFill(EEL_OBJECT* e, uint8_t* pathStyle, void* target, EtxObject* shape, int32_t x0, int32_t y0,
                          int32_t x1, int32_t y1, const EtxShapeOutput* out) {
    (void)target;
    if (!e) return -1;
    ShapeObject* s = ShapeOf(shape);
    uint8_t attr[64];
    for (int i = 0; i < 16; ++i) Put32(attr + 4 * i, kAttrTemplate[i]);
    EtxShapeFillRecords rec{};
    // A missing output or a resolution that is not positive falls back to 1, so the gradient
    // points do not collapse to zero.
    const double r = out && out->resolution > 0 ? out->resolution : 1;
    uint32_t style = 1;
    Gradient grad;
    bool hasGradient = false;
    int32_t points[10]{};
    int32_t pointCount = 0;
    int32_t hatch = -1;
    VXHANDLE bitmap = 0;
    int32_t tile = 0;
    const bool filled = s && s->fill && s->typeInfo && s->typeInfo->fFilled;
    if (filled) {
        const ShapeFill& f = *s->fill;
        Put32(attr + 48, 0);
        Put32(attr + 28, (Get32(attr + 28) | 1u) & ~2u);
        // Opacity is 16.16 fixed point scaled to a byte and truncated: 65536 gives 255 and 32768
        // gives 127.
        attr[33] = uint8_t(std::clamp(int64_t(double(f.fillOpacity) * 255.0 * (1.0 / 65536.0)), int64_t(0), int64_t(255)));
        const int16_t focus = int16_t(f.fillFocus);
        uint32_t colours[16];
        int32_t pos[16];
        switch (f.fillType) {
        case 7: {
            style = 9;
            hasGradient = true;
            // The sign is dropped, so -45 and 45 degrees choose the same direction. The exact
            // comparisons below work because whole multiples of 45 have no rounding error in this
            // conversion.
            const float a = std::fabs(float(f.fillAngle) * (1.0f / 65536.0f));
            int32_t dir = 0;
            int32_t p0x = x0, p0y = y0, p1x = 0, p1y = 0;
            // The two points are the ends of the colour run: left to right for direction 1, top to
            // bottom for 0, top-left to bottom-right for 2, and top-right to bottom-left for 3.
            if (a == 90 || a == 270) p1x = x1, p1y = y0, dir = 1;
            else if (a == 0 || a == 180) p1x = x0, p1y = y1, dir = 0;
            else if (a == 135 || a == 315) p1x = x1, p1y = y1, dir = 2;
            else if (a == 45 || a == 225) p0x = x1, p0y = y0, p1x = x0, p1y = y1, dir = 3;
            pointCount = 2;
            points[0] = Conv(r, p0x), points[1] = Conv(r, p0y), points[2] = Conv(r, p1x), points[3] = Conv(r, p1y);
            rec.direction = dir;
            // Direction 3 swaps the meaning of focus 0 and focus 100, while the meaning of 50 and
            // -50 swaps for every direction but 0. The two tests are separate for that reason.
            const bool d012 = dir != 3;
            const int32_t n = Shades(f, colours, pos, 16);
            if (n > 0) {
                if ((focus == 100 && d012) || (focus == 0 && !d012)) {
                    // A 16.16 position becomes thousandths, so 32768 gives 500. The 64-bit product
                    // keeps a large position from overflowing before Set clamps it.
                    for (int32_t i = 0; i < n; ++i) grad.Set(i, colours[i], int32_t(int64_t(pos[i]) * 1000 / 65536));
                } else if ((focus == 0 && d012) || (focus == 100 && !d012)) {
                    // Reversal flips both slot and position so that positions still rise with the
                    // slot: 0, 16384 and 65536 become 1000, 750 and 0 in slots 2, 1 and 0.
                    for (int32_t i = 0; i < n; ++i)
                        grad.Set(n - 1 - i, colours[i], 1000 - int32_t(int64_t(pos[i]) * 1000 / 65536));
                } else if ((focus == 50 && dir == 0) || (focus == -50 && dir != 0)) {
                    // Mirrored layouts hold twice the colours: the first eight are kept.
                    const int32_t m = std::min(n, 8);
                    // The run is squeezed into the first half and mirrored in the second. Three
                    // colours at 0, 32768 and 65536 land at 0, 250 and 500 in slots 0 to 2, and at
                    // 1000, 750 and 500 in slots 5 to 3.
                    for (int32_t i = 0; i < m; ++i) {
                        grad.Set(i, colours[i], int32_t(int64_t(pos[i]) * 500 / 65536));
                        grad.Set(2 * m - 1 - i, colours[i], 1000 - int32_t(int64_t(pos[i]) * 500 / 65536));
                    }
                } else if ((focus == -50 && dir == 0) || (focus == 50 && dir != 0)) {
                    // Here the run starts in the middle and spreads outwards: colour 0 takes slots
                    // m - 1 and m, both at 500. Eight colours already use all sixteen slots.
                    const int32_t m = std::min(n, 8);
                    for (int32_t i = 0; i < m; ++i) {
                        grad.Set(m - 1 - i, colours[i], 500 - int32_t(int64_t(pos[i]) * 500 / 65536));
                        grad.Set(m + i, colours[i], 500 + int32_t(int64_t(pos[i]) * 500 / 65536));
                    }
                }
            } else {
                uint32_t list[3];
                int32_t count = 0;
                if ((focus == 0 && d012) || (focus == 100 && !d012)) list[0] = f.fillBackColor, list[1] = f.fillColor, count = 2;
                else if ((focus == 100 && d012) || (focus == 0 && !d012)) list[0] = f.fillColor, list[1] = f.fillBackColor, count = 2;
                else if ((focus == 50 && dir == 0) || (focus == -50 && dir != 0))
                    list[0] = f.fillColor, list[1] = f.fillBackColor, list[2] = f.fillColor, count = 3;
                else if ((focus == -50 && dir == 0) || (focus == 50 && dir != 0))
                    list[0] = f.fillBackColor, list[1] = f.fillColor, list[2] = f.fillBackColor, count = 3;
                // Two colours land at 0 and 1000, three at 0, 500 and 1000. A focus outside the
                // handled values leaves count at 0, so the division by count - 1 is not reached.
                for (int32_t i = 0; i < count; ++i) grad.Set(i, list[i], int32_t(double(i) / (count - 1) * 1000));
            }
            break;
        }
        case 6: {
            style = 10;
            hasGradient = true;
            Put32(attr + 36, Get32(attr + 36) & ~3u);
            // Point 0 holds half the width and half the height; points 1 to 4 are the corners
            // top-left, bottom-left, bottom-right and top-right. The stops set without shade
            // colours follow this order.
            const int32_t xy[10] = {(x1 - x0) / 2, (y1 - y0) / 2, x0, y0, x0, y1, x1, y1, x1, y0};
            pointCount = 5;
            for (int i = 0; i < 10; ++i) points[i] = Conv(r, xy[i]);
            const int32_t n = Shades(f, colours, pos, 16);
            if (n > 0) {
                Put32(attr + 44, (Get32(attr + 44) | 1u) & ~2u);
                for (int32_t i = 0; i < n; ++i) {
                    if (focus == 100) grad.Set(n - 1 - i, colours[i], 1000 - int32_t(int64_t(pos[i]) * 1000 / 65536));
                    else grad.Set(i, colours[i], int32_t(int64_t(pos[i]) * 1000 / 65536));
                }
            } else {
                // Each stop belongs to a point, hence position 0 for all five. With focus 0 the
                // first point takes the back colour and the corners the fill colour; any other
                // focus swaps them.
                for (int32_t i = 0; i < 5; ++i)
                    grad.Set(i, (i == 0) == (focus == 0) ? f.fillBackColor : f.fillColor, 0);
            }
            break;
        }
        case 5: {
            style = 10;
            hasGradient = true;
            Put32(attr + 36, Get32(attr + 36) & ~3u);
            int32_t xy[10] = {x0, y0, x0, y1, x1, y1, x1, y0, x0, y0};
            // The fill-to values are tested just for being non-zero: both set means the right or
            // bottom edge, both clear the left or top. When one of a pair is set alone, corner
            // stays -1 and the stops without shade colours become 0.
            const bool lr = f.fillToLeft && f.fillToRight, tb = f.fillToTop && f.fillToBottom;
            const bool lr0 = !f.fillToLeft && !f.fillToRight, tb0 = !f.fillToTop && !f.fillToBottom;
            int32_t corner = -1;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
            if (lr && tb0) xy[0] = x1, xy[1] = y0, corner = 1;
            else if (lr0 && tb) xy[0] = x0, xy[1] = y1, corner = 2;
            else if (lr && tb) xy[0] = x1, xy[1] = y1, corner = 3;
            else if (lr0 && tb0) corner = 0;
            pointCount = 5;
            for (int i = 0; i < 10; ++i) points[i] = Conv(r, xy[i]);
            const int32_t n = Shades(f, colours, pos, 16);
            if (n > 0) {
                Put32(attr + 44, (Get32(attr + 44) | 1u) & ~2u);
                for (int32_t i = 0; i < n; ++i)
                    grad.Set(n - 1 - i, colours[i], 1000 - int32_t(int64_t(pos[i]) * 1000 / 65536));
            } else {
                // Rows follow the corner number and columns the five points; true takes the fill
                // colour and false the back colour.
                static const bool kOn[4][5] = {{true, false, false, false, true},
                                               {true, false, false, true, false},
                                               {true, true, false, false, false},
                                               {true, false, true, false, false}};
                for (int32_t i = 0; i < 5; ++i)
                    grad.Set(i, corner < 0 ? 0u : kOn[corner][i] ? f.fillColor : f.fillBackColor, 0);
            }
            break;
        }
        // An unknown pattern name still selects style 4, but the element's hatch field is then
        // left as it was.
        case 1: {
            style = 4;
            hatch = etxshp_PatternHatch(f.fillBlipName);
            Put32(attr + 56, f.fillBackColor);
            break;
        }
        case 2:
        case 3: {
            static const int32_t wmf = rtfparse_TokenLookupInfoByName("wmetafile", 9)->tokenId,
                                 emf = rtfparse_TokenLookupInfoByName("emfblip", 7)->tokenId;
            const EtxPicture* pic = PictureOf(f.fillBlip);
            // Metafile pictures are passed over and keep the solid style. The name must not be
            // empty because it is the key under which the document keeps the bitmap.
            if (pic && pic->format != uint32_t(wmf) && pic->format != uint32_t(emf) && f.fillBlipName[0]) {
                char name[255];
                // strncpy does not terminate a name that fills the limit, so the last byte is set
                // by hand. Longer names are looked up and registered by their first 254
                // characters.
                std::strncpy(name, f.fillBlipName, 254);
                name[254] = 0;
                if (out && out->document) {
                    for (EtxFillEntry* c = out->document->fills; c; c = c->next)
                        if (std::strcmp(c->name, name) == 0) bitmap = c->bitmap;
                }
                if (!bitmap) {
                    if (auto* pe = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(f.fillBlip, 0, nullptr))) {
                        // For a grouped picture just the first member is considered, and it has to
                        // be a paste element that holds a raster.
                        EEL_OBJECT* first = pe->type == EEL_TYPE_GROUP ? pe->u.group.first : pe;
                        if (first && first->type == EEL_TYPE_PASTE && first->u.paste.raster) {
                            bitmap = VXHANDLE(PIL_TileRasterToColorBitmap(first->u.paste.raster, 1, 1, static_cast<const SEL_CLOR*>(first->u.paste.colourTable)));
                            if (bitmap && out && out->document) {
                                int32_t index = 0;
                                // Registering the new bitmap under its name lets the next shape
                                // with the same picture find it in the loop above instead of
                                // converting the raster again.
                                etxegf_AddBitmapFill(bitmap, &index, out->document, name);
                            }
                        }
                    }
                }
                if (bitmap) {
                    // The style changes only once a bitmap exists, so a picture that could not be
                    // converted falls back to solid. The tile value is 2 for fill type 3 and 1 for
                    // type 2.
                    style = 8;
                    tile = f.fillType == 3 ? 2 : 1;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // The fill style into the element.
    if (e->type == EEL_TYPE_PATH && pathStyle) {
        // The style occupies the low four bits of the word; the other bits are kept.
        Put32(pathStyle + 28, (Get32(pathStyle + 28) & ~0xFu) | style);
        if (hatch >= 0) Put32(pathStyle + 40, uint32_t(hatch));
        if (bitmap) std::memcpy(pathStyle + 44, &bitmap, std::min(sizeof bitmap, size_t(4))), Put32(pathStyle + 48, uint32_t(tile));
    } else if (e->type == EEL_TYPE_POLYGON || e->type == EEL_TYPE_BOX) {
        // A box is written through the polygon member, which relies on both records placing these
        // fields alike.
        EEL_POLYGON& p = e->u.polygon;
        if (filled) p.area.areaFlags = (p.area.areaFlags & ~0xFu) | style;
        if (hatch >= 0) p.hatchStyle = uint32_t(hatch);
        if (bitmap) p.rop = uint32_t(tile);
    }
    grad.Finish();
    std::memcpy(rec.attributes, attr, 64);
    std::memcpy(rec.gradient, grad.bytes, 204);
    rec.hasGradient = hasGradient ? 1 : 0;
    rec.pointCount = pointCount;
    std::memcpy(rec.points, points, sizeof points);
    g_last = rec;
    return 0;
}

// Gives the caller an empty path to own and to add outline pieces to. The result is null when the
// shape has no shape object, the allocation fails or the fill cannot be applied; in the last case
// the path is destroyed here.
EEL_OBJECT* etxShapeNewFillPath(void* target, EtxObject* shape, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                const EtxShapeOutput* out) {
    ShapeObject* s = ShapeOf(shape);
    if (!s) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PATH);
    if (!e) return nullptr;
    e->u.path.first = e->u.path.last = nullptr;
    e->u.path.outlineMode = 1;
    uint8_t ps[64];
    for (int i = 0; i < 16; ++i) Put32(ps + 4 * i, kPathTemplate[i]);
    const bool lined = s->line && s->typeInfo && s->typeInfo->fLine;
    if (lined) {
        Put32(ps, 7);
        PutDouble(ps + 8, double(s->line->lineWidth));
        Put32(ps + 16, s->line->lineColor);
        Put32(ps + 24, uint32_t(s->line->lineDashing));
    } else {
        Put32(ps + 24, 253);
    }
    const bool filled = s->fill && s->typeInfo && s->typeInfo->fFilled;
    if (filled) {
        Put32(ps + 28, (Get32(ps + 28) & ~0xFu) | 1u);
        Put32(ps + 20, s->fill->fillColor);
        const int32_t type = s->typeInfo->shapeType;
        if (type == 23 || type == 57) ps[32] |= 1;
    } else {
        Put32(ps + 28, Get32(ps + 28) & ~0xFu);
    }
    // This call comes after the solid style is set above, because it replaces those low four bits
    // with the style of the actual fill type.
    if (etxShapeApplyFill(e, ps, target, shape, x0, y0, x1, y1, out) != 0) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    return e;
}

}  // namespace etx
