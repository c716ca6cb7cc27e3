// The banded file's source and sink, and the conversion of any band type to Group 4 that
// the FileNet reader shares. Band records in the file: type (8 bits), lines (8 bits), byte
// count (16 bits, big-endian); the bands follow the table, each padded to 4 bytes.
#include "fnband.h"

#include <algorithm>
#include <cstring>

#include "bandstages.h"
#include "stage_util.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/trl.h"
#include "g4_headers.h"

using namespace vx::mark;

namespace {

// Turns stored bands of several codings into Group 4 while reading, and writes finished Group 4
// bands behind a table while saving. On reading, each data call takes one record from the header's
// list, reads its bytes in sequence and passes them through BandToG4, which may run a short
// pipeline of its own. On writing, the table goes out at the start to hold its place, each band
// fills in its count, and the end message writes the table again. Both stages keep the caller's
// header or its list by pointer, so it must outlive the pipeline.
constexpr int32_t kMsgRefusedType = 1521;
constexpr int32_t kMsgBandFile = 2462;
constexpr int32_t kMsgNotGroup4 = 34198;
constexpr int32_t kRecord = 4;

using vx::mark::Tell;

using vx::mark::SeekTo;

bool WriteAll(OBJ_Object* f, const void* data, uint32_t n) {
    // Counts above INT32_MAX are refused because the cast to the signed length would turn them
    // negative.
    return n == 0 || (n <= uint32_t(INT32_MAX) && FLR_HugeWrite(f, data, int32_t(n)) == int32_t(n));
}

// Runs a band pipeline that the caller has begun with its source and conversions, ending
// in a collector into out.
int32_t RunInto(PipeLine* q, int32_t r, uint8_t* out, int32_t* length) {
    int32_t collected = 0;
    // Open results are or-ed together, so one failure anywhere keeps the copy from running, while
    // the pipeline is still closed on every path.
    r |= gr4tobnd_OpenSink(q, out, &collected);
    if (r == 0) r = ICL_PoolCopy(q);
    ICL_ClosePipeLine(q);
    if (r != 0 && r != ICL_END) return r < 0 ? r : -1;
    *length = collected;
    // An empty result counts as a failure, since even a white band must yield some code.
    return collected > 0 ? 0 : -1;
}

} // namespace

namespace vx::mark {

int32_t BandToG4(int32_t type, int32_t lines, int32_t width, const uint8_t* data, int32_t count, uint8_t* out,
                 int32_t capacity, int32_t* length, int32_t g3Margin, bool split) {
    *length = 0;
    if (lines < 1 || width < 1 || count < 0) return -1;
    switch (type) {
    case kBandWhite:
    case kBandRaw: {
        // Lines of whole bytes, which must lie in the band buffer and the band.
        const int64_t need = int64_t(lines) * ((width + 7) / 8);
        // For width 1000 and 64 lines, need is 125 x 64 = 8000 bytes. A white band skips the test
        // because its source gets a null pointer and reads no data.
        if (type == kBandRaw && (need > kBandBlock || count < need)) return -6;
        PipeLine* q = ICL_OpenPipeLine();
        if (!q) return -1;
        int32_t r = bndtomsb_OpenSource(q, type == kBandRaw ? data : nullptr, lines, width);
        r |= TRL_OpenMSBtoTBL(q, width);
        r |= TRL_OpenTBLtoGR4(q, lines, width, lines, width, 16);
        return RunInto(q, r, out, length);
    }
    case kBandHalf: {
        // The band is stored at half size both ways and doubled before coding: width 1000 with 64
        // lines is read as 32 rows of 500 pixels, 63 bytes each, 2016 bytes in all.
        const int32_t half = width / 2, rows = lines / 2;
        if (half < 1 || rows < 1) return -6;
        const int64_t need = int64_t(rows) * ((half + 7) / 8);
        if (need > kBandBlock || count < need) return -6;
        PipeLine* q = ICL_OpenPipeLine();
        if (!q) return -1;
        int32_t r = bndtomsb_OpenSource(q, data, rows, half);
        r |= TRL_OpenMSBtoTBL(q, half);
        r |= tblx2_OpenDouble(q, half);
        r |= TRL_OpenTBLtoGR4(q, lines, width, lines, width, 16);
        return RunInto(q, r, out, length);
    }
    case kBandG3:
    case kBandG3Plain: {
        if (capacity <= g3Margin) return -6;
        FNG3toG4Rec rec{};
        rec.inputLength = count;
        rec.width = width;
        rec.lines = lines;
        rec.outputBytes = capacity - g3Margin;
        rec.input = data;
        rec.output = out;
        rec.endCodes = 1;
        rec.split = split ? 1 : 0;
        const int32_t r = FNG3toG4(&rec);
        // The reported size is checked before the flip, which would otherwise run outside the
        // space given to the transcoder.
        if (rec.outputBytes < 0 || rec.outputBytes > capacity - g3Margin) return -1;
        icl_FlipBits(out, rec.outputBytes);
        *length = rec.outputBytes;
        return r;
    }
    case kBandG4:
        if (count > capacity) return -6;
        std::memcpy(out, data, size_t(count));
        icl_FlipBits(out, count);
        *length = count;
        return 0;
    default:
        // Shown once: the display stays off for the rest of the run.
        MSG_DispError(0, -1, kMsgRefusedType, 0, 0);
        // Cleared after the error is displayed, or that message would be hidden as well.
        // BandedReadProc restores the saved mode when it closes.
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return -7;
    }
}

} // namespace vx::mark

namespace {

// The buffer belongs to this context and is freed at the close; band is a cursor into the header's
// list, which is never freed here.
struct BandedRead {
    OBJ_Object* file;
    const hdr::BandRecord* band;
    uint8_t* buffer;  // kBandBlock bytes
    int32_t count, done;
    int64_t dataAt;
    int32_t width, length;
    int32_t shortRead;
    int32_t mode;     // the message mode at the open, put back at the close
};

int32_t BandedReadProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<BandedRead*>(context);
    if (message == ICL_MSG_CLOSE) {
        MSG_ChangeMode(c->mode);
        RMM_Free(c->buffer);
        return Close(p, c);
    }
    if (message == ICL_MSG_START || message == ICL_MSG_END) {
        // The records are already in memory, so reading starts directly at the band data. After
        // this one seek the bands are read in file order without further seeks.
        if (message == ICL_MSG_START && !SeekTo(c->file, c->dataAt)) {
            MSG_LogMsg(0, kMsgNotGroup4, 0, 0);
            return ICL_BRANCH_DONE;
        }
        // The notice can only appear at the end message, because shortRead is set while bands are
        // being read.
        if (c->shortRead) MSG_DispInfo(kMsgBandFile, 0, 0, 0);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->done >= c->count || !c->band) return ICL_END;
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -3;
    const hdr::BandRecord& b = *c->band;
    // A 16-bit count may exceed the band buffer: such a band is refused, never read past it.
    if (b.byteCount > kBandBlock) {
        MSG_LogMsg(0, kMsgBandFile, -6, 0);
        return ICL_BRANCH_DONE;
    }
    int32_t type = b.type;
    const int32_t got = b.byteCount ? FLR_Read(c->file, c->buffer, b.byteCount) : 0;
    if (got != b.byteCount) {
        c->shortRead = 1;
        p->dataError = 1;
        // A band cut short is replaced by white of the same line count, so the bands after it keep
        // their place on the page. The error flag tells the pipeline that the data is incomplete.
        type = kBandWhite;
    }
    const int32_t lines = b.lines;
    int32_t length = 0;
    // A failed read may return a negative count, which is raised to 0 here because BandToG4
    // rejects negative counts, even for white.
    const int32_t r = BandToG4(type, lines, c->width, c->buffer, std::max(got, 0), out->data, out->capacity,
                               &length, 300, type == kBandG3);
    if (r != 0) {
        if (r == -7) MSG_LogMsg(0, kMsgNotGroup4, 0, 0);
        else MSG_LogMsg(0, kMsgBandFile, r, 0);
        return ICL_BRANCH_DONE;
    }
    out->length = uint32_t(length);
    // The cursor moves on only after a successful conversion.
    ++c->done;
    c->band = c->band->next;
    return Send(p, self);
}

// The table and buffer are owned here and freed at the close. The buffer starts out null with size
// 0, grows to the largest padded band and is reused.
struct BandWrite {
    OBJ_Object* file;
    Header* header;
    uint8_t* table;   // count x 4 bytes
    uint8_t* buffer;  // the band being written, flipped and padded
    int32_t bufferSize;
    int32_t count, next;
    int64_t tableAt;
};

// Returns the value that ends the branch, so callers can log and leave in one statement.
int32_t WriteFailed(int32_t code) {
    MSG_LogMsg(0, kMsgBandFile, code, 0);
    return ICL_BRANCH_DONE;
}

int32_t BandWriteProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<BandWrite*>(context);
    switch (message) {
    case ICL_MSG_CLOSE:
        RMM_Free(c->table);
        RMM_Free(c->buffer);
        RMM_Free(c);
        return 0;
    case ICL_MSG_START:
        // The header goes first because its length decides where the table lies; tableAt is then
        // taken from the file position. The counts in this first table are still zero.
        if (HEL_WriteHeader(c->header, c->file) != 0) return WriteFailed(2);
        c->tableAt = Tell(c->file);
        if (c->tableAt < 0 || !WriteAll(c->file, c->table, uint32_t(c->count) * kRecord)) return WriteFailed(3);
        return 0;
    case ICL_MSG_END: {
        // The table is written again with the counts; a failure fails the save.
        const int64_t end = Tell(c->file);
        // The position is put back behind the last band, so whatever writes to the file next does
        // not overwrite bands.
        if (end < 0 || !SeekTo(c->file, c->tableAt) || !WriteAll(c->file, c->table, uint32_t(c->count) * kRecord) ||
            !SeekTo(c->file, end))
            return WriteFailed(3);
        return 0;
    }
    case ICL_MSG_DATA:
        break;
    default:
        return 0;
    }
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        const uint32_t n = Length(in);
        const uint32_t padded = (n + 3) & ~3u;
        // More bands than the table holds, or a band its 16-bit count cannot give.
        if (c->next >= c->count || padded > 0xFFFF) return WriteFailed(1);
        if (int32_t(padded) > c->bufferSize) {
            // The new buffer is obtained before the old one is freed, so on failure the context
            // still holds a valid pointer for the close. Nothing is copied over, as each band
            // overwrites the buffer from its start.
            auto* grown = static_cast<uint8_t*>(RMM_AllocName(padded, 1, "bndwrite", 0));
            if (!grown) return WriteFailed(1);
            RMM_Free(c->buffer);
            c->buffer = grown;
            c->bufferSize = int32_t(padded);
        }
        if (n) std::memcpy(c->buffer, in->data, n);
        std::memset(c->buffer + n, 0, padded - n);
        // Only the n code bytes need reversing, since the zero padding reads the same either way.
        icl_FlipBits(c->buffer, int32_t(n));
        uint8_t* e = c->table + kRecord * c->next;
        // A band of 257 bytes pads to 260, or 0x0104, stored as 1 and 4. Type and line count were
        // set when the sink was opened.
        e[2] = uint8_t(padded >> 8);
        e[3] = uint8_t(padded);
        if (!WriteAll(c->file, c->buffer, padded)) return WriteFailed(1);
        ++c->next;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenBandedRead(PipeLine* p, OBJ_Object* file, Header* header) {
    if (!p || !file || !header || header->width < 1 || header->length < 1) return -1;
    const auto* list = static_cast<const hdr::BandRecord*>(header->extraData);
    int32_t count = 0;
    // The cap of 65535 also ends the walk should the list loop back on itself.
    for (const hdr::BandRecord* b = list; b && count < 0xFFFF; b = b->next) ++count;
    if (!list || count == 0) return -1;
    auto* c = NewContext<BandedRead>("fnbandrd");
    if (!c) return -1;
    c->buffer = static_cast<uint8_t*>(RMM_CallocName(1, kBandBlock, "fnbandrd", 0));
    if (!c->buffer) {
        RMM_Free(c);
        return -1;
    }
    c->file = file;
    c->band = list;
    c->count = count;
    // Ten bands put the data at offset 48.
    c->dataAt = int64_t(count) * kRecord + 8;
    c->width = header->width;
    c->length = header->length;
    c->mode = MSG_GetCurMode();
    // The pointer is copied out first because the context is not touched again once AddNode has
    // failed.
    uint8_t* buffer = c->buffer;
    if (AddNode(p, BandedReadProc, c, kBandBlock, ICL_KIND_SOURCE, TRL_MSB) != 0) {
        RMM_Free(buffer);
        return -1;
    }
    return 0;
}

int32_t iTRL_OpenFNTBandWrite(PipeLine* p, OBJ_Object* file, Header* header, int32_t bandLines) {
    // The line count of a band has one byte in its record, hence the limit of 255.
    if (!p || !file || !header || bandLines < 1 || bandLines > 255 || header->length < 1) return -1;
    // Rounds up: 1000 lines in bands of 64 give 16 bands, the last holding 1000 % 64 = 40 lines.
    // When the division is exact, the last band is a full one.
    const int64_t count = (int64_t(header->length) + bandLines - 1) / bandLines;
    if (count > 0xFFFF) return -1;
    auto* c = NewContext<BandWrite>("bndwrite");
    if (!c) return -1;
    c->table = static_cast<uint8_t*>(RMM_CallocName(size_t(count), kRecord, "bndwrite", 0));
    if (!c->table) {
        RMM_Free(c);
        return -1;
    }
    for (int64_t i = 0; i < count; ++i) {
        const int32_t rest = int32_t(header->length % bandLines);
        c->table[kRecord * i] = kBandG4;
        c->table[kRecord * i + 1] = uint8_t(i + 1 == count && rest ? rest : bandLines);
    }
    c->file = file;
    c->header = header;
    c->count = int32_t(count);
    // Set on the caller's header now, because the start message writes that header to the file.
    header->stripCount = uint32_t(count);
    header->format = 3328 | 10;
    uint8_t* table = c->table;
    if (AddNode(p, BandWriteProc, c, 0, ICL_KIND_SINK, TRL_MSB) != 0) {
        RMM_Free(table);
        return -1;
    }
    return 0;
}
