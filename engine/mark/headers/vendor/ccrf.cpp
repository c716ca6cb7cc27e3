// CCRF files: a 51-byte text header and a stream of command, run and literal records,
// parsed across the reader's 2048-byte blocks to count the image's lines.
#include <vector>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kCcrfModule[] = "helccrf";
constexpr int32_t kCcrfFamily = 6912;
constexpr uint32_t kCcrfHead = 51;
constexpr uint32_t kCcrfBlock = 2048;

enum Step : int32_t { kStart, kZero, kCommand, kLongLow, kLongValue, kRunValue, kLiteral };

// One record complete: its data bytes counted, a line for each bytes-per-line reached.
void Complete(HEL_CcrfState* s, uint32_t data) {
    s->counter += data;
    if (s->counter >= s->bytesPerLine) {
        ++s->lines;
        s->counter = 0;
    }
    s->step = kStart;
}

// Feeds one byte of the stream; false for a command type without a length.
bool Feed(HEL_CcrfState* s, uint8_t c) {
    switch (s->step) {
    case kStart:
        if (c == 0) {
            s->step = kZero;
        } else if (c < 0x80) {
            s->pending = c, s->step = kRunValue;
        } else if (c == 0x80) {
            Complete(s, 0);
        } else {
            s->literal = s->pending = c - 0x80u, s->step = kLiteral;
        }
        return true;
    case kZero:
        if (c >= 0x80) {
            s->pending = uint32_t(c - 0x80) << 8, s->step = kLongLow;
            return true;
        }
        if (helccrf_CommandLength(c) < 0) return false;
        s->command[0] = 0, s->command[1] = c, s->have = 2, s->step = kCommand;
        break;
    case kCommand: s->command[s->have++] = c; break;
    case kLongLow: s->pending |= c, s->step = kLongValue; return true;
    case kLongValue: case kRunValue: Complete(s, s->pending); return true;
    case kLiteral:
        if (--s->pending == 0) Complete(s, s->literal);
        return true;
    default: return false;
    }
    // A command applies once all its bytes are in.
    if (s->have >= uint32_t(helccrf_CommandLength(s->command[1]))) {
        helccrf_ApplyCommand(s, s->command);
        Complete(s, 0);
    }
    return true;
}

} // namespace

extern "C" {

int32_t helccrf_CommandLength(int32_t type) {
    switch (type) {
    case 0: case 2: case 3: return 2;
    case 1: return 5;
    case 4: case 5: return 4;
    case 6: case 7: case 8: case 9: case 10: case 12: return 3;
    case 11: return 7;
    default: return -1;
    }
}

int32_t helccrf_ApplyCommand(HEL_CcrfState* s, const uint8_t* c) {
    if (!s || !c) return -1;
    switch (c[1]) {
    case 4: s->bytesPerLine = Be16(c + 2); break;
    case 1: s->lines = Be16(c + 2) * 200u; break;
    case 5: s->value5 = Be16(c + 2); break;
    case 6: s->value6 = c[2]; break;
    case 8: s->value8 = c[2]; break;
    default: break;
    }
    return 0;
}

int32_t helccrf_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    HEL_CcrfState s{};
    const int64_t start = Tell(f);
    if (start < 0 || !ReadExact(f, raw, kCcrfHead)) return kShort;
    *size = kCcrfHead;
    std::vector<uint8_t> block(kCcrfBlock);
    for (;;) {
        const int32_t n = FLR_Read(f, block.data(), int32_t(kCcrfBlock));
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) {
            if (s.step == kLiteral) {
                // The rest of a literal (cut at the block's end or not) is skipped at once.
                const uint32_t skip = std::min<uint32_t>(s.pending, uint32_t(n - i));
                s.pending -= skip;
                i += int32_t(skip) - 1;
                if (s.pending == 0) Complete(&s, s.literal);
                continue;
            }
            if (!Feed(&s, block[size_t(i)])) return kShort;
        }
    }
    if (!SeekTo(f, start + kCcrfHead)) return kShort;
    const uint64_t width = uint64_t(s.bytesPerLine) * 8;
    const uint32_t lines = uint32_t(std::min<uint64_t>(s.lines, INT32_MAX));
    if (!OneStrip(h, lines, uint32_t(width), 0, 0)) return kShort;
    h->format = kCcrfFamily | 25;
    h->xres = h->yres = 200;
    return 0;
}

int32_t helccrf_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint8_t b[75];
    memcpy(b, kCcrfDefault.bytes, 75);
    PutBe16(b + 62, (Size(h->width) + 7) / 8);
    return WriteAll(f, b, 75, kCcrfModule, __LINE__);
}

} // extern "C"
