// PostScript images as pasted rasters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPageUnit = 1366;  // a unit of the 1200-per-inch page, in extended work units
uint8_t g_paletteCache[256];

int32_t tr(double v) {
    const double r = std::trunc(v);
    return int32_t(std::fmax(-2147483647.0, std::fmin(2147483647.0, r == r ? r : 0)));
}

// 0 for the integer 0 or the real 0.0; 1 only for the integer 1; -1 otherwise.
int decodeValue(const PsObject& o) {
    if ((o.type == PS_TINT && o.v.i == 0) || (o.type == PS_TREAL && o.v.r == 0.0f)) return 0;
    if (o.type == PS_TINT && o.v.i == 1) return 1;
    return -1;
}

bool decodePair(const PsObject* decode, int* d0, int* d1) {
    if (!decode || decode->type != PS_TARRAY || decode->length < 2) return false;
    PsObject a, b;
    if (PS_ArrayGet(decode, 0, &a) != 0 || PS_ArrayGet(decode, 1, &b) != 0) return false;
    *d0 = decodeValue(a);
    *d1 = decodeValue(b);
    return true;
}

// The Decode array beside colour rows that hold the image's own grey or RGB samples: each
// component maps 0..255 onto Dmin..Dmax (one pair for all three when the array has fewer than
// six numbers). False when it changes nothing or is no map within 0..1 (the CIE-based
// families' ranges, which their conversion has taken already).
bool decodeTables(const PsObject* decode, uint8_t table[3][256]) {
    if (!decode || decode->type != PS_TARRAY || decode->length < 2) return false;
    const int32_t pairs = decode->length >= 6 ? 3 : 1;
    float range[3][2];
    bool identity = true;
    for (int32_t c = 0; c < pairs; ++c)
        for (int32_t k = 0; k < 2; ++k) {
            PsObject e;
            if (PS_ArrayGet(decode, 2 * c + k, &e) != 0) return false;
            const float v = e.type == PS_TINT ? float(e.v.i) : e.type == PS_TREAL ? e.v.r : -1.0f;
            if (!(v >= 0.0f && v <= 1.0f)) return false;
            range[c][k] = v;
            identity = identity && v == float(k);
        }
    if (identity) return false;
    for (int32_t c = 0; c < 3; ++c) {
        const float* r = range[pairs == 3 ? c : 0];
        for (int32_t v = 0; v < 256; ++v)
            table[c][v] = uint8_t(std::lround(255.0 * (double(r[0]) + double(v) / 255.0 * double(r[1] - r[0]))));
    }
    return true;
}

bool near(float a, float b, float tolerance) { return tolerance > 0 ? std::fabs(a - b) < tolerance : a == b; }
}  // namespace

int32_t psdrv_PlacementCode(const float c[4][2], float tol) {
    const float x0 = c[0][0], y0 = c[0][1], x1 = c[1][0], y1 = c[1][1], x2 = c[2][0], y2 = c[2][1];
    if (near(x0, x2, tol) && y0 < y2 && x0 < x1) return 6;
    if (near(x0, x2, tol) && y0 < y2) return 2;
    if (near(x0, x2, tol) && x0 > x1) return 4;
    if (near(x0, x1, tol) && x0 > x2 && y0 > y1) return 3;
    if (near(x0, x1, tol) && x2 > x0 && y1 > y0) return 1;
    // The quarter turns mirrored across: codes 1 and 3 drawn from the other side (5 and 7).
    if (near(x0, x1, tol) && x0 > x2 && y1 > y0) return 5;
    if (near(x0, x1, tol) && x2 > x0 && y0 > y1) return 7;
    return -1;
}

void psdrv_PlaceRotatedImage(PsDriver* d, const PsImageBegin* b) {
    EEL_PASTE& p = d->page.paste;
    const double theta = double(3600 - b->angle) * kPi / 1800.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    float r[4][2];
    for (int k = 0; k < 4; ++k) {
        const double x = b->corners[k][0] - b->centre[0], y = b->corners[k][1] - b->centre[1];
        r[k][0] = float(x * cs - y * sn + b->centre[0]);
        r[k][1] = float(x * sn + y * cs + b->centre[1]);
    }
    const int32_t x0 = tr(r[0][0] * 4096.0), y0 = tr(r[0][1] * -4096.0);
    // The box spans the turned image from P0 to the corner opposite it: P2 lies on P0's own
    // edge and would leave a box of no width.
    const int32_t x2 = tr(r[3][0] * 4096.0), y2 = tr(r[3][1] * -4096.0);
    p.rect = {std::min(x0, x2), std::max(x0, x2), std::min(y0, y2), std::max(y0, y2)};
    EEL_POINT corner{p.rect.x1, p.rect.y1};
    const EEL_POINT origin{tr(b->corners[0][0] * 4096.0), tr(b->corners[0][1] * -4096.0)};
    EEL_RotatePointByAngle(b->angle, &origin, &corner);
    const int32_t dx = origin.x - corner.x, dy = origin.y - corner.y;
    p.rect.x1 += dx, p.rect.x2 += dx, p.rect.y1 += dy, p.rect.y2 += dy;
    // The mirrored quarter turns are placed upright; turned back by an angle they keep code 0.
    const int32_t code = psdrv_PlacementCode(r, 1.0f);
    p.orientation = uint8_t(code < 0 || code == 5 || code == 7 ? 0 : code);
}

int psdrv_ImageBegin(PsDriver* d, const PsImageBegin* b) {
    if (!b) return 1;
    // A colour paste turned by an angle draws its white as a wrong-shaped patch of paper, so
    // such images are refused and come as rectangles; upright ones (quarter turns and
    // mirrors too) are pasted.
    const bool one = b->width == 1 && b->height == 1;
    const bool turned = (g_ps && g_ps->patternPainting) || (!one && b->angle != 0 && psdrv_PlacementCode(b->corners, 0) < 0);
    if (b->mode > 0 && turned) return 1;
    PsPageTarget& t = d->page;
    if (psdrv_PlacePaste(d, b) != 0) return 1;
    EEL_PASTE& p = t.paste;
    const int32_t mode = d->imageMode;
    const int16_t mc[3] = {int16_t(b->maskColor[0]), int16_t(b->maskColor[1]), int16_t(b->maskColor[2])};
    int32_t format = 4;
    if (mode == 0) {
        int d0 = 0, d1 = 1;
        const bool has = decodePair(b->decode, &d0, &d1);
        const uint32_t word = psdrv_ColourWord(mc);
        if (!has || (d0 == 0 && d1 == 1)) {
            p.rop = (p.rop & ~6u) | 1u;
            p.colour = word;
            d->maskColour = word;
        } else if (d0 == 1 && d1 == 0) {
            p.rop &= ~7u;
            p.colour = word == 0 ? 0xFFFFFF : word;
        }
        SEL_CLOR_AddColour(t.pasteColours, psdrv_SelColour(p.colour));
    } else if (mode > 0) {
        p.rop &= ~7u;
        format = 15;
    }
    p.colour2 = 0xFFFFFF;
    p.rop2 = (p.rop2 & ~6u) | 1u;
    // A mask painted in white, and a colour image, whose white samples are paint too.
    if ((mode == 0 && mc[0] == 255 && mc[1] == 255 && mc[2] == 255) || mode > 0) {
        p.rop &= ~7u;
        p.rop2 &= ~7u;
    }
    if (b->width > 0 && b->height > 0) t.pasteBuilder = PIL_BuildPaste_Open(d->imageRowLength, d->imageRows, format);
    std::memset(g_paletteCache, 0, sizeof g_paletteCache);
    return 0;
}

int psdrv_PlacePaste(PsDriver* d, const PsImageBegin* b) {
    PsPageTarget& t = d->page;
    if (t.pasteBuilder) {
        if (auto* r = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(t.pasteBuilder))) OBJ_DestroyObjectTrace(r, "driver", __LINE__);
        t.pasteBuilder = nullptr;
    }
    if (t.pasteColours) {
        SEL_CLOR_Free(t.pasteColours);
        t.pasteColours = nullptr;
    }
    std::memset(&t.paste, 0, sizeof t.paste);
    EEL_PASTE& p = t.paste;
    p.rop &= ~7u;
    p.rotation = b->angle;
    const bool patternImage = g_ps && g_ps->patternPainting;
    int32_t code = -1;
    if (!patternImage) {
        if (b->width == 1 && b->height == 1) code = 0;
        else code = psdrv_PlacementCode(b->corners, 0);
        if (code >= 0) p.rotation = 0;
    }
    p.orientation = uint8_t(code < 0 ? 0 : code);
    if (!patternImage && p.rotation == 0) {
        const float* c0 = b->corners[0];
        const float* c1 = b->corners[1];
        const float* c2 = b->corners[2];
        p.rect = {tr(4096.0 * std::min({c0[0], c1[0], c2[0]})), tr(4096.0 * std::max({c0[0], c1[0], c2[0]})),
                  tr(-4096.0 * std::max({c0[1], c1[1], c2[1]})), tr(-4096.0 * std::min({c0[1], c1[1], c2[1]}))};
        // The box holds its far edges: they end inside the image, or the paste is drawn a
        // pixel wider than the image and every pixel lands one off.
        if (p.rect.x2 - p.rect.x1 > kPageUnit) p.rect.x2 -= kPageUnit;
        if (p.rect.y2 - p.rect.y1 > kPageUnit) p.rect.y2 -= kPageUnit;
        // A mirrored raster is drawn by the order of its rectangle, which the display
        // flips by; its mirrored orientation codes would turn the raster as well.
        if (p.orientation == 4) std::swap(p.rect.x1, p.rect.x2), p.orientation = 0;
        if (p.orientation == 6) std::swap(p.rect.y1, p.rect.y2), p.orientation = 0;
        if (p.orientation == 5 || p.orientation == 7) std::swap(p.rect.x1, p.rect.x2), p.orientation -= 4;
    } else {
        const float x0 = b->corners[0][0], y0 = b->corners[0][1];
        p.rect = {tr(4096.0 * x0), tr(4096.0 * (x0 + b->deviceWidth)), tr(-4096.0 * y0),
                  tr(4096.0 * (b->deviceHeight - y0))};
        psdrv_PlaceRotatedImage(d, b);
    }
    const int32_t mode = b->mode > 0 ? 1 : b->mode;
    t.pasteColours = SEL_CLOR_Alloc(mode > 0 ? 256 : 2);
    if (!t.pasteColours) return 1;
    d->imageRows = b->height;
    d->imageRowLength = b->width;
    d->imageMode = mode;
    p.colour = 0xFFFFFF;
    if (mode < 0 && d->imageRowLength % 8 == 0) ++d->imageRowLength;
    if (mode == 0 && d->imageRowLength % 16 == 0) ++d->imageRowLength;
    // A widened row's extra column lies past the image: the box takes it too, or every
    // column of an upright paste is drawn a row's share too narrow.
    if (d->imageRowLength > b->width && !patternImage && p.rotation == 0 && p.orientation == 0 && b->width > 0) {
        const int64_t span = int64_t(p.rect.x2) - p.rect.x1;
        const int64_t column = (std::llabs(span) + kPageUnit) / b->width;
        p.rect.x2 = tr(double(p.rect.x2) + double(span >= 0 ? column : -column));
    }
    if (g_ps && b->width > 0 && b->height > 0 && b->deviceWidth != 0 && b->deviceHeight != 0) {
        const int32_t rx = tr(400.0 / (double(b->deviceWidth) / b->width));
        const int32_t ry = tr(400.0 / (double(b->deviceHeight) / b->height));
        int32_t* res = g_ps->device.imageCounters;
        if (res[0] == 0 && res[1] == 0) res[0] = rx, res[1] = ry;
        else if (res[0] > 0) res[0] = res[1] = -1;
    }
    return 0;
}

void psdrv_WidenPasteColours(int32_t bits) {
    PsDriver* d = g_ps ? psdrv_Driver(g_ps) : nullptr;
    SEL_CLOR* map = d ? d->page.pasteColours : nullptr;
    if (!map || map->bits >= bits) return;
    map->bits = map->allocBits = bits;
    map->capacity = bits == 8 ? 256 : 16777216;
}

int psdrv_ImageRow(PsDriver* d, const PsImageRow* r) {
    PsPageTarget& t = d->page;
    if (!r || !r->row || !t.pasteBuilder) return 0;
    if (d->imageMode > 0) {
        const int32_t n = std::min(r->count, d->imageRowLength);
        const uint8_t* row = r->row;
        // The paste takes RGB: grey and CMYK rows (a device whose image model is not RGB) are
        // widened first, never read as three bytes a pixel.
        std::vector<uint8_t> rgb;
        if (r->components != 3 && n > 0) {
            rgb.resize(3 * size_t(n));
            if (r->components == 4) {
                PS_CmykRowToRgb8(row, n, rgb.data());
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    uint8_t* o = rgb.data() + 3 * size_t(i);
                    o[0] = o[1] = o[2] = r->components == 1 ? row[i] : 255;
                }
            }
            row = rgb.data();
        }
        std::vector<uint8_t> decoded;
        uint8_t table[3][256];
        if (n > 0 && decodeTables(r->decode, table)) {
            decoded.assign(row, row + 3 * size_t(n));
            for (size_t i = 0; i < decoded.size(); ++i) decoded[i] = table[i % 3][decoded[i]];
            row = decoded.data();
        }
        // The map and the row in locals: the cache's byte stores may alias any field.
        if (SEL_CLOR* const map = t.pasteColours) {
            const uint8_t* px = row;
            for (const uint8_t* const end = row + 3 * size_t(std::max(n, 0)); px < end; px += 3) {
                const uint32_t key = (px[0] & 0xE0u) + ((px[1] >> 3) & 0x1Cu) + (px[2] >> 6);
                if (g_paletteCache[key]) continue;
                const int32_t at = SEL_CLOR_AddColour(map, (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2]);
                if (at >= 0 && at < 255) g_paletteCache[key] = uint8_t(at + 1);
            }
        }
        PIL_BuildPaste_AddDGN88Line(t.pasteBuilder, 11, n, row);
        return 0;
    }
    const int32_t bytes = (d->imageRowLength + 7) / 8;
    int d0 = 0, d1 = 1;
    const bool has = decodePair(r->decode, &d0, &d1);
    const bool ps = g_ps && g_ps->mode <= 1;
    bool invert;
    if (d->imageMode == 0) invert = has && d0 == 1 && d1 == 0 && !ps;
    else invert = !has || (d0 == 0 && d1 == 1 && ps);
    // The PDF painter hands its one-bit samples over as they are: a 1 marks white in a gray
    // image and no paint in a mask unless Decode is [1 0]; the paste's set bits are its ink.
    if (!ps && g_ps && g_ps->mode >= 2) invert = !(has && d0 == 1 && d1 == 0);
    if (g_ps && g_ps->patternCell) invert = ps;
    std::vector<uint8_t> buf(size_t(bytes) + 8, 0);
    const int32_t own = std::min<int32_t>((r->count + 7) / 8, bytes);
    if (own > 0) std::memcpy(buf.data(), r->row, size_t(own));
    if (invert)
        for (int32_t i = 0; i < bytes; ++i) buf[size_t(i)] ^= 0xFF;
    // The samples past the row's own (the widened row's last column) stay without ink.
    for (int32_t x = std::max<int32_t>(r->count, 0); x < bytes * 8; ++x) buf[size_t(x / 8)] &= uint8_t(~(0x80u >> (x % 8)));
    if (bytes % 2 == 1) buf[size_t(bytes)] = 0xFF;
    PIL_BuildPaste_AddDGN88Line(t.pasteBuilder, 11, d->imageRowLength, buf.data());
    return 0;
}

int psdrv_ImageEnd(PsDriver* d) {
    PsPageTarget& t = d->page;
    auto* raster = t.pasteBuilder ? static_cast<OBJ_Object*>(PIL_BuildPaste_Close(t.pasteBuilder)) : nullptr;
    t.pasteBuilder = nullptr;
    if (g_ps && g_ps->patternCell) {
        // Pattern tiles are not made from images: the cell fill stays plain.
        if (raster) OBJ_DestroyObjectTrace(raster, "driver", __LINE__);
        if (t.pasteColours) SEL_CLOR_Free(t.pasteColours);
        t.pasteColours = nullptr;
        return raster ? 0 : 1;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) {
        if (raster) OBJ_DestroyObjectTrace(raster, "driver", __LINE__);
        if (t.pasteColours) SEL_CLOR_Free(t.pasteColours);
        t.pasteColours = nullptr;
        return 1;
    }
    // Colour rows were built as three planes, which the paste draws only under a 24-bit map.
    if (d->imageMode > 0) psdrv_WidenPasteColours(24);
    e->u.paste = t.paste;
    e->u.paste.raster = raster;
    e->u.paste.colourTable = RMM_ChownName(t.pasteColours, "driver", __LINE__);
    t.pasteColours = nullptr;
    psdrv_AppendPaste(d, e);
    return 0;
}

bool psdrv_AppendPaste(PsDriver* d, EEL_OBJECT* e) {
    PsPageTarget& t = d->page;
    EEL_OBJECT* target = t.target ? t.target : t.root;
    if (!target) {
        EEL_DestroyObject(e);
        return false;
    }
    // A mirrored paste keeps its rectangle's order; the groups take its box.
    const EEL_MER& r = e->u.paste.rect;
    const EEL_MER box{std::min(r.x1, r.x2), std::max(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.y1, r.y2)};
    EEL_AppendObject(target, e);
    EEL_ExpandMer(&target->u.group.mer, &box);
    psdrv_WidenPage(d, target, box);
    return true;
}

void psdrv_SetCmykPaletteEntry(int32_t managed, void* transform, uint8_t* entry, uint32_t cmyk) {
    if (!entry) return;
    if (managed && transform) {
        uint8_t px[4] = {uint8_t(cmyk), uint8_t(cmyk >> 8), uint8_t(cmyk >> 16), uint8_t(cmyk >> 24)};
        if (PIL_TranslateColor(transform, px, 0x305, 1, 1, px, 4) == 0) {
            std::memcpy(entry, px, 3);
            return;
        }
    }
    const int32_t c = int32_t(cmyk & 0xFF), m = int32_t((cmyk >> 8) & 0xFF), y = int32_t((cmyk >> 16) & 0xFF),
                  k = int32_t(cmyk >> 24);
    entry[0] = uint8_t(255 - std::min(255, c + k));
    entry[1] = uint8_t(255 - std::min(255, m + k));
    entry[2] = uint8_t(255 - std::min(255, y + k));
}
