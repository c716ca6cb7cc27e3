// Component list writers: a document's list of its pages and a page's list of its layer
// files. The components are saved first and must lie in the list's folder; the list itself
// is replaced whole, like every other file.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/tfl.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vx::doc {
namespace {

constexpr MSGID kMsgOutsideFolder = 1144;
constexpr MSGID kMsgListFailed = 1147;
constexpr int32_t kStorageObject = 449;
constexpr int32_t kTypePageSet = 1;    // 'W'
constexpr int32_t kTypeDocument = 7;   // 'M'
constexpr int32_t kTypePageList = 11;  // 'D'

bool fullPaths() {
    auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s && s->saveFullPaths;
}

bool deletedObj(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) != 0; }

OBJ_Object* storageOf(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }

bool rasterish(int32_t f) {
    return FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER || (f & 0x8000000) || (f & 0x2000000);
}

// The document formats: the native family, neither raster nor vector nor office.
bool documentFormat(int32_t f) { return !rasterish(f) && f != kFmtEachOwn && (uint32_t(f) >> 24) == 0x01; }

// A text at its exact length; an empty one as a single zero byte.
VXSTATUS text(OBJ_Object* h, int32_t tag, const std::string& s) {
    std::string t = s.empty() ? std::string(1, '\0') : s.substr(0, 128);
    return TFL_WriteTag(h, tag, TFL_TEXT, int32_t(t.size()), t.data());
}

void setTarget(OBJ_Object* o, const FLR_FileSpec& spec) {
    if (OBJ_Object* s = FLR_CreateFileStorage(&spec, 0, 0)) ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(s));
}

bool inFolder(OBJ_Object* o, const std::string& folder) {
    std::string f = storageFolder(storageOf(o, DOC_PROP_TARGET));
    if (f.empty()) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", storageName(storageOf(o, DOC_PROP_TARGET)).c_str());
        if (spec.name[0]) setTarget(o, spec);
        return true;
    }
    return FLR_PathCmp(f.c_str(), folder.c_str(), 0, 0) != 0;
}

bool checkComponentFiles(OBJ_Object* o, const std::string& folder) {
    if (fullPaths()) return true;
    if (typeOf(o) == kStorageObject) return FLR_PathCmp(storageFolder(o).c_str(), folder.c_str(), 0, 0) != 0;
    if (deletedObj(o)) return true;
    OBJ_Object* target = storageOf(o, DOC_PROP_TARGET);
    std::string f = storageFolder(target), n = storageName(target);
    bool changed = false;
    if (f.empty()) {
        f = folder;
        changed = true;
    }
    if (FLR_PathCmp(f.c_str(), folder.c_str(), 0, 0) == 0) return false;
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", f.c_str());
    if (n.empty()) {
        auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        const char* ext = file ? FMT_GetFormatExtension(FMT_FormatId(file->outputDocumentFormat)) : nullptr;
        if (FLR_GetUniqueFname(&spec, ext ? ext : "") != 0) return false;
        FLR_DeleteFile(&spec);
        changed = true;
    } else {
        snprintf(spec.name, sizeof spec.name, "%s", n.c_str());
    }
    if (changed && isDoc(o)) setTarget(o, spec);
    if (isPage(o)) {
        for (OBJ_Object* l = firstChild(o); l; l = nextSibling(l))
            if (!deletedObj(l) && !inFolder(l, folder)) return false;
        return true;
    }
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c))
        if (isDoc(c) && !checkComponentFiles(c, folder)) return false;
    return true;
}

bool changed(OBJ_Object* o, bool deep) { return DOC_Validate(o, 7, deep, 0) || DOC_Validate(o, 6, deep, 0); }

bool canOpen(OBJ_Object* storage);

// `rewritten`, when given, says whether every child went into a file of its own here.
VXSTATUS saveChangedComponents(OBJ_Object* o, bool* rewritten = nullptr) {
    bool all = true;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
        if (deletedObj(c)) continue;
        int32_t f = int32_t(ISL_GetProperty(c, DOC_PROP_SAVE_FORMAT));
        bool single = isLayer(c) || rasterish(f) || f == kFmtEachOwn || !documentFormat(f);
        OBJ_Object* rep = single ? (isLayer(c) ? c : firstChild(c)) : c;
        if (!rep) continue;
        bool save = single ? changed(rep, false) : changed(c, true);
        // A list given a new file of its own is written even unchanged: the parent's list
        // would name a file that is not there.
        if (!save && !single) save = !canOpen(storageOf(c, DOC_PROP_TARGET));
        all = all && save && single;
        if (save)
            if (VXSTATUS r = DOC_SaveDocument(rep, 1, 0)) return r;
    }
    if (rewritten) *rewritten = all;
    return 0;
}

void keepUnchangedTarget(OBJ_Object* o) {
    int32_t source = int32_t(ISL_GetProperty(o, DOC_PROP_FORMAT));
    if (!(source & 0x20000000) || DOC_Validate(o, 5, 1, 0) != 1) return;
    ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, source);
    if (OBJ_Object* s = storageOf(o, DOC_PROP_SOURCE)) {
        OBJ_AddReferenceTrace(s, VX_HERE);
        ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(s));
    }
}

const char* titleOf(OBJ_Object* o) {
    auto* t = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_SAVE_NAME));
    if (t && t[0]) return t;
    t = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME));
    return t ? t : "";
}

VXSTATUS entry(OBJ_Object* h, const std::string& title, OBJ_Object* file, int32_t index, int32_t kind) {
    VXSTATUS r = text(h, 1, title);
    if (!r) r = text(h, 5, storageName(file));
    if (!r && fullPaths()) r = text(h, 17, storageFolder(file));
    if (!r) r = writeTag16(h, 16, index);
    if (!r) r = writeTag16(h, 2, kind);
    return r;
}

VXSTATUS writeRootList(OBJ_Object* o) {
    int32_t type = typeOf(o);
    if (type != OBJ_TYPE_PAGESET && type != OBJ_TYPE_DOCUMENT) return -4017;
    SaveTarget out;
    if (out.begin(storageOf(o, DOC_PROP_TARGET)) != 0) return -4014;
    OBJ_Object* h = out.open();
    if (!h) return -4014;
    VXSTATUS r = TFL_WriteFileType(h, type == OBJ_TYPE_PAGESET ? kTypePageSet : kTypeDocument, 1);
    if (!r) r = text(h, 1, titleOf(o));
    OBJ_Object* first = firstChild(o);
    if (!r && first && !isLayer(first)) {
        r = writeTag0(h, 3);
        for (OBJ_Object* c = first; c && !r; c = nextSibling(c)) {
            if (deletedObj(c)) continue;
            keepUnchangedTarget(c);
            if (OBJ_Object* f = firstChild(c)) keepUnchangedTarget(f);
            int32_t f = int32_t(ISL_GetProperty(c, DOC_PROP_SAVE_FORMAT));
            if (typeOf(c) == kStorageObject) {
                r = entry(h, storageName(c), c, 0, 0);
            } else if (documentFormat(f)) {
                int32_t t = typeOf(c);
                int32_t kind = t == OBJ_TYPE_PAGESET ? 1 : t == OBJ_TYPE_DOCUMENT ? 7 : 11;
                r = entry(h, titleOf(c), storageOf(c, DOC_PROP_TARGET), int32_t(ISL_GetProperty(c, DOC_PROP_PAGE_INDEX)), kind);
            } else {
                OBJ_Object* l = firstChild(c) ? firstChild(c) : c;
                r = entry(h, titleOf(l), storageOf(l, DOC_PROP_TARGET), int32_t(ISL_GetProperty(c, DOC_PROP_PAGE_INDEX)), 11);
            }
        }
        if (!r) r = writeTag0(h, 4);
    }
    if (!r) r = writeTag0(h, 0);
    if (FLR_Close(h) != 0 && !r) r = -1;
    if (r) return r;
    if (out.commit() != 0) return -1;
    if (!native().exporting) DOC_Set(o, DOC_SET_CLEAR_MODIFIED, 0, 0);
    return 0;
}

bool canOpen(OBJ_Object* storage) {
    OBJ_Object* h = nullptr;
    if (!storage || FLR_Open(storage, FLR_READ, &h) != 0 || !h) return false;
    FLR_Close(h);
    return true;
}

VXSTATUS writePageList(OBJ_Object* page) {
    SaveTarget out;
    if (out.begin(storageOf(page, DOC_PROP_TARGET)) != 0) return -1;
    OBJ_Object* h = out.open();
    if (!h) return -1;
    auto view = [&](OBJ_Object* o, int32_t id) { return int32_t(ISL_GetViewProperty(nullptr, o, id)); };
    char title[80] = {};
    strncpy(title, titleOf(page), sizeof title);
    VXSTATUS r = TFL_WriteFileType(h, kTypePageList, 3);
    if (!r) r = TFL_WriteTag(h, 1, TFL_TEXT, 80, title);
    if (!r) r = writeTag16(h, 6, flagsToFile(uint32_t(ISL_GetProperty(page, DOC_PROP_PERMISSIONS)), false));
    for (int32_t id : {1, 2, 3, 4, 6})
        if (!r) r = writeTag16(h, id == 1 ? 20 : id == 2 ? 21 : id == 3 ? 13 : id == 4 ? 22 : 26, view(page, id));
    if (!r) r = writeTag16(h, 27, view(page, 7) == 1 ? 0 : 100);
    if (!r) r = writeTag16(h, 28, 0);
    auto* rect = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_PAGE_RECT));
    for (int i : {0, 2, 1, 3})
        if (!r) r = writeTag32(h, 10, rect ? rect[i] : 0);
    if (!r) r = writeTag16(h, 15, int32_t(ISL_GetProperty(page, DOC_PROP_INITIAL_LOAD_STATE)));
    if (!r && firstChild(page)) {
        r = writeTag0(h, 3);
        if (!r) r = writeTag16(h, 16, int32_t(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX)));
        if (!r) r = writeTag16(h, 77, view(page, 10));
        for (OBJ_Object* l = firstChild(page); l && !r; l = nextSibling(l)) {
            if (deletedObj(l)) continue;
            OBJ_Object* file = storageOf(l, DOC_PROP_TARGET);
            if (!canOpen(file)) file = storageOf(l, DOC_PROP_SOURCE);
            if (storageName(file).empty()) continue;
            auto* name = reinterpret_cast<const char*>(ISL_GetProperty(l, DOC_PROP_NAME));
            r = text(h, 1, name ? name : "");
            if (!r) r = text(h, 5, storageName(file));
            if (!r && fullPaths()) r = text(h, 17, storageFolder(file));
            if (!r) r = writeTag16(h, 8, int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)));
            if (!r) r = writeTag16(h, 15, int32_t(ISL_GetProperty(l, DOC_PROP_INITIAL_LOAD_STATE)));
            if (!r) r = writeTag16(h, 29, view(l, 11));
            if (!r) r = writeTag16(h, 28, int32_t(SDF_RGBToColourID(uint32_t(view(l, 8))) & 0xFFFF));
            bool raster = ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER;
            auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(l, DOC_PROP_EXTENT));
            if (!r) r = writeTag32(h, 18, raster && ext ? ext[0] : 0);
            if (!r) r = writeTag32(h, 19, raster && ext ? ext[2] : 0);
        }
        if (!r) r = writeTag0(h, 4);
    }
    if (!r) r = writeTag0(h, 0);
    if (FLR_Close(h) != 0 && !r) r = -1;
    if (r) return -1;
    return out.commit();
}

} // namespace

VXSTATUS saveCompList(OBJ_Object* page) {
    if (!isPage(page)) return saveRootDas(page);
    std::string folder = storageFolder(storageOf(page, DOC_PROP_TARGET));
    if (!checkComponentFiles(page, folder)) {
        MSG_DispError(0, -1, kMsgOutsideFolder, 0, 0);
        return -1;
    }
    bool rewritten = false;
    if (VXSTATUS r = saveChangedComponents(page, &rewritten)) return r;
    // Layers written each into a file of its own hold their image first there: a page
    // index kept from a multi-page source would point past it.
    if (rewritten && firstChild(page)) ISL_SetProperty(page, DOC_PROP_PAGE_INDEX, 0);
    if (writePageList(page) != 0) {
        MSG_LogMsg(0, 1284, 0, 0);
        MSG_DispError(0, -1, kMsgListFailed, VXLPARAM(storageName(storageOf(page, DOC_PROP_TARGET)).c_str()), 0);
        return -1;
    }
    if (!native().exporting) DOC_Set(page, DOC_SET_CLEAR_MODIFIED, 0, 0);
    return 0;
}

VXSTATUS saveRootDas(OBJ_Object* o) {
    if (isPage(o)) return saveCompList(o);
    std::string folder = storageFolder(storageOf(o, DOC_PROP_TARGET));
    if (!checkComponentFiles(o, folder)) {
        MSG_DispError(0, -1, kMsgOutsideFolder, 0, 0);
        return -1;
    }
    if (VXSTATUS r = saveChangedComponents(o)) return r;
    return writeRootList(o) == 0 ? 0 : -1;
}

} // namespace vx::doc

VXSTATUS SDF_SaveRootDas(OBJ_Object* object) { return vx::doc::saveRootDas(object); }

VXSTATUS SDF_SaveCompList(OBJ_Object* object) { return vx::doc::saveCompList(object); }
