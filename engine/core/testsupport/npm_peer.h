// A test peer from npm: installed at test time into a folder of the process, once per peer,
// from the lock file of the peer's folder in the tests (one version, its archive's digest
// checked by npm, no install scripts run); empty when Node.js, npm or the registry is not
// there. Peers are run by Node.js over files, never linked.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace vxtest {

// Copies `files` from `source` into `base`/`name` and installs there; the folder, or empty
// when `module` (a path below node_modules) did not come.
inline std::string InstallNpmPeer(const std::string& base, const std::string& source, const std::string& name,
                                  std::initializer_list<const char*> files, const std::string& module) {
    if (!std::filesystem::exists("/usr/bin/node") || !std::filesystem::exists("/usr/bin/npm")) return {};
    const std::string dir = base + "/" + name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const char* file : files) {
        std::filesystem::copy_file(source + "/" + file, dir + "/" + file,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return {};
    }
    const std::string cmd = "cd '" + dir + "' && /usr/bin/npm ci --ignore-scripts --no-audit --no-fund "
                            "--loglevel=error >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(dir + "/node_modules/" + module)) return {};
    return dir;
}

} // namespace vxtest
