// Tool attributes by id at the system and layer levels: which record kinds have which
// field, the bit fields of the flag words, and font names without their charset suffix.
#include "docfixture.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/isl_tool_attributes.h"

#include <string>

// The element library's own installer of its record of calls: the tests reset the records.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {


// Reads and writes tool attributes by tool and id, and compares the results with the fields of the
// system's own CFG_ToolSettings record. SetUp fetches that record before each test, so a test can
// plant a raw word and read it back by id, or set by id and look at the raw word. Working on the
// record in place also shows when a set disturbs a neighbouring field. The last test repeats the
// exchange on a layer, whose values must stay apart from the system's.
class ToolAttributeTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        tools_ = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
        ASSERT_NE(tools_, nullptr);
    }
    // The marker -12345 stands for a refused get as well as an unwritten value, so a failure shows
    // up as a mismatch instead of passing for a plausible 0.
    static int32_t Word(int32_t tool, int32_t id) {
        int32_t v = -12345;
        return ISL_GetSystemToolAttribute(tool, id, &v, nullptr) == 0 ? v : -12345;
    }
    CFG_ToolSettings* tools_ = nullptr;
};

TEST_F(ToolAttributeTest, FieldsBelongToTheirRecordKinds) {
    struct Case {
        int32_t tool, id;
        bool has;
    } cases[] = {
        {5, 3, false},  {3, 3, true},   {6, 3, true},   {5, 4, true},   {3, 4, false}, {5, 6, false},
        {3, 6, true},   {14, 6, true},  {8, 8, true},   {3, 8, true},   {5, 8, false}, {7, 10, true},
        {5, 10, false}, {13, 11, true}, {8, 11, false}, {10, 15, true}, {10, 2, false}, {11, 20, true},
        {10, 20, false}, {13, 24, true}, {10, 24, false}, {10, 5, true}, {96, 5, false}, {12, 5, false},
        {64, 5, false}, {5, 26, false}, {5, 27, false}, {0, 1, false},  {96, 21, true}, {80, 6, true},
        {11, 21, true}, {10, 21, false}, {11, 22, true}, {3, 22, false}, {3, 23, true}, {9, 23, true},
        {6, 23, false}, {5, 23, false},
    };
    for (const Case& c : cases) {
        // The type behind the value pointer depends on the id (a word, a double or a font name),
        // so the buffer has the size of a font name.
        char value[ISL_TOOL_FONT_SIZE] = {};
        int32_t unit = 0;
        EXPECT_EQ(ISL_GetSystemToolAttribute(c.tool, c.id, value, &unit), c.has ? 0 : -1)
            << "tool " << c.tool << " id " << c.id;
    }
}

TEST_F(ToolAttributeTest, FlagWordBitFields) {
    tools_->polyline.style = 0xABu << 11;
    // The word is 0xCD7: id 8 reads it from bit 4 up as 0xCD, and id 3 reads the low bits as 7.
    tools_->box.fill = 0xCDu << 4 | 0x7;
    EXPECT_EQ(Word(8, 8), 0xAB);
    EXPECT_EQ(Word(3, 8), 0xCD);
    EXPECT_EQ(Word(3, 3), 0x7);
    // Setting stores only the field's own bits.
    int32_t v = 0x1FF;
    // 0x1FF has nine bits and the field eight, so bit 8 must be dropped instead of running into
    // bit 19. The old 0xAB is replaced, not merged.
    ASSERT_EQ(ISL_SetSystemToolAttribute(8, 8, &v, 0), 0);
    EXPECT_EQ(tools_->polyline.style, 0xFFu << 11);
    // Two-bit switches are read and written as 0 or 1.
    tools_->arrowStyle = 0;
    // 6 is binary 110, so keeping its low two bits would store 2. The expected 1 at bit 13 shows
    // that a nonzero value is turned into 1 first.
    v = 6;
    ASSERT_EQ(ISL_SetSystemToolAttribute(7, 12, &v, 0), 0);
    EXPECT_EQ(tools_->arrowStyle, 1u << 13);
    EXPECT_EQ(Word(7, 12), 1);
    // The pattern 2 at bit 15 must read as 0 under id 13, not as 2.
    tools_->arrowStyle = 2u << 15;
    EXPECT_EQ(Word(7, 13), 0);
    v = 0;
    // Clearing one switch must leave the bits from 15 up as they were.
    ASSERT_EQ(ISL_SetSystemToolAttribute(7, 12, &v, 0), 0);
    EXPECT_EQ(tools_->arrowStyle, 2u << 15);
    tools_->dimStyleWord = 0x55u << 17;
    EXPECT_EQ(Word(13, 15), 0x55);
    // Bit 17 lies outside the field of id 15 and must not leak into the value read.
    tools_->text.style = 0x7F | (1u << 17);
    EXPECT_EQ(Word(10, 15), 0x7F);
}

TEST_F(ToolAttributeTest, AnnotationIconAndAreaByteFlag) {
    int32_t v = 0x1234;
    ASSERT_EQ(ISL_SetSystemToolAttribute(11, 21, &v, 0), 0);
    EXPECT_EQ(tools_->annotation.iconNumber, 0x34);  // a byte
    EXPECT_EQ(Word(11, 21), 0x34);
    v = 77;
    ASSERT_EQ(ISL_SetSystemToolAttribute(11, 22, &v, 0), 0);
    EXPECT_EQ(Word(11, 22), 77);
    // Of the 3 only bit 0 is taken and the upper bits are kept: 0xF0 becomes 0xF1, not 0xF3.
    tools_->box.byteFlag = 0xF0;
    v = 3;
    ASSERT_EQ(ISL_SetSystemToolAttribute(3, 23, &v, 0), 0);
    EXPECT_EQ(tools_->box.byteFlag, 0xF1);  // bit 0 only
    EXPECT_EQ(Word(3, 23), 1);
    // Tool 9 reads the polygon's byte, not the box's just set, so it is compared with whatever
    // that record holds.
    EXPECT_EQ(Word(9, 23), tools_->polygon.byteFlag & 1);
}

TEST_F(ToolAttributeTest, MeasuresTravelWithTheirUnit) {
    double d = 2.75;
    // The last argument is the unit, stored beside the value; the get hands it back through its
    // fourth argument.
    ASSERT_EQ(ISL_SetSystemToolAttribute(5, 1, &d, 3), 0);
    EXPECT_DOUBLE_EQ(tools_->line.thickness.value, 2.75);
    EXPECT_EQ(tools_->line.thickness.unit, 3);
    double out = 0;
    int32_t unit = 0;
    ASSERT_EQ(ISL_GetSystemToolAttribute(5, 1, &out, &unit), 0);
    EXPECT_DOUBLE_EQ(out, 2.75);
    EXPECT_EQ(unit, 3);
    d = 12;
    ASSERT_EQ(ISL_SetSystemToolAttribute(11, 18, &d, 2), 0);
    EXPECT_DOUBLE_EQ(tools_->annotation.height.value, 12);
    // The line record is its own: the arc's stays.
    EXPECT_NE(tools_->arc.thickness.value, 2.75);
}

TEST_F(ToolAttributeTest, FontNamesLoseTheirCharsetSuffix) {
    // The space before the bracket has to go with the suffix, or the name would read back with a
    // trailing blank.
    snprintf(tools_->text.font, sizeof tools_->text.font, "%s", "Arial <Greek>");
    char name[ISL_TOOL_FONT_SIZE];
    ASSERT_EQ(ISL_GetSystemToolAttribute(10, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Arial");
    snprintf(tools_->annotation.font, sizeof tools_->annotation.font, "%s", "Plain");
    ASSERT_EQ(ISL_GetSystemToolAttribute(11, 17, name, nullptr), 0);
    EXPECT_STREQ(name, "Plain");
    // A set name longer than the field is cut and terminated.
    std::string longName(200, 'F');
    ASSERT_EQ(ISL_SetSystemToolAttribute(10, 17, longName.c_str(), 0), 0);
    EXPECT_EQ(std::string(tools_->text.font), longName.substr(0, sizeof tools_->text.font - 1));
    // With every byte filled, the get has to stop at the field's size by itself; it returns one
    // character less than the field holds.
    memset(tools_->dimTextFont, 'D', sizeof tools_->dimTextFont);  // no terminator
    ASSERT_EQ(ISL_GetSystemToolAttribute(13, 17, name, nullptr), 0);
    EXPECT_EQ(strlen(name), sizeof tools_->dimTextFont - 1);
}

TEST_F(ToolAttributeTest, HotspotIconAtTheSystemLevelOnly) {
    tools_->hotspotIconIndex = 4;
    EXPECT_EQ(Word(96, 21), 4);
    int32_t v = 9;
    // This id can be read but not set: the refused call must leave the stored 4 alone.
    EXPECT_EQ(ISL_SetSystemToolAttribute(96, 21, &v, 0), -1);
    EXPECT_EQ(tools_->hotspotIconIndex, 4);
}

TEST_F(ToolAttributeTest, LayersKeepTheirOwnDefaults) {
    int32_t v = 0;
    EXPECT_EQ(ISL_GetLayerToolAttribute(nullptr, 5, 5, &v, nullptr), -1);
    EEL_InstallCoreHooksForTests();
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    int32_t colour = 0x123456;
    ASSERT_EQ(ISL_SetLayerToolAttribute(layer, 5, 5, &colour, 0), 0);
    ASSERT_EQ(ISL_GetLayerToolAttribute(layer, 5, 5, &v, nullptr), 0);
    EXPECT_EQ(v, 0x123456);
    EXPECT_NE(tools_->line.colour, 0x123456u);
    // The same tool and id that answer at the system level are refused for a layer.
    EXPECT_EQ(ISL_GetLayerToolAttribute(layer, 96, 21, &v, nullptr), -1);
    OBJ_Object* raster = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    EXPECT_EQ(ISL_GetLayerToolAttribute(raster, 5, 5, &v, nullptr), -1);
    destroy(raster);
    destroy(layer);
}

} // namespace
