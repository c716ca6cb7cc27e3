// Helpers of the painting tests: G4 stores of PBM pages coded by libtiff, raster layers over
// store chains, views of a page at a scale, and one-bit bitmaps as packed rows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/pil_paint.h"
#include "raster/render/pil_preview.h"
#include "raster/tests/fax_testutil.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/sel_os.h"

namespace rendertest {

using namespace rastertest;

// A G4 store of a PBM page, coded by libtiff's tiffcp and kept coded (one strip, one tile).
inline OBJ_Object* G4Store(const std::string& pbm, const std::string& name, int* w = nullptr, int* h = nullptr) {
    std::string plain = Path(name + "_plain.tif"), g4 = Path(name + "_g4.tif");
    EXPECT_EQ(rastertest::Run({"pnmtotiff", "-none", "-miniswhite", pbm}, plain), 0); // min-is-white
    EXPECT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "1000000", plain, g4}), 0);
    TiffStrips t = ReadTiffFile(g4);
    if (t.strips.size() != 1) return nullptr;
    if (w) *w = t.width;
    if (h) *h = t.length;
    static std::vector<std::string> keep; // the source reads the bytes in place
    keep.push_back(t.strips[0]);
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(keep.back().size()), keep.back().data());
    ICL_GetCurTrans(p)->outputForm = TRL_G4;
    r |= TRL_OpenRSLWrite(p, t.length, t.width, t.length, t.width, &store);
    EXPECT_EQ(r, 0);
    if (r == 0) {
        EXPECT_EQ(ICL_PoolCopy(p), 0);
    }
    ICL_ClosePipeLine(p);
    return store;
}

inline Rast* R(OBJ_Object* o) { return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE)); }

// Sets a store's next link (RSL_SetNext appends at the chain's end).
inline void Link(OBJ_Object* store, OBJ_Object* next) { R(store)->next = next; }

// A raster layer over a store chain and a header of the page's size.
struct Layer {
    OBJ_Object* layer = nullptr;
    OBJ_Object* header = nullptr;
    Layer(OBJ_Object* chain, int w, int h) {
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        header = HEL_AllocateHeader();
        Header* hd = static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE));
        hd->width = w, hd->length = h;
        ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(chain));
        ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
    }
    ~Layer() {
        OBJ_Object* chain = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
        ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, 0);
        ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, 0);
        while (chain) {
            OBJ_Object* next = RSL_GetNext(chain);
            Link(chain, nullptr);
            OBJ_DestroyObjectTrace(chain, VX_HERE);
            chain = next;
        }
        OBJ_DestroyObjectTrace(header, VX_HERE);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
    }
};

// A view of a w x h page at `scale` pixels per pixel turned by `code`, its display origin at
// the page's corner.
struct View {
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP d{};
    int bw = 0, bh = 0;
    View(int w, int h, double scale, int32_t code) {
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, w, h, map);
        EXPECT_EQ(MPL_SetMapExact(scale, 1.0, code & 3, code & 4, map, 4096), 0);
        bw = int(std::lround(w * scale)), bh = int(std::lround(h * scale));
        if (code & 1) std::swap(bw, bh);
        MPL_SetDISPsize(bw, bh, map);
        for (int i = 0; i < 2; ++i) {
            MPL_Rect c{0, w - 1, 0, h - 1}, wk, ds;
            MPL_COMPtoWORK(&c, &wk, map);
            MPL_WORKtoDISP(&wk, &ds, map);
            MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
        }
        d.scale = scale;
        d.aspect = 1.0;
        d.more[PIL_DSP_UPDATE_RIGHT] = bw - 1;
        d.more[PIL_DSP_UPDATE_BOTTOM] = bh - 1;
    }
    ~View() { MPL_FreeMap(map); }
    MPL_Rect PageOnDisplay(int w, int h) const {
        MPL_Rect c{0, w - 1, 0, h - 1}, wk, ds;
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        return ds;
    }
};

// A one-bit page (1 black) of a bitmap whose kind word makes 1 bits black.
inline std::string Packed(const SEL_BMAP* b) {
    std::string s;
    const int bytes = (b->width + 7) / 8;
    for (int y = 0; y < b->height; ++y) {
        std::string row(reinterpret_cast<const char*>(b->pixels + size_t(y) * b->rowBytes), size_t(bytes));
        if (b->width % 8) row.back() = char(uint8_t(row.back()) & uint8_t(0xFF << (8 - b->width % 8)));
        s += row;
    }
    return s;
}

// OR of every f x f block of a PBM page.
inline Pnm OrReduce(const Pnm& src, int f) {
    Pnm out;
    out.kind = '4';
    out.width = src.width / f, out.height = src.height / f;
    const int inBytes = (src.width + 7) / 8, outBytes = (out.width + 7) / 8;
    out.raster.assign(size_t(outBytes) * out.height, '\0');
    for (int y = 0; y < out.height * f; ++y)
        for (int x = 0; x < out.width * f; ++x)
            if (uint8_t(src.raster[size_t(y) * inBytes + x / 8]) & (0x80 >> (x % 8)))
                out.raster[size_t(y / f) * outBytes + (x / f) / 8] |= char(0x80 >> ((x / f) % 8));
    return out;
}

inline void WritePbm(const std::string& path, const Pnm& p) {
    WriteBytes(path, "P4\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n" + p.raster);
}

inline SEL_BMAP* Mono(int w, int h) { return SEL_BMAP_Alloc(w, h, 32, 1, 0, 2); }

struct CodedPage {
    std::string pbm;
    Pnm pnm;
    OBJ_Object* store = nullptr;
    int w = 0, h = 0;
};

inline CodedPage MakePage(const std::string& name) {
    CodedPage p;
    p.pbm = FaxPage(1728, 600);
    p.pnm = ReadPnm(p.pbm);
    p.store = G4Store(p.pbm, name, &p.w, &p.h);
    return p;
}

} // namespace rendertest
