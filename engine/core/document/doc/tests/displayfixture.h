// Fixture of the display-state tests: small stand-in windows (types 384 to 390) that
// answer the window rectangle (property 124), the current page (107) and the linked
// document window (152) until the views own them, and pages with ready layers.
#pragma once

#include "docfixture.h"

#include "../doc_view_records.h"

#include "vx/mpl.h"
#include "vx/sel_clor.h"

#include <map>
#include <vector>

namespace displaytest {

// Small stand-in windows: the window rectangle (124), the current page (107) and the
// linked document window (152).
struct StandInWindow {
    MPL_WinRect rect{0, 0, 800, 600};
    OBJ_Object* page = nullptr;
    OBJ_Object* linked = nullptr;
};
inline std::map<OBJ_Object*, StandInWindow> g_windows;

inline VXLPARAM windowGet(OBJ_Object* w, int32_t id) {
    auto it = g_windows.find(w);
    if (it == g_windows.end()) return 0;
    switch (id) {
    case 124: return VXLPARAM(&it->second.rect);
    case 107: return VXLPARAM(it->second.page);
    case 152: return VXLPARAM(it->second.linked);
    default: return 0;
    }
}

inline VXSTATUS windowSet(OBJ_Object* w, int32_t id, VXLPARAM v) {
    auto it = g_windows.find(w);
    if (it == g_windows.end() || id != 107) return -1;
    it->second.page = reinterpret_cast<OBJ_Object*>(v);
    return 0;
}

class DisplayTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        vx::later::Views views{};
        views.windowGet = windowGet;
        views.windowSet = windowSet;
        vx::later::Set(views);
    }
    void TearDown() override {
        for (OBJ_Object* o : owned_) destroy(o);
        for (auto& [w, s] : g_windows) {
            DOC_DestroyViewDescriptors(w, 0);
            destroy(w);
        }
        g_windows.clear();
        DocTest::TearDown();
    }
    OBJ_Object* window(int32_t type = OBJ_TYPE_DOCWIN, int32_t width = 800, int32_t height = 600) {
        void* priv = nullptr;
        OBJ_Object* w = OBJ_CreateObjectTrace(type, OBJ_CREATE_COUNTED, 16, &priv, VX_HERE);
        g_windows[w].rect = MPL_WinRect{0, 0, width, height};
        return w;
    }
    OBJ_Object* own(OBJ_Object* o) {
        owned_.push_back(o);
        return o;
    }
    // A layer that is in memory (its content slot holds an object).
    static OBJ_Object* readyLayer(OBJ_Object* page, int32_t kind) {
        OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, kind, 0);
        EXPECT_EQ(insert(page, OBJ_GetLastChildTrace(page, VX_HERE) ? OBJ_GetLastChildTrace(page, VX_HERE) : page, l), 0);
        vx::doc::layerRec(l)->content = OBJ_CreateObjectTrace(457, OBJ_CREATE_COUNTED, 4, nullptr, VX_HERE);
        return l;
    }
    // A raster layer of w x h pixels at res dots per inch, placed at the page's origin.
    static OBJ_Object* rasterLayer(OBJ_Object* page, int32_t w, int32_t h, int32_t res) {
        OBJ_Object* l = readyLayer(page, DOC_LAYER_RASTER);
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP));
        EXPECT_NE(map, nullptr);
        MPL_SetElemMap(res, res, 0, 0, map);
        MPL_SetCOMPloc(0, 0, w, h, map);
        MPL_GetMER(reinterpret_cast<MPL_Rect*>(vx::doc::layerRec(l)->extent), map);
        // A bilevel image's two-colour map.
        vx::doc::LayerRecord* r = vx::doc::layerRec(l);
        if (r->colourMap) SEL_CLOR_Free(static_cast<SEL_CLOR*>(r->colourMap));
        r->colourMap = SEL_CLOR_Alloc(2);
        EXPECT_LE(static_cast<SEL_CLOR*>(r->colourMap)->bits, 2);
        return l;
    }
    static vx::doc::PageView* viewOf(OBJ_Object* win, OBJ_Object* page) {
        return vx::doc::pageView(vx::doc::exactDescriptor(win, page));
    }
    static MPL_Rect rect(OBJ_Object* win, OBJ_Object* page, int32_t id) {
        return *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(win, page, id));
    }
    static double scale(OBJ_Object* win, OBJ_Object* page) {
        return *reinterpret_cast<const double*>(ISL_GetViewProperty(win, page, DOC_VIEW_SCALE));
    }
    std::vector<OBJ_Object*> owned_;
};

} // namespace displaytest
