// The engine's own tagged files, pen masks, viewpack pages and 3D markup; COLD report
// archives and AQuA page descriptions.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "module_util.h"

namespace recog {
namespace {

// Several tags share one number, and 0 stands for an unknown tag, which lets the caller go on to
// its other tests.
uint32_t TagNumber(uint8_t tag) {
    switch (tag) {
    case '!': return 830;
    case '#': return 831;
    case '%': case '&': case '(': case ')': case '*': case 'H': case 'I': case '|': return 818;
    case '0': return 814;
    case '8': return 840;
    case 'A': case 'E': case 'F': case 'R': case 'Y': case 'e': case 'h': return 820;
    case 'B': case 'M': return 801;
    case 'C': return 812;
    case 'D': return 802;
    case 'L': case 'W': case 'd': return 800;
    case 'Q': return 813;
    case 'S': return 832;
    case 'X': return 805;
    case 'b': return 815;
    case 'j': return 821;
    case 'v': return 806;
    case 'x': return 807;
    default: return 0;
    }
}

constexpr int32_t kHead = 512;

// The caller must put a zero at b[n], or strstr could run past the data. Only the first occurrence
// of the mark counts, and it must start within bytes 0 to 7.
uint32_t Tagged(const uint8_t* b, int32_t n) {
    // The search stops at the first zero byte; the terminator after the data is one.
    const char* found = strstr(reinterpret_cast<const char*>(b), "|>$$'");
    if (!found) return 0;
    int32_t at = int32_t(reinterpret_cast<const uint8_t*>(found) - b);
    if (at > 7) return 0;
    // The tag is the byte after the five-character mark. A mark at the very end of the data leaves
    // no tag, which the next test catches.
    int32_t t = at + 5;
    if (t >= n) return 0;
    uint32_t number = TagNumber(b[t]);
    // Two tags need more than their letter: '8' must be followed by '5', and 'S' by one of two
    // short byte patterns.
    if (b[t] == '8') return t + 1 < n && b[t + 1] == '5' ? number : 0;
    if (b[t] == 'S') {
        if (n < 10) return 0;
        static const uint8_t k4[] = {0x3F, 0x0D, 0x0A, 0x3F}, k5[] = {0x3F, 0x0D, 0x0A, 0x20, 0x3F};
        bool four = t + 5 <= n && memcmp(b + t + 1, k4, 4) == 0;
        bool five = t + 6 <= n && memcmp(b + t + 1, k5, 5) == 0;
        return four || five ? number : 0;
    }
    return number;
}

// -2, four numbers, a, b, then exactly a + b more: counts saturate, never overflow.
bool Viewpack(const uint8_t* b, int32_t n) {
    // Counts the numbers still due. For "-2 0 0 0 0 1 2 5 5 5" it falls from 7 to 2 over the first
    // five, becomes 2 after a = 1 and 3 after b = 2, and the last three bring it to 0. A missing
    // number leaves it above 0 and an extra one takes it below.
    int64_t expected = 7;
    int32_t index = 1;
    constexpr int64_t kCap = int64_t(1) << 40;
    for (int32_t p = 0; p < n;) {
        uint8_t c = b[p];
        if (c == ' ' || c == ',') {
            ++p;
            continue;
        }
        // Any other character, such as a line end, closes the list; what follows it is not
        // examined.
        if (c != '+' && c != '-' && !isdigit(c)) break;
        bool negative = c == '-';
        int32_t q = p + (c == '+' || c == '-');
        int64_t v = 0;
        while (q < n && isdigit(b[q])) {
            if (v < kCap) v = v * 10 + (b[q] - '0');
            ++q;
        }
        if (negative) v = -v;
        if (index == 1 ? v != -2 : v < 0) break;
        if (index == 6 || index == 7) expected = std::min(expected + v, kCap);
        --expected;
        ++index;
        // Signs and digits directly attached to the number are skipped with it, so "1-2" counts as
        // the single value 1.
        p = q;
        while (p < n && (b[p] == '+' || b[p] == '-' || isdigit(b[p]))) ++p;
    }
    return expected == 0;
}

// Tries the tests on the first 512 bytes from the most specific mark to the bare number list, then
// starts again from 0 to look through three text lines.
uint32_t Quorel(StreamSource& s) {
    if (s.Length() < 7) return 0;
    // Room for the terminator after the bytes read.
    uint8_t b[kHead + 1];
    int32_t n = s.Read(b, kHead);
    // A failed read becomes an empty buffer, so the terminator below is never written in front of
    // the array.
    if (n < 0) n = 0;
    b[n] = 0;
    if (n >= 7) {
        if (uint32_t t = Tagged(b, n)) return t;
        if (memcmp(b, "|$$'J", 5) == 0 && b[5] >= 10 && b[5] <= 19 && b[6] == 0) return 817;
        if (Viewpack(b, n)) return 803;
    }
    s.Seek(0, kFromStart);
    if (s.Length() < 30) return 0;
    char line[256];
    for (int i = 0; i < 3; ++i) {
        if (!ReadTextLine(s, line, sizeof line)) return 0;
        // Both texts must stand on the same line.
        if (strstr(line, "QUOREL Vexilor (C) S3D") && strstr(line, "ACIS")) return 834;
    }
    return 0;
}

uint32_t Cold(StreamSource& s) {
    int64_t d = s.Length();
    uint8_t b[50];
    if (!ReadExact(s, b, 50)) return 0;
    if (Same(b, "COLD File!")) return 246;
    if (!Same(b, "COM1.0")) return 0;
    int32_t x = GetU32LittleEndian(b + 6);
    // The signature alone is enough for 247 when the index position is negative or cannot be
    // reached. Only an index that can be read and contradicts itself turns the result into 0.
    if (x < 0 || s.Seek(x, kFromStart) != x) return 247;
    // The index is read in blocks; a trailing part of an entry ends it like a short read.
    constexpr int32_t kBlock = 4096;
    // Up to three bytes of a split entry are kept in front of the next full block, which is why
    // there are 4 bytes more than a block.
    auto block = std::make_unique<uint8_t[]>(kBlock + 4);
    int32_t kept = 0;
    int32_t previous = 0;
    bool any = false;
    for (;;) {
        int32_t got = s.Read(block.get() + kept, kBlock);
        if (got <= 0) break;
        int32_t have = kept + got, at = 0;
        for (; at + 4 <= have; at += 4) {
            int32_t entry = GetU32LittleEndian(block.get() + at);
            if (entry == 0) continue;
            // Entries that are not zero must never decrease and must lie within the data; equal
            // neighbours are accepted.
            if ((any && entry < previous) || entry < 0 || entry > d) return 0;
            previous = entry;
            any = true;
        }
        // After 4095 bytes, for example, 1023 entries are used and 3 bytes move to the front to be
        // completed by the next read.
        kept = have - at;
        memmove(block.get(), block.get() + at, size_t(kept));
    }
    return 247;
}

uint32_t Aqua(StreamSource& s) {
    static const char* const kWords[] = {"MOVE",    "DRAW",    "TEXT",    "SYMBOL",  "IMAGE",  "TITLE",
                                         "PAGE",    "ORIENTATION", "TMARGIN", "BMARGIN", "RMARGIN", "LMARGIN",
                                         "FONT",    "FIRST",   "CLEAR",   "VERSION", "PAPERSIZE"};
    if (s.Length() < 2048) return 0;
    auto line = std::make_unique<char[]>(2048);
    int32_t lines = 0, comments = 0;
    // Comments raise both counters, so any number of them may stand between the 20 command lines
    // needed. A blank line, an unknown first word or the end of the data stops the count early.
    while (lines - comments < 20) {
        if (!ReadTextLine(s, line.get(), 2048)) break;
        const char* p = line.get();
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        size_t len = strcspn(p, " \t\n\r");
        if (*p == ';' || *p == '!') {
            ++comments;
        } else {
            bool known = false;
            // Lengths are compared first, so a word that merely begins like a command does not
            // pass.
            for (const char* w : kWords)
                if (strlen(w) == len && SameNoCase(reinterpret_cast<const uint8_t*>(p), w, len)) known = true;
            if (!known) break;
        }
        ++lines;
    }
    return lines - comments >= 20 ? 248 : 0;
}

const FamilyRow kOwnRows[] = {{60, Quorel}, {79, Cold}, {80, Aqua}};

} // namespace

// Null for a position not in the table, with ext and formats left untouched.
RecognitionModule* NewOwnModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                std::vector<uint32_t>& formats) {
    return FamilyModule(kOwnRows, position, name, ext, formats);
}

} // namespace recog
