// The vector object walk for clients beside the core's bare walk: a layer of lines and
// polylines walked by id with GetFirst/NextVectorObjectID, each object described, against
// the same layer walked with ISL_GetFirst/NextVectorObject alone. Prints ours / bare.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

int VectorBench(int count);

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }
} // namespace

// Builds an in-memory document, page and layer, fills the layer with count elements, then times
// both walks over it. Answers 1 when a part of the scene can't be made. A walk that meets a
// different number of elements is only reported on stderr, so the answer is still 0.
int VectorBench(int count) {
    DOC_InstallObjectHooks();
    EEL_InstallCoreHooksForTests();
    OBJ_Object* doc = DOC_CreateNewDocument("Bench");
    OBJ_Object* page = DOC_CreateNewPage();
    if (!doc || !page || OBJ_InsertObjectTrace(doc, doc, page, VX_HERE) != 0) return 1;
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 3, 0);
    if (!layer || OBJ_InsertObjectTrace(page, page, layer, VX_HERE) != 0) return 1;
    EEL_EDTDESC* edt = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE));
    MPL_Map* map = MPL_AllocMap();
    if (!edt || !edt->root || !map) return 1;
    MPL_SetResolution(200, 200, 1, 0, map);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    // Odd indexes make lines and even ones polylines, 4096 apart in x: element 3 is a line from
    // (12288, 0) to (12288, 409600), element 2 a polyline from (8192, 0) to (8195, 12288).
    for (int i = 0; i < count; ++i) {
        EEL_OBJECT* e = nullptr;
        if (i % 2) {
            e = EEL_AllocObject(EEL_TYPE_LINE);
            e->u.line.start = {i * 4096, 0};
            e->u.line.end = {i * 4096, 4096 * 100};
        } else {
            e = EEL_AllocObject(EEL_TYPE_POLYLINE);
            auto* p = static_cast<EEL_POINT*>(RMM_Alloc(4, sizeof(EEL_POINT)));
            for (int k = 0; k < 4; ++k) p[k] = {i * 4096 + k, k * 4096};
            e->u.polyline.points = p;
            e->u.polyline.pointCount = 4;
        }
        e->flags = EEL_FLAGS_VIS;
        EEL_AppendObject(edt->root, e);
    }
    const uint32_t id = OBJ_GetObjectIDTrace(layer, VX_HERE);
    std::vector<uint8_t> desc(256);
    auto ours = [&] {
        const auto t = Clock::now();
        uint32_t v = 0;
        int n = 0;
        uint16_t size = 0;
        // Any code other than 0 ends the loop, an error as well as the end of the layer; the count
        // check after it tells a short walk from a full one. The id in v is both the position and
        // the place for the next one.
        for (int32_t rc = IMPL_GetFirstVectorObjectID(id, &v); rc == 0; rc = IMPL_GetNextVectorObjectID(id, v, &v)) {
            // The description is made for its cost alone: neither its code nor its bytes are
            // looked at.
            IMPL_GetVectorObjectDescription(id, v, uint16_t(desc.size()), desc.data(), &size);
            ++n;
        }
        if (n != count) fprintf(stderr, "walked %d of %d\n", n, count);
        return Seconds(t);
    };
    auto bare = [&] {
        const auto t = Clock::now();
        EEL_OBJECT* e = nullptr;
        int n = 0;
        // This walk ends on a null element, not on a return code.
        for (ISL_GetFirstVectorObject(layer, &e); e; ISL_GetNextVectorObject(layer, e, &e)) ++n;
        if (n != count) fprintf(stderr, "bare walked %d of %d\n", n, count);
        return Seconds(t);
    };
    ours();   // gives every element its id once
    double o = 1e9, b = 1e9;
    // The lowest of three runs counts, which leaves out runs slowed by other work. The two walks
    // take turns, so a slow stretch of the machine touches both.
    for (int run = 0; run < 3; ++run) o = std::min(o, ours()), b = std::min(b, bare());
    printf("vector walk of %d lines and polylines: ours %.2f ms, bare walk %.2f ms, ratio %.2f (target <= 2)\n", count,
           o * 1e3, b * 1e3, o / b);
    return 0;
}
