// Small helpers shared by the os layer's tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vxtest {

// A fresh folder under $VX_TEST_TMP (else $TMPDIR, else /tmp), removed at the end.
class TempDir {
public:
    TempDir() {
        const char* base = getenv("VX_TEST_TMP");
        if (!base || !*base) base = getenv("TMPDIR");
        std::string root = base && *base ? base : "/tmp";
        std::filesystem::create_directories(root);
        std::string templ = root + "/os-XXXXXX";
        if (mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// XDG_RUNTIME_DIR set to a test's folder while this lives, then as it was: left set, it would
// name a removed folder that later programs of the run (dconf under a peer) make again.
class RuntimeFolderSet {
public:
    explicit RuntimeFolderSet(const std::string& dir) {
        if (const char* v = getenv("XDG_RUNTIME_DIR")) old_ = v, had_ = true;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~RuntimeFolderSet() { had_ ? setenv("XDG_RUNTIME_DIR", old_.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR"); }
    RuntimeFolderSet(const RuntimeFolderSet&) = delete;
    RuntimeFolderSet& operator=(const RuntimeFolderSet&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

inline std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// What the shell command printed, its errors included.
inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return "popen failed";
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

} // namespace vxtest
