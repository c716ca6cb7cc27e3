// A drawing pass into a group of its own, for the converters and outputs under test.
#pragma once

#include "drawctx.h"
#include "drawlib.h"
#include "getlib.h"
#include "iges_made.h"
#include "utillib.h"
#include "vx/eel.h"

#include <string>
#include <vector>

namespace igestest {

// Every point the current pass placed in an element, in model units before the work mapping.
inline std::vector<std::pair<double, double>>& Placed() {
    static std::vector<std::pair<double, double>> placed;
    return placed;
}
// The end-of-stroke mark starts no element.
inline void RecordPlaced(double x, double y) {
    if (x != IGS_END_OF_STROKE || y != IGS_END_OF_STROKE) Placed().emplace_back(x, y);
}

// One model unit a work unit.
struct Pass {
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    std::vector<EEL_POINT> points = std::vector<EEL_POINT>(IGS_POINTS_2D);
    Pass() {
        igs_ResetContext();
        IgsContext& c = igs_Context();
        c.Pass = 2;
        c.Root = root;
        c.Points2D = points.data();
        c.Fallback.xScale = c.Fallback.yScale = 1.0;
        c.Info = &c.Fallback;
        c.LineFonts[0] = 1, c.LineFonts[1] = 2;
        c.Probe = RecordPlaced;
        Placed().clear();
    }
    ~Pass() {
        igs_ResetContext();
        EEL_DestroyObject(root);
    }
    std::vector<const EEL_OBJECT*> Elements(const EEL_OBJECT* group = nullptr) const {
        std::vector<const EEL_OBJECT*> out;
        for (const EEL_OBJECT* e = (group ? group : root)->u.group.first; e; e = e->next) out.push_back(e);
        return out;
    }
};

inline double Work(int32_t v) { return v / 4096.0; }

// Every stroke's points in model units (y up), groups opened.
inline void Points(const EEL_OBJECT* first, std::vector<std::vector<std::pair<double, double>>>* out) {
    for (const EEL_OBJECT* e = first; e; e = e->next) {
        if (e->type == EEL_TYPE_GROUP) {
            Points(e->u.group.first, out);
        } else if (e->type == EEL_TYPE_POLYLINE) {
            out->emplace_back();
            for (uint32_t i = 0; i < e->u.polyline.pointCount; i++)
                out->back().emplace_back(Work(e->u.polyline.points[i].x), -Work(e->u.polyline.points[i].y));
        }
    }
}

using Strokes = std::vector<std::vector<std::pair<double, double>>>;

// What entry `seq` of a made file draws as a top-level entity: its strokes, and the pass's
// elements to look at while `look` runs.
template <class Look>
Strokes DrawEntry(const std::vector<MadeEntity>& entities, int32_t seq, Look look) {
    const std::string bytes = MadeFile(entities);
    Memory m(bytes);
    const int32_t last = utl_ReadSections(m.handle);
    Strokes s;
    if (gtl_BuildDirectory(last) == 0) {
        Pass p;
        IgesEntity e{};
        drw_ReadEntity(seq, &e);
        drw_DrawEntity(&e);
        Points(p.root->u.group.first, &s);
        look(p);
    }
    gtl_FreeDirectory(last);
    return s;
}
inline Strokes DrawEntry(const std::vector<MadeEntity>& entities, int32_t seq) {
    return DrawEntry(entities, seq, [](const Pass&) {});
}

}  // namespace igestest
