// Inputs a test program makes with slow peers (LibreOffice, ImageMagick), the same in every
// program of a run: the users' build starts a program once a case, and each start made them
// again. The first program to finish them moves a copy whole into the run's folder
// (VX_TEST_TMP, which test.sh empties before a run), and later ones copy that into their own
// folder. Without VX_TEST_TMP every program makes its own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace vxtest {

// Fills `folder` with the files `make` writes into it (true when it made them all), or with a
// copy of an earlier program's under the run's `key`: a key names its inputs, so a changed
// recipe gets a folder of its own. False when neither gave them.
inline bool FromRunCache(const std::string& key, const std::string& folder, const std::function<bool()>& make) {
    namespace fs = std::filesystem;
    const char* run = getenv("VX_TEST_TMP");
    const std::string shared = run && *run ? std::string(run) + "/" + key : "";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!shared.empty() && fs::exists(shared)) {
        fs::copy(shared, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (!ec) return true;
    }
    if (!make()) return false;
    if (!shared.empty()) {
        const std::string part = shared + ".part" + std::to_string(getpid());
        fs::copy(folder, part, fs::copy_options::recursive, ec);
        if (!ec) fs::rename(part, shared, ec);
        if (ec) fs::remove_all(part, ec);
    }
    return true;
}

// A folder holding what `make` writes into the folder it is given, for reading only: the run's
// folder under `key` when an earlier program made it, else made now (and moved there whole);
// `fallback` when the run has no folder (no VX_TEST_TMP). Empty when `make` fails.
inline std::string RunFolder(const std::string& key, const std::string& fallback,
                             const std::function<bool(const std::string&)>& make) {
    namespace fs = std::filesystem;
    const char* run = getenv("VX_TEST_TMP");
    std::error_code ec;
    if (!run || !*run) {
        fs::create_directories(fallback, ec);
        return make(fallback) ? fallback : std::string();
    }
    const std::string shared = std::string(run) + "/" + key;
    if (fs::exists(shared)) return shared;
    const std::string part = shared + ".part" + std::to_string(getpid());
    fs::create_directories(part, ec);
    if (!make(part)) {
        fs::remove_all(part, ec);
        return {};
    }
    fs::rename(part, shared, ec);
    if (ec) fs::remove_all(part, ec);  // another program's came first
    return shared;
}

// A key of a recipe's text (a script's bytes, the commands).
inline std::string RunCacheKey(const std::string& name, const std::string& recipe) {
    return name + "-" + std::to_string(std::hash<std::string>{}(recipe));
}

}  // namespace vxtest
