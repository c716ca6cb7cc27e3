// The engine's automation objects: the application object found in the running object table,
// its members' results, the client API block carried by CallServer through the tenth slot,
// a second process calling through the dispatch channel, and the type library's absence.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/com.h"
#include "os/folders.h"
#include "os/ipc.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/ole.h"
#include "os/registry.h"
#include "os/window.h"
#include "vexilor.h"
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/rmm.h"
#include "vx/types.h"
#include "temp_dir.h"

namespace {

using namespace os::com;
namespace win = os::window;

// Differs from the document class id in its first group only, 5103 against 5100. Every
// running-table lookup in these tests uses this id.
constexpr CLSID kApplication{0xB35B5103, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

// Pointers into the engine's OLE library, found by name at run time. Ole() hands the struct out
// only when all six are set, so the tests call them without a null check.
struct Entries {
    int32_t (*init)(VXHANDLE, const char*, int32_t);
    int32_t (*uninit)();
    int32_t (*setFrame)(VXHANDLE);
    int32_t (*automation)();
    int32_t (*lock)(int32_t);
    int32_t (*lockCount)();
};

// F is deduced from the field, so the cast follows whatever signature Entries declares and nothing
// checks it against the export. A change to an exported signature has to be repeated there by
// hand.
template <class F>
void Bind(os::Handle m, const char* name, F*& out) {
    out = reinterpret_cast<F*>(os::module::GetProcAddress(m, name));
}

// The load happens once per process and its outcome is kept, so a failed first call gives null to
// every later test as well. The engine library is not unloaded between tests, which means its
// state has to be undone through uninit.
const Entries* Ole() {
    static Entries e{};
    static bool ok = [] {
        os::Handle m = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_ole.so");
        if (!m) return false;
        Bind(m, "iOLE_Initialize", e.init);
        Bind(m, "iOLE_Uninitialize", e.uninit);
        Bind(m, "iOLE_SetFrameWindow", e.setFrame);
        Bind(m, "iOLE_IsAutomationInvocation", e.automation);
        Bind(m, "iOLE_LockVexilor", e.lock);
        Bind(m, "iOLE_GetLockCount", e.lockCount);
        return e.init && e.uninit && e.setFrame && e.automation && e.lock && e.lockCount;
    }();
    return ok ? &e : nullptr;
}

// Globals because a window procedure receives no test pointer. SetUp zeroes the count only, so
// read g_closeParam after g_closes has shown that a WM_CLOSE arrived.
int g_closes = 0;
uintptr_t g_closeParam = 0;
// WM_CLOSE is counted and answered with 0 instead of going on to the default handling, so the
// frame is still there for TearDown to destroy.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_CLOSE) {
        ++g_closes;
        g_closeParam = wp;
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

// A client API block: the header, the command's name, room for its answer.
std::vector<uint8_t> Block(const char* name, uint32_t size) {
    // The size is both the allocation and the length written in the header. It has to reach past
    // offset 20 plus the name and its terminator, since the copy below is bounded by 40 bytes and
    // not by the vector.
    std::vector<uint8_t> b(size, 0);
    const uint32_t version = 0x075DC09E;
    // Both numbers go in lowest byte first, whatever the host's order: a size of 100 becomes 64 00
    // 00 00 in hex at offsets 4 to 7, and the version becomes 9E C0 5D 07 at 0 to 3.
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(version >> (8 * i)), b[size_t(4 + i)] = uint8_t(size >> (8 * i));
    b[8] = 1;
    snprintf(reinterpret_cast<char*>(&b[20]), 40, "%s", name);
    return b;
}

// Copies the bytes, so later writes into the array do not reach the vector. The caller owns the
// result and either hands it to Variant::OwnArray or destroys it; null means the array could not
// be created.
SafeArray* ArrayOf(const std::vector<uint8_t>& b) {
    SafeArray* a = SafeArrayCreateVector(VT_UI1, 0, uint32_t(b.size()));
    if (a) memcpy(a->data, b.data(), b.size());
    return a;
}

class OleAutomation : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = vxtest::MakeTempDir("ole-auto-");
        if (!templ.empty()) dir_ = templ;
        // A runtime folder of the test's own: the running object table of other tests'
        // processes stays out of it.
        char run[] = "/tmp/ole-run-XXXXXX";  // short: socket paths live in it
        // mkdtemp fills in the X's within the buffer itself. On failure run_ stays empty, and
        // TearDown then has no folder to remove.
        if (mkdtemp(run)) run_ = run;
        // Has to be in the environment before Start, because the engine's channel puts its sockets
        // below this folder.
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
        os::folders::SetAppData(dir_);
        os::folders::SetEngine(VX_ENGINE_DIR);
        os::registry::ResetAll();
        os::journal::Clear();
        ole_ = Ole();
        // A fatal failure here skips the test body, but TearDown still runs, hence its null test
        // on ole_ and its IsWindow test on the frame.
        ASSERT_NE(ole_, nullptr);
        win::RegisterClass("OleAutoFrame", FrameProc);
        frame_ = win::CreateWindow("OleAutoFrame", "frame", 0, 0, win::Rect{0, 0, 100, 100}, false);
        g_closes = 0;
    }
    void TearDown() override {
        // The engine is shut down first, while its frame, registry and folders still exist; only
        // then are the running objects, the channel and the window taken away.
        if (ole_) ole_->uninit();
        os::ole::ResetRunningObjects();
        os::ipc::Stop();
        unsetenv("XDG_RUNTIME_DIR");
        if (win::IsWindow(frame_)) win::DestroyWindow(frame_);
        os::registry::ResetAll();
        os::folders::SetAppData("");
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        if (!run_.empty()) std::filesystem::remove_all(run_, ec);
    }
    // Starts the engine, gives it the frame and then fetches the application object from the
    // running object table as a client would. Any step that fails leaves the pointer empty, so
    // callers need just one ASSERT_TRUE. The line must be a writable array, because init cuts its
    // switch out of it in place.
    Ptr<vexilor::IImageApplication> Start(char* line) {
        Ptr<vexilor::IImageApplication> app;
        if (ole_->init(0, line, 0) != 1) return app;
        ole_->setFrame(VXHANDLE(frame_));
        Ptr<IUnknown> found;
        if (os::ole::GetActiveObject(kApplication, nullptr, found.put()) == S_OK)
            found->QueryInterface(vexilor::IID_IImageApplication, app.put_void());
        return app;
    }
    const Entries* ole_ = nullptr;
    std::string dir_, run_;
    win::HWND frame_ = 0;
};

TEST_F(OleAutomation, TheApplicationObjectAnswersAsItsMembersSay) {
    char line[] = "-Automation x.tif";
    Ptr<vexilor::IImageApplication> app = Start(line);
    ASSERT_TRUE(app);
    // Only the switch itself is cut: "-Automation x.tif" keeps the blank in front of the file
    // name.
    EXPECT_STREQ(line, " x.tif");
    EXPECT_EQ(ole_->automation(), 1);

    EXPECT_EQ(app->put_Visible(VARIANT_TRUE), S_OK);
    VARIANT_BOOL shown = 0;
    EXPECT_EQ(app->get_Visible(&shown), S_OK);
    // The getter is held to exactly 1 here, while the second process below asks only for a nonzero
    // value.
    EXPECT_EQ(shown, 1);
    // The two values just outside the accepted range, with 9 below as its upper edge. A direct
    // call returns the error itself; through Invoke the same error is wrapped.
    for (int16_t bad : {int16_t(-1), int16_t(10)}) EXPECT_EQ(app->ShowWindow(bad), E_INVALIDARG) << bad;
    EXPECT_EQ(app->ShowWindow(9), S_OK);

    // Late bound through the type information, the same answer.
    DISPID id = DISPID_UNKNOWN;
    // All in lower case on purpose of the lookup: member names are matched without regard to case.
    const OLECHAR* names[] = {u"showwindow"};
    ASSERT_EQ(app->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    // (a member's failure comes back as an exception carrying it).
    Variant ten = Variant::I2(10);
    DispParams p;
    p.rgvarg = &ten, p.cArgs = 1;
    ExcepInfo excep;
    EXPECT_EQ(app->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_INVALIDARG);

    // The companions: their own interfaces, counted on the application object.
    Ptr<IDispatch> dde;
    ASSERT_EQ(app->get_DDE(dde.put()), S_OK);
    Ptr<vexilor::IDDE> ddeIf;
    ASSERT_EQ(dde->QueryInterface(vexilor::IID_IDDE, ddeIf.put_void()), S_OK);
    Ptr<IDispatch> parent;
    ASSERT_EQ(ddeIf->get_Application(parent.put()), S_OK);
    // A plain address comparison: get_Application has to hand back the very interface pointer the
    // client already holds, not a second object.
    EXPECT_EQ(static_cast<void*>(parent.get()), static_cast<void*>(app.get()));

    // Execute and Request carry the engine's command language; the answers are the engine's.
    char request[] = "GetVXVersion";
    char* reply = nullptr;
    // The expected code and text come from calling the engine directly, so the test holds whatever
    // the command answers. The reply is copied to a string before it is freed, as the caller owns
    // it.
    const int32_t wantRequest = API_ProcessCommand(2, request, &reply);
    const std::string wantText = reply ? reply : "";
    if (reply) RMM_Free(reply);
    Bstr answer;
    // 99 is neither success nor the -1 of a refusal, so an answer that was not written shows up in
    // the comparison.
    int32_t got = 99;
    EXPECT_EQ(ddeIf->Request(Bstr("GetVXVersion").get(), answer.put(), &got), S_OK);
    EXPECT_EQ(got, wantRequest);
    if (wantRequest == 0) EXPECT_EQ(answer.Utf8(), wantText);
    char command[] = "NoSuchCommand()";
    const int32_t wantExecute = API_ProcessCommand(1, command, nullptr);
    // Two results travel separately: the HRESULT says the call was carried out, and the out
    // parameter holds the engine's own code.
    EXPECT_EQ(ddeIf->Execute(Bstr("NoSuchCommand()").get(), &got), S_OK);
    EXPECT_EQ(got, wantExecute);
    EXPECT_NE(got, 0) << "an unknown command is the engine's error, still S_OK";

    // CallServer through the tenth slot of ICAPI, with a real client API call answering in place.
    Ptr<vexilor::ICAPI> capi;
    ASSERT_EQ(app->QueryInterface(vexilor::IID_ICAPI, capi.put_void()), S_OK);
    using Slot = HRESULT (*)(vexilor::ICAPI*, const Variant&, int32_t*);
    // The object's first word points to its method table. IUnknown fills entries 0 to 2 and
    // IDispatch 3 to 6, so index 9 is the third entry after them. A virtual member inserted ahead
    // of CallServer would move it, and clients that call by position would land in another method.
    const Slot callServer = reinterpret_cast<Slot>((*reinterpret_cast<void***>(capi.get()))[9]);
    std::vector<uint8_t> block = Block("GetVXVersion", 100);
    // 32 is the distance from offset 68, where the answer is read below, to the block's end at
    // 100.
    block[60] = 32;
    Variant bytes = Variant::OwnArray(ArrayOf(block), VT_UI1);
    // Copied before either call, since both calls write their answer into the block they are
    // given. The two results can then be compared byte for byte, header included.
    std::vector<uint8_t> direct = block;
    const int32_t want = API_OleDispatch(direct.data());
    int32_t result = 99;
    EXPECT_EQ(callServer(capi.get(), bytes, &result), S_OK);
    EXPECT_EQ(result, want);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(memcmp(bytes.parray->data, direct.data(), direct.size()), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.parray->data) + 68, 3), "7.6");

    // A block shorter than its header says, and a string, are refused; the call still succeeds.
    std::vector<uint8_t> cut = Block("GetVXVersion", 100);
    // The header still says 100 while only 80 bytes remain, so the length has to be taken from the
    // array and not from the block.
    cut.resize(80);
    Variant shortBytes = Variant::OwnArray(ArrayOf(cut), VT_UI1);
    // Starts at 0 so that the -1 must have been written by the call.
    result = 0;
    EXPECT_EQ(callServer(capi.get(), shortBytes, &result), S_OK);
    EXPECT_EQ(result, -1);
    result = 0;
    EXPECT_EQ(capi->CallServer(Variant::Str("GetVXVersion"), &result), S_OK);
    EXPECT_EQ(result, -1);

    // Locks count and give back.
    EXPECT_EQ(ole_->lock(1), 1);
    EXPECT_EQ(ole_->lockCount(), 1);
    EXPECT_EQ(ole_->lock(0), 0);
    // A release too many stays at 0; the count does not go negative.
    EXPECT_EQ(ole_->lock(0), 0);

    // Quit closes the frame with 1.
    os::journal::Clear();
    EXPECT_EQ(app->Quit(), S_OK);
    // The close reaches the frame as a queued message, so it is counted only once the queue has
    // been pumped.
    win::PumpMessages();
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_closeParam, 1u);
}

TEST_F(OleAutomation, ASecondProcessCallsThroughTheDispatchChannel) {
    char line[] = "x.tif";
    Ptr<vexilor::IImageApplication> app = Start(line);
    ASSERT_TRUE(app);
    // Dropped before the fork, so the child has no inherited pointer to use. The object has to
    // stay reachable through the running object table alone.
    app.reset();
    const pid_t child = fork();
    if (child == 0) {
        // The fork copied the parent's table. Without this reset the child could find the object
        // in its own memory instead of calling across processes.
        os::ole::ResetRunningObjects();
        // Each check owns a bit, because gtest failures raised in the child would not reach the
        // parent's report. An exit status carries eight bits, which 1 to 128 use up; 12, for
        // example, means that both reading Visible (4) and ShowWindow (8) went wrong.
        int failed = 0;
        // A second engine start finds the name held and keeps out of it.
        char again[] = "y.tif";
        ole_->uninit();
        if (ole_->init(0, again, 0) != 1) failed |= 1;
        Ptr<IUnknown> found;
        Ptr<IDispatch> d;
        if (os::ole::GetActiveObject(kApplication, nullptr, found.put()) != S_OK ||
            found->QueryInterface(IID_IDispatch, d.put_void()) != S_OK)
            _exit(64);
        // A failed lookup yields DISPID_UNKNOWN. The Invoke that follows then fails and sets its
        // own bit, so the lookup needs no check.
        auto idOf = [&](const char16_t* name) {
            DISPID id = DISPID_UNKNOWN;
            const OLECHAR* names[] = {name};
            d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
            return id;
        };
        // Visible set, read back.
        Variant on = Variant::Bool(true);
        // A property put passes its value as a named argument with this reserved id; the IDispatch
        // convention requires it even for a single value.
        DISPID put = DISPID_PROPERTYPUT;
        DispParams p;
        p.rgvarg = &on, p.cArgs = 1, p.rgdispidNamedArgs = &put, p.cNamedArgs = 1;
        if (d->Invoke(idOf(u"Visible"), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr) != S_OK)
            failed |= 2;
        Variant shown;
        DispParams none;
        if (d->Invoke(idOf(u"Visible"), GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &shown, nullptr, nullptr) != S_OK ||
            shown.vt != VT_BOOL || shown.boolVal == 0)
            failed |= 4;
        Variant ten = Variant::I2(10);
        DispParams one;
        one.rgvarg = &ten, one.cArgs = 1;
        ExcepInfo excep;
        if (d->Invoke(idOf(u"ShowWindow"), GUID_NULL, 0, DISPATCH_METHOD, &one, nullptr, &excep, nullptr) !=
                DISP_E_EXCEPTION ||
            excep.scode != E_INVALIDARG)
            failed |= 8;
        // The client API block by reference: the answer comes back in its bytes.
        std::vector<uint8_t> block = Block("GetVXVersion", 100);
        block[60] = 32;
        SafeArray* bytes = ArrayOf(block);
        Ptr<IDispatch> capi;
        if (found->QueryInterface(vexilor::IID_ICAPI, capi.put_void()) != S_OK) _exit(65);
        DISPID call = DISPID_UNKNOWN;
        const OLECHAR* callName[] = {u"CallServer"};
        if (capi->GetIDsOfNames(GUID_NULL, callName, 1, 0, &call) != S_OK) failed |= 32;
        int32_t result = 99;
        // Invoke takes its arguments last to first, so the result comes before the block. Both go
        // by reference, and the answers are expected back in these locals although the call runs
        // in another process.
        Variant args[2] = {Variant::Ref(VT_I4, &result), Variant::Ref(VT_ARRAY | VT_UI1, &bytes)};
        DispParams two;
        two.rgvarg = args, two.cArgs = 2;
        if (capi->Invoke(call, GUID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr) != S_OK || result != 0 ||
            memcmp(static_cast<const char*>(bytes->data) + 68, "7.6", 3) != 0)
            failed |= 64;
        // A string instead of the bytes: -1, and still S_OK.
        BSTR text = SysAllocStringUtf8("GetVXVersion");
        args[1] = Variant::Ref(VT_BSTR, &text);
        result = 0;
        if (capi->Invoke(call, GUID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr) != S_OK || result != -1)
            failed |= 128;
        // By-reference variants own nothing, so the string and, below, the array are freed by
        // hand.
        SysFreeString(text);
        args[1] = Variant();
        SafeArrayDestroy(bytes);
        // Quit, seen by the holder's frame.
        if (d->Invoke(idOf(u"Quit"), GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) != S_OK)
            failed |= 16;
        // _exit leaves without running the copied fixture's TearDown or the exit handlers, which
        // belong to the parent.
        _exit(failed);
    }
    int status = -1;
    for (int i = 0; i < 500; ++i) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        // The child's calls are answered from here, so a blocking waitpid would leave both
        // processes waiting for each other. If the rounds run out, status is still -1, which does
        // not count as a normal exit, and the assertion below fails.
        os::ipc::Service(20);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    win::PumpMessages();
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_closeParam, 1u);
}

TEST_F(OleAutomation, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    char line[] = "x.tif";
    ASSERT_TRUE(Start(line));
    const pid_t child = fork();
    if (child == 0) {
        os::ole::ResetRunningObjects();
        // The group goes first, because a process that has given up root may no longer change it.
        // Exit code 2 marks a failed switch, so it is not mistaken for a refusal.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        IUnknown* found = nullptr;
        // The condition covers both halves of the "or": a success code or a pointer left behind
        // gives 1, and only a refusal with no object gives 0.
        _exit(os::ole::GetActiveObject(kApplication, nullptr, &found) == S_OK || found ? 1 : 0);
    }
    int status = -1;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        // The parent keeps serving here too, so the child's lookup meets a live holder.
        os::ipc::Service(20);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(OleAutomation, WithoutTheTypeLibraryAutomationDoesNotStart) {
    const TypeLibDesc& lib = vexilor::VexilorLib_Library();
    ASSERT_EQ(UnRegisterTypeLib(lib.libid, lib.major, lib.minor, lib.lcid), S_OK);
    char line[] = "x.tif";
    EXPECT_EQ(ole_->init(0, line, 0), 0);
    bool logged = false;
    for (const auto& e : os::journal::Of("ole")) logged = logged || e.text.find("Couldn't find typelib") != std::string::npos;
    EXPECT_TRUE(logged);
    IUnknown* found = nullptr;
    EXPECT_NE(os::ole::GetActiveObject(kApplication, nullptr, &found), S_OK);
    // Puts the registration back for later tests in this process. The checks between are EXPECTs,
    // so a failure among them still gets here.
    ASSERT_EQ(RegisterTypeLib(&lib), S_OK);
}

} // namespace
