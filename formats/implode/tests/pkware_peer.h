// node-pkware, the tests' peer for imploded data: installed at test time into a folder of the
// process, once, from the lock file beside this header (one version, its archive's digest
// checked by npm, no install scripts run); empty when Node.js, npm or the registry is not
// there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pkwaretest {

// The folder holding node_modules/node-pkware and the peer script; `base` is a folder the
// caller owns for the process.
inline std::string PeerFolder(const std::string& base, const std::string& scriptDir) {
    static std::string folder;
    static bool tried = false;
    if (tried) return folder;
    tried = true;
    if (!std::filesystem::exists("/usr/bin/node") || !std::filesystem::exists("/usr/bin/npm")) return folder;
    const std::string dir = base + "/pkware-peer";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const char* name : {"pkware_peer.mjs", "package.json", "package-lock.json"}) {
        std::filesystem::copy_file(scriptDir + "/pkware_peer/" + name, dir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return folder;
    }
    const std::string cmd = "cd '" + dir + "' && /usr/bin/npm ci --ignore-scripts --no-audit --no-fund "
                            "--loglevel=error >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir + "/node_modules/node-pkware")) folder = dir;
    return folder;
}

// Runs the peer on files: "implode ascii large" writes FILE.imp, "explode" FILE.exp.
inline bool Run(const std::string& folder, const std::string& verb, const std::vector<std::string>& files) {
    std::string cmd = "cd '" + folder + "' && /usr/bin/node pkware_peer.mjs " + verb;
    for (const std::string& f : files) cmd += " '" + f + "'";
    return std::system(cmd.c_str()) == 0;
}

} // namespace pkwaretest
