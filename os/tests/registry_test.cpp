// The per-user registry file: keys made with their parents, values read back, lines it
// cannot read kept where they stood, a write only when the last key closes, and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/folders.h"
#include "os/registry.h"
#include "test_support.h"

namespace {

using namespace os::registry;
using vxtest::ReadAll;
using vxtest::TempDir;
using vxtest::WriteAll;

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        os::folders::SetAppData(dir_.path());
        ResetAll();
    }
    void TearDown() override {
        ResetAll();
        os::folders::SetAppData("");
    }
    static std::string Value(HKEY root, const std::string& key) {
        char buf[256] = {};
        int32_t size = int32_t(sizeof buf);
        return RegQueryValueA(root, key, buf, &size) == ERROR_SUCCESS ? buf : "<none>";
    }
    TempDir dir_;
};

TEST_F(Registry, KeysAndValuesSurviveInTheFileWithLinesItCannotRead) {
    // In the file a real tab parts key from value, while a tab inside the value is written as
    // backslash and t. The value below therefore reads back as "kept", a tab, "value".
    WriteAll(FilePath(), "; written by hand\nHKEY_CURRENT_USER\\Software\\Old\tkept\\tvalue\nGARBAGE\tline\\q\n");
    HKEY k = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\A.B", &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, uint32_t(REG_CREATED_NEW_KEY));
    // An empty name sets the key's own value; a name such as "CLSID" sets the value of a subkey,
    // read back below by its longer path.
    ASSERT_EQ(RegSetValueA(k, "", REG_SZ, "the \\ value"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(k, "CLSID", REG_SZ, "{X}"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(k, "Empty", REG_SZ, ""), ERROR_SUCCESS);
    const std::string before = ReadAll(FilePath());
    ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_NE(ReadAll(FilePath()), before) << "written when the last key closes";

    ResetAll();   // read back from the file
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "software\\classes\\a.b"), "the \\ value");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\A.B\\CLSID"), "{X}");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\A.B\\Empty"), "");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Old"), "kept\tvalue");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes"), "") << "parents are made";
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "A.B"), "<none>");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", &k), ERROR_FILE_NOT_FOUND);
    const std::string text = ReadAll(FilePath());
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // old lines still lead the file, unchanged and in order.
    EXPECT_EQ(text.rfind("; written by hand\nHKEY_CURRENT_USER\\Software\\Old\tkept\\tvalue\nGARBAGE\tline\\q\n", 0), 0u)
        << text;

    // A short buffer hears the size needed.
    char small[4];
    int32_t size = int32_t(sizeof small);
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Classes\\A.B", small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12);
    // Names that would make other keys are refused.
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "a\\\\b", REG_SZ, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "a\nb", REG_SZ, "x"), ERROR_INVALID_HANDLE);
}

// A registry file that is there but cannot be read is never replaced by the keys set since:
// every key it held would be lost.
TEST_F(Registry, AFileThatCannotBeReadIsNeverReplaced) {
    const std::string text = "HKEY_CURRENT_USER\\Software\\Old\tkept\n";
    WriteAll(FilePath(), text);
    ASSERT_EQ(chmod(FilePath().c_str(), 0222), 0);
    // The folder stays writable, so replacing the file would be possible and the unreadable file
    // is the sole obstacle.
    ASSERT_EQ(chmod(std::filesystem::path(FilePath()).parent_path().c_str(), 0777), 0);
    // The write runs in a child because giving up root cannot be undone. Its exit code reports
    // back: 0 for a refused write, 1 for one reported done, 2 when the conditions could not be set
    // up.
    pid_t pid = fork();
    if (pid == 0) {
        // Root reads any file: the writer runs as nobody.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        const std::string folder = std::filesystem::path(FilePath()).parent_path();
        if (access(FilePath().c_str(), R_OK) == 0 || access(folder.c_str(), W_OK | X_OK) != 0) _exit(2);
        _exit(RegSetValueA(HKEY_CURRENT_USER, "Software\\New", REG_SZ, "v") == ERROR_SUCCESS ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user who cannot read the file";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported done";
    // Readable again, so that the parent can compare the contents.
    ASSERT_EQ(chmod(FilePath().c_str(), 0644), 0);
    EXPECT_EQ(ReadAll(FilePath()), text);
}

TEST_F(Registry, ASetFailureFailsEveryCallAndWritesNothing) {
    SetFailure(ERROR_ACCESS_DENIED);
    HKEY k = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "X", &k, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(k, 0u);
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "X", REG_SZ, "v"), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    SetFailure(0);
    // The call that failed above now succeeds, so the failure was not remembered.
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "X", REG_SZ, "v"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(FilePath())) << "a value set outside an open key is written at once";
}

} // namespace
