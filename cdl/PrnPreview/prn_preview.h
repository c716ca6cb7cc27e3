// The print preview: the print routine draws each sheet once into an enhanced metafile (a
// file of its own in a private temporary folder), and a modal preview window plays the
// sheets' metafiles scaled into its client area, one or two at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cdl_base.h"
#include "print_sheet.h"

struct OBJ_Object;
struct PrintState;

namespace vx::cdl {

// The preview's state on one print state: the range, the sheet picture cache's owner and
// everything it restores when it ends.
class CPrnPreviewView {
public:
    explicit CPrnPreviewView(::OBJ_Object* stateObject);
    ~CPrnPreviewView();
    // The first page of a sheet (from 1), at most the range's last page.
    int32_t FirstPageOfSheet(int32_t sheet) const;
    // The page object that opens the sheet, its picture drawn; 0 when it cannot be reached.
    uintptr_t RenderSheet(int32_t sheet);
    int32_t Sheets() const;
    // The sheet the document window's page is on (from 1).
    int32_t CurrentSheet() const;
    // The metafile of a sheet, drawn first when it has none.
    std::string PictureOf(int32_t sheet);

    int32_t rowAlignment = 0;
    int32_t pagesPerSheet = 1;
    int32_t startingPage = 0, firstPage = 1, lastPage = 1;
    ::OBJ_Object* stateObject = nullptr;
    ::PrintState* state = nullptr;
    PrnSelection* selection = nullptr;
    PrnSelection savedSelection{};
    int32_t savedMessageMode = 0;
    int32_t savedPrintToFile = 0;
    bool printRequested = false;
};

// The module's preview: the one view, the sheet pictures by the page that opens them, the
// printer's context while a metafile takes its place, the private folder of the pictures.
struct PreviewModule {
    CPrnPreviewView* view = nullptr;
    std::map<uintptr_t, std::string> cache;
    uintptr_t keptPrinterDc = 0;
    uintptr_t recording = 0;
    std::string folder;
    uint32_t serial = 0;
    HWND frame = 0;
};
PreviewModule& Preview();

// Makes the one preview view on the print state and hooks it in; nothing when one exists.
void cdl_OpenPrintPreview(::OBJ_Object* stateObject);

// A new empty file in the preview's private folder, made exclusively with mode 0600; empty
// when none can be made.
std::string cdl_NewPreviewFile();

// The preview window's command ids (the class library's preview tool bar).
enum : int32_t {
    kPreviewClose = 58112, kPreviewNumPages = 58113, kPreviewNext = 58114, kPreviewPrev = 58115, kPreviewPrint = 58116,
    kPreviewZoomIn = 58117, kPreviewZoomOut = 58118, kPreviewStatus = 59393, kPreviewPicture = 59648,
};

// The preview window's state: the sheet shown first, how many are shown.
struct CPrnPreview {
    int32_t current = 1;
    int32_t shown = 1;
    int32_t buttonWidth = 0;
};

} // namespace vx::cdl
