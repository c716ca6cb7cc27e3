// The document window object: creation over a window, its property table, binding to a
// page, links to the floating windows, the off-screen bitmap and cleanup.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"
#include "vx/viw_3d.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "os/bitmap.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace bmp = os::bitmap;

namespace vx::views {
namespace {

constexpr MSGID kMsgNoMemory = 1273;
constexpr MSGID kMsgNoWindowDc = 1254;
constexpr MSGID kMsgNoMemoryDc = 1243;
constexpr MSGID kMsgBindFailed = 2329;
constexpr int32_t kErrNoBitmap = 85;

const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }
const CFG_ViewSettings* ViewSettings() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

// Accepts null and answers false for it, so callers need no check of their own.
bool IsType(OBJ_Object* o, int32_t type) { return o && OBJ_GetTypeTrace(o, VX_HERE) == type; }

// A floating window's link back to the document window it follows, kept here until the
// floating windows' own records exist.
struct BackLink {
    OBJ_Object* floating;
    OBJ_Object* docwin;
};
// A slot with a null floating pointer is free. A filled slot owns one reference on its docwin; the
// floating pointer is only a key and is not counted.
struct LinkTable {
    BackLink links[16] = {};
};
LinkTable g_links;

// Looks for an existing entry before taking a free slot, so a floating window has at most one.
// Returns null when there is no entry and make is false, or when all 16 slots are taken. The key
// must not be null, since null would match a free slot.
OBJ_Object** BackLinkOf(OBJ_Object* floating, bool make) {
    for (BackLink& l : g_links.links)
        if (l.floating == floating) return &l.docwin;
    if (!make) return nullptr;
    for (BackLink& l : g_links.links)
        if (!l.floating) {
            l.floating = floating;
            return &l.docwin;
        }
    return nullptr;
}
// Empties the slot without releasing the docwin. The caller has to drop that reference itself,
// after reading the pointer if it still needs it.
void ForgetBackLink(OBJ_Object* floating) {
    for (BackLink& l : g_links.links)
        if (l.floating == floating) l = BackLink{};
}

void Release(OBJ_Object* o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
}

// Runs when a docwin object is destroyed. A window that was already cleaned has its magic set to
// 0, so Docwin answers null and the cleanup is not repeated.
VXSTATUS DestroyHook(OBJ_Object* o) {
    if (Docwin(o)) VIW_Cleanup(o);
    return 0;
}

// 2 unless every visible layer is a bilevel raster layer of one colour.
int32_t ColourMode(OBJ_Object* docwin, OBJ_Object* page) {
    const CFG_SystemSettings* s = System();
    // The single-colour answer needs bit 0x20 of optMode, a page without a watermark and a screen
    // colour count other than 2; otherwise the layers are not looked at.
    if (SEL_SCRN_GetColours() == 2 || !s || !(s->optMode & 0x20) || !page || ISL_GetProperty(page, DOC_PROP_WATERMARK)) return 2;
    bool first = true;
    VXLPARAM colour = 0;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        // Layers that are hidden, deleted or without data do not affect the answer, and a page
        // with no other layers gives 1.
        if (!ISL_GetProperty(c, DOC_PROP_DATA_PRESENT) || !ISL_GetViewProperty(docwin, c, DOC_VIEW_VISIBLE)) continue;
        if (ISL_GetProperty(c, DOC_PROP_STATE) & DOC_STATE_DELETED) continue;
        if (ISL_GetProperty(c, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return 2;
        auto* raster = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin, c, DOC_VIEW_PALETTE));
        if ((raster && raster[1] > 1) || ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_TO_GREY)) return 2;
        const VXLPARAM c8 = ISL_GetViewProperty(docwin, c, DOC_VIEW_COLOUR);
        // The first counted layer sets the colour and later ones must match it: colours 5 and 5
        // give 1, colours 5 and 7 give 2.
        if (!first && c8 != colour) return 2;
        first = false;
        colour = c8;
    }
    return 1;
}

} // namespace

// The returned docwin is borrowed from the link table: no reference is added for the caller.
OBJ_Object* FloatingLink(OBJ_Object* floating) {
    OBJ_Object** back = floating ? BackLinkOf(floating, false) : nullptr;
    return back ? *back : nullptr;
}

// Gives the private data only if the object has the wanted type and its memory block is large
// enough. With private data 64 bytes into the block and a 200-byte record, the block must hold at
// least 264 bytes.
void* WindowRecord(OBJ_Object* o, int32_t type, size_t recordBytes) {
    if (!IsType(o, type)) return nullptr;
    auto* p = static_cast<char*>(OBJ_PrivateDataTrace(o, VX_HERE));
    if (!p || RMM_Size(o) < size_t(p - reinterpret_cast<char*>(o)) + recordBytes) return nullptr;
    return p;
}

// The gate for access to a docwin record: type, size and magic must all fit. It answers null once
// VIW_Cleanup has cleared the magic, even while the object itself is still alive.
DocwinRecord* Docwin(OBJ_Object* o) {
    auto* d = static_cast<DocwinRecord*>(WindowRecord(o, OBJ_TYPE_DOCWIN, sizeof(DocwinRecord)));
    return d && d->magic == kDocwinMagic ? d : nullptr;
}

// Goes through the window registration made at the end of VIW_CreateDocwin, so it answers null for
// a window whose creation stopped earlier.
OBJ_Object* DocwinOfWindow(VXHANDLE window) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    OBJ_Object* o = COM_GetDocWinObject(&g);
    return Docwin(o) ? o : nullptr;
}

// Field 1 can be read and written; field 3 is read-only and is worked out from the linked
// reference window. Other numbers read as 0 and are ignored when set.
VXLPARAM RecordField(OBJ_Object* docwin, int32_t field) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    if (field == 1) return d->referenceEnabled;
    if (field == 3) return VIW_GetProperty(docwin, 118);
    return 0;
}

void SetRecordField(OBJ_Object* docwin, int32_t field, VXLPARAM value) {
    if (DocwinRecord* d = Docwin(docwin); d && field == 1) d->referenceEnabled = int32_t(value);
}

// A bound page alone is not enough: the page must also have a view descriptor for this docwin, so
// the answer is null while binding is incomplete.
OBJ_Object* ShownPage(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !d->page || !DOC_Get(d->page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return nullptr;
    return d->page;
}

// The 3D view number occupies the last four bytes of the gui structure. It is copied with memcpy
// because those bytes are not read through a member of their own; SetView3D must use the same
// offset.
uint32_t View3D(const DocwinRecord* d) {
    uint32_t v = 0;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&d->gui) + sizeof d->gui - sizeof v, sizeof v);
    return v;
}

void SetView3D(DocwinRecord* d, uint32_t view) {
    memcpy(reinterpret_cast<uint8_t*>(&d->gui) + sizeof d->gui - sizeof view, &view, sizeof view);
}

// An absent 3D library answers -1: the window stays without a 3D view.
void Ensure3DView(DocwinRecord* d, OBJ_Object* page) {
    // A window keeps the view it has, so repeated calls do not create a second one.
    if (View3D(d)) return;
    const int32_t v = EEL3D_GetView(page, 5, d->gui.hwnd, ISL_GetProperty(page, DOC_PROP_FORMAT));
    if (v != -1 && v != 0) SetView3D(d, uint32_t(v));
}

// True only when the page is a 3D page and its view in this docwin is in mode 1; a 3D page shown
// in another mode gives false.
bool In3D(OBJ_Object* docwin, OBJ_Object* page) {
    return page && vx::later::Get().views.is3D(page) && ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE) == 1;
}

// Copies the current handles and rectangle into the embedded render record on each call. Call it
// again after the palette, the memory DC or the display rectangle changes; the pointer belongs to
// the docwin and must not be freed.
void* RenderWindowOf(OBJ_Object* window) {
    DocwinRecord* d = Docwin(window);
    if (!d) return nullptr;
    d->render.backBuffer = d->memoryDc;
    d->render.palette = d->palette;
    d->render.search = d->textSearch;
    d->render.windowRect[0] = d->displayRect[0];
    d->render.windowRect[1] = d->displayRect[1];
    d->render.windowRect[2] = d->displayRect[2];
    d->render.windowRect[3] = d->displayRect[3];
    return &d->render;
}

// Both handles are zeroed after deletion, so a second call deletes nothing.
void DropPreloaded(DocwinRecord* d) {
    if (d->preloaded) bmp::DeleteObject(d->preloaded);
    if (d->preloadedPalette) bmp::DeleteObject(d->preloadedPalette);
    d->preloaded = d->preloadedPalette = 0;
}

// Searches the frame's direct children by class name on each call and caches nothing. The answer
// is 0 before the frame exists or when it has no MDI client, and callers must allow for that.
VXHANDLE MdiClient() {
    VXHANDLE frame = COM_GetFrameWnd();
    if (!frame || !win::IsWindow(frame)) return 0;
    for (win::HWND c = win::GetFirstChild(frame); c; c = win::GetNextSibling(c))
        if (win::GetClassName(c) == "MDICLIENT") return c;
    return 0;
}

VXHANDLE ActiveChild(bool* maximised) {
    VXHANDLE client = MdiClient();
    int32_t max = 0;
    // WM_MDIGETACTIVE writes the maximised flag through lParam. Without a client both results stay
    // 0, so the caller sees no active child and false.
    VXHANDLE a = client ? VXHANDLE(win::SendMessage(client, win::WM_MDIGETACTIVE, 0, intptr_t(&max))) : 0;
    if (maximised) *maximised = max != 0;
    return a;
}

void CloseWindowAndDocument(OBJ_Object* docwin, OBJ_Object* page) {
    DocwinRecord* d = Docwin(docwin);
    // The root is looked up before the window is destroyed, so the page is not touched afterwards.
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    if (d && d->gui.hwnd) {
        if (VXHANDLE client = MdiClient()) win::SendMessage(client, win::WM_MDIDESTROY, d->gui.hwnd, 0);
    }
    if (root) CFG_RemoveDocumentFromWorkspace(root, 0);
}

// Gives raster layers that have no extent yet a place on the page: resolution and pixel size go
// into the layer's map, and the map's enclosing rectangle becomes the extent.
void PlaceRasterLayers(OBJ_Object* page) {
    for (OBJ_Object* c = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if (ISL_GetProperty(c, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) continue;
        auto* extent = reinterpret_cast<const int32_t*>(ISL_GetProperty(c, DOC_PROP_EXTENT));
        // INT32_MAX in the first two values marks an extent not yet set. Layers with other values
        // are left alone, so calling this again does not move them.
        if (!extent || extent[0] != INT32_MAX || extent[1] != INT32_MAX) continue;
        Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(c, DOC_PROP_RASTER_HEADER)));
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, c, DOC_VIEW_MAP));
        if (!h || !map || h->width <= 0 || h->length <= 0) continue;
        // Rounds to a whole number and replaces values outside 1 to 100000 with 200: 299.6 becomes
        // 300, while 0 becomes 200. The comparison also sends a NaN to 200.
        const auto res = [](double r) { return r >= 1 && r <= 100000 ? int32_t(r + 0.5) : 200; };
        // The stored size may be padded to whole strips or tiles; the page is the image's.
        const auto size = [](uint32_t image, int32_t stored) {
            // A stored width of 2560 with an image width of 2480 gives 2480; an image width of 0,
            // or one above 2560, gives 2560.
            return image > 0 && image <= uint32_t(stored) ? int32_t(image) : stored;
        };
        // A missing vertical resolution takes the horizontal one, so 300 by 0 is treated as 300 by
        // 300.
        MPL_SetElemMap(res(h->xres), res(h->yres > 0 ? h->yres : h->xres), 0, 0, map);
        MPL_SetCOMPloc(0, 0, size(h->imageWidth, h->width), size(h->imageLength, h->length), map);
        MPL_Rect work{};
        // If no rectangle can be computed the extent keeps its marker, and a later call tries the
        // layer again.
        if (MPL_GetMER(&work, map) == 0) ISL_SetProperty(c, DOC_PROP_EXTENT, VXLPARAM(&work));
    }
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

// Both blocks come zeroed, so the optional parts start as null, which EDT_FreeBuildArea relies on.
// If the point buffer cannot be had, the area is freed too: the caller gets a complete area or
// null.
VX_EXPORT EDT_BuildArea* EDT_AllocBuildArea(void) {
    auto* a = static_cast<EDT_BuildArea*>(RMM_CallocName(1, sizeof(EDT_BuildArea), VX_HERE));
    if (!a) {
        MSG_LogMsg(-1, kMsgNoMemory, 0, 0);
        return nullptr;
    }
    // Each point takes two 32-bit integers, hence the doubled element size.
    a->points = static_cast<int32_t*>(RMM_CallocName(EDT_POINT_BUFFER_POINTS, 2 * sizeof(int32_t), VX_HERE));
    if (!a->points) {
        MSG_LogMsg(-1, kMsgNoMemory, 0, 0);
        RMM_Free(a);
        return nullptr;
    }
    a->element.attribute = 0xFFFF;
    return a;
}

// Frees the owned parts before the area that holds their pointers. Null is accepted, so
// VIW_Cleanup can call it for a docwin whose setup stopped before the area was made.
VX_EXPORT void EDT_FreeBuildArea(EDT_BuildArea* area) {
    if (!area) return;
    if (area->points) RMM_Free(area->points);
    if (area->floatingPaste) vx::later::Get().elements.destroyObject(static_cast<EEL_OBJECT*>(area->floatingPaste));
    if (area->clipboardLayer) OBJ_DestroyObjectTrace(area->clipboardLayer, VX_HERE);
    RMM_Free(area);
}

// Builds the docwin in stages and returns at the first failure. The object is stored in out as
// soon as it exists, so after a later error the caller still holds it and can destroy it, which
// releases the parts already made.
VX_EXPORT VXSTATUS VIW_CreateDocwin(VXHANDLE window, OBJ_Object** out) {
    if (out) *out = nullptr;
    // Set before the object is created, so that even a half-built docwin is cleaned when
    // destroyed.
    OBJ_SetDestroyHook(OBJ_TYPE_DOCWIN, DestroyHook);
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED | OBJ_CREATE_ID,
                                          int32_t(sizeof(DocwinRecord)), &priv, VX_HERE);
    if (out) *out = o;
    if (!o || !priv) {
        MSG_DispError(-1, VIW_ERR_NO_OBJECT, kMsgNoMemory, 0, 0);
        return VIW_ERR_NO_OBJECT;
    }
    auto* d = static_cast<DocwinRecord*>(priv);
    memset(d, 0, sizeof *d);
    // From here on Docwin accepts the object, which the destroy hook needs to clean up after the
    // error returns below.
    d->magic = kDocwinMagic;
    d->newPage = 1;
    d->referenceEnabled = 1;
    d->cursorTracking = 1;
    d->systemMenuMask = 0xFFFF;
    COM_InitGUI(&d->gui);
    d->gui.hwnd = window;
    // The window's DC serves only as the model for the memory DC and is given back on both paths;
    // the memory DC stays with the docwin.
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) {
        MSG_DispError(-1, VIW_ERR_NO_WINDOW_DC, kMsgNoWindowDc, 0, 0);
        return VIW_ERR_NO_WINDOW_DC;
    }
    d->memoryDc = bmp::CreateCompatibleDC(dc);
    if (!d->memoryDc) {
        MSG_DispError(-1, VIW_ERR_NO_MEMORY_DC, kMsgNoMemoryDc, 0, 0);
        bmp::ReleaseDC(window, dc);
        return VIW_ERR_NO_MEMORY_DC;
    }
    bmp::ReleaseDC(window, dc);
    const CFG_SystemSettings* s = System();
    if (!s) return -1;
    win::Rect r{};
    VXHANDLE client = MdiClient();
    // In view mode 2 the MDI client's area is used instead of the window's own, as long as there
    // is a client.
    win::GetClientRect(s->viewMode == 2 && client ? client : window, &r);
    d->displayRect[0] = r.left;
    d->displayRect[1] = r.top;
    d->displayRect[2] = r.right;
    d->displayRect[3] = r.bottom;
    if (const CFG_ViewSettings* v = ViewSettings()) {
        d->hotspotRange = v->highlightHotspotRange;
        d->spinPeriod = v->autoRotateInterval3D;
        MPL_Matrix3D turn;
        // The rotation for one spin step is computed once from the three configured angles and
        // kept, so later changes to the settings do not reach this window.
        MPL_MTX3D_SetRotate(&turn, v->autoRotateStep3D[0], v->autoRotateStep3D[1], v->autoRotateStep3D[2]);
        memcpy(d->spinMatrix, turn.m, sizeof d->spinMatrix);
    }
    d->buildArea = EDT_AllocBuildArea();
    // Comes last, so the error returns above leave the window unregistered and lookups by handle
    // do not find a half-built docwin.
    COM_RegisterHWnd(window, o);
    return 0;
}

// Stores the page, loads its data, places its raster layers and creates the view. The page stays
// stored when loading or viewing fails, so a return of -1 does not mean the docwin is empty.
VX_EXPORT VXSTATUS VIW_BindDocToDocwin(OBJ_Object* docwin, OBJ_Object* page) {
    DocwinRecord* d = Docwin(docwin);
    if (COM_MemoryCheckKB(1271, 1262, 0) == -1 || !d || !page) return -1;
    const int32_t entryMode = MSG_GetCurMode();
    // An object of unknown type is swapped for the one it resolves to before it is stored; if that
    // fails, binding goes on with the original.
    if (IsType(page, OBJ_TYPE_UNKNOWN)) {
        OBJ_Object* resolved = nullptr;
        if (DOC_ResolveUnknown(page, &resolved) == 0 && resolved) page = resolved;
    }
    d->page = page;
    if (DOC_LoadAllData(page) == 0) {
        // Must follow the load, since the raster headers are read here, and precede DOC_NewView,
        // so that the view starts with real extents.
        PlaceRasterLayers(page);
        if (DOC_NewView(docwin, page)) return 0;
    }
    // The show bit is added for this one message and the previous mode is put back right after it.
    const int32_t mode = MSG_ChangeMode(MSG_GetCurMode() | MSG_MODE_SHOW);
    const CFG_SystemSettings* s = System();
    if (s && s->logErrors >= 1) MSG_DispError(-1, VIW_ERR_DISPLAY, kMsgBindFailed, 0, 0);
    MSG_ChangeMode(mode);
    OBJ_Object* parent = OBJ_GetParentTrace(page, VX_HERE);
    // A failed page inside a document still counts as bound when another page follows it, so one
    // bad page does not close the whole document. A failed last page gives -1.
    if (parent && DOC_Get(page, DOC_GET_NEXT_PAGE, 0, 0)) return 0;
    if (!parent) MSG_ChangeMode(entryMode);
    return -1;
}

// A nonzero answer from QueryCloseDocwin leaves the binding as it was and is passed on. The view
// descriptors are not touched here.
VX_EXPORT int32_t VIW_UnbindDocFromDocwin(OBJ_Object* docwin) {
    const int32_t r = QueryCloseDocwin(docwin);
    if (r == 0)
        if (DocwinRecord* d = Docwin(docwin)) {
            d->page = nullptr;
            // The highlighted hotspot and its layer are the page's: none once it goes.
            d->hotspot = d->hotspotLayer = nullptr;
        }
    return r;
}

// An invalid docwin and an unknown id both give 0, the same as an empty value. Pointers are
// borrowed, and those for 102 and 124 lead into the record itself, so they end with the docwin.
VX_EXPORT VXLPARAM VIW_GetProperty(OBJ_Object* docwin, int32_t id) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    switch (id) {
    case 102: return VXLPARAM(&d->gui);
    case 107: return VXLPARAM(d->page);
    case 108: return d->redrawPending;
    case 109: return VXLPARAM(d->gui.hwnd);
    case 110: return VXLPARAM(d->textSearch);
    case 111: return VXLPARAM(d->gui.dc);
    case 116: return VXLPARAM(d->buildArea);
    case 118: return d->reference ? ISL_GetProperty(d->reference, ISL_WINPROP_WINDOW) : 0;
    case 120: return VXLPARAM(d->modeBits);
    case 123: return VXLPARAM(d->reference);
    case 124: return VXLPARAM(d->displayRect);
    case 126: return (d->modeBits & VIW_MODE_ZOOM_BAND) ? 1 : 0;
    case 127: return d->ignoreRefresh;
    case 128: return d->clientWord;
    // Gives 1 during a view drag. It also gives 1 with no mode bit set when the settings turn
    // hotspot highlighting on drag off.
    case 147: {
        if (d->modeBits & VIW_MODE_VIEW_DRAG) return 1;
        const CFG_ViewSettings* v = ViewSettings();
        return v && v->highlightHotspotsOnDrag == 0 && d->modeBits == 0 ? 1 : 0;
    }
    case 148: return VXLPARAM(d->owner);
    // 0 means no reference window is linked; a linked one gives 2 if the settings ask for it to
    // float, otherwise 1.
    case 150: {
        if (!d->reference) return 0;
        const auto* w = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
        return w && w->floatingReferenceWindow ? 2 : 1;
    }
    case 151: return VXLPARAM(d->detail);
    case 153: return VXLPARAM(d->memoryDc);
    default: return 0;
    }
}

// Stores the raw value without adding or releasing references. Setting 123 or 151 here therefore
// bypasses the counting in VIW_LinkToDocwin. Ids that can only be read, such as 116 or 153, return
// -1.
VX_EXPORT VXSTATUS VIW_SetProperty(OBJ_Object* docwin, int32_t id, VXLPARAM value) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return -1;
    switch (id) {
    case 107: d->page = reinterpret_cast<OBJ_Object*>(value); return 0;
    case 108: d->redrawPending = int32_t(value); return 0;
    case 109: d->gui.hwnd = VXHANDLE(value); return 0;
    case 110: d->textSearch = reinterpret_cast<OBJ_Object*>(value); return 0;
    case 111: d->gui.dc = VXHANDLE(value); return 0;
    case 120: d->modeBits = uint32_t(value); return 0;
    case 123: d->reference = reinterpret_cast<OBJ_Object*>(value); return 0;
    case 124:
        // A null rectangle is accepted and leaves the old one in place. Otherwise the whole array
        // is copied, so the caller's memory is not kept.
        if (value) memcpy(d->displayRect, reinterpret_cast<const void*>(value), sizeof d->displayRect);
        return 0;
    case 127: d->ignoreRefresh = int32_t(value); return 0;
    case 128: d->clientWord = value; return 0;
    // Setting an owner also marks a redraw as pending, and clearing the owner cancels it.
    case 148:
        d->owner = reinterpret_cast<OBJ_Object*>(value);
        d->redrawPending = value != 0 ? 1 : 0;
        return 0;
    case 151: d->detail = reinterpret_cast<OBJ_Object*>(value); return 0;
    default: return -1;
    }
}

// Ties a reference or detail window to a docwin in both directions: the docwin holds a reference
// on the floating window, and the back link holds one on the docwin. VIW_DetachFromDocwin undoes
// the pair.
VX_EXPORT VXSTATUS VIW_LinkToDocwin(OBJ_Object* docwin, OBJ_Object* window) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !window) return -1;
    const int32_t type = OBJ_GetTypeTrace(window, VX_HERE);
    if (type == OBJ_TYPE_THUMBWIN) return LinkThumbnail(docwin);
    if (type != OBJ_TYPE_REFWIN && type != OBJ_TYPE_DETAILWIN) return -1;
    OBJ_Object*& mine = type == OBJ_TYPE_REFWIN ? d->reference : d->detail;
    // Linking the same window again takes no further reference, but the views are still copied and
    // the window repainted.
    if (mine != window) {
        OBJ_AddReferenceTrace(window, VX_HERE);
        Release(mine);
        mine = window;
    }
    // With a full table there is no back link; the docwin then holds the floating window, but
    // FloatingLink does not find the docwin.
    OBJ_Object** back = BackLinkOf(window, true);
    if (back && *back != docwin) {
        OBJ_AddReferenceTrace(docwin, VX_HERE);
        Release(*back);
        *back = docwin;
    }
    // The floating window gets its views from this docwin first; then its buffer is marked invalid
    // so that the repaint does not show the old page.
    if (d->page) DOC_CopyViews(d->page, docwin, window);
    if (auto* r = static_cast<RNDR_Window*>(vx::later::Get().views.renderWindow(window))) r->bufferValid = 0;
    if (auto hwnd = VXHANDLE(ISL_GetProperty(window, ISL_WINPROP_WINDOW)))
        win::InvalidateRect(hwnd, nullptr, type == OBJ_TYPE_REFWIN && d->page && In3D(docwin, d->page));
    return 0;
}

// Prefers the floating reference window and falls back to the docwin's own child. Having neither
// is a normal case and returns 0; a window without an object gives -1.
VX_EXPORT VXSTATUS VIW_LinkRefToDocwin(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    VXHANDLE window = FloatingReferenceWindow();
    if (!window && d) window = d->referenceChild;
    if (!window) return 0;
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    OBJ_Object* reference = COM_GetDocWinObject(&g);
    if (!reference) return -1;
    return VIW_LinkToDocwin(docwin, reference) == 0 ? 0 : -1;
}

VX_EXPORT VXSTATUS VIW_LinkDetailToDocwin(OBJ_Object* docwin) {
    const VXHANDLE window = COM_GetDetailWnd();
    if (!docwin || !window) return 0;
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    OBJ_Object* detail = COM_GetDocWinObject(&g);
    if (!detail) return -1;
    return VIW_LinkToDocwin(docwin, detail) == 0 ? 0 : -1;
}

VX_EXPORT VXSTATUS VIW_LinkThumbnailToDocwin(OBJ_Object* docwin) { return LinkThumbnail(docwin); }

// Works from either end. Given a docwin, flags choose the links to drop: 1 for reference, 2 for
// detail, 3 for both. Given a floating window, flags are ignored and its back link leads to the
// docwin.
VX_EXPORT VXSTATUS VIW_DetachFromDocwin(OBJ_Object* window, int32_t flags) {
    if (!window) return -1;
    if (DocwinRecord* d = Docwin(window)) {
        for (int bit = 1; bit <= 2; bit <<= 1) {
            if (!(flags & bit)) continue;
            OBJ_Object*& mine = bit == 1 ? d->reference : d->detail;
            OBJ_Object* floating = mine;
            if (!floating) continue;
            mine = nullptr;
            OBJ_Object** back = BackLinkOf(floating, false);
            // The back link may have moved on. If reference window R was linked to A and then to
            // B, it points to B; detaching A releases A's hold on R and leaves B's link intact.
            const bool linked = back && *back == window;
            if (linked) ForgetBackLink(floating);
            Release(floating);
            if (linked) Release(window);
        }
        return 0;
    }
    const int32_t type = OBJ_GetTypeTrace(window, VX_HERE);
    if (type == OBJ_TYPE_THUMBWIN) return 0;
    if (type != OBJ_TYPE_REFWIN && type != OBJ_TYPE_DETAILWIN) return -1;
    OBJ_Object** back = BackLinkOf(window, false);
    if (!back || !*back) return 0;
    OBJ_Object* docwin = *back;
    // The slot is emptied while the docwin pointer is kept in a local. Its reference is released
    // last, because the record is still used in between.
    ForgetBackLink(window);
    if (DocwinRecord* d = Docwin(docwin)) {
        OBJ_Object*& mine = type == OBJ_TYPE_REFWIN ? d->reference : d->detail;
        if (mine == window) {
            mine = nullptr;
            Release(window);
        }
    }
    Release(docwin);
    return 0;
}

// Takes the docwin apart while leaving the object itself to its owner. The order matters: steps
// that need the page or the record come before the page pointer and the magic are cleared.
VX_EXPORT VXSTATUS VIW_Cleanup(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return -1;
    if (d->magic != kDocwinMagic) return -1;
    OBJ_Object* page = d->page;
    if (page) StopAutoSpin(docwin);
    if (d->memoryDc) {
        // GDI does not delete a bitmap that is selected into a DC, so the original one is selected
        // back first.
        if (d->previousBitmap) bmp::SelectObject(d->memoryDc, d->previousBitmap);
        if (d->offscreen) bmp::DeleteObject(d->offscreen);
        bmp::DeleteDC(d->memoryDc);
    }
    d->memoryDc = d->offscreen = d->previousBitmap = 0;
    DropPreloaded(d);
    if (d->palette) bmp::DeleteObject(d->palette);
    d->palette = 0;
    Release(d->textSearch);
    d->textSearch = nullptr;
    // Uses the local page pointer to close the 3D view, then zeroes the stored number so that it
    // is not closed twice.
    if (const uint32_t view = View3D(d)) {
        EEL3D_GetView(page, 6, VXLPARAM(view), 0);
        SetView3D(d, 0);
    }
    d->page = nullptr;
    DOC_DestroyViewDescriptors(docwin, 0);
    if (page) {
        OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
        // Another window on the document keeps it in the workspace.
        if (root && OBJ_GetReferenceTrace(root, VX_HERE) <= 1) CFG_RemoveDocumentFromWorkspace(root, 0);
        // Gives back the reference taken in viw_CreateDocumentWindow, after the removal above has
        // finished using the root.
        Release(root);
    }
    EDT_FreeBuildArea(d->buildArea);
    d->buildArea = nullptr;
    if (d->gui.hwnd) COM_UnregisterHWnd(d->gui.hwnd);
    // From now on Docwin rejects the object, so property calls return 0 or -1 and the destroy hook
    // skips it.
    d->magic = 0;
    // Reached with no active docwin left; otherwise the tool windows keep their contents.
    if (!COM_GetActiveDocwin()) {
        // The measurement, thumbnail and cross-section windows drop what they showed.
        for (VXHANDLE w : {COM_GetMeasurementWnd(), COM_GetThumbnailWnd(), COM_GetCrosSectionWnd()})
            if (w) win::PostMessage(w, VIW_PRIVATE_MESSAGE, VIW_CODE_NO_DOCWIN, 0);
        COM_UpdateMeasurementWnd();
        COM_UpdateThumbnailWnd();
        Services().refresh(REFRESH_MODEL_EXPLORER, nullptr);
        VIW_EnableFloatingWindows(nullptr, nullptr);
    }
    return 0;
}

// Makes the off-screen bitmap and selects it into the memory DC. An existing bitmap is kept if the
// colour mode is unchanged; its size is not compared, so a caller that has changed the display
// rectangle must pass force.
VX_EXPORT void VIW_CreateBmap(OBJ_Object* window, int32_t force) {
    DocwinRecord* d = Docwin(window);
    if (!d) return;
    const int32_t mode = ColourMode(window, d->page);
    if (mode == d->colourMode && !force && d->offscreen) return;
    d->colourMode = mode;
    if (d->offscreen) {
        // The old bitmap has to leave the DC before it can be deleted, and previousBitmap must
        // again hold the DC's original for VIW_Cleanup.
        bmp::SelectObject(d->memoryDc, d->previousBitmap);
        bmp::DeleteObject(d->offscreen);
        d->offscreen = d->previousBitmap = 0;
    }
    // At least one pixel each way, so an empty display rectangle still gives a valid 1 by 1
    // bitmap.
    const int32_t w = std::max(d->displayRect[2] - d->displayRect[0], 1);
    const int32_t h = std::max(d->displayRect[3] - d->displayRect[1], 1);
    bmp::HDC dc = bmp::GetDC(d->gui.hwnd);
    // Made to match the window's DC, not the memory DC: a new memory DC holds a monochrome bitmap,
    // and a bitmap made to match it would be monochrome too.
    bmp::HBITMAP b = dc ? bmp::CreateCompatibleBitmap(dc, w, h) : 0;
    if (dc) bmp::ReleaseDC(d->gui.hwnd, dc);
    // After a failure offscreen stays 0, so the next call tries again even without force.
    if (!b || !d->memoryDc) {
        if (b) bmp::DeleteObject(b);
        MSG_DispError(-1, kErrNoBitmap, kErrNoBitmap, 0, 0);
        return;
    }
    d->offscreen = b;
    d->previousBitmap = bmp::SelectObject(d->memoryDc, b);
}

// Reports an invalid docwin as 1, not -1 as the other calls here do, so test for nonzero.
VX_EXPORT int32_t VIW_ChangeDocwinSize(OBJ_Object* window, int32_t width, int32_t height) {
    if (!Docwin(window)) return 1;
    SizeDocwin(window, width, height);
    return 0;
}

VX_EXPORT VXLPARAM VIW_DetermineChange(OBJ_Object* object) { return DOC_Validate(object, 7, 1, 0); }

VX_EXPORT void VIW_EnableFloatingWindows(OBJ_Object*, OBJ_Object*) {}

} // extern "C"
