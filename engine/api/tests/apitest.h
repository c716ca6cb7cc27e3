// Fixture of the engine API tests: fresh engine, Windows and per-user folders, a fresh object
// registry with the document hooks, settings read from the empty folder, and a log file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "os/folders.h"
#include "platform/imh_internal.h"
#include "platform/msg_internal.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("api-"));
        dir_ = folders_.dir();
        log_ = dir_ + "/engine.log";
        CFG_CloseLib();
        vx::msg::ResetDisplay();   // the log file is the process's: this test's own
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        OBJ_ResetRegistry();
        DOC_InstallObjectHooks();
        api_ = static_cast<CFG_ApiSettings*>(CFG_GetDefaults(CFG_API, 0));
        ASSERT_NE(api_, nullptr);
    }
    void TearDown() override {
        MSG_Logout();
        vx::msg::ResetDisplay();
        CFG_CloseLib();
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        OBJ_FreeRegistry();
        folders_.Release();
    }
    std::string Log() const {
        std::ifstream in(log_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    vxtest::TempFolders folders_;
    std::string dir_, log_;
    CFG_ApiSettings* api_ = nullptr;
};

// The file tests: the stubs bind the build's plug-ins (the engine folder is the build's), the
// header library is open and the format list built.
class ApiFileTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        os::folders::SetEngine(VX_ENGINE_DIR);
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
        HEL_OpenHeaderLib();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
    }
    void TearDown() override {
        FMT_DestroyFormatList();
        HEL_CloseHeaderLib();
        ApiTest::TearDown();
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
};
