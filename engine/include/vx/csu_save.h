// The common save procedure of the File commands and the steps it is made of.
#pragma once

#include <cstdint>

#include "vx/com.h"
#include "vx/obj.h"

VX_BEGIN_DECLS
// Save (the document of the window's page unless one is given), save as and page export:
// 0 saved, -2 cancelled, -1 refused or failed.
VX_EXPORT int32_t CSU_FileSave(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* document);
VX_EXPORT int32_t CSU_FileSaveAs(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* document);
VX_EXPORT int32_t CSU_PageExport(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_END_DECLS

namespace vx::views {

// Mode 1 save, 2 save as, 3 export. A result other than 0 leaves the object's save format,
// name and target as they were.
int32_t SaveProcedure(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* object, int32_t mode);
// 0 when the object can be written over its target, 1 when it needs a new one (which may
// have been prepared).
int32_t NeedsSaveAs(OBJ_Object* object);
int32_t RunSaveDialog(OBJ_Object* window, const COM_GUI* gui, OBJ_Object* object, OBJ_Object* raster, int32_t title);
int32_t RunAttributeSaveDialog(const COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, int32_t mode);
void PropagateSaveTarget(OBJ_Object* object);

// The save the procedure's roads end in (CSL_SaveDocument by default); tests watch it.
struct SaveServices {
    int32_t (*save)(OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option);
};
void SetSaveServices(const SaveServices& given, SaveServices* previous = nullptr);

} // namespace vx::views
