// Calls on a running object held by another process of the user: GetActiveObject answers a
// dispatch proxy, names and calls travel with by-reference strings and byte arrays and the
// callee's exception, and a process of another user reaches nothing.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <algorithm>
#include <cstring>
#include <string>

#include "os/ipc.h"
#include "os/ole.h"
#include "os/ole_wire.h"
#include "temp_dir.h"

namespace {

using namespace os::com;
using namespace os::ole;

constexpr CLSID kClass{0x7A1D0C3E, 0x55B2, 0x4F0A, {0x9E, 0x61, 0x2C, 0x0B, 0x8D, 0x41, 0x73, 0x11}};

// Instances the served classes' factory made, and the references the holder holds for peers
// (dispatch ids 5 and 6 of the callee).
int g_made = 0;

// A callee: Add (two numbers), Upper (a string by reference), Reverse (a byte array by
// reference, reversed in place) and Fail (an exception).
struct Callee final : IDispatch {
    uint32_t refs = 1;
    HRESULT QueryInterface(const IID& iid, void** out) override {
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT GetTypeInfoCount(uint32_t* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
        static const char16_t* kNames[] = {u"Add", u"Upper", u"Reverse", u"Fail"};
        HRESULT hr = S_OK;
        for (uint32_t i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (int k = 0; k < 4; ++k)
                if (std::u16string(names[i]) == kNames[k]) ids[i] = k + 1;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, uint16_t, DispParams* p, Variant* result, ExcepInfo* excep,
                   uint32_t* argErr) override {
        switch (id) {
        case 1:
            if (p->cArgs != 2 || p->rgvarg[0].vt != VT_I4 || p->rgvarg[1].vt != VT_I4) {
                if (argErr) *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            *result = Variant::I4(p->rgvarg[1].lVal + p->rgvarg[0].lVal);
            return S_OK;
        case 2: {
            if (p->cArgs != 1 || p->rgvarg[0].vt != (VT_BSTR | VT_BYREF)) return DISP_E_TYPEMISMATCH;
            std::string s = BstrToUtf8(*p->rgvarg[0].pbstrVal);
            for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
            SysFreeString(*p->rgvarg[0].pbstrVal);
            *p->rgvarg[0].pbstrVal = SysAllocStringUtf8(s);
            *result = Variant::I4(int32_t(s.size()));
            return S_OK;
        }
        case 3: {
            if (p->cArgs != 1 || p->rgvarg[0].vt != (VT_ARRAY | VT_UI1 | VT_BYREF)) return DISP_E_TYPEMISMATCH;
            std::span<uint8_t> bytes;
            if (!(*p->rgvarg[0].pparray)->As(&bytes)) return DISP_E_TYPEMISMATCH;
            std::reverse(bytes.begin(), bytes.end());
            return S_OK;
        }
        case 4:
            excep->wCode = 7;
            excep->bstrDescription = SysAllocStringUtf8("it broke");
            return DISP_E_EXCEPTION;
        case 5: *result = Variant::I4(g_made); return S_OK;
        case 6: *result = Variant::I4(RemoteReferenceCount()); return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Every instance is the one callee, as an application's are.
struct CalleeFactory final : ClassFactory<CalleeFactory> {
    IDispatch* callee;
    explicit CalleeFactory(IDispatch* c) : callee(c) {}
    HRESULT CreateInstance(IUnknown*, const IID& iid, void** out) override {
        ++g_made;
        return callee->QueryInterface(iid, out);
    }
    HRESULT LockServer(bool) override { return S_OK; }
};
constexpr CLSID kShared{0x7A1D0C3E, 0x55B2, 0x4F0A, {0x9E, 0x61, 0x2C, 0x0B, 0x8D, 0x41, 0x73, 0x12}};
constexpr CLSID kPlain{0x7A1D0C3E, 0x55B2, 0x4F0A, {0x9E, 0x61, 0x2C, 0x0B, 0x8D, 0x41, 0x73, 0x13}};

// The holder: registers the callee (and, for local servers, its two classes) and serves its
// socket until told to stop.
struct Holder {
    pid_t pid = -1;
    int ready[2] = {-1, -1}, stop[2] = {-1, -1};
    bool Start() {
        if (pipe(ready) != 0 || pipe(stop) != 0) return false;
        pid = fork();
        if (pid == 0) {
            ResetRunningObjects();
            static Callee callee;
            uint32_t cookie = 0, shared = 0, plain = 0;
            auto* factory = new CalleeFactory(&callee);
            const char ok = RegisterActiveObject(&callee, kClass, 3, &cookie) == S_OK &&
                                    CoRegisterClassObject(kShared, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &shared) == S_OK &&
                                    CoRegisterClassObject(kPlain, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &plain) == S_OK
                                ? 1 : 0;
            factory->Release();
            (void)!write(ready[1], &ok, 1);
            for (int i = 0; i < 400; ++i) {
                pollfd f{stop[0], POLLIN, 0};
                if (poll(&f, 1, 0) > 0) break;
                os::ipc::Service(25);
            }
            RevokeActiveObject(cookie, nullptr);
            CoRevokeClassObject(shared);
            CoRevokeClassObject(plain);
            _exit(0);
        }
        char ok = 0;
        return pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    }
    ~Holder() {
        if (pid > 0) {
            (void)!write(stop[1], "x", 1);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        for (int fd : {ready[0], ready[1], stop[0], stop[1]})
            if (fd >= 0) close(fd);
    }
};

DISPID IdOf(IDispatch* d, const char16_t* name) {
    DISPID id = DISPID_UNKNOWN;
    const OLECHAR* names[] = {name};
    return d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id) == S_OK ? id : DISPID_UNKNOWN;
}

// A runtime folder of the test's own: other tests' processes register the same names.
class RemoteDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = vxtest::MakeTempDir("ole-run-");
        ASSERT_FALSE(run_.empty());
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    }
    void TearDown() override {
        ResetRunningObjects();
        os::ipc::Stop();
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(run_, ec);
    }
    std::string run_;
};

TEST_F(RemoteDispatch, CallsReachTheHoldersObject) {
    Holder holder;
    ASSERT_TRUE(holder.Start());
    Ptr<IUnknown> found;
    ASSERT_EQ(GetActiveObject(kClass, nullptr, found.put()), S_OK);
    Ptr<IDispatch> d;
    ASSERT_EQ(found->QueryInterface(IID_IDispatch, d.put_void()), S_OK);

    EXPECT_EQ(IdOf(d.get(), u"Add"), 1);
    DISPID ids[2];
    const OLECHAR* names[] = {u"Reverse", u"Nothing"};
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // Numbers in, a number out (DispParams holds the last argument first).
    Variant args[2] = {Variant::I4(5), Variant::I4(37)};
    DispParams p;
    p.rgvarg = args, p.cArgs = 2;
    Variant result;
    EXPECT_EQ(d->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    // A string by reference comes back changed.
    BSTR text = SysAllocStringUtf8("quorum");
    Variant ref = Variant::Ref(VT_BSTR, &text);
    p.rgvarg = &ref, p.cArgs = 1;
    EXPECT_EQ(d->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(BstrToUtf8(text), "QUORUM");
    EXPECT_EQ(result.lVal, 6);
    SysFreeString(text);

    // A byte array by reference answers in place.
    SafeArray* bytes = SafeArrayCreateVector(VT_UI1, 0, 5);
    ASSERT_NE(bytes, nullptr);
    memcpy(bytes->data, "abcde", 5);
    Variant arr = Variant::Ref(VT_ARRAY | VT_UI1, &bytes);
    p.rgvarg = &arr;
    EXPECT_EQ(d->Invoke(3, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::string(static_cast<char*>(bytes->data), 5), "edcba");
    SafeArrayDestroy(bytes);

    // The callee's exception and its argument error travel back.
    ExcepInfo excep;
    p.cArgs = 0;
    EXPECT_EQ(d->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.wCode, 7);
    EXPECT_EQ(BstrToUtf8(excep.bstrDescription), "it broke");
    Variant wrong[2] = {Variant::Str("x"), Variant::I4(1)};
    p.rgvarg = wrong, p.cArgs = 2;
    uint32_t argErr = 99;
    EXPECT_EQ(d->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
}

int32_t Ask(IDispatch* d, DISPID id) {
    Variant result;
    DispParams none;
    return d->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr) == S_OK ? result.lVal : -1;
}

// Made and let go between two waits, an instance of a shared class is taken back without
// asking the server; a wait sends its release, and a class not so registered is asked each time.
TEST_F(RemoteDispatch, ASharedClassTakesBackAnInstanceWhoseReleaseHasNotGone) {
    Holder holder;
    ASSERT_TRUE(holder.Start());
    RegisterSharedInstanceClass(kShared);
    auto make = [](const CLSID& clsid) {
        Ptr<IDispatch> d;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, d.put_void()), S_OK);
        return d;
    };
    for (int i = 0; i < 5; ++i) make(kShared);
    Ptr<IDispatch> d = make(kShared);
    ASSERT_TRUE(d);
    EXPECT_EQ(Ask(d.get(), 5), 1);
    EXPECT_EQ(Ask(d.get(), 6), 1) << "one reference held for this process";
    d = {};
    // The wait lets the release go: the next instance is asked for.
    os::ipc::ServiceRound(0);
    d = make(kShared);
    ASSERT_TRUE(d);
    EXPECT_EQ(Ask(d.get(), 5), 2);
    EXPECT_EQ(Ask(d.get(), 6), 1);
    d = {};
    for (int i = 0; i < 3; ++i) make(kPlain);
    d = make(kPlain);
    ASSERT_TRUE(d);
    EXPECT_EQ(Ask(d.get(), 5), 6);
    EXPECT_EQ(Ask(d.get(), 6), 1) << "each release reached the server before the next create";
}

TEST_F(RemoteDispatch, AnotherUserReachesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    Holder holder;
    ASSERT_TRUE(holder.Start());
    const pid_t client = fork();
    if (client == 0) {
        ResetRunningObjects();
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        IUnknown* seen = nullptr;
        const HRESULT hr = GetActiveObject(kClass, nullptr, &seen);
        _exit(hr == S_OK || seen ? 1 : 0);
    }
    int status = -1;
    waitpid(client, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's client found the object";
}

constexpr CLSID kStarted{0x7A1D0C3E, 0x55B2, 0x4F0A, {0x9E, 0x61, 0x2C, 0x0B, 0x8D, 0x41, 0x73, 0x14}};

// A child registering kStarted as a startable local server `times` times with one argument.
pid_t RegisterInChild(const std::string& arg, int times) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    ResetRunningObjects();
    SetLocalServerArguments({arg});
    static Callee callee;
    auto* factory = new CalleeFactory(&callee);
    bool ok = true;
    for (int i = 0; i < times && ok; ++i) {
        uint32_t cookie = 0;
        ok = CoRegisterClassObject(kStarted, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK &&
             CoRevokeClassObject(cookie) == S_OK;
    }
    factory->Release();
    _exit(ok ? 0 : 1);
}

bool Ends(pid_t pid) {
    int status = -1;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Read(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The registration's entry (the file naming the server), empty when there is none.
std::filesystem::path ServerEntry(const std::string& run) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(run, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind("rot-", 0) == 0 &&
            Read(e.path()).rfind("server:", 0) == 0)
            return e.path();
    return {};
}

// The entry is written through a temporary of its own: two processes registering at once
// each publish a whole entry, never one of mixed bytes, and a file left at any fixed name
// beside it (here a link to another file and a readable leftover) is neither written through
// nor taken as the entry.
TEST_F(RemoteDispatch, TheServerEntryIsWrittenWholeThroughATemporaryOfItsOwn) {
    ASSERT_TRUE(Ends(RegisterInChild("first", 1)));
    const std::filesystem::path entry = ServerEntry(run_);
    ASSERT_FALSE(entry.empty());
    const std::string other = run_ + "/other";
    {
        std::ofstream(other) << "kept";
    }
    ASSERT_EQ(link(other.c_str(), (entry.string() + ".new").c_str()), 0);
    ASSERT_TRUE(Ends(RegisterInChild("second", 1)));
    EXPECT_EQ(Read(other), "kept") << "a file linked at the fixed temporary name was written through";
    EXPECT_NE(Read(entry).find("\nsecond\n"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink((entry.string() + ".new").c_str());
    {
        std::ofstream((entry.string() + ".new").c_str()) << "left";
    }
    chmod((entry.string() + ".new").c_str(), 0644);
    ASSERT_TRUE(Ends(RegisterInChild("third", 1)));
    ASSERT_EQ(stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the entry took a leftover's permissions: its readers refuse it";

    // Two registrations racing: every entry seen is one writer's whole text.
    const std::string a(30000, 'a'), b(20000, 'b');
    const pid_t one = RegisterInChild(a, 150), two = RegisterInChild(b, 150);
    int mixed = 0, seen = 0;
    for (int alive = 2; alive > 0;) {
        const std::string text = Read(entry);
        if (!text.empty()) {
            ++seen;
            const bool whole = text.find("\n" + a + "\n") != std::string::npos ||
                               text.find("\n" + b + "\n") != std::string::npos ||
                               text.find("\nthird\n") != std::string::npos;
            mixed += !whole;
        }
        alive = 0;
        for (pid_t p : {one, two}) alive += waitpid(p, nullptr, WNOHANG) == 0;
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(mixed, 0) << "entries of mixed bytes seen";
    std::error_code ec;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(entry.parent_path(), ec))
        files += e.path().filename().string().find(entry.filename().string()) != std::string::npos;
    EXPECT_EQ(files, 2u) << "temporaries left beside the entry (the entry and the leftover only)";
}

TEST(OleWire, MessagesRoundTripAndBadOnesAreRefused) {
    wire::Message m;
    m.kind = wire::kInvoke;
    m.serial = 9;
    m.object = "!{x}";
    m.dispid = 3;
    m.flags = DISPATCH_METHOD;
    m.args.push_back(Variant::Str("a"));
    m.argTypes.push_back(VT_BSTR);
    m.args.push_back(Variant::I2(-2));
    m.argTypes.push_back(VT_I2 | VT_BYREF);
    const std::vector<uint8_t> b = wire::Encode(m);
    ASSERT_FALSE(b.empty());
    wire::Message back;
    ASSERT_TRUE(wire::Decode(b.data(), b.size(), &back));
    EXPECT_EQ(back.object, "!{x}");
    ASSERT_EQ(back.args.size(), 2u);
    EXPECT_EQ(BstrToUtf8(back.args[0].bstrVal), "a");
    EXPECT_EQ(back.argTypes[1], VT_I2 | VT_BYREF);
    EXPECT_EQ(back.args[1].iVal, -2);
    EXPECT_EQ(wire::Encode(back), b);
    // Every cut is refused, as is a trailing byte.
    for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(wire::Decode(b.data(), n, &back)) << n;
    std::vector<uint8_t> longer = b;
    longer.push_back(0);
    EXPECT_FALSE(wire::Decode(longer.data(), longer.size(), &back));
    // A count larger than the bytes left is refused before anything is made of it.
    std::vector<uint8_t> huge = b;
    const size_t argCount = 4 + 2 + 4 + 4 + m.object.size() + 16 + 4 + 2;
    huge[argCount + 3] = 0x7F;
    EXPECT_FALSE(wire::Decode(huge.data(), huge.size(), &back));

    // A create carries the interfaces it wants of the instance; the names' kinds carry none.
    wire::Message create;
    create.kind = wire::kCreate;
    create.object = "{c}";
    create.iid = IID_IClassFactory;
    create.wants = {IID_IDispatch, IID_IUnknown};
    const std::vector<uint8_t> c = wire::Encode(create);
    ASSERT_TRUE(wire::Decode(c.data(), c.size(), &back));
    ASSERT_EQ(back.wants.size(), 2u);
    EXPECT_TRUE(back.wants[0] == IID_IDispatch && back.wants[1] == IID_IUnknown);
    EXPECT_EQ(wire::Encode(back), c);
    for (size_t n = 0; n < c.size(); ++n) EXPECT_FALSE(wire::Decode(c.data(), n, &back)) << n;
    create.kind = wire::kNames;
    const std::vector<uint8_t> names = wire::Encode(create);
    ASSERT_TRUE(wire::Decode(names.data(), names.size(), &back));
    EXPECT_TRUE(back.wants.empty());
}

} // namespace
