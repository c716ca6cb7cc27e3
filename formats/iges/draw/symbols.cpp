// General symbols and sectioned areas.
#include "symbols.h"

#include "annorec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "hatch.h"

// Both converters draw the entities their record refers to and return 1 whatever happens. A symbol
// draws its geometry, leaders and note in turn. A sectioned area brackets its outlines with
// boundary recording, and the recorded outlines then limit the hatch.
int32_t drw_GeneralSymbol(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesSymbol228*>(e->Params);
    if (!r) return 1;
    for (int32_t i = 0; r->Geometry && i < r->N; i++) drw_DrawReferenced(r->Geometry[i]);
    for (int32_t i = 0; r->Leaders && i < r->L; i++) drw_DrawReferenced(r->Leaders[i]);
    if (e->Form == 0 && r->Note == 0) return 1;
    drw_DrawReferenced(r->Note);
    return 1;
}

int32_t drw_SectionedArea(IgesEntity* e) {
    IgsContext& c = igs_Context();
    if (e->Level == 1) return 1;
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesSectioned230*>(e->Params);
    if (!r) return 1;
    // Form 0 records the exterior; other forms draw it before recording starts, so only the
    // islands bound the hatch.
    if (e->Form == 0) {
        drw_BeginHatchBoundary();
        drw_DrawReferenced(r->Exterior);
    } else {
        drw_DrawReferenced(r->Exterior);
        drw_BeginHatchBoundary();
    }
    for (int32_t i = 0; r->Islands && i < r->N; i++) drw_DrawReferenced(r->Islands[i]);
    if (c.Pass == 2) drw_Hatch(r->Pattern, r->Passing.x, r->Passing.y, r->Angle, r->Distance);
    drw_EndHatchBoundary();
    return 1;
}
