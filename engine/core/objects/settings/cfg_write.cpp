// Writing the settings file: every write goes through the platform's profile writer, which
// refuses names and values holding line breaks, and drops the parsed copy.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/profile.h"
#include "vx/lst.h"
#include "vx/sel_num.h"
#include "vx/alloc_guard.h"

using namespace vx::cfg;

// Turns typed setting values into text and stores them as section and key entries. The typed
// writers format their value and hand it to Put or PutKeyText, which look up the id texts and pass
// on to CFG_WriteIniValue; CFG_PutIniSection instead replaces or deletes a whole section of the
// settings file. CFG_WriteIniValue reports 1 for success and 0 for failure, whereas the writers
// that call it turn this into 0 and -1. Both routes drop the parsed copy first, so later reads see
// the new text.
int32_t CFG_WriteIniValue(const char* section, const char* key, const char* value,
                          const FLR_FileSpec* file) try {
    DropCachedCopy();
    std::string path = FilePath(file);
    if (path.empty() || !section || !key) return 0;
    // A key line that starts with '[' would read back as a section of its own.
    if (key[0] == '[') return 0;
    // A null value deletes the key and an empty string keeps it with no value, which is why the
    // string writers turn null into an empty string.
    if (!value) return os::profile::DeleteKey(path, section, key) ? 1 : 0;
    return os::profile::WriteString(path, section, key, value) ? 1 : 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

void CFG_FreeIniCache(void) {
    DropCachedCopy();
}

VXSTATUS CFG_PutIniSection(const char* section, const char* list) try {
    DropCachedCopy();
    const std::string& path = SettingsPath();
    if (!section || path.empty()) return -1;
    bool ok;
    if (!list) {
        ok = os::profile::DeleteSection(path, section);
    } else {
        std::vector<std::pair<std::string, std::string>> pairs;
        const char* p = list;
        // The list is key, NUL, value, NUL and so on, closed by an extra NUL. The end is tested
        // just before a key, so an empty value does not stop the walk: the strings a, 1, b and an
        // empty one give a with 1 and b with nothing. A key without its value string would carry p
        // past the end.
        while (*p) {
            std::string k = p;
            p += k.size() + 1;
            std::string v = p;
            p += v.size() + 1;
            pairs.emplace_back(std::move(k), std::move(v));
        }
        ok = os::profile::WriteSection(path, section, pairs);
    }
    // Dropped again to cover a copy parsed since the first drop.
    DropCachedCopy();
    return ok ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

namespace {

VXSTATUS Put(uint16_t section, uint16_t key, const char* value, const FLR_FileSpec* file) {
    std::string s, k;
    // An id with no text is logged and nothing is written.
    if (!Text(section, s)) {
        Log(MSG_SECTION_MISSING, section, "put");
        return -1;
    }
    if (!Text(key, k)) {
        Log(MSG_KEY_MISSING, key, "put");
        return -1;
    }
    return CFG_WriteIniValue(s.c_str(), k.c_str(), value, file) ? 0 : -1;
}

VXSTATUS PutKeyText(uint16_t section, const char* key, const char* value,
                    const FLR_FileSpec* file) {
    std::string s;
    if (!Text(section, s)) {
        Log(MSG_SECTION_MISSING, section, "put");
        return -1;
    }
    return key && CFG_WriteIniValue(s.c_str(), key, value, file) ? 0 : -1;
}

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output past 511 characters is cut. The longest use here, four 32-bit numbers with commas, needs
// at most 47.
std::string Fmt(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return n < 0 ? std::string() : std::string(buf);
}

// Ten points give 10.00000000 pts: eight decimals, a blank and the unit word.
std::string MeasureText(const CFG_Measure& m) {
    return Ftoa(m.value, 8) + " " + CFG_UnitWord(m.unit);
}

} // namespace

VXSTATUS CFG_WriteIniInt(uint16_t section, uint16_t key, int32_t value, const FLR_FileSpec* file) try {
    return Put(section, key, std::to_string(value).c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniLong(uint16_t section, uint16_t key, int32_t value, const FLR_FileSpec* file) try {
    return Put(section, key, std::to_string(value).c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniColour(uint16_t section, uint16_t key, uint32_t v, const FLR_FileSpec* file) {
    // One byte per part, highest first: 0x102030 gives 16,32,48, and bits above the low 24 are
    // dropped.
    return Put(section, key,
               Fmt("%d,%d,%d", (int)(v >> 16 & 255), (int)(v >> 8 & 255), (int)(v & 255)).c_str(),
               file);
}

// Reals in the plain number form: five decimals at most, trailing zeros dropped.
static std::string RealText(double value) {
    char buf[64];
    // NaN and infinity have no plain number form and are stored as 0.
    if (!std::isfinite(value)) value = 0.0;
    return SEL_OS_ftoa(buf, sizeof buf, value, 5) ? std::string(buf) : std::string("0");
}

VXSTATUS CFG_WriteIniReal(uint16_t section, uint16_t key, double value, const FLR_FileSpec* file) {
    return Put(section, key, RealText(value).c_str(), file);
}

VXSTATUS CFG_WriteIniRealTriple(uint16_t section, uint16_t key, const double v[3],
                                const FLR_FileSpec* file) {
    if (!v) return -1;
    return Put(section, key, (RealText(v[0]) + " " + RealText(v[1]) + " " + RealText(v[2])).c_str(),
               file);
}

VXSTATUS CFG_WriteIniMeasure(uint16_t section, uint16_t key, const CFG_Measure* m,
                             const FLR_FileSpec* file) {
    if (!m) return -1;
    return Put(section, key, MeasureText(*m).c_str(), file);
}

VXSTATUS CFG_WriteIniNamedMeasure(uint16_t section, uint16_t key, const CFG_NamedMeasure* m,
                                  const FLR_FileSpec* file) try {
    if (!m) return -1;
    // strnlen bounds the copy, so a name that fills its array without a closing NUL is not read
    // past its end. An empty name stores an empty value, leaving out the measure.
    std::string name(m->name, strnlen(m->name, sizeof m->name));
    std::string text =
        name.empty() ? std::string() : name + " " + MeasureText(CFG_Measure{m->unit, m->value});
    return Put(section, key, text.c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniUnit(uint16_t section, uint16_t key, int32_t unit, const FLR_FileSpec* file) {
    return Put(section, key, CFG_UnitWord(unit), file);
}

VXSTATUS CFG_WriteIniRect(uint16_t section, uint16_t key, const int32_t r[4],
                          const FLR_FileSpec* file) {
    if (!r) return -1;
    // The middle two change places: r = 1,2,3,4 is stored as 1,3,2,4, so a reader has to swap them
    // back.
    return Put(section, key,
               Fmt("%ld,%ld,%ld,%ld", (long)r[0], (long)r[2], (long)r[1], (long)r[3]).c_str(),
               file);
}

VXSTATUS CFG_WriteIniPair(uint16_t section, uint16_t key, const int32_t p[2],
                          const FLR_FileSpec* file) {
    if (!p) return -1;
    return Put(section, key, Fmt("%ld,%ld", (long)p[0], (long)p[1]).c_str(), file);
}

VXSTATUS CFG_WriteIniShortList(uint16_t section, uint16_t key, const int16_t* list,
                               const FLR_FileSpec* file) try {
    std::string text;
    for (int32_t i = 0; i < LST_Count(list); ++i) {
        std::string item = std::to_string(list[i]) + " ";
        // Stops at a whole item so that the text stays within 199 characters. With items of five
        // characters, blank included, 39 fit (195) and the next would make 200.
        if (text.size() + item.size() > 199) break;
        text += item;
    }
    return Put(section, key, text.c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniString(uint16_t section, uint16_t key, const char* text,
                            const FLR_FileSpec* file) {
    return Put(section, key, text ? text : "", file);
}

VXSTATUS CFG_WriteIniStringByKeyText(uint16_t section, const char* key, const char* text,
                                     const FLR_FileSpec* file) {
    return PutKeyText(section, key, text ? text : "", file);
}

VXSTATUS CFG_WriteIniStringBySectionText(const char* section, uint16_t key, const char* text,
                                         const FLR_FileSpec* file) try {
    std::string k;
    if (!Text(key, k)) {
        Log(MSG_KEY_MISSING, key, "put");
        return -1;
    }
    return section && CFG_WriteIniValue(section, k.c_str(), text ? text : "", file) ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniIntString(uint16_t section, uint16_t key, int32_t value, const char* word,
                               const FLR_FileSpec* file) try {
    // A null word still leaves the comma, so the number keeps its place as the first of two
    // fields.
    return Put(section, key, (std::to_string(value) + "," + (word ? word : "")).c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniIntMeasure(uint16_t section, uint16_t key, int32_t value, const CFG_Measure* m,
                                const FLR_FileSpec* file) try {
    if (!m) return -1;
    std::string t = std::to_string(value) + "," + Ftoa(m->value, 8) + "," + CFG_UnitWord(m->unit);
    return Put(section, key, t.c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniLongInt(uint16_t section, uint16_t key, int32_t a, int32_t b,
                             const FLR_FileSpec* file) {
    return Put(section, key, Fmt("%d,%d", a, b).c_str(), file);
}

VXSTATUS CFG_WriteIniMargins(uint16_t section, uint16_t key, const CFG_Margins* m,
                             const FLR_FileSpec* file) try {
    if (!m) return -1;
    // Two decimals: finer parts of a margin are lost on the way to the file. Left 0.25, top 0.5,
    // right 0.75 and bottom 1 in cm give 0.25,0.50,0.75,1.00,cm.
    std::string t = Ftoa(m->left, 2) + "," + Ftoa(m->top, 2) + "," + Ftoa(m->right, 2) + "," +
                    Ftoa(m->bottom, 2) + "," + CFG_UnitWord(m->unit);
    return Put(section, key, t.c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

static std::string PageSizeText(int32_t id, int32_t unit, double w, double h) {
    return std::to_string(id) + "," + Ftoa(w, 2) + "," + Ftoa(h, 2) + "," + CFG_UnitWord(unit);
}

VXSTATUS CFG_WriteIniPageSize(uint16_t section, uint16_t key, const CFG_PageSize* s,
                              const FLR_FileSpec* file) {
    if (!s) return -1;
    return Put(section, key, PageSizeText(s->id, s->unit, s->width, s->height).c_str(), file);
}

VXSTATUS CFG_WriteIniPageSizeNamed(uint16_t section, const char* key, const CFG_NamedPageSize* s,
                                   const FLR_FileSpec* file) {
    if (!s) return -1;
    // Custom sizes are numbered from 0 in the file and from 43 in memory, so id 44 is stored as 1.
    // The subtraction is unsigned, so it wraps instead of overflowing, and the cast back turns id
    // 42 into -1.
    return PutKeyText(section, key,
                      PageSizeText(static_cast<int32_t>(static_cast<uint32_t>(s->id) - 43u),
                                   s->unit, s->width, s->height)
                          .c_str(),
                      file);
}

VXSTATUS CFG_WriteIniPenEntry(uint16_t section, const char* key, const CFG_PenEntry* pen,
                              const FLR_FileSpec* file) try {
    if (!pen) return -1;
    std::string t =
        MeasureText(pen->width) + Fmt(" %d,%d,%d", (int)(pen->colour >> 16 & 255),
                                      (int)(pen->colour >> 8 & 255), (int)(pen->colour & 255));
    // Bounds the loop over pattern, which is read up to index 3, and leaves out the brackets when
    // there is no pattern. A 0.5 cm pen of colour 0x00FF00 with pattern 2, 1 gives 0.50000000 cm
    // 0,255,0 [2.00000000 1.00000000].
    int32_t n = pen->patternCount < 0 ? 0 : pen->patternCount > 4 ? 4 : pen->patternCount;
    if (n) {
        t += " [";
        for (int32_t i = 0; i < n; ++i)
            t += (i ? " " : "") + Ftoa(pen->pattern[i], 8);
        t += "]";
    }
    return PutKeyText(section, key, t.c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteIniFileEntry(uint16_t section, const char* key, const CFG_FileEntry* e,
                               const FLR_FileSpec* file) try {
    if (!e) return -1;
    // A bar parts folder and name; both arrays may be full without a closing NUL.
    std::string t = std::string(e->folder, strnlen(e->folder, sizeof e->folder)) + "|" +
                    std::string(e->name, strnlen(e->name, sizeof e->name));
    return PutKeyText(section, key, t.c_str(), file);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
