// The layers of the shown page: their display colour and visibility, and the engine's
// layer colour, compare and display dialogs.
#include "view_control.h"
#include "vx/csl_handlers.h"
#include "vx/impl.h"
#include "vx/isl.h"

namespace vx::view {

using namespace os::com;

namespace {
constexpr const char* kViewLayersSource = "layers";
} // namespace

// The return leaves the enclosing lambda, not the method, so MemberFrame is what receives S_FALSE.
// Where a lambda names no return type, S_FALSE has to have the same type as its other returns.
// S_FALSE passes a SUCCEEDED test, so a caller has to compare with S_OK to know that out values
// were written.
#define VIEW_ENGINE_TEST                                                                          \
    if (!owner_->EngineReady()) return S_FALSE

// Layer 0 is the first layer of the current page.
uint32_t LayerPart::LayerId(int32_t layerID) {
    if (layerID != 0) return uint32_t(layerID);
    OBJ_Object* page = owner_->CurrentPage();
    // With no page shown, first stays null and IdOf is asked about null; the engine call that
    // follows then judges the id it gets.
    OBJ_Object* first = page ? OBJ_GetFirstChildTrace(page, kViewLayersSource, __LINE__) : nullptr;
    return ViewControl::IdOf(first, kViewLayersSource);
}

// Red goes into bits 16 to 23 and blue into the lowest byte, so r 0x12, g 0x34, b 0x56 give
// 0x123456. This is the reverse of a Windows COLORREF. The masks keep a negative 16-bit part from
// spilling its sign bits into the other bytes.
HRESULT LayerPart::get_Color(int32_t layerID, int32_t* color) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!color) return E_POINTER;
        int16_t r = 0, g = 0, b = 0;
        // The parts start at 0 and the colour is stored before the result is mapped, so after a
        // failed call the caller reads black unless the engine wrote something.
        const int32_t result = IMPL_GetLayerRGBColor(owner_->DocwinId(), LayerId(layerID), &r, &g, &b);
        *color = (int32_t(r & 0xFF) << 16) | (int32_t(g & 0xFF) << 8) | int32_t(b & 0xFF);
        return ctl::MapEngineResult(result);
    });
}

HRESULT LayerPart::put_Color(int32_t layerID, int32_t value) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // Splits the value in the order get_Color packs it. Bits 24 to 31 are dropped, so
        // 0xFF123456 sets the same colour as 0x123456.
        const auto v = uint32_t(value);
        return ctl::MapEngineResult(IMPL_SetLayerRGBColor(owner_->DocwinId(), LayerId(layerID), int16_t((v >> 16) & 0xFF),
                                                          int16_t((v >> 8) & 0xFF), int16_t(v & 0xFF)));
    });
}

HRESULT LayerPart::LayerColorDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_LayerColor(owner_->Docwin(), owner_->CurrentPage()));
    });
}

HRESULT LayerPart::LayerCompareDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_LayerCompare(owner_->Docwin(), owner_->CurrentPage()));
    });
}

HRESULT LayerPart::LayerDisplayDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The result is kept until the redraw is done, so the caller learns how the dialog ended.
        const int32_t r = CSU_LayerDisplay(owner_->Docwin(), owner_->CurrentPage());
        // Whatever the dialog did, the layers shown may differ from what is painted.
        owner_->RedrawAndInvalidate(false);
        return ctl::MapCommandResult(r);
    });
}

HRESULT LayerPart::get_Visible(int32_t layerID, VARIANT_BOOL* visible) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!visible) return E_POINTER;
        int16_t flag = 0;
        // The flag starts at 0, so a call that writes nothing leaves the layer reading as hidden.
        // A shown layer reads as 1, not as VARIANT_TRUE, which is -1.
        const int32_t r = IMPL_GetDisplayLayer(owner_->DocwinId(), uint32_t(layerID), &flag);
        *visible = flag != 0 ? 1 : 0;
        return ctl::MapEngineResult(r);
    });
}

HRESULT LayerPart::put_Visible(int32_t layerID, VARIANT_BOOL value) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The cast through int16_t keeps the sign: VARIANT_TRUE reaches the engine as -1, not as
        // 65535.
        return ctl::MapEngineResult(IMPL_SetDisplayLayer(owner_->DocwinId(), uint32_t(layerID), int32_t(int16_t(value))));
    });
}

// This and the two getters below run the same ready test as the dialogs they describe; on S_FALSE
// the caller's r is left as it was.
HRESULT LayerPart::get_LayerColorDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1215, r);
    });
}

HRESULT LayerPart::get_LayerCompareDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1224, r);
    });
}

HRESULT LayerPart::get_LayerDisplayDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1214, r);
    });
}

} // namespace vx::view
