// Line records: the stage that wraps lines into them and the source that reads them back
// out of a store's blocks.
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/trl.h"

#include <cstring>

#include "trl_internal.h"

namespace {

// Stores a line as a record: a 4-byte length in the machine's byte order, the data, then zero
// padding up to TRL_RECORD_BYTES. LineToDataProc turns input messages into such records.
// DataToLineProc walks the blocks of a memory store with one cursor per strip and sends messages
// that point at the data inside the blocks, so a block must stay in place while its lines are in
// use.
constexpr int32_t kLineToDataSize = 128000;

// Reading position in one strip. A null block means the strip has no more blocks; pos is the
// offset of the next record.
struct Cursor {
    uint8_t* block;
    int32_t length;
    int32_t pos;
};

struct DataToLineContext {
    int32_t sent;
    int32_t wanted;
    RSL_Con* handle;
    int32_t strips;
    bool started;
    Cursor* cursors;
};

void CloseDataToLine(DataToLineContext* c) {
    RSL_CloseRast(c->handle);
    RMM_Free(c->cursors);
    RMM_Free(c);
}

// Sends the wanted lines from within a single data message, looping until the count is reached, a
// strip runs out or a later stage returns nonzero. A line is one record from each strip, in strip
// order.
int32_t DataToLineProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<DataToLineContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        CloseDataToLine(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    if (!c->started) {
        c->started = true;
        for (int32_t s = 0; s < c->strips; ++s) {
            Cursor& k = c->cursors[s];
            k.block = RSL_GetBlock(c->handle, s, &k.length);
            k.pos = 0;
            if (!k.block) return ICL_END;
        }
    }
    for (;;) {
        if (c->sent >= c->wanted) return ICL_END;
        ICL_StartOutList(p);
        for (int32_t s = 0; s < c->strips; ++s) {
            Cursor& k = c->cursors[s];
            // A loop, not a single test, so that blocks of length 0 are passed over.
            while (k.block && k.pos >= k.length) {
                k.block = RSL_GetBlock(c->handle, s, &k.length);
                k.pos = 0;
            }
            Msg* out = ICL_GetNextOutMsg(p);
            if (!out) return -1;
            if (!k.block) return ICL_END;
            // A record must lie whole in its block.
            uint32_t n = 0;
            if (int64_t(k.length) - k.pos >= 4) memcpy(&n, k.block + k.pos, 4);
            // The first test keeps the subtraction from going negative before it is compared as
            // unsigned. With length 20 and pos 8, a record may hold at most 8 data bytes.
            if (int64_t(k.length) - k.pos < 4 || n > uint32_t(k.length - k.pos - 4)) {
                p->dataError = 1;
                return ICL_END;
            }
            out->owns = 0;
            out->data = k.block + k.pos + 4;
            out->capacity = int32_t(n);
            out->length = n;
            int64_t step = TRL_RECORD_BYTES(n);
            // The last record's padding may reach past the block's end; pos then stops at length
            // and the next line fetches a new block.
            k.pos = step > int64_t(k.length) - k.pos ? k.length : k.pos + int32_t(step);
        }
        ++c->sent;
        int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
        // The loop goes on to ask for this stage's output messages, so the current node is put
        // back after the send.
        ICL_SetCurTrans(p, self);
        if (r != 0) return r;
    }
}

int32_t LineToDataProc(PipeLine* p, void*, int32_t message) {
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        uint32_t n = in->data ? in->length : 0;
        // Computed in 64 bits, so a length near the 32-bit limit cannot wrap to a small record;
        // the next test keeps the size within the signed capacity.
        uint64_t record = TRL_RECORD_BYTES(uint64_t(n));
        if (record > uint64_t(INT32_MAX)) return ICL_BRANCH_DONE;
        // A line longer than the buffer gets a buffer of its own rather than overrunning it.
        if (!out->data || record > uint64_t(out->capacity)) {
            auto* d = static_cast<uint8_t*>(RMM_AllocName(size_t(record), 1, VX_HERE));
            if (!d) return ICL_BRANCH_DONE;
            if (out->owns) RMM_Free(out->data);
            out->data = d;
            out->capacity = int32_t(record);
            out->owns = 1;
        }
        memcpy(out->data, &n, 4);
        if (n) memcpy(out->data + 4, in->data, n);
        memset(out->data + 4 + n, 0, size_t(record - 4 - n));
        out->length = uint32_t(record);
    }
    return ICL_SendMsg(p, message);
}

} // namespace

// Accepts only memory stores of line data. The lines, width and handle pointers may be null; a
// returned handle is closed by the stage.
int32_t TRL_OpenDATAtoLINE(PipeLine* p, RSL_Rect* rect, int32_t* lines, int32_t* width,
                           OBJ_Object* store, RSL_Con** handle) {
    Rast* r = nullptr;
    if (!rect || !store || OBJ_GetTypeTrace(store, VX_HERE) != OBJ_TYPE_RASTSTORE) return -1;
    r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    if (!RSL_IsLineDataType(r) || r->kind != RSL_KIND_MEMORY) return -1;
    auto* c = static_cast<DataToLineContext*>(RMM_CallocName(1, sizeof(DataToLineContext), VX_HERE));
    if (!c) return -1;
    c->handle = RSL_OpenRast(store, rect, RSL_OPEN_READ);
    if (c->handle) {
        c->strips = c->handle->entryCount;
        c->cursors = static_cast<Cursor*>(RMM_CallocName(size_t(c->strips), sizeof(Cursor), VX_HERE));
    }
    if (!c->handle || !c->cursors) {
        CloseDataToLine(c);
        return -1;
    }
    // Taken after the raster is opened, as that call receives rect itself and not a copy.
    c->wanted = rect->lastLine - rect->firstLine + 1;
    if (c->wanted < 0) c->wanted = 0;
    if (lines) *lines = c->wanted;
    if (width) *width = rect->lastPixel - rect->firstPixel + 1;
    if (handle) *handle = c->handle;
    if (ICL_AddTransToPipe(p, DataToLineProc, c, 0, ICL_KIND_SOURCE, r->dataType) != 0) {
        // The handle is closed just below, so the caller must not keep it.
        if (handle) *handle = nullptr;
        CloseDataToLine(c);
        return -1;
    }
    return 0;
}

// The data form of the stage before is carried on, or TRL_NONE in an empty pipe. There is no
// context, so close needs no handling of its own.
int32_t TRL_OpenLINEtoDATA(PipeLine* p) {
    Trans* cur = ICL_GetCurTrans(p);
    return ICL_AddTransToPipe(p, LineToDataProc, nullptr, kLineToDataSize, ICL_KIND_FILTER,
                              cur ? cur->outputForm : TRL_NONE);
}
