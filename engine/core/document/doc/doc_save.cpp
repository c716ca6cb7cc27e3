// Saving documents, pages and layers: the one entry, its dispatch to the format writers,
// the merged save, single layer files, and turning targets into sources afterwards.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "vx/alloc_guard.h"
#include "platform/imh_internal.h"
#include "views/csl/csl_merge_commands.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vx::doc {
namespace {

constexpr int32_t kFeatureMerged = 10;
constexpr MSGID kMsgLayerFailed = 2535;
constexpr MSGID kMsgVectorFailed = 2708;
constexpr MSGID kMsgVectorNote = 1250;
constexpr MSGID kMsgMergeFailed = 2571;
constexpr MSGID kMsgOverwriteFailed = 2278;

// A format counts as raster when the format library classes it so or when either of two high flag
// bits is set. dispatch uses this to accept a single-layer save, and DOC_CommitSaveTargets uses it
// to bind a page to its layer's file.
bool rasterish(int32_t f) {
    return FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER || (f & 0x8000000) || (f & 0x2000000);
}

// Properties hold pointers as integers, so an unset one (0) comes back as nullptr. No reference is
// added here: a caller that stores the object elsewhere has to add one, as copyRef does.
OBJ_Object* obj(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }

// Object-valued properties hold a reference each.
void copyRef(OBJ_Object* to, int32_t id, OBJ_Object* value) {
    // The reference is taken before the property is set, so the value stays alive even if it is
    // the object that this property already holds. A null value just clears the property.
    if (value) OBJ_AddReferenceTrace(value, VX_HERE);
    ISL_SetProperty(to, id, VXLPARAM(value));
}

void copyText(OBJ_Object* to, int32_t id, OBJ_Object* from, int32_t fromId) {
    // The text is copied out before the property is set, because DOC_CommitSaveTargets passes the
    // same object as source and destination. Absent and empty text both end up as 0, so readers
    // need to handle a null text.
    std::string text;
    if (auto* t = reinterpret_cast<const char*>(ISL_GetProperty(from, fromId))) text = t;
    ISL_SetProperty(to, id, text.empty() ? 0 : VXLPARAM(text.c_str()));
}

// Storages a writer bound to the temporary (a layer's bytes in it) are moved over the file
// that took its name, so that making targets sources afterwards binds the final file.
void rebindTemporary(OBJ_Object* o, const FLR_FileSpec& temp, const FLR_FileSpec& target) {
    // The whole tree is walked, children first. Only file storages whose name and folder both
    // equal the temporary's are replaced; memory storages and other files stay as they are.
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) rebindTemporary(c, temp, target);
    OBJ_Object* t = obj(o, DOC_PROP_TARGET);
    if (!t || FLR_GetStorageType(t) != FLR_KIND_FILE) return;
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(t, spec.name);
    FLR_GetPath(t, spec.folder);
    if (strcmp(spec.name, temp.name) != 0 || strcmp(spec.folder, temp.folder) != 0) return;
    // Offset and length carry over, since the commit moves the file without changing its bytes. A
    // layer bound to 900 bytes at offset 4096 of the temporary is bound to the same range of the
    // final file.
    if (OBJ_Object* s = FLR_CreateFileStorage(&target, FLR_GetOffset(t), FLR_GetLength(t)))
        ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(s));
}

// A plug-in writer that opens its target itself writes to the temporary, which takes the
// target's place only when the writer succeeded.
template <class Write> VXSTATUS throughTemporary(OBJ_Object* object, Write write) {
    SaveTarget out;
    OBJ_Object* target = obj(object, DOC_PROP_TARGET);
    // A target that cannot be begun is reported here, before the object's properties have been
    // touched.
    if (int32_t r = out.begin(target)) return r;
    OBJ_Object* temp = out.storage();
    if (!temp) return -1;
    // This extra reference keeps the real target alive while the property holds the temporary. The
    // second ISL_SetProperty below hands it back to the property.
    if (target) OBJ_AddReferenceTrace(target, VX_HERE);
    ISL_SetProperty(object, DOC_PROP_TARGET, VXLPARAM(temp));
    VXSTATUS r = write();
    // The real target goes back before the result is looked at, so a failed write also leaves the
    // object pointing at its own file and not at the temporary.
    ISL_SetProperty(object, DOC_PROP_TARGET, VXLPARAM(target));
    if (r != 0) return r;
    if (int32_t c = out.commit()) return c;
    // Rebinding comes after the commit because only then does the final file hold the bytes that
    // the layers' storages describe.
    rebindTemporary(object, out.temp(), out.target());
    return 0;
}

VXSTATUS writePdf(OBJ_Object* object, int32_t mode) {
    // An absent plug-in would answer 0 for a file never written.
    if (!entryBound(77, "iPdfExH_WritePDFFile")) return -1;
    return throughTemporary(object, [&] { return VXSTATUS(PdfExH_WritePDFFile(object, mode == 3 ? 0 : 1)); });
}

VXSTATUS writeDs2(OBJ_Object* object, int32_t mode) {
    if (!entryBound(0, "iEFL_WriteSDF")) return -1;
    return throughTemporary(object, [&] { return VXSTATUS(EFL_WriteSDF(object, mode)); });
}

// The solid-model library writes the 3D model of the object to its target storage.
VXSTATUS write3d(OBJ_Object* object) {
    if (!entryBound(59, "iACIS_Process")) return -1;
    // The library call takes the object's id rather than its pointer. It finds where to write
    // through the object's target property, which throughTemporary has switched to the temporary
    // by the time the lambda runs.
    int32_t id = int32_t(OBJ_GetObjectIDTrace(object, VX_HERE));
    return throughTemporary(object, [&] { return VXSTATUS(ACIS_PreProcess(32, id, 0)); });
}

// Picks the writer for a document or page by its save format. Formats with a case go to their
// writer, the raw PDF range is tested next, and what remains has to be a raster or kFmtEachOwn
// format with one layer to write. Anything else gives -1 with nothing written.
VXSTATUS dispatch(OBJ_Object* object, int32_t format, int32_t mode) {
    switch (format) {
    case kFmtDas:
    case kFmtList: return saveRootDas(object);
    case kFmtNative:
    case kFmtNative74:
    case kFmtNative74Z: return SDF_WriteSmurf(object, mode);
    case kFmtTiffPages: return SDF_WriteTIFFMultipage(object, 0);
    case kFmtDcx: return SDF_WriteDCXMultipage(object, 0);
    case kFmtVad: return SDF_WriteVADMultipage(object, 0);
    case kFmtCompList: return saveCompList(object);
    case kFmtAutotrol: return SDF_SaveAutotrolDC(object);
    case kFmtPdfVector: return writePdf(object, mode);
    case kFmtDs2: return writeDs2(object, mode);
    case kFmtPostScript: return SDF_WritePostScript(object, 0);
    case kFmtS3d: return write3d(object);
    default: break;
    }
    if (format >= kFmtPdfRawFirst && format <= kFmtPdfRawLast) return SDF_WritePDFRasterPages(object, 0);
    if (!rasterish(format) && format != kFmtEachOwn) return -1;
    // Follows first children down until a layer turns up, so a document, a page or a layer can all
    // be passed in. A branch that ends without a layer leaves nullptr, which the next test turns
    // into -1.
    OBJ_Object* layer = object;
    while (layer && !isLayer(layer)) layer = firstChild(layer);
    // A layer followed by a sibling is refused, because DOC_SaveLayer writes one layer and the
    // others would be missing from the file.
    if (!layer || nextSibling(layer)) return -1;
    return DOC_SaveLayer(layer);
}

// The layers of a merged "das" document each get a file of their own, numbered over all
// pages.
void nameMergedLayers(OBJ_Object* doc) {
    FLR_FileSpec spec{};
    if (!targetSpec(doc, spec)) return;
    std::string base = spec.name, ext;
    // The name is split at its first dot, so "plan.a.das" gives base "plan" and ext "a.das", and
    // its first layer is named "plan0.a.das".
    size_t dot = base.find('.');
    if (dot != std::string::npos) {
        ext = base.substr(dot + 1);
        base = base.substr(0, dot);
    }
    // The counter sits outside the page loop and is not reset. Two pages with two layers each get
    // the numbers 0, 1 and 2, 3, so layers of different pages do not share a file.
    int64_t n = 0;
    for (OBJ_Object* p = firstChild(doc); p; p = nextSibling(p))
        for (OBJ_Object* l = firstChild(p); l; l = nextSibling(l), ++n) {
            FLR_FileSpec file = spec;
            snprintf(file.name, sizeof file.name, "%s%lld.%s", base.c_str(), static_cast<long long>(n), ext.c_str());
            if (OBJ_Object* s = FLR_CreateFileStorage(&file, 0, 0)) ISL_SetProperty(l, DOC_PROP_TARGET, VXLPARAM(s));
            char title[kNameSize + 64];
            snprintf(title, sizeof title, "%s%lld (%s)", base.c_str(), static_cast<long long>(n), ext.c_str());
            // Cuts the title to at most kNameMax bytes. The buffer is larger than that, so the
            // number and extension can be formatted in full first.
            title[kNameMax] = 0;
            ISL_SetProperty(l, DOC_PROP_SAVE_NAME, VXLPARAM(title));
        }
}

} // namespace

// The merged document takes the original's page texts, a title from its file and its
// layers' files.
void prepareMerged(OBJ_Object* doc, const std::vector<std::string>& texts) {
    // texts[i] belongs to page i, in the order mergedSave collected them. Only the first layer of
    // each page takes the text; an empty entry, or a page beyond the end of the list, sets 0.
    size_t i = 0;
    for (OBJ_Object* p = firstChild(doc); p; p = nextSibling(p), ++i)
        if (OBJ_Object* l = firstChild(p))
            ISL_SetProperty(l, DOC_PROP_TARGET_INFO, i < texts.size() && !texts[i].empty() ? VXLPARAM(texts[i].c_str()) : 0);
    FLR_FileSpec spec{};
    targetSpec(doc, spec);
    std::string name = spec.name, rest;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        rest = name.substr(dot + 1);
        name = name.substr(0, dot);
        // The extension part ends at the first blank, so "plan.tif old" gives the title "plan
        // (tif)". A name without a dot is used as the title unchanged.
        size_t blank = rest.find(' ');
        if (blank != std::string::npos) rest = rest.substr(0, blank);
    }
    std::string title = rest.empty() ? name : name + " (" + rest + ")";
    if (title.size() > size_t(kNameMax)) title.resize(kNameMax);
    int32_t format = int32_t(ISL_GetProperty(doc, DOC_PROP_SAVE_FORMAT));
    ISL_SetProperty(doc, DOC_PROP_SAVE_NAME, VXLPARAM(title.c_str()));
    for (OBJ_Object* p = firstChild(doc); p; p = nextSibling(p)) {
        ISL_SetProperty(p, DOC_PROP_SAVE_NAME, VXLPARAM(title.c_str()));
        // With kFmtDas the document keeps its format while its pages get 32, and the layers are
        // skipped here because nameMergedLayers gives them numbered names afterwards. In the other
        // formats pages and layers share the document's title.
        ISL_SetProperty(p, DOC_PROP_SAVE_FORMAT, format == kFmtDas ? 32 : format);
        if (format != kFmtDas)
            for (OBJ_Object* l = firstChild(p); l; l = nextSibling(l))
                ISL_SetProperty(l, DOC_PROP_SAVE_NAME, VXLPARAM(title.c_str()));
    }
    if (format == kFmtDas) nameMergedLayers(doc);
}

namespace {

// Merges the layers of one page and writes the result. It finishes the save itself: the 0 it
// returns on success makes DOC_SaveDocument skip the format writers, unlike the 1 from the other
// path of mergedSave.
VXSTATUS savePagesMerged(OBJ_Object* object, int32_t mode) {
    OBJ_Object* page = isPage(object) ? object : reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_FIRST_BELOW, 0, 0));
    if (!page) return -1;
    // Each raster layer's header gets its target text before the merge starts, so the merge works
    // from headers that already carry the new text.
    for (OBJ_Object* l = firstChild(page); l; l = nextSibling(l))
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER)
            setHeaderText(HEL_Data(obj(l, DOC_PROP_RASTER_HEADER)),
                          reinterpret_cast<const char*>(ISL_GetProperty(l, DOC_PROP_TARGET_INFO)));
    ISL_SaveInfo* info = ISL_SaveInfoAlloc();
    if (!info) return -1;
    info->page = page;
    bool ok = true;
    // The save has two stages. The overwrite runs only if the merge succeeded and left a
    // mergedLayer; a merge without one counts as complete. Each stage reports its own message, and
    // the info is freed once below for success and failure alike.
    if (ISL_PageMergeSave(info) != 0) {
        MSG_DispError(0, -1, kMsgMergeFailed, 0, 0);
        ok = false;
    } else if (info->mergedLayer && ISL_PageSaveOverwrite(info) != 0) {
        MSG_DispError(0, -1, kMsgOverwriteFailed, 0, 0);
        ok = false;
    }
    ISL_SaveInfoFree(info);
    if (!ok) return -1;
    // Mode 3 saves a copy, so the object has to stay marked as modified. Otherwise the mark is
    // cleared on the object and on its first child.
    if (mode != 3) {
        DOC_Set(object, DOC_SET_CLEAR_MODIFIED, 0, 0);
        if (OBJ_Object* c = firstChild(object)) DOC_Set(c, DOC_SET_CLEAR_MODIFIED, 0, 0);
    }
    return DOC_AfterSave(object);
}

// The document window that shows the object: the active one, else the first in its list.
OBJ_Object* windowShowing(OBJ_Object* object) {
    OBJ_Object* active = COM_GetActiveDocwin();
    // A window's property 107 is the page it shows; the document is that page's root.
    auto rootOf = [](OBJ_Object* w) {
        auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w, ISL_WINPROP_PAGE));
        return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    };
    if (active && rootOf(active) == object) return active;
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0));
    OBJ_Object* found = nullptr;
    for (OBJ_Object* w = list ? firstChild(list) : nullptr; w && !found; w = nextSibling(w))
        if (typeOf(w) == 384 && rootOf(w) == object) found = w;
    // The list obtained above is let go here whether or not a window matched. The window returned
    // carries no reference taken by this function.
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return found;
}

// Either saves the page in place or builds a merged document to save. In the second case object is
// replaced by that document and the result is 1, which tells DOC_SaveDocument to go on and write
// it.
VXSTATUS mergedSave(OBJ_Object*& object, int32_t mode) {
    if (!(FMT_GetDocumentProperties(object) & 0x400)) return savePagesMerged(object, mode);
    OBJ_Object* window = windowShowing(object);
    if (!window) return -1;
    // Wide enough for every page, however many.
    std::vector<std::string> texts;
    // The texts are read before the merge, while the original pages are at hand. A page without a
    // layer or text still adds an empty string, which keeps the index equal to the page number for
    // prepareMerged.
    for (OBJ_Object* p = firstChild(object); p; p = nextSibling(p)) {
        OBJ_Object* l = firstChild(p);
        auto* t = l ? reinterpret_cast<const char*>(ISL_GetProperty(l, DOC_PROP_TARGET_INFO)) : nullptr;
        texts.push_back(t ? t : "");
    }
    OBJ_Object* merged = nullptr;
    int32_t r = vx::views::MergeShownDocument(window, window, &merged);
    if (r != 0) return r;
    if (!merged) return -1;
    object = merged;
    prepareMerged(object, texts);
    return 1;  // go on with the merged document
}

} // namespace

} // namespace vx::doc

using namespace vx::doc;

VXSTATUS DOC_AfterSave(OBJ_Object* object) {
    // Only these three save formats go on to SaveJP2, and only when its plug-in entry is bound.
    // For all others this is a plain success, so callers can return its value directly.
    int32_t f = int32_t(ISL_GetProperty(object, DOC_PROP_SAVE_FORMAT));
    if ((f == 0x4249 || f == 0x434A || f == 0x434B) && entryBound(63, "iSaveJP2")) SaveJP2(0, VXLPARAM(object), 0);
    return 0;
}

// Brings sources and targets into line after a save, over the whole tree. Mode 3 resets the
// targets from the sources, because a copy leaves the object on its old file; other modes make the
// targets the new sources. Run it only after a successful write, since it rebinds the object
// without checking the file.
VXSTATUS DOC_CommitSaveTargets(OBJ_Object* o, int32_t mode) {
    if (!o) return -1;
    if (mode == 3) {
        copyRef(o, DOC_PROP_TARGET, obj(o, DOC_PROP_SOURCE));
        ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(o, DOC_PROP_FORMAT));
        if (isLayer(o)) {
            ISL_SetProperty(o, DOC_PROP_TARGET_ORIENTATION, ISL_GetProperty(o, DOC_PROP_SOURCE_ORIENTATION));
            copyText(o, DOC_PROP_TARGET_INFO, o, DOC_PROP_SOURCE_INFO);
        }
        copyText(o, DOC_PROP_SAVE_NAME, o, DOC_PROP_NAME);
    } else {
        copyRef(o, DOC_PROP_SOURCE, obj(o, DOC_PROP_TARGET));
        ISL_SetProperty(o, DOC_PROP_FORMAT, ISL_GetProperty(o, DOC_PROP_SAVE_FORMAT));
        copyText(o, DOC_PROP_NAME, o, DOC_PROP_SAVE_NAME);
        if (isLayer(o) && obj(o, DOC_PROP_RASTER_HEADER)) {
            ISL_SetProperty(o, DOC_PROP_SOURCE_ORIENTATION, ISL_GetProperty(o, DOC_PROP_TARGET_ORIENTATION));
            copyText(o, DOC_PROP_SOURCE_INFO, o, DOC_PROP_TARGET_INFO);
            // The header's rotation has to follow the orientation just written, or the image in
            // memory would disagree with its new source.
            if (Header* h = HEL_Data(obj(o, DOC_PROP_RASTER_HEADER)))
                h->rotation = int32_t(ISL_GetProperty(o, DOC_PROP_TARGET_ORIENTATION));
        }
    }
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) DOC_CommitSaveTargets(c, mode);
    // This step needs the children done first: the page takes over its first layer's source, which
    // the recursion above has just set. Both page properties then share that storage, with a
    // reference each through copyRef.
    int32_t source = int32_t(ISL_GetProperty(o, DOC_PROP_FORMAT));
    if (!CFG_UIconfigured(kFeatureMerged) && isPage(o) && (rasterish(source) || source == kFmtEachOwn)) {
        if (OBJ_Object* l = firstChild(o)) {
            OBJ_Object* s = obj(l, DOC_PROP_SOURCE);
            copyRef(o, DOC_PROP_SOURCE, s);
            copyRef(o, DOC_PROP_TARGET, s);
            ISL_SetProperty(o, DOC_PROP_FORMAT, kFmtEachOwn);
            ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, kFmtEachOwn);
        }
    }
    return 0;
}

VXSTATUS DOC_WriteLayerFile(OBJ_Object* layer) {
    OBJ_Object* target = obj(layer, DOC_PROP_TARGET);
    char base[FLR_NAME_SIZE] = {};
    if (target) FLR_GetBaseFilename(target, base);
    int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    // These kinds go through EFL_WriteEditFile, while DOC_LAYER_RASTER goes through
    // PIL_SaveRastLayer. Any other kind is logged and refused before a file is opened.
    bool vector = kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 11 || kind == 12;
    if (kind != DOC_LAYER_RASTER && !vector) {
        MSG_WriteLogLine("Chosen element type cannot be saved at this time.");
        return -1;
    }
    // This check has to come before the target is opened, so that a refusal leaves the existing
    // file as it was.
    if (kind == DOC_LAYER_RASTER && target && PIL_DemandLoadSaveCheck(layer, target) != 0) {
        char line[FLR_NAME_SIZE + 64];
        snprintf(line, sizeof line, "Failed trying to save the file %s.", base);
        MSG_WriteLogLine(line);
        return -1;
    }
    // Without the vector hub no bytes would be written.
    if (vector && !entryBound(0, "iEFL_WriteEditFile")) return -1;
    // A memory target is written in place: only files take the temporary and the rename.
    const bool inMemory = target && FLR_GetStorageType(target) == FLR_KIND_MEMORY;
    SaveTarget out;
    OBJ_Object* h = nullptr;
    if (inMemory) {
        if (FLR_Open(target, FLR_WRITE | FLR_RANDOM, &h) != 0) h = nullptr;
    } else {
        if (int32_t r = out.begin(target)) return r;
        h = out.open();
    }
    if (!h) return DOC_SAVE_OPEN_FAILED;
    int32_t status = 0;
    if (kind == DOC_LAYER_RASTER) {
        uint32_t header = 0, compression = 0;
        // The save format is split into a header part and a compression part, which are joined
        // again with a bitwise OR as the single type value the raster writer takes.
        FMT_GetRastSubFormats(FMT_FormatId(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT)), &header, &compression);
        if (PIL_SaveRastLayer(layer, h, obj(layer, DOC_PROP_RASTER_HEADER), nullptr, int32_t(header | compression), 1,
                              nullptr, nullptr, nullptr, -1, nullptr) != 0) {
            FLR_Close(h);
            char line[FLR_NAME_SIZE + 64];
            snprintf(line, sizeof line, "Failed trying to save the file %s.", base);
            MSG_WriteLogLine(line);
            return -1;
        }
    } else {
        OBJ_Object* page = parentOf(layer);
        VXLPARAM settings = page ? ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS) : 0;
        status = EFL_WriteEditFile(layer, h, &settings);
    }
    // The low twelve bits of the status are failures and the top three bits are notes. A status of
    // 0x2000 is a success with a message, while 0x2005 is a failure and returns before the commit.
    if (status & 0x0FFF) {
        MSG_DispError(0, -1, kMsgVectorFailed, 0, 0);
        FLR_Close(h);
        return -1;
    }
    int32_t note = status & 0xE000;
    if (note == 0x2000 || note == 0x4000 || note == 0x6000 || note == 0x8000 || note == 0xA000)
        MSG_DispInfo(kMsgVectorNote, 16, VXLPARAM(base), 0);
    // The close is checked and comes before the commit, because buffered bytes may reach the disk
    // only then. Renaming earlier could put an incomplete file in the target's place.
    if (FLR_Close(h) != 0) return -1;
    if (!inMemory && out.commit() != 0) return -1;
    if (!native().exporting) DOC_Set(layer, DOC_SET_CLEAR_MODIFIED, 0, 0);
    return 0;
}

VXSTATUS DOC_SaveLayer(OBJ_Object* layer) {
    if (!isLayer(layer) || !(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) & DOC_PERM_CREATE)) return -1;
    // All data is loaded before writing, since the target may be the very file the layer still
    // reads from.
    if (DOC_LoadAllData(layer) != 0) return -1;
    if (ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) {
        if (Header* h = HEL_Data(obj(layer, DOC_PROP_RASTER_HEADER))) {
            // Text and rotation go into the header before DOC_WriteLayerFile runs, so that the
            // file is written with the target's values and not the source's.
            setHeaderText(h, reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_TARGET_INFO)));
            h->rotation = int32_t(ISL_GetProperty(layer, DOC_PROP_TARGET_ORIENTATION));
        }
    }
    VXSTATUS r = DOC_WriteLayerFile(layer);
    if (r != 0) {
        MSG_DispError(0, -1, kMsgLayerFailed, ISL_GetProperty(layer, DOC_PROP_NAME), 0);
        return r;
    }
    if (!native().exporting) DOC_Set(layer, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    return DOC_AfterSave(layer);
}

VXSTATUS DOC_SaveObjectToMemory(OBJ_Object* layer) {
    // Memory or file is decided by the kind of the layer's target storage, which has to be set
    // beforehand; DOC_WriteLayerFile then writes a memory target in place.
    if (!isLayer(layer)) return -1;
    return DOC_SaveLayer(layer);
}

VXSTATUS DOC_SaveDocument(OBJ_Object* object, int32_t mode, int32_t ask) try {
    VXSTATUS result = -1;
    const bool merged = CFG_UIconfigured(kFeatureMerged) != 0;
    // The three settings are read before any of them is changed, so the values restored after a
    // merged save are the caller's own.
    const int32_t f26 = CFG_UIconfigured(26), f79 = CFG_UIconfigured(79), f31 = CFG_UIconfigured(31);
    // A copy leaves the saved objects' storages and state alone, in every writer.
    const bool wasExporting = native().exporting;
    // The previous value is remembered because this function calls itself for kFmtEachOwn. An
    // inner call of a copy finds the flag already true and leaves it true; the outermost call puts
    // back the original.
    if (mode == 3) native().exporting = true;
    OBJ_Object* saved = object;
    // The merged document the save went on with: its reference is let go at the end (the
    // window that shows it holds its own).
    bool end = false, heldMerged = false;
    if (!object) end = true;
    // In this format the container has no file of its own, so its first child is saved instead,
    // down to the layer if need be. The container then takes over the child's storages and format,
    // which the inner call has already committed.
    if (!end && ISL_GetProperty(object, DOC_PROP_SAVE_FORMAT) == kFmtEachOwn && !isLayer(object)) {
        OBJ_Object* child = firstChild(object);
        result = child ? DOC_SaveDocument(child, mode, ask) : -1;
        if (child && result == 0 && mode != 3) {
            copyRef(object, DOC_PROP_SOURCE, obj(child, DOC_PROP_SOURCE));
            ISL_SetProperty(object, DOC_PROP_FORMAT, ISL_GetProperty(child, DOC_PROP_FORMAT));
            copyRef(object, DOC_PROP_TARGET, obj(child, DOC_PROP_TARGET));
            ISL_SetProperty(object, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(child, DOC_PROP_FORMAT));
            DOC_Set(object, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
        }
        native().exporting = wasExporting;
        return result;
    }
    if (!end) {
        result = VXSTATUS(DOC_Validate(object, 0, 0, ask));
        // Positive results are notes about choices made during validation and do not stop the
        // save. Only a negative value does, and the notes are dropped so that 0 means success from
        // here on.
        if (result < 0) end = true;
        else result = 0;
    }
    if (!end && merged && !isLayer(object)) {
        CFG_UIsetConfigure(26, 1);
        CFG_UIsetConfigure(79, 0);
        CFG_UIsetConfigure(31, 1);
        // saved is passed by reference and may come back as the merged document, while object
        // stays the original. Later steps must use saved.
        result = mergedSave(saved, mode);
        if (result != 1) end = true;
        else result = 0, heldMerged = true;
    }
    if (!end) {
        int32_t format = int32_t(ISL_GetProperty(saved, DOC_PROP_SAVE_FORMAT));
        if (isLayer(saved)) result = format == kFmtPdfVector ? writePdf(saved, mode) : DOC_SaveLayer(saved);
        else result = dispatch(saved, format, mode);
    }
    if (merged) {
        // The settings are restored on failure too, since a save that ended early still passes
        // through here.
        CFG_UIsetConfigure(79, uint32_t(f79));
        CFG_UIsetConfigure(26, uint32_t(f26));
        CFG_UIsetConfigure(31, uint32_t(f31));
        if (OBJ_Object* w = COM_GetActiveDocwin()) ISL_AutocreateEditLayer(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w, ISL_WINPROP_PAGE)));
    }
    native().exporting = wasExporting;
    if (result == 0 && saved) {
        if (mode != 3) DOC_Set(saved, DOC_SET_CLEAR_MODIFIED, 1, 0);
        // The committed object is saved, so after a merge the new document gets the file as its
        // source and the original keeps its own. This has to precede the release of saved below.
        DOC_CommitSaveTargets(saved, mode);
    }
    if (heldMerged && saved) OBJ_DestroyObjectTrace(saved, VX_HERE);
    // Floating-point exception flags stay set until cleared, so they may also stem from work done
    // before this save. They are cleared each time, logged only at a log level above 2, and do not
    // affect the result.
    int flags = fetestexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (flags && sys && sys->logErrors > 2) SEL_LOG(0);
    return result;
} VX_ON_ALLOC_FAILURE(-1)
