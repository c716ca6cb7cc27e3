// The reader of the engine's own vector file, file level: the entries, the dialect, the
// record loops, the pre-scan of a stand-alone file's own parameter tables with the numbering
// maps, the parameter tables and the embedded font list.
#include "vxread.h"
#include "file_offsets.h"
#include "efl_internal.h"  // EFL_EXPORT


#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/style.h"
#include "vx/tfl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <cerrno>
#include <unistd.h>
#include "vx/fmt.h"

namespace vf = vxformat;
using namespace vxread;

namespace vxread {

// The single state that the entries fill and the record readers work from. Reads therefore cannot
// overlap freely: code that needs another handle in the middle of a read has to set `in` aside and
// put it back, as Standalone does.
State g_read;

namespace {
// Both the window's size and the request size from which readSlow skips the window and reads
// straight into the caller's buffer.
constexpr size_t kWindow = 64 * 1024;
// Larger files are read through the window.
constexpr size_t kWholeMax = size_t(256) << 20;

using namespace eflpos;

} // namespace

// One buffer for each nesting depth, so reading a nested record does not overwrite the body its
// parent is still using. Depths outside 0 to 259 are clamped to the nearest end, and those beyond
// 259 share the last buffer.
Bytes& BodyBuffer() {
    const int32_t d = std::clamp<int32_t>(g_read.depth, 0, 259);
    return g_read.bodies[d];
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void ReleaseBodies() {
    for (auto& b : g_read.bodies) Bytes().swap(b);
    std::vector<uint8_t>().swap(g_read.followBody);
}

// False means that nothing is held and the caller has to read through the window. That covers
// empty files, files over kWholeMax, storages that are not plain files, files shared for writing,
// and a failed allocation or read.
bool FileMapping::map(OBJ_Object* h, size_t n) {
    release();
    // The file is read whole, not mapped: another program may shorten it while it is read,
    // and a mapping would then end the process on its first lost page. A file cut short
    // before it is all read is read the windowed way, which finds the end as damage.
    if (n == 0 || n > kWholeMax || FLR_GetStorageType(h) != FLR_KIND_FILE || FLR_GetShareWriteFlag(h)) return false;
    const int fd = FLR_GetFileHandle(h);   // also writes out what the handle holds back
    if (fd <= 0) return false;
    auto* p = static_cast<uint8_t*>(malloc(n));
    if (!p) return false;
    for (size_t done = 0; done < n;) {
        // pread takes its own offset and leaves the descriptor's position alone, so the handle
        // still stands where it did. It may return fewer bytes than asked, hence the loop; an
        // interrupted call is retried, and 0 means the file ended before n bytes.
        const ssize_t got = pread(fd, p + done, n - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            free(p);
            return false;
        }
        done += size_t(got);
    }
    p_ = p, n_ = n;
    return true;
}

// Leaves the object empty, so it may be called again or before anything was loaded, as map() does;
// free() accepts null.
void FileMapping::release() {
    free(p_);
    p_ = nullptr, n_ = 0;
}

// The buffer covers the file from byte 0, not from the current position, so base becomes 0 and
// `at` takes over the old position. When loading fails nothing is changed and the window stays in
// use.
void In::mapWhole() {
    if (end <= 0 || uint64_t(end) > uint64_t(SIZE_MAX) || !mapping.map(h, size_t(end))) return;
    const int64_t p = pos();
    buf = mapping.data();
    base = 0, fill = size_t(end), at = size_t(std::clamp<int64_t>(p, 0, end));
}

bool In::readSlow(void* out, size_t n) {
    // A request larger than what is left fails before any byte is copied. With the whole file
    // loaded there is nothing to refill from, so such a read fails too.
    if (uint64_t(n) > uint64_t(left()) || mapping) return false;
    auto* o = static_cast<uint8_t*>(out);
    while (n) {
        // Refill only once the window is used up. A request for 10 bytes with 3 left copies those
        // 3, refills, and copies the other 7 on the next turn.
        if (at == fill) {
            // A large read goes straight into its buffer.
            if (n >= kWindow) {
                const int64_t p = pos();
                if (!seekOf(h, p) || n > size_t(INT32_MAX) || FLR_Read(h, o, int32_t(n)) != int32_t(n)) return false;
                // The handle now stands just behind the bytes delivered; base follows it with an
                // empty window, and the next refill needs no seek.
                base = p + int64_t(n), at = fill = 0, handleAt = true;
                return true;
            }
            base += int64_t(fill);
            at = fill = 0;
            if (window.size() < kWindow) window.resize(kWindow);
            buf = window.data();
            if (!handleAt && !seekOf(h, base)) return false;
            // Cleared until the read succeeds, so that after a failure the handle's position
            // counts as unknown and the next refill seeks first.
            handleAt = false;
            // The request stops at `end`, so the window never holds bytes from beyond the data.
            // Getting fewer than asked is fine, as the outer loop refills again.
            const int64_t want = std::min<int64_t>(int64_t(kWindow), end - base);
            if (want <= 0) return false;
            const int32_t got = FLR_Read(h, window.data(), int32_t(want));
            if (got <= 0) return false;
            fill = size_t(got);
            handleAt = true;
        }
        const size_t k = std::min(n, fill - at);
        memcpy(o, window.data() + at, k);
        at += k, o += k, n -= k;
    }
    return true;
}

bool In::seek(int64_t p) {
    // Never past the data: a storage seeked beyond its end would grow to meet it.
    if (p < 0) return false;
    if (p > end) p = end;
    // A target inside the window, its end included, only moves `at`: with base 1000 and fill 500
    // that is 1000 to 1500. Anything else empties the window and puts the real seek off until the
    // next refill.
    if (p >= base && p <= base + int64_t(fill)) {
        at = size_t(p - base);
        return true;
    }
    base = p, at = fill = 0, handleAt = false;
    return true;
}

// The handle usually stands ahead of the logical position because the window reads ahead. This
// moves it back to where the reader is, for code that goes on with the handle directly; resume()
// is the way back.
bool In::sync() {
    const int64_t p = std::min(pos(), end);
    if (mapping) return seekOf(h, p);
    base = p, at = fill = 0;
    handleAt = true;
    return seekOf(h, p);
}

// Takes the position over from the handle after other code has moved it. If the handle cannot tell
// its position, the reader goes to the end, so further reads fail instead of starting at a wrong
// place.
void In::resume() {
    const int64_t p = tellOf(h);
    if (mapping) {
        at = size_t(std::clamp<int64_t>(p < 0 ? end : p, 0, end));
        return;
    }
    base = p < 0 ? end : p, at = fill = 0;
    handleAt = p >= 0;
}

void Log(int32_t id, VXLPARAM a, VXLPARAM b, int line) { MSG_LogMsg_Named(-1, MSGID(id), a, b, "vxread", line); }

namespace {
template <class Vector> int32_t ReadBodyInto(uint16_t code, uint32_t length, Vector& out, int32_t msg) {
    In& in = g_read.in;
    // The length comes from the file, so it is compared with the data left before it sizes an
    // allocation. A body that is too long moves the reader to the end, and loops that read on find
    // no further header.
    if (int64_t(length) > in.left()) {
        Log(msg, code, 0, __LINE__);
        in.seek(in.end);
        return kBad;
    }
    try {
        out.resize(length);
    } catch (const std::bad_alloc&) {
        Log(kMsgMemory, 0, 0, __LINE__);
        Log(msg, code, 0, __LINE__);
        return kNoMemory;
    }
    if (!in.read(out.data(), length)) {
        Log(msg, code, 0, __LINE__);
        return kBad;
    }
    return kOk;
}
} // namespace

int32_t ReadBody(uint16_t code, uint32_t length, Bytes& out, int32_t msg) { return ReadBodyInto(code, length, out, msg); }
int32_t ReadBody(uint16_t code, uint32_t length, std::vector<uint8_t>& out, int32_t msg) {
    return ReadBodyInto(code, length, out, msg);
}

// Read in two steps, since the code decides the size: for version 0x2C, code 1000 needs 5 more
// bytes and code 605 needs 6. A code of 0 is reported as false, just like missing bytes, which is
// how zero filling ends a record loop.
bool ReadHeaderSlow(vf::VxRecordHeader* h, uint8_t version) {
    uint8_t b[8];
    In& in = g_read.in;
    if (!in.read(b, 2)) return false;
    const uint16_t code = uint16_t(b[0] | b[1] << 8);
    const size_t rest = vf::RecordHeaderSize(version, code) - 2;
    if (!in.read(b + 2, rest)) return false;
    efl_read::Body body(b, rest + 2);
    if (!vf::TakeRecordHeader(body, version, h)) return false;
    return h->code != 0;
}

// `t` is the table code less 605 and `number` the style's number within the file. The result is
// the document's number, or 0 for no style; after freeMaps both tests hold, so every lookup gives
// 0.
uint32_t MapStyleSlow(int t, uint32_t number) {
    State& s = g_read;
    // A number beyond the file's tables names no style of the document.
    if (number >= s.mapNext[t] || !s.maps[t]) {
        Log(kMsgUnknown, VXLPARAM(605 + t), VXLPARAM(number), __LINE__);
        return 0;
    }
    return s.maps[t][number];
}

// The 16 bytes hold a prefix of up to five characters, ten digits and the terminator: "AB" with
// serial 42 gives AB0000000042. The serial advances even when the allocation fails, and the caller
// gets the block, which may be null.
char* SerialName(const char* prefix) {
    State& s = g_read;
    auto* name = static_cast<char*>(RMM_CallocName(1, 16, VX_HERE));
    const uint32_t serial = s.serial ? *s.serial : 0;
    if (name) snprintf(name, 16, "%s%010ld", prefix, long(serial));
    if (s.serial) ++*s.serial;
    return name;
}

} // namespace vxread

namespace {

// Ties an RMM block to a scope so that early returns release it. The allocation may fail, so users
// test p before using it.
struct Buffer {
    explicit Buffer(size_t n) : p(static_cast<uint8_t*>(RMM_AllocName(1, int32_t(n), VX_HERE))) {}
    ~Buffer() {
        if (p) RMM_Free(p);
    }
    uint8_t* p;
};

// Also copes with a partly filled set, as allocMaps leaves when it fails midway. Zeroing mapNext
// makes any later lookup count as out of range.
void freeMaps(State& s) {
    for (int i = 0; i < 6; ++i) {
        if (s.maps[i]) RMM_Free(s.maps[i]);
        s.maps[i] = nullptr;
        s.mapSize[i] = s.mapNext[i] = 0;
    }
    s.mapsInUse = false;
}

bool allocMaps(State& s) {
    for (int i = 0; i < 6; ++i) {
        s.maps[i] = static_cast<uint32_t*>(RMM_CallocName(500, sizeof(uint32_t), VX_HERE));
        if (!s.maps[i]) return false;
        // Numbering starts at 1; entry 0 stays zero from the calloc and means no style.
        s.mapSize[i] = 500, s.mapNext[i] = 1;
    }
    return true;
}

// The slot is the style's number in the file, so this has to run once per record, in file order:
// the third 605 record lands in maps[0][3]. When a map of 500 is full, a zeroed one of 1000
// replaces it. On failure the old map stays valid.
bool mapAppend(State& s, int t, uint32_t documentNumber) {
    if (s.mapNext[t] >= s.mapSize[t]) {
        const uint32_t size = s.mapSize[t] + 500;
        auto* grown = static_cast<uint32_t*>(RMM_CallocName(int32_t(size), sizeof(uint32_t), VX_HERE));
        if (!grown) return false;
        if (s.maps[t]) {
            memcpy(grown, s.maps[t], size_t(s.mapSize[t]) * sizeof(uint32_t));
            RMM_Free(s.maps[t]);
        }
        s.maps[t] = grown, s.mapSize[t] = size;
    }
    s.maps[t][s.mapNext[t]++] = documentNumber;
    return true;
}

// The list word of each table 605 to 612.
constexpr int kListWord[8] = {1, 2, 3, 0, 4, 5, 6, 7};

// These store in the machine's own byte order because they fill a style's memory layout, not a
// file; memcpy spares the target any alignment need.
void put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
// Fills 4 bytes of unit at offset 0 and 8 bytes of value at offset 8. Bytes 4 to 7 are not
// written, so the style has to be zeroed beforehand.
void putMeas(uint8_t* p, uint8_t unit, int32_t value) {
    EEL_MEAS m{unit, 0, 0};
    vxread_ReadMeasure(&m, value, unit);
    memcpy(p, &m.unit, 4);
    memcpy(p + 8, &m.value, 8);
}
// Keeps the low two bits of a signed byte for packing: -1 gives 3 and 5 gives 1.
uint32_t twoBits(int8_t v) { return uint32_t(int32_t(v)) & 3; }

// One style in its table's layout from a record; 0 when the record is shorter than its table.
size_t buildStyle(int table, const Fields& f, uint8_t* s) {
    // Every case checks the record's length before touching `s`, then zeroes the whole style so
    // that gaps and unset fields hold zeros. The return value is the element size passed to
    // STYLE_Append, and `s` must have room for the largest, 204 bytes.
    switch (table) {
    case 605:
        if (f.n < 25) return 0;
        memset(s, 0, 56);
        s[0] = f.u8(0), s[1] = f.u8(1) & 0xF;
        put16(s + 4, f.u16(2));
        s[8] = f.u8(4) ? 1 : 0;
        s[12] = f.u8(5);
        // Signed bytes are widened with their sign, so 0xFF in the file becomes 0xFFFFFFFF in the
        // 32-bit field and still means -1.
        put32(s + 16, uint32_t(int32_t(f.i8(6))));
        put32(s + 20, uint32_t(int32_t(f.i8(7))));
        put32(s + 32, uint32_t(int32_t(f.i8(8))));
        put32(s + 36, uint32_t(int32_t(f.i8(9))));
        put16(s + 48, f.u16(10));
        put16(s + 50, f.u16(12));
        put32(s + 28, uint32_t(int32_t(f.i8(14))));
        put32(s + 24, uint32_t(int32_t(f.i8(15))));
        put32(s + 40, uint32_t(int32_t(f.i8(16))));
        put32(s + 44, f.u32(17));
        put32(s + 52, f.u32(21));
        return 56;
    case 606: {
        if (f.n < 29) return 0;
        memset(s, 0, 52);
        s[0] = f.u8(0);
        put32(s + 4, uint32_t(int32_t(f.i8(1))));
        put32(s + 8, uint32_t(int32_t(f.i8(2))));
        put32(s + 12, f.u16(3));
        put32(s + 16, f.u16(5));
        put32(s + 20, uint32_t(int32_t(f.i8(7))));
        put32(s + 24, uint32_t(int32_t(f.i8(8))));
        put32(s + 28, uint32_t(int32_t(f.i8(9))));
        put32(s + 32, f.u32(10));
        s[36] = f.u8(14), s[37] = f.u8(15);
        put32(s + 40, f.rgb(16));
        // Five two-bit values packed upwards from bit 0, taken from bytes 19, 28, 20, 21 and 22 in
        // that order. With byte 19 = 1, byte 28 = 2 and the rest 0 the result is 1 | 2 << 2 = 9.
        const uint32_t m = twoBits(f.i8(19)) | twoBits(f.i8(28)) << 2 | twoBits(f.i8(20)) << 4 |
                           twoBits(f.i8(21)) << 6 | twoBits(f.i8(22)) << 8;
        put32(s + 44, m);
        put16(s + 48, f.u16(23));
        put16(s + 50, f.u16(25));
        return 52;
    }
    case 607:
        if (f.n < 33) return 0;
        memset(s, 0, 64);
        s[0] = f.u8(22), s[1] = f.u8(23);
        put32(s + 4, uint32_t(int32_t(f.i8(0))));
        put32(s + 8, uint32_t(int32_t(f.i8(1))));
        put32(s + 12, f.u16(2));
        put32(s + 16, uint32_t(int32_t(f.i8(4))));
        put32(s + 20, uint32_t(int32_t(f.i8(5))));
        put32(s + 24, f.u32(6));
        put32(s + 28, twoBits(f.i8(10)));
        s[32] = f.u8(11), s[33] = f.u8(12);
        put32(s + 36, twoBits(f.i8(13)));
        put16(s + 40, f.u16(14));
        put16(s + 42, f.u16(16));
        put32(s + 44, twoBits(f.i8(18)) | twoBits(f.i8(20)) << 2);
        put32(s + 48, uint32_t(int32_t(f.i8(21))));
        put32(s + 52, f.u32(24));
        put32(s + 56, f.rgb(30));
        s[60] = f.u8(28);
        return 64;
    case 608: {
        if (f.n < 28) return 0;
        const int cs = f.u8(25), ts = f.u8(26);
        // The style has 16 places for each list, so larger counts would write past them. The lists
        // are packed to their real counts in the file: with cs = 2 and ts = 1 the record needs 28
        // + 12 + 4 = 44 bytes, with the colours at 28, the bytes at 34, the words at 36 and the
        // two ts words at 40 and 42.
        if (cs > 16 || ts > 16 || f.n < size_t(28 + 6 * cs + 4 * ts)) return 0;
        memset(s, 0, 204);
        for (int i = 0; i < 6; ++i) put32(s + 4 * i, f.u32(size_t(4 * i)));
        s[24] = f.u8(24), s[25] = uint8_t(cs), s[26] = uint8_t(ts);
        for (int i = 0; i < cs; ++i) {
            put32(s + 44 + 4 * i, f.rgb(size_t(28 + 3 * i)));
            s[27 + i] = f.u8(size_t(28 + 3 * cs + i));
            put16(s + 108 + 2 * i, f.u16(size_t(28 + 4 * cs + 2 * i)));
        }
        for (int i = 0; i < ts; ++i) {
            put16(s + 140 + 2 * i, f.u16(size_t(28 + 6 * cs + 2 * i)));
            put16(s + 172 + 2 * i, f.u16(size_t(28 + 6 * cs + 2 * ts + 2 * i)));
        }
        return 204;
    }
    case 609: {
        if (f.n < 31) return 0;
        memset(s, 0, 64);
        putMeas(s, f.u8(5), f.i32(1));
        put32(s + 16, f.rgb(17));
        put32(s + 20, f.rgb(20));
        put32(s + 24, uint32_t(int32_t(f.i8(6))));
        // Byte 10 supplies the low four bits and byte 11 the eight above them: 0x03 and 0x12 give
        // 0x123.
        put32(s + 28, uint32_t(f.u8(10) & 0xF) | uint32_t(f.u8(11)) << 4);
        put32(s + 32, f.u8(8) & 1);
        put32(s + 36, twoBits(f.i8(9)) | twoBits(f.i8(13)) << 2);
        put32(s + 40, f.u16(29));
        put32(s + 44, uint32_t(int32_t(f.i8(24))));
        put32(s + 48, uint32_t(int32_t(f.i8(23))));
        s[52] = s[53] = 0xFF;
        return 64;
    }
    case 610: {
        if (f.n < 19) return 0;
        memset(s, 0, 40);
        putMeas(s, f.u8(5), f.i32(1));
        put32(s + 16, f.rgb(12));
        put32(s + 20, uint32_t(int32_t(f.i8(6))));
        put32(s + 24, uint32_t(f.u8(8)) << 3 | uint32_t(f.u8(9)) << 11);
        put16(s + 28, f.u16(10));
        // The file holds a 4-byte float but the style an 8-byte double, so the bits become a float
        // first and are then widened.
        float d = 0;
        const uint32_t bits = f.u32(15);
        memcpy(&d, &bits, 4);
        const double dv = d;
        memcpy(s + 32, &dv, 8);
        return 40;
    }
    case 611: {
        if (f.n < 26) return 0;
        memset(s, 0, 56);
        putMeas(s, f.u8(4), f.i32(0));
        s[24] = uint8_t(f.i8(5));
        // Completes the sign extension by hand: together with byte 24 the four bytes read as a
        // negative 32-bit number, so 0xFE stands for -2.
        if (f.i8(5) < 0) memset(s + 25, 0xFF, 3);
        put32(s + 28, f.u8(6) & 0xF);
        // Multiplied in 64 bits because a product such as 30000 × 100000 does not fit a signed
        // 32-bit integer; the low 32 bits are kept. A stored 45 becomes 4500000.
        put32(s + 40, uint32_t(int64_t(f.i16(7)) * 100000));
        put32(s + 16, f.rgb(11));
        put32(s + 20, f.rgb(17));
        put32(s + 32, f.u16(23));
        s[36] = s[37] = 0xFF;
        put32(s + 44, twoBits(f.i8(25)));
        return 56;
    }
    case 612: {
        if (f.n < 125) return 0;
        memset(s, 0, 184);
        put32(s, f.rgb(24));
        s[4] = f.u8(28);
        memcpy(s + 5, f.p + 29, 80);
        // The 80 copied bytes end at offset 84, so the terminator takes the last one's place and
        // the text holds at most 79 characters.
        s[84] = 0;
        // One unit byte serves all four measures of this record.
        const uint8_t unit = f.u8(1);
        putMeas(s + 88, unit, f.i32(2));
        putMeas(s + 104, unit, f.i32(6));
        putMeas(s + 144, unit, f.i32(10));
        putMeas(s + 160, unit, f.i32(14));
        put16(s + 120, f.u16(18));
        const uint8_t b0 = f.u8(0), b111 = f.u8(111);
        // Byte 0 is split: its low five bits stay at bits 0 to 4 and its next two move to bits 7
        // and 8, so 0x45 gives 5 | 2 << 7 = 0x105. The other bytes fill bits 10 to 17, 19 and 21
        // to 23; the bits between stay clear.
        const uint32_t bits = (b0 & 0x1Fu) | uint32_t((b0 >> 5) & 3) << 7 | uint32_t(f.u8(114) & 3) << 10 |
                              uint32_t(f.u8(115) & 3) << 12 | uint32_t(f.u8(116) & 7) << 14 |
                              ((b111 & 1) ? 1u << 17 : 0) | ((b111 & 2) ? 1u << 19 : 0) | uint32_t(f.u8(27) & 7) << 21;
        put32(s + 124, bits);
        s[128] = f.u8(117), s[129] = f.u8(118);
        put32(s + 132, f.rgb(119));
        put16(s + 136, f.u16(20));
        put16(s + 138, f.u16(22));
        s[140] = f.u8(110);
        s[176] = f.u8(112);
        return 184;
    }
    default: return 0;
    }
}

// The font definition of one record; the widths, aliases and data checked against the body.
int32_t fontRecord(const Fields& f) {
    // 114 is the shortest complete record: 109 fixed bytes, no widths, one byte for the alias
    // count and four for the data length.
    if (f.n < 114) return kBad;
    FontDescription d{};
    memcpy(d.faceName, f.p, 80);
    d.faceName[80] = 0;
    d.kind = f.u8(81), d.charset = f.u8(82);
    d.value = f.u16(85), d.pitchFamily = f.u16(87);
    d.height = f.i16(89), d.ascent = f.i16(91), d.descent = f.i16(93), d.externalLeading = f.i16(95);
    d.internalLeading = f.i16(97), d.missingWidth = f.i16(99);
    d.flags = f.u32(101) & 0xFFFF;
    const uint32_t first = f.u16(105), n = f.u16(107);
    // Widths past code 256 or past the body: the record is skipped.
    if (first + n > 256 || !f.has(109, 2 * size_t(n) + 1)) {
        Log(kMsgUnknown, 311, VXLPARAM(first + n), __LINE__);
        return kOk;
    }
    // With no widths both ends are 0; first + n - 1 would wrap below zero for first = 0. With
    // first = 32 and n = 96 the range is 32 to 127 and the alias count sits at byte 109 + 192 =
    // 301.
    d.first = uint16_t(n ? first : 0);
    d.last = uint16_t(n ? first + n - 1 : 0);
    for (uint32_t i = 0; i < n; ++i) d.widths[first + i] = f.i16(109 + 2 * i);
    size_t at = 109 + 2 * size_t(n);
    const uint8_t m = f.u8(at++);
    int32_t status = kOk;
    uint8_t* aliases = nullptr;
    if (m) {
        if (!f.has(at, 31 * size_t(m))) {
            Log(kMsgUnknown, 311, VXLPARAM(m), __LINE__);
            return kOk;
        }
        // The block starts with the count, followed by the 31-byte entries; the copy is cut to the
        // block's size, whatever the count says. If the allocation fails, the font is still
        // defined without aliases and kNoMemory is returned afterwards.
        aliases = static_cast<uint8_t*>(RMM_CallocName(1, FNT_ENCODING_BLOCK, VX_HERE));
        if (aliases) {
            aliases[0] = m;
            memcpy(aliases + 1, f.p + at, std::min<size_t>(31 * size_t(m), FNT_ENCODING_BLOCK - 1));
            d.encoding = aliases;
        } else {
            status = kNoMemory;
        }
        at += 31 * size_t(m);
    }
    const uint32_t L = f.u32(at);
    if (!f.has(at, 4)) {
        if (aliases) RMM_Free(aliases);
        return kBad;
    }
    at += 4;
    if (L) {
        // The data is preceded by a form byte, which has to be 0, and all L bytes must lie within
        // the record.
        if (f.u8(at) != 0 || !f.has(at + 1, L)) {
            // Data in a form this reader does not know: the font is defined without it.
            status = kFontData;
        } else {
            // Points into the record body itself, so the body must stay in place until
            // FNT_DefineFont has returned.
            d.embedded = const_cast<uint8_t*>(f.p + at + 1);
            d.embeddedLength = L;
        }
    }
    FNT_DefineFont(&d);
    if (aliases) RMM_Free(aliases);
    return status;
}

// The source tables of a style-referencing layer: word 2 of the layer's table record.
VxStyleTables* sourceTablesOf(OBJ_Object* layer) {
    auto* record = reinterpret_cast<VXLPARAM*>(layer ? ISL_GetProperty(layer, DOC_PROP_BLOCK) : 0);
    return record ? reinterpret_cast<VxStyleTables*>(record[2]) : nullptr;
}

// The tables hang on the root of the object tree, not on the layer. The result is null without a
// layer or root, and callers pass it on as kNoTables.
VxStyleTables* documentTables(OBJ_Object* layer) {
    OBJ_Object* root = layer ? OBJ_GetRootTrace(layer, __FILE__, __LINE__) : nullptr;
    return root ? reinterpret_cast<VxStyleTables*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr;
}

// The handle read through the window from its current position; the state of a read that is
// under way is kept and given back.
struct Standalone {
    In saved;
    bool active;
    // When the handle is the one already being read, nothing is swapped and the current buffer
    // goes on being used; opening a second window on it would lose the buffered position.
    explicit Standalone(OBJ_Object* h) : active(g_read.in.h != h) {
        if (!active) return;
        saved = std::move(g_read.in);
        g_read.in = In{};
        g_read.in.h = h;
        const int64_t p = tellOf(h);
        g_read.in.base = p < 0 ? 0 : p;
        g_read.in.handleAt = p >= 0;
        const int64_t end = sizeOf(h);
        g_read.in.end = end < 0 ? 0 : end;
    }
    ~Standalone() {
        if (!active) return;
        // The handle is set to the logical position before its window is dropped, as the window
        // may have read beyond it. Only then does the interrupted read get its state back.
        g_read.in.sync();
        g_read.in = std::move(saved);
    }
};

} // namespace

// ---- conversions every kind uses ----

uint8_t vxread_FontKindFromClass(uint8_t cls) {
    switch (cls) {
    case 0:
    case 1: return 1;
    case 2: return 0;
    case 3: return 37;
    case 4: return 39;
    case 5:
    case 6: return 36;
    default: return 1;
    }
}

namespace vxread {


// Reads records from `start` until the position reaches `end`, then returns to where the caller
// was, also after an error. Any status but kOk ends the list. The headers are read as version
// 0x3C, so they have 8 bytes.
int32_t ReadFontList(int64_t start, int64_t end) {
    In& in = g_read.in;
    if (end <= start) return kOk;
    const int64_t back = in.pos();
    in.seek(start);
    int32_t status = kOk;
    Bytes body;
    while (in.pos() < end) {
        vf::VxRecordHeader h{};
        if (!ReadHeader(&h, 0x3C)) {
            status = kBad;
            break;
        }
        if ((status = ReadBody(h.code, h.length, body)) != kOk) break;
        if ((status = vxread_ReadFontRecord(body.data(), body.size())) != kOk) break;
    }
    in.seek(back);
    return status;
}

} // namespace vxread

int32_t vxread_ReadFontRecord(const uint8_t* body, size_t length) { return fontRecord(Fields{body, length}); }

int32_t vxread_ReadFontList(OBJ_Object* h, int64_t start, int64_t end) {
    Standalone use(h);
    return ReadFontList(start, end);
}

// Appends the styles of a byte range to the document's lists and, with `map` set, records which
// document number each file number received. MapStyleSlow depends on those maps, so this has to
// run before the records that refer to styles. The reader returns to its old position at the end.
int32_t vxread_ReadParameterTables(OBJ_Object* h, VxStyleTables* tables, int64_t start, int64_t end, bool map) {
    if (!tables) return kNoTables;
    if (end <= start) return kOk;
    Standalone use(h);
    State& s = g_read;
    In& in = s.in;
    // Starts the numbering over while keeping the allocated maps; entry 0 stays the "no style"
    // answer.
    if (map)
        for (int i = 0; i < 6; ++i) {
            if (s.maps[i]) s.maps[i][0] = 0;
            s.mapNext[i] = 1;
        }
    const int64_t back = in.pos();
    in.seek(start);
    int32_t status = kOk;
    Bytes body;
    uint8_t style[256];
    while (in.pos() < end) {
        vf::VxRecordHeader h{};
        if (!ReadHeader(&h, 0x3C)) {
            status = kBad;
            break;
        }
        if ((status = ReadBody(h.code, h.length, body)) != kOk) break;
        // The body has been read by now, so an unexpected record is logged and passed over without
        // losing the place.
        if (h.code < vf::kRecFirstTable || h.code > vf::kRecLastTable) {
            Log(kMsgUnknown, h.code, VXLPARAM(in.pos() - 7), __LINE__);
            continue;
        }
        // Code 608 gives t = 3 and goes to list word 0; the lists are not in the order of the
        // codes.
        const int t = h.code - vf::kRecFirstTable;
        STYLE_List*& list = tables->lists[kListWord[t]];
        const size_t n = buildStyle(h.code, Fields{body.data(), body.size()}, style);
        // Stays 0 for a record that yields no style. If the second of three records is too short,
        // the map holds a, 0, b, so the file's number 3 still finds b.
        int32_t number = 0;
        if (n == 0) {
            // Shorter than its table: no style, but the file's numbering keeps its place.
            Log(kMsgUnknown, h.code, VXLPARAM(in.pos() - 7), __LINE__);
        } else {
            // Lists are created on their first style, so a table missing from the file leaves its
            // list pointer untouched.
            if (!list) list = STYLE_Create();
            number = list ? STYLE_Append(list, int32_t(n), style) : 0;
            if (number <= 0) {
                status = kNoMemory;
                break;
            }
        }
        // There are maps for 605 to 610 only; styles of 611 and 612 are appended without one.
        if (map && t < 6 && !mapAppend(s, t, uint32_t(number))) {
            status = kNoMemory;
            break;
        }
    }
    in.seek(back);
    return status;
}

// Reads the 7 and then the 87 header bytes from the current read, not from `h`, and leaves version
// and resolution in g_read for the record readers. Returns the tagged type, or -1.
int32_t vxread_ReadFileHeader(OBJ_Object* h, char* name, uint8_t version[2], bool symbol) {
    (void)h;
    In& in = g_read.in;
    uint8_t tagged[vf::kTaggedHeaderSize];
    if (!in.read(tagged, sizeof tagged)) return -1;
    int32_t type = 0;
    const int32_t v = TFL_CheckFileId(tagged, &type);
    if (v < -128) return -1;
    // Type 17 is accepted only when the caller asks for symbols; the other five always are.
    const bool vector = type == 12 || type == 14 || type == 16 || type == 18 || type == 20 || (type == 17 && symbol);
    if (!vector) {
        MSG_DispError(-1, -1, kMsgNotVx, 0, 0);
        return -1;
    }
    uint8_t head[vf::kFileHeaderSize];
    if (!in.read(head, sizeof head)) return -1;
    efl_read::Body body(head, sizeof head);
    vf::VxFileHeader fh{};
    if (!vf::TakeFileHeader(body, &fh)) return -1;
    if (name) memcpy(name, fh.name, vf::kNameSize);
    g_read.resolution = fh.resolution;
    version[0] = tagged[6];
    version[1] = 0;
    g_read.version = tagged[6];
    g_read.sub = 0;
    return type;
}

int32_t vxread_ReadRecordHeader(OBJ_Object*, uint16_t* code, uint16_t* attribute, uint32_t* length,
                                const uint8_t version[2]) {
    vf::VxRecordHeader h{};
    if (!ReadHeader(&h, version[0])) return -1;
    *code = h.code, *attribute = h.attribute, *length = h.length;
    return 0;
}

int32_t vxread_ReadLayerDescriptor(OBJ_Object*, char* name, EEL_MER* extent, int64_t* next, const uint8_t version[2]) {
    vf::VxRecordHeader h{};
    uint8_t b[101];
    In& in = g_read.in;
    // The descriptor's own code is not checked; a code of 0 still leaves its bytes.
    uint8_t head[8];
    // Sized by version alone, as the code is not examined here.
    const size_t hs = version[0] > vf::kLastShortHeaderVersion ? 8 : 7;
    if (!in.read(head, hs) || !in.read(b, sizeof b)) return -1;
    (void)h;
    Fields f{b, sizeof b};
    if (name) {
        memcpy(name, b, 80);
        name[80] = 0;
    }
    // The 101 bytes are the name field of 81, the extent of 16 at 81, and at 97 the position of
    // the first record, counted from the start of the file.
    if (extent) *extent = f.mer(81);
    *next = f.u32(97);
    return 0;
}

// Handles one record of the first pass. kEnd stops the pass, kOk lets it go on, and a negative
// result gives up the layer.
int32_t vxread_PrescanTables(const vf::VxRecordHeader& header, OBJ_Object* h, uint32_t* serial) {
    Bytes body;
    if (header.code == vf::kRecEnd) return kEnd;
    // Only the tables' position and the serial are wanted: other bodies are passed over,
    // their lengths still checked against the data left.
    if (header.code != vf::kRecTablesPosition && header.code != vf::kRecHotspotSerial) {
        In& in = g_read.in;
        // Has to be tested here because seek() clamps to the end and still succeeds, which would
        // hide a damaged length.
        if (int64_t(header.length) > in.left()) {
            Log(kMsgObject, header.code, 0, __LINE__);
            return kBad;
        }
        in.seek(in.pos() + int64_t(header.length));
        return kOk;
    }
    if (int32_t r = ReadBody(header.code, header.length, body)) return r;
    Fields f{body.data(), body.size()};
    // The body is a word of 8, then the start and end of the tables. For (8, 0, 0) the test 0 < 0
    // is false, so tablesFound stays false and ReadLayer discards the maps.
    if (header.code == vf::kRecTablesPosition && f.n >= 10 && f.u16(0) == 8) {
        // A layer of a native document keeps (8, 0, 0): the tables are the document's.
        g_read.tablesFound = f.u32(2) < f.u32(6);
        VxStyleTables* doc = documentTables(g_read.layer);
        const int32_t r = vxread_ReadParameterTables(h, doc, f.u32(2), f.u32(6), true);
        // A layer whose document has no style tables is still read; the lack of a place for the
        // styles is not an error.
        return r == kNoTables ? kOk : r;
    }
    if (header.code == vf::kRecHotspotSerial && f.n >= 4 && serial) *serial = f.u32(0);
    return kOk;
}

// Works in two passes: the first looks ahead for the parameter tables and builds the numbering
// maps, the second goes back and reads the records with them. The order matters because a record
// can refer to a style whose table stands later in the file.
int32_t vxread_ReadLayer(EEL_OBJECT* root, OBJ_Object* h, uint8_t version[2], uint32_t* serial) {
    State& s = g_read;
    Buffer points(kPointBuffer);
    Buffer ids(kLineStyleIds * sizeof(uint32_t));
    if (!points.p || !ids.p) return kNoMemory;
    s.points = points.p;
    s.lineStyles = reinterpret_cast<uint32_t*>(ids.p);
    // Line style ids start out mapped to themselves, so an id that nothing redefines keeps its own
    // number.
    for (size_t i = 0; i < kLineStyleIds; ++i) s.lineStyles[i] = uint32_t(i);
    const uint32_t format = uint32_t(ISL_GetProperty(s.layer, DOC_PROP_FORMAT));
    int32_t status = kOk;
    // A layer of a native document: its numbers are the document's already.
    if (format != FMT_MPAGE_SMF_V30 && format != FMT_MPAGE_SMF_INTERNAL) {
        if (!allocMaps(s)) {
            freeMaps(s);
            s.points = nullptr, s.lineStyles = nullptr;
            return kNoMemory;
        }
        s.mapsInUse = true;
        s.tablesFound = false;
        const int64_t back = s.in.pos();
        for (;;) {
            vf::VxRecordHeader hd{};
            if (!ReadHeader(&hd, version[0])) break;
            const int32_t r = vxread_PrescanTables(hd, h, serial);
            if (r < 0) {
                status = r;
                break;
            }
            // The tables end the first pass. A serial record further on is not missed, since the
            // second pass stores it as well.
            if (r == kEnd || hd.code == vf::kRecTablesPosition) break;
        }
        s.in.seek(back);
        // A file without tables of its own keeps the numbers of the document it came from.
        if (!s.tablesFound) freeMaps(s);
    }
    // A failure in the first pass skips this loop but not the clean-up below it. Running out of
    // headers counts as a normal end, so a layer without an end record is accepted.
    while (status >= 0) {
        vf::VxRecordHeader hd{};
        if (!ReadHeader(&hd, version[0])) {
            status = kOk;
            break;
        }
        uint32_t value = 0;
        status = vxread_ReadRecord(root, h, hd.code, hd.attribute, hd.length, version, &value, s.mapsInUse);
        if (hd.code == vf::kRecHotspotSerial && serial) *serial = value;
        if (hd.code == vf::kRecSubVersion) version[1] = s.sub = uint8_t(value);
        // Noted and then treated as success, so the remaining records are still read;
        // vxread_ReadFile reports it once the layer is through.
        if (status == kSuperseded) {
            s.superseded = true;
            status = kOk;
        }
        if (status == kEnd) break;
    }
    // Reached by failed reads too. The buffers end with this function, so the pointers to them in
    // the shared state must not outlive it.
    DropPending();
    freeMaps(s);
    s.points = nullptr, s.lineStyles = nullptr;
    return status;
}

// The style-referencing counterpart of vxread_ReadLayer: a single pass without numbering maps, as
// the records are resolved against `source`. The serial goes through s.serial, which
// vxread_ReadFile has set.
int32_t vxread_ReadLayer65(EEL_OBJECT* root, OBJ_Object* h, uint8_t version[2], VxStyleTables* source) {
    State& s = g_read;
    Buffer points(kPointBuffer);
    Buffer ids(kLineStyleIds * sizeof(uint32_t));
    if (!points.p || !ids.p) return kNoMemory;
    s.points = points.p;
    s.lineStyles = reinterpret_cast<uint32_t*>(ids.p);
    for (size_t i = 0; i < kLineStyleIds; ++i) s.lineStyles[i] = uint32_t(i);
    int32_t status = kOk;
    while (status >= 0) {
        vf::VxRecordHeader hd{};
        if (!ReadHeader(&hd, version[0])) {
            status = kOk;
            break;
        }
        uint32_t value = 0;
        status = vxread_ReadRecord65(root, h, hd.code, hd.attribute, hd.length, version, &value, source);
        if (hd.code == vf::kRecHotspotSerial && s.serial) *s.serial = value;
        if (hd.code == vf::kRecSubVersion) version[1] = s.sub = uint8_t(value);
        if (status == kSuperseded) {
            s.superseded = true;
            status = kOk;
        }
        if (status == kEnd) break;
    }
    DropPending();
    s.points = nullptr, s.lineStyles = nullptr;
    return status;
}

// Expects g_read.layer and g_read.map to be set by the caller. It sets up the input, reads the
// file header, and lets the version byte choose between the two dialects.
int32_t vxread_ReadFile(EEL_OBJECT* root, OBJ_Object* h, char* name, int32_t* type, int32_t* resolution,
                        uint32_t* serial, EEL_EDTDESC* d) {
    State& s = g_read;
    In& in = s.in;
    in = In{};
    in.h = h;
    const int64_t p = tellOf(h), end = sizeOf(h);
    if (p < 0 || end < 0) return kBad;
    in.base = p, in.end = end, in.handleAt = true;
    in.mapWhole();
    const int64_t bytes = end > p ? end - p : 0;
    // The check takes a 32-bit count, so larger sizes are capped at INT32_MAX instead of wrapping
    // to a negative number.
    if (COM_MemoryCheckBytes(kMsgMemoryError, kMsgMemoryWarning, int32_t(std::min<int64_t>(bytes, INT32_MAX))) != 0) {
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return kNoMemory;
    }
    s.d = d, s.serial = serial, s.superseded = false;
    s.fontListEnd = 0;
    s.hatch = HatchHead{};
    uint8_t version[2] = {};
    char headerName[vf::kNameSize] = {};
    const int32_t t = vxread_ReadFileHeader(h, headerName, version, true);
    if (t < 0) {
        Log(kMsgHeader, 0, 0, __LINE__);
        return kBad;
    }
    if (name) memcpy(name, headerName, vf::kNameSize);
    snprintf(s.fileName, sizeof s.fileName, "%s", headerName);
    if (type) *type = t;
    if (resolution) *resolution = s.resolution;
    int32_t status;
    if (version[0] == vf::kVersionStyles) {
        s.source = sourceTablesOf(s.layer);
        // This dialect has no tables to fall back on, so without the source document's tables the
        // file cannot be read.
        if (!s.source) return kBad;
        status = vxread_ReadLayer65(root, h, version, s.source);
    } else {
        s.source = nullptr;
        int64_t next = 0;
        if (vxread_ReadLayerDescriptor(h, nullptr, nullptr, &next, version) != 0) {
            Log(kMsgDescriptor, 0, 0, __LINE__);
            return kBad;
        }
        // The records need not follow the descriptor directly; its position field says where they
        // start.
        in.seek(next);
        AheadBegin(root, s.map, s.resolution);
        status = vxread_ReadLayer(root, h, version, serial);
    }
    // Any failure inside the layer, memory included, comes out as kBad; kNoMemory is returned only
    // by the check before reading.
    if (status < 0) return kBad;
    if (s.superseded) {
        Log(kMsgSuperseded, 0, 0, __LINE__);
        return kSuperseded;
    }
    return status;
}

// Reads a file into a layer that already has edit data with a root. It prepares the shared state
// from the layer's properties, runs vxread_ReadFile, then sets format, kind, map and extent. A
// failed read returns before those last steps.
int32_t vxread_ReadVXFile(OBJ_Object* layer, OBJ_Object* h) try {
    if (!layer || !h) return kBad;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d || !d->root) return EFL_READ_NOT_EDITABLE;
    State& s = g_read;
    s.layer = layer, s.d = d;
    s.view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    s.target = documentTables(layer);
    auto* colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    if (!colours || colours->capacity < 256) {
        colours = SEL_CLOR_Alloc(256);
        if (colours) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(colours));
        // Read back from the layer instead of using the new pointer, so the state refers to what
        // the layer really holds, also when the allocation failed.
        colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    }
    s.colours = colours;
    s.forgetColours();
    s.map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    // The old table is destroyed and its pointer cleared before reading, so a read that fails
    // early leaves no pointer to freed memory.
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(d->hatchTable));
    d->hatchTable = nullptr;
    char* name = reinterpret_cast<char*>(ISL_GetProperty(layer, DOC_PROP_NAME));
    int32_t type = 0, resolution = 0;
    s.ahead.root = d->root;
    int32_t status = vxread_ReadFile(d->root, h, nullptr, &type, &resolution, &d->open2[0], d);
    // The header's name becomes the layer's, through the layer's own setter.
    if (name && status >= 0) ISL_SetProperty(layer, DOC_PROP_NAME, VXLPARAM(s.fileName));
    // The order counts: sync() needs the position that the next line throws away. Afterwards the
    // handle stands where reading stopped, and the file copy and bodies are released on success
    // and failure alike.
    s.in.sync();
    s.in = In{};
    ReleaseBodies();
    if (status < 0) {
        AheadStop();
        s.layer = nullptr, s.colours = nullptr;
        return status;
    }
    d->formatId = uint32_t(vf::kFormatId);
    ISL_SetProperty(layer, DOC_PROP_FORMAT, vf::kFormatId);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, vf::kFormatId);
    int32_t kind = -1;
    // Must agree with kFileTypes in vxformat.h; types 14 and 17 both become kind 8.
    switch (type) {
    case 12: kind = 3; break;
    case 14:
    case 17: kind = 8; break;
    case 16: kind = 7; break;
    case 18: kind = 6; break;
    case 20: kind = 4; break;
    default: break;
    }
    if (kind >= 0) ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, kind);
    // The resolution goes into the map before any extent is worked out, because the extents are
    // computed through that map.
    if (s.map && resolution > 0) MPL_SetElemMap(resolution, resolution, 0, 0, s.map);
    if (!AheadFinish(d->root, s.map)) EEL_CalcObjectMer(s.map, d->root);
    if (s.view) {
        MPL_Rect extent{};
        if (EEL_GetElementMer(s.view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    }
    s.layer = nullptr, s.colours = nullptr;
    return status;
} catch (const std::bad_alloc&) {
    AheadStop();
    return kNoMemory;
}

// Called directly (the native document's layers, placed blocks), the reader keeps its own
// error log; through the read hub the hub keeps it.
EFL_EXPORT int32_t iEFL_ReadVXFile(OBJ_Object* layer, OBJ_Object* h) {
    // The log is opened before and closed after the read, whatever its result. It is closed under
    // the name from the file's header, which is known only after the read.
    iEFL_InitializeErrorLog();
    const int32_t r = vxread_ReadVXFile(layer, h);
    iEFL_TerminateErrorLog(g_read.fileName);
    return r;
}

EFL_EXPORT int32_t iEFL_ReadEmbeddedFontList(OBJ_Object* h, int32_t start, int32_t end) try {
    if (!h) return kBad;
    // Going through uint32_t keeps positions from 2 to 4 GB usable: an int32_t of -2147483648
    // means byte 2147483648. Sign extension would make it negative.
    return vxread_ReadFontList(h, int64_t(uint32_t(start)), int64_t(uint32_t(end)));
} catch (const std::bad_alloc&) {
    return kNoMemory;
}

EFL_EXPORT int32_t iEFL_ReadParameterTables(OBJ_Object* h, VxStyleTables* tables, int32_t start, int32_t end) try {
    if (!tables) return kNoTables;
    if (!h) return kBad;
    // Passes false for `map`, so the numbering maps of a layer being read are left alone.
    return vxread_ReadParameterTables(h, tables, int64_t(uint32_t(start)), int64_t(uint32_t(end)), false);
} catch (const std::bad_alloc&) {
    return kNoMemory;
}
