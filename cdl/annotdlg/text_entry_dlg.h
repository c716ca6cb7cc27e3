// The rich text entry: a text typed or shown in the caller's font and colour, with a list
// of named colours; on OK the text and the colour go back into the caller's record.
#pragma once

#include <cstdint>
#include <string>

#include "cdl_base.h"
#include "os/controls.h"
#include "vx/cdl.h"

namespace vx::cdl {

class STextEntryDlg : public SDialog {
public:
    STextEntryDlg(HWND parent, RichTextInfo* info);
    ~STextEntryDlg() override = default;
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnOK() override;
    void OnCancel() override;

    // The record's character format over the whole text.
    void ApplyFormat() const;
    os::controls::CharFormat Format() const;
    // The selected colour as a window colour (SEL_CLOR_XlatCOLOURtoGUI without a map).
    static uint32_t GuiColour(uint32_t engineColour);

    RichTextInfo* info;
    std::u16string wide;   // the text as shown, at most the record's field
    SWnd edit;
    SButton font, ok, cancel;
    SColorCombo colours;

private:
    // The text of the control, at most the record's length limit of characters.
    std::u16string ControlText() const;
    void FaceToWide() const;
    void FaceToAnsi() const;
};

// The running dialog (tests), or null.
STextEntryDlg* RunningTextEntry();

} // namespace vx::cdl

extern "C" int32_t iCDL_GetText(os::window::HWND owner, RichTextInfo* info);
