// The engine entries of the view control that the tests watch, and the ones the engine API
// does not export yet: found by name in the loaded VX2_api, answering VN_ERR_FAILURE (-1)
// while absent. The tests replace members and put them back with ResetEngineEntries.
#pragma once

#include <cstdint>

#include "vx/obj.h"
#include "vx/types.h"

namespace vx::view {

struct EngineEntries {
    int32_t (*bindDocToDocwin)(OBJ_Object* docwin, OBJ_Object* page);
    int32_t (*setViewRotate)(uint32_t docwinID, uint32_t pageID, int32_t rotate);
    int32_t (*rotateLayer)(uint32_t docwinID, uint32_t layerID, int32_t rotate);
    int32_t (*getWatermarkPageView)(uint32_t docwinID, uint32_t pageID, int32_t* value);
    int32_t (*setWatermarkPageView)(uint32_t docwinID, uint32_t pageID, int32_t value);
    // The solid modeller's front (operation and its arguments as the modeller reads them).
    int32_t (*acisPreProcess)(int32_t operation, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e);
    // Window input and commands.
    int32_t (*leftMouseDown)(OBJ_Object* docwin, int32_t x, int32_t y, int32_t flags);
    int32_t (*leftMouseUp)(OBJ_Object* docwin, int32_t x, int32_t y, int32_t flags);
    int32_t (*escapeKey)(OBJ_Object* docwin);
    int32_t (*translateAccelerator)(int32_t* command, int32_t modifiers, int32_t key);
    int32_t (*doCommand)(int32_t id, int32_t code, OBJ_Object* docwin, OBJ_Object* page, VXLPARAM extra, VXLPARAM gui);
    int32_t (*toolCommand)(OBJ_Object* docwin, OBJ_Object* page, int32_t id);
    int32_t (*modellingMode)(OBJ_Object* docwin, OBJ_Object* page);
    int32_t (*drawingMode)(OBJ_Object* docwin, OBJ_Object* page);
    int32_t (*utilCrop)(OBJ_Object* page, OBJ_Object* docwin, const int32_t* rect, OBJ_Object** out);
    double (*deskewAngle)();
    int32_t (*deskew)(uint32_t docwinID, double angle, OBJ_Object** out);
    // Printing.
    int32_t (*printDocumentWindow)(uint32_t docwinID, int32_t type, int32_t dialog, int32_t range, int32_t first,
                                   int32_t last, int32_t copies, int32_t mode, int32_t tile, int32_t scale,
                                   int32_t orientation, int32_t banner);
    int32_t (*printAreaDocumentWindow)(uint32_t docwinID, int32_t units, int32_t x1, int32_t y1, int32_t x2,
                                       int32_t y2, int32_t banner);
    // The print library's record of its last request, null without the library.
    void* (*printRequest)();
    int32_t (*setDocumentScrollBars)(uint32_t docwinID, int32_t bars);
    int32_t (*setPageScrollBars)(uint32_t docwinID, uint32_t pageID, int32_t bars);
    // The point of a hotspot event (IUTL_CalculateHotspotEventPoint).
    int32_t (*hotspotPoint)(double* x, double* y, OBJ_Object* docwin, OBJ_Object* layer, double px, double py,
                            int32_t unit);
};
EngineEntries& Engine();
void ResetEngineEntries();

} // namespace vx::view
