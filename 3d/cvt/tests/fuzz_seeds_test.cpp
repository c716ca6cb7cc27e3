// The fuzz target's seeds played through its slot drivers: each gives a document that Python's
// zlib and xml.etree read, every reference naming an element that exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../fuzz/cvt_fuzz.h"
#include "test_shell.h"
#include "xgl_read.h"

TEST(CvtFuzzSeeds, EverySeedGivesADocumentPythonReads) {
    const std::filesystem::path seeds = std::filesystem::path(VX_TEST_SOURCE_DIR) / "../fuzz/corpus/slots";
    vxtest::TempFolder dir("cvt-seeds");
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string z = cvtfuzz::PlayDocument(reinterpret_cast<const uint8_t*>(script.data()), script.size());
        ASSERT_FALSE(z.empty()) << e.path();
        EXPECT_TRUE(cvtfuzz::WellFormed(cvttest::Inflate(z))) << e.path();
        const std::string file = dir / (e.path().filename().string() + ".zgl");
        { std::ofstream(file, std::ios::binary) << z; }
        const std::string json =
            vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/xgl_counts.py " + file);
        EXPECT_NE(json.find("\"root\": \"WORLD\""), std::string::npos) << e.path() << json;
        EXPECT_NE(json.find("\"refs_ok\": true"), std::string::npos) << e.path() << json;
        // The staged slots' seed reaches every converter: a mesh at least from each of the eight.
        if (e.path().filename() == "sets") {
            const size_t at = json.find("\"MESH\": ");
            ASSERT_NE(at, std::string::npos) << json;
            EXPECT_GE(std::stoi(json.substr(at + 8)), 8) << json;
        }
        ++n;
    }
    EXPECT_GE(n, 4);
}
