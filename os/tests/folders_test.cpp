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

TEST(Path, PosixPathsTakeTheDriveOfTheirClosestMappedRoot) {
    os::folders::SetDrive('d', "/srv/data");
    os::folders::SetDrive('e', "/srv/data/maps/");
    EXPECT_EQ(os::path::ToDrivePath("/srv/data/x/y.tif"), "D:\\x\\y.tif");
    EXPECT_EQ(os::path::ToDrivePath("/srv/data/maps/road.tif"), "E:\\road.tif");
    EXPECT_EQ(os::path::ToDrivePath("/srv/data"), "D:\\");
    EXPECT_EQ(os::path::ToDrivePath("/srv/database/z"), "C:\\srv\\database\\z") << "whole components only";
    EXPECT_EQ(os::path::ToDrivePath("/"), "C:\\");
    EXPECT_EQ(os::path::ToDrivePath("rel/name"), "rel\\name");
    EXPECT_EQ(os::path::FromWindows(os::path::ToDrivePath("/srv/data/x/y.tif")), "/srv/data/x/y.tif");
    // With C mapped elsewhere, the root is the first letter left unmapped.
    os::folders::SetDrive('a', "/mnt/a");
    os::folders::SetDrive('c', "/srv/cdrive");
    EXPECT_EQ(os::path::ToDrivePath("/tmp/q"), "B:\\tmp\\q");
    for (char d : {'a', 'c', 'd', 'e'}) os::folders::SetDrive(d, "");
}

TEST(Path, FileTimeRoundTripsAtFullResolution) {
    const int64_t ns = 1700000000123456700;
    EXPECT_EQ(os::path::FromFileTime(os::path::ToFileTime(ns)), ns);
    EXPECT_EQ(os::path::ToFileTime(0), 116444736000000000ull);
}
