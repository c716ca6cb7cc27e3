// The polyline converters and the wide-polyline builder that thick circles and arcs share.
#pragma once

#include "acd_bodies.h"
#include "driver/acd_driver.h"

// Declares the calls and shared shapes that take polylines from vertex records to drawn output.
// Vertices travel as arrays of AcdPolylineVertex with a separate count, and the drawing and
// outline calls read them through const pointers. A wide outline travels in an AcdOutlineStrips,
// which is writable for the calls that build it, append to it and emit it. C linkage rules out
// overloads, so each function needs a name of its own.
enum {
    ACD_POLYLINE_CAPACITY = 13653,   // vertex records in the shared buffer
    ACD_OUTLINE_STRIPS = 100,
};

// A band: its first points in order, then its second points in reverse order.
typedef struct AcdOutlineStrip {
    double (*first)[3];    // on the right of the direction of travel
    double (*second)[3];   // on the left
    // One count serves both arrays: 4 pairs describe an 8-point band, first[0] to first[3] and
    // then second[3] back to second[0].
    int32_t pairs;
} AcdOutlineStrip;

typedef struct AcdOutlineStrips {
    AcdOutlineStrip strips[ACD_OUTLINE_STRIPS];
    // As an index into strips it must stay from 0 to 99.
    int32_t current;
} AcdOutlineStrips;

extern "C" {
int32_t acd_BeginPolyline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_AddPolylineVertex(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_FinishPolyline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertLwPolyline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
void acd_PreparePolylineVertices(AcdPolylineState* state, int32_t capacity);
void acd_DetectVaryingWidth(void);
int32_t acd_EmitPolyline(const AcdPolylineVertex* v, int32_t count, double width, AcdEntityHeader* h, int32_t* pair,
                         int32_t space, const AcdLayerSlot* layer);
int32_t acd_ExpandBulges(const AcdPolylineVertex* v, int32_t count, AcdPolylineVertex* out, int32_t capacity,
                         int32_t* segmentCounts);
// Unlike end, start is not const: the call may write through it, so pass a writable array and not
// the source vertices.
int32_t acd_SubdivideBulge(AcdPolylineVertex* start, const AcdPolylineVertex* end, int32_t current, int32_t capacity);
void acd_BulgeMidpoint(AcdPolylineVertex* out, const AcdPolylineVertex* a, const AcdPolylineVertex* b, double bulge);
int32_t acd_BuildWideOutline(const AcdPolylineVertex* v, int32_t count, AcdOutlineStrips* strips, int32_t closed,
                             int32_t capacity, int32_t limit);
void acd_SegmentStartCap(const AcdPolylineVertex* s, const AcdPolylineVertex* e, double (*out)[3]);
void acd_SegmentEndCap(const AcdPolylineVertex* s, const AcdPolylineVertex* e, double (*out)[3]);
int32_t acd_JoinSegments(const double* prev, const double* next, const AcdPolylineVertex* vertex, double width,
                         double (*out)[3]);
void acd_AppendOutlinePair(AcdOutlineStrips* strips, const double* first, const double* second, int32_t capacity,
                           int32_t limit);
int32_t acd_EmitWideOutline(AcdOutlineStrips* strips, AcdEntityHeader* h, int32_t* pair, int32_t space,
                            const AcdLayerSlot* layer);
void acd_RotatePoint(double* rx, double* ry, double cx, double cy, double x, double y, double angle);
}
