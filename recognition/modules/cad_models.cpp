// Mechanical CAD models: Pro/Engineer parts by their text header and release line,
// SolidWorks documents by their header stream, Computer Vision CADDS files by four binary
// layouts checked against the file length, VDAFS surfaces by their 80-column records, and
// CADRA and DRW drawings by their binary headers.
#include "container_util.h"

namespace recog {
namespace {

// Case matters here, and a line shorter than the word fails at its terminating NUL, so after a
// match the caller may step past the word and still be inside the string.
bool Begins(const char* line, const char* word) { return strncmp(line, word, strlen(word)) == 0; }

// Two passes share one stream position: the first counts header lines and must meet the end marker
// within 12 lines, the second goes on from there for up to 512 lines to find the release. A header
// without a readable release still yields the general 610.
uint32_t ProEngineer(StreamSource& s) {
    if (s.Length() < 128) return 0;
    char line[256];
    int count = 0;
    bool end = false;
    for (int k = 0; k < 12 && ReadTextLine(s, line, sizeof line); ++k) {
        if (Begins(line, "#-END_OF_UGC_HEADER")) {
            ++count;
            end = true;
            break;
        }
        for (const char* word : {"#UGC", "#- VERS", "#- HOST", "#- LINK", "#- DBID", "#- REVS", "#- RELL", "#- UOBJ_ID"})
            if (Begins(line, word)) {
                ++count;
                break;
            }
    }
    // The end marker counts too, so at least two other header lines must come before it.
    if (count < 3 || !end) return 0;
    for (int k = 0; k < 512 && ReadTextLine(s, line, sizeof line); ++k) {
        if (!Begins(line, "#Pro/ENGINEER")) continue;
        // Thirteen is the length of "#Pro/ENGINEER", so the search covers just the text after it.
        const char* rest = line + 13;
        if (const char* release = strstr(rest, "Release")) {
            switch (NumberAt(release + 7)) {
            case 15: return 611;
            case 16: return 612;
            case 17: return 613;
            case 18: return 614;
            case 19: return 615;
            case 20: return 616;
            default: return 610;
            }
        }
        // The longer name goes first: "2000i" is also found inside "2000i2" and would give 647 for
        // it.
        if (strstr(rest, "2000i2")) return 648;
        if (strstr(rest, "2000i")) return 647;
        return 610;
    }
    return 610;
}

class SolidWorksModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    // Either of two streams may hold the same eight header bytes, "Header" giving 652 and, only if
    // that cannot be opened, "Header2" giving 653. A matching drawing extension then replaces
    // either number with 654.
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        static const uint8_t kHeader[8] = {0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00, 0x6D, 0x6F};
        uint32_t format = 652;
        auto stream = OpenStream(source, "Header");
        if (!stream) {
            stream = OpenStream(source, "Header2");
            format = 653;
        }
        uint8_t b[8];
        // ReadExact is false on a short stream, so b is compared only once it has been filled.
        if (!stream || !stream.ReadExact(b, 8) || memcmp(b, kHeader, 8) != 0) return 0;
        // Drawings are told by the file name: the module's last three extensions.
        std::vector<std::string> ext;
        GetExtensions(ext);
        const std::string& own = source.Extension();
        // Indexes 6 to 8 are looked at, and a shorter list just ends the loop early. The lengths
        // are compared first because SameNoCase is given a single length for both strings.
        for (size_t i = 6; i < ext.size() && i < 9; ++i)
            if (own.size() == ext[i].size() && SameNoCase(reinterpret_cast<const uint8_t*>(own.data()), ext[i].c_str(), own.size()))
                format = 654;
        return Match(result, format);
    }
};

int16_t S16(const uint8_t* b) { return int16_t(GetU16BigEndian(b)); }

// The low 32 bits of blocks × 512 as a signed number, inside the data.
bool BlockInside(uint32_t blocks, int64_t length) {
    // Block 3 gives byte 1536, which needs a file longer than that. Block 0x400000 gives
    // 0x80000000, negative as a signed number, and is refused.
    int32_t at = int32_t(blocks * 512u);
    return at >= 0 && at < length;
}

// Needs the stream at its start and a file longer than the 512-byte header. The header passes on
// field signs, two block numbers that must fall inside the file, a nonzero float and a closing
// mark.
bool Cadds3(StreamSource& s) {
    const int64_t length = s.Length();
    uint8_t b[512];
    if (length <= 512 || !ReadExact(s, b, 512)) return false;
    int16_t a = S16(b + 10), bb = S16(b + 12), c = S16(b + 22), d = S16(b + 18), e = S16(b + 28);
    if (a < 0 || bb < 0 || c < 0 || d < 0 || e < 0 || bb < a) return false;
    uint32_t p = uint32_t(GetU32BigEndian(b + 32)), q = uint32_t(GetU32BigEndian(b + 36));
    // Block numbers count from the block after the header, hence the 1: p = 2 means byte 3 * 512 =
    // 1536. The second position below adds q blocks to that.
    if (!BlockInside(p + 1u, length)) return false;
    if (GetU32BigEndian(b + 14) < 0 || int32_t(q) < 0 || !BlockInside(q + p + 1u, length)) return false;
    if (GetU32BigEndian(b + 40) < 0 || GetFloat32(b + 44) == 0.0) return false;
    int16_t mark = S16(b + 346);
    return mark == 1000 || mark == 902;
}

// The parameters are 64 bits wide so that the 16-bit and 32-bit layouts can share this test
// without losing a sign. Kind 4 wants 0x0100 in the first field, any other kind 0x0500.
bool HeaderFits(int64_t h, int64_t n1, int64_t n2, int64_t n3, int64_t count, int kind) {
    return h == (kind == 4 ? 0x0100 : 0x0500) && n1 > 0 && n2 >= 0 && n3 >= 0 && count > 0;
}

// Types outside 1 to 18 and records with bit 22 of start set fail. Types 1, 3 and 4 also carry a
// position that must lie from 0 to the file length, both included; the other types pass unchecked.
bool RecordFits(int64_t t, int32_t start, int64_t x, int64_t y, int64_t length) {
    auto within = [&](int64_t v) { return v >= 0 && v <= length; };
    if (uint32_t(start) & (1u << 22)) return false;
    if (t < 1 || t > 18) return false;
    switch (t) {
    case 1: return within(y);
    // With x = 280 this is 560 / 56 + 1 = 11. The 64-bit x keeps the doubling from overflowing.
    case 3: return within(2 * x / 56 + 1);
    case 4: return within(2 * x / 16 + 1);
    default: return true;
    }
}

// The records that follow a header, read in order; a count the data cannot hold fails
// before any of them is read.
template <class Check>
bool Records(StreamSource& s, int64_t count, int32_t size, int64_t headerSize, Check check) {
    if (headerSize + count * size > s.Length()) return false;
    uint8_t r[32];
    for (int64_t k = 0; k < count; ++k)
        if (s.Read(r, size) != size || !check(r)) return false;
    return true;
}

bool Cadds4(StreamSource& s) {
    const int64_t length = s.Length();
    uint8_t b[32];
    if (!ReadExact(s, b, 32)) return false;
    uint16_t w = GetU16BigEndian(b);
    if (w < 0x4200 || w > 0x4204) return false;
    int16_t count = S16(b + 30);
    if (!HeaderFits(S16(b + 2), S16(b + 4), S16(b + 6), S16(b + 8), count, 4)) return false;
    return Records(s, count, 16, 32, [&](const uint8_t* r) {
        // The stored 16-bit value v becomes 2v - 2, so 1 means position 0, while 0 gives -2 and
        // fails a type 1 record.
        return RecordFits(S16(r), GetU32BigEndian(r + 2), GetU32BigEndian(r + 6), 2 * int64_t(S16(r + 10)) - 2, length);
    });
}

// Both layouts have a 64-byte header and 32-byte records. They differ in the first word, the place
// of the count (44 or 60) and the expected header value, and only the five form limits the word at
// 40 to at most 2.
bool Cadds4x5(StreamSource& s, bool five) {
    const int64_t length = s.Length();
    uint8_t b[64];
    if (!ReadExact(s, b, 64)) return false;
    uint32_t first = uint32_t(GetU32BigEndian(b));
    if (five ? first != 0x80000000u : first != 0xFFFF0001u && first != 0xFFFE0001u) return false;
    if (five && uint32_t(GetU32BigEndian(b + 40)) > 2) return false;
    int32_t count = GetU32BigEndian(b + (five ? 44 : 60));
    if (!HeaderFits(GetU32BigEndian(b + 4), GetU32BigEndian(b + 8), GetU32BigEndian(b + 12), GetU32BigEndian(b + 16),
                    count, five ? 5 : 4))
        return false;
    return Records(s, count, 32, 64, [&](const uint8_t* r) {
        return RecordFits(GetU32BigEndian(r), GetU32BigEndian(r + 4), GetU32BigEndian(r + 12),
                          4 * int64_t(GetU32BigEndian(r + 20)) - 4, length);
    });
}

// Each attempt reads from the stream, so the next one has to rewind first. The first layout whose
// checks all hold decides the number, and a failed seek counts as a mismatch.
uint32_t Cadds(StreamSource& s) {
    if (Cadds3(s)) return 605;
    if (s.Seek(0, kFromStart) == 0 && Cadds4(s)) return 606;
    if (s.Seek(0, kFromStart) == 0 && Cadds4x5(s, false)) return 607;
    if (s.Seek(0, kFromStart) == 0 && Cadds4x5(s, true)) return 608;
    return 0;
}

// All of the first ten records must be exactly 80 characters long with a positive number from
// column 74 on, and one of them must be the version record. A version other than 1 or 2, or one
// without a colon, gives 620.
uint32_t Vdafs(StreamSource& s) {
    if (s.Length() < 200) return 0;
    char line[256];
    bool version = false;
    int64_t v = 0;
    int taken = 0;
    for (; taken < 10; ++taken) {
        if (!ReadTextLine(s, line, sizeof line) || strlen(line) != 80) break;
        if (NumberAt(line + 73) <= 0) break;
        // Thirteen characters are compared in all, which is why the search for the colon starts at
        // line + 13.
        if (memcmp(line, "VDAFS", 5) == 0 && (line[5] == ' ' || line[5] == '-') && memcmp(line + 6, "VERSION", 7) == 0) {
            version = true;
            // The whole part of the number: its truncation toward zero.
            if (const char* colon = strchr(line + 13, ':')) v = NumberAt(colon + 1);
        }
    }
    if (taken < 10 || !version) return 0;
    return v == 1 ? 621 : v == 2 ? 622 : 620;
}

uint32_t Cadra(StreamSource& s) {
    uint8_t b[1024];
    if (!ReadExact(s, b, 1024)) return 0;
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (b[0] != 'V' || b[1] < '1' || b[1] > '9' || !(digit(b[2]) || b[2] == '.') || !(digit(b[3]) || b[3] == '.') ||
        !digit(b[4]) || !digit(b[5]) || !(digit(b[6]) || b[6] == 0) || b[7] != 0)
        return 0;
    // Byte 8 chooses the byte order for the four integers below: nonzero means little-endian, zero
    // big-endian.
    auto i32 = [&](int at) { return b[8] != 0 ? GetU32LittleEndian(b + at) : GetU32BigEndian(b + at); };
    int32_t a = i32(8), bb = i32(12), c = i32(16), d = i32(60);
    if (a < 1 || a > 1200 || bb < 0 || bb > 7205 || c < 0 || (d != 1 && d != 2)) return 0;
    // At most six digits stand before byte 7's zero.
    char version[8];
    memcpy(version, b + 1, 7);
    version[7] = 0;
    // Only the whole part counts: "10.02" gives 10 and so 210. Numbers without a case, such as 9
    // and 13, are refused even though the header passed.
    switch (NumberAt(version)) {
    case 1: return 202;
    case 2: return 203;
    case 3: return 204;
    case 4: return 205;
    case 5: return 206;
    case 6: return 207;
    case 7: return 208;
    case 8: return 209;
    case 10: return 210;
    case 11: return 211;
    case 12: return 273;
    case 14: return 274;
    default: return 0;
    }
}

// Four fixed bytes surround byte 2, which alone chooses between 200 and 201.
uint32_t Drw(StreamSource& s) {
    uint8_t b[10];
    if (!ReadExact(s, b, 10) || b[0] != 0x01 || b[1] != 0xFF || b[3] != 0x04 || b[4] != 0x03) return 0;
    return b[2] == 0x01 ? 200 : b[2] == 0x02 ? 201 : 0;
}

// Each row ties a module position to its test. Position 26 has no row because its test works on a
// storage, not on a plain stream.
const FamilyRow kCadModelsRows[] = {{23, ProEngineer}, {28, Cadds}, {27, Vdafs}, {12, Cadra}, {10, Drw}};

} // namespace

// The new module is a plain pointer that the caller receives. For position 26 both vectors are
// handed over as rvalues, so their contents should not be relied on afterwards.
RecognitionModule* NewCadModelModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                     std::vector<uint32_t>& formats) {
    if (position == 26) return new SolidWorksModule(name, std::move(ext), std::move(formats));
    return FamilyModule(kCadModelsRows, position, name, ext, formats);
}

} // namespace recog
