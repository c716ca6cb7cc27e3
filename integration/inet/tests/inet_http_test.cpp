// The HTTP upload through the library's own entry against a python3 http.server receiver on
// an ephemeral port of 127.0.0.1: the bytes arrive whole at the remote name, the account only
// as the Basic authorization, and every failure gives its engine code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../inet.h"
#include "http_receiver.h"
#include "os/module.h"
#include "temp_dir.h"

namespace {

using Upload = int32_t (*)(const char*, const char*, const char*, int32_t, const char*, const char*);

std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HttpUpload : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vxtest::MakeTempDir("inet-");
        ASSERT_FALSE(dir_.empty());
        lib_ = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_inet.so");
        ASSERT_NE(lib_, 0u);
        upload_ = reinterpret_cast<Upload>(os::module::GetProcAddress(lib_, "iInternet_HttpUpLoad"));
        ASSERT_NE(upload_, nullptr);
        // The library serves the HTTP upload alone: the other transfers answer as absent.
        EXPECT_EQ(os::module::GetProcAddress(lib_, "iInternet_FtpUpLoad"), nullptr);
        // Every byte value, and more than one piece of the sender's buffer.
        local_ = dir_ + "/drawing one.tif";
        std::string bytes;
        for (int i = 0; i < 200000; ++i) bytes += char((i * 7 + i / 256) & 0xFF);
        std::ofstream(local_, std::ios::binary) << bytes;
        mkdir((dir_ + "/received").c_str(), 0700);
    }
    void TearDown() override {
        Stop();
        if (lib_) os::module::FreeLibrary(lib_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The receiver, which asks for `auth` as the Authorization value when it is given.
    int Start(const char* auth) { return receiver_.Start(INET_TESTS_SRC "/http_receiver.py", dir_ + "/received", auth); }
    void Stop() { receiver_.Stop(); }
    std::string dir_, local_;
    uintptr_t lib_ = 0;
    Upload upload_ = nullptr;
    inettest::Receiver receiver_;
};

TEST_F(HttpUpload, TheFileArrivesWholeAtItsRemoteNameWithTheAccountAsBasicAuthorization) {
    // "me:pa:ss wörd" in base64: the receiver refuses any other value.
    const int port = Start("Basic bWU6cGE6c3Mgd8O2cmQ=");
    ASSERT_GT(port, 0);
    EXPECT_EQ(upload_("127.0.0.1", "me", "pa:ss w\xc3\xb6rd", port, local_.c_str(), "in/copy.tif"), 0);
    EXPECT_EQ(Read(dir_ + "/received/in/copy.tif"), Read(local_));
    // No remote name: the local file's own, escaped on the request line; a folder of the server's name.
    EXPECT_EQ(upload_("http://127.0.0.1/up", "me", "pa:ss w\xc3\xb6rd", port, local_.c_str(), nullptr), 0);
    EXPECT_EQ(Read(dir_ + "/received/up/drawing one.tif"), Read(local_));
    EXPECT_EQ(Read(dir_ + "/received/.requests"),
              "PUT /in/copy.tif 200000\nPUT /up/drawing%20one.tif 200000\n");
    // Another account is refused by the server, nothing stored; no account sends none.
    EXPECT_EQ(upload_("127.0.0.1", "me", "wrong", port, local_.c_str(), "x.tif"), inet::kHttpDenied);
    EXPECT_EQ(upload_("127.0.0.1", nullptr, nullptr, port, local_.c_str(), "x.tif"), inet::kHttpDenied);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/received/x.tif"));
}

TEST_F(HttpUpload, FailuresGiveTheirEngineCodes) {
    const int port = Start(nullptr);
    ASSERT_GT(port, 0);
    struct Case {
        const char* server;
        const char* remote;
        const char* local;
        int32_t result;
    } const cases[] = {
        {"127.0.0.1", "status/404/x", nullptr, inet::kHttpNotFound},
        {"127.0.0.1", "status/500/x", nullptr, inet::kHttpServerError},
        {"127.0.0.1", "status/503/x", nullptr, inet::kHttpOverloaded},
        {"127.0.0.1", "status/302/x", nullptr, inet::kBadResponse},
        {"127.0.0.1", "a", "/no/such/file", inet::kNoLocalFile},
        {"127.0.0.1", "a", "/", inet::kNoLocalFile},
        // Nothing that could change the request passes in the server's name.
        {"127.0.0.1\r\nX-Injected: 1", "a", nullptr, inet::kBadUrl},
        {"me:pw@127.0.0.1", "a", nullptr, inet::kBadUrl},
        {"https://127.0.0.1", "a", nullptr, inet::kBadUrl},
        {"ftp://127.0.0.1", "a", nullptr, inet::kBadUrl},
        {"", "a", nullptr, inet::kBadUrl},
        {"no-such-host.invalid", "a", nullptr, inet::kServerNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upload_(c.server, nullptr, nullptr, port, c.local ? c.local : local_.c_str(), c.remote), c.result)
            << c.server << " " << c.remote;
    // A request line cannot be split through the remote name either.
    EXPECT_EQ(upload_("127.0.0.1", nullptr, nullptr, port, local_.c_str(), "b c\r\nd"), 0);
    EXPECT_EQ(Read(dir_ + "/received/b c\r\nd"), Read(local_));
    // A port where nobody listens, and no port at all.
    const int closed = port;
    Stop();
    EXPECT_EQ(upload_("127.0.0.1", nullptr, nullptr, closed, local_.c_str(), "a"), inet::kCannotConnect);
    EXPECT_EQ(upload_("127.0.0.1", nullptr, nullptr, 0, local_.c_str(), "a"), inet::kBadUrl);
}

TEST(HttpReply, StatusLinesAndTheirResults) {
    struct Case {
        const char* reply;
        int32_t status;
    } const cases[] = {
        {"HTTP/1.1 201 Created\r\n", 201}, {"HTTP/1.0 404\r\n", 404}, {"HTTP/1.1 200", 0},
        {"HTTP/1.1 20x OK\r\n", -1},       {"HTTP/2 200 OK\r\n", -1},  {"HTTP/1.1 2000 OK\r\n", -1},
        {"HTTP/1.1 099 x\r\n", -1},        {"SSH-2.0-x\r\n", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(inet::ReplyStatus(c.reply, strlen(c.reply)), c.status) << c.reply;
    const std::string endless(5000, 'x');
    EXPECT_EQ(inet::ReplyStatus(endless.data(), endless.size()), -1);
    EXPECT_EQ(inet::StatusResult(204), 0);
    EXPECT_EQ(inet::StatusResult(403), inet::kHttpDenied);
    EXPECT_EQ(inet::StatusResult(418), inet::kHttpUnavailable);
    EXPECT_EQ(inet::StatusResult(504), inet::kHttpGatewayTimeout);
}

} // namespace
