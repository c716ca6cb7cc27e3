// A loaded layer with its editing description and view map, and a white 32-bit bitmap
// of W x H pixels to draw it on: what the layer drawing tests start from.
#pragma once

#include "eelint.h"
#include "document/doc/tests/docfixture.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"

template <int W, int H>
class LayerCanvasTest : public DocTest {
protected:
    // After DocTest::SetUp: the layer, its map at the given scale, and the bitmap with an
    // update rectangle of all of it.
    void OpenCanvas(double mapScale) {
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        d = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE));
        ASSERT_NE(d, nullptr);
        map = MPL_AllocMap();
        MPL_SetMap(mapScale, 1.0, 0, 0, map);
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
        dc = os::gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(W, H, 1, 32, nullptr);
        old = os::gdi::SelectObject(dc, bm);
        os::gdi::PatBlt(dc, 0, 0, W, H, os::gdi::WHITENESS);
        gui.dc = dc;
        dsp.more[EGF_DSP_UPDATE_RIGHT] = W - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = H - 1;
        dsp.overrideColour = 0x8000000;
    }
    void TearDown() override {
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
        destroy(layer);   // the layer's view owns the map
        DocTest::TearDown();
    }
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* d = nullptr;
    MPL_Map* map = nullptr;
    os::gdi::HDC dc = 0;
    os::bitmap::HBITMAP bm = 0;
    os::gdi::HGDIOBJ old = 0;
    COM_GUI gui{};
    SEL_DSP dsp{};
};
