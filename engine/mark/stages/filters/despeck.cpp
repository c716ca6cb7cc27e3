// Despeckle: a window of size + 1 lines below the last decided line; each run of the
// oldest line is kept, dropped, or decides its whole 8-connected group by a search that
// stops at the first long run or when the group outgrows the area.
#include <algorithm>
#include <climits>

#include "despeck.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Run states; the map bytes of the original (0 removed, 1..253 short, 254 visited, 255 kept).
enum : uint8_t { kRemoved = 0, kShort = 1, kVisited = 254, kKept = 255 };

struct WinLine {
    int32_t* runs; // start, end (exclusive) pairs, 1-based
    uint8_t* state;
    int32_t* up;   // per run: the first run of the line above that may touch it
    int32_t* down; // the same into the line below, set when that line is stored
    int32_t count;
};

struct Visit {
    int32_t line, run;
};

struct SpeckState {
    int32_t width, area, size, marker;
    int32_t buffered;   // lines held below window line 0
    int32_t maxRuns;    // room of each line
    WinLine* win;       // size + 2 lines; win[0] is the line above the oldest undecided
    Visit* stack;       // at most area + 1 runs are ever marked
    Visit* marked;
    int32_t* scratch;   // width + 8 entries
};

void FreeState(SpeckState* c) {
    if (!c) return;
    if (c->win)
        for (int32_t i = 0; i < c->size + 2; ++i) {
            RMM_Free(c->win[i].runs);
            RMM_Free(c->win[i].state);
            RMM_Free(c->win[i].up);
            RMM_Free(c->win[i].down);
        }
    RMM_Free(c->win);
    RMM_Free(c->stack);
    RMM_Free(c->marked);
    RMM_Free(c->scratch);
    RMM_Free(c);
}

// Reads one line into `w`: entries clamped into 1..W + 1 and made ascending, so a bad table
// yields some valid line rather than reads or writes out of place. With the marker flag the
// white runs are the ones judged.
// For each run of `from`, the first run of `to` whose end reaches its start minus one (the
// first that can touch it 8-connected); runs of both lines ascend, so one walk does it.
void Link(const WinLine& from, const WinLine& to, int32_t* first) {
    int32_t k = 0;
    for (int32_t r = 0; r < from.count; ++r) {
        const int32_t a = from.runs[2 * r];
        while (k < to.count && to.runs[2 * k + 1] < a) ++k;
        first[r] = k;
    }
}

void Store(SpeckState* c, WinLine& w, const WinLine& above, const int32_t* e, int32_t n) {
    const int32_t end = c->width + 1;
    int32_t m = 0;
    int32_t* t = c->scratch;
    int32_t prev = 1;
    if (c->marker) t[m++] = 1;
    for (int32_t i = 0; i < n && m < c->width + 4; ++i) {
        int32_t v = std::clamp(e[i], prev, end);
        t[m++] = v;
        prev = v;
        if (v >= end) break;
    }
    if (m % 2) t[m++] = end;
    w.count = 0;
    for (int32_t i = 0; i + 1 < m; i += 2) {
        int32_t a = t[i], b = t[i + 1];
        if (b <= a) continue;
        if (w.count && w.runs[2 * w.count - 1] >= a) { // touching runs are one run
            w.runs[2 * w.count - 1] = b;
            continue;
        }
        w.runs[2 * w.count] = a;
        w.runs[2 * w.count + 1] = b;
        ++w.count;
        if (w.count >= c->maxRuns) break;
    }
    for (int32_t r = 0; r < w.count; ++r) {
        const int32_t len = w.runs[2 * r + 1] - w.runs[2 * r];
        w.state[r] = len <= c->size ? kShort : kKept;
    }
    Link(w, above, w.up);
    Link(above, w, above.down);
}

// Decides the group of run `r0` of window line 1.
void Search(SpeckState* c, int32_t r0) {
    int32_t top = 1, bottom = 1, left = INT_MAX, right = INT_MIN;
    int64_t pixels = 0;
    int32_t sp = 0, marks = 0;
    bool speck = true;
    c->win[1].state[r0] = kVisited;
    c->stack[sp++] = {1, r0};
    c->marked[marks++] = {1, r0};
    while (sp > 0 && speck) {
        const Visit v = c->stack[--sp];
        const WinLine& w = c->win[v.line];
        const int32_t a = w.runs[2 * v.run], b = w.runs[2 * v.run + 1];
        pixels += b - a;
        if (pixels > c->area) {
            speck = false;
            break;
        }
        left = std::min(left, a);
        right = std::max(right, b);
        top = std::min(top, v.line);
        bottom = std::max(bottom, v.line);
        for (int32_t dl = -1; dl <= 1 && speck; dl += 2) {
            const int32_t li = v.line + dl;
            if (li < 0 || li > c->buffered) continue;
            WinLine& n = c->win[li];
            // Runs touching a - 1 .. b (pixels b - 1 widened by one).
            const int32_t lo = dl < 0 ? w.up[v.run] : w.down[v.run];
            for (int32_t r = lo; r < n.count && n.runs[2 * r] <= b; ++r) {
                const uint8_t s = n.state[r];
                if (s == kKept) {
                    speck = false;
                    break;
                }
                if (s != kShort) continue;
                if (marks > c->area) { // more runs than pixels allowed: no speck
                    speck = false;
                    break;
                }
                n.state[r] = kVisited;
                c->stack[sp++] = {li, r};
                c->marked[marks++] = {li, r};
            }
        }
    }
    if (speck && (int64_t(right) - left > c->size || bottom - top + 1 > c->size)) speck = false;
    for (int32_t i = 0; i < marks; ++i) c->win[c->marked[i].line].state[c->marked[i].run] = speck ? kRemoved : kKept;
}

// Decides window line 1 and sends what is left of it.
int32_t Decide(PipeLine* p, Trans* self, SpeckState* c) {
    WinLine& w = c->win[1];
    for (int32_t r = 0; r < w.count; ++r)
        if (w.state[r] == kShort) Search(c, r);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    auto* o = reinterpret_cast<int32_t*>(out->data);
    const int32_t end = c->width + 1;
    int32_t m = 0;
    if (!c->marker) {
        for (int32_t r = 0; r < w.count; ++r)
            if (w.state[r] != kRemoved) {
                o[m++] = w.runs[2 * r];
                o[m++] = w.runs[2 * r + 1];
            }
    } else {
        // The kept white runs back into black runs between them.
        int32_t x = 1;
        for (int32_t r = 0; r < w.count; ++r)
            if (w.state[r] != kRemoved) {
                if (w.runs[2 * r] > x) {
                    o[m++] = x;
                    o[m++] = w.runs[2 * r];
                }
                x = w.runs[2 * r + 1];
            }
        if (x < end) {
            o[m++] = x;
            o[m++] = end;
        }
    }
    for (int32_t k = 0; k < 4; ++k) o[m++] = end;
    out->length = uint32_t(m) * 4;
    return Send(p, self);
}

// Turns the window up by one: line 1 becomes the line above, line 0's buffers go last.
void Turn(SpeckState* c) {
    WinLine old = c->win[0];
    for (int32_t i = 0; i < c->size + 1; ++i) c->win[i] = c->win[i + 1];
    c->win[c->size + 1] = old;
    c->win[c->size + 1].count = 0;
}

int32_t SpeckProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<SpeckState*>(context);
    Trans* self = ICL_GetCurTrans(p);
    switch (message) {
    case ICL_MSG_DATA: {
        Msg* in = FirstIn(p);
        const int32_t n = int32_t(Length(in) / 4);
        const auto* e = n ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
        if (c->buffered < c->size + 1) {
            ++c->buffered;
            Store(c, c->win[c->buffered], c->win[c->buffered - 1], e, n);
            return 0;
        }
        if (int32_t r = Decide(p, self, c)) return r;
        Turn(c);
        Store(c, c->win[c->size + 1], c->win[c->size], e, n);
        return 0;
    }
    case ICL_MSG_END:
        while (c->buffered > 0) {
            if (int32_t r = Decide(p, self, c)) return r;
            Turn(c);
            --c->buffered;
        }
        return ICL_SendMsg(p, ICL_MSG_END);
    case ICL_MSG_CLOSE:
        FreeState(c);
        return ICL_SendMsg(p, ICL_MSG_CLOSE);
    default: return ICL_SendMsg(p, message);
    }
}

} // namespace

int32_t despeck_Open(PipeLine* p, int32_t area, int32_t size, int32_t width, int32_t marker) {
    if (!p || CurrentForm(p) != TRL_TBL) return -1;
    if (area < 1) area = 0;
    size = size < 1 ? 0 : std::min({size, 253, area});
    if (area == 0 || size == 0 || int64_t(area) > int64_t(size) * size) return 0;
    if (width < 1 || width > INT32_MAX / 8 - 16) return -1;
    auto* c = NewContext<SpeckState>("despeck");
    if (!c) return -1;
    c->width = width;
    c->area = area;
    c->size = size;
    c->marker = marker ? 1 : 0;
    c->maxRuns = width / 2 + 2;
    const int32_t lines = size + 2;
    c->win = static_cast<WinLine*>(RMM_CallocName(size_t(lines), sizeof(WinLine), "despeck", 0));
    c->stack = static_cast<Visit*>(RMM_AllocName(size_t(area) + 2, sizeof(Visit), "despeck", 0));
    c->marked = static_cast<Visit*>(RMM_AllocName(size_t(area) + 2, sizeof(Visit), "despeck", 0));
    c->scratch = static_cast<int32_t*>(RMM_AllocName(size_t(width) + 8, sizeof(int32_t), "despeck", 0));
    bool ok = c->win && c->stack && c->marked && c->scratch;
    for (int32_t i = 0; ok && i < lines; ++i) {
        c->win[i].runs = static_cast<int32_t*>(RMM_AllocName(size_t(c->maxRuns) * 2, sizeof(int32_t), "despeck", 0));
        c->win[i].state = static_cast<uint8_t*>(RMM_AllocName(size_t(c->maxRuns), 1, "despeck", 0));
        c->win[i].up = static_cast<int32_t*>(RMM_AllocName(size_t(c->maxRuns), sizeof(int32_t), "despeck", 0));
        c->win[i].down = static_cast<int32_t*>(RMM_AllocName(size_t(c->maxRuns), sizeof(int32_t), "despeck", 0));
        ok = c->win[i].runs && c->win[i].state && c->win[i].up && c->win[i].down;
    }
    if (!ok) {
        FreeState(c);
        return -1;
    }
    // Own buffers: every kept run of a line plus the four ends.
    const int32_t bytes = (width + 8) * 4;
    if (ICL_AddTransToPipe(p, SpeckProc, c, bytes, ICL_KIND_FILTER, TRL_TBL) != 0) {
        FreeState(c);
        return -1;
    }
    return 0;
}
