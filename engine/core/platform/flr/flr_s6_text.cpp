// The S6 text encoding: three bytes as four six-bit characters, in lines of 76 characters
// framed by '?', ended by "0000000000*". One encoder and one decoder per process.
#include "flr_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace {

// Converts bytes to printable characters and back over a handle, keeping all progress in g_s6, so
// one stream at a time can run in each direction. Writing goes FLR_InitS6Write, FLR_S6Write as
// often as needed, then FLR_S6Close, which pads and writes the end. Reading goes FLR_InitS6Read,
// FLR_S6Read, FLR_S6CloseRead. The last one clears the encoder's state too, so it must not run in
// the middle of a write.
constexpr int32_t kBufferSize = 2048;
constexpr int32_t kLineChars = 76;
constexpr int32_t kLineBytes = 80;
// Tested only after a frame, when the count is a multiple of 80, so the flush really comes at
// 2000, after 25 lines, and still fits the buffer.
constexpr int32_t kFlushAt = 1970;
constexpr char kEndMarker[] = "0000000000*";

struct S6State {
    uint8_t* out; // encoder
    int32_t outCount;
    uint8_t leftover[2];
    int32_t leftoverCount;
    uint8_t* in; // decoder
    int32_t inCount;
    int32_t inPos;
    bool ended;    // the end of the data was seen
    bool inputEnd; // no more input to read
    uint8_t pending[3];
    int32_t pendingCount;
    int32_t pendingPos;
} g_s6;

// Values 27 to 30 and 59 to 63 are moved to other characters: 27 gives 0x5B, then ';', and 59
// gives 0x7B, then '+'. No result is '?', '*' or '0', which the decoder takes as framing or end.
uint8_t EncodeChar(uint32_t v) {
    uint8_t c = uint8_t(v | 0x40);
    if (c >= 0x5B && c <= 0x5E) return uint8_t(c - 0x20);
    if (c >= 0x7B) return uint8_t(c - 0x50);
    return c;
}

// Bytes 4D 61 6E split into 19, 22, 5 and 46 and come out as "SVEn".
void PutGroup(const uint8_t* b) {
    uint32_t v = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    uint8_t* p = g_s6.out + g_s6.outCount;
    p[0] = EncodeChar(v >> 18 & 63);
    p[1] = EncodeChar(v >> 12 & 63);
    p[2] = EncodeChar(v >> 6 & 63);
    p[3] = EncodeChar(v & 63);
    g_s6.outCount += 4;
}

void PutFrame() {
    memcpy(g_s6.out + g_s6.outCount, "?\r\n?", 4);
    g_s6.outCount += 4;
}

int32_t Flush(OBJ_Object* h) {
    int32_t n = g_s6.outCount;
    // Reset before the write, so characters are not kept for a retry if it fails.
    g_s6.outCount = 0;
    return n ? FLR_Write(h, g_s6.out, n) : 0;
}

bool Refill(OBJ_Object* h) {
    if (g_s6.inputEnd) return false;
    int32_t n = FLR_Read(h, g_s6.in, kBufferSize);
    if (n < 0) n = 0;
    g_s6.inCount = n;
    g_s6.inPos = 0;
    // A short or failed read counts as the end of input, and a '*' is planted after the data to
    // stop the decoder. Input of exactly 2048 bytes gets its '*' on the next refill, which reads
    // nothing.
    if (n < kBufferSize) {
        g_s6.in[n] = '*';
        g_s6.inCount = n + 1;
        g_s6.inputEnd = true;
    }
    return true;
}

// The next character, -1 when the input is exhausted.
int NextChar(OBJ_Object* h) {
    if (g_s6.inPos >= g_s6.inCount && !Refill(h)) return -1;
    return g_s6.in[g_s6.inPos++];
}

// The six-bit value of the next data character; the end ('*' or the end marker) gives 0.
uint32_t NextValue(OBJ_Object* h) {
    for (;;) {
        // Once the end is seen, the rest of a group of four is filled with zeros.
        if (g_s6.ended) return 0;
        int c = NextChar(h);
        if (c < 0) {
            g_s6.ended = true;
            return 0;
        }
        if (c == '?') {
            // Line framing: skip through the next '?'.
            do c = NextChar(h);
            while (c >= 0 && c != '?');
            if (c < 0) g_s6.ended = true;
            continue;
        }
        if (c == '*' || c == '0') {
            // The end marker begins with '0', which no data character is.
            g_s6.ended = true;
            return 0;
        }
        if (c >= 0x40) return uint32_t(c & 63);
        if (c >= '+' && c <= '/') return uint32_t(c - '+' + 0x3B);
        if (c >= ';' && c <= '>') return uint32_t(c - ';' + 0x1B);
        return 0;
    }
}

} // namespace

void* FLR_InitS6Write(void) {
    if (!g_s6.out) g_s6.out = static_cast<uint8_t*>(RMM_AllocName(kBufferSize, 1, VX_HERE));
    g_s6.outCount = 0;
    g_s6.leftoverCount = 0;
    return g_s6.out;
}

// Returns the bytes encoded in whole groups, including those carried over, not the count taken in.
// With 2 left over and 5 new bytes it returns 6 and keeps 1 for the next call.
int32_t FLR_S6Write(OBJ_Object* h, const void* data, int32_t count) {
    if (!g_s6.out || count < 0 || (count > 0 && !data)) return -1;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int32_t used = 0;
    int32_t i = 0;
    uint8_t group[3];
    for (;;) {
        int32_t have = g_s6.leftoverCount;
        memcpy(group, g_s6.leftover, size_t(have));
        while (have < 3 && i < count) group[have++] = in[i++];
        if (have < 3) {
            memcpy(g_s6.leftover, group, size_t(have));
            g_s6.leftoverCount = have;
            break;
        }
        g_s6.leftoverCount = 0;
        PutGroup(group);
        used += 3;
        // A line is full after 19 groups, that is 57 bytes of data.
        if (g_s6.outCount % kLineBytes == kLineChars) {
            PutFrame();
            if (g_s6.outCount >= kFlushAt && Flush(h) < 0) return -1;
        }
    }
    return used;
}

// A last partial group is padded with zero bytes, and the padding is not recorded: one byte
// written reads back as three. The output buffer stays allocated for the next FLR_InitS6Write.
int32_t FLR_S6Close(OBJ_Object* h) {
    if (!g_s6.out) return -1;
    if (g_s6.leftoverCount > 0) {
        uint8_t group[3] = {0, 0, 0};
        memcpy(group, g_s6.leftover, size_t(g_s6.leftoverCount));
        g_s6.leftoverCount = 0;
        PutGroup(group);
    }
    // A line that has just been framed needs no second frame.
    if (g_s6.outCount % kLineBytes != 0 || g_s6.outCount == 0) PutFrame();
    if (Flush(h) < 0) return -1;
    return FLR_Write(h, kEndMarker, int32_t(sizeof kEndMarker - 1));
}

void* FLR_InitS6Read(void) {
    if (!g_s6.in) g_s6.in = static_cast<uint8_t*>(RMM_AllocName(kBufferSize + 1, 1, VX_HERE));
    g_s6.inCount = g_s6.inPos = 0;
    g_s6.ended = g_s6.inputEnd = false;
    g_s6.pendingCount = g_s6.pendingPos = 0;
    return g_s6.in;
}

int32_t FLR_S6Read(OBJ_Object* h, void* destination, int32_t count) {
    if (!g_s6.in || count < 0 || (count > 0 && !destination)) return -1;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t got = 0;
    while (got < count) {
        if (g_s6.pendingPos < g_s6.pendingCount) {
            out[got++] = g_s6.pending[g_s6.pendingPos++];
            continue;
        }
        if (g_s6.ended) break;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 6 | NextValue(h);
        // Nothing but the end was found. A group cut short with some nonzero bits is still
        // delivered, and a zero group before the end is ordinary data.
        if (g_s6.ended && v == 0) break;
        g_s6.pending[0] = uint8_t(v >> 16);
        g_s6.pending[1] = uint8_t(v >> 8);
        g_s6.pending[2] = uint8_t(v);
        // Bytes the caller has no room for stay here for the next call: asking for one byte leaves
        // two.
        g_s6.pendingCount = 3;
        g_s6.pendingPos = 0;
    }
    return got;
}

void FLR_S6CloseRead(void) {
    RMM_Free(g_s6.in);
    RMM_Free(g_s6.out);
    g_s6 = S6State{};
}
