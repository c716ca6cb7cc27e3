// External references and dependency reports: the lists of files a load used and missed,
// the search for a referenced drawing, and the raster overlay that may lie beside a drawing.
#include "../driver/acd_driver.h"
#include "../driver/acd_fonts.h"
#include "entities/acd_bodies.h"
#include "vx/cfg.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char* const kReferenceExtensions[8] = {".RLC", ".IG4", ".REF", ".RES", ".DWG", ".PRJ", ".TXT", ".BAK"};

struct Found {
    char reference[FLR_NAME_SIZE];
    char raster[FLR_NAME_SIZE];
};

int32_t sortCandidate(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    auto* f = reinterpret_cast<Found*>(user);
    if (acd_HasReferenceExtension(spec->name, 4)) snprintf(f->reference, sizeof f->reference, "%s", spec->name);
    else if (!acd_HasReferenceExtension(spec->name, 8)) snprintf(f->raster, sizeof f->raster, "%s", spec->name);
    return 0;
}

OBJ_Object* openIn(const char* folder, const char* name) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder);
    snprintf(spec.name, sizeof spec.name, "%s", name);
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return nullptr;
    return file;
}

int64_t sizeOf(OBJ_Object* file) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    if (high < 0 || low == -1) return -1;
    return (int64_t(high) << 32) | uint32_t(low);
}

bool seekTo(OBJ_Object* file, int64_t at) {
    int32_t high = int32_t(at >> 32);
    const int32_t low = FLR_Seek(file, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return ((int64_t(high) << 32) | uint32_t(low)) == at;
}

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
    if (at >= end) return false;
    size_t n = 0;
    while (at < end && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n' && *at != 0) {
        if (n + 1 < size) out[n++] = *at;
        ++at;
    }
    out[n] = 0;
    return true;
}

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
    if (size >= 296 && seekTo(file, size - 296) && FLR_Read(file, word, 4) == 4) {
        const int64_t at = int64_t(int32_t(le32(word))) + 8;
        uint8_t values[32];
        if (at < 0 || !seekTo(file, at)) {
            result = -1;
        } else if (at + 32 <= size && FLR_Read(file, values, 32) == 32) {
            s.overlayX = le64(values), s.overlayY = le64(values + 8);
            s.overlayScale = le64(values + 16), s.overlayResolution = le64(values + 24);
            s.overlayKind = 3;
            snprintf(s.overlayFile, sizeof s.overlayFile, "%s/%s", folder, name);
            s.overlayColour = 7;
            result = 1;
        }
    }
    FLR_Close(file);
    return result;
}

bool resourceOverlay(AcdDriverState& s, const uint8_t* b, int32_t n) {
    if (n < 12 || memcmp(b, "IST", 3) != 0 || memcmp(b + 4, "RESOURCE", 8) != 0) return false;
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

bool rasterTrailer(AcdDriverState& s, const char* folder) {
    OBJ_Object* file = openIn(folder, s.overlayFile);
    if (!file) return false;
    bool found = false;
    const int64_t size = sizeOf(file);
    uint8_t b[256];
    const int64_t from = size > 2200 ? size - 2200 : 0;
    const int32_t n = size >= 0 && seekTo(file, from) ? FLR_Read(file, b, 256) : 0;
    for (int32_t i = 0; i < 250 && i + 4 <= n; ++i) {
        if (b[i] != 'M' || b[i + 1] != 'M' || b[i + 2] != 0 || b[i + 3] != 0) continue;
        if (i < 240 && i + 40 <= n) {
            s.overlayX = le64(b + i + 8), s.overlayY = le64(b + i + 16);
            s.overlayScale = le64(b + i + 24), s.overlayResolution = le64(b + i + 32);
            s.overlayKind = 2;
            found = true;
        }
        break;
    }
    FLR_Close(file);
    return found;
}

AcdReport* reportOf(int32_t list) {
    AcdDriverState& s = acd::State();
    return list >= 0 && list < ACD_REPORTS ? &s.reports[list] : nullptr;
}

} // namespace

extern "C" {

void acd_AddDependencyName(int32_t list, const char* name) {
    AcdReport* r = reportOf(list);
    if (!r || !name) return;
    const size_t n = strlen(name);
    if (n > 0x7FFFF000u) return;
    const int64_t want = int64_t(r->text ? r->capacity : 0) + int64_t(n) + 3;
    if (want > 0x7FFFFFFF) return;
    auto* grown = static_cast<char*>(acd_ReAlloc(r->text, size_t(want), 1));
    if (!grown) return;   // the entry is left out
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

int32_t acd_HasReferenceExtension(const char* name, int32_t n) {
    if (n > 8) n = 8;
    for (int32_t i = n - 1; i >= 0; --i)
        if (acd_ContainsNoCase(name, kReferenceExtensions[i])) return 1;
    return 0;
}

double acd_ReadScrambledDouble(const uint8_t* bytes) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        const uint8_t r = uint8_t((bytes[i] >> 1) | (bytes[i] << 7));
        b[i] = uint8_t((r >> 4) | (r << 4));
    }
    return le64(b);
}

int32_t acd_ReplaceChar(char* text, char find, char replacement) {
    int32_t n = 0;
    for (char* p = text; p && *p; ++p)
        if (*p == find) *p = replacement, ++n;
    return n;
}

int32_t acd_LocateXref(char* path, const FLR_FileSpec* parent) {
    if (!path) return -1;
    if (CFG_LocateXRef(ACD_FMT_DXF, parent, path) == 0) return 0;
    if (CFG_LocateXRef(ACD_FMT_R12, parent, path) == 0) return 0;
    // A name with our own separator was searched as it is. Names written on another system:
    // their separators tried as ours, and put back when that finds nothing.
    if (strchr(path, '/')) return -1;
    const char kinds[2] = {'\\', ':'};
    for (char from : kinds) {
        if (acd_ReplaceChar(path, from, '/') > 0) {
            char tried[516];
            snprintf(tried, sizeof tried, "%s", path);
            if (CFG_LocateXRef(ACD_FMT_R12, parent, path) == 0) return 0;
            snprintf(path, 516, "%s", tried);
            acd_ReplaceChar(path, '/', from);
        }
    }
    return -1;
}

int32_t acd_LocateBlockReference(const AcdBlockSlot* slot) {
    AcdDriverState& s = acd::State();
    if (!slot || !(slot->flags & 4)) return 0;
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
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
    const bool bare = !strchr(name, '.');
    if (folder[0]) snprintf(path, sizeof path, "%s/%s%s", folder, name, bare ? ".DWG" : "");
    else snprintf(path, sizeof path, "%s%s", name, bare ? ".DWG" : "");
    FLR_FileSpec parent{};
    FLR_SplitPath(s.fileName, parent.folder, parent.name);
    OBJ_Object* file = nullptr;
    if (acd_LocateXref(path, &parent) == 0) {
        FLR_FileSpec spec{};
        FLR_SplitPath(path, spec.folder, spec.name);
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) file = nullptr;
    }
    if (!file) {
        acd_AddUnresolvedDependency(path);
        EFL_LogError(ACD_MSG_OVERLAY_MISSING, path);
        return -1;
    }
    acd_AddFileDependency(file);
    FLR_Close(file);
    return 1;
}

int32_t acd_FindRasterOverlayIn(const char* folder, const char* drawingName) {
    AcdDriverState& s = acd::State();
    if (!folder || !drawingName) return 0;
    char base[FLR_NAME_SIZE];
    snprintf(base, sizeof base, "%s", drawingName);
    if (char* dot = strchr(base, '.')) *dot = 0;
    if (!base[0]) return 0;
    char mask[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 8] = {};
    const int n = snprintf(mask, sizeof mask - 2, "%s/%s.*", folder, base);
    if (n <= 0 || size_t(n) >= sizeof mask - 2) return 0;
    Found f{};
    s.overlayFile[0] = 0;
    FLR_EnumFileList(mask, sortCandidate, 0, VXLPARAM(&f));
    snprintf(s.overlayFile, sizeof s.overlayFile, "%s", f.raster);
    const size_t len = strlen(f.reference);
    if (acd_ContainsNoCase(f.reference, base) && len > 4 &&
        (acd_ContainsNoCase(f.reference + len - 4, ".IG4") || acd_ContainsNoCase(f.reference + len - 4, ".RLC")))
        return trailerOverlay(s, folder, f.reference);
    if (!acd_ContainsNoCase(f.reference, base) || !acd_ContainsNoCase(s.overlayFile, base)) return 0;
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
            if (ok && nextToken(at, end, t, sizeof t)) {
                s.overlayX = v[0], s.overlayY = v[1], s.overlayScale = v[2];
                s.overlayKind = 1;
                found = true;
            } else {
                FLR_Close(ref);
                return 0;
            }
        } else {
            found = resourceOverlay(s, bytes, count);
            if (!found) found = rasterTrailer(s, folder);
        }
    }
    FLR_Close(ref);
    if (found && s.overlayScale == 0) s.overlayScale = 1.0;
    return found ? 1 : 0;
}

int32_t acd_FindRasterOverlay(void) {
    AcdDriverState& s = acd::State();
    auto* source = s.targetLayer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(s.targetLayer, 135)) : nullptr;
    if (!source) return 0;
    char name[FLR_NAME_SIZE] = {}, folder[FLR_FOLDER_SIZE] = {};
    if (!FLR_GetBaseFilename(source, name) || !FLR_GetPath(source, folder)) return 0;
    size_t n = strlen(folder);
    while (n > 1 && folder[n - 1] == '/') folder[--n] = 0;
    return acd_FindRasterOverlayIn(folder, name);
}

} // extern "C"
