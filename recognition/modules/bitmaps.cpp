// eFAX rasters, pasted bitmaps, the Unix bitmap and pixmap files, Photoshop and Photo CD.
#include "module_util.h"

namespace recog {
namespace {

// Matches on the mark, the length and the fixed bytes 6 to 21; bytes 22 and 23 are read but not
// compared. As in the other tests here, 0 means no match.
uint32_t Efax(StreamSource& s) {
    static const uint8_t kFixed[16] = {0, 0, 0xFF, 0xFF, 0xCC, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x16, 0x01};
    uint8_t b[24];
    if (!ReadExact(s, b, 24) || GetU16LittleEndian(b) != 0xFEDC) return 0;
    // The stored length must equal the source's length exactly, so a cut or extended file is
    // refused.
    if (int64_t(GetU32LittleEndian(b + 2)) != s.Length()) return 0;
    return memcmp(b + 6, kFixed, 16) == 0 ? 2 : 0;
}

bool In(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t x : set)
        if (v == x) return true;
    return false;
}

// A source of 8 to 39 bytes can match only the two 8-byte openings at the end; the bitmap headers
// are tested only when all 40 bytes were read.
uint32_t PasteObject(StreamSource& s) {
    uint8_t b[40];
    if (s.Length() < 8) return 0;
    int32_t n = s.Read(b, 40);
    if (n < 8) return 0;
    if (n == 40) {
        uint32_t header = U32LE(b);
        if (header == 40 && GetU16LittleEndian(b + 12) == 1) {
            uint32_t z = U32LE(b + 16), bits = GetU16LittleEndian(b + 14);
            // The permitted bit depths depend on the field at 16: a depth of 16 passes with 0
            // there but not with 1, and 2 allows only 1 and 4.
            if ((z == 0 && In(bits, {1, 4, 8, 16, 24, 32})) || (z == 1 && In(bits, {1, 4, 8, 24, 32})) ||
                (z == 2 && In(bits, {1, 4})))
                return 154;
        }
        if (header == 12 && GetU16LittleEndian(b + 8) == 1 && In(GetU16LittleEndian(b + 10), {1, 4, 8, 24, 32}))
            return 154;
    }
    if (memcmp(b, "\x4C\0\0\0\x64\0\0\0", 8) == 0 || memcmp(b, "\x4D\0\0\0\x6C\0\0\0", 8) == 0) return 155;
    return 0;
}

// Tries three kinds in turn on one source. Each test moves the read position, so the next must
// begin with a seek to the start.
uint32_t UnixBitmap(StreamSource& s) {
    uint8_t b[256];
    if (s.Length() >= 4 && s.Read(b, 4) == 4 && b[0] == 'P') {
        // The plain and the raw form of a kind share an id: P1 and P4 both give 146.
        switch (b[1]) {
        case '1': case '4': return 146;
        case '2': case '5': return 147;
        case '3': case '6': return 148;
        default: break;
        }
    }
    s.Seek(0, kFromStart);
    if (s.Length() >= 9) {
        int32_t n = s.Read(b, 256);
        for (int32_t i = 0; i < n - 9; ++i)
            if (memcmp(b + i, "/* XPM */", 9) == 0) return 150;
    }
    s.Seek(0, kFromStart);
    if (s.Length() < 60) return 0;
    bool width = false, height = false, bits = false;
    char line[256];
    // Looks at no more than 50 lines and stops early once all three marks are found, in whatever
    // order they come. "#define a_width 16", "#define a_height 16" and "static unsigned char
    // a_bits[] = {" together give 149.
    for (int i = 0; i < 50 && !(width && height && bits); ++i) {
        if (!ReadTextLine(s, line, sizeof line)) break;
        if (strncmp(line, "#define", 7) == 0) {
            if (strstr(line + 7, "_width")) {
                width = true;
                continue;
            }
            if (strstr(line + 7, "_height")) {
                height = true;
                continue;
            }
        }
        if (strncmp(line, "static unsigned char", 20) == 0) {
            if (strstr(line + 20, "_bits[]")) bits = true;
        } else if (strncmp(line, "static char", 11) == 0 && strstr(line + 11, "_bits[]")) {
            bits = true;
        }
    }
    return width && height && bits ? 149 : 0;
}

uint32_t Photoshop(StreamSource& s) {
    uint8_t b[26];
    if (!ReadExact(s, b, 26) || memcmp(b, "8BPS", 4) != 0 || int16_t(GetU16BigEndian(b + 4)) != 1) return 0;
    int16_t channels = int16_t(GetU16BigEndian(b + 12));
    // Held as signed, so a stored size of 0x80000000 or more turns negative and fails the lower
    // bound below.
    int32_t height = GetU32BigEndian(b + 14), width = GetU32BigEndian(b + 18);
    uint16_t depth = GetU16BigEndian(b + 22);
    int16_t mode = int16_t(GetU16BigEndian(b + 24));
    if (channels < 1 || channels > 24 || height < 1 || height > 30000 || width < 1 || width > 30000) return 0;
    if (depth != 1 && depth != 8 && depth != 16) return 0;
    // The whole range test decides between 145 and 0, as || binds tighter than ?:. Modes 5 and 6
    // are left out.
    return (mode >= 0 && mode <= 4) || (mode >= 7 && mode <= 9) ? 145 : 0;
}

uint32_t PhotoCd(StreamSource& s) {
    uint8_t b[7];
    // 2055 is 2048 + 7, the shortest source that can hold the whole signature.
    if (s.Length() < 2055 || s.Seek(2048, kFromStart) != 2048 || s.Read(b, 7) != 7) return 0;
    return memcmp(b, "PCD_IPI", 7) == 0 ? 144 : 0;
}

const FamilyRow kBitmapsRows[] = {{98, Efax}, {96, PasteObject}, {91, UnixBitmap}, {90, Photoshop}, {89, PhotoCd}};

} // namespace

RecognitionModule* NewBitmapsModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                    std::vector<uint32_t>& formats) {
    return FamilyModule(kBitmapsRows, position, name, ext, formats);
}

} // namespace recog
