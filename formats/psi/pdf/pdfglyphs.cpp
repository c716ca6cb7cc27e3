// Glyph outlines of embedded fonts flattened for the size they are shown at, kept per font,
// code and size: text repeats its glyphs at a few sizes, and a glyph flattened no finer than
// its size needs gives the fill, the outline and the element library far fewer points.
#include "pdfglyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pstype1.h"

namespace {
// Device units (1/400 inch) a chord may stray from its curve; a curve takes at most this
// many chords.
constexpr double kTolerance = 0.5;
constexpr int kMostChords = 24;
// Sizes go in buckets, four to an octave; a bucket's outline is flattened for its largest
// size, so it holds for every size in it.
constexpr double kBucketsPerOctave = 4.0;
constexpr int32_t kBucketLimit = 4096;

// Device units per glyph unit at most, for any direction: the matrix's largest singular value.
double largestStretch(const PsMatrix& m) {
    const double a = m.m[0], b = m.m[1], c = m.m[2], d = m.m[3];
    const double f = a * a + b * b + c * c + d * d, det = a * d - b * c;
    return std::sqrt((f + std::sqrt(std::max(0.0, f * f - 4 * det * det))) / 2);
}

void flatten(const PdfFont::Outline& o, double perUnit, PdfFont::Outline* flat) {
    flat->scale = o.scale;
    flat->xy.reserve(o.xy.size());
    flat->kinds.reserve(o.kinds.size());
    const double unit = 1000.0 * o.scale;
    for (size_t i = 0; i < o.kinds.size(); ++i) {
        if (o.kinds[i] != PS_PT_CURVE || i + 2 >= o.kinds.size() || flat->kinds.empty()) {
            flat->kinds.push_back(o.kinds[i] == PS_PT_CURVE ? uint8_t(PS_PT_LINE) : o.kinds[i]);
            flat->xy.push_back(o.xy[2 * i]);
            flat->xy.push_back(o.xy[2 * i + 1]);
            continue;
        }
        const double x0 = flat->xy[flat->xy.size() - 2], y0 = flat->xy.back();
        double p[6];
        for (int k = 0; k < 6; ++k) p[k] = o.xy[2 * i + size_t(k)];
        // At most as many chords as the glyph's own size would take (a thirtieth of an em
        // each) and no more than the curve's bend needs at this size: n chords stray at most
        // 3/4 of the larger second difference over n squared.
        const double len = (std::hypot(p[0] - x0, p[1] - y0) + std::hypot(p[2] - p[0], p[3] - p[1]) +
                            std::hypot(p[4] - p[2], p[5] - p[3])) * unit;
        const int fine = std::max(2, std::min(kMostChords, int(len / 30.0) + 1));
        const double bend = std::max(std::hypot(x0 - 2 * p[0] + p[2], y0 - 2 * p[1] + p[3]),
                                     std::hypot(p[0] - 2 * p[2] + p[4], p[1] - 2 * p[3] + p[5])) * perUnit;
        const double need = std::ceil(std::sqrt(0.75 * bend / kTolerance));
        const int n = std::max(1, std::min(fine, need < kMostChords ? int(need) : kMostChords));
        for (int k = 1; k <= n; ++k) {
            const double t = double(k) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            flat->kinds.push_back(PS_PT_LINE);
            flat->xy.push_back(float(a * x0 + b * p[0] + c * p[2] + d * p[4]));
            flat->xy.push_back(float(a * y0 + b * p[1] + c * p[3] + d * p[5]));
        }
        i += 2;
    }
}
}  // namespace

const PdfFont::Outline& pdf_SizedOutline(PdfFont* f, uint32_t code, const PdfFont::Outline& curves, const PsMatrix& m) {
    const double stretch = largestStretch(m);
    double bucket = stretch > 0 && std::isfinite(stretch) ? std::ceil(std::log2(stretch) * kBucketsPerOctave) : double(kBucketLimit);
    bucket = std::clamp(bucket, double(-kBucketLimit), double(kBucketLimit));
    const uint64_t key = uint64_t(uint32_t(int32_t(bucket))) << 32 | code;
    auto it = f->sizedOutlines.find(key);
    if (it != f->sizedOutlines.end()) return it->second;
    PdfFont::Outline flat;
    flatten(curves, std::exp2(bucket / kBucketsPerOctave), &flat);
    const auto made = f->sizedOutlines.emplace(key, std::move(flat));
    if (made.second) f->countOutline(*made.first);
    return made.first->second;
}

namespace {
// Matrices a font keeps placed outlines for; text shows a font at a handful of sizes.
constexpr size_t kPlacedSets = 8;
}  // namespace

void pdf_BeginPlacedRun(PdfFont* f) {
    while (f->placed.size() > kPlacedSets) {
        auto oldest = std::min_element(f->placed.begin(), f->placed.end(),
                                       [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        f->placed.erase(oldest);
    }
}

const PdfFont::Placed& pdf_PlacedOutline(PdfFont* f, uint32_t code, const PsMatrix& trm,
                                         const PdfFont::Outline& (*outlineOf)(PdfFont*, uint32_t)) {
    // The set of this linear part, the one used last first: the bits decide, as the products do.
    PdfFont::PlacedSet* set = nullptr;
    for (size_t i = f->placed.size(); i-- > 0;)
        if (std::memcmp(f->placed[i]->linear, trm.m, sizeof f->placed[i]->linear) == 0) {
            set = f->placed[i].get();
            break;
        }
    if (!set) {
        f->placed.push_back(std::make_unique<PdfFont::PlacedSet>());
        set = f->placed.back().get();
        std::memcpy(set->linear, trm.m, sizeof set->linear);
    }
    set->lastUse = ++f->placedUses;
    auto it = set->glyphs.find(code);
    if (it != set->glyphs.end()) return it->second;
    PdfFont::Placed p{};
    const PdfFont::Outline& curves = outlineOf(f, code);
    p.scale = float(curves.scale);
    if (!curves.kinds.empty()) {
        PsMatrix s{{p.scale, 0, 0, p.scale, 0, 0}}, m;
        PS_ConcatMatrix(&s, &trm, &m);
        p.sized = &pdf_SizedOutline(f, code, curves, m);
        const float a = m.m[0], b = m.m[1], c = m.m[2], d = m.m[3];
        const std::vector<float>& xy = p.sized->xy;
        const std::vector<uint8_t>& kinds = p.sized->kinds;
        p.xy.resize(xy.size());
        p.plain = xy.size() == 2 * kinds.size();
        for (size_t k = 0; k + 1 < xy.size(); k += 2) {
            // As PS_PathAppendOutline takes the point, before its translation.
            const float x = a * xy[k] + c * xy[k + 1], y = b * xy[k] + d * xy[k + 1];
            p.xy[k] = x;
            p.xy[k + 1] = y;
            if (!std::isfinite(x) || !std::isfinite(y)) p.plain = 0;
            p.box[0] = k == 0 ? x : std::min(p.box[0], x);
            p.box[1] = k == 0 ? y : std::min(p.box[1], y);
            p.box[2] = k == 0 ? x : std::max(p.box[2], x);
            p.box[3] = k == 0 ? y : std::max(p.box[3], y);
        }
        for (uint8_t kind : kinds)
            if (kind > 1) p.plain = 0;
        p.steps.assign(kinds.size(), 0.0f);
        p.leastStep = INFINITY;
        for (size_t k = 1; k < kinds.size(); ++k) {
            const double d = std::max(std::fabs(double(p.xy[2 * k]) - p.xy[2 * k - 2]),
                                      std::fabs(double(p.xy[2 * k + 1]) - p.xy[2 * k - 1]));
            float step = float(d);
            if (double(step) > d) step = std::nextafter(step, 0.0f);
            p.steps[k] = std::isfinite(step) ? step : 0.0f;
            if (kinds[k] != 0) p.leastStep = std::min(p.leastStep, p.steps[k]);
        }
    }
    return set->glyphs.emplace(code, std::move(p)).first->second;
}
