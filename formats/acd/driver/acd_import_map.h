// Members of the vector hub's import mapping record that the AutoCAD import and the DXF
// writer share, by their places in the record: $LTSCALE and the six UCS vectors follow one
// another from the record's transform words on; the "*ACTIVE" viewport fills the second
// block of reader doubles (its flags first) and the reader integers.
#pragma once

#include "vx/efl.h"

namespace acd::importmap {

enum { kUcsOrigin = 0, kUcsXDir = 1, kUcsYDir = 2, kPaperUcsOrigin = 3, kPaperUcsXDir = 4, kPaperUcsYDir = 5 };

// Component k (0-2) of UCS vector v.
inline double& Ucs(EflImportInfo& m, int v, int k) {
    const int j = 1 + v * 3 + k;
    return j < 9 ? m.transform[j] : m.readerDoubles1[j - 9];
}
inline double& LtScale(EflImportInfo& m) { return m.transform[0]; }
inline int32_t& TileMode(EflImportInfo& m) { return m.readerFlag; }

// The "*ACTIVE" viewport: flags, then pairs and triples in the DXF table's order.
enum {
    kVpFlags = 0, kVpLowerLeft = 1, kVpUpperRight = 3, kVpCentre = 5, kVpSnapBase = 7, kVpSnapSpacing = 9,
    kVpGridSpacing = 11, kVpDirection = 13, kVpTarget = 16, kVpHeight = 19, kVpAspect = 20, kVpLens = 21,
    kVpFrontClip = 22, kVpBackClip = 23, kVpSnapRotation = 24, kVpTwist = 25,
};
inline double& Viewport(EflImportInfo& m, int at) { return m.readerDoubles2[at]; }
// View mode, circle zoom, quick zoom, UCS icon, snap on, grid on, snap style, snap isopair.
inline int32_t& ViewportMode(EflImportInfo& m, int k) { return m.readerIntegers[k]; }

} // namespace acd::importmap
