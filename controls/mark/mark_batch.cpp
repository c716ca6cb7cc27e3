// IBatchTools: vector objects placed by program from the engine's placement records, one
// call at a time or point by point; text search, replace and extraction on a layer; symbols
// placed through the window that shows the layer; the CAD entity highlight.
#include <cstring>
#include <fstream>

#include "mark_control.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace vx::mark {

using namespace os::com;

namespace {

// Returned without an engine call when an argument cannot be put into a record. Most callers pass
// it out unconverted, while TextRecord's copy still goes through ctl::MapEngineResult in PlaceText
// and PlaceAnnotation.
constexpr int32_t kInvalid = -4;      // VN_ERR_INVALID_PARAMETERS
constexpr int32_t kRopTranslucent = 2; // VN_ROP_TRANSLUCENT
constexpr int32_t kFillTranslucent = 4; // VN_FILL_TRANSLUCENT
constexpr int32_t kWinding = 1, kCurveNone = 1;
// TextSearch hands this size to the engine as an int16_t, so it has to stay at or below 32767.
constexpr size_t kAnswerBuffer = 256;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kMarkBatchActiveEdit = 18;

// These numbers are written as they stand at offset 0 of a record, so they belong to the record
// format and must not be renumbered. Callers do not choose kinds 10, 13 and 14 directly: BoxRecord
// and PlacePolyline pick them from the style and colour arguments.
enum Kind : uint16_t {
    kGroup = 1, kArc = 2, kLine = 3, kPolyline = 4, kPolygon = 5, kText = 6, kEllipse = 7, kCircle = 8, kBox = 9,
    kTranslucentBox = 10, kAnnotation = 11, kBlackPolyline = 13, kTranslucentPolyline = 14,
};

// The record's size field is 16 bits wide: more points than fit it are refused.
constexpr int32_t kMostPolylinePoints = (0xFFFF - 88) / 16;
// A polygon record takes 16 * (n + 6) bytes for n additional points. The limit works out as 4095 -
// 6 = 4089, which gives 65520 bytes; one more point would need 65536 and wrap the size field to 0.
constexpr int32_t kMostPolygonPoints = 0xFFFF / 16 - 6;

// Table of engine entry points that the methods below call through. It has static storage, so its
// pointers start out null and Engine() fills them on first use.
EngineCalls g_engine;

} // namespace

// Overwrites the whole table, so any entry replaced through the reference from Engine() goes back
// to the real IMPL_ function. The initialisers are positional and must keep the member order of
// EngineCalls.
void ResetEngineCalls() {
    g_engine = EngineCalls{IMPL_PlaceVectorObject, IMPL_SetSymbolFilename, IMPL_PlaceSymbol,
                           IMPL_SaveSymbol,        IMPL_TextSearch,        IMPL_TextReplace,
                           IMPL_ExtractText,       IMPL_SearchHighLightText, IMPL_PlaceHotspot};
}

// A null placeVectorObject is the sign that the table is unfilled. Because a reference is
// returned, a caller can replace single entries; setting placeVectorObject itself to null makes
// the next call restore all of them.
EngineCalls& Engine() {
    if (!g_engine.placeVectorObject) ResetEngineCalls();
    return g_engine;
}

// Writes the 16-byte header shared by all kinds, which is why attributes start at offset 16. The
// buffer is zeroed first, so a field that a builder does not write reaches the engine as 0. The
// size is stored in 16 bits, and a larger value would lose its high bits, so callers must bound it
// beforehand.
PlacementRecord::PlacementRecord(uint16_t kind, uint16_t version, size_t size, uint16_t flags, uint32_t id,
                                 uint32_t parent)
    : bytes_(size, 0) {
    U16(0, kind);
    U16(2, version);
    U16(4, uint32_t(size));
    U16(6, flags);
    U32(8, id);
    U32(12, parent);
}

// Stores the low 16 bits with the low byte first, whatever the host's byte order: 0x1234 becomes
// 34 12. A write that would pass the end of the record is dropped silently, so a wrong offset
// shows up as a missing field and not as an error.
void PlacementRecord::U16(size_t at, uint32_t v) {
    if (at + 2 > bytes_.size()) return;
    bytes_[at] = uint8_t(v);
    bytes_[at + 1] = uint8_t(v >> 8);
}

void PlacementRecord::U32(size_t at, uint32_t v) {
    if (at + 4 > bytes_.size()) return;
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The bits of the double are copied into an integer with memcpy, which avoids an aliasing
// violation, and are then stored low byte first like the integer fields.
void PlacementRecord::F64(size_t at, double v) {
    if (at + 8 > bytes_.size()) return;
    uint64_t bits = 0;
    memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes_[at + size_t(i)] = uint8_t(bits >> (8 * i));
}

// Needs room for the text and its terminating zero. If both do not fit, nothing is written, not
// even a shortened text, so the record size has to be computed from the same string.
void PlacementRecord::Text(size_t at, const std::string& text) {
    if (at + text.size() + 1 > bytes_.size()) return;
    memcpy(bytes_.data() + at, text.data(), text.size());
    bytes_[at + text.size()] = 0;
}

// Fills the attribute block at offsets 16 to 43 for lines, arcs and polylines. A negative join
// leaves offset 42 at zero; LineRecord and PlaceArc pass -1 for this.
void LineAttributes(PlacementRecord& r, double thickness, int32_t units, int32_t colour, int32_t style, int32_t fill,
                    int32_t cap, int32_t join) {
    r.F64(16, thickness);
    r.U16(24, uint32_t(units));
    r.U32(32, uint32_t(colour));
    r.U16(36, uint32_t(style));
    r.U16(38, uint32_t(fill));
    r.U16(40, uint32_t(cap));
    if (join >= 0) r.U16(42, uint32_t(join));
}

// Fills the attribute block for closed shapes, which has two colours and so places its later
// fields at other offsets than LineAttributes.
void AreaAttributes(PlacementRecord& r, double thickness, int32_t units, int32_t line, int32_t fill, int32_t style,
                    int32_t fillStyle, int32_t join, int32_t polyFill, int32_t curve) {
    r.F64(16, thickness);
    r.U16(24, uint32_t(units));
    r.U32(32, uint32_t(line));
    r.U32(36, uint32_t(fill));
    r.U16(40, uint32_t(style));
    r.U16(42, uint32_t(fillStyle));
    // The join decides for all three fields: a negative value also leaves out polyFill and curve.
    // Ellipse and circle records depend on this, because offset 48 holds their rotation and not a
    // curve style.
    if (join >= 0) {
        r.U16(44, uint32_t(join));
        r.U16(46, uint32_t(polyFill));
        r.U16(48, uint32_t(curve));
    }
}

PlacementRecord LineRecord(uint16_t flags, uint32_t id, uint32_t parent, double x1, double y1, double x2, double y2,
                           double thickness, int32_t units, int32_t colour, int32_t style, int32_t fill, int32_t cap) {
    // The size covers exactly the two points: the second starts at 64 and takes 16 bytes, which
    // ends at 80.
    PlacementRecord r(kLine, 1, 80, flags, id, parent);
    LineAttributes(r, thickness, units, colour, style, fill, cap, -1);
    r.Point(48, x1, y1);
    r.Point(64, x2, y2);
    return r;
}

// Shared by ellipses and circles. The pair a, b at offset 72 has a different meaning for each:
// PlaceEllipse passes the two radii, PlaceCircle passes a position.
PlacementRecord EllipseRecord(uint16_t kind, uint16_t flags, uint32_t id, uint32_t parent, double x, double y,
                              double a, double b, double rotation, double thickness, int32_t units, int32_t line,
                              int32_t fill, int32_t style, int32_t fillStyle) {
    PlacementRecord r(kind, 1, 88, flags, id, parent);
    AreaAttributes(r, thickness, units, line, fill, style, fillStyle, -1, 0, 0);
    r.F64(48, rotation);
    r.Point(56, x, y);
    r.Point(72, a, b);
    return r;
}

PlacementRecord BoxRecord(uint16_t flags, uint32_t id, uint32_t parent, double x1, double y1, double x2, double y2,
                          double thickness, int32_t units, int32_t line, int32_t fill, int32_t style, int32_t join,
                          int32_t fillStyle) {
    // The fill style selects the kind, and is still written as an attribute too. The size is that
    // of a polygon with three additional points, 16 * (3 + 6) = 144 bytes.
    PlacementRecord r(fillStyle == kFillTranslucent ? kTranslucentBox : kBox, 1, 16 * (3 + 6), flags, id, parent);
    AreaAttributes(r, thickness, units, line, fill, style, fillStyle, join, kWinding, kCurveNone);
    r.U16(56, 4);
    // The corners run round the outline and not in reading order. For (0,0) and (10,5) they are
    // (0,0), (0,5), (10,5), (10,0); swapping two neighbours would make the edges cross.
    r.Point(64, x1, y1);
    r.Point(80, x1, y2);
    r.Point(96, x2, y2);
    r.Point(112, x2, y1);
    return r;
}

// Asks the document for its list of views and returns the first document window for which the
// layer yields a non-zero descriptor. Returns null for a null layer, when no list is given, or
// when no window qualifies.
OBJ_Object* WindowShowingLayer(OBJ_Object* layer) {
    if (!layer) return nullptr;
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_VIEW_LIST, 0, 0));
    if (!list) return nullptr;
    OBJ_Object* found = nullptr;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, __FILE__, __LINE__); i < n && !found; ++i) {
        OBJ_Object* w = OBJ_ListGetObjectTrace(list, i, __FILE__, __LINE__);
        if (w && OBJ_GetTypeTrace(w, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN &&
            DOC_Get(layer, DOC_GET_DESCRIPTOR, VXLPARAM(w), 0) != 0)
            found = w;
    }
    // The list has to be released by this function, so the loop ends through its condition instead
    // of returning from inside. Only the list is destroyed here; the window found is handed to the
    // caller.
    OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
    return found;
}

// Makes the layer the active one on its page, and that page the current one, for as long as the
// object lives. The former page and former active layer are read before anything is changed, since
// the destructor needs them. A layer without a parent page turns the whole swap into a no-op.
LayerSwap::LayerSwap(OBJ_Object* window, OBJ_Object* layer)
    : window_(window), page_(OBJ_GetParentTrace(layer, __FILE__, __LINE__)),
      formerPage_(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, kCurrentPage))),
      formerActive_(page_ ? ISL_GetViewProperty(window, page_, kMarkBatchActiveEdit) : 0) {
    if (!page_) return;
    if (page_ != formerPage_) ISL_SetProperty(window_, kCurrentPage, VXLPARAM(page_));
    ISL_SetViewProperty(window_, page_, kMarkBatchActiveEdit, VXLPARAM(layer));
}

// Puts back the current page, if it was changed, and then the active layer of the page that was
// borrowed. Running this in a destructor restores the window on each way out of the scope.
LayerSwap::~LayerSwap() {
    if (!page_) return;
    if (page_ != formerPage_) ISL_SetProperty(window_, kCurrentPage, VXLPARAM(formerPage_));
    ISL_SetViewProperty(window_, page_, kMarkBatchActiveEdit, formerActive_);
}

// The last step for all vector objects. The record is cleared whether the engine accepted it or
// not, so a failed placement cannot be retried with the same record; for pending_ this also ends
// the point-by-point sequence.
int32_t BatchToolsPart::Place(uint32_t layer, PlacementRecord& record) {
    const int32_t r = Engine().placeVectorObject(layer, record.Data(), record.Size(), 0, nullptr, nullptr);
    record.Clear();
    return r;
}

HRESULT BatchToolsPart::BindToDocumentControl(IDispatch* docDispatch) {
    return owner_->BindToDocumentControl(docDispatch);
}

HRESULT BatchToolsPart::get_ErrorMessage(int16_t errorID, BSTR* r) { return owner_->get_ErrorMessage(errorID, r); }

HRESULT BatchToolsPart::PlaceLine(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x1,
                                  double y1, double x2, double y2, double thickness, int32_t thicknessUnits,
                                  int32_t color, int32_t LineStyle, int32_t LineFillStyle, int32_t capstyle) {
    // Lines, arcs, circles, ellipses, groups and texts build a local record and do not look at
    // pending_. They can therefore be placed between PlacePolyline or PlacePolygon and the
    // AddPoint calls without disturbing the shape being collected.
    return ctl::MemberFrame([&] {
        PlacementRecord r = LineRecord(uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID), x1, y1, x2, y2,
                                       thickness, thicknessUnits, color, LineStyle, LineFillStyle, capstyle);
        return ctl::MapEngineResult(Place(uint32_t(layerID), r));
    });
}

HRESULT BatchToolsPart::PlaceArc(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID,
                                 double startAngle, double endAngle, double x, double y, double xRadius,
                                 double yRadius, double thickness, int32_t thicknessUnits, int32_t color,
                                 int32_t LineStyle, int32_t LineFillStyle, int32_t capstyle) {
    return ctl::MemberFrame([&] {
        // An arc needs 96 bytes: two angles from 48, the centre from 64, and two radii at 80 and
        // 88, the last of which ends exactly at 96.
        PlacementRecord r(kArc, 1, 96, uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID));
        LineAttributes(r, thickness, thicknessUnits, color, LineStyle, LineFillStyle, capstyle, -1);
        r.F64(48, startAngle);
        r.F64(56, endAngle);
        r.Point(64, x, y);
        r.F64(80, xRadius);
        r.F64(88, yRadius);
        return ctl::MapEngineResult(Place(uint32_t(layerID), r));
    });
}

HRESULT BatchToolsPart::PlaceCircle(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x,
                                    double y, double radius, double thickness, int32_t thicknessUnits,
                                    int32_t LineColor, int32_t FillColor, int32_t LineStyle, int32_t FillStyle) {
    return ctl::MemberFrame([&] {
        // The second pair is a corner of the square around the circle, not the radius. Centre
        // (100, 50) with radius 10 gives (90, 40). Rotation is fixed at 0.
        PlacementRecord r = EllipseRecord(kCircle, uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID), x, y,
                                          x - radius, y - radius, 0, thickness, thicknessUnits, LineColor, FillColor,
                                          LineStyle, FillStyle);
        return ctl::MapEngineResult(Place(uint32_t(layerID), r));
    });
}

HRESULT BatchToolsPart::PlaceEllipse(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x,
                                     double y, double xRadius, double yRadius, double thickness,
                                     int32_t thicknessUnits, int32_t LineColor, int32_t FillColor, int32_t LineStyle,
                                     int32_t FillStyle, double rotation) {
    return ctl::MemberFrame([&] {
        PlacementRecord r = EllipseRecord(kEllipse, uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID), x, y,
                                          xRadius, yRadius, rotation, thickness, thicknessUnits, LineColor, FillColor,
                                          LineStyle, FillStyle);
        return ctl::MapEngineResult(Place(uint32_t(layerID), r));
    });
}

HRESULT BatchToolsPart::PlaceGroup(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID,
                                   int32_t unbindable, int32_t moveable, int32_t scaleable, BSTR groupID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const std::string id = ctl::ToNarrow(groupID);
        // The length is checked after narrowing, so it counts bytes and not the characters of the
        // BSTR.
        if (id.size() >= kTextBuffer) return kInvalid;
        // The text starts at 18 and needs its length plus a zero, so the size of length + 21
        // leaves two spare bytes. For "ABC" the record is 24 bytes long and the zero lands at 21.
        PlacementRecord r(kGroup, 1, id.size() + 21, uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID));
        // Any non-zero argument sets its bit, so -1, the COM value for true, works like 1.
        // Unbindable and scaleable without moveable gives 1 | 4 = 5.
        r.U16(16, (unbindable ? 1u : 0u) | (moveable ? 2u : 0u) | (scaleable ? 4u : 0u));
        r.Text(18, id);
        return ctl::MapEngineResult(Place(uint32_t(layerID), r));
    });
}

// Builds both plain text and annotation records, which share their layout up to offset 167 apart
// from two annotation fields at 148 and 150. Returns an engine code, not an HRESULT, so the
// callers map it.
int32_t BatchToolsPart::TextRecord(bool annotation, int32_t layerID, int32_t flags, int32_t vectObjectID,
                                   int32_t parentID, double x, double y, BSTR str, int32_t color, int32_t typeface,
                                   BSTR fontName, double width, double height, int32_t units, double rotation,
                                   int32_t just, int32_t mirror, int32_t iconized, double orientAngle,
                                   double shearAngle) {
    const std::string text = ctl::ToNarrow(str);
    if (text.size() >= kTextBuffer) return kInvalid;
    char font[kFontField] = {};
    // A font name that cannot be converted into the fixed field refuses the whole call, instead of
    // placing the text in some other font.
    if (ctl::ToNarrowField(fontName, font, sizeof font) != 0) return kInvalid;
    // The constant part of each size covers the fixed fields, the terminating zero and some
    // padding. Text starts at 216 in a text record and at 194 in an annotation, so moving either
    // offset means changing 225 or 201 with it.
    PlacementRecord r(annotation ? kAnnotation : kText, annotation ? 1 : 4, text.size() + (annotation ? 201 : 225),
                      uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID));
    r.U32(16, uint32_t(color));
    r.U16(20, uint32_t(typeface));
    r.Text(22, font);
    r.F64(104, height);
    r.U16(112, uint32_t(units));
    r.F64(120, width);
    // The same units value is stored twice, once after the height and once after the width.
    r.U16(128, uint32_t(units));
    r.F64(136, rotation);
    r.U16(144, uint32_t(just));
    r.U16(146, uint32_t(mirror));
    r.F64(152, orientAngle);
    r.F64(160, shearAngle);
    if (annotation) {
        r.U16(148, iconized ? 1 : 0);
        r.U16(150, 1);
        r.U16(168, 0);
        r.U16(170, 3);
        r.Point(176, x, y);
        r.U16(192, 1);
        r.Text(194, text);
    } else {
        r.U16(168, 1);
        r.U16(170, 2);
        r.U32(172, 0);
        r.U16(176, 0);
        r.F64(184, 1.0);
        r.U16(192, 14);
        r.Point(200, x, y);
        r.Text(216, text);
    }
    return Place(uint32_t(layerID), r);
}

HRESULT BatchToolsPart::PlaceText(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x,
                                  double y, BSTR str, int32_t color, int32_t typeface, BSTR fontName, double width,
                                  double height, int32_t units, double rotation, int32_t just, int32_t mirror,
                                  double orientAngle, double shearAngle) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(TextRecord(false, layerID, flags, vectObjectID, parentID, x, y, str, color,
                                               typeface, fontName, width, height, units, rotation, just, mirror, 0,
                                               orientAngle, shearAngle));
    });
}

HRESULT BatchToolsPart::PlaceAnnotation(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID,
                                        double x, double y, BSTR str, int32_t color, int32_t typeface, BSTR fontName,
                                        double width, double height, int32_t units, double rotation, int32_t just,
                                        int32_t mirror, int32_t Iconized, double orientAngle, double shearAngle) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(TextRecord(true, layerID, flags, vectObjectID, parentID, x, y, str, color,
                                               typeface, fontName, width, height, units, rotation, just, mirror,
                                               Iconized, orientAngle, shearAngle));
    });
}

HRESULT BatchToolsPart::PlacePolyline(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID,
                                      double x1, double y1, int16_t numberOfAdditionalPoints, double thickness,
                                      int32_t thicknessUnits, int32_t color, int32_t LineStyle, int32_t LineFillStyle,
                                      int32_t capstyle, int32_t joinStyle) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // One shape can be collected at a time. While points are outstanding a new polyline,
        // polygon or box is refused with S_FALSE, and the one in progress is left as it was.
        if (Pending()) return S_FALSE;
        const int32_t n = numberOfAdditionalPoints;
        // The upper limit keeps 16 * n + 88 within the 16-bit size field: 4090 additional points
        // give 65528 bytes. It also makes the later narrowing of n to int16_t lossless.
        if (n < 0 || n > kMostPolylinePoints) return kInvalid;
        uint16_t kind = kPolyline;
        if (LineFillStyle == kRopTranslucent) kind = kTranslucentPolyline;
        // Tested last, so colour 0 wins: a polyline that is both black and translucent is sent as
        // kBlackPolyline.
        if (color == 0) kind = kBlackPolyline;
        PlacementRecord r(kind, 1, size_t(16 * n + 88), uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID));
        LineAttributes(r, thickness, thicknessUnits, color, LineStyle, LineFillStyle, capstyle, joinStyle);
        // The record stores the total number of points, which is the additional ones plus the
        // start point written just below.
        r.U16(48, uint32_t(n + 1));
        r.Point(56, x1, y1);
        // Nothing is sent yet. The record waits here until NextPoint has filled in the outstanding
        // points, and the layer is remembered because AddPoint does not receive it.
        pending_ = std::move(r);
        polyline_ = true;
        pointsExpected_ = int16_t(n);
        pointsReceived_ = 1;
        targetLayer_ = uint32_t(layerID);
        return S_OK;
    });
}

HRESULT BatchToolsPart::PlacePolygon(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID,
                                     double x1, double y1, int16_t numberOfAdditionalPoints, double thickness,
                                     int32_t thicknessUnits, int32_t LineColor, int32_t FillColor, int32_t LineStyle,
                                     int32_t joinStyle, int32_t FillStyle, int32_t polyFillMode, int32_t curveStyle) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (Pending()) return S_FALSE;
        const int32_t n = numberOfAdditionalPoints;
        if (n < 0 || n > kMostPolygonPoints) return kInvalid;
        PlacementRecord r(kPolygon, 1, size_t(16 * (n + 6)), uint16_t(flags), uint32_t(vectObjectID),
                          uint32_t(parentID));
        // A negative joinStyle also drops polyFillMode and curveStyle, which then stay 0 in the
        // record.
        AreaAttributes(r, thickness, thicknessUnits, LineColor, FillColor, LineStyle, FillStyle, joinStyle,
                       polyFillMode, curveStyle);
        r.U16(56, uint32_t(n + 1));
        r.Point(64, x1, y1);
        pending_ = std::move(r);
        // Tells NextPoint that the points start at 64, as in polygon and box records, and not at
        // 56 as in a polyline.
        polyline_ = false;
        pointsExpected_ = int16_t(n);
        pointsReceived_ = 1;
        targetLayer_ = uint32_t(layerID);
        return S_OK;
    });
}

HRESULT BatchToolsPart::PlaceBox(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x1,
                                 double y1, double x2, double y2, double thickness, int32_t thicknessUnits,
                                 int32_t LineColor, int32_t FillColor, int32_t LineStyle, int32_t joinStyle,
                                 int32_t FillStyle) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (Pending()) return S_FALSE;
        // The first corner is passed twice, so all four corners start out equal. The NextPoint
        // calls below then overwrite the second to fourth with the real ones, at the offsets
        // BoxRecord uses.
        pending_ = BoxRecord(uint16_t(flags), uint32_t(vectObjectID), uint32_t(parentID), x1, y1, x1, y1, thickness,
                             thicknessUnits, LineColor, FillColor, LineStyle, joinStyle, FillStyle);
        polyline_ = false;
        pointsExpected_ = 3;
        pointsReceived_ = 1;
        targetLayer_ = uint32_t(layerID);
        NextPoint(x1, y2);
        NextPoint(x2, y2);
        // The first two calls just store a corner. The third brings pointsExpected_ to 0 and sends
        // the record, so its result is the one that carries the engine's answer.
        return NextPoint(x2, y1);
    });
}

HRESULT BatchToolsPart::NextPoint(double x, double y) {
    if (!Pending() || pending_.Empty()) return S_FALSE;
    // pointsReceived_ already counts the start point, so it is the index of the next free slot.
    // For a polyline with two additional points the calls write at 56 + 16 = 72 and then at 88;
    // for a box they write at 80, 96 and 112.
    pending_.Point(size_t((polyline_ ? 56 : 64) + 16 * pointsReceived_), x, y);
    ++pointsReceived_;
    // S_OK here means that the point was stored and more are awaited. The call that delivers the
    // last point places the object and returns the engine's mapped result instead.
    if (--pointsExpected_ > 0) return S_OK;
    return ctl::MapEngineResult(Place(targetLayer_, pending_));
}

HRESULT BatchToolsPart::AddPoint(double x, double y) {
    return ctl::MemberFrame([&] { return NextPoint(x, y); });
}

HRESULT BatchToolsPart::PlaceSymbol(int32_t layerID, int32_t units, int32_t xLocation, int32_t yLocation,
                                    BSTR fileName) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* layer = ctl::ObjectOf(uint32_t(layerID));
        OBJ_Object* window = WindowShowingLayer(layer);
        // Placement goes through a window, so a layer that no document window shows gives S_FALSE
        // and nothing is changed.
        if (!window) return S_FALSE;
        const std::string file = ctl::ToNarrowFileName(fileName);
        int32_t r = 0;
        {
            // The inner block limits the swap to the engine calls: page and active layer are
            // restored before the result is mapped.
            LayerSwap swap(window, layer);
            // The file name is handed over only if the file can be opened for reading. Otherwise
            // this step is skipped and placeSymbol still runs, without a new name having been set.
            if (std::ifstream(file).good()) Engine().setSymbolFilename(file.c_str());
            const double x = xLocation, y = yLocation;
            r = Engine().placeSymbol(OBJ_GetObjectIDTrace(window, __FILE__, __LINE__), int16_t(units), int32_t(x),
                                     int32_t(y));
        }
        return ctl::MapEngineResult(r);
    });
}

HRESULT BatchToolsPart::TextSearch(int32_t layerID, BSTR searchString, int32_t occurrence, int32_t* matchCount,
                                   int32_t* objectType, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                                   BSTR* matchString) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Cleared before any check, so a refused or empty search leaves the caller with a null
        // string and not an old pointer.
        if (matchString) *matchString = nullptr;
        const std::string text = ctl::ToNarrow(searchString);
        if (text.size() >= kTextBuffer) return kInvalid;
        char answer[kAnswerBuffer] = {};
        int16_t type = 0;
        const OBJ_Object* w = owner_->Docwin();
        // With no document window the engine gets window 0 and the search still runs on the layer.
        const uint32_t window = w ? OBJ_GetObjectIDTrace(const_cast<OBJ_Object*>(w), __FILE__, __LINE__) : 0;
        const int32_t r = Engine().textSearch(window, uint32_t(layerID), 0, text.c_str(), occurrence, matchCount,
                                              &type, x1, y1, x2, y2, int16_t(sizeof answer), answer);
        if (objectType) *objectType = type;
        // Forces a terminator in case the engine filled the whole buffer, since NewBstr is given
        // no length. An empty answer leaves matchString null.
        answer[sizeof answer - 1] = 0;
        if (matchString && answer[0]) *matchString = ctl::NewBstr(answer);
        return ctl::MapEngineResult(r);
    });
}

HRESULT BatchToolsPart::TextReplace(int32_t layerID, BSTR searchString, BSTR replaceString, int32_t occurrence) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const std::string from = ctl::ToNarrow(searchString);
        const std::string to = ctl::ToNarrow(replaceString);
        if (from.size() >= kTextBuffer || to.size() >= kTextBuffer) return kInvalid;
        OBJ_Object* w = owner_->Docwin();
        const uint32_t window = w ? OBJ_GetObjectIDTrace(w, __FILE__, __LINE__) : 0;
        // The engine writes the number of replacements into replaceCount_, which
        // get_NumberOfTextReplaced reads afterwards. A call refused above for its length does not
        // touch it, so the count of the previous replacement remains.
        return ctl::MapEngineResult(Engine().textReplace(window, uint32_t(layerID), 0, from.c_str(), to.c_str(),
                                                         occurrence, &replaceCount_));
    });
}

HRESULT BatchToolsPart::get_NumberOfTextReplaced(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!r) return E_POINTER;
        *r = replaceCount_;
        return S_OK;
    });
}

HRESULT BatchToolsPart::ExtractText(int32_t layerID, BSTR fileName, int32_t* pCount) {
    return ctl::MemberFrame([&] {
        // The engine writes a temporary beside the target and renames it over the target.
        const std::string file = ctl::ToNarrowFileName(fileName);
        return ctl::MapEngineResult(Engine().extractText(uint32_t(layerID), file.c_str(), 1, pCount));
    });
}

HRESULT BatchToolsPart::SearchHighlightCADEntity(int32_t ObjectID, BSTR searchString, int32_t types,
                                                 int32_t SrhCriteria) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const std::string text = ctl::ToNarrow(searchString);
        if (text.size() >= kTextBuffer) return kInvalid;
        OBJ_Object* object = ctl::ObjectOf(uint32_t(ObjectID));
        OBJ_Object* root = object ? OBJ_GetRootTrace(object, __FILE__, __LINE__) : nullptr;
        // An object for which no root is returned is used as the root itself, so a document handle
        // works as well as a handle to something inside it.
        if (!root) root = object;
        uint32_t window = 0;
        if (auto* list = root ? reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0)) : nullptr) {
            // Takes the first document window in the list. Unlike WindowShowingLayer, it does not
            // ask whether that window shows the given object.
            for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, __FILE__, __LINE__); i < n && !window; ++i) {
                OBJ_Object* w = OBJ_ListGetObjectTrace(list, i, __FILE__, __LINE__);
                if (w && OBJ_GetTypeTrace(w, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN)
                    window = OBJ_GetObjectIDTrace(w, __FILE__, __LINE__);
            }
            OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
        }
        // Also reached with window 0 when the object is unknown or has no document window; the
        // engine's answer to that is mapped like any other.
        return ctl::MapEngineResult(Engine().searchHighLightText(window, text.c_str(), types, SrhCriteria));
    });
}

} // namespace vx::mark
