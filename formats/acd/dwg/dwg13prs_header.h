// The R13 to R2000 file structure under both readers (r2000 selects the R2000 reader's state
// block and field readers).
#pragma once

#include "dwg13prs_state.h"

#ifdef __cplusplus
extern "C" {
#endif

// The reader's own buffer of 16,384 bytes on the file; 0, or -1 without memory.
int32_t dwg13_BeginRead(int32_t r2000, OBJ_Object* file);
// The buffer grown to hold n bytes; 0, or -1 without memory.
int32_t dwg13_ReserveBuffer(int32_t r2000, uint32_t n);
// Frees the buffer and the handle map.
void dwg13_EndRead(int32_t r2000);
// File header, header variables (up to INSBASE when headerOnly) and, with withClasses, the
// classes; 0, or -1 for another release or a section outside the file.
int32_t dwg13_ReadStructure(int32_t r2000, int32_t headerOnly, int32_t withClasses);
// R2004 header variables of a section already in memory (its sentinel first: R2004's
// "AcDb:Header" read from its pages), by R2000's reader and R2004's differences, into out;
// 0, or -1.
int32_t dwg2004_ReadHeaderSection(const uint8_t* data, uint32_t n, AcdHeaderVars* out);
// The object map into the state's handle map: the smallest object offset, or -1.
int32_t dwg13_ReadObjectMapOf(int32_t r2000);
// An object type as its kind: the class code of a kept class number, else 0xFFFF (R13/R14)
// or the number itself (R2000).
uint16_t dwg13_ClassCode(int32_t r2000, uint16_t type);
int32_t dwg13_IsFixedType(int32_t r2000, uint16_t type);

// One object at the file's position: its size (MS), type and kind into the entity header;
// R2000 also its data size and own handle. 0, or -1 for a size past the end of the file.
int32_t dwg13_ReadObject(void);
// The next object read from location: a file offset, or for R2004 an offset of the object
// section; 0, or -1 outside it.
int32_t dwg13_SeekObject(int32_t r2000, uint32_t location);
// R2004 into the R2000 block (its file bound and buffer reserved): the container opened, the
// header and classes sections, the security section when the flags are set and, with withMap,
// the object map from the handles section and the object section left open. 0, -1 or -6403.
int32_t dwg2004_ReadStructure(int32_t withMap);
int32_t dwg15_ReadObject(void);

int32_t dwg13_ReadHeaderOnly(OBJ_Object* file, int32_t* formatId);
int32_t dwg15_ReadHeaderOnly(OBJ_Object* file, int32_t* formatId);
int32_t dwg2004_ReadHeaderOnly(OBJ_Object* file, int32_t* formatId);
// 0 with the R2004 format id for an "AC1018" or "AC1800" file, else -1.
int32_t dwg2004_IsR2004FileId(OBJ_Object* file, int32_t* formatId);
int32_t dwg13_GetTileMode(OBJ_Object* file);

#ifdef __cplusplus
}
#endif
