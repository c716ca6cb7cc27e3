// What the report writer and the document dump share.
#pragma once

#include <string>

namespace vx::irpt {

// The local time in the classic 24 characters, the day in two digits.
std::string TimeText();

// The folder of the reports' fixed names: the user's own temporary folder, where nobody
// else can plant one; empty when there is none.
std::string ReportFolder();

// Opens a written report for the user when "Launch External Viewers" is on: in the viewer
// the "Extensions" entry of the report's extension names when that is an absolute program,
// else in the desktop's opener at its fixed place. Never a program looked up by name.
void ShowReport(const std::string& fullName);

} // namespace vx::irpt
