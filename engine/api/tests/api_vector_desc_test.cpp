// Description records of elements placed on an edit layer of a page shown in a real window,
// read back field by field.
#include "views/viw/tests/viw_fixture.h"

#include <cstring>
#include <vector>

#include "vx/later.h"
#include "vx/api.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

// Builds vector elements directly on an edit layer, then asks the API for their description
// records and member lists and checks them byte by byte. Prepare opens a document in a window,
// adds an active layer to its page and fills in layer_, root_ and map_; X, Place and Describe
// depend on these, so it has to succeed first. A test allocates an element, fills its fields,
// hands it to Place for an id and passes that id to Describe, which checks the common header. The
// offsets in the tests are the record layout that callers rely on, so a changed number here means
// a changed interface.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

using namespace viwtest;

// Copies the bytes out, so the offset need not be aligned for T. There is no range check: at +
// sizeof(T) must lie within the vector.
template <class T> T At(const std::vector<uint8_t>& b, size_t at) {
    T v{};
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}

class ApiVectorDesc : public ViewWindowTest {
protected:
    static uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    void TearDown() override {
        ViewWindowTest::TearDown();
        API_InstallEngineRecord();
    }
    // A page in a window with an active edit layer; false when the peer tool is missing.
    bool Prepare(int32_t kind = 2) {
        EEL_InstallCoreHooksForTests();
        std::filesystem::create_directories(dir_);
        OBJ_Object* doc = Open(ThreePages(dir_, "three"));
        if (!doc) return false;
        OBJ_Object* docwin = NewWindow(doc);
        if (!docwin) return false;
        OBJ_Object* page = PageOf(docwin);
        layer_ = DOC_CreateNewLayer(kind, 0);
        if (!layer_ || OBJ_InsertObjectTrace(page, page, layer_, VX_HERE) != 0) return false;
        if (IMPL_SetActiveLayer(Id(docwin), Id(layer_), 1) != 0) return false;
        // The edit descriptor's root is the group that holds the layer's top-level elements.
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
        if (!d) return false;
        root_ = d->root;
        map_ = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP));
        // A resolution of zero would turn each coordinate from X into 0, so it counts as a failed
        // setup.
        return root_ && map_ && MPL_GetXres(map_) > 0;
    }
    // Inches to the element's coordinate, through the horizontal resolution for both axes.
    int32_t X(double inches) const { return int32_t(inches * MPL_GetXres(map_) * 4096.0); }
    // Links the element in first, under the given group or else the root, and then has the layer
    // give it an id. The API calls take that id, not the pointer.
    uint32_t Place(EEL_OBJECT* e, EEL_OBJECT* group = nullptr) {
        EEL_AppendObject(group ? group : root_, e);
        return uint32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(e)));
    }
    // Asks with 16 bytes more than the record needs, all preset to 0xAA. For an 80-byte record,
    // bytes 80 to 95 must still be 0xAA afterwards. The preset also makes a byte inside the record
    // that was never written differ from an expected 0.
    std::vector<uint8_t> Describe(uint32_t id, int32_t expectSize) {
        std::vector<uint8_t> b(size_t(expectSize) + 16, 0xAA);
        uint16_t size = 0;
        EXPECT_EQ(IMPL_GetVectorObjectDescription(Id(layer_), id, uint16_t(b.size()), b.data(), &size), 0);
        EXPECT_EQ(size, expectSize);
        for (size_t i = size_t(expectSize); i < b.size(); ++i) EXPECT_EQ(b[i], 0xAA) << "written past " << i;
        if (b.size() >= 6) {
            // The header repeats the record's size at byte 4 and the element's id at byte 8,
            // whatever the element type.
            EXPECT_EQ(At<uint16_t>(b, 4), uint16_t(expectSize));
            EXPECT_EQ(At<uint16_t>(b, 2), 1);
            EXPECT_EQ(At<uint32_t>(b, 8), id);
        }
        return b;
    }
    // Point i lies at (i * step, 2 * i * step), so x and y differ and a swap of the two would be
    // noticed. The block goes to an element, and the tests do not free it themselves.
    static EEL_POINT* Points(uint32_t n, int32_t step) {
        auto* p = static_cast<EEL_POINT*>(RMM_AllocName(1, sizeof(EEL_POINT) * n, VX_HERE));
        for (uint32_t i = 0; i < n; ++i) p[i] = {int32_t(i) * step, int32_t(i) * step * 2};
        return p;
    }
    static char* Copy(const char* s) {
        auto* t = static_cast<char*>(RMM_AllocName(1, strlen(s) + 1, VX_HERE));
        memcpy(t, s, strlen(s) + 1);
        return t;
    }
    // Filled by Prepare. layer_ can be set even when Prepare returns false at a later step.
    OBJ_Object* layer_ = nullptr;
    EEL_OBJECT* root_ = nullptr;
    const MPL_Map* map_ = nullptr;
};

TEST_F(ApiVectorDesc, LinesAndPolylinesFieldByField) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.start = {X(1.0), X(2.0)};
    line->u.line.end = {X(3.5), X(0.25)};
    line->u.line.line.width = {MPL_UNIT_INCH, 0, 0.05};
    line->u.line.line.colour = 0x123456;
    line->u.line.line.lineStyle = 253;
    line->u.line.line.lineFlags = (1u << 0) | (1u << 3);   // translucent, square cap
    line->flags = EEL_FLAGS_VIS | EEL_FLAGS_SEL | (1u << 10);   // visible, selected, new
    const uint32_t lineId = Place(line);

    // Too small a buffer: the size is told and nothing else written.
    std::vector<uint8_t> small(79, 0xAA);
    uint16_t size = 0;
    EXPECT_EQ(IMPL_GetVectorObjectDescription(Id(layer_), lineId, 79, small.data(), &size), VN_ERR_MEMORY);
    EXPECT_EQ(size, 80);
    EXPECT_EQ(small, std::vector<uint8_t>(79, 0xAA));

    std::vector<uint8_t> b = Describe(lineId, 80);
    EXPECT_EQ(At<uint16_t>(b, 0), 3);
    // The record has its own flag bits: the element's three flags come out as 16 | 8 | 4 = 28, not
    // as the EEL values.
    EXPECT_EQ(At<uint16_t>(b, 6), 16 | 8 | 4);
    EXPECT_EQ(At<uint32_t>(b, 12), 0u);   // directly in the root
    EXPECT_NEAR(At<double>(b, 16), 0.05, 1e-9);
    EXPECT_EQ(At<uint16_t>(b, 24), 1);
    // Filler after the 16-bit unit, up to the next field at 32. It has to be written as zero, not
    // left as the buffer had it.
    for (size_t i = 26; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(At<uint32_t>(b, 32), 0x123456u);
    EXPECT_EQ(At<uint16_t>(b, 36), 4);   // null line style
    EXPECT_EQ(At<uint16_t>(b, 38), 2);   // translucent
    EXPECT_EQ(At<uint16_t>(b, 40), 2);   // square cap
    EXPECT_EQ(At<uint16_t>(b, 42), 0);   // no join on a line
    // Coordinates come back as inches. X cuts to whole units, so the tolerance is wider than for
    // the width, which is stored as a double.
    EXPECT_NEAR(At<double>(b, 48), 1.0, 1e-6);
    EXPECT_NEAR(At<double>(b, 56), 2.0, 1e-6);
    EXPECT_NEAR(At<double>(b, 64), 3.5, 1e-6);
    EXPECT_NEAR(At<double>(b, 72), 0.25, 1e-6);

    EEL_OBJECT* poly = EEL_AllocObject(EEL_TYPE_POLYLINE);
    poly->u.polyline.points = Points(3, X(0.5));
    poly->u.polyline.pointCount = 3;
    poly->u.polyline.line.lineFlags = 1u << 11;   // mitre join
    // 56 bytes come before the points and a point is two doubles, so three points need 56 + 3 * 16
    // = 104 bytes.
    b = Describe(Place(poly), 56 + 48);
    EXPECT_EQ(At<uint16_t>(b, 0), 4);
    EXPECT_EQ(At<uint16_t>(b, 42), 2);
    EXPECT_EQ(At<uint16_t>(b, 48), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(At<double>(b, 56 + 16 * i), 0.5 * i, 1e-6);
        EXPECT_NEAR(At<double>(b, 64 + 16 * i), 1.0 * i, 1e-6);
    }
    EEL_OBJECT* one = EEL_AllocObject(EEL_TYPE_POLYLINE);
    one->u.polyline.points = Points(1, 0);
    one->u.polyline.pointCount = 1;
    // Even a single point is described: 56 + 16 = 72 bytes.
    Describe(Place(one), 72);

    // Beyond the 16-bit size field: no description, not a wrapped one.
    EEL_OBJECT* huge = EEL_AllocObject(EEL_TYPE_POLYLINE);
    huge->u.polyline.points = Points(5000, 1);
    // Needs 56 + 5000 * 16 = 80,056 bytes. Cut to 16 bits that would read as 14,520, a believable
    // but false size.
    huge->u.polyline.pointCount = 5000;
    std::vector<uint8_t> big(65535);
    // Offers the largest room a 16-bit size can state, and the answer is VN_ERR_FAILURE rather
    // than VN_ERR_MEMORY, so a larger buffer would not help.
    EXPECT_EQ(IMPL_GetVectorObjectDescription(Id(layer_), Place(huge), 65535, big.data(), &size), VN_ERR_FAILURE);

    // No description for an arrow; unknown ids and layers.
    EXPECT_EQ(IMPL_GetVectorObjectDescription(Id(layer_), Place(EEL_AllocObject(EEL_TYPE_ARROW)), 200, big.data(),
                                              &size),
              VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_GetVectorObjectDescription(Id(layer_), 99999, 200, big.data(), &size), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GetVectorObjectDescription(12345, lineId, 200, big.data(), &size), VN_ERR_INVALID_LAYER);
}

TEST_F(ApiVectorDesc, AreasTextsAndGroupsFieldByField) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    EEL_OBJECT* polygon = EEL_AllocObject(EEL_TYPE_POLYGON);
    polygon->u.polygon.points = Points(5, X(0.25));
    polygon->u.polygon.pointCount = 5;
    polygon->u.polygon.area.lineColour = 0xFF0000;
    polygon->u.polygon.area.fillColour = 0x00FF00;
    polygon->u.polygon.area.areaFlags = 4u | (1u << 4);   // translucent fill, mitre join
    polygon->u.polygon.fillRule = 1;
    polygon->u.polygon.curveFlags = 1u << 2;               // B-spline
    // A polygon's points start at byte 64, eight later than a polyline's: 64 + 5 * 16 = 144.
    std::vector<uint8_t> b = Describe(Place(polygon), 144);
    EXPECT_EQ(At<uint16_t>(b, 0), 5);
    EXPECT_EQ(At<uint32_t>(b, 32), 0xFF0000u);
    EXPECT_EQ(At<uint32_t>(b, 36), 0x00FF00u);
    EXPECT_EQ(At<uint16_t>(b, 40), 1);   // solid
    EXPECT_EQ(At<uint16_t>(b, 42), 5);   // translucent fill
    EXPECT_EQ(At<uint16_t>(b, 44), 2);   // mitre
    EXPECT_EQ(At<uint16_t>(b, 46), 2);   // alternate
    EXPECT_EQ(At<uint16_t>(b, 48), 2);   // B-spline
    EXPECT_EQ(At<uint16_t>(b, 56), 5);
    // The last point, i = 4: x is 4 * 0.25 = 1.0 and y is twice that.
    EXPECT_NEAR(At<double>(b, 64 + 16 * 4), 1.0, 1e-6);
    EXPECT_NEAR(At<double>(b, 72 + 16 * 4), 2.0, 1e-6);

    EEL_OBJECT* ellipse = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    // Held in millionths, so 30,000,000 is described as 30.0.
    ellipse->u.ellipse.rotation = 30000000;
    ellipse->u.ellipse.centre = {X(2.0), X(1.0)};
    ellipse->u.ellipse.corner = {X(3.0), X(1.5)};
    b = Describe(Place(ellipse), 88);
    EXPECT_EQ(At<uint16_t>(b, 0), 7);
    EXPECT_NEAR(At<double>(b, 48), 30.0, 1e-9);
    EXPECT_NEAR(At<double>(b, 56), 2.0, 1e-6);
    EXPECT_NEAR(At<double>(b, 80), 1.5, 1e-6);

    EEL_OBJECT* text = EEL_AllocObject(EEL_TYPE_TEXT);
    text->u.text.text = Copy("ABC");
    EEL_TextParms& t = text->u.text.parms;
    t.colour = 0x0000FF;
    t.faceFlags = 1 | 128;   // bold italic
    snprintf(t.fontName, sizeof t.fontName, "%s", "Liberation Sans");
    t.height = {MPL_UNIT_INCH, 0, 0.5};
    t.width = {MPL_UNIT_INCH, 0, 0.25};
    // The three angles are held in tenths: 450, 100 and -50 are described as 45.0, 10.0 and -5.0.
    // The negative one checks that the sign is kept.
    t.angle = 450;
    t.charAngle = 100;
    t.slant = -50;
    t.textFlags = 2 | 8;   // right, bottom
    text->u.text.anchor = {X(4.0), X(5.0)};
    // The text starts at 184, and eight zero bytes follow its characters: 184 + 3 + 8 = 195.
    b = Describe(Place(text), 195);
    EXPECT_EQ(At<uint16_t>(b, 0), 6);
    EXPECT_EQ(At<uint32_t>(b, 16), 0x0000FFu);
    // Style bits are translated as well: 1 | 128 in the element becomes 18 in the record.
    EXPECT_EQ(At<uint16_t>(b, 20), 18);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 22), "Liberation Sans");
    // The name's 15 characters fill bytes 22 to 36 and the terminator is at 37; the rest of the
    // field, up to the height at 104, must be zero.
    for (size_t i = 22 + 16; i < 104; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_NEAR(At<double>(b, 104), 0.5, 1e-9);
    EXPECT_EQ(At<uint16_t>(b, 112), 1);
    EXPECT_NEAR(At<double>(b, 120), 0.25, 1e-9);
    EXPECT_NEAR(At<double>(b, 136), 45.0, 1e-9);
    EXPECT_EQ(At<uint16_t>(b, 144), 3 | 16);
    EXPECT_NEAR(At<double>(b, 152), 10.0, 1e-9);
    EXPECT_NEAR(At<double>(b, 160), -5.0, 1e-9);
    EXPECT_NEAR(At<double>(b, 168), 4.0, 1e-6);
    EXPECT_NEAR(At<double>(b, 176), 5.0, 1e-6);   // y through the horizontal resolution too
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 184), "ABC");
    for (size_t i = 187; i < 195; ++i) EXPECT_EQ(b[i], 0) << i;

    // A named group: 20 bytes and its name; a member names it as its parent.
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    group->u.group.name = Copy("HOT01");
    group->u.group.groupFlags = 1u | (1u << 2);   // unbound, movable
    const uint32_t groupId = Place(group);
    const uint32_t memberId = Place(EEL_AllocObject(EEL_TYPE_LINE), group);
    // The name starts at byte 18 and is followed by two zero bytes: 18 + 5 + 2 = 25.
    b = Describe(groupId, 25);
    EXPECT_EQ(At<uint16_t>(b, 0), 1);
    // The element's flags 1 | 4 are described as 1 | 2, so the two sets of bits are not
    // interchangeable.
    EXPECT_EQ(At<uint16_t>(b, 16), 1 | 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 18), "HOT01");
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(b[24], 0);
    b = Describe(memberId, 80);
    // Byte 12 holds the parent's id; for an element directly in the root it is 0, as the line test
    // checks.
    EXPECT_EQ(At<uint32_t>(b, 12), groupId);
}

TEST_F(ApiVectorDesc, ListAGroupsMembersAndDeleteOne) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare(3));   // a markup layer, from which the tools let objects be removed
    // Mirrors the layout of a list entry, 4 + 40 + 4 bytes. The list is cast to this type and
    // freed with an item size of 48, hence the assertion on its size.
    struct Item {
        uint32_t id;
        char name[40];
        uint32_t isGroup;
    };
    static_assert(sizeof(Item) == 48);
    const uint32_t lineId = Place(EEL_AllocObject(EEL_TYPE_LINE));
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    group->u.group.name = Copy("HOT01");
    group->u.group.groupFlags = 1u;
    const uint32_t groupId = Place(group);
    const uint32_t memberId = Place(EEL_AllocObject(EEL_TYPE_POLYGON), group);
    const uint32_t otherId = Place(EEL_AllocObject(EEL_TYPE_ELLIPSE), group);

    // A non-null value that points at nothing, so the call must overwrite the pointer and not
    // treat it as an existing list.
    void* list = reinterpret_cast<void*>(1);
    // Id 0 asks for the root. Only its direct children are listed, so the count is 2 although the
    // layer holds four elements.
    ASSERT_EQ(IMPL_ListVectorObjects(Id(layer_), 0, &list), 0);
    ASSERT_EQ(LST_Count(list), 2);
    const Item* items = static_cast<const Item*>(list);
    EXPECT_EQ(items[0].id, lineId);
    // An unnamed element gets a number as its name: "5" for a line and "9" for the polygon below.
    // These differ from the type codes 3 and 5 at the start of their description records.
    EXPECT_STREQ(items[0].name, "5");
    EXPECT_EQ(items[0].isGroup, 0u);
    EXPECT_EQ(items[1].id, groupId);
    EXPECT_STREQ(items[1].name, "HOT01");
    EXPECT_EQ(items[1].isGroup, 1u);
    // The caller frees the list, here by deleting its entries before the pointer is used for the
    // next call.
    LST_DeleteItems(&list, 48, 0, LST_Count(list));

    ASSERT_EQ(IMPL_ListVectorObjects(Id(layer_), groupId, &list), 0);
    ASSERT_EQ(LST_Count(list), 2);
    EXPECT_EQ(static_cast<const Item*>(list)[0].id, memberId);
    EXPECT_STREQ(static_cast<const Item*>(list)[0].name, "9");
    EXPECT_EQ(static_cast<const Item*>(list)[1].id, otherId);
    LST_DeleteItems(&list, 48, 0, LST_Count(list));

    // Set to a non-null value again, so the null found after the refusal is the call's own work.
    list = reinterpret_cast<void*>(1);
    EXPECT_EQ(IMPL_ListVectorObjects(Id(layer_), lineId, &list), VN_ERR_INVALID_OBJECT);   // no group
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(IMPL_ListVectorObjects(12345, 0, &list), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(list, nullptr);

    // A removed member leaves the group's list.
    EXPECT_EQ(IMPL_DeleteVectorObject(Id(layer_), memberId), 0);
    ASSERT_EQ(IMPL_ListVectorObjects(Id(layer_), groupId, &list), 0);
    ASSERT_EQ(LST_Count(list), 1);
    // The other member keeps its id and moves up to the first place.
    EXPECT_EQ(static_cast<const Item*>(list)[0].id, otherId);
    LST_DeleteItems(&list, 48, 0, LST_Count(list));
    EXPECT_EQ(IMPL_DeleteVectorObject(Id(layer_), 99999), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_DeleteVectorObject(12345, lineId), VN_ERR_INVALID_LAYER);
}

} // namespace
