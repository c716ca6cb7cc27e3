// The RC4 cipher and the stream that decrypts a PDF stream's data through it.
#include "psrc4.h"

#include <algorithm>
#include <cstring>

#include "filters.h"
#include "ps.h"

void PS_SwapBytes(unsigned char* a, unsigned char* b) {
    const unsigned char t = *a;
    *a = *b;
    *b = t;
}

void PS_Rc4Init(const unsigned char* key, int32_t n, PsRc4State* st) {
    for (int k = 0; k < 256; ++k) st->s[k] = static_cast<unsigned char>(k);
    if (n < 1) n = 1;
    unsigned char j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<unsigned char>(j + st->s[k] + (key ? key[k % n] : 0));
        PS_SwapBytes(&st->s[k], &st->s[j]);
    }
    st->i = st->j = 0;
}

void PS_Rc4Crypt(unsigned char* data, int32_t length, PsRc4State* st) {
    unsigned char i = st->i, j = st->j;
    for (int32_t k = 0; k < length; ++k) {
        i = static_cast<unsigned char>(i + 1);
        j = static_cast<unsigned char>(j + st->s[i]);
        PS_SwapBytes(&st->s[i], &st->s[j]);
        data[k] ^= st->s[static_cast<unsigned char>(st->s[i] + st->s[j])];
    }
    st->i = i, st->j = j;
}

namespace {
struct Rc4Stream : PsFilter {
    PsRc4State working;
    PsRc4State initial;
    int32_t decrypted;
};

int rc4Fill(PsFilter* f) {
    auto* r = static_cast<Rc4Stream*>(f);
    PsStream* in = PS_FilterSource(f);
    unsigned char buf[512], plain[512];
    const int32_t got = in->read(in, buf, int32_t(sizeof buf));
    if (got <= 0) return 0;
    std::memcpy(plain, buf, size_t(got));
    PS_Rc4Crypt(buf, got, &r->working);
    // Image data read in a PDF mode past the stream's length are the file's own bytes (the
    // keyword after the data): they pass as they are, the cipher still running over them.
    const PsContext* c = g_ps;
    if (c && c->mode != 0 && c->mode != 1 && (c->imageFlags & 4) && c->pdfStreamLength >= 0) {
        const int64_t from = int64_t(c->pdfStreamLength) - r->decrypted;
        for (int32_t k = int32_t(std::max<int64_t>(0, std::min<int64_t>(from, got))); k < got; ++k) buf[k] = plain[k];
    }
    r->decrypted += got;
    return PS_FilterQueue(f, buf, got);
}

int rc4Seek(PsStream* s, int64_t offset, int origin) {
    auto* r = static_cast<Rc4Stream*>(s);
    PsStream* in = PS_FilterSource(r);
    if (!in) return 1;
    // The cipher cannot run backwards: a new start restarts it; anywhere else it runs on.
    if (origin == 0 && offset != in->tell(in)) {
        r->working = r->initial;
        r->decrypted = 0;
    }
    r->queueStart = r->queueEnd = 0;
    r->pending = 0;
    r->ended = 0;
    in->seek(in, offset, origin);
    return 1;
}
}  // namespace

PsStream* PS_OpenRC4Stream(PsStream* source, const PsRc4State* state, int mode) {
    if (!source || !state || mode != 1) return nullptr;
    PsFilter* f = PS_NewFilter(source, 1, PSK_RC4, 2, sizeof(Rc4Stream));
    if (!f) return nullptr;
    auto* r = static_cast<Rc4Stream*>(f);
    r->working = *state;
    r->initial = *state;
    r->decrypted = 0;
    f->fill = rc4Fill;
    f->seek = rc4Seek;
    // Readers that go to the file under a stream directly would read it undecrypted.
    f->storage = [](PsStream*) -> void* { return nullptr; };
    return f;
}
