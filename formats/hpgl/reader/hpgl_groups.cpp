// The input window and the groups it makes: each window change closes the current group into
// the root group and opens a new one whose first member is the window as a clip polygon.
#include "hpgl_groups.h"

#include "hpgl_parse.h"

#include "vx/eel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The window, its active flag, the pen and the element map live in the shared page state, so what
// one instruction sets holds for the groups that follow. HpglInputWindow changes the window and
// calls HpglStartGroup, which closes the old group through HpglCloseGroup before it makes the
// next. Once a group other than the root has been closed, its pointer is dead and the caller has
// to take the returned one.
HpglPageState& groupState() { return HpglState().S; }

constexpr int32_t kEmpty = EEL_MER_EMPTY;

bool isEmpty(const MPL_Rect& m) { return m.x1 == kEmpty && m.x2 == kEmpty && m.y1 == kEmpty && m.y2 == kEmpty; }

// Zero means that no window was ever stored. The sum is taken in doubles because the absolute
// values of four 32-bit corners can exceed 32 bits.
double windowWeight(const HpglMer& w) {
    return std::fabs(double(w.x1)) + std::fabs(double(w.x2)) + std::fabs(double(w.y1)) + std::fabs(double(w.y2));
}


EEL_OBJECT* asGroup(void* g) { return static_cast<EEL_OBJECT*>(g); }

// Step 1 of closing: the group's MER limited to the window when there is one.
void clipToWindow(EEL_OBJECT* g) {
    const HpglPageState& s = groupState();
    EEL_MER& mer = g->u.group.mer;
    // The old flag and window must still be in place here. A MER without extent, which includes
    // the empty one with its four equal values, is left as it is.
    if (windowWeight(s.InputWindow) > 0 && g->u.group.first && s.Mode.WindowActive == 1 &&
        (mer.x1 != mer.x2 || mer.y1 != mer.y2))
        ClipMerToWindow(&s.InputWindow, &mer);
}

}  // namespace

void ClipMerToWindow(const HpglMer* window, MPL_Rect* mer) {
    if (!window || !mer || windowWeight(*window) <= 3.0) return;
    // Elements store Y negated; the window is in plotter orientation.
    const int64_t wy1 = -int64_t(window->y1), wy2 = -int64_t(window->y2);
    const int64_t wxLo = std::min(window->x1, window->x2), wxHi = std::max(window->x1, window->x2);
    const int64_t wyLo = std::min(wy1, wy2), wyHi = std::max(wy1, wy2);
    const int64_t mxLo = std::min(mer->x1, mer->x2), mxHi = std::max(mer->x1, mer->x2);
    const int64_t myLo = std::min(mer->y1, mer->y2), myHi = std::max(mer->y1, mer->y2);
    // The comparisons are strict, so a MER that only touches the window's edge still counts as
    // inside and is clamped to that edge.
    if (mxHi < wxLo || mxLo > wxHi || myHi < wyLo || myLo > wyHi) {
        *mer = MPL_Rect{kEmpty, kEmpty, kEmpty, kEmpty};
        return;
    }
    // Negating the lowest 32-bit value gives 2147483648, which fits the 64-bit locals but not the
    // MER, so the limits are saturated before use.
    const auto lo32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Limiting each value to the window's range keeps the element's own orientation.
    mer->x1 = std::clamp(mer->x1, lo32(wxLo), lo32(wxHi));
    mer->x2 = std::clamp(mer->x2, lo32(wxLo), lo32(wxHi));
    // A window from y 0 to 4096 spans -4096 to 0 here; an element from -8192 to -2048 is cut to
    // -4096 to -2048.
    mer->y1 = std::clamp(mer->y1, lo32(wyLo), lo32(wyHi));
    mer->y2 = std::clamp(mer->y2, lo32(wyLo), lo32(wyHi));
}

void HpglCloseGroup(void* group, void* root, uint32_t how) {
    EEL_OBJECT* g = asGroup(group);
    if (!g) return;
    HpglModule& m = HpglState();
    if (how & kHpglCloseClip) clipToWindow(g);
    // Taken by value, because the group may be destroyed below while its MER is still needed for
    // the clip polygon and the root.
    const EEL_MER mer = g->u.group.mer;
    EEL_ExpandMer(&m.ExtentMer, &mer);
    if (g == root || !root) return;
    g->u.group.groupFlags = (g->u.group.groupFlags & ~2u) | 1u;
    // The mask polygon that HpglStartGroup put in first is shrunk from the window's corners to the
    // group's final MER. A first member of another kind, or one with fewer than four points, is
    // left alone.
    EEL_OBJECT* clip = g->u.group.first;
    if (clip && EGF_GetObjectClass(clip) == EEL_CLASS_POLYGON && EEL_FLAG_MSK(clip->flags) &&
        clip->u.polygon.points && clip->u.polygon.pointCount >= 4) {
        EEL_POINT* p = clip->u.polygon.points;
        p[0] = EEL_POINT{mer.x1, mer.y2};
        p[1] = EEL_POINT{mer.x2, mer.y2};
        p[2] = EEL_POINT{mer.x2, mer.y1};
        p[3] = EEL_POINT{mer.x1, mer.y1};
    }
    if (isEmpty(mer) && !(how & kHpglClosePutEmpty)) {
        EEL_DestroyObject(g);
        return;
    }
    const auto* map = static_cast<const MPL_Map*>(groupState().ElementMap);
    EEL_OBJECT* copy = EEL_PutObjectNoDup(asGroup(root), g, map);
    if (copy) {
        // The MER is written again on the object that the put returned, and the root's own MER
        // grows only by a group that has an extent.
        copy->u.group.mer = mer;
        if (!isEmpty(mer)) EEL_ExpandMer(&asGroup(root)->u.group.mer, &mer);
    }
    EEL_DestroyObjectNoDup(g);
}

void* HpglStartGroup(void* group, void* root, const HpglMer* window) {
    HpglPageState& s = groupState();
    // The clip polygon: the window's corners, or nothing to clip to.
    EEL_OBJECT tmpl{};
    tmpl.type = EEL_TYPE_POLYGON;
    EEL_POLYGON& poly = tmpl.u.polygon;
    // The point buffer serves as scratch space and its first four points are overwritten, so a
    // pending path must be flushed before this call, as the IW and SC branches do.
    auto* points = reinterpret_cast<EEL_POINT*>(s.PointBufferOwner);
    EEL_POINT corners[4];
    if (!points) points = corners;
    if (s.Mode.WindowActive == 1 && window) {
        // Negated as the plotter's 32-bit units wrap: the lowest value has no opposite.
        const int32_t y1 = int32_t(0u - uint32_t(window->y1)), y2 = int32_t(0u - uint32_t(window->y2));
        points[0] = EEL_POINT{window->x1, y1};
        points[1] = EEL_POINT{window->x2, y1};
        points[2] = EEL_POINT{window->x2, y2};
        points[3] = EEL_POINT{window->x1, y2};
    } else {
        for (int i = 0; i < 4; i++) points[i] = EEL_POINT{kEmpty, kEmpty};
    }
    poly.points = points;
    poly.pointCount = 4;
    poly.area.lineStyle = 1;
    poly.fillRule = 1;
    poly.curveFlags = 1;
    poly.hatchStyle = 303;
    poly.penNumber = uint16_t(s.CurrentPen);
    poly.open3 = 1000;
    tmpl.flags = (tmpl.flags & ~(3u << 8)) | EEL_FLAGS_MSK;

    // The old group is closed without the clip flag: a caller that wants it limited to the old
    // window has to do that before changing the window.
    HpglCloseGroup(group, root, 0);
    const bool closed = group && group != root;
    EEL_OBJECT* n = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!n) {
        HpglLogMessage(kHpglMsgGroup, 0);
        // If the old group is gone there is nothing to go on with; if it was the root, or there
        // was none, the caller keeps what it had.
        return closed ? nullptr : group;
    }
    n->flags = (n->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
    EEL_OBJECT* put = EEL_PutPolygon(n, &tmpl, static_cast<const MPL_Map*>(s.ElementMap));
    if (!put) {
        HpglLogError(kHpglErrElement, "IW");
        // Aborted together with EndOfPage stops the instruction loop, and HpglParse then returns
        // this ReadResult.
        s.Aborted = 1;
        s.EndOfPage = 1;
        s.ReadResult = kHpglGroupRefused;
    } else {
        // The clip polygon must not count as content. With the MER emptied again, a window in
        // which nothing is drawn is dropped at its close.
        n->u.group.mer = MPL_Rect{kEmpty, kEmpty, kEmpty, kEmpty};
        put->attribute = uint16_t(s.CurrentPen & 0xff);
        put->flags = (put->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
        s.ReadResult = 0;
    }
    n->u.group.groupFlags = (n->u.group.groupFlags | (1u << 6)) & ~(1u << 7);
    return n;
}

void* HpglInputWindow(void* group, void* root) {
    HpglPageState& s = groupState();
    HpglReadRecord& r = HpglState().R;
    if (!group) {
        while (HasParameter()) ReadInteger();
        return group;
    }
    HpglSkipBlanks();
    if (!HasParameter()) {
        if (s.Mode.WindowActive != 1) return group;
        // The clip comes before the flag is cleared, since clipToWindow does nothing without an
        // active window. HpglStartGroup then gets a window but, with the flag off, makes a polygon
        // of empty corners.
        clipToWindow(asGroup(group));
        s.Mode.WindowActive = 0;
        s.WindowSet = 0;
        return HpglStartGroup(group, root, &s.InputWindow);
    }
    clipToWindow(asGroup(group));
    // The scan pass reads the same parameters but leaves the window inactive, so no clipping takes
    // place in it.
    if (s.ReadActive && s.LoadingPage) {
        s.Mode.WindowActive = 1;
        s.WindowSet = 1;
    }
    double x1 = ReadPlotterValue(), y1 = ReadPlotterValue();
    double x2 = ReadPlotterValue(), y2 = ReadPlotterValue();
    while (HasParameter()) ReadInteger();
    // Coordinates carry a factor of 4096, so a window without width or height is widened by one
    // whole unit.
    if (x1 == x2) x2 += 4096;
    if (y1 == y2) y2 += 4096;
    if (s.FrameAdvance != 0.0) {
        // With ScaleX 2, one frame and an advance of 100 this adds 4096 / 2 * 100 = 204800 to both
        // Y values, ahead of the mapping below.
        const double d = std::trunc(4096.0 / s.ScaleX * s.FrameAdvanceCount * s.FrameAdvance);
        y1 += d;
        y2 += d;
    }
    if (r.Rotation != 0 && s.RotateVectors == 1) {
        RotatePoint(&x1, &y1);
        RotatePoint(&x2, &y2);
    }
    // The frame shift and the rotation can leave the 32-bit range, where a plain conversion to
    // int32_t would be undefined.
    const auto plotter = [](double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); };
    s.InputWindow.x1 = MapX(plotter(x1));
    s.InputWindow.x2 = MapX(plotter(x2));
    s.InputWindow.y1 = MapY(plotter(y1));
    s.InputWindow.y2 = MapY(plotter(y2));
    return HpglStartGroup(group, root, &s.InputWindow);
}

// The slots are reset as well as freed, so a second call finds null pointers and does nothing.
void FreePolygonBuffer() {
    for (HpglPolygonSlot& slot : groupState().PolygonBuffer) {
        std::free(slot.Points);
        slot.Points = nullptr;
        slot.Count = slot.Capacity = 0;
    }
}
