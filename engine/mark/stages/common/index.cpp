// Notes the offset and size of every record (strip or tile) on its way to the file.
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Passes messages on uncopied while adding up their lengths, and writes an offset and a byte count
// into the caller's arrays whenever perRecord messages have gone by. The node keeps only the array
// pointers, so the arrays must stay valid until the end message has passed. That message first
// closes a record still in progress.
struct IndexState {
    int32_t* offsets;
    int32_t* byteCounts;
    int32_t written, room;   // entries written, entries the caller's arrays hold
    int64_t total, current;
    int32_t perRecord;
    int64_t max, passed;
};

void Note(IndexState* c) {
    if (c->written < c->room) {
        // The total already includes the record being closed, so its start is total - current.
        // With two messages per record and lengths 10, 20 and 5, the first entry is offset 0,
        // count 30; the end message adds offset 30, count 5.
        c->offsets[c->written] = int32_t(c->total - c->current);
        c->byteCounts[c->written] = int32_t(c->current);
        ++c->written;
    }
    c->current = 0;
}

int32_t IndexProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<IndexState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message == ICL_MSG_END) {
        if (c->current > 0) {
            Note(c);
            ++c->passed;
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* ins[64];
    const int32_t n = Inputs(p, ins, 64);
    for (int32_t i = 0; i < n; ++i) {
        // Tested before the lengths are added, so a message past the limit leaves the index
        // unchanged.
        if (++c->passed > c->max) return ICL_END;
        c->total += Length(ins[i]);
        c->current += Length(ins[i]);
        if (c->passed % c->perRecord == 0) Note(c);
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return ICL_BRANCH_DONE;
        out->owns = 0;
        out->data = ins[i]->data;
        out->length = Length(ins[i]);
        if (Send(p, self) != 0) return ICL_BRANCH_DONE;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenRecordIndex(PipeLine* p, int32_t records, int32_t* offsets, int32_t* byteCounts,
                             int32_t messagesPerRecord) {
    if (!p || records < 0 || !offsets || !byteCounts || messagesPerRecord < 1) return -1;
    auto* c = NewContext<IndexState>("index");
    if (!c) return -1;
    c->offsets = offsets;
    c->byteCounts = byteCounts;
    c->room = records + 1;
    c->perRecord = messagesPerRecord;
    c->max = int64_t(records) * messagesPerRecord;
    return AddNode(p, IndexProc, c, 0, ICL_KIND_FILTER, TRL_MSB);
}
