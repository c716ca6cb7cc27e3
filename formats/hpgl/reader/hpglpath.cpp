// Pen motion collects points into the pending path; a flush makes one line, polyline or
// multi-part polygon of it in the current pen's colour, weight and dash style.
#include "hpglpath.h"

#include "hpgl_parse.h"
#include "hpglpoly.h"

#include "vx/eel.h"
#include "vx/sel_os.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Turns plot and Bezier instructions into pen positions and collects those drawn with the pen down
// in a point buffer shared through the page state. PolyBreaks holds the length of each pen-down
// run and PolyBreakCount is the index of the run being filled, so there is one run more than that
// count. A pen-up move closes a run, a full path is split, and a flush puts one element into the
// group and empties the path. In polygon mode the positions go to the polygon collector instead.
HpglPageState& pathState() { return HpglState().S; }

EEL_POINT* points() { return reinterpret_cast<EEL_POINT*>(pathState().PointBuffer); }

uint16_t& runCount(int32_t i) { return pathState().PolyBreaks[i]; }

bool pathReady() {
    const HpglPageState& s = pathState();
    return s.PointBuffer && s.PolyBreaks;
}

bool penStyled() { return (HpglState().Settings.PenStyle & 0xF) != 0; }

void failed() {
    HpglPageState& s = pathState();
    s.ReadResult = kHpglGroupRefused;
    s.Aborted = 1;
    s.EndOfPage = 1;
    HpglLogError(kHpglErrElement, "");
}

// Takes the result of a put call: null ends the read through failed(), otherwise the element is
// tagged with its pen and an earlier ReadResult is cleared.
void stored(EEL_OBJECT* e) {
    HpglPageState& s = pathState();
    if (!e) return failed();
    e->attribute = uint16_t(s.CurrentPen & 0xff);
    s.ReadResult = 0;
}

void emptyPath() {
    HpglPageState& s = pathState();
    if (s.PolyBreaks) {
        // Run counts up to the current run are cleared, because HpglAddPathPoint increments them
        // without setting a start value. The clamp keeps the index inside the table.
        const int32_t last = std::clamp(s.PolyBreakCount, 1, kHpglPolyBreaks - 1);
        for (int32_t i = 0; i <= last; i++) s.PolyBreaks[i] = 0;
    }
    s.PointCount = 0;
    s.PolyBreakCount = 0;
}

// Moves the pen by a pair read as the plot mode says.
void movePen(double x, double y) {
    HpglPageState& s = pathState();
    const HpglReadRecord& r = HpglState().R;
    // Coordinates turn before they are mapped, and only when both a rotation is set and
    // RotateVectors is 1.
    const bool turn = r.Rotation != 0 && s.RotateVectors == 1;
    if (!s.Mode.PlotRelative) {
        if (turn) {
            RotatePoint(&x, &y);
            x = std::trunc(x);
            y = std::trunc(y);
        }
        s.PenX = MapX(HpglTruncInt(x));
        s.PenY = MapY(HpglTruncInt(y));
    } else {
        if (turn) HpglRotateVector(&x, &y);
        // The addition is done unsigned, so a huge relative move wraps around instead of being
        // undefined signed overflow.
        s.PenX = int32_t(uint32_t(s.PenX) + uint32_t(MapDX(HpglTruncInt(x))));
        s.PenY = int32_t(uint32_t(s.PenY) + uint32_t(MapDY(HpglTruncInt(y))));
    }
}

// Adds the pen's position and cuts the path when it reaches the limit.
void addPen(void* group, int32_t limit) {
    HpglPageState& s = pathState();
    // Stored points have y negated against the pen; the unsigned subtraction also holds for the
    // smallest integer.
    HpglAddPathPoint(s.PenX, int32_t(0u - uint32_t(s.PenY)));
    if (s.PointCount >= limit) {
        // The split leaves the end of the path in the buffer, so the next point continues the same
        // stroke.
        HpglSplitPath(group);
        s.Mode.PenDown = 1;
    }
}

}  // namespace

int32_t HpglPathLimit() { return SEL_OS_GetPlatform() < 4 ? 16380 : 20000; }

// With the pen down the point joins the current run; with the pen up the coordinates are ignored
// and the run is closed. After a run of 3 points, the first pen-up move opens run 1 with length 0,
// and further pen-up moves change nothing. When no page is loading, points are only counted.
void HpglAddPathPoint(int32_t x, int32_t y) {
    HpglPageState& s = pathState();
    const int32_t run = std::clamp(s.PolyBreakCount, 0, kHpglPolyBreaks - 1);
    if (s.Mode.PenDown == 1) {
        if (s.LoadingPage && pathReady()) {
            // The buffer holds 20,005 points; the path is cut at 20,000 before that.
            if (s.PointCount >= kHpglPointBufferSize / int32_t(sizeof(EEL_POINT))) return;
            points()[s.PointCount] = EEL_POINT{x, y};
            runCount(run)++;
        }
        s.PointCount++;
        return;
    }
    if (!s.LoadingPage || !pathReady()) return;
    if (runCount(run) >= 2) {
        // The break table is full: the next run continues the last one.
        if (s.PolyBreakCount + 1 < kHpglPolyBreaks) {
            s.PolyBreakCount++;
            runCount(s.PolyBreakCount) = 0;
        }
    } else if (runCount(run) == 1) {
        // A run of one point draws nothing, so it is taken back and its slot is reused by the next
        // run.
        runCount(run) = 0;
        s.PointCount--;
    }
}

// Makes room without breaking a stroke. With several runs, the earlier ones are drawn and the
// unfinished last one is kept whole: runs of 12000 and 8000 points flush the first and leave 8000.
// A single run is drawn completely and its end point starts the next piece.
void HpglSplitPath(void* group) {
    HpglPageState& s = pathState();
    if (!s.LoadingPage || !pathReady() || s.PointCount <= 0) return;
    if (s.PolyBreakCount > 0) {
        const int32_t n = runCount(s.PolyBreakCount);
        const int32_t from = s.PointCount - n;
        // The last run moves to the front after the earlier ones are flushed.
        std::vector<EEL_POINT> last(points() + from, points() + s.PointCount);
        // The last run must be out of the counts before the flush, or it would be drawn now and
        // again later.
        s.PointCount = from;
        runCount(s.PolyBreakCount) = 0;
        s.PolyBreakCount--;
        HpglFlushPath(group);
        std::copy(last.begin(), last.end(), points());
        s.PointCount = n;
        runCount(0) = uint16_t(n);
        s.PolyBreakCount = 0;
        return;
    }
    const EEL_POINT end = points()[s.PointCount - 1];
    HpglFlushPath(group);
    // Repeating the end point joins the two pieces; without it the segment between them would be
    // missing.
    points()[0] = end;
    s.PointCount = 1;
    runCount(0) = 1;
    s.PolyBreakCount = 0;
}

void HpglFlushPath(void* group) {
    HpglPageState& s = pathState();
    HpglModule& m = HpglState();
    if (s.LoadingPage && s.PointCount > 0 && pathReady() && !s.Mode.PolygonMode) {
        const int32_t run = std::clamp(s.PolyBreakCount, 0, kHpglPolyBreaks - 1);
        // A last run of a single point is no line and is dropped before the element type is chosen
        // from the counts.
        if (runCount(run) == 1) {
            s.PointCount--;
            runCount(run) = 0;
            if (s.PolyBreakCount > 0) s.PolyBreakCount--;
        }
        // A pen-up move after the last run leaves an empty run behind it: it is no part.
        while (s.PolyBreakCount > 0 && runCount(std::min(s.PolyBreakCount, kHpglPolyBreaks - 1)) == 0) s.PolyBreakCount--;
        auto* g = static_cast<EEL_OBJECT*>(group);
        const auto* map = static_cast<const MPL_Map*>(s.ElementMap);
        const uint32_t styled = penStyled() ? 1u : 0u;
        EEL_OBJECT t{};
        // There is nothing to put here, but an error left by an earlier step still has to stop the
        // read.
        if (s.PointCount < 2 || !g) {
            if (s.ReadResult != 0) {
                s.Aborted = 1;
                s.EndOfPage = 1;
            }
        } else if (s.PointCount == 2) {
            // Runs that were closed have at least two points, so two points in total are one run,
            // and two runs need four or more.
            t.type = EEL_TYPE_LINE;
            EEL_LINE& l = t.u.line;
            l.start = points()[0];
            l.end = points()[1];
            l.line.width = EEL_MEAS{uint32_t(s.PenWeight.Unit), uint32_t(s.PenWeight.Word), s.PenWeight.Value};
            l.line.colour = s.PenColour;
            l.line.lineStyle = uint32_t(HpglCurrentDashStyle(true));
            l.line.lineFlags = styled | (uint32_t(s.LineEndStyle & 0xff) << 3);
            l.penNumber = uint16_t(s.CurrentPen);
            stored(EEL_PutLine(g, &t, map));
        } else if (s.PolyBreakCount == 0) {
            t.type = EEL_TYPE_POLYLINE;
            EEL_POLYLINE& p = t.u.polyline;
            p.points = points();
            p.pointCount = uint32_t(s.PointCount);
            p.line.width = EEL_MEAS{uint32_t(s.PenWeight.Unit), uint32_t(s.PenWeight.Word), s.PenWeight.Value};
            p.line.colour = s.PenColour;
            p.line.lineStyle = uint32_t(HpglCurrentDashStyle(false));
            // Bit 0 marks a styled pen, the end style starts at bit 3 and the join style at bit
            // 11. A styled pen with end 2 and join 1 gives 1 | 16 | 2048 = 2065.
            p.line.lineFlags = styled | (uint32_t(s.LineEndStyle & 0xff) << 3) | (uint32_t(s.LineJoinStyle & 0xff) << 11);
            p.penNumber = uint16_t(s.CurrentPen);
            p.headSize.value = 10.0;
            p.polylineFlags = 2884;
            EGF_CalcPolylineMer(&t, map);
            stored(EEL_PutPolyline(g, &t, map));
        } else {
            t.type = EEL_TYPE_POLYGON;
            EEL_POLYGON& p = t.u.polygon;
            HpglPolygonBody(p);
            p.points = points();
            p.pointCount = uint32_t(s.PointCount);
            // The run lengths serve directly as part sizes: runs of 3 and 2 points have
            // PolyBreakCount 1 and make 2 parts with 5 points.
            p.partCount = uint32_t(s.PolyBreakCount + 1);
            p.partSizes = s.PolyBreaks;
            static constexpr uint32_t kPlain[] = {0xFFFFFF, 0x000000, 0x00FF00, 0xFFFF00, 0x0000FF,
                                                  0xFF0000, 0xA800FF, 0xFF00FF, 0xC400EA, 0xFF00D6};
            uint32_t fill = styled ? 3u : 0u;
            // With this merge value the pen colour alone decides and the styled setting no longer
            // counts: listed colours add no flag, others add 3.
            if (m.R.MergeRop == 238) fill = std::find(std::begin(kPlain), std::end(kPlain), s.PenColour) != std::end(kPlain) ? 0u : 3u;
            p.area.areaFlags |= fill;
            stored(EEL_PutPolygon(g, &t, map));
        }
    } else if (s.Mode.PolygonMode && s.ReadResult != 0) {
        s.Aborted = 1;
        s.EndOfPage = 1;
    }
    // Points are counted even when no page is loading, so such a pass notices content as well.
    if (!s.Mode.PolygonMode && s.PointCount >= 2) {
        s.PageHasContent = 1;
        s.DrawnThisRead = 1;
    }
    // Comes after the put calls, since the element points straight into these buffers. It runs on
    // every path through the flush, drawn or not.
    emptyPath();
}

void HpglHandlePlot(void* group, int32_t second) {
    HpglPageState& s = pathState();
    HpglSkipBlanks();
    while (HpglPeek() == ',') HpglGet();
    // Each letter changes one mode and leaves the other, so PR keeps the pen down and PD keeps
    // relative plotting.
    switch (second) {
    case 'A': s.Mode.PlotRelative = 0; break;
    case 'R': s.Mode.PlotRelative = 1; break;
    case 'U': s.Mode.PenDown = 0; break;
    case 'D': s.Mode.PenDown = 1; break;
    default: break;
    }
    if (s.Mode.PolygonMode) {
        // PD right after PM 1 does not repeat the pen into the new, still empty sub-polygon.
        if (second == 'D' && !(s.SubPolygonJustClosed == 1 && HpglPolyOpenCount() == 0))
            HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
        while (HasParameter() && !s.EndOfPage) {
            const double x = ReadPlotterValue();
            if (!HasParameter()) break;
            const double y = ReadPlotterValue();
            movePen(x, y);
            HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
        }
        s.DrawnThisRead = (s.PenX != 0 || s.PenY != 0) ? 1 : 0;
        return;
    }
    const int32_t limit = HpglPathLimit();
    // A stroke needs the place where the pen stands as its first point. PD adds it each time; PA
    // and PR add it only when the pen is already down and a flush has emptied the path, otherwise
    // the first segment would be lost.
    if (second == 'D' || ((second == 'A' || second == 'R') && s.Mode.PenDown == 1 && s.PointCount == 0)) {
        HpglAddPathPoint(s.PenX, int32_t(0u - uint32_t(s.PenY)));
        if (s.PointCount >= limit) HpglSplitPath(group);
    }
    while (HasParameter() && !s.EndOfPage) {
        const double x = ReadPlotterValue();
        if (!HasParameter()) break;  // a lone x is dropped
        const double y = ReadPlotterValue();
        movePen(x, y);
        addPen(group, limit);
    }
    s.DrawnThisRead = (s.PenX != 0 || s.PenY != 0) ? 1 : 0;
}

void HpglHandleBezier(void* group, int32_t second) {
    HpglPageState& s = pathState();
    const HpglReadRecord& r = HpglState().R;
    const bool relative = second == 'R';
    const bool turn = r.Rotation != 0 && s.RotateVectors == 1;
    // The pen state still applies: with the pen up, the curve moves the pen and stores no points.
    const auto put = [&] {
        if (s.Mode.PolygonMode) HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
        else addPen(group, 20000);
    };
    while (HasParameter() && !s.EndOfPage) {
        double v[6] = {};
        int n = 0;
        while (n < 6 && HasParameter()) v[n++] = ReadPlotterValue();
        if (n < 6) break;  // five numbers draw nothing
        double px[4] = {double(s.PenX), 0, 0, 0}, py[4] = {double(s.PenY), 0, 0, 0};
        // Relative control points are all offsets from the curve's start, not from one another, so
        // px[0] and py[0] must stay unchanged during this loop.
        for (int k = 0; k < 3; k++) {
            double x = v[2 * k], y = v[2 * k + 1];
            if (turn) {
                if (relative) HpglRotateVector(&x, &y);
                else RotatePoint(&x, &y);
                x = std::trunc(x);
                y = std::trunc(y);
            }
            if (relative) {
                px[k + 1] = px[0] + MapDX(HpglTruncInt(x));
                py[k + 1] = py[0] + MapDY(HpglTruncInt(y));
            } else {
                px[k + 1] = MapX(HpglTruncInt(x));
                py[k + 1] = MapY(HpglTruncInt(y));
            }
        }
        // Samples t from 0 to 0.95 in twenty steps. With x values 0, 0, 100 and 100, step 10 has t
        // = 0.5 and gives 0.375 * 100 + 0.125 * 100 = 50.
        for (int i = 0; i < 20; i++) {
            const double t = i * 0.05, u = 1 - t;
            const double b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
            s.PenX = HpglTruncInt(b[0] * px[0] + b[1] * px[1] + b[2] * px[2] + b[3] * px[3]);
            s.PenY = HpglTruncInt(b[0] * py[0] + b[1] * py[1] + b[2] * py[2] + b[3] * py[3]);
            put();
        }
        // The end point is set from the control point itself, free of sampling error, and becomes
        // the start of the next curve in the same instruction.
        s.PenX = HpglTruncInt(px[3]);
        s.PenY = HpglTruncInt(py[3]);
        put();
    }
}
