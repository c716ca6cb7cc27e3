// The Type 1 program parser: the keys of the font, Private and Blend dictionaries read by
// the kind each expects, the Encoding, the Subrs and the CharStrings; the rest is skipped.
#include <algorithm>
#include <iterator>
#include <type_traits>
#include <cstring>

#include "fonts/type1/fnt_type1_engine.h"
#include "fonts/type1/fnt_type1_tokenizer.h"

namespace vx::fnt {

namespace {

// A value that did not have the key's kind: the key keeps what it had (outside Blend).
constexpr int32_t kMalformed = -6;

ProgramValue Int(int32_t v) {
    ProgramValue x{};
    x.kind = kValInteger;
    x.integer = v;
    return x;
}
ProgramValue Real(float v) {
    ProgramValue x{};
    x.kind = kValReal;
    x.real = v;
    return x;
}
ProgramValue Bool(bool v) {
    ProgramValue x{};
    x.kind = kValBoolean;
    x.boolean = v;
    return x;
}
// A value with a kind but null data, which stands for a string, name, array or encoding the font
// has not given.
ProgramValue Of(uint8_t kind) {
    ProgramValue x{};
    x.kind = kind;
    return x;
}

// Each entry serves twice: its kind is what ReadValue demands of the font, and its value is the
// default that remains if the key is missing or malformed.
const ProgramKey kFontKeys[] = {
    {"FontName", Of(kValName)},      {"PaintType", Int(0)},          {"FontType", Int(0)},
    {"FontMatrix", Of(kValArray)},   {"FontBBox", Of(kValArray)},    {"UniqueID", Int(0)},
    {"StrokeWidth", Real(0)},        {"version", Of(kValString)},    {"Notice", Of(kValString)},
    {"FullName", Of(kValString)},    {"FamilyName", Of(kValString)}, {"Weight", Of(kValString)},
    {"ItalicAngle", Real(0)},        {"isFixedPitch", Bool(false)},  {"UnderlinePosition", Real(0)},
    {"UnderlineThickness", Real(0)}, {"Encoding", Of(kValEncoding)}, {"BlendDesignPositions", Of(kValArray)},
    {"BlendDesignMap", Of(kValArray)}, {"BlendAxisTypes", Of(kValArray)}, {"WeightVector", Of(kValArray)},
};
// CDV and NDV start at -1, which is no subroutine index, so an absent procedure can be told from
// subroutine 0.
const ProgramKey kPrivateKeys[] = {
    {"BlueValues", Of(kValArray)}, {"OtherBlues", Of(kValArray)}, {"FamilyBlues", Of(kValArray)},
    {"FamilyOtherBlues", Of(kValArray)}, {"BlueScale", Real(0.039625f)}, {"BlueShift", Int(7)},
    {"BlueFuzz", Int(1)},          {"StdHW", Of(kValArray)},      {"StdVW", Of(kValArray)},
    {"StemSnapH", Of(kValArray)},  {"StemSnapV", Of(kValArray)},  {"ForceBold", Bool(false)},
    {"LanguageGroup", Int(0)},     {"lenIV", Int(4)},             {"RndStemUp", Bool(false)},
    {"ExpansionFactor", Real(0.06f)}, {"ForceBoldThreshold", Real(0)}, {"CDV", Int(-1)},
    {"NDV", Int(-1)},
};
const ProgramKey kBlendKeys[] = {{"FontBBox", Of(kValArray)}};
const ProgramKey kBlendInfoKeys[] = {
    {"UnderlinePosition", Of(kValArray)}, {"UnderlineThickness", Of(kValArray)}, {"ItalicAngle", Of(kValArray)}};
// The same names as in the Private table, but all as arrays, since each value is given per master;
// even ForceBold is a list of booleans here.
const ProgramKey kBlendPrivateKeys[] = {
    {"BlueValues", Of(kValArray)}, {"OtherBlues", Of(kValArray)}, {"FamilyBlues", Of(kValArray)},
    {"FamilyOtherBlues", Of(kValArray)}, {"BlueScale", Of(kValArray)}, {"BlueShift", Of(kValArray)},
    {"BlueFuzz", Of(kValArray)},   {"StdHW", Of(kValArray)},      {"StdVW", Of(kValArray)},
    {"StemSnapH", Of(kValArray)},  {"StemSnapV", Of(kValArray)},  {"ForceBold", Of(kValArray)},
};

// Which dictionary the next literal name belongs to. kAwait covers the stretch after the first
// Private inside Blend, where names are ignored until the encrypted part brings the real Private.
enum Section { kFont, kPrivate, kBlend, kBlendInfo, kBlendPrivate, kAwait };

// State of one parse: the face being filled, the stream with its tokenizer, and the section that
// Literal switches.
struct Parser {
    FontProgram* face;
    const EngineMemoryOps* mem;
    ProgramStream stream;
    TokenState tok;
    // blendPrivateMet tells the first Private inside Blend from the second, and subrsDiscarded
    // makes ReadCharStrings lenient about what follows a repeated Subrs.
    bool segmented = false, eexec = false, blendPrivateMet = false, subrsDiscarded = false;
    Section section = kFont;

    // Memory comes back zeroed, so a half-filled table has null pointers where nothing was read. A
    // size of 0 gives null, which callers must not take for lack of memory.
    void* Alloc(size_t n) {
        void* p = n ? mem->allocate(mem->user, n) : nullptr;
        if (p) memset(p, 0, n);
        return p;
    }
    void Free(void* p) {
        if (p) mem->free(mem->user, p);
    }
    // Every call returns the same token object and restarts the work area. A reference from an
    // earlier call then shows the new token, so anything still needed must be copied first.
    Token& Next() {
        tok.free = 0;
        NextToken(&tok);
        return tok.token;
    }
};

// Turns a token that ends parsing into its code; the overload below decides from the kind whether
// a token is one of those.
int32_t Fatal(const Token& t) { return t.overflow ? kT1NoMemory : kT1BadFont; }
bool Fatal(int32_t kind) { return kind == kTokNoRoom || kind == kTokEnd || kind == kTokBadString; }

void FreeValue(const EngineMemoryOps* mem, ProgramValue& v);

// The built-in tables are shared and stay. In a font's own table, entries still at the notdef name
// point to shared bytes, so just the replaced names are freed.
void FreeEncoding(const EngineMemoryOps* mem, ProgramValue* table) {
    if (!table || SharedEncoding(table)) return;
    for (int32_t i = 0; i < 256; ++i)
        if (table[i].bytes && table[i].bytes != NotdefName()) mem->free(mem->user, table[i].bytes);
    mem->free(mem->user, table);
}

// Frees what the value owns, nested arrays included, and nulls the pointer, so a second call does
// no harm. The kind stays, because ReadValue uses it to know what the key expects.
void FreeValue(const EngineMemoryOps* mem, ProgramValue& v) {
    switch (v.kind) {
    case kValArray:
        if (v.array) {
            for (uint32_t i = 0; i < v.length; ++i) FreeValue(mem, v.array[i]);
            mem->free(mem->user, v.array);
        }
        v.array = nullptr;
        v.length = 0;
        break;
    case kValString:
    case kValName:
        if (v.bytes && v.bytes != NotdefName()) mem->free(mem->user, v.bytes);
        v.bytes = nullptr;
        v.length = 0;
        break;
    case kValEncoding:
        FreeEncoding(mem, v.encoding);
        v.encoding = nullptr;
        v.length = 0;
        break;
    default:
        break;
    }
}

// Header and keys share one block, so a single free releases both. The table is copied bytewise,
// which is fine because its default values own no memory.
ProgramDict* MakeDict(Parser& p, const ProgramKey* keys, int32_t count) {
    auto* d = static_cast<ProgramDict*>(p.Alloc(sizeof(ProgramDict) + sizeof(ProgramKey) * size_t(count)));
    if (!d) return nullptr;
    d->count = count;
    d->keys = reinterpret_cast<ProgramKey*>(d + 1);
    memcpy(d->keys, keys, sizeof(ProgramKey) * size_t(count));
    return d;
}

template <size_t N>
int32_t Create(Parser& p, ProgramDict** slot, const ProgramKey (&keys)[N]) {
    // A section can be entered more than once; the existing dictionary and the values read so far
    // are then kept.
    if (*slot) return 0;
    *slot = MakeDict(p, keys, int32_t(N));
    return *slot ? 0 : kT1NoMemory;
}

ProgramKey* Lookup(ProgramDict* d, const Token& t) {
    // A null dictionary finds nothing, so Key skips the value instead of failing.
    if (!d) return nullptr;
    for (int32_t i = 0; i < d->count; ++i)
        if (TokenIs(t, d->keys[i].name)) return &d->keys[i];
    return nullptr;
}

uint8_t* CopyBytes(Parser& p, const uint8_t* s, int32_t n) {
    // The extra byte stays zero and ends the copy like a C string. It also makes an empty name a
    // real block, so null means lack of memory and nothing else.
    auto* b = static_cast<uint8_t*>(p.Alloc(size_t(n) + 1));
    if (b && n > 0) memcpy(b, s, size_t(n));
    return b;
}

// The elements up to the closing bracket, kept in the work area while they are read.
int32_t ReadArray(Parser& p, int32_t close, ProgramValue* out) {
    const size_t entry = p.tok.free;
    // Rounds up to a multiple of 8 for the elements: an entry offset of 13 gives 13 + 7 = 20, cut
    // to 16.
    const size_t base = (entry + 7) & ~size_t(7);
    size_t count = 0;
    auto slot = [&](size_t i) { return p.tok.area + base + i * sizeof(ProgramValue); };
    // Elements in the work area may already own names or nested arrays, so an error has to free
    // each of them before the area is given back.
    auto drop = [&] {
        for (size_t i = 0; i < count; ++i) {
            ProgramValue v;
            memcpy(&v, slot(i), sizeof v);
            FreeValue(p.mem, v);
        }
        p.tok.free = entry;
    };
    for (;;) {
        if (base + (count + 1) * sizeof(ProgramValue) > p.tok.size) {
            drop();
            return kT1NoMemory;   // the array does not fit the work area
        }
        // Sets the free mark behind the elements read so far, so that the next token, or a nested
        // array, does not overwrite them.
        p.tok.free = base + count * sizeof(ProgramValue);
        NextToken(&p.tok);
        const Token& t = p.tok.token;
        if (t.kind == close) break;
        ProgramValue v{};
        int32_t rc = 0;
        switch (t.kind) {
        case kTokOpenBracket:
        case kTokOpenBrace:
            v.kind = kValArray;
            // The closing kind is worked out before the recursion starts, since the nested call
            // overwrites the token t refers to.
            rc = ReadArray(p, t.kind == kTokOpenBracket ? kTokCloseBracket : kTokCloseBrace, &v);
            break;
        case kTokName:
            if (TokenIs(t, "true") || TokenIs(t, "false")) v = Bool(TokenIs(t, "true"));
            else rc = kMalformed;
            break;
        case kTokLiteral:
            v.kind = kValName;
            v.length = uint16_t(std::min(t.length, 65535));
            v.bytes = CopyBytes(p, t.text, v.length);
            if (!v.bytes) rc = kT1NoMemory;
            break;
        case kTokInteger: v = Int(t.integer); break;
        case kTokReal: v = Real(t.real); break;
        default:
            rc = Fatal(t.kind) ? Fatal(t) : kMalformed;
            break;
        }
        if (rc != 0) {
            drop();
            return rc;
        }
        // The count is kept in 16 bits, which limits an array to 65535 elements. The new value is
        // not in the area yet, so drop would miss it and it is freed separately.
        if (count >= 65535 || base + (count + 1) * sizeof(ProgramValue) > p.tok.size) {
            FreeValue(p.mem, v);
            drop();
            return kT1NoMemory;
        }
        memcpy(slot(count), &v, sizeof v);
        ++count;
    }
    ProgramValue* elements = nullptr;
    // An empty array keeps a null pointer with length 0 and is still a valid result.
    if (count) {
        elements = static_cast<ProgramValue*>(p.Alloc(count * sizeof(ProgramValue)));
        if (!elements) {
            drop();
            return kT1NoMemory;
        }
        // Moves the elements out of the work area; ownership of names and nested arrays passes to
        // the new block, so nothing is dropped here.
        memcpy(elements, slot(0), count * sizeof(ProgramValue));
    }
    p.tok.free = entry;
    out->kind = kValArray;
    out->length = uint16_t(count);
    out->array = elements;
    return 0;
}

// Starts all 256 codes at the shared notdef name, so codes the font does not mention are still
// named and need no memory of their own.
ProgramValue* NotdefTable(Parser& p) {
    auto* t = static_cast<ProgramValue*>(p.Alloc(256 * sizeof(ProgramValue)));
    if (!t) return nullptr;
    for (int32_t i = 0; i < 256; ++i) {
        t[i].kind = kValName;
        t[i].length = 7;
        t[i].bytes = const_cast<uint8_t*>(NotdefName());
    }
    return t;
}

// Accepts a predefined encoding by name, a bracketed list of 256 names, or a run of dup, code,
// name and put up to def. The old value is replaced once the new one is complete, so a failure
// leaves it intact.
int32_t ReadEncoding(Parser& p, ProgramValue& value) {
    Token& t = p.Next();
    if (t.kind == kTokName && (TokenIs(t, "StandardEncoding") || TokenIs(t, "ISOLatin1Encoding"))) {
        FreeValue(p.mem, value);
        value.kind = kValEncoding;
        value.length = 256;
        // The shared table is stored without a copy, and FreeEncoding recognises it later and
        // leaves it alone.
        value.encoding = const_cast<ProgramValue*>(TokenIs(t, "StandardEncoding") ? StandardEncodingTable()
                                                                                  : IsoLatin1EncodingTable());
        return 0;
    }
    ProgramValue* table = NotdefTable(p);
    if (!table) return kT1NoMemory;
    auto fail = [&](int32_t rc) {
        FreeEncoding(p.mem, table);
        return rc;
    };
    // A code given twice keeps the last name. The earlier copy is freed unless it is the shared
    // notdef name.
    auto setName = [&](int32_t code, const Token& n) {
        uint8_t* b = CopyBytes(p, n.text, n.length);
        if (!b) return false;
        if (table[code].bytes != NotdefName()) p.Free(table[code].bytes);
        table[code].bytes = b;
        table[code].length = uint16_t(std::min(n.length, 65535));
        return true;
    };
    if (t.kind == kTokOpenBracket || t.kind == kTokOpenBrace) {
        const int32_t close = t.kind == kTokOpenBracket ? kTokCloseBracket : kTokCloseBrace;
        // This form must give exactly 256 literal names; a closing bracket before that is an
        // error.
        for (int32_t code = 0; code < 256; ++code) {
            Token& n = p.Next();
            if (n.kind != kTokLiteral) return fail(n.kind == kTokNoRoom ? kT1NoMemory : kT1BadFont);
            if (!setName(code, n)) return fail(kT1NoMemory);
        }
        if (p.Next().kind != close) return fail(kT1BadFont);
    } else {
        for (;;) {
            Token& n = p.Next();
            if (Fatal(n.kind)) return fail(n.kind == kTokNoRoom ? kT1NoMemory : kT1BadFont);
            // Everything between the entries is passed over, so in "256 array 0 1 255 {1 index
            // exch /.notdef put} for" nothing is stored, and the table already holds those names.
            if (n.kind != kTokName) continue;
            if (TokenIs(n, "def")) break;
            if (!TokenIs(n, "dup")) continue;
            Token& c = p.Next();
            if (c.kind != kTokInteger || c.integer < 0 || c.integer > 255) return fail(kT1BadFont);
            // The code is saved before the next call to Next, which overwrites the token that c
            // refers to.
            const int32_t code = c.integer;
            Token& name = p.Next();
            if (name.kind != kTokLiteral) return fail(kT1BadFont);
            if (!setName(code, name)) return fail(kT1NoMemory);
            if (p.Next().kind != kTokName) return fail(kT1BadFont);
        }
    }
    FreeValue(p.mem, value);
    value.kind = kValEncoding;
    value.length = 256;
    value.encoding = table;
    return 0;
}

// The value of a key not in the section's table: one token, or a bracketed group.
int32_t SkipValue(Parser& p) {
    // For [ 1 [ 2 ] ] the depth goes 1, 2, 1, 0 and the loop ends at the last bracket. A plain
    // token leaves it at 0 and ends the loop at once.
    int32_t depth = 0;
    do {
        Token& t = p.Next();
        if (Fatal(t.kind)) return Fatal(t);
        if (t.kind == kTokOpenBracket || t.kind == kTokOpenBrace) ++depth;
        else if ((t.kind == kTokCloseBracket || t.kind == kTokCloseBrace) && depth > 0) --depth;
    } while (depth > 0);
    return 0;
}

// 0, kMalformed, or a code that ends parsing.
int32_t ReadValue(Parser& p, ProgramValue& v, bool arraysOnly) {
    // The kind already stored in the value is the one demanded; in the blend sections an array is
    // demanded whatever the key. Scalars and strings are changed only after the token has proved
    // to fit.
    const uint8_t kind = arraysOnly ? uint8_t(kValArray) : v.kind;
    if (kind == kValEncoding) return ReadEncoding(p, v);
    Token& t = p.Next();
    if (Fatal(t.kind)) return Fatal(t);
    switch (kind) {
    case kValInteger:
        if (t.kind != kTokInteger) return kMalformed;
        v.integer = t.integer;
        return 0;
    case kValReal:
        // An integer is accepted where a real is expected, but not the reverse: 50 will do for
        // ItalicAngle, while 7.0 for BlueShift is malformed.
        if (t.kind == kTokInteger) v.real = float(t.integer);
        else if (t.kind == kTokReal) v.real = t.real;
        else return kMalformed;
        return 0;
    case kValBoolean:
        if (t.kind != kTokName || !(TokenIs(t, "true") || TokenIs(t, "false"))) return kMalformed;
        v.boolean = TokenIs(t, "true");
        return 0;
    case kValArray: {
        if (t.kind != kTokOpenBracket && t.kind != kTokOpenBrace) return kMalformed;
        // The old array goes before the new one is read, so an error inside the brackets leaves an
        // empty array rather than the earlier values.
        FreeValue(p.mem, v);
        v.kind = kValArray;
        ProgramValue fresh{};
        const int32_t rc = ReadArray(p, t.kind == kTokOpenBracket ? kTokCloseBracket : kTokCloseBrace, &fresh);
        if (rc == 0) v = fresh;
        return rc;
    }
    case kValString:
    case kValName: {
        if (t.kind != (kind == kValString ? kTokString : kTokLiteral)) return kMalformed;
        // The copy is made before the old value is freed, so lack of memory leaves the key as it
        // was.
        uint8_t* b = CopyBytes(p, t.text, t.length);
        if (!b) return kT1NoMemory;
        FreeValue(p.mem, v);
        v.kind = kind;
        v.bytes = b;
        v.length = uint16_t(std::min(t.length, 65535));
        return 0;
    }
    default:
        return kMalformed;
    }
}

// Names the section's table does not list are skipped with their value. A malformed value ends the
// parse in the Blend section itself; in the others the parse goes on.
int32_t Key(Parser& p, ProgramDict* dict, const Token& name, bool arraysOnly) {
    ProgramKey* k = Lookup(dict, name);
    if (!k) return SkipValue(p);
    const int32_t rc = ReadValue(p, k->value, arraysOnly);
    if (rc == kMalformed) return p.section == kBlend ? kT1BadFont : 0;
    return rc;
}

// Raw bytes right after the token that introduced them.
int32_t RawBytes(Parser& p, int32_t length, uint8_t** out) {
    *out = nullptr;
    if (length < 0) return kT1BadFont;
    // The length comes from the font, so it is compared with what is left in the stream before any
    // memory is taken for it.
    if (size_t(p.stream.end - p.stream.cursor) < size_t(length) || p.stream.closed) return kT1ShortString;
    auto* b = static_cast<uint8_t*>(p.Alloc(size_t(length) + 1));
    if (!b) return kT1NoMemory;
    StreamRead(&p.stream, b, size_t(length));
    *out = b;
    return 0;
}

int32_t SkipToName(Parser& p, const char* name) {
    for (;;) {
        Token& t = p.Next();
        if (Fatal(t.kind)) return Fatal(t);
        if (t.kind == kTokName && TokenIs(t, name)) return 0;
    }
}

// Reads entries of the form dup, index, length, a name, then that many raw bytes. The entries may
// come in any order.
int32_t ReadSubrs(Parser& p) {
    Token& c = p.Next();
    if (Fatal(c.kind)) return Fatal(c);
    if (c.kind != kTokInteger || c.integer < 0) return kT1BadFont;
    const int32_t count = c.integer;
    // Every entry takes bytes of the program: a larger count cannot be filled.
    if (size_t(count) > size_t(p.stream.end - p.stream.cursor)) return kT1BadFont;
    // A second Subrs is read in full but thrown away, because its binary data has to be passed
    // over by length and must not reach the tokenizer.
    const bool discard = p.face->subrs != nullptr || p.face->subrCount > 0;
    SubrEntry* table = nullptr;
    if (!discard) {
        table = static_cast<SubrEntry*>(p.Alloc(size_t(count) * sizeof(SubrEntry)));
        if (count > 0 && !table) return kT1NoMemory;
        // The table is attached to the face before it is filled, so after an error the entries
        // read so far are still reachable from the face.
        p.face->subrs = table;
        p.face->subrCount = count;
    } else {
        p.subrsDiscarded = true;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t rc = SkipToName(p, "dup");
        if (rc) return rc;
        Token& index = p.Next();
        if (index.kind != kTokInteger) return Fatal(index.kind) ? Fatal(index) : kT1BadFont;
        // Index and length are copied out one by one, since both references point to the same
        // token.
        const int32_t at = index.integer;
        Token& length = p.Next();
        if (length.kind != kTokInteger || length.integer < 0) return kT1BadFont;
        const int32_t n = length.integer;
        if (p.Next().kind != kTokName) return kT1BadFont;
        uint8_t* bytes;
        if ((rc = RawBytes(p, n, &bytes)) != 0) return rc;
        if (at < 0 || at >= count) {
            p.Free(bytes);
            return kT1BadFont;
        }
        if (discard) {
            p.Free(bytes);
            continue;
        }
        // An index that occurs twice keeps the later bytes. As the loop counts entries and not
        // indexes, another slot then stays null, which Machine::Run refuses.
        p.Free(table[at].bytes);
        table[at].bytes = bytes;
        table[at].length = uint32_t(n);
    }
    return 0;
}

// Shorter names come first and bytes decide between equal lengths, so Z sorts before AE. A search
// in the sorted table has to compare in the same order.
bool NameLess(const CharStringEntry& a, const CharStringEntry& b) {
    if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength;
    return memcmp(a.name, b.name, a.nameLength) < 0;
}

// Reads the glyph procedures and sorts them by name. Success is reported as kT1EndOfCharStrings,
// which tells Parse to finish.
int32_t ReadCharStrings(Parser& p) {
    Token* c = &p.Next();
    if (c->kind != kTokInteger) {
        // After a repeated Subrs, other tokens may stand before the count and are passed over; in
        // any other font the count must follow at once.
        if (!p.subrsDiscarded) return Fatal(c->kind) ? Fatal(*c) : kT1BadFont;
        while (c->kind != kTokInteger) {
            if (Fatal(c->kind)) return Fatal(*c);
            c = &p.Next();
        }
    }
    if (c->integer <= 0) return kT1BadFont;
    const int32_t count = c->integer;
    if (size_t(count) > size_t(p.stream.end - p.stream.cursor)) return kT1BadFont;
    auto* table = static_cast<CharStringEntry*>(p.Alloc(size_t(count) * sizeof(CharStringEntry)));
    if (!table) return kT1NoMemory;
    p.face->charStrings = table;
    p.face->charStringCount = 0;
    // Counts finished names in the face itself, so it is right at every exit, early errors
    // included.
    int32_t& have = p.face->charStringCount;
    while (have < count) {
        Token* t = &p.Next();
        // Skips whatever stands between the glyphs, such as the word that closes the previous one,
        // up to the next literal name or end.
        while (t->kind != kTokLiteral && !(t->kind == kTokName && TokenIs(*t, "end"))) {
            if (Fatal(t->kind)) return Fatal(*t);
            t = &p.Next();
        }
        if (t->kind == kTokName) break;   // end: the glyphs read so far
        CharStringEntry& e = table[have];
        e.nameLength = uint16_t(std::min(t->length, 65535));
        e.name = CopyBytes(p, t->text, e.nameLength);
        if (!e.name) return kT1NoMemory;
        // Counted before the bytes are read: if reading them fails, the entry still belongs to the
        // table, with its name set and its bytes null.
        ++have;   // owned by the table from here
        Token& length = p.Next();
        if (length.kind != kTokInteger || length.integer < 0) return Fatal(length.kind) ? Fatal(length) : kT1BadFont;
        const int32_t n = length.integer;
        if (p.Next().kind != kTokName) return kT1BadFont;
        const int32_t rc = RawBytes(p, n, &e.bytes);
        if (rc) return rc;
        e.length = uint32_t(n);
    }
    // The order in the font is lost here; e and other references to entries must not be used after
    // this.
    std::sort(table, table + have, NameLess);
    return kT1EndOfCharStrings;
}

// Moves between the sections. A master font goes from kFont to kBlend, perhaps kBlendInfo, then
// kAwait at the first Private, kPrivate after eexec, kBlend again, and kBlendPrivate at the second
// Private. A plain font goes from kFont to kPrivate.
int32_t Literal(Parser& p, const Token& t) {
    auto is = [&](const char* s) { return TokenIs(t, s); };
    FontProgram* f = p.face;
    // The first Private met inside Blend just changes the state to kAwait; the dictionary is made
    // when the name comes up again.
    auto blendPrivate = [&]() -> int32_t {
        if (!p.blendPrivateMet) {
            p.blendPrivateMet = true;
            p.section = kAwait;
            return 0;
        }
        const int32_t rc = Create(p, &f->blendPrivate, kBlendPrivateKeys);
        if (rc == 0) p.section = kBlendPrivate;
        return rc;
    };
    switch (p.section) {
    case kFont:
        if (is("Private")) {
            const int32_t rc = Create(p, &f->privateDict, kPrivateKeys);
            if (rc == 0) p.section = kPrivate;
            return rc;
        }
        if (is("Blend")) {
            const int32_t rc = Create(p, &f->blend, kBlendKeys);
            if (rc == 0) p.section = kBlend;
            return rc;
        }
        // The section does not change, so the names inside FontInfo, such as FullName or Weight,
        // are looked up in the font's own table.
        if (is("FontInfo")) return 0;
        return Key(p, f->font, t, false);
    case kPrivate:
        if (is("Blend")) {
            const int32_t rc = Create(p, &f->blend, kBlendKeys);
            if (rc == 0) p.section = kBlend;
            return rc;
        }
        if (is("Subrs")) return ReadSubrs(p);
        if (is("CharStrings")) return ReadCharStrings(p);
        return Key(p, f->privateDict, t, false);
    case kBlend:
    case kBlendInfo:
        if (is("Private")) return blendPrivate();
        if (p.section == kBlend && is("FontInfo")) {
            const int32_t rc = Create(p, &f->blendFontInfo, kBlendInfoKeys);
            if (rc == 0) p.section = kBlendInfo;
            return rc;
        }
        return Key(p, p.section == kBlend ? f->blend : f->blendFontInfo, t, true);
    case kBlendPrivate:
        if (is("Subrs")) return ReadSubrs(p);
        if (is("CharStrings")) return ReadCharStrings(p);
        return Key(p, f->blendPrivate, t, true);
    case kAwait:
        // Names in the clear part after the first blend Private are ignored; Private counts again
        // once decryption has started.
        if (p.eexec && is("Private")) {
            const int32_t rc = Create(p, &f->privateDict, kPrivateKeys);
            if (rc == 0) p.section = kPrivate;
            return rc;
        }
        return 0;
    }
    return 0;
}

// Other kinds count as 0, so callers that must refuse them have to test the kind first, as
// BuildWeights does.
double Number(const ProgramValue& v) {
    return v.kind == kValInteger ? double(v.integer) : v.kind == kValReal ? double(v.real) : 0.0;
}
// A real is cut toward zero: 7.9 gives 7 and -7.9 gives -7.
int32_t Whole(const ProgramValue& v) {
    return v.kind == kValInteger ? v.integer : v.kind == kValReal ? int32_t(v.real) : 0;
}

template <typename T>
void Elements(const ProgramDict* d, const char* key, int32_t capacity, int32_t* count, T* out) {
    const ProgramValue* v = DictValue(d, key);
    *count = 0;
    if (!v || v->kind != kValArray) return;
    // A list longer than the hint field is cut to its capacity. An element that is not a number
    // becomes 0 and keeps its place, so the later ones do not shift.
    const int32_t n = std::min<int32_t>(v->length, capacity);
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, double>) out[i] = Number(v->array[i]);
        else out[i] = Whole(v->array[i]);
    }
    *count = n;
}

// Turns the Private dictionary into the flat record the hinting values are read from. It runs
// after the CharStrings, when the dictionary has all its values.
int32_t BuildHints(Parser& p) {
    auto* h = static_cast<HintParameters*>(p.Alloc(sizeof(HintParameters)));
    if (!h) return kT1NoMemory;
    p.face->hints = h;
    ProgramDict* defaults = nullptr;
    const ProgramDict* d = p.face->privateDict;
    // A font without a Private dictionary gets its hints from a temporary one that holds just the
    // defaults.
    if (!d) {
        defaults = MakeDict(p, kPrivateKeys, int32_t(std::size(kPrivateKeys)));
        if (!defaults) return kT1NoMemory;
        d = defaults;
    }
    Elements(d, "BlueValues", 14, &h->blueValueCount, h->blueValues);
    Elements(d, "OtherBlues", 10, &h->otherBlueCount, h->otherBlues);
    Elements(d, "FamilyBlues", 14, &h->familyBlueCount, h->familyBlues);
    Elements(d, "FamilyOtherBlues", 10, &h->familyOtherBlueCount, h->familyOtherBlues);
    // The fallback applies when the key is absent or is not a number; a key the font left out
    // still yields the table's default.
    auto number = [&](const char* key, double fallback) {
        const ProgramValue* v = DictValue(d, key);
        return v && (v->kind == kValInteger || v->kind == kValReal) ? Number(*v) : fallback;
    };
    auto integer = [&](const char* key, int32_t fallback) {
        const ProgramValue* v = DictValue(d, key);
        return v && v->kind == kValInteger ? v->integer : fallback;
    };
    auto boolean = [&](const char* key) {
        const ProgramValue* v = DictValue(d, key);
        return v && v->kind == kValBoolean ? v->boolean : 0;
    };
    // StdHW and StdVW are arrays in the font, of which the first element is used; an empty or
    // absent one gives 0.
    auto first = [&](const char* key) {
        const ProgramValue* v = DictValue(d, key);
        return v && v->kind == kValArray && v->length > 0 ? Number(v->array[0]) : 0.0;
    };
    h->blueScale = number("BlueScale", 0.039625);
    h->blueShift = int32_t(number("BlueShift", 7));
    h->blueFuzz = int32_t(number("BlueFuzz", 1));
    h->stdHW = first("StdHW");
    h->stdVW = first("StdVW");
    Elements(d, "StemSnapH", 12, &h->stemSnapHCount, h->stemSnapH);
    Elements(d, "StemSnapV", 12, &h->stemSnapVCount, h->stemSnapV);
    h->forceBold = boolean("ForceBold");
    h->languageGroup = integer("LanguageGroup", 0);
    h->rndStemUp = boolean("RndStemUp");
    // Also decides how charstrings are read: Machine::Run skips this many leading bytes, or takes
    // the bytes as plain if it is negative.
    h->lenIV = integer("lenIV", 4);
    h->expansionFactor = number("ExpansionFactor", 0.06);
    // Nothing was read into this dictionary, so its values own no memory and freeing the block is
    // enough.
    if (defaults) p.Free(defaults);
    return 0;
}

// Called just for fonts whose CharStrings were reached in the blend Private section. The vector it
// attaches is what MakeMasterInstance requires of a base font.
int32_t BuildWeights(Parser& p) {
    const ProgramValue* v = DictValue(p.face->font, "WeightVector");
    auto* w = static_cast<DesignVector*>(p.Alloc(sizeof(DesignVector)));
    if (!w) return kT1NoMemory;
    if (v && v->kind == kValArray) {
        // More weights than the vector holds are refused, not cut.
        if (v->length > 16) {
            p.Free(w);
            return kT1BadFont;
        }
        for (uint32_t i = 0; i < v->length; ++i) {
            const ProgramValue& e = v->array[i];
            // Number would turn a wrong kind into a weight of 0 without notice, so it is refused
            // here.
            if (e.kind != kValInteger && e.kind != kValReal) {
                p.Free(w);
                return kT1BadFont;
            }
            w->values[i] = Number(e);
        }
        // Without a WeightVector the count stays 0, and the vector is attached all the same.
        w->count = v->length;
    }
    p.face->weights = w;
    return 0;
}

// Passes over everything but eexec and literal names, and hands the latter to Literal. The end of
// the data counts as an error, so kT1Ok is reached only by way of the CharStrings.
int32_t Parse(Parser& p) {
    p.section = kFont;
    if (int32_t rc = Create(p, &p.face->font, kFontKeys)) return rc;
    const int32_t b = StreamNext(&p.stream);
    // A first byte of 128 opens a segment header of six bytes, of which the other five are read
    // away here. Any other byte belongs to the program and is put back.
    if (b == 128) {
        p.segmented = true;
        uint8_t header[5];
        StreamRead(&p.stream, header, 5);
    } else {
        StreamBack(&p.stream);
    }
    for (;;) {
        Token& t = p.Next();
        if (Fatal(t.kind)) return Fatal(t);
        if (t.kind == kTokName && TokenIs(t, "eexec")) {
            if (p.segmented) {
                if (StreamNext(&p.stream) == 128) {
                    uint8_t header[5];
                    StreamRead(&p.stream, header, 5);
                } else {
                    StreamBack(&p.stream);
                }
            }
            if (StartEexec(&p.stream, p.segmented) != 0) return kT1BadWeights;
            p.eexec = true;
            continue;
        }
        if (t.kind != kTokLiteral) continue;
        const Section was = p.section;
        const int32_t rc = Literal(p, t);
        // The hints and weights are built last because they need the complete dictionaries.
        // Nothing after the CharStrings is read.
        if (rc == kT1EndOfCharStrings) {
            StreamClose(&p.stream);
            if (int32_t r = BuildHints(p)) return r;
            if (was == kBlendPrivate)
                if (int32_t r = BuildWeights(p)) return r;
            return kT1Ok;
        }
        if (rc != 0) return rc;
    }
}

// A segmented program's data joined behind its first header: an encrypted part split over
// several segments reads as one. The new length.
size_t JoinSegments(uint8_t* b, size_t n) {
    if (n < 6 || b[0] != 128) return n;
    // Writing starts behind the first header, which is kept so that Parse still sees a segmented
    // program; its length field goes on naming the first segment alone. Segments of 100 and 50
    // bytes give 6 + 100 + 50 = 156.
    size_t read = 0, write = 6;
    while (read + 6 <= n && b[read] == 128 && (b[read + 1] == 1 || b[read + 1] == 2)) {
        const uint32_t len = uint32_t(b[read + 2]) | uint32_t(b[read + 3]) << 8 | uint32_t(b[read + 4]) << 16 |
                             uint32_t(b[read + 5]) << 24;
        // A length beyond the end of the data is cut to what is there, so a truncated last segment
        // keeps its bytes.
        const size_t take = std::min<size_t>(len, n - read - 6);
        // Source and target can overlap, which memmove allows. The write position does not pass
        // the read position, so no unread byte is lost.
        memmove(b + write, b + read + 6, take);
        write += take;
        read += 6 + take;
    }
    if (read < n && b[read] != 128) {
        // Bytes that follow without a header are kept as they are.
        memmove(b + write, b + read, n - read);
        write += n - read;
    }
    return write;
}

} // namespace

// Returns a pointer into the dictionary, valid as long as that lives. A key of the section's table
// is found even if the font did not set it, so the result may be a default or an empty value.
const ProgramValue* DictValue(const ProgramDict* dict, const char* key) {
    if (!dict || !key) return nullptr;
    for (int32_t i = 0; i < dict->count; ++i)
        if (strcmp(dict->keys[i].name, key) == 0) return &dict->keys[i].value;
    return nullptr;
}

// Frees the values first, then the one block that holds header and keys.
void FreeDictionary(const EngineMemoryOps* mem, ProgramDict* d) {
    if (!d) return;
    for (int32_t i = 0; i < d->count; ++i) FreeValue(mem, d->keys[i].value);
    mem->free(mem->user, d);
}

// Gives a dictionary with default values: the font keys for 0, the Private keys for any other
// number. MakeDict needs only the memory functions, so the parser has no face. The caller releases
// the result with FreeDictionary and the same memory.
ProgramDict* NewProgramDictionary(const EngineMemoryOps* memory, int32_t which) {
    Parser p{nullptr, memory, {}, {}};
    return which == 0 ? MakeDict(p, kFontKeys, int32_t(std::size(kFontKeys)))
                      : MakeDict(p, kPrivateKeys, int32_t(std::size(kPrivateKeys)));
}

// Puts a table filled elsewhere into the order ReadCharStrings uses.
void SortCharStrings(CharStringEntry* table, int32_t count) {
    if (table && count > 1) std::sort(table, table + count, NameLess);
}

// Fills the face from a program in memory and leaves the caller's bytes unchanged. After an error,
// whatever was already attached to the face stays there and is not released here.
int32_t ParseType1Program(FontProgram* face, const uint8_t* program, size_t length, const EngineMemoryOps* memory) {
    if (!face || !memory || !memory->allocate || !memory->free) return kT1BadFont;
    Parser p{face, memory, {}, {}};
    // The encrypted part is decrypted in place: the parser works on its own copy.
    auto* copy = static_cast<uint8_t*>(length ? memory->allocate(memory->user, length) : nullptr);
    if (length && !copy) return kT1NoMemory;
    if (length) memcpy(copy, program, length);
    const size_t joined = JoinSegments(copy, length);
    // The work area holds tokens and the elements of arrays being read. It grows with the program
    // up to 65535 bytes, and an array that does not fit ends the parse with kT1NoMemory.
    const size_t areaSize = std::min<size_t>(length, 65535);
    auto* area = static_cast<uint8_t*>(areaSize ? memory->allocate(memory->user, areaSize) : nullptr);
    if (areaSize && !area) {
        memory->free(memory->user, copy);
        return kT1NoMemory;
    }
    StreamOpen(&p.stream, copy, joined);
    p.tok.stream = &p.stream;
    p.tok.area = area;
    p.tok.size = areaSize;
    p.tok.free = 0;
    // The area is null at this point only for an empty program, which is reported as a bad font.
    const int32_t rc = area ? Parse(p) : kT1BadFont;
    // Parse closes the stream itself only on success, so this covers the error paths. Names,
    // arrays and charstrings were copied out, so area and copy can go.
    StreamClose(&p.stream);
    if (area) memory->free(memory->user, area);
    if (copy) memory->free(memory->user, copy);
    return rc;
}

} // namespace vx::fnt
