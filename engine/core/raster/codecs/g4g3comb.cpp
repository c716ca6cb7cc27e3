// Tiled fax data back to whole lines: the stage that joins the decoded tiles of a row of
// tiles, and the one that re-codes tiles stored in T.4 forms into the forms the tile decoder
// reads. Records are read only as far as their message goes.
#include "vx/trl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fax_decoder.h"

namespace {

using vx::fax::kMaxTransitions;

// The next line record of one tile: its run table and transitions, or false at the end.
struct RecordReader {
    const uint8_t* data = nullptr;
    uint32_t length = 0, at = 0;

    bool Next(const int32_t*& table, int32_t& entries) {
        if (!data || at + 12 > length) return false;
        uint32_t size;
        memcpy(&size, data + at, 4);
        if (size == 0 || size < 12 || size - 12 > length - at - 12 || (size - 12) % 4) return false;
        table = reinterpret_cast<const int32_t*>(data + at + 12);
        entries = int32_t((size - 12) / 4);
        at += size;
        return true;
    }
};

int32_t Get(const int32_t* t, int32_t i) {
    int32_t v;
    memcpy(&v, t + i, 4);
    return v;
}

struct CombineContext {
    std::vector<RecordReader> readers;
    std::vector<int32_t> line;
    Trans* self = nullptr;
};

int32_t SendLine(PipeLine* p, CombineContext* c, const void* data, uint32_t length) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = static_cast<uint8_t*>(const_cast<void*>(data));
    out->length = length;
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    return r;
}

// Transitions of a tile's table before its terminators: increasing, and above `floor`.
int32_t Body(const int32_t* t, int32_t entries, int32_t& term) {
    int32_t n = 0, prev = 0;
    term = entries ? Get(t, entries - 1) : 1;
    while (n < entries) {
        int32_t v = Get(t, n);
        if (v <= prev) break;
        prev = v;
        ++n;
    }
    // The last strictly increasing entry is the tile's terminator.
    if (n) term = Get(t, n - 1), --n;
    return n;
}

int32_t CombineProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CombineContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    c->readers.clear();
    while (Msg* in = ICL_GetNextInMsg(p)) c->readers.push_back({in->data, in->data ? in->length : 0, 0});
    if (c->readers.empty()) return ICL_END;
    for (;;) {
        const int32_t* t;
        int32_t entries;
        if (!c->readers[0].Next(t, entries)) return 0; // the row of tiles is done
        if (c->readers.size() == 1) {
            if (int32_t r = SendLine(p, c, t, uint32_t(entries) * 4)) return r;
            continue;
        }
        int32_t n = 0, term = 1;
        for (size_t k = 0; k < c->readers.size(); ++k) {
            if (k > 0 && !c->readers[k].Next(t, entries)) break;
            int32_t tileTerm;
            int32_t m = Body(t, entries, tileTerm);
            int32_t i = 0;
            // A black run reaching the tile's edge goes on when the next tile starts black
            // there, and is closed at the edge otherwise.
            if (n & 1) {
                if (m > 0 && Get(t, 0) == term) i = 1;
                else if (n < kMaxTransitions) c->line[size_t(n++)] = term;
            }
            for (; i < m && n < kMaxTransitions; ++i) {
                int32_t v = Get(t, i);
                if (n && v <= c->line[size_t(n - 1)]) break;
                c->line[size_t(n++)] = v;
            }
            term = std::max(term, tileTerm);
        }
        while (n > 0 && c->line[size_t(n - 1)] >= term) --n; // a black end closes at the terminator
        for (int32_t i = 0; i < vx::fax::kTerminators; ++i) c->line[size_t(n + i)] = term;
        if (int32_t r = SendLine(p, c, c->line.data(), uint32_t(TRL_TBL_BYTES(n)))) return r;
    }
}

// ---- re-coding of T.4 tiles ----

struct RetileContext {
    int32_t lines = 0, width = 0, tileLength = 0, tileWidth = 0, inForm = 0, outForm = 0;
    std::vector<std::vector<uint8_t>> out;
    Trans* self = nullptr;
};

int64_t TileBytes(const RetileContext* c) {
    const int64_t plain = int64_t(c->tileLength) * c->tileWidth / 8;
    return c->outForm == TRL_G4STRIP ? plain * 3 + 64 : 2 * (c->tileWidth + plain * 2 + 32);
}

// One tile through a pipeline of its own; the bytes coded, or -1.
int32_t Recode(const RetileContext* c, const Msg* in, int32_t width, std::vector<uint8_t>& o) {
    Msg written{};
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -1;
    int32_t r = TRL_OpenReadBuff(p, int32_t(in->length), in->data) |
                TRL_OpenG4G3toTBL(p, width, c->tileLength, width, c->tileLength, c->inForm, nullptr);
    if (r == 0)
        r = c->outForm == TRL_G4STRIP ? TRL_OpenTBLtoGR4MSB(p, c->tileLength, width)
                                      : TRL_OpenTBLtoGR3(p, c->tileLength, width, 1, 1, 1);
    if (r == 0) r = TRL_OpenWriteBuff(p, int32_t(o.size()), o.data(), &written);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0 || written.length >= o.size()) return -1; // failed, or did not fit
    return int32_t(written.length);
}

int32_t RetileProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RetileContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    std::vector<const Msg*> tiles;
    while (const Msg* in = ICL_GetNextInMsg(p)) tiles.push_back(in);
    if (tiles.empty() || !tiles[0]->data || tiles[0]->length == 0) return ICL_END;
    const int32_t across = int32_t((int64_t(c->width) + c->tileWidth - 1) / c->tileWidth);
    try {
        if (c->out.size() < tiles.size()) c->out.resize(tiles.size());
        for (std::vector<uint8_t>& o : c->out) o.resize(size_t(TileBytes(c)));
    } catch (...) {
        return -1;
    }
    std::vector<uint32_t> lengths(tiles.size(), 0);
    for (size_t k = 0; k < tiles.size(); ++k) {
        const int32_t left = int32_t(k % size_t(across)) * c->tileWidth;
        const int32_t width = std::min(c->tileWidth, c->width - left);
        int32_t n = tiles[k]->data && tiles[k]->length ? Recode(c, tiles[k], width, c->out[k]) : -1;
        if (n < 0) return -1; // a tile that does not re-code fails the read
        lengths[k] = uint32_t(n);
    }
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    for (size_t k = 0; k < tiles.size(); ++k) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = c->out[k].data();
        out->length = lengths[k];
    }
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    return r;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenG4G3Combine(PipeLine* pipeline) {
    Trans* cur = pipeline ? ICL_GetCurTrans(pipeline) : nullptr;
    if (!cur) return -1;
    if (cur->outputForm != TRL_G3TILE && cur->outputForm != TRL_G4STRIP) return 0;
    auto* c = new (std::nothrow) CombineContext;
    if (!c) return -1;
    try {
        c->line.assign(size_t(kMaxTransitions + vx::fax::kTerminators + 2), 0);
    } catch (...) {
        delete c; // no tables: a failure, not an empty image
        return -1;
    }
    if (ICL_AddTransToPipe(pipeline, CombineProc, c, 0, ICL_KIND_INPLACE, TRL_TBL) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

VX_EXPORT int32_t TRL_OpenRetileCCITT(PipeLine* pipeline, int32_t lines, int32_t width, int32_t tileLength,
                                      int32_t tileWidth, int32_t inForm, int32_t outForm) {
    if (!pipeline || !ICL_GetCurTrans(pipeline)) return -1;
    if ((inForm != TRL_MH && inForm != TRL_G32D) || (outForm != TRL_G3TILE && outForm != TRL_G4STRIP)) return -1;
    if (width <= 0 || width > vx::fax::kMaxWidth || tileWidth <= 0 || tileLength <= 0 || lines < 0) return -1;
    if (tileWidth >= width && tileLength >= lines) return -1; // one tile is no tiling
    auto* c = new (std::nothrow) RetileContext;
    if (!c) return -1;
    c->lines = lines, c->width = width, c->tileLength = tileLength, c->tileWidth = std::min(tileWidth, width);
    c->inForm = inForm, c->outForm = outForm;
    if (TileBytes(c) > INT32_MAX / 2 ||
        ICL_AddTransToPipe(pipeline, RetileProc, c, 0, ICL_KIND_FILTER, outForm) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

} // extern "C"
