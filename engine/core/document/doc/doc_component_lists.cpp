// Component list files of a page: DC lists (raster and vector components with their
// placing matrices) and VIZ project files (named, coloured raster layers). The layers made
// are shells on file; their content is read on first access.
#include "doc_internal.h"
#include "doc_open_internal.h"
#include "doc_component_lists.h"

#include "os/path.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sdf.h"
#include "vx/tfl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>
#include "vx/fmt.h"

namespace vx::doc {
namespace {

constexpr int kLineSize = 256;
constexpr MSGID kMsgComponentMissing = 1108;
constexpr int32_t kListLayerFlags = 4;
constexpr int32_t kListPermissions = DOC_PERM_CREATE | DOC_PERM_READ | DOC_PERM_DELETE | DOC_PERM_MODIFY |
                                     DOC_PERM_PRINT | DOC_PERM_WRITE | DOC_PERM_VISIBILITY;

std::string listFolder(const FLR_FileSpec& list) { return list.folder; }

// The component's file: as named, else beside the list file; empty when in neither.
std::string findComponent(const FLR_FileSpec& list, const std::string& named) {
    std::string path = os::path::ResolveCase(os::path::FromWindows(named));
    if (os::path::Exists(path) && !os::path::IsDirectory(path)) return path;
    std::string base = os::path::Basename(os::path::FromWindows(named));
    std::string beside = os::path::ResolveCase(os::path::Join(listFolder(list), base));
    if (os::path::Exists(beside) && !os::path::IsDirectory(beside)) return beside;
    return {};
}

OBJ_Object* storageOf(const std::string& path) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", os::path::Dirname(path).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", os::path::Basename(path).c_str());
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// A layer of a list on its file, inserted last; NULL when it could not be made.
OBJ_Object* listLayer(OBJ_Object* page, const char* name, const std::string& path, int32_t kind) {
    OBJ_Object* storage = storageOf(path);
    if (!storage) return nullptr;
    OBJ_Object* layer = DOC_CreateLayer(name, storage, DOC_ON_FILE, 0, kind, kListLayerFlags);
    release(storage);
    if (!layer) return nullptr;
    ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, kListPermissions);
    if (OBJ_InsertObjectTrace(page, page, layer, VX_HERE) != 0) {
        release(layer);
        return nullptr;
    }
    return layer;
}

// The page's permissions and default view from the View settings.
void listPageSetup(OBJ_Object* page, bool turned) {
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, kListPermissions);
    ViewDefaults v = ViewSettings();
    int32_t turns = v.rotation % 360 == 90 ? 1 : v.rotation % 360 == 180 ? 2 : v.rotation % 360 == 270 ? 3 : 0;
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_INVERT, v.invert);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_NEGATIVE, v.negative);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_MIRROR, v.mirror);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_COLOUR, v.rastColour);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_SAMPLE, v.sample);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE, v.scaleMode);
    // VIZ projects show their pages turned once more whatever the setting.
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_ROTATION, turned ? 1 : turns);
}

std::string trimEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

std::vector<std::string> tokens(const char* line) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = line; *p && *p != '\n' && *p != '\r'; ++p) {
        if (*p == '(' || *p == ')' || *p == '|') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    for (std::string& t : out) {
        size_t a = t.find_first_not_of(' ');
        t = a == std::string::npos ? std::string() : trimEnd(t.substr(a));
    }
    return out;
}

// Four numbers of one matrix row, separated by '|'; false for a row that has fewer.
bool matrixRow(const char* line, double* out) {
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ' || *p == '|') ++p;
        char* end = nullptr;
        out[i] = strtod(p, &end);
        if (end == p) return false;
        p = end;
    }
    return true;
}

// The first raster of a DC list places the drawings of its page: an import settings record
// from its world rectangle waits on that layer until it is loaded. A rectangle without
// width or height maps nothing.
void placeListInWorld(OBJ_Object* layer) {
    constexpr int32_t kDcFormat = FMT_DC;
    LayerRecord* l = layerRec(layer);
    const Header* h = l ? HEL_Data(l->header) : nullptr;
    if (!h) return;
    const double x1 = h->world[0], y1 = h->world[1], x2 = h->world[2], y2 = h->world[3];
    const double w = x2 - x1, ht = y2 - y1;
    if ((x1 == 0 && x2 == 0) || !std::isfinite(w) || !std::isfinite(ht) || w == 0 || ht == 0) return;
    EFL_ImportInfo* info = newImportInfo(layer, kDcFormat);
    if (!info) return;
    info->xMin = x1, info->yMin = y1, info->xMax = x2, info->yMax = y2;
    info->xScale = h->width / w;
    info->yScale = h->length / ht;
    info->xOffset = toInt(-(info->xScale * x1));
    info->yOffset = toInt(info->yScale * y1 + h->length);
    if (l->pendingImport) RMM_Free(l->pendingImport);
    l->pendingImport = info;
}

} // namespace

uint32_t colourFromName(const char* text) {
    std::string up;
    for (const char* p = text; p && *p; ++p) up += char(toupper(static_cast<unsigned char>(*p)));
    static const struct {
        const char* word;
        uint32_t colour;
    } kColours[] = {{"RED", 0xFF0000},    {"YELLOW", 0xFFFF00},  {"GREEN", 0x00FF00}, {"CYAN", 0x00FFFF},
                    {"BLUE", 0x0000FF},   {"MAGENTA", 0xFF00FF}, {"WHITE", 0}};
    for (const auto& c : kColours)
        if (up.find(c.word) != std::string::npos) return c.colour;
    return 0xFFFFFF;
}

VXSTATUS readVizProject(OBJ_Object* handle, const FLR_FileSpec& list, OBJ_Object* page) {
    listPageSetup(page, true);
    if (FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET) != 0) return -1;
    char line[kLineSize];
    while (FLR_GetLine(line, sizeof line, handle)) {
        std::string text = trimEnd(line);
        size_t first = text.find(' ');
        if (first == std::string::npos) continue;
        // The path is everything after the third blank; a line with fewer names none.
        size_t second = text.find(' ', first + 1);
        size_t third = second == std::string::npos ? second : text.find(' ', second + 1);
        if (third == std::string::npos || third + 1 >= text.size()) continue;
        std::string name = text.substr(0, first), rest = text.substr(first + 1), path = text.substr(third + 1);
        std::string file = findComponent(list, path);
        if (file.empty()) file = os::path::Join(listFolder(list), os::path::Basename(os::path::FromWindows(path)));
        OBJ_Object* layer = listLayer(page, name.c_str(), file, DOC_LAYER_RASTER);
        if (!layer) return -1;
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_COLOUR, colourFromName(rest.c_str()));
    }
    return 0;
}

VXSTATUS readAutotrolDC(OBJ_Object* handle, const FLR_FileSpec& list, OBJ_Object* page, std::vector<DcPlacement>* placed) {
    listPageSetup(page, false);
    if (FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET) != 0) return -1;
    char line[kLineSize];
    bool haveReference = false;
    DcPlacement reference{};
    OBJ_Object* first = nullptr;
    while (FLR_GetLine(line, sizeof line, handle)) {
        std::vector<std::string> t = tokens(line);
        if (t.empty() || (t[0][0] != 'R' && t[0][0] != 'W')) break;
        bool raster = t[0][0] == 'R';
        double m[16] = {};
        bool matrix = true;
        if (raster)
            for (int row = 0; row < 4; ++row) {
                char rowText[kLineSize];
                if (!FLR_GetLine(rowText, sizeof rowText, handle) || !matrixRow(rowText, m + 4 * row)) matrix = false;
            }
        if (t.size() < 4 || (raster && (t.size() < 6 || !matrix))) continue;
        // Drive ':' keeps the list's own drive; a letter names that drive's root. The folder
        // token counts from the root.
        std::string named = t[1] == ":" ? "/" + os::path::FromWindows(t[2]) + "/" + t[3]
                                        : os::path::FromWindows(t[1].substr(0, 1) + ":\\" + t[2] + "\\" + t[3]);
        std::string file = findComponent(list, named);
        if (file.empty()) {
            MSG_DispError(0, -1, kMsgComponentMissing, t[3].c_str(), 0);
            continue;
        }
        double u = raster ? atof(t[5].c_str()) : 1.0;
        // A line without a usable scale cannot be placed.
        if (raster && (u == 0 || m[0] == 0 || m[5] == 0)) {
            MSG_DispError(0, -1, kMsgComponentMissing, t[3].c_str(), 0);
            continue;
        }
        char name[kNameSize + 256] = {};
        COM_MakeID(t[3].c_str(), name);
        name[kNameMax] = 0;
        OBJ_Object* layer = listLayer(page, name, file, raster ? DOC_LAYER_RASTER : 3);
        if (!layer) return -1;
        if (!raster) continue;
        OBJ_Object* f = nullptr;
        OBJ_Object* header = nullptr;
        bool ok = FLR_Open(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE)), FLR_READ | FLR_RANDOM, &f) == 0 && f && (header = HEL_AllocateHeader()) &&
                  HEL_ReadHeader(header, f) == 0;
        if (f) FLR_Close(f);
        if (!ok) {
            release(header);
            return -1;
        }
        Header* h = HEL_Data(header);
        ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
        ISL_SetProperty(layer, DOC_PROP_FORMAT, h->format);
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, h->format);
        DcPlacement p{};
        double scale = 0.0254 / u;
        p.xScale = m[0];
        p.yScale = m[5];
        p.xOffset = m[12];
        p.yOffset = m[13];
        p.xres = h->xres;
        p.yres = h->yres;
        if (!haveReference) {
            p.xScale *= scale;
            p.yScale *= scale;
            reference = p;
            haveReference = true;
            m[0] = p.xScale;
            m[5] = p.yScale;
            for (int i = 0; i < 4; i += 2) {
                h->world[i] = h->world[i] * p.xScale + p.xOffset;
                h->world[i + 1] = h->world[i + 1] * p.yScale + p.yOffset;
            }
            memcpy(h->matrix, m, sizeof h->matrix);
            h->matrixFlag = 1;
            first = layer;
        } else {
            p.xres = double(int64_t(reference.xScale * h->xres / p.xScale));
            p.yres = double(int64_t(reference.yScale * h->yres / p.yScale));
            p.x = int32_t(int64_t((p.xOffset - reference.xOffset) * p.xres));
            p.y = -int32_t(int64_t(p.yres * (p.yOffset - reference.yOffset)));
            h->xres = p.xres;
            h->yres = p.yres;
        }
        if (placed) placed->push_back(p);
    }
    if (first) placeListInWorld(first);
    return 0;
}

} // namespace vx::doc

namespace vx::doc {
namespace {

constexpr MSGID kMsgWrongListType = 33895;
constexpr MSGID kMsgListUnreadable = 33898;
constexpr MSGID kMsgNoFileId = 33901;
constexpr int32_t kTaggedDocument = 6;
constexpr int32_t kTaggedList = 11;
constexpr int32_t kVersionDC = 10;
constexpr int32_t kVersionViz = 11;

// The list's type and version from its head: tagged files by their id, the text lists by
// their first bytes; false (logged) for anything else.
bool listKind(OBJ_Object* handle, int32_t* type, int32_t* version) {
    *type = 0;
    int32_t mode = MSG_GetCurMode();
    // A text list is no tagged file: the id check must not speak for it.
    MSG_ChangeMode(mode & ~MSG_MODE_SHOW);
    *version = TFL_ReadFileType(handle, type);
    MSG_ChangeMode(mode);
    if (*version >= 0) {
        if (*type == kTaggedDocument || *type == kTaggedList) return true;
        MSG_LogMsg(0, kMsgWrongListType, 0, 0);
        return false;
    }
    *type = kTaggedList;
    if (SDF_IsDCFormat(handle)) *version = kVersionDC;
    else if (SDF_IsGTXPRJFormat(handle)) *version = kVersionViz;
    else {
        MSG_LogMsg(0, kMsgNoFileId, 0, 0);
        return false;
    }
    FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET);
    return true;
}

VXSTATUS readListFile(const FLR_FileSpec& list, OBJ_Object* page) {
    DocRecord* d = docRec(page);
    FLR_FileSpec spec = list;
    int32_t compressed = 0;
    if (SDF_PrepareFileToLoad(&spec, &compressed) < 0) {
        MSG_LogMsg(0, kMsgListUnreadable, 0, 0);
        return -1;
    }
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) {
        MSG_LogMsg(0, kMsgListUnreadable, 0, 0);
        return -1;
    }
    // An expanded copy lives as long as the storages that read from it.
    if (compressed) FLR_SetFlags(storage, FLR_FLAG_TEMPORARY);
    release(d->source);
    d->source = storage;
    OBJ_Object* handle = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &handle) != 0 || !handle) {
        MSG_LogMsg(0, kMsgListUnreadable, 0, 0);
        return -1;
    }
    int32_t type = 0, version = 0;
    VXSTATUS r = -1;
    if (listKind(handle, &type, &version)) {
        if (type == kTaggedDocument) {
            if (version == 1) {
                r = SDF_LoadSmurf(page, handle, 1, 0);
                if (r == 0) DOC_Set(page, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
            } else if (version >= 32) {
                SDF_PrepareToLoadDas();
                r = SDF_LoadDasEntity(page, handle, version);
            }
        } else {
            switch (version) {
            case 1: r = SDF_ReadVer1(page, handle); break;
            case 2:
            case 3: r = SDF_ReadVer2(page, handle, version); break;
            case kVersionDC: r = readAutotrolDC(handle, list, page, nullptr); break;
            case kVersionViz: r = readVizProject(handle, list, page); break;
            default: break;
            }
        }
    }
    FLR_Close(handle);
    d->loadState = DOC_LOADED;
    DOC_Set(page, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    return r;
}

} // namespace

VXSTATUS readComponentList(OBJ_Object* page) {
    DocRecord* d = docRec(page);
    if (!d) return -1;
    DOC_NewView(nullptr, page);
    FLR_FileSpec spec{};
    if (d->source) {
        FLR_GetBaseFilename(d->source, spec.name);
        FLR_GetPath(d->source, spec.folder);
    }
    if (!spec.folder[0]) {
        char cwd[sizeof spec.folder] = {};
        if (getcwd(cwd, sizeof cwd)) snprintf(spec.folder, sizeof spec.folder, "%s", cwd);
    }
    if (readListFile(spec, page) == 0) return 0;
    while (OBJ_Object* c = firstChild(page)) {
        if (OBJ_RemoveObjectTrace(c, VX_HERE) != c) break;
        OBJ_DestroyObjectTrace(c, VX_HERE);
    }
    return -1;
}

} // namespace vx::doc
