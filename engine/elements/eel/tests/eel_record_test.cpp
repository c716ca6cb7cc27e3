// The element record: which codes are created, their classes, types, flags and defaults.
#include "vx/eel.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Checks the element record against expectations written out by hand. ExpectedFor and ValidType
// say which class, type and creation result each code should give, and a sweep over codes 0 to 130
// holds the library to them. The other tests cover the defaults of single types, the independence
// of a new element from earlier ones, the translation of flag masks into stored fields, and the
// freeing of owned blocks through nested groups. Elements made here are destroyed in the same
// test, those appended to a group along with that group.
struct Expect {
    int cls;
    bool created;
};

// The type list as published for the element kinds; every code not named has class 0.
Expect ExpectedFor(uint32_t code) {
    // Codes listed here are refused by EEL_AllocObject even where they have a class: 128 has class
    // 9 and 42 has class 42, yet neither can be made.
    static const std::set<uint32_t> notCreated = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                                                   64, 69, 72, 80, 88, 128};
    int cls = 0;
    switch (code) {
    case 1: case 2: case 13: case 102: cls = 1; break;
    case 3: case 9: case 65: case 68: case 73: case 76: case 81: case 84: case 89: case 92:
    case 97: case 100: case 128: cls = 9; break;
    case 6: case 14: case 66: case 67: case 74: case 75: case 82: case 83: case 90: case 91:
    case 98: case 99: cls = 6; break;
    case 8: case 17: case 18: case 19: cls = 8; break;
    case 10: case 25: cls = 10; break;
    case 24: case 101: cls = 24; break;
    case 4: case 5: case 7: case 11: case 12: case 15: case 26: case 27: case 28: case 29:
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 40: case 42: case 69:
    case 96: cls = int(code); break;
    default: cls = code >= 43 && code <= 50 ? int(code) : 0;
    }
    // A code without a class cannot be created either, so a code missing from the switch is
    // expected to give null.
    return {cls, cls != 0 && !notCreated.count(code)};
}

// Validity is a question apart from class and creation: 72 and 80 are valid types with class 0,
// and 42 is valid with a class but cannot be allocated. Codes outside these ranges must be
// reported as type 0.
bool ValidType(uint32_t c) {
    return c <= 15 || (c >= 17 && c <= 19) || (c >= 24 && c <= 36) || c == 40 ||
           (c >= 42 && c <= 50) || (c >= 65 && c <= 69) || (c >= 72 && c <= 76) ||
           (c >= 80 && c <= 84) || (c >= 89 && c <= 92) || (c >= 96 && c <= 102) || c == 128;
}

TEST(ElementRecord, EveryCodeFrom0To130) {
    for (uint32_t code = 0; code <= 130; code++) {
        SCOPED_TRACE(code);
        Expect x = ExpectedFor(code);
        // A zeroed record on the stack carries the code, so class and type can be asked for codes
        // that EEL_AllocObject refuses.
        EEL_OBJECT probe{};
        probe.type = code;
        EXPECT_EQ(EGF_GetObjectClass(&probe), x.cls);
        EXPECT_EQ(EGF_GetObjectType(&probe), ValidType(code) ? code : 0u);
        EEL_OBJECT* e = EEL_AllocObject(code);
        ASSERT_EQ(e != nullptr, x.created);
        if (!e) continue;
        EXPECT_EQ(e->type, code);
        EXPECT_EQ(e->prev, nullptr);
        EXPECT_EQ(e->next, nullptr);
        EXPECT_EQ(e->parent, nullptr);
        EXPECT_EQ(e->attribute, 0xFFFF);
        EXPECT_EQ(EEL_FLAG_VIS(e->flags), code == 25 ? 0u : 1u);
        EXPECT_EQ(EEL_FLAG_MSK(e->flags), code >= 89 && code <= 92 ? 1u : 0u);
        // Together with the two checks above this fixes the whole flag word: visible except for
        // type 25, masked for 89 to 92, no other bit set.
        EXPECT_EQ(e->flags & ~(EEL_FLAGS_VIS | EEL_FLAGS_MSK), 0u);
        if (x.cls == 1) {
            EXPECT_EQ(e->u.group.mer.x1, EEL_MER_EMPTY);
            EXPECT_EQ(e->u.group.mer.y2, EEL_MER_EMPTY);
            EXPECT_EQ(e->u.group.first, nullptr);
            EXPECT_EQ(e->u.group.groupFlags, 0u);
            EXPECT_EQ(e->u.group.name, nullptr);
        }
        EEL_DestroyObject(e);
    }
    EEL_OBJECT big{};
    big.type = 5000;
    EXPECT_EQ(EGF_GetObjectClass(&big), 0);
    EXPECT_EQ(EGF_GetObjectType(&big), 0u);
    EXPECT_EQ(EGF_GetObjectClass(nullptr), 0);
    EXPECT_EQ(EEL_AllocObject(5000), nullptr);
}

TEST(ElementRecord, TypedDefaults) {
    EEL_OBJECT* t = EEL_AllocObject(10);
    EXPECT_STREQ(t->u.text.parms.fontName, "Arial");
    EXPECT_EQ(t->u.text.parms.height.value, 20.0);
    EXPECT_EQ(t->u.text.parms.width.value, 10.0);
    EXPECT_EQ(t->u.text.parms.textFlags, 0x00200000u);
    EXPECT_EQ(t->u.text.parms.charset, 1);
    EXPECT_EQ(t->u.text.parms.colour, 0xFFFFFFu);
    EXPECT_EQ(t->u.text.parms.penNumber, 0xFFFF);
    EEL_DestroyObject(t);

    EEL_OBJECT* p = EEL_AllocObject(8);
    EXPECT_EQ(p->u.polyline.polylineFlags, 0xB44u);
    EXPECT_EQ(p->u.polyline.headSize.value, 10.0);
    EEL_DestroyObject(p);

    for (uint32_t code : {6u, 14u, 90u, 91u}) {
        EEL_OBJECT* e = EEL_AllocObject(code);
        EXPECT_EQ(e->u.ellipse.hatchStyle, 303u) << code;
        EXPECT_EQ(e->u.ellipse.rotation, -1) << code;
        EXPECT_EQ(e->u.ellipse.endAngle, code == 14 ? 0 : 360000000) << code;
        EEL_DestroyObject(e);
    }
    // These defaults go by type code, not by class: the box below has the polygon's class 9 too
    // and gets none of them.
    for (uint32_t code : {9u, 89u, 92u}) {
        EEL_OBJECT* e = EEL_AllocObject(code);
        EXPECT_EQ(e->u.polygon.open3, 1000u) << code;
        EXPECT_EQ(e->u.polygon.area.areaFlags, 3u);
        EXPECT_EQ(e->u.polygon.curveFlags, 1u);
        EXPECT_EQ(e->u.polygon.hatchStyle, 303u);
        EEL_DestroyObject(e);
    }
    // Zero bodies stay zero: a box is a polygon without the polygon defaults.
    EEL_OBJECT* box = EEL_AllocObject(3);
    EXPECT_EQ(box->u.polygon.hatchStyle, 0u);
    EXPECT_EQ(box->u.polygon.penNumber, 0);
    EEL_DestroyObject(box);
    EEL_OBJECT* arrow = EEL_AllocObject(7);
    EXPECT_EQ(arrow->u.arrow.arrowFlags, 0x2000u);
    EEL_DestroyObject(arrow);
    EEL_OBJECT* inf = EEL_AllocObject(36);
    EXPECT_EQ(inf->u.infinite.direction.slope, 2147483647.0);
    EXPECT_EQ(inf->u.infinite.direction.intercept, 2147483647.0);
    EEL_DestroyObject(inf);
}

// A new element owes nothing to the ones made before it: whatever was done to an earlier
// block of its type, the next starts as the first one made.
TEST(ElementRecord, ANewElementIsUntouchedByTheOnesBefore) {
    for (uint32_t code = 0; code <= 128; code++) {
        EEL_OBJECT* first = EEL_AllocObject(code);
        if (!first) continue;
        SCOPED_TRACE(code);
        const bool text = EGF_GetObjectClass(first) == EEL_CLASS_TEXT;
        // The header, and a text's attributes (its largest defaults).
        const size_t n = text ? offsetof(EEL_OBJECT, u) + sizeof(EEL_TEXT) : offsetof(EEL_OBJECT, u);
        std::vector<unsigned char> made(n);
        memcpy(made.data(), first, n);
        first->attribute = 7;
        first->flags ^= 0x0F0F;
        if (text) {
            strcpy(first->u.text.parms.fontName, "Courier New");
            first->u.text.parms.height.value = 3.5;
        }
        // The first element is still alive here, so the second cannot be given its block. Equal
        // bytes then show that the changes above did not reach whatever new elements are started
        // from.
        EEL_OBJECT* second = EEL_AllocObject(code);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(memcmp(second, made.data(), n), 0);
        EEL_DestroyObject(first);
        EEL_DestroyObject(second);
    }
}

TEST(ElementRecord, SetObjectFlags) {
    // In the five-field form bit n of the mask lands on bit 2n of the flags. Mask 0x06 on 0x0801
    // sets 0x04 and 0x10, clears the visible bit because 0x01 is missing, and keeps 0x0800, giving
    // 0x0814. This form returns the mask; the others return the new flags.
    struct Case {
        uint32_t before, mask, after, result;
    } cases[] = {
        // STA only: 2 unless it is 1; other fields and high bits kept.
        {0x0400 | 0x15 | 0x10000, 0x2020, 0x0400 | 0x15 | 0x10000, 0x0400 | 0x15 | 0x10000},
        {0x0015, 0x2020, 0x0815, 0x0815},
        {0x0815, 0x2040, 0x0415, 0x0415},
        {0x0815, 0x2000, 0x0015, 0x0015},
        // Five fields from bits 0x01..0x10, STA untouched: the mask comes back.
        {0x0801, 0x06, 0x0814, 0x06},
        {0x0001, 0x1F, 0x0155, 0x1F},
        // Fields and STA: visible, everything else 0, STA 0.
        {0x0BFF, 0x4001, 0x0001, 0x0001},
    };
    for (const Case& c : cases) {
        EEL_OBJECT* e = EEL_AllocObject(5);
        e->flags = c.before;
        EXPECT_EQ(EEL_SetObjectFlags(e, c.mask), c.result) << std::hex << c.mask;
        EXPECT_EQ(e->flags, c.after) << std::hex << c.before << " " << c.mask;
        EEL_DestroyObject(e);
    }
}

TEST(ElementRecord, GroupFlagMask) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    // The low 16 bits are rebuilt from the mask at each call and the bits above are kept, so
    // 0xF000 goes and 0x30000 stays. Mask 0x27 spreads out to 0x400, 0x10, 0x4 and 0x1; in 0x50,
    // bit 0x10 becomes 0x100 while 0x40 stays 0x40.
    g->u.group.groupFlags = 0xF000 | 0x30000;
    EEL_SetGroupFlags(g, 0x27);
    EXPECT_EQ(g->u.group.groupFlags, 0x30000u | 0x400 | 0x10 | 0x4 | 0x1);
    EEL_SetGroupFlags(g, 0x50);
    EXPECT_EQ(g->u.group.groupFlags, 0x30000u | 0x100 | 0x40);
    EEL_DestroyObject(g);
}

TEST(ElementRecord, DestroyFreesOwnedBlocks) {
    int32_t before = 0;
    RMM_GetRMMStatistics(&before, nullptr, nullptr, nullptr, nullptr);
    EEL_OBJECT* g = EEL_AllocObject(1);
    g->u.group.name = static_cast<char*>(RMM_CallocName(1, 8, __FILE__, __LINE__));
    EEL_OBJECT* p = EEL_AllocObject(9);
    p->u.polygon.points = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), __FILE__, __LINE__));
    p->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(2, 2, __FILE__, __LINE__));
    EEL_AppendObject(g, p);
    EEL_OBJECT* inner = EEL_AllocObject(2);
    EEL_OBJECT* t = EEL_AllocObject(10);
    t->u.text.text = static_cast<char*>(RMM_CallocName(1, 4, __FILE__, __LINE__));
    EEL_AppendObject(inner, t);
    EEL_AppendObject(g, inner);
    // One call has to free the name, the polygon with both its arrays, the inner group and the
    // text inside it. A block missed at any depth leaves the count above its starting value.
    EEL_DestroyObject(g);
    int32_t after = 0;
    RMM_GetRMMStatistics(&after, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(after, before);
}

} // namespace
