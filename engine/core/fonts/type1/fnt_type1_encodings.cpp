// The two built-in encodings of Type 1 programs, shared by every face and never freed.
#include <cstring>

#include "fonts/type1/fnt_type1_engine.h"

namespace vx::fnt {

namespace {

// Builds three 256-entry tables of glyph names indexed by character code and hands out pointers to
// them. The first request constructs all three in one static object, and later requests return
// addresses inside it. Entries borrow their strings instead of copying them, so nothing reached
// through a table may be written to or released. Because the addresses stay the same, a shared
// table can be recognised by comparing pointers.
constexpr char kNotdef[] = ".notdef";

// Index 0 is code 32, so A at index 33 is code 65 and the last name is code 126. Codes 39 and 96
// carry quoteright and quoteleft in both encodings that use this list.
const char* const kAscii[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a",
    "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};

struct CodeName {
    int32_t code;
    const char* name;
};
// Pairs rather than a plain array, because the codes have gaps: 176, 181 and 190, for instance,
// are not listed and keep .notdef.
const CodeName kStandardHigh[] = {
    {161, "exclamdown"}, {162, "cent"}, {163, "sterling"}, {164, "fraction"}, {165, "yen"}, {166, "florin"},
    {167, "section"}, {168, "currency"}, {169, "quotesingle"}, {170, "quotedblleft"}, {171, "guillemotleft"},
    {172, "guilsinglleft"}, {173, "guilsinglright"}, {174, "fi"}, {175, "fl"}, {177, "endash"}, {178, "dagger"},
    {179, "daggerdbl"}, {180, "periodcentered"}, {182, "paragraph"}, {183, "bullet"}, {184, "quotesinglbase"},
    {185, "quotedblbase"}, {186, "quotedblright"}, {187, "guillemotright"}, {188, "ellipsis"}, {189, "perthousand"},
    {191, "questiondown"}, {193, "grave"}, {194, "acute"}, {195, "circumflex"}, {196, "tilde"}, {197, "macron"},
    {198, "breve"}, {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"}, {203, "cedilla"}, {205, "hungarumlaut"},
    {206, "ogonek"}, {207, "caron"}, {208, "emdash"}, {225, "AE"}, {227, "ordfeminine"}, {232, "Lslash"},
    {233, "Oslash"}, {234, "OE"}, {235, "ordmasculine"}, {241, "ae"}, {245, "dotlessi"}, {248, "lslash"},
    {249, "oslash"}, {250, "oe"}, {251, "germandbls"}};
// Codes 161 to 255; 144 to 160 stay undefined.
const char* const kLatinHigh[95] = {
    "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright",
    "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron", "degree", "plusminus",
    "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior",
    "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute",
    "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis",
    "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde",
    "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn",
    "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave",
    "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve",
    "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex",
    "udieresis", "yacute", "thorn", "ydieresis"};

void Set(ProgramValue* t, int32_t code, const char* name) {
    t[code].kind = kValName;
    t[code].length = uint16_t(strlen(name));
    t[code].bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(name));
}

#include "vx/fnt_cff_tables.inc"

struct Tables {
    ProgramValue standard[256], latin[256], expert[256];
    Tables() {
        // An undefined code takes kNotdef instead of the equal string from the expert list, so
        // .notdef has one address in all three tables, the one NotdefName returns.
        for (int32_t i = 0; i < 256; ++i) Set(expert, i, strcmp(kCffExpertEncoding[i], kNotdef) ? kCffExpertEncoding[i] : kNotdef);
        // Every code starts as .notdef, so those the later steps skip still have a name of length
        // 7 and not a null pointer.
        for (int32_t i = 0; i < 256; ++i) Set(standard, i, kNotdef), Set(latin, i, kNotdef);
        for (int32_t i = 0; i < 95; ++i) Set(standard, 32 + i, kAscii[i]), Set(latin, 32 + i, kAscii[i]);
        for (const CodeName& c : kStandardHigh) Set(standard, c.code, c.name);
        // This has to follow the ASCII loop, which has just put hyphen at 45. In this table hyphen
        // remains at 173, index 12 of kLatinHigh.
        Set(latin, 45, "minus");
        for (int32_t i = 0; i < 95; ++i) Set(latin, 161 + i, kLatinHigh[i]);
    }
};

const Tables& Shared() {
    static const Tables t;
    return t;
}

} // namespace

const ProgramValue* StandardEncodingTable() { return Shared().standard; }
const ProgramValue* IsoLatin1EncodingTable() { return Shared().latin; }
const uint8_t* NotdefName() { return reinterpret_cast<const uint8_t*>(kNotdef); }
const ProgramValue* CffExpertEncodingTable() { return Shared().expert; }
const char* CffStandardString(int32_t sid) { return sid >= 0 && sid < 391 ? kCffStandardStrings[sid] : nullptr; }
// Compares addresses, not contents: a separate table holding the same 256 names is not shared.
bool SharedEncoding(const ProgramValue* t) {
    return t == Shared().standard || t == Shared().latin || t == Shared().expert;
}

} // namespace vx::fnt
