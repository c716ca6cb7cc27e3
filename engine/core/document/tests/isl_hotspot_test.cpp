// Hotspots by id and the walk over a layer's elements, against the element library.
#include "docfixture.h"
#include "vx/eel.h"
#include "vx/isl_hotspot.h"

#include <string>

namespace {

// The element library fills its record when it loads, before the tests reset the records.
const vx::later::Elements kElements = vx::later::Get().elements;

// Gives each test a page with one layer of kind 2 and the root group of that layer's elements.
// Tests append elements under root_ directly and then call the ISL functions with layer_, so both
// work on the same tree. What hangs under root_ goes with the page in TearDown; an element that
// was never linked stays with the test.
class HotspotTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // Has to follow DocTest::SetUp, which resets the records, and come before the layer is
        // created, because the layer's element tree is needed just below.
        vx::later::Set(kElements);
        page_ = DOC_CreateNewPage();
        ASSERT_NE(page_, nullptr);
        layer_ = DOC_CreateLayer("marks", nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_EQ(insert(page_, page_, layer_), 0);
        // Property 115 of the layer holds the object whose descriptor leads to the root group.
        root_ = EEL_GetEdtDesc(getp<OBJ_Object>(layer_, 115))->root;
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        destroy(page_);
        DocTest::TearDown();
    }
    // The line spans x to x + 100, so Line(0) gives a group box from 0 to 100. It comes back
    // unlinked.
    static EEL_OBJECT* Line(int32_t x) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->u.line.start = {x, 10};
        e->u.line.end = {x + 100, 50};
        return e;
    }
    // A hot group with a hotspot element and an icon, put into the layer.
    EEL_OBJECT* AddHotspot(const char* id, const char* data, bool icon = true) {
        // The new group starts with the hotspot element, and the icon is appended at its end.
        // Tests rely on this order when they take the icon from u.group.last.
        EEL_OBJECT* g = ISL_ConvertObjectToHotspot(Line(0), id, data);
        EXPECT_NE(g, nullptr);
        if (!g) return nullptr;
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
    // Compares the pointers, not the text: the group must hold its own copy of the id.
    EXPECT_NE(g->u.group.name, kLiteral);
    EXPECT_STREQ(g->u.group.name, "door");
    EXPECT_EQ(EEL_GROUP_HOT(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_UNB(g->u.group.groupFlags), 1u);
    EEL_OBJECT* h = g->u.group.first;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, 96u);
    // Four characters of "open" and the terminator make 5.
    EXPECT_EQ(h->u.hotspot.dataSize, 5u);
    EXPECT_STREQ(static_cast<const char*>(h->u.hotspot.data), "open");
    EXPECT_EQ(g->u.group.mer.x1, 0);
    EXPECT_EQ(g->u.group.mer.x2, 100);
    // Freeing the group frees its own copy, never the caller's literal.
    EEL_DestroyObject(g);
    EXPECT_STREQ(kLiteral, "door");

    std::string longId(45, 'a');
    // The odd character sits at index 41, past the cut, so the stored id is 40 times 'a'.
    longId[41] = 'b';
    g = ISL_ConvertObjectToHotspot(Line(0), longId.c_str(), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::string(g->u.group.name), longId.substr(0, 40));
    // Null data still gives a hotspot element, with a size of 0.
    EXPECT_EQ(g->u.group.first->u.hotspot.dataSize, 0u);
    EEL_DestroyObject(g);

    EEL_OBJECT* line = Line(0);
    // A refused conversion must neither keep a new block nor free the line, which is still used
    // below. A colon in the id and a null id are both refused.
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
    // With two groups of the same id, the data comes from the one appended later.
    ASSERT_EQ(ISL_GetHotspotData(layer_, "twin", &data), 0);
    EXPECT_STREQ(data, "second");
    // The refused rename changes nothing: the next one still finds "twin".
    EXPECT_EQ(ISL_SetHotspotID(layer_, "twin", "pair:x"), -1);
    std::string longId = std::string(40, 'p') + "tail";
    ASSERT_EQ(ISL_SetHotspotID(layer_, "twin", longId.c_str()), 0);
    // A null result shows that both groups were renamed; had one kept its id, it would be found
    // here.
    EXPECT_EQ(ISL_GetHotspotGroup(layer_, "twin"), nullptr);
    EXPECT_EQ(ISL_GetHotspotData(layer_, "twin", &data), -1);
    // The new id of 44 characters was stored cut to 40, so the lookup has to use the cut form.
    std::string stored(40, 'p');
    // Cleared so that the pointer left from the first lookup can't pass the check.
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
    // Room for four characters and the terminator. The name needs its own RMM block because the
    // group frees it.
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
    // While the group is hidden the call fails and the icon keeps 7; once shown, the same call
    // sets 9.
    EXPECT_EQ(ISL_SetHotspotIconNumber(layer_, "lamp", 9), -1);
    EXPECT_EQ(icon->u.icon.iconValue, 7);
    // A nonzero argument means show: 5 ends up as a visible flag of 1.
    ASSERT_EQ(ISL_ShowHotspot(layer_, "lamp", 5), 0);
    EXPECT_EQ(EEL_FLAG_VIS(g->flags), 1u);
    EXPECT_EQ(ISL_SetHotspotIconNumber(layer_, "lamp", 9), 0);
    EXPECT_EQ(icon->u.icon.iconValue, 9);
    AddHotspot("plain", "x", false);
    EXPECT_EQ(ISL_SetHotspotIconNumber(layer_, "plain", 3), -1);
    EXPECT_EQ(ISL_ShowHotspot(layer_, "missing", 1), -1);
    ASSERT_EQ(ISL_DestroyHotspot(layer_, "lamp"), 0);
    // Destroying only marks the group as deleted, so g can still be read here, while lookups by id
    // no longer find it.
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
    while (e) {
        seen.push_back(e);
        // The same variable is passed as the current element and as the place for the next one. At
        // the end it becomes null with a return of 0, which ends the loop.
        ASSERT_EQ(ISL_GetNextVectorObject(layer_, e, &e), 0);
        // Stops the test if the walk runs in a circle.
        ASSERT_LE(seen.size(), 10u);
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], a);
    EXPECT_EQ(seen[1], b);
    EXPECT_EQ(seen[2], g);
    // After the last element, a walk from the first works as before.
    ASSERT_EQ(ISL_GetNextVectorObject(layer_, seen.back(), &e), 0);
    EXPECT_EQ(e, nullptr);
    ASSERT_EQ(ISL_GetNextVectorObject(layer_, a, &e), 0);
    EXPECT_EQ(e, b);
    EEL_OBJECT* stranger = Line(7);
    // An element outside the layer isn't an error: the call returns 0 and gives null, just as at
    // the end of the walk.
    ASSERT_EQ(ISL_GetNextVectorObject(layer_, stranger, &e), 0);
    EXPECT_EQ(e, nullptr);
    EEL_DestroyObject(stranger);
    // Raster layers and layers without elements refuse.
    OBJ_Object* raster = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    // Set to a real element first, so the check below proves that the failing call clears the
    // result. The count n is still 6 from above for the same reason.
    e = a;
    EXPECT_EQ(ISL_GetFirstVectorObject(raster, &e), -1);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(ISL_GetVectorObjectCount(nullptr, &n), -1);
    EXPECT_EQ(n, 0);
    destroy(raster);
}

TEST_F(HotspotTest, ActivationNeedsTheMarkLibrary) {
    AddHotspot("one", "1");
    AddHotspot("two", "2");
    // Returns how many hotspots were handled, here 2, while the call for a single id returns 0 or
    // -1.
    EXPECT_EQ(ISL_ActivateAllHotspots(nullptr, layer_), 2);
    EXPECT_EQ(ISL_ActivateHotspot(nullptr, layer_, "one"), 0);
    EXPECT_EQ(ISL_ActivateHotspot(nullptr, layer_, "three"), -1);
    int32_t pt[2] = {1, 2};
    EXPECT_EQ(ISL_PlaceSymbol(nullptr, nullptr, pt), -1);
    EXPECT_EQ(ISL_PlaceSymbol(page_, layer_, pt), -1);  // the library is absent
}

} // namespace
