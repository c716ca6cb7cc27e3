// Clipping: the clip as a device-space path with a short list of records, intersected here
// (boxes for rectangles, os regions for general paths) and announced to the device (code 4)
// as far as its clip mode allows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx.h"
#include "os/gdi.h"

namespace {
// Keeps the current clip of a graphics state and narrows it with each path clipped against it.
// PS_InitClip sets it back to the page box and raises clipReset, which lets the next path given to
// PS_ClipToPath replace that box. After that, a single earlier record is intersected by
// arithmetic, by comparing bounding boxes, or through regions that are traced back into clipPath.
// The records and clipPath describe the same clip and must change together, because
// PS_SendClipToDevice sends both. An empty clipPath is taken as no clip yet, so a clip that lets
// nothing through is stored as points without area.
const PsDevice* dev() { return g_ps ? &g_ps->device : g_psDevice; }

// Also runs on a half-built clip from PS_NewClipRecord, so a null clipPath has to be accepted
// here.
void destroyClip(PsManaged* m) {
    auto* c = reinterpret_cast<PsClip*>(m);
    PsPath* p = c->clipPath;
    c->clipPath = nullptr;
    if (p) PS_ReleaseStream(p);
    PS_FreeObject(m);
}

// Replaces the path with a moveto and four lines, the last one returning to the start. Callers
// that fill a record for it set pointCount to 5 to match.
void rectanglePath(PsPath* p, float x0, float y0, float x1, float y1) {
    PS_ClearPath(p);
    const float xs[5] = {x0, x1, x1, x0, x0}, ys[5] = {y0, y0, y1, y1, y0};
    for (int i = 0; i < 5; ++i) PS_PathAddPoint(p, i ? 1 : 0, xs[i], ys[i], 0, 1);
}

// Points go in one at a time, so a full path or a failed insert leaves those already added in
// place.
void appendPoints(PsPath* to, const PsPath* from) {
    for (int32_t i = 0; i < from->pointCount; ++i) {
        const PsPathPoint* q = PS_PathPointAt(from, i);
        // Appended as stored: a moveto after a moveto must not replace it here.
        if (to->pointCount >= PS_PATH_MAX) {
            PS_SetError(PSE_LIMITCHECK);
            return;
        }
        const int32_t at = to->pointCount;
        if (PS_PathInsertPoint(to, at) != 0) return;
        *PS_PathPointAt(to, at) = *q;
        // The point is copied field for field, so the path's own curve flag has to be raised
        // separately.
        if (q->kind == 2) to->hasCurves = 1;
    }
}

void copyInto(PsPath* to, const PsPath* from) {
    PS_ClearPath(to);
    appendPoints(to, from);
}

// The order is xmin, ymin, xmax, ymax, as in the records, and a path without points gives four
// zeros. The first point seeds all four limits: (5, 5) and (9, 7) give 5, 5, 9, 7 and not a box
// stretched to the origin.
void pointsBox(const PsPath* p, float box[4]) {
    box[0] = box[1] = box[2] = box[3] = 0;
    for (int32_t i = 0; i < p->pointCount; ++i) {
        const PsPathPoint* q = PS_PathPointAt(p, i);
        if (i == 0 || q->x < box[0]) box[0] = q->x;
        if (i == 0 || q->y < box[1]) box[1] = q->y;
        if (i == 0 || q->x > box[2]) box[2] = q->x;
        if (i == 0 || q->y > box[3]) box[3] = q->y;
    }
}

// Returns 0 without a call when the state has the null device or no deviceCall is set. A nonzero
// answer from the device becomes an error and a return of 1.
int tell(const PsClipMessage* m) {
    const PsGState* g = PS_GS();
    if (g && g->nullDevice) return 0;
    if (g_ps->deviceCall && g_ps->deviceCall(4, const_cast<PsClipMessage*>(m)) != 0) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    return 0;
}

// The region range of os/: coordinates beyond it are refused, never wrapped.
constexpr double kRegionMax = 32767;
// The rows an outline's edges may cross in all before a region is made of it: the scan's cost
// is one step per edge and row, so a long spiral or star spanning the whole region range
// would take tens of seconds. Past it the clip takes the road of an unrepresentable path.
constexpr int64_t kRegionRowCrossings = 1 << 21;
}  // namespace

// The new clip gets its path through PS_CopyPath, so it doesn't share the source's pointer. If
// either allocation fails the result is null and the half-built clip is released.
PsClip* PS_NewClipRecord(const PsClip* source) {
    auto* c = reinterpret_cast<PsClip*>(PS_NewObject(sizeof(PsClip), destroyClip));
    if (!c) return nullptr;
    if (source) {
        c->recordCount = source->recordCount;
        std::memcpy(c->records, source->records, sizeof c->records);
        c->clipPath = source->clipPath ? PS_CopyPath(source->clipPath) : PS_NewPath();
    } else {
        c->clipPath = PS_NewPath();
    }
    if (!c->clipPath) {
        destroyClip(&c->header);
        return nullptr;
    }
    return c;
}

PsClip* PS_CurrentClip(PsGState* g) {
    return g && g->clipList ? static_cast<PsClip*>(PS_ListLast(g->clipList)) : nullptr;
}

int PS_SendClipToDevice(PsGState* g) {
    PsClip* c = PS_CurrentClip(g);
    if (!c) return 0;
    const int32_t mode = dev()->clipMode;
    if (mode == 0) return 0;
    // A mode 1 device can be told of one rectangle or of no records at all. Anything else returns
    // success without a message, which is why PS_ClipToPath handles that case before calling here.
    if (mode == 1 && (c->recordCount > 1 || (c->recordCount == 1 && c->records[0].kind != 0))) return 0;
    PsClipMessage m{c->recordCount, c->records, 0, nullptr, nullptr};
    uint8_t* kinds = nullptr;
    double* pts = nullptr;
    if (c->clipPath->pointCount > 0) {
        const int32_t n = PS_PathToArrays(c->clipPath, 0, 0, &kinds, &pts);
        if (n < 0) return 1;
        m.pointCount = n;
        m.points = pts;
        m.kinds = kinds;
    }
    // The message borrows the clip's records and the two point arrays. The arrays are freed right
    // after this call, so the device can use these pointers only while it runs.
    const int r = tell(&m);
    PS_FreePathArrays(kinds, pts);
    return r;
}

int PS_InitClip(PsGState* g) {
    // PS_ClipToPath reads this flag and drops the record and points made below, so the first path
    // clipped after a reset isn't intersected with the page box.
    g->clipReset = 1;
    PsClip* c = PS_CurrentClip(g);
    if (!c) return 0;
    const float* pb = dev()->pageBox;
    // The page box holds an origin and a size: {0, 0, 600, 800} gives the corners (0, 0) and (600,
    // 800). Left and right edges both at zero count as no page box, and the clip is left without
    // records or points.
    if (pb[0] != 0 || pb[0] + pb[2] != 0) {
        const float x0 = pb[0], y0 = pb[1], x1 = pb[0] + pb[2], y1 = pb[1] + pb[3];
        c->records[0] = PsClipRecord{0, 0, x0, y0, x1, y1, 0, 5};
        rectanglePath(c->clipPath, x0, y0, x1, y1);
        c->recordCount = 1;
    } else {
        PS_ClearPath(c->clipPath);
        c->recordCount = 0;
    }
    if (dev()->clipMode != 0) return PS_SendClipToDevice(g);
    return 0;
}

// Needs four points, or five with the last within 0.0001 of the first. Each side, including the
// one from the fourth point back to the first, must keep x or y constant to within 0.001, so a
// rotated rectangle is refused. The box is written only when the answer is 1.
int PS_PathIsRectangle(PsPath* p, float box[4]) {
    if (p->pointCount != 4 && p->pointCount != 5) return 0;
    const PsPathPoint* q[5];
    for (int32_t i = 0; i < p->pointCount; ++i) q[i] = PS_PathPointAt(p, i);
    if (p->pointCount == 5 && (std::fabs(q[4]->x - q[0]->x) > 0.0001f || std::fabs(q[4]->y - q[0]->y) > 0.0001f))
        return 0;
    for (int i = 0; i < 4; ++i) {
        const PsPathPoint* a = q[i];
        const PsPathPoint* b = q[(i + 1) % 4];
        if (std::fabs(a->x - b->x) > 0.001f && std::fabs(a->y - b->y) > 0.001f) return 0;
    }
    box[0] = std::min({q[0]->x, q[1]->x, q[2]->x, q[3]->x});
    box[1] = std::min({q[0]->y, q[1]->y, q[2]->y, q[3]->y});
    box[2] = std::max({q[0]->x, q[1]->x, q[2]->x, q[3]->x});
    box[3] = std::max({q[0]->y, q[1]->y, q[2]->y, q[3]->y});
    return 1;
}

// Returns 0 when the path can't become a region, which differs from a path that covers nothing:
// that gives a valid handle to an empty region. The caller deletes the handle. A count of zero or
// less takes all points.
uint32_t PS_PathToRegion(PsPath* p, int32_t count) {
    const int32_t n = std::min(count > 0 ? count : p->pointCount, p->pointCount);
    std::vector<os::gdi::Point> pts;
    std::vector<int> counts;
    int32_t polyStart = -1;
    float fx = 0, fy = 0;
    // Closes the current polygon. One with fewer than three points has no area, and its points are
    // taken back out so that pts stays in step with counts.
    auto finish = [&]() {
        if (polyStart < 0) return;
        const int c = int(pts.size()) - polyStart;
        if (c >= 3) counts.push_back(c);
        else pts.resize(size_t(polyStart));
        polyStart = -1;
    };
    for (int32_t i = 0; i < n; ++i) {
        const PsPathPoint* q = PS_PathPointAt(p, i);
        // Written as a negated comparison so that a NaN coordinate is refused too.
        if (!(std::fabs(q->x) <= kRegionMax) || !(std::fabs(q->y) <= kRegionMax)) return 0;
        if (q->kind == 0) {
            finish();
            // A moveto at the very end starts nothing and is dropped.
            if (i == n - 1) break;
            polyStart = int32_t(pts.size());
            fx = q->x;
            fy = q->y;
            pts.push_back(os::gdi::Point{int32_t(q->x), int32_t(q->y)});
        } else if (q->kind == 1) {
            // Region polygons close themselves, so a line back to the starting point is left out.
            // Lines before any moveto are ignored.
            if (polyStart < 0 || (q->x == fx && q->y == fy)) continue;
            // The conversion cuts toward zero: 10.9 becomes 10 and -0.5 becomes 0.
            pts.push_back(os::gdi::Point{int32_t(q->x), int32_t(q->y)});
        }
    }
    finish();
    if (counts.empty()) return os::gdi::CreateRectRgn(0, 0, 0, 0);
    int64_t crossings = 0;
    size_t at = 0;
    for (const int c : counts) {
        // Adds the height of each edge, the closing one included. A rectangle 65534 rows tall
        // costs 131068, so sixteen of them (2097088) stay under the limit of 2097152 and a
        // seventeenth passes it.
        for (int k = 0; k < c; ++k) crossings += std::abs(int64_t(pts[at + k].y) - pts[at + (k + 1) % c].y);
        if (crossings > kRegionRowCrossings) return 0;
        at += size_t(c);
    }
    return os::gdi::CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()), os::gdi::WINDING);
}

// Reads region data: a header with its own size at offset 0 and the rectangle count at offset 8,
// then 16 bytes per rectangle. Malformed sizes return 0 before the path is touched.
int PS_RegionToPath(PsPath* path, const uint8_t* data, uint32_t size) {
    if (size < 32) return 0;
    auto get = [&](uint32_t at) {
        return int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                       uint32_t(data[at + 3]) << 24);
    };
    const uint32_t header = uint32_t(get(0)), count = uint32_t(get(8));
    // Dividing the remaining size, instead of multiplying count by 16, keeps a huge count from
    // wrapping around and passing the test.
    if (header < 32 || header > size || count > (size - header) / 16) return 0;
    struct R {
        int32_t l, t, r, b;
    };
    std::vector<std::vector<R>> chains;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = header + 16 * i;
        const R rc{get(at), get(at + 4), get(at + 8), get(at + 12)};
        bool placed = false;
        // A rectangle joins the first chain whose last bottom equals its top, so each chain is a
        // stack that can be drawn as one outline.
        for (auto& ch : chains)
            if (ch.back().b == rc.t && ch.size() < 1000) {
                ch.push_back(rc);
                placed = true;
                break;
            }
        if (!placed) {
            if (chains.size() >= 500) break;
            chains.push_back({rc});
        }
    }
    PS_ClearPath(path);
    // Below 6667 rectangles each step of the outline is kept; from there on, fewer points are
    // stored and steps become slanted edges. Stacking (0, 0, 10, 5) on (2, 5, 8, 9) gives nine
    // points with steps and seven without.
    const bool fewer = count < 6667;
    for (const auto& ch : chains) {
        std::vector<std::pair<int32_t, int32_t>> pts;
        for (size_t k = 0; k < ch.size(); ++k) {
            const R& r = ch[k];
            if (fewer) {
                if (k == 0 || r.l != ch[k - 1].l) pts.push_back({r.l, r.t});
                pts.push_back({r.l, r.b});
            } else {
                pts.push_back({r.l, r.t});
            }
        }
        if (!fewer) {
            pts.push_back({ch.back().l, ch.back().b});
            pts.push_back({ch.back().r, ch.back().b});
        }
        // The left sides were followed downward, so the right sides are followed back up to form
        // one closed loop.
        for (size_t k = ch.size(); k-- > 0;) {
            const R& r = ch[k];
            if (fewer) {
                if (k + 1 == ch.size() || r.r != ch[k + 1].r) pts.push_back({r.r, r.b});
                pts.push_back({r.r, r.t});
            } else {
                pts.push_back({r.r, r.t});
            }
        }
        pts.push_back(pts.front());
        for (size_t k = 0; k < pts.size(); ++k) {
            // The outline stops growing at 19999 points, and what was stored up to there is
            // returned as the result.
            if (path->pointCount > 19998) return 1;
            const int32_t at = path->pointCount;
            if (PS_PathInsertPoint(path, at) != 0) return 0;
            *PS_PathPointAt(path, at) = PsPathPoint{k ? 1 : 0, float(pts[k].first), float(pts[k].second)};
        }
    }
    return 1;
}

// Returns 1 when clipPath holds the intersection. On 0 the caller must put its own path there,
// since clipPath may already have been cleared.
int PS_ClipIntersectRegions(PsPath* clipPath, PsPath* path) {
    if (clipPath->pointCount == 0 || path->pointCount == 0) return 0;
    const uint32_t a = PS_PathToRegion(clipPath, 0);
    const uint32_t b = a ? PS_PathToRegion(path, 0) : 0;
    if (!a || !b) {
        if (a) os::gdi::DeleteObject(a);
        return 0;
    }
    const uint32_t r = os::gdi::CreateRectRgn(0, 0, 0, 0);
    int ok = 0;
    const int kind = r ? os::gdi::CombineRgn(r, a, b, os::gdi::RGN_AND) : os::gdi::ERROR;
    // An empty intersection keeps two points of the new path. Clearing clipPath completely would
    // make the next PS_ClipToPath see no clip at all and accept its path whole.
    if (kind == os::gdi::NULLREGION) {
        const PsPathPoint p0 = *PS_PathPointAt(path, 0);
        const PsPathPoint p1 = path->pointCount > 1 ? *PS_PathPointAt(path, 1) : PsPathPoint{1, p0.x, p0.y};
        PS_ClearPath(clipPath);
        PS_PathAddPoint(clipPath, 0, p0.x, p0.y, 0, 1);
        const int32_t at = clipPath->pointCount;
        if (PS_PathInsertPoint(clipPath, at) == 0) *PS_PathPointAt(clipPath, at) = p1;
        ok = 1;
    } else if (kind == os::gdi::SIMPLEREGION) {
        os::gdi::Rect box;
        os::gdi::GetRgnBox(r, &box);
        PS_ClearPath(clipPath);
        const float xs[5] = {float(box.left), float(box.left), float(box.right), float(box.right), float(box.left)};
        const float ys[5] = {float(box.top), float(box.bottom), float(box.bottom), float(box.top), float(box.top)};
        for (int i = 0; i < 5; ++i) PS_PathAddPoint(clipPath, i ? 1 : 0, xs[i], ys[i], 0, 1);
        ok = 1;
    } else if (kind == os::gdi::COMPLEXREGION) {
        // The first call asks for the size alone, the second fills the buffer.
        const uint32_t size = os::gdi::GetRegionData(r, 0, nullptr);
        std::vector<uint8_t> data(size);
        if (size && os::gdi::GetRegionData(r, size, data.data()) == size) ok = PS_RegionToPath(clipPath, data.data(), size);
    }
    if (r) os::gdi::DeleteObject(r);
    os::gdi::DeleteObject(a);
    os::gdi::DeleteObject(b);
    return ok;
}

// Each point becomes a vertex, whatever its kind, so curves must be flattened beforehand. The
// caller owns the map; null means that splitting failed or the map grew too heavy. Splitting has
// to come before tracing, and the rule is applied last, to finished faces.
PsPolyMap* PS_PathToPolyMap(PsPath* p, int rule) {
    PsPolyMap* m = PS_NewPolyMap();
    PsPointList* cur = nullptr;
    auto flush = [&]() {
        if (cur) PS_PolyMapAddPolygon(m, cur);
        PS_FreePointList(cur);
        cur = nullptr;
    };
    for (int32_t i = 0; i < p->pointCount; ++i) {
        const PsPathPoint* q = PS_PathPointAt(p, i);
        if (q->kind == 0) flush();
        if (!cur) cur = PS_NewPointList();
        PS_PointListAdd(cur, q->x, q->y);
    }
    flush();
    if (PS_PolyMapSplit(m) != 0) {
        PS_FreePolyMap(m);
        return nullptr;
    }
    PS_PolyMapTraceFaces(m);
    if (PS_PolyMapTooHeavy(m)) {
        PS_FreePolyMap(m);
        return nullptr;
    }
    PS_PolyMapMergeHoles(m);
    PS_PolyMapDropHoles(m);
    PS_PolyMapKeepInside(m, rule == 0);
    return m;
}

// The map is an extra beside the clip path, so each failure returns 0 and leaves the previous map
// in place.
int PS_ClipPolyMapAdd(int rule) {
    PsGState* g = PS_GS();
    if (!g || g->path->pointCount > PS_POLYMAP_POINTS_MAX) return 0;
    PsPolyMap* own = PS_PathToPolyMap(g->path, rule);
    if (!own) return 0;
    if (!g->clipPolyMap) {
        // The first map passes to the graphics state, which owns it from here on.
        g->clipPolyMap = own;
        return 0;
    }
    PsPolyMap* both = PS_NewPolyMap();
    for (const PsPolyMap* src : {static_cast<const PsPolyMap*>(g->clipPolyMap), static_cast<const PsPolyMap*>(own)})
        for (int32_t f = 0; f < PS_PolyMapFaceCount(src); ++f) {
            PsPointList* loops = PS_PolyMapFaceLoops(src, f);
            for (PsPointList* l = loops; l; l = PS_PointListNext(l)) PS_PolyMapAddPolygon(both, l);
            PS_FreePointList(loops);
        }
    if (PS_PolyMapSplit(both) != 0 || PS_PolyMapTraceFaces(both) != 0 || PS_PolyMapTooHeavy(both)) {
        PS_FreePolyMap(both);
        PS_FreePolyMap(own);
        return 0;
    }
    PS_PolyMapMergeHoles(both);
    PS_PolyMapDropHoles(both);
    // The combined map holds the faces of both sources, so it is intersected with each in turn.
    // The old clip map is read here and can be freed only afterwards.
    PS_PolyMapIntersect(both, own);
    PS_PolyMapIntersect(both, g->clipPolyMap);
    PS_FreePolyMap(g->clipPolyMap);
    PS_FreePolyMap(own);
    g->clipPolyMap = both;
    return 0;
}

// Works on the current path itself, which may come back flattened and closed. Without a clip or
// with an empty path it does nothing and returns 0.
int PS_ClipToPath(int rule) {
    PsGState* g = PS_GS();
    PsClip* c = PS_CurrentClip(g);
    if (!g || !c || g->path->pointCount == 0) return 0;
    PsPath* path = g->path;
    int32_t n = c->recordCount;
    if (g->clipReset) {
        n = 0;
        c->recordCount = 0;
        PS_ClearPath(c->clipPath);
        g->clipReset = 0;
    }
    if (n + 1 > PS_CLIP_RECORDS) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    const int32_t mode = dev()->clipMode;
    if (mode != 2) {
        if (PS_PathFlatten(path) != 0 || PS_PathCloseAll(path) != 0) return 1;
        if (g_ps->polyResolution) PS_ClipPolyMapAdd(rule);
    } else if (!(dev()->flags & PS_DEV_CLIP_CURVES)) {
        if (PS_PathFlatten(path) != 0) return 1;
    }
    // firstPoint is taken before any points are added, so it marks where this path would start
    // within clipPath.
    PsClipRecord R{1, rule, 0, 0, 0, 0, c->clipPath->pointCount, path->pointCount};
    float box[4];
    if (PS_PathIsRectangle(path, box)) {
        R.kind = 0;
        R.xmin = box[0];
        R.ymin = box[1];
        R.xmax = box[2];
        R.ymax = box[3];
    }
    bool copied = false;
    if (c->clipPath->pointCount == 0) {
        copyInto(c->clipPath, path);
        R.firstPoint = 0;
        copied = true;
    }
    // A general path gets its bounding box, which the containment tests below compare.
    if (R.kind == 1) {
        pointsBox(path, box);
        R.xmin = box[0];
        R.ymin = box[1];
        R.xmax = box[2];
        R.ymax = box[3];
    }
    PsClipRecord& r0 = c->records[0];
    auto byRegions = [&]() {
        if (PS_ClipIntersectRegions(c->clipPath, path)) {
            r0.firstPoint = 0;
            r0.pointCount = c->clipPath->pointCount;
            float b[4];
            if (PS_PathIsRectangle(c->clipPath, b)) {
                r0.kind = 0;
                r0.xmin = b[0];
                r0.ymin = b[1];
                r0.xmax = b[2];
                r0.ymax = b[3];
            } else {
                r0.kind = 1;
                pointsBox(c->clipPath, b);
                r0.xmin = b[0];
                r0.ymin = b[1];
                r0.xmax = b[2];
                r0.ymax = b[3];
            }
        } else {
            // Without a usable region result, the new path alone becomes the clip.
            r0 = R;
            r0.firstPoint = 0;
            copyInto(c->clipPath, path);
        }
    };
    if (n == 1 && !copied) {
        if (R.kind == 0 && r0.kind == 0) {
            const float x0 = std::max(R.xmin, r0.xmin), y0 = std::max(R.ymin, r0.ymin);
            const float x1 = std::min(R.xmax, r0.xmax), y1 = std::min(R.ymax, r0.ymax);
            // Boxes that merely touch count as disjoint: 0 to 50 and 50 to 100 give x0 = x1 = 50.
            // The result is then a five-point box of zero size, so clipPath isn't left empty.
            if (x0 < x1 && y0 < y1) {
                r0.xmin = x0;
                r0.ymin = y0;
                r0.xmax = x1;
                r0.ymax = y1;
            } else {
                r0.xmin = r0.ymin = r0.xmax = r0.ymax = 0;
            }
            r0.pointCount = 5;
            r0.firstPoint = 0;
            rectanglePath(c->clipPath, r0.xmin, r0.ymin, r0.xmax, r0.ymax);
        } else if (R.kind == 0) {
            // A rectangle enclosing the present clip changes nothing.
            if (!(R.xmin <= r0.xmin && R.ymin <= r0.ymin && R.xmax >= r0.xmax && R.ymax >= r0.ymax)) byRegions();
        } else if (r0.kind == 0) {
            // A path whose box lies within the old rectangle is already the intersection and
            // replaces it, sparing the rounding to whole coordinates that regions bring.
            if (R.xmin >= r0.xmin && R.ymin >= r0.ymin && R.xmax <= r0.xmax && R.ymax <= r0.ymax) {
                r0 = R;
                r0.firstPoint = 0;
                copyInto(c->clipPath, path);
            } else {
                byRegions();
            }
        } else {
            byRegions();
        }
    } else {
        // The new record keeps its own points after the earlier ones.
        if (!copied) appendPoints(c->clipPath, path);
        c->records[n] = R;
        c->recordCount = n + 1;
    }
    if (mode == 2) return PS_SendClipToDevice(g);
    if (mode == 1) {
        // PS_SendClipToDevice would stay silent for a clip this device can't hold, so a message
        // without records or points goes out instead. A general path takes this road even when the
        // intersection came out as a rectangle.
        if (R.kind == 1 || c->recordCount != 1 || c->records[0].kind != 0) {
            PsClipMessage none{0, nullptr, 0, nullptr, nullptr};
            return tell(&none);
        }
        return PS_SendClipToDevice(g);
    }
    return 0;
}

int PS_ClipPath() {
    PsGState* g = PS_GS();
    PsClip* c = PS_CurrentClip(g);
    if (!g || !c) return 0;
    // The copy is made before the old path is freed, so running out of memory leaves the current
    // path as it was.
    PsPath* copy = PS_CopyPath(c->clipPath);
    if (!copy) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    copy->hasBBox = 0;
    PS_FreePath(g->path);
    g->path = copy;
    return 0;
}
