// The stand-in scanner driver: buffers of the set size that join to the file, the end, a
// failure after n buffers, and the hook run from inside a read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "os/scanner.h"
#include "temp_dir.h"

namespace {

// One file per test in a folder of the process, removed when it ends: ctest runs the tests of
// this program side by side.
std::string Fixture(const std::string& bytes) {
    static const std::string dir = vxtest::MakeProcessTempDir("scanner-");
    const std::string path = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Scanner, BuffersJoinToTheFileAndEnd) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(char(i * 7));
    os::scanner::Setup s;
    s.file = Fixture(bytes);
    s.bufferSize = 300;
    EXPECT_FALSE(os::scanner::Loaded());
    ASSERT_TRUE(os::scanner::Load(s));
    EXPECT_TRUE(os::scanner::Loaded());
    auto read = reinterpret_cast<os::scanner::ReadProc>(os::scanner::ReadWord());
    std::string got;
    uint8_t* d = nullptr;
    int32_t n = 0, r = 0, buffers = 0;
    while ((r = read(&d, &n)) == 0) {
        EXPECT_LE(n, 300);
        got.append(reinterpret_cast<char*>(d), size_t(n));
        ++buffers;
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(buffers, 4);
    EXPECT_EQ(got, bytes);
    reinterpret_cast<os::scanner::NotifyProc>(os::scanner::StartWord())();
    reinterpret_cast<os::scanner::NotifyProc>(os::scanner::CloseWord())();
    EXPECT_EQ(os::scanner::Count().starts, 1);
    EXPECT_EQ(os::scanner::Count().closes, 1);
    EXPECT_EQ(os::scanner::Count().bytes, 1000);
    // Rewound, the same bytes come again.
    os::scanner::Rewind();
    ASSERT_EQ(read(&d, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d), size_t(n)), bytes.substr(0, 300));
    os::scanner::Reset();
    EXPECT_FALSE(os::scanner::Loaded());
}

TEST(Scanner, FailsAfterNBuffersAndRunsTheHookInsideARead) {
    os::scanner::Setup s;
    s.file = Fixture(std::string(100, 'x'));
    s.bufferSize = 10;
    s.failAfter = 3;
    s.hookAt = 2;
    int hooked = 0;
    s.hook = [&](int32_t at) { hooked += at == 2 ? 1 : 100; };
    ASSERT_TRUE(os::scanner::Load(s));
    uint8_t* d = nullptr;
    int32_t n = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(os::scanner::Read(&d, &n), 0);
    EXPECT_EQ(os::scanner::Read(&d, &n), -2);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(hooked, 101);
    os::scanner::Setup missing;
    missing.file = "/nonexistent/scan.bin";
    EXPECT_FALSE(os::scanner::Load(missing));
    s.bufferSize = 0;
    EXPECT_FALSE(os::scanner::Load(s));
    os::scanner::Reset();
}

// Framed data: each buffer whole, a frame longer than what is left ends the data.
TEST(Scanner, FramedBuffersAreHandedOutWhole) {
    const std::string bytes = std::string("\x03\0\0\0abc\x01\0\0\0d\x09\0\0\0ef", 19);
    os::scanner::Setup s;
    s.file = Fixture(bytes);
    s.framed = true;
    ASSERT_TRUE(os::scanner::Load(s));
    uint8_t* d = nullptr;
    int32_t n = 0;
    ASSERT_EQ(os::scanner::Read(&d, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d), size_t(n)), "abc");
    ASSERT_EQ(os::scanner::Read(&d, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d), size_t(n)), "d");
    EXPECT_EQ(os::scanner::Read(&d, &n), 1);
    os::scanner::Reset();
}

} // namespace
