// The engine API's notifications and queries: the advise registry the clients register in,
// the API_Notify… and API_Query… entries the core and the plug-ins raise, the menu and
// operation intercepts, and the DDE advise items. Status codes of vx/api.h.
#pragma once

#include <stdint.h>

#include "vx/api.h"
#include "vx/apiwire.h"
#include "vx/mpl.h"

struct FLR_FileSpec;
struct EEL_OBJECT;
struct MSG_LanguageRecord;
struct COM_GUI;

// One registration as a client sends it (40 bytes, layout in vx/apiwire.h).
typedef struct VN_AdviseRecord {
    uint32_t window;
    uint32_t clientRef;
    uint32_t message;    // mode 0: the client's own number; 1: the message; 4: the text window kind
    uint32_t table;      // travels as 0: the menu intercept table is kept beside the registration
    uint32_t objectID;   // 0: every object
    uint16_t code;
    uint16_t mode;
    int16_t ddeLinks;
    uint16_t reserved26;
    uint32_t reserved28;
    uint32_t processID;
    uint16_t transport;
    uint16_t reserved38;
} VN_AdviseRecord;

// A hotspot's data as the hotspot notifications take it.
typedef struct VN_HotspotData {
    const void* bytes;
    int16_t length;
} VN_HotspotData;

// The measurement record of code 16 (48 bytes).
typedef struct VN_MeasureRecord {
    double length, dx, dy, perimeter, area;
    uint32_t docwinID;
    uint32_t count;
} VN_MeasureRecord;

VX_BEGIN_DECLS

// Registry.
VX_EXPORT int32_t API_RegisterSpecialAdvise(uint16_t code, uint32_t objectID, VXHANDLE window, uint32_t message,
                                            uint16_t mode, uint32_t clientRef);
VX_EXPORT int32_t API_UnregisterSpecialAdvise(uint16_t code, uint32_t objectID, VXHANDLE window, uint32_t message,
                                              uint16_t mode, uint32_t clientRef);
// The client API commands RegisterAdvise and UnregisterAdvise (the record of the block).
VX_EXPORT int32_t API_RegisterAdviseCommand(VN_AdviseRecord* record);
VX_EXPORT int32_t API_UnregisterAdviseCommand(VN_AdviseRecord* record);
VX_EXPORT int32_t API_NotifyRequired(int32_t key);
// A copy of the index-th registration of a code (from the first), -9 past the last.
VX_EXPORT int32_t API_GetAdviseRecord(int32_t code, int32_t index, VN_AdviseRecord* out);
// Every registration, approval and intercept state dropped (the library's stop).
VX_EXPORT void API_ResetAdviseRegistry(void);

// Notifications: 0 unless noted.
VX_EXPORT int32_t API_NotifyCloseDocwin(OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyTerminate(void);
VX_EXPORT int32_t iAPI_NotifyScanComplete(OBJ_Object* docwin, const struct FLR_FileSpec* spec, int32_t pages,
                                         int32_t code);
VX_EXPORT int32_t API_NotifyAPIInUse(int16_t kind, const char* text);
VX_EXPORT int32_t API_NotifyChangeDocwin(OBJ_Object* docwin, int16_t focus);
VX_EXPORT int32_t API_NotifyNewDocwin(OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyNewPage(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t API_NotifyChangePage(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t API_NotifyMouseClick(OBJ_Object* docwin, int32_t mouseCode, int32_t x, int32_t y);
VX_EXPORT int32_t API_NotifyCloseAll(void);
VX_EXPORT int32_t API_NotifyCheckIn(OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyCheckOut(OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyOCRRegion(OBJ_Object* docwin, const char* path);
VX_EXPORT int32_t API_NotifyRelativeMeasure(VN_MeasureRecord record);
VX_EXPORT int32_t iAPI_NotifyHSAHotspotActivated(const char* data);
VX_EXPORT int32_t API_NotifyRemotePrint(OBJ_Object* docwin, const struct FLR_FileSpec* spec, int32_t page,
                                        int32_t pageCount);
VX_EXPORT int32_t iAPI_NotifyPrintComplete(OBJ_Object* docwin, int16_t status);
VX_EXPORT int32_t API_NotifyLoadObjectFailed(OBJ_Object* object);
VX_EXPORT int32_t API_NotifyLoadStorageFailed(OBJ_Object* storage, const char* label, int32_t location);
VX_EXPORT int32_t API_NotifyDeletePage(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t API_NotifyDeleteLayer(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t API_NotifyTerminationRequest(void);
VX_EXPORT int32_t API_NotifyNewLayer(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t iAPI_NotifyScanStart(void);
VX_EXPORT int32_t API_NotifyMouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t API_NotifyZoom(OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyScroll(OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyCloseDocwinRequest(int32_t* answer, OBJ_Object* docwin);
VX_EXPORT int32_t API_NotifyClickVectorObject(OBJ_Object* docwin, OBJ_Object* layer, struct EEL_OBJECT* element);
// Hotspot notifications (codes 4, 6, 18, 20): the data are `length` bytes.
VX_EXPORT int32_t API_NotifyHotspotEvent(int32_t code, OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point,
                                         const char* id, const void* data, int16_t length, int16_t state);
// Bound through the core's stubs of library 15.
VX_EXPORT int32_t iAPI_NotifyLanguageChanged(const struct MSG_LanguageRecord* language);
VX_EXPORT int32_t iAPI_NotifyVectorObjectPlaced(OBJ_Object* docwin, OBJ_Object* layer, struct EEL_OBJECT* element);
VX_EXPORT int32_t iAPI_NotifySelectObject(OBJ_Object* docwin, OBJ_Object* layer, struct EEL_OBJECT* element);
VX_EXPORT int32_t iAPI_NotifyHotspotPlaced(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point,
                                           const char* id, const VN_HotspotData* data);
VX_EXPORT int32_t iAPI_NotifyHotspotActivated(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point,
                                              const char* id, const VN_HotspotData* data);
VX_EXPORT int32_t iAPI_NotifyHotspotHighlighted(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point,
                                                const char* id, const VN_HotspotData* data, int32_t state);
VX_EXPORT int32_t iAPI_NotifyHotspotDeleted(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point,
                                            const char* id, const VN_HotspotData* data);

// Set while an implementation function creates document windows (read by NewDocWin).
VX_EXPORT void API_SetCreatesDocwins(int32_t on);

// Queries: 0, out values untouched when nobody is registered or nobody answered.
VX_EXPORT int32_t API_QueryCloseDocwin(OBJ_Object* docwin, int32_t* answer);
VX_EXPORT int32_t API_QueryTerminate(int32_t* answer);
// `result` holds `size` bytes; the answer is cut to fit and always terminated.
VX_EXPORT int32_t API_QueryResolveName(int16_t kind, OBJ_Object* object, const char* name, char* result,
                                       int32_t size);
VX_EXPORT int32_t API_QueryResolveXREF(int32_t format, OBJ_Object* object, const struct FLR_FileSpec* referring,
                                       const char* name, struct FLR_FileSpec* answer);

// Menu intercepts (engine command ids 0..5119).
VX_EXPORT int32_t API_InterceptMenuAction(int16_t apiCommand, int16_t state, VXHANDLE window);
VX_EXPORT int32_t API_RegisterMenuIntercept(int32_t command, int32_t state, const struct COM_GUI* gui);
VX_EXPORT int32_t API_ApproveMenuAction(int32_t command);
VX_EXPORT int32_t API_HandleMenuIntercept(const struct COM_GUI* gui, int32_t command);
VX_EXPORT int32_t API_MenuNotifyRequired(int32_t command);
VX_EXPORT void API_ResetDDEMenuIntercepts(void);

// Operation intercept (operation 1: page delete).
VX_EXPORT int32_t API_OperationInterceptNotifyRequired(int32_t operation);
VX_EXPORT int32_t API_SetOperationIntercept(int32_t operation, int32_t state);
VX_EXPORT int32_t API_NotifyPageDeleteIntercept(OBJ_Object* docwin, OBJ_Object* page);

// DDE advise items.
VX_EXPORT int32_t DSVR_CreateAdviseItems(void);
VX_EXPORT int32_t DSVR_FreeAdviseItems(void);
VX_EXPORT int32_t DSVR_AdviseStart(const char* item);
VX_EXPORT int32_t DSVR_AdviseStop(const char* item);
// The row's current text (NULL when none was posted); the pointer lives until the next post.
VX_EXPORT const char* DSVR_AdviseItemData(const char* item);
VX_EXPORT int32_t DSVR_PostAdvise(int32_t code, const char* text);
VX_EXPORT int32_t DSVR_PostOperationIntercept(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t DSVR_GetAdviseItemText(int32_t nameID, int32_t size, char* buffer);
VX_EXPORT int32_t DSVR_NotifyCodeOfItem(int32_t nameID);
// Told of every posted advise (item name and text) beside the DDE server's own post.
typedef void (*DSVR_PostHook)(const char* item, const char* text, void* user);
VX_EXPORT void DSVR_SetPostHook(DSVR_PostHook hook, void* user);

VX_END_DECLS
