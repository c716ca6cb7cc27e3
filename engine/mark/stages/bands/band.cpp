// The band sink: each line into the next row of a caller's band.
#include "bandstages.h"

#include <algorithm>

#include "stage_util.h"

namespace vx::mark {

namespace {

struct LineSink {
    uint8_t* block;
    int32_t lines;
    int32_t lineBytes;
    int32_t next;
};

int32_t LineSinkProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LineSink*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    if (c->next >= c->lines) return ICL_END;
    Msg* in = FirstIn(p);
    const uint32_t n = std::min<uint32_t>(Length(in), uint32_t(c->lineBytes));
    if (n) memcpy(c->block + size_t(c->next) * size_t(c->lineBytes), in->data, n);
    return ++c->next >= c->lines ? ICL_END : 0;
}

} // namespace

int32_t band_Open(PipeLine* p, uint8_t* block, int32_t lines, int32_t lineBytes) {
    if (!block || lines < 0 || lineBytes <= 0) return -1;
    memset(block, 0, size_t(lines) * size_t(lineBytes));
    auto* c = NewContext<LineSink>("band");
    if (!c) return -1;
    c->block = block;
    c->lines = lines;
    c->lineBytes = lineBytes;
    return AddNode(p, LineSinkProc, c, 0, ICL_KIND_SINK, TRL_MSB);
}

} // namespace vx::mark
