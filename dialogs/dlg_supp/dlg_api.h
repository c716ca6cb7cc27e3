// The engine API's notices as the dialogs send them: through the core's record of the API
// library, whose stand-ins answer "no client" while that library is not loaded.
#pragma once

#include <cstdint>

#include "vx/obj.h"

namespace vx::dlg::api {

int32_t NotifyRequired(int32_t notification);
void NotifyChangePage(OBJ_Object* docwin);
int32_t OperationInterceptNotifyRequired(int32_t operation);
int32_t NotifyDeletePage(OBJ_Object* docwin, OBJ_Object* page);
int32_t NotifyPageDeleteIntercept(OBJ_Object* docwin, OBJ_Object* page);

} // namespace vx::dlg::api
