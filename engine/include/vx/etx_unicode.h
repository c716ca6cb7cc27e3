// RTF \uN letters for every producer of RTF tokens: the unit a \uN names, and the fallback
// characters after it that a reader drops, counted by \ucN as groups scope it. An all-zero
// record is the state at the start of a file.
#pragma once

#include <cstdint>

namespace vx::etx {

// The 16-bit unit of \uN (a negative N counts from 65536); false when N names none.
inline bool RtfUnicodeUnit(bool negative, int64_t magnitude, uint16_t* unit) {
    if (magnitude <= 0 || magnitude > (negative ? 32768 : 0xFFFF)) return false;
    *unit = uint16_t(negative ? 65536 - magnitude : magnitude);
    return true;
}

struct RtfFallback {
    static constexpr int32_t kLevels = 64;  // deeper \uc settings overwrite the innermost
    int32_t left;  // fallback characters still to drop
    int32_t depth;
    int32_t levelCount;
    struct Level {
        int32_t depth, count;
    } levels[kLevels];

    // A brace ends a fallback; a group's end, the \uc counts set inside it.
    void GroupStart() {
        left = 0;
        if (depth < INT32_MAX) ++depth;
    }
    void GroupEnd() {
        left = 0;
        while (levelCount > 0 && levels[levelCount - 1].depth >= depth) --levelCount;
        if (depth > 0) --depth;
    }
    void SetCount(int32_t count) {
        if (count < 0) count = 0;  // a count left negative would step a run backwards
        if (levelCount > 0 && levels[levelCount - 1].depth == depth) {
            levels[levelCount - 1].count = count;
            return;
        }
        if (levelCount == kLevels) --levelCount;
        levels[levelCount++] = {depth, count};
    }
    // After a letter: a group without \uc has its parent's count, the outermost 1.
    void Letter() { left = levelCount > 0 ? levels[levelCount - 1].count : 1; }
    // The bytes of an n-byte text run that are fallback characters, now dropped.
    int32_t DropRun(int32_t n) {
        const int32_t dropped = left < n ? left : n;
        left -= dropped;
        return dropped;
    }
    // True when the next character is a fallback, now dropped.
    bool Drop() {
        if (left == 0) return false;
        --left;
        return true;
    }
};

}  // namespace vx::etx
