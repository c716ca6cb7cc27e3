// External references and dependency reports: the lists of files a load used and missed,
// the search for a referenced drawing and its read nested in the host's views, and the
// raster overlay that may lie beside a drawing.
#include "../driver/acd_driver.h"
#include "../driver/acd_dwg_readers.h"
#include "../driver/acd_fonts.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// The order matters: acd_HasReferenceExtension tests the first n entries, so the first four alone
// mark placement files and all eight mark names that can't be the raster.
const char* const kReferenceExtensions[8] = {".RLC", ".IG4", ".REF", ".RES", ".DWG", ".PRJ", ".TXT", ".BAK"};

// Filled by sortCandidate during one folder listing. An empty string means that no file of that
// sort turned up.
struct Found {
    char reference[FLR_NAME_SIZE];
    char raster[FLR_NAME_SIZE];
};

// Sorts one listed file: the first four extensions make it the reference, a name with none of the
// eight makes it the raster, and .DWG, .PRJ, .TXT and .BAK names are passed over. A later match
// overwrites an earlier one, so the last file listed wins.
int32_t sortCandidate(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    auto* f = reinterpret_cast<Found*>(user);
    if (acd_HasReferenceExtension(spec->name, 4)) snprintf(f->reference, sizeof f->reference, "%s", spec->name);
    else if (!acd_HasReferenceExtension(spec->name, 8)) snprintf(f->raster, sizeof f->raster, "%s", spec->name);
    return 0;
}

// Returns null when the file can't be opened; otherwise the caller has to close it.
OBJ_Object* openIn(const char* folder, const char* name) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder);
    snprintf(spec.name, sizeof spec.name, "%s", name);
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return nullptr;
    return file;
}

// Leaves the file position at the end, so callers seek before they read. The low half goes through
// uint32_t because a size with bit 31 set would otherwise sign-extend over the high half.
int64_t sizeOf(OBJ_Object* file) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    if (high < 0 || low == -1) return -1;
    return (int64_t(high) << 32) | uint32_t(low);
}

// Splits the 64-bit offset into the two halves FLR_Seek takes, and succeeds only if the position
// it reports, joined again, equals the one asked for.
bool seekTo(OBJ_Object* file, int64_t at) {
    int32_t high = int32_t(at >> 32);
    const int32_t low = FLR_Seek(file, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return ((int64_t(high) << 32) | uint32_t(low)) == at;
}

// Builds the value from the highest byte down, so the result doesn't depend on the host's byte
// order or on the alignment of p.
double le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The next token of the text (tokens are separated by blanks); false when none is left.
bool nextToken(const char*& at, const char* end, char* out, size_t size) {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n' || *at == 0)) ++at;
    // Skipping blanks has already moved the caller's cursor to the end here; out is left
    // untouched.
    if (at >= end) return false;
    size_t n = 0;
    while (at < end && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n' && *at != 0) {
        // A token longer than the buffer is cut, but the cursor still passes all of it, so its
        // tail is not returned as the next token. One byte stays free for the terminator.
        if (n + 1 < size) out[n++] = *at;
        ++at;
    }
    out[n] = 0;
    return true;
}

// Accepts any token that starts with a finite number: 2.5mm gives 2.5, while a word without
// digits, an infinity or a NaN fails and leaves out unchanged.
bool number(const char* token, double* out) {
    char* end = nullptr;
    const double v = strtod(token, &end);
    if (end == token || !isfinite(v)) return false;
    *out = v;
    return true;
}

// Kind 3: the placement at the offset the raster's trailer gives.
int32_t trailerOverlay(AcdDriverState& s, const char* folder, const char* name) {
    OBJ_Object* file = openIn(folder, name);
    if (!file) return 0;
    int32_t result = 0;
    const int64_t size = sizeOf(file);
    uint8_t word[4];
    // The last 296 bytes begin with a 32-bit offset; a shorter file has no such trailer and gives
    // 0.
    if (size >= 296 && seekTo(file, size - 296) && FLR_Read(file, word, 4) == 4) {
        // The sum is done in 64 bits so that it can't overflow. A stored offset of 1000 puts the
        // four doubles at bytes 1008 to 1039, which must lie inside the file.
        const int64_t at = int64_t(int32_t(le32(word))) + 8;
        uint8_t values[32];
        if (at < 0 || !seekTo(file, at)) {
            // An offset that is negative or can't be reached gives -1, apart from the 0 that means
            // no placement was found.
            result = -1;
        } else if (at + 32 <= size && FLR_Read(file, values, 32) == 32) {
            s.overlayX = le64(values), s.overlayY = le64(values + 8);
            s.overlayScale = le64(values + 16), s.overlayResolution = le64(values + 24);
            s.overlayKind = 3;
            // Replaces the bare raster name with the full path of the reference file itself, which
            // holds the placement in this kind.
            snprintf(s.overlayFile, sizeof s.overlayFile, "%s/%s", folder, name);
            s.overlayColour = 7;
            result = 1;
        }
    }
    FLR_Close(file);
    return result;
}

// Needs the signature at the start of the buffer; byte 3 may hold anything. On false the state is
// unchanged, so the caller can go on to another source.
bool resourceOverlay(AcdDriverState& s, const uint8_t* b, int32_t n) {
    if (n < 12 || memcmp(b, "IST", 3) != 0 || memcmp(b + 4, "RESOURCE", 8) != 0) return false;
    // The furthest byte read is i + 57, hence the bound of 58. The marker has to start within the
    // first 600 bytes.
    for (int32_t i = 0; i < 600 && i + 58 <= n; ++i) {
        const bool p1 = b[i] == 0xA9 && b[i + 1] == 0xA9 && (b[i + 2] == 0x20 || b[i + 2] == 0) && b[i + 3] == 0;
        const bool p2 = b[i] == 0x29 && b[i + 1] == 0x29 && (b[i + 2] == 0x20 || b[i + 2] == 0) && b[i + 3] == 0;
        if (!p1 && !p2) continue;
        s.overlayX = acd_ReadScrambledDouble(b + i + 8);
        s.overlayY = acd_ReadScrambledDouble(b + i + 16);
        s.overlayScale = acd_ReadScrambledDouble(b + i + 24);
        s.overlayResolution = acd_ReadScrambledDouble(b + i + 32);
        s.overlayColour = acd_MapByteColour(b[i + 56], b[i + 57]);
        s.overlayKind = 2;
        return true;
    }
    return false;
}

// Looks for the placement in the raster named by overlayFile, which must already be set and is
// taken relative to folder.
bool rasterTrailer(AcdDriverState& s, const char* folder) {
    OBJ_Object* file = openIn(folder, s.overlayFile);
    if (!file) return false;
    bool found = false;
    const int64_t size = sizeOf(file);
    uint8_t b[256];
    // Only 256 bytes are read, starting 2200 bytes before the end: for a file of 10000 bytes that
    // is 7800 to 8055. A shorter file is read from its start. A failed size gives n = 0 and the
    // loop doesn't run.
    const int64_t from = size > 2200 ? size - 2200 : 0;
    const int32_t n = size >= 0 && seekTo(file, from) ? FLR_Read(file, b, 256) : 0;
    for (int32_t i = 0; i < 250 && i + 4 <= n; ++i) {
        if (b[i] != 'M' || b[i + 1] != 'M' || b[i + 2] != 0 || b[i + 3] != 0) continue;
        // The four doubles end at i + 40. With a full buffer of 256 bytes the last marker that
        // fits starts at 216.
        if (i < 240 && i + 40 <= n) {
            s.overlayX = le64(b + i + 8), s.overlayY = le64(b + i + 16);
            s.overlayScale = le64(b + i + 24), s.overlayResolution = le64(b + i + 32);
            s.overlayKind = 2;
            found = true;
        }
        // The first marker decides, even when its values don't fit in the buffer.
        break;
    }
    FLR_Close(file);
    return found;
}


// The chain of drawings being read, host first, by device and inode.
struct FileId {
    // Two names for one file, through a link or another path, give the same pair, which a
    // comparison of names would miss.
    uint64_t device, inode;
};
// Limits the nesting. The array has one place more because a drawing may still be added when depth
// equals this bound, which fills index 16.
constexpr int32_t kMaxChain = 16;
struct Chain {
    FileId files[kMaxChain + 1];
    int32_t depth;
} g_chain;

// Fails on a null or empty name and on a file stat can't reach; id is then unchanged.
bool identifyName(const char* name, FileId* id) {
    struct stat st {};
    if (!name || !name[0] || stat(name, &st) != 0) return false;
    *id = FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

// Asks the open handle first, since that is the very file being read, and goes by name only if
// there is no usable descriptor.
bool identify(OBJ_Object* file, FileId* id) {
    struct stat st {};
    if (const int fd = FLR_GetFileHandle(file); fd > 0 && fstat(fd, &st) == 0) {
        *id = FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
        return true;
    }
    char name[FLR_FULLNAME_SIZE] = {};
    return FLR_GetFullFilename(file, name) && identifyName(name, id);
}

bool onChain(const FileId& id) {
    for (int32_t i = 0; i < g_chain.depth; ++i)
        if (g_chain.files[i].device == id.device && g_chain.files[i].inode == id.inode) return true;
    // The drawing that refers to it, when the chain has not started yet.
    FileId current{};
    // Without this test, a drawing that refers to itself would be read once more before the chain
    // could catch it.
    return g_chain.depth == 0 && identifyName(acd::State().fileName, &current) && current.device == id.device &&
           current.inode == id.inode;
}

// high is both input and output of the seek, so it has to be zero going in.
void rewind(OBJ_Object* file) {
    int32_t high = 0;
    FLR_Seek(file, 0, &high, FLR_SEEK_SET);
}

// Family 4 and any value not listed fall to the R12 reader, as in saveReader and restoreReader;
// the three switches must agree.
const DwgReaderState* stateOf(const AcdDwgReaders& r, int32_t family) {
    switch (family) {
    case 5: return r.dwg13_GetState();
    case 7: return r.dwg15_GetState();
    case 8: return r.dwg2004_GetState();
    default: return r.dwg12_GetState();
    }
}

void saveReader(const AcdDwgReaders& r, int32_t family, void* area) {
    switch (family) {
    case 5: r.dwg13_SaveState(area); break;
    case 7: r.dwg15_SaveState(area); break;
    case 8: r.dwg2004_SaveState(area); break;
    default: r.dwg12_SaveState(area); break;
    }
}

void restoreReader(const AcdDwgReaders& r, int32_t family, void* area) {
    switch (family) {
    case 5: r.dwg13_RestoreState(area); break;
    case 7: r.dwg15_RestoreState(area); break;
    case 8: r.dwg2004_RestoreState(area); break;
    default: r.dwg12_RestoreState(area); break;
    }
}

// Has to run before the reader's state is restored, because st points at what the probe has just
// read. Without a state the slot keeps its base.
void takeBase(AcdBlockSlot* slot, const DwgReaderState* st, bool insertionBase) {
    if (!st) return;
    for (int k = 0; k < 3; ++k) slot->base[k] = insertionBase ? st->insBase[k] : st->headerBase[k];
}

// The reader family of a referenced drawing (4 R12, 5 R13/R14, 7 R2000, 8 R2004); each
// reader's state is put back after its test.
int32_t probeFamily(OBJ_Object* file, AcdBlockSlot* slot, void* area) {
    // One save area serves all four probes in turn, so each reader must be restored before the
    // next one is saved.
    const AcdDwgReaders& r = acd::DwgReaders();
    int32_t word = 0;
    r.dwg13_SaveState(area);
    r.dwg13_SetFile(file);
    const bool r13 = r.dwg13_IsR14File(&word) == 0 || r.dwg13_IsR13File(&word) == 0;
    if (r13) takeBase(slot, r.dwg13_GetState(), false);
    r.dwg13_RestoreState(area);
    if (r13) return 5;
    r.dwg15_SaveState(area);
    r.dwg15_SetFile(file);
    const int32_t r2000 = r.dwg15_IsR2000File(&word);
    if (r2000 == 0) takeBase(slot, r.dwg15_GetState(), false);
    r.dwg15_RestoreState(area);
    if (r2000 == 0) return 7;
    // A probe answers 0 for its own release and -1 to let the next reader try. Any other answer
    // ends the search with the R12 family.
    if (r2000 != -1) return 4;
    r.dwg2004_SaveState(area);
    const int32_t r2004 = r.dwg2004_IsR2004File(file, &word);
    if (r2004 == 0) takeBase(slot, r.dwg2004_GetState(), false);
    r.dwg2004_RestoreState(area);
    if (r2004 == 0) return 8;
    if (r2004 != -1) return 4;
    r.dwg12_SaveState(area);
    r.dwg12_SetFile(file);
    rewind(file);
    // The R12 probe answers 1 for a drawing of its releases.
    if (r.dwg12_ReadVersion() == 1) takeBase(slot, r.dwg12_GetState(), true);
    r.dwg12_RestoreState(area);
    return 4;
}

// Gives null for a list number out of range, which acd_AddDependencyName takes as nothing to do.
AcdReport* reportOf(int32_t list) {
    AcdDriverState& s = acd::State();
    return list >= 0 && list < ACD_REPORTS ? &s.reports[list] : nullptr;
}

} // namespace

extern "C" {

// Appends the name in quotes, with no separator between entries. The list grows by n + 3 bytes
// while the text grows by n + 2: a first name of 5 characters gives capacity 8 and length 7, and
// the terminator takes the eighth byte.
void acd_AddDependencyName(int32_t list, const char* name) {
    AcdReport* r = reportOf(list);
    if (!r || !name) return;
    const size_t n = strlen(name);
    // Lengths and capacities are kept as int32_t, so a name or a list that would pass that range
    // is left out.
    if (n > 0x7FFFF000u) return;
    const int64_t want = int64_t(r->text ? r->capacity : 0) + int64_t(n) + 3;
    if (want > 0x7FFFFFFF) return;
    auto* grown = static_cast<char*>(acd_ReAlloc(r->text, size_t(want), 1));
    if (!grown) return;   // the entry is left out
    // A first allocation has no old text, so the length starts from zero whatever the report held.
    if (!r->text) grown[0] = 0, r->length = 0;
    r->text = grown;
    r->capacity = int32_t(want);
    char* at = r->text + r->length;
    *at++ = '"';
    memcpy(at, name, n);
    at += n;
    *at++ = '"';
    *at = 0;
    r->length += int32_t(n) + 2;
}

void acd_AddFileDependency(OBJ_Object* file) {
    if (!file) return;
    char name[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {};
    if (!FLR_GetFullFilename(file, name)) return;
    acd_AddDependencyName(ACD_REPORT_FOUND, name);
}

void acd_AddUnresolvedDependency(const char* name) { acd_AddDependencyName(ACD_REPORT_UNRESOLVED, name); }

// Finds the extension anywhere in the name, not just at its end, and ignores case. n is capped at
// the table size; zero or less finds nothing.
int32_t acd_HasReferenceExtension(const char* name, int32_t n) {
    if (n > 8) n = 8;
    for (int32_t i = n - 1; i >= 0; --i)
        if (acd_ContainsNoCase(name, kReferenceExtensions[i])) return 1;
    return 0;
}

// Each byte is rotated right by one and its halves are swapped, which together is a rotation left
// by three: 0x01 becomes 0x80, then 0x08. The eight results are read as a little-endian double.
double acd_ReadScrambledDouble(const uint8_t* bytes) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        const uint8_t r = uint8_t((bytes[i] >> 1) | (bytes[i] << 7));
        b[i] = uint8_t((r >> 4) | (r << 4));
    }
    return le64(b);
}

// Works in place and returns the number of replacements; a null text gives 0.
int32_t acd_ReplaceChar(char* text, char find, char replacement) {
    int32_t n = 0;
    for (char* p = text; p && *p; ++p)
        if (*p == find) *p = replacement, ++n;
    return n;
}

// Returns 0 when found and -1 otherwise. The path must be in a buffer of at least 516 bytes,
// because it is rewritten here and the caller opens what it holds on success.
int32_t acd_LocateXref(char* path, const FLR_FileSpec* parent) {
    if (!path) return -1;
    if (CFG_LocateXRef(ACD_FMT_DXF, parent, path) == 0) return 0;
    if (CFG_LocateXRef(ACD_FMT_R12, parent, path) == 0) return 0;
    // A name with our own separator was searched as it is. Names written on another system:
    // their separators tried as ours, and put back when that finds nothing.
    if (strchr(path, '/')) return -1;
    const char kinds[2] = {'\\', ':'};
    for (char from : kinds) {
        // For example plans\site.DWG is tried as plans/site.DWG. A path without this separator is
        // not searched again.
        if (acd_ReplaceChar(path, from, '/') > 0) {
            char tried[516];
            snprintf(tried, sizeof tried, "%s", path);
            if (CFG_LocateXRef(ACD_FMT_R12, parent, path) == 0) return 0;
            // The copy undoes anything the search wrote to path. Turning every slash back is right
            // because the path had none of its own when the loop began.
            snprintf(path, 516, "%s", tried);
            acd_ReplaceChar(path, '/', from);
        }
    }
    return -1;
}

// Returns 0 for a block that isn't an external reference, 1 when its drawing was found and opened,
// and -1 when it wasn't. spec and family are written only with 1; the slot's base may be set by
// the probe.
int32_t acd_LocateBlockReference(AcdBlockSlot* slot, FLR_FileSpec* spec, int32_t* family) {
    AcdDriverState& s = acd::State();
    if (!slot || !(slot->flags & 4)) return 0;
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    // The entity that carries the path has another kind number from version 5 on. Without file
    // information the version counts as 0 and kind 12 is looked for.
    const uint16_t blockKind = version >= 5 ? 49 : 12;
    const AcdBlockBody* block = nullptr;
    for (const AcdStoredEntity* e = slot->first; e && !block; e = e->next)
        if (e->header.kind == blockKind && e->body) block = static_cast<const AcdBlockBody*>(e->body);
    if (!block || !block->xrefPath[0]) return -1;
    char folder[FLR_FOLDER_SIZE] = {}, name[FLR_NAME_SIZE] = {};
    char given[sizeof block->xrefPath + 1];
    snprintf(given, sizeof given, "%s", block->xrefPath);
    FLR_SplitPath(given, folder, name);
    char path[516];
    // Only the file name is tested, so a dot in the folder doesn't count: plans.old/site becomes
    // plans.old/site.DWG, but site.v2 is left as it is.
    const bool bare = !strchr(name, '.');
    if (folder[0]) snprintf(path, sizeof path, "%s/%s%s", folder, name, bare ? ".DWG" : "");
    else snprintf(path, sizeof path, "%s%s", name, bare ? ".DWG" : "");
    FLR_FileSpec parent{};
    FLR_SplitPath(s.fileName, parent.folder, parent.name);
    OBJ_Object* file = nullptr;
    FLR_FileSpec found{};
    if (acd_LocateXref(path, &parent) == 0) {
        FLR_SplitPath(path, found.folder, found.name);
        if (FLR_OpenFile(&found, FLR_READ | FLR_RANDOM, &file) != 0) file = nullptr;
    }
    if (!file) {
        acd_AddUnresolvedDependency(path);
        EFL_LogError(ACD_MSG_OVERLAY_MISSING, path);
        return -1;
    }
    void* area = acd_Calloc(1, ACD_DWG_SAVE_AREA_SIZE);
    acd_AddFileDependency(file);
    // Without a save area no reader is touched: the R12 reader reads it later.
    const int32_t probed = area ? probeFamily(file, slot, area) : 4;
    acd_Free(area);
    // The file was open only for the probe; acd_ExpandExternalReference opens it again from spec.
    FLR_Close(file);
    if (spec) *spec = found;
    if (family) *family = probed;
    return 1;
}

// Returns the result of acd_BeginBlockReference on every path, so a reference that can't be read
// still opens its group, with nothing in it.
AcdViewContext* acd_ExpandExternalReference(const AcdSpatialFilter* filter, AcdEntityHeader* h, AcdInsertBody* b,
                                            AcdBlockSlot* slot, int32_t located, const FLR_FileSpec* spec,
                                            int32_t family) {
    auto empty = [&] {
        return acd_BeginBlockReference(filter, b->insertion[0], b->insertion[1], b->insertion[2], b->rotation,
                                       b->scale[0], b->scale[1], b->scale[2], slot->base[0], slot->base[1],
                                       slot->base[2], h->extrusion[0], h->extrusion[1], h->extrusion[2]);
    };
    if (located != 1 || !spec) return empty();
    OBJ_Object* file = nullptr;
    // A copy, because spec is const and the open call takes a pointer it could write through.
    FLR_FileSpec again = *spec;
    FileId id{};
    const bool opened = FLR_OpenFile(&again, FLR_READ | FLR_RANDOM, &file) == 0 && file;
    // A drawing already being read (itself, or one that refers back to it), or a chain
    // deeper than its bound, would nest without end: its insert stays an empty group.
    if (!opened || !identify(file, &id) || onChain(id) || g_chain.depth > kMaxChain) {
        if (file) FLR_Close(file);
        EFL_LogError(ACD_MSG_XREF_NOT_OPENED, spec->name);
        return empty();
    }
    COM_StatusMsg(ACD_MSG_XREF_READING);
    // Remembered before the chain grows: the outermost call alone adds the host and clears the
    // chain afterwards.
    const bool base = g_chain.depth == 0;
    if (base) {
        // The host drawing heads the chain.
        FileId host{};
        if (identifyName(acd::State().fileName, &host)) g_chain.files[g_chain.depth++] = host;
    }
    g_chain.files[g_chain.depth++] = id;
    AcdViewContext* views = acd_ReadExternalReference(file, spec, slot, family, b, h, filter);
    --g_chain.depth;
    // Removes the host entry too, so that the next reference starts a chain of its own. Nested
    // calls only take off the drawing they added.
    if (base) g_chain.depth = 0;
    FLR_Close(file);
    return views;
}

// Reads the drawing by setting the host's driver state aside, running a reader on a fresh one and
// putting the host back, while results that belong to both are carried across by hand. The steps
// from the save to the restore must stay in this order, with no early return between them.
AcdViewContext* acd_ReadExternalReference(OBJ_Object* file, const FLR_FileSpec* spec, AcdBlockSlot* slot,
                                          int32_t family, AcdInsertBody* b, AcdEntityHeader* h,
                                          const AcdSpatialFilter* filter) {
    AcdDriverState& s = acd::State();
    const AcdDwgReaders& r = acd::DwgReaders();
    auto* host = static_cast<AcdDriverState*>(acd_Alloc(1, sizeof(AcdDriverState)));
    void* area = acd_Calloc(1, ACD_DWG_SAVE_AREA_SIZE);
    if (!host || !area) {
        acd_Free(host);
        acd_Free(area);
        return acd_BeginBlockReference(filter, b->insertion[0], b->insertion[1], b->insertion[2], b->rotation,
                                       b->scale[0], b->scale[1], b->scale[2], slot->base[0], slot->base[1],
                                       slot->base[2], h->extrusion[0], h->extrusion[1], h->extrusion[2]);
    }
    // The reader the nested read overwrites.
    const uint16_t hostVersion = s.fileInfo ? s.fileInfo->versionCode : 0;
    const int32_t saved = hostVersion == 5 || hostVersion == 6 ? 5 : family == 7 || family == 8 ? family : 4;
    saveReader(r, saved, area);
    if (family == 5 || family == 7 || family == 8) {
        int32_t result = 0;
        const int32_t read = family == 5   ? r.dwg13_ReadHeaderOnly(file, &result)
                             : family == 7 ? r.dwg15_ReadHeaderOnly(file, &result)
                                           : r.dwg2004_ReadHeaderOnly(file, &result);
        const DwgReaderState* st = read == 0 ? stateOf(r, family) : nullptr;
        // Moves the insertion by the drawing's base times the scale, in the insert body itself: a
        // base of 10 at scale 2 takes an insertion of 100 to 80. The views begun below use the
        // moved point.
        if (st)
            for (int k = 0; k < 3; ++k) b->insertion[k] -= st->insBase[k] * b->scale[k];
        rewind(file);
    }
    AcdViewContext* views = acd_BeginBlockReference(filter, b->insertion[0], b->insertion[1],
                                                    b->insertion[2] + h->elevation, b->rotation, b->scale[0],
                                                    b->scale[1], b->scale[2], slot->base[0], slot->base[1],
                                                    slot->base[2], h->extrusion[0], h->extrusion[1], h->extrusion[2]);
    AcdReport reports[ACD_REPORTS];
    // The lists are held aside over the reset so that files the nested read uses or misses are
    // added to the host's own lists.
    memcpy(reports, s.reports, sizeof reports);
    acd_SaveDriverState(host);
    acd_ResetDriverState(&s);
    memcpy(s.reports, reports, sizeof reports);

    // A clean state that shares the host's outputs.
    auto* fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
    // If either allocation fails the read is skipped, but the code below still runs and puts the
    // host back.
    auto* headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    s.mapFactorFree = 0;
    s.nested = 1;
    s.insideInsert = 1;
    s.spaceOverride = host->spaceOverride;
    s.readerFamily = host->readerFamily;
    s.currentInsert = host->currentInsert;
    s.blockColour = host->blockColour;
    s.blockLinetype = host->blockLinetype;
    s.targetLayer = host->targetLayer;
    s.targetList = host->targetList;
    s.workBuffer = host->workBuffer;
    s.cadLayersMade = host->cadLayersMade;
    s.eedCounter = host->eedCounter;
    s.retainedLayers = host->retainedLayers;
    s.retainedCount = host->retainedCount;
    s.retainedCapacity = host->retainedCapacity;
    s.readMode = host->readMode;
    s.modelContext = host->modelContext;
    s.paperContext = host->paperContext;
    s.viewportContexts = host->viewportContexts;
    s.contextCount = host->contextCount;
    s.importMap = host->importMap;
    s.lastPercent = host->lastPercent;
    // acd_LocateBlockReference splits fileName to get the parent folder, so references inside this
    // drawing are searched from its own place and not from the host's.
    char full[FLR_FULLNAME_SIZE] = {};
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) snprintf(full, sizeof full, "%s", spec->name);
    snprintf(s.fileName, sizeof s.fileName, "%s", full);
    snprintf(s.xrefName, sizeof s.xrefName, "%s", slot->name);
    s.fileInfo = fileInfo;
    s.headerVars = headerVars;
    if (fileInfo && host->fileInfo) fileInfo->linetypeCount = host->fileInfo->linetypeCount;

    // The nested drawing's extended records are its own; the host's stay for its images.
    AcdXrecordData* hostRecords = acd_SwapXrecordData(nullptr);
    if (fileInfo && headerVars) {
        try {
            int32_t formatId = 0;
            rewind(file);
            switch (family) {
            case 5:
                // Answer 4 from this reader hands the drawing to the R12 reader, which needs the
                // file from its start again.
                if (r.dwg13_ReadDrawing(file, &formatId) == 4) rewind(file), r.dwg12_ReadDrawing(file);
                break;
            case 7: r.dwg15_ReadDrawing(file, &formatId); break;
            case 8: r.dwg2004_ReadDrawing(file, &formatId); break;
            default:
                // Family 4 is also what probeFamily gives for a drawing it could not place, so a
                // failure here gets a second try with the R13 reader.
                if (r.dwg12_ReadDrawing(file) != 0) rewind(file), r.dwg13_ReadDrawing(file, &formatId);
                break;
            }
        } catch (...) {
            // The fault is reported and goes no further, because the host's state has still to be
            // restored.
            MSG_DispError_Named(-1, 0, ACD_MSG_READER_FAULT, 0, 0, __FILE__, __LINE__);
        }
    }
    // The nested records go before the host's are swapped back; in the other order the host's
    // would be the ones freed.
    acd_FreeXrecordData();
    acd_SwapXrecordData(hostRecords);
    // Values the nested read has advanced are written into the saved copy, since the restore below
    // would otherwise bring back the old ones.
    host->cadLayersMade = s.cadLayersMade;
    host->eedCounter = s.eedCounter;
    // The retained layers may have grown; the lists carry the nested read's additions.
    host->retainedLayers = s.retainedLayers;
    host->retainedCount = s.retainedCount;
    host->retainedCapacity = s.retainedCapacity;
    // acd_AddDependencyName may have moved the texts, so the current pointers are taken. Clearing
    // them in the state keeps the lists out of reach of the release below.
    memcpy(reports, s.reports, sizeof reports);
    memset(s.reports, 0, sizeof s.reports);
    int32_t frozenCount = 0;
    int16_t* frozen = nullptr;
    // Taken before the release and the restore, and put back into the host's model view
    // afterwards.
    if (s.modelContext) frozenCount = s.modelContext->viewportBody.frozenCount, frozen = s.modelContext->viewportBody.frozenLayers;
    acd_ReleaseDrawing();
    acd_Free(s.fileInfo);
    acd_Free(s.headerVars);
    // Read before the restore overwrites it, so that a find in the nested drawing still counts for
    // the host.
    const int32_t acis = s.acisFound;
    acd_RestoreDriverState(host);
    if (acis) acd_SetAcisFound();
    // The host copy still holds the pointers from before the nested read, which may no longer be
    // valid; the current ones replace them.
    memcpy(s.reports, reports, sizeof reports);
    if (AcdViewContext* m = s.modelContext) {
        m->viewportBody.frozenCount = frozenCount;
        m->viewportBody.frozenLayers = frozen;
        // The end of the reference puts the views back from these copies: the model view's
        // frozen layers and line styles, which the nested read may have grown, go with them.
        if (views) {
            views[0].viewportBody.frozenCount = frozenCount, views[0].viewportBody.frozenLayers = frozen;
            views[0].lineStyles = m->lineStyles, views[0].lineStyleCount = m->lineStyleCount;
        }
    }
    // Must name the same reader as the save, since the area holds that reader's state.
    restoreReader(r, saved, area);
    acd_Free(host);
    acd_Free(area);
    return views;
}

// Returns 1 when a placement was stored, 0 when there is none and -1 when a trailer gives an
// unusable offset. The state can change even without a find, as overlayFile is cleared and filled
// on the way.
int32_t acd_FindRasterOverlayIn(const char* folder, const char* drawingName) {
    AcdDriverState& s = acd::State();
    if (!folder || !drawingName) return 0;
    char base[FLR_NAME_SIZE];
    snprintf(base, sizeof base, "%s", drawingName);
    // Cuts at the first dot, so plan.v2.dwg looks for plan.* in the folder.
    if (char* dot = strchr(base, '.')) *dot = 0;
    if (!base[0]) return 0;
    char mask[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 8] = {};
    const int n = snprintf(mask, sizeof mask - 2, "%s/%s.*", folder, base);
    if (n <= 0 || size_t(n) >= sizeof mask - 2) return 0;
    Found f{};
    s.overlayFile[0] = 0;
    FLR_EnumFileList(mask, sortCandidate, 0, VXLPARAM(&f));
    // A bare name, which rasterTrailer joins with the folder; trailerOverlay replaces it with a
    // full path.
    snprintf(s.overlayFile, sizeof s.overlayFile, "%s", f.raster);
    const size_t len = strlen(f.reference);
    // Files with these two endings carry the placement themselves, so no separate raster is
    // needed. Other references need a raster whose name also contains the base.
    if (acd_ContainsNoCase(f.reference, base) && len > 4 &&
        (acd_ContainsNoCase(f.reference + len - 4, ".IG4") || acd_ContainsNoCase(f.reference + len - 4, ".RLC")))
        return trailerOverlay(s, folder, f.reference);
    if (!acd_ContainsNoCase(f.reference, base) || !acd_ContainsNoCase(s.overlayFile, base)) return 0;
    // A default; resourceOverlay replaces it when the file gives a colour.
    s.overlayColour = 7;
    OBJ_Object* ref = openIn(folder, f.reference);
    if (!ref) return 0;
    uint8_t bytes[1025] = {};
    const int32_t got = FLR_Read(ref, bytes, 1024);
    const int32_t count = got > 0 ? got : 0;
    const char* at = reinterpret_cast<const char*>(bytes);
    const char* end = at + count;
    char token[128];
    bool found = false;
    if (nextToken(at, end, token, sizeof token)) {
        if (acd_ContainsNoCase(token, "REF_v")) {
            double v[3];
            char t[128];
            bool ok = true;
            for (int i = 0; i < 3 && ok; ++i) ok = nextToken(at, end, t, sizeof t) && number(t, &v[i]);
            // After the three numbers a fourth token must be present, though its value isn't used:
            // 10 20 0.5 followed by any word gives position 10, 20 and scale 0.5, while the three
            // numbers alone give no overlay.
            if (ok && nextToken(at, end, t, sizeof t)) {
                s.overlayX = v[0], s.overlayY = v[1], s.overlayScale = v[2];
                s.overlayKind = 1;
                found = true;
            } else {
                FLR_Close(ref);
                return 0;
            }
        } else {
            // Both tests start from the first byte of the buffer, not from the cursor after the
            // token. The raster is opened only if the reference holds no placement itself.
            found = resourceOverlay(s, bytes, count);
            if (!found) found = rasterTrailer(s, folder);
        }
    }
    FLR_Close(ref);
    // A scale of zero would shrink the raster to a point, so it is taken as 1.
    if (found && s.overlayScale == 0) s.overlayScale = 1.0;
    return found ? 1 : 0;
}

// Uses the file the target layer was loaded from; without a layer, a source or a full name for it
// there is nothing to search and the result is 0.
int32_t acd_FindRasterOverlay(void) {
    AcdDriverState& s = acd::State();
    auto* source = s.targetLayer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(s.targetLayer, DOC_PROP_SOURCE)) : nullptr;
    if (!source) return 0;
    char name[FLR_NAME_SIZE] = {}, folder[FLR_FOLDER_SIZE] = {};
    if (!FLR_GetBaseFilename(source, name) || !FLR_GetPath(source, folder)) return 0;
    // Trailing slashes go because the search adds its own, but a lone slash stays as the root
    // folder.
    size_t n = strlen(folder);
    while (n > 1 && folder[n - 1] == '/') folder[--n] = 0;
    return acd_FindRasterOverlayIn(folder, name);
}

} // extern "C"
