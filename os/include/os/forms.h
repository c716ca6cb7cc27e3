// The forms runtime a desktop application is written against: forms measured in twips, a
// menu bar drawn in the form with shortcuts and control arrays, a cool bar of bands holding
// toolbars, a status bar of panels, message and input boxes, the common dialog, a folder
// browser, a few file-system calls and the per-user settings store. Everything paints
// through os/gdi in one plain look, headless and journalled ("forms" entries), so the
// presenter shows exactly what the tests see.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/com.h"
#include "os/export.h"
#include "os/os.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::forms {

using os::window::HWND;

// ---- errors ----
// What the runtime raises: a number and a description, as the error object carries them.
struct Error : std::runtime_error {
    Error(int32_t n, std::string d, std::string s = {})
        : std::runtime_error(d), number(n), description(std::move(d)), source(std::move(s)) {}
    int32_t number;
    std::string description;
    std::string source;
};
inline constexpr int32_t kCancelError = 32755;   // "Cancel was selected."
[[noreturn]] void Raise(int32_t number, const std::string& description, const std::string& source = {});
// A control call's result: a failure raises with the control's error information (or the
// result's own text); S_FALSE and other successes return normally.
void Check(os::com::HRESULT hr, const std::string& source = {});

// ---- units ----
// Twips per pixel from the screen's dots per inch (15 at 96 dpi).
int32_t TwipsPerPixelX();
int32_t TwipsPerPixelY();
int32_t ToPixelsX(int32_t twips);
int32_t ToPixelsY(int32_t twips);
int32_t ToTwipsX(int32_t pixels);
int32_t ToTwipsY(int32_t pixels);

// ---- late binding ----
// A member of a dispatch object by name: a method call, a property get or a property put.
// Arguments in declared order; a failure raises Error (number = the result or the error
// information's code, description its text).
os::com::Variant CallByName(os::com::IDispatch* object, const std::string& name, std::vector<os::com::Variant> args = {});
os::com::Variant GetByName(os::com::IDispatch* object, const std::string& name, std::vector<os::com::Variant> args = {});
void LetByName(os::com::IDispatch* object, const std::string& name, std::vector<os::com::Variant> args);
// Journalled ("control") calls, so tests see the order in which a program drives controls.
void RecordCall(const std::string& control, const std::string& member);

// ---- menus ----
struct MenuItem {
    std::string name;
    int index = -1;            // a control array's index; -1 for a plain item
    std::string caption;       // "&File"; "-" is a separator
    std::string shortcut;      // "Ctrl+O", "F2", ... (empty: none)
    bool enabled = true, visible = true, checked = false;
    std::function<void(MenuItem&)> click;
    MenuItem* parent = nullptr;
    std::vector<std::unique_ptr<MenuItem>> children;
};

// ---- toolbars and the cool bar ----
enum class ButtonStyle { Default, Check, ButtonGroup, Separator, Placeholder, DropDown };
struct Button {
    std::string key, tag, toolTip, caption;
    ButtonStyle style = ButtonStyle::Default;
    bool enabled = true, visible = true, pressed = false;
    int image = 0;                           // index into the toolbar's image list (1-based; 0 none)
    std::vector<std::string> menu;           // drop-down entries (texts)
};
struct Toolbar {
    std::string name;
    int32_t left = 0, top = 0, width = 0;    // twips, inside its band
    bool visible = true, enabled = true;
    std::vector<std::string> images;         // the image list: a short label per image
    std::vector<Button> buttons;
    std::function<void(Button&)> click;
    std::function<void(Button&, int entry)> menuClick;
    Button* Find(const std::string& key);
    int32_t ButtonWidthPx() const { return 26; }
    int32_t HeightPx() const { return 24; }
};
struct Band {
    Toolbar* child = nullptr;
    int32_t minHeight = 360, minWidth = 600, width = 0;   // twips; width 0 = its minimum
    bool visible = true, newRow = false;
};
struct CoolBar {
    int32_t left = 0, top = 0, width = 0;
    bool visible = true;
    std::vector<Band> bands;                 // index from 1 as the runtime counts: Band(1)
    Band& BandAt(int i) { return bands.at(size_t(i - 1)); }
    int32_t Height() const;                  // twips: the rows of visible bands
};

// ---- the status bar ----
struct Panel {
    std::string text, toolTip;
    int32_t width = 1440;                    // twips
    int32_t Left = 0;                        // twips, kept by the layout
};
struct StatusBar {
    bool visible = true;
    std::vector<Panel> panels;               // Panels(1) is panels[0]
    Panel& PanelAt(int i) { return panels.at(size_t(i - 1)); }
    Panel& Add(const std::string& text = {}) {
        Panel p;
        p.text = text;
        panels.push_back(p);
        return panels.back();
    }
    std::function<void(int index)> panelClick;
    int32_t HeightPx() const { return 22; }
};

// ---- forms ----
class Form;
// The loaded forms, first loaded first.
std::vector<Form*> Forms();

class Form {
public:
    // Made hidden; Load fires at once (the runtime loads a form on first reference).
    Form(std::string name, std::string caption, int32_t widthTwips, int32_t heightTwips);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    HWND hWnd() const { return window_; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The outer rectangle in twips, and the inner (scale) size below the menu bar.
    int32_t Left() const;
    int32_t Top() const;
    int32_t Width() const;
    int32_t Height() const;
    void Move(int32_t left, int32_t top, int32_t width, int32_t height);
    void SetLeft(int32_t left);
    int32_t ScaleWidth() const;
    int32_t ScaleHeight() const;
    // Pixels from the client's top to the inner area (the menu bar's height).
    int32_t InnerTopPx() const;
    bool Visible() const;
    void Show();
    void Hide();
    // QueryUnload (cancel stops it), Unload, then the window goes. True when it unloaded.
    bool Unload();
    bool Loaded() const { return window_ != 0; }

    // Menus.
    MenuItem& AddMenu(const std::string& name, const std::string& caption, const std::string& shortcut = {},
                      MenuItem* parent = nullptr, int index = -1);
    MenuItem* Menu(const std::string& name, int index = -1);
    const std::vector<std::unique_ptr<MenuItem>>& MenuBar() const { return menus_; }
    // Runs an enabled, visible item's click as the user would; false when it cannot be chosen.
    bool ClickMenu(const std::string& name, int index = -1);

    // Bars.
    CoolBar& Cool() { return cool_; }
    Toolbar& AddToolbar(const std::string& name);
    Toolbar* FindToolbar(const std::string& name);
    StatusBar& Status() { return status_; }
    bool ClickButton(const std::string& toolbar, const std::string& key);
    bool ClickPanel(int index);

    // A control site's window placed in twips of the inner area.
    void Place(HWND child, int32_t left, int32_t top, int32_t width, int32_t height);
    // The mouse pointer: 0 default, 11 hourglass.
    void SetMousePointer(int pointer);
    int MousePointer() const { return pointer_; }
    void Refresh();
    // Paints now (the bars and the menu bar; children paint themselves).
    void PaintNow();

    bool KeyPreview = false;
    bool OLEDropMode = false;
    std::function<void()> onLoad, onResize, onUnloadDone;
    std::function<void(bool* cancel)> onQueryUnload, onUnload;
    // Key preview: the form sees a key before the controls; set *handled to stop it.
    std::function<void(uint8_t vk, int shift, bool* handled)> onKeyDown;
    std::function<void(const std::vector<std::string>& files)> onDrop;
    // Key preview of typed characters (WM_CHAR): set *handled to swallow it.
    std::function<void(char ch, bool* handled)> onKeyPress;
    // Every message to the form or to one of its placed control windows (`to`), before the
    // runtime and the control see it: true when taken, with the answer in *result.
    std::function<bool(HWND to, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result)> onMessage;

    // The window's messages (the runtime's own procedures call these).
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool MenuShortcut(uint8_t vk, int shift);
    // True once for the character of a key the open menu took.
    bool TakeMenuChar();
    void PaintMenu(HWND popup);
    void MenuClick(int row);

protected:
    void FireLoad();

private:
    void Paint();
    void LayoutStatus();
    bool Shortcut(uint8_t vk, int shift);
    bool MouseDown(int32_t x, int32_t y);
    void OpenMenu(int top);
    void MenuKey(uint8_t vk);
    std::vector<MenuItem*> VisibleChildren(MenuItem* item) const;
    std::string name_;
    HWND window_ = 0;
    std::vector<std::unique_ptr<MenuItem>> menus_;
    std::vector<std::unique_ptr<Toolbar>> toolbars_;
    CoolBar cool_;
    StatusBar status_;
    int pointer_ = 0;
    int openMenu_ = -1, menuSel_ = -1;
    // A key the open menu took: the character it makes is the menu's too.
    bool menuChar_ = false;
    bool unloading_ = false;
    bool placed_ = false, shown_ = false;   // moved by its caller; shown once
};

// ---- boxes ----
// MsgBox flags and answers as the runtime gives them (vbOKOnly ... vbYes = 6, vbNo = 7).
inline constexpr uint32_t vbOKOnly = 0, vbOKCancel = 1, vbYesNoCancel = 3, vbYesNo = 4, vbCritical = 16,
    vbQuestion = 32, vbExclamation = 48, vbInformation = 64;
inline constexpr int vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7;
// Through the dialog service (journalled "messagebox"); an empty title takes the program's.
int MsgBox(const std::string& prompt, uint32_t buttons = vbOKOnly, const std::string& title = {});
// A one-line prompt (the dialog "InputBox": edit 101, OK, Cancel): the text typed, or empty
// when cancelled.
std::string InputBox(const std::string& prompt, const std::string& title = {}, const std::string& def = {});
void SetAppTitle(const std::string& title);
void Beep();
// Runs the pending messages once.
void DoEvents();

// ---- the common dialog ----
struct CommonDialog {
    std::string DialogTitle, Filter, FileName, InitDir, DefaultExt;
    int FilterIndex = 1;
    bool CancelError = false;
    uint32_t Flags = 0;
    HWND owner = 0;
    // "desc|patterns|desc|patterns|" in the runtime's form: the dialog's list of filters,
    // patterns trimmed of blanks around each ';'-separated part.
    static std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);
    // Cancelled: raises kCancelError when CancelError, else leaves FileName empty.
    void ShowOpen();
    void ShowSave();
    // The printer set-up dialog; false when cancelled (raises like the file dialogs).
    bool ShowPrinter();
};
// A folder browser with its callback: BFFM_INITIALIZED once, then BFFM_SELCHANGED for the
// chosen folder; the callback may disable OK (then nothing is chosen). Empty on cancel.
inline constexpr uint32_t BFFM_INITIALIZED = 1, BFFM_SELCHANGED = 2;
struct BrowseState {
    std::string selection;
    bool okEnabled = true;
};
std::string BrowseForFolder(HWND owner, const std::string& title, const std::string& start,
                            const std::function<void(uint32_t message, BrowseState& state)>& callback);

// ---- the file-system subset ----
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Moves a file (rename, or copy and remove across file systems); raises on failure.
void MoveFile(const std::string& from, const std::string& to);
std::string GetParentFolderName(const std::string& path);

// ---- per-user settings ----
// "<app>.ini"-style sections in one profile, $XDG_CONFIG_HOME/rastertovane/settings.ini
// ($HOME/.config when unset; without HOME the application data folder, none when the user
// has no home: nothing is read, a save fails): section "[<app>\<section>]".
std::string SettingsFile();
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& def = {});
void SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value);
std::vector<std::pair<std::string, std::string>> GetAllSettings(const std::string& app, const std::string& section);

} // namespace os::forms
OS_API_END
