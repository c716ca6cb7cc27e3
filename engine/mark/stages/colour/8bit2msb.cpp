// 8-bit lines to bilevel by a grey threshold.
#include <algorithm>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Turns palette indices into one bit per pixel, set where the pixel is darker than the threshold.
// Opening works out a grey for each possible byte, so a line costs one lookup and one comparison
// per pixel, and the map is not needed afterwards.
constexpr const char* kModule = "8bit2msb";

struct MsbState {
    int32_t clearBytes;
    int32_t threshold;
    int32_t width;
    uint8_t grey[256];
};

int32_t MsbProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<MsbState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    // Bits are only ever set below, so old ones must be cleared first. The count is more than the
    // packed line needs but stays within the width + 17 bytes asked for at opening.
    memset(out->data, 0, size_t(c->clearBytes));
    const uint32_t n = std::min<uint32_t>(Length(in), uint32_t(c->width));
    // Grey 255 is never below an 8-bit threshold, so bytes without a colour stay 0.
    const uint8_t t = uint8_t(c->threshold);
    const uint8_t* s = n ? in->data : nullptr;
    for (uint32_t x = 0; x < n; ++x)
        if (c->grey[s[x]] < t) out->data[x >> 3] |= uint8_t(0x80 >> (x & 7));
    // The length follows the width, not the input: 10 pixels give 2 bytes, and pixels missing from
    // a short line remain 0.
    out->length = uint32_t(c->width + 7) / 8;
    return Send(p, self);
}

} // namespace

extern "C" int32_t iTRL_Open8Bit2MSB(PipeLine* p, int32_t width, int32_t threshold, SEL_CLOR* map) {
    if (CurrentForm(p) != TRL_8BIT || !map || map->bits != 8 || map->coloursUsed <= 0 ||
        map->coloursUsed > 256 || width < 0 || width + 7 > 128000)
        return -1;
    auto* c = NewContext<MsbState>(kModule);
    if (!c) return -1;
    c->clearBytes = width + 7;
    c->threshold = threshold;
    c->width = width;
    // Values beyond the colours used read as white.
    memset(c->grey, 255, sizeof c->grey);
    for (int32_t i = 0; i < map->coloursUsed; ++i) {
        if (!map->entries) {
            c->grey[i] = uint8_t(i);
            continue;
        }
        const SEL_CLOR_Entry& e = map->entries[i];
        // The fraction is dropped: pure red gives 76 and pure green 149, so a threshold of 128
        // sets the bit for red only.
        c->grey[i] = uint8_t(0.587 * e.green + 0.299 * e.red + 0.114 * e.blue);
    }
    return AddNode(p, MsbProc, c, width + 17, ICL_KIND_FILTER, TRL_MSB);
}
