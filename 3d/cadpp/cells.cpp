// The 8-byte cells callers lay out: every value is checked before OpenCASCADE sees it.
#include <cmath>
#include <cstring>

#include "cadpp.h"

namespace cadpp {

bool Finite(double v) { return std::isfinite(v); }
bool FinitePoint(const gp_Pnt& p) { return Finite(p.X()) && Finite(p.Y()) && Finite(p.Z()); }

double Cells::Halves(int lo, int hi) const {
    const uint64_t bits = uint64_t(uint32_t(run_[lo].i)) | (uint64_t(uint32_t(run_[hi].i)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int64_t Cells::Count(int i, int64_t cap, bool zero) const {
    const int64_t n = run_[i].i;
    return n < (zero ? 0 : 1) || n > cap ? -1 : n;
}

bool cadpp_UnpackCells(const E3D_CadCell* run, Cells* out) {
    *out = Cells(run);
    return out->Valid();
}

}  // namespace cadpp
