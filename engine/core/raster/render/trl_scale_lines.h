// What the two scaling stages of bilevel run-table lines share: the reading of an input
// line's transitions, the geometry taken from a map, and the stage's message dispatch.
#pragma once

#include <cstdint>

#include "vx/mpl.h"
#include "vx/trl.h"

namespace vx::trl {

constexpr int32_t kScaleMaxEntries = 64000; // transitions a line may carry, terminators aside
constexpr int32_t kScaleUndefined = 500000; // a side given as INT_MAX

// The transitions of a run-table message before its terminator (the first entry not above
// the one before it), at most kScaleMaxEntries.
int32_t ScaleReadTransitions(const Msg* in, int32_t* out);

// Negated lines swap black and white: a leading 1 is dropped or put in front of t (which
// has room for it); n counts the transitions.
inline void ScaleNegate(int32_t*& t, int32_t& n) {
    if (n && t[0] == 1) ++t, --n;
    else if (n < kScaleMaxEntries) *--t = 1, ++n;
}

// A side given as INT_MAX as kScaleUndefined.
inline int32_t ScaleSide(int32_t v) { return v == INT32_MAX ? kScaleUndefined : v; }
void ScaleSides(MPL_Rect* r);

// The geometry of a scaling from source to target through the map's ratios; the
// terminator is left to the caller.
TRL_ScaleGeometry ScaleGeometryOf(const MPL_Rect* source, const MPL_Rect* target, const MPL_Map* map,
                                  int32_t sampling, int32_t negate);

// A scaling stage's procedure: data and end to the stage, closing deletes the context.
template <class Context, int32_t (*OnData)(PipeLine*, Context*), int32_t (*OnEnd)(PipeLine*, Context*)>
int32_t ScaleStageProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Context*>(context);
    switch (message) {
    case ICL_MSG_DATA: return OnData(p, c);
    case ICL_MSG_END: return OnEnd(p, c);
    case ICL_MSG_CLOSE: {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    default: return ICL_SendMsg(p, message);
    }
}

} // namespace vx::trl
