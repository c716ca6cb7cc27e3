// The line-difference decoding that CIM and CMP share: each line is given as its exclusive
// or with the line above, in groups of 6 pixels; its transitions are those of the line
// above merged with the difference's.
#pragma once

#include <emmintrin.h>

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
    // The entries above before p go over, four at a time, stored before they are tested:
    // the caller has made sure of room for all that remain, both tables keep four spare
    // entries beyond the largest count, and the mark past the end stops the scan.
    [[gnu::always_inline]] void CopyBelow(int32_t p) {
        int32_t r = read, o = outCount;
        const __m128i limitAt = _mm_set1_epi32(p);
        for (;;) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
            const uint32_t below = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, limitAt))));
            if (below != 15) {
                const int32_t k = __builtin_ctz(~below);
                r += k, o += k;
                break;
            }
            r += 4, o += 4;
        }
        read = r, outCount = o;
    }
    // The difference changes colour at p: an equal entry above cancels it.
    [[gnu::always_inline]] bool Transition(int32_t p) {
        p = std::min(p, limit);
        // The entries above that come first go over as they are scanned, the room checked
        // once for all that could.
        if (previousCount - read < outMax - outCount && outMax <= kDiffEntries - 4) {
            // Room for all above and p: no test that depends on the data is left to branch on
            // (the mark past the end never equals p).
            CopyBelow(p);
            const int32_t same = previous[read] == p;
            read += same;
            out[outCount] = p;
            outCount += 1 - same;
            changed = 1;
            return true;
        } else {
            int32_t r = read;
            while (r < previousCount && previous[r] < p) ++r;
            if (r - read > outMax - outCount) return false;
            std::copy(previous + read, previous + r, out + outCount);
            outCount += r - read;
            read = r;
        }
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
    // Up to ten groups at once, group j in bits 6j to 6j + 5 of bits. The transitions of
    // the line are those above and those of the difference, less the ones both have, so
    // within the groups' span they are the exclusive or of two masks: no test per
    // transition. The span must end before the width, with room left for all the line
    // above and every bit; otherwise the groups go one by one.
    bool Literals(uint64_t bits, int32_t groups) {
        const int32_t span = 6 * groups;
        if (position + span > limit || previousCount - read + span > outMax - outCount ||
            outMax > kDiffEntries - 4) {
            for (int32_t j = 0; j < groups; ++j)
                if (!Literal(int32_t(bits >> (6 * j) & 63))) return false;
            return true;
        }
        const uint64_t all = ~0ull >> (64 - span);
        const uint64_t own = (bits ^ (bits << 1 | uint64_t(colour & 1))) & all;
        colour = int32_t(bits >> (span - 1) & 1);
        if (own) {
            CopyBelow(position);
            uint64_t above = 0;
            int32_t r = read;
            const int32_t end = position + span;
            while (previous[r] < end) above |= 1ull << (previous[r++] - position);  // the mark stops it
            read = r;
            int32_t o = outCount;
            for (uint64_t t = above ^ own; t; t &= t - 1) out[o++] = position + __builtin_ctzll(t);
            outCount = o;
            changed = 1;
        }
        position += span;
        return true;
    }
    // Ends the line: a difference still open closes here, the rest of the line above is
    // copied, and the result becomes the line above. False when a table would overflow.
    // Without `keep` the result is not copied: the caller hands its table over with Adopt
    // once it has sent it.
    bool EndLine(bool keep = true) {
        if (colour && !Transition(position)) return false;
        if (previousCount - read > outMax - outCount) return false;
        std::copy(previous + read, previous + previousCount, out + outCount);
        outCount += previousCount - read;
        read = previousCount;
        // A line with no transitions of its own is the line above already.
        if (changed && keep) {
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
    // The table just sent (in the message's block `data`, of the same size as the line
    // above's) becomes the line above, and the line above's block the next table: the two
    // blocks change places instead of the line being copied.
    void Adopt(uint8_t*& data) {
        int32_t* sent = reinterpret_cast<int32_t*>(data);
        data = reinterpret_cast<uint8_t*>(previous);
        previous = sent;
        previous[previousCount] = kDiffEnd;
        out = reinterpret_cast<int32_t*>(data);
    }
};

} // namespace vx::mark
