// Raster and graphics formats told by fixed signatures, plus the DDIF tag walk that tells
// its raw and Group 4 variants apart.
#include "module_util.h"

namespace recog {
namespace {

// Reads a fixed count of leading bytes for each test and returns a format number, or 0 when the
// bytes do not fit. Formats known by a constant prefix share one template that compares it; the
// others weigh header fields by hand. The DDIF test checks four bytes, then lends its buffer to a
// walker that follows tags and names the variant. The row table pairs a number with each test, and
// the factory hands that table to FamilyModule.
template <size_t N>
uint32_t Signature(StreamSource& s, int32_t need, const uint8_t (&sig)[N], uint32_t number) {
    uint8_t b[512];
    // The size check comes before the read so that need cannot overrun b. need may exceed N:
    // Xionics asks for 70 bytes but compares 14. A signature longer than need would be compared
    // with bytes never read.
    return need <= int32_t(sizeof b) && ReadExact(s, b, need) && memcmp(b, sig, N) == 0 ? number : 0;
}

uint32_t Gem(StreamSource& s) {
    uint8_t b[18];
    if (!ReadExact(s, b, 18) || GetU16BigEndian(b) != 1) return 0;
    uint16_t v = GetU16BigEndian(b + 2);
    return v == 8 || v == 9 ? 14 : 0;
}

uint32_t LaserData(StreamSource& s) {
    uint8_t b[512];
    return ReadExact(s, b, 512) && b[0] == 0xDC && b[1] == 0xDC && b[10] < 0x19 ? 13 : 0;
}

uint32_t Tga(StreamSource& s) {
    uint8_t b[18];
    if (!ReadExact(s, b, 18)) return 0;
    // With no signature at the start, all five field checks must hold together; a width of zero,
    // for instance, is enough to reject.
    bool type = b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 || b[2] == 11;
    bool depth = b[16] == 1 || b[16] == 4 || b[16] == 8 || b[16] == 16 || b[16] == 24 || b[16] == 32;
    return type && b[7] <= 32 && (b[12] || b[13]) && b[1] < 2 && depth ? 10 : 0;
}

uint32_t Xionics(StreamSource& s) {
    static const uint8_t kSig[] = {0, 0, 'X', 'i', 'o', 'n', 'i', 'c', 's', ' ', 0x46, 0x1B, 0x7F, 0x00};
    return Signature(s, 70, kSig, 9);
}

uint32_t Zgf(StreamSource& s) {
    static const uint8_t kSig[] = {0xDE, 0xBC, 0x9A, 0x78, 0x28, 0, 0, 0};
    return Signature(s, 8, kSig, 8);
}

uint32_t Wpg(StreamSource& s) {
    static const uint8_t kSig[] = {0xFF, 'W', 'P', 'C', 0x10, 0, 0, 0, 0x01, 0x16, 0x01, 0x00};
    return Signature(s, 12, kSig, 6);
}

uint32_t Vds(StreamSource& s) {
    static const uint8_t kSig[] = {0x18, 0x01, 0, 0, 0x18, 0x02, 0, 0};
    return Signature(s, 300, kSig, 5);
}

uint32_t Gif(StreamSource& s) {
    static const uint8_t kSig[] = {'G', 'I', 'F'};
    return Signature(s, 6, kSig, 3);
}

uint32_t Pcx(StreamSource& s) {
    uint8_t b[70];
    if (!ReadExact(s, b, 70)) return 0;
    if (b[0] == 0x0A && b[2] == 1 && b[1] <= 5) {
        int planes = b[65], bits = b[3];
        if ((planes == 1 && (bits == 1 || bits == 2 || bits == 8 || bits == 16)) ||
            ((planes == 3 || planes == 4) && bits == 1) || (planes == 3 && bits == 8))
            return 12;
    }
    // A PCX header with an unlisted pair of planes and bits also arrives here and gets 0, since
    // its first byte 0x0A differs from the 0xB1 wanted.
    return U32LE(b) == 0x3ADE68B1u ? 503 : 0;
}

uint32_t Ioca(StreamSource& s) {
    uint8_t b[128];
    if (!ReadExact(s, b, 128)) return 0;
    if (!(b[2] != 0xD3 || b[3] == 0xA6 || b[4] == 0xFB)) return 0;
    // Stopping at 119 keeps the furthest look, b[i + 8], at 127, the last byte read.
    for (int i = 0; i < 120; ++i) {
        if (b[i] != 0x70) continue;
        if ((b[i + 1] == 0 && b[i + 2] == 0x91 && b[i + 3] == 0x01 && b[i + 4] == 0xFF) ||
            (b[i + 1] == 0x04 && b[i + 6] == 0x91 && b[i + 7] == 0x01 && b[i + 8] == 0xFF))
            return 4;
    }
    return 0;
}

// The DDIF walk over the 500 bytes read; any step that would leave them ends the walk.
class DdifWalk {
public:
    explicit DdifWalk(const uint8_t* b) : b_(b) {}

    // Returns 17 or 16 when the walk reaches a value of 5 or 2, and 15 for another value or an
    // early stop, so data with the right opening bytes is still recognised.
    uint32_t Run() {
        p_ = 4;
        uint8_t t;
        if (!Tag(t) || t != 0xA0) return 15;
        // Past two zero bytes in a row, then past any further zeros.
        int zeros = 0;
        for (++p_; zeros < 2; ++p_) {
            if (!In()) return 15;
            zeros = b_[p_] == 0 ? zeros + 1 : 0;
        }
        if (!SkipZeros()) return 15;
        if (b_[p_] == 0xA1) {
            if (!Tag(t)) return 15;
            // These elements are crossed by scanning, not by their lengths: a zero byte leads past
            // further zeros to the next tag, while 0x0A ends the whole run.
            while (t == 0xA1 || t == 0xA2 || t == 0xA3 || t == 0x84) {
                bool lineEnd = false;
                for (++p_;; ++p_) {
                    if (!In()) return 15;
                    if (b_[p_] == 0x0A) { lineEnd = true; break; }
                    if (b_[p_] == 0) break;
                }
                if (lineEnd) break;
                if (!SkipZeros()) return 15;
                t = b_[p_];
            }
        }
        ++p_;
        if (!SkipZeros() || !Tag(t) || t != 0xA2) return 15;
        while (In() && b_[p_] != 0x71) ++p_;
        if (!In() || !Tag(t) || !Tag(t) || t != 0x30 || !Tag(t) || t != 0xA0) return 15;
        int8_t v = 0;
        // Bytes 83 01 05 give 17: Tag takes 0x83, the length is stepped over and 5 ends the loop.
        // Each round consumes at least one byte, so a walk without such a value leaves the buffer
        // and gives 15.
        do {
            if (!Tag(t) || !In()) return 15;
            if (t == 0x83) {
                ++p_;
                if (!In()) return 15;
                v = int8_t(b_[p_]);
            } else {
                int8_t length = int8_t(b_[p_]);
                if (length >= 0) p_ += 1 + length;
            }
        } while (v == 0);
        return v == 5 ? 17 : v == 2 ? 16 : 15;
    }

private:
    static constexpr int32_t kSize = 500;
    bool In() const { return p_ >= 0 && p_ < kSize; }
    bool SkipZeros() {
        while (In() && b_[p_] == 0) ++p_;
        return In();
    }
    // Skips bytes 0x01 to 0x2F, takes the next as the tag and, for tags in the three ranges, steps
    // over the length too. Others, such as 0x83, leave p_ on the length. True may come with p_
    // already at the end, so callers check In() before reading on.
    bool Tag(uint8_t& tag) {
        while (In() && b_[p_] >= 0x01 && b_[p_] <= 0x2F) ++p_;
        if (!In()) return false;
        tag = b_[p_++];
        if (tag == 0 || (tag >= 0x30 && tag <= 0x7F) || (tag >= 0xA0 && tag <= 0xC7)) {
            if (!In()) return false;
            if (b_[p_] >= 0x01 && b_[p_] <= 0x7F) {
                while (In() && b_[p_] >= 0x01 && b_[p_] <= 0x7F) ++p_;
            } else {
                ++p_;
            }
        }
        return true;
    }
    // Borrowed from Ddif; it must hold kSize bytes for as long as the walk runs.
    const uint8_t* b_;
    int32_t p_ = 0;
};

uint32_t Ddif(StreamSource& s) {
    uint8_t b[500];
    if (!ReadExact(s, b, 500)) return 0;
    if (b[0] != 0xFF || b[1] != 0xFF || b[2] != 0x7F || b[3] != 0x80) return 0;
    return DdifWalk(b).Run();
}

const FamilyRow kGraphicsRows[] = {{40, Ddif}, {39, Gem}, {38, LaserData}, {37, Pcx}, {35, Tga}, {34, Xionics},
                           {33, Zgf},  {32, Wpg}, {31, Vds},       {30, Ioca}, {29, Gif}};

} // namespace

RecognitionModule* NewGraphicsModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                     std::vector<uint32_t>& formats) {
    return FamilyModule(kGraphicsRows, position, name, ext, formats);
}

} // namespace recog
