// Attributes of one element by id or as the single selected element, against the element
// library: the kind mask choosing the block, the element's own ids 26 to 30, bound groups,
// and the selection's attribute record.
#include "docfixture.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/isl_tool_attributes.h"

#include <cstring>
#include <memory>
#include <string>

// The element library's own installer of its record of calls: the tests reset the records.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

// Each test gets a page holding one layer, and the elements hang under that layer's root. page_ is
// the handle TearDown destroys; layer_ and root_ are borrowed from it and must not be used
// afterwards.
class ObjectAttributeTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The hooks go in before the layer exists, so that creating it and all later element calls
        // run against a fresh record.
        EEL_InstallCoreHooksForTests();
        page_ = DOC_CreateNewPage();
        ASSERT_NE(page_, nullptr);
        layer_ = DOC_CreateNewLayer(2, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_EQ(insert(page_, page_, layer_), 0);
        root_ = EEL_GetEdtDesc(getp<OBJ_Object>(layer_, 115))->root;
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        destroy(page_);
        DocTest::TearDown();
    }
    // An element put into the layer (or a group) and given an id.
    int32_t Add(EEL_OBJECT* e, EEL_OBJECT* into = nullptr) {
        // A member of a group gets no id here and the result is 0. The attribute calls read id 0
        // as the selection, so that result must not be passed on as an element's id.
        EEL_AppendObject(into ? into : root_, e);
        return into ? 0 : int32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(e)));
    }
    // The string is copied with its terminator into a block of exactly n + 1 bytes, so "hello"
    // takes 6. A longer text set later cannot fit and needs a new block.
    static EEL_OBJECT* Text(const char* s) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        size_t n = strlen(s);
        e->u.text.text = static_cast<char*>(RMM_AllocName(1, n + 1, VX_HERE));
        memcpy(e->u.text.text, s, n + 1);
        return e;
    }
    // Folds status and value into one number: -12345 means the call was refused, or succeeded
    // without writing. Use it for attributes that write a 32-bit word; a double or a string would
    // overrun v.
    int32_t Word(int32_t id, int32_t attribute) {
        int32_t v = -12345;
        return ISL_GetObjectAttribute(nullptr, layer_, id, attribute, &v, nullptr) == 0 ? v : -12345;
    }
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    EEL_OBJECT* root_ = nullptr;
};

// The flag words are filled with a neighbouring field set as well, so a wrong shift or mask shows.
// For the polyline, 0xAB sits from bit 11 up and 0x5 in the low bits, and each must read back
// alone.
TEST_F(ObjectAttributeTest, KindChoosesTheBlockAndItsBitFields) {
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_OBJECT* poly = EEL_AllocObject(EEL_TYPE_POLYLINE);
    EEL_OBJECT* box = EEL_AllocObject(EEL_TYPE_BOX);
    EEL_OBJECT* arrow = EEL_AllocObject(EEL_TYPE_ARROW);
    const int32_t l = Add(line), p = Add(poly), b = Add(box), a = Add(arrow);
    line->u.line.line.colour = 0x123456;
    poly->u.polyline.line.lineFlags = 0xABu << 11 | 0x5u;
    box->u.polygon.area.areaFlags = 0xCDu << 4 | 0x7u;
    // The two-bit field at bit 13 holds binary 10. Its lower bit is 0, so attribute 12 must read 0
    // and not 2.
    arrow->u.arrow.arrowFlags = 2u << 13;

    EXPECT_EQ(Word(l, 3), -12345);  // a line has no fill style
    EXPECT_EQ(Word(l, 5), 0x123456);
    EXPECT_EQ(Word(p, 8), 0xAB);
    EXPECT_EQ(Word(p, 4), 0x5);
    EXPECT_EQ(Word(b, 8), 0xCD);
    EXPECT_EQ(Word(b, 3), 0x7);
    EXPECT_EQ(Word(a, 12), 0);  // a two-bit switch reads its lower bit
    // The tool kind: boxes are of the polygon kinds.
    EXPECT_EQ(Word(l, 26), 5);
    EXPECT_EQ(Word(p, 26), 8);
    EXPECT_EQ(Word(b, 26), 9);
    EXPECT_EQ(Word(a, 26), 7);
    // No element has id 999, so the lookup itself fails before any kind is considered.
    EXPECT_EQ(Word(999, 5), -12345);

    // 0x1FF has nine bits and the field eight: 0xFF is stored, the ninth bit does not spill into
    // bit 19, and the neighbouring 0x5 stays.
    int32_t v = 0x1FF;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, p, 8, &v, 0), 0);
    EXPECT_EQ(poly->u.polyline.line.lineFlags, 0xFFu << 11 | 0x5u);
    // A switch stores 1 for a nonzero value. Masking 6 would give 0 with one bit or 2 with two;
    // the expected word is 1 << 13, with the old upper bit gone.
    v = 6;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, a, 12, &v, 0), 0);
    EXPECT_EQ(arrow->u.arrow.arrowFlags, 1u << 13);
    // Sizes travel as a double with the unit beside it, so both must survive the round trip: 2.5
    // in unit 3.
    double width = 2.5;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, l, 1, &width, 3), 0);
    double out = 0;
    int32_t unit = 0;
    ASSERT_EQ(ISL_GetObjectAttribute(nullptr, layer_, l, 1, &out, &unit), 0);
    EXPECT_DOUBLE_EQ(out, 2.5);
    EXPECT_EQ(unit, 3);
    EXPECT_EQ(ISL_SetObjectAttribute(layer_, l, 26, &v, 0), -1);  // read only
}

TEST_F(ObjectAttributeTest, StateIdAndText) {
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_OBJECT* text = Text("hello");
    const int32_t l = Add(line), t = Add(text);
    // The state is a two-bit field: of 6, binary 110, the low two bits land, and 2 is read back.
    int32_t v = 6;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, l, 27, &v, 0), 0);
    EXPECT_EQ(EEL_FLAG_STA(line->flags), 2u);
    EXPECT_EQ(EEL_FLAG_VIS(line->flags), 1u);
    EXPECT_EQ(Word(l, 27), 2);
    EXPECT_EQ(Word(l, 28), l);

    // A new id takes over from the old one; a taken one is refused.
    v = 500;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, l, 28, &v, 0), 0);
    EXPECT_EQ(ELS_Func(layer_, ELS_FIND_ID, 500, 0), VXLPARAM(line));
    EXPECT_EQ(ELS_Func(layer_, ELS_FIND_ID, l, 0), 0);
    // The line already answers to 500 when it asks for the text's id. After the refusal that id
    // must still find the text, so nothing may be given up before the new id is known to be free.
    EXPECT_EQ(ISL_SetObjectAttribute(layer_, 500, 28, &t, 0), -1);
    EXPECT_EQ(ELS_Func(layer_, ELS_FIND_ID, t, 0), VXLPARAM(text));

    EXPECT_EQ(Word(t, 30), 5);
    // Attribute 29 is the text, which a line does not have. The refusal comes before anything is
    // written, which matters because Word offers room for four bytes only.
    EXPECT_EQ(Word(500, 29), -12345);
    // Cleared first, so that the modified bit found below can only come from setting the text.
    DOC_Set(layer_, DOC_SET_CLEAR_MODIFIED, 0, 0);
    // 300 characters outgrow the 6-byte block of "hello". The element's pointer is read again
    // after the call because the text may have moved, and the block must keep at least 10 bytes
    // beyond the length.
    const std::string longer(300, 'x');
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, t, 29, longer.c_str(), 0), 0);
    EXPECT_EQ(std::string(text->u.text.text), longer);
    EXPECT_GE(RMM_Size(text->u.text.text), longer.size() + 10);
    EXPECT_NE(ISL_GetProperty(layer_, DOC_PROP_STATE) & DOC_STATE_MODIFIED, 0);
    EXPECT_EQ(Word(t, 30), 300);
    // The call is given no buffer size, so the caller must provide the length from attribute 30
    // plus one for the terminator: 301 here.
    std::string back(301, '\0');
    ASSERT_EQ(ISL_GetObjectAttribute(nullptr, layer_, t, 29, back.data(), nullptr), 0);
    EXPECT_STREQ(back.c_str(), longer.c_str());
}

// Attribute 17 is the font name. Read from an element it loses its " <Greek>" suffix; in the tool
// defaults the keep flag decides.
TEST_F(ObjectAttributeTest, FontNamesAndTheKeepFlag) {
    EEL_OBJECT* text = Text("t");
    const int32_t t = Add(text);
    snprintf(text->u.text.parms.fontName, EEL_FONTNAME_SIZE, "%s", "Arial <Greek>");
    char name[ISL_TOOL_FONT_SIZE];
    ASSERT_EQ(ISL_GetObjectAttribute(nullptr, layer_, t, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Arial");
    // A set name is cut to the element's field and terminated.
    const std::string longName(200, 'F');
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, t, 17, longName.c_str(), 0), 0);
    EXPECT_EQ(std::string(text->u.text.parms.fontName), longName.substr(0, EEL_FONTNAME_SIZE - 1));

    // A name shorter than a word is read as a string only (ASan).
    std::unique_ptr<char[]> shortName(new char[2]{'A', 0});
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, t, 17, shortName.get(), 0), 0);
    EXPECT_STREQ(text->u.text.parms.fontName, "A");
    // The same two-byte buffer goes through the tool call and the text attribute as well, since
    // each has its own handling of the value pointer.
    ASSERT_EQ(ISL_SetSystemToolAttribute(10, 17, shortName.get(), 0), 0);
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, t, 29, shortName.get(), 0), 0);
    EXPECT_STREQ(text->u.text.text, "A");

    // The tool defaults: without the keep flag the suffix goes; a name set through the call
    // keeps it while the font library knows its charset.
    auto* tools = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    ASSERT_NE(tools, nullptr);
    // tools points at the live settings, so these direct writes are what the next attribute call
    // reads. Tool 10 answers from the text block, tool 11 from the annotation block.
    snprintf(tools->text.font, sizeof tools->text.font, "%s", "Arial <Greek>");
    tools->text.keepCharset = 0;
    ASSERT_EQ(ISL_GetSystemToolAttribute(10, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Arial");
    tools->text.keepCharset = 1;
    ASSERT_EQ(ISL_GetSystemToolAttribute(10, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Arial <Greek>");
    ASSERT_EQ(ISL_SetSystemToolAttribute(11, 17, "Courier <Greek>", 0), 0);
    EXPECT_EQ(tools->annotation.keepCharset, 1);
    EXPECT_EQ(tools->annotation.charset, 161);
    ASSERT_EQ(ISL_GetSystemToolAttribute(11, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Courier <Greek>");
    // A name without a suffix must clear the flag set just before, or the old charset would stay
    // attached to the new font.
    ASSERT_EQ(ISL_SetSystemToolAttribute(11, 17, "Courier", 0), 0);
    EXPECT_EQ(tools->annotation.keepCharset, 0);
}

TEST_F(ObjectAttributeTest, BoundGroupsReportTheirFirstText) {
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(group, 0x07);
    const int32_t g = Add(group);
    Add(EEL_AllocObject(EEL_TYPE_LINE), group);
    // The evaluated bit 0x40000 marks the case under test; without it the expectations below would
    // be about another sort of group.
    ASSERT_NE(EEL_EvaluateObject(group, 0) & 0x40000, 0u);
    EXPECT_EQ(Word(g, 26), 13);
    EXPECT_EQ(Word(g, 30), 0);  // no text among the members
    EXPECT_EQ(Word(g, 5), -12345);
    EEL_OBJECT* text = Text("label");
    Add(text, group);
    EXPECT_EQ(Word(g, 30), 5);
    // Writing the text through the group's id reaches the member, which has no id of its own.
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, g, 29, "door", 0), 0);
    EXPECT_STREQ(text->u.text.text, "door");
    int32_t v = 1;
    EXPECT_EQ(ISL_SetObjectAttribute(layer_, g, 5, &v, 0), -1);

    // A master group's mask holds only its members' kinds: it is still no line.
    EEL_OBJECT* master = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(master, 0x27);
    const int32_t m = Add(master);
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.line.colour = 0x42;
    Add(line, master);
    // The mask is exactly that of a lone line. Choosing the block by mask alone would read the
    // group's own data as a line's, so the element's type has to be asked first.
    ASSERT_EQ(EEL_EvaluateObject(master, 0), 0x1u);
    EXPECT_EQ(Word(m, 5), -12345);
    EXPECT_EQ(Word(m, 26), 13);
    EXPECT_EQ(ISL_SetObjectAttribute(layer_, m, 5, &v, 0), -1);
    EXPECT_EQ(line->u.line.line.colour, 0x42u);
}

// A dimension answers from the member that owns the field: colour from line or arrow, head size
// from the arrow, font and text from the text. It reports tool kind 13, as a group does.
TEST_F(ObjectAttributeTest, DimensionsKeepTheirAttributesInTheirMembers) {
    EEL_OBJECT* dim = EEL_AllocObject(EEL_TYPE_DIMENSION);
    const int32_t d = Add(dim);
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_OBJECT* arrow = EEL_AllocObject(EEL_TYPE_ARROW);
    EEL_OBJECT* text = Text("12.5");
    Add(line, dim);
    Add(arrow, dim);
    Add(text, dim);
    // Line and arrow get the same colour, so the test does not depend on which of the two is read.
    line->u.line.line.colour = arrow->u.arrow.colour = 0x10;
    arrow->u.arrow.headSize.value = 7.0;
    arrow->u.arrow.arrowFlags = 1u << 15;
    text->u.text.parms.textFlags = 0x25;
    snprintf(text->u.text.parms.fontName, EEL_FONTNAME_SIZE, "%s", "Courier <Greek>");

    EXPECT_EQ(Word(d, 26), 13);
    EXPECT_EQ(Word(d, 5), 0x10);
    EXPECT_EQ(Word(d, 13), 1);
    EXPECT_EQ(Word(d, 15), 0x25);
    EXPECT_EQ(Word(d, 24), -12345);
    EXPECT_EQ(Word(d, 30), 4);
    double head = 0;
    ASSERT_EQ(ISL_GetObjectAttribute(nullptr, layer_, d, 10, &head, nullptr), 0);
    EXPECT_DOUBLE_EQ(head, 7.0);
    char name[ISL_TOOL_FONT_SIZE];
    ASSERT_EQ(ISL_GetObjectAttribute(nullptr, layer_, d, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Courier");

    // Every member that has the field takes it.
    int32_t v = 0x20;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, d, 5, &v, 0), 0);
    EXPECT_EQ(line->u.line.line.colour, 0x20u);
    EXPECT_EQ(arrow->u.arrow.colour, 0x20u);
    EXPECT_EQ(text->u.text.parms.colour, 0x20u);
    head = 9.0;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, d, 10, &head, 2), 0);
    EXPECT_DOUBLE_EQ(arrow->u.arrow.headSize.value, 9.0);
    // Attribute 24 is refused for a dimension in both directions, matching the read above.
    EXPECT_EQ(ISL_SetObjectAttribute(layer_, d, 24, &v, 0), -1);
}

// Id 0 stands for the selected element. The two elements carry different colours, so a value shows
// which of them answered.
TEST_F(ObjectAttributeTest, SelectionNeedsExactlyOneElement) {
    EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_OBJECT* b = EEL_AllocObject(EEL_TYPE_CIRCLE);
    Add(a);
    Add(b);
    a->u.line.line.colour = 0x0000FF;
    b->u.ellipse.area.fillColour = 0x00FF00;
    int32_t v = 0;
    // Nothing selected, then two.
    EXPECT_EQ(ISL_GetObjectAttribute(nullptr, layer_, 0, 5, &v, nullptr), -1);
    a->flags |= EEL_FLAGS_SEL;
    b->flags |= EEL_FLAGS_SEL;
    // With two selected, every attribute from 1 to 30 must be refused both ways. The 512 zeroed
    // bytes leave room for a string or a double should a call write after all.
    for (int32_t id = 1; id <= 30; ++id) {
        char value[512] = {};
        EXPECT_EQ(ISL_GetObjectAttribute(nullptr, layer_, 0, id, value, &v), -1) << id;
        EXPECT_EQ(ISL_SetObjectAttribute(layer_, 0, id, value, 0), -1) << id;
    }

    // One: read through the selection's record, and written back to the element.
    b->flags &= ~(3u << 2);
    EXPECT_EQ(Word(0, 5), 0x0000FF);
    EXPECT_EQ(Word(0, 26), 5);
    EXPECT_EQ(Word(0, 6), -12345);
    v = 0x00AA00;
    ASSERT_EQ(ISL_SetObjectAttribute(layer_, 0, 5, &v, 0), 0);
    EXPECT_EQ(a->u.line.line.colour, 0x00AA00u);
    // The circle was deselected, so the write must not have reached it.
    EXPECT_EQ(b->u.ellipse.area.lineColour == 0x00AA00u, false);
    a->flags &= ~(3u << 2);
    b->flags |= EEL_FLAGS_SEL;
    EXPECT_EQ(Word(0, 26), 14);  // the finer kind
    EXPECT_EQ(Word(0, 6), 0x00FF00);
    // The state can be read by id but not through the selection, whose record does not answer for
    // attribute 27.
    EXPECT_EQ(Word(0, 27), -12345);
}

} // namespace
