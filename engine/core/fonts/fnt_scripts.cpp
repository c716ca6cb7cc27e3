// Scripts of the system fonts' character sets, and the character set a font name suggests.
#include "fnt_internal.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "vx/later.h"

namespace vx::fnt {

namespace {

// Maps between charset numbers and script names, and guesses a font's charset from its name. One
// table, g_scripts, serves both directions: ScriptNameOfCharset looks up by number, while
// CharsetFromFontName looks for the script names inside a font name. MarkScriptAvailable sets
// flags that only EnumAvailableScripts reads, so a script other than Western has to be marked
// before it is enumerated. FNT_FontDetermineCharsetByFontName asks FNT_GetFontData first and falls
// back on GuessCharset, whose answer 1 means undecided. BindScriptHooks hands two small wrappers
// to a vx::later::Fonts record.
struct ScriptRow {
    int32_t charset;
    bool available;
    const char* name;
};

// The order is the search order of CharsetFromFontName.
ScriptRow g_scripts[] = {
    {0, true, "Western"},          {2, false, "Symbol"},        {128, false, "Japanese"},
    {134, false, "CHINESE_GB2312"}, {136, false, "CHINESE_BIG5"}, {130, false, "Hangul(Johab)"},
    {129, false, "Hangul"},         {162, false, "Turkish"},      {238, false, "Central European"},
    {204, false, "Cyrillic"},       {186, false, "Baltic"},       {161, false, "Greek"},
    {177, false, "Hebrew"},         {178, false, "Arabic"},       {222, false, "Thai"},
    {163, false, "Vietnamese"},     {255, false, "OEM"},
};

// Changes ASCII letters only and keeps the length, so an offset found in the original name also
// holds in the copy; GuessCharset relies on that for the extension.
std::string Upper(const char* s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return u;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
// A string shorter than the part compares unequal, so it needs no length check.
bool Starts(const std::string& s, const char* part) { return s.compare(0, strlen(part), part) == 0; }

// N is deduced from the array, so the word lists need no terminator or separate count.
template <size_t N>
bool HasAny(const std::string& s, const char* const (&parts)[N]) {
    for (const char* p : parts)
        if (Has(s, p)) return true;
    return false;
}

template <size_t N>
bool StartsAny(const std::string& s, const char* const (&parts)[N]) {
    for (const char* p : parts)
        if (Starts(s, p)) return true;
    return false;
}

// The guess from the name's own words, codes and extension; 1 when nothing tells.
int32_t GuessCharset(const char* name, int32_t kind) {
    if (!name) return 1;
    const char* dot = strchr(name, '.');
    std::string head = dot ? std::string(name, size_t(dot - name)) : std::string(name);
    bool angle = head.find('<') != std::string::npos, high = false;
    // The unsigned type matters: where plain char is signed, a byte of 128 or more would be
    // negative and the test would never hold.
    for (unsigned char c : head)
        if (c >= 128) high = true;
    std::string ext = dot ? std::string(dot + 1) : std::string();
    // A script name in a name with '<' decides before kind is looked at: "Foo <Greek>" gives 161.
    // Without a match the tests below go on.
    if (!dot && angle) {
        uint8_t cs = 1;
        if (CharsetFromFontName(&cs, name, true)) return cs;
    }
    const bool kindTells = kind == 0 || kind == 6;
    std::string n(name);
    if (high) {
        if (!kindTells || (dot && ext != "TTF")) return 1;
        static const char* const kJis[] = {"\x82\x6C\x82\x72", "\x91\xCC", "\x96\xBE\x92\xA9",
                                           "\x83\x53\x83\x56\x83\x62\x83\x4E", "\xBA\xDE\xBC\xAF\xB8"};
        static const char* const kKorean[] = {"\xB1\xBC\xB8\xB2", "\xB1\xC3\xBC\xAD", "\xB5\xB8\xBF\xF2",
                                              "\xB9\xD9\xC5\xC1"};
        // The fragments are compared as raw bytes anywhere in the name, and the first list that
        // matches wins.
        if (HasAny(n, kJis)) return 128;
        if (Has(n, "\xC5\xE9")) return 136;
        if (Has(n, "\xCC\xE5") || Has(n, "GB2312")) return 134;
        if (HasAny(n, kKorean)) return 129;
        return 1;
    }
    // Upper-cased in a copy: the caller's name may be a literal.
    std::string u = Upper(name);
    if (!kindTells) return 1;
    std::string uext = dot ? u.substr(size_t(dot - name) + 1) : std::string();
    // The lists are matched against the name with its extension, so an entry ending in a dot fixes
    // the whole stem: "bigfont.shx" becomes "BIGFONT.SHX" and gives 37, while "bigfont1.shx"
    // matches nothing and gives 1.
    if (dot && uext != "TTF") {
        if (!Starts(uext, "SH")) return 1;
        static const char* const k37[] = {"N-BIG.", "BIGFONT.", "EXTFONT."};
        static const char* const k31[] = {"CHIN", "DAYUMP.", "STSL."};
        static const char* const k129[] = {"WHG", "WHT", "GHD", "GHG", "GHM", "GHS", "GSSB.", "HS.", "HSG.", "HBRDS."};
        if (StartsAny(u, k37)) return 37;
        if (StartsAny(u, k31)) return 31;
        if (Has(u, "HZ") || Starts(u, "GBCBIG.")) return 134;
        if (StartsAny(u, k129)) return 129;
        return 1;
    }
    static const char* const kJapanese[] = {"GOTHIC", "MINCHO", "TAI"};
    static const char* const kBig5Start[] = {"KAIU", "DFKAI-SB"};
    static const char* const kGb[] = {"SONG", "HEI", "FANG", "KAI", "SIMSUN"};
    static const char* const kKoreanWords[] = {"GULIM", "BATANG", "DOTUM", "GUNGSUH"};
    if (HasAny(u, kJapanese) || Starts(u, "HGRSKP")) return 128;
    // Has to come before the kGb test: "DFKAI-SB" and "KAIU" both contain "KAI" and would
    // otherwise give 134 instead of 136.
    if (Has(u, "MINGLIU") || StartsAny(u, kBig5Start) || u == "DGN FONT 172") return 136;
    if (HasAny(u, kGb)) return 134;
    if (HasAny(u, kKoreanWords) || Starts(u, "H2")) return 129;
    return 1;
}

// Without a match *charset keeps the value the caller put there, since the result of the search is
// dropped.
void HookCharsetFromName(uint8_t* charset, const char* name) {
    if (charset && name) CharsetFromFontName(charset, name, true);
}

const char* HookScriptName(uint8_t charset) { return ScriptNameOfCharset(charset); }

} // namespace

// Ignores the available flag. The name is a string literal of the table, so the caller must not
// free it; a number without a row, such as 1, gives NULL.
const char* ScriptNameOfCharset(int32_t charset) {
    for (const ScriptRow& r : g_scripts)
        if (r.charset == charset) return r.name;
    return nullptr;
}

// Returns 1 on a match and 0 otherwise, leaving *charset untouched on 0. A NULL charset just asks
// whether some script name occurs.
int32_t CharsetFromFontName(uint8_t* charset, const char* name, bool capitals) {
    if (!name) return 0;
    std::string n = capitals ? Upper(name) : std::string(name);
    // The first row found wins, so a name that contains another must stand before it:
    // "Hangul(Johab)" also contains "Hangul", and gives 130 only because its row precedes that of
    // 129.
    for (const ScriptRow& r : g_scripts) {
        std::string s = capitals ? Upper(r.name) : std::string(r.name);
        if (!Has(n, s.c_str())) continue;
        if (charset) *charset = uint8_t(r.charset);
        return 1;
    }
    return 0;
}

// A charset without a row is ignored. The flag affects enumeration only, not the lookups by name
// or number.
void MarkScriptAvailable(int32_t charset) {
    for (ScriptRow& r : g_scripts)
        if (r.charset == charset) r.available = true;
}

// A nonzero result from proc ends the enumeration early but still counts as success; -1 means only
// that proc was NULL.
int32_t EnumAvailableScripts(ScriptProc proc, void* context) {
    if (!proc) return -1;
    for (const ScriptRow& r : g_scripts)
        if (r.available && proc(r.charset, r.name, context) != 0) break;
    return 0;
}

// The record must not be NULL, as it is written without a check.
void BindScriptHooks(vx::later::Fonts* record) {
    record->charsetFromName = HookCharsetFromName;
    record->scriptName = HookScriptName;
}

} // namespace vx::fnt

using namespace vx::fnt;

// Kind 1 is reported first under a fixed name, then kinds 2 to 7 as KindName calls them. A nonzero
// result from proc stops the run, and the return value is 0 in every case.
int32_t FNT_InfoEnumFontTypes(FNT_FontTypeProc proc, void* context) {
    if (!proc) return 0;
    if (proc("System", 1, context) != 0) return 0;
    for (int32_t k = 2; k <= 7; ++k)
        if (proc(KindName(k), k, context) != 0) break;
    return 0;
}

const char* FNT_FontQueryScriptName(int32_t kind, uint8_t charset) {
    return kind == 1 ? ScriptNameOfCharset(charset) : nullptr;
}

// A nonzero upperCase makes the search ignore ASCII case, because both names are upper-cased. For
// a kind other than 1 nothing is searched and *charset stays as it was.
int32_t FNT_FontGetCharsetFromFontName(int32_t kind, uint8_t* charset, const char* name, int32_t upperCase) {
    return kind == 1 ? CharsetFromFontName(charset, name, upperCase != 0) : 0;
}

int32_t FNT_FontDetermineCharsetByFontName(const char* name, int32_t kind) {
    if (!name) return 1;
    FontData data{};
    // The charset in the font's own data outranks the guess, so kind has no influence once the
    // name is found.
    if (FNT_GetFontData(name, &data) == 0) return data.charset;
    return GuessCharset(name, kind);
}
