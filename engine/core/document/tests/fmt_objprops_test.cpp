// Property words of engine objects and of whole documents, as saving sees them.
#include "docfixture.h"

#include "../fmtseams.h"
#include "vx/fmt.h"
#include "vx/sel_clor.h"

namespace {

// Checks the property word worked out for layers, pages, documents and sets, and whether a format
// can hold what such a word describes. The fixture installs a seam and builds the format list
// before each test, then undoes both. Layers are put together by hand from a kind, a format, a
// loaded flag and a colour depth, so the table can steer which of these decides the bits. The seam
// used here says yes to attribute 4 and no to the rest, whatever the format.
int32_t Bilevel(int32_t, int32_t attribute) { return attribute == 4 ? 1 : 0; }

class FmtObjectTest : public DocTest {
protected:
    // The seam goes in before the list is built, so a query made during building already gets
    // Bilevel's answer. TearDown undoes the steps in reverse order.
    void SetUp() override {
        DocTest::SetUp();
        vxfmt::Seams s{};
        s.testAttrib = Bilevel;
        vxfmt::FmtSetSeams(s);
        FMT_BuildFormatList();
    }
    void TearDown() override {
        FMT_DestroyFormatList();
        vxfmt::FmtSetSeams(vxfmt::Seams{});
        DocTest::TearDown();
    }
    // Property 132 takes the format, 114 the loaded flag and 23 the colour map. The map has 2
    // entries for 1 bit and 256 for other depths; its depth is then overwritten, so 24 is possible
    // too. The caller must destroy the layer or insert it into a page.
    static OBJ_Object* layer(int32_t kind, uint32_t format, int32_t loaded, int32_t bits = 1) {
        OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, kind, 0);
        set(l, 132, VXLPARAM(format));
        set(l, 114, loaded);
        SEL_CLOR* map = SEL_CLOR_Alloc(bits == 1 ? 2 : 256);
        map->bits = bits;
        ISL_SetViewProperty(nullptr, l, 23, VXLPARAM(map));
        return l;
    }
};

TEST_F(FmtObjectTest, LayersByKindFormatAndContent) {
    // Depths 1, 8 and 24 give the low bits 1, 2 and 4, and vector content gives 8. The depth
    // defaults to 1, so the vector rows leave it out.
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

TEST_F(FmtObjectTest, DocumentsPagesAndSets) {
    OBJ_Object* doc = DOC_CreateNewDocument("two pages");
    OBJ_Object* p1 = DOC_CreateNewPage();
    OBJ_Object* p2 = DOC_CreateNewPage();
    ASSERT_EQ(insert(doc, doc, p1), 0);
    // The second page is what adds 0x400: the word goes from 0x200000 to 0x200400.
    EXPECT_EQ(FMT_GetObjectProperties(doc), 0x200000u);
    ASSERT_EQ(insert(doc, doc, p2), 0);
    EXPECT_EQ(FMT_GetObjectProperties(doc), 0x200400u);
    ASSERT_EQ(insert(p1, p1, layer(1, 0x0304, 1)), 0);
    // One layer leaves the page's word alone; the second adds 0x200.
    EXPECT_EQ(FMT_GetObjectProperties(p1), 0x200000u);
    ASSERT_EQ(insert(p1, p1, layer(2, 0x08050000, 1)), 0);
    EXPECT_EQ(FMT_GetObjectProperties(p1), 0x200200u);

    uint32_t all = FMT_GetDocumentProperties(doc);
    // The words of the whole tree are joined by OR: 0x200400 for the document, 0x200200 for the
    // first page, 0x100001 and 0x100008 for its layers, together 0x300609.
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
