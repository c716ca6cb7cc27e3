// Stages between pipelines and raster stores: the sink that fills a store, the source that
// empties one, the compact nibble form of run tables and the stage that chains stores.
#include "vx/cfg.h"
#include "vx/jpeg_tables.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

#include "trl_internal.h"

// The hidden forwarders (the tiled PackBits decoder's among them) with their typed prototypes.
#include "platform/imh_internal.h"

namespace {

// Coded lines decode whole; the columns the rectangle asks for are cut from the run tables,
// counted from its first column as the other sources deliver them.
struct ColumnsContext {
    int32_t first, last;   // 0-based, inclusive
};

// Table positions are 1-based while first and last are 0-based. For columns 10 to 19 the width is
// 10: a run [5, 15) becomes [1, 5), and a run [18, 40) becomes [8, 11), whose end is then left to
// the terminator.
int32_t ColumnsProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ColumnsContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = vx::trl::FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const int32_t width = c->last - c->first + 1;
    // Counted in table entries. The loop goes on while a further pair and the terminators still
    // fit, so runs beyond that are dropped and the line is still closed properly.
    const uint32_t room = uint32_t(out->capacity) / 4;
    auto* o = reinterpret_cast<int32_t*>(out->data);
    uint32_t k = 0;
    const uint32_t n = in && in->data ? in->length / 4 : 0;
    int32_t prev = 0;
    // Runs alternate from white; each black run [a, b) is cut to the columns and moved.
    for (uint32_t i = 0; i < n && k + 2 + TRL_TBL_TERMINATORS <= room; i += 2) {
        // An end of INT32_MAX stands for a run without a closing entry, which therefore reaches to
        // the end of the line.
        int32_t a, b = INT32_MAX;
        memcpy(&a, in->data + size_t(i) * 4, 4);
        // Entries must rise. The repeated terminators do not, so they stop the loop here when a
        // black run has just ended at the first of them.
        if (a <= prev || a == INT32_MAX) break;
        if (i + 1 < n) memcpy(&b, in->data + size_t(i + 1) * 4, 4);
        // When the last transition pair is complete, a and b are both terminators. The run made of
        // them starts past the last column of the line, so the test below drops it.
        if (b <= a) b = INT32_MAX;
        prev = b;
        // The sums are done in 64 bits because b may be INT32_MAX and the column limits are raised
        // by one or two.
        const int64_t s = std::max<int64_t>(a, int64_t(c->first) + 1) - c->first;
        const int64_t e = std::min<int64_t>(b, int64_t(c->last) + 2) - c->first;
        if (s < e && s <= width) {
            o[k++] = int32_t(s);
            o[k++] = int32_t(std::min<int64_t>(e, int64_t(width) + 1));
        }
        // The last wanted column is last + 1 in table positions. A run that ends beyond it leaves
        // no room for a later one.
        if (b == INT32_MAX || b > c->last + 1) break;
    }
    // A run reaching past the last column ends at the terminator.
    if (k && o[k - 1] == width + 1) --k;
    // A line with no black in the wanted columns comes out as terminators alone, which is a white
    // line.
    for (int32_t t = 0; t < TRL_TBL_TERMINATORS; ++t) o[k++] = width + 1;
    out->length = k * 4;
    return ICL_SendMsg(p, message);
}

int32_t OpenColumns(PipeLine* p, int32_t first, int32_t last) {
    if (first < 0 || last < first || last > (INT32_MAX - 132) / 4 - 1) return -1;
    auto* c = static_cast<ColumnsContext*>(RMM_CallocName(1, sizeof(ColumnsContext), VX_HERE));
    if (!c) return -1;
    c->first = first, c->last = last;
    // The message size allows one entry for each column and one more, at four bytes each, with 132
    // bytes on top for the terminators.
    if (ICL_AddTransToPipe(p, ColumnsProc, c, (last - first + 2) * 4 + 132, ICL_KIND_FILTER, TRL_TBL) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

constexpr int32_t kNtblMsgSize = 256000;
constexpr MSGID kMsgText = 34051; // "%s"

// Gives null for a null object and for one of another type, so callers can test the result instead
// of checking the type themselves.
Rast* AsRast(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

// Gives the form that the stage opened last delivers. The openers below choose their conversions
// by it, so the order in which stages are added matters.
int32_t CurrentForm(PipeLine* p) {
    Trans* t = p ? ICL_GetCurTrans(p) : nullptr;
    return t ? t->outputForm : TRL_NONE;
}

// ---- nibble form of run tables ----

// Room for the digits of one value: eight nibbles hold any 32-bit value.
int32_t Digits(uint32_t v, uint8_t* d) {
    int32_t n = 0;
    uint8_t rev[8];
    // The body runs at least once, so 0 gives one digit. The digits come out lowest first and are
    // turned round below: 0x1A gives 1, 10.
    do {
        rev[n++] = uint8_t(v & 0xF);
        v >>= 4;
    } while (v);
    for (int32_t i = 0; i < n; ++i) d[i] = rev[n - 1 - i];
    return n;
}

// Values go in pairs, the first in high nibbles and the second in low ones, sharing the byte where
// they meet. The pair 0x12, 0x345 becomes 10 23 04 05. A reader finds the borders by zero nibbles,
// so every value must be at least 1.
int32_t PackValues(const uint32_t* values, int32_t count, uint8_t* out, int32_t room) {
    int32_t pos = 0;
    for (int32_t i = 0; i < count; i += 2) {
        uint8_t hi[8], lo[8];
        int32_t nh = Digits(values[i], hi);
        int32_t nl = i + 1 < count ? Digits(values[i + 1], lo) : 0;
        // The first digit of the second value goes into the last byte of the first, so the pair
        // takes one byte less than its digits. A lone last value needs all of its own.
        int32_t need = nh + (nl > 0 ? nl - 1 : 0);
        if (pos + need > room) return -1;
        for (int32_t k = 0; k < nh; ++k) out[pos++] = uint8_t(hi[k] << 4);
        if (nl > 0) {
            out[pos - 1] |= lo[0];
            for (int32_t k = 1; k < nl; ++k) out[pos++] = lo[k];
        }
    }
    return pos;
}

int32_t TblToNtblProc(PipeLine* p, void*, int32_t message) {
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = vx::trl::FirstIn(p);
    if (!in || !in->data || in->length < 4) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    int64_t entries = in->length / 4;
    // The packing function counts entries in 32 bits.
    if (entries > INT32_MAX) return ICL_BRANCH_DONE;
    int32_t n = TRL_TBL_to_NTBL(reinterpret_cast<const int32_t*>(in->data), int32_t(entries),
                                out->data, out->capacity);
    if (n < 0) return ICL_BRANCH_DONE;
    out->length = uint32_t(n);
    return ICL_SendMsg(p, message);
}

int32_t NtblToTblProc(PipeLine* p, void*, int32_t message) {
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = vx::trl::FirstIn(p);
    if (!in || !in->data || in->length == 0) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    int32_t n = TRL_NTBL_to_TBL(in->data, int32_t(in->length), reinterpret_cast<int32_t*>(out->data),
                                out->capacity / 4);
    if (n < 0) {
        // Coding that does not unpack marks the pipeline as having bad data, and the run then ends
        // as if the input were finished.
        p->dataError = 1;
        return ICL_END;
    }
    out->length = uint32_t(n);
    return ICL_SendMsg(p, message);
}

// ---- store sink ----

struct SinkContext {
    // The sink owns this handle and closes it in FreeSink.
    RSL_Con* handle;
    int32_t lines;
    int32_t form;
    int64_t bytes;
    // One running total for each entry of the handle. Its value before a block is added is the
    // offset where that block starts.
    int64_t* stripBytes;
    OBJ_Object* store;
    OBJ_Object** slot;  // the caller's, cleared when a failed store goes
    int32_t failed;     // memory ran out: the partial store is not kept
};

void FreeSink(SinkContext* c) {
    if (!c) return;
    // The handle is closed before the store it was opened on may be destroyed.
    RSL_CloseRast(c->handle);
    if (c->failed && c->store) {
        // The caller's pointer is cleared if it still names this store, so that it is not left
        // pointing at a destroyed object.
        if (c->slot && *c->slot == c->store) *c->slot = nullptr;
        OBJ_DestroyObjectTrace(c->store, VX_HERE);
    }
    RMM_Free(c->stripBytes);
    RMM_Free(c);
}

// A block that could not be stored fails the run; the close then drops the store.
int32_t Failed(SinkContext* c) {
    c->failed = 1;
    return -1;
}

// Each data message is one row of tiles or one strip, with a block for every entry of the handle.
// The line count therefore grows by the tile length and not by one.
int32_t PlainSinkProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<SinkContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        FreeSink(c);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    Rast* r = RSL_GetRSLCon(c->handle);
    const bool perPiece = (c->handle->flags & RSL_OPEN_UNPACKED) != 0;
    for (int32_t e = 0; e < c->handle->entryCount; ++e) {
        Msg* in = ICL_GetNextInMsg(p);
        if (!in) return ICL_BRANCH_DONE;
        int32_t len = in->data ? int32_t(in->length) : 0;
        int64_t at = c->stripBytes[e];
        if (RSL_AddBlock(c->handle, e, len, in->data) != 0) return Failed(c);
        // For forms coded piece by piece, each block gets a restart point with its offset and
        // first line. Offsets are 32-bit, so past INT32_MAX the data is still stored but no more
        // points are added.
        if (perPiece && len > 0 && at <= INT32_MAX &&
            RSL_AddSS(c->handle, e, int32_t(at), c->lines, 0, 0, nullptr) != 0)
            return Failed(c);
        c->stripBytes[e] += len;
        c->bytes += len;
    }
    c->lines += r ? r->tileLength : 0;
    return 0;
}

int32_t LineSinkProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<SinkContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        FreeSink(c);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    ++c->lines;
    for (int32_t e = 0; e < c->handle->entryCount; ++e) {
        Msg* in = ICL_GetNextInMsg(p);
        if (!in) return ICL_BRANCH_DONE;
        int32_t len = in->data ? int32_t(in->length) : 0;
        int64_t at = c->stripBytes[e];
        if (RSL_AddBlock(c->handle, e, len, in->data) != 0) return Failed(c);
        // Restart points every 16 lines let a reader start near the line it wants.
        if (c->lines % 16 == 0 && at <= INT32_MAX &&
            RSL_AddSS(c->handle, e, int32_t(at), c->lines - 1, 0, 0, nullptr) != 0)
            return Failed(c);
        c->stripBytes[e] += len;
        c->bytes += len;
    }
    return 0;
}

// The answer decides how the sink is built: these forms go through the line stage into
// LineSinkProc, the others arrive as whole blocks for PlainSinkProc.
bool StoredAsLines(int32_t form) {
    switch (form) {
    case TRL_NTBL: case TRL_TBL: case TRL_8BIT: case TRL_4BIT: case TRL_PLANES:
    case TRL_CC1: case TRL_CC1PLANES:
        return true;
    default:
        return false;
    }
}

// ---- store source ----

struct SourceContext {
    RSL_Con* handle;
    void* callerUse;
};

// Each data message takes the next block of every entry. When there is none to give, ICL_END tells
// the pipeline that the store is used up.
int32_t SourceProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<SourceContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RSL_CloseRast(c->handle);
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartOutList(p);
    bool gave = false;
    for (int32_t e = 0; e < c->handle->entryCount; ++e) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return ICL_BRANCH_DONE;
        int32_t len = 0;
        uint8_t* d = RSL_GetBlock(c->handle, e, &len);
        // The message points straight at the block from RSL_GetBlock without a copy, and owns is
        // cleared because the memory does not belong to the message.
        out->owns = 0;
        out->data = d;
        out->capacity = d ? len : 0;
        out->length = d ? uint32_t(len) : 0;
        gave = d != nullptr;
    }
    return gave ? ICL_SendMsg(p, message) : ICL_END;
}

// ---- chain ----

struct ChainContext {
    // All three pointers are the caller's and are read when the pipeline closes, so what they
    // point to must live until then.
    OBJ_Object* base;
    OBJ_Object** slot;
    const int32_t* failed;
};

int32_t ChainProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ChainContext*>(context);
    if (message == ICL_MSG_DATA) {
        ICL_StartInList(p);
        ICL_StartOutList(p);
        // The messages are handed on by pointer. The capacity is set to the used length, so the
        // next stage sees no spare room behind the data.
        while (Msg* in = ICL_GetNextInMsg(p)) {
            Msg* out = ICL_GetNextOutMsg(p);
            if (!out) return -1;
            out->owns = 0;
            out->data = in->data;
            out->capacity = int32_t(in->length);
            out->length = in->length;
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_CLOSE) return ICL_SendMsg(p, message);
    // The close goes down first, so that the stages after this one have finished with the new
    // store before it is linked or destroyed.
    int32_t r = ICL_SendMsg(p, message);
    // The flag is read here and not at opening, because the run may set it at any time before the
    // close.
    if (*c->failed) {
        OBJ_DestroyObjectTrace(*c->slot, VX_HERE);
        *c->slot = nullptr;
    } else {
        // On success the new store is hung behind the base store.
        RSL_SetNext(c->base, *c->slot);
    }
    RMM_Free(c);
    return r;
}

} // namespace

// Turns a table of rising positions into run lengths and packs them. With the table 5, 9, 21, 21
// the terminator is 21, the lengths are 5, 4 and 12, and the two bytes are 54 C0.
int32_t TRL_TBL_to_NTBL(const int32_t* table, int32_t entries, uint8_t* out, int32_t room) {
    if (!table || !out || entries < 1 || room < 0) return -1;
    // The last entry is taken as the terminator, so the caller must pass the count of entries
    // actually filled and not the size of the buffer.
    int32_t term = table[entries - 1];
    if (term < 1) return -1;
    auto* values = static_cast<uint32_t*>(RMM_AllocName(size_t(entries) + 1, 4, VX_HERE));
    if (!values) return -1;
    int32_t count = 0, prev = 0;
    // Transitions end at the first entry not below the terminator; an entry that does not
    // rise would give a value below 1, so it ends the line too.
    for (int32_t i = 0; i < entries && count < TRL_TBL_MAX_TRANSITIONS; ++i) {
        if (table[i] >= term || table[i] <= prev) break;
        values[count++] = uint32_t(table[i] - prev);
        prev = table[i];
    }
    // The closing length is at least 1, since prev is still below the terminator. It also carries
    // the line's width, which the unpacking needs to restore the terminators.
    values[count++] = uint32_t(term - prev);
    int32_t n = PackValues(values, count, out, room);
    RMM_Free(values);
    return n;
}

// Reverses the packing and returns the table's size in bytes, not entries, or -1 for coding that
// cannot be right. The bytes 54 C0 give the lengths 5, 4, 12 and the positions 5, 9, 21, followed
// by the terminators.
int32_t TRL_NTBL_to_TBL(const uint8_t* data, int32_t length, int32_t* table, int32_t room) {
    if (!data || length <= 0 || !table || room < 4) return -1;
    int32_t pos = 0, count = 0;
    int64_t sum = 0;
    // Adds one length to the running position and stores that. A zero length, a position past
    // INT32_MAX or a full table is refused. One value more than the allowed transitions is
    // accepted, as the last one is the terminator.
    auto put = [&](uint64_t v) {
        sum += int64_t(v);
        if (v == 0 || sum > INT32_MAX || count >= room - 3 || count > TRL_TBL_MAX_TRANSITIONS)
            return false;
        table[count++] = int32_t(sum);
        return true;
    };
    while (pos < length) {
        if ((data[pos] >> 4) == 0) return -1; // a value never starts with 0
        uint64_t v = 0;
        bool paired = false;
        while (pos < length) {
            uint8_t b = data[pos++];
            v = v * 16 + (b >> 4);
            // Checked after each digit, so the 64-bit value cannot overflow however long the
            // digits go on.
            if (v > uint64_t(INT32_MAX)) return -1;
            // A low nibble that is not zero is the first digit of the second value, so the first
            // value is complete with this byte.
            if (b & 0xF) {
                if (!put(v)) return -1;
                uint64_t w = b & 0xF;
                // The second value goes on while the high nibble is zero. A high nibble that is
                // not zero starts the next pair.
                while (pos < length && (data[pos] >> 4) == 0) {
                    w = w * 16 + (data[pos++] & 0xF);
                    if (w > uint64_t(INT32_MAX)) return -1;
                }
                if (!put(w)) return -1;
                paired = true;
                break;
            }
        }
        // A line with an odd number of values ends inside the loop above without a second value,
        // so the last one is stored here.
        if (!paired && !put(v)) return -1;
    }
    // The data is not empty and each pass stores a value or returns, so there is at least one
    // entry to read.
    int32_t last = table[count - 1];
    for (int32_t k = 0; k < TRL_TBL_TERMINATORS; ++k) table[count++] = last;
    return count * 4;
}

int32_t TRL_OpenTBLtoNTBL(PipeLine* p) {
    if (CurrentForm(p) != TRL_TBL) return -1;
    return ICL_AddTransToPipe(p, TblToNtblProc, nullptr, kNtblMsgSize, ICL_KIND_INPLACE, TRL_NTBL);
}

int32_t TRL_OpenNTBLtoTBL(PipeLine* p) {
    return ICL_AddTransToPipe(p, NtblToTblProc, nullptr, kNtblMsgSize, ICL_KIND_INPLACE, TRL_TBL);
}

// Creates the store and puts the sink for it at the end of the pipeline. The store's type comes
// from the form the pipeline delivers at this moment, so all conversions must be opened before
// this call.
int32_t TRL_OpenRSLSink(PipeLine* p, int32_t length, int32_t width, int32_t tileLength,
                        int32_t tileWidth, OBJ_Object** storeOut) {
    if (storeOut) *storeOut = nullptr;
    const int32_t form = CurrentForm(p);
    if (form < 1 || form > TRL_LZW || form == TRL_PBITTILE || form == TRL_RGB ||
        form == TRL_FORM20 || (form >= TRL_MHLSB && form <= TRL_FILERAW2))
        return -1;
    const int32_t planes =
        (form == TRL_PLANES || form == TRL_CC1PLANES || form == TRL_PLANESEQ) ? 3 : 1;
    OBJ_Object* store = RSL_AllocRast(width, length, tileWidth, planes);
    auto* c = static_cast<SinkContext*>(RMM_CallocName(1, sizeof(SinkContext), VX_HERE));
    Rast* r = AsRast(store);
    auto fail = [&] {
        // With the store taken out of the context, FreeSink leaves it alone and it is destroyed
        // just once, by the next step.
        if (c) c->store = nullptr; // destroyed here, not by the close
        FreeSink(c);
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        return -1;
    };
    if (!store || !c || !r) return fail();
    // These forms are made of pieces that are coded separately, so the store is opened for whole,
    // unpacked blocks and PlainSinkProc records where each one starts.
    const bool perPiece = form == TRL_G3TILE || form == TRL_G32D || form == TRL_G4STRIP ||
                          form == TRL_JPEGSTRIP;
    RSL_Rect whole{0, width - 1, 0, length - 1};
    c->handle = RSL_OpenRast(store, &whole,
                             perPiece ? RSL_OPEN_WRITE | RSL_OPEN_WHOLE | RSL_OPEN_UNPACKED
                                      : RSL_OPEN_WRITE);
    if (!c->handle) return fail();
    c->stripBytes = static_cast<int64_t*>(
        RMM_CallocName(size_t(c->handle->entryCount), sizeof(int64_t), VX_HERE));
    if (!c->stripBytes) return fail();
    c->store = store;
    c->slot = storeOut;
    RSL_SetTLength(r, tileLength);
    RSL_SetTWidth(r, tileWidth);
    // Planes that arrive one after another are stored under the ordinary plane type, and that type
    // also sends them through the line sink.
    r->dataType = form == TRL_PLANESEQ ? TRL_PLANES : form;
    c->form = form;
    const bool lines = StoredAsLines(r->dataType);
    if (lines) {
        if (TRL_OpenLINEtoDATA(p) != 0) return fail();
        c->handle->flags |= RSL_OPEN_WHOLE;
    }
    if (ICL_AddTransToPipe(p, lines ? LineSinkProc : PlainSinkProc, c, 0, ICL_KIND_SINK, 0) != 0)
        return fail();
    // The caller gets the store when every step has worked. After a failure the pointer stays
    // null.
    if (storeOut) *storeOut = store;
    return 0;
}

// Picks the form in which the data is stored, adds the conversion and then the sink. Run tables
// become Group 4 or nibbles, 8-bit and plane data go through TRL_OpenRAWToCC1, and other accepted
// forms are stored as they come.
int32_t TRL_OpenRSLWrite(PipeLine* p, int32_t length, int32_t width, int32_t tileLength,
                         int32_t tileWidth, OBJ_Object** storeOut) {
    if (storeOut) *storeOut = nullptr;
    const int32_t form = CurrentForm(p);
    int32_t r = 0;
    switch (form) {
    case TRL_TBL: {
        const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (s && (s->optMode & 0x2)) {
            r = TRL_OpenTBLtoVAD(p, length, width);
            // The sink reads the form from the current stage, so it is changed here to have the
            // store marked as TRL_G4SS.
            if (r == 0) ICL_GetCurTrans(p)->outputForm = TRL_G4SS;
        } else {
            r = TRL_OpenTBLtoNTBL(p);
        }
        break;
    }
    case TRL_8BIT:
    case TRL_PLANES:
        r = TRL_OpenRAWToCC1(p, width);
        break;
    case TRL_PBITTILE:
    case TRL_CC1:
    case TRL_CC1PLANES:
    case TRL_RGB:
    case TRL_FORM20:
        // A result of -2 marks a form that cannot be stored, which is logged below. Other failures
        // return without that message.
        r = -2;
        break;
    default:
        if (form < 1 || form > TRL_JPEGSTRIP) r = -2;
        break;
    }
    if (r == -2) {
        MSG_LogMsg(0, kMsgText, "Invalid RSL data type in RSL_Write", 0);
        return -1;
    }
    if (r != 0) return -1;
    return TRL_OpenRSLSink(p, length, width, tileLength, tileWidth, storeOut);
}

// File-backed stores are loaded on demand, line types go through the line stage, and the rest are
// read block by block by SourceProc. The first way needs handleOut and fails without it.
int32_t TRL_OpenRSLSource(PipeLine* p, RSL_Rect* rect, int32_t* lines, int32_t* pixels,
                          OBJ_Object* store, RSL_Con** handleOut) {
    if (handleOut) *handleOut = nullptr;
    Rast* r = AsRast(store);
    if (!r || !rect) return -1;
    if (r->dataType == TRL_FILERAW || r->dataType == TRL_FILERAW2) {
        if (!handleOut) return -1;
        return TRL_OpenDemandLoad(p, rect, lines, pixels, store, handleOut);
    }
    if (RSL_IsLineDataType(r)) return TRL_OpenDATAtoLINE(p, rect, lines, pixels, store, handleOut);
    auto* c = static_cast<SourceContext*>(RMM_CallocName(1, sizeof(SourceContext), VX_HERE));
    if (!c) return -1;
    c->handle = RSL_OpenRast(store, rect, RSL_OPEN_READ);
    if (!c->handle) {
        RMM_Free(c);
        return -1;
    }
    if (lines) *lines = rect->lastLine - rect->firstLine + 1;
    if (pixels) *pixels = rect->lastPixel - rect->firstPixel + 1;
    if (handleOut) *handleOut = c->handle;
    if (ICL_AddTransToPipe(p, SourceProc, c, 0, ICL_KIND_SOURCE, r->dataType) != 0) {
        // The handle was already given out, so it is withdrawn before it is closed.
        if (handleOut) *handleOut = nullptr;
        RSL_CloseRast(c->handle);
        RMM_Free(c);
        return -1;
    }
    return 0;
}

// Says whether a whole image is shown small enough to be read at half size. The limit is 0.5 with
// readOption set and 0.25 without, so a scale of 0.3 passes in the first case only.
int32_t TRL_RSLUseHalfScale(OBJ_Object* store, MPL_Map* map, const RSL_Rect* rect) {
    Rast* r = AsRast(store);
    double scale = 0;
    if (!r || !map || !rect || MPL_GetScale(map, &scale) != 0) return 0;
    const bool whole = rect->firstPixel <= 0 && rect->firstLine <= 0 && rect->lastPixel >= r->width - 1 &&
                       rect->lastLine >= r->length - 1;
    if (!whole || scale > (r->readOption ? 0.5 : 0.25)) return 0;
    // The caller's map is changed in place, so this should be called once for a read. A second
    // call could convert it again.
    MPL_ConvMap(2.0, map, map);
    return 1;
}

// Opens the source for the store and then the stages that bring its type to a form the caller can
// use, which is reported in formOut. The rectangle is the caller's and may come back changed.
int32_t TRL_OpenRSLRead(PipeLine* p, int32_t* formOut, RSL_Rect* rect, int32_t* lines,
                        int32_t* pixels, int32_t, OBJ_Object* store, void* map) {
    int32_t form = TRL_NONE;
    if (formOut) *formOut = TRL_NONE;
    Rast* r = AsRast(store);
    if (!r || !rect) return -1;
    // Reading starts one line earlier where there is one, and the line count reported to the
    // caller includes it.
    if (rect->firstLine > 0) --rect->firstLine;
    int32_t nLines = 0, nPixels = 0;
    RSL_Con* handle = nullptr;
    int32_t result = 0;
    const int32_t type = r->dataType;
    // Must run before the other helpers, as it fills in the handle and the line and pixel counts
    // they use.
    auto source = [&] {
        // Results are gathered with OR, so a failure stays non-zero. Each later step tests for 0
        // first and is not added to a broken pipeline.
        result |= TRL_OpenRSLSource(p, rect, &nLines, &nPixels, store, &handle);
        return result == 0;
    };
    auto decoder = [&](int32_t coding) {
        // Coded lines decode at the image's width whatever columns the rectangle asks for.
        result |= TRL_OpenG4G3toTBL(p, r->width, nLines, r->tileWidth, r->tileLength, coding, handle);
        if (result == 0) result |= TRL_OpenG4G3Combine(p);
        // Min-is-black coded lines left in the file turn positive here, as a load would turn them.
        if (result == 0 && r->negative) result |= TRL_OpenNegate(p);
        if (result == 0 && (rect->firstPixel > 0 || rect->lastPixel < r->width - 1))
            result |= OpenColumns(p, std::max(rect->firstPixel, 0), std::min(rect->lastPixel, r->width - 1));
    };
    // One-bit lines to run tables, inverted for negative stores.
    auto bilevel = [&] {
        result |= TRL_OpenMSBtoTBL(p, nPixels);
        if (result == 0 && r->negative) result |= TRL_OpenNegate(p);
        form = TRL_TBL;
    };
    auto colour = [&](int32_t bits) {
        result |= TRL_OpenRGBtoBitPlanes(p, bits, nPixels, r->family, TRL_RSLUseHalfScale(store, static_cast<MPL_Map*>(map), rect));
    };
    const int32_t grey = r->colours ? r->colours->greyKind : 1;
    switch (type) {
    case TRL_NTBL: case TRL_TBL:
        if (source() && type == TRL_NTBL) result |= TRL_OpenNTBLtoTBL(p);
        // One strip across holds whole lines, and its opening keeps the columns asked for
        // (the sub-strips only move the first line): the lines are cut to them, as decoded
        // lines are.
        if (result == 0 && r->stripsAcross < 2 && (rect->firstPixel > 0 || rect->lastPixel < r->width - 1))
            result |= OpenColumns(p, std::max(rect->firstPixel, 0), std::min(rect->lastPixel, r->width - 1));
        form = TRL_TBL;
        break;
    case TRL_G3TILE: case TRL_G3: case TRL_MH: case TRL_G4: case TRL_G4STRIP: case TRL_G4SS:
        if (source()) decoder(type);
        form = TRL_TBL;
        break;
    case TRL_G32D:
        if (source()) {
            // Two-dimensional coding in several strips is first recoded to TRL_G3TILE and decoded
            // as that. A single strip covering the image is decoded as it is.
            if (r->tileLength > 0 && r->tileLength < r->length) {
                result |= TRL_OpenRetileCCITT(p, nPixels, nLines, r->tileWidth, r->tileLength, TRL_G32D, TRL_G3TILE);
                if (result == 0) decoder(TRL_G3TILE);
            } else {
                decoder(TRL_G32D);
            }
        }
        form = TRL_TBL;
        break;
    case TRL_PBIT: case TRL_PBITTILE:
        if (source()) {
            result |= r->fileStrips < 2
                          ? TRL_OpenPBITtoMSB(p, nPixels, r->bitsPerSample, handle)
                          : TRL_OpenTilePBITtoMSB(p, nPixels, r->tileWidth, r->tileLength, r->bitsPerSample);
            // The form is read from the stage just added, as the unpacking stage decides it. It is
            // read again below, once a colour or one-bit conversion has been added.
            form = CurrentForm(p);
            if (result == 0 && r->bitsPerSample == 1) bilevel();
            else if (result == 0 && (r->bitsPerSample == 24 || r->bitsPerSample == 32)) colour(r->bitsPerSample);
            form = result == 0 ? CurrentForm(p) : form;
        }
        break;
    case TRL_4BIT:
        if (source()) result |= TRL_OpenNBitTo8Bit(p, 4, 0, grey, r->negative, nPixels);
        // Two pixels a byte: an odd width would come out with the pad pixel.
        if (result == 0 && (nPixels & 1)) result |= TRL_OpenClipRight(p, 1);
        form = TRL_8BIT;
        break;
    case TRL_JPEG: case TRL_JPEGSTRIP:
        // The JPEG stages belong to the mark library, reached through its forwarders.
        if (source()) {
            auto* tables = static_cast<JPEG_TABLES*>(r->jpegTables);
            if (!tables || r->jpegTablesSize < int32_t(sizeof(JPEG_TABLES))) {
                // The break leaves the switch, and the result of -1 is returned after it.
                result = -1;
                break;
            }
            const int32_t eighth = tables->reduced;
            // The rectangle comes back widened to whole MCUs: the width the MCUs fill.
            result |= TRL_OpenHuffmantoDCT(p, tables, handle, rect, rect, type == TRL_JPEGSTRIP);
            if (result == 0)
                result |= TRL_OpenDCTtoMCU(p, JPEG_SizeWord(tables), JPEG_SamplingWord(tables, 0),
                                           JPEG_SamplingWord(tables, 1), JPEG_SamplingWord(tables, 2),
                                           JPEG_FrameWord(tables), rect->lastPixel - rect->firstPixel + 1, eighth);
            // Whole blocks come out: cut them back to the image, white beyond it.
            RSL_Rect image{0, r->width - 1, 0, r->length - 1};
            if (result == 0) result |= TRL_OpenClip8Bit(p, &image, r->length, nPixels, nullptr, nullptr, 255);
            // The coded bytes sit in one plane; the frame says what the decoder delivers.
            form = tables->components == 3 ? TRL_PLANES : TRL_8BIT;
        }
        break;
    case TRL_FLATE:
        // The stream's lines are the image's width: they decode whole, and the rectangle
        // comes back widened to them (cut at the columns asked for, each line started at the
        // last one's cut and the picture sheared).
        rect->firstPixel = 0;
        rect->lastPixel = r->width - 1;
        if (source()) {
            const int32_t bits = r->bitsPerSample + r->deflateParam;
            if (r->deflateMode == 2) {
                // In mode 2 the data is wrapped in chunks, which are taken apart before it is
                // unpacked. In that case the unpacking stage gets no handle.
                result |= TRL_OpenChunktoLZ77(p);
                if (result == 0) result |= TRL_OpenLZ77toRAW(p, nPixels, bits, nullptr);
            } else {
                result |= TRL_OpenLZ77toRAW(p, nPixels, bits, handle);
            }
            if (result == 0) result |= TRL_OpenFilterLine(p, nLines, nPixels, bits, 0, r->deflateMode);
            if (result == 0 && r->bitsPerSample == 1) bilevel();
            else if (result == 0 && r->bitsPerSample == 8) result |= TRL_OpenNBitTo8Bit(p, 8, 0, grey, r->negative, nPixels);
            else if (result == 0 && r->bitsPerSample == 24) {
                result |= TRL_OpenNBitTo24Bit(p, 24, 0, nPixels);
                if (result == 0) colour(24);
            }
            form = CurrentForm(p);
        }
        break;
    case TRL_LZW:
        if (source()) {
            const int32_t bits = r->bitsPerSample;
            result |= TRL_OpenLZWtoRAW(p, nPixels, nLines, r->tileWidth, r->tileLength, bits, r->lzwFlags, handle);
            const bool cmyk = (r->lzwFlags & 0x4) != 0;
            // The CMYK flag is tested before the depth, so 32-bit CMYK does not take the path for
            // 32-bit colour below.
            if (result == 0 && cmyk) result |= TRL_OpenCMYKtoRGB(p, bits, nPixels);
            else if (result == 0 && bits == 1) bilevel();
            else if (result == 0 && bits == 8) result |= TRL_OpenNBitTo8Bit(p, 8, 0, grey, r->negative, nPixels);
            else if (result == 0 && (bits == 24 || bits == 32)) {
                // The fourth argument is 8 for 32-bit pixels and 0 for 24-bit ones. Both continue
                // as 24-bit colour.
                result |= TRL_OpenNBitTo24Bit(p, 24, bits - 24, nPixels);
                if (result == 0) colour(24);
            }
            form = CurrentForm(p);
        }
        break;
    case TRL_MHLSB: case TRL_G32DLSB: case TRL_G4LSB: case TRL_G3LSB: {
        // Indexed by the distance from TRL_MHLSB, so the order must match the four LSB constants,
        // which have to follow one another. The bits of each byte are flipped first, and the
        // ordinary decoder then does the rest.
        static const int32_t kCoding[] = {TRL_MH, TRL_G32D, TRL_G4, TRL_G3};
        if (source()) {
            result |= TRL_OpenFlipBits(p, 0);
            if (result == 0) decoder(kCoding[type - TRL_MHLSB]);
        }
        form = TRL_TBL;
        break;
    }
    case TRL_8BIT: case TRL_PLANES:
        // The data is delivered as stored. A failure is kept in result and returned after the
        // switch.
        source();
        form = type;
        break;
    case TRL_CC1: case TRL_CC1PLANES:
        if (source()) result |= TRL_OpenCC1ToRAW(p, nPixels);
        form = CurrentForm(p);
        break;
    case TRL_FILERAW: case TRL_FILERAW2:
        if (source()) {
            form = CurrentForm(p);
            if (r->bitsPerSample == 1) bilevel();
            else if (r->bitsPerSample == 15 || r->bitsPerSample == 16 || r->bitsPerSample == 24 ||
                     r->bitsPerSample == 32) {
                colour(r->bitsPerSample);
                form = CurrentForm(p);
            }
        }
        break;
    case TRL_RGB: case TRL_PLANESEQ: case TRL_FORM20:
    default:
        // These types are refused before any stage has been opened.
        return -1;
    }
    // On failure the counts are not written, and formOut keeps the TRL_NONE set at the start.
    if (result != 0) return result;
    if (form == TRL_TBL && r->tileWidth > 0 && r->width % r->tileWidth != 0) {
        // The decoded lines are as wide as the tiles: cut them back to the image.
        RSL_Rect image{0, r->width - 1, 0, r->length - 1};
        // The width is rounded up to whole tiles: 1000 pixels in tiles of 256 make 4 tiles, or
        // 1024 pixels, of which 0 to 999 are kept.
        const int32_t padded = (r->width + r->tileWidth - 1) / r->tileWidth * r->tileWidth;
        result |= TRL_OpenClip(p, &image, r->length, padded, nullptr, nullptr);
    }
    if (lines) *lines = nLines;
    if (pixels) *pixels = nPixels;
    if (formOut) *formOut = form;
    return result;
}

int32_t TRL_OpenRSLChain(PipeLine* p, OBJ_Object* base, OBJ_Object** slot,
                         const int32_t* failed) {
    // Chaining is optional: when an argument is missing no stage is added, and that counts as
    // success.
    if (!p || !base || !slot || !failed) return 0;
    auto* c = static_cast<ChainContext*>(RMM_CallocName(1, sizeof(ChainContext), VX_HERE));
    if (!c) return -1;
    c->base = base;
    c->slot = slot;
    c->failed = failed;
    // The stage passes data through unchanged, so it announces the same form as the stage before
    // it.
    if (ICL_AddTransToPipe(p, ChainProc, c, 0, ICL_KIND_INPLACE, CurrentForm(p)) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}
