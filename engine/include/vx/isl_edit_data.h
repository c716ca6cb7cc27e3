// An edit layer's element data as the element library keeps it, for the engine layer's
// element calls. Edit data made while the element library was absent holds no record: it
// is told apart by the size of its block.
#pragma once

#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace vx::isl {

inline EEL_EDTDESC* EditDataOf(OBJ_Object* data) {
    if (!data) return nullptr;
    int32_t t = OBJ_GetTypeTrace(data, VX_HERE);
    if (t != OBJ_TYPE_VECTDATA && t != OBJ_TYPE_EDITDATA) return nullptr;
    auto* p = static_cast<char*>(OBJ_PrivateDataTrace(data, VX_HERE));
    if (!p) return nullptr;
    size_t offset = size_t(p - reinterpret_cast<char*>(data));
    if (RMM_Size(data) < offset + sizeof(EEL_EDTDESC)) return nullptr;
    return reinterpret_cast<EEL_EDTDESC*>(p);
}

// The layer's edit data (property 115).
inline EEL_EDTDESC* LayerEditData(OBJ_Object* layer) {
    return layer ? EditDataOf(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA))) : nullptr;
}

} // namespace vx::isl
