// Fax-coded bilevel data to run tables: the decoding stage over a window of the coded bytes,
// and the check whether a buffer holds valid coded data.
#include "vx/msg.h"
#include "vx/trl.h"

#include <cstring>
#include <new>
#include <vector>

#include "fax_decoder.h"

namespace {

using namespace vx::fax;

constexpr int32_t kWindow = 4096;
constexpr int32_t kMaxWindow = 1 << 20; // a line coded longer than this is bad data
constexpr MSGID kBadDataMsg = 34056;

enum Mode { kT6 = 1, kT4OneD = 3, kT4TwoD = 4 };

enum Step { kStepLine, kStepNeedMore, kStepEnd };

struct Decoder {
    int32_t width = 0;
    int32_t length = 0; // lines to deliver; 0 or less: until the data ends
    int32_t mode = 0;
    bool byteAligned = false; // lines start on a byte boundary
    bool resync = false;      // skip to the next EOL before the next line
    bool reported = false;
    bool ended = false;       // no more lines come from the data
    bool stopped = false;     // the branch below is done
    int32_t lineCount = 0;
    std::vector<uint8_t> window; // valid bytes, then BitSource::kPad zero bytes
    int64_t valid = 0;
    uint64_t pos = 0;
    std::vector<int32_t> lineA, lineB;
    int32_t* cur = nullptr;
    int32_t* ref = nullptr;
    int32_t curCount = 0;

    bool Init(int32_t w, int32_t l, int32_t m, bool aligned) {
        width = w;
        length = l;
        mode = m;
        byteAligned = aligned;
        window.assign(size_t(kWindow + BitSource::kPad), 0);
        lineA.assign(size_t(LineCap(w) + kTerminators + 2), w + 1);
        lineB.assign(size_t(LineCap(w) + kTerminators + 2), w + 1);
        cur = lineA.data();
        ref = lineB.data();
        return true;
    }
    int64_t Capacity() const { return int64_t(window.size()) - BitSource::kPad; }

    void Report(PipeLine* p) {
        p->dataError = 1;
        if (!reported) {
            reported = true;
            MSG_LogMsg(0, kBadDataMsg, lineCount + 1, 0);
        }
    }

    // Decodes the next line into cur. kStepLine with the line closed in cur.
    Step Next(PipeLine* p, bool final) {
        for (;;) {
            BitSource in{window.data(), uint64_t(valid) * 8, pos};
            LineOut out{cur, LineCap(width)};
            const uint64_t start = pos;
            LineResult r = kLineBad;
            bool skippedEol = false;
            if (mode == kT4OneD || mode == kT4TwoD) {
                if (resync) {
                    if (!SeekEol(in)) {
                        pos = in.pos; // zeros already passed need no second look
                        if (final) return kStepEnd;
                        return kStepNeedMore;
                    }
                    resync = false;
                    skippedEol = true;
                } else if (!byteAligned) {
                    int32_t e = SkipEol(in);
                    if (e < 0) return final ? kStepEnd : kStepNeedMore;
                    skippedEol = e == 1;
                    if (!skippedEol && mode == kT4TwoD) {
                        // every two-dimensional line needs its EOL
                        Report(p);
                        return kStepEnd;
                    }
                }
                bool oneD = true;
                if (mode == kT4TwoD) {
                    if (in.pos + 1 > in.limit) return final ? kStepEnd : kStepNeedMore;
                    oneD = (in.data[in.pos >> 3] >> (7 - (in.pos & 7))) & 1;
                    ++in.pos;
                }
                if (skippedEol) { // EOLs back to back end the data
                    BitSource look = in;
                    int32_t e = SkipEol(look);
                    if (e < 0 && !final) {
                        pos = start;
                        return kStepNeedMore;
                    }
                    if (e == 1) return kStepEnd;
                }
                r = oneD ? Decode1D(in, out, width) : Decode2D(in, out, ref, width);
                if (r == kLineEol && byteAligned) r = kLineBad;
                if (r == kLineEol) r = kLineDone; // an EOL inside a line ends it
            } else {
                r = Decode2D(in, out, ref, width);
                if (r == kLineEol) {
                    if (out.n == 0 && in.pos == start) {
                        int32_t e = SkipEol(in);
                        if (e < 0) return final ? kStepEnd : kStepNeedMore;
                        BitSource look = in;
                        e = SkipEol(look);
                        if (e < 0 && !final) return kStepNeedMore;
                        if (e == 1 || in.pos >= in.limit) return kStepEnd; // end of the block
                        pos = in.pos;
                        continue;
                    }
                    r = kLineBad;
                }
            }
            if (r == kLineNeedMore) {
                if (!final) {
                    pos = start;
                    return kStepNeedMore;
                }
                ended = true;
                if (out.n == 0) return kStepEnd;
                Report(p);
                curCount = CloseLine(cur, out.n, width);
                return kStepLine;
            }
            if (r == kLineBad) {
                Report(p);
                curCount = CloseLine(cur, out.n, width);
                if (mode == kT6 || byteAligned) {
                    ended = true;
                } else {
                    resync = true;
                }
                pos = in.pos;
                return kStepLine;
            }
            curCount = CloseLine(cur, out.n, width);
            pos = in.pos;
            if (byteAligned) pos = (pos + 7) & ~uint64_t(7);
            return kStepLine;
        }
    }
};

struct G4G3Context {
    Decoder d;
    Trans* self = nullptr;
};

int32_t SendLine(PipeLine* p, G4G3Context* c, int32_t* line, int32_t n) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(line);
    out->length = uint32_t(TRL_TBL_BYTES(n));
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    if (r) c->d.stopped = true;
    return r;
}

// Decodes the lines the window holds; 0 when more bytes are needed, else the stage result.
int32_t DecodeLines(PipeLine* p, G4G3Context* c, bool final) {
    Decoder& d = c->d;
    while (!d.ended) {
        if (d.length > 0 && d.lineCount >= d.length) {
            d.ended = true;
            return ICL_END;
        }
        Step s = d.Next(p, final);
        if (s == kStepNeedMore) return 0;
        if (s == kStepEnd) {
            d.ended = true;
            break;
        }
        ++d.lineCount;
        int32_t r = SendLine(p, c, d.cur, d.curCount);
        std::swap(d.cur, d.ref);
        if (r) return r;
        if (d.length > 0 && d.lineCount >= d.length) {
            d.ended = true;
            return ICL_END;
        }
    }
    return ICL_END;
}

int32_t TakeData(PipeLine* p, G4G3Context* c, const uint8_t* data, int64_t size) {
    Decoder& d = c->d;
    int64_t off = 0;
    for (;;) {
        int64_t drop = int64_t(d.pos >> 3);
        if (drop) {
            memmove(d.window.data(), d.window.data() + drop, size_t(d.valid - drop));
            d.valid -= drop;
            d.pos -= uint64_t(drop) * 8;
        }
        int64_t room = d.Capacity() - d.valid;
        if (room == 0 && off < size) {
            if (d.Capacity() >= kMaxWindow) { // one line longer than any sane coding
                d.Report(p);
                d.ended = true;
                return ICL_END;
            }
            d.window.resize(size_t(d.Capacity() * 2 + BitSource::kPad), 0);
            room = d.Capacity() - d.valid;
        }
        int64_t n = size - off < room ? size - off : room;
        if (n > 0) memcpy(d.window.data() + d.valid, data + off, size_t(n));
        d.valid += n;
        off += n;
        memset(d.window.data() + d.valid, 0, BitSource::kPad);
        int32_t r = DecodeLines(p, c, false);
        if (r) return r;
        if (off >= size) return 0;
    }
}

int32_t G4G3Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<G4G3Context*>(context);
    Decoder& d = c->d;
    switch (message) {
    case ICL_MSG_DATA: {
        if (d.ended) return ICL_END;
        ICL_StartInList(p);
        Msg* in = ICL_GetNextInMsg(p);
        if (!in || !in->data || in->length == 0) {
            int32_t r = DecodeLines(p, c, true);
            return r ? r : ICL_END;
        }
        int32_t r = 0;
        for (; in && r == 0; in = ICL_GetNextInMsg(p))
            if (in->data && in->length) r = TakeData(p, c, in->data, in->length);
        return r;
    }
    case ICL_MSG_END: {
        if (!d.ended && !d.stopped) DecodeLines(p, c, true);
        if (!d.stopped && d.length > 0 && d.lineCount < d.length) {
            d.Report(p);
            std::vector<int32_t> white(kTerminators + 1, d.width + 1);
            while (d.lineCount < d.length && !d.stopped) {
                ++d.lineCount;
                SendLine(p, c, white.data(), 0);
            }
        }
        ICL_SetCurTrans(p, c->self);
        return ICL_SendMsg(p, message);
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

bool ModeOf(int32_t form, int32_t& mode, bool& aligned) {
    aligned = false;
    switch (form) {
    case TRL_G3: mode = kT4OneD; return true;
    case TRL_MH: mode = kT4OneD; aligned = true; return true;
    case TRL_G32D: mode = kT4TwoD; return true;
    case TRL_G4: mode = kT6; return true;
    default: return false;
    }
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenG4G3toTBL(PipeLine* pipeline, int32_t width, int32_t length,
                                    int32_t tileWidth, int32_t tileLength, int32_t form,
                                    RSL_Con* handle) {
    (void)tileWidth;
    (void)tileLength;
    (void)handle;
    int32_t mode;
    bool aligned;
    if (!pipeline || width <= 0 || width > kMaxWidth || !ModeOf(form, mode, aligned)) return -1;
    auto* c = new (std::nothrow) G4G3Context;
    if (!c) return -1;
    try {
        c->d.Init(width, length, mode, aligned);
    } catch (...) {
        delete c;
        return -1;
    }
    if (ICL_AddTransToPipe(pipeline, G4G3Proc, c, 0, ICL_KIND_FILTER, TRL_TBL) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

VX_EXPORT int32_t TRL_TestG4(const void* data, int32_t length, int32_t compression,
                             int32_t width, int32_t lines) {
    if (!data || length < 10 || width <= 0 || width > kMaxWidth) return -1;
    int32_t mode;
    switch (compression) {
    case 3: case 4: case 22: case 24: mode = kT6; break;
    case 15: mode = kT4OneD; break;
    default: return -1;
    }
    int32_t n = length < kWindow ? length : kWindow;
    Decoder d;
    d.reported = true; // a check, not a read: nothing goes to the log
    try {
        d.Init(width, lines, mode, false);
    } catch (...) {
        return -1;
    }
    memcpy(d.window.data(), data, size_t(n));
    if (compression == 3) icl_FlipBits(d.window.data(), n);
    d.valid = n;
    PipeLine scratch{};
    int32_t count = 0;
    for (;;) {
        if (lines > 0 && count >= lines) return 0;
        Step s = d.Next(&scratch, false);
        if (scratch.dataError) return -1;
        if (s != kStepLine) return 0;
        ++count;
        std::swap(d.cur, d.ref);
    }
}

} // extern "C"
