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

using os::com::BSTR;
using os::com::HRESULT;
using os::com::IDispatch;
using os::com::IUnknown;
using os::com::VARIANT_BOOL;

class ViewControl;
IUnknown* ControllingOf(ViewControl* control);

#define VIEW_PART_UNKNOWN                                                                     \
    HRESULT QueryInterface(const os::com::IID& iid, void** out) override {                    \
        return ControllingOf(owner_)->QueryInterface(iid, out);                               \
    }                                                                                         \
    uint32_t AddRef() override { return ControllingOf(owner_)->AddRef(); }                  \
    uint32_t Release() override { return ControllingOf(owner_)->Release(); }

class ActivePagePart final : public ctl::FeatureDispatch<IActivePage> {
public:
    explicit ActivePagePart(ViewControl* owner) : owner_(owner) {}
    VIEW_PART_UNKNOWN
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
    HRESULT FindTextMatch(BSTR text, int32_t flags, int32_t direction) override;
    HRESULT get_PageContentsDialogAvailability(int32_t* r) override;
    HRESULT get_PageGotoDialogAvailability(int32_t* r) override;
    HRESULT get_RefreshAvailability(int32_t* r) override;

private:
    ViewControl* owner_;
};

class ScalePart final : public ctl::FeatureDispatch<IScaleScrollRotation> {
public:
    explicit ScalePart(ViewControl* owner) : owner_(owner) {}
    VIEW_PART_UNKNOWN
    HRESULT ActivateZoomTool() override;
    HRESULT GetVisiblePageArea(int32_t pageID, int32_t* coordType, int32_t* x1, int32_t* y1, int32_t* x2,
                               int32_t* y2) override;
    HRESULT SetVisiblePageArea(int32_t pageID, int32_t coordType, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2) override;
    HRESULT GetZoomFactor(int32_t pageID, double* pScale, int32_t* pX, int32_t* pY) override;
    HRESULT SetZoomFactor(int32_t pageID, int32_t zoomType, double scale, int32_t x, int32_t y) override;
    HRESULT get_Rotation(int32_t docObjectID, int32_t* angle) override;
    HRESULT put_Rotation(int32_t docObjectID, int32_t angle) override;
    HRESULT put_ScrollStepSize(int32_t docObjectID, float step) override;
    HRESULT put_ScrollView(int32_t docObjectID, int32_t mode) override;
    HRESULT put_ZoomLevel(int32_t docObjectID, int32_t level) override;
    HRESULT put_ZoomStepSize(int32_t pageID, float step) override;
    HRESULT get_ActivateZoomToolAvailability(int32_t* r) override;

private:
    ViewControl* owner_;
};

class SimplifyPart final : public ctl::FeatureDispatch<ISimplifyView> {
public:
    explicit SimplifyPart(ViewControl* owner) : owner_(owner) {}
    VIEW_PART_UNKNOWN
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
    HRESULT ToggleWhenDifferent(int32_t id, int32_t value, int32_t current, int32_t (*toggle)(OBJ_Object*, OBJ_Object*));
    HRESULT ToggleOrSet(int32_t id, int32_t value, int32_t property, int32_t (*toggle)(OBJ_Object*, OBJ_Object*),
                        bool redrawAfterStore, bool redrawAfterToggle);
    HRESULT SetOnly(int32_t id, VARIANT_BOOL value, int32_t property);
    HRESULT GetShown(int32_t id, int32_t property, VARIANT_BOOL* value);
    ViewControl* owner_;
};

class ViewControl final : public os::activex::Control,
                          public IQuorelView_Forwarders<os::com::InfoDispatch<IQuorelView>>,
                          public os::com::ISupportErrorInfo {
public:
    explicit ViewControl(IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    static constexpr uint32_t kMiscStatus = 0x20191;

    // The engine runs for this control.
    bool EngineReady() const { return engineReady_; }
    bool HasTypeInfo() const { return typeLibLoaded_; }
    OBJ_Object* Docwin() const { return docwin_; }
    uint32_t DocwinId() const;
    OBJ_Object* CurrentPage() const;
    os::window::HWND ControlWindow() { return Window(); }
    // Ids to objects with the control's trace names.
    static OBJ_Object* ObjectOf(int32_t id, const char* source);
    static uint32_t IdOf(OBJ_Object* object, const char* source);
    // The window record's redraw flag set, the control invalidated.
    void RedrawAndInvalidate();
    int32_t Availability(int32_t command, int32_t* r);
    bool PageBound() const { return pageBound_; }
    bool WindowPrepared() const { return windowPrepared_; }
    bool EngineDraws() const { return engineDraws_; }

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
    uint32_t GlContext() const { return glContext_; }
    uint32_t GlPaletteHandle() const { return glPaletteHandle_; }
    // Links of Add_Link_Ctrl: windows repainted after every paint.
    std::vector<os::window::HWND>& LinkedWindows() { return linkedWindows_; }

    // IQuorelView: own members
    HRESULT get_ActivePageID(int32_t* r) override;
    HRESULT put_ActivePageID(int32_t) override { return os::com::S_OK; }
    HRESULT get__ActivePageID(int32_t* r) override { return get_ActivePageID(r); }
    HRESULT put__ActivePageID(int32_t) override { return os::com::S_OK; }
    HRESULT get_hWnd(int32_t* r) override;
    HRESULT get_Enabled(VARIANT_BOOL* r) override;
    HRESULT put_Enabled(VARIANT_BOOL) override { return os::com::S_OK; }
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override { return Bind(docDispatch); }
    HRESULT ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT FindTextMatch(BSTR text, int32_t flags, int32_t direction) override;
    HRESULT get_VisiblePageAreaCoordType(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 0, r); }
    HRESULT get_VisiblePageAreaX1(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 1, r); }
    HRESULT get_VisiblePageAreaY1(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 2, r); }
    HRESULT get_VisiblePageAreaX2(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 3, r); }
    HRESULT get_VisiblePageAreaY2(int32_t pageID, int32_t* r) override { return AreaValue(pageID, 4, r); }
    HRESULT put_VisiblePageAreaCoordType(int32_t pageID, int32_t value) override;
    HRESULT put_VisiblePageAreaX1(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, 0); }
    HRESULT put_VisiblePageAreaX2(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, 1); }
    HRESULT put_VisiblePageAreaY1(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, 2); }
    HRESULT put_VisiblePageAreaY2(int32_t pageID, int32_t value) override { return PendingVisibleArea(pageID, value, 3); }
    HRESULT get_ZoomFactorScale(int32_t pageID, double* r) override;
    HRESULT get_ZoomFactorX(int32_t pageID, int32_t* r) override;
    HRESULT get_ZoomFactorY(int32_t pageID, int32_t* r) override;
    HRESULT put_ZoomFactorScale(int32_t pageID, double value) override;
    HRESULT put_ZoomFactorX(int32_t pageID, int32_t value) override;
    HRESULT put_ZoomFactorY(int32_t pageID, int32_t value) override;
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

    // Members of the layer, print and miscellaneous interfaces, which a later stage of the
    // control builds.
    HRESULT get_ActivateMeasureToolAvailability(int32_t*) override { return Later(); }
    HRESULT get_CopyDocumentToOleObjectAvailability(int32_t*) override { return Later(); }
    HRESULT get_DisplayGridAvailability(int32_t*) override { return Later(); }
    HRESULT get_DocwinID(int32_t*) override { return Later(); }
    HRESULT get_FaxDialogAvailability(int32_t*) override { return Later(); }
    HRESULT get_LayerColorDialogAvailability(int32_t*) override { return Later(); }
    HRESULT get_LayerCompareDialogAvailability(int32_t*) override { return Later(); }
    HRESULT get_LayerDisplayDialogAvailability(int32_t*) override { return Later(); }
    HRESULT get_MoveGridAvailability(int32_t*) override { return Later(); }
    HRESULT get_PrintDialogAvailability(int32_t*) override { return Later(); }
    HRESULT get_PictureDisp(IDispatch**) override { return Later(); }
    HRESULT get_Picture(IUnknown**) override { return Later(); }
    HRESULT get_ViewPreferencesDialogAvailability(int32_t, int32_t*) override { return Later(); }
    HRESULT ActivateAllHotspots(int32_t) override { return Later(); }
    HRESULT ActivateHotspot(int32_t, BSTR) override { return Later(); }
    HRESULT ActivateMeasureTool() override { return Later(); }
    HRESULT CopyDocumentToOleObject() override { return Later(); }
    HRESULT DisplayGrid() override { return Later(); }
    HRESULT FaxDialog() override { return Later(); }
    HRESULT get_Color(int32_t, int32_t*) override { return Later(); }
    HRESULT put_Color(int32_t, int32_t) override { return Later(); }
    HRESULT LayerColorDialog() override { return Later(); }
    HRESULT LayerDisplayDialog() override { return Later(); }
    HRESULT MoveGrid() override { return Later(); }
    HRESULT OCRRegion(BSTR, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return Later(); }
    HRESULT PrintArea(int32_t, int32_t, int32_t, int32_t, int32_t, VARIANT_BOOL, VARIANT_BOOL) override { return Later(); }
    HRESULT PrintDialog() override { return Later(); }
    HRESULT PrintDocument(int32_t, int32_t, int32_t, int32_t, int32_t, VARIANT_BOOL, int32_t, int32_t, VARIANT_BOOL,
                          VARIANT_BOOL) override { return Later(); }
    HRESULT ViewPreferencesDialog(int32_t) override { return Later(); }
    HRESULT get_Visible(int32_t, VARIANT_BOOL*) override { return Later(); }
    HRESULT put_Visible(int32_t, VARIANT_BOOL) override { return Later(); }
    HRESULT LayerCompareDialog() override { return Later(); }
    HRESULT put_DocumentScrollBars(int32_t) override { return Later(); }
    HRESULT put_PageScrollBars(int32_t, int32_t) override { return Later(); }
    HRESULT get_ObjectExtentX1(int32_t, int32_t, double*) override { return Later(); }
    HRESULT get_ObjectExtentX2(int32_t, int32_t, double*) override { return Later(); }
    HRESULT get_ObjectExtentY1(int32_t, int32_t, double*) override { return Later(); }
    HRESULT get_ObjectExtentY2(int32_t, int32_t, double*) override { return Later(); }
    HRESULT put_HorizontalScrollBar(VARIANT_BOOL, int32_t, VARIANT_BOOL) override { return Later(); }
    HRESULT get_HorizontalScrollBar(VARIANT_BOOL, int32_t, VARIANT_BOOL*) override { return Later(); }
    HRESULT put_VerticalScrollBar(VARIANT_BOOL, int32_t, VARIANT_BOOL) override { return Later(); }
    HRESULT get_VerticalScrollBar(VARIANT_BOOL, int32_t, VARIANT_BOOL*) override { return Later(); }
    HRESULT ConvertMousePointX(int32_t, int32_t, int32_t, double*) override { return Later(); }
    HRESULT ConvertMousePointY(int32_t, int32_t, int32_t, double*) override { return Later(); }
    HRESULT SimplePrintDocument() override { return Later(); }
    HRESULT SimplePrintDocumentEx(int32_t, int32_t, int32_t) override { return Later(); }

    HRESULT InterfaceSupportsErrorInfo(const os::com::IID& iid) override;

protected:
    ~ViewControl() override;
    void* LookupOwn(const os::com::IID& iid) override;
    void OnDraw(os::gdi::HDC dc, const os::window::Rect& bounds) override { Draw(dc, bounds); }
    void OnAmbientPropertyChange(os::com::DISPID dispid) override;
    IActivePage* Serving_IActivePage() override { return &activePage_; }
    IScaleScrollRotation* Serving_IScaleScrollRotation() override { return &scale_; }
    ISimplifyView* Serving_ISimplifyView() override { return &simplify_; }

private:
    static HRESULT Later() { return os::com::E_NOTIMPL; }
    void LoadTypeInfo();
    void SetScrollRanges(OBJ_Object* page);
    void PaintLinked();
    // The palette realised and the context made current on a paint's device context.
    void UseGl(os::gdi::HDC dc);
    void FillWhite(os::gdi::HDC dc, const os::window::Rect& bounds);
    HRESULT AreaValue(int32_t pageID, int index, int32_t* r);
    HRESULT PendingVisibleArea(int32_t pageID, int32_t value, int index);
    HRESULT ZoomPut(int32_t pageID, const double* scale, const int32_t* x, const int32_t* y);

    ctl::EngineStart start_;
    ActivePagePart activePage_{this};
    ScalePart scale_{this};
    SimplifyPart simplify_{this};
    OBJ_Object* docwin_ = nullptr;
    bool engineReady_ = false;
    IDispatch* boundDocControl_ = nullptr;
    bool pageBound_ = false;
    // The current page's root holds a reference this control added.
    bool pageReferenced_ = false;
    bool windowPrepared_ = false;
    os::window::HWND parentWindow_ = 0;
    int32_t pendingArea_[4];
    uint32_t glContext_ = 0;
    uint32_t glPaletteHandle_ = 0;
    bool engineDraws_ = true;
    std::vector<os::window::HWND> linkedWindows_;
    bool typeLibLoaded_ = false;
};

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterView();

} // namespace vx::view
