/*
 * Checks the printer list as read from a printers.ini in a temporary Windows folder, then with
 * injected failures and with a list set directly. The folder and the list outlast a test, so the
 * ini is written before Reset and both are put back at the end.
 */
#include <gtest/gtest.h>

#include "os/folders.h"
#include "os/os.h"
#include "os/printer.h"
#include "os/profile.h"
#include "test_support.h"

namespace pr = os::printer;

TEST(Printer, ListFromPrintersIniLevelsAndFailures) {
    vxtest::TempDir tmp;
    os::folders::SetWindows(tmp.path());
    ASSERT_TRUE(os::profile::WriteString(tmp / "printers.ini", "Laser", "Driver", "PCL"));
    ASSERT_TRUE(os::profile::WriteString(tmp / "printers.ini", "Laser", "Port", "LPT1:"));
    ASSERT_TRUE(os::profile::WriteString(tmp / "printers.ini", "\\\\srv\\Plan", "Server", "\\\\srv"));
    ASSERT_TRUE(os::profile::WriteString(tmp / "printers.ini", "\\\\srv\\Plan", "Share", "Plan"));
    ASSERT_TRUE(os::profile::WriteString(tmp / "printers.ini", "\\\\srv\\Plan", "Default", "1"));
    pr::Reset();
    std::vector<pr::Printer> list;
    uint32_t count = 0;
    // Without a list to fill, the call still gives the count.
    ASSERT_TRUE(pr::Enumerate(4, nullptr, &count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(pr::Enumerate(2, &list, &count));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Laser");
    EXPECT_EQ(list[0].port, "LPT1:");
    EXPECT_EQ(list[0].attributes, 0u);
    EXPECT_EQ(list[1].share, "Plan");
    EXPECT_EQ(list[1].attributes, (uint32_t)pr::ATTRIBUTE_DEFAULT);

    EXPECT_FALSE(pr::Enumerate(3, &list, &count));
    EXPECT_EQ(os::GetLastError(), (uint32_t)pr::ERROR_INVALID_LEVEL);
    // Error 5 for one call at level 4: the level 5 call passes without using it up, the next level
    // 4 call fails, and the one after succeeds.
    pr::FailNext(5, 4, 1);
    EXPECT_TRUE(pr::Enumerate(5, nullptr, &count));
    EXPECT_FALSE(pr::Enumerate(4, nullptr, &count));
    EXPECT_EQ(os::GetLastError(), 5u);
    EXPECT_TRUE(pr::Enumerate(4, nullptr, &count));

    pr::Set({});
    // Having no printers is a success with a count of 0, not an error.
    EXPECT_TRUE(pr::Enumerate(4, &list, &count));
    EXPECT_EQ(count, 0u);
    pr::Reset();
    os::folders::SetWindows("");
}
