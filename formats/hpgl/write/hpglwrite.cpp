// The writer's entry, its context, the control callback (header, trailer, attribute changes)
// and what every primitive writer shares: output, coordinates, PE numbers, pens, measures.
#include "hpglwrite.h"

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hpgl_write_out {

constexpr char kEsc = 0x1B;

// Both the header and HpglToPlotter ask this, so the setting must stay the same through a whole
// plot or the page and its coordinates disagree. Without settings the answer is false.
bool PlotterCoordinates() {
    const auto* s = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    return s && s->saveAsPlotterCoords != 0;
}

// A missing resolution counts as 1016, which makes a work unit one plotter unit and keeps the
// divisions away from zero.
double Res(int32_t res) { return res > 0 ? double(res) : 1016.0; }

// 4096 extended units to a work unit, a work unit one dot at the map's resolution.
double ToPlotter(double extended, int32_t res) { return extended * (1.0 / 4096) / Res(res) * 1016; }

// Can be called repeatedly, since the pointer is cleared: a change of hatch, the trailer and the
// end of iHPGL_WriteFile all do.
void FreeHatchLines(HpglWriteContext* c) {
    if (c->HatchLines) RMM_Free(c->HatchLines);
    c->HatchLines = nullptr;
    c->HatchLinesStored = 0;
}

// Writes the header and sets the context to match what it told the plotter. The change handlers
// write only differences from these fields, so a value altered here on one side alone would leave
// the plot with a wrong pen, width or style.
void Begin(SpanContext* span, HpglWriteContext* c) {
    int64_t w = 0, h = 0;
    HpglPageExtent(span, &w, &h);
    w += 100, h += 100;
    char header[256];
    int n = snprintf(header, sizeof header, "%c%%-1BBP;IN;", kEsc);
    // The longer side comes first in PS here: an extent of 300 by 500 grows by 100 each way and
    // gives PS600,400.
    if (PlotterCoordinates() && h > w)
        n += snprintf(header + n, sizeof header - size_t(n), "PS%ld,%ld;RO90;IP1,1,1016,1016;", long(h), long(w));
    else
        n += snprintf(header + n, sizeof header - size_t(n), "PS%ld,%ld%s", long(w), long(h),
                      w >= h ? "RO90;IP0,0,1016,1016;IR0,100;SC0,1016,0,1016MC1,0;"
                             : "RO180;IP0,0,1016,1016;IR0,100;SC0,1016,0,1016MC1,0;");
    snprintf(header + n, sizeof header - size_t(n), "LT;TR0;CO\"Plotted By Vexilor rev=1 cs=1\";");
    HpglEmit(c, header);
    // The pen and colour agree with the SP1PC1,255,0,0 below, so a first element in that pen and
    // colour needs no new selection.
    c->ChosenPen = c->WrittenPen = 1;
    c->ChosenPenColour = c->WrittenPenColour = 0xFF0000;
    HpglEmitf(c, "NP%dSP1PC1,255,0,0", 256);
    c->FillMode = 0;
    c->FillRule = 0;
    c->FillPen = 1;
    c->FillColour = 0xFF0000;
    c->HatchStyle = 0;
    c->HatchLineCount = 1;
    c->HatchLinesStored = 0;
    c->WritingHatchDash = 0;
    c->LinePen = 1;
    c->LineColour = 0xFF0000;
    c->LineStyle = 0;
    c->LineWidth = 0.35;
    c->LineEnd = 0;
    c->LineJoin = 0;
    snprintf(c->CurrentDashText, sizeof c->CurrentDashText, "ULLT");
}

// The leading semicolon ends whatever instruction the last element left open. The arrays hold no
// terminating zero, so sizeof is the exact count to send.
void End(HpglWriteContext* c) {
    FreeHatchLines(c);
    const char trailer[] = {';', 'P', 'U', 'S', 'P', '0', ';', 'P', 'G', ';', kEsc};
    HpglEmitBytes(c, trailer, sizeof trailer);
    const char end[] = {'E', kEsc};
    HpglEmitBytes(c, end, sizeof end);
}

// Sends only what differs from the context, except the colour, which is just recorded with the
// chosen pen. Widths are compared in millimetres, so the same width given in another unit writes
// nothing.
void LineChanged(SpanContext* span, HpglWriteContext* c) {
    const SpanState& s = *span->state;
    const double w = HpglMeasureToMm(s.lineWidth.unit, s.lineWidth.value, span->xRes);
    if (w != c->LineWidth) {
        c->LineWidth = w;
        char number[10];
        if (HpglFormat(number, sizeof number, w, 3)) HpglEmitf(c, "PW%s", number);
    }
    if (s.lineColour != c->LineColour) {
        c->LinePen = c->ChosenPen;
        c->LineColour = s.lineColour;
    }
    if (int32_t(s.lineStyle) != c->LineStyle) {
        c->LineStyle = int32_t(s.lineStyle);
        if (auto style = reinterpret_cast<SpanLineStyleProc>(span->query[3]))
            style(span, int32_t(s.lineStyle), HpglWriteDashPattern);
    }
    // A bare LA would give the plot its default ends and joins back, so each is written as its
    // kind and value: the engine's round (0) as 4, a flat end as 1 (butt), no join as 6.
    if (int32_t(s.cap) != c->LineEnd) {
        c->LineEnd = int32_t(s.cap);
        HpglEmitf(c, "LA1,%d", c->LineEnd == 0 ? 4 : 1);
    }
    if (int32_t(s.join) != c->LineJoin) {
        c->LineJoin = int32_t(s.join);
        HpglEmitf(c, "LA2,%d", c->LineJoin == 0 ? 4 : 6);
    }
}

// Turns the fill style into the context's FillMode and collects the lines of a hatch. The fill
// colour is only recorded here, along with the pen chosen at the time.
void AreaChanged(SpanContext* span, HpglWriteContext* c) {
    const SpanState& s = *span->state;
    if (s.fillColour != c->FillColour) {
        c->FillPen = c->ChosenPen;
        c->FillColour = s.fillColour;
    }
    switch (s.fillStyle) {
    case 1: c->FillMode = 1, HpglEmit(c, "FT"); break;
    case 2: c->FillMode = 1, HpglEmit(c, "SP0FT"); break;
    case 3: c->FillMode = 2, HpglEmit(c, "FT"); break;
    case 4: {
        c->FillMode = 3;
        const int32_t style = int32_t(s.hatch);
        auto position = reinterpret_cast<SpanHatchPositionProc>(span->query[6]);
        c->HatchLineCount = position ? int32_t(uint32_t(position(span, style))) : 0;
        // The lines are fetched again only for a new style. The old ones go first, then room is
        // made for the count just asked for, and the stored count returns to zero before
        // HpglCollectHatchLine is handed to the engine.
        if (style != c->HatchStyle) {
            c->HatchStyle = style;
            FreeHatchLines(c);
            if (c->HatchLineCount > 0)
                c->HatchLines = static_cast<HatchLineRecord*>(
                    RMM_CallocName(size_t(c->HatchLineCount), sizeof(HatchLineRecord), __FILE__, __LINE__));
            c->HatchLinesStored = 0;
            if (auto lines = reinterpret_cast<SpanHatchProc>(span->query[5])) lines(span, style, HpglCollectHatchLine);
        }
        break;
    }
    default: c->FillMode = 0; break;
    }
    // The sense is turned round: the engine's rule 0 becomes 1, and any other rule becomes 0.
    c->FillRule = s.fillRule == 0 ? 1 : 0;
}

// The window of a group whose first member is a mask polygon (the clip of a window the
// reader or an editor made), in plotter units; false for a group without one.
bool GroupWindow(SpanContext* span, EEL_OBJECT* g, HpglWindow* w) {
    const EEL_OBJECT* clip = g && g->type == EEL_TYPE_GROUP ? g->u.group.first : nullptr;
    if (!clip || clip->type != EEL_TYPE_POLYGON || !EEL_FLAG_MSK(clip->flags) || !clip->u.polygon.points ||
        clip->u.polygon.pointCount < 3)
        return false;
    // Starts inside out so that the first point sets all four sides. The extremes are taken after
    // conversion because HpglToPlotter turns the y axis over, which swaps top and bottom.
    w->x1 = w->y1 = INT32_MAX, w->x2 = w->y2 = INT32_MIN;
    for (uint32_t i = 0; i < clip->u.polygon.pointCount; i++) {
        const EEL_POINT& p = clip->u.polygon.points[i];
        if (p.x == EEL_MER_EMPTY && p.y == EEL_MER_EMPTY) return false;  // an unclipped group
        const HpglPoint q = HpglToPlotter(span, p.x, p.y);
        w->x1 = std::min(w->x1, q.x), w->x2 = std::max(w->x2, q.x);
        w->y1 = std::min(w->y1, q.y), w->y2 = std::max(w->y2, q.y);
    }
    return true;
}

// A window with x1 above x2 stands for none, and IW without numbers lifts the plotter's clipping.
void EmitWindow(HpglWriteContext* c, const HpglWindow& w) {
    if (w.x1 > w.x2) HpglEmit(c, "IW;");
    else HpglEmitf(c, "IW%d,%d,%d,%d;", w.x1, w.y1, w.x2, w.y2);
}

// The innermost open window, or none.
HpglWindow OpenWindow(const HpglWriteContext* c) {
    // The depth can exceed the levels stored, so the search starts no higher than the last stored
    // one. With windows at levels 0 and 2 only, closing level 2 finds level 0.
    for (int32_t d = std::min(c->GroupDepth, kHpglWindowLevels) - 1; d >= 0; d--)
        if (c->Windows[d].x1 <= c->Windows[d].x2) return c->Windows[d];
    return HpglWindow{1, 0, 0, 0};
}

// A group without a window still takes a level, so that each end meets its own begin. Groups
// nested deeper than kHpglWindowLevels are counted, but their windows are neither kept nor
// written.
void GroupBegins(SpanContext* span, HpglWriteContext* c) {
    HpglWindow w{1, 0, 0, 0};
    const bool clipped = GroupWindow(span, span->group, &w);
    if (c->GroupDepth < kHpglWindowLevels) c->Windows[c->GroupDepth] = w;
    c->GroupDepth++;
    if (clipped && c->GroupDepth <= kHpglWindowLevels) EmitWindow(c, w);
}

// An end without a begin is ignored. The surrounding window is written again only if the closing
// group had one of its own, since otherwise the plotter's window never changed.
void GroupEnds(HpglWriteContext* c) {
    if (c->GroupDepth <= 0) return;
    c->GroupDepth--;
    if (c->GroupDepth < kHpglWindowLevels && c->Windows[c->GroupDepth].x1 <= c->Windows[c->GroupDepth].x2)
        EmitWindow(c, OpenWindow(c));
}

} // namespace hpgl_write_out

using namespace hpgl_write_out;

// Cuts toward zero, so -2.7 becomes -2. NaN becomes 0 and values out of range stop at the limits,
// because a plain cast of those is undefined in C++.
int32_t HpglTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

HpglWriteContext* HpglContextOf(SpanContext* span) { return static_cast<HpglWriteContext*>(span->user); }

bool HpglFormat(char* out, int32_t field, double value, int32_t decimals) {
    return SEL_OS_ftoa(out, field, value, decimals) != nullptr;
}

// The first short write sets WriteFailed, and from then on nothing more is sent. Callers need no
// checks of their own: iHPGL_WriteFile looks at the flag once at the end.
void HpglEmitBytes(HpglWriteContext* c, const void* bytes, int32_t count) {
    if (c->WriteFailed || count <= 0) return;
    if (FLR_Write(c->Out, bytes, count) != count) c->WriteFailed = 1;
}

void HpglEmit(HpglWriteContext* c, const char* text) { HpglEmitBytes(c, text, int32_t(strlen(text))); }

// Meant for short instructions: text beyond 255 characters is cut to that length without setting
// WriteFailed.
void HpglEmitf(HpglWriteContext* c, const char* format, ...) {
    char text[256];
    va_list a;
    va_start(a, format);
    const int n = vsnprintf(text, sizeof text, format, a);
    va_end(a);
    if (n > 0) HpglEmitBytes(c, text, n < int(sizeof text) ? n : int(sizeof text) - 1);
}

// Each axis uses its own resolution, and the absolute difference allows for corners given in
// either order.
void HpglPageExtent(SpanContext* span, int64_t* w, int64_t* h) {
    const EEL_MER& m = span->rootMer;
    *w = HpglTrunc(ToPlotter(double(std::llabs(int64_t(m.x2) - m.x1)), span->xRes));
    *h = HpglTrunc(ToPlotter(double(std::llabs(int64_t(m.y2) - m.y1)), span->yRes));
}

HpglPoint HpglToPlotter(SpanContext* span, int32_t x, int32_t y) {
    if (!PlotterCoordinates()) return {HpglTrunc(ToPlotter(double(x), span->xRes)), HpglTrunc(ToPlotter(-double(y), span->yRes))};
    // The differences in 64 bits: far corners of a wide layer overflow 32.
    const EEL_MER& m = span->rootMer;
    const int64_t dx = int64_t(x) - m.x1;
    // With y1 = 1000 and y2 = 5000, a y of 5000 gives 0 and a y of 1000 gives 4000, so y grows
    // upward from the bottom edge.
    const int64_t dy = int64_t(m.y1) - y + std::llabs(int64_t(m.y2) - m.y1);
    return {HpglTrunc(ToPlotter(double(dx), span->xRes)), HpglTrunc(ToPlotter(double(dy), span->yRes))};
}

// Subtracts two converted points instead of converting the difference, so that a chain of relative
// moves doesn't drift. Points at 0.6, 1.2 and 1.8 units become 0, 1 and 1, with steps 1 and 0;
// cutting each step of 0.6 would give 0 every time.
HpglPoint HpglPlotterDelta(SpanContext* span, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const HpglPoint a = HpglToPlotter(span, x1, y1), b = HpglToPlotter(span, x2, y2);
    return {int32_t(int64_t(b.x) - a.x), int32_t(int64_t(b.y) - a.y)};
}

// The sign goes into the lowest bit, then base 64 digits follow, lowest first, with the last one
// in a higher range to end the number. 100 becomes 200, sent as 8 + 63 = 71 and 3 + 191 = 194; -5
// becomes 11, sent as 202.
void HpglEncodePeNumber(HpglWriteContext* c, int64_t n) {
    uint64_t v = n >= 0 ? uint64_t(n) * 2 : uint64_t(-(n + 1)) * 2 + 3;
    while (v >= 64) {
        const uint8_t b = uint8_t(v % 64 + 63);
        HpglEmitBytes(c, &b, 1);
        v /= 64;
    }
    const uint8_t last = uint8_t(v + 191);
    HpglEmitBytes(c, &last, 1);
}

// Writes nothing when both pen and colour are those last written. Otherwise the pen is selected
// and its colour defined again, so one pen number can serve several colours.
void HpglSelectPen(HpglWriteContext* c, uint32_t colour, int32_t pen) {
    if (pen == c->WrittenPen && colour == c->WrittenPenColour) return;
    c->ChosenPenColour = c->WrittenPenColour = colour;
    c->ChosenPen = c->WrittenPen = pen;
    // The header declares 256 pens, so a higher number is written as pen 0. The context keeps the
    // real number for the next comparison.
    const int32_t n = pen > 255 || pen == 0xFFFF ? 0 : pen;
    // The engine's white and black are the plotter's black and white.
    uint32_t rgb = colour == 0 ? 0xFFFFFFu : colour == 0xFFFFFFu ? 0u : colour;
    HpglEmitf(c, "SP%d,PC%d,%d,%d,%d", n, n, int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Unit 0 counts dots, so it alone needs the resolution: 40 dots at 400 are 2.54 mm. An unknown
// unit gives 0.
double HpglMeasureToMm(uint32_t unit, double value, int32_t xres) {
    switch (unit) {
    case 0: return value / Res(xres) * 25.4;
    case 1: return value * 25.4;
    case 2: return value * 10;
    case 3: return value;
    case 4: return value * 1000;
    case 5: return value * 304.79999999999995;
    case 6: return value * 0.3527336860670194;
    case 7: return value * 0.017638861940627592;
    default: return 0;
    }
}

// Returns 0 even after a failed write: the walk goes on and HpglEmitBytes drops its output. The
// line and area handlers copy ChosenPen, so a pen change has to arrive before them to count.
int32_t HpglWriteControl(SpanContext* span, int32_t code) {
    HpglWriteContext* c = HpglContextOf(span);
    switch (code) {
    case SPAN_BEGIN: Begin(span, c); break;
    case SPAN_END: End(c); break;
    case SPAN_LINE_CHANGED: LineChanged(span, c); break;
    case SPAN_AREA_CHANGED: AreaChanged(span, c); break;
    case SPAN_GROUP_BEGIN: GroupBegins(span, c); break;
    case SPAN_GROUP_END: GroupEnds(c); break;
    case SPAN_SKIPPED: c->SkippedElements = 1; break;
    case SPAN_PEN_CHANGED:
        // The element's pen is its outline's and its fill's even when their colours stay.
        c->ChosenPen = c->LinePen = c->FillPen = span->state->pen;
        break;
    default: break;
    }
    return 0;
}

// Returns -1 if the allocation, the walk or a write failed, 0x8000 if the plot was written but
// elements were skipped, and 0 otherwise. The context lives for this one call and reaches the
// callbacks through the span's user pointer.
extern "C" VX_EXPORT int32_t iHPGL_WriteFile(OBJ_Object* layer, OBJ_Object* file) {
    auto* c = static_cast<HpglWriteContext*>(RMM_CallocName(1, sizeof(HpglWriteContext), __FILE__, __LINE__));
    if (!c) return -1;
    c->Options = SpanCaps{0, 0, 1, 1};
    c->Out = file;
    // The entries go by position, and a null marks a callback that this writer doesn't supply.
    static const SpanCallbacks table = {HpglWriteControl, HpglWriteLine,      nullptr,      HpglWritePolyline,
                                        HpglWritePolygon, HpglWritePolygonSet, HpglWritePolylineSet, HpglWriteArc,
                                        HpglWriteEllipse, HpglWritePaste,     nullptr,      nullptr,
                                        nullptr,          nullptr,            nullptr};
    const int32_t walked = EEL_SpanLayer(layer, &table, c, &c->Options);
    // Frees lines still held if the walk stopped before its end callback.
    FreeHatchLines(c);
    // Both flags are copied out because the context is freed before they are tested.
    const int32_t skipped = c->SkippedElements, failed = c->WriteFailed;
    RMM_Free(c);
    if (walked == -1) return -1;
    if (failed) {
        // A cut plot is never kept: the file being replaced stays as it was.
        FLR_AbandonWrite(file);
        return -1;
    }
    return skipped ? 0x8000 : 0;
}
