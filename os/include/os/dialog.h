// Message boxes and dialogs through a dialog service. Headless by default: it records every
// box and dialog run in the journal and answers from a script, else with the default button.
// Dialogs run from templates in dialog units; texts are UTF-8 inside, and the wide and
// 8-bit calls convert at the boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/export.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::dialog {

// Box flags and results carry the platform's values.
inline constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40, MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
    MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;
enum : int {
    IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
};

struct Box {
    Handle owner = 0;
    std::string text;
    std::string caption;
    uint32_t flags = 0;
    uint32_t timeoutMs = 0;   // self-closing after this long; 0 = waits for an answer
};

// Show a box; gives the button pressed: the presenter's answer when one is set, else the
// next queued answer, else the default button (a self-closing box first advances os::clock
// by its timeout). Every box is journalled ("messagebox"):
//   caption="..." text="..." flags=0x31 timeout=0 answer=1 (default)
// with quotes, backslashes and control characters of the texts escaped.
int MessageBox(const Box& box);
int MessageBox(Handle owner, const std::string& text, const std::string& caption, uint32_t flags);

// The default button of a box's flags (its button for MB_DEFBUTTONn).
int DefaultButton(uint32_t flags);

// Headless answers: queued answers are taken in order by the next boxes.
void QueueAnswer(int button);
void ClearAnswers();
// A host presenter replaces the headless service; an empty function restores it.
void SetPresenter(std::function<int(const Box&)> presenter);

// ---- dialog templates ------------------------------------------------------------------

// Dialog styles.
inline constexpr uint32_t DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_3DLOOK = 0x04, DS_FIXEDSYS = 0x08, DS_LOCALEDIT = 0x20,
    DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100, DS_SETFOREGROUND = 0x200,
    DS_CONTROL = 0x400, DS_CENTER = 0x800, DS_CENTERMOUSE = 0x1000, DS_CONTEXTHELP = 0x2000,
    DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
// A template: the dialog's style, place and size in dialog units, its font (DS_SETFONT),
// window class (empty: the dialog class) and caption, and its controls in tab order.
struct Item {
    uint32_t style = 0, exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    std::string className;   // "BUTTON", "EDIT", ... or a registered class
    std::string text;
};
struct Template {
    uint32_t style = 0, exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t pointSize = 8;
    uint16_t weight = 400;
    std::string face = "MS Shell Dlg";
    std::string className;
    std::string caption;
    std::vector<Item> items;
};
// Our fixed little-endian layout: "VXDT", u16 version (1), u16 control count, u32 style,
// u32 extended style, i16 x, y, cx, cy, u16 point size, u16 weight, then the strings face,
// class and caption; per control u32 style, u32 extended style, i16 x, y, cx, cy, u32 id and
// the strings class and text. A string is a u16 byte count and that many UTF-8 bytes.
std::vector<uint8_t> BuildTemplate(const Template& t);
// Checks every count and length against size; false for anything malformed, more than
// 1,024 controls, or bytes left over.
bool ParseTemplate(const uint8_t* data, size_t size, Template* out);

// ---- running dialogs --------------------------------------------------------------------

using os::window::HWND;
// A dialog procedure answers whether it handled the message; for messages whose answer is
// a value (WM_CTLCOLOR..., WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON,
// WM_INITDIALOG) that value is the window's answer, for the others the result word
// (SetWindowLongPtr (dialog, DWLP_MSGRESULT, ...)) is.
using DlgProc = intptr_t (*)(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
inline constexpr uint32_t WM_INITDIALOG = 0x0110, WM_NEXTDLGCTL = 0x0028, WM_COMPAREITEM = 0x0039, WM_VKEYTOITEM = 0x002E,
    WM_CHARTOITEM = 0x002F, WM_QUERYDRAGICON = 0x0037, WM_ENTERIDLE = 0x0121,
    DM_GETDEFID = 0x0400, DM_SETDEFID = 0x0401, DM_REPOSITION = 0x0402, DC_HASDEFID = 0x534B;
enum : int { DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16, DLGWINDOWEXTRA = 30 };
enum : int { IDCLOSE = 8, IDHELP = 9 };
// The dialog class: its procedure is DefDlgProc. A template may name a class of its own
// whose procedure calls DefDlgProc and which keeps DLGWINDOWEXTRA window bytes.
inline constexpr const char* kDialogClass = "#32770";

// Modal: makes the dialog from the template (a module's RT_DIALOG resource by name or
// number), disables the owner, sends WM_INITDIALOG with `param` and runs its own loop until
// EndDialog; then enables the owner, destroys the dialog and gives EndDialog's result.
// -1 when the template is missing or malformed or the dialog cannot be made. Headless, the
// loop answers from the answer script (below), else presses the default button.
intptr_t DialogBoxParam(Handle instance, const std::string& name, HWND owner, DlgProc proc, intptr_t param);
intptr_t DialogBoxParam(Handle instance, uint32_t id, HWND owner, DlgProc proc, intptr_t param);
intptr_t DialogBoxIndirectParam(const uint8_t* data, size_t size, HWND owner, DlgProc proc, intptr_t param,
                                const std::string& name = {});
// Modeless: the dialog, shown when its template says WS_VISIBLE; 0 on failure. The caller's
// loop passes each message to IsDialogMessage first. Headless, an answer queued for the
// template is acted out once that loop runs.
HWND CreateDialogParam(Handle instance, const std::string& name, HWND owner, DlgProc proc, intptr_t param);
HWND CreateDialogParam(Handle instance, uint32_t id, HWND owner, DlgProc proc, intptr_t param);
HWND CreateDialogIndirectParam(const uint8_t* data, size_t size, HWND owner, DlgProc proc, intptr_t param,
                               const std::string& name = {});
// Wide forms (the dialog is a wide window: IsWindowUnicode) of the same calls.
intptr_t DialogBoxParamW(Handle instance, const char16_t* name, HWND owner, DlgProc proc, intptr_t param);
HWND CreateDialogParamW(Handle instance, const char16_t* name, HWND owner, DlgProc proc, intptr_t param);
// Ends a modal dialog with the result once its procedure returns (a modeless one is only
// hidden: the caller destroys it).
bool EndDialog(HWND dialog, intptr_t result);
intptr_t DefDlgProc(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Keyboard of a dialog: Tab and Shift-Tab walk the tab stops, arrows move within a group,
// Enter presses the default button, Escape Cancel, Alt with a letter the control of that
// mnemonic. True when the message was the dialog's (and was dispatched).
bool IsDialogMessage(HWND dialog, const os::window::Message& message);
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous);
bool IsDialog(HWND window);
bool IsWindowUnicode(HWND window);

// Controls of a dialog.
intptr_t SendDlgItemMessage(HWND dialog, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool SetDlgItemText(HWND dialog, int32_t id, const std::string& text);
std::string GetDlgItemText(HWND dialog, int32_t id);
// Writes at most size - 1 bytes (whole characters) and a terminator; the bytes written.
uint32_t GetDlgItemText(HWND dialog, int32_t id, char* buffer, int32_t size);
bool SetDlgItemInt(HWND dialog, int32_t id, uint32_t value, bool isSigned);
uint32_t GetDlgItemInt(HWND dialog, int32_t id, bool* translated, bool isSigned);
bool CheckDlgButton(HWND dialog, int32_t id, uint32_t check);
uint32_t IsDlgButtonChecked(HWND dialog, int32_t id);
bool CheckRadioButton(HWND dialog, int32_t first, int32_t last, int32_t check);
// Paints a window's client area and its visible children at their places into a context
// (WM_PRINTCLIENT to each, children over their parent): a picture of the dialog.
bool PrintDialog(HWND dialog, Handle dc);
// Dialog units to pixels with the dialog's font; the base units of the system font.
bool MapDialogRect(HWND dialog, os::window::Rect* rect);
int32_t GetDialogBaseUnits();

// Wide and 8-bit text at the boundary: the wide calls take UTF-16, the 8-bit ones the
// process's ANSI code page. SendMessageW and SendMessageA convert the texts of WM_SETTEXT,
// WM_GETTEXT, the combo and list box string messages and the file dialog's CDM_ texts; a
// text out is bounded by the caller's count (wParam of WM_GETTEXT) and terminated.
intptr_t SendMessageW(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t SendMessageA(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool SetWindowTextW(HWND window, const char16_t* text);
int32_t GetWindowTextW(HWND window, char16_t* buffer, int32_t size);
bool SetDlgItemTextW(HWND dialog, int32_t id, const char16_t* text);
uint32_t GetDlgItemTextW(HWND dialog, int32_t id, char16_t* buffer, int32_t size);
bool SetDlgItemTextA(HWND dialog, int32_t id, const char* text);
uint32_t GetDlgItemTextA(HWND dialog, int32_t id, char* buffer, int32_t size);

// ---- headless answers -------------------------------------------------------------------

// What a person does in a dialog, step by step: each step acts on a control by id as
// mouse and keyboard would (focus, keys, clicks), so the procedure sees the notifications
// in the platform's order. The next run of the named template takes the first answer
// queued for it (names ignore case; "*" matches any dialog).
struct DialogAnswer {
    struct Step {
        enum Kind { Type, SetText, Check, Uncheck, Click, SelectIndex, SelectData, SelectText, Key, End, Page };
        Kind kind = Click;
        int32_t id = 0;
        std::string text;
        intptr_t value = 0;
    };
    std::string name;
    std::vector<Step> steps;

    explicit DialogAnswer(std::string templateName) : name(std::move(templateName)) {}
    // Focus the control and type the characters (replacing its text).
    DialogAnswer& Type(int32_t id, const std::string& text);
    // Sets the text without typing (WM_SETTEXT).
    DialogAnswer& SetText(int32_t id, const std::string& text);
    // Clicks a check box until it is checked or unchecked.
    DialogAnswer& Check(int32_t id);
    DialogAnswer& Uncheck(int32_t id);
    // Clicks a control (a button press).
    DialogAnswer& Click(int32_t id);
    // Picks a combo or list box item by index, item data or text.
    DialogAnswer& SelectIndex(int32_t id, intptr_t index);
    DialogAnswer& SelectData(int32_t id, intptr_t data);
    DialogAnswer& SelectText(int32_t id, const std::string& text);
    // Presses and releases a key where the focus is (through IsDialogMessage).
    DialogAnswer& Key(uint8_t vk);
    // Ends the dialog with a value, as EndDialog would (a host closing it).
    DialogAnswer& End(intptr_t result);
    // Clicks the tab of a property sheet's page (os/propsheet); the steps after it find
    // their controls on the page shown when the dialog has none of that id itself.
    DialogAnswer& Page(int32_t index);
};
void QueueDialogAnswer(const DialogAnswer& answer);
void ClearDialogAnswers();
// A real host shows the dialog and feeds its input; called until the dialog ends, false
// stops the run (the dialog then ends with IDCANCEL). An empty function restores headless.
void SetDialogPresenter(std::function<bool(HWND dialog)> presenter);

// ---- common file dialogs ----------------------------------------------------------------

inline constexpr uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
    OFN_SHOWHELP = 0x10, OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40,
    OFN_ENABLETEMPLATEHANDLE = 0x80, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
    OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
    OFN_CREATEPROMPT = 0x2000, OFN_NOREADONLYRETURN = 0x8000, OFN_EXPLORER = 0x80000,
    OFN_NODEREFERENCELINKS = 0x100000, OFN_LONGNAMES = 0x200000, OFN_ENABLESIZING = 0x800000,
    CDM_FIRST = 0x0464, CDM_GETSPEC = 0x0464, CDM_GETFILEPATH = 0x0465, CDM_GETFOLDERPATH = 0x0466,
    CDM_SETCONTROLTEXT = 0x0468, CDM_HIDECONTROL = 0x0469, CDM_SETDEFEXT = 0x046A,
    CDN_INITDONE = uint32_t(-601), CDN_SELCHANGE = uint32_t(-602), CDN_FOLDERCHANGE = uint32_t(-603),
    CDN_FILEOK = uint32_t(-606), CDN_TYPECHANGE = uint32_t(-607),
    FNERR_BUFFERTOOSMALL = 0x3003, FNERR_INVALIDFILENAME = 0x3002, CDERR_DIALOGFAILURE = 0xFFFF;
// The open and save record, texts in UTF-8. The file buffer
// gets the result; nothing is written past fileSize bytes.
struct OpenFileName {
    HWND owner = 0;
    Handle instance = 0;
    const char* filter = nullptr;        // pairs of NUL-terminated texts, ending with an empty one
    char* customFilter = nullptr;
    uint32_t maxCustomFilter = 0;
    uint32_t filterIndex = 0;            // 1-based; 0 takes the custom filter
    char* file = nullptr;                // in: the initial name; out: the result
    uint32_t fileSize = 0;
    char* fileTitle = nullptr;
    uint32_t fileTitleSize = 0;
    const char* initialDir = nullptr;
    const char* title = nullptr;
    uint32_t flags = 0;
    uint16_t fileOffset = 0, extensionOffset = 0;
    const char* defExt = nullptr;
    intptr_t custData = 0;
    DlgProc hook = nullptr;              // with OFN_ENABLEHOOK
    const char* templateName = nullptr;  // with OFN_ENABLETEMPLATE, from instance
};
// True when a name was chosen; false on cancel or failure (CommDlgExtendedError tells).
// The hook gets WM_INITDIALOG with the record and the CDN_ notifications; a caller template
// becomes a child of the dialog and is journalled. Explorer multiple selection gives the
// folder, NUL, the names each with a NUL, and a final NUL, the file offset at the first
// name; the old style gives the folder and the names separated by spaces.
bool GetOpenFileName(OpenFileName* ofn);
bool GetSaveFileName(OpenFileName* ofn);
uint32_t CommDlgExtendedError();
// The same record with UTF-16 texts; fileSize and the offsets count UTF-16 units, and the
// hook's WM_INITDIALOG carries this record.
struct OpenFileNameW {
    HWND owner = 0;
    Handle instance = 0;
    const char16_t* filter = nullptr;
    char16_t* customFilter = nullptr;
    uint32_t maxCustomFilter = 0;
    uint32_t filterIndex = 0;
    char16_t* file = nullptr;
    uint32_t fileSize = 0;
    char16_t* fileTitle = nullptr;
    uint32_t fileTitleSize = 0;
    const char16_t* initialDir = nullptr;
    const char16_t* title = nullptr;
    uint32_t flags = 0;
    uint16_t fileOffset = 0, extensionOffset = 0;
    const char16_t* defExt = nullptr;
    intptr_t custData = 0;
    DlgProc hook = nullptr;
    const char16_t* templateName = nullptr;
};
bool GetOpenFileNameW(OpenFileNameW* ofn);
bool GetSaveFileNameW(OpenFileNameW* ofn);
// A folder browser: the chosen folder, empty on cancel.
std::string BrowseForFolder(HWND owner, const std::string& title, const std::string& initialDir);

// Headless answers of the file dialogs: the next open, save or folder dialog takes the
// first; without one it is cancelled. The names are relative to the folder (a single
// name may be absolute).
struct FileAnswer {
    bool ok = true;
    std::string folder;
    std::vector<std::string> names;
    uint32_t filterIndex = 0;   // 0 keeps the caller's
    // The order in which the user clicked the names (empty: as listed): each click is a
    // CDN_SELCHANGE with the selection so far in the name edit, the newest name first.
    std::vector<std::string> selected;
};
// A caller's template inside the dialog (OFN_ENABLETEMPLATE) takes the DialogAnswer queued
// under the template's own name ("*" does not match it): its steps act on the template's
// controls once CDN_INITDONE is through, before the names are chosen.
void QueueFileAnswer(const FileAnswer& answer);
void ClearFileAnswers();
// A real host's desktop file dialog: fills the answer for the record, false when it has
// none (headless answers are taken then).
void SetFilePresenter(std::function<bool(const OpenFileName& request, bool save, FileAnswer* out)> presenter);

} // namespace os::dialog
OS_API_END
