// BIFF reading the Excel parts share: the stream helpers, the record buffer of one row block,
// reads that run across CONTINUE records, and the shared-string table.
#include "excel.h"

#include "vx/rmm.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace txt::xls {

namespace {
// A record's header and body are read apart, millions of times a sheet: through the handle
// each read cost some 160 instructions. The handle's own position is moved, so its other
// users (seeks, other readers) see every read.
struct StreamView {
    std::atomic<OBJ_Object*> handle{nullptr};  // set last, cleared before the handle can go
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t* position = nullptr;
};
// One for the process: the reader that opened it may go on reading in another thread.
StreamView gView;
std::mutex gViewLock;

inline bool Viewed(OBJ_Object* h) { return h && gView.handle.load(std::memory_order_acquire) == h; }
}  // namespace

void StreamViewOpen(OBJ_Object* h) {
    std::lock_guard<std::mutex> hold(gViewLock);
    if (!h || gView.handle.load(std::memory_order_relaxed)) return;
    uint32_t size = 0;
    uint32_t* position = nullptr;
    const uint8_t* bytes = FLR_MemoryReadView(h, &size, &position);
    if (!bytes) return;
    gView.bytes = bytes;
    gView.size = size;
    gView.position = position;
    gView.handle.store(h, std::memory_order_release);
}

void StreamViewClose(OBJ_Object* h) {
    std::lock_guard<std::mutex> hold(gViewLock);
    if (h && gView.handle.load(std::memory_order_relaxed) == h) gView.handle.store(nullptr, std::memory_order_release);
}

bool ReadExact(OBJ_Object* h, void* buffer, int32_t count) {
    if (count == 0) return true;
    if (Viewed(h) && count > 0) {
        const uint32_t at = *gView.position;
        if (at <= gView.size && uint32_t(count) <= gView.size - at) {
            std::memcpy(buffer, gView.bytes + at, size_t(count));
            *gView.position = at + uint32_t(count);
            return true;
        }
    }
    return h && count > 0 && FLR_Read(h, buffer, count) == count;
}

bool ReadHeader(OBJ_Object* h, uint16_t* type, uint16_t* length) {
    uint8_t b[4];
    if (Viewed(h)) {
        const uint32_t at = *gView.position;
        if (at <= gView.size && gView.size - at >= 4) {
            std::memcpy(b, gView.bytes + at, 4);
            *gView.position = at + 4;
            *type = U16(b), *length = U16(b + 2);
            return true;
        }
    }
    if (!ReadExact(h, b, 4)) return false;
    *type = U16(b), *length = U16(b + 2);
    return true;
}

int64_t Position(OBJ_Object* h) {
    if (!h) return -1;
    if (Viewed(h)) return *gView.position;
    int32_t high = 0;
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    return low < 0 && high == 0 ? -1 : (int64_t(high) << 32) | uint32_t(low);
}

int64_t StreamSize(OBJ_Object* h) {
    if (Viewed(h)) return gView.size;
    FLR_StatusRecord st{};
    return h && FLR_Stat(h, &st) == 0 ? int64_t(st.size) : -1;
}

bool Skip(OBJ_Object* h, int64_t count) {
    if (count == 0) return true;
    const int64_t at = Position(h), size = StreamSize(h);
    if (at < 0 || count < 0 || size < 0 || at + count > size || at + count > 0x7FFFFFFF) return false;
    if (Viewed(h)) {
        *gView.position = uint32_t(at + count);
        return true;
    }
    return FLR_Seek(h, int32_t(at + count), nullptr, FLR_SEEK_SET) == int32_t(at + count);
}

uint8_t* ReadBody(OBJ_Object* h, uint16_t length) {
    auto* body = static_cast<uint8_t*>(RMM_Calloc(size_t(length) + 2, 1));
    if (!body) {
        Skip(h, length);
        return nullptr;
    }
    if (!ReadExact(h, body, length)) {
        RMM_Free(body);
        return nullptr;
    }
    return body;
}

}  // namespace txt::xls

using namespace txt::xls;

namespace {

// Entries hold a 32-bit body offset: a grown block's bodies lie beyond 16 bits.
constexpr uint32_t kRecSlots = 10000, kRecBlock = kRecSlots * kRecEntry + 4;

uint8_t* RecEntry(BiffRecordBuffer* b, uint32_t k) { return b->block + kRecEntry * k + 4; }

// Room for a body of length bytes and two more index entries (the new one and the end mark):
// the block doubles, its index moved to the new end, so a row block of any size keeps its order.
bool RecRoom(BiffRecordBuffer* b, uint32_t length) {
    const auto fits = [&](uint32_t size, uint32_t slots, uint32_t slot) {
        return slot >= 2 && uint64_t(4) + b->used + length <= uint64_t(kRecEntry) * (slot - 2) + 4 && size > 0 && slots > 0;
    };
    if (fits(b->size, b->slots, b->slot)) return true;
    uint64_t size = b->size;
    uint32_t slots = b->slots, slot = b->slot;
    do {
        size *= 2;
        if (size > 0x7FFFFFF0u) return false;
        const uint32_t newSlots = uint32_t((size - 4) / kRecEntry);
        slot += newSlots - slots;
        slots = newSlots;
    } while (!fits(uint32_t(size), slots, slot));
    auto* block = static_cast<uint8_t*>(RMM_Calloc(size_t(size), 1));
    if (!block) return false;
    std::memcpy(block, b->block, 4 + b->used);
    const uint32_t entries = b->slots - b->slot;
    std::memcpy(block + kRecEntry * slot + 4, RecEntry(b, b->slot), size_t(entries) * kRecEntry);
    RMM_Free(b->block);
    b->block = block;
    b->size = uint32_t(size);
    b->slots = slots;
    b->slot = slot;
    return true;
}

void RecPut16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Reads the next header when it is a CONTINUE and moves the record end past it.
bool ContinueRecord(Continued* st, OBJ_Object* h) {
    uint8_t head[4];
    if (!st->inRecord || !ReadExact(h, head, 4)) return false;
    if (U16(head) != kContinue) {
        st->inRecord = false;
        return false;
    }
    st->end += 4 + U16(head + 2);
    return true;
}

int64_t LeftInContinued(const Continued* st, OBJ_Object* h) {
    const int64_t at = Position(h);
    return at < 0 ? 0 : std::max<int64_t>(0, st->end - at);
}

// The next count bytes where the stream held in memory has them, read past; NULL when the
// handle is not viewed or they are not all there.
const uint8_t* HeldInView(OBJ_Object* h, int32_t count) {
    if (!Viewed(h) || count <= 0) return nullptr;
    const uint32_t at = *gView.position;
    if (at > gView.size || uint32_t(count) > gView.size - at) return nullptr;
    *gView.position = at + uint32_t(count);
    return gView.bytes + at;
}

}  // namespace

BiffRecordBuffer* XLS_RecBufCreate() {
    auto* b = static_cast<BiffRecordBuffer*>(RMM_Calloc(1, sizeof(BiffRecordBuffer)));
    if (!b) return nullptr;
    b->block = static_cast<uint8_t*>(RMM_Calloc(kRecBlock, 1));
    if (!b->block) {
        RMM_Free(b);
        return nullptr;
    }
    b->size = kRecBlock;
    b->slots = kRecSlots;
    XLS_RecBufReset(b);
    return b;
}

void XLS_RecBufFree(BiffRecordBuffer* b) {
    if (!b) return;
    RMM_Free(b->block);
    RMM_Free(b);
}

void XLS_RecBufReset(BiffRecordBuffer* b) {
    b->slot = b->slots;
    b->used = 0;
}

int32_t XLS_RecBufRead(BiffRecordBuffer* b, OBJ_Object* h, uint16_t type, uint16_t length) {
    if (!b || !RecRoom(b, length)) return -1;
    if (!ReadExact(h, b->block + 4 + b->used, length)) return -1;
    uint8_t* e = RecEntry(b, --b->slot);
    RecPut16(e, type), RecPut16(e + 2, b->used), RecPut16(e + 4, b->used >> 16), RecPut16(e + 6, length);
    b->used += length;
    return int32_t(std::min<uint32_t>(b->used, 0x7FFFFFFF));
}

uint8_t* XLS_RecBufEnd(BiffRecordBuffer* b) {
    // Room keeps one entry free below the last one written.
    if (b->slot >= 1) RecPut16(RecEntry(b, b->slot - 1), 0xFFFF);
    return RecEntry(b, b->slots - 1);
}

uint8_t* XLS_RecBufTail(BiffRecordBuffer* b) { return b->block + 4 + b->used; }

void XLS_RecBufAdvance(BiffRecordBuffer* b, uint32_t n) { b->used += n; }

void* XLS_ReadContinued(Continued* st, OBJ_Object* h, void* buffer, int32_t count, uint8_t* stringFlags, bool start,
                        bool isString) {
    if (!st || !h || count < 0 || (count > 0 && !buffer)) return nullptr;
    if (start) {
        uint8_t head[4];
        const int64_t at = Position(h);
        if (at < 4 || FLR_Seek(h, int32_t(at - 4), nullptr, FLR_SEEK_SET) != int32_t(at - 4) || !ReadExact(h, head, 4))
            return nullptr;
        st->end = at + U16(head + 2);
        st->inRecord = true;
    }
    const bool wide = isString && stringFlags && (*stringFlags & 1);
    if (!isString) {
        auto* out = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            const int32_t take = int32_t(std::min<int64_t>(count - done, LeftInContinued(st, h)));
            if (take > 0 && !ReadExact(h, out + done, take)) return nullptr;
            done += take;
            if (done < count && !ContinueRecord(st, h)) return nullptr;
        }
        return buffer;
    }
    // A string: count bytes as its flags say; each continued part opens with its own flags byte.
    const int32_t chars = wide ? count / 2 : count;
    bool outWide = wide, fileWide = wide;
    void* out = buffer;
    int32_t done = 0;
    while (done < chars) {
        const int64_t left = LeftInContinued(st, h);
        const int32_t take = int32_t(std::min<int64_t>(chars - done, fileWide ? left / 2 : left));
        if (take > 0) {
            if (outWide == fileWide) {
                const int32_t width = outWide ? 2 : 1;
                if (!ReadExact(h, static_cast<uint8_t*>(out) + done * width, take * width)) break;
            } else {
                // 8-bit characters into a 16-bit string, widened as read.
                auto* o = static_cast<uint8_t*>(out) + 2 * done;
                if (!ReadExact(h, o + take, take)) break;
                for (int32_t i = 0; i < take; ++i) o[2 * i] = o[take + i], o[2 * i + 1] = 0;
            }
            done += take;
        }
        if (done == chars) break;
        if (fileWide && left - 2 * int64_t(take) == 1 && !Skip(h, 1)) break;  // half a character
        uint8_t flags = 0;
        if (!ContinueRecord(st, h) || !ReadExact(h, &flags, 1)) break;
        fileWide = flags & 1;
        if (fileWide && !outWide) {
            auto* w = static_cast<uint8_t*>(RMM_Alloc(size_t(chars) * 2, 1));
            if (!w) break;
            const auto* n = static_cast<const uint8_t*>(out);
            for (int32_t i = 0; i < done; ++i) w[2 * i] = n[i], w[2 * i + 1] = 0;
            if (out != buffer) RMM_Free(out);
            out = w;
            outWide = true;
            *stringFlags |= 1;
        }
    }
    if (done == chars) return out;
    if (out != buffer) RMM_Free(out);
    return nullptr;
}

void XLS_FreeSharedStrings(ExcelSharedStrings* s) {
    if (!s) return;
    if (s->strings)
        for (uint32_t i = 0; i < s->unique; ++i)
            if (ExcelString* e = s->strings[i]) {
                if (e->ownChars) RMM_Free(e->chars);
                RMM_Free(e->runs);
            }
    RMM_Free(s->strings);
    for (void* b = s->texts; b;) {
        void* next;
        std::memcpy(&next, b, sizeof next);
        RMM_Free(b);
        b = next;
    }
    *s = ExcelSharedStrings{};
}

namespace {

constexpr uint32_t kTextBlock = 65536, kSharedTextMax = 4096;

// Room for a string's bytes in the table's text blocks; longer texts get a block of their own
// (ownChars). NULL when memory runs out.
void* TextRoom(ExcelSharedStrings* s, ExcelString* e, int32_t bytes) {
    if (uint32_t(bytes) > kSharedTextMax) {
        e->ownChars = 1;
        return RMM_Alloc(size_t(bytes), 1);
    }
    // 16-bit characters are read as such: they start on an even byte after an odd 8-bit text.
    if (e->flags & 1) s->textUsed = (s->textUsed + 1) & ~1u;
    if (!s->texts || s->textUsed + uint32_t(bytes) > kTextBlock) {
        auto* b = static_cast<uint8_t*>(RMM_Alloc(kTextBlock, 1));
        if (!b) return nullptr;
        std::memcpy(b, &s->texts, sizeof s->texts);
        s->texts = b;
        s->textUsed = sizeof(void*);
    }
    void* at = static_cast<uint8_t*>(s->texts) + s->textUsed;
    s->textUsed += uint32_t(bytes);
    e->ownChars = 0;
    return at;
}

}  // namespace

int32_t XLS_ReadSharedStrings(Continued* st, OBJ_Object* h, ExcelSharedStrings* s, int32_t unicodeText) {
    XLS_FreeSharedStrings(s);
    uint8_t b[8];
    if (!XLS_ReadContinued(st, h, b, 8, nullptr, true, false)) return 0;
    const uint32_t total = U32(b), unique = U32(b + 4);
    // Every string takes three bytes at least: a count larger than what is left is a bad one.
    const int64_t left = StreamSize(h) - Position(h);
    if (unique == 0 || left < 0 || int64_t(unique) * 3 > left) return 0;
    // The pointers, then the entries they point at once read.
    s->strings = static_cast<ExcelString**>(RMM_Calloc(unique, sizeof(ExcelString*) + sizeof(ExcelString)));
    if (!s->strings) return 0;
    auto* entries = reinterpret_cast<ExcelString*>(s->strings + unique);
    s->total = total;
    s->unique = unique;
    const auto bytesLeft = [&] { return StreamSize(h) - Position(h); };
    for (uint32_t i = 0; i < unique; ++i) {
        if (!XLS_ReadContinued(st, h, b, 3, nullptr, false, false)) return 0;
        ExcelString* e = &entries[i];
        s->strings[i] = e;
        e->count = U16(b);
        e->flags = uint8_t(b[2] & 0x0D);
        uint32_t phonetic = 0;
        if (e->flags & 8) {
            if (!XLS_ReadContinued(st, h, b, 2, nullptr, false, false)) return 0;
            e->runCount = U16(b);
        }
        if (e->flags & 4) {
            if (!XLS_ReadContinued(st, h, b, 4, nullptr, false, false)) return 0;
            phonetic = U32(b);
        }
        const int32_t bytes = (e->flags & 1) ? 2 * e->count : e->count;
        if (int64_t(bytes) + 4 * int64_t(e->runCount) + phonetic > bytesLeft()) return 0;
        // An 8-bit text inside its record stays where the stream held in memory has it (the
        // reader holds the stream until the table goes): a sheet's table is mostly such texts.
        const uint8_t* held = bytes > 0 && !(e->flags & 1) && unicodeText != 1 && LeftInContinued(st, h) >= bytes
                                  ? HeldInView(h, bytes)
                                  : nullptr;
        if (held) {
            e->chars = const_cast<uint8_t*>(held);
            e->ownChars = 0;
        } else if (bytes > 0) {
            void* chars = TextRoom(s, e, bytes);
            if (!chars) return 0;
            void* got = XLS_ReadContinued(st, h, chars, bytes, &e->flags, false, true);
            if (got != chars && e->ownChars) RMM_Free(chars);
            if (!got) return 0;
            // A text widened on the way is a block of its own.
            if (got != chars) e->ownChars = 1;
            e->chars = got;
        }
        if (e->runCount) {
            e->runs = static_cast<uint16_t*>(RMM_Alloc(e->runCount, 4));
            if (!e->runs) return 0;
            for (uint32_t k = 0; k < 2u * e->runCount; ++k) {
                if (!XLS_ReadContinued(st, h, b, 2, nullptr, false, false)) return 0;
                e->runs[k] = U16(b);
            }
        }
        for (uint32_t skipped = 0; skipped < phonetic;) {
            uint8_t drop[256];
            const int32_t n = int32_t(std::min<uint32_t>(phonetic - skipped, sizeof drop));
            if (!XLS_ReadContinued(st, h, drop, n, nullptr, false, false)) return 0;
            skipped += uint32_t(n);
        }
        if (!(e->flags & 1) && unicodeText == 1 && e->count > 0) {
            auto* w = static_cast<uint8_t*>(RMM_Alloc(e->count, 2));
            if (!w) return 0;
            const auto* n = static_cast<const uint8_t*>(e->chars);
            for (uint32_t k = 0; k < e->count; ++k) w[2 * k] = n[k], w[2 * k + 1] = 0;
            if (e->ownChars) RMM_Free(e->chars);
            e->chars = w;
            e->ownChars = 1;
            e->flags |= 1;
        }
    }
    return 1;
}
