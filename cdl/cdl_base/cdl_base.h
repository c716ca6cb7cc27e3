// The property-sheet library's window classes: thin wrappers of os/ windows that add the
// engine's dialog font, texts by message id, 8-bit text in the UI code page, item-data
// lookups and locale-aware numbers; the dialog, modeless dialog, property sheet and page
// bases every dialog of the library derives from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/dialog.h"
#include "os/propsheet.h"
#include "os/window.h"
#include "vx/types.h"

struct OBJ_Object;

namespace vx::cdl {

using os::window::HWND;

// The library's module (its templates are registered under it on first use).
VXHANDLE Instance();
// Tests that link the library's code without loading it name the module to register under.
void SetInstanceForTests(VXHANDLE module);

// Text at the boundary: UTF-8 inside (as os/ keeps it), wide and UI-code-page 8-bit outside.
std::string Utf8(const char16_t* wide);
std::u16string Wide(const std::string& utf8);
std::string FromUiAnsi(const char* text);
std::string ToUiAnsi(const std::string& utf8);
// A message's text (at most `chars` characters).
std::string MessageText(int32_t id, int32_t chars);

// The class library's exception; every export reports it (cdl_ReportException) and answers
// its failure result.
class SException {
public:
    explicit SException(std::string message = {}) : message_(std::move(message)) {}
    virtual ~SException() = default;
    // The message, at most max - 1 bytes; false when there is none.
    bool GetErrorMessage(char* out, size_t max) const;

private:
    std::string message_;
};

class SWnd {
public:
    SWnd() = default;
    virtual ~SWnd() = default;
    SWnd(const SWnd&) = delete;
    SWnd& operator=(const SWnd&) = delete;
    void Attach(HWND h) { hwnd_ = h; }
    HWND Detach() { HWND h = hwnd_; hwnd_ = 0; return h; }
    HWND Handle() const { return hwnd_; }
    intptr_t Send(uint32_t m, uintptr_t wp = 0, intptr_t lp = 0) const;
    void SetText(const std::string& utf8) const;
    std::string GetText() const;
    void Enable(bool on) const;
    bool IsEnabled() const;

protected:
    HWND hwnd_ = 0;
};

class SEdit : public SWnd {
public:
    // Both margins cleared, then the text.
    void SetText(const char16_t* text) const;
    void SetTextA(const char* text) const;
};

class SNumEdit : public SEdit {
public:
    void SetValue(double v) const { SetValuePrec(v, 3); }
    void SetValuePrec(double v, int32_t decimals) const;
    // The marker -1e-11 for an empty or unreadable text when `strict` is set.
    double GetValue(int32_t strict) const;
    void SetInt(int32_t v) const;
    int32_t GetInt() const;
    void Clamp() const;
    // Takes the edit's characters first: digits, '-', the system's decimal separator and
    // backspace only (the others beep), so the field has no clipboard or undo keys.
    void Subclass(HWND edit);
    int32_t min = 0, max = 0;

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    os::window::WndProc base_ = nullptr;
};
inline constexpr double kNoValue = -1e-11;

class SButton : public SWnd {
public:
    void SetIconId(int32_t id) const;
};

class SStatic : public SWnd {};

class SComboBox : public SWnd {
public:
    intptr_t AddStringA(const char* text) const;
    intptr_t AddStringId(int32_t id, intptr_t data) const;
    intptr_t AddItem(const char16_t* text, intptr_t data) const;
    intptr_t AddItemA(const char* text, intptr_t data) const;
    intptr_t AddItemUtf8(const std::string& text, intptr_t data) const;
    intptr_t FindExactA(intptr_t start, const char* text) const;
    intptr_t FindData(intptr_t data) const;
    void SelectByData(intptr_t data) const;
    void SelectByDataIfFound(intptr_t data) const;
    intptr_t GetSelData(intptr_t* out) const;
    intptr_t GetSelectedData() const { intptr_t v = -1; return GetSelData(&v); }
    int32_t GetTextA(char* buffer, int32_t size) const;
    void FitDropWidth() const;
    intptr_t Count() const;
    std::string ItemText(intptr_t index) const;
};

class SColorCombo : public SComboBox {
public:
    void Fill(int32_t noFirst) const;
    void SetColourMode(int32_t mode) { colourMode = mode; }
    int32_t colourMode = 0;
};

class SScriptCombo : public SComboBox {
public:
    // 0 when the font library listed scripts for the type.
    int32_t Fill(int32_t fontType) const;
    void SelectNameA(const char* name) const;
};

class SListBox : public SWnd {
public:
    intptr_t AddItemUtf8(const std::string& text, intptr_t data) const;
    intptr_t AddItemA(const char* text, intptr_t data) const { return AddItemUtf8(FromUiAnsi(text), data); }
    intptr_t Count() const;
    intptr_t GetSelectedData() const;   // -1 without a selection
    void SelectByData(intptr_t data) const;
    void Reset() const;
};

// The languages of the engine's string family, the language number as item data; disabled
// with one entry or none.
class SLanguageCombo : public SComboBox {
public:
    void Fill() const;
};

// The page sizes the core enumerates under a selector, the size id as item data; the list
// fills nothing for the selector 0.
class SPageSizeCombo : public SComboBox {
public:
    void Fill(VXLPARAM selector) const;
};
class SPageSizeList : public SListBox {
public:
    void Fill(VXLPARAM selector) const;
};

// The dialog base: a modal run of a numbered template of the library.
class SDialog : public SWnd {
public:
    SDialog(uint32_t templateId, HWND parent) : templateId_(templateId), parent_(parent) {}
    ~SDialog() override;
    intptr_t DoModal();
    bool EndDialog(intptr_t result) const;
    // The engine's dialog font after the base start.
    virtual bool OnInitDialog();
    virtual bool OnCommand(int32_t id, int32_t code);
    virtual void OnOK() { EndDialog(os::dialog::IDOK); }
    virtual void OnCancel() { EndDialog(os::dialog::IDCANCEL); }
    // Any other message; true when handled.
    virtual bool OnMessage(uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }
    void SetTitleId(int32_t id) const;
    HWND Item(int32_t id) const { return os::window::GetDlgItem(hwnd_, id); }
    static intptr_t Proc(HWND d, uint32_t m, uintptr_t wp, intptr_t lp);
    // After the window's last message (a modeless window that owns itself deletes itself).
    virtual void PostNcDestroy() {}

protected:
    uint32_t templateId_;
    HWND parent_;
};

// Answers the refresh message 0x8B0 by its code: 20 OnUpdate, 21 the dialog font again and
// OnTextsChanged, 22 OnItemRefresh.
class SModelessDialog : public SDialog {
public:
    using SDialog::SDialog;
    bool Create();
    virtual void OnTextsChanged() {}
    virtual void OnUpdate() {}
    virtual void OnItemRefresh() {}
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
};
inline constexpr uint32_t kRefreshMessage = 0x8B0;

class SPropertySheet;

class SPropertyPage : public SWnd {
public:
    SPropertyPage(uint32_t templateId, int32_t titleId, int32_t iconId);
    ~SPropertyPage() override = default;
    virtual bool OnInitDialog();
    // Reads the controls (OK and Apply run it before the base's OK).
    virtual void GetData() {}
    // Leaving the page asks it; false keeps the page.
    virtual bool Validate() { return true; }
    virtual bool OnSetActive() { return true; }
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual bool OnCommand(int32_t, int32_t) { return false; }
    // Help asked for on the page (the sheet's Help button).
    virtual void OnHelp() {}
    // Any other message before the base's handling (timers, painting, notifications); true
    // when handled, with the dialog result in *result.
    virtual bool OnMessage(uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }
    void SetModified(bool on);
    HWND Item(int32_t id) const { return os::window::GetDlgItem(hwnd_, id); }
    uint32_t GetSheetMode() const;
    bool shown = false;   // made and started: GetData may run
    std::string title;
    uint32_t templateId;
    SPropertySheet* sheet = nullptr;
    static intptr_t Proc(HWND d, uint32_t m, uintptr_t wp, intptr_t lp);
};

class SPropertySheet : public SWnd {
public:
    SPropertySheet(int32_t captionId, uint32_t modeBits, int32_t setAllAllowed);
    ~SPropertySheet() override = default;
    void AddPage(SPropertyPage* page) { pages_.push_back(page); }
    // IDOK, IDCANCEL, 8 (the extra button) or -1.
    intptr_t DoModal(HWND owner);
    virtual bool OnInitDialog();
    // Any message of the sheet before the base's handling; true when handled.
    virtual bool OnMessage(uint32_t, uintptr_t, intptr_t) { return false; }
    uint32_t mode;
    int32_t setAll;
    std::string name;   // the sheet's name in answer scripts and the journal; empty: the caption
    bool modified = false, closing = false;
    std::string caption;
    int32_t colourMode = 0;           // the colour display parameter the pages' samples take
    ::OBJ_Object* documentWindow = nullptr;   // read at the start (the SetAll button)
    const void* dashStyles = nullptr;   // the dash styles settings, fetched at the start
    const std::vector<SPropertyPage*>& Pages() const { return pages_; }
    static intptr_t Hook(HWND d, uint32_t m, uintptr_t wp, intptr_t lp);

private:
    std::vector<SPropertyPage*> pages_;
};
// The extra buttons: save (mode 0x20, applies and ends the sheet), the save and reset pair
// (mode 0x1 with the UI's save feature) and SetAll; the last three reach the sheet's hook.
inline constexpr int32_t kExtraButton = 8, kSaveButton = 4097, kResetButton = 4098, kSetAllButton = 4099;

// Text helpers every page uses.
int32_t cdl_GetWindowTextA(HWND control, char* buffer, int32_t length);
void cdl_SetDlgItemTextId(HWND dialog, int32_t control, int32_t message);
void cdl_SetDlgItemTextIdShort(HWND dialog, int32_t control, int32_t message);

} // namespace vx::cdl
