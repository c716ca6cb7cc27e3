// Diagnostic reports: the report file's storage with its default name, the banners, line
// output with a fall-back to the log, and the closing notice.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

struct FLR_FileSpec;

// Outcomes given to IRPT_PostProcess.
enum {
    IRPT_FAILED = -1,
    IRPT_WRITTEN = 0,
    IRPT_WRITE_FAILED = 1,
};

VX_BEGIN_DECLS

VX_EXPORT OBJ_Object* IRPT_CreateStorage(const struct FLR_FileSpec* spec, int32_t kind);
VX_EXPORT OBJ_Object* IRPT_OpenStorage(OBJ_Object* storage, int32_t replace);
VX_EXPORT int32_t IRPT_CreateOpenStorage(OBJ_Object** handle, OBJ_Object** storage,
                                         const struct FLR_FileSpec* spec, int32_t kind,
                                         int32_t replace);
VX_EXPORT int32_t IRPT_WriteHeader(OBJ_Object* handle, int32_t kind);
VX_EXPORT int32_t IRPT_WriteLine(OBJ_Object* handle, const char* text);
VX_EXPORT int32_t IRPT_WriteFooter(OBJ_Object* handle);
VX_EXPORT int32_t IRPT_PostProcess(OBJ_Object* storage, int32_t outcome);
VX_EXPORT int32_t IRPT_DestroyStorage(OBJ_Object* storage);
VX_EXPORT int32_t IRPT_WriteDocumentDump(OBJ_Object* object, OBJ_Object* storage, int32_t replace);

VX_END_DECLS
