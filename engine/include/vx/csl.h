// The command table: the run-time command list built from the built-in rows, external
// commands and sub-menu records, their properties and enabling flags, the enabling and
// feasibility queries, and the command reports.
//
// Ownership: CSL_GetCommandData points into the list, which may move when it grows; keep
// no pointer across a call that adds a command. CSL_CommandToString returns the record's
// name or one module-level buffer that the next call for an external id overwrites.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Flags of a command record.
enum {
    CSL_CMD_AVAILABLE = 0x01,
    CSL_CMD_DISABLED = 0x02,
    CSL_CMD_NO_MENU = 0x04,
    CSL_CMD_NO_BUTTON = 0x08,
    CSL_CMD_ENABLED = 0x10,
    CSL_CMD_CHECKED = 0x40,
};

// Commands of 4096 and above are a client's.
enum { CSL_FIRST_EXTERNAL = 4096 };

typedef struct CommandData {
    int32_t id;
    char name[36];
    int32_t flags;
    int32_t label;
    int32_t checkedLabel;
    int32_t status;
    int32_t tooltip;
    int32_t help;
    int32_t largeImage;
    int32_t mediumImage;
    int32_t smallImage;
} CommandData;

VX_BEGIN_DECLS

VX_EXPORT VXSTATUS CSL_CreateCommandList(void);
VX_EXPORT void CSL_DestroyCommandList(void);

VX_EXPORT CommandData* CSL_GetCommandData(int32_t id);
VX_EXPORT int32_t CSL_StrToCommandID(const char* text);
VX_EXPORT const char* CSL_CommandToString(int32_t id);
VX_EXPORT int32_t CSL_GetNextAvailableExtCommID(void);

VX_EXPORT int32_t CSL_AddExternalCommand(int32_t id, int32_t flags);
VX_EXPORT VXLPARAM CSL_GetCommandProperty(int32_t id, int32_t what);
VX_EXPORT void CSL_SetCommandProperty(int32_t id, int32_t what, VXLPARAM value);

VX_EXPORT int32_t CSL_APIOverrideCommandEnabling(int32_t id, int32_t bit, int32_t on);
VX_EXPORT int32_t CSL_RemoveAPIDisabling(void);
VX_EXPORT int32_t CSL_CheckCommandEnabling(OBJ_Object* window, OBJ_Object* view, int32_t id, int32_t query);
VX_EXPORT int32_t CSL_CheckCommandFeasibility(int32_t id, OBJ_Object* window, OBJ_Object* object);

VX_EXPORT int32_t CSL_CheckTableIntegrity(void);
VX_EXPORT int32_t CSL_CommandList(OBJ_Object* storage);

// Raster utilities: workers on an explicit page and window (both given). A worker that makes
// the next revision hands the new page (in the workspace, one reference the caller's) out
// through its last argument, which is NULL otherwise.
struct MPL_Meas2;
VX_EXPORT int32_t CSL_UtilDeskew(OBJ_Object* page, OBJ_Object* window, double angle, OBJ_Object** out);
VX_EXPORT int32_t CSL_UtilDespeckle(OBJ_Object* page, OBJ_Object* window, int32_t black, int32_t white,
                                    int32_t blackBox, int32_t whiteBox, int32_t mode, OBJ_Object** out);
VX_EXPORT int32_t CSL_RasterUtil(int32_t id, OBJ_Object* page, OBJ_Object* window, int32_t xres, int32_t yres,
                                 int32_t rotation, int32_t mirror, int32_t negate, OBJ_Object** out);
VX_EXPORT int32_t CSL_UtilResize(OBJ_Object* page, OBJ_Object* window, int32_t xres, int32_t yres, double scale,
                                 double aspect, const struct MPL_Meas2* target, OBJ_Object** out);
VX_EXPORT int32_t CSL_UtilCrop(OBJ_Object* page, OBJ_Object* window, const int32_t* rect, OBJ_Object** out);
VX_EXPORT int32_t CSL_UtilCropMinimal(OBJ_Object* page, OBJ_Object* window, OBJ_Object** out);
VX_EXPORT int32_t CSL_UtilCropAutoStandardSize(OBJ_Object* page, OBJ_Object* window, OBJ_Object** out);

// The commands' save entries: the object saved (DOC_SaveDocument), with the window's view
// state when the System settings keep views with documents; 0 without saving for a command
// a client excluded or an object that is not of the document class.
VX_EXPORT int32_t CSL_SaveDocument(OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option);
VX_EXPORT int32_t CSL_SaveThumbnail(OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option);

// View workers: how a page is shown in a window.
VX_EXPORT int32_t CSL_ViewRefresh(OBJ_Object* window, OBJ_Object* page, int32_t all);
VX_EXPORT int32_t CSL_ViewInvert(OBJ_Object* window, OBJ_Object* page, int32_t on);
VX_EXPORT int32_t CSL_ViewFit(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewHFit(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewVFit(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewMagnify(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewReduce(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_View1to1(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewActualSize(OBJ_Object* window, OBJ_Object* page);
// The raster detail level of the first layer: 1 top, 2 finer, 3 coarser, 4 level 0, 5 the
// preferred one; -1 past either end.
VX_EXPORT int32_t CSL_ChangeDetailLevel(OBJ_Object* window, OBJ_Object* page, int32_t how);
VX_EXPORT int32_t CSL_ViewSetPerspective(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSL_ViewSetBoundingBox(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSL_ViewSetAutospin(OBJ_Object* window, OBJ_Object* page, int32_t value);

VX_END_DECLS
