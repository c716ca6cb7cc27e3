// The 3D library's medium 3D interface: its context and the routines its slot modules share.
#pragma once

#include <cstdint>

#include "e3dobj.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/obj.h"

namespace e3d {

struct MediumContext {
    OBJ_Object* layer;
    EEL_EDTDESC* edit;
    VXLPARAM viewport;   // kept, not read here
    VXLPARAM document;   // kept, not read here
    int32_t state;       // 0 idle, 1 in a mesh, 2 in a quad mesh
    MeshState* mesh;
    E3D_Object* quadMesh;
    E3D_AttrValue* current[E3D_ATTR_IDS];   // by attribute id
    E3D_Object* group;
    uintptr_t reserved;
    E3D_MediumValue* values;   // every value the slots made, newest first
};

inline MediumContext* Ctx(E3D_Medium* t) { return t ? static_cast<MediumContext*>(t->context) : nullptr; }

// Selector 7 and 8.
int32_t OpenMedium(OBJ_Object* layer, E3D_Medium** out, OBJ_Object* editData);
// Whether a read into the layer converts to 3D data (the conversion library's interface).
bool ConvertsTo3DData(OBJ_Object* layer);
void CloseMedium(E3D_Medium* table);

// The layer's 3D scene: the edit data's scene field when it is one, else the first scene
// among its children (or among the root group's members when the field is empty).
E3D_Object* FindScene(EEL_EDTDESC* edit);
// The edit data of a layer (property 115), or nullptr.
EEL_EDTDESC* EditOfLayer(void* layer);

// Copies of the current attributes: the material group (ids 12 to 17), the drawing group
// (ids 0 to 9, 11, 10), or both, the material group first; false when memory is short.
bool CopyCurrent(MediumContext* c, E3D_AttrArray* to, bool material, bool drawing);
void SetTransform(MPL_Matrix3D* m, E3D_Rows rows);

// The slot modules fill their slots of a new table.
void FillGroupSlots(E3D_Medium* t);
void FillAttrSlots(E3D_Medium* t);
void FillGeomSlots(E3D_Medium* t);
void FillCadSlots(E3D_Medium* t);
void FillShapeSlots(E3D_Medium* t);

// Slots 9, 33 and 43, behind their C entries.
E3D_Object* SetGroupSlot(E3D_Medium* t, E3D_Object* container);
E3D_AttrValue* CurrentColourSlot(E3D_Medium* t, double* out);
int32_t BeginMeshSlot(E3D_Medium* t);

}  // namespace e3d
