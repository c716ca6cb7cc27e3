// What the office text tests share: readers run over files of their own folder, their
// batches collected.
#pragma once

#include "ascread.h"
#include "rtfread.h"
#include "etx_test_util.h"

#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cctype>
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

// The letters and digits of a text as words, for comparisons beside a peer's text; with
// utf8Letters every byte beyond ASCII belongs to a word too (accented letters in UTF-8).
inline std::vector<std::string> WordsOf(const std::string& s, bool utf8Letters = false) {
    std::vector<std::string> out;
    std::string cur;
    for (unsigned char c : s) {
        if (std::isalnum(c) || (utf8Letters && c >= 0x80)) {
            cur += char(c);
        } else if (!cur.empty()) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The share of part's words that whole holds in the same order.
inline double InOrderShare(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0, found = 0;
    for (const std::string& w : part) {
        size_t k = at;
        while (k < whole.size() && whole[k] != w) ++k;
        if (k < whole.size()) ++found, at = k + 1;
    }
    return part.empty() ? 0 : double(found) / double(part.size());
}

// The engine's log for this test program: the engine keeps the first log file a process
// names, so every test logs to this one and reads what its own calls added.
class ProcessLog {
public:
    static ProcessLog& Get() {
        static ProcessLog log;
        return log;
    }
    const std::string& path() const { return path_; }
    // Logs in and notes where the test's own lines will start.
    void Begin() {
        start_ = etxtest::ReadAll(path_).size();
        MSG_Login(path_.c_str(), MSG_MODE_LOG);
    }
    // Logs out and gives the lines written since Begin.
    std::string End() {
        MSG_Logout();
        const std::string all = etxtest::ReadAll(path_);
        return all.size() > start_ ? all.substr(start_) : std::string();
    }
    ~ProcessLog() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    ProcessLog() : dir_(etxtest::TempDir("txtlog")), path_(dir_ + "/engine.log") {}
    std::string dir_, path_;
    size_t start_ = 0;
};

}  // namespace txttest
