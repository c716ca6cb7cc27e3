// One edit element made from a client's vector object description: the inverse of the
// description writer, with the record's counts and texts checked against its stated size.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vx/api.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/els.h"
#include "vx/fnt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include "impl/api_attributes.h"
#include "impl/api_frame.h"
#include "impl/api_vector_util.h"

using vx::api::PtrArg;

namespace {

// Turns a client's packed record into one engine element and links it into a group of a layer. The
// entry function first checks layer, parent, wanted id, map, type, version and size, so a record
// refused there costs no allocation. Desc then reads fields at byte offsets and Builder converts
// them to engine codes and units; its readers return 0 or an error code and are chained through
// one rc. On an error the element, still unlinked, is destroyed. Only a finished element is
// appended, after which the groups' rectangles, the layer's extent and the wanted id follow.
constexpr int32_t kViewMap = 24;
// Compared with the fill after conversion, not with the client's number; only this fill makes the
// hatch field count.
constexpr uint32_t kEngineHatchFill = 4;
constexpr uint32_t kEngineTranslucentText = 3;
// The text fill takes three bits of textFlags, 21 to 23, so the translucent fill 3 is stored as
// 0x600000.
constexpr uint32_t kTextFillShift = 21;
// Work coordinates beyond this would overflow once made extended work coordinates.
constexpr double kMaxWork = double(INT32_MAX / 4096);
// The line styles clients name (1 to 4); a dash style numbered above them passes as it is.
constexpr int32_t kLastApiStyle = 4;

// Reads the record at fixed offsets, each already known to lie within its size.
class Desc {
public:
    Desc(const uint8_t* b, size_t size) : b_(b), size_(size) {}
    size_t Size() const { return size_; }
    // Low byte first: bytes 34 12 (hex) read as 0x1234. A field past the end reads as 0, so
    // optional fields can be asked for without a size test.
    uint32_t U16(size_t at) const { return at + 2 <= size_ ? uint32_t(b_[at]) | uint32_t(b_[at + 1]) << 8 : 0; }
    uint32_t U32(size_t at) const {
        if (at + 4 > size_) return 0;
        uint32_t v = 0;
        // Built byte by byte, so neither the record's alignment nor the host's byte order matters.
        for (int i = 0; i < 4; ++i) v |= uint32_t(b_[at + i]) << (8 * i);
        return v;
    }
    double F64(size_t at) const {
        if (at + 8 > size_) return 0;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(b_[at + i]) << (8 * i);
        double v;
        // The bits are copied rather than cast, since the record gives no alignment for a double
        // and a pointer cast would break the aliasing rules.
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A text ending inside the record, or NULL.
    const char* Text(size_t at) const {
        if (at >= size_) return nullptr;
        // The search stops at the record's end, so a text with no terminator gives NULL instead of
        // being read beyond it. The result points into the record and must be copied to outlive
        // it.
        const void* end = memchr(b_ + at, 0, size_ - at);
        return end ? reinterpret_cast<const char*>(b_ + at) : nullptr;
    }
    // A text ending inside the field of at most `limit` bytes (cut there when it does not).
    size_t FieldLength(size_t at, size_t limit) const {
        if (at >= size_) return 0;
        // The field is cut by whichever ends first: at offset 22 with limit 82, a 192-byte record
        // leaves 170 bytes, so room is 82.
        const size_t room = size_ - at < limit ? size_ - at : limit;
        const void* end = memchr(b_ + at, 0, room);
        return end ? size_t(static_cast<const uint8_t*>(end) - (b_ + at)) : room;
    }
    // Not checked against the size; callers rely on MinimumSize having covered the offset.
    const uint8_t* Bytes(size_t at) const { return b_ + at; }

private:
    // Borrowed from the caller, not copied: a byte TextBlock changes in the record is seen by
    // later reads.
    const uint8_t* b_;
    size_t size_;
};

class Builder {
public:
    Builder(const Desc& d, const MPL_Map* map, CFG_DashRecord* dashes)
        : d_(d), map_(map), dashes_(dashes), xRes_(double(MPL_GetXres(map))) {}

    // Converts one client code through the attribute table. On failure *out keeps its old value,
    // so callers start theirs at 0.
    int32_t Value(size_t at, int32_t attribute, uint32_t* out, bool wide = false) const {
        // Narrow fields are sign-extended, so 0xFFFF arrives as -1 and not 65535; colours need all
        // 32 bits and pass wide.
        const int32_t api = wide ? int32_t(d_.U32(at)) : int32_t(int16_t(d_.U16(at)));
        int32_t engine = 0;
        if (const int32_t rc = API_AttributeValueToEngine(attribute, api, &engine)) return rc;
        *out = uint32_t(engine);
        return 0;
    }
    // A line style: the table's, or a style of the layer's dash table beyond the table's
    // values, which the description reader hands on as the engine's own number.
    int32_t Style(size_t at, uint32_t* out) const {
        const int32_t v = int32_t(int16_t(d_.U16(at)));
        // A number above 4 passes only when the layer's table holds a record for it. Otherwise, or
        // with no table, the ordinary conversion decides.
        if (v > kLastApiStyle && dashes_ && EGF_GetDashRecordByStyle(dashes_, v)) {
            *out = uint32_t(v);
            return 0;
        }
        return Value(at, 2, out);
    }
    // A measure is an 8-byte number followed by a 16-bit unit; *m is written only when both are
    // good.
    int32_t Measure(size_t at, EEL_MEAS* m) const {
        const double v = d_.F64(at);
        const int32_t apiUnit = int32_t(d_.U16(at + 8));
        // Units outside 1 to 8 become -1 here, so one negative test covers them and a conversion
        // that gives a negative unit.
        const int32_t unit = apiUnit >= 1 && apiUnit <= 8 ? IMPL_ConvertUnitsFromAPI(apiUnit, 255) : -1;
        if (unit < 0 || !std::isfinite(v)) return VN_ERR_INVALID_PARAMETERS;
        *m = EEL_MEAS{uint32_t(unit), 0, v};
        return 0;
    }
    // Inches through the horizontal resolution for both axes, cut to work units.
    int32_t Point(size_t at, EEL_POINT* p) const {
        // A point is two doubles, 16 bytes. At a resolution of 300, 1.5 becomes 450 work units.
        int32_t w[2];
        for (int i = 0; i < 2; ++i) {
            const double v = d_.F64(at + 8 * size_t(i)) * xRes_;
            // Tested before the cast, because converting a double outside int32_t's range is
            // undefined. The limit is 524287, and 524287 * 4096 still fits in 32 bits.
            if (!std::isfinite(v) || std::fabs(v) > kMaxWork) return VN_ERR_INVALID_PARAMETERS;
            w[i] = int32_t(v);
        }
        const MPL_Point work{w[0], w[1]};
        MPL_PT_WORKtoXWORK(&work, p);
        return 0;
    }
    // On success the caller owns the array; on a bad point it is freed here and *out and *count
    // stay as they were.
    int32_t Points(size_t at, uint32_t n, EEL_POINT** out, uint32_t* count) const {
        // A count of 0 still allocates one point, so a null pointer can only mean that memory ran
        // out.
        auto* p = static_cast<EEL_POINT*>(RMM_Alloc(n ? n : 1, sizeof(EEL_POINT)));
        if (!p) return VN_ERR_MEMORY;
        for (uint32_t i = 0; i < n; ++i)
            if (const int32_t rc = Point(at + 16 * size_t(i), &p[i])) {
                RMM_Free(p);
                return rc;
            }
        *out = p;
        *count = n;
        return 0;
    }
    // An angle times a factor, cut to an integer.
    int32_t Angle(size_t at, double factor, int32_t* out) const {
        // The factor sets the stored precision: 45.5 becomes 455 with 10 and 45500000 with
        // 1000000. With the larger factor, angles beyond about 2147 either way are refused.
        const double v = d_.F64(at) * factor;
        if (!std::isfinite(v) || std::fabs(v) > double(INT32_MAX)) return VN_ERR_INVALID_PARAMETERS;
        *out = int32_t(v);
        return 0;
    }
    // Fills the line settings shared by arcs, lines and polylines, from offsets 16 to 43. Without
    // join, the field at 42 is not read and the join bits become 0.
    int32_t LineBlock(EEL_LineParms& l, bool join) const {
        uint32_t rop = 0, cap = 0, joinStyle = 0;
        int32_t rc = Measure(16, &l.width);
        if (!rc) rc = Value(32, 5, &l.colour, true);
        if (!rc) rc = Style(36, &l.lineStyle);
        if (!rc) rc = Value(38, 4, &rop);
        if (!rc) rc = Value(40, 7, &cap);
        if (!rc && join) rc = Value(42, 8, &joinStyle);
        if (rc) return rc;
        // Bits 0 to 2 hold the rop, 3 to 10 the cap and 11 to 18 the join; higher bits are kept.
        // Rop 1, cap 2 and join 1 give 1 + 16 + 2048 = 2065.
        l.lineFlags = (l.lineFlags & ~0x7FFFFu) | (rop & 7u) | (cap & 0xFFu) << 3 | (joinStyle & 0xFFu) << 11;
        return 0;
    }
    int32_t AreaBlock(EEL_AreaParms& a) const {
        uint32_t fill = 0;
        int32_t rc = Measure(16, &a.width);
        if (!rc) rc = Value(32, 5, &a.lineColour, true);
        if (!rc) rc = Value(36, 6, &a.fillColour, true);
        if (!rc) rc = Style(40, &a.lineStyle);
        if (!rc) rc = Value(42, 3, &fill);
        if (rc) return rc;
        // Only the low four bits are set here; the polygon case adds its join in bits 4 to 11
        // afterwards.
        a.areaFlags = (a.areaFlags & ~0xFu) | (fill & 0xFu);
        return 0;
    }
    // Offsets 16 to 167 of a text or an annotation.
    int32_t TextBlock(EEL_TextParms& t, uint8_t* record) const {
        int32_t rc = Value(16, 5, &t.colour, true);
        if (rc) return rc;
        uint32_t apiFace = d_.U16(20);
        if (apiFace & 8) {
            // Translucent is a fill of the text, not a face; the caller's record loses the bit.
            apiFace &= ~8u;
            // Only the low byte needs storing, because the cleared bit lies in it.
            record[20] = uint8_t(apiFace);
            t.textFlags = (t.textFlags & ~(7u << kTextFillShift)) | kEngineTranslucentText << kTextFillShift;
        }
        int32_t face = 0;
        // A face of 0 is converted as 1. That includes a face of 8, which is 0 once the
        // translucent bit is taken out.
        if (apiFace == 0) apiFace = 1;
        if ((rc = API_AttributeValueToEngine(16, int32_t(apiFace), &face))) return rc;
        t.faceFlags = uint32_t(face);
        const size_t n = d_.FieldLength(22, 82);
        // The field runs from 22 to 103 and may lack a terminator, so the zeroed buffer has one
        // byte more than its 82.
        char name[83] = {};
        memcpy(name, d_.Bytes(22), n);
        // An empty name leaves the default font in place.
        if (name[0]) {
            // A '<' marks a name that carries a language group; the charset is looked up from it,
            // and a group that cannot be resolved refuses the whole text.
            if (strchr(name, '<')) {
                uint8_t charset = 0;
                if (!FNT_FontGetCharsetFromFontName(1, &charset, name, 0)) return VN_ERR_INVALID_LANGUAGE_GROUP_NAME;
                t.charset = charset;
            }
            snprintf(t.fontName, sizeof t.fontName, "%.63s", name);
        }
        uint32_t just = 0;
        if (!rc) rc = Measure(104, &t.height);
        if (!rc) rc = Measure(120, &t.width);
        // Angles of a text are kept in tenths: 12.5 is stored as 125.
        if (!rc) rc = Angle(136, 10.0, &t.angle);
        if (!rc) rc = Value(144, 15, &just);
        if (!rc) rc = Angle(152, 10.0, &t.charAngle);
        if (!rc) rc = Angle(160, 10.0, &t.slant);
        if (rc) return rc;
        // Justification takes the low seven bits; the rest stays, including a translucent fill set
        // above.
        t.textFlags = (t.textFlags & ~0x7Fu) | (just & 0x7Fu);
        return 0;
    }
    double XRes() const { return xRes_; }

private:
    const Desc& d_;
    [[maybe_unused]] const MPL_Map* map_;
    CFG_DashRecord* dashes_;
    double xRes_;
};

// Resets the whole structure, so it must run before TextBlock. Framed texts start from other sizes
// and another colour than plain ones, but a successful TextBlock replaces those; the font name is
// what survives when the record names none.
void DefaultText(EEL_TextParms& t, bool framed) {
    t = EEL_TextParms{};
    snprintf(t.fontName, sizeof t.fontName, "%s", "Arial");
    const uint32_t points = uint32_t(IMPL_ConvertUnitsFromAPI(7, 255));
    t.height = EEL_MEAS{framed ? points : uint32_t(MPL_UNIT_INCH), 0, framed ? 20.0 : 0.25};
    t.width = EEL_MEAS{framed ? points : uint32_t(MPL_UNIT_INCH), 0, framed ? 10.0 : 0.125};
    t.colour = framed ? 16777215u : 0u;
    t.faceFlags = 0;
}

// Smallest acceptable size for a client type, counting the points the record claims to hold. It is
// what lets the later reads use fixed offsets.
size_t MinimumSize(uint32_t type, uint32_t version, const Desc& d) {
    switch (type) {
    case 1: return 20;
    case 2: return 96;
    case 3: return 80;
    case 4: case 12: case 13: case 14: {
        const size_t n = d.Size() >= 50 ? d.U16(48) : 0;
        // One point needs 56 + 16 = 72 bytes and three need 104; no points still needs 72. As
        // descSize is 16 bits wide, a count above 4092 can never pass.
        return 56 + 16 * n > 72 ? 56 + 16 * n : 72;
    }
    case 5: case 9: case 10: {
        const size_t n = d.Size() >= 58 ? d.U16(56) : 0;
        // The same rule with the points starting at 64: one point needs 80 bytes, four need 128.
        return 64 + 16 * n > 80 ? 64 + 16 * n : 80;
    }
    case 7: case 8: return 88;
    case 6: return version == 1 ? 192 : 224;
    case 11: return 200;
    default: return 0;
    }
}

uint32_t ElementType(uint32_t apiType) {
    static const uint32_t kTypes[] = {0, 1, 4, 5, 8, 9, 10, 6, 14, 3, 81, 11, 17, 18, 19};
    // Indexed by the client's type, so 6 gives 10 and 7 gives 6. Both type 0 and a type past the
    // table give 0, which the caller refuses.
    return apiType < sizeof kTypes / sizeof kTypes[0] ? kTypes[apiType] : 0;
}

// The text fitted to the width asked: the width scaled by the ratio of asked to measured
// extent, at most twice (the second time only when the first missed by more than a work
// unit, either way: the font's sizes come in steps); -1 when the font library cannot measure.
int32_t FitWidth(EEL_OBJECT* e, const MPL_Map* map, double askedXWork) {
    EEL_TextParms& t = e->u.text.parms;
    const char* s = e->u.text.text ? e->u.text.text : "";
    const auto length = int32_t(strnlen(s, 32767));
    double measured = 0;
    for (int pass = 0; pass < 2; ++pass) {
        FontSpec spec;
        // Set up again on each pass, so the second measurement uses the width scaled by the first.
        EGF_SetupSelAttr(&t, nullptr, map, nullptr, &spec);
        FontObject* font = FNT_FontCreate(&spec);
        if (!font) return VN_ERR_FAILURE;
        MPL_Rect mer{};
        const int32_t rc =
            FNT_FontCalcStringMer(font, double(MPL_GetXres(map)), &e->u.text.anchor, s, length, t.charset, &mer);
        // Released before the result is judged, so no exit leaks the font.
        FNT_FontDestroy(font);
        measured = double(mer.x2) - double(mer.x1);
        // Nothing measured: no ratio to scale by.
        if (rc < 0 || mer.x1 == EEL_MER_EMPTY || measured <= 0) return VN_ERR_FAILURE;
        // If 8192 is asked and 16384 measured, a width of 10 becomes 5. The miss is then 8192,
        // more than one work unit of 4096, so a second pass measures again.
        t.width.value *= askedXWork / measured;
        if (std::fabs(measured - askedXWork) <= 4096.0) break;
    }
    return 0;
}

} // namespace

// Places one element and returns 0 or an error code. The description is read in place, and a
// translucent text has its face field altered there.
int32_t IMPL_PlaceVectorObject(uint32_t layerID, void* pObjectDesc, uint16_t descSize, int16_t bHotspot,
                               const char* hotspotID, const char* hotspotData) {
    VN_IMPL_FRAME("PlaceVectorObject", "layerID=%ld, pObjectDesc=%#lX, descSize=%d", long(layerID),
                  PtrArg(pObjectDesc), int(descSize));
    OBJ_Object* layer = call.Need(vx::api::EditLayerFromID(layerID), VN_ERR_INVALID_LAYER);
    // The first 16 bytes are the common header: type at 0, version at 2, flags at 6, wanted id at
    // 8 and parent id at 12.
    call.Check(pObjectDesc != nullptr && descSize >= 16, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    auto* record = static_cast<uint8_t*>(pObjectDesc);
    const Desc d(record, descSize);
    const uint32_t parentId = d.U32(12);
    // Parent id 0 means the layer's root group. Any other id must name a group, since the element
    // is appended as its child.
    EEL_OBJECT* parent = parentId ? vx::api::ElementOfID(layer, parentId) : vx::api::RootGroupOf(layer);
    if (!parent || parent->type != EEL_TYPE_GROUP) return call.Finish(VN_ERR_INVALID_OBJECT);
    const uint32_t wantedId = d.U32(8);
    // Id 0 asks for none. A taken id is refused now, before anything is allocated or linked.
    if (wantedId && vx::api::ElementOfID(layer, wantedId)) return call.Finish(VN_ERR_ID_IN_USE);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kViewMap));
    // Points are multiplied by the resolution, so at 0 they would all collapse onto the origin.
    if (!map || MPL_GetXres(map) <= 0) {
        MSG_LogMsg(0, vx::api::kApiErrorMessage, "No mapptr found for layer in _PointToEGFXWork", 0);
        return call.Finish(VN_ERR_FAILURE);
    }
    const uint32_t apiType = d.U16(0), version = d.U16(2);
    const uint32_t type = ElementType(apiType);
    if (type == 0) return call.Finish(VN_ERR_INVALID_OBJECT);
    // Texts come in versions 1, 2 and 4, with their own layouts; the other types know only version
    // 1, and a wrong version gives them a different error code.
    if (apiType == 6 ? (version != 1 && version != 2 && version != 4) : version != 1)
        return call.Finish(apiType == 6 ? VN_ERR_INVALID_PARAMETERS : VN_ERR_FAILURE);
    // Must follow the version test, because a text's minimum depends on its version: 192 bytes for
    // 1, 224 for 2 and 4.
    if (descSize < MinimumSize(apiType, version, d)) return call.Finish(VN_ERR_INVALID_PARAMETERS);

    EEL_OBJECT* e = EEL_AllocObject(type);
    if (!e) return call.Finish(VN_ERR_MEMORY);
    EEL_EDTDESC* edit = vx::api::EditDataOf(layer);
    const Builder b(d, map, edit ? static_cast<CFG_DashRecord*>(edit->dashTable) : nullptr);
    int32_t rc = 0;
    // Negative means no width to fit; only a version 4 text sets it.
    double askedWidth = -1;
    switch (apiType) {
    case 1: {
        const uint32_t f = d.U16(16);
        uint32_t& g = e->u.group.groupFlags;
        // Each client bit sets its own two-bit field to 1, and a clear bit leaves the field as
        // allocated. Flags of 5 set the fields at bits 0 and 4.
        if (f & 1) g = (g & ~(3u << 0)) | 1u << 0;
        if (f & 2) g = (g & ~(3u << 2)) | 1u << 2;
        if (f & 4) g = (g & ~(3u << 4)) | 1u << 4;
        const char* name = d.Text(18);
        // The name must end inside the record, but it may be empty, in which case the group gets
        // no name.
        if (!name) rc = VN_ERR_INVALID_PARAMETERS;
        else if (*name && !(e->u.group.name = vx::api::CopyText(name))) rc = VN_ERR_MEMORY;
        break;
    }
    case 2: {
        EEL_ARC& a = e->u.arc;
        rc = b.LineBlock(a.line, false);
        if (!rc) rc = b.Angle(48, 1000000.0, &a.startAngle);
        if (!rc) rc = b.Angle(56, 1000000.0, &a.endAngle);
        if (!rc) rc = b.Point(64, &a.centre);
        if (!rc) rc = b.Point(80, &a.radius);
        break;
    }
    case 3:
        rc = b.LineBlock(e->u.line.line, false);
        if (!rc) rc = b.Point(48, &e->u.line.start);
        if (!rc) rc = b.Point(64, &e->u.line.end);
        break;
    // These four client types share one layout and differ in the engine type the element was
    // allocated with.
    case 4: case 12: case 13: case 14: {
        EEL_POLYLINE& p = e->u.polyline;
        rc = b.LineBlock(p.line, true);
        if (!rc) rc = b.Points(56, d.U16(48), &p.points, &p.pointCount);
        break;
    }
    case 5: case 9: case 10: {
        EEL_POLYGON& p = e->u.polygon;
        uint32_t join = 0, curve = 0;
        rc = b.AreaBlock(p.area);
        if (!rc) rc = b.Value(44, 8, &join);
        if (!rc) rc = b.Value(46, 23, &p.fillRule);
        if (!rc) rc = b.Value(48, 29, &curve);
        // The flag words are packed only once all three conversions have succeeded. Fill 1 with
        // join 2 gives 0x21 in the low bits of areaFlags, while the curve goes to bits 2 and 3 of
        // curveFlags.
        if (!rc) {
            p.area.areaFlags = (p.area.areaFlags & ~0xFF0u) | (join & 0xFFu) << 4;
            p.curveFlags = (p.curveFlags & ~0xCu) | (curve & 3u) << 2;
            rc = b.Points(64, d.U16(56), &p.points, &p.pointCount);
        }
        break;
    }
    case 7: case 8: {
        EEL_ELLIPSE& el = e->u.ellipse;
        rc = b.AreaBlock(el.area);
        if (!rc) rc = b.Angle(48, 1000000.0, &el.rotation);
        if (!rc) rc = b.Point(56, &el.centre);
        if (!rc) rc = b.Point(72, &el.corner);
        break;
    }
    case 6: {
        EEL_TEXT& t = e->u.text;
        DefaultText(t.parms, version != 1);
        rc = b.TextBlock(t.parms, record);
        if (!rc && version == 1) {
            rc = b.Point(168, &t.anchor);
            const char* s = d.Text(184);
            if (!rc && !s) rc = VN_ERR_INVALID_PARAMETERS;
            // Copied because s points into the caller's record.
            if (!rc && !(t.text = vx::api::CopyText(s))) rc = VN_ERR_MEMORY;
        } else if (!rc) {
            uint32_t lineStyle = 0, fill = 0, hatch = 0;
            rc = b.Value(168, 2, &lineStyle);
            if (!rc) rc = b.Value(170, 3, &fill);
            if (!rc) rc = b.Value(172, 6, &t.parms.colour2, true);
            // Read only for a hatched fill, so whatever another fill leaves in this field cannot
            // fail the call.
            if (!rc && fill == kEngineHatchFill) rc = b.Value(176, 32, &hatch);
            const double scale = d.F64(184);
            // Written as a negated comparison so that NaN is refused too; the scale must be
            // finite, at least 1, and given in unit 14.
            if (!rc && (!(scale >= 1.0) || !std::isfinite(scale) || d.U16(192) != 14))
                rc = VN_ERR_INVALID_PARAMETERS;
            if (!rc) {
                t.parms.open1 = lineStyle;
                t.parms.open2 = hatch;
                // Replaces the text fill bits outright, including a translucent fill TextBlock may
                // have put there.
                t.parms.textFlags = (t.parms.textFlags & ~(7u << kTextFillShift)) | (fill & 7u) << kTextFillShift;
                t.parms.extra1 = EEL_MEAS{14, 0, scale};
                rc = b.Point(200, &t.anchor);
            }
            const char* s = d.Text(216);
            if (!rc && !s) rc = VN_ERR_INVALID_PARAMETERS;
            if (!rc && !(t.text = vx::api::CopyText(s))) rc = VN_ERR_MEMORY;
            if (!rc && version == 4) {
                // The width asked for, in extended work units, before the per-character start.
                askedWidth = d.F64(120) * b.XRes() * 4096.0;
                if (!std::isfinite(askedWidth) || askedWidth <= 0) rc = VN_ERR_INVALID_PARAMETERS;
                // The text is set here, since this branch is entered only while rc is 0.
                const size_t chars = strlen(t.text);
                double natural = 0;
                // Starts from an average per character: a width of 2 over 8 characters gives 0.25.
                // An empty text skips the division by zero.
                if (!rc && chars) t.parms.width.value /= double(chars);
                // A natural width, when the font gives one, is a better start than the average;
                // otherwise the average stays. FitWidth scales whichever it finds.
                if (!rc && EGF_CalcNaturalFontWidth(&t.parms, &natural) == 0) t.parms.width.value = natural;
            }
        }
        break;
    }
    case 11: {
        EEL_ANNOTATION& a = e->u.annotation;
        DefaultText(a.parms, false);
        uint32_t view = 0, centring = 0, display = 0;
        rc = b.TextBlock(a.parms, record);
        if (!rc) rc = b.Value(148, 20, &view);
        if (!rc) rc = b.Value(150, 25, &centring);
        if (!rc) rc = b.Value(170, 22, &a.iconSize);
        // Zero is accepted as it stands; any other value must convert, or the call fails.
        if (!rc && d.U16(192) != 0) rc = b.Value(192, 31, &display);
        if (!rc) rc = b.Point(176, &a.anchor);
        if (!rc) {
            // View goes to bits 17 and 18 and centring to 19 and 20, just below the text fill.
            // View 1 with centring 2 gives 0x120000.
            a.parms.textFlags = (a.parms.textFlags & ~(0xFu << 17)) | (view & 3u) << 17 | (centring & 3u) << 19;
            a.iconSlot = d.Bytes(168)[0];
            const char* s = d.Text(194);
            if (!s) rc = VN_ERR_INVALID_PARAMETERS;
            else if (!(a.text = vx::api::CopyText(s))) rc = VN_ERR_MEMORY;
        }
        break;
    }
    default: rc = VN_ERR_INVALID_OBJECT; break;
    }
    // Runs after the switch because measuring needs the finished text, font and anchor.
    if (!rc && askedWidth > 0) rc = FitWidth(e, map, askedWidth);
    if (rc) {
        EEL_DestroyObject(e);
        return call.Finish(rc);
    }
    // Bit 16 of the header flags turns the low two flag bits into 1; without it they become 0.
    e->flags = (e->flags & ~3u) | ((d.U16(6) & 16u) ? 1u : 0u);

    EEL_OBJECT* placed = e;
    if (bHotspot) {
        // A missing hotspot id is passed on as an empty text. The copy is ours and is freed
        // whatever the conversion returns.
        char* id = vx::api::CopyText(hotspotID ? hotspotID : "");
        if (!id) {
            EEL_DestroyObject(e);
            return call.Finish(VN_ERR_MEMORY);
        }
        // From here on the converted object, not e, is what gets linked and numbered.
        placed = ISL_ConvertObjectToHotspot(e, id, hotspotData);
        RMM_Free(id);
        if (!placed) {
            EEL_DestroyObject(e);
            return call.Finish(VN_ERR_FAILURE);
        }
    }
    EEL_CalcObjectMer(map, placed);
    EEL_AppendObject(parent, placed);
    // The new rectangle is merged into every enclosing group up to the root, and StoreLayerExtent
    // below then reads the root's. Without this the layer's extent would miss the new element.
    EEL_MER m{};
    if (EEL_GetObjectMer(placed, &m, map) == 0)
        for (EEL_OBJECT* g = parent; g; g = EEL_GetParent(g))
            if (g->type == EEL_TYPE_GROUP) EEL_ExpandMer(&g->u.group.mer, &m);

    // The root's rectangle becomes the layer's place on its page.
    vx::api::StoreLayerExtent(layer);
    // The id is set once the element is in the tree; it was found free before the element was
    // made.
    if (wantedId) ELS_Func(layer, ELS_SET_ID, VXLPARAM(wantedId), VXLPARAM(placed));
    placed->flags &= ~(3u << 10);
    if (EEL_EDTDESC* data = vx::api::EditDataOf(layer)) data->textReplaced = 1;
    return 0;
}
