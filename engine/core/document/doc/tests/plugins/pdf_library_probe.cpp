// Stands in for the PDF library (id 77) in the save tests: its PostScript writer puts a
// one-page PostScript program on the handle it is given; VX_PDF_FAIL makes it stop halfway
// with an error. VX_PDF_NO_INIT makes it refuse to initialise, so its entries are never
// called.
#include "vx/flr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char kProgram[] =
    "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
    "newpath 72 72 moveto 144 144 lineto stroke\nshowpage\n%%EOF\n";

} // namespace

PROBE_EXPORT int32_t iPdfExH_LibInitialize() { return getenv("VX_PDF_NO_INIT") ? -1 : 0; }

PROBE_EXPORT int32_t iPdfExH_WritePSFile(OBJ_Object*, OBJ_Object*, OBJ_Object* handle, int32_t) {
    int32_t n = int32_t(strlen(kProgram));
    int32_t half = n / 2;
    if (FLR_Write(handle, kProgram, half) != half) return -1;
    if (getenv("VX_PDF_FAIL")) return -1;
    return FLR_Write(handle, kProgram + half, n - half) == n - half ? 0 : -1;
}
