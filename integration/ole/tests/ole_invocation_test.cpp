// A command line forwarded to a running engine arrives as one execute string on its DDE
// service; a line that could break out of the quoted argument is refused and journalled.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/dde.h"
#include "os/ipc.h"
#include "os/journal.h"
#include "os/module.h"
#include "vx/types.h"
#include "temp_dir.h"

namespace {

namespace dde = os::dde;

// Lets the test process stand in for the running engine and records what the OLE library sends it.
// SetUp registers a DDE server under the service and topic names, with Engine as its callback, and
// Process finds the library entry that forwards a command line. A forwarded line travels through
// DDE back into Engine, which appends the string to g.executes for the test to compare. The shared
// g is cleared before the server starts, because its handles belong to that server.
struct Heard {
    uint32_t server = 0;
    dde::HSZ service = 0, topic = 0;
    std::vector<std::string> executes;
} g;

// For a connect, b carries the service and a the topic; CmpStringHandles gives 0 for equal names,
// so a conversation is accepted when both match.
uintptr_t Engine(uint32_t type, uint32_t, dde::HCONV, dde::HSZ a, dde::HSZ b, dde::HDDEDATA data, uintptr_t,
                 uintptr_t) {
    switch (type) {
    case dde::XTYP_CONNECT: return dde::CmpStringHandles(b, g.service) == 0 && dde::CmpStringHandles(a, g.topic) == 0;
    case dde::XTYP_EXECUTE: {
        // A null buffer makes GetData report the size, and the second call copies the bytes.
        // Storing c_str() cuts the string at its first zero byte, so the terminator sent with the
        // data does not upset the comparisons.
        std::string s(dde::GetData(data, nullptr, 0, 0), '\0');
        dde::GetData(data, s.data(), uint32_t(s.size()), 0);
        g.executes.push_back(s.c_str());
        return dde::DDE_FACK;
    }
    default: return 0;
    }
}

using ProcessFn = int32_t (*)(VXLPARAM, const char*);

ProcessFn Process() {
    static ProcessFn fn = [] {
        os::Handle m = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_ole.so");
        return m ? reinterpret_cast<ProcessFn>(os::module::GetProcAddress(m, "iOLE_ProcessInvocation")) : nullptr;
    }();
    return fn;
}

class Invocation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Process(), nullptr);
        runtime_ = vxtest::MakeTempDir("vxoleinv");
        ASSERT_FALSE(runtime_.empty());
        // Set before Initialize, so that this test's services publish in its own new folder.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        g = Heard{};
        ASSERT_EQ(dde::Initialize(&g.server, Engine, dde::APPCMD_FILTERINITS), 0u);
        g.service = dde::CreateStringHandle(g.server, "vexilor", dde::CP_WINANSI);
        g.topic = dde::CreateStringHandle(g.server, "imaging", dde::CP_WINANSI);
        ASSERT_EQ(dde::NameService(g.server, g.service, 0, dde::DNS_REGISTER), 1u);
        os::journal::Clear();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
    }
    void TearDown() override {
        dde::Uninitialize(g.server);
        os::ipc::Stop();
        // The runtime folder holds what the services published: it goes whole.
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
    }
    std::string runtime_, cwd_;
};

TEST_F(Invocation, TheLineArrivesAsTheExecuteString) {
    EXPECT_EQ(Process()(0, "-Dxpage \"one\".tif"), 0);
    ASSERT_EQ(g.executes.size(), 1u);
    // The leading -Dx is dropped, the current folder goes in after -b, and a quote in the line
    // gains a backslash.
    EXPECT_EQ(g.executes[0], "[ShowVexilor(1)][ProcessCmdLine(\"-b " + cwd_ + " page \\\"one\\\".tif\")]");
    EXPECT_EQ(Process()(0, "C:\\scans\\a.tif"), 0) << "a backslash before anything but a quote stays";
    ASSERT_EQ(g.executes.size(), 2u);
    EXPECT_EQ(g.executes[1], "[ShowVexilor(1)][ProcessCmdLine(\"-b " + cwd_ + " C:\\scans\\a.tif\")]");
}

TEST_F(Invocation, LinesThatWouldBreakOutAreRefused) {
    // A final backslash would escape the closing quote, and one before a quote would pair up with
    // the added escape; the last two lines hold control characters.
    for (const char* line : {"folder\\", "a\\\"x\")][Quit()][(\"", "two\nlines", "tab\there"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Process()(0, line), -1);
    }
    EXPECT_TRUE(g.executes.empty());
    EXPECT_EQ(os::journal::Of("ole").size(), 4u);
}

} // namespace
