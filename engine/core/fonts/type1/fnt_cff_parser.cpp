// Bare CFF programs, as documents embed them: the first font's Top DICT, strings, charset,
// encoding, charstrings and Private DICT, read into the same face a Type 1 program gives.
// Subroutines, CID-keyed fonts and every font but the first are not read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

namespace {

// The most operands one operator may have; one more makes the DICT malformed.
constexpr int32_t kDictStack = 48;
constexpr size_t kRealText = 16;

// An INDEX as absolute positions in the program. A malformed one is given as empty, so callers
// need to look at count alone.
struct Index {
    uint32_t count = 0;
    uint32_t offSize = 0;
    size_t offsets = 0;   // position of the offset array
    size_t data = 0;      // position of the byte before the first element
    size_t end = 0;       // position after the INDEX
};

// The program bytes are borrowed. The string table is owned here and freed by ParseCffProgram, so
// whatever goes into the face must be a copy.
struct Cff {
    const uint8_t* p;
    size_t n;
    const EngineMemoryOps* mem;
    char** strings = nullptr;
    int32_t stringCount = 0;

    // Offsets that point outside the program read as its end.
    uint32_t Byte(size_t at) const { return at < n ? p[at] : 0; }
    // Reads size bytes, high byte first: 01 2C gives 1 * 256 + 44 = 300. With sizes up to 4 the
    // result fits.
    uint32_t Number(size_t at, uint32_t size) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < size; ++i) v = (v << 8) | Byte(at + i);
        return v;
    }
    // A request for 0 bytes still asks for 1, so null always means that memory ran out. The zero
    // fill is relied on: it ends the copied strings.
    void* Alloc(size_t size) {
        void* b = mem->allocate(mem->user, size ? size : 1);
        if (b) memset(b, 0, size ? size : 1);
        return b;
    }
};

Index ReadIndex(const Cff& c, size_t at) {
    Index x;
    if (at >= c.n) {
        x.end = c.n;
        return x;
    }
    x.count = c.Number(at, 2);
    // An empty INDEX is just its two count bytes, with no offset size after them.
    if (x.count == 0) {
        x.end = at + 2;
        return x;
    }
    x.offSize = c.Byte(at + 2);
    // A bad offset size leaves no way to find the end, so end becomes the end of the program and
    // an INDEX read from there is empty as well.
    if (x.offSize < 1 || x.offSize > 4) {
        x.count = 0;
        x.end = c.n;
        return x;
    }
    x.offsets = at + 3;
    // There is one offset more than there are elements, the last marking the end of the data. The
    // count comes from two bytes, so adding 1 cannot overflow.
    const size_t table = size_t(x.count + 1) * x.offSize;
    if (x.offsets + table > c.n) {
        x.count = 0;
        x.end = c.n;
        return x;
    }
    // Offsets count from 1, so data lies one byte early. With 2 elements of offset size 1 at
    // position 10, the offsets start at 13, data is 13 + 3 - 1 = 15, and offset 1 leads to 16.
    x.data = x.offsets + table - 1;
    const size_t last = c.Number(x.offsets + size_t(x.count) * x.offSize, x.offSize);
    x.end = std::min(c.n, x.data + last);
    return x;
}

// Element i of an INDEX, clamped to the program.
void Element(const Cff& c, const Index& x, uint32_t i, size_t* from, size_t* to) {
    *from = *to = c.n;
    // An unknown element comes out as an empty range at the program's end, so b - a is 0 for the
    // caller.
    if (i >= x.count) return;
    const size_t a = c.Number(x.offsets + size_t(i) * x.offSize, x.offSize);
    const size_t b = c.Number(x.offsets + size_t(i + 1) * x.offSize, x.offSize);
    // Offsets that run backwards also give the empty range. This keeps from <= to, on which the
    // unsigned lengths taken by callers depend.
    if (a < 1 || b < a) return;
    *from = std::min(c.n, x.data + a);
    *to = std::min(c.n, x.data + b);
}

// Operands come before their operator in a DICT, so they are gathered here until the operator
// arrives.
struct DictOp {
    int32_t op;   // escaped operators are 1200 + the second byte
    float operands[kDictStack];
    int32_t count;
};

// Calls visit once per operator of the DICT in [from, to). 6 for a malformed operand.
template <typename Visit>
int32_t ReadDict(const Cff& c, size_t from, size_t to, Visit visit) {
    DictOp d{};
    size_t i = from;
    while (i < to) {
        const uint32_t b = c.Byte(i++);
        float v;
        if (b >= 32 && b <= 246) {
            // One byte holds -107 to 107: 32 gives -107, 139 gives 0, 246 gives 107.
            v = float(int32_t(b) - 139);
        } else if (b >= 247 && b <= 250) {
            if (i >= to) return kT1BadFont;
            // Two bytes for 108 to 1131: 247 with 0 gives 108, 250 with 255 gives 768 + 255 + 108
            // = 1131.
            v = float((int32_t(b) - 247) * 256 + int32_t(c.Byte(i++)) + 108);
        } else if (b >= 251 && b <= 254) {
            if (i >= to) return kT1BadFont;
            // The mirror of the case above: 251 with 0 gives -108, 254 with 255 gives -1131.
            v = float(-(int32_t(b) - 251) * 256 - int32_t(c.Byte(i++)) - 108);
        } else if (b == 28) {
            if (i + 2 > to) return kT1BadFont;
            // The step through int16_t brings in the sign: FF FF becomes -1, not 65535.
            v = float(int16_t(uint16_t(c.Number(i, 2))));
            i += 2;
        } else if (b == 29) {
            if (i + 4 > to) return kT1BadFont;
            v = float(int32_t(c.Number(i, 4)));
            i += 4;
        } else if (b == 30) {
            // Nibbles into a bounded text; a longer real is refused.
            char text[kRealText + 1];
            size_t len = 0;
            bool end = false;
            while (!end) {
                if (i >= to) return kT1BadFont;
                const uint32_t byte = c.Byte(i++);
                // The high nibble comes first, and 15 ends the number even in the middle of a
                // byte. The bytes 1A 5F give "1", ".", "5" and the end, so the text is "1.5".
                for (uint32_t nib : {byte >> 4, byte & 15u}) {
                    if (nib == 15) {
                        end = true;
                        break;
                    }
                    const char* add = nib <= 9 ? nullptr : nib == 10 ? "." : nib == 11 ? "E" : nib == 12 ? "E-" : nib == 14 ? "-" : "";
                    char digit[2] = {char('0' + nib), 0};
                    const char* s = nib <= 9 ? digit : add;
                    const size_t sl = strlen(s);
                    // Nibble 13 has no meaning and is refused. Its empty string above merely gives
                    // strlen something valid to read first.
                    if (nib == 13) return kT1BadFont;
                    // At most 16 characters are taken, which leaves the last byte of text for the
                    // closing zero.
                    if (len + sl > kRealText) return kT1BadFont;
                    memcpy(text + len, s, sl);
                    len += sl;
                }
            }
            text[len] = 0;
            v = strtof(text, nullptr);
        } else {
            int32_t op = int32_t(b);
            if (b == 12) {
                if (i >= to) return kT1BadFont;
                // The byte 12 announces a second one: 12 followed by 7 becomes 1207, which cannot
                // collide with a one-byte operator.
                op = 1200 + int32_t(c.Byte(i++));
            }
            d.op = op;
            if (const int32_t rc = visit(d)) return rc;
            // The operands are dropped after an unknown operator too, so they cannot leak into the
            // next one.
            d.count = 0;
            continue;
        }
        if (d.count >= kDictStack) return kT1BadFont;
        d.operands[d.count++] = v;
    }
    return kT1Ok;
}

// Ids below 391 are the standard strings, the rest count into the font's own: 393 is strings[2].
// Null means there is no such name. The result is borrowed and has to be copied to outlive the
// parse.
const char* SidName(const Cff& c, uint32_t sid) {
    if (sid < 391) return CffStandardString(int32_t(sid));
    const uint32_t k = sid - 391;
    return k < uint32_t(c.stringCount) ? c.strings[k] : nullptr;
}

uint8_t* Copy(Cff& c, const char* s, uint16_t* length) {
    // The length is reported in 16 bits, so the name is cut to what they can hold.
    const size_t n = std::min<size_t>(strlen(s), 65535);
    auto* b = static_cast<uint8_t*>(c.Alloc(n + 1));
    if (b) memcpy(b, s, n);
    if (length) *length = uint16_t(n);
    return b;
}

template <typename T>
void Deltas(const DictOp& d, int32_t capacity, int32_t* count, T* out) {
    double sum = 0;
    *count = 0;
    for (int32_t i = 0; i < d.count; ++i) {
        // Operands are differences from the value before: -15, 15, 650 become -15, 0, 650. Values
        // past the capacity are dropped.
        sum += d.operands[i];
        if (*count < capacity) out[(*count)++] = std::is_same_v<T, double> ? T(sum) : T(ClampInt(sum));
    }
}

// Fills the face step by step: Top DICT, strings, dictionaries, glyph names, encoding,
// charstrings, hints. On an error it returns at once, and what was already hung on the face stays
// there.
int32_t Parse(Cff& c, FontProgram* face) {
    if (c.n < 4) return kT1BadFont;
    const Index names = ReadIndex(c, 4);
    // The INDEXes lie back to back, so each is found from the end of the one before.
    const Index top = ReadIndex(c, names.end);
    if (top.count < 1) return kT1BadFont;
    size_t topFrom, topTo;
    Element(c, top, 0, &topFrom, &topTo);
    // For charset and encoding 0 is a real choice, the predefined one, and so the right default.
    // For the other two offsets -1 stands for absent.
    int64_t charsetAt = 0, encodingAt = 0, charStringsAt = -1, privateSize = 0, privateAt = -1;
    float matrix[6] = {0.001f, 0, 0, 0.001f, 0, 0};
    int32_t rc = ReadDict(c, topFrom, topTo, [&](const DictOp& d) {
        // Counts operands back from the last one, so last(0) is the last. A missing operand reads
        // as 0.
        auto last = [&](int32_t k) { return d.count > k ? int64_t(ClampInt(d.operands[d.count - 1 - k])) : int64_t(0); };
        switch (d.op) {
        case 15: charsetAt = last(0); break;
        case 16: encodingAt = last(0); break;
        case 17: charStringsAt = d.count ? last(0) : -1; break;
        case 18:
            if (d.count >= 2) {
                // The size comes before the offset, so the size is the last operand but one.
                privateSize = last(1);
                privateAt = last(0);
            }
            break;
        case 1207:
            if (d.count >= 6)
                for (int32_t i = 0; i < 6; ++i) matrix[i] = d.operands[d.count - 6 + i];
            break;
        default: break;
        }
        return kT1Ok;
    });
    if (rc) return rc;
    const Index strings = ReadIndex(c, top.end);
    // Every string is read: fonts name more glyphs than 256 strings hold.
    if (strings.count) {
        c.strings = static_cast<char**>(c.Alloc(sizeof(char*) * strings.count));
        if (!c.strings) return kT1NoMemory;
    }
    for (uint32_t i = 0; i < strings.count; ++i) {
        size_t a, b;
        Element(c, strings, i, &a, &b);
        auto* s = static_cast<char*>(c.Alloc(b - a + 1));
        if (!s) return kT1NoMemory;
        if (b > a) memcpy(s, c.p + a, b - a);
        // The count goes up only once a string is stored, so after a failure the cleanup frees
        // exactly those that exist.
        c.strings[c.stringCount++] = s;
    }

    // The font dictionary: its matrix and its encoding.
    face->font = NewProgramDictionary(c.mem, 0);
    face->privateDict = NewProgramDictionary(c.mem, 1);
    if (!face->font || !face->privateDict) return kT1NoMemory;
    // The dictionary made above must bring entries named FontMatrix and Encoding, as both pointers
    // are used below without a further test.
    ProgramValue* fm = nullptr;
    ProgramValue* enc = nullptr;
    for (int32_t i = 0; i < face->font->count; ++i) {
        if (!strcmp(face->font->keys[i].name, "FontMatrix")) fm = &face->font->keys[i].value;
        if (!strcmp(face->font->keys[i].name, "Encoding")) enc = &face->font->keys[i].value;
        if (!strcmp(face->font->keys[i].name, "FontType")) face->font->keys[i].value.integer = 2;
    }
    fm->array = static_cast<ProgramValue*>(c.Alloc(sizeof(ProgramValue) * 6));
    if (!fm->array) return kT1NoMemory;
    fm->kind = kValArray;
    fm->length = 6;
    for (int32_t i = 0; i < 6; ++i) {
        fm->array[i].kind = kValReal;
        fm->array[i].real = matrix[i];
    }

    // Glyph names from the charset; unnamed glyphs are left out.
    if (charStringsAt < 0) return kT1BadFont;
    const Index glyphs = ReadIndex(c, size_t(charStringsAt));
    const uint32_t count = glyphs.count;
    if (count == 0) return kT1BadFont;
    auto* sids = static_cast<int32_t*>(c.Alloc(sizeof(int32_t) * count));
    if (!sids) return kT1NoMemory;
    // -1 marks a glyph without a name. Glyph 0 is not listed in a charset, so it is set by hand
    // and the tables below start at glyph 1.
    for (uint32_t g = 0; g < count; ++g) sids[g] = -1;
    sids[0] = 0;
    // An offset inside the header or the first INDEXes cannot be a table and is taken as a
    // predefined charset: glyph g gets string id g up to 255, and later glyphs stay unnamed.
    if (charsetAt < int64_t(top.end)) {
        for (uint32_t g = 1; g < count && g < 256; ++g) sids[g] = int32_t(g);
    } else if (charsetAt < int64_t(c.n)) {
        size_t at = size_t(charsetAt);
        const uint32_t format = c.Byte(at++);
        uint32_t g = 1;
        if (format == 0) {
            for (; g < count && at + 2 <= c.n; ++g, at += 2) sids[g] = int32_t(c.Number(at, 2));
        } else if (format == 1 || format == 2) {
            const uint32_t leftSize = format == 1 ? 1 : 2;
            while (g < count && at + 2 + leftSize <= c.n) {
                const uint32_t first = c.Number(at, 2), left = c.Number(at + 2, leftSize);
                at += 2 + leftSize;
                // A range names its first id and how many follow: first 100 with left 3 gives 100
                // to 103 to four glyphs. The test on g stops a range that is longer than the font.
                for (uint32_t k = 0; k <= left && g < count; ++k) sids[g++] = int32_t(first + k);
            }
        }
    }

    // The encoding.
    enc->kind = kValEncoding;
    enc->length = 256;
    if (encodingAt == 0) {
        // This table is shared and not a copy, so it must be neither written nor freed through the
        // face.
        enc->encoding = const_cast<ProgramValue*>(StandardEncodingTable());
    } else if (encodingAt == 1) {
        enc->encoding = const_cast<ProgramValue*>(CffExpertEncodingTable());
    } else {
        auto* table = static_cast<ProgramValue*>(c.Alloc(sizeof(ProgramValue) * 256));
        if (!table) {
            c.mem->free(c.mem->user, sids);
            return kT1NoMemory;
        }
        enc->encoding = table;
        for (int32_t i = 0; i < 256; ++i) {
            table[i].kind = kValName;
            table[i].length = 7;
            // All 256 codes start on one shared name, which is why it is compared by address
            // before anything is freed below.
            table[i].bytes = const_cast<uint8_t*>(NotdefName());
        }
        size_t at = size_t(std::max<int64_t>(encodingAt, 0));
        // The top bit is not part of the format number: 0x81 reads as format 1.
        const uint32_t format = c.Byte(at++) & 0x7F;
        uint32_t codes[256];
        uint32_t coded = 0;
        if (format == 0) {
            const uint32_t n = c.Byte(at++);
            // The number of codes is one byte, so at most 255 entries go into codes.
            for (uint32_t k = 0; k < n && at < c.n; ++k) codes[coded++] = c.Byte(at++);
        } else if (format == 1) {
            const uint32_t ranges = c.Byte(at++);
            for (uint32_t r = 0; r < ranges && at + 2 <= c.n; ++r, at += 2) {
                const uint32_t first = c.Byte(at), left = c.Byte(at + 1);
                // Ranges could add up to far more than the array holds, so coded is limited here.
                // First 65 with left 2 gives the codes 65, 66 and 67.
                for (uint32_t k = 0; k <= left && coded < 255; ++k) codes[coded++] = (first + k) & 0xFF;
            }
        }
        // Codes are listed from glyph 1 on, so codes[k] belongs to glyph k + 1 and glyph 0 gets
        // none.
        for (uint32_t k = 0; k < coded && k + 1 < count; ++k) {
            const char* name = sids[k + 1] >= 0 ? SidName(c, uint32_t(sids[k + 1])) : nullptr;
            if (!name) continue;
            ProgramValue& v = table[codes[k]];
            // A code may be listed twice. The later glyph wins, and the name copied for the
            // earlier one is freed first.
            if (v.bytes != NotdefName()) c.mem->free(c.mem->user, v.bytes);
            v.bytes = Copy(c, name, &v.length);
            if (!v.bytes) {
                // The shared name goes back in so that the table, already part of the face, holds
                // no null name after the failure.
                v.bytes = const_cast<uint8_t*>(NotdefName());
                c.mem->free(c.mem->user, sids);
                return kT1NoMemory;
            }
        }
    }

    // The charstrings, paired with their names.
    face->charStrings = static_cast<CharStringEntry*>(c.Alloc(sizeof(CharStringEntry) * count));
    if (!face->charStrings) {
        c.mem->free(c.mem->user, sids);
        return kT1NoMemory;
    }
    face->charStringCount = 0;
    for (uint32_t g = 0; g < count; ++g) {
        const char* name = sids[g] >= 0 ? (g == 0 ? ".notdef" : SidName(c, uint32_t(sids[g]))) : nullptr;
        // Skipped glyphs leave no gap, as entries are placed by charStringCount and not by g.
        if (!name) continue;
        size_t a, b;
        Element(c, glyphs, g, &a, &b);
        CharStringEntry& e = face->charStrings[face->charStringCount];
        e.name = Copy(c, name, &e.nameLength);
        if (!e.name) {
            c.mem->free(c.mem->user, sids);
            return kT1NoMemory;
        }
        e.length = uint32_t(b - a);
        e.bytes = static_cast<uint8_t*>(c.Alloc(e.length));
        // Counted before the bytes are checked, so that an entry whose name was already copied
        // belongs to the face's list even when its bytes could not be allocated.
        ++face->charStringCount;
        if (!e.bytes) {
            c.mem->free(c.mem->user, sids);
            return kT1NoMemory;
        }
        if (e.length) memcpy(e.bytes, c.p + a, e.length);
    }
    c.mem->free(c.mem->user, sids);
    // Sorting breaks the link between position and glyph number, so it must come after all use of
    // sids. The encoding refers to glyphs by name and is not affected.
    SortCharStrings(face->charStrings, face->charStringCount);

    // The Private DICT's hint values.
    auto* h = static_cast<HintParameters*>(c.Alloc(sizeof(HintParameters)));
    if (!h) return kT1NoMemory;
    face->hints = h;
    // The defaults are set before the DICT is read, so an operator that is absent leaves its value
    // in place. A lenIV of -1 is the Type 1 way to say that charstrings are not encrypted.
    h->blueScale = 0.039625;
    h->blueShift = 7;
    h->blueFuzz = 1;
    h->lenIV = -1;
    h->expansionFactor = 0.06;
    if (privateAt >= 0 && privateSize > 0 && privateAt < int64_t(c.n)) {
        // The end is clamped to the program, so a size that is too large shortens the DICT instead
        // of reading past it.
        const size_t from = size_t(privateAt), to = size_t(std::min<int64_t>(int64_t(c.n), privateAt + privateSize));
        rc = ReadDict(c, from, to, [&](const DictOp& d) {
            const double last = d.count ? d.operands[d.count - 1] : 0;
            switch (d.op) {
            case 6: Deltas(d, 14, &h->blueValueCount, h->blueValues); break;
            case 7: Deltas(d, 10, &h->otherBlueCount, h->otherBlues); break;
            case 8: Deltas(d, 14, &h->familyBlueCount, h->familyBlues); break;
            case 9: Deltas(d, 10, &h->familyOtherBlueCount, h->familyOtherBlues); break;
            case 1212: Deltas(d, 12, &h->stemSnapHCount, h->stemSnapH); break;
            case 1213: Deltas(d, 12, &h->stemSnapVCount, h->stemSnapV); break;
            case 10: h->stdHW = last; break;
            case 11: h->stdVW = last; break;
            case 1209: h->blueScale = last; break;
            case 1210: h->blueShift = ClampInt(last); break;
            case 1211: h->blueFuzz = ClampInt(last); break;
            case 1214: h->forceBold = last != 0; break;
            case 1216: h->lenIV = ClampInt(last); break;
            case 1217: h->languageGroup = ClampInt(last); break;
            case 1218: h->expansionFactor = last; break;
            default: break;
            }
            return kT1Ok;
        });
        if (rc) return rc;
    }
    return kT1Ok;
}

} // namespace

// Reads the program into face and frees the string table on success and failure alike, which is
// possible because the face holds copies. Bad arguments return before face is touched; a null
// program with length 0 passes that test and is refused by Parse as too short.
int32_t ParseCffProgram(FontProgram* face, const uint8_t* program, size_t length, const EngineMemoryOps* memory) {
    if (!face || !memory || !memory->allocate || !memory->free || (!program && length)) return kT1BadFont;
    Cff c{program, length, memory};
    const int32_t rc = Parse(c, face);
    for (int32_t i = 0; i < c.stringCount; ++i) memory->free(memory->user, c.strings[i]);
    if (c.strings) memory->free(memory->user, c.strings);
    // Set even when parsing failed, so the result code and not the kind tells whether the face is
    // usable.
    face->kind = 1;
    return rc;
}

} // namespace vx::fnt
