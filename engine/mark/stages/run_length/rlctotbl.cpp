// RLC records into run tables: big-endian 16-bit words, a count n and 2n 0-based positions
// where the colour changes, the first one where black starts.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Turns the word stream into one table of 1-based change positions per line and sends each table
// on as soon as its record is complete. The opener registers RlcProc with an RlcState that lives
// across messages. A record may span several data messages: the words still due and the entry
// count stay in the state, while the unfinished table stays in the output message. One loop takes
// whole words; the other handles byte pairs split between messages.
constexpr int32_t kMessage = 256000;
// The countdown decides what is kept, so the leading words are the ones passed over: a count of
// 32000 gives 64000 words, of which the first 51 are dropped and the last 63949 stored.
constexpr int32_t kKeepWords = 63949;  // words of a record beyond this are skipped

struct RlcState {
    int32_t width;
    int32_t lines;
    int32_t sent;
    int32_t wordsLeft;  // -1: a count is expected
    int32_t entries;
    int32_t haveHigh;
    uint8_t high;
};

int32_t RlcProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RlcState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->sent >= c->lines) return ICL_END;
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    auto* t = reinterpret_cast<int32_t*>(out->data);
    // One past the last pixel in 1-based positions; it caps the entries and is the terminator
    // value.
    const int32_t end = c->width + 1;
    int32_t i = 0;
    if (!c->haveHigh) {
        // Whole words in locals, the same steps as below without the byte-pair bookkeeping.
        int32_t wordsLeft = c->wordsLeft, entries = c->entries;
        while (i + 1 < n) {
            const int32_t word = s[i] << 8 | s[i + 1];
            i += 2;
            if (wordsLeft < 0) {
                wordsLeft = word * 2;
                entries = 0;
            } else if (wordsLeft-- <= kKeepWords) {
                const int32_t at = std::min(word + 1, end);
                const int32_t last = entries > 0 ? t[entries - 1] : 0;
                // Cancelling steps the entry count back, so the next word is compared with the
                // entry before the pair: words 4, 9, 9 give 5, then 5 and 10, then 5 alone. A
                // first entry cannot cancel, since at is at least 1 and last is 0.
                const int32_t cancel = at == last;
                t[entries] = std::max(at, last);
                entries += 1 - 2 * cancel;
            }
            // Tested after a count word too, so a count of 0 sends a table of terminators alone.
            if (wordsLeft == 0) {
                for (int k = 0; k < TRL_TBL_TERMINATORS; ++k) t[entries++] = end;
                out->length = uint32_t(entries) * 4;
                // The fields are reset before Send because the returns below skip the write-back
                // after the loop.
                c->entries = 0;
                c->wordsLeft = -1;
                if (int32_t r = Send(p, self)) return r;
                if (++c->sent >= c->lines) return ICL_END;
                wordsLeft = -1, entries = 0;
            }
        }
        c->wordsLeft = wordsLeft, c->entries = entries;
    }
    while (i < n) {
        if (!c->haveHigh) {
            c->high = s[i++];
            c->haveHigh = 1;
            continue;
        }
        c->haveHigh = 0;
        const int32_t word = c->high << 8 | s[i++];
        if (c->wordsLeft < 0) {
            c->wordsLeft = word * 2;
            c->entries = 0;
        } else {
            if (c->wordsLeft-- <= kKeepWords) {
                const int32_t at = std::min(word + 1, end);
                // A position equal to the one before cancels both; none goes backwards.
                const int32_t last = c->entries > 0 ? t[c->entries - 1] : 0;
                if (at == last) {
                    --c->entries;
                } else {
                    t[c->entries] = std::max(at, last);
                    ++c->entries;
                }
            }
        }
        if (c->wordsLeft == 0) {
            for (int k = 0; k < TRL_TBL_TERMINATORS; ++k) t[c->entries++] = end;
            out->length = uint32_t(c->entries) * 4;
            c->entries = 0;
            c->wordsLeft = -1;
            if (int32_t r = Send(p, self)) return r;
            if (++c->sent >= c->lines) return ICL_END;
        }
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenRLCtoTBL(PipeLine* p, int32_t pixels, int32_t lines) {
    // Keeps width + 1 within int32_t.
    if (pixels <= 0 || pixels > INT32_MAX - 1) return -1;
    auto* c = NewContext<RlcState>("rlctotbl");
    if (!c) return -1;
    c->width = pixels;
    c->lines = lines;
    c->wordsLeft = -1;
    return AddNode(p, RlcProc, c, kMessage, ICL_KIND_FILTER, TRL_TBL);
}
