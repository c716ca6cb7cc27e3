// Notifications and queries to a client in another process: its window and text windows are
// reached through the user's window directory, its section through the runtime folder.
#include "apitest.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/api_capi.h"
#include "vx/api_notify.h"
#include "vx/com.h"

namespace {

namespace win = os::window;
namespace ipc = os::ipc;

// Asks the client to write what it has received to the report file. The client program must use
// the same number.
constexpr uint32_t kDump = win::WM_USER + 1;

// Owns one child process and the handles it reports. The destructor stops the child, so a failed
// ASSERT that leaves the test early does not leave it running.
class ClientProcess {
public:
    bool Start(const std::string& report, const std::string& mode) {
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe, through which it sends its handles.
            dup2(out[1], 1);
            close(out[0]);
            const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_ipc_client";
            execl(exe.c_str(), exe.c_str(), report.c_str(), mode.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit skips the exit handlers and the buffered output
            // copied from the test process.
            _exit(127);
        }
        // With the parent's write end closed, a child that dies early causes an end of file;
        // otherwise the read below would wait forever.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        if (!f) return false;
        // Waits until the child has printed all six numbers, so after a true result its windows
        // exist and can be addressed.
        const bool ok = fscanf(f, "%u %u %u %u %u %u", &window, &list, &combo, &edit, &taker, &thread) == 6;
        fclose(f);
        return ok;
    }
    // Asks the client to close, gives it up to 200 rounds, then kills it. Messages are served
    // while waiting, since the child may still need this process in order to finish.
    void Stop() {
        if (pid_ <= 0) return;
        ipc::PostMessage(window, win::WM_CLOSE, 0, 0);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) ipc::Service(10);
        // If the loop has already collected the child, this call returns -1, not 0, and the kill
        // is skipped.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        // Makes a second Stop do nothing, as when a test stops the client and the destructor
        // follows.
        pid_ = -1;
    }
    ~ClientProcess() { Stop(); }
    uint32_t window = 0, list = 0, combo = 0, edit = 0, taker = 0, thread = 0;

private:
    pid_t pid_ = -1;
};

// A file that does not exist yet gives an empty list, so a test can call this repeatedly until the
// client has written.
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class NotifyProcess : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Set before ipc::Start, so that the socket is made in the test's own folder, and the
        // client started later inherits the same setting.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        API_ResetAdviseRegistry();
        ASSERT_TRUE(ipc::Start());
        win::RegisterClass("VxProcessFrame", win::DefWindowProc);
        frame_ = win::CreateWindow("VxProcessFrame", "frame", 0, 0, win::Rect{0, 0, 100, 100});
        COM_SetFrameWnd(frame_);
        report_ = dir_ + "/report.txt";
    }
    void TearDown() override {
        API_ResetAdviseRegistry();
        COM_SetFrameWnd(0);
        win::DestroyWindow(frame_);
        ipc::Stop();
        win::ClearQueue();
        ApiTest::TearDown();
    }
    win::HWND frame_ = 0;
    std::string report_;
};

TEST_F(NotifyProcess, AClientProcessReadsItsBlock) {
    ClientProcess c;
    ASSERT_TRUE(c.Start(report_, ""));
    EXPECT_TRUE(ipc::IsWindow(c.window));
    EXPECT_EQ(ipc::GetClassName(c.window), "VxIpcClient");
    EXPECT_EQ(ipc::FindWindow("vxipcclient", "client"), c.window);
    ASSERT_EQ(API_RegisterSpecialAdvise(10, 0, c.window, 0, 0, 0x2468), 0);
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* page = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    EXPECT_EQ(API_NotifyChangePage(docwin, page), 0);
    // SendMessage waits for the client's answer, so the report is complete when it returns.
    EXPECT_EQ(ipc::SendMessage(c.window, kDump, 0, 0), 1);
    const auto lines = Lines(report_);
    ASSERT_GE(lines.size(), 1u);
    char expect[400];
    const uint32_t id = OBJ_GetObjectIDTrace(docwin, VX_HERE), pid = OBJ_GetObjectIDTrace(page, VX_HERE);
    std::string hex;
    // The expected block starts as zeros and just the known fields are written, lowest byte first.
    // As all 168 bytes are compared, a stray value in any other place fails the test.
    std::vector<uint8_t> b(168, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 0x075DC09E, 4), put(4, 168, 4), put(10, 2, 2), memcpy(&b[20], "Notify", 6), put(60, 10, 2);
    put(64, 0x2468, 4), put(68, id, 4), put(80, pid, 4);
    // Both expressions belong to the loop: each byte is printed as two digits and appended, 336
    // digits in all.
    for (uint8_t v : b) snprintf(expect, sizeof expect, "%02x", v), hex += expect;
    EXPECT_EQ(lines[0], "N 168 " + hex);

    // The client's text windows in its process get the line.
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, c.list, 0, 4, 0), 0);
    // Text mode needs a window but no clientRef, so 0 passes. The message differs for each kind of
    // text window, from 0 for the list to 3 for the taker.
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, c.combo, 1, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, c.edit, 2, 4, 0), 0);
    ASSERT_EQ(API_RegisterSpecialAdvise(12, 0, c.taker, 3, 4, 0), 0);
    API_NotifyCloseAll();
    EXPECT_EQ(ipc::SendMessage(c.window, kDump, 0, 0), 1);
    EXPECT_EQ(Lines(report_).back(), "L (NOTIFYID:12)  | C (NOTIFYID:12)  | E (NOTIFYID:12)  | T (NOTIFYID:12) ");

    // Once the process is gone its registrations are dropped at the next delivery.
    c.Stop();
    EXPECT_FALSE(ipc::IsWindow(c.window));
    API_NotifyCloseAll();
    // Index 0 with no output record asks whether the list has any entry. NOTFOUND means that one
    // delivery dropped all four text registrations.
    EXPECT_EQ(API_GetAdviseRecord(12, 0, nullptr), VN_ERR_NOTFOUND);
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(NotifyProcess, QueriesToAClientProcess) {
    OBJ_Object* docwin = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    {
        ClientProcess now;
        ASSERT_TRUE(now.Start(report_, "now:0"));
        ASSERT_EQ(API_RegisterSpecialAdvise(100, 0, now.window, 0, 0, 1), 0);
        // Starts at 1 so that the 0 expected below can only come from the client.
        int32_t answer = 1;
        EXPECT_EQ(API_QueryCloseDocwin(docwin, &answer), 0);
        EXPECT_EQ(answer, 0) << "an immediate answer of 0 refuses the close";
        API_ResetAdviseRegistry();
    }
    {
        ClientProcess later;
        ASSERT_TRUE(later.Start(report_, "later:42"));
        ASSERT_EQ(API_RegisterSpecialAdvise(101, 0, later.window, 0, 0, 1), 0);
        int32_t answer = 1;
        EXPECT_EQ(API_QueryTerminate(&answer), 0);
        EXPECT_EQ(answer, 42);
        // The frame must be usable again once the wait for an answer has ended, also when the
        // client died, as tested below.
        EXPECT_TRUE(win::IsWindowEnabled(frame_));
        // Clears the registration while this client still lives, so the next block's query for the
        // same code goes to its own client alone.
        API_ResetAdviseRegistry();
    }
    {
        ClientProcess dies;
        ASSERT_TRUE(dies.Start(report_, "die"));
        ASSERT_EQ(API_RegisterSpecialAdvise(101, 0, dies.window, 0, 0, 1), 0);
        int32_t answer = 5;
        EXPECT_EQ(API_QueryTerminate(&answer), 0) << "a client killed mid-query ends the wait";
        // No answer came, so the value set by the caller stays.
        EXPECT_EQ(answer, 5);
        EXPECT_TRUE(win::IsWindowEnabled(frame_));
    }
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
}

// A process of another user can neither reach this process's socket nor be addressed.
TEST_F(NotifyProcess, AnotherUsersSenderIsRefused) {
    // Switching to another user needs root, so without it the test is skipped.
    if (geteuid() != 0 || system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs root and setpriv";
    ClientProcess c;
    ASSERT_TRUE(c.Start(report_, ""));
    // The socket is named after the process ID of its owner, here the test itself.
    const std::string sock = os::shm::RuntimeFolder() + "/ipc-" + std::to_string(getpid());
    const std::string cmd = "setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c \""
                            "import socket,sys\n"
                            "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
                            "try:\n s.connect(sys.argv[1]); s.send(b'VXIP'+bytes(44)); sys.exit(1)\n"
                            "except OSError: sys.exit(0)\" '" + sock + "'";
    // The script exits with 1 if it could connect and send, and with 0 on an OSError, so 0 means
    // that it was turned away.
    EXPECT_EQ(system(cmd.c_str()), 0) << "the other user's connect must fail";
    EXPECT_EQ(ipc::Service(0), 0);
}

} // namespace

namespace {

// A client API call dispatched for a thread of another process: the result reaches that
// thread's queue by name; a thread of no process of this user gets nothing.
TEST_F(NotifyProcess, ADispatchResultReachesAThreadOfAnotherProcess) {
    ClientProcess c;
    ASSERT_TRUE(c.Start(report_, ""));
    std::vector<uint8_t> b(100, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 0x075DC09Eu, 4);
    put(4, uint32_t(b.size()), 4);
    put(8, 1, 2);
    // Copies the 12 letters of the name; the zeros already in the buffer end it.
    memcpy(&b[20], "GetVXVersion", 12);
    put(60, 10, 2);
    EXPECT_EQ(API_Dispatch(c.thread, b.data()), 1);
    std::vector<std::string> lines;
    // The result is posted, not returned, so the test serves messages for up to 300 rounds and
    // stops as soon as the report has a line.
    for (int i = 0; i < 300 && lines.empty(); ++i) {
        ipc::Service(10);
        lines = Lines(report_);
    }
    ASSERT_EQ(lines.size(), 1u);
    // The client prints the block's address as a plain number. It is valid in this process alone
    // and serves to tell which call the result belongs to.
    EXPECT_EQ(lines[0], "R 0 " + std::to_string(intptr_t(b.data())));
    EXPECT_EQ(API_Dispatch(1, b.data()), 0) << "another user's process";
    c.Stop();
    EXPECT_EQ(API_Dispatch(c.thread, b.data()), 0) << "a process that ended";
}

} // namespace
