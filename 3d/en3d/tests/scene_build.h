// The tests' scenes: a fresh scene of a layer, built through the medium 3D interface.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "e3dobj.h"
#include "medium.h"

// The layer's scene (the old one destroyed) filled by `add` under a 3D object.
inline E3D_Object* BuildLayerScene(OBJ_Object* layer, EEL_EDTDESC* edit, E3D_Object*& scene,
                                   const std::function<int32_t(E3D_Medium*)>& add) {
    if (scene) e3d::Destroy(scene);
    scene = e3d::Create(E3D_SCENE);
    edit->root3D = scene;
    E3D_Medium* t = nullptr;
    EXPECT_EQ(e3d::OpenMedium(layer, &t, nullptr), 1);
    if (!t) return nullptr;
    t->setGroup(t, t->makeObject(t, nullptr));
    EXPECT_EQ(add(t), 0);
    e3d::CloseMedium(t);
    return scene;
}
