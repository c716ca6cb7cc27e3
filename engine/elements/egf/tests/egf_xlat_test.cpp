// Attribute texts against a language file, drawing values, valid ranges, and line-style
// tables.
#include "eelint.h"
#include "os/folders.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include "temp_dir.h"

namespace {

// A language file: the tag, then (id, length, text) entries in little-endian order.
struct LangFile {
    std::string bytes = std::string("|>$$'Q\x01", 7);
    // Appends one entry and returns the object so that calls chain. The length goes out as two
    // bytes and no terminator is stored, so a text may hold at most 65535 bytes. Id 962 (0x03C2)
    // with "Black" becomes C2 03 05 00 and then the five letters.
    LangFile& Add(uint16_t id, const std::string& text) {
        bytes += char(id & 0xFF);
        bytes += char(id >> 8);
        bytes += char(text.size() & 0xFF);
        bytes += char(text.size() >> 8);
        bytes += text;
        return *this;
    }
};

// One table feeds both sides of the test: SetUp writes these ids and names into the language file,
// and the colour test expects the same names back. Colours are 0xRRGGBB.
const struct {
    uint32_t colour;
    MSGID id;
    const char* name;
} kNames[] = {{0x000000, 962, "Black"},   {0xFF0000, 963, "Red"},      {0x800000, 976, "Maroon"},
              {0xFFFF00, 975, "Yellow"},  {0x808000, 977, "Olive"},    {0x0000FF, 1073, "Blue"},
              {0x000080, 981, "Navy"},    {0x00FFFF, 1091, "Cyan"},    {0x008080, 982, "Teal"},
              {0x00FF00, 1041, "Green"},  {0x008000, 978, "Dark Green"}, {0xFF00FF, 1062, "Magenta"},
              {0x800080, 980, "Purple"},  {0x808080, 979, "Grey"},     {0xC0C0C0, 1042, "Light Grey"},
              {0xFFFFFF, 1038, "White"}};

// Gives each test a freshly written language file in its own temporary directory and loads it
// through the string subsystem, so the expected names depend on nothing installed on the machine.
class Vocabulary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = vxtest::MakeTempDir("xlat-");
        ASSERT_FALSE(templ.empty());
        dir_ = templ;
        LangFile f;
        f.Add(0xFFFF, "ENU").Add(0xFFFE, "English").Add(0xFFFD, "English (US)");
        // Built with a count because a plain "\0" literal would convert to an empty string; this
        // entry has length 1 and holds a single zero byte.
        f.Add(0xFFF9, std::string(1, '\0')).Add(0xFFF8, "ENU.hlp");
        // 1033 is 0x0409, stored low byte first as 09 04, like the ids and lengths.
        f.Add(0xFFF6, std::string{char(1033 & 0xFF), char(1033 >> 8)});
        for (const auto& n : kNames) f.Add(n.id, n.name);
        // The position in this array is the fill style number the tests use: index 3 is "Opaque"
        // and index 4 "Hatched". fillIds runs parallel to it, so both must keep the same order.
        const char* fills[] = {"Hollow", "Solid", "Dense", "Opaque", "Hatched"};
        MSGID fillIds[] = {1084, 1067, 1033, 681, 1046};
        for (int i = 0; i < 5; i++) f.Add(fillIds[i], fills[i]);
        f.Add(965, "Box").Add(1032, "Ellipse").Add(1071, "Polygon").Add(970, "Circle");
        f.Add(1050, "Icon").Add(1080, "Symbol").Add(1086, "unknown");
        // The file name has to match the "lang*.lng" pattern given below. Binary mode matters
        // because the data holds raw id and length bytes, and text mode may rewrite a 0x0A byte on
        // some platforms.
        FILE* out = fopen((dir_ + "/langenu.lng").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(f.bytes.data(), 1, f.bytes.size(), out);
        fclose(out);
        os::folders::SetEngine(dir_);
        MSG_InitStringSubsystem();
        ASSERT_EQ(MSG_AddStringFamily(0, dir_.c_str(), "lang*.lng"), 0);
        // The name asked for is the text stored under 0xFFFD above, not the shorter "English"
        // under 0xFFFE.
        ASSERT_EQ(MSG_LoadLanguage("English (US)", MSG_LANG_ENGLISHNAME), 1);
    }
    // GoogleTest calls this even when an ASSERT in SetUp has stopped the setup early. The
    // error_code overload keeps a failed removal from throwing out of the fixture.
    void TearDown() override {
        MSG_TermStringSubsystem();
        os::folders::SetEngine("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(Vocabulary, ColoursGoToTextAndBack) {
    for (const auto& n : kNames) {
        EXPECT_STREQ(EGF_XlatCOLOURtoSTR(n.colour), n.name);
        EXPECT_EQ(EGF_XlatSTRtoCOLOUR(EGF_XlatCOLOURtoSTR(n.colour)), n.colour);
    }
    // The fixed seed repeats the same 10000 colours on each run, so a failure can be reproduced.
    // The mask keeps them within 24 bits, where each value must survive the round trip whether it
    // has a name or not.
    std::mt19937 rng(4);
    for (int i = 0; i < 10000; i++) {
        uint32_t c = rng() & 0xFFFFFF;
        ASSERT_EQ(EGF_XlatSTRtoCOLOUR(EGF_XlatCOLOURtoSTR(c)), c) << c;
    }
    // A colour without a name is written as decimal red, green and blue: 0x12 is 18, 0x34 is 52
    // and 0x56 is 86.
    EXPECT_STREQ(EGF_XlatCOLOURtoSTR(0x123456), "18,52,86");
    // One past the largest 24-bit colour, so it gets the "unknown" text instead of three numbers.
    EXPECT_STREQ(EGF_XlatCOLOURtoSTR(0x1000000), "unknown");
    EXPECT_EQ(EGF_XlatSTRtoCOLOUR("18,52,86"), 0x123456u);
    // A missing component counts as zero: 1 and 2 fill red and green, and blue stays 0.
    EXPECT_EQ(EGF_XlatSTRtoCOLOUR("1,2"), 0x010200u);
    EXPECT_EQ(EGF_XlatSTRtoCOLOUR("LIGHT GREY"), 0xC0C0C0u);
    EXPECT_STREQ(EGF_XlatFSTYLEtoSTR(3), "Opaque");
    EXPECT_EQ(EGF_XlatSTRtoFSTYLE("hatched"), 4u);
    // Text that matches no name falls back to a default that differs by kind: 0 for a fill style,
    // 3 for an object type below.
    EXPECT_EQ(EGF_XlatSTRtoFSTYLE("nothing"), 0u);
    EXPECT_EQ(EGF_XlatSTRtoOBJTYPE("symbol"), 2u);
    EXPECT_EQ(EGF_XlatSTRtoOBJTYPE("nothing"), 3u);
    EXPECT_STREQ(EGF_XlatOBJTYPEtoSTR(6), "Ellipse");
    EXPECT_EQ(EGF_XlatOBJTYPEtoSTRID(1081), 648);
    // Type 20 has no name, so the result is 1086, the id under which SetUp stored "unknown".
    EXPECT_EQ(EGF_XlatOBJTYPEtoSTRID(20), 1086);
}

// The validators in the table share one signature, so each row pairs a function with an input and
// its expected result. Values in range come back unchanged, while others become that kind's own
// default, which need not be 0: fill style 5 gives 1, hatch style 353 gives 303 and area tool 5
// gives 3.
TEST(Validate, RangesAndDrawingValues) {
    struct Case {
        uint32_t (*fn)(uint32_t);
        uint32_t in, out;
    } cases[] = {{EGF_ValidateRGB, 0x1000000, 0xFFFFFF}, {EGF_ValidateRGB, 0x123456, 0x123456},
                 {EGF_ValidateDIM, 3, 0},   {EGF_ValidateJUST, 2, 2},  {EGF_ValidateLSTYLE, 5, 0},
                 {EGF_ValidateCAP, 1, 1},   {EGF_ValidateROP, 2, 0},   {EGF_ValidateJOIN, 1, 0},
                 {EGF_ValidateFSTYLE, 5, 1}, {EGF_ValidateFSTYLE, 4, 4},
                 {EGF_ValidateHatchStyle, 353, 303}, {EGF_ValidateHatchStyle, 300, 300},
                 {EGF_ValidateFACE, 77, 77}, {EGF_ValidateAREATOOL, 24, 24},
                 {EGF_ValidateAREATOOL, 5, 3}};
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
    // 450 is replaced by 0 while 2700, three quarters of 3600, is kept.
    EXPECT_EQ(EGF_ValidateORTHO(450), 0);
    EXPECT_EQ(EGF_ValidateORTHO(2700), 2700);
    // An invalid unit discards the whole measurement: unit 9 becomes 1, and the value 3.0 is reset
    // to 0 instead of being read in the new unit.
    EEL_MEAS m{9, 0, 3.0};
    EGF_ValidateMEAS(&m);
    EXPECT_EQ(m.unit, 1u);
    EXPECT_EQ(m.value, 0.0);
    EXPECT_EQ(EGF_XlatLSTYLEtoGUI(7), 0);
    EXPECT_EQ(EGF_XlatLSTYLEtoGUI(253), 5);
    EXPECT_EQ(EGF_XlatFSTYLEtoGUI(300), 1);
    EXPECT_EQ(EGF_XlatFSTYLEtoGUI(255), 0);
    EXPECT_EQ(EGF_XlatROPtoGUI(0, 1), 15);
    EXPECT_EQ(EGF_XlatROPtoGUI(0xFFFFFF, 2), 10);
    EXPECT_EQ(EGF_XlatCAPtoGUI(2), 0x200u);
    EXPECT_EQ(EGF_XlatJOINtoGUI(1), 0x2000u);
    EXPECT_EQ(EGF_XlatTFACEtoGUI_WGT(3), 900);
    EXPECT_EQ(EGF_XlatTFACEtoGUI_WGT(2), 100);
}

// Makes an unlinked record that the caller owns until it is appended to a table. snprintf cuts a
// name that is too long and still terminates it.
CFG_DashRecord* Dash(const char* name, int32_t stringId) {
    CFG_DashRecord* r = EGF_CreateDashRecord();
    snprintf(r->name, sizeof r->name, "%s", name);
    r->stringId = stringId;
    return r;
}

TEST(DashTables, AppendNumbersLookupsAndMerges) {
    CFG_DashRecord* lost = Dash("lost", 0);
    EGF_AppendDashRecord(nullptr, lost);   // never starts a table
    // The append to a null table did not take the record, so the test still owns it and has to
    // free it.
    EGF_DestroyDashTable(lost);
    CFG_DashRecord* t = Dash("first", 0);
    t->id = 5;
    CFG_DashRecord* seven = Dash("seven", 0);
    EGF_AppendDashRecord(t, seven);
    // Set after the append, overwriting the number given there, so that the next append has a gap
    // to continue from: ids 5 and 7 are followed by 8, not by the record count.
    seven->id = 7;
    CFG_DashRecord* eight = Dash("Dashed", 12);
    EGF_AppendDashRecord(t, eight);
    EXPECT_EQ(eight->id, 8);
    EXPECT_EQ(EGF_GetDashRecordByName(t, "DASHED"), eight);
    EXPECT_EQ(EGF_GetDashRecordByStyle(t, 7), seven);
    // String id 0 means "none". Two records carry it, yet looking it up must find neither.
    EXPECT_EQ(EGF_GetDashRecordByStringID(t, 0), nullptr);
    EXPECT_EQ(EGF_GetDashRecordByStringID(t, 12), eight);
    // A complex style's members are copied with it.
    eight->members = RMM_CallocName(EGF_DASH_ENTRIES, sizeof(EEL_OBJECT*), VX_HERE);
    // Only slot 3 is filled; the others stay null from the zeroed allocation, so the copy has to
    // cope with gaps.
    static_cast<EEL_OBJECT**>(eight->members)[3] = EEL_AllocObject(5);

    CFG_DashRecord* layer = nullptr;
    // Takes the address of the table pointer because the destination starts out null and the first
    // copied record becomes its head.
    EGF_CopyNewDashRecords(&layer, t);
    ASSERT_NE(layer, nullptr);
    // Copies are numbered afresh in the destination: 5, 7 and 8 in the source become 0, 1 and 2.
    EXPECT_EQ(layer->id, 0);
    EXPECT_EQ(layer->next->id, 1);
    CFG_DashRecord* dashed = EGF_GetDashRecordByStringID(layer, 12);
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->id, 2);
    auto** m = static_cast<EEL_OBJECT**>(dashed->members);
    ASSERT_NE(m, nullptr);
    // A different pointer with the same type shows that the member object itself was duplicated,
    // so each table can be destroyed on its own below.
    EXPECT_NE(m[3], static_cast<EEL_OBJECT**>(eight->members)[3]);
    EXPECT_EQ(m[3]->type, 5u);
    // Again: only the records without a string id come twice.
    EGF_CopyNewDashRecords(&layer, t);
    int n = 0, twelve = 0;
    for (CFG_DashRecord* r = layer; r; r = r->next, n++) twelve += r->stringId == 12;
    // Three records from the first copy plus "first" and "seven" again make 5. "Dashed" is
    // recognised by its string id 12 and is not added twice.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(twelve, 1);
    EGF_DestroyDashTable(layer);
    EGF_DestroyDashTable(t);
}

} // namespace
