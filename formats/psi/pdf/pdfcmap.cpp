// CMaps: CMap programs parsed into range and single-code tables, codes mapped along a CMap's
// parents, and byte strings decoded into native bytes or, through Unicode, the bytes of the
// code page that fits the text best. Entry counts from the program only bound the loops: a
// section ends at its end keyword or the text's end, whichever comes first.
#include "pdfcmap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/text.h"
#include "vx/sel_cp.h"

namespace {
// Turns CMap text into PsCMap records and runs character codes through them. PS_ParseCMap builds a
// heap record with sorted tables, because lookupTable searches kinds 1 and 2 by halving;
// PS_FindBuiltinCMap hands out static records of the same shape, filled on first request.
// PS_CMapDecode cuts a byte string into codes by the flags and the code space and sends each
// through PS_CMapMapCode, which tries the tables and then the parents. The result of a Unicode
// CMap is converted from 16-bit units to a code page, and the page chosen is stored in the CMap,
// so one decode influences the next.
const char* skipBlanks(const char* p) {
    while (*p && std::isspace(uint8_t(*p))) ++p;
    return p;
}
// A <hex> string at p: its value from the first four digits and its digit count; the text
// after it. Null when p is not at one.
const char* readHex(const char* p, uint32_t* value, int32_t* digits) {
    p = skipBlanks(p);
    if (*p != '<') return nullptr;
    ++p;
    uint32_t v = 0;
    int32_t n = 0;
    while (*p && *p != '>') {
        if (std::isxdigit(uint8_t(*p))) {
            // Further digits are counted but leave the value alone: <0041> gives 0x41 with 4
            // digits, <00410042> gives 0x41 with 8. Characters that are no hex digits, such as
            // blanks inside the brackets, are passed over.
            if (n < 4) v = v * 16 + uint32_t(std::isdigit(uint8_t(*p)) ? *p - '0' : (std::tolower(uint8_t(*p)) - 'a' + 10));
            ++n;
        }
        ++p;
    }
    // The loop also ends at the terminating NUL. An unclosed string counts as none, and neither
    // output is written.
    if (*p != '>') return nullptr;
    *value = v;
    *digits = n;
    return p + 1;
}
// A destination: <hex> (its first 16-bit unit), or a number or array (the source itself).
const char* readDestination(const char* p, uint32_t source, uint32_t* value) {
    p = skipBlanks(p);
    int32_t digits;
    if (*p == '<') return readHex(p, value, &digits);
    *value = source;
    // An array is stepped over as a whole, up to its first closing bracket or, without one, to the
    // end of the text.
    if (*p == '[') {
        const char* end = std::strchr(p, ']');
        return end ? end + 1 : p + std::strlen(p);
    }
    while (*p && !std::isspace(uint8_t(*p)) && *p != '<') ++p;
    return p;
}
bool startsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// Copies the values into a heap table that PS_FreeCMap releases. per is the number of 16-bit
// values in one entry, so 12 values at 3 per entry give a count of 4. Null, for an empty list or
// no memory, is taken by lookupTable as a table without a match.
PsCMapTable* makeTable(int32_t kind, const std::vector<uint16_t>& entries, int32_t per) {
    if (entries.empty()) return nullptr;
    auto* t = static_cast<PsCMapTable*>(std::calloc(1, sizeof(PsCMapTable)));
    if (!t) return nullptr;
    t->entries = static_cast<uint16_t*>(std::malloc(entries.size() * sizeof(uint16_t)));
    if (!t->entries) {
        std::free(t);
        return nullptr;
    }
    std::memcpy(t->entries, entries.data(), entries.size() * sizeof(uint16_t));
    t->kind = kind;
    t->count = int32_t(entries.size() / size_t(per));
    return t;
}

// Writes value only on a match. Kind 0 is indexed by the code itself; the other kinds rely on
// entries in ascending code order, and kind 2 on ranges that follow one another, or the halving
// can pass by the entry that holds the code.
bool lookupTable(const PsCMapTable* t, uint32_t code, uint32_t* value) {
    if (!t) return false;
    if (t->kind == 0) {
        if (code >= uint32_t(t->count)) return false;
        *value = t->entries[code];
        return true;
    }
    int32_t lo = 0, hi = t->count - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (t->kind == 1) {
            const uint32_t c = t->entries[2 * mid];
            if (c == code) {
                *value = t->entries[2 * mid + 1];
                return true;
            }
            if (c < code) lo = mid + 1;
            else hi = mid - 1;
        } else {
            const uint32_t l = t->entries[3 * mid], h = t->entries[3 * mid + 1];
            // The triple (0x20, 0x7E, 0x100) maps 0x41 to 0x100 + 0x41 - 0x20 = 0x121.
            if (code >= l && code <= h) {
                *value = uint32_t(t->entries[3 * mid + 2]) + code - l;
                return true;
            }
            if (h < code) lo = mid + 1;
            else hi = mid - 1;
        }
    }
    return false;
}

// Lets a list with commas in it travel as one macro argument and unfold into an initializer.
#define PS_CMAP_PAIRS(...) __VA_ARGS__
// The include file is expanded three times under different meanings of these macros: here into the
// entry arrays and lead tables, then into the rows of kBuiltin, and in builtinLead into
// comparisons. The data has to come first because the rows name it.
#define PS_BUILTIN_CMAP(number, cp, flags, oneCount, one, twoCount, two, count, ...) \
    const uint16_t kCMapData##number[] = {__VA_ARGS__};
#define PS_BUILTIN_LEAD(number, selector, count, pairs) \
    const uint16_t kLeadPairs##number[][2] = {pairs};          \
    const PsCMapLeadTable kLead##number = {count, selector, kLeadPairs##number};
#include "cmaps_builtin.inc"
#undef PS_BUILTIN_CMAP
#undef PS_BUILTIN_LEAD
#define PS_BUILTIN_LEAD(number, selector, count, pairs)
struct BuiltinCMap {
    int32_t number, codePage, flags;
    int16_t oneCount;
    uint8_t one[PS_CMAP_RANGES][2];
    int16_t twoCount;
    uint16_t two[PS_CMAP_RANGES][2];
    int32_t count;
    const uint16_t* data;
};
#define PS_BUILTIN_CMAP(number, cp, flags, oneCount, one, twoCount, two, count, ...) \
    {number, cp, flags, oneCount, {one}, twoCount, {two}, count, kCMapData##number},
// The rows must stand in ascending order of number, since PS_FindBuiltinCMap searches them by
// halving.
const BuiltinCMap kBuiltin[] = {
#include "cmaps_builtin.inc"
};
#undef PS_BUILTIN_CMAP
#undef PS_BUILTIN_LEAD
#undef PS_CMAP_PAIRS
// The lead table of a built-in CMap, or none.
const PsCMapLeadTable* builtinLead(int32_t n) {
#define PS_CMAP_PAIRS(...) __VA_ARGS__
#define PS_BUILTIN_CMAP(number, cp, flags, oneCount, one, twoCount, two, count, ...)
#define PS_BUILTIN_LEAD(number, selector, count, pairs) \
    if (n == number) return &kLead##number;
#include "cmaps_builtin.inc"
#undef PS_BUILTIN_CMAP
#undef PS_BUILTIN_LEAD
#undef PS_CMAP_PAIRS
    return nullptr;
}
constexpr int32_t kBuiltinCount = int32_t(sizeof kBuiltin / sizeof kBuiltin[0]);

// The records are made once, on first use, and live as long as the program.
struct BuiltinRecords {
    // One index, that of the row in kBuiltin, runs through all four arrays.
    PsCMap maps[kBuiltinCount];
    PsCMapCodeSpace spaces[kBuiltinCount];
    PsCMapTable tables[kBuiltinCount];
    bool made[kBuiltinCount];
};
// Static storage starts zeroed, so made is false throughout, and fields PS_FindBuiltinCMap does
// not set, such as parent and tables 1 to 3, are null.
BuiltinRecords g_builtin;
}  // namespace

PsCMap* PS_FindBuiltinCMap(int32_t number) {
    int32_t lo = 0, hi = kBuiltinCount - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const BuiltinCMap& b = kBuiltin[mid];
        if (b.number < number) {
            lo = mid + 1;
            continue;
        }
        if (b.number > number) {
            hi = mid - 1;
            continue;
        }
        if (!g_builtin.made[mid]) {
            PsCMapCodeSpace& cs = g_builtin.spaces[mid];
            cs.oneByteCount = b.oneCount;
            cs.twoByteCount = b.twoCount;
            std::memcpy(cs.oneByte, b.one, sizeof cs.oneByte);
            std::memcpy(cs.twoByte, b.two, sizeof cs.twoByte);
            PsCMapTable& t = g_builtin.tables[mid];
            t.kind = 2;
            t.count = b.count;
            // The cast only suits the field's type. The entries are constant data, so nothing may
            // write through this table or free it.
            t.entries = const_cast<uint16_t*>(b.data);
            PsCMap& m = g_builtin.maps[mid];
            m.number = b.number;
            m.flags = b.flags;
            m.codePage = b.codePage;
            m.codeSpace = &cs;
            m.tables[0] = &t;
            m.leadTable = (b.flags & PS_CMAP_LEAD) ? builtinLead(b.number) : nullptr;
            g_builtin.made[mid] = true;
        }
        // Callers share this one record: a code page that PS_CMapDecode stores in it is seen by
        // the next user of the same number.
        return &g_builtin.maps[mid];
    }
    return nullptr;
}

namespace {
PsCMap* findBuiltin(int32_t number) { return PS_FindBuiltinCMap(number); }
}  // namespace

// Reads up to the first character that is no hex digit: "1F>" gives 31, and null or no digits give
// 0. Past eight digits the leading ones are shifted out of the 32 bits.
uint32_t PS_ParseHex(const char* text) {
    uint32_t v = 0;
    for (const char* p = text; p && std::isxdigit(uint8_t(*p)); ++p)
        v = v * 16 + uint32_t(std::isdigit(uint8_t(*p)) ? *p - '0' : (std::tolower(uint8_t(*p)) - 'a' + 10));
    return v;
}

PsCMap* PS_ParseCMap(const char* text, int unicode, int32_t codePage, int* privateUse) {
    if (privateUse) *privateUse = 0;
    if (!text) return nullptr;
    const char* space = std::strstr(text, "begincodespacerange");
    // The digit two places before the keyword is the number of ranges, as in "1
    // begincodespacerange". A zero, a count of two digits or a second blank in between makes the
    // whole text unusable.
    if (!space || space - text < 2 || !(space[-2] >= '1' && space[-2] <= '9') ||
        (space - text >= 3 && std::isdigit(uint8_t(space[-3]))))
        return nullptr;
    PsCMapCodeSpace cs{};
    const char* p = space + std::strlen("begincodespacerange");
    for (int32_t i = 0, n = space[-2] - '0'; i < n; ++i) {
        uint32_t lo, hi;
        int32_t dl, dh;
        const char* q = readHex(p, &lo, &dl);
        if (!q || !(q = readHex(q, &hi, &dh))) break;
        p = q;
        // Two hex digits make a one-byte range; any other digit count goes to the two-byte list.
        // Ranges beyond PS_CMAP_RANGES of a kind are dropped, though p has already moved past
        // them.
        if (dl == 2) {
            if (cs.oneByteCount < PS_CMAP_RANGES) {
                cs.oneByte[cs.oneByteCount][0] = uint8_t(lo), cs.oneByte[cs.oneByteCount][1] = uint8_t(hi);
                ++cs.oneByteCount;
            }
        } else if (cs.twoByteCount < PS_CMAP_RANGES) {
            cs.twoByte[cs.twoByteCount][0] = uint16_t(lo), cs.twoByte[cs.twoByteCount][1] = uint16_t(hi);
            ++cs.twoByteCount;
        }
    }
    int32_t flags = unicode ? PS_CMAP_UNICODE : PS_CMAP_NATIVE;
    // The code space decides how PS_CMapDecode cuts a string: without two-byte ranges each byte is
    // a code, without one-byte ranges codes are pairs with the high byte first, and with both
    // kinds the first byte decides.
    flags |= cs.twoByteCount == 0 ? PS_CMAP_ONE_BYTE
             : cs.oneByteCount == 0 ? (PS_CMAP_TWO_BYTE | PS_CMAP_SWAP)
                                    : (PS_CMAP_HAS_TWO_BYTE | PS_CMAP_MIXED);
    std::vector<uint16_t> ranges, pairs;
    bool sections = false, stop = false;
    const char* end = text + std::strlen(text);
    for (const char* b = std::strstr(p, "begin"); b && !stop; b = std::strstr(b, "begin")) {
        const char* kw = b + 5;
        const bool range = startsWith(kw, "bfrange") || startsWith(kw, "cidrange");
        const bool single = startsWith(kw, "bfchar") || startsWith(kw, "cidchar");
        const bool bf = kw[0] == 'b';
        if (!range && !single) {
            b = kw;
            continue;
        }
        // The entry count just before the keyword; it only bounds the loop (each entry takes
        // at least three characters of the text).
        const char* d = b;
        while (d > text && std::isspace(uint8_t(d[-1]))) --d;
        // The digits are gathered backwards: for 100 the loop adds 0*1, 0*10 and 1*100. scale
        // stops it after eight digits; no digit at all leaves a count of 0 and reads no entry.
        int64_t count = 0, scale = 1;
        while (d > text && std::isdigit(uint8_t(d[-1])) && scale < 100000000) count += (*--d - '0') * scale, scale *= 10;
        count = std::min<int64_t>(count, (end - b) / 3);
        sections = true;
        const char* q = kw + (range ? (bf ? 7 : 8) : (bf ? 6 : 7));
        for (int64_t i = 0; i < count; ++i) {
            const char* s = skipBlanks(q);
            if (startsWith(s, "end")) break;
            uint32_t lo, hi = 0, dest;
            int32_t digits;
            const char* r = readHex(s, &lo, &digits);
            if (!r) break;
            if (range && !(r = readHex(r, &hi, &digits))) break;
            if (!(r = readDestination(r, lo, &dest))) break;
            // Moved on only after a whole entry, so a broken one ends the section with q behind
            // the last good entry, where the search for the next section resumes.
            q = r;
            if (range) {
                if (bf && dest >= 0xE000 && dest <= 0xF8FF) {
                    // Into the private-use area: the font's codes are its glyphs; pass them.
                    flags |= PS_CMAP_PRIVATE_USE;
                    // Without the Unicode flag PS_CMapDecode writes the codes as native bytes. The
                    // ranges read so far stay in the record, but the private-use flag is tested
                    // before the tables are.
                    flags &= ~int32_t(PS_CMAP_UNICODE);
                    if (privateUse) *privateUse = 1;
                    stop = true;
                    break;
                }
                if (hi < lo) continue;
                ranges.insert(ranges.end(), {uint16_t(lo), uint16_t(hi), uint16_t(dest)});
            } else {
                pairs.insert(pairs.end(), {uint16_t(lo), uint16_t(dest)});
            }
        }
        b = q > kw ? q : kw;
    }
    // A code space without a single map section is no usable CMap; a section with no entries still
    // counts as one.
    if (!sections) return nullptr;
    // Pairs and ranges sorted by code for the searches by halving.
    std::vector<size_t> order(pairs.size() / 2);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices keeps each code with its value, and the stable sort leaves duplicates in the
    // order of the text.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) { return pairs[2 * a] < pairs[2 * c]; });
    std::vector<uint16_t> sortedPairs;
    for (size_t i : order) sortedPairs.insert(sortedPairs.end(), {pairs[2 * i], pairs[2 * i + 1]});
    std::vector<size_t> rorder(ranges.size() / 3);
    for (size_t i = 0; i < rorder.size(); ++i) rorder[i] = i;
    std::stable_sort(rorder.begin(), rorder.end(), [&](size_t a, size_t c) { return ranges[3 * a] < ranges[3 * c]; });
    std::vector<uint16_t> sortedRanges;
    for (size_t i : rorder) sortedRanges.insert(sortedRanges.end(), {ranges[3 * i], ranges[3 * i + 1], ranges[3 * i + 2]});
    // When the lowest and the highest single code of a Unicode CMap both give U+FFFD, the
    // replacement character, the map is taken to say nothing and the caller gets none.
    if ((flags & PS_CMAP_UNICODE) && !sortedPairs.empty() && sortedPairs[1] == 0xFFFD &&
        sortedPairs[sortedPairs.size() - 1] == 0xFFFD)
        return nullptr;
    // Zeroed memory leaves number at 0, which marks the record as one PS_FreeCMap may free, and
    // parent and leadTable null.
    auto* m = static_cast<PsCMap*>(std::calloc(1, sizeof(PsCMap)));
    if (!m) return nullptr;
    m->flags = flags;
    m->codePage = codePage;
    m->codeSpace = static_cast<PsCMapCodeSpace*>(std::malloc(sizeof cs));
    if (m->codeSpace) *m->codeSpace = cs;
    m->tables[0] = makeTable(2, sortedRanges, 3);
    m->tables[1] = makeTable(1, sortedPairs, 2);
    return m;
}

// Releases the tables, their entries and the code space. parent and leadTable are only referred to
// and stay alive.
void PS_FreeCMap(PsCMap* m) {
    if (!m || m->number != 0) return;  // the built-in records are never freed
    for (PsCMapTable* t : m->tables)
        if (t) {
            std::free(t->entries);
            std::free(t);
        }
    std::free(m->codeSpace);
    std::free(m);
}

bool PS_CMapFind(const PsCMap* cmap, uint32_t code, uint32_t* value) {
    for (const PsCMap* c = cmap; c; c = c->parent) {
        if (c->flags & PS_CMAP_PRIVATE_USE) {
            *value = code;
            return true;
        }
        for (int i = 0; i < 4; ++i)
            if (lookupTable(c->tables[i], code, value)) return true;
    }
    return false;
}

// Returns the bytes written, 0 when there is no room. Bit i of mask admits table i at each level
// of the parent chain, so a mask of 0x2 tries tables[1] alone.
int32_t PS_CMapMapCode(const PsCMap* cmap, uint32_t code, uint8_t* out, int32_t room, uint32_t mask) {
    if (!cmap || room <= 0) return 0;
    uint32_t value = 0;
    bool hit = false;
    const PsCMap* last = cmap;
    for (const PsCMap* c = cmap; c && !hit; c = c->parent) {
        last = c;
        if (c->flags & PS_CMAP_PRIVATE_USE) {
            value = code, hit = true;
            break;
        }
        for (int i = 0; i < 4 && !hit; ++i)
            if (mask & (1u << i)) hit = lookupTable(c->tables[i], code, &value);
    }
    // The last CMap of the chain decides about an unmapped code: it passes unchanged under
    // PS_CMAP_PASS_UNMAPPED, otherwise code 0 becomes a blank and any other a question mark.
    if (!hit) value = (last->flags & PS_CMAP_PASS_UNMAPPED) ? code : code == 0 ? ' ' : '?';
    if (cmap->flags & PS_CMAP_UNICODE) {
        if (room < 2) return 0;
        // Stored in the machine's byte order, because PS_CMapDecode reads the buffer back as
        // char16_t. The native values below are written high byte first instead.
        const uint16_t u = uint16_t(value);
        std::memcpy(out, &u, 2);
        return 2;
    }
    if (value <= 255) {
        out[0] = uint8_t(value);
        return 1;
    }
    if (room >= 2) {
        out[0] = uint8_t(value >> 8), out[1] = uint8_t(value);
        return 2;
    }
    out[0] = '?';
    return 1;
}

// Returns the bytes written to out, 0 for empty input. A native CMap writes straight into out; a
// Unicode one first fills the scratch buffer, so text is cut at PS_CMAP_SCRATCH units, and is
// converted at the end.
int32_t PS_CMapDecode(PsCMap* cmap, const uint8_t* bytes, int32_t length, uint8_t* out, int32_t room,
                      uint32_t* codePageOut, char* faceName) {
    if (!cmap || !bytes || length <= 0 || !out || room <= 0) return 0;
    const bool unicode = (cmap->flags & PS_CMAP_UNICODE) != 0;
    char16_t scratch[PS_CMAP_SCRATCH];
    uint8_t* dst = unicode ? reinterpret_cast<uint8_t*>(scratch) : out;
    const int32_t capacity = unicode ? int32_t(sizeof scratch) : room;
    int32_t written = 0;
    // A lead table names the table of each two-byte code: its default, or the one the last lead
    // code selected.
    const PsCMapLeadTable* lead = cmap->leadTable;
    const uint32_t defaultMask = lead && lead->defaultSelector < 4 ? 1u << lead->defaultSelector : 0xFu;
    uint32_t tableMask = defaultMask;
    auto put = [&](uint32_t code) {
        if (written >= capacity) return false;
        written += PS_CMapMapCode(cmap, code, dst + written, capacity - written, tableMask);
        return written < capacity;
    };
    // True means the code was a selector and gives no output itself. A selector of 4 or more is
    // swallowed without changing the mask.
    auto leadCode = [&](uint32_t code) {
        for (int32_t i = 0; lead && i < lead->count; ++i)
            if (lead->pairs[i][0] == code) {
                tableMask = lead->pairs[i][1] < 4 ? 1u << lead->pairs[i][1] : tableMask;
                return true;
            }
        return false;
    };
    const int32_t f = cmap->flags;
    auto oneByteCode = [&](uint8_t b) {
        const PsCMapCodeSpace* cs = cmap->codeSpace;
        if (!cs) return b < 0x80;
        for (int i = 0; i < cs->oneByteCount; ++i)
            if (b >= cs->oneByte[i][0] && b <= cs->oneByte[i][1]) return true;
        return false;
    };
    if (f & PS_CMAP_TWO_BYTE) {
        // A lone byte is looked up as a code of its own; in a longer string an odd last byte is
        // dropped.
        if (length == 1) {
            put(bytes[0]);
        } else {
            const bool bigEndian = (f & (PS_CMAP_SWAP | PS_CMAP_MIXED)) != 0;
            for (int32_t i = 0; i + 1 < length; i += 2)
                if (!put(bigEndian ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : uint32_t(bytes[i + 1]) << 8 | bytes[i])) break;
        }
    } else if (f & PS_CMAP_MIXED) {
        for (int32_t i = 0; i < length;) {
            uint32_t code = bytes[i];
            // A byte outside the one-byte ranges takes the next one with it, except at the end of
            // the string, where it stands alone.
            if (oneByteCode(bytes[i]) || i + 1 >= length) {
                ++i;
            } else {
                code = uint32_t(bytes[i]) << 8 | bytes[i + 1];
                i += 2;
                if (leadCode(code)) continue;
            }
            const bool more = put(code);
            tableMask = defaultMask;  // a lead code selects for one code
            if (!more) break;
        }
    } else {
        for (int32_t i = 0; i < length; ++i)
            if (!put(bytes[i])) break;
    }
    if (!unicode) {
        if (codePageOut) *codePageOut = (f & PS_CMAP_PRIVATE_USE) ? 42u : uint32_t(cmap->codePage);
        return written;
    }
    const int32_t units = written / 2;
    if (units == 0) return 0;
    char face[81] = {};
    char* faceOut = faceName ? faceName : face;
    if (units == 1 && codePageOut) {
        char c[2] = {0, 0};
        uint32_t cp = 0;
        if (UNICODE_CharDetermineSymbolFont(scratch[0], c, &cp, faceOut) > 0) {
            out[0] = uint8_t(c[0]);
            *codePageOut = cp;
            return 1;
        }
    }
    uint32_t cp = uint32_t(cmap->codePage);
    const uint32_t proposed = UNICODE_StringDetermineCodepage(scratch, units, cp);
    const bool cjk = cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361;
    // Cyrillic (1251) and Greek (1253) are accepted only while the CMap's page is not an East
    // Asian one; the East Asian, Hebrew and Arabic pages replace it in any case. Another proposal
    // leaves the page as it was.
    if (((proposed == 1251 || proposed == 1253) && !cjk) || proposed == 932 || proposed == 936 || proposed == 949 ||
        proposed == 950 || proposed == 1255 || proposed == 1256 || proposed == 1361)
        cp = proposed;
    cmap->codePage = int32_t(cp);
    std::vector<char> bytesOut(size_t(units) * 4 + 4);
    bool usedDefault = false;
    int n = os::text::WideCharToMultiByte(cp, scratch, units, bytesOut.data(), int(bytesOut.size()), nullptr, &usedDefault);
    // Some character had no byte in the chosen page. The whole string is then tried as text of a
    // symbol font, provided the caller can take back the code page that goes with it.
    if (usedDefault && codePageOut) {
        std::vector<char> symbol(size_t(units) + 1);
        uint32_t scp = 0;
        if (UNICODE_StringConvertToASymbolString(scratch, units, symbol.data(), &scp, faceOut) > 0) {
            const int32_t k = std::min<int32_t>(units, room);
            std::memcpy(out, symbol.data(), size_t(k));
            *codePageOut = scp;
            return k;
        }
    }
    if (n < 0) n = 0;
    const int32_t k = std::min<int32_t>(n, room);
    std::memcpy(out, bytesOut.data(), size_t(k));
    if (codePageOut) *codePageOut = cp;
    return k;
}

int32_t PS_CMapLookup(int32_t number, const uint8_t* bytes, int32_t length, uint8_t* out, int32_t room) {
    PsCMap* m = findBuiltin(number);
    if (!m) return 0;
    return PS_CMapDecode(m, bytes, length, out, room, nullptr, nullptr);
}
