// The MI hatches and fills: "HAPP" pattern lines (section 41), the boundary shapes and
// contours the geometry converters keep in parts with fills, "HAT" records (section 71) as
// engine hatch patterns, text frames (section 72) and "PFA" fills (section 81).
#pragma once

#include "mi.h"

#include <cstdint>

// Tables sized by the table of contents; false when one could not be had.
bool mi_AllocateHatchTables(MiReadState& s);
void mi_FreeHatchTables(MiReadState& s);
// A part's tables start empty at its point section.
void mi_ResetHatchPart(MiReadState& s);

// A boundary entry with its points in drawing units (none when pts is null).
void mi_KeepBoundary(MiReadState& s, int32_t id, int32_t count, int32_t first, int32_t last, int32_t shape,
                     const MiPoint* pts, int32_t n);
// Points appended to the shape pool one by one (a polyline's): the first's index, or -1.
int32_t mi_PoolPoints(MiReadState& s, const MiPoint* pts, int32_t n);
// The last boundary entry takes the pool's points from at on.
void mi_KeepBoundaryFromPool(MiReadState& s, int32_t id, int32_t count, int32_t first, int32_t last, int32_t at);
// A "HAPP" definition's n pattern lines, read from the record.
void mi_ReadHatchLines(MiReadState& s, MiDefinition* d, int32_t n);
// A "COC" record's list of geometry record ids.
int32_t mi_ContourList(MiReadState& s, int32_t id);
// A text record's frame: the union of its lines' boxes (extended work).
void mi_KeepTextFrame(MiReadState& s, int32_t id, const EEL_MER& box);

int32_t mi_HatchRecord(MiReadState& s);
int32_t mi_FillRecord(MiReadState& s);
int32_t mi_FillSection(MiReadState& s);
