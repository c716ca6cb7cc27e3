// Run-table lines to T.4 one-dimensional data: with EOLs ending on byte boundaries and RTC
// for fax data, or byte-aligned lines without EOLs for TIFF's modified Huffman.
#include "vx/trl.h"

#include <new>
#include <vector>

#include "fax_decoder.h"
#include "fax_writer.h"

namespace {

using namespace vx::fax;

// Tested only after a whole line has been coded, so a message can be longer than this.
constexpr size_t kFlushAt = 4046;

// out lives across lines: with neither align nor EOL fill, a line starts in the byte where the one
// before ended. line is scratch for the run table in hand.
struct Gr3Context {
    int32_t lines = 0, width = 0, coded = 0;
    bool eol = false, align = false, rtc = false;
    BitWriter out;
    std::vector<int32_t> line;
    Trans* self = nullptr;
};

// EOL whose last bit ends a byte: fill and EOL take 32 bits from the current byte's start.
void PutAlignedEol(BitWriter& w) {
    // With 3 bits already in the byte, 17 zeros of fill and the 12-bit EOL make 32.
    w.Put(0, 20 - w.BitsInByte());
    w.Put(kEol);
}

// Hands the buffered bytes downstream. The message borrows the vector's storage (owns is 0), so
// they may be erased only once ICL_SendMsg has returned. With all set, the last byte is padded
// first and the length taken again.
int32_t Send(PipeLine* p, Gr3Context* c, bool all) {
    size_t n = c->out.bytes.size();
    if (all && c->out.BitsInByte()) c->out.Align();
    if (all) n = c->out.bytes.size();
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* m = ICL_GetNextOutMsg(p);
    if (!m) return -1;
    m->owns = 0;
    m->data = c->out.bytes.data();
    m->length = uint32_t(n);
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    c->out.bytes.erase(c->out.bytes.begin(), c->out.bytes.begin() + long(n));
    return r;
}

int32_t Gr3Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Gr3Context*>(context);
    switch (message) {
    case ICL_MSG_START:
        c->out = BitWriter();
        if (c->eol && c->align) PutAlignedEol(c->out);
        else if (c->eol) c->out.Put(kEol);
        return ICL_SendMsg(p, message);
    case ICL_MSG_DATA: {
        if (c->coded >= c->lines) return ICL_END;
        ICL_StartInList(p);
        Msg* in = ICL_GetNextInMsg(p);
        int32_t* t = c->line.data();
        int32_t n = ReadTable(in ? in->data : nullptr, in ? in->length : 0, c->width, t,
                              LineCap(c->width));
        // at is the first pixel not yet coded, counted from 1. Width 10 with table 3, 6 gives
        // white 2, black 3, then white 5. A table starting at 1 gives a white run of 0, since a
        // T.4 line must open with white.
        int32_t at = 1;
        for (int32_t k = 0; k < n; k += 2) {
            PutRun(c->out, t[k] - at, false);
            PutRun(c->out, t[k + 1] - t[k], true);
            at = t[k + 1];
        }
        // Skipped when black reaches the right edge, where at is already width + 1.
        if (at <= c->width) PutRun(c->out, c->width + 1 - at, false);
        if (c->eol && c->align) PutAlignedEol(c->out);
        else if (c->align) c->out.Align();
        else if (c->eol) c->out.Put(kEol);
        ++c->coded;
        if (c->out.bytes.size() >= kFlushAt) {
            int32_t r = Send(p, c, false);
            if (r) return r;
        }
        return c->coded >= c->lines ? ICL_END : 0;
    }
    case ICL_MSG_END: {
        if (c->rtc) {
            // Lines with EOLs of their own already carry the first of the six.
            int32_t eols = c->eol ? 5 : 6;
            for (int32_t i = 0; i < eols; ++i) c->out.Put(kEol);
        }
        // ICL_MSG_END is passed on even when this send fails, but a negative send result is the
        // one returned.
        int32_t r = Send(p, c, true);
        ICL_SetCurTrans(p, c->self);
        int32_t e = ICL_SendMsg(p, message);
        return r < 0 ? r : e;
    }
    case ICL_MSG_CLOSE: {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    default:
        return ICL_SendMsg(p, message);
    }
}

} // namespace

extern "C" VX_EXPORT int32_t TRL_OpenTBLtoGR3(PipeLine* pipeline, int32_t lines, int32_t width,
                                              int32_t eol, int32_t byteAlign, int32_t rtc) {
    if (!pipeline || width <= 0 || width > kMaxWidth || lines < 0) return -1;
    if (ICL_GetCurTrans(pipeline) && ICL_GetCurTrans(pipeline)->outputForm != TRL_TBL) return -1;
    auto* c = new (std::nothrow) Gr3Context;
    if (!c) return -1;
    c->lines = lines;
    c->width = width;
    c->eol = eol != 0;
    c->align = byteAlign != 0;
    c->rtc = rtc != 0;
    try {
        c->line.assign(size_t(LineCap(width) + kTerminators + 2), width + 1);
    } catch (...) {
        delete c;
        return -1;
    }
    // Until this succeeds the context is freed here; afterwards ICL_MSG_CLOSE frees it.
    if (ICL_AddTransToPipe(pipeline, Gr3Proc, c, 0, ICL_KIND_INPLACE, TRL_G3) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}
