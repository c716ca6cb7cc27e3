// CIM line-difference bytes into run tables: 0x80-0xFF (b & 127) + 1 groups alike,
// 0x00-0x3F (b & 63) + 1 groups differing, 0x41-0x7E one group, 0x40 end of line, 0x7F end
// of the image. Each line ends with 0x7FFFFFFF twice, not counted in its length.
#include "linediff.h"
#include "runlength.h"
#include "stage_util.h"
#include "vx/msg.h"

using namespace vx::mark;

namespace {

// Ends a line's table; written twice behind the last counted entry, so a reader that runs by
// length alone does not meet it.
constexpr int32_t kTerminator = 0x7FFFFFFF;

struct CimState {
    LineDiff diff;
};

// The line's state stays in the context between calls, so a line begun in one input message can be
// finished in a later one. A table is complete only when an end code arrives, not when the input
// runs out.
int32_t CimProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CimState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->diff.previous);
        return Close(p, c);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    LineDiff& d = c->diff;
    d.out = reinterpret_cast<int32_t*>(out->data);
    // Two entries are held back for the terminators, which are written at outCount and outCount +
    // 1 after EndLine has finished the line.
    d.outMax = kDiffEntries - 2;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = s[i];
        bool ok;
        if (b >= 0x80) {
            ok = d.Groups((b & 127) + 1, 0);
        } else if (b < 0x40) {
            ok = d.Groups((b & 63) + 1, 1);
        } else if (b == 0x40 || b == 0x7F) {
            ok = d.EndLine();
            if (ok) {
                d.out[d.outCount] = d.out[d.outCount + 1] = kTerminator;
                out->length = uint32_t(d.outCount) * 4;
                d.outCount = 0;
                if (b == 0x7F) return ICL_END;
                if (int32_t r = Send(p, self)) return r;
                continue;
            }
        } else {
            // Codes 0x41-0x7E give patterns 1 to 62. Patterns 0 and 63 would fall on the two end
            // codes, but a run of one group covers them: 0x80 is one group alike, 0x00 one group
            // differing.
            ok = d.Literal(b & 63);
        }
        if (!ok) {
            MSG_LogMsg(0, 34199, 0, 0);
            return ICL_BRANCH_DONE;
        }
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenCIMtoTBL(PipeLine* p) {
    auto* c = NewContext<CimState>("cimtotbl");
    if (!c) return -1;
    c->diff.previous = static_cast<int32_t*>(RMM_CallocName(1, kDiffMessage, "cimtotbl", 0));
    if (!c->diff.previous) {
        RMM_Free(c);
        return -1;
    }
    // The first line has no line before it, so its reference table starts as just the end mark.
    c->diff.previous[0] = kDiffEnd;
    c->diff.position = 1;
    // No width is passed to this stage, so the general cap is the bound on positions.
    c->diff.limit = kDiffPositionCap;
    // Kept apart so that the failure path can free the block without reading c after AddNode.
    int32_t* previous = c->diff.previous;
    if (AddNode(p, CimProc, c, kDiffMessage, ICL_KIND_FILTER, TRL_TBL) != 0) {
        RMM_Free(previous);
        return -1;
    }
    return 0;
}
