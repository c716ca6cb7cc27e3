// IUserTools: the drawing tool through the engine API's tool property of the window, the
// page's active edit layer, the two snaps of the page's view record, the layer dialogs, a
// layer moved over another, and single objects selected or deleted.
#include "mark_control.h"

#include "vx/csl_handlers.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/edt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sel_os.h"

namespace vx::mark {

using namespace os::com;

namespace {

constexpr int32_t kToolProperty = 4114;
constexpr int32_t kMarkToolsActiveEdit = 18;
constexpr int32_t kViewRecord = 35;
constexpr int kOrtho = 0, kGrid = 1;

// Null gives id 0, so callers pass a missing window or layer straight through. get_ActiveLayer
// relies on this: with no active layer it reports 0 instead of failing.
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0; }

} // namespace

// The tool number goes to the engine as given, and nothing is kept here: get_ActiveTool asks the
// engine again, so a refused tool shows up only as the mapped result of this call.
HRESULT UserToolsPart::put_ActiveTool(int32_t tool) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(IMPL_SetProperty(IdOf(owner_->Docwin()), kToolProperty, 0, tool));
    });
}

HRESULT UserToolsPart::get_ActiveTool(int32_t* tool) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!tool) return E_POINTER;
        int32_t t = 0;
        // t starts at 0 and is handed out whatever r says, so if the engine refuses and leaves t
        // alone, the caller reads 0 together with the mapped error.
        const int32_t r = IMPL_GetProperty(IdOf(owner_->Docwin()), kToolProperty, 0, &t);
        *tool = t;
        return ctl::MapEngineResult(r);
    });
}

// Refusals come back as S_FALSE and leave the active layer as it was; no refused id clears it.
// Clearing takes an explicit 0.
HRESULT UserToolsPart::put_ActiveLayer(int32_t layerID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* docwin = owner_->Docwin();
        OBJ_Object* page = owner_->Page();
        // The active layer is a view property of one window and one page, so even clearing it
        // needs a current page.
        if (layerID == 0) {
            if (!page) return S_FALSE;
            ISL_SetViewProperty(docwin, page, kMarkToolsActiveEdit, 0);
            return S_OK;
        }
        OBJ_Object* layer = OBJ_GetObjectFromIDTrace(uint32_t(layerID), __FILE__, __LINE__);
        // The order matters: the null test guards the type query, and the type test guards the
        // read of a property that belongs to layers. Raster layers are turned away too.
        if (!layer || OBJ_GetTypeTrace(layer, __FILE__, __LINE__) != OBJ_TYPE_LAYER ||
            ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER)
            return S_FALSE;
        // A layer of a page the window does not show would take the drawing where no one
        // sees it: only a layer of the current page becomes active.
        if (!page || OBJ_GetParentTrace(layer, __FILE__, __LINE__) != page) return S_FALSE;
        // The view property holds the layer object itself, not its id; get_ActiveLayer turns it
        // back into an id.
        ISL_SetViewProperty(docwin, page, kMarkToolsActiveEdit, VXLPARAM(layer));
        return S_OK;
    });
}

HRESULT UserToolsPart::get_ActiveLayer(int32_t* layerID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!layerID) return E_POINTER;
        *layerID = 0;
        OBJ_Object* docwin = owner_->Docwin();
        OBJ_Object* page = owner_->Page();
        // 0 has two meanings told apart by the result: S_FALSE when there is no window, no page or
        // no view descriptor for the page in this window, S_OK when the view exists but no layer
        // is active.
        if (!docwin || !page || !DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return S_FALSE;
        *layerID = int32_t(IdOf(owner_->ActiveLayer()));
        return S_OK;
    });
}

HRESULT UserToolsPart::ActiveLayerDialog() {
    return ctl::MemberFrame(
        [&] { return ctl::MapCommandResult(CSU_LayerActive(owner_->Docwin(), owner_->Page())); });
}

HRESULT UserToolsPart::get_ActiveLayerDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1213, r); });
}

// Unlike the other members, this one and get_ErrorMessage add no MemberFrame here and hand the
// owner's result back unchanged.
HRESULT UserToolsPart::BindToViewControl(IDispatch* viewDispatch) { return owner_->BindToViewControl(viewDispatch); }

HRESULT UserToolsPart::get_ErrorMessage(int16_t errorID, BSTR* r) { return owner_->get_ErrorMessage(errorID, r); }

HRESULT UserToolsPart::MoveLayer(int32_t layerID, int32_t relLayerID, int32_t x1, int32_t y1) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(IMPL_MoveLayer(uint32_t(layerID), uint32_t(relLayerID), 0, x1, y1, 0, 0));
    });
}

HRESULT UserToolsPart::MoveLayerDialog() {
    return ctl::MemberFrame([&] { return ctl::MapCommandResult(CSU_MoveLayer(owner_->Docwin())); });
}

HRESULT UserToolsPart::get_MoveLayerDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1221, r); });
}

// Any which other than kOrtho means the grid flag. Without a page or a view record the answer is 0
// with S_OK, which a caller cannot tell from a snap that is off.
HRESULT UserToolsPart::GetSnap(int which, int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!value) return E_POINTER;
        *value = 0;
        OBJ_Object* page = owner_->Page();
        auto* dsp = page ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(owner_->Docwin(), page, kViewRecord))
                         : nullptr;
        if (dsp && dsp->more[which == kOrtho ? EDT_DSP_SNAP_ORTHO : EDT_DSP_SNAP_GRID]) *value = 1;
        return S_OK;
    });
}

// Two routes: a toggle runs the engine's command and maps its result, while a plain value is
// written straight into the view record that GetSnap reads.
HRESULT UserToolsPart::PutSnap(int which, int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* docwin = owner_->Docwin();
        OBJ_Object* page = owner_->Page();
        // Tested before the value is reduced to 0 or 1 below; otherwise the toggle constant would
        // be stored as a fixed state.
        if (value == ctl::VN_TOGGLE)
            return ctl::MapCommandResult(which == kOrtho ? CSU_ToggleSnapOrtho(docwin, page)
                                                         : CSU_ToggleSnapGrid(docwin, page));
        auto* dsp = page ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, kViewRecord)) : nullptr;
        // The flag is kept as exactly 0 or 1: -1 and 5 both store 1. With no view record nothing
        // is stored, and the result is still S_OK.
        if (dsp) dsp->more[which == kOrtho ? EDT_DSP_SNAP_ORTHO : EDT_DSP_SNAP_GRID] = value != 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT UserToolsPart::get_SnapToRightAngles(int32_t* ortho) { return GetSnap(kOrtho, ortho); }
HRESULT UserToolsPart::put_SnapToRightAngles(int32_t ortho) { return PutSnap(kOrtho, ortho); }
HRESULT UserToolsPart::get_SnapToGrid(int32_t* snap) { return GetSnap(kGrid, snap); }
HRESULT UserToolsPart::put_SnapToGrid(int32_t snap) { return PutSnap(kGrid, snap); }

HRESULT UserToolsPart::get_SnapToRightAnglesAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1168, r); });
}

HRESULT UserToolsPart::get_SnapToGridAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1169, r); });
}

HRESULT UserToolsPart::get_ToolAvailability(int32_t tool, int32_t* r) {
    // Callers pass the API's tool number; Availability expects the engine's own numbering, hence
    // the conversion first.
    return ctl::MemberFrame([&] { return owner_->Availability(IMPL_ConvertToolFromAPI(tool), r); });
}

HRESULT UserToolsPart::SelectVectorObject(int32_t layerID, int32_t VectorObjectID, VARIANT_BOOL ToSelect) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(
            IMPL_SelectVectorObject(uint32_t(layerID), uint32_t(VectorObjectID), int16_t(ToSelect)));
    });
}

HRESULT UserToolsPart::DeleteVectorObject(int32_t layerID, int32_t VectorObjectID) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(IMPL_DeleteVectorObject(uint32_t(layerID), uint32_t(VectorObjectID)));
    });
}

} // namespace vx::mark
