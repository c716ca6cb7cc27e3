// Skew measurement, deskew rotation and the black/white count of run-table lines.
// The openers are the library's own (not exported); the page operations build on them.
#pragma once

#include <cstdint>

#include "vx/icl.h"

// Adds a sink behind a TBL node that writes, at the end of the data, the content's skew
// angle in degrees (positive counter-clockwise, 0 when no edge fits) into *angle.
int32_t deskang_OpenAngle(PipeLine* p, int32_t lines, int32_t width, double* angle);

// Turns run-table lines counter-clockwise (as the page is seen, lines running down) by the
// angle's size in degrees, with shears; writes the output size back. 0 adds nothing. A ring
// above 32,000 lines shows message 1515 and fails.
int32_t deskew2_Open(PipeLine* p, int32_t* lines, int32_t* width, double angle, int32_t shearOnly,
                     double factor);
// Turns by `angle` degrees, positive counter-clockwise like the skew angle, so that turning by
// the opposite of a page's measured angle straightens it: a negative angle turns the mirrored
// page and mirrors it back.
int32_t deskew2_OpenSigned(PipeLine* p, int32_t* lines, int32_t* width, double angle,
                           int32_t shearOnly, double factor);

// The same on 8-bit (TRL_8BIT) and plane (TRL_PLANES) lines; uncovered bytes get `background`.
int32_t deskewc_Open(PipeLine* p, int32_t* lines, int32_t* width, double angle, int32_t shearOnly,
                     double factor, int32_t background);
int32_t deskewc_OpenSigned(PipeLine* p, int32_t* lines, int32_t* width, double angle,
                           int32_t shearOnly, double factor, int32_t background);

// Counts black and white pixels of the passing lines; stored when the stage is freed.
int32_t rastct_Open(PipeLine* p, int64_t* black, int64_t* white);
// The same into 32-bit counts (saturated), white counted as every pixel not black.
int32_t rastct_Open32(PipeLine* p, int32_t* black, int32_t* white, int32_t width);

namespace vx::mark {

// trunc(v) as an integer, held within +-2^62 so that extreme angles stay defined.
inline int64_t Trunc64(double v) {
    if (!(v == v)) return 0;
    if (v > 4.6e18) return int64_t(4600000000000000000LL);
    if (v < -4.6e18) return -int64_t(4600000000000000000LL);
    return int64_t(v);
}

// The band (or strip) count of the skew measurement for a page side of n lines (pixels);
// 0 when the side is too short.
int32_t deskang_Slots(int32_t n);

// One edge fit over `count` points (found[i] != 0 present). The angle in degrees and the
// error, or 1e10 and angle 0 when no line fits.
void deskang_FitEdge(const int32_t* along, const int32_t* across, const uint8_t* found,
                     int32_t count, int32_t tolerance, double* angle, double* error);

// The rotation's output size and ring: false when the sizes do not fit.
struct DeskewGeometry {
    double theta, s, t, T, step;
    int64_t outWidth, outLines, K, R, H0, D;
};
bool deskew2_Geometry(int32_t lines, int32_t width, double angle, int32_t shearOnly, double factor,
                      DeskewGeometry* g);
bool deskewc_Geometry(int32_t lines, int32_t width, double angle, int32_t shearOnly, double factor,
                      DeskewGeometry* g);

// The parts of both rotations' geometry: the sizes checked, then the angle's size in radians,
// its sine, half and whole tangents and the shear step; false when they cannot turn.
bool DeskewAngles(int32_t lines, int32_t width, double angle, double factor, DeskewGeometry* g);
// Whether v is a finite size that leaves room below INT32_MAX.
bool DeskewFits(double v);
// Whether a ring of R lines may be held; when not, message 1515 is shown, the message mode
// left as it was so that later boxes still show.
bool DeskewRingFits(int64_t R);

// What both rotations keep of their geometry, and their progress through the lines.
struct DeskewRing {
    double s, step, factor;
    int32_t width, lines, outWidth, outLines, K, R, shearOnly;
    int32_t input, sent, head;
};
// The ring's sizes from the geometry, the input's size and the opener's arguments.
void DeskewTake(DeskewRing* c, const DeskewGeometry& g, int32_t lines, int32_t width, double factor,
                int32_t shearOnly);

// A rotation's node procedure: data and end to the rotation, closing frees the state.
template <class State, int32_t (*OnData)(PipeLine*, Trans*, State*), int32_t (*OnEnd)(PipeLine*, Trans*, State*),
          void (*FreeState)(State*)>
int32_t DeskewProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<State*>(context);
    Trans* self = ICL_GetCurTrans(p);
    switch (message) {
    case ICL_MSG_DATA: return OnData(p, self, c);
    case ICL_MSG_END: return OnEnd(p, self, c);
    case ICL_MSG_CLOSE:
        FreeState(c);
        return ICL_SendMsg(p, ICL_MSG_CLOSE);
    default: return ICL_SendMsg(p, message);
    }
}

// The signed opener of a rotation: open(a) turns counter-clockwise as the page is seen (lines
// running down); a clockwise turn is that turn of the page mirrored by mirror, mirrored back.
template <class Open>
int32_t DeskewSigned(PipeLine* p, int32_t* width, double angle, int32_t (*mirror)(PipeLine*, int32_t), Open open) {
    if (!(angle < 0)) return open(angle);
    if (!width) return -1;
    int32_t r = mirror(p, *width);
    r |= open(-angle);
    r |= mirror(p, *width);
    return r;
}

} // namespace vx::mark
