// Windows metafiles by their header and first records, PICT by its version opcode, Corel
// Draw by its RIFF form, RTF by its opening group and VIZ projects by their first tokens.
#include "module_util.h"

namespace recog {
namespace {

// Tells five formats by a short read near the start of the source, following sizes or offsets
// where the format has them; each test returns a format number or 0. The WMF test walks up to
// three records behind the header and asks the size table whether each length in bytes suits its
// function code; codes not listed need at least 6, the size of the record header. Tests that call
// Read directly expect the source at its start.
bool RecordSizeFits(uint16_t f, int64_t r) {
    switch (f) {
    case 0x001E: case 0x0035: return r == 6;
    case 0x0102: case 0x0103: case 0x0107: case 0x0108: case 0x012C: case 0x012D: case 0x012E:
    case 0x0139: case 0x01F0: case 0x0231: case 0x0234: return r == 8;
    case 0x0104: case 0x0106: return r == 8 || r == 10;
    case 0x0127: case 0x0201: case 0x0209: case 0x020A: case 0x020B: case 0x020C: case 0x020D:
    case 0x020E: case 0x020F: case 0x0211: case 0x0213: case 0x0214: case 0x0220: return r == 10;
    case 0x02FC: case 0x0400: case 0x0412: case 0x0415: case 0x0416: case 0x0419: case 0x041B:
    case 0x041F: return r == 14;
    case 0x02FA: return r == 16;
    case 0x061D: return r >= 16;
    case 0x061C: return r == 18;
    case 0x0817: case 0x081A: case 0x0830: return r == 22;
    case 0x02FB: return r >= 25;
    default: return r >= 6;
    }
}

uint32_t Wmf(StreamSource& s) {
    if (s.Length() < 22) return 0;
    uint8_t b[100];
    int32_t n = s.Read(b, 100);
    // Needs all 100 bytes, as a shorter read may leave these four unset.
    if (n == 100 && U32LE(b + 40) == 0x464D4520u) return 261;
    if (n < 22) return 0;
    // Stands behind the 22 bytes that may precede the header; without them the header is copied
    // from b instead.
    if (!SeekTo(s, 22)) return 0;
    int64_t h = 0;
    uint8_t header[22];
    if (U32LE(b) == 0x9AC6CDD7u) {
        h = 22;
        if (s.Read(header, 22) != 22) return 0;
    } else {
        memcpy(header, b, 22);
    }
    // Sizes are in 16-bit words: 9 gives 18 bytes, the least accepted.
    int64_t size = 2 * int64_t(GetU16LittleEndian(header + 2));
    if (GetU16LittleEndian(header) != 1 || size < 18 || GetU16LittleEndian(header + 4) != 0x0300) return 0;
    int64_t at = h + size;
    if (!SeekTo(s, at)) return 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t r[6];
        int32_t got = s.Read(r, 6);
        // Finding no more bytes where a record would start is a proper end; a record header cut
        // short is not.
        if (got <= 0) return 244;
        if (got < 6) return 0;
        // Widened before doubling, so a large word count cannot overflow. A record of 4 words with
        // code 0x0102 is 8 bytes and fits; 5 words give 10 and fail.
        int64_t length = 2 * int64_t(uint32_t(U32LE(r)));
        if (length < 6) return 0;
        uint16_t f = GetU16LittleEndian(r + 4);
        if (f == 0) return 244;
        if (!RecordSizeFits(f, length) || !SeekTo(s, at + length)) return 0;
        at += length;
    }
    return 244;
}

uint32_t Pict(StreamSource& s) {
    if (s.Length() < 12) return 0;
    uint8_t b[26];
    if (s.Read(b, 4) != 4) return 0;
    bool preamble = memcmp(b, "\0\0\0\0", 4) == 0 || memcmp(b, "PICT", 4) == 0;
    // With the preamble the picture starts at byte 512, 4 read plus 508 skipped; without it the 4
    // bytes already belong to the picture and are read again.
    if ((preamble ? s.Seek(508, kFromCurrent) : s.Seek(-4, kFromCurrent)) < 0) return 0;
    if (s.Read(b, 12) != 12) return 0;
    // The version follows a 2-byte size and an 8-byte frame. 0x1101 settles the matter; 0x0011
    // also needs the bytes 02 FF and a fitting header opcode behind it.
    uint16_t v = GetU16BigEndian(b + 10);
    if (v == 0x1101) return 251;
    if (v != 0x0011) return 0;
    if (s.Read(b, 2) != 2 || b[0] != 0x02 || b[1] != 0xFF) return 0;
    if (s.Read(b, 26) != 26 || GetU16BigEndian(b) != 0x0C00) return 0;
    uint16_t w = GetU16BigEndian(b + 2);
    return w == 0xFFFE || w == 0xFFFF ? 251 : 0;
}

uint32_t CorelDraw(StreamSource& s) {
    uint8_t b[25];
    if (!ReadExact(s, b, 25) || memcmp(b + 8, "CDR", 3) != 0 || memcmp(b + 12, "vrsn", 4) != 0) return 0;
    static const char kVersions[] = "456789A";
    // A zero byte is kept from strchr, which would find the terminator. The index is added to 224:
    // '7' stands at 3 and gives 227.
    const char* at = b[11] ? strchr(kVersions, b[11]) : nullptr;
    return at ? 224 + uint32_t(at - kVersions) : 0;
}

uint32_t Rtf(StreamSource& s) {
    uint8_t b[20];
    if (!ReadExact(s, b, 20)) return 0;
    int32_t p = 0;
    while (p < 20 && (b[p] == 0x0D || b[p] == 0x0A)) p += 2;
    // p moves in twos, and a limit of 14 keeps the five compared bytes inside the 20 read; 16
    // would not.
    return p <= 14 && memcmp(b + p, "{\\rtf", 5) == 0 ? 351 : 0;
}

uint32_t VizProject(StreamSource& s) {
    if (s.Length() < 15) return 0;
    char text[129];
    // One byte less than the array, to leave room for the terminator. A zero byte in the data ends
    // the text early.
    int32_t n = s.Read(text, 128);
    if (n <= 0) return 0;
    text[n] = '\0';
    std::vector<std::string> tokens;
    for (const char* p = text; *p && tokens.size() < 4;) {
        while (*p == ' ') ++p;
        const char* q = p;
        while (*q && *q != ' ') ++q;
        if (q > p) tokens.emplace_back(p, q);
        p = q;
    }
    auto colour = [](const std::string& t) {
        for (const char* c : {"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA", "WHITE"})
            if (t == c) return true;
        return false;
    };
    // The first token may be anything: X RED BLUE C:\A gives 501.
    if (tokens.size() < 4 || !colour(tokens[1]) || !colour(tokens[2])) return 0;
    const std::string& path = tokens[3];
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\' ? 501 : 0;
}

const FamilyRow kMetafilesRows[] = {{77, Wmf}, {83, Pict}, {73, CorelDraw}, {82, Rtf}, {86, VizProject}};

} // namespace

RecognitionModule* NewMetafileModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                     std::vector<uint32_t>& formats) {
    return FamilyModule(kMetafilesRows, position, name, ext, formats);
}

} // namespace recog
