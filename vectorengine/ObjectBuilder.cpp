/*
 * Turns raw style records and element attributes into the values the drawing objects hold:
 * colours, widths, caps, hatches, points, dashes and gradients. The line and polyline preparation
 * fetches a record with QueryStyle, decodes it with a Read function, which checks the length
 * before reading at fixed byte offsets, and passes the result to PrepareGradient. Points go
 * through PointToDevice, so gradients and outlines share one device space. Apart from a per-thread
 * dash buffer, no state is kept here between calls.
 */
#include "ObjectBuilder.h"

#include "vx/sel_clor.h"
#include "vx/style.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nve {
namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
float F32(const uint8_t* p) {
    uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

bool ReadGradientRecord(const uint8_t* d, size_t n, GradientRecord* o) {
    if (!d || n < kGradientRecordSize) return false;
    for (int i = 0; i < 6; ++i) o->matrix[i] = F32(d + 4 * i);
    o->repeat = d[24];
    o->colourCount = std::min<uint8_t>(d[25], kMaxColours);
    o->blendCount = std::min<uint8_t>(d[26], kMaxColours);
    // Every slot is decoded whatever the counts say; PrepareGradient relies on this when it reads
    // colours 0 and 1 of a shorter list. The tables are spaced for sixteen entries, colours
    // filling bytes 44 to 107, so a larger kMaxColours would make them overlap.
    for (int i = 0; i < kMaxColours; ++i) {
        o->alpha[i] = d[27 + i];
        o->colours[i] = U32(d + 44 + 4 * i);
        o->positions[i] = I16(d + 108 + 2 * i);
        o->blendFactors[i] = I16(d + 140 + 2 * i);
        o->blendPositions[i] = I16(d + 172 + 2 * i);
    }
    return true;
}

bool ReadStrokeRecord(const uint8_t* d, size_t n, StrokeRecord* o) {
    if (!d || n < kStrokeRecordSize) return false;
    o->capAndKind = U32(d);
    o->hatch = U32(d + 4);
    o->alignment = U32(d + 8);
    o->alpha = d[12];
    o->wrap = U32(d + 16);
    o->styleWord = U32(d + 20);
    o->gamma = U32(d + 24);
    o->preset = U32(d + 28);
    o->noCentre = U32(d + 32);
    o->elliptical = U32(d + 36);
    o->angleFlag = U32(d + 40);
    o->angle = int32_t(U32(d + 44));
    o->focusX = I16(d + 48);
    o->focusY = I16(d + 50);
    // The miter limit is an optional tail: a record shorter than 56 bytes gets 10, and so does one
    // whose value is not finite.
    o->hasMiter = n >= 56;
    o->miter = o->hasMiter ? F32(d + 52) : 10.0f;
    if (!std::isfinite(o->miter)) o->miter = 10.0f;
    return true;
}

bool ReadFillRecord(const uint8_t* d, size_t n, FillRecord* o) {
    if (!d || n < kFillRecordSize) return false;
    o->startCap = d[0];
    o->endCap = d[1];
    o->alignment = U32(d + 4);
    o->penKind = U32(d + 8);
    o->penHatch = U32(d + 12);
    o->wrap = U32(d + 16);
    o->styleWord = U32(d + 20);
    o->angle = int32_t(U32(d + 24));
    o->gamma = U32(d + 28);
    o->penAlpha = d[32];
    o->fillAlpha = d[33];
    o->noCentre = U32(d + 36);
    o->focusX = I16(d + 40);
    o->focusY = I16(d + 42);
    o->presetAndShape = U32(d + 44);
    o->angleFlag = U32(d + 48);
    o->miter = F32(d + 52);
    o->hatchBack = U32(d + 56);
    o->hatchBackAlpha = d[60];
    return true;
}

bool ReadLineStyleRecord(const uint8_t* d, size_t n, LineStyleRecord* o) {
    if (!d || n < kLineStyleRecordSize) return false;
    o->endCap = d[0];
    o->fillKind = U32(d + 4);
    o->penKind = U32(d + 8);
    o->fillHatch = U32(d + 12);
    o->penHatch = U32(d + 16);
    o->alignment = U32(d + 20);
    o->wrap = U32(d + 24);
    o->styleWord = U32(d + 28);
    o->angle = int32_t(U32(d + 32));
    o->penAlpha = d[36];
    o->fillAlpha = d[37];
    o->bits = U32(d + 44);
    o->focusX = I16(d + 48);
    o->focusY = I16(d + 50);
    return true;
}

// The data pointer is handed on from the style list with no copy made here. On false the outputs
// are null and zero; an entry of zero length counts as absent.
bool QueryStyle(const DOC_StyleRecord* tables, int list, int32_t number, const uint8_t** data, size_t* length) {
    *data = nullptr;
    *length = 0;
    STYLE_List* l = tables ? tables->lists[list] : nullptr;
    int32_t n = 0;
    void* p = nullptr;
    if (!l || STYLE_QueryData(l, number, &n, &p) != 0 || !p || n <= 0) return false;
    *data = static_cast<const uint8_t*>(p);
    *length = size_t(n);
    return true;
}

gp::ARGB ColourToArgbAlpha(uint32_t colour, uint8_t alpha, const SEL_DSP* display) {
    uint32_t ref = SEL_CLOR_XlatCOLOURtoGUI(colour, display);
    // The GUI colour holds red in its low byte, where ARGB holds blue: 0x332211 with alpha 0x80
    // becomes 0x80112233.
    return gp::ARGB(alpha) << 24 | (ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}
gp::ARGB ColourToArgb(uint32_t colour, const SEL_DSP* display) { return ColourToArgbAlpha(colour, 0xFF, display); }

int32_t WeightToXWork(const EEL_MEAS& weight, const MPL_Map* map) {
    MPL_Meas src{int32_t(weight.unit), weight.value}, dst{0, 0};
    MPL_XlatMEAStoMEAS(&src, &dst, map);
    // An extended work unit is 1/4096 of a work unit: 2.5 becomes 10240. The clamp comes before
    // the cast because converting an out-of-range double to int32_t is undefined.
    double v = dst.value * 4096.0;
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

int32_t HatchStyleFromCode(uint32_t code) {
    // Codes 300 to 352 map straight onto GDI+ hatch styles 0 to 52; 1 to 6 pick basic ones, so 3
    // gives 0, horizontal. Another code gives 53, one past the last style.
    if (code >= 300 && code <= 352) return int32_t(code - 300);
    static const int32_t basic[6] = {3, 1, 0, 4, 5, 2};
    if (code >= 1 && code <= 6) return basic[code - 1];
    return 53;
}

int32_t LineCapFromCode(uint32_t code) {
    // Codes 0 and 3 mean round, 1 means flat, and 10 to 13 are GDI+ values plus ten, so 11 is
    // square. Others pass through unchanged.
    if (code == 0 || code == 3) return 2;
    if (code == 1) return 0;
    if (code >= 10 && code <= 13) return int32_t(code - 10);
    return int32_t(code);
}

int32_t LineJoinFromCode(uint32_t code) {
    // Unlike the caps, code 3 is not folded into round here and passes through as the clipped
    // miter of GDI+.
    if (code == 0) return 2;
    if (code == 1) return 0;
    if (code >= 10 && code <= 13) return int32_t(code - 10);
    return int32_t(code);
}

// The engine's own extended-work-to-display conversion (factors, rotation codes, offset),
// so the renderer's shapes lie where the engine's drawing puts them.
gp::PointF PointToDevice(const EEL_POINT& p, const MPL_Map* map) {
    double x = 0, y = 0;
    MPL_fPT_XWORKtoDISP(double(p.x), double(p.y), &x, &y, map);
    return {float(x), float(y)};
}

int32_t FillModeFromFlag(uint8_t flag) { return flag == 0 ? 1 : 0; }

void RectFromCorners(float out[4], float x1, float x2, float y1, float y2, float angle) {
    out[0] = x1;
    out[1] = y1;
    out[2] = x2 - x1;
    out[3] = y2 - y1;
    // The sides swap but the corner stays: (10, 20)-(110, 60) at 90 gives 40 by 100, still at (10,
    // 20), so a caller that turns about the centre must recentre. The comparison is exact.
    if (angle == 90.0f || angle == 270.0f) std::swap(out[2], out[3]);
}

std::vector<gp::PointF> DashPoints(const EEL_POINT* points, uint32_t n, const CFG_DashRecord* record,
                                   const MPL_Map* map, const SEL_DSP* display, uint32_t closed, double scale) {
    std::vector<gp::PointF> out;
    if (!record || !points || n == 0) return out;
    std::vector<MPL_Point> in(n);
    for (uint32_t i = 0; i < n; ++i) in[i] = {points[i].x, points[i].y};
    // Kept between calls: the expansion writes every entry it counts, and a fresh
    // zero-filled buffer per element cost more than the dashes themselves.
    thread_local std::vector<DashPoint> buffer;
    size_t capacity = kDashBuffer;
    uint32_t got = 0;
    uint8_t mode = 0;
    for (;;) {
        if (buffer.size() < capacity) buffer.resize(capacity);
        got = EGF_getDashPoints(in.data(), n, buffer.data(), capacity, record, map, display, closed, scale, &mode);
        // A count equal to the capacity may mean a cut list, so the expansion is repeated with up
        // to four times the room until it fits or kDashCeiling is reached.
        if (got < capacity || capacity >= kDashCeiling) break;
        capacity = std::min(capacity * 4, kDashCeiling);
    }
    got = std::min<uint32_t>(got, uint32_t(capacity));
    out.resize(got);
    for (uint32_t i = 0; i < got; ++i) {
        // Bit 0 of mode marks points still in extended work units; without it they are taken as
        // device coordinates.
        if (mode & 1) out[i] = PointToDevice(EEL_POINT{buffer[i].x, buffer[i].y}, map);
        else out[i] = {float(buffer[i].x), float(buffer[i].y)};
    }
    return out;
}

std::vector<gp::PointF> LineDashPoints(const EEL_OBJECT* e, CFG_DashRecord* table, const MPL_Map* map,
                                       const SEL_DSP* display) {
    const EEL_LINE& l = e->u.line;
    const CFG_DashRecord* r = EGF_SelectDashPattern(table, l.line.lineStyle);
    EEL_POINT pts[2] = {l.start, l.end};
    return DashPoints(pts, 2, r, map, display, 0, l.dashScale);
}

std::vector<gp::PointF> SegmentDashPoints(const EEL_POINT& a, const EEL_POINT& b, const CFG_DashRecord* record,
                                          const MPL_Map* map, const SEL_DSP* display) {
    EEL_POINT pts[2] = {a, b};
    return DashPoints(pts, 2, record, map, display, 0, 1.0);
}

PenSetup PrepareWeightAndColour(const EEL_LineParms& line, const EEL_CADLAYER* pen, const MPL_Map* map,
                                const SEL_DSP* display) {
    PenSetup s;
    s.colour = EGF_ResolveColour(line.colour, pen);
    int32_t xwork = WeightToXWork(line.width, map);
    double device;
    // Unit 14 takes the converted value as the device width and rounds the extended weight up: 0.3
    // gives 1229, where WeightToXWork truncates 1228.8 to 1228.
    if (line.width.unit == 14) {
        MPL_Meas src{14, line.width.value}, dst{0, 0};
        MPL_XlatMEAStoMEAS(&src, &dst, map);
        device = dst.value;
        double up = std::ceil(dst.value * 4096.0);
        xwork = std::isfinite(up) ? int32_t(std::clamp(up, -2147483648.0, 2147483647.0)) : 0;
    } else {
        device = MPL_SC_XWORKtoDISPF(xwork, map);
    }
    if (!std::isfinite(device)) device = 1.0;
    // Runs before the minimum weight test, so a hairline or sub-pixel line can still be widened by
    // it; with xwork at 1, a minimum above 1 wins.
    if ((display && display->more[kDspHairline]) || device < 1.0) {
        xwork = 1;
        device = 1.0;
    }
    if (display) {
        // The minimum weight raises the device width to its own display length.
        int32_t minimum = MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(display->more[EGF_DSP_MIN_LINE_WIDTH], map));
        if (minimum > xwork) {
            xwork = minimum;
            device = std::max(device, MPL_SC_XWORKtoDISPF(minimum, map));
        }
    }
    if (OBJ_Object* masks = display ? EGF_GetDisplayMaskTable(display) : nullptr) {
        // The mask works in whole work units, so 10240 goes in as 2. The finer device width is
        // kept unless the mask changes that number to another positive one.
        int32_t work = int32_t(xwork / 4096);
        int32_t width = work;
        EGF_ApplyColourMask(masks, map, &s.colour, &width);
        if (width != work && width > 0) device = width;
    }
    s.width = float(device);
    return s;
}

void PrepareGradient(ShapeObject* o, const StrokeRecord& s, const GradientRecord* g, const EEL_POINT* points,
                     uint16_t count, const EEL_CADLAYER* pen, const MPL_Map* map, const SEL_DSP* display) {
    Gradient& d = o->gradient;
    d.wrap = int32_t(s.wrap);
    d.gamma = s.gamma != 0;
    d.angleFlag = s.angleFlag != 0;
    if (!g) return;
    const float* m = g->matrix;
    bool identity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
    bool finite = std::all_of(m, m + 6, [](float v) { return std::isfinite(v); });
    // The object owns this matrix and its destructor frees it; overwriting an existing one would
    // leak it.
    if (!identity && finite && !o->brushTransform) gp::GdipCreateMatrix2(m[0], m[1], m[2], m[3], m[4], m[5], &o->brushTransform);
    int n = g->colourCount;
    auto colour = [&](int i) {
        return ColourToArgbAlpha(EGF_ResolveColour(g->colours[i], pen), g->alpha[i], display);
    };
    if (n > 2) {
        for (int i = 0; i < n; ++i) {
            d.colours.push_back(colour(i));
            d.positions.push_back(g->positions[i] / 1000.0f);
        }
    } else {
        d.start = colour(0);
        d.end = colour(1);
    }
    for (int i = 0; i < g->blendCount; ++i) {
        d.blendFactors.push_back(g->blendFactors[i] / 1000.0f);
        d.blendPositions.push_back(g->blendPositions[i] / 1000.0f);
    }
    bool have = points && count > 0;
    if (o->penKind == 9) {
        if (have) d.from = PointToDevice(points[0], map);
        if (have && count > 1) d.to = PointToDevice(points[1], map);
        if (s.angle != 0) {
            int32_t code = MPL_GetRotation(map);
            // The converted angle is scaled by a millionth to degrees: 45000000 gives 45.
            d.angleDegrees = float(MPL_XANG_WORKtoDISP(s.angle, &code) * 1e-6);
        }
    } else if (o->penKind == 10) {
        d.noCentre = s.noCentre != 0;
        d.preset = s.preset != 0;
        d.elliptical = s.elliptical != 0;
        if (have && !d.noCentre) d.from = PointToDevice(points[0], map);
        d.focusX = s.focusX / 1000.0f;
        d.focusY = s.focusY / 1000.0f;
        if (d.preset && n > 0) {
            int r = g->repeat;
            // Neighbouring cycles share an entry: three colours with repeat 1 need 2 * 1 + 3 = 5
            // places, not 6. At the shared place the next cycle's first colour is written last and
            // stays.
            size_t total = size_t(n - 1) * r + n;
            d.surround.assign(total, 0);
            d.surroundPositions.assign(total, 0);
            for (int j = 0; j <= r; ++j)
                for (int i = 0; i < n; ++i) {
                    size_t at = size_t(n - 1) * j + i;
                    d.surround[at] = colour(i);
                    // Stored positions run backwards, and the first is the length of one cycle:
                    // 500, 250, 0 with repeat 1 gives 0, 0.25, 0.5 for j = 0 and 0.5, 0.75, 1 for
                    // j = 1.
                    d.surroundPositions[at] = (1000.0f - g->positions[0] * float(r - j) - g->positions[i]) / 1000.0f;
                }
            // Thousandths can miss the ends: a cycle of 333 with repeat 2 starts at 0.001, so both
            // ends are pinned.
            d.surroundPositions.front() = 0.0f;
            d.surroundPositions.back() = 1.0f;
        } else if (n > 0) {
            d.start = colour(0);
            for (int i = 1; i < n; ++i) d.surround.push_back(colour(i));
        }
        if (d.elliptical && have && count > 2) {
            // Radii are device differences made positive, as a turned or mirrored view can flip
            // their signs: centre (50, 40) and point (80, 20) give 30 and 20.
            gp::PointF c = PointToDevice(points[1], map), k = PointToDevice(points[2], map);
            d.shape = {c, {std::fabs(k.X - c.X), std::fabs(k.Y - c.Y)}};
        } else if (have) {
            // An elliptical gradient with fewer than three points also ends up here, as a polygon.
            // Point 0 is skipped even when noCentre leaves it unused.
            for (uint16_t i = 1; i < count; ++i) d.shape.push_back(PointToDevice(points[i], map));
        }
    }
}

} // namespace nve
