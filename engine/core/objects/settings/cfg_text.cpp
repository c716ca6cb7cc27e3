// The ASCII Text, FormattedText (with its font remap table) and Text Search categories.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "objects/settings/cfg_parsed.h"

using namespace vx::cfg;

namespace {

// Keeps three settings records in memory and moves them between the settings file and their
// callers. Each category is a read, a write and a close function around one record in g_ftextcfg,
// and the read returns a pointer to that record, not a copy. A read sets defaults when its Flags
// ask for them and takes the file's values only on a reload with a settings file present. A write
// first calls its own read with 0, takes over the caller's record and goes to the file only if
// WriteNow agrees. FormattedText also owns two font remap tables, which its close destroys.
constexpr uint32_t kPendingAscii = 0x800, kPendingFText = 0x2000, kPendingSearch = 0x00100000;

// One Flags per category, so each is loaded and closed without touching the others. ftextDefaults
// stays beside the live ftext record because FTextRead falls back to it for keys the file lacks.
struct FTextCfgState {
    Flags asciiFlags, ftextFlags, searchFlags;
    CFG_AsciiTextSettings ascii{};
    CFG_FormattedTextSettings ftextDefaults{};
    CFG_FormattedTextSettings ftext{};
    CFG_TextSearchSettings search{};
} g_ftextcfg;

// ---- ASCII Text ---------------------------------------------------------------------------

const Key kAscii[] = {CFG_KEY(CFG_AsciiTextSettings, S_ASCII, K_ASCII_XOFFSET, Long, xOffset, 0),
                       CFG_KEY(CFG_AsciiTextSettings, S_ASCII, K_ASCII_YOFFSET, Long, yOffset, 0)};

// With reload 0 the file is not touched and the caller gets the record as it stands in memory.
void* AsciiRead(uint32_t reload) {
    if (g_ftextcfg.asciiFlags.Begin(reload)) g_ftextcfg.ascii = CFG_AsciiTextSettings{};
    if (reload && SettingsExists()) {
        // The file's values are about to replace the record, so a write still pending for it no
        // longer applies.
        ClearPending(kPendingAscii);
        ReadKeys(kAscii, &g_ftextcfg.ascii);
    }
    return &g_ftextcfg.ascii;
}

VXSTATUS AsciiWrite(const void* record, uint32_t write) {
    // Must come before the copy: if the defaults were first set by a later read, they would
    // overwrite the caller's values.
    AsciiRead(0);
    // A caller may pass back the pointer it got from AsciiRead, already edited in place; then
    // there is nothing to copy.
    if (record && record != &g_ftextcfg.ascii) g_ftextcfg.ascii = *static_cast<const CFG_AsciiTextSettings*>(record);
    if (!WriteNow(write, kPendingAscii)) return 0;
    return WriteKeys(kAscii, &g_ftextcfg.ascii) ? 0 : -1;
}

void AsciiClose() { g_ftextcfg.asciiFlags.Reset(); }

// ---- FormattedText ------------------------------------------------------------------------

#define FK(id, kind, field, flags, ...) CFG_KEY(CFG_FormattedTextSettings, S_FTEXT, K_FTEXT_##id, kind, field, flags, __VA_ARGS__)
// Only the two texts go through the key table, for defaults and writing. The numeric fields are
// int16_t and are read and written one by one in FTextRead and FTextWrite.
const Key kFTextTexts[] = {FK(ASCII_TEMPLATE, Text, asciiTemplate, 0),
                            FK(HOTSPOT_TRIGGER_STRING, Text, hotspotTrigger, 0, .text = "!HOTSPOT!")};

// The text between the next two double quotes from *p on; false without them.
bool Quoted(const char*& p, std::string& out) {
    // p moves only on success, so a caller can try for a quoted part and go on from the same place
    // without one. From "Arial", "bold" the first call gives Arial and leaves p at the comma; an
    // empty pair of quotes gives an empty text and true.
    const char* a = strchr(p, '"');
    if (!a) return false;
    const char* b = strchr(a + 1, '"');
    if (!b) return false;
    out.assign(a + 1, b);
    p = b + 1;
    return true;
}

// The rest of a remap entry after the foreign name: system name, style, factors.
bool ParseRemap(const char* p, CFG_FontRemap& e) {
    // Only the system name is required. "Helv", "bold ", 1500, 500 gives Helv, the bold bit,
    // height 1.5 and width 0.5; "Helv" alone gives no style and both factors 1.0.
    std::string system;
    if (!Quoted(p, system)) return false;
    CopyText(e.system, sizeof e.system, system);
    e.style = 0;
    const char* comma = strchr(p, ',');
    if (comma) {
        p = comma + 1;
        std::string style;
        // The style is tried on a copy of p: in "Helv", 1500 no second quoted part follows, so p
        // stays after the comma and 1500 is read as the height factor.
        const char* q = p;
        if (Quoted(q, style)) {
            if (strcasestr(style.c_str(), "bold")) e.style |= CFG_FONT_BOLD;
            if (strcasestr(style.c_str(), "italic")) e.style |= CFG_FONT_ITALIC;
            // The shortened spellings underln and strkout are the ones StyleText writes; the two
            // places must agree. Matching is by substring and ignores case, so the words may come
            // in any order.
            if (strcasestr(style.c_str(), "underln")) e.style |= CFG_FONT_UNDERLINE;
            if (strcasestr(style.c_str(), "strkout")) e.style |= CFG_FONT_STRIKEOUT;
            p = q;
        }
    }
    long factors[2] = {0, 0};
    for (long& f : factors) {
        while (*p == ',' || *p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        char* end = nullptr;
        f = strtol(p, &end, 10);
        // Something that is no number ends the loop with the factor at 0.
        if (end == p) break;
        p = end;
    }
    // Factors are stored in thousandths, and 0 stands for not given, which means unscaled.
    e.heightFactor = factors[0] ? static_cast<float>(factors[0] / 1000.0) : 1.0f;
    e.widthFactor = factors[1] ? static_cast<float>(factors[1] / 1000.0) : 1.0f;
    return true;
}

// A key and value that the reader takes as a remap entry.
bool IsRemapEntry(const char* key, const char* value) {
    // Applies the same tests as ReadRemaps but throws the parsed entry away. FTextWrite uses it to
    // tell entries the table will write from entries it must keep, so a change to the accepted
    // forms belongs in both functions.
    CFG_FontRemap e{};
    const char* p = value;
    std::string foreign;
    if (strncasecmp(key, "FontNameXlat", 12) == 0) {
        if (!Quoted(p, foreign)) return false;
    } else if (value[0] != '"') {
        return false;
    }
    return ParseRemap(p, e);
}

void ReadRemaps(void* table) {
    const vx::later::Fonts& n = vx::later::Get().fonts;
    if (!table) return;
    // The table is emptied before the keys are fetched, so remaps dropped from the file do not
    // linger, and a section that cannot be listed leaves it empty.
    n.remapClear(table);
    char keys[8001];
    // Two terminators make an empty list, since the walk below steps from name to name until it
    // meets an empty one.
    keys[0] = keys[1] = 0;
    if (CFG_GetSectionTags(S_FTEXT, keys, sizeof keys, nullptr) != 0) return;
    for (const char* key = keys; *key; key += strlen(key) + 1) {
        char value[256];
        if (CFG_ReadIniStringByKeyText(S_FTEXT, key, "", value, sizeof value, nullptr) != 0) continue;
        CFG_FontRemap e{};
        const char* p = value;
        // Two forms are accepted. With a FontNameXlat key the value holds the foreign name first
        // and then the system name; otherwise the key itself is the foreign name and the value
        // must start with a quote, which passes over plain settings such as numbers.
        if (strncasecmp(key, "FontNameXlat", 12) == 0) {
            std::string foreign;
            if (!Quoted(p, foreign)) continue;
            CopyText(e.foreign, sizeof e.foreign, foreign);
        } else if (value[0] == '"') {
            CopyText(e.foreign, sizeof e.foreign, key);
        } else {
            continue;
        }
        if (ParseRemap(p, e)) n.remapDefine(table, &e);
    }
}

void FTextDefaults() {
    const vx::later::Fonts& n = vx::later::Get().fonts;
    CFG_FormattedTextSettings& d = g_ftextcfg.ftextDefaults;
    // The record is overwritten next, which would lose the only handle to the old table.
    if (d.remapTable) n.remapDestroy(d.remapTable);
    d = CFG_FormattedTextSettings{};
    SetDefaults(kFTextTexts, &d);
    d.pagePresentation = 1;
    d.remapTable = n.remapCreate();
    CFG_FormattedTextSettings& live = g_ftextcfg.ftext;
    // Assigning d also copies its table handle. The live record gets its own table back, or a new
    // one, because with a shared table a change to the live remaps would alter the defaults and
    // FTextClose would destroy it twice.
    void* keep = live.remapTable;
    live = d;
    live.remapTable = keep ? keep : n.remapCreate();
    // The kept table is reset by content, so its handle stays the same for whoever holds it.
    if (live.remapTable && d.remapTable) n.remapCopy(live.remapTable, d.remapTable);
}

void* FTextRead(uint32_t reload) {
    if (g_ftextcfg.ftextFlags.Begin(reload)) FTextDefaults();
    CFG_FormattedTextSettings& f = g_ftextcfg.ftext;
    if (reload && SettingsExists()) {
        const CFG_FormattedTextSettings& d = g_ftextcfg.ftextDefaults;
        f.msgIfNoMapping = static_cast<int16_t>(CFG_ReadIniInt(S_FTEXT, K_FTEXT_MSGIFNOMAPPING, d.msgIfNoMapping, nullptr));
        f.externalLoader = static_cast<int16_t>(CFG_ReadIniInt(S_FTEXT, K_FTEXT_EXTERNAL_LOADER, d.externalLoader, nullptr));
        // The borders key counts only while the view settings have the page outline off; otherwise
        // the field keeps the value it had.
        auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
        if (view && view->displayPageOutline == 0)
            f.borders = static_cast<int16_t>(CFG_ReadIniInt(S_FTEXT, K_FTEXT_BORDERS, d.borders, nullptr));
        f.pagePresentation =
            static_cast<int16_t>(CFG_ReadIniInt(S_FTEXT, K_FTEXT_PAGEPRESENTATION, d.pagePresentation, nullptr));
        CFG_ReadIniString(S_FTEXT, K_FTEXT_ASCII_TEMPLATE, d.asciiTemplate, f.asciiTemplate, sizeof f.asciiTemplate, nullptr);
        CFG_ReadIniString(S_FTEXT, K_FTEXT_HOTSPOT_TRIGGER_STRING, d.hotspotTrigger, f.hotspotTrigger,
                          sizeof f.hotspotTrigger, nullptr);
        ReadRemaps(f.remapTable);
        ClearPending(kPendingFText);
    }
    return &f;
}

std::string StyleText(uint32_t style) {
    std::string s;
    if (style & CFG_FONT_BOLD) s += "bold ";
    if (style & CFG_FONT_ITALIC) s += "italic ";
    if (style & CFG_FONT_UNDERLINE) s += "underln ";
    if (style & CFG_FONT_STRIKEOUT) s += "strkout ";
    return s;
}

VXSTATUS FTextWrite(const void* record, uint32_t write) {
    FTextRead(0);
    CFG_FormattedTextSettings& f = g_ftextcfg.ftext;
    const vx::later::Fonts& n = vx::later::Get().fonts;
    if (record && record != &f) {
        const auto* in = static_cast<const CFG_FormattedTextSettings*>(record);
        // Copied field by field, since a plain assignment would replace the live table handle with
        // the caller's. The remaps are copied from table to table instead.
        memcpy(f.asciiTemplate, in->asciiTemplate, sizeof f.asciiTemplate);
        memcpy(f.hotspotTrigger, in->hotspotTrigger, sizeof f.hotspotTrigger);
        f.pagePresentation = in->pagePresentation;
        f.msgIfNoMapping = in->msgIfNoMapping;
        f.externalLoader = in->externalLoader;
        f.borders = in->borders;
        if (in->remapTable && in->remapTable != f.remapTable && f.remapTable)
            n.remapCopy(f.remapTable, in->remapTable);
    }
    if (!WriteNow(write, kPendingFText)) return 0;
    std::string section = MsgText(S_FTEXT);
    // The section is rewritten whole: what this writer does not write itself is kept as read,
    // and so are the remap entries while no font library holds a table to write them from.
    const bool fromTable = f.remapTable != nullptr;
    std::vector<std::pair<std::string, std::string>> kept;
    if (const IniSection* sec = CachedCopy(SettingsPath())->FindSection(section.c_str())) {
        std::vector<std::string> written;
        // These must be exactly the keys written by name further down. One missing here would be
        // kept as well as written; one listed but not written would vanish from the file.
        for (uint16_t id : {K_FTEXT_PAGEPRESENTATION, K_FTEXT_BORDERS, K_FTEXT_ASCII_TEMPLATE,
                            K_FTEXT_HOTSPOT_TRIGGER_STRING, K_FTEXT_EXTERNAL_LOADER, K_FTEXT_MSGIFNOMAPPING}) {
            std::string k = MsgText(id);
            written.push_back(Lower(k.data(), k.size()));
        }
        for (const IniEntry& e : sec->entries) {
            // The comparison uses lower-case names. Lines without a key are not carried over.
            if (!e.hasKey || std::find(written.begin(), written.end(), e.key) != written.end()) continue;
            if (fromTable && IsRemapEntry(e.spelled.c_str(), e.value.c_str())) continue;
            kept.emplace_back(e.spelled, e.value);
        }
    }
    // Deletes the section, so everything to be kept must have been collected by now. From here on
    // a failed write clears ok but does not stop the remaining ones.
    bool ok = CFG_PutIniSection(section.c_str(), nullptr) == 0;
    for (const auto& [key, value] : kept)
        ok &= CFG_WriteIniStringByKeyText(S_FTEXT, key.c_str(), value.c_str(), nullptr) == 0;
    if (fromTable) {
        for (int32_t i = 0;; ++i) {
            const CFG_FontRemap* e = n.remapQuery(f.remapTable, i);
            if (!e) break;
            // Entries mapped to EmbeddedFont stay in the table but never reach the file.
            if (strcasecmp(e->system, "EmbeddedFont") == 0) continue;
            char value[512];
            snprintf(value, sizeof value, "\"%s\", \"%s\", %ld, %ld", e->system, StyleText(e->style).c_str(),
                     static_cast<long>(e->heightFactor * 1000.0), static_cast<long>(e->widthFactor * 1000.0));
            // The foreign name becomes the key, so an entry read in the FontNameXlat form is
            // written back in the shorter one.
            ok &= CFG_WriteIniStringByKeyText(S_FTEXT, e->foreign, value, nullptr) == 0;
        }
    }
    ok &= CFG_WriteIniInt(S_FTEXT, K_FTEXT_PAGEPRESENTATION, f.pagePresentation, nullptr) == 0;
    ok &= CFG_WriteIniInt(S_FTEXT, K_FTEXT_BORDERS, f.borders, nullptr) == 0;
    ok &= WriteKeys(kFTextTexts, &f);
    // Left out when 0; as the old key went with the section, the next reload then takes the
    // default.
    if (f.externalLoader) ok &= CFG_WriteIniInt(S_FTEXT, K_FTEXT_EXTERNAL_LOADER, f.externalLoader, nullptr) == 0;
    // The section was deleted above: without this the setting would be lost.
    ok &= CFG_WriteIniInt(S_FTEXT, K_FTEXT_MSGIFNOMAPPING, f.msgIfNoMapping, nullptr) == 0;
    return ok ? 0 : -1;
}

void FTextClose() {
    const vx::later::Fonts& n = vx::later::Get().fonts;
    for (CFG_FormattedTextSettings* r : {&g_ftextcfg.ftext, &g_ftextcfg.ftextDefaults}) {
        if (r->remapTable) n.remapDestroy(r->remapTable);
        // Cleared so that the next FTextDefaults neither destroys nor keeps a dead handle.
        r->remapTable = nullptr;
    }
    g_ftextcfg.ftextFlags.Reset();
}

// ---- Text Search --------------------------------------------------------------------------

#define TK(id, kind, field, ...) CFG_KEY(CFG_TextSearchSettings, S_TSEARCH, K_TSEARCH_##id, kind, field, 0, __VA_ARGS__)
const Key kSearch[] = {
    TK(SEARCH_STRING, Text, searchString),
    TK(MATCH_CASE, Int, matchCase),
    TK(WHOLE_WORDS, Int, wholeWords),
    TK(SEARCH_DIRECTION, Int, direction),
    TK(TEXT_SEARCH_RECT, Rect, rect),
    TK(TEXT_SEARCH_HIGHLIGHT_COLOUR, Colour, highlightColour, .number = 0xFFFF00),
    TK(TEXT_SEARCH_HIGHLIGHT_BLINK, Int, blink),
};

void* SearchRead(uint32_t reload) {
    CFG_TextSearchSettings& s = g_ftextcfg.search;
    if (g_ftextcfg.searchFlags.Begin(reload)) {
        s = CFG_TextSearchSettings{};
        SetDefaults(kSearch, &s);
        // The character set is no entry of kSearch, so its default is set by hand, and its key is
        // read and written by hand as a script name.
        s.charset = 1;
    }
    if (reload && SettingsExists()) {
        ClearPending(kPendingSearch);
        ReadKeys(kSearch, &s);
        std::string group;
        if (ReadText(S_TSEARCH, K_TSEARCH_LANGUAGE_GROUP, group))
            vx::later::Get().fonts.charsetFromName(&s.charset, group.c_str());
    }
    return &s;
}

VXSTATUS SearchWrite(const void* record, uint32_t write) {
    SearchRead(0);
    CFG_TextSearchSettings& s = g_ftextcfg.search;
    if (record && record != &s) s = *static_cast<const CFG_TextSearchSettings*>(record);
    if (!WriteNow(write, kPendingSearch)) return 0;
    bool ok = WriteKeys(kSearch, &s);
    // Without a character set or a name for it, the language group key is not touched.
    const char* script = s.charset != 0 ? vx::later::Get().fonts.scriptName(s.charset) : nullptr;
    if (script) ok &= CFG_WriteIniString(S_TSEARCH, K_TSEARCH_LANGUAGE_GROUP, script, nullptr) == 0;
    return ok ? 0 : -1;
}

void SearchClose() { g_ftextcfg.searchFlags.Reset(); }

} // namespace

// Each entry ties the three functions to the same pending bit that they pass to ClearPending and
// WriteNow.
constinit const Category vx::cfg::kAsciiTextCategory{AsciiRead, AsciiWrite, AsciiClose, kPendingAscii};
constinit const Category vx::cfg::kFormattedTextCategory{FTextRead, FTextWrite, FTextClose, kPendingFText};
constinit const Category vx::cfg::kTextSearchCategory{SearchRead, SearchWrite, SearchClose, kPendingSearch};
