// PackBits decoding: the line stage with restart points in the raster store, the buffer
// decoder with its carry word, and the decoder of a row of PackBits tiles.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "pbit2msb";
constexpr int32_t kRestartLines = 64;

// What the owed bytes of a cut code are: literal bytes still to copy, a run whose value byte has
// not come yet, or literal bytes beyond the line end that are read and thrown away.
enum Pending { kLiteral = 0, kRunValue = 1, kSkip = 2 };

// Carries the decoding from one input message to the next, since the input may be cut at any byte.
// The partly filled line itself stays in the output message, with writePos as its fill.
struct DecodeState {
    int32_t lineBytes;
    int64_t position;   // of the current input's first byte in the whole stream
    int32_t pending;    // bytes still owed by a cut code
    int32_t pendingKind;
    int32_t subStrips;
    int32_t line;
    int32_t writePos;
    RSL_Con* store;
};

// First settles what the last message left owing, then takes code after code, calling lineDone
// after each. A code therefore always starts with w below L, which bounds how far it can write
// past the line.
int32_t DecodeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<DecodeState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    uint8_t* o = out->data;
    const int32_t L = c->lineBytes;
    int32_t w = c->writePos, i = 0;
    // After each code: a full line goes on; bytes a code wrote past it are dropped.
    auto lineDone = [&]() -> int32_t {
        if (w < L) return 0;
        out->length = uint32_t(L);
        if (int32_t r = Send(p, self)) return r;
        w = 0;
        ++c->line;
        // The rest of a cut literal belongs to the line just sent. With 4-byte lines, a literal of
        // 6 cut after 4 bytes sends the line and leaves 2 bytes to skip, so they don't begin the
        // next line.
        if (c->pending && c->pendingKind == kLiteral) c->pendingKind = kSkip;
        if (c->subStrips && c->line % kRestartLines == 0)
            RSL_AddSS(c->store, 0, int32_t(c->position + i), c->line, 0, 0, 0);
        return 0;
    };
    if (c->pending) {
        // The run's length is known and only its value byte is missing; an empty message leaves
        // the debt as it is.
        if (c->pendingKind == kRunValue) {
            if (n > 0) {
                memset(o + w, s[i++], size_t(c->pending));
                w += c->pending;
                c->pending = 0;
            }
        } else {
            const int32_t take = std::min(c->pending, n);
            if (c->pendingKind == kLiteral) {
                memcpy(o + w, s, size_t(take));
                w += take;
            }
            i += take;
            c->pending -= take;
        }
        if (!c->pending)
            if (int32_t r = lineDone()) return r;
    }
    while (i < n) {
        const int8_t code = int8_t(s[i++]);
        if (code >= 0) {
            const int32_t count = code + 1, take = std::min(count, n - i);
            memcpy(o + w, s + i, size_t(take));
            w += take;
            i += take;
            if (take < count) {
                c->pending = count - take;
                c->pendingKind = kLiteral;
            }
        } else if (code != -128) {
            const int32_t count = 1 - code;
            // The control byte is already consumed, so its count must be kept until the value byte
            // arrives. No line can be due here, because nothing was written since the last check.
            if (i >= n) {
                c->pending = count;
                c->pendingKind = kRunValue;
                break;
            }
            memset(o + w, s[i++], size_t(count));
            w += count;
        }
        if (int32_t r = lineDone()) return r;
    }
    c->writePos = w;
    c->position += n;
    return 0;
}

// --- tiles -------------------------------------------------------------------------------

struct TileRecord {
    Msg* in;
    // The carry word of the buffer decoder: a packet that runs over the end of one tile row is
    // finished at the start of the next.
    int32_t carry;
    int32_t read;
};

struct TileState {
    int32_t rowBytes;
    int32_t tileLength;
    int32_t tileRowBytes;
    int32_t tilesAcross;
    TileRecord* tiles;
};

// Each input list holds one message per tile across, and each yields tileLength output lines. A
// line is made by decoding one row from every tile in turn, left to right, with read and carry
// marking where each tile stopped.
int32_t TileProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TileState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->tiles);
        return Close(p, c);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    for (int32_t t = 0; t < c->tilesAcross; ++t) {
        c->tiles[t].in = ICL_GetNextInMsg(p);
        c->tiles[t].read = 0;
    }
    for (int32_t row = 0; row < c->tileLength; ++row) {
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        int32_t at = 0;
        for (int32_t t = 0; t < c->tilesAcross; ++t) {
            TileRecord& tr = c->tiles[t];
            const int32_t left = int32_t(std::min<int64_t>(int64_t(Length(tr.in)) - tr.read, INT32_MAX));
            const int32_t room = std::min(c->tileRowBytes, out->capacity - at);
            int32_t used = 0, made = 0;
            // A tile with no input left may still owe the rest of a run, which needs no more
            // source bytes.
            if (room > 0 && (left > 0 || tr.carry))
                TRL_PBIT_to_MSB(left > 0 ? tr.in->data + tr.read : nullptr, out->data + at, std::max(left, 0),
                                room, &used, &made, &tr.carry);
            tr.read += used;
            at += made;
        }
        if (at < c->rowBytes) memset(out->data + at, 0, size_t(c->rowBytes - at));
        out->length = uint32_t(c->rowBytes);
        if (int32_t r = Send(p, self)) return r;
    }
    return 0;
}

} // namespace

// Decodes until dst is full or src runs out, and packs what is unfinished into the carry word.
// Bits 8 to 15 give the kind: 0 nothing, 1 a control byte without its data, 2 a literal with its
// remaining count in the low byte, 3 a run with its value in the low byte and its remaining count
// from bit 16. Pass the same word back with the source advanced by consumed; it must start at 0.
int32_t iTRL_PBIT_to_MSB(const uint8_t* src, uint8_t* dst, int32_t srcLength, int32_t dstLength,
                         int32_t* consumed, int32_t* produced, int32_t* carry) {
    int32_t s = 0, d = 0;
    if (!src) srcLength = 0;
    if (!dst) dstLength = 0;
    int32_t cv = carry ? *carry : 0, out = 0;
    // What the carry resumes: a control byte, the rest of a literal, or the rest of a run.
    int32_t kind = (cv >> 8) & 0xFF;
    // A carried code is looked at even when there is no room, as it would otherwise be lost when
    // carry is overwritten at the end.
    while (d < dstLength || kind) {
        int32_t control;
        if (kind == 1) {
            control = cv & 0xFF;
        } else if (kind == 2 || kind == 3) {
            control = -1;
        } else {
            if (s >= srcLength) break;
            control = src[s++];
        }
        int32_t literal = 0, runCount = 0, value = 0;
        if (kind == 2) {
            literal = cv & 0xFF;
        } else if (kind == 3) {
            runCount = (cv >> 16) & 0xFF;
            value = cv & 0xFF;
        } else {
            const int8_t code = int8_t(control);
            if (code == -128) { // a no-op, as TIFF has it
                kind = 0;
                continue;
            }
            // The control byte counts as consumed, so it travels in the carry and is not read
            // again.
            if (s >= srcLength) {
                out = control + 256;
                break;
            }
            if (code >= 0)
                literal = code + 1;
            else {
                runCount = 1 - code;
                value = src[s++];
            }
        }
        kind = 0;
        if (d >= dstLength) { // resumed with no room: keep owing the code
            out = literal ? literal + 512 : runCount ? (runCount << 16 | 3 << 8 | value) : 0;
            break;
        }
        if (literal) {
            // Either side may cut the literal: 5 bytes with room for 3 leave 2 owed, carried as 2
            // + 512 = 514.
            const int32_t take = std::min({literal, srcLength - s, dstLength - d});
            memcpy(dst + d, src + s, size_t(take));
            s += take;
            d += take;
            if (take < literal) {
                out = literal - take + 512;
                break;
            }
        } else {
            const int32_t take = std::min(runCount, dstLength - d);
            memset(dst + d, value, size_t(take));
            d += take;
            if (take < runCount) {
                // A run of 10 bytes 0x55 with room for 4 leaves 6 owed, carried as 0x060355.
                out = (runCount - take) << 16 | 3 << 8 | value;
                break;
            }
        }
        if (d >= dstLength) break;
    }
    if (consumed) *consumed = s;
    if (produced) *produced = d;
    if (carry) *carry = out;
    return 0;
}

int32_t iTRL_OpenPBITtoMSB(PipeLine* p, int32_t pixels, int32_t bits, RSL_Con* store) {
    int32_t form;
    switch (bits) {
    case 1: case 2: case 4: form = TRL_MSB; break;
    case 8: form = TRL_8BIT; break;
    case 24: form = TRL_RGB; break;
    default: return -1;
    }
    if (!p || pixels < 0) return -1;
    const int64_t lineBytes = (7 / bits + int64_t(pixels)) * bits / 8;
    if (lineBytes > 65000 || lineBytes < 1) return -1;
    auto* c = NewContext<DecodeState>(kModule);
    if (!c) return -1;
    c->lineBytes = int32_t(lineBytes);
    // When decoding resumes at a restart point, line numbers and byte offsets must go on from
    // there, as later restart points are counted in the whole stream.
    if (store && RSL_GetUsingSSCon(store, 0)) {
        c->line = RSL_GetSSLineCon(store, 0);
        c->position = RSL_GetSSByteOffset(store, 0);
    }
    c->subStrips = store && (store->flags & RSL_OPEN_WHOLE) ? 1 : 0;
    c->store = store;
    // The last code of a line starts at lineBytes - 1 at the latest and writes at most 128 bytes,
    // so the 256 extra bytes take all it can write past the line.
    return AddNode(p, DecodeProc, c, c->lineBytes + 256, ICL_KIND_FILTER, form);
}

int32_t iTRL_OpenTilePBITtoMSB(PipeLine* p, int32_t width, int32_t tileWidth, int32_t tileLength, int32_t bits) {
    int32_t form;
    switch (bits) {
    case 1: case 2: case 4: form = TRL_MSB; break;
    case 8: form = TRL_8BIT; break;
    case 24: case 32: form = TRL_RGB; break;
    default: return -1;
    }
    if (!p || width < 1 || tileWidth < 1 || tileLength < 1) return -1;
    // Lines cover whole tiles, not just the width: 100 pixels in tiles of 64 make 2 tiles and
    // lines of 128 pixels. The 64-bit products can't overflow before the size check.
    const int64_t across = (int64_t(width) + tileWidth - 1) / tileWidth;
    const int64_t tileRow = (int64_t(tileWidth) * bits + 7) / 8;
    const int64_t row = (across * tileWidth * bits + 7) / 8;
    if (row > 16 * 1024 * 1024 || across * tileRow > 16 * 1024 * 1024) return -1;
    auto* c = NewContext<TileState>(kModule);
    if (!c) return -1;
    c->rowBytes = int32_t(row);
    c->tileLength = tileLength;
    c->tileRowBytes = int32_t(tileRow);
    c->tilesAcross = int32_t(across);
    c->tiles = static_cast<TileRecord*>(RMM_CallocName(size_t(across), sizeof(TileRecord), kModule, 0));
    // The message must hold the tile rows, each rounded up to bytes, as well as the line sent:
    // three 10-pixel tiles of 1 bit take 3 * 2 = 6 bytes, while the line is (30 + 7) / 8 = 4.
    if (!c->tiles || ICL_AddTransToPipe(p, TileProc, c, int32_t(std::max(row, across * tileRow)),
                                        ICL_KIND_FILTER, form) != 0) {
        RMM_Free(c->tiles);
        RMM_Free(c);
        return -1;
    }
    return 0;
}
