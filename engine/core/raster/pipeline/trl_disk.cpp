// The file and memory sources and the disk and buffer sinks.
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

#include "trl_internal.h"

namespace {

// Connects a pipeline's ends to files and to the caller's memory. The sources answer a data
// message by filling or pointing an output message and sending it on, and return ICL_END when they
// run out. The sinks take the first input message of a data call and pass nothing further. Each
// open call allocates a zeroed context that its procedure frees on the close message; the file
// handles and buffers remain the caller's and must stay valid until then.
constexpr int32_t kReadSize = 4096;
constexpr int32_t kHugeRead = 65536;
constexpr int32_t kDiskBuffer = 8192;
// Messages longer than this skip the sink's buffer, where copying would gain little.
constexpr uint32_t kDirectWrite = 512;

struct ReadDiskContext {
    OBJ_Object* handle;
    int64_t allowed; // -1: no limit
};

struct ReadBuffContext {
    const uint8_t* data;
    int32_t length;
};

// Collects short messages into larger writes. The bytes up to used are not in the file yet.
struct WriteDiskContext {
    OBJ_Object* handle;
    uint8_t buffer[kDiskBuffer];
    int32_t capacity;
    int32_t used;
};

struct WriteBuffContext {
    uint8_t* buffer;
    int32_t capacity;
    int32_t written;
    Msg* callerMsg;
};

int32_t ReadDiskProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ReadDiskContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    int32_t want = out->capacity;
    // A limit of 10000 with a 4096-byte message gives reads of 4096, 4096 and 1808. Once allowed
    // is 0, want is 0 too, so nothing is read and the source ends without an error mark.
    if (c->allowed >= 0) want = int32_t(std::min<int64_t>(want, c->allowed));
    int32_t got = 0;
    if (want > 0)
        got = want >= kHugeRead ? FLR_HugeRead(c->handle, out->data, want)
                                : FLR_Read(c->handle, out->data, want);
    // A file that ends before the byte count its header promised is a short read.
    if (c->allowed > 0 && got < want) p->dataError = 1;
    if (got <= 0) {
        out->length = 0;
        return ICL_END;
    }
    if (c->allowed >= 0) c->allowed -= got;
    out->length = uint32_t(got);
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    if (r != 0) return r;
    // A partly filled message means the data is used up, so the end is reported at once, without
    // another read.
    return got < out->capacity ? ICL_END : 0;
}

int32_t ReadBuffProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ReadBuffContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    // The message points into the caller's memory without a copy and must not free it. The whole
    // buffer goes out as one message, then the source ends.
    out->owns = 0;
    out->data = const_cast<uint8_t*>(c->data);
    out->capacity = c->length;
    out->length = uint32_t(c->length);
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    return r != 0 ? r : ICL_END;
}

// Writes out the buffered bytes; an empty buffer succeeds without a write.
bool Flush(WriteDiskContext* c) {
    if (c->used == 0) return true;
    int32_t n = c->used;
    // Reset before the write, so a failed flush drops its bytes and the one at the end message
    // does not write them a second time.
    c->used = 0;
    return FLR_Write(c->handle, c->buffer, n) == n;
}

// The length is cast to a signed count, so the caller must have ruled out values above INT32_MAX.
bool WriteDirect(OBJ_Object* h, const uint8_t* data, uint32_t n) {
    if (n >= uint32_t(kHugeRead)) return FLR_HugeWrite(h, data, int32_t(n)) == int32_t(n);
    return FLR_Write(h, data, int32_t(n)) == int32_t(n);
}

int32_t WriteFailed() {
    MSG_LogMsg(0, 34201, 0, 0);
    return ICL_BRANCH_DONE;
}

int32_t WriteDiskProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<WriteDiskContext*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        Msg* in = vx::trl::FirstIn(p);
        if (!in || !in->data || in->length == 0) return 0;
        if (in->length > uint32_t(INT32_MAX)) return WriteFailed();
        if (in->length > kDirectWrite) {
            // The buffered bytes came earlier and must reach the file first, or the output would
            // be out of order.
            if (!Flush(c) || !WriteDirect(c->handle, in->data, in->length)) return WriteFailed();
            return 0;
        }
        // With 8000 bytes held, a 300-byte message would reach 8300 of 8192, so the buffer is
        // emptied first. A message of at most kDirectWrite bytes then fits.
        if (c->used + int32_t(in->length) > c->capacity && !Flush(c)) return WriteFailed();
        memcpy(c->buffer + c->used, in->data, in->length);
        c->used += int32_t(in->length);
        return 0;
    }
    case ICL_MSG_END:
        // The last bytes are written here and not at close, which just frees the context: the end
        // message has to come first.
        return Flush(c) ? 0 : WriteFailed();
    case ICL_MSG_CLOSE:
        RMM_Free(c);
        return 0;
    default:
        return 0;
    }
}

int32_t WriteBuffProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<WriteBuffContext*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        Msg* in = vx::trl::FirstIn(p);
        if (!in || !in->data || in->length == 0) return 0;
        // Copies what still fits. With capacity 100 and 80 written, a 30-byte message stores 20
        // bytes, sets the mark and ends; written never passes capacity.
        int64_t room = int64_t(c->capacity) - c->written;
        int64_t n = std::min<int64_t>(room, in->length);
        if (n > 0) memcpy(c->buffer + c->written, in->data, size_t(n));
        c->written += int32_t(n);
        if (n < int64_t(in->length)) {
            // Lost data: the caller sees the end as usual, the mark tells it what happened.
            p->dataError = 1;
            return ICL_END;
        }
        return 0;
    }
    case ICL_MSG_END:
        // The caller learns the stored length only here, at the end message; callerMsg may be
        // null.
        if (c->callerMsg) c->callerMsg->length = uint32_t(c->written);
        return 0;
    case ICL_MSG_CLOSE:
        RMM_Free(c);
        return 0;
    default:
        return 0;
    }
}

} // namespace

int32_t TRL_OpenReadDisk(PipeLine* p, OBJ_Object* handle, int32_t limit) {
    if (!handle) return -1;
    auto* c = static_cast<ReadDiskContext*>(RMM_CallocName(1, sizeof(ReadDiskContext), VX_HERE));
    if (!c) return -1;
    c->handle = handle;
    // Zero or a negative limit means reading to the end of the file.
    c->allowed = limit > 0 ? limit : -1;
    if (ICL_AddTransToPipe(p, ReadDiskProc, c, kReadSize, ICL_KIND_SOURCE, TRL_MSB) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

// A length of 0 is accepted and sends one empty message.
int32_t TRL_OpenReadBuff(PipeLine* p, int32_t length, const void* data) {
    if (!data || length < 0) return -1;
    auto* c = static_cast<ReadBuffContext*>(RMM_CallocName(1, sizeof(ReadBuffContext), VX_HERE));
    if (!c) return -1;
    c->data = static_cast<const uint8_t*>(data);
    c->length = length;
    if (ICL_AddTransToPipe(p, ReadBuffProc, c, 0, ICL_KIND_SOURCE, TRL_MSB) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

int32_t TRL_OpenWriteDisk(PipeLine* p, OBJ_Object* handle) {
    if (!handle) return -1;
    auto* c = static_cast<WriteDiskContext*>(RMM_CallocName(1, sizeof(WriteDiskContext), VX_HERE));
    if (!c) return -1;
    c->handle = handle;
    c->capacity = kDiskBuffer;
    if (ICL_AddTransToPipe(p, WriteDiskProc, c, 0, ICL_KIND_SINK, TRL_MSB) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

int32_t TRL_OpenWriteBuff(PipeLine* p, int32_t capacity, void* buffer, Msg* callerMsg) {
    if (!buffer || capacity < 0) return -1;
    auto* c = static_cast<WriteBuffContext*>(RMM_CallocName(1, sizeof(WriteBuffContext), VX_HERE));
    if (!c) return -1;
    c->buffer = static_cast<uint8_t*>(buffer);
    c->capacity = capacity;
    c->callerMsg = callerMsg;
    if (ICL_AddTransToPipe(p, WriteBuffProc, c, 0, ICL_KIND_SINK, TRL_MSB) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}
