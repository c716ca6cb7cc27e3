// The engine API entries of the configuration control that the engine API exports under
// their names once it has built them: found by name in the loaded VX2_api, or stand-ins
// answering VN_ERR_FAILURE (-1) while it has not. The tests replace members with recording
// seams and put the found ones back with ResetEngineEntries.
#pragma once

#include <cstdint>

namespace vx::cfgpane {

struct EngineEntries {
    int32_t (*getUIConfiguration)(int16_t setting, int16_t* state);
    int32_t (*setUIConfiguration)(int16_t setting, int32_t value);
    int32_t (*getBatchMessageMode)(int32_t* mode);
    int32_t (*setBatchMessageMode)(int32_t mode);
    int32_t (*highlightCADEntityCfg)(int32_t entities, int32_t colour, int16_t fixedSize, double size,
                                     int32_t blinkRate, int32_t criteria);
    // Stamps (object -1, the process's watermark settings).
    int32_t (*setStampString)(int32_t objectID, int16_t stampID, const char* text);
    int32_t (*getStampString)(int32_t objectID, int16_t stampID, int16_t bufferSize, char* buffer);
    int32_t (*setStampFont)(int32_t objectID, int16_t stampType, const char* fontName, double fontSize,
                            int32_t apiUnit, int32_t colour);
    int32_t (*getStampFont)(int32_t objectID, int16_t stampType, int16_t bufferSize, char* fontName,
                            double* fontSize, int32_t* apiUnit, int32_t* colour);
    int32_t (*setStampParameter)(int32_t objectID, int16_t stampID, int16_t parameterID, int32_t value);
    int32_t (*getStampParameter)(int32_t objectID, int16_t stampID, int16_t parameterID, int32_t* value);
    // A command's menu label, tool tip or status tip.
    int32_t (*setCommandString)(int32_t commandID, int32_t propertyID, const char* text, int32_t resetMenus);
    // The printer, the print settings, trays and paper sizes.
    int32_t (*setPrinterName)(const char* printer, const char* driver, const char* device);
    int32_t (*getPrinterName)(int16_t size, char* buffer);
    int32_t (*getPrinterNames)(int16_t size, char* buffer);
    int32_t (*setPrintOptions)(int16_t colorType, int16_t threshold, int16_t brightness, int16_t scaleType,
                               int16_t orientation, int16_t annotations, int16_t hotspots, int32_t flags,
                               const char* fileName, int32_t writeToIni, int32_t version);
    int32_t (*setPrintTileOptions)(int32_t overlapX, int32_t overlapY, int32_t flags, const char* fileName,
                                   int32_t writeToIni);
    int32_t (*getStandardPaperSizes)(char* buffer, int32_t size);
    int32_t (*setStandardPaperSize)(int32_t paperID);
    int32_t (*setPrinterPaperSize)(double width, double length, int32_t unit);
    int32_t (*resetPrinterPaperSize)();
    int32_t (*getPrinterTrayCount)(int32_t* count);
    int32_t (*getPrinterTrayID)(int32_t* tray);
    int32_t (*getPrinterTrayIDs)(int16_t* trays);
    int32_t (*getPrinterTrayNames)(char* buffer, int32_t size);
    int32_t (*setPrinterTrayID)(int32_t tray);
    // The printer layer's paper count (0 when no print plug-in answers).
    int32_t (*paperCount)();
};
EngineEntries& Engine();
// Whether the loaded engine API exports the entry (the tests run the real one when it does).
bool EngineHas(const char* name);
void ResetEngineEntries();

} // namespace vx::cfgpane
