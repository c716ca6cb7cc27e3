// The line-difference decoding that CIM and CMP share: each line is given as its exclusive
// or with the line above, in groups of 6 pixels; its transitions are those of the line
// above merged with the difference's.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vx::mark {

constexpr int32_t kDiffMessage = 256000;
constexpr int32_t kDiffEntries = kDiffMessage / 4;
constexpr int32_t kDiffPositionCap = 1 << 30;
constexpr int32_t kDiffEnd = INT32_MAX;  // marks the end of the line above, beyond any position


struct LineDiff {
    int32_t* previous;  // kDiffEntries entries, kDiffEnd after the last
    int32_t previousCount;
    int32_t read;
    int32_t position;   // 1-based
    int32_t colour;     // of the difference
    int32_t limit;      // largest position written (width + 1, or the cap)
    int32_t* out;
    int32_t outCount;
    int32_t outMax;
    int32_t changed;    // the line differs from the one above

    bool Push(int32_t v) {
        if (outCount >= outMax) return false;
        out[outCount++] = v;
        return true;
    }
    // The difference changes colour at p: an equal entry above cancels it.
    [[gnu::always_inline]] bool Transition(int32_t p) {
        p = std::min(p, limit);
        // The entries above that come first go over as they are scanned, the room checked
        // once for all that could.
        int32_t r = read;
        if (previousCount - read <= outMax - outCount) {
            int32_t o = outCount;
            while (previous[r] < p) out[o++] = previous[r++];  // stops at the mark past the end
            outCount = o;
        } else {
            while (r < previousCount && previous[r] < p) ++r;
            if (r - read > outMax - outCount) return false;
            std::copy(previous + read, previous + r, out + outCount);
            outCount += r - read;
        }
        read = r;
        changed = 1;
        if (read < previousCount && previous[read] == p) {
            ++read;
            return true;
        }
        return Push(p);
    }
    [[gnu::always_inline]] bool Groups(int32_t n, int32_t difference) {
        if (colour != difference) {
            if (!Transition(position)) return false;
            colour = difference;
        }
        position = std::min(position + 6 * n, kDiffPositionCap);
        return true;
    }
    // One group, bit 0 the leftmost pixel, 1 = differs.
    [[gnu::always_inline]] bool Literal(int32_t bits) {
        // A transition wherever a pixel differs from the one before it (the colour before
        // the first): only those are visited.
        for (uint32_t t = (uint32_t(bits) ^ (uint32_t(bits) << 1 | uint32_t(colour & 1))) & 63; t; t &= t - 1)
            if (!Transition(position + __builtin_ctz(t))) return false;
        colour = bits >> 5 & 1;
        position = std::min(position + 6, kDiffPositionCap);
        return true;
    }
    // Ends the line: a difference still open closes here, the rest of the line above is
    // copied, and the result becomes the line above. False when a table would overflow.
    bool EndLine() {
        if (colour && !Transition(position)) return false;
        if (previousCount - read > outMax - outCount) return false;
        std::copy(previous + read, previous + previousCount, out + outCount);
        outCount += previousCount - read;
        read = previousCount;
        // A line with no transitions of its own is the line above already.
        if (changed) {
            std::copy(out, out + outCount, previous);
            previous[outCount] = kDiffEnd;
        }
        changed = 0;
        previousCount = outCount;
        read = 0;
        position = 1;
        colour = 0;
        return true;
    }
};

} // namespace vx::mark
