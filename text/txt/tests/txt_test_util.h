// What the office text tests share: readers run over files of their own folder, their
// batches collected.
#pragma once

#include "ascread.h"
#include "rtfread.h"
#include "etx_test_util.h"

#include "vx/flr.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace txttest {

struct Token {
    int32_t id;
    std::string text;  // a run's bytes, a word's name
    int32_t length;
    int16_t number;
};

inline FLR_FileSpec Spec(const std::string& folder, const std::string& name) {
    FLR_FileSpec s{};
    snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    snprintf(s.name, sizeof s.name, "%s", name.c_str());
    return s;
}

// Every batch of a reader state until the end, then closes it; batches gives the size of each.
template <typename Next>
std::vector<Token> Drain(void* state, Next next, std::vector<int>* batches = nullptr) {
    std::vector<Token> out;
    for (int guard = 0; guard < 100000; ++guard) {
        const EtxToken* t = nullptr;
        int16_t n = 0;
        if (next(state, &t, &n) != 0) break;
        EXPECT_GT(n, 0);
        if (batches) batches->push_back(n);
        for (int i = 0; i < n; ++i) {
            Token k{t[i].id, {}, t[i].length, t[i].number};
            if (t[i].text && t[i].length > 0) {
                const int units = t[i].id == ETX_TOKEN_UNICODE ? 2 * t[i].length : t[i].length;
                k.text.assign(static_cast<const char*>(t[i].text), size_t(units));
            }
            out.push_back(k);
        }
    }
    next(state, nullptr, nullptr);
    return out;
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = etxtest::TempDir("txt");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        etxtest::WriteAll(dir_ + "/" + name, bytes);
        return dir_ + "/" + name;
    }
    std::string dir_;
};

}  // namespace txttest
