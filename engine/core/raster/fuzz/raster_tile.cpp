// Tiles of a G4 store made of the input's coded bytes, at any rectangle, zoom and format.
// Input: store width and length (2 bytes each), x, y, tile width and height (2 bytes each),
// zoom (1 byte, in eighths), format selector, maximum size (2 bytes), G4 data.
#include <cstdint>
#include <vector>

#include "../render/pil_paint.h"
#include "vx/msg.h"
#include "vx/trl.h"

namespace {
uint32_t U16(const uint8_t* d) { return uint32_t(d[0] | d[1] << 8); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 18) return 0;
    const int32_t w = 1 + int32_t(U16(data) % 2000), l = 1 + int32_t(U16(data + 2) % 2000);
    const int32_t x = int32_t(U16(data + 4) % 2100) - 50, y = int32_t(U16(data + 6) % 2100) - 50;
    const int32_t tw = int32_t(U16(data + 8) % 1200) - 4, th = int32_t(U16(data + 10) % 1200) - 4;
    const double zoom = data[12] / 8.0;
    static const int32_t kFormats[] = {771, 772, 779, 9270, 0};
    const int32_t format = kFormats[data[13] % 5];
    const int32_t maximum = int32_t(U16(data + 14));
    std::vector<uint8_t> coded(data + 18, data + size);
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    int32_t r = TRL_OpenReadBuff(p, int32_t(coded.size()), coded.data());
    if (r == 0) ICL_GetCurTrans(p)->outputForm = TRL_G4;
    r |= TRL_OpenRSLWrite(p, l, w, l, w, &store);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (!store) return 0;
    std::vector<uint8_t> buffer(size_t(maximum) + 1);
    int32_t n = 0;
    if (PIL_GetRasterTile(store, x, y, tw, th, data[16] & 1, zoom, format, maximum, buffer.data(), &n) == 0 &&
        (n < 0 || n > maximum))
        __builtin_trap();
    OBJ_DestroyObjectTrace(store, VX_HERE);
    return 0;
}
