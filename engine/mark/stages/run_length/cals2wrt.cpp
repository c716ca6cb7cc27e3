// CALS type 2 tiles framed as ODA octet strings: 0x04, then the length in definite form
// (0x81 and one byte below 256, 0x82 and two bytes below 65,536, else 0x83 and three), with
// each tile's offset and size noted in the header; four zero bytes close the data.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"
#include "vx/hel.h"

using namespace vx::mark;

namespace {

struct Cals2State {
    Header* header;
    int64_t offset;   // bytes passed so far, tags included
    uint32_t tiles;
    int32_t closed;
    uint8_t tag[5];
    uint8_t zeros[4];
};

int32_t SendBytes(PipeLine* p, Trans* self, uint8_t* data, uint32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = data;
    out->length = n;
    return Send(p, self);
}

int32_t Cals2Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Cals2State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        // The closing bytes end the data however many tiles came.
        if (!c->closed) {
            c->closed = 1;
            if (int32_t r = SendBytes(p, self, c->zeros, 4)) return r;
        }
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Header* h = c->header;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        // Tiles beyond the header's count have no place in it.
        if (c->tiles >= h->stripCount) return ICL_END;
        const uint32_t L = Length(in);
        uint32_t t = 0;
        c->tag[t++] = 0x04;
        if (L < 256) {
            c->tag[t++] = 0x81;
        } else if (L < 65536) {
            c->tag[t++] = 0x82;
            c->tag[t++] = uint8_t(L >> 8);
        } else if (L < (1u << 24)) {
            c->tag[t++] = 0x83;
            c->tag[t++] = uint8_t(L >> 16);
            c->tag[t++] = uint8_t(L >> 8);
        } else {
            return -1;
        }
        c->tag[t++] = uint8_t(L);
        c->offset += t;
        if (c->offset > UINT32_MAX) return -1;
        h->stripByteCounts[c->tiles] = L;
        h->stripOffsets[c->tiles] = uint32_t(c->offset);
        c->offset += L;
        ++c->tiles;
        if (int32_t r = SendBytes(p, self, c->tag, t)) return r;
        if (int32_t r = SendBytes(p, self, in->data, L)) return r;
        ICL_SetCurTrans(p, self);
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenWriteCals2(PipeLine* p, Header* header) {
    if (!header) return -1;
    const size_t n = std::max<uint32_t>(header->stripCount, 1);
    if (!header->stripOffsets || !header->stripByteCounts || RMM_Size(header->stripOffsets) < n * 4 ||
        RMM_Size(header->stripByteCounts) < n * 4) {
        // Tables the header frees with itself, with a place for every tile it counts.
        RMM_Free(header->stripOffsets);
        RMM_Free(header->stripByteCounts);
        header->stripOffsets = static_cast<uint32_t*>(RMM_CallocName(n, 4, "cals2wrt", 0));
        header->stripByteCounts = static_cast<uint32_t*>(RMM_CallocName(n, 4, "cals2wrt", 0));
        if (!header->stripOffsets || !header->stripByteCounts) return -1;
    }
    auto* c = NewContext<Cals2State>("cals2wrt");
    if (!c) return -1;
    c->header = header;
    return AddNode(p, Cals2Proc, c, 0, ICL_KIND_FILTER, CurrentForm(p));
}
