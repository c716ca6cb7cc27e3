// Hatch patterns: the table of named line families, the raster fill styles, and the lattice
// of lines a family lays over an element, drawn through a clip region, handed out as
// segments, or made into line elements clipped by a boundary of lines.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_shapes.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include "vx/alloc_guard.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A measurement in this unit is counted in device pixels. It puts a family in dash mode 2 with
// display widths, while other pen units go through the map in mode 3.
constexpr int32_t kUnitPixels = 14;
constexpr double kLongHalf = 2.5e9;
// Counted in points, two to a segment: the first 1024 hold 512 segments, and each growth adds room
// for 50 more.
constexpr size_t kFirstPoints = 1024, kGrowPoints = 100;
// A sweep lays at most this many lines, however fine the spacing against the MER.
constexpr int kMaxSweep = 1 << 18;

// Compares without regard to case and stops at a shared terminator or after 28 bytes, so two names
// that differ only beyond the 28th byte count as the same pattern.
bool SameName(const char* a, const char* b) {
    for (size_t i = 0; i < 28; ++i) {
        unsigned char x = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(a[i])));
        unsigned char y = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(b[i])));
        if (x != y) return false;
        if (!x) return true;
    }
    return true;
}

void Upper(char* s) {
    for (size_t i = 0; i < 28 && s[i]; ++i) s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
}

// The links are copied with the rest, so a record given to EGF_AddHatchPattern should have null
// nextLine and nextPattern. Otherwise the table would run on into the caller's own chain. The copy
// belongs to the table and is released with RMM_Free.
HatchPattern* Copy(const HatchPattern* r) {
    auto* c = static_cast<HatchPattern*>(RMM_AllocName(1, sizeof(HatchPattern), VX_HERE));
    if (!c) return nullptr;
    *c = *r;
    c->name[sizeof c->name - 1] = 0;
    return c;
}

// Counts the heads, not their further lines. The result is the number given to the next pattern,
// which makes a pattern's number its position along nextPattern.
uint32_t CountPatterns(const HatchPattern* t) {
    uint32_t n = 0;
    for (; t; t = t->nextPattern) ++n;
    return n;
}

void FreeChain(HatchPattern* line) {
    while (line) {
        HatchPattern* next = line->nextLine;
        RMM_Free(line);
        line = next;
    }
}

// The settings' record of one family.
void AddSettingsLine(void** table, const CFG_HatchLine* l) {
    if (!table || !l) return;
    // Zeroed first, so the links are null and the name stays terminated after a copy that leaves
    // its last byte alone.
    HatchPattern r{};
    memcpy(r.name, l->name, std::min(sizeof r.name - 1, sizeof l->name));
    r.originX = l->x;
    r.originY = l->y;
    r.angle = l->angle;
    r.offset = l->dx;
    r.spacing = l->dy;
    r.penWidth = EEL_MEAS{kUnitPixels, 0, 1.0};
    r.colour = l->colour;
    r.offsetUnit = MPL_UNIT_MM;
    r.dashCount = uint8_t(std::min<int>(l->count, 40));
    r.mode = uint8_t(l->kind);
    for (int i = 0; i < r.dashCount; ++i) r.dashes[i] = l->lengths[i];
    // Settings lines that share a name end up as one pattern: the first becomes the head and the
    // later ones are chained to it through nextLine.
    EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(table), &r);
}

// Turns a value in the given unit into extended units, 4096 to one work unit. The result has
// already been through a whole number, so fractions of an extended unit are gone.
double Xwork(double v, uint32_t unit, const MPL_Map* map) {
    EEL_MEAS m{unit, 0, v};
    return double(EGF_GetPixelMeas(&m, map));
}

// A step of the lattice in extended units; components under `zeroBelow` count as 0.
EEL_POINT Step(double a, double b, double degrees, double zeroBelow) {
    double t = degrees * kPi / 180.0, c = std::cos(t), s = std::sin(t);
    // Turns the pair (a along the line, b across it) by the angle, with y growing downwards. For a
    // = 0 and b = 8192 at 0 degrees the step is (0, -8192), two units up; at 90 degrees it is
    // (-8192, 0).
    double x = a * c - b * s, y = -(a * s + b * c);
    // Clears the rounding residue of sin and cos, and with a limit of 4096 also real steps under
    // one unit: b = 5000 at 45 degrees gives about 3535 each way, both become 0, and the callers
    // then lay no lines.
    if (std::fabs(x) < zeroBelow) x = 0;
    if (std::fabs(y) < zeroBelow) y = 0;
    return {eel::Trunc(x), eel::Trunc(y)};
}

EEL_MER MerOf(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_MER m{};
    EEL_GetObjectMer(e, &m, map);
    return m;
}

double HalfLength(const EEL_POINT& a, const EEL_POINT& b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// Walks the two sweeps of a family over a MER: `each` gets the point and the line through it.
// `reach` is the MER whose diagonal is the length of each line.
template <class F> void Sweeps(const EEL_POINT& start, const EEL_POINT& step, int32_t degrees, const EEL_MER& mer,
                               const EEL_MER& reach, F&& each) {
    // Saturated, because negating the smallest 32-bit value would overflow.
    EEL_POINT neg{eel::Sat(-int64_t(step.x)), eel::Sat(-int64_t(step.y))};
    EEL_POINT second{};
    // The helper takes tenths of a degree, hence the factor 10. A sweep ends at its first line
    // that misses the MER, so both must begin on a line that touches it.
    EGF_HatchStartPoint(&start, &neg, degrees * 10, &mer, &second);
    const EEL_POINT origins[2] = {start, second};
    const EEL_POINT steps[2] = {step, neg};
    for (int sweep = 0; sweep < 2; ++sweep) {
        EEL_POINT p = origins[sweep];
        for (int guard = 0; guard < kMaxSweep; ++guard) {
            EEL_POINT line[2];
            // The line's length comes from `reach` but the hit test uses `mer`. When drawing,
            // `mer` is just the visible part and p may lie far outside it, so a line as long as
            // the small diagonal could fall short.
            EGF_HatchSegmentAt(&p, degrees, &reach, line);
            if (!EEL_LineMerIntersect(&mer, line, nullptr, nullptr)) break;
            // A false from `each` ends this sweep alone; the other one still runs.
            if (!each(p, line)) break;
            int64_t nx = int64_t(p.x) + steps[sweep].x, ny = int64_t(p.y) + steps[sweep].y;
            // Stops at the edge of the 32-bit range. A saturated point would be off the lattice
            // and could repeat without end.
            if (nx != eel::Sat(nx) || ny != eel::Sat(ny)) break;
            p = {int32_t(nx), int32_t(ny)};
        }
    }
}

// The same pen width in extended units and in display pixels. The caller picks the one that fits
// its dash mode.
struct Widths {
    int32_t xwork = 1, disp = 1;
};

Widths PenWidths(const HatchPattern* l, const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d,
                 uint32_t colour) {
    Widths w;
    if (l->penWidth.unit == uint32_t(kUnitPixels)) {
        // Rounded up so that a fractional pen does not vanish: 1.5 pixels gives 2 display pixels
        // and 6144 extended units.
        w.disp = eel::Trunc(std::ceil(l->penWidth.value));
        w.xwork = eel::Trunc(std::ceil(l->penWidth.value * 4096.0));
    } else {
        w.xwork = EGF_GetPixelMeas(&l->penWidth, map);
        w.disp = map ? MPL_SC_XWORKtoDISP(w.xwork, map) : w.xwork / 4096;
    }
    // A pen that comes out under one pixel, or a display set to thin pens, falls back to 1 for
    // both. The minimum line width is applied after this and can widen it again.
    if (w.disp <= 0 || EGF_DspWord(d, EGF_DSP_THIN_PEN)) w = {1, 1};
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (minimum > 0 && map) {
        int32_t work = MPL_ORD_PAGEtoWORK(minimum, map);
        w.xwork = std::max(w.xwork, MPL_ORD_WORKtoXWORK(work));
        w.disp = std::max(w.disp, MPL_SC_WORKtoDISP(work, map));
    }
    (void)cad;
    eel::MaskWidths(d, colour, map, &w.xwork, &w.disp);
    return w;
}

} // namespace

namespace eel {

void AddHatchMembers(vx::later::Elements& n) {
    // Adding takes the address of the table pointer, since the first pattern added to an empty
    // table becomes its head. The other members take the head itself.
    n.addHatch = AddSettingsLine;
    n.getHatch = [](void* t, const char* name, int32_t style) -> void* {
        return EGF_GetHatchPattern(static_cast<HatchPattern*>(t), name, style);
    };
    n.removeHatchFamilies = [](void* t, const char* name, int32_t style) {
        return EGF_RemoveHatchStylePatterns(static_cast<HatchPattern*>(t), name, style);
    };
    n.destroyHatchTable = [](void* t) { EGF_DestroyHatchTable(static_cast<HatchPattern*>(t)); };
}

} // namespace eel

// ---- the table -----------------------------------------------------------------------------

HatchPattern* EGF_GetHatchPattern(HatchPattern* t, const char* name, int32_t number) {
    if (!t) return nullptr;
    int guard = 0;
    // With a name given, the number is ignored, so callers pass 0 for it. The lookup rewrites
    // stored names in upper case as it goes, which means the table must be writable even for a
    // search. The guard bounds the walk at 65536 heads, the range of a 16-bit number.
    if (name) {
        // Stored names compared are kept in upper case; the caller's name is only read, so a
        // literal is a fine argument.
        for (HatchPattern* p = t; p && guard < 65536; p = p->nextPattern, ++guard) {
            Upper(p->name);
            if (SameName(p->name, name)) return p;
        }
        return nullptr;
    }
    // Numbers are positions, so the walk can stop after number + 1 heads: looking for 3 visits
    // four at most.
    if (number < 0) return nullptr;
    for (HatchPattern* p = t; p && guard <= number; p = p->nextPattern, ++guard)
        if (int64_t(p->number) == number) return p;
    return nullptr;
}

// A new name is appended as a pattern with the next number; a known name gets the record as one
// more line at the end of its chain. Both return the pattern's number, and -1 stands for a null
// argument or a failed allocation. Appending at the end keeps the numbers already handed out
// valid.
int32_t EGF_AddHatchPattern(HatchPattern** table, const HatchPattern* r) try {
    if (!table || !r) return -1;
    HatchPattern* found = EGF_GetHatchPattern(*table, r->name, 0);
    HatchPattern* c = Copy(r);
    if (!c) return -1;
    if (found) {
        Upper(c->name);
        // Lines carry the number of their head, not one of their own.
        c->number = found->number;
        HatchPattern* last = found;
        while (last->nextLine) last = last->nextLine;
        last->nextLine = c;
        return int32_t(found->number);
    }
    uint32_t n = CountPatterns(*table);
    c->number = uint16_t(n);
    HatchPattern** slot = table;
    while (*slot) slot = &(*slot)->nextPattern;
    *slot = c;
    return int32_t(c->number);
} VX_ON_ALLOC_FAILURE(-1)

int32_t EGF_AddVCHatchPattern(HatchPattern** table, const HatchPattern* head) try {
    if (!table || !head) return -1;
    // A name already in the table wins: its number comes back and nothing of the given chain is
    // copied.
    if (HatchPattern* found = EGF_GetHatchPattern(*table, head->name, 0)) return int32_t(found->number);
    uint16_t number = uint16_t(CountPatterns(*table));
    // The chain is built apart and joined to the table once complete, so a failed allocation
    // halfway leaves the table as it was and the partial copy is freed.
    HatchPattern* first = nullptr;
    HatchPattern** link = &first;
    for (const HatchPattern* l = head; l; l = l->nextLine) {
        HatchPattern* c = Copy(l);
        if (!c) {
            FreeChain(first);
            return -1;
        }
        c->number = number;
        c->nextLine = nullptr;
        if (l != head) c->nextPattern = nullptr;
        *link = c;
        link = &c->nextLine;
    }
    HatchPattern** slot = table;
    while (*slot) slot = &(*slot)->nextPattern;
    *slot = first;
    return number;
} VX_ON_ALLOC_FAILURE(-1)

int32_t EGF_ReplaceHatchPattern(HatchPattern** table, const HatchPattern* r) try {
    if (!table || !r) return -1;
    if (EGF_GetHatchPattern(*table, r->name, 0)) EGF_RemoveHatchStylePatterns(*table, r->name, 0);
    HatchPattern* c = Copy(r);
    if (!c) return -1;
    c->number = uint16_t(CountPatterns(*table));
    HatchPattern** slot = table;
    while (*slot) slot = &(*slot)->nextPattern;
    *slot = c;
    return int32_t(c->number);
} VX_ON_ALLOC_FAILURE(-1)

void EGF_LoadHatchPatterns(HatchPattern** table, const HatchPattern* list) {
    if (!table) return;
    for (const HatchPattern* h = list; h; h = h->nextPattern) {
        HatchPattern head = *h;
        // Worked on as a local copy with its links cut, because the table's copy takes over
        // whatever links it is given.
        head.nextLine = head.nextPattern = nullptr;
        EGF_ReplaceHatchPattern(table, &head);
        for (const HatchPattern* l = h->nextLine; l; l = l->nextLine) {
            HatchPattern line = *l;
            line.nextLine = line.nextPattern = nullptr;
            // The add below finds its pattern by name, so each line takes the head's name first,
            // whatever name it carried in the list.
            memcpy(line.name, head.name, sizeof line.name);
            EGF_AddHatchPattern(table, &line);
        }
    }
}

// Frees the further lines but keeps the head in the table, so the positions and numbers of the
// other patterns do not shift. Returns 0 when lines were freed or the pattern is not found, and -1
// for a null table or a pattern with no further lines.
int32_t EGF_RemoveHatchStylePatterns(HatchPattern* t, const char* name, int32_t number) {
    if (!t) return -1;
    HatchPattern* p = EGF_GetHatchPattern(t, name, number);
    if (!p) return 0;
    if (!p->nextLine) return -1;
    FreeChain(p->nextLine);
    p->nextLine = nullptr;
    return 0;
}

int32_t EGF_DestroyHatchTable(HatchPattern* t) {
    while (t) {
        // The link is read before the head is freed. The further lines hang from the head and have
        // to go before it.
        HatchPattern* next = t->nextPattern;
        FreeChain(t->nextLine);
        RMM_Free(t);
        t = next;
    }
    return 0;
}

// The list keeps a copy of the record, including its GDI handle. EGF_DestroyRasterFillStyles
// deletes that handle, so the caller must not delete it as well.
int32_t EGF_AddRasterFillStyle(EGF_RasterFillStyle** list, const EGF_RasterFillStyle* r) {
    if (!list || !r) return -1;
    auto* c = static_cast<EGF_RasterFillStyle*>(RMM_AllocName(1, sizeof(EGF_RasterFillStyle), VX_HERE));
    if (!c) return -1;
    *c = *r;
    while (*list) list = &(*list)->next;
    *list = c;
    return 0;
}

int32_t EGF_DestroyRasterFillStyles(EGF_RasterFillStyle* list) {
    // The list is linked one way, so the records are gathered first in order to release them from
    // last to first.
    std::vector<EGF_RasterFillStyle*> all;
    for (; list; list = list->next) all.push_back(list);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((*it)->object) os::gdi::DeleteObject(os::gdi::HGDIOBJ((*it)->object));
        RMM_Free(*it);
    }
    return 0;
}

// ---- the lattice ---------------------------------------------------------------------------

void EGF_HatchStartPoint(const EEL_POINT* point, const EEL_POINT* step, int32_t angle10, const EEL_MER* mer,
                         EEL_POINT* out) {
    if (!point || !step || !mer || !out) return;
    // Finds a whole number f so that point + f * step lies on the lattice line nearest the MER's
    // edge but not outside it. The work is done in units of 4096, and moving by whole steps keeps
    // the lattice anchored at `point`.
    double px = point->x / 4096.0, py = point->y / 4096.0, sx = step->x / 4096.0, sy = step->y / 4096.0;
    double xmin = mer->x1 / 4096.0, xmax = mer->x2 / 4096.0, ymin = mer->y1 / 4096.0;
    double f;
    // True for 90, 270 and -90 degrees, where the tangent gives no usable slope and x alone
    // decides. With px = 0, sx = 3 and xmin = 10, t is 3.33; f = 3 gives 9, left of the edge, so f
    // becomes 4 and the start is 12.
    if ((int64_t(angle10) - 900) % 1800 == 0) {
        double t = sx != 0 ? (xmin - px) / sx : 0.0;
        f = std::floor(t);
        if (px + f * sx < xmin) f = std::ceil(t);
    } else {
        // The slope is negated as y grows downwards. The division by 10 is on integers, so 455
        // tenths count as 45 degrees.
        double m = -std::tan(double(angle10 / 10) * kPi / 180.0);
        // Picks the corner at ymin that the outermost line can just touch: the left one for a line
        // rising to the right, the right one otherwise. t is then the number of steps to the line
        // through that corner.
        double X = m < 0 ? xmin : xmax;
        double num = m * (px - X) + ymin - py, den = sy - m * sx;
        // den is 0 when the step runs along the lines themselves. The substitute avoids dividing
        // by zero: t is 0 if the line already passes through the corner, and very large otherwise.
        if (den == 0) den = num != 0 ? 1e-10 : 1.0;
        double t = num / den;
        f = std::floor(t);
        // If the rounded-down step is still beyond the corner line, the next one is taken. At 0
        // degrees with py = 0, sy = 2 and ymin = 5, t is 2.5; f = 2 gives 4, which is outside, so
        // f = 3 gives 6.
        if (m * (px + f * sx - X) + ymin > py + f * sy) f = std::ceil(t);
    }
    if (!std::isfinite(f)) f = 0;
    *out = {eel::Trunc((px + f * sx) * 4096.0), eel::Trunc((py + f * sy) * 4096.0)};
}

void EGF_HatchSegmentAt(const EEL_POINT* p, int32_t degrees, const EEL_MER* mer, EEL_POINT out[2]) {
    if (!p || !mer || !out) return;
    double w = double(mer->x2) - mer->x1, h = double(mer->y2) - mer->y1;
    // The MER's diagonal is used on each side of p, so from a point inside the MER both ends reach
    // its edge or beyond at any angle. A MER of 3 by 4 units gives 5 units, or 20480, each way.
    double L = std::min(std::sqrt(w * w + h * h), 2147483647.0);
    L = std::trunc(L);
    double t = degrees * kPi / 180.0, c = std::cos(t), s = std::sin(t);
    // out[0] is the end behind p and out[1] the end ahead of it along the angle. Callers rely on
    // this order to know which half has its dashes reversed.
    out[0] = {eel::Sat(int64_t(p->x) - eel::Trunc64(L * c)), eel::Sat(int64_t(p->y) + eel::Trunc64(L * s))};
    out[1] = {eel::Sat(int64_t(p->x) + eel::Trunc64(L * c)), eel::Sat(int64_t(p->y) - eel::Trunc64(L * s))};
}

// Returns a block from RMM_AllocName that the caller owns, holding pairs of points; *count is the
// number of points, twice that of segments. Null with a count of 0 means no lines, a step too
// small, a missing argument or no memory.
EEL_POINT* EGF_CalcHatchLines(EEL_OBJECT* e, void*, const MPL_Map* map, const HatchPattern* l, int32_t* count,
                              uint8_t* dashMode) try {
    if (count) *count = 0;
    if (!e || !l || !count) return nullptr;
    // The record's mode byte is the pair mode of group discretisation: the dash mode goes out apart.
    if (dashMode) *dashMode = l->penWidth.unit == uint32_t(kUnitPixels) ? 2 : 3;
    EEL_MER mer = MerOf(e, map);
    double a = Xwork(l->offset, l->offsetUnit, map), b = Xwork(l->spacing, l->offsetUnit, map);
    int32_t degrees = eel::Trunc(l->angle);
    EEL_POINT step = Step(a, b, degrees, 4096.0);
    if (step.x == 0 && step.y == 0) return nullptr;
    std::vector<EEL_POINT> pts;
    pts.reserve(kFirstPoints);
    // The lattice is anchored at the left edge and the largest y of the element, as in
    // EGF_DrawHatchPattern, so both give lines in the same places.
    EEL_POINT corner{mer.x1, mer.y2}, start{};
    EGF_HatchStartPoint(&corner, &step, degrees * 10, &mer, &start);
    bool stop = false;
    Sweeps(start, step, degrees, mer, mer, [&](const EEL_POINT& p, const EEL_POINT* line) {
        // Each line is handed out as two halves that start at the lattice point, so that dashes
        // can be counted outwards from it. A half that misses the MER is left out on its own.
        for (int half : {1, 0}) {
            EEL_POINT seg[2] = {p, line[half]};
            if (HalfLength(seg[0], seg[1]) >= kLongHalf) {
                stop = true;
                return false;
            }
            if (EEL_LineMerIntersect(&mer, seg, nullptr, nullptr)) {
                if (pts.size() == pts.capacity()) pts.reserve(pts.size() + kGrowPoints);
                pts.push_back(seg[0]);
                pts.push_back(seg[1]);
            }
        }
        return true;
    });
    (void)stop;
    if (pts.empty()) return nullptr;
    auto* out = static_cast<EEL_POINT*>(RMM_AllocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
    if (!out) return nullptr;
    memcpy(out, pts.data(), pts.size() * sizeof(EEL_POINT));
    *count = int32_t(std::min<size_t>(pts.size(), INT32_MAX));
    return out;
} VX_ON_ALLOC_FAILURE(nullptr)

namespace {

// The display ends of a one-pixel lattice line: at each end the pixel the line crosses in
// the middle of that end's column (its row, for a steep line). The device steps a line
// between pixel middles, so ends cut down to the pixel that holds them put a whole line of
// a family a pixel off where it lies (a 45 degree line is off along all its length).
void SnapToPixels(MPL_Point pts[2], const MPL_Map* map) {
    // Both ends are converted before either is snapped, since the direction has to come from the
    // exact positions.
    double x[2], y[2];
    for (int i = 0; i < 2; ++i) MPL_fPT_XWORKtoDISP(double(pts[i].x), double(pts[i].y), &x[i], &y[i], map);
    double dx = x[1] - x[0], dy = y[1] - y[0];
    for (int i = 0; i < 2; ++i) {
        // Written as a negated test so that NaN also lands here. Such ends take the map's own
        // integer conversion.
        if (!(std::fabs(x[i]) < 2e9 && std::fabs(y[i]) < 2e9)) {
            MPL_PT_XWORKtoDISP(&pts[i], &pts[i], map);
            continue;
        }
        double px = std::floor(x[i]), py = std::floor(y[i]);
        // A line from (0.9, 0.1) to (10.9, 10.1) crosses the middle of column 0 at y = -0.3 and
        // that of column 10 at 9.7, so its ends become (0, -1) and (10, 9). Cutting the ends down
        // would give (0, 0) and (10, 10).
        if (std::fabs(dx) >= std::fabs(dy) && dx != 0) py = std::floor(y[i] + (px + 0.5 - x[i]) * dy / dx);
        else if (dy != 0) px = std::floor(x[i] + (py + 0.5 - y[i]) * dx / dy);
        pts[i] = {eel::Trunc(px), eel::Trunc(py)};
    }
}

} // namespace

// Draws one family; chained lines and the second pass are the work of EGF_DrwHatchLines. An
// exception ends the drawing quietly, with the lines drawn so far left in place.
void EGF_DrawHatchPattern(COM_GUI* gui, EEL_OBJECT* e, const EEL_CADLAYER* cad, const SEL_DSP* d,
                          const MPL_Map* map, const HatchPattern* l) try {
    if (!gui || !e || !l) return;
    uint32_t colour = EGF_ResolveColour(l->colour, cad);
    Widths w = PenWidths(l, cad, map, d, colour);
    uint8_t mode = l->penWidth.unit == uint32_t(kUnitPixels) ? 2 : 3;
    // The width has to be in the units of the dash mode: display pixels for mode 2, extended units
    // for mode 3.
    int32_t width = mode == 2 ? w.disp : w.xwork;
    CFG_DashRecord local{};
    local.id = 2;
    local.unit = int32_t(l->offsetUnit);
    local.count = uint8_t(std::min<int>(l->dashCount, 40));
    for (int i = 0; i < local.count; ++i) local.lengths[i] = l->dashes[i];
    local.pattern = mode;
    EEL_MER mer = MerOf(e, map);
    double a = Xwork(l->offset, l->offsetUnit, map), b = Xwork(l->spacing, l->offsetUnit, map);
    int32_t degrees = eel::Trunc(l->angle);
    EEL_POINT step = Step(a, b, degrees, 4096.0);
    if (step.x == 0 && step.y == 0) return;
    // Taken before `mer` is cut to the visible part. Anchored at the cut rectangle instead, the
    // lines would shift with every partial repaint and not meet those already on screen.
    EEL_POINT corner{mer.x1, mer.y2}, start{};
    const EEL_MER whole = mer;
    // Only the lines over the update rectangle can show: the lattice stays anchored at the
    // element's corner, the sweeps cover what is visible of it.
    if (map && d) {
        // Widened by a pixel on each side so that lines along the edge of the update rectangle are
        // not lost.
        MPL_Rect disp{EGF_DspWord(d, EGF_DSP_UPDATE_LEFT) - 1, EGF_DspWord(d, EGF_DSP_UPDATE_RIGHT) + 1,
                      EGF_DspWord(d, EGF_DSP_UPDATE_TOP) - 1, EGF_DspWord(d, EGF_DSP_UPDATE_BOTTOM) + 1};
        MPL_Rect w{};
        MPL_DISPtoXWORK(&disp, &w, map);
        // The fields run x1, x2, y1, y2, unlike EGF_RECT further down, which runs left, top,
        // right, bottom. The min and max pairs allow for a map that swaps the sides.
        EEL_MER seen{std::max(mer.x1, std::min(w.x1, w.x2)), std::min(mer.x2, std::max(w.x1, w.x2)),
                     std::max(mer.y1, std::min(w.y1, w.y2)), std::min(mer.y2, std::max(w.y1, w.y2))};
        if (seen.x1 > seen.x2 || seen.y1 > seen.y2) return;
        mer = seen;
    }
    EGF_HatchStartPoint(&corner, &step, degrees * 10, &mer, &start);
    Sweeps(start, step, degrees, mer, whole, [&](const EEL_POINT& p, const EEL_POINT* line) {
        for (int half : {1, 0}) {
            EEL_POINT seg[2] = {p, line[half]};
            if (HalfLength(seg[0], seg[1]) >= kLongHalf) return false;
            if (!EEL_LineMerIntersect(&mer, seg, nullptr, nullptr)) continue;
            // The dash state is shared by all drawing, so it is saved before the push and put back
            // after each half. That also makes every half start its dashes afresh at the lattice
            // point.
            DashState* saved = EGF_GetDashState();
            MPL_Point pts[2] = {{seg[0].x, seg[0].y}, {seg[1].x, seg[1].y}};
            // The points follow the dash mode, so a display-width pen over a lattice in
            // another unit still gets display points.
            if ((mode == 2 || l->offsetUnit == uint32_t(kUnitPixels)) && map) SnapToPixels(pts, map);
            // Measured after the snapping, so the length is in the same units as the points that
            // are drawn.
            int32_t len = eel::Trunc(std::hypot(double(pts[1].x) - pts[0].x, double(pts[1].y) - pts[0].y));
            DashState* copy = EGF_PushDashPattern(2, len, &local, map, d, mode, 0.0);
            // The half behind p is drawn in the opposite direction; with the pattern reversed, the
            // dashes read on through p as on one line.
            if (half == 0) EGF_ReverseDashPattern();
            EGF_DrawStyledPolyline(gui, pts, 2, width, colour, 0, 3, 3, map, d, -1, 8);
            if (copy) RMM_Free(copy);
            EGF_SetDashState(saved);
        }
        return true;
    });
} catch (...) {
}

// Puts the number of a matching 45 degree pattern in *hatch and returns the value that was there.
// It returns 0 and leaves *hatch alone when the settings or display mode do not ask for vector
// hatches, an argument is missing, or the add fails.
int32_t EGF_MakeVectorHatch(const SEL_DSP* d, const MPL_Map* map, HatchPattern* table, uint32_t* hatch,
                            int32_t standard) try {
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys || !(sys->useVectorHatching & 2) || !hatch || !table || !(EGF_DspWord(d, EGF_DSP_MODE) & 0x6000))
        return 0;
    // Five display pixels in work units, so the spacing follows the zoom. It is part of the name,
    // and each zoom that changes it gets a pattern of its own: standard 3 with spacing 5 is
    // HATCH35.
    int32_t spacing = map ? MPL_SC_DISPtoWORK(5, map) : 5;
    HatchPattern r{};
    snprintf(r.name, sizeof r.name, "HATCH%d%d", standard, spacing);
    uint32_t previous = *hatch;
    if (HatchPattern* found = EGF_GetHatchPattern(table, r.name, 0)) {
        *hatch = found->number;
        return int32_t(previous);
    }
    r.spacing = spacing;
    r.angle = 45.0;
    r.penWidth = {kUnitPixels, 0, 1.0};
    r.mode = uint8_t(standard);
    int32_t number = EGF_AddHatchPattern(&table, &r);
    if (number < 0) return 0;
    *hatch = uint32_t(number);
    return int32_t(previous);
} VX_ON_ALLOC_FAILURE(0)

void EGF_DrwHatchLines(COM_GUI* gui, EEL_OBJECT* e, const HatchPattern* pattern, const EEL_CADLAYER* cad,
                       const SEL_DSP* d, const MPL_Map* map) {
    for (const HatchPattern* l = pattern; l; l = l->nextLine) {
        EGF_DrawHatchPattern(gui, e, cad, d, map, l);
        if (l->doublePass == 1) {
            // The second pass is a local copy with another angle and spacing. Colour, pen and
            // dashes stay those of the first, and the caller's record is not changed.
            HatchPattern second = *l;
            second.angle = l->secondAngle;
            second.spacing = l->secondSpacing;
            EGF_DrawHatchPattern(gui, e, cad, d, map, &second);
        }
    }
}

// ---- geometry ------------------------------------------------------------------------------

int32_t EEL_LineMerIntersect(const EEL_MER* mer, const EEL_POINT seg[2], EGF_DPOINT* o1, EGF_DPOINT* o2) {
    // A missing argument counts as a hit, so callers go on as if the segment were visible.
    if (!mer || !seg) return 1;
    double xmin = MPL_ORD_XWORKtoWORK(mer->x1), xmax = MPL_ORD_XWORKtoWORK(mer->x2);
    double ymin = MPL_ORD_XWORKtoWORK(mer->y1), ymax = MPL_ORD_XWORKtoWORK(mer->y2);
    double x1 = MPL_ORD_XWORKtoWORK(seg[0].x), y1 = MPL_ORD_XWORKtoWORK(seg[0].y);
    double x2 = MPL_ORD_XWORKtoWORK(seg[1].x), y2 = MPL_ORD_XWORKtoWORK(seg[1].y);
    // One bit for each side the point lies beyond. The comparisons are strict, so a point on the
    // edge is inside and a segment that touches the MER is a hit.
    auto code = [&](double x, double y) {
        return (x < xmin ? 1 : 0) | (x > xmax ? 2 : 0) | (y < ymin ? 4 : 0) | (y > ymax ? 8 : 0);
    };
    for (int guard = 0; guard < 16; ++guard) {
        int c1 = code(x1, y1), c2 = code(x2, y2);
        if (!c1 && !c2) {
            if (o1) *o1 = {x1, y1};
            if (o2) *o2 = {x2, y2};
            return 1;
        }
        // Both ends beyond the same side: no part can be inside. This also protects the divisions
        // below, because an end beyond a side that the other end is not beyond must differ from it
        // in that coordinate.
        if (c1 & c2) return 0;
        if (!c1) {
            // The end to cut is moved to place 1, so o1 and o2 need not follow the segment's
            // direction. For a MER of 0 to 10, the segment (5, 5) to (-5, 5) gives o1 = (0, 5) and
            // o2 = (5, 5), in work units.
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        double nx = x1, ny = y1;
        if (c1 & 1) nx = xmin, ny = y1 + (y2 - y1) * (xmin - x1) / (x2 - x1);
        else if (c1 & 2) nx = xmax, ny = y1 + (y2 - y1) * (xmax - x1) / (x2 - x1);
        else if (c1 & 4) ny = ymin, nx = x2 == x1 ? x1 : x1 + (x2 - x1) * (ymin - y1) / (y2 - y1);
        else ny = ymax, nx = x2 == x1 ? x1 : x1 + (x2 - x1) * (ymax - y1) / (y2 - y1);
        x1 = nx;
        y1 = ny;
    }
    return 0;
}

// Returns the number of points written. It is 2 in a single case, two upright segments on the same
// x with b strictly inside a, where o1 and o2 get the ends of b; in the other cases o2 is left
// untouched.
int32_t EEL_Intersect(const EEL_POINT a[2], const EEL_POINT b[2], EEL_POINT* o1, EEL_POINT* o2) {
    if (!a || !b) return 0;
    auto lo = [](int32_t u, int32_t v) { return std::min(u, v); };
    auto hi = [](int32_t u, int32_t v) { return std::max(u, v); };
    if (hi(a[0].x, a[1].x) < lo(b[0].x, b[1].x) || hi(b[0].x, b[1].x) < lo(a[0].x, a[1].x)) return 0;
    if (hi(a[0].y, a[1].y) < lo(b[0].y, b[1].y) || hi(b[0].y, b[1].y) < lo(a[0].y, a[1].y)) return 0;
    double ax1 = a[0].x / 4096.0, ay1 = a[0].y / 4096.0, ax2 = a[1].x / 4096.0, ay2 = a[1].y / 4096.0;
    double bx1 = b[0].x / 4096.0, by1 = b[0].y / 4096.0, bx2 = b[1].x / 4096.0, by2 = b[1].y / 4096.0;
    bool va = ax1 == ax2, vb = bx1 == bx2;
    // DBL_MAX stands for an upright segment; the branches below test the flags first, so it is not
    // used in arithmetic.
    double ma = va ? DBL_MAX : (ay2 - ay1) / (ax2 - ax1), mb = vb ? DBL_MAX : (by2 - by1) / (bx2 - bx1);
    double ca = va ? 0 : ay1 - ma * ax1, cb = vb ? 0 : by1 - mb * bx1;
    double x, y;
    int32_t result = 1;
    if (va && vb) {
        if (ax1 != bx1) return 0;
        double l = std::min(ay1, ay2), h = std::max(ay1, ay2);
        bool s = by1 > l && by1 < h, e = by2 > l && by2 < h;
        if (s && e) {
            if (o1) *o1 = b[0];
            if (o2) *o2 = b[1];
            return 2;
        }
        if (!s) return 0;
        x = bx1;
        y = by1;
    } else if (va) {
        x = ax1;
        y = mb * x + cb;
    } else if (vb) {
        x = bx1;
        y = ma * x + ca;
    } else {
        if (ma == mb) return 0;   // parallel, horizontal or not: no single crossing
        // For (0, 0) to (2, 2) and (0, 2) to (2, 0) the slopes are 1 and -1 and the intercepts 0
        // and 2, so x = 2 / 2 = 1 and y = 1, stored as (4096, 4096).
        x = (cb - ca) / (ma - mb);
        y = ma * x + ca;
    }
    EEL_POINT p{eel::Trunc(x * 4096.0), eel::Trunc(y * 4096.0)};
    auto within = [&](const EEL_POINT s[2]) {
        return p.x >= lo(s[0].x, s[1].x) && p.x <= hi(s[0].x, s[1].x) && p.y >= lo(s[0].y, s[1].y) &&
               p.y <= hi(s[0].y, s[1].y);
    };
    // The crossing is that of the endless lines, so it still has to lie within the extent of both
    // segments.
    if (!within(a) || !within(b)) return 0;
    if (o1) *o1 = p;
    return result;
}

// ---- line elements of a pattern over a boundary of lines ----------------------------------

namespace {

// `lines` and `mers` run in step, one entry each per boundary line. The line pointers belong to
// the group, which must stay unchanged while they are in use. `mer` covers every element of the
// group, also those that are not boundary lines.
struct Boundary {
    std::vector<EEL_OBJECT*> lines;
    std::vector<EEL_MER> mers;
    EEL_MER mer{};
};

void AddLine(EEL_OBJECT* group, const EEL_POINT& a, const EEL_POINT& b, uint32_t colour, const MPL_Map* map) {
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
    // A failed allocation drops this one piece and the rest of the hatch is still made.
    if (!l) return;
    l->u.line.start = a;
    l->u.line.end = b;
    l->u.line.line.colour = colour;
    EEL_PutObject(group, l, map);
    EEL_DestroyObject(l);
}

// The pieces of one segment inside the pair rectangles of the crossings.
void ClipToPairs(EEL_OBJECT* out, const EEL_POINT& p, const EEL_POINT& q, const std::vector<EEL_POINT>& x,
                 uint8_t mode, uint32_t colour, const MPL_Map* map) {
    std::vector<std::pair<size_t, size_t>> pairs;
    size_t n = x.size();
    // With fewer than two crossings there is no inside to keep, so a line that just touches the
    // boundary leaves nothing.
    if (n < 2) return;
    if (mode == 2) {
        // One span from the first crossing to the last, which fills holes as well.
        pairs.push_back({0, n - 1});
    } else if (mode == 4) {
        // Each crossing is paired with the next, so every gap between them is kept.
        for (size_t i = 0; i + 1 < n; ++i) pairs.push_back({i, i + 1});
    } else {
        // Alternate spans, taken from both ends towards the middle: six crossings give (0, 1), (4,
        // 5) and (2, 3), leaving the gaps 1 to 2 and 3 to 4 open. The test before the second push
        // keeps the middle span from being added twice or overlapping.
        for (size_t i = 0, j = n - 1; i < j; i += 2, j -= 2) {
            pairs.push_back({i, i + 1});
            if (j - 1 > i + 1) pairs.push_back({j - 1, j});
            // j is unsigned, and taking 2 from 0 or 1 would wrap to a huge index. With two
            // crossings j is 1 and the loop ends here.
            if (j < 2) break;
        }
    }
    for (auto [i, j] : pairs) {
        EGF_RECT r{std::min(x[i].x, x[j].x), std::min(x[i].y, x[j].y), std::max(x[i].x, x[j].x),
                   std::max(x[i].y, x[j].y)};
        // Crossings on an upright or level line span a box without thickness. It is given one unit
        // on each side so that rounding does not push the segment out of it.
        if (r.left == r.right) r.left = eel::Sat(int64_t(r.left) - 4096), r.right = eel::Sat(int64_t(r.right) + 4096);
        if (r.top == r.bottom) r.top = eel::Sat(int64_t(r.top) - 4096), r.bottom = eel::Sat(int64_t(r.bottom) + 4096);
        // Fresh copies for each pair, since the clipping moves the ends and every pair has to
        // start from the whole segment.
        MPL_Point a{p.x, p.y}, b{q.x, q.y};
        if (EGF_ClipSegment(&a, &b, &r) == 4) continue;
        AddLine(out, EEL_POINT{a.x, a.y}, EEL_POINT{b.x, b.y}, colour, map);
    }
}

// Collects where one hatch line meets the boundary, sorted along the line and without repeats,
// which is the order ClipToPairs counts on.
std::vector<EEL_POINT> Crossings(const EGF_LINE& line, const Boundary& bd, bool vertical, std::mt19937& rng) {
    std::vector<EEL_POINT> pts;
    bool remembered = false;
    EEL_POINT keep{};
    for (size_t i = 0; i < bd.lines.size(); ++i) {
        if (!EGF_LineCrossesRect(&bd.mers[i], &line)) continue;
        const EEL_LINE& s = bd.lines[i]->u.line;
        EEL_POINT c{};
        int32_t r = EGF_IntersectLineSegment(&line, &s.start, &s.end, &c);
        if (r == 1) {
            pts.push_back(s.start);
            pts.push_back(s.end);
        } else if (r == 0) {
            auto it = std::find_if(pts.begin(), pts.end(), [&](const EEL_POINT& q) { return q.x == c.x && q.y == c.y; });
            if (it == pts.end()) {
                pts.push_back(c);
            } else {
                if (!remembered) keep = *it, remembered = true;
                // A point met twice is a corner shared by two boundary lines. Both hits are
                // dropped, so a line that just brushes a corner does not upset the pairing.
                pts.erase(it);
            }
        }
    }
    // Through the tip of a triangle and its opposite side, the tip cancels out and one crossing is
    // left. Putting the first cancelled corner back restores the pair.
    if (pts.size() == 1 && remembered) pts.push_back(keep);
    auto key = [vertical](const EEL_POINT& q) { return vertical ? q.y : q.x; };
    // Quick sort with a random pivot, as the lists are often already in order.
    std::function<void(int64_t, int64_t)> qs = [&](int64_t lo, int64_t hi) {
        while (lo < hi) {
            std::uniform_int_distribution<int64_t> pick(lo, hi);
            int32_t pivot = key(pts[size_t(pick(rng))]);
            int64_t i = lo, j = hi;
            while (i <= j) {
                while (key(pts[size_t(i)]) < pivot) ++i;
                while (key(pts[size_t(j)]) > pivot) --j;
                if (i <= j) std::swap(pts[size_t(i++)], pts[size_t(j--)]);
            }
            // Recursion goes into the shorter part and the loop carries on with the longer, which
            // keeps the depth near the logarithm of the count.
            if (j - lo < hi - i) {
                qs(lo, j);
                lo = i;
            } else {
                qs(i, hi);
                hi = j;
            }
        }
    };
    if (!pts.empty()) qs(0, int64_t(pts.size()) - 1);
    pts.erase(std::unique(pts.begin(), pts.end(), [](const EEL_POINT& u, const EEL_POINT& v) { return u.x == v.x && u.y == v.y; }),
              pts.end());
    return pts;
}

} // namespace

// Returns a new group that the caller owns. It is empty, not null, when the group, the pattern or
// the boundary is missing; null means memory ran out.
EEL_OBJECT* EEL_DiscretizeHatchGroupVer2(const MPL_Map* map, EEL_OBJECT* group, const HatchPattern* pattern) try {
    EEL_OBJECT* out = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!out) return nullptr;
    EEL_InitMer(&out->u.group.mer);
    if (!group || !pattern) return out;
    Boundary bd;
    EEL_InitMer(&bd.mer);
    EEL_OBJECT* cursor = nullptr;
    bool run = true;
    while (EEL_GetNextObject(group, &cursor, EEL_FILTER_ALL) && cursor) {
        EEL_MER m = MerOf(cursor, map);
        EEL_ExpandMer(&bd.mer, &m);
        // Just the unbroken run of lines at the start of the group forms the boundary. After the
        // first other element, later lines still widen the MER but no longer clip.
        if (run && cursor->type == EEL_TYPE_LINE) {
            bd.lines.push_back(cursor);
            bd.mers.push_back(m);
        } else {
            run = false;
        }
    }
    if (bd.mer.x1 == EEL_MER_EMPTY) return out;
    // The fixed seed makes the pivot choices, and with them the work done, the same on every run.
    std::mt19937 rng(12345);
    for (const HatchPattern* l = pattern; l; l = l->nextLine) {
        // Here the lattice hangs from the family's own origin, not from the element's corner as in
        // drawing.
        EEL_POINT origin{eel::Trunc(Xwork(l->originX, l->offsetUnit, map)), eel::Trunc(Xwork(l->originY, l->offsetUnit, map))};
        double a = Xwork(l->offset, l->offsetUnit, map), b = Xwork(l->spacing, l->offsetUnit, map);
        int32_t a10 = eel::Trunc(EGF_RoundHalfAway(l->angle * 10.0));
        double theta = double(a10 / 10);
        // The limit is one extended unit, not 4096 as in drawing, so steps finer than one unit are
        // kept here.
        EEL_POINT step = Step(a, b, theta, 1.0);
        if (step.x == 0 && step.y == 0) break;
        bool vertical = (int64_t(a10) - 900) % 1800 == 0;
        EEL_POINT start{};
        EGF_HatchStartPoint(&origin, &step, a10, &bd.mer, &start);
        CFG_DashRecord dash{};
        dash.id = 2;
        dash.unit = int32_t(l->offsetUnit);
        dash.count = uint8_t(std::min<int>(l->dashCount, 40));
        double L = 0;
        for (int i = 0; i < dash.count; ++i) dash.lengths[i] = l->dashes[i], L += std::fabs(l->dashes[i]);
        double slope = -std::tan(double(a10) / 10.0 * kPi / 180.0);
        double t = theta * kPi / 180.0, dc = std::cos(t), ds = -std::sin(t);
        const EEL_POINT steps[2] = {step, {eel::Sat(-int64_t(step.x)), eel::Sat(-int64_t(step.y))}};
        for (int sweep = 0; sweep < 2; ++sweep) {
            EEL_POINT p = start;
            // The second sweep begins one step back, so the line through `start` is not made
            // twice.
            if (sweep == 1) {
                int64_t nx = int64_t(p.x) + steps[1].x, ny = int64_t(p.y) + steps[1].y;
                if (nx != eel::Sat(nx) || ny != eel::Sat(ny)) continue;
                p = {int32_t(nx), int32_t(ny)};
            }
            EGF_LINE previous{NAN, NAN};
            for (int guard = 0; guard < kMaxSweep; ++guard) {
                EGF_LINE line;
                // An upright line is stored with slope DBL_MAX and its x in place of the
                // intercept.
                if (vertical) line = EGF_LINE{DBL_MAX, double(p.x)};
                else EGF_LineFromPointSlope(&line, &p, slope);
                // A step that runs along the line leads to the same line again; without this check
                // its pieces would be added over and over up to the sweep limit.
                if (guard > 0 && line.slope == previous.slope && line.intercept == previous.intercept) break;
                if (!EGF_LineCrossesRect(&bd.mer, &line)) break;
                previous = line;
                std::vector<EEL_POINT> x = Crossings(line, bd, vertical, rng);
                if (!x.empty()) {
                    const EEL_POINT F = x.front(), G = x.back();
                    auto along = [&](const EEL_POINT& q) { return F.x == G.x ? q.y : q.x; };
                    std::vector<EEL_POINT> targets;
                    int32_t lo = std::min(along(F), along(G)), hi = std::max(along(F), along(G));
                    // With crossings at x = 10 and 50, a lattice point at 30 sends one segment to
                    // each side. From 0 a single segment to the farther crossing, 50, passes over
                    // all the others. Either way the dashes are counted from the lattice point.
                    if (along(p) >= lo && along(p) <= hi) {
                        targets = {F, G};
                    } else {
                        double df = std::hypot(double(F.x) - p.x, double(F.y) - p.y);
                        double dg = std::hypot(double(G.x) - p.x, double(G.y) - p.y);
                        targets = {dg > df ? G : F};
                    }
                    for (const EEL_POINT& T : targets) {
                        if (dash.count == 0) {
                            ClipToPairs(out, p, T, x, l->mode, l->colour, map);
                            continue;
                        }
                        int32_t dir = eel::Trunc(std::atan2(double(p.y) - T.y, double(T.x) - p.x) * 180.0 / kPi * 10.0);
                        // True when the segment runs along the family's angle, within a degree, in
                        // tenths: at 45 degrees the way up and to the right gives 450 and the way
                        // back -1350.
                        bool with = std::abs(int64_t(dir) - a10) < 10;
                        double k = (with ? 1.0 : -1.0) * L * 4096.0;
                        // The end is moved further away from p by an amount taken from the sum of
                        // the dash lengths, so the pattern runs on past the last crossing.
                        // ClipToPairs cuts off the surplus.
                        EEL_POINT moved{eel::Sat(int64_t(T.x) + eel::Trunc64(k * dc)), eel::Sat(int64_t(T.y) + eel::Trunc64(k * ds))};
                        DashState* saved = EGF_GetDashState();
                        DashState* copy = EGF_PushDashPattern(2, 2147483647, &dash, map, nullptr, 3, 0.0);
                        if (!with) EGF_ReverseDashPattern();
                        DashPoint* dp = nullptr;
                        uint32_t cnt = 0;
                        EGF_RECT clip{bd.mer.x1, bd.mer.y1, bd.mer.x2, bd.mer.y2};
                        EGF_DashSegment(p.x, p.y, moved.x, moved.y, &dp, &cnt, 1, &clip);
                        // The points are a chain, and the pen flag of a point tells whether the
                        // stretch to the next one is a dash or a gap.
                        for (uint32_t i = 0; dp && i + 1 < cnt; ++i)
                            if (dp[i].pen)
                                ClipToPairs(out, EEL_POINT{dp[i].x, dp[i].y}, EEL_POINT{dp[i + 1].x, dp[i + 1].y}, x,
                                            l->mode, l->colour, map);
                        // The points, the pushed pattern and the saved state are dealt with for
                        // every segment, so the next one counts its dashes from its own lattice
                        // point.
                        RMM_Free(dp);
                        if (copy) RMM_Free(copy);
                        EGF_SetDashState(saved);
                    }
                }
                int64_t nx = int64_t(p.x) + steps[sweep].x, ny = int64_t(p.y) + steps[sweep].y;
                if (nx != eel::Sat(nx) || ny != eel::Sat(ny)) break;
                p = {int32_t(nx), int32_t(ny)};
            }
        }
    }
    return out;
} VX_ON_ALLOC_FAILURE(nullptr)

EEL_OBJECT* EEL_DiscretizeHatchGroup(OBJ_Object* view, EEL_OBJECT* group, const HatchPattern* pattern) {
    // Without a view the lengths are converted with a null map.
    const MPL_Map* map = view ? eel::LayerMap(view, eel::LayerOf(view)) : nullptr;
    return EEL_DiscretizeHatchGroupVer2(map, group, pattern);
}
