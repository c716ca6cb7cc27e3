// The about dialog every control shows from its AboutBox member: one template of the support
// library's resources, the control's caption and name line, the version line from the
// language's messages 112 and 111.
#pragma once

#include <cstdint>
#include <string>

#include "os/com.h"

namespace vx::ctl {

// Who owns the dialog: the engine's frame window (the host's main window) or the thread's
// active window.
enum class AboutOwner { MainWindow, ActiveWindow };

struct AboutInfo {
    std::string caption;   // "About Quorel Configuration"
    std::string nameLine;  // "Quorel Configuration ActiveX Control"
    uint32_t templateId = 1;
    AboutOwner owner = AboutOwner::MainWindow;
};

// Names the control file's about dialog and registers the dialog template in the file's
// module (the one holding this code) under "#<templateId>". Called once when the file
// registers its classes.
void SetAboutInfo(const AboutInfo& info);
// Runs the dialog modally; S_OK.
os::com::HRESULT AboutBox();
// The version line the dialog shows: message 112 as the format of message 111 and the
// version, when its conversions are at most one %s and one %d matching them; else the text
// of 112 as it stands. At most 399 characters.
std::string AboutVersionLine();
// The same line from the texts of the two messages.
std::string FormatAboutVersion(const std::string& format, const std::string& name);

} // namespace vx::ctl
