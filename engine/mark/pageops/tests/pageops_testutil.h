// Stores, layers and pages for the page operation tests; the operations are reached through
// the core's stubs into the plug-in of the build's engine folder.
#pragma once

#include "stage_harness.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

namespace pagetest {

using marktest::Bytes;
using markkit::Page;

// A run-table store of the page.
inline OBJ_Object* StoreOf(const Page& pg) {
    marktest::Source src{{}, TRL_TBL};
    for (const Bytes& l : markkit::ToTables(pg)) src.groups.push_back({l});
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL) |
                TRL_OpenRSLWrite(p, pg.lines, pg.width, pg.lines, pg.width, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    return store;
}

// An 8-bit store of `lines` lines of `width` grey bytes.
inline OBJ_Object* GreyStore(int32_t width, int32_t lines, uint8_t value) {
    marktest::Source src{{}, TRL_8BIT};
    for (int32_t y = 0; y < lines; ++y) src.groups.push_back({Bytes(size_t(width), char(value))});
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_8BIT) |
                TRL_OpenRSLWrite(p, lines, width, lines, width, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    return store;
}

// The store's lines as a page.
inline Page PageOf(OBJ_Object* store) {
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    marktest::Source none;
    marktest::Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = -1, n = 0, w = 0;
    int32_t rc = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
    if (rc == 0) rc = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, TRL_TBL);
    if (rc == 0) rc = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(form, TRL_TBL);
    return markkit::FromTables(marktest::Flat(sink), r->width);
}

// A raster layer holding the store (the layer owns it from here on).
inline OBJ_Object* LayerOf(OBJ_Object* store) {
    OBJ_Object* layer = DOC_CreateNewLayer(DOC_LAYER_RASTER, 0);
    EXPECT_NE(layer, nullptr);
    EXPECT_EQ(ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(store)), 0);
    return layer;
}

inline Page Blank(int32_t w, int32_t h) {
    Page p;
    p.width = w;
    p.lines = h;
    p.bits.assign(p.Stride() * size_t(h), 0);
    return p;
}

inline void Set(Page& p, int32_t x, int32_t y) { p.bits[size_t(y) * p.Stride() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8)); }

inline int64_t BlackOf(const Page& p) {
    int64_t n = 0;
    for (int32_t y = 0; y < p.lines; ++y)
        for (int32_t x = 0; x < p.width; ++x) n += p.Black(x, y);
    return n;
}

inline bool Same(const Page& a, const Page& b) {
    if (a.width != b.width || a.lines != b.lines) return false;
    for (int32_t y = 0; y < a.lines; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (a.Black(x, y) != b.Black(x, y)) return false;
    return true;
}

inline void Destroy(OBJ_Object* o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
}

} // namespace pagetest
