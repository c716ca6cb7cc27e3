// The running object table across the user's processes: the first registration of a class
// holds it, a second process hears MK_S_MONIKERALREADYREGISTERED and the first keeps it,
// and a registration left by a process that has gone is taken over.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os/ipc.h"
#include "os/ole.h"
#include "temp_dir.h"

namespace {

using namespace os::com;
using namespace os::ole;

constexpr CLSID kClass{0xB35B5103, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

struct Counted final : IUnknown {
    uint32_t refs = 1;
    HRESULT QueryInterface(const IID&, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
};

// Runs `body` in a child process; its exit status.
template <class F>
int InChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        ResetRunningObjects();   // the parent's registrations are not the child's
        _exit(body());
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A runtime folder of the test's own: other tests' processes register the same names.
class Rot : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = vxtest::MakeTempDir("ole-run-");
        ASSERT_FALSE(run_.empty());
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    }
    void TearDown() override {
        ResetRunningObjects();
        os::ipc::Stop();
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(run_, ec);
    }
    std::string run_;
};

TEST_F(Rot, TheFirstProcessKeepsItsRegistration) {
    Counted app;
    uint32_t cookie = 0;
    ASSERT_EQ(RegisterActiveObject(&app, kClass, ROTFLAGS_REGISTRATIONKEEPSALIVE, &cookie), S_OK);
    EXPECT_EQ(app.refs, 2u);
    IUnknown* found = nullptr;
    ASSERT_EQ(GetActiveObject(kClass, nullptr, &found), S_OK);
    EXPECT_EQ(found, &app);
    found->Release();

    // A second process: told the name is held, it revokes its own and the first still holds it.
    EXPECT_EQ(InChild([] {
                  Counted other;
                  uint32_t c = 0;
                  const HRESULT hr = RegisterActiveObject(&other, kClass, 1, &c);
                  IUnknown* seen = nullptr;
                  const HRESULT get = GetActiveObject(kClass, nullptr, &seen);
                  // The first process's object, reached through a proxy (not called here: the
                  // parent waits and serves nothing).
                  const bool proxy = get == S_OK && seen && seen != &other;
                  if (seen) seen->Release();
                  RevokeActiveObject(c, nullptr);
                  return hr == MK_S_MONIKERALREADYREGISTERED && proxy ? 0 : 1;
              }),
              0);
    ASSERT_EQ(GetActiveObject(kClass, nullptr, &found), S_OK);
    found->Release();
    IRunningObjectTable* rot = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
    IMoniker* name = nullptr;
    ASSERT_EQ(CreateItemMoniker(u"!", u"{B35B5103-2901-101B-A25F-04021C007002}", &name), S_OK);
    EXPECT_EQ(rot->IsRunning(name), S_OK);
    ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    EXPECT_EQ(app.refs, 1u);
    EXPECT_EQ(rot->IsRunning(name), S_FALSE);
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), E_INVALIDARG);

    // A process that registered and ended without revoking leaves nothing that holds.
    EXPECT_EQ(InChild([] {
                  static Counted gone;
                  uint32_t c = 0;
                  return RegisterActiveObject(&gone, kClass, 1, &c) == S_OK ? 0 : 1;
              }),
              0);
    EXPECT_EQ(rot->IsRunning(name), S_FALSE);
    EXPECT_EQ(RegisterActiveObject(&app, kClass, 1, &cookie), S_OK);
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    name->Release();
}

} // namespace
