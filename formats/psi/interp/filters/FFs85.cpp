// ASCII85Decode and ASCII85Encode.
#include <cstring>

#include "filters.h"

namespace {
struct A85 : PsFilter {
    unsigned char group[4];
    int32_t groupLength;
    int32_t column;
};
bool blank(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// After '~': the '>' (or the end) is consumed; anything else goes back to the source.
void endMarker(PsFilter* f) {
    PsStream* in = PS_FilterSource(f);
    const int c = in->getc(in);
    if (c >= 0 && c != '>') in->unget(in);
    f->ended = 1;
}
int a85Fill(PsFilter* f) {
    PsStream* in = PS_FilterSource(f);
    uint32_t digits[5];
    int32_t n = 0;
    unsigned char out[8];
    int32_t produced = 0;
    while (n < 5) {
        const int c = in->getc(in);
        if (c < 0) {
            f->ended = 1;
            break;
        }
        if (blank(c)) continue;
        if (c == '~') {
            endMarker(f);
            break;
        }
        if (c == 'z') {
            // Four zero bytes, also inside a group (where the group so far is kept). Between
            // groups it is a group of its own: the end marker after it is looked for below.
            const unsigned char zeros[4] = {0, 0, 0, 0};
            if (n > 0) return PS_FilterQueue(f, zeros, 4);
            std::memcpy(out, zeros, 4);
            produced = 4;
            break;
        }
        if (c < '!' || c > 'u') continue;
        digits[n++] = uint32_t(c - '!');
    }
    if (produced) {
    } else if (n == 5) {
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) v = v * 85 + digits[i];
        // Five digits above 2^32 - 1 are not a group: they end the data.
        if (v > 0xFFFFFFFFull) {
            f->ended = 1;
            return 0;
        }
        for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
        produced = 4;
    } else if (n >= 2) {
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) v = v * 85 + (i < n ? digits[i] : 84);
        for (int i = 0; i < n - 1; ++i) out[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
        produced = n - 1;
    }
    if (!f->ended && produced) {
        // Look ahead so that the source stands after the end marker once the last group is read.
        for (;;) {
            const int c = in->peek(in);
            if (c < 0 || !blank(c)) {
                if (c == '~') {
                    in->advance(in);
                    endMarker(f);
                }
                break;
            }
            in->advance(in);
        }
    }
    if (produced == 0) return f->ended ? 0 : 1;
    return PS_FilterQueue(f, out, produced);
}
void put5(PsStream* out, uint32_t v, int32_t chars) {
    char c[5];
    for (int i = 4; i >= 0; --i) {
        c[i] = char('!' + v % 85);
        v /= 85;
    }
    for (int32_t i = 0; i < chars; ++i) out->putc(out, c[i]);
}
int a85Putc(PsStream* s, int byte) {
    auto* a = static_cast<A85*>(s);
    a->group[a->groupLength++] = static_cast<unsigned char>(byte);
    if (a->groupLength < 4) return 1;
    a->groupLength = 0;
    PsStream* out = PS_FilterSource(s);
    const uint32_t v = uint32_t(a->group[0]) << 24 | uint32_t(a->group[1]) << 16 | uint32_t(a->group[2]) << 8 |
                       a->group[3];
    if (v == 0) {
        out->putc(out, 'z');
        a->column += 1;
    } else {
        put5(out, v, 5);
        a->column += 5;
    }
    if (a->column > 69) {
        out->putc(out, '\n');
        a->column = 0;
    }
    return 1;
}
void a85Finish(PsFilter* f) {
    auto* a = static_cast<A85*>(f);
    if (!f->writable(f) || !f->source) return;
    PsStream* out = PS_FilterSource(f);
    if (a->groupLength > 0) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | (i < a->groupLength ? a->group[i] : 0);
        put5(out, v, a->groupLength + 1);
        a->groupLength = 0;
    }
    out->putc(out, '~');
    out->putc(out, '>');
}
}  // namespace

PsStream* PS_OpenASCII85Filter(PsStream* source, int mode) {
    PsFilter* f = PS_NewFilter(source, mode, PSK_A85, 64, sizeof(A85));
    if (!f) return nullptr;
    if (mode == 1) {
        f->fill = a85Fill;
    } else {
        f->putc = a85Putc;
        f->finish = a85Finish;
    }
    return f;
}
