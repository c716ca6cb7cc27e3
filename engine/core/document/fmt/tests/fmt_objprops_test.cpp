// Property words of engine objects and of whole documents, as saving sees them.
#include "docfixture.h"

#include "vx/fmt.h"
#include "vx/sel_clor.h"

namespace {


class FmtObjectTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        FMT_BuildFormatList();
    }
    void TearDown() override {
        FMT_DestroyFormatList();
        vx::later::Reset();
        DocTest::TearDown();
    }
    // Property 132 takes the format and 114 the loaded flag. The depth is carried by the map's
    // bits field and not by its number of entries: 24 bits also allocates 256.
    static OBJ_Object* layer(int32_t kind, uint32_t format, int32_t loaded, int32_t bits = 1) {
        OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, kind, 0);
        set(l, 132, VXLPARAM(format));
        set(l, 114, loaded);
        SEL_CLOR* map = SEL_CLOR_Alloc(bits == 1 ? 2 : 256);
        map->bits = bits;
        ISL_SetViewProperty(nullptr, l, DOC_VIEW_PALETTE, VXLPARAM(map));
        return l;
    }
};

TEST_F(FmtObjectTest, LayersByKindFormatAndContent) {
    // For loaded raster layers the colour map decides: 1, 8 and 24 bits add 0x1, 0x2 and 0x4 to
    // 0x100000. Layers that are not loaded also carry a 1-bit map here, yet 0x2827 gives 0x140000
    // without 0x1, so the map has no say there.
    struct Case {
        int32_t kind;
        uint32_t format;
        int32_t loaded;
        uint32_t expected;
        int32_t bits = 1;
    } cases[] = {
        {1, 0x0304, 1, 0x100001},               // raster content by its colour map
        {1, 0x2109, 1, 0x100002, 8},
        {10, 0x2423, 1, 0x100004, 24},
        {2, 0x08050000, 1, 0x100008},           // vector content
        {12, 0x32060000, 1, 0x108008},          // kind 12
        {11, 0x048C0000, 1, 0x100088},          // 3D not shown natively
        {1, 0x0304, 0, 0x100001},               // not loaded: the format's own words
        {2, 0x080D0000, 0, 0x140008},           // Auto-trol, not listed: vector by its family
        {2, 0x2827, 0, 0x140000},
        {2, 0x32050000, 0, 0x100008},           // office family
    };
    for (const Case& c : cases) {
        OBJ_Object* l = layer(c.kind, c.format, c.loaded, c.bits);
        EXPECT_EQ(FMT_GetObjectProperties(l), c.expected) << c.kind << " " << std::hex << c.format;
        destroy(l);
    }
    EXPECT_EQ(FMT_GetObjectProperties(nullptr), 0u);
}

// Counts show only from two upwards: a second page turns 0x200000 into 0x200400, and a second
// layer turns a page's 0x200000 into 0x200200. Pages and layers belong to the document once
// inserted, so it alone is destroyed for them.
TEST_F(FmtObjectTest, DocumentsPagesAndSets) {
    OBJ_Object* doc = DOC_CreateNewDocument("two pages");
    OBJ_Object* p1 = DOC_CreateNewPage();
    OBJ_Object* p2 = DOC_CreateNewPage();
    ASSERT_EQ(insert(doc, doc, p1), 0);
    EXPECT_EQ(FMT_GetObjectProperties(doc), 0x200000u);
    ASSERT_EQ(insert(doc, doc, p2), 0);
    EXPECT_EQ(FMT_GetObjectProperties(doc), 0x200400u);
    ASSERT_EQ(insert(p1, p1, layer(1, 0x0304, 1)), 0);
    EXPECT_EQ(FMT_GetObjectProperties(p1), 0x200000u);
    ASSERT_EQ(insert(p1, p1, layer(2, 0x08050000, 1)), 0);
    EXPECT_EQ(FMT_GetObjectProperties(p1), 0x200200u);

    // Unlike FMT_GetObjectProperties, this goes down into pages and layers: 0x400 for two pages,
    // 0x200 for two layers on p1, 0x100001 from the raster layer and 0x8 from the vector one, in
    // all 0x300609.
    uint32_t all = FMT_GetDocumentProperties(doc);
    EXPECT_EQ(all, 0x200000u | 0x400 | 0x200 | 0x100000 | 0x1 | 0x8);
    // What such a document may be saved as: multi-page document formats only.
    EXPECT_TRUE(FMT_IsFormatPossible(FMT_GetDocumentProperties(p2) | FMT_GetObjectProperties(doc), 0x01050000));
    EXPECT_FALSE(FMT_IsFormatPossible(FMT_GetObjectProperties(doc), 0x0304));

    OBJ_Object* set = DOC_CreateNewSet("set");
    EXPECT_EQ(FMT_GetObjectProperties(set) & 0x800u, 0x800u);
    destroy(set);
    destroy(doc);
}

} // namespace

namespace {

// Static because the windowGet lambda captures nothing and still has to find the page.
struct Window {
    static inline OBJ_Object* page = nullptr;
};

class FmtDetailTest : public FmtObjectTest {
protected:
    void SetUp() override {
        FmtObjectTest::SetUp();
        vx::later::Views s{};
        s.windowGet = [](OBJ_Object*, int32_t id) { return id == 107 ? VXLPARAM(Window::page) : VXLPARAM(0); };
        vx::later::Set(s);
        void* p = nullptr;
        window_ = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, 0, 16, &p, VX_HERE);
        Window::page = DOC_CreateNewPage();
        layer_ = layer(1, 0x4249, 1);
        insert(Window::page, Window::page, layer_);
        set(Window::page, 132, 0x4249);
        // Must come after the insert and the format change: on a modified page the range check can
        // answer state 2 where a saved page gives 0.
        DOC_Set(Window::page, DOC_SET_CLEAR_MODIFIED, 0, 0);   // saved
    }
    // The layer goes away with its page, so its property is cleared first. The pointer is then
    // reset so that the window stub cannot hand out a destroyed page.
    void TearDown() override {
        ISL_SetProperty(layer_, DOC_PROP_DETAIL_REGION, 0);
        destroy(Window::page);
        destroy(window_);
        Window::page = nullptr;
        FmtObjectTest::TearDown();
    }
    OBJ_Object* window_ = nullptr;
    OBJ_Object* layer_ = nullptr;
};

TEST_F(FmtDetailTest, DetailLevelFormatsAndTheirRange) {
    // In hexadecimal the first three ids are 0x4249, 0x434A and 0x434B. The loop leaves the page
    // at 0x0304, and the range checks below run with that while the layer keeps 0x4249.
    for (uint32_t f : {16969u, 17226u, 17227u, 0x0304u}) {
        set(Window::page, 132, VXLPARAM(f));
        EXPECT_EQ(FMT_IsDetalFormat(window_), f == 0x0304u ? 0 : 1) << f;
    }
    EXPECT_EQ(FMT_IsDetalFormat(nullptr), 0);

    int32_t state = 7;
    EXPECT_EQ(FMT_IsRangeReached(window_, &state), 0);   // no range record
    EXPECT_EQ(state, -1);
    // The first two values decide the state: equal gives 0, a second value of 0 gives 1, one in
    // between gives -1, and both 0 gives 2. A record of -1 values counts as none, so the result is
    // 0.
    struct Case {
        int16_t range[3];
        int32_t result, state;
    } cases[] = {
        {{-1, -1, -1}, 0, -1}, {{3, 3, 5}, 1, 0}, {{3, 0, 5}, 1, 1}, {{3, 2, 5}, 1, -1}, {{0, 0, 4}, 1, 2},
    };
    int32_t words[13] = {};
    for (const Case& c : cases) {
        memcpy(words, c.range, sizeof c.range);
        ISL_SetProperty(layer_, DOC_PROP_DETAIL_REGION, VXLPARAM(words));   // the layer keeps a copy
        EXPECT_EQ(FMT_IsRangeReached(window_, &state), c.result) << c.range[0] << "," << c.range[1];
        EXPECT_EQ(state, c.state) << c.range[0] << "," << c.range[1];
    }
    // The same {3, 3, 5} that gave state 0 above now gives 2, because the page is modified.
    memcpy(words, cases[1].range, sizeof cases[1].range);
    ISL_SetProperty(layer_, DOC_PROP_DETAIL_REGION, VXLPARAM(words));
    DOC_Set(Window::page, DOC_SET_MODIFIED, 0, 0);   // changed: no change of level possible
    EXPECT_EQ(FMT_IsRangeReached(window_, &state), 1);
    EXPECT_EQ(state, 2);
}

} // namespace
