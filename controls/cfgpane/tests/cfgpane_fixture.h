// The configuration control's test fixture: fresh Windows and per-user folders holding the
// settings file, the type library registered, one control (which starts the engine), and the
// engine entries the tests stand seams behind.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cfgpane_control.h"
#include "cfgpane_engine.h"
#include "os/folders.h"
#include "os/journal.h"

namespace cfgtest {

using namespace os::com;
using namespace vx::cfgpane;

inline std::string NewTempDir() {
    const char* base = getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::filesystem::create_directories(root);
    std::string t = root + "/cfgpane-XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

struct LibraryRegistered {
    LibraryRegistered() { RegisterTypeLib(&QUORELCONFIGURATIONLib_Library()); }
    ~LibraryRegistered() { Unregister(); }
    static void Unregister() {
        const TypeLibDesc& d = QUORELCONFIGURATIONLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    }
};

inline Ptr<IQuorelConfiguration> MakeConfiguration() {
    Ptr<IQuorelConfiguration> p;
    CreateObject<Configuration>(nullptr, IID_IQuorelConfiguration, p.put_void());
    return p;
}

class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = NewTempDir();
        ASSERT_FALSE(dir_.empty());
        std::filesystem::create_directories(dir_ + "/windows");
        std::filesystem::create_directories(dir_ + "/appdata");
        std::ofstream(dir_ + "/windows/image.ini") << "";
        os::folders::SetWindows(dir_ + "/windows");
        os::folders::SetAppData(dir_ + "/appdata");
        ResetEngineEntries();
        os::journal::Clear();
        control_ = MakeConfiguration();
        ASSERT_TRUE(control_);
        ASSERT_EQ(Configuration::live, 1);
    }
    void TearDown() override {
        control_.reset();
        ResetEngineEntries();
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string SettingsFile() const { return dir_ + "/windows/image.ini"; }
    std::string ReadSettings() const {
        std::ifstream in(SettingsFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    template <class I>
    Ptr<I> As(const IID& iid) const {
        return control_.As<I>(iid);
    }
    LibraryRegistered library_;
    std::string dir_;
    Ptr<IQuorelConfiguration> control_;
};

} // namespace cfgtest
