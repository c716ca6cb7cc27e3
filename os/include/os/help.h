// The help viewer. Headless by default: every request is journalled ("help" entries) and
// nothing is started; a host that has a viewer program names it, and requests other than
// quit then start it with an argument vector (never through a shell).
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::help {

// Help commands carry the platform's numbers.
enum : uint32_t { HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003, HELP_CONTENTS = 0x0003 };

// Journalled as "<file> <command> <data>"; with a viewer, starts it as
// {viewer, file, command, data} (numbers in decimal). False when the viewer could not start.
bool WinHelp(Handle window, const std::string& file, uint32_t command, uintptr_t data);
// The viewer program (absolute path or a name on PATH); empty for none.
void SetViewer(const std::string& program);
std::string Viewer();

} // namespace os::help
OS_API_END
