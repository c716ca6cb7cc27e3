// CMP text into run tables: the line-difference code in printable characters. '?' frames
// records (the text between frames is skipped), '!'-'+' and '.'-'<' are runs of differing
// and like groups in one or two characters, '@' c is c - 17 like groups, 'A'-'~' one group
// ('=' for that of ']'), ',' ends a line and '>' the data.
#include "linediff.h"
#include "runlength.h"
#include "stage_util.h"
#include "vx/msg.h"

using namespace vx::mark;

namespace {

struct CmpState {
    LineDiff diff;
    int32_t width;
    int32_t pending;  // first character of a two-character code, 0 for none
    int32_t ignore;
    int32_t done;
};

inline bool IsOnes(int32_t ch) { return ch >= '!' && ch <= '+'; }
inline bool IsZeros(int32_t ch) { return ch >= '.' && ch <= '<'; }
inline bool IsLiteral(int32_t ch) { return ch == '=' || (ch >= 'A' && ch <= '~'); }
inline int32_t LiteralBits(int32_t ch) { return (ch == '=' ? ']' : ch) & 63; }

int32_t CmpProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CmpState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->diff.previous);
        return Close(p, c);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->done) return 0;
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    // The state works in locals, put back on every way out: the table writes through an
    // int32_t pointer would otherwise reload it after each entry.
    struct Keep {
        CmpState* c;
        LineDiff d;
        int32_t pending, ignore;
        ~Keep() { c->diff = d, c->pending = pending, c->ignore = ignore; }
    } keep{c, c->diff, c->pending, c->ignore};
    LineDiff& d = keep.d;
    d.out = reinterpret_cast<int32_t*>(out->data);
    d.outMax = kDiffEntries - 4;
    auto close = [&](bool keep) {
        if (!d.EndLine(keep)) return false;
        for (int k = 0; k < 4; ++k) d.out[d.outCount++] = c->width + 1;
        out->length = uint32_t(d.outCount) * 4;
        d.outCount = 0;
        return true;
    };
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ch = s[i] & 0x7F;
        if (ch == '?') {
            keep.ignore ^= 1;
            continue;
        }
        if (keep.ignore || ch < 18) continue;
        bool ok = true, again = false;
        if (const int32_t first = keep.pending) {
            keep.pending = 0;
            if (first == '@') {
                ok = d.Groups(ch - 17, 0);
            } else if (IsOnes(first)) {
                again = !IsOnes(ch);
                ok = again ? d.Groups(first - 32, 1) : d.Groups((first - 33) * 11 + (ch - 33) + 12, 1);
            } else {
                again = !IsZeros(ch);
                ok = again ? d.Groups(first - 45, 0) : d.Groups((first - 46) * 15 + (ch - 46) + 110, 0);
            }
        } else {
            again = true;
        }
        if (ok && again) {
            if (IsOnes(ch) || IsZeros(ch) || ch == '@') {
                keep.pending = ch;
            } else if (IsLiteral(ch)) {
                // A row of single groups goes in one step.
                uint64_t bits = uint64_t(LiteralBits(ch));
                int32_t groups = 1;
                while (groups < 10 && i + 1 < n && IsLiteral(s[i + 1] & 0x7F))
                    bits |= uint64_t(LiteralBits(s[++i] & 0x7F)) << (6 * groups++);
                ok = d.Literals(bits, groups);
            } else if (ch == ',') {
                ok = close(false);
                if (ok) {
                    const int32_t r = Send(p, self);
                    // Both blocks are the library's own, freed as the message's or the state's.
                    d.Adopt(out->data);
                    if (r) return r;
                }
            } else if (ch == '>') {
                ok = close(true);
                c->done = 1;
                if (ok) return 0;
            }
        }
        if (!ok) {
            MSG_LogMsg(0, 34199, 0, 0);
            return ICL_END;
        }
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenCMPtoTBL(PipeLine* p, int32_t pixels) {
    if (pixels <= 0 || pixels >= kDiffPositionCap) return -1;
    auto* c = NewContext<CmpState>("cmptotbl");
    if (!c) return -1;
    c->diff.previous = static_cast<int32_t*>(RMM_CallocName(1, kDiffMessage, "cmptotbl", 0));
    if (!c->diff.previous) {
        RMM_Free(c);
        return -1;
    }
    c->diff.previous[0] = kDiffEnd;
    c->width = pixels;
    c->diff.position = 1;
    c->diff.limit = pixels + 1;
    int32_t* previous = c->diff.previous;
    if (AddNode(p, CmpProc, c, kDiffMessage, ICL_KIND_FILTER, TRL_TBL) != 0) {
        RMM_Free(previous);
        return -1;
    }
    return 0;
}
