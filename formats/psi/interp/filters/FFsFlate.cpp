// FlateDecode over the core's inflate service (4096-byte blocks). There is no Flate encoder.
#include <cstring>

#include "filters.h"
#include "limits.h"
#include "vx/stubs.h"

namespace {
enum : int32_t { kBlock = 4096, kReadStep = 64 * 1024 };
struct Flate : PsFilter {
    unsigned char* input;
    int32_t inputLength;
    void* service;
    int32_t opened;      // the service was opened over the input (it may have failed)
    int32_t lastAnswer;  // the service's last answer: -1 a full block and more to come
    int32_t count;
    int32_t inputRead;   // the compressed input has been taken from the source
};
bool readInput(Flate* z, PsStream* in, bool pdf);
int flateFill(PsFilter* f) {
    auto* z = static_cast<Flate*>(f);
    if (!z->inputRead) {
        z->inputRead = 1;
        if (!readInput(z, PS_FilterSource(f), false)) return 0;
    }
    if (!z->opened) {
        z->opened = 1;
        z->lastAnswer = -1;
        z->service = z->input && z->inputLength > 0 ? PIL_FlateOpen(z->input, z->inputLength) : nullptr;
    }
    if (!z->service || z->lastAnswer != -1) return 0;
    unsigned char block[kBlock + 1];
    const int32_t answer = PIL_FlateGetData(z->service, block, kBlock);
    z->lastAnswer = answer;
    const int32_t n = answer == -1 ? kBlock : answer;
    if (n <= 0 || n > kBlock) {
        z->lastAnswer = 0;
        return 0;
    }
    return PS_FilterQueue(f, block, n);
}
void closeService(Flate* z) {
    if (z->service) PIL_FlateClose(z->service);
    z->service = nullptr;
    z->opened = 0;
}
void flateFinish(PsFilter* f) {
    auto* z = static_cast<Flate*>(f);
    closeService(z);
    PS_Free(z->input);
    z->input = nullptr;
}
void flateRewind(PsStream* s) {
    auto* z = static_cast<Flate*>(s);
    closeService(z);
    z->queueStart = z->queueEnd = 0;
    z->pending = 0;
    z->ended = 0;
    z->count = 0;
    z->delivered = 0;
}
// Across blocks: a pattern pushed back goes to the look-ahead block, whatever block it came from.
int32_t flateReadUntil(PsStream* s, unsigned char* buf, int32_t n, const unsigned char* pat, int32_t p, int* term,
                       int mode) {
    return PS_FilterReadUntil(s, buf, n, pat, p, term, mode, PS_UNTIL_WHITE_AFTER);
}
int32_t flateCount(PsStream* s) { return static_cast<Flate*>(s)->delivered; }
void flateResetCount(PsStream* s) {
    PsStream* in = PS_FilterSource(s);
    if (in && in->resetCount) in->resetCount(in);
    static_cast<Flate*>(s)->delivered = 0;
}
// The compressed input: the length hint of a PDF stream, never more than the source still
// holds nor the VM budget; without a hint, the source to its end. Either way the block grows
// with what was read, from 64 KB and doubling (so a long input is copied a few times, not once
// per step), never past twice what was read: a hostile Length allocates nothing.
bool readInput(Flate* z, PsStream* in, bool pdf) {
    const int64_t budget = psi_limits::vmBudgetBytes < INT32_MAX ? psi_limits::vmBudgetBytes : INT32_MAX;
    // The hint is the stream's raw length: it bounds the stream's own bytes (decrypted or
    // not), not what a decoding filter before this one makes of them.
    const bool raw = in->kind == PSK_PDFFILE || in->kind == PSK_FILE || in->kind == PSK_STRING ||
                     in->kind == PSK_SEGMENTED || in->kind == PSK_RC4 || in->kind == PSK_SUBFILE;
    int64_t want = pdf && raw && in->capacity > 0 ? in->capacity : budget;
    const int64_t size = in->size(in);
    const int64_t at = in->tell(in);
    if (size > 0 && at >= 0 && at <= size && want > size - at) want = size - at;
    if (want > budget) want = budget;
    int64_t total = 0, room = 0;
    while (total < want) {
        if (total == room) {
            const int64_t grow = room < kReadStep ? int64_t(kReadStep) : room;
            const int64_t next = want - room < grow ? want : room + grow;
            auto* grown = static_cast<unsigned char*>(PS_Realloc(z->input, size_t(next) + 1));
            if (!grown) break;
            z->input = grown;
            room = next;
        }
        const int64_t left = room - total;
        const int32_t step = int32_t(left < kReadStep ? left : int64_t(kReadStep));
        const int32_t got = in->read(in, z->input + total, step);
        if (got > 0) total += got;
        if (got < step) break;
    }
    z->inputLength = int32_t(total);
    if (!z->input) z->input = static_cast<unsigned char*>(PS_Malloc(1));
    return z->input != nullptr;
}
}  // namespace

PsStream* PS_OpenFlateFilter(PsStream* source, int mode, int deferred) {
    if (mode != 1) return nullptr;
    PsFilter* f = PS_NewFilter(source, mode, PSK_FLATE, kBlock, sizeof(Flate));
    if (!f) return nullptr;
    auto* z = static_cast<Flate*>(f);
    f->finish = flateFinish;
    f->fill = flateFill;
    f->rewind = flateRewind;
    f->count = flateCount;
    f->resetCount = flateResetCount;
    f->readUntil = flateReadUntil;
    const bool pdf = g_ps && g_ps->mode != 0 && g_ps->mode != 1;
    // A PostScript program may read further lines of the current file after making the filter
    // and before reading its data: the compressed input is taken at the first read there.
    if (!pdf && !deferred) return f;
    z->inputRead = 1;
    if (!readInput(z, source, true)) {
        PS_ReleaseStream(f);
        return nullptr;
    }
    if (!deferred) flateFill(f);
    return f;
}
