// A source of messages cut from the fuzz input at the sizes the input asks for, and a sink
// that takes everything: what lies between them gets short, odd and empty messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vx/flr.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/trl.h"
#include "temp_dir.h"

namespace fuzzstages {

// A little-endian 32-bit number of the input.
inline uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes written as `name` in the run's folder (made from the mkdtemp template on the
// first call, with the engine's messages quiet) and opened for reading; null when the
// engine cannot open it.
inline OBJ_Object* OpenInputFile(const char* folderPrefix, const char* name, const uint8_t* data, size_t size) {
    static std::string dir;
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir(folderPrefix);
        if (dir.empty()) abort();
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", name);
    OBJ_Object* h = nullptr;
    return FLR_OpenFile(&spec, FLR_READ, &h) == 0 ? h : nullptr;
}

struct Pieces {
    std::vector<std::vector<uint8_t>> parts; // each its own heap block: reads past it show
    size_t next = 0;
};

// Cuts data into pieces whose sizes come from the bytes of `sizes`.
inline Pieces Cut(const uint8_t* sizes, size_t nSizes, const uint8_t* data, size_t size) {
    Pieces p;
    size_t at = 0, k = 0;
    while (at < size) {
        size_t n = nSizes ? sizes[k++ % nSizes] : size;
        if (n > size - at) n = size - at;
        p.parts.emplace_back(data + at, data + at + n);
        at += n;
        if (p.parts.size() >= 2048) break;
    }
    return p;
}

inline int32_t PiecesProc(PipeLine* pl, void* context, int32_t m) {
    auto* c = static_cast<Pieces*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(pl, m);
    if (c->next >= c->parts.size()) return ICL_END;
    ICL_StartOutList(pl);
    Msg* out = ICL_GetNextOutMsg(pl);
    if (!out) return -1;
    auto& part = c->parts[c->next++];
    out->owns = 0;
    out->data = part.empty() ? nullptr : part.data();
    out->length = uint32_t(part.size());
    return ICL_SendMsg(pl, ICL_MSG_DATA);
}

inline int32_t DrainProc(PipeLine* pl, void*, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(pl);
    volatile uint8_t sum = 0;
    // The first and last byte: a message that claims more than it holds shows at once.
    while (Msg* in = ICL_GetNextInMsg(pl))
        if (in->data && in->length) sum = uint8_t(sum + in->data[0] + in->data[in->length - 1]);
    return 0;
}

inline int32_t AddPieces(PipeLine* pl, Pieces* p) {
    return ICL_AddTransToPipe(pl, PiecesProc, p, 0, ICL_KIND_SOURCE, TRL_MSB);
}

inline int32_t AddDrain(PipeLine* pl) {
    return ICL_AddTransToPipe(pl, DrainProc, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
}

} // namespace fuzzstages
