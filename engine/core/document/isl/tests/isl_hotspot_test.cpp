// Hotspots by id and the walk over a layer's elements, against the element library.
#include "docfixture.h"
#include "vx/eel.h"
#include "platform/imh_internal.h"
#include "vx/isl_hotspot.h"

#include <string>

// The element library's own installer of its record of calls: the tests reset the records.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {


// Checks hotspot groups and loose vector elements through two fixtures. The base fixture builds a
// page holding one layer and keeps the root group of that layer's elements, so tests can link
// elements directly and then query them by id or by walking. The derived fixture adds the mark
// library to the engine folder, because the create, append, remove and activation calls depend on
// it. Ownership runs through all the tests: an element belongs to the caller until it is linked
// into a group, and after that the layer's tree holds it.
class HotspotTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        EEL_InstallCoreHooksForTests();
        page_ = DOC_CreateNewPage();
        ASSERT_NE(page_, nullptr);
        layer_ = DOC_CreateNewLayer(2, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_EQ(insert(page_, page_, layer_), 0);
        // The element root hangs off the object stored on the layer under 115. The tests append
        // straight to this group, which bypasses the tool permission that ISL_AppendVectorObject
        // asks for.
        root_ = EEL_GetEdtDesc(getp<OBJ_Object>(layer_, 115))->root;
        ASSERT_NE(root_, nullptr);
    }
    // The page goes before the base fixture is torn down. The layer was inserted into the page, so
    // it is not destroyed separately.
    void TearDown() override {
        destroy(page_);
        DocTest::TearDown();
    }
    // A loose line from (x, 10) to (x + 100, 50). Line(0) therefore spans 0 to 100 across, which
    // is the rectangle the first test expects of the converted group.
    static EEL_OBJECT* Line(int32_t x) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->u.line.start = {x, 10};
        e->u.line.end = {x + 100, 50};
        return e;
    }
    // A hot group with a hotspot element and an icon, put into the layer.
    EEL_OBJECT* AddHotspot(const char* id, const char* data, bool icon = true) {
        EEL_OBJECT* g = ISL_ConvertObjectToHotspot(Line(0), id, data);
        EXPECT_NE(g, nullptr);
        if (!g) return nullptr;
        // Appended after the conversion, so the icon becomes the group's last member, behind the
        // hotspot element and the line. The icon test relies on this when it reads u.group.last.
        if (icon) EEL_AppendObject(g, EEL_AllocObject(24));
        EEL_AppendObject(root_, g);
        return g;
    }
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    EEL_OBJECT* root_ = nullptr;
};

TEST_F(HotspotTest, IdsAreCopiedCutAndChecked) {
    static const char kLiteral[] = "door";
    EEL_OBJECT* g = ISL_ConvertObjectToHotspot(Line(0), kLiteral, "open");
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->u.group.name, kLiteral);
    EXPECT_STREQ(g->u.group.name, "door");
    EXPECT_EQ(EEL_GROUP_HOT(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_UNB(g->u.group.groupFlags), 1u);
    EEL_OBJECT* h = g->u.group.first;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, 96u);
    // The size counts the terminator: "open" is 4 characters plus 1. Null data gives size 0, as
    // the long id case below shows.
    EXPECT_EQ(h->u.hotspot.dataSize, 5u);
    EXPECT_STREQ(static_cast<const char*>(h->u.hotspot.data), "open");
    EXPECT_EQ(g->u.group.mer.x1, 0);
    EXPECT_EQ(g->u.group.mer.x2, 100);
    // Freeing the group frees its own copy, never the caller's literal.
    EEL_DestroyObject(g);
    EXPECT_STREQ(kLiteral, "door");

    std::string longId(45, 'a');
    // Index 41 lies beyond the cut. The stored id keeps indices 0 to 39, so it is forty times 'a'
    // and the 'b' must not show up in it.
    longId[41] = 'b';
    g = ISL_ConvertObjectToHotspot(Line(0), longId.c_str(), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::string(g->u.group.name), longId.substr(0, 40));
    EXPECT_EQ(g->u.group.first->u.hotspot.dataSize, 0u);
    EEL_DestroyObject(g);

    EEL_OBJECT* line = Line(0);
    // Counted after the line is allocated, so an equal count afterwards shows that a refused
    // conversion neither freed the caller's line nor left a block behind. The same line is used
    // again below.
    int32_t before = blocksInUse();
    EXPECT_EQ(ISL_ConvertObjectToHotspot(line, "a:b", "x"), nullptr);
    EXPECT_EQ(ISL_ConvertObjectToHotspot(line, nullptr, "x"), nullptr);
    EXPECT_EQ(blocksInUse(), before);
    // A linked element is refused, and so is destroying it.
    EEL_AppendObject(root_, line);
    EXPECT_EQ(ISL_ConvertObjectToHotspot(line, "x", "x"), nullptr);
    EXPECT_EQ(ISL_DestroyVectorObject(line), -1);
    EXPECT_EQ(ISL_DestroyVectorObject(nullptr), -1);
    EEL_OBJECT* loose = Line(5);
    EXPECT_EQ(ISL_DestroyVectorObject(loose), 0);
}

TEST_F(HotspotTest, RenamesEverySharedIdAndReadsTheLater) {
    AddHotspot("twin", "first");
    AddHotspot("twin", "second");
    AddHotspot("other", "third");
    const char* data = nullptr;
    ASSERT_EQ(ISL_GetHotspotData(layer_, "twin", &data), 0);
    EXPECT_STREQ(data, "second");
    // An id with a colon is refused before anything is renamed; the next rename still finds
    // "twin".
    EXPECT_EQ(ISL_SetHotspotID(layer_, "twin", "pair:x"), -1);
    // 44 characters, stored as the first 40. Later lookups have to use the cut form, which is why
    // the test builds a second string of exactly forty 'p'.
    std::string longId = std::string(40, 'p') + "tail";
    ASSERT_EQ(ISL_SetHotspotID(layer_, "twin", longId.c_str()), 0);
    // Both twins must have been renamed for this to be null; a rename that stopped at one match
    // would leave the other to be found.
    EXPECT_EQ(ISL_GetHotspotGroup(layer_, "twin"), nullptr);
    EXPECT_EQ(ISL_GetHotspotData(layer_, "twin", &data), -1);
    std::string stored(40, 'p');
    // Cleared so that the comparison below cannot pass on the pointer left by the earlier read.
    data = nullptr;
    ASSERT_EQ(ISL_GetHotspotData(layer_, stored.c_str(), &data), 0);
    EXPECT_STREQ(data, "second");
    // Ids are case-sensitive.
    EXPECT_EQ(ISL_GetHotspotGroup(layer_, "OTHER"), nullptr);
    ASSERT_EQ(ISL_SetHotspotData(layer_, "other", "changed"), 0);
    ASSERT_EQ(ISL_GetHotspotData(layer_, "other", &data), 0);
    EXPECT_STREQ(data, "changed");
    ASSERT_EQ(ISL_SetHotspot(layer_, "other", "renamed", "both"), 0);
    ASSERT_EQ(ISL_GetHotspotData(layer_, "renamed", &data), 0);
    EXPECT_STREQ(data, "both");
    EXPECT_EQ(ISL_SetHotspot(layer_, "renamed", "bad:id", "x"), -1);
    // A group without its hotspot element fails the data calls.
    EEL_OBJECT* bare = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(bare, EEL_GSET_HOT);
    // Five bytes hold "bare" and its terminator. The name comes from the allocator because a group
    // frees its name when it is destroyed, so a literal must not be put here.
    bare->u.group.name = static_cast<char*>(RMM_Alloc(5, 1));
    strcpy(bare->u.group.name, "bare");
    EEL_AppendObject(root_, bare);
    EXPECT_EQ(ISL_GetHotspotData(layer_, "bare", &data), -1);
    EXPECT_EQ(ISL_SetHotspotData(layer_, "bare", "x"), -1);
}

TEST_F(HotspotTest, HiddenHotspotTakesNoIconButCanBeShown) {
    EEL_OBJECT* g = AddHotspot("lamp", "on");
    EEL_OBJECT* icon = g->u.group.last;
    ASSERT_EQ(icon->type, 24u);
    ASSERT_EQ(ISL_SetHotspotIconNumber(layer_, "lamp", 7), 0);
    EXPECT_EQ(icon->u.icon.iconValue, 7);
    ASSERT_EQ(ISL_ShowHotspot(layer_, "lamp", 0), 0);
    EXPECT_EQ(EEL_FLAG_VIS(g->flags), 0u);
    // While the group is hidden the call fails and leaves the icon at 7. The same call succeeds
    // once the group is shown again.
    EXPECT_EQ(ISL_SetHotspotIconNumber(layer_, "lamp", 9), -1);
    EXPECT_EQ(icon->u.icon.iconValue, 7);
    // Any nonzero value shows the hotspot: 5 goes in and the one-bit flag reads 1.
    ASSERT_EQ(ISL_ShowHotspot(layer_, "lamp", 5), 0);
    EXPECT_EQ(EEL_FLAG_VIS(g->flags), 1u);
    EXPECT_EQ(ISL_SetHotspotIconNumber(layer_, "lamp", 9), 0);
    EXPECT_EQ(icon->u.icon.iconValue, 9);
    AddHotspot("plain", "x", false);
    EXPECT_EQ(ISL_SetHotspotIconNumber(layer_, "plain", 3), -1);
    EXPECT_EQ(ISL_ShowHotspot(layer_, "missing", 1), -1);
    ASSERT_EQ(ISL_DestroyHotspot(layer_, "lamp"), 0);
    // Destroying by id marks the group deleted but does not free it, so g can still be read here.
    // Lookups by id then pass over it.
    EXPECT_EQ(EEL_FLAG_DEL(g->flags), 1u);
    EXPECT_EQ(ISL_GetHotspotData(layer_, "lamp", nullptr), -1);
}

TEST_F(HotspotTest, WalkVisitsEveryElementAndEndsWithZero) {
    EEL_OBJECT* a = Line(0);
    EEL_OBJECT* b = Line(200);
    EEL_AppendObject(root_, a);
    EEL_AppendObject(root_, b);
    EEL_OBJECT* g = AddHotspot("spot", "d");
    EEL_SetObjectFlags(b, 0);  // hidden elements are walked too
    int32_t n = 0;
    ASSERT_EQ(ISL_GetVectorObjectCount(layer_, &n), 0);
    EXPECT_EQ(n, 6);  // two lines, the group and its hotspot, line and icon
    std::vector<EEL_OBJECT*> seen;
    EEL_OBJECT* e = nullptr;
    ASSERT_EQ(ISL_GetFirstVectorObject(layer_, &e), 0);
    // The call takes e as the current element and writes the following one back into it; null ends
    // the walk with a return of 0, not an error.
    while (e) {
        seen.push_back(e);
        ASSERT_EQ(ISL_GetNextVectorObject(layer_, e, &e), 0);
        // Six elements are expected, so the bound of ten ends the test if the walk ever runs in a
        // circle.
        ASSERT_LE(seen.size(), 10u);
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], a);
    EXPECT_EQ(seen[1], b);
    // A group comes before its own members, which fill places 3 to 5.
    EXPECT_EQ(seen[2], g);
    // After the last element, a walk from the first works as before.
    ASSERT_EQ(ISL_GetNextVectorObject(layer_, seen.back(), &e), 0);
    EXPECT_EQ(e, nullptr);
    ASSERT_EQ(ISL_GetNextVectorObject(layer_, a, &e), 0);
    EXPECT_EQ(e, b);
    // An element that is not in the layer is no error: the call returns 0 and hands back null,
    // just as after the last element.
    EEL_OBJECT* stranger = Line(7);
    ASSERT_EQ(ISL_GetNextVectorObject(layer_, stranger, &e), 0);
    EXPECT_EQ(e, nullptr);
    EEL_DestroyObject(stranger);
    // Raster layers and layers without elements refuse.
    OBJ_Object* raster = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    // Set to a real element first, so the null checked below proves that the failing call clears
    // its output. The count does the same, going from 6 to 0.
    e = a;
    EXPECT_EQ(ISL_GetFirstVectorObject(raster, &e), -1);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(ISL_GetVectorObjectCount(nullptr, &n), -1);
    EXPECT_EQ(n, 0);
    destroy(raster);
}

// With the test mark library in the engine folder, which permits every tool unless
// VX_MARK_REFUSE names it.
class VectorObjectTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        std::filesystem::copy_file(VX_FMT_PLUGIN_DIR "/mark_tools/VX2_mark.so", dir_ + "/engine/VX2_mark.so",
                                   std::filesystem::copy_options::overwrite_existing);
        // Must follow the copy: the module lookup is reset so that the library just placed in the
        // folder is found, whatever an earlier test had resolved.
        Rebind();
        unsetenv("VX_MARK_REFUSE");
    }
    // The file is removed before the lookup is reset, so later tests start without the library.
    // CreatingNeedsTheToolPermission depends on its absence.
    void TearDown() override {
        unsetenv("VX_MARK_REFUSE");
        std::filesystem::remove(dir_ + "/engine/VX2_mark.so");
        Rebind();
        HotspotTest::TearDown();
    }
    static void Rebind() {
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
    }
};

TEST_F(HotspotTest, CreatingNeedsTheToolPermission) {
    ISL_LineAttributes line{};
    EXPECT_EQ(ISL_CreateLineObject(0, 0, 10, 10, &line), nullptr);
    EXPECT_EQ(ISL_CreateEraseAreaObject(0, 0, 10, 10), nullptr);
    int32_t pt[2] = {1, 2};
    EXPECT_EQ(ISL_PlaceSymbol(page_, layer_, pt), -1);  // the library is absent
}

TEST_F(VectorObjectTest, BlocksAreCopiedIntoTheBodies) {
    ISL_LineAttributes line{};
    line.line.width.unit = 3;
    line.line.width.value = 2.5;
    line.line.colour = 0xFF0000;
    line.line.lineFlags = 0x1A;
    line.penNumber = 4;
    line.dashScale = 1.5;
    EEL_OBJECT* l = ISL_CreateLineObject(10, 20, 110, 220, &line);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->type, 5u);
    EXPECT_EQ(l->u.line.end.y, 220);
    EXPECT_EQ(l->u.line.line.colour, 0xFF0000u);
    EXPECT_DOUBLE_EQ(l->u.line.line.width.value, 2.5);
    EXPECT_EQ(l->u.line.penNumber, 4);
    EXPECT_DOUBLE_EQ(l->u.line.dashScale, 1.5);

    ISL_AreaAttributes area{};
    area.area.fillColour = 0x00FF00;
    area.hatchStyle = 3;
    area.rop = 13;
    EEL_OBJECT* box = ISL_CreateBoxObject(0, 0, 50, 40, &area);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->u.polygon.pointCount, 4u);
    // The corners run down before across: from (0, 0) the second point has y 40 and the fourth has
    // x 50. Going across first would give the second point y 0.
    EXPECT_EQ(box->u.polygon.points[1].y, 40);
    EXPECT_EQ(box->u.polygon.points[3].x, 50);
    EXPECT_EQ(box->u.polygon.area.fillColour, 0x00FF00u);
    EXPECT_EQ(box->u.polygon.hatchStyle, 3u);
    EXPECT_EQ(box->u.polygon.rop, 13u);

    ISL_TextAttributes text{};
    memset(text.parms.fontName, 'A', sizeof text.parms.fontName);  // no terminator
    char words[] = "hello";
    EEL_OBJECT* t = ISL_CreateTextObject(5, 6, words, &text);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->u.text.text, words);
    EXPECT_STREQ(t->u.text.text, "hello");
    // The source name fills its whole array, so the copy gives up the last byte for a terminator
    // and its length is the array size minus 1.
    EXPECT_EQ(strlen(t->u.text.parms.fontName), sizeof text.parms.fontName - 1);

    int32_t number = 12;
    EEL_OBJECT* icon = ISL_CreateIconObject(3, 4, &number);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->u.icon.iconValue, 12);

    EEL_OBJECT* erase = ISL_CreateEraseAreaObject(0, 0, 30, 30);
    ASSERT_NE(erase, nullptr);
    EXPECT_EQ(erase->type, 9u);
    // Masked to the low 12 bits, and the curve flags to the low 4, so other bits in these words do
    // not affect the test.
    EXPECT_EQ(erase->u.polygon.area.areaFlags & 0xFFFu, 2u);
    EXPECT_EQ(erase->u.polygon.curveFlags & 0xFu, 1u);
    EXPECT_EQ(erase->u.polygon.penNumber, 0);

    EEL_OBJECT* ellipse = ISL_CreateEllipseObject(100, 100, 20, 10, nullptr);
    ASSERT_NE(ellipse, nullptr);
    // The corner holds the third argument as given, 20, not 120 as an offset from the centre would
    // give. Null attributes are accepted.
    EXPECT_EQ(ellipse->u.ellipse.corner.x, 20);
    for (EEL_OBJECT* e : {l, box, t, icon, erase, ellipse}) EXPECT_EQ(ISL_DestroyVectorObject(e), 0);

    setenv("VX_MARK_REFUSE", "1237", 1);
    EXPECT_EQ(ISL_CreateBoxObject(0, 0, 1, 1, &area), nullptr);
    // The refusal is per tool: with 1237 refused the box fails, yet a line can still be made.
    EEL_OBJECT* other = ISL_CreateLineObject(0, 0, 1, 1, nullptr);
    EXPECT_NE(other, nullptr);
    EEL_DestroyObject(other);
}

TEST_F(VectorObjectTest, AppendAndRemoveKeepUndoAndState) {
    EEL_OBJECT* l = ISL_CreateLineObject(10, 20, 110, 220, nullptr);
    ASSERT_NE(l, nullptr);
    // Append and remove return 1 for done and 0 for not done, unlike the 0 and -1 of the other
    // calls. With no layer the line stays the caller's, so the next append can take it.
    EXPECT_EQ(ISL_AppendVectorObject(nullptr, l), 0);
    ASSERT_EQ(ISL_AppendVectorObject(layer_, l), 1);
    EXPECT_EQ(root_->u.group.first, l);
    EXPECT_EQ(EEL_FLAG_STA(l->flags), 1u);
    EXPECT_EQ(ISL_DestroyVectorObject(l), -1);
    int32_t n = 0;
    ASSERT_EQ(ISL_GetVectorObjectCount(layer_, &n), 0);
    EXPECT_EQ(n, 1);
    EEL_EDTDESC* d = EEL_GetEdtDesc(getp<OBJ_Object>(layer_, 115));
    // Removal sets the deleted flag and keeps the element in memory. The count drops to 0 while l
    // stays readable, and undo has only to clear the flag.
    ASSERT_EQ(ISL_RemoveVectorObject(layer_, l), 1);
    EXPECT_EQ(EEL_FLAG_DEL(l->flags), 1u);
    ASSERT_EQ(ISL_GetVectorObjectCount(layer_, &n), 0);
    EXPECT_EQ(n, 0);
    // Undoing the removal brings the element back.
    if (d->undoOn) {
        EEL_MER mer{};
        EXPECT_EQ(EEL_UndoLastAction(layer_, &mer), 0);
        EXPECT_EQ(EEL_FLAG_DEL(l->flags), 0u);
    }
    setenv("VX_MARK_REFUSE", "5", 1);
    EXPECT_EQ(ISL_RemoveVectorObject(layer_, l), 0);
    EEL_OBJECT* refused = Line(0);
    EXPECT_EQ(ISL_AppendVectorObject(layer_, refused), 0);
    EEL_DestroyObject(refused);  // not taken: still the caller's
}

TEST_F(VectorObjectTest, ActivationAndSymbolsGoToTheMarkLibrary) {
    AddHotspot("one", "1");
    AddHotspot("two", "2");
    // Returns how many hotspots were activated, whereas activating one by id returns 0, or -1 when
    // the id is not found.
    EXPECT_EQ(ISL_ActivateAllHotspots(nullptr, layer_), 2);
    EXPECT_EQ(ISL_ActivateHotspot(nullptr, layer_, "one"), 0);
    EXPECT_EQ(ISL_ActivateHotspot(nullptr, layer_, "three"), -1);
    int32_t pt[2] = {1, 2};
    EXPECT_EQ(ISL_PlaceSymbol(page_, layer_, pt), 0);
    EXPECT_EQ(ISL_PlaceSymbol(page_, layer_, nullptr), -1);
}

} // namespace
