#include <gtest/gtest.h>

#include "os/folders.h"
#include "os/path.h"

TEST(Folders, EngineFolderIsTheLibraryFolder) {
    os::folders::Reload();
    EXPECT_TRUE(os::path::Exists(os::path::Join(os::folders::Engine(), "VX_OS.so")))
        << os::folders::Engine();
}

TEST(Path, WindowsNamesMapThroughTheDriveTable) {
    os::folders::SetDrive('c', "/srv/cdrive");
    EXPECT_EQ(os::path::FromWindows("C:\\MAPS\\ROAD.TIF"), "/srv/cdrive/MAPS/ROAD.TIF");
    EXPECT_EQ(os::path::FromWindows("maps\\road.tif"), "maps/road.tif");
    EXPECT_EQ(os::path::FromWindows("/already/posix"), "/already/posix");
    os::folders::SetDrive('c', "");
    EXPECT_EQ(os::path::FromWindows("c:\\x"), "/x");
}

TEST(Path, FileTimeRoundTripsAtFullResolution) {
    const int64_t ns = 1700000000123456700;
    EXPECT_EQ(os::path::FromFileTime(os::path::ToFileTime(ns)), ns);
    EXPECT_EQ(os::path::ToFileTime(0), 116444736000000000ull);
}
