// Colours, colour numbers, line styles and the small text routines of the emission.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "os/text.h"
#include "vx/sel_clor.h"

#include <cstring>

namespace {

// Checks the lookups that turn a drawing's colour and line type numbers into element values, and
// the text helpers next to them. Layers and inserts are slots built here with a name, a colour and
// a line type index, everything else being zero. The colour and line style functions get their
// slots as arguments, and a null insert means the entity is not inside a block. The code page test
// switches the process-wide ANSI code page and sets it back at its end.
AcdLayerSlot Slot(const char* name, int16_t colour, int16_t linetype = 0, uint16_t attribute = 0) {
    AcdLayerSlot s{};
    snprintf(s.record.name, sizeof s.record.name, "%s", name);
    s.record.colour = colour;
    s.record.linetypeIndex = linetype;
    s.attribute = attribute;
    return s;
}

TEST(AcdColours, ResolutionCasesAsATable) {
    // The name "0" matters, since layer 0 gives way to the insert inside a block. A negative
    // colour marks a layer that is off; its absolute value is still the colour, so -3 resolves
    // like 3.
    AcdLayerSlot zero = Slot("0", 2), walls = Slot("WALLS", 4), off = Slot("OFF", -3), insert = Slot("INS", 6);
    struct Row {
        const char* what;
        int32_t colour;
        const AcdLayerSlot* layer;
        const AcdLayerSlot* insert;
        // blockColour uses the same numbers as an entity: 256 is BYLAYER, 257 BYBLOCK, and -5
        // stands for index 5, which gives 0x0000FF. In 0xC3000005 the top byte says that the low
        // byte is an index, again 5.
        int32_t blockColour;
        uint32_t want;
    } rows[] = {
        {"true colour, top byte 0xC2", int32_t(0xC2123456u), &walls, nullptr, 256, 0x123456},
        {"0xC3 carries an index", int32_t(0xC3000005u), &walls, nullptr, 256, 0x0000FF},
        {"0xC7 carries an index too", int32_t(0xC7000005u), &walls, nullptr, 256, 0x0000FF},
        {"0x80 carries the colour", int32_t(0x80FF8000u), &walls, nullptr, 256, 0xFF8000},
        {"BYLAYER outside a block", 256, &zero, nullptr, 256, 0xFFFF00},
        {"BYLAYER on layer 0 in a block takes the insert's", 256, &zero, &insert, 256, 0xFF00FF},
        {"BYLAYER on another layer in a block keeps its own", 256, &walls, &insert, 256, 0x00FFFF},
        {"0 counts as BYLAYER", 0, &walls, nullptr, 256, 0x00FFFF},
        {"BYLAYER without any layer is white", 256, nullptr, nullptr, 256, 0xFFFFFF},
        {"an off layer still has its colour", 256, &off, nullptr, 256, 0x00FF00},
        {"BYBLOCK outside a block is white", 257, &walls, nullptr, 256, 0xFFFFFF},
        {"BYBLOCK in a BYBLOCK block is white", 257, &walls, &insert, 257, 0xFFFFFF},
        {"BYBLOCK in a BYLAYER block takes the insert's", 257, &walls, &insert, 256, 0xFF00FF},
        {"BYBLOCK in a coloured block takes the block's", 257, &walls, &insert, -5, 0x0000FF},
        {"bit 31 marks a true colour", -1, &walls, nullptr, 256, 0xFFFFFF},
        {"index 250", 250, &walls, nullptr, 256, 0x545454},
        {"index 134", 134, &walls, nullptr, 256, 0x008080},
    };
    for (const Row& r : rows)
        EXPECT_EQ(acd_ResolveColour(r.colour, r.layer, r.insert, r.blockColour, nullptr), r.want) << r.what;
    EXPECT_EQ(acd_ResolveColourNumber(0, &walls, 9), 4);
    // The number keeps the sign that marks the layer as off, while the resolved colour above drops
    // it.
    EXPECT_EQ(acd_ResolveColourNumber(256, &off, 9), -3);
    // BYBLOCK takes the third argument, the fallback number.
    EXPECT_EQ(acd_ResolveColourNumber(257, &walls, 9), 9);
    EXPECT_EQ(acd_ResolveColourNumber(12, &walls, 9), 12);
    // Numbers outside the table, below or above, give white.
    EXPECT_EQ(acd_PenColour(-1), 0xFFFFFFu);
    EXPECT_EQ(acd_PenColour(256), 0xFFFFFFu);
    EXPECT_EQ(acd_PenColour(21), 0xFF9F80u);
    EXPECT_EQ(acd_PenColour(249), 0x261318u);
}

TEST(AcdColours, NearestIndexKeepsTheLowerOfTies) {
    EXPECT_EQ(acd_NearestColourIndex(0xFFFFFF), 7);
    EXPECT_EQ(acd_NearestColourIndex(0x000000), 18);
    EXPECT_EQ(acd_NearestColourIndex(0x808080), 8);
    EXPECT_EQ(acd_NearestColourIndex(0xFF0000), 1);
    // No entry has to match exactly: 0x0000FE is one step from index 5, 0x0000FF.
    EXPECT_EQ(acd_NearestColourIndex(0x0000FE), 5);
    // With the second argument 1 the byte 3 is passed over and the result is BYLAYER. With 0, byte
    // 0 means BYBLOCK.
    EXPECT_EQ(acd_MapByteColour(3, 1), 256);
    EXPECT_EQ(acd_MapByteColour(0, 0), 257);
    EXPECT_EQ(acd_MapByteColour(255, 0), 255);
    EXPECT_EQ(acd_MapByteColour(40, 0), 65);
}

TEST(AcdColours, LineStylesInBothNumberings) {
    acd_ResetDriverState(&acd::State());
    AcdLineStyle styles[4]{};
    // Ids start at 10, so a result minus 10 is the index that was used, and 0 can only mean that
    // no style was found.
    for (uint32_t i = 0; i < 4; ++i) styles[i].styleId = 10 + i;
    AcdViewContext c{};
    c.lineStyles = styles;
    c.lineStyleCount = 4;
    // The layer points to index 2 (id 12) and the insert to index 3 (id 13), so each result shows
    // which of them was asked.
    AcdLayerSlot layer = Slot("L", 1, 2), insert = Slot("I", 1, 3);
    EXPECT_EQ(acd_ResolveLineStyle(1, &layer, nullptr, &c, 256, 0, 0), 11u);
    EXPECT_EQ(acd_ResolveLineStyle(256, &layer, nullptr, &c, 256, 0, 0), 12u);
    EXPECT_EQ(acd_ResolveLineStyle(32767, &layer, nullptr, &c, 256, 0, 0), 12u);
    // Without a layer the insert's line type is used; with neither, index 0 is the fallback.
    EXPECT_EQ(acd_ResolveLineStyle(32600, nullptr, &insert, &c, 256, 0, 0), 13u);
    EXPECT_EQ(acd_ResolveLineStyle(256, nullptr, nullptr, &c, 256, 0, 0), 10u);
    EXPECT_EQ(acd_ResolveLineStyle(257, &layer, nullptr, &c, 1, 0, 0), 0u);       // no insert
    EXPECT_EQ(acd_ResolveLineStyle(32766, &layer, &insert, &c, 257, 0, 0), 0u);  // BYBLOCK block
    EXPECT_EQ(acd_ResolveLineStyle(257, &layer, &insert, &c, 256, 0, 0), 13u);   // BYLAYER block
    // The block has a line type of its own, 1, so neither the layer's nor the insert's is used.
    EXPECT_EQ(acd_ResolveLineStyle(257, &layer, &insert, &c, 1, 0, 0), 11u);
    EXPECT_EQ(acd_ResolveLineStyle(40, &layer, nullptr, &c, 256, 0, 0), 0u);     // no such line type
}

TEST(AcdColours, DashLengthsFollowTheContextAndTheLineTypeScale) {
    AcdViewContext c{};
    acd_IdentityTransform(&c.transform);
    c.transform.m[0][0] = 3;
    EflImportInfo map{};
    map.transform[0] = 2;
    // Context scale 3 times line type scale 2 times the length 0.5 gives 3.
    EXPECT_DOUBLE_EQ(acd_ScaleDashLength(&c, &map, 0.5), 3.0);
    c.transform.m[0][0] = 0, c.transform.m[0][1] = -4;  // turned by a right angle
    // The first element of the row is 0, so the second supplies the scale with its sign: -4 * 2 *
    // 0.5 = -4.
    EXPECT_DOUBLE_EQ(acd_ScaleDashLength(&c, &map, 0.5), -4.0);
}

TEST(AcdText, CodesAndTests) {
    EXPECT_EQ(acd_TextMirrorFlags(0), 0);
    EXPECT_EQ(acd_TextMirrorFlags(2), 1);
    EXPECT_EQ(acd_TextMirrorFlags(4), 2);
    EXPECT_EQ(acd_TextMirrorFlags(6), 3);
    const struct {
        int32_t h, v, mode, want;
    } just[] = {{0, 0, 0, 24}, {1, 1, 0, 9},  {2, 2, 0, 18}, {2, 3, 0, 2}, {4, 1, 0, 20}, {7, 0, 0, 24},
                {5, 9, 0, 5},  {1, 0, 1, 0},  {2, 0, 1, 1},  {5, 0, 1, 17}, {9, 0, 1, 10}, {11, 0, 1, 0}};
    for (const auto& j : just) EXPECT_EQ(acd_MapTextJustification(j.h, j.v, j.mode), j.want) << j.h << " " << j.v;

    // An array, because the mapping rewrites the text in place. The A is written as \x41 since a
    // plain A would be read as another digit of the \xC4 escape.
    char text[] = "\x82t\xC4\x41";
    acd_MapHighChars(text);
    EXPECT_EQ(uint8_t(text[0]), 0xE9);
    EXPECT_EQ(text[1], 't');
    EXPECT_EQ(uint8_t(text[2]), 0x21);
    EXPECT_EQ(text[3], 'A');

    EXPECT_EQ(acd_IsPrintableText("  A"), 1);
    // The first character that is not white space decides: here it is \x01, so the A after it does
    // not help. The literal is split so that A does not become part of the escape.
    EXPECT_EQ(acd_IsPrintableText(" \n\x01" "A"), 0);
    EXPECT_EQ(acd_IsPrintableText(" \n "), 1);
    EXPECT_EQ(acd_IsPrintableText("\xE9\x01"), 1);  // a letter of 1252
    EXPECT_EQ(acd_IsBlankText(" \t\r\n\v\f", 0), 1);
    EXPECT_EQ(acd_IsBlankText(" x ", 0), 0);
}

TEST(AcdText, TheAnsiCodePagesCharacterFunctions) {
    // Kept so that the end of the test can restore the page; the checks up to SetACP expect a
    // single-byte page.
    const uint32_t acp = os::text::GetACP();
    EXPECT_TRUE(os::text::IsCharAlphaNumericA('z'));
    EXPECT_TRUE(os::text::IsCharAlphaNumericA('7'));
    EXPECT_FALSE(os::text::IsCharAlphaNumericA('#'));
    EXPECT_TRUE(os::text::IsCharAlphaNumericA('\xC4'));   // Ä
    EXPECT_FALSE(os::text::IsCharAlphaNumericA('\xD7'));  // ×
    EXPECT_FALSE(os::text::IsDBCSLeadByte(0x82));
    const char two[] = "\x82\xA0x";
    EXPECT_EQ(os::text::CharNextA(two), two + 1);
    ASSERT_TRUE(os::text::SetACP(932));
    EXPECT_TRUE(os::text::IsDBCSLeadByte(0x82));
    // The lead byte 0x82 takes \xA0 with it under page 932; under the single-byte page the same
    // text moved on by one.
    EXPECT_EQ(os::text::CharNextA(two), two + 2);
    const char cut[] = "\x82";
    EXPECT_EQ(os::text::CharNextA(cut), cut + 1);  // never past the terminator
    EXPECT_EQ(os::text::CharNextA(cut + 1), cut + 1);
    EXPECT_EQ(acd_IsPrintableText("\x82\xA0"), 1);  // a kana
    os::text::SetACP(acp == 0 ? 1252 : acp);
}

} // namespace
