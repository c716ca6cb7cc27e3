// Files opened through another file: PDF and Illustrator files through the PostScript the
// vector file hub converts them to, progressive JPEGs through the bitmap the header library's
// decoder writes, a job ticket through the segment files it is cut into; and the engine's
// DS2 vector documents, whose pages the hub counts. Without their plug-ins these files
// cannot be opened: the hub's and the header library's stubs answer that nothing was made.
#include "doc_internal.h"
#include "doc_open_internal.h"

#include "vx/com.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>
#include "vx/fmt.h"

namespace vx::doc {
namespace {

constexpr int32_t kPdf = FMT_PDF, kIllustrator = FMT_ILLUSTRATOR9, kProgressiveJpeg = 0x2448;
constexpr int32_t kDs2 = FMT_DS2, kJobTicket = FMT_JOB_TICKET;
constexpr MSGID kMsgPageSuffix = 1110;
constexpr MSGID kMsgDs2Unreadable = 939;
constexpr int32_t kMaxPages = 0x7FFF;
constexpr int32_t kMaxSegments = 0x7FFF;
constexpr char kOriginal[] = "*** Original Filename ***";
constexpr char kTemporary[] = "*** Temporary File ***";

std::string fullName(const FLR_FileSpec& spec) {
    char full[FLR_FULLNAME_SIZE] = {};
    if (FLR_FullFileName(full, spec.folder, spec.name) != 0) return {};
    return full;
}

std::string fullName(OBJ_Object* storage) {
    char full[FLR_FULLNAME_SIZE] = {};
    FLR_GetFullFilename(storage, full);
    return full;
}

void setText(OBJ_Object* o, const char* attribute, const std::string& text) {
    ISL_SetUserAttribute(o, attribute, int32_t(text.size() + 1), text.c_str());
}

void idOf(const char* display, char* out) {
    char title[kNameSize + 256] = {};
    COM_MakeID(display, title);
    setName(out, title);
}

bool isContainer(OBJ_Object* o) {
    int t = typeOf(o);
    return t == OBJ_TYPE_PAGE || t == OBJ_TYPE_DOCUMENT;
}

// The converted file opened in the original's place; NULL when it cannot be.
OBJ_Object* openConverted(OBJ_Object* reuse, const FLR_FileSpec& out, int32_t flag) {
    OBJ_Object* storage = FLR_CreateFileStorage(&out, 0, 0);
    if (!storage) return nullptr;
    OBJ_Object* root = DOC_CreateDocumentObj(reuse, nullptr, storage, flag);
    release(storage);
    return root;
}

// A conversion that answers success without naming a file made nothing (the plug-in's
// stub answers so when the plug-in is missing).
bool converted(int32_t status, const FLR_FileSpec& out) { return status == 0 && out.name[0]; }

void removeFile(const FLR_FileSpec& out) {
    FLR_FileSpec spec = out;
    FLR_DeleteFile(&spec);
    removeConversionFolder(spec.folder);
}

OBJ_Object* throughPostScript(OBJ_Object* reuse, const char* display, OBJ_Object* storage, int32_t format,
                              int32_t flag) {
    FLR_FileSpec in{}, out{};
    FLR_GetBaseFilename(storage, in.name);
    FLR_GetPath(storage, in.folder);
    if (!converted(EFL_ConvertPSFile(&in, &out, format), out)) return nullptr;
    std::string temporary = fullName(out), original = fullName(in);
    OBJ_Object* root = openConverted(reuse, out, flag);
    if (!root) {
        removeFile(out);
        return nullptr;
    }
    setText(root, kOriginal, original);
    OBJ_Object* first = firstChild(root);
    bool pages = isContainer(first);
    if (pages) ISL_SetProperty(root, DOC_PROP_FILE_NAME, VXLPARAM(original.c_str()));
    char name[kNameSize];
    idOf(display, name);
    ISL_SetProperty(root, DOC_PROP_NAME, VXLPARAM(name));
    if (pages) {
        int32_t number = 1;
        for (OBJ_Object* c = first; c; c = nextSibling(c), ++number) {
            char page[kNameSize];
            pageName(name, kMsgPageSuffix, number, page);
            ISL_SetProperty(c, DOC_PROP_NAME, VXLPARAM(page));
            if (OBJ_Object* inner = firstChild(c)) ISL_SetProperty(inner, DOC_PROP_NAME, VXLPARAM(page));
        }
    }
    setText(root, kTemporary, temporary);
    DOC_Set(root, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    return root;
}

// The decoder writes into a folder of its own: the bitmap moves beside that folder, under
// a name made there for it, and the emptied folder goes, so that the document's temporary
// file is all that is left to remove. Anything that does not go so keeps the bitmap where
// it is.
FLR_FileSpec besideItsFolder(const FLR_FileSpec& out) {
    std::string folder = out.folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) return out;
    FLR_FileSpec to{};
    snprintf(to.folder, sizeof to.folder, "%s", folder.substr(0, slash).c_str());
    if (FLR_GetUniqueFname(&to, "bmp") != 0) return out;
    std::string from = fullName(out), target = fullName(to);
    if (from.empty() || target.empty() || std::rename(from.c_str(), target.c_str()) != 0) {
        removeFile(to);
        return out;
    }
    rmdir(folder.c_str());
    return to;
}

OBJ_Object* throughBitmap(OBJ_Object* reuse, const char* display, OBJ_Object* storage, int32_t flag) {
    FLR_FileSpec in{}, out{};
    FLR_GetBaseFilename(storage, in.name);
    FLR_GetPath(storage, in.folder);
    if (!converted(hel_ConvertPJPEGFile(&in, &out), out)) return nullptr;
    out = besideItsFolder(out);
    std::string temporary = fullName(out), original = fullName(in);
    OBJ_Object* root = openConverted(reuse, out, flag);
    if (!root) {
        removeFile(out);
        return nullptr;
    }
    setText(root, kOriginal, original);
    char name[kNameSize];
    idOf(display, name);
    ISL_SetProperty(root, DOC_PROP_NAME, VXLPARAM(name));
    // Read whole now, the document stands for the original file: the bitmap goes with it.
    if (DOC_LoadAllData(root) == 0) {
        OBJ_Object* page = isPage(root) ? nullptr : firstChild(root);
        for (OBJ_Object* o : {root, page}) {
            if (!o) continue;
            ISL_SetProperty(o, DOC_PROP_FILE_NAME, VXLPARAM(original.c_str()));
            ISL_SetProperty(o, DOC_PROP_FORMAT, kProgressiveJpeg);
            ISL_SetProperty(o, DOC_PROP_NAME, VXLPARAM(name));
        }
    }
    setText(root, kTemporary, temporary);
    DOC_Set(root, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    return root;
}

// The root's style record in the third pointer-wide word of an object's property 200
// record, where the DS2 reader looks for the tables of its document.
void linkTables(OBJ_Object* o, OBJ_Object* root) {
    auto* record = reinterpret_cast<char*>(ISL_GetProperty(o, DOC_PROP_BLOCK));
    auto* styles = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES));
    if (record) memcpy(record + kTablesLinkAt, &styles, sizeof styles);
}

OBJ_Object* ds2Document(OBJ_Object* reuse, const char* given, OBJ_Object* storage, const char* display) {
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return nullptr;
    uint16_t pages = 0;
    char* title = nullptr;
    int32_t r = EFL_QueryDS2DocInfo(h, &pages, &title);
    char name[kNameSize];
    if (given && given[0]) setName(name, given);
    else if (title && title[0]) setName(name, std::string(title, strnlen(title, std::min<size_t>(RMM_Size(title), kNameMax))).c_str());
    else idOf(display, name);
    RMM_Free(title);
    if (r == -1) {
        FLR_Close(h);
        MSG_DispError(kMsgDs2Unreadable, -1, kMsgDs2Unreadable, display, 0);
        return nullptr;
    }
    int32_t count = r == 1 ? 1 : pages;
    if (count > kMaxPages) count = kMaxPages;
    OBJ_Object* root = nullptr;
    // A count the hub could not give (its stub answers 0 pages) still opens the file.
    if (count <= 1 && !reuse) {
        root = DOC_CreatePage(name, storage, DOC_ON_FILE, 0);
        if (!root || makeStyleTables(root) != 0) {
            release(root);
            FLR_Close(h);
            return nullptr;
        }
        linkTables(root, root);
        ISL_SetProperty(root, DOC_PROP_FORMAT, kDs2);
    } else {
        root = makeFileDocument(reuse, name, storage);
        if (!root || makeStyleTables(root) != 0) {
            if (root && root != reuse) OBJ_DestroyObjectTrace(root, VX_HERE);
            FLR_Close(h);
            return nullptr;
        }
        ISL_SetProperty(root, DOC_PROP_FORMAT, kDs2);
        ISL_SetProperty(root, DOC_PROP_PAGE_INDEX, count);
        OBJ_Object* last = root;
        for (int32_t i = 0; i < count; ++i) {
            char text[32], page[kNameSize];
            snprintf(text, sizeof text, "Page %ld", long(i + 1));
            size_t s = strlen(text), n = strnlen(name, kNameMax);
            if (n + s >= size_t(kNameMax)) n = size_t(kNameMax) - s;
            memset(page, 0, sizeof page);
            memcpy(page, name, n);
            memcpy(page + n, text, s);
            OBJ_Object* p = DOC_CreatePage(page, storage, DOC_ON_FILE, int16_t(i));
            if (!p || OBJ_InsertObjectTrace(root, last, p, VX_HERE) != 0) {
                release(p);
                if (root != reuse) OBJ_DestroyObjectTrace(root, VX_HERE);
                FLR_Close(h);
                return nullptr;
            }
            last = p;
            // The page builds its layers by its format.
            ISL_SetProperty(p, DOC_PROP_FORMAT, kDs2);
            linkTables(p, root);
            DOC_Set(p, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
        }
    }
    auto* styles = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES));
    for (int i = 6; styles && i < 8; ++i)
        if (!styles->lists[i]) styles->lists[i] = STYLE_Create();
    if (styles) EFL_ReadDS2ParameterTables(h, styles, pages);
    FLR_Close(h);
    return root;
}

void removeNamed(const char* full) {
    FLR_FileSpec spec{};
    char copy[FLR_FULLNAME_SIZE];
    snprintf(copy, sizeof copy, "%s", full);
    if (FLR_SplitPath(copy, spec.folder, spec.name) == 0 && spec.name[0]) FLR_DeleteFile(&spec);
}

// The ticket's segments, each opened as a document that owns its segment file; two or more
// get a common parent (the object to reuse, when there is one). A segment that does not
// open, and every segment when the ticket cannot be read, is removed at once.
OBJ_Object* jobTicket(OBJ_Object* reuse, const char* display, OBJ_Object* storage, int32_t flag) {
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(storage, spec.name);
    FLR_GetPath(storage, spec.folder);
    char** names = nullptr;
    int32_t r = EFL_GetZJTFnameList(&spec, &names);
    auto freeNames = [&](bool remove) {
        for (int32_t i = 0; names && i < kMaxSegments && names[i]; ++i) {
            if (remove) removeNamed(names[i]);
            RMM_Free(names[i]);
        }
        RMM_Free(names);
    };
    if (r != 0 || !names) {
        freeNames(true);
        return nullptr;
    }
    OBJ_Object* storages = FLR_FnameListToStorageList(names);
    OBJ_Object* documents = OBJ_CreateObjectListTrace(VX_HERE);
    OBJ_Object* last = nullptr;
    for (int32_t i = 0, n = storages ? OBJ_ListGetCountTrace(storages, VX_HERE) : 0; i < n; ++i) {
        OBJ_Object* s = OBJ_ListGetObjectTrace(storages, i, VX_HERE);
        const std::string segment = fullName(s);
        char base[FLR_NAME_SIZE] = {};
        FLR_GetBaseFilename(s, base);
        char id[kNameSize];
        idOf(base, id);
        OBJ_Object* doc = documents ? DOC_CreateDocumentObj(nullptr, id, s, flag) : nullptr;
        if (!doc) {
            removeNamed(segment.c_str());
            continue;
        }
        setText(doc, kTemporary, segment);
        DOC_Set(doc, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
        if (OBJ_ListInsertObjectTrace(documents, OBJ_ListGetCountTrace(documents, VX_HERE), doc, VX_HERE) != 0) {
            OBJ_DestroyObjectTrace(doc, VX_HERE);
            continue;
        }
        last = doc;
    }
    int32_t made = documents ? OBJ_ListGetCountTrace(documents, VX_HERE) : 0;
    OBJ_Object* result = nullptr;
    if (reuse && made > 0) {
        char id[kNameSize];
        idOf(display, id);
        if ((result = makeFileDocument(reuse, id, storage))) {
            OBJ_Object* after = result;
            for (int32_t i = 0; i < made; ++i) {
                OBJ_Object* doc = OBJ_ListGetObjectTrace(documents, i, VX_HERE);
                if (OBJ_InsertObjectTrace(result, after, doc, VX_HERE) == 0) after = doc;
                else OBJ_DestroyObjectTrace(doc, VX_HERE);
            }
        }
    } else {
        result = made >= 2 ? DOC_CreateParent(documents) : last;
    }
    if (made > 0 && !result)
        for (int32_t i = 0; i < made; ++i) OBJ_DestroyObjectTrace(OBJ_ListGetObjectTrace(documents, i, VX_HERE), VX_HERE);
    if (result) {
        // A single page keeps reading its layers from its own segment, not from the ticket.
        if (isPage(result)) DOC_LoadComponents(result);
        OBJ_AddReferenceTrace(storage, VX_HERE);
        ISL_SetProperty(result, DOC_PROP_SOURCE, VXLPARAM(storage));
        ISL_SetProperty(result, DOC_PROP_FORMAT, kJobTicket);
        char id[kNameSize];
        idOf(display, id);
        ISL_SetProperty(result, DOC_PROP_NAME, VXLPARAM(id));
    }
    // The documents are the tree's now; each holds its own reference of its storage.
    if (documents) OBJ_DestroyObjectTrace(documents, VX_HERE);
    if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
    freeNames(false);
    return result;
}

} // namespace

bool opensThroughAnother(int32_t format) {
    return format == kPdf || format == kIllustrator || format == kProgressiveJpeg || format == kDs2 ||
           format == kJobTicket;
}

OBJ_Object* openThroughAnother(OBJ_Object* reuse, const char* name, const char* display, OBJ_Object* storage,
                               int32_t format, int32_t flag) {
    switch (format) {
    case kPdf:
    case kIllustrator: return throughPostScript(reuse, display, storage, format, flag);
    case kProgressiveJpeg: return throughBitmap(reuse, display, storage, flag);
    case kDs2: return ds2Document(reuse, name, storage, display);
    case kJobTicket: return jobTicket(reuse, display, storage, flag);
    default: return nullptr;
    }
}

void removeConversionFolder(const char* folder) {
    if (!folder) return;
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    const size_t slash = f.rfind('/');
    if (slash == std::string::npos || f.compare(slash + 1, 5, "vxgs-") != 0) return;
    ::rmdir(f.c_str());   // only when empty: whatever else is there stays
}

} // namespace vx::doc
