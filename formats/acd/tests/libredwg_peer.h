// LibreDWG's WebAssembly build, the tests' peer for DWG object maps: installed at test time into
// a folder of the process, once, from the lock file beside this header (one version, its
// archive's digest checked by npm, no install scripts run); empty when Node.js, npm or the
// registry is not there. Never linked: run by Node.js over files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace libredwgtest {

// The folder holding node_modules/@mlightcad/libredwg-web and the peer script; `base` is a
// folder the caller owns for the process.
inline std::string PeerFolder(const std::string& base, const std::string& scriptDir) {
    static std::string folder;
    static bool tried = false;
    if (tried) return folder;
    tried = true;
    if (!std::filesystem::exists("/usr/bin/node") || !std::filesystem::exists("/usr/bin/npm")) return folder;
    const std::string dir = base + "/libredwg-peer";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const char* name : {"libredwg_peer.mjs", "package.json", "package-lock.json"}) {
        std::filesystem::copy_file(scriptDir + "/libredwg_peer/" + name, dir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return folder;
    }
    const std::string cmd = "cd '" + dir + "' && /usr/bin/npm ci --ignore-scripts --no-audit --no-fund "
                            "--loglevel=error >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir + "/node_modules/@mlightcad/libredwg-web"))
        folder = dir;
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

} // namespace libredwgtest
