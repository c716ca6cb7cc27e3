// Content range of run-table lines (the auto-crop measurement).
#include "autocrop.h"

#include "stage_util.h"

using namespace vx::mark;

namespace {

struct RangeState {
    // Lines with black start no further right than this; a first transition beyond it is a
    // terminator.
    int32_t width;
    int32_t left, right;    // 1-based transitions: first black, first white after black
    int32_t first, last;
    // Number of the current line from 0, advanced by blank lines as well.
    int32_t index;
    int32_t* result;
    int32_t found;
};

int32_t RangeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RangeState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return 0;
    }
    if (message == ICL_MSG_END) {
        if (c->result) {
            // From 1-based transitions to 0-based inclusive columns: black in columns 10 to 19 has
            // transitions 11 and 21, giving 10 and 19.
            c->result[0] = c->left - 1;
            c->result[1] = c->right - 2;
            c->result[2] = c->first;
            c->result[3] = c->last;
        }
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    Msg* in = FirstIn(p);
    const int32_t n = int32_t(Length(in) / 4);
    if (n == 0) return 0;
    const auto* e = reinterpret_cast<const int32_t*>(in->data);
    if (e[0] <= c->width) {
        if (!c->found) {
            c->found = 1;
            c->first = c->index;
        }
        c->last = c->index;
        if (e[0] < c->left) c->left = e[0];
        // Walks back over the terminators to the last black run. With width 40 and 11, 21, 41, 41,
        // 41, 41 the pairs at 41 are skipped and 21 is taken.
        for (int32_t k = n / 2 - 1; k >= 0; --k)
            if (e[2 * k] <= c->width) {
                if (e[2 * k + 1] > c->right) c->right = e[2 * k + 1];
                break;
            }
    }
    ++c->index;
    return 0;
}

} // namespace

int32_t autocrop_OpenRange(PipeLine* p, int32_t length, int32_t width, int32_t* range) {
    return autocrop_Open(p, length, width, range);
}

int32_t autocrop_Open(PipeLine* p, int32_t, int32_t width, int32_t* range) {
    if (!p || CurrentForm(p) != TRL_TBL) return -1;
    auto* c = NewContext<RangeState>("autocrop");
    if (!c) return -1;
    c->width = width;
    // The highest start a run can have, so the first black line can only lower it or match it.
    c->left = width;
    // Written at the end of the data, so the caller's array must live until then.
    c->result = range;
    return AddNode(p, RangeProc, c, 0, ICL_KIND_SINK, TRL_TBL);
}
