// Plotter files without a signature: Gerber photoplotter data by a walk over its first
// blocks, CalComp compressed vector files by their decoded header items, also inside a
// device control envelope.
#include "module_util.h"

namespace recog {
namespace {

bool Space(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Holds the state of a single walk: the flags are set along the way and never cleared, so each
// buffer needs a new object. The bytes are borrowed and must outlive it.
class GerberWalk {
public:
    GerberWalk(const uint8_t* b, int32_t n, int64_t length) : b_(b), n_(n), length_(length) {}

    uint32_t Run() {
        int32_t r = Walk();
        // When the bytes end between items, both a command and an end mark must have been seen.
        // When they end inside an item, the end mark alone is enough, since the item's letter has
        // already been accepted.
        if (r == kBetween) r = c_ && e_ ? kMatch : kNoMatch;
        else if (r == kInside) r = e_ ? kMatch : kNoMatch;
        // A '%' parameter block met on the way selects 219; plain commands and coordinates give
        // 218.
        return r == kMatch ? (x_ ? 219 : 218) : 0;
    }

private:
    // How the walk ended: at a decision, or with the bytes used up between or inside items.
    enum { kNoMatch, kMatch, kBetween, kInside };

    // A '*' among the `within` bytes after position at; kInside when the bytes end first.
    int32_t StarWithin(int32_t& i, int32_t at, int32_t within) {
        // The search starts one past at, and i moves only when a star is found. For "ASAXBY*" with
        // i on the first letter, at is i + 1, the star is the fifth byte after it, and i ends at i
        // + 7.
        for (int32_t j = at + 1; j <= at + within; ++j) {
            if (j >= n_) return kInside;
            if (b_[j] == '*') {
                i = j + 1;
                return kBetween;
            }
        }
        return kNoMatch;
    }

    // The parameter block after a '%'; i ends after its closing '%'.
    int32_t Block(int32_t& i) {
        // Reads parameters until the closing '%'. Running out of bytes inside the block counts as
        // a match, because every parameter up to there had a known form; an unknown letter pair
        // rejects the data at once.
        while (i < n_) {
            uint8_t c = b_[i];
            if (c < 0x09 || c > 0x53) return kNoMatch;
            if (Space(c)) {
                ++i;
                continue;
            }
            if (c == '%') {
                ++i;
                return kBetween;
            }
            if (i + 1 >= n_) return kMatch;
            uint8_t d = b_[i + 1];
            int32_t r;
            switch (c) {
            case 'A':
                if (d == 'D') {
                    if (i + 2 >= n_) return kMatch;
                    if (b_[i + 2] != 'D') return kNoMatch;
                    // An aperture definition has no length limit here: it runs to its star, and
                    // the block goes on behind it.
                    for (i += 3; i < n_ && b_[i] != '*'; ++i) {
                    }
                    if (i >= n_) return kMatch;
                    ++i;
                    continue;
                }
                if (d == 'M') {
                    // A macro body holds stars of its own, so it is passed over up to the closing
                    // '%', which also ends the block.
                    for (i += 2; i < n_ && b_[i] != '%'; ++i) {
                    }
                    if (i >= n_) return kMatch;
                    ++i;
                    return kBetween;
                }
                if (d != 'S') return kNoMatch;
                r = StarWithin(i, i + 1, 5);
                break;
            case 'F':
                if (d != 'S') return kNoMatch;
                r = StarWithin(i, i + 1, 19);
                break;
            case 'I':
                // strchr also finds the terminating zero of its string, so a zero byte in d would
                // pass without the extra test.
                if (!strchr("FJNOPR", d) || !d) return kNoMatch;
                r = StarWithin(i, i + 1, 80);
                break;
            case 'K':
                if (d != 'O') return kNoMatch;
                r = StarWithin(i, i + 1, 79);
                break;
            case 'L':
                if (d != 'N' && d != 'P') return kNoMatch;
                r = StarWithin(i, i + 1, 80);
                break;
            case 'M':
                if (d != 'I' && d != 'O') return kNoMatch;
                r = StarWithin(i, i + 1, 5);
                break;
            case 'O':
            case 'P':
                if (d != 'F') return kNoMatch;
                r = StarWithin(i, i + 1, 24);
                break;
            case 'R':
                if (d != 'O') return kNoMatch;
                r = StarWithin(i, i + 1, 24);
                break;
            case 'S':
                if (d != 'F' && d != 'R') return kNoMatch;
                r = StarWithin(i, i + 1, 80);
                break;
            default: return kNoMatch;
            }
            // Here the window ended before the star did, which is no evidence against the format;
            // a star missing within the limit is.
            if (r == kInside) return kMatch;
            if (r != kBetween) return kNoMatch;
        }
        return kMatch;
    }

    // Up to five digits at i; false when none stands there.
    bool Digits(int32_t& i, int32_t& first) {
        // first keeps the start of the number for LeadingZeros. A sixth digit is left unread, and
        // Walk then meets a bare digit, which no branch accepts, so "D100000" is rejected.
        first = i;
        while (i < n_ && i - first < 5 && Digit(b_[i])) ++i;
        return i > first;
    }

    // The number before i is 0...0d and the letter before it is `letter`.
    bool LeadingZeros(int32_t first, int32_t end, uint8_t letter) const {
        // Accepts any zero padding: 4, 04 and 004 are alike, while 14 fails on its 1. The letter
        // is read at first - 1, so the number must not start at offset 0; Walk has consumed a
        // letter before it.
        for (int32_t j = first; j < end - 1; ++j)
            if (b_[j] != '0') return false;
        return b_[first - 1] == letter;
    }

    int32_t Walk() {
        int32_t i = 0;
        while (i < n_) {
            uint8_t c = b_[i];
            // The highest letter with a branch below is 'Y', so lower-case text and binary bytes
            // end the walk here.
            if (c < 0x09 || c > 0x59) return kNoMatch;
            if (Space(c)) {
                ++i;
            } else if (c == '$' || c == '*') {
                e_ = true;
                ++i;
            } else if (c == '%') {
                // A '%' as the very last byte opens no block. It sets no flag, and what came
                // before it decides the result.
                if (i == n_ - 1) return kBetween;
                // Opening a block counts as command and end mark together, so data that ends right
                // after a well-formed block still matches.
                x_ = e_ = c_ = true;
                ++i;
                int32_t r = Block(i);
                if (r != kBetween) return r;
            } else if (c == 'D') {
                int32_t first;
                ++i;
                if (i >= n_) return kInside;
                if (!Digits(i, first)) return kNoMatch;
                c_ = true;
                if (i >= n_) return kInside;
            } else if (c == 'G' || c == 'M') {
                c_ = true;
                int32_t first;
                ++i;
                if (i >= n_) return kInside;
                if (!Digits(i, first)) return kNoMatch;
                uint8_t last = b_[i - 1];
                // G04 introduces a comment whose free text would fail the walk, so it is passed
                // over. The '*' or '$' itself is left for the next round, which records the end
                // mark.
                if (last == '4' && LeadingZeros(first, i, 'G')) {
                    while (i < n_ && b_[i] != '*' && b_[i] != '$') ++i;
                    if (i >= n_) return kInside;
                    continue;
                }
                // M00, M01 or M02 fewer than 32 bytes before the end of the file settles the match
                // without an end mark. With a length of 200 and i at 180, 212 exceeds 200 and it
                // counts; in a file of 300 bytes the 256-byte window never gets close enough.
                if (int64_t(i) + 32 > length_ && (last == '0' || last == '1' || last == '2') &&
                    LeadingZeros(first, i, 'M'))
                    return kMatch;
                if (i >= n_) return kInside;
            } else if (c == 'I' || c == 'J' || c == 'X' || c == 'Y') {
                c_ = true;
                ++i;
                if (i < n_ && (b_[i] == '+' || b_[i] == '-')) ++i;
                if (i >= n_) return kInside;
                // A coordinate letter needs at least one digit after its optional sign, but the
                // number of digits is not limited.
                if (!Digit(b_[i])) return kNoMatch;
                while (i < n_ && Digit(b_[i])) ++i;
                if (i >= n_) return kInside;
            } else {
                return kNoMatch;
            }
        }
        return kBetween;
    }

    const uint8_t* b_;
    int32_t n_;
    int64_t length_;
    bool x_ = false, e_ = false, c_ = false;
};

uint32_t Gerber(StreamSource& s) {
    int64_t length = s.Length();
    if (length < 15) return 0;
    uint8_t b[256];
    int32_t n = s.Read(b, 256);
    if (n < 15) return 0;
    return GerberWalk(b, n, length).Run();
}

// The first place of a pattern in bytes[0..count), or -1.
int32_t Find(const uint8_t* bytes, int32_t count, const char* pattern, int32_t size) {
    // The bound keeps the whole pattern inside count, so a count smaller than the pattern gives -1
    // without a comparison.
    for (int32_t i = 0; i + size <= count; ++i)
        if (memcmp(bytes + i, pattern, size_t(size)) == 0) return i;
    return -1;
}

// Collects what Decode learns before the data starts. Each flag stands for one kind of header item
// seen, flag[4] for the terminator. lo keeps its initial value, while hi and terminator may be
// replaced by the file's own.
struct CcvfHeader {
    bool flag[14] = {};
    int8_t lo = 0x20;
    int8_t hi = 0x5F;
    uint8_t terminator = 0x03;
    uint8_t prefix[8] = {};
    int32_t prefixSize = 0;
};

class CcvfModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestData(StreamSource& s, RecognitionResult& result) override {
        bool envelope = false;
        uint32_t format = Test(s, envelope);
        if (!format) return 0;
        // The wrapper is reported only once the data inside the envelope has been recognised.
        if (envelope) result.wrapper = 267;
        return Match(result, format);
    }

private:
    static uint32_t Test(StreamSource& s, bool& envelope) {
        if (s.Length() < 2) return 0;
        uint8_t b[1024];
        int32_t n = s.Read(b, 1024);
        if (n < 1) return 0;
        if (n >= 11 && memcmp(b, "&&&&CALCOMP", 11) == 0) {
            // base is the file offset of b[0] and grows by n with each block. A marker line ending
            // at index 120 of the second full block thus gives offset 1024 + 120 = 1144, from
            // where the buffer is filled afresh for Decode.
            int64_t base = 0;
            int32_t at;
            for (;;) {
                at = Find(b, n - 1, "\xB3\xB3\xB3\xB3", 4);
                if (at < 0) at = Find(b, n - 1, "^^^^END OF FILE", 15);
                if (at >= 0) break;
                base += n;
                n = s.Read(b, 1024);
                if (n < 2) return 0;
            }
            while (at < n && b[at] != '\n' && b[at] != '\r' && b[at] != 0) ++at;
            while (at < n && (b[at] == '\n' || b[at] == '\r' || b[at] == ' ')) ++at;
            int64_t to = base + at;
            if (to > INT32_MAX || s.Seek(int32_t(to), kFromStart) != to) return 0;
            n = s.Read(b, 1024);
            if (n < 1) return 0;
            envelope = true;
        }
        return Decode(b, n);
    }

    static uint32_t Decode(const uint8_t* b, int32_t n) {
        // The first start that fits wins, so the three-byte form beginning with \x02\x20 has to
        // stand before the two-byte one, which would otherwise hide it.
        static const struct {
            const char* bytes;
            int32_t size;
        } kStarts[] = {{"\x02\x20\x20", 3}, {"\x02\x20", 2},         {"\x16\x16\x20", 3},     {"\x25\x25\x20", 3},
                       {"\x2C\x20\x02\x20", 4}, {"\x1F\x1F\x20", 3}, {"\x02\x02\x20", 3},     {"\x7E\x20", 2},
                       {"\x0A\x16\x16\x20", 4}, {"\x20\x16\x16\x20", 4}, {"\x07\x20", 2}};
        CcvfHeader h;
        int32_t p = 0;
        while (p < n && b[p] == ' ') ++p;
        if (p >= n - 4) return 0;
        bool started = false;
        for (const auto& st : kStarts) {
            if (p + st.size <= n && memcmp(b + p, st.bytes, size_t(st.size)) == 0) {
                // The matched start is kept because the later records are expected to begin with
                // the same bytes.
                memcpy(h.prefix, st.bytes, size_t(st.size));
                h.prefixSize = st.size;
                p += st.size;
                started = true;
                break;
            }
        }
        if (!started) return 0;
        // Bytes are signed and decoded against the low character; past the block they are 0.
        auto raw = [&](int64_t at) { return at >= 0 && at < n ? int8_t(b[at]) : int8_t(0); };
        // Past the block this gives 0 - 0x20 = -32, so the tests below for a count of at least 0
        // fail there without a bounds check of their own.
        auto dec = [&](int64_t at) { return int32_t(raw(at)) - h.lo; };
        bool walking = true;
        while (walking && p < n) {
            // Item codes are printable characters less 0x20: '!' is 1 and '(' is 8. Each case
            // moves p past its item, so the walk always advances or stops.
            int32_t v = int32_t(int8_t(b[p])) - h.lo;
            switch (v) {
            case 1: h.flag[12] = true; p += 4; break;
            case 3: h.flag[13] = true; p += 1; break;
            case 4:
                if (dec(p + 1) == 1) h.flag[5] = true;
                p += 2;
                break;
            case 7: {
                int32_t w = dec(p + 1);
                // w is at most 127 - 32 = 95, so it fits the signed byte. A byte 0x7E gives 94,
                // which becomes the new upper character limit for the checks that follow.
                if (w > h.lo && w < 128) {
                    h.flag[0] = true;
                    h.hi = int8_t(w);
                }
                p += 2;
                break;
            }
            case 8: {
                int32_t sub = dec(p + 1), third = dec(p + 2);
                switch (sub) {
                case 0: case 1: case 10: case 11: case 12: case 13: h.flag[1] = true; p += 2; break;
                case 2:
                    if (third >= 5 && third <= h.hi) h.flag[2] = true;
                    p += 3;
                    break;
                case 3:
                    if (third >= 0) h.flag[3] = true;
                    p += 3;
                    break;
                case 7:
                    if (third >= 0) h.flag[11] = true;
                    p += 3;
                    break;
                case 4: case 5: case 6: case 8: {
                    // A negative count would move the walk backwards: it ends the walk.
                    if (third < 0) {
                        walking = false;
                        break;
                    }
                    bool pass = true;
                    for (int64_t j = p + 2; j < int64_t(p) + 2 + 2 * int64_t(third) && j < n; ++j)
                        if (int8_t(b[j]) < h.lo || int8_t(b[j]) > h.hi) pass = false;
                    // Stopping here leaves flag[4] unset, which makes the test after the loop
                    // return 0.
                    if (!pass) {
                        walking = false;
                        break;
                    }
                    h.flag[sub == 4 ? 7 : sub == 5 ? 8 : sub == 6 ? 9 : 10] = true;
                    // Two characters for each counted entry, plus the code, the subcode and the
                    // count: with third 4, p moves on by 11.
                    p += 2 * third + 3;
                    break;
                }
                case 9: p += 2; break;
                default: p += 1; break;
                }
                break;
            }
            case 9:
                if (dec(p + 1) == 1) h.flag[6] = true;
                p += 2;
                break;
            default:
                // The first byte from 1 to 31 found where an item should start is taken as the
                // terminator and closes the header. The comparison is unsigned, so bytes from 0x80
                // up are stepped over like zero and unknown codes.
                if (b[p] >= 1 && int32_t(b[p]) < h.lo) {
                    h.flag[4] = true;
                    h.terminator = b[p];
                    ++p;
                    walking = false;
                } else {
                    ++p;
                }
                break;
            }
        }
        if (!h.flag[4] || p >= n) return 0;
        auto skipGap = [&]() {
            while (p < n && (b[p] == '\n' || b[p] == '\r' || b[p] == ' ' || b[p] == '>' || b[p] == 0x40)) ++p;
        };
        skipGap();
        int32_t set = 0;
        for (bool f : h.flag) set += f ? 1 : 0;
        // Six flags, or the four named ones, are proof enough. Two to five others give score 1 and
        // send the data through the record check below; the terminator alone scores 0. Flags 4, 5
        // and 12, for example, make set 3 and score 1.
        int32_t score = set >= 6 || (set >= 4 && h.flag[0] && h.flag[1] && h.flag[4] && h.flag[12]) ? 2 : set >= 2 ? 1 : 0;
        if (score == 1) {
            bool failed = false;
            // Each record must repeat the prefix and then run to the terminator with no byte below
            // lo. The signed comparison also rejects bytes from 0x80 up. Reaching the end of the
            // bytes, even within a prefix, is not a failure.
            while (p < n && !failed) {
                for (int32_t k = 0; k < h.prefixSize && p < n && !failed; ++k, ++p)
                    if (b[p] != h.prefix[k]) failed = true;
                if (failed || p >= n) break;
                for (; p < n && b[p] != h.terminator; ++p)
                    if (int8_t(b[p]) < h.lo) {
                        failed = true;
                        break;
                    }
                if (failed) break;
                ++p;
                skipGap();
            }
            score = failed ? 0 : 2;
        }
        return score == 2 ? 250 : 0;
    }
};

const FamilyRow kPlotterRows[] = {{87, Gerber}};

} // namespace

RecognitionModule* NewPlotterModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                    std::vector<uint32_t>& formats) {
    // This format needs a class of its own because it also reports a wrapper. The caller's two
    // vectors are moved from here and should not be relied on afterwards.
    if (position == 81) return new CcvfModule(name, std::move(ext), std::move(formats));
    return FamilyModule(kPlotterRows, position, name, ext, formats);
}

} // namespace recog
