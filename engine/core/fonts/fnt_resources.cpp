// The font resource set: one reader per font kind, the font folders and the kind of a file
// told from its first bytes, and the resolution of face names no reader knows.
#include "fonts/readers/fnt_reader.h"
#include "fonts/readers/fnt_truetype.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "os/font.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

namespace vx::fnt {

namespace {

// The kinds a set creates and destroys readers for. The values double as indexes into the readers
// array, so each must stay below 12.
constexpr uint8_t kOrder[] = {kSystem, kHershey, kMe10, kDgn, kAutoCad, kCadra, kType1, kTruetype};
constexpr int32_t kReaders = int32_t(sizeof kOrder);
// A bit in the flags of a resource set, unlike kEmbeddedTried, which is tested in the descFlags of
// an info row.
constexpr uint32_t kScanned = 1;
constexpr uint32_t kEmbeddedTried = 1u << 18;

// ---- default answers of a reader that is not built ----
int32_t g_placeholder;
// Must not be null, because ResourceSetCreate takes a null reader as a failure and gives up the
// whole set.
void* DefCreate(FontPool*) { return &g_placeholder; }
// Has nothing to free: the placeholder is a static variable shared by the sets.
void DefDestroy(void*) {}
int32_t DefSniff(FILE*, const char*, int32_t) { return 0; }
void DefAddFile(void*, const FLR_FileSpec*) {}
int32_t DefEnumFamilies(void*, FamilyProc, void*) { return 0; }
int32_t DefEnumGroups(void*, ScriptProc, void*) { return -1; }
int32_t DefIsEmpty(void*) { return 1; }
void* DefFind(void*, const char*, uint8_t) { return nullptr; }
void* DefDefault(void*, uint8_t) { return nullptr; }
const char* DefFace(void*, void*) { return ""; }
int32_t DefRow(void*, void*) { return -1; }
int32_t DefMetrics(void*, void*, MetricsProc, void*) { return -1; }
int32_t DefOutline(void*, void*, const GlyphMatrix*, int32_t, int32_t, double, uint16_t, uint8_t, int32_t*,
                   int32_t*, int32_t*, int32_t*, int32_t*, int32_t) {
    return -1;
}
void* DefBind(void*, void*, const FontSpec*, double, const GlyphMatrix*, void*, void*) { return nullptr; }
int32_t DefRelease(void*, void*, void*) { return -1; }
int32_t DefGlyph(void*, void*, const FontInfoRow*, void*, int32_t, int32_t, uint8_t, uint16_t, int32_t, void*) {
    return -1;
}
int32_t DefString(void*, void*, void*, int32_t, int32_t, const char*, int32_t, uint8_t, const int16_t*) {
    return -1;
}
int32_t DefFindGlyph(void*, void*, const uint8_t*, int32_t*) { return -1; }
int32_t DefEnumGlyphs(const FLR_FileSpec*, int32_t, int32_t, double, FNT_GlyphProc, void*) { return -1; }
void* DefExact(void*, const char*) { return nullptr; }
void* DefInstall(void*, FontInfoRow*, const char*, uint8_t) { return nullptr; }
int32_t DefDefine(void*, FontDescription*) { return -1; }
int32_t DefLogFont(void*, void*, uint8_t*) { return -1; }

// Filled by position, so the entries must keep the order of the members of FontReaderOps.
constexpr FontReaderOps kDefaults = {
    DefCreate, DefDestroy,  DefSniff,     DefAddFile,    DefEnumFamilies, DefEnumGroups, DefIsEmpty,
    DefFind,   DefDefault,  DefFace,      DefRow,        DefMetrics,      DefOutline,    DefBind,
    DefRelease, DefGlyph,   DefString,    DefFindGlyph,  DefEnumGlyphs,   DefExact,      DefInstall,    DefDefine,
    DefLogFont,
};

// Indexed by kind. Slot 0 serves kinds out of range and holds the default answers, as SetReaderOps
// refuses 0. A filled entry may be used only while its ready flag is set.
struct ReaderRegistry {
    const FontReaderOps* given[12] = {};
    FontReaderOps filled[12] = {};
    bool ready[12] = {};
};
// Initialised at compile time, so a SetReaderOps call made while other static objects are being
// built cannot have its entry wiped later.
constinit ReaderRegistry g_readers;

template <class F> void FillMember(F& target, F given, F standIn) { target = given ? given : standIn; }

// Replaces each missing function with its default, so callers can call any member without testing
// it. The result starts as the defaults, which means that a member added to FontReaderOps needs
// its own line here, or a reader's version of it would be ignored without notice.
FontReaderOps Complete(const FontReaderOps* g) {
    FontReaderOps r = kDefaults;
    if (!g) return r;
    FillMember(r.create, g->create, kDefaults.create);
    FillMember(r.destroy, g->destroy, kDefaults.destroy);
    FillMember(r.sniff, g->sniff, kDefaults.sniff);
    FillMember(r.addFile, g->addFile, kDefaults.addFile);
    FillMember(r.enumFamilies, g->enumFamilies, kDefaults.enumFamilies);
    FillMember(r.enumLanguageGroups, g->enumLanguageGroups, kDefaults.enumLanguageGroups);
    FillMember(r.isEmpty, g->isEmpty, kDefaults.isEmpty);
    FillMember(r.findFont, g->findFont, kDefaults.findFont);
    FillMember(r.defaultFont, g->defaultFont, kDefaults.defaultFont);
    FillMember(r.faceName, g->faceName, kDefaults.faceName);
    FillMember(r.queryRow, g->queryRow, kDefaults.queryRow);
    FillMember(r.enumMetrics, g->enumMetrics, kDefaults.enumMetrics);
    FillMember(r.glyphOutline, g->glyphOutline, kDefaults.glyphOutline);
    FillMember(r.bindDevice, g->bindDevice, kDefaults.bindDevice);
    FillMember(r.releaseDevice, g->releaseDevice, kDefaults.releaseDevice);
    FillMember(r.drawGlyph, g->drawGlyph, kDefaults.drawGlyph);
    FillMember(r.drawString, g->drawString, kDefaults.drawString);
    FillMember(r.findGlyph, g->findGlyph, kDefaults.findGlyph);
    FillMember(r.enumGlyphs, g->enumGlyphs, kDefaults.enumGlyphs);
    FillMember(r.findFamilyExact, g->findFamilyExact, kDefaults.findFamilyExact);
    FillMember(r.installEmbedded, g->installEmbedded, kDefaults.installEmbedded);
    FillMember(r.defineEmbedded, g->defineEmbedded, kDefaults.defineEmbedded);
    FillMember(r.logFont, g->logFont, kDefaults.logFont);
    return r;
}

void Copy(char* to, size_t size, const char* from) { CopyName(to, size, from); }

// Also resets both factors and the style flags, so any style for the new target has to be set
// after this call. The source is kept.
void SetTarget(RemapRecord* r, const char* target) {
    Copy(r->target, sizeof r->target, target);
    r->widthFactor = 1.0f;
    r->heightFactor = 1.0f;
    r->styleFlags = 0;
}

bool Contains(const char* s, const char* part) { return strstr(s, part) != nullptr; }

bool ContainsNoCase(const char* s, const char* part) {
    std::string a(s), b(part);
    // The cast is needed because tolower is undefined for negative values other than EOF, which
    // bytes above 127 become where char is signed.
    for (char& c : a) c = char(tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

// The "." of an extension of at most 4 characters, counting the ".".
const char* ShortExtension(const char* name) {
    // The tail is measured from the first ".", so "txt.shp" passes with ".shp", while a list such
    // as "a.shp;b.shp" has a tail of 10 characters and gives null.
    const char* dot = strchr(name, '.');
    return dot && strlen(dot) <= 4 ? dot : nullptr;
}

// The settings hold the table as an untyped pointer, so the cast is made only after the hooks are
// known to be the ones that create a RemapTbl. Null is a normal result, and callers must allow for
// it.
RemapTbl* DefaultTable() {
    if (!RemapHooksBound()) return nullptr;
    auto* f = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    return f ? static_cast<RemapTbl*>(f->remapTable) : nullptr;
}

// Rows of 0 and below give null, so a caller that passes -1 for "no row" skips whatever depends on
// embedded data. The row is loaded before it is handed out.
FontInfoRow* InfoRowOf(FontPool* pool, int32_t row) {
    if (!pool || row <= 0) return nullptr;
    FontInfoTable* info = PoolInfo(pool);
    if (!info || row >= info->count) return nullptr;
    EnsureRowLoaded(info, row);
    return &info->rows[row];
}

void DropEmbedded(FontInfoRow* row) {
    if (!row) return;
    if (row->embedded) RMM_Free(row->embedded);
    row->embedded = nullptr;
    row->embeddedLength = 0;
    // Bits 10 and 11 tell SubstituteFont about embedded data, so they must go together with the
    // data, or its later steps would still count on it.
    row->descFlags &= ~(3u << 10);
}

} // namespace

struct FontResourceSet {
    uint32_t flags;
    std::string path;
    FontPool* pool;
    // Indexed by kind. Slot 0 and kinds that are not in kOrder stay null.
    void* readers[12];
};

namespace {

// One group of buffers shared by all resource sets. The field sets counts the holders: the first
// allocates and the last frees.
struct WorkBuffers {
    int32_t sets = 0;
    int32_t* strokes = nullptr;
    int32_t* points = nullptr;
    int32_t* polylines = nullptr;
} g_work;

// The count goes up even when an allocation fails, so a caller that gets false must still call
// DropWorkBuffers, which also frees whatever part was obtained.
bool TakeWorkBuffers() {
    if (g_work.sets++ > 0) return true;
    g_work.strokes = static_cast<int32_t*>(RMM_CallocName(16384, 4, VX_HERE));
    g_work.points = static_cast<int32_t*>(RMM_CallocName(32768, 4, VX_HERE));
    g_work.polylines = static_cast<int32_t*>(RMM_CallocName(2000, 4, VX_HERE));
    return g_work.strokes && g_work.points && g_work.polylines;
}

void DropWorkBuffers() {
    if (--g_work.sets > 0) return;
    for (int32_t** p : {&g_work.strokes, &g_work.points, &g_work.polylines}) {
        if (*p) RMM_Free(*p);
        *p = nullptr;
    }
}

// Does not scan the folders and does not test s. Callers see to both where it matters.
void* Ask(FontResourceSet* s, uint8_t kind, const char* name, uint8_t charset) {
    return ReaderOps(kind).findFont(s->readers[kind], name, charset);
}

// Splits at ";" and skips empty pieces: "a;;b" gives "a" and "b". The last piece has no separator,
// so the end of the string stands in for one, and start then passes size and ends the loop.
std::vector<std::string> Folders(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct ScanContext {
    FontResourceSet* set;
};

// Runs for the files of a folder and passes each recognised one to the reader of its kind. A file
// of no known kind is passed over, and the result is 0 in either case.
int32_t OneFile(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    auto* c = reinterpret_cast<ScanContext*>(user);
    int32_t kind = SniffFontFile(spec);
    switch (kind) {
    case kHershey: case kMe10: case kType1: case kDgn: case kAutoCad: case kCadra:
        ReaderOps(kind).addFile(c->set->readers[kind], spec);
        break;
    default:
        break;
    }
    return 0;
}

void ScanFolder(FontResourceSet* s, const std::string& folder) {
    char mask[FLR_FULLNAME_SIZE + 4] = {};
    if (FLR_FullFileName(mask, folder.c_str(), "*.*") != 0) return;
    ScanContext c{s};
    FLR_EnumFileList(mask, OneFile, 0, VXLPARAM(&c));
}

// The name found in the finish step, with the script behind a system font's face.
void* Finish(FontResourceSet* s, void* found, uint8_t charset, RemapRecord& r, RemapTbl* table,
             RemapTbl* defaults, RemapRecord* out) {
    // A system face found for a particular character set is noted together with its script:
    // "Arial" becomes "Arial <script>", with the script's own name in the brackets. Charsets 0 and
    // 1 add nothing, and a target that already has a "<" is not extended twice.
    if (RecordKind(found) == kSystem && charset != 0 && charset != 1 && !strchr(r.target, '<')) {
        if (const char* script = ScriptNameOfCharset(charset)) {
            // Built in a separate buffer, since snprintf must not read from the buffer it writes
            // to.
            char t[kRemapName];
            snprintf(t, sizeof t, "%s <%s>", r.target, script);
            Copy(r.target, sizeof r.target, t);
        }
    }
    if (out) *out = r;
    // A pool that tracks use collects its substitutions in a table of its own, made when the first
    // one occurs.
    if (s->pool && (s->pool->flags & kPoolTracksUse)) {
        if (!s->pool->usageRemap) s->pool->usageRemap = RemapTblMake(s->pool);
        FNT_RemapTblDefineRemap(static_cast<RemapTbl*>(s->pool->usageRemap), &r);
    }
    // The caller's table comes first, and the default table learns the remap only when there is
    // none. "EmbeddedFont" is kept out of the default table because it stands for a document's own
    // data and not for a face others could find.
    if (table) FNT_RemapTblDefineRemap(table, &r);
    else if (defaults && strcasecmp(r.target, "EmbeddedFont") != 0) FNT_RemapTblDefineRemap(defaults, &r);
    return found;
}

} // namespace

// A kind outside 1 to 11 gets the defaults, so callers need not check the kind of a record first.
// The functions are put together on the first request. An entry given through SetReaderOps wins
// over the built-in reader, and a kind with neither answers with the defaults.
const FontReaderOps& ReaderOps(int32_t kind) {
    if (kind < 1 || kind > 11) kind = 0;
    if (!g_readers.ready[kind]) {
        const FontReaderOps* given = g_readers.given[kind];
        if (!given && kind == kSystem) given = SystemReaderOps();
        if (!given && kind == kAutoCad) given = ShapeReaderOps();
        if (!given && kind == kTruetype) given = TrueTypeReaderOps();
        if (!given && kind == kDgn) given = DgnReaderOps();
        if (!given && kind == kHershey) given = HersheyReaderOps();
        if (!given && kind == kMe10) given = Me10ReaderOps();
        if (!given && kind == kCadra) given = CadraReaderOps();
        if (!given && kind == kType1) given = Type1ReaderOps();
        g_readers.filled[kind] = Complete(given);
        g_readers.ready[kind] = true;
    }
    return g_readers.filled[kind];
}

// Returns what was given before, null if the built-in reader was in use, so that a caller can
// restore it. The functions are copied at the next ReaderOps call, and ops must stay valid until
// then. Readers already created are kept and would be passed to the new functions, so the change
// belongs before any set is created.
const FontReaderOps* SetReaderOps(int32_t kind, const FontReaderOps* ops) {
    if (kind < 1 || kind > 11) return nullptr;
    const FontReaderOps* was = g_readers.given[kind];
    g_readers.given[kind] = ops;
    g_readers.ready[kind] = false;
    return was;
}

FontResourceSet* ResourceSetCreate(FontPool* pool, const char* searchPath) {
    auto* s = new (std::nothrow) FontResourceSet{};
    if (!s) return nullptr;
    s->pool = pool;
    if (!TakeWorkBuffers()) {
        DropWorkBuffers();
        delete s;
        return nullptr;
    }
    for (int32_t i = 0; i < kReaders; ++i) {
        uint8_t k = kOrder[i];
        s->readers[k] = ReaderOps(k).create(pool);
        if (!s->readers[k]) {
            // Undoes just the readers made before this one. With a failure at i = 2, the readers
            // of kOrder[0] and kOrder[1] are destroyed.
            for (int32_t j = 0; j < i; ++j) ReaderOps(kOrder[j]).destroy(s->readers[kOrder[j]]);
            DropWorkBuffers();
            delete s;
            return nullptr;
        }
    }
    // Without a path there is nothing to scan, so the set is marked as scanned from the start.
    if (searchPath) s->path = searchPath;
    else s->flags |= kScanned;
    return s;
}

void ResourceSetDestroy(FontResourceSet* set) {
    if (!set) return;
    for (uint8_t k : kOrder) ReaderOps(k).destroy(set->readers[k]);
    DropWorkBuffers();
    delete set;
}

void* SetReader(FontResourceSet* set, int32_t kind) {
    return set && kind >= 1 && kind <= 11 ? set->readers[kind] : nullptr;
}

int32_t SniffFontFile(const FLR_FileSpec* file) {
    if (!file) return kNoKind;
    char full[FLR_FULLNAME_SIZE + 4] = {};
    if (FLR_FullFileName(full, file->folder, file->name) != 0) return kNoKind;
    FILE* f = fopen(full, "rb");
    if (!f) return kNoKind;
    char head[131] = {};
    // Reads one byte less than the buffer holds, which leaves room for the terminator set below.
    size_t n = fread(head, 1, 130, f);
    int32_t kind = kNoKind;
    // A file with fewer than 100 bytes is not examined at all and has no kind.
    if (n >= 100) {
        head[n] = 0;
        for (uint8_t k : {kDgn, kHershey, kAutoCad, kMe10, kCadra, kType1}) {
            // The read above and each earlier test move the file position, and each reader should
            // begin at the start of the file.
            rewind(f);
            if (ReaderOps(k).sniff(f, head, int32_t(n))) {
                kind = k;
                break;
            }
        }
    }
    fclose(f);
    return kind;
}

// Goes through the folders of the path first and through their "ps_fonts" subfolders after that,
// so files directly in any folder reach the readers before those in a subfolder.
void ScanFontFolders(FontResourceSet* s) {
    if (!s) return;
    s->flags |= kScanned;   // first, so a reader's own lookups do not scan again
    std::vector<std::string> folders = Folders(s->path);
    for (const std::string& f : folders) ScanFolder(s, f);
    // The folder of a separate document reader's fonts lives in a registry this system has
    // not: that step finds nothing.
    for (const std::string& f : folders) {
        char sub[FLR_FULLNAME_SIZE + 4] = {};
        if (FLR_FullFileName(sub, f.c_str(), "ps_fonts") == 0) ScanFolder(s, sub);
    }
}

void EnsureScanned(FontResourceSet* s) {
    if (s && !(s->flags & kScanned)) ScanFontFolders(s);
}

// The first reader that knows the name wins, so the order of the questions decides between faces
// of the same name: system faces come before those from files, and the Truetype reader comes last.
// The charset is passed on to the system and Type1 readers, and the others are asked with 0.
void* FindFont(FontResourceSet* s, const char* name, uint8_t charset) {
    if (!s || !name || !name[0]) return nullptr;
    EnsureScanned(s);
    if (void* r = Ask(s, kSystem, name, charset)) return r;
    for (uint8_t k : {kMe10, kDgn, kAutoCad, kHershey, kCadra})
        if (void* r = Ask(s, k, name, 0)) return r;
    if (void* r = Ask(s, kType1, name, charset)) return r;
    return Ask(s, kTruetype, name, 0);
}

const char* RecordFaceName(FontResourceSet* s, void* record) {
    if (!s || !record) return "";
    uint8_t k = RecordKind(record);
    // A kind above 11 would index past the array, so it uses slot 0. ReaderOps gives the defaults
    // for such a kind, and the answer is an empty name.
    return ReaderOps(k).faceName(s->readers[k <= 11 ? k : 0], record);
}

int32_t RecordRow(FontResourceSet* s, void* record) {
    if (!s || !record) return -1;
    uint8_t k = RecordKind(record);
    return ReaderOps(k).queryRow(s->readers[k <= 11 ? k : 0], record);
}

// Charset 1 names no particular character set to have a default for, so it gives null.
void* DefaultFontForCharset(FontResourceSet* s, uint8_t charset) {
    if (!s || charset == 1) return nullptr;
    EnsureScanned(s);
    return ReaderOps(kSystem).defaultFont(s->readers[kSystem], charset);
}

// Works through the numbered steps until one yields a font that FindFont or a reader really has.
// Most steps end in Finish, which notes the remap in the tables. Out is written only on success.
// The name needs FNT_NAME_SIZE bytes and is rewritten by steps 1 to 3 alone; after the others a
// caller gets the face from out or from the record.
void* SubstituteFont(FontResourceSet* s, char* name, uint8_t charset, void* remapTable, RemapRecord* out,
                     int32_t row) {
    if (!s || !name) return nullptr;
    auto* table = static_cast<RemapTbl*>(remapTable);
    RemapTbl* defaults = DefaultTable();
    if (charset == 255) charset = 0;
    FontInfoRow* info = InfoRowOf(s->pool, row);
    // Null info makes this false, so without a valid row the steps for embedded data drop out.
    const bool embeddedRow = info && info->data.kind == kPsTType;
    RemapRecord r{};
    Copy(r.source, sizeof r.source, name);
    SetTarget(&r, name);
    // The name as asked for. The later steps work from this copy and use it as the key of the
    // remaps they note.
    char source[FNT_NAME_SIZE];
    Copy(source, sizeof source, name);
    const size_t nameSize = FNT_NAME_SIZE;

    // 1. The caller's table.
    if (RemapRecord* e = FNT_RemapTblRemap(table, source)) {
        // An entry whose target cannot be found is no failure: the search goes on with the later
        // steps.
        if (void* f = FindFont(s, e->target, charset)) {
            if (out) *out = *e;
            Copy(name, nameSize, e->target);
            return f;
        }
    }
    // For a row with embedded data that lacks the kEmbeddedTried bit, steps 2 and 3 are left out,
    // so a remap learned earlier cannot win over the document's own data.
    const bool skipLearned = embeddedRow && !(info->descFlags & kEmbeddedTried);
    bool toEmbedded = false;
    void* found = nullptr;
    if (!skipLearned) {
        // 2. The default table.
        if (RemapRecord* e = FNT_RemapTblRemap(defaults, source)) {
            RemapRecord entry = *e;
            // An entry that says "EmbeddedFont" sends the search on to step 4. With any other
            // target the row's embedded data are given up in favour of that face.
            if (embeddedRow && strcasecmp(entry.target, "EmbeddedFont") == 0) {
                toEmbedded = true;
            } else {
                if (embeddedRow) DropEmbedded(info);
                if (void* f = FindFont(s, entry.target, charset)) {
                    if (table) FNT_RemapTblDefineRemap(table, &entry);
                    if (out) *out = entry;
                    Copy(name, nameSize, entry.target);
                    return f;
                }
            }
        }
        // 3. The name without its extension.
        if (!toEmbedded) {
            if (const char* dot = ShortExtension(source)) {
                // "Arial.ttf" has its dot at index 5, so the first 5 characters, "Arial", are
                // looked up.
                std::string bare(source, size_t(dot - source));
                if (void* f = FindFont(s, bare.c_str(), charset)) {
                    SetTarget(&r, bare.c_str());
                    Copy(name, nameSize, bare.c_str());
                    return Finish(s, f, charset, r, table, defaults, out);
                }
            }
        }
    }
    // 4. The document's own data.
    if (embeddedRow) {
        found = ReaderOps(kSystem).installEmbedded(s->readers[kSystem], info, source, charset);
        if (found) {
            // Returns without Finish: the remap goes into the caller's table if there is one, but
            // not into the default or the usage table.
            SetTarget(&r, "EmbeddedFont");
            if (out) *out = r;
            if (table) FNT_RemapTblDefineRemap(table, &r);
            return found;
        }
        DropEmbedded(info);
    }
    // 5. A subset prefix: six letters and "+".
    const size_t len = strlen(source);
    // "ABCDEF+Arial" has its "+" at index 6, and the face starts at index 7. A length above 7
    // makes sure that something follows the "+". The six characters before it are not examined.
    if (len > 7 && source[6] == '+') {
        std::string b(source + 7);
        size_t emb = b.find("_Emb_");
        bool cut = emb != std::string::npos;
        // "Arial_Emb_1" is cut to "Arial".
        if (cut) b.resize(emb);
        // When the name had the "_Emb_" part and the row still holds its data, the installed face
        // of that name is not taken here.
        if (!(cut && info && info->embedded && info->embeddedLength)) {
            if (void* f = FindFont(s, b.c_str(), charset)) {
                SetTarget(&r, b.c_str());
                return Finish(s, f, charset, r, table, defaults, out);
            }
        }
    }
    // 6. The built-in knowledge of foreign names.
    if (!(row >= 0 && info && ((info->descFlags >> 10) & 3) == 1)) {
        // Each call of AutoRemapNext overwrites this buffer with its proposal, which is why source
        // is not passed itself.
        char work[kRemapName];
        Copy(work, sizeof work, source);
        AutoRemapState st{};
        RemapRecord cand{};
        // AutoRemapNext stops when a proposal repeats the one just before it, but names that lead
        // to each other in a longer circle would go on. The limit of 400 ends those.
        for (int32_t n = 0; n < 400 && AutoRemapNext(work, charset, &cand, &st) == 0; ++n) {
            if (void* f = FindFont(s, work, charset)) {
                cand.source[0] = 0;
                // After several proposals the record's source is the name of the last step. The
                // remap has to be noted under the name that was asked for, or the next lookup
                // would miss it.
                Copy(cand.source, sizeof cand.source, source);
                r = cand;
                return Finish(s, f, charset, r, table, defaults, out);
            }
        }
    }
    // 7. A Hershey file of the same name.
    SetTarget(&r, source);
    if (const char* dot = ShortExtension(source)) {
        std::string fnt(source, size_t(dot - source));
        // With ".FNT" added the name has at most 79 characters: 75 and 4.
        if (fnt.size() < 76) {
            fnt += ".FNT";
            if (void* f = FindFont(s, fnt.c_str(), charset)) return Finish(s, f, charset, r, table, defaults, out);
        }
    }
    // 8. DGN fonts.
    if (charset != 128 && charset != 129 && charset != 130 && charset != 134 && charset != 136 &&
        strncmp(source, "DGN Font", 8) == 0) {
        // The DGN reader's own default comes first, and the shape file below is tried only when it
        // has none.
        if (void* f = ReaderOps(kDgn).defaultFont(s->readers[kDgn], charset)) {
            SetTarget(&r, RecordFaceName(s, f));
            return Finish(s, f, charset, r, table, defaults, out);
        }
        if (void* f3 = FindFont(s, "DGN3.shp", charset)) {
            RemapRecord* e = FNT_RemapTblRemap(table ? table : defaults, "DGN Font 3");
            if (e) {
                // A remap defined for "DGN Font 3" supplies target, factors and style for the
                // other "DGN Font" names as well. Its source is replaced, so the new entry is
                // filed under the name asked for.
                r = *e;
                Copy(r.source, sizeof r.source, source);
                if (void* f = FindFont(s, r.target, charset)) return Finish(s, f, charset, r, table, defaults, out);
            } else {
                SetTarget(&r, "DGN3.shp");
                return Finish(s, f3, charset, r, table, defaults, out);
            }
        }
    }
    // 9. Defaults of the character set.
    std::string upper(source);
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    // Names with one of these words are treated like charset 177 when the charset has no case of
    // its own in the switch below.
    const bool hebrewName = Contains(source, "Hebrew") || Contains(source, "David") || Contains(source, "Miriam");
    const char* target = nullptr;
    bool other = false;
    switch (charset) {
    case 2: target = "Arial"; charset = 0; break;
    // Charsets 31 and 37 are used here only to choose a target and are then replaced by 136 and
    // 128, with which the search goes on. The ";" is tested before ".SH" because a list of shape
    // files contains both: "a.shx;b.shx" must give the pair of files.
    case 31:
        target = Contains(upper.c_str(), ";") ? "txt.shp;chineset.shp"
                 : Contains(upper.c_str(), ".SH") ? "chineset.shp" : "\xB2\xD3\xA9\xFA\xC5\xE9";
        charset = 136;
        break;
    case 37:
        target = Contains(upper.c_str(), ";") ? "txt.shp;bigfont.shp"
                 : Contains(upper.c_str(), ".SH") ? "bigfont.shp" : "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
        charset = 128;
        break;
    case 128: target = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"; break;
    case 129: target = "\xB9\xD9\xC5\xC1\xC3\xBC"; break;
    case 134: target = "\xCB\xCE\xCC\xE5"; break;
    case 136: target = "\xB2\xD3\xA9\xFA\xC5\xE9"; break;
    // No target and other false together lead to the Hebrew faces below, while other true leads to
    // step 10.
    default: other = !(charset == 177 || hebrewName); break;
    }
    std::string chosen;
    if (!target && !other) {
        if (Contains(source, "Miriam")) {
            bool fixed = Contains(source, "Fixed"), clear = Contains(source, "Transparent");
            // "Miriam Fixed Transparent" gives "Fixed Miriam" here and "Fixed Miriam Transparent"
            // after the suffix is added. Without "Transparent" the words stand the other way
            // round, as "Miriam Fixed".
            chosen = fixed && clear ? "Fixed Miriam" : fixed ? "Miriam Fixed" : "Miriam";
        } else {
            chosen = "David";
        }
        if (Contains(source, "Transparent")) chosen += " Transparent";
        // Needed when the name alone led here, since the charset passed in may be a different one.
        charset = 177;
        SetTarget(&r, chosen.c_str());
    } else if (target) {
        SetTarget(&r, target);
    } else {
        // 10. Other character sets.
        const uint32_t df = info ? info->descFlags : 0;
        if (info && ((df >> 10) & 3) != 0) {
            SetTarget(&r, info->data.kind == kPsTType ? source : "EmbeddedFont");
        } else if (info && ((df >> 2) & 3) != 0) {
            bool done = false;
            // "Garamond_123" is tried as "Garamond", and if that face exists, neither the generic
            // families nor the width fitting below are used.
            if (const char* us = strchr(source, '_')) {
                std::string part(source, size_t(us - source));
                if (FindFont(s, part.c_str(), charset)) {
                    SetTarget(&r, part.c_str());
                    done = true;
                }
            }
            if (!done) {
                // SetTarget clears the style flags, so bold or italic is added after it. A name
                // with both words gets bold alone.
                SetTarget(&r, (df & 3) != 0 ? "AdobeSerifMM" : "AdobeSansMM");
                if (Contains(source, "bold") || Contains(source, "Bold") || Contains(source, "Black"))
                    r.styleFlags |= FNT_REMAP_BOLD;
                else if (Contains(source, "italic") || Contains(source, "Italic"))
                    r.styleFlags |= FNT_REMAP_ITALIC;
                // If the generic family is not there, the proposals for it are walked as in step
                // 6. Just the face is taken over from them, while the style read from the source
                // name stays.
                if (!FindFont(s, r.target, charset)) {
                    char work[kRemapName];
                    Copy(work, sizeof work, r.target);
                    AutoRemapState st{};
                    RemapRecord cand{};
                    for (int32_t n = 0; n < 400 && AutoRemapNext(work, charset, &cand, &st) == 0; ++n)
                        if (FindFont(s, work, charset)) {
                            Copy(r.target, sizeof r.target, work);
                            break;
                        }
                }
                const SizeRecord* z = info->sizes && info->data.sizeCount ? &info->sizes[0] : nullptr;
                int16_t w = z ? GroupWidth(z->groups, 32) : 0;
                double ad = z ? double(z->ascent - z->descent) : 0.0;
                // Without a size record, or with no height to divide by, the width factor stays at
                // 1.
                if (z && ad != 0.0) {
                    if (strcmp(r.target, "Arial") == 0) r.widthFactor = float(w / ad * 4.0);
                    else if (strcmp(r.target, "Times New Roman") == 0)
                        r.widthFactor = float(w / ad * 4.30622009569378);
                }
            }
        } else if (info) {
            SetTarget(&r, "Times New Roman");
        } else if (ContainsNoCase(source, "arial")) {
            SetTarget(&r, "Arial");
            // "ArialBd" gives Arial with the bold flag. The test ignores case, as does the one for
            // the family.
            if (ContainsNoCase(source, "bd")) r.styleFlags |= FNT_REMAP_BOLD;
        } else {
            SetTarget(&r, "Times New Roman");
        }
    }
    // 11. Last resorts.
    found = FindFont(s, r.target, charset);
    if (!found) {
        // The system's default face for the charset may have any name, so the target is set to the
        // face really found. The note in the tables then names a face that can be looked up again.
        if (void* d = DefaultFontForCharset(s, charset)) {
            found = d;
            Copy(r.target, sizeof r.target, RecordFaceName(s, d));
        }
    }
    if (!found && charset != 0 && charset != 1) {
        if ((found = FindFont(s, "Times New Roman", 0))) {
            Copy(r.target, sizeof r.target, "Times New Roman");
            // The face was found without its character set, so the charset goes to 0, and Finish
            // does not add a script name to the target.
            charset = 0;
        }
    }
    if (!found) {
        if ((found = FindFont(s, "ZARaraRuro", charset))) Copy(r.target, sizeof r.target, "ZARaraRuro");
    }
    // Nothing is noted in any table when even the last resort fails, so a later call searches
    // again.
    if (!found) return nullptr;
    return Finish(s, found, charset, r, table, defaults, out);
}

// The result is 1 when a substitute was looked for, even if none was found, and 0 otherwise. The
// row is -1 unless one is known at the end. On success name is overwritten with the face found, so
// it needs FNT_NAME_SIZE bytes.
int32_t ResolveFont(FontPool* pool, RemapTbl* table, char* name, uint8_t charset, int32_t* row, RemapRecord* out) {
    if (row) *row = -1;
    if (!pool) return 0;
    PoolLoad(pool);
    if (!name) return 0;
    // Filled in as a remap of the name to itself, so out is meaningful even when no substitution
    // takes place.
    if (out) {
        memset(out, 0, sizeof *out);
        Copy(out->source, sizeof out->source, name);
        Copy(out->target, sizeof out->target, name);
        out->widthFactor = out->heightFactor = 1.0f;
    }
    FontResourceSet* s = pool->resources;
    int32_t r = FindName(PoolNames(pool), name);
    // The pool's names are looked up without a charset. For charsets 128 to 238 a row found that
    // way is set aside when the system has the face too, and the search below repeats the question
    // with the charset.
    if (r >= 0 && charset >= 128 && charset <= 238 && s && Ask(s, kSystem, name, 0)) r = -1;
    if (r >= 0) {
        if (row) *row = r;
        return 0;
    }
    if (!s) return 0;
    int32_t noted = 0;
    void* f = FindFont(s, name, charset);
    if (!f) {
        f = SubstituteFont(s, name, charset, table, out, -1);
        noted = 1;
    }
    r = RecordRow(s, f);
    // A font that was found but has no row cannot be used by row number, so a substitute is looked
    // for as if the face were unknown. If that fails as well, f is null, the row is -1 and name is
    // not replaced by a face name.
    if (f && r < 0) {
        f = SubstituteFont(s, name, charset, table, out, r);
        r = RecordRow(s, f);
        noted = 1;
    }
    if (row) *row = r;
    if (f) Copy(name, FNT_NAME_SIZE, RecordFaceName(s, f));
    return noted;
}


// Gives 0 when the description keeps its kind, and -1 when the Truetype side has taken it over or
// its description could not be stored; d->kind has changed by then. Descriptions of kind kT2Embed
// go to the system reader, whose answer is returned as it is. The pool must not be null.
int32_t DefineEmbedded(FontPool* pool, FontDescription* d) {
    FontChangeScope changing;
    PoolLoad(pool);
    FontResourceSet* s = pool->resources;
    if (!s) return 0;
    if (d->kind == kT2Embed) return ReaderOps(kSystem).defineEmbedded(s->readers[kSystem], d);
    if (d->kind != kPsTType) return 0;
    // With both bits 6 and 7 clear, nothing is tried and the kind stays.
    if (((d->flags >> 6) & 3) == 0) return 0;
    EnsureScanned(s);
    // A family the system already has needs no embedded data, so the search ends before any is
    // registered.
    if (ReaderOps(kSystem).findFamilyExact(s->readers[kSystem], d->faceName)) return 0;
    if (void* t = Ask(s, kTruetype, d->faceName, 0)) {
        d->kind = RecordKind(t);
        return -1;
    }
    // The trial registration stays in this process's memory and is taken back at once: the
    // data are never written to a file.
    uint32_t count = 0;
    if (os::Handle h = os::font::AddFontMemResourceEx(d->embedded, d->embeddedLength, nullptr, &count)) {
        os::font::RemoveFontMemResourceEx(h);
        return 0;
    }
    // Data the system does not take but that are TrueType go to the Truetype reader, which
    // reads them from memory.
    if (!TrueTypeCheck(d->embedded, d->embeddedLength, (d->flags >> 14) & 0xF)) return 0;
    // Set before the description is stored, so that the stored one carries the new kind.
    d->kind = kTruetype;
    if (StoreDescription(pool, d) != 0) return -1;
    ReaderOps(kTruetype).defineEmbedded(s->readers[kTruetype], d);
    return -1;
}

} // namespace vx::fnt

using namespace vx::fnt;

// SniffFontFile does not test for TrueType, so a file it cannot name is handed to the TrueType
// code, which decides for itself. A Type1 file goes the same way, as its kind is not among the
// cases.
int32_t FNT_EnumGlyphs(const FLR_FileSpec* file, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                       void* context) {
    int32_t kind = SniffFontFile(file);
    switch (kind) {
    case kHershey: case kMe10: case kDgn: case kAutoCad: case kCadra:
        return ReaderOps(kind).enumGlyphs(file, first, last, height, proc, context);
    default:
        return TrueTypeEnumFile(file, first, last, height, proc, context);
    }
}
