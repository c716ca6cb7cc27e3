/*
 * Journals each help request, then starts the configured viewer with the file, command and data as
 * its arguments, unless no viewer is set or the command is HELP_QUIT, which both count as success.
 */
#include "os/help.h"

#include "os/journal.h"
#include "os/process.h"

namespace os::help {
namespace {
struct HelpState {
    std::string viewer;
} g_help;
} // namespace

bool WinHelp(Handle window, const std::string& file, uint32_t command, uintptr_t data) {
    journal::Record("help", file + " " + std::to_string(command) + " " + std::to_string(data) + " window " +
                                std::to_string(window));
    if (g_help.viewer.empty() || command == HELP_QUIT) return true;
    process::StartInfo info;
    info.program = g_help.viewer;
    info.args = {file, std::to_string(command), std::to_string(data)};
    Handle p = process::Start(info);
    // Only a viewer that does not start makes the call fail.
    if (!p) return false;
    process::Close(p);
    return true;
}

void SetViewer(const std::string& program) { g_help.viewer = program; }
std::string Viewer() { return g_help.viewer; }

} // namespace os::help
