// IOCA image data fields and VDS records taken out of their tags: only the coded image
// data go on, as messages that point into the input. A field or record header cut by the
// end of an input message is completed from the next one.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kHeaderMax = 8 + 255;

struct TagState {
    int32_t vds;
    uint32_t owed;                // data bytes of the current field or record still to pass
    int32_t held;                 // header bytes kept from earlier messages
    uint8_t header[kHeaderMax];
};

int32_t Pass(PipeLine* p, Trans* self, const uint8_t* data, uint32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = const_cast<uint8_t*>(data);
    out->length = n;
    return Send(p, self);
}

// How many header bytes the bytes at h (n of them) need in all: 0 when they start no
// header (skip a byte), -1 at the end of the image.
int32_t IocaNeed(const uint8_t* h, int32_t n) {
    if (h[0] == 0x93) return n < 2 ? 2 : h[1] == 0x00 ? -1 : 0;
    if (h[0] != 0xFE) return 0;
    if (n < 2) return 4;
    return h[1] == 0x92 ? 4 : 0;
}

int32_t VdsNeed(const uint8_t* h, int32_t n) {
    if (h[0] != 0x18) return 0;
    if (n < 2) return 6;
    if (h[1] == 0x03) return -1;
    if (h[1] != 0x02) return 0;
    if (n < 6) return 6;
    if (h[2] == 0x00 && h[3] == 0x02 && h[4] == 0xFF && h[5] == 0xFF) return -1;
    // With 0xC0 in byte 4 the length sits byte 5 further on, closing the header.
    return h[4] == 0xC0 ? 8 + h[5] : 6;
}

uint32_t Length(const TagState* c) {
    const uint8_t* h = c->header;
    if (!c->vds) return uint32_t(h[2] << 8 | h[3]);
    if (h[4] == 0xC0) return uint32_t(h[6 + h[5]] << 8 | h[7 + h[5]]);
    return uint32_t(h[4] << 8 | h[5]);
}

int32_t TagProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TagState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const uint32_t n = vx::mark::Length(in);
    uint32_t i = 0;
    while (i < n) {
        if (c->owed > 0) {
            const uint32_t k = std::min(c->owed, n - i);
            if (int32_t r = Pass(p, self, s + i, k)) return r;
            c->owed -= k;
            i += k;
            continue;
        }
        // Gather a header byte by byte; a byte that starts none is skipped.
        c->header[c->held++] = s[i++];
        const int32_t need = c->vds ? VdsNeed(c->header, c->held) : IocaNeed(c->header, c->held);
        if (need < 0) return ICL_END;
        if (need == 0) {
            // The bytes kept may hold the start of the next header.
            int32_t k = 1;
            for (; k < c->held; ++k) {
                const int32_t again = c->vds ? VdsNeed(c->header + k, c->held - k) : IocaNeed(c->header + k, c->held - k);
                if (again != 0) break;
            }
            memmove(c->header, c->header + k, size_t(c->held - k));
            c->held -= k;
            continue;
        }
        if (c->held < need) continue;
        c->owed = Length(c);
        c->held = 0;
    }
    return 0;
}

int32_t Open(PipeLine* p, int32_t vds) {
    auto* c = NewContext<TagState>(vds ? "vds" : "ioca");
    if (!c) return -1;
    c->vds = vds;
    return AddNode(p, TagProc, c, 0, ICL_KIND_FILTER, CurrentForm(p));
}

} // namespace

int32_t iTRL_OpenIOCATagRemove(PipeLine* p) { return Open(p, 0); }
int32_t iTRL_OpenVDSTagRemove(PipeLine* p) { return Open(p, 1); }
