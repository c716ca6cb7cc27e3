// Internal helpers of the element library shared by its modules.
#pragma once

#include "vx/eel.h"
#include "vx/rbtree.h"
#include "platform/imh_later_modules.h"

#include <cstddef>
#include <cstdint>

namespace eel {

// The one conversion of a double to a coordinate or angle: toward zero, saturating at the
// int32 range, NaN as 0.
inline int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The same toward zero into 64 bits, for sums that saturate afterwards.
inline int64_t Trunc64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return INT64_C(9200000000000000000);
    if (v <= -9.2e18) return -INT64_C(9200000000000000000);
    return int64_t(v);
}

// A 64-bit sum or difference brought back into the int32 range.
inline int32_t Sat(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Bytes an element of the class takes (header and body).
size_t BlockSize(int32_t cls);

// The member list of a container: the group's, or a path's or complex line's own.
EEL_OBJECT** FirstSlot(EEL_OBJECT* container);
EEL_OBJECT** LastSlot(EEL_OBJECT* container);

inline bool IsEnteredGroup(const EEL_OBJECT* e) {
    return e->type == 1 || e->type == 2 || e->type == 13;
}

// Log message ids of the library.
enum : int32_t { kMsgNoEdtDesc = 33947, kMsgNoElement = 33948, kMsgNoData = 33949 };

// Tests: allocations of elements fail after n more succeed (-1: never).
void FailAllocationsAfter(int32_t n);

// A duplicate of a paste's raster store (RSL_DupRast).
OBJ_Object* DupRaster(OBJ_Object* raster);

// A paste's colour transform is shared by its copies: each copy retains it, and only the
// last release (true) destroys it.
void RetainTransform(void* transform);
bool ReleaseTransform(void* transform);

// The layer of a layer or of its view descriptor; its edit data; the map of its view.
OBJ_Object* LayerOf(OBJ_Object* object);
EEL_EDTDESC* LayerData(OBJ_Object* layer);
const MPL_Map* LayerMap(OBJ_Object* object, OBJ_Object* layer);
void FlushBoth(EEL_EDTDESC* d);

// Tests: the tree's red-black invariants (0 when they hold) and a record's reference count.
int32_t RBTreeCheck(const ::RBTree* tree);
int32_t RBTreeReferences(::RBTree* tree, const void* key);

// The members of the core's record that the settings read: dash tables and validators.
void AddSettingsMembers(vx::later::Elements& record);

// The members the font library draws decorations through: pen and brush set-up and reset.
void AddModeMembers(vx::later::Elements& record);

// Installs what the core reaches the element library through.
void InstallCoreHooks();

} // namespace eel
