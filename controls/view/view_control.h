// The view control: one control object that owns one engine document window for its whole
// life, with its default interface and the feature interfaces nested in it. The window shows
// one page of a document that a document control owns.
#pragma once

#include <cstdint>
#include <vector>

#include "ctl_support.h"
#include "os/activex.h"
#include "os/gdi.h"
#include "view.h"
#include "vx/obj.h"

namespace vx::view {

using namespace ctl::com_names;

// Declared ahead of its definition because the parts below take it as a template argument, while
// the control in turn holds those parts by value and so has to be defined after them.
class ViewControl;
// Its address is a template argument of the parts, so it has to be declared before the alias that
// names it. It takes a pointer only, which is why the incomplete class is enough here.
IUnknown* ControllingOf(ViewControl* control);

// A feature interface of the control: its IUnknown members are the control's.
template <class Base>
using PartOf = os::com::DelegatingUnknown<Base, ViewControl, &ControllingOf>;

// The control hands this part out through Serving_IActivePage and also calls it itself: the
// default interface's FindTextMatch ends here. BindToDocumentControl has a counterpart on the
// default interface that goes to ViewControl::Bind, so a change to binding has to hold for both
// entry points.
class ActivePagePart final : public PartOf<ctl::FeatureDispatch<IActivePage>> {
public:
    // The owner is still under construction when this runs, since the part is one of its members:
    // the pointer may be stored, but nothing may be called through it yet.
    explicit ActivePagePart(ViewControl* owner) : DelegatingUnknown(owner) {}
    HRESULT get_hWnd(int32_t* r) override;
    HRESULT get_ActivePageID(int32_t* objID) override;
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT GotoFirstPage() override;
    HRESULT GotoLastPage() override;
    HRESULT GotoPage(int32_t pageID) override;
    HRESULT GotoPageRelative(int16_t offset) override;
    HRESULT PageContentsDialog() override;
    HRESULT PageGotoDialog() override;
    HRESULT Refresh() override;
    HRESULT put_RefreshMode(VARIANT_BOOL state) override;
    HRESULT get_RefreshMode(VARIANT_BOOL* state) override;
    HRESULT ShowTextMatch(VARIANT_BOOL state) override;
    // The default interface's method of the same name calls this one with at most 199 characters.
    // A caller holding this interface reaches it directly, with the text at its full length.
    HRESULT FindTextMatch(BSTR text, int32_t flags, int32_t direction) override;
    HRESULT get_PageContentsDialogAvailability(int32_t* r) override;
    HRESULT get_PageGotoDialogAvailability(int32_t* r) override;
    HRESULT get_RefreshAvailability(int32_t* r) override;
};

// The default interface's single-value area and zoom properties are built on the get and set pairs
// of this part. A change to what those pairs return or accept changes those properties as well.
class ScalePart final : public PartOf<ctl::FeatureDispatch<IScaleScrollRotation>> {
public:
    explicit ScalePart(ViewControl* owner) : DelegatingUnknown(owner) {}
    HRESULT ActivateZoomTool() override;
    // AreaValue passes five consecutive array slots in this parameter order, so its indices 0 to 4
    // mean unit type, x1, y1, x2, y2. Swapping parameters would still compile, as the outputs are
    // all int32_t pointers, but would return the wrong corner.
    HRESULT GetVisiblePageArea(int32_t pageID, int32_t* coordType, int32_t* x1, int32_t* y1, int32_t* x2,
                               int32_t* y2) override;
    HRESULT SetVisiblePageArea(int32_t pageID, int32_t coordType, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2) override;
    HRESULT GetZoomFactor(int32_t pageID, double* pScale, int32_t* pX, int32_t* pY) override;
    // ZoomPut calls this with zoom type 9 and all three values filled in, those it was not given
    // being taken from GetZoomFactor just before.
    HRESULT SetZoomFactor(int32_t pageID, int32_t zoomType, double scale, int32_t x, int32_t y) override;
    HRESULT get_Rotation(int32_t docObjectID, int32_t* angle) override;
    HRESULT put_Rotation(int32_t docObjectID, int32_t angle) override;
    HRESULT put_ScrollStepSize(int32_t docObjectID, float step) override;
    HRESULT put_ScrollView(int32_t docObjectID, int32_t mode) override;
    HRESULT put_ZoomLevel(int32_t docObjectID, int32_t level) override;
    HRESULT put_ZoomStepSize(int32_t pageID, float step) override;
    HRESULT get_ActivateZoomToolAvailability(int32_t* r) override;
};

// The private helpers take an engine property number or toggle function as an argument, so one
// helper can serve several settings. Settings are int32_t or VARIANT_BOOL; true in the latter is
// -1, so the two must not be compared with each other directly.
class SimplifyPart final : public PartOf<ctl::FeatureDispatch<ISimplifyView>> {
public:
    explicit SimplifyPart(ViewControl* owner) : DelegatingUnknown(owner) {}
    HRESULT put_Hairlines(int32_t id, int32_t value) override;
    HRESULT get_Hairlines(int32_t id, int32_t* value) override;
    HRESULT put_Invert(int32_t id, int32_t value) override;
    HRESULT get_Invert(int32_t id, int32_t* value) override;
    HRESULT MaximizeAnnotations() override;
    HRESULT MinimizeAnnotations() override;
    HRESULT put_Mirror(int32_t id, int32_t value) override;
    HRESULT get_Mirror(int32_t id, int32_t* value) override;
    HRESULT put_Monochrome(int32_t id, int32_t value) override;
    HRESULT get_Monochrome(int32_t id, int32_t* value) override;
    HRESULT put_Negative(int32_t id, int32_t value) override;
    HRESULT get_Negative(int32_t id, int32_t* value) override;
    HRESULT put_RowAndColumnDisplay(int32_t id, int32_t value) override;
    HRESULT get_RowAndColumnDisplay(int32_t id, int32_t* value) override;
    HRESULT put_Sample(int32_t id, int32_t value) override;
    HRESULT get_Sample(int32_t id, int32_t* value) override;
    HRESULT put_ScaleToGray(int32_t id, int32_t value) override;
    HRESULT get_ScaleToGray(int32_t id, int32_t* value) override;
    HRESULT get_ShowAnnotations(int32_t id, VARIANT_BOOL* value) override;
    HRESULT put_ShowAnnotations(int32_t id, VARIANT_BOOL value) override;
    HRESULT get_ShowEraseOutlines(int32_t id, VARIANT_BOOL* value) override;
    HRESULT put_ShowEraseOutlines(int32_t id, VARIANT_BOOL value) override;
    HRESULT get_ShowHotspots(int32_t id, VARIANT_BOOL* value) override;
    HRESULT put_ShowHotspots(int32_t id, VARIANT_BOOL value) override;
    HRESULT get_ShowPasteOutlines(int32_t id, VARIANT_BOOL* value) override;
    HRESULT put_ShowPasteOutlines(int32_t id, VARIANT_BOOL value) override;
    HRESULT put_StampVisible(int32_t pageID, int32_t value) override;
    HRESULT get_StampVisible(int32_t pageID, int32_t* value) override;
    HRESULT put_Wireframes(int32_t id, int32_t value) override;
    HRESULT get_Wireframes(int32_t id, int32_t* value) override;
    HRESULT get_MaximizeAnnotationsAvailability(int32_t* r) override;
    HRESULT get_MinimizeAnnotationsAvailability(int32_t* r) override;

private:
    OBJ_Object* Target(int32_t id);
    HRESULT Get(int32_t id, int32_t property, int32_t* value);
    // The current value is the caller's to supply. A toggle can only flip a state, so it may run
    // only when that value differs from the wanted one; run on equal values it would turn the
    // setting the wrong way.
    HRESULT ToggleWhenDifferent(int32_t id, int32_t value, int32_t current, int32_t (*toggle)(OBJ_Object*, OBJ_Object*));
    // Takes a property number where ToggleWhenDifferent takes a current value. Redrawing is chosen
    // separately for storing and for toggling, so a caller has to decide on both flags.
    HRESULT ToggleOrSet(int32_t id, int32_t value, int32_t property, int32_t (*toggle)(OBJ_Object*, OBJ_Object*),
                        bool redrawAfterStore, bool redrawAfterToggle);
    HRESULT SetOnly(int32_t id, VARIANT_BOOL value, int32_t property);
    // The result is a VARIANT_BOOL, so a set property has to come out as -1, not 1: Visual Basic
    // applies Not bit by bit, and Not 1 is -2, which still counts as true.
    HRESULT GetShown(int32_t id, int32_t property, VARIANT_BOOL* value);
};

class LayerPart final : public PartOf<ctl::FeatureDispatch<ILayerDisplay>> {
public:
    explicit LayerPart(ViewControl* owner) : DelegatingUnknown(owner) {}
    // ViewControl::get_Color calls this and answers S_OK whatever it returns, so a failure code
    // from here reaches a caller only through this interface.
    HRESULT get_Color(int32_t layerID, int32_t* color) override;
    HRESULT put_Color(int32_t layerID, int32_t value) override;
    HRESULT LayerColorDialog() override;
    HRESULT LayerCompareDialog() override;
    HRESULT LayerDisplayDialog() override;
    HRESULT get_Visible(int32_t layerID, VARIANT_BOOL* visible) override;
    HRESULT put_Visible(int32_t layerID, VARIANT_BOOL value) override;
    HRESULT get_LayerColorDialogAvailability(int32_t* r) override;
    HRESULT get_LayerCompareDialogAvailability(int32_t* r) override;
    HRESULT get_LayerDisplayDialogAvailability(int32_t* r) override;

private:
    uint32_t LayerId(int32_t layerID);
};

class PrintPart final : public PartOf<ctl::FeatureDispatch<IPrintView>> {
public:
    explicit PrintPart(ViewControl* owner) : DelegatingUnknown(owner) {}
    HRESULT FaxDialog() override;
    HRESULT PrintDocument(int32_t pageRange, int32_t firstPage, int32_t lastPage, int32_t numCopies, int32_t mode,
                          VARIANT_BOOL bTile, int32_t zoomMode, int32_t orient, VARIANT_BOOL banner,
                          VARIANT_BOOL stamp) override;
    HRESULT PrintArea(int32_t unitType, int32_t x1, int32_t y1, int32_t x2, int32_t y2, VARIANT_BOOL banner,
                      VARIANT_BOOL stamp) override;
    HRESULT PrintDialog() override;
    HRESULT get_FaxDialogAvailability(int32_t* r) override;
    HRESULT get_PrintDialogAvailability(int32_t* r) override;
    HRESULT SimplePrintDocument() override;
    HRESULT SimplePrintDocumentEx(int32_t pageRange, int32_t firstValue, int32_t secondValue) override;
};

class MiscPart final : public PartOf<ctl::FeatureDispatch<IMiscellaneous>> {
public:
    explicit MiscPart(ViewControl* owner) : DelegatingUnknown(owner) {}
    HRESULT ActivateAllHotspots(int32_t layerID) override;
    HRESULT ActivateHotspot(int32_t layerID, BSTR hotspotID) override;
    HRESULT ActivateMeasureTool() override;
    HRESULT get_ActivateMeasureToolAvailability(int32_t* r) override;
    HRESULT CopyDocumentToOleObject() override;
    HRESULT get_CopyDocumentToOleObjectAvailability(int32_t* r) override;
    HRESULT DisplayGrid() override;
    HRESULT get_DisplayGridAvailability(int32_t* r) override;
    HRESULT put_DocumentScrollBars(int32_t value) override;
    HRESULT get_DocwinID(int32_t* id) override;
    // Extent passes four array slots in this order, which makes its corner numbers 0 to 3 mean x1,
    // y1, x2, y2. It also drops the result, so values left unwritten here read as 0 there.
    HRESULT GetObjectExtents(int32_t docObjectID, int32_t units, double* pX1, double* pY1, double* pX2,
                             double* pY2) override;
    HRESULT put_HorizontalScrollBar(VARIANT_BOOL allPages, int32_t pageID, VARIANT_BOOL value) override;
    HRESULT get_HorizontalScrollBar(VARIANT_BOOL allPages, int32_t pageID, VARIANT_BOOL* on) override;
    HRESULT MoveGrid() override;
    HRESULT get_MoveGridAvailability(int32_t* r) override;
    HRESULT OCRRegion(BSTR filename, int32_t formatID, int32_t units, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2) override;
    HRESULT put_PageScrollBars(int32_t pageID, int32_t value) override;
    HRESULT put_VerticalScrollBar(VARIANT_BOOL allPages, int32_t pageID, VARIANT_BOOL value) override;
    HRESULT get_VerticalScrollBar(VARIANT_BOOL allPages, int32_t pageID, VARIANT_BOOL* on) override;
    HRESULT ViewPreferencesDialog(int32_t scope) override;
    HRESULT get_ViewPreferencesDialogAvailability(int32_t scope, int32_t* r) override;
    HRESULT Add_Link_Ctrl(int32_t ctrl_hwnd, VARIANT_BOOL add_ctrl) override;

private:
    HRESULT PutBars(VARIANT_BOOL allPages, int32_t pageID, int32_t own, int32_t other, int32_t otherProperty);
    HRESULT GetBar(int32_t pageID, int32_t property, VARIANT_BOOL* on);
};

// The standard picture interface over the window's current display bitmap: each call goes
// to a picture made for it, which borrows the window's bitmap and palette.
class PicturePart final : public PartOf<os::activex::IPicture> {
public:
    explicit PicturePart(ViewControl* owner) : DelegatingUnknown(owner) {}
    // Since the bitmap is borrowed, the handle given out stays the window's: a caller must not
    // delete it or count on it after the window has gone.
    HRESULT get_Handle(uint32_t* out) override;
    HRESULT get_hPal(uint32_t* out) override;
    // The type is signed because OLE uses -1 for a picture that is not initialised, beside 0 for
    // none and 1 for a bitmap.
    HRESULT get_Type(int16_t* out) override;
    // IPicture gives sizes in hundredths of a millimetre, not in pixels: a bitmap 96 pixels wide
    // on a 96 dpi screen is one inch, so 2540.
    HRESULT get_Width(int32_t* out) override;
    HRESULT get_Height(int32_t* out) override;

private:
    // Takes any callable, so its definition has to be visible in the source file that defines the
    // getters using it.
    template <class F>
    HRESULT With(F&& call);
};

// The parts are members, not bases, so each has its own function table while identity and lifetime
// stay with this object. The Serving_ overrides supply the parts; the interface members written
// out here are those the control answers itself. Several methods test engineReady_ first, because
// a control whose engine is not running still has to answer its container.
class ViewControl final : public os::activex::Control,
                          public IQuorelView_Forwarders<os::com::InfoDispatch<IQuorelView>>,
                          public os::com::ISupportErrorInfo {
public:
    // The outer unknown is that of an aggregating object, null when the control stands alone.
    // Under COM's aggregation rules identity and reference counts are then the outer object's, and
    // the parts have to follow it too.
    explicit ViewControl(IUnknown* outer);
    // The interfaces among the bases each bring their own IUnknown slots. They all have to lead to
    // one identity and one count, or a client comparing IUnknown pointers would see several
    // objects.
    OS_COM_FORWARD_UNKNOWN

    static int live;
    static constexpr uint32_t kMiscStatus = 0x20191;

    // The engine runs for this control.
    bool EngineReady() const { return engineReady_; }
    bool HasTypeInfo() const { return typeLibLoaded_; }
    // Null while there is no document window, so a caller has to test it before asking the engine
    // for a property, as ConvertMousePoint does.
    OBJ_Object* Docwin() const { return docwin_; }
    uint32_t DocwinId() const;
    // The result can be null: get_Picture tests it and then makes a picture without a bitmap.
    // get_ActivePageID passes it on untested, so IdOf has to accept null.
    OBJ_Object* CurrentPage() const;
    os::window::HWND ControlWindow() { return Window(); }
    // Ids to objects with the control's trace names.
    static OBJ_Object* ObjectOf(int32_t id, const char* source);
    static uint32_t IdOf(OBJ_Object* object, const char* source);
    // The window record's redraw flag set, the control invalidated.
    void RedrawAndInvalidate(bool erase = true);
    int32_t Availability(int32_t command, int32_t* r);
    bool PageBound() const { return pageBound_; }
    bool WindowPrepared() const { return windowPrepared_; }
    bool EngineDraws() const { return engineDraws_; }

    // Both the default interface's BindToDocumentControl and the container side of the control
    // depend on this one entry. The bound control is kept in a plain pointer, so any reference
    // taken on it has to be released by hand when the binding changes or ends.
    HRESULT Bind(IDispatch* docDispatch);
    // The persistent "ActivePageID".
    HRESULT SaveProperties(os::activex::PropertyBag& bag);
    HRESULT LoadProperties(const os::activex::PropertyBag& bag);
    HRESULT ResetState();
    // The colour set for the container: a logical palette (version 0x300) the caller frees
    // with RMM_Free, null for none.
    void* ColourSet();
    // Painting with a device context and bounds (also a printer's).
    void Draw(os::gdi::HDC dc, const os::window::Rect& bounds);
    // The OpenGL set-up of the window for three-dimensional pages.
    void BuildViewPalette(os::gdi::HDC dc);
    void PrepareViewGLContext(os::gdi::HDC dc);
    // 0 until a context has been made for the window.
    uint32_t GlContext() const { return glContext_; }
    uint32_t GlPaletteHandle() const { return glPaletteHandle_; }
    // Links of Add_Link_Ctrl: windows repainted after every paint.
    std::vector<os::window::HWND>& LinkedWindows() { return linkedWindows_; }
    // The window's display bitmap and palette (the memory context's), 0 for none.
    void DisplayBitmap(uint32_t* bitmap, uint32_t* palette) const;

    // IQuorelView: own members
    HRESULT get_ActivePageID(int32_t* r) override;
    // Assigning the id succeeds and changes nothing, so a script sees no error and the page stays.
    // The member that takes a page id to move to is GotoPage on the active page part.
    HRESULT put_ActivePageID(int32_t) override { return os::com::S_OK; }
    // A second table entry for the same property. It calls the first getter instead of repeating
    // it, so the two cannot give different ids.
    HRESULT get__ActivePageID(int32_t* r) override { return get_ActivePageID(r); }
    HRESULT put__ActivePageID(int32_t) override { return os::com::S_OK; }
    HRESULT get_hWnd(int32_t* r) override;
    HRESULT get_Enabled(VARIANT_BOOL* r) override;
    // Accepted and ignored. SetEnabledState is the member that really changes the enabled state.
    HRESULT put_Enabled(VARIANT_BOOL) override { return os::com::S_OK; }
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override { return Bind(docDispatch); }
    HRESULT ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT FindTextMatch(BSTR text, int32_t flags, int32_t direction) override;
    // The last argument picks one of five values: 0 the unit type, 1 to 4 the corners x1, y1, x2,
    // y2. Each of these getters reads the whole area, so five calls are five reads and the view
    // may move between them.
    HRESULT get_VisiblePageAreaCoordType(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 0, r); }
    HRESULT get_VisiblePageAreaX1(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 1, r); }
    HRESULT get_VisiblePageAreaY1(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 2, r); }
    HRESULT get_VisiblePageAreaX2(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 3, r); }
    HRESULT get_VisiblePageAreaY2(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 4, r); }
    HRESULT put_VisiblePageAreaCoordType(int32_t pageID, int32_t value) override;
    // The slots for pending corners run x1, x2, y1, y2, unlike the indices of the getters above.
    // PendingVisibleArea relies on this order when it hands the corners on, so the numbers here
    // and the order there must change together.
    HRESULT put_VisiblePageAreaX1(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, int16_t(0)); }
    HRESULT put_VisiblePageAreaX2(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, int16_t(1)); }
    HRESULT put_VisiblePageAreaY1(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, int16_t(2)); }
    HRESULT put_VisiblePageAreaY2(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, int16_t(3)); }
    HRESULT get_ZoomFactorScale(int32_t pageID, double* r) override;
    HRESULT get_ZoomFactorX(int32_t pageID, int32_t* r) override;
    HRESULT get_ZoomFactorY(int32_t pageID, int32_t* r) override;
    // Each of the three puts changes one value and sends the other two back as the view reports
    // them, by way of ZoomPut.
    HRESULT put_ZoomFactorScale(int32_t pageID, double value) override;
    HRESULT put_ZoomFactorX(int32_t pageID, int32_t value) override;
    HRESULT put_ZoomFactorY(int32_t pageID, int32_t value) override;
    // The qualifier is needed: without it the name would find this member and not the shared
    // function.
    HRESULT ControlInfo(os::com::Variant* pInfo) override { return ctl::ControlInfo(pInfo); }
    HRESULT AboutBox() override;
    // Availabilities whose feature interface serves only the get: puts change nothing.
    HRESULT put_ActivateZoomToolAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_MaximizeAnnotationsAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_MinimizeAnnotationsAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_PageContentsDialogAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_PageGotoDialogAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_RefreshAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_ActivateMeasureToolAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_CopyDocumentToOleObjectAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_DisplayGridAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_DocwinID(int32_t) override { return os::com::S_OK; }
    HRESULT put_FaxDialogAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_LayerColorDialogAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_LayerCompareDialogAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_LayerDisplayDialogAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_MoveGridAvailability(int32_t) override { return os::com::S_OK; }
    HRESULT put_PrintDialogAvailability(int32_t) override { return os::com::S_OK; }

    // Own members over the layer and miscellaneous interfaces.
    HRESULT get_PictureDisp(IDispatch** r) override;
    // Unlike get_PictureDisp, which lends out the live display bitmap, this makes a new thumbnail
    // of the current page that belongs to the picture returned.
    HRESULT get_Picture(IUnknown** r) override;
    HRESULT get_Color(int32_t layerID, int32_t* r) override;
    // The corner numbers follow GetObjectExtents, x1, y1, x2, y2, which is why X2 asks for 2 and
    // Y1 for 1.
    HRESULT get_ObjectExtentX1(int32_t id, int32_t units, double* r) override { return Extent(id, units, 0, r); }
    HRESULT get_ObjectExtentX2(int32_t id, int32_t units, double* r) override { return Extent(id, units, 2, r); }
    HRESULT get_ObjectExtentY1(int32_t id, int32_t units, double* r) override { return Extent(id, units, 1, r); }
    HRESULT get_ObjectExtentY2(int32_t id, int32_t units, double* r) override { return Extent(id, units, 3, r); }
    // Both coordinates are needed even for one axis, because the engine converts the point as a
    // pair.
    HRESULT ConvertMousePointX(int32_t x, int32_t y, int32_t units, double* r) override {
        return ConvertMousePoint(x, y, units, false, r);
    }
    HRESULT ConvertMousePointY(int32_t x, int32_t y, int32_t units, double* r) override {
        return ConvertMousePoint(x, y, units, true, r);
    }
    // The table's entries beyond the type library.
    HRESULT Reserved1(int32_t, int32_t, int32_t, int32_t) override { return os::com::S_OK; }
    // Binary clients find members by their position in the table, so these entries must keep their
    // places and signatures although they do nothing; taking one out would shift those after it.
    HRESULT Reserved2(int32_t, int32_t, int32_t, int32_t) override { return os::com::S_OK; }
    HRESULT Reserved3(int32_t, int32_t, int32_t, int32_t) override { return os::com::S_OK; }
    HRESULT Reserved4(int32_t, int32_t, int32_t, int32_t) override { return os::com::S_OK; }
    // This is a table entry of its own besides serving the four puts, so the index can come from a
    // client and is checked before it is used.
    HRESULT PendingVisibleArea(int32_t pageID, int32_t value, int16_t index) override;
    // Returns S_OK without any change while the engine is not running, where get_Enabled answers
    // S_FALSE.
    HRESULT SetEnabledState(VARIANT_BOOL enabled) override;

    // Events: the control of a document window (its owner token, property 148), null when
    // the window has none or its control is gone.
    static ViewControl* OwnerOf(OBJ_Object* docwin);
    void FireNewestPageID(OBJ_Object* page);

    // By COM convention S_OK says that failures on that interface leave an error object to read,
    // and S_FALSE that they do not.
    HRESULT InterfaceSupportsErrorInfo(const os::com::IID& iid) override;

protected:
    // Protected, so that outside code cannot delete a control: it ends through its reference
    // count.
    ~ViewControl() override;
    // With several bases the pointer has to be converted to the requested interface before it
    // becomes void*, or the client would call through the wrong function table.
    void* LookupOwn(const os::com::IID& iid) override;
    void OnDraw(os::gdi::HDC dc, const os::window::Rect& bounds) override { Draw(dc, bounds); }
    void OnAmbientPropertyChange(os::com::DISPID dispid) override;
    // The pointer leads into the control itself and no reference is added here, so it is good only
    // while the control lives. The same holds for the five overrides after it.
    IActivePage* Serving_IActivePage() override { return &activePage_; }
    IScaleScrollRotation* Serving_IScaleScrollRotation() override { return &scale_; }
    ISimplifyView* Serving_ISimplifyView() override { return &simplify_; }
    ILayerDisplay* Serving_ILayerDisplay() override { return &layers_; }
    IPrintView* Serving_IPrintView() override { return &print_; }
    IMiscellaneous* Serving_IMiscellaneous() override { return &misc_; }
    bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) override;

private:
    void LoadTypeInfo();
    void SetScrollRanges(OBJ_Object* page);
    void PaintLinked();
    // The palette realised and the context made current on a paint's device context.
    void UseGl(os::gdi::HDC dc);
    void FillWhite(os::gdi::HDC dc, const os::window::Rect& bounds);
    // The index must be 0 to 4; it is used on a five-element array without a check.
    HRESULT AreaValue(int32_t pageID, int index, int32_t* r);
    // The corner must be 0 to 3, under the same condition as the index above.
    HRESULT Extent(int32_t id, int32_t units, int corner, double* r);
    HRESULT ConvertMousePoint(int32_t x, int32_t y, int32_t units, bool vertical, double* r);
    // Window input and commands.
    bool Command(uint32_t id);
    void LeftDown(uintptr_t keys, int32_t x, int32_t y, intptr_t lParam, bool* framework);
    void LeftUp(uintptr_t keys, int32_t x, int32_t y, intptr_t lParam);
    bool MouseMove(uintptr_t keys, int32_t x, int32_t y, intptr_t lParam);
    bool KeyDown(uintptr_t key, intptr_t lParam, bool* framework);
    bool ModellerPage();
    bool SolidPage();
    bool NavigationTool();
    void Forward(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // A null pointer means that the value is to stay as it is.
    HRESULT ZoomPut(int32_t pageID, const double* scale, const int32_t* x, const int32_t* y);

    // Members are built in this order and destroyed in reverse, so as the first one this is ready
    // before the parts and goes after them.
    ctl::EngineStart start_;
    // The parts keep the control's address, so a control must never be copied or moved: the parts
    // of the copy would still point to the old one.
    ActivePagePart activePage_{this};
    ScalePart scale_{this};
    SimplifyPart simplify_{this};
    LayerPart layers_{this};
    PrintPart print_{this};
    MiscPart misc_{this};
    PicturePart picture_{this};
    // The document window carries this token and not the control's address, so an event that
    // arrives after the control has gone can be recognised, and OwnerOf gives null instead of a
    // dangling pointer.
    uintptr_t token_ = 0;
    int32_t pressPoint_[2] = {0, 0};
    OBJ_Object* docwin_ = nullptr;
    // While this is false the methods return early, but not alike: get_ActivePageID gives S_FALSE,
    // SetEnabledState and get_Picture give S_OK.
    bool engineReady_ = false;
    // Windows counts 120 for a notch and finer wheels send less at a time, so the rest has to last
    // between messages: three turns of 50 make one notch with 30 left over.
    int32_t wheelRest_ = 0;   // wheel turn short of a whole notch
    // A plain pointer: nothing releases it automatically when it is overwritten or the control is
    // destroyed.
    IDispatch* boundDocControl_ = nullptr;
    bool pageBound_ = false;
    // The current page's root holds a reference this control added.
    bool pageReferenced_ = false;
    bool windowPrepared_ = false;
    os::window::HWND parentWindow_ = 0;
    // In the order x1, x2, y1, y2. It has no initialiser here, and PendingVisibleArea reads all
    // four slots, so each must hold the unset marker before the first corner arrives.
    int32_t pendingArea_[4];
    uint32_t glContext_ = 0;
    uint32_t glPaletteHandle_ = 0;
    bool engineDraws_ = true;
    // Handles only; the windows are not owned and may be destroyed by others while still listed.
    std::vector<os::window::HWND> linkedWindows_;
    bool typeLibLoaded_ = false;
};

// The engine's mouse flags of a window's key state flags: 1 left, 2 middle, 4 right, 8 Shift,
// 16 Control.
int32_t ToEngineMouseFlags(uintptr_t keys);
// The owner tokens of the views alive (property 148 of their document windows).
uintptr_t RegisterViewToken(ViewControl* control);
// Has to run before the control's memory goes, since a token still registered would lead OwnerOf
// to a dead object.
void ForgetViewToken(uintptr_t token);

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterView();

} // namespace vx::view
