// The native document loader: a document list or page-set list names its entries' files,
// and each entry becomes a document, page set or page whose children are read on demand.
// A list that names its own file, or a file of a list above it, would load without end
// and is refused.
#include "doc_internal.h"
#include "doc_open_internal.h"
#include "sdf_internal.h"

#include "vx/fmt.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/tfl.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace vx::doc {
namespace {

constexpr int32_t kBadList = -4099;
constexpr int32_t kCreateFailed = -4012;
constexpr int32_t kLoadFailed = -4015;
constexpr int32_t kOpenFailed = -4014;
constexpr int32_t kNoLoader = -4017;
constexpr int32_t kFmtIndex = FMT_MPAGE_KZOCDS;
constexpr int32_t kFmtNotRecognised = 0x10101;
constexpr int kNameField = 81;
constexpr int kFileField = 257;
constexpr int kInfoField = 1024;

struct In {
    OBJ_Object* h;
    int64_t size;
};

struct Tag {
    int32_t tag, type, length;
};

// The tag's head; no length may reach past the file.
bool head(In& in, Tag& t) {
    if (TFL_ReadTagType(in.h, &t.tag, &t.type, &t.length) != 0 || t.length < 0) return false;
    int64_t at = fileTell(in.h);
    return at >= 0 && t.length <= in.size - at;
}

// The tag's data as a terminated text cut to the field, or skipped without a field.
bool text(In& in, const Tag& t, char* field, int fieldSize) {
    int64_t at = fileTell(in.h);
    if (field) {
        memset(field, 0, size_t(fieldSize));
        int32_t n = t.length < fieldSize - 1 ? t.length : fieldSize - 1;
        if (n > 0 && FLR_Read(in.h, field, n) != n) return false;
    }
    return fileSeekTo(in.h, at + t.length);
}

bool number(In& in, const Tag& t, int32_t& v) {
    int64_t at = fileTell(in.h);
    uint8_t b[2] = {};
    int32_t n = t.length < 2 ? t.length : 2;
    if (n > 0 && FLR_Read(in.h, b, n) != n) return false;
    v = n == 1 ? int32_t(b[0]) : int32_t(int16_t(uint16_t(b[0] | b[1] << 8)));
    return fileSeekTo(in.h, at + t.length);
}

std::string fullName(OBJ_Object* storage) {
    if (!storage) return {};
    std::string name = storageName(storage);
    if (name.empty()) return {};
    char full[FLR_FULLNAME_SIZE] = {};
    if (FLR_FullFileName(full, storageFolder(storage).c_str(), name.c_str()) != 0) return {};
    return full;
}

// Whether the entry's file is the list's own or that of a list above it.
bool namesListAbove(OBJ_Object* list, OBJ_Object* storage) {
    std::string entry = fullName(storage);
    if (entry.empty()) return false;
    for (OBJ_Object* o = list; o; o = parentOf(o)) {
        DocRecord* d = docRec(o);
        if (d && fullName(d->source) == entry) return true;
    }
    return false;
}

struct Entry {
    OBJ_Object* object = nullptr;
    int32_t kind = -1;
};

void destroy(Entry& e) {
    if (e.object) OBJ_DestroyObjectTrace(e.object, VX_HERE);
    e = Entry{};
}

bool rasterWithOnePage(OBJ_Object* storage, int32_t format) {
    if (FMT_IsRasterFormat(FMT_FormatId(format)) == FMT_NOT_RASTER) return false;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return false;
    int32_t pages = HEL_QueryPages(h, format);
    FLR_Close(h);
    return pages <= 1;
}

// The entry takes its type from its kind and format and joins the list; a file that no
// reader knows drops it. Fails only for a file of the list itself or a list above it.
VXSTATUS finish(OBJ_Object* list, Entry& e) {
    if (!e.object) return 0;
    DocRecord* d = docRec(e.object);
    if (d->source && namesListAbove(list, d->source)) {
        destroy(e);
        return kBadList;
    }
    if (e.kind < 0 || !d->source) {
        destroy(e);
        return 0;
    }
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(d->source, spec.name);
    FLR_GetPath(d->source, spec.folder);
    int32_t format = int32_t(FMT_DetermineFormat(&spec, 3));
    if (format == -1 || format == kFmtNotRecognised || (uint32_t(format) & 0x80000000u)) {
        destroy(e);
        return 0;
    }
    ISL_SetProperty(e.object, DOC_PROP_FORMAT, format);
    ISL_SetProperty(e.object, DOC_PROP_SAVE_FORMAT, format);
    int32_t type = OBJ_TYPE_PAGE;
    if (e.kind == 0 || e.kind == 7) {
        type = OBJ_TYPE_DOCUMENT;
        if (e.kind == 0 && (format == FMT_MPAGE_ATTC_DC || format == kFmtCompList || format == FMT_MPAGE_GTXPRJ ||
                            (format & 0x8000000) || (format & 0x2000000) || rasterWithOnePage(d->source, format)))
            type = OBJ_TYPE_PAGE;
    } else if (e.kind == 1) {
        type = OBJ_TYPE_PAGESET;
    }
    OBJ_Object* last = firstChild(list);
    while (last && nextSibling(last)) last = nextSibling(last);
    if (DOC_ChangeDocumentType(e.object, type) != 0 ||
        OBJ_InsertObjectTrace(list, last ? last : list, e.object, VX_HERE) != 0) {
        destroy(e);
        return 0;
    }
    e = Entry{};
    return 0;
}

void setStorage(OBJ_Object* entry, const FLR_FileSpec& spec) {
    OBJ_Object* s = FLR_CreateFileStorage(&spec, 0, 0);
    if (!s) return;
    OBJ_AddReferenceTrace(s, VX_HERE);
    ISL_SetProperty(entry, DOC_PROP_SOURCE, VXLPARAM(s));
    ISL_SetProperty(entry, DOC_PROP_TARGET, VXLPARAM(s));
}

VXSTATUS readList(OBJ_Object* list, OBJ_Object* h) {
    FLR_StatusRecord st{};
    if (FLR_Stat(h, &st) != 0 || st.size > uint64_t(INT64_MAX)) return kBadList;
    In in{h, int64_t(st.size)};
    uint8_t header[TFL_HEADER_SIZE];
    int32_t fileType = 0;
    if (FLR_Read(h, header, TFL_HEADER_SIZE) != TFL_HEADER_SIZE || TFL_CheckFileId(header, &fileType) < 0)
        return kBadList;
    Tag t{};
    char name[kNameField];
    if (!head(in, t) || t.tag != 1 || !text(in, t, name, kNameField)) return kBadList;
    char field[kNameSize] = {};
    setName(field, name);
    ISL_SetProperty(list, DOC_PROP_NAME, VXLPARAM(field));
    // Without the entries mark the list is empty.
    if (!head(in, t)) return kBadList;
    if (t.tag != 3) return 0;
    if (!text(in, t, nullptr, 0)) return kBadList;
    FLR_FileSpec folder{};
    if (DocRecord* d = docRec(list))
        snprintf(folder.folder, sizeof folder.folder, "%s", storageFolder(d->source).c_str());
    Entry e;
    for (;;) {
        if (!head(in, t)) {
            destroy(e);
            return kBadList;
        }
        if (t.tag == 4) break;
        VXSTATUS r = 0;
        bool ok = true;
        switch (t.tag) {
        case 1: {
            if ((r = finish(list, e)) != 0) break;
            ok = text(in, t, name, kNameField);
            if (!ok) break;
            // The entry's file comes with a later tag.
            e.object = DOC_CreateUnknown(name, nullptr, DOC_LOADED);
            if (DocRecord* d = docRec(e.object)) {
                d->loadState = DOC_ON_FILE;
                d->pageIndex = 0;
            }
            break;
        }
        case 2: {
            int32_t v = 0;
            ok = number(in, t, v);
            if (ok) e.kind = v;
            break;
        }
        case 5:
        case 17: {
            char file[kFileField];
            ok = text(in, t, file, kFileField);
            if (!ok || !e.object) break;
            FLR_FileSpec spec = folder;
            if (t.tag == 5) {
                snprintf(spec.name, sizeof spec.name, "%s", file);
            } else {
                snprintf(spec.folder, sizeof spec.folder, "%s", file);
                if (DocRecord* d = docRec(e.object); d && d->source)
                    snprintf(spec.name, sizeof spec.name, "%s", storageName(d->source).c_str());
            }
            setStorage(e.object, spec);
            break;
        }
        case 16: {
            int32_t v = 0;
            ok = number(in, t, v);
            if (ok && e.object) ISL_SetProperty(e.object, DOC_PROP_PAGE_INDEX, v);
            break;
        }
        case 76: {
            std::string info(kInfoField + 1, '\0');
            ok = text(in, t, info.data(), kInfoField + 1);
            if (ok && e.object)
                ISL_SetUserAttribute(e.object, "**User Info**", int32_t(strlen(info.c_str()) + 1), info.c_str());
            break;
        }
        default: ok = text(in, t, nullptr, 0); break;
        }
        if (r != 0) return r;
        if (!ok) {
            destroy(e);
            return kBadList;
        }
    }
    return finish(list, e);
}

bool isContainerMark(OBJ_Object* h) {
    uint8_t first[24];
    return FLR_Read(h, first, 24) == 24 && memcmp(first, "SMF\\", 4) == 0;
}

VXSTATUS loadFile(OBJ_Object* o) {
    DocRecord* d = docRec(o);
    if (!d) return -1;
    if (isPage(o)) return 0;
    int32_t f = d->format;
    if (FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER || (f & 0x10000000) || f == 0x4249 ||
        f == 0x434A || f == 0x434B || f == kFormatDcxContainer || f == kFormatChainedImages) {
        DOC_CreateDocumentObj(o, nullptr, d->source, 0);
        return 0;
    }
    OBJ_Object* h = nullptr;
    if (!d->source || FLR_Open(d->source, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return kOpenFailed;
    VXSTATUS r = kNoLoader;
    if (isContainerMark(h)) {
        FLR_Close(h);
        ISL_SetProperty(o, DOC_PROP_FORMAT, kFmtNative);
        VXSTATUS status = -1;
        r = openNative(o, nullptr, d->source, &status) ? 0 : (status ? status : -1);
        if (r == 0) DOC_Set(o, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
        d->loadState = DOC_LOADED;
        return r;
    }
    if (!fileSeekTo(h, 0)) {
        FLR_Close(h);
        return kBadList;
    }
    if (f == kFmtDas || f == kFmtList) {
        r = DOC_ChangeDocumentType(o, f == kFmtDas ? OBJ_TYPE_DOCUMENT : OBJ_TYPE_PAGESET);
        if (r == 0) r = readList(o, h);
        if (r == 0) {
            d->loadState = DOC_LOADED;
            d->initialLoadState = DOC_ON_FILE;
        }
    } else if (f == kFmtNative || f == kFmtNative74) {
        FLR_Close(h);
        h = nullptr;
        VXSTATUS status = -1;
        r = openNative(o, nullptr, d->source, &status) ? 0 : (status ? status : kBadList);
        d->loadState = DOC_LOADED;
        d->initialLoadState = DOC_ON_FILE;
    } else if (f == kFmtIndex) {
        setName(d->name, storageName(d->source).c_str());
        r = DOC_LoadIndexFile(o, h);
    } else if (f == kFmtCompList) {
        r = DOC_ChangeDocumentType(o, OBJ_TYPE_PAGE);
    }
    if (h) FLR_Close(h);
    return r;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

VXSTATUS DOC_LoadDasFile(OBJ_Object* object) { return loadFile(object); }

VXSTATUS DOC_LoadNativeDocument(const FLR_FileSpec* spec, OBJ_Object** object, int32_t format) {
    if (!spec || !object) return kCreateFailed;
    bool made = false;
    if (!*object) {
        if (format == kFmtDas || format == kFmtNative || format == kFmtIndex || format == kFmtNative74)
            *object = DOC_CreateNewDocument(spec->name);
        else if (format == kFmtList)
            *object = DOC_CreateNewSet(spec->name);
        if (!*object) return kCreateFailed;
        made = true;
    }
    OBJ_Object* o = *object;
    ISL_SetProperty(o, DOC_PROP_FORMAT, format);
    ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, format);
    FLR_FileSpec where = *spec;
    if (!where.folder[0] && !getcwd(where.folder, sizeof where.folder)) where.folder[0] = 0;
    OBJ_Object* s = FLR_CreateFileStorage(&where, 0, 0);
    if (s) {
        OBJ_AddReferenceTrace(s, VX_HERE);
        ISL_SetProperty(o, DOC_PROP_SOURCE, VXLPARAM(s));
        ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(s));
    }
    ISL_SetProperty(o, DOC_PROP_PAGE_INDEX, 0);
    if (!s || DOC_LoadDasFile(o) != 0) {
        // Only an object made here goes: one the caller gave is still the caller's, who
        // goes on using it (a placeholder whose file failed stays in its tree).
        if (made) {
            if (parentOf(o)) OBJ_RemoveObjectTrace(o, VX_HERE);
            OBJ_DestroyObjectTrace(o, VX_HERE);
        }
        *object = nullptr;
        return kLoadFailed;
    }
    return 0;
}

VXSTATUS DOC_LoadDasObject(OBJ_Object* object) {
    DocRecord* d = docRec(object);
    if (!d) return -1;
    // An object on a symbolic location is first given its real file.
    if (d->loadState >= 10) {
        bool resolved = ACL_ResolveLocation(object, nullptr, 0) == 0;
        if (resolved && typeOf(object) == OBJ_TYPE_UNKNOWN && DOC_CreateDocumentObj(object, nullptr, d->source, 0))
            return 0;
        if (!resolved || typeOf(object) == OBJ_TYPE_UNKNOWN) {
            DOC_ChangeDocumentType(object, OBJ_TYPE_PAGE);
            d->loadState = d->initialLoadState = DOC_LOADED;
            DOC_NewView(nullptr, object);
            return 0;
        }
    }
    VXSTATUS r = 0;
    if (d->loadState == DOC_ON_FILE && !isPage(object)) r = DOC_LoadDasFile(object);
    else if (isPage(object)) r = DOC_LoadComponents(object);
    d = docRec(object);
    if (d) d->loadState = DOC_LOADED;
    return r;
}
