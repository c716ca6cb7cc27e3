// Between the dialog manager's files: the record of a running dialog and the headless
// answers.
#pragma once

#include <cstdint>
#include <string>

#include "os/dialog.h"

namespace os::dialog::detail {

struct Running {
    DlgProc proc = nullptr;
    bool modal = false;
    bool ended = false;
    intptr_t result = 0;
    uint32_t defId = IDOK;
    Handle font = 0;
    bool ownFont = false;
    Handle templateFont = 0;   // the font made from the template, the dialog's to delete
    int32_t baseX = 8, baseY = 16;
    std::string name;
    bool wide = false;
    HWND focus = 0;   // the control that had the focus last
};
Running* Find(HWND dialog);
// Sets the focus to a control as the dialog manager does (an edit's text selected).
void FocusControl(HWND dialog, HWND control, bool selectText);
// Pumps the queue through the dialog's keyboard until nothing waits or the dialog ended.
void Pump(HWND dialog);
// Applies the first queued answer for the template, if any; "script" when one was used.
// With `exact` only an answer of that name counts, not one for any dialog ("*").
const char* Answer(HWND dialog, const std::string& name, bool exact = false);
// Whether an answer waits for the template.
bool HasAnswer(const std::string& name, bool exact = false);
// Presses the default button as Enter would.
void PressDefault(HWND dialog);
void ForgetAnswers();
void ForgetRunning();

} // namespace os::dialog::detail
