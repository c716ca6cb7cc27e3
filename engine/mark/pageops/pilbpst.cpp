// Paste builds: the coded raster lines of a vector file become a raster store, one line
// record a line. Every build carries its own buffers, so builds of several readers may be
// open together.
#include <cstring>

#include "pil_cutpaste.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/stubs.h"
#include "vx/trl.h"

namespace {

enum { kRaw = 11, kPackBits = 12, kRuns = 14, kRtl = 71 };

struct PasteBuild {
    RSL_Con* con;
    OBJ_Object* store;
    int32_t type; // the store's form: TBL, 8BIT, PBIT, PBITTILE, PLANES or another
    int32_t width;
    int32_t length;
    uint8_t* line;   // count word and one line's data
    int32_t lineSize;
    uint8_t* decode; // one packed bilevel line
    int32_t decodeSize;
};

// A record from `line` (a count word and the line's data).
int32_t AppendFrom(PasteBuild* b, uint8_t* line, int32_t entry, int32_t bytes) {
    uint32_t n = uint32_t(bytes);
    memcpy(line, &n, 4);
    const int32_t record = int32_t(TRL_RECORD_BYTES(n));
    memset(line + 4 + bytes, 0, size_t(record - 4 - bytes));
    return RSL_AddBlock(b->con, entry, record, line);
}

int32_t Append(PasteBuild* b, int32_t entry, int32_t bytes) { return AppendFrom(b, b->line, entry, bytes); }

// A run table line: the transitions lie behind the count word; closes an open black run at
// width + 1 and ends with the three terminators.
int32_t AppendTable(PasteBuild* b, int32_t transitions, bool close = true) {
    auto* t = reinterpret_cast<int32_t*>(b->line + 4);
    if (close && (transitions & 1)) t[transitions++] = b->width + 1;
    for (int i = 0; i < TRL_TBL_TERMINATORS; ++i) t[transitions + i] = b->width + 1;
    return Append(b, 0, TRL_TBL_BYTES(transitions));
}

int32_t AppendPacked(PasteBuild* b, const uint8_t* bits) {
    int32_t n = TRL_MSB_to_TBL(bits, reinterpret_cast<int32_t*>(b->line + 4), b->width);
    return AppendTable(b, n);
}

// Runs alternate white and black from white; positions beyond the count or the width end
// the line, and a zero run merges its neighbours.
int32_t AppendRuns(PasteBuild* b, int32_t count, const uint8_t* data) {
    auto* t = reinterpret_cast<int32_t*>(b->line + 4);
    const int64_t limit = count < b->width ? count : b->width;
    int64_t pos = 1;
    int32_t n = 0;
    // Each run but zero ones moves on; zero runs are bounded by the table's room.
    for (int32_t i = 0; pos <= limit && n < b->width + 1 && i < 2 * (b->width + 2); ++i) {
        uint16_t run;
        memcpy(&run, data + 2 * size_t(i), 2);
        pos += run;
        const int32_t at = int32_t(pos > b->width + 1 ? b->width + 1 : pos);
        if (n > 0 && t[n - 1] == at)
            --n;
        else
            t[n++] = at;
    }
    // The position that passed the end stays as the line's last transition (width + 1 at most).
    return AppendTable(b, n, false);
}

// The three planes of a colour line, split in one pass into the three lines of the buffer.
int32_t AddPlanes(PasteBuild* b, int32_t pixels, const uint8_t* data) {
    uint8_t* line[3] = {b->line, b->line + b->lineSize, b->line + 2 * size_t(b->lineSize)};
    uint8_t *r = line[0] + 4, *g = line[1] + 4, *bl = line[2] + 4;
    for (int32_t x = 0; x < pixels; ++x, data += 3) r[x] = data[0], g[x] = data[1], bl[x] = data[2];
    for (int32_t plane = 0; plane < 3; ++plane)
        if (const int32_t e = AppendFrom(b, line[plane], plane, pixels)) return e;
    return 0;
}

void FreeBuffers(PasteBuild* b) {
    RMM_Free(b->line);
    RMM_Free(b->decode);
    b->line = b->decode = nullptr;
}

} // namespace

void* iPIL_BuildPaste_Open(int32_t width, int32_t length, int32_t type) {
    if (width <= 0 || length <= 0 || width > (INT32_MAX - 64) / 12) return nullptr;
    const bool colour = type == TRL_RGB;
    const int32_t form = colour ? TRL_PLANES : type;
    auto* b = static_cast<PasteBuild*>(RMM_CallocName(1, sizeof(PasteBuild), VX_HERE));
    if (!b) return nullptr;
    b->type = form;
    b->width = width;
    b->length = length;
    b->store = RSL_AllocRast(width, length, width, colour ? 3 : 1);
    if (!b->store) {
        RMM_Free(b);
        return nullptr;
    }
    // Sized by the width: a record of width + 1 transitions and the terminators, or of a
    // line of bytes.
    const bool bytes = form == TRL_8BIT || form == TRL_PLANES;
    b->lineSize = bytes ? width + 100 : 4 * (width + 8);
    // Colour lines take one line of the buffer for each plane.
    b->line = static_cast<uint8_t*>(RMM_CallocName(size_t(b->lineSize), form == TRL_PLANES ? 3 : 1, VX_HERE));
    if (!bytes) {
        b->decodeSize = (width + 7) / 8;
        b->decode = static_cast<uint8_t*>(RMM_CallocName(size_t(b->decodeSize), 1, VX_HERE));
    }
    RSL_Rect whole{0, width - 1, 0, length - 1};
    if (b->line && (bytes || b->decode)) b->con = RSL_OpenRast(b->store, &whole, RSL_OPEN_WRITE);
    if (!b->con) {
        FreeBuffers(b);
        OBJ_DestroyObjectTrace(b->store, VX_HERE);
        RMM_Free(b);
        return nullptr;
    }
    RSL_SetDataTypeCon(b->con, form);
    return b;
}

int32_t iPIL_BuildPaste_AddDGN88Line(void* handle, int32_t code, int32_t count, const void* data) {
    auto* b = static_cast<PasteBuild*>(handle);
    if (!b || !b->line) return -1;
    const auto* in = static_cast<const uint8_t*>(data);
    const int32_t w = b->width;
    // Every code but raw bilevel lines reads count bytes or pixels of the data.
    if (!in && !(code == kRaw && b->type == TRL_TBL) && count > 0) return -1;
    if (count < 0) return -1;
    switch (b->type) {
    case TRL_TBL:
        if (code == kRaw) return in ? AppendPacked(b, in) : -1;
        if (code == kPackBits || code == kRtl) {
            memset(b->decode, 0, size_t(b->decodeSize));
            int32_t used = 0, made = 0, carry = 0;
            if (code == kPackBits)
                TRL_PBIT_to_MSB(in, b->decode, count, b->decodeSize, &used, &made, &carry);
            else
                TRL_RTL_RLE_to_MSB(in, b->decode, count, b->decodeSize, &used, &made, &carry);
            return AppendPacked(b, b->decode);
        }
        if (code == kRuns) return in ? AppendRuns(b, count, in) : -1;
        return -1;
    case TRL_8BIT:
        if (code == kRaw) {
            const int32_t n = count < w ? count : w;
            if (n > 0) memcpy(b->line + 4, in, size_t(n));
            return Append(b, 0, n);
        }
        if (code == kPackBits) {
            memset(b->line + 4, 0, size_t(w));
            int32_t used = 0, made = 0, carry = 0;
            TRL_PBIT_to_MSB(in, b->line + 4, count, w, &used, &made, &carry);
            return Append(b, 0, w);
        }
        return -1;
    case TRL_PLANES:
        if (code == kRaw) return AddPlanes(b, count < w ? count : w, in);
        return -1;
    case TRL_PBIT:
    case TRL_PBITTILE:
        // The store keeps the coded bytes as its stream.
        if (code == kPackBits) return count > 0 ? RSL_AddBlock(b->con, 0, count, in) : 0;
        return -1;
    default:
        return -1;
    }
}

OBJ_Object* iPIL_BuildPaste_Close(void* handle) {
    auto* b = static_cast<PasteBuild*>(handle);
    if (!b) return nullptr;
    if (Rast* r = RSL_GetRSLCon(b->con)) {
        RSL_SetImageLength(r, r->length);
        RSL_SetImageWidth(r, r->width);
    }
    RSL_CloseRast(b->con);
    OBJ_Object* store = b->store;
    FreeBuffers(b);
    RMM_Free(b);
    return store;
}
