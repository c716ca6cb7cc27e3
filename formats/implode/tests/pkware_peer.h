// node-pkware, the tests' peer for imploded data, from the lock file of pkware_peer/ beside
// this header (see npm_peer.h).
#pragma once

#include "npm_peer.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace pkwaretest {

// The folder holding node_modules/node-pkware and the peer script; `base` is a folder the
// caller owns for the process.
inline std::string PeerFolder(const std::string& base, const std::string& scriptDir) {
    static const std::string folder =
        vxtest::InstallNpmPeer(base, scriptDir + "/pkware_peer", "pkware-peer",
                               {"pkware_peer.mjs", "package.json", "package-lock.json"}, "node-pkware");
    return folder;
}

// Runs the peer on files: "implode ascii large" writes FILE.imp, "explode" FILE.exp.
inline bool Run(const std::string& folder, const std::string& verb, const std::vector<std::string>& files) {
    std::string cmd = "cd '" + folder + "' && /usr/bin/node pkware_peer.mjs " + verb;
    for (const std::string& f : files) cmd += " '" + f + "'";
    return std::system(cmd.c_str()) == 0;
}

} // namespace pkwaretest
