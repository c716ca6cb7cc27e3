// Pages added to an open document (new, imported one by one, a range or a whole file) and
// layers added to a page (new, imported, or a file placed into a rectangle of the page).
#include <cstdio>
#include <cstring>
#include <vector>

#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

#include "impl/api_frame.h"
#include "impl/api_units.h"

using vx::api::QuietMessages;

namespace {

constexpr int32_t kName = 100;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kSourceFormat = 132;
constexpr int32_t kTargetFormat = 133;
constexpr uint32_t kFirstObjectId = 1024;
// CSL_PageImport's status for an unusable file name; IMPL_ImportPage turns it into
// VN_ERR_INVALID_FILENAME.
constexpr int32_t kBadNameList = -7201;

int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
unsigned long Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }
OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
OBJ_Object* RootOf(OBJ_Object* o) { return o ? OBJ_GetRootTrace(o, VX_HERE) : nullptr; }
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
// A placeholder is put in a document in place of a page when the file comes from a location other
// than the file system.
bool IsPlaceholder(OBJ_Object* o) { return TypeOf(o) == OBJ_TYPE_UNKNOWN; }

// Where a new page goes: the position to insert after (NULL: first), and a page opened
// alone that the new one replaces in its windows.
struct Insertion {
    OBJ_Object* position = nullptr;
    OBJ_Object* lone = nullptr;
};

// Flag 0 inserts before page pageNumber, 1 after it, 2 first and 3 last; flags 2 and 3 ignore the
// number. On success the position may still be NULL, which means first.
int32_t FindInsertion(OBJ_Object* target, OBJ_Object* parent, int16_t pageNumber, int16_t flag, Insertion* at) {
    OBJ_Object* root = RootOf(target ? target : parent);
    // Without a root the count is 0, so no page number can pass the range check below.
    const int32_t pages = root ? int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0)) : 0;
    switch (flag) {
    case 0:
    case 1: {
        // Page 0 means after the first page, whatever the flag.
        if (pageNumber == 0) pageNumber = 1, flag = 1;
        // Page numbers run from 1 to the page count; 0 has already become 1 by now.
        if (pageNumber < 0 || pageNumber > pages || !root) return VN_ERR_INVALID_PARAMETERS;
        OBJ_Object* page = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_TREE_PAGE_AT, VXLPARAM(pageNumber), 0));
        if (!page) return VN_ERR_INVALID_PARAMETERS;
        // Before page 3 means after its previous sibling. The first sibling has none, and the NULL
        // that results is the value for inserting first.
        at->position = flag == 0 ? OBJ_GetPrevSiblingTrace(page, VX_HERE) : page;
        // A position outside the given parent is refused; a NULL position has nothing to compare
        // and passes.
        if (at->position && parent && !OBJ_IsDescendantTrace(parent, at->position, VX_HERE))
            return VN_ERR_INVALID_PARAMETERS;
        break;
    }
    case 2:
        if (!parent && !target) return VN_ERR_INVALID_PARAMETERS;
        at->position = nullptr;
        break;
    case 3:
        // With a parent given, the parent itself is the position; otherwise it is the last page of
        // the target's document.
        if (parent)
            at->position = parent;
        else if (target)
            at->position = reinterpret_cast<OBJ_Object*>(DOC_Get(target, DOC_GET_LAST_PAGE, 0, 0));
        else
            return VN_ERR_INVALID_PARAMETERS;
        break;
    default: return VN_ERR_INVALID_PARAMETERS;
    }
    // Only a single page with no parent object counts as opened alone. A page that already sits in
    // a document keeps its windows as they are.
    if (pages == 1 && target && !parent && TypeOf(target) == OBJ_TYPE_PAGE && !OBJ_GetParentTrace(target, VX_HERE))
        at->lone = target;
    return 0;
}

// After a page was added: windows of a page opened alone show the new document, the old page
// goes, and the first window is shown again when the document has just got its second page.
int32_t FixUp(OBJ_Object* added, OBJ_Object* lone) {
    if (!added) return 0;
    const int32_t t = TypeOf(added);
    // What was added may be a section or document instead of a page. The windows need a page to
    // show, so go down to the first one; if there is none, nothing has to be shown and that is no
    // failure.
    if (t < OBJ_TYPE_PAGE && t != OBJ_TYPE_UNKNOWN) {
        auto* below = reinterpret_cast<OBJ_Object*>(DOC_Get(added, DOC_GET_FIRST_BELOW, 0, 0));
        if (!below || below == added) return 0;
        added = below;
    }
    // The root is taken after the insertion, so the view list belongs to the document that now
    // holds the new page.
    OBJ_Object* root = RootOf(added);
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0));
    // The windows are kept in a vector of their own, as the view list may also hold objects of
    // other types.
    std::vector<OBJ_Object*> docwins;
    if (views) {
        for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; ++i) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
            if (TypeOf(v) == OBJ_TYPE_DOCWIN) docwins.push_back(v);
        }
    }
    int32_t result = 0;
    // The core placed the lone page itself into the new document (not a copy of it): it stays
    // there as the first page, and its windows move to the new page of the new document.
    if (lone) {
        // Windows that show some other page are not touched.
        for (OBJ_Object* w : docwins)
            if (CurrentPage(w) == lone) VIW_SetProperty(w, kCurrentPage, VXLPARAM(added));
    }
    // Counted again after the insertion: a document that had one page now gives 2 and its first
    // window is redrawn; one that went from 4 to 5 is left alone unless a lone page was involved.
    const int32_t pages = int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0));
    if ((lone || pages == 2) && !docwins.empty() && VIW_DisplayComponent(docwins.front()) != 0) result = -1;
    // Frees the list but not the views in it, and is reached whether or not the display step
    // failed.
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    return result;
}

int32_t ParentOf(uint32_t parentID, OBJ_Object** parent) {
    *parent = nullptr;
    // No parent is a valid choice: success with *parent NULL. Only a nonzero id that finds no
    // object is an error.
    if (parentID == 0) return 0;
    *parent = ObjectOf(parentID);
    return *parent ? 0 : VN_ERR_INVALID_PARAMETERS;
}

// API_CheckLocation answers 1 for a usable location, so the usual test against 0 would invert the
// meaning here.
bool LocationOk(int16_t location) { return API_CheckLocation(location) == 1; }

// A file spec of the name: folder and name for the file system (location 2), else the whole
// text as the name for the location's resolver.
bool SpecOf(const char* name, int16_t location, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    if (location == 0) return FLR_SplitPath(name, spec->folder, spec->name) == 0;
    // A longer text is refused instead of being cut, since a shortened name could point the
    // resolver at something else.
    if (strnlen(name, 257) > 256) return false;
    snprintf(spec->name, sizeof spec->name, "%s", name);
    return true;
}

// The window and page of an object id for the layer functions.
int32_t WindowAndPage(uint32_t objectID, OBJ_Object** docwin, OBJ_Object** page) {
    *docwin = nullptr, *page = nullptr;
    // Id 0 means the active window. Having none is VN_ERR_INVALID_DOCWIN, whereas a nonzero id
    // that finds nothing gets type -1 and ends as VN_ERR_INVALID_OBJECT below.
    OBJ_Object* o = objectID == 0 ? API_DocwinFromID(0) : ObjectOf(objectID);
    if (objectID == 0 && !o) return VN_ERR_INVALID_DOCWIN;
    if (TypeOf(o) == OBJ_TYPE_DOCWIN) {
        *docwin = o;
        *page = CurrentPage(o);
        // A window that shows no page is of no use to the layer functions, so it fails as well.
        return *page ? 0 : VN_ERR_INVALID_DOCWIN;
    }
    if (TypeOf(o) != OBJ_TYPE_PAGE) return VN_ERR_INVALID_OBJECT;
    *page = o;
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_VIEW_LIST, 0, 0));
    // A page without views is accepted with *docwin still NULL; callers that need a window have to
    // test for it themselves.
    if (!views) return 0;
    const int32_t n = OBJ_ListGetCountTrace(views, VX_HERE);
    for (int32_t i = 0; i < n && !*docwin; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        if (TypeOf(v) == OBJ_TYPE_DOCWIN) *docwin = v;
    }
    OBJ_DestroyObjectTrace(views, VX_HERE);
    // n was read before the list was destroyed. An empty list succeeds with no window, while a
    // list that holds views but no window is an error.
    return n > 0 && !*docwin ? VN_ERR_INVALID_OBJECT : 0;
}

// Maps the public layer type to the engine's kind, for example 1 to 7 and 2 to 3. -1 marks an
// unknown type, which IMPL_NewLayer rejects by testing for kind >= 0.
int32_t LayerKind(int16_t apiType) {
    switch (apiType) {
    case 1: return 7;
    case 2: return 3;
    case 3: return 8;
    case 4: return 4;
    case 5: return 6;
    default: return -1;
    }
}

// Appends the pages and placeholders below the first entry of an import's result, as many
// as fit; false once the array is full and more were found.
bool Collect(OBJ_Object* o, std::vector<uint32_t>* ids, size_t most, bool siblings) {
    // The outer call passes siblings as false and stays within the one entry; the recursion passes
    // true and walks all children at each level. The ids therefore come out in document order.
    for (; o; o = siblings ? OBJ_GetNextSiblingTrace(o, VX_HERE) : nullptr) {
        const int32_t t = TypeOf(o);
        if (t == OBJ_TYPE_PAGE || t == OBJ_TYPE_UNKNOWN) {
            // Tested before adding, so an exact fit is still complete: with room for 2, two pages
            // return true and the third returns false. With room for 0 the first page found
            // already returns false.
            if (ids->size() >= most) return false;
            ids->push_back(Id(o));
        } else if (t != OBJ_TYPE_LAYER) {
            // Sections and other containers are searched further down. Pages are not entered, and
            // layers are passed over.
            if (!Collect(OBJ_GetFirstChildTrace(o, VX_HERE), ids, most, true)) return false;
        }
    }
    return true;
}

} // namespace

// Adds an empty page or section: the ids are resolved, FindInsertion picks the place, the CSL call
// creates the object there, and FixUp brings the windows in line before the new id is handed out.
int32_t IMPL_NewPage(uint32_t docPageID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID, int16_t pageType,
                     const char* pageTitle, uint32_t* pPageID) {
    VN_IMPL_FRAME("NewPage", "docPageID=%ld, pageNumber=%d, psnFlag=%d, parentID=%ld, pageType=%d, pageTitle=%#lX, pPageID=%#lX",
                  long(docPageID), int(pageNumber), int(psnFlag), long(parentID), int(pageType),
                  long(uintptr_t(pageTitle)), long(uintptr_t(pPageID)));
    call.Check(psnFlag >= 0 && psnFlag <= 3 && (pageType == 0 || pageType == 1), VN_ERR_INVALID_PARAMETERS);
    // Small values are not resolved, so a page number can't serve as the target; it leaves target
    // NULL and the next check fails.
    OBJ_Object* target = docPageID >= kFirstObjectId ? ObjectOf(docPageID) : nullptr;
    call.Check(TypeOf(target) == OBJ_TYPE_PAGE || IsPlaceholder(target), VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* parent = nullptr;
    // The lookups run only while no check has failed, so the earlier error is the one that gets
    // reported.
    if (!call.Failed()) call.Finish(ParentOf(parentID, &parent));
    Insertion at;
    if (!call.Failed()) call.Finish(FindInsertion(target, parent, pageNumber, psnFlag, &at));
    if (call.Failed()) return call.Result();
    // pageType is 0 or 1 at this point, so everything other than 0 is a section.
    OBJ_Object* page = pageType == 0 ? CSL_PageNew(target, parent, at.position) : CSL_SectionNew(target, parent, at.position);
    if (call.Check(page != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    // A NULL title leaves the name alone; an empty string is still set.
    if (pageTitle) ISL_SetProperty(page, kName, VXLPARAM(pageTitle));
    if (call.Check(FixUp(page, at.lone) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    call.Out(pPageID, Id(page), "*pPageID=%ld");
    return call.Finish(0);
}

int32_t IMPL_ImportPage(uint32_t objectID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID, int16_t location,
                        const char* fileName, const char* pageTitle, uint32_t* pPageID) {
    VN_IMPL_FRAME("ImportPage", "objectID=%ld, pageNumber=%d, psnFlag=%d, parentID=%ld, location=%d, fileName=%s, pageTitle=%#lX, pPageID=%#lX",
                  long(objectID), int(pageNumber), int(psnFlag), long(parentID), int(location),
                  fileName ? fileName : "", long(uintptr_t(pageTitle)), long(uintptr_t(pPageID)));
    // Cleared ahead of all checks, so the caller finds 0 after any failure.
    if (pPageID) *pPageID = 0;
    call.Check(psnFlag >= 0 && psnFlag <= 3, VN_ERR_INVALID_PARAMETERS)
        .Check(LocationOk(location), VN_ERR_INVALID_LOCATION)
        .Check(fileName && *fileName, VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    // Stays in force until the function returns and so covers the import and the window changes.
    QuietMessages quiet;
    OBJ_Object* target = nullptr;
    OBJ_Object* parent = nullptr;
    Insertion at;
    call.Finish(API_CheckTargetObject(objectID, &target));
    if (!call.Failed()) call.Finish(ParentOf(parentID, &parent));
    if (!call.Failed()) call.Finish(FindInsertion(target, parent, pageNumber, psnFlag, &at));
    if (call.Failed()) return call.Result();
    OBJ_Object* page = nullptr;
    // Files from the file system are imported straight away. For other locations a placeholder
    // that refers to the storage is put in the document.
    if (location == 0 || location == 2) {
        if (call.Finish(API_CheckExistingFileName(fileName)) != 0) return call.Result();
        const char* names[] = {fileName, nullptr};
        // Only the bad name status gets a code of its own. Other failures show up as a page that
        // is still NULL at the common check below.
        const int32_t status = CSL_PageImport(target, parent, at.position, names, 0, &page);
        if (status == kBadNameList) return call.Finish(VN_ERR_INVALID_FILENAME);
    } else {
        FLR_FileSpec spec{};
        // Each step runs only if the one before it worked, so the single check on placeholder also
        // covers a name that is too long and a storage that could not be made.
        OBJ_Object* storage = SpecOf(fileName, location, &spec) ? FLR_CreateFileStorage(&spec, 0, 0) : nullptr;
        OBJ_Object* placeholder = storage ? DOC_CreateUnknown(nullptr, storage, location) : nullptr;
        // The storage is released once the placeholder has been made from it, and also when that
        // failed.
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (call.Check(placeholder != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
        // A placeholder that could not be added still belongs to this function, so it is detached
        // and destroyed. page stays NULL and the call ends in VN_ERR_FAILURE.
        if (CSL_AddPageToDocument(target, parent, at.position, placeholder) != 0) {
            OBJ_RemoveObjectTrace(placeholder, VX_HERE);
            OBJ_DestroyObjectTrace(placeholder, VX_HERE);
        } else {
            page = placeholder;
        }
    }
    if (call.Check(page != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    DOC_Set(page, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    if (pageTitle) ISL_SetProperty(page, kName, VXLPARAM(pageTitle));
    if (call.Check(FixUp(page, at.lone) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    call.Out(pPageID, Id(page), "*pPageID=%ld");
    return call.Finish(0);
}

// Imports a whole file when firstPage is -1, otherwise pages firstPage to lastPage. Both ways
// leave their result in made and up to arraySize ids in ids, and share the reporting and clean-up
// at the end.
int32_t IMPL_ImportPages(uint32_t objectID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID, int16_t location,
                         const char* fileName, int32_t firstPage, int32_t lastPage, int32_t arraySize,
                         uint32_t* pPageIDs, int32_t* pNumPages) {
    VN_IMPL_FRAME("ImportPages", "objectID=%ld, pageNumber=%d, psnFlag=%d, parentID=%ld, location=%d, fileName=%s, firstPage=%d, lastPage=%d, arraySize=%d",
                  long(objectID), int(pageNumber), int(psnFlag), long(parentID), int(location),
                  fileName ? fileName : "", int(firstPage), int(lastPage), int(arraySize));
    QuietMessages quiet;
    OBJ_Object* target = nullptr;
    OBJ_Object* parent = nullptr;
    Insertion at;
    call.Finish(API_CheckTargetObject(objectID, &target));
    call.Check(psnFlag >= 0 && psnFlag <= 3, VN_ERR_INVALID_PARAMETERS).Check(LocationOk(location), VN_ERR_INVALID_LOCATION);
    // Only location 0 has its file looked up here; for other locations just the form and length of
    // the name are checked.
    if (!call.Failed()) call.Finish(API_CheckFileName(fileName, location == 0));
    if (!call.Failed()) call.Finish(ParentOf(parentID, &parent));
    if (!call.Failed()) call.Finish(FindInsertion(target, parent, pageNumber, psnFlag, &at));
    // lastPage is ignored for a whole file, so the range check is skipped.
    const bool whole = firstPage == -1;
    if (!whole) call.Check(firstPage >= 1 && firstPage <= lastPage, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // A negative arraySize counts as 0, which avoids a huge value after the cast to size_t.
    const size_t most = arraySize > 0 ? size_t(arraySize) : 0;
    std::vector<uint32_t> ids;
    bool cut = false;
    OBJ_Object* made = nullptr;
    int32_t status = 0;
    // Tells the clean-up who owns the pages. The whole file import places them in the document
    // itself, while pages of a range belong to this function until they have been added.
    bool inserted = whole;
    if (whole) {
        const char* names[] = {fileName, nullptr};
        status = CSL_PageImports(target, parent, at.position, names, 0, &made);
        if (status != 0) status = IMPL_ConvertResultToAPI(status);
        if (status == 0 && made) {
            // The import answers with either a list or a single object. Ids are collected from the
            // first list entry, or from the object itself; an empty list gives none.
            OBJ_Object* first = TypeOf(made) == OBJ_TYPE_OBJLIST
                                    ? (OBJ_ListGetCountTrace(made, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(made, 0, VX_HERE) : nullptr)
                                    : made;
            cut = !Collect(first, &ids, most, false);
        }
    } else {
        // Pages of a range are gathered in this list first and then added in one call, so a
        // failure halfway leaves the document unchanged.
        made = OBJ_CreateObjectListTrace(VX_HERE);
        if (!made) return call.Finish(VN_ERR_FAILURE);
        FLR_FileSpec spec{};
        if (location == 0) {
            // The result needs no test: API_CheckFileName has already split this name and found
            // the file.
            FLR_SplitPath(fileName, spec.folder, spec.name);
            const char* names[] = {fileName, nullptr};
            OBJ_Object* storages = FLR_FnameListToStorageList(names);
            OBJ_Object* storage = storages && OBJ_ListGetCountTrace(storages, VX_HERE) > 0
                                      ? OBJ_ListGetObjectTrace(storages, 0, VX_HERE)
                                      : nullptr;
            const FMT_FormatId format = FMT_DetermineFormat(&spec, 3);
            if (format == FMT_FormatId(-1) || !storage) status = VN_ERR_INVALID_FORMAT;
            for (int32_t n = firstPage; status == 0 && n <= lastPage; ++n) {
                // The caller counts pages from 1 and the file from 0: a range of 2 to 4 creates
                // pages 1, 2 and 3.
                OBJ_Object* page = DOC_CreatePage(nullptr, storage, DOC_ON_FILE, int16_t(n - 1));
                if (!page) {
                    // Pages already made for earlier numbers are in the list and get destroyed
                    // with it at the end.
                    status = VN_ERR_INVALID_FORMAT;
                    break;
                }
                // Source and target get the same detected format.
                ISL_SetProperty(page, kSourceFormat, VXLPARAM(format));
                ISL_SetProperty(page, kTargetFormat, VXLPARAM(format));
                DOC_Set(page, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
                OBJ_ListInsertObjectTrace(made, OBJ_ListGetCountTrace(made, VX_HERE), page, VX_HERE);
                // Every page of the range is made even when the array is too small: 5 pages with
                // arraySize 3 give 3 ids and set cut.
                if (ids.size() < most) ids.push_back(Id(page)); else cut = true;
            }
            // Storages are destroyed along with their list, but only after the last page has been
            // made from them.
            if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
        } else {
            OBJ_Object* storage = SpecOf(fileName, location, &spec) ? FLR_CreateFileStorage(&spec, 0, 0) : nullptr;
            if (!storage) status = VN_ERR_INVALID_FILENAME;
            for (int32_t n = firstPage; status == 0 && n <= lastPage; ++n) {
                OBJ_Object* placeholder = DOC_CreateUnknown(nullptr, storage, location);
                if (!placeholder) {
                    status = VN_ERR_MEMORY;
                    break;
                }
                OBJ_ListInsertObjectTrace(made, OBJ_ListGetCountTrace(made, VX_HERE), placeholder, VX_HERE);
                if (ids.size() < most) ids.push_back(Id(placeholder)); else cut = true;
            }
            // All placeholders of the range are made from this one storage, so it has to outlive
            // the loop.
            if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        }
        if (status == 0) {
            status = CSL_AddPageToDocument(target, parent, at.position, made);
            // From here the document owns the pages, and the clean-up must not destroy them.
            inserted = status == 0;
            if (status != 0) status = IMPL_ConvertResultToAPI(status);
        }
    }
    if (status == 0) {
        // The ids written are the count reported, for a range as for a whole file.
        for (size_t i = 0; i < ids.size() && pPageIDs; ++i) {
            pPageIDs[i] = ids[i];
            call.Info("pPageIDs[%d]=%ld", int(i), long(ids[i]));
        }
        // This is the number of ids collected, which is less than the number of pages imported
        // when the array was too small.
        if (pNumPages) *pNumPages = int32_t(ids.size());
        API_TraceReturnValues(call.Label(), VX_HERE, "*pNumPages=%d", int(ids.size()));
        // One call is enough for the whole import, as FixUp works on the document's windows and
        // needs only the first new page.
        if (!ids.empty() && FixUp(ObjectOf(ids.front()), at.lone) != 0) status = VN_ERR_FAILURE;
    }
    // Pages made for a range that never reached the document go with the list.
    if (made && TypeOf(made) == OBJ_TYPE_OBJLIST) {
        // When the pages are in the document only the list itself goes; destroying its objects as
        // well would take them from under the document.
        if (!inserted)
            OBJ_DestroyListAndObjectsTrace(made, VX_HERE);
        else
            OBJ_DestroyObjectTrace(made, VX_HERE);
    }
    // The warning replaces only a success, so a real error is never hidden by it.
    if (status == 0 && cut) status = VN_WARN_BUFFER_TOO_SMALL;
    return call.Finish(status);
}

// Creates an empty layer on the page found through objectID, which may be a window, a page or 0
// for the active window.
int32_t IMPL_NewLayer(uint32_t objectID, int16_t layerType, uint32_t* pLayerID) {
    VN_IMPL_FRAME("NewLayer", "objectID=%ld, layerType=%d, pLayerID=%#lX", long(objectID), int(layerType),
                  long(uintptr_t(pLayerID)));
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    if (call.Finish(WindowAndPage(objectID, &docwin, &page)) != 0) return call.Result();
    if (docwin && (!DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) || DOC_Validate(page, 10, 0, 0)))
        DOC_LoadAllData(page);
    const int32_t kind = LayerKind(layerType);
    // WindowAndPage can succeed without a window for a page that has no views, so docwin is tested
    // here before CSL_NewLayer uses it.
    call.Check(kind >= 0, VN_ERR_INVALID_PARAMETERS).Check(docwin != nullptr, VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* layer = call.Need(CSL_NewLayer(docwin, page, kind), VN_ERR_FAILURE);
    call.Out(pLayerID, Id(layer), "*pLayerID=%ld");
    return call.Finish(0);
}

// Imports a file as a new layer of the page found through objectID. No window is demanded here:
// for a page without views, docwin goes to the import as NULL.
int32_t IMPL_ImportLayer(uint32_t objectID, int16_t location, const char* fileName, uint32_t* pLayerID) {
    VN_IMPL_FRAME("ImportLayer", "objectID=%ld, location=%d, fileName=%s, pLayerID=%#lX", long(objectID),
                  int(location), fileName ? fileName : "", long(uintptr_t(pLayerID)));
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    if (call.Finish(WindowAndPage(objectID, &docwin, &page)) != 0) return call.Result();
    call.Check(LocationOk(location), VN_ERR_INVALID_LOCATION).Check(fileName && *fileName, VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    FLR_FileSpec spec{};
    if (call.Check(SpecOf(fileName, location, &spec), VN_ERR_INVALID_FILENAME).Failed()) return call.Result();
    OBJ_Object* storage = call.Need(FLR_CreateFileStorage(&spec, 0, 0), VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    OBJ_Object* layer = nullptr;
    {
        QuietMessages quiet;
        // The import service checks the file: a missing one is its failure.
        layer = CSL_LayerImport(docwin, page, storage, location == 0 ? 2 : location, nullptr, 0);
    }
    // Released before the result is tested, so that a failed import doesn't leave the storage
    // behind.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    call.Need(layer, VN_ERR_FAILURE);
    call.Out(pLayerID, Id(layer), "*pLayerID=%ld");
    return call.Finish(0);
}

// Works like IMPL_ImportLayer but takes separate window and page ids, and hands the import a
// converted rectangle and a mode that governs its use.
int32_t IMPL_ImportLayerToRegion(uint32_t* pLayerID, uint32_t docwinID, uint32_t pageID, const char* fileName,
                                 const char* label, int16_t location, double x1, double y1, double x2, double y2,
                                 int32_t units, int32_t regionMode) {
    VN_IMPL_FRAME("ImportLayerToRegion", "pLayerID=%#lX, docwinID=%ld, pageID=%ld, fileName=%s, location=%d, x1=%f, y1=%f, x2=%f, y2=%f, units=%d, regionMode=%d",
                  long(uintptr_t(pLayerID)), long(docwinID), long(pageID), fileName ? fileName : "", int(location),
                  x1, y1, x2, y2, int(units), int(regionMode));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = nullptr;
    // pageID may be an object id, a page number or 0 for the window's current page. It is resolved
    // only once the window is known to be valid.
    if (!call.Failed()) page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    if (!DOC_Validate(page, 10, 0, 0)) return call.Finish(VN_WARN_NOT_LOADED);
    call.Check(fileName && *fileName, VN_ERR_INVALID_FILENAME).Check(LocationOk(location), VN_ERR_INVALID_LOCATION);
    if (call.Failed()) return call.Result();
    // Modes 2 and 3 get their corners put in order before the conversion; mode 1 passes them on as
    // the caller gave them.
    if (regionMode == 2 || regionMode == 3) IUTL_OrderRect(&x1, &y1, &x2, &y2, 0);
    MPL_Rect rect{};
    if (call.Finish(IUTL_RectFromAPIUnits(&rect, x1, y1, x2, y2, units, 1)) != 0) return call.Result();
    // The mode is tested after the conversion, so with both a bad rectangle and a bad mode the
    // rectangle's error is returned.
    call.Check(regionMode >= 1 && regionMode <= 3, VN_ERR_INVALID_PARAMETERS);
    FLR_FileSpec spec{};
    call.Check(SpecOf(fileName, location, &spec), VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    OBJ_Object* storage = call.Need(FLR_CreateFileStorage(&spec, 0, 0), VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    OBJ_Object* layer = nullptr;
    {
        QuietMessages quiet;
        // Location 0 is passed to the import service as 2; other values go through unchanged.
        layer = CSL_LayerImport(docwin, page, storage, location == 0 ? 2 : location, &rect, regionMode);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (call.Check(layer != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    // Unlike the page titles above, an empty label is ignored just like NULL.
    if (label && *label) ISL_SetProperty(layer, kName, VXLPARAM(label));
    call.Out(pLayerID, Id(layer), "*pLayerID=%ld");
    return call.Finish(0);
}
