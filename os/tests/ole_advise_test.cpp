// The advise holders: sinks called in Advise order, once-only connections gone after their
// call, a sink unadvised by an earlier sink of the same round not called, and external
// locks let go by a disconnect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/ole.h"

namespace {

using namespace os::com;
using namespace os::ole;

// Records what the holders call, in order, so that a whole round can be compared with one list.
// Sinks append their name here and count their own references, which shows both who was called and
// what a holder still keeps. The log is shared by the sinks and has to be cleared before each
// round that is compared.
std::vector<std::string> g_calls;

// Lives on the stack, so Release only counts down and never deletes. The count starts at 1 for the
// test's own reference; anything above that is held by someone else.
struct Sink final : IAdviseSink {
    std::string name;
    uint32_t refs = 1;
    IDataAdviseHolder* holder = nullptr;
    uint32_t victim = 0;   // a connection this sink unadvises when called
    explicit Sink(std::string n) : name(std::move(n)) {}
    HRESULT QueryInterface(const IID&, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    void OnDataChange(const FORMATETC*, const STGMEDIUM* m) override {
        g_calls.push_back(name + (m->tymed == TYMED_NULL ? "" : " with data"));
        // The exchange zeroes victim before Unadvise runs, so a later round does not try to remove
        // the same connection again.
        if (victim) holder->Unadvise(std::exchange(victim, 0));
    }
    void OnViewChange(uint32_t, int32_t) override {}
    void OnRename(IMoniker*) override {}
    void OnSave() override { g_calls.push_back(name + " saved"); }
    void OnClose() override { g_calls.push_back(name + " closed"); }
};

TEST(AdviseHolders, RoundsCallSinksInOrderAndDropWhatWasUnadvised) {
    g_calls.clear();
    IDataAdviseHolder* holder = nullptr;
    ASSERT_EQ(CreateDataAdviseHolder(&holder), S_OK);
    Sink a("a"), b("b"), c("c");
    a.holder = holder;
    FORMATETC f;
    f.cfFormat = 2, f.tymed = TYMED_GDI;
    uint32_t ca = 0, cb = 0, cc = 0;
    ASSERT_EQ(holder->Advise(nullptr, &f, ADVF_NODATA, &a, &ca), S_OK);
    ASSERT_EQ(holder->Advise(nullptr, &f, ADVF_NODATA | ADVF_ONLYONCE, &b, &cb), S_OK);
    ASSERT_EQ(holder->Advise(nullptr, &f, ADVF_NODATA, &c, &cc), S_OK);
    // Connections are numbered from 1, which leaves 0 free to mean "no victim" in Sink.
    EXPECT_EQ(std::vector<uint32_t>({ca, cb, cc}), std::vector<uint32_t>({1, 2, 3}));
    EXPECT_EQ(b.refs, 2u);
    // Sink a is called first and removes c in the middle of the round, so c must be missing from
    // the log although it was connected when the round began.
    a.victim = cc;
    holder->SendOnDataChange(nullptr, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b.refs, 1u) << "the once-only connection went";
    EXPECT_EQ(c.refs, 1u);
    g_calls.clear();
    holder->SendOnDataChange(nullptr, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
    IEnumSTATDATA* e = nullptr;
    ASSERT_EQ(holder->EnumAdvise(&e), S_OK);
    STATDATA s[2];
    uint32_t got = 0;
    // Two entries are asked for and only a is left, hence S_FALSE with one entry delivered.
    EXPECT_EQ(e->Next(2, s, &got), S_FALSE);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(s[0].connection, ca);
    // The entry carries a reference of its own. Without this release a.refs would still be 2 at
    // the check after the holder is gone.
    s[0].sink->Release();
    e->Release();
    EXPECT_EQ(holder->Unadvise(cc), OLE_E_NOCONNECTION);
    holder->Release();
    EXPECT_EQ(a.refs, 1u);

    IOleAdviseHolder* ole = nullptr;
    ASSERT_EQ(CreateOleAdviseHolder(&ole), S_OK);
    uint32_t k = 0;
    ASSERT_EQ(ole->Advise(&a, &k), S_OK);
    g_calls.clear();
    ole->SendOnSave();
    ole->SendOnClose();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a saved", "a closed"}));
    // The sink was not unadvised first: the holder's last release gives its reference back.
    ole->Release();
    EXPECT_EQ(a.refs, 1u);
}

TEST(AdviseHolders, ExternalLocksGoWithADisconnect) {
    Sink object("o");
    EXPECT_EQ(CoLockObjectExternal(&object, true, true), S_OK);
    EXPECT_EQ(CoLockObjectExternal(&object, true, true), S_OK);
    // Each lock adds a reference, so two locks on top of the initial 1 make 3.
    EXPECT_EQ(object.refs, 3u);
    EXPECT_EQ(ExternalLockCount(&object), 2);
    // One disconnect drops both locks together, taking the count from 3 back to 1.
    EXPECT_EQ(CoDisconnectObject(&object, 0), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(ExternalLockCount(&object), 0);
}

} // namespace
