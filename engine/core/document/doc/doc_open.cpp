// Opening a file as a document tree: the format gate, one page per raster image, and the
// single page. Contents are not read here; every layer is read on first access.
#include "doc_internal.h"
#include "doc_open_internal.h"
#include "fmt_internal.h"
#include "vx/later.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/fmt.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

namespace vx::doc {
namespace {

constexpr int32_t kMultiImageRaster = kFormatMultiImage;
constexpr int32_t kUnrecognised = 0x10101;
constexpr int32_t kUnreadable = 0x40000000;
constexpr MSGID kMsgCannotOpen = 1217;
constexpr MSGID kMsgPageSuffix = 1110;
// More images than a document's 16-bit page index can tell apart are not made pages.
constexpr int32_t kMaxImages = 0x7FFF;
constexpr MSGID kMsgNativeFailed = 2194;
constexpr MSGID kMsgNoReader = 1122;
// The PDF reader's refusals: a protected file it cannot open, and the wrong password.
constexpr MSGID kMsgUnsupportedSecurity = 2929;
constexpr MSGID kMsgWrongPassword = 3642;
constexpr int32_t kFormatPdf = FMT_PDF;
constexpr int32_t kFormatIllustrator = FMT_ILLUSTRATOR9;
constexpr int32_t kFormatEachOwn = FMT_DOCUMENT_PACKAGE;
constexpr MSGID kMsgNativeKind = 1099;

bool isNativeDocument(int32_t f) {
    return f == FMT_MPAGE_DAS || f == FMT_MPAGE_SMF_V30 || f == FMT_MPAGE_SET || f == FMT_MPAGE_KZOCDS || f == FMT_MPAGE_SMF_INTERNAL;
}

struct OpenInfo {
    OBJ_Object* reuse;
    const char* name;
    OBJ_Object* storage;
    char display[FLR_NAME_SIZE];  // the file name messages show
    OBJ_Object* chain;            // the header chain the format came from, NULL when none
};

void refuse(OpenInfo& in, int32_t routine) {
    vx::later::Get().api.notifyLoadStorageFailed(in.storage, in.name ? in.name : "", 2);
    MSG_DispError(routine, -1, kMsgCannotOpen, in.display, 0);
}

// The format, a file's with messages off: the detection must not speak for the open. The
// header chain it reads is kept for the pages.
int32_t determine(FLR_FileSpec& spec, OpenInfo& in) {
    vx::fmt::KeepRasterHeader(&in.chain);
    int32_t format;
    if (FLR_GetStorageType(in.storage) == FLR_KIND_MEMORY) {
        format = int32_t(FMT_DetermineFormatFromMemory(in.storage));
    } else {
        int32_t mode = MSG_GetCurMode();
        MSG_ChangeMode(0);
        format = int32_t(FMT_DetermineFormat(&spec, 3));
        MSG_ChangeMode(mode);
    }
    vx::fmt::KeepRasterHeader(nullptr);
    return format;
}

bool gatePasses(OpenInfo& in, int32_t& format) {
    if (format & kUnreadable) format = kUnreadable;
    if (format == kUnrecognised || format == kUnreadable) {
        refuse(in, format == kUnrecognised ? 0 : -1);
        return false;
    }
    return true;
}

// The document's name: the given one, else an id made from the file's base name.
void documentName(const OpenInfo& in, char* out) {
    if (in.name && in.name[0]) {
        setName(out, in.name);
        return;
    }
    char title[kNameSize + 256] = {};
    COM_MakeID(in.display, title);
    setName(out, title);
}

} // namespace

void pageName(const char* document, MSGID message, int32_t number, char* out) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    char suffix[kNameSize] = {};
    // The text is the language file's; it takes the number as its one argument.
    std::string fmt;
    bool used = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '%' && !used) {
            const char* q = p + 1;
            while (*q == 'l' || *q == 'h') ++q;
            if (*q == 'd' || *q == 'i' || *q == 'u') {
                fmt += "%d";
                p = q;
                used = true;
                continue;
            }
            fmt += "%%";
            if (*q == '%') p = q;
            continue;
        }
        if (*p == '%') {
            fmt += "%%";
            if (p[1] == '%') ++p;
            continue;
        }
        fmt += *p;
    }
    snprintf(suffix, sizeof suffix, fmt.c_str(), number);
    size_t s = strnlen(suffix, kNameMax);
    size_t n = strnlen(document, kNameMax);
    if (n + s >= size_t(kNameMax)) n = size_t(kNameMax) - s;
    memset(out, 0, kNameSize);
    memcpy(out, document, n);
    memcpy(out + n, suffix, s);
}

namespace {

void releaseChain(OBJ_Object* header) {
    while (header) {
        OBJ_Object* next = HEL_QueryNext(header);
        HEL_SetNext(header, nullptr);
        OBJ_DestroyObjectTrace(header, VX_HERE);
        header = next;
    }
}

// Reads the header chain of a file of several images; NULL for a file of one image.
OBJ_Object* readImageChain(OpenInfo& in) {
    if (OBJ_Object* header = in.chain) {
        in.chain = nullptr;
        int32_t images = 0;
        for (OBJ_Object* h = header; h && images <= kMaxImages; h = HEL_QueryNext(h)) ++images;
        if (images >= 2 && images <= kMaxImages) return header;
        releaseChain(header);
        return nullptr;
    }
    OBJ_Object* file = nullptr;
    if (FLR_Open(in.storage, FLR_READ | FLR_RANDOM, &file) != 0 || !file) {
        MSG_DispError(0, -1, kMsgCannotOpen, in.display, 0);
        return nullptr;
    }
    int32_t pages = HEL_QueryPages(file, 256);
    OBJ_Object* header = nullptr;
    if (pages >= 2 && pages <= kMaxImages && FLR_Seek(file, 0, nullptr, FLR_SEEK_SET) >= 0 &&
        (header = HEL_AllocateHeader()) && HEL_ReadHeader(header, file) != 0) {
        releaseChain(header);
        header = nullptr;
    }
    FLR_Close(file);
    if (header && !HEL_QueryNext(header)) {
        releaseChain(header);
        header = nullptr;
    }
    return header;
}

void setLayerFromHeader(OBJ_Object* layer, OBJ_Object* header) {
    Header* h = HEL_Data(header);
    ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
    ISL_SetProperty(layer, DOC_PROP_FORMAT, h->format);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, h->format);
    ISL_SetProperty(layer, DOC_PROP_SOURCE_ORIENTATION, h->rotation);
    ISL_SetProperty(layer, DOC_PROP_TARGET_ORIENTATION, h->rotation);
    ISL_SetProperty(layer, DOC_PROP_SOURCE_INFO, VXLPARAM(h->text));
    ISL_SetProperty(layer, DOC_PROP_TARGET_INFO, VXLPARAM(h->text));
}

// One page per image: each page's only layer holds its image's header, not its raster.
OBJ_Object* pagePerImage(OpenInfo& in) {
    OBJ_Object* header = readImageChain(in);
    if (!header) return nullptr;
    char name[kNameSize];
    documentName(in, name);
    OBJ_Object* doc = makeFileDocument(in.reuse, name, in.storage);
    if (!doc) {
        releaseChain(header);
        return nullptr;
    }
    ISL_SetProperty(doc, DOC_PROP_FORMAT, kMultiImageRaster);
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, kMultiImageRaster);
    // Each page goes after the one before: inserting at the parent would walk the pages
    // made so far each time.
    OBJ_Object* last = doc;
    for (OBJ_Object* c = firstChild(doc); c; c = nextSibling(c)) last = c;
    for (int32_t count = 0; header && count < kMaxImages; ++count) {
        char page[kNameSize];
        pageName(name, kMsgPageSuffix, count + 1, page);
        OBJ_Object* p = DOC_CreatePage(page, in.storage, DOC_ON_FILE, int16_t(count));
        bool ok = p && OBJ_InsertObjectTrace(doc, last, p, VX_HERE) == 0;
        if (ok) last = p;
        if (ok) {
            ISL_SetProperty(p, DOC_PROP_FORMAT, kMultiImageRaster);
            ISL_SetProperty(p, DOC_PROP_SAVE_FORMAT, kMultiImageRaster);
            ok = DOC_LoadComponents(p) == 0;
        }
        OBJ_Object* layer = ok ? firstChild(p) : nullptr;
        if (!layer) {
            releaseChain(header);
            if (p && !parentOf(p)) OBJ_DestroyObjectTrace(p, VX_HERE);
            if (doc != in.reuse) OBJ_DestroyObjectTrace(doc, VX_HERE);
            return nullptr;
        }
        ISL_SetProperty(p, DOC_PROP_LOAD_STATE, DOC_LOADED);
        OBJ_Object* next = HEL_QueryNext(header);
        HEL_SetNext(header, nullptr);
        setLayerFromHeader(layer, header);
        header = next;
    }
    releaseChain(header);
    DOC_Set(doc, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    return doc;
}

bool isDynamicFormat(int32_t f) { return (f & 0x10000000) || f == 0x4249 || f == 0x434A || f == 0x434B; }

// A file its plug-in reads lazily: the document holds the vector file hub's resource, which
// builds the first page now and the others as they are asked for.
// Without a resource the road gives nothing: an empty document would stand for a file
// none of its pages can come from, and the roads after this one (the conversion of a PDF,
// the single page of a PostScript file) would never be reached.
OBJ_Object* dynamicDocument(OpenInfo& in, int32_t format, bool* refused) {
    const int32_t before = MSG_GetLastError(0, nullptr);
    MSG_SetLastError(0);
    auto* resource = static_cast<OBJ_Object*>(EFL_CreateDynaLoadResource(in.storage, format, nullptr));
    const int32_t shown = MSG_GetLastError(0, nullptr);
    if (shown == 0) MSG_SetLastError(before);
    if (!resource) {
        // A protected file the reader has refused, and told the user why: no other road
        // opens it, and no later message should take the place of its reason.
        if (shown == kMsgWrongPassword || shown == kMsgUnsupportedSecurity) {
            *refused = true;
            return nullptr;
        }
        if ((format == kFormatPdf || format == kFormatIllustrator) && !in.name) {
            auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
            if (sys && sys->timing == 0) MSG_DispError(0, -1, kMsgNoReader, in.display, 0);
        }
        return nullptr;
    }
    char name[kNameSize];
    documentName(in, name);
    OBJ_Object* doc = makeFileDocument(in.reuse, name, in.storage);
    if (!doc) {
        release(resource);
        return nullptr;
    }
    ISL_SetProperty(doc, DOC_PROP_FORMAT, format);
    // The document takes the plug-in's reference.
    ISL_SetProperty(doc, DOC_PROP_DYNA_RESOURCE, VXLPARAM(resource));
    if (dynaFirstPage(doc) != 0) {
        if (doc != in.reuse) OBJ_DestroyObjectTrace(doc, VX_HERE);
        return nullptr;
    }
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, kFormatEachOwn);
    return doc;
}

// A component list named like a document list ("plan.das") is saved as one.
bool savedAsList(const OpenInfo& in, int32_t format) {
    if (format != FMT_MPAGE_KZOPAGE) return false;
    const char* dot = strchr(in.display, '.');
    return dot && strncasecmp(dot + 1, "das", 3) == 0;
}

// The single page: its contents come from the file on first access.
OBJ_Object* singlePage(OpenInfo& in, int32_t format) {
    char name[kNameSize];
    documentName(in, name);
    // Files that carry their document's id are named by it.
    if ((!in.name || !in.name[0]) && (format == FMT_PS || format == FMT_MPAGE_KZOPAGE || format == FMT_EDT)) {
        FLR_FileSpec spec{};
        FLR_GetBaseFilename(in.storage, spec.name);
        FLR_GetPath(in.storage, spec.folder);
        char id[kNameSize] = {};
        if (COM_GetID(&spec, id, sizeof id) == 0 && id[0]) setName(name, id);
    }
    OBJ_Object* page = nullptr;
    if (in.reuse) {
        if (!docRec(in.reuse) || DOC_ChangeDocumentType(in.reuse, OBJ_TYPE_PAGE) != 0) return nullptr;
        page = in.reuse;
        DocRecord* d = docRec(page);
        setName(d->name, name);
        OBJ_AddReferenceTrace(in.storage, VX_HERE);
        OBJ_AddReferenceTrace(in.storage, VX_HERE);
        release(d->source);
        release(d->target);
        d->source = d->target = in.storage;
        d->loadState = DOC_ON_FILE;
    } else if (!(page = DOC_CreatePage(name, in.storage, DOC_ON_FILE, 0))) {
        return nullptr;
    }
    ISL_SetProperty(page, DOC_PROP_FORMAT, format);
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, savedAsList(in, format) ? FMT_MPAGE_DAS : rasterSaveFormat(format));
    return page;
}

// Each storage of a list opened on its own; a page set gives its children in its place.
OBJ_Object* openEach(OBJ_Object* storages) {
    OBJ_Object* out = OBJ_CreateObjectListTrace(VX_HERE);
    if (!out) return nullptr;
    auto append = [&](OBJ_Object* o) {
        if (OBJ_ListInsertObjectTrace(out, OBJ_ListGetCountTrace(out, VX_HERE), o, VX_HERE) != 0)
            OBJ_DestroyObjectTrace(o, VX_HERE);
    };
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(storages, VX_HERE); i < n; ++i) {
        OBJ_Object* root = DOC_CreateDocumentObj(nullptr, nullptr, OBJ_ListGetObjectTrace(storages, i, VX_HERE), 1);
        if (!root) continue;
        if (typeOf(root) != OBJ_TYPE_PAGESET) {
            append(root);
            continue;
        }
        for (OBJ_Object* c = firstChild(root); c; c = firstChild(root)) {
            if (OBJ_RemoveObjectTrace(c, VX_HERE) != c) break;
            append(c);
        }
        OBJ_DestroyObjectTrace(root, VX_HERE);
    }
    if (OBJ_ListGetCountTrace(out, VX_HERE) > 0) return out;
    OBJ_DestroyObjectTrace(out, VX_HERE);
    return nullptr;
}

} // namespace
} // namespace vx::doc

namespace vx::doc {

namespace {
thread_local int g_openDepth = 0;  // opens and loads in progress on this thread
}

ShowBitScope::ShowBitScope() : outer_(g_openDepth++ == 0), shown_(MSG_GetCurMode() & MSG_MODE_SHOW) {}

ShowBitScope::~ShowBitScope() {
    --g_openDepth;
    if (outer_ && shown_) MSG_ChangeMode(MSG_GetCurMode() | MSG_MODE_SHOW);
}

} // namespace vx::doc

using namespace vx::doc;

OBJ_Object* DOC_CreateDocumentObj(OBJ_Object* reuse, const char* name, OBJ_Object* storage, int32_t flag) {
    if (!storage) return nullptr;
    if (typeOf(storage) == OBJ_TYPE_OBJLIST) return openEach(storage);
    ShowBitScope scope;
    OpenInfo in{reuse, name, storage, {}, nullptr};
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(storage, spec.name);
    FLR_GetPath(storage, spec.folder);
    snprintf(in.display, sizeof in.display, "%s", spec.name[0] ? spec.name : (name ? name : ""));
    int32_t format = determine(spec, in);
    if (!gatePasses(in, format)) {
        releaseChain(in.chain);
        return nullptr;
    }
    OBJ_Object* root = nullptr;
    bool routine = false;
    // The engine's own files: lists name their entries' files, which load on demand; the
    // tagged document brings its tree, an index file its pages.
    if (isNativeDocument(format)) {
        releaseChain(in.chain);
        in.chain = nullptr;
        root = reuse;
        if (DOC_LoadNativeDocument(&spec, &root, format) != 0) {
            char kind[FLR_NAME_SIZE] = {};
            MSG_LoadStringEx(0, kMsgNativeKind, kind, sizeof kind);
            MSG_DispInfo(kMsgNativeFailed, 0, VXLPARAM(in.display), VXLPARAM(kind));
            return nullptr;
        }
        routine = true;
    }
    if (!root && isDynamicFormat(format)) {
        bool refused = false;
        root = dynamicDocument(in, format, &refused);
        if (refused) {
            releaseChain(in.chain);
            return nullptr;
        }
    }
    if (!root && FMT_IsRasterFormat(FMT_FormatId(format)) != FMT_NOT_RASTER) root = pagePerImage(in);
    releaseChain(in.chain);
    in.chain = nullptr;
    if (!root && openRefusedForMemory(reuse, storage, format, in.display)) return nullptr;
    if (!root && !routine && hasFormatPages(format)) {
        bool single = false;
        char title[kNameSize];
        documentName(in, title);
        root = formatPages(reuse, title, in.display, storage, format, &single);
        routine = !single;
    }
    if (!root && !routine && opensThroughAnother(format)) {
        routine = true;
        root = openThroughAnother(reuse, name, in.display, storage, format, flag);
    }
    if (!root && (format == kFormatDcxContainer || format == kFormatChainedImages)) {
        routine = true;
        char title[kNameSize];
        documentName(in, title);
        root = containerDocument(reuse, title, in.display, storage, format);
    }
    if (!root && !routine) root = singlePage(in, format);
    if (!root) return nullptr;
    if (makeStyleTables(root) != 0) {
        if (root != reuse) OBJ_DestroyObjectTrace(root, VX_HERE);
        return nullptr;
    }
    return root;
}
