// Colour balance: deltas added to a palette's entries or to every pixel of colour planes.
#include <algorithm>

#include "filters.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

struct Deltas {
    int32_t delta[3];  // red, green and blue: the planes in their order
    int32_t lineBytes;
};

uint8_t Clamp(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

int32_t PlanesProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Deltas*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in[3] = {};
    const int32_t n = Inputs(p, in, 3);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    // The planes may be a store's own bytes: the changed ones go into this stage's messages.
    for (int32_t k = 0; k < n; ++k) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        const uint32_t len = std::min<uint32_t>(Length(in[k]), uint32_t(out->capacity));
        const int32_t d = c->delta[k];
        for (uint32_t i = 0; i < len; ++i) out->data[i] = Clamp(in[k]->data[i] + d);
        out->length = len;
    }
    return Send(p, self);
}

} // namespace

int32_t rgbchange_Open(PipeLine* p, SEL_CLOR* colours, int32_t lineBytes, int32_t red, int32_t green, int32_t blue) {
    // Beyond +-255 every value lands on a bound alike.
    red = std::clamp(red, -255, 255), green = std::clamp(green, -255, 255), blue = std::clamp(blue, -255, 255);
    switch (CurrentForm(p)) {
    case TRL_8BIT:
        if (colours && colours->entries)
            for (int32_t i = 0; i < 256; ++i) {
                SEL_CLOR_Entry& e = colours->entries[i];
                e.red = Clamp(e.red + red), e.green = Clamp(e.green + green), e.blue = Clamp(e.blue + blue);
            }
        return 0;
    case TRL_PLANES: {
        if (lineBytes <= 0 || lineBytes > INT32_MAX - 16) return -1;
        auto* c = NewContext<Deltas>("rgbchange");
        if (!c) return -1;
        c->delta[0] = red, c->delta[1] = green, c->delta[2] = blue;
        c->lineBytes = lineBytes;
        return AddNode(p, PlanesProc, c, lineBytes, ICL_KIND_INPLACE, TRL_PLANES);
    }
    default: return -1;
    }
}
