// File transfers through the core's forwarders, with a stand-in internet library under the
// library table's row that records what reaches it.
#include "apitest.h"

#include "os/module.h"
#include "os/window.h"
#include "vx/api_notify.h"
#include "vx/impl.h"
#include "vx/rmm.h"

namespace {

namespace win = os::window;

constexpr int32_t kInternetRow = 48;
// A text that occurs nowhere else in the test's data, so finding it in a log or a notification can
// only mean the password got there.
constexpr const char* kSecret = "s3cr3t-Pw";

// The probe functions fill this by position, with the remote name before the local one. Both
// upload functions receive those two the other way round, so they have to swap them when
// recording.
struct Transfer {
    std::string kind, server, user, password, remote, local;
    int32_t port = -1;
};
// The probe functions are plain function pointers without a context argument, so they share this
// global with the tests. A test sets the result and the extended text before a call and reads the
// transfers and the clean count after it.
struct Heard {
    std::vector<Transfer> transfers;
    int32_t result = 0;
    const char* extended = nullptr;
    int cleans = 0;
} g_heard;

// Keeps a null argument distinguishable from an empty one, and avoids building a std::string from
// null, which is undefined.
std::string Str(const char* s) { return s ? s : "(null)"; }

int32_t FtpDownload(const char* server, const char* user, const char* password, int32_t port, const char* remote,
                    const char* local) {
    g_heard.transfers.push_back({"ftp-get", Str(server), Str(user), Str(password), Str(remote), Str(local), port});
    return g_heard.result;
}
int32_t HttpDownload(const char* server, const char* user, const char* password, int32_t port, const char* remote,
                     const char* local) {
    g_heard.transfers.push_back({"http-get", Str(server), Str(user), Str(password), Str(remote), Str(local), port});
    return g_heard.result;
}
// Unlike the other transfers, this one has an output for an extended error message, placed between
// the port and the file names.
int32_t FtpUpload(const char* server, const char* user, const char* password, int32_t port, char** extended,
                  const char* local, const char* remote) {
    g_heard.transfers.push_back({"ftp-put", Str(server), Str(user), Str(password), Str(remote), Str(local), port});
    // The message goes out in a block of the memory manager, one byte longer than the text for its
    // terminator. With no text set, the caller's pointer is left untouched.
    if (g_heard.extended) {
        *extended = static_cast<char*>(RMM_AllocName(strlen(g_heard.extended) + 1, 1, __FILE__, __LINE__));
        strcpy(*extended, g_heard.extended);
    }
    return g_heard.result;
}
int32_t HttpUpload(const char* server, const char* user, const char* password, int32_t port, const char* local,
                   const char* remote) {
    g_heard.transfers.push_back({"http-put", Str(server), Str(user), Str(password), Str(remote), Str(local), port});
    return g_heard.result;
}
int32_t CleanTemp() {
    ++g_heard.cleans;
    return g_heard.result;
}

class Internet : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // The global outlives a test, so the transfers, result and message of the one before are
        // dropped here.
        g_heard = Heard{};
        // The names are the keys the entries are looked up by. The casts to void* hide the
        // signatures from the compiler, so a changed parameter list in a probe function must be
        // matched by hand with what the core calls.
        const std::pair<const char*, void*> entries[] = {
            {"iFtpInternet_Download", reinterpret_cast<void*>(&FtpDownload)},
            {"iHttpInternet_Download", reinterpret_cast<void*>(&HttpDownload)},
            {"iInternet_FtpUpLoad", reinterpret_cast<void*>(&FtpUpload)},
            {"iInternet_HttpUpLoad", reinterpret_cast<void*>(&HttpUpload)},
            {"iInternet_CleanTempDir", reinterpret_cast<void*>(&CleanTemp)},
        };
        // The entries are registered and the module is announced before it is loaded, since no
        // real library of this name is supplied by the test.
        for (auto& e : entries) os::module::SetSystemEntry(kModule, e.first, e.second);
        os::module::SetSystemModule(kModule, true);
        module_ = os::module::LoadLibrary(kModule);
        ASSERT_NE(module_, 0u);
        vx::imh::ResetStubModules();
        // The row is set after the reset, so the probe's handle is the last thing written to the
        // table.
        vx::imh::SetRowModule(kInternetRow, module_);
        // Uploads check that their local file exists before they call the library, so a real one
        // is needed even though nothing is sent.
        local_ = dir_ + "/up.txt";
        FILE* f = fopen(local_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("data\n", f);
        fclose(f);
    }
    void TearDown() override {
        // The table is cleared before the library is freed, so no row is left holding the handle
        // of an unloaded module.
        vx::imh::ClearTable();
        os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kModule, false);
        ApiTest::TearDown();
    }
    static constexpr const char* kModule = "VX_inet_probe.dll";
    os::Handle module_ = 0;
    std::string local_;
};

// Port 0 asks for the protocol's default: protocol 0 gives 21 and protocol 1 gives 80. A port that
// is given, such as 8080, goes through unchanged.
TEST_F(Internet, DownloadsTakeTheProtocolsPorts) {
    ASSERT_EQ(IMPL_InternetFileDownload("/tmp/x", "ftp.example", "me", kSecret, 0, 0, "a.tif"), 0);
    ASSERT_EQ(IMPL_InternetFileDownload("/tmp/y", "www.example", "", "", 0, 1, "b.tif"), 0);
    ASSERT_EQ(IMPL_InternetFileDownload("/tmp/z", "www.example", nullptr, nullptr, 8080, 1, "c.tif"), 0);
    ASSERT_EQ(g_heard.transfers.size(), 3u);
    const Transfer& ftp = g_heard.transfers[0];
    EXPECT_EQ(ftp.kind, "ftp-get");
    EXPECT_EQ(ftp.port, 21);
    EXPECT_EQ(ftp.password, kSecret) << "the transfer itself gets the password";
    EXPECT_EQ(ftp.remote, "a.tif");
    EXPECT_EQ(ftp.local, "/tmp/x");
    EXPECT_EQ(g_heard.transfers[1].kind, "http-get");
    EXPECT_EQ(g_heard.transfers[1].port, 80);
    EXPECT_EQ(g_heard.transfers[1].user, "(null)") << "an empty user is none";
    EXPECT_EQ(g_heard.transfers[1].password, "(null)");
    EXPECT_EQ(g_heard.transfers[2].port, 8080);
}

TEST_F(Internet, RefusalsInTheirOrder) {
    EXPECT_EQ(IMPL_InternetFileDownload("l", "", "u", "p", 0, 0, "r"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_InternetFileDownload("l", "s", "u", "p", 0, 2, "r"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_InternetFileDownload("l", "s", "u", "p", 0, 2, ""), VN_ERR_FILE_NO_EXIST)
        << "the remote name is looked at before the protocol";
    // An FTP upload needs both a user and a password, while an HTTP upload insists only on the
    // user.
    EXPECT_EQ(IMPL_InternetFileUpload("s", "u", "", 0, local_.c_str(), "r"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_InternetFileUpload("s", "", "p", 0, local_.c_str(), "r"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_InternetFileUpload("s", "u", "p", 0, (dir_ + "/none").c_str(), "r"), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_InternetFileHTTPUpload("", "u", "p", 0, local_.c_str(), "r"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_InternetFileHTTPUpload("s", nullptr, "p", 0, local_.c_str(), "r"), VN_ERR_INVALID_PARAMETERS);
    // Every refusal above must come before the library is called, so nothing may have been
    // recorded yet.
    EXPECT_TRUE(g_heard.transfers.empty());

    // An HTTP upload goes without a password; FTP and HTTP take their ports.
    ASSERT_EQ(IMPL_InternetFileHTTPUpload("www", "u", "", 0, local_.c_str(), ""), 0);
    ASSERT_EQ(IMPL_InternetFileUpload("ftp", "u", kSecret, 0, local_.c_str(), ""), 0);
    ASSERT_EQ(g_heard.transfers.size(), 2u);
    EXPECT_EQ(g_heard.transfers[0].password, "(null)");
    EXPECT_EQ(g_heard.transfers[0].port, 80);
    // An empty remote name reaches the library as null on an upload. A download with an empty
    // remote name is refused, as checked above.
    EXPECT_EQ(g_heard.transfers[0].remote, "(null)");
    EXPECT_EQ(g_heard.transfers[1].port, 21);
    EXPECT_EQ(g_heard.transfers[1].password, kSecret);
}

// One result is fed to three calls, each of which must translate it. With -5210 all of them return
// VN_ERR_FILE_NO_EXIST, and -424242, a code with no entry of its own, falls back to the general
// failure.
TEST_F(Internet, EngineCodesThroughTheResultMap) {
    struct {
        int32_t engine, api;
    } codes[] = {{-5222, VN_ERR_LOGIN_FAILURE}, {-5210, VN_ERR_FILE_NO_EXIST}, {-5240, VN_ERR_FILE_EXISTS},
                 {-424242, VN_ERR_FAILURE}};
    for (auto c : codes) {
        g_heard.result = c.engine;
        EXPECT_EQ(IMPL_InternetFileDownload("l", "s", "u", "p", 0, 1, "r"), c.api) << c.engine;
        EXPECT_EQ(IMPL_InternetFileHTTPUpload("s", "u", "p", 0, local_.c_str(), "r"), c.api) << c.engine;
        EXPECT_EQ(IMPL_FlushDownloadDirectory(), c.api) << c.engine;
    }
    // One flush for each of the four codes, counted before the successful flush below adds a
    // fifth.
    EXPECT_EQ(g_heard.cleans, 4);
    g_heard.result = 0;
    EXPECT_EQ(IMPL_FlushDownloadDirectory(), 0);
}

TEST_F(Internet, PasswordsNeverShowInTheTraceOrToClients) {
    // Clears registrations left by earlier tests, so the list box is the only client when the
    // transfers run.
    API_ResetAdviseRegistry();
    const win::HWND list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    ASSERT_EQ(API_RegisterSpecialAdvise(5, 0, list, 0, 4, 0), 0);
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    // Tracing is on only around the three transfers, and the log is closed before it is read back.
    api_->traceLevel = 5;
    // The calls are made to fail so that the error path is traced too, including the extended
    // message of the FTP upload.
    g_heard.result = -5222;
    g_heard.extended = "530 Login incorrect";
    EXPECT_EQ(IMPL_InternetFileDownload("l", "ftp.example", "me", kSecret, 0, 0, "r"), VN_ERR_LOGIN_FAILURE);
    EXPECT_EQ(IMPL_InternetFileUpload("ftp.example", "me", kSecret, 0, local_.c_str(), "r"), VN_ERR_LOGIN_FAILURE);
    EXPECT_EQ(IMPL_InternetFileHTTPUpload("www.example", "me", kSecret, 0, local_.c_str(), "r"), VN_ERR_LOGIN_FAILURE);
    api_->traceLevel = 0;
    MSG_Logout();
    // The masking must touch only what is shown: the library still has to receive the real
    // password.
    for (const Transfer& t : g_heard.transfers) EXPECT_EQ(t.password, kSecret) << t.kind;
    const std::string log = Log();
    // Looking for the mask as well as for the absence of the text keeps an empty log from passing.
    // The two-letter user id shows as eight asterisks, so the mask does not give away its length.
    EXPECT_NE(log.find("pUserID=********"), std::string::npos) << log;
    EXPECT_EQ(log.find("pUserID=me"), std::string::npos) << log;
    EXPECT_NE(log.find("pPassword=********"), std::string::npos) << log;
    EXPECT_NE(log.find("pExtErrMsg=530 Login incorrect"), std::string::npos) << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    const intptr_t n = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < n; ++i) {
        char text[400] = {};
        win::SendMessage(list, win::LB_GETTEXT, uintptr_t(i), intptr_t(text));
        EXPECT_EQ(std::string(text).find(kSecret), std::string::npos) << text;
    }
    // The registry is reset while the window still exists, so no later notification is sent to a
    // destroyed one.
    API_ResetAdviseRegistry();
    win::DestroyWindow(list);
}

} // namespace
