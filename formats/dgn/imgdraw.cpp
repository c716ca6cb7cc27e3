/*
 * Gathers the drawn members of complex design elements (cells, chains, shapes) into nested edit
 * groups, and turns the outlines of a filled one into a single polygon. A header pushes a frame
 * with a target count; members added, counted or skipped then advance the innermost frame. Once
 * the target is reached, the group gets its fill polygon and moves to the enclosing group, or to
 * the drawing's current group. The frame stack is shared by these calls, and dgn_State() carries
 * the pending fill and the current element's word count between them and the readers. The pending
 * fill and the cell fill test must be set before the push, which copies them. The second half
 * strokes curves into points, thins them and joins the runs end to end.
 */
#include "imgdraw.h"

#include "dgngeom.h"

#include "vx/eel.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// One open complex element. The frame holds its group until completion, and a null group means
// that the members are still counted but their drawings destroyed.
struct Frame {
    int32_t type = 0;
    EEL_OBJECT* group = nullptr;
    // Both are in the same unit: words for cells (types 2 and 34), elements for the others. The
    // frame is complete once count reaches members.
    int32_t count = 0, members = 0;
    bool words = false;  // a cell: counts the words of its components
    DgnFillState fill;   // a complex chain's or shape's, as its header left it
    bool noFill = false;  // a cell whose members take no fills of their own: it gets one polygon
};

// Innermost element last. The public functions that change the depth copy it to openComplex in
// dgn_State() before they return.
std::vector<Frame> g_stack;

// A group's stored extent is taken as it stands, so a nested group must have its own members
// before it is handed to this function; other classes have theirs worked out here.
void widen(EEL_OBJECT* group, EEL_OBJECT* e) {
    EEL_MER mer{};
    if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) mer = e->u.group.mer;
    else EEL_GetObjectMer(e, &mer, nullptr);
    EEL_ExpandMer(&group->u.group.mer, &mer);
}

// A complete chain or shape whose header asked for a fill, or a cell whose members take none
// of their own, gets its fill polygon last.
void addFillPolygon(const Frame& f) {
    // Type 34, a shared cell definition, gets no polygon here, and type 2 only while its noFill
    // still holds.
    if (!f.group || (f.type != 12 && f.type != 14 && !(f.type == 2 && f.noFill))) return;
    // A chain inside a cell that takes the fill is one outline of the cell's polygon.
    if (f.type != 2 && dgn_CellTakesTheFill()) return;
    DgnFillBlock block;
    if (!dgn_ComplexShapeFill(f.fill, &block)) return;
    EEL_OBJECT* polygon = dgn_BuildFilledShape(f.group, block);
    if (!polygon) return;
    const uint16_t level = dgn_State().levelOverride;
    // The polygon takes the group's attribute unless a level override is set; 0 means no override.
    polygon->attribute = level ? level : f.group->attribute;
    EEL_AppendObject(f.group, polygon);
    widen(f.group, polygon);
    // The fill was the shape's: what follows starts without it.
    DgnFillState& pending = dgn_State().fill;
    pending.colourPending = pending.patternPending = false;
}

// The innermost owner has all its members: its group goes on.
void completeIfDone() {
    // A loop, because finishing an inner element can also finish the one around it. The test is >=
    // since word counts advance by whole elements and may step past the target: 90 of 100 words
    // plus an element of 15 gives 105.
    while (!g_stack.empty() && g_stack.back().count >= g_stack.back().members) {
        EEL_OBJECT* group = g_stack.back().group;
        const bool definition = g_stack.back().type == 34;
        // Must come before the group is handed on, so that the outer extent takes in the polygon
        // as well. The group pointer and type were copied out above because the pop destroys the
        // frame.
        addFillPolygon(g_stack.back());
        g_stack.pop_back();
        // A shared cell definition's group stays in the table, out of the drawing.
        if (!group || definition) continue;
        if (!g_stack.empty()) {
            Frame& outer = g_stack.back();
            if (outer.group) {
                EEL_AppendObject(outer.group, group);
                widen(outer.group, group);
            } else {
                dgn_DestroyDrawn(group);
            }
            if (!outer.words) ++outer.count;  // a cell counted the child's words when it opened
            continue;
        }
        // The outermost group goes to the current drawing group; with none set, it has no owner
        // and is destroyed.
        EEL_OBJECT* into = dgn_State().group;
        if (!into) {
            dgn_DestroyDrawn(group);
            continue;
        }
        EEL_AppendObject(into, group);
        widen(into, group);
    }
}

}  // namespace

// Opens a complex element whose count runs from start up to target. False means that the nesting
// limit is reached; nothing has changed then, and the group still belongs to the caller. On
// success the stack holds the group.
bool dgn_PushComplex(int32_t type, EEL_OBJECT* group, int32_t target, int32_t start, int32_t totalLength) {
    if (g_stack.size() >= static_cast<size_t>(kDgnComplexDepth)) return false;
    // A surrounding cell is charged for the whole child at once: a count of 100 and a child length
    // of 50 give 169. completeIfDone therefore adds nothing to such a frame when the child closes.
    if (!g_stack.empty() && g_stack.back().words) g_stack.back().count += totalLength + 19;
    Frame f;
    f.type = type;
    f.group = group;
    f.members = target;
    f.count = start;
    f.words = type == 2 || type == 34;
    // A copy, so members that change the pending fill while this element is open do not alter what
    // its header asked for.
    f.fill = dgn_State().fill;
    if (type == 2) {
        // A cell inside a cell: the outer one's members no longer decide the fill.
        for (auto it = g_stack.rbegin(); it != g_stack.rend(); ++it)
            if (it->type == 2) {
                it->noFill = false;
                break;
            }
        // Set after the loop and before the push, so the loop above reaches the enclosing cell and
        // not this one. The outer cell's flag stays false even after this cell closes.
        f.noFill = dgn_State().cellFillTest == 0;
    }
    g_stack.push_back(f);
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
    return true;
}

// Drops unfinished elements, only the innermost or the whole stack, without fill polygons and
// without counting them in an outer frame. A group on the stack is not yet linked into its parent,
// so each is destroyed separately. The group of a type 34 frame is left alone, as the cell table
// holds it.
void dgn_CloseComplex(bool all) {
    while (!g_stack.empty()) {
        if (g_stack.back().group && g_stack.back().type != 34) dgn_DestroyDrawn(g_stack.back().group);
        g_stack.pop_back();
        if (!all) break;
    }
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

int32_t dgn_ComplexDepth() { return static_cast<int32_t>(g_stack.size()); }

// Hands the innermost group to the caller as it is: no fill polygon is added, and the outer frame
// is neither given the group nor advanced.
EEL_OBJECT* dgn_DetachComplex() {
    if (g_stack.empty()) return nullptr;
    EEL_OBJECT* group = g_stack.back().group;
    g_stack.pop_back();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
    return group;
}

// The nearest open cell decides; chains, shapes and shared cell definitions in between are passed
// over.
bool dgn_CellTakesTheFill() {
    for (auto it = g_stack.rbegin(); it != g_stack.rend(); ++it)
        if (it->type == 2) return it->noFill;
    return false;
}

int32_t dgn_ComplexType() { return g_stack.empty() ? 0 : g_stack.back().type; }

// Adds one to the innermost frame, whatever its unit, and leaves elementWords untouched.
void dgn_CountMember() {
    if (g_stack.empty()) return;
    ++g_stack.back().count;
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

// With an element open this takes over e: it joins the group, or is destroyed when the frame has
// no group. With an empty stack nothing happens and e stays with the caller. A null e is allowed
// and only counts.
void dgn_AddToComplex(EEL_OBJECT* e) {
    if (g_stack.empty()) return;
    Frame& f = g_stack.back();
    if (e && f.group) {
        EEL_AppendObject(f.group, e);
        widen(f.group, e);
    } else if (e) {
        dgn_DestroyDrawn(e);
    }
    // One DGN element counts once, however many edit elements it made.
    if (dgn_State().elementWords > 0) {
        f.count += f.words ? dgn_State().elementWords : 1;
        // Clearing the words makes further edit elements of the same design element count nothing:
        // one of 30 words that draws three lines adds 30, 0 and 0 to a cell.
        dgn_State().elementWords = 0;
    }
    // May pop the frame that f refers to, so f must not be used after this call.
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

// Counts an element that draws nothing, so that the complex element around it can still complete.
// Outside cells it adds one even when elementWords is already 0.
void dgn_SkipElement() {
    if (g_stack.empty()) return;
    g_stack.back().count += g_stack.back().words ? dgn_State().elementWords : 1;
    dgn_State().elementWords = 0;
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

// ---- Filled complex shapes ----

namespace {

constexpr int32_t kMsgNoArcPoints = 1273;
constexpr int32_t kThinFrom = 4000;

// Packs a table entry as 0xRRGGBB; without a reader, or for an index outside 0 to 254, the result
// is 0. Entry 0 is the background: when it is white, black and white change places, so a black
// fill comes out as 0xFFFFFF, while other colours stay as they are.
uint32_t tableColour(int32_t i) {
    const DgnReader* r = dgn_State().reader;
    if (!r || i < 0 || i >= 255) return 0;
    const uint32_t c = uint32_t(r->colours[i][0]) << 16 | uint32_t(r->colours[i][1]) << 8 | r->colours[i][2];
    const uint32_t bg = uint32_t(r->colours[0][0]) << 16 | uint32_t(r->colours[0][1]) << 8 | r->colours[0][2];
    if (bg == 0xFFFFFF) return c == 0xFFFFFF ? 0 : c == 0 ? 0xFFFFFF : c;
    return c;
}

void noPoints() { MSG_LogMsg_Named(0, static_cast<MSGID>(kMsgNoArcPoints), 0, 0, __FILE__, __LINE__); }

using Run = std::vector<EEL_POINT>;

// The members' outlines in order; a nested group ends with an empty run.
void collectRuns(const EEL_OBJECT* group, std::vector<Run>* runs, int64_t* total, int depth) {
    if (depth > kDgnComplexDepth + 2) return;
    for (const EEL_OBJECT* m = group->u.group.first; m; m = m->next) {
        // Stays empty for groups and for classes without an outline, and is pushed all the same:
        // dgn_BuildFilledShape reads an empty run as a possible end of a subpath.
        Run run;
        try {
            switch (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(m))) {
            case EEL_CLASS_GROUP:
                // The nested members' runs go in first, and this group's own empty run follows
                // them as the end mark.
                collectRuns(m, runs, total, depth + 1);
                break;
            case EEL_CLASS_LINE:
                run = {m->u.line.start, m->u.line.end};
                break;
            case EEL_CLASS_ARC: run = dgn_ArcToPolyline(m, 0.5); break;
            case EEL_CLASS_ELLIPSE: run = dgn_EllipseToPolygon(m, 0.5); break;
            case EEL_CLASS_POLYLINE:
                if (m->u.polyline.points) run.assign(m->u.polyline.points, m->u.polyline.points + m->u.polyline.pointCount);
                break;
            case EEL_CLASS_POLYGON:
                if (m->u.polygon.points) run.assign(m->u.polygon.points, m->u.polygon.points + m->u.polygon.pointCount);
                break;
            default: break;
            }
            *total += static_cast<int64_t>(run.size());
            runs->push_back(std::move(run));
        } catch (const std::bad_alloc&) {
            // That member gives no points; the shape is built from the others.
        }
    }
}

// The difference is taken in 64 bits because two 32-bit coordinates can lie further apart than an
// int32_t holds. A gap of 9 on both axes is near, 10 is not.
bool near10(const EEL_POINT& a, const EEL_POINT& b) {
    return llabs(int64_t{a.x} - b.x) < 10 && llabs(int64_t{a.y} - b.y) < 10;
}

// Passes of a growing tolerance; a shape still too long after this many gets no fill polygon
// (points far apart would otherwise take millions of passes).
constexpr int32_t kMostThinningPasses = 2000;

// Drops points close to their predecessor, with a tolerance of 100 that grows by 100 a pass, until
// fewer than 4000 remain. The first two points of a run are kept, so no run vanishes. The total is
// tested between passes only, so a pass runs to its end even when it has removed enough.
void thin(std::vector<Run>* runs, int64_t* total) {
    int64_t t = 100;
    for (int32_t pass = 0; *total >= kThinFrom && pass < kMostThinningPasses; ++pass, t += 100) {
        bool any = false;
        for (Run& r : *runs) {
            if (r.size() < 3) continue;
            any = true;
            // After a removal the next pair is compared: point j against the one now after it.
            for (size_t j = 2; j < r.size(); ++j) {
                if (llabs(int64_t{r[j - 1].x} - r[j].x) < t && llabs(int64_t{r[j - 1].y} - r[j].y) < t) {
                    // The point that moves into place j is not tested against j - 1 in this pass.
                    // With x at 0, 500, 550, 590 on one level and a tolerance of 100, 550 goes and
                    // 590 stays until the next pass.
                    r.erase(r.begin() + static_cast<std::ptrdiff_t>(j));
                    --*total;
                }
            }
        }
        // With no run of three or more points left, further passes could remove nothing.
        if (!any) break;
    }
}

double dist(const EEL_POINT& a, const EEL_POINT& b) { return dgn_RunDistance(a.x, a.y, b.x, b.y); }

}  // namespace

// Searches from the back, so the last matching linkage wins. The result points into the vector and
// is valid only while that is unchanged; null when there is none.
const DgnLinkage* dgn_FindFillLinkage(const std::vector<DgnLinkage>& l) {
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (it->userId == 65) return &*it;
    return nullptr;
}

const DgnLinkage* dgn_FindPatternLinkage(const std::vector<DgnLinkage>& l) {
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (it->userId == 32040) return &*it;
    return nullptr;
}

// Resolves a pending fill into a block, returning 1 when there is one. out is reset first, so a
// result of 0 leaves the defaults in it. A plain colour comes before a pattern, but needs the
// file's own colour table; without that table a pending pattern is still used.
int32_t dgn_ComplexShapeFill(const DgnFillState& f, DgnFillBlock* out) {
    if (!out) return 0;
    *out = DgnFillBlock();
    const DgnReader* r = dgn_State().reader;
    if (f.colourPending && r && r->fileColourTable) {
        out->penColour = out->fillColour = tableColour(f.colour);
        out->fillMode = 1;
        return 1;
    }
    if (f.patternPending) {
        // The colour index sits above the low eight bits: a symbology of 0x0503 gives entry 5.
        out->penColour = out->fillColour = tableColour(f.pattern.symbology >> 8);
        out->fillMode = 4;
        out->hatch = static_cast<uint32_t>(f.hatch);
        return 1;
    }
    return 0;
}

// Angles are in millionths of a degree and y is subtracted because it grows down the page. Radii
// or angles that are not finite give an empty list. The tolerance matters only for equal radii.
std::vector<EEL_POINT> dgn_StrokeArcPoints(const EEL_POINT& c, double rx, double ry, double start, double end,
                                           double tol) {
    std::vector<EEL_POINT> out;
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(start) || !std::isfinite(end)) return out;
    auto point = [&](double x, double y) { out.push_back({dgn_Truncate(x), dgn_Truncate(y)}); };
    if (rx == ry) {
        // Brings the sweep into the range above 0 up to one turn: from 350 to 10 degrees gives
        // -340, hence 20, and equal angles give a full circle.
        double sweep = fmod(end - start, 360000000.0);
        if (sweep == 0) sweep = 360000000.0;
        if (sweep < 0) sweep += 360000000.0;
        const double radians = sweep / 1e6 * M_PI / 180.0;
        const double chord = sqrt(8 * tol / (rx + ry));
        // The larger of the tolerance's segment count and one per degree, held to 1 to 50. A
        // radius of 10000 with tolerance 0.5 over 10 degrees gives 12 against 10, so 12; a half
        // circle asks for at least 180 and gets 50. A zero radius makes the chord infinite, which
        // leaves the degree count.
        double n = std::max(std::isfinite(chord) && chord > 0 ? trunc(radians / chord) : 0.0, trunc(sweep / 1e6));
        n = std::clamp(n, 1.0, 50.0);
        const int k = static_cast<int>(n);
        for (int i = 0; i <= k; ++i) {
            const double t = (start + sweep * i / k) / 1e6 * M_PI / 180.0;
            point(c.x + rx * cos(t), c.y - ry * sin(t));
        }
        return out;
    }
    double a = start / 1e6 * M_PI / 180.0, b = end / 1e6 * M_PI / 180.0;
    const double turns = (end - start) / 360000000.0;
    // Whole turns, zero included, become one full outline from angle 0, whatever the start was.
    if (turns == trunc(turns)) {
        a = 0;
        b = 2 * M_PI;
    } else if (b < a) {
        b += 2 * M_PI;
    }
    if (b - a > 4 * M_PI) b = a + 2 * M_PI;  // one turn is all a shape's outline needs
    // Steps are never finer than one degree, which bounds the number of points. Radii 10 and 5
    // give 1/17 radian, about 3.4 degrees.
    const double step = std::max(1.0 / (fabs(rx) + fabs(ry) + 2), M_PI / 180.0);
    out.reserve(static_cast<size_t>((b - a) / step) + 3);
    auto at = [&](double t) {
        // The distance from the centre to the ellipse in direction t. The angle is thus the one
        // seen from the centre, not the ellipse's parameter, which is why dgn_EllipseToPolygon
        // converts its angles first.
        const double r = rx * ry / sqrt((ry * cos(t)) * (ry * cos(t)) + (rx * sin(t)) * (rx * sin(t)));
        out.push_back({dgn_Truncate(c.x + trunc(r * cos(t))), dgn_Truncate(c.y - trunc(r * sin(t)))});
    };
    for (int i = 0;; ++i) {
        const double t = a + step * i;
        if (!(t < b)) break;
        at(t);
    }
    // The loop stops short of b, so the exact end point is added here once.
    at(b);
    return out;
}

std::vector<EEL_POINT> dgn_EllipseToPolygon(const EEL_OBJECT* e, double tol) {
    std::vector<EEL_POINT> out;
    if (!e) return out;
    const EEL_ELLIPSE& l = e->u.ellipse;
    // The radii are the distances from the centre to the corner on each axis; converting to double
    // first avoids integer overflow.
    const double rx = fabs(double(l.corner.x) - l.centre.x), ry = fabs(double(l.corner.y) - l.centre.y);
    double a = l.startAngle, b = l.endAngle;
    if (fmod(a - b, 360000000.0) == 0) {
        a = 0;
        b = 360000000.0;
    } else {
        // Turns a parameter angle into the direction seen from the centre: with radii 200 and 100,
        // 45 degrees becomes about 26.565. atan2 gives -90 for 270, and the stroker adds a turn
        // when the end lies below the start.
        auto polar = [&](double m) {
            const double t = m / 1e6 * M_PI / 180.0;
            return trunc(atan2(ry * sin(t), rx * cos(t)) * 180.0 / M_PI * 1e6);
        };
        a = polar(a);
        b = polar(b);
    }
    out = dgn_StrokeArcPoints(l.centre, rx, ry, a, b, tol);
    if (out.empty()) {
        noPoints();
        return out;
    }
    if (l.rotation != 0) {
        // Turned about the centre, counter-clockwise on the page (y grows down it).
        const double t = l.rotation / 1e6 * M_PI / 180.0, c = cos(t), s = sin(t);
        for (EEL_POINT& p : out) {
            const double dx = double(p.x) - l.centre.x, dy = double(p.y) - l.centre.y;
            // At 90 degrees a point 10 to the right of the centre lands 10 above it.
            p = {dgn_RoundNearest(l.centre.x + dx * c + dy * s), dgn_RoundNearest(l.centre.y - dx * s + dy * c)};
        }
    }
    return out;
}

std::vector<EEL_POINT> dgn_ArcToPolyline(const EEL_OBJECT* e, double tol) {
    std::vector<EEL_POINT> out;
    if (!e) return out;
    const EEL_ARC& a = e->u.arc;
    out = dgn_StrokeArcPoints(a.centre, fabs(double(a.radius.x)), fabs(double(a.radius.y)), a.startAngle, a.endAngle, tol);
    if (out.empty()) noPoints();
    return out;
}

// The integer division drops the remainder on each axis, so gaps under 4096 count as 0 and 8191
// counts as 1. Ends that close compare as equal, and the strict comparisons in
// dgn_BuildFilledShape then keep the existing direction.
double dgn_RunDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = static_cast<double>((int64_t{x1} - x2) / 4096), dy = static_cast<double>((int64_t{y1} - y2) / 4096);
    return sqrt(dx * dx + dy * dy);
}

// Joins the members' outlines into a polygon that the caller owns and must attach; the group
// itself is only read. Null means no points, too many even after thinning, or no memory.
EEL_OBJECT* dgn_BuildFilledShape(EEL_OBJECT* group, const DgnFillBlock& fill) {
    if (!group) return nullptr;
    std::vector<Run> runs;
    std::vector<EEL_POINT> points;
    std::vector<uint16_t> parts;  // grows past 350 entries
    try {
        int64_t total = 0;
        collectRuns(group, &runs, &total, 0);
        thin(&runs, &total);
        if (total == 0 || total >= kThinFrom) return nullptr;
        // The first run: reversed when its start lies nearer the next run than its end.
        size_t i = 0;
        while (i < runs.size() && runs[i].empty()) ++i;
        if (i == runs.size()) return nullptr;
        Run first = runs[i];
        const Run* next = i + 1 < runs.size() && !runs[i + 1].empty() ? &runs[i + 1] : nullptr;
        const bool open = first.front().x != first.back().x || first.front().y != first.back().y;
        if (open && next) {
            const double fromStart = std::min(dist(first.front(), next->front()), dist(first.front(), next->back()));
            const double fromEnd = std::min(dist(first.back(), next->front()), dist(first.back(), next->back()));
            // For example, a first run from x = 0 to 40960 and a next one from 0 to -40960: the
            // start is 0 from the next run and the end 10, so the first is turned round and the
            // two join at 0.
            if (fromStart < fromEnd) std::reverse(first.begin(), first.end());
        }
        points = first;
        // S is where the current subpath began and E where it ends so far; closing tests compare
        // the two.
        EEL_POINT S = first.front(), E = first.back();
        size_t current = first.size();  // points of the subpath being built
        for (size_t k = i + 1; k < runs.size(); ++k) {
            Run& r = runs[k];
            const Run* after = k + 1 < runs.size() ? &runs[k + 1] : nullptr;
            const bool afterHas = after && !after->empty();
            // The subpath has come back to within 10 units of its start, so it is finished and the
            // next run begins a new one. The cast is lossless, as the total is below 4000 here.
            if (current > 0 && near10(E, S)) {
                parts.push_back(static_cast<uint16_t>(current));
                // From here until the next run with points, no subpath is open.
                current = 0;
            } else if (r.empty() && current > 0 && afterHas && dist(S, E) < dist(E, after->front()) &&
                       dist(S, E) < dist(E, after->back())) {
                parts.push_back(static_cast<uint16_t>(current));
                current = 0;
            }
            if (r.empty()) continue;
            bool reversed = false;
            // Inside a subpath the run is entered at the end nearer to E. At the start of a new
            // one there is nothing to join yet, so the run is turned to finish near the start of
            // the one after it.
            if (current > 0) reversed = dist(E, r.front()) > dist(E, r.back());
            else if (afterHas) reversed = dist(r.back(), after->front()) > dist(r.front(), after->front());
            if (reversed) std::reverse(r.begin(), r.end());
            if (current == 0) S = r.front();
            points.insert(points.end(), r.begin(), r.end());
            E = r.back();
            current += r.size();
            // A two-point line lying wholly on E adds nothing to the outline. Once cleared, it is
            // treated as an empty run in the next round.
            if (after && after->size() == 2 && after->front().x == E.x && after->front().y == E.y &&
                after->back().x == E.x && after->back().y == E.y)
                runs[k + 1].clear();
        }
        // Sizes are recorded only when there are several subpaths; a single outline leaves the
        // list empty and the polygon without a size table.
        if (!parts.empty() && current > 0) parts.push_back(static_cast<uint16_t>(current));
        // Repeats the start of the last subpath to close it.
        if (current > 0) points.push_back(S);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return nullptr;
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_POLYGON& g = e->u.polygon;
    g.points = static_cast<EEL_POINT*>(RMM_Calloc(points.size(), sizeof(EEL_POINT)));
    if (!g.points) {
        EEL_FreeObject(e);
        return nullptr;
    }
    memcpy(g.points, points.data(), points.size() * sizeof(EEL_POINT));
    g.pointCount = static_cast<uint32_t>(points.size());
    if (!parts.empty()) {
        g.partSizes = static_cast<uint16_t*>(RMM_Calloc(parts.size(), sizeof(uint16_t)));
        // partCount is set only once the table exists, so the two agree; if this allocation fails
        // the polygon is still returned, without parts.
        if (g.partSizes) {
            memcpy(g.partSizes, parts.data(), parts.size() * sizeof(uint16_t));
            g.partCount = static_cast<uint32_t>(parts.size());
        }
    }
    g.area.lineColour = fill.penColour;
    g.area.fillColour = fill.fillColour;
    g.area.lineStyle = fill.lineStyle;
    // Replaces only the low four bits: flags of 0x35 with mode 4 become 0x34.
    g.area.areaFlags = (g.area.areaFlags & ~0xFu) | (fill.fillMode & 0xF);
    if (fill.fillMode == 4) g.hatchStyle = fill.hatch;
    EEL_SetObjectFlags(e, 1);
    // Must follow the point copy, because the extent is worked out from the finished polygon.
    EEL_CalcObjectMer(nullptr, e);
    return e;
}
