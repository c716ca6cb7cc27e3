// Chart models: one chart substream read into a self-contained record (type and options,
// cached data, the series' links to worksheet cells, the formats of frames, series, axes,
// texts and legend), queued on the reader until it is drawn or the worksheet ends.
//
// Ownership: a model owns every text, formula and array in it; the reader's queue owns the
// models (XLS_ChartFree, XLS_ChartFreeQueue).
#pragma once

#include "excel.h"

#include <cstdint>

namespace txt::xls {

inline constexpr uint32_t kChartSeries = 32, kChartColumns = 256, kChartRows = 65536;

struct ChartLineFormat {
    uint32_t present, colour;
    uint16_t pattern;
    int16_t weight;
    uint16_t flags, colourIndex;
};
struct ChartAreaFormat {
    uint32_t foreground, background;
    uint16_t pattern, flags, foregroundIndex, backgroundIndex;
};
struct ChartMarkerFormat {
    uint32_t present, foreground, background;
    uint16_t kind, flags, foregroundIndex, backgroundIndex;
    uint32_t size;
};
struct ChartTextFormat {
    uint8_t horizontal, vertical;
    uint16_t backgroundMode;
    uint32_t colour;
    uint32_t x, y, width, height;
    uint16_t flags, colourIndex, flags2, rotation;
};
struct ChartPosition {
    uint16_t topLeftMode, bottomRightMode;
    uint32_t x1, y1, x2, y2;
};
struct ChartTickFormat {
    uint8_t major, minor, labelPosition, backgroundMode;
    uint32_t labelColour;
    uint16_t flags, colourIndex, rotation;
};
struct ChartDataFormat {
    uint16_t pointIndex, seriesIndex, seriesNumber, flags;
};
struct ChartLink {
    uint16_t objectKind, first, second;
};

// A linked text: a title, an axis title, the legend's text.
struct ChartText {
    ChartLineFormat line;
    ChartAreaFormat area;
    ChartPosition position;
    uint16_t font;
    ChartLink link;
    ChartTextFormat format;
    uint16_t length;
    char* text;
};

struct ChartFormula {
    uint16_t format, length;
    uint8_t* bytes;
};

struct ChartSeries {
    uint16_t categoryKind, valueKind, categoryCount, valueCount, bubbleKind, bubbleCount;
    ChartLineFormat line;
    ChartAreaFormat area;
    ChartDataFormat data;
    ChartMarkerFormat marker;
    uint16_t labelFlags;
    uint16_t titleRow, titleColumn;
    uint16_t nameLength;
    char* name;
    ChartFormula values, categories;
    // Cells of the worksheet collected through the formulas, in the order met.
    uint16_t collectedCategoryCount;
    char** collectedCategoryTexts;
    double* collectedCategoryNumbers;
    uint16_t collectedValueCount;
    double* collectedValues;
    // The chart's own cached data of this series' column, by row.
    char** cachedCategoryTexts;
    double* cachedCategoryNumbers;
    double* cachedValues;
};

struct ChartDefaultText {
    ChartTextFormat format;
    ChartPosition position;
    uint16_t font;
};

struct ChartAxis {
    uint16_t kind;
    ChartPosition position;
    ChartLineFormat lines[4];  // axis line, major gridlines, minor gridlines, walls or floor
    ChartTickFormat tick;
    uint16_t numberFormat;     // 0xFFFF none
    uint16_t font;
    double maximum, minimum, majorUnit, minorUnit;
    uint16_t rangeFlags, majorGridlines;
};

struct ChartLegend {
    uint32_t x, y, width, height;
    uint8_t kind;
    uint16_t flags;
    ChartPosition positions[2];
    ChartLineFormat line;
    ChartAreaFormat area;
    ChartTextFormat text;
    uint16_t font;
};

struct ChartModel {
    uint32_t seriesCount;
    uint32_t chartType;  // 0 column ... 10 filled radar, 16 none
    int16_t barOverlap, barGap;
    uint16_t barFlags, lineFlags;
    int16_t pieAngle, pieExplosion, pieHole;
    uint16_t areaFlags, bubbleRatio, bubbleKind, scatterFlags, radarFlags;
    uint32_t firstRow, rowLimit;
    uint16_t firstColumn, columnLimit;
    float x, y, width, height;
    ChartLineFormat chartLine;
    ChartAreaFormat chartArea;
    uint32_t plotX, plotY, plotWidth, plotHeight;
    ChartLineFormat plotLine;
    ChartAreaFormat plotArea;
    ChartSeries series[kChartSeries];
    uint16_t sheetFlags, blankMode;
    ChartDefaultText defaultTexts[4];
    ChartAxis axes[3];
    ChartText attached[2];
    ChartLegend legend;
    struct {
        ChartDataFormat data;
        ChartLineFormat line;
        ChartAreaFormat area;
        ChartMarkerFormat marker;
        uint16_t labelFlags;
    } legendEntry;
    ChartText title, second;
    uint32_t sheetRows;  // the used rows of the sheet the chart was read in
    ChartModel* next;
};

}  // namespace txt::xls

using txt::xls::ChartModel;

uint32_t XLS_ChartRead(ExcelReader* r, OBJ_Object* h);
void XLS_ChartInitDefaults(ChartModel* m);
void XLS_ChartCollectCategoryCell(ExcelReader* r, uint32_t row, uint32_t column, const char* text, int32_t length, double number,
                                  int32_t isNumber);
void XLS_ChartCollectValueCell(ExcelReader* r, uint32_t row, uint32_t column, double number);
void XLS_ChartFree(ChartModel* m);
void XLS_ChartFreeQueue(ExcelReader* r);
// Format blocks, read from the stream at a record's body.
void XLS_ChartReadLineFormat(ExcelReader* r, OBJ_Object* h, txt::xls::ChartLineFormat* f);
void XLS_ChartReadAreaFormat(ExcelReader* r, OBJ_Object* h, txt::xls::ChartAreaFormat* f);
void XLS_ChartReadDataFormat(ExcelReader* r, OBJ_Object* h, txt::xls::ChartDataFormat* f);
void XLS_ChartReadMarkerFormat(ExcelReader* r, OBJ_Object* h, txt::xls::ChartMarkerFormat* f);
void XLS_ChartReadText(ExcelReader* r, OBJ_Object* h, txt::xls::ChartTextFormat* f);
void XLS_ChartReadPos(ExcelReader* r, OBJ_Object* h, txt::xls::ChartPosition* f);

// Chart pictures: the head of the queue drawn into a point-unit metafile kept on the reader
// (width and height in twips, or 0 for the chart's own size), then popped; the metafile's size.
uint32_t XLS_ChartRender(ExcelReader* r, int32_t width, int32_t height);
// A chart sheet whose chart heads the queue as a page of its own holding the picture,
// titled with the sheet's name (none for a null entry).
int32_t XLS_ChartSheetEmit(ExcelReader* r, const ExcelSheetEntry* sheet);
void XLS_ChartAxisScale(double* unit, double* maximum, double largest, double smallest, double* minimum);
void XLS_ChartFormatValue(char* out, double value, double unit);  // out: 64 bytes
void XLS_ChartDrawColumns(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawBars(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawLines(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawArea(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawPie(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawDoughnut(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawScatter(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
void XLS_ChartDrawRadar(os::gdi::HDC dc, ExcelReader* r, ChartModel* m, double width, double height);
// The radar chart's own scale: XLS_ChartAxisScale's steps with other ladders.
void XLS_ChartRadarScale(double* unit, double* maximum, double largest, double smallest, double* minimum);
