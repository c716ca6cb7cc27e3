// Test stages: a sink that keeps every message, a stage that cuts a byte stream into lines
// and a sink that writes line records into a store (the store writer's job in the engine).
#pragma once

#include "raster_testutil.h"

#include <cstring>
#include <string>
#include <vector>

#include "vx/rmm.h"

namespace rastertest {

struct Collected {
    std::vector<std::string> messages;
    int ends = 0;
    int32_t answer = 0; // what data messages answer
};

inline int32_t CollectProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<Collected*>(context);
    if (m == ICL_MSG_END) ++c->ends;
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    std::string all;
    while (Msg* in = ICL_GetNextInMsg(p))
        if (in->data) all.append(reinterpret_cast<char*>(in->data), in->length);
    c->messages.push_back(all);
    return c->answer;
}

// Every message on its own, however many a call brings.
inline int32_t CollectEachProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<Collected*>(context);
    if (m == ICL_MSG_END) ++c->ends;
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p))
        c->messages.emplace_back(in->data ? std::string(reinterpret_cast<char*>(in->data), in->length) : std::string());
    return c->answer;
}

inline int32_t AddCollect(PipeLine* p, Collected* c) {
    return ICL_AddTransToPipe(p, CollectProc, c, 0, ICL_KIND_SINK, TRL_MSB);
}

struct Cutter {
    int32_t lineBytes;
    std::string pending;
};

inline int32_t CutterProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<Cutter*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p))
        if (in->data) c->pending.append(reinterpret_cast<char*>(in->data), in->length);
    size_t at = 0;
    while (c->pending.size() - at >= size_t(c->lineBytes)) {
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        memcpy(out->data, c->pending.data() + at, size_t(c->lineBytes));
        out->length = uint32_t(c->lineBytes);
        at += size_t(c->lineBytes);
        int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
        ICL_SetCurTrans(p, self);
        if (r) return r;
    }
    c->pending.erase(0, at);
    return 0;
}

inline int32_t AddCutter(PipeLine* p, Cutter* c) {
    return ICL_AddTransToPipe(p, CutterProc, c, c->lineBytes, ICL_KIND_FILTER, TRL_MSB);
}

struct StoreWriter {
    RSL_Con* handle;
};

inline int32_t StoreWriterProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<StoreWriter*>(context);
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    int32_t entry = 0;
    while (Msg* in = ICL_GetNextInMsg(p))
        if (RSL_AddBlock(c->handle, entry++, int32_t(in->length), in->data) != 0) return -1;
    return 0;
}

// A source of fixed messages, one per data call.
struct Chunks {
    std::vector<std::string> parts;
    size_t next = 0;
};

inline int32_t ChunksProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<Chunks*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (c->next >= c->parts.size()) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    const std::string& s = c->parts[c->next++];
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
    out->length = uint32_t(s.size());
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// A source that sends a group of messages per data call, as a store gives a row of tiles.
struct GroupedSource {
    std::vector<std::vector<std::string>> calls;
    size_t next = 0;
};

inline int32_t GroupedSourceProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<GroupedSource*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (c->next >= c->calls.size()) return ICL_END;
    ICL_StartOutList(p);
    for (const std::string& s : c->calls[c->next]) {
        Msg* out = ICL_GetNextOutMsg(p);
        out->owns = 0;
        out->data = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
        out->length = uint32_t(s.size());
    }
    ++c->next;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

} // namespace rastertest
