// The flag-byte code, each input message by itself: a flag byte, then up to eight items,
// bit 7 for the first; a clear bit is a literal byte, a set bit an item t giving
// (t & 127) + 1 bytes of 0xFF (t >= 128) or 0x00.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kMessage = 32778;

// Decodes one message into at most `room` bytes; the bytes made. *cut is set when the
// message codes more than fits.
int32_t DecodeGroups(const uint8_t* s, int32_t n, uint8_t* dst, int32_t room, bool* cut) {
    int32_t i = 0, w = 0;
    while (i < n) {
        const uint8_t flag = s[i++];
        for (int32_t bit = 7; bit >= 0 && i < n; --bit) {
            const uint8_t t = s[i++];
            int32_t k = 1;
            uint8_t v = t;
            if (flag >> bit & 1) {
                k = (t & 127) + 1;
                v = t >= 128 ? 0xFF : 0x00;
            }
            if (k > room - w) {
                *cut = true;
                k = room - w;
            }
            memset(dst + w, v, size_t(k));
            w += k;
            if (w >= room) return w;
        }
    }
    return w;
}

int32_t FtkProc(PipeLine* p, void* context, int32_t message) {
    if (message == ICL_MSG_CLOSE) return Close(p, context);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    bool cut = false;
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        out->length = uint32_t(DecodeGroups(in->data, int32_t(std::min<uint32_t>(Length(in), INT32_MAX)),
                                            out->data, out->capacity, &cut));
    }
    // What a message codes beyond its buffer is dropped and marked as bad data.
    if (cut) p->dataError = 1;
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenFtkToRaw(PipeLine* p) {
    struct Nothing {
        int32_t unused;
    };
    auto* c = NewContext<Nothing>("ftkbyte");
    if (!c) return -1;
    return AddNode(p, FtkProc, c, kMessage, ICL_KIND_FILTER, CurrentForm(p));
}
