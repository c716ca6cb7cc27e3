// TrueType repair. Every table record, cmap segment run and name record is checked against
// the buffer before it is read; a font that fails a check is refused (-1).
#include "truetype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Repairs a TrueType font in memory so that its name, cmap and OS/2 data agree with the name it is
// to be used under. The loader checks the directory, takes the encoding and code range from the
// Windows cmap, then renames or rebuilds the name table. A new name table goes at the end of the
// buffer, which may move, so tables are kept as offsets and pointers are taken again. Checksums
// come last because the earlier steps change table bytes and directory records.
constexpr uint16_t kUsEnglish = 1033;
constexpr int32_t kNameRoom = 256;
// Lengths and offsets in a name table are 16-bit, so larger string storage could not be addressed.
constexpr uint32_t kNameTableMax = 0xFFFF;

// Packs the letters high byte first, so the result compares directly with PS_TTGetU32 of a
// directory record.
uint32_t tag(const char* t) { return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]); }

struct Table {
    uint32_t record = 0;  // offset of its directory record
    uint32_t offset = 0, length = 0;
    bool present = false;
};

// Each byte becomes one big-endian UTF-16 unit with a zero high byte, so the text takes twice its
// strlen and no terminator is written.
void appendUtf16(std::string& out, const char* text) {
    for (const char* c = text; *c; ++c) {
        out.push_back(0);
        out.push_back(*c);
    }
}
// Hands the bytes over in a malloc block that the caller frees. The length returned includes the
// zero padding to a multiple of four.
bool padded(std::string& s, uint8_t** out, uint32_t* outLength) {
    while (s.size() % 4) s.push_back(0);
    if (s.size() > 0x7fffffff) return false;
    *out = static_cast<uint8_t*>(std::malloc(s.size()));
    if (!*out) return false;
    std::memcpy(*out, s.data(), s.size());
    *outLength = uint32_t(s.size());
    return true;
}
}  // namespace

uint32_t PS_TTGetU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t PS_TTGetU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void PS_TTPutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void PS_TTPutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }

// Sums big-endian words modulo 2^32, a short last word being filled with zeros.
uint32_t PS_TTTableChecksum(const uint8_t* data, uint32_t length, int head) {
    uint32_t sum = 0;
    for (uint32_t at = 0, word = 0; at < length; at += 4, ++word) {
        uint8_t w[4] = {0, 0, 0, 0};
        std::memcpy(w, data + at, length - at < 4 ? length - at : 4);
        // Word 2, bytes 8 to 11 of head, is the checksum adjustment, which counts as zero in the
        // table's own sum.
        if (head && word == 2) continue;
        sum += PS_TTGetU32(w);
    }
    return sum;
}

// Accepts only a format 4 subtable; sub is its offset within the cmap table. Gives the lowest
// start and highest end code over the segments.
int PS_TTCmapCharRange(const uint8_t* table, uint32_t tableLength, uint32_t sub, uint32_t* first, uint32_t* last,
                       int* rangeFlag) {
    if (uint64_t(sub) + 14 > tableLength || PS_TTGetU16(table + sub) != 4) return -1;
    const uint32_t segCount = PS_TTGetU16(table + sub + 6) / 2u;
    // The end codes follow a 14-byte header, and a 2-byte pad parts them from the start codes.
    // With sub 12 and 2 segments, the ends are at 26 and the starts at 32.
    const uint64_t ends = uint64_t(sub) + 14, starts = ends + 2 * uint64_t(segCount) + 2;
    if (starts + 2 * uint64_t(segCount) > tableLength) return -1;
    uint32_t lo = 0xFFFF, hi = 0;
    for (uint32_t i = 0; i < segCount; ++i) {
        const uint32_t e = PS_TTGetU16(table + ends + 2 * i), s = PS_TTGetU16(table + starts + 2 * i);
        // 0xFFFF belongs to the closing segment and would otherwise always be the highest code.
        if (s != 0xFFFF && s < lo) lo = s;
        if (e != 0xFFFF && e > hi) hi = e;
    }
    // No real segment was found, so lo is still above hi and the range becomes 0 to 0.
    if (lo > hi) lo = hi = 0;
    *first = lo;
    *last = hi;
    *rangeFlag = segCount > 1 && (lo < 0xF000 || hi < 0xF000) ? 0 : 1;
    return 0;
}

// Reads names 1 and 4 from the Windows US English records and fails unless both are there. Of
// several records with the same id the last wins. Each output needs room bytes, and longer names
// are cut to room - 1 characters.
int PS_TTReadNames(const uint8_t* t, uint32_t length, char* family, char* full, int32_t room) {
    if (length < 6 || room < 1) return -1;
    const uint32_t count = PS_TTGetU16(t + 2), strings = PS_TTGetU16(t + 4);
    if (6 + uint64_t(count) * 12 > length || strings > length) return -1;
    bool haveFamily = false, haveFull = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = t + 6 + 12 * i;
        const uint32_t len = PS_TTGetU16(r + 8), off = PS_TTGetU16(r + 10);
        // This comes before the filters, so a bad record of another platform or language also
        // refuses the table.
        if (uint64_t(strings) + off + len > length) return -1;
        if (PS_TTGetU16(r) != 3 || PS_TTGetU16(r + 4) != kUsEnglish) continue;
        const uint16_t id = PS_TTGetU16(r + 6);
        if (id != 1 && id != 4) continue;
        char* out = id == 1 ? family : full;
        int32_t n = 0;
        // Starting at 1 and stepping by 2 keeps the low byte of each UTF-16 unit.
        for (uint32_t k = 1; k < len && n + 1 < room; k += 2) out[n++] = char(t[strings + off + k]);
        out[n] = 0;
        (id == 1 ? haveFamily : haveFull) = true;
    }
    return haveFamily && haveFull ? 0 : -1;
}

// Makes a copy of the table with the new name added twice at its end, and points records 1 and 4
// at the copies. The old strings stay, so the offsets of the other records still hold.
int PS_TTRenameNameTable(const uint8_t* t, uint32_t length, const char* name, uint8_t** out, uint32_t* outLength) {
    if (length < 6) return -1;
    const uint32_t count = PS_TTGetU16(t + 2), strings = PS_TTGetU16(t + 4);
    if (6 + uint64_t(count) * 12 > length || strings > length) return -1;
    std::string s(reinterpret_cast<const char*>(t), length);
    const uint32_t text = uint32_t(std::strlen(name)) * 2;
    // Offsets count from the string storage, not from the table start. With length 100, storage at
    // 42 and a 5-letter name, the family goes to 58 and the full name to 68.
    const uint64_t at = uint64_t(length) - strings;
    if (at + 2 * text > kNameTableMax) return -1;
    appendUtf16(s, name);
    appendUtf16(s, name);
    for (uint32_t i = 0; i < count; ++i) {
        // Taken after the appends, which may move the string's bytes.
        uint8_t* r = reinterpret_cast<uint8_t*>(&s[6 + 12 * i]);
        if (PS_TTGetU16(r) != 3 || PS_TTGetU16(r + 4) != kUsEnglish) continue;
        const uint16_t id = PS_TTGetU16(r + 6);
        if (id != 1 && id != 4) continue;
        PS_TTPutU16(r + 8, uint16_t(text));
        PS_TTPutU16(r + 10, uint16_t(id == 1 ? at : at + text));
    }
    return padded(s, out, outLength) ? 0 : -1;
}

// Builds a table of three Windows records: family, style "Regular" and full name. The header and
// records take 6 + 3 * 12 = 42 bytes, and the style text takes 14.
int PS_TTBuildNameTable(int32_t encoding, const char* name, uint8_t** out, uint32_t* outLength) {
    const uint32_t text = uint32_t(std::strlen(name)) * 2;
    if (2 * text + 14 > kNameTableMax) return -1;
    std::string s(42, '\0');
    auto* p = reinterpret_cast<uint8_t*>(&s[0]);
    PS_TTPutU16(p + 2, 3);
    PS_TTPutU16(p + 4, 42);
    const uint16_t ids[3] = {1, 2, 4};
    const uint16_t lengths[3] = {uint16_t(text), 14, uint16_t(text)};
    // For a 3-letter name, text is 6 and the offsets are 0, 6 and 20, the order in which the
    // strings are appended below.
    const uint16_t offsets[3] = {0, uint16_t(text), uint16_t(text + 14)};
    for (int i = 0; i < 3; ++i) {
        uint8_t* r = p + 6 + 12 * i;
        PS_TTPutU16(r, 3);
        PS_TTPutU16(r + 2, uint16_t(encoding));
        PS_TTPutU16(r + 4, kUsEnglish);
        PS_TTPutU16(r + 6, ids[i]);
        PS_TTPutU16(r + 8, lengths[i]);
        PS_TTPutU16(r + 10, offsets[i]);
    }
    appendUtf16(s, name);
    appendUtf16(s, "Regular");
    appendUtf16(s, name);
    return padded(s, out, outLength) ? 0 : -1;
}

// Puts the table at the end of the buffer and redirects its directory record; the old table's
// bytes stay where they are. The buffer must come from malloc. On failure *buffer is still valid
// and unchanged; on success earlier pointers into it are not.
int PS_TTReplaceNameTable(uint8_t** buffer, int32_t* size, uint32_t record, const uint8_t* table, uint32_t length) {
    // Tables start on multiples of four: a size of 1001 gives a start of 1004, with three zero
    // bytes between.
    const uint64_t start = (uint64_t(*size) + 3) & ~uint64_t(3);
    const uint64_t total = start + length;
    if (total > 0x7fffffff || uint64_t(record) + 16 > uint64_t(*size)) return -1;
    auto* grown = static_cast<uint8_t*>(std::realloc(*buffer, size_t(total)));
    if (!grown) return -1;
    std::memset(grown + *size, 0, size_t(start - uint64_t(*size)));
    std::memcpy(grown + start, table, length);
    PS_TTPutU32(grown + record + 8, uint32_t(start));
    PS_TTPutU32(grown + record + 12, length);
    *buffer = grown;
    *size = int32_t(total);
    return 0;
}

// Returns 0, or -1 when the font is refused, by which time the buffer may already have been
// changed or moved. fontName must hold PS_TT_FONT_NAME_MAX + 1 bytes and receives the new name
// after a rename. *symbolOut is set only on success.
int PS_LoadTrueTypeFont(uint8_t** buffer, int32_t* size, char* fontName, int32_t* symbolOut) {
    if (!buffer || !*buffer || !size || *size < 12 || !fontName) return -1;
    uint8_t* b = *buffer;
    const uint32_t n = uint32_t(*size);
    fontName[PS_TT_FONT_NAME_MAX] = 0;
    // 1. Version 1.0 only; one subset that installs badly is refused by name.
    if (PS_TTGetU32(b) != 0x10000 || std::strcmp(fontName, "NEVHTK+Arial") == 0) return -1;
    // 2. The offset table's search fields from the table count.
    const uint32_t numTables = PS_TTGetU16(b + 4);
    if (12 + uint64_t(numTables) * 16 > n) return -1;
    // e ends as the whole part of log2 of the table count. For 10 tables it is 3, so searchRange
    // is 128 and rangeShift is 160 - 128 = 32.
    uint32_t e = 0;
    while (numTables && (2u << e) <= numTables) ++e;
    const uint32_t searchRange = 16u << e, rangeShift = 16 * numTables - searchRange;
    if (numTables == 0) return -1;
    if (PS_TTGetU16(b + 6) != uint16_t(searchRange)) PS_TTPutU16(b + 6, uint16_t(searchRange));
    if (PS_TTGetU16(b + 8) != uint16_t(e)) PS_TTPutU16(b + 8, uint16_t(e));
    if (PS_TTGetU16(b + 10) != uint16_t(rangeShift)) PS_TTPutU16(b + 10, uint16_t(rangeShift));
    // 3. The table records, each inside the buffer.
    Table cmap, name, os2;
    for (uint32_t i = 0; i < numTables; ++i) {
        const uint32_t r = 12 + 16 * i;
        const uint32_t off = PS_TTGetU32(b + r + 8), len = PS_TTGetU32(b + r + 12);
        // The later steps index into the tables relying on this check; the 64-bit sum keeps a huge
        // offset from wrapping.
        if (uint64_t(off) + len > n) return -1;
        const uint32_t t = PS_TTGetU32(b + r);
        Table* which = t == tag("cmap") ? &cmap : t == tag("name") ? &name : t == tag("OS/2") ? &os2 : nullptr;
        if (which) *which = Table{r, off, len, true};
    }
    // 4. The Windows cmap: its encoding K and its code range.
    if (!cmap.present || cmap.length < 4 || PS_TTGetU16(b + cmap.offset) != 0) return -1;
    const uint8_t* c = b + cmap.offset;
    const uint32_t encodings = PS_TTGetU16(c + 2);
    if (encodings == 0 || 4 + uint64_t(encodings) * 8 > cmap.length) return -1;
    int32_t K = -1;
    uint32_t sub = 0;
    // The first platform 3 record decides, as the loop ends once K is set.
    for (uint32_t i = 0; i < encodings && K < 0; ++i)
        if (PS_TTGetU16(c + 4 + 8 * i) == 3) K = PS_TTGetU16(c + 6 + 8 * i), sub = PS_TTGetU32(c + 8 + 8 * i);
    uint32_t first, last;
    int rangeFlag;
    if (K < 0 || PS_TTCmapCharRange(c, cmap.length, sub, &first, &last, &rangeFlag) != 0) return -1;
    // 5. The name table.
    if (!name.present || name.length < 6 || PS_TTGetU16(b + name.offset) != 0) return -1;
    // Encoding of the last platform 3 name record, or -1 when there is none and the table has to
    // be built anew.
    int32_t N = -1;
    {
        const uint8_t* t = b + name.offset;
        const uint32_t count = PS_TTGetU16(t + 2);
        if (6 + uint64_t(count) * 12 > name.length) return -1;
        for (uint32_t i = 0; i < count; ++i)
            if (PS_TTGetU16(t + 6 + 12 * i) == 3) N = PS_TTGetU16(t + 8 + 12 * i);
    }
    bool symbol = K == 0, fixCmap = false;
    if (N >= 0) {
        if (N != K) {
            if (K == 0 && !rangeFlag) symbol = false, fixCmap = true;
            else if (K == 1 && rangeFlag) symbol = true, fixCmap = true;
        }
        // A subset name has six characters and a plus sign ahead of the font name, as in
        // "ABCDEF+Arial".
        const bool prefixed = std::strlen(fontName) > 6 && fontName[6] == '+';
        char family[kNameRoom], full[kNameRoom];
        if (PS_TTReadNames(b + name.offset, name.length, family, full, kNameRoom) != 0) return -1;
        // Both names must equal fontName, or both are rewritten. A name without a prefix then gets
        // one, and snprintf cuts the result to the buffer.
        if (std::strcmp(fontName, full) != 0 || std::strcmp(fontName, family) != 0) {
            char newName[PS_TT_FONT_NAME_MAX + 1];
            if (prefixed) std::snprintf(newName, sizeof newName, "%s", fontName);
            else std::snprintf(newName, sizeof newName, "ABCDEF+%s", fontName);
            uint8_t* table = nullptr;
            uint32_t length = 0;
            if (PS_TTRenameNameTable(b + name.offset, name.length, newName, &table, &length) != 0) return -1;
            const int r = PS_TTReplaceNameTable(buffer, size, name.record, table, length);
            std::free(table);
            if (r != 0) return -1;
            std::memcpy(fontName, newName, sizeof newName);
            // The realloc may have moved the font. The offsets in cmap and os2 still hold, since
            // the new table was added after them.
            b = *buffer;
        }
        if (fixCmap) {
            uint8_t* cm = b + cmap.offset;
            for (uint32_t i = 0; i < encodings; ++i)
                if (PS_TTGetU16(cm + 4 + 8 * i) == 3 && PS_TTGetU16(cm + 6 + 8 * i) == 0)
                    PS_TTPutU16(cm + 6 + 8 * i, uint16_t(1 - K));
        }
    } else {
        uint8_t* table = nullptr;
        uint32_t length = 0;
        if (PS_TTBuildNameTable(K, fontName, &table, &length) != 0) return -1;
        const int r = PS_TTReplaceNameTable(buffer, size, name.record, table, length);
        std::free(table);
        if (r != 0) return -1;
        b = *buffer;
    }
    // 6. OS/2: the family class of a symbol font and the character range.
    if (os2.present && os2.length >= 68) {
        if (symbol) b[os2.offset + 32] = 5;
        PS_TTPutU16(b + os2.offset + 64, uint16_t(first));
        PS_TTPutU16(b + os2.offset + 66, uint16_t(last));
    }
    // 7. Every checksum, head's adjustment word left out.
    for (uint32_t i = 0; i < numTables; ++i) {
        uint8_t* r = b + 12 + 16 * i;
        const uint32_t off = PS_TTGetU32(r + 8), len = PS_TTGetU32(r + 12);
        // Measured against the current *size, not n, because a replaced name table lies past the
        // old end.
        if (uint64_t(off) + len > uint64_t(*size)) return -1;
        const uint32_t sum = PS_TTTableChecksum(b + off, len, PS_TTGetU32(r) == tag("head"));
        if (PS_TTGetU32(r + 4) != sum) PS_TTPutU32(r + 4, sum);
    }
    if (symbolOut) *symbolOut = symbol ? 1 : 0;
    return 0;
}
