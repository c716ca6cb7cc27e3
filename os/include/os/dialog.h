// Message boxes through a dialog service. Headless by default: it records every box in the
// journal and answers from a script, else with the default button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::dialog {

// Box flags and results carry the platform's values.
enum : uint32_t {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40, MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
    MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
};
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

} // namespace os::dialog
OS_API_END
