// Raw lines compressed into one zlib stream by the compression library, a PNG filter byte
// (None) before every line unless the caller writes TIFF strips. Every data message ends
// with a partial flush, the end message with a finish; the output leaves in 4,096-byte
// pieces and the rest at the end.
#include <zlib.h>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "raw2lz77";
constexpr uint32_t kOut = 4096;

struct DeflateState {
    int32_t finished;
    int32_t begun;   // the compressor was initialised and must be ended
    z_stream z;
    uint8_t prefix;  // the filter byte, None
    uint8_t noPrefix;
    uint8_t out[kOut];
};

// The compressor's memory comes from the memory manager under this module's name.
voidpf Alloc(voidpf, uInt items, uInt size) { return RMM_CallocName(items, size, kModule, 0); }
void Free(voidpf, voidpf block) { RMM_Free(block); }

int32_t SendOut(PipeLine* p, Trans* self, DeflateState& s) {
    const uint32_t n = kOut - s.z.avail_out;
    s.z.next_out = s.out;
    s.z.avail_out = kOut;
    if (!n) return 0;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = s.out;
    out->length = n;
    return Send(p, self);
}

// Compresses one input whole. A compressor that neither takes input nor gives output is not
// there (the forwarding entries answer 0 without the library): the branch fails instead of
// waiting for ever.
int32_t Compress(PipeLine* p, Trans* self, DeflateState& s, const uint8_t* d, uint32_t n, int32_t flush) {
    s.z.next_in = const_cast<Bytef*>(d);
    s.z.avail_in = n;
    bool more = n > 0;
    while (more) {
        if (!s.z.avail_out)
            if (int32_t r = SendOut(p, self, s)) return r;
        const uInt inBefore = s.z.avail_in, outBefore = s.z.avail_out;
        if (PNG_Deflate(&s.z, flush) != Z_OK) return ICL_BRANCH_DONE;
        if (s.z.avail_in == inBefore && s.z.avail_out == outBefore) return ICL_BRANCH_DONE;
        // A flush that filled the buffer may hold more of its output: called again with the
        // same mode, as the library asks.
        more = s.z.avail_in > 0 || (flush != Z_NO_FLUSH && s.z.avail_out == 0);
    }
    return 0;
}

int32_t Finish(PipeLine* p, Trans* self, DeflateState& s) {
    for (;;) {
        if (!s.z.avail_out)
            if (int32_t r = SendOut(p, self, s)) return r;
        const int32_t z = PNG_Deflate(&s.z, Z_FINISH);
        if (z != Z_OK && z != Z_STREAM_END) return ICL_BRANCH_DONE;
        const bool done = z == Z_STREAM_END;
        if (int32_t r = SendOut(p, self, s)) return r;
        if (done) break;
    }
    s.finished = 1;
    return 0;
}

int32_t DeflateProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<DeflateState*>(context);
    if (message == ICL_MSG_CLOSE) {
        if (s->begun) PNG_DeflateEnd(&s->z);
        return Close(p, s);
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        if (!s->finished)
            if (int32_t r = Finish(p, self, *s)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (s->finished) return ICL_END;
    Msg* in = FirstIn(p);
    // The filter byte joins the line in one block: only the line's end is flushed.
    if (s->noPrefix != 1)
        if (int32_t r = Compress(p, self, *s, &s->prefix, 1, Z_NO_FLUSH)) return r;
    return Compress(p, self, *s, Length(in) ? in->data : nullptr, Length(in), Z_PARTIAL_FLUSH);
}

} // namespace

int32_t iTRL_OpenRAWtoLZ77(PipeLine* p, uint8_t noPrefix) {
    auto* s = NewContext<DeflateState>(kModule);
    if (!s) return -1;
    s->noPrefix = noPrefix;
    s->z.zalloc = Alloc;
    s->z.zfree = Free;
    s->z.next_out = s->out;
    s->z.avail_out = kOut;
    // The library fills the stream's inner state; without it nothing was initialised.
    if (PNG_DeflateInitialize(&s->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                              int32_t(sizeof(z_stream))) != Z_OK ||
        !s->z.state) {
        RMM_Free(s);
        return -1;
    }
    s->begun = 1;
    if (!p || ICL_AddTransToPipe(p, DeflateProc, s, 0, ICL_KIND_FILTER, TRL_MSB) != 0) {
        PNG_DeflateEnd(&s->z);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
