// Faces: the FreeType library, the faces fontconfig finds in the configured folders and the
// ones added at run time, and the matching of a logical font onto one of them.
#include "font_internal.h"

#include "os/never_destroyed.h"
#include "os/text.h"
#include "os/window.h"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unordered_map>

#include "../lazy_library.h"

// fontconfig is opened at the first face scan (lazy_library.h), not at every start.
namespace os::font::lib {
// Keeps one list of font faces and decides which of them a logical font gets. The first request
// walks the font folders and turns fontconfig's patterns into faces without opening them in
// FreeType; faces for adding at run time are tested glyph by glyph and join the end of the list.
// Matching looks names up in an index built on demand, tries aliases and fallbacks, and scores
// what remains. The registered hooks must run before the list or its folders are changed from
// outside, and a changed list must drop the index, which holds references and positions into it.
OS_LAZY_ENTRY("libfontconfig.so.1", FcCacheCopySet)
OS_LAZY_ENTRY("libfontconfig.so.1", FcCharSetHasChar)
OS_LAZY_ENTRY("libfontconfig.so.1", FcConfigCreate)
OS_LAZY_ENTRY("libfontconfig.so.1", FcConfigDestroy)
OS_LAZY_ENTRY("libfontconfig.so.1", FcConfigParseAndLoadFromMemory)
OS_LAZY_ENTRY("libfontconfig.so.1", FcDirCacheLoad)
OS_LAZY_ENTRY("libfontconfig.so.1", FcDirCacheRead)
OS_LAZY_ENTRY("libfontconfig.so.1", FcDirCacheUnload)
OS_LAZY_ENTRY("libfontconfig.so.1", FcFontSetDestroy)
OS_LAZY_ENTRY("libfontconfig.so.1", FcFreeTypeQueryFace)
OS_LAZY_ENTRY("libfontconfig.so.1", FcPatternDestroy)
OS_LAZY_ENTRY("libfontconfig.so.1", FcPatternGetBool)
OS_LAZY_ENTRY("libfontconfig.so.1", FcPatternGetCharSet)
OS_LAZY_ENTRY("libfontconfig.so.1", FcPatternGetDouble)
OS_LAZY_ENTRY("libfontconfig.so.1", FcPatternGetInteger)
OS_LAZY_ENTRY("libfontconfig.so.1", FcPatternGetString)
OS_LAZY_ENTRY("libfontconfig.so.1", FcWeightToOpenTypeDouble)
} // namespace os::font::lib

namespace os::font::internal {
namespace {

// The two flags are separate stages: new folder settings clear scanned, and the next Scan replaces
// the list and drops the index. Until then the old list and index stay in place.
struct FaceState {
    FT_Library lib = nullptr;
    bool scanned = false;
    std::vector<std::string> folders;
    bool foldersSet = false;
    std::vector<std::shared_ptr<Face>> faces;   // configured faces, sorted by file, then added ones
    int lastResource = 0;
    // The faces of each family name (lower case), in list order; made again after a change.
    std::unordered_map<std::string, std::vector<std::shared_ptr<Face>>> byFamily;
    std::unordered_map<std::string, std::vector<uint32_t>> byFirstFamily;   // positions in the list
    bool indexed = false;
};
os::BuiltAtLoad<FaceState> g_facesStore{};
FaceState& g_faces = g_facesStore.value();

struct ChangingHook {
    void (*hook)(void*);
    void* context;
};
// Never destroyed: a reader may go at the process's end after this library's statics.
std::vector<ChangingHook>& ChangingHooks() {
    static auto* hooks = new std::vector<ChangingHook>;
    return *hooks;
}

// Whoever listed part of the families completes the listing before the list changes under it.
void FacesChanging() {
    // Works on a copy, so a hook may add or remove hooks while it runs without upsetting this
    // loop.
    const std::vector<ChangingHook> hooks = ChangingHooks();
    for (const ChangingHook& h : hooks) h.hook(h.context);
}

// Faces leave with the list: the index holds none of them once the list changes.
void ForgetIndex() {
    g_faces.byFamily.clear();
    g_faces.byFirstFamily.clear();
    g_faces.indexed = false;
}

// Names users of such an engine pass, onto faces Debian installs with the same metrics or
// at least the same look.
struct Alias {
    const char* name;
    const char* target;
};
// Lookups go one step only: a target is not looked up as an alias in turn. AliasTarget takes the
// first match, so a name entered twice would use its earlier line there.
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"MS Sans Serif", "DejaVu Sans"},
    {"Microsoft Sans Serif", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
    {"Arial Unicode MS", "DejaVu Sans"},
    {"MS Serif", "DejaVu Serif"},
    {"Roman", "Nimbus Roman"},
    {"Times", "Nimbus Roman"},
    {"Helvetica", "Nimbus Sans"},
    {"Courier", "Nimbus Mono PS"},
    {"Modern", "Nimbus Mono PS"},
    {"Script", "Z003"},
    {"Symbol", "Standard Symbols PS"},
    {"Wingdings", "D050000L"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Fixedsys", "DejaVu Sans Mono"},
    {"Terminal", "DejaVu Sans Mono"},
};

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> DefaultFolders() {
    std::vector<std::string> out;
    const char* env = getenv("VX_FONTS_DIR");
    std::string list = env && *env ? env : "/usr/share/fonts";
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Probe characters of the scripts the character sets name.
struct Probe {
    uint32_t bit;
    uint32_t ch;
};
// One character stands for a whole script: a face with U+03A9 is taken to cover Greek. This is a
// quick test, not proof that the script is complete.
constexpr Probe kProbes[] = {
    {kCoverLatin, 'A'},       {kCoverLatin2, 0x0150},   {kCoverCyrillic, 0x0416}, {kCoverGreek, 0x03A9},
    {kCoverHebrew, 0x05D0},   {kCoverArabic, 0x0627},   {kCoverThai, 0x0E01},     {kCoverJapanese, 0x3042},
    {kCoverChinese, 0x4E2D},  {kCoverKorean, 0xAC00},
};

uint32_t CoverageOfCharset(FcCharSet* cs) {
    uint32_t c = 0;
    for (const Probe& p : kProbes)
        if (lib::FcCharSetHasChar(cs, p.ch)) c |= p.bit;
    return c;
}

// Copies what it needs out of the pattern, so the caller may destroy the font set afterwards. The
// result is null for a pattern without a family name or one marked as not scalable, and callers
// must check for that.
std::shared_ptr<Face> FromPattern(FcPattern* p) {
    auto f = std::make_shared<Face>();
    FcChar8* s = nullptr;
    if (lib::FcPatternGetString(p, FC_FILE, 0, &s) == FcResultMatch && s) f->path = reinterpret_cast<char*>(s);
    int i = 0;
    if (lib::FcPatternGetInteger(p, FC_INDEX, 0, &i) == FcResultMatch) f->index = i;
    // The order of the names counts: FacesFirstNamed finds a face by its first family alone, while
    // Resolve accepts any of them.
    for (int k = 0; lib::FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
        f->families.push_back(reinterpret_cast<char*>(s));
    if (lib::FcPatternGetString(p, FC_STYLE, 0, &s) == FcResultMatch && s) f->style = reinterpret_cast<char*>(s);
    double w = FC_WEIGHT_REGULAR;
    if (lib::FcPatternGetDouble(p, FC_WEIGHT, 0, &w) != FcResultMatch) {
        int wi = FC_WEIGHT_REGULAR;
        if (lib::FcPatternGetInteger(p, FC_WEIGHT, 0, &wi) == FcResultMatch) w = wi;
    }
    // fontconfig has its own weight scale, with regular at 80 and bold at 200. The conversion
    // gives 400 and 700, the scale on which a logical font's weight is compared.
    f->weight = static_cast<int>(lib::FcWeightToOpenTypeDouble(w));
    int slant = 0;
    if (lib::FcPatternGetInteger(p, FC_SLANT, 0, &slant) == FcResultMatch) f->italic = slant != FC_SLANT_ROMAN;
    int width = 100;
    if (lib::FcPatternGetInteger(p, FC_WIDTH, 0, &width) == FcResultMatch) f->width = width;
    int spacing = 0;
    if (lib::FcPatternGetInteger(p, FC_SPACING, 0, &spacing) == FcResultMatch) f->mono = spacing >= FC_MONO;
    if (lib::FcPatternGetString(p, FC_FONTFORMAT, 0, &s) == FcResultMatch && s) {
        std::string fmt = reinterpret_cast<char*>(s);
        f->sfnt = fmt == "TrueType" || fmt == "CFF";
        f->type1 = fmt == "Type 1";
    }
    int version = 0;
    if (lib::FcPatternGetInteger(p, FC_FONTVERSION, 0, &version) == FcResultMatch) f->version = version;
    FcCharSet* cs = nullptr;
    if (lib::FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs) f->coverage = CoverageOfCharset(cs);
    if (f->families.empty()) return nullptr;
    FcBool scalable = FcTrue;
    if (lib::FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) return nullptr;
    return f;
}

// Font files opened in this process: by fontconfig for a folder it had to scan, by the
// listing reading a face's tables, and by a face's first use; faces opened through FreeType.
int64_t g_filesOpened = 0, g_facesLoaded = 0;

int64_t RegularFilesIn(const std::string& dir) {
    int64_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

// fontconfig's caches: the user's, written when a folder is new or its time changed, then
// the system's, which the font packages fill. Only the cache folders are configured.
FcConfig* CacheConfig() {
    FcConfig* c = lib::FcConfigCreate();
    if (!c) return nullptr;
    static const char kXml[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig>"
        "<cachedir prefix=\"xdg\">fontconfig</cachedir><cachedir>/var/cache/fontconfig</cachedir></fontconfig>";
    lib::FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kXml), FcFalse);
    return c;
}

// The folders below a font folder, walked at every start: the listing's entry types tell a
// folder from a file, and only an entry they leave open is looked at itself. A folder reached
// through a link is listed but not walked.
void FoldersBelow(const std::string& dir, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string path = dir.back() == '/' ? dir + e->d_name : dir + "/" + e->d_name;
        unsigned char type = e->d_type;
        struct stat st;
        // Some file systems leave the type unknown. Unlike stat, lstat still tells a link from a
        // folder; without that, a link back to a parent could be walked round and round.
        if (type == DT_UNKNOWN && lstat(path.c_str(), &st) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        if (type == DT_DIR) {
            out->push_back(path);
            FoldersBelow(path, out);
        } else if (type == DT_LNK && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out->push_back(path);
        }
    }
    closedir(d);
}

void Scan() {
    if (g_faces.scanned) return;
    g_faces.scanned = true;
    if (!g_faces.foldersSet) g_faces.folders = DefaultFolders();
    // Every folder under the font folders through fontconfig's cache of it: a folder whose
    // cache still holds (its time unchanged) gives its faces without a file being opened;
    // another is scanned file by file and its cache written.
    std::vector<std::string> dirs;
    for (const std::string& d : g_faces.folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec)) continue;
        dirs.push_back(d);
        FoldersBelow(d, &dirs);
    }
    std::sort(dirs.begin(), dirs.end());
    // Configured folders can overlap: with /f and /f/sub both given, /f/sub is met twice and its
    // faces would be listed twice. Since unique removes only neighbours, the sort must come first.
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    std::vector<std::shared_ptr<Face>> found;
    FcConfig* config = CacheConfig();
    for (const std::string& dir : dirs) {
        if (!config) break;
        const auto* name = reinterpret_cast<const FcChar8*>(dir.c_str());
        FcCache* cache = lib::FcDirCacheLoad(name, config, nullptr);
        if (!cache) {
            g_filesOpened += RegularFilesIn(dir);
            cache = lib::FcDirCacheRead(name, FcTrue, config);
        }
        if (!cache) continue;
        // The copied set still refers to patterns inside the cache, so the set is destroyed first
        // and the cache unloaded after it.
        if (FcFontSet* set = lib::FcCacheCopySet(cache)) {
            for (int i = 0; i < set->nfont; ++i)
                if (auto f = FromPattern(set->fonts[i])) found.push_back(f);
            lib::FcFontSetDestroy(set);
        }
        lib::FcDirCacheUnload(cache);
    }
    if (config) lib::FcConfigDestroy(config);
    // Sorting by path and index gives a repeatable list, which matters because Resolve keeps the
    // earlier face on a full tie.
    std::sort(found.begin(), found.end(), [](const std::shared_ptr<Face>& a, const std::shared_ptr<Face>& b) {
        return a->path != b->path ? a->path < b->path : a->index < b->index;
    });
    // Added faces stay across a change of folders.
    for (auto& f : g_faces.faces)
        if (f->resource) found.push_back(f);
    g_faces.faces = std::move(found);
    ForgetIndex();
}

std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void Index() {
    if (g_faces.indexed) return;
    ForgetIndex();
    for (uint32_t i = 0; i < g_faces.faces.size(); ++i) {
        const auto& f = g_faces.faces[i];
        for (const std::string& fam : f->families) {
            auto& list = g_faces.byFamily[Lower(fam)];
            // A face may give one name twice, for instance in different case. Faces are handled
            // one after another, so comparing with the last entry is enough to list each once.
            if (list.empty() || list.back() != f) list.push_back(f);
        }
        if (!f->families.empty()) g_faces.byFirstFamily[Lower(f->families[0])].push_back(i);
    }
    g_faces.indexed = true;
}

// Uses the list as it stands, so Scan must have run before, as it has in Resolve. The reference
// points into the index and lasts only until ForgetIndex; Resolve therefore takes a copy.
const std::vector<std::shared_ptr<Face>>& FamilyFaces(const std::string& name) {
    static const std::vector<std::shared_ptr<Face>> kNone;
    if (name.empty()) return kNone;
    Index();
    auto it = g_faces.byFamily.find(Lower(name));
    return it == g_faces.byFamily.end() ? kNone : it->second;
}

} // namespace

// A character set without a case gives 0, which switches off the coverage tests in Resolve. The
// two Chinese sets share one bit, as do the two Korean ones, so coverage does not tell them apart.
uint32_t CoverNeeded(uint8_t charSet) {
    switch (charSet) {
    case os::text::RUSSIAN_CHARSET: return kCoverCyrillic;
    case os::text::GREEK_CHARSET: return kCoverGreek;
    case os::text::HEBREW_CHARSET: return kCoverHebrew;
    case os::text::ARABIC_CHARSET: return kCoverArabic;
    case os::text::THAI_CHARSET: return kCoverThai;
    case os::text::SHIFTJIS_CHARSET: return kCoverJapanese;
    case os::text::GB2312_CHARSET:
    case os::text::CHINESEBIG5_CHARSET: return kCoverChinese;
    case os::text::HANGUL_CHARSET:
    case os::text::JOHAB_CHARSET: return kCoverKorean;
    case os::text::EASTEUROPE_CHARSET: return kCoverLatin2;
    default: return 0;
    }
}

FT_Library Library() {
    if (!g_faces.lib && ftlib::FT_Init_FreeType(&g_faces.lib)) g_faces.lib = nullptr;
    return g_faces.lib;
}

uint32_t CoverageOf(FT_Face face) {
    uint32_t c = 0;
    // Selecting the Unicode map changes the face, so the map in use is remembered and put back at
    // the end.
    FT_CharMap keep = face->charmap;
    if (ftlib::FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
        for (const Probe& p : kProbes)
            if (ftlib::FT_Get_Char_Index(face, p.ch)) c |= p.bit;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) c |= kCoverSymbol;
    if (keep) ftlib::FT_Set_Charmap(face, keep);
    return c;
}

// Gathers candidates in stages: the faces of the asked name or its alias, then fallback families,
// then wider and wider choices up to the whole list. Scoring picks one of them, so the result is
// null only when no face is listed at all.
std::shared_ptr<Face> Resolve(const LogFontA& lf) {
    Scan();
    if (g_faces.faces.empty()) return nullptr;
    std::string name(lf.faceName, strnlen(lf.faceName, sizeof lf.faceName));
    if (!name.empty() && name[0] == '@') name.erase(0, 1);   // vertical forms: the same face here
    std::vector<std::shared_ptr<Face>> cands = FamilyFaces(name);
    // An installed family wins over an alias of the same name. Without an alias AliasTarget
    // returns the name itself, and this second lookup is as empty as the first.
    if (cands.empty()) cands = FamilyFaces(AliasTarget(name));
    uint32_t need = CoverNeeded(lf.charSet);
    if (!cands.empty() && need) {
        bool any = false;
        for (auto& f : cands) any = any || (f->coverage & need);
        if (!any) cands.clear();
    }
    if (cands.empty()) {
        const char* fallback = "Liberation Sans";
        uint8_t family = lf.pitchAndFamily & 0xF0, pitch = lf.pitchAndFamily & 3;
        if (lf.charSet == os::text::SYMBOL_CHARSET) fallback = "Standard Symbols PS";
        else if (pitch == FIXED_PITCH || family == FF_MODERN) fallback = "Liberation Mono";
        else if (family == FF_ROMAN) fallback = "Liberation Serif";
        else if (family == FF_SCRIPT) fallback = "Z003";
        cands = FamilyFaces(fallback);
        // none_of is also true for an empty list, so a fallback family that is not installed leads
        // on to DejaVu Sans, and from there to any face that has the script.
        if (need && std::none_of(cands.begin(), cands.end(), [&](auto& f) { return (f->coverage & need) != 0; })) {
            cands = FamilyFaces("DejaVu Sans");
            if (std::none_of(cands.begin(), cands.end(), [&](auto& f) { return (f->coverage & need) != 0; })) {
                cands.clear();
                for (auto& f : g_faces.faces)
                    if (f->coverage & need) cands.push_back(f);
            }
        }
        // These last steps give up the script and the family, so that some face is always left to
        // score.
        if (cands.empty()) cands = FamilyFaces("DejaVu Sans");
        if (cands.empty()) cands = g_faces.faces;
    }
    int weight = lf.weight > 0 ? std::clamp(lf.weight, 1, 1000) : 400;
    bool italic = lf.italic != 0;
    std::shared_ptr<Face> best;
    long bestScore = 0;
    for (auto& f : cands) {
        // The lowest score wins. For a request of 600, a face of 500 costs 100 * 4 + 200 = 600 and
        // one of 700 costs 400, so the bolder face is taken.
        long s = std::labs(static_cast<long>(weight) - f->weight) * 4;
        if (weight >= 600 && f->weight < weight) s += 200;   // a bold request prefers bolder faces
        // The sizes rank the mismatches: a missing script outweighs a wrong slant, which outweighs
        // a format other than TrueType or CFF, which outweighs the usual differences of width and
        // weight. Those two trade against each other: a width of 75 costs 25 * 50 = 1250, about as
        // much as a weight gap of 312.
        if (f->italic != italic) s += 100000;
        s += std::labs(static_cast<long>(f->width) - 100) * 50;
        if (!f->sfnt) s += 20000;
        if (need && !(f->coverage & need)) s += 1000000;
        // On equal scores the higher font version wins; if the versions are equal too, the face
        // earlier in the candidates stays.
        if (!best || s < bestScore || (s == bestScore && f->version > best->version)) {
            best = f;
            bestScore = s;
        }
    }
    return best;
}

// Opens a face at its first use and keeps the handle in f, which closes it; callers must not. A
// failure is remembered, so a broken file is not tried again at each use.
FT_Face Open(Face& f) {
    if (f.ft) return f.ft;
    if (f.failed || !Library()) return nullptr;
    if (!f.bytes) ++g_filesOpened;
    ++g_facesLoaded;
    // FreeType makes no copy of a memory font and reads from the buffer while the face is open, so
    // f must keep its bytes until then.
    FT_Error e = f.bytes ? ftlib::FT_New_Memory_Face(Library(), f.bytes->data(), static_cast<FT_Long>(f.bytes->size()),
                                               f.index, &f.ft)
                         : ftlib::FT_New_Face(Library(), f.path.c_str(), f.index, &f.ft);
    if (e) {
        f.ft = nullptr;
        f.failed = true;
    }
    return f.ft;
}

// The body runs before the members are destroyed, so the bytes are still there while FreeType
// closes a face that reads from them.
Face::~Face() {
    if (ft) ftlib::FT_Done_Face(ft);
}

// Reads and tests the faces of a file, or of a memory block when bytes is given. One face that
// fails the checks empties the result, and clearing it closes the faces accepted before through
// their destructors. The shared list is not touched; that is left to AddFaces.
std::vector<std::shared_ptr<Face>> QueryFaces(const std::string& path, std::shared_ptr<std::vector<uint8_t>> bytes) {
    std::vector<std::shared_ptr<Face>> out;
    FT_Library lib = Library();
    if (!lib) return out;
    if (!bytes) ++g_filesOpened;
    // The number of faces is known only once one is open, so 1 is assumed and num_faces then
    // replaces it. At most 64 are read.
    FT_Long count = 1;
    for (FT_Long i = 0; i < count && i < 64; ++i) {
        FT_Face face = nullptr;
        FT_Error e = bytes ? ftlib::FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), i, &face)
                           : ftlib::FT_New_Face(lib, path.c_str(), i, &face);
        if (e || !face) break;
        ++g_facesLoaded;
        count = face->num_faces;
        bool sound = FT_IS_SCALABLE(face) && face->num_glyphs > 0 && face->units_per_EM >= 16 &&
                     face->units_per_EM <= 16384 && face->family_name && *face->family_name;
        // Every glyph must load: a truncated or damaged file is refused whole.
        for (FT_Long g = 0; sound && g < face->num_glyphs; ++g)
            sound = ftlib::FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
        std::shared_ptr<Face> f;
        if (sound) {
            FcPattern* p = lib::FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(path.c_str()),
                                               static_cast<unsigned>(i), nullptr);
            if (p) {
                f = FromPattern(p);
                lib::FcPatternDestroy(p);
            }
        }
        if (f) {
            f->path = path;
            f->index = static_cast<int>(i);
            f->bytes = bytes;
            // Coverage from both sources is joined, which adds the symbol bit that FromPattern
            // never sets. For the format, FreeType's answer replaces the pattern's.
            f->coverage |= CoverageOf(face);
            const char* fmt = ftlib::FT_Get_Font_Format(face);
            f->sfnt = fmt && (!strcmp(fmt, "TrueType") || !strcmp(fmt, "CFF"));
            f->type1 = fmt && !strcmp(fmt, "Type 1");
            f->ft = face;   // kept open: the face is sound
            out.push_back(f);
        } else {
            ftlib::FT_Done_Face(face);
            out.clear();
            return out;
        }
    }
    return out;
}

// The hooks run while the old list still stands. Each face needs a nonzero resource, or the next
// scan drops it along with the faces from the folders.
void AddFaces(const std::vector<std::shared_ptr<Face>>& faces) {
    FacesChanging();
    Scan();
    for (auto& f : faces) g_faces.faces.push_back(f);
    ForgetIndex();
}

// Takes out every face of one resource, which can be several for a font collection. A face someone
// still holds stays usable, as shared ownership keeps it until the last holder lets go.
void RemoveFaces(int resource) {
    FacesChanging();
    auto& v = g_faces.faces;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const std::shared_ptr<Face>& f) { return f->resource == resource; }),
            v.end());
    ForgetIndex();
}

// Increments first, so ids start at 1 and 0 never names an added face.
int NextResourceId() { return ++g_faces.lastResource; }

void CountFileRead() { ++g_filesOpened; }

std::vector<std::shared_ptr<Face>> FacesFirstNamed(const std::vector<std::string>& names) {
    Scan();
    Index();
    // Positions are gathered instead of faces, so that sorting restores list order and a face
    // reached through two names is kept once: 7, 9 and 3, 7 give 3, 7, 9.
    std::vector<uint32_t> at;
    for (const std::string& n : names)
        if (auto it = g_faces.byFirstFamily.find(Lower(n)); it != g_faces.byFirstFamily.end())
            at.insert(at.end(), it->second.begin(), it->second.end());
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::vector<std::shared_ptr<Face>> out;
    out.reserve(at.size());
    for (uint32_t i : at) out.push_back(g_faces.faces[i]);
    return out;
}

// Gives the live list, not a copy: adding or removing faces, or a new scan, changes it under a
// loop that is still running.
const std::vector<std::shared_ptr<Face>>& AllFaces() {
    Scan();
    return g_faces.faces;
}

std::vector<std::string> AliasesOf(const std::string& family) {
    std::vector<std::string> out;
    for (const Alias& a : kAliases)
        if (SameName(a.target, family)) out.push_back(a.name);
    return out;
}

std::vector<std::string> AliasTargetsOf(const std::string& name) {
    std::vector<std::string> out;
    for (const Alias& a : kAliases)
        if (SameName(a.name, name)) out.push_back(a.target);
    return out;
}

void BroadcastFontChange() { os::window::SendMessage(os::window::HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

} // namespace os::font::internal

namespace os::font {

std::string AliasTarget(const std::string& faceName) {
    for (const internal::Alias& a : internal::kAliases)
        if (internal::SameName(faceName, a.name)) return a.target;
    return faceName;
}

int64_t FontFilesOpened() { return internal::g_filesOpened; }

int64_t FontFacesLoaded() { return internal::g_facesLoaded; }

void AddFacesChangingHook(void (*hook)(void*), void* context) {
    if (hook) internal::ChangingHooks().push_back({hook, context});
}

// Both the function and its context must match, so one function can serve several users and each
// can leave alone.
void RemoveFacesChangingHook(void (*hook)(void*), void* context) {
    auto& v = internal::ChangingHooks();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& h) { return h.hook == hook && h.context == context; }),
            v.end());
}

// Only marks the list as due: the folders are read at the next scan, and the old faces stay until
// then. An empty list is kept as given and does not bring the default folders back.
void SetFontFolders(const std::vector<std::string>& folders) {
    internal::FacesChanging();
    internal::g_faces.folders = folders;
    internal::g_faces.foldersSet = true;
    internal::g_faces.scanned = false;
}

void ResetFontFolders() {
    internal::FacesChanging();
    internal::g_faces.folders.clear();
    internal::g_faces.foldersSet = false;
    internal::g_faces.scanned = false;
}

} // namespace os::font
