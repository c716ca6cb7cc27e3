// The R13 to R2000 drawing read: the object registry and the handle tail under both readers.
#include "acd_test_env.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_registry.h"
#include "dwg/dwg13prs_state.h"
#include "dwg/dwg13prs_tail.h"
#include "dwg_bit_writer.h"
#include "entities/acd_bodies.h"
#include "vx/rmm.h"

#include <tuple>
#include <vector>

namespace {

struct RegistryCalls {
    Dwg13State& (*state)();
    int32_t (*reg)(uint32_t*);
    int32_t (*lookup)(Handle, int32_t*);
    int32_t (*lookupIndex)(Handle);
    int32_t (*take)(int32_t*);
    void (*release)();
};

const RegistryCalls kReaders[] = {
    {Dwg13, dwg13_RegisterObject, dwg13_LookupObject, dwg13_LookupObjectIndex, dwg13_TakeObjectOnce, dwg13_FreeRegistry},
    {Dwg15, dwg15_RegisterObject, dwg15_LookupObject, dwg15_LookupObjectIndex, dwg15_TakeObjectOnce, dwg15_FreeRegistry},
};

// Makes the object of this handle and kind the current one.
void Current(Dwg13State& s, Handle h, uint16_t kind) {
    s.context.objectHandle = h;
    s.entity.kind = kind;
}

} // namespace

// Indexes come from each kind's counter in order of first meeting; a handle met twice keeps its
// first index and kind and leaves the counter; of its two objects only the later is taken.
TEST(DwgRegistry, HandlesCountOnceAndTheLastObjectIsTaken) {
    for (const RegistryCalls& r : kReaders) {
        Dwg13State& s = r.state();
        SCOPED_TRACE(&s == &Dwg13() ? "R13" : "R2000");
        uint32_t layers = 0, styles = 0;
        const Handle a{0, 0x10}, b{0, 0x11}, c{1, 0x10}, absent{0, 0x99}, zero{0, 0};
        struct Step {
            Handle h;
            uint16_t kind;
            uint32_t* counter;
            int32_t result;
        } steps[] = {{a, 51, &layers, -1}, {c, 51, &layers, -1}, {b, 53, &styles, -1}, {a, 51, &layers, 0}};
        for (const Step& st : steps) {
            Current(s, st.h, st.kind);
            EXPECT_EQ(r.reg(st.counter), st.result);
        }
        EXPECT_EQ(layers, 2u);
        EXPECT_EQ(styles, 1u);
        struct Look {
            Handle h;
            int32_t index, kind;
        } looks[] = {{a, 0, 51}, {c, 1, 51}, {b, 0, 53}, {absent, -1, 0}, {zero, -1, 0}};
        for (const Look& l : looks) {
            int32_t kind = 77;
            EXPECT_EQ(r.lookup(l.h, &kind), l.index);
            EXPECT_EQ(kind, l.kind);
            EXPECT_EQ(r.lookupIndex(l.h), l.index);
        }
        struct Take {
            Handle h;
            int32_t result, index;
        } takes[] = {{a, 0, -1}, {a, 1, 0}, {c, 1, 1}, {absent, 0, -1}};
        for (const Take& t : takes) {
            Current(s, t.h, 0);
            int32_t index = 77;
            EXPECT_EQ(r.take(&index), t.result);
            EXPECT_EQ(index, t.index);
        }
        r.release();
        EXPECT_EQ(s.context.registry, nullptr);
        EXPECT_EQ(r.lookupIndex(a), -1);
        r.release();   // twice is harmless
    }
}

// The end of a read takes the registry with it.
TEST(DwgRegistry, TheEndOfAReadFreesTheRegistry) {
    for (int32_t r2000 : {0, 1}) {
        Dwg13State& s = r2000 ? Dwg15() : Dwg13();
        uint32_t counter = 0;
        for (uint32_t i = 1; i <= 1000; ++i) {
            Current(s, Handle{0, (i * 7919u) % 1009u + 1}, 1);
            (r2000 ? dwg15_RegisterObject : dwg13_RegisterObject)(&counter);
        }
        EXPECT_EQ(counter, 1000u);   // 7919 and 1009 share no factor: every handle new
        // Handles met out of order are each found with the index of their meeting.
        for (uint32_t i = 1; i <= 1000; ++i)
            ASSERT_EQ((r2000 ? dwg15_LookupObjectIndex : dwg13_LookupObjectIndex)(Handle{0, (i * 7919u) % 1009u + 1}),
                      int32_t(i - 1));
        dwg13_EndRead(r2000);
        EXPECT_EQ(s.context.registry, nullptr);
    }
}

namespace {

struct Ref {
    uint8_t code;
    uint8_t handle;   // one byte, 0 written with no bytes
};

// The references as the tail stores them: code, byte count, bytes.
std::vector<uint8_t> Tail(std::initializer_list<Ref> refs) {
    dwgtest::BitWriter w;
    for (const Ref& r : refs) {
        w.bits(r.code, 4);
        w.bits(r.handle ? 1 : 0, 4);
        if (r.handle) w.bits(r.handle, 8);
    }
    return w.bytes;
}

// Reads bytes as the tail of an object of this kind and entity-mode state, its body cleared and
// then preset.
Dwg13State& ReadTail(int32_t r2000, uint16_t kind, uint8_t mode, const std::vector<uint8_t>& bytes,
                     void (*preset)(void*) = nullptr) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    s.entity = AcdEntityHeader{};
    s.entity.kind = kind;
    s.entity.entityMode = mode;
    memset(s.body, 0, sizeof s.body);
    if (preset) preset(s.body);
    (r2000 ? dwg15_AttachBuffer : dwg13_AttachBuffer)(bytes.data(), int32_t(bytes.size()));
    (r2000 ? dwg15_ReadHandleTail : dwg13_ReadHandleTail)();
    return s;
}

} // namespace

// The owner by the entity-mode state, the layer and line type by the registry, per release.
TEST(DwgHandleTail, OwnersLayersAndLinetypesPerRelease) {
    struct Row {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> bytes;
        uint32_t owner13, owner15;
        int16_t layer13, layer15;
        uint16_t linetype;
        uint8_t modeAfter;
    };
    const uint16_t unset = 999;
    const Row rows[] = {
        {"empty", 5, {}, 0, 0, 77, -1, unset, 5},
        {"owner code 6 of 0x2A", 1, Tail({{6, 0}, {5, 0x20}}), 0x2B, 0x2B, 0, 0, unset, 1},
        {"owner code 12", 1, Tail({{12, 0x0A}}), 0x20, 0x20, 77, -1, unset, 1},
        {"two layers", 5, Tail({{5, 0x20}, {5, 0x21}}), 0, 0, 1, 0, unset, 5},
        {"object owner in slot 1", 0, Tail({{4, 0x50}, {4, 0x40}}), 0x40, 0x40, 77, -1, unset, 0},
        {"a group in slot 1 makes the owner relative", 0, Tail({{8, 0}, {4, 0x60}, {5, 0x21}}), 0x29, 0x29, 1, 1,
         unset, 1},
        {"first line type only, unregistered ignored", 5, Tail({{5, 0x31}, {5, 0x30}, {5, 0x77}}), 0, 0, 77, -1, 1, 5},
        {"state 4 with a group: no owner", 4, Tail({{4, 0x60}, {5, 0x20}}), 0, 0, 0, 0, unset, 5},
        {"state 4 without one: slot 0 owns", 4, Tail({{4, 0x40}, {5, 0x20}}), 0x40, 0x40, 0, 0, unset, 4},
        {"state 2 with a group", 2, Tail({{4, 0x60}, {5, 0x21}}), 0, 0, 1, 1, unset, 3},
    };
    for (int32_t r2000 : {0, 1}) {
        Dwg13State& s = r2000 ? Dwg15() : Dwg13();
        auto reg = r2000 ? dwg15_RegisterObject : dwg13_RegisterObject;
        uint32_t layers = 0, linetypes = 0, groups = 0;
        for (auto [h, kind, counter] : {std::tuple{0x20u, 51, &layers}, std::tuple{0x21u, 51, &layers},
                                         std::tuple{0x30u, 57, &linetypes}, std::tuple{0x31u, 57, &linetypes},
                                         std::tuple{0x60u, 72, &groups}}) {
            Current(s, Handle{0, h}, uint16_t(kind));
            reg(counter);
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(r2000 ? "R2000 " : "R13 ") + row.what);
            s.entity = AcdEntityHeader{};
            s.entity.kind = 1;
            s.entity.entityMode = row.mode;
            s.entity.layerIndex = 77;
            s.entity.linetypeIndex = unset;
            s.context.objectHandle = Handle{0, 0x2A};
            (r2000 ? dwg15_AttachBuffer : dwg13_AttachBuffer)(row.bytes.data(), int32_t(row.bytes.size()));
            (r2000 ? dwg15_ReadHandleTail : dwg13_ReadHandleTail)();
            EXPECT_EQ(s.entity.ownerHandle.low, r2000 ? row.owner15 : row.owner13);
            EXPECT_EQ(s.entity.ownerHandle.high, 0u);
            EXPECT_EQ(s.entity.layerIndex, r2000 ? row.layer15 : row.layer13);
            EXPECT_EQ(s.entity.linetypeIndex, row.linetype);
            EXPECT_EQ(s.entity.entityMode, row.modeAfter);
            if (row.bytes.empty()) EXPECT_EQ(s.context.handleRefs[0].code, 0xFF);
            EXPECT_EQ(s.context.handleRefs[DWG13_HANDLE_SLOTS - 1].code, 0xFF);
        }
        (r2000 ? dwg15_FreeRegistry : dwg13_FreeRegistry)();
    }
}

// A tail of more than 100 references keeps 100 and reads no further.
TEST(DwgHandleTail, OneHundredSlotsAtMost) {
    dwgtest::BitWriter w;
    for (int i = 0; i < 150; ++i) w.bits(4, 4), w.bits(1, 4), w.bits(uint32_t(i + 1), 8);
    for (int32_t r2000 : {0, 1}) {
        Dwg13State& s = ReadTail(r2000, 0, 5, w.bytes);
        EXPECT_EQ(s.context.handleRefs[99].code, 4);
        EXPECT_EQ(s.context.handleRefs[99].handle.low, 100u);
        EXPECT_EQ(s.context.bits.bitPosition, 100u * 16u);
    }
}

// The body fields the scan files: text styles and blocks overwrite in R13/R14 and stay first
// in R2000; an R13 INSERT led by codes 1 and 13 names no block; R2000 viewports take the first
// other handle as their clip boundary.
TEST(DwgHandleTail, BodyFieldsByKindPerRelease) {
    for (int32_t r2000 : {0, 1}) {
        Dwg13State& s = r2000 ? Dwg15() : Dwg13();
        SCOPED_TRACE(r2000 ? "R2000" : "R13");
        uint32_t styles = 0, blocks = 0, dimStyles = 0;
        for (auto [h, kind, counter] : {std::tuple{0x70u, 53, &styles}, std::tuple{0x71u, 53, &styles},
                                         std::tuple{0x80u, 49, &blocks}, std::tuple{0x81u, 49, &blocks},
                                         std::tuple{0x90u, 69, &dimStyles}}) {
            Current(s, Handle{0, h}, uint16_t(kind));
            (r2000 ? dwg15_RegisterObject : dwg13_RegisterObject)(counter);
        }
        auto read = [&](uint16_t kind, const std::vector<uint8_t>& bytes, void (*preset)(void*)) {
            ReadTail(r2000, kind, 5, bytes, preset);
        };
        auto* text = reinterpret_cast<AcdTextBody*>(s.body);
        read(1, Tail({{5, 0x70}, {5, 0x71}}), [](void* b) { static_cast<AcdTextBody*>(b)->styleIndex = -1; });
        EXPECT_EQ(text->styleIndex, r2000 ? 0 : 1);
        auto* insert = reinterpret_cast<AcdInsertBody*>(s.body);
        read(7, Tail({{5, 0x80}, {5, 0x81}}), [](void* b) { static_cast<AcdInsertBody*>(b)->blockIndex = -1; });
        EXPECT_EQ(insert->blockIndex, r2000 ? 0 : 1);
        read(7, Tail({{1, 0x05}, {13, 0x06}, {5, 0x81}}), [](void* b) { static_cast<AcdInsertBody*>(b)->blockIndex = 5; });
        EXPECT_EQ(insert->blockIndex, r2000 ? 5 : -1);   // R2000 files a block only over -1
        auto* dimension = reinterpret_cast<AcdDimensionBody*>(s.body);
        read(21, Tail({{5, 0x81}, {5, 0x90}}), [](void* b) {
            static_cast<AcdDimensionBody*>(b)->blockIndex = -1;
            static_cast<AcdDimensionBody*>(b)->styleIndex = 7;
        });
        EXPECT_EQ(dimension->blockIndex, 1);
        EXPECT_EQ(dimension->styleIndex, r2000 ? 0 : 7);   // R13/R14 files no dimension style
        auto* leader = reinterpret_cast<AcdLeaderBody*>(s.body);
        read(45, Tail({{5, 0x90}}), [](void* b) { static_cast<AcdLeaderBody*>(b)->dimStyleIndex = 65535; });
        EXPECT_EQ(leader->dimStyleIndex, 0);
        auto* viewport = reinterpret_cast<AcdViewportBody*>(s.body);
        read(34, Tail({{5, 0x70}, {5, 0x71}}), nullptr);
        EXPECT_EQ(viewport->clipHandle.low, r2000 ? 0x70u : 0u);
        (r2000 ? dwg15_FreeRegistry : dwg13_FreeRegistry)();
    }
}

// A reference running past the object's end: R13/R14 keep none of it, R2000 keeps its code 0
// and stops there.
TEST(DwgHandleTail, AReferencePastTheEndEndsTheTable) {
    dwgtest::BitWriter w;
    w.bits(4, 4), w.bits(1, 4), w.bits(0x40, 8);
    w.bits(5, 4), w.bits(4, 4), w.bits(0x20, 8);   // four bytes claimed, one there
    for (int32_t r2000 : {0, 1}) {
        Dwg13State& s = ReadTail(r2000, 0, 5, w.bytes);
        EXPECT_EQ(s.context.handleRefs[0].code, 4);
        EXPECT_EQ(s.context.handleRefs[0].handle.low, 0x40u);
        EXPECT_EQ(s.context.handleRefs[1].code, r2000 ? 0 : 0xFF);
        EXPECT_EQ(s.context.handleRefs[1].handle.low, 0u);
        EXPECT_EQ(s.context.handleRefs[2].code, 0xFF);
    }
}

// The picks: a block header's slots 4 and 5 (ordered in R2000), a polyline's 4, 4, 3 run whose
// SEQEND handle is not 0 (R2000 also takes its vertices), an insert's first 4, 4, 3 run.
TEST(DwgHandleTail, BlockPolylineAndInsertPicks) {
    for (int32_t r2000 : {0, 1}) {
        Dwg13State& s = r2000 ? Dwg15() : Dwg13();
        SCOPED_TRACE(r2000 ? "R2000" : "R13");
        auto read = [&](uint16_t kind, const std::vector<uint8_t>& bytes) { ReadTail(r2000, kind, 0, bytes); };
        auto* block = reinterpret_cast<AcdBlockBody*>(s.body);
        read(49, Tail({{4, 0x01}, {4, 0x02}, {3, 0x03}, {5, 0x04}, {4, 0x30}, {4, 0x20}}));
        EXPECT_EQ(block->firstEntity.low, r2000 ? 0x20u : 0x30u);
        EXPECT_EQ(block->lastEntity.low, r2000 ? 0x30u : 0x20u);
        auto* polyline = reinterpret_cast<AcdPolylineBody*>(s.body);
        // The first run ends in SEQEND 0 and is passed over; the second matches.
        read(16, Tail({{4, 0x01}, {4, 0x11}, {4, 0x12}, {3, 0}, {4, 0x21}, {4, 0x22}, {3, 0x23}}));
        EXPECT_EQ(polyline->seqend.low, 0x23u);
        EXPECT_EQ(polyline->firstVertex.low, r2000 ? 0x21u : 0u);
        EXPECT_EQ(polyline->lastVertex.low, r2000 ? 0x22u : 0u);
        read(15, Tail({{4, 0x11}, {4, 0x12}, {3, 0}}));
        EXPECT_EQ(polyline->seqend.low, 0u);
        auto* insert = reinterpret_cast<AcdInsertBody*>(s.body);
        read(7, Tail({{4, 0x01}, {4, 0x11}, {4, 0x12}, {3, 0}, {4, 0x21}, {4, 0x22}, {3, 0x23}}));
        EXPECT_EQ(insert->seqend.low, 0u);   // the first run, SEQEND 0 or not
        EXPECT_EQ(insert->seqend.high, 0u);
        read(7, Tail({{1, 0x05}, {13, 0x06}, {4, 0x21}, {4, 0x22}, {3, 0x23}}));
        EXPECT_EQ(insert->seqend.low, 0x23u);   // picked before the R13 rule ends the tail
        // Every registered dictionary of the tail joins the insert's list.
        uint32_t dictionaries = 0;
        for (uint32_t h : {0x50u, 0x51u}) {
            Current(s, Handle{0, h}, 42);
            (r2000 ? dwg15_RegisterObject : dwg13_RegisterObject)(&dictionaries);
        }
        read(8, Tail({{3, 0x50}, {4, 0x60}, {5, 0x51}, {2, 0x50}}));
        ASSERT_EQ(insert->dictionaryCount, 3u);
        ASSERT_NE(insert->dictionaries, nullptr);
        EXPECT_EQ(insert->dictionaries[0].low, 0x50u);
        EXPECT_EQ(insert->dictionaries[1].low, 0x51u);
        EXPECT_EQ(insert->dictionaries[2].low, 0x50u);
        RMM_Free(insert->dictionaries);
        (r2000 ? dwg15_FreeRegistry : dwg13_FreeRegistry)();
    }
}
