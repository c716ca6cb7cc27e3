// Turning and scaling 10^6 points through the element walks beside cairo's
// cairo_matrix_transform_point over the same points, in one run.
#include "vx/eel.h"
#include "vx/rmm.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
    std::mt19937 rng(55);
    // Turning can stretch a coordinate to about 56.6 million and the scale by 1.5 to about 85
    // million, well inside 32 bits.
    std::uniform_int_distribution<int32_t> c(-40000000, 40000000);
    std::vector<EEL_POINT> source(kPoints);
    for (auto& p : source) p = {c(rng), c(rng)};

    EEL_OBJECT* pg = EEL_AllocObject(EEL_TYPE_POLYGON);
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(kPoints, sizeof(EEL_POINT), __FILE__, __LINE__));
    if (!pg || !pts) return 1;
    memcpy(pts, source.data(), sizeof(EEL_POINT) * kPoints);
    // The resets and the final comparison go through `pts`, so they count on both walks changing
    // the polygon's points in place.
    pg->u.polygon.points = pts;
    pg->u.polygon.pointCount = kPoints;
    EEL_POINT centre{1000, -2000};

    // Each round turns by 30 degrees and scales by (1.5, 0.75) about the centre.
    double ours = 1e30;
    for (int r = 0; r < kRounds; r++) {
        auto t0 = std::chrono::steady_clock::now();
        // The angle is in tenths of a degree, 300 for 30.
        EEL_RotateObject(nullptr, pg, &centre, 300, 0);
        EEL_ScaleObjectPels(nullptr, pg, &centre, 1.5, 0.75);
        ours = std::min(ours, Seconds(t0));
        // Put back after the clock is read, so each round starts from the same points and the copy
        // isn't timed. Otherwise five rounds would pile up to a scale of 1.5^5, about 7.6.
        memcpy(pts, source.data(), sizeof(EEL_POINT) * kPoints);
    }

    cairo_matrix_t turn, scale;
    cairo_matrix_init_translate(&turn, centre.x, centre.y);
    // Cairo applies the step added last first: a point is moved by minus the centre, turned, then
    // moved back. The angle's sign is the reverse of the one given to EEL_RotateObject.
    cairo_matrix_rotate(&turn, -30 * M_PI / 180);
    cairo_matrix_translate(&turn, -centre.x, -centre.y);
    cairo_matrix_init_translate(&scale, centre.x, centre.y);
    cairo_matrix_scale(&scale, 1.5, 0.75);
    cairo_matrix_translate(&scale, -centre.x, -centre.y);
    std::vector<double> xs(kPoints), ys(kPoints);
    double theirs = 1e30, sum = 0;
    for (int r = 0; r < kRounds; r++) {
        for (int i = 0; i < kPoints; i++) xs[i] = source[i].x, ys[i] = source[i].y;
        auto t0 = std::chrono::steady_clock::now();
        // Two passes over the points, turn then scale, to match the two element walks.
        for (int i = 0; i < kPoints; i++) cairo_matrix_transform_point(&turn, &xs[i], &ys[i]);
        for (int i = 0; i < kPoints; i++) cairo_matrix_transform_point(&scale, &xs[i], &ys[i]);
        theirs = std::min(theirs, Seconds(t0));
        sum += xs[kPoints / 2];
    }
    // The last round ended by restoring the source points, so one more untimed pass is needed
    // before comparing. `xs` still holds cairo's result from its last round.
    EEL_RotateObject(nullptr, pg, &centre, 300, 0);
    EEL_ScaleObjectPels(nullptr, pg, &centre, 1.5, 0.75);
    double dx = std::fabs(pts[kPoints / 2].x - xs[kPoints / 2]);

    printf("turn and scale %d points: ours %.4f s, cairo_matrix_transform_point %.4f s, ratio %.2f "
           "(point %d apart by %.0f; checksum %.0f)\n",
           kPoints, ours, theirs, ours / theirs, kPoints / 2, dx, sum);
    EEL_DestroyObject(pg);
    return 0;
}
