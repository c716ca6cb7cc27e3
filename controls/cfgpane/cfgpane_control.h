// The configuration control: no face at run time, no engine object of its own; every member
// changes process-wide engine settings in one engine call, in the member frame.
#pragma once

#include <cstdint>

#include "cfgpane.h"
#include "ctl_support.h"
#include "os/activex.h"

namespace vx::cfgpane {

using os::com::BSTR;
using os::com::HRESULT;
using os::com::VARIANT_BOOL;

class Configuration final : public os::activex::Control,
                            public IQuorelConfiguration_Forwarders<os::com::InfoDispatch<IQuorelConfiguration>>,
                            public ctl::FeatureDispatch<ICFGDialogs>,
                            public ctl::FeatureDispatch<ICFGDocument>,
                            public ctl::FeatureDispatch<IINIColdFormatting>,
                            public ctl::FeatureDispatch<IINIConfiguration>,
                            public ctl::FeatureDispatch<IINIFilePreferences>,
                            public ctl::FeatureDispatch<IMaskTable>,
                            public ctl::FeatureDispatch<IINIStampPreferences>,
                            public ctl::FeatureDispatch<IINIVectorPens>,
                            public ctl::FeatureDispatch<ILanguages>,
                            public os::com::ISupportErrorInfo {
public:
    explicit Configuration(os::com::IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    // Live objects of this file (the class factory's count).
    static int live;
    bool HasTypeInfo() const { return typeInfoLoaded_; }
    int32_t StartResult() const { return start_.result; }
    // The framework's property exchange and reset: the version stamp, then the type library
    // again while it is missing.
    HRESULT SaveProperties(os::activex::PropertyBag& bag);
    HRESULT LoadProperties(const os::activex::PropertyBag& bag);
    HRESULT ResetState();

    // IQuorelConfiguration (members of its own; the others come with their interfaces)
    HRESULT get_BatchMessageMode(::os::com::VARIANT_BOOL* status) override;
    HRESULT put_BatchMessageMode(::os::com::VARIANT_BOOL value) override;
    HRESULT get_ErrorMessage(int16_t errorID, ::os::com::BSTR* a) override;
    HRESULT ControlInfo(::os::com::Variant* pInfo) override;
    HRESULT get_ConfigurationSetting(int32_t setting, int32_t* pVal) override;
    HRESULT put_ConfigurationSetting(int32_t setting, int32_t value) override;
    HRESULT get_AllowMouseZoomInWindow(::os::com::VARIANT_BOOL* value) override;
    HRESULT put_AllowMouseZoomInWindow(::os::com::VARIANT_BOOL value) override;
    HRESULT get_AllowRightContextMenuInWindow(::os::com::VARIANT_BOOL* value) override;
    HRESULT put_AllowRightContextMenuInWindow(::os::com::VARIANT_BOOL value) override;
    HRESULT get_MeasurementInPixels(::os::com::VARIANT_BOOL* value) override;
    HRESULT put_MeasurementInPixels(::os::com::VARIANT_BOOL value) override;
    HRESULT HighlightCADEntityCfg(int32_t HighlightEntity, int32_t HighlightColour, ::os::com::VARIANT_BOOL FixedSize, double HighlightSize, int32_t HighlightRate, int32_t cadEntityIndexingCriteria) override;
    HRESULT get_AsciiTemplateFilename(::os::com::BSTR* pFilename) override;
    HRESULT put_AsciiTemplateFilename(::os::com::BSTR value) override;
    HRESULT get_FormatInputScaleFactor(int16_t formatID, int32_t newunit, double* pVal) override;
    HRESULT put_FormatInputScaleFactor(int16_t formatID, int32_t newunit, double value) override;
    HRESULT SetFormatInputScaleToFit(int16_t formatID, int32_t newunit, double newWVal, double newHVal) override;
    HRESULT GetFormatScaleToFitWidth(int16_t formatID, int32_t newunit, double* pVal) override;
    HRESULT GetFormatScaleToFitHeight(int16_t formatID, int32_t newunit, double* pVal) override;
    HRESULT SetSnapToObject(int32_t newValue, int32_t xrange, int32_t yrange, int32_t RangeUnit, int32_t mode, int32_t markUnit, int32_t marksize, int32_t markColor, ::os::com::VARIANT_BOOL toSave) override;
    HRESULT AboutBox() override;
    HRESULT LastErrorText(::os::com::BSTR* text) override;
    HRESULT Reserved108(int32_t a, int32_t b) override;
    HRESULT Reserved109(int32_t a, int32_t b) override;
    // ICFGDialogs
    HRESULT get_DocumentPropertiesDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_DocumentPropertiesDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_EditPreferencesDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_EditPreferencesDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_FaxDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_FaxDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_FilePreferencesDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_FilePreferencesDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_FormatPreferencesDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_FormatPreferencesDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_PrintDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_PrintDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_SaveAsUsingStandardDlg(VARIANT_BOOL* r) override;
    HRESULT put_SaveAsUsingStandardDlg(VARIANT_BOOL v) override;
    HRESULT get_ToolPreferencesDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_ToolPreferencesDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_ViewPreferencesDlgCfg(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_ViewPreferencesDlgCfg(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_RemoveUnusedDialogItems(VARIANT_BOOL* r) override;
    HRESULT put_RemoveUnusedDialogItems(VARIANT_BOOL v) override;
    HRESULT get_SaveAndReset(VARIANT_BOOL* r) override;
    HRESULT put_SaveAndReset(VARIANT_BOOL v) override;

    // ICFGDocument
    HRESULT get_LayerDefinition(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_LayerDefinition(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_LoadDocuments(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_LoadDocuments(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_PrintDocuments(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_PrintDocuments(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_SaveDocuments(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_SaveDocuments(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_RasterOperations(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_RasterOperations(int32_t fields, VARIANT_BOOL v) override;
    HRESULT get_VectorObjectPermissions(int32_t fields, VARIANT_BOOL* r) override;
    HRESULT put_VectorObjectPermissions(int32_t fields, VARIANT_BOOL v) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(const os::com::IID& iid) override;

    // Members whose interfaces a later stage of the control builds.
    HRESULT SetPrinterName(::os::com::BSTR, ::os::com::BSTR, ::os::com::BSTR) override { return Later(); }
    HRESULT GetPrinterName(::os::com::BSTR*) override { return Later(); }
    HRESULT GetPrinterNames(::os::com::BSTR*) override { return Later(); }
    HRESULT get_CFGFilename(::os::com::BSTR*) override { return Later(); }
    HRESULT put_CFGFilename(::os::com::BSTR) override { return Later(); }
    HRESULT get_CharactersPerInch(int16_t*) override { return Later(); }
    HRESULT put_CharactersPerInch(int16_t) override { return Later(); }
    HRESULT get_ColdOrientation(int32_t*) override { return Later(); }
    HRESULT put_ColdOrientation(int32_t) override { return Later(); }
    HRESULT get_LeftOffset(double*) override { return Later(); }
    HRESULT put_LeftOffset(double) override { return Later(); }
    HRESULT get_LinesPerInch(int16_t*) override { return Later(); }
    HRESULT put_LinesPerInch(int16_t) override { return Later(); }
    HRESULT get_OverlayFilename(::os::com::BSTR*) override { return Later(); }
    HRESULT put_OverlayFilename(::os::com::BSTR) override { return Later(); }
    HRESULT get_OverlayType(int32_t*) override { return Later(); }
    HRESULT put_OverlayType(int32_t) override { return Later(); }
    HRESULT get_TopOffset(double*) override { return Later(); }
    HRESULT put_TopOffset(double) override { return Later(); }
    HRESULT get_Units(int32_t*) override { return Later(); }
    HRESULT put_Units(int32_t) override { return Later(); }
    HRESULT put_VectorLoadRasterMapping(::os::com::VARIANT_BOOL) override { return Later(); }
    HRESULT get_VectorLoadRasterMapping(::os::com::VARIANT_BOOL*) override { return Later(); }
    HRESULT get_AvailableMaskTables(int16_t*) override { return Later(); }
    HRESULT get_DefaultMaskTable(int32_t, int32_t*) override { return Later(); }
    HRESULT put_DefaultMaskTable(int32_t, int32_t) override { return Later(); }
    HRESULT get_MaskTableLabel(int32_t, ::os::com::BSTR*) override { return Later(); }
    HRESULT get_StampString(int32_t, ::os::com::BSTR*) override { return Later(); }
    HRESULT put_StampString(int32_t, ::os::com::BSTR) override { return Later(); }
    HRESULT get_StampVisibilityInPrint(::os::com::VARIANT_BOOL*) override { return Later(); }
    HRESULT put_StampVisibilityInPrint(::os::com::VARIANT_BOOL) override { return Later(); }
    HRESULT get_StampVisibilityInWindow(::os::com::VARIANT_BOOL*) override { return Later(); }
    HRESULT put_StampVisibilityInWindow(::os::com::VARIANT_BOOL) override { return Later(); }
    HRESULT put_VectorPenColor(int16_t, int32_t) override { return Later(); }
    HRESULT get_VectorPenColor(int16_t, int32_t*) override { return Later(); }
    HRESULT put_CommandMenuLabel(int32_t, ::os::com::BSTR, int16_t, ::os::com::BSTR) override { return Later(); }
    HRESULT get_EmbeddedPenSetting(int32_t*) override { return Later(); }
    HRESULT put_EmbeddedPenSetting(int32_t) override { return Later(); }
    HRESULT get_CurrentLanguage(::os::com::BSTR*) override { return Later(); }
    HRESULT put_CurrentLanguage(::os::com::BSTR) override { return Later(); }
    HRESULT put_MinOutputTextWidth(int32_t, double) override { return Later(); }
    HRESULT SetBannerPrintOptions(int32_t, double, int32_t, ::os::com::BSTR, ::os::com::BSTR, ::os::com::VARIANT_BOOL) override { return Later(); }
    HRESULT SystemPreferencesDialog() override { return Later(); }
    HRESULT FormatPreferencesDialog() override { return Later(); }
    HRESULT FilePreferencesDialog() override { return Later(); }
    HRESULT LoadMaskTableFile(::os::com::BSTR) override { return Later(); }
    HRESULT UnloadMaskTable(int32_t) override { return Later(); }
    HRESULT LoadPenSettings(::os::com::BSTR) override { return Later(); }
    HRESULT SetVectorPenPattern(int16_t, int16_t, double, double, double, double) override { return Later(); }
    HRESULT put_VectorPenWidth(int16_t, int32_t, double) override { return Later(); }
    HRESULT get_VectorPenWidth(int16_t, int32_t, double*) override { return Later(); }
    HRESULT get_LanguageString(int32_t, int32_t, ::os::com::BSTR*) override { return Later(); }
    HRESULT get_StampFontName(::os::com::BSTR*) override { return Later(); }
    HRESULT put_StampFontName(::os::com::BSTR) override { return Later(); }
    HRESULT get_StampFontSize(int32_t, double*) override { return Later(); }
    HRESULT put_StampFontSize(int32_t, double) override { return Later(); }
    HRESULT get_StampFontColor(int32_t*) override { return Later(); }
    HRESULT put_StampFontColor(int32_t) override { return Later(); }
    HRESULT GetAvailableLanguages(::os::com::BSTR*) override { return Later(); }
    HRESULT RegisterLanguageTable(::os::com::BSTR, ::os::com::BSTR, int32_t*) override { return Later(); }
    HRESULT UnregisterLanguageTable(int32_t) override { return Later(); }
    HRESULT SetPrintOptions(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ::os::com::BSTR, ::os::com::VARIANT_BOOL) override { return Later(); }
    HRESULT GetPrintOptions(const ::os::com::Variant&) override { return Later(); }
    HRESULT get_StandardPaperSizes(::os::com::BSTR*) override { return Later(); }
    HRESULT put_StandardPaperSizes(int32_t) override { return Later(); }
    HRESULT SetPrinterPaperSize(double, double, int32_t) override { return Later(); }
    HRESULT ResetPrinterPaperSize() override { return Later(); }
    HRESULT get_PrinterTrayID(int32_t, int32_t*) override { return Later(); }
    HRESULT get_PrinterTrayName(int32_t, ::os::com::BSTR*) override { return Later(); }
    HRESULT GetPrinterTrayCount(int32_t*) override { return Later(); }
    HRESULT SetCurrentPrinterTrayID(int32_t) override { return Later(); }
    HRESULT SetPrintTileOptions(int32_t, int32_t, int32_t, ::os::com::BSTR) override { return Later(); }
    HRESULT SaveEmbeddedFonts(::os::com::VARIANT_BOOL, ::os::com::VARIANT_BOOL) override { return Later(); }
    HRESULT GetBannerOptions(int32_t, ::os::com::Variant*) override { return Later(); }
    HRESULT GetIniValue(int32_t, ::os::com::Variant*) override { return Later(); }
    HRESULT SetIniValue(int32_t, ::os::com::VARIANT_BOOL, const ::os::com::Variant&) override { return Later(); }
    HRESULT SetStampFont(::os::com::BSTR, double, int32_t, int32_t) override { return Later(); }
    HRESULT SetVectorPen(int16_t, int32_t, double, int32_t, int16_t, double, double, double, double) override { return Later(); }
protected:
    ~Configuration() override;
    void* LookupOwn(const os::com::IID& iid) override;
    ICFGDialogs* Serving_ICFGDialogs() override { return this; }
    ICFGDocument* Serving_ICFGDocument() override { return this; }

private:
    static HRESULT Later() { return os::com::E_NOTIMPL; }
    void LoadTypeInfo(const char* failure);
    ctl::EngineStart start_;
    bool typeInfoLoaded_ = false;
};

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterConfiguration();

} // namespace vx::cfgpane
