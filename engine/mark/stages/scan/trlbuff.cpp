// The look-back queue of a scan: lines are held back so that the scan can reverse over
// them, and let out at a pace. Each incoming set adds 100 to a credit and each set sent costs
// the pace (hundredths). Lines are copied into large blocks; a block goes as soon as none of
// its lines is queued.
#include <algorithm>
#include <deque>
#include <new>

#include "scanstages.h"
#include "stage_util.h"
#include "vx/com.h"

namespace vx::mark {

namespace {

// Delays sets of lines in a queue that sends from its oldest end and can be cut back from its
// newest. On a data message in mode 1, QueueProc first lets sets out through SendSet, then copies
// the incoming lines in with Store; in other modes it ignores the incoming lines and drops the
// newest queued set. The two deques and the live counts of the blocks must change together, so
// each stored line leaves through Release. trlbuff_Modify changes mode, position and pace on the
// same Queue from outside.
constexpr const char* kModule = "trlbuff";
constexpr int32_t kBlockOverhead = 16;
constexpr int64_t kMaxBound = 0x20000000;
constexpr int32_t kMinPace = 10, kMaxPace = 10000;

int64_t g_testMemory = -1;

int64_t MemoryBytes() { return g_testMemory >= 0 ? g_testMemory : int64_t(COM_GetPhysicalMemoryKB()) * 1024; }

struct Block {
    uint8_t* bytes;
    // used is the offset of the next free byte; live counts the stored lines, and the bytes must
    // stay while it is above 0.
    int32_t size, used, live;
};

struct Line {
    Block* block;
    uint8_t* data;
    uint32_t length;
};

struct Queue {
    int32_t sent;
    int32_t mode;
    int32_t setSize;       // the most messages met in one incoming set
    int32_t maximum, minimum;
    int32_t pace;
    int64_t credit;
    int64_t held, bound;
    int32_t pendingDrop;
    Block* current;        // where short lines go
    // Between messages the counts in sets add up to the size of lines, so the last sets.back()
    // lines are the newest set.
    std::deque<Line> lines;
    std::deque<int32_t> sets;  // messages of each queued set, oldest first
};

int32_t QueueProc(PipeLine* p, void* context, int32_t message);

Queue* Context(Trans* node) {
    return node && (node->procedure == QueueProc || node->savedProcedure == QueueProc) ? static_cast<Queue*>(node->context)
                                                                                        : nullptr;
}

Block* NewBlock(Queue* q, int32_t size) {
    auto* b = NewContext<Block>(kModule);
    if (!b) return nullptr;
    b->bytes = static_cast<uint8_t*>(RMM_AllocName(size_t(size), 1, kModule, 0));
    if (!b->bytes) {
        RMM_Free(b);
        return nullptr;
    }
    b->size = size;
    q->held += size - kBlockOverhead;
    // Short of memory the queue lets lines out as fast as they come.
    if (q->held > q->bound || MemoryBytes() < size) q->pace = 100;
    return b;
}

void FreeBlock(Queue* q, Block* b) {
    q->held -= b->size - kBlockOverhead;
    RMM_Free(b->bytes);
    RMM_Free(b);
}

// One stored line leaves: its block goes with its last line, the current block is emptied.
void Release(Queue* q, const Line& l) {
    Block* b = l.block;
    if (--b->live > 0) return;
    if (b == q->current) b->used = 0;
    else FreeBlock(q, b);
}

bool Store(Queue* q, const Msg* m) {
    const uint32_t n = Length(m);
    Block* b;
    if (n > uint32_t(kQueueSharedLine)) {
        if (n > uint32_t(INT32_MAX - 64)) return false;
        // Rounds down to a multiple of 4 yet leaves room past the line: 1001 bytes give 1060. The
        // limit above keeps the sum within int32_t.
        b = NewBlock(q, int32_t((n + 59) & ~3u));
        if (!b) return false;
    } else {
        if (q->current->size - q->current->used < int32_t(n) + 44) {
            if (q->current->live == 0) {
                q->current->used = 0;
            } else {
                Block* fresh = NewBlock(q, kQueueBlock);
                if (!fresh) return false;
                // The old block is still reachable through its lines, and Release frees it with
                // the last of them now that it is no longer current.
                q->current = fresh;
            }
        }
        b = q->current;
    }
    uint8_t* at = b->bytes + b->used;
    if (n) memcpy(at, m->data, n);
    b->used += int32_t((n + 3) & ~3u);
    // An empty line counts too, though it takes no bytes, because Release will subtract it again.
    ++b->live;
    q->lines.push_back(Line{b, at, n});
    return true;
}

// Removes the newest k sets.
void Drop(Queue* q, int64_t k) {
    k = std::min<int64_t>(k, int64_t(q->sets.size()));
    for (int64_t i = 0; i < k; ++i) {
        for (int32_t m = q->sets.back(); m > 0; --m) {
            Release(q, q->lines.back());
            q->lines.pop_back();
        }
        q->sets.pop_back();
        // Takes back the credit the set brought on arrival, so dropped sets do not speed up later
        // sending.
        q->credit -= 100;
    }
}

int32_t SendSet(PipeLine* p, Queue* q, Trans* self) {
    const int32_t count = q->sets.front();
    ICL_StartOutList(p);
    for (int32_t i = 0; i < count; ++i) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        // The message borrows the bytes from the block, so the lines may be released only after
        // Send has returned. The set leaves the queue and counts as sent even when Send reports an
        // error.
        out->owns = 0;
        out->data = q->lines[size_t(i)].data;
        out->length = q->lines[size_t(i)].length;
    }
    const int32_t r = Send(p, self);
    q->credit -= q->pace;
    for (int32_t i = 0; i < count; ++i) {
        Release(q, q->lines.front());
        q->lines.pop_front();
    }
    q->sets.pop_front();
    ++q->sent;
    return r;
}

void FreeAll(Queue* q) {
    while (!q->lines.empty()) {
        Release(q, q->lines.back());
        q->lines.pop_back();
    }
    // Release only rewinds the current block, so it is freed here once; it is null when the first
    // allocation failed in trlbuff_Open.
    if (q->current) FreeBlock(q, q->current);
    q->~Queue();
    RMM_Free(q);
}

int32_t QueueProc(PipeLine* p, void* context, int32_t message) {
    auto* q = static_cast<Queue*>(context);
    if (message == ICL_MSG_CLOSE) {
        FreeAll(q);
        return ICL_SendMsg(p, message);
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        // At the end the pace no longer matters: all that is queued goes out before the message is
        // passed on.
        while (!q->sets.empty())
            if (int32_t r = SendSet(p, q, self)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (q->pendingDrop) {
        // The first data message after a change of mode costs one extra set, on top of the one
        // dropped below when the mode is not 1.
        Drop(q, 1);
        q->pendingDrop = 0;
    }
    if (q->mode != 1) {
        Drop(q, 1);
        return 0;
    }
    for (;;) {
        const int32_t queued = int32_t(q->sets.size());
        const bool full = queued >= q->maximum;
        // With pace 200 and minimum 0, credit reads 100, 200, 300 after three sets; the fourth
        // finds 300 > 200, sends one and leaves 100, then adds its own 100. From there one set
        // leaves for every two that arrive.
        const bool due = queued >= q->minimum && q->credit > q->pace;
        // Beyond the memory bound the oldest lines leave whatever the pace.
        const bool heavy = q->held > q->bound;
        if (!queued || !(full || due || heavy)) break;
        if (int32_t r = SendSet(p, q, self)) return r;
    }
    // Credit does not build up while the queue is below its minimum; otherwise a burst would leave
    // as soon as the minimum was reached.
    if (int32_t(q->sets.size()) < q->minimum) q->credit = 0;
    q->credit += 100;
    ICL_StartInList(p);
    int32_t count = 0;
    while (Msg* m = ICL_GetNextInMsg(p)) {
        if (!Store(q, m)) {
            // The set goes whole or not at all.
            while (count-- > 0) {
                Release(q, q->lines.back());
                q->lines.pop_back();
            }
            return -1;
        }
        ++count;
    }
    q->sets.push_back(count);
    q->setSize = std::max(q->setSize, count);
    return 0;
}

} // namespace

int32_t trlbuff_Open(PipeLine* p, int32_t minimum, int32_t maximum, double pace) {
    // The comparison of pace with itself rejects NaN, which clamp would let through to the integer
    // conversion.
    if (!p || minimum < 0 || maximum < 1 || !(pace == pace)) return -1;
    auto* q = NewContext<Queue>(kModule);
    if (!q) return -1;
    new (q) Queue{};
    q->mode = 1;
    q->setSize = 1;
    q->minimum = minimum;
    q->maximum = maximum;
    q->pace = int32_t(std::clamp(pace * 100.0, double(kMinPace), double(kMaxPace)));
    q->bound = std::min<int64_t>(MemoryBytes(), kMaxBound);
    q->current = NewBlock(q, kQueueBlock);
    if (!q->current || ICL_AddTransToPipe(p, QueueProc, q, 0, ICL_KIND_FILTER, CurrentForm(p)) != 0) {
        FreeAll(q);
        return -1;
    }
    return 0;
}

int32_t trlbuff_Modify(Trans* node, int32_t mode, int32_t position, int32_t paceChange, int32_t* positionOut) {
    Queue* q = Context(node);
    if (!q) return -1;
    if (mode != q->mode) q->pendingDrop = 1;
    q->mode = mode;
    const int64_t queued = int64_t(q->sets.size());
    if (positionOut) *positionOut = int32_t(q->sent + queued);
    int32_t result = 0;
    if (position != 0) {
        // Positions count sets from the start, sent ones included. With 10 sent and 5 queued,
        // position 12 drops the newest 3; 10 empties the queue, and 9 fails because that set has
        // already gone.
        if (position >= q->sent && int64_t(position) <= q->sent + queued)
            Drop(q, q->sent + queued - position);
        else
            result = -1;
    }
    if (paceChange != 0) {
        // A change that crosses normal speed starts from 100: pace 60 with change -1 becomes 120,
        // not 80. Positive changes lower the cost and so speed sending up.
        if ((q->pace < 100 && paceChange < 0) || (q->pace > 100 && paceChange >= 1)) q->pace = 100;
        q->pace = int32_t(std::clamp(int64_t(q->pace) - 20 * int64_t(paceChange), int64_t(kMinPace), int64_t(kMaxPace)));
    }
    return result;
}

void trlbuff_SetMemoryForTest(int64_t bytes) { g_testMemory = bytes; }

} // namespace vx::mark
