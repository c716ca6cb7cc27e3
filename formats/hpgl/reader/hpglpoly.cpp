// Polygon mode puts the drawing instructions' points into up to 500 sub-polygons; EP outlines
// whatever the buffer holds, splitting sub-polygons at pen-up points.
#include "hpglpoly.h"

#include "hpgl_parse.h"
#include "hpglpath.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Collects pen positions into sub-polygons and later outlines them. PM 0 clears the counts and
// opens the first slot, PM 1 closes one sub-polygon and opens the next, and PM 2 closes the last
// and leaves polygon mode, with the buffer still filled for EP. While a slot is open its count is
// kept in SubPolygonPointCount; closing copies it into the slot and moves SubPolygonIndex on, so
// the slots below that index are the finished ones. HpglHandleEP copies those into one line or
// polygon element, starting a new part at each pen-up point.
HpglPageState& polyState() { return HpglState().S; }

HpglPolyPoint* slotPoints(int32_t i) { return static_cast<HpglPolyPoint*>(polyState().PolygonBuffer[i].Points); }

// Room for one more point in the open slot, grown by doubling up to the sub-polygon limit.
bool roomForOne(HpglPolygonSlot& slot, int32_t count) {
    // Capacities run 64, 128 and so on to 16384, then 20000. When realloc fails the old block and
    // its capacity stay in use.
    if (count < slot.Capacity) return true;
    if (slot.Capacity >= kHpglSubPolygonPoints) return false;
    const int32_t grown = std::min(int32_t(kHpglSubPolygonPoints), std::max(64, slot.Capacity * 2));
    void* p = std::realloc(slot.Points, size_t(grown) * sizeof(HpglPolyPoint));
    if (!p) return false;
    slot.Points = p;
    slot.Capacity = grown;
    return true;
}

bool styled() { return (HpglState().Settings.PenStyle & 0xF) != 0; }

}  // namespace

EEL_MEAS HpglPenMeasure() {
    const HpglMeasure& w = polyState().PenWeight;
    return EEL_MEAS{uint32_t(w.Unit), uint32_t(w.Word), w.Value};
}

// The pointer holds only until the next append, which may move the block.
HpglPolyPoint* HpglPolyOpenPoints() {
    HpglPageState& s = polyState();
    if (!s.SubPolygonOpen || s.SubPolygonIndex < 0 || s.SubPolygonIndex >= kHpglPolygonSlots) return nullptr;
    return slotPoints(s.SubPolygonIndex);
}

int32_t& HpglPolyOpenCount() { return polyState().SubPolygonPointCount; }

// A point that finds no open slot, no room or no memory is dropped without a message.
void HpglPolyAppend(int32_t x, int32_t y, int32_t pen) {
    HpglPageState& s = polyState();
    if (!s.LoadingPage || !s.SubPolygonOpen || s.SubPolygonIndex < 0 || s.SubPolygonIndex >= kHpglPolygonSlots) return;
    HpglPolygonSlot& slot = s.PolygonBuffer[s.SubPolygonIndex];
    if (s.SubPolygonPointCount >= kHpglSubPolygonPoints || !roomForOne(slot, s.SubPolygonPointCount)) return;
    static_cast<HpglPolyPoint*>(slot.Points)[s.SubPolygonPointCount++] = HpglPolyPoint{x, y, pen};
}

void HpglPolyOpen() {
    HpglPageState& s = polyState();
    if (!s.LoadingPage) return;
    s.SubPolygonPointCount = 0;
    // Past the last slot a sub-polygon has nowhere to go: it is dropped.
    s.SubPolygonOpen = s.SubPolygonIndex >= 0 && s.SubPolygonIndex < kHpglPolygonSlots;
    HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
}

void HpglPolyClose() {
    HpglPageState& s = polyState();
    if (!s.LoadingPage) return;
    // With fewer than two points the index stays put, so the next sub-polygon takes the same slot.
    if (HpglPolyOpenPoints() && s.SubPolygonPointCount >= 2) {
        s.PolygonBuffer[s.SubPolygonIndex].Count = s.SubPolygonPointCount;
        s.SubPolygonIndex++;
    }
    s.SubPolygonOpen = 0;
    s.SubPolygonPointCount = 0;
}

// The block pointers are overwritten without being freed, so this is for blocks that are already
// released. HpglPolyLeave resets only the counts and keeps the blocks for reuse.
void HpglPolyClear() {
    HpglPageState& s = polyState();
    for (HpglPolygonSlot& slot : s.PolygonBuffer) slot = HpglPolygonSlot{};
    s.SubPolygonIndex = s.SubPolygonOpen = s.SubPolygonPointCount = 0;
}

void HpglPolyLeave() {
    HpglPageState& s = polyState();
    s.Mode.PolygonMode = 0;
    if (s.LoadingPage)
        for (HpglPolygonSlot& slot : s.PolygonBuffer) slot.Count = 0;
    s.SubPolygonIndex = s.SubPolygonOpen = s.SubPolygonPointCount = 0;
}

void HpglPolygonBody(EEL_POLYGON& p) {
    HpglPageState& s = polyState();
    p.area.width = HpglPenMeasure();
    p.area.lineColour = p.area.fillColour = s.PenColour;
    p.area.lineStyle = uint32_t(HpglCurrentDashStyle(false));
    // The join style starts at bit 4, so style 2 gives 0x20; callers add fill bits below it.
    p.area.areaFlags = uint32_t(s.LineJoinStyle & 0xff) << 4;
    p.fillRule = 1;
    p.hatchStyle = 303;
    p.penNumber = uint16_t(s.CurrentPen);
    p.open3 = 1000;
}

void HpglPolygonStored(EEL_OBJECT* e) {
    HpglPageState& s = polyState();
    if (!e) {
        HpglLogError(kHpglErrElement, "");
        // Both flags stop the read here, unlike a refused line in EP, which is only logged.
        s.ReadResult = kHpglGroupRefused;
        s.Aborted = 1;
        s.EndOfPage = 1;
        return;
    }
    e->attribute = uint16_t(s.CurrentPen & 0xff);
    s.ReadResult = 0;
}

void HpglHandlePM(void* group) {
    HpglPageState& s = polyState();
    HpglSkipBlanks();
    int32_t c = HpglPeek();
    while (c == '\t' || c == '\n' || c == '\f' || c == '\r') {
        HpglGet();
        c = HpglPeek();
    }
    int32_t mode = 0;
    if (c >= '0' && c <= '2') {
        HpglGet();
        mode = c - '0';
    }
    if (mode == 0) {
        // The flush is skipped when polygon mode is already on. It comes before the mode is set,
        // so earlier lines go out as ordinary path elements.
        if (!s.Mode.PolygonMode) HpglFlushPath(group);
        HpglPolyLeave();
        s.Mode.PolygonMode = 1;
        HpglPolyOpen();
        s.SubPolygonJustClosed = 0;
        return;
    }
    if (mode == 1) {
        HpglPolyClose();
        if (s.SubPolygonIndex > kHpglSlotsBeforeEdge) {
            // Edged now and dropped, so that the buffer's slots never run out.
            HpglHandleEP(group);
            // EP outlines the slots below the index, so the index may go back to 0 only after it
            // has run.
            s.SubPolygonIndex = 0;
            s.PolygonBuffer[0].Count = 0;
        }
        HpglPolyOpen();
        // Opening stored the pen position as first point; taking it off again makes the new
        // sub-polygon begin with the next point drawn.
        if (HpglPolyOpenPoints() && s.SubPolygonPointCount > 0) s.SubPolygonPointCount--;
        s.SubPolygonJustClosed = 1;
        return;
    }
    if (s.LoadingPage) {
        const HpglPolyPoint* open = HpglPolyOpenPoints();
        const int32_t n = s.SubPolygonPointCount;
        if (open && n >= 1 && (open[n - 1].x != open[0].x || open[n - 1].y != open[0].y)) {
            // Copied by value, because the append may reallocate the block that open points into.
            const HpglPolyPoint first = open[0];
            HpglPolyAppend(first.x, first.y, s.Mode.PenDown);
            s.PenX = first.x;
            s.PenY = first.y;
        }
        if (!s.Mode.CircleInPolygon) {
            // Slot 0 is either already closed, with its own Count, or still the open one, whose
            // count is n. This must be settled before HpglPolyClose changes the index.
            const bool zeroHeld = s.SubPolygonIndex > 0 ? s.PolygonBuffer[0].Count > 0 : (open && n > 0);
            if (zeroHeld && slotPoints(0)) {
                s.PenX = slotPoints(0)[0].x;
                s.PenY = slotPoints(0)[0].y;
            }
        }
    }
    s.Mode.CircleInPolygon = 0;
    HpglPolyClose();
    s.Mode.PolygonMode = 0;
}

void HpglHandleEP(void* group) {
    HpglPageState& s = polyState();
    if (s.LoadingPage) {
        const int32_t closed = std::clamp(s.SubPolygonIndex, 0, int32_t(kHpglPolygonSlots));
        // Each pen-up point ends at most one part and each slot one more, so this count bounds the
        // size of counts.
        size_t penUps = 0;
        for (int32_t i = 0; i < closed; i++)
            for (int32_t k = 0; k < s.PolygonBuffer[i].Count; k++) penUps += slotPoints(i)[k].pen == 0;
        std::vector<uint16_t> counts(penUps + size_t(closed) + 1, 0);
        // The copied points: 19,999 and the repeats of one-point parts.
        constexpr int32_t kCopied = 19999;
        std::vector<EEL_POINT> pts;
        pts.reserve(1024);
        size_t part = 0;
        int32_t inPart = 0;
        const auto endPart = [&] {
            if (inPart == 0) return;
            // A part of one point is doubled into a zero-length segment. A slot with four points
            // down, one up and three down gives parts of 4 and 3.
            if (inPart == 1 && pts.size() < size_t(kHpglPointBufferSize / sizeof(EEL_POINT))) {
                pts.push_back(pts.back());
                inPart++;
            }
            counts[part++] = uint16_t(inPart);
            inPart = 0;
        };
        for (int32_t i = 0; i < closed; i++) {
            const HpglPolyPoint* q = slotPoints(i);
            for (int32_t k = 0; k < s.PolygonBuffer[i].Count; k++) {
                if (q[k].pen == 0) {
                    endPart();
                } else if (pts.size() < size_t(kCopied)) {
                    pts.push_back(EEL_POINT{q[k].x, int32_t(0u - uint32_t(q[k].y))});
                    inPart++;
                }
            }
            endPart();
        }
        auto* g = static_cast<EEL_OBJECT*>(group);
        const auto* map = static_cast<const MPL_Map*>(s.ElementMap);
        EEL_OBJECT t{};
        // Two points in all become a line element, which includes a single point that was doubled.
        if (g && pts.size() == 2) {
            t.type = EEL_TYPE_LINE;
            EEL_LINE& l = t.u.line;
            l.start = pts[0];
            l.end = pts[1];
            l.line.width = HpglPenMeasure();
            l.line.colour = s.PenColour;
            l.line.lineStyle = uint32_t(HpglCurrentDashStyle(true));
            // Bit 0 marks a set pen style and the end style starts at bit 3: end style 2 with a
            // pen style gives 17.
            l.line.lineFlags = (styled() ? 1u : 0u) | (uint32_t(s.LineEndStyle & 0xff) << 3);
            l.penNumber = uint16_t(s.CurrentPen);
            EEL_OBJECT* e = EEL_PutLine(g, &t, map);
            if (e) {
                e->attribute = uint16_t(s.CurrentPen & 0xff);
                s.ReadResult = 0;
            } else {
                // A refused line is logged and the read goes on.
                HpglLogError(kHpglErrElement, "");
                s.ReadResult = kHpglGroupRefused;
            }
        } else if (g && !pts.empty()) {
            t.type = EEL_TYPE_POLYGON;
            EEL_POLYGON& p = t.u.polygon;
            HpglPolygonBody(p);
            p.points = pts.data();
            p.pointCount = uint32_t(pts.size());
            // A single part is passed as a plain polygon, with no part list.
            p.partCount = part == 1 ? 0 : uint32_t(part);
            p.partSizes = part == 1 ? nullptr : counts.data();
            HpglPolygonStored(EEL_PutPolygon(g, &t, map));
        }
    }
    // Set in the scan pass too, where no element is made.
    s.PageHasContent = 1;
    s.DrawnThisRead = 1;
}
