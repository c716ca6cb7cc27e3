// The edit control: the engine's raster clean-up operations on the page a bound view control
// shows (IRasterTools) and, with explicit parameters, on a layer or page of a bound document
// control's document (IRasterBatch); its default interface repeats both, checking the
// command's availability first for some members. It owns nothing of the engine but the
// references to the new revisions it reported.
#pragma once

#include <cstdint>
#include <vector>

#include "ctl_support.h"
#include "edit.h"
#include "os/activex.h"
#include "vx/obj.h"

namespace vx::edit {

using namespace ctl::com_names;

class EditControl;
IUnknown* ControllingOf(EditControl* control);

// A feature interface of the control: its IUnknown members are the control's.
template <class Base>
using PartOf = os::com::DelegatingUnknown<Base, EditControl, &ControllingOf>;

class ToolsPart final : public PartOf<ctl::FeatureDispatch<IRasterTools>> {
public:
    explicit ToolsPart(EditControl* owner) : DelegatingUnknown(owner) {}
    HRESULT ActiveLayerDialog() override;
    HRESULT get_ActiveLayerDialogAvailability(int32_t* r) override { return Availability(1213, r); }
    HRESULT Banner(VARIANT_BOOL allPages) override;
    HRESULT get_BannerAvailability(VARIANT_BOOL allPages, int32_t* r) override {
        return Availability(allPages ? 1347 : 1346, r);
    }
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT CropAuto() override;
    HRESULT get_CropAutoAvailability(int32_t* r) override { return Availability(1334, r); }
    HRESULT CropToUserDefinedSize() override;
    HRESULT get_CropToUserDefinedSizeAvailability(int32_t* r) override { return Availability(1330, r); }
    HRESULT CropToStandardSizeDialog() override;
    HRESULT get_CropToStandardSizeDialogAvailability(int32_t* r) override { return Availability(1335, r); }
    HRESULT CropToMinimalSize() override;
    HRESULT get_CropToMinimalSizeAvailability(int32_t* r) override { return Availability(1360, r); }
    HRESULT DataMirror() override;
    HRESULT get_DataMirrorAvailability(int32_t* r) override { return Availability(1366, r); }
    HRESULT DataNegate() override;
    HRESULT get_DataNegateAvailability(int32_t* r) override { return Availability(1365, r); }
    HRESULT DataRotate(int32_t angle) override;
    HRESULT get_DataRotateAvailability(int32_t angle, int32_t* r) override;
    HRESULT DeskewAuto() override;
    HRESULT get_DeskewAutoAvailability(int32_t* r) override { return Availability(1361, r); }
    HRESULT DeskewDialog() override;
    HRESULT get_DeskewDialogAvailability(int32_t* r) override { return Availability(1362, r); }
    HRESULT DespeckleDialog() override;
    HRESULT get_DespeckleDialogAvailability(int32_t* r) override { return Availability(1326, r); }
    HRESULT Rasterize(int32_t pageID, int32_t mergeType, int16_t xResolution, int16_t yResolution, VARIANT_BOOL bColor,
                      VARIANT_BOOL bDither, int16_t lighten) override;
    HRESULT RasterizeDialog() override;
    HRESULT get_RasterizeDialogAvailability(int32_t* r) override { return Availability(1364, r); }
    HRESULT ResizeDialog() override;
    HRESULT get_ResizeDialogAvailability(int32_t* r) override { return Availability(1333, r); }
    HRESULT Stamp(VARIANT_BOOL allPages) override;
    HRESULT get_StampAvailability(VARIANT_BOOL allPages, int32_t* r) override {
        return Availability(allPages ? 1345 : 1344, r);
    }
    HRESULT Undo() override;
    HRESULT get_UndoAvailability(int32_t* r) override { return Availability(1332, r); }
    HRESULT RasterizeEX(int32_t mergeType, int16_t xResolution, int16_t yResolution, int32_t MergeColor,
                        int16_t brightness, int16_t threshold, int32_t orientation, int32_t xSize, int32_t ySize,
                        int32_t units) override;
    HRESULT RasterizeObject(int32_t objectID, int32_t mergeType, int16_t xResolution, int16_t yResolution,
                            int32_t MergeColor, int16_t brightness, int16_t threshold, int32_t orientation,
                            int32_t xSize, int32_t ySize, int32_t units) override;

private:
    HRESULT Availability(int32_t command, int32_t* r);
    // A command routine that may make a new revision: the routine's result through
    // MapCommandResult, the new page reported (and first unlisted when asked).
    template <class F>
    HRESULT Run(bool unlist, F&& routine);
};

class BatchPart final : public PartOf<ctl::FeatureDispatch<IRasterBatch>> {
public:
    explicit BatchPart(EditControl* owner) : DelegatingUnknown(owner) {}
    HRESULT get_ActiveLayer(int32_t* layerID) override;
    HRESULT put_ActiveLayer(int32_t layerID) override;
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT ChangeRaster(int32_t layerID, int16_t xResolution, int16_t yResolution, int32_t rotation,
                         VARIANT_BOOL mirror, VARIANT_BOOL negative) override;
    HRESULT CropToDefinedSize(int32_t layerID, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    HRESULT CropToMinimalSize(int32_t layerID) override;
    HRESULT CropToSmallestStandardSize(int32_t layerID) override;
    HRESULT Deskew(int32_t layerID, double angle) override;
    HRESULT get_DeskewLimits(int32_t layerID, double* pMaxAngle) override;
    HRESULT Despeckle(int32_t layerID, int16_t blkSpeckleSize, int16_t blkBoundBox, int16_t whtSpeckleSize,
                      int16_t whtBoundBox, int32_t mode) override;
    HRESULT RasterizeBatch(int32_t pageID, VARIANT_BOOL allPages, int16_t xResolution, int16_t yResolution,
                           VARIANT_BOOL bColor, VARIANT_BOOL bDither, int16_t lighten) override;
    HRESULT Resize(int32_t layerID, double scale, double aspect) override;
    HRESULT get_SuggestedDeskewAngle(int32_t layerID, double* pSkewAngle) override;
    HRESULT CropToSize(int32_t layerID, double x1, double y1, double x2, double y2, int32_t units) override;
    HRESULT RasterizeBatchEx(int32_t ObjectID, int16_t xResolution, int16_t yResolution, int32_t MergeColor,
                             int16_t brightness, int16_t threshold, int32_t orientation, int32_t xSize, int32_t ySize,
                             int32_t units) override;

private:
    // The layer members' frame: the layer looked up in the bound document and prepared in
    // its window, then the engine called with the window's id and an out new page.
    template <class F>
    HRESULT OnLayer(int32_t layerID, F&& call);
};

class EditControl final : public os::activex::Control,
                          public IQuorelEdit_Forwarders<os::com::InfoDispatch<IQuorelEdit>>,
                          public os::com::ISupportErrorInfo {
public:
    explicit EditControl(IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    static constexpr uint32_t kMiscStatus = 0x20591;

    // What the members share.
    OBJ_Object* Docwin() const { return docwin_; }
    OBJ_Object* CurrentPage() const;
    IDispatch* DocumentControl() const { return doc_; }
    IDispatch* ViewControl() const { return view_; }
    bool HasTypeInfo() const { return typeLibLoaded_; }
    // The first document window of the bound document control's first page; NULL for none.
    OBJ_Object* DocumentWindow() const;
    // The bound document's root (IDocContents.RootID); NULL for none.
    OBJ_Object* DocumentRoot() const;
    // NewestPageID for a new revision (after CFG_RemoveDocumentFromWorkspace when asked); the
    // control keeps the engine's reference on an unlisted one while it lives, a listed one is
    // the workspace's.
    void Report(OBJ_Object* newPage, bool unlist);
    size_t RevisionsHeld() const { return revisions_.size(); }
    // The persistent state: the stock version only; a load or reset looks for the library
    // again while it was not found.
    HRESULT SaveProperties(os::activex::PropertyBag& bag);
    HRESULT LoadProperties(const os::activex::PropertyBag& bag);
    HRESULT ResetState();

    // IQuorelEdit: own members and the checked ones.
    HRESULT BindToViewControl(IDispatch* viewDispatch) override;
    HRESULT BindToDocumentControl(IDispatch* docDispatch) override;
    HRESULT get_ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT ControlInfo(os::com::Variant* pInfo) override { return ctl::ControlInfo(pInfo); }
    HRESULT AboutBox() override;
    HRESULT ActiveLayerDialog() override;
    HRESULT Banner(VARIANT_BOOL allPages) override;
    HRESULT CropAuto() override;
    HRESULT CropToMinimalSize() override;
    HRESULT CropToUserDefinedSize() override;
    HRESULT CropToStandardSizeDialog() override;
    HRESULT DataMirror() override;
    HRESULT DataNegate() override;
    HRESULT DeskewAuto() override;
    HRESULT DeskewDialog() override;
    HRESULT DespeckleDialog() override;
    HRESULT Stamp(VARIANT_BOOL allPages) override;
    HRESULT Undo() override;

    HRESULT InterfaceSupportsErrorInfo(const os::com::IID& iid) override;

protected:
    ~EditControl() override;
    void* LookupOwn(const os::com::IID& iid) override;
    IRasterTools* Serving_IRasterTools() override { return &tools_; }
    IRasterBatch* Serving_IRasterBatch() override { return &batch_; }

private:
    // A checked member: -12 unless the availability reads exactly 1.
    template <class A, class F>
    HRESULT Checked(A&& availability, F&& member);
    void LoadTypeInfo(const char* missing);

    ctl::EngineStart start_;
    ToolsPart tools_{this};
    BatchPart batch_{this};
    IDispatch* view_ = nullptr; // one reference
    IDispatch* doc_ = nullptr;  // one reference
    OBJ_Object* docwin_ = nullptr;
    bool typeLibLoaded_ = false;
    std::vector<OBJ_Object*> revisions_;
};

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterEdit();
// Takes both back (the tests' end).
void RevokeEdit();

} // namespace vx::edit
