// The benchmark drawing of the DXF import and export: ezdxf writes n entities (lines,
// circles, arcs, closed light-weight polylines and texts; R2000) to the files it is given,
// as ASCII and, when a second path is given, as binary.
#pragma once

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace dxfbench {

// A page holding one edit layer with a dash table, as a load wants it; the page is given
// in page (the caller destroys it) and the layer returned.
inline OBJ_Object* NewLayer(OBJ_Object** page) {
    *page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(*page, nullptr, layer, __FILE__, __LINE__);
    if (!ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (d && !d->dashTable) d->dashTable = EGF_CreateDashRecord();
    return layer;
}

inline const char kMakeDrawing[] = R"(
import sys, ezdxf
n = int(sys.argv[1])
doc = ezdxf.new("R2000")
msp = doc.modelspace()
for i in range(n // 5):
    x, y = (i % 400) * 10.0, (i // 400) * 10.0
    msp.add_line((x, y), (x + 8, y + 3))
    msp.add_circle((x + 4, y + 4), 2)
    msp.add_arc((x + 5, y + 5), 3, 10, 170)
    msp.add_lwpolyline([(x, y), (x + 2, y), (x + 2, y + 2), (x, y + 2)], close=True)
    msp.add_text("T%d" % i, dxfattribs={"insert": (x, y + 6), "height": 1})
doc.saveas(sys.argv[2])
if len(sys.argv) > 3:
    doc.saveas(sys.argv[3], fmt="bin")
)";

} // namespace dxfbench
