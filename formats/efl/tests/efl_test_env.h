// What every test of this program shares: the core keeps the settings file it first splits,
// the log it first opens and the temporary folder it first reads, one of each per process.
#pragma once

#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/sel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace efltest {

// The formatted-text library, standing in for the writers' tests: an object is its own plain
// form, and handing a plain form back is counted. One pair of entries serves the process: the
// core binds an entry once.
inline int& PlainFreed() {
    static int n = 0;
    return n;
}
inline void* PlainForm(void* object, int32_t, void*) { return object; }
inline void FreePlain(void*) { ++PlainFreed(); }

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The raster header formats, opened once: each further open logs an initialisation error,
// and the process shares one log.
inline void OpenHeaderFormatsOnce() {
    static const bool opened = [] {
        HEL_OpenHeaderLib();
        return true;
    }();
    (void)opened;
}

// Writes `bytes` as the file at `path`, and gives the path.
inline std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A file storage of the file at `path`; the caller destroys it.
inline OBJ_Object* FileStorage(const std::string& path) {
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// The process's folder (empty on failure), with "tmp" inside it as the temporary folder; it
// goes with the process.
inline const std::string& SharedDir() {
    static const std::string shared = [] {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : ::testing::TempDir();
        std::filesystem::create_directories(root);
        std::string t = root + "/efl-ini-XXXXXX";
        if (!mkdtemp(t.data())) return std::string();
        const std::string tmp = t + "/tmp";
        std::filesystem::create_directories(tmp);
        if (setenv("TMPDIR", tmp.c_str(), 1) != 0 || std::string(FLR_GetTempPath()).rfind(tmp, 0) != 0)
            return std::string();
        // The static string is gone by the time exit handlers registered before it run.
        static const std::string* made = new std::string(t);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*made, ec);
        });
        return t;
    }();
    return shared;
}

// A case's own empty folder "<shared>/<prefix>XXXXXX"; empty on failure.
inline std::string CaseDir(const std::string& prefix) {
    const std::string& shared = SharedDir();
    if (shared.empty()) return std::string();
    std::string t = shared + "/" + prefix + "XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

// The process's settings file and engine log, opened for a case: `logStart` is where the log
// stood, so the case reads only its own lines.
inline ::testing::AssertionResult OpenEngineLog(std::string& log, size_t& logStart) {
    const std::string& shared = SharedDir();
    if (shared.empty()) return ::testing::AssertionFailure() << "no shared folder";
    SEL_SetINIFilename((shared + "/settings.ini").c_str());
    CFG_FreeIniCache();
    MSG_InitStringSubsystem();
    log = shared + "/engine.log";
    if (MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE) != 0)
        return ::testing::AssertionFailure() << "the log did not open";
    logStart = ReadAll(log).size();
    return ::testing::AssertionSuccess();
}

} // namespace efltest
