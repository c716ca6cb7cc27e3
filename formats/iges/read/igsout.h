// The 2D element output of a flat model's drawing pass: strokes into polyline elements of
// the layer's root group (optionally collected into groups) and the mapping of model points
// to extended work coordinates.
#pragma once

#include "vx/efl.h"
#include "vx/eel.h"

#include <cstdint>

int32_t igs_PolylineOut(int32_t operation, double x, double y);
EEL_POINT igs_ToExtendedWork(const EflImportInfo* info, double x, double y);
void igs_ScaleTextSize(double* width, double* height, double degrees, const EflImportInfo* info);
