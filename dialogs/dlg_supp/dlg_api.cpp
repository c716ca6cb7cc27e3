// The engine API's notices through the core's record of that library.
#include "dlg_api.h"

#include "vx/later.h"

namespace vx::dlg::api {

namespace {
// The record is fetched anew on each call, so nothing is cached here and a replaced entry takes
// effect at once.
const vx::later::EngineApi& Api() { return *IMH_GetEngineApiModule(); }
} // namespace

// These calls go straight through the record's function pointers, so an entry has to be set before
// its notice is used.
int32_t NotifyRequired(int32_t notification) { return Api().notifyRequired(notification); }
void NotifyChangePage(OBJ_Object* docwin) { Api().notifyChangePage(docwin); }
int32_t OperationInterceptNotifyRequired(int32_t operation) { return Api().operationInterceptRequired(operation); }
int32_t NotifyDeletePage(OBJ_Object* docwin, OBJ_Object* page) { return Api().notifyDeletePage(docwin, page); }
int32_t NotifyPageDeleteIntercept(OBJ_Object* docwin, OBJ_Object* page) {
    return Api().notifyPageDeleteIntercept(docwin, page);
}

} // namespace vx::dlg::api
