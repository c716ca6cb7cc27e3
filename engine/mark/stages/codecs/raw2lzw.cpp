// LZW encoding of lines: TIFF strips (codes most significant bit first, one code early) or
// GIF image data in 255-byte sub-blocks ending 00 3B.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "raw2lzw";
constexpr int32_t kGifFormat = 15360;
constexpr int32_t kHashSize = 9029;
constexpr int32_t kLongest = 997;

// GIF: the prefix code and the byte as a key (prefix << 8 | byte) above the string's 12-bit
// code; TIFF: the prefix's slot and the byte, the codes apart. All ones when empty; the
// table stays in the first-level cache.
using Slot = uint32_t;
constexpr Slot kEmpty = 0xFFFFFFFF;

inline Slot MakeSlot(int32_t key, int32_t code) { return uint32_t(key) << 12 | uint32_t(code); }

struct EncodeState {
    int32_t lineBytes;
    int32_t linesPerStrip;
    int32_t gif;
    int32_t startWidth, clear, end;
    int32_t width, next;
    int32_t string;  // code of the current string, -1 for none
    int32_t length;  // of the current string
    int32_t lines;
    int32_t stripOpen;
    int32_t finished;
    uint32_t bits;   // partial output
    int32_t count;
    uint8_t* out;    // this call's coded bytes
    int32_t outLength;
    int32_t outCap;
    uint8_t block[256];
    int32_t blockFill;
    Slot hash[kHashSize];
    uint16_t codes[kHashSize]; // TIFF: the code of the string whose key is in the slot
    int32_t stringId;          // TIFF: the current string's slot
};

void PutByte(EncodeState& s, uint8_t b) {
    if (!s.gif) {
        if (s.outLength < s.outCap) s.out[s.outLength++] = b;
        return;
    }
    s.block[s.blockFill++] = b;
    if (s.blockFill == 255) {
        if (s.outLength + 256 <= s.outCap) {
            s.out[s.outLength++] = 0xFF;
            memcpy(s.out + s.outLength, s.block, 255);
            s.outLength += 255;
        }
        s.blockFill = 0;
    }
}

void PutCode(EncodeState& s, int32_t code) {
    if (s.gif) {
        s.bits |= uint32_t(code) << s.count;
        s.count += s.width;
        while (s.count >= 8) {
            PutByte(s, uint8_t(s.bits));
            s.bits >>= 8;
            s.count -= 8;
        }
    } else {
        s.bits = s.bits << s.width | uint32_t(code);
        s.count += s.width;
        while (s.count >= 8) {
            PutByte(s, uint8_t(s.bits >> (s.count - 8)));
            s.count -= 8;
        }
    }
}

void Empty(EncodeState& s) {
    memset(s.hash, 0xFF, sizeof s.hash);
    s.width = s.startWidth;
}

inline int32_t Find(const Slot* hash, int32_t prefix, int32_t byte, int32_t* slot) {
    int32_t i = (byte << 4) ^ prefix; // below 8,192, inside the table
    const int32_t step = i == 0 ? 1 : kHashSize - i;
    const int32_t key = prefix << 8 | byte;
    for (;;) {
        const Slot h = hash[i];
        if (int32_t(h >> 12) == key) return int32_t(h & 0xFFF);
        if (h == kEmpty) break;
        i -= step;
        if (i < 0) i += kHashSize;
    }
    *slot = i;
    return -1;
}

// Starts the table over after the string's code: a clear code, then `byte` at once.
void Restart(EncodeState& s, int32_t byte) {
    PutCode(s, s.clear);
    Empty(s);
    PutCode(s, byte);
    s.next = s.end + 2;
    s.string = -1;
    s.length = 0;
}

void Grow(EncodeState& s, int32_t added) {
    if (s.gif) {
        if (s.width < 12 && added == (1 << s.width)) ++s.width;
    } else if (s.width < 12 && s.next == (1 << s.width)) {
        ++s.width;
    }
}

void StartStrip(EncodeState& s) {
    Empty(s);
    PutCode(s, s.clear);
    s.next = s.end + 1;
    s.string = -1;
    s.length = 0;
    s.stripOpen = 1;
}

void Code(EncodeState& s, const uint8_t* data, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t byte = data[i];
        if (s.string < 0) {
            s.string = byte;
            s.length = 1;
            continue;
        }
        int32_t slot = 0;
        const int32_t found = Find(s.hash, s.string, byte, &slot);
        if (found >= 0) {
            if (s.length + 1 < kLongest + 1) {
                s.string = found;
                ++s.length;
                continue;
            }
            // No string longer than 997 bytes: the table starts over.
            PutCode(s, s.string);
            Restart(s, byte);
            continue;
        }
        PutCode(s, s.string);
        const int32_t added = s.next++;
        s.hash[slot] = MakeSlot(s.string << 8 | byte, added);
        Grow(s, added);
        if ((s.gif ? added : s.next) == 4094) {
            Restart(s, byte);
            continue;
        }
        s.string = byte;
        s.length = 1;
    }
}

// TIFF strips as `Code` codes them, with the coder's state held in locals: every coded byte
// written through `out` could otherwise alias the state and force it back to memory. A
// string is known here by its table slot (a single byte by kTiffSlots + the byte), so the
// next look-up's place is known before the table has answered and the processor runs
// ahead; the codes sit beside the keys. The slot is a multiplicative hash of the key, the
// next free one on a collision, so that a string's child never lands on the string itself.
constexpr int32_t kTiffSlots = 8192; // a power of two, within kHashSize

inline int32_t TiffSlot(Slot key) { return int32_t((key * 2654435761u) >> 19); }

void CodeTiff(EncodeState& s, const uint8_t* data, int32_t n) {
    Slot* const keys = s.hash;
    uint16_t* const codes = s.codes;
    int32_t id = s.string < 0 ? -1 : s.stringId;
    int32_t length = s.length, next = s.next, width = s.width, count = s.count;
    uint32_t bits = s.bits;
    uint8_t* const out = s.out;
    int32_t fill = s.outLength;
    const int32_t cap = s.outCap, clear = s.clear, startNext = s.end + 2, startWidth = s.startWidth;
    auto codeOf = [&](int32_t at) { return at >= kTiffSlots ? at - kTiffSlots : int32_t(codes[at]); };
    auto put = [&](int32_t code) {
        bits = bits << width | uint32_t(code);
        count += width;
        while (count >= 8) {
            count -= 8;
            if (fill < cap) out[fill++] = uint8_t(bits >> count);
        }
    };
    auto restart = [&](int32_t byte) {
        put(clear);
        memset(keys, 0xFF, sizeof s.hash);
        width = startWidth;
        put(byte);
        next = startNext;
        id = -1;
        length = 0;
    };
    for (int32_t i = 0; i < n; ++i) {
        const int32_t byte = data[i];
        if (id < 0) {
            id = kTiffSlots + byte;
            length = 1;
            continue;
        }
        const Slot key = uint32_t(id) << 8 | uint32_t(byte);
        int32_t at = TiffSlot(key);
        Slot h;
        while ((h = keys[at]) != key && h != kEmpty) at = (at + 1) & (kTiffSlots - 1);
        if (h == key) {
            if (length < kLongest) {
                id = at;
                ++length;
                continue;
            }
            put(codeOf(id));
            restart(byte);
            continue;
        }
        put(codeOf(id));
        keys[at] = key;
        codes[at] = uint16_t(next);
        ++next;
        if (width < 12 && next == (1 << width)) ++width;
        if (next == 4094) {
            restart(byte);
            continue;
        }
        id = kTiffSlots + byte;
        length = 1;
    }
    s.string = id < 0 ? -1 : codeOf(id);
    s.stringId = id;
    s.length = length, s.next = next, s.width = width, s.count = count, s.bits = bits;
    s.outLength = fill;
}

// The string's code and the end code; TIFF pads its last byte with zeros and counts it,
// GIF closes its sub-blocks and the image.
void EndStrip(EncodeState& s) {
    if (s.string >= 0) PutCode(s, s.string);
    PutCode(s, s.end);
    s.string = -1;
    s.stripOpen = 0;
    if (s.count > 0) {
        const int32_t pad = 8 - s.count;
        if (s.gif) {
            PutByte(s, uint8_t(s.bits));
        } else {
            PutByte(s, uint8_t(s.bits << pad));
        }
        s.bits = 0;
        s.count = 0;
    }
    if (s.gif) {
        if (s.outLength + s.blockFill + 3 <= s.outCap) {
            if (s.blockFill) {
                s.out[s.outLength++] = uint8_t(s.blockFill);
                memcpy(s.out + s.outLength, s.block, size_t(s.blockFill));
                s.outLength += s.blockFill;
            }
            s.out[s.outLength++] = 0x00;
            s.out[s.outLength++] = 0x3B;
        }
        s.blockFill = 0;
        s.finished = 1;
    }
}

int32_t SendCoded(PipeLine* p, Trans* self, EncodeState& s, Msg* out) {
    out->length = uint32_t(s.outLength);
    return Send(p, self);
}

int32_t EncodeProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<EncodeState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        if (!s->finished && (s->stripOpen || s->gif)) {
            ICL_StartOutList(p);
            Msg* out = ICL_GetNextOutMsg(p);
            if (!out || !out->data) return -1;
            s->out = out->data;
            s->outCap = int32_t(out->capacity);
            s->outLength = 0;
            if (!s->stripOpen) StartStrip(*s);
            EndStrip(*s);
            s->finished = 1;
            if (int32_t r = SendCoded(p, self, *s, out)) return r;
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (s->finished) return ICL_END;
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    s->out = out->data;
    s->outCap = int32_t(out->capacity);
    s->outLength = 0;
    if (!s->stripOpen) StartStrip(*s);
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), uint32_t(s->lineBytes)));
    if (s->gif)
        Code(*s, in ? in->data : nullptr, n);
    else
        CodeTiff(*s, in ? in->data : nullptr, n);
    ++s->lines;
    if (!s->gif && s->linesPerStrip > 0 && s->lines % s->linesPerStrip == 0) EndStrip(*s);
    return SendCoded(p, self, *s, out);
}

} // namespace

int32_t iTRL_OpenRAWtoLZW(PipeLine* p, int32_t lineBytes, int32_t linesPerStrip, int32_t bits, int32_t format) {
    if (lineBytes <= 0 || lineBytes > (1 << 26)) return -1;
    auto* s = NewContext<EncodeState>(kModule);
    if (!s) return -1;
    s->lineBytes = lineBytes;
    s->linesPerStrip = linesPerStrip;
    s->gif = format == kGifFormat;
    const bool small = s->gif && bits == 1;
    s->startWidth = small ? 3 : 9;
    s->clear = small ? 4 : 256;
    s->end = s->clear + 1;
    s->string = -1;
    // Room for a line coded at 12 bits a byte, the strip's end and (GIF) the sub-block bytes.
    int64_t size = int64_t(lineBytes) * (bits == 24 ? 4 : 2);
    if (s->gif) size = std::max<int64_t>(int64_t(lineBytes) * 4, 256);
    size += 16;
    return AddNode(p, EncodeProc, s, int32_t(size), ICL_KIND_FILTER, TRL_MSB);
}
