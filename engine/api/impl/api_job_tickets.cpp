// A job ticket run on one page of a document window in one call; the text is the batch
// processor's to read.
#include <cstdint>

#include "vx/viw.h"
#include "vx/api.h"
#include "vx/csl_rasterize.h"
#include "vx/impl.h"
#include "vx/obj.h"

#include "impl/api_frame.h"

int32_t IMPL_ProcessOperations(uint32_t docwinID, uint32_t pageID, const char* szOperations, uint32_t* outdocwinID,
                               uint32_t* tndocwinID, uint16_t* pLastStep) {
    // The id is taken as it is: 0 names no window here, not the active one.
    OBJ_Object* window = docwinID ? OBJ_GetObjectFromIDTrace(docwinID, VX_HERE) : nullptr;
    VN_IMPL_FRAME("ProcessOperations",
                  "docwinID=%ld, pageID=%ld, szOperations=%#lX, outdocwinID=%#lX, tndocwinID=%#lX, pLastStep=%#lX",
                  long(docwinID), long(pageID), long(uintptr_t(szOperations)), long(uintptr_t(outdocwinID)),
                  long(uintptr_t(tndocwinID)), long(uintptr_t(pLastStep)));
    call.Check(window && OBJ_GetTypeTrace(window, VX_HERE) == OBJ_TYPE_DOCWIN, VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = nullptr;
    if (!call.Failed()) page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    if (!szOperations || !*szOperations) return call.Finish(0);
    call.Info("szOperations=%s", szOperations);
    int16_t step = 0;
    if (pLastStep) *pLastStep = 0;
    OBJ_Object* result = nullptr;
    OBJ_Object* thumbnail = nullptr;
    const int32_t r = BTCH_ProcessOperations(window, page, szOperations, &result, &thumbnail, &step);
    if (pLastStep) *pLastStep = uint16_t(step);
    if (r != 0) return call.Finish(VN_ERR_FAILURE);
    VIW_UpdateWindow(window, 0);
    const uint32_t resultID = result ? OBJ_GetObjectIDTrace(result, VX_HERE) : 0;
    const uint32_t thumbnailID = thumbnail ? OBJ_GetObjectIDTrace(thumbnail, VX_HERE) : 0;
    if (outdocwinID) *outdocwinID = resultID;
    if (tndocwinID) *tndocwinID = thumbnailID;
    API_TraceReturnValues(call.Label(), VX_HERE, "*outdocwinID=%ld, *tndocwinID=%ld, *pLastStep=%d", long(resultID),
                          long(thumbnailID), int(step));
    return call.Finish(0);
}
