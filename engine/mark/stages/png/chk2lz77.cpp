// The data of a PNG file's IDAT chunks passed on as one deflate stream; every chunk's CRC is
// checked and a wrong one sets the data-error mark.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kChk2lz77Module = "chk2lz77";

uint32_t CrcTable(int n) {
    uint32_t c = uint32_t(n);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

struct Crc {
    uint32_t table[256];
    Crc() {
        for (int n = 0; n < 256; ++n) table[n] = CrcTable(n);
    }
    uint32_t Update(uint32_t c, const uint8_t* b, size_t n) const {
        for (size_t i = 0; i < n; ++i) c = table[(c ^ b[i]) & 0xFF] ^ (c >> 8);
        return c;
    }
};

const Crc& Table() {
    static const Crc crc;
    return crc;
}

inline uint32_t LoadBE32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

struct ChunkState {
    int32_t step;        // 0 inside chunk data, 1 gathering a header
    int32_t need;        // header bytes still needed
    int32_t gathered;
    uint32_t type;
    uint32_t left;       // data bytes left in the chunk
    int32_t haveChunk;   // a chunk before this header, whose CRC leads it
    uint32_t crc;        // running CRC of the chunk before
    uint8_t header[12];
};

int32_t SendPart(PipeLine* p, Trans* self, const uint8_t* d, uint32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = const_cast<uint8_t*>(d);
    out->length = n;
    return Send(p, self);
}

int32_t ChunkProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<ChunkState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint8_t* d = Length(in) ? in->data : nullptr;
    uint32_t n = Length(in);
    const Crc& crc = Table();
    while (n) {
        if (s->step == 1) {
            const uint32_t take = std::min<uint32_t>(uint32_t(s->need), n);
            memcpy(s->header + s->gathered, d, take);
            s->gathered += int32_t(take);
            s->need -= int32_t(take);
            d += take;
            n -= take;
            if (s->need) return 0;
            if (s->haveChunk && LoadBE32(s->header) != (s->crc ^ 0xFFFFFFFFu)) p->dataError = 1;
            s->left = LoadBE32(s->header + 4);
            s->type = LoadBE32(s->header + 8);
            s->crc = crc.Update(0xFFFFFFFFu, s->header + 8, 4);
            s->haveChunk = 1;
            s->gathered = 0;
            s->need = 12;
            if (s->type != 0x49444154u) return ICL_END; // "IDAT": anything else ends the image data
            if (s->left) s->step = 0;
            continue;
        }
        const uint32_t take = std::min(s->left, n);
        s->crc = crc.Update(s->crc, d, take);
        s->left -= take;
        if (!s->left) s->step = 1;
        const int32_t r = SendPart(p, self, d, take);
        d += take;
        n -= take;
        if (r) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenChunktoLZ77(PipeLine* p) {
    auto* s = NewContext<ChunkState>(kChk2lz77Module);
    if (!s) return -1;
    // The first header has no CRC before it: it is gathered from the buffer's fifth byte.
    s->step = 1;
    s->need = 8;
    s->gathered = 4;
    return AddNode(p, ChunkProc, s, 0, ICL_KIND_FILTER, TRL_MSB);
}
