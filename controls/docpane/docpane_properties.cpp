// IDocProperties: source name and format, label, permissions, user attributes with the
// attribute document, page calibration, extents, resolution, header rotation, the layer
// type, the read-only-modifications flag and a layer's summary.
#include <algorithm>
#include <cstring>
#include <string>

#include "docpane_control.h"
#include "docpane_engine.h"
#include "vx/csl_handlers.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace docpane {

namespace {

// Reads and writes properties of the open document and of the objects in it, named by id. Most
// methods pass the guard, settle which object is meant, call the engine table and map its result;
// header rotation and the read-only flag go straight to the property store. User attributes take a
// longer way: AttributeTarget may load the object's file a second time and keep that copy's id and
// name in the control's shared state, until another file needs the place or CloseDocument unloads
// it.
constexpr int32_t kNoObject = -352;
constexpr int32_t kLayerType = 4106, kPermissions = 0x101007, kLabel = 0x111006, kRasterInfo = 0x11100C;
// Both sizes count the closing zero: an attribute name of 99 bytes passes and one of 100 is
// refused with -4.
constexpr size_t kAttrId = 100, kText = 1024;

// Reads one string property through the engine entry it is given. The engine's code goes out
// through the result pointer, so the caller can hand over the text and still report the failure.
std::string TextOf(decltype(&IMPL_GetPropertyString) get, uint32_t id, int32_t property, int32_t* result) {
    char buffer[kText] = {};
    *result = get(id, property, 0, int16_t(sizeof buffer), buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// An empty string means no usable name: a null object and a failed engine call both end so, and
// AttributeTarget relies on that to fall back to the object itself.
std::string FileNameOf(OBJ_Object* object) {
    if (!object) return {};
    char buffer[kText] = {};
    if (Engine().GetFilename(object, buffer, int32_t(sizeof buffer)) != 0) return {};
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// A value written into an array element, in the element's own type (an empty element takes
// the value's type).
void Put(Variant& element, Variant value) {
    if (element.vt == VT_EMPTY) {
        element = std::move(value);
        return;
    }
    // Converted into a temporary first, so a value that does not fit leaves the element as it was:
    // the text "abc" meant for a VT_I4 element changes nothing.
    Variant converted;
    if (SUCCEEDED(VariantChangeType(&converted, &value, 0, element.vt))) element = std::move(converted);
}

} // namespace

// Read afresh from the control's state at each use; it is null while no document is open.
#define DOC (owner_->State().document)
// Several statements with a return among them, so it cannot be the body of an unbraced if.
#define ACTIVE_OR_FALSE                                                                                                \
    DOCPANE_FRAME;                                                                                                     \
    if (!owner_->Active()) return S_FALSE
// 0 names the deepest only child; without one the member answers -352.
#define DEEPEST_ID(id)                                                                                                 \
    uint32_t id##_ = id ? uint32_t(id) : IdOf(SingleChildObject(DOC));                                                 \
    if (!id##_) return kNoObject

HRESULT PropertiesPart::DeleteUserAttribute(int32_t docObjectID, BSTR attrID) {
    ACTIVE_OR_FALSE;
    // Declares docObjectID_, the settled id. The lines after it must use that name, because the
    // parameter itself may still be 0.
    DEEPEST_ID(docObjectID);
    std::string attr = ToNarrow(attrID);
    if (attr.size() >= kAttrId) return -4;
    return MapEngineResult(Engine().DeleteUserAttribute(docObjectID_, attr.c_str()));
}

HRESULT PropertiesPart::DocumentPropertiesDialog() {
    ACTIVE_OR_FALSE;
    COM_GUI gui;
    DialogGui(&gui);
    return MapCommandResult(CSU_DocumentInfo(DOC, &gui));
}

// Without a document the engine is not asked and the command counts as greyed.
HRESULT PropertiesPart::get_DocumentPropertiesDialogAvailability(int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = DOC ? CommandAvailability(uint32_t(CSL_CheckCommandEnabling(nullptr, DOC, 1043, 51))) : quoreldoc::VN_UI_GREYED;
    return S_OK;
}

HRESULT PropertiesPart::get_filename(int32_t docObjectID, BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = nullptr;
    // Comes after the result is set to null, since this line can return early and the caller must
    // not be left with an old pointer.
    DEEPEST_ID(docObjectID);
    char buffer[kText] = {};
    int32_t res = Engine().GetFilename(ObjectOf(docObjectID_), buffer, int32_t(sizeof buffer));
    buffer[sizeof buffer - 1] = 0;
    *r = NewBstrFileNameOrNull(buffer);
    return MapEngineResult(res);
}

HRESULT PropertiesPart::get_format(int32_t docObjectID, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    DEEPEST_ID(docObjectID);
    int16_t format = 0;
    int32_t res = Engine().GetSourceFormat(docObjectID_, &format);
    *r = format;
    return MapEngineResult(res);
}

// An id of 0 is not replaced by the only child here; the engine gets it as it came.
HRESULT PropertiesPart::GetObjectExtents(int32_t docObjectID, int32_t units, double* x1, double* y1, double* x2,
                                         double* y2) {
    ACTIVE_OR_FALSE;
    return MapEngineResult(Engine().GetObjectMER(x1, y1, x2, y2, uint32_t(docObjectID), units));
}

HRESULT PropertiesPart::GetPageCalibration(int32_t pageID, double* scale, int32_t* units, VARIANT_BOOL* set) {
    ACTIVE_OR_FALSE;
    uint32_t id = uint32_t(pageID);
    // Page 0 means the open document, and only when its root is itself a page; a root of another
    // type gives S_FALSE.
    if (!id) {
        if (TypeOf(DOC) != OBJ_TYPE_PAGE) return S_FALSE;
        id = IdOf(DOC);
    }
    int16_t u = 0, s = 0;
    int32_t res = Engine().GetPageCalibration(0, id, scale, &u, &s);
    // Widened without a sign, so a unit code with its top bit set stays positive: 0x8001 comes out
    // as 32769, not -32767.
    if (units) *units = int32_t(uint16_t(u));
    if (set) *set = s ? 1 : 0;
    return MapEngineResult(res);
}

// Reports the orientation of the source in quarter turns. The save interface has a member of the
// same name that works on the target orientation, a separate property.
HRESULT PropertiesPart::get_HeaderRotation(int32_t layerID, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    DEEPEST_ID(layerID);
    OBJ_Object* layer = ObjectOf(layerID_);
    if (TypeOf(layer) != OBJ_TYPE_LAYER || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return -45;
    int32_t degrees = int32_t(ISL_GetProperty(layer, DOC_PROP_SOURCE_ORIENTATION));
    *r = 0;
    // Only whole quarter turns from 0 to 270 can be reported: 270 gives 3, while 45 or 360 gives
    // S_FALSE with the result already set to 0.
    if (degrees % 90 != 0 || degrees < 0 || degrees > 270) return S_FALSE;
    *r = degrees / 90;
    return S_OK;
}

HRESULT PropertiesPart::put_HeaderRotation(int32_t layerID, int32_t value) {
    ACTIVE_OR_FALSE;
    DEEPEST_ID(layerID);
    OBJ_Object* layer = ObjectOf(layerID_);
    if (TypeOf(layer) != OBJ_TYPE_LAYER || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return -45;
    // This range keeps the stored degrees among the four values the getter accepts: 3 is stored as
    // 270, and 4 would become 360, which the getter turns down.
    if (value < 0 || value > 3) return S_FALSE;
    ISL_SetProperty(layer, DOC_PROP_SOURCE_ORIENTATION, VXLPARAM(value * 90));
    return S_OK;
}

HRESULT PropertiesPart::get_label(int32_t docObjectID, BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = nullptr;
    DEEPEST_ID(docObjectID);
    // With no document open, even an id the caller gave is not looked up.
    if (!DOC) return S_FALSE;
    int32_t res = 0;
    *r = NewBstrOrNull(TextOf(Engine().GetPropertyString, docObjectID_, kLabel, &res).c_str());
    return MapEngineResult(res);
}

HRESULT PropertiesPart::put_label(int32_t docObjectID, BSTR value) {
    ACTIVE_OR_FALSE;
    DEEPEST_ID(docObjectID);
    return MapEngineResult(Engine().SetPropertyString(docObjectID_, kLabel, 0, ToNarrow(value).c_str()));
}

// Neither the id nor the result pointer is checked or replaced here; both go to the engine as
// given.
HRESULT PropertiesPart::get_LayerType(int32_t layerID, int32_t* r) {
    ACTIVE_OR_FALSE;
    return MapEngineResult(Engine().GetProperty(uint32_t(layerID), kLayerType, 0, r));
}

HRESULT PropertiesPart::get_PERMISSIONS(int32_t docObjectID, int32_t* r) {
    ACTIVE_OR_FALSE;
    DEEPEST_ID(docObjectID);
    return MapEngineResult(Engine().GetProperty(docObjectID_, kPermissions, 0, r));
}

HRESULT PropertiesPart::put_PERMISSIONS(int32_t docObjectID, int32_t value) {
    ACTIVE_OR_FALSE;
    DEEPEST_ID(docObjectID);
    return MapEngineResult(Engine().SetProperty(docObjectID_, kPermissions, 0, value));
}

HRESULT PropertiesPart::get_RasterInfoString(int32_t layerID, BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = nullptr;
    DEEPEST_ID(layerID);
    int32_t res = 0;
    *r = NewBstrOrNull(TextOf(Engine().GetPropertyString, layerID_, kRasterInfo, &res).c_str());
    return MapEngineResult(res);
}

HRESULT PropertiesPart::put_RasterInfoString(int32_t layerID, BSTR value) {
    ACTIVE_OR_FALSE;
    DEEPEST_ID(layerID);
    return MapEngineResult(Engine().SetPropertyString(layerID_, kRasterInfo, 0, ToNarrow(value).c_str()));
}

// The flag is read from the null object, so it does not belong to the document of this control.
// Any non-zero value reads back as 1.
HRESULT PropertiesPart::get_ReadOnlyModsFlag(VARIANT_BOOL* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = ISL_GetProperty(nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED) != 0 ? 1 : 0;
    return S_OK;
}

HRESULT PropertiesPart::put_ReadOnlyModsFlag(VARIANT_BOOL value) {
    ACTIVE_OR_FALSE;
    // Cast without a sign, so VARIANT_TRUE, which is -1, is stored as 65535; the getter tests only
    // for non-zero.
    return ISL_SetProperty(nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED, VXLPARAM(uint16_t(value))) == 0 ? S_OK : S_FALSE;
}

HRESULT PropertiesPart::SetPageCalibration(int32_t pageID, double scale, int32_t units) {
    ACTIVE_OR_FALSE;
    uint32_t id = uint32_t(pageID);
    if (!id) {
        if (TypeOf(DOC) != OBJ_TYPE_PAGE) return S_FALSE;
        id = IdOf(DOC);
    }
    return MapEngineResult(Engine().SetPageCalibration(0, id, scale, int16_t(units)));
}

// The document the attributes of object `id` are read from: without any view, the object's
// file loaded on its own, kept while later calls name an object of the same file.
uint32_t PropertiesPart::AttributeTarget(uint32_t id) {
    DocpaneState& s = owner_->State();
    std::string file = FileNameOf(ObjectOf(id));
    // Tested before the views are looked at, so a copy already loaded goes on serving its file
    // after a view appears. Two layers of one file thus cost a single load.
    if (s.attributeDocumentId && !file.empty() && file == s.attributeFileName) return s.attributeDocumentId;
    // As soon as any view is listed, or when the object has no file name, the attributes are taken
    // from the object itself.
    if (!viewlist::Empty() || file.empty()) return id;
    // The old copy goes and its id and name are cleared before the new load, so a load that fails
    // cannot leave the state pointing at an unloaded document.
    if (s.attributeDocumentId) {
        Engine().UnloadDocument(s.attributeDocumentId);
        s.attributeDocumentId = 0;
        s.attributeFileName.clear();
    }
    uint32_t doc = 0;
    // A failed load is not an error to the caller: the object's own id is used instead, and
    // nothing is recorded.
    if (Engine().LoadDocument(0, file.c_str(), &doc) != 0 || !doc) return id;
    s.attributeDocumentId = doc;
    s.attributeFileName = file;
    return doc;
}

// Unlike its neighbours this has no active test and does not replace an id of 0, so attributes can
// be read through a control that is not active.
HRESULT PropertiesPart::get_UserAttribute(int32_t docObjectID, BSTR attrID, BSTR* r) {
    DOCPANE_FRAME;
    if (!r) return E_POINTER;
    *r = nullptr;
    std::string attr = ToNarrow(attrID);
    if (attr.size() >= kAttrId) return -4;
    uint32_t target = AttributeTarget(uint32_t(docObjectID));
    char buffer[kText] = {};
    uint16_t length = 0;
    int32_t res = Engine().GetUserAttribute(target, attr.c_str(), int16_t(sizeof buffer), &length, buffer);
    // The text ends where the engine says, but never past the buffer: a length of 5 puts the zero
    // at index 5, and a length of 2000 is held to 1023.
    buffer[std::min<size_t>(length, sizeof buffer - 1)] = 0;
    *r = NewBstrOrNull(buffer);
    return MapEngineResult(res);
}

HRESULT PropertiesPart::put_UserAttribute(int32_t docObjectID, BSTR attrID, BSTR value) {
    ACTIVE_OR_FALSE;
    DEEPEST_ID(docObjectID);
    std::string attr = ToNarrow(attrID), text = ToNarrow(value);
    // The engine takes the length in 16 bits: a longer text is refused, never cut.
    if (attr.size() >= kAttrId || text.size() > size_t(INT16_MAX)) return -4;
    // Settled by the same rule as in the getter, so a value written to the kept copy is read back
    // from that copy.
    uint32_t target = AttributeTarget(docObjectID_);
    return MapEngineResult(Engine().SetUserAttribute(target, attr.c_str(), int16_t(text.size()), text.c_str()));
}

HRESULT PropertiesPart::get_GetResolutionX(int32_t layerID, int32_t* r) {
    ACTIVE_OR_FALSE;
    // The engine reports both axes at once; this one only takes the value not asked for.
    int32_t y = 0;
    return MapEngineResult(Engine().GetLayerResolution(uint32_t(layerID), r, &y));
}

HRESULT PropertiesPart::get_GetResolutionY(int32_t layerID, int32_t* r) {
    ACTIVE_OR_FALSE;
    int32_t x = 0;
    return MapEngineResult(Engine().GetLayerResolution(uint32_t(layerID), &x, r));
}

// Fills the caller's array with a layer's figures and texts at fixed positions, so the order of
// the elements is part of the interface. The array must hold variants and have at least 18
// elements; those past the 18th are left alone.
HRESULT PropertiesPart::GetLayerInfo(int32_t layerID, Variant* info) {
    ACTIVE_OR_FALSE;
    // Script hosts may pass the array inside a variant passed by reference; one such level is
    // followed.
    if (info && info->vt == (VT_BYREF | VT_VARIANT)) info = info->pvarVal;
    std::span<Variant> e;
    if (!info || info->vt != (VT_ARRAY | VT_VARIANT) || !info->parray || !info->parray->As(&e) || e.size() < 18)
        return S_FALSE;
    OBJ_Object* layer = ObjectOf(uint32_t(layerID));
    // Here 0 is no shorthand for the only child: it is refused like an object that is not a layer.
    if (!layerID || TypeOf(layer) != OBJ_TYPE_LAYER) return -45;
    int16_t type = 0, tiles = 0, format = 0, subPage = 0, rotation = 0;
    int32_t colours = 0, width = 0, length = 0, xres = 0, yres = 0, tileW = 0, tileL = 0, count = 0, selected = 0;
    char header[200] = {}, data[200] = {}, file[520] = {};
    // Held until the last element is written, so the array cannot be resized or destroyed
    // meanwhile. A return added before the unlock would leave the array locked for the caller.
    SafeArrayLock(info->parray);
    int32_t res = Engine().GetLayerInfo(uint32_t(-1), uint32_t(layerID), &type, &colours, &width, &length, &xres, &yres, &tiles,
                                        &tileW, &tileL, &count, &selected, &format, &subPage, header, data, file,
                                        &rotation);
    header[sizeof header - 1] = data[sizeof data - 1] = file[sizeof file - 1] = 0;
    // These land in elements 0 to 12. The order differs from that of the engine call: tiles comes
    // second here, before colours. The loop's 13 must change with the list.
    const int32_t numbers[] = {type, tiles, colours, width, length, xres, yres, tileW, tileL, count, selected, format,
                               subPage};
    for (size_t i = 0; i < 13; ++i) Put(e[i], Variant::I4(numbers[i]));
    Put(e[13], Variant::Str(header));
    Put(e[14], Variant::Str(data));
    Put(e[15], Variant::Str(file));
    Put(e[16], Variant::I4(rotation));
    // Repeats the tiles value of element 1 for a raster layer; other kinds get 0.
    Put(e[17], Variant::I4(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER ? tiles : 0));
    SafeArrayUnlock(info->parray);
    // The elements are written even when the engine fails; values it did not set then show as 0 or
    // empty text.
    return MapEngineResult(res);
}

} // namespace docpane
