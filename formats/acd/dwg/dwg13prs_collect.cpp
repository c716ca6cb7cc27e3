// The steps after the table passes. Until the entity decoders are built nothing is
// collected: each step does nothing and answers 0, and the extents stay empty.
#include "dwg13prs_collect.h"

namespace {

void emptyBox(double* box) {
    if (!box) return;
    for (int i = 0; i < 3; ++i) box[i] = 1e20, box[3 + i] = -1e20;
}

void freeSetAside(Dwg13State& s) {
    AcdStoredEntity* e = s.context.setAside;
    while (e) {
        AcdStoredEntity* next = e->next;
        acd_FreeStoredEntity(e);
        e = next;
    }
    s.context.setAside = nullptr;
}

} // namespace

extern "C" {

int32_t dwg13_CollectEntities(void) { return 0; }
int32_t dwg15_CollectEntities(void) { return 0; }
int32_t dwg13_ConvertViewports(void) { return 0; }
int32_t dwg15_ConvertViewports(void) { return 0; }
int32_t dwg13_StoreBlocks(void) { return 0; }
int32_t dwg15_StoreBlocks(void) { return 0; }
void dwg13_ComputeExtents(double* box) { emptyBox(box); }
void dwg15_ComputeExtents(double* box) { emptyBox(box); }
int32_t dwg13_ConvertSpaces(void) { return 0; }
int32_t dwg15_ConvertSpaces(void) { return 0; }
void dwg15_FreeSetAsideList(void) { freeSetAside(Dwg15()); }

} // extern "C"
