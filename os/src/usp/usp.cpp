// The complex-script module "usp10.dll": ICU gives the items (bidirectional levels, scripts)
// and the break attributes, HarfBuzz shapes on the face os/font selected into the context.
// Positions are in font units scaled by the font's own pixels per unit and rounded per glyph,
// as os/font's advances are, so shaped Latin text measures as the font draws it.
#include "usp_internal.h"

#include "os/never_destroyed.h"
#include "os/usp.h"
#include "os/folders.h"
#include "os/module.h"
#include "os/profile.h"
#include "os/text.h"
#include "../font/font_internal.h"
#include "../lazy_library.h"

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace os::usp::lib {
// Turns text into positioned glyphs in stages that callers run one by one or through a single
// analysed string. ScriptItemize cuts the text into runs of one script and one level, ScriptShape
// makes glyphs and a character-to-glyph map, ScriptPlace scales their positions to pixels, and
// ScriptGetLogicalWidths spreads these over the characters. Shaping must come before placing on
// the same cache, since kerning and offsets are handed over there. ScriptStringAnalyse runs the
// whole chain and stores the result under an id until ScriptStringFree. Caches, strings, per-face
// shapers and the on/off switch share one state object.
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_add_utf16)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_create)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_get_glyph_infos)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_get_glyph_positions)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_reset)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_set_cluster_level)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_set_direction)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_set_language)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_buffer_set_script)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_face_destroy)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_font_create)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_font_destroy)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_font_get_face)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_font_get_glyph_h_advance)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_font_set_scale)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_ft_face_create_referenced)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_language_get_default)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_ot_font_set_funcs)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_ot_layout_get_glyph_class)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_ot_layout_has_glyph_classes)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_script_from_string)
OS_LAZY_ENTRY("libharfbuzz.so.0", hb_shape)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), u_charType)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), u_hasBinaryProperty)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), u_isUWhiteSpace)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubidi_close)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubidi_getLevels)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubidi_openSized)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubidi_reorderVisual)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubidi_setPara)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubrk_close)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubrk_first)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubrk_next)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), ubrk_open)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), uscript_getScript)
OS_LAZY_ENTRY("libicuuc.so." OS_LAZY_STR(U_ICU_VERSION_MAJOR_NUM), uscript_getShortName)
} // namespace os::usp::lib

namespace os::usp {
namespace {

using os::font::internal::Face;
using os::font::internal::FontObj;
using os::font::internal::Round;

constexpr const char* kModule = "usp10.dll";
// A text longer than this is refused: the module's buffers grow with it.
constexpr int kMaxText = 1 << 22;

// One HarfBuzz font per face, at the face's own units.
struct Shaper {
    // Holding the face keeps its address from being reused while UspState::shapers has it as a
    // key. The destructor body runs before this member is released, so the HarfBuzz font goes
    // first.
    std::shared_ptr<Face> face;
    hb_font_t* font = nullptr;
    bool classes = false;   // the face classes its glyphs (marks)
    ~Shaper() {
        if (font) lib::hb_font_destroy(font);
    }
};

// A cache: the face and pixel scale of the font it was filled for, and the positions of the
// glyphs it shaped last, which placing them again reads back.
struct Cache {
    // Borrowed from UspState::shapers and null until CacheFor fills the cache. A null here is what
    // makes a call without a context end in E_PENDING.
    Shaper* shaper = nullptr;
    // Pixels per font unit, across and down. They are compared exactly with the selected font's
    // values, so a change of size refills the cache even when the face stays the same.
    double sx = 0, sy = 0;
    // Glyph g of this list has its position at index g of lastPositions. Both lists are set and
    // cleared together, and positions stay in font units until ScriptPlace scales them.
    std::vector<uint16_t> lastGlyphs;
    std::vector<hb_glyph_position_t> lastPositions;
};

// The stored result of ScriptStringAnalyse. Widths and attributes are indexed by UTF-16 unit in
// reading order, glyphs and advances by place on the line, so an index of one group means nothing
// in the other.
struct Analysis {
    HDC dc = 0;
    int length = 0;
    std::vector<int32_t> widths;        // logical order
    std::vector<uint32_t> glyphs;       // display order
    std::vector<int32_t> advances;
    std::vector<ScriptLogAttr> attrs;
    Size size;
};

// State shared by the calls of this module. Caches point into shapers, and callers hold plain ids
// that are looked up anew on each call, so a stale id is found missing instead of being followed
// as a pointer.
struct UspState {
    bool available = true;
    bool forced = false;          // SetAvailable decided; the configuration is not read
    bool configRead = false;
    std::string configFile;       // the configuration the switch was read from
    uint32_t nextId = 1;
    std::map<const Face*, std::unique_ptr<Shaper>> shapers;
    std::map<uint32_t, Cache> caches;
    std::map<uint32_t, Analysis> strings;
};
os::BuiltAtLoad<UspState> g_uspStore{};
UspState& g_usp = g_uspStore.value();

// Caches and strings draw from one counter, so no live cache and live string share an id. Zero is
// kept for "no object": when the counter wraps after 0xFFFFFFFF it restarts at 1, and ids still in
// use are stepped over.
uint32_t NewId() {
    uint32_t id = g_usp.nextId++;
    if (g_usp.nextId == 0) g_usp.nextId = 1;
    while (g_usp.caches.count(id) || g_usp.strings.count(id) || id == 0) id = g_usp.nextId++;
    return id;
}

// Finds the face's shaper or builds it on first use. The returned pointer stays good when more
// shapers are added, because the map owns each one through its own allocation.
Shaper* ShaperOf(FontObj* f) {
    auto it = g_usp.shapers.find(f->face.get());
    if (it != g_usp.shapers.end()) return it->second.get();
    FT_Face ft = f->face->ft;
    if (!ft) return nullptr;
    auto s = std::make_unique<Shaper>();
    s->face = f->face;
    hb_face_t* face = lib::hb_ft_face_create_referenced(ft);
    s->font = lib::hb_font_create(face);
    // hb_font_create took its own reference to the HarfBuzz face, so dropping this one leaves the
    // face alive for as long as the font.
    lib::hb_face_destroy(face);
    // With the scale set to the em size, HarfBuzz answers in font units. One shaper therefore
    // serves every pixel size of the face, and size enters through the cache's sx and sy.
    const int upem = static_cast<int>(ft->units_per_EM);
    lib::hb_font_set_scale(s->font, upem, upem);
    // Metrics are read from the font's own tables and so don't depend on the size currently set on
    // the FreeType face.
    lib::hb_ot_font_set_funcs(s->font);
    s->classes = lib::hb_ot_layout_has_glyph_classes(lib::hb_font_get_face(s->font));
    Shaper* raw = s.get();
    g_usp.shapers[f->face.get()] = std::move(s);
    return raw;
}

// The cache filled for the context's font: made or refilled when the font changed. Without
// a context, a filled cache serves alone (E_PENDING when it is empty).
int32_t CacheFor(HDC dc, ScriptCache* id, Cache** out) {
    // An id that is no longer in the map is reset to 0 and then treated like an empty cache: with
    // a usable context it gets a new id further down.
    Cache* c = nullptr;
    if (id && *id) {
        auto it = g_usp.caches.find(*id);
        if (it != g_usp.caches.end()) c = &it->second;
        else *id = 0;
    }
    FontObj* f = dc ? os::font::internal::DcFont(dc) : nullptr;
    // This branch also covers a context that yields no font: a filled cache still serves it. With
    // an empty cache the result tells the two cases apart, E_FAIL for a given context and
    // E_PENDING for none.
    if (!f) {
        if (c && c->shaper) {
            *out = c;
            return S_OK;
        }
        return dc ? E_FAIL : E_PENDING;
    }
    Shaper* s = ShaperOf(f);
    if (!s) return E_FAIL;
    const double upem = f->face->ft->units_per_EM;
    // For example 16 pixels per em on a 2048-unit em gives 0.0078125, so an offset of 1024 units
    // becomes 8 pixels.
    const double sy = f->ppem / upem;
    if (!c) {
        if (!id) return E_INVALIDARG;
        *id = NewId();
        c = &g_usp.caches[*id];
    }
    // The remembered glyph list must go when the font changes. Glyph numbers of two faces can
    // coincide, and ScriptPlace would then take the old face's positions for the new one's.
    if (c->shaper != s || c->sx != f->sx || c->sy != sy) {
        c->shaper = s;
        c->sx = f->sx;
        c->sy = sy;
        c->lastGlyphs.clear();
        c->lastPositions.clear();
    }
    *out = c;
    return S_OK;
}

// Script codes are ICU's value plus one, as ScriptItemize stores them, which leaves 0 free for "no
// script rules". The ICU short name, such as "Latn", is the four-letter tag HarfBuzz parses; -1
// tells it the string is zero-terminated.
hb_script_t HbScript(uint16_t code) {
    if (code == 0) return HB_SCRIPT_UNKNOWN;
    const char* name = lib::uscript_getShortName(static_cast<UScriptCode>(code - 1));
    if (!name) return HB_SCRIPT_UNKNOWN;
    return lib::hb_script_from_string(name, -1);
}

// A character that needs no glyph of its own: controls, spaces of other kinds, format marks.
bool NeedsNoGlyph(UChar32 c) {
    return lib::u_charType(c) == U_CONTROL_CHAR || lib::u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           lib::u_isUWhiteSpace(c);
}

// The switch of the configuration file, read again when the folders name another file.
void ReadConfig() {
    // A choice made through SetAvailable outranks the file until FollowConfiguration clears the
    // flag.
    if (g_usp.forced) return;
    std::string file = os::folders::ConfigFile();
    // Only a change of the file's name is noticed here. An edit to the same file takes effect
    // after configRead has been cleared, as FollowConfiguration does.
    if (g_usp.configRead && file == g_usp.configFile) return;
    g_usp.configRead = true;
    // A missing entry counts as "1", and a value other than exactly "0" leaves the module on. The
    // name is moved into configFile afterwards because this call still needs it.
    g_usp.available = os::profile::GetString(file, "Modules", "usp10", "1") != "0";
    g_usp.configFile = std::move(file);
    os::module::SetSystemModule(kModule, g_usp.available);
}

// One item's result, held until the levels of the items are known and they can be joined. Glyphs
// and advances are in display order within the item, widths in character order.
struct Shaped {
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> advances;
    std::vector<int32_t> widths;   // per character
};

// Shapes one item whole, retried without script rules when the font lacks the script.
int32_t ShapeItem(HDC dc, ScriptCache* cache, const char16_t* text, int count, ScriptAnalysis a, Shaped* out) {
    // Runs shape, place and widths on one cache, in that order. The analysis is taken by value, so
    // dropping the script for a retry leaves the caller's item as it was.
    std::vector<uint16_t> glyphs, clusters(static_cast<size_t>(count));
    std::vector<ScriptVisAttr> vis;
    int n = 0;
    int32_t hr = E_FAIL;
    // The first guess is one and a half glyphs per character plus 16, so 10 characters get room
    // for 31. When that is too small, the loop doubles it up to 0xFFFF, the most ScriptShape will
    // return.
    size_t cap = static_cast<size_t>(count) * 3 / 2 + 16;
    for (int attempt = 0; attempt < 6; ++attempt) {
        glyphs.resize(cap);
        vis.resize(cap);
        hr = ScriptShape(dc, cache, text, count, static_cast<int>(cap), &a, glyphs.data(), clusters.data(),
                         vis.data(), &n);
        // Script 0 makes HarfBuzz shape for an unknown script and also turns off ScriptShape's
        // missing-glyph test, so this retry can succeed with glyph 0 where the font has nothing.
        // The test for a non-zero script keeps it from happening twice.
        if (hr == USP_E_SCRIPT_NOT_IN_FONT && a.script != 0) a.script = 0;
        else if (hr == E_OUTOFMEMORY && cap < 0xFFFF) cap = std::min<size_t>(cap * 2, 0xFFFF);
        else break;
    }
    if (hr != S_OK) return hr;
    std::vector<int32_t> adv(static_cast<size_t>(n));
    std::vector<GOffset> off(static_cast<size_t>(n));
    Abc abc;
    if ((hr = ScriptPlace(dc, cache, glyphs.data(), n, vis.data(), &a, adv.data(), off.data(), &abc)) != S_OK) return hr;
    std::vector<int32_t> w(static_cast<size_t>(count));
    if ((hr = ScriptGetLogicalWidths(&a, count, n, adv.data(), clusters.data(), vis.data(), w.data())) != S_OK)
        return hr;
    // The glyph buffer is as large as the capacity tried, so just the first n entries are copied.
    out->glyphs.assign(glyphs.begin(), glyphs.begin() + n);
    out->advances = std::move(adv);
    out->widths = std::move(w);
    return S_OK;
}

// The code page of a character set's 8-bit text.
uint32_t CodePageOf(int charset) {
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 1252;
    }
}

} // namespace

namespace detail {
// Registers the entry points under the names they are looked up by, then publishes the switch.
void SeedModule() {
    struct Entry {
        const char* name;
        void* address;
    };
    const Entry entries[] = {
        {"ScriptItemize", reinterpret_cast<void*>(&ScriptItemize)},
        {"ScriptShape", reinterpret_cast<void*>(&ScriptShape)},
        {"ScriptPlace", reinterpret_cast<void*>(&ScriptPlace)},
        {"ScriptGetLogicalWidths", reinterpret_cast<void*>(&ScriptGetLogicalWidths)},
        {"ScriptBreak", reinterpret_cast<void*>(&ScriptBreak)},
        {"ScriptFreeCache", reinterpret_cast<void*>(&ScriptFreeCache)},
        {"ScriptStringAnalyse", reinterpret_cast<void*>(&ScriptStringAnalyse)},
        {"ScriptString_pSize", reinterpret_cast<void*>(&ScriptString_pSize)},
        {"ScriptStringGetLogicalWidths", reinterpret_cast<void*>(&ScriptStringGetLogicalWidths)},
        {"ScriptStringOut", reinterpret_cast<void*>(&ScriptStringOut)},
        {"ScriptStringFree", reinterpret_cast<void*>(&ScriptStringFree)},
    };
    for (const Entry& e : entries) os::module::SetSystemEntry(kModule, e.name, e.address);
    // Forgetting the earlier read makes seeding take the switch from the file again, even when the
    // file's name has not changed.
    g_usp.configRead = false;
    ReadConfig();
    // ReadConfig returns early when SetAvailable has decided, without publishing anything, so the
    // switch is set here for that case.
    os::module::SetSystemModule(kModule, g_usp.available);
}
} // namespace detail

void SetAvailable(bool on) {
    g_usp.forced = true;
    g_usp.available = on;
    os::module::SetSystemModule(kModule, on);
}
void FollowConfiguration() {
    g_usp.forced = false;
    g_usp.configRead = false;
    ReadConfig();
}
bool Available() {
    ReadConfig();
    return g_usp.available;
}
// Counts what callers still have to free. Shapers are left out because they stay after the caches
// using them are gone.
int LiveObjects() { return static_cast<int>(g_usp.caches.size() + g_usp.strings.size()); }

// Writes the items in reading order plus one terminating entry, which is why fewer than two slots
// are refused. For two Latin letters, a space and two Hebrew letters the levels are 0,0,0,1,1 and
// the space joins the Latin: items start at 0 and 3, the terminator is at 5 and the count is 2.
int32_t ScriptItemize(const char16_t* text, int count, int maxItems, const void*, const void*, ScriptItem* items,
                      int* itemCount) try {
    if (itemCount) *itemCount = 0;
    if (!text || count <= 0 || count > kMaxText || !items || maxItems < 2) return E_INVALIDARG;
    const auto* u = reinterpret_cast<const UChar*>(text);
    // Level 0 is the fallback: if ICU can't resolve the text, it is treated as running left to
    // right and the call goes on.
    std::vector<UBiDiLevel> levels(static_cast<size_t>(count), 0);
    UErrorCode err = U_ZERO_ERROR;
    if (UBiDi* bidi = lib::ubidi_openSized(count, 0, &err)) {
        // The paragraph's direction comes from its first strong character and is left to right
        // when there is none.
        lib::ubidi_setPara(bidi, u, count, UBIDI_DEFAULT_LTR, nullptr, &err);
        if (U_SUCCESS(err)) {
            const UBiDiLevel* l = lib::ubidi_getLevels(bidi, &err);
            if (U_SUCCESS(err) && l) std::copy(l, l + count, levels.begin());
        }
        lib::ubidi_close(bidi);
    }
    // Scripts by code point: common and inherited characters join the script around them.
    std::vector<UScriptCode> scripts(static_cast<size_t>(count), USCRIPT_COMMON);
    UScriptCode last = USCRIPT_COMMON;
    for (int i = 0; i < count;) {
        int start = i;
        UChar32 c;
        U16_NEXT(u, i, count, c);
        UErrorCode e = U_ZERO_ERROR;
        UScriptCode s = lib::uscript_getScript(c, &e);
        if (U_FAILURE(e) || s == USCRIPT_INHERITED || s == USCRIPT_COMMON || s == USCRIPT_UNKNOWN) s = last;
        else last = s;
        // Both halves of a surrogate pair get the same script, so an item never starts inside a
        // pair on account of its script.
        for (int k = start; k < i; ++k) scripts[static_cast<size_t>(k)] = s;
    }
    // Leading common characters take the first real script.
    UScriptCode first = USCRIPT_COMMON;
    for (UScriptCode s : scripts)
        if (s != USCRIPT_COMMON) {
            first = s;
            break;
        }
    // Text made of common characters alone, such as digits, has no real script to take. It stays
    // common, which is stored as 1, so itemizing does not yield the special value 0.
    for (size_t k = 0; k < scripts.size() && scripts[k] == USCRIPT_COMMON; ++k) scripts[k] = first;

    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && scripts[static_cast<size_t>(i)] == scripts[static_cast<size_t>(i) - 1] &&
            levels[static_cast<size_t>(i)] == levels[static_cast<size_t>(i) - 1])
            continue;
        // One slot is held back for the terminator. On this return the count is still 0, although
        // some items have been written.
        if (n >= maxItems - 1) return E_OUTOFMEMORY;
        ScriptItem& it = items[n++];
        it.charPos = i;
        it.a.script = static_cast<uint16_t>(scripts[static_cast<size_t>(i)] + 1);
        it.a.bidiLevel = levels[static_cast<size_t>(i)];
        // Odd levels run right to left; an even level such as 2, for a number inside right-to-left
        // text, runs left to right.
        it.a.rtl = levels[static_cast<size_t>(i)] & 1;
    }
    // The terminator's position is the text length, so the length of item i is items[i +
    // 1].charPos - items[i].charPos, for the last item too.
    items[n] = ScriptItem{};
    items[n].charPos = count;
    *itemCount = n;
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

// Shapes one item and fills two maps: vis by glyph and logClust by character. Output arrays are
// written after the tests for room and missing glyphs have passed, so a failed call leaves them
// alone.
int32_t ScriptShape(HDC dc, ScriptCache* cacheId, const char16_t* chars, int count, int maxGlyphs,
                    ScriptAnalysis* a, uint16_t* glyphs, uint16_t* logClust, ScriptVisAttr* vis, int* glyphCount) try {
    if (glyphCount) *glyphCount = 0;
    if (!cacheId || !chars || count <= 0 || count > kMaxText || maxGlyphs < 1 || !a || !glyphs || !logClust || !vis ||
        !glyphCount)
        return E_INVALIDARG;
    Cache* c = nullptr;
    if (int32_t hr = CacheFor(dc, cacheId, &c); hr != S_OK) return hr;
    // One buffer serves every call: shaping is on the caller's thread only.
    static hb_buffer_t* const buf = lib::hb_buffer_create();
    // The reset drops the previous call's text together with its direction, script and language,
    // so all of these are set again below.
    lib::hb_buffer_reset(buf);
    lib::hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(chars), count, 0, count);
    lib::hb_buffer_set_direction(buf, a->rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    lib::hb_buffer_set_script(buf, HbScript(a->script));
    lib::hb_buffer_set_language(buf, lib::hb_language_get_default());
    // Clusters are whole graphemes and run in one direction, so the glyphs of a cluster sit side
    // by side. ScriptGetLogicalWidths depends on this when it takes a cluster as a range of
    // glyphs.
    lib::hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    lib::hb_shape(c->shaper->font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = lib::hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = lib::hb_buffer_get_glyph_positions(buf, &n);
    int32_t hr = S_OK;
    // Cluster entries are 16-bit glyph indexes, hence the fixed limit besides the caller's own.
    if (n > static_cast<unsigned>(maxGlyphs) || n > 0xFFFF) hr = E_OUTOFMEMORY;
    // Glyph 0 is the font's missing-glyph box. It counts as lack of the script unless the
    // character at the cluster's start would show nothing anyway, such as a control or a space.
    if (hr == S_OK && a->script != 0)
        for (unsigned g = 0; g < n; ++g)
            if (info[g].codepoint == 0 && info[g].cluster < static_cast<unsigned>(count)) {
                UChar32 ch;
                int k = static_cast<int>(info[g].cluster);
                U16_NEXT(chars, k, count, ch);
                if (!NeedsNoGlyph(ch)) {
                    hr = USP_E_SCRIPT_NOT_IN_FONT;
                    break;
                }
            }
    if (hr != S_OK) return hr;
    // For each character that starts a cluster, the lowest glyph index of that cluster; -1 marks
    // characters with no entry of their own.
    std::vector<int32_t> firstGlyph(static_cast<size_t>(count), -1);
    for (unsigned g = 0; g < n; ++g) {
        glyphs[g] = static_cast<uint16_t>(info[g].codepoint);
        const unsigned cl = std::min<unsigned>(info[g].cluster, static_cast<unsigned>(count - 1));
        const bool start = firstGlyph[cl] < 0;
        if (start) firstGlyph[cl] = static_cast<int32_t>(g);
        vis[g] = ScriptVisAttr{};
        vis[g].clusterStart = start;
        vis[g].zeroWidth = pos[g].x_advance == 0;
        vis[g].diacritic = c->shaper->classes &&
                           lib::hb_ot_layout_get_glyph_class(lib::hb_font_get_face(c->shaper->font), info[g].codepoint) ==
                               HB_OT_LAYOUT_GLYPH_CLASS_MARK;
    }
    // Characters inside a cluster repeat the entry of the one before them. A letter with a
    // combining mark drawn as one glyph, then another letter, gives first glyphs 0, -1, 1 and the
    // map 0, 0, 1. In right-to-left items the values fall instead of rise.
    int32_t prev = 0;
    for (int i = 0; i < count; ++i) {
        if (firstGlyph[static_cast<size_t>(i)] >= 0) prev = firstGlyph[static_cast<size_t>(i)];
        logClust[i] = static_cast<uint16_t>(prev);
    }
    // HarfBuzz owns the position array and reuses it at the next shaping, so a copy is kept for
    // ScriptPlace.
    c->lastGlyphs.assign(glyphs, glyphs + n);
    c->lastPositions.assign(pos, pos + n);
    *glyphCount = static_cast<int>(n);
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

int32_t ScriptPlace(HDC dc, ScriptCache* cacheId, const uint16_t* glyphs, int count, const ScriptVisAttr* vis,
                    ScriptAnalysis* a, int32_t* advances, GOffset* offsets, Abc* abc) try {
    if (!cacheId || !glyphs || count <= 0 || count > kMaxText || !vis || !a || !advances) return E_INVALIDARG;
    Cache* c = nullptr;
    if (int32_t hr = CacheFor(dc, cacheId, &c); hr != S_OK) return hr;
    // The glyph list itself is the key. If another item was shaped on this cache in between, or
    // the caller changed a glyph, the lists differ and each glyph gets its plain advance with no
    // kerning and no offset.
    const bool same = c->lastGlyphs.size() == static_cast<size_t>(count) &&
                      std::equal(glyphs, glyphs + count, c->lastGlyphs.begin());
    int64_t total = 0;
    for (int g = 0; g < count; ++g) {
        int32_t ax, dx = 0, dy = 0;
        if (same) {
            const hb_glyph_position_t& p = c->lastPositions[static_cast<size_t>(g)];
            ax = Round(p.x_advance * c->sx);
            dx = Round(p.x_offset * c->sx);
            dy = Round(p.y_offset * c->sy);
        } else {
            ax = Round(lib::hb_font_get_glyph_h_advance(c->shaper->font, glyphs[g]) * c->sx);
        }
        advances[g] = ax;
        if (offsets) offsets[g] = GOffset{dx, dy};
        // The total adds advances that are already rounded, so it matches the sum of the array the
        // caller receives, unless it is clamped to the range 0 to INT32_MAX.
        total += ax;
    }
    if (abc) *abc = Abc{0, static_cast<uint32_t>(std::clamp<int64_t>(total, 0, INT32_MAX)), 0};
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

// Shares each cluster's advance among its characters. With the map 0,0,2 and glyph widths 5,2,6,
// the first cluster owns glyphs 0 and 1, so 7 is split into 4 and 3, and the last character gets
// 6.
int32_t ScriptGetLogicalWidths(const ScriptAnalysis* a, int chars, int glyphs, const int32_t* widths,
                               const uint16_t* logClust, const ScriptVisAttr*, int32_t* dx) try {
    if (!a || chars <= 0 || glyphs < 0 || !logClust || !dx || (glyphs > 0 && !widths)) return E_INVALIDARG;
    for (int i = 0; i < chars; ++i)
        if (logClust[i] >= glyphs && glyphs > 0) return E_INVALIDARG;
    // A cluster is the characters sharing a first glyph; its glyphs run to the next cluster's.
    std::vector<uint16_t> starts(logClust, logClust + chars);
    // In right-to-left items the next cluster in the text has a lower glyph index. Sorting the
    // starts lets the search below find where a cluster's glyphs end in either direction.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (int i = 0; i < chars;) {
        int j = i + 1;
        while (j < chars && logClust[j] == logClust[i]) ++j;
        const int g0 = glyphs ? logClust[i] : 0;
        auto next = std::upper_bound(starts.begin(), starts.end(), logClust[i]);
        const int g1 = glyphs == 0 ? 0 : next == starts.end() ? glyphs : *next;
        int64_t w = 0;
        for (int g = g0; g < g1; ++g) w += widths[g];
        const int k = j - i;
        const int64_t each = w / k;
        for (int m = i; m < j; ++m) dx[m] = static_cast<int32_t>(each);
        // The remainder of the division goes to the cluster's first character, so the widths add
        // up to the cluster's advance exactly.
        dx[i] += static_cast<int32_t>(w - each * k);
        i = j;
    }
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

int32_t ScriptBreak(const char16_t* chars, int count, const ScriptAnalysis* a, ScriptLogAttr* attrs) try {
    if (!chars || count <= 0 || count > kMaxText || !a || !attrs) return E_INVALIDARG;
    const auto* u = reinterpret_cast<const UChar*>(chars);
    for (int i = 0; i < count; ++i) attrs[i] = ScriptLogAttr{};
    // Sets one flag at each boundary of the given kind. The boundary at the end of the text has no
    // character and is dropped, and if ICU can't open the iterator the flag stays 0 throughout.
    auto mark = [&](UBreakIteratorType type, uint8_t ScriptLogAttr::*field) {
        UErrorCode err = U_ZERO_ERROR;
        UBreakIterator* bi = lib::ubrk_open(type, "", u, count, &err);
        if (U_FAILURE(err) || !bi) return;
        for (int32_t b = lib::ubrk_first(bi); b != UBRK_DONE; b = lib::ubrk_next(bi))
            if (b >= 0 && b < count) attrs[b].*field = 1;
        lib::ubrk_close(bi);
    };
    mark(UBRK_LINE, &ScriptLogAttr::softBreak);
    mark(UBRK_CHARACTER, &ScriptLogAttr::charStop);
    mark(UBRK_WORD, &ScriptLogAttr::wordStop);
    // ICU reports the start of the text as a boundary, but no line can be broken before the first
    // character.
    attrs[0].softBreak = 0;
    for (int i = 0; i < count;) {
        const int start = i;
        UChar32 c;
        U16_NEXT(u, i, count, c);
        // The three exceptions are the no-break spaces, which Unicode counts as white space. The
        // flag goes on the first unit of a character.
        if (lib::u_isUWhiteSpace(c) && c != 0x00A0 && c != 0x202F && c != 0x2007) attrs[start].whiteSpace = 1;
        // U16_NEXT joins a proper pair into one code point, so a surrogate value left here is an
        // unpaired half.
        if (U_IS_SURROGATE(c)) attrs[start].invalid = 1;
    }
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

// Frees the positions and the id but not the shaper, which the next cache for the same face picks
// up. An id that is already gone is no error.
int32_t ScriptFreeCache(ScriptCache* cache) {
    if (!cache) return E_INVALIDARG;
    if (*cache) g_usp.caches.erase(*cache);
    *cache = 0;
    return S_OK;
}

// Itemizes, shapes each item, puts the items in display order and stores the result. The length
// counts UTF-16 units when the character set is -1 and bytes otherwise.
int32_t ScriptStringAnalyse(HDC dc, const void* string, int length, int, int charset, uint32_t flags, int,
                            const void*, const void*, const int32_t* dx, const void*, const uint8_t*,
                            ScriptStringAnalysis* out) try {
    if (out) *out = 0;
    if (!dc || !string || length <= 0 || length > kMaxText || !out) return E_INVALIDARG;
    std::u16string text;
    if (charset == -1) {
        text.assign(static_cast<const char16_t*>(string), static_cast<size_t>(length));
    } else {
        const uint32_t cp = CodePageOf(charset);
        text = os::text::ToUtf16(cp, std::string_view(static_cast<const char*>(string), static_cast<size_t>(length)));
        if (text.empty()) return E_INVALIDARG;
    }
    // From here on everything counts UTF-16 units. Four bytes holding two double-byte characters
    // give a count of 2, and dx and the stored widths are indexed by that.
    const int count = static_cast<int>(text.size());
    // At worst each unit is an item of its own, and the terminator needs one more slot, so
    // itemizing can't run out of room.
    std::vector<ScriptItem> items(static_cast<size_t>(count) + 1);
    int nItems = 0;
    if (int32_t hr = ScriptItemize(text.data(), count, count + 1, nullptr, nullptr, items.data(), &nItems); hr != S_OK)
        return hr;
    Analysis an;
    an.dc = dc;
    an.length = count;
    an.widths.assign(static_cast<size_t>(count), 0);
    ScriptCache cache = 0;
    std::vector<Shaped> shaped(static_cast<size_t>(nItems));
    int32_t hr = S_OK;
    for (int i = 0; i < nItems && hr == S_OK; ++i) {
        const int at = items[static_cast<size_t>(i)].charPos, len = items[static_cast<size_t>(i) + 1].charPos - at;
        hr = ShapeItem(dc, &cache, text.data() + at, len, items[static_cast<size_t>(i)].a, &shaped[static_cast<size_t>(i)]);
        if (hr == S_OK) {
            Shaped& s = shaped[static_cast<size_t>(i)];
            // Given widths replace the font's: each cluster's first glyph takes the difference.
            if (dx) {
                // The difference is taken over the whole item and lands on its leftmost glyph.
                // With widths 8 and 9 and given widths 10 and 10, that glyph's advance grows by 3.
                int64_t want = 0, have = 0;
                for (int k = 0; k < len; ++k) want += dx[at + k];
                for (int32_t w : s.widths) have += w;
                if (!s.advances.empty()) s.advances.front() += static_cast<int32_t>(want - have);
                std::copy(dx + at, dx + at + len, s.widths.begin());
            }
            std::copy(s.widths.begin(), s.widths.end(), an.widths.begin() + at);
        }
    }
    // The temporary cache is released before the result is tested, so an item that failed to shape
    // leaves none behind.
    ScriptFreeCache(&cache);
    if (hr != S_OK) return hr;
    // Items in display order by their levels.
    std::vector<UBiDiLevel> levels(static_cast<size_t>(nItems));
    for (int i = 0; i < nItems; ++i) levels[static_cast<size_t>(i)] = items[static_cast<size_t>(i)].a.bidiLevel;
    std::vector<int32_t> order(static_cast<size_t>(nItems));
    // order[v] is the item shown at place v: levels 0,1,1 give 0,2,1. Only whole items move here,
    // because HarfBuzz has already put the glyphs of a right-to-left item in display order.
    lib::ubidi_reorderVisual(levels.data(), nItems, order.data());
    int64_t width = 0;
    for (int32_t k : order) {
        const Shaped& s = shaped[static_cast<size_t>(k)];
        an.glyphs.insert(an.glyphs.end(), s.glyphs.begin(), s.glyphs.end());
        an.advances.insert(an.advances.end(), s.advances.begin(), s.advances.end());
    }
    for (int32_t w : an.widths) width += w;
    os::font::TextMetricA tm;
    os::font::GetTextMetricsA(dc, &tm);
    an.size = Size{static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)), tm.height};
    if (flags & SSA_BREAK) {
        an.attrs.resize(static_cast<size_t>(count));
        // ScriptBreak just checks that an analysis is given, so a default one does for the whole
        // text across its items.
        ScriptAnalysis plain;
        ScriptBreak(text.data(), count, &plain, an.attrs.data());
    }
    const uint32_t id = NewId();
    g_usp.strings[id] = std::move(an);
    *out = id;
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

// The pointer leads into the stored entry. It stays valid while other strings are added or freed
// and ends with ScriptStringFree of this one.
const Size* ScriptString_pSize(ScriptStringAnalysis ssa) {
    auto it = g_usp.strings.find(ssa);
    return it == g_usp.strings.end() ? nullptr : &it->second.size;
}

// Writes one width per UTF-16 unit in reading order. For 8-bit text that number can be smaller
// than the byte length given to ScriptStringAnalyse.
int32_t ScriptStringGetLogicalWidths(ScriptStringAnalysis ssa, int32_t* dx) {
    auto it = g_usp.strings.find(ssa);
    if (it == g_usp.strings.end() || !dx) return E_INVALIDARG;
    std::copy(it->second.widths.begin(), it->second.widths.end(), dx);
    return S_OK;
}

int32_t ScriptStringOut(ScriptStringAnalysis ssa, int x, int y, uint32_t options, const Rect* clip, int, int, bool) try {
    auto it = g_usp.strings.find(ssa);
    if (it == g_usp.strings.end()) return E_INVALIDARG;
    // Drawing goes to the context given at analysis, so that context has to outlive the string.
    // Option bits other than the opaque and clipped ones are dropped.
    const Analysis& an = it->second;
    return os::font::internal::DrawGlyphs(an.dc, x, y, options & (os::font::ETO_OPAQUE | os::font::ETO_CLIPPED), clip,
                                          an.glyphs, an.advances)
               ? S_OK
               : E_FAIL;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

// The caller's id is cleared even when it was unknown. Freeing twice through the same variable
// gives E_INVALIDARG the second time, as 0 is never a string's id.
int32_t ScriptStringFree(ScriptStringAnalysis* ssa) {
    if (!ssa) return E_INVALIDARG;
    const bool known = g_usp.strings.erase(*ssa) > 0;
    *ssa = 0;
    return known ? S_OK : E_INVALIDARG;
}

} // namespace os::usp
