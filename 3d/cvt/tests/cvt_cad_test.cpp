// The CAD++ minimal-object slots against a scripted library bound in process under the CAD++
// row: every call and argument recorded, the run of cells each slot lays out checked against
// the family table, the temporaries freed after each call, and slot 115's box written as XGL.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cvt.h"
#include "row_binder.h"
#include "scene_fixture.h"
#include "os/module.h"
#include "platform/imh_internal.h"
#include "xgl_read.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

// Named: a unity build puts the test files of this folder into one unit.
namespace cvtcad {

// ---- the scripted library ----
struct Call {
    std::string name;
    // Doubles are stored as their bit patterns and pointers as their addresses, so one vector of
    // integers holds a call of any signature and compares exactly.
    std::vector<int64_t> args;
};
// In call order. A pointer got from Last or LastMinimal points into this vector, so the next
// recorded call or clear can leave it dangling.
std::vector<Call> calls;
// temporaries counts live points, directions, point arrays and placements, and objects counts live
// minimal objects. Each creator adds one and each free takes one away, so a leak leaves a count
// above 0 and a double free one below it.
int64_t temporaries = 0, objects = 0, handles = 0x1000;
// While set, R_Axis2 still records its call but returns null and counts nothing, so the balance of
// temporaries covers only what was really made.
bool failPlacements = false;
bool slot1Cleared = false;

// The first handle is 0x1010 and each later one is 16 higher. The value is never null and never
// repeats, even across tests, because SetUp leaves handles alone. It addresses no real storage, so
// it may be compared but not dereferenced.
void* New(int64_t& live) {
    ++live;
    return reinterpret_cast<void*>(handles += 16);
}
int64_t Bits(double d) {
    int64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
int64_t H(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }

// Cells after the leading 2 by type, as the family table counts them.
const std::map<int32_t, int> kCells = {{33, 2}, {34, 3}, {35, 3}, {36, 2}, {37, 2}, {38, 11}, {39, 9}, {40, 6},
                                       {41, 2}, {42, 4}, {43, 6}, {44, 5}, {45, 4}, {46, 5}, {47, 1}, {48, 2},
                                       {49, 3}, {51, 3}, {52, 2}, {53, 2}, {54, 18}, {55, 5}, {56, 4}, {32, 4}};

extern "C" {
void* R_Point(double x, double y, double z) {
    calls.push_back({"point", {Bits(x), Bits(y), Bits(z)}});
    return New(temporaries);
}
void* R_Direction(double x, double y, double z) {
    calls.push_back({"direction", {Bits(x), Bits(y), Bits(z)}});
    return New(temporaries);
}
// Only the address of the coordinates is kept, not their values, so a test can't read the points
// back from this record.
void* R_Points(int32_t n, const double* p) {
    calls.push_back({"points", {n, H(p)}});
    return New(temporaries);
}
void* R_Axis1(void* a, void* b) {
    calls.push_back({"axis1", {H(a), H(b)}});
    return New(temporaries);
}
void* R_Axis2(void* a, void* b, void* c) {
    calls.push_back({"axis2", {H(a), H(b), H(c)}});
    return failPlacements ? nullptr : New(temporaries);
}
// Records the type and then the run, so cell k of the run is args[k + 1]. For type 33, kCells
// gives 2, cells 0 to 2 are read and args holds four values. A type that is not in kCells has only
// its leading cell read.
void* R_Minimal(int32_t type, const E3D_CadCell* run) {
    Call c{"minimal", {type}};
    auto it = kCells.find(type);
    const int n = it == kCells.end() ? 0 : it->second;
    // The bound is inclusive because kCells leaves out the leading 2. Each cell is read as an
    // integer whatever it holds, which is why the expected values go through Bits and H.
    for (int i = 0; i <= n; ++i) c.args.push_back(run[i].i);
    calls.push_back(c);
    // The mapped codes of types 40 and 44, read while the call lasts.
    if (type == 40 || type == 44) {
        // The two layouts differ by one cell: type 40 has its count in cell 1 and its codes in
        // cell 4, type 44 has them in cells 2 and 5. The codes must be copied here, since the
        // array may be gone once the slot returns.
        const int64_t count = type == 40 ? run[1].i : run[2].i;
        const auto* codes = static_cast<const int32_t*>(run[type == 40 ? 4 : 5].p);
        Call m{"codes", {}};
        for (int64_t i = 0; i < count; ++i) m.args.push_back(codes[i]);
        calls.push_back(m);
    }
    return New(objects);
}
void* R_112(void* a, void* b, void* c) {
    calls.push_back({"112", {H(a), H(b), H(c)}});
    return New(objects);
}
void* R_114(void* a, void* b, void* c, void* d, void* e) {
    calls.push_back({"114", {H(a), H(b), H(c), H(d), H(e)}});
    return New(objects);
}
void* R_118(void* a, void* b, void* c, void* d) {
    calls.push_back({"118", {H(a), H(b), H(c), H(d)}});
    return New(objects);
}
// Bound under four names, for points, directions and both placements, which can share it because
// they share one counter. It doesn't check what kind of handle it gets.
int32_t R_FreeTemporary(void* h) {
    calls.push_back({"free", {H(h)}});
    --temporaries;
    return 0;
}
int32_t R_FreePoints(int32_t n, void* h) {
    calls.push_back({"free points", {n, H(h)}});
    --temporaries;
    return 0;
}
int32_t R_FreeObj(void* h) {
    calls.push_back({"free object", {H(h)}});
    --objects;
    return 0;
}
// The object becomes a 2 × 2 × 2 box through the table it is given.
int32_t R_Convert(void* h, E3D_Medium* t) {
    calls.push_back({"convert", {H(h)}});
    // Noted during the call, because the slot has its old value again by the time cadConvert
    // returns to the test.
    slot1Cleared = t->makeObject == nullptr;
    // Laid out like the nine doubles the tests pass as f: a point, here the origin, then the
    // directions (0, 0, 1) and (1, 0, 0).
    const double place[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    return t->box(t, 2, 2, 2, 0, place);
}
}

// The scripted library's entries by name.
std::vector<std::pair<const char*, void*>> ScriptEntries() {
    // Entries are matched by these exact strings. A function is passed as void*, so the compiler
    // can't check its signature against the one the caller uses.
    return {
        {"CADPP_CreateCartesianPoint", reinterpret_cast<void*>(&R_Point)},
        {"CADPP_CreateDirection", reinterpret_cast<void*>(&R_Direction)},
        {"CADPP_CreateCartesianPointsArray", reinterpret_cast<void*>(&R_Points)},
        {"CADPP_CreateAxis1Placement", reinterpret_cast<void*>(&R_Axis1)},
        {"CADPP_CreateAxis2Placement", reinterpret_cast<void*>(&R_Axis2)},
        {"CADPP_CreateMinimalObj", reinterpret_cast<void*>(&R_Minimal)},
        {"CADPP_CreateMinimalBSplCurveObjFromIGESEnt112", reinterpret_cast<void*>(&R_112)},
        {"CADPP_CreateMinimalBSplSurfObjFromIGESEnt114", reinterpret_cast<void*>(&R_114)},
        {"CADPP_CreateMinimalBSplSurfObjFromIGESEnt118", reinterpret_cast<void*>(&R_118)},
        {"CADPP_FreeCartesianPoint", reinterpret_cast<void*>(&R_FreeTemporary)},
        {"CADPP_FreeDirection", reinterpret_cast<void*>(&R_FreeTemporary)},
        {"CADPP_FreeAxis1Placement", reinterpret_cast<void*>(&R_FreeTemporary)},
        {"CADPP_FreeAxis2Placement", reinterpret_cast<void*>(&R_FreeTemporary)},
        {"CADPP_FreeCartesianPointsArray", reinterpret_cast<void*>(&R_FreePoints)},
        {"CADPP_FreeObj", reinterpret_cast<void*>(&R_FreeObj)},
        {"CADPP_ConvertMinimalObjToVexilor", reinterpret_cast<void*>(&R_Convert)},
    };
}

// The scripted library under the CAD++ row for the life of the binder; with no entries, a
// library without them (every stub answers its default).
class Binder : public vxtest::RowBinder {
public:
    explicit Binder(bool entries)
        : RowBinder(49, entries ? "VX_cadpp_script.dll" : "VX_cadpp_none.dll",
                    entries ? ScriptEntries() : std::vector<std::pair<const char*, void*>>{}) {}
};

class CvtCad : public cvttest::SceneFixture {
protected:
    // The script's state is global and outlives a test, so it is reset before the base fixture
    // sets up. slot1Cleared is not reset: it holds the result of the latest R_Convert.
    void SetUp() override {
        calls.clear();
        temporaries = objects = 0;
        failPlacements = false;
        SceneFixture::SetUp();
    }
    std::string Close() { return CloseText(); }
};

const Call* Last(const char* name) {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Searches backwards because the minimal call is seldom the last one: the codes record and the
// frees of the temporaries come after it.
const Call* LastMinimal() {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == "minimal") return &*it;
    return nullptr;
}

// These are also the bits of -0.0, so a case that expects a negative zero would accept any nonzero
// cell.
constexpr int64_t kAny = INT64_MIN;   // a handle the call made: any value but 0

TEST_F(CvtCad, EverySlotPassesTheFamilyTablesCells) {
    Binder lib(true);
    const double f[9] = {1, 2, 3, 0, 0, 1, 1, 0, 0}, p[3] = {4, 5, 6}, q[3] = {7, 8, 9};
    const double pts[6] = {0, 0, 0, 1, 1, 1};
    const double* rows[2] = {pts, pts};
    // Made-up addresses: the script records them without following them, so they only have to be
    // nonzero and distinct.
    void* h1 = reinterpret_cast<void*>(0x51);
    void* h2 = reinterpret_cast<void*>(0x52);
    void* hs[2] = {h1, h2};
    // One code that is passed on as it is and one that isn't: 3 stays 3 and 9 becomes 0.
    const int32_t codes[2] = {3, 9};
    const intptr_t nine[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    const int64_t d15 = Bits(1.5), d25 = Bits(2.5);
    struct Case {
        int slot;
        std::function<void*()> call;
        int32_t type;
        std::vector<int64_t> cells;   // after the type: the 2, then the values
    };
    // Some arguments don't arrive as given. Slot 91's 5 and its second 6 become 0, as do slot 95's
    // 7 and slot 107's 5, and slot 105's 99 has no cell at all. Slots 105 and 106 put the
    // placement or point before the object, the reverse of their arguments. Slot 108 passes p and
    // q as they are, where slots 92, 99 and 106 pass handles made from them.
    const Case cases[] = {
        {86, [&] { return t->cad86(t, 1.5, f); }, 33, {2, d15, kAny}},
        {87, [&] { return t->cad87(t, 1.5, 2.5, f); }, 34, {2, d15, d25, kAny}},
        {88, [&] { return t->cad88(t, 1.5, 2.5, f); }, 35, {2, d15, d25, kAny}},
        {89, [&] { return t->cad89(t, 1.5, f); }, 36, {2, d15, kAny}},
        {90, [&] { return t->cad90(t, 2, pts); }, 37, {2, 2, kAny}},
        {91, [&] { return t->cad91(t, 1, 2, pts, 4, 5, 6, 7, 8, 6, 10, 11); }, 38, {2, 1, 2, kAny, 4, 0, 6, 7, 8, 0, 10, 11}},
        {92, [&] { return t->cad92(t, h1, 2, 3, 4, 5, p, q, 6, 2); }, 39, {2, H(h1), 2, 3, 4, 5, kAny, kAny, 6, 2}},
        {93, [&] { return t->cad93(t, 2, hs, 7, codes, 8, 9); }, 40, {2, 2, H(hs), 7, kAny, 8, 9}},
        {94, [&] { return t->cad94(t, h1, h2); }, 41, {2, H(h1), H(h2)}},
        {95, [&] { return t->cad95(t, h1, h2, 3, 7); }, 42, {2, H(h1), H(h2), 3, 0}},
        {96, [&] { return t->cad96(t, 1, 2, 3, 4, h1, 3); }, 43, {2, 1, 2, 3, 4, H(h1), 3}},
        {97, [&] { return t->cad97(t, h1, 2, hs, 5, codes); }, 44, {2, H(h1), 2, H(hs), 5, kAny}},
        {98, [&] { return t->cad98(t, h1, 2, 3, 4); }, 45, {2, H(h1), 2, 3, 4}},
        {99, [&] { return t->cad99(t, h1, 2, 3, 4, p); }, 46, {2, H(h1), 2, 3, 4, kAny}},
        {100, [&] { return t->cad100(t, f); }, 47, {2, kAny}},
        {101, [&] { return t->cad101(t, 1.5, f); }, 48, {2, d15, kAny}},
        {102, [&] { return t->cad102(t, 1.5, 2.5, f); }, 49, {2, d15, d25, kAny}},
        {104, [&] { return t->cad104(t, 1.5, 2.5, f); }, 51, {2, d15, d25, kAny}},
        {105, [&] { return t->cad105(t, h1, f, 99); }, 52, {2, kAny, H(h1)}},
        {106, [&] { return t->cad106(t, h1, p); }, 53, {2, kAny, H(h1)}},
        {107, [&] { return t->cad107(t, 1, 2, 2, 2, rows, 3, 4, 5, nine, 9); }, 54,
         {2, 1, 2, 2, 2, kAny, 3, 4, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 9}},
        {108, [&] { return t->cad108(t, h1, p, q, p, q); }, 55, {2, H(h1), H(p), H(q), H(p), H(q)}},
        {109, [&] { return t->cad109(t, h1, 2, hs, 4); }, 56, {2, H(h1), 2, H(hs), 4}},
        {110, [&] { return t->cad110(t, h1, 2, 3, 4); }, 32, {2, H(h1), 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Without this, a slot that made no call would be checked against the previous case's
        // record.
        calls.clear();
        void* o = c.call();
        EXPECT_NE(o, nullptr) << "slot " << c.slot;
        const Call* m = LastMinimal();
        ASSERT_NE(m, nullptr) << "slot " << c.slot;
        EXPECT_EQ(m->args[0], c.type) << "slot " << c.slot;
        // The extra one is the type in args[0]. This must stop the test on a mismatch, since the
        // loop below indexes args by the expected cells.
        ASSERT_EQ(m->args.size(), c.cells.size() + 1) << "slot " << c.slot;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            if (c.cells[i] == kAny) EXPECT_NE(m->args[i + 1], 0) << "slot " << c.slot << " cell " << i;
            else EXPECT_EQ(m->args[i + 1], c.cells[i]) << "slot " << c.slot << " cell " << i;
        }
        EXPECT_EQ(temporaries, 0) << "slot " << c.slot << ": the call's points, directions and arrays freed";
        if (c.slot == 93 || c.slot == 97) {
            // Cell 4 of type 40 and cell 5 of type 44, each one further on in args because of the
            // type.
            EXPECT_NE(m->args[c.slot == 93 ? 5 : 6], H(codes)) << "a new array";
            ASSERT_NE(Last("codes"), nullptr);
            EXPECT_EQ(Last("codes")->args, (std::vector<int64_t>{3, 0})) << "slot " << c.slot;
        }
        // cadFree takes the handle's address and sets it to null. It also records a call, so m
        // must not be used after this point.
        void* handle = o;
        EXPECT_EQ(t->cadFree(t, &handle), 0);
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_EQ(objects, 0);
    // The codes of slots 93 and 97 go in a new array, mapped; the reader's stay.
    EXPECT_EQ(codes[0], 3);
    EXPECT_EQ(codes[1], 9);
    // Slots 111 to 113 go straight to the library.
    calls.clear();
    EXPECT_NE(t->cad111(t, h1, h2, h1), nullptr);
    EXPECT_NE(t->cad112(t, h1, h2, h1, h2, h1), nullptr);
    EXPECT_NE(t->cad113(t, h1, h2, h1, h2), nullptr);
    // Exactly three records: these slots make no temporaries and so free none.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "112");
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{H(h1), H(h2), H(h1), H(h2), H(h1)}));
    EXPECT_EQ(calls[2].name, "118");
    // The three objects just made are not handed to cadFree. Their handles own nothing, so
    // resetting the count is enough.
    objects = 0;
}

TEST_F(CvtCad, GuardsMakeNoCallAndAPlacementNotMadeIsPassedAsZero) {
    Binder lib(true);
    const double f[9] = {1, 2, 3, 0, 0, 1, 1, 0, 0};
    void* h1 = reinterpret_cast<void*>(0x51);
    // The null sits between two good handles, so a check of the first or last entry alone would
    // miss it.
    void* holes[3] = {h1, nullptr, h1};
    const int32_t codes[3] = {1, 2, 3};
    EXPECT_EQ(t->cad93(t, 3, holes, 0, codes, 0, 0), nullptr);
    EXPECT_EQ(t->cad97(t, h1, 3, holes, 0, codes), nullptr);
    EXPECT_EQ(t->cad97(t, nullptr, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(t->cad92(t, nullptr, 0, 0, 0, 0, f, f, 0, 0), nullptr);
    EXPECT_EQ(LastMinimal(), nullptr) << "no object asked for";
    // Set only after the guard checks, so the null results above can't come from a failed
    // placement.
    failPlacements = true;
    EXPECT_EQ(t->cad86(t, 1.0, f), nullptr) << "86 needs its placement";
    void* o = t->cad102(t, 1.0, 2.0, f);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(LastMinimal(), nullptr);
    // For type 49 the placement is the last cell, after the two doubles.
    EXPECT_EQ(LastMinimal()->args.back(), 0) << "the placement not made goes as 0";
    // The point and directions made for the failed placement still have to be freed, on the path
    // that gives up (86) as well as on the one that goes on (102).
    EXPECT_EQ(temporaries, 0);
    t->cadFree(t, &o);
    EXPECT_EQ(objects, 0);
}

TEST_F(CvtCad, Slot115WritesTheLibrarysBoxAndFreesTheObject) {
    Binder lib(true);
    EXPECT_EQ(t->cadConvert(t, nullptr), -1);
    EXPECT_TRUE(calls.empty());
    // Any object will do, since R_Convert draws the same box whatever handle it is given.
    void* o = t->cad94(t, reinterpret_cast<void*>(1), reinterpret_cast<void*>(2));
    ASSERT_NE(o, nullptr);
    // Kept to show that the same function comes back, not merely some non-null one.
    const E3D_SlotMake make = t->makeObject;
    EXPECT_EQ(t->cadConvert(t, o), 0);
    EXPECT_TRUE(slot1Cleared);
    EXPECT_EQ(t->makeObject, make) << "slot 1 put back";
    // cadConvert has already freed the object, so calling cadFree on o here would take the count
    // to -1.
    EXPECT_EQ(objects, 0) << "the object freed";
    const std::string text = Close();
    size_t points = 0, faces = 0;
    for (size_t at = text.find("<P ID="); at != std::string::npos; at = text.find("<P ID=", at + 1)) ++points;
    for (size_t at = text.find("<F>"); at != std::string::npos; at = text.find("<F>", at + 1)) ++faces;
    // A box has 8 corners, and its 6 sides of two triangles each give the 12 faces.
    EXPECT_EQ(points, 8u) << text;
    EXPECT_EQ(faces, 12u);
}

TEST_F(CvtCad, WithoutTheLibraryEverySlotAnswersNothing) {
    Binder lib(false);
    const double f[9] = {1, 2, 3, 0, 0, 1, 1, 0, 0}, pts[6] = {0, 0, 0, 1, 1, 1};
    const double* rows[1] = {pts};
    void* h1 = reinterpret_cast<void*>(0x51);
    void* hs[1] = {h1};
    const int32_t codes[1] = {1};
    const intptr_t nine[9] = {};
    EXPECT_EQ(t->cad86(t, 1, f), nullptr);
    EXPECT_EQ(t->cad90(t, 2, pts), nullptr);
    EXPECT_EQ(t->cad92(t, h1, 0, 0, 0, 0, f, f, 0, 0), nullptr);
    EXPECT_EQ(t->cad93(t, 1, hs, 0, codes, 0, 0), nullptr);
    EXPECT_EQ(t->cad97(t, h1, 1, hs, 0, codes), nullptr);
    EXPECT_EQ(t->cad102(t, 1, 2, f), nullptr);
    EXPECT_EQ(t->cad107(t, 1, 2, 1, 2, rows, 0, 0, 0, nine, 0), nullptr);
    EXPECT_EQ(t->cad111(t, h1, h1, h1), nullptr);
    // The handle is not null here, so the -1 comes from the lack of a converter and not from the
    // null check.
    EXPECT_EQ(t->cadConvert(t, h1), -1);
    void* handle = h1;
    // The handle is cleared and 0 returned even with no free function bound, so a caller can't
    // tell the difference.
    EXPECT_EQ(t->cadFree(t, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(calls.empty());
}

}  // namespace cvtcad
