// A call block as the handlers see it: the client's bytes (size from offset 4) in a private
// copy zero-padded beyond them, so fixed offsets past a short block read zeros and results
// past it are dropped; texts count only when they end inside the client's bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "vx/flr.h"

namespace vx::capi {

constexpr uint32_t kHeader = 60;
constexpr uint32_t kMinVersion = 0x05032000u;
constexpr uint32_t kMaxBlock = 16u << 20;
// Every row's layout ends before this offset.
constexpr uint32_t kPadded = 1024;

struct Block {
    uint8_t* p = nullptr;
    uint32_t size = 0;    // the client's bytes
    uint32_t room = 0;    // the copy's bytes, at least kPadded
    uint16_t handleFlag() const { return U16(8); }

    uint16_t U16(uint32_t at) const { return at + 2 <= room ? uint16_t(p[at] | p[at + 1] << 8) : 0; }
    int16_t S16(uint32_t at) const { return int16_t(U16(at)); }
    uint32_t U32(uint32_t at) const {
        return at + 4 <= room ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                                    uint32_t(p[at + 3]) << 24
                              : 0;
    }
    int32_t S32(uint32_t at) const { return int32_t(U32(at)); }
    double F64(uint32_t at) const {
        double v = 0;
        if (at + 8 <= room) FLR_FromIDouble(p + at, &v);
        return v;
    }
    void Put16(uint32_t at, uint32_t v) {
        if (at + 2 <= room) p[at] = uint8_t(v), p[at + 1] = uint8_t(v >> 8);
    }
    void Put32(uint32_t at, uint32_t v) {
        if (at + 4 <= room)
            for (int i = 0; i < 4; ++i) p[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    }
    void PutF64(uint32_t at, double v) {
        if (at + 8 <= room) memcpy(p + at, &v, 8);   // the platform's order is the wire's
    }
    // A text at `at` that ends inside the client's bytes, else NULL.
    const char* Text(uint32_t at) const {
        if (at >= size) return nullptr;
        return memchr(p + at, 0, size - at) ? reinterpret_cast<const char*>(p + at) : nullptr;
    }
    // The text after the one at `at`, else NULL.
    const char* NextText(const char* text) const {
        if (!text) return nullptr;
        return Text(uint32_t(reinterpret_cast<const uint8_t*>(text) - p) + uint32_t(strlen(text)) + 1);
    }
    // Room for an output at `at`: the client's capacity within its bytes.
    int32_t Room(uint32_t at, int32_t asked) const {
        if (at >= size || asked <= 0) return 0;
        return int32_t(asked < int32_t(size - at) ? asked : int32_t(size - at));
    }
    char* Out(uint32_t at) { return reinterpret_cast<char*>(p + at); }
};

using Handler = int32_t (*)(Block& b);

// An id list written from `at`: at most `most` ids and what the client's bytes hold.
inline uint16_t ListRoom(const Block& b, uint32_t at, uint32_t most, uint32_t width = 4) {
    const uint32_t fits = at < b.size ? (b.size - at) / width : 0;
    const uint32_t n = most < fits ? most : fits;
    return uint16_t(n > 0xFFFFu ? 0xFFFFu : n);
}

// A text result made in a working buffer of at least `least` bytes, then cut into the
// client's room at `at` (2 when cut); nothing is written unless it answered 0 or 2.
template <class F> int32_t TextResult(Block& b, uint32_t at, int32_t asked, int32_t least, F make) {
    const int32_t room = b.Room(at, asked);
    if (room <= 0) return -4;
    const size_t work = size_t(room > least ? room : least) + 1;
    char* text = new (std::nothrow) char[work]();
    if (!text) return -2;
    int32_t r = make(int32_t(work - 1), text);
    if (r == 0 || r == 2) {
        text[work - 1] = 0;
        const size_t n = strlen(text);
        if (n >= size_t(room)) {
            memcpy(b.Out(at), text, size_t(room) - 1);
            b.Out(at)[room - 1] = 0;
            r = 2;
        } else {
            memcpy(b.Out(at), text, n + 1);
        }
    }
    delete[] text;
    return r;
}

// The id of the document window that shows a raster operation's new page (the given one when
// the operation made none), written at `at` when the operation answered 0.
int32_t NewWindowResult(Block& b, uint32_t at, uint32_t docwinID, int32_t r, OBJ_Object* newPage);

// Runs the block's command on a prepared copy (the header already checked).
int32_t Run(Block& b);
// The window of the client whose call runs (0 in process or through COM).
uint32_t CurrentClient();

// Two-step transfers: an engine storage or block waiting for GetDocObjectData.
uint32_t IssueTransfer(OBJ_Object* storage, uint32_t size);
// The storage of a live handle issued to the current client, taken out of the table; NULL
// for an unknown, spent or foreign handle, or a size beyond the data.
OBJ_Object* TakeTransfer(uint32_t handle, uint32_t size, uint32_t* dataSize);
void DropTransfers();
// Releases the transfers whose client windows no longer exist.
void DropTransfersOfGoneClients();

#define CAPI_HANDLER(handler) int32_t handler(Block&);
#include "capi/capi_handlers.inc"
#undef CAPI_HANDLER

} // namespace vx::capi
