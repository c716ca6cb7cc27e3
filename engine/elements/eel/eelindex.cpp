// The rectangle index of a layer's tree: every element's rectangle in extended work units,
// as the walk of a find meets them, in a uniform grid, so a find by a small display box
// looks at the elements near it only. An index answers only while nothing has changed the
// tree since it was built: every library call that changes elements marks the tree, and
// the next find rebuilds it.
#include "eelint.h"

#include "vx/isl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Trees whose walk gives fewer rectangles than this have no grid: each find tests them all.
constexpr size_t kMinEntries = 32;
// An element over more cells than this is tested at every find instead of being placed.
constexpr int64_t kMaxCellsPerEntry = 16;
// Climbing from a member to its tree's root stops after this many links; the change then
// marks every tree.
constexpr int kMaxHops = 64;

struct Entry {
    EEL_OBJECT* element;
    EEL_MER mer;   // as the walk's refresh left it
};

struct Index {
    uint64_t allEdits = 0;
    uint32_t rootEdits = 0;
    uint32_t filter = 0;
    MPL_Map map{};
    std::vector<Entry> entries;   // walk order
    // The grid over the entries' rectangles: cell (cx, cy) holds the entries
    // items[start[c] .. start[c + 1]) of c = cy * cols + cx; big ones sit apart.
    int64_t x0 = 0, y0 = 0, cellW = 1, cellH = 1;
    int32_t cols = 0, rows = 0;
    std::vector<uint32_t> start, items, big;
    std::vector<uint32_t> scratch;
};

struct EelIndexState {
    // Changes that could not be pinned to one tree.
    uint64_t allEdits = 1;
    std::unordered_map<const EEL_OBJECT*, Index> indexes;
} g_eelindex;

using eel::RootSlot;

int64_t Lo(int32_t a, int32_t b) { return std::min(a, b); }
int64_t Hi(int32_t a, int32_t b) { return std::max(a, b); }

struct Builder {
    Index* index;
    const MPL_Map* map;
};

int32_t Record(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* b = reinterpret_cast<Builder*>(user);
    if (!e) return 0;
    EEL_MER m;
    // The refresh the find's rectangle test makes, so the rectangle is the one it sees.
    if (eel::FrameMer(e, &m, b->map) != 0) return 0;
    // An empty rectangle has no display frame: no box ever meets it.
    if (eel::IsEmptyMer(m)) return 0;
    b->index->entries.push_back({e, m});
    return 0;
}

void Place(Index* x) {
    const size_t n = x->entries.size();
    x->start.clear(), x->items.clear(), x->big.clear();
    x->cols = x->rows = 0;
    if (n < kMinEntries) return;   // searched whole
    int64_t lx = INT64_MAX, hx = INT64_MIN, ly = INT64_MAX, hy = INT64_MIN;
    for (const Entry& e : x->entries) {
        lx = std::min(lx, Lo(e.mer.x1, e.mer.x2)), hx = std::max(hx, Hi(e.mer.x1, e.mer.x2));
        ly = std::min(ly, Lo(e.mer.y1, e.mer.y2)), hy = std::max(hy, Hi(e.mer.y1, e.mer.y2));
    }
    const int32_t side = int32_t(std::clamp(std::sqrt(double(n)), 1.0, 1024.0));
    x->x0 = lx, x->y0 = ly;
    x->cellW = std::max<int64_t>(1, (hx - lx) / side + 1);
    x->cellH = std::max<int64_t>(1, (hy - ly) / side + 1);
    x->cols = int32_t((hx - lx) / x->cellW + 1), x->rows = int32_t((hy - ly) / x->cellH + 1);
    const size_t cells = size_t(x->cols) * size_t(x->rows);
    x->start.assign(cells + 1, 0);
    x->big.clear();
    auto span = [&](const Entry& e, int64_t* cx0, int64_t* cx1, int64_t* cy0, int64_t* cy1) {
        *cx0 = (Lo(e.mer.x1, e.mer.x2) - x->x0) / x->cellW, *cx1 = (Hi(e.mer.x1, e.mer.x2) - x->x0) / x->cellW;
        *cy0 = (Lo(e.mer.y1, e.mer.y2) - x->y0) / x->cellH, *cy1 = (Hi(e.mer.y1, e.mer.y2) - x->y0) / x->cellH;
        return (*cx1 - *cx0 + 1) * (*cy1 - *cy0 + 1) <= kMaxCellsPerEntry;
    };
    for (uint32_t i = 0; i < n; i++) {
        int64_t a, b, c, d;
        if (!span(x->entries[i], &a, &b, &c, &d)) continue;
        for (int64_t cy = c; cy <= d; cy++)
            for (int64_t cx = a; cx <= b; cx++) x->start[size_t(cy * x->cols + cx) + 1]++;
    }
    for (size_t c = 0; c < cells; c++) x->start[c + 1] += x->start[c];
    x->items.assign(x->start[cells], 0);
    std::vector<uint32_t> fill(x->start.begin(), x->start.end() - 1);
    for (uint32_t i = 0; i < n; i++) {
        int64_t a, b, c, d;
        if (!span(x->entries[i], &a, &b, &c, &d)) {
            x->big.push_back(i);
            continue;
        }
        for (int64_t cy = c; cy <= d; cy++)
            for (int64_t cx = a; cx <= b; cx++) x->items[fill[size_t(cy * x->cols + cx)]++] = i;
    }
}

bool Current(const Index& x, const EEL_OBJECT* root, uint32_t filter, const MPL_Map* map) {
    return x.allEdits == g_eelindex.allEdits && x.rootEdits == eel::g_rootEdits[RootSlot(root)] &&
           x.filter == filter && memcmp(&x.map, map, sizeof *map) == 0;
}

// The find's own rectangle rule on a rectangle kept from the walk.
bool Meets(const EEL_MER& m, const MPL_Rect& display, const EEL_MER& work, const MPL_Map* map) {
    if (std::max(m.x1, m.x2) < work.x1 || std::min(m.x1, m.x2) > work.x2 || std::max(m.y1, m.y2) < work.y1 ||
        std::min(m.y1, m.y2) > work.y2)
        return false;
    MPL_Rect frame;
    return eel::MerToFrame(m, &frame, map) == 0 && MPL_RectsIntersect(&frame, &display) != 0;
}

} // namespace

namespace eel {

uint32_t g_rootEdits[kRootSlots] = {};

void TouchAll() { g_eelindex.allEdits++; }

void Touch(const EEL_OBJECT* e) {
    if (!e) return;
    int hops = 0;
    for (;;) {
        while (e->prev && hops < kMaxHops) e = e->prev, hops++;
        if (e->prev) break;
        if (!e->parent) return TouchRoot(e);
        e = e->parent;
        if (++hops >= kMaxHops) break;
    }
    TouchAll();
}

void TouchObject(OBJ_Object* object, const EEL_OBJECT* element) {
    EEL_EDTDESC* d = object ? LayerData(LayerOf(object)) : nullptr;
    if (d && d->root) TouchRoot(d->root);
    else if (element) Touch(element);
    else TouchAll();
}

void ForgetIndex(const EEL_OBJECT* root) {
    TouchRoot(root);
    g_eelindex.indexes.erase(root);
}

int32_t IndexedEntries(const EEL_OBJECT* root) {
    auto it = g_eelindex.indexes.find(root);
    return it == g_eelindex.indexes.end() ? -1 : int32_t(it->second.entries.size());
}

bool IndexedBoxFind(OBJ_Object* view, uint32_t filter, const MPL_Map* map,
                    const MPL_Rect& display, const EEL_MER& work, std::vector<EEL_OBJECT*>* out) {
    // The tree the walk from the view takes.
    if (!view || !map) return false;
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, DOC_PROP_VIEWDESC_OBJECT));
    EEL_EDTDESC* d = layer ? LayerData(layer) : nullptr;
    EEL_OBJECT* root = d ? d->root : nullptr;
    if (!root) return false;
    Index& x = g_eelindex.indexes[root];
    if (!Current(x, root, filter, map)) {
        x.entries.clear();
        x.allEdits = g_eelindex.allEdits, x.rootEdits = eel::g_rootEdits[RootSlot(root)];
        x.filter = filter, x.map = *map;
        Builder b{&x, map};
        EEL_EnumerateFromReference(view, nullptr, filter, Record, VXLPARAM(&b));
        // The walk refreshes rectangles only; anything else it changed leaves no index.
        if (!Current(x, root, filter, map)) {
            g_eelindex.indexes.erase(root);
            return false;
        }
        Place(&x);
    }
    // Every rectangle in the walk's order: for few entries, a box over much of the grid, or
    // crowded cells (a far outlier widens them all), quicker than gathering and sorting.
    auto all = [&] {
        for (const Entry& e : x.entries)
            if (Meets(e.mer, display, work, map)) out->push_back(e.element);
        return true;
    };
    const size_t n = x.entries.size();
    if (n < kMinEntries) return all();
    const int64_t cx0 = std::max<int64_t>(0, (int64_t(work.x1) - x.x0) / x.cellW);
    const int64_t cx1 = std::min<int64_t>(x.cols - 1, (int64_t(work.x2) - x.x0) / x.cellW);
    const int64_t cy0 = std::max<int64_t>(0, (int64_t(work.y1) - x.y0) / x.cellH);
    const int64_t cy1 = std::min<int64_t>(x.rows - 1, (int64_t(work.y2) - x.y0) / x.cellH);
    std::vector<uint32_t>& c = x.scratch;
    c.assign(x.big.begin(), x.big.end());
    if (int64_t(work.x2) >= x.x0 && int64_t(work.y2) >= x.y0 && cx0 <= cx1 && cy0 <= cy1) {
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) * 4 > int64_t(n)) return all();
        for (int64_t cy = cy0; cy <= cy1; cy++)
            for (int64_t cx = cx0; cx <= cx1; cx++) {
                const size_t cell = size_t(cy * x.cols + cx);
                c.insert(c.end(), x.items.begin() + x.start[cell], x.items.begin() + x.start[cell + 1]);
            }
    }
    if (c.size() * 4 > n) return all();
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    for (uint32_t i : c)
        if (Meets(x.entries[i].mer, display, work, map)) out->push_back(x.entries[i].element);
    return true;
}

} // namespace eel
