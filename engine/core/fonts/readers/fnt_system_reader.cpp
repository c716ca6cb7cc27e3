// The system font reader: the families the operating system layer lists, one record per
// face name and character set, their metrics for the font rows, and embedded TrueType data
// registered for this process from memory.
#include "fonts/readers/fnt_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "fonts/type1/fnt_glyph_outline.h"
#include "os/bitmap.h"
#include "os/folders.h"
#include "os/font.h"
#include "os/module.h"
#include "os/path.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

namespace vx::fnt {

namespace {

namespace of = os::font;

struct SysRecord {
    uint8_t kind = kSystem;
    uint32_t typeBits = 0;
    of::LogFontA lf;
    of::TextMetricA tm;
    of::FontSignature signature;
    std::string family;      // the face name without its script
    std::string display;     // face name " <" script ">"
    uint32_t hash = 0;
    int32_t row = -1;
    int32_t embeddedKind = 0;   // 1: registered from a document's data
    os::Handle resource = 0;
    int32_t level = 0;          // 0 a family, 2 one of its styles
    uint32_t later = 0;         // listed unmeasured (not TrueType): the listing's token
    std::string style;          // a style's name; its display name is its full name
    std::vector<std::unique_ptr<SysRecord>> styles;   // a family's (not TrueType), the last listed first
};

struct SysReader {
    FontPool* pool = nullptr;
    bool listed = false, stylesListed = false;
    bool unmeasured = false;   // families other than TrueType are listed but not yet measured
    std::vector<std::unique_ptr<SysRecord>> families;
    // Before the whole list is made, a lookup lists only the families its name can match
    // (reading their faces alone); the whole list takes these records over, in their places.
    std::vector<std::unique_ptr<SysRecord>> early;
    std::unordered_map<std::string, std::pair<int, std::vector<SysRecord*>>> earlyFamilies;   // by lower-case name
    bool hooked = false;
    int8_t firstOnly = -1;     // WindowsFontsOnly at the first lookup, which the whole list keeps
    // Every font object looks its face up by name: the families by the hash of their display
    // name (and of a first style's), in list order, made again after the list changes.
    uint64_t changes = 0, indexedAt = ~uint64_t(0);
    std::unordered_map<uint32_t, std::vector<uint32_t>> byName, byFirstStyle;
    std::vector<os::Handle> resources;   // registered for this process, removed on destroy
    std::vector<os::Handle> embedded;    // loaded by the embedding service
    bool embeddingTried = false;
    os::Handle embedding = 0;
    int32_t (*load)(os::Handle*, uint32_t, uint32_t*, uint32_t, uint32_t*, uint32_t (*)(void*, void*, uint32_t),
                    void*, const void*, const void*, const void*) = nullptr;
    int32_t (*unload)(os::Handle, uint32_t, uint32_t*) = nullptr;
};

bool WindowsFontsOnly() {
    auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return !s || s->useWindowsFonts != 0;
}

bool TrueType(const SysRecord& r) { return (r.typeBits & of::TRUETYPE_FONTTYPE) != 0; }

std::string DisplayName(const std::string& face, int32_t charset) {
    const char* script = ScriptNameOfCharset(charset);
    return script ? face + " <" + script + ">" : face;
}

int Collect(const of::EnumLogFontExA* elf, const of::NewTextMetricExA* ntm, uint32_t type, intptr_t context) {
    auto* out = reinterpret_cast<std::vector<std::unique_ptr<SysRecord>>*>(context);
    auto r = std::make_unique<SysRecord>();
    r->typeBits = type;
    r->lf = elf->logFont;
    r->tm = ntm->tm;
    r->signature = ntm->signature;
    r->later = ntm->later;
    r->family = elf->logFont.faceName;
    r->display = DisplayName(r->family, elf->logFont.charSet);
    r->hash = FontNameHash(r->display.c_str());
    out->push_back(std::move(r));
    return 1;
}

// One style of a family, put at the head of the family's list.
int CollectStyle(const of::EnumLogFontExA* elf, const of::NewTextMetricExA* ntm, uint32_t type, intptr_t context) {
    auto* family = reinterpret_cast<SysRecord*>(context);
    auto r = std::make_unique<SysRecord>();
    r->level = 2;
    r->typeBits = type;
    r->lf = elf->logFont;
    r->tm = ntm->tm;
    r->signature = ntm->signature;
    r->family = family->family;
    r->style = elf->style;
    r->display = elf->fullName[0] ? std::string(elf->fullName) : family->family;
    r->hash = FontNameHash(r->display.c_str());
    family->styles.insert(family->styles.begin(), std::move(r));
    return 1;
}

std::vector<std::unique_ptr<SysRecord>> Enumerate() {
    std::vector<std::unique_ptr<SysRecord>> list;
    of::LogFontA all;
    all.charSet = 1;
    of::EnumFontFamiliesExA(0, &all, Collect, reinterpret_cast<intptr_t>(&list), of::ENUM_MEASURE_TRUETYPE_ONLY);
    return list;
}

// Families other than TrueType serve only while other faces are used (measuring them opens
// their files): they are measured at their first use, and those that cannot be are left out
// as the listing did.
void MeasureOthers(SysReader* r) {
    if (!r->unmeasured) return;
    r->unmeasured = false;
    for (size_t i = 0; i < r->families.size();) {
        SysRecord& f = *r->families[i];
        if (!f.later) {
            ++i;
            continue;
        }
        of::EnumLogFontExA elf;
        of::NewTextMetricExA ntm;
        if (!of::DescribeListedFamily(f.later, &elf, &ntm)) {
            r->families.erase(r->families.begin() + long(i));
            continue;
        }
        f.later = 0;
        f.lf = elf.logFont;
        f.tm = ntm.tm;
        f.signature = ntm.signature;
        ++i;
    }
    ++r->changes;
}

// Only a family that is not TrueType is ever looked up by a style's name, and only while
// other than TrueType faces are used: its styles are listed then, since listing them opens
// each of their files.
void ListStyles(SysReader* r) {
    MeasureOthers(r);
    if (r->stylesListed) return;
    r->stylesListed = true;
    for (auto& f : r->families) {
        if (TrueType(*f)) continue;
        of::LogFontA one;
        one.charSet = f->lf.charSet;
        snprintf(one.faceName, sizeof one.faceName, "%s", f->family.c_str());
        of::EnumFontFamiliesExA(0, &one, CollectStyle, reinterpret_cast<intptr_t>(f.get()), 0);
    }
    ++r->changes;
}

// The name before its script part.
std::string WithoutScript(const std::string& display) {
    const size_t at = display.find(" <");
    return at == std::string::npos ? display : display.substr(0, at);
}

// The records a lookup made early stand in the whole list for the ones it makes again.
void TakeOverEarly(SysReader* r) {
    for (auto& f : r->families)
        for (auto& e : r->early)
            if (e && e->lf.charSet == f->lf.charSet && e->family == f->family && e->display == f->display) {
                f.swap(e);
                break;
            }
    // What no place took (the list cannot lack them) stays, as callers may hold it.
    r->early.erase(std::remove(r->early.begin(), r->early.end(), nullptr), r->early.end());
    r->earlyFamilies.clear();
}

void CompleteBeforeChange(void* reader);

SysReader* Listed(void* reader) {
    auto* r = static_cast<SysReader*>(reader);
    if (r && !r->listed) {
        r->listed = true;
        r->families = Enumerate();
        TakeOverEarly(r);
        for (auto& f : r->families) r->unmeasured = r->unmeasured || f->later != 0;
        ++r->changes;
        const bool only = r->firstOnly >= 0 ? r->firstOnly != 0 : WindowsFontsOnly();
        if (!only) MeasureOthers(r);
        for (auto& f : r->families)
            if (TrueType(*f) || !only) MarkScriptAvailable(f->lf.charSet);
    }
    return r;
}

void CompleteBeforeChange(void* reader) { Listed(reader); }

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) SysReader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) {
    auto* r = static_cast<SysReader*>(reader);
    if (!r) return;
    if (r->hooked) of::RemoveFacesChangingHook(CompleteBeforeChange, r);
    r->hooked = false;
    for (os::Handle h : r->resources) of::RemoveFontMemResourceEx(h);
    for (os::Handle h : r->embedded) r->unload(h, 0, nullptr);
    if (r->embedding) os::module::FreeLibrary(r->embedding);
    delete r;
}

int32_t EnumFamilies(void* reader, FamilyProc proc, void* context) {
    SysReader* r = Listed(reader);
    if (!r || !proc) return 0;
    const bool only = WindowsFontsOnly();
    if (!only) MeasureOthers(r);
    for (auto& f : r->families) {
        if (f->embeddedKind != 0 || (only && !TrueType(*f))) continue;
        uint8_t bytes[of::kLogFontBytes];
        of::WriteLogFont(f->lf, bytes);
        if (proc(bytes, f->typeBits + 0x10000, context) != 0) break;
    }
    return 0;
}

int32_t EnumGroups(void* reader, ScriptProc proc, void* context) {
    Listed(reader);
    return EnumAvailableScripts(proc, context);
}

int32_t IsEmpty(void* reader) {
    SysReader* r = Listed(reader);
    if (r && std::all_of(r->families.begin(), r->families.end(), [](auto& f) { return f->later != 0; })) MeasureOthers(r);
    return !r || r->families.empty() ? 1 : 0;
}

// The display name a request stands for: a national suffix names its script, otherwise
// the character set's script is added.
std::string Derive(const char* name, uint8_t charset) {
    struct Suffix {
        const char* tail;
        int32_t charset;
    } const kSuffixes[] = {{"CE", 238}, {"Baltic", 186}, {"Greek", 161}, {"Cyr", 204}, {"Tur", 162}};
    const size_t n = strlen(name);
    if (n >= 4) {
        for (const Suffix& s : kSuffixes) {
            size_t t = strlen(s.tail);
            if (n > t && strcmp(name + n - t, s.tail) == 0)
                return DisplayName(std::string(name, n - t - 1), s.charset);
        }
    }
    if (strchr(name, '<')) return name;
    int32_t cs = charset == 1 || charset == 36 ? 0 : charset;
    return DisplayName(name, cs);
}

void Index(SysReader* r) {
    if (r->indexedAt == r->changes) return;
    r->byName.clear();
    r->byFirstStyle.clear();
    for (uint32_t i = 0; i < r->families.size(); ++i) {
        const SysRecord& f = *r->families[i];
        r->byName[f.hash].push_back(i);
        if (!TrueType(f) && !f.styles.empty()) r->byFirstStyle[f.styles.front()->hash].push_back(i);
    }
    r->indexedAt = r->changes;
}

// The records of one family as the whole list holds them, and its place there (-1: none).
const std::pair<int, std::vector<SysRecord*>>& EarlyFamily(SysReader* r, const std::string& name) {
    std::string key = name;
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto [at, fresh] = r->earlyFamilies.try_emplace(std::move(key));
    if (!fresh) return at->second;
    if (!r->hooked) {
        of::AddFacesChangingHook(CompleteBeforeChange, r);
        r->hooked = true;
    }
    std::vector<std::unique_ptr<SysRecord>> list;
    of::EnumFontFamilyRecordsA(name.c_str(), Collect, reinterpret_cast<intptr_t>(&list), of::ENUM_MEASURE_TRUETYPE_ONLY,
                               &at->second.first);
    for (auto& f : list) {
        at->second.second.push_back(f.get());
        r->early.push_back(std::move(f));
    }
    return at->second;
}

// A lookup before the whole list is made, where only TrueType families answer: a display name
// is a family's name and its script, so only the family before the script part (or one of the
// whole name) can hold it; of those, the one the list holds first.
void* FindEarly(SysReader* r, const std::string& d) {
    std::vector<std::string> names;
    if (const size_t at = d.rfind(" <"); at != std::string::npos) names.push_back(d.substr(0, at));
    names.push_back(d);
    SysRecord* best = nullptr;
    int bestPlace = -1;
    for (const std::string& n : names) {
        const auto& [place, records] = EarlyFamily(r, n);
        if (place < 0 || (best && place >= bestPlace)) continue;
        for (SysRecord* f : records)
            if (TrueType(*f) && strcasecmp(f->display.c_str(), d.c_str()) == 0) {
                best = f;
                bestPlace = place;
                break;
            }
    }
    return best;
}

void* Find(void* reader, const char* name, uint8_t charset) {
    auto* early = static_cast<SysReader*>(reader);
    const bool firstOnly = early && !early->listed && WindowsFontsOnly();
    if (firstOnly && name) {
        if (early->firstOnly < 0) early->firstOnly = 1;
        std::string d = Derive(name, charset);
        return d.size() > FNT_MAX_NAME ? nullptr : FindEarly(early, d);
    }
    SysReader* r = Listed(reader);
    if (!r || !name) return nullptr;
    std::string d = Derive(name, charset);
    if (d.size() > FNT_MAX_NAME) return nullptr;
    const uint32_t h = FontNameHash(d.c_str());
    const uint32_t plain = FontNameHash(name);
    const bool only = WindowsFontsOnly();
    if (!only) ListStyles(r);
    Index(r);
    // The first family in list order that a walk of the list would stop at: one known by the
    // full name of its first style (not TrueType), or by its display name.
    size_t best = r->families.size();
    if (!only)
        if (auto it = r->byFirstStyle.find(plain); it != r->byFirstStyle.end())
            for (uint32_t i : it->second) {
                if (i >= best) break;
                if (strcasecmp(r->families[i]->styles.front()->display.c_str(), name) == 0) {
                    best = i;
                    break;
                }
            }
    if (auto it = r->byName.find(h); it != r->byName.end())
        for (uint32_t i : it->second) {
            if (i >= best) break;
            const SysRecord& f = *r->families[i];
            if ((TrueType(f) || !only) && strcasecmp(f.display.c_str(), d.c_str()) == 0) {
                best = i;
                break;
            }
        }
    return best < r->families.size() ? r->families[best].get() : nullptr;
}

void* DefaultFont(void* reader, uint8_t charset) {
    SysReader* r = Listed(reader);
    if (!r) return nullptr;
    SysRecord* unicode = nullptr;
    for (auto& f : r->families) {
        if (!TrueType(*f) || f->lf.charSet != charset || f->family.empty() || f->family[0] == '@') continue;
        if (f->family == "Arial Unicode MS") {
            if (!unicode) unicode = f.get();
            continue;
        }
        return f.get();
    }
    return unicode;
}

const char* Face(void*, void* record) { return static_cast<SysRecord*>(record)->display.c_str(); }

void* FindExact(void* reader, const char* name) {
    if (!reader || !name || strlen(name) > FNT_MAX_NAME) return nullptr;
    // Every name the listing can match begins a family name or a family's style name: a name
    // no face begins (an embedded font's own) fails without listing, which opens every face.
    if (!static_cast<SysReader*>(reader)->listed && !of::MayBeginListedName(name)) return nullptr;
    SysReader* r = Listed(reader);
    if (!r) return nullptr;
    const bool only = WindowsFontsOnly();
    SysRecord* hit = nullptr;
    int32_t count = 0;
    if (!only) ListStyles(r);
    for (auto& f : r->families) {
        if (!TrueType(*f)) {
            if (only) continue;
            const uint32_t h = FontNameHash(name);
            const SysRecord* first = f->styles.empty() ? nullptr : f->styles.front().get();
            for (const SysRecord* c : {first, static_cast<const SysRecord*>(f.get())}) {
                if (!c) continue;
                const std::string cut = WithoutScript(c->display);
                if (FontNameHash(cut.c_str()) == h && strcasecmp(cut.c_str(), name) == 0) return f.get();
            }
            continue;
        }
        if (strcasecmp(f->family.c_str(), name) == 0) {
            ++count;
            hit = f.get();
        }
    }
    return count == 1 ? hit : nullptr;
}

void Put8(MetricsProc proc, void* c, int32_t tag, uint8_t v) { proc(c, tag, &v, 1); }
void Put16(MetricsProc proc, void* c, int32_t tag, int32_t v) {
    int16_t s = int16_t(v);
    uint8_t b[2] = {uint8_t(s), uint8_t(uint16_t(s) >> 8)};
    proc(c, tag, b, 2);
}

void WidthRange(os::gdi::HDC dc, uint32_t first, uint32_t last, uint32_t defaultChar, MetricsProc proc, void* c) {
    std::vector<int32_t> w(last - first + 1);
    if (!of::GetCharWidth32A(dc, first, last, w.data())) return;
    bool same = true;
    for (int32_t v : w) same = same && v == w[0];
    proc(c, same ? FNT_GROUP_FIXED : FNT_GROUP_PROPORTIONAL, nullptr, 0);
    if (defaultChar >= first && defaultChar <= last) Put16(proc, c, 75, w[defaultChar - first] * 100);
    Put16(proc, c, 78, int32_t(first));
    Put16(proc, c, 79, int32_t(last));
    if (same) {
        Put16(proc, c, 80, w[0] * 100);
        return;
    }
    std::vector<uint8_t> bytes;
    for (int32_t v : w) {
        int16_t s = int16_t(v * 100);
        bytes.push_back(uint8_t(s));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    proc(c, 80, bytes.data(), int32_t(bytes.size()));
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<SysRecord*>(record);
    if (!f || !proc || (f->level != 0 && f->level != 2)) return -1;
    of::LogFontA lf = f->lf;
    if (f->embeddedKind == 0 && lf.weight >= 700) {
        lf.weight = 400;
        lf.width = 0;
    }
    of::HFONT font = of::CreateFontIndirectA(&lf);
    os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    if (!font || !dc) {
        if (font) os::bitmap::DeleteObject(font);
        if (dc) os::bitmap::DeleteDC(dc);
        return -1;
    }
    os::Handle old = os::bitmap::SelectObject(dc, font);
    of::TextMetricA tm{};
    of::GetTextMetricsA(dc, &tm);
    proc(c, 10, nullptr, 0);
    Put8(proc, c, 59, 1);
    Put8(proc, c, 74, tm.pitchAndFamily);
    Put8(proc, c, 53, f->lf.charSet);
    const int32_t height = tm.height ? tm.height : 1;
    uint8_t match[9] = {0, 0, 0, uint8_t(f->lf.weight / 4), 0, uint8_t(f->lf.italic ? 120 : 100),
                        uint8_t(tm.aveCharWidth * 100 / height), 0, 0};
    proc(c, 52, match, 9);
    proc(c, 65, nullptr, 0);
    Put16(proc, c, 72, f->lf.height * 100);
    Put16(proc, c, 73, f->lf.width * 100);
    Put16(proc, c, 67, tm.height * 100);
    Put16(proc, c, 68, tm.ascent * 100);
    Put16(proc, c, 69, tm.descent * 100);
    Put16(proc, c, 70, tm.externalLeading * 100);
    Put16(proc, c, 71, tm.internalLeading * 100);
    if (f->lf.charSet == 128) {
        WidthRange(dc, 32, 127, tm.defaultChar, proc, c);
        WidthRange(dc, 161, 223, tm.defaultChar, proc, c);
        for (uint32_t lead = 0x81; lead <= 0xEF; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            WidthRange(dc, lead * 256 + 0x40, lead * 256 + 0xFF, tm.defaultChar, proc, c);
        }
    } else {
        WidthRange(dc, 0, 255, tm.defaultChar, proc, c);
    }
    proc(c, 66, nullptr, 0);
    proc(c, 11, nullptr, 0);
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteObject(font);
    os::bitmap::DeleteDC(dc);
    return 0;
}

int32_t MetricsOf(void* record, MetricsProc proc, void* context) { return EnumMetrics(nullptr, record, proc, context); }

int32_t QueryRow(void* reader, void* record) {
    auto* r = static_cast<SysReader*>(reader);
    auto* f = static_cast<SysRecord*>(record);
    if (!f) return -1;
    if (f->row >= 0) return f->row;
    if (!r || !r->pool) return -1;
    FontNameTable* names = PoolNames(r->pool);
    int32_t row = FindName(names, f->display.c_str());
    if (row < 0 && AddName(names, f->display.c_str(), &row) != 0) return -1;
    if (BuildInfoRow(r->pool, f, MetricsOf, row) != 0) return -1;
    f->row = row;
    return row;
}

// The families a registration added, appended as fonts of a document.
int32_t RegisterAdded(SysReader* r, os::Handle resource, std::string* family) {
    auto fresh = Enumerate();
    int32_t added = 0;
    int32_t charset = -1;
    for (auto& f : fresh) {
        if (!TrueType(*f)) continue;
        bool known = false, unsure = false;
        for (auto& have : r->families)
            if (have->hash == f->hash && have->display == f->display && have->lf.weight == f->lf.weight)
                (have->later ? unsure : known) = true;
        if (unsure && !known) {
            // Only a family not yet measured has that name: it is known if it can be measured.
            MeasureOthers(r);
            for (auto& have : r->families)
                if (have->hash == f->hash && have->display == f->display && have->lf.weight == f->lf.weight) known = true;
        }
        if (known) continue;
        f->embeddedKind = 1;
        f->resource = resource;
        if (++added == 1) {
            *family = f->family;
            charset = f->lf.charSet;
        }
        r->families.push_back(std::move(f));
        ++r->changes;
    }
    return added == 1 ? charset : -1;
}

void* InstallEmbedded(void* reader, FontInfoRow* row, const char* name, uint8_t charset) {
    SysReader* r = Listed(reader);
    if (!r || !row || !name) return nullptr;
    std::string face(name);
    size_t emb = face.find("_Emb_");
    if (emb != std::string::npos) face.resize(emb);
    if (void* f = Find(r, face.c_str(), charset)) return f;
    if (row->descFlags & (1u << 18)) return FindExact(r, face.c_str());
    if (!row->embedded || row->embeddedLength == 0) return nullptr;
    row->descFlags |= 1u << 18;
    // The data stay in this process's memory: nothing is written to disk, and no other
    // process sees the face.
    uint32_t count = 0;
    os::Handle h = of::AddFontMemResourceEx(row->embedded, row->embeddedLength, nullptr, &count);
    if (!h) return nullptr;
    std::string family;
    int32_t cs = RegisterAdded(r, h, &family);
    void* found = nullptr;
    if (cs >= 0) {
        found = Find(r, family.c_str(), uint8_t(cs));
        if (!found && family.size() != face.size()) found = Find(r, face.c_str(), uint8_t(cs));
    } else {
        found = FindExact(r, family.c_str());
        if (!found) found = FindExact(r, face.c_str());
        // A face listed for several sets is no exact family: take it for the set asked.
        if (!found && !family.empty()) found = Find(r, family.c_str(), charset);
        if (!found) found = Find(r, face.c_str(), charset);
    }
    if (!found) {
        of::RemoveFontMemResourceEx(h);
        for (size_t i = r->families.size(); i-- > 0;)
            if (r->families[i]->resource == h) r->families.erase(r->families.begin() + long(i)), ++r->changes;
        return nullptr;
    }
    r->resources.push_back(h);
    return found;
}

// Fonts of documents carry their own widths; only installed faces are measured.
int32_t LogFontOf(void*, void* record, uint8_t* out) {
    auto* f = static_cast<SysRecord*>(record);
    if (!f || !out || f->embeddedKind != 0) return -1;
    of::WriteLogFont(f->lf, out);
    return 0;
}


// ---- outlines and drawing ----------------------------------------------------------------

constexpr uint32_t kNativeBytes = 16384;

bool FarEastern(uint8_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// The special-character map refuses every code above 127 of Shift-JIS, which would leave a
// far-eastern face without its kanji and kana: a two-byte code of these sets, and Shift-JIS's
// half-width katakana, are the face's own characters.
bool MapCode(uint16_t* code, uint8_t charset) {
    if (FarEastern(charset) && (*code >= 256 || (charset == 128 && *code >= 0xA1 && *code <= 0xDF))) return true;
    return FNT_MapSpecialChar(code, charset, nullptr) == 0;
}

// GDI's y axis points up, the library's down: the matrix's second column changes sign.
GlyphMatrix Flipped(const GlyphMatrix* m) {
    GlyphMatrix r{};
    if (m) r = *m;
    else MatrixIdentity(&r, 65536);
    // Saturated values keep their size: the most negative one has no opposite.
    r.b = r.b == INT32_MIN ? INT32_MAX : -r.b;
    r.d = r.d == INT32_MIN ? INT32_MAX : -r.d;
    return r;
}

int32_t Round(double v) { return int32_t(std::lround(std::clamp(v, -2e9, 2e9))); }

// points holds the shared point buffer's kPointCapacity (x, y) pairs; on return *pointCount is
// the points written and *contourCount (its capacity on entry, at most 64) the contours.
int32_t GlyphOutline(void*, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t*, int32_t) {
    auto* f = static_cast<SysRecord*>(record);
    if (!f || !points || !pointCount || !counts || !contourCount || !std::isfinite(height)) return -1;
    *pointCount = 0;
    if (f->embeddedKind == 0 && !MapCode(&code, charset)) return -1;
    of::LogFontA lf = f->lf;
    lf.height = -Round(height);
    lf.width = 0;
    lf.italic = 0;
    lf.outPrecision = 7;
    of::HFONT font = of::CreateFontIndirectA(&lf);
    os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    int32_t result = -1;
    if (font && dc) {
        os::Handle old = os::bitmap::SelectObject(dc, font);
        thread_local std::vector<uint8_t> buffer(kNativeBytes);
        of::GlyphMetrics gm;
        of::Mat2 identity;
        uint32_t n = of::GetGlyphOutlineA(dc, code, of::GGO_NATIVE, &gm, kNativeBytes, buffer.data(), &identity);
        if (n == 0) {
            *pointCount = 0;
            *contourCount = 0;
            result = 0;
        } else if (n != os::gdi::GDI_ERROR && n <= kNativeBytes) {
            GlyphMatrix m = Flipped(matrix);
            TransformOutline(buffer.data(), n, &m, 0, 0);
            int32_t maxContours = std::min(*contourCount, int32_t(64));
            int32_t c = FlattenOutlineFine(buffer.data(), n, reinterpret_cast<os::gdi::Point*>(points),
                                           kPointCapacity, counts, maxContours);
            if (c >= 0) {
                int32_t total = 0;
                for (int32_t i = 0; i < c; ++i) total += counts[i];
                // A degenerate matrix (a right-angle shear) saturates points: the offset must not overflow them.
                auto add = [](int32_t v, int32_t d) { return int32_t(std::clamp(int64_t(v) + d, int64_t(INT32_MIN), int64_t(INT32_MAX))); };
                for (int32_t i = 0; i < total; ++i) points[2 * i] = add(points[2 * i], dx), points[2 * i + 1] = add(points[2 * i + 1], dy);
                *pointCount = total;
                *contourCount = c;
                result = 0;
            }
        }
        os::bitmap::SelectObject(dc, old);
    }
    if (font) os::bitmap::DeleteObject(font);
    if (dc) os::bitmap::DeleteDC(dc);
    return result;
}

struct GdiBinding {
    SysRecord* record = nullptr;
    bool polygon = false;
    bool level = false;        // GDI text at escapement 0, left-aligned on the baseline
    GlyphMatrix matrix{};
    VXHANDLE font = 0;
    os::gdi::HDC dc = 0;
    os::Handle oldFont = 0;
    uint32_t oldColour = 0, oldAlign = 0;
    int oldMode = 0;
};

constexpr double kItalicSlant = -0.26179938778333334;   // 15 degrees

SEL_LOGFONT CacheFont(const of::LogFontA& lf) {
    SEL_LOGFONT s{};
    s.height = lf.height, s.width = lf.width, s.escapement = lf.escapement, s.orientation = lf.orientation;
    s.weight = lf.weight, s.italic = lf.italic, s.underline = lf.underline, s.strikeOut = lf.strikeOut;
    s.charSet = lf.charSet, s.outPrecision = lf.outPrecision, s.clipPrecision = lf.clipPrecision;
    s.quality = lf.quality, s.pitchAndFamily = lf.pitchAndFamily;
    memcpy(s.faceName, lf.faceName, sizeof s.faceName);
    s.faceName[sizeof s.faceName - 1] = 0;
    return s;
}

// The average character width of a logical font of width 0 times `scale`; 0 when unknown.
int32_t ScaledAverageWidth(const of::LogFontA& natural, double scale) {
    of::HFONT font = of::CreateFontIndirectA(&natural);
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    int32_t width = 0;
    if (font && dc) {
        os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, font);
        of::TextMetricA tm{};
        if (of::GetTextMetricsA(dc, &tm) && tm.aveCharWidth > 0)
            width = std::max<int32_t>(1, Round(tm.aveCharWidth * scale));
        os::gdi::SelectObject(dc, old);
    }
    if (dc) os::gdi::DeleteDC(dc);
    if (font) os::gdi::DeleteObject(font);
    return width;
}

void* BindDevice(void*, void* record, const FontSpec* spec, double height, const GlyphMatrix* matrix, void* gui,
                 void* options) {
    auto* f = static_cast<SysRecord*>(record);
    if (!f || !spec || !std::isfinite(height)) return nullptr;
    auto* b = new (std::nothrow) GdiBinding;
    if (!b) return nullptr;
    b->record = f;
    GlyphMatrix m{};
    if (matrix) m = *matrix;
    else MatrixIdentity(&m, 65536);
    MPL_Matrix mm{};
    mm.m00 = m.a / 65536.0, mm.m01 = m.b / 65536.0, mm.m10 = m.c / 65536.0, mm.m11 = m.d / 65536.0;
    double sx = 1, sy = 1, shear = 0, angle = 0;
    MPL_Srv_DecomposeMatrix(&mm, &sx, &sy, &shear, &angle);
    const double ratio = sx != 0 ? sy / sx : 1;
    const bool italic = std::fabs(shear - std::tan(kItalicSlant)) < 0.005;
    bool polygon = ratio < 0 || height < 6.0 || (!italic && std::fabs(shear) >= 0.005);
    if (!polygon && f->embeddedKind == 1 && FarEastern(f->lf.charSet)) polygon = true;
    if (!polygon && (spec->flags & 2)) polygon = true;
    of::LogFontA lf = f->lf;
    b->dc = gui ? os::gdi::HDC(static_cast<COM_GUI*>(gui)->dc) : 0;
    if (polygon) {
        lf.weight = spec->weight, lf.escapement = 0, lf.orientation = 0, lf.height = -lf.height;
        lf.outPrecision = 7, lf.italic = 0, lf.underline = 0, lf.strikeOut = 0, lf.width = 0;
        b->polygon = true;
        double scale = lf.height != 0 ? std::fabs(height / lf.height) : 1.0;
        b->matrix = m;
        b->matrix.a = Round(m.a * scale), b->matrix.b = Round(m.b * scale);
        b->matrix.c = Round(m.c * scale), b->matrix.d = Round(m.d * scale);
    } else {
        const int32_t tenths = Round(angle * -572.9577951654373);
        lf.escapement = lf.orientation = tenths;
        lf.italic = italic ? 1 : 0;
        lf.width = 0;
        lf.height = -Round(height);
        if (options && (*static_cast<const uint32_t*>(options) & 1)) lf.quality = 4;
        if (angle != 0) lf.outPrecision = 7;
        lf.weight = spec->weight;
        lf.underline = lf.strikeOut = 0;
        // A face widened or narrowed by the matrix keeps that width: the device font is asked
        // for the face's average width at the height, scaled.
        if (ratio > 0 && std::fabs(ratio - 1) > 0.005) lf.width = ScaledAverageWidth(lf, 1 / ratio);
    }
    SEL_LOGFONT want = CacheFont(lf);
    b->font = SEL_CreateFontIndirect(&want, 5);
    if (b->dc && b->font) {
        b->oldFont = os::bitmap::SelectObject(b->dc, os::Handle(b->font));
        b->oldAlign = of::SetTextAlign(b->dc, (spec->flags & (1u << 9)) ? 26 : 24);
        b->level = !polygon && lf.escapement == 0 && !(spec->flags & (1u << 9));
        b->oldMode = os::gdi::SetBkMode(b->dc, os::gdi::TRANSPARENT);
        b->oldColour = os::gdi::SetTextColor(b->dc, spec->textColour);
    }
    return b;
}

int32_t ReleaseDevice(void*, void* device, void* gui) {
    auto* b = static_cast<GdiBinding*>(device);
    if (!b) return -1;
    os::gdi::HDC dc = gui ? os::gdi::HDC(static_cast<COM_GUI*>(gui)->dc) : 0;
    if (dc && dc == b->dc && b->oldFont) {
        os::gdi::SetTextColor(dc, b->oldColour);
        of::SetTextAlign(dc, b->oldAlign);
        os::gdi::SetBkMode(dc, b->oldMode);
        os::bitmap::SelectObject(dc, b->oldFont);
    }
    if (b->font) SEL_DeleteFont(b->font);
    delete b;
    return 0;
}

uint16_t Printable(uint16_t code, bool trueType) {
    switch (code) {
    case 3: case 9: case 11: return 149;
    case 4: return 183;
    case 5: return 105;
    case 6: return 47;
    case 7: return 34;
    case 8: return 108;
    case 12: return 45;
    case 14: return 76;
    default: break;
    }
    if (trueType) return code;
    switch (code) {
    case 130: return 44;
    case 131: return 102;
    case 136: return 94;
    case 138: return 83;
    case 139: return 60;
    case 147: case 148: return 34;
    case 149: return 183;
    case 150: return 45;
    case 152: return 126;
    case 154: return 115;
    case 155: return 62;
    case 159: return 89;
    default: return code;
    }
}

// The bytes a binding draws for a code (0 when none), the code as mapped.
int GlyphBytes(const GdiBinding& b, uint8_t charset, uint16_t* code, char bytes[2]) {
    if (b.record->embeddedKind != 1) {
        if (!MapCode(code, charset)) return 0;
        *code = Printable(*code, TrueType(*b.record));
    } else {
        *code &= 0xFF;
    }
    const uint16_t c = *code;
    if (c >= 256) return bytes[0] = char(c >> 8), bytes[1] = char(c), 2;
    if (c == 1) return bytes[0] = 'f', bytes[1] = 'i', 2;
    if (c == 2) return bytes[0] = 'f', bytes[1] = 'l', 2;
    bytes[0] = char(c);
    return 1;
}

int32_t DrawGlyph(void*, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t charset,
                  uint16_t code, int32_t, void*) {
    auto* b = static_cast<GdiBinding*>(device);
    if (!b || !gui || code == 0) return -1;
    os::gdi::HDC dc = os::gdi::HDC(static_cast<COM_GUI*>(gui)->dc);
    const bool added = b->record->embeddedKind == 1;
    char bytes[2];
    const int n = GlyphBytes(*b, charset, &code, bytes);
    if (n == 0) return -1;
    if (!b->polygon) return of::TextOutA(dc, x, y, bytes, n) ? 0 : -1;
    // Polygon mode: each byte's outline, moved along by its advance. The buffers are kept for
    // the next glyph: every text of a drawing comes this way, and each is written before read.
    thread_local std::vector<uint8_t> buffer(kNativeBytes);
    thread_local std::vector<os::gdi::Point> points(kPointCapacity);
    thread_local std::vector<int32_t> counts(kCountCapacity);
    GlyphMatrix m = Flipped(&b->matrix);
    int32_t pen = 0;
    const uint32_t glyphs = n == 2 && code >= 256 ? 1 : uint32_t(n);
    for (uint32_t i = 0; i < glyphs; ++i) {
        uint32_t ch = glyphs == 1 && n == 2 ? code : uint8_t(bytes[i]);
        uint32_t format = of::GGO_NATIVE | (added && FarEastern(b->record->lf.charSet) ? uint32_t(of::GGO_GLYPH_INDEX) : 0);
        of::GlyphMetrics gm;
        of::Mat2 identity;
        uint32_t len = of::GetGlyphOutlineA(dc, ch, format, &gm, kNativeBytes, buffer.data(), &identity);
        if (len == os::gdi::GDI_ERROR || len > kNativeBytes) return -1;
        if (len > 0) {
            int32_t ox = x + Round(double(pen) * m.a / 65536.0), oy = y + Round(double(pen) * m.c / 65536.0);
            TransformOutline(buffer.data(), len, &m, ox << 16, oy << 16);
            int32_t c = FlattenOutline(buffer.data(), len, points.data(), kPointCapacity, counts.data(), kCountCapacity);
            if (c > 0) FillGlyphPolygons(dc, points.data(), counts.data(), c);
        }
        pen += gm.cellIncX;
    }
    return 0;
}

int32_t DrawString(void*, void* device, void* gui, int32_t x, int32_t y, const char* text, int32_t length, uint8_t,
                   const int16_t* advances) {
    auto* b = static_cast<GdiBinding*>(device);
    if (!b || !gui || !text || length < 0) return -1;
    os::gdi::HDC dc = os::gdi::HDC(static_cast<COM_GUI*>(gui)->dc);
    std::vector<int32_t> dx;
    if (advances) dx.assign(advances, advances + length);
    // The binding's font is mostly the one selected already (a recording keeps every select).
    const bool selected = !b->font || (os::gdi::GetCurrentObject(dc, 6) == os::Handle(b->font) &&   // OBJ_FONT
                                       os::gdi::GetDeviceCaps(dc, os::gdi::TECHNOLOGY) != os::gdi::DT_METAFILE);
    os::Handle old = selected ? 0 : os::bitmap::SelectObject(dc, os::Handle(b->font));
    bool ok = of::ExtTextOutA(dc, x, y, 0, nullptr, text, uint32_t(length), advances ? dx.data() : nullptr);
    if (old) os::bitmap::SelectObject(dc, old);
    return ok ? 0 : -1;
}


// ---- fonts of the embedding service -----------------------------------------------------------

uint32_t ReadStorage(void* stream, void* buffer, uint32_t size) {
    int32_t n = FLR_Read(static_cast<OBJ_Object*>(stream), buffer, int32_t(std::min<uint32_t>(size, 1u << 30)));
    return n > 0 ? uint32_t(n) : 0;
}

bool EmbeddingService(SysReader* r) {
    if (!r->embeddingTried) {
        r->embeddingTried = true;
        os::Handle m = os::module::LoadLibrary(os::path::Join(os::folders::Windows(), "system32/t2embed.dll"));
        void* load = m ? os::module::GetProcAddress(m, "TTLoadEmbeddedFont") : nullptr;
        void* unload = m ? os::module::GetProcAddress(m, "TTDeleteEmbeddedFont") : nullptr;
        if (load && unload) {
            r->embedding = m;
            r->load = reinterpret_cast<decltype(r->load)>(load);
            r->unload = reinterpret_cast<decltype(r->unload)>(unload);
        } else if (m) {
            os::module::FreeLibrary(m);
        }
    }
    return r->load != nullptr;
}

int32_t DefineEmbeddedFont(void* reader, FontDescription* d) {
    SysReader* r = Listed(reader);
    if (!r || !d || !d->embedded || d->embeddedLength == 0 || d->embeddedLength > (1u << 30) ||
        !EmbeddingService(r))
        return -1;
    OBJ_Object* storage = nullptr;
    if (FLR_OpenMemory(d->embedded, FLR_READ, int32_t(d->embeddedLength), &storage) != 0 || !storage) return -1;
    os::Handle font = 0;
    uint32_t privilege = 0, status = 0;
    // Private to this process, for preview and print.
    int32_t rc = r->load(&font, 1, &privilege, 4, &status, ReadStorage, storage, nullptr, nullptr, nullptr);
    FLR_Close(storage);
    if (rc != 0 || !font) return -1;
    auto f = std::make_unique<SysRecord>();
    f->lf.height = -1000;
    f->lf.weight = 400;
    f->lf.charSet = 1;
    f->lf.clipPrecision = 128;
    snprintf(f->lf.faceName, sizeof f->lf.faceName, "%s", d->faceName);
    of::HFONT hf = of::CreateFontIndirectA(&f->lf);
    os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    bool ok = hf && dc;
    if (ok) {
        os::Handle old = os::bitmap::SelectObject(dc, hf);
        ok = of::GetTextMetricsA(dc, &f->tm);
        if (ok) {
            f->lf.charSet = f->tm.charSet;
            d->height = int16_t(f->tm.height);
            d->charset = f->tm.charSet;
            d->ascent = int16_t(f->tm.ascent);
            d->descent = int16_t(f->tm.descent);
            d->externalLeading = int16_t(f->tm.externalLeading);
            d->internalLeading = int16_t(-f->tm.internalLeading);
            d->missingWidth = int16_t(f->tm.aveCharWidth);
            d->averageWidth = int16_t(f->tm.aveCharWidth);
            d->first = f->tm.firstChar;
            d->last = f->tm.lastChar;
            if (d->last >= FNT_DESC_WIDTHS) d->last = FNT_DESC_WIDTHS - 1;
            if (d->first <= d->last) {
                std::vector<int32_t> w(size_t(d->last - d->first + 1));
                if (of::GetCharWidth32A(dc, d->first, d->last, w.data()))
                    for (size_t i = 0; i < w.size(); ++i) d->widths[d->first + i] = int16_t(w[i]);
            }
        }
        os::bitmap::SelectObject(dc, old);
    }
    if (hf) os::bitmap::DeleteObject(hf);
    if (dc) os::bitmap::DeleteDC(dc);
    if (!ok) {
        r->unload(font, 0, nullptr);
        return -1;
    }
    f->typeBits = of::TRUETYPE_FONTTYPE;
    f->family = f->lf.faceName;
    f->display = DisplayName(f->family, f->lf.charSet);
    f->hash = FontNameHash(f->display.c_str());
    f->resource = font;
    r->families.push_back(std::move(f));
    ++r->changes;
    r->embedded.push_back(font);
    d->flags &= ~(3u << 10);
    d->embedded = nullptr;
    d->embeddedLength = 0;
    return 0;
}

} // namespace

bool SystemBindingDrawsPolygons(const void* device) {
    return device && static_cast<const GdiBinding*>(device)->polygon;
}

bool SystemBindingDrawsRuns(const void* device) {
    const auto* b = static_cast<const GdiBinding*>(device);
    if (!b || !b->level || !b->dc || !b->font || FarEastern(b->record->lf.charSet) || b->record->lf.charSet == 1) return false;
    namespace gdi = os::gdi;
    return gdi::GetDeviceCaps(b->dc, gdi::TECHNOLOGY) != gdi::DT_METAFILE && gdi::GetMapMode(b->dc) == gdi::MM_TEXT &&
           gdi::GetGraphicsMode(b->dc) != gdi::GM_ADVANCED && gdi::GetBkMode(b->dc) == gdi::TRANSPARENT;
}

int32_t SystemBindingGlyphByte(const void* device, uint8_t charset, uint16_t code, char* byte) {
    const auto* b = static_cast<const GdiBinding*>(device);
    if (!b || code == 0) return 0;
    char bytes[2];
    const int n = GlyphBytes(*b, charset, &code, bytes);
    if (n != 1) return n == 0 ? 0 : -1;
    *byte = bytes[0];
    return 1;
}

bool SystemBindingPrintsControlCode(const void* device, uint8_t charset, uint16_t code) {
    const auto* b = static_cast<const GdiBinding*>(device);
    // A tab is text's own: it keeps its box, ogonek sharing its code.
    if (!b || !b->record || code == 0 || code == 9 || code >= 32) return false;
    char bytes[2];
    return GlyphBytes(*b, charset, &code, bytes) > 0 && uint8_t(bytes[0]) >= 32;
}

VXHANDLE SystemBindingFont(const void* device) {
    return device ? static_cast<const GdiBinding*>(device)->font : 0;
}

const FontReaderOps* SystemReaderOps() {
    static FontReaderOps ops = [] {
        FontReaderOps o{};
        o.create = Create;
        o.destroy = Destroy;
        o.enumFamilies = EnumFamilies;
        o.enumLanguageGroups = EnumGroups;
        o.isEmpty = IsEmpty;
        o.findFont = Find;
        o.defaultFont = DefaultFont;
        o.faceName = Face;
        o.queryRow = QueryRow;
        o.enumMetrics = EnumMetrics;
        o.findFamilyExact = FindExact;
        o.installEmbedded = InstallEmbedded;
        o.logFont = LogFontOf;
        o.defineEmbedded = DefineEmbeddedFont;
        o.glyphOutline = GlyphOutline;
        o.bindDevice = BindDevice;
        o.releaseDevice = ReleaseDevice;
        o.drawGlyph = DrawGlyph;
        o.drawString = DrawString;
        return o;
    }();
    return &ops;
}

} // namespace vx::fnt
