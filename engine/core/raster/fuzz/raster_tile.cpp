// Tiles of a store made of the input's bytes, at any rectangle, zoom and format: G4 coded
// data, or 8-bit or colour lines cut from the bytes (their scalers are the mark library's).
// Input: store width and length (2 bytes each), x, y, tile width and height (2 bytes each),
// zoom (1 byte, in eighths), format selector, maximum size (2 bytes), grey flag, store kind,
// data.
#include <cstdint>
#include <vector>

#include "vx/pil_paint.h"
#include "os/folders.h"
#include "vx/msg.h"
#include "vx/trl.h"

namespace {
uint32_t U16(const uint8_t* d) { return uint32_t(d[0] | d[1] << 8); }

// Lines of `width` bytes (three planes of them for colour) taken round the data.
struct Lines {
    const std::vector<uint8_t>* data;
    int32_t width, lines, planes, next = 0;
    std::vector<uint8_t> line[3];
};

int32_t LineSource(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Lines*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->lines) return ICL_END;
    ICL_StartOutList(p);
    for (int32_t k = 0; k < s->planes; ++k) {
        std::vector<uint8_t>& l = s->line[k];
        l.resize(size_t(s->width));
        for (int32_t i = 0; i < s->width; ++i) {
            const size_t at = (size_t(s->next) * size_t(s->width) * size_t(s->planes) + size_t(k) * size_t(s->width) +
                               size_t(i)) % s->data->size();
            l[size_t(i)] = (*s->data)[at];
        }
        Msg* o = ICL_GetNextOutMsg(p);
        if (!o) return -1;
        o->owns = 0;
        o->data = l.data();
        o->length = uint32_t(l.size());
    }
    ++s->next;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
#ifdef VX_ENGINE_DIR
        // The 8-bit and colour scalers and the JPEG coder are bound from the build's engine folder.
        os::folders::SetEngine(VX_ENGINE_DIR);
#endif
    }
    if (size < 18) return 0;
    const int32_t w = 1 + int32_t(U16(data) % 2000), l = 1 + int32_t(U16(data + 2) % 2000);
    const int32_t x = int32_t(U16(data + 4) % 2100) - 50, y = int32_t(U16(data + 6) % 2100) - 50;
    const int32_t tw = int32_t(U16(data + 8) % 1200) - 4, th = int32_t(U16(data + 10) % 1200) - 4;
    const double zoom = data[12] / 8.0;
    static const int32_t kFormats[] = {771, 772, 779, 9270, 0};
    const int32_t format = kFormats[data[13] % 5];
    const int32_t maximum = int32_t(U16(data + 14));
    std::vector<uint8_t> coded(data + 18, data + size);
    const int32_t kind = data[17] % 4; // 1 8-bit lines, 2 colour lines, else G4
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    int32_t r = 0;
    int32_t sw = w, sl = l;
    Lines lines{&coded, 0, 0, 1};
    if (kind == 1 || kind == 2) {
        if (coded.empty()) {
            ICL_ClosePipeLine(p);
            return 0;
        }
        // Small raw pages keep the run fast.
        sw = 1 + (w - 1) % 300, sl = 1 + (l - 1) % 300;
        lines.width = sw, lines.lines = sl, lines.planes = kind == 2 ? 3 : 1;
        r = ICL_AddTransToPipe(p, LineSource, &lines, 0, ICL_KIND_SOURCE, kind == 2 ? TRL_PLANES : TRL_8BIT);
    } else {
        r = TRL_OpenReadBuff(p, int32_t(coded.size()), coded.data());
        if (r == 0) ICL_GetCurTrans(p)->outputForm = TRL_G4;
    }
    r |= TRL_OpenRSLWrite(p, sl, sw, sl, sw, &store);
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
