// LibreDWG's WebAssembly build, the tests' peer for DWG object maps, from the lock file of
// libredwg_peer/ beside this header (see npm_peer.h).
#pragma once

#include "testsupport/npm_peer.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace libredwgtest {

// The folder holding node_modules/@mlightcad/libredwg-web and the peer script; `base` is a
// folder the caller owns for the process.
inline std::string PeerFolder(const std::string& base, const std::string& scriptDir) {
    static const std::string folder =
        vxtest::InstallNpmPeer(base, scriptDir + "/libredwg_peer", "libredwg-peer",
                               {"libredwg_peer.mjs", "package.json", "package-lock.json"}, "@mlightcad/libredwg-web");
    return folder;
}

// The handles of each file's object map as the peer reads them, in map order; a file the peer
// refuses gives none. `files` are copies the caller owns (the peer writes FILE.handles beside).
inline std::vector<std::vector<uint64_t>> MapHandles(const std::string& folder, const std::vector<std::string>& files) {
    std::string cmd = "cd '" + folder + "' && /usr/bin/node libredwg_peer.mjs handles";
    for (const std::string& f : files) cmd += " '" + f + "'";
    cmd += " 2>/dev/null";
    std::vector<std::vector<uint64_t>> out(files.size());
    if (std::system(cmd.c_str()) != 0) return out;
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i] + ".handles");
        uint64_t h;
        while (in >> h) out[i].push_back(h);
    }
    return out;
}

// The peer's table records of each file ("tables" verb of the peer script), the file's lines
// as they are; a file the peer refuses gives an empty text.
inline std::vector<std::string> Tables(const std::string& folder, const std::vector<std::string>& files) {
    std::string cmd = "cd '" + folder + "' && /usr/bin/node libredwg_peer.mjs tables";
    for (const std::string& f : files) cmd += " '" + f + "'";
    cmd += " >/dev/null 2>&1";
    std::vector<std::string> out(files.size());
    if (std::system(cmd.c_str()) != 0) return out;
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i] + ".tables");
        out[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

} // namespace libredwgtest
