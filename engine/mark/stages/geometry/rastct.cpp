// Black and white pixel counts of passing run-table lines, kept in 64 bits.
#include "deskew.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Each opener sets one pair of result pointers, 64-bit or 32-bit; CountProc skips those that are
// null. width serves only the 32-bit white count.
struct CountState {
    int64_t black, white;
    int64_t *blackOut, *whiteOut;
    int32_t *black32, *white32;
    int64_t lines, width;
};

// 3000000000 becomes 2147483647, and a negative count becomes 0.
int32_t Saturate(int64_t v) { return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : int32_t(v); }

int32_t CountProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CountState*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        Msg* in = FirstIn(p);
        // Whole entries only: 10 bytes count as 2.
        const int32_t n = int32_t(Length(in) / 4);
        ++c->lines;
        if (n > 0) {
            const auto* e = reinterpret_cast<const int32_t*>(in->data);
            // Entries are 1-based positions where the colour changes, starting from white. For 4,
            // 7, 11 the line has 3 white, 3 black and 4 white pixels.
            c->white += int64_t(e[0]) - 1;
            for (int32_t i = 0; i + 1 < n; ++i)
                (i % 2 == 0 ? c->black : c->white) += int64_t(e[i + 1]) - e[i];
        }
        Trans* self = ICL_GetCurTrans(p);
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        // The input buffer is passed on uncopied, and this message does not own it.
        out->owns = 0;
        out->data = in ? in->data : nullptr;
        out->length = Length(in);
        return Send(p, self);
    }
    // Results are written only here, so the caller's variables must stay valid until the pipeline
    // closes.
    case ICL_MSG_CLOSE:
        if (c->blackOut) *c->blackOut = c->black;
        if (c->whiteOut) *c->whiteOut = c->white;
        if (c->black32) *c->black32 = Saturate(c->black);
        // White is what black leaves of the full area, so an empty line counts as all white: 3
        // lines of width 10 with 8 black pixels give 22.
        if (c->white32) *c->white32 = Saturate(c->lines * c->width - c->black);
        return Close(p, c);
    default: return ICL_SendMsg(p, message);
    }
}

} // namespace

int32_t rastct_Open(PipeLine* p, int64_t* black, int64_t* white) {
    if (!p || CurrentForm(p) != TRL_TBL) return -1;
    auto* c = NewContext<CountState>("rastct");
    if (!c) return -1;
    c->blackOut = black;
    c->whiteOut = white;
    return AddNode(p, CountProc, c, 0, ICL_KIND_INPLACE, TRL_TBL);
}

int32_t rastct_Open32(PipeLine* p, int32_t* black, int32_t* white, int32_t width) {
    Trans* t = p ? ICL_GetCurTrans(p) : nullptr;
    if (!t || t->outputForm != TRL_TBL) return -1;
    auto* c = NewContext<CountState>("rastct");
    if (!c) return -1;
    c->black32 = black;
    c->white32 = white;
    // A negative width becomes 0, and the 32-bit white count then saturates to 0 unless black is
    // negative.
    c->width = width > 0 ? width : 0;
    return AddNode(p, CountProc, c, 0, ICL_KIND_INPLACE, TRL_TBL);
}
