// The core raises notifications and queries through its engine API record; these adapt its
// members to the API_Notify… and API_Query… entries.
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "notify/notify_binding.h"

namespace vx::api::notify {
namespace {

// Property number under which a docwin holds its current page. notify_raise.cpp has its own
// constant with the same value, so a change here must be made there too.
constexpr int32_t kCurrentPage = 107;
// The result size QueryResolveName reports. The core's member carries no size, so a caller's
// buffer must hold at least 516 bytes.
constexpr int32_t kResolveSize = 516;

// The second integer is ignored. The query goes out with a null object, hence object ID 0, so only
// registrations made for object 0 are asked. The return is 0 with or without an answer; without
// one, answer is left as it was.
int32_t QueryResolveXref(int32_t format, int32_t, const FLR_FileSpec* referencing, const char* name,
                         FLR_FileSpec* answer) {
    return API_QueryResolveXREF(format, nullptr, referencing, name, answer);
}

// The core's caller needs a name: an empty answer is no answer.
int32_t QueryResolveName(int32_t location, OBJ_Object* attributes, const char* symbolic, char* result) {
    if (!result) return -1;
    // Cleared first because API_QueryResolveName returns 0 whether or not a client answered and
    // leaves the buffer alone when none did. Old contents would otherwise pass for an answer
    // below.
    result[0] = 0;
    API_QueryResolveName(int16_t(location), attributes, symbolic, result, kResolveSize);
    return result[0] ? 0 : -1;
}

int32_t HandleMenuIntercept(void* gui, int32_t command) {
    return API_HandleMenuIntercept(static_cast<const COM_GUI*>(gui), command);
}
void NotifyLoadObjectFailed(OBJ_Object* object) { API_NotifyLoadObjectFailed(object); }
void NotifyLoadStorageFailed(OBJ_Object* storage, const char* name, int32_t kind) {
    API_NotifyLoadStorageFailed(storage, name, kind);
}
void NotifyAPIInUse(int32_t code, const char* text) { API_NotifyAPIInUse(int16_t(code), text); }
// The entry takes the answer first. It writes 0 there only when code 36 has a registration, so the
// caller must set its default beforehand.
int32_t NotifyCloseDocwinRequest(OBJ_Object* docwin, int32_t* answer) {
    return API_NotifyCloseDocwinRequest(answer, docwin);
}
// The notices 1 to 4 are the core's own numbering, not notification codes: 1 raises code 8, 2
// raises code 1, 3 raises code 7 and 4 raises code 13. Only notice 3 uses value; other numbers are
// ignored.
void NotifyDocwin(int32_t notice, OBJ_Object* docwin, int32_t value) {
    switch (notice) {
    case 1: API_NotifyNewDocwin(docwin); break;
    case 2: API_NotifyCloseDocwin(docwin); break;
    case 3: API_NotifyChangeDocwin(docwin, int16_t(value)); break;
    case 4: API_NotifyCheckIn(docwin); break;
    default: break;
    }
}
void NotifyMouseClick(OBJ_Object* docwin, int32_t code, int32_t x, int32_t y) {
    API_NotifyMouseClick(docwin, code, x, y);
}
void NotifyMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) { API_NotifyMouseMove(docwin, x, y); }
void NotifyScroll(OBJ_Object* docwin) { API_NotifyScroll(docwin); }
void NotifyZoom(OBJ_Object* docwin) { API_NotifyZoom(docwin); }
// The region's window is the active one.
void NotifyOCRRegion(const char* file) { API_NotifyOCRRegion(COM_GetActiveDocwin(), file); }
void NotifyCloseAll() { API_NotifyCloseAll(); }
void NotifyNewPage(OBJ_Object* docwin, OBJ_Object* page) { API_NotifyNewPage(docwin, page); }
// The core passes no page, so it is read from the docwin. A null docwin still goes through with a
// null page, because the entry fires its control event before it looks for registrations.
void NotifyChangePage(OBJ_Object* docwin) {
    API_NotifyChangePage(docwin, docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr);
}
void NotifyNewLayer(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    API_NotifyNewLayer(docwin, page, layer);
}
void NotifyDeleteLayer(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    API_NotifyDeleteLayer(docwin, page, layer);
}

} // namespace

// Members whose entry already has the right signature are assigned directly, the others through
// the adapters above. Only the members listed here are written.
void FillRecord(vx::later::EngineApi& r) {
    r.queryResolveXref = QueryResolveXref;
    r.handleMenuIntercept = HandleMenuIntercept;
    r.notifyRequired = API_NotifyRequired;
    r.menuNotifyRequired = API_MenuNotifyRequired;
    r.notifyLoadObjectFailed = NotifyLoadObjectFailed;
    r.notifyLoadStorageFailed = NotifyLoadStorageFailed;
    r.queryResolveName = QueryResolveName;
    r.notifyAPIInUse = NotifyAPIInUse;
    r.queryCloseDocwin = API_QueryCloseDocwin;
    r.notifyCloseDocwinRequest = NotifyCloseDocwinRequest;
    r.notifyDocwin = NotifyDocwin;
    r.notifyMouseClick = NotifyMouseClick;
    r.notifyMouseMove = NotifyMouseMove;
    r.notifyScroll = NotifyScroll;
    r.notifyZoom = NotifyZoom;
    r.notifyOCRRegion = NotifyOCRRegion;
    r.notifyCloseAll = NotifyCloseAll;
    r.notifyNewPage = NotifyNewPage;
    r.notifyChangePage = NotifyChangePage;
    r.notifyNewLayer = NotifyNewLayer;
    r.notifyDeleteLayer = NotifyDeleteLayer;
    r.operationInterceptRequired = API_OperationInterceptNotifyRequired;
    r.notifyDeletePage = API_NotifyDeletePage;
    r.notifyPageDeleteIntercept = API_NotifyPageDeleteIntercept;
}

} // namespace vx::api::notify
