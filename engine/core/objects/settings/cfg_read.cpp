// Reading the settings file: low-level lookups through the parsed copy and the typed
// readers with their value syntaxes.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "platform/bounded_copy.h"
#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/profile.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/sel_num.h"
#include "vx/alloc_guard.h"

using namespace vx::cfg;

namespace vx::cfg {

// Loads a message text and treats both an empty text and the placeholder for unavailable strings
// as missing. On failure out is empty, so nothing left over from an earlier call can be used by
// mistake.
bool Text(uint16_t id, std::string& out) {
    out.clear();
    char buf[200];
    buf[0] = 0;
    MSG_LoadStringEx(0, id, buf, sizeof buf);
    // The last byte is forced to zero so that the comparison below stops inside the buffer.
    buf[sizeof buf - 1] = 0;
    if (!buf[0] || strcmp(buf, "[string not available]") == 0) return false;
    out = buf;
    return true;
}

void Log(uint16_t id, VXLPARAM a1, const char* source) {
    MSG_LogMsg_Named(-1, id, a1, 0, source, 0);
}

int32_t Atoi(const char* s) { return SEL_OS_atoi(s); }

double Atof(const char* s) {
    // Starts at zero, so the result is defined even if the conversion writes nothing.
    double v = 0.0;
    SEL_OS_atof(s, &v);
    return v;
}

// Converting a double that lies outside the float range is undefined in C++, so such values,
// infinities included, are held at the largest float of the same sign. A value that is not a
// number becomes 0.
float ToFloat(double value) {
    if (std::isnan(value)) return 0.0f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

// Fixed notation without an exponent: 1.5 with two decimals gives "1.50". Infinities and
// non-numbers are written as zero, and a number too long for the buffer, such as 1e100, gives "0"
// rather than a cut-off and thus wrong number.
std::string Ftoa(double value, int decimals) {
    char buf[64];
    if (!std::isfinite(value)) value = 0.0;
    int n = snprintf(buf, sizeof buf, "%.*f", decimals, value);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) return "0";
    return buf;
}

} // namespace vx::cfg

namespace {

// The value of a key, or nullptr when the section or key is missing.
const std::string* Lookup(const char* section, const char* key, const FLR_FileSpec* file) {
    // An existing key with an empty value gives a pointer to an empty string, which is different
    // from null; callers that treat both alike test for it themselves. The pointer leads into the
    // parsed copy, so the callers here convert or copy the value at once.
    if (!section || !key) return nullptr;
    std::string path = FilePath(file);
    if (path.empty()) return nullptr;
    const IniEntry* e = CachedCopy(path)->Find(section, key);
    return e ? &e->value : nullptr;
}

// Section and key texts of message ids, logging a missing one.
bool Names(uint16_t section, uint16_t key, std::string& s, std::string& k, const char* source) {
    // The section is checked first, so only that one is logged when both texts are missing.
    if (!Text(section, s)) {
        Log(MSG_SECTION_MISSING, section, source);
        return false;
    }
    if (!Text(key, k)) {
        Log(MSG_KEY_MISSING, key, source);
        return false;
    }
    return true;
}

// The value when present (key there and not empty).
const std::string* Present(uint16_t section, uint16_t key, const FLR_FileSpec* file) {
    // Most typed readers start here. Null covers a missing name, section or key as well as an
    // empty value, so all of these end in the caller's default.
    std::string s, k;
    if (!Names(section, key, s, k, "get")) return nullptr;
    const std::string* v = Lookup(s.c_str(), k.c_str(), file);
    return v && !v->empty() ? v : nullptr;
}

const std::string* PresentKeyText(uint16_t section, const char* key, const FLR_FileSpec* file) {
    std::string s;
    if (!Text(section, s)) {
        Log(MSG_SECTION_MISSING, section, "get");
        return nullptr;
    }
    const std::string* v = Lookup(s.c_str(), key, file);
    return v && !v->empty() ? v : nullptr;
}

// Runs of separators count as one and empty fields disappear, so "1,,2" gives two tokens and
// positions shift when a field is left out. A zero byte inside the value also separates, because
// strchr finds the terminator of seps.
std::vector<std::string> Tokens(const std::string& v, const char* seps) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && strchr(seps, v[i]))
            ++i;
        size_t start = i;
        while (i < v.size() && !strchr(seps, v[i]))
            ++i;
        if (i > start) out.emplace_back(v, start, i - start);
    }
    return out;
}

// Blank, tab and comma are interchangeable in most values: "1 2", "1,2" and "1, 2" read the same.
const char kSeps[] = " \t,";

// Two bounds apply: limit caps how much of the text is looked at, size how much fits in the
// buffer. A size of zero or less leaves the buffer untouched, without even a terminator.
void CopyText(char* buffer, int32_t size, const char* text, size_t limit) {
    if (size <= 0) return;
    vx::CopyBounded(buffer, size_t(size), std::string_view(text, strnlen(text, limit)));
}

// Converts the text to a number and back and compares: "12" passes, while "012", "+5" and "12in"
// do not.
bool IsPlainInt(const char* t) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", Atoi(t));
    return strcmp(buf, t) == 0;
}

} // namespace

// ---- low-level -------------------------------------------------------------------------

int32_t CFG_IniGetInt(const char* section, const char* key, int32_t def, const FLR_FileSpec* file) try {
    // Only a missing key gives the default here. A key that exists with an empty value is passed
    // to Atoi, whereas CFG_ReadIniLong uses the default for it.
    const std::string* v = Lookup(section, key, file);
    return v ? Atoi(v->c_str()) : def;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_IniGetString(const char* section, const char* key, const char* def, char* buffer,
                         int32_t size, const FLR_FileSpec* file) try {
    if (!buffer || size <= 0) return 0;
    // A null key asks for the names of all keys in the section, packed into the buffer.
    // CFG_GetSectionTags relies on this.
    if (!key) {
        std::string path = FilePath(file);
        if (!section || path.empty()) {
            buffer[0] = 0;
            return 0;
        }
        return SectionKeyList(CachedCopy(path)->FindSection(section), buffer, size);
    }
    const std::string* v = Lookup(section, key, file);
    CopyText(buffer, size, v && !v->empty() ? v->c_str() : (def ? def : ""), SIZE_MAX);
    // The length is that of the text stored, so it is the shortened length if the value did not
    // fit.
    return static_cast<int32_t>(strlen(buffer));
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_GetSectionTags(uint16_t sectionId, char* buffer, int32_t size,
                            const FLR_FileSpec* file) try {
    // Failure means only that the section's name could not be loaded. A section that is absent
    // from the file still gives 0, so callers have to look at the buffer.
    std::string s;
    if (!Text(sectionId, s)) {
        Log(MSG_KEY_MISSING, sectionId, "get");
        return -1;
    }
    CFG_IniGetString(s.c_str(), nullptr, "", buffer, size, file);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

// ---- typed readers -----------------------------------------------------------------------

int32_t CFG_ReadIniInt(uint16_t section, uint16_t key, int32_t def, const FLR_FileSpec* file) try {
    // Goes through CFG_IniGetInt and so shares its handling of an empty value.
    std::string s, k;
    if (!Names(section, key, s, k, "get")) return def;
    return CFG_IniGetInt(s.c_str(), k.c_str(), def, file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_ReadIniLong(uint16_t section, uint16_t key, int32_t def, const FLR_FileSpec* file) try {
    const std::string* v = Present(section, key, file);
    return v ? Atoi(v->c_str()) : def;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_ReadIniIntBySectionText(const char* section, uint16_t key, int32_t def,
                                    const FLR_FileSpec* file) try {
    std::string k;
    if (!Text(key, k)) {
        Log(MSG_KEY_MISSING, key, "get");
        return def;
    }
    const std::string* v = Lookup(section, k.c_str(), file);
    return v && !v->empty() ? Atoi(v->c_str()) : def;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

static VXSTATUS StringResult(const std::string* v, const char* def, char* buffer, int32_t size,
                             size_t limit) {
    // Success means that the file or a non-empty default supplied a text. Passing "" as the
    // default therefore turns the status into a test for presence, and the buffer is then set to
    // an empty string on failure.
    if (v) {
        CopyText(buffer, size, v->c_str(), limit);
        return 0;
    }
    CopyText(buffer, size, def ? def : "", limit);
    return def && *def ? 0 : -1;
}

VXSTATUS CFG_ReadIniString(uint16_t section, uint16_t key, const char* def, char* buffer,
                           int32_t size, const FLR_FileSpec* file) {
    return StringResult(Present(section, key, file), def, buffer, size, kMaxLine);
}

VXSTATUS CFG_ReadIniStringByKeyText(uint16_t section, const char* key, const char* def,
                                    char* buffer, int32_t size, const FLR_FileSpec* file) {
    return StringResult(PresentKeyText(section, key, file), def, buffer, size, kMaxLine);
}

VXSTATUS CFG_ReadIniStringBySectionText(const char* section, uint16_t key, const char* def,
                                        char* buffer, int32_t size, const FLR_FileSpec* file) try {
    std::string k;
    const std::string* v = nullptr;
    // A key name that cannot be loaded is logged, but the default is still copied to the buffer.
    if (Text(key, k)) {
        v = Lookup(section, k.c_str(), file);
        if (v && v->empty()) v = nullptr;
    } else {
        Log(MSG_KEY_MISSING, key, "get");
    }
    // At most 79 characters are taken, however large the buffer is.
    return StringResult(v, def, buffer, size, 79);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

double CFG_ReadIniReal(uint16_t section, uint16_t key, double def, const FLR_FileSpec* file) try {
    const std::string* v = Present(section, key, file);
    return v ? Atof(v->c_str()) : def;
} VX_ON_ALLOC_FAILURE(0.0)

uint32_t CFG_ColourFromIndex(int16_t index) {
    // The entries use the layout that ParseColour builds, red in the high byte and blue in the low
    // one, so index 1 is pure blue and index 3 is pure red.
    static const uint32_t kColours[16] = {
        0,        0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xC0C0C0,
        0x000080, 0x008080, 0x800000, 0x808000, 0x008000, 0x800080, 0x808080, 0xFFFFFF};
    if (index >= 1 && index <= 15) return kColours[index];
    if (index == 254) return 0x8000000;
    return 0;
}

// Reads a colour from token at onwards, either as three components or as a single palette index.
// Two tokens are neither and are refused. at must not be larger than the number of tokens, or the
// unsigned subtraction wraps.
static bool ParseColour(const std::vector<std::string>& t, size_t at, uint32_t& out) {
    size_t n = t.size() - at;
    if (n >= 3) {
        // Only the low eight bits of a component count, so 300 becomes 44. "255 128 0" gives
        // 0xFF8000.
        uint32_t r = static_cast<uint32_t>(Atoi(t[at].c_str())) & 255u;
        uint32_t g = static_cast<uint32_t>(Atoi(t[at + 1].c_str())) & 255u;
        uint32_t b = static_cast<uint32_t>(Atoi(t[at + 2].c_str())) & 255u;
        out = r << 16 | g << 8 | b;
        return true;
    }
    if (n == 1) {
        // The index is cut to 16 bits before the lookup, so 65537 is treated as 1.
        out = CFG_ColourFromIndex(static_cast<int16_t>(Atoi(t[at].c_str())));
        return true;
    }
    return false;
}

uint32_t CFG_ReadIniColour(uint16_t section, uint16_t key, uint32_t def, const FLR_FileSpec* file) try {
    const std::string* v = Present(section, key, file);
    if (!v) return def;
    std::vector<std::string> t = Tokens(*v, kSeps);
    uint32_t c;
    // c is set only when ParseColour succeeds, and the condition makes sure it is not read
    // otherwise.
    return !t.empty() && ParseColour(t, 0, c) ? c : def;
} VX_ON_ALLOC_FAILURE(0)

int32_t CFG_ParseUnitWord(const char* text) {
    // Turns a unit word or a plain number into a unit code. Words are compared by their first
    // letters without regard to case, so "inches" gives 1 and "pts" gives 6. Null and unknown text
    // give 0, the same code as pixels.
    if (!text) return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    // A plain number is returned as the code itself, without a range check: "3" gives 3, just as
    // "mm" does.
    if (*text && IsPlainInt(text)) return Atoi(text);
    struct Word {
        const char* word;
        size_t n;
        int32_t code;
    };
    static const Word kWords[] = {{"PIX", 3, 0}, {"PEL", 3, 0}, {"PX", 2, 0}, {"IN", 2, 1},
                                  {"CM", 2, 2},  {"MM", 2, 3},  {"FT", 2, 5}, {"FEET", 4, 5},
                                  {"PT", 2, 6},  {"TW", 2, 7},  {"%", 1, 12}, {"DEG", 3, 16},
                                  {"RAD", 3, 17}};
    for (const Word& w : kWords)
        if (strncasecmp(text, w.word, w.n) == 0) return w.code;
    // A single letter m is tested apart from the table, since as a prefix it would also catch
    // every other word that starts with m.
    if ((text[0] == 'M' || text[0] == 'm') && text[1] == 0) return 4;
    return 0;
}

const char* CFG_UnitWord(int32_t unit) {
    // Only the low five bits name the unit, so 33 is treated as 1 and gives "in".
    switch (unit & 31) {
    case 0:
        return "pels";
    case 1:
        return "in";
    case 2:
        return "cm";
    case 3:
        return "mm";
    case 4:
        return "m";
    case 5:
        return "ft";
    case 6:
        return "pts";
    case 7:
        return "twips";
    case 8:
    case 9:
    case 10: {
        // Codes 8 to 10 take their names from the first three custom units of the locale settings.
        // The pointer leads into that record, so it must not be freed or kept across a change of
        // those settings.
        auto* loc = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        return loc ? loc->custom[(unit & 31) - 8].name : "";
    }
    case 12:
        return "%";
    case 16:
        return "deg";
    case 17:
        return "rad";
    default:
        // Codes without a word are logged and give an empty text rather than null, so the result
        // can be used as a string directly.
        Log(MSG_UNKNOWN_UNIT, unit, "get");
        return "";
    }
}

// Expects a number and a unit as separate tokens: "0.5 in" gives value 0.5 and unit 1. "0.5in" is
// a single token and leads to the default.
CFG_Measure CFG_ReadIniMeasure(uint16_t section, uint16_t key, CFG_Measure def,
                               const FLR_FileSpec* file) try {
    const std::string* v = Present(section, key, file);
    if (!v) return def;
    std::vector<std::string> t = Tokens(*v, kSeps);
    if (t.size() < 2) return def;
    return CFG_Measure{CFG_ParseUnitWord(t[1].c_str()), Atof(t[0].c_str())};
} VX_ON_ALLOC_FAILURE({})

int32_t CFG_ReadIniUnit(uint16_t section, uint16_t key, int32_t def, const FLR_FileSpec* file) try {
    const std::string* v = Present(section, key, file);
    return v ? CFG_ParseUnitWord(v->c_str()) : def;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

CFG_NamedMeasure CFG_ReadIniNamedMeasure(uint16_t section, uint16_t key, CFG_NamedMeasure def,
                                         const FLR_FileSpec* file) try {
    // The order is name, value, unit. The name is one token, so it cannot contain blanks or
    // commas, and it is limited to 20 characters.
    const std::string* v = Present(section, key, file);
    if (!v) return def;
    std::vector<std::string> t = Tokens(*v, kSeps);
    if (t.size() < 3) return def;
    CFG_NamedMeasure m{};
    CopyText(m.name, sizeof m.name, t[0].c_str(), 20);
    m.value = Atof(t[1].c_str());
    m.unit = CFG_ParseUnitWord(t[2].c_str());
    return m;
} VX_ON_ALLOC_FAILURE({})

static bool Ints(uint16_t section, uint16_t key, const FLR_FileSpec* file, size_t need,
                 int32_t* out) {
    // Shared by the readers that need a fixed number of integers. out is written only when enough
    // tokens are there, so a short list never leaves it half filled; tokens beyond need are
    // ignored.
    const std::string* v = Present(section, key, file);
    if (!v) return false;
    std::vector<std::string> t = Tokens(*v, kSeps);
    if (t.size() < need) return false;
    for (size_t i = 0; i < need; ++i)
        out[i] = Atoi(t[i].c_str());
    return true;
}

// The order in the file differs from the order in the array: the second and third numbers change
// places, so "1 2 3 4" fills rect with 1, 3, 2, 4. Without a complete value and without def, rect
// keeps its contents.
void CFG_ReadIniRect(uint16_t section, uint16_t key, const int32_t def[4], int32_t rect[4],
                     const FLR_FileSpec* file) {
    if (!rect) return;
    int32_t v[4];
    if (Ints(section, key, file, 4, v)) {
        rect[0] = v[0];
        rect[2] = v[1];
        rect[1] = v[2];
        rect[3] = v[3];
    } else if (def) {
        // memmove allows def and rect to be the same array.
        memmove(rect, def, 4 * sizeof(int32_t));
    }
}

void CFG_ReadIniPair(uint16_t section, uint16_t key, const int32_t def[2], int32_t pair[2],
                     const FLR_FileSpec* file) {
    if (!pair) return;
    int32_t v[2];
    if (Ints(section, key, file, 2, v)) {
        pair[0] = v[0];
        pair[1] = v[1];
    } else if (def) {
        memmove(pair, def, 2 * sizeof(int32_t));
    }
}

void CFG_ReadIniRealTriple(uint16_t section, uint16_t key, const double def[3], double triple[3],
                           const FLR_FileSpec* file) try {
    if (!triple) return;
    // The result is put together in a local array, so def may be the same array as triple. Unlike
    // the readers above, a short list is accepted: "5" with defaults 1, 2, 3 gives 5, 2, 3.
    double v[3] = {0, 0, 0};
    if (def) memcpy(v, def, sizeof v);
    if (const std::string* s = Present(section, key, file)) {
        std::vector<std::string> t = Tokens(*s, kSeps);
        for (size_t i = 0; i < t.size() && i < 3; ++i)
            v[i] = Atof(t[i].c_str());
    }
    memcpy(triple, v, sizeof v);
} VX_ON_ALLOC_FAILURE()

void CFG_ReadIniShortList(uint16_t section, uint16_t key, const int16_t* def, int16_t** list,
                          const FLR_FileSpec* file) try {
    if (!list) return;
    // The new items are gathered before the old list is emptied, so def may be the very list that
    // is being replaced.
    std::vector<int16_t> items;
    if (const std::string* v = Present(section, key, file)) {
        for (const std::string& t : Tokens(*v, kSeps))
            items.push_back(static_cast<int16_t>(Atoi(t.c_str())));
    } else {
        for (int32_t i = 0; i < LST_Count(def); ++i)
            items.push_back(def[i]);
    }
    // Longer lists are cut to 32767 items.
    if (items.size() > 32767) items.resize(32767);
    // The list functions take the address of the pointer and may change it, so they work on a
    // local copy that is stored back at the end, also when the insertion failed.
    void* arr = *list;
    if (LST_Count(arr) > 0) LST_DeleteItems(&arr, sizeof(int16_t), 0, LST_Count(arr));
    // The data is copied only if the list really has room for all items. Otherwise the caller gets
    // a list without the new values.
    if (!items.empty() &&
        LST_InsertItems(&arr, sizeof(int16_t), 0, static_cast<int32_t>(items.size())) >= 0 &&
        LST_Count(arr) == static_cast<int32_t>(items.size()))
        memcpy(arr, items.data(), items.size() * sizeof(int16_t));
    *list = static_cast<int16_t*>(arr);
} VX_ON_ALLOC_FAILURE()

VXSTATUS CFG_ReadIniIntString(uint16_t section, uint16_t key, int32_t* value, char* word,
                              int32_t size, const FLR_FileSpec* file) try {
    // Both tokens must be there, otherwise nothing is written to the outputs. "7 plot.prn" gives 7
    // and "plot.prn".
    const std::string* v = Present(section, key, file);
    if (!v) return -1;
    std::vector<std::string> t = Tokens(*v, kSeps);
    if (t.size() < 2) return -1;
    if (value) *value = Atoi(t[0].c_str());
    CopyText(word, size, t[1].c_str(), SIZE_MAX);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_ReadIniIntMeasure(uint16_t section, uint16_t key, int32_t* value, CFG_Measure* m,
                               const FLR_FileSpec* file) try {
    // The measure comes second as number and unit: "1 0.5 mm" gives value 1 and a measure of 0.5
    // with unit 3. On failure both outputs are left alone, which lets a caller use the present
    // contents as a fallback.
    const std::string* v = Present(section, key, file);
    if (!v) return -1;
    std::vector<std::string> t = Tokens(*v, kSeps);
    if (t.size() < 3) return -1;
    if (value) *value = Atoi(t[0].c_str());
    if (m) *m = CFG_Measure{CFG_ParseUnitWord(t[2].c_str()), Atof(t[1].c_str())};
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_ReadIniLongInt(uint16_t section, uint16_t key, int32_t* first, int32_t* second,
                            const FLR_FileSpec* file) {
    // Either output may be null when only one of the numbers is wanted, but the file must still
    // hold both.
    int32_t v[2];
    if (!Ints(section, key, file, 2, v)) return -1;
    if (first) *first = v[0];
    if (second) *second = v[1];
    return 0;
}

// The order is left, top, right, bottom and then one unit for all four. With fewer than five
// tokens the margins stay as they were.
VXSTATUS CFG_ReadIniMargins(uint16_t section, uint16_t key, CFG_Margins* m,
                            const FLR_FileSpec* file) try {
    const std::string* v = Present(section, key, file);
    if (!v) return -1;
    std::vector<std::string> t = Tokens(*v, kSeps);
    if (t.size() < 5) return -1;
    if (m) {
        m->left = Atof(t[0].c_str());
        m->top = Atof(t[1].c_str());
        m->right = Atof(t[2].c_str());
        m->bottom = Atof(t[3].c_str());
        m->unit = CFG_ParseUnitWord(t[4].c_str());
    }
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

static bool ParsePageSize(const std::string* v, CFG_PageSize& out) {
    if (!v) return false;
    // Only commas separate here, so blanks stay inside the fields. "5, 8.5, 11, in" still yields
    // unit 1, because CFG_ParseUnitWord skips leading blanks.
    std::vector<std::string> t = Tokens(*v, ",");
    if (t.size() < 4) return false;
    out.id = Atoi(t[0].c_str());
    out.width = Atof(t[1].c_str());
    out.height = Atof(t[2].c_str());
    out.unit = CFG_ParseUnitWord(t[3].c_str());
    return true;
}

// Parses into a local record first, so size is untouched on failure. A null size simply checks
// whether the entry is valid.
VXSTATUS CFG_ReadIniPageSize(uint16_t section, uint16_t key, CFG_PageSize* size,
                             const FLR_FileSpec* file) {
    CFG_PageSize p{};
    if (!ParsePageSize(Present(section, key, file), p)) return -1;
    if (size) *size = p;
    return 0;
}

VXSTATUS CFG_ReadIniPageSizeNamed(uint16_t section, const char* key, CFG_NamedPageSize* size,
                                  const FLR_FileSpec* file) {
    CFG_PageSize p{};
    if (!key || !ParsePageSize(PresentKeyText(section, key, file), p)) return -1;
    if (size) {
        // The sum is formed unsigned, so an extreme id from the file wraps instead of overflowing
        // a signed integer. An id of 1 becomes 44.
        size->id = static_cast<int32_t>(static_cast<uint32_t>(p.id) + 43u);
        size->kind = 16;
        size->unit = p.unit;
        size->width = p.width;
        size->height = p.height;
        // The key under which the entry was found serves as the name of the page size.
        CopyText(size->name, sizeof size->name, key, SIZE_MAX);
    }
    return 0;
}

void CFG_ReadIniG4Header(uint16_t section, int32_t n, const CFG_G4Header* def, CFG_G4Header* header,
                         const FLR_FileSpec* file) try {
    if (!header) return;
    std::string base;
    const std::string* v = nullptr;
    if (Text(ID_GENERICG4, base)) {
        // Headers are numbered entries whose key is the base text, one blank and n. Reader and
        // file must agree on that single blank.
        std::string key = base + " " + std::to_string(n);
        v = PresentKeyText(section, key.c_str(), file);
    }
    std::vector<std::string> t;
    if (v) t = Tokens(*v, kSeps);
    if (t.size() < 4) {
        if (def) *header = *def;
        return;
    }
    // The first two numbers change places: "10 20 30 40" fills v with 20, 10, 30, 40. The fifth
    // number is optional and counts as 0 when absent.
    header->v[0] = Atoi(t[1].c_str());
    header->v[1] = Atoi(t[0].c_str());
    header->v[2] = Atoi(t[2].c_str());
    header->v[3] = Atoi(t[3].c_str());
    header->v[4] = t.size() > 4 ? Atoi(t[4].c_str()) : 0;
} VX_ON_ALLOC_FAILURE()

void CFG_ReadIniPenEntry(uint16_t section, const char* key, const CFG_PenEntry* def,
                         CFG_PenEntry* pen, const FLR_FileSpec* file) try {
    if (!pen) return;
    const std::string* v = key ? PresentKeyText(section, key, file) : nullptr;
    // The entry is built in a local record and copied only when it is complete, so a broken line
    // gives the default as a whole and never a mixture.
    CFG_PenEntry p{};
    bool ok = false;
    if (v) {
        std::string head = *v, pattern;
        // The form is width, unit, colour and an optional pattern in square brackets, as in "0.5
        // mm 255 0 0 [2 1]". The pattern is cut off before the rest is split, because ParseColour
        // tells its two forms apart by the number of tokens that are left.
        size_t open = head.find('[');
        if (open != std::string::npos) {
            size_t close = head.find(']', open);
            // Without a closing bracket the pattern runs to the end of the value.
            pattern = head.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                       : close - open - 1);
            head.resize(open);
        }
        std::vector<std::string> t = Tokens(head, kSeps);
        if (t.size() >= 3) {
            p.width = CFG_Measure{CFG_ParseUnitWord(t[1].c_str()), Atof(t[0].c_str())};
            ok = ParseColour(t, 2, p.colour);
            if (ok) {
                for (const std::string& x : Tokens(pattern, kSeps)) {
                    // The pattern holds four numbers at most; further ones are dropped and the
                    // entry stays valid.
                    if (p.patternCount == 4) break;
                    p.pattern[p.patternCount++] = ToFloat(Atof(x.c_str()));
                }
            }
        }
    }
    if (ok)
        *pen = p;
    else if (def)
        *pen = *def;
} VX_ON_ALLOC_FAILURE()

void CFG_ReadIniFileEntry(uint16_t section, const char* key, const CFG_FileEntry* def,
                          CFG_FileEntry* entry, const FLR_FileSpec* file) try {
    if (!entry) return;
    const std::string* v = key ? PresentKeyText(section, key, file) : nullptr;
    if (v) {
        // Folder and name are divided by the first bar, or by the first comma if there is no bar.
        // Writing the bar therefore allows commas in both parts. Blanks are kept, since the value
        // is not split into tokens.
        size_t bar = v->find('|');
        if (bar == std::string::npos) bar = v->find(',');
        // Neither part may be empty.
        if (bar != std::string::npos && bar > 0 && bar + 1 < v->size()) {
            std::string folder = v->substr(0, bar), name = v->substr(bar + 1);
            // Texts that are too long are refused rather than cut, because a shortened path would
            // name a different file.
            if (name.size() <= 256 && folder.size() < sizeof entry->folder) {
                CFG_FileEntry e{};
                CopyText(e.name, sizeof e.name, name.c_str(), SIZE_MAX);
                CopyText(e.folder, sizeof e.folder, folder.c_str(), SIZE_MAX);
                e.kind = 0;
                *entry = e;
                return;
            }
        }
    }
    // Reached when any of the tests above failed; without def the entry keeps its contents.
    if (def) *entry = *def;
} VX_ON_ALLOC_FAILURE()

VXSTATUS CFG_ReadWinIniString(const char* section, const char* key, const char* def, char* buffer,
                              int32_t size) try {
    if (!buffer || size <= 0) return -1;
    // Reads the system profile, not the settings file. If section or key is null the profile is
    // not asked and the default alone is used.
    std::string v = section && key ? os::profile::GetSystemString(section, key, def ? def : "")
                                   : std::string(def ? def : "");
    CopyText(buffer, size, v.c_str(), 79);
    // The status depends only on whether any text ended up in the buffer, so a non-empty default
    // counts as success.
    return buffer[0] ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int16_t CFG_ReadWinIniInt(const char* section, const char* key, int16_t def) try {
    if (!section || !key) return def;
    std::string v = os::profile::GetSystemString(section, key, "");
    // The number is cut to 16 bits, so 70000 comes back as 4464.
    return v.empty() ? def : static_cast<int16_t>(Atoi(v.c_str()));
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
