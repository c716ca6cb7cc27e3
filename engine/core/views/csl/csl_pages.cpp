// Page navigation of a document window: going to a page by number or by the first,
// previous, next and last codes, carrying the view over when the window asks for it, and
// unloading the page shown least recently when too many pages are loaded.
#include "views/csl/csl_internal.h"
#include "views/csl/csl_raster_util.h"
#include "views/viw/viw_internal.h"

#include "os/dialog.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"

#include <cstring>
#include "vx/isl.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Moves a document window to another page, and adds pages, sections and imported files to a
// document. A page change finds the target with DOC_Get, may give it the view of the page left,
// sets it in the window, then redraws, refreshes the side windows and unloads an old page. The
// adding calls check the command and arguments and meet in InsertIntoDocument, which picks a
// parent and marks it modified. A new object that cannot be placed is destroyed by the function
// that made it.
constexpr int32_t kCommandPageGoto = 1187, kCommandImport = 1181, kToolGroupSelect = 1285;
constexpr int32_t kErrNoFiles = -7201;

OBJ_Object* Step(OBJ_Object* page, int32_t selector, int32_t a = 0) {
    return reinterpret_cast<OBJ_Object*>(DOC_Get(page, selector, a, 0));
}

bool IsDocument(OBJ_Object* o) { return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_DOCUMENT; }
bool IsDocumentModel(OBJ_Object* o) { return o && OBJ_GetClassTrace(o, VX_HERE) == 1; }

// Walks up the parents from o, starting with o itself, so an object counts as below itself. The
// guard ends the walk should the parent chain loop.
bool Below(OBJ_Object* o, OBJ_Object* ancestor) {
    for (int guard = 0; o && guard < 100000; o = OBJ_GetParentTrace(o, VX_HERE), guard++)
        if (o == ancestor) return true;
    return false;
}

// The document an object goes under when no parent is given.
OBJ_Object* ParentFor(OBJ_Object* reference, OBJ_Object* position) {
    OBJ_Object* o = position ? position : reference;
    if (!o) return nullptr;
    if (OBJ_Object* p = OBJ_GetParentTrace(o, VX_HERE)) return p;
    // Reached when o has no parent. With a position given, the insertion then goes on only if that
    // position is the reference itself.
    if (IsDocument(reference)) return reference;
    OBJ_Object* made = DOC_CreateParent(o);
    if (made) {
        DOC_Set(made, DOC_SET_NEW, 0, 0);
        ISL_SetProperty(made, DOC_PROP_NAME, ISL_GetProperty(o, DOC_PROP_NAME));
    }
    return made;
}

// Returns 0 when the object is in the document and -1 when it is not. After -1 the object is still
// the caller's to destroy or keep.
int32_t InsertIntoDocument(OBJ_Object* object, OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position) {
    if (!parent) parent = ParentFor(reference, position);
    if (!parent || (position && !Below(position, parent))) return -1;
    if (OBJ_InsertObjectTrace(parent, position, object, VX_HERE) != 0) return -1;
    DOC_Set(parent, DOC_SET_MODIFIED, 0, 0);
    return 0;
}

// The files as one object, or an object list of them; a file that does not open is a
// failure, and nothing is kept of any of them.
OBJ_Object* OpenFilesAsObjects(const char* const* names, int32_t asSection) {
    OBJ_Object* storages = FLR_FnameListToStorageList(names);
    if (!storages) return nullptr;
    BusyCursor wait(true);
    OBJ_Object* object = nullptr;
    const int32_t files = OBJ_ListGetCountTrace(storages, VX_HERE);
    if (files == 1) {
        object = DOC_CreateDocumentObj(nullptr, nullptr, OBJ_ListGetObjectTrace(storages, 0, VX_HERE), 1);
    } else if ((object = OBJ_CreateObjectListTrace(VX_HERE))) {
        // A document of each file, in the order of the names.
        for (int32_t i = 0; i < files && object; i++) {
            OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, nullptr, OBJ_ListGetObjectTrace(storages, i, VX_HERE), 1);
            // A document that did not get into the list has no other owner, so it is destroyed on
            // its own before the list. The null object then ends the loop and is caught after the
            // storages are released.
            if (!doc || OBJ_ListInsertObjectTrace(object, i, doc, VX_HERE) != 0) {
                if (doc) OBJ_DestroyObjectTrace(doc, VX_HERE);
                OBJ_DestroyObjectTrace(object, VX_HERE);
                object = nullptr;
            }
        }
    }
    OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
    if (!object) return nullptr;
    // Each file must read: a missing or broken one gives no object at all.
    const bool list = OBJ_GetClassTrace(object, VX_HERE) != 1;
    const int32_t n = list ? OBJ_ListGetCountTrace(object, VX_HERE) : 1;
    for (int32_t i = 0; i < n; i++) {
        OBJ_Object* o = list ? OBJ_ListGetObjectTrace(object, i, VX_HERE) : object;
        // A page is tested itself; for anything else its first page stands in, so later pages are
        // not loaded here.
        OBJ_Object* page = o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_PAGE ? o : o ? Step(o, DOC_GET_FIRST_PAGE) : nullptr;
        OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
        if (!o || DOC_LoadObject(o) != 0 || !page || DOC_LoadAllData(page) != 0 || !layer ||
            !ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT)) {
            OBJ_DestroyObjectTrace(object, VX_HERE);
            return nullptr;
        }
    }
    // Only the value 1 asks for a section; any other value returns the object or list as it
    // stands.
    if (asSection == 1) {
        OBJ_Object* parent = DOC_CreateParent(object);
        OBJ_DestroyObjectTrace(object, VX_HERE);
        if (!parent) return nullptr;
        DOC_Set(parent, DOC_SET_NEW, 0, 0);
        object = parent;
    }
    return object;
}

// A refused command, a wrong parent or position, or a failed insertion gives -1; no names, or
// files that do not open, give kErrNoFiles. With first set, a list is cut down to its first
// object: for three files without a section, CSL_PageImport hands out the document of the first
// and CSL_PageImports the list of three.
int32_t Import(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position, const char* const* names,
               int32_t asSection, OBJ_Object** out, bool first) {
    if (out) *out = nullptr;
    if (OBJ_CheckViewPageCommand(kCommandImport, nullptr, reference) & 0x04) return -1;
    if ((parent && !IsDocument(parent)) || (position && !IsDocumentModel(position))) return -1;
    if (!names || !names[0]) return kErrNoFiles;
    OBJ_Object* object = OpenFilesAsObjects(names, asSection);
    if (!object) return kErrNoFiles;
    const bool list = OBJ_GetClassTrace(object, VX_HERE) != 1;
    if (InsertIntoDocument(object, reference, parent, position) != 0) {
        OBJ_DestroyObjectTrace(object, VX_HERE);
        return -1;
    }
    if (first && list) {
        if (out) *out = OBJ_ListGetObjectTrace(object, 0, VX_HERE);
        // The list is only a container by now, so it goes once its first object has been read from
        // it. That holds for a null out too, as nobody else would release it.
        OBJ_DestroyObjectTrace(object, VX_HERE);
    } else if (out) {
        *out = object;
    }
    return 0;
}

int32_t UnloadMax() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->unloadMax : 0;
}


// Whether a window shows the page as its current page.
bool CurrentSomewhere(OBJ_Object* page) {
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    auto* views = root ? reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
    bool current = false;
    // Stops at the first window found but does not return, because the view list must still be
    // destroyed below.
    for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n && !current; i++) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        current = Docwin(v) && Docwin(v)->page == page;
    }
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    return current;
}

// The loaded page, other than the one just shown, that was shown longest ago, when the
// loaded pages have reached "Unload Max".
void UnloadLeastRecentPage(OBJ_Object* shown) {
    // The shown page is not counted. With a setting of 3 and other loaded pages shown at times 50,
    // 20 and 70, count is 3 and the page of time 20 goes; with only two others nothing is
    // unloaded.
    const int32_t most = UnloadMax();
    if (most < 1 || !shown) return;
    int32_t count = 0;
    OBJ_Object* oldest = nullptr;
    VXLPARAM oldestTime = 0;
    auto consider = [&](OBJ_Object* p) {
        const VXLPARAM t = ISL_GetProperty(p, DOC_PROP_FIRST_DISPLAY);
        // A page without a display time is neither counted nor a candidate.
        if (!t) return;
        count++;
        if (!oldest || t <= oldestTime) oldest = p, oldestTime = t;
    };
    int guard = 0;
    // The walk goes forward and then backward from the shown page, and stops at a null link or on
    // coming round to the start. The guard carries on into the second loop, so 2000000 is the
    // limit for both together.
    for (OBJ_Object* p = Step(shown, DOC_GET_NEXT_LOADED); p && p != shown && guard < 1000000; p = Step(p, DOC_GET_NEXT_LOADED), guard++)
        consider(p);
    for (OBJ_Object* p = Step(shown, DOC_GET_PREV_LOADED); p && p != shown && guard < 2000000; p = Step(p, DOC_GET_PREV_LOADED), guard++)
        consider(p);
    // If the oldest page is current in a window, nothing is unloaded this time; the next oldest is
    // not tried.
    if (!oldest || count < most || CurrentSomewhere(oldest)) return;
    // A page left behind keeps its view in the windows it was shown in, which would keep it
    // loaded for ever: those views go with its data.
    DOC_DestroyViewDescriptors(oldest, 0);
    DOC_UnloadObject(oldest);
}

// Gives the target a view in the window and the view of the page left.
void CarryView(OBJ_Object* docwin, OBJ_Object* from, OBJ_Object*& to) {
    if (!DOC_Get(to, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) {
        if (OBJ_GetTypeTrace(to, VX_HERE) == OBJ_TYPE_UNKNOWN) {
            OBJ_Object* resolved = nullptr;
            // The unknown object is replaced through the reference, so the caller sets the
            // resolved page in the window and not the old one.
            if (DOC_ResolveUnknown(to, &resolved) == 0 && resolved) to = resolved;
        }
        // Without data or a view there is nothing to carry to; the caller still goes to the page.
        if (DOC_LoadAllData(to) != 0 || !DOC_NewView(docwin, to)) return;
    }
    ISL_SetViewProperty(docwin, to, DOC_VIEW_DISPLAY_RECT, ISL_GetViewProperty(docwin, from, DOC_VIEW_DISPLAY_RECT));
    ISL_SetViewProperty(docwin, to, DOC_VIEW_SCALE, ISL_GetViewProperty(docwin, from, DOC_VIEW_SCALE));
    ISL_SetViewProperty(docwin, to, DOC_VIEW_SCALE_MODE, ISL_GetViewProperty(docwin, from, DOC_VIEW_SCALE_MODE));
    // Comes after the rectangle, scale and mode, so that it finds the carried values in place.
    DOC_Set(to, DOC_SET_MAPS, VXLPARAM(docwin), 0);
}

// A new file, named uniquely in the reference's folder with the output format's extension,
// as the object's source storage (and its target too when asked).
bool GiveNewFile(OBJ_Object* reference, OBJ_Object* page, bool target = false) {
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(reference, DOC_PROP_SOURCE));
    if (!source) return false;
    FLR_FileSpec spec{};
    char folder[FLR_FOLDER_SIZE + 16] = {};
    // The path must be shorter than the field: the copy brings no terminator, so one of the zeros
    // in the cleared spec has to remain after it.
    if (!FLR_GetPath(source, folder) || strlen(folder) >= sizeof spec.folder) return false;
    memcpy(spec.folder, folder, strlen(folder));
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const int32_t format = file ? file->outputDocumentFormat : 0;
    if (FLR_GetUniqueFname(&spec, FMT_GetFormatExtension(FMT_FormatId(format))) != 0) return false;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return false;
    if (target) {
        // The storage goes into two properties, so the second holder needs a reference of its own.
        OBJ_AddReferenceTrace(storage, VX_HERE);
        ISL_SetProperty(page, DOC_PROP_TARGET, VXLPARAM(storage));
    }
    ISL_SetProperty(page, DOC_PROP_SOURCE, VXLPARAM(storage));
    ISL_SetProperty(page, DOC_PROP_FORMAT, format);
    return true;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT OBJ_Object* CSL_PageNew(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position) {
    // Here a set bit allows the command, while in the OBJ_CheckViewPageCommand tests set bits
    // refuse it.
    if (!IsDocumentModel(reference) || !(CSL_CheckCommandEnabling(nullptr, reference, 1177, 0x21) & 1)) return nullptr;
    if (parent && !IsDocument(parent)) return nullptr;
    if (position && !IsDocument(position) && OBJ_GetTypeTrace(position, VX_HERE) != OBJ_TYPE_PAGE) return nullptr;
    OBJ_Object* page = DOC_CreateNewPage();
    if (!page) return nullptr;
    // The file comes first, so a page without a source does not enter the tree. Either failure
    // destroys the page.
    if (!GiveNewFile(reference, page) || InsertIntoDocument(page, reference, parent, position) != 0) {
        OBJ_DestroyObjectTrace(page, VX_HERE);
        return nullptr;
    }
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    return page;
}

VX_EXPORT OBJ_Object* CSL_SectionNew(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position) {
    if (!reference || (OBJ_CheckViewPageCommand(1177, nullptr, reference) & 0x06)) return nullptr;
    // A section under anything but a document would break the tree.
    if (parent && !IsDocument(parent)) return nullptr;
    if (position && !IsDocument(position) && OBJ_GetTypeTrace(position, VX_HERE) != OBJ_TYPE_PAGE) return nullptr;
    OBJ_Object* section = DOC_CreateNewDocument(nullptr);
    if (!section) return nullptr;
    // A section that cannot be placed would be outside every document: it goes.
    if (!GiveNewFile(reference, section, true) || InsertIntoDocument(section, reference, parent, position) != 0) {
        OBJ_DestroyObjectTrace(section, VX_HERE);
        return nullptr;
    }
    DOC_Set(section, DOC_SET_MODIFIED, 0, 0);
    return section;
}

VX_EXPORT int32_t CSL_PageImport(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position,
                                 const char* const* names, int32_t asSection, OBJ_Object** first) {
    return Import(reference, parent, position, names, asSection, first, true);
}

VX_EXPORT int32_t CSL_PageImports(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position,
                                  const char* const* names, int32_t asSection, OBJ_Object** made) {
    // The result may be a list that needs an owner, so a null made is refused before any file is
    // opened.
    if (!made) return -1;
    return Import(reference, parent, position, names, asSection, made, false);
}

VX_EXPORT int32_t CSL_AddPageToDocument(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position,
                                        OBJ_Object* page) {
    if (OBJ_CheckViewPageCommand(1177, nullptr, reference) & 0x06) return -1;
    if ((parent && !IsDocument(parent)) || (position && !IsDocumentModel(position)) || !page) return -1;
    return InsertIntoDocument(page, reference, parent, position);
}

// Sets the page in the window without drawing it. Gives the page now current, which is the old one
// if there was no move, or null for a refused command, a bad code or a page not found.
VX_EXPORT OBJ_Object* CSL_PageGotoNoRefresh(OBJ_Object* docwin, int32_t code) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || (OBJ_CheckViewPageCommand(kCommandPageGoto, docwin, d->page) & 0x05)) return nullptr;
    OBJ_Object* current = d->page;
    // Positive codes are page numbers, so 3 asks for the page at 3; -1 to -4 are first, previous,
    // next and last, and 0 is no code.
    if (!current || code == 0 || code < -4) return nullptr;
    OBJ_Object* target = nullptr;
    switch (code) {
    case -4: {
        // Every page loads on the way to the last.
        BusyCursor wait(true);
        target = Step(current, DOC_GET_LAST_PAGE);
        break;
    }
    case -3: target = Step(current, DOC_GET_NEXT_PAGE); break;
    case -2: target = Step(current, DOC_GET_PREV_PAGE); break;
    case -1: target = Step(current, DOC_GET_FIRST_PAGE); break;
    default: target = Step(current, DOC_GET_PAGE_AT, code); break;
    }
    if (target == current) return current;
    if (!target) {
        win::MessageBeep(os::dialog::MB_ICONEXCLAMATION);
        return nullptr;
    }
    // Must run before the page is set in the window, since CarryView may swap the target. It needs
    // a view of the page left to copy from.
    if (d->clientWord && DOC_Get(current, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) CarryView(docwin, current, target);
    VIW_SetProperty(docwin, 107, VXLPARAM(target));
    return target;
}

VX_EXPORT OBJ_Object* CSL_PageGoto(OBJ_Object* docwin, int32_t code) {
    OBJ_Object* page = CSL_PageGotoNoRefresh(docwin, code);
    if (!page) return nullptr;
    COM_UpdateThumbnailWnd();
    COM_UpdateLayersWnd();
    // The window was already given the new page, so null here does not mean that the page stayed.
    if (VIW_DisplayComponent(docwin) == -1) return nullptr;
    page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
    VIW_EnableFloatingWindows(docwin, page);
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    if (layer && VIW_GetCurrentTool(docwin) == 0 && vx::later::Get().elements.objectsPresent(layer))
        vx::later::Get().views.setDocwinTool(docwin, kToolGroupSelect);
    // Follows the tool choice above, so a layer made here does not influence it.
    ISL_AutocreateEditLayer(page);
    Services().refresh(REFRESH_CROSS_SECTION, docwin);
    Services().refresh(REFRESH_MODEL_EXPLORER, docwin);
    Services().refresh(REFRESH_MEASUREMENT, docwin);
    // Comes last, when the window has moved on, so the page just left can itself be a candidate.
    UnloadLeastRecentPage(page);
    return page;
}

} // extern "C"
