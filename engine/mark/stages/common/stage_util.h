// Helpers every stage of the mark library shares.
#pragma once

#include <cstdint>
#include <cstring>

#include "vx/flr.h"
#include "vx/icl.h"
#include "vx/rmm.h"
#include "vx/trl.h"

namespace vx::mark {

// The output form of the node the next one attaches to, TRL_NONE without one.
inline int32_t CurrentForm(PipeLine* p) {
    Trans* t = p ? ICL_GetCurTrans(p) : nullptr;
    return t ? t->outputForm : TRL_NONE;
}

// A zeroed context from the memory manager under the stage's module name.
template <class T>
T* NewContext(const char* module) {
    return static_cast<T*>(RMM_CallocName(1, sizeof(T), module, 0));
}

// Adds the node, freeing the context when that fails.
inline int32_t AddNode(PipeLine* p, ICL_PROC proc, void* context, int32_t msgSize, int32_t kind,
                       int32_t form) {
    if (!p || ICL_AddTransToPipe(p, proc, context, msgSize, kind, form) != 0) {
        RMM_Free(context);
        return -1;
    }
    return 0;
}

// The input messages of the current call, up to `max`; the count.
inline int32_t Inputs(PipeLine* p, Msg** in, int32_t max) {
    ICL_StartInList(p);
    int32_t n = 0;
    while (n < max) {
        Msg* m = ICL_GetNextInMsg(p);
        if (!m) break;
        in[n++] = m;
    }
    return n;
}

// The first input message of the current call, or NULL.
inline Msg* FirstIn(PipeLine* p) {
    ICL_StartInList(p);
    return ICL_GetNextInMsg(p);
}

inline uint32_t Length(const Msg* m) { return m && m->data ? m->length : 0; }

// Sends a data message and makes `self` the running node again.
inline int32_t Send(PipeLine* p, Trans* self, int32_t message = ICL_MSG_DATA) {
    int32_t r = ICL_SendMsg(p, message);
    ICL_SetCurTrans(p, self);
    return r;
}

// Frees the context and passes the close on.
inline int32_t Close(PipeLine* p, void* context) {
    RMM_Free(context);
    return ICL_SendMsg(p, ICL_MSG_CLOSE);
}

// The frame of an encoder that packs lines into one output message across lines, holding
// c->length bytes: a close frees the context, other messages pass on, the end sends what is
// held. A data message goes to line(out, in, send), where send() sends the held bytes.
template <class State, class Line>
int32_t PackedLinesProc(PipeLine* p, State* c, int32_t message, Line line) {
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    auto send = [&]() -> int32_t {
        out->length = uint32_t(c->length);
        c->length = 0;
        return Send(p, self);
    };
    if (message == ICL_MSG_END) {
        if (c->length > 0)
            if (int32_t r = send()) return r;
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    return line(out, FirstIn(p), send);
}

inline uint32_t LoadLE32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void StoreLE32(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// The file position as one 64-bit number, -1 when the file cannot say.
inline int64_t Tell(OBJ_Object* f) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
    if (high < 0) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

// True when the file now stands at `at`.
inline bool SeekTo(OBJ_Object* f, int64_t at) {
    if (!f || at < 0) return false;
    int32_t high = int32_t(at >> 32);
    const int32_t low = FLR_Seek(f, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return high >= 0 && int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low)) == at;
}

} // namespace vx::mark
