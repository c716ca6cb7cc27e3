// 3D and vector exchange files: MI model interface text or compressed data, Auto-trol
// drawings, STL stereolithography (text, then binary), VRML worlds and SVG drawings.
#include "module_util.h"

namespace recog {
namespace {

// The added NUL at index 100 stops strstr at the end of the buffer. A NUL in the data ends the
// search sooner, and then only the two leading bytes of compressed data can still match.
uint32_t ModelInterface(StreamSource& s) {
    uint8_t b[101];
    if (!ReadExact(s, b, 100)) return 0;
    b[100] = 0;
    const char* text = reinterpret_cast<const char*>(b);
    if (strstr(text, "#~1") || strstr(text, "#~2")) return 216;
    return b[0] == 0x1F && b[1] == 0x9D ? 217 : 0;
}

// Five bytes must be readable although at most four are compared, so a four-byte file fails.
uint32_t Autotrol(StreamSource& s) {
    uint8_t b[5];
    if (!ReadExact(s, b, 5)) return 0;
    if (memcmp(b, "\x12\x34\x56\x78", 4) == 0 || memcmp(b, "S500", 4) == 0) return 215;
    return (b[0] == 'R' || b[0] == 'W') && b[1] == '0' ? 500 : 0;
}

// The first two lines must open a solid and a facet, and a line near the end must close it. Any
// failed read returns false, which leaves the binary test to decide.
bool StlText(StreamSource& s) {
    if (s.Length() < 15) return false;
    char line[256];
    if (!ReadTextLine(s, line, sizeof line) || !BeginsNoCase(line, "solid")) return false;
    if (!ReadTextLine(s, line, sizeof line)) return false;
    for (char* p = line; *p; ++p) *p = char(tolower(uint8_t(*p)));
    if (!strstr(line, "facet normal")) return false;
    // A text shorter than the tail is read from its start.
    int64_t tail = s.Length() - 128;
    // The seek may land in the middle of a line. That fragment is read as a line of its own, so
    // "endsolid" is found only if its line begins within the tail.
    if (!SeekTo(s, tail < 0 ? 0 : tail)) return false;
    for (int i = 0; i < 25; ++i) {
        if (!ReadTextLine(s, line, sizeof line)) return false;
        if (BeginsNoCase(line, "endsolid") || BeginsNoCase(line, " endsolid")) return true;
    }
    return false;
}

bool StlBinary(StreamSource& s) {
    uint8_t b[84];
    if (!ReadExact(s, b, 84)) return false;
    // The 80 header bytes must look like text: NUL, tab, line feed, carriage return and 0x1A are
    // the only control bytes let through, and 0x90 the only byte above 0x7F.
    for (int i = 0; i < 80; ++i) {
        uint8_t c = b[i];
        if (c > 0x7F && c != 0x90) return false;
        if (c < 0x20 && c != 0x00 && c != 0x09 && c != 0x0A && c != 0x0D && c != 0x1A) return false;
    }
    int32_t n = GetU32LittleEndian(b + 80);
    if (n < 0) return false;
    // In 64 bits the facet bytes never wrap; a count of 0 fits only a file of the header alone.
    int64_t m = int64_t(n) * 50, body = s.Length() - 84;
    if (body == m) return true;
    // Without this a count of 0 would divide by zero below.
    if (m == 0) return false;
    // Up to two percent of difference is tolerated: 100 facets need 5000 bytes, and a body of 5050
    // gives 1.01 and passes.
    double ratio = double(body) / double(m);
    return ratio >= 0.98 && ratio <= 1.02;
}

uint32_t Stl(StreamSource& s) {
    if (StlText(s)) return 600;
    // The text test has moved the stream, so the binary header can be read only after a rewind.
    return s.Seek(0, kFromStart) == 0 && StlBinary(s) ? 601 : 0;
}

uint32_t Vrml(StreamSource& s) {
    uint8_t b[10];
    if (!ReadExact(s, b, 10) || memcmp(b, "#VRML V", 7) != 0 || memcmp(b + 8, ".0", 2) != 0) return 0;
    return b[7] == '1' ? 213 : b[7] == '2' ? 214 : 0;
}

uint32_t Svg(StreamSource& s) {
    if (s.Length() < 4) return 0;
    uint8_t b[2048];
    int32_t n = s.Read(b, sizeof b);
    if (n < 5) return 0;
    // Checks the bounds before comparing, so it may be called with an index past the bytes read.
    auto at = [&](int32_t i, const char* word) {
        size_t len = strlen(word);
        return i >= 0 && int64_t(i) + int64_t(len) <= n && memcmp(b + i, word, len) == 0;
    };
    // At the top of each pass i is below n, because every step that ends a pass returns 0 on
    // reaching n. For "<?xml?><svg" the first tag is skipped to its '>', the next pass starts on
    // '<', and "svg" then gives 212.
    for (int32_t i = 0;;) {
        if (b[i] == '<') {
            if (++i >= n) return 0;
            if (b[i] == '!') {
                if (++i >= n) return 0;
                if (at(i, "DOCTYPE")) {
                    // Steps over the 7 letters of DOCTYPE and one separator. This can pass n,
                    // which the following loop and at() both allow for.
                    i += 8;
                    while (i < n && (b[i] == ' ' || b[i] == '\n' || b[i] == '\t' || b[i] == '\r')) ++i;
                    if (at(i, "svg")) return 212;
                }
            } else if (b[i] == 's' && at(i, "svg")) {
                return 212;
            }
            while (i < n && b[i] != '>') ++i;
        }
        if (++i >= n) return 0;
    }
}

// Stl covers both of its forms under the one position 13, so text and binary files share a module.
const FamilyRow kExchange3dRows[] = {{18, ModelInterface}, {17, Autotrol}, {13, Stl}, {16, Vrml}, {14, Svg}};

} // namespace

RecognitionModule* NewExchange3dModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                       std::vector<uint32_t>& formats) {
    return FamilyModule(kExchange3dRows, position, name, ext, formats);
}

} // namespace recog
