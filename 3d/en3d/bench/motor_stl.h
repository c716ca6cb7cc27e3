// The benches' STL: OpenCASCADE's Motor-c meshed by occt-draw finely enough for a million
// triangles and more, read whole; empty (with the reason printed) when it cannot be had.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<char> MotorStl(const char* name) {
    namespace fs = std::filesystem;
    const std::string dir = fs::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string stl = dir + "/m.stl", tcl = dir + "/m.tcl";
    std::ofstream(tcl) << "pload ALL\nrestore /usr/share/opencascade/data/occ/Motor-c.brep s\nincmesh s 0.0005\nwritestl s "
                       << stl << "\nexit\n";
    if (std::system(("occt-draw -b -f " + tcl + " > /dev/null 2>&1").c_str()) != 0 && !fs::exists(stl)) {
        std::printf("occt-draw wrote no STL\n");
        fs::remove_all(dir);
        return {};
    }
    std::ifstream in(stl, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);
    uint32_t n = 0;
    if (bytes.size() >= 84) std::memcpy(&n, bytes.data() + 80, 4);
    if (bytes.size() < 84 || bytes.size() != 84 + size_t(n) * 50) {
        std::printf("not a binary STL\n");
        return {};
    }
    return bytes;
}
