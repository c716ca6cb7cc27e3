// PostScript (also behind a job-language header), CGM in its binary and clear-text
// encodings, OS/2 metafiles by their structured fields and the main file of a shapefile.
#include "module_util.h"

namespace recog {
namespace {

// An array without a terminator, so its length of 4 is passed with each comparison.
const uint8_t kBinaryEps[4] = {0xC5, 0xD0, 0xD3, 0xC6};
const char kUel[] = "\x1B%-12345X";
const char kHeader[] = "%!PS-Adobe";
const char kCreator[] = "%%Creator: Adobe Illustrator";

// The PostScript window: bytes past those read count as zero, and every comparison stays
// inside the bytes read.
struct PsWindow {
    uint8_t b[1024] = {};
    int32_t n = 0;
    // Positions are 64-bit and may lie past the window; such a comparison is simply false, so
    // callers can advance p without checking it first.
    bool Is(int64_t p, const void* text, int32_t len) const {
        return p >= 0 && p + len <= n && memcmp(b + p, text, size_t(len)) == 0;
    }
    bool IsNoCase(int64_t p, const char* text, int32_t len) const {
        return p >= 0 && p + len <= n && SameNoCase(b + p, text, size_t(len));
    }
    // The text occurs between p and the first zero byte from p.
    bool Holds(int64_t p, const char* text) const {
        int32_t len = int32_t(strlen(text));
        for (int64_t i = p; i >= 0 && i < n && b[i]; ++i)
            if (Is(i, text, len)) return true;
        return false;
    }
    uint8_t At(int64_t p) const { return p >= 0 && p < n ? b[p] : 0; }
};

// The last resort once no header was found at p. Data opening with "%!" is accepted unless the
// Illustrator creator line occurs from p on; otherwise p itself must hold a binary EPS mark or a
// 0x04 followed by the header.
uint32_t PsFinal(const PsWindow& w, int64_t p) {
    if (w.Is(0, "%!", 2) && !w.Holds(p, kCreator)) return 241;
    if (w.Is(p, kBinaryEps, 4)) return 241;
    if (w.At(p) == 0x04 && w.Is(p + 1, kHeader, 10)) return 241;
    return 0;
}

uint32_t PostScript(StreamSource& s) {
    if (s.Length() < 12) return 0;
    PsWindow w;
    w.n = s.Read(w.b, 1024);
    if (w.n < 12) return 0;
    const int32_t n = w.n;
    if (w.Is(0, kHeader, 10)) {
        if (!w.Holds(0, kCreator)) return 241;
        // In "%!PS-Adobe-3.0 EPSF-3.0" the word EPSF begins at byte 15. An Illustrator file
        // without it is not accepted here and goes on to the stricter tests below.
        if (w.IsNoCase(15, "EPSF", 4)) return 241;
    }
    if (w.Is(0, kBinaryEps, 4)) return 241;
    if (w.b[0] == 0x04 && w.Is(1, kHeader, 10)) return 241;
    int64_t p = 0;
    bool jobLanguage = false;
    if (w.b[0] == 0x04)
        while (p < n && w.b[p] == 0x04) ++p;
    if (p >= n) return PsFinal(w, p);
    if (w.Is(p, kUel, 9)) {
        p += 9;
        for (; p < n; ++p) {
            if (w.b[p] == '@') {
                // For "@PJL ENTER LANGUAGE = POSTSCRIPT" the scan stops at '=', steps onto the
                // space, and the increment after it reaches the name. The loop's own increment
                // then passes the line end behind the name.
                if (!w.Is(p, "@PJL ENTER LANGUAGE", 19)) continue;
                p += 19;
                while (p < n && w.b[p] != '=') ++p;
                for (++p; p < n && w.b[p] != ' ' && w.b[p] != '\n' && w.b[p] != '\r'; ++p) {
                }
                ++p;
                if (p < n && w.IsNoCase(p, "Postscript", 10)) {
                    p += 10;
                    jobLanguage = true;
                }
                continue;
            }
            if (w.Is(p, kUel, 9)) {
                p += 9;
                jobLanguage = true;
            } else if (!jobLanguage) {
                // Until a language command or a second escape sequence has been seen, a '%' has no
                // meaning and bytes are passed one by one.
                continue;
            }
            while (p < n && w.b[p] != '%') ++p;
            // If this '%' does not open the header, the loop moves on and looks for the next one.
            if (p < n && w.Is(p, kHeader, 10)) return 241;
        }
        return PsFinal(w, p);
    }
    // Without a job header the first line is passed over, then any lines beginning with '@', and
    // the header is expected at the start of the line after them.
    p += 2;
    do {
        while (p < n && w.b[p] != '\r' && w.b[p] != '\n') ++p;
        while (p < n && (w.b[p] == '\r' || w.b[p] == '\n')) ++p;
    } while (p < n && w.b[p] == '@');
    if (p + 10 < n && w.Is(p, kHeader, 10)) return 241;
    return PsFinal(w, p);
}


uint32_t Cgm(StreamSource& s) {
    uint8_t b[256];
    if (!ReadExact(s, b, 256)) return 0;
    // The second pair is the big-endian command word of a binary BEGIN METAFILE, whose low five
    // bits hold a length; hence the range 0x20 to 0x3F.
    if ((b[0] == 0x30 && b[1] == 0x20) || (b[0] == 0x00 && b[1] >= 0x20 && b[1] <= 0x3F)) {
        for (int32_t i = 20; i <= 99; ++i) {
            if (b[i] != 'P' || !SameNoCase(b + i + 1, "rofileId", 8)) continue;
            int32_t end = i + 9;
            while (end < 256 && b[end]) ++end;
            auto has = [&](const char* t) {
                for (int32_t j = i + 9; j + 3 <= end; ++j)
                    if (memcmp(b + j, t, 3) == 0) return true;
                return false;
            };
            // The profile text runs up to the first zero byte. ATA is looked for first, so it wins
            // when both names occur.
            return has("ATA") ? 221 : has("PIP") ? 222 : 223;
        }
        return 220;
    }
    // Clear text must reach BegMF through nothing but separators and comments between '%' signs:
    // at most three comments, and at most ten separators since the last one.
    enum { kSearching, kFound, kFailed } state = kSearching;
    int32_t comments = 0, blanks = 0;
    for (int32_t pos = 0; pos < 256; ++pos) {
        if (comments > 3 || blanks > 10 || state != kSearching) break;
        uint8_t c = b[pos];
        switch (c) {
        case 0x09: case 0x0A: case 0x0D: case 0x20: case '$': case '_': ++blanks; break;
        case '%':
            ++comments;
            for (++pos; pos < 256 && b[pos] != '%'; ++pos) {
            }
            blanks = 0;
            break;
        case 'B':
        case 'b':
            // When the word does not match, the state stays as it is and the next character
            // usually ends the search through the default case.
            if (pos + 5 <= 256 && SameNoCase(b + pos, "BegMF", 5)) state = kFound;
            break;
        default: state = kFailed; break;
        }
    }
    if (state != kFound) return 0;
    // The last 256 bytes; a block of exactly 256 bytes may refuse a move to its start from its end.
    if (s.Seek(-256, kFromEnd) < 0 && !(s.Length() == 256 && s.Seek(0, kFromStart) == 0)) return 0;
    if (s.Read(b, 256) != 256) return 0;
    state = kSearching;
    // Walks back from the end over white space to the last meaningful character, which must close
    // a comment or an ENDMF command.
    for (int32_t i = 255; i >= 0 && state == kSearching; --i) {
        uint8_t c = b[i];
        if (c == 0x0A || c == 0x0D || c == 0x20) continue;
        if (c == '%') {
            if (i == 0 || i == 255) continue;
            // A '%' before a digit or '-', or in ESC %A and ESC %B, belongs to a printer escape
            // sequence and not to a comment, so the data is refused.
            bool command = Digit(b[i + 1]) || b[i + 1] == '-' || (b[i - 1] == 0x1B && (b[i + 1] == 'A' || b[i + 1] == 'B'));
            state = command ? kFailed : kFound;
            continue;
        }
        if (c == ';') {
            int32_t j = i;
            auto blank = [](uint8_t x) { return x == 0x09 || x == 0x20 || x == 0x0A || x == 0x0D || x == 0x00; };
            while (j >= 2 && blank(b[j - 1])) --j;
            // White space between the word and ';' has been skipped, so "ENDMF ;" matches too. If
            // the block begins inside the word, the following test settles for its last two
            // letters.
            if (j >= 5 && SameNoCase(b + j - 5, "ENDMF", 5)) state = kFound;
            else if (j >= 2 && j <= 4 && SameNoCase(b + j - 2, "MF", 2)) state = kFound;
            i = j;
            continue;
        }
        state = kFailed;
    }
    return state == kFound ? 220 : 0;
}

uint32_t Os2Metafile(StreamSource& s) {
    int64_t length = s.Length();
    // Three fields of the minimum 6 bytes make 18.
    if (length < 18) return 0;
    int64_t q = 0;
    int fields = 0;
    for (; fields < 3; ++fields) {
        uint8_t b[3];
        if (s.Read(b, 3) != 3) break;
        // A field's length counts from its own first byte, so lengths of 16, 20 and 30 put q at
        // 16, 36 and 66. The third field may end exactly at the end of the data.
        int64_t l = GetU16BigEndian(b);
        if (l < 6 || l > length || b[2] != 0xD3 || q + l > length) break;
        if (!SeekTo(s, q + l)) break;
        q += l;
    }
    return fields == 3 ? 263 : 0;
}

uint32_t Shape(StreamSource& s) {
    uint8_t b[100];
    if (!ReadExact(s, b, 100)) return 0;
    // The signature contains zero bytes, so it needs memcmp with a fixed length. It is big-endian
    // 9994, while the version at byte 28 is little-endian.
    if (memcmp(b, "\x00\x00\x27\x0A", 4) != 0 || U32LE(b + 28) != 1000) return 0;
    // Each maximum against its minimum; a NaN fails the comparison.
    const int32_t bounds[4][2] = {{36, 52}, {44, 60}, {68, 76}, {84, 92}};
    for (const auto& pair : bounds)
        if (!(GetFloat64(b + pair[1]) >= GetFloat64(b + pair[0]))) return 0;
    return 268;
}

// Rows are found by comparing positions, so their order does not matter, but each position should
// occur once because the first match is used.
const FamilyRow kPagevectorRows[] = {{106, PostScript}, {107, Cgm}, {88, Os2Metafile}, {100, Shape}};

} // namespace

RecognitionModule* NewPageVectorModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                       std::vector<uint32_t>& formats) {
    return FamilyModule(kPagevectorRows, position, name, ext, formats);
}

} // namespace recog
