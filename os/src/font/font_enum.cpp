// Enumeration of the installed families: a family per face name and character set, the
// sets read from the face's code-page ranges, and the alias names listed as families too.
#include "font_internal.h"

#include "os/never_destroyed.h"
#include "os/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace os::font {

namespace {

using internal::Face;

struct CodePageBit {
    int bit;
    uint8_t charSet;
    const char* script;
};
constexpr CodePageBit kCodePages[] = {
    {0, 0, "Western"},          {1, 238, "Central European"}, {2, 204, "Cyrillic"},   {3, 161, "Greek"},
    {4, 162, "Turkish"},        {5, 177, "Hebrew"},           {6, 178, "Arabic"},     {7, 186, "Baltic"},
    {8, 163, "Vietnamese"},     {16, 222, "Thai"},            {17, 128, "Japanese"},  {18, 134, "CHINESE_GB2312"},
    {19, 129, "Hangul"},        {20, 136, "CHINESE_BIG5"},    {21, 130, "Hangul(Johab)"}, {31, 2, "Symbol"},
};

const char* ScriptOf(uint8_t cs) {
    for (const CodePageBit& c : kCodePages)
        if (c.charSet == cs) return c.script;
    return "";
}

bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The character sets of a face: its code-page ranges, or for a face without them what it covers.
std::vector<uint8_t> CharSets(Face& f, FontSignature* sig) {
    std::vector<uint8_t> out;
    FaceTables scratch;
    const FaceTables* t = internal::TablesOf(f, false, &scratch);
    if (t && t->os2 && t->os2Version >= 1) {
        for (int k = 0; k < 4; ++k) sig->usb[k] = t->unicodeRange[k];
        sig->csb[0] = t->codePageRange[0];
        sig->csb[1] = t->codePageRange[1];
        for (const CodePageBit& c : kCodePages)
            if (sig->csb[0] & (1u << c.bit)) out.push_back(c.charSet);
        if (!out.empty()) return out;
    }
    using namespace internal;
    const struct {
        uint32_t cover;
        uint8_t cs;
    } byCover[] = {{kCoverLatin, 0}, {kCoverLatin2, 238}, {kCoverCyrillic, 204}, {kCoverGreek, 161},
                   {kCoverHebrew, 177}, {kCoverArabic, 178}, {kCoverThai, 222}, {kCoverJapanese, 128},
                   {kCoverChinese, 134}, {kCoverKorean, 129}};
    for (const auto& b : byCover)
        if (f.coverage & b.cover) {
            out.push_back(b.cs);
            for (const CodePageBit& c : kCodePages)
                if (c.charSet == b.cs) sig->csb[0] |= 1u << c.bit;
        }
    if (out.empty()) out.push_back(2);
    return out;
}

// A name into a record's field, cut to fit with its terminator.
void Put(char* field, size_t size, std::string_view s) {
    const size_t n = std::min(s.size(), size - 1);
    memcpy(field, s.data(), n);
    field[n] = 0;
}

// A listing's record without what measuring gives (the average width).
void Name(const Face& f, const std::string& name, uint8_t cs, EnumLogFontExA* elf) {
    LogFontA lf;
    lf.height = 200;
    lf.weight = f.weight;
    lf.italic = f.italic ? 1 : 0;
    lf.charSet = cs;
    Put(lf.faceName, sizeof lf.faceName, name);
    lf.outPrecision = 3;
    lf.clipPrecision = 2;
    lf.quality = 1;
    lf.pitchAndFamily = uint8_t(f.mono ? FIXED_PITCH : VARIABLE_PITCH);
    elf->logFont = lf;
    std::string full = name;
    if (!f.style.empty() && !Same(f.style, "Regular")) full += " " + f.style;
    Put(elf->fullName, sizeof elf->fullName, full);
    Put(elf->style, sizeof elf->style, f.style);
    Put(elf->script, sizeof elf->script, ScriptOf(cs));
}

// The faces records resolve to while one listing runs (the face list does not change
// under it), by what resolving reads of a record: its name, weight, slant and the script
// its character set needs; a family's sets mostly need none.
struct Resolved {
    std::unordered_map<std::string, std::shared_ptr<Face>> byKey;
    std::shared_ptr<Face> Of(const LogFontA& lf) {
        std::string key(lf.faceName, strnlen(lf.faceName, sizeof lf.faceName));
        const uint8_t cs = lf.charSet == os::text::SYMBOL_CHARSET ? lf.charSet : uint8_t(0);
        const uint32_t need = internal::CoverNeeded(lf.charSet);
        key.append({'\0', char(lf.weight), char(lf.weight >> 8), char(lf.italic), char(cs), char(need), char(need >> 8),
                    char(lf.pitchAndFamily)});
        auto [at, fresh] = byKey.try_emplace(std::move(key));
        if (fresh) at->second = internal::Resolve(lf);
        return at->second;
    }
};

// One listing: the record at a height whose metrics times 100 stay within 16 bits, measured
// as a font made from it would be, from the tables of the face it resolves to.
bool Describe(Face& f, const std::string& name, uint8_t cs, EnumLogFontExA* elf, NewTextMetricExA* ntm,
              Resolved* resolved = nullptr) {
    Name(f, name, cs, elf);
    internal::FontObj o;
    o.lf = elf->logFont;
    o.lf.outPrecision = 0, o.lf.clipPrecision = 0, o.lf.quality = 0, o.lf.pitchAndFamily = 0;
    o.face = resolved ? resolved->Of(o.lf) : internal::Resolve(o.lf);
    FaceTables scratch;
    const FaceTables* t = o.face ? internal::TablesOf(*o.face, true, &scratch) : nullptr;
    if (!t || !internal::Measure(&o, *t)) return false;
    ntm->tm = o.tm;
    ntm->tm.charSet = cs;
    elf->logFont.width = ntm->tm.aveCharWidth;
    const FaceTables* own = internal::TablesOf(f, false, &scratch);
    ntm->sizeEM = own ? own->unitsPerEm : 0;
    ntm->cellHeight = uint32_t(ntm->tm.height);
    ntm->avgWidth = uint32_t(ntm->tm.aveCharWidth);
    return true;
}

struct Family {
    std::string name;
    std::shared_ptr<Face> face;   // the one nearest to regular
};

// The records listed unmeasured, by their token less one.
struct Unmeasured {
    std::shared_ptr<Face> face;
    std::string name;
    uint8_t charSet;
    FontSignature signature;
};
constinit os::NeverDestroyed<std::vector<Unmeasured>> g_unmeasuredStore{};
constinit std::vector<Unmeasured>& g_unmeasured = g_unmeasuredStore.value;

int Distance(const Face& f) { return std::abs(f.weight - 400) + (f.italic ? 1000 : 0); }

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The families of the listing of every family: each name once (as Same compares names), in
// list order, with the face nearest to regular; a name's place by its lower-case form.
struct Families {
    std::vector<Family> list;
    std::unordered_map<std::string, size_t> placeOf;
};

Families ListedFamilies() {
    Families out;
    // Each first family's aliases: the listing runs at a process's first text, over every
    // installed face.
    std::unordered_map<std::string, std::vector<std::string>> aliasesOf;
    for (const auto& f : internal::AllFaces()) {
        if (f->failed || f->families.empty()) continue;
        auto known = aliasesOf.find(f->families[0]);
        if (known == aliasesOf.end()) known = aliasesOf.emplace(f->families[0], internal::AliasesOf(f->families[0])).first;
        std::vector<std::string> names = {f->families[0]};
        names.insert(names.end(), known->second.begin(), known->second.end());
        for (const std::string& n : names) {
            const auto [at, fresh] = out.placeOf.try_emplace(Lower(n), out.list.size());
            if (fresh) out.list.push_back({n, f});
            else if (Distance(*f) < Distance(*out.list[at->second].face)) out.list[at->second].face = f;
        }
    }
    return out;
}

// One family's records of the listing of every family; false when proc stopped it (*last 0).
bool ListFamily(const Family& fam, uint8_t want, uint32_t flags, FontEnumProcA proc, intptr_t context,
                Resolved* resolved, int* last) {
    FontSignature sig;
    std::vector<uint8_t> sets = CharSets(*fam.face, &sig);
    for (uint8_t cs : sets) {
        if (want != 1 && cs != want) continue;
        EnumLogFontExA elf;
        NewTextMetricExA ntm;
        ntm.signature = sig;
        uint32_t type = fam.face->sfnt ? uint32_t(TRUETYPE_FONTTYPE) : 0;
        if (!type && (flags & ENUM_MEASURE_TRUETYPE_ONLY)) {
            g_unmeasured.push_back({fam.face, fam.name, cs, sig});
            ntm.later = uint32_t(g_unmeasured.size());
            Name(*fam.face, fam.name, cs, &elf);
        } else if (!Describe(*fam.face, fam.name, cs, &elf, &ntm, resolved)) {
            continue;
        }
        *last = proc(&elf, &ntm, type, context);
        if (!*last) return false;
    }
    return true;
}

} // namespace

int EnumFontFamiliesExA(HDC, const LogFontA* font, FontEnumProcA proc, intptr_t context, uint32_t flags) {
    if (!proc) return 0;
    const uint8_t want = font ? font->charSet : 1;
    const std::string asked = font ? std::string(font->faceName) : std::string();
    int last = 1;
    if (asked.empty()) {
        const Families families = ListedFamilies();
        Resolved resolved;
        for (const Family& fam : families.list)
            if (!ListFamily(fam, want, flags, proc, context, &resolved, &last)) return 0;
        return last;
    }
    std::string family = asked;
    // A face is listed under the name asked when its first family is that name or a family an
    // alias of that name leads onto.
    std::vector<std::string> names = internal::AliasTargetsOf(asked);
    names.push_back(asked);
    for (const auto& f : internal::FacesFirstNamed(names)) {
        if (f->failed) continue;
        FontSignature sig;
        for (uint8_t cs : CharSets(*f, &sig)) {
            if (want != 1 && cs != want) continue;
            EnumLogFontExA elf;
            NewTextMetricExA ntm;
            ntm.signature = sig;
            if (!Describe(*f, family, cs, &elf, &ntm)) continue;
            last = proc(&elf, &ntm, f->sfnt ? uint32_t(TRUETYPE_FONTTYPE) : 0, context);
            if (!last) return 0;
        }
    }
    return last;
}

int EnumFontFamilyRecordsA(const char* name, FontEnumProcA proc, intptr_t context, uint32_t flags, int* place) {
    if (place) *place = -1;
    if (!name || !proc) return 0;
    // A family of the listing is a face's first family or an alias leading onto one: a name
    // that is neither needs no listing of every face.
    std::vector<std::string> names = internal::AliasTargetsOf(name);
    names.push_back(name);
    const auto faces = internal::FacesFirstNamed(names);
    if (std::none_of(faces.begin(), faces.end(), [](const auto& f) { return !f->failed; })) return 1;
    const Families families = ListedFamilies();
    const auto at = families.placeOf.find(Lower(name));
    if (at == families.placeOf.end()) return 1;
    if (place) *place = int(at->second);
    int last = 1;
    Resolved resolved;
    ListFamily(families.list[at->second], 1, flags, proc, context, &resolved, &last);
    return last;
}

bool DescribeListedFamily(uint32_t later, EnumLogFontExA* font, NewTextMetricExA* metrics) {
    if (!font || !metrics || later == 0 || later > g_unmeasured.size()) return false;
    const Unmeasured& u = g_unmeasured[later - 1];
    *metrics = NewTextMetricExA{};
    metrics->signature = u.signature;
    return Describe(*u.face, u.name, u.charSet, font, metrics);
}

bool MayBeginListedName(const char* prefix) {
    if (!prefix) return false;
    const size_t n = strlen(prefix);
    auto begins = [&](const std::string& s) {
        if (s.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
                return false;
        return true;
    };
    for (const auto& f : internal::AllFaces()) {
        if (f->families.empty()) continue;
        std::vector<std::string> names = {f->families[0]};
        for (const std::string& a : internal::AliasesOf(f->families[0])) names.push_back(a);
        for (const std::string& name : names)
            if (begins(name + " " + f->style)) return true;
    }
    return false;
}

} // namespace os::font
