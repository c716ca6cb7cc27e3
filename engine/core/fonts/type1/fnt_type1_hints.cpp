// Stem hints: stems get whole-pixel widths and edges on pixel boundaries, horizontal stems
// in blue zones line up with the zone's flat edge, and every outline point takes the moves
// of the stem edges it lies on.
#include <cmath>
#include <cstring>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

namespace {

// Pixels per charstring unit across a stem of this direction.
double Scale(const StemHints* h, int32_t vertical) {
    // A quarter turn sends charstring x to device y, so a vertical stem is then measured with
    // scaleY and a horizontal one with scaleX.
    const bool turned = h->transform->orientation == 0;
    return (vertical != 0) != turned ? h->scaleX : h->scaleY;
}

// The move is in charstring units: along x for a vertical stem, which uses row 0 of forward, and
// along y for a horizontal one, which uses row 1. Both device components are kept, since a rotated
// or slanted axis contributes to both.
void DeviceMove(const StemHints* h, int32_t vertical, double move, int32_t* dx, int32_t* dy) {
    const auto& f = h->transform->forward;
    if (vertical) {
        *dx = ClampInt(move * f[0][0]);
        *dy = ClampInt(move * f[0][1]);
    } else {
        *dx = ClampInt(move * f[1][0]);
        *dy = ClampInt(move * f[1][1]);
    }
}

void Compute(const StemHints* h, int32_t vertical, Stem* s) {
    const HintParameters* p = h->params;
    const double S = Scale(h, vertical);
    // One pixel in charstring units. With S = 0.02 it is 50, the scale of the examples below.
    const double N = 1.0 / S;
    const double W = s->high - s->low;
    // Snap to the standard width or the nearest snap width.
    double d = 0, dist = 1e12;
    const double standard = vertical ? p->stdVW : p->stdHW;
    if (standard != 0) {
        d = standard - W;
        dist = std::fabs(d);
    }
    const int32_t snaps = vertical ? p->stemSnapVCount : p->stemSnapHCount;
    const double* snap = vertical ? p->stemSnapV : p->stemSnapH;
    for (int32_t i = 0; i < snaps && i < 12; ++i)
        if (std::fabs(snap[i] - W) < dist) {
            d = snap[i] - W;
            dist = std::fabs(d);
        }
    const int32_t least = vertical && p->forceBold ? 2 : 1;
    auto pixels = [&](double delta) {
        double n = std::floor((W + delta) * S + 0.5);
        return n < least ? double(least) : n;
    };
    double n = std::floor((W + d) * S + 0.5);
    const double E = std::fabs(n * N - W);
    // The snap is dropped when it leaves the stem more than half a pixel from its own width,
    // unless that error is under a full pixel and the snap itself is small. A width of 70 with a
    // standard of 80 gives n = 2 and E = 30; d = 10 is below 50 / 3.9, so the snap stays and t
    // becomes 30.
    if (E > N / 2 && (E >= N || std::fabs(d) > N / 3.9)) d = 0;
    n = pixels(d);
    const double t = n * N - W;

    double lowMove = 0, highMove = 0;
    const BlueZone* zone = nullptr;
    double p1 = 0, p2 = 0;
    if (!vertical) {
        const double fuzz = p->blueFuzz;
        // The first zone that matches wins, and within a zone its own pair is tried before the
        // family pair.
        for (int32_t i = 0; i < h->zoneCount && !zone; ++i) {
            const BlueZone& z = h->zones[i];
            const double edge = z.top ? s->high : s->low;
            if (edge >= z.p1 - fuzz && edge <= z.p2 + fuzz) {
                zone = &z;
                p1 = z.p1;
                p2 = z.p2;
            } else if (z.hasFamily && edge >= z.f1 - fuzz && edge <= z.f2 + fuzz) {
                zone = &z;
                p1 = z.f1;
                p2 = z.f2;
            }
        }
    }
    if (!zone) {
        // The stem widens about its centre, then its low edge goes to the nearest pixel boundary.
        // A stem from 110 to 180 with t = 30 has m = 95, which rounds to 100, so the edges move by
        // -10 and +20 to 100 and 200, two pixels apart.
        const double m = s->low - t / 2;
        const double D = std::floor(m * S + 0.5);
        const double b = D * N - m;
        lowMove = b - t / 2;
        highMove = b + t / 2;
    } else {
        const double fuzz = p->blueFuzz;
        const bool suppress = S < p->blueScale;
        bool enlarge = false;
        if (suppress) {
            if (zone->top) s->high = p2 + fuzz;
            else s->low = p1 - fuzz;
        } else {
            // An overshoot of at least blueShift but less than a pixel is stretched to a full
            // pixel below: a top edge at 715 over a flat edge of 700, with a shift of 7, moves by
            // 35 to 750.
            enlarge = zone->top ? p1 + p->blueShift <= s->high : s->low <= p2 - p->blueShift;
        }
        const double f = zone->top ? (zone->hasFamily ? zone->f1 : zone->p1) : (zone->hasFamily ? zone->f2 : zone->p2);
        const double y = zone->top ? s->high - f : f - s->low;
        // The shift that puts the flat edge on a pixel boundary: 710 is 14.2 pixels, so a is -10.
        double a = (std::floor(f * S + 0.5) - f * S) * N;
        if (y > 0) {
            if (suppress) a = zone->top ? a - y : a + y;
            else if (enlarge && y < N) a = zone->top ? a + (N - y) : a - (N - y);
        }
        // Only the edge in the zone is aligned; the opposite edge absorbs the whole width change
        // t.
        if (zone->top) {
            highMove = a;
            lowMove = a - t;
        } else {
            lowMove = a;
            highMove = a + t;
        }
    }
    DeviceMove(h, vertical, lowMove, &s->lowDx, &s->lowDy);
    DeviceMove(h, vertical, highMove, &s->highDx, &s->highDy);
}

void AddZone(StemHints* h, int32_t top, double p1, double p2, const int32_t* family, int32_t familyCount) {
    // Seven pairs of blue values and five of other blues fill the 12 places exactly.
    if (h->zoneCount >= kMaxZones) return;
    BlueZone& z = h->zones[h->zoneCount++];
    z = BlueZone{top, std::min(p1, p2), std::max(p1, p2), 0, 0, 0};
    // The family pair nearest the zone's first value, used within a pixel.
    const double N = 1.0 / Scale(h, 0);
    int32_t best = -1;
    double bestDistance = 0;
    for (int32_t i = 0; i + 1 < familyCount; i += 2) {
        const double dist = std::fabs(family[i] - p1);
        if (dist == 0) return;
        if (best < 0 || dist < bestDistance) {
            best = i;
            bestDistance = dist;
        }
    }
    // The limit is one pixel in charstring units, so a family pair that applies at a small size
    // can drop out at a larger one.
    if (best >= 0 && bestDistance < N) {
        z.hasFamily = 1;
        z.f1 = std::min(family[best], family[best + 1]);
        z.f2 = std::max(family[best], family[best + 1]);
    }
}

} // namespace

void HintsBegin(StemHints* h, const HintParameters* params, const TransformContext* t) {
    memset(h, 0, sizeof *h);
    h->params = params;
    h->transform = t;
    // The scales must be set before the zones, because AddZone divides by one of them. Without a
    // slant, one term of each sum is zero in upright or quarter-turned text, so the other gives
    // the scale.
    h->scaleX = std::fabs(t->p[0][0] + t->p[1][0]);
    h->scaleY = std::fabs(t->p[0][1] + t->p[1][1]);
    if (h->scaleX <= 0) h->scaleX = 1e-6;
    if (h->scaleY <= 0) h->scaleY = 1e-6;
    const HintParameters* p = params;
    for (int32_t i = 0; i + 1 < p->blueValueCount && i < 14; i += 2)
        AddZone(h, i > 0, p->blueValues[i], p->blueValues[i + 1], p->familyBlues, p->familyBlueCount);
    for (int32_t i = 0; i + 1 < p->otherBlueCount && i < 10; i += 2)
        AddZone(h, 0, p->otherBlues[i], p->otherBlues[i + 1], p->familyOtherBlues, p->familyOtherBlueCount);
}

// Computed stems stay in the pool, so a stem declared again after a clear reuses its moves.
void HintsClear(StemHints* h) { h->activeCount = 0; }

int32_t HintsAddStem(StemHints* h, int32_t vertical, double at, double delta) {
    vertical = vertical ? 1 : 0;
    double low = at, high = at;
    if (delta < 0) low += delta;
    high = low + std::fabs(delta);
    Stem* found = nullptr;
    for (int32_t i = 0; i < h->poolCount[vertical]; ++i) {
        Stem& s = h->pool[vertical][i];
        // The keys are compared because Compute may have changed low or high.
        if (s.keyLow == low && s.keyHigh == high) {
            found = &s;
            break;
        }
    }
    if (h->activeCount >= kMaxStems) return kT1BadFont;
    if (!found) {
        if (h->poolCount[vertical] >= kMaxStems) return kT1BadFont;
        found = &h->pool[vertical][h->poolCount[vertical]++];
        *found = Stem{low, high, low, high, (low + high) / 2, 0, 0, 0, 0};
        Compute(h, vertical, found);
    }
    h->active[h->activeCount] = found;
    h->activeVertical[h->activeCount] = uint8_t(vertical);
    ++h->activeCount;
    return kT1Ok;
}

// A point takes at most one move per direction, from the first active stem that reaches it within
// 4 units, and the two moves add up. At or above the stem's middle it follows the high edge,
// otherwise the low one. A point that no stem reaches gets a delta of 0.
void HintsDelta(const StemHints* h, double x, double y, int32_t* dx, int32_t* dy) {
    *dx = *dy = 0;
    bool haveV = false, haveH = false;
    for (int32_t i = 0; i < h->activeCount && !(haveV && haveH); ++i) {
        const Stem* s = h->active[i];
        const bool v = h->activeVertical[i] != 0;
        if (v ? haveV : haveH) continue;
        const double c = v ? x : y;
        if (c < s->low - 4 || c > s->high + 4) continue;
        const bool upper = c >= s->middle;
        *dx = ClampInt(double(*dx) + (upper ? s->highDx : s->lowDx));
        *dy = ClampInt(double(*dy) + (upper ? s->highDy : s->lowDy));
        if (v) haveV = true;
        else haveH = true;
    }
}

double HintsStemPixels(const StemHints* h, int32_t vertical, double low, double high) {
    return (high - low) * Scale(h, vertical);
}

} // namespace vx::fnt
