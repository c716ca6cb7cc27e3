// The import settings record of one vector load (a page keeps the last one as property
// 137): the mapping between a drawing's units and work coordinates, as the vector file hub
// makes it (EFL_CreateInfo) and its readers and the document model fill it. Records are
// copied whole; a block shorter than this layout is not one.
#pragma once

#include <stdint.h>

typedef struct EFL_ImportMeasure {
    int32_t unit;
    double width, height;
} EFL_ImportMeasure;

typedef struct EFL_ImportInfo {
    int32_t format;            // the format whose settings computed the factor
    double xScale, yScale;     // work units per drawing unit
    double xMin, yMin, xMax, yMax;  // the drawing's extents in its units
    double readerBlock[4];
    int32_t xOffset, yOffset;  // work-coordinate offsets
    double secondExtents[4];
    int32_t readerFlag;
    double transform[9];
    double readerDoubles1[10];
    double readerDoubles2[27];
    int32_t readerIntegers[8];
    int32_t factorSet;         // 1 once the factor was computed for this record
    int32_t geo;               // 1: the mapping places a georeferenced raster
    int32_t savedState[24];
    int32_t savedStateFormat;
    int32_t xResolution, yResolution;
    EFL_ImportMeasure plotSize;
} EFL_ImportInfo;
