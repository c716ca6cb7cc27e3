// IVectorProperties, the tool and object attributes: the two routines that turn a tool and
// a scope into the engine's attribute calls, the value rules of each member, and the
// preference, change-text and symbol dialogs.
#include <cmath>

#include "mark_control.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_tool_attributes.h"
#include "vx/stubs.h"

namespace vx::mark {

using namespace os::com;

namespace {

// The two failures the attribute routines report themselves: -4 for an engine call that failed or
// a tool or scope that cannot be used, -51 for an attribute the tool does not have.
constexpr int32_t kFailed = -4, kNotApplicable = -51;
constexpr int32_t kGuiRecord = 102;
// Given to the unit conversion in both directions, so that a unit read from a length member is
// judged by the same mask when it is written back.
constexpr int32_t kUnitClasses = 0x3fff;

// Scopes are single bits and may be combined. GetVectorAttribute reads from the first one that
// matches in its own order, while SetVectorAttribute writes to each that it handles.
enum : int32_t {
    kCurViewPage = 1,
    kSession = 4,
    kFuture = 8,
    kActiveEdit = 16,
    kCurrentObjects = 64,
    kIdentified = 128,
    kActiveTool = 256,
    kLayer = 512,
};

// These numbers are handed to the engine unchanged, so they cannot be renumbered or closed up; 14,
// 22 and 23 are not used here.
enum : int32_t {
    kThickness = 1, kLineStyle = 2, kFillStyle = 3, kLineFill = 4, kLineColour = 5, kFillColour = 6, kCap = 7,
    kJoin = 8, kRotation = 9, kArrowLength = 10, kProportional = 11, kSolid = 12, kDual = 13, kJustification = 15,
    kTypeface = 16, kFont = 17, kTextHeight = 18, kTextWidth = 19, kIconized = 20, kIconNumber = 21,
    kDimension = 24, kIconCentred = 25, kObjectType = 26, kObjectState = 27, kObjectId = 28,
};

// An id of 0 stands for "no layer given" and skips the lookup; callers then fall back to the
// active layer where the scope allows it.
OBJ_Object* LayerOf(int32_t id) {
    return id ? OBJ_GetObjectFromIDTrace(uint32_t(id), __FILE__, __LINE__) : nullptr;
}

int32_t CurrentTool(OBJ_Object* docwin) { return docwin ? ToolOfCommand(VIW_GetCurrentTool(docwin)) : 0; }

// Folds any nonzero engine result into the one failure code, so the engine's own numbers do not
// reach the caller.
int32_t Engine(int32_t r) { return r != 0 ? kFailed : 0; }

} // namespace

// Reads one value from one place. The order of tests decides: identified object, current objects,
// active edit layer, given layer, then session. A scope of 128 + 64 = 192 thus reads the
// identified object and never looks at the current ones.
int32_t MarkCtrl::GetVectorAttribute(int32_t tool, int32_t scope, int32_t layerID, int32_t objectID,
                                     AttributeValue& value, int32_t attribute) {
    OBJ_Object* layer = LayerOf(layerID);
    // Replaces the caller's tool by the one in use and adds the active edit layer as the place to
    // read: a scope of 256 becomes 272 and goes on through the tests below.
    if (scope & kActiveTool) {
        tool = CurrentTool(docwin_);
        scope |= kActiveEdit;
    }
    // Objects are handled before the tool is looked at, so the members that read an object's type
    // or state can pass tool 0.
    if (scope & kIdentified)
        return Engine(ISL_GetObjectAttribute(nullptr, layer, objectID, attribute, &value, &value.unit));
    if (scope & kCurrentObjects) {
        // Object id 0 is passed in place of a particular object; without a layer the active one is
        // used.
        OBJ_Object* target = layer ? layer : ActiveLayer();
        return Engine(ISL_GetObjectAttribute(nullptr, target, 0, attribute, &value, &value.unit));
    }
    const int32_t type = ElementTypeOfTool(tool);
    if (!type) return kFailed;
    // Checked for tool settings only; for objects the engine call itself decides whether the
    // attribute can be read.
    if (IMPL_CheckIfAttributeApplies(tool, attribute) != 0) return kNotApplicable;
    // A caller that names no scope gets the session settings. This must come before the bit tests,
    // as 0 matches none of them.
    if (scope == 0) scope = kSession;
    // Layer scope with id 0 means the active layer, just like the active edit scope.
    if ((scope & kActiveEdit) || ((scope & kLayer) && layerID == 0))
        return Engine(ISL_GetLayerToolAttribute(ActiveLayer(), type, attribute, &value, &value.unit));
    if (scope & kLayer) return Engine(ISL_GetLayerToolAttribute(layer, type, attribute, &value, &value.unit));
    // Session and future are read from the same system-wide settings, so either bit gives the same
    // value.
    if (scope & (kSession | kFuture))
        return Engine(ISL_GetSystemToolAttribute(type, attribute, &value, &value.unit));
    return kFailed;
}

// Unlike the getter, this writes to each scope bit it handles, in order. The first failure ends it
// and earlier writes stay in place. The flag written remembers that something was stored, so that
// a tool which cannot take the attribute is then not reported as an error.
int32_t MarkCtrl::SetVectorAttribute(int32_t tool, int32_t scope, int32_t layerID, int32_t objectID,
                                     const AttributeValue& value, int32_t attribute) {
    OBJ_Object* layer = LayerOf(layerID);
    bool written = false;
    if (scope & kActiveTool) {
        // Calls itself with the active edit bit alone, so it goes one level deep. The caller's own
        // tool is kept for the remaining bits. With scope 256 alone nothing is left to write below
        // and the result is 0.
        if (const int32_t r = SetVectorAttribute(CurrentTool(docwin_), kActiveEdit, 0, 0, value, attribute)) return r;
        written = true;
    }
    if (scope & kIdentified) {
        if (ISL_SetObjectAttribute(layer, objectID, attribute, &value, value.unit) != 0) return kFailed;
        written = true;
    }
    if (scope & kCurrentObjects) {
        OBJ_Object* target = layer ? layer : ActiveLayer();
        if (ISL_SetObjectAttribute(target, 0, attribute, &value, value.unit) != 0) return kFailed;
        written = true;
    }
    const int32_t type = ElementTypeOfTool(tool);
    // Writing to objects needs no tool. With tool 0 and scope 64 the value is already stored, so 0
    // is returned here; with scope 4 and a tool without an element type nothing was written, and
    // the call fails.
    if (!type && !(scope & kIdentified)) return written ? 0 : kFailed;
    if (IMPL_CheckIfAttributeApplies(tool, attribute) != 0) return written ? 0 : kNotApplicable;
    if (scope == 0) scope = kSession;
    // The bits are tested one after the other without leaving, so 16 + 4 = 20 stores the value on
    // the active layer and in the session settings.
    if ((scope & kActiveEdit) || ((scope & kLayer) && layerID == 0)) {
        if (ISL_SetLayerToolAttribute(ActiveLayer(), type, attribute, &value, value.unit) != 0) return kFailed;
    }
    // The id test is the opposite of the one above, so a layer scope is written through one of the
    // two branches and not both.
    if ((scope & kLayer) && layerID != 0) {
        if (ISL_SetLayerToolAttribute(layer, type, attribute, &value, value.unit) != 0) return kFailed;
    }
    // One call serves both bits; asking for session and future together does not write twice.
    if (scope & (kSession | kFuture)) {
        if (ISL_SetSystemToolAttribute(type, attribute, &value, value.unit) != 0) return kFailed;
    }
    return 0;
}

// ---- value rules ----

HRESULT VectorPropertiesPart::GetWord(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                      int32_t attribute, int32_t* out) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!out) return E_POINTER;
        AttributeValue v;
        // The result is kept and returned, and the output becomes 0 on failure, so the caller does
        // not read a leftover value.
        const int32_t r = owner_->GetVectorAttribute(tool, scope, layer, object, v, attribute);
        *out = r == 0 ? v.word : 0;
        return r;
    });
}

HRESULT VectorPropertiesPart::PutWord(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                      int32_t attribute, int32_t value) {
    // Fills only the word of the value. The number is passed on as it is, with no range check at
    // this level.
    return ctl::MemberFrame([&]() -> HRESULT {
        AttributeValue v;
        v.word = value;
        return owner_->SetVectorAttribute(tool, scope, layer, object, v, attribute);
    });
}

// Turns any nonzero word into the value the member wants to report for true, given as set: 1 for
// most members, -1 for Iconized.
HRESULT VectorPropertiesPart::GetFlag(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                      int32_t attribute, int16_t set, VARIANT_BOOL* out) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!out) return E_POINTER;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(tool, scope, layer, object, v, attribute);
        *out = VARIANT_BOOL(r == 0 && v.word != 0 ? set : 0);
        return r;
    });
}

// Reads an engine code and translates it for the API. On failure code 0 is translated instead, so
// the output is still a value the conversion produces. The final cast widens without sign: a
// converted -1 is reported as 65535.
HRESULT VectorPropertiesPart::GetEnum(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                      int32_t attribute, Conversion toApi, int32_t* out) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!out) return E_POINTER;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(tool, scope, layer, object, v, attribute);
        int16_t api = 0;
        toApi(int16_t(r == 0 ? v.word : 0), &api);
        *out = int32_t(uint16_t(api));
        return r;
    });
}

HRESULT VectorPropertiesPart::PutEnum(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                      int32_t attribute, Conversion toEngine, int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        int16_t engine = 0;
        // An API value the conversion rejects is returned as its error before the engine is
        // touched. The value is first cut to 16 bits, so the 65535 given by a getter becomes -1
        // again.
        if (const int32_t r = toEngine(int16_t(value), &engine)) return r;
        AttributeValue v;
        v.word = engine;
        return owner_->SetVectorAttribute(tool, scope, layer, object, v, attribute);
    });
}

// Value and unit belong together and both pointers must be given. On failure the unit is set to
// the translation of 0 and the value keeps what the caller had in it, so the result has to be
// checked before the value is used.
HRESULT VectorPropertiesPart::GetLength(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                        int32_t attribute, double* value, int32_t* units) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!value || !units) return E_POINTER;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(tool, scope, layer, object, v, attribute);
        if (r == 0) {
            *value = v.measure;
            *units = IMPL_ConvertUnitsToAPI(v.unit, kUnitClasses);
        } else {
            *units = IMPL_ConvertUnitsToAPI(0, kUnitClasses);
        }
        return r;
    });
}

HRESULT VectorPropertiesPart::SetLength(int32_t tool, int32_t scope, int32_t layer, int32_t object,
                                        int32_t attribute, double value, int32_t units) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const int32_t unit = IMPL_ConvertUnitsFromAPI(units, kUnitClasses);
        // An unknown unit writes nothing and gives S_FALSE. That is a success code in COM, so a
        // caller testing with SUCCEEDED does not notice; it has to compare with S_OK.
        if (unit < 0) return S_FALSE;
        AttributeValue v;
        v.measure = value;
        // The number itself is not converted here; it goes to the engine together with its unit.
        v.unit = unit;
        return owner_->SetVectorAttribute(tool, scope, layer, object, v, attribute);
    });
}

// ---- members ----

HRESULT VectorPropertiesPart::BindToDocumentControl(IDispatch* d) { return owner_->BindToDocumentControl(d); }
// The part keeps no binding of its own. Both bind members go to the owner, whose document window
// and active layer the attribute routines use.
HRESULT VectorPropertiesPart::BindToViewControl(IDispatch* v) { return owner_->BindToViewControl(v); }

// The dimension style belongs to one tool, so the tool is fixed here and the member has no tool
// argument.
HRESULT VectorPropertiesPart::put_DimensionStyle(int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(VN_TOOL_DIMENSION, s, l, o, kDimension, IMPL_DimensionStyleToEGF, value);
}
HRESULT VectorPropertiesPart::get_DimensionStyle(int32_t s, int32_t l, int32_t o, int32_t* style) {
    return GetEnum(VN_TOOL_DIMENSION, s, l, o, kDimension, IMPL_DimensionStyleToAPI, style);
}
// Set is reported as 1, whereas get_Iconized reports -1; callers should test for nonzero.
HRESULT VectorPropertiesPart::get_DualArrowHeads(int32_t t, int32_t s, int32_t l, int32_t o, VARIANT_BOOL* dual) {
    return GetFlag(t, s, l, o, kDual, 1, dual);
}
HRESULT VectorPropertiesPart::put_DualArrowHeads(int32_t t, int32_t s, int32_t l, int32_t o, VARIANT_BOOL value) {
    return PutWord(t, s, l, o, kDual, value);
}
HRESULT VectorPropertiesPart::get_FillColor(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* color) {
    return GetWord(t, s, l, o, kFillColour, color);
}
// Colours pass through as plain words in both directions, without a conversion table like the one
// the styles use.
HRESULT VectorPropertiesPart::put_FillColor(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutWord(t, s, l, o, kFillColour, value);
}
HRESULT VectorPropertiesPart::get_FillStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* fill) {
    return GetEnum(t, s, l, o, kFillStyle, IMPL_FillStyleToAPI, fill);
}
HRESULT VectorPropertiesPart::put_FillStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kFillStyle, IMPL_FillStyleToEGF, value);
}
HRESULT VectorPropertiesPart::put_Font(int32_t t, int32_t s, int32_t l, int32_t o, BSTR value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        AttributeValue v;
        // The name is converted into the fixed-size field of the value; if that fails, its error
        // is returned and the font stays as it was.
        if (const int32_t r = ctl::ToNarrowField(value, v.text, ISL_TOOL_FONT_SIZE)) return r;
        return owner_->SetVectorAttribute(t, s, l, o, v, kFont);
    });
}
HRESULT VectorPropertiesPart::get_Font(int32_t t, int32_t s, int32_t l, int32_t o, BSTR* font) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The output is cleared first, so after a failure or for an empty name the caller holds a
        // null BSTR, which COM treats as an empty string. Otherwise the caller owns the new string
        // and must free it.
        if (!font) return E_POINTER;
        *font = nullptr;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(t, s, l, o, v, kFont);
        // Ends the field by force before it is read as a string, in case the name fills it
        // completely.
        v.text[sizeof v.text - 1] = '\0';
        if (r == 0 && v.text[0]) *font = ctl::NewBstr(v.text);
        return r;
    });
}
// The length members differ only in the attribute number; GetLength and SetLength hold the rules
// for units and failures.
HRESULT VectorPropertiesPart::GetArrowHeadLength(int32_t t, int32_t s, int32_t l, int32_t o, double* v, int32_t* u) {
    return GetLength(t, s, l, o, kArrowLength, v, u);
}
HRESULT VectorPropertiesPart::GetLineThickness(int32_t t, int32_t s, int32_t l, int32_t o, double* v, int32_t* u) {
    return GetLength(t, s, l, o, kThickness, v, u);
}
HRESULT VectorPropertiesPart::GetTextHeight(int32_t t, int32_t s, int32_t l, int32_t o, double* v, int32_t* u) {
    return GetLength(t, s, l, o, kTextHeight, v, u);
}
HRESULT VectorPropertiesPart::GetTextWidth(int32_t t, int32_t s, int32_t l, int32_t o, double* v, int32_t* u) {
    return GetLength(t, s, l, o, kTextWidth, v, u);
}
HRESULT VectorPropertiesPart::SetArrowHeadLength(int32_t t, int32_t s, int32_t l, int32_t o, double v, int32_t u) {
    return SetLength(t, s, l, o, kArrowLength, v, u);
}
HRESULT VectorPropertiesPart::SetLineThickness(int32_t t, int32_t s, int32_t l, int32_t o, double v, int32_t u) {
    return SetLength(t, s, l, o, kThickness, v, u);
}
HRESULT VectorPropertiesPart::SetTextHeight(int32_t t, int32_t s, int32_t l, int32_t o, double v, int32_t u) {
    return SetLength(t, s, l, o, kTextHeight, v, u);
}
HRESULT VectorPropertiesPart::SetTextWidth(int32_t t, int32_t s, int32_t l, int32_t o, double v, int32_t u) {
    return SetLength(t, s, l, o, kTextWidth, v, u);
}
// The icon members fix the tool to the icon tool, so scope, layer and object are enough to address
// the setting.
HRESULT VectorPropertiesPart::put_IconCentered(int32_t s, int32_t l, int32_t o, VARIANT_BOOL value) {
    return PutWord(VN_TOOL_ICON, s, l, o, kIconCentred, value);
}
HRESULT VectorPropertiesPart::get_IconCentered(int32_t s, int32_t l, int32_t o, VARIANT_BOOL* centred) {
    return GetFlag(VN_TOOL_ICON, s, l, o, kIconCentred, 1, centred);
}
HRESULT VectorPropertiesPart::put_Iconized(int32_t s, int32_t l, int32_t o, VARIANT_BOOL value) {
    // Brings the value down to 0 or 1 before it is stored, since a COM true is -1.
    return PutWord(VN_TOOL_ANNOTATION, s, l, o, kIconized, value != 0 ? 1 : 0);
}
HRESULT VectorPropertiesPart::get_Iconized(int32_t s, int32_t l, int32_t o, VARIANT_BOOL* iconized) {
    // Reports -1, the COM value for true, although the stored word is 1.
    return GetFlag(VN_TOOL_ANNOTATION, s, l, o, kIconized, -1, iconized);
}
HRESULT VectorPropertiesPart::put_IconNumber(int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutWord(VN_TOOL_ICON, s, l, o, kIconNumber, value);
}
HRESULT VectorPropertiesPart::get_IconNumber(int32_t s, int32_t l, int32_t o, int32_t* number) {
    return GetWord(VN_TOOL_ICON, s, l, o, kIconNumber, number);
}
HRESULT VectorPropertiesPart::put_LineCapStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kCap, IMPL_CapStyleToEGF, value);
}
HRESULT VectorPropertiesPart::get_LineCapStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* style) {
    return GetEnum(t, s, l, o, kCap, IMPL_CapStyleToAPI, style);
}
HRESULT VectorPropertiesPart::get_LineColor(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* color) {
    return GetWord(t, s, l, o, kLineColour, color);
}
HRESULT VectorPropertiesPart::put_LineColor(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutWord(t, s, l, o, kLineColour, value);
}
// The fill of a line is translated as a raster operation, not with the fill style table used by
// put_FillStyle, so the numbers of the two members are not interchangeable.
HRESULT VectorPropertiesPart::put_LineFillStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kLineFill, IMPL_RasterOpToEGF, value);
}
HRESULT VectorPropertiesPart::get_LineFillStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* style) {
    return GetEnum(t, s, l, o, kLineFill, IMPL_RasterOpToAPI, style);
}
HRESULT VectorPropertiesPart::put_LineJoinStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kJoin, IMPL_JoinStyleToEGF, value);
}
HRESULT VectorPropertiesPart::get_LineJoinStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* style) {
    return GetEnum(t, s, l, o, kJoin, IMPL_JoinStyleToAPI, style);
}
HRESULT VectorPropertiesPart::put_LineStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kLineStyle, IMPL_LineStyleToEGF, value);
}
HRESULT VectorPropertiesPart::get_LineStyle(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* style) {
    return GetEnum(t, s, l, o, kLineStyle, IMPL_LineStyleToAPI, style);
}
HRESULT VectorPropertiesPart::put_ProportionalArrowHead(int32_t t, int32_t s, int32_t l, int32_t o, VARIANT_BOOL v) {
    return PutWord(t, s, l, o, kProportional, v);
}
HRESULT VectorPropertiesPart::get_ProportionalArrowHead(int32_t t, int32_t s, int32_t l, int32_t o, VARIANT_BOOL* v) {
    return GetFlag(t, s, l, o, kProportional, 1, v);
}
HRESULT VectorPropertiesPart::put_SolidArrowHead(int32_t t, int32_t s, int32_t l, int32_t o, VARIANT_BOOL v) {
    return PutWord(t, s, l, o, kSolid, v);
}
HRESULT VectorPropertiesPart::get_SolidArrowHead(int32_t t, int32_t s, int32_t l, int32_t o, VARIANT_BOOL* v) {
    return GetFlag(t, s, l, o, kSolid, 1, v);
}
HRESULT VectorPropertiesPart::put_TextJustification(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kJustification, IMPL_JustificationToEGF, value);
}
HRESULT VectorPropertiesPart::get_TextJustification(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* just) {
    return GetEnum(t, s, l, o, kJustification, IMPL_JustificationToAPI, just);
}
// The typeface is a numbered choice stored apart from the font name: attribute 16 here, 17 for the
// name.
HRESULT VectorPropertiesPart::put_TextTypeFace(int32_t t, int32_t s, int32_t l, int32_t o, int32_t value) {
    return PutEnum(t, s, l, o, kTypeface, IMPL_TypefaceToEGF, value);
}
HRESULT VectorPropertiesPart::get_TextTypeFace(int32_t t, int32_t s, int32_t l, int32_t o, int32_t* typeface) {
    return GetEnum(t, s, l, o, kTypeface, IMPL_TypefaceToAPI, typeface);
}

// The engine keeps tenths of a degree in 16 bits; a put truncates towards zero.
HRESULT VectorPropertiesPart::put_TextRotation(int32_t t, int32_t s, int32_t l, int32_t o, float value) {
    // For example 45.5 degrees becomes 455, and -12.39 becomes -123 because the fraction is cut
    // and not rounded.
    const double tenths = std::trunc(double(value) * 10.0);
    // An infinite or undefined angle, or one too large for 32 bits, is stored as 0; converting
    // such a number to an integer would be undefined behaviour.
    const int32_t word = std::isfinite(tenths) && std::fabs(tenths) < 2147483647.0 ? int32_t(tenths) : 0;
    // Narrowed to the 16 bits of the stored word, which holds -3276.8 to 3276.7 degrees. The angle
    // is not reduced to one turn, so 370 degrees is stored as 3700.
    return PutWord(t, s, l, o, kRotation, int16_t(word));
}
HRESULT VectorPropertiesPart::get_TextRotation(int32_t t, int32_t s, int32_t l, int32_t o, float* rotation) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!rotation) return E_POINTER;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(t, s, l, o, v, kRotation);
        *rotation = r == 0 ? float(double(v.word) * 0.1) : 0.0f;
        return r;
    });
}

HRESULT VectorPropertiesPart::put_VectorObjectID(int32_t s, int32_t l, int32_t o, int32_t value) {
    // Compared for equality, so a combination such as 128 + 64 is refused along with other scopes;
    // nothing is written and S_FALSE is returned.
    if (s != kIdentified) return S_FALSE;
    return PutWord(0, s, l, o, kObjectId, value);
}
// The id cannot be read back: the answer is S_FALSE for any scope and the output is left
// untouched.
HRESULT VectorPropertiesPart::get_VectorObjectID(int32_t, int32_t, int32_t, int32_t*) { return S_FALSE; }

HRESULT VectorPropertiesPart::put_VectorObjectState(int32_t s, int32_t l, int32_t o, int32_t value) {
    // One of the two object bits is enough for a put, because SetVectorAttribute can write to
    // both. The getter below takes exactly one, as it has a single value to return.
    if (!(s & (kCurrentObjects | kIdentified))) return S_FALSE;
    // Translates two API flags into the engine's bits: new gives 1, modified gives 2, both give 3.
    // Other flags are dropped, and a value with neither clears both bits.
    const int32_t word = ((value & VN_OBJFLAG_NEW) ? 1 : 0) | ((value & VN_OBJFLAG_MODIFIED) ? 2 : 0);
    return PutWord(0, s, l, o, kObjectState, word);
}
HRESULT VectorPropertiesPart::get_VectorObjectState(int32_t s, int32_t l, int32_t o, int32_t* state) {
    if (s != kCurrentObjects && s != kIdentified) return S_FALSE;
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!state) return E_POINTER;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(0, s, l, o, v, kObjectState);
        const int32_t bits = r == 0 ? v.word : 0;
        *state = ((bits & 1) ? VN_OBJFLAG_NEW : 0) + ((bits & 2) ? VN_OBJFLAG_MODIFIED : 0);
        return r;
    });
}
HRESULT VectorPropertiesPart::get_VectorObjectType(int32_t s, int32_t l, int32_t o, int32_t* type) {
    if (s != kCurrentObjects && s != kIdentified) return S_FALSE;
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!type) return E_POINTER;
        AttributeValue v;
        const int32_t r = owner_->GetVectorAttribute(0, s, l, o, v, kObjectType);
        *type = ToolOfElementType(r == 0 ? v.word : 0);
        return r;
    });
}

// ---- dialogs and availabilities ----

HRESULT VectorPropertiesPart::EditPreferencesDialog(int32_t scope) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Only the low byte counts, and an empty one means the current page. The layer scope 512
        // has no bits there, so it too becomes 1 and opens the dialog for the current page.
        int32_t s = scope & 0xFF;
        if (s == 0) s = kCurViewPage;
        // Tested first, so a scope of 1 + 4 = 5 opens the layer's preferences and not the
        // session's.
        if (s & kCurViewPage)
            return ctl::MapCommandResult(
                CSU_LayerEditPreferences(owner_->Docwin(), owner_->Page(), owner_->ActiveLayer()));
        if (s & (kSession | kFuture))
            return ctl::MapCommandResult(int32_t(CDL_Options(VXLPARAM(1), static_cast<COM_GUI*>(nullptr), 16, 0)));
        return S_FALSE;
    });
}

HRESULT VectorPropertiesPart::get_EditPreferencesDialogAvailability(int32_t scope, int32_t* avail) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The whole scope is compared here, without masking: 0, 1 and 4 are answered, and other
        // values give S_FALSE and leave the output as it was.
        if (scope == 0 || scope == kCurViewPage) return owner_->Availability(1080, avail);
        if (scope == kSession) return owner_->Availability(1385, avail);
        return S_FALSE;
    });
}

HRESULT VectorPropertiesPart::ToolPreferencesDialog(int32_t scope) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The same reduction as in EditPreferencesDialog: low byte only, with 0 standing for the
        // current page.
        int32_t s = scope & 0xFF;
        if (s == 0) s = kCurViewPage;
        if (s & kCurViewPage)
            return ctl::MapCommandResult(
                CSU_LayerToolPreferences(owner_->Docwin(), owner_->Page(), owner_->ActiveLayer()));
        if (s & (kSession | kFuture))
            return ctl::MapCommandResult(int32_t(CDL_Options(VXLPARAM(1), static_cast<COM_GUI*>(nullptr), 4, 253)));
        // Reached only when neither a page nor a session bit is set, so 64 + 4 opens the session
        // options. Command 1301 is also the one whose availability is reported for this scope.
        if (s & kCurrentObjects) return owner_->RunCommand(1301);
        return S_FALSE;
    });
}

HRESULT VectorPropertiesPart::get_ToolPreferencesDialogAvailability(int32_t scope, int32_t* avail) {
    // Scope 0 is answered like the current page, matching the default the dialog member uses.
    return ctl::MemberFrame([&]() -> HRESULT {
        if (scope == 0 || scope == kCurViewPage) return owner_->Availability(1252, avail);
        if (scope == kSession) return owner_->Availability(1382, avail);
        if (scope == kCurrentObjects) return owner_->Availability(1301, avail);
        return S_FALSE;
    });
}

HRESULT VectorPropertiesPart::get_FillStyleAvailability(int32_t fill, int32_t* avail) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Each fill has its own command, and the availability of that command is the answer. The
        // ids do not follow the order of the cases; a fill not listed gives S_FALSE.
        switch (fill) {
        case VN_FILL_TRANSPARENT: return owner_->Availability(1275, avail);
        case VN_FILL_OPAQUE: return owner_->Availability(1276, avail);
        case VN_FILL_ERASE: return owner_->Availability(1278, avail);
        case VN_FILL_TRANSLUCENT: return owner_->Availability(1277, avail);
        case VN_FILL_HATCH: return owner_->Availability(1281, avail);
        default: return S_FALSE;
        }
    });
}

// Works on the current objects, which scope 0 also means. The layer and object arguments are
// accepted for the signature but have no effect.
HRESULT VectorPropertiesPart::ChangeTextDialog(int32_t scope, int32_t, int32_t) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (scope != 0 && scope != kCurrentObjects) return S_FALSE;
        return owner_->RunCommand(1299);
    });
}

HRESULT VectorPropertiesPart::LoadSymbolDialog(int32_t scope, int32_t layerID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (scope == kSession) {
            CDL_Options(VXLPARAM(1), static_cast<COM_GUI*>(nullptr), 4, 2);
            // S_OK says that the dialog was run; what CDL_Options returned is not passed on.
            return S_OK;
        }
        OBJ_Object* docwin = owner_->Docwin();
        OBJ_Object* object = LayerOf(layerID);
        // For a layer the options open only when there is a document window, the id finds an
        // object, and that object has a descriptor for this window. Otherwise the answer is
        // S_FALSE and no dialog appears.
        if (scope == kLayer && docwin && object && DOC_Get(object, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) {
            // Here the options get the document window's own record, where the session case passes
            // null. The property holds the pointer as an integer, hence the cast.
            CDL_Options(VXLPARAM(0), reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord)), 4, 2);
            return S_OK;
        }
        return S_FALSE;
    });
}

} // namespace vx::mark
