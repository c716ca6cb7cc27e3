// Run-table lines to VAD line coding: every line chooses the cheapest of white, repeat of
// the line above, two-dimensional codes against it, one-dimensional run codes or PackBits
// bytes, behind a short prefix naming the choice.
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fax_decoder.h"
#include "fax_writer.h"

namespace {

using namespace vx::fax;

// Codes one line per data message and collects the bits in a writer held by the stage's context,
// which is sent on once a finished line brings it to the size below. VadProc reads the run table,
// CodeLine picks and writes the mode, and the coded line then becomes the reference for the next,
// so lines must arrive in order from the top. The end message adds two EOL codes and flushes the
// rest; the close message frees the context.
constexpr int32_t kMessage = 16384;

enum VadMode { kWhite = 1, kRepeat = 2, kTwoD = 3, kOneD = 4, kXor = 5, kPackBits = 6 };

struct VadContext {
    int32_t lines = 0, width = 0, coded = 0;
    int32_t choicePrev = kTwoD;  // the line above the first counts as two-dimensional
    int32_t prefixPrev = kWhite; // ...and as white for its prefix
    BitWriter out;
    std::vector<int32_t> line, ref;
    int32_t lineCount = 0, refCount = 0;
    std::vector<uint8_t> packed, pbit;
    Trans* self = nullptr;
};

// A mode equal to the previous one costs a single 1 bit. Each code listed here starts with 0, so
// it cannot be mistaken for that bit.
void PutPrefix(BitWriter& w, int32_t mode, int32_t prev) {
    if (mode == prev) {
        w.Put(1, 1);
        return;
    }
    switch (mode) {
    case kRepeat: w.Put(1, 5); break;   // 00001
    case kTwoD: w.Put(1, 3); break;     // 001
    case kOneD: w.Put(2, 3); break;     // 010
    case kXor: w.Put(3, 3); break;      // 011
    case kPackBits: w.Put(3, 5); break; // 00011
    default: w.Put(2, 5); break;        // 00010: white
    }
}

// Run codes of the black runs and the white runs before them; a white end is an EOL.
void PutOneD(BitWriter& w, const int32_t* t, int32_t n, int32_t width) {
    // Positions count from 1 and width + 1 is the end of the line. With width 10 and the table {3,
    // 6} this writes white 2, black 3 and then EOL, as 6 to 10 stay white. An odd count lets the
    // last black run reach the right edge.
    int32_t at = 1;
    for (int32_t i = 0; i < n; i += 2) {
        const int32_t a = t[i], b = i + 1 < n ? t[i + 1] : width + 1;
        PutRun(w, a - at, false);
        PutRun(w, b - a, true);
        at = b;
    }
    if (at <= width) w.Put(kEol);
}

bool SameLine(const VadContext* c) {
    return c->lineCount == c->refCount && std::equal(c->line.begin(), c->line.begin() + c->lineCount, c->ref.begin());
}

// PackBits bytes of the packed line, or -1 when the coder is not at hand.
int32_t PackLine(VadContext* c) {
    TRL_TBL_to_MSB(c->line.data(), c->packed.data(), c->width);
    return TRL_MSB_to_PBIT(c->packed.data(), c->pbit.data(), c->width);
}

int32_t Send(PipeLine* p, VadContext* c) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    // The message borrows the writer's buffer, which is cleared right after the send, so later
    // stages must use the bytes during the call.
    out->owns = 0;
    out->data = c->out.bytes.data();
    out->length = uint32_t(c->out.bytes.size());
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    c->out.bytes.clear();
    return r;
}

void CodeLine(VadContext* c) {
    const int32_t n = c->lineCount;
    int32_t mode;
    int32_t pbytes = -1;
    if (n == 0) {
        mode = kWhite;
    } else if (SameLine(c)) {
        mode = kRepeat;
    } else if (int64_t(c->width) > 8 * int64_t(n + TRL_TBL_TERMINATORS)) { // long runs on average
        // After a white or PackBits line the run codes are taken; after the other modes the line
        // above serves as reference.
        mode = c->choicePrev == kPackBits || c->choicePrev == kWhite ? kOneD : kTwoD;
    } else {
        pbytes = PackLine(c);
        // Without the PackBits coder the two-dimensional codes carry the line.
        mode = pbytes >= 0 && size_t(pbytes) <= c->pbit.size() ? kPackBits : kTwoD;
    }
    // The two previous modes differ only on the first line: a white one costs one bit, while one
    // with long runs is still coded in two dimensions against a blank reference.
    PutPrefix(c->out, mode, c->prefixPrev);
    switch (mode) {
    case kTwoD: Encode2D(c->out, c->line.data(), c->ref.data(), c->width); break;
    case kOneD: PutOneD(c->out, c->line.data(), n, c->width); break;
    case kPackBits:
        // The PackBits bytes are appended straight to the byte buffer, so the prefix must first be
        // padded to a whole byte.
        c->out.Align();
        c->out.bytes.insert(c->out.bytes.end(), c->pbit.begin(), c->pbit.begin() + pbytes);
        break;
    default: break;
    }
    c->choicePrev = c->prefixPrev = mode;
    std::swap(c->line, c->ref);
    c->refCount = n;
}

int32_t VadProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<VadContext*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        if (c->coded >= c->lines) return ICL_END;
        ICL_StartInList(p);
        Msg* in = ICL_GetNextInMsg(p);
        c->lineCount = ReadTable(in ? in->data : nullptr, in ? in->length : 0, c->width, c->line.data(),
                                 LineCap(c->width));
        CodeLine(c);
        ++c->coded;
        if (c->out.bytes.size() >= size_t(kMessage))
            if (int32_t r = Send(p, c)) return r;
        return c->coded >= c->lines ? ICL_END : 0;
    }
    case ICL_MSG_END: {
        c->out.Put(kEol);
        c->out.Put(kEol);
        c->out.Align();
        int32_t r = Send(p, c);
        int32_t e = ICL_SendMsg(p, message);
        // The end message is passed on even when the flush failed, and the flush's error takes
        // precedence.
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

extern "C" {

VX_EXPORT int32_t TRL_OpenTBLtoVAD(PipeLine* pipeline, int32_t lines, int32_t width) {
    if (!pipeline || width <= 0 || width > kMaxWidth || lines < 0) return -1;
    Trans* cur = ICL_GetCurTrans(pipeline);
    if (cur && cur->outputForm != TRL_TBL) return -1;
    auto* c = new (std::nothrow) VadContext;
    if (!c) return -1;
    c->lines = lines;
    c->width = width;
    try {
        // Both tables start filled with width + 1, the position past the line, so with refCount 0
        // the line above the first is blank.
        c->line.assign(size_t(LineCap(width) + kTerminators + 2), width + 1);
        c->ref.assign(size_t(LineCap(width) + kTerminators + 2), width + 1);
        const size_t bytes = size_t(width + 7) / 8;
        c->packed.assign(bytes + 8, 0);
        // PackBits needs one extra byte per 128 literal bytes: width 1728 gives 216 + 1, and the
        // 16 spare bytes make 233.
        c->pbit.assign(bytes + bytes / 128 + 16, 0);
    } catch (...) {
        delete c;
        return -1;
    }
    // Once added, the context is freed by the close message; until then each failure has to free
    // it here.
    if (ICL_AddTransToPipe(pipeline, VadProc, c, 0, ICL_KIND_FILTER, TRL_G4) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

} // extern "C"
