// A page of a three-page document shown in a real window with an active edit layer, for the
// tests that place, find and change vector objects through the engine API.
#pragma once

#include "views/viw/tests/viw_fixture.h"

#include <cstring>
#include <vector>

#include "vx/later.h"
#include "vx/api.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

// Opens a three-page document in a window, puts an active edit layer on the shown page and gives
// tests direct access to its element tree. A test calls Prepare once and goes on only if it
// returns true, since the other helpers use the layer, root group and map stored there. Elements
// are then built with Copy and Points, appended with Place and looked up with Element or Members.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace vectortest {

using namespace viwtest;

// Copies the bytes instead of casting the pointer, so a field may lie at an unaligned offset. The
// caller must make sure that the offset and the type's size fit in the vector.
template <class T> T At(const std::vector<uint8_t>& b, size_t at) {
    T v{};
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <class T> void Put(std::vector<uint8_t>& b, size_t at, T v) { memcpy(b.data() + at, &v, sizeof v); }

class VectorWindowTest : public ViewWindowTest {
protected:
    static uint32_t Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }
    void TearDown() override {
        ViewWindowTest::TearDown();
        API_InstallEngineRecord();
    }
    // A page in a window with an active edit layer of the kind; false when something is missing.
    bool Prepare(int32_t kind = 3) {
        EEL_InstallCoreHooksForTests();
        std::filesystem::create_directories(dir_);
        doc_ = Open(ThreePages(dir_, "three"));
        if (!doc_) return false;
        docwin_ = NewWindow(doc_);
        if (!docwin_) return false;
        ClientSize(WindowOf(docwin_), 600, 450);
        // Lets the window handle its new size before the page and the map are read from it.
        win::PumpMessages();
        page_ = PageOf(docwin_);
        layer_ = DOC_CreateNewLayer(kind, 0);
        if (!layer_ || OBJ_InsertObjectTrace(page_, page_, layer_, VX_HERE) != 0) return false;
        if (IMPL_SetActiveLayer(Id(docwin_), Id(layer_), 1) != 0) return false;
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
        if (!d) return false;
        root_ = d->root;
        map_ = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP));
        // A resolution of 0 would turn every coordinate from X into 0, so it counts as a failed
        // preparation.
        return root_ && map_ && MPL_GetXres(map_) > 0;
    }
    // Inches to the element's coordinate, through the horizontal resolution for both axes.
    int32_t X(double inches) const { return int32_t(inches * MPL_GetXres(map_) * 4096.0); }
    uint32_t Place(EEL_OBJECT* e, EEL_OBJECT* group = nullptr) {
        EEL_AppendObject(group ? group : root_, e);
        return uint32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(e)));
    }
    EEL_OBJECT* Element(uint32_t id) const {
        return reinterpret_cast<EEL_OBJECT*>(ELS_Func(layer_, ELS_FIND_ID, VXLPARAM(id), 0));
    }
    std::vector<EEL_OBJECT*> Members(EEL_OBJECT* group = nullptr) const {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* m = (group ? group : root_)->u.group.first; m; m = m->next) out.push_back(m);
        return out;
    }
    static char* Copy(const char* s) {
        auto* t = static_cast<char*>(RMM_AllocName(1, strlen(s) + 1, VX_HERE));
        memcpy(t, s, strlen(s) + 1);
        return t;
    }
    // The points lie on one straight line, each at twice its x in y: a step of 100 gives (0, 0),
    // (100, 200), (200, 400).
    static EEL_POINT* Points(uint32_t n, int32_t step) {
        auto* p = static_cast<EEL_POINT*>(RMM_AllocName(1, sizeof(EEL_POINT) * n, VX_HERE));
        for (uint32_t i = 0; i < n; ++i) p[i] = {int32_t(i) * step, int32_t(i) * step * 2};
        return p;
    }
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    EEL_OBJECT* root_ = nullptr;
    const MPL_Map* map_ = nullptr;
};

} // namespace vectortest
