// WordPerfect documents from the wp2latex package's examples (fetched at test time) against
// libmagic's version, the WPC prefix inside a "PerfectOffice_MAIN" stream made by gsf, and
// QuattroPro, Corel Presentation and Lotus 1-2-3 first records built to their layouts.
#include "family.h"

using namespace recogtest;

namespace {

// Adds two helpers to FamilyTest: one wraps bytes as a stream of a compound file, the other
// returns the whole result, so that tests can check the password flag as well as the number.
class WordPerfectTest : public FamilyTest {
protected:
    // The bytes go into a file named after the stream, in a directory of their own, and gsf runs
    // from inside that directory so that the stream is given as a bare name without a path.
    std::string Ole(const std::string& file, const std::string& stream, const std::string& bytes) {
        std::string sub = Path(file + ".d");
        std::filesystem::create_directories(sub);
        WriteFile(sub + "/" + stream, bytes);
        Make("cd '" + sub + "' && gsf createole '" + Path(file) + "' '" + stream + "'");
        return Path(file);
    }
    // Uses EXPECT because googletest's ASSERT macros need a function that returns void; after a
    // failed call the test goes on with the result as it stands.
    static recog::RecognitionResult Result(const std::string& path) {
        recog::RecognitionResult r;
        EXPECT_EQ(recog::IdentifyFile(path, r), 0);
        return r;
    }
};

// Builds a 26-byte prefix: signature, four zero bytes, product, type, major and minor at offsets 8
// to 11, the key at 12 with its low byte first, then twelve zero bytes. Key 0x1234 becomes 34 12.
// The rest is filled with 'x' up to size; a size below 26 leaves the bare prefix.
std::string Wpc(uint8_t product, uint8_t type, uint8_t major, uint8_t minor, uint16_t key = 0, size_t size = 600) {
    std::string b = std::string("\xFFWPC", 4) + std::string(4, '\0') + char(product) + char(type) + char(major) + char(minor) +
                    char(key & 0xFF) + char(key >> 8) + std::string(12, '\0');
    return b + std::string(size > b.size() ? size - b.size() : 0, 'x');
}

TEST_F(WordPerfectTest, Wp2latexExamplesAgreeWithLibmagic) {
    int status = -1;
    // Needs apt and a reachable package source, so a failure here skips the test instead of
    // failing it.
    Shell("cd '" + dir_ + "' && apt-get download wp2latex >/dev/null 2>&1 && dpkg -x wp2latex_*.deb x", &status);
    if (status != 0) GTEST_SKIP() << "wp2latex package not available";
    const std::string ex = Path("x/usr/share/doc/wp2latex/examples/");
    struct Case {
        const char* file;
        uint32_t number;
        const char* magicVersion;
        int32_t password;
    } cases[] = {{"test5.wp", 375, "v5.1", 0}, {"chars5.wp", 375, "v5.1", 0}, {"chars6.wp", 315, "v2.0", 0}, {"crypt5.wp", 375, "v5.1", 1}};
    for (const Case& c : cases) {
        std::string f = ex + c.file;
        ASSERT_TRUE(std::filesystem::exists(f)) << f;
        std::string magic = Magic(f);
        EXPECT_NE(magic.find(c.magicVersion), std::string::npos) << c.file << ": " << magic;
        auto r = Result(f);
        EXPECT_EQ(r.format, c.number) << c.file;
        EXPECT_EQ(r.passwordProtected, c.password) << c.file;
        EXPECT_EQ(Number(ReadFile(f).substr(0, 4096), "x.bin"), c.number) << c.file;
    }
}

TEST_F(WordPerfectTest, PrefixInDataAndStorage) {
    struct Case {
        uint8_t major, minor;
        uint32_t number;
    } versions[] = {{0, 0, 314}, {0, 1, 375}, {2, 0, 315}, {2, 1, 377}, {2, 2, 316}, {2, 3, 376}, {2, 4, 374}, {9, 9, 374}};
    // Product 1 and type 10 stay fixed, so only the version pair picks the number. The pair is
    // cast to int because a uint8_t would be printed as a character.
    for (const Case& v : versions) EXPECT_EQ(Number(Wpc(1, 10, v.major, v.minor), "x.bin"), v.number) << int(v.major) << int(v.minor);
    recog::RecognitionResult r;
    // A non-zero key must raise the password flag. The buffer is identified directly because the
    // flag has to be read from the full result.
    std::string keyed = Wpc(1, 10, 2, 1, 0x1234);
    recog::IdentifyNamedBuffer(reinterpret_cast<const uint8_t*>(keyed.data()), int32_t(keyed.size()), "x.bin", r);
    EXPECT_EQ(r.format, 377u);
    EXPECT_EQ(r.passwordProtected, 1);
    // 300 bytes are too few for the data test, not for the storage test.
    std::string small = Wpc(1, 10, 2, 1, 0, 300);
    EXPECT_NE(Number(small, "x.bin"), 377u);
    EXPECT_EQ(Result(Ole("small.bin", "PerfectOffice_MAIN", small)).format, 377u);
    // A Corel Presentations 7 prefix in the stream is the Corel module's.
    EXPECT_EQ(Result(Ole("shw.bin", "PerfectOffice_MAIN", Wpc(0x0F, 0x10, 2, 0, 0, 64))).format, 331u);
    // The same product and type must give 331 inside a storage and 330 as plain data; the key 7
    // also has to raise the password flag.
    auto shw = Result(Ole("shwk.bin", "PerfectOffice_MAIN", Wpc(0x01, 0x16, 2, 0, 7, 64)));
    EXPECT_EQ(shw.format, 331u);
    EXPECT_EQ(shw.passwordProtected, 1);
    EXPECT_EQ(Number(Wpc(0x01, 0x16, 2, 0, 0, 40), "x.bin"), 330u);
    Prefixes(Wpc(1, 10, 2, 1));
}

TEST_F(WordPerfectTest, QuattroProAndLotus) {
    auto qp9 = [](uint8_t b22) {
        // 8 + 10 + 4 bytes come first, so b22 lands at offset 22. Its lowest bit decides the
        // expected password flag: 0x10 is open, 0x11 is protected.
        std::string b = std::string("\x01\x00\x0E\x00QPW9", 8) + std::string(10, '\0') + std::string("\x03\x00\x02\x00", 4) + char(b22) +
                        std::string(30, '\0');
        return b;
    };
    auto r = Result(Ole("q9.bin", "NativeContent_MAIN", qp9(0x10)));
    EXPECT_EQ(r.format, 323u);
    EXPECT_EQ(r.passwordProtected, 0);
    r = Result(Ole("q9k.bin", "NativeContent_MAIN", qp9(0x11)));
    EXPECT_EQ(r.format, 323u);
    EXPECT_EQ(r.passwordProtected, 1);
    auto qp = [](uint8_t version) {
        return std::string("\x00\x00\x02\x00", 4) + char(version) + std::string("\x10\xC9\x00\x02\x00\x00\x00\x4C\x00\x02\x00", 11) +
               std::string(30, '\0');
    };
    EXPECT_EQ(Result(Ole("q7.bin", "PerfectOffice_MAIN", qp(0x07))).format, 322u);
    EXPECT_EQ(Number(qp(0x02), "x.bin"), 321u);
    // The heads carry explicit lengths because their zero bytes would end a C string. The last
    // head shares its first twelve bytes with the one for 326, so the bytes from offset 12 on must
    // decide between 326 and 379.
    struct Case {
        std::string head;
        uint32_t number;
    } lotus[] = {
        {std::string("\x00\x00\x02\x00\x04\x04\x06\x00", 8), 324},
        {std::string("\x00\x00\x02\x00\x06\x04\x06\x00", 8), 325},
        {std::string("\x00\x00\x1A\x00\x00\x10\x04\x00\x00\x00\x00\x00\x02\x00", 14), 326},
        {std::string("\x00\x00\x1A\x00\x02\x10\x04\x00\x00\x00\x00\x00\x02\x00", 14), 327},
        {std::string("\x00\x00\x1A\x00\x03\x10\x04\x00\x00\x00\x00\x00\x02\x00", 14), 328},
        {std::string("\x00\x00\x1A\x00\x05\x10\x04\x00\x00\x00\x00\x00\x02\x00", 14), 329},
        {std::string("\x00\x00\x1A\x00\x00\x10\x04\x00\x00\x00\x00\x00\x0C\x00\x02", 15), 379},
    };
    for (const Case& c : lotus) {
        std::string b = c.head + std::string(40, '\x01');
        EXPECT_EQ(Number(b, "x.bin"), c.number);
        Prefixes(b);
    }
}

} // namespace
