// The Batch Manager: its form and option rules, the next file of the input folder, the
// unattended run and the attended step, and the move of a finished image into the output
// folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app.h"
#include "batch.h"
#include "commands.h"
#include "os/clock.h"
#include "os/controls.h"
#include "os/journal.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;
namespace fs = std::filesystem;

namespace {
// KWStartBatch hands DataRotate 4, 2 or 5 for Settings.Rotation 1, 2 or 3, while KWLoadNextBatch
// hands it 1, 2 or 3 for the same settings. Rotation 4 gives 0 in both, and then DataRotate is not
// called at all.
constexpr int32_t VN_ROTATION_90 = 1, VN_ROTATION_180 = 2, VN_ROTATION_270 = 3, VN_ROTATION_90_CW = 4,
                  VN_ROTATION_90_CCW = 5;

bool SyncFd(int fd) { return fsync(fd) == 0; }
// A rename lasts through a crash only when the folder's own entry is on disk, so the folder itself
// is synced. The result is dropped, since the rename has already happened by then; a folder that
// cannot be opened is passed over.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) fsync(fd), close(fd);
}
} // namespace

// stat follows symbolic links, so a link to a folder counts as that folder. False also comes back
// when either path cannot be read, so it proves two different folders only where both exist;
// StartOrApply checks that first.
bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// error must not be null. It is written only with Failed; Exists and Moved leave it as it was.
// With Exists the input is untouched, and the caller may call again with replace set.
MoveResult MoveIntoFolder(const std::string& from, const std::string& to, bool replace, std::string* error) {
    struct stat in {};
    if (stat(from.c_str(), &in) != 0) return *error = "the input is gone", MoveResult::Failed;
    struct stat out {};
    if (stat(to.c_str(), &out) == 0) {
        // Two hard links to one file pass for different paths, yet rename between them does
        // nothing and still reports success. Inodes are compared before replace is looked at, so
        // replace cannot get round this.
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return *error = "the input is the output", MoveResult::Failed;
        if (!replace) return MoveResult::Exists;
    }
    // For "/out/a.tif" this is "/out". It serves the device test, the place of the temporary and
    // the sync, so the path needs a folder part.
    const std::string folder = fs::path(to).parent_path().string();
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0) return *error = "no output folder", MoveResult::Failed;
    if (dir.st_dev == in.st_dev) {
        // One file system: the rename is the whole move, and it is atomic.
        if (rename(from.c_str(), to.c_str()) != 0) return *error = strerror(errno), MoveResult::Failed;
        // The target's folder goes first, so the new name is pushed to disk before the loss of the
        // old one.
        SyncFolder(folder);
        SyncFolder(fs::path(from).parent_path().string());
        return MoveResult::Moved;
    }
    // Across file systems: a synced temporary beside the target, renamed into place once its
    // size is the input's; the input goes only then.
    std::string temp = folder + "/." + fs::path(to).filename().string() + ".partXXXXXX";
    // mkstemp writes the chosen letters over the X's in temp, so temp is the real name from here
    // on. The leading dot and the folder of the target keep the last rename within one file
    // system. The file starts out readable by its owner only, which fchmod changes below.
    const int dst = mkstemp(temp.data());
    if (dst < 0) return *error = strerror(errno), MoveResult::Failed;
    const int src = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    // An input that will not open does not return here: ok turns false, the copy is skipped, and
    // the shared cleanup below closes and removes the temporary.
    bool ok = src >= 0;
    off_t copied = 0;
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = read(src, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the input and leaves ok true; a negative count other than an
        // interrupted read makes it false.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take less than it is given. If 65536 bytes were read and 40000 are taken, done
        // is 40000 and the next round offers the other 25536. An interrupted write is tried again
        // with done unchanged; a result of zero or another error ends the copy.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(dst, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        copied += n;
    }
    if (src >= 0) close(src);
    // The size comes from the stat at the top, so an input that grew or shrank during the copy is
    // refused. The sync must succeed too, because the input is deleted on the strength of it.
    ok = ok && SyncFd(dst) && copied == in.st_size;
    // The permission bits are set before the rename, so the target never shows up under its own
    // name with the temporary's narrow ones.
    fchmod(dst, in.st_mode & 07777);
    close(dst);
    // The copy can take a while, so the target is looked for again: one that has appeared since
    // the first check is kept, and only the temporary goes.
    if (ok && !replace && access(to.c_str(), F_OK) == 0) {
        unlink(temp.c_str());
        return MoveResult::Exists;
    }
    // The message is read from errno before unlink, which may set errno itself. The input has not
    // been touched at this point.
    if (!ok || rename(temp.c_str(), to.c_str()) != 0) {
        *error = ok ? strerror(errno) : "the copy is short";
        unlink(temp.c_str());
        return MoveResult::Failed;
    }
    SyncFolder(folder);
    // The new entry is synced before the input is unlinked. If the unlink fails, both files exist
    // whole and the caller hears Failed.
    if (unlink(from.c_str()) != 0) return *error = strerror(errno), MoveResult::Failed;
    return MoveResult::Moved;
}

// ---- the form ----
BatchForm::BatchForm(MainWindow& owner) : main(owner) {
    form = std::make_unique<forms::Form>("frmBatch", "Batch Manager", 8205, 4335);
    const Settings& s = owner.settings;
    txtImageDir[0] = s.SourceDir;
    txtImageDir[1] = s.DestDir;
    chkImgOpts[0] = s.CropImage, chkImgOpts[1] = s.DeskewImage, chkImgOpts[2] = s.DespeckleImage;
    chkImgOpts[3] = s.ManualCrop, chkImgOpts[4] = s.ManualDespeckle;
    chkCOntinue = s.ContinueBatch;
    chkApplytoPages = owner.ApplyToPages;
    // Settings count the turns from 1 and the buttons from 0: Rotation 2 selects button 1, "180".
    // A value outside 1 to 4 leaves button 3, "No Rotation", selected and is not itself corrected.
    if (s.Rotation >= 1 && s.Rotation <= 4) optRotation = s.Rotation - 1;
    BuildWindows();
    ShowState();
}

// Handles are kept for the controls that are clicked or updated, because Clicked finds its control
// by comparing handles. Frames and captions need none. The arrays' order is a contract with
// ClickOption, ClickRotation and Clicked.
void BatchForm::BuildWindows() {
    namespace w = os::window;
    namespace c = os::controls;
    forms::Form& f = *form;
    auto make = [&](const char* cls, const std::string& text, uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    uint32_t exStyle = 0) {
        // Positions are in the form's units and are converted here; InnerTopPx is in pixels
        // already, so it is added after the conversion.
        return w::CreateWindowEx(exStyle, cls, text, w::WS_CHILD | w::WS_VISIBLE | style, forms::ToPixelsX(x),
                                 f.InnerTopPx() + forms::ToPixelsY(y), forms::ToPixelsX(cx), forms::ToPixelsY(cy), f.hWnd(), 0, 0,
                                 nullptr);
    };
    make("BUTTON", "Unattended Options ", c::BS_GROUPBOX, 120, 60, 3840, 1980);
    const char* const opts[] = {"Auto Crop", "Auto Deskew", "Auto Despeckle", "Manual Crop", "Manual Despeckle"};
    for (int i = 0; i < 3; ++i) windows.chkImgOpts[i] = make("BUTTON", opts[i], c::BS_CHECKBOX, 240, 360 + 330 * i, 1700, 300);
    make("STATIC", "Rotation", 0, 2040, 360, 1700, 300);
    const char* const turns[] = {"90 CW", "180", "270 CW", "No Rotation"};
    // The order follows Settings.Rotation minus one, so a button moved in this list would change
    // the turn that the batch makes.
    for (int i = 0; i < 4; ++i) windows.optRotation[i] = make("BUTTON", turns[i], c::BS_RADIOBUTTON, 2040, 690 + 330 * i, 1800, 300);
    make("BUTTON", "Attended Options ", c::BS_GROUPBOX, 4080, 60, 3960, 1020);
    for (int i = 3; i < 5; ++i) windows.chkImgOpts[i] = make("BUTTON", opts[i], c::BS_CHECKBOX, 4200, 360 + 330 * (i - 3), 3000, 300);
    windows.chkCOntinue = make("BUTTON", "Run Continuous", c::BS_CHECKBOX, 4200, 1200, 3700, 300);
    windows.chkApplytoPages = make("BUTTON", "Apply to forward page navigation", c::BS_CHECKBOX, 4200, 1530, 3800, 300);
    make("BUTTON", "File Locations", c::BS_GROUPBOX, 120, 2070, 7920, 1140);
    const char* const where[] = {"Input Directory", "Output Directory"};
    for (int i = 0; i < 2; ++i) {
        const int32_t y = 2330 + 420 * i;
        make("STATIC", where[i], 0, 240, y + 30, 1400, 300);
        windows.txtImageDir[i] = make("STATIC", "", c::SS_LEFT | w::WS_BORDER, 1680, y, 5000, 330);
        windows.cmdImageDir[i] = make("BUTTON", "Browse...", c::BS_PUSHBUTTON, 6780, y - 15, 1140, 360);
    }
    const char* const saves[] = {"Start", "Cancel", "Apply"};
    for (int i = 0; i < 3; ++i) windows.cmdSave[i] = make("BUTTON", saves[i], c::BS_PUSHBUTTON, 3720 + 1440 * i, 3290, 1260, 360);
    // The handler captures this, so a BatchForm must stay at its address while its form lives;
    // BatchManagerCmd keeps it behind a unique_ptr.
    f.onMessage = [this](w::HWND, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t*) {
        // Escape is the form's Cancel, as on a dialog.
        if (message == w::WM_KEYDOWN && wParam == w::VK_ESCAPE) return Cancel(), true;
        // The high half of wParam is the notification code and lParam is the handle of the control
        // that sent it.
        if (message != w::WM_COMMAND || ((wParam >> 16) & 0xFFFF) != c::BN_CLICKED) return false;
        return Clicked(w::HWND(lParam));
    };
}

bool BatchForm::Clicked(os::window::HWND from) {
    // Controls that were never created have handle 0, so a null sender would match them.
    if (!from) return false;
    for (int i = 0; i < 5; ++i)
        if (from == windows.chkImgOpts[i]) return ClickOption(i), ShowState(), true;
    for (int i = 0; i < 4; ++i)
        if (from == windows.optRotation[i]) return ClickRotation(i), ShowState(), true;
    if (from == windows.chkCOntinue) return ClickContinue(), ShowState(), true;
    if (from == windows.chkApplytoPages) return ClickApplyToPages(), ShowState(), true;
    for (int i = 0; i < 2; ++i)
        if (from == windows.cmdImageDir[i]) return Browse(i), ShowState(), true;
    // These may unload the form: nothing of it is touched afterwards.
    if (from == windows.cmdSave[0]) return Start(), true;
    if (from == windows.cmdSave[1]) return Cancel(), true;
    if (from == windows.cmdSave[2]) return Apply(), true;
    return false;
}

void BatchForm::ShowState() {
    namespace w = os::window;
    namespace c = os::controls;
    // The BatchForm outlives its unloaded form, and the stored handles mean nothing after that.
    if (!form || !form->Loaded()) return;
    auto check = [](w::HWND h, bool on) {
        if (h) w::SendMessage(h, c::BM_SETCHECK, on ? 1 : 0, 0);
    };
    for (int i = 0; i < 5; ++i) check(windows.chkImgOpts[i], chkImgOpts[i]);
    for (int i = 0; i < 4; ++i) check(windows.optRotation[i], optRotation == i);
    check(windows.chkCOntinue, chkCOntinue);
    if (windows.chkCOntinue) w::EnableWindow(windows.chkCOntinue, continueEnabled);
    check(windows.chkApplytoPages, chkApplytoPages);
    // Through the label's own WM_SETTEXT, which paints it again: a chosen folder shows at once.
    for (int i = 0; i < 2; ++i)
        if (windows.txtImageDir[i] && w::GetWindowText(windows.txtImageDir[i]) != txtImageDir[i])
            w::SendMessage(windows.txtImageDir[i], w::WM_SETTEXT, 0, intptr_t(txtImageDir[i].c_str()));
}

// The setting changes at the click, not at Start, so Cancel does not take it back.
void BatchForm::ClickOption(int index) {
    if (index < 0 || index > 4) return;
    chkImgOpts[index] = !chkImgOpts[index];
    Settings& s = main.settings;
    // The order must match chkImgOpts, as one index serves both.
    bool* vars[] = {&s.CropImage, &s.DeskewImage, &s.DespeckleImage, &s.ManualCrop, &s.ManualDespeckle};
    *vars[index] = chkImgOpts[index];
    // A click on either manual box, on or off, clears Run Continuous, since manual work needs
    // someone at the screen.
    if (index == 3 || index == 4) {
        chkCOntinue = false;
        continueEnabled = false;
        s.ContinueBatch = false;
    }
    // Manual Crop alone keeps Run Continuous disabled. A click on Manual Despeckle with Manual
    // Crop off disables it above and enables it again here, leaving it unticked but clickable.
    if (!chkImgOpts[3]) continueEnabled = true;
}

void BatchForm::ClickContinue() {
    if (!continueEnabled) return;
    chkCOntinue = !chkCOntinue;
    main.settings.ContinueBatch = chkCOntinue;
}

// This choice lives in the window and not in Settings, so it is not part of what StartOrApply
// saves.
void BatchForm::ClickApplyToPages() {
    chkApplytoPages = !chkApplytoPages;
    main.ApplyToPages = chkApplytoPages;
}

void BatchForm::ClickRotation(int index) {
    if (index < 0 || index > 3) return;
    optRotation = index;
    main.settings.Rotation = int16_t(index + 1);
}

// Only the form's text changes here; Settings get the folder in StartOrApply. Cancel therefore
// drops a chosen folder, unlike a ticked option.
void BatchForm::Browse(int i) {
    if (i < 0 || i > 1) return;
    const std::string start = txtImageDir[i].empty() ? "C:\\" : txtImageDir[i];
    const std::string result = BF1.BrowseForFolder(start, main.Form().hWnd(),
                                            i == 0 ? "Select image source folder." : "Select image output folder.", 64, true);
    if (result == txtImageDir[i]) return;
    txtImageDir[i] = result;
    red[i] = false;
}

void BatchForm::Cancel() {
    form->Unload();
    closed = true;
}

// The folders are stored and saved before they are checked, so they are kept even when a warning
// follows. Each failed check marks its folder red and returns with the form still open; the output
// folder is checked first, and one press shows one warning at most.
void BatchForm::StartOrApply(bool start) {
    Settings& s = main.settings;
    s.SourceDir = txtImageDir[0];
    s.DestDir = txtImageDir[1];
    PassOver([&] { SaveBatchSettings(s); });
    if (!OstrelSYS::Instance().FolderExists(s.DestDir)) {
        forms::MsgBox("Warning, the output folder does not exist on this machine.");
        red[1] = true;
        return;
    }
    if (!OstrelSYS::Instance().FolderExists(s.SourceDir)) {
        forms::MsgBox("Warning, the input folder does not exist on this machine.");
        red[0] = true;
        return;
    }
    // Moving each file onto itself would delete it.
    if (SameFolder(s.SourceDir, s.DestDir)) {
        forms::MsgBox("Warning, the output folder is the input folder; choose another output folder.");
        red[1] = true;
        return;
    }
    // Read while the form is still loaded, for use after it is gone.
    const bool continuous = chkCOntinue;
    form->Unload();
    closed = true;
    // Apply ends here, with the folders checked and saved and no image loaded.
    if (!start) return;
    if (continuous) main.KWStartBatch();
    else main.KWLoadNextBatch();
}

// ---- the main window's side ----
void MainWindow::BatchManagerCmd() {
    batch_ = std::make_unique<BatchForm>(*this);
    batch_->form->Show();
    // KWStartBatch disables this item again, and so does KWLoadNextBatch when the folder has run
    // out.
    if (forms::MenuItem* m = form_->Menu("mnuSaveBatch")) m->enabled = true;
}

// Loads the first suitable file and keeps no position: each call reads the folder from its start,
// in whatever order the file system gives. The batch moves forward only because finished files
// leave the folder. True means that KWLoadFile returned, not that a document is open, so
// KWStartBatch checks the path as well.
bool MainWindow::NextBatchFile() {
    bool loaded = false;
    try {
        std::error_code ec;
        fs::directory_iterator it(settings.SourceDir, ec);
        // Raised inside the try, so a missing folder ends in the message box below and returns
        // false, which callers take for the end of the batch.
        if (ec) forms::Raise(76, "Path not found");
        for (const fs::directory_entry& e : it) {
            std::error_code fe;
            if (!e.is_regular_file(fe)) continue;
            std::string ext = OstrelSYS::Instance().GetExtension(e.path().string());
            for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
            // An empty extension needs its own test, because find reports an empty string as
            // present at position 0.
            if (ext.empty() || std::string("tif,tiff,jpg,bmp,jpeg,gif").find(ext) == std::string::npos) continue;
            // A read-only file is passed over at each call and stays in the input folder.
            if (IsReadOnlyEntry(e.path().string())) continue;
            KWLoadFile(e.path().string(), true);
            loaded = true;
            return true;
        }
        return false;
    } catch (const forms::Error&) {
        forms::MsgBox("Error loading next document.", forms::vbCritical, "Property Indexing");
        return loaded;
    }
}

std::string MainWindow::BatchTarget() const {
    // This reads the current document, so both batch methods take the target before they close it.
    return settings.DestDir + "/" + OstrelSYS::Instance().GetFile(CurrentDocument.Path);
}

// The first try never replaces anything; the second is made only after a Yes. Any result but Moved
// returns false, and both callers stop on it, since the input would be found again.
bool MainWindow::MoveToOutput(const std::string& input, const std::string& target) {
    std::string error;
    MoveResult r = MoveIntoFolder(input, target, false, &error);
    if (r == MoveResult::Exists &&
        forms::MsgBox("The output file " + target + " exists. Replace it?", forms::vbYesNo | forms::vbQuestion) == forms::vbYes)
        r = MoveIntoFolder(input, target, true, &error);
    if (r != MoveResult::Moved) os::journal::Record("forms", "batch: " + input + " stays (" + error + ")");
    return r == MoveResult::Moved;
}

void MainWindow::KWStartBatch() {
    if (forms::MenuItem* m = form_->Menu("mnuSaveBatch")) m->enabled = false;
    // StartOrApply tests this too, but the method can also be called without the form, as
    // batch_bench does.
    if (SameFolder(settings.SourceDir, settings.DestDir)) return;
    try {
        while (NextBatchFile()) {
            if (CurrentDocument.Path.empty()) break;   // the file would not load: it would come back forever
            // Input and target are copied now because SaveAndClose comes before the move.
            const std::string input = CurrentDocument.Path;
            const std::string target = BatchTarget();
            const int16_t pages = NumberOfPages();
            for (int16_t p = 1; p <= pages; ++p) {
                // The page must be made active first: the layer lookup below goes by the active
                // page's ID.
                Feature(QuorelX, iid::ActivePage, "IActivePage", "GotoPage", {Variant::I4(p)});
                const int32_t layer = VariantI4(Feature(QuorelDoc1, iid::DocContents, "IDocContents", "layerID",
                                                        {Variant::I4(ActivePageID()), Variant::I2(1)}, DISPATCH_PROPERTYGET));
                ShowDBString("Page " + std::to_string(p) + " of " + std::to_string(pages));
                // The order here is despeckle, deskew, crop, turn, page by page. The attended step
                // crops first.
                if (settings.DespeckleImage) DespeckleLayer(layer, 20, 10);
                if (settings.DeskewImage) AutoDeskew();
                if (settings.CropImage) AutoCrop();
                const int32_t turn = settings.Rotation == 1   ? VN_ROTATION_90_CW
                                     : settings.Rotation == 2 ? VN_ROTATION_180
                                     : settings.Rotation == 3 ? VN_ROTATION_90_CCW
                                                              : 0;
                if (turn) PassOver([&] { Call(QuorelEdit1, "DataRotate", {Variant::I4(turn)}); });
            }
            ShowDocString("Rasterizing changes");
            ApproveChanges();
            ShowDocString("");
            // The file is saved and closed before it is moved, so that the output folder receives
            // the finished image.
            SaveAndClose();
            os::clock::Advance(100);   // the virtual clock moves; the wall clock sleeps
            // The file is still in the input folder, so going on would load it again and again.
            if (!MoveToOutput(input, target)) break;
        }
    } catch (const forms::Error&) {
        // An error ends the whole run, not just the file at hand.
        PassOver([&] { Let(QuorelX, "Enabled", {Variant::Bool(false)}); });
    }
}

void MainWindow::KWLoadNextBatch() {
    forms::MenuItem* menu = form_->Menu("mnuSaveBatch");
    try {
        if (SameFolder(settings.SourceDir, settings.DestDir)) return;
        const std::string path = CurrentDocument.Path;
        // With no document open, as on the first call, there is nothing to save and the step goes
        // straight to loading.
        if (!path.empty() && FileIsPresent(path)) {
            const std::string target = BatchTarget();
            ApproveChanges();
            KWImageSave();
            ChangesPending = AdditionsPending = false;
            // Only an image of the input folder is moved on: a document the user opened
            // from elsewhere stays where it is.
            if (SameFolder(fs::path(path).parent_path().string(), settings.SourceDir)) {
                CloseCmd();
                // Raising skips the load below, which could pick up the same file again.
                if (!MoveToOutput(path, target)) forms::Raise(53, "could not move " + path);
            }
        }
        if (menu) menu->caption = "Save and Load Next In Batch";
        // Nothing is left, or the load failed: the document is closed and the menu item returns to
        // its first caption, disabled.
        if (!NextBatchFile()) {
            CloseCmd();
            if (menu) menu->caption = "Load First In Batch", menu->enabled = false;
            return;
        }
        if (settings.CropImage) AutoCrop();
        const int16_t pages = NumberOfPages();
        if (settings.DespeckleImage) {
            // A lambda, because the active page changes between calls and its layer has to be
            // looked up anew.
            auto layer1 = [&] {
                return VariantI4(Feature(QuorelDoc1, iid::DocContents, "IDocContents", "layerID",
                                         {Variant::I4(ActivePageID()), Variant::I2(1)}, DISPATCH_PROPERTYGET));
            };
            for (int16_t p = 1; p <= pages; ++p) {
                DespeckleLayer(layer1(), 20, 10);
                if (settings.DeskewImage) AutoDeskew();
                Feature(QuorelX, iid::ActivePage, "IActivePage", "GotoPage", {Variant::I4(p)});
            }
            // GotoPage ends each round, so a round works on the page that the round before left
            // active. After the loop the last page is active and still untreated: with 3 pages,
            // this line does page 3. A single page was done in the loop.
            if (pages > 1) DespeckleLayer(layer1(), 20, 10);
        }
        if (settings.DeskewImage) AutoDeskew();
        const int32_t turn = settings.Rotation == 1   ? VN_ROTATION_90
                             : settings.Rotation == 2 ? VN_ROTATION_180
                             : settings.Rotation == 3 ? VN_ROTATION_270
                                                      : 0;
        if (turn) Call(QuorelEdit1, "DataRotate", {Variant::I4(turn)});
        // The manual tools come last, so the user works on the image as the automatic steps left
        // it.
        if (settings.ManualCrop) CropByWindow();
        if (settings.ManualDespeckle) DespeckleWithDialog();
    } catch (const forms::Error&) {
        // Any forms::Error of this step arrives here, including the one raised for a failed move.
        forms::MsgBox("Warning, could not delete the file, make sure the file is not read only", forms::vbExclamation);
    }
}

} // namespace rt
