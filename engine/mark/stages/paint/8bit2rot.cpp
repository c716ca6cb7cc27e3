// Lines painted into a bitmap along parallel digital lines: 8-bit lines at any angle of a
// transform (a scaling stage in front makes one sample one step), colour planes at the right
// angles. All lines share one step pattern indexed by the position along the major axis,
// so neighbours stay parallel and leave no gaps; their start points walk the bitmap's border.
#include <algorithm>
#include <cmath>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr const char* k8bit2rotModule = "8bit2rot";

struct RotState {
    int32_t width, height, rowBytes;
    uint8_t* pixels;
    uint8_t* steps;
    int32_t stepCount;
    int32_t x, y;       // start point of the next line
    int32_t endX, endY; // end of the start walk
    int32_t steep;
    int32_t lineX, lineY; // digital line steps
    int32_t walkX, walkY;
    int32_t xFirst;
    double cx[3], cy[3]; // projection onto the image's left edge
    int32_t planes;
    int32_t rightAngle; // painting starts at sample 0, no projection
    int32_t done;
};

void Free(RotState* c) {
    if (!c) return;
    RMM_Free(c->steps);
    RMM_Free(c);
}

inline bool Inside(const RotState* c, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < c->width && y < c->height;
}

inline uint8_t Step(const RotState* c, int64_t position) {
    return position >= 0 && position < c->stepCount ? c->steps[position] : 0;
}

// One step along the digital line from (x, y).
inline void Advance(const RotState* c, int64_t& x, int64_t& y) {
    if (c->steep) {
        if (Step(c, y)) x += c->lineX;
        y += c->lineY;
    } else {
        if (Step(c, x)) y += c->lineY;
        x += c->lineX;
    }
}

// Moves the start point to the next line's start; false when the walk has ended.
bool Walk(RotState* c) {
    const bool firstAlongMajor = c->xFirst ? !c->steep : c->steep;
    int32_t& f = c->xFirst ? c->x : c->y; // coordinate of the first border
    const int32_t fEnd = c->xFirst ? c->endX : c->endY, fStep = c->xFirst ? c->walkX : c->walkY;
    int32_t& s = c->xFirst ? c->y : c->x; // coordinate of the second border
    const int32_t sEnd = c->xFirst ? c->endY : c->endX, sStep = c->xFirst ? c->walkY : c->walkX;
    if (f != fEnd) {
        if (!firstAlongMajor) {
            f += fStep;
            return true;
        }
        const int32_t lineStep = c->xFirst ? c->lineX : c->lineY;
        if (fStep == lineStep) {
            int32_t q = f;
            while (q != fEnd && !Step(c, q)) q += fStep;
            if (q == fEnd) {
                f = fEnd;
                if (s != sEnd) s += sStep; // the corner is turned at once
            } else {
                f = q + fStep;
            }
            return true;
        }
        int32_t q = f, ones = 0;
        while (q != fEnd) {
            q += fStep;
            if (Step(c, q) && ++ones == 2) {
                f = q - fStep;
                return true;
            }
        }
        f = fEnd;
        return true;
    }
    if (s == sEnd) return false;
    if (firstAlongMajor) {
        s += sStep;
        return true;
    }
    // The second border runs along the major axis: zeros are passed over first.
    while (!Step(c, s)) {
        if (s == sEnd) return c->xFirst ? false : true;
        s += sStep;
    }
    if (s == sEnd) return !c->xFirst;
    s += sStep;
    return true;
}

// Paints `count` samples along the digital line from (x, y), inside the bitmap, until they
// run out or the line leaves it. The major coordinate moves every sample, so the samples
// are first cut to what the major axis has left; only a minor step needs a test.
template <int Bytes>
void Run(const RotState* c, int64_t x, int64_t y, int64_t count, const uint8_t* r, const uint8_t* g,
         const uint8_t* b) {
    const int64_t rb = c->rowBytes;
    const uint8_t* steps = c->steps;
    uint8_t* px = c->pixels + y * rb + Bytes * x;
    auto put = [&](int64_t i) {
        if constexpr (Bytes == 3) {
            px[0] = b[i], px[1] = g[i], px[2] = r[i];
        } else {
            px[0] = r[i];
        }
    };
    if (c->steep) {
        const int64_t left = c->lineY > 0 ? c->height - y : y + 1;
        count = std::min(count, left);
        const int64_t major = c->lineY * rb, minor = Bytes * c->lineX;
        for (int64_t i = 0; i < count; ++i) {
            put(i);
            if (steps[y]) {
                x += c->lineX;
                if (uint64_t(x) >= uint64_t(c->width)) return;
                px += minor;
            }
            y += c->lineY;
            px += major;
        }
    } else {
        const int64_t left = c->lineX > 0 ? c->width - x : x + 1;
        count = std::min(count, left);
        const int64_t major = Bytes * c->lineX, minor = c->lineY * rb;
        for (int64_t i = 0; i < count; ++i) {
            put(i);
            if (steps[x]) {
                y += c->lineY;
                if (uint64_t(y) >= uint64_t(c->height)) return;
                px += minor;
            }
            x += c->lineX;
            px += major;
        }
    }
}

int32_t PaintLine(RotState* c, Msg* const* in) {
    const int64_t samples = Length(in[0]);
    int64_t x = c->x, y = c->y;
    int64_t first = 0;
    if (!c->rightAngle) {
        // The pixel's centre is projected, not its corner, and the offset floored: a corner
        // puts each line's first sample up to a pixel before the image's edge.
        const double fx = double(x) + 0.5, fy = double(y) + 0.5;
        const double px = c->cx[0] * fx + c->cx[1] * fy + c->cx[2];
        const double py = c->cy[0] * fx + c->cy[1] * fy + c->cy[2];
        const double off = c->steep ? (fy - py) * c->lineY : (fx - px) * c->lineX;
        const int64_t offset = int64_t(std::floor(std::clamp(off, -1e9, 1e9)));
        if (offset < 0) {
            for (int64_t i = 0; i < -offset; ++i) {
                int64_t nx = x, ny = y;
                Advance(c, nx, ny);
                if (!Inside(c, nx, ny)) break;
                x = nx, y = ny;
            }
        } else {
            first = offset;
        }
    }
    if (!Inside(c, x, y) || first >= samples) return 0;
    if (c->planes) {
        const int64_t n = std::min({samples, int64_t(Length(in[1])), int64_t(Length(in[2]))});
        if (first < n) Run<3>(c, x, y, n - first, in[0]->data + first, in[1]->data + first, in[2]->data + first);
    } else {
        Run<1>(c, x, y, samples - first, in[0]->data + first, nullptr, nullptr);
    }
    return 0;
}

int32_t RotProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RotState*>(context);
    if (message == ICL_MSG_CLOSE) {
        Free(c);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    if (c->done) return ICL_END;
    Msg* in[3] = {};
    Inputs(p, in, c->planes ? 3 : 1);
    if (!in[0] || (c->planes && (!in[1] || !in[2]))) return 0;
    PaintLine(c, in);
    if ((c->x == c->endX && c->y == c->endY) || !Walk(c)) {
        c->done = 1;
        return ICL_END;
    }
    return 0;
}

inline int32_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Half away from zero.
inline int64_t RoundAway(double v) {
    double t = std::trunc(v);
    if (std::fabs(v - t) >= 0.5) t += v < 0 ? -1 : 1;
    return int64_t(std::clamp(t, -1e12, 1e12));
}

// Start, first border, walk steps and end from the row direction and where P2 lies.
void StartWalk(RotState* c, int64_t dx, int64_t dy, const MPL_FPoint& P0, const MPL_FPoint& P2) {
    const int32_t w = c->width, h = c->height;
    const bool R = P0.y > P2.y || (P0.y == P2.y && P0.x < P2.x);
    const bool R2 = P0.y > P2.y || (P0.y == P2.y && P0.x > P2.x);
    struct Row {
        int32_t sx, sy, xFirst, wx, wy, ex, ey;
    };
    const Row tl{0, 0, 0, 1, 1, w - 1, h - 1};          // from the top left, y first
    const Row bl{0, h - 1, 0, 1, -1, w - 1, 0};         // from the bottom left, y first
    const Row br{w - 1, h - 1, 0, -1, -1, 0, 0};        // from the bottom right
    const Row tr{w - 1, 0, 0, -1, 1, 0, h - 1};         // from the top right
    auto x = [](Row r) { r.xFirst = 1; return r; };
    Row r;
    if (dx == 0) r = dy >= 0 ? (P0.x > P2.x ? x(tr) : x(tl)) : (P0.x > P2.x ? x(br) : x(bl));
    else if (dy == 0) r = dx >= 0 ? (P0.y > P2.y ? bl : tl) : (P0.y > P2.y ? br : tr);
    else if (dx > 0 && dy > 0) r = R ? bl : x(tr);
    else if (dx < 0 && dy < 0) r = R ? x(bl) : tr;
    else if (dx > 0) r = R2 ? x(br) : tl;
    else r = R2 ? br : x(tl);
    c->x = r.sx, c->y = r.sy, c->xFirst = r.xFirst, c->walkX = r.wx, c->walkY = r.wy, c->endX = r.ex,
    c->endY = r.ey;
    const bool alongMajor = c->xFirst ? !c->steep : c->steep;
    if (alongMajor) {
        int32_t& f = c->xFirst ? c->x : c->y;
        const int32_t fEnd = c->xFirst ? c->endX : c->endY, fStep = c->xFirst ? c->walkX : c->walkY;
        while (f != fEnd && !Step(c, int64_t(f) + fStep)) f += fStep;
    }
}

bool Steps(RotState* c, int64_t length, int64_t m, int64_t M) {
    if (length <= 0 || length > (int64_t(1) << 28)) return false;
    c->steps = static_cast<uint8_t*>(RMM_AllocName(size_t(length), 1, k8bit2rotModule, 0));
    if (!c->steps) return false;
    c->stepCount = int32_t(length);
    int64_t acc = 0;
    for (int64_t i = 0; i < length; ++i) {
        acc += m;
        c->steps[i] = 0;
        if (M > 0 && acc >= M) {
            c->steps[i] = 1;
            acc -= M;
        }
    }
    return true;
}

RotState* NewPainter(SEL_BMAP* b, bool planes) {
    auto* c = NewContext<RotState>(k8bit2rotModule);
    if (!c) return nullptr;
    c->width = b->width, c->height = b->height, c->rowBytes = int32_t(b->rowBytes);
    c->pixels = b->pixels;
    c->planes = planes;
    return c;
}

bool Paintable(const SEL_BMAP* b, bool planes) {
    if (!b->pixels) return false;
    return int64_t(b->rowBytes) >= int64_t(b->width) * (planes ? 3 : 1);
}

} // namespace

extern "C" {

int32_t iTRL_Open8BitToRotBMP(PipeLine* p, SEL_BMAP* bitmap, const MPL_Xform* xform, int32_t width, int32_t height,
                              int32_t copy) {
    if (!p || !bitmap || !xform) return -1;
    if (bitmap->width <= 0 || bitmap->height <= 0) return 0;
    const int32_t form = CurrentForm(p);
    const bool planes = form == TRL_PLANES;
    if (!Paintable(bitmap, planes)) return -1;
    const double w = bitmap->width, h = bitmap->height;
    const MPL_FPoint corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        MPL_FPoint s;
        MPL_CvtInv_fPt(&corners[i], &s, xform);
        if (!std::isfinite(s.x) || !std::isfinite(s.y)) return -1;
        if (i == 0 || s.x < minX) minX = s.x;
        if (i == 0 || s.x > maxX) maxX = s.x;
        if (i == 0 || s.y < minY) minY = s.y;
        if (i == 0 || s.y > maxY) maxY = s.y;
    }
    const int64_t bx1 = RoundAway(minX), bx2 = RoundAway(maxX), by1 = RoundAway(minY), by2 = RoundAway(maxY);
    const MPL_FPoint src[4] = {{minX, minY}, {maxX, minY}, {minX, maxY}, {maxX, maxY}};
    MPL_FPoint P[4];
    for (int i = 0; i < 4; ++i) {
        MPL_Cvt_fPt(&src[i], &P[i], xform);
        if (!std::isfinite(P[i].x) || !std::isfinite(P[i].y) || std::fabs(P[i].x) > 1e9 || std::fabs(P[i].y) > 1e9)
            return -1;
    }
    const int64_t dx = int64_t(P[1].x - P[0].x), dy = int64_t(P[1].y - P[0].y);
    if (dx == 0 && dy == 0) return 0;
    const bool steep = std::llabs(dy) > std::llabs(dx);
    const double ex = P[0].x - P[2].x, ey = P[0].y - P[2].y;
    const double L2 = ex * ex + ey * ey;
    if (L2 == 0) return -1;
    const int64_t boxW = bx2 - bx1, boxH = by2 - by1;
    if (boxW <= 0 || boxH <= 0 || boxW > INT32_MAX / 2 || boxH > INT32_MAX / 2) return -1;
    const int64_t bw = bitmap->width, bh = bitmap->height;
    const int64_t n = steep ? bw + std::llabs(bh * dx / dy) : bh + std::llabs(bw * dy / dx);
    int64_t lo = 0, hi = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t v = int64_t(steep ? P[i].y : P[i].x);
        if (i == 0 || v < lo) lo = v;
        if (i == 0 || v > hi) hi = v;
    }
    // At least one entry per position a line can reach inside the bitmap.
    const int64_t length = std::max({n + 1, hi - lo + 1, (steep ? bh : bw) + 1});
    RotState* c = NewPainter(bitmap, planes);
    if (!c) return -1;
    c->steep = steep;
    c->lineX = Sign(dx), c->lineY = Sign(dy);
    c->cx[0] = ex * ex / L2, c->cx[1] = ex * ey / L2, c->cx[2] = (ey * ey * P[0].x - ex * ey * P[0].y) / L2;
    c->cy[0] = ex * ey / L2, c->cy[1] = ey * ey / L2, c->cy[2] = (ex * ex * P[0].y - ex * ey * P[0].x) / L2;
    if (!Steps(c, length, std::min(std::llabs(dx), std::llabs(dy)), std::max(std::llabs(dx), std::llabs(dy)))) {
        Free(c);
        return -1;
    }
    StartWalk(c, dx, dy, P[0], P[2]);
    // The scaling stage makes one sample of a row one step along the major axis and the
    // box's rows the walk's lines.
    MPL_Map* map = MPL_AllocMap();
    if (!map) {
        Free(c);
        return -1;
    }
    const double r = double(std::llabs(steep ? dy : dx)) / double(boxW);
    const double v = double(n) / double(boxH);
    MPL_SetMap(v, r / v, 0, 0, map);
    const MPL_Rect box{int32_t(bx1), int32_t(bx2), int32_t(by1), int32_t(by2)};
    MPL_Rect page, disp;
    MPL_COMPtoPAGE(&box, &page, map);
    MPL_SetDISPloc(&page, map);
    MPL_PAGEtoDISP(&page, &disp, map);
    // The display rectangle is placed so that output sample i of line j takes the source
    // pixel under the centre of the bitmap pixel it is painted on: the scaled plane's
    // column floor((X0 + i) / r) is the source column of minX + (i + 1/2) / r when X0 is
    // the integer nearest minX × r + 1/2 (ties down), so X0 = ceil(minX × r); rows alike.
    // Starting at the rounded box's scaled corner instead would put every sample up to a
    // pixel and a half away from where the transform puts it.
    const MPL_Rect probe{0, int32_t(std::max<int64_t>(width, boxW + 1)), 0, int32_t(std::max<int64_t>(height, boxH + 1))};
    MPL_Rect scc, scd;
    MPL_GetSCC_SCD(&probe, &disp, &scc, &scd, map);
    const int64_t wantX = scc.x1 + int64_t(std::ceil(minX * double(map->totalXNum) / double(map->totalXDen)));
    const int64_t wantY = scc.y1 + int64_t(std::ceil(minY * double(map->totalYNum) / double(map->totalYDen)));
    const int32_t sx = int32_t(wantX - scd.x1), sy = int32_t(wantY - scd.y1);
    disp = {disp.x1 + sx, disp.x2 + sx, disp.y1 + sy, disp.y2 + sy};
    const MPL_Rect comp{0, int32_t(std::max<int64_t>(width, boxW + 1)), 0, int32_t(std::max<int64_t>(height, boxH + 1))};
    int32_t opened;
    if (form == TRL_8BIT) {
        const int32_t white = SEL_CLOR_GetNearestIndex(bitmap->colours, 0xFFFFFF, 0);
        opened = TRL_OpenScale8Bit(p, &comp, &disp, map, nullptr, white, copy);
    } else {
        opened = TRL_OpenScale24Bit(p, &comp, &disp, map, 0xFFFFFF, copy);
    }
    MPL_FreeMap(map);
    if (opened != 0) {
        Free(c);
        return -1;
    }
    if (ICL_AddTransToPipe(p, RotProc, c, 4096, ICL_KIND_SINK, TRL_MSB) != 0) {
        Free(c);
        return -1;
    }
    return 0;
}

int32_t iTRL_Open24BP_To_RotBMP(PipeLine* p, SEL_BMAP* bitmap, const MPL_Xform* xform) {
    if (!p || !bitmap || !xform) return -1;
    if (bitmap->width <= 0 || bitmap->height <= 0) return 0;
    if (CurrentForm(p) != TRL_PLANES || !Paintable(bitmap, true)) return -1;
    // The transform record keeps its angle in radians; only whole right angles paint.
    double a = std::fmod(xform->angle * 180.0 / M_PI, 360.0);
    if (a < 0) a += 360.0;
    for (double right : {0.0, 90.0, 180.0, 270.0, 360.0})
        if (std::fabs(a - right) < 1e-6) a = right == 360.0 ? 0.0 : right;
    const int32_t w = bitmap->width, h = bitmap->height;
    RotState* c = NewPainter(bitmap, true);
    if (!c) return -1;
    c->rightAngle = 1;
    // Another angle has no line direction.
    if (a == 0 || a == 180) {
        c->steep = 0, c->lineX = 1, c->lineY = 0;
        c->x = 0, c->y = h - 1, c->xFirst = 0, c->walkX = 1, c->walkY = -1, c->endX = w - 1, c->endY = 0;
    } else if (a == 90 || a == 270) {
        c->steep = 1, c->lineX = 0, c->lineY = 1;
        c->xFirst = 1, c->walkY = 1, c->endY = h - 1;
        if (a == 90) c->x = 0, c->y = 0, c->walkX = 1, c->endX = w - 1;
        else c->x = w - 1, c->y = 0, c->walkX = -1, c->endX = 0;
    } else {
        Free(c);
        return -1;
    }
    if (!Steps(c, c->steep ? h : w, 0, 0)) {
        Free(c);
        return -1;
    }
    if (ICL_AddTransToPipe(p, RotProc, c, 4096, ICL_KIND_SINK, TRL_MSB) != 0) {
        Free(c);
        return -1;
    }
    return 0;
}

} // extern "C"
