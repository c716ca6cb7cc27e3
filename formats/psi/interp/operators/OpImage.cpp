// image, imagemask and colorimage: the painting family's image operators over the image
// painter.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "FFs.h"
#include "cspace.h"
#include "exec.h"
#include "gfx.h"

namespace {
int paint(int kind) { return PS_PaintImage(kind, 0); }
int opImage(int) { return paint(0); }
int opImagemask(int) {
    g_ps->imageMask = 1;
    const int r = paint(1);
    g_ps->imageMask = 0;
    return r;
}
int opColorimage(int) { return paint(2); }

const PsHandlerEntry kImage[] = {{86, opImage}, {87, opImagemask}, {267, opColorimage}};
}  // namespace

int PS_RegisterImageOps(PsHandlerEntry* out, int32_t capacity) {
    const int32_t n = int32_t(sizeof kImage / sizeof kImage[0]);
    if (capacity < n) return 0;
    std::memcpy(out, kImage, sizeof kImage);
    return n;
}
