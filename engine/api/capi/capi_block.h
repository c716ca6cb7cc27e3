// A call block as the handlers see it: the client's bytes (size from offset 4) in a private
// copy zero-padded beyond them, so fixed offsets past a short block read zeros and results
// past it are dropped; texts count only when they end inside the client's bytes.
#pragma once

#include <cstdint>
#include <cstring>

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

} // namespace vx::capi
