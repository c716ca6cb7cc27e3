// The memory block source: one block sent as the whole data.
#include "bandstages.h"

#include "stage_util.h"

namespace vx::mark {

namespace {

// Feeds a caller's memory block into a pipeline as one data message, then answers the next data
// call with the end. Only the pointer is stored, so the block must stay valid until the pipeline
// is done with it.
struct BlockSource {
    const uint8_t* block;
    int32_t bytes;
    int32_t sent;
};

int32_t BlockSourceProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<BlockSource*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->sent) return ICL_END;
    c->sent = 1;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    // The message merely borrows the block, so it is marked as not owning it.
    out->owns = 0;
    out->data = const_cast<uint8_t*>(c->block);
    out->length = uint32_t(c->bytes);
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

} // namespace

int32_t data2pl_Open(PipeLine* p, const uint8_t* block, int32_t bytes) {
    // A null block is accepted only with a length of zero.
    if (bytes < 0 || (!block && bytes)) return -1;
    auto* c = NewContext<BlockSource>("data2pl");
    if (!c) return -1;
    c->block = block;
    c->bytes = bytes;
    return AddNode(p, BlockSourceProc, c, 0, ICL_KIND_SOURCE, TRL_MSB);
}

} // namespace vx::mark
