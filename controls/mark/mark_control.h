// The markup control: it owns nothing of the engine. It takes the document window of a bound
// view control once, at binding, and every feature interface works on that window and the
// page it shows: the drawing tool and active layer, tool and object attributes by scope, the
// edit commands of the markup layer, and questions about single vector objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctl_support.h"
#include "mark.h"
#include "os/activex.h"
#include "os/window.h"
#include "vx/impl.h"
#include "vx/obj.h"

namespace vx::mark {

using namespace ctl::com_names;

// The parts below need only the name. ControllingOf is declared here because its address is a
// template argument of PartOf, and defined in the control's source, where the cast to the base
// class can see the whole type.
class MarkCtrl;
IUnknown* ControllingOf(MarkCtrl* control);

// A feature interface of the control: its IUnknown members are the control's.
template <class Base>
using PartOf = os::com::DelegatingUnknown<Base, MarkCtrl, &ControllingOf>;

// ---- tables ----
// The engine calls of the batch, group and hotspot members, through one record so that a
// test can watch what reaches the engine (the record starts with the engine's own).
struct EngineCalls {
    // Taking each type from the engine function itself keeps the record in step: if a signature
    // changes, assigning the function or calling through the member with the old arguments no
    // longer compiles.
    decltype(&IMPL_PlaceVectorObject) placeVectorObject;
    decltype(&IMPL_SetSymbolFilename) setSymbolFilename;
    decltype(&IMPL_PlaceSymbol) placeSymbol;
    decltype(&IMPL_SaveSymbol) saveSymbol;
    decltype(&IMPL_TextSearch) textSearch;
    decltype(&IMPL_TextReplace) textReplace;
    decltype(&IMPL_ExtractText) extractText;
    decltype(&IMPL_SearchHighLightText) searchHighLightText;
    decltype(&IMPL_PlaceHotspot) placeHotspot;
};
// Hands out the record itself, not a copy, so replacing a member redirects later calls made
// through it. Whoever replaces one must put it back, since the change outlasts the caller.
EngineCalls& Engine();
void ResetEngineCalls();

// Working buffers: texts, labels and hotspot ids of at most 31,999 bytes, font names of 81.
constexpr size_t kTextBuffer = 32000;
// 81 bytes of name and one for the terminating zero, just as 32,000 leaves one byte after a text
// of 31,999.
constexpr size_t kFontField = 82;

// A placement record: little-endian fields at fixed offsets, zero elsewhere.
class PlacementRecord {
public:
    // Gives an empty record, for which Empty() is true. BatchToolsPart starts its pending_ in this
    // state.
    PlacementRecord() = default;
    PlacementRecord(uint16_t kind, uint16_t version, size_t size, uint16_t flags, uint32_t id, uint32_t parent);
    // The argument is wider than the field: two bytes hold 0 to 65,535, so callers must keep the
    // value in that range.
    void U16(size_t at, uint32_t v);
    void U32(size_t at, uint32_t v);
    void F64(size_t at, double v);
    // Takes 16 bytes, the first coordinate at the given offset and the second 8 bytes on: a point
    // at 16 fills 16 to 31.
    void Point(size_t at, double x, double y) { F64(at, x), F64(at + 8, y); }
    void Text(size_t at, const std::string& text);
    // Points into the vector, so it holds only until the record is cleared, replaced or made
    // longer. Fetch it again after such a step.
    uint8_t* Data() { return bytes_.data(); }
    // The size is narrowed to 16 bits, so a record must stay below 65,536 bytes, a length that
    // would read as 0. One text of 31,999 bytes with its fixed fields fits.
    uint16_t Size() const { return uint16_t(bytes_.size()); }
    bool Empty() const { return bytes_.empty(); }
    // Swapping with an empty temporary also gives the memory back, which clear() on a vector need
    // not do. Empty() is true afterwards.
    void Clear() { std::vector<uint8_t>().swap(bytes_); }

private:
    // Held by value, so copying a record copies its bytes and the two can then change apart.
    std::vector<uint8_t> bytes_;
};

// The line attributes (line, arc, polyline) and the area attributes (box, polygon, circle,
// ellipse) at their offsets; join < 0 leaves a field out.
void LineAttributes(PlacementRecord& r, double thickness, int32_t units, int32_t colour, int32_t style,
                    int32_t fill, int32_t cap, int32_t join);
// fillStyle comes before join here, while BoxRecord and PlaceBox have join first. Both are plain
// integers, so the compiler does not notice a swap. polyFill and curve match arguments that among
// the batch shapes only PlacePolygon takes.
void AreaAttributes(PlacementRecord& r, double thickness, int32_t units, int32_t line, int32_t fill, int32_t style,
                    int32_t fillStyle, int32_t join, int32_t polyFill, int32_t curve);
// There is no join argument, since a single segment has no corner. The order from the coordinates
// on is that of PlaceLine and PlaceLineHotspot, so their arguments can be passed straight through.
PlacementRecord LineRecord(uint16_t flags, uint32_t id, uint32_t parent, double x1, double y1, double x2, double y2,
                           double thickness, int32_t units, int32_t colour, int32_t style, int32_t fill, int32_t cap);
// The kind is an argument, unlike in LineRecord and BoxRecord, so one builder can serve circle and
// ellipse. Mind the rotation: it stands before the thickness here but last in PlaceEllipse and
// PlaceEllipseHotspot, and as both are doubles a mix-up still compiles.
PlacementRecord EllipseRecord(uint16_t kind, uint16_t flags, uint32_t id, uint32_t parent, double x, double y,
                              double a, double b, double rotation, double thickness, int32_t units, int32_t line,
                              int32_t fill, int32_t style, int32_t fillStyle);
// From the coordinates on, the arguments keep the order of PlaceBox and PlaceBoxHotspot, with join
// before fillStyle.
PlacementRecord BoxRecord(uint16_t flags, uint32_t id, uint32_t parent, double x1, double y1, double x2, double y2,
                          double thickness, int32_t units, int32_t line, int32_t fill, int32_t style, int32_t join,
                          int32_t fillStyle);

// The first document window of a layer's windows that shows it, null when none does.
OBJ_Object* WindowShowingLayer(OBJ_Object* layer);
// The window put on the layer's page with the layer active while it lives, and back after.
class LayerSwap {
public:
    // Needs a named local variable. An unnamed temporary ends with its own statement, and the
    // window would be back on its former page before the work on the layer begins.
    LayerSwap(OBJ_Object* window, OBJ_Object* layer);
    ~LayerSwap();
    // A copy would restore the former page and layer a second time, perhaps after the window has
    // moved on, so copying is ruled out.
    LayerSwap(const LayerSwap&) = delete;
    LayerSwap& operator=(const LayerSwap&) = delete;

private:
    OBJ_Object* window_;
    OBJ_Object* page_;
    // The former page and active layer are what the destructor needs to put back. Swaps on the
    // same window must end in the reverse of the order they began, as nested scopes do.
    OBJ_Object* formerPage_;
    VXLPARAM formerActive_;
};

// The display name of an edit element type code, null for a code without one.
const char* MarkTypeName(int32_t code);
// MarkToolTable lookups, in the table's order; 0 when nothing matches.
int32_t ElementTypeOfTool(int32_t tool);
// When several tools draw the same element type, the first row of the table decides, so going from
// tool to type and back may end at another tool.
int32_t ToolOfElementType(int32_t type);
int32_t ToolOfCommand(int32_t command);

// What a property member reads or writes at the engine: a 32-bit word, a measure (double and
// engine unit), or a text.
struct AttributeValue {
    // The members share their storage and only one is valid at a time; the attribute asked for
    // decides which. Reading another gives meaningless data. Text has room for 95 bytes and a
    // terminating zero, enough for a font name of 81.
    union {
        int32_t word;
        double measure;
        char text[96];
    };
    // Stands outside the union because a measure needs its unit at the same time. It has no
    // meaning for a word or a text.
    int32_t unit = 0;
    // Starting with the text member clears all 96 bytes, the whole union, so a text shorter than
    // the buffer is terminated from the start.
    AttributeValue() : text{} {}
};

// Holds no data of its own: window, page and active layer are asked of the owning control at each
// call, so a new binding takes effect at once.
class UserToolsPart final : public PartOf<ctl::FeatureDispatch<IUserTools>> {
public:
    // The owner is still being constructed when this runs, as the part is one of its members. The
    // pointer may be stored here, but the control must not be used yet.
    explicit UserToolsPart(MarkCtrl* owner) : DelegatingUnknown(owner) {}
    HRESULT put_ActiveLayer(int32_t layerID) override;
    HRESULT get_ActiveLayer(int32_t* layerID) override;
    HRESULT ActiveLayerDialog() override;
    HRESULT get_ActiveLayerDialogAvailability(int32_t* r) override;
    HRESULT get_ActiveTool(int32_t* tool) override;
    // Also reached from inside the control: its window command 1285 calls this with
    // VN_TOOL_SELECT, so the tool can change without a call from the host.
    HRESULT put_ActiveTool(int32_t tool) override;
    // The part has no window field. The binding belongs to the control, so binding through one
    // feature interface rebinds them all.
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT get_ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT MoveLayer(int32_t layerID, int32_t relLayerID, int32_t x1, int32_t y1) override;
    HRESULT MoveLayerDialog() override;
    HRESULT get_MoveLayerDialogAvailability(int32_t* r) override;
    HRESULT get_SnapToRightAngles(int32_t* ortho) override;
    HRESULT put_SnapToRightAngles(int32_t ortho) override;
    HRESULT get_SnapToRightAnglesAvailability(int32_t* r) override;
    HRESULT get_SnapToGrid(int32_t* snap) override;
    HRESULT put_SnapToGrid(int32_t snap) override;
    HRESULT get_SnapToGridAvailability(int32_t* r) override;
    HRESULT get_ToolAvailability(int32_t tool, int32_t* r) override;
    // A COM true is -1, not 1, so ToSelect has to be tested against zero.
    HRESULT SelectVectorObject(int32_t layerID, int32_t VectorObjectID, VARIANT_BOOL ToSelect) override;
    HRESULT DeleteVectorObject(int32_t layerID, int32_t VectorObjectID) override;

private:
    // The right-angle and grid settings have members of the same shape; which tells them apart, so
    // both go through one reader and one writer.
    HRESULT GetSnap(int which, int32_t* value);
    HRESULT PutSnap(int which, int32_t value);
};

// The edit members are fixed engine command numbers sent through the private Command, with no data
// kept here. The availability members only report and change nothing.
class VectorEditPart final : public PartOf<ctl::FeatureDispatch<IVectorEdit>> {
public:
    explicit VectorEditPart(MarkCtrl* owner) : DelegatingUnknown(owner) {}
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    // The number is the engine's command id. get_CopyAvailability has to ask about the same one,
    // or a host would enable its button by the state of another command.
    HRESULT Copy() override { return Command(1078); }
    HRESULT get_CopyAvailability(int32_t* r) override;
    HRESULT Cut() override { return Command(1077); }
    HRESULT get_CutAvailability(int32_t* r) override;
    HRESULT Paste() override { return Command(1079); }
    HRESULT get_PasteAvailability(int32_t* r) override;
    HRESULT Redo() override { return Command(1076); }
    HRESULT get_RedoAvailability(int32_t* r) override;
    // The dialog can still be open when the control goes away; the control's destructor then sends
    // it a cancel.
    HRESULT TextSearchDialog() override;
    HRESULT get_TextSearchDialogAvailability(int32_t* r) override;
    HRESULT Undo() override { return Command(1075); }
    HRESULT get_UndoAvailability(int32_t* r) override;

private:
    // Not to be confused with the control's own Command, which serves window messages and acts on
    // 1285 alone.
    HRESULT Command(int32_t id);
};

// Most members name an attribute by tool, scope, layer and object. The private helpers turn the
// value between its COM type and an AttributeValue, and the control's shared routines take it to
// or from the engine.
class VectorPropertiesPart final : public PartOf<ctl::FeatureDispatch<IVectorProperties>> {
public:
    explicit VectorPropertiesPart(MarkCtrl* owner) : DelegatingUnknown(owner) {}
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    // Only the number of objects comes back here, as a 16-bit value of at most 32,767. The objects
    // themselves are reported one at a time through the control's VectorObjectInformation event,
    // so a host must have its sink connected before the call.
    HRESULT ListVectorObjects(int32_t layerID, int32_t VectorObjectID, int16_t* numObjects) override;
    HRESULT ChangeTextDialog(int32_t scope, int32_t layerID, int32_t vectObjectID) override;
    // Has no tool argument, while the shared routines need one, so the implementation has to
    // supply it.
    HRESULT put_DimensionStyle(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_DimensionStyle(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* style) override;
    HRESULT get_DualArrowHeads(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                               VARIANT_BOOL* dual) override;
    HRESULT put_DualArrowHeads(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                               VARIANT_BOOL value) override;
    HRESULT EditPreferencesDialog(int32_t scope) override;
    HRESULT get_EditPreferencesDialogAvailability(int32_t scope, int32_t* avail) override;
    HRESULT get_FillColor(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* color) override;
    HRESULT put_FillColor(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_FillStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* fill) override;
    HRESULT put_FillStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_FillStyleAvailability(int32_t fill, int32_t* avail) override;
    HRESULT put_Font(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, BSTR value) override;
    // By the COM rule for output strings, the caller owns the returned BSTR and frees it.
    HRESULT get_Font(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, BSTR* font) override;
    // Value and unit come back together, so they belong to the same reading. The control's split
    // members fetch them in two calls, between which the attribute may change.
    HRESULT GetArrowHeadLength(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double* value,
                               int32_t* units) override;
    HRESULT GetLineThickness(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double* value,
                             int32_t* units) override;
    HRESULT GetTextHeight(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double* value,
                          int32_t* units) override;
    HRESULT GetTextWidth(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double* value,
                         int32_t* units) override;
    HRESULT put_IconCentered(int32_t scope, int32_t layerID, int32_t vectObjectID, VARIANT_BOOL value) override;
    HRESULT get_IconCentered(int32_t scope, int32_t layerID, int32_t vectObjectID, VARIANT_BOOL* centred) override;
    HRESULT put_Iconized(int32_t scope, int32_t layerID, int32_t vectObjectID, VARIANT_BOOL value) override;
    HRESULT get_Iconized(int32_t scope, int32_t layerID, int32_t vectObjectID, VARIANT_BOOL* iconized) override;
    HRESULT put_IconNumber(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_IconNumber(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* number) override;
    HRESULT put_LineCapStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_LineCapStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* style) override;
    HRESULT get_LineColor(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* color) override;
    HRESULT put_LineColor(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT put_LineFillStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_LineFillStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                              int32_t* style) override;
    HRESULT put_LineJoinStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_LineJoinStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                              int32_t* style) override;
    HRESULT put_LineStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_LineStyle(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* style) override;
    HRESULT LoadSymbolDialog(int32_t scope, int32_t layerID) override;
    HRESULT put_ProportionalArrowHead(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                                      VARIANT_BOOL value) override;
    HRESULT get_ProportionalArrowHead(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                                      VARIANT_BOOL* proportional) override;
    // The rotation is a float at the interface, while lengths are doubles with a unit; it has no
    // unit argument.
    HRESULT put_TextRotation(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, float value) override;
    HRESULT get_TextRotation(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                             float* rotation) override;
    HRESULT SetArrowHeadLength(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double value,
                               int32_t units) override;
    HRESULT SetLineThickness(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double value,
                             int32_t units) override;
    HRESULT SetTextHeight(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double value,
                          int32_t units) override;
    HRESULT SetTextWidth(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, double value,
                         int32_t units) override;
    HRESULT put_SolidArrowHead(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                               VARIANT_BOOL value) override;
    HRESULT get_SolidArrowHead(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                               VARIANT_BOOL* solid) override;
    HRESULT put_TextJustification(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                                  int32_t value) override;
    HRESULT get_TextJustification(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                                  int32_t* just) override;
    HRESULT put_TextTypeFace(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_TextTypeFace(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID,
                             int32_t* typeface) override;
    HRESULT ToolPreferencesDialog(int32_t scope) override;
    HRESULT get_ToolPreferencesDialogAvailability(int32_t scope, int32_t* avail) override;
    HRESULT put_VectorObjectID(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_VectorObjectID(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* newID) override;
    HRESULT put_VectorObjectState(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t value) override;
    HRESULT get_VectorObjectState(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* state) override;
    HRESULT get_VectorObjectType(int32_t scope, int32_t layerID, int32_t vectObjectID, int32_t* type) override;
    // There is no scope or tool here: a text belongs to one object on one layer. It may be far
    // longer than the 96 bytes of an AttributeValue, so it cannot travel in one.
    HRESULT get_TextString(int32_t layerID, int32_t vectObjectID, BSTR* oldText) override;
    HRESULT put_TextString(int32_t layerID, int32_t vectObjectID, BSTR value) override;
    HRESULT get_VectorObjectCoordinateCount(int32_t layerID, int32_t vectObjectID, int32_t* pVal) override;
    // Unlike the length getters, which report the unit they found, this one is told by the caller
    // which unit to use.
    HRESULT VectorObjectCoordinates(int32_t layerID, int32_t vectObjectID, int32_t units,
                                    os::com::Variant* pVal) override;

private:
    // An enumeration through its engine conversions (toApi on a read, toEngine on a write).
    using Conversion = int32_t (*)(int16_t, int16_t*);
    // The conversion takes the engine's 16-bit value and writes the interface's value through its
    // second argument; its return value is a status and not the result.
    HRESULT GetEnum(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, Conversion toApi,
                    int32_t* out);
    // The conversion accepts 16 bits, so the value must fit before it is handed over: 70,000 cut
    // to 16 bits would arrive as 4,464, which might be another valid choice.
    HRESULT PutEnum(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute,
                    Conversion toEngine, int32_t value);
    HRESULT GetWord(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, int32_t* out);
    HRESULT PutWord(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, int32_t value);
    // The engine's value for a set flag is passed in, since it need not be the -1 that a
    // VARIANT_BOOL uses for true.
    HRESULT GetFlag(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, int16_t set,
                    VARIANT_BOOL* out);
    // Uses the measure and unit of an AttributeValue together; the unit tells how to read the
    // number, so neither is of use without the other.
    HRESULT GetLength(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, double* value,
                      int32_t* units);
    HRESULT SetLength(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, double value,
                      int32_t units);
};

// The one part that keeps state between calls. A polygon or polyline starts with its first point
// and a count, the rest follow through AddPoint, and the unfinished record waits in pending_. The
// other shapes are complete in one call.
class BatchToolsPart final : public PartOf<ctl::FeatureDispatch<IBatchTools>> {
public:
    explicit BatchToolsPart(MarkCtrl* owner) : DelegatingUnknown(owner) {}
    // Takes neither layer nor shape: both were fixed by the PlacePolygon or PlacePolyline call
    // before it, so the call has meaning only while Pending() is true.
    HRESULT AddPoint(double x, double y) override;
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT get_ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT ExtractText(int32_t layerID, BSTR fileName, int32_t* pCount) override;
    // Has the arguments of PlaceText and one more, Iconized; both can therefore share TextRecord.
    HRESULT PlaceAnnotation(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x, double y,
                            BSTR str, int32_t color, int32_t typeface, BSTR fontName, double width, double height,
                            int32_t units, double rotation, int32_t just, int32_t mirror, int32_t Iconized,
                            double orientAngle, double shearAngle) override;
    HRESULT PlaceArc(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double startAngle,
                     double endAngle, double x, double y, double xRadius, double yRadius, double thickness,
                     int32_t thicknessUnits, int32_t color, int32_t LineStyle, int32_t LineFillStyle,
                     int32_t capstyle) override;
    HRESULT PlaceBox(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x1, double y1,
                     double x2, double y2, double thickness, int32_t thicknessUnits, int32_t LineColor,
                     int32_t FillColor, int32_t LineStyle, int32_t joinStyle, int32_t FillStyle) override;
    // A circle is an ellipse with two equal radii and no rotation, hence the single radius.
    HRESULT PlaceCircle(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x, double y,
                        double radius, double thickness, int32_t thicknessUnits, int32_t LineColor, int32_t FillColor,
                        int32_t LineStyle, int32_t FillStyle) override;
    HRESULT PlaceEllipse(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x, double y,
                         double xRadius, double yRadius, double thickness, int32_t thicknessUnits, int32_t LineColor,
                         int32_t FillColor, int32_t LineStyle, int32_t FillStyle, double rotation) override;
    HRESULT PlaceGroup(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, int32_t unbindable,
                       int32_t moveable, int32_t scaleable, BSTR groupID) override;
    HRESULT PlaceLine(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x1, double y1,
                      double x2, double y2, double thickness, int32_t thicknessUnits, int32_t color, int32_t LineStyle,
                      int32_t LineFillStyle, int32_t capstyle) override;
    // numberOfAdditionalPoints does not count the first point: x1, y1 and a count of 3 describe
    // four corners, with three AddPoint calls to follow.
    HRESULT PlacePolygon(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x1, double y1,
                         int16_t numberOfAdditionalPoints, double thickness, int32_t thicknessUnits, int32_t LineColor,
                         int32_t FillColor, int32_t LineStyle, int32_t joinStyle, int32_t FillStyle,
                         int32_t polyFillMode, int32_t curveStyle) override;
    // Counts its points as PlacePolygon does. It takes a cap style because a polyline has open
    // ends, and no fill colour or polygon fill mode.
    HRESULT PlacePolyline(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x1,
                          double y1, int16_t numberOfAdditionalPoints, double thickness, int32_t thicknessUnits,
                          int32_t color, int32_t LineStyle, int32_t LineFillStyle, int32_t capstyle,
                          int32_t joinStyle) override;
    // The location is in whole numbers of the given unit, unlike the double coordinates of the
    // shapes. There is no argument for an object id or parent.
    HRESULT PlaceSymbol(int32_t layerID, int32_t units, int32_t xLocation, int32_t yLocation, BSTR fileName) override;
    HRESULT PlaceText(int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID, double x, double y,
                      BSTR str, int32_t color, int32_t typeface, BSTR fontName, double width, double height,
                      int32_t units, double rotation, int32_t just, int32_t mirror, double orientAngle,
                      double shearAngle) override;
    // Has no output for the number of replacements; that is read afterwards through
    // get_NumberOfTextReplaced.
    HRESULT TextReplace(int32_t layerID, BSTR searchString, BSTR replaceString, int32_t occurrence) override;
    // One call describes one match: its type, box and text, next to the match count. The
    // occurrence argument picks the match, and the caller frees matchString.
    HRESULT TextSearch(int32_t layerID, BSTR searchString, int32_t occurrence, int32_t* matchCount,
                       int32_t* objectType, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                       BSTR* matchString) override;
    HRESULT get_NumberOfTextReplaced(int32_t* r) override;
    HRESULT SearchHighlightCADEntity(int32_t ObjectID, BSTR searchString, int32_t types, int32_t SrhCriteria) override;

    // The pending point-by-point placement: idle while no points are expected.
    bool Pending() const { return pointsExpected_ > 0; }

private:
    // Returns an engine-style integer and not an HRESULT, so a member has to translate it before
    // returning to the host.
    int32_t Place(uint32_t layer, PlacementRecord& record);
    HRESULT NextPoint(double x, double y);
    // Builds text and annotation alike; annotation picks the kind. PlaceText has no iconized
    // argument of its own, so it must pass a fixed value for it.
    int32_t TextRecord(bool annotation, int32_t layerID, int32_t flags, int32_t vectObjectID, int32_t parentID,
                       double x, double y, BSTR str, int32_t color, int32_t typeface, BSTR fontName, double width,
                       double height, int32_t units, double rotation, int32_t just, int32_t mirror,
                       int32_t iconized, double orientAngle, double shearAngle);
    // Above zero means a placement is under way. The type is that of numberOfAdditionalPoints, so
    // one shape can have at most 32,767 further points.
    int16_t pointsExpected_ = 0;
    // Compared with pointsExpected_, this tells which point comes next. The two have to be reset
    // together when a placement starts or ends.
    int32_t pointsReceived_ = 0;
    // Kept from the opening call, because AddPoint does not name a layer.
    uint32_t targetLayer_ = 0;
    // Remembers which of the two shapes is pending, since AddPoint serves both.
    bool polyline_ = false;
    PlacementRecord pending_; // owned: a replaced one goes with its replacement
    // Lives in the part because the count is asked for in a later call than the replacement. It
    // starts at 0, so asking before any replacement gives 0.
    int32_t replaceCount_ = 0;
};

// Most members are pairs of one engine command: the same number runs it and asks for its
// availability. A changed number must be changed in both. SaveSymbol is the exception, with file
// and label as arguments.
class GroupFunctionsPart final : public PartOf<ctl::FeatureDispatch<IGroupFunctions>> {
public:
    explicit GroupFunctionsPart(MarkCtrl* owner) : DelegatingUnknown(owner) {}
    // Binding is 1293 and the matching unbind below is 1294; both act on the current selection, so
    // no object id is passed.
    HRESULT BindSelectedObjects() override { return Command(1293); }
    HRESULT get_BindSelectedObjectsAvailability(int32_t* r) override { return Availability(1293, r); }
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT DeleteSelectedObjects() override { return Command(1297); }
    HRESULT get_DeleteSelectedObjectsAvailability(int32_t* r) override { return Availability(1297, r); }
    HRESULT DeselectAll() override { return Command(1289); }
    HRESULT get_DeselectAllAvailability(int32_t* r) override { return Availability(1289, r); }
    // The engine's saveSymbol is called through the EngineCalls record, so a test can replace it
    // there, unlike the numbered commands around it.
    HRESULT SaveSymbol(BSTR fileName, BSTR label) override;
    HRESULT SelectAllObjectsOnLayer() override { return Command(1288); }
    HRESULT get_SelectAllObjectsOnLayerAvailability(int32_t* r) override { return Availability(1288, r); }
    HRESULT UnbindSelectedGroupObject() override { return Command(1294); }
    HRESULT get_UnbindSelectedGroupObjectAvailability(int32_t* r) override { return Availability(1294, r); }

private:
    // The ids arrive as bare numbers, so nothing here checks that a number belongs to the member
    // that uses it.
    HRESULT Command(int32_t id);
    HRESULT Availability(int32_t id, int32_t* r);
};

// A hotspot is addressed by layer and a text id, whereas the other parts use a numeric object id.
// The two Convert members go from one to the other. The shape members build the same placement
// records as the batch ones and hand them to PlaceShape.
class HotspotsPart final : public PartOf<ctl::FeatureDispatch<IHotspots>> {
public:
    explicit HotspotsPart(MarkCtrl* owner) : DelegatingUnknown(owner) {}
    HRESULT AttachHotspotDialog() override;
    HRESULT get_AttachHotspotDialogAvailability(int32_t* r) override;
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT ChangeHotspotDialog() override;
    HRESULT get_ChangeHotspotDialogAvailability(int32_t* r) override;
    HRESULT ConvertHotspotIDToVectorObjectID(int32_t layerID, BSTR hotspotID, int32_t* VectorObjectID) override;
    // The returned string is a new BSTR that the caller frees.
    HRESULT ConvertVectorObjectIDToHotspotID(int32_t layerID, int32_t VectorObjectID, BSTR* hotspotID) override;
    HRESULT DeleteHotspot(int32_t layerID, BSTR hotspotID) override;
    HRESULT put_HotspotData(int32_t layerID, BSTR hotspotID, BSTR value) override;
    HRESULT get_HotspotData(int32_t layerID, BSTR hotspotID, BSTR* newData) override;
    HRESULT put_HotspotIcon(int32_t layerID, BSTR hotspotID, int16_t value) override;
    // hotspotID is the present id and value the new one. After a successful change, later calls
    // have to use the new id.
    HRESULT put_hotspotID(int32_t layerID, BSTR hotspotID, BSTR value) override;
    // Names neither layer nor hotspot id: it pairs a hotspot number with a resource number, both
    // 16-bit.
    HRESULT put_HotspotResourceID(int16_t hotspotNum, int16_t value) override;
    HRESULT get_HotspotType(int32_t layerID, BSTR hotspotID, int32_t* r) override;
    HRESULT PlaceBoxHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x1, double y1,
                            double x2, double y2, double thickness, int32_t thicknessUnits, int32_t LineColor,
                            int32_t FillColor, int32_t LineStyle, int32_t joinStyle, int32_t FillStyle) override;
    HRESULT PlaceCircleHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x, double y,
                               double radius, double thickness, int32_t thicknessUnits, int32_t LineColor,
                               int32_t FillColor, int32_t LineStyle, int32_t FillStyle) override;
    HRESULT PlaceEllipseHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x, double y,
                                double xRadius, double yRadius, double thickness, int32_t thicknessUnits,
                                int32_t LineColor, int32_t FillColor, int32_t LineStyle, int32_t FillStyle,
                                double rotation) override;
    // Takes a position and an icon number but no line or fill attributes, unlike the other hotspot
    // shapes.
    HRESULT PlaceIconHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x, double y,
                             int16_t IconNumber) override;
    HRESULT PlaceLineHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x1, double y1,
                             double x2, double y2, double thickness, int32_t thicknessUnits, int32_t color,
                             int32_t LineStyle, int32_t LineFillStyle, int32_t capstyle) override;
    // Looks up by a user object id as well as by the hotspot's text id, where
    // ConvertHotspotIDToVectorObjectID has the text id alone.
    HRESULT ConvertHotspotObjIDToVectorObjectID(int32_t layerID, BSTR hotspotID, int32_t UserObjID,
                                                int32_t* VectorObjectID) override;

private:
    // The shape builders know nothing of a hotspot's id and data, so these come separately. The
    // record is taken by value: a builder's result can be passed directly, and changes made here
    // stay local.
    HRESULT PlaceShape(int32_t layerID, BSTR hotspotID, BSTR pData, PlacementRecord record);
};

// One COM object with seven interfaces of its own. It keeps the binding to view and document,
// while the feature parts, held as members, do the work and share its identity. Calls for their
// methods on IMarkup reach them through the Serving_ functions, so both routes end in the same
// object and the same state.
class MarkCtrl final : public os::activex::Control,
                       public IMarkup_Forwarders<os::com::InfoDispatch<IMarkup>>,
                       public os::com::ISupportErrorInfo {
public:
    explicit MarkCtrl(IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    static constexpr uint32_t kMiscStatus = 0x20591;
    // Width and height of both icon and window. MakeIcon's pen limits are written for 32 pixels,
    // so another size needs new limits there too.
    static constexpr int32_t kExtent = 32;

    // The document window of the bound view, its current page and the page's active layer.
    OBJ_Object* Docwin() const { return docwin_; }
    // Asked of the engine at each call and not cached, so the result follows page changes in the
    // window. Do not hold it across calls that may change the page.
    OBJ_Object* Page() const;
    OBJ_Object* ActiveLayer() const;
    bool HasTypeInfo() const { return typeLibLoaded_; }
    // The pointer is lent: no reference is added, so a caller that keeps it beyond the next
    // binding needs its own AddRef.
    IDispatch* BoundView() const { return view_; }
    IDispatch* BoundDocument() const { return document_; }
    // A command's availability in the window and page (CSL_CheckCommandEnabling, mask 51).
    HRESULT Availability(int32_t command, int32_t* r) const;
    // CSU_ToolCommand on the window and page, through MapCommandResult.
    HRESULT RunCommand(int32_t command) const;
    // The event of one listed object, fired on the sinks before it returns.
    void FireVectorObjectInformation(int32_t objectId, const char* label, bool isGroup);
    // The window's commands (1285 makes the selection tool current).
    void Command(uint32_t id);

    // The shared attribute routines: 0, -4 or -51.
    int32_t GetVectorAttribute(int32_t tool, int32_t scope, int32_t layerID, int32_t objectID, AttributeValue& value,
                               int32_t attribute);
    // The caller fills the union member that belongs to the attribute, and the unit as well when
    // it is a measure.
    int32_t SetVectorAttribute(int32_t tool, int32_t scope, int32_t layerID, int32_t objectID,
                               const AttributeValue& value, int32_t attribute);

    // IMarkup: own members
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT get_ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT AboutBox() override;
    HRESULT ControlInfo(os::com::Variant* pInfo) override { return ctl::ControlInfo(pInfo); }
    // The availability puts and the put of the replace count: read-only in effect.
    HRESULT put_ActiveLayerDialogAvailability(int32_t) override { return os::com::S_FALSE; }
    // S_FALSE counts as success in COM, so a host that assigns to one of these properties sees no
    // error, though the value is dropped.
    HRESULT put_AttachHotspotDialogAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_BindSelectedObjectsAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_ChangeHotspotDialogAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_CopyAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_CutAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_DeleteSelectedObjectsAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_DeselectAllAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_MoveLayerDialogAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_NumberOfTextReplaced(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_PasteAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_RedoAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_SelectAllObjectsOnLayerAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_SnapToRightAnglesAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_SnapToGridAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_UnbindSelectedGroupObjectAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_UndoAvailability(int32_t) override { return os::com::S_FALSE; }
    HRESULT put_TextSearchDialogAvailability(int32_t) override { return os::com::S_FALSE; }
    // The split measures: a value and its unit read and written apart, never converted.
#define MARK_SPLIT(Name)                                                                                   \
    HRESULT get_##Name##Units(int32_t tool, int32_t scope, int32_t layerID, int32_t object, int32_t* r) override; \
    HRESULT put_##Name##Units(int32_t tool, int32_t scope, int32_t layerID, int32_t object, int32_t value) override; \
    HRESULT get_##Name##Value(int32_t tool, int32_t scope, int32_t layerID, int32_t object, double* r) override;  \
    HRESULT put_##Name##Value(int32_t tool, int32_t scope, int32_t layerID, int32_t object, double value) override;
    // Each use declares four overrides, a getter and a putter for the unit and for the value: this
    // one gives get_ArrowHeadLengthUnits, put_ArrowHeadLengthUnits, get_ArrowHeadLengthValue and
    // put_ArrowHeadLengthValue. As nothing is converted, changing only the unit changes the actual
    // length: 2 stays 2 in the new unit.
    MARK_SPLIT(ArrowHeadLength)
    MARK_SPLIT(LineThickness)
    MARK_SPLIT(TextHeight)
    MARK_SPLIT(TextWidth)
#undef MARK_SPLIT
    HRESULT InterfaceSupportsErrorInfo(const os::com::IID& iid) override;

    // Passes on only the position of the given rectangle; a site that offers 200 x 100 still gets
    // a window of 32 x 32.
    HRESULT Activate(os::window::HWND parent, const os::window::Rect& rect) override;
    // Properties exchanged: the version and the stock ones; the late load of the library.
    HRESULT LoadProperties(const os::activex::PropertyBag& bag);
    // Sets no property; like LoadProperties it only loads the type library if the constructor
    // could not.
    HRESULT ResetState();

    // References to members of the control, valid only as long as the control itself lives.
    UserToolsPart& Tools() { return tools_; }
    VectorEditPart& Edit() { return edit_; }
    VectorPropertiesPart& Properties() { return properties_; }
    BatchToolsPart& Batch() { return batch_; }
    GroupFunctionsPart& Groups() { return groups_; }
    HotspotsPart& Hotspots() { return hotspots_; }

protected:
    // Returns the same part object that LookupOwn gives for this interface, so a pending placement
    // started through IMarkup can be continued through IBatchTools.
    IBatchTools* Serving_IBatchTools() override { return &batch_; }
    IGroupFunctions* Serving_IGroupFunctions() override { return &groups_; }
    IHotspots* Serving_IHotspots() override { return &hotspots_; }
    IUserTools* Serving_IUserTools() override { return &tools_; }
    IVectorEdit* Serving_IVectorEdit() override { return &edit_; }
    IVectorProperties* Serving_IVectorProperties() override { return &properties_; }
    // Protected, so outside code can neither delete the control nor place it on the stack; its
    // life ends through its reference count.
    ~MarkCtrl() override;
    void* LookupOwn(const os::com::IID& iid) override;
    void OnDraw(os::gdi::HDC dc, const os::window::Rect& bounds) override;

private:
    // Static because a window procedure has no object argument; the control is found through the
    // window's user data, which Activate sets.
    static intptr_t WindowProc(os::window::HWND w, uint32_t message, uintptr_t wp, intptr_t lp);
    void LoadTypeInfo(const char* failureText);

    // Filled by StartEngine in the constructor and given back to StopEngine in the destructor, so
    // it must stay unchanged in between.
    ctl::EngineStart start_;
    // Members are constructed in the order written here, so the parts come into being before
    // docwin_, view_ and document_ have their values.
    UserToolsPart tools_{this};
    VectorEditPart edit_{this};
    VectorPropertiesPart properties_{this};
    BatchToolsPart batch_{this};
    GroupFunctionsPart groups_{this};
    HotspotsPart hotspots_{this};
    // Borrowed from the engine and never released here. It is null until a view with a document
    // window is bound, and each new binding replaces it.
    OBJ_Object* docwin_ = nullptr;
    IDispatch* view_ = nullptr;     // one reference
    IDispatch* document_ = nullptr; // one reference
    bool typeLibLoaded_ = false;
    // The procedure the window had before Activate replaced it. Null means not yet subclassed,
    // which both Activate and WindowProc test.
    os::window::WndProc baseProc_ = nullptr;
    os::Handle icon_ = 0;
};

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterMarkup();

} // namespace vx::mark
