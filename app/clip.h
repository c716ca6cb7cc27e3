// The clipboard image windows: "frmClip" puts an opened image on the clipboard as an
// embedded document, "frmClipSave" pastes the clipboard into a new document and frames it.
#pragma once

#include <memory>
#include <string>

#include "app.h"

namespace rt {

struct ClipWindow {
    // saveBoard: the copy-board window (frmClipSave); else the clipboard image window.
    ClipWindow(MainWindow& owner, bool saveBoard);
    ~ClipWindow();
    MainWindow& main;
    const bool saveBoard;
    std::unique_ptr<os::forms::Form> form;
    std::unique_ptr<os::activex::Container> container;
    // ClipDoc1 in frmClip, CopyDoc1 in frmClipSave.
    Ctl Doc, ClipView, ClipMarkup;
    int32_t ActiveLayer = 0;
    void Load();
    void CopyCmd();
    void CopyAllCmd();
    void MeasureCmd();
    void SaveAsCmd();
    void CloseCmd();
    void Resize();

private:
    void Bind();
    void NewMarkupLayer();
};

extern const char* const kClipOpenFilter;
extern const char* const kClipSaveFilter;

} // namespace rt
