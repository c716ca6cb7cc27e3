// The scene pages the conversion tests open their interfaces on.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cvt.h"
#include "test_shell.h"
#include "xgl_read.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace cvttest {

// A page with a layer whose edit data holds a scene; the page's property 158 is the output
// once a test sets it. Freed whole at the end, an interface left open closed first.
class ScenePage : public ::testing::Test {
protected:
    void SetUp() override {
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_NE(edit, nullptr);
        scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
        ASSERT_NE(scene, nullptr) << "VX_en3d.so in the engine folder";
        edit->root3D = scene;
    }
    void TearDown() override {
        if (t) iCVT3D_CloseMedium3DInterface(t);
        ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
        if (storage) OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
        edit->root3D = nullptr;
        EEL3D_CreateObject(scene, 1, 0, 0);
        OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    }
    OBJ_Object *page = nullptr, *layer = nullptr, *storage = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object* scene = nullptr;
    E3D_Medium* t = nullptr;
};

// The same with its output a memory storage and the interface open with one model current:
// what the set, text and CAD++ tests drive.
class SceneFixture : public ScenePage {
protected:
    void SetUp() override {
        ScenePage::SetUp();
        if (HasFatalFailure()) return;
        storage = FLR_CreateMemoryStorage();
        ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
        ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
        ASSERT_NE(t, nullptr);
        model = t->makeObject(t, nullptr);
        t->setGroup(t, model);
    }
    // Closes the interface: the document's text.
    std::string CloseText() {
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        return Inflate(ReadStorage(storage));
    }
    // Closes the interface: the document in `dir` as x.zgl, and xml.etree's listing of it.
    std::string CloseListing(vxtest::TempFolder& dir) {
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        const std::string zgl = dir / "x.zgl";
        { std::ofstream(zgl, std::ios::binary) << ReadStorage(storage); }
        return vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/xgl_meshes.py " + zgl + " 2>&1");
    }
    E3D_Object* model = nullptr;
};

}  // namespace cvttest
