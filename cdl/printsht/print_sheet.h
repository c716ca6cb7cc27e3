// The print property sheet: its state shared by the pages (and the print setup), the
// print plug-in's selection record, and the sheet that runs the five pages.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "cdl_base.h"
#include "os/gdi.h"

struct OBJ_Object;
struct PrintState;
struct CFG_PrintSettings;
struct CFG_WatermarkSettings;
struct MPL_Map;

namespace vx::cdl {

// What the print plug-in shares with the sheet (PRN_GetMiscGlobalVars): on entry the
// choices offered, on return the one made; the range of the root document.
struct PrnSelection {
    int32_t word;
    ::OBJ_Object* root;
    int16_t firstPage, lastPage;
    int32_t rangeFlag;
    int32_t more;
};
PrnSelection* cdl_Selection();

inline constexpr int32_t kMaxPapers = 256, kMaxSources = 15;
inline constexpr size_t kPaperChars = 64, kSourceChars = 24;
enum : int32_t { kKindLocal = 1, kKindRemote = 2, kKindService = 3, kKindNone = 4 };

struct PrintSheetState {
    ::OBJ_Object* current = nullptr;   // the print state object given to the sheet
    int32_t deviceKind = kKindNone;
    char16_t printerName[256] = {}, driverName[256] = {}, portName[256] = {};
    char16_t comment[255] = {};
    int32_t status = -1;
    // A driver's names may fill their whole width: one more unit keeps them terminated.
    int32_t paperCount = 0;
    char16_t paperNames[kMaxPapers][kPaperChars + 1] = {};
    uint16_t paperIds[kMaxPapers] = {};
    int32_t paperSizes[kMaxPapers][2] = {};
    int32_t sourceCount = 0;
    char16_t sourceNames[kMaxSources][kSourceChars + 1] = {};
    uint16_t sourceIds[kMaxSources] = {};
    double paperWidth = 0, paperHeight = 0;   // tenths of a millimetre
    double margins[4] = {};                   // top, bottom, left, right in the margin unit
    int32_t marginUnit = 2;
    int32_t previewOrientation = 1, pagesPerSheet = 1, scaleMode = 1, orientation = 1;
    int32_t tile = 0, centre = 0, din = 0;
    int32_t paperListChanged = 0, selectDevModePaper = 0, sourceByDriver = 0, sourceByPrinter = 0,
            orientationByDriver = 0, orientationRefresh = 0, applySavedOnce = 0;
};
PrintSheetState& PS();
// The print state record of a print state object (type 386), or null.
::PrintState* cdl_PrintStateOf(::OBJ_Object* state);

// ---- paper helpers (the Page page's, driven by the Print page) ----
void cdl_RefreshPaperList(const CFG_PrintSettings* print);
void cdl_RefreshPaperSources();
void cdl_SelectPaperById(int32_t id);
int32_t cdl_PreviewOrientation(int32_t orientation);
// The paper the document's area picks (0: none): the ranges of the automatic choice.
int32_t cdl_PaperByArea(double squareMillimetres);
// The printer's paper for an automatic choice: the area's pick when offered, else the
// settings' default code; the printer's first paper when neither is offered.
int32_t cdl_ChoosePaper(int32_t picked, int32_t defaultCode);
bool cdl_PaperOffered(int32_t id);
// The locale's margin unit: 1 inches, 2 centimetres.
int32_t cdl_LocaleMarginUnit();
// The page picture: the sheet with its printable area drawn in the page's group box whenever
// the box paints or prints; redrawn on request.
void cdl_AttachPagePicture(HWND page, int32_t groupId);
// Any picture a page draws inside one of its group boxes, drawn after the box paints.
void cdl_AttachBoxPicture(HWND page, int32_t groupId, void (*draw)(HWND group, os::gdi::HDC dc));
// Each icon static of the page shows the library's icon of the static's own id.
void cdl_ShowLibraryIcons(HWND page, std::initializer_list<int32_t> statics);
// The font buttons of the page show the library's font picture.
void cdl_ShowFontButtonIcons(HWND page, std::initializer_list<int32_t> buttons);
void cdl_RedrawPagePicture(HWND page, int32_t groupId);

class SPrintPage;
class SPagePage;
class SOptionsPage;
class SBannerPage;
class SStampPage;

class SSetPrintSheet : public SPropertySheet {
public:
    SSetPrintSheet(int32_t captionId, uint32_t modeBits, uint32_t pageMask);
    ~SSetPrintSheet() override;
    bool OnInitDialog() override;
    // Reads the shown pages' controls and stores every page; false when the print state
    // or the settings are missing (the sheet then stays open).
    bool StoreAll();
    ::OBJ_Object* docWindow = nullptr;
    ::MPL_Map* map = nullptr;
    int32_t printEnable = 0;
    std::unique_ptr<SPrintPage> print;
    std::unique_ptr<SPagePage> page;
    std::unique_ptr<SOptionsPage> options;
    std::unique_ptr<SBannerPage> banner;
    std::unique_ptr<SStampPage> stamp;
};
SSetPrintSheet* cdl_CurrentSheet();

} // namespace vx::cdl

struct COM_GUI;
extern "C" int32_t iCDL_Print(COM_GUI* gui, ::OBJ_Object* state);
