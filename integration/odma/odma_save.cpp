// Saving to document management: a window's document back into the document it came from,
// as a new or changed document (whole, or its one valid layer), exported without touching
// the window's binding, and one layer exported.
#include <cstring>

#include "odma_entries.h"
#include "odma_module.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/sdf.h"

namespace vx::odma {
namespace {

// Writes a window's document to the file the manager named for it, then hands that file back to
// the manager. FileSave picks the path: mode 0 goes straight to SaveBack, while other modes have
// SaveAsDocument settle the id and file, write with WriteDocument and then run SaveBack. The
// window properties carry the id and file between these steps, so they must be set before SaveBack
// reads them. Export borrows the same path with the window's own binding set aside, and a layer
// export does without a window altogether.
enum : uint32_t {
    kTiffFamily = 768,
    kBilevelCompression = 4,
    kOtherCompression = 12,
};
enum : int32_t { kFileName = 26, kDocwinWindow = 109, kDocwinPage = 107 };

VXHANDLE WindowOf(OBJ_Object* docwin) { return VXHANDLE(VIW_GetProperty(docwin, kDocwinWindow)); }

OBJ_Object* StorageFor(const std::string& file) {
    FLR_FileSpec spec{};
    char full[FLR_FULLNAME_SIZE];
    // The path needs room for its terminator in full, so a length equal to the buffer is refused
    // too.
    if (file.empty() || file.size() >= sizeof full) return nullptr;
    memcpy(full, file.c_str(), file.size() + 1);
    // A path that ends in a folder has no name part and gets no storage.
    if (FLR_SplitPath(full, spec.folder, spec.name) != 0 || !spec.name[0]) return nullptr;
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// Hands a new storage over the file to each property (every one holds its own reference).
bool GiveStorage(const std::string& file, std::initializer_list<std::pair<OBJ_Object*, int32_t>> to) {
    OBJ_Object* storage = StorageFor(file);
    if (!storage) return false;
    // The first property takes the reference the storage was created with, so one is added for
    // each further property: two entries add one, a single entry adds none.
    for (size_t i = 1; i < to.size(); i++) OBJ_AddReferenceTrace(storage, VX_HERE);
    for (const auto& [object, id] : to) ISL_SetProperty(object, id, VXLPARAM(storage));
    return true;
}

bool IsDocumentObject(OBJ_Object* o) {
    const int32_t type = OBJ_GetTypeTrace(o, VX_HERE);
    return type >= OBJ_TYPE_UNKNOWN && type <= OBJ_TYPE_LAYER;
}

// The written file on disk, into the document: the whole tree (multi-page) or the page's
// one valid layer, else the page as a native document.
bool WriteDocument(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* root, bool multi, uint32_t p,
                   const std::string& id, const std::string& file) {
    if (!GiveStorage(file, {{root, DOC_PROP_TARGET}})) return false;
    const std::string name = DocumentName(id);
    if (!name.empty()) ISL_SetProperty(root, DOC_PROP_NAME, VXLPARAM(name.c_str()));
    // A document with pages is saved as a whole tree, as multi-page TIFF unless its properties
    // include vector content, which takes the native format.
    if (multi) {
        uint32_t format = kMultiPageTiff;
        if (p & FMT_PROP_VECTOR) {
            DOC_Set(root, DOC_SET_MODIFIED, 0, 0);
            if (!GiveStorage(file, {{root, DOC_PROP_TARGET}})) return false;
            format = kNativeMultiPage;
        }
        ISL_SetProperty(root, DOC_PROP_SAVE_FORMAT, VXLPARAM(format));
        return CSL_SaveDocument(nullptr, root, 1, 0) == 0;
    }
    OBJ_Object* only = nullptr;
    int32_t valid = 0;
    if (OBJ_IsFirstChildLoadedTrace(page, VX_HERE))
        for (OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE); layer;) {
            // Counts the layers that validate and remembers the last one; the pointer is used only
            // when the count is exactly 1.
            if (DOC_Validate(layer, 8, 0, 0) == 0) valid++, only = layer;
            // Stops at the first sibling that isn't loaded, so the scan itself loads nothing and
            // such layers aren't counted.
            if (!OBJ_IsNextSiblingLoadedTrace(layer, VX_HERE)) break;
            layer = OBJ_GetNextSiblingTrace(layer, VX_HERE);
        }
    if (valid == 1) {
        // The layer gets the file as source and as target, two properties sharing one storage.
        if (!GiveStorage(file, {{only, DOC_PROP_SOURCE}, {only, DOC_PROP_TARGET}})) return false;
        if (!name.empty()) ISL_SetProperty(only, DOC_PROP_NAME, VXLPARAM(name.c_str()));
        const bool raster = ISL_GetProperty(only, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER;
        // A raster layer keeps its own format; any other kind is written in the markup format.
        const VXLPARAM format = raster ? ISL_GetProperty(only, DOC_PROP_FORMAT) : VXLPARAM(kMarkupFormat);
        ISL_SetProperty(only, DOC_PROP_SAVE_FORMAT, format);
        if (CSL_SaveDocument(docwin, only, 1, 0) != 0) return false;
        if (DOC_Validate(only, 5, 1, 0)) DOC_Set(root, DOC_SET_CLEAR_MODIFIED, 0, 0);
        return true;
    }
    // Reached with no valid layer or with several: a single layer's file couldn't hold them, so
    // the root is saved in the native format.
    DOC_Set(root, DOC_SET_MODIFIED, 0, 0);
    if (!GiveStorage(file, {{root, DOC_PROP_TARGET}})) return false;
    ISL_SetProperty(root, DOC_PROP_SAVE_FORMAT, VXLPARAM(kNativeMultiPage));
    return CSL_SaveDocument(nullptr, root, 1, 0) == 0;
}

// Mode 0: the saved file goes back into the manager, which answers the id the document has
// from now on; that document is opened again and its file becomes the document's.
bool SaveBack(VXHANDLE window, OBJ_Object* docwin) {
    const std::string id = GetText(window, kPropDocId);
    if (id.empty()) return false;
    std::string newId, file;
    // If the manager refuses the save, nothing has changed yet: the document is still open and the
    // window keeps its id and file.
    if (SaveDoc(id, &newId) != kOk) return false;
    CloseDoc(id);
    // An empty answer means that the document keeps its id.
    if (newId.empty()) newId = id;
    SetText(window, kPropDocId, newId);
    // The reopened document may have another file than before, so the name is stored again and
    // Rebind moves the loaded objects to it.
    if (OpenDoc(kForEditing, newId, &file) != kOk || file.empty()) return false;
    SetText(window, kPropFileName, file);
    auto* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kDocwinPage));
    if (OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr) Rebind(root, file);
    return true;
}

int32_t SaveAsDocument(VXHANDLE window, OBJ_Object* docwin, int32_t mode) {
    auto* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kDocwinPage));
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    if (!root) return 0;
    bool multi = false;
    // Only a document root with at least one child is written as a tree; everything else goes
    // through the page and its layers.
    if (OBJ_GetTypeTrace(root, VX_HERE) == OBJ_TYPE_DOCUMENT && OBJ_CountChildrenTrace(root, VX_HERE) > 0) {
        const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (s && s->saveDocPrefs == 1) DOC_CopyViews(root, docwin, nullptr);
        SDF_PrepareDasForSave(root);
        multi = true;
    }
    const uint32_t p = FMT_GetDocumentProperties(root);
    const std::string label = SaveAsLabel(p);
    std::string id = GetText(window, kPropDocId), file;
    // A window that already has a document reuses it. Only mode 1 asks the manager for another
    // one; other nonzero modes write into the present file.
    if (!id.empty()) {
        if (mode == 1) {
            std::string newId;
            const int32_t r = SaveAs(id, label, &newId);
            // A cancel counts as handled and gives 1, here and for NewDoc below, with nothing
            // written.
            if (r == kCancelled) return 1;
            if (r != kOk) return 0;
            if (!newId.empty() && newId != id) {
                std::string newFile;
                if (OpenDoc(kForEditing, newId, &newFile) != kOk || newFile.empty()) return 0;
                // The previous document stays open until the new one is saved. Going from id A to
                // B, the window holds A under the to-close property and B as its id, and A is
                // closed at the end.
                SetText(window, kPropDocIdToClose, id);
                SetText(window, kPropDocId, newId);
                SetText(window, kPropFileName, newFile);
                id = newId;
            }
        }
        file = GetText(window, kPropFileName);
    } else {
        const int32_t r = NewDoc(label, &id);
        if (r == kCancelled) return 1;
        if (r != kOk || id.empty()) return 0;
        if (OpenDoc(kForEditing, id, &file) != kOk || file.empty()) return 0;
        SetText(window, kPropDocId, id);
        SetText(window, kPropFileName, file);
    }
    if (file.empty() || !WriteDocument(docwin, page, root, multi, p, id, file)) return 0;
    // Must follow the write, because the manager takes over what is in the file at this moment.
    if (!SaveBack(window, docwin)) return 0;
    const std::string toClose = GetText(window, kPropDocIdToClose);
    if (!toClose.empty()) {
        CloseDoc(toClose);
        RemoveText(window, kPropDocIdToClose);
    }
    return 1;
}

void RebindTree(OBJ_Object* o, const char* file) {
    // Objects of other types are left unmarked, but their children are still visited.
    if (IsDocumentObject(o)) {
        ISL_SetProperty(o, kFileName, VXLPARAM(file));
        DOC_Set(o, DOC_SET_CLEAR_MODIFIED, 0, 0);
    }
    // Loaded children only, so renaming doesn't pull the rest of the document into memory.
    if (!OBJ_IsFirstChildLoadedTrace(o, VX_HERE)) return;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c;) {
        RebindTree(c, file);
        if (!OBJ_IsNextSiblingLoadedTrace(c, VX_HERE)) break;
        c = OBJ_GetNextSiblingTrace(c, VX_HERE);
    }
}

} // namespace

void Rebind(OBJ_Object* root, const std::string& file) { RebindTree(root, file.c_str()); }

int32_t FileSave(OBJ_Object* docwin, int32_t mode) {
    const VXHANDLE window = WindowOf(docwin);
    if (!window) return 0;
    // Mode 0 writes nothing itself: it gives back the file as it stands on disk, and fails for a
    // window without an id.
    if (mode == 0) return SaveBack(window, docwin) ? 1 : 0;
    return SaveAsDocument(window, docwin, mode);
}

} // namespace vx::odma

using namespace vx::odma;

VX_BEGIN_DECLS

VX_EXPORT int32_t iODMA_FileExport(VXHANDLE, OBJ_Object* docwin, int32_t mode) {
    if (!State().handle || !docwin) return 0;
    const VXHANDLE window = WindowOf(docwin);
    if (!window) return 0;
    // The window's own binding is set aside for the export and put back after it.
    const std::string keptId = GetText(window, kPropDocId), keptFile = GetText(window, kPropFileName);
    // With the id gone, FileSave takes the new-document path for a nonzero mode; mode 0 finds no
    // id and gives 0.
    RemoveText(window, kPropDocId);
    RemoveText(window, kPropFileName);
    const int32_t r = FileSave(docwin, mode);
    // Read back from the window because SaveBack may have replaced the id that NewDoc gave; this
    // is the document left open by the export.
    const std::string made = GetText(window, kPropDocId);
    if (!made.empty()) CloseDoc(made);
    RemoveText(window, kPropDocId);
    RemoveText(window, kPropFileName);
    // A window that had no document before the export has none after it.
    if (!keptId.empty()) {
        SetText(window, kPropDocId, keptId);
        SetText(window, kPropFileName, keptFile);
    }
    return r;
}

VX_EXPORT int32_t iODMA_LayerExport(OBJ_Object* layer) {
    if (!State().handle || !layer) return 0;
    uint32_t format = kMarkupFormat;
    std::string label;
    if (ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) {
        format = uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT));
        const bool bilevel = (FMT_GetObjectProperties(layer) & FMT_PROP_BILEVEL) != 0;
        // The fallback is 768 | 4 = 772 for a bilevel layer and 768 | 12 = 780 for any other.
        const uint32_t tiff = kTiffFamily | (bilevel ? kBilevelCompression : kOtherCompression);
        // The layer's own format is kept only if it is neither 0 nor 257 and passes the attribute
        // test for its kind of pixels.
        if (format == 257 || format == 0 || !HEL_TestAttrib(int32_t(format), bilevel ? 4 : 1)) format = tiff;
        // The high byte gives the family: 772 & 0xFF00 is 768, so both fallback formats are
        // labelled "Tiff". This has to come after the format is settled.
        const uint32_t family = format & 0xFF00;
        label = family == 768 || family == 5120 || family == 0x3100 || family == 0x3800 ? "Tiff" : FormatLabel(format);
    } else {
        label = FormatLabel(format);
    }
    std::string id, file;
    const int32_t r = NewDoc(label, &id);
    if (r == kCancelled) return 1;
    if (r != kOk || id.empty()) return 0;
    if (OpenDoc(kForEditing, id, &file) != kOk || file.empty()) return 0;
    // The document is already open in the manager here, so a failure has to close it before
    // returning.
    if (!GiveStorage(file, {{layer, DOC_PROP_TARGET}})) {
        CloseDoc(id);
        return 0;
    }
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(format));
    bool ok = CSL_SaveDocument(nullptr, layer, 1, 0) == 0;
    std::string newId;
    // The file goes to the manager only if it was written.
    ok = ok && SaveDoc(id, &newId) == kOk;
    // CloseDoc stands before the && so that it runs even after a failed save; a failed close also
    // makes the result 0.
    ok = CloseDoc(id) == kOk && ok;
    return ok ? 1 : 0;
}

VX_END_DECLS
