// The layer dialogs of a document window's page: active layer, consolidation and removal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/com.h"
#include "vx/obj.h"

namespace vx::views {

// A layer's list line: " <kind text>  <name>", cut to the buffer.
void LayerLine(OBJ_Object* layer, char* line, size_t size);

// The dialogs; `ended` gets what the dialog ended with (1 confirmed, 0 cancelled). The
// answer is 1245 when the dialog could not be made, else 0.
int32_t RunRemoveLayers(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page, int32_t* ended);
int32_t RunActiveLayer(OBJ_Object* docwin, OBJ_Object* page, int32_t* ended);
int32_t RunConsolidate(COM_GUI* gui, OBJ_Object* page, int32_t* ended);
int32_t RunLayerColour(OBJ_Object* docwin, int32_t* ended);

// The layer commands' dialogs by command id (1213, 1215, 1217, 1230): 0 when confirmed.
int32_t LayerDialog(int32_t command, COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);

} // namespace vx::views
