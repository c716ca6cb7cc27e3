// Watermarks: the "Banner" text layer of a page built from the WATERMARK settings and shown
// at a fixed place in the window, and throwing them all away.
#include "doc_view_records.h"
#include "doc_watermark_text.h"
#include "vx/later.h"
#include "vx/viw.h"

#include "os/clock.h"
#include "os/profile.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vx::doc;

namespace {

// Builds a watermark as formatted text, reads that text into a new layer and hangs the layer on
// the page through DOC_PROP_WATERMARK. createWatermarks walks from a document down to its pages
// and takes a page's size and origin from the first document window showing it, so that window's
// maps are set before the size is read. buildWatermark collects the settings and token values,
// makes the layer's views and reads the text in, and refreshViews then brings the windows up to
// date. DOC_UpdateAllWatermarks clears the property and repaints; it builds nothing itself.
constexpr size_t kPictureMax = 80; // the date plug-in writes into a buffer of ours

bool hasDynamicLayer(OBJ_Object* page) {
    for (OBJ_Object* c = firstChild(page); c; c = nextSibling(c))
        if (LayerRecord* l = layerRec(c); l && l->kind == DOC_LAYER_DYNAMIC) return true;
    return false;
}

// Serves times as well as dates: contextFor passes it the picture from timePicture. A result count
// of zero or less gives an empty string, so the token expands to nothing.
std::string currentDate(const std::string& picture) {
    char out[512] = "";
    std::string p = picture.substr(0, kPictureMax);
    int32_t n = ETX_CurrentDate(out, p.c_str());
    if (n <= 0) return std::string();
    out[sizeof out - 1] = 0;
    return out;
}

// Follows the user's regional settings. With iTime "0", iTLZero "1" and sTime ":" the picture is
// "hh:mm:ss tt"; with iTime "1" and iTLZero "0" it is "H:mm:ss".
std::string timePicture() {
    bool twelve = os::profile::GetSystemString("intl", "iTime", "0") == "0";
    std::string h = twelve ? "h" : "H";
    if (os::profile::GetSystemString("intl", "iTLZero", "0") != "0") h += h;
    std::string sep = os::profile::GetSystemString("intl", "sTime", ":");
    std::string picture = h + sep + "mm" + sep + "ss";
    if (twelve) picture += " tt";
    return picture;
}

// `found` tells an attribute that exists but is empty from one that is absent, since both return
// an empty string. The text ends at the first NUL or after `size` bytes, so the stored value needs
// no terminator.
std::string attributeText(OBJ_Object* owner, const char* name, bool* found) {
    int32_t size = 0;
    auto* v = static_cast<const char*>(ISL_GetUserAttribute(owner, name, &size));
    *found = v != nullptr;
    return v && size > 0 ? std::string(v, strnlen(v, size_t(size))) : std::string();
}

bool lookUp(void* user, const char* name, std::string* value) {
    auto* page = static_cast<OBJ_Object*>(user);
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    // The last entry is null on purpose: a null owner asks for the engine-wide attribute. The
    // first two are skipped when null, otherwise a missing page would ask engine-wide too early. A
    // page that is its own root is asked once.
    OBJ_Object* owners[3] = {page, root != page ? root : nullptr, nullptr};
    for (int i = 0; i < 3; i++) {
        if (i < 2 && !owners[i]) continue;
        bool found = false;
        *value = attributeText(owners[i], name, &found);
        if (found) return true;
    }
    return false;
}

// The page number is that of the page being built, while the page count, file and document names
// come from contextPage's root. With a null contextPage the count is 0 and the names stay empty,
// but date, time and user are still filled.
WatermarkContext contextFor(OBJ_Object* contextPage, int32_t pageNumber) {
    WatermarkContext c;
    c.page = pageNumber;
    OBJ_Object* root = contextPage ? OBJ_GetRootTrace(contextPage, VX_HERE) : nullptr;
    c.pages = root ? int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0)) : 0;
    if (auto* storage = root ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(root, DOC_PROP_SOURCE)) : nullptr) {
        char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = "";
        if (FLR_GetFullFilename(storage, full)) {
            c.fullFileName = full;
            char folder[FLR_FOLDER_SIZE] = "", name[FLR_NAME_SIZE] = "";
            if (FLR_SplitPath(full, folder, name) == 0) c.fileName = name;
        }
    }
    if (auto* name = root ? reinterpret_cast<const char*>(ISL_GetProperty(root, DOC_PROP_NAME)) : nullptr)
        c.documentName = name;
    c.date = currentDate(os::profile::GetShortDateFormat());
    c.time = currentDate(timePicture());
    bool found = false;
    c.userId = attributeText(nullptr, "UserID", &found);
    c.attribute = lookUp;
    // lookUp casts this pointer back to the page, so the context must not be used after the page
    // is gone.
    c.user = contextPage;
    return c;
}

// The page current in the active document window gives the tokens their document.
OBJ_Object* contextPage(OBJ_Object* page) {
    if (OBJ_Object* win = COM_GetActiveDocwin())
        if (auto* p = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(win, ISL_WINPROP_PAGE))) return p;
    return page;
}

// The layer answers 0 or -1; a fault inside the reader leaves it attached, maybe empty.
VXSTATUS readText(OBJ_Object* layer, const char* text, size_t length) {
    OBJ_Object* handle = nullptr;
    // The length includes the terminating NUL. The memory file is opened on the caller's text,
    // which stays alive until the close below.
    if (FLR_OpenMemory(text, FLR_READ, int32_t(length + 1), &handle) != 0) return -1;
    VXSTATUS r;
    try {
        r = TXT_ReadRTFFile(layer, 0, handle, 0, 0);
    } catch (...) {
        r = -1;
    }
    FLR_Close(handle);
    return r;
}

// At 1200 by 1200 the second factor of MPL_SetMap is 1200 / 1200 = 1 and the first is 1200 over
// the map's page resolution. The std::max calls keep a zero resolution from becoming a divisor.
void setUpMap(OBJ_Object* layer, int32_t width, int32_t height, int32_t xres, int32_t yres, int32_t x, int32_t y) {
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_ROWS_AND_COLUMNS, 0);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    if (!map) return;
    MPL_SetElemMap(xres, yres, 0, 0, map);
    MPL_SetCOMPloc(x, y, width, height, map);
    MPL_SetMap(double(yres) / std::max(1, MPL_GetPAGEres(map)), double(xres) / std::max(1, yres), 0, 0, map);
    MPL_SetDISPsize(width, height, map);
    MPL_Rect mer;
    if (MPL_GetMER(&mer, map) == 0) MPL_SetDISPloc(&mer, map);
}

} // namespace

namespace vx::doc {

// The formatted text of a page's watermark; empty without watermark messages.
std::string watermarkText(OBJ_Object* page, int32_t pageNumber, int32_t width, int32_t height) {
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    // An empty result is how buildWatermark learns that there is no layer to make.
    if (!wm || !wm->hasMessages) return std::string();
    WatermarkLayout layout;
    layout.font = wm->font;
    layout.colour = wm->colour;
    layout.fontUnit = wm->fontSize.unit;
    layout.fontValue = wm->fontSize.value;
    for (int i = 0; i < 8; i++) layout.cells[i] = wm->messages[i];
    layout.outlined = hasDynamicLayer(page) && !wm->topmost;
    std::unique_ptr<char[]> buffer(new char[kWatermarkTextSize]);
    size_t n = buildWatermarkText(layout, contextFor(contextPage(page), pageNumber), width, height, buffer.get(),
                                  kWatermarkTextSize);
    return std::string(buffer.get(), n);
}

VXSTATUS buildWatermark(OBJ_Object* page, int32_t pageNumber, int32_t width, int32_t height, int32_t xres,
                        int32_t yres, int32_t x, int32_t y) {
    // The old watermark goes before the new text is known, so a page whose messages were removed
    // from the settings ends up with none.
    ISL_SetProperty(page, DOC_PROP_WATERMARK, 0);
    std::string text = watermarkText(page, pageNumber, width, height);
    if (text.empty()) return 0;
    OBJ_Object* layer = DOC_CreateNewLayer(8, 0);
    if (!layer) return -1;
    ISL_SetProperty(layer, DOC_PROP_NAME, VXLPARAM("Banner"));
    ISL_SetProperty(layer, DOC_PROP_FIT_TO_WINDOW, 1);
    // Until the page has accepted the layer, a failure must release it here. Later failures leave
    // it attached and are only reported through the result.
    if (ISL_SetProperty(page, DOC_PROP_WATERMARK, VXLPARAM(layer)) != 0) {
        release(layer);
        return -1;
    }
    DOC_NewView(nullptr, layer);
    setUpMap(layer, width, height, xres, yres, x, y);
    // The windows' views copy the default map: made after it is set up, they read the
    // watermark's elements in its own units, not in a fresh map's.
    for (int32_t i = 0; i < tripleCount(); i++) {
        OBJ_Object *v, *o;
        tripleAt(i, &v, &o, nullptr);
        if (v && o == page) DOC_NewView(v, layer);
    }
    VXSTATUS r = readText(layer, text.c_str(), text.size());
    // The elements are read in relative to the map's zero, so they are shifted by the page's
    // origin, converted from page to work units. A page starting at 0, 0 needs no move.
    if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP))) {
        int32_t dx = MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(x, map));
        int32_t dy = MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(y, map));
        if (dx || dy) vx::later::Get().elements.moveElements(layer, dx, dy);
    }
    return r;
}

} // namespace vx::doc

namespace {

// Accepts a page or a whole document. The search stops at the first document window with a
// descriptor for the object, and the temporary view list is destroyed on the way out, whatever was
// found.
OBJ_Object* firstDocwinShowing(OBJ_Object* object) {
    OBJ_Object* views = viewsShowing(object, 0, true);
    OBJ_Object* found = nullptr;
    for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n && !found; i++) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        if (typeOf(v) == OBJ_TYPE_DOCWIN && findDescriptor(v, object)) found = v;
    }
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    return found;
}

// With `maps` set, `page` is a single page: its maps are recomputed per view and just the windows
// whose current page it is are repainted. Without it, every listed view is repainted and the maps
// are left as they are, which suits a whole document.
void refreshViews(OBJ_Object* page, bool maps) {
    OBJ_Object* views = viewsShowing(page, 0, true);
    for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n; i++) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        // A merge's page utility keeps maps of its own, moved band by band: window maps would
        // throw the band off the page. The renderer places the watermark there.
        if (maps && typeOf(v) != OBJ_TYPE_UTILINFO && exactDescriptor(v, page)) DOC_Set(page, DOC_SET_MAPS, VXLPARAM(v), 0);
        if (!maps || reinterpret_cast<OBJ_Object*>(ISL_GetProperty(v, ISL_WINPROP_PAGE)) == page)
            VIW_UpdateWindow(v, 1035);
    }
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
}

// Anything that is not a page is descended into, and the first failing child ends the walk with
// -1. A page that no document window shows counts as success and gets no watermark.
VXSTATUS createWatermarks(OBJ_Object* o) {
    if (!isPage(o)) {
        for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c))
            if (createWatermarks(c) != 0) return -1;
        return 0;
    }
    OBJ_Object* view = firstDocwinShowing(o);
    if (!view) return 0;
    DOC_Set(o, DOC_SET_MAPS, VXLPARAM(view), 0);
    PageView* p = pageView(exactDescriptor(view, o));
    if (!p) return 0;
    const int32_t* w = p->dsp.workRect;
    // The rectangle is stored as x1, x2, y1, y2. The subtraction is done in 64 bits because
    // -2000000000 to 2000000000 is 4000000000 wide, which does not fit int32_t; such a page is
    // skipped.
    int64_t width = int64_t(w[1]) - w[0], height = int64_t(w[3]) - w[2];
    VXSTATUS r = 0;
    if (width > 0 && height > 0 && width < INT32_MAX && height < INT32_MAX) {
        r = buildWatermark(o, int32_t(DOC_Get(o, DOC_GET_PAGE_NUMBER, 0, 0)), int32_t(width), int32_t(height), 1200,
                           1200, w[0], w[2]);
        // Tests the attached layer and not `r`, because a failed read can still leave a layer on
        // the page that the windows have to show.
        if (docRec(o)->watermark) refreshViews(o, true);
    }
    return r;
}

} // namespace

VXSTATUS DOC_CreateWatermarks(OBJ_Object* object) {
    if (!isDoc(object)) return -1;
    // Status messages are blocked during the build; the saved state is put back at the end on both
    // success and failure.
    int32_t state = COM_StatusBlockMessages();
    VXSTATUS r = createWatermarks(object);
    if (OBJ_Object* view = firstDocwinShowing(object)) {
        MPL_Rect extent{0, 0, 0, 0};
        DOC_Get(object, DOC_GET_EXTENT, 0, VXLPARAM(&extent));
        DocRecord* d = docRec(object);
        // The object's own watermark is placed over its extent once the layer exists. An extent
        // with x1 and x2 both zero counts as unknown and leaves the layer where it is.
        if (d && d->watermark && (extent.x1 || extent.x2)) VDS_Func(view, VDS_PLACE_LAYER, d->watermark, VXLPARAM(&extent));
    }
    COM_StatusRestoreMsgState(state);
    return r;
}

void DOC_UpdateAllWatermarks(void) {
    int32_t n = CFG_GetNumInWorkspace();
    for (int32_t i = 0; i < n; i++) {
        OBJ_Object* doc = nullptr;
        int32_t windows = 0;
        if (CFG_GetDocument(uint16_t(i), &doc, &windows) != 0 || !doc) continue;
        for (OBJ_Object* p = firstPageBelow(doc); p; p = pageNext(p, false))
            if (isPage(p)) ISL_SetProperty(p, DOC_PROP_WATERMARK, 0);
        // Repaints once per document, after all its pages have lost their watermark.
        refreshViews(doc, false);
    }
}
