// Raw blocks, managed objects, VM records, save levels, cells and dictionaries.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "psi_fixture.h"

namespace {
std::vector<std::pair<size_t, size_t>> g_requests;
void observe(size_t count, size_t size) { g_requests.emplace_back(count, size); }

PsObject name(const char* t) {
    PsObject o;
    PS_MakeName(&o, t);
    return o;
}
PsObject integer(int32_t v) {
    PsObject o;
    PS_MakeInteger(&o, v);
    return o;
}
}  // namespace

TEST_F(PsiTest, RawBlocksAskForOneMoreByteAndSplitFrom65535) {
    struct Case { size_t n, count, size; } cases[] = {
        // From 65,535 bytes up the request is split (k = 2 up to 131,068 bytes).
        {0, 1, 1}, {100, 101, 1}, {65534, 65535, 1}, {65535, 32770, 2}, {70000, 35002, 2},
    };
    PS_AllocObserver = observe;
    for (const Case& c : cases) {
        g_requests.clear();
        void* p = PS_Malloc(c.n);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(g_requests.size(), 1u);
        EXPECT_EQ(g_requests[0].first, c.count) << c.n;
        EXPECT_EQ(g_requests[0].second, c.size) << c.n;
        PS_Free(p);
    }
    PS_AllocObserver = nullptr;
}

TEST_F(PsiTest, VMZeroBytesIsAddressOneAndRecordBlocksHold256) {
    const int32_t start = ctx->vmLocal.count;
    EXPECT_EQ(PS_VMAlloc(0), reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_EQ(ctx->vmLocal.count, start + 1);
    // Fill up to a block boundary, then one more makes a new block.
    while (ctx->vmLocal.count % 256 != 0) ASSERT_NE(PS_VMAlloc(8), nullptr);
    const int32_t boundary = ctx->vmLocal.count;
    const int64_t bytes = ctx->vmLocal.bytes;
    PsVMBlock* lastBefore = ctx->vmLocal.tail;
    void* small = PS_VMAlloc(8);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(ctx->vmLocal.tail, lastBefore);
    // A block too large to be cut from the shared chunks is a block of its own.
    int32_t blocks, all, peak, r1, r2;
    RMM_GetRMMStatistics(&blocks, &all, &peak, &r1, &r2);
    ASSERT_NE(PS_VMAlloc(20000), nullptr);
    int32_t withLarge;
    RMM_GetRMMStatistics(&withLarge, &all, &peak, &r1, &r2);
    EXPECT_EQ(withLarge, blocks + 1);
    PS_VMFreeAbove(boundary);
    EXPECT_EQ(ctx->vmLocal.tail, lastBefore);
    EXPECT_EQ(ctx->vmLocal.count, boundary);
    EXPECT_EQ(ctx->vmLocal.bytes, bytes);
    int32_t after;
    RMM_GetRMMStatistics(&after, &all, &peak, &r1, &r2);
    // The large block and the record block go; the small block's room is used again.
    EXPECT_LE(after, blocks - 1);
    EXPECT_EQ(PS_VMAlloc(8), small);
}

TEST_F(PsiTest, VMBudgetEndsAnEndlessAllocationWithVMerror) {
    const int64_t saved = psi_limits::vmBudgetBytes;
    psi_limits::vmBudgetBytes = ctx->vmLocal.bytes + ctx->vmGlobal.bytes + (1 << 20);
    int n = 0;
    while (PS_VMAlloc(4096) && n < 100000) ++n;
    EXPECT_LT(n, 300);
    EXPECT_EQ(ctx->error, PSE_VMERROR);
    psi_limits::vmBudgetBytes = saved;
}

namespace {
int g_destroyed = 0;
void destroyCounting(PsManaged* m) {
    ++g_destroyed;
    // Releasing itself again while its destructor runs does nothing.
    EXPECT_EQ(PS_ReleaseStream(m), 1);
    PS_FreeObject(m);
}
}  // namespace

TEST_F(PsiTest, ManagedObjectsCountReferencesAndDieAtJobEnd) {
    g_destroyed = 0;
    PsManaged* a = PS_NewObject(sizeof(PsManaged) + 16, destroyCounting);
    PsManaged* b = PS_NewObject(sizeof(PsManaged) + 16, destroyCounting);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(PS_IsLive(a));
    PS_AddRef(a);
    EXPECT_EQ(PS_ReleaseStream(a), 0);
    EXPECT_EQ(PS_ReleaseStream(a), 1);
    EXPECT_EQ(g_destroyed, 1);
    (void)b;  // left for the job end
}

TEST_F(PsiTest, NamesAreCutTo47CharactersAndKeysCompareByText) {
    const std::string longName(60, 'x');
    std::string other = longName;
    other[50] = 'y';
    PsObject d;
    ASSERT_EQ(PS_MakeDict(&d, 4), 0);
    PsObject k1 = name(longName.c_str()), k2 = name(other.c_str()), v = integer(7), out;
    EXPECT_EQ(k1.length, 47);
    PS_DictPut(PS_DictOf(&d), &k1, &v);
    EXPECT_EQ(PS_DictGet(PS_DictOf(&d), &k2, &out), 0);
    // A string key finds the name entry with the same text.
    PsObject s;
    PS_MakeString(&s, "abc", 3);
    PsObject n = name("abc"), real, one = integer(1);
    PS_DictPut(PS_DictOf(&d), &n, &v);
    EXPECT_EQ(PS_DictGet(PS_DictOf(&d), &s, &out), 0);
    // 1 and 1.0 are different keys.
    PS_MakeReal(&real, 1.0);
    PS_DictPut(PS_DictOf(&d), &real, &v);
    EXPECT_EQ(PS_DictGet(PS_DictOf(&d), &one, &out), 1);
}

TEST_F(PsiTest, DictionariesGrowTo2nPlus2AndArraysShareIntervals) {
    PsObject d;
    ASSERT_EQ(PS_MakeDict(&d, 2), 0);
    for (int i = 0; i < 3; ++i) {
        PsObject k = integer(i), v = integer(i);
        PS_DictPut(PS_DictOf(&d), &k, &v);
    }
    EXPECT_EQ(PS_DictMaxLength(PS_DictOf(&d)), 6);
    EXPECT_EQ(PS_DictLength(PS_DictOf(&d)), 3);

    PsObject a, part, e, got;
    EXPECT_EQ(PS_MakeArray(&a, 0, 0), 0);
    EXPECT_EQ(PS_MakeArray(&a, 0, -1), 1);
    EXPECT_EQ(ctx->error, PSE_RANGECHECK);
    ASSERT_EQ(PS_MakeArray(&a, 0, 5), 0);
    ASSERT_EQ(PS_ArrayInterval(&a, 1, 3, &part), 0);
    e = integer(42);
    ASSERT_EQ(PS_ArrayPut(&part, 0, &e), 0);
    ASSERT_EQ(PS_ArrayGet(&a, 1, &got), 0);
    EXPECT_EQ(got.v.i, 42);
    EXPECT_EQ(PS_ArrayInterval(&a, 3, 3, &part), 1);
    a.attr |= 0x10;
    EXPECT_EQ(PS_ArrayPut(&a, 0, &e), 2);
    EXPECT_EQ(ctx->error, PSE_INVALIDACCESS);
}

TEST_F(PsiTest, RestoreUndoesDefAndAddedKeyButNotKeysOfNewerDicts) {
    PsObject d, v, out;
    ASSERT_EQ(PS_MakeDict(&d, 4), 0);
    PsObject a = name("a"), b = name("b"), c = name("c"), one = integer(1), two = integer(2);
    PS_DictPut(PS_DictOf(&d), &a, &one);
    PS_DictPut(PS_DictOf(&d), &c, &one);
    const int32_t level = PS_Save();
    ASSERT_EQ(level, 1);
    PS_DictPut(PS_DictOf(&d), &a, &two);  // def of an old key
    PS_DictPut(PS_DictOf(&d), &b, &two);  // a new key
    PS_DictUndef(PS_DictOf(&d), &c);      // a removal
    PsObject newer;
    ASSERT_EQ(PS_MakeDict(&newer, 4), 0);
    PS_DictPut(PS_DictOf(&newer), &a, &two);
    ASSERT_EQ(PS_RestoreTo(level), 0);
    EXPECT_EQ(PS_CurrentLevel(), 0);
    ASSERT_EQ(PS_DictGet(PS_DictOf(&d), &a, &v), 0);
    EXPECT_EQ(v.v.i, 1);
    EXPECT_EQ(PS_DictGet(PS_DictOf(&d), &b, &out), 1);
    ASSERT_EQ(PS_DictGet(PS_DictOf(&d), &c, &v), 0);
    EXPECT_EQ(v.v.i, 1);
    EXPECT_EQ(PS_DictLength(PS_DictOf(&d)), 2);
}

namespace {
// The walk order a dictionary must give: by the low nine bits of each key's hash as it went
// in, newest first among keys of one bucket.
struct OrderModel {
    struct Key {
        std::string text;
        int bucket;
        int64_t stamp;
    };
    std::vector<Key> live;
    int64_t clock = 0;
    void put(const std::string& t, const std::string& hashedAs) {
        for (const Key& k : live)
            if (k.text == t) return;
        live.push_back({t, PS_PearsonHash(hashedAs.data(), hashedAs.size()) & 0x1FF, clock++});
    }
    void remove(const std::string& t) {
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i].text == t) live.erase(live.begin() + long(i));
    }
    std::vector<std::string> order() const {
        std::vector<Key> k = live;
        std::sort(k.begin(), k.end(), [](const Key& a, const Key& b) {
            return a.bucket != b.bucket ? a.bucket < b.bucket : a.stamp > b.stamp;
        });
        std::vector<std::string> out;
        for (const Key& e : k) out.push_back(e.text);
        return out;
    }
};

std::string keyText(const PsObject& k) {
    return k.type == PS_TNAME ? std::string(k.v.text, size_t(k.length))
                              : std::string(static_cast<const char*>(PS_Ptr(&k)), size_t(k.length));
}
}  // namespace

// Whatever the size reached, with keys taken out and put back, and a string key whose bytes
// changed after it went in, forall's walk and the lookup by index give the keys by bucket of
// 512, newest first in a bucket.
TEST_F(PsiTest, DictionariesWalkInTheOrderOfTheirKeysBuckets) {
    for (int size : {0, 1, 5, 16, 17, 18, 40, 129, 130, 300, 700}) {
        PsObject d;
        ASSERT_EQ(PS_MakeDict(&d, 4), 0);
        OrderModel model;
        const std::string where = "size " + std::to_string(size);
        PsObject one = integer(1);
        for (int i = 0; i < size; ++i) {
            const std::string t = "k" + std::to_string(i * 7919 % 1000);
            PsObject k = name(t.c_str());
            PS_DictPut(PS_DictOf(&d), &k, &one);
            model.put(t, t);
            if (i % 5 == 4) {  // every fifth round one key goes, and every seventh comes back
                const std::string gone = "k" + std::to_string((i - 3) * 7919 % 1000);
                PsObject g = name(gone.c_str());
                PS_DictUndef(PS_DictOf(&d), &g);
                model.remove(gone);
            }
            if (i % 7 == 6) {
                const std::string back = "k" + std::to_string((i - 2) * 7919 % 1000);
                PsObject b = name(back.c_str());
                PS_DictPut(PS_DictOf(&d), &b, &one);
                model.put(back, back);
            }
        }
        // A string key, then its bytes changed: it stays where its first bytes put it.
        auto* bytes = static_cast<char*>(PS_VMAlloc(3));
        std::memcpy(bytes, "sab", 3);
        PsObject sk;
        PS_MakeString(&sk, bytes, 3);
        PS_DictPut(PS_DictOf(&d), &sk, &one);
        model.put("sab", "sab");
        bytes[2] = 'c';
        model.live.back().text = "sac";
        // Keys put after the change.
        for (int i = 0; i < size / 2; ++i) {
            const std::string t = "m" + std::to_string(i);
            PsObject k = name(t.c_str());
            PS_DictPut(PS_DictOf(&d), &k, &one);
            model.put(t, t);
        }
        const std::vector<std::string> want = model.order();
        std::vector<std::string> byIndex, walked;
        PsObject pair[2];
        for (int32_t i = 0; PS_DictGetByIndex(PS_DictOf(&d), i, pair) == 0; ++i) byIndex.push_back(keyText(pair[0]));
        EXPECT_EQ(byIndex, want) << where;
        PsHashTable* t = PS_DictOf(&d)->table;
        PS_HashRewind(t);
        while (auto* p = static_cast<PsObject*>(PS_HashNext(t))) walked.push_back(keyText(p[0]));
        EXPECT_EQ(walked, want) << where;
        // The changed key is found by its new bytes only where they hash to its old bucket.
        PsObject probe, out;
        PS_MakeName(&probe, "sac");
        const bool sameBucket = (PS_PearsonHash("sac", 3) & 0x1FF) == (PS_PearsonHash("sab", 3) & 0x1FF);
        EXPECT_EQ(PS_DictGet(PS_DictOf(&d), &probe, &out) == 0, sameBucket) << where;
    }
}

TEST_F(PsiTest, StopMarkersAreInvisibleToLoad) {
    PsObject stop, out, k = name("nohandler"), v = integer(5);
    PS_MakeStopMarker(&stop);
    PS_DictPut(PS_DictOf(PS_SystemDict()), &k, &stop);
    EXPECT_EQ(PS_Load(&k, &out), 1);
    PsObject user;
    ASSERT_EQ(PS_MakeDict(&user, 4), 0);
    PS_DictPut(PS_DictOf(&user), &k, &v);
    ASSERT_EQ(PS_StackPush(&ctx->dstack, &user), 0);
    EXPECT_EQ(PS_Load(&k, &out), 0);
    EXPECT_EQ(out.v.i, 5);
}

TEST_F(PsiTest, StacksAreBoundedWithTheirOverflowErrors) {
    const int32_t saved = ctx->ostack.maxCells;
    ctx->ostack.maxCells = 1000;
    PsObject one = integer(1);
    int pushed = 0;
    while (PS_Push(&one) == 0 && pushed < 5000) ++pushed;
    EXPECT_EQ(pushed, 1000);
    EXPECT_EQ(ctx->error, PSE_STACKOVERFLOW);
    ctx->ostack.maxCells = saved;
    ctx->dstack.maxCells = 3;
    PsObject d;
    ASSERT_EQ(PS_MakeDict(&d, 1), 0);
    while (PS_StackPush(&ctx->dstack, &d) == 0) {
    }
    EXPECT_EQ(ctx->error, PSE_DICTSTACKOVERFLOW);
    EXPECT_EQ(PS_StackCount(&ctx->dstack), 3);
}

TEST_F(PsiTest, OpenFileObjectModesAndSpecialNames) {
    PsObject f;
    EXPECT_EQ(PS_OpenFileObject(&f, "%lineedit", "r"), 0);
    EXPECT_EQ(PS_StreamOf(&f), nullptr);
    EXPECT_EQ(PS_OpenFileObject(&f, "%stdout", "w"), 0);
    EXPECT_EQ(PS_StreamOf(&f), ctx->stdFiles[1]);
    for (const char* bad : {"rw", "", "x", "r++", "w-"}) {
        ctx->error = 0;
        EXPECT_EQ(PS_OpenFileObject(&f, "%stdin", bad), 1) << bad;
        EXPECT_EQ(ctx->error, PSE_INVALIDFILEACCESS) << bad;
    }
}

TEST_F(PsiTest, FatalErrorsReachTheStandardErrorStream) {
    PS_FatalError(1);
    PS_FatalError(13);
    PS_FatalError(99);
    EXPECT_EQ(RecordingStream::text(),
              "Fatal error: stop\nFatal error: ran out of Virtual Memory\nFatal error: UNKNOWN(99)\n");
    EXPECT_STREQ(PS_ErrorName(21), "timeout");
    EXPECT_STREQ(PS_ErrorName(29), "VMerror");
    EXPECT_EQ(PS_ErrorName(31), nullptr);
}
