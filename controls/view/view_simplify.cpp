// The display simplifications of the shown page or one of its layers.
#include "view_control.h"
#include "view_engine.h"
#include "vx/csu.h"
#include "vx/isl.h"

namespace vx::view {

using namespace os::com;

namespace {

constexpr const char* kViewSimplifySource = "simplify";
// As a value this asks for the state to be switched, whatever it is now. It has nothing to do with
// the property number 30 that the wireframe methods use.
constexpr int32_t kToggle = 30;

} // namespace

#define VIEW_ENGINE_TEST                                                                          \
    if (!owner_->EngineReady()) return S_FALSE

// An id that names no object stands for the current page. The result is null when no page is shown
// either.
OBJ_Object* SimplifyPart::Target(int32_t id) {
    OBJ_Object* object = ViewControl::ObjectOf(id, kViewSimplifySource);
    return object ? object : owner_->CurrentPage();
}

// Hands out the stored value unchanged. Getters whose property is not a plain 0 or 1 convert it
// after this returns S_OK.
HRESULT SimplifyPart::Get(int32_t id, int32_t property, int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!value) return E_POINTER;
        *value = int32_t(ISL_GetViewProperty(owner_->Docwin(), Target(id), property));
        return S_OK;
    });
}

HRESULT SimplifyPart::GetShown(int32_t id, int32_t property, VARIANT_BOOL* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!value) return E_POINTER;
        *value = ISL_GetViewProperty(owner_->Docwin(), Target(id), property) != 0 ? 1 : 0;
        return S_OK;
    });
}

// Has no frame and no ready test of its own, so it must be called from inside a lambda that has
// both.
HRESULT SimplifyPart::ToggleWhenDifferent(int32_t id, int32_t value, int32_t current,
                                          int32_t (*toggle)(OBJ_Object*, OBJ_Object*)) {
    int32_t r = 0;
    // The commands can only switch, so a wanted state is reached by switching when it differs.
    // With current 1, a value of 1 does nothing and r stays 0, while 0 or kToggle runs the
    // command. Current has to be on the same scale as value for this to work.
    if (value == kToggle || value != current) r = toggle(owner_->Docwin(), Target(id));
    return ctl::MapCommandResult(r);
}

// Unlike ToggleWhenDifferent, a plain value is stored in the property directly and the command
// runs only for kToggle. The two flags say which of the two ways needs a repaint from here.
HRESULT SimplifyPart::ToggleOrSet(int32_t id, int32_t value, int32_t property,
                                  int32_t (*toggle)(OBJ_Object*, OBJ_Object*), bool redrawAfterStore,
                                  bool redrawAfterToggle) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        int32_t r = 0;
        if (value == kToggle) {
            r = toggle(owner_->Docwin(), Target(id));
            // The repaint does not depend on the command's result, which is still what the caller
            // gets.
            if (redrawAfterToggle) owner_->RedrawAndInvalidate();
        } else {
            // The store's own result is not looked at, so r stays 0 on this way.
            ISL_SetViewProperty(owner_->Docwin(), Target(id), property, VXLPARAM(value));
            if (redrawAfterStore) owner_->RedrawAndInvalidate();
        }
        return ctl::MapCommandResult(r);
    });
}

HRESULT SimplifyPart::SetOnly(int32_t id, VARIANT_BOOL value, int32_t property) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The cast drops the sign, so VARIANT_TRUE is stored as 65535, not -1. GetShown tests for
        // nonzero and reads it back as 1.
        ISL_SetViewProperty(owner_->Docwin(), Target(id), property, VXLPARAM(uint16_t(value)));
        owner_->RedrawAndInvalidate();
        return S_OK;
    });
}

// Writes one setter that compares the wanted value with the property as stored. It suits
// properties that hold the value the caller passes; put_Mirror is written out because its property
// does not. The command must take the docwin and then the object.
#define VIEW_RAW_TOGGLE(Name, property, toggle)                                                   \
    HRESULT SimplifyPart::put_##Name(int32_t id, int32_t value) {                                 \
        return ctl::MemberFrame([&] {                                                             \
            VIEW_ENGINE_TEST;                                                                     \
            const auto current = int32_t(ISL_GetViewProperty(owner_->Docwin(), Target(id), property)); \
            return ToggleWhenDifferent(id, value, current, toggle);                               \
        });                                                                                       \
    }

VIEW_RAW_TOGGLE(Invert, 1, CSU_ViewInvert)
VIEW_RAW_TOGGLE(Monochrome, 31, CSU_ViewMonochrome)
VIEW_RAW_TOGGLE(RowAndColumnDisplay, 34, CSU_ViewDisplayRowsCols)
VIEW_RAW_TOGGLE(Sample, 7, CSU_ViewSample)

HRESULT SimplifyPart::put_Mirror(int32_t id, int32_t value) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The property holds 4 for a mirrored view, so it is turned into 1 or 0 before the
        // comparison. Compared raw, a value of 1 would differ from 4 and switch an already
        // mirrored view back.
        const int32_t mirrored = ISL_GetViewProperty(owner_->Docwin(), Target(id), DOC_VIEW_MIRROR) == 4 ? 1 : 0;
        return ToggleWhenDifferent(id, value, mirrored, CSU_ViewMirror);
    });
}

// Repaints after storing a value but not after the command.
HRESULT SimplifyPart::put_Hairlines(int32_t id, int32_t value) {
    return ToggleOrSet(id, value, 29, CSU_ViewHairline, true, false);
}
// The only one of the four that repaints on both ways.
HRESULT SimplifyPart::put_Negative(int32_t id, int32_t value) {
    return ToggleOrSet(id, value, 2, CSU_ViewNegative, true, true);
}
// Repaints on neither way.
HRESULT SimplifyPart::put_ScaleToGray(int32_t id, int32_t value) {
    return ToggleOrSet(id, value, 10, CSU_ViewScaleToGray, false, false);
}
HRESULT SimplifyPart::put_Wireframes(int32_t id, int32_t value) {
    return ToggleOrSet(id, value, 30, CSU_ViewWireframe, true, false);
}

HRESULT SimplifyPart::get_Hairlines(int32_t id, int32_t* value) { return Get(id, 29, value); }
HRESULT SimplifyPart::get_Invert(int32_t id, int32_t* value) { return Get(id, 1, value); }
HRESULT SimplifyPart::get_Monochrome(int32_t id, int32_t* value) { return Get(id, 31, value); }
HRESULT SimplifyPart::get_Negative(int32_t id, int32_t* value) { return Get(id, 2, value); }
HRESULT SimplifyPart::get_RowAndColumnDisplay(int32_t id, int32_t* value) { return Get(id, 34, value); }
HRESULT SimplifyPart::get_Wireframes(int32_t id, int32_t* value) { return Get(id, 30, value); }

HRESULT SimplifyPart::get_Mirror(int32_t id, int32_t* value) {
    // This 4 is the property's number; the 4 in the next line is the value that means mirrored.
    const HRESULT hr = Get(id, 4, value);
    // The test for S_OK guards the pointer: after E_POINTER it is null, and after S_FALSE nothing
    // was written to it.
    if (hr == S_OK) *value = *value == 4 ? 1 : 0;
    return hr;
}
HRESULT SimplifyPart::get_Sample(int32_t id, int32_t* value) {
    const HRESULT hr = Get(id, 7, value);
    // Only a stored 1 counts as on; any other value reads as 0.
    if (hr == S_OK) *value = *value == 1 ? 1 : 0;
    return hr;
}
HRESULT SimplifyPart::get_ScaleToGray(int32_t id, int32_t* value) {
    const HRESULT hr = Get(id, 10, value);
    // Any nonzero value counts as on here, unlike in get_Sample.
    if (hr == S_OK) *value = *value != 0 ? 1 : 0;
    return hr;
}

// These four pairs take a VARIANT_BOOL and go through GetShown and SetOnly, so there is no toggle
// value: 30 would simply be stored as nonzero. Each write repaints the view. The getter and setter
// of a pair must use the same property number.
HRESULT SimplifyPart::get_ShowAnnotations(int32_t id, VARIANT_BOOL* v) { return GetShown(id, 32, v); }
HRESULT SimplifyPart::put_ShowAnnotations(int32_t id, VARIANT_BOOL v) { return SetOnly(id, v, 32); }
HRESULT SimplifyPart::get_ShowEraseOutlines(int32_t id, VARIANT_BOOL* v) { return GetShown(id, 26, v); }
HRESULT SimplifyPart::put_ShowEraseOutlines(int32_t id, VARIANT_BOOL v) { return SetOnly(id, v, 26); }
HRESULT SimplifyPart::get_ShowHotspots(int32_t id, VARIANT_BOOL* v) { return GetShown(id, 28, v); }
HRESULT SimplifyPart::put_ShowHotspots(int32_t id, VARIANT_BOOL v) { return SetOnly(id, v, 28); }
HRESULT SimplifyPart::get_ShowPasteOutlines(int32_t id, VARIANT_BOOL* v) { return GetShown(id, 27, v); }
HRESULT SimplifyPart::put_ShowPasteOutlines(int32_t id, VARIANT_BOOL v) { return SetOnly(id, v, 27); }

HRESULT SimplifyPart::MaximizeAnnotations() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The last number picks the direction: 1139 to maximise, 1138 to minimise. The
        // availability getters below ask about the same numbers, so each has to be changed
        // together with its method.
        return ctl::MapCommandResult(CSU_ViewMinMaxAnnotations(owner_->Docwin(), owner_->CurrentPage(), 1139));
    });
}
HRESULT SimplifyPart::MinimizeAnnotations() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_ViewMinMaxAnnotations(owner_->Docwin(), owner_->CurrentPage(), 1138));
    });
}
HRESULT SimplifyPart::get_MaximizeAnnotationsAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1139, r);
    });
}
HRESULT SimplifyPart::get_MinimizeAnnotationsAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1138, r);
    });
}

HRESULT SimplifyPart::put_StampVisible(int32_t pageID, int32_t value) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The toggle runs as a command on the object Target finds, with -1 in place of a state. A
        // plain value goes to the engine with pageID as given, so only the toggle falls back to
        // the current page. The two results are mapped by different functions for the same reason.
        if (value == kToggle)
            return ctl::MapCommandResult(CSU_ViewWatermark(owner_->Docwin(), Target(pageID), -1));
        return ctl::MapEngineResult(Engine().setWatermarkPageView(owner_->DocwinId(), uint32_t(pageID), value));
    });
}
HRESULT SimplifyPart::get_StampVisible(int32_t pageID, int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!value) return E_POINTER;
        // The engine writes straight through the caller's pointer, which is why it is tested
        // first. Nothing is converted here, and pageID is passed on without going through Target.
        return ctl::MapEngineResult(Engine().getWatermarkPageView(owner_->DocwinId(), uint32_t(pageID), value));
    });
}

} // namespace vx::view
