// The band source: the packed lines of a bilevel band held in memory, or white lines.
#include "bandstages.h"

#include "stage_util.h"

namespace vx::mark {

namespace {

struct LinesSource {
    const uint8_t* block;
    int32_t lines;
    int32_t lineBytes;
    int32_t next;
};

int32_t LinesSourceProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LinesSource*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->next >= c->lines) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (c->block)
        memcpy(out->data, c->block + size_t(c->next) * size_t(c->lineBytes), size_t(c->lineBytes));
    else
        memset(out->data, 0, size_t(c->lineBytes));
    out->length = uint32_t(c->lineBytes);
    ++c->next;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

} // namespace

int32_t bndtomsb_Open(PipeLine* p, const uint8_t* block, int32_t lines, int32_t pixels) {
    if (lines < 0 || pixels <= 0) return -1;
    auto* c = NewContext<LinesSource>("bndtomsb");
    if (!c) return -1;
    c->block = block;
    c->lines = lines;
    // Packed lines of whole bytes: a width that is no multiple of 8 keeps its last pixels.
    c->lineBytes = (pixels + 7) / 8;
    return AddNode(p, LinesSourceProc, c, c->lineBytes + 10, ICL_KIND_SOURCE, TRL_MSB);
}

} // namespace vx::mark
