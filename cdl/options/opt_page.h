// The option page base: a page is a child dialog of the options dialog, made from its
// template the first time it is shown, keeping its own copy of what it edits. Page classes
// register under their class names, and the options dialog makes its pages from that one
// registry: a class not registered is simply absent from the tree.
#pragma once

#include <cstdint>
#include <string>

#include "os/window.h"
#include "vx/obj.h"
#include "vx/types.h"

namespace vx::cdl {

class COptionsDlg;

// Values that mean no common value; shown empty, written back unchanged.
inline constexpr uint32_t kNoColour = 0x8100000, kMultipleColour = 0x8000000;
inline constexpr int32_t kNoStyle = 255, kNoFillKind = 7, kMultipleFillKind = 6, kNoUnits = 255;

class CInsertedDlg {
public:
    CInsertedDlg(int32_t templateId, int32_t helpId) : templateId_(templateId), helpId_(helpId) {}
    virtual ~CInsertedDlg() = default;
    CInsertedDlg(const CInsertedDlg&) = delete;
    CInsertedDlg& operator=(const CInsertedDlg&) = delete;

    virtual const char* ClassName() const { return "CInsertedDlg"; }
    // The slots every page may fill, in the order the dialog relies on.
    virtual void ReadControls() {}
    virtual void ShowValues() {}
    virtual void LoadSettings(int32_t /*reload*/) {}
    virtual void StoreSettings() {}
    virtual int32_t Validate() { return 1; }
    virtual int32_t IsValid() { return Validate() ? 1 : 0; }
    // A document window's view of a page: read into the copy, and written back (`shown`:
    // the page the window shows, laid out again through the window's own commands).
    virtual void LoadView(OBJ_Object* /*docwin*/, OBJ_Object* /*page*/) {}
    virtual void ApplyView(OBJ_Object* /*docwin*/, OBJ_Object* /*page*/, bool /*shown*/) {}

    // Makes the page's window as a child of `parent`; 0 when the template is missing.
    os::window::HWND Create(os::window::HWND parent);
    os::window::HWND Window() const { return hwnd_; }
    int32_t TemplateId() const { return templateId_; }
    int32_t HelpId() const { return helpId_; }
    bool Initialised() const { return initialised_ != 0; }

    // The options dialog's services; 0 or nothing when the parent is no options dialog.
    void MarkChanged(int32_t bits);
    uint32_t GetChangeMask() const;
    int32_t GetMode() const;
    VXLPARAM GetMap() const;
    int32_t GetColourMode() const;
    // The display record for samples: a pointer, never cut to the colour mode's 32 bits.
    const void* GetDisplay() const;
    VXLPARAM GetDocWin() const;
    int32_t GetLayerFlag() const;
    COptionsDlg* Options() const;

    static intptr_t PageProc(os::window::HWND d, uint32_t m, uintptr_t wp, intptr_t lp);

protected:
    // The page's own start (labels, lists); ShowValues follows it.
    virtual void OnInit() {}
    virtual bool OnCommand(int32_t /*id*/, int32_t /*code*/) { return false; }
    virtual bool OnMessage(uint32_t /*m*/, uintptr_t /*wp*/, intptr_t /*lp*/) { return false; }
    bool Checked(int32_t id) const;
    void Check(int32_t id, bool on) const;
    void SetItemTextId(int32_t item, int32_t message) const;
    // Hidden when UI feature 32 is on, else disabled.
    void Remove(int32_t item) const;

    os::window::HWND hwnd_ = 0;
    // Filling the controls fires their notifications: those are not the user's changes.
    bool filling_ = false;

private:
    int32_t templateId_, helpId_;
    int32_t initialised_ = 0;
};

using PageFactory = CInsertedDlg* (*)();
void RegisterPageClass(const char* name, PageFactory make);
// A new page of the registered class, or NULL.
CInsertedDlg* CreatePage(const char* name);

// Registers a page class at load time: `static PageRegistrar<SMyPage> r("SMyPage");`.
template <class T> struct PageRegistrar {
    explicit PageRegistrar(const char* name) {
        RegisterPageClass(name, [] { return static_cast<CInsertedDlg*>(new T); });
    }
};

// A string of up to 160 characters into a control; nothing when the control is missing.
// The library's base (cdl_base) sets a control's text from a message.
void cdl_SetDlgItemTextId(os::window::HWND dialog, int32_t item, int32_t message);
std::string cdl_LoadString(int32_t message);
// The library's module handle, its templates registered under it.
VXHANDLE Instance();

} // namespace vx::cdl
