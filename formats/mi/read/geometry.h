// The MI converters of points (section 61), drawn geometry (62), contours (63) and leaders and
// frames (71), with the stroking of arcs and arrow heads that texts and dimensions share.
#pragma once

#include "mi.h"

#include <cstdint>

int32_t mi_PointSection(MiReadState& s);
int32_t mi_GeometrySection(MiReadState& s);
int32_t mi_ContourSection(MiReadState& s);
int32_t mi_LeaderSection(MiReadState& s);

int32_t mi_PointRecord(MiReadState& s);
int32_t mi_LineRecord(MiReadState& s);
int32_t mi_ArcRecord(MiReadState& s);
int32_t mi_CircleRecord(MiReadState& s, bool construction);
int32_t mi_FilletRecord(MiReadState& s);
int32_t mi_SplineRecord(MiReadState& s);
int32_t mi_BSplineRecord(MiReadState& s);
int32_t mi_MarkerRecord(MiReadState& s);
int32_t mi_ContourRecord(MiReadState& s);
int32_t mi_ConstructionLine(MiReadState& s);

// A point by its id in the current part's table (false when the table lacks it).
bool mi_PointById(MiReadState& s, int32_t id, MiPoint* out);
// Angle of a point around a centre in degrees, 0 to 360.
double mi_AngleAround(MiPoint centre, MiPoint p);
// A line element between two drawing points (already through the instance).
int32_t mi_AddLine(MiReadState& s, MiPoint a, MiPoint b, uint32_t colour, bool keepTemplate);
// A circle element of a radius (drawing units) about a drawing point.
int32_t mi_AddCircle(MiReadState& s, MiPoint c, double radius, uint32_t colour, bool filled);
// An arrow head at tip pointing along from -> tip (the element spans the head alone); its
// length in drawing units.
int32_t mi_AddArrow(MiReadState& s, MiPoint from, MiPoint tip, double length, uint32_t colour, bool filled);
// Circular arc strokes into pts (extended work): the count.
int32_t mi_StrokeArc(EEL_POINT centre, double rx, double ry, int32_t start, int32_t end, EEL_POINT* pts, int32_t max);
