// The vector primitives in polyline-encoded form, closed shapes through the polygon buffer,
// their fills, hatch passes and line types.
#include "hpglwrite.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hpgl_vec_out {

// The format must take exactly two long values. Callers end it with PE, so the coordinate pairs
// sent next are read as encoded and relative to this absolute point.
void Move(SpanContext* span, HpglWriteContext* c, const char* format, const EEL_POINT& p) {
    const HpglPoint q = HpglToPlotter(span, p.x, p.y);
    HpglEmitf(c, format, long(q.x), long(q.y));
}

// Sends one encoded pair, the step from a to b, and is valid only between a PE and its ";".
void Delta(SpanContext* span, HpglWriteContext* c, const EEL_POINT& a, const EEL_POINT& b) {
    const HpglPoint d = HpglPlotterDelta(span, a.x, a.y, b.x, b.y);
    HpglEncodePeNumber(c, d.x);
    HpglEncodePeNumber(c, d.y);
}

// A closed ring: its edges and the one back to its first point.
void Ring(SpanContext* span, HpglWriteContext* c, const EEL_POINT* p, uint32_t n) {
    // Writes n pairs for n points and leaves the pen at p[0]. n must not be 0; callers pass at
    // least 3.
    for (uint32_t i = 1; i < n; ++i) Delta(span, c, p[i - 1], p[i]);
    Delta(span, c, p[n - 1], p[0]);
}

// Expects a polygon already closed by PM2, since FP and EP both work on the polygon buffer.
void FillOrEdge(SpanContext* span, HpglWriteContext* c) {
    if (c->FillMode != 0) return HpglWriteFill(span);
    HpglSelectPen(c, c->LineColour, c->LinePen);
    HpglEmit(c, "EP");
}

} // namespace hpgl_vec_out

using namespace hpgl_vec_out;

// A line of no length is refused with -1 before anything is written.
int32_t HpglWriteLine(SpanContext* span, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 && y1 == y2) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    HpglSelectPen(c, c->LineColour, c->LinePen);
    // No PD is needed: inside PE a pair draws unless "<" comes before it.
    Move(span, c, "PU%ld,%ldPE", EEL_POINT{x1, y1});
    Delta(span, c, EEL_POINT{x1, y1}, EEL_POINT{x2, y2});
    HpglEmit(c, ";");
    return 0;
}

int32_t HpglWritePolyline(SpanContext* span, const EEL_POINT* points, uint16_t count) {
    if (!points || count < 2) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    HpglSelectPen(c, c->LineColour, c->LinePen);
    Move(span, c, "PU%ld,%ldPE", points[0]);
    for (uint32_t i = 1; i < count; ++i) Delta(span, c, points[i - 1], points[i]);
    HpglEmit(c, ";");
    return 0;
}

// Draws all parts in a single PE, with a pen-up step between them. Counts adding up to more than
// total are cut to the points there are.
int32_t HpglWritePolylineSet(SpanContext* span, const EEL_POINT* points, uint16_t total, const uint16_t* counts,
                             uint16_t parts) {
    if (!points || !counts || total < 2 || parts == 0) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    HpglSelectPen(c, c->LineColour, c->LinePen);
    Move(span, c, "PU%ld,%ldPE", points[0]);
    // last is the point where the pen stands. It starts at 0 because the move above goes to
    // points[0], so the first step is right even when part 0 is too short to draw.
    uint32_t at = 0, last = 0;
    for (uint32_t part = 0; part < parts && at < total; ++part) {
        const uint32_t n = std::min<uint32_t>(counts[part], total - at);
        if (n > 1) {
            if (part > 0) {
                // "<" lifts the pen for the next pair only. With counts {3, 2} the pen steps
                // unseen from point 2 to point 3 and then draws to point 4.
                HpglEmit(c, "<");
                Delta(span, c, points[last], points[at]);
            }
            for (uint32_t i = at + 1; i < at + n; ++i) Delta(span, c, points[i - 1], points[i]);
            last = at + n - 1;
        }
        // A part of one point draws nothing, but its point is still passed over so that later
        // parts start at the right place.
        at += n;
    }
    HpglEmit(c, ";");
    return 0;
}

int32_t HpglWritePolygon(SpanContext* span, const EEL_POINT* points, uint16_t count) {
    if (!points || count < 3) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    // PM0 opens the polygon buffer with the current pen position as first vertex, so the move has
    // to come before it.
    Move(span, c, "PU%ld,%ldPDPM0PE", points[0]);
    Ring(span, c, points, count);
    HpglEmit(c, ";PM2");
    FillOrEdge(span, c);
    return 0;
}

// Collects all rings in one polygon buffer, so that the fill rule sees them together and an inner
// ring can be a hole.
int32_t HpglWritePolygonSet(SpanContext* span, const EEL_POINT* points, uint16_t total, const uint16_t* counts,
                            uint16_t rings) {
    if (!points || !counts || rings == 0 || total == 0) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    Move(span, c, "PU%ld,%ldPM0PE", points[0]);
    uint32_t at = 0, from = 0;
    for (uint32_t ring = 0; ring < rings; ++ring) {
        const uint32_t n = at < total ? std::min<uint32_t>(counts[ring], total - at) : 0;
        // PM1 closes the previous ring and keeps the buffer open. It is an instruction of its own,
        // so the encoded run ends before it and a new PE follows.
        if (ring > 0) HpglEmit(c, "PM1PE");
        if (n > 2) {
            // Ring returns to its own first point, so the step to the next ring is measured from
            // there and not from the last point in the list.
            if (ring > 0) Delta(span, c, points[from], points[at]);
            Ring(span, c, points + at, n);
            from = at;
        }
        // Also sent for a ring of fewer than three points, because its PE is already open.
        HpglEmit(c, ";");
        at += n;
    }
    HpglEmit(c, "PM2");
    FillOrEdge(span, c);
    return 0;
}

// Fills the buffered polygon and, where the line colour differs from the fill colour, draws its
// edge with the line pen. FP leaves the buffer intact, so EP can use it again. FillMode 0 writes
// nothing here; FillOrEdge and HpglWriteEllipse handle it themselves.
void HpglWriteFill(SpanContext* span) {
    HpglWriteContext* c = HpglContextOf(span);
    const bool same = c->FillColour == c->LineColour;
    switch (c->FillMode) {
    case 1:
        if (same) {
            HpglSelectPen(c, c->LineColour, c->LinePen);
            HpglEmitf(c, "FP%d", c->FillRule);
        } else {
            HpglSelectPen(c, c->FillColour, c->FillPen);
            HpglEmitf(c, "FP%d", c->FillRule);
            HpglSelectPen(c, c->LineColour, c->LinePen);
            HpglEmit(c, "EP");
        }
        break;
    case 2:
        if (same) {
            HpglSelectPen(c, c->LineColour, c->LinePen);
            // TR0 follows at once, so that transparency mode applies to this fill only.
            HpglEmitf(c, "TR1FP%dTR0", c->FillRule);
        } else {
            HpglSelectPen(c, c->FillColour, c->FillPen);
            HpglEmitf(c, "TR1FP%d", c->FillRule);
            HpglSelectPen(c, c->LineColour, c->LinePen);
            HpglEmit(c, "EPTR0");
        }
        break;
    case 3: HpglWriteHatchFill(span); break;
    default: break;
    }
}

// Fills the same buffered polygon once for each collected hatch line, then draws the edge.
void HpglWriteHatchFill(SpanContext* span) {
    HpglWriteContext* c = HpglContextOf(span);
    for (int32_t i = 0; c->HatchLines && i < c->HatchLinesStored; ++i) {
        HpglWriteHatchPass(span, c->HatchLines[i]);
        HpglEmitf(c, "FP%d", c->FillRule);
    }
    // The passes changed line type, pen and width, so all three are set back before EP, or the
    // edge would look like the last hatch line.
    HpglEmit(c, c->CurrentDashText);
    HpglSelectPen(c, c->LineColour, c->LinePen);
    char width[20];
    if (HpglFormat(width, sizeof width, c->LineWidth, 3)) HpglEmitf(c, "PW%sEP", width);
    else HpglEmit(c, "EP");
}

// Sets pen, width, line type and fill type for one hatch line; the FP that draws it is sent by
// HpglWriteHatchFill.
void HpglWriteHatchPass(SpanContext* span, const HatchLineRecord& line) {
    HpglWriteContext* c = HpglContextOf(span);
    HpglSelectPen(c, line.Colour, c->ChosenPen);
    char pixel[20];
    std::string text = "PW";
    // One pixel of the layer in millimetres: 254 pixels per inch gives 0.1. If the number cannot
    // be made, PW goes out bare and selects the default width.
    if (HpglFormat(pixel, sizeof pixel, 25.4 / double(span->xRes > 0 ? span->xRes : 1016), 3)) text += pixel;
    if (line.DashCount == 0) {
        text += "ULLT";
        HpglEmit(c, text.c_str());
    } else {
        HpglEmit(c, text.c_str());
        // Keeps HpglWriteDashPattern from storing the hatch's dashes in CurrentDashText, which the
        // edge needs afterwards.
        c->WritingHatchDash = 1;
        HpglWriteDashPattern(span, nullptr, line.Dashes, line.DashCount, uint32_t(line.Unit), 0);
        c->WritingHatchDash = 0;
    }
    int32_t a = HpglTrunc(line.Angle);
    // C++ remainders keep the sign, so -30 becomes 330. -360 becomes 360 and is turned to 0 below;
    // 750 becomes 30.
    if (a < 0) a = a % 360 + 360;
    else if (a > 0) a = a % 360;
    if (a == 360) a = 0;
    // A millimetre is 40 plotter units, so a spacing of 2.5 mm gives 100. The sign of the spacing
    // is dropped.
    const int32_t s = HpglTrunc(std::fabs(HpglMeasureToMm(uint32_t(line.Unit), line.Spacing, span->xRes)) * 40 + 0.5);
    HpglEmitf(c, "FT3,%d,%d", s, a);
}

// Defines line type 2 in percent of the pattern's length and selects it with that length in
// millimetres. Negative entries are gaps. No entries at all gives "ULLT", the default solid line.
int32_t HpglWriteDashPattern(SpanContext* span, const char*, const double* dashes, uint32_t count, uint32_t unit,
                             uint32_t flags) {
    HpglWriteContext* c = HpglContextOf(span);
    std::string text;
    if (count == 0 || !dashes) {
        text = "ULLT";
    } else {
        // A drawn element shorter than a plotter unit is a dot: written as 0 and left out of the
        // pattern's length (the reader keeps dots as 0.01 %, which would leave every value
        // fractional and the sum of the others short of 100).
        const double plotterUnit = 25.4 / 1016;
        auto dot = [&](double mm) { return mm >= 0 && mm < plotterUnit; };
        double total = 0, all = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const double mm = HpglMeasureToMm(unit, dashes[i], span->xRes);
            all += std::fabs(mm);
            if (!dot(mm)) total += std::fabs(mm);
        }
        // Reached when every element is a dot; their summed length then serves as the pattern
        // length.
        if (total <= 0) total = all;
        text = "UL2";
        char number[20];
        auto append = [&](double percent) {
            if (HpglFormat(number, sizeof number, percent, 3)) text += ",", text += number;
        };
        bool seenFirst = false, leading = false, lastWasGap = false;
        double leadingGap = 0, lastValue = 0;
        std::string beforeLast;   // the text before the last value, to fold the leading gap into it
        uint32_t k = 1;
        // UL takes at most 20 values. k counts the leading gap too, although that is appended only
        // after the loop.
        for (uint32_t i = 0; i < count && k <= 20; ++i) {
            double mm = HpglMeasureToMm(unit, dashes[i], span->xRes);
            // A dot between two gaps is written as a dash of 0 %: dropped, a dotted style would
            // plot solid. Beside a dash it adds nothing.
            if (dot(mm)) {
                // The pattern repeats, so the neighbours wrap round: the first element's left
                // neighbour is the last one.
                if (!(dashes[(i + count - 1) % count] < 0 && dashes[(i + 1) % count] < 0)) continue;
                mm = 0;
            }
            if (!seenFirst) {
                // UL begins with a drawn value, so a gap at the start is held back and put at the
                // end, which leaves the repeating cycle the same.
                seenFirst = true;
                if (mm < 0) {
                    leading = true;
                    leadingGap = std::fabs(mm) / total * 100;
                    ++k;
                    continue;
                }
            }
            beforeLast = text;
            lastValue = std::fabs(mm) / total * 100;
            lastWasGap = mm < 0;
            append(lastValue);
            ++k;
        }
        if (leading) {
            // A pattern that also ends with a gap: the two gaps become one, so that the values
            // still alternate and sum to 100.
            if (lastWasGap) {
                // For -2, 6, -2 mm the length is 10 and the text "UL2,60,20" goes back to "UL2,60"
                // and gets 20 + 20, giving "UL2,60,40".
                text = beforeLast;
                append(lastValue + leadingGap);
            } else {
                append(leadingGap);
            }
        }
        // An adaptive pattern (flag 1) stays adaptive: a plotter fits it to each segment, as the
        // plot we read asked for.
        text += (flags & 1) ? "LT-2," : "LT2,";
        if (HpglFormat(number, sizeof number, total, 3)) text += number;
        text += ",1";
    }
    HpglEmit(c, text.c_str());
    // Remembered so that HpglWriteHatchFill can send the line type again after its passes.
    if (c->WritingHatchDash == 0) snprintf(c->CurrentDashText, sizeof c->CurrentDashText, "%s", text.c_str());
    return 0;
}

int32_t HpglCollectHatchLine(SpanContext* span, const char*, const double* dashes, uint32_t count, uint32_t unit,
                             uint8_t, double, double, double angle, double, double spacing, uint32_t colour) {
    HpglWriteContext* c = HpglContextOf(span);
    // Lines beyond the allocated count are dropped, and so is one without a dash array.
    if (!dashes || !c->HatchLines || c->HatchLinesStored >= c->HatchLineCount) return 0;
    HatchLineRecord& r = c->HatchLines[c->HatchLinesStored++];
    // Held to the size of Dashes before the copy, which uses the held count.
    r.DashCount = uint8_t(std::min<uint32_t>(count, 41));
    memcpy(r.Dashes, dashes, sizeof(double) * r.DashCount);
    r.Unit = int32_t(unit);
    r.Angle = angle;
    r.Spacing = spacing;
    r.Colour = colour;
    return 0;
}

// Draws circular arcs only; unequal radii return -1 with nothing written. Angles come in
// millionths of a degree.
int32_t HpglWriteArc(SpanContext* span, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t, int32_t start,
                     int32_t end) {
    if (rx != ry) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    HpglSelectPen(c, c->LineColour, c->LinePen);
    // The difference is taken in 64 bits, where it cannot overflow. An arc from 350 to 10 degrees
    // gives -340, corrected below to a sweep of 20.
    double sweep = double(int64_t(end) - start) * 0.000001;
    if (sweep < 0) sweep += 360;
    const double theta = double(start) * 0.000001 * 0.01745329251888889;
    const double r = double(rx);
    // Layer y grows downwards, so the sine is subtracted: a start of 90 degrees lies at cy - r.
    const HpglPoint s = HpglToPlotter(span, HpglTrunc(std::cos(theta) * r + cx), HpglTrunc(cy - std::sin(theta) * r));
    const HpglPoint o = HpglToPlotter(span, cx, cy);
    char number[20];
    if (!HpglFormat(number, sizeof number, sweep, 10)) return 0;
    HpglEmitf(c, "PU%ld,%ldPDAA%ld,%ld,%sPU", long(s.x), long(s.y), long(o.x), long(o.y), number);
    return 0;
}

int32_t HpglWriteEllipse(SpanContext* span, int32_t cx, int32_t cy, int32_t ex, int32_t ey, int32_t) {
    // The corner must be equally far from the centre in x and y, which makes the shape a circle;
    // anything else returns -1.
    if (std::llabs(int64_t(ex) - cx) != std::llabs(int64_t(ey) - cy)) return -1;
    HpglWriteContext* c = HpglContextOf(span);
    const HpglPoint centre = HpglToPlotter(span, cx, cy), corner = HpglToPlotter(span, ex, ey);
    // Measured between converted points, so the radius is already in plotter units.
    const long r = std::labs(long(centre.x) - long(corner.x));
    if (c->FillMode != 0) {
        // CI inside polygon mode puts the circle into the buffer, where HpglWriteFill finds it as
        // it would any polygon.
        HpglEmitf(c, "PU%ld,%ldPDPM0CI%ldPM2", long(centre.x), long(centre.y), r);
        c->FillRule = 0;
        HpglWriteFill(span);
    } else {
        HpglSelectPen(c, c->LineColour, c->LinePen);
        HpglEmitf(c, "PU%ld,%ldCI%ld", long(centre.x), long(centre.y), r);
    }
    return 0;
}
