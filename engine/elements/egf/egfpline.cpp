// The dash engine: a line style's record becomes the current pattern, scaled to the view and
// the line; segments are cut into drawn and undrawn stretches with the phase carried from
// one segment to the next, so a polyline is dashed as one line.
#include "eelint.h"

#include "vx/egf_draw.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr int32_t kUnitPixels = 14;   // kept as given: display pixels
// The limit is even, so an odd count is at most 39 and the dot appended to it still fits within 40
// entries.
constexpr uint32_t kMaxRecordEntries = 40;
constexpr size_t kGrow = 100;
constexpr size_t kMaxPoints = size_t(1) << 22;

// The segment being cut. Points are placed by measuring back from x2, y2 along sine and cosine.
struct Segment {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double direction = 0, sine = 0, cosine = 1;
};

// The one current pattern, shared by all functions here. A positive length is drawn and a negative
// one is a gap. The phase is the pair of remaining (the signed rest of the running entry, 0 when
// it is used up) and next (the index of the entry to fetch after it). Code that sets up a pattern
// of its own has to save this state first and restore it afterwards.
struct DashEngine {
    DashState state{};
    Segment segment;
} g_dash;

DashState& S() { return g_dash.state; }

// One full cycle of the entries (the appended dot included).
double CycleLength() {
    double c = 0;
    // This can exceed the state's total, which leaves the appended dot out: 10, -5, 10 has a total
    // of 25 but a cycle of 26.
    for (uint32_t i = 0; i < S().count; ++i) c += std::fabs(S().lengths[i]);
    return c;
}

double NextEntry(EEL_OBJECT** member) {
    DashState& s = S();
    if (s.count == 0) {
        if (member) *member = nullptr;
        return 0;
    }
    if (s.next >= s.count) s.next = 0;
    double v = s.lengths[s.next];
    if (member) *member = s.members[s.next];
    // Wrapping at once keeps next below count, and next == 0 with remaining == 0 then marks the
    // start of a cycle, which AdvancePhase relies on.
    if (++s.next >= s.count) s.next = 0;
    return v;
}

// Moves the phase by a length without producing points.
void AdvancePhase(double left) {
    DashState& s = S();
    if (!s.active || s.count == 0) return;
    double cycle = CycleLength();
    // Written as a negation so that a NaN cycle also leaves here.
    if (!(cycle > 0)) return;
    int guard = 0;
    while (left > 0 && guard++ < 1000) {
        if (s.remaining == 0) {
            // Whole cycles can be dropped only at a cycle's start, where they leave the phase
            // unchanged. With a cycle of 26, a length of 100 becomes 22, and the guard is not
            // spent on long culled segments.
            if (s.next == 0 && left > cycle) {
                left = std::fmod(left, cycle);
                if (left <= 0) break;
            }
            s.remaining = NextEntry(nullptr);
            if (s.remaining == 0) break;
        }
        double mag = std::fabs(s.remaining);
        if (left > mag) {
            left -= mag;
            s.remaining = 0;
        } else {
            // The entry shrinks towards zero and keeps its sign: -5 moved by 2 becomes -3. An
            // exact fit leaves 0, and the following entry is fetched by whoever needs it next.
            s.remaining = s.remaining > 0 ? s.remaining - left : s.remaining + left;
            left = 0;
        }
    }
}

double ConvertLength(const CFG_DashRecord* r, double v, const MPL_Map* map, uint8_t mode) {
    double out = v;
    if (r->unit != kUnitPixels && r->unit != 0) {
        MPL_Meas src{r->unit, v}, dst{0, 0};
        MPL_XlatMEAStoMEAS(&src, &dst, map);
        out = dst.value;
    }
    // With mode bit 1 lengths are held in 4096ths, so 0.25 becomes 1024. SignificantEntries undoes
    // this factor before it compares with a pixel.
    if (mode & 1) out *= 4096.0;
    // Lengths in a unit of their own are work units; a line in display coordinates needs
    // them in display pixels, or they would keep their work size at every zoom.
    else if (map && r->unit != kUnitPixels && map->totalX > 0) out *= map->totalX;
    return out;
}

// Tells whether the pattern would show as broken at this map's scale. Only gaps count, since
// without a gap of at least one pixel the line looks solid: with totalX 2, a gap of -2048 gives
// 2048 * 2 / 4096 = 1 and just qualifies. Without a map the pattern is kept.
bool SignificantEntries(const MPL_Map* map) {
    const DashState& s = S();
    if (!map) return true;
    double workToDisp = map->totalX;
    for (uint32_t i = 0; i < s.count; ++i) {
        if (s.members[i]) return true;   // members are drawn whatever their size
        if (s.lengths[i] < 0 && -s.lengths[i] * workToDisp * 0.000244140625 >= 1.0) return true;
    }
    return false;
}

bool InsideRect(const EGF_RECT* r, double x, double y, double widen) {
    return x >= r->left - widen && x <= r->right + widen && y >= r->top - widen && y <= r->bottom + widen;
}

// The smallest parameter in [0, 1] at which the segment meets one of the rectangle's edges.
bool EntryPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const EGF_RECT* r, double* x, double* y) {
    *x = x1;
    *y = y1;
    // False means either that the start is already inside or that the segment misses the
    // rectangle. EGF_DashSegment calls this only for a start outside, so there it means a miss.
    if (InsideRect(r, x1, y1, 0)) return false;
    // 2 lies outside the parameter range and stands for no hit yet. From (0,5) to (100,5) with
    // edges at 20 and 40, the hits are 0.2 and 0.4, and the smaller gives (20,5).
    double dx = double(x2) - x1, dy = double(y2) - y1, best = 2;
    auto tryX = [&](double ex) {
        if (dx == 0) return;
        double t = (ex - x1) / dx, yy = y1 + t * dy;
        if (t >= 0 && t <= 1 && yy >= r->top && yy <= r->bottom) best = std::min(best, t);
    };
    auto tryY = [&](double ey) {
        if (dy == 0) return;
        double t = (ey - y1) / dy, xx = x1 + t * dx;
        if (t >= 0 && t <= 1 && xx >= r->left && xx <= r->right) best = std::min(best, t);
    };
    tryX(r->left);
    tryX(r->right);
    tryY(r->top);
    tryY(r->bottom);
    if (best > 1) return false;
    *x = x1 + best * dx;
    *y = y1 + best * dy;
    return true;
}

// Measuring from the segment's end keeps the rounding of one point out of the next: on a segment
// from 0 to 100, a rest of 30 gives 70.
void DashPointBack(DashPoint* p, double rest) {
    const Segment& g = g_dash.segment;
    p->x = eel::Sat(int64_t(g.x2) - eel::Trunc64(g.cosine * rest));
    p->y = eel::Sat(int64_t(g.y2) - eel::Trunc64(g.sine * rest));
    p->direction = g.direction;
}

// The next point of the current segment; the length still left to its end.
double AdvanceDash(DashPoint* p, uint32_t last, double rest) {
    DashState& s = S();
    const Segment& g = g_dash.segment;
    p->member = nullptr;
    p->memberPen = 0;
    if (s.remaining == 0) s.remaining = NextEntry(nullptr);
    double unit = (s.mode & 1) ? 4096.0 : 1.0;
    // One unit of tolerance absorbs rounding. With a start offset of 11 and a unit of 1, a rest of
    // 12 still counts as the final dash, and the entry is cut or lengthened to 12.
    if (last && (s.styleFlags & 1) && s.remaining > 0 && rest <= std::fabs(s.startOffset) + unit)
        s.remaining = rest;   // the final dash reaches the line's end
    if (s.remaining == 0) {   // no usable entry: the rest is one drawn stretch
        p->x = g.x2;
        p->y = g.y2;
        p->pen = 1;
        p->direction = g.direction;
        return 0;
    }
    // The entry outlasts the segment, so its unused part stays in remaining for the next one: an
    // entry of 10 with a rest of 4 leaves 6 to draw after the corner.
    if (rest <= std::fabs(s.remaining)) {
        p->x = g.x2;
        p->y = g.y2;
        if (s.remaining < 0) {
            p->pen = 0;
            p->direction = DBL_MAX;
            s.remaining += rest;
        } else {
            p->pen = 1;
            p->direction = g.direction;
            s.remaining -= rest;
        }
        return 0;
    }
    rest -= std::fabs(s.remaining);
    DashPointBack(p, rest);
    s.remaining = 0;
    EEL_OBJECT* member = nullptr;
    s.remaining = NextEntry(&member);
    if (member) {
        p->member = member;
        p->pen = 1;
        // A member's point has pen 1 even over a gap; whether the entry itself is drawn is kept
        // apart in memberPen.
        p->memberPen = s.remaining > 0 ? 1 : 0;
    } else {
        p->pen = s.remaining > 0 ? 1 : 0;
    }
    return rest;
}

} // namespace

// Replaces the current pattern and resets its phase for a line of length n. Mode bit 1 selects
// 4096ths; bit 2 turns off automatic fitting and the first short-line test, and permits the
// balanced start. A scale of 0 means none was given. Afterwards active == 0 means a solid line.
void EGF_SetupDashPattern(const CFG_DashRecord* r, int32_t n, const MPL_Map* map, uint8_t mode, double scale) {
    DashState& s = S();
    s.total = 0;
    s.count = 0;
    s.next = 0;
    s.remaining = 0;
    s.mode = mode;
    s.scale = 1.0;
    s.startOffset = 0;
    std::fill(std::begin(s.lengths), std::end(s.lengths), 0.0);
    std::fill(std::begin(s.members), std::end(s.members), nullptr);
    if (!r || r->id == 0) {
        s.active = 0;
        s.styleId = 0;
        s.styleFlags = 0;
        return;
    }
    s.styleId = uint32_t(r->id);
    s.styleFlags = r->pattern;
    s.active = 0;
    uint32_t entries = std::min<uint32_t>(r->count, kMaxRecordEntries);
    // Members hang off the record as a list of element pointers, one per entry.
    auto* const* members = static_cast<EEL_OBJECT* const*>(r->members);
    for (uint32_t i = 0; i < entries; ++i) {
        if (members) s.members[i] = members[i];
        double v = ConvertLength(r, r->lengths[i], map, mode);
        // Tested on the raw length, because the next line turns a zero into a dot: a record
        // holding only zeros stays solid, while a zero beside other lengths is drawn as a dot.
        if (r->lengths[i] != 0) s.active = 1;
        if (r->lengths[i] >= 0 && v < 1.0) v = 1.0;
        // The self-comparison catches NaN, which would otherwise spread into the total and every
        // later phase.
        if (!(v == v) || std::isinf(v)) v = 1.0;
        s.lengths[i] = v;
        s.total += std::fabs(v);
    }
    s.count = entries;
    // The added dot makes the count even. It is neither part of total nor touched by the scaling
    // below, which runs over the record's own entries.
    if (s.count & 1) s.lengths[s.count++] = 1.0;
    if (s.total <= 1.0) {
        s.active = 0;
    } else {
        bool explicitScale = std::fabs(scale) >= 0.001;
        if (n > 0 && (explicitScale || (!(mode & 2) && n > 2 * s.total))) {
            double factor = 1.0;
            if (std::fabs(scale) > 0.001) {
                factor = scale;
            } else {
                // The pattern is stretched so that a whole number of repetitions fills the line: n
                // = 1000 and a total of 300 give 3 repetitions and a factor of about 1.11, so the
                // total becomes 333.3.
                double reps = std::trunc(double(n) / s.total);
                factor = reps > 0 ? (double(n) / reps) / s.total : 1.0;   // shorter than a pattern: as defined
            }
            s.scale = factor;
            s.total = 0;
            for (uint32_t i = 0; i < entries; ++i) {
                double p = s.lengths[i] * factor;
                // A product that underflows to 0 would read as a used-up entry, so it becomes a
                // dot.
                if (s.lengths[i] > 0 && p == 0) p = 1.0;
                s.lengths[i] = p;
                s.total += std::fabs(p);
            }
            if (entries == 0 || s.total <= 1.0) s.active = 0;
        }
    }
    if (!s.active) return;
    if ((mode & 1) && !SignificantEntries(map)) {
        s.active = 0;
        s.remaining = 0;
        return;
    }
    // A line shorter than two patterns is drawn unbroken: a first stretch of n + 1 outlasts it
    // while the pattern stays active. With n = 500 and a total of 300, remaining becomes 501.
    if (!(s.styleFlags & 2) && 2 * s.total > n && !(mode & 2)) {
        s.remaining = double(n) + 1;
        return;
    }
    if (n < s.total) {
        s.remaining = double(n) + 1;
        return;
    }
    if ((s.styleFlags & 1) && (mode & 2) && n > 1 && s.total > 1.0) {
        int64_t half = int64_t(std::trunc(s.total)) / 2;
        if (half > 0) {   // a pattern under two units has no balanced start
            // Picks a first dash that leaves an equal one at the end. For 20, -10 and n = 100,
            // half is 15, so v = 50 % 15 + 10 = 15. The line then runs 15, -10, 20, -10, 20, -10
            // and has 15 left, which AdvanceDash recognises through startOffset.
            int64_t v = (int64_t(n) / 2) % half + int64_t(0.5 * s.lengths[0]);
            s.next = 1 % std::max<uint32_t>(s.count, 1);
            s.remaining = double(v);
            s.startOffset = double(v);
        }
    }
}

// The pattern also becomes the current one; out merely receives a copy and may be null.
DashState* EGF_InitDashPattern(DashState* out, const CFG_DashRecord* r, int32_t n, const MPL_Map* map, uint32_t mode,
                               double scale) {
    EGF_SetupDashPattern(r, n, map, uint8_t(mode & 0xFF), scale);
    if (out) *out = S();
    return out;
}

CFG_DashRecord* EGF_SelectDashPattern(CFG_DashRecord* t, uint32_t style) {
    // The first record with the id wins. The guard ends the walk if the table's links form a ring.
    for (int guard = 0; t && guard < 100000; t = t->next, ++guard)
        if (uint32_t(t->id) == style) return t;
    return nullptr;
}

uint8_t eel::DashMode() { return S().mode; }

// Swaps the mode alone for the lifetime of the object. Lengths already set up are not converted to
// it.
eel::DashModeOnly::DashModeOnly(uint8_t mode) : was_(S().mode) { S().mode = mode; }

eel::DashModeOnly::~DashModeOnly() { S().mode = was_; }

// The copy belongs to the caller until EGF_SetDashState takes it back and frees it. It is null
// when memory runs out.
DashState* EGF_GetDashState() {
    auto* d = static_cast<DashState*>(RMM_AllocName(1, sizeof(DashState), VX_HERE));
    if (d) *d = S();
    return d;
}

void EGF_SetDashState(DashState* saved) {
    // A snapshot that could not be allocated leaves the current pattern in place.
    if (!saved) return;
    S() = *saved;
    RMM_Free(saved);
}

// Returns the previous state, to be handed to EGF_PopDashPattern once. Style 0 or an unknown style
// sets up a solid line.
DashState* EGF_PushDashPattern(uint32_t style, int32_t n, CFG_DashRecord* table, const MPL_Map* map,
                               const SEL_DSP* display, uint8_t mode, double scale) {
    DashState* saved = EGF_GetDashState();
    CFG_DashRecord* r = style ? EGF_SelectDashPattern(table, style) : nullptr;
    if (display && table && table->unit == kUnitPixels &&
        (EGF_DspWord(display, EGF_DSP_PRINTING) || (EGF_DspWord(display, EGF_DSP_MODE) & 0x4000))) {
        int32_t num = EGF_DspWord(display, EGF_DSP_PRINT_SCALE_NUM), den = EGF_DspWord(display, EGF_DSP_PRINT_SCALE_DEN);
        // A zero denominator gives 0, which the set-up reads as no explicit scale. Otherwise the
        // ratio multiplies a given scale: 1/2 with a scale of 3 gives 1.5.
        double ratio = den ? double(num) / den : 0;
        scale = scale != 0 ? ratio * scale : ratio;
    }
    EGF_SetupDashPattern(r, n, map, mode, scale);
    return saved;
}

void EGF_PopDashPattern(DashState* saved) { EGF_SetDashState(saved); }

int32_t EGF_IsSolidLineStyle(uint32_t style, CFG_DashRecord* table) {
    if (style == 0) return 1;
    CFG_DashRecord* r = EGF_SelectDashPattern(table, style);
    // Judged from the record alone; a pattern that the set-up turns solid for a particular line
    // still answers 0 here.
    return !r || r->count == 0 ? 1 : 0;
}

void EGF_ReverseDashPattern() {
    DashState& s = S();
    if (s.total == 0) return;
    double left = s.total;
    // Counting off the total finds the record's own entries, so the appended dot stays last: 10,
    // -5, 3 and a dot become 3, -5, 10 and the dot. The small tolerance absorbs rounding from
    // scaling.
    uint32_t k = 0;
    while (k < s.count && k < 40 && left > 0.000001) left -= std::fabs(s.lengths[k++]);
    std::reverse(s.lengths, s.lengths + k);
}

// 0 means both ends lie beyond the same edge, 2 that both are inside, 1 that neither is settled. A
// diagonal passing a corner gives 1 and can still miss the rectangle.
int32_t EGF_ClassifySegment(const EGF_RECT* r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!r) return 1;
    if ((x1 < r->left && x2 < r->left) || (x1 > r->right && x2 > r->right) || (y1 < r->top && y2 < r->top) ||
        (y1 > r->bottom && y2 > r->bottom))
        return 0;
    if (InsideRect(r, x1, y1, 0) && InsideRect(r, x2, y2, 0)) return 2;
    return 1;
}

// Cuts one segment with the current phase and leaves the phase ready for the next, so segments
// must be passed in line order. The caller frees the points with RMM_Free. A culled segment yields
// null and 0.
void EGF_DashSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, DashPoint** points, uint32_t* count,
                     uint32_t last, const EGF_RECT* clip) {
    if (points) *points = nullptr;
    if (count) *count = 0;
    if (!points || !count) return;
    DashState& s = S();
    double dx = double(x2) - x1, dy = double(y2) - y1;
    double length = std::sqrt(dx * dx + dy * dy);
    double total = s.total;
    double startX = x1, startY = y1;
    bool culled = EGF_ClassifySegment(clip, x1, y1, x2, y2) == 0;
    if (!culled && s.active && clip && !InsideRect(clip, x1, y1, total)) {
        double ex, ey;
        if (!EntryPoint(x1, y1, x2, y2, clip, &ex, &ey)) {
            culled = true;   // passes beside the view
        } else {
            startX = ex;
            startY = ey;
        }
    }
    if (culled) {
        // An unseen segment still uses up its length of the pattern, or the dashes after it would
        // shift as the view moves.
        AdvancePhase(length);
        return;
    }
    Segment& g = g_dash.segment;
    g.x1 = x1;
    g.y1 = y1;
    g.x2 = x2;
    g.y2 = y2;
    g.direction = length > 0 ? std::atan2(dy, dx) : 0.0;
    g.sine = std::sin(g.direction);
    g.cosine = std::cos(g.direction);
    if (!s.active) {
        auto* p = static_cast<DashPoint*>(RMM_CallocName(2, sizeof(DashPoint), VX_HERE));
        if (!p) return;
        p[0] = DashPoint{x1, y1, 1, DBL_MAX, nullptr, 0};
        p[1] = DashPoint{x2, y2, 1, g.direction, nullptr, 0};
        *points = p;
        *count = 2;
        return;
    }
    double span = length;
    if (clip) {
        double w = double(clip->right) - clip->left, h = double(clip->bottom) - clip->top;
        // No straight stretch inside the view is longer than its diagonal, which keeps the first
        // allocation small for long lines. It is an estimate; the loop below grows the array when
        // needed.
        span = std::min(span, std::sqrt(w * w + h * h));
    }
    double reps = std::min(span / total + 1, 1.0e5);
    size_t cap = size_t(reps) * s.count + 2;
    auto* p = static_cast<DashPoint*>(RMM_CallocName(cap, sizeof(DashPoint), VX_HERE));
    if (!p) {
        AdvancePhase(length);
        return;
    }
    double left = length;
    int32_t sx = x1, sy = y1;
    if (clip && (startX != x1 || startY != y1)) {
        // Skip whole repetitions up to the view: the phase stays where it was.
        double ddx = startX - x1, ddy = startY - y1;
        // If the view is met 95 along the segment and the total is 30, k is 3: cutting starts at
        // 90 and left drops by 90.
        double k = std::trunc(std::sqrt(ddx * ddx + ddy * ddy) / total);
        sx = eel::Sat(int64_t(x1) + eel::Trunc64(g.cosine * k * total));
        sy = eel::Sat(int64_t(y1) + eel::Trunc64(g.sine * k * total));
        left -= k * total;
    }
    if (s.remaining == 0) s.remaining = NextEntry(nullptr);
    p[0] = DashPoint{sx, sy, s.remaining >= 0 ? 1 : 0, DBL_MAX, nullptr, 0};
    // Slot 0 means the start lies beyond the view widened by one pattern length; it is then
    // overwritten until a point falls within.
    size_t slot = (!clip || InsideRect(clip, sx, sy, total)) ? 1 : 0;
    bool seenInside = slot == 1;
    while (left > 0) {
        if (slot >= kMaxPoints) {   // beyond any device: the rest only moves the phase
            AdvancePhase(left);
            break;
        }
        if (slot >= cap) {
            auto* grown = static_cast<DashPoint*>(RMM_CallocName(cap + kGrow, sizeof(DashPoint), VX_HERE));
            if (!grown) break;
            memcpy(grown, p, cap * sizeof(DashPoint));
            RMM_Free(p);
            p = grown;
            cap += kGrow;
        }
        DashPoint q{};
        left = AdvanceDash(&q, last, left);
        if (!clip || InsideRect(clip, q.x, q.y, total)) {
            p[slot++] = q;
            // A straight line leaves the widened rectangle only once, so after a point inside, the
            // first one outside ends the work.
            seenInside = true;
        } else if (seenInside) {
            AdvancePhase(left);   // the rest lies beyond the view
            break;
        } else {
            p[slot] = q;
        }
    }
    *points = p;
    *count = uint32_t(slot);
}

// Writes the drawn dashes as pairs of points, start then end, and returns the number of points.
// Capacity counts points too; dashes that no longer fit are dropped. The caller's current pattern
// is put back before returning.
uint32_t EGF_getDashPoints(const MPL_Point* pts, uint32_t n, DashPoint* out, size_t capacity,
                           const CFG_DashRecord* record, const MPL_Map* map, const SEL_DSP* display,
                           uint32_t closed, double scale, uint8_t* modeOut) {
    if (modeOut) *modeOut = 0;
    if (!pts || n == 0 || !out || capacity < 2 || !record) return 0;
    auto* copy = static_cast<MPL_Point*>(RMM_AllocName(n, sizeof(MPL_Point), VX_HERE));
    if (!copy) return 0;
    uint8_t mode;
    if (record->unit == kUnitPixels) {
        for (uint32_t i = 0; i < n; ++i) {
            if (map) MPL_PT_XWORKtoDISP(&pts[i], &copy[i], map);
            else copy[i] = pts[i];
        }
        // Both modes contain bit 2, so the pattern is not fitted automatically. As the mode also
        // serves as the style flags, the balanced start and the fitted final dash come with 3 but
        // not with 2.
        mode = 2;
    } else {
        memcpy(copy, pts, n * sizeof(MPL_Point));
        mode = 3;
    }
    if (closed) mode |= 4;
    if (modeOut) *modeOut = mode;
    double length = 0;
    for (uint32_t i = 0; i + 1 < n; ++i)
        length += std::trunc(std::hypot(double(copy[i + 1].x) - copy[i].x, double(copy[i + 1].y) - copy[i].y));
    if (closed && n > 1)
        length += std::trunc(std::hypot(double(copy[0].x) - copy[n - 1].x, double(copy[0].y) - copy[n - 1].y));
    // The record keeps its own flags; the set-up sees the mode as its flags, as the renderer expects.
    CFG_DashRecord local = *record;
    local.pattern = mode;
    local.next = nullptr;
    DashState* saved = EGF_GetDashState();
    EGF_SetupDashPattern(&local, int32_t(std::min(length, 2147483647.0)), map, mode, scale);
    EGF_RECT clip{EGF_DspWord(display, EGF_DSP_UPDATE_LEFT), EGF_DspWord(display, EGF_DSP_UPDATE_TOP),
                  EGF_DspWord(display, EGF_DSP_UPDATE_RIGHT), EGF_DspWord(display, EGF_DSP_UPDATE_BOTTOM)};
    if ((mode & 1) && map) {
        MPL_Rect d{clip.left - 1, clip.right + 1, clip.top - 1, clip.bottom + 1}, w{};
        MPL_DISPtoXWORK(&d, &w, map);
        // The mapping may swap the order of the edges, and the inside tests need left <= right and
        // top <= bottom.
        clip = EGF_RECT{std::min(w.x1, w.x2), std::min(w.y1, w.y2), std::max(w.x1, w.x2), std::max(w.y1, w.y2)};
    }
    const EGF_RECT* clipp = display ? &clip : nullptr;
    uint32_t written = 0;
    double firstEntry = S().count ? S().lengths[0] : 0;
    uint32_t i = 0, segNo = 0;
    bool done = false;
    while (!done && written + 2 <= capacity) {
        uint32_t j = i + 1;
        while (j < n && copy[j].x == copy[i].x && copy[j].y == copy[i].y) ++j;
        MPL_Point a = copy[i], b;
        bool final;
        if (j < n) {
            b = copy[j];
            // Looking past repeated points marks the true last segment: for A, B, B the segment A
            // to B is already final.
            uint32_t after = j + 1;
            while (after < n && copy[after].x == copy[j].x && copy[after].y == copy[j].y) ++after;
            final = !closed && after >= n;
            if (final) done = true;
        } else if (closed && i != 0) {
            b = copy[0];
            // A closed line has no final dash to fit, as its end meets its start.
            final = false;
            done = true;
        } else {
            b = a;   // a single point: one segment with itself
            final = !closed;
            done = true;
        }
        DashPoint* dp = nullptr;
        uint32_t cnt = 0;
        EGF_DashSegment(a.x, a.y, b.x, b.y, &dp, &cnt, final ? 1 : 0, clipp);
        for (uint32_t k = 0; dp && k + 1 < cnt && written + 2 <= capacity; ++k) {
            if (!dp[k].pen) continue;
            DashPoint s0 = dp[k], e0 = dp[k + 1];
            int32_t r = clipp ? EGF_ClipDashPiece(&s0, &e0, clipp, map) : 0;
            if (r == 4) continue;
            bool first = segNo == 0 && k == 0, lastPiece = final && k + 2 == cnt;
            DashPoint second = e0;
            if (closed || (first && lastPiece)) {
            } else if (first) {
                if (r & 1) continue;
                // A first entry of exactly 1.0 is what the set-up makes of a shorter drawn entry,
                // so the end piece goes out as a dot, two equal points.
                if (firstEntry == 1.0) second = s0;
            } else if (lastPiece) {
                if (r & 2) continue;
                if (firstEntry == 1.0) second = s0;
            }
            out[written++] = s0;
            out[written++] = second;
        }
        RMM_Free(dp);
        ++segNo;
        i = j;
        if (i >= n) done = true;
    }
    EGF_SetDashState(saved);
    RMM_Free(copy);
    return written;
}
