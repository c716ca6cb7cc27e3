// Temporary folders of tests, fuzzers and benchmarks: made under $VX_TEST_TMP (CTest sets it to
// the build tree's "testtmp"), else $TMPDIR, else /tmp, so a run leaves nothing in the user's /tmp.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace vxtest {

inline std::string TempRoot() {
    const char* base = getenv("VX_TEST_TMP");
    if (!base || !*base) base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A new empty folder "<root>/<prefix>XXXXXX"; empty when none could be made.
inline std::string MakeTempDir(const std::string& prefix) {
    const std::string root = TempRoot();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    std::string templ = root + "/" + prefix + "XXXXXX";
    return mkdtemp(templ.data()) ? templ : std::string();
}

// As MakeTempDir, removed with everything in it when the process exits: a fuzzer's folders live
// as long as the process, and libFuzzer ends it with exit(). A forked child that exits leaves
// them to the process that made them.
inline std::string MakeProcessTempDir(const std::string& prefix) {
    static std::mutex lock;
    static std::vector<std::string>* made = nullptr;
    static pid_t owner = 0;
    std::string dir = MakeTempDir(prefix);
    if (dir.empty()) return dir;
    std::lock_guard<std::mutex> hold(lock);
    if (!made) {
        made = new std::vector<std::string>;
        owner = getpid();
        atexit([] {
            if (getpid() != owner) return;
            std::error_code ec;
            for (const std::string& d : *made) std::filesystem::remove_all(d, ec);
        });
    }
    made->push_back(dir);
    return dir;
}

} // namespace vxtest
