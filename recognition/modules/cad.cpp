// CAD drawings: DWG by its release string, DXF by its binary sentinel or its first group
// lines, DWF by its version, DGN design files by their first elements or their storage
// streams, and the DSI family by its header or its record walk.
#include "container_util.h"

namespace recog {
namespace {

// True when at least one of the bytes 22 to 24 is zero. The caller must have read 25 bytes.
bool NotAllSet(const uint8_t* b) { return !(b[22] && b[23] && b[24]); }

// All 25 bytes must be there even for the old releases, which are told by the first six alone.
uint32_t Dwg(StreamSource& s) {
    uint8_t b[25];
    if (!ReadExact(s, b, 25)) return 0;
    for (const char* old : {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"})
        if (memcmp(b, old, 6) == 0) return 238;
    if (memcmp(b, "AC1012", 6) == 0) return b[21] >= 3 && b[21] <= 5 && NotAllSet(b) ? 235 : 0;
    // Computed after AC1012 has been dealt with, because that release allows byte 21 only up to 5.
    // A value of 6 is refused there but can still fit AC1013, AC1014 and AC1015.
    bool fit = b[21] >= 3 && b[21] <= 6 && NotAllSet(b);
    if (memcmp(b, "AC1013", 6) == 0 || memcmp(b, "AC1014", 6) == 0) return fit ? 236 : 0;
    if (memcmp(b, "AC1500", 6) == 0 || memcmp(b, "AC1015", 6) == 0) return fit ? (b[11] == 0x0D ? 260 : 237) : 0;
    if (memcmp(b, "AC1018", 6) == 0) {
        // Refused only when all six bytes miss their expected values; a single hit, such as a zero
        // in byte 6, is enough for 270.
        bool none = b[6] != 0 && b[7] != 0 && b[12] != 3 && b[17] != 25 && b[18] != 0 && b[19] != 30;
        return none ? 0 : 270;
    }
    return 0;
}

// A line of decimal digits with only blanks and tabs around them; the number saturates.
bool GroupCode(const char* line, int64_t& code) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    // Digits past the limit are still consumed but no longer added, so a long run cannot overflow:
    // v stays below ten billion.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 1000000000) v = v * 10 + (*p - '0');
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return false;
    code = v;
    return true;
}

// Text DXF is read as pairs of lines, a group code and its value. Pairs with code 999 may come
// first, then 0 with SECTION must follow; five 999 pairs in a row reach the limit of ten lines and
// are accepted without it.
uint32_t Dxf(StreamSource& s) {
    uint8_t b[25];
    if (!ReadExact(s, b, 25)) return 0;
    if (memcmp(b, "AutoCAD Binary DXF\r\n\x1A\0", 22) == 0) return 240;
    if (s.Seek(0, kFromStart) != 0) return 0;
    char line[1025];
    int32_t lines = 0;
    auto next = [&]() {
        // Counted even when the read fails, so the loops bounded by lines always end.
        ++lines;
        return ReadTextLine(s, line, sizeof line) != nullptr;
    };
    int64_t g = 0;
    for (;;) {
        if (lines >= 10) break;
        if (!next() || !GroupCode(line, g)) return 0;
        bool value = next();
        if (g == 0) {
            if (!value || strcmp(line, "SECTION") != 0) return 0;
            break;
        }
        if (g != 999) return 0;
    }
    // Without leading 999 pairs, lines is 2 here and three more pairs are read (4, 6, 8). Only
    // their codes are checked; a value may be anything.
    while (lines < 7) {
        if (!next() || !GroupCode(line, g)) return 0;
        next();
    }
    return 239;
}

uint32_t Dwf(StreamSource& s) {
    uint8_t b[12];
    if (!ReadExact(s, b, 12) || memcmp(b, "(DWF V", 6) != 0) return 0;
    // Must come before the digit test, which "06.00)" would pass too and get 245.
    if (memcmp(b + 6, "06.00)", 6) == 0) return 271;
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    return digit(b[6]) && digit(b[7]) && b[8] == '.' && digit(b[9]) && digit(b[10]) && b[11] == ')' ? 245 : 0;
}

class DgnModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestData(StreamSource& s, RecognitionResult& result) override {
        uint8_t b[1896];
        if (!ReadExact(s, b, 1896)) return 0;
        uint16_t w = GetU16LittleEndian(b);
        // The high byte of each word, without its top bit, must be 9 at the start, 8 at 1536 and
        // 10 at 1892. The 1896 bytes read reach past the last of these words.
        if ((w & 0x7F00) != 0x0900 || (GetU16LittleEndian(b + 1536) & 0x7F00) != 0x0800 ||
            (GetU16LittleEndian(b + 1892) & 0x7F00) != 0x0A00)
            return 0;
        return Match(result, (w & 0xC0) == 0xC0 ? 234 : 233);
    }
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        for (const char* name : {"Dgn~H", "Dgn~S", "Dgn~Mf"})
            if (!HasStream(source, name)) return 0;
        return Match(result, 265);
    }
};

uint32_t Dsi(StreamSource& s) {
    uint8_t b[164];
    if (!ReadExact(s, b, 164)) return 0;
    // A source that begins with DI but fails the field checks is not refused here; it goes on to
    // the record walk.
    if (b[0] == 'D' && b[1] == 'I') {
        int32_t k = GetU32LittleEndian(b + 128);
        uint16_t t = GetU16LittleEndian(b + 132), u = GetU16LittleEndian(b + 100), v = GetU16LittleEndian(b + 38);
        if ((t == 0 || t == 2 || t == 4) && u == 0 && v == 1) return k <= 0 ? 252 : 31;
    }
    // The record count is a float; it is range-checked before it becomes a count, and the
    // walk looks at ten records at most.
    double f = GetFloat32(b);
    // Written as a negation so that NaN, for which both comparisons are false, is refused as well.
    if (!(f > 0.0 && f <= 4294967296.0)) return 0;
    // 25.0 gives 10 and 3.7 gives 3; 0.5 gives 0, which the next line refuses.
    int32_t n = f >= 10.0 ? 10 : int32_t(f);
    if (n == 0 || s.Seek(64, kFromStart) != 64) return 0;
    uint8_t r[64];
    // The loop has no step of its own, so each case must advance k or return. A record that cannot
    // be read in full counts as one.
    for (int32_t k = 0; k < n;) {
        if (s.Read(r, 64) != 64) {
            ++k;
            continue;
        }
        int16_t type = int16_t(GetU16LittleEndian(r + 20));
        switch (type) {
        case -26: case -21: case 21: case 26:
            // These types take a second 64-byte record, which is read but not examined; the pair
            // counts as two, so k may step past n.
            if (s.Read(r, 64) != 64) return 0;
            k += 2;
            break;
        case -20: case -16: case -15: case -3: case 3: case 15: case 16: case 20: ++k; break;
        default: return 0;
        }
    }
    return 253;
}

const FamilyRow kCadRows[] = {{71, Dwg}, {76, Dxf}, {78, Dwf}, {50, Dsi}};

} // namespace

RecognitionModule* NewCadModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                std::vector<uint32_t>& formats) {
    // Position 61 has no row in kCadRows, because its module also tests storage streams, which a
    // row's function on a StreamSource cannot do.
    if (position == 61) return new DgnModule(name, std::move(ext), std::move(formats));
    return FamilyModule(kCadRows, position, name, ext, formats);
}

} // namespace recog
