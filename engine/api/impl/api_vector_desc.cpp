// The flat description record of one vector object, as clients read it and as placing reads
// it back: little-endian, points in inches, every value in the API's numbering.
#include <cstdint>
#include <cstring>

#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"

#include "impl/api_attributes.h"
#include "impl/api_frame.h"

namespace {

constexpr int32_t kApiErrorMessage = 32892;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

EEL_OBJECT* ElementOf(OBJ_Object* layer, uint32_t id) {
    return reinterpret_cast<EEL_OBJECT*>(ELS_Func(layer, ELS_FIND_ID, VXLPARAM(id), 0));
}

EEL_OBJECT* RootOf(OBJ_Object* layer) {
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    return d ? d->root : nullptr;
}

uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1); }

// Writes into the record at fixed offsets; the record is a wire format, so bytes are laid out
// one by one rather than trusting the host's order.
class Record {
public:
    Record(uint8_t* bytes, const MPL_Map* map, double xRes) : b_(bytes), map_(map), xRes_(xRes) {}
    void U16(size_t at, uint32_t v) {
        b_[at] = uint8_t(v);
        b_[at + 1] = uint8_t(v >> 8);
    }
    void U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = uint8_t(v >> (8 * i));
    }
    void F64(size_t at, double v) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) b_[at + i] = uint8_t(bits >> (8 * i));
    }
    // One value through an attribute table, engine to API; unknown values pass unchanged.
    void Value(size_t at, int32_t attribute, int32_t engine, bool wide = false) {
        int32_t api = engine;
        API_AttributeValueToAPI(attribute, engine, &api);
        wide ? U32(at, uint32_t(api)) : U16(at, uint32_t(api));
    }
    void Measure(size_t at, const EEL_MEAS& m) {
        F64(at, COM_MeasToInches(reinterpret_cast<const MPL_Meas*>(&m), map_));
        U16(at + 8, MPL_UNIT_INCH);
    }
    // Both axes through the horizontal resolution, as clients have always read them.
    void Point(size_t at, const EEL_POINT& p) {
        F64(at, MPL_ORD_XWORKtoWORKF(double(p.x)) / xRes_);
        F64(at + 8, MPL_ORD_XWORKtoWORKF(double(p.y)) / xRes_);
    }
    void Points(size_t at, const EEL_POINT* p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) Point(at + 16 * i, p[i]);
    }
    void Text(size_t at, const char* s, size_t limit) {
        if (!s) return;
        const size_t n = strnlen(s, limit - 1);
        memcpy(b_ + at, s, n);   // the terminator is the zeroed byte after it
    }
    void LineBlock(const EEL_LineParms& p, bool polyline) {
        Measure(16, p.width);
        Value(32, 5, int32_t(p.colour), true);
        Value(36, 2, int32_t(p.lineStyle));
        Value(38, 4, int32_t(Bits(p.lineFlags, 0, 3)));
        Value(40, 7, int32_t(Bits(p.lineFlags, 3, 8)));
        if (polyline) Value(42, 8, int32_t(Bits(p.lineFlags, 11, 8)));
    }
    void AreaBlock(const EEL_AreaParms& a) {
        Measure(16, a.width);
        Value(32, 5, int32_t(a.lineColour), true);
        Value(36, 6, int32_t(a.fillColour), true);
        Value(40, 2, int32_t(a.lineStyle));
        Value(42, 3, int32_t(Bits(a.areaFlags, 0, 4)));
    }
    void TextBlock(const EEL_TextParms& t) {
        Value(16, 5, int32_t(t.colour), true);
        Value(20, 16, int32_t(t.faceFlags));
        Text(22, t.fontName, EEL_FONTNAME_SIZE);   // within the field ending at 104
        Measure(104, t.height);
        Measure(120, t.width);
        F64(136, t.angle * 0.1);
        Value(144, 15, int32_t(Bits(t.textFlags, 0, 7)));
        F64(152, t.charAngle * 0.1);
        F64(160, t.slant * 0.1);
    }

private:
    uint8_t* b_;
    const MPL_Map* map_;
    double xRes_;
};

uint32_t StateFlags(const EEL_OBJECT* e) {
    uint32_t s = 0;
    if (EEL_FLAG_VIS(e->flags)) s |= 16;
    if (EEL_FLAG_SEL(e->flags)) s |= 8;
    if (EEL_FLAG_DEL(e->flags)) s |= 2;
    const uint32_t change = EEL_FLAG_STA(e->flags);
    if (change == 1) s |= 4;
    if (change == 2) s |= 1;
    return s;
}

// The id of the group the element lies in; 0 for the layer's root, a master group, or a
// parent without an id (none is handed out here).
uint32_t ParentId(OBJ_Object* layer, const EEL_OBJECT* e) {
    const EEL_OBJECT* first = e;
    while (first->prev) first = first->prev;
    const EEL_OBJECT* parent = first->parent;
    if (!parent || parent == RootOf(layer) || parent->type != EEL_TYPE_GROUP) return 0;
    if (EEL_GROUP_MSTR(parent->u.group.groupFlags)) return 0;
    return uint32_t(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(parent)));
}

} // namespace

int32_t IMPL_GetVectorObjectDescription(uint32_t layerID, uint32_t vectorID, uint16_t maxDescSize, void* pObjectDesc,
                                        uint16_t* pDescSize) {
    VN_IMPL_FRAME("GetVectorObjectDescription",
                  "layerID=%lu, vectorID=%lu, maxDescSize=%u, pObjectDesc=%#lX, pDescSize=%#lX", (unsigned long)layerID,
                  (unsigned long)vectorID, unsigned(maxDescSize), Ptr(pObjectDesc), Ptr(pDescSize));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    EEL_OBJECT* e = layer ? call.Need(ElementOf(layer, vectorID), VN_ERR_INVALID_OBJECT) : nullptr;
    call.Check(pObjectDesc != nullptr && pDescSize != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t apiType = API_VectorObjectType(int32_t(e->type));
    const int32_t size = API_VectorObjectDescSize(e);
    if (apiType == 0 || size == 0) {
        MSG_LogMsg(0, kApiErrorMessage, "Unknown object type in IMPL_GetVectorObjectDescription", int32_t(e->type));
        return call.Finish(VN_ERR_FAILURE);
    }
    // Beyond the 16-bit size field: no description rather than a wrapped size.
    if (size < 0) return call.Finish(VN_ERR_FAILURE);
    call.Out(pDescSize, uint16_t(size), "*pDescSize=%u");
    if (maxDescSize < size) return call.Finish(VN_ERR_MEMORY);

    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    const int32_t xRes = map ? MPL_GetXres(map) : 0;
    if (!map || xRes <= 0) {
        MSG_LogMsg(0, kApiErrorMessage, "No mapptr found for layer in _XWorkPointToAPI", 0);
        return call.Finish(VN_ERR_FAILURE);
    }
    auto* bytes = static_cast<uint8_t*>(pObjectDesc);
    memset(bytes, 0, size_t(size));
    Record r(bytes, map, double(xRes));
    r.U16(0, uint32_t(apiType));
    r.U16(2, 1);
    r.U16(4, uint32_t(size));
    r.U16(6, StateFlags(e));
    r.U32(8, vectorID);
    r.U32(12, ParentId(layer, e));

    switch (apiType) {
    case 1: {
        const uint32_t g = e->u.group.groupFlags;
        r.U16(16, (EEL_GROUP_UNB(g) ? 1u : 0u) | (EEL_GROUP_MOV(g) ? 2u : 0u) | (EEL_GROUP_SCL(g) ? 4u : 0u));
        r.Text(18, e->u.group.name, size_t(size) - 18);
        break;
    }
    case 2: {
        const EEL_ARC& a = e->u.arc;
        r.LineBlock(a.line, false);
        r.F64(48, a.startAngle * 0.000001);
        r.F64(56, a.endAngle * 0.000001);
        r.Point(64, a.centre);
        r.Point(80, a.radius);
        break;
    }
    case 3:
        r.LineBlock(e->u.line.line, false);
        r.Point(48, e->u.line.start);
        r.Point(64, e->u.line.end);
        break;
    case 4:
    case 12:
    case 13:
    case 14: {
        const EEL_POLYLINE& p = e->u.polyline;
        r.LineBlock(p.line, true);
        r.U16(48, p.pointCount);
        if (p.points) r.Points(56, p.points, p.pointCount);
        break;
    }
    case 5:
    case 9:
    case 10: {
        const EEL_POLYGON& p = e->u.polygon;
        r.AreaBlock(p.area);
        r.Value(44, 8, int32_t(Bits(p.area.areaFlags, 4, 8)));
        r.Value(46, 23, int32_t(p.fillRule));
        r.Value(48, 29, int32_t(Bits(p.curveFlags, 2, 2)));
        r.U16(56, p.pointCount);
        if (p.points) r.Points(64, p.points, p.pointCount);
        break;
    }
    case 7:
    case 8: {
        const EEL_ELLIPSE& el = e->u.ellipse;
        r.AreaBlock(el.area);
        r.F64(48, el.rotation * 0.000001);
        r.Point(56, el.centre);
        r.Point(72, el.corner);
        break;
    }
    case 6: {
        const EEL_TEXT& t = e->u.text;
        r.TextBlock(t.parms);
        r.Point(168, t.anchor);
        r.Text(184, t.text, size_t(size) - 184);
        break;
    }
    case 11: {
        const EEL_ANNOTATION& a = e->u.annotation;
        r.TextBlock(a.parms);
        r.Value(148, 20, int32_t(Bits(a.parms.textFlags, 17, 2)));
        r.Value(150, 25, int32_t(Bits(a.parms.textFlags, 19, 2)));
        r.U16(168, a.iconSlot & 0xFFu);
        r.Value(170, 22, int32_t(a.iconSize));
        r.Point(176, a.anchor);
        r.Text(194, a.text, size_t(size) - 194);
        break;
    }
    default: break;
    }
    return 0;
}
