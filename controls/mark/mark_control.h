// The markup control: it owns nothing of the engine. It takes the document window of a bound
// view control once, at binding, and every feature interface works on that window and the
// page it shows: the drawing tool and active layer, tool and object attributes by scope, the
// edit commands of the markup layer, and questions about single vector objects.
#pragma once

#include <cstdint>
#include <string>

#include "ctl_support.h"
#include "mark.h"
#include "os/activex.h"
#include "os/window.h"
#include "vx/obj.h"

namespace vx::mark {

using os::com::BSTR;
using os::com::HRESULT;
using os::com::IDispatch;
using os::com::IUnknown;
using os::com::VARIANT_BOOL;

class MarkCtrl;
IUnknown* ControllingOf(MarkCtrl* control);

#define MARK_PART_UNKNOWN                                                                     \
    HRESULT QueryInterface(const os::com::IID& iid, void** out) override {                    \
        return ControllingOf(owner_)->QueryInterface(iid, out);                               \
    }                                                                                         \
    uint32_t AddRef() override { return ControllingOf(owner_)->AddRef(); }                  \
    uint32_t Release() override { return ControllingOf(owner_)->Release(); }

// ---- tables ----
// The display name of an edit element type code, null for a code without one.
const char* MarkTypeName(int32_t code);
// MarkToolTable lookups, in the table's order; 0 when nothing matches.
int32_t ElementTypeOfTool(int32_t tool);
int32_t ToolOfElementType(int32_t type);
int32_t ToolOfCommand(int32_t command);

// What a property member reads or writes at the engine: a 32-bit word, a measure (double and
// engine unit), or a text.
struct AttributeValue {
    union {
        int32_t word;
        double measure;
        char text[96];
    };
    int32_t unit = 0;
    AttributeValue() : text{} {}
};

class UserToolsPart final : public ctl::FeatureDispatch<IUserTools> {
public:
    explicit UserToolsPart(MarkCtrl* owner) : owner_(owner) {}
    MARK_PART_UNKNOWN
    HRESULT put_ActiveLayer(int32_t layerID) override;
    HRESULT get_ActiveLayer(int32_t* layerID) override;
    HRESULT ActiveLayerDialog() override;
    HRESULT get_ActiveLayerDialogAvailability(int32_t* r) override;
    HRESULT get_ActiveTool(int32_t* tool) override;
    HRESULT put_ActiveTool(int32_t tool) override;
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
    HRESULT SelectVectorObject(int32_t layerID, int32_t VectorObjectID, VARIANT_BOOL ToSelect) override;
    HRESULT DeleteVectorObject(int32_t layerID, int32_t VectorObjectID) override;

private:
    HRESULT GetSnap(int which, int32_t* value);
    HRESULT PutSnap(int which, int32_t value);
    MarkCtrl* owner_;
};

class VectorEditPart final : public ctl::FeatureDispatch<IVectorEdit> {
public:
    explicit VectorEditPart(MarkCtrl* owner) : owner_(owner) {}
    MARK_PART_UNKNOWN
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT Copy() override { return Command(1078); }
    HRESULT get_CopyAvailability(int32_t* r) override;
    HRESULT Cut() override { return Command(1077); }
    HRESULT get_CutAvailability(int32_t* r) override;
    HRESULT Paste() override { return Command(1079); }
    HRESULT get_PasteAvailability(int32_t* r) override;
    HRESULT Redo() override { return Command(1076); }
    HRESULT get_RedoAvailability(int32_t* r) override;
    HRESULT TextSearchDialog() override;
    HRESULT get_TextSearchDialogAvailability(int32_t* r) override;
    HRESULT Undo() override { return Command(1075); }
    HRESULT get_UndoAvailability(int32_t* r) override;

private:
    HRESULT Command(int32_t id);
    MarkCtrl* owner_;
};

class VectorPropertiesPart final : public ctl::FeatureDispatch<IVectorProperties> {
public:
    explicit VectorPropertiesPart(MarkCtrl* owner) : owner_(owner) {}
    MARK_PART_UNKNOWN
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT ListVectorObjects(int32_t layerID, int32_t VectorObjectID, int16_t* numObjects) override;
    HRESULT ChangeTextDialog(int32_t scope, int32_t layerID, int32_t vectObjectID) override;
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
    HRESULT get_Font(int32_t tool, int32_t scope, int32_t layerID, int32_t vectObjectID, BSTR* font) override;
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
    HRESULT get_TextString(int32_t layerID, int32_t vectObjectID, BSTR* oldText) override;
    HRESULT put_TextString(int32_t layerID, int32_t vectObjectID, BSTR value) override;
    HRESULT get_VectorObjectCoordinateCount(int32_t layerID, int32_t vectObjectID, int32_t* pVal) override;
    HRESULT VectorObjectCoordinates(int32_t layerID, int32_t vectObjectID, int32_t units,
                                    os::com::Variant* pVal) override;

private:
    // An enumeration through its engine conversions (toApi on a read, toEngine on a write).
    using Conversion = int32_t (*)(int16_t, int16_t*);
    HRESULT GetEnum(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, Conversion toApi,
                    int32_t* out);
    HRESULT PutEnum(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute,
                    Conversion toEngine, int32_t value);
    HRESULT GetWord(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, int32_t* out);
    HRESULT PutWord(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, int32_t value);
    HRESULT GetFlag(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, int16_t set,
                    VARIANT_BOOL* out);
    HRESULT GetLength(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, double* value,
                      int32_t* units);
    HRESULT SetLength(int32_t tool, int32_t scope, int32_t layer, int32_t object, int32_t attribute, double value,
                      int32_t units);
    MarkCtrl* owner_;
};

class MarkCtrl final : public os::activex::Control,
                       public os::com::InfoDispatch<IMarkup>,
                       public os::com::ISupportErrorInfo {
public:
    explicit MarkCtrl(IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    static constexpr uint32_t kMiscStatus = 0x20591;
    static constexpr int32_t kExtent = 32;

    // The document window of the bound view, its current page and the page's active layer.
    OBJ_Object* Docwin() const { return docwin_; }
    OBJ_Object* Page() const;
    OBJ_Object* ActiveLayer() const;
    bool HasTypeInfo() const { return typeLibLoaded_; }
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
    int32_t SetVectorAttribute(int32_t tool, int32_t scope, int32_t layerID, int32_t objectID,
                               const AttributeValue& value, int32_t attribute);

    // IMarkup: own members
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT get_ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT AboutBox() override;
    HRESULT InterfaceSupportsErrorInfo(const os::com::IID& iid) override;

    HRESULT Activate(os::window::HWND parent, const os::window::Rect& rect) override;
    // Properties exchanged: the version and the stock ones; the late load of the library.
    HRESULT LoadProperties(const os::activex::PropertyBag& bag);
    HRESULT ResetState();

    UserToolsPart& Tools() { return tools_; }
    VectorEditPart& Edit() { return edit_; }
    VectorPropertiesPart& Properties() { return properties_; }

protected:
    ~MarkCtrl() override;
    void* LookupOwn(const os::com::IID& iid) override;
    void OnDraw(os::gdi::HDC dc, const os::window::Rect& bounds) override;

private:
    static intptr_t WindowProc(os::window::HWND w, uint32_t message, uintptr_t wp, intptr_t lp);
    void LoadTypeInfo(const char* failureText);

    ctl::EngineStart start_;
    UserToolsPart tools_{this};
    VectorEditPart edit_{this};
    VectorPropertiesPart properties_{this};
    OBJ_Object* docwin_ = nullptr;
    IDispatch* view_ = nullptr;     // one reference
    IDispatch* document_ = nullptr; // one reference
    bool typeLibLoaded_ = false;
    os::window::WndProc baseProc_ = nullptr;
    os::Handle icon_ = 0;
    // The pending point-by-point placement of the batch tools (which fill it).
    struct Placement {
        int32_t pointsExpected = 0;
        int32_t pointsReceived = 0;
        uint32_t layer = 0;
        int32_t units = 0;
        void* record = nullptr;
    } placement_;
};

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterMarkup();

} // namespace vx::mark
