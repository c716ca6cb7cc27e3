// The document control file's C entries: its registration, the view list the view control
// links by name, and the event entries the core binds by name in the loaded file.
#pragma once

#include <stdint.h>

#include "os/com.h"
#include "vx/types.h"

#define DOCPANE_EXPORT __attribute__((visibility("default")))

extern "C" {

DOCPANE_EXPORT os::com::HRESULT VX_ComRegister();
// The default interface of the live document control whose token a document's owner
// property holds, borrowed while that control lives; null for any other value.
DOCPANE_EXPORT void* iDOCPANE_DispatchOfOwner(uintptr_t token);
// Add (non-zero flag): the node of (key, view), made when new, null when none can be made.
// Remove (0): every node of the view goes, whatever the key; null.
DOCPANE_EXPORT void* iDOCPANE_UpdateViewList(void* key, void* view, int32_t add);
DOCPANE_EXPORT int32_t iDOCPANE_FireDeleteLayer(VXLPARAM page, VXLPARAM layer);
DOCPANE_EXPORT int32_t iDOCPANE_FireDeletePage(VXLPARAM page);
DOCPANE_EXPORT int32_t iDOCPANE_FireNewLayer(VXLPARAM page, VXLPARAM layer);
DOCPANE_EXPORT int32_t iDOCPANE_FireNewPage(VXLPARAM page);
// Point: the hotspot's extended work point (MPL_Point); data: the hotspot's data text.
DOCPANE_EXPORT int32_t iDOCPANE_FireHotspotPlaced(VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id,
                                                  VXLPARAM data);
DOCPANE_EXPORT int32_t iDOCPANE_FireHotspotDeleted(VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id,
                                                   VXLPARAM data);

} // extern "C"
