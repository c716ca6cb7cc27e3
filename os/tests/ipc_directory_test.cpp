// The window directory: a published window is found by its class while it lives; once it is
// destroyed it is found no more, and its entry leaves the runtime folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "os/ipc.h"
#include "os/window.h"
#include "test_support.h"

namespace {

TEST(IpcDirectory, ADestroyedWindowOfOursIsFoundNoMore) {
    vxtest::TempDir tmp;
    const vxtest::RuntimeFolderSet runtime(tmp.path());
    os::ipc::Stop();
    os::window::RegisterClass("IpcDirProbe", os::window::DefWindowProc);
    const os::window::HWND local = os::window::CreateWindow("IpcDirProbe", "probe", 0, 0, os::window::Rect{0, 0, 10, 10});
    ASSERT_NE(local, 0u);
    const os::ipc::HWND shared = os::ipc::Publish(local);
    ASSERT_NE(shared, 0u);
    EXPECT_EQ(os::ipc::FindWindow("IpcDirProbe", ""), shared);
    auto entries = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path()))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    };
    const size_t with = entries();
    os::window::DestroyWindow(local);
    EXPECT_EQ(os::ipc::FindWindow("IpcDirProbe", ""), 0u);
    EXPECT_EQ(entries(), with - 1) << "the entry stays behind";
    EXPECT_FALSE(os::ipc::IsWindow(shared));
    os::ipc::Stop();
}

} // namespace
