// Rasters of fax programs, scanners and document-imaging systems.
#include <memory>

#include "module_util.h"

namespace recog {
namespace {

uint16_t Le16(const uint8_t* b) { return GetU16LittleEndian(b); }
uint16_t Be16(const uint8_t* b) { return GetU16BigEndian(b); }

uint32_t WinFax(StreamSource& s) {
    uint8_t b[128];
    if (!ReadExact(s, b, 128) || Le16(b) != 0x230B || !Le16(b + 5) || !Le16(b + 3)) return 0;
    // The little-endian word at 101 splits the two answers: above 1 gives 502, while 0 and 1 give
    // 48.
    return Le16(b + 101) > 1 ? 502 : 48;
}

uint32_t Brooktrout(StreamSource& s) {
    uint8_t b[128];
    return ReadExact(s, b, 128) && b[0] == 0xBB && b[3] == 0x01 ? 19 : 0;
}

uint32_t Access(StreamSource& s) {
    uint8_t b[256];
    // The length is given explicitly because the two zero bytes belong to the signature, and a
    // string comparison would stop before them.
    return ReadExact(s, b, 256) && memcmp(b, "HEADER\0\0", 8) == 0 ? 20 : 0;
}

uint32_t ImageSystems(StreamSource& s) {
    uint8_t b[296];
    int64_t length = s.Length();
    if (!ReadExact(s, b, 296)) return 0;
    int16_t x = int16_t(Be16(b)), y = int16_t(Be16(b + 2));
    if (x > 30000 || y > 30000) return 0;
    // The trailer's pointer is a signed little-endian offset that must lie before it.
    int64_t z = length - 296;
    if (z < 0 || z > INT32_MAX || s.Seek(int32_t(z), kFromStart) != z || s.Read(b, 4) != 4) return 0;
    int32_t t = GetU32LittleEndian(b);
    // t may equal z at most, so that the 296 bytes read from it still fit before the end of the
    // file.
    if (t < 0 || t > z || s.Seek(t, kFromStart) != t || s.Read(b, 296) != 296) return 0;
    if (memcmp(b, "II\1\0", 4) != 0 && memcmp(b, "MM\1\0", 4) != 0) return 0;
    // The two sizes at the start are big-endian, and their copies here are little-endian even
    // after an "MM" mark. A size of 1600 is stored as 06 40 there and as 40 06 here.
    return Le16(b + 4) == uint16_t(x) && Le16(b + 6) == uint16_t(y) ? 106 : 0;
}

uint32_t Skantek(StreamSource& s) {
    uint8_t b[740];
    if (!ReadExact(s, b, 740)) return 0;
    return Be16(b) == 0xFFFF && U32BE(b + 48) == 132 && Be16(b + 6) == 0xFFFE && U32BE(b + 600) == 476 &&
                   Be16(b + 8) == 0xFFFD
               ? 105
               : 0;
}

uint32_t FileNet(StreamSource& s) {
    uint8_t b[8];
    if (!ReadExact(s, b, 8)) return 0;
    if (memcmp(b, "\3\0\0\0", 4) == 0 && GetU32BigEndian(b + 4) <= 80) return 58;
    if (b[0] != 0x02) return 0;
    int64_t a = Be16(b + 2), bb = Be16(b + 4), c = Be16(b + 6);
    // c has to agree with a in steps of 64: for a = 3 it may be 128 to 192, both ends included.
    return a >= 1 && a <= 1024 && bb && c && 64 * (a - 1) <= c && c <= 64 * a ? 153 : 0;
}

uint32_t Formtek(StreamSource& s) {
    int64_t length = s.Length();
    if (length < 520) return 0;
    uint8_t b[256];
    if (s.Read(b, 256) != 256 || memcmp(b + 1, "HM_", 3) != 0 || memcmp(b + 9, "FD_", 3) != 0) return 0;
    // Each record names the next by a signed big-endian offset.
    int32_t o1 = GetU32BigEndian(b + 60);
    // Follows the first link of a chain from HM_ to AR_ to RI_. The lower limit of 65 keeps the
    // target behind the field at 60 that names it, and a target outside the file ends the test.
    if (o1 < 65 || o1 >= length || s.Seek(o1, kFromStart) != o1 || s.Read(b, 169) != 169) return 0;
    if (memcmp(b + 1, "AR_", 3) != 0) return 0;
    int32_t o2 = GetU32BigEndian(b + 4);
    if (o2 < 0 || o2 >= length || s.Seek(o2, kFromStart) != o2 || s.Read(b, 92) != 92) return 0;
    if (memcmp(b + 1, "RI_", 3) != 0) return 0;
    int32_t compression = GetU32BigEndian(b + 4);
    return compression == 1 ? 156 : compression == 4 ? 157 : 57;
}

uint32_t Hirf(StreamSource& s) {
    uint8_t b[12];
    return s.Length() >= 2520 && s.Read(b, 12) == 12 && memcmp(b, "CADC/KR RST", 11) == 0 ? 56 : 0;
}

bool AllAa(const uint8_t* b, int from, int to) {
    for (int i = from; i <= to; ++i)
        if (b[i] != 0xAA) return false;
    return true;
}

uint32_t Vidar(StreamSource& s) {
    uint8_t b[128];
    if (!ReadExact(s, b, 128)) return 0;
    // The longest fill is tested first, because a header filled from 32 on also satisfies both
    // later tests. In those, byte 36 lies before the fill and can split the answer.
    if (AllAa(b, 32, 127)) return 102;
    if (AllAa(b, 42, 127)) return b[36] ? 103 : 104;
    if (AllAa(b, 92, 127)) return b[36] ? 100 : 101;
    return 0;
}

uint32_t Rlc(StreamSource& s) {
    int64_t length = s.Length();
    if (length < 8) return 0;
    auto b = std::make_unique<uint8_t[]>(2048);
    int32_t c = s.Read(b.get(), 1000);
    if (c < 8) return 0;
    // w is the upper limit for the number of runs in a group and for every start and end position
    // in it.
    uint16_t w = Be16(b.get() + 2);
    if (!Be16(b.get()) || !w) return 0;
    // The run walk stops where the bytes read end.
    for (int32_t p = 4; p + 2 <= c;) {
        uint16_t runs = Be16(b.get() + p);
        p += 2;
        if (runs > w) return 0;
        // Starting at -1 allows a first run at position 0.
        int32_t previousEnd = -1;
        bool stop = false;
        for (uint16_t r = 0; r < runs; ++r) {
            if (p + 2 > c) {
                stop = true;
                break;
            }
            uint16_t start = Be16(b.get() + p);
            // Runs must ascend without sharing a position: after a run from 0 to 9 the next may
            // start at 10, but not at 9.
            if (int32_t(start) <= previousEnd || start > w) return 0;
            if (p + 4 > c) {
                stop = true;
                break;
            }
            uint16_t end = Be16(b.get() + p + 2);
            if (end < start || end > w) return 0;
            previousEnd = end;
            p += 4;
        }
        // Running out of bytes within a group is no failure, since only the first 1000 bytes were
        // read.
        if (stop) break;
    }
    if (length < 2048) return 53;
    if (s.Seek(-2048, kFromEnd) < 0 || s.Read(b.get(), 2048) != 2048) return 53;
    // The furthest byte tested is q[254], and 1793 + 254 = 2047 is the last index of the buffer.
    // From here on the data is already accepted, so finding no such block still gives 53.
    for (int32_t at = 0; at <= 1793; ++at) {
        const uint8_t* q = b.get() + at;
        if (q[0] == 'M' && q[1] == 'M' && q[54] == 1 && q[56] == 7 && q[216] == 26 && q[248] == 2 && q[252] == 2 &&
            q[254] == 1)
            return 54;
    }
    return 53;
}

uint32_t Rlcx(StreamSource& s) {
    uint8_t b[4];
    return s.Length() >= 524 && s.Read(b, 4) == 4 && memcmp(b, "Sane", 4) == 0 ? 41 : 0;
}

uint32_t PhotoMatrix(StreamSource& s) {
    uint8_t b[44];
    if (!ReadExact(s, b, 44)) return 0;
    uint32_t n28 = Le16(b + 28);
    // Two sums tie the header together: with 10 at offset 28, the first word must be 13 * 14 =
    // 182, and the words at 36 and 38 must multiply to 10. The product is formed in 32 bits, so it
    // cannot wrap.
    if (Le16(b) != (n28 + 3) * 14 || n28 != uint32_t(Le16(b + 38)) * Le16(b + 36)) return 0;
    if (Le16(b + 26) > 1 || b[5] != 0 || Le16(b + 40) != 0) return 0;
    return Le16(b + 42) == 2 ? 40 : 39;
}

uint32_t Intergraph(StreamSource& s) {
    uint8_t b[6];
    if (!ReadExact(s, b, 6) || Le16(b) != 0x0908) return 0;
    // The word at offset 4 alone selects the answer, and a value not listed rejects the file
    // despite its matching first word.
    switch (Le16(b + 4)) {
    case 1: return 42;
    case 9: return 43;
    case 23: return 44;
    case 24: return 45;
    case 27: return 160;
    case 65: return 46;
    default: return 0;
    }
}

uint32_t AutotrolDx(StreamSource& s) {
    auto b = std::make_unique<uint8_t[]>(4096);
    if (!ReadExact(s, b.get(), 4096) || memcmp(b.get(), "ARF0", 4) != 0) return 0;
    uint32_t v = U32BE(b.get() + 4);
    return v == 116 || v == 99 || v == 112 || v == 104 ? 34 : 0;
}

const FamilyRow kScannerRows[] = {{64, WinFax}, {42, Brooktrout}, {43, Access}, {85, ImageSystems}, {84, Skantek},
                           {70, FileNet}, {69, Formtek},   {68, Hirf},   {72, Vidar},         {63, Rlc},
                           {58, Rlcx},   {57, PhotoMatrix}, {59, Intergraph}, {54, AutotrolDx}};

} // namespace

RecognitionModule* NewScannerModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                    std::vector<uint32_t>& formats) {
    return FamilyModule(kScannerRows, position, name, ext, formats);
}

} // namespace recog
