// RunLengthDecode and RunLengthEncode.
#include "filters.h"

namespace {
struct Rle : PsFilter {
    int32_t recordSize;
    int32_t inRecord;      // bytes of the current record taken
    int32_t run;           // > 0 a literal of run bytes, < 0 a repeat of -run, 0 none
    unsigned char bytes[128];
};
// The end mark right after a run is taken with the run, as a decoder reading ahead would: a
// program whose image ends with its last run goes on after the mark, not at it.
void takeEndMark(PsFilter* f, PsStream* in) {
    if (in->peek(in) == 128) {
        in->getc(in);
        f->ended = 1;
    }
}
int rleFill(PsFilter* f) {
    PsStream* in = PS_FilterSource(f);
    if (f->ended) return 0;
    const int b = in->getc(in);
    if (b < 0 || b == 128) return 0;
    unsigned char out[128];
    if (b < 128) {
        const int32_t n = b + 1;
        const int32_t got = in->read(in, out, n);
        // A source that ends inside a run gives 255 for the missing bytes.
        for (int32_t i = got < 0 ? 0 : got; i < n; ++i) out[i] = 255;
        if (got < n) f->ended = 1;
        else takeEndMark(f, in);
        return PS_FilterQueue(f, out, n);
    }
    const int c = in->getc(in);
    const int32_t n = 257 - b;
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(c < 0 ? 255 : c);
    if (c < 0) f->ended = 1;
    else takeEndMark(f, in);
    return PS_FilterQueue(f, out, n);
}
void writeRun(Rle* r) {
    PsStream* out = PS_FilterSource(r);
    if (r->run > 0) {
        out->putc(out, r->run - 1);
        out->write(out, r->bytes, r->run);
    } else if (r->run < 0) {
        out->putc(out, 257 + r->run);
        out->putc(out, r->bytes[0]);
    }
    r->run = 0;
}
int rlePutc(PsStream* s, int byte) {
    auto* r = static_cast<Rle*>(s);
    const auto b = static_cast<unsigned char>(byte);
    if (r->recordSize > 0) {
        if (r->inRecord == r->recordSize) {
            writeRun(r);
            r->inRecord = 0;
        }
        ++r->inRecord;
    }
    if (r->run == 0) {
        r->bytes[0] = b;
        r->run = 1;
    } else if (r->run == 1) {
        if (b == r->bytes[0]) {
            r->run = -2;
        } else {
            r->bytes[1] = b;
            r->run = 2;
        }
    } else if (r->run > 1) {
        if (r->run >= 3 && r->bytes[r->run - 1] == b && r->bytes[r->run - 2] == b) {
            r->run -= 2;
            writeRun(r);
            r->bytes[0] = b;
            r->run = -3;
        } else {
            r->bytes[r->run++] = b;
        }
    } else if (b == r->bytes[0]) {
        --r->run;
    } else {
        writeRun(r);
        r->bytes[0] = b;
        r->run = 1;
    }
    if (r->run == 128 || r->run == -128) writeRun(r);
    return 1;
}
void rleFinish(PsFilter* f) {
    if (!f->writable(f) || !f->source) return;
    auto* r = static_cast<Rle*>(f);
    writeRun(r);
    PsStream* out = PS_FilterSource(f);
    out->putc(out, 128);
}
}  // namespace

PsStream* PS_OpenRunLengthFilter(PsStream* source, int32_t recordSize, int mode) {
    PsFilter* f = PS_NewFilter(source, mode, PSK_RLE, 128, sizeof(Rle));
    if (!f) return nullptr;
    if (mode == 1) {
        f->fill = rleFill;
    } else {
        static_cast<Rle*>(f)->recordSize = recordSize > 0 ? recordSize : 0;
        f->putc = rlePutc;
        f->finish = rleFinish;
    }
    return f;
}
