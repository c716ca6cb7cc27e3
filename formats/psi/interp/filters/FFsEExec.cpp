// The eexec decryption filter (Type 1 font encryption, hexadecimal or binary).
#include <array>
#include <cstring>
#include <vector>

#include "filters.h"

namespace {
enum : uint16_t { kEexecKey = 55665, kC1 = 52845, kC2 = 22719 };
struct Eexec : PsFilter {
    uint16_t r;
    int32_t hex;
};
bool blank(int c) { return c == 9 || c == 10 || c == 13 || c == 32; }
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// n bytes deciphered into to (which may be cipher itself); the key is held in a local meanwhile.
void decrypt(Eexec* e, const unsigned char* cipher, unsigned char* to, int32_t n) {
    uint16_t r = e->r;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char c = cipher[i];
        to[i] = static_cast<unsigned char>(c ^ (r >> 8));
        r = static_cast<uint16_t>((uint32_t(c) + r) * uint32_t(kC1) + kC2);
    }
    e->r = r;
}

// The bytes a look-ahead (PS_EexecViewDecrypt) deciphered, kept so that the fills reading the
// same bytes later copy them instead of deciphering them again: the source bytes as they
// were, the key before each and the plain bytes. A fill takes them only where its key and
// source bytes are those kept, so what it delivers is what deciphering would give.
struct Seen {
    const unsigned char* from = nullptr;  // where cipher[0] lay
    std::vector<unsigned char> cipher, plain;
    std::vector<uint16_t> keys;           // keys[k]: the key before byte k, one more than bytes
    void restart(const unsigned char* at, uint16_t r) {
        from = at;
        cipher.clear(), plain.clear(), keys.assign(1, r);
    }
    // How many of the n bytes at c, deciphered from key r, are kept; where they begin.
    int64_t covered(const unsigned char* c, uint16_t r, int64_t n, size_t* at) const {
        const uintptr_t p = reinterpret_cast<uintptr_t>(c), f = reinterpret_cast<uintptr_t>(from);
        if (!from || p < f || p - f >= cipher.size() || keys[p - f] != r) return 0;
        *at = p - f;
        const int64_t k = int64_t(cipher.size() - *at) < n ? int64_t(cipher.size() - *at) : n;
        return std::memcmp(c, cipher.data() + *at, size_t(k)) == 0 ? k : 0;
    }
};
// At most this many source bytes are kept (about four times as much memory); a look past them
// starts again, the fills then deciphering what it dropped.
constexpr size_t kSeenMost = size_t(256) << 10;
thread_local Seen t_seen;

// decrypt, taking what the look-ahead kept where it applies.
void decryptSeen(Eexec* e, const unsigned char* cipher, unsigned char* to, int32_t n) {
    size_t at = 0;
    const int64_t k = t_seen.covered(cipher, e->r, n, &at);
    if (k > 0) {
        std::memcpy(to, t_seen.plain.data() + at, size_t(k));
        e->r = t_seen.keys[at + size_t(k)];
    }
    if (k < n) decrypt(e, cipher + k, to + k, n - int32_t(k));
}
// A fill's characters of its source: a string's or a segmented block's bytes in place where
// it has them, the stream moved past them as the fill ends, else the stream's own peek and
// advance.
class HexSource {
public:
    explicit HexSource(PsStream* in) : in_(in) { acquire(); }
    ~HexSource() { commit(); }
    HexSource(const HexSource&) = delete;
    HexSource& operator=(const HexSource&) = delete;
    int peek() {
        if (used_ < left_) return rest_[used_];
        commit();
        // A block of page ranges is read again and taken in place.
        if ((rest_ = PS_SegmentedOwnRefill(in_, &left_))) {
            kind_ = 1;
            return rest_[0];
        }
        left_ = 0;
        // The stream's own peek reads its next block, whose bytes are then taken in place.
        const int c = in_->peek(in_);
        acquire();
        return c;
    }
    void advance() {
        if (used_ < left_) ++used_;
        else in_->advance(in_);
    }
    // The pairs of digits next in place whose second digit is no '0', each a round of its own
    // (most of a font's lines): their bytes into to, at most room of them; how many.
    int32_t pairs(unsigned char* to, int32_t room) {
        static const auto digit = [] {
            std::array<int8_t, 256> t{};
            t.fill(-1);
            for (int c = 0; c < 256; ++c) t[size_t(c)] = int8_t(hexValue(c));
            return t;
        }();
        int32_t k = 0;
        while (k < room && used_ + 1 < left_) {
            const unsigned char a = rest_[used_], b = rest_[used_ + 1];
            const int hi = digit[a], lo = digit[b];
            if (hi < 0 || lo < 0 || b == '0') break;
            to[k++] = static_cast<unsigned char>(hi << 4 | lo);
            used_ += 2;
        }
        return k;
    }

private:
    void acquire() {
        if ((rest_ = PS_StringStreamOwnRest(in_, &left_))) kind_ = 0;
        else if ((rest_ = PS_SegmentedOwnRest(in_, &left_))) kind_ = 1;
        if (!rest_) left_ = 0;
    }
    void commit() {
        if (used_ > 0) {
            if (kind_ == 0) PS_StringStreamTake(in_, used_);
            else PS_SegmentedTake(in_, used_);
        }
        rest_ = nullptr;
        left_ = used_ = 0;
    }
    PsStream* in_;
    const unsigned char* rest_ = nullptr;
    int64_t left_ = 0, used_ = 0;
    int kind_ = -1;
};
int nextHexDigit(PsStream* in, int* raw) {
    for (;;) {
        const int c = in->getc(in);
        *raw = c;
        if (c < 0) return -1;
        if (blank(c)) continue;
        return hexValue(c);
    }
}
// The same from a fill's source without giving anything back (not every source can): a
// character that is no digit is left unread.
int nextHexDigit(HexSource* in, int* raw) {
    for (;;) {
        const int c = in->peek();
        *raw = c;
        if (c < 0) return -1;
        const int v = hexValue(c);
        if (v >= 0 || blank(c)) in->advance();
        if (!blank(c)) return v;
    }
}
// Passes over the blanks ahead, leaving the next character unread (a giving back is not
// something every source can do): whether a line end was among them.
bool lineEndAhead(HexSource* in) {
    bool line = false;
    for (int c; (c = in->peek()) >= 0 && blank(c); in->advance()) line |= c == 10 || c == 13;
    return line;
}
// Eight '0' characters end the data; a shorter run of zeros is data like any other.
int eexecFill(PsFilter* f) {
    auto* e = static_cast<Eexec*>(f);
    PsStream* in = PS_FilterSource(f);
    // Hexadecimal rounds go on to the end of the line or a good part of it: a round ends at
    // its first whole pair after a digit that is no '0', so one round is mostly one byte.
    // Lines after the data (cleartext a program reads once it closes the file) are not read
    // ahead into.
    constexpr int32_t kBatch = 256;
    unsigned char cipher[kBatch + 16];
    int32_t n = 0;
    if (e->hex) {
        HexSource source(in);
        bool more = true;
        while (more && n < kBatch && !(n > 0 && lineEndAhead(&source))) {
            if (const int32_t fast = source.pairs(cipher + n, kBatch - n)) {
                n += fast;
                continue;
            }
            int digits[16];
            int32_t d = 0, zeros = 0;
            more = false;
            while (d < 16) {
                int raw;
                const int v = nextHexDigit(&source, &raw);
                if (raw < 0) break;
                // Not hexadecimal: the data ends here, the character left to the program.
                if (v < 0) break;
                digits[d++] = v;
                zeros = raw == '0' ? zeros + 1 : 0;
                if (zeros == 8) {
                    // The data before the run is delivered, its last pair completed by a zero.
                    d -= 8;
                    if (d & 1) ++d;
                    f->ended = 1;
                    break;
                }
                // Stop once the zeros run stops being possible and a pair is complete.
                if (zeros == 0 && (d & 1) == 0 && d >= 2) {
                    more = true;
                    break;
                }
                if (d == 16) more = true;
            }
            if (d & 1) digits[d++] = 0;
            for (int32_t i = 0; i + 1 < d; i += 2) cipher[n++] = static_cast<unsigned char>(digits[i] << 4 | digits[i + 1]);
        }
    } else {
        // Sixteen bytes or more at a time, ending after a byte that is no '0': a run of zeros
        // never spans two fills, so eight of them are always seen together.
        // A program in memory is read in place, as its bytes one at a time would be, and
        // decrypted straight into the queue.
        int64_t left = 0, used = 0;
        const unsigned char* const rest = PS_StringStreamRest(in, &left);
        int32_t zeros = 0;
        if (rest) {
            // Sixteen bytes holding no '0' are the whole fill (most fills).
            if (left >= 16 && !std::memchr(rest, '0', 16)) used = 16;
            while (used < left && (used < 16 || zeros > 0)) {
                zeros = rest[used++] == '0' ? zeros + 1 : 0;
                if (zeros == 8) break;
            }
            PS_StringStreamTake(in, used);
            n = int32_t(used);
            if (zeros == 8) {
                n -= 8;
                f->ended = 1;
            }
            if (n == 0) return 0;
            unsigned char* to = PS_FilterReserve(f, n);
            if (!to) return 0;
            decryptSeen(e, rest, to, n);
            f->queueEnd += n;
            return 1;
        }
        while (n < 16 || zeros > 0) {
            const int c = in->getc(in);
            if (c < 0) break;
            cipher[n++] = static_cast<unsigned char>(c);
            zeros = c == '0' ? zeros + 1 : 0;
            if (zeros == 8) {
                n -= 8;
                f->ended = 1;
                break;
            }
        }
    }
    if (n == 0) return 0;
    decrypt(e, cipher, cipher, n);
    return PS_FilterQueue(f, cipher, n);
}
}  // namespace

PsStream* PS_OpenEexecFilter(PsStream* source) {
    if (!source || !source->readable(source)) return nullptr;
    int c;
    do c = source->getc(source);
    while (c >= 0 && blank(c));
    if (c < 0) return nullptr;
    unsigned char first[4];
    first[0] = static_cast<unsigned char>(c);
    if (source->read(source, first + 1, 3) != 3) return nullptr;
    bool hex = true;
    for (unsigned char b : first) hex = hex && hexValue(b) >= 0;
    PsFilter* f = PS_NewFilter(source, 1, PSK_EEXEC, 256, sizeof(Eexec));
    if (!f) return nullptr;
    auto* e = static_cast<Eexec*>(f);
    e->r = kEexecKey;
    e->hex = hex;
    f->fill = eexecFill;
    f->resetCount = [](PsStream*) {};
    f->count = [](PsStream*) -> int32_t { return 0; };
    if (hex) {
        int digits[8];
        for (int i = 0; i < 4; ++i) digits[i] = hexValue(first[i]);
        for (int i = 4; i < 8; ++i) {
            int raw;
            digits[i] = nextHexDigit(source, &raw);
            if (digits[i] < 0) {
                PS_ReleaseStream(f);
                return nullptr;
            }
        }
        unsigned char lead[4];
        for (int i = 0; i < 4; ++i) lead[i] = static_cast<unsigned char>(digits[2 * i] << 4 | digits[2 * i + 1]);
        decrypt(e, lead, lead, 4);
    } else {
        decrypt(e, first, first, 4);
    }
    return f;
}

int PS_EexecView(PsStream* s, PsEexecView* v) {
    if (!s || s->kind != PSK_EEXEC || s->pending > 0) return 0;
    auto* e = static_cast<Eexec*>(s);
    if (e->hex) return 0;
    int64_t queued = 0;
    const unsigned char* q = PS_FilterQueueRest(s, &queued);
    v->queue = q;
    v->queued = q ? queued : 0;
    v->cipher = nullptr;
    v->left = 0;
    v->r = e->r;
    if (e->ended) return 1;
    PsStream* in = PS_FilterSource(s);
    if (!in) return 1;
    int64_t left = 0;
    const unsigned char* rest = PS_StringStreamRest(in, &left);
    // A source that is not in memory cannot be looked into without reading it.
    if (!rest) return 0;
    v->cipher = rest;
    v->left = left;
    return 1;
}

int64_t PS_EexecViewDecrypt(PsEexecView* v, unsigned char* to, int64_t n) {
    // The view starts where a fill would start: after a byte that is no '0'. A run of eight
    // zeros ends the data, as the fill ends it; a shorter run is data, taken whole with the
    // byte after it.
    const unsigned char* c = v->cipher;
    const int64_t left = v->left;
    const int64_t most = n < left ? n : left;
    int64_t k = 0;
    while (k < most) {
        const void* zero = std::memchr(c + k, '0', size_t(most - k));
        if (!zero) {
            k = most;
            break;
        }
        k = static_cast<const unsigned char*>(zero) - c;
        int64_t run = 1;
        while (k + run < left && run < 8 && c[k + run] == '0') ++run;
        if (run == 8) break;
        const int64_t upTo = k + run < left ? k + run + 1 : k + run;
        if (upTo > n) break;
        k = upTo;
    }
    // The bytes kept from an earlier look, then the rest deciphered and kept after them.
    uint16_t r = v->r;
    size_t at = 0;
    const int64_t known = t_seen.covered(c, r, k, &at);
    if (known > 0) {
        std::memcpy(to, t_seen.plain.data() + at, size_t(known));
        r = t_seen.keys[at + size_t(known)];
    }
    if (known < k) {
        Seen& s = t_seen;
        const bool follows = s.from && reinterpret_cast<uintptr_t>(c + known) ==
                                           reinterpret_cast<uintptr_t>(s.from) + s.cipher.size();
        if (!follows || s.keys.back() != r || s.cipher.size() + size_t(k) > kSeenMost) s.restart(c + known, r);
        const size_t first = s.keys.size() - 1;  // the key before byte known
        s.keys.resize(s.keys.size() + size_t(k - known));
        uint16_t* key = s.keys.data() + first;
        for (int64_t i = known; i < k; ++i) {
            to[i] = static_cast<unsigned char>(c[i] ^ (r >> 8));
            r = static_cast<uint16_t>((uint32_t(c[i]) + r) * uint32_t(kC1) + kC2);
            *++key = r;
        }
        s.cipher.insert(s.cipher.end(), c + known, c + k);
        s.plain.insert(s.plain.end(), to + known, to + k);
    }
    v->cipher = c + k;
    v->left = k < left && c[k] == '0' && left - k >= 8 && std::memcmp(c + k, "00000000", 8) == 0 ? 0 : left - k;
    v->r = r;
    return k;
}
