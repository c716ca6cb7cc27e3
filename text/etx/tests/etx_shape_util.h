// One shape read from RTF in a letter page and the element group it is drawn into, shared by
// the preset and callout tests.
#pragma once

#include "etx_reader_util.h"
#include "etx_test_util.h"
#include "etxegf.h"
#include "etxoshp.h"
#include "etxshplay.h"
#include "etxshppre.h"

#include "vx/eel.h"

#include <string>
#include <vector>

namespace etxtest {

inline const std::string kShapeHead = ShapeHead();
inline std::string Sp(const std::string& name, const std::string& value) { return ShapeProperty(name, value); }

inline constexpr etx::EtxShapeOutput kShapeOut{nullptr, nullptr, 1, nullptr, nullptr, 0};

// A 1440 x 1440 twips shape with its properties; `prepare` prepares its attributes as a layout
// does (line widths in twips, engine colours).
struct OneShape {
    etx::EtxSource* src = nullptr;
    etx::EtxObject* shape = nullptr;
    EEL_OBJECT* group = nullptr;
    explicit OneShape(const std::string& props, bool prepare = false) {
        src = ReadRtf(kShapeHead + "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1440\\shpbottom1440" + props +
                      "}}\\par }");
        for (etx::EtxObject* o = src ? etx::etxobj_WalkNext(src->root) : nullptr; o; o = etx::etxobj_WalkNext(o))
            if (o->kind == etx::kShape) {
                shape = o;
                break;
            }
        if (shape && prepare) etx::etxshp_PrepareAttributes(shape, &kShapeOut);
        if (prepare) group = etx::etxegf_NewGroup(0);
    }
    ~OneShape() {
        if (group) EEL_DestroyObject(group);
        etx::EtxSrcDestroy(src);
    }
    OneShape(const OneShape&) = delete;
    OneShape& operator=(const OneShape&) = delete;
    etx::ShapeObject* operator->() const { return etx::ShapeOf(shape); }
    // The preset built into a new group of w x h twips.
    EEL_OBJECT* Build(int32_t w, int32_t h) {
        if (group) EEL_DestroyObject(group);
        group = etx::etxegf_NewGroup(0);
        etx::etxShapeBuildPreset(nullptr, nullptr, shape, &kShapeOut, w, h, group);
        return group;
    }
    // The members of a container (the group when NULL).
    std::vector<EEL_OBJECT*> Members(EEL_OBJECT* c = nullptr) const {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e = etx::etxPresetMember(c ? c : group, 0); e; e = e->next) out.push_back(e);
        return out;
    }
};

}  // namespace etxtest
