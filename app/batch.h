// The Batch Manager's form and the move of a finished image into the output folder.
#pragma once

#include <memory>
#include <string>

#include "helpers.h"
#include "os/forms.h"

namespace rt {

class MainWindow;

// Both paths name one folder (device and inode), so a move between them would delete.
bool SameFolder(const std::string& a, const std::string& b);

// The input leaves only once the output is whole: a rename on one file system, else a synced
// temporary in the target's folder renamed into place. An existing output is kept unless
// replace is set.
enum class MoveResult { Moved, Exists, Failed };
MoveResult MoveIntoFolder(const std::string& from, const std::string& to, bool replace, std::string* error);

// "frmBatch": the folders and the recipe; the option rules write the recipe at once.
struct BatchForm {
    explicit BatchForm(MainWindow& owner);
    MainWindow& main;
    std::unique_ptr<os::forms::Form> form;
    std::string txtImageDir[2];
    bool red[2] = {false, false};
    bool chkImgOpts[5] = {};   // Auto Crop, Auto Deskew, Auto Despeckle, Manual Crop, Manual Despeckle
    bool chkCOntinue = false, continueEnabled = true, chkApplytoPages = false, closed = false;
    int optRotation = 3;       // "No Rotation"
    kwBrowseFolder BF1;
    void ClickOption(int index);
    void ClickContinue();
    void ClickApplyToPages();
    void ClickRotation(int index);
    void Browse(int index);
    void Cancel();
    void Start() { StartOrApply(true); }
    void Apply() { StartOrApply(false); }
    // The form's windows show the state above again (after every click).
    void ShowState();
    // The form's windows, by their names in the form.
    struct Windows {
        os::window::HWND chkImgOpts[5] = {}, optRotation[4] = {}, chkCOntinue = 0, chkApplytoPages = 0;
        os::window::HWND txtImageDir[2] = {}, cmdImageDir[2] = {}, cmdSave[3] = {};
    } windows;

private:
    void StartOrApply(bool start);
    void BuildWindows();
    // A click on one of the form's windows; false when it is none of them.
    bool Clicked(os::window::HWND from);
};

} // namespace rt
