// The VAD attribute record and its block coding, shared by the header and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::vad {

enum { kInteger = 1, kDouble = 2, kText = 3 };
constexpr size_t kSlots = 23;          // attribute ids 0 to 22
constexpr size_t kDataStartAt = 0;     // format area: the data start the writer recorded (int64)

struct Slot {
    int32_t present = 0;
    int32_t kind = 0;
    uint32_t first = 0, second = 0;
    double value = 0;
    char* text = nullptr;              // owned by the record
};

struct Attributes {
    Slot slots[kSlots];
    void Clear();
};

// Decodes count attributes of a block body; ids the record does not keep are skipped.
// 0, or -2413 when an attribute runs past the block.
int32_t ReadAttributes(const uint8_t* block, size_t size, int32_t count, Attributes* attributes);
// The block: kind, count, big-endian length, then the present attributes in writing order.
std::vector<uint8_t> WriteAttributes(const Attributes& attributes, uint8_t blockKind);

} // namespace vx::vad
