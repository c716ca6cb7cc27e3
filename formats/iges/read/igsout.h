// The 2D element output of a flat model's drawing pass: strokes into polyline elements of
// the layer's root group (optionally collected into groups) and the mapping of model points
// to extended work coordinates.
#pragma once

#include "vx/efl.h"
#include "vx/eel.h"

#include <cstdint>

struct IgesNoteText;

// One string of a general note with the converter's text height and width (model units) and
// the extra rotation and slant (radians) its 2D element takes.
struct IgsTextArgument {
    const IgesNoteText* text;
    double height, width, extraRotation, extraSlant;
};

int32_t igs_PolylineOut(int32_t operation, double x, double y);
int32_t igs_TextOut(const IgsTextArgument& argument);
// The engine's IGES font name of an IGES font code.
const char* igs_FontName(int32_t code);
EEL_POINT igs_ToExtendedWork(const EflImportInfo* info, double x, double y);
void igs_ScaleTextSize(double* width, double* height, double degrees, const EflImportInfo* info);
