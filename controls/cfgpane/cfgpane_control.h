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

// The default interface's own EmbeddedPenSetting get, apart from the feature interface's.
template <class Base>
class DefaultPenSetting : public Base {
public:
    HRESULT get_EmbeddedPenSetting(int32_t* value) override { return PenSettingReported(value); }

protected:
    virtual HRESULT PenSettingReported(int32_t* value) = 0;
};

class VectorPens : public ctl::FeatureDispatch<IINIVectorPens> {
public:
    HRESULT get_EmbeddedPenSetting(int32_t* value) override { return PenSettingAsStored(value); }

protected:
    virtual HRESULT PenSettingAsStored(int32_t* value) = 0;
};

class Configuration final
    : public os::activex::Control,
      public DefaultPenSetting<IQuorelConfiguration_Forwarders<os::com::InfoDispatch<IQuorelConfiguration>>>,
                            public ctl::FeatureDispatch<ICFGDialogs>,
                            public ctl::FeatureDispatch<ICFGDocument>,
                            public ctl::FeatureDispatch<IINIColdFormatting>,
                            public ctl::FeatureDispatch<IINIConfiguration>,
                            public ctl::FeatureDispatch<IINIFilePreferences>,
                            public ctl::FeatureDispatch<IMaskTable>,
                            public ctl::FeatureDispatch<IINIStampPreferences>,
                            public VectorPens,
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

    // IQuorelConfiguration, own members of the settings, stamp, language and pen subjects
    HRESULT get_CFGFilename(BSTR* pVal) override;
    HRESULT put_CFGFilename(BSTR value) override;
    HRESULT get_StampFontName(BSTR* fontName) override;
    HRESULT put_StampFontName(BSTR value) override;
    HRESULT get_StampFontSize(int32_t Units, double* fontSize) override;
    HRESULT put_StampFontSize(int32_t Units, double value) override;
    HRESULT get_StampFontColor(int32_t* color) override;
    HRESULT put_StampFontColor(int32_t value) override;
    // IQuorelConfiguration, printers and print options
    HRESULT SetPrinterName(BSTR printerName, BSTR driverName, BSTR deviceName) override;
    HRESULT GetPrinterName(BSTR* printerName) override;
    HRESULT GetPrinterNames(BSTR* printerNames) override;
    HRESULT SetPrintOptions(int32_t clrType, int32_t threshold, int32_t brightness, int32_t scaleType, int32_t orient,
                            int32_t annota, int32_t hotst, int32_t flags, BSTR pFilename,
                            VARIANT_BOOL writeToINI) override;
    HRESULT GetPrintOptions(const os::com::Variant& PntOptions) override;
    HRESULT get_StandardPaperSizes(BSTR* paperID) override;
    HRESULT put_StandardPaperSizes(int32_t value) override;
    HRESULT SetPrinterPaperSize(double width, double length, int32_t Units) override;
    HRESULT ResetPrinterPaperSize() override;
    HRESULT get_PrinterTrayID(int32_t trayOrderNum, int32_t* trayID) override;
    HRESULT get_PrinterTrayName(int32_t trayOrderNum, BSTR* trayName) override;
    HRESULT GetPrinterTrayCount(int32_t* trayCount) override;
    HRESULT SetCurrentPrinterTrayID(int32_t trayID) override;
    HRESULT SetPrintTileOptions(int32_t OverlapX, int32_t OverlapY, int32_t flags, BSTR pFilename) override;
    HRESULT GetBannerOptions(int32_t bannerLocation, os::com::Variant* BannerOptions) override;

    // IINIColdFormatting
    HRESULT get_CharactersPerInch(int16_t* value) override;
    HRESULT put_CharactersPerInch(int16_t value) override;
    HRESULT get_ColdOrientation(int32_t* value) override;
    HRESULT put_ColdOrientation(int32_t value) override;
    HRESULT get_LeftOffset(double* value) override;
    HRESULT put_LeftOffset(double value) override;
    HRESULT get_LinesPerInch(int16_t* value) override;
    HRESULT put_LinesPerInch(int16_t value) override;
    HRESULT get_OverlayFilename(BSTR* value) override;
    HRESULT put_OverlayFilename(BSTR value) override;
    HRESULT get_OverlayType(int32_t* value) override;
    HRESULT put_OverlayType(int32_t value) override;
    HRESULT get_TopOffset(double* value) override;
    HRESULT put_TopOffset(double value) override;
    HRESULT get_Units(int32_t* value) override;
    HRESULT put_Units(int32_t value) override;

    // IINIConfiguration
    HRESULT SetBannerPrintOptions(int32_t location, double fontSize, int32_t fontSizeUnits, BSTR fontName,
                                  BSTR bannerText, VARIANT_BOOL writeToINI) override;
    HRESULT put_MinOutputTextWidth(int32_t Units, double value) override;
    HRESULT SystemPreferencesDialog() override;
    HRESULT FormatPreferencesDialog() override;
    HRESULT GetIniValue(int32_t setting, os::com::Variant* value) override;
    HRESULT SetIniValue(int32_t setting, VARIANT_BOOL writeToINI, const os::com::Variant& value) override;
    HRESULT SaveEmbeddedFonts(VARIANT_BOOL newVal, VARIANT_BOOL writeToINI) override;

    // IINIFilePreferences
    HRESULT FilePreferencesDialog() override;
    HRESULT put_VectorLoadRasterMapping(VARIANT_BOOL value) override;
    HRESULT get_VectorLoadRasterMapping(VARIANT_BOOL* value) override;

    // IMaskTable
    HRESULT get_AvailableMaskTables(int16_t* count) override;
    HRESULT get_DefaultMaskTable(int32_t maskType, int32_t* tableID) override;
    HRESULT put_DefaultMaskTable(int32_t maskType, int32_t tableID) override;
    HRESULT LoadMaskTableFile(BSTR filename) override;
    HRESULT get_MaskTableLabel(int32_t tableID, BSTR* label) override;
    HRESULT UnloadMaskTable(int32_t tableID) override;

    // IINIStampPreferences
    HRESULT SetStampFont(BSTR fontName, double fontSize, int32_t Units, int32_t color) override;
    HRESULT get_StampString(int32_t position, BSTR* value) override;
    HRESULT put_StampString(int32_t position, BSTR value) override;
    HRESULT get_StampVisibilityInPrint(VARIANT_BOOL* value) override;
    HRESULT put_StampVisibilityInPrint(VARIANT_BOOL value) override;
    HRESULT get_StampVisibilityInWindow(VARIANT_BOOL* value) override;
    HRESULT put_StampVisibilityInWindow(VARIANT_BOOL value) override;
    HRESULT GetStampFont(BSTR* fontName, double* fontSize, int32_t* Units, int32_t* color) override;

    // IINIVectorPens (its EmbeddedPenSetting get is PenSettingAsStored)
    HRESULT GetVectorPen(int16_t penNumber, int32_t* color, double* width, int32_t* Units, int16_t* dashCnt,
                         double* dash1, double* dash2, double* dash3, double* dash4) override;
    HRESULT LoadPenSettings(BSTR filename) override;
    HRESULT SetVectorPen(int16_t penNumber, int32_t color, double width, int32_t Units, int16_t dashCnt, double dash1,
                         double dash2, double dash3, double dash4) override;
    HRESULT SetVectorPenPattern(int16_t penNumber, int16_t dashCnt, double dash1, double dash2, double dash3,
                                double dash4) override;
    HRESULT put_VectorPenWidth(int16_t penNumber, int32_t Units, double value) override;
    HRESULT get_VectorPenWidth(int16_t penNumber, int32_t Units, double* width) override;
    HRESULT put_VectorPenColor(int16_t penNumber, int32_t value) override;
    HRESULT get_VectorPenColor(int16_t penNumber, int32_t* color) override;
    HRESULT put_EmbeddedPenSetting(int32_t value) override;

    // ILanguages
    HRESULT put_CommandMenuLabel(int32_t langTableID, BSTR englishLanguageName, int16_t commandID,
                                 BSTR value) override;
    HRESULT GetAvailableLanguages(BSTR* languages) override;
    HRESULT get_CurrentLanguage(BSTR* englishName) override;
    HRESULT put_CurrentLanguage(BSTR englishName) override;
    HRESULT get_LanguageString(int32_t langTableID, int32_t stringID, BSTR* string) override;
    HRESULT RegisterLanguageTable(BSTR langPath, BSTR fileMask, int32_t* langTableID) override;
    HRESULT UnregisterLanguageTable(int32_t langTableID) override;

protected:
    ~Configuration() override;
    void* LookupOwn(const os::com::IID& iid) override;
    ICFGDialogs* Serving_ICFGDialogs() override { return this; }
    ICFGDocument* Serving_ICFGDocument() override { return this; }
    IINIColdFormatting* Serving_IINIColdFormatting() override { return this; }
    IINIConfiguration* Serving_IINIConfiguration() override { return this; }
    IINIFilePreferences* Serving_IINIFilePreferences() override { return this; }
    IMaskTable* Serving_IMaskTable() override { return this; }
    IINIStampPreferences* Serving_IINIStampPreferences() override { return this; }
    IINIVectorPens* Serving_IINIVectorPens() override { return this; }
    ILanguages* Serving_ILanguages() override { return this; }
    // The two EmbeddedPenSetting gets: the feature interface's answers the engine's result as
    // it is, the default interface's maps it and installs its error text.
    HRESULT PenSettingAsStored(int32_t* value) override;
    HRESULT PenSettingReported(int32_t* value) override;

private:
    // Fires MaskTableID for each id of an engine list, then frees the list.
    void FireMaskTables(int32_t count, uint32_t* ids);
    void LoadTypeInfo(const char* failure);
    ctl::EngineStart start_;
    bool typeInfoLoaded_ = false;
};

// Registers the type library and the class (the control file's registration entry).
HRESULT RegisterConfiguration();

} // namespace vx::cfgpane
