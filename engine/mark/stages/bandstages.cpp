// Band pipeline stages: sources over memory blocks, the run-table doubler and the sinks
// into memory blocks.
#include "bandstages.h"

#include <algorithm>

#include "stage_util.h"

namespace vx::mark {

namespace {

// Serves bands of image data to and from caller memory through message-driven pipeline stages. An
// opener checks its arguments, fills a context from NewContext and hands it to AddNode with a
// proc, which gets it back with each message. The openers don't set the counters next, sent and
// total, so they rely on NewContext to zero them. Sources and the doubler pass on messages other
// than data and close, while the sinks answer them with 0. Caller blocks are borrowed, not copied
// on opening, so they must outlive the run.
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
    // With lines == 0 the first data request already ends the run.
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
    // Set before the send, so a second request ends the run even if this send failed.
    c->sent = 1;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    // The message points straight at the caller's block, so it must not own the memory; a later
    // stage writing into it would change that block.
    out->owns = 0;
    out->data = const_cast<uint8_t*>(c->block);
    out->length = uint32_t(c->bytes);
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

struct Doubler {
    int32_t width;
};

int32_t DoublerProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Doubler*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const int32_t entries = int32_t(Length(in) / 4);
    const auto* t = in ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
    auto* o = reinterpret_cast<int32_t*>(out->data);
    // Four entries are held back for the end marks. A table with more changes than fit loses the
    // rest but still gets its marks.
    const int32_t room = out->capacity / 4 - 4;
    int32_t n = 0;
    // Position x (1-based) covers pixels 2x - 1 and 2x of the doubled line.
    // Positions below 1 are not a run table's: they count as 1.
    for (int32_t i = 0; i < entries && t[i] <= c->width && n < room; ++i) o[n++] = 2 * std::max(t[i], 1) - 1;
    for (int k = 0; k < 4; ++k) o[n++] = 2 * c->width + 1;
    out->length = uint32_t(n) * 4;
    // The table is built once and sent twice, which doubles the height; a nonzero result from the
    // first send skips the second.
    if (int32_t r = Send(p, self)) return r;
    return Send(p, self);
}

struct CodeSink {
    uint8_t* block;
    int32_t* length;
    int32_t total;
};

int32_t CodeSinkProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CodeSink*>(context);
    if (message == ICL_MSG_CLOSE) {
        // The length reaches the caller only here, with the bytes gathered so far.
        if (c->length) *c->length = c->total;
        RMM_Free(c);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        const uint32_t n = Length(in);
        // total never exceeds kBandBlock, so the cast stays non-negative. At total 63000 a message
        // of 1200 bytes is refused whole, with nothing copied.
        if (n > uint32_t(kBandBlock - c->total)) return -1;
        memcpy(c->block + c->total, in->data, n);
        c->total += int32_t(n);
        // One data call takes only the first input message.
        break;
    }
    return 0;
}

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
    // Longer lines are cut to lineBytes; shorter ones keep the zeros band_Open wrote. An empty
    // message still uses up a line.
    const uint32_t n = std::min<uint32_t>(Length(in), uint32_t(c->lineBytes));
    if (n) memcpy(c->block + size_t(c->next) * size_t(c->lineBytes), in->data, n);
    // Ends with the last line itself, without waiting for another message.
    return ++c->next >= c->lines ? ICL_END : 0;
}

} // namespace

int32_t bndtomsb_Open(PipeLine* p, const uint8_t* block, int32_t lines, int32_t pixels) {
    if (lines < 0 || pixels <= 0) return -1;
    auto* c = NewContext<LinesSource>("bndtomsb");
    if (!c) return -1;
    c->block = block;
    c->lines = lines;
    // Whole bytes only: 1730 pixels give 216 bytes, and the last 2 pixels are not sent.
    c->lineBytes = pixels / 8;
    return AddNode(p, LinesSourceProc, c, pixels / 8 + 10, ICL_KIND_SOURCE, TRL_MSB);
}

int32_t data2pl_Open(PipeLine* p, const uint8_t* block, int32_t bytes) {
    // A null block is accepted only with 0 bytes, which still sends one empty message.
    if (bytes < 0 || (!block && bytes)) return -1;
    auto* c = NewContext<BlockSource>("data2pl");
    if (!c) return -1;
    c->block = block;
    c->bytes = bytes;
    return AddNode(p, BlockSourceProc, c, 0, ICL_KIND_SOURCE, TRL_MSB);
}

int32_t tblx2_Open(PipeLine* p, int32_t pixels) {
    // The upper limit keeps the end mark 2 * width + 1 within int32_t.
    if (pixels <= 0 || pixels > INT32_MAX / 2 - 1) return -1;
    auto* c = NewContext<Doubler>("tblx2");
    if (!c) return -1;
    c->width = pixels;
    return AddNode(p, DoublerProc, c, 256000, ICL_KIND_INPLACE, TRL_TBL);
}

// No size is passed, so block must have room for kBandBlock bytes.
int32_t gr4tobnd_Open(PipeLine* p, uint8_t* block, int32_t* length) {
    if (!block) return -1;
    auto* c = NewContext<CodeSink>("gr4tobnd");
    if (!c) return -1;
    c->block = block;
    c->length = length;
    // A run that fails before the close leaves no stale length behind.
    if (length) *length = 0;
    return AddNode(p, CodeSinkProc, c, 0, ICL_KIND_SINK, TRL_MSB);
}

int32_t band_Open(PipeLine* p, uint8_t* block, int32_t lines, int32_t lineBytes) {
    if (!block || lines < 0 || lineBytes <= 0) return -1;
    // Cleared before the context is allocated, so the old contents are gone even if opening then
    // fails.
    memset(block, 0, size_t(lines) * size_t(lineBytes));
    auto* c = NewContext<LineSink>("band");
    if (!c) return -1;
    c->block = block;
    c->lines = lines;
    c->lineBytes = lineBytes;
    return AddNode(p, LineSinkProc, c, 0, ICL_KIND_SINK, TRL_MSB);
}

} // namespace vx::mark
