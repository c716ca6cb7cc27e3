// What the peer tests share: the installed sample files, a file's bytes and a folder of the
// test's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace igestest {

// The installed IGES samples that are there.
inline std::vector<std::string> InstalledSamples() {
    std::vector<std::string> out;
    for (const char* f : {"/usr/share/opencascade/data/iges/bearing.iges", "/usr/share/opencascade/data/iges/hammer.iges",
                          "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"})
        if (std::filesystem::exists(f)) out.push_back(f);
    return out;
}

inline std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh folder under the run's test folder, named for the test and the process.
inline std::filesystem::path Folder(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(vxtest::TempRoot()) / (name + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace igestest
