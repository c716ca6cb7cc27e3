// ASCIIHexDecode and ASCIIHexEncode.
#include "filters.h"

namespace {
struct Hex : PsFilter {
    // Digits written since the last newline; only the encoder uses it.
    int32_t column;
};
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
int hexFill(PsFilter* f) {
    PsStream* in = PS_FilterSource(f);
    unsigned char out[64];
    int32_t n = 0;
    // The pending high digit can be a local because a call stops only after a whole pair or at the
    // end of the data, so no half byte has to survive until the next fill.
    int high = -1;
    bool end = false;
    while (n < int32_t(sizeof out)) {
        const int c = in->getc(in);
        if (c < 0) {
            end = true;
            break;
        }
        // The marker itself is consumed, so the source is left just past it.
        if (c == '>') {
            end = true;
            break;
        }
        const int v = hexValue(c);
        if (v < 0) continue;  // blanks and every other byte are skipped
        if (high < 0) {
            high = v;
        } else {
            out[n++] = static_cast<unsigned char>(high << 4 | v);
            high = -1;
            // Stop at a pair boundary once something came, so the source is read no further
            // than needed.
            if (n >= 16) break;
        }
    }
    if (end) {
        // An odd last digit counts as the high half with a zero low half: "ABC>" gives AB C0.
        // There is room, since n is at most 15 here.
        if (high >= 0) out[n++] = static_cast<unsigned char>(high << 4);
        f->ended = 1;
    }
    if (n == 0) return 0;
    return PS_FilterQueue(f, out, n);
}
const char kDigits[] = "0123456789ABCDEF";
int hexPutc(PsStream* s, int byte) {
    auto* h = static_cast<Hex*>(s);
    PsStream* out = PS_FilterSource(s);
    out->putc(out, kDigits[(byte >> 4) & 15]);
    out->putc(out, kDigits[byte & 15]);
    h->column += 2;
    // The column moves in steps of two, so a line breaks after 78 digits, that is 39 bytes, and
    // never inside a pair.
    if (h->column > 77) {
        out->putc(out, '\n');
        h->column = 0;
    }
    return 1;
}
void hexFinish(PsFilter* f) {
    if (f->writable(f) && f->source) {
        PsStream* out = PS_FilterSource(f);
        out->putc(out, '>');
    }
}
}  // namespace

PsStream* PS_OpenASCIIHexFilter(PsStream* source, int mode) {
    PsFilter* f = PS_NewFilter(source, mode, PSK_HEX, 2, sizeof(Hex));
    if (!f) return nullptr;
    if (mode == 1) {
        f->fill = hexFill;
    } else {
        f->putc = hexPutc;
        f->finish = hexFinish;
    }
    return f;
}
