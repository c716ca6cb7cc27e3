// PNG images stored with Adam7 interlacing, read as a source: the whole IDAT stream is
// decoded once per band of output lines, so no more than one band of even rows (1 MB, or
// more where memory allows) is ever held, whatever the image's size.
#include "bandstages.h"
#include "mark_stages.h"
#include "stage_util.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kReada7iModule = "reada7i";
constexpr int32_t kMsgPipeline = 34149;

struct InterlacedRead {
    PipeLine* outer;
    OBJ_Object* file;
    int64_t idat;          // the first IDAT chunk's length field
    int32_t length;        // compressed bytes; 0 up to the end of the file
    int32_t lines, pixels;
    int16_t bits;
    int32_t expand, invert;
    int32_t band;          // 1 + rows sent
    int32_t end;           // 3 once every row is out (or the reading stopped)
};

using vx::mark::Tell;

using vx::mark::SeekTo;

// One run over the compressed data, filling the next band; false when it could not start.
bool RunBand(InterlacedRead& s) {
    PipeLine* inner = ICL_OpenPipeLine();
    if (!inner) {
        // Trying again would fail alike: the reading ends as failed.
        MSG_LogMsg(0, kMsgPipeline, 0, 0);
        s.end = -1;
        return false;
    }
    ICL_SetMode(inner, s.outer->mode);
    if (!SeekTo(s.file, s.idat)) {
        ICL_ClosePipeLine(inner);
        s.end = ICL_END;
        return false;
    }
    const int32_t bits = s.bits;
    int32_t r = TRL_OpenReadDisk(inner, s.file, s.length);
    r |= TRL_OpenChunktoLZ77(inner);
    r |= TRL_OpenLZ77toRAW(inner, s.pixels, bits, nullptr);
    r |= TRL_OpenFilterLine(inner, s.lines, s.pixels, bits, 1, 0);
    if (bits < 8) r |= TRL_OpenNBitTo8Bit(inner, bits, 0, s.expand, s.invert, s.pixels);
    r |= a7deintr_Open(inner, s.outer, s.lines, s.pixels, &s.band, bits < 8 ? 8 : bits, &s.end);
    if (r == 0) {
        // The band stage hands bad data on to the reader's pipeline.
        ICL_PoolCopy(inner);
    } else {
        // A stage that could not be added ends the reading: another run would fail alike.
        s.end = -1;
    }
    ICL_ClosePipeLine(inner);
    return true;
}

int32_t ReadProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<InterlacedRead*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (s->end) return s->end;
    Trans* self = ICL_GetCurTrans(p);
    while (s->end == 0 && RunBand(*s)) ICL_SetCurTrans(p, self);
    ICL_SetCurTrans(p, self);
    // Rows the data did not give make the image incomplete.
    if (s->band < s->lines + 1) p->dataError = 1;
    return s->end;
}

} // namespace

int32_t iTRL_OpenLZ77InterlacedRead(PipeLine* p, OBJ_Object* file, int32_t length, int32_t lines, int32_t pixels,
                                    int32_t bits, int32_t expand, int32_t invert) {
    if (!p || !file || lines <= 0 || pixels <= 0) return -1;
    switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 48: case 64: break;
    default: return -1;
    }
    const int64_t at = Tell(file);
    if (at < 0) return -1;
    auto* s = NewContext<InterlacedRead>(kReada7iModule);
    if (!s) return -1;
    s->outer = p;
    s->file = file;
    s->idat = at;
    s->length = length > 0 ? length : 0;
    s->lines = lines;
    s->pixels = pixels;
    s->bits = int16_t(bits);
    s->expand = expand;
    s->invert = invert;
    s->band = 1;
    return AddNode(p, ReadProc, s, 0, ICL_KIND_SOURCE, TRL_MSB);
}
