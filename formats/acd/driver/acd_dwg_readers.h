// The DWG readers of R12 to R2004 drawings, reached through one record of entries. The
// readers' module fills it in its open (acd::SetDwgReaders); until then every member is a
// stand-in that answers as an absent reader: reads and version tests fail, flags and the
// tile mode are 0, save and restore do nothing, FindBlock gives NULL, block extents stay
// empty and no layouts are listed. Tests fill it with a scripted reader.
#pragma once

#include "acd_reader.h"

typedef struct OBJ_Object OBJ_Object;

// The save area a nested read hands the readers' SaveState and RestoreState: every reader's
// module state fits in it.
enum { ACD_DWG_SAVE_AREA_SIZE = 65536 };

typedef struct AcdDwgReaders {
    int32_t (*dwg12_ReadDrawing)(OBJ_Object* file);
    int32_t (*dwg13_ReadDrawing)(OBJ_Object* file, int32_t* formatId);
    int32_t (*dwg15_ReadDrawing)(OBJ_Object* file, int32_t* formatId);
    int32_t (*dwg2004_ReadDrawing)(OBJ_Object* file, int32_t* formatId);
    int32_t (*dwg13_ReadHeaderOnly)(OBJ_Object* file, int32_t* result);
    int32_t (*dwg15_ReadHeaderOnly)(OBJ_Object* file, int32_t* result);
    int32_t (*dwg2004_ReadHeaderOnly)(OBJ_Object* file, int32_t* result);
    int32_t (*dwg15_ReadLayoutNames)(OBJ_Object* file, int32_t* count, char*** names, int32_t* saved);
    int32_t (*dwg2004_ReadLayoutNames)(OBJ_Object* file, int32_t* count, char*** names, int32_t* saved);
    int32_t (*dwg12_GetTileMode)(OBJ_Object* file);
    int32_t (*dwg13_GetTileMode)(OBJ_Object* file);
    int32_t (*dwg12_GetViewportFlag)(void);
    int32_t (*dwg13_GetViewportFlag)(void);
    int32_t (*dwg15_GetViewportFlag)(void);
    int32_t (*dwg2004_GetViewportFlag)(void);
    int32_t (*dwg12_SetFile)(OBJ_Object* file);
    int32_t (*dwg13_SetFile)(OBJ_Object* file);
    int32_t (*dwg15_SetFile)(OBJ_Object* file);
    int32_t (*dwg12_ReadVersion)(void);
    int32_t (*dwg13_IsR13File)(int32_t* word);
    int32_t (*dwg13_IsR14File)(int32_t* word);
    int32_t (*dwg15_IsR2000File)(int32_t* word);
    int32_t (*dwg2004_IsR2004File)(OBJ_Object* file, int32_t* word);
    DwgReaderState* (*dwg12_GetState)(void);
    DwgReaderState* (*dwg13_GetState)(void);
    DwgReaderState* (*dwg15_GetState)(void);
    DwgReaderState* (*dwg2004_GetState)(void);
    void (*dwg12_SaveState)(void* area);
    void (*dwg13_SaveState)(void* area);
    void (*dwg15_SaveState)(void* area);
    void (*dwg2004_SaveState)(void* area);
    void (*dwg12_RestoreState)(void* area);
    void (*dwg13_RestoreState)(void* area);
    void (*dwg15_RestoreState)(void* area);
    void (*dwg2004_RestoreState)(void* area);
    void (*dwg12_Noop)(const char* fileName);
    void* (*dwg15_FindBlock)(const Handle* handle);
    void* (*dwg2004_FindBlock)(const Handle* handle);
    int32_t (*dwg13_GetBlockExtents)(void* entity, double box[6], double sx, double sy, double sz);
    int32_t (*dwg15_GetBlockExtents)(void* entity, double box[6], double sx, double sy, double sz);
    int32_t (*dwg2004_GetBlockExtents)(void* entity, double box[6], double sx, double sy, double sz);
} AcdDwgReaders;

namespace acd {

// The record in force.
const AcdDwgReaders& DwgReaders();
// Fills the record; NULL members keep the stand-ins.
void SetDwgReaders(const AcdDwgReaders& readers);
// Back to the stand-ins.
void ResetDwgReaders();

} // namespace acd
