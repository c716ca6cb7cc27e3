// Settings, the compiled UI configuration and the workspace of open documents.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

/* ---- Workspace of open documents --------------------------------------------------- */

// What the workspace asks of the document model and the file layer. A NULL member keeps
// the built-in default given after it.
typedef struct CFG_WorkspaceHooks {
    // The document object's source storage descriptor (no reference added). Default NULL.
    OBJ_Object* (*sourceStorage)(OBJ_Object* document);
    // Non-zero when the storage's base file name is not empty. Default 0.
    int32_t (*hasBaseName)(OBJ_Object* storage);
    // A new object list of the views that show any object of the tree. Default NULL.
    OBJ_Object* (*viewList)(OBJ_Object* document);
    // Asks every document window that shows the document to close: non-zero when one
    // is still open afterwards. Default 0.
    VXSTATUS (*fileClose)(OBJ_Object* document);
} CFG_WorkspaceHooks;

VX_BEGIN_DECLS

VX_EXPORT VXSTATUS CFG_AddToWorkspace(OBJ_Object* object);
VX_EXPORT VXSTATUS CFG_UpdateWorkspace(void);
VX_EXPORT VXSTATUS CFG_RemoveDocumentFromWorkspace(OBJ_Object* object, int32_t keepSource);
VX_EXPORT int32_t CFG_GetNumInWorkspace(void);
VX_EXPORT VXSTATUS CFG_GetDocument(uint16_t index, OBJ_Object** object, int32_t* windowCount);
VX_EXPORT VXSTATUS CFG_WorkspaceDelete(void);
VX_EXPORT VXSTATUS CFG_SaveWorkspace(VXLPARAM unused1, VXLPARAM unused2);
// Copies the table; NULL members keep the defaults. The old table goes to *previous.
VX_EXPORT void CFG_SetWorkspaceHooks(const CFG_WorkspaceHooks* hooks,
                                     CFG_WorkspaceHooks* previous);

VX_END_DECLS

/* ---- end of the workspace ---------------------------------------------------------- */
