// B-spline curves, B-spline surfaces and meshes: collectors that take their component records
// over and, once complete, sample themselves into point lists. The header counts come from the
// file, so evaluation reads only the poles, weights and knots that arrived.
#include "dgn8a.h"
#include "os/cpu.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dgn8a {

namespace {

constexpr double kLastParameter = 0.99999999;

bool Has(const void* data, size_t n) { return data && BlockBytes(data) >= n; }

// A record's point array as 3D points: the 3D array taken over, a 2D one widened (at most `n`).
// `have` is the number of points that arrived.
double* TakePoints(HReaderElementRecord& rec, int32_t is3D, uint32_t n, uint32_t* have, int32_t* rc) {
    *have = 0;
    *rc = 0;
    auto* d = static_cast<uint8_t*>(rec.data);
    if (!Has(d, DGN8H_PTR_POINTS + sizeof(void*))) return nullptr;
    double* pts = LoadAt<double*>(d, DGN8H_PTR_POINTS);
    if (!pts) return nullptr;
    const uint32_t stored = LoadAt<uint32_t>(d, 0);
    if (is3D) {
        const void* none = nullptr;
        memcpy(d + DGN8H_PTR_POINTS, &none, sizeof none);
        *have = uint32_t(std::min<uint64_t>(stored, BlockBytes(pts) / 24));
        return pts;
    }
    const uint32_t copy = uint32_t(std::min<uint64_t>({stored, n, BlockBytes(pts) / 16}));
    // Room for the points that arrived, not the header's count: that is read from the file.
    auto* out = static_cast<double*>(Alloc(std::max<uint32_t>(copy, 1), 24, "bspline"));
    if (!out) {
        *rc = -1;
        return nullptr;
    }
    for (uint32_t i = 0; i < copy; ++i) {
        out[3 * i] = pts[2 * i];
        out[3 * i + 1] = pts[2 * i + 1];
    }
    *have = copy;
    return out;
}

// A knot or weight record's doubles, taken over.
double* TakeDoubles(HReaderElementRecord& rec, uint32_t* have) {
    *have = 0;
    auto* d = static_cast<uint8_t*>(rec.data);
    if (!Has(d, 12)) return nullptr;
    double* v = LoadAt<double*>(d, DGN8H_PTR_DOUBLES);
    if (!v) return nullptr;
    *have = uint32_t(std::min<uint64_t>(LoadAt<uint32_t>(d, 8), BlockBytes(v) / 8));
    const void* none = nullptr;
    memcpy(d + DGN8H_PTR_DOUBLES, &none, sizeof none);
    return v;
}

// First and last sample index of a direction: i / f against the knots at k - 1 and `q`.
void Window(const std::vector<double>& knots, int32_t k, uint32_t q, int64_t f, int64_t* i0, int64_t* j1) {
    const double a = knots[size_t(k - 1)], b = knots[q];
    int64_t i = 0;
    while (i <= f && !(double(i) / double(f) >= a)) ++i;
    int64_t j = f;
    while (j >= 0 && !(double(j) / double(f) <= b)) --j;
    *i0 = i;
    *j1 = j;
}

// The basis at t with its non-zero span; the scratch holds m - 1 values.
struct Evaluator {
    Evaluator(const std::vector<double>* v, int32_t order)
        : knots(v), k(order), N(v->empty() ? 0 : v->size() - 1, 0.0), ordered(std::is_sorted(v->begin(), v->end())) {}
    const std::vector<double>* knots;
    int32_t k;
    std::vector<double> N;
    bool ordered;
    uint32_t lo = 0, hi = 0;
    bool any = false;
    void At(double t) {
        if (!ordered) std::fill(N.begin(), N.end(), 0.0);
        Basis(knots->data(), uint32_t(knots->size()), k, t, N.data(), &lo, &hi, ordered);
        any = lo <= hi;
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define DGN8A_FOUR_LANES 1
bool FourLanes() {
    static const bool has = os::cpu::HasAvx2();
    return has;
}

// The plain curve's samples from the shared basis, x, y and z (and a lane left over) at once,
// each product cut as `Truncate` does: NaN as 0, then held to 32 bits. `P` and `out` hold a
// double past their last point.
__attribute__((target("avx2"))) void SumCutProducts4(const double* P, const BasisCache& cache, int64_t c, uint32_t poles,
                                                      int32_t k, double* out) {
    const __m256d top = _mm256_set1_pd(2147483647.0), bottom = _mm256_set1_pd(-2147483648.0);
    for (int64_t i = 0; i < c; ++i) {
        const uint32_t lo = cache.lo[size_t(i)], hi = std::min(cache.hi[size_t(i)], poles - 1);
        if (cache.hi[size_t(i)] < lo || hi < lo) {
            std::fill_n(out + 3 * size_t(i), 3, 0.0);
            continue;
        }
        const double* values = &cache.values[size_t(i) * size_t(k)];
        __m256d sum = _mm256_setzero_pd();
        for (uint32_t j = lo; j <= hi; ++j) {
            __m256d v = _mm256_mul_pd(_mm256_loadu_pd(P + 3 * size_t(j)), _mm256_set1_pd(values[j - lo]));
            v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
            v = _mm256_max_pd(_mm256_min_pd(v, top), bottom);
            sum = _mm256_add_pd(sum, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v)));
        }
        // The lane past z lands on the next point's x, written again in its turn.
        _mm256_storeu_pd(out + 3 * size_t(i), sum);
        out[3 * size_t(i) + 3] = 0;
    }
}

// A surface's grid point from the sums of its `n` pole rows (x, y, z and a lane left over, rows
// `stride` apart) and their v basis values: each product cut as `Truncate` does, summed in row
// order. Only x, y and z are stored.
__attribute__((target("avx2"))) void CutRowSums4(const double* sums, size_t stride, const double* b, uint32_t n, double* o) {
    const __m256d top = _mm256_set1_pd(2147483647.0), bottom = _mm256_set1_pd(-2147483648.0);
    __m256d sum = _mm256_setzero_pd();
    for (uint32_t i = 0; i < n; ++i) {
        __m256d v = _mm256_mul_pd(_mm256_set1_pd(b[i]), _mm256_loadu_pd(sums + i * stride));
        v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
        v = _mm256_max_pd(_mm256_min_pd(v, top), bottom);
        sum = _mm256_add_pd(sum, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v)));
    }
    _mm_storeu_pd(o, _mm256_castpd256_pd128(sum));
    _mm_store_sd(o + 2, _mm256_extractf128_pd(sum, 1));
}

// Whether `n` values are all numbers, and the largest magnitude among them.
__attribute__((target("avx2"))) bool Magnitudes4(const double* v, size_t n, double* largest) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d most = _mm256_setzero_pd(), odd = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(v + i);
        odd = _mm256_or_pd(odd, _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
        most = _mm256_max_pd(_mm256_andnot_pd(sign, x), most);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, most);
    double m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    bool numbers = _mm256_movemask_pd(odd) == 0;
    for (; i < n; ++i) {
        const double a = std::fabs(v[i]);
        numbers = numbers && a == a;
        m = std::max(m, a);
    }
    *largest = m;
    return numbers;
}

// The same sums when no product can be a NaN or pass 32 bits (finite poles and basis values,
// their largest magnitudes' product below 2^31 - 1): cutting is then rounding toward zero.
__attribute__((target("avx2"), always_inline)) inline __m256d CutTerm(const double* P, uint32_t j, double b) {
    return _mm256_round_pd(_mm256_mul_pd(_mm256_loadu_pd(P + 3 * size_t(j)), _mm256_set1_pd(b)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

__attribute__((target("avx2"), always_inline)) inline __m256d CutWith(__m256d p, double b) {
    return _mm256_round_pd(_mm256_mul_pd(p, _mm256_set1_pd(b)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

__attribute__((target("avx2"))) void SumSmallProducts4(const double* P, const BasisCache& cache, int64_t c, uint32_t poles,
                                                        int32_t k, double* out) {
    const uint32_t* los = cache.lo.data();
    const uint32_t* his = cache.hi.data();
    const double* all = cache.values.data();
    for (int64_t i = 0; i < c;) {
        const uint32_t lo = los[i], top = his[i], hi = std::min(top, poles - 1);
        if (top < lo || hi < lo) {
            std::fill_n(out + 3 * size_t(i), 4, 0.0);
            ++i;
            continue;
        }
        if (hi - lo == 3) {
            // A cubic's four terms; whole numbers, so any order sums them exactly. Rounding
            // leaves -0 where cutting gave 0: a sum from zero turns it back. The samples of one
            // knot span share their four poles.
            const __m256d p0 = _mm256_loadu_pd(P + 3 * size_t(lo)), p1 = _mm256_loadu_pd(P + 3 * size_t(lo) + 3);
            const __m256d p2 = _mm256_loadu_pd(P + 3 * size_t(lo) + 6), p3 = _mm256_loadu_pd(P + 3 * size_t(lo) + 9);
            do {
                const double* values = all + size_t(i) * size_t(k);
                __m256d sum = _mm256_add_pd(_mm256_add_pd(CutWith(p0, values[0]), CutWith(p1, values[1])),
                                            _mm256_add_pd(CutWith(p2, values[2]), CutWith(p3, values[3])));
                _mm256_storeu_pd(out + 3 * size_t(i), _mm256_add_pd(_mm256_setzero_pd(), sum));
                ++i;
            } while (i < c && los[i] == lo && his[i] == top);
            continue;
        }
        const double* values = all + size_t(i) * size_t(k);
        __m256d sum = _mm256_setzero_pd();
        for (uint32_t j = lo; j <= hi; ++j) sum = _mm256_add_pd(sum, CutTerm(P, j, values[j - lo]));
        _mm256_storeu_pd(out + 3 * size_t(i), sum);
        ++i;
    }
    // The lane past the last z.
    out[3 * size_t(c)] = 0;
}
#endif

// A taken-over array in place of the one held.
void Keep(double*& slot, uint32_t& count, double* values, uint32_t have) {
    if (!values) return;
    Free(slot);
    slot = values;
    count = have;
}

}  // namespace

bool KnotVector(const double* given, uint32_t givenCount, uint32_t headerCount, uint32_t first, uint32_t poles,
                int32_t k, bool closed, std::vector<double>& out) {
    out.clear();
    if (k < 1) return false;
    const bool useGiven = headerCount != 0 && given;
    const int64_t m = useGiven && closed ? int64_t(headerCount) + 2 * k - 2 : int64_t(poles) + k;
    if (m < 1 || m > (int64_t(1) << 26)) return false;
    const int64_t s = closed ? k - 1 : k;
    const int64_t interior = m - 2 * s;
    if (useGiven && interior > 0 && (uint64_t(first) + uint64_t(interior) <= givenCount)) {
        out.assign(size_t(m), 0.0);
        for (int64_t i = 0; i < m; ++i) {
            if (i < s) out[size_t(i)] = 0;
            else if (i >= m - s) out[size_t(i)] = 1;
            else out[size_t(i)] = given[first + (i - s)];
        }
        return true;
    }
    if (useGiven && interior <= 0) {
        out.assign(size_t(m), 0.0);
        for (int64_t i = std::max<int64_t>(s, m - s); i < m; ++i) out[size_t(i)] = 1;
        return true;
    }
    // Uniform: also when fewer given knots arrived than the vector needs.
    const int64_t mu = int64_t(poles) + k;
    out.assign(size_t(mu), 0.0);
    for (int64_t i = 0; i < mu; ++i) {
        if (i < k) out[size_t(i)] = 0;
        else if (i >= mu - k) out[size_t(i)] = 1;
        else out[size_t(i)] = double(i - k + 1) / double(mu - 2 * k + 1);
    }
    return true;
}

void Basis(const double* knot, uint32_t m, int32_t k, double t, double* N, uint32_t* lo, uint32_t* hi, bool ordered) {
    *lo = 1;
    *hi = 0;
    if (m < 2) return;
    uint32_t a = UINT32_MAX, b = 0;
    if (ordered) {
        // Knots in order: one interval holds t, and only the values near it can be non-zero
        // (the rest of N is left as it was; callers read [lo, hi]).
        const uint32_t above = uint32_t(std::upper_bound(knot, knot + m, t) - knot);
        if (above == 0 || above >= m) return;
        a = b = above - 1;
        const uint32_t from = a >= uint32_t(std::max(k, 1)) ? a - uint32_t(std::max(k, 1)) : 0;
        for (uint32_t i = from; i <= std::min(a + 1, m - 2); ++i) N[i] = 0;
        N[a] = 1;
    } else {
        for (uint32_t i = 0; i + 1 < m; ++i) {
            N[i] = (knot[i] <= t && t < knot[i + 1]) ? 1.0 : 0.0;
            if (N[i] != 0) {
                if (a == UINT32_MAX) a = i;
                b = i;
            }
        }
    }
    if (a == UINT32_MAX) return;
    // At order j only N[a0 - j + 1 .. b0] can differ from zero.
    const uint32_t a0 = a, b0 = b;
    for (int32_t j = 2; j <= k; ++j) {
        if (uint32_t(j) >= m) break;
        const uint32_t from = a0 >= uint32_t(j - 1) ? a0 - uint32_t(j - 1) : 0;
        const uint32_t to = std::min<uint32_t>(b0, m - uint32_t(j) - 1);
        for (uint32_t i = from; i <= to; ++i) {
            double v = 0;
            const double d1 = knot[i + j - 1] - knot[i];
            if (d1 != 0) v = (t - knot[i]) / d1 * N[i];
            const double d2 = knot[i + j] - knot[i + 1];
            if (d2 != 0) v += (knot[i + j] - t) / d2 * N[i + 1];
            N[i] = v;
        }
        for (uint32_t i = to + 1; i <= b && i + 1 < m; ++i) N[i] = 0;
        a = from;
        b = to;
        if (a > b) return;
    }
    *lo = a;
    *hi = b;
}

void HeaderCopy::Take(HReaderElementRecord& rec) {
    if (rec.header) memcpy(&header, rec.header, sizeof header);
    if (rec.range) memcpy(range, rec.range, sizeof range);
    linkages = static_cast<DGN8H_Linkage*>(rec.linkages);
    rec.linkages = nullptr;
}

HeaderCopy::~HeaderCopy() { ReleaseLinkages(&linkages); }

// ---- curve ----

BSplineCurve::BSplineCurve(HReaderElementRecord& rec) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    if (!h || h->type != 27 || !Has(rec.data, 14)) return;
    head_.Take(rec);
    components_ = LoadAt<uint32_t>(rec.data, 0);
    poleCount_ = LoadAt<uint32_t>(rec.data, 4);
    knotCount_ = LoadAt<uint32_t>(rec.data, 8);
    order_ = (LoadAt<uint8_t>(rec.data, 12) & 0xF) + 2;
    closed_ = LoadAt<uint8_t>(rec.data, 13) & 1;
}

BSplineCurve::~BSplineCurve() {
    Free(poles_);
    Free(knots_);
    Free(weights_);
}

int32_t BSplineCurve::SetPoles(HReaderElementRecord& rec, int32_t is3D) {
    int32_t rc;
    uint32_t have;
    double* p = TakePoints(rec, is3D, poleCount_, &have, &rc);
    if (!p) return rc;
    Keep(poles_, polesHave_, p, have);
    return 0;
}

int32_t BSplineCurve::SetKnots(HReaderElementRecord& rec) {
    uint32_t have;
    double* k = TakeDoubles(rec, &have);
    Keep(knots_, knotsHave_, k, have);
    return 0;
}

int32_t BSplineCurve::SetWeights(HReaderElementRecord& rec) {
    uint32_t have;
    double* w = TakeDoubles(rec, &have);
    Keep(weights_, weightsHave_, w, have);
    return 0;
}

int32_t BSplineCurve::Emit(DGN8AReader* r) {
    // The poles that arrived stand for the header's count.
    const uint32_t n = std::min(poleCount_, polesHave_);
    const int32_t k = order_;
    if (!poles_ || n < 1) return 0;
    const bool rational = weights_ && weightsHave_ >= n;
    const bool extend = closed_ && k >= int64_t(n) - 1;
    const uint32_t q = extend ? n + uint32_t(k) - 1 : n;
    // One double more than the poles and samples need: four-lane loads and stores of a point.
    // The room is the reader's, kept between curves; every value read is written first.
    BasisCache& cache = r->basis;
    std::vector<double>& P = cache.poles;
    std::vector<double>& W = cache.weights;
    P.resize(size_t(q) * 3 + 1);
    P[size_t(q) * 3] = 0;
    memcpy(P.data(), poles_, size_t(std::min(q, n)) * 24);
    for (uint32_t i = n; i < q; ++i) memcpy(&P[3 * size_t(i)], poles_ + 3 * size_t(i % n), 24);
    if (rational) {
        W.resize(q);
        for (uint32_t i = 0; i < q; ++i) W[i] = weights_[i % n];
    }
    std::vector<double>& knots = cache.knotRoom;
    if (!KnotVector(knots_, knotsHave_, knotCount_, 0, q, k, closed_, knots)) return 0;
    if (uint32_t(k - 1) >= knots.size() || q >= knots.size()) return 0;
    const int64_t f = 10 * int64_t(n);
    const double step = 1.0 / double(f - 1);
    int64_t i0, j1;
    Window(knots, k, q, f, &i0, &j1);
    int64_t c = j1 - i0;
    if (extend) {
        i0 += k;
        c = j1 - i0 - k;
    }
    if (c < 1) return 0;
    std::vector<double>& out = cache.samples;
    out.resize(size_t(c) * 3 + 1);
    const uint32_t poles = uint32_t(std::min<size_t>(q, knots.size() - 1));
    // One point from the basis values N[lo .. hi] (the rest zero), N[j] standing at values[j - base].
    auto point = [&](double* o, uint32_t lo, uint32_t hi, const double* values, uint32_t base) {
        auto N = [&](uint32_t j) { return values[j - base]; };
        hi = std::min(hi, poles - 1);
        if (hi < lo) return;
        if (rational) {
            double w = 0;
            for (uint32_t j = lo; j <= hi; ++j) w += W[j] * N(j);
            if (w == 0) w = 1;
            for (int d = 0; d < 3; ++d) {
                double sum = 0;
                for (uint32_t j = lo; j <= hi; ++j) sum += Truncate(P[3 * j + d] * W[j] * N(j));
                o[d] = Truncate(sum / w);
            }
        } else {
            for (int d = 0; d < 3; ++d) {
                double sum = 0;
                for (uint32_t j = lo; j <= hi; ++j) sum += Truncate(P[3 * j + d] * N(j));
                o[d] = sum;
            }
        }
    };
    auto parameter = [&](int64_t i) { return i < c - 1 ? double(i0 + i) * step : closed_ ? double(i0) * step : kLastParameter; };
    if (!std::is_sorted(knots.begin(), knots.end())) {
        Evaluator ev(&knots, k);
        std::fill(out.begin(), out.end(), 0.0);
        for (int64_t i = 0; i < c; ++i) {
            ev.At(parameter(i));
            if (ev.any) point(&out[3 * size_t(i)], ev.lo, ev.hi, ev.N.data(), 0);
        }
    } else {
        // Knots in order: at most k values a sample, kept for the next curve of the same knots.
        if (!(cache.k == k && cache.i0 == i0 && cache.count == c && cache.closed == closed_ && cache.knots == knots)) {
            Evaluator ev(&knots, k);
            cache.k = k;
            cache.i0 = i0;
            cache.count = c;
            cache.closed = closed_;
            cache.knots = knots;
            cache.lo.assign(size_t(c), 1);
            cache.hi.assign(size_t(c), 0);
            cache.values.assign(size_t(c) * size_t(k), 0.0);
            for (int64_t i = 0; i < c; ++i) {
                ev.At(parameter(i));
                if (!ev.any || ev.hi - ev.lo >= uint32_t(k)) continue;
                cache.lo[size_t(i)] = ev.lo;
                cache.hi[size_t(i)] = ev.hi;
                for (uint32_t j = ev.lo; j <= ev.hi; ++j) cache.values[size_t(i) * size_t(k) + (j - ev.lo)] = ev.N[j];
            }
            cache.finite = true;
            cache.largest = 0;
            for (double v : cache.values) {
                cache.finite = cache.finite && std::isfinite(v);
                cache.largest = std::max(cache.largest, std::fabs(v));
            }
        }
#if defined(DGN8A_FOUR_LANES)
        if (!rational && FourLanes()) {
            // Poles that are all numbers and small enough take the rounding sums.
            double largest = 0;
            const bool numbers = Magnitudes4(P.data(), 3 * size_t(poles), &largest);
            if (numbers && cache.finite && std::isfinite(largest) && largest * cache.largest < 2147483647.0)
                SumSmallProducts4(P.data(), cache, c, poles, k, out.data());
            else
                SumCutProducts4(P.data(), cache, c, poles, k, out.data());
            MakePointList(r, out.data(), uint32_t(c), &head_.header, head_.range);
            return 0;
        }
#endif
        std::fill(out.begin(), out.end(), 0.0);
        for (int64_t i = 0; i < c; ++i) {
            const uint32_t lo = cache.lo[size_t(i)], hi = std::min(cache.hi[size_t(i)], poles - 1);
            if (cache.hi[size_t(i)] < lo || hi < lo) continue;
            const double* values = &cache.values[size_t(i) * size_t(k)];
            if (rational) {
                point(&out[3 * size_t(i)], lo, hi, values, lo);
                continue;
            }
            // The plain sum written out: most of a design's samples come through here.
            double* o = &out[3 * size_t(i)];
#if defined(__SSE2__)
            // x and y side by side, truncated as `Truncate` does: NaN as 0, then held to 32 bits.
            const __m128d top = _mm_set1_pd(2147483647.0), bottom = _mm_set1_pd(-2147483648.0);
            auto units = [&](__m128d v) {
                v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
                return _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(v, top), bottom)));
            };
            // Sums of whole numbers: exact in any order, so z takes two terms at a time.
            __m128d xy = _mm_setzero_pd(), zz = _mm_setzero_pd();
            uint32_t j = lo;
            for (; j + 1 <= hi; j += 2) {
                const double *p = &P[3 * size_t(j)], b0 = values[j - lo], b1 = values[j + 1 - lo];
                xy = _mm_add_pd(xy, units(_mm_mul_pd(_mm_loadu_pd(p), _mm_set1_pd(b0))));
                xy = _mm_add_pd(xy, units(_mm_mul_pd(_mm_loadu_pd(p + 3), _mm_set1_pd(b1))));
                zz = _mm_add_pd(zz, units(_mm_mul_pd(_mm_set_pd(p[5], p[2]), _mm_set_pd(b1, b0))));
            }
            if (j <= hi) {
                const double *p = &P[3 * size_t(j)], b = values[j - lo];
                xy = _mm_add_pd(xy, units(_mm_mul_pd(_mm_loadu_pd(p), _mm_set1_pd(b))));
                zz = _mm_add_pd(zz, units(_mm_mul_pd(_mm_set_pd(0.0, p[2]), _mm_set_pd(0.0, b))));
            }
            _mm_storeu_pd(o, xy);
            o[2] = _mm_cvtsd_f64(_mm_add_sd(zz, _mm_unpackhi_pd(zz, zz)));
#else
            double x = 0, y = 0, z = 0;
            for (uint32_t j = lo; j <= hi; ++j) {
                const double b = values[j - lo], *p = &P[3 * size_t(j)];
                x += Truncate(p[0] * b);
                y += Truncate(p[1] * b);
                z += Truncate(p[2] * b);
            }
            o[0] = x;
            o[1] = y;
            o[2] = z;
#endif
        }
    }
    MakePointList(r, out.data(), uint32_t(c), &head_.header, head_.range);
    return 0;
}

// ---- surface ----

void SampledBasis::Sample(const std::vector<double>& v, int32_t order, int64_t first, int64_t n, int64_t f, bool isClosed) {
    if (k == order && i0 == first && count == n && steps == f && closed == isClosed && knots == v) return;
    k = order;
    i0 = first;
    count = n;
    steps = f;
    closed = isClosed;
    knots = v;
    lo.assign(size_t(n), 1);
    hi.assign(size_t(n), 0);
    at.assign(size_t(n), 0);
    any.assign(size_t(n), 0);
    values.clear();
    const double step = 1.0 / double(f - 1);
    Evaluator e(&knots, k);
    for (int64_t c = 0; c < n; ++c) {
        e.At(c < n - 1 ? double(first + c) * step : closed ? double(first) * step : kLastParameter);
        lo[size_t(c)] = e.lo;
        hi[size_t(c)] = e.hi;
        any[size_t(c)] = e.any;
        at[size_t(c)] = values.size();
        if (e.any) values.insert(values.end(), e.N.begin() + e.lo, e.N.begin() + e.hi + 1);
    }
}

BSplineSurface::BSplineSurface(HReaderElementRecord& rec) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    if (!h || h->type != 24 || !Has(rec.data, 28)) return;
    head_.Take(rec);
    const void* d = rec.data;
    components_ = LoadAt<uint32_t>(d, 0);
    nu_ = LoadAt<uint32_t>(d, 4);
    uKnotCount_ = LoadAt<uint32_t>(d, 8);
    ku_ = (LoadAt<uint8_t>(d, 12) & 0xF) + 2;
    closedU_ = LoadAt<uint8_t>(d, 13) & 1;
    ru_ = LoadAt<uint16_t>(d, 14);
    nv_ = LoadAt<uint32_t>(d, 16);
    vKnotCount_ = LoadAt<uint32_t>(d, 20);
    const uint8_t vOrder = LoadAt<uint8_t>(d, 24);
    kv_ = (vOrder & 0xF) + 2;
    closedV_ = vOrder & 0x40;
    rv_ = LoadAt<uint16_t>(d, 26);
    // The slots grow with the rows that arrive: the header's counts alone allocate nothing.
    nv_ = uint32_t(std::min<uint64_t>(nv_, components_));
}

bool BSplineSurface::RoomFor(Row*& rows, uint32_t& cap, uint32_t at) {
    if (at < cap) return true;
    const uint32_t n = uint32_t(std::min<uint64_t>(nv_, std::max<uint64_t>({uint64_t(cap) * 2, uint64_t(at) + 1, 8})));
    if (n <= at) return false;
    auto* grown = static_cast<Row*>(Alloc(n, sizeof(Row), "bspline"));
    if (!grown) return false;
    if (cap) memcpy(grown, rows, size_t(cap) * sizeof(Row));
    Free(rows);
    rows = grown;
    cap = n;
    return true;
}

BSplineSurface::~BSplineSurface() {
    Free(uKnots_);
    Free(vKnots_);
    for (uint32_t i = 0; i < poleCap_; ++i) Free(poleRows_[i].values);
    for (uint32_t i = 0; i < weightCap_; ++i) Free(weightRows_[i].values);
    Free(poleRows_);
    Free(weightRows_);
}

int32_t BSplineSurface::AddPoleRow(HReaderElementRecord& rec, int32_t is3D) {
    int32_t rc;
    uint32_t have;
    double* p = TakePoints(rec, is3D, nu_, &have, &rc);
    if (!p) return rc;
    // No slot to go to: released at once.
    const uint32_t at = poleRowsHave_ < nv_ ? poleRowsHave_ : nv_ - 1;
    if (nv_ == 0 || !RoomFor(poleRows_, poleCap_, at)) {
        Free(p);
        return 0;
    }
    if (at == poleRowsHave_) ++poleRowsHave_;
    Free(poleRows_[at].values);
    poleRows_[at] = {p, have};
    return 0;
}

int32_t BSplineSurface::AddKnots(HReaderElementRecord& rec) {
    uint32_t have;
    double* k = TakeDoubles(rec, &have);
    if (!k) return 0;
    if (uKnotCount_ && !uKnots_) {
        uKnots_ = k;
        uKnotsHave_ = have;
    } else {
        Keep(vKnots_, vKnotsHave_, k, have);
    }
    return 0;
}

int32_t BSplineSurface::AddWeightRow(HReaderElementRecord& rec) {
    uint32_t have;
    double* w = TakeDoubles(rec, &have);
    if (!w) return 0;
    const uint32_t at = weightRowsHave_ < nv_ ? weightRowsHave_ : nv_ - 1;
    if (nv_ == 0 || !RoomFor(weightRows_, weightCap_, at)) {
        Free(w);
        return 0;
    }
    if (at == weightRowsHave_) ++weightRowsHave_;
    Free(weightRows_[at].values);
    weightRows_[at] = {w, have};
    return 0;
}

int32_t BSplineSurface::Emit(DGN8AReader* r) {
    // The rows that arrived, and the points every one of them holds.
    const uint32_t nv = poleRowsHave_;
    if (!poleRows_ || nv == 0) return 0;
    uint32_t nu = nu_;
    for (uint32_t i = 0; i < nv; ++i) nu = std::min(nu, poleRows_[i].count);
    if (nu == 0) return 0;
    bool rational = weightRows_ && weightRowsHave_ >= nv;
    for (uint32_t i = 0; rational && i < nv; ++i) rational = weightRows_[i].count >= nu;

    std::vector<double>& ku = r->uBasis.knotRoom;
    std::vector<double>& kv = r->vBasis.knotRoom;
    if (!KnotVector(uKnots_, uKnotsHave_, uKnotCount_, 0, nu, ku_, closedU_, ku)) return 0;
    // v knots stand after the u knots in their array when both came in one.
    const uint32_t vFirst = uKnots_ ? uKnotCount_ : 0;
    if (!KnotVector(vKnots_, vKnotsHave_, vKnotCount_, vFirst, nv, kv_, closedV_, kv)) return 0;
    if (uint32_t(ku_ - 1) >= ku.size() || nu >= ku.size() || uint32_t(kv_ - 1) >= kv.size() || nv >= kv.size()) return 0;

    // More rule lines than poles show nothing more; the bound keeps the grid to what arrived.
    const uint32_t most = std::max<uint32_t>(2, nu + nv);
    const uint32_t ruP = std::clamp<uint32_t>(closedU_ ? rv_ + 1 : rv_, 2, most);
    const uint32_t rvP = std::clamp<uint32_t>(closedV_ ? ru_ + 1 : ru_, 2, most);
    const int64_t A = 10 * int64_t(ruP) - 9, B = 10 * int64_t(rvP) - 9;
    int64_t i0u, j1u, i0v, j1v;
    Window(ku, ku_, nu, A, &i0u, &j1u);
    Window(kv, kv_, nv, B, &i0v, &j1v);
    const int64_t Cu = j1u - i0u, Cv = j1v - i0v;
    if (Cu < 1 || Cv < 1) return 0;

    std::vector<double> grid;
    try {
        grid.assign(size_t(Cu) * size_t(Cv) * 3, 0.0);
    } catch (...) {
        return -1;
    }
    // Both directions' bases, kept for the next surface sampled alike.
    SampledBasis& bu = r->uBasis;
    SampledBasis& bv = r->vBasis;
    bu.Sample(ku, ku_, i0u, Cu, A, closedU_);
    bv.Sample(kv, kv_, i0v, Cv, B, closedV_);
    // Only the points on rule lines are drawn: every dv-th row whole, every du-th column.
    const int64_t dv = std::max<int64_t>(1, (Cv - 1) / int64_t(rvP - 1));
    const int64_t du = std::max<int64_t>(1, (Cu - 1) / int64_t(ruP - 1));
    // A pole row's sum at a column is the same for every grid row it serves: each is made once
    // (x, y, z and the weight sum), unless the table would be too large.
    const bool shared = uint64_t(nv) * uint64_t(Cu) <= (uint64_t(1) << 22);
    std::vector<double> rowSums(shared ? size_t(nv) * size_t(Cu) * 4 : 0);
    std::vector<char> rowDone(shared ? nv : 0);
    auto rowSum = [&](uint32_t row, int64_t c, double* out) {
        const double* P = poleRows_[row].values;
        const uint32_t from = bu.lo[size_t(c)], to = std::min(bu.hi[size_t(c)], nu - 1);
        double rw = 0, rs[3] = {0, 0, 0};
        if (rational) {
            const double* Wr = weightRows_[row].values;
            for (uint32_t j = from; j <= to; ++j) {
                const double b = bu.N(c, j);
                rw += b * Wr[j];
                for (int d = 0; d < 3; ++d) rs[d] += b * P[3 * j + d] * Wr[j];
            }
        } else {
            for (uint32_t j = from; j <= to; ++j) {
                const double b = bu.N(c, j);
                for (int d = 0; d < 3; ++d) rs[d] += b * P[3 * j + d];
            }
        }
        out[0] = rs[0];
        out[1] = rs[1];
        out[2] = rs[2];
        out[3] = rw;
    };
    for (int64_t rr = 0; rr < Cv; ++rr) {
        if (!bv.any[size_t(rr)]) continue;
        const uint32_t vLo = bv.lo[size_t(rr)], vHi = std::min(bv.hi[size_t(rr)], nv - 1);
        if (shared)
            for (uint32_t row = vLo; row <= vHi; ++row) {
                if (rowDone[row]) continue;
                rowDone[row] = 1;
                for (int64_t c = 0; c < Cu; ++c)
                    if (bu.any[size_t(c)]) rowSum(row, c, &rowSums[(size_t(row) * size_t(Cu) + size_t(c)) * 4]);
            }
        const int64_t stride = rr % dv == 0 ? 1 : du;
        for (int64_t c = 0; c < Cu; c += stride) {
            if (!bu.any[size_t(c)]) continue;
            double* o = &grid[(size_t(rr) * size_t(Cu) + size_t(c)) * 3];
#if defined(DGN8A_FOUR_LANES)
            if (!rational && shared && FourLanes()) {
                if (vLo <= vHi)
                    CutRowSums4(&rowSums[(size_t(vLo) * size_t(Cu) + size_t(c)) * 4], size_t(Cu) * 4, &bv.values[bv.at[size_t(rr)]],
                                vHi - vLo + 1, o);
                continue;
            }
#endif
            double w = 0, sum[3] = {0, 0, 0}, own[4];
            for (uint32_t row = vLo; row <= vHi; ++row) {
                const double* rs = own;
                const double b = bv.N(rr, row);
                if (shared) rs = &rowSums[(size_t(row) * size_t(Cu) + size_t(c)) * 4];
                else rowSum(row, c, own);
                if (rational) {
                    w += b * rs[3];
                    for (int d = 0; d < 3; ++d) sum[d] += b * rs[d];
                } else {
                    // Summed here and stored once: the grid starts at zero.
                    for (int d = 0; d < 3; ++d) sum[d] += Truncate(b * rs[d]);
                }
            }
            if (rational) {
                if (w == 0) w = 1;
                for (int d = 0; d < 3; ++d) o[d] = Truncate(sum[d] / w);
            } else {
                for (int d = 0; d < 3; ++d) o[d] = sum[d];
            }
        }
    }
    // Lines of constant v, then of constant u.
    for (int64_t rr = 0; rr < Cv; rr += dv)
        MakePointList(r, &grid[size_t(rr) * size_t(Cu) * 3], uint32_t(Cu), &head_.header, head_.range);
    std::vector<double> column(size_t(Cv) * 3);
    for (int64_t c = 0; c < Cu; c += du) {
        for (int64_t rr = 0; rr < Cv; ++rr)
            memcpy(&column[size_t(rr) * 3], &grid[(size_t(rr) * size_t(Cu) + size_t(c)) * 3], 24);
        MakePointList(r, column.data(), uint32_t(Cv), &head_.header, head_.range);
    }
    return 0;
}

// ---- mesh ----

MeshElement::MeshElement(HReaderElementRecord& rec) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    if (!h || h->type != 105 || !Has(rec.data, 4)) return;
    head_.Take(rec);
    components_ = LoadAt<uint32_t>(rec.data, 0);
}

MeshElement::~MeshElement() {
    DGN8H_ElementHeader h{};
    h.type = 102;
    ReleaseRecordData(&h, 0, &indices_);
    h.type = 103;
    ReleaseRecordData(&h, 0, &vertices_);
}

int32_t MeshElement::SetIndices(HReaderElementRecord& rec) {
    if (!rec.data) return 0;
    DGN8H_ElementHeader h{};
    h.type = 102;
    ReleaseRecordData(&h, 0, &indices_);
    indices_ = rec.data;
    rec.data = nullptr;
    return 0;
}

int32_t MeshElement::SetVertices(HReaderElementRecord& rec) {
    if (!rec.data) return 0;
    DGN8H_ElementHeader h{};
    h.type = 103;
    ReleaseRecordData(&h, 0, &vertices_);
    vertices_ = rec.data;
    rec.data = nullptr;
    return 0;
}

int32_t MeshElement::Emit(DGN8AReader* r) {
    if (!Has(indices_, DGN8H_PTR_ITEMS + sizeof(void*)) || !Has(vertices_, DGN8H_PTR_ITEMS + sizeof(void*))) return -1;
    const auto* idx = LoadAt<const int32_t*>(indices_, DGN8H_PTR_ITEMS);
    const auto* v = LoadAt<const double*>(vertices_, DGN8H_PTR_ITEMS);
    if (!idx || !v) return -1;
    const uint32_t count = uint32_t(std::min<uint64_t>(LoadAt<uint32_t>(indices_, 4), BlockBytes(idx) / 4));
    const uint32_t doubles = uint32_t(std::min<uint64_t>(LoadAt<uint32_t>(vertices_, 4), BlockBytes(v) / 8));
    const int64_t V = doubles / 3;
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (idx[i] < 0 || idx[i] > V) return -1;
    uint32_t room = 8, have = 0;
    auto* buf = static_cast<double*>(Alloc(room, 24, "bspline"));
    if (!buf) return -1;
    for (uint32_t i = 0; i + 1 < count || (i + 1 == count && idx[i] == 0); ++i) {
        if (have == room) {
            auto* bigger = static_cast<double*>(Alloc(size_t(room) * 2, 24, "bspline"));
            if (!bigger) {
                Free(buf);
                return -1;
            }
            memcpy(bigger, buf, size_t(have) * 24);
            Free(buf);
            buf = bigger;
            room *= 2;
        }
        if (idx[i] != 0) {
            memcpy(buf + 3 * size_t(have), v + 3 * size_t(idx[i] - 1), 24);
            ++have;
        } else {
            if (have > 0) {
                memcpy(buf + 3 * size_t(have), buf, 24);
                MakePointList(r, buf, have + 1, &head_.header, head_.range);
            }
            have = 0;
        }
    }
    Free(buf);
    return 0;
}

// ---- the reader's collectors ----

void CountCollectors(DGN8AReader* r) {
    if (r->curve && r->curvePending && --r->curvePending == 0) {
        r->curve->Emit(r);
        delete r->curve;
        r->curve = nullptr;
    }
    if (r->surface && r->surfacePending && --r->surfacePending == 0) {
        r->surface->Emit(r);
        delete r->surface;
        r->surface = nullptr;
    }
    if (r->mesh && r->meshPending && --r->meshPending == 0) {
        r->mesh->Emit(r);
        delete r->mesh;
        r->mesh = nullptr;
    }
}

void DropCollectors(DGN8AReader* r) {
    delete r->curve;
    delete r->surface;
    delete r->mesh;
    r->curve = nullptr;
    r->surface = nullptr;
    r->mesh = nullptr;
    r->curvePending = r->surfacePending = r->meshPending = 0;
}

}  // namespace dgn8a
