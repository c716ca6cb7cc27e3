// Object headers, types and the id registry.
#include "objects/tree/tests/objfixture.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

class ObjHeaderTest : public ObjTest {};

// Takes each flag combination through a whole life: creation, type change, counting, id lookup,
// linking and release. The flags add up, so a linked object is also counted even when that flag is
// not given.
TEST_F(ObjHeaderTest, CreationFlagsChooseTheHeaderKind) {
    struct Case {
        uint32_t flags;
        int kind;
        bool counted, hasId, linked;
    } cases[] = {
        {0, OBJ_HEADER_PLAIN, false, false, false},
        {OBJ_CREATE_COUNTED, OBJ_HEADER_COUNTED, true, false, false},
        {OBJ_CREATE_ID, OBJ_HEADER_ID, true, true, false},
        {OBJ_CREATE_ID | OBJ_CREATE_COUNTED, OBJ_HEADER_ID, true, true, false},
        {OBJ_CREATE_LINKED, OBJ_HEADER_LINKED, true, false, true},
        {OBJ_CREATE_LINKED | OBJ_CREATE_COUNTED, OBJ_HEADER_LINKED, true, false, true},
        {OBJ_CREATE_DOCUMENT, OBJ_HEADER_LINKED, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_hookLog = HookLog{};
        const int32_t size = 40;
        // Starts as a junk pointer, so the later comparison shows that creation really stored the
        // address.
        void* priv = reinterpret_cast<void*>(1);
        OBJ_Object* o = OBJ_CreateObjectTrace(460, c.flags, size, &priv, VX_HERE);
        ASSERT_NE(o, nullptr);
        uint16_t word = OBJ_ChangeObjectTypeTrace(o, 461, VX_HERE);
        // The header word keeps the type in its low 10 bits and the header kind above them, and a
        // type change must leave the kind as it was.
        EXPECT_EQ(word, 461 | (c.kind << 10));
        EXPECT_EQ(OBJ_GetTypeTrace(o, VX_HERE), 461);
        EXPECT_EQ(OBJ_GetClassTrace(o, VX_HERE), 7);
        // An object without a counter reports 0, and adding a reference leaves it at 0.
        EXPECT_EQ(refs(o), c.counted ? 1 : 0);
        EXPECT_EQ(OBJ_AddReferenceTrace(o, VX_HERE), c.counted ? 2 : 0);
        EXPECT_EQ(id(o) != 0, c.hasId);
        if (c.hasId) {
            EXPECT_EQ(find(id(o)), o);
        }
        OBJ_Object* child = make(OBJ_TYPE_RASTSTORE);
        // The insert doubles as a test for tree links. If it succeeds, the child belongs to o and
        // goes with it; if not, it must be released here.
        bool inserted = OBJ_InsertObjectTrace(o, nullptr, child, VX_HERE) == 0;
        EXPECT_EQ(inserted, c.linked);
        if (!inserted) destroy(child);
        // Private data follows the header, 8-byte aligned like the block, and is zero-filled.
        EXPECT_EQ(priv, OBJ_PrivateDataTrace(o, VX_HERE));
        // The kind number also serves as a lower bound, in bytes, for the header's size.
        EXPECT_GE(static_cast<char*>(priv) - reinterpret_cast<char*>(o), c.kind);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(priv) % 8, 0u);
        std::vector<char> zeros(size, 0);
        EXPECT_EQ(memcmp(priv, zeros.data(), size), 0);
        memset(priv, 0x5a, size);
        // Gives back the extra reference taken above, so that the next release is the last one for
        // every kind.
        if (c.counted) destroy(o);
        destroy(o);
        EXPECT_EQ(g_hookLog.count(o), 1);
        if (c.linked) {
            EXPECT_EQ(g_hookLog.count(child), 1);
        }
    }
}

TEST_F(ObjHeaderTest, SizesTypesAndClasses) {
    void* priv = reinterpret_cast<void*>(1);
    // A negative size is refused, while size 0 below is valid and still yields a private data
    // address.
    EXPECT_EQ(OBJ_CreateObjectTrace(67, 7, -1, &priv, VX_HERE), nullptr);
    OBJ_Object* o = OBJ_CreateObjectTrace(67, 4, 0, &priv, VX_HERE);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(priv, OBJ_PrivateDataTrace(o, VX_HERE));
    EXPECT_EQ(id(o), 0u) << "flag 4 alone gives tree links but no id";
    destroy(o);
    // Types have 10 bits, so 1023 is the highest that fits and 1024 is refused.
    EXPECT_EQ(OBJ_CreateObjectTrace(1024, 0, 0, nullptr, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_CreateObjectTrace(-1, 0, 0, nullptr, VX_HERE), nullptr);

    // The expected classes equal the type divided by 64: 453 / 64 gives 7, 69 / 64 gives 1 and 513
    // / 64 gives 8.
    EXPECT_EQ(OBJ_GetClassFromTypeTrace(453, VX_HERE), 7);
    EXPECT_EQ(OBJ_GetClassFromTypeTrace(69, VX_HERE), 1);
    EXPECT_EQ(OBJ_GetClassFromTypeTrace(1, VX_HERE), 0);
    EXPECT_EQ(OBJ_GetClassFromTypeTrace(513, VX_HERE), 8);
    // Each of these calls accepts NULL and answers with zero or NULL.
    EXPECT_EQ(OBJ_GetTypeTrace(nullptr, VX_HERE), 0);
    EXPECT_EQ(OBJ_GetClassTrace(nullptr, VX_HERE), 0);
    EXPECT_EQ(OBJ_GetObjectIDTrace(nullptr, VX_HERE), 0u);
    EXPECT_EQ(OBJ_PrivateDataTrace(nullptr, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_AddReferenceTrace(nullptr, VX_HERE), 0);
    EXPECT_EQ(OBJ_ChangeObjectTypeTrace(nullptr, 5, VX_HERE), 0);
}

TEST_F(ObjHeaderTest, DamagedHeaderIsLeftAlone) {
    OBJ_Object* page = make(OBJ_TYPE_PAGE);
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    ASSERT_EQ(insert(page, nullptr, layer), 0);
    uint16_t word;
    memcpy(&word, page, 2);
    // Keeps the type bits but sets the header kind to 12, which the calls below must treat as
    // damage.
    uint16_t bad = uint16_t((word & 0x3FF) | (12 << 10));
    memcpy(page, &bad, 2);
    EXPECT_EQ(OBJ_PrivateDataTrace(page, VX_HERE), nullptr);
    // The release reports success but does nothing: no hook runs and the layer stays attached.
    EXPECT_EQ(destroy(page), 0);
    EXPECT_EQ(refs(page), 0);
    EXPECT_EQ(first(page), nullptr);
    OBJ_Object* other = make(OBJ_TYPE_LAYER);
    EXPECT_EQ(insert(page, nullptr, other), -1);
    EXPECT_TRUE(g_hookLog.destroyed.empty());
    destroy(other);
    // With the old word back the page works again, which shows that the calls in between changed
    // neither its links nor its count.
    memcpy(page, &word, 2);
    EXPECT_EQ(first(page), layer);
    destroy(page);
}

class RegistryTest : public ObjTest {};

TEST_F(RegistryTest, PoolsByTypeLookupAndReuse) {
    OBJ_Object* doc = make(OBJ_TYPE_DOCUMENT);
    OBJ_Object* win = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    // Each pool starts at its own number: windows at 1, since 0 means no id, layers at 1024, and
    // documents at 65536, the first id of block position 8 with 8,192 ids to a block.
    EXPECT_EQ(id(doc), 65536u);
    EXPECT_EQ(id(win), 1u);
    EXPECT_EQ(id(layer), 1024u);
    EXPECT_EQ(find(65536), doc);
    EXPECT_EQ(find(1), win);
    EXPECT_EQ(find(1024), layer);

    // No object: 0, a free id, a block not made (position 3), past the table, huge ids.
    for (uint32_t bad : {0u, 2u, 1025u, 3u * 8192 + 7, 9u * 8192, 0x7fffffffu, 0xffffffffu})
        EXPECT_EQ(find(bad), nullptr) << bad;

    // Pool 0 runs out after 1,023 windows; the next window takes pool 1.
    std::vector<OBJ_Object*> wins{win};
    for (uint32_t n = 2; n <= 1023; n++) {
        wins.push_back(make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID));
        ASSERT_EQ(id(wins.back()), n);
    }
    OBJ_Object* spill = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    // Id 1024 is still held by the layer, so the first free one in pool 1 is 1025.
    EXPECT_EQ(id(spill), 1025u);

    // Freed ids come back first in, first out, and only once their pool has no older ones.
    destroy(wins[4]); // id 5
    destroy(wins[2]); // id 3
    EXPECT_EQ(find(5), nullptr);
    EXPECT_EQ(find(3), nullptr);
    OBJ_Object* again5 = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    OBJ_Object* again3 = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    EXPECT_EQ(id(again5), 5u);
    EXPECT_EQ(id(again3), 3u);
    EXPECT_EQ(find(5), again5);
    // The new windows take the place of the released ones, so the clean-up loop releases each
    // window once.
    wins[4] = again5;
    wins[2] = again3;

    destroy(doc);
    OBJ_Object* doc2 = make(OBJ_TYPE_PAGE);
    // Id 65536 was freed just before, but it queues behind the ids of its pool that were never
    // used.
    EXPECT_EQ(id(doc2), 65537u) << "older free ids of pool 2 go first";
    EXPECT_EQ(find(65536), nullptr);

    for (OBJ_Object* w : wins) destroy(w);
    destroy(spill);
    destroy(layer);
    destroy(doc2);
}

TEST_F(RegistryTest, LayerPoolGrowsOnlyIntoPositionsTheTableHas) {
    std::vector<OBJ_Object*> layers;
    auto layer = [&] {
        layers.push_back(OBJ_CreateObjectTrace(OBJ_TYPE_LAYER, OBJ_CREATE_ID, 0, nullptr, VX_HERE));
        return id(layers.back());
    };
    // Ids 1024 to 8191 are what pool 1 owns of the first block.
    for (uint32_t n = 1024; n < 8192; n++) ASSERT_EQ(layer(), n);
    // The table holds position 0 alone: pool 1 cannot grow, pool 2 opens position 8 ...
    EXPECT_EQ(layer(), 65536u);
    // ... which leaves positions 1 to 7 to pool 1.
    for (uint32_t n = 8192; n < 65536; n++) ASSERT_EQ(layer(), n);
    // Pool 1 is used up again, and pool 2 goes on after the 65536 it gave out earlier.
    EXPECT_EQ(layer(), 65537u);
    OBJ_Object* win = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    // Layers spill into pool 2 but never into pool 0, so the windows still have their first id.
    EXPECT_EQ(id(win), 1u);
    // The last layer has id 65537, so the one before it holds 65535.
    EXPECT_EQ(find(65535), layers[layers.size() - 2]);
    for (OBJ_Object* l : layers) destroy(l);
    destroy(win);
}

// An object may outlive the registry. After a restart its old number can belong to another object,
// so a release has to check who owns the id before freeing it.
TEST_F(RegistryTest, ShutDownForgetsIdsSafely) {
    OBJ_Object* old = make(OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(id(old), 65536u);
    OBJ_FreeRegistry();
    EXPECT_EQ(find(65536), nullptr);
    EXPECT_EQ(id(old), 65536u) << "the header keeps its number";
    OBJ_ResetRegistry();
    OBJ_Object* fresh = make(OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(id(fresh), 65536u);
    // The survivor's release must not take the number from its new owner.
    destroy(old);
    EXPECT_EQ(find(65536), fresh);
    destroy(fresh);
    EXPECT_EQ(find(65536), nullptr);
}

TEST_F(RegistryTest, ReferenceCountSaturatesInsteadOfWrapping) {
    OBJ_Object* o = make(OBJ_TYPE_STORAGE, OBJ_CREATE_COUNTED);
    // Creation counts as 1, so the n-th reference returns n, up to 65,534 in this loop.
    for (int n = 2; n < 0xFFFF; n++) ASSERT_EQ(OBJ_AddReferenceTrace(o, VX_HERE), n);
    EXPECT_EQ(OBJ_AddReferenceTrace(o, VX_HERE), 0xFFFF);
    EXPECT_EQ(OBJ_AddReferenceTrace(o, VX_HERE), 0xFFFF);
    EXPECT_EQ(refs(o), 0xFFFF);
    // These 65,536 releases are more than the counter could hold, yet a count that has reached
    // 0xFFFF no longer moves.
    for (int n = 0; n < 0x10000; n++) destroy(o);
    EXPECT_EQ(refs(o), 0xFFFF) << "a pinned object stays alive";
    EXPECT_TRUE(g_hookLog.destroyed.empty());
    // Test only: give the pinned object a count of 1 again so that it can go.
    uint16_t one = 1;
    // The count is the 16-bit value right after the type word, at byte offset 2.
    memcpy(reinterpret_cast<char*>(o) + 2, &one, 2);
    destroy(o);
    EXPECT_EQ(g_hookLog.count(o), 1);
}

} // namespace
