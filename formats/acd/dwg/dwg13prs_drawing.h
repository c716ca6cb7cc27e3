// The R13 to R2000 drawing read and the R2000 layout names.
#pragma once

#include "dwg13prs_state.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t dwg13_ReadDrawing(OBJ_Object* file, int32_t* formatId);
int32_t dwg15_ReadDrawing(OBJ_Object* file, int32_t* formatId);
// count names in tab order (80 bytes each, a blank or "*" for the active one before the name;
// the caller frees each and the array), active their index (-1 none).
int32_t dwg15_ReadLayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* active);
// R2004 through the R2000 block, objects read from the container's object section; with
// security flags the layout names show message 2929 once and are read all the same.
int32_t dwg2004_ReadDrawing(OBJ_Object* file, int32_t* formatId);
int32_t dwg2004_ReadLayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* active);

// The read up to the end of the table passes (the bench and the tests stop there): 0, 1 for
// no file, 2 when a probe for solids found some, or the failing step's result. Whatever it
// gives, dwg13_EndDrawing frees what the read made. release: 0 R13/R14, 1 R2000, 2 R2004.
int32_t dwg13_ReadToTables(int32_t release, OBJ_Object* file);
void dwg13_EndDrawing(int32_t r2000);

#ifdef __cplusplus
}
#endif
