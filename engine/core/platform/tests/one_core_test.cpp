// Test programs carry the core's objects themselves. A plug-in that links the core must
// bind to that one copy: the library loaded beside it would be a second core state.
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

#include "imh_testutil.h"
#include "os/module.h"
#include "vx/sel.h"
#include "vx/sel_os.h"

namespace {

int CountCoreLibraries(dl_phdr_info* info, size_t, void* data) {
    const char* name = info->dlpi_name ? strrchr(info->dlpi_name, '/') : nullptr;
    if (name && strcmp(name + 1, "VX2_CORE.so") == 0) ++*static_cast<int*>(data);
    return 0;
}

TEST(OneCore, PluginLinkingTheCoreBindsToTheProgramsCopy) {
    imhtest::EngineFolder engine;
    engine.Add("VX_ex3d.so", "VX_en3d.so");
    VXHANDLE plugin = SEL_IMH_GetLibraryInstance(79, nullptr);
    ASSERT_NE(plugin, 0u);
    auto probe = reinterpret_cast<int32_t (*)()>(os::module::GetProcAddress(plugin, "ProbePlatform"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), SEL_OS_GetPlatform());
    int mapped = 0;
    dl_iterate_phdr(CountCoreLibraries, &mapped);
    EXPECT_EQ(mapped, 0);
}

} // namespace
