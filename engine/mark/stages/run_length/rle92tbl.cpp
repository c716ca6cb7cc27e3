// 16-bit little-endian run lengths, alternately white and black from each line's start,
// into run tables; optionally each line a record behind a header 0x5900, count, two words.
#include <emmintrin.h>

#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Adds up run lengths into 1-based end positions and sends a table each time a line is filled and
// its last run is white. Rle9Proc keeps position, colour, header step and entry count in
// Rle9State, so a line or a header may span messages; the partial table waits in the output
// message. Aligned input goes through local copies of that state, eight runs at a time where
// possible, and keep() writes them back. The loop after it does the same work byte by byte on the
// state itself.
constexpr int32_t kMessage = 256000;
// Leaves room for the four terminators: a message holds 64000 entries, so runs may fill 63996.
constexpr int32_t kMaxEntries = kMessage / 4 - 4;
constexpr uint16_t kHeaderMark = 0x5900;

struct Rle9State {
    int32_t width;
    int32_t linesLeft;
    int32_t headers;
    int32_t position;
    int32_t colour;     // 1 once a white run came: a black one follows
    int32_t step;       // of the line header, -1 outside it
    // Counts the two words that follow the count as well as the runs: a count of 5 leaves three
    // runs.
    int32_t wordsLeft;
    int32_t entries;
    int32_t haveLow;
    uint8_t low;
};

int32_t Rle9Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Rle9State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    auto* t = reinterpret_cast<int32_t*>(out->data);
    const int32_t end = c->width + 1;
    int32_t i = 0;
    // A low byte left over from the message before shifts the word boundaries, so the second loop
    // then handles the whole message.
    if (!c->haveLow) {
        // Whole words with the state in locals: the same steps as below without the
        // byte-pair bookkeeping, and without reloading the state after each table entry.
        const int32_t width = c->width, headers = c->headers;
        int32_t position = c->position, colour = c->colour, entries = c->entries;
        int32_t step = c->step, wordsLeft = c->wordsLeft;
        auto keep = [&]() {
            c->position = position, c->colour = colour, c->entries = entries;
            c->step = step, c->wordsLeft = wordsLeft;
        };
        // Below this width, eight runs of up to 65535 (524280 together) added to position cannot
        // overflow the 32-bit sums, so the test against width holds.
        const bool batches = width < (1 << 30);
        const __m128i zero = _mm_setzero_si128();
        while (i + 1 < n) {
            // Eight runs at once while they stay inside the line (and inside a line record):
            // their ends are the running sums, and nothing else can happen to them.
            while (batches && i + 16 <= n && entries + 8 <= kMaxEntries && (!headers || (step < 0 && wordsLeft >= 8))) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i lo = _mm_unpacklo_epi16(v, zero), hi = _mm_unpackhi_epi16(v, zero);
                // Two shifted additions make the running sums: 1, 2, 3, 4 become 1, 3, 5, 7 and
                // then 1, 3, 6, 10. With position at 1 the entries are 2, 4, 7, 11, and the last
                // of them carries into hi.
                lo = _mm_add_epi32(lo, _mm_slli_si128(lo, 4));
                lo = _mm_add_epi32(lo, _mm_slli_si128(lo, 8));
                hi = _mm_add_epi32(hi, _mm_slli_si128(hi, 4));
                hi = _mm_add_epi32(hi, _mm_slli_si128(hi, 8));
                lo = _mm_add_epi32(lo, _mm_set1_epi32(position));
                hi = _mm_add_epi32(hi, _mm_shuffle_epi32(lo, 0xFF));
                const int32_t last = _mm_cvtsi128_si32(_mm_shuffle_epi32(hi, 0xFF));
                // The line's edge is passed within these eight. Nothing has been stored or
                // consumed yet, so the code below can take them one word at a time.
                if (last > width) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t + entries), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t + entries + 4), hi);
                // An even number of runs leaves colour unchanged.
                entries += 8;
                position = last;
                wordsLeft -= headers ? 8 : 0;
                i += 16;
            }
            if (i + 1 >= n) break;
            const int32_t word = s[i] | s[i + 1] << 8;
            i += 2;
            if (headers) {
                // The mark is recognised only once the record's words are used up, so a run of
                // 22784 pixels (0x5900) inside a record is still a run.
                if (step < 0 && wordsLeft <= 0 && word == kHeaderMark) {
                    step = 0;
                    continue;
                }
                if (step == 0) {
                    wordsLeft = word;
                    step = 1;
                    continue;
                }
                if (step >= 1) {
                    --wordsLeft;
                    step = step == 2 ? -1 : 2;
                    continue;
                }
                --wordsLeft;
            }
            // A black run that reaches the edge leaves colour at 0, so the line waits for one more
            // white word. If that is zero it closes the line without an entry: at width 8 the runs
            // 3, 5, 0 store 4 and 9 before the terminators.
            if (colour == 0 && word == 0 && position > width) {
                colour = 1;
            } else {
                // Zero runs add entries without moving position, so the width alone does not bound
                // the table.
                if (entries >= kMaxEntries) {
                    p->dataError = 1;
                    keep();
                    return ICL_BRANCH_DONE;
                }
                position = std::min(position + word, end);
                t[entries++] = position;
                colour ^= 1;
            }
            if (colour == 1 && position > width) {
                for (int k = 0; k < 4; ++k) t[entries++] = end;
                out->length = uint32_t(entries) * 4;
                position = 1, colour = 0, entries = 0;
                // Written back before Send, since the returns below skip the keep() after the
                // loop.
                keep();
                if (int32_t r = Send(p, self)) return r;
                if (--c->linesLeft <= 0) return ICL_END;
            }
        }
        keep();
    }
    while (i < n) {
        if (!c->haveLow) {
            c->low = s[i++];
            c->haveLow = 1;
            continue;
        }
        c->haveLow = 0;
        const uint16_t word = uint16_t(c->low | s[i++] << 8);
        if (c->headers) {
            if (c->step < 0 && c->wordsLeft <= 0 && word == kHeaderMark) {
                c->step = 0;
                continue;
            }
            if (c->step == 0) {
                c->wordsLeft = word;
                c->step = 1;
                continue;
            }
            if (c->step >= 1) {
                --c->wordsLeft;
                c->step = c->step == 2 ? -1 : 2;
                continue;
            }
            --c->wordsLeft;
        }
        if (c->colour == 0 && word == 0 && c->position > c->width) {
            c->colour = 1;
        } else {
            if (c->entries >= kMaxEntries) {
                p->dataError = 1;
                return ICL_BRANCH_DONE;
            }
            c->position = std::min(c->position + word, end);
            t[c->entries++] = c->position;
            c->colour ^= 1;
        }
        if (c->colour == 1 && c->position > c->width) {
            for (int k = 0; k < 4; ++k) t[c->entries++] = end;
            out->length = uint32_t(c->entries) * 4;
            c->entries = 0;
            c->position = 1;
            c->colour = 0;
            if (int32_t r = Send(p, self)) return r;
            if (--c->linesLeft <= 0) return ICL_END;
        }
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenRLE9toTBL(PipeLine* p, int32_t pixels, int32_t lines, int32_t lineHeaders) {
    // position is at most pixels + 1 and a word adds up to 65535 before the cap is applied, so the
    // sum stays within int32_t.
    if (pixels <= 0 || pixels >= INT32_MAX - 65536) return -1;
    auto* c = NewContext<Rle9State>("rle92tbl");
    if (!c) return -1;
    c->width = pixels;
    c->linesLeft = lines;
    c->headers = lineHeaders != 0;
    c->position = 1;
    // With headers on, 0 would take the first word as a count instead of looking for the mark.
    c->step = -1;
    return AddNode(p, Rle9Proc, c, kMessage, ICL_KIND_FILTER, TRL_TBL);
}
