// Multi-lines (type 36): each profile line as line strings broken at its gaps, and the cap and
// joint lines between the outermost profiles.
#include "dgndraw.h"
#include "dgnparse.h"

#include <algorithm>
#include <vector>

namespace {

// The profile's own colour, weight and style where its flags take them.
uint16_t overridden(uint16_t symbology, uint16_t flags, uint16_t own) {
    if (flags & 0x2000) symbology = static_cast<uint16_t>((symbology & 0x00FF) | (own & 0xFF00));
    if (flags & 0x4000) symbology = static_cast<uint16_t>((symbology & ~0x00F8) | (own & 0x00F8));
    if (flags & 0x8000) symbology = static_cast<uint16_t>((symbology & ~0x0007) | (own & 0x0007));
    return symbology;
}

void emitRun(const std::vector<DgnPoint>& run, DgnDrawContext* c) {
    if (run.size() < 2) return;
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    std::vector<DgnPoint> page;
    page.reserve(run.size());
    for (const DgnPoint& p : run) page.push_back(dgn_TransformPoint(*c, p.x, p.y, 0));
    const int32_t n = static_cast<int32_t>(page.size());
    if (d3) dgn_PlacePoints3D(page.data(), n, c);
    else dgn_PlacePoints(page.data(), n, c);
}

}  // namespace

int32_t dgn_DrawMultiLine(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    const DgnElement::MultiLine& m = e->ml;
    const uint16_t saved = e->h.symbology;
    const size_t profiles = std::min({m.profiles.size(), m.offsets.size(), m.gaps.size()});
    // The outer lines: the largest and smallest offsets, 0 a candidate for both.
    int32_t high = 0, low = 0;
    for (size_t i = 0; i < profiles; ++i) {
        high = std::max(high, m.profiles[i].offset);
        low = std::min(low, m.profiles[i].offset);
    }
    const std::vector<DgnPoint>* upper = nullptr;
    const std::vector<DgnPoint>* lower = nullptr;
    for (size_t i = 0; i < profiles; ++i) {
        const DgnElement::MultiLine::Profile& p = m.profiles[i];
        if (!upper && p.offset == high) upper = &m.offsets[i];
        if (!lower && p.offset == low) lower = &m.offsets[i];
        e->h.symbology = overridden(saved, p.flags, p.symbology);
        const std::vector<DgnPoint>& line = m.offsets[i];
        std::vector<DgnPoint> run;
        for (size_t j = 0; j < line.size(); ++j) {
            run.push_back(line[j]);
            for (const DgnElement::MultiLine::Gap& g : m.gaps[i]) {
                if (g.point != static_cast<int32_t>(j) || i >= 32 || !((g.mask >> i) & 1)) continue;
                if (!run.empty()) {
                    run.push_back(g.from);
                    emitRun(run, c);
                    run.clear();
                }
                if (g.ends) run.push_back(g.to);
            }
        }
        emitRun(run, c);
        e->h.symbology = saved;
    }
    // Caps and joints only between outer lines that were recorded.
    if (upper && lower && upper != lower && !upper->empty() && upper->size() == lower->size()) {
        const size_t n = upper->size();
        auto across = [&](size_t j, int which) {
            if (!(m.capFlags[which] & 0x0400)) return;
            e->h.symbology = overridden(saved, m.capFlags[which], m.capSymbology[which]);
            emitRun({(*upper)[j], (*lower)[j]}, c);
            e->h.symbology = saved;
        };
        across(0, 0);
        across(n - 1, 1);
        for (size_t j = 1; n > 2 && j + 1 < n; ++j) across(j, 2);
    }
    return 0;
}
