// The application: its settings, the main window with its controls, menus and bars, the
// file commands and the about boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "os/activex.h"
#include "os/com.h"
#include "os/forms.h"

namespace rt {

inline constexpr const char* kTitle = "Raster Tovane";
inline constexpr int kVersionMajor = 2, kVersionMinor = 10, kVersionRevision = 10;

// ---- the settings file ----
struct Settings {
    std::string SourceDir, DestDir, SymbolsDir;
    int16_t Rotation = 0;
    bool CropImage = false, DeskewImage = false, DespeckleImage = false, ManualDespeckle = false, ManualCrop = false,
         ContinueBatch = false;
    double ToolWidth = 0;
};
// The file the program writes (per user) and the one it reads defaults from (its folder).
std::string SettingsFilePath();
std::string ProgramSettingsFilePath();
// Start-up's read; a bad value shows "Warning, invalid value in the ini file".
void ReadSettingsFile(Settings* s);
void SaveBatchSettings(const Settings& s);
void SaveToolWidth(double width);

// ---- recent files ----
class MainWindow;
struct AboutBox;
class kwCommands;
struct BatchForm;
struct CompareWindow;
struct ClipWindow;
struct CommandsWindow;
bool IsRasterWord(const std::string& word);
bool IsRecentFile(MainWindow& w, const std::string& file);
void PushRecentFile(MainWindow& w, const std::string& file);
void FillRecentFiles(MainWindow& w);
void AddRecentFile(MainWindow& w, const std::string& file);
int OpenHelp(MainWindow& w, int command, const std::string& data);
// Hands a document of a kind the desktop opens (by its last three letters) to the desktop's
// opener, and says so when the opener found nothing to open it with; headless only the
// journal sees it.
void ShellOpen(const std::string& path);
// Whether the program shows its windows on a display (the desktop's opener is run then).
void SetPresented(bool on);

// ---- extensions ----
bool IsViewable(const std::string& ext);
bool IsPrintable(const std::string& ext);
extern const char* const kOpenFilter;

// ---- the command line ----
// argv's file argument: quotes removed only when it starts and ends with one; a '|' splits
// off a markup file only when what follows ends in ".edt".
struct CommandLine {
    std::string file, markup;
};
CommandLine ParseCommandLine(const std::string& arg);

// One control on the main window: created from its file in the program folder; absent
// when the file or the class is not there.
struct Ctl {
    std::string name;
    os::com::Ptr<os::com::IDispatch> disp;
    os::window::HWND window = 0;
    bool Present() const { return static_cast<bool>(disp); }
};

struct StartOptions {
    std::string commandLine;     // the file argument as given
    int32_t width = 0, height = 0;   // pixels of the client area; 0 the form's own
};

class MainWindow {
public:
    explicit MainWindow(const StartOptions& options);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    os::forms::Form& Form() { return *form_; }
    bool Ended() const { return ended_; }

    // The controls.
    Ctl QuorelX, QuorelDoc1, QuorelEdit1, QuorelMarkup1, QuorelMeasure1, QuorelConfiguration1, QuorelSolidpane1;
    // Late-bound call of a control's member (journalled as "control"); an absent control
    // is passed over.
    os::com::Variant Call(Ctl& c, const std::string& member, std::vector<os::com::Variant> args = {});
    os::com::Variant Get(Ctl& c, const std::string& member, std::vector<os::com::Variant> args = {});
    void Let(Ctl& c, const std::string& member, std::vector<os::com::Variant> args);
    // Early bound: through the control's feature interface.
    os::com::Variant Feature(Ctl& c, const char* iid, const std::string& iface, const std::string& member,
                             std::vector<os::com::Variant> args, uint16_t kind = 1);
    // A method without arguments through the feature interface, with its own result: a
    // dialog left by Cancel answers S_FALSE. A failure raises as Feature does.
    os::com::HRESULT FeatureResult(Ctl& c, const char* iid, const std::string& iface, const std::string& member);

    // Shared state.
    DocumentRecord CurrentDocument;
    bool ChangesPending = false, AdditionsPending = false;
    std::string CurrentTool;
    int16_t CurrentPage = 1;
    int32_t AdditionsLayerID = 0, MarkupPageID = 0;
    std::string PendingMarkupFile;
    Settings settings;

    // The window's routines.
    void Load(const std::string& commandLine);
    void BindControls();
    void SizeControls(float margin = 10);
    void SetBarState(bool showBars, bool display, bool multiPage, bool findVisible, bool drawing);
    void ShowDBString(const std::string& s);
    void ShowCMDString(const std::string& s);
    void AppendCMDString(const std::string& s);
    void ShowDocString(const std::string& s);
    void ShowToolString(const std::string& s);
    std::string PanelText(int i);
    int SaveChangesPrompt();
    void Exit();
    // The window's unload: ask about pending changes first (and stop on Cancel), then unload.
    bool UnloadAll();
    void HelpCmd();
    void CheckForUpdates();

    // File commands.
    void OpenCmd();
    bool KWLoadFile(const std::string& path, bool flag);
    bool KWDisplayFile(const std::string& path);
    // The document control's own reason why the last display failed (a protected file the
    // reader refused), empty when it gave none.
    std::string displayRefusal_;
    void KWClearFile();
    // False when the document stays open (a failed save).
    bool CloseCmd();
    void SaveCmd();
    bool KWImageSave();
    void SaveAsCmd();
    void ExportPdfCmd();
    void SaveAsDxfCmd();
    void KWPrint();
    bool NoPrinterSaysSo(const char* what);
    void PrinterSetupCmd();
    void OnPrintComplete(int16_t state);
    void PropertiesCmd();
    void RecentFileCmd(int index);
    void DropCmd(const std::vector<std::string>& files);
    void LoadSymbolCmd();
    void SaveSymbolCmd();
    void SaveAndClose();
    void SetSnapDefaults();
    std::string ExportPdfName() const;

    // Display and drawing tools.
    std::string CommandText, TypedText;
    bool EnterArmed = false, ApplyToPages = false;
    void KWDrawTool(const std::string& tool);
    void KWDisplayTool(const std::string& tool);
    void ReleaseToolButtons();
    void EnableDrawButtons(bool on);
    void EnableSelectionCommands(bool on);
    bool SelectionCommands() const { return selectionCommands_; }
    void SetLayerVisibility(bool first, bool second);
    bool HasEditLayer();
    void DropEmptyAdditionsLayer();
    void DeleteEditLayer(int32_t layer);
    int32_t EditLayerElements(int32_t* layer, int32_t page = 0);
    void MergeShownPage();
    void SettlePagesNotShown();
    void PageNavigation(const std::string& word);
    void KeyDown(uint8_t vk, int shift, bool* handled);
    void DisplayButtonClick(const std::string& key);
    void DrawButtonClick(const std::string& key);
    void DrawToolbarRightClick();
    void DropDownClick(const std::string& key, const std::string& text, const std::string& tag);
    void OnVectorObjectPlaced();
    void OnSelectVectorObject();
    void OnNewestPageID();

    // Enhancement and edit commands.
    std::string UndoList[101], RedoList[21];
    int UndoIndex = 0, RedoIndex = 0;
    void ApproveChanges();
    // The Enhance menu's commands behind the additions gate: "deskew", "despeckle",
    // "autocrop", "crop", "croptosize".
    void EnhanceCmd(const std::string& which);
    void AutoDeskew();
    void DespeckleWithDialog();
    void AutoCrop();
    void CropByWindow();
    void CropToSize();
    void DespeckleLayer(int32_t layer, int16_t black, int16_t white);
    void PushUndo(const std::string& word);
    void PushRedo(const std::string& word);
    void UndoLast();
    void RedoLast();
    void EditOptions();
    void ToolWidthPrompt();
    void SetToolWidth(bool thicker, double width);

    // The Batch Manager.
    void BatchManagerCmd();
    BatchForm* Batch() { return batch_.get(); }
    bool NextBatchFile();
    std::string BatchTarget() const;
    void KWStartBatch();
    void KWLoadNextBatch();

    // Document comparison.
    void CompareCmd();
    CompareWindow* Compare() { return compare_.get(); }

    // The clipboard image windows: "Copy To File" opens the copy-board window; the image
    // window has no command of the main window and is opened from here.
    void CopyToFileCmd();
    void ClipImageCmd();
    ClipWindow* Clip() { return clip_.get(); }

    // Typed commands.
    kwCommands& CmdList() { return *cmdList_; }
    bool RunTypedCommand(const std::string& word);
    void KeyPress(char ch);
    void ShowCommands(bool modal);
    void CommandsExit();
    const std::vector<std::pair<std::string, std::string>>* CommandRows() const;
    int32_t ActivePageID();
    int16_t NumberOfPages();

    // About boxes.
    void ShowAbout();

    // What the engine's libraries send its frame window (the view's window here): the
    // host's answers, with the program's own way out for WM_CLOSE.
    bool OnFrameMessage(os::window::HWND to, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
    // The document windows those answers opened and that are still there.
    std::vector<os::window::HWND> FrameWindows() const;

    // The surface of the whole window (the form and its visible control windows), RGB.
    bool Snapshot(std::vector<uint8_t>* rgb, int32_t* width, int32_t* height);
    // The form painted whole, its client size: what a snapshot composes; 0 when not loaded.
    os::window::HWND PaintedWindow(int32_t* width, int32_t* height);
    // The view's place in the client area, pixels.
    os::window::Rect ViewRect();

private:
    void BuildMenus();
    void BuildBars();
    void WireToolMenus();
    void WireEditMenus();
    void HandleTypedKey(char ch);
    void SetActiveTool(int32_t tool);
    void NewAdditionsLayer();
    void MakeAdditionsLayer();
    void ShowSnapText();
    os::forms::Button* ToolButton(const char* toolbar, const std::string& key);
    void Press(const char* toolbar, const std::string& key, bool on);
    bool MoveToOutput(const std::string& input, const std::string& target);
    std::unique_ptr<kwCommands> cmdList_;
    std::unique_ptr<BatchForm> batch_;
    std::unique_ptr<CompareWindow> compare_;
    std::unique_ptr<ClipWindow> clip_;
    std::unique_ptr<struct CommandsWindow> commands_;
    bool selectionCommands_ = false, forwardingKey_ = false;
    void CreateControls();
    void ReleaseControls();
    // Commands of a control that is not there stay off.
    void DisableAbsentControls();
    void Report(const std::string& prefix, const os::forms::Error& e, uint32_t flags = 0);
    std::unique_ptr<os::forms::Form> form_;
    std::unique_ptr<os::activex::Container> container_;
    std::vector<os::Handle> libraries_;
    std::unique_ptr<AboutBox> about_;
    bool ended_ = false, debugLogOpen_ = false, cmdListBuilt_ = false;
    std::vector<os::window::HWND> frameWindows_;
    os::window::HWND clientWindow_ = 0;  // published for client programs
    os::window::HWND clientArea_ = 0;    // client programs' document windows
    void CloseFrameWindows();
};

// About boxes: the main one and the suite's.
struct AboutBox {
    explicit AboutBox(bool suite);
    std::unique_ptr<os::forms::Form> form;
    std::string lblTitle, lblVersion, lblDescription;
    void Credits();
    void OK();
    void StartSysInfo();
    enum : int32_t { kOK = 1, kCredits = 2 };

private:
    os::window::HWND credits_ = 0;
};

// At the program's end, once no control is left: the control classes' factories go.
void RevokeControlClasses();

// The program: RasterTovane [--png FILE --size WxH] [file]; its exit status.
int Main(const std::vector<std::string>& args);
bool WritePng(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, const std::string& path, std::string* error);

} // namespace rt
