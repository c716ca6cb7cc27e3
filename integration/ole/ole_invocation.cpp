// Forwarding a command line to an engine that is already running, as one DDE execute.
#include <unistd.h>

#include <climits>
#include <string>

#include "os/dde.h"
#include "os/journal.h"
#include "os/ole.h"
#include "vx/types.h"

namespace {

namespace dde = os::dde;

constexpr uint32_t kTimeoutMs = 120000;

uintptr_t NoCallback(uint32_t, uint32_t, dde::HCONV, dde::HSZ, dde::HSZ, dde::HDDEDATA, uintptr_t, uintptr_t) {
    return 0;
}

// Quotes are escaped with a backslash, backslashes are not: a line whose backslash stands
// before a quote or at the very end would close the quoted argument early and run what
// follows as further commands. Such a line, and one with a control character, is refused.
bool Forwardable(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == '\\' && (i + 1 == line.size() || line[i + 1] == '"')) return false;
    }
    return true;
}

std::string ExecuteString(const std::string& line) {
    std::string s = "[ShowVexilor(1)][ProcessCmdLine(\"";
    for (char c : line) {
        if (c == '"') s += '\\';
        s += c;
    }
    s += "\")]";
    return s;
}

} // namespace

extern "C" {

VX_EXPORT int32_t iOLE_ProcessInvocation(VXLPARAM, const char* commandLine) {
    std::string line = commandLine ? commandLine : "";
    if (line.compare(0, 3, "-Dx") == 0) line.erase(0, 3);
    const bool initialised = os::ole::OleInitialize(nullptr) == os::com::S_OK;
    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    line = std::string("-b ") + cwd + " " + line;
    int32_t rc = -1;
    if (!Forwardable(line)) {
        os::journal::Record("ole", "refused command line " + os::journal::Quote(line));
    } else {
        uint32_t inst = 0;
        if (dde::Initialize(&inst, NoCallback, 0) == 0) {
            const dde::HSZ service = dde::CreateStringHandle(inst, "vexilor", dde::CP_WINANSI);
            const dde::HSZ topic = dde::CreateStringHandle(inst, "imaging", dde::CP_WINANSI);
            if (const dde::HCONV conv = dde::Connect(inst, service, topic)) {
                const std::string text = ExecuteString(line);
                uint32_t result = 0;
                if (dde::ClientTransaction(text.c_str(), uint32_t(text.size() + 1), conv, 0, 0, dde::XTYP_EXECUTE,
                                           kTimeoutMs, &result))
                    rc = 0;
                dde::Disconnect(conv);
            }
            dde::FreeStringHandle(inst, service);
            dde::FreeStringHandle(inst, topic);
            dde::Uninitialize(inst);
        }
    }
    if (initialised) os::ole::OleUninitialize();
    return rc;
}

} // extern "C"
