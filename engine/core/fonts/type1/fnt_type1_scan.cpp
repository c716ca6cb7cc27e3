// Scan conversion of a glyph's device path: lines sampled at row centres, monotone runs of
// each contour made into edges, the edges of every row paired by the winding rule, with a
// continuity pass that keeps thin stems, apexes and counters from dropping out.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <new>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

namespace {

// Samples a run holds before Sample moves it to a scratch block.
constexpr int32_t kRowBuffer = 1000;
// Depth at which Curve stops halving and draws the chord, which bounds the recursion.
constexpr int32_t kMaxSplit = 20;

// One run of a contour in a single vertical direction, covering rows first to first + count - 1
// without gaps. The xs array lies directly behind the struct in the same scratch block.
struct Edge {
    int32_t dir;   // +1 down (y growing), -1 up
    int32_t first, count;
    int32_t contour, seq;
    // Set on runs that CloseContour replaced by a merged one. They stay in the list, so the loops
    // over it must skip them.
    int32_t dead;
    int32_t role, roleRow;   // 0 left, 1 right of its pair on roleRow
    Edge* next;   // all edges, in the order made
    int32_t* xs;  // one x per row, rows ascending
};

// A crossing of one row. Its x is a copy of the edge's value for that row, so a pass that moves an
// edge has to write both.
struct Entry {
    int32_t x;
    Edge* edge;
};

struct Builder {
    const EngineMemoryOps* mem;
    Edge* head = nullptr;
    Edge* tail = nullptr;
    int32_t edgeCount = 0;
    // The run being built, in traversal order.
    int32_t dir = 0, runFirstRow = 0, runCount = 0;
    // Points at builtIn or at a scratch block, so a Builder can't be copied or moved while a run
    // is open.
    int32_t* rows = nullptr;
    int32_t capacity = 0;
    int32_t builtIn[kRowBuffer];
    // The contour being built.
    int32_t contour = -1, seq = 0;
    Edge* contourFirst = nullptr;
    // The first failure stays here: Sample and EndRun do no more work once it is set, and
    // PathToRegion returns it after the path loop.
    int32_t rc = kT1Ok;
};

void* Scratch(Builder& b, size_t n) {
    void* p = b.mem->scratchAllocate(b.mem->user, n);
    if (!p) b.rc = kT1NoMemory;
    return p;
}

// Turns the collected samples into an edge with ascending rows. A run that crossed no row centre
// makes no edge and uses up no seq, so neighbours along the contour keep consecutive numbers.
void EndRun(Builder& b) {
    if (b.runCount > 0 && b.rc == kT1Ok) {
        auto* e = static_cast<Edge*>(Scratch(b, sizeof(Edge) + sizeof(int32_t) * size_t(b.runCount)));
        if (e) {
            e->dir = b.dir;
            e->count = b.runCount;
            // An upward run that starts on row 9 with 3 samples covers 9, 8 and 7, so first is 9 -
            // 3 + 1 = 7 and its samples are copied in reverse.
            e->first = b.dir > 0 ? b.runFirstRow : b.runFirstRow - b.runCount + 1;
            e->contour = b.contour;
            e->seq = b.seq++;
            e->dead = 0;
            e->role = -1;
            e->roleRow = INT32_MIN;
            e->next = nullptr;
            e->xs = reinterpret_cast<int32_t*>(e + 1);
            if (b.dir > 0) memcpy(e->xs, b.rows, sizeof(int32_t) * size_t(b.runCount));
            else
                for (int32_t i = 0; i < b.runCount; ++i) e->xs[i] = b.rows[b.runCount - 1 - i];
            if (b.tail) b.tail->next = e;
            else b.head = e;
            b.tail = e;
            ++b.edgeCount;
            if (!b.contourFirst) b.contourFirst = e;
        }
    }
    b.runCount = 0;
    b.dir = 0;
}

// Samples must arrive row by row in the direction of the run, because just the first row is kept
// and the others follow from their place.
void Sample(Builder& b, int32_t row, int32_t x) {
    if (b.rc) return;
    if (b.runCount == 0) b.runFirstRow = row;
    if (b.runCount >= b.capacity) {
        // Grows from 1000 to 2001 entries and so on. The old samples are copied over and the old
        // block is left to the scratch allocator.
        const int32_t grown = b.capacity * 2 + 1;
        auto* r = static_cast<int32_t*>(Scratch(b, sizeof(int32_t) * size_t(grown)));
        if (!r) return;
        memcpy(r, b.rows, sizeof(int32_t) * size_t(b.runCount));
        b.rows = r;
        b.capacity = grown;
    }
    b.rows[b.runCount++] = x;
}

// Adds the rows whose centres the line crosses to the current run, starting a new run when the
// vertical direction changes.
void Line(Builder& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (y0 == y1) return;   // horizontal: no row, the run goes on
    const int32_t dir = y1 > y0 ? 1 : -1;
    if (dir != b.dir) {
        // EndRun has copied the samples by the time it returns, so the built-in buffer can be used
        // again.
        EndRun(b);
        b.dir = dir;
        b.rows = b.builtIn;
        b.capacity = kRowBuffer;
    }
    const int64_t lo = std::min(y0, y1), hi = std::max(y0, y1);
    // A row counts when its centre lies above lo and not beyond hi, so a centre exactly on a
    // shared vertex is taken by one of two consecutive lines, not both. From y 0 to 131072 this
    // gives rows 0 and 1.
    const int32_t rFirst = int32_t((lo + 32768) >> 16), rEnd = int32_t((hi + 32768) >> 16);
    if (rFirst >= rEnd) return;
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    // The x where the line meets the row's centre, rounded to the nearest pixel boundary. On a
    // line from (0, 0) to (131072, 131072), row 0 has x 32768, which becomes 1, and row 1 has
    // 98304, which becomes 2.
    auto at = [&](int32_t r) {
        const int64_t yc = int64_t(r) * 65536 + 32768;
        const int64_t x = x0 + (dx * (yc - y0)) / dy;
        return int32_t((x + 32768) >> 16);
    };
    // Rows are visited in the direction of travel, so the next line of the same run goes on at the
    // following row.
    if (dir > 0)
        for (int32_t r = rFirst; r < rEnd; ++r) Sample(b, r, at(r));
    else
        for (int32_t r = rEnd - 1; r >= rFirst; --r) Sample(b, r, at(r));
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Distance-like measure of a control point from the chord, in 16.16 units.
bool NearChord(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    const int64_t cx = bx - ax, cy = by - ay;
    const int64_t len = std::max(Abs64(cx), Abs64(cy));
    // With both ends at one point there is no chord to measure from, and the division below would
    // be by zero.
    if (len == 0) return Abs64(px - ax) <= 10 && Abs64(py - ay) <= 10;
    const double cross = double(px - ax) * double(cy) - double(py - ay) * double(cx);
    // Dividing by the longer side instead of the true length makes the result at most about 1.41
    // times the real distance, so the test errs towards splitting.
    return std::fabs(cross) / double(len) <= 10.0;
}

// Halves the curve until a piece can be replaced by its chord, then passes that chord to Line. The
// coordinates are 64-bit so that the weighted sums below don't overflow.
void Curve(Builder& b, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3,
           int64_t y3, int32_t level) {
    // Small means that both control points lie within half a pixel, 32768 units, of their own end
    // point on either axis.
    const bool small = Abs64(x1 - x0) <= 32768 && Abs64(y1 - y0) <= 32768 && Abs64(x2 - x3) <= 32768 &&
                       Abs64(y2 - y3) <= 32768;
    const bool flat = NearChord(x0, y0, x3, y3, x1, y1) && NearChord(x0, y0, x3, y3, x2, y2);
    if (small || flat || level >= kMaxSplit) {
        Line(b, int32_t(x0), int32_t(y0), int32_t(x3), int32_t(y3));
        return;
    }
    const int64_t ax = (x0 + x1) >> 1, ay = (y0 + y1) >> 1;
    const int64_t bx = (x0 + 2 * x1 + x2) >> 2, by = (y0 + 2 * y1 + y2) >> 2;
    // The point at the middle of the curve, which both halves share so that no gap opens between
    // them. For x values 0, 0, 65536, 65536 it is 262144 >> 3 = 32768.
    const int64_t mx = (x0 + 3 * x1 + 3 * x2 + x3) >> 3, my = (y0 + 3 * y1 + 3 * y2 + y3) >> 3;
    const int64_t cx = (x1 + 2 * x2 + x3) >> 2, cy = (y1 + 2 * y2 + y3) >> 2;
    const int64_t dx = (x2 + x3) >> 1, dy = (y2 + y3) >> 1;
    // The half nearer the start goes first, since Line needs the pieces in traversal order.
    Curve(b, x0, y0, ax, ay, bx, by, mx, my, level + 1);
    Curve(b, mx, my, cx, cy, dx, dy, x3, y3, level + 1);
}

// The first and last runs of a contour that continue each other through its start are one.
void CloseContour(Builder& b) {
    EndRun(b);
    // Null when the contour crossed no row centre. In that case tail may belong to an earlier
    // contour, and the test below keeps it from being merged.
    Edge* f = b.contourFirst;
    Edge* l = b.tail;
    if (f && l && f != l && f->dir == l->dir && b.rc == kT1Ok) {
        // The last run leads into the first. Going down, the last run therefore holds the smaller
        // rows; going up, the first run does.
        Edge* top = f->dir > 0 ? l : f;
        Edge* bottom = f->dir > 0 ? f : l;
        // They join when no row is missing between them: a downward last run on rows 3 to 5 and a
        // first run on 6 to 9 become one edge on 3 to 9.
        if (top->first + top->count == bottom->first) {
            const int32_t n = top->count + bottom->count;
            auto* e = static_cast<Edge*>(Scratch(b, sizeof(Edge) + sizeof(int32_t) * size_t(n)));
            if (e) {
                *e = *f;
                e->first = top->first;
                e->count = n;
                e->xs = reinterpret_cast<int32_t*>(e + 1);
                memcpy(e->xs, top->xs, sizeof(int32_t) * size_t(top->count));
                memcpy(e->xs + top->count, bottom->xs, sizeof(int32_t) * size_t(bottom->count));
                e->next = nullptr;
                // Both parts are taken out of use, otherwise their rows would be counted twice.
                // The merged edge keeps the contour, direction and seq of the first run.
                f->dead = l->dead = 1;
                b.tail->next = e;
                b.tail = e;
                ++b.edgeCount;
            }
        }
    }
    b.contourFirst = nullptr;
}

// Reads an edge's x on a row it may not reach. The 0 returned for such a row means nothing, so
// callers must look at have.
int32_t XAt(const Edge* e, int32_t row, bool* have) {
    if (!e || row < e->first || row >= e->first + e->count) {
        *have = false;
        return 0;
    }
    *have = true;
    return e->xs[row - e->first];
}

// Edges at the same x on a row are in no particular order, yet the passes below take the
// left and right edges of pairs from their places. Each edge of such a tie is given the role
// it had on the row above or, starting here, the role its own contour gives it: edges of
// one contour on a row alternate, so a neighbour's role tells the edge's by their directions.
void RepairCoincidentRoles(Entry* entries, const int32_t* start, int32_t rows, int32_t first) {
    // Size of the fixed arrays below. Larger ties keep the order they came in.
    constexpr int32_t kGroup = 16;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t row = first + r;
        Entry* a = entries + start[r];
        const int32_t n = start[r + 1] - start[r];
        for (int32_t p = 0; p < n;) {
            int32_t q = p + 1;
            while (q < n && a[q].x == a[p].x) ++q;
            if (q - p >= 2 && q - p <= kGroup) {
                int32_t want[kGroup];
                for (int32_t i = p; i < q; ++i) {
                    Edge* e = a[i].edge;
                    // This works because rows are taken in ascending order and the loop at the end
                    // of each row stores the final places.
                    int32_t role = e->roleRow == row - 1 ? e->role : -1;
                    for (int32_t k = 0; k < n && role < 0; ++k) {
                        if (a[k].edge->contour != e->contour || a[k].edge == e) continue;
                        const bool tied = (k > 0 && a[k - 1].x == a[k].x) || (k + 1 < n && a[k + 1].x == a[k].x);
                        // An untied edge of the same contour has a certain place. If it is a left
                        // edge, k even, and runs the other way, this edge is a right one; if it
                        // runs the same way, it is a left one too.
                        if (!tied) role = (k & 1) ^ (a[k].edge->dir != e->dir ? 1 : 0);
                    }
                    want[i - p] = role;
                }
                // Each place takes the first edge that wants its role, else one that wants none.
                Entry group[kGroup];
                bool used[kGroup] = {};
                for (int32_t i = p; i < q; ++i) {
                    const int32_t parity = i & 1;
                    int32_t pick = -1;
                    // Pass 0 takes an edge that wants this place, pass 1 one without a wish, pass
                    // 2 whatever is left. There are as many edges as places, so pick is set before
                    // it is used as an index.
                    for (int32_t pass = 0; pass < 3 && pick < 0; ++pass)
                        for (int32_t j = 0; j < q - p && pick < 0; ++j)
                            if (!used[j] && (pass == 2 || want[j] == (pass == 0 ? parity : -1))) pick = j;
                    used[pick] = true;
                    group[i - p] = a[p + pick];
                }
                // All entries of the group have the same x, so the row stays sorted.
                memcpy(a + p, group, sizeof(Entry) * size_t(q - p));
            }
            p = q;
        }
        // Records the places of all edges on the row, tied or not, for the lookup on the next row.
        for (int32_t k = 0; k < n; ++k) {
            a[k].edge->role = k & 1;
            a[k].edge->roleRow = row;
        }
    }
}

} // namespace

// Filled area as spans per row. Row r owns spans[spanStart[r]] up to spans[spanStart[r + 1]],
// counted in single values, not pairs. The right ends, maxX included, lie one past the last pixel.
struct Region {
    int32_t firstRow, rowCount;
    int32_t minX, maxX;
    int32_t* spanStart;   // rowCount + 1
    int32_t* spans;       // pairs of left, right
};

// Builds edges from the path, sorts their crossings by row, adjusts them for continuity when
// asked, and pairs them into spans. Rule -3 pairs neighbours, other values use non-zero winding.
// The region lives in scratch memory, and an empty path gives kT1Ok with no rows.
int32_t PathToRegion(const DevicePath* path, int32_t rule, int32_t continuity, const EngineMemoryOps* memory,
                     Region** out) {
    if (!path || !memory || !out || !memory->scratchAllocate) return kT1BadFont;
    *out = nullptr;
    auto* bp = static_cast<Builder*>(memory->scratchAllocate(memory->user, sizeof(Builder)));
    if (!bp) return kT1NoMemory;
    // The scratch block is raw memory, so the member initializers have to be run on it.
    new (bp) Builder{};
    Builder& b = *bp;
    b.mem = memory;
    b.rows = b.builtIn;
    b.capacity = kRowBuffer;
    int32_t px = 0, py = 0, sx = 0, sy = 0;
    bool inContour = false;
    for (const PathNode* n = path->head; n && b.rc == kT1Ok; n = n->next) {
        if (n->kind == kNodeMove) {
            if (inContour) {
                // A contour is closed with a line back to its start. If it already ends there,
                // Line sees equal y values and returns.
                Line(b, px, py, sx, sy);
                CloseContour(b);
            }
            inContour = true;
            ++b.contour;
            b.seq = 0;
            b.dir = 0;
            b.runCount = 0;
            sx = px = n->x;
            sy = py = n->y;
        } else if (n->kind == kNodeLine) {
            Line(b, px, py, n->x, n->y);
            px = n->x;
            py = n->y;
        } else if (n->kind == kNodeCurve) {
            Curve(b, px, py, n->c1x, n->c1y, n->c2x, n->c2y, n->x, n->y, 0);
            px = n->x;
            py = n->y;
        }
    }
    if (inContour) {
        Line(b, px, py, sx, sy);
        CloseContour(b);
    }
    // The loop stops at the first failure, so the edges may be incomplete and can't be used.
    if (b.rc) return b.rc;

    // Rows and the entries of every row.
    int32_t first = 0, end = 0;
    bool any = false;
    int32_t total = 0;
    for (Edge* e = b.head; e; e = e->next) {
        if (e->dead) continue;
        if (!any) {
            first = e->first;
            end = e->first + e->count;
            any = true;
        }
        first = std::min(first, e->first);
        end = std::max(end, e->first + e->count);
        total += e->count;
    }
    auto* region = static_cast<Region*>(memory->scratchAllocate(memory->user, sizeof(Region)));
    if (!region) return kT1NoMemory;
    *region = Region{first, any ? end - first : 0, 0, 0, nullptr, nullptr};
    const int32_t rows = region->rowCount;
    auto* start = static_cast<int32_t*>(memory->scratchAllocate(memory->user, sizeof(int32_t) * size_t(rows + 1)));
    // The extra element keeps the request above zero bytes when there are no edges.
    auto* entries = static_cast<Entry*>(memory->scratchAllocate(memory->user, sizeof(Entry) * size_t(total + 1)));
    auto* fill = static_cast<int32_t*>(memory->scratchAllocate(memory->user, sizeof(int32_t) * size_t(rows + 1)));
    if (!start || !entries || !fill) return kT1NoMemory;
    memset(start, 0, sizeof(int32_t) * size_t(rows + 1));
    // Counts the crossings of row r in start[r + 1]. The sums that follow turn counts into
    // offsets: rows with 2 and 4 crossings give 0, 2, 6.
    for (Edge* e = b.head; e; e = e->next)
        if (!e->dead)
            for (int32_t i = 0; i < e->count; ++i) ++start[e->first - first + i + 1];
    for (int32_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    // A second copy serves as the write position of every row, so start still marks where the rows
    // begin.
    memcpy(fill, start, sizeof(int32_t) * size_t(rows + 1));
    for (Edge* e = b.head; e; e = e->next)
        if (!e->dead)
            for (int32_t i = 0; i < e->count; ++i) entries[fill[e->first - first + i]++] = Entry{e->xs[i], e};
    // Sorted by x on every row; ties keep the order the edges were made in.
    for (int32_t r = 0; r < rows; ++r) {
        Entry* a = entries + start[r];
        const int32_t n = start[r + 1] - start[r];
        for (int32_t i = 1; i < n; ++i) {
            const Entry v = a[i];
            int32_t j = i - 1;
            // Strictly greater, so that equal x values are not swapped.
            while (j >= 0 && a[j].x > v.x) {
                a[j + 1] = a[j];
                --j;
            }
            a[j + 1] = v;
        }
        // Closed contours cross a row centre an even number of times. The pairing below relies on
        // this.
        if (n % 2) return kT1BadFont;
    }

    if (continuity) {
        RepairCoincidentRoles(entries, start, rows, first);
        // Thin spans: a pair whose span is empty gets a pixel, and every span reaches the next row's.
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t row = first + r;
            Entry* a = entries + start[r];
            const int32_t n = start[r + 1] - start[r];
            for (int32_t k = 0; k + 1 < n; k += 2) {
                Edge* le = a[k].edge;
                Edge* re = a[k + 1].edge;
                // Taken from the edges, whose rows above have already been widened by this loop
                // while the rows below still hold their sampled values.
                int32_t L = le->xs[row - le->first], R = re->xs[row - re->first];
                bool h1, h2, h3, h4;
                int32_t pl = XAt(le, row - 1, &h1), pr = XAt(re, row - 1, &h2);
                int32_t l = XAt(le, row + 1, &h3), m = XAt(re, row + 1, &h4);
                if (R <= L) {
                    // If either edge is absent from a neighbouring row, this row's own positions
                    // stand in for that row.
                    if (!h1 || !h2) pl = L, pr = R;
                    int32_t nl = l, nm = m;
                    if (!h3 || !h4) nl = L, nm = R;
                    // The pixel goes to the side the neighbours lean to. With L = R = 5 and
                    // neighbours 5, 6, 5, 6 the sum 22 is at least 20 and pixel 5 is lit; with 4,
                    // 5, 4, 5 it is 18 and pixel 4 is lit.
                    const int64_t sum = int64_t(pl) + pr + nl + nm;
                    if (sum >= int64_t(4) * L) R = R + 1;
                    else L = L - 1;
                }
                // Stretches this span until it touches the next one at least at a corner. A span 2
                // to 4 above one from 6 to 8 becomes 2 to 6.
                if (h3 && h4 && l <= m) {
                    if (l >= R) R = l;
                    if (m <= L) L = m;
                }
                // The edge's value is what XAt reads for the next row, the entry's value is what
                // the spans are built from.
                le->xs[row - le->first] = L;
                re->xs[row - re->first] = R;
                a[k].x = L;
                a[k + 1].x = R;
            }
        }
        // Joins: two ends of a contour that meet between two row centres still show.
        auto adjacent = [&](const Edge* first, const Edge* second) {
            // second follows first along their contour
            if (first->contour != second->contour) return false;
            if (second->seq == first->seq + 1) return true;
            // the merged edge stands for the contour's first run and its last
            int32_t count = 0, lastSeq = -1, firstSeq = 1 << 30;
            for (Edge* e = b.head; e; e = e->next)
                if (!e->dead && e->contour == first->contour) {
                    ++count;
                    lastSeq = std::max(lastSeq, e->seq);
                    firstSeq = std::min(firstSeq, e->seq);
                }
            // With two live edges in the contour each follows the other; otherwise the wrap from
            // the highest seq to the lowest counts.
            return count == 2 || (first->seq == lastSeq && second->seq == firstSeq);
        };
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t row = first + r;
            Entry* a = entries + start[r];
            const int32_t n = start[r + 1] - start[r];
            // An odd k is the right edge of one pair and j the left edge of a later pair, so the
            // stretch from a[k].x to a[j].x is the gap between them.
            for (int32_t k = 1; k < n; k += 2) {
                Edge* A = a[k].edge;
                for (int32_t j = k + 1; j < n; j += 2) {
                    Edge* B = a[j].edge;
                    for (int32_t pass = 0; pass < 2; ++pass) {
                        const bool top = pass == 0;
                        const int32_t endA = top ? A->first : A->first + A->count - 1;
                        const int32_t endB = top ? B->first : B->first + B->count - 1;
                        // Both edges must end on this very row, at the top in pass 0 and at the
                        // bottom in pass 1, for their meeting point to lie just beyond it.
                        if (endA != row || endB != row) continue;
                        // Meeting at their tops: the one going up is followed by the one going down.
                        const Edge* up = A->dir < 0 ? A : B;
                        const Edge* down = A->dir < 0 ? B : A;
                        if (up->dir == down->dir) continue;
                        const bool meet = top ? adjacent(up, down) : adjacent(down, up);
                        if (!meet) continue;
                        const int32_t xA = a[k].x, xB = a[j].x;
                        if (xA >= xB) continue;
                        // The row past the meeting point. Ink there decides how much of the gap
                        // may be filled.
                        const int32_t N = top ? r - 1 : r + 1;
                        int32_t newA = xA, newB = xB;
                        // With nothing beyond, the gap is closed completely by moving the right
                        // edge up to xB.
                        if (N < 0 || N >= rows || start[N] == start[N + 1]) {
                            newA = xB;
                        } else {
                            const Entry* c = entries + start[N];
                            const int32_t cn = start[N + 1] - start[N];
                            bool ended = false;
                            for (int32_t i = 0; i < cn && !ended; ++i) {
                                // What remains open is the part next to the neighbour row's ink.
                                // For a gap 3 to 9 and a neighbour span 5 to 7, newA becomes 5 and
                                // newB 7, so 3 to 5 and 7 to 9 are filled.
                                if (c[i].x <= newA) continue;
                                if (i % 2 == 0) {
                                    newA = std::min(c[i].x, xB);
                                    continue;
                                }
                                int32_t v = c[i].x;
                                // Spans of the neighbour row that touch or overlap count as one
                                // piece of ink.
                                for (int32_t q = i + 1; q + 1 < cn && c[q].x <= v; q += 2) v = c[q + 1].x;
                                if (v < xB) newB = v;
                                ended = true;
                            }
                            if (!ended) newA = xB;
                        }
                        // Written back at once, because a later j compares against the moved
                        // a[k].x.
                        a[k].x = newA;
                        a[j].x = newB;
                        A->xs[row - A->first] = newA;
                        B->xs[row - B->first] = newB;
                    }
                }
            }
        }
    }

    // Inside and outside, and the spans of every row.
    auto* spanStart = static_cast<int32_t*>(memory->scratchAllocate(memory->user, sizeof(int32_t) * size_t(rows + 1)));
    auto* spans = static_cast<int32_t*>(memory->scratchAllocate(memory->user, sizeof(int32_t) * size_t(total + 2)));
    if (!spanStart || !spans) return kT1NoMemory;
    int32_t count = 0;
    bool box = false;
    for (int32_t r = 0; r < rows; ++r) {
        spanStart[r] = count;
        const Entry* a = entries + start[r];
        const int32_t n = start[r + 1] - start[r];
        // For crossings at 2, 4, 6, 8 with directions +1, +1, -1, -1 this branch gives 2 to 4 and
        // 6 to 8, while the winding branch gives the single span 2 to 8.
        if (rule == -3) {
            for (int32_t k = 0; k + 1 < n; k += 2) {
                spans[count++] = a[k].x;
                spans[count++] = a[k + 1].x;
            }
        } else {
            int32_t wind = 0, left = 0;
            for (int32_t k = 0; k < n; ++k) {
                const int32_t before = wind;
                wind += a[k].edge->dir;
                if (before == 0 && wind != 0) left = a[k].x;
                else if (before != 0 && wind == 0) {
                    spans[count++] = left;
                    spans[count++] = a[k].x;
                }
            }
            // The directions on a row of closed contours add up to zero; a remainder would leave a
            // span without its right end.
            if (wind != 0) return kT1BadFont;
        }
        for (int32_t k = spanStart[r]; k < count; k += 2) {
            // Continuity may have crossed a pair over: the span is what lies between.
            if (spans[k] > spans[k + 1]) std::swap(spans[k], spans[k + 1]);
            // Empty spans stay in the list but must not widen the box.
            if (spans[k] == spans[k + 1]) continue;
            if (!box) {
                region->minX = spans[k];
                region->maxX = spans[k + 1];
                box = true;
            }
            region->minX = std::min(region->minX, spans[k]);
            region->maxX = std::max(region->maxX, spans[k + 1]);
        }
    }
    spanStart[rows] = count;
    region->spanStart = spanStart;
    region->spans = spans;
    if (!box) region->minX = region->maxX = 0;
    // Rows without ink at either end are not part of the image.
    while (region->rowCount > 0) {
        const int32_t r = region->rowCount - 1;
        bool ink = false;
        for (int32_t k = spanStart[r]; k < spanStart[r + 1]; k += 2) ink |= spans[k] < spans[k + 1];
        if (ink) break;
        --region->rowCount;
    }
    while (region->rowCount > 0) {
        bool ink = false;
        for (int32_t k = spanStart[0]; k < spanStart[1]; k += 2) ink |= spans[k] < spans[k + 1];
        if (ink) break;
        // Dropping a leading row moves the pointer along. The offsets stay valid because they
        // count from the start of spans, which doesn't move.
        ++region->spanStart;
        ++region->firstRow;
        --region->rowCount;
        // The loop tests spanStart[0], so the local pointer has to follow.
        spanStart = region->spanStart;
    }
    *out = region;
    return kT1Ok;
}

// Right and bottom are exclusive: right - left is the width, and a region without rows has top
// equal to bottom.
void RegionBox(const Region* region, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = region->minX;
    *right = region->maxX;
    *top = region->firstRow;
    *bottom = region->firstRow + region->rowCount;
}

// Sets the pixels of all spans in rows the caller has zeroed, with row 0 at firstRow and column 0
// at minX. The stride must match the one the caller allocated with.
void FillRegion(uint8_t* bits, int32_t rowBits, const Region* region) {
    const int32_t stride = (rowBits + 7) / 8;
    for (int32_t r = 0; r < region->rowCount; ++r) {
        uint8_t* row = bits + size_t(r) * size_t(stride);
        for (int32_t k = region->spanStart[r]; k < region->spanStart[r + 1]; k += 2) {
            const int32_t from = std::max(region->spans[k] - region->minX, 0);
            const int32_t to = std::min(region->spans[k + 1] - region->minX, rowBits);
            // The lowest bit of a byte is its leftmost pixel: x = 10 sets bit 2 of byte 1.
            for (int32_t x = from; x < to; ++x) row[x >> 3] |= uint8_t(1u << (x & 7));
        }
    }
}

} // namespace vx::fnt
