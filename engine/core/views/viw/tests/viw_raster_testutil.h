// What the views tests read back from a window's page: a bilevel raster layer's pixels as
// packed rows, the same rows of a file as ImageMagick reads it, ImageMagick's count of
// differing pixels, and UI switches put back after a test.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "raster/tests/stage_testutil.h"
#include "vx/icl.h"
#include "vx/rsl.h"
#include "vx/trl.h"

namespace viwtest {

// A raster layer's pixels as a P4 file's packed rows (1 black), pad bits cleared.
struct Raster {
    int32_t w = 0, h = 0;
    std::string rows;
    bool operator==(const Raster& o) const { return w == o.w && h == o.h && rows == o.rows; }
};

inline const Header* HeaderOf(OBJ_Object* layer) {
    return layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
}

inline Raster RasterOf(OBJ_Object* layer) {
    Raster r;
    const Header* hd = HeaderOf(layer);
    auto* store = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)) : nullptr;
    if (!hd || !store) return r;
    r.w = hd->width, r.h = hd->length;
    RSL_Rect rect{0, r.w - 1, 0, r.h - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    rastertest::Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t res = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (res == 0 && f == TRL_TBL) res = TRL_OpenTBLtoMSB(p, r.w);
    if (res == 0 && rastertest::AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    for (auto& m : out.messages) r.rows += m;
    const int rb = (r.w + 7) / 8;
    if (r.rows.size() != size_t(rb) * r.h) return Raster{};
    if (r.w % 8)
        for (size_t i = size_t(rb - 1); i < r.rows.size(); i += size_t(rb))
            r.rows[i] = char(uint8_t(r.rows[i]) & uint8_t(0xFF << (8 - r.w % 8)));
    return r;
}

// The file's pixels as the same rows (ImageMagick writes the P4).
inline Raster RasterOfFile(const std::string& file, const std::string& pbm) {
    Raster r;
    if (rastertest::Run({"convert", file, "-monochrome", pbm}) != 0) return r;
    rastertest::Pnm p = rastertest::ReadPnm(pbm);
    r.w = p.width, r.h = p.height;
    r.rows.assign(reinterpret_cast<const char*>(p.raster.data()), p.raster.size());
    return r;
}

inline void WritePbm(const Raster& r, const std::string& path) {
    rastertest::WriteBytes(path, "P4\n" + std::to_string(r.w) + " " + std::to_string(r.h) + "\n" + r.rows);
}

// The number of differing pixels ImageMagick counts; -2 when the sizes differ, -1 when it
// could not compare.
inline long Differing(const std::string& a, const std::string& b, const std::string& out) {
    // compare searches a smaller picture inside a larger one: sizes must agree first.
    const rastertest::Pnm pa = rastertest::ReadPnm(a), pb = rastertest::ReadPnm(b);
    if (pa.width != pb.width || pa.height != pb.height) return -2;
    // compare reports on its error stream.
    rastertest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b}, out);
    const std::string t = rastertest::ReadBytes(out);
    return t.empty() || !isdigit(uint8_t(t[0])) ? -1 : std::atol(t.c_str());
}

inline OBJ_Object* FirstRaster(OBJ_Object* page) {
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return l;
    return nullptr;
}

// UI switches set for a test and put back after it.
struct Switches {
    std::vector<std::pair<int32_t, int32_t>> saved;
    void Set(int32_t id, int32_t v) {
        saved.push_back({id, CFG_UIconfigured(id)});
        CFG_UIsetConfigure(id, uint32_t(v));
    }
    ~Switches() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) CFG_UIsetConfigure(it->first, uint32_t(it->second));
    }
};

} // namespace viwtest
