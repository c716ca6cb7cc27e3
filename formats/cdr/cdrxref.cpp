// Other drawings read into this one: references and overlays named by property primitives,
// and the ".RED" companion beside the drawing. Each is a nested read with the outer reader
// kept aside; nesting is bounded and a file already being read is not read again.
#include "cdr.h"

#include "os/path.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <algorithm>
#include <vector>

namespace cdrxref_ {

// A name from the file stays inside its folder: no separators, no "..".
bool SafeName(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

std::string DocumentFolder(const CdrReader* r) { return r->documentPath[0] ? os::path::Dirname(r->documentPath) : std::string(); }

// The file layer's spec of a path; false when its fields cannot hold it (cut, it would name
// another file).
bool SpecOf(const std::string& path, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    const std::string folder = os::path::Dirname(path), name = os::path::Basename(path);
    if (folder.size() >= sizeof spec->folder || name.size() >= sizeof spec->name) return false;
    memcpy(spec->folder, folder.c_str(), folder.size() + 1);
    memcpy(spec->name, name.c_str(), name.size() + 1);
    return true;
}

// Every file of the folder whose name matches the mask (without regard to case), through the
// file layer, which serves its memory folders before the disk.
std::vector<std::string> Listed(const std::string& folder, const char* mask) {
    std::vector<std::string> names;
    char full[FLR_FULLNAME_SIZE + 1] = {};
    // A folder the layer's names cannot hold would be listed cut, as another folder.
    if (folder.size() >= FLR_FOLDER_SIZE || FLR_FullFileName(full, folder.c_str(), mask) != 0) return names;
    full[strlen(full) + 1] = 0;  // the list of masks ends with an empty one
    FLR_EnumFileList(full, [](FLR_FileSpec* spec, FLR_StatusRecord* find, VXLPARAM user) -> int32_t {
        if (!(find->attributes & 0x10)) reinterpret_cast<std::vector<std::string>*>(user)->push_back(spec->name);
        return 0;
    }, 0, reinterpret_cast<VXLPARAM>(&names));
    return names;
}

// Whether the file layer opens the path for reading: a memory folder's file or the disk's.
bool Opens(const std::string& path) {
    FLR_FileSpec spec;
    return SpecOf(path, &spec) && FLR_FileExists(&spec) == 1;
}

// The file in the folder, its name matched without regard to case; "" when there is none:
// the name as written, else the disk's name under another case, else a listed one (a memory
// folder's).
std::string Found(const std::string& folder, const std::string& name) {
    if (folder.empty()) return std::string();
    const std::string exact = os::path::Join(folder, name);
    if (Opens(exact)) return exact;
    const std::string path = os::path::ResolveCase(exact);
    if (path != exact && Opens(path)) return path;
    for (const std::string& n : Listed(folder, "*"))
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return os::path::Join(folder, n);
    return std::string();
}

// One spelling per file, so a file is known again however its name was written.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

bool BeingRead(const CdrReader* r, const std::string& path) {
    const std::string me = Canonical(path);
    for (int32_t i = 0; i < r->readingCount; ++i)
        if (Canonical(r->reading[i]) == me) return true;
    return false;
}

uint8_t* ReadWhole(const std::string& path, int64_t* size) {
    FLR_FileSpec spec;
    OBJ_Object* file = nullptr;
    if (!SpecOf(path, &spec) || FLR_OpenFile(&spec, FLR_READ, &file) != 0 || !file) return nullptr;
    int32_t high = 0, zero = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    const int64_t n = low < 0 ? -1 : (int64_t(high) << 32 | uint32_t(low));
    uint8_t* data = nullptr;
    if (n >= 0 && n <= 0x7FFFFFFF && FLR_Seek(file, 0, &zero, FLR_SEEK_SET) >= 0)
        data = static_cast<uint8_t*>(cdr_Alloc(size_t(n) + 1, 1, "cdrxref", __LINE__));
    int64_t got = 0;
    while (data && got < n) {
        const int32_t k = FLR_Read(file, data + got, int32_t(std::min<int64_t>(n - got, 1 << 20)));
        if (k <= 0) break;
        got += k;
    }
    FLR_Close(file);
    *size = got;
    return data;
}

// The start of a nested read: the outer reader kept aside, the file's bytes and header in
// place, the outer colours and version kept; the table for the file's version, or none.
CdrHandlerTable* BeginNested(CdrReader* r, CdrReader* saved, uint8_t* data, int64_t size, const std::string& path) {
    *saved = *r;
    r->data = data;
    r->size = size;
    r->list = CdrPrimitiveList{};
    // The outer read's progress box stays the outer read's: the nested one would end it.
    r->progressBox = nullptr;
    r->viewLevel = r->recordLevel = nullptr;
    r->s.hdr = CdrFileHeader{};
    snprintf(r->reading[r->readingCount++], sizeof r->reading[0], "%s", path.c_str());
    ++r->depth;
    CdrHandlerTable* table = nullptr;
    if (cdr_ReadFileHeader(r) != 0 || (table = cdr_BuildHandlerTable(r->s.hdr.version)) == nullptr) return nullptr;
    const CdrFileHeader& outer = saved->s.hdr;
    CdrState& s = r->s;
    // Drawn in the outer drawing's colours.
    s.outerVersion = outer.version;
    memcpy(s.hdr.palette, outer.palette, sizeof s.hdr.palette);
    memcpy(s.hdr.layerColour11, outer.layerColour11, sizeof s.hdr.layerColour11);
    memcpy(s.hdr.layerColour10, outer.layerColour10, sizeof s.hdr.layerColour10);
    memcpy(s.hdr.pens, outer.pens, sizeof s.hdr.pens);
    memcpy(s.hdr.layerColour8, outer.layerColour8, sizeof s.hdr.layerColour8);
    r->table = table;
    return table;
}

// The end: the outer read goes on where it was; what the nested read made stays with it.
void EndNested(CdrReader* r, CdrReader* saved, CdrHandlerTable* table, uint8_t* data) {
    cdr_ClearPrimitives(r);
    cdr_Free(table);
    cdr_Free(data);
    EEL_OBJECT* scratch = r->scratchBlock;
    const int32_t hatches = r->hatchCounter;
    EEL_OBJECT* last = r->lastElement;
    *r = *saved;
    r->scratchBlock = scratch;
    if (r->s.scratch) r->s.scratch = scratch;
    r->hatchCounter = hatches;
    r->lastElement = last;
    cdr_Free(saved);
}

enum class Kind { Reference, Overlay, Companion };

// Reads every view of the file at `path` into the page, with the switches of its kind.
void ReadNested(CdrReader* r, const std::string& path, Kind kind, const float* record) {
    if (r->depth >= kCdrMaxDepth || r->readingCount >= kCdrMaxDepth + 1 || BeingRead(r, path)) return;
    CdrReader* saved = static_cast<CdrReader*>(cdr_Alloc(1, sizeof(CdrReader), "cdrxref", __LINE__));
    if (!saved) return;
    int64_t size = 0;
    uint8_t* data = ReadWhole(path, &size);
    if (!data) {
        cdr_Free(saved);
        return;
    }
    EEL_EDTDESC* edit = r->edit;
    const uint16_t next = uint16_t(edit ? edit->cadLayerCount : kCdrLevelSlots);
    const std::string base = path.substr(path.rfind('/') + 1);
    const uint16_t outerLayer = r->s.currentLayer;
    CdrHandlerTable* table = BeginNested(r, saved, data, size, path);
    if (table) {
        CdrState& s = r->s;
        snprintf(s.recordedName, sizeof s.recordedName, "%s", base.c_str());
        switch (kind) {
        case Kind::Companion:
            s.companionLevel = next;
            s.companionLayer = 0;
            s.symbolFlag = s.nestingFlag = s.companionSwitch = 1;
            break;
        case Kind::Overlay:
            s.referenceLevel = next;
            s.outerLayer = outerLayer;
            s.referenceSwitch = 1;
            r->drawFlag = 0;
            break;
        case Kind::Reference: {
            s.referenceLevel = next;
            s.outerLayer = outerLayer;
            s.referenceSwitch = 1;
            r->drawFlag = 1;
            r->refOriginf[0] = record[0], r->refOriginf[1] = record[1];
            r->refOrigind[0] = record[0], r->refOrigind[1] = record[1];
            r->refRotation = record[2];
            // The record's own transform; each view's header sets the one its records use.
            CdrViewTransform v{};
            v.mirror[0] = v.mirror[1] = 1.0;
            v.placeScale = 1.0, v.placeScalef = 1.0f;
            v.mf[0] = v.mf[4] = v.scalef = record[3];
            v.mf[1] = v.mf[3] = v.rotAf = v.rotBf = record[2];
            v.mf[2] = record[0], v.mf[5] = record[1];
            cdr_ComposeNestedTransform(&v, &saved->s.view);
            s.view = v;
            cdr_SetReferenceTransform(r);
            break;
        }
        }
        cdr_ReadViews(r, 0);
    }
    EndNested(r, saved, table, data);
    r->drawFlag = 0;
}

std::string cdr_FindReferenceFile(const CdrReader* r, const std::string& name) {
    char paths[4096] = {};
    if (CFG_GetXRefPath(kCdrFormat, paths) == 0) {
        std::string list = paths;
        size_t at = 0;
        while (at <= list.size()) {
            const size_t semi = list.find(';', at);
            const std::string folder = list.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
            if (!folder.empty()) {
                const std::string found = Found(folder, name);
                if (!found.empty()) return found;
            }
            if (semi == std::string::npos) break;
            at = semi + 1;
        }
    }
    return Found(DocumentFolder(r), name);
}

int32_t cdr_DrawProperty(CdrReader* r, CdrPrimitive* p) {
    const uint8_t* d = static_cast<const uint8_t*>(p->block);
    const uint32_t n = d ? p->count : 0;
    if ((p->u[0] == 6 || p->u[0] == 8) && n >= 52) {
        if (cdr_ReadI32(r, d + 44) != 1) return 0;
        float record[4];
        for (int k = 0; k < 4; ++k) cdr_ReadReal32(r, d + 4 + 4 * k, &record[k]);
        std::string name;
        for (int k = 0; k < 8 && d[28 + k] && d[28 + k] != '_'; ++k) name += char(d[28 + k]);
        if (!SafeName(name)) return 0;
        const std::string path = cdr_FindReferenceFile(r, name + ".CAD");
        if (!path.empty()) ReadNested(r, path, Kind::Reference, record);
        return 0;
    }
    if (p->u[0] == 22 && n >= 52) {
        std::string text;
        for (uint32_t k = 8; k < 40 && d[k]; ++k) text += char(d[k]);
        const size_t blank = text.find(' ');
        if (blank == std::string::npos) return 0;
        const std::string name = text.substr(0, blank);
        const size_t own = strlen(r->drawingName);
        if (own && text.compare(0, own, r->drawingName) == 0) return 0;
        if (!SafeName(name)) return 0;
        const std::string path = Found(DocumentFolder(r), name + ".CAD");
        if (path.empty()) return 0;
        r->s.overlayOn = d[40] != 0;
        r->s.overlayColour = int32_t(cdr_ReadI32(r, d + 48) & 0xFF);
        ReadNested(r, path, Kind::Overlay, nullptr);
    }
    return 0;
}

// ---- the figure index ----

struct CdrFigureEntry {
    char* name;
    int64_t viewStart, viewNext;
    uint32_t dataBase;
    uint8_t motorola;
    char path[520];
    CdrFigureEntry *left, *right;
};

CdrFigureEntry* g_figures = nullptr;

// Insertion without recursion; a name met again takes the later file's entry.
CdrFigureEntry* cdr_AddFigure(CdrFigureEntry* root, CdrFigureEntry* e) {
    if (!root) return e;
    CdrFigureEntry* at = root;
    while (true) {
        const int c = strcasecmp(e->name, at->name);
        if (c == 0) {
            RMM_Free(at->name);
            CdrFigureEntry* left = at->left;
            CdrFigureEntry* right = at->right;
            *at = *e;
            at->left = left, at->right = right;
            RMM_Free(e);
            return root;
        }
        CdrFigureEntry*& next = c < 0 ? at->left : at->right;
        if (!next) {
            next = e;
            return root;
        }
        at = next;
    }
}

const CdrFigureEntry* cdr_FindFigure(const CdrFigureEntry* at, const char* name) {
    while (at) {
        const int c = strcasecmp(name, at->name);
        if (c == 0) return at;
        at = c < 0 ? at->left : at->right;
    }
    return nullptr;
}

// A file's figures into the index; false when it is no Cadra file, which ends the indexing.
bool cdr_IndexFigureFile(const std::string& path) {
    int64_t size = 0;
    uint8_t* data = ReadWhole(path, &size);
    if (!data || !cdr_IsCadraFile(data, size)) {
        cdr_Free(data);
        return false;
    }
    CdrReader* r = static_cast<CdrReader*>(cdr_Alloc(1, sizeof(CdrReader), "cdrxref", __LINE__));
    bool ok = r && (r->data = data, r->size = size, cdr_ReadFileHeader(r) == 0) && (r->table = cdr_BuildHandlerTable(r->s.hdr.version));
    if (ok) {
        CdrState& s = r->s;
        const int32_t first = s.hdr.version == 8 ? 65 : 201;
        for (int32_t v = 0; first + v <= int32_t(s.hdr.lastView); ++v) {
            if (cdr_LocateView(r, first + v) != 0) continue;
            s.nextRecordPos = s.viewStart;
            s.recordLength = s.viewLength;
            CdrSlot* t = r->table->slot;
            if (!t[kSlotRecordHeader].read || t[kSlotRecordHeader].read(r) != 0) continue;
            // The attribute block as the record's own type has it, as any read takes it.
            cdr_ReadAttributeBlock(r);
            cdr_ReadEntity(r);
            const uint16_t want[] = {102, 0};
            const CdrPrimitive* p = cdr_FindPrimitive(r->list.head, want);
            if (p && p->block && p->count) {
                // The index outlives the read: its blocks are the process's, not the read's.
                auto* e = static_cast<CdrFigureEntry*>(RMM_CallocName(1, sizeof(CdrFigureEntry), "cdrxref", __LINE__));
                if (e) e->name = static_cast<char*>(RMM_CallocName(size_t(p->count) + 1, 1, "cdrxref", __LINE__));
                if (e && e->name) {
                    memcpy(e->name, p->block, p->count);
                    e->viewStart = s.viewStart - int64_t(s.hdr.dataBase);
                    e->viewNext = s.viewEnd - int64_t(s.hdr.dataBase);
                    e->dataBase = s.hdr.dataBase;
                    e->motorola = s.hdr.motorola;
                    snprintf(e->path, sizeof e->path, "%s", path.c_str());
                    g_figures = cdr_AddFigure(g_figures, e);
                } else if (e) {
                    RMM_Free(e);
                }
            }
            cdr_ClearPrimitives(r);
        }
    }
    if (r) cdr_Free(r->table);
    cdr_Free(r);
    cdr_Free(data);
    return ok;
}

}  // namespace cdrxref_

int32_t cdr_IsCadraFile(const uint8_t* d, int64_t size) {
    if (size < 1024) return 0;
    if (memcmp(d, "V11.", 4) != 0 && memcmp(d, "V10.", 4) != 0 && memcmp(d, "V8.", 3) != 0) return 0;
    const bool big = d[8] == 0;
    auto at = [&](int o) {
        const uint32_t v = big ? uint32_t(d[o]) << 24 | uint32_t(d[o + 1]) << 16 | uint32_t(d[o + 2]) << 8 | d[o + 3]
                               : uint32_t(d[o + 3]) << 24 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 1]) << 8 | d[o];
        return int32_t(v);
    };
    const int32_t a = at(8), b = at(12), c = at(16), e = at(60);
    return a >= 1 && a <= 1200 && b >= 0 && b <= 7205 && c >= 0 && (e == 1 || e == 2) ? 1 : 0;
}

int32_t cdr_BuildFigureIndex(CdrReader*) {
    using namespace cdrxref_;
    char paths[4096] = {};
    if (CFG_GetXRefPath(kCdrFormat, paths) != 0 || !paths[0]) {
        cdr_LogError(957, "\nNo Cadra XRef Path in .INI file\nUnable to resolve Cadra external figure reference.");
        return -1;
    }
    const std::string list = paths;
    size_t at = 0;
    while (at <= list.size()) {
        const size_t semi = list.find(';', at);
        const std::string folder = list.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        std::vector<std::string> files;
        if (!folder.empty())
            for (const std::string& n : Listed(folder, "*.CAD"))
                if (n.size() > 4) files.push_back(os::path::Join(folder, n));
        for (const std::string& f : files)
            if (!cdr_IndexFigureFile(f)) return -1;  // a file that is no Cadra file ends the indexing
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    return 0;
}

void cdr_FreeFigureIndex() {
    using namespace cdrxref_;
    // Without recursion: thousands of figures cannot exhaust the stack.
    std::vector<CdrFigureEntry*> pending;
    if (g_figures) pending.push_back(g_figures);
    while (!pending.empty()) {
        CdrFigureEntry* e = pending.back();
        pending.pop_back();
        if (e->left) pending.push_back(e->left);
        if (e->right) pending.push_back(e->right);
        RMM_Free(e->name);
        RMM_Free(e);
    }
    g_figures = nullptr;
}

int32_t cdr_DrawFigure(CdrReader* r, const CdrPrimitive* name, const CdrPrimitive* placement) {
    using namespace cdrxref_;
    if (!name->block || !name->count) return 0;
    const std::string wanted(static_cast<const char*>(name->block), strnlen(static_cast<const char*>(name->block), name->count));
    const CdrFigureEntry* e = cdr_FindFigure(g_figures, wanted.c_str());
    if (!e || r->depth >= kCdrMaxDepth || BeingRead(r, e->path)) return 0;
    int64_t size = 0;
    uint8_t* data = ReadWhole(e->path, &size);
    if (!data) return 0;
    CdrReader* saved = static_cast<CdrReader*>(cdr_Alloc(1, sizeof(CdrReader), "cdrxref", __LINE__));
    if (!saved) {
        cdr_Free(data);
        return 0;
    }
    int32_t drawn = 0;
    CdrHandlerTable* table = BeginNested(r, saved, data, size, e->path);
    if (table) {
        CdrState& s = r->s;
        const CdrFileHeader& outer = saved->s.hdr;
        const int64_t start = int64_t(e->dataBase) + e->viewStart, end = int64_t(e->dataBase) + e->viewNext;
        if (start >= 0 && end >= start && end <= size) {
            s.viewStart = start, s.viewEnd = end, s.viewLength = end - start;
            CdrPrimitive place = *placement;
            // A placement scale of about the figure file's unit factor is that factor.
            const double u = s.hdr.unitFactor;
            if (place.h.precision && s.hdr.unitCode == outer.unitCode && place.rd[1] > u - 0.1 && place.rd[1] < u + 0.1 && u != 0)
                place.rd[1] /= u, place.rf[1] = float(place.rf[1] / u);
            double figureScale = 1.0;
            if (const CdrPrimitive* sc = cdr_FindPropertyScale(saved->list.head); sc && sc->block && sc->count >= 4) {
                float f = 0;
                cdr_ReadReal32(r, sc->block, &f);
                figureScale = f;
            }
            cdr_SetFigureTransform(r, saved->s.view, &place, figureScale);
            if (cdr_FindLastRecord(r) == 0) {
                s.symbolFlag = s.nestingFlag = 1;
                cdr_ReadViewRecords(r, 0);
                drawn = 1;
            }
        }
    }
    EndNested(r, saved, table, data);
    return drawn;
}

void cdr_ReadCompanionOverlay(CdrReader* r) {
    using namespace cdrxref_;
    const std::string doc = r->documentPath;
    if (doc.empty()) return;
    const size_t slash = doc.rfind('/');
    std::string name = doc.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && strcasecmp(name.c_str() + dot, ".RED") == 0) return;
    name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".RED";
    const std::string path = Found(DocumentFolder(r), name);
    if (!path.empty()) ReadNested(r, path, Kind::Companion, nullptr);
}

void cdr_FillPropertyDrawSlot(CdrHandlerTable* t) {
    using namespace cdrxref_;
    t->slot[kSlotPrimDraw + cdr_PrimitiveSlot(103)].prim = cdr_DrawProperty;
}
