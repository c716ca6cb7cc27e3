// The DXF reader's entry into the import driver.
#pragma once

#include <stdint.h>

typedef struct OBJ_Object OBJ_Object;

// Reads an ASCII or binary DXF file into the driver; 0, -6401 for a file it cannot read,
// another negative code when the read stopped.
int32_t dxf_ReadDrawing(OBJ_Object* file);
