// occt-draw as the peer of the read tests: it builds a compound `c` from the given Draw
// commands, writes it as IGES (curves, not faces) and reads that file back, answering the
// optimal bounding box of the shape it read.
#pragma once

#include "files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace igestest {

// True when `out` was written and `box` holds x0 y0 z0 x1 y1 z1; `log` is occt-draw's output.
inline bool OcctWriteAndBound(const std::filesystem::path& dir, const std::string& shapes, const std::string& out,
                              double box[6], std::string* log) {
    std::ofstream(dir / "w.tcl") << "pload MODELING DATAEXCHANGE\n" << shapes
                                 << "param write.iges.brep.mode 0\nbrepiges c " << out << "\n"
                                 << "igesread " << out << " r *\nputs \"BOX [bounding -optimal r]\"\n";
    *log = vxtest::Shell("cd '" + dir.string() + "' && timeout 120 occt-draw -b -f w.tcl 2>&1");
    const size_t at = log->find("BOX ");
    return std::filesystem::exists(out) && at != std::string::npos &&
           std::sscanf(log->c_str() + at + 4, "%lf %lf %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3], &box[4],
                       &box[5]) == 6;
}

}  // namespace igestest
