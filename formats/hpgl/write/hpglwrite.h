// The HP-GL/2 writer: one edit layer as a plot file, walked by the element library's span
// walker, whose callbacks these are. Pasted rasters go out as RTL raster graphics.
#pragma once

#include "vx/eel_span.h"
#include "vx/obj.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/types.h"

#include <cstdint>

// One line family of the current hatch style.
struct HatchLineRecord {
    double Dashes[41];
    uint8_t DashCount;
    int32_t Unit;
    double Angle;
    double Spacing;
    uint32_t Colour;
};

// A clip window in plotter units.
struct HpglWindow {
    int32_t x1, y1, x2, y2;
};
constexpr int32_t kHpglWindowLevels = 16;

struct HpglWriteContext {
    SpanCaps Options;
    OBJ_Object* Out;
    int32_t SkippedElements;
    int32_t ChosenPen;
    uint32_t ChosenPenColour;
    int32_t LinePen;
    uint32_t LineColour;
    int32_t LineStyle;
    int32_t LineEnd, LineJoin;
    double LineWidth;
    char CurrentDashText[256];
    int32_t FillMode;
    int32_t FillRule;
    int32_t FillPen;
    uint32_t FillColour;
    int32_t HatchStyle;
    int32_t HatchLineCount;
    HatchLineRecord* HatchLines;
    int32_t HatchLinesStored;
    int32_t WritingHatchDash;
    // The pen and colour of the last selection written: an element's pen number (code 33)
    // arriving with the colour already written still has to be selected.
    int32_t WrittenPen;
    uint32_t WrittenPenColour;
    // The first failed write: nothing more is written and the call answers -1.
    int32_t WriteFailed;
    // Groups clipped by a window (their first member a mask polygon) are written inside an IW:
    // the nesting depth, and for each open level its window, or x1 > x2 for none.
    int32_t GroupDepth;
    HpglWindow Windows[kHpglWindowLevels];
};

struct HpglPoint {
    int32_t x, y;
};

extern "C" VX_EXPORT int32_t iHPGL_WriteFile(OBJ_Object* layer, OBJ_Object* file);

HpglWriteContext* HpglContextOf(SpanContext* span);
int32_t HpglWriteControl(SpanContext* span, int32_t code);

// Shared by every primitive writer.
// Toward zero, held to 32 bits (a NaN as 0): no layer makes a conversion undefined.
int32_t HpglTrunc(double v);
void HpglEmit(HpglWriteContext* c, const char* text);
void HpglEmitBytes(HpglWriteContext* c, const void* bytes, int32_t count);
void HpglEmitf(HpglWriteContext* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
HpglPoint HpglToPlotter(SpanContext* span, int32_t x, int32_t y);
HpglPoint HpglPlotterDelta(SpanContext* span, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void HpglEncodePeNumber(HpglWriteContext* c, int64_t n);
void HpglSelectPen(HpglWriteContext* c, uint32_t colour, int32_t pen);
double HpglMeasureToMm(uint32_t unit, double value, int32_t xres);
// W and H of the page in plotter units, without the margin of 100.
void HpglPageExtent(SpanContext* span, int64_t* w, int64_t* h);
// Fixed-point text with at most `decimals` decimals into a field of `field` characters;
// false when it cannot be made.
bool HpglFormat(char* out, int32_t field, double value, int32_t decimals);

// Vector primitives, fills, hatches and line types.
int32_t HpglWriteLine(SpanContext* span, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t HpglWritePolyline(SpanContext* span, const EEL_POINT* points, uint16_t count);
int32_t HpglWritePolylineSet(SpanContext* span, const EEL_POINT* points, uint16_t total, const uint16_t* counts,
                             uint16_t parts);
int32_t HpglWritePolygon(SpanContext* span, const EEL_POINT* points, uint16_t count);
int32_t HpglWritePolygonSet(SpanContext* span, const EEL_POINT* points, uint16_t total, const uint16_t* counts,
                            uint16_t rings);
int32_t HpglWriteArc(SpanContext* span, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t reserved,
                     int32_t start, int32_t end);
int32_t HpglWriteEllipse(SpanContext* span, int32_t cx, int32_t cy, int32_t ex, int32_t ey, int32_t rotation);
int32_t HpglWriteDashPattern(SpanContext* span, const char* name, const double* dashes, uint32_t count, uint32_t unit,
                             uint32_t flag);
int32_t HpglCollectHatchLine(SpanContext* span, const char* name, const double* dashes, uint32_t count, uint32_t unit,
                             uint8_t flag, double originX, double originY, double angle, double offset, double spacing,
                             uint32_t colour);
void HpglWriteFill(SpanContext* span);
void HpglWriteHatchFill(SpanContext* span);
void HpglWriteHatchPass(SpanContext* span, const HatchLineRecord& line);

// Pasted rasters as RTL.
int32_t HpglWritePaste(SpanContext* span, EEL_OBJECT* paste);
int32_t RtlRunLengthEncode(const uint8_t* row, uint8_t* out, int32_t length);
int32_t RtlDeltaRowEncode(const uint8_t* row, const uint8_t* seed, uint8_t* out, int32_t length);
uint8_t RtlPartialByte(const int32_t* positions, int32_t count);
void RtlWriteBilevelRaster(SpanContext* span, const RSL_Slot* slots, int32_t width, int32_t length, int32_t dw,
                           int32_t dh, int32_t transparency);
void RtlWriteIndexedRaster(SpanContext* span, const RSL_Slot* slots, int32_t width, int32_t length, int32_t dw,
                           int32_t dh, int32_t transparency, const SEL_CLOR* colours);
void RtlWriteRgbRaster(SpanContext* span, const RSL_Slot* slots, int32_t width, int32_t length, int32_t dw,
                       int32_t dh, int32_t transparency);
void RtlWritePalette(SpanContext* span, const SEL_CLOR* colours);

