// Helpers of the family tests: the module number and engine id of a file or a named block,
// libmagic's word on a file, and a folder of fixtures made by the peer tools.
#pragma once

#include <string>

#include "../server/recog.h"
#include "../server/recog_format.h"
#include "recogtest.h"

namespace recogtest {

// Integers as the bytes of a file: little- and big-endian.
inline std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }
inline std::string Be16(uint16_t v) { return std::string{char(v >> 8), char(v)}; }
inline std::string Be32(uint32_t v) { return Be16(uint16_t(v >> 16)) + Be16(uint16_t(v)); }

class FamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(recog::CreateModules(), 0);
    }
    void TearDown() override {
        recog::DestroyModules();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Runs a peer command; %D stands for the folder.
    void Make(std::string cmd) {
        for (size_t at; (at = cmd.find("%D")) != std::string::npos;) cmd.replace(at, 2, dir_);
        int status = -1;
        std::string out = Shell("( " + cmd + " ) 2>&1", &status);
        ASSERT_EQ(status, 0) << cmd << "\n" << out;
    }
    static uint32_t Number(const std::string& path) {
        recog::RecognitionResult result;
        EXPECT_EQ(recog::IdentifyFile(path, result), 0);
        return result.format;
    }
    // The block under a name, through the extension pass and the data pass.
    static uint32_t Number(const std::string& bytes, const char* name) {
        recog::RecognitionResult result;
        recog::IdentifyNamedBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), name, result);
        return result.format;
    }
    static uint32_t EngineId(uint32_t moduleNumber) {
        int32_t password = 0;
        return recog::MapRecognitionNumber(recog::CatalogueRecognitionNumber(moduleNumber), &password, 3, nullptr);
    }
    static std::string Magic(const std::string& path) {
        std::string out = Shell("file -b '" + path + "'");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // Every prefix of the bytes answers without a fault (the sanitizer build checks reads).
    static void Prefixes(const std::string& bytes) {
        for (size_t n = 0; n <= bytes.size(); n += (n < 4096 ? 1 : 997)) {
            std::string part = bytes.substr(0, n);
            recog::RecognitionResult result;
            recog::IdentifyBuffer(part.empty() ? nullptr : reinterpret_cast<const uint8_t*>(part.data()), int32_t(n), result);
        }
    }
    std::string dir_;
};

// A byte string from a list of pieces placed at offsets, zero-filled to size.
inline std::string Place(size_t size, std::initializer_list<std::pair<size_t, std::string>> pieces) {
    std::string out(size, '\0');
    for (const auto& [at, text] : pieces) out.replace(at, text.size(), text);
    return out;
}

} // namespace recogtest
