// Whole files read and written by the core's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vxtest {

// The file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace vxtest
