// Document rasters with fixed headers: the CALS text headers, the BER-coded AIIM header,
// CalComp's CCRF, the two C4 header families and the compressed fax file.
#include "module_util.h"

namespace recog {
namespace {

// A number after "rtype:" settles the result: 1 or 2 gives a format and any other value fails at
// once. "NONE" is tried only when no number can be read.
uint32_t Cals(StreamSource& s) {
    uint8_t b[2048];
    if (!ReadExact(s, b, 2048)) return 0;
    if (!Same(b, "srcdocid:") || !Same(b + 768, "rtype:")) return 0;
    int64_t v;
    if (ScanInt(b, 2048, 775, v)) return v == 1 ? 51 : v == 2 ? 52 : 0;
    return Same(b + 774, "NONE") ? 51 : 0;
}

// Where "dtype:" stands tells the two forms apart: offset 512 gives 49, offset 384 gives 50. If it
// stands at 512 with a value other than 1, the test fails without trying 384. The value is read 7
// bytes after the label's start, past its 6 characters and one more.
uint32_t CalsB(StreamSource& s) {
    uint8_t b[2048];
    if (!ReadExact(s, b, 2048)) return 0;
    if (!Same(b, "specversion:") || !Same(b + 128, "srcdocid:")) return 0;
    int64_t v;
    if (Same(b + 512, "dtype:")) return ScanInt(b, 2048, 519, v) && v == 1 ? 49 : 0;
    return Same(b + 384, "dtype:") && ScanInt(b, 2048, 391, v) && v == 1 ? 50 : 0;
}

// Here e becomes the offset just behind the first element: tag, length bytes and content. Length
// byte 0x82 followed by 0x0100 gives 256 + 4 = 260. The sum is kept in 64 bits so that a four-byte
// length cannot wrap.
uint32_t AiimCals(StreamSource& s) {
    uint8_t b[1024];
    if (!ReadExact(s, b, 1024) || b[0] != 0xA0) return 0;
    uint8_t l = b[1];
    uint64_t e;
    // An indefinite length, 0x80, or one of five or more length bytes gives no usable offset, so
    // the tag alone decides.
    if (l == 0x80 || l >= 0x85) return 47;
    if (l < 0x80) e = l + 2u;
    else if (l == 0x81) e = b[2] + 3u;
    else if (l == 0x82) e = GetU16BigEndian(b + 2) + 4u;
    else if (l == 0x83) e = ((uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 8) | b[4]) + 5u;
    else e = uint64_t(U32BE(b + 2)) + 6u;
    // The next line reads b[e] and b[e + 1], and 1022 is the last e that keeps both inside the
    // 1024 bytes.
    if (e > 1022) return 0;
    return (b[e] == 0xA2 || b[e] == 0xA7) && b[e + 1] >= 13 && b[e + 1] <= 132 ? 47 : 0;
}

uint32_t Ccrf(StreamSource& s) {
    static const char kHead[] = "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n\x02";
    uint8_t b[75];
    if (!ReadExact(s, b, 75)) return 0;
    // The 51 bytes run up to and including the 0x02, leaving out the literal's own NUL. The file
    // must still hold 75 bytes.
    return memcmp(b, kHead, 51) == 0 ? 35 : 0;
}

uint32_t EdmicsC4(StreamSource& s) {
    uint8_t b[128];
    int64_t d = s.Length();
    if (!ReadExact(s, b, 128)) return 0;
    if (U32LE(b) != 128 || !GetU16LittleEndian(b + 4) || !GetU16LittleEndian(b + 6)) return 0;
    int64_t a = U32BE(b + 8);
    if (a != 0 && (a <= 128 || a >= d)) return 0;
    int64_t bb = U32BE(b + 22), c = U32LE(b + 14);
    // Only when both offsets are nonzero and inside the file are they held to the order a < c <
    // bb, along with the words at 18 and 20 and byte 26.
    if (bb != 0 && bb < d && c != 0 && c < d) {
        if (!GetU16LittleEndian(b + 18) || !GetU16LittleEndian(b + 20) || c <= a || bb <= c || b[26] > 252) return 0;
    }
    // Byte 12 fixes what byte 36 may be: 0 demands 6, 1 to 252 demand 4 or 2, and 253 to 255 leave
    // it open.
    if (b[12] == 0 && b[36] != 6) return 0;
    if (b[12] >= 1 && b[12] <= 252 && b[36] != 4 && b[36] != 2) return 0;
    if (b[37] != 0 || b[40] != 0) return 0;
    if (b[41] == 0 && b[48] != 0 && b[48] < 128) return 0;
    return 33;
}

uint32_t Tg4(StreamSource& s) {
    uint8_t b[128];
    int64_t d = s.Length();
    if (!ReadExact(s, b, 128)) return 0;
    if (U32LE(b) != 128 || !GetU16LittleEndian(b + 4) || !GetU16LittleEndian(b + 6)) return 0;
    int64_t f = U32LE(b + 20);
    if (f != 0 && f < d && f <= 128) return 0;
    if (b[30] > 7 || b[36] != 4 || !GetU16LittleEndian(b + 38)) return 0;
    for (int at : {31, 32, 33, 34, 35, 37, 40, 42, 43})
        if (b[at] != 0) return 0;
    if (b[41] != 0 && b[41] < 128) return 0;
    // Byte 12 may be 0 or 253 to 255 here.
    if ((b[12] != 0 && b[12] < 253) || b[28] == 1) return 0;
    return 32;
}

uint32_t Vad(StreamSource& s) {
    uint8_t b[10];
    int64_t d = s.Length();
    if (!ReadExact(s, b, 10)) return 0;
    if (!Same(b, "VAD") || (b[3] != '0' && b[3] != '1') || b[4] < 0x20 || b[5] != 'B') return 0;
    int32_t size = GetU32BigEndian(b + 6);
    // The size must cover the 10 header bytes and stay below the file length. Negative values fail
    // the lower bound.
    return size >= 10 && size < d ? 833 : 0;
}

const FamilyRow kCalsRows[] = {{66, Cals}, {65, CalsB}, {62, AiimCals}, {55, Ccrf}, {52, EdmicsC4}, {53, Tg4}, {41, Vad}};

} // namespace

RecognitionModule* NewCalsModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                 std::vector<uint32_t>& formats) {
    return FamilyModule(kCalsRows, position, name, ext, formats);
}

} // namespace recog
