// The attribute dialog of a document, page or layer and its advanced part.
#pragma once

#include <cstdint>

#include "dlg_supp.h"
#include "vx/dlg.h"

// The rotation and comment of a raster layer. The record's words: rotation, comment,
// 1 to edit the comment, spare[0] 1 to choose the rotation, spare[1] not 0 for the
// comment-only variant. 1 after OK, 2 after Cancel, -1 when the template failed.
int32_t dlg_AdvancedAttributes(VXHANDLE owner, DLG_RasterAttributes* record);

DLG_ENTRY int32_t iDLG_EditEntityInfo(const COM_GUI* gui, DLG_EntityInfoRequest* request);
