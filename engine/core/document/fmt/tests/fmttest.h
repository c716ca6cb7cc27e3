// Shared fixture of the format list, determination and start-up tests: private engine,
// Windows and per-user folders, a fresh library table, and a raster header stand-in that
// answers the colour attributes of the raster formats.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imh_internal.h"
#include "../fmt_internal.h"
#include "vx/later.h"
#include "objects/ui/uicfg_internal.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/obj.h"
#include "testsupport/temp_folders.h"

namespace fmttest {

inline std::string TempRoot() { return vxtest::MakeTempDir("fmt-"); }

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a python3 script with the arguments; its standard output.
inline std::string Python(const std::string& script, const std::vector<std::string>& args) {
    std::string cmd = "/usr/bin/python3 -c '" + script + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class FmtTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TempRoot();
        ASSERT_FALSE(root_.empty());
        for (const char* d : {"engine", "windows", "appdata", "files"})
            std::filesystem::create_directories(root_ + "/" + d);
        engine_ = root_ + "/engine";
        files_ = root_ + "/files";
        CFG_CloseLib();
        os::folders::SetEngine(engine_);
        os::folders::SetWindows(root_ + "/windows");
        os::folders::SetAppData(root_ + "/appdata");
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        os::journal::Clear();
        vx::ui::ResetSwitches();
        vx::later::Reset();
    }
    void TearDown() override {
        FMT_DestroyFormatList();
        CFG_CloseLib();
        vx::later::Reset();
        vx::ui::ResetSwitches();
        SEL_IMH_Free();
        vx::imh::ClearTable();
        os::folders::SetEngine("");
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        vx::imh::ResetFileNames();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The test recogniser in the engine folder under the library table's name.
    void AddRecogniser() const {
        std::filesystem::copy_file(std::string(VX_FMT_PLUGIN_DIR) + "/VX_recog.so", engine_ + "/VX_recog.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // A variable of the bound recogniser; NULL before it is bound.
    template <class T> static T* Probe(const char* name) {
        VXHANDLE m = vx::imh::RowModule(66);
        return m ? reinterpret_cast<T*>(os::module::GetProcAddress(m, name)) : nullptr;
    }

    std::string root_, engine_, files_;
};

} // namespace fmttest
