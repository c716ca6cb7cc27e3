// Angle arithmetic and turning points about a centre.
#include "eelint.h"

#include <cmath>

namespace {

// Slightly above the exact ratio, so a right angle comes out just over 900 and truncation yields
// 900, not 899.
constexpr double kTenthsPerRadian = 572.9577951654373;
constexpr double kRadiansPerDegree = 0.01745329251888889;

struct Trig {
    int32_t angle = 0;
    double c = 1.0, s = 0.0;
};

// The caches are separate because one number means different angles: 900 is 90 degrees in tenths
// but 0.0009 degrees in millionths.
struct EelRotatState {
    Trig plain, extended;
} g_eelrotat;

// Above a turn: subtract turns down to at most one turn; below 0: add turns up to 0 or more.
int32_t Wrap(int64_t v, int64_t turn) {
    // A full turn is kept: 3600 stays 3600, 3601 becomes 1 and 7200 becomes 3600. Negative input
    // differs, as -3600 becomes 0.
    if (v > turn) v = (v - 1) % turn + 1;
    if (v < 0) {
        v %= turn;
        if (v < 0) v += turn;
    }
    return int32_t(v);
}

int32_t Turn(Trig& cache, double factor, int32_t angle, const EEL_POINT* c, EEL_POINT* p) {
    if (angle == 0 || !c || !p) return 0;
    if (angle != cache.angle) {
        // The angle is taken backwards from 360 degrees: 900 tenths gives 270, which turns the
        // offset (10, 0) into (0, -10).
        double t = (360.0 - double(angle) * factor) * kRadiansPerDegree;
        cache = {angle, std::cos(t), std::sin(t)};
    }
    double dx = double(p->x) - c->x, dy = double(p->y) - c->y;
    // Both results are computed from the old offsets before the point is written.
    int32_t y = eel::Sat(eel::Trunc64(dy * cache.c + dx * cache.s) + c->y);
    int32_t x = eel::Sat(eel::Trunc64(dx * cache.c - dy * cache.s) + c->x);
    p->x = x;
    p->y = y;
    return x;
}

} // namespace

// Tenths of a degree from -1800 to 1800, not wrapped to a positive turn; coinciding points give 0.
int32_t EEL_GetAngleFromPoints(const EEL_POINT* a, const EEL_POINT* b) {
    if (a->x == b->x && a->y == b->y) return 0;
    double dy = double(int64_t(b->y) - a->y), dx = double(int64_t(b->x) - a->x);
    return eel::Trunc(std::atan2(dy, dx) * kTenthsPerRadian);
}

int32_t* EEL_RotateAngleByAngle(int32_t angle, int32_t* target) {
    if (target) *target = Wrap(int64_t(*target) + angle, 3600);
    return target;
}

int32_t* EEL_RotateXAngleByAngle(int32_t angle, int32_t* target) {
    // Tenths become millionths in 64 bits: 900 adds 90000000, while 30000 would already exceed
    // int32.
    if (target) *target = Wrap(int64_t(*target) + int64_t(angle) * 100000, 360000000);
    return target;
}

void EEL_RotateXAngleByXAngle(int32_t angle, int32_t* target) {
    if (target) *target = Wrap(int64_t(*target) + angle, 360000000);
}

int32_t EEL_RotatePointByAngle(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    return Turn(g_eelrotat.plain, 0.1, angle, centre, point);
}

int32_t EEL_RotatePointByXAngle(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    return Turn(g_eelrotat.extended, 0.000001, angle, centre, point);
}

void EGF_RotatePointByTenths(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    EEL_RotatePointByAngle(angle, centre, point);
}

void EGF_RotatePointByMicroDegrees(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    EEL_RotatePointByXAngle(angle, centre, point);
}
