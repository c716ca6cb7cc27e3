// Widespread raster formats: JPEG and JPEG 2000, PNG, Windows and OS/2 bitmaps, Sun raster,
// X window dumps and a handful of signature-only formats.
#include "module_util.h"

namespace recog {
namespace {

// Moves forwards only: a negative distance fails before any seek, which callers use to catch a
// segment length that is too small.
bool Skip(StreamSource& s, int64_t n) { return n >= 0 && n <= INT32_MAX && s.Seek(int32_t(n), kFromCurrent) >= 0; }

// Walks the JPEG markers far enough to tell a progressive frame from any other; every
// other outcome of the walk is a baseline answer.
class JpegWalk {
public:
    explicit JpegWalk(StreamSource& s) : s_(s) {}

    uint32_t Run() {
        int64_t length = s_.Length();
        // p_ is a tally measured against this limit, not a true file offset, because some segments
        // below are passed over without being added to it.
        window_ = length < 5000 ? length : 5000;
        uint8_t b[2];
        s_.Seek(0, kFromStart);
        if (s_.Read(b, 2) < 2) return 55;
        p_ = 2;
        if (s_.Read(b, 2) < 2) return 55;
        // When the second marker is 0xFFED, the walk resumes at the fixed offset 546 instead of
        // following that segment's length. Otherwise the two bytes just peeked at are given back.
        if (b[1] == 0xED) {
            if (s_.Seek(546, kFromStart) < 0) return 55;
            p_ = 546;
        } else if (s_.Seek(-2, kFromCurrent) < 0) {
            return 55;
        }
        for (;;) {
            // Once the tally reaches the window, one resynchronisation is made; after it resynced_
            // keeps this test off and the lengths are followed again.
            if (p_ + 2 > window_ && !resynced_ && !Resync()) return 55;
            uint16_t marker, size;
            if (!Read16(marker) || !Read16(size)) return 55;
            p_ += 4;
            // A length below 2 would step backwards; the walk ends there.
            if (size < 2) return 55;
            // The stored length includes its own two bytes, so a size of 67 leaves 65 bytes of
            // content.
            int64_t rest = int64_t(size) - 2;
            switch (marker) {
            case 0xFFC0:
            case 0xFFC1:
                if (!Skip(s_, rest)) error_ = true;
                p_ += rest;
                break;
            case 0xFFC2: return 158;
            case 0xFFC4:
                if (!TableWalk(uint16_t(rest), true)) return 55;
                break;
            case 0xFFDA: return 55;
            case 0xFFDB:
                if (!TableWalk(uint16_t(rest), false)) return 55;
                break;
            case 0xFFDD:
                // The restart interval is taken as two bytes of content, whatever size says.
                if (!Skip(s_, 2)) error_ = true;
                p_ += 2;
                break;
            case 0xFFE0:
                if (!Skip(s_, 14)) error_ = true;
                p_ += 14;
                // 14 bytes are the content of the usual 16-byte segment. With size 20 another 4
                // are passed over; with size 10 the distance is -6, Skip fails and the answer is
                // 55.
                if (size != 16 && !Skip(s_, int64_t(size) - 16)) return 55;
                break;
            case 0xFFEE:
                if (!Skip(s_, rest)) return 55;
                break;
            default:
                // Segments with less than 1000 bytes of content count towards the window. Longer
                // ones are passed over without being added to p_, so a large application segment
                // does not use the window up.
                if (rest < 1000) {
                    if (!Skip(s_, rest)) error_ = true;
                    p_ += rest;
                } else if (!Skip(s_, rest)) {
                    return 55;
                }
                break;
            }
            if (error_) return 55;
        }
    }

private:
    bool Read16(uint16_t& v) {
        uint8_t b[2];
        if (s_.Read(b, 2) < 2) return false;
        v = GetU16BigEndian(b);
        return true;
    }

    // Past the window the lengths are no longer followed: scan for a known marker.
    bool Resync() {
        for (;;) {
            uint16_t v;
            // Reads two bytes and goes back one, so the search slides by single bytes and finds a
            // marker at an odd offset too.
            if (!Read16(v)) return false;
            p_ += 1;
            switch (v) {
            case 0xFFC0: case 0xFFC2: case 0xFFC4: case 0xFFDA: case 0xFFDB:
            case 0xFFDD: case 0xFFE0: case 0xFFEE: case 0xFFFE:
                // Gives the marker back, because Run reads it again together with its length.
                if (s_.Seek(-2, kFromCurrent) < 0) error_ = true;
                p_ -= 1;
                resynced_ = true;
                return true;
            default:
                if (s_.Seek(-1, kFromCurrent) < 0) {
                    resynced_ = error_ = true;
                    return true;
                }
            }
        }
    }

    // Huffman or quantisation tables; a table that does not fit in what is left of the
    // segment fails the walk instead of wrapping the count.
    bool TableWalk(uint16_t q, bool huffman) {
        // One segment may hold several tables; q is what is left of it and has to come down to
        // exactly 0.
        while (q != 0) {
            uint8_t kind;
            if (s_.Read(&kind, 1) < 1) return false;
            p_ += 1;
            uint32_t used;
            if (huffman) {
                // The high half selects DC or AC and the low half the table number, of which only
                // 0 and 1 are accepted.
                if (kind != 0x00 && kind != 0x01 && kind != 0x10 && kind != 0x11) return false;
                uint8_t counts[16];
                if (s_.Read(counts, 16) < 16) return false;
                p_ += 16;
                uint32_t t = 0;
                for (uint8_t c : counts) t += c;
                if (!Skip(s_, t)) return false;
                p_ += t;
                // The kind byte and 16 counts make 17, plus one byte for each code: counts that
                // add up to 12 use 29 bytes.
                used = 17 + t;
            } else {
                int precision = kind >> 4;
                if (precision > 1) return false;
                // 64 entries of one byte, or of two when the precision is 1. A segment with 65
                // bytes left therefore holds exactly one 8-bit table.
                uint32_t n = precision ? 128 : 64;
                if (!Skip(s_, n)) return false;
                p_ += n;
                used = n + 1;
            }
            if (used > q) return false;
            q = uint16_t(q - used);
        }
        return true;
    }

    StreamSource& s_;
    int64_t window_ = 0, p_ = 0;
    bool resynced_ = false, error_ = false;
};

uint32_t Jpeg(StreamSource& s) {
    int64_t length = s.Length();
    {
        uint8_t b[570];
        int32_t n = s.Read(b, 570);
        // The walk rewinds the stream itself, so the bytes read here do not matter to it.
        if (n >= 11 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return JpegWalk(s).Run();
    }
    s.Seek(0, kFromStart);
    uint8_t b[12];
    static const uint8_t kJp2[12] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    if (length >= 12 && s.Read(b, 12) == 12 && memcmp(b, kJp2, 12) == 0) return 1;
    s.Seek(0, kFromStart);
    if (length < 8 || s.Read(b, 8) < 8) return 0;
    if (b[0] != 0xFF || b[1] != 0x4F || b[2] != 0xFF || b[3] != 0x51) return 0;
    // A bare codestream must also end with its end marker in the last two bytes of the file; one
    // with data appended is not matched.
    if (s.Seek(-2, kFromEnd) < 0 || s.Read(b, 2) < 2) return 0;
    return b[0] == 0xFF && b[1] == 0xD9 ? 161 : 0;
}

uint32_t Png(StreamSource& s) {
    static const uint8_t kSig[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    uint8_t b[33];
    if (!ReadExact(s, b, 33) || memcmp(b, kSig, 16) != 0) return 0;
    // The header chunk's content starts at offset 16, which puts the interlace method at 28: 0
    // gives 26, 1 gives 143, and other values are rejected.
    return b[28] == 0 ? 26 : b[28] == 1 ? 143 : 0;
}

bool OneOf(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t x : set)
        if (v == x) return true;
    return false;
}

uint32_t Bmp(StreamSource& s) {
    uint8_t b[54];
    if (!ReadExact(s, b, 54) || !Same(b, "BM")) return 0;
    uint32_t h = U32LE(b + 14);
    // The later information headers (108, 124 bytes) begin with the same 40 bytes.
    if (h == 40 || h == 108 || h == 124) {
        // Width and height need only be non-zero, so a negative height, which marks a top-down
        // bitmap, passes. The plane count must be 1.
        if (!U32LE(b + 18) || !U32LE(b + 22) || GetU16LittleEndian(b + 26) != 1) return 0;
        uint32_t bits = GetU16LittleEndian(b + 28), z = U32LE(b + 30);
        // z is the compression field and picks the answer, each value with its own list of depths:
        // 24 bits with z 0 gives 29, while 16 bits with z 1 gives 0.
        if (z == 0 && OneOf(bits, {1, 4, 8, 16, 24, 32})) return 29;
        if (z == 1 && OneOf(bits, {1, 4, 8, 24})) return 152;
        if (z == 2 && OneOf(bits, {1, 4, 8, 24})) return 151;
        if (z == 3 && OneOf(bits, {16, 32})) return 159;
        return 0;
    }
    if (h == 12) {
        // The 12-byte header stores width and height as 16-bit values, so the plane count and the
        // depth lie at 22 and 24 instead of 26 and 28.
        if (!GetU16LittleEndian(b + 18) || !GetU16LittleEndian(b + 20) || GetU16LittleEndian(b + 22) != 1) return 0;
        return OneOf(GetU16LittleEndian(b + 24), {1, 4, 8, 16, 24}) ? 30 : 0;
    }
    return 0;
}

uint32_t Sun(StreamSource& s) {
    uint8_t b[32];
    if (!ReadExact(s, b, 32) || U32BE(b) != 0x59A66A95u) return 0;
    if (!U32BE(b + 4) || !U32BE(b + 8) || !OneOf(U32BE(b + 12), {1, 8, 24, 32})) return 0;
    uint32_t type = U32BE(b + 20), map = U32BE(b + 24);
    if (!OneOf(type, {1, 2, 3, 4, 5, 65535})) return 0;
    // A colour map type of 1 or 2 needs a non-zero map length; with type 0 the length is not
    // looked at.
    if (!(map == 0 || ((map == 1 || map == 2) && U32BE(b + 28) != 0))) return 0;
    return type == 1 ? 23 : type == 2 ? 24 : type == 3 ? 25 : 22;
}

uint32_t Xwd(StreamSource& s) {
    uint8_t b[100];
    if (!ReadExact(s, b, 100)) return 0;
    if (U32BE(b) < 100 || U32BE(b + 4) != 7 || !U32BE(b + 16) || !U32BE(b + 20)) return 0;
    // Both the byte order and the bit order must be 1, most significant first, so dumps written in
    // the other order are not matched.
    if (!OneOf(U32BE(b + 12), {1, 8, 24, 32}) || U32BE(b + 28) != 1 || U32BE(b + 36) != 1) return 0;
    return OneOf(U32BE(b + 40), {8, 16, 32}) ? 21 : 0;
}

uint32_t MrSid(StreamSource& s) {
    uint8_t b[10];
    return ReadExact(s, b, 10) && SameNoCase(b, "msid", 4) ? 7 : 0;
}

uint32_t Niff(StreamSource& s) {
    uint8_t b[1500];
    if (s.Length() < 4) return 0;
    int32_t n = s.Read(b, 1500);
    if (n < 4) return 0;
    if (Same(b, "IIN1")) return 28;
    // The signature may also stand at offset 1431; its four bytes end at 1434, hence at least 1435
    // bytes read.
    return n >= 1435 && memcmp(b + 1431, "IIN1", 4) == 0 ? 28 : 0;
}

uint32_t Pbit(StreamSource& s) {
    uint8_t b[64];
    return ReadExact(s, b, 64) && memcmp(b + 2, "PBIT", 4) == 0 ? 27 : 0;
}

uint32_t Magic(StreamSource& s) {
    static const uint8_t kSig[6] = {'W', 'T', 'I', 0, '-', 0};
    uint8_t b[20];
    return ReadExact(s, b, 20) && memcmp(b, kSig, 6) == 0 ? 38 : 0;
}

uint32_t PhotoPaint(StreamSource& s) {
    uint8_t b[15];
    if (!ReadExact(s, b, 15) || !Same(b, "CPT") || memcmp(b + 4, "FILE", 4) != 0) return 0;
    // The digit between "CPT" and "FILE" tells the two answers apart: "CPT7FILE" gives 231,
    // "CPT9FILE" gives 232.
    return b[3] == '7' ? 231 : b[3] == '9' ? 232 : 0;
}

// Pairs numbers with the tests above; NewRasterModule passes the table on together with the
// position it was asked for.
const FamilyRow kRasterRows[] = {{67, Jpeg}, {46, Png},   {49, Bmp},   {45, Sun},   {44, Xwd},
                           {51, MrSid}, {48, Niff}, {47, Pbit}, {56, Magic}, {74, PhotoPaint}};

} // namespace

RecognitionModule* NewRasterModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                   std::vector<uint32_t>& formats) {
    return FamilyModule(kRasterRows, position, name, ext, formats);
}

} // namespace recog
