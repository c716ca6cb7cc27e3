#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include "os/journal.h"
#include "os/module.h"
#include "os/process.h"
#include "test_support.h"

namespace {

const std::string kEngine = VX_ENGINE_DIR;
const std::string kTestMod = kEngine + "/vx_testmod.so";

using WhereFn = const char* (*)();
using AddFn = int (*)(int, int);

bool Mapped(const std::string& file) {
    void* dl = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl) dlclose(dl);
    return dl != nullptr;
}

std::string Real(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

} // namespace

TEST(Module, ALibraryCallingAMissingFunctionDoesNotLoad) {
    // Bound lazily it would load, and end the process at that call; it is refused instead.
    const std::string file = std::string(VX_LDPATH_DIR) + "/vx_unresolved.so";
    ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;
    EXPECT_EQ(os::module::LoadLibrary(file), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);
    EXPECT_FALSE(Mapped(file));
    // Its sibling without that call loads as before.
    os::Handle h = os::module::LoadLibrary(std::string(VX_LDPATH_DIR) + "/vx_pathonly.so");
    EXPECT_NE(h, 0u);
    os::module::FreeLibrary(h);
}

TEST(Module, LoadsFromTheEngineFolderAndCountsReferences) {
    ASSERT_FALSE(Mapped(kTestMod));
    EXPECT_EQ(os::module::GetModuleHandle("vx_testmod"), 0u) << "asking must not load";
    EXPECT_FALSE(Mapped(kTestMod));

    os::Handle h = os::module::LoadLibrary(kTestMod);
    ASSERT_NE(h, 0u);
    auto where = reinterpret_cast<WhereFn>(os::module::GetProcAddress(h, "vx_testmod_where"));
    auto add = reinterpret_cast<AddFn>(os::module::GetProcAddress(h, "vx_testmod_add"));
    ASSERT_TRUE(where && add);
    EXPECT_STREQ(where(), "engine");
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(os::module::GetModuleFileName(h), Real(kTestMod));
    EXPECT_EQ(os::module::GetOwnProcAddress(h, "vx_testmod_add"), reinterpret_cast<void*>(add));

    // The names the engine's tables and the platform use all reach the same module.
    for (const char* name : {"vx_testmod", "VX_TESTMOD.DLL", "vx_testmod.so", "Vx_TestMod.Dll"})
        EXPECT_EQ(os::module::GetModuleHandle(name), h) << name;
    EXPECT_EQ(os::module::LoadLibrary(kEngine + "/VX_TESTMOD.DLL"), h);
    EXPECT_EQ(os::module::LoadLibrary(kEngine + "\\vx_testmod.dll"), h);

    // Three references: unloaded only by the third FreeLibrary.
    EXPECT_TRUE(os::module::FreeLibrary(h));
    EXPECT_TRUE(os::module::FreeLibrary(h));
    EXPECT_TRUE(Mapped(kTestMod));
    EXPECT_EQ(os::module::GetModuleHandle("vx_testmod"), h);
    EXPECT_TRUE(os::module::FreeLibrary(h));
    EXPECT_FALSE(Mapped(kTestMod));
    EXPECT_EQ(os::module::GetModuleHandle("vx_testmod"), 0u);
    EXPECT_FALSE(os::module::FreeLibrary(h));
    EXPECT_EQ(os::module::GetProcAddress(h, "vx_testmod_add"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);

    // A later load gets a new handle, so the stale one never reaches it.
    os::Handle again = os::module::LoadLibrary(kTestMod);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, h);
    os::module::FreeLibrary(again);
}

// Its own entries only, not those of the libraries it brings: this library's, not the C
// library's that a look-up through the library also finds.
TEST(Module, OwnEntriesAreThoseTheLibraryDefines) {
    os::Handle h = os::module::LoadLibrary(kEngine + "/VX_OS.so");
    ASSERT_NE(h, 0u);
    void* own = os::module::GetProcAddress(h, "_ZN2os12GetLastErrorEv");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(os::module::GetOwnProcAddress(h, "_ZN2os12GetLastErrorEv"), own);
    EXPECT_NE(os::module::GetProcAddress(h, "malloc"), nullptr);
    EXPECT_EQ(os::module::GetOwnProcAddress(h, "malloc"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(os::module::GetOwnProcAddress(h, "vx_no_such_entry"), nullptr);
    os::module::FreeLibrary(h);
}

TEST(Module, MissingLibraryOrEntryAnswersNullAndLogsNothing) {
    vxtest::TempDir tmp;
    vxtest::WriteAll(tmp / "notalib.so", "this is not an ELF file\n");
    os::journal::Clear();
    os::journal::Record("marker", "before");
    const struct {
        std::string name;
    } cases[] = {
        {"vx_testmod.so"},            // relative: the search path is never used
        {"./vx_testmod.so"},
        {""},
        {kEngine + "/vx_missing.so"},
        {"/nonexistent/folder/vx_testmod.so"},
        {tmp / "notalib.so"},
        {kEngine},                    // a folder
        {"SHFOLDER.DLL"},             // a virtual system module, absent by default
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        os::SetLastError(0);
        EXPECT_EQ(os::module::LoadLibrary(c.name), 0u) << c.name;
        EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND) << c.name;
    }
    os::Handle h = os::module::LoadLibrary(kTestMod);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(os::module::GetProcAddress(h, "vx_no_such_entry"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(os::module::GetProcAddress(h, ""), nullptr);
    EXPECT_EQ(os::module::GetModuleHandle("vx_missing"), 0u);
    os::module::FreeLibrary(h);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(os::journal::Entries().size(), 1u);
    EXPECT_EQ(os::journal::Entries()[0].kind, "marker");
}

TEST(Module, FindsLibrariesTheDynamicLinkerMappedAndKeepsThem) {
    os::Handle h = os::module::GetModuleHandle("VX_OS.DLL");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(os::module::GetModuleFileName(h), Real(kEngine + "/VX_OS.so"));
    EXPECT_NE(os::module::GetProcAddress(h, "_ZN2os12GetLastErrorEv"), nullptr);
    // A handle that was only asked for holds no load reference: freeing it unloads nothing.
    EXPECT_TRUE(os::module::FreeLibrary(h));
    EXPECT_TRUE(Mapped(kEngine + "/VX_OS.so"));
    EXPECT_EQ(os::module::GetModuleHandle("vx_os"), h);
}

// The dynamic linker reads LD_LIBRARY_PATH when a process starts, so a fresh process runs
// the loader with a folder on it that holds vx_testmod.so (a different build) and
// vx_pathonly.so (in no other folder).
TEST(Module, LibrariesOnlyOnLdLibraryPathAreNeverLoaded) {
    vxtest::TempDir tmp;
    const std::string out = tmp / "probe.txt";
    os::process::StartInfo si;
    si.program = VX_MODULE_PROBE;
    si.stdoutFile = out;
    si.args = {
        "N:vx_pathonly.so",
        "H:vx_pathonly",
        "N:vx_pathonly.so",
        "L:vx_testmod.so",
        "L:vx_pathonly.so",
        "L:" + kEngine + "/vx_pathonly.so",
        "L:" + kEngine + "/vx_testmod.so",
        "D:vx_pathonly.so",   // the folder is live: the search path does find it
    };
    const char* old = getenv("LD_LIBRARY_PATH");
    std::string saved = old ? old : "";
    setenv("LD_LIBRARY_PATH", VX_LDPATH_DIR, 1);
    int code = os::process::Run(si, 20000);
    if (old)
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    ASSERT_EQ(code, 0);
    EXPECT_EQ(vxtest::ReadAll(out),
              "unmapped\n"
              "none\n"
              "unmapped\n"
              "none\n"
              "none\n"
              "none\n"
              "engine\n"
              "ldpath\n");
}

TEST(Module, VirtualSystemModulesSwitchOnAndOff) {
    static int calls;
    calls = 0;
    struct Fake {
        static int Entry() { return ++calls; }
    };
    EXPECT_TRUE(os::module::IsSystemModule("SHFOLDER.DLL"));
    EXPECT_TRUE(os::module::IsSystemModule("gdiplus.dll"));
    EXPECT_FALSE(os::module::IsSystemModule("vx_testmod"));
    EXPECT_EQ(os::module::LoadLibrary("C:\\WINDOWS\\system32\\SHFOLDER.DLL"), 0u);

    os::module::SetSystemModule("SHFOLDER.DLL", true);
    os::module::SetSystemEntry("SHFOLDER.DLL", "SHGetFolderPathA", reinterpret_cast<void*>(&Fake::Entry));
    // The engine asks by bare name or by a path into the engine or the Windows folder.
    os::Handle h = os::module::LoadLibrary("SHFOLDER.DLL");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(os::module::LoadLibrary(kEngine + "/shfolder.dll"), h);
    EXPECT_EQ(os::module::GetModuleHandle("shfolder"), h);
    auto fn = reinterpret_cast<int (*)()>(os::module::GetProcAddress(h, "SHGetFolderPathA"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 1);
    EXPECT_EQ(os::module::GetProcAddress(h, "SHGetFolderPathW"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);

    // A present module with no entries registered loads but binds nothing.
    os::module::SetSystemModule("gdiplus.dll", true);
    os::Handle g = os::module::LoadLibrary(kEngine + "/gdiplus.dll");
    ASSERT_NE(g, 0u);
    EXPECT_EQ(os::module::GetProcAddress(g, "GdiplusStartup"), nullptr);

    // Switched off: gone for new loads, lookups and the handles taken before.
    os::module::SetSystemModule("SHFOLDER.DLL", false);
    os::module::SetSystemModule("gdiplus.dll", false);
    EXPECT_EQ(os::module::LoadLibrary("SHFOLDER.DLL"), 0u);
    EXPECT_EQ(os::module::GetModuleHandle("SHFOLDER.DLL"), 0u);
    EXPECT_EQ(os::module::GetProcAddress(h, "SHGetFolderPathA"), nullptr);
    EXPECT_FALSE(os::module::FreeLibrary(g));
    os::module::SetSystemModule("gdiplus.dll", true);   // its default
}

TEST(Module, AProbedModuleIsAskedAtEachLoad) {
    static bool present;
    present = false;
    os::module::SetSystemModule("vx_probed.dll", true);
    os::module::SetSystemProbe("vx_probed.dll", [] { return present; });
    EXPECT_EQ(os::module::LoadLibrary("vx_probed.dll"), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND);
    present = true;
    const os::Handle h = os::module::LoadLibrary("vx_probed.dll");
    EXPECT_NE(h, 0u);
    os::module::FreeLibrary(h);
    os::module::SetSystemProbe("vx_probed.dll", nullptr);
    os::module::SetSystemModule("vx_probed.dll", false);
}

// The document filters' modules are registered when one of them is first named: every one of
// their names answers as a system module, a near name does not, and a switch set by the first
// ask is not undone by the registering.
TEST(Module, FilterModulesAnswerFromTheirFirstName) {
    os::module::SetSystemModule("W703F32W.DLL", false);
    EXPECT_EQ(os::module::LoadLibrary("W703F32W.DLL"), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND);
    os::module::SetSystemModule("W703F32W.DLL", true);
    const struct {
        const char* name;
        bool system;
    } cases[] = {
        {"AUTO32W.DLL", true}, {"W019T32W.DLL", true}, {"W002F32W.DLL", true}, {"w801f32w", true},
        {"C:\\WINDOWS\\system32\\W063F32W.DLL", true}, {"W001F32W.DLL", false}, {"W019F32W.DLL", false},
        {"W02XF32W.DLL", false}, {"W0002F32W.DLL", false}, {"W002T32W.DLL", false},
    };
    for (const auto& c : cases) EXPECT_EQ(os::module::IsSystemModule(c.name), c.system) << c.name;
}
