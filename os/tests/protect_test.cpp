// Sealing secrets with the per-user key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "os/folders.h"
#include "os/protect.h"
#include "test_support.h"

namespace {

// Seals a text for a purpose and checks that it opens again with that same purpose, but not with
// another, after a changed character, or once the key file's mode is loosened. The first Protect
// call makes the key in the temporary app data folder, so that folder must be set before anything
// is sealed.
TEST(Protect, SealsOpensAndRefusesTampering) {
    vxtest::TempDir dir;
    os::folders::SetAppData(dir.path());
    auto sealed = os::protect::Protect("pass word=1", "purpose");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(os::protect::IsSealed(*sealed));
    EXPECT_EQ(sealed->find("pass"), std::string::npos);
    EXPECT_EQ(sealed->find_first_of("=\r\n"), std::string::npos);
    EXPECT_NE(*os::protect::Protect("pass word=1", "purpose"), *sealed); // fresh nonce
    EXPECT_EQ(os::protect::Unprotect(*sealed, "purpose"),
              std::optional<std::string>("pass word=1"));
    EXPECT_FALSE(os::protect::Unprotect(*sealed, "other purpose").has_value());
    std::string bad = *sealed;
    // Choosing between 'A' and 'B' makes sure the character really changes, whatever stood there.
    bad[bad.size() - 3] = bad[bad.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(os::protect::Unprotect(bad, "purpose").has_value());
    EXPECT_FALSE(os::protect::Unprotect("dp1:", "purpose").has_value());
    EXPECT_FALSE(os::protect::Unprotect("plain", "purpose").has_value());

    struct stat st;
    std::string key = dir / "vxos-protect.key";
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A key others can read is not used.
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    // The same sealed text opened above; just the key file's mode has changed since.
    EXPECT_FALSE(os::protect::Unprotect(*sealed, "purpose").has_value());
    EXPECT_FALSE(os::protect::Protect("x", "purpose").has_value());
    os::folders::SetAppData("");
}

} // namespace
