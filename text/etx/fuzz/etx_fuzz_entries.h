// The element library copies and frees the formatted texts its elements hold through the
// formatted-text library's entries. The fuzz programs carry that library's code itself, not
// its plug-in: they stand in for the two entries, else every text that laid-out elements held
// was never released.
#pragma once

#include "etxobj.h"

#include "os/module.h"

namespace etxfuzz {

inline void* CloneText(void* o) { return etx::etxobj_Clone(static_cast<etx::EtxObject*>(o)); }
inline void ReleaseText(void* o) { etx::etxobj_Release(static_cast<etx::EtxObject*>(o)); }

// Once per program; true when bound.
inline bool BindTextEntries() {
    static const bool bound = [] {
        os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjClone", reinterpret_cast<void*>(&CloneText));
        os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjDestroy", reinterpret_cast<void*>(&ReleaseText));
        os::module::SetSystemModule("VX2_etx.DLL", true);
        return true;
    }();
    return bound;
}

}  // namespace etxfuzz
