// What tests that drive outside tools share: a command's output, a temporary folder removed when
// the test ends, a whole file's bytes.
#pragma once

#include "temp_dir.h"

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace vxtest {

// The command's standard output; *rc its wait status.
inline std::string Shell(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int s = pclose(p);
        if (rc) *rc = s;
    }
    return out;
}

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) : path_(MakeTempDir(prefix)) {}
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadFileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace vxtest
