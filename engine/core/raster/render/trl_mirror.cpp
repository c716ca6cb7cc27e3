// Left-right mirrors and negations of run-table, 8-bit and plane lines. Every input is read
// only as far as its message length and the line buffers' bound.
#include "vx/trl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int32_t kMaxEntries = 64000; // transitions a line may carry, terminators aside

// Per-stage state, created by a TRL_Open function, handed to the pipeline by Add and deleted by
// Close. The stage builds each output line in these buffers and lends it on, so a line holds good
// only until the next one is built.
struct LineContext {
    int32_t width = 0;     // run-table width, or line bytes
    int32_t colours = 0;   // 8-bit negation
    std::vector<int32_t> table;
    std::vector<uint8_t> bytes;
    Trans* self = nullptr;
};

// The transitions of a run-table message before its terminator, at most kMaxEntries; the
// terminator is the first entry not above the one before it, or `term` when given.
int32_t Transitions(const Msg* in, int32_t term, const int32_t*& t, int32_t& terminator) {
    // With a given `term` the width decides where the line ends; without one the end is read off
    // the data. For {3, 6, 11, 11, 11} the loop takes 3, 6 and 11, stops at the second 11, and the
    // step after it drops the first 11 again, leaving n = 2 and terminator 11.
    t = in && in->data ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
    // One entry more than the limit is read so that the terminator of a full line is still seen.
    int32_t entries = t ? int32_t(std::min<uint32_t>(in->length / 4, kMaxEntries + 1)) : 0;
    int32_t n = 0, prev = 0;
    terminator = term;
    while (n < entries) {
        int32_t v;
        memcpy(&v, t + n, 4);
        // The upper bound leaves room for `prev + 1` and keeps extreme values from counting as
        // transitions.
        if ((term > 0 && v >= term) || v <= prev || v >= INT32_MAX - 1) {
            if (term <= 0) terminator = v;
            break;
        }
        prev = v;
        ++n;
    }
    if (n == entries && term <= 0) terminator = prev + 1; // no terminator in the message
    // Transitions rise strictly: a value met again was the terminator's first copy (a line
    // whose last run is black reaches it straight from its last transition).
    else if (term <= 0 && n > 0 && n < entries && prev == terminator) --n;
    if (n > kMaxEntries) n = kMaxEntries;
    return n;
}

int32_t SendOne(PipeLine* p, LineContext* c, void* data, uint32_t length) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    // The data stays the context's, because the same table is refilled for the next line.
    out->owns = 0;
    out->data = static_cast<uint8_t*>(data);
    out->length = length;
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    return r;
}

int32_t Close(PipeLine* p, LineContext* c, int32_t message) {
    // The message goes on before the delete, so buffers lent to later stages still exist while
    // those handle the close.
    int32_t r = ICL_SendMsg(p, message);
    delete c;
    return r;
}

int32_t MirrorProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LineContext*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c, message);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    const int32_t w = c->width, term = w + 1;
    const int32_t* t;
    int32_t terminator;
    int32_t n = Transitions(in, term, t, terminator);
    // Transitions rise from at least 1 and stay below `term`, so n is at most the width and also
    // at most kMaxEntries; the table sized at opening covers both bounds.
    if (c->table.size() < size_t(n + 1 + TRL_TBL_TERMINATORS)) return ICL_BRANCH_DONE; // cannot be
    int32_t* o = c->table.data();
    int32_t k = 0;
    // A black end (odd count) starts the mirrored line black at pixel 1.
    if (n & 1) o[k++] = 1;
    // Reading backwards keeps the result rising, and a run's end becomes its start. At width 10,
    // {3, 6} (black 3-5) becomes {6, 9} (black 6-8); {8}, black to the end, becomes {1, 4}.
    for (int32_t i = n - 1; i >= 0; --i) o[k++] = w + 2 - t[i];
    for (int32_t i = 0; i < TRL_TBL_TERMINATORS; ++i) o[k + i] = term;
    return SendOne(p, c, o, uint32_t(TRL_TBL_BYTES(k)));
}

int32_t NegateProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LineContext*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c, message);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    // An empty message stays empty instead of becoming a black line.
    if (!in || !in->data || in->length == 0) return SendOne(p, c, in ? in->data : nullptr, 0);
    const int32_t* t;
    int32_t terminator;
    int32_t n = Transitions(in, 0, t, terminator);
    // No width is known here, so the table grows to the longest line met.
    if (c->table.size() < size_t(n + 1 + TRL_TBL_TERMINATORS)) c->table.resize(size_t(n + 1 + TRL_TBL_TERMINATORS));
    int32_t* o = c->table.data();
    int32_t k = 0;
    // Negating only toggles a transition at pixel 1, since all later colour changes stay where
    // they are. {1, 4} becomes {4}, and {3, 6} becomes {1, 3, 6}.
    if (n && t[0] == 1) {
        memcpy(o, t + 1, size_t(n - 1) * 4);
        k = n - 1;
    } else {
        if (n == kMaxEntries) --n; // the leading 1 takes the last place
        o[k++] = 1;
        memcpy(o + k, t, size_t(n) * 4);
        k += n;
    }
    // The terminator must lie above the last transition or a reader would lose the line's end. A
    // malformed {3, 6, 2} yields terminator 2, which is raised to 7 behind {1, 3, 6}.
    if (terminator <= 1 || (k && terminator <= o[k - 1])) terminator = (k ? o[k - 1] : 1) + 1;
    for (int32_t i = 0; i < TRL_TBL_TERMINATORS; ++i) o[k + i] = terminator;
    return SendOne(p, c, o, uint32_t(TRL_TBL_BYTES(k)));
}

int32_t BytesProc(PipeLine* p, void* context, int32_t message, bool negate) {
    auto* c = static_cast<LineContext*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c, message);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    // A data call may carry several messages, such as one per plane; each is handled by itself and
    // gives one output message in the same order, even when empty.
    std::vector<Msg*> ins;
    while (Msg* in = ICL_GetNextInMsg(p)) ins.push_back(in);
    ICL_StartOutList(p);
    size_t need = 0;
    for (Msg* in : ins) need += in->data ? in->length : 0;
    // The buffer reaches its full size before any pointer into it is handed out, as a later resize
    // could move it and leave earlier messages dangling.
    if (c->bytes.size() < need) c->bytes.resize(need);
    size_t at = 0;
    for (Msg* in : ins) {
        uint32_t n = in->data ? in->length : 0;
        uint8_t* o = c->bytes.data() + at;
        // Values above the last colour count as the last one, so the result cannot wrap: with 16
        // colours 3 becomes 12, and 200 becomes 0.
        if (negate)
            for (uint32_t i = 0; i < n; ++i) o[i] = uint8_t(c->colours - 1 - std::min<int32_t>(in->data[i], c->colours - 1));
        else
            for (uint32_t i = 0; i < n; ++i) o[i] = in->data[n - 1 - i];
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = o;
        out->length = n;
        at += n;
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t MirrorBytesProc(PipeLine* p, void* context, int32_t message) {
    return BytesProc(p, context, message, false);
}
int32_t NegateBytesProc(PipeLine* p, void* context, int32_t message) {
    return BytesProc(p, context, message, true);
}

int32_t CurrentForm(PipeLine* p) {
    Trans* t = ICL_GetCurTrans(p);
    return t ? t->outputForm : TRL_NONE;
}

// Takes ownership of the context: a failed add deletes it, so callers must not touch it
// afterwards.
int32_t Add(PipeLine* p, ICL_PROC proc, LineContext* c, int32_t form) {
    if (ICL_AddTransToPipe(p, proc, c, 0, ICL_KIND_INPLACE, form) != 0) {
        delete c;
        return -1;
    }
    // The added stage is now the current one, which is how SendOne later knows its own place.
    c->self = ICL_GetCurTrans(p);
    return 0;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenMirror(PipeLine* pipeline, int32_t width) {
    if (!pipeline || width <= 0 || CurrentForm(pipeline) != TRL_TBL) return -1;
    auto* c = new (std::nothrow) LineContext;
    if (!c) return -1;
    c->width = width;
    try {
        // Sized once for the worst case, a transition at every pixel up to the entry limit, so no
        // line needs an allocation. The catch keeps an exception from leaving this C interface.
        c->table.assign(size_t(std::min(width + 2, kMaxEntries + 1) + TRL_TBL_TERMINATORS), width + 1);
    } catch (...) {
        delete c;
        return -1;
    }
    return Add(pipeline, MirrorProc, c, TRL_TBL);
}

VX_EXPORT int32_t TRL_OpenNegate(PipeLine* pipeline) {
    if (!pipeline || CurrentForm(pipeline) != TRL_TBL) return -1;
    auto* c = new (std::nothrow) LineContext;
    if (!c) return -1;
    return Add(pipeline, NegateProc, c, TRL_TBL);
}

VX_EXPORT int32_t TRL_OpenMirrorc(PipeLine* pipeline, int32_t lineBytes) {
    int32_t form = CurrentForm(pipeline);
    if (!pipeline || lineBytes < 0 || (form != TRL_8BIT && form != TRL_PLANES)) return -1;
    auto* c = new (std::nothrow) LineContext;
    if (!c) return -1;
    c->width = lineBytes;
    // Reversing bytes leaves the layout alone, so the incoming form is passed on.
    return Add(pipeline, MirrorBytesProc, c, form);
}

VX_EXPORT int32_t TRL_OpenNegate8Bit(PipeLine* pipeline, int32_t lineBytes, int32_t colours) {
    // At most 256 colours keeps `colours - 1` within a byte, and at least 1 keeps it from going
    // negative.
    if (!pipeline || lineBytes < 0 || colours < 1 || colours > 256 || CurrentForm(pipeline) != TRL_8BIT)
        return -1;
    auto* c = new (std::nothrow) LineContext;
    if (!c) return -1;
    c->width = lineBytes;
    c->colours = colours;
    return Add(pipeline, NegateBytesProc, c, TRL_8BIT);
}

} // extern "C"
