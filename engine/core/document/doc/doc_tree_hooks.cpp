// What the object tree calls on document objects: the link, unlink and destroy hooks,
// and the record access the document modules share.
#include "doc_internal.h"
#include "vx/later.h"

#include "vx/sel_clor.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <cstring>
#include <initializer_list>

namespace vx::doc {
namespace {

// Supplies the callbacks through which the object tree links, unlinks, loads and destroys document
// objects, plus the record and tree-walking helpers they rest on. DOC_InstallObjectHooks reads the
// current hook table, replaces some entries and writes it back. The two loading hooks it displaces
// are kept in globals, so that nextSiblingHook and firstChildrenHook can forward objects that have
// no resource behind them. Record access goes through docRec and layerRec, whose null answer the
// hooks test before touching a field.
constexpr const char* kTemporaryFile = "*** Temporary File ***";

struct DocObjsState {
    bool installed = false;
};
DocObjsState g_docobjs;

// The private data when the block is large enough for the record: an object of a
// document type made elsewhere with a smaller record is not ours to read.
void* record(OBJ_Object* o, size_t size) {
    void* p = OBJ_PrivateDataTrace(o, VX_HERE);
    if (!p) return nullptr;
    size_t offset = size_t(static_cast<char*>(p) - reinterpret_cast<char*>(o));
    // The private data lies inside the object's own block, so its offset counts too: data starting
    // at byte 64 with a 100-byte record needs a block of at least 164 bytes.
    return RMM_Size(o) >= offset + size ? p : nullptr;
}

OBJ_Object* rootOf(OBJ_Object* o) { return OBJ_GetRootTrace(o, VX_HERE); }

VXSTATUS layerLinkStep(OBJ_Object* page, OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    if (!l) return 0;
    // Marking the data present here keeps the load below from running for such a layer.
    if (l->createdLayer == 1) l->dataPresent = 1;
    // Loading is put off while no window shows the page; the link still succeeds.
    if (!shownInWindow(page)) return 0;
    if (!l->dataPresent) {
        // The failure travels through linkHook as its own result, and dataPresent stays unset.
        if (DOC_LoadAllData(layer) != 0) return -1;
        l->dataPresent = 1;
        ISL_SetProperty(page, DOC_PROP_WATERMARK, 0);
    }
    return 0;
}

VXSTATUS linkHook(OBJ_Object* parent, OBJ_Object*, OBJ_Object* o) {
    int type = typeOf(o);
    // Document objects may not go below a page; layers pass this test.
    if (isDocType(type) && isPage(parent)) return -1;
    if (type == OBJ_TYPE_LAYER)
        if (VXSTATUS r = layerLinkStep(parent, o)) return r;
    if (isDocType(type) || type == OBJ_TYPE_LAYER) {
        // A holder outside the tree hands its references to the tree's root, which now
        // keeps the object alive for it.
        OBJ_Object* root = rootOf(parent);
        // One reference moves per pass: an object held 3 times ends with 1, and the root gains 2.
        // The destroy call only drops a reference here, because the loop runs just while more than
        // one is held.
        while (root && root != o && OBJ_GetReferenceTrace(o, VX_HERE) > 1) {
            OBJ_DestroyObjectTrace(o, VX_HERE);
            OBJ_AddReferenceTrace(root, VX_HERE);
        }
    }
    return 0;
}

OBJ_Object* unlinkHook(OBJ_Object* o) {
    int type = typeOf(o);
    if (isDocType(type)) {
        // Without a parent the object is not marked modified, and the answer is null rather than
        // the object.
        if (!parentOf(o)) return nullptr;
        DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
        return o;
    }
    if (type != OBJ_TYPE_LAYER) return o;
    OBJ_Object* page = parentOf(o);
    if (!page) return o;
    ISL_SetProperty(page, DOC_PROP_WATERMARK, 0);
    if (CFG_UIconfigured(1041)) {
        // Layers are kept as deleted so that the removal can be undone.
        DOC_Set(o, DOC_SET_DELETED, 0, 0);
        OBJ_MoveObjectTrace(page, page, o, VX_HERE);
        // Null distinguishes a layer that stays under its page, marked deleted, from one that is
        // handed back to the caller.
        return nullptr;
    }
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    return o;
}

void deleteTemporaryFile(OBJ_Object* o) {
    int32_t size = 0;
    auto* name = static_cast<const char*>(ISL_GetUserAttribute(o, kTemporaryFile, &size));
    // A size of 1 leaves room for no more than a terminator, so there is no path to delete.
    if (!name || size <= 1) return;
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2];
    // The stored value need not be terminated: at most one byte less than the buffer is copied,
    // which leaves room for the zero written next.
    size_t n = size_t(size) < sizeof full ? size_t(size) : sizeof full - 1;
    memcpy(full, name, n);
    full[n] = 0;
    FLR_FileSpec spec{};
    // A path that ends in a folder gives an empty name, and then nothing is deleted.
    if (FLR_SplitPath(full, spec.folder, spec.name) != 0 || !spec.name[0]) return;
    FLR_DeleteFile(&spec);
    removeConversionFolder(spec.folder);
}

VXSTATUS destroyDocument(OBJ_Object* o) {
    DocRecord* d = docRec(o);
    if (!d) return 0;
    deleteTemporaryFile(o);
    for (int32_t id : {131, 112, 130, 137, 135, 136, 134, 129}) ISL_SetProperty(o, id, 0);
    d->loadState = DOC_ON_FILE;
    for (int32_t id : {149, 169, 142, 163, 164}) ISL_SetProperty(o, id, 0);
    DOC_DestroyViewDescriptors(o, 1);
    return 0;
}

VXSTATUS destroyLayer(OBJ_Object* o) {
    LayerRecord* l = layerRec(o);
    if (!l) return 0;
    DOC_DestroyViewDescriptors(o, 1);
    // Frees the table and its slot arrays, not the elements that the slots point to.
    freeIdTable(l);
    // Content that is still the saved link is held once, by the link (as the unload keeps it).
    if (l->content == l->savedLink) l->content = nullptr;
    for (OBJ_Object** field : {&l->source, &l->target, &l->header, &l->savedLink,
                               &l->userAttributes, &l->content}) {
        // Drops one reference and accepts null, so fields that were never filled need no test.
        // Each field is cleared afterwards, which leaves no stale pointer in the record.
        release(*field);
        *field = nullptr;
    }
    if (l->colourMap) SEL_CLOR_Free(static_cast<SEL_CLOR*>(l->colourMap));
    l->colourMap = nullptr;
    for (char** text : {&l->saveName, &l->sourceInfo, &l->targetInfo}) {
        if (*text) RMM_Free(*text);
        *text = nullptr;
    }
    if (l->indexRecord) RMM_Free(l->indexRecord);
    l->indexRecord = nullptr;
    if (l->pendingImport) RMM_Free(l->pendingImport);
    l->pendingImport = nullptr;
    return 0;
}

VXSTATUS destroyHook(OBJ_Object* o) {
    if (isDoc(o)) return destroyDocument(o);
    if (isLayer(o)) return destroyLayer(o);
    return 0;
}

// Pages of documents read through a resource are built here; other objects go to what
// was installed before.
VXSTATUS (*g_priorNextSibling)(OBJ_Object*) = nullptr;
// Both saved hooks may be null; the fallback is then -1 for a next sibling but 0 for first
// children.
VXSTATUS (*g_priorFirstChildren)(OBJ_Object*) = nullptr;

VXSTATUS nextSiblingHook(OBJ_Object* o) {
    // The parent's record decides, since it is the parent that holds the resource its pages are
    // built from.
    DocRecord* d = docRec(parentOf(o));
    if (d && d->dynaResource) return dynaNextPage(o);
    return g_priorNextSibling ? g_priorNextSibling(o) : -1;
}

VXSTATUS firstChildrenHook(OBJ_Object* o) {
    DocRecord* d = docRec(o);
    if (d && d->dynaResource) return dynaFirstPage(o);
    return g_priorFirstChildren ? g_priorFirstChildren(o) : 0;
}

int32_t hasDynaResource(OBJ_Object* o) {
    DocRecord* d = docRec(o);
    return d && d->dynaResource ? 1 : 0;
}

OBJ_Object* sourceStorage(OBJ_Object* o) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE));
}

OBJ_Object* viewList(OBJ_Object* o) { return viewsShowing(o, 0, true); }

VXSTATUS destroyUserAttributes(OBJ_Object* o) {
    ISL_DestroyUserAttributeList(o);
    return 0;
}

} // namespace

// Null can also mean that the block is too small for the record, so a matching type alone does not
// make the result usable.
DocRecord* docRec(OBJ_Object* o) {
    return isDoc(o) ? static_cast<DocRecord*>(record(o, sizeof(DocRecord))) : nullptr;
}

LayerRecord* layerRec(OBJ_Object* o) {
    return isLayer(o) ? static_cast<LayerRecord*>(record(o, sizeof(LayerRecord))) : nullptr;
}

// Gives up one reference; an object that others still hold stays alive.
void release(OBJ_Object* o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
}

// The field must have kNameSize bytes, and name must not point into it, because it is wiped first.
// strncpy adds no terminator to a name of kNameMax or more characters; the zero fill provides it,
// which relies on kNameMax being smaller than kNameSize.
void setName(char* field, const char* name) {
    memset(field, 0, kNameSize);
    if (name) strncpy(field, name, kNameMax);
}

// Null or empty text gives null, the same answer as a failed allocation. The caller owns the copy
// and gives it back with RMM_Free.
char* copyText(const char* text) {
    if (!text || !text[0]) return nullptr;
    size_t n = strlen(text);
    auto* p = static_cast<char*>(RMM_AllocName(n + 1, 1, VX_HERE));
    if (p) memcpy(p, text, n + 1);
    return p;
}

// The tree's own getters load on demand; these see only what is in memory.
OBJ_Object* firstChild(OBJ_Object* o) {
    return OBJ_IsFirstChildLoadedTrace(o, VX_HERE) ? OBJ_GetNthChildTrace(o, 1, VX_HERE) : nullptr;
}

OBJ_Object* nextSibling(OBJ_Object* o) {
    return OBJ_IsNextSiblingLoadedTrace(o, VX_HERE) ? OBJ_GetNextSiblingTrace(o, VX_HERE) : nullptr;
}

OBJ_Object* parentOf(OBJ_Object* o) { return OBJ_GetParentTrace(o, VX_HERE); }

// Passing null for after starts at top, which is itself the answer if it is a page. For a document
// with pages A and B, null gives A, A gives B, and B gives null. Deleted pages are not skipped.
OBJ_Object* nextPageInMemory(OBJ_Object* top, OBJ_Object* after) {
    // Depth-first over document objects, never entering layers.
    auto step = [top](OBJ_Object* o) -> OBJ_Object* {
        if (!isPage(o) && isDoc(o))
            if (OBJ_Object* c = firstChild(o)) return c;
        // Climbs until some ancestor has a next sibling. Stopping at top keeps the walk out of
        // top's own siblings.
        for (; o && o != top; o = parentOf(o))
            if (OBJ_Object* n = nextSibling(o)) return n;
        return nullptr;
    };
    OBJ_Object* o = after ? step(after) : top;
    while (o && !isPage(o)) o = isDoc(o) ? step(o) : nullptr;
    return o;
}

// Public bits from bit 14 of the flag word upwards.
constexpr int32_t kPermOrder[10] = {DOC_PERM_CREATE, DOC_PERM_STATIC,     DOC_PERM_READ,
                                    DOC_PERM_DELETE, DOC_PERM_MODIFY,     DOC_PERM_PRINT,
                                    DOC_PERM_WRITE,  DOC_PERM_VISIBILITY, DOC_PERM_USER1,
                                    DOC_PERM_USER2};

// Index i in the table belongs to flag bit 14 + i, so bit 16 yields DOC_PERM_READ, the entry at
// index 2.
int32_t decodePermissions(uint32_t flags) {
    int32_t mask = 0;
    for (int i = 0; i < 10; i++)
        if (flags & (1u << (14 + i))) mask |= kPermOrder[i];
    return mask;
}

// Rewrites bits 14 to 23 only: those missing from the mask are cleared, and the rest of the flag
// word is returned unchanged. DOC_PERM_DELETE, at index 3, sets bit 17.
uint32_t encodePermissions(uint32_t flags, int32_t mask) {
    for (int i = 0; i < 10; i++) {
        uint32_t bit = 1u << (14 + i);
        flags = (mask & kPermOrder[i]) ? flags | bit : flags & ~bit;
    }
    return flags;
}

void ensureHooks() {
    if (!g_docobjs.installed) DOC_InstallObjectHooks();
}

} // namespace vx::doc

using namespace vx::doc;

void DOC_InstallObjectHooks(void) {
    // Keep what other modules installed for loading; put ours on top.
    OBJ_DocumentHooks hooks;
    // Reads the table without changing it, so entries not assigned below are written back as they
    // were.
    OBJ_SetDocumentHooks(nullptr, &hooks);
    hooks.link = linkHook;
    hooks.unlink = unlinkHook;
    hooks.hasDynaResource = hasDynaResource;
    hooks.loadObject = DOC_LoadObject;
    // On a repeated installation the table already holds our hook. Saving it as the prior one
    // would make nextSiblingHook call itself without end; the next line guards firstChildrenHook
    // in the same way.
    if (hooks.loadNextSibling != nextSiblingHook) g_priorNextSibling = hooks.loadNextSibling;
    if (hooks.buildChildrenFromFile != firstChildrenHook) g_priorFirstChildren = hooks.buildChildrenFromFile;
    hooks.loadNextSibling = nextSiblingHook;
    hooks.buildChildrenFromFile = firstChildrenHook;
    hooks.copyLayer = DOC_CopyLayerObject;
    hooks.copyUserAttributeList = ISL_CopyUserAttributeList;
    OBJ_SetDocumentHooks(&hooks, nullptr);
    CFG_WorkspaceHooks workspace;
    CFG_SetWorkspaceHooks(nullptr, &workspace);
    workspace.sourceStorage = sourceStorage;
    workspace.viewList = viewList;
    CFG_SetWorkspaceHooks(&workspace, nullptr);
    OBJ_SetClassDestroyHook(OBJ_CLASS_DOCUMENT, destroyHook);
    OBJ_SetClassDestroyHook(OBJ_CLASS_VIEWDESC, DOC_DestroyViewResources);
    OBJ_SetDestroyHook(OBJ_TYPE_USERATTRS, destroyUserAttributes);
    g_docobjs.installed = true;
}
