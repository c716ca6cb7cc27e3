// Attribute values between the engine's and the API's numbering, their texts, the tool map and
// matrix, and tool and object attributes read and written through the core.
#include "apitest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/rmm.h"

#include "impl/api_attributes.h"

// Checks how attribute numbers are converted between the engine, API and dialog columns, how
// values become text and back, and which tools take which attributes. The plain tests call the
// converters directly. The fixture tests go through the IMPL calls, which address layers and
// elements by number and carry values as text. Because some forms convert numbers and others pass
// them raw, the same text can be stored differently depending on the call. ApiObjectAttributes
// supplies the page, edit layer and root element that the element tests append to.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

// Direction 2 goes from engine to API, 5 from API to engine and 1 from engine to dialog. In a row
// whose rc is not 0, out is only a filler, since the loop does not compare it.
struct Conversion {
    int32_t direction, attribute, in, out, rc;
};

TEST(ApiAttributeValues, ConvertBetweenTheThreeColumns) {
    // Attributes 15 and 16 are packed values whose parts convert separately. For attribute 15,
    // engine 2 | 8 is 10 and becomes 3 | 16, which is 19. One part outside the table refuses the
    // whole value, as 1 | 32 shows.
    const Conversion cases[] = {
        {2, 2, 253, 4, 0},       // null line style
        {5, 2, 4, 253, 0},
        {2, 2, 7, 0, -4},        // not in the table
        {2, 3, 4, 5, 0},         // fill
        {2, 5, 0x123456, 0x123456, 0},
        {2, 16, 1 | 128, 18, 0}, // bold italic
        {5, 16, 18, 1 | 128, 0},
        {5, 16, 8, 0, -4},       // translucent alone
        {5, 16, 24, 129, 0},     // translucent and italic: weight 1 and italic
        {5, 16, 1 | 32 | 64, 0 | 64 | 32, 0},
        {1, 16, 128 | 64 | 32, 32 | 64 | 128, 0}, // engine to dialog style bits
        {2, 15, 2 | 8, 3 | 16, 0},   // right, bottom
        {5, 15, 6 | 48, 5 | 16, 0},  // fit, middle
        {2, 15, 7, 0, -4},
        {2, 15, 1 | 32, 0, -4},
        {2, 21, 0, 0, -4},       // a row without values
        {2, 22, 3, 4, 0},
        {2, 32, 6, 6, 0},
        {1, 32, 6, 0, 0},        // dialog value 0
        {2, 33, 0, 0, -4},       // unknown attribute
        {7, 2, 0, 0, -1},        // bad direction
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << "/" << c.attribute << "/" << c.in);
        // No row expects -999, so a call that returned 0 without writing its output would fail the
        // comparison.
        int32_t out = -999;
        EXPECT_EQ(API_ConvertAttributeValue(c.direction, 1, c.attribute, c.in, &out), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(out, c.out);
        }
    }
    int32_t out = 0;
    // This wrapper hides the failure that the plain conversion reports: engine line style 7 gives
    // -4 in the table above, but here it gives 0 and the 7 comes back. Toward the engine the same
    // 7 is refused.
    EXPECT_EQ(API_AttributeValueToAPI(2, 7, &out), 0);   // unchanged when unknown
    EXPECT_EQ(out, 7);
    EXPECT_EQ(API_AttributeValueToEngine(2, 7, &out), -4);
    // A return of 0 does not prove that the output was written, so a caller must give it a value
    // before the call.
    int32_t keep = 42;
    EXPECT_EQ(API_ConvertAttributeValue(2, 1, 14, 5, &keep), 0);   // no table: untouched
    EXPECT_EQ(keep, 42);
}

// The units go in beside the text and are not part of it. Refused rows have no text to read back,
// so back is nullptr there too.
struct TextCase {
    int32_t attribute;
    const char* text;
    int32_t units, rc;
    const char* back; // nullptr: not read back
};

TEST(ApiAttributeValues, TextFormsBothWays) {
    const TextCase cases[] = {
        {9, "12.5", 0, 0, "12.5"},
        {9, "12.5", 1, -5, nullptr},
        {2, "4", 0, 0, "4"},      // converted to engine 253 and back
        {2, "4", 1, -5, nullptr}, // a style with units
        {2, "9", 0, -4, nullptr},
        {2, "x", 0, -4, nullptr},
        {1, "2.5", 0, -5, nullptr}, // a measure without units
        {1, "2.5", 99, -30, nullptr},
        {1, "abc", 1, -4, nullptr},
        {1, "2.5", 1, 0, "2.500,1"},
        {17, "Liberation Sans", 0, 0, "Liberation Sans"},
        {26, "1", 0, -50, nullptr},
        {40, "1", 0, -1, nullptr},
        {2, "", 0, -4, nullptr},
    };
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    ASSERT_NE(locale, nullptr);
    // The conversions read the unit through these shared settings, so the old one is kept and put
    // back at the end. Otherwise later tests in the same process would format measures in the unit
    // left here.
    const int32_t saved = locale->units;
    locale->units = 1;   // inches
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attribute << " " << c.text);
        vx::api::AttrValue v{};
        int32_t unit = 0;
        EXPECT_EQ(API_TextToAttribute(&v, &unit, c.attribute, c.text, c.units, 1), c.rc);
        // Only accepted rows go on from here; a refused one leaves no value worth formatting.
        if (!c.back) continue;
        // Attribute 9 is held in tenths as a whole number, so 12.5 is stored as 125.
        if (c.attribute == 9) {
            EXPECT_EQ(v.word, 125);
        }
        if (c.attribute == 2) {
            EXPECT_EQ(v.word, 253);
        }
        char text[100] = {};
        // The unit found while parsing goes back in with the value. For 2.5 in unit 1 the system
        // unit is also 1, so nothing is rescaled and the text is the number with three decimals, a
        // comma and the unit.
        EXPECT_EQ(API_AttributeToText(text, c.attribute, &v, unit, 1), 0);
        EXPECT_STREQ(text, c.back);
    }
    // A measure stored in centimetres reads in the system's inches.
    vx::api::AttrValue v{};
    // With unit 2 passed below, 2.54 is divided by 2.54 and reads as 1.000 in unit 1.
    v.real = 2.54;
    char text[100] = {};
    EXPECT_EQ(API_AttributeToText(text, 1, &v, 2, 1), 0);
    EXPECT_STREQ(text, "1.000,1");
    // With 0 here the measure is no longer turned into inches: it keeps its own unit and reads
    // 2.540,2.
    locale->units = 0;
    EXPECT_EQ(API_AttributeToText(text, 1, &v, 2, 1), 0);
    EXPECT_STREQ(text, "2.540,2");
    // The object forms pass numbers as they are.
    vx::api::AttrValue raw{};
    int32_t unit = 0;
    // The last argument 0 skips the style table. The same "9" is refused with -4 in the cases
    // above, where that argument is 1.
    EXPECT_EQ(API_TextToAttribute(&raw, &unit, 2, "9", 0, 0), 0);
    EXPECT_EQ(raw.word, 9);
    locale->units = saved;
}

TEST(ApiTools, CommandMapAndAttributeMatrix) {
    EXPECT_EQ(IMPL_ConvertToolFromAPI(33), 1302);
    EXPECT_EQ(IMPL_ConvertToolFromAPI(30), -1);
    EXPECT_EQ(IMPL_ConvertToolFromAPI(4), 1235);
    // Every tool that has a command must come back from it unchanged, so two tools in this range
    // can't share a command. Tools that give -1 are left out, as there is nothing to convert back.
    for (int32_t tool = -1; tool <= 34; ++tool) {
        const int32_t command = IMPL_ConvertToolFromAPI(tool);
        if (command != -1) {
            EXPECT_EQ(API_ConvertToolToAPI(command), tool);
        }
    }
    // Command 0 maps to tool 0, while a command without a tool gives -1, so a caller must test for
    // -1 and not for zero.
    EXPECT_EQ(API_ConvertToolToAPI(0), 0);
    EXPECT_EQ(API_ConvertToolToAPI(1999), -1);

    // The ids are the attributes that the tool accepts; an empty list means that it accepts none
    // of those tried.
    struct Row {
        int32_t tool;
        std::vector<int32_t> ids;
    };
    const Row matrix[] = {
        {4, {1, 2, 4, 5, 7}},  {5, {1, 2, 3, 5, 6}}, {6, {1, 2, 3, 5, 6}}, {7, {1, 2, 3, 5, 6}},
        {8, {1, 2, 4, 5, 10, 11, 12, 13}}, {9, {1, 2, 4, 5}}, {10, {1, 2, 4, 5}}, {11, {1, 2, 3, 5, 6, 7}},
        {12, {5, 9, 16, 17, 18, 19}}, {13, {5, 9, 16, 17, 18, 19, 20}},
        {14, {1, 2, 4, 5, 9, 10, 11, 12, 13, 16, 17, 18, 19, 22, 24}}, {15, {}}, {16, {21, 22, 25}},
        {17, {1, 2}}, {18, {1}}, {29, {1, 2, 4, 5}}, {31, {1, 5}}, {32, {1, 5, 6}}, {1, {}}, {30, {}},
    };
    // The range runs one past the listed ids at both ends, so 0 and 33 must be refused for every
    // tool in the matrix.
    for (const Row& r : matrix)
        for (int32_t a = 0; a <= 33; ++a) {
            const bool applies = std::find(r.ids.begin(), r.ids.end(), a) != r.ids.end();
            // The result is a status and not a truth value: 0 means that the attribute applies.
            EXPECT_EQ(IMPL_CheckIfAttributeApplies(r.tool, a), applies ? 0 : -1) << r.tool << "/" << a;
        }
}

using ApiToolAttributes = ApiTest;

TEST_F(ApiToolAttributes, SystemAttributesAsText) {
    char text[100] = {};
    // Tool 15 has an empty row in the matrix, so each attribute number from 1 to 32 must give -51.
    for (int32_t a = 1; a <= 32; ++a) EXPECT_EQ(IMPL_GetSystemToolAttribute(15, a, text), -51) << a;
    // Three refusals are kept apart: -4 for tool 1, -50 for an attribute number that is not known,
    // and -51 for a known attribute that the tool lacks, such as 3 for tool 4.
    EXPECT_EQ(IMPL_GetSystemToolAttribute(1, 1, text), -4);
    EXPECT_EQ(IMPL_GetSystemToolAttribute(4, 40, text), -50);
    EXPECT_EQ(IMPL_GetSystemToolAttribute(4, 3, text), -51);

    // The system variant stores numbers as the engine holds them; the combined one speaks API values.
    EXPECT_EQ(IMPL_SetToolAttribute(uint32_t(-1), 4, 2, "4", 0), 0);
    // Layer number -1 makes the combined call work on the system's attributes, which is why the
    // "4" written through it shows up here, already converted to 253.
    EXPECT_EQ(IMPL_GetSystemToolAttribute(4, 2, text), 0);
    EXPECT_STREQ(text, "253");
    EXPECT_EQ(IMPL_GetToolAttribute(uint32_t(-1), 4, 2, text), 0);
    EXPECT_STREQ(text, "4");
    // The "1" is stored without conversion, and engine line style 1 is 2 in the API's numbering,
    // so the combined getter answers "2".
    EXPECT_EQ(IMPL_SetSystemToolAttribute(4, 2, "1", 0), 0);
    EXPECT_EQ(IMPL_GetToolAttribute(uint32_t(-1), 4, 2, text), 0);
    EXPECT_STREQ(text, "2");
    // Code -5 covers both mismatches: a style given with units, and on the next line a measure
    // given without them.
    EXPECT_EQ(IMPL_SetSystemToolAttribute(4, 2, "1", 3), -5);
    EXPECT_EQ(IMPL_SetSystemToolAttribute(4, 1, "1", 0), -5);

    EXPECT_EQ(IMPL_SetSystemToolAttribute(12, 9, "12.5", 0), 0);
    EXPECT_EQ(IMPL_GetSystemToolAttribute(12, 9, text), 0);
    EXPECT_STREQ(text, "12.5");

    EXPECT_EQ(IMPL_SetSystemToolAttribute(12, 17, "Liberation Sans", 0), 0);
    EXPECT_EQ(IMPL_GetSystemToolAttribute(12, 17, text), 0);
    EXPECT_STREQ(text, "Liberation Sans");
    EXPECT_EQ(IMPL_SetSystemToolAttribute(12, 17, "Arial <Nowhere>", 0), -53);

    // Only -1 stands for the system; another number must belong to a layer, and 12345 does not.
    EXPECT_EQ(IMPL_GetLayerToolAttribute(12345, 4, 1, text), -45);
    EXPECT_EQ(IMPL_SetLayerToolAttribute(12345, 4, 1, "1", 1), -45);
    EXPECT_EQ(IMPL_GetToolAttribute(12345, 4, 1, text), -45);
}

// Builds a page holding one edit layer and keeps the layer's root element, to which the tests
// append. An element needs a number from the layer before the IMPL calls can address it.
class ApiObjectAttributes : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        EEL_InstallCoreHooksForTests();
        page_ = DOC_CreateNewPage();
        ASSERT_NE(page_, nullptr);
        layer_ = DOC_CreateNewLayer(2, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, page_, layer_, VX_HERE), 0);
        // The root belongs to the layer's edit data and is only borrowed here, so it must not be
        // used once the page is destroyed.
        root_ = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)))->root;
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        // The page goes first, while what the base fixture set up is still there. The layer was
        // inserted into it and is not destroyed separately.
        OBJ_DestroyObjectTrace(page_, VX_HERE);
        ApiTest::TearDown();
    }
    uint32_t LayerID() { return OBJ_GetObjectIDTrace(layer_, VX_HERE); }
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    EEL_OBJECT* root_ = nullptr;
};

TEST_F(ApiObjectAttributes, ReadAndWriteOneElement) {
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_AppendObject(root_, line);
    // The layer hands out the number under which the API finds the element. It must be above 0,
    // because 0 stands for the selection in these calls.
    const int32_t id = int32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(line)));
    ASSERT_GT(id, 0);
    char text[100] = {};
    EXPECT_EQ(IMPL_SetObjectAttribute(LayerID(), uint32_t(id), 5, "255", 0), 0);
    EXPECT_EQ(IMPL_GetObjectAttribute(LayerID(), uint32_t(id), 5, text), 0);
    EXPECT_STREQ(text, "255");
    EXPECT_EQ(IMPL_SetObjectAttribute(LayerID(), uint32_t(id), 2, "2", 0), 0);
    EXPECT_EQ(IMPL_GetObjectAttribute(LayerID(), uint32_t(id), 2, text), 0);
    EXPECT_STREQ(text, "2");   // object forms: the engine's number as it is
    EXPECT_EQ(IMPL_SetObjectAttribute(LayerID(), uint32_t(id), 2, "2", 1), -5);
    EXPECT_EQ(IMPL_SetObjectAttribute(LayerID(), uint32_t(id), 1, "2", 0), -5);
    EXPECT_EQ(IMPL_GetObjectAttribute(LayerID(), uint32_t(id), 29, text), -50);
    EXPECT_EQ(IMPL_GetObjectAttribute(12345, uint32_t(id), 2, text), -45);
    // Nothing selected: object 0 names no element.
    EXPECT_EQ(IMPL_SetObjectAttribute(LayerID(), 0, 5, "1", 0), -8);
}

TEST(ApiStyles, ConversionsTowardTheApiNeverFailTowardTheEngineLeaveTheOutputOnFailure) {
    int16_t v = 0;
    EXPECT_EQ(IMPL_LineStyleToAPI(253, &v), 0);
    EXPECT_EQ(v, 4);
    // Style 7 has no API counterpart and still succeeds unchanged, so the return code can't tell a
    // converted value from one passed through.
    EXPECT_EQ(IMPL_LineStyleToAPI(7, &v), 0);
    EXPECT_EQ(v, 7);
    // A known value is set first, to show that a refused conversion toward the engine leaves the
    // caller's variable alone.
    v = 99;
    EXPECT_EQ(IMPL_LineStyleToEGF(9, &v), -4);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(IMPL_LineStyleToEGF(4, &v), 0);
    EXPECT_EQ(v, 253);
    EXPECT_EQ(IMPL_TypefaceToAPI(1 | 128, &v), 0);
    EXPECT_EQ(v, 18);
    EXPECT_EQ(IMPL_TypefaceToEGF(24, &v), 0);
    EXPECT_EQ(v, 129);
    // Both parts change in one call: 1 becomes 2 and 16 becomes 48, together 50.
    EXPECT_EQ(IMPL_JustificationToAPI(1 | 16, &v), 0);
    EXPECT_EQ(v, 2 | 48);
    EXPECT_EQ(IMPL_FillStyleToAPI(3, &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(IMPL_IconSizeToEGF(4, &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(IMPL_RasterOpToAPI(1, &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(IMPL_CapStyleToEGF(2, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(IMPL_JoinStyleToAPI(0, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(IMPL_DimensionStyleToEGF(2, &v), 0);
    EXPECT_EQ(v, 2);
}

TEST_F(ApiObjectAttributes, WalkCountAndDescriptionSizes) {
    uint32_t id = 0;
    EXPECT_EQ(IMPL_GetFirstVectorObjectID(LayerID(), &id), VN_ERR_NO_MORE_OBJECTS);
    // The flag must agree with the type of the element, because polygon and polyline keep their
    // points in different members. The count must match the allocated block, since the element
    // carries both.
    auto points = [](EEL_OBJECT* e, uint32_t n, bool polygon) {
        auto* p = static_cast<EEL_POINT*>(RMM_AllocName(1, sizeof(EEL_POINT) * n, VX_HERE));
        memset(p, 0, sizeof(EEL_POINT) * n);
        if (polygon) {
            e->u.polygon.points = p;
            e->u.polygon.pointCount = n;
        } else {
            e->u.polyline.points = p;
            e->u.polyline.pointCount = n;
        }
        return e;
    };
    auto text = [](const char* s) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        e->u.text.text = static_cast<char*>(RMM_AllocName(1, strlen(s) + 1, VX_HERE));
        memcpy(e->u.text.text, s, strlen(s) + 1);
        return e;
    };
    struct Case {
        EEL_OBJECT* element;
        int32_t size;
    };
    // A polyline takes 56 bytes plus 16 for each point: 72 for one and 136 for five. 4092 points
    // give 65528, the last size that fits 16 bits, as one more point would need 65544.
    const Case cases[] = {
        {points(EEL_AllocObject(EEL_TYPE_POLYLINE), 1, false), 72},
        {points(EEL_AllocObject(EEL_TYPE_POLYLINE), 5, false), 136},
        {points(EEL_AllocObject(EEL_TYPE_POLYGON), 5, true), 144},
        {text("ABC"), 195},
        {EEL_AllocObject(EEL_TYPE_LINE), 80},
        {EEL_AllocObject(EEL_TYPE_CIRCLE), 88},
        {EEL_AllocObject(EEL_TYPE_ARC), 96},
        {points(EEL_AllocObject(EEL_TYPE_POLYLINE), 4092, false), 65528},
        {points(EEL_AllocObject(EEL_TYPE_POLYLINE), 5000, false), -1},   // beyond the 16-bit size
        {EEL_AllocObject(EEL_TYPE_ARROW), 0},
    };
    std::vector<uint32_t> ids;
    for (const Case& c : cases) {
        // Elements are appended and numbered in table order, so ids[i] belongs to cases[i] in the
        // checks below.
        EEL_AppendObject(root_, c.element);
        ids.push_back(uint32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(c.element))));
    }
    int32_t count = 0;
    EXPECT_EQ(IMPL_GetVectorObjectCount(LayerID(), &count), 0);
    // The arrow and the oversized polyline count as well, although neither has a description size.
    EXPECT_EQ(count, int32_t(std::size(cases)));
    std::vector<uint32_t> walked;
    ASSERT_EQ(IMPL_GetFirstVectorObjectID(LayerID(), &id), 0);
    walked.push_back(id);
    // The next number has its own variable, so id moves on only after a successful call and still
    // names the last element when the walk ends.
    uint32_t next = 0;
    while (IMPL_GetNextVectorObjectID(LayerID(), id, &next) == 0) walked.push_back(id = next);
    EXPECT_EQ(IMPL_GetNextVectorObjectID(LayerID(), id, &next), VN_ERR_NO_MORE_OBJECTS);
    EXPECT_EQ(walked, ids);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        uint16_t size = 7;
        EXPECT_EQ(API_VectorObjectDescSize(cases[i].element), cases[i].size);
        // The inner function tells too large (-1) from no description (0). The API call turns both
        // into -1 and leaves the size as it was.
        EXPECT_EQ(IMPL_GetVectorObjectDescSize(LayerID(), ids[i], &size), cases[i].size > 0 ? 0 : -1);
        if (cases[i].size > 0) {
            EXPECT_EQ(size, cases[i].size);
        } else {
            EXPECT_EQ(size, 7);
        }
    }
    uint16_t size = 0;
    // An unknown element number gives a different code in each call: the size query blames the
    // object, the walk blames the layer.
    EXPECT_EQ(IMPL_GetVectorObjectDescSize(LayerID(), 99999, &size), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GetNextVectorObjectID(LayerID(), 99999, &next), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(IMPL_GetVectorObjectCount(12345, &count), VN_ERR_INVALID_LAYER);
}

} // namespace
