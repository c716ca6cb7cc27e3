// IVectorProperties, the object questions: a group's members listed through the control's
// event, the text of a text object, and an object's points in a chosen unit.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "mark_control.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_tool_attributes.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

namespace vx::mark {

using namespace os::com;

namespace {

// Answers questions about markup objects, mostly by going from a layer id to the layer's edit data
// and the object tree below it. Listing copies the engine's items before firing one event for
// each. The two coordinate members share FindObject, so that count and points come from the same
// object, and PointsOf must agree with CountOf before anything is written. A host asks for the
// count, allocates twice as many doubles and then asks for the coordinates. The codes below go
// back to the host as they stand.
constexpr int32_t kInvalidParameters = -4, kInvalidObject = -8, kInvalidUnits = -30, kInvalidLayer = -45;
constexpr int32_t kEditData = 115, kLayerMap = 24;
constexpr int32_t kText = 29, kTextLength = 30;
constexpr int32_t kDefaultResolution = 200;
constexpr int32_t kInch = 1;
constexpr OBJTYPE kHotspotMark = 96;

// One item of the engine API's member list, as it lays them out.
struct ListItem {
    int32_t id;
    char label[40];
    int32_t isGroup;
};
// 4 + 40 + 4 bytes. The list is walked by index and freed with this size, so a changed field would
// misplace every item after the first.
static_assert(sizeof(ListItem) == 48);

// What an event carries, copied out of the engine's list before any handler runs, so that
// a handler calling back into the control finds nothing of the listing to disturb.
struct Listed {
    int32_t id;
    // Keeps a missing label apart from an empty one: false makes the event carry a null pointer,
    // while a label whose number has no type name gives an empty string.
    bool hasLabel;
    std::string label;
    bool isGroup;
};

// Id 0 is not looked up, and an object of another type gives null as well, so callers need a
// single test.
OBJ_Object* LayerObject(int32_t id) {
    OBJ_Object* o = id ? OBJ_GetObjectFromIDTrace(uint32_t(id), __FILE__, __LINE__) : nullptr;
    return o && OBJ_GetTypeTrace(o, __FILE__, __LINE__) == OBJ_TYPE_LAYER ? o : nullptr;
}

EEL_OBJECT* RootGroup(OBJ_Object* layer) {
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kEditData));
    // A layer without edit data, or edit data without a descriptor, ends in null just as a missing
    // root does.
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    return d ? d->root : nullptr;
}

// The object that the coordinate members answer for; 0, or the code.
int32_t FindObject(int32_t layerID, int32_t objectID, int32_t notFound, EEL_OBJECT** out) {
    *out = nullptr;
    OBJ_Object* layer = LayerObject(layerID);
    if (!layer) return kInvalidLayer;
    EEL_OBJECT* e = nullptr;
    if (objectID != 0) {
        // The caller picks this code: a missing object is -8 from the count member and -45 from
        // the coordinates member.
        if (!RootGroup(layer)) return notFound;
        e = reinterpret_cast<EEL_OBJECT*>(ELS_Func(layer, ELS_FIND_ID, VXLPARAM(objectID), 0));
        if (!e) return notFound;
    } else {
        // Object 0 means the layer as a whole, so the walk starts at its root group; with no root
        // the answer is -45 whatever notFound says.
        e = RootGroup(layer);
        if (!e) return kInvalidLayer;
    }
    // Goes down until something other than a group is reached. A group holding a hotspot mark and
    // then a group whose first member is a polygon gives that polygon: the mark is passed over,
    // the inner group entered and its first member taken.
    while (e->type == EEL_TYPE_GROUP) {
        EEL_OBJECT* first = e->u.group.first;
        // A group with no member, or whose hotspot mark closes it, has nothing to descend to.
        if (!first) return kInvalidParameters;
        // A text followed directly by a line keeps the group whole, so the group itself is the
        // answer and reports the two corners of its box. This is the one way a group leaves the
        // loop.
        if (first->type == EEL_TYPE_TEXT && first->next && first->next->type == EEL_TYPE_LINE) break;
        if (first->type == kHotspotMark) {
            if (!first->next) return kInvalidParameters;
            e = first->next;
        } else {
            e = first;
        }
    }
    *out = e;
    return 0;
}

int32_t CountOf(const EEL_OBJECT* e) {
    // Twice the count must still be an array's length.
    auto points = [](uint32_t n) { return n <= 0x3FFFFFFFu ? int32_t(n) : kInvalidParameters; };
    switch (e->type) {
    case 1: case 12: case 4: case 5: case 6: case 7: case 14: case 82: case 83: case 98: case 99: case 2: case 102:
        return 2;
    case 3: case 9: case 81: case 84: case 97: case 100:
        return points(e->u.polygon.pointCount);
    case 8: case 17: case 18: case 19:
        return points(e->u.polyline.pointCount);
    case 10: case 11: case 24: case 101:
        return 1;
    default:
        return kInvalidParameters;
    }
}

// The object's points in extended work coordinates; false for a kind without them.
bool PointsOf(const EEL_OBJECT* e, std::vector<EEL_POINT>* out) {
    out->clear();
    auto many = [&](const EEL_POINT* p, uint32_t n) {
        // A count with no array behind it is refused; a count of zero is accepted and gives an
        // empty list.
        if (n && !p) return false;
        out->assign(p, p + n);
        return true;
    };
    switch (e->type) {
    case 1: {
        const EEL_MER& r = e->u.group.mer;
        *out = {{r.x1, r.y1}, {r.x2, r.y2}};
        return true;
    }
    case 12: {
        const EEL_MER& r = e->u.paste.rect;
        *out = {{r.x1, r.y1}, {r.x2, r.y2}};
        return true;
    }
    case 3: case 9: case 81: case 84: case 97: case 100:
        return many(e->u.polygon.points, e->u.polygon.pointCount);
    case 8: case 17: case 18: case 19:
        return many(e->u.polyline.points, e->u.polyline.pointCount);
    // The second entry is the arc's radius field, not a position, yet it goes through the same
    // conversion as the points.
    case 4: *out = {e->u.arc.centre, e->u.arc.radius}; return true;
    case 5: *out = {e->u.line.start, e->u.line.end}; return true;
    case 6: case 14: case 82: case 83: case 98: case 99:
        *out = {e->u.ellipse.centre, e->u.ellipse.corner};
        return true;
    case 7: *out = {e->u.arrow.tail, e->u.arrow.tip}; return true;
    case 10: *out = {e->u.text.anchor}; return true;
    case 11: *out = {e->u.annotation.anchor}; return true;
    case 24: case 101: *out = {e->u.icon.anchor}; return true;
    default: return false;
    }
}

} // namespace

HRESULT VectorPropertiesPart::ListVectorObjects(int32_t layerID, int32_t VectorObjectID, int16_t* numObjects) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Cleared first, so a failed listing leaves 0 and not a stale count.
        if (numObjects) *numObjects = 0;
        void* list = nullptr;
        const int32_t r = IMPL_ListVectorObjects(uint32_t(layerID), uint32_t(VectorObjectID), &list);
        if (r != 0) return ctl::MapEngineResult(r);
        const int32_t count = LST_Count(list);
        std::vector<Listed> items;
        items.reserve(size_t(count > 0 ? count : 0));
        const auto* item = static_cast<const ListItem*>(list);
        for (int32_t i = 0; i < count; ++i) {
            // One byte longer than the engine's field, because a label may fill all 40 bytes
            // without a terminator and strstr and atoi need one.
            char label[sizeof item[i].label + 1] = {};
            std::memcpy(label, item[i].label, sizeof item[i].label);
            // Only the low 16 bits of isGroup count: 1 is a group, 0x10000 is not.
            Listed l{item[i].id, label[0] != '\0', {}, (item[i].isGroup & 0xFFFF) != 0};
            // A label with HS anywhere in it is passed on whole. Others are read as a type number,
            // so "12" becomes the name MarkTypeName gives for 12.
            if (std::strstr(label, "HS")) {
                l.label = label;
            } else if (l.hasLabel) {
                const char* name = MarkTypeName(std::atoi(label));
                l.label = name ? name : "";
            }
            items.push_back(std::move(l));
        }
        if (list) LST_DeleteItems(&list, int32_t(sizeof(ListItem)), 0, count);
        // Stored ahead of the events, so the count is already in place while the handlers run.
        if (numObjects) *numObjects = int16_t(count);
        for (const Listed& l : items)
            owner_->FireVectorObjectInformation(l.id, l.hasLabel ? l.label.c_str() : nullptr, l.isGroup);
        return S_OK;
    });
}

HRESULT VectorPropertiesPart::get_TextString(int32_t layerID, int32_t vectObjectID, BSTR* oldText) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!oldText) return E_POINTER;
        *oldText = nullptr;
        OBJ_Object* layer = layerID ? OBJ_GetObjectFromIDTrace(uint32_t(layerID), __FILE__, __LINE__) : nullptr;
        int32_t length = 0, unit = 0;
        // The length is asked for first because the text call below takes a buffer and no size.
        if (ISL_GetObjectAttribute(nullptr, layer, vectObjectID, kTextLength, &length, &unit) != 0 || length < 0)
            return kInvalidParameters;
        // Zeroed, with ten bytes to spare: a length of 5 gives 15 bytes, and the terminator is set
        // at index 14, the last one.
        auto* buffer = static_cast<char*>(RMM_CallocName(1, size_t(length) + 10, __FILE__, __LINE__));
        if (!buffer) return E_OUTOFMEMORY;
        const int32_t r = ISL_GetObjectAttribute(nullptr, layer, vectObjectID, kText, buffer, &unit);
        buffer[size_t(length) + 9] = '\0';
        *oldText = ctl::NewBstr(buffer);
        RMM_Free(buffer);
        return r;
    });
}

HRESULT VectorPropertiesPart::put_TextString(int32_t layerID, int32_t vectObjectID, BSTR value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* layer = layerID ? OBJ_GetObjectFromIDTrace(uint32_t(layerID), __FILE__, __LINE__) : nullptr;
        const std::string text = ctl::ToNarrow(value);
        // Any engine failure becomes -4, so the host cannot tell a bad layer from a bad object.
        return ISL_SetObjectAttribute(layer, vectObjectID, kText, text.c_str(), 0) != 0 ? kInvalidParameters : S_OK;
    });
}

HRESULT VectorPropertiesPart::get_VectorObjectCoordinateCount(int32_t layerID, int32_t vectObjectID, int32_t* pVal) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!pVal) return E_POINTER;
        EEL_OBJECT* e = nullptr;
        if (const int32_t r = FindObject(layerID, vectObjectID, kInvalidObject, &e)) return r;
        const int32_t n = CountOf(e);
        // CountOf reports a kind without points as a negative code, which is returned in place of
        // a count; pVal is then left untouched.
        if (n < 0) return n;
        *pVal = n;
        return S_OK;
    });
}

HRESULT VectorPropertiesPart::VectorObjectCoordinates(int32_t layerID, int32_t vectObjectID, int32_t units,
                                                      Variant* pVal) {
    return ctl::MemberFrame([&]() -> HRESULT {
        EEL_OBJECT* e = nullptr;
        if (const int32_t r = FindObject(layerID, vectObjectID, kInvalidLayer, &e)) return r;
        int32_t n = 0;
        // Any failure of the count becomes -4 here, whatever its own code was.
        if (get_VectorObjectCoordinateCount(layerID, vectObjectID, &n) != S_OK) return kInvalidParameters;
        std::vector<EEL_POINT> points;
        // The values are laid out by n, so a point list of another length is refused before it is
        // indexed.
        if (!PointsOf(e, &points) || int32_t(points.size()) != n) return kInvalidParameters;
        const int32_t unit = IMPL_ConvertUnitsFromAPI(units, 59);
        if (unit < 0) return kInvalidUnits;
        OBJ_Object* layer = LayerObject(layerID);
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kLayerMap));
        // A layer without a map, or with a resolution of zero or less, is measured at 200 so that
        // the division below has a usable divisor.
        const int32_t xres = map && MPL_GetXres(map) > 0 ? MPL_GetXres(map) : kDefaultResolution;
        // The caller's array must hold all 2n values; a shorter one is refused, not overrun.
        SafeArray* array = nullptr;
        // The type must match exactly: an array of doubles, held directly or by reference.
        // Anything else, a null pVal included, leaves array null and ends in -1.
        if (pVal && pVal->vt == (VT_ARRAY | VT_R8)) array = pVal->parray;
        else if (pVal && pVal->vt == (VT_BYREF | VT_ARRAY | VT_R8) && pVal->pparray) array = *pVal->pparray;
        std::span<double> out;
        if (!array || !array->As(&out) || !out.data() || out.size() < size_t(2 * n)) return -1;
        // Results are gathered here and copied out at the end, so the caller's array is not
        // touched before every point is converted.
        std::vector<double> values(size_t(2 * n));
        for (int32_t i = 0; i < n; ++i) {
            // The conversion takes rectangles, so each point travels as one with no extent, and a
            // single corner is read back.
            const MPL_Rect x{points[size_t(i)].x, points[size_t(i)].x, points[size_t(i)].y, points[size_t(i)].y};
            MPL_Rect w{};
            MPL_XWORKtoWORK(&x, &w);
            // Dividing work coordinates by the resolution gives inches, on both axes with the
            // horizontal figure: 400 at 200 is 2.0.
            double v[2] = {double(w.x1) / xres, double(w.y1) / xres};
            if (unit != kInch)
                for (double& c : v) {
                    const MPL_Meas from{kInch, c};
                    MPL_Meas to{unit, 0.0};
                    MPL_XlatMEAStoMEAS(&from, &to, map);
                    c = to.value;
                }
            // All x values come first and then all y values: two points fill the array as x0, x1,
            // y0, y1. Elements beyond 2n in a longer array keep their contents.
            values[size_t(i)] = v[0];
            values[size_t(n + i)] = v[1];
        }
        std::copy(values.begin(), values.end(), out.begin());
        return S_OK;
    });
}

} // namespace vx::mark
