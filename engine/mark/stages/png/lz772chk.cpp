// A deflate stream cut into IDAT chunks of 8,192 data bytes with their CRCs, closed by IEND.
#include <algorithm>

#include "mark_stages.h"
#include "png_crc.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kLz772chkModule = "lz772chk";
constexpr uint32_t kChunkData = 8192;

struct WriterState {
    const uint32_t* crc;
    int32_t standard; // the table is the standard one: eight bytes at a time
    int32_t ended;
    uint32_t fill;  // data bytes in the chunk
    uint8_t chunk[8 + kChunkData + 4];
};

void StoreBE32(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

int32_t SendBytes(PipeLine* p, Trans* self, const uint8_t* d, uint32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = const_cast<uint8_t*>(d);
    out->length = n;
    return Send(p, self);
}

int32_t Emit(PipeLine* p, Trans* self, WriterState& s) {
    StoreBE32(s.chunk, s.fill);
    memcpy(s.chunk + 4, "IDAT", 4);
    uint32_t c = 0xFFFFFFFFu;
    if (s.standard)
        c = PngCrcUpdate(c, s.chunk + 4, 4 + s.fill);
    else
        for (uint32_t i = 4; i < 8 + s.fill; ++i) c = s.crc[(c ^ s.chunk[i]) & 0xFF] ^ (c >> 8);
    StoreBE32(s.chunk + 8 + s.fill, c ^ 0xFFFFFFFFu);
    const uint32_t n = 12 + s.fill;
    s.fill = 0;
    return SendBytes(p, self, s.chunk, n);
}

int32_t WriterProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<WriterState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        if (!s->ended) {
            s->ended = 1;
            if (s->fill)
                if (int32_t r = Emit(p, self, *s)) return r;
            static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
            if (int32_t r = SendBytes(p, self, kEnd, sizeof kEnd)) return r;
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = FirstIn(p);
    const uint8_t* d = Length(in) ? in->data : nullptr;
    uint32_t n = Length(in);
    while (n) {
        // A full chunk goes out when more data follows it, so a stream of exactly 8,192
        // bytes makes one chunk.
        if (s->fill == kChunkData)
            if (int32_t r = Emit(p, self, *s)) return r;
        const uint32_t take = std::min(kChunkData - s->fill, n);
        memcpy(s->chunk + 8 + s->fill, d, take);
        s->fill += take;
        d += take;
        n -= take;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenLZ77toCHK(PipeLine* p, const uint32_t* crcTable) {
    auto* s = NewContext<WriterState>(kLz772chkModule);
    if (!s) return -1;
    // Without a table of the caller's, the one the PNG header writer uses.
    s->crc = crcTable ? crcTable : kPngCrc.data();
    s->standard = memcmp(s->crc, kPngCrc.data(), sizeof kPngCrc) == 0;
    return AddNode(p, WriterProc, s, 0, ICL_KIND_FILTER, TRL_MSB);
}
