// The tool a document window draws with, and the page's active edit and raster layers in it.
#include <cstdint>

#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

// Keeps the active edit and raster layers as view properties of a window and page pair, and reads
// or changes the window's tool through them. Entry points open a call frame, turn ids into objects
// while noting failures, and return the noted result before they change the window. Both tool
// calls insist on an active edit layer. Activating a layer loads its data first if needed, then
// makes it visible, stores it in the slot for its kind and repaints the window.
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kWindowHandle = 109;
constexpr int32_t kLayerKind = 106;
constexpr int32_t kDataLoaded = 114;
constexpr int32_t kLayerFormat = 132;
constexpr int32_t kViewVisible = 11;
constexpr int32_t kViewEditLayer = 18;
constexpr int32_t kViewRasterLayer = 19;
// Read with a null object, so it is a setting for the whole engine and not for one layer.
constexpr int32_t kWritableOnly = 65539;
constexpr int32_t kRepaint = 1042;
// Either bit is enough, because the test is for a nonzero overlap: a format of 0x2000000 passes,
// one of 0x1000000 does not.
constexpr uint32_t kEditWritable = 0x8000000u | 0x2000000u;

// Keeps the low 32 bits of an address, so the result suits the trace formats but cannot be turned
// back into a pointer on a 64-bit build.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// A null object gives id 0, which is how an empty slot reaches the caller of GetActiveLayer.
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }

// Kind 1 is left out because callers treat it as the raster kind; kinds such as 5, 9 and 10 can be
// activated in neither slot.
bool IsEditKind(int32_t kind) {
    return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 11;
}

OBJ_Object* ViewLayer(OBJ_Object* docwin, OBJ_Object* page, int32_t slot) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, slot));
}

// Raster layers are judged by the format id taken out of the property, other kinds by flag bits in
// the same property, so the kind must be known first.
bool Writable(OBJ_Object* layer, int32_t kind) {
    const VXLPARAM format = ISL_GetProperty(layer, kLayerFormat);
    if (kind == 1) return FMT_IsWritableRasterFormat(FMT_FormatId(format)) != 0;
    return (uint32_t(format) & kEditWritable) != 0;
}

// The window's GUI record, or false when its window is gone.
bool WindowGui(OBJ_Object* docwin, COM_GUI* gui) {
    // The stored handle can outlive its window, hence the second test. On false the record is left
    // unset and must not be used.
    auto hwnd = VXHANDLE(ISL_GetProperty(docwin, kWindowHandle));
    if (!hwnd || !os::window::IsWindow(hwnd)) return false;
    COM_InitGUI(gui);
    gui->hwnd = hwnd;
    return true;
}

// Loads a layer's data; a layer that fails goes back to its place in the page, since the
// loader takes a failed layer out of the tree.
bool LoadInPlace(OBJ_Object* page, OBJ_Object* layer) {
    // Must be read before loading: once the loader has unlinked the layer, its position can no
    // longer be asked for.
    OBJ_Object* before = OBJ_GetPrevSiblingTrace(layer, VX_HERE);
    // This hold keeps the layer valid when the loader removes it from the tree. It ends either
    // with the page or in the release at the bottom.
    OBJ_AddReferenceTrace(layer, VX_HERE);
    const bool loaded = DOC_LoadAllData(layer) == 0;
    if (!loaded && OBJ_GetParentTrace(layer, VX_HERE) != page) {
        // The neighbour may have left the page during the load as well, and a place after it would
        // then mean nothing.
        if (before && OBJ_GetParentTrace(before, VX_HERE) != page) before = nullptr;
        // Marked present while it is linked, or the window's link step would load it again;
        // the page takes over the hold that kept it alive.
        ISL_SetProperty(layer, kDataLoaded, 1);
        const bool back = OBJ_InsertObjectTrace(page, before, layer, VX_HERE) == 0;
        // Back to 0, so that the next activation sees the data as absent and tries the load again.
        ISL_SetProperty(layer, kDataLoaded, 0);
        if (back) return false;
    }
    // Reached when the load worked, when the layer never left the page, or when it could not be
    // put back. In each case the extra hold is still ours to drop.
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    return loaded;
}

} // namespace

int32_t IMPL_GetActiveTool(int32_t* pTool, uint32_t docwinID, uint32_t pageID) {
    VN_IMPL_FRAME("GetActiveTool", "pTool=%#lX, docwinID=%lu, pageID=%lu", Ptr(pTool), (unsigned long)docwinID,
                  (unsigned long)pageID);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = docwin ? call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE) : nullptr;
    // The tool belongs to the window, yet it is reported only while the page has an active edit
    // layer.
    if (page) call.Check(ViewLayer(docwin, page, kViewEditLayer) != nullptr, VN_ERR_NO_ACTIVE_EDIT);
    call.Check(pTool != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Out(pTool, API_ConvertToolToAPI(VIW_GetCurrentTool(docwin)), "*pTool=%d");
    return 0;
}

int32_t IMPL_SetActiveTool(uint32_t docwinID, uint32_t pageID, int32_t tool) {
    VN_IMPL_FRAME("SetActiveTool", "docwinID=%lu, pageID=%lu, tool=%d", (unsigned long)docwinID,
                  (unsigned long)pageID, int(tool));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = docwin ? call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE) : nullptr;
    OBJ_Object* edit = page ? ViewLayer(docwin, page, kViewEditLayer) : nullptr;
    if (page) call.Check(edit != nullptr, VN_ERR_NO_ACTIVE_EDIT);
    if (call.Failed()) return call.Result();
    // Tool 0 means no tool and takes the deselect path below; other values are converted to the
    // engine's number and run as a tool command.
    if (tool != 0)
        return call.Finish(CSU_ToolCommand(docwin, page, IMPL_ConvertToolFromAPI(tool)) != 0 ? VN_ERR_FAILURE : 0);
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = VXHANDLE(ISL_GetProperty(docwin, kWindowHandle));
    EDT_DeselectTool(&gui, edit);
    return 0;
}

int32_t IMPL_GetActiveLayer(uint32_t docwinID, uint32_t pageID, uint32_t* pActiveRaster, uint32_t* pActiveLayer) {
    VN_IMPL_FRAME("GetActiveLayer", "docwinID=%lu, pageID=%lu, pActiveRaster=%#lX, pActiveLayer=%#lX",
                  (unsigned long)docwinID, (unsigned long)pageID, Ptr(pActiveRaster), Ptr(pActiveLayer));
    // Cleared before the checks, so a failed call leaves zeros and not old ids. Either pointer may
    // be null.
    if (pActiveRaster) *pActiveRaster = 0;
    if (pActiveLayer) *pActiveLayer = 0;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = docwin ? call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_OBJECT) : nullptr;
    if (call.Failed()) return call.Result();
    // Both ids are read whichever pointers were given, because the trace line reports the two
    // together.
    const uint32_t raster = IdOf(ViewLayer(docwin, page, kViewRasterLayer));
    const uint32_t edit = IdOf(ViewLayer(docwin, page, kViewEditLayer));
    if (pActiveRaster) *pActiveRaster = raster;
    if (pActiveLayer) *pActiveLayer = edit;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*pActiveRaster=%ld, *pActiveLayer=%ld", long(raster),
                          long(edit));
    return 0;
}

int32_t IMPL_SetActiveLayer(uint32_t docwinID, uint32_t layerID, int32_t isActive) {
    VN_IMPL_FRAME("SetActiveLayer", "docwinID=%lu, layerID=%lu, isActive=%d", (unsigned long)docwinID,
                  (unsigned long)layerID, int(isActive));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    // The caller names no page: the window's current page is used, and a layer of another page is
    // refused.
    OBJ_Object* page =
        docwin ? call.Need(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)), VN_ERR_INVALID_OBJECT)
               : nullptr;
    OBJ_Object* layer = page ? call.Need(API_LayerOfPage(page, layerID), VN_ERR_INVALID_OBJECT) : nullptr;
    if (call.Failed()) return call.Result();
    const auto kind = int32_t(ISL_GetProperty(layer, kLayerKind));
    call.Check(kind == 1 || IsEditKind(kind), VN_ERR_INVALID_OBJECT);
    // Applies to switching a layer off as well as on, since it runs before isActive is looked at.
    if (!call.Failed() && ISL_GetProperty(nullptr, kWritableOnly) != 0)
        call.Check(Writable(layer, kind), VN_ERR_NOT_ALLOWED);
    COM_GUI gui;
    if (!call.Failed()) call.Check(WindowGui(docwin, &gui), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    // Raster and edit layers have separate slots, so activating one kind leaves the other kind's
    // active layer alone.
    const int32_t slot = kind == 1 ? kViewRasterLayer : kViewEditLayer;
    if (isActive) {
        // A layer whose data cannot be loaded (its file gone) stays in its page: releasing it
        // would drop it from the document at the next save.
        if (ISL_GetProperty(layer, kDataLoaded) == 0 && !LoadInPlace(page, layer))
            return call.Finish(VN_ERR_INVALID_OBJECT);
        ISL_SetViewProperty(docwin, layer, kViewVisible, 1);
        ISL_SetViewProperty(docwin, page, slot, VXLPARAM(layer));
    } else if (ViewLayer(docwin, page, kViewEditLayer) == layer) {
        ISL_SetViewProperty(docwin, page, kViewEditLayer, 0);
    } else if (ViewLayer(docwin, page, kViewRasterLayer) == layer) {
        ISL_SetViewProperty(docwin, page, kViewRasterLayer, 0);
    } else {
        // The layer was not active, so nothing changed: success, without a repaint.
        return 0;
    }
    VIW_UpdateWindow(docwin, kRepaint);
    return 0;
}
