// Curve smoothing: an Akima-type cubic through each drawn span of a point string, flattened by
// bisection against a chord-height and a chord-length limit, sent out in 101-point pieces.
#include "dgn8a.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dgn8a {

namespace {

constexpr int64_t kMostPoints = 1000000;
// Each piece is found by halving down from its span's far end, about a halving for each power
// of two the rest of the span is longer than the piece: a curve near the point bound takes 13
// or 14 a point. More than 24 on average means spans of millions of pieces, more than the
// point bound lets out: the curve stops there rather than halving on for the rest.
constexpr int64_t kMostSteps = 24 * kMostPoints;

struct V3 {
    double v[3];
};

double Len(const V3& a) { return std::sqrt(a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2]); }

}  // namespace

CurveSmoother::CurveSmoother(const HReaderElementRecord& rec) {
    if (rec.header) memcpy(&header_, rec.header, sizeof header_);
    if (rec.range) memcpy(range_, rec.range, sizeof range_);
}

void CurveSmoother::Emit(DGN8AReader* r, const double* A, const double* B, double* out, uint32_t* count) {
    if (emitted_ >= kMostPoints) return;
    auto put = [&](const double* p) {
        for (int d = 0; d < 3; ++d) out[3 * *count + d] = double(Truncate(p[d]));
        ++*count;
        ++emitted_;
    };
    if (*count == 0) put(A);
    put(B);
    if (*count > 100) {
        MakePointList(r, out, 101, &header_, range_);
        memcpy(out, out + 300, 24);
        *count = 1;
    }
}

int32_t CurveSmoother::SmoothCurve(double* pts, uint32_t n, double tolerance, int32_t is3D, double* out, uint32_t* count,
                                   DGN8AReader* r) {
    emitted_ = steps_ = 0;
    double tau = tolerance > 0 ? tolerance * tolerance : 0;
    if (n <= 1) return 0;
    // Repeats and points that are not numbers are dropped in place.
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double* p = pts + 3 * size_t(i);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        if (m > 0) {
            const double* q = pts + 3 * size_t(m - 1);
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
        }
        if (m != i) memmove(pts + 3 * size_t(m), p, 24);
        ++m;
    }
    if (m < 6) return 0;
    auto P = [&](uint32_t i) { return pts + 3 * size_t(i); };
    V3 chord[5], unit[5];
    double len[5];
    auto setChord = [&](int k, uint32_t from) {
        for (int d = 0; d < 3; ++d) chord[k].v[d] = P(from + 1)[d] - P(from)[d];
        if (!is3D) chord[k].v[2] = 0;
        len[k] = Len(chord[k]);
        for (int d = 0; d < 3; ++d) unit[k].v[d] = chord[k].v[d] / len[k];
    };
    auto tangent = [&](const V3& ua, const V3& ub, const V3& uc, const V3& ud, double* t) {
        // Per coordinate: the weights are the differences of the neighbouring units.
        for (int d = 0; d < 3; ++d) {
            const double e = std::fabs(ud.v[d] - uc.v[d]), f = std::fabs(ub.v[d] - ua.v[d]);
            t[d] = e + f >= kWeightThreshold ? (e * ub.v[d] + f * uc.v[d]) / (e + f) : (ub.v[d] + uc.v[d]) / 2;
        }
    };
    for (int k = 0; k < 4; ++k) setChord(k, uint32_t(k));
    double t2[3], t3[3];
    tangent(unit[0], unit[1], unit[2], unit[3], t2);
    for (uint32_t span = 0; span + 5 < m && emitted_ < kMostPoints && steps_ < kMostSteps; ++span) {
        const double* p2 = P(span + 2);
        const double* p3 = P(span + 3);
        const double K = len[2];
        if (!(tolerance > 0)) tau = K * K * 1e-6;
        const double lambda = K * K >= 100 * tau ? K * K / 2 : 100 * tau;
        setChord(4, span + 4);
        tangent(unit[1], unit[2], unit[3], unit[4], t3);
        double c2[3], c3[3];
        for (int d = 0; d < 3; ++d) {
            const double H = p3[d] - p2[d];
            c2[d] = (3 * H / K - 2 * t2[d] - t3[d]) / K;
            c3[d] = (t2[d] + t3[d] - 2 * H / K) / (K * K);
        }
        auto at = [&](double s, double* o) {
            for (int d = 0; d < 3; ++d) o[d] = p2[d] + s * (t2[d] + s * (c2[d] + s * c3[d]));
            ++steps_;
        };
        if (K > 0 && std::isfinite(K)) {
            double a = 0, b = K, A[3], B[3];
            memcpy(A, p2, 24);
            memcpy(B, p3, 24);
            while (emitted_ < kMostPoints && steps_ < kMostSteps) {
                double mid = (a + b) / 2, M[3];
                at(mid, M);
                for (;;) {
                    double dev = 0, ch = 0;
                    for (int d = 0; d < 3; ++d) {
                        const double h = (A[d] + B[d]) / 2 - M[d], c = A[d] - B[d];
                        dev += h * h;
                        ch += c * c;
                    }
                    if (dev < tau && ch < lambda) break;
                    // A cubic that is not a number anywhere: the span is drawn as its chord.
                    if (!std::isfinite(dev) || !std::isfinite(ch)) {
                        b = K;
                        memcpy(B, p3, 24);
                        break;
                    }
                    // No room left between a and b: the piece is as short as doubles make it.
                    if (!(mid > a && mid < b)) break;
                    b = mid;
                    memcpy(B, M, 24);
                    mid = (a + b) / 2;
                    at(mid, M);
                }
                Emit(r, A, B, out, count);
                if (b == K) break;
                a = b;
                memcpy(A, B, 24);
                b = K;
                memcpy(B, p3, 24);
            }
        }
        // Slide the window by one point.
        for (int k = 0; k < 4; ++k) {
            chord[k] = chord[k + 1];
            unit[k] = unit[k + 1];
            len[k] = len[k + 1];
        }
        memcpy(t2, t3, sizeof t2);
    }
    return 0;
}

}  // namespace dgn8a
